// Generated configuration files and entries: after every write the file loads, holds the entry
// as typed and every other key as before, and the bytes outside the written place are unchanged.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "base/quote.h"
#include "config/config.h"
#include "config/entry_placement.h"
#include "yaml/decode.h"
#include "yaml/emit.h"
#include "yaml/merge.h"
#include "yaml/reader.h"

namespace keyloom::config {
namespace {

// Passed to loading and placing alike, so whatever depends on the path comes out the same before
// and after a write.
const std::string kPath = "/a/b/config.yaml";

// Half-open: end is the first byte after the stretch, so equal values mark a point where text can
// be inserted.
struct Range {
  std::size_t begin = 0;
  std::size_t end = 0;
};

// A generated file and what the generator knows of its layout.
struct GenFile {
  std::string text;
  std::map<std::int64_t, Range> blockEntries;  // each entry's lines, when keys is a block
  // Set for an empty or null keys line too; unset means that the first document has no keys line
  // at all.
  bool hasKeys = false;
  bool flowKeys = false;
  Range keysSection;  // from the keys line to the next top-level section (or the file's end)
  // Last in the order of writing, not by number, since the entries are shuffled. Both offsets have
  // a meaning when blockEntries is not empty.
  std::size_t lastEntryStart = 0;
  std::size_t lastEntryEnd = 0;
  std::size_t rootEnd = 0;  // where the first document's last section ends
};

// Draws every choice from one engine, so a seed repeats the same series of files and entries with
// the same standard library. Adding, removing or reordering a draw changes everything generated
// after it.
class Gen {
 public:
  explicit Gen(std::uint32_t seed) : rng_(seed) {}

  // Gives 0 to n - 1. n must be above zero, as it is the divisor.
  int below(int n) { return static_cast<int>(rng_() % static_cast<unsigned>(n)); }
  bool chance(int percent) { return below(100) < percent; }
  template <class T>
  const T& pick(const std::vector<T>& v) {
    // The reference points into v, and v must not be empty. Callers that pass a temporary list
    // copy or append the result within the same expression, before the list is gone.
    return v[static_cast<std::size_t>(below(static_cast<int>(v.size())))];
  }

  // Texts with the characters YAML reads specially; valid UTF-8 only.
  std::string text(int maxLen, bool allowEmpty = true) {
    // Multi-byte characters are whole atoms, so any sequence of atoms stays valid UTF-8. The zero
    // byte needs its explicit length, because a literal alone would end before it and give an
    // empty string.
    static const std::vector<std::string> atoms = {"a",
                                                   "Z",
                                                   "7",
                                                   " ",
                                                   "\t",
                                                   "\n",
                                                   ":",
                                                   ": ",
                                                   " #",
                                                   "#",
                                                   "-",
                                                   "?",
                                                   "'",
                                                   "\"",
                                                   "\\",
                                                   "{",
                                                   "}",
                                                   "[",
                                                   "]",
                                                   ",",
                                                   "*",
                                                   "&",
                                                   "!",
                                                   "|",
                                                   ">",
                                                   "%",
                                                   "@",
                                                   "`",
                                                   "~",
                                                   ".",
                                                   "$",
                                                   "${x}",
                                                   "\xC3\xA9",
                                                   "\xE2\x80\xA8",
                                                   "\xC2\x85",
                                                   "\x7F",
                                                   std::string("\0", 1),
                                                   "\x1B",
                                                   "\r",
                                                   "null",
                                                   "true",
                                                   "12",
                                                   "0x1F",
                                                   "---"};
    std::string out;
    // Counts atoms, not bytes, and can reach maxLen itself.
    int len = below(maxLen + 1);
    if (!allowEmpty && len == 0) len = 1;
    for (int i = 0; i < len; ++i) out += pick(atoms);
    return out;
  }

  std::string ordinary() {
    static const std::vector<std::string> words = {"myicon.png",      "slack", "set_status",
                                                   "open -a Firefox", "a-b_c", "x.png"};
    return pick(words);
  }

