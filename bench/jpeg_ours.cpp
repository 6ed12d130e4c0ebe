// This engine's codec, the way the image object drives it: one row a call.
#include <vector>

#include "codecs/jpeg/jpeg_lib.h"
#include "jpeg_codecs.h"

namespace bench {

namespace {

struct OurSource : zol::jpeg_source_mgr {
    static void init(zol::j_decompress_ptr) {}
    static zol::boolean fill(zol::j_decompress_ptr cinfo) {
        static const zol::JOCTET eoi[2] = {0xFF, 0xD9};
        cinfo->src->next_input_byte = eoi;
        cinfo->src->bytes_in_buffer = 2;
        cinfo->endOfDataFlag = 1;
        return 1;
    }
    static void skip(zol::j_decompress_ptr cinfo, long n) {
        while (n > static_cast<long>(cinfo->src->bytes_in_buffer)) {
            n -= static_cast<long>(cinfo->src->bytes_in_buffer);
            fill(cinfo);
        }
        cinfo->src->next_input_byte += n;
        cinfo->src->bytes_in_buffer -= static_cast<size_t>(n);
    }
    static void term(zol::j_decompress_ptr) {}
};

}  // namespace

Picture ourDecode(const std::string& data) {
    zol::jpeg_decompress_struct cinfo{};
    zol::jpeg_error_mgr err{};
    cinfo.err = zol::jpeg_std_error(&err);
    zol::jpeg_CreateDecompress(&cinfo, zol::JPEG_LIB_VERSION, sizeof cinfo);
    OurSource src{};
    src.next_input_byte = reinterpret_cast<const zol::JOCTET*>(data.data());
    src.bytes_in_buffer = data.size();
    src.init_source = OurSource::init;
    src.fill_input_buffer = OurSource::fill;
    src.skip_input_data = OurSource::skip;
    src.resync_to_restart = zol::jpeg_resync_to_restart;
    src.term_source = OurSource::term;
    cinfo.src = &src;
    Picture p;
    if (cinfo.mem && zol::jpeg_read_header(&cinfo, 1) == zol::JPEG_HEADER_OK && zol::jpeg_start_decompress(&cinfo)) {
        p.width = cinfo.output_width;
        p.height = cinfo.output_height;
        const size_t row = size_t{p.width} * static_cast<size_t>(cinfo.output_components);
        p.rgb.resize(row * p.height);
        for (unsigned guard = 0; cinfo.output_scanline < cinfo.output_height && guard < 4 * p.height + 8; ++guard) {
            zol::JSAMPROW out = p.rgb.data() + size_t{cinfo.output_scanline} * row;
            zol::jpeg_read_scanlines(&cinfo, &out, 1);
        }
        zol::jpeg_finish_decompress(&cinfo);
    }
    zol::jpeg_destroy_decompress(&cinfo);
    return p;
}

namespace {

struct OurDestination : zol::jpeg_destination_mgr {
    std::vector<zol::JOCTET> bytes;
    std::vector<zol::JOCTET> buffer = std::vector<zol::JOCTET>(65536);
    static OurDestination& of(zol::j_compress_ptr c) { return *static_cast<OurDestination*>(c->dest); }
    static void init(zol::j_compress_ptr c) {
        of(c).next_output_byte = of(c).buffer.data();
        of(c).free_in_buffer = of(c).buffer.size();
    }
    static zol::boolean empty(zol::j_compress_ptr c) {
        OurDestination& d = of(c);
        d.bytes.insert(d.bytes.end(), d.buffer.begin(), d.buffer.end());
        init(c);
        return 1;
    }
    static void term(zol::j_compress_ptr c) {
        OurDestination& d = of(c);
        d.bytes.insert(d.bytes.end(), d.buffer.begin(), d.buffer.end() - static_cast<long>(d.free_in_buffer));
    }
};

}  // namespace

size_t ourEncode(const Picture& p) {
    zol::jpeg_compress_struct cinfo{};
    zol::jpeg_error_mgr err{};
    cinfo.err = zol::jpeg_std_error(&err);
    zol::jpeg_CreateCompress(&cinfo, zol::JPEG_LIB_VERSION, sizeof cinfo);
    OurDestination dest;
    dest.init_destination = OurDestination::init;
    dest.empty_output_buffer = OurDestination::empty;
    dest.term_destination = OurDestination::term;
    cinfo.dest = &dest;
    cinfo.image_width = p.width;
    cinfo.image_height = p.height;
    cinfo.input_components = 3;
    cinfo.in_color_space = zol::JCS_RGB;
    zol::jpeg_set_defaults(&cinfo);
    zol::jpeg_set_quality(&cinfo, 100, 1);
    zol::jpeg_start_compress(&cinfo, 1);
    while (cinfo.next_scanline < cinfo.image_height) {
        zol::JSAMPROW row = const_cast<unsigned char*>(p.rgb.data()) + size_t{cinfo.next_scanline} * p.width * 3;
        if (zol::jpeg_write_scanlines(&cinfo, &row, 1) != 1) break;
    }
    zol::jpeg_finish_compress(&cinfo);
    zol::jpeg_destroy_compress(&cinfo);
    return dest.bytes.size();
}

}  // namespace bench
