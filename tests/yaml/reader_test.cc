/*
 * Tests the YAML reader that turns a text into a tree of nodes with byte offsets, lines and
 * columns. mustParse and failure wrap parse for the two outcomes, and sourceOf cuts a node's range
 * out of the input, so most position checks compare source text instead of bare numbers. Generated
 * documents are checked against a second, separate count of lines and columns. The later tests
 * cover aliases, the places where the reader has to agree with the daemon rather than with libyaml
 * alone, the wording of errors, and the limits on depth, size and node count.
 */
#include "yaml/reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include <fmt/format.h>

namespace keyloom::yaml {
namespace {

// A refused text is recorded as a failure with its message, but the test goes on with a default
// Document. Tests that follow root should therefore check it first, as a failure here does not
// stop them.
Document mustParse(std::string_view text) {
  auto r = parse(text);
  EXPECT_TRUE(r.has_value()) << (r ? "" : r.error().message());
  return r ? std::move(*r) : Document{};
}

// A text that is accepted gives "(parsed)", which matches no expected message, so a missing error
// shows up as an ordinary mismatch.
std::string failure(std::string_view text) {
  auto r = parse(text);
  if (r) return "(parsed)";
  return r.error().message();
}

// The byte range of a node must cut exactly its source text out of the input.
std::string_view sourceOf(std::string_view text, const Node* n) {
  // The end offset is exclusive, and both offsets count from the first byte of the input, a byte
  // order mark included.
  return text.substr(n->start.offset, n->end.offset - n->start.offset);
}

TEST(Reader, EmptyStreamsHaveNoRoot) {
  for (std::string_view text : {"", "# only a comment\n", "\n\n", "\xEF\xBB\xBF", "---\n...\n"}) {
    auto r = parse(text);
    ASSERT_TRUE(r.has_value()) << r.error().message();
    // The explicit "---" opens a document, so there is a root even without content: an empty
    // scalar. The other texts hold no document at all, and their root is null.
    if (text.starts_with("---")) {
      ASSERT_NE(r->root, nullptr);
      EXPECT_EQ(r->root->kind, NodeKind::Scalar);
      EXPECT_EQ(r->root->text, "");
    } else {
      EXPECT_EQ(r->root, nullptr) << text;
    }
  }
}

TEST(Reader, NullViewIsAnEmptyStream) {
  // A default string_view has a null data pointer as well as length zero, unlike the empty literal
  // tested above.
  auto r = parse(std::string_view());
  ASSERT_TRUE(r.has_value()) << r.error().message();
  EXPECT_EQ(r->root, nullptr);
}

TEST(Reader, BuildsMappingsInOrderWithStylesAndTags) {
  std::string_view text =
      "b: plain\n"
      "a: 'single'\n"
      "c: \"double\"\n"
      "d: |\n  lit\n"
      "e: >\n  fold\n"
      "f: !!str 12\n"
      "g: [1, x]\n"
      "h: {k: v}\n"
      "i:\n";
  Document doc = mustParse(text);
  ASSERT_NE(doc.root, nullptr);
  ASSERT_EQ(doc.root->kind, NodeKind::Mapping);
  EXPECT_FALSE(doc.root->flow);
  const auto& p = doc.root->pairs;
  ASSERT_EQ(p.size(), 9u);
  std::string keys;
  // The joined keys show the order of the pairs: "bac" at the start proves source order, as
  // sorting would give "abc".
  for (const auto& [k, v] : p) keys += k->text;
  EXPECT_EQ(keys, "bacdefghi");

  struct Want {
    std::string text;
    ScalarStyle style;
  };
  // Block scalars keep their final line break in the text, so "lit" and "fold" end in one; the
  // indent is removed.
  const std::vector<Want> want = {{"plain", ScalarStyle::Plain},
                                  {"single", ScalarStyle::SingleQuoted},
                                  {"double", ScalarStyle::DoubleQuoted},
                                  {"lit\n", ScalarStyle::Literal},
                                  {"fold\n", ScalarStyle::Folded}};
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(p[i].second->text, want[i].text);
    EXPECT_EQ(p[i].second->style, want[i].style) << i;
    EXPECT_EQ(p[i].second->tag, "");
  }
  // The shorthand !!str is expanded to its full tag, while values without a tag in the source have
  // an empty one. The text stays "12" and is not converted.
  EXPECT_EQ(p[5].second->tag, "tag:yaml.org,2002:str");
  EXPECT_EQ(p[5].second->text, "12");
  ASSERT_EQ(p[6].second->kind, NodeKind::Sequence);
  EXPECT_TRUE(p[6].second->flow);
  ASSERT_EQ(p[6].second->items.size(), 2u);
  EXPECT_EQ(p[6].second->items[1]->text, "x");
  ASSERT_EQ(p[7].second->kind, NodeKind::Mapping);
  EXPECT_TRUE(p[7].second->flow);
  EXPECT_EQ(p[7].second->pairs[0].second->text, "v");
  // A key with nothing after its colon still gets a value node, an empty plain scalar, so code
  // that walks the pairs finds a node there and not a null pointer.
  EXPECT_EQ(p[8].second->kind, NodeKind::Scalar);
  EXPECT_EQ(p[8].second->text, "");
  EXPECT_EQ(p[8].second->style, ScalarStyle::Plain);
}

TEST(Reader, PositionsAreLibyamlLinesAndColumnsWithByteOffsets) {
  struct Case {
    std::string name;
    std::string text;
    std::string key;  // a key whose value is checked
    size_t line, column;
    std::string value;  // source text of the value node
  };
  // Lines and columns count from 0, and columns count characters, not bytes. In the multibyte case
  // the value is at column 4 (k, é, colon, blank) but at byte 5. A byte order mark takes no
  // column, though the offsets include its three bytes. CRLF is one break; a lone CR, U+0085 and
  // U+2028 each end a line too. The range of a quoted value includes its quotes, and that of a
  // block scalar runs from the "|" through its last line break.
  const std::vector<Case> cases = {
      {"lf", "a: 1\nb: two\n", "b", 1, 3, "two"},
      {"crlf", "a: 1\r\nb: two\r\nc: 3\r\n", "c", 2, 3, "3"},
      {"bom",
       "\xEF\xBB\xBF"
       "a: 1\nb: two\n",
       "a", 0, 3, "1"},
      {"multibyte before on the same line", "k\xC3\xA9: \xE4\xB8\xAD x\n", "k\xC3\xA9", 0, 4,
       "\xE4\xB8\xAD x"},
      {"multibyte on earlier lines", "a: \xC3\xA9\xC3\xA9\nb: \xF0\x9F\x98\x80 y\n", "b", 1, 3,
       "\xF0\x9F\x98\x80 y"},
      {"bom and crlf and multibyte",
       "\xEF\xBB\xBF"
       "a: \xC3\xA9\r\nb: \"q\xC3\xA9\"\r\n",
       "b", 1, 3, "\"q\xC3\xA9\""},
      {"lone cr", "a: 1\rb: 2\r", "b", 1, 3, "2"},
      {"next line",
       "a: 1\xC2\x85"
       "b: 2\n",
       "b", 1, 3, "2"},
      {"line separator",
       "a: 1\xE2\x80\xA8"
       "b: 2\n",
       "b", 1, 3, "2"},
      {"flow on one line", "{a: 1, b: [x, \xC3\xA9t\xC3\xA9]}", "b", 0, 10,
       "[x, \xC3\xA9t\xC3\xA9]"},
      {"block scalar", "a: |\n  one\n  two\nb: 3\n", "a", 0, 3, "|\n  one\n  two\n"},
      {"quoted over lines", "a: \"x\r\n  y\"\nb: 1\n", "a", 0, 3, "\"x\r\n  y\""},
  };
  for (const auto& c : cases) {
    Document doc = mustParse(c.text);
    ASSERT_NE(doc.root, nullptr) << c.name;
    const Node* value = nullptr;
    for (const auto& [k, v] : doc.root->pairs) {
      if (k->kind == NodeKind::Scalar && k->text == c.key) value = v;
      // The keys in these cases are unquoted and on one line, so their source and their text must
      // be equal. This checks the offsets of the keys that are not looked up too.
      EXPECT_EQ(sourceOf(c.text, k), k->text) << c.name;
    }
    ASSERT_NE(value, nullptr) << c.name;
    EXPECT_EQ(value->start.line, c.line) << c.name;
    EXPECT_EQ(value->start.column, c.column) << c.name;
    EXPECT_EQ(sourceOf(c.text, value), c.value) << c.name;
  }
}

// Line and character column of a byte offset, counted independently of libyaml.
std::pair<size_t, size_t> lineAndColumn(std::string_view text, size_t offset) {
  size_t begin = text.starts_with("\xEF\xBB\xBF") ? 3 : 0;
  size_t line = 0, column = 0;
  for (size_t i = begin; i < offset;) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    // CRLF has to be tested before a lone CR, or the pair would count as two lines.
    if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      i += 2, ++line, column = 0;
    } else if (c == '\r' || c == '\n') {
      ++i, ++line, column = 0;
    } else {
      // The lead byte gives the length of the UTF-8 sequence: 0xC3 is below 0xE0, so two bytes;
      // 0xE4 three; 0xF0 four. The text must be valid UTF-8 and the offset must fall on a
      // character's first byte.
      i += c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
      ++column;
    }
  }
  return {line, column};
}

