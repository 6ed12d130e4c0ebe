// What LibRaw's identification of a file comes to.
#pragma once

#include <libraw_types.h>

namespace zol {

enum class RawIdentification {
    Raw,       // identified, with a loader for its data
    NoLoader,  // a camera file LibRaw recognises but has no loader for
    NotRaw,    // not a camera RAW file
    Failed,    // LibRaw gave up for another reason (input, memory, ...)
};

// LibRaw answers both "not a raw file" and "no loader for this raw file"
// with LIBRAW_FILE_UNSUPPORTED. The identification data it leaves behind
// tells them apart: a DNG version, or a camera make together with a colour
// filter layout (filters is still all ones when no sensor was found),
// means the file was recognised as a camera file. A JPEG or TIFF written
// by a camera names the make but has no sensor layout. LibRaw answers
// LIBRAW_IO_ERROR when the input ends while it identifies: before anything
// was recognised that is a file too short to be a raw image, after it an
// input failure of a camera file.
RawIdentification classifyIdentification(int openResult, const libraw_iparams_t& identification);

}  // namespace zol
