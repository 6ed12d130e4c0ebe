// The system's libpng 1.6 through its classic interface, over memory.
#include <png.h>
#include <zlib.h>

#include <cstring>

#include "png_codecs.h"

namespace bench {
namespace {

struct Input {
    const std::string* data;
    size_t pos;
};

void readMemory(png_structp png, png_bytep out, size_t length) {
    auto* in = static_cast<Input*>(png_get_io_ptr(png));
    if (in->pos + length > in->data->size()) png_error(png, "read past the end");
    std::memcpy(out, in->data->data() + in->pos, length);
    in->pos += length;
}

void writeMemory(png_structp png, png_bytep data, size_t length) {
    static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), length);
}

void flushMemory(png_structp) {}

// libpng's structures, destroyed on every way out.
struct Writer {
    Writer() {
        png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        if (png) info = png_create_info_struct(png);
    }
    ~Writer() { png_destroy_write_struct(&png, &info); }
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;
    png_structp png = nullptr;
    png_infop info = nullptr;
};

struct Reader {
    Reader() {
        png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        if (png) info = png_create_info_struct(png);
    }
    ~Reader() { png_destroy_read_struct(&png, &info, nullptr); }
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;
    png_structp png = nullptr;
    png_infop info = nullptr;
};

// libpng leaves through longjmp on an error: the jump lands in these
// functions, whose frames hold nothing with a destructor.
bool encodeRows(png_structp png, png_infop info, const Picture& p, std::string& out) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_write_fn(png, &out, writeMemory, flushMemory);
    png_set_IHDR(png, info, p.width, p.height, 8, p.channels == 4 ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_ALL_FILTERS);
    png_set_compression_level(png, Z_DEFAULT_COMPRESSION);
    png_write_info(png, info);
    const size_t rowBytes = size_t{p.width} * p.channels;
    for (unsigned y = 0; y < p.height; ++y) png_write_row(png, p.samples.data() + y * rowBytes);
    png_write_end(png, info);
    return true;
}

bool decodeRows(png_structp png, png_infop info, Input& in, Picture& p) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_read_fn(png, &in, readMemory);
    png_read_info(png, info);
    p.width = png_get_image_width(png, info);
    p.height = png_get_image_height(png, info);
    p.channels = png_get_channels(png, info);
    const size_t rowBytes = png_get_rowbytes(png, info);
    p.samples.resize(rowBytes * p.height);
    for (unsigned y = 0; y < p.height; ++y) png_read_row(png, p.samples.data() + y * rowBytes, nullptr);
    png_read_end(png, nullptr);
    return true;
}

}  // namespace

std::string peerEncode(const Picture& p) {
    std::string out;
    Writer writer;
    if (!writer.info || !encodeRows(writer.png, writer.info, p, out)) return {};
    return out;
}

Picture peerDecode(const std::string& file) {
    Picture p;
    Input in{&file, 0};
    Reader reader;
    if (!reader.info || !decodeRows(reader.png, reader.info, in, p)) return {};
    return p;
}

}  // namespace bench
