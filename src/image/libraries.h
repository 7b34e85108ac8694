#pragma once

// The image formats' libraries, ready before a decoder calls them: opened on first use where the
// program links against the shared libraries.

#include "base/error.h"
#include "image/image.h"

namespace keyloom::image {

// Makes the library of `format` ready. Where the program is linked against the system's shared
// libraries, libpng (with zlib), libjpeg and giflib are opened only when the first picture of
// their format is decoded (or written, encodePng), so that the runs that show none neither
// load nor bind them; the decoders call the libraries' functions as usual, after this. Where
// they are linked in (the static build) there is nothing to do. Fails with "cannot load
// libpng16.so.16: not installed", a text meant to follow "no preview: ".
Status loadLibrary(Format format);

}  // namespace keyloom::image
