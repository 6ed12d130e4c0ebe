// The post-processing controller of decompression. Its work is buffering
// for colour quantization, which this codec does not do, so in the one
// pass it runs it hands the main controller's row groups straight to the
// upsampler. It stays safe to call in any state: without an upsampler, in
// a pass mode other than pass-through, or when quantized output was asked
// for, it hands nothing on (no rows come out).
#include "codecs/jpeg/jpeg_internal.h"

namespace zol {

namespace {

struct PostController {
    jpeg_d_post_controller pub;
};

void post_process_passthru(j_decompress_ptr cinfo, JSAMPIMAGE input_buf, JDIMENSION* in_row_group_ctr,
                           JDIMENSION in_row_groups_avail, JSAMPARRAY output_buf, JDIMENSION* out_row_ctr,
                           JDIMENSION out_rows_avail) {
    if (cinfo->quantize_colors || !cinfo->upsample || !cinfo->upsample->upsample) return;
    cinfo->upsample->upsample(cinfo, input_buf, in_row_group_ctr, in_row_groups_avail, output_buf, out_row_ctr,
                              out_rows_avail);
}

void post_process_none(j_decompress_ptr, JSAMPIMAGE, JDIMENSION*, JDIMENSION, JSAMPARRAY, JDIMENSION*, JDIMENSION) {}

void start_pass_dpost(j_decompress_ptr cinfo, J_BUF_MODE pass_mode) {
    auto* post = reinterpret_cast<PostController*>(cinfo->post);
    post->pub.post_process_data = pass_mode == JBUF_PASS_THRU ? post_process_passthru : post_process_none;
}

}  // namespace

// need_full_buffer is asked only for two-pass quantization, which is not
// supported; the controller is the same either way.
void jinit_d_post_controller(j_decompress_ptr cinfo, boolean) {
    cinfo->post = nullptr;
    if (!cinfo->mem) return;
    auto* post = static_cast<PostController*>(
        cinfo->mem->alloc_small(reinterpret_cast<j_common_ptr>(cinfo), JPOOL_IMAGE, sizeof(PostController)));
    if (!post) return;
    post->pub.start_pass = start_pass_dpost;
    post->pub.post_process_data = post_process_passthru;
    cinfo->post = &post->pub;
}

}  // namespace zol
