/*
 * Checks the example modules.yaml text built into the program from three sides. One test loads it
 * through the real registry loader and splits each function's command back into the API requests
 * it makes, one reads the parse tree for the order and quoting that loading does not show, and one
 * looks at the raw text. The first two compare against a single table, expected(), so a changed
 * function in the example needs the same change there. Commands go through lines() and
 * requestsOf(), which reports layout problems itself as it parses.
 */
#include "defaults/defaults.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "modules/modules.h"
#include "yaml/reader.h"

namespace keyloom::defaults {
namespace {

using Params = std::map<std::string, std::string>;

struct Request {
  std::string method;
  std::string body;  // empty: no body
};

// Params that are nullopt mean that the function has no params key at all, which does not compare
// equal to an empty map.
struct Function {
  std::string name;
  std::optional<Params> params;
  std::vector<Request> requests;
};

// Shared by clear_status and go_offline, so both must send the same bytes to clear the status.
const std::string kClear =
    R"({"profile":{"status_emoji":"","status_text":"","status_expiration":0}})";

// The entries stand in the order of the YAML text, because one test compares them with it index by
// index. Requests are in the order in which the command runs them.
const std::vector<Function>& expected() {
  static const std::vector<Function> fns = {
      {"set_status",
       Params{{"emoji", ":speech_balloon:"}, {"text", "In a meeting"}, {"expiry", "1h"}},
       {{"users.profile.set",
         R"({"profile":{"status_emoji":"{{.emoji}}","status_text":"{{.text}}","status_expiration":{{expiry .expiry}}}})"}}},
      {"clear_status", std::nullopt, {{"users.profile.set", kClear}}},
      {"set_presence",
       Params{{"presence", "away"}},
       {{"users.setPresence", R"({"presence":"{{.presence}}"})"}}},
      {"snooze", Params{{"minutes", "60"}}, {{"dnd.setSnooze", R"({"num_minutes":{{.minutes}}})"}}},
      {"go_offline",
       std::nullopt,
       {{"users.setPresence", R"({"presence":"away"})"}, {"users.profile.set", kClear}}},
      {"end_snooze", std::nullopt, {{"dnd.endSnooze", ""}}},
  };
  return fns;
}

// A final newline adds no empty line at the end, while an empty line in between is kept:
// "a\n\nb\n" gives "a", "" and "b".
std::vector<std::string> lines(std::string_view text) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start < text.size()) {
    size_t nl = text.find('\n', start);
    out.emplace_back(text.substr(start, nl - start));
    start = nl + 1;
  }
  return out;
}

// A line that is empty or all spaces gives npos, which is odd, so the evenness checks in Layout
// skip empty lines and fail on lines of spaces.
size_t indent(const std::string& line) {
  return line.find_first_not_of(' ');
}

// Splits a command into its requests and checks the layout of its continuation lines.
std::vector<Request> requestsOf(const std::string& name, const std::string& exec) {
  std::vector<Request> out;
  auto ls = lines(exec);
  EXPECT_FALSE(ls.empty()) << name;
  size_t base = ls.empty() ? 0 : indent(ls[0]);
  for (size_t i = 0; i < ls.size(); ++i) {
    const std::string& l = ls[i];
    bool last = i + 1 == ls.size();
    // Every line but the last must continue with a backslash, and the last must not, or the shell
    // would split the command or wait for more.
    EXPECT_EQ(l.ends_with(" \\"), !last) << name << ": " << l;
    const std::string prefix = "curl -s -X POST https://slack.com/api/";
    if (l.starts_with(prefix)) {
      EXPECT_EQ(indent(l), base) << name;
      // The 2 is the length of the " \" that ends the line, so only the method name is left.
      out.push_back({l.substr(prefix.size(), l.size() - prefix.size() - 2), ""});
      continue;
    }
    // The code below uses out.back(), which needs at least one request.
    if (out.empty()) {
      ADD_FAILURE() << name << ": an option before the first request: " << l;
      return out;
    }
    EXPECT_EQ(indent(l), base + 2) << name << ": " << l;
    std::string opt = l.substr(indent(l));
    // The backslash goes first because it stands after the "&&": "-d '{}' && \" becomes "-d '{}'
    // &&" and then "-d '{}'".
    if (opt.ends_with(" \\")) opt.resize(opt.size() - 2);
    if (opt.ends_with(" &&")) {
      opt.resize(opt.size() - 3);
      EXPECT_EQ(name, "go_offline");
    }
    if (opt == "-H \"Authorization: Bearer {{env \"SLACK_TOKEN\"}}\"") continue;
    if (opt == "-H \"Content-Type: application/json\"") {
      EXPECT_TRUE(out.back().body.empty()) << name;
      // If no -d line follows, the "?" stays and the comparison of bodies in the calling test
      // fails. A second -d for the same request fails too, since the "?" is gone by then.
      out.back().body = "?";  // the body must follow
      continue;
    }
    if (opt.starts_with("-d '") && opt.ends_with("'")) {
      EXPECT_EQ(out.back().body, "?") << name << ": a body needs its content type first";
      // Skips the four characters of "-d '" and drops the closing quote: "-d '{}'" has 7
      // characters, so 2 are taken from position 4.
      out.back().body = opt.substr(4, opt.size() - 5);
      continue;
    }
    ADD_FAILURE() << name << ": unexpected line " << l;
  }
  return out;
}