// Walks the tree depth first, each key before its value, which gives the scalars in source order.
// Alias nodes are neither collected nor followed to their target. A null node adds nothing, so the
// root of an empty stream can be passed.
void collectScalars(const Node* n, std::vector<const Node*>& out) {
  if (n == nullptr) return;
  if (n->kind == NodeKind::Scalar) out.push_back(n);
  for (const Node* i : n->items) collectScalars(i, out);
  for (const auto& [k, v] : n->pairs) {
    collectScalars(k, out);
    collectScalars(v, out);
  }
}

TEST(Reader, GeneratedDocumentsMarksAgreeWithByteOffsets) {
  const std::vector<std::string> words = {
      "a",         "icon.png", "\xC3\xA9t\xC3\xA9", "\xE4\xB8\xAD\xE6\x96\x87", "\xF0\x9F\x98\x80x",
      "two words", "k-9"};
  const std::vector<std::string> breaks = {"\n", "\r\n", "\r"};
  // The fixed seed makes the same 200 documents on each run, so a failure can be repeated. The
  // text is printed with it.
  unsigned seed = 12345;
  auto next = [&](size_t n) {
    // Unsigned overflow wraps by definition. The draw uses the bits from 16 up because the low
    // bits of such a generator repeat after a few steps; n must not be zero.
    seed = seed * 1103515245u + 12345u;
    return static_cast<size_t>((seed >> 16) % n);
  };
  for (int doc = 0; doc < 200; ++doc) {
    std::string text = next(4) == 0 ? "\xEF\xBB\xBF" : "";
    std::vector<std::string> expected;  // source text of every scalar, in order
    // One kind of line break is drawn per document and used for all its lines.
    const std::string& br = breaks[next(breaks.size())];
    int entries = 1 + static_cast<int>(next(6));
    for (int e = 0; e < entries; ++e) {
      // The entry number makes the keys of a document distinct even when the same word is drawn
      // twice.
      std::string key = words[next(words.size())] + std::to_string(e);
      text += key + ":";
      expected.push_back(key);
      switch (next(4)) {
        case 0: {
          std::string v = words[next(words.size())];
          text += " " + v + br;
          expected.push_back(v);
          break;
        }
        case 1: {
          // The quotes go into the expected text, as a quoted scalar's range covers them.
          std::string v = "\"" + words[next(words.size())] + "\"";
          text += " " + v + br;
          expected.push_back(v);
          break;
        }
        case 2: {
          std::string a = words[next(words.size())], b = words[next(words.size())];
          text += " [" + a + ", " + b + "]" + br;
          expected.push_back(a);
          expected.push_back(b);
          break;
        }
        // The value is a nested block mapping: the line ends after the colon, and two indented
        // pairs follow. This adds four scalars to the key's own.
        default: {
          text += br;
          for (int i = 0; i < 2; ++i) {
            std::string k = fmt::format("n{}", i), v = words[next(words.size())];
            text += "  " + k + ": " + v + br;
            expected.push_back(k);
            expected.push_back(v);
          }
        }
      }
      // A comment adds no scalar, but its two-byte character moves the byte offsets of what
      // follows, so offsets derived from character counts would fail.
      if (next(3) == 0) text += "# \xC3\xA9 comment" + br;
    }
    auto r = parse(text);
    ASSERT_TRUE(r.has_value()) << r.error().message() << "\n" << text;
    std::vector<const Node*> scalars;
    collectScalars(r->root, scalars);
    // The two lists are compared by index below, so a difference in length has to end the test
    // first.
    ASSERT_EQ(scalars.size(), expected.size()) << text;
    for (size_t i = 0; i < scalars.size(); ++i) {
      const Node* n = scalars[i];
      EXPECT_EQ(sourceOf(text, n), expected[i]) << text;
      auto [line, column] = lineAndColumn(text, n->start.offset);
      EXPECT_EQ(n->start.line, line) << expected[i] << " in\n" << text;
      EXPECT_EQ(n->start.column, column) << expected[i] << " in\n" << text;
    }
  }
}

