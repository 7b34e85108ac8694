/*
 * Checks mergedPairs, which turns a mapping with << keys into the flat list of pairs that take
 * effect. The tests parse a document, pick its section m and compare the list with the expected
 * one, including its order and the mapping each pair came from. The budget is passed by reference
 * and is used up by the work, so each call gets a fresh one.
 */
#include "yaml/merge.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <fmt/format.h>

#include "yaml/reader.h"

namespace keyloom::yaml {
namespace {

Document mustParse(const std::string& text) {
  auto r = parse(text);
  EXPECT_TRUE(r.has_value()) << text << ": " << (r ? "" : r.error().message());
  return r ? std::move(*r) : Document{};
}

// The value of the root's key `name`, after aliases.
const Node* section(const Document& doc, const std::string& name) {
  // The section is the first key with this text. The returned node belongs to doc, which must stay
  // alive while it is used.
  for (const auto& [k, v] : doc.root->pairs) {
    if (k->text == name) {
      const Node* n = v;
      while (n->kind == NodeKind::Alias) n = n->target;
      return n;
    }
  }
  // The callers dereference the result at once, so they have to ask for a key that exists.
  return nullptr;
}

// "key=value" for each effective pair, with "<" marking a merged one.
std::vector<std::string> describe(const std::vector<MergedPair>& pairs) {
  std::vector<std::string> out;
  for (const MergedPair& p : pairs) {
    const Node* v = p.value;
    while (v->kind == NodeKind::Alias) v = v->target;
    // A mapping has no text of its own, so a quoted << key that holds one prints as "<<=", where
    // both signs come from the key and none marks a merge.
    out.push_back((p.merged() ? "<" : "") + p.key->text + "=" + v->text);
  }
  return out;
}

TEST(MergedPairs, Table) {
  struct Case {
    std::string name, text;
    KeyIdentity identity;
    std::vector<std::string> want;
  };
  // The mapping's own pairs come first, wherever its << key stands, and the merged ones follow.
  // Repeats among the own pairs are kept, as in a=1 and a=3. With KeyIdentity::Number, 010 is
  // octal 8, so the merged pair gives way to the own key 8; with KeyIdentity::Text both remain.
  const std::vector<Case> cases = {
      {"no merge keys", "m: {a: 1, b: 2, a: 3}\n", KeyIdentity::Text, {"a=1", "b=2", "a=3"}},
      {"one alias",
       "d: &d {a: 1, b: 2}\nm: {<<: *d, c: 3}\n",
       KeyIdentity::Text,
       {"c=3", "<a=1", "<b=2"}},
      {"explicit keys win",
       "d: &d {a: 1, b: 2}\nm: {b: 9, <<: *d}\n",
       KeyIdentity::Text,
       {"b=9", "<a=1"}},
      {"an earlier mapping of a sequence wins",
       "x: &x {a: x1}\ny: &y {a: y1, b: y2}\nm: {<<: [*x, *y]}\n",
       KeyIdentity::Text,
       {"<a=x1", "<b=y2"}},
      {"merges nest",
       "x: &x {a: 1}\ny: &y {<<: *x, b: 2}\nm: {<<: *y}\n",
       KeyIdentity::Text,
       {"<b=2", "<a=1"}},
      {"an inline mapping merges too",
       "m: {<<: {a: 1}, b: 2}\n",
       KeyIdentity::Text,
       {"b=2", "<a=1"}},
      {"a quoted key is an ordinary key",
       "d: &d {a: 1}\nm: {\"<<\": *d}\n",
       KeyIdentity::Text,
       {"<<="}},
      {"a tagged key is an ordinary key", "m: {!!str <<: x}\n", KeyIdentity::Text, {"<<=x"}},
      {"the merge tag is a merge key",
       "d: &d {a: 1}\nm: {!!merge <<: *d}\n",
       KeyIdentity::Text,
       {"<a=1"}},
      {"numbers match by value",
       "d: &d {010: m, 9: n}\nm: {8: e, <<: *d}\n",
       KeyIdentity::Number,
       {"8=e", "<9=n"}},
      {"texts match by text",
       "d: &d {010: m}\nm: {8: e, <<: *d}\n",
       KeyIdentity::Text,
       {"8=e", "<010=m"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Document doc = mustParse(c.text);
    std::size_t budget = 1000;
    auto pairs = mergedPairs(*section(doc, "m"), budget, c.identity);
    ASSERT_TRUE(pairs.has_value()) << pairs.error().message();
    EXPECT_EQ(describe(*pairs), c.want);
  }
}

TEST(MergedPairs, TellWhereAMergedPairComesFrom) {
  Document doc = mustParse("x: &x {a: 1}\ny: &y {<<: *x, b: 2}\nm: {<<: *y, c: 3}\n");
  std::size_t budget = 1000;
  auto pairs = mergedPairs(*section(doc, "m"), budget);
  ASSERT_TRUE(pairs.has_value());
  ASSERT_EQ(pairs->size(), 3u);
  EXPECT_EQ((*pairs)[0].from, nullptr);
  // The source is the mapping that literally holds the pair. The pair b comes from y, but a comes
  // from x although it was reached through y; an own pair has a null source.
  EXPECT_EQ((*pairs)[1].from, section(doc, "y"));
  EXPECT_EQ((*pairs)[2].from, section(doc, "x"));
}

TEST(MergedPairs, BadValuesAreRefused) {
  struct Case {
    std::string name, text, want;
  };
  const std::vector<Case> cases = {
      {"a scalar", "m:\n  <<: x\n",
       "line 2: map merge requires a mapping or a sequence of mappings as the value"},
      {"null", "m:\n  <<: ~\n",
       "line 2: map merge requires a mapping or a sequence of mappings as the value"},
      {"a sequence holding a scalar", "d: &d {a: 1}\nm:\n  <<: [*d,\n    x]\n",
       "line 4: map merge requires a mapping or a sequence of mappings as the value"},
      {"a nested sequence", "m:\n  <<: [[]]\n",
       "line 2: map merge requires a mapping or a sequence of mappings as the value"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Document doc = mustParse(c.text);
    std::size_t budget = 1000;
    auto pairs = mergedPairs(*section(doc, "m"), budget);
    ASSERT_FALSE(pairs.has_value());
    EXPECT_EQ(pairs.error().message(), c.want);
  }
}

TEST(MergedPairs, AMergeBombSpendsTheBudgetAndStops) {
  std::string text = "a: &a {k0: 0, k1: 1, k2: 2, k3: 3}\n";
  std::string prev = "a";
  // Twelve levels of ten merges over the four pairs of a would visit 4 * 10^12 pairs, from a
  // source of 14 lines.
  for (int level = 0; level < 12; ++level) {
    std::string name = fmt::format("l{}", level);
    text += name + ": &" + name + " {<<: [";
    for (int i = 0; i < 10; ++i) text += (i ? ", *" : "*") + prev;
    text += "]}\n";
    prev = name;
  }
  text += "m: {<<: *" + prev + "}\n";
  Document doc = mustParse(text);
  std::size_t budget = 100000;
  auto pairs = mergedPairs(*section(doc, "m"), budget);
  ASSERT_FALSE(pairs.has_value());
  EXPECT_EQ(pairs.error().message(), "document contains excessive aliasing");
  // The budget must stop at exactly zero. It is unsigned, so a step below would wrap to a huge
  // number and let the work go on.
  EXPECT_EQ(budget, 0u);
}

}  // namespace
}  // namespace keyloom::yaml
