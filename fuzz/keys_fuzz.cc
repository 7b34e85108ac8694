// The key decoder: how the bytes are split into reads never changes the keys, only a timeout
// between them may; what comes out is well formed.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "check.h"
#include "tui/terminal/keys.h"

using keyloom::fuzz::check;

namespace {

using keyloom::tui::Key;
using keyloom::tui::KeyDecoder;
using keyloom::tui::KeyKind;

void append(std::vector<Key>& to, std::vector<Key> keys) {
  for (Key& k : keys) to.push_back(std::move(k));
}

void checkKey(const Key& k) {
  switch (k.kind) {
    case KeyKind::Char:
      check(!k.text.empty(), "a character key holds its character");
      for (unsigned char c : k.text) check(c >= 0x20 && c != 0x7f, "a character is printable");
      break;
    case KeyKind::Paste:
      for (unsigned char c : k.text) check(c >= 0x20 && c != 0x7f, "pasted text is one line");
      break;
    case KeyKind::Ctrl:
      check(k.text.size() == 1 && k.text[0] >= 'a' && k.text[0] <= 'z',
            "a control key names its letter");
      break;
    default:
      check(k.text.empty(), "a named key holds no text");
  }
  check((k.mods & ~(keyloom::tui::kShift | keyloom::tui::kAlt | keyloom::tui::kCtrl)) == 0,
        "only known modifiers");
  check(k.kind != KeyKind::Paste || k.mods == 0, "a paste has no modifier");
  check(!keyloom::tui::keyName(k).empty(), "every key has a name");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  // Reads as the terminal might deliver them, and after which of them time passed.
  struct Read {
    std::string bytes;
    bool thenTimeout;
  };
  std::vector<Read> reads;
  while (in.remaining_bytes() > 0 && reads.size() < 64) {
    const bool timeout = in.ConsumeBool();
    reads.push_back({in.ConsumeRandomLengthString(32), timeout});
  }

  KeyDecoder chunked;
  std::vector<Key> chunkedKeys;
  for (const Read& r : reads) {
    append(chunkedKeys, chunked.feed(r.bytes));
    if (r.thenTimeout) {
      append(chunkedKeys, chunked.timeout());
      check(!chunked.waiting(), "a timeout settles what was pending");
    }
  }

  // The same bytes one at a time, with the timeouts in the same places.
  KeyDecoder single;
  std::vector<Key> singleKeys;
  for (const Read& r : reads) {
    for (char c : r.bytes) append(singleKeys, single.feed(std::string_view(&c, 1)));
    if (r.thenTimeout) append(singleKeys, single.timeout());
  }
  check(chunked.waiting() == single.waiting(), "the split of reads leaves the same state");
  check(chunkedKeys == singleKeys, "the split of reads gives the same keys");
  for (const Key& k : chunkedKeys) checkKey(k);

  // An Esc before a printable letter, in one read, is Alt with it: the letter is never typed.
  if (!reads.empty() && !reads[0].bytes.empty()) {
    const unsigned char c = static_cast<unsigned char>(reads[0].bytes[0]);
    if (c > 0x20 && c < 0x7f && c != '[' && c != 'O') {
      KeyDecoder alt;
      std::vector<Key> keys = alt.feed(std::string("\x1b") + reads[0].bytes[0]);
      append(keys, alt.timeout());
      check(keys.size() == 1 && keys[0] == Key::alt(Key::character(std::string(1, c))),
            "Esc and a letter are one Alt key");
    }
  }
  return 0;
}
