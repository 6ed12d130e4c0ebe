// The image object's PNG encode: the bitmap's rows, top row first, through
// the codec's writer into a CxFile. Paletted bitmaps are written as palette
// pictures, 24-bit ones as RGB, and any bitmap with an alpha buffer as RGB
// with alpha.
#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "codecs/io/cx_file.h"
#include "codecs/png/png_lib.h"
#include "diagnostics/logger.h"
#include "image/cx_image_png.h"

namespace zol {

namespace {

struct WriteTarget {
    CxFile* file;
    Logger* log;
    bool failed = false;
    bool outOfMemory = false;  // the writer could not get memory
};

void writeToFile(png_structp png, png_bytep data, png_size_t length) {
    auto* target = static_cast<WriteTarget*>(png_get_io_ptr(png));
    if (target->file->Write(data, 1, length) < length) png_error(png, "Write Error");
}

void flushFile(png_structp png) {
    auto* target = static_cast<WriteTarget*>(png_get_io_ptr(png));
    if (!target->file->Flush()) png_error(png, "Flush Error");
}

// The writer stops at its first error; the encode fails once it is over.
void recordEncoderError(png_structp png, png_const_charp message) {
    auto* target = static_cast<WriteTarget*>(png_get_error_ptr(png));
    target->log->WriteLine(message ? message : "");
    target->failed = true;
    if (message && std::strcmp(message, "Out of Memory!") == 0) target->outOfMemory = true;
}

// Releases the writer structures on every way out of the encode.
class Writer {
public:
    explicit Writer(WriteTarget& target) {
        png = png_create_write_struct("1.2.5", &target, recordEncoderError, nullptr);
        if (png) info = png_create_info_struct(png);
    }
    ~Writer() {
        if (png) png_destroy_write_struct(&png, info ? &info : nullptr);
    }
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