  keyEntry entry(const std::vector<std::int64_t>& occupied) {
    keyEntry e;
    // Four times in ten an existing key is picked, so replacing is tried as often as adding gets a
    // fair share. The other draw stops at 31 while block keys go up to 39, so 32 to 39 come up
    // through the occupied list alone.
    e.Index = !occupied.empty() && chance(40) ? pick(occupied) : below(32);
    bool special = chance(60);
    e.Icon = special ? text(6) : ordinary();
    if (chance(50)) {
      // Never empty: an empty Module is what marks a command entry in the checks below.
      e.Module = special ? text(5, false) : "slack";
      e.Function = special ? text(5) : "set_status";
      if (chance(70)) {
        std::map<std::string, std::string> p;
        // The map can stay empty when the draw is 0, and equal names overwrite each other, so
        // there may be fewer params than draws.
        for (int i = below(4); i > 0; --i) p[special ? text(4) : ordinary()] = text(8);
        e.Params = p;
      }
    } else {
      e.Command = special ? text(12) : ordinary();
      // A function without a module leaves this a command entry.
      if (chance(10)) e.Function = "stray";
    }
    return e;
  }

  // One existing key of the file, in one of the forms people write; `in` is its indentation.
  std::string blockEntry(std::int64_t n, const std::string& in, const std::string& step,
                         const std::string& nl) {
    // Fields stand one step deeper than the key and nested lines two. With in and step of two
    // blanks each, the key is at column 2, icon at 4 and the lines under params at 6.
    const std::string f = in + step;
    // The same number in another spelling: 31 becomes "0x1f". A writer that looks for the digits
    // instead of the value would miss the key and add it twice.
    std::string out = (chance(15) ? fmt::format("0x{:x}", n) : std::to_string(n)) + ":";
    if (chance(20)) out += " # key";
    out = in + out + nl;
    if (chance(20)) out += f + "# about this key" + nl;
    out +=
        f + "icon: " + pick(std::vector<std::string>{"a.png", "'b c.png'", "\"q.png\"", ""}) + nl;
    switch (below(5)) {
      case 0:
        out += f + "command: " + yaml::doubleQuoted(text(6)) + nl;
        break;
      case 1:
        out += f + "command: |" + nl + f + step + "echo one" + nl + f + step + "echo two" + nl;
        break;
      case 2:
        out += f + "command: 'it''s'" + nl;
        break;
      case 3:
        out += f + "module: slack" + nl + f + "function: set_status" + nl;
        if (chance(50)) {
          out += f + "params:" + nl + f + step + "emoji: \":x:\"" + nl + f + step + "text: hi" + nl;
        } else {
          out += f + "params: {emoji: \":x:\", text: hi}" + nl;
        }
        break;
      default:
        out += f + "command: plain words" + nl + f + "poll:" + nl + f + step + "command: \"date\"" +
               nl + f + step + "interval: 5s" + nl;
    }
    return out;
  }