TEST(Reader, NestedBlockMappingEndsAtTheNextSection) {
  std::string_view text = "keys:\n  1:\n    icon: a.png\n\n# next\nbrightness: 5\n";
  Document doc = mustParse(text);
  const Node* keys = doc.root->pairs[0].second;
  ASSERT_EQ(keys->kind, NodeKind::Mapping);
  EXPECT_EQ(keys->start.offset, text.find("1:"));
  // A block mapping ends where the next token starts, so its range takes in the blank line and the
  // comment after its last entry. The scalar inside ends right after its own text. Code that cuts
  // or inserts text at a mapping's end has to allow for this.
  EXPECT_EQ(keys->end.offset, text.find("brightness"));
  const Node* icon = keys->pairs[0].second->pairs[0].second;
  EXPECT_EQ(icon->end.offset, text.find("\n\n"));
}

TEST(Reader, AliasesReferToTheirAnchoredNode) {
  Document doc = mustParse("a: &p {x: 1}\nb: *p\nc: &s text\nd: *s\n");
  const auto& p = doc.root->pairs;
  EXPECT_EQ(p[0].second->anchor, "p");
  ASSERT_EQ(p[1].second->kind, NodeKind::Alias);
  // The alias points to the anchored node itself, not to a copy, and its own text is the name
  // without the star.
  EXPECT_EQ(p[1].second->target, p[0].second);
  EXPECT_EQ(p[1].second->text, "p");
  EXPECT_EQ(p[3].second->target, p[2].second);
}

