/*
 * Builds a temporary folder tree for one test and the command line that runs a program inside it.
 * makeHome() has to succeed first: it fills the path strings that terminalEnv(), wizard() and
 * namesInCfgDir() read, and the TempDir it keeps in tmp_ owns the tree.
 */
#include "wizard_home.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>

#include "base/file.h"

namespace keyloom::e2e {

Status WizardHome::makeHome() {
  auto tmp = TempDir::make();
  if (!tmp) return fail(tmp.error());
  tmp_.emplace(std::move(*tmp));
  root_ = tmp_->path();
  if (::chmod(root_.c_str(), 0755) != 0) return fail(Error::fromErrno("chmod " + root_, errno));
  home_ = root_ + "/home";
  cfgDir_ = root_ + "/cfg";
  cfgPath_ = cfgDir_ + "/config.yaml";
  iconsDir_ = cfgDir_ + "/icons";
  regPath_ = cfgDir_ + "/modules.yaml";
  // cfgDir_ stands before iconsDir_ because mkdir makes one level at a time.
  for (const std::string& d : {home_, cfgDir_, iconsDir_}) {
    if (::mkdir(d.c_str(), 0755) != 0) return fail(Error::fromErrno("mkdir " + d, errno));
  }
  return {};
}

void WizardHome::write(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

void WizardHome::write(const std::string& path, const std::string& text, mode_t mode) {
  write(path, text);
  ::chmod(path.c_str(), mode);
}

std::string WizardHome::read(const std::string& path, std::size_t limit) {
  auto r = readFile(path, limit);
  return r ? *r : "<" + r.error().message() + ">";
}

std::set<std::string> WizardHome::namesInCfgDir() const {
  std::set<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(cfgDir_)) {
    // Folders count too, but not what they hold: after makeHome() alone the set is {"icons"}.
    names.insert(e.path().filename());
  }
  return names;
}

std::vector<std::string> WizardHome::terminalEnv() const {
  return {"HOME=" + home_, "XDG_CONFIG_HOME=" + home_ + "/.config", "TERM=xterm-256color",
          "NO_COLOR"};
}

Command WizardHome::wizard(std::vector<std::string> prefix, std::string program,
                           std::vector<std::string> env) const {
  Command c;
  c.argv = std::move(prefix);
  c.argv.push_back(std::move(program));
  c.argv.push_back("-config");
  // The path stays the last argument, since hostile_test.cc replaces argv.back() to name another
  // file.
  c.argv.push_back(cfgPath_);
  c.env = std::move(env);
  c.cwd = root_;
  return c;
}

std::vector<std::string> WizardHome::asNobody() {
  // Switching users needs root. With an empty prefix, wizard() puts the program itself first in
  // argv.
  if (::geteuid() != 0) return {};
  return {"/usr/bin/setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups", "--"};
}

}  // namespace keyloom::e2e
