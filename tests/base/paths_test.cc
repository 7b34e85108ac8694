/*
 * Checks joinPath, pathDir, pathBase and cleanPath against tables of inputs and exact results. The
 * paths need not exist: a ".." is folded away in the text and "~" stays an ordinary name. The join
 * table goes through joinVector, which turns a list built at run time into braced calls of a fixed
 * length. Failures of the tables print the input, so a row is found without having a name.
 */
#include "base/paths.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace keyloom {
namespace {

struct JoinCase {
  std::vector<std::string> elems;
  std::string want;
};

// A braced list has its length fixed in the source, so each size needs a call of its own. The
// default branch passes on exactly four elements; a row with five would lose its last one here, so
// a longer row needs a new case first.
std::string joinVector(const std::vector<std::string>& v) {
  switch (v.size()) {
    case 0:
      return joinPath({});
    case 1:
      return joinPath({v[0]});
    case 2:
      return joinPath({v[0], v[1]});
    case 3:
      return joinPath({v[0], v[1], v[2]});
    default:
      return joinPath({v[0], v[1], v[2], v[3]});
  }
}

TEST(JoinPath, Table) {
  // Empty elements drop out: "a", "", "b" gives a/b, and nothing but empty elements gives "" and
  // not ".". A later element with a leading slash does not start the path anew. A ".." stops at
  // the root but is kept in front of a relative path, so "a", "../.." gives "..".
  const std::vector<JoinCase> cases = {
      // default configuration path
      {{"/tmp/cfg/", "keyloom", "config.yaml"}, "/tmp/cfg/keyloom/config.yaml"},
      {{"/Users/ann", ".config"}, "/Users/ann/.config"},
      {{"/Users/ann/.config", "keyloom", "config.yaml"}, "/Users/ann/.config/keyloom/config.yaml"},
      {{"", ".config"}, ".config"},
      {{".config", "keyloom", "config.yaml"}, ".config/keyloom/config.yaml"},
      {{"cfg", "keyloom", "config.yaml"}, "cfg/keyloom/config.yaml"},
      // registry beside the configuration file
      {{"/a/b", "modules.yaml"}, "/a/b/modules.yaml"},
      {{".", "modules.yaml"}, "modules.yaml"},
      // icons_dir resolution for a file in /a/b
      {{"/a/b", "icons"}, "/a/b/icons"},
      {{"/a/b", "pics"}, "/a/b/pics"},
      {{"/a/b", "../pics"}, "/a/pics"},
      {{"/a/b", ""}, "/a/b"},
      {{"/a/b", "~/pics"}, "/a/b/~/pics"},
      // setup paths
      {{".", "icons"}, "icons"},
      {{"conf", "icons"}, "conf/icons"},
      {{".config/keyloom", "icons"}, ".config/keyloom/icons"},
      // general rules
      {{}, ""},
      {{"", ""}, ""},
      {{"", "", ""}, ""},
      {{"a", "", "b"}, "a/b"},
      {{"a//b", "c/"}, "a/b/c"},
      {{"a/./b", "."}, "a/b"},
      {{"a", ".."}, "."},
      {{"a/b", "../.."}, "."},
      {{"a", "../.."}, ".."},
      {{"..", "a"}, "../a"},
      {{"../..", "a", ".."}, "../.."},
      {{"/", ".."}, "/"},
      {{"/..", "a"}, "/a"},
      {{"/a", "../../b"}, "/b"},
      {{"//a//", "b//"}, "/a/b"},
      {{"/"}, "/"},
      {{"~", "x"}, "~/x"},
      {{"a", "/b"}, "a/b"},
      {{"a/../..", "b"}, "../b"},
  };
  for (const auto& c : cases) {
    // The brackets keep empty elements visible: "a", "", "b" prints as [a][][b].
    std::string label;
    for (const auto& e : c.elems) label += "[" + e + "]";
    EXPECT_EQ(joinVector(c.elems), c.want) << label;
  }
}

TEST(PathDir, Table) {
  // The folder is cleaned after the last name is cut off: a/../b/c loses c, and a/../b becomes b.
  // A trailing slash ends in an empty name, so a/ gives a.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"/a/b/config.yaml", "/a/b"},
      {"/a/b/other.yml", "/a/b"},
      {"config.yaml", "."},
      {"my.yaml", "."},
      {"", "."},
      {"conf/config.yaml", "conf"},
      {".config/keyloom/config.yaml", ".config/keyloom"},
      {"/tmp/cfg/keyloom/config.yaml", "/tmp/cfg/keyloom"},
      {"/config.yaml", "/"},
      {"/", "/"},
      {"a/", "a"},
      {"a//b", "a"},
      {"//a", "/"},
      {"./x", "."},
      {"../x", ".."},
      {"a/../b/c", "b"},
      {"a/b/../c", "a"},
      {"~/x", "~"},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(pathDir(in), want) << in;
}

TEST(PathBase, TheNameAfterTheLastSlash) {
  // Nothing is cleaned here: after the slash of dir/ comes an empty name, and that is the answer,
  // not dir.
  const std::pair<const char*, const char*> cases[] = {
      {"/home/ann/.config/keyloom/config.yaml", "config.yaml"},
      {"config.yaml", "config.yaml"},
      {"cfg/config.yaml", "config.yaml"},
      {"/config.yaml", "config.yaml"},
      {"dir/", ""},
      {"", ""},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(pathBase(in), want) << in;
}

TEST(CleanPath, EmptyAndDot) {
  // An empty path cleans to ".", while joinPath of nothing stays "".
  EXPECT_EQ(cleanPath(""), ".");
  EXPECT_EQ(cleanPath("."), ".");
  EXPECT_EQ(cleanPath("./"), ".");
  EXPECT_EQ(cleanPath("/."), "/");
}

}  // namespace
}  // namespace keyloom