  GenFile file() {
    GenFile g;
    // One line ending serves the whole file: a quarter of the files get CRLF, 8 percent of the
    // rest, so 6 in 100, get a lone CR, and the others LF.
    const std::string nl = chance(25) ? "\r\n" : chance(8) ? "\r" : "\n";
    const std::string rootIn = chance(10) ? "  " : "";
    std::vector<std::string> sections = {
        rootIn + "icons_dir: /srv/icons" + nl,
        rootIn + "brightness: 70" + nl,
        rootIn + "device:" + nl + rootIn + "  vendor_id: 0x0fd9" + nl + rootIn +
            "  product_id: 0x00ba" + nl,
        rootIn + "theme: {colors: [a, b]}" + nl,
        // Block scalars that keep their trailing line breaks: an empty line after one is its
        // text.
        rootIn + "notes: |+" + nl + rootIn + "  first" + nl,
        rootIn + "list:" + nl + rootIn + "- >+" + nl + rootIn + "  first" + nl,
    };
    std::shuffle(sections.begin(), sections.end(), rng_);
    // Cutting the shuffled list gives a random choice in random order, from no section to all six.
    sections.resize(static_cast<std::size_t>(below(static_cast<int>(sections.size()) + 1)));
    // Can equal the number of sections, which puts keys after the last one. The value -1 matches
    // no pass of the loop and leaves keys out.
    int keysAt = chance(85) ? below(static_cast<int>(sections.size()) + 1) : -1;

    auto filler = [&] {
      std::string out;
      if (chance(30)) out += nl;
      if (chance(25)) out += "# section comment" + nl;
      return out;
    };
    if (chance(30)) g.text += "# keyloom configuration" + nl;
    bool keysOpen = false;  // the keys stretch runs until the next section starts
    // Runs one pass beyond the last section so that keys can still be placed there.
    for (int i = 0; i <= static_cast<int>(sections.size()); ++i) {
      if (i == keysAt) {
        g.hasKeys = true;
        g.keysSection.begin = g.text.size();
        keysSection(g, rootIn, nl);
        g.rootEnd = g.text.size();
        keysOpen = true;
      }
      if (i < static_cast<int>(sections.size())) {
        // The filler is added before the keys stretch is closed, so blank lines and comments
        // between keys and the next section belong to the stretch a write may change.
        g.text += filler();
        if (keysOpen) g.keysSection.end = g.text.size(), keysOpen = false;
        g.text += sections[static_cast<std::size_t>(i)];
        g.rootEnd = g.text.size();
      }
    }
    g.text += filler();
    if (keysOpen) g.keysSection.end = g.text.size();
    // A second document is added after rootEnd and the keys stretch are fixed, so it lies outside
    // both.
    if (chance(10)) g.text += "---" + nl + "other: 1" + nl;
    // Not after a kept block scalar: its last line break is its text, and a file without it
    // cannot take a section after it unchanged.
    if (chance(15) && g.text.ends_with(nl) && !g.text.ends_with("  first" + nl)) {
      g.text.resize(g.text.size() - nl.size());
      // The recorded ends may now point past the shortened text. The starts need no such step,
      // since each has more than a line break after it.
      auto clamp = [&](std::size_t& v) { v = std::min(v, g.text.size()); };
      clamp(g.keysSection.end), clamp(g.lastEntryEnd), clamp(g.rootEnd);
      for (auto& [n, r] : g.blockEntries) clamp(r.end);
    }
    return g;
  }

 private:
  void keysSection(GenFile& g, const std::string& rootIn, const std::string& nl) {
    std::string& t = g.text;
    // The first five forms leave blockEntries empty, and allowedStretch then falls back to the
    // whole keys section. The remaining four draws of nine write a block.
    switch (below(9)) {
      case 0:
        t += rootIn + "keys: {}" + nl;
        return;
      case 1:
        t += rootIn + "keys: {}   # none yet" + nl;
        return;
      case 2:
        t += rootIn + "keys: { }" + nl;
        return;
      case 3:
        t += rootIn + pick(std::vector<std::string>{"keys:", "keys: ~", "keys: null # later"}) + nl;
        return;
      case 4: {
        g.flowKeys = true;
        std::string flow = "{";
        std::set<std::int64_t> used;
        // Equal draws collapse in the set, so one to three entries result and no key appears
        // twice.
        for (int i = below(3) + 1; i > 0; --i) used.insert(below(32));
        std::string sep;
        for (auto n : used) {
          // Doubled braces stand for literal ones: for n = 3 this writes 3: {icon: i3.png,
          // command: "c 3"}.
          flow += fmt::format("{}{}: {{icon: i{}.png, command: \"c {}\"}}", sep, n, n, n);
          sep = chance(30) ? "," + nl + "  " : ", ";
        }
        t += rootIn + "keys: " + flow + "}" + nl;
        return;
      }
      default: {
        // Two blanks are listed twice and so come up in half of the blocks.
        const std::string step = pick(std::vector<std::string>{" ", "  ", "  ", "    "});
        const std::string in = rootIn + step;
        t += rootIn + "keys:" + (chance(20) ? " # my keys" : "") + nl;
        std::set<std::int64_t> used;
        for (int i = below(5) + 1; i > 0; --i) used.insert(below(40));
        std::vector<std::int64_t> order(used.begin(), used.end());
        std::shuffle(order.begin(), order.end(), rng_);
        for (auto n : order) {
          Range r{t.size(), 0};
          t += blockEntry(n, in, step, nl);
          // Taken before the optional blank line and comment below, so a write that replaces this
          // entry has to leave those as they are.
          r.end = t.size();
          g.blockEntries[n] = r;
          g.lastEntryStart = r.begin;
          g.lastEntryEnd = r.end;
          if (chance(20)) t += nl;
          if (chance(15)) t += in + "# between keys" + nl;
        }
      }
    }
  }

