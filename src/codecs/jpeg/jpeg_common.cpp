// Creation and destruction calls shared by compression and decompression.
#include "codecs/jpeg/jpeg_internal.h"

namespace zol {

void jpeg_abort(j_common_ptr cinfo) {
    if (!cinfo->mem) return;
    // Everything of the image goes; the permanent pool and the object stay.
    cinfo->mem->free_pool(cinfo, JPOOL_IMAGE);
    if (cinfo->is_decompressor) {
        cinfo->global_state = DSTATE_START;
        reinterpret_cast<j_decompress_ptr>(cinfo)->marker_list = nullptr;
    } else {
        cinfo->global_state = CSTATE_START;
    }
}

void jpeg_destroy(j_common_ptr cinfo) {
    if (cinfo->mem) cinfo->mem->self_destruct(cinfo);
    cinfo->mem = nullptr;
    cinfo->global_state = 0;
}

JQUANT_TBL* jpeg_alloc_quant_table(j_common_ptr cinfo) {
    if (!cinfo->mem) return nullptr;
    auto* tbl = static_cast<JQUANT_TBL*>(cinfo->mem->alloc_small(cinfo, JPOOL_PERMANENT, sizeof(JQUANT_TBL)));
    if (tbl) tbl->sent_table = 0;
    return tbl;
}

JHUFF_TBL* jpeg_alloc_huff_table(j_common_ptr cinfo) {
    if (!cinfo->mem) return nullptr;
    auto* tbl = static_cast<JHUFF_TBL*>(cinfo->mem->alloc_small(cinfo, JPOOL_PERMANENT, sizeof(JHUFF_TBL)));
    if (tbl) tbl->sent_table = 0;
    return tbl;
}

}  // namespace zol