    png_structp png = nullptr;
    png_infop info = nullptr;
};

// The palette as written: the background entry, when there is one, moved to
// entry 0 (index map swaps 0 and the background index); for small pictures
// only the entries up to the highest index the pixels use.
struct WrittenPalette {
    png_color colours[PNG_MAX_PALETTE_LENGTH];
    int count = 0;
    png_byte map[PNG_MAX_PALETTE_LENGTH];
    bool backgroundMoved = false;
};

WrittenPalette writtenPalette(const CxImage& image) {
    WrittenPalette out;
    const RgbQuad* palette = image.GetPalette();
    const int entries = static_cast<int>(std::min<uint32_t>(image.Header().biClrUsed, PNG_MAX_PALETTE_LENGTH));
    for (int i = 0; i < PNG_MAX_PALETTE_LENGTH; ++i) out.map[i] = static_cast<png_byte>(i);
    const int background = image.Settings().backgroundIndex;
    if (background >= 0 && background < entries) {
        out.map[0] = static_cast<png_byte>(background);
        out.map[background] = 0;
        out.backgroundMoved = true;
    }
    for (int i = 0; i < entries; ++i) {
        const RgbQuad& c = palette[out.map[i]];
        out.colours[i] = png_color{c.rgbRed, c.rgbGreen, c.rgbBlue};
    }
    out.count = entries;
    const uint64_t pixels = uint64_t{image.GetWidth()} * image.GetHeight();
    if (pixels < 65536 && entries > 2) {
        int highest = 0;
        for (uint32_t y = 0; y < image.GetHeight(); ++y) {
            for (uint32_t x = 0; x < image.GetWidth(); ++x)
                highest = std::max<int>(highest, out.map[image.GetPixelIndex(x, y)]);
        }
        out.count = std::min(entries, highest + 1);
    }
    return out;
}

// Maps every packed index of a byte through map, for 1-, 2-, 4- or 8-bit pixels.
void packedIndexTable(const png_byte* map, unsigned depth, png_byte* table) {
    const unsigned mask = (1u << depth) - 1;
    for (unsigned value = 0; value < 256; ++value) {
        unsigned mapped = 0;
        for (unsigned shift = 0; shift < 8; shift += depth) mapped |= (map[(value >> shift) & mask] & mask) << shift;
        table[value] = static_cast<png_byte>(mapped);
    }
}

}  // namespace

bool CxImagePNG::Encode(CxFile* file) {
    if (file == nullptr) {
        SetLastError("null file handler");
        return false;
    }
    return Encode(*file);
}

bool CxImagePNG::Encode(CxFile& file) {
    if (!HasBitmap() || GetBits() == nullptr) {
        SetLastError("null image!!!");
        return false;
    }
    WriteTarget target{&file, &Log()};
    Writer writer(target);
    if (!writer.png) {
        SetLastError("Failed to create PNG structure");
        return false;
    }
    if (!writer.info) {
        SetLastError("Failed to initialize PNG info structure");
        return false;
    }
    png_structp png = writer.png;
    png_infop info = writer.info;
    png_set_write_fn(png, &target, writeToFile, flushFile);

    const uint32_t width = GetWidth();
    const uint32_t height = GetHeight();
    const unsigned bpp = GetBpp();
    const bool alpha = AlphaIsValid();
    const bool paletted = bpp <= 8 && !alpha;
    const int channels = bpp <= 8 ? 1 : 3;
    const int bitDepth = alpha ? 8 : static_cast<int>(bpp) / channels;
    const int colourType = alpha ? PNG_COLOR_TYPE_RGB_ALPHA : paletted ? PNG_COLOR_TYPE_PALETTE : PNG_COLOR_TYPE_RGB;
    png_set_IHDR(png, info, width, height, bitDepth, colourType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE,
                 PNG_FILTER_TYPE_BASE);

    // White, or the image's background colour; palette pictures name their
    // background entry, which the palette below puts first.
    png_color_16 background;
    background.index = 0;
    background.red = background.green = background.blue = 255;
    if (Settings().backgroundIndex >= 0) {
        background.red = Settings().backgroundColour.rgbRed;
        background.green = Settings().backgroundColour.rgbGreen;
        background.blue = Settings().backgroundColour.rgbBlue;
    }
    png_set_bKGD(png, info, &background);

    const auto perMetre = [](int32_t value) { return static_cast<png_uint_32>(std::max<int32_t>(value, 0)); };
    png_set_pHYs(png, info, perMetre(Header().biXPelsPerMeter), perMetre(Header().biYPelsPerMeter),
                 PNG_RESOLUTION_METER);

    WrittenPalette palette;
    if (paletted) {
        palette = writtenPalette(*this);
        png_set_PLTE(png, info, palette.colours, palette.count);
        if (palette.backgroundMoved) {
            png_byte transparent[1] = {0};
            png_set_tRNS(png, info, transparent, 1, nullptr);
        }
    }

    png_write_info(png, info);

    const size_t rowBytes = alpha ? size_t{width} * 4 : paletted ? (size_t{width} * bpp + 7) / 8 : size_t{width} * 3;
    std::vector<png_byte> row;
    try {
        row.resize(rowBytes);
    } catch (const std::bad_alloc&) {
        NoteOutOfMemory("Error saving PNG file");
        return false;
    }
    png_byte indexTable[256];
    if (paletted && palette.backgroundMoved) packedIndexTable(palette.map, bpp, indexTable);
    const uint8_t* alphaPlane = AlphaGetPointer();

    for (uint32_t line = 0; line < height && !target.failed; ++line) {
        const uint32_t y = height - 1 - line;  // the bitmap's rows run bottom-up
        const uint8_t* src = GetBits(y);
        png_byte* out = row.data();
        if (alpha) {
            const uint8_t* a = alphaPlane + size_t{y} * width;
            if (bpp == 24) {
                for (uint32_t x = 0; x < width; ++x) {
                    out[4 * x] = src[3 * x + 2];
                    out[4 * x + 1] = src[3 * x + 1];
                    out[4 * x + 2] = src[3 * x];
                    out[4 * x + 3] = a[x];
                }
            } else {
                for (uint32_t x = 0; x < width; ++x) {
                    const RgbQuad c = GetPixelColor(x, y);
                    out[4 * x] = c.rgbRed;
                    out[4 * x + 1] = c.rgbGreen;
                    out[4 * x + 2] = c.rgbBlue;
                    out[4 * x + 3] = a[x];
                }
            }
        } else if (paletted) {
            if (palette.backgroundMoved) {
                for (size_t i = 0; i < rowBytes; ++i) out[i] = indexTable[src[i]];
            } else {
                std::memcpy(out, src, rowBytes);
            }
        } else {
            for (uint32_t x = 0; x < width; ++x) {
                out[3 * x] = src[3 * x + 2];
                out[3 * x + 1] = src[3 * x + 1];
                out[3 * x + 2] = src[3 * x];
            }
        }
        png_write_row(png, out);
    }
    png_write_end(png, info);

    if (target.outOfMemory) {
        NoteOutOfMemory("Error saving PNG file");
        return false;
    }
    if (target.failed) {
        SetLastError("Error saving PNG file");
        return false;
    }
    return true;
}

}  // namespace zol
