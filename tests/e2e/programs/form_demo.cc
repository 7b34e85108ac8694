// Runs one form of the kind its arguments name and prints the answers on standard output, one
// "name=value" line each, or "error: ..." when the form fails. Test-only.
//
//   form_demo select-int <count> <bound>           options "<n>  (free)" valued 0..count-1
//   form_demo select-string <bound> <label=value>...
//   form_demo input <title> <placeholder> <initial>
//   form_demo confirm <title> <yes|no>
//   form_demo form                                 one form of four fields
//   form_demo twice                                two forms, one after the other
//
// It prints "before" first, so tests can see the form below it and erased after.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "tui/forms/form.h"

namespace {

using keyloom::Status;
using keyloom::tui::Form;
using keyloom::tui::Option;

std::vector<std::unique_ptr<keyloom::tui::Field>> one(std::unique_ptr<keyloom::tui::Field> f) {
  std::vector<std::unique_ptr<keyloom::tui::Field>> v;
  v.push_back(std::move(f));
  return v;
}

// One session for every form, as the program has: keys typed ahead reach the next form.
keyloom::tui::Session& session() {
  static keyloom::tui::Session s;
  return s;
}

Status runOne(std::unique_ptr<keyloom::tui::Field> f) {
  return Form(one(std::move(f))).run(session());
}

int usage() {
  std::fputs("usage: form_demo select-int|select-string|input|confirm|form|twice ...\n", stderr);
  return 2;
}

// Brackets show blanks at either end.
void printText(std::string_view name, const std::string& value) {
  std::fputs(fmt::format("{}=[{}]\n", name, value).c_str(), stdout);
}

int finish(const Status& st) {
  if (!st) {
    std::fputs(fmt::format("error: {}{}\n", st.error().message(),
                           keyloom::tui::isAbort(st.error()) ? " (abort)" : "")
                   .c_str(),
               stdout);
    return 1;
  }
  return 0;
}

int selectInt(int argc, char** argv) {
  if (argc != 4) return usage();
  int count = std::atoi(argv[2]);
  std::int64_t bound = std::atoll(argv[3]);
  std::vector<Option<std::int64_t>> options;
  for (int i = 0; i < count; ++i) options.push_back({fmt::format("{:<3}  (free)", i), i});
  Status st = runOne(keyloom::tui::Select("Pick a key slot", std::move(options), bound));
  std::fputs(fmt::format("value={}\n", bound).c_str(), stdout);
  return finish(st);
}

int selectString(int argc, char** argv) {
  if (argc < 3) return usage();
  std::string bound = argv[2];
  std::vector<Option<std::string>> options;
  for (int i = 3; i < argc; ++i) {
    std::string_view arg = argv[i];
    std::size_t eq = arg.find('=');
    if (eq == std::string_view::npos) return usage();
    options.push_back({std::string(arg.substr(0, eq)), std::string(arg.substr(eq + 1))});
  }
  Status st = runOne(keyloom::tui::Select("Pick one", std::move(options), bound));
  printText("value", bound);
  return finish(st);
}

int input(int argc, char** argv) {
  if (argc != 5) return usage();
  std::string text = argv[4];
  Status st = runOne(keyloom::tui::Input(argv[2], argv[3], text));
  printText("text", text);
  return finish(st);
}

int confirm(int argc, char** argv) {
  if (argc != 4) return usage();
  bool yes = std::string_view(argv[3]) == "yes";
  Status st = runOne(keyloom::tui::Confirm(argv[2], yes));
  std::fputs(fmt::format("yes={}\n", yes).c_str(), stdout);
  return finish(st);
}

int wholeForm() {
  std::string colour, name, city = "Paris";
  bool sure = true;
  std::vector<std::unique_ptr<keyloom::tui::Field>> fields;
  fields.push_back(keyloom::tui::Select(
      "Pick a colour", {{"Red", "red"}, {"Green", "green"}, {"Blue", "blue"}}, colour));
  fields.push_back(keyloom::tui::Input("Name", "your name", name));
  fields.push_back(keyloom::tui::Input("City", "", city));
  fields.push_back(keyloom::tui::Confirm("Sure?", sure));
  Status st = Form(std::move(fields)).run(session());
  printText("colour", colour);
  printText("name", name);
  printText("city", city);
  std::fputs(fmt::format("sure={}\n", sure).c_str(), stdout);
  return finish(st);
}

int twice() {
  std::string first, second;
  Status st = runOne(keyloom::tui::Input("First", "", first));
  printText("first", first);
  std::fflush(stdout);
  if (st) st = runOne(keyloom::tui::Input("Second", "", second));
  printText("second", second);
  return finish(st);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return usage();
  std::string_view kind = argv[1];
  std::fputs("before\n", stdout);
  std::fflush(stdout);
  int rc = 2;
  if (kind == "select-int") {
    rc = selectInt(argc, argv);
  } else if (kind == "select-string") {
    rc = selectString(argc, argv);
  } else if (kind == "input") {
    rc = input(argc, argv);
  } else if (kind == "confirm") {
    rc = confirm(argc, argv);
  } else if (kind == "form") {
    rc = wholeForm();
  } else if (kind == "twice") {
    rc = twice();
  } else {
    rc = usage();
  }
  std::fflush(stdout);
  return rc;
}