TEST(Reader, AnchorRedefinedLaterWins) {
  Document doc = mustParse("a: &x 1\nb: *x\nc: &x 2\nd: *x\n");
  const auto& p = doc.root->pairs;
  // An alias is bound to the anchor in force where it stands: b keeps the first node although x is
  // given to another one later.
  EXPECT_EQ(p[1].second->target->text, "1");
  EXPECT_EQ(p[3].second->target->text, "2");
}

TEST(Reader, AliasBombCostsOneNodePerAlias) {
  std::string text = "a: &a [x, x, x, x, x, x, x, x, x, x]\n";
  std::string prev = "a";
  for (char c = 'b'; c <= 'z'; ++c) {
    std::string name(1, c);
    text += name + ": &" + name + " [";
    // Each sequence refers ten times to the one before. Expanded, "b" would hold 100 scalars, "c"
    // 1000 and "z" 10 to the power of 26.
    for (int i = 0; i < 10; ++i) text += (i ? ", *" : "*") + prev;
    text += "]\n";
    prev = name;
  }
  Document doc = mustParse(text);
  // 26 sequences, 26 keys, 10 scalars, 250 aliases: nothing is expanded.
  EXPECT_LT(doc.arena.size(), 400u);
}

TEST(Reader, ReferenceInsideItsOwnAnchorIsUnknown) {
  // The anchor comes before the alias in the text, yet its sequence is still open there. Binding
  // it would make the sequence contain itself, and a walk along the targets would not end.
  EXPECT_EQ(failure("a: &x [1, *x]\n"), "yaml: line 1: unknown anchor \"x\" referenced");
  EXPECT_EQ(failure("a: 1\nb: *nope\n"), "yaml: line 2: unknown anchor \"nope\" referenced");
}

TEST(Reader, OnlyTheFirstDocumentIsRead) {
  // The last document is not valid YAML, so reading past the first one would show as an error
  // here.
  Document doc = mustParse("a: 1\n---\nb: 2\n---\n[broken\n");
  ASSERT_EQ(doc.root->pairs.size(), 1u);
  EXPECT_EQ(doc.root->pairs[0].first->text, "a");
}

