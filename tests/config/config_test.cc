#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "config/config.h"

namespace keyloom::config {
namespace {

// Sets or unsets a variable for one scope and puts the old value back.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) {
      ::setenv(name, value->c_str(), 1);
    } else {
      ::unsetenv(name);
    }
  }
  ~ScopedEnv() {
    if (old_) {
      ::setenv(name_, old_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

TEST(DefaultConfigPath, Table) {
  struct Case {
    std::optional<std::string> xdg, home;
    std::string want;
  };
  const std::vector<Case> cases = {
      {"/tmp/cfg/", "/Users/ann", "/tmp/cfg/keyloom/config.yaml"},
      {std::nullopt, "/Users/ann", "/Users/ann/.config/keyloom/config.yaml"},
      {"", "/Users/ann", "/Users/ann/.config/keyloom/config.yaml"},
      {std::nullopt, std::nullopt, ".config/keyloom/config.yaml"},
      {"", "", ".config/keyloom/config.yaml"},
      {"cfg", "/Users/ann", "cfg/keyloom/config.yaml"},
      {std::nullopt, "/home/bob/", "/home/bob/.config/keyloom/config.yaml"},
      {std::nullopt, "~", "~/.config/keyloom/config.yaml"},
  };
  for (const auto& c : cases) {
    ScopedEnv xdg("XDG_CONFIG_HOME", c.xdg);
    ScopedEnv home("HOME", c.home);
    EXPECT_EQ(DefaultConfigPath(), c.want)
        << c.xdg.value_or("(unset)") << " " << c.home.value_or("(unset)");
  }
}

TEST(ModulesPath, Table) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"/a/b/config.yaml", "/a/b/modules.yaml"},
      {"/a/b/other.yml", "/a/b/modules.yaml"},
      {"config.yaml", "modules.yaml"},
      {"my.yaml", "modules.yaml"},
      {"", "modules.yaml"},
      {"conf/config.yaml", "conf/modules.yaml"},
      {"/config.yaml", "/modules.yaml"},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(ModulesPath(in), want) << in;
}

}  // namespace
}  // namespace keyloom::config
