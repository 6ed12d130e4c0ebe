// What the decompression master offers the public decompression calls
// besides its jinit_ routine.
#pragma once

#include "codecs/jpeg/jpeg_lib.h"

namespace zol {

// The decompression parameters jpeg_read_header installs once the first
// scan header has been read: the colour space guessed from the component
// count, the JFIF and Adobe markers and the component identifiers, and
// the default output settings.
void jpegDefaultDecompressParms(j_decompress_ptr cinfo);

}  // namespace zol
