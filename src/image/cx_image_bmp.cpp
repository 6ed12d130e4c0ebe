#include "image/cx_image_bmp.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <optional>
#include <vector>

#include "codecs/bmp/bitmap_header.h"
#include "codecs/bmp/bitmap_rle.h"
#include "codecs/bmp/bitmap_writer.h"
#include "codecs/io/cx_file.h"
#include "codecs/io/cx_mem_file.h"
#include "codecs/raster_realign.h"
#include "diagnostics/logger.h"

namespace zol {

namespace {

// One channel of a 16- or 32-bit pixel scaled to 8 bits by its mask:
// narrower channels are widened to the full range (a 5-bit 31 is 255),
// wider ones keep their top 8 bits.
struct Channel {
    uint32_t mask = 0;
    int low = 0;
    int bits = 0;
    uint32_t top = 0;
    explicit Channel(uint32_t m) : mask(m) {
        if (mask) {
            low = std::countr_zero(mask);
            bits = std::popcount(mask);
            top = bits >= 32 ? 0xFFFFFFFFu : (1u << bits) - 1;
        }
    }
    uint8_t operator()(uint32_t v) const {
        if (!mask) return 0;
        const uint32_t value = std::min((v & mask) >> low, top);
        if (bits >= 8) return static_cast<uint8_t>(value >> (bits - 8));
        return static_cast<uint8_t>((value * 255 + top / 2) / top);
    }
};

// The bit fields a 16- or 32-bit bitmap is read with: its own with
// compression 3 or 6, else (and when all three are 0) the default layout.
void pixelMasks(const BitmapLayout& layout, uint32_t out[3]) {
    const bool own = (layout.info.biCompression == 3 || layout.info.biCompression == 6) &&
                     (layout.masks[0] | layout.masks[1] | layout.masks[2]) != 0;
    const uint32_t mask16[3] = {0x7C00, 0x03E0, 0x001F};
    const uint32_t mask32[3] = {0xFF0000, 0xFF00, 0xFF};
    for (int i = 0; i < 3; ++i) {
        out[i] = own ? layout.masks[i] : layout.info.biBitCount == 16 ? mask16[i] : mask32[i];
        if (layout.info.biBitCount == 16) out[i] &= 0xFFFF;
    }
}

// 16- and 32-bit pixels compared by their channels.
class ChannelSampler final : public RowSampler {
public:
    ChannelSampler(uint32_t bytes, const Channel& red, const Channel& green, const Channel& blue)
        : bytes_(bytes), red_(red), green_(green), blue_(blue) {}
    uint32_t samplesPerPixel() const override { return 3; }
    void read(const uint8_t* row, uint32_t x, uint8_t* samples) const override {
        const uint8_t* p = row + size_t{x} * bytes_;
        const uint32_t v = bytes_ == 2 ? readLe16(p) : readLe32(p);
        samples[0] = red_(v);
        samples[1] = green_(v);
        samples[2] = blue_(v);
    }

private:
    uint32_t bytes_;
    Channel red_, green_, blue_;
};

// The stored rows of an uncompressed bitmap from the file's position on,
// realigned where the file lost or gained a block of bytes (the log says
// where); empty, with the file back at that position, when they are to be
// read as stored. Past the declared rows the file is read as far as
// inserted blocks may reach.
std::vector<uint8_t> realignedRows(Logger& log, CxFile& file, const RasterLayout& layout, const RowSampler& sampler) {
    const int64_t start = file.Tell();
    const int64_t size = file.Size();
    if (start < 0 || size <= start) return {};
    const uint64_t raster = uint64_t{layout.rowBytes} * layout.rows;
    const uint64_t available = static_cast<uint64_t>(size - start);
    if (available == raster || raster > std::numeric_limits<uint32_t>::max()) return {};
    std::vector<RasterShift> shifts;
    std::vector<uint8_t> rows = readRealignedRows(file, available, layout, sampler, shifts);
    if (rows.empty()) {
        file.Seek(start, SEEK_SET);
        return {};
    }
    logRealignment(log, "CxImageBMP::Decode():", shifts, layout.rowBytes);
    return rows;
}

size_t storedRowBytes(uint32_t width, uint32_t bpp) { return ((size_t{width} * bpp + 31) / 32) * 4; }

// Turns the rows upside down, for bitmaps stored top row first, of which
// the file filled the first `filled` rows; the rows past them are still
// black and need no work, however tall the bitmap.
void flipRows(CxImage& image, uint32_t filled) {
    const uint32_t height = image.GetHeight();
    const size_t rowBytes = image.GetEffectiveWidth();
    std::vector<uint8_t> swap(rowBytes);
    for (uint32_t y = 0; y < std::min(filled, height / 2); ++y) {
        uint8_t* a = image.GetBits(y);
        uint8_t* b = image.GetBits(height - 1 - y);
        std::memcpy(swap.data(), a, rowBytes);
        std::memcpy(a, b, rowBytes);
        std::memcpy(b, swap.data(), rowBytes);
    }
}

}  // namespace

bool CxImageBMP::Decode(CxFile& file) {
    Logger& log = Log();
    const auto fail = [&](const char* message) {
        SetLastError(message);
        log.WriteLine(message);
        return false;
    };
    const int64_t start = file.Tell();
    uint8_t fileHeader[BITMAP_FILE_HEADER_SIZE];
    if (file.Read(fileHeader, 1, sizeof fileHeader) != sizeof fileHeader) return fail("Error reading header");
    // The file type is not checked: a damaged "BM" is no reason to give up.
    const uint32_t pixelOffset = readLe32(fileHeader + 10);

    const std::optional<BitmapLayout> layout = readBitmapLayout(file, start, pixelOffset);
    if (!layout) return fail("Error reading BMP info");
    const BitmapInfoHeader& info = layout->info;
    log.Printf("Image params: biHeight = %d, biWidth = %d", info.biHeight, info.biWidth);

    const uint32_t compression = info.biCompression;
    const uint32_t bpp = info.biBitCount;
    if (!Create(static_cast<uint32_t>(info.biWidth), static_cast<uint32_t>(info.biHeight), bpp, FORMAT_BMP)) {
        return fail("Can't allocate memory");
    }
    if (Cancelled()) return fail("Cancelled");

    const auto seekToPixels = [&] {
        if (pixelOffset != 0) file.Seek(start + pixelOffset, SEEK_SET);
    };

    if (RgbQuad* palette = GetPalette()) {
        // As many entries as the file stores; the rest of the table stays black.
        const uint32_t entries = std::min(layout->paletteEntries, Header().biClrUsed);
        const uint32_t entryBytes = layout->paletteEntryBytes;
        std::vector<uint8_t> table(size_t{entries} * entryBytes);
        file.Seek(start + layout->paletteOffset, SEEK_SET);
        const size_t got = file.Read(table.data(), entryBytes, entries);
        for (size_t i = 0; i < got; ++i) {
            const uint8_t* entry = &table[i * entryBytes];
            palette[i] = RgbQuad{entry[0], entry[1], entry[2], 0};
        }
    }

    uint8_t* bits = GetBits();
    const size_t imageSize = Header().biSizeImage;
    const uint32_t width = GetWidth();
    const uint32_t height = GetHeight();
    if (width == 0 || height == 0) return true;  // no pixels to read
    // Rows the file supplied, from the first stored.
    uint32_t filled = 0;
    const auto rowsOf = [&](size_t bytes) {
        return static_cast<uint32_t>(std::min<size_t>(height, (bytes + GetEffectiveWidth() - 1) / GetEffectiveWidth()));
    };
    // Uncompressed rows, from the file or, where the file lost or gained a
    // block of bytes, realigned.
    std::vector<uint8_t> realigned;
    std::optional<CxMemFile> realignedFile;
    const auto rowsFrom = [&](const RowSampler& sampler) -> CxFile& {
        realigned = realignedRows(log, file, RasterLayout{storedRowBytes(width, bpp), width, height, bpp}, sampler);
        if (realigned.empty()) return file;
        realignedFile.emplace(realigned.data(), realigned.size());
        return *realignedFile;
    };
    const auto indexSampler = [&] {
        uint8_t colours[256][3] = {};
        const RgbQuad* palette = GetPalette();
        const uint32_t entries = palette ? std::min<uint32_t>(256, Header().biClrUsed) : 0;
        for (uint32_t i = 0; i < entries; ++i) {
            colours[i][0] = palette[i].rgbRed;
            colours[i][1] = palette[i].rgbGreen;
            colours[i][2] = palette[i].rgbBlue;
        }
        return IndexSampler(bpp, colours, entries);
    };
    switch (bpp) {
        case 1:
        case 4:
        case 8:
            seekToPixels();
            if (compression == 0) {
                filled = rowsOf(rowsFrom(indexSampler()).Read(bits, 1, imageSize));
            } else if (compression == 1 || compression == 2) {
                std::vector<uint8_t> encoded;
                uint8_t chunk[65536];
                for (size_t n; (n = file.Read(chunk, 1, sizeof chunk)) > 0;) encoded.insert(encoded.end(), chunk, chunk + n);
                const RleTarget target{bits, imageSize, GetEffectiveWidth(), height};
                if (compression == 1) {
                    expandRle8(encoded.data(), encoded.size(), target);
                } else {
                    expandRle4(encoded.data(), encoded.size(), target);
                }
            } else {
                return fail("compression type not supported");
            }
            break;
        case 2: {
            // Four pixels a byte, widened to the 4-bit bitmap's two a byte.
            if (compression != 0) return fail("compression type not supported");
            seekToPixels();
            CxFile& source = rowsFrom(indexSampler());
            std::vector<uint8_t> row(storedRowBytes(width, 2));
            for (uint32_t y = 0; y < height; ++y) {
                const size_t got = source.Read(row.data(), 1, row.size());
                if (got == 0) break;
                filled = y + 1;
                uint8_t* out = GetBits(y);
                for (size_t x = 0; x < width && x / 4 < got; ++x) {
                    const uint8_t index = (row[x / 4] >> (6 - 2 * (x % 4))) & 3;
                    out[x / 2] = static_cast<uint8_t>(out[x / 2] | (x % 2 == 0 ? index << 4 : index));
                }
                if (got < row.size()) break;
            }
            break;
        }
        case 16:
        case 32: {
            if (bpp == 32 && compression != 0 && compression != 3 && compression != 6) {
                return fail("unknown compression");
            }
            uint32_t masks[3];
            pixelMasks(*layout, masks);
            const Channel red(masks[0]), green(masks[1]), blue(masks[2]);
            seekToPixels();
            const size_t pixelBytes = bpp / 8;
            std::vector<uint8_t> row;
            try {
                row.resize(storedRowBytes(width, bpp));
            } catch (const std::bad_alloc&) {
                fail("can't allocate memory");
                NoteOutOfMemory(GetLastError());
                return false;
            }
            CxFile& source = rowsFrom(ChannelSampler(static_cast<uint32_t>(pixelBytes), red, green, blue));
            for (uint32_t y = 0; y < height; ++y) {
                const size_t got = source.Read(row.data(), 1, row.size());
                if (got == 0) break;
                filled = y + 1;
                uint8_t* out = GetBits(y);
                for (size_t x = 0; x < width && (x + 1) * pixelBytes <= got; ++x) {
                    const uint8_t* p = &row[x * pixelBytes];
                    const uint32_t v = pixelBytes == 2 ? readLe16(p) : readLe32(p);
                    out[3 * x] = blue(v);
                    out[3 * x + 1] = green(v);
                    out[3 * x + 2] = red(v);
                }
                if (got < row.size()) break;
            }
            break;
        }
        case 24:
            if (compression != 0) return fail("unknown compression");
            seekToPixels();
            filled = rowsOf(rowsFrom(ByteSampler(3)).Read(bits, 1, imageSize));
            break;
        default:
            break;  // no pixel layout for this depth: the bitmap stays black
    }
    if (layout->topDown) flipRows(*this, filled);
    return true;
}

bool CxImageBMP::Encode(CxFile& file) {
    if (!HasBitmap()) {
        SetLastError("BMP encoder: no image");
        return false;
    }
    if (!EncodeBitmap(file, Header(), GetPalette(), GetPaletteSize(), GetBits())) {
        SetLastError("BMP encoder: write error");
        return false;
    }
    return true;
}

}  // namespace zol
