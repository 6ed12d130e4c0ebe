#include "image/cx_image_png.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <new>

#include "codecs/io/cx_file.h"
#include "codecs/png/png_lib.h"
#include "diagnostics/logger.h"

namespace zol {

namespace {

// The library holds a plain pointer to this for reading and for errors alike, so it has to outlive
// the Reader.
struct ReadTarget {
    CxFile* file;
    CxImage* image;
};

// A short read is the decoder's error; the bytes that did arrive stay.
void readFromFile(png_structp png, png_bytep data, png_size_t length) {
    auto* target = static_cast<ReadTarget*>(png_get_io_ptr(png));
    if (target->file->Read(data, 1, length) < length) png_error(png, "Read Error");
}

// Every decoder error is logged and kept as the last error; decoding goes
// on. The codec's allocation failures mark the image out of memory.
void logDecoderError(png_structp png, png_const_charp message) {
    auto* target = static_cast<ReadTarget*>(png_get_error_ptr(png));
    target->image->Log().WriteLine(message ? message : "");
    if (message && std::strcmp(message, "Out of Memory!") == 0) {
        target->image->NoteOutOfMemory(message);
    } else {
        target->image->SetLastError(message);
    }
}

// Releases the decoder structures on every way out of the decode.
class Reader {
public:
    Reader(ReadTarget& target) {
        // The target is handed over at creation, so that errors raised there already reach
        // logDecoderError. The library compares the version text with its own and may refuse,
        // which leaves png null.
        png = png_create_read_struct("1.2.5", &target, logDecoderError, nullptr);
        if (png) info = png_create_info_struct(png);
    }
    ~Reader() {
        // The info structure can be missing when its creation failed, and then only the read
        // structure is released.
        if (png) png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    }
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    png_structp png = nullptr;
    png_infop info = nullptr;
};

// A 2-bit row widened in place to 4 bits a pixel, from its end backwards.
void widenTwoBitRow(uint8_t* row, uint32_t width) {
    // The result is twice as long as the input, so working backwards overwrites only pixels
    // already read. Pixel 5 comes from byte 1, shifted right by 4, and goes to the low half of
    // byte 2.
    for (uint32_t x = width; x-- > 0;) {
        const uint8_t value = static_cast<uint8_t>((row[x / 4] >> (6 - 2 * (x % 4))) & 3);
        uint8_t& out = row[x / 2];
        out = static_cast<uint8_t>(x % 2 ? (out & 0xF0) | value : (out & 0x0F) | (value << 4));
    }
}

// The decoder reads from file (as much of it as lies after the current
// position); its errors go to target. The file's size, negative when it has
// none.
int64_t attachInput(png_structp png, ReadTarget& target, CxFile& file) {
    png_set_read_fn(png, &target, readFromFile);
    png_set_error_fn(png, &target, logDecoderError, nullptr);
    const int64_t fileSize = file.Size();
    const int64_t start = file.Tell();
    if (fileSize >= 0 && start >= 0 && start <= fileSize) png_set_input_size(png, static_cast<uint64_t>(fileSize - start));
    return fileSize;
}

// Header values no picture can have are replaced before they are used.
void repairHeader(png_infop info) {
    if (info->color_type > 6 || info->color_type == 1 || info->color_type == 5) info->color_type = 6;
    if (info->pixel_depth > 32 ||
        (info->pixel_depth < 8 && info->pixel_depth != 1 && info->pixel_depth != 2 && info->pixel_depth != 4)) {
        info->pixel_depth = 24;
    }
    if (info->channels > 4) info->channels = static_cast<png_byte>(info->pixel_depth / 8);
    info->compression_type = 0;
    info->filter_type = 0;
    if (info->interlace_type > 1) info->interlace_type = 0;
}

// Below 32 bits a pixel the rows are composited over the file's background
// colour (bKGD) or a light grey; at 32 bits the background colour is only
// kept in the image's settings.
void chooseBackground(png_structp png, png_infop info, unsigned pixelDepth, CxImage& image) {
    png_color_16p background = nullptr;
    if (pixelDepth != 32) {
        if (png_get_bKGD(png, info, &background) && background) {
            png_set_background(png, background, PNG_BACKGROUND_GAMMA_FILE, 1, 1.0);
        } else {
            png_color_16 grey;
            grey.index = 0;
            grey.red = grey.green = grey.blue = 192;
            grey.gray = 0;
            png_set_background(png, &grey, PNG_BACKGROUND_GAMMA_SCREEN, 0, 1.0);
        }
    } else if (png_get_bKGD(png, info, &background) && background) {
        image.Settings().backgroundColour = RgbQuad{static_cast<uint8_t>(background->blue),
                                                    static_cast<uint8_t>(background->green),
                                                    static_cast<uint8_t>(background->red), 0};
    }
}

// The bitmap's colour table, when it has one: the file's palette, the four
// greys of a 2-bit picture or an even grey ramp, then the transparency of
// its entries (tRNS).
void fillPalette(CxImage& image, png_infop info) {
    RgbQuad* palette = image.GetPalette();
    if (!palette) return;
    const uint32_t entries = image.Header().biClrUsed;
    if ((info->valid & PNG_INFO_PLTE) && info->palette && info->num_palette > 0) {
        for (uint32_t i = 0; i < entries && i < info->num_palette && i < 256; ++i) {
            palette[i] = RgbQuad{info->palette[i].blue, info->palette[i].green, info->palette[i].red, 0};
        }
    } else if (info->bit_depth == 2) {
        static constexpr uint8_t greys[4] = {0, 85, 170, 255};
        for (uint32_t i = 0; i < 4 && i < entries; ++i) palette[i] = RgbQuad{greys[i], greys[i], greys[i], 0};
    } else {
        for (uint32_t i = 0; i < entries; ++i) {
            const uint8_t v = static_cast<uint8_t>(entries > 1 ? i * 255 / (entries - 1) : 0);
            palette[i] = RgbQuad{v, v, v, 0};
        }
    }
    if ((info->valid & PNG_INFO_tRNS) && info->trans && info->num_trans > 0) {
        if (info->num_trans == 1 && info->trans[0] == 0) {
            image.Settings().transparent = true;
            image.Settings().transparentIndex = 0;
        } else {
            for (uint32_t i = 0; i < entries; ++i) {
                palette[i].rgbReserved = i < info->num_trans && i < 256 ? info->trans[i] : 255;
            }
        }
    }
}

// The alpha samples are read along (the recovered pixels keep only the
// colour), and colour comes in blue-green-red order. True when the rows
// carry alpha.
bool requestRowLayout(png_structp png, png_infop info, unsigned pixelDepth) {
    const bool alpha = info->color_type == 6 || (info->color_type == 4 && pixelDepth == 32);
    if (alpha) {
        png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
        if (info->color_type == 4) {
            png_set_gray_to_rgb(png);
            png_set_expand(png);
        }
    }
    if (info->color_type & PNG_COLOR_MASK_COLOR) png_set_bgr(png);
    return alpha;
}

// The decoder delivers rows at the header's own depth; the buffer holds the
// longest row it can produce, transformed or not.
size_t rowBufferSize(png_infop info, uint32_t width, unsigned pixelDepth) {
    size_t rowSize = size_t{(pixelDepth + 7) / 8} * width + 10;
    const size_t longest = std::max<size_t>(info->rowbytes, size_t{width} * 8) + 10;
    if (rowSize < longest) rowSize = longest;
    return rowSize;
}

// The colour of a row with alpha into the bitmap row out. A repaired header
// can leave a bitmap narrower than three bytes a pixel: the row stops at the
// bitmap's own end.
void copyColourOfAlphaRow(uint8_t* out, const uint8_t* row, uint32_t width, size_t rowSize, size_t bitmapRow) {
    for (uint32_t x = 0; x < width && size_t{4} * x + 3 < rowSize && size_t{3} * x + 3 <= bitmapRow; ++x) {
        std::memcpy(out + 3 * x, row + 4 * x, 3);
    }
}

// Every pass of the width × height rows into the bitmap, bottom row first,
// through the buffer row of rowSize bytes; an interlaced row is read over
// what the earlier passes left of it. False when the run is cancelled or the
// bitmap is missing.
bool readRows(png_structp png, png_infop info, uint32_t width, uint32_t height, bool alpha, uint8_t* row,
              size_t rowSize, CxImage& image) {
    Logger& log = image.Log();
    const bool interlaced = info->interlace_type != 0;
    const unsigned passes = interlaced ? static_cast<unsigned>(png_set_interlace_handling(png)) : 1;
    log.Printf("Passes count is -> %u", passes);
    log.WriteLine("Start reading ZIP content");
    const size_t bitmapRow = image.GetEffectiveWidth();
    for (unsigned p = 0; p < passes; ++p) {
        log.Printf("pass = %u", p);
        if (!image.GetBits()) return false;
        const bool lastPass = p + 1 == passes;
        for (uint32_t y = 0; y < height; ++y) {
            if (image.Cancelled()) return false;
            uint8_t* out = image.GetBits(height - 1 - y);
            if (alpha) {
                png_read_row(png, row, nullptr);
                if (lastPass) copyColourOfAlphaRow(out, row, width, rowSize, bitmapRow);
            } else {
                if (interlaced && p > 0) std::memcpy(row, out, bitmapRow);
                png_read_row(png, row, nullptr);
                if (info->bit_depth == 2 && lastPass) widenTwoBitRow(row, width);
                std::memcpy(out, row, bitmapRow);
            }
        }
    }
    return true;
}

}  // namespace

bool CxImagePNG::Decode(CxFile& file) {
    Logger& log = Log();
    ReadTarget target{&file, this};
    Reader reader(target);
    const auto fail = [&](const char* message) {
        log.WriteLine(message);
        SetLastError(message);
        return false;
    };
    // The structures are missing only when their allocation failed.
    if (!reader.png || !reader.info) {
        fail(reader.png ? "Failed to initialize PNG info structure" : "Failed to create PNG structure");
        NoteOutOfMemory(GetLastError());
        return false;
    }
    png_structp png = reader.png;
    png_infop info = reader.info;
    const int64_t fileSize = attachInput(png, target, file);
    png_read_info(png, info);

    const uint32_t width = info->width;
    const uint32_t height = info->height;
    if (width < 1 || width > 30000 || height < 1 || height > 30000) return false;
    repairHeader(info);
    if (Cancelled()) return false;

    const unsigned pixelDepth = info->pixel_depth;
    chooseBackground(png, info, pixelDepth, *this);
    if (info->bit_depth == 16) png_set_strip_16(png);

    const unsigned bitmapDepth = pixelDepth > 16 ? 24 : pixelDepth == 16 ? 8 : pixelDepth;
    log.WriteLine("Creating bitmap body");
    if (!Create(width, height, bitmapDepth, FORMAT_PNG)) return false;
    log.WriteLine("Bitmap body was created");
    if (Cancelled()) return false;
    fillPalette(*this, info);

    const bool alpha = requestRowLayout(png, info, pixelDepth);
    const size_t rowSize = rowBufferSize(info, width, pixelDepth);
    std::unique_ptr<uint8_t[]> row(new (std::nothrow) uint8_t[rowSize]());
    if (!row) {
        log.Printf("Unable allocate memory for row_pointers. Size for allocation is -> %u",
                   static_cast<unsigned>(rowSize));
        NoteOutOfMemory("Unable allocate memory for row_pointers");
        return false;
    }
    if (!readRows(png, info, width, height, alpha, row.get(), rowSize, *this)) return false;
    row.reset();
    log.WriteLine("Reading end of file");
    png_read_end(png, info,
                 fileSize < 0 || fileSize > std::numeric_limits<png_uint_32>::max() ? 0xFFFFFFFFu
                                                                                     : static_cast<png_uint_32>(fileSize));
    log.WriteLine("PNG Recovery process ended");
    return true;
}

}  // namespace zol