// The daemon reads \' in a double-quoted text as a quote; libyaml alone would refuse it. The
// marks stay those of the file.
TEST(Reader, QuoteEscapeInDoubleQuotesReadsAsAQuote) {
  struct Case {
    const char* name;
    std::string text;
    std::string value;  // empty: refused
  };
  // Escapes are taken from left to right: in the third case the first two backslashes form one
  // escaped backslash, and the third belongs to the quote. A text that also has \e is refused. In
  // single quotes a backslash is plain text and two quotes stand for one, so the last case is
  // never closed.
  const Case cases[] = {
      {"one", "command: \"echo \\'hi\\'\"\n", "echo 'hi'"},
      {"over two lines", "command: \"a \\'b\n  c\\'\"\n", "a 'b c'"},
      {"beside an escaped backslash", "command: \"\\\\\\'\"\n", "\\'"},
      {"with an escape character of its own", "command: \"\\e\\'\"\n", ""},
      {"in single quotes it is text", "command: 'a\\''\n", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto doc = parse(c.text);
    if (c.value.empty()) {
      EXPECT_FALSE(doc);
      continue;
    }
    ASSERT_TRUE(doc) << doc.error().message();
    const Node* v = doc->root->pairs.at(0).second;
    EXPECT_EQ(v->text, c.value);
    // The value ends right before the final line break, so the end mark counts the backslashes of
    // the file and not the shorter text.
    EXPECT_EQ(v->end.offset, c.text.size() - 1);
  }
}

// A colon right before a comma or a closing bracket in braces ends the plain text before it
// for the daemon's reader, which libyaml alone would refuse.
TEST(Reader, ColonBeforeAFlowIndicatorEndsThePlainText) {
  struct Case {
    std::string text;
    std::vector<std::pair<std::string, std::string>> pairs;  // key, value ("~": null)
  };
  // The colon stays part of the plain text instead of separating key and value: "{a:,}" has the
  // key "a:" with an empty value, and in "{a: x:,}" the value is "x:".
  const Case cases[] = {
      {"{a: 1, omitted value:,}\n", {{"a", "1"}, {"omitted value:", "~"}}},
      {"{a:,}\n", {{"a:", "~"}}},
      {"{a: 1, b:}\n", {{"a", "1"}, {"b:", "~"}}},
      {"{a: x:,}\n", {{"a", "x:"}}},
      {"{a: 1, b:, c: 2}\n", {{"a", "1"}, {"b:", "~"}, {"c", "2"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto doc = parse(c.text);
    ASSERT_TRUE(doc) << doc.error().message();
    ASSERT_EQ(doc->root->pairs.size(), c.pairs.size());
    for (std::size_t i = 0; i < c.pairs.size(); ++i) {
      const auto& [k, v] = doc->root->pairs[i];
      EXPECT_EQ(k->text, c.pairs[i].first);
      EXPECT_EQ(v->text.empty() ? "~" : v->text, c.pairs[i].second);
    }
  }
}

// Where the daemon's reader takes a tab before a comment, and where it refuses the file: each
// case as the daemon read it. What it takes loads without a word; what it refuses loads with a
// warning on the tab's line (the tab read as a blank, so that the file can still be shown) or,
// where libyaml refuses it too for another reason, not at all.
TEST(Reader, TabsBeforeCommentsAsTheDaemonReadsThem) {
  struct Case {
    std::string text;
    bool daemonReads;
  };
  // Neighboring cases differ in little. A tab that starts a line is refused right after "keys: ~"
  // but read when a comment on a line of its own stands between, as in "brightness: 1", "# c",
  // tab. The far and near runs differ only in their number of blanks: 600 are refused and 400
  // read, so a limit lies between.
  const Case cases[] = {
      {"keys: ~\nicons_dir: i\t# x\n", true},          // after plain
      {"icons_dir: i \t# x\nkeys: ~\n", true},         // after plain sp
      {"icons_dir: \"i\"\t# x\nkeys: ~\n", true},      // after quoted
      {"icons_dir: 'i' \t# x\nkeys: ~\n", true},       // after squoted
      {"keys: ~\t# x\n", true},                        // after null
      {"keys: {}\t# x\n", true},                       // after empty map
      {"keys: {1: {icon: a}}\t# x\n", true},           // after flow entry
      {"keys:\t# x\n  1: {icon: a}\n", true},          // after colon
      {"keys: \t# x\n  1: {icon: a}\n", true},         // after colon sp
      {"a:\n  -\t# x\n    b\n", false},                // after dash
      {"a:\n  - \t# x\n    b\n", false},               // after dash sp
      {"a: |\t# x\n  text\nkeys: ~\n", true},          // after block header
      {"\t# x\nkeys: ~\n", false},                     // line start first
      {" \t# x\nkeys: ~\n", false},                    // line start blank first
      {"# a\n\t# x\nkeys: ~\n", true},                 // after comment
      {"# a\n\n \t# x\nkeys: ~\n", true},              // after comment blank
      {"# a\n\t\n\t# x\nkeys: ~\n", true},             // after comment tabline
      {"# a\n\t\nkeys: ~\n", false},                   // tabline after comment then content
      {"keys: ~\n\t# x\n", false},                     // after plain line
      {"keys: ~\n \t# x\nbrightness: 1\n", true},      // after plain line sp
      {"keys: ~\nicons_dir: \"i\"\n\t# x\n", false},   // after quoted line
      {"icons_dir: \"i\"\n \t# x\nkeys: ~\n", false},  // after quoted line sp
      {"keys:\n  1: {icon: a, command: b}\n \t# x\nbrightness: 1\n", false},  // after flow line
      {"keys:\n  {}\n\t# x\n", false},                                        // after emptymap line
      {"a: |\n  text\n\t# x\nkeys: ~\n", false},              // after block scalar line
      {"a: |\n  text\n# c\n\t# x\nkeys: ~\n", true},          // after block scalar comment
      {"brightness: 1\n# c\n\t# x\nkeys: ~\n", true},         // before keys
      {"keys:\n\t# x\n  1: {icon: a}\n", false},              // after keys colon line
      {"keys:\n  # c\n\t# x\n  1: {icon: a}\n", true},        // after keys colon comment
      {"keys: ~ # c\n\t# x\n", false},                        // after line comment
      {"icons_dir: \"i\" # c\n\t# x\nkeys: ~\n", false},      // after quoted line comment
      {"keys: # c\n\t# x\n  1: {icon: a}\n", false},          // after colon line comment
      {"a:\n  - # c\n\t# x\n    b\n", true},                  // after dash comment
      {"---\n\t# x\nkeys: ~\n", false},                       // after docstart
      {"--- # c\n\t# x\nkeys: ~\n", true},                    // after docstart comment
      {"---\t# x\nkeys: ~\n", true},                          // after docstart tab
      {"keys: {\n\t# x\n1: {icon: a}}\n", true},              // in flow
      {"keys: {1: {icon: a},\t# x\n 2: {icon: b}}\n", true},  // in flow after entry
      {"keys:\n  1:\n\t# x\n", false},                        // key no value
      {"keys:\n  1:\n  # c\n\t# x\n", true},                  // key no value comment
      {"? a\t# x\n: b\n", true},                              // question
      {"?\t# x\n  a\n: b\n", true},                           // question tab
      {"# a\n" + std::string(600, ' ') + "\n\t# x\nkeys: ~\n", false},  // far run
      {"# a\n" + std::string(400, ' ') + "\n\t# x\nkeys: ~\n", true},   // near run
      {"# a\r\n\t# x\r\nkeys: ~\r\n", true},                            // crlf run
      {"a: &x\t# c\n  b: 1\n", true},                                   // after anchor
      {"a: !!str\t# c\n  b\n", true},                                   // after tag
      {"a:\n  - b\n\t# x\n", false},                                    // after sequence item
      {"a:\n  - b\n  # c\n\t# x\n  - d\n", true},                       // in sequence comments
      {"keys: ~\n# a\n\t# x", true},                                    // end of file no break
      {"keys: ~\n# a\n\t\n", false},                                    // tab only end
      {"# a\n\t# b\nkeys: ~\n\t# c\n", false},                          // two runs
      {"a:\n  - - b\n  - - # c\n\t# x\n", true},                        // after dash dash
      {"keys:\n  1:\n    icon: a\n  # one\n\t\t# two\n  \t # three\n", true},
      {"a:\n  # one\n  \tb: 1\n", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto doc = parse(c.text);
    // A text counts as read only if it parses without a warning; being refused and being read with
    // a warning both stand for the daemon's refusal.
    const bool clean = doc && doc->warnings.empty();
    EXPECT_EQ(clean, c.daemonReads) << (doc ? "" : doc.error().message());
    if (!doc || doc->warnings.empty()) continue;
    const std::size_t tab = c.text.find('\t');
    const auto line =
        static_cast<std::size_t>(std::count(c.text.begin(), c.text.begin() + tab, '\n')) + 1;
    EXPECT_EQ(doc->warnings.front(),
              (Warning{line,
                       "it does not accept the tab before this comment (found character that "
                       "cannot start any token)"}));
  }
}

// Every run of comment lines with a tab in it costs the reader a pass: a file of many still reads.
TEST(Reader, ManyTabbedCommentRunsRead) {
  std::string text = "keys:\n";
  // Doubled braces are fmt's escape for single ones, so each round adds a comment, a comment line
  // that starts with a tab, and an entry such as "0: {}". The tab is harmless only because of the
  // comment above it.
  for (int i = 0; i < 200; ++i) text += fmt::format("  # key {}\n\t# more\n  {}: {{}}\n", i, i);
  auto doc = parse(text);
  ASSERT_TRUE(doc) << doc.error().message();
  EXPECT_TRUE(doc->warnings.empty());
  EXPECT_EQ(doc->root->pairs.at(0).second->pairs.size(), 200u);
}

TEST(Reader, SyntaxErrorMessages) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"a: b: c\n", "yaml: line 1: mapping values are not allowed in this context"},
      {"a:\n  - b\n c: d\n",
       "yaml: line 3: did not find expected key (while parsing a block mapping at line 1)"},
      {"a: [1, 2\n",
       "yaml: line 2: did not find expected ',' or ']' (while parsing a flow sequence at line "
       "1)"},
      {"a: \"open\n",
       "yaml: line 2: found unexpected end of stream (while scanning a quoted scalar at line 1)"},
      {"a: 1\nb: \xFF\n", "yaml: line 2: invalid leading UTF-8 octet (0xff at byte 8)"},
      {"a: \"x\x07\"\n", "yaml: line 1: control characters are not allowed (0x7 at byte 5)"},
      {"\xFF\xFE"
       "a\0:\0 \0"
       "1\0",
       "yaml: line 1: UTF-16 input is not supported (save the file as UTF-8)"},
      {"\t- a\n",
       "yaml: line 1: found character that cannot start any token (while scanning "
       "for the next token at line 1)"},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(failure(in), want) << in;
}

TEST(Reader, DeepNestingFailsFastWithAClearMessage) {
  for (const std::string& open : {std::string("["), std::string("{a: "), std::string("- ")}) {
    std::string text;
    if (open == "- ") {
      // Nested block sequences need a line for each level, each two blanks deeper, so the text
      // grows with the square of the depth. Ten levels past the limit take about 270 kB, where
      // 100000 would take gigabytes.
      for (size_t i = 0; i < kMaxDepth + 10; ++i) text += std::string(i * 2, ' ') + "-\n";
    } else {
      // None of these brackets is closed, so the depth has to be noticed on the way down, before
      // the end of the text gives another error.
      for (int i = 0; i < 100000; ++i) text += open;
    }
    std::string msg = failure(text);
    EXPECT_TRUE(msg.starts_with("yaml: line ")) << msg;
    EXPECT_NE(msg.find("nesting is too deep (more than 512 levels)"), std::string::npos) << msg;
  }
}

TEST(Reader, NestingUpToTheLimitIsRead) {
  std::string text(kMaxDepth, '[');
  text += std::string(kMaxDepth, ']');
  Document doc = mustParse(text);
  const Node* n = doc.root;
  size_t depth = 0;
  while (n != nullptr && n->kind == NodeKind::Sequence) {
    ++depth;
    // The innermost sequence is empty, which ends the walk after it has been counted.
    n = n->items.empty() ? nullptr : n->items[0];
  }
  EXPECT_EQ(depth, kMaxDepth);
}

TEST(Reader, OversizedInputIsRefusedBeforeParsing) {
  // One byte over 16 MiB (16777216). Blanks alone would otherwise read as an empty stream, so only
  // the size can be the cause of the error.
  std::string text(kMaxInputBytes + 1, ' ');
  EXPECT_EQ(failure(text), "yaml: input is too large (16777217 bytes; the limit is 16 MiB)");
}

TEST(Reader, TooManyNodesIsRefused) {
  std::string text = "[";
  // These scalars and the sequence around them make one node more than kMaxNodes. The comma before
  // the closing bracket adds no item.
  for (size_t i = 0; i < kMaxNodes; ++i) text += "a,";
  text += "]";
  std::string msg = failure(text);
  EXPECT_NE(msg.find("document has too many nodes"), std::string::npos) << msg;
}

}  // namespace
}  // namespace keyloom::yaml
