/*
 * Checks how texts are written as YAML, either bare or in double quotes. Tables first fix the
 * exact output of plainOrQuoted and doubleQuoted and the answers of representable. The last test
 * then writes many awkward and random texts and reads them back with libyaml directly, as a value
 * and as a key, so the writer is judged by a parser and not by the project's own reader.
 */
#include "yaml/emit.h"

#include <gtest/gtest.h>
#include <yaml.h>

#include <optional>
#include <random>
#include <string>
#include <vector>

#include <fmt/format.h>

namespace keyloom::yaml {
namespace {

// The text of every scalar libyaml reports for `doc`, or nullopt on a parse error.
std::optional<std::vector<std::string>> scalars(const std::string& doc) {
  yaml_parser_t p;
  yaml_parser_initialize(&p);
  // libyaml reads from this buffer without copying it, so doc must outlive the parser. The size is
  // passed along, so a zero byte does not end the input.
  yaml_parser_set_input_string(&p, reinterpret_cast<const unsigned char*>(doc.data()), doc.size());
  std::vector<std::string> out;
  bool ok = true;
  for (;;) {
    yaml_event_t ev;
    // A failed call leaves no event to delete, so the loop is left before yaml_event_delete, but
    // the parser itself is still freed below.
    if (!yaml_parser_parse(&p, &ev)) {
      ok = false;
      break;
    }
    // The type is read now because yaml_event_delete clears the event.
    bool end = ev.type == YAML_STREAM_END_EVENT;
    if (ev.type == YAML_SCALAR_EVENT) {
      // Copies the bytes by length, which keeps zero bytes and lets the text outlive the event.
      out.emplace_back(reinterpret_cast<const char*>(ev.data.scalar.value), ev.data.scalar.length);
    }
    yaml_event_delete(&ev);
    if (end) break;
  }
  yaml_parser_delete(&p);
  if (!ok) return std::nullopt;
  return out;
}

// Exactly two scalars are expected, k and the value. The count catches a text that turns into
// structure: a bare [a, b] would report three.
bool readsBackAsValue(const std::string& text, const std::string& written) {
  auto s = scalars("k: " + written + "\n");
  return s && s->size() == 2 && (*s)[1] == text;
}

// The three scalars are params, the key under test and v, so the key is at index 1. The indent
// puts the key where the second level of a file would have it.
bool readsBackAsKey(const std::string& text, const std::string& written) {
  auto s = scalars("params:\n  " + written + ": \"v\"\n");
  return s && s->size() == 3 && (*s)[1] == text;
}

TEST(PlainOrQuoted, OrdinaryTextsStayBare) {
  // A character is special only in the right place: a:b has no blank after its colon, a#b none
  // before its hash, and -x none after its dash. Whole words count too, so onoff and ny stay bare.
  // Numbers also stay bare, as their text is unchanged. The marker --- is harmless here because it
  // only means something at the start of a line, and the text always follows a key or an indent.
  for (const char* t : {"myicon.png",
                        "slack",
                        "set_status",
                        "12",
                        "0x1F",
                        "on.png",
                        "yes.png",
                        "onoff",
                        "ny",
                        "<<a",
                        "==",
                        "=a",
                        "1.5",
                        "a:b",
                        "a#b",
                        "a-b",
                        "caf\xC3\xA9.png",
                        "a b",
                        "a,b",
                        "a]b",
                        "/srv/pics",
                        "/home/ann/.config/keyloom/icons",
                        "~x",
                        "-x",
                        "---",
                        "...",
                        "x'y",
                        "x\"y",
                        "x\\y"}) {
    EXPECT_EQ(plainOrQuoted(t), t) << t;
  }
}

// Bare, these would read as null, begin with an indicator, contain ": " or " #", end in a colon,
// or lose blanks at either end. Where the text holds a tab, line feed or quote, the quoted form
// must escape it as well.
TEST(PlainOrQuoted, SpecialTextsGetQuotes) {
  struct Case {
    std::string text;
    std::string want;
  } cases[] = {
      {"", "\"\""},         {"~", "\"~\""},       {"null", "\"null\""},  {"Null", "\"Null\""},
      {"NULL", "\"NULL\""}, {"*a", "\"*a\""},     {"&a", "\"&a\""},      {"!a", "\"!a\""},
      {"'a", "\"'a\""},     {"\"a", "\"\\\"a\""}, {"[a", "\"[a\""},      {"{a", "\"{a\""},
      {"#a", "\"#a\""},     {"|a", "\"|a\""},     {">a", "\">a\""},      {"%a", "\"%a\""},
      {"@a", "\"@a\""},     {"`a", "\"`a\""},     {"a: b", "\"a: b\""},  {"a #b", "\"a #b\""},
      {" a", "\" a\""},     {"a ", "\"a \""},     {"\ta", "\"\\ta\""},   {"- a", "\"- a\""},
      {"? a", "\"? a\""},   {"a:", "\"a:\""},     {"a\nb", "\"a\\nb\""},
  };
  for (const auto& c : cases) EXPECT_EQ(plainOrQuoted(c.text), c.want) << c.text;
}

// Texts that some readers take for something else when bare: a merge key, a YAML 1.1 value
// key, the YAML 1.1 booleans in any casing.
TEST(PlainOrQuoted, TextsOtherReadersReadSpeciallyGetQuotes) {
  for (const char* t : {"<<",  "=",   "y",    "Y",    "n",    "N",    "yes",   "Yes",   "YES",
                        "yEs", "no",  "No",   "NO",   "on",   "On",   "ON",    "oN",    "off",
                        "Off", "OFF", "true", "True", "TRUE", "tRuE", "false", "False", "FALSE"}) {
    EXPECT_EQ(plainOrQuoted(t), fmt::format("\"{}\"", t)) << t;
  }
}

TEST(DoubleQuoted, Escapes) {
  // Invisible characters and line breaks beyond ASCII are escaped, with the short names \N, \L and
  // \P where YAML has them, while a no-break space and an emoji stay as they are. The lone byte FF
  // is written \xFF, which YAML reads as the character U+00FF, so it does not read back as the
  // same byte; representable() is false for such a text.
  struct Case {
    std::string text;
    std::string want;
  } cases[] = {
      {"open -a Firefox", "\"open -a Firefox\""},
      {"", "\"\""},
      {"say \"hi\"", "\"say \\\"hi\\\"\""},
      {"C:\\dir", "\"C:\\\\dir\""},
      {"a\tb\nc\rd", "\"a\\tb\\nc\\rd\""},
      {std::string("a\0b", 3), "\"a\\0b\""},
      {"\x1B[1m", "\"\\e[1m\""},
      {"\x7F", "\"\\x7F\""},
      {"\xC2\x85", "\"\\N\""},
      {"\xC2\x80", "\"\\x80\""},
      {"\xC2\xA0", "\"\xC2\xA0\""},
      {"\xE2\x80\xA8\xE2\x80\xA9", "\"\\L\\P\""},
      {"\xEF\xBB\xBF", "\"\\uFEFF\""},
      {"\xEF\xBF\xBE", "\"\\uFFFE\""},
      {"\xF0\x9F\x98\x80", "\"\xF0\x9F\x98\x80\""},
      {"$HOME ${x} {}", "\"$HOME ${x} {}\""},
      {"\xFF", "\"\\xFF\""},
  };
  for (const auto& c : cases) EXPECT_EQ(doubleQuoted(c.text), c.want) << c.text;
}

TEST(Representable, OnlyValidUtf8) {
  EXPECT_TRUE(representable("caf\xC3\xA9"));
  // The length argument keeps the zero byte, which is valid UTF-8, from making this an empty
  // string.
  EXPECT_TRUE(representable(std::string("\0", 1)));
  EXPECT_FALSE(representable("\xFF"));
  // The first byte of a two-byte character with nothing after it.
  EXPECT_FALSE(representable("\xC3"));
  EXPECT_FALSE(representable("\xED\xA0\x80"));  // a surrogate
  EXPECT_FALSE(representable("\xC0\xAF"));      // overlong
}

// Every valid text, bare or quoted, reads back as itself in both places the writer uses.
TEST(Emit, RoundTripsThroughTheParser) {
  std::vector<std::string> texts = {"",
                                    " ",
                                    "~",
                                    "a: b",
                                    "a #b",
                                    "#",
                                    ":",
                                    "-",
                                    "?",
                                    "- ",
                                    "? x",
                                    ": x",
                                    "a\n",
                                    "\n",
                                    "\r\n",
                                    "x\t",
                                    "'",
                                    "\"",
                                    "\\",
                                    "a''b",
                                    "{}",
                                    "[]",
                                    "*",
                                    "&",
                                    "!",
                                    "!!str x",
                                    "%TAG",
                                    "---",
                                    "...",
                                    "--- x",
                                    "... x",
                                    "a,b",
                                    "[a, b]",
                                    "\xC2\x85x",
                                    "x\xE2\x80\xA8",
                                    "\xEF\xBB\xBFx",
                                    std::string("\0x", 2),
                                    "\x01\x02\x1F\x7F"};
  // Pieces rather than bytes: characters of several bytes are whole entries, so any combination is
  // valid UTF-8 and must survive the round trip.
  const std::string alphabet[] = {"a",        "Z",
                                  "0",        " ",
                                  "\t",       "\n",
                                  "\r",       ":",
                                  "#",        "-",
                                  "?",        "'",
                                  "\"",       "\\",
                                  "{",        "}",
                                  "[",        "]",
                                  ",",        "*",
                                  "&",        "!",
                                  "|",        ">",
                                  "%",        "@",
                                  "`",        "~",
                                  ".",        "\xC3\xA9",
                                  "\xC2\x85", "\xE2\x80\xA8",
                                  "\x7F",     std::string("\0", 1),
                                  "\x1B",     "$"};
  // The seed is fixed and the standard defines the sequence of mt19937, so a failing text comes
  // back on the next run.
  std::mt19937 rng(20261220);
  for (int i = 0; i < 3000; ++i) {
    std::string t;
    // Zero to six pieces. Short texts often put a special character first, last or beside a blank,
    // where quoting is decided.
    int len = static_cast<int>(rng() % 7);
    for (int k = 0; k < len; ++k) t += alphabet[rng() % std::size(alphabet)];
    texts.push_back(t);
  }
  for (const auto& t : texts) {
    std::string bare = plainOrQuoted(t);
    // The text is printed through doubleQuoted because it may hold control characters or line
    // breaks.
    EXPECT_TRUE(readsBackAsValue(t, bare)) << "value " << doubleQuoted(t) << " as " << bare;
    EXPECT_TRUE(readsBackAsKey(t, bare)) << "key " << doubleQuoted(t) << " as " << bare;
    EXPECT_TRUE(readsBackAsValue(t, doubleQuoted(t))) << doubleQuoted(t);
  }
}

}  // namespace
}  // namespace keyloom::yaml
