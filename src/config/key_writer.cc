#include "config/key_writer.h"

#include <fmt/format.h>

#include "base/locked_file.h"
#include "config/config.h"
#include "config/entry_placement.h"
#include "config/text_geometry.h"
#include "config/write_check.h"
#include "yaml/reader.h"

namespace keyloom::config {
namespace {

Result<std::string> place(std::string_view config, const keyEntry& entry, const std::string& path) {
  if (auto st = checkValues(entry); !st) return fail(st.error());
  auto doc = yaml::parse(config);
  if (!doc) {
    return fail(refusal(entry, "the file does not load",
                        Error::wrap("parse config", std::move(doc.error()))));
  }
  auto before = Decode(*doc, path);
  if (!before) return fail(refusal(entry, "the file does not load", before.error()));

  auto candidates = placeEntry(config, *doc, entry);
  if (!candidates) return fail(candidates.error());
  Status first;
  for (std::size_t i = 0; i < candidates->size(); ++i) {
    Status st = checkWrite(*doc, *before, config, (*candidates)[i], entry, path);
    if (st) return std::move((*candidates)[i]);
    if (i == 0) first = st;
  }
  // A block scalar that ends the file without a line break gains one from anything after it,
  // unless its header strips it: the only edit of the old text's bytes, and the last resort.
  const std::string closed = closedAtTheEnd(config, doc->root);
  if (closed != config) {
    if (auto closedDoc = yaml::parse(closed)) {
      if (auto more = placeEntry(closed, *closedDoc, entry)) {
        for (std::string& c : *more) {
          if (checkWrite(*doc, *before, config, c, entry, path)) return std::move(c);
        }
      }
    }
  }
  return fail(first.error());
}

}  // namespace

Result<std::string> placeKeyEntry(std::string_view config, const keyEntry& entry,
                                  const std::string& path) {
  return place(config, entry, path);
}

Status appendKeyToConfig(const std::string& path, const keyEntry& entry) {
  // Against the file as it is when the lock is held: nothing to compare with, so no settling.
  auto file = LockedFile::open(path, yaml::kMaxInputBytes);
  if (!file) return fail(Error::wrap("read config", file.error()));
  auto text = place(file->text(), entry, path);
  if (!text) return fail(text.error());
  return file->replace(*text);
}

}  // namespace keyloom::config
