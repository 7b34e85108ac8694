/*
 * Checks how parsed YAML nodes become C++ values. Each test parses a short text into a Document,
 * lets a Decoder write into preset variables, and then asks finish() whether problems were
 * recorded. The presets differ from the expected results, so a skipped write shows up, and after a
 * null or an error they must still be there. Later tests cover repeated keys, aliases, the limit
 * on listed problems and the stop on heavy alias reuse.
 */
#include "yaml/decode.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "yaml/reader.h"

namespace keyloom::yaml {
namespace {

// The value of "v" in a one-key document.
struct One {
  // value() returns a raw pointer into this document, so the tests keep the One in a local for as
  // long as they use the node.
  Document doc;
  // Dereferences the root without a check, so the text must have parsed to a mapping with at least
  // one pair.
  const Node* value() const { return doc.root->pairs[0].second; }
};

// The value follows "v: " directly, so a block scalar such as "|\n  12" works as long as its lines
// are indented. A failed parse is reported with EXPECT, because ASSERT cannot be used in a
// function that returns a value, and the caller then gets an empty Document.
One one(const std::string& value) {
  auto r = parse("v: " + value + "\n");
  EXPECT_TRUE(r.has_value()) << value << ": " << (r ? "" : r.error().message());
  return One{r ? std::move(*r) : Document{}};
}

TEST(Resolve, SchemaTable) {
  // Casing matters: null, Null and NULL are null, but nULL is text. An unquoted 08 is still an Int
  // although 8 is no octal digit, and so is a number too large for 64 bits, so Int does not
  // promise that the value fits. Quotes make a text of 12 unless a tag such as !!int says
  // otherwise.
  const std::vector<std::pair<std::string, ScalarType>> cases = {
      {"", ScalarType::Null},
      {"~", ScalarType::Null},
      {"null", ScalarType::Null},
      {"Null", ScalarType::Null},
      {"NULL", ScalarType::Null},
      {"nULL", ScalarType::Str},
      {"true", ScalarType::Bool},
      {"True", ScalarType::Bool},
      {"FALSE", ScalarType::Bool},
      {"yes", ScalarType::Str},
      {"on", ScalarType::Str},
      {"tRUE", ScalarType::Str},
      {"0", ScalarType::Int},
      {"-12", ScalarType::Int},
      {"+12", ScalarType::Int},
      {"012", ScalarType::Int},
      {"0x0fd9", ScalarType::Int},
      {"0xFF", ScalarType::Int},
      {"0o17", ScalarType::Int},
      {"0b101", ScalarType::Int},
      {"-0x10", ScalarType::Int},
      {"0x", ScalarType::Str},
      {"0xg", ScalarType::Str},
      {"0o8", ScalarType::Str},
      {"1_000", ScalarType::Int},
      {"_1", ScalarType::Str},
      {"08", ScalarType::Int},
      {"0X1F", ScalarType::Int},
      {"0o-5", ScalarType::Int},
      {"-0o-5", ScalarType::Str},
      {"99999999999999999999", ScalarType::Int},
      {"70.9", ScalarType::Float},
      {"-.5", ScalarType::Float},
      {"5.", ScalarType::Float},
      {"1e3", ScalarType::Float},
      {"1.5E-2", ScalarType::Float},
      {".inf", ScalarType::Float},
      {"-.Inf", ScalarType::Float},
      {".NaN", ScalarType::Float},
      {".", ScalarType::Str},
      {"1e", ScalarType::Str},
      {"1.2.3", ScalarType::Str},
      {"'12'", ScalarType::Str},
      {"\"null\"", ScalarType::Str},
      {"!!str 12", ScalarType::Str},
      {"!!int \"12\"", ScalarType::Int},
      {"!!null ''", ScalarType::Null},
      {"! 12", ScalarType::Int},
      {"! '12'", ScalarType::Str},
      {"!local 12", ScalarType::Str},
      {"|\n  12", ScalarType::Str},
      {"12 apples", ScalarType::Str},
  };
  for (const auto& [text, want] : cases) {
    One o = one(text);
    // value() would follow a null root, so a failed parse has to stop the test here.
    ASSERT_NE(o.doc.root, nullptr) << text;
    EXPECT_EQ(resolve(*o.value()), want) << text;
  }
}

TEST(Decoder, IntegerForms) {
  struct Case {
    std::string text;
    std::int64_t want;
  };
  // A leading zero means octal, so 012 is 1*8+2 = 10. Fractions are cut towards zero, which turns
  // -70.9 into -70 and 0.99 into 0. The two 64-bit limits must come through exactly, which a
  // detour through double could not give for INT64_MAX.
  const std::vector<Case> cases = {
      {"70", 70},
      {"-3", -3},
      {"+4", 4},
      {"012", 10},
      {"0x10", 16},
      {"-0x10", -16},
      {"0o17", 15},
      {"0b101", 5},
      {"70.9", 70},
      {"-70.9", -70},
      {"0.99", 0},
      {"1e3", 1000},
      {"9223372036854775807", INT64_MAX},
      {"-9223372036854775808", INT64_MIN},
      {"!!int 0x20", 32},
      {"!!float 2", 2},
  };
  for (const auto& c : cases) {
    One o = one(c.text);
    Decoder d(o.doc);
    // No row expects 1, so a decoder that leaves v alone fails on every row, including the one
    // that expects 0.
    std::int64_t v = 1;
    d.integer(o.value(), v);
    // The streamed part runs only when the assertion fails, so error() is not reached on a
    // success. finish() is then called a second time and has to report the same problems.
    ASSERT_TRUE(d.finish().has_value()) << c.text << ": " << d.finish().error().message();
    EXPECT_EQ(v, c.want) << c.text;
  }
}

TEST(IntegerValue, MatchesTheDecoderWithoutRecording) {
  struct Case {
    std::string text;
    IntegerValue::Status status;
    std::int64_t value;
  };
  // Null counts as NotInteger here, while Decoder::integer accepts it silently and keeps the
  // default. Infinity and a number too large are OutOfRange, but .nan is NotInteger because it has
  // no place on the number line.
  const std::vector<Case> cases = {
      {"31", IntegerValue::Ok, 31},          {"0b11", IntegerValue::Ok, 3},
      {"-0x10", IntegerValue::Ok, -16},      {"1.9", IntegerValue::Ok, 1},
      {"!!int 7", IntegerValue::Ok, 7},      {"'1'", IntegerValue::NotInteger, 0},
      {"one", IntegerValue::NotInteger, 0},  {"~", IntegerValue::NotInteger, 0},
      {"[1]", IntegerValue::NotInteger, 0},  {".nan", IntegerValue::NotInteger, 0},
      {".inf", IntegerValue::OutOfRange, 0}, {"99999999999999999999", IntegerValue::OutOfRange, 0},
  };
  for (const auto& c : cases) {
    One o = one(c.text);
    IntegerValue v = integerValue(*o.value());
    EXPECT_EQ(v.status, c.status) << c.text;
    // The zeros in the other rows only fill the field; value is compared for Ok alone.
    if (c.status == IntegerValue::Ok) {
      EXPECT_EQ(v.value, c.value) << c.text;
    }
  }
}

TEST(Decoder, NullLeavesTheDefault) {
  // Null is not a problem to the decoder and writes nothing, so i stays 7 and s stays "default".
  // The last text is null through its tag, although it has the content x.
  for (std::string text : {"", "~", "null", "NULL", "!!null x"}) {
    One o = one(text);
    Decoder d(o.doc);
    std::int64_t i = 7;
    std::uint16_t u = 8;
    std::string s = "default";
    d.integer(o.value(), i);
    d.integer(o.value(), u);
    d.text(o.value(), s);
    EXPECT_TRUE(d.finish().has_value()) << text;
    EXPECT_EQ(i, 7) << text;
    EXPECT_EQ(u, 8) << text;
    EXPECT_EQ(s, "default") << text;
  }
}

TEST(Decoder, AnyScalarGivesItsText) {
  // Text comes out as spelled, not as resolved: 0x1F does not become 31 and 1.50 keeps its last
  // zero. An empty quoted text, or !!str with nothing after it, is an empty text rather than null,
  // so it replaces the default.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"12", "12"},
      {"0x1F", "0x1F"},
      {"true", "true"},
      {"1.50", "1.50"},
      {"''", ""},
      {"\"\"", ""},
      {"'~'", "~"},
      {"!!str", ""},
      {"\"a\\tb\"", "a\tb"},
      {"|\n  x\n  y\n", "x\ny\n"},
  };
  for (const auto& [text, want] : cases) {
    One o = one(text);
    Decoder d(o.doc);
    std::string s = "default";
    d.text(o.value(), s);
    EXPECT_TRUE(d.finish().has_value()) << text;
    EXPECT_EQ(s, want) << text;
  }
}

TEST(Decoder, IntegerErrors) {
  struct Case {
    std::string text;
    bool unsigned16;
    std::string want;
  };
  // The range is tested on the truncated number: -1.5 becomes -1 and is refused for an unsigned
  // target. A quoted text is cut after 40 characters, with the dots outside the quotes. The same
  // number can pass or fail by target type, which the unsigned16 flag selects.
  const std::vector<Case> cases = {
      {"bright", false, "line 1: expected an integer, found text \"bright\""},
      {"\"12\"", false, "line 1: expected an integer, found text \"12\""},
      {"true", false, "line 1: expected an integer, found boolean true"},
      {"{a: 1}", false, "line 1: expected an integer, found a mapping"},
      {"[1]", false, "line 1: expected an integer, found a sequence"},
      {".nan", false, "line 1: expected an integer, found number .nan"},
      {".inf", false, "line 1: .inf is out of range (-9223372036854775808 to 9223372036854775807)"},
      {"9223372036854775808", false,
       "line 1: 9223372036854775808 is out of range (-9223372036854775808 to "
       "9223372036854775807)"},
      {"-9223372036854775809", false,
       "line 1: -9223372036854775809 is out of range (-9223372036854775808 to "
       "9223372036854775807)"},
      {"99999999999999999999999", false,
       "line 1: 99999999999999999999999 is out of range (-9223372036854775808 to "
       "9223372036854775807)"},
      {"1e19", false, "line 1: 1e19 is out of range (-9223372036854775808 to 9223372036854775807)"},
      {"65536", true, "line 1: 65536 is out of range (0 to 65535)"},
      {"0x10000", true, "line 1: 0x10000 is out of range (0 to 65535)"},
      {"-1", true, "line 1: -1 is out of range (0 to 65535)"},
      {"-1.5", true, "line 1: -1.5 is out of range (0 to 65535)"},
      {"\"a very long text that goes on and on and on and on\"", false,
       "line 1: expected an integer, found text \"a very long text that goes on and on and\"..."},
  };
  for (const auto& c : cases) {
    One o = one(c.text);
    Decoder d(o.doc);
    if (c.unsigned16) {
      // A refused value must leave its target untouched, so the 5 has to survive.
      std::uint16_t u = 5;
      d.integer(o.value(), u);
      EXPECT_EQ(u, 5) << c.text;
    } else {
      std::int64_t i = 5;
      d.integer(o.value(), i);
      EXPECT_EQ(i, 5) << c.text;
    }
    auto st = d.finish();
    ASSERT_FALSE(st.has_value()) << c.text;
    // The heading and the two-space indent are the same for each row, so want holds just the line
    // of the problem.
    EXPECT_EQ(st.error().message(), "yaml: unmarshal errors:\n  " + c.want);
  }
}

TEST(Decoder, UnsignedSixteenBitRange) {
  // -0.5 truncates to 0 and is therefore in range, unlike the -1.5 of IntegerErrors. The preset 1
  // is not among the expected values.
  for (auto [text, want] : std::vector<std::pair<std::string, std::uint16_t>>{
           {"0", 0}, {"65535", 65535}, {"0xffff", 65535}, {"-0.5", 0}, {"0x0fd9", 0x0FD9}}) {
    One o = one(text);
    Decoder d(o.doc);
    std::uint16_t u = 1;
    d.integer(o.value(), u);
    EXPECT_TRUE(d.finish().has_value()) << text;
    EXPECT_EQ(u, want) << text;
  }
}

TEST(Decoder, ProblemsAreCollectedInDocumentOrder) {
  auto doc = parse(
      "a: x\n"
      "b: 1\n"
      "a: y\n"
      "c: [1]\n"
      "b: 2\n");
  ASSERT_TRUE(doc.has_value());
  Decoder d(*doc);
  d.record(doc->root, [&](std::string_view k, const Node* v) {
    std::int64_t i = 0;
    std::string s;
    if (k == "b") d.integer(v, i);
    if (k == "c") d.text(v, s);
  });
  auto st = d.finish();
  ASSERT_FALSE(st.has_value());
  EXPECT_EQ(st.error().message(),
            "yaml: unmarshal errors:\n"
            "  line 3: mapping key \"a\" already defined at line 1\n"
            "  line 4: expected a text value, found a sequence\n"
            "  line 5: mapping key \"b\" already defined at line 2");
}

// A file with thousands of problems still gives a message one can read: the first ones and a
// count of the rest.
TEST(Decoder, ManyProblemsAreListedUpToALimit) {
  std::string text;
  for (int i = 0; i < 1000; ++i) text += "a: " + std::to_string(i) + "\n";
  auto doc = parse(text);
  ASSERT_TRUE(doc.has_value());
  Decoder d(*doc);
  d.record(doc->root, [](std::string_view, const Node*) {});
  std::string msg = d.finish().error().message();
  EXPECT_TRUE(
      msg.starts_with("yaml: unmarshal errors:\n"
                      "  line 2: mapping key \"a\" already defined at line 1\n"))
      << msg.substr(0, 200);
  EXPECT_NE(msg.find("\n  line 51: mapping key \"a\" already defined at line 1\n"),
            std::string::npos);
  EXPECT_EQ(msg.find("line 52:"), std::string::npos);
  EXPECT_TRUE(msg.ends_with("\n  ... and 949 more")) << msg.substr(msg.size() - 100);
}

TEST(Decoder, RepeatedKeysCompareTheirText) {
  // Same text in another style is the same key; another spelling of the number is not.
  const std::vector<std::pair<std::string, bool>> cases = {
      {"{a: 1, 'a': 2}", true}, {"{1: x, \"1\": y}", true},  {"{1: x, 0x1: y}", false},
      {"{a: 1, A: 2}", false},  {"{&k a: 1, *k : 2}", true},
  };
  for (const auto& [text, repeated] : cases) {
    auto doc = parse(text);
    ASSERT_TRUE(doc.has_value()) << text << doc.error().message();
    Decoder d(*doc);
    // The empty callback decodes nothing, so a repeated key is the only problem that can make
    // finish() fail here.
    d.record(doc->root, [](std::string_view, const Node*) {});
    EXPECT_EQ(!d.finish().has_value(), repeated) << text;
  }
}

TEST(Decoder, RepeatedKeyTextIsQuotedWithEscapes) {
  // The reader turns the YAML escape into a real tab, and the message must turn it back into \t so
  // that the problem stays on one readable line.
  auto doc = parse("\"a\\tb\": 1\n\"a\\tb\": 2\n");
  ASSERT_TRUE(doc.has_value());
  Decoder d(*doc);
  d.record(doc->root, [](std::string_view, const Node*) {});
  EXPECT_EQ(d.finish().error().message(),
            "yaml: unmarshal errors:\n  line 2: mapping key \"a\\tb\" already defined at line 1");
}

TEST(Decoder, AliasesResolveTransparently) {
  auto doc = parse("base: &n 0x10\nname: &t hello\nm: &m {x: *n}\nv: *n\nw: *t\nz: *m\n");
  ASSERT_TRUE(doc.has_value());
  Decoder d(*doc);
  std::int64_t v = 0, x = 0;
  std::string w;
  d.record(doc->root, [&](std::string_view k, const Node* n) {
    if (k == "v") d.integer(n, v);
    if (k == "w") d.text(n, w);
    if (k == "z") {
      // The callback may call record() again on the same decoder. Two aliases are followed on this
      // path: z leads to m, and the x inside m leads to n, whose 0x10 is 16.
      d.record(n, [&](std::string_view, const Node* inner) { d.integer(inner, x); });
    }
  });
  EXPECT_TRUE(d.finish().has_value());
  EXPECT_EQ(v, 16);
  EXPECT_EQ(x, 16);
  EXPECT_EQ(w, "hello");
}

TEST(Decoder, HeavyAliasReuseStopsInsteadOfExpanding) {
  // Each level refers ten times to the one before: decoding every map fully would visit
  // ten to the ninth nodes.
  std::string text =
      "a: &a {k0: x, k1: x, k2: x, k3: x, k4: x, k5: x, k6: x, k7: x, k8: x, k9: x}\n";
  std::string prev = "a";
  // Level b is a map of ten aliases to a, c is ten aliases to b, and so on up to j. The source
  // stays at ten short lines while the number of paths through it grows tenfold with each.
  for (char c = 'b'; c <= 'j'; ++c) {
    std::string name(1, c);
    text += name + ": &" + name + " {";
    for (int i = 0; i < 10; ++i) text += (i ? ", k" : "k") + std::to_string(i) + ": *" + prev;
    text += "}\n";
    prev = name;
  }
  auto doc = parse(text);
  ASSERT_TRUE(doc.has_value());
  Decoder d(*doc);
  std::size_t leaves = 0;
  // A std::function is needed because the lambda calls itself. Whatever mapping() does not return
  // as a mapping is counted as a leaf.
  std::function<void(const Node*)> walk = [&](const Node* n) {
    if (const Node* m = d.mapping(n)) {
      d.entries(m, [&](const Node*, const Node* v) { walk(v); });
    } else {
      ++leaves;
    }
  };
  walk(doc->root);
  auto st = d.finish();
  ASSERT_FALSE(st.has_value());
  // This error stands alone, without the heading and the line numbers that ordinary problems get.
  EXPECT_EQ(st.error().message(), "yaml: document contains excessive aliasing");
  // The bound proves that the walk was cut short, since a full one would count billions of leaves.
  EXPECT_LT(leaves, 100000u);
}

TEST(Decoder, TextMapKeepsAbsentAndEmptyApart) {
  // The optional tells a null value, which gives nullopt, from {}, which gives a map with no
  // entries. Inside the map that difference is gone: the null b and the quoted empty c both become
  // an empty text, and 1 and true keep their spelling.
  const std::vector<std::pair<std::string, std::optional<std::map<std::string, std::string>>>>
      cases = {
          {"", std::nullopt},
          {"~", std::nullopt},
          {"{}", std::map<std::string, std::string>{}},
          {"{a: 1, b: ~, c: '', d: true}",
           std::map<std::string, std::string>{{"a", "1"}, {"b", ""}, {"c", ""}, {"d", "true"}}},
      };
  for (const auto& [text, want] : cases) {
    One o = one(text);
    Decoder d(o.doc);
    std::optional<std::map<std::string, std::string>> got;
    d.textMap(o.value(), got);
    EXPECT_TRUE(d.finish().has_value()) << text;
    EXPECT_EQ(got, want) << text;
  }
}

TEST(Decoder, CollectionKeysAreKindErrors) {
  // The ? form allows a sequence as a key. Such an entry is reported by record() and must not
  // reach the callback, which fails the test if it is called.
  auto doc = parse("? [a]\n: 1\n");
  ASSERT_TRUE(doc.has_value());
  Decoder d(*doc);
  d.record(doc->root, [](std::string_view, const Node*) { ADD_FAILURE(); });
  EXPECT_EQ(d.finish().error().message(),
            "yaml: unmarshal errors:\n  line 1: expected a text key, found a sequence");
}

}  // namespace
}  // namespace keyloom::yaml
