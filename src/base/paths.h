#pragma once

// Lexical path rules with "/" as separator. Nothing is looked up on disk; "~" is an ordinary
// character.

#include <initializer_list>
#include <string>
#include <string_view>

namespace keyloom {

// Simplifies lexically: one "/" for many, "." dropped, ".." removes the element before it
// (dropped right after the root, kept at the start of a relative path), no trailing "/".
// A path that simplifies to nothing is "." (the empty path included).
std::string cleanPath(std::string_view path);

// Joins the non-empty elements with "/" and simplifies the result; only empty elements give "".
std::string joinPath(std::initializer_list<std::string_view> elems);

// Everything before the last "/", simplified; "/" when that is the first character; "." when
// the path holds no "/".
std::string pathDir(std::string_view path);

// Everything after the last "/": the file's own name (the whole path when it holds no "/").
std::string_view pathBase(std::string_view path);

}  // namespace keyloom
