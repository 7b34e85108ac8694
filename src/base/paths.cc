/*
 * Works on path text alone. cleanPath splits at slashes, keeps the surviving elements as views
 * into its argument and joins them again; joinPath and pathDir pass their results through it,
 * while pathBase only cuts.
 */
#include "base/paths.h"

#include <vector>

namespace keyloom {

std::string cleanPath(std::string_view path) {
  if (path.empty()) return ".";
  const bool rooted = path.front() == '/';
  std::vector<std::string_view> parts;
  size_t leadingUp = 0;  // ".." kept at the start of a relative path
  size_t i = 0;
  while (i < path.size()) {
    size_t j = path.find('/', i);
    if (j == std::string_view::npos) j = path.size();
    std::string_view elem = path.substr(i, j - i);
    i = j + 1;
    if (elem.empty() || elem == ".") continue;
    if (elem == "..") {
      // Only elements beyond the kept ".." can be removed: "../a/../.." drops "a", then keeps the
      // last ".." and gives "../..".
      if (parts.size() > leadingUp) {
        parts.pop_back();
      } else if (!rooted) {
        parts.push_back(elem);
        ++leadingUp;
      }
      continue;
    }
    parts.push_back(elem);
  }
  std::string out;
  out.reserve(path.size());
  if (rooted) out.push_back('/');
  for (size_t k = 0; k < parts.size(); ++k) {
    if (k > 0) out.push_back('/');
    out.append(parts[k]);
  }
  if (out.empty()) return ".";
  return out;
}

std::string joinPath(std::initializer_list<std::string_view> elems) {
  std::string joined;
  for (std::string_view e : elems) {
    if (e.empty()) continue;
    if (!joined.empty()) joined.push_back('/');
    joined.append(e);
  }
  // Returned early because cleanPath would turn "" into ".".
  if (joined.empty()) return joined;
  return cleanPath(joined);
}

std::string pathDir(std::string_view path) {
  size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return ".";
  if (slash == 0) return "/";
  return cleanPath(path.substr(0, slash));
}

std::string_view pathBase(std::string_view path) {
  // Without a slash, npos + 1 wraps to 0 and the whole path is returned; "a/" gives an empty name.
  return path.substr(path.find_last_of('/') + 1);
}

}  // namespace keyloom
