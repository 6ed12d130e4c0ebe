// The system libpng's classic read interface over a memory buffer, with its
// errors turned into a failed result (libpng leaves through longjmp).
#include "libpng_oracle.h"

#include <png.h>

#include <csetjmp>
#include <cstring>

namespace zol::test::png {
namespace {

struct Input {
    const std::string* data;
    size_t pos;
};

struct Context {
    Input input;
    OraclePicture* out;
};

void readFromMemory(png_structp png, png_bytep out, size_t length) {
    auto* ctx = static_cast<Context*>(png_get_io_ptr(png));
    Input& in = ctx->input;
    if (in.pos + length > in.data->size()) png_error(png, "read past the end of the file");
    std::memcpy(out, in.data->data() + in.pos, length);
    in.pos += length;
}

void onError(png_structp png, png_const_charp message) {
    auto* ctx = static_cast<Context*>(png_get_error_ptr(png));
    ctx->out->error = message ? message : "";
    png_longjmp(png, 1);
}

void onWarning(png_structp png, png_const_charp message) {
    auto* ctx = static_cast<Context*>(png_get_error_ptr(png));
    ctx->out->warnings.emplace_back(message ? message : "");
}

// Everything between setjmp and the end of the read; no object with a
// destructor lives in this frame, so the longjmp skips nothing.
bool readAll(png_structp png, png_infop info, png_infop end, OraclePicture& out, png_bytepp rows) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_read_info(png, info);
    out.width = png_get_image_width(png, info);
    out.height = png_get_image_height(png, info);
    out.bitDepth = png_get_bit_depth(png, info);
    out.colorType = png_get_color_type(png, info);
    out.interlace = png_get_interlace_type(png, info);
    out.channels = png_get_channels(png, info);
    if (out.bitDepth < 8) png_set_packing(png);
    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    out.rowBytes = png_get_rowbytes(png, info);
    if (rows == nullptr) return true;
    for (int p = 0; p < passes; ++p) {
        for (uint32_t y = 0; y < out.height; ++y) png_read_row(png, rows[y], nullptr);
    }
    png_read_end(png, end);

    png_colorp palette = nullptr;
    int count = 0;
    if (png_get_PLTE(png, info, &palette, &count)) {
        for (int i = 0; i < count; ++i) out.palette.push_back({palette[i].red, palette[i].green, palette[i].blue});
    }
    png_bytep trans = nullptr;
    int numTrans = 0;
    png_color_16p transValues = nullptr;
    if (png_get_tRNS(png, info, &trans, &numTrans, &transValues) && trans) out.trns.assign(trans, trans + numTrans);
    png_color_16p background = nullptr;
    if (png_get_bKGD(png, info, &background)) {
        out.hasBkgd = true;
        out.bkgdIndex = background->index;
        out.bkgdRed = background->red;
        out.bkgdGreen = background->green;
        out.bkgdBlue = background->blue;
        out.bkgdGray = background->gray;
    }
    png_uint_32 x = 0, y = 0;
    int unit = 0;
    if (png_get_pHYs(png, info, &x, &y, &unit)) {
        out.hasPhys = true;
        out.physX = x;
        out.physY = y;
        out.physUnit = unit;
    }
    return true;
}

// libpng's read structure and its two info structures, destroyed together.
struct Reader {
    explicit Reader(Context& ctx) {
        png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &ctx, onError, onWarning);
        if (png) info = png_create_info_struct(png);
        if (png) end = png_create_info_struct(png);
    }
    ~Reader() { png_destroy_read_struct(&png, &info, &end); }
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;
    png_structp png = nullptr;
    png_infop info = nullptr, end = nullptr;
};

// Pictures larger than this are not read (a damaged header could ask for anything).
constexpr size_t kMaxSamples = size_t(1) << 28;

}  // namespace

OraclePicture decodeWithSystemLibpng(const std::string& file) {
    OraclePicture out;
    Context ctx{{&file, 0}, &out};
    // The header first, to size the rows; then the whole file.
    for (int round = 0; round < 2; ++round) {
        ctx.input.pos = 0;
        Reader reader(ctx);
        if (!reader.png || !reader.info || !reader.end) {
            out.error = "libpng could not be set up";
            return out;
        }
        png_set_read_fn(reader.png, &ctx, readFromMemory);
        std::vector<png_bytep> rows;
        if (round == 1) {
            if (out.height != 0 && out.rowBytes > kMaxSamples / out.height) {
                out.error = "picture too large for the oracle";
                return out;
            }
            out.samples.assign(out.rowBytes * out.height, 0);
            for (uint32_t y = 0; y < out.height; ++y) rows.push_back(out.samples.data() + y * out.rowBytes);
            out.warnings.clear();
        }
        if (!readAll(reader.png, reader.info, reader.end, out, round == 1 ? rows.data() : nullptr)) return out;
        if (round == 1) {
            out.ok = ctx.input.pos == file.size();
            if (!out.ok) out.error = "bytes after IEND";
        }
    }
    return out;
}

}  // namespace zol::test::png