TEST(ModulesExample, LoadsIntoExactlyTheSixFunctions) {
  // A writable array, because mkdtemp replaces the X's in place.
  char tmpl[] = "/tmp/keyloom-defaults-XXXXXX";
  ASSERT_NE(::mkdtemp(tmpl), nullptr);
  std::string path = std::string(tmpl) + "/modules.yaml";
  // The temporary stream is closed at the end of this statement, so the whole text is on disk
  // before the loader opens it.
  std::ofstream(path, std::ios::binary) << ModulesExampleYAML;
  auto reg = modules::LoadRegistry(path);
  // Removed before the first check of the result, since a failing ASSERT leaves the test at once.
  std::system(("rm -rf '" + std::string(tmpl) + "'").c_str());
  ASSERT_TRUE(reg.has_value()) << reg.error().message();

  ASSERT_TRUE(reg->Modules.has_value());
  ASSERT_EQ(reg->Modules->size(), 1u);
  const modules::ModuleDef& slack = reg->Modules->at("slack");
  ASSERT_TRUE(slack.has_value());
  // Equal sizes together with each expected name being present rule out an extra function.
  ASSERT_EQ(slack->size(), expected().size());
  for (const Function& want : expected()) {
    ASSERT_EQ(slack->count(want.name), 1u) << want.name;
    const modules::FunctionDef& fn = slack->at(want.name);
    EXPECT_EQ(fn.Params, want.params) << want.name;
    EXPECT_TRUE(fn.Exec.ends_with("\n")) << want.name;
    EXPECT_FALSE(fn.Exec.ends_with("\n\n")) << want.name;
    auto got = requestsOf(want.name, fn.Exec);
    ASSERT_EQ(got.size(), want.requests.size()) << want.name;
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].method, want.requests[i].method) << want.name;
      EXPECT_EQ(got[i].body, want.requests[i].body) << want.name;
    }
  }
}

TEST(ModulesExample, FunctionsAndParametersAreWrittenInOrder) {
  auto doc = yaml::parse(ModulesExampleYAML);
  ASSERT_TRUE(doc.has_value());
  // The value of the first top-level key, then the value of the first key inside it; Layout pins
  // their names as modules and slack.
  const yaml::Node* slack = doc->root->pairs.at(0).second->pairs.at(0).second;
  ASSERT_EQ(slack->pairs.size(), expected().size());
  for (size_t i = 0; i < expected().size(); ++i) {
    const Function& want = expected()[i];
    const yaml::Node* fn = slack->pairs[i].second;
    EXPECT_EQ(slack->pairs[i].first->text, want.name);
    std::vector<std::string> keys;
    for (const auto& [k, v] : fn->pairs) keys.push_back(k->text);
    if (want.params) {
      EXPECT_EQ(keys, (std::vector<std::string>{"params", "exec"})) << want.name;
      for (const auto& [k, v] : fn->pairs[0].second->pairs) {
        // Without quotes, a value such as 60 would be a number to YAML rather than a string.
        EXPECT_EQ(v->style, yaml::ScalarStyle::DoubleQuoted) << want.name << " " << k->text;
      }
    } else {
      EXPECT_EQ(keys, (std::vector<std::string>{"exec"})) << want.name;
    }
    // A literal block keeps the line breaks that requestsOf() relies on; a folded one would join
    // the lines.
    EXPECT_EQ(fn->pairs.back().second->style, yaml::ScalarStyle::Literal) << want.name;
  }
  // A sorted map would give emoji, expiry, text, so only the parse tree can show the written
  // order.
  const yaml::Node* setStatus = slack->pairs[0].second->pairs[0].second;
  std::vector<std::string> order;
  for (const auto& [k, v] : setStatus->pairs) order.push_back(k->text);
  EXPECT_EQ(order, (std::vector<std::string>{"emoji", "text", "expiry"}));
}

TEST(ModulesExample, Layout) {
  std::string_view text = ModulesExampleYAML;
  EXPECT_TRUE(text.ends_with("\n"));
  EXPECT_EQ(text.find('\t'), std::string_view::npos);
  EXPECT_EQ(text.find('\r'), std::string_view::npos);
  auto ls = lines(text);
  ASSERT_GT(ls.size(), 6u);
  EXPECT_EQ(ls[0], "# Example modules.yaml \xE2\x80\x94 copy to ~/.config/keyloom/modules.yaml");
  EXPECT_EQ(ls[1], "#");
  EXPECT_EQ(ls[2], "# Required Slack token scopes: users.profile:write, users:write, dnd:write");
  EXPECT_TRUE(ls[3].starts_with("# ")) << ls[3];
  EXPECT_NE(ls[3].find("export SLACK_TOKEN=\"xoxp-...\""), std::string::npos) << ls[3];
  EXPECT_EQ(ls[4], "");
  EXPECT_EQ(ls[5], "modules:");
  EXPECT_EQ(ls[6], "  slack:");
  // One empty line between functions, none elsewhere after the header.
  std::vector<std::string> afterBlank;
  // Starts at "modules:", past the empty line at index 4 that closes the header.
  for (size_t i = 5; i < ls.size(); ++i) {
    if (!ls[i].empty()) continue;
    ASSERT_LT(i + 1, ls.size());
    EXPECT_FALSE(ls[i + 1].empty());
    afterBlank.push_back(ls[i + 1]);
    EXPECT_EQ(indent(ls[i + 1]) % 2, 0u);
  }
  // Five names for six functions: set_status comes straight after "  slack:" with no empty line
  // before it.
  EXPECT_EQ(afterBlank,
            (std::vector<std::string>{"    clear_status:", "    set_presence:", "    snooze:",
                                      "    go_offline:", "    end_snooze:"}));
  for (const auto& l : ls) {
    if (!l.empty()) {
      EXPECT_EQ(indent(l) % 2, 0u) << l;
    }
  }
}

}  // namespace
}  // namespace keyloom::defaults