  std::mt19937 rng_;
};

std::string describe(const keyEntry& e) {
  std::string out = fmt::format("key {} icon {} ", e.Index, quote(e.Icon));
  if (e.Module.empty()) return out + "command " + quote(e.Command);
  out += fmt::format("module {} function {}", quote(e.Module), quote(e.Function));
  if (e.Params) {
    for (const auto& [k, v] : *e.Params) out += fmt::format(" {}={}", quote(k), quote(v));
  }
  return out;
}

// Declared ahead because the two functions call each other: dump needs the pairs of a mapping, and
// entries needs the dump of each key.
std::map<std::string, const yaml::Node*> entries(const yaml::Node* m, std::size_t& budget);

// A value as readers see it, written out: aliases followed, merges applied (a key written in
// the mapping wins over a merged one, an earlier merge over a later one), scalars by type and
// value.
std::string dump(const yaml::Node* n, std::size_t& budget) {
  while (n != nullptr && n->kind == yaml::NodeKind::Alias) n = n->target;
  if (n == nullptr) return "null";
  switch (n->kind) {
    case yaml::NodeKind::Scalar:
      switch (yaml::resolve(*n)) {
        case yaml::ScalarType::Null:
          return "null";
        case yaml::ScalarType::Int:
          // By value, so 0x10 and 16 both give "int 16". Other non-null scalars go by their text.
          return "int " + std::to_string(yaml::integerValue(*n).value);
        default:
          return quote(n->text);
      }
    case yaml::NodeKind::Sequence: {
      std::string out = "[";
      for (const auto* item : n->items) out += dump(item, budget) + ", ";
      return out + "]";
    }
    default: {
      // Sorting by the dumped key takes the order of the pairs out of the comparison.
      std::map<std::string, std::string> pairs;
      for (const auto& [k, v] : entries(n, budget)) pairs.emplace(k, dump(v, budget));
      std::string out = "{";
      for (const auto& [k, v] : pairs) out += k + ": " + v + ", ";
      return out + "}";
    }
  }
}

// A mapping's pairs by the dump of their keys, as readers keep them.
std::map<std::string, const yaml::Node*> entries(const yaml::Node* m, std::size_t& budget) {
  std::map<std::string, const yaml::Node*> out;
  while (m != nullptr && m->kind == yaml::NodeKind::Alias) m = m->target;
  if (m == nullptr || m->kind != yaml::NodeKind::Mapping) return out;
  auto pairs = yaml::mergedPairs(*m, budget);
  // An ASSERT cannot be used in a function that returns a value, so the failure is recorded here
  // and an empty map goes back.
  EXPECT_TRUE(pairs) << pairs.error().message();
  if (!pairs) return out;
  for (const auto& p : *pairs) {
    std::string key = dump(p.key, budget);
    // A pair of the mapping's own overwrites, a merged one is added when its key is still free. So
    // {<<: {x: 1}, x: 2} gives x the value 2 in either order, and of two merges the first one met
    // keeps its value.
    if (!p.merged()) {
      out[key] = p.value;
    } else {
      out.emplace(key, p.value);
    }
  }
  return out;
}

// The first documents read the same everywhere but in the entry of key `index`.
void expectSameElsewhere(const std::string& before, const std::string& after, std::int64_t index) {
  auto a = yaml::parse(before);
  auto b = yaml::parse(after);
  ASSERT_TRUE(a && b);
  std::size_t budget = 1u << 24;
  // The maps hold pointers into a and b, so both parsed files have to outlive them. One budget is
  // handed by reference through the walks of both.
  auto rootA = entries(a->root, budget), rootB = entries(b->root, budget);
  const std::string keys = quote("keys");
  // Splits keys off the root so that the entry of index can be left out of it. A missing keys
  // section and a null one both give an empty map, which lets a first entry create the section
  // without counting as a difference.
  auto keysOf = [&](std::map<std::string, const yaml::Node*>& root) {
    auto it = root.find(keys);
    auto out = entries(it == root.end() ? nullptr : it->second, budget);
    out.erase("int " + std::to_string(index));
    if (it != root.end()) root.erase(it);
    return out;
  };
  auto keysA = keysOf(rootA), keysB = keysOf(rootB);
  auto dumped = [&](const std::map<std::string, const yaml::Node*>& m) {
    std::map<std::string, std::string> out;
    for (const auto& [k, v] : m) out.emplace(k, dump(v, budget));
    return out;
  };
  EXPECT_EQ(dumped(rootA), dumped(rootB)) << "a section reads differently";
  EXPECT_EQ(dumped(keysA), dumped(keysB)) << "another key reads differently";
}

// The file after the write loads, holds the entry as typed and all else as before.
void expectSound(const std::string& before, const std::string& after, const keyEntry& e) {
  SCOPED_TRACE("before: " + quote(before) + "\nafter: " + quote(after) + "\n" + describe(e));
  auto old = parseConfig(before, kPath);
  auto now = parseConfig(after, kPath);
  // A failed ASSERT leaves this helper alone; the caller goes on and has to look at HasFailure
  // itself.
  ASSERT_TRUE(old) << old.error().message();
  ASSERT_TRUE(now) << now.error().message();
  EXPECT_EQ(now->IconsDir, old->IconsDir);
  EXPECT_EQ(now->Brightness, old->Brightness);
  EXPECT_EQ(now->Device.VendorID, old->Device.VendorID);
  EXPECT_EQ(now->Device.ProductID, old->Device.ProductID);
  ASSERT_TRUE(now->Keys.has_value());
  ASSERT_TRUE(now->Keys->contains(e.Index));
  const KeyConfig& k = now->Keys->at(e.Index);
  EXPECT_EQ(k.Icon, e.Icon);
  if (e.Module.empty()) {
    EXPECT_EQ(k.Command, e.Command);
    // An entry that replaced a module key must not keep that key's module or params.
    EXPECT_EQ(k.Module, "");
    EXPECT_EQ(k.Params, std::nullopt);
  } else {
    EXPECT_EQ(k.Module, e.Module);
    EXPECT_EQ(k.Function, e.Function);
    EXPECT_EQ(k.Command, "");
    // Params that are set but empty are expected back as unset.
    auto want = e.Params && !e.Params->empty() ? e.Params : std::nullopt;
    EXPECT_EQ(k.Params, want);
  }
  std::size_t others = 0;
  if (old->Keys) {
    for (const auto& [n, key] : *old->Keys) {
      if (n == e.Index) continue;
      ++others;
      auto it = now->Keys->find(n);
      ASSERT_NE(it, now->Keys->end()) << "lost key " << n;
      EXPECT_EQ(it->second, key) << "changed key " << n;
    }
  }
  // Finding each old key is not enough: the count also catches an extra one. With five old keys,
  // replacing one expects 4 + 1 and adding one expects 5 + 1.
  EXPECT_EQ(now->Keys->size(), others + 1);
  expectSameElsewhere(before, after, e.Index);
}

// The changed stretch of the old text, between the common prefix and suffix. The two can
// overlap the inserted text in more than one way, so there are two answers: the prefix taken
// first (the latest place) and the suffix taken first (the earliest).
Range changedStretch(const std::string& before, const std::string& after, bool prefixFirst) {
  // For "xx" turned into "xxx", the prefix first gives {2, 2} and the suffix first gives {0, 0}.
  const std::size_t n = std::min(before.size(), after.size());
  auto prefix = [&](std::size_t limit) {
    std::size_t p = 0;
    while (p < limit && before[p] == after[p]) ++p;
    return p;
  };
  auto suffix = [&](std::size_t limit) {
    std::size_t s = 0;
    while (s < limit && before[before.size() - 1 - s] == after[after.size() - 1 - s]) ++s;
    return s;
  };
  if (prefixFirst) {
    std::size_t p = prefix(n);
    // The limit n - p keeps the suffix off bytes the prefix has taken. Without it the example
    // would end at 0, before its begin of 2.
    return {p, before.size() - suffix(n - p)};
  }
  std::size_t s = suffix(n);
  return {prefix(n - s), before.size() - s};
}

// The write touched only the allowed stretch of the old text.
bool changedWithin(const std::string& before, const std::string& after, Range allowed) {
  Range late = changedStretch(before, after, true), early = changedStretch(before, after, false);
  auto within = [&](Range r) { return r.begin >= allowed.begin && r.end <= allowed.end; };
  // Either answer inside the allowed stretch is enough, since both describe the same change. In
  // the "xx" example an allowed stretch of {1, 1} holds neither of them and is accepted by the
  // test for pure insertions below.
  if (within(late) || within(early)) return true;
  // A pure insertion may stand anywhere between the two answers.
  return late.begin == late.end && early.begin == early.end && early.begin <= allowed.end &&
         allowed.begin <= late.begin;
}

// Where the generator allows the write to touch the old text.
Range allowedStretch(const GenFile& g, const keyEntry& e) {
  // Without keys the new section goes after the last one, so everything before rootEnd must stay.
  if (!g.hasKeys) return {g.rootEnd, g.text.size()};
  if (auto it = g.blockEntries.find(e.Index); it != g.blockEntries.end()) return it->second;
  if (!g.blockEntries.empty()) {
    // A last entry that ends the file without a line break gets the new one in front of it.
    bool open = g.lastEntryEnd == g.text.size() && !g.text.ends_with('\n');
    // A text in lone CR lines counts as open as well, which widens the stretch to include the last
    // entry.
    return {open ? g.lastEntryStart : g.lastEntryEnd, g.keysSection.end};
  }
  return g.keysSection;
}

TEST(KeyWriterProperty, GeneratedFilesStaySound) {
  // A fixed seed makes a failing round come back on the next run.
  Gen gen(0x6b65796c);
  for (int round = 0; round < 3000; ++round) {
    GenFile g = gen.file();
    auto loaded = parseConfig(g.text, kPath);
    ASSERT_TRUE(loaded) << "generator made a file that does not load: " << quote(g.text) << "\n"
                        << loaded.error().message();
    std::vector<std::int64_t> occupied;
    if (loaded->Keys) {
      for (const auto& [n, k] : *loaded->Keys) occupied.push_back(n);
    }
    keyEntry e = gen.entry(occupied);
    auto first = placeKeyEntry(g.text, e, kPath);
    ASSERT_TRUE(first) << quote(g.text) << "\n" << describe(e) << "\n" << first.error().message();
    expectSound(g.text, *first, e);
    Range allowed = allowedStretch(g, e);
    EXPECT_TRUE(changedWithin(g.text, *first, allowed))
        << "changed outside [" << allowed.begin << ", " << allowed.end
        << ")\nbefore: " << quote(g.text) << "\nafter: " << quote(*first) << "\n"
        << describe(e);

    // A second dialogue on the written file.
    occupied.push_back(e.Index);
    // The number just written may be in the list twice now, which merely makes it likelier to be
    // chosen again. The ranges in g describe the first text, so this second write is checked for
    // its content and not for its place.
    keyEntry next = gen.entry(occupied);
    auto second = placeKeyEntry(*first, next, kPath);
    ASSERT_TRUE(second) << quote(*first) << "\n"
                        << describe(next) << "\n"
                        << second.error().message();
    expectSound(*first, *second, next);
    // Helpers record failures without ending this test, so the loop stops itself after the first
    // bad round.
    if (HasFailure()) break;
  }
}

}  // namespace
}  // namespace keyloom::config
