#include "png_test_support.h"

#include <zlib.h>

#include <cstring>

#include "test_support.h"

namespace zol::test::png {

void memRead(png_structp png_ptr, png_bytep out, png_size_t length) {
    auto* in = static_cast<MemInput*>(png_get_io_ptr(png_ptr));
    size_t left = in->pos < in->data.size() ? in->data.size() - in->pos : 0;
    size_t n = length < left ? length : left;
    if (n) std::memcpy(out, in->data.data() + in->pos, n);
    in->pos += n;
    if (n < length) {
        in->shortReads++;
        png_error(png_ptr, "Read Error");
    }
}

bool Messages::has(const std::string& text) const {
    for (const auto& e : errors)
        if (e == text) return true;
    return false;
}

void recordError(png_structp png_ptr, png_const_charp message) {
    auto* m = static_cast<Messages*>(png_get_error_ptr(png_ptr));
    if (m) m->errors.emplace_back(message);
}

std::string u32(uint32_t v) {
    std::string s(4, '\0');
    s[0] = char(v >> 24);
    s[1] = char(v >> 16);
    s[2] = char(v >> 8);
    s[3] = char(v);
    return s;
}

std::string chunk(const std::string& type, const std::string& data) {
    std::string body = type + data;
    uLong crc = crc32(0, reinterpret_cast<const Bytef*>(body.data()), uInt(body.size()));
    return u32(uint32_t(data.size())) + body + u32(uint32_t(crc));
}

std::string signature() { return std::string("\x89PNG\r\n\x1a\n", 8); }

std::string ihdr(uint32_t w, uint32_t h, int bitDepth, int colorType, int interlace) {
    std::string d = u32(w) + u32(h);
    d += char(bitDepth);
    d += char(colorType);
    d += '\0';
    d += '\0';
    d += char(interlace);
    return chunk("IHDR", d);
}

std::string idat(const std::string& scanlines, int level) {
    uLongf size = compressBound(uLong(scanlines.size()));
    std::string out(size, '\0');
    compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(scanlines.data()),
              uLong(scanlines.size()), level);
    out.resize(size);
    return chunk("IDAT", out);
}

std::string makePng(uint32_t w, uint32_t h, int bitDepth, int colorType, const std::string& scanlines,
                    const std::string& before, const std::string& after) {
    return signature() + ihdr(w, h, bitDepth, colorType) + before + idat(scanlines) + after + chunk("IEND", "");
}

std::vector<RawChunk> splitChunks(const std::string& file) {
    std::vector<RawChunk> out;
    size_t pos = 8;
    while (pos + 8 <= file.size()) {
        uint32_t len = png_uint_32(uint8_t(file[pos])) << 24 | png_uint_32(uint8_t(file[pos + 1])) << 16 |
                       png_uint_32(uint8_t(file[pos + 2])) << 8 | uint8_t(file[pos + 3]);
        RawChunk c;
        c.type = file.substr(pos + 4, 4);
        c.offset = pos;
        c.bytes = file.substr(pos, size_t(len) + 12);
        out.push_back(c);
        pos += size_t(len) + 12;
    }
    return out;
}

std::string Decoded::all() const {
    std::string s;
    for (const auto& r : rows) s += r;
    return s;
}

Decoded decodeLikeClient(const std::string& file) {
    Decoded d;
    MemInput in;
    in.data = file;
    png_structp png = png_create_read_struct("1.2.5", nullptr, nullptr, nullptr);
    if (png == nullptr) return d;
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return d;
    }
    png_set_read_fn(png, &in, memRead);
    png_set_error_fn(png, &d.messages, recordError, nullptr);
    png_set_input_size(png, file.size());
    png_read_info(png, info);

    if (info->width < 1 || info->width > 30000 || info->height < 1 || info->height > 30000) {
        png_destroy_read_struct(&png, &info, nullptr);
        return d;
    }
    if (info->color_type > 6 || info->color_type == 1 || info->color_type == 5) info->color_type = 6;
    if (info->pixel_depth > 32 ||
        (info->pixel_depth < 8 && info->pixel_depth != 1 && info->pixel_depth != 2 && info->pixel_depth != 4))
        info->pixel_depth = 24;
    if (info->channels > 4) info->channels = png_byte(info->pixel_depth / 8);
    info->compression_type = 0;
    info->filter_type = 0;
    if (info->interlace_type > 1) info->interlace_type = 0;

    const unsigned pd = info->pixel_depth;
    if (pd != 32) {
        png_color_16p bk = nullptr;
        if (png_get_bKGD(png, info, &bk)) {
            png_set_background(png, bk, PNG_BACKGROUND_GAMMA_FILE, 1, 1.0);
        } else {
            png_color_16 grey;
            grey.red = grey.green = grey.blue = grey.gray = 192;
            png_set_background(png, &grey, PNG_BACKGROUND_GAMMA_SCREEN, 0, 1.0);
        }
    }
    if (info->bit_depth == 16) png_set_strip_16(png);
    const unsigned bitmapDepth = pd > 16 ? 24 : pd == 16 ? 8 : pd;
    const bool alpha = info->color_type == 6 || (info->color_type == 4 && pd == 32);
    if (alpha) {
        png_set_filler(png, 0xff, PNG_FILLER_AFTER);
        if (info->color_type == 4) {
            png_set_gray_to_rgb(png);
            png_set_expand(png);
        }
    }
    if (info->color_type & PNG_COLOR_MASK_COLOR) png_set_bgr(png);

    d.ok = true;
    d.width = info->width;
    d.height = info->height;
    d.rowBytes = alpha ? size_t(d.width) * 4 : size_t((uint64_t(d.width) * bitmapDepth + 7) / 8);
    // As long as the longest row the reader can deliver: the header's own
    // row bytes (a damaged header may declare odd depths) or 8 bytes a pixel.
    size_t bufSize = size_t(d.width) * 8;
    if (info->rowbytes > bufSize) bufSize = info->rowbytes;
    std::vector<uint8_t> buf(bufSize + 10, 0);
    d.rows.assign(d.height, std::string(d.rowBytes, '\0'));

    const bool interlaced = info->interlace_type != 0;
    if (interlaced) png_set_interlace_handling(png);
    const int passes = interlaced ? 7 : 1;
    for (int p = 0; p < passes; ++p) {
        for (uint32_t y = 0; y < d.height; ++y) {
            if (alpha) {
                png_read_row(png, buf.data(), nullptr);
                if (p == passes - 1) d.rows[y].assign(reinterpret_cast<char*>(buf.data()), d.rowBytes);
            } else {
                if (interlaced && p > 0) std::memcpy(buf.data(), d.rows[y].data(), d.rowBytes);
                png_read_row(png, buf.data(), nullptr);
                d.rows[y].assign(reinterpret_cast<char*>(buf.data()), d.rowBytes);
            }
        }
    }
    png_read_end(png, info, png_uint_32(file.size()));
    d.sawIend = (png->mode & PNG_HAVE_IEND) != 0;
    d.endPos = in.pos;
    png_destroy_read_struct(&png, &info, nullptr);
    return d;
}

std::string fixture(const std::string& name) {
    return readFile(fs::path(ZOL_TEST_DATA_DIR) / "png" / "pngsuite" / (name + ".png"));
}

}  // namespace zol::test::png
