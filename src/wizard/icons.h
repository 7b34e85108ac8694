#pragma once

// The icon question: the icons folder's image files, sorted, behind the option that asks for a
// typed name, the highlighted file's preview beside the list, and the typed name's field.

#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "tui/forms/form.h"
#include "tui/widgets/select_field.h"
#include "wizard/prompts.h"

namespace keyloom::wizard {

// Value of the first icon option, which asks for a typed name instead. No listed name can
// equal it: every listed name ends in an image extension.
inline constexpr std::string_view kCustomIconValue = "__custom__";
inline constexpr std::string_view kCustomIconLabel = "[ Type a custom filename ]";

struct DirEntry {
  std::string name;
  bool isDir = false;
};

// The folder's entries in listing order; a missing folder lists as empty. Other failures
// ("open PATH: permission denied", "open PATH: not a directory") come back as they are.
Result<std::vector<DirEntry>> listIconsDir(const std::string& dir);

// True when the part of `name` from its last "." on, lower-cased, is an image extension.
bool isImageName(std::string_view name);

// The image files among `entries` (folders skipped), sorted by bytes.
std::vector<std::string> iconFiles(const std::vector<DirEntry>& entries);

// The custom-name marker first, then one option per file.
std::vector<tui::Option<std::string>> iconOptions(const std::vector<std::string>& files);

// What the icon list shows beside itself for option `option` of iconOptions(files): the
// picture of the file, or for the marker a short text.
tui::SelectField::Aside iconAside(std::size_t option, const std::vector<std::string>& files,
                                  const std::string& iconsDir);
inline constexpr std::string_view kCustomIconPreview = "no preview: a name typed next";

// The icon list titled with `iconsDir`, over the image files found there, bound to `icon`;
// the highlighted file's picture beside it.
Result<Moved> askIconList(tui::Session& forms, const Asking& how, const std::string& iconsDir,
                          const std::vector<std::string>& files, std::string& icon);
// The file-name field, bound to `name`: the typed text unchanged, possibly empty.
Result<Moved> askIconName(tui::Session& forms, const Asking& how, std::string& name);

}  // namespace keyloom::wizard
