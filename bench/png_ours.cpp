// This engine's PNG codec through its classic calls, over memory: one row a
// call, as the image object drives it.
#include <cstring>

#include "codecs/png/png_lib.h"
#include "png_codecs.h"

namespace bench {
namespace {

struct Input {
    const std::string* data;
    size_t pos;
};

void readMemory(zol::png_structp png, zol::png_bytep out, zol::png_size_t length) {
    auto* in = static_cast<Input*>(zol::png_get_io_ptr(png));
    const size_t n = in->pos + length <= in->data->size() ? length : in->data->size() - in->pos;
    std::memcpy(out, in->data->data() + in->pos, n);
    in->pos += n;
    if (n < length) zol::png_error(png, "Read Error");
}

void writeMemory(zol::png_structp png, zol::png_bytep data, zol::png_size_t length) {
    static_cast<std::string*>(zol::png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), length);
}

void flushMemory(zol::png_structp) {}

// The codec's structures, destroyed on the way out. Its errors never abort.
struct Writer {
    zol::png_structp png = zol::png_create_write_struct("1.2.5", nullptr, nullptr, nullptr);
    zol::png_infop info = zol::png_create_info_struct(png);
    Writer() = default;
    ~Writer() { zol::png_destroy_write_struct(&png, &info); }
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;
};

struct Reader {
    zol::png_structp png = zol::png_create_read_struct("1.2.5", nullptr, nullptr, nullptr);
    zol::png_infop info = zol::png_create_info_struct(png);
    Reader() = default;
    ~Reader() { zol::png_destroy_read_struct(&png, &info, nullptr); }
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;
};

}  // namespace

std::string ourEncode(const Picture& p) {
    std::string out;
    Writer writer;
    zol::png_structp png = writer.png;
    zol::png_infop info = writer.info;
    if (!info) return {};
    zol::png_set_write_fn(png, &out, writeMemory, flushMemory);
    zol::png_set_IHDR(png, info, p.width, p.height, 8,
                      p.channels == 4 ? zol::PNG_COLOR_TYPE_RGB_ALPHA : zol::PNG_COLOR_TYPE_RGB,
                      zol::PNG_INTERLACE_NONE, zol::PNG_COMPRESSION_TYPE_BASE, zol::PNG_FILTER_TYPE_BASE);
    zol::png_set_filter(png, zol::PNG_FILTER_TYPE_BASE, zol::PNG_ALL_FILTERS);
    zol::png_set_compression_level(png, Z_DEFAULT_COMPRESSION);
    zol::png_write_info(png, info);
    const size_t rowBytes = size_t{p.width} * p.channels;
    for (unsigned y = 0; y < p.height; ++y) {
        zol::png_write_row(png, const_cast<unsigned char*>(p.samples.data()) + y * rowBytes);
    }
    zol::png_write_end(png, info);
    return out;
}

Picture ourDecode(const std::string& file) {
    Picture p;
    Input in{&file, 0};
    Reader reader;
    zol::png_structp png = reader.png;
    zol::png_infop info = reader.info;
    if (!info) return {};
    zol::png_set_read_fn(png, &in, readMemory);
    zol::png_read_info(png, info);
    p.width = info->width;
    p.height = info->height;
    p.channels = info->channels;
    const size_t rowBytes = info->rowbytes;
    p.samples.resize(rowBytes * p.height);
    for (unsigned y = 0; y < p.height; ++y) zol::png_read_row(png, p.samples.data() + y * rowBytes, nullptr);
    zol::png_read_end(png, info, 0xFFFFFFFFu);
    return p;
}

}  // namespace bench
