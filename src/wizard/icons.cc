/*
 * Turns a folder into an icon question in stages: the raw listing is filtered and sorted into file
 * names, and those names become the options of a select list. The option list and the preview
 * callback share one numbering, the marker at 0 and file i at i + 1, so both must be given the
 * same vector in the same order. A separate text field takes a typed name.
 */
#include "wizard/icons.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <memory>

#include "base/paths.h"

namespace keyloom::wizard {

namespace {

constexpr std::array<std::string_view, 5> kImageExtensions = {".png", ".svg", ".gif", ".jpg",
                                                              ".jpeg"};

// unique_ptr skips its deleter for a null pointer, so a failed opendir never reaches closedir,
// while every later return closes the handle.
struct DirCloser {
  void operator()(DIR* d) const { ::closedir(d); }
};

// d_type is not filled on every file system; fall back to lstat so a link is judged by its
// own kind, never by what it points to.
bool entryIsDir(DIR* dir, const dirent* ent) {
  if (ent->d_type != DT_UNKNOWN) return ent->d_type == DT_DIR;
  struct stat st {};
  // An entry that cannot be examined counts as a non-folder and so stays in the listing.
  if (::fstatat(::dirfd(dir), ent->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
  return S_ISDIR(st.st_mode);
}

}  // namespace

Result<std::vector<DirEntry>> listIconsDir(const std::string& dir) {
  std::unique_ptr<DIR, DirCloser> d(::opendir(dir.c_str()));
  if (!d) {
    Error e = Error::fromErrno("open " + dir, errno);
    if (e.notExist()) return std::vector<DirEntry>{};
    return fail(std::move(e));
  }
  std::vector<DirEntry> out;
  for (;;) {
    // readdir returns null both at the end and on failure; only errno tells them apart, and the
    // previous round's fstatat may have left it set.
    errno = 0;
    const dirent* ent = ::readdir(d.get());
    if (ent == nullptr) {
      if (errno != 0) return fail(Error::fromErrno("read " + dir, errno));
      break;
    }
    std::string_view name = ent->d_name;
    if (name == "." || name == "..") continue;
    out.push_back(DirEntry{std::string(name), entryIsDir(d.get(), ent)});
  }
  return out;
}

bool isImageName(std::string_view name) {
  size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return false;
  std::string ext(name.substr(dot));
  // No listed extension is longer than ".jpeg", 5 bytes with its dot; a longer entry in the table
  // needs this limit raised. "photo.JPEG" passes and is lower-cased to match.
  if (ext.size() > 5) return false;
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) {
    return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  });
  return std::find(kImageExtensions.begin(), kImageExtensions.end(), ext) != kImageExtensions.end();
}

std::vector<std::string> iconFiles(const std::vector<DirEntry>& entries) {
  std::vector<std::string> files;
  for (const DirEntry& e : entries) {
    if (!e.isDir && isImageName(e.name)) files.push_back(e.name);
  }
  // std::string compares as unsigned bytes: capitals first, no natural number order.
  std::sort(files.begin(), files.end());
  return files;
}

std::vector<tui::Option<std::string>> iconOptions(const std::vector<std::string>& files) {
  std::vector<tui::Option<std::string>> options;
  options.reserve(files.size() + 1);
  options.push_back({std::string(kCustomIconLabel), std::string(kCustomIconValue)});
  for (const std::string& f : files) options.push_back({f, f});
  return options;
}

tui::SelectField::Aside iconAside(std::size_t option, const std::vector<std::string>& files,
                                  const std::string& iconsDir) {
  tui::SelectField::Aside aside;
  aside.onlyWithPictures = true;
  // With 3 files, options 1 to 3 map to files[0] to files[2]; 0 and anything above 3 get the text,
  // which keeps the index below in range.
  if (option == 0 || option > files.size()) {
    aside.lines.emplace_back(kCustomIconPreview);
  } else {
    aside.picture = joinPath({iconsDir, files[option - 1]});
  }
  return aside;
}

Result<Moved> askIconList(tui::Session& forms, const Asking& how, const std::string& iconsDir,
                          const std::vector<std::string>& files, std::string& icon) {
  auto list = tui::makeSelectField("Pick an icon from " + iconsDir, iconOptions(files), icon);
  // The callback captures its own copies, so it does not depend on the caller's vector and string.
  list->showAside(
      [files, iconsDir](std::size_t option) { return iconAside(option, files, iconsDir); });
  return askField(forms, std::move(list), how);
}

Result<Moved> askIconName(tui::Session& forms, const Asking& how, std::string& name) {
  // Copied before asking, because the field is bound to `name` and can change it.
  const std::string before = name;
  auto moved = askField(forms, tui::Input("Icon filename", "e.g. myicon.png", name), how);
  keepWhole(name, {before});
  return moved;
}

}  // namespace keyloom::wizard
