// What every client data source shares: its calls set up, and the skip
// that refills the buffer as far as it reaches.
#pragma once

#include <cstddef>

#include "codecs/jpeg/jpeg_lib.h"

namespace zol {

// Sets the source's calls; restarts resynchronise with the library's own.
inline void setSourceCalls(jpeg_source_mgr& src, void (*init)(j_decompress_ptr), boolean (*fill)(j_decompress_ptr),
                           void (*skip)(j_decompress_ptr, long), void (*term)(j_decompress_ptr)) {
    src.init_source = init;
    src.fill_input_buffer = fill;
    src.skip_input_data = skip;
    src.resync_to_restart = jpeg_resync_to_restart;
    src.term_source = term;
}

// Skips count bytes of cinfo's source, refilling through fill; a refill
// that fails leaves the buffer empty. stop(), asked after each refill, ends
// the skip early (a source that hands out an end marker past its data may
// keep that marker rather than skip it).
template <class Stop>
void skipSourceData(j_decompress_ptr cinfo, long count, boolean (*fill)(j_decompress_ptr), Stop stop) {
    jpeg_source_mgr* src = cinfo->src;
    if (count <= 0) return;
    while (static_cast<size_t>(count) > src->bytes_in_buffer) {
        count -= static_cast<long>(src->bytes_in_buffer);
        if (!fill(cinfo)) {
            src->bytes_in_buffer = 0;
            return;
        }
        if (stop()) return;
    }
    src->next_input_byte += count;
    src->bytes_in_buffer -= static_cast<size_t>(count);
}

}  // namespace zol
