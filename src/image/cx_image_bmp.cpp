#include "image/cx_image_bmp.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <vector>

#include "diagnostics/logger.h"
#include "engine/engine_state.h"
#include "image/bitmap_rle.h"
#include "image/cx_file.h"

namespace zol {

namespace {

constexpr uint32_t fileHeaderSize = 14;
constexpr uint32_t infoHeaderSize = 40;

uint64_t paddedRowBytes(uint64_t width, uint32_t bpp) { return ((width * bpp + 31) / 32) * 4; }

// Header sizes of the later info header versions, whose colour table
// follows the longer header.
bool knownHeaderSize(uint32_t size) {
    return size == 40 || size == 52 || size == 56 || size == 64 || size == 108 || size == 124;
}

// One 16-bit channel scaled to 8 bits by its mask.
struct Channel {
    uint32_t mask = 0;
    int low = 0;
    int bits = 0;
    explicit Channel(uint32_t m) : mask(m & 0xFFFF) {
        if (mask) {
            low = std::countr_zero(mask);
            bits = std::popcount(mask);
        }
    }
    uint8_t operator()(uint32_t v) const {
        if (!mask) return 0;
        const uint32_t value = (v & mask) >> low;
        return static_cast<uint8_t>(bits >= 8 ? value >> (bits - 8) : value << (8 - bits));
    }
};

}  // namespace

bool ReadBitmapInfo(CxFile* file, BitmapInfoHeader* header) {
    uint8_t raw[infoHeaderSize];
    if (!file || !header || file->Read(raw, 1, sizeof raw) != sizeof raw) return false;
    BitmapInfoHeader& h = *header;
    h = parseInfoHeader(raw);
    const uint32_t declaredImageSize = h.biSizeImage;

    const int64_t fileSize = file->Size();
    if (fileSize >= 0 && h.biSizeImage > static_cast<uint64_t>(fileSize)) h.biSizeImage = static_cast<uint32_t>(fileSize);
    if (h.biBitCount > 32) h.biBitCount = 24;
    if (h.biClrUsed > 256) h.biClrUsed = 0;
    if (h.biCompression > 10) h.biCompression = 0;
    if (h.biHeight <= 0 || h.biWidth <= 0) return false;

    // A header whose rows, at its own depth, add up to its declared image
    // size agrees with itself; its width and height are then kept even when
    // the file is cut short. Run-length data has no such relation, and an
    // image size of 0 tells nothing.
    const bool uncompressed = h.biCompression == 0 || h.biCompression == 3;
    const uint64_t rowBytes = paddedRowBytes(static_cast<uint64_t>(h.biWidth), h.biBitCount);
    const auto agrees = [&](uint64_t imageSize) {
        return rowBytes != 0 && rowBytes * static_cast<uint64_t>(h.biHeight) == imageSize;
    };
    const bool selfConsistent = agrees(declaredImageSize);

    if (h.biHeight > 3000 && uncompressed && declaredImageSize != 0 && !selfConsistent) {
        const uint64_t perRow = rowBytes ? rowBytes : static_cast<uint64_t>(h.biWidth) * 3;
        h.biHeight = static_cast<int32_t>(h.biSizeImage / perRow);
    }
    h.biSize = infoHeaderSize;
    if (h.biBitCount == 24 && h.biSizeImage != 0) {
        if (h.biHeight == 0) return false;
        if (!selfConsistent && !agrees(h.biSizeImage)) {
            h.biWidth = static_cast<int32_t>(h.biSizeImage / static_cast<uint32_t>(h.biHeight) / 3);
        }
    }
    if (h.biSizeImage == 0) {
        const uint64_t size = paddedRowBytes(static_cast<uint64_t>(h.biWidth), h.biBitCount) *
                              static_cast<uint64_t>(h.biHeight);
        h.biSizeImage = static_cast<uint32_t>(std::min<uint64_t>(size, std::numeric_limits<uint32_t>::max()));
    }
    if (h.biClrUsed == 0 && h.biBitCount <= 8) h.biClrUsed = 1u << h.biBitCount;
    return true;
}

bool CxImageBMP::Decode(CxFile& file) {
    Logger& log = engineLog();
    const auto fail = [&](const char* message) {
        SetLastError(message);
        log.WriteLine(message);
        return false;
    };
    const int64_t start = file.Tell();
    uint8_t fileHeader[fileHeaderSize];
    if (file.Read(fileHeader, 1, sizeof fileHeader) != sizeof fileHeader) return fail("Error reading header");
    // The file type is not checked: a damaged "BM" is no reason to give up.
    const uint32_t pixelOffset = readLe32(fileHeader + 10);
    file.Seek(start + fileHeaderSize, SEEK_SET);
    uint8_t rawSize[4] = {};
    file.Read(rawSize, 1, 4);
    const uint32_t storedHeaderSize = readLe32(rawSize);
    file.Seek(start + fileHeaderSize, SEEK_SET);

    BitmapInfoHeader info;
    if (!ReadBitmapInfo(&file, &info)) return fail("Error reading BMP info");
    log.Printf("Image params: biHeight = %d, biWidth = %d", info.biHeight, info.biWidth);

    const uint32_t compression = info.biCompression;
    const uint32_t bpp = info.biBitCount;
    if (!Create(static_cast<uint32_t>(info.biWidth), static_cast<uint32_t>(info.biHeight), bpp, FORMAT_BMP)) {
        return fail("Can't allocate memory");
    }
    if (breakRequested()) return fail("Cancelled");

    const auto seekToPixels = [&] {
        if (pixelOffset != 0) file.Seek(start + pixelOffset, SEEK_SET);
    };

    if (RgbQuad* palette = GetPalette()) {
        // The colour table follows the info header as the file stored it.
        uint32_t paletteStart = fileHeaderSize + infoHeaderSize;
        if (knownHeaderSize(storedHeaderSize) &&
            (pixelOffset == 0 || fileHeaderSize + storedHeaderSize + Header().biClrUsed * 4 <= pixelOffset)) {
            paletteStart = fileHeaderSize + storedHeaderSize;
        }
        file.Seek(start + paletteStart, SEEK_SET);
        file.Read(palette, 4, Header().biClrUsed);
        for (uint32_t i = 0; i < Header().biClrUsed; ++i) palette[i].rgbReserved = 0;
    }

    uint8_t* bits = GetBits();
    const size_t imageSize = Header().biSizeImage;
    const uint32_t width = GetWidth();
    const uint32_t height = GetHeight();
    if (width == 0 || height == 0) return true;  // no pixels to read
    switch (bpp) {
        case 1:
        case 4:
        case 8:
            seekToPixels();
            if (compression == 0) {
                file.Read(bits, 1, imageSize);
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
        case 16: {
            uint32_t masks[3] = {0x7C00, 0x03E0, 0x001F};
            if (compression == 3) {
                uint8_t raw[12] = {};
                file.Seek(start + fileHeaderSize + infoHeaderSize, SEEK_SET);
                file.Read(raw, 1, sizeof raw);
                for (int i = 0; i < 3; ++i) masks[i] = readLe32(raw + 4 * i);
            }
            seekToPixels();
            const Channel red(masks[0]), green(masks[1]), blue(masks[2]);
            const size_t sourceRow = size_t{(width + 1) / 2} * 4;
            std::vector<uint8_t> row(sourceRow);
            for (uint32_t y = 0; y < height; ++y) {
                std::fill(row.begin(), row.end(), 0);
                const size_t got = file.Read(row.data(), 1, sourceRow);
                uint8_t* out = GetBits(y);
                for (uint32_t x = 0; x < width; ++x) {
                    const uint32_t v = readLe16(&row[size_t{x} * 2]);
                    out[3 * x] = blue(v);
                    out[3 * x + 1] = green(v);
                    out[3 * x + 2] = red(v);
                }
                if (got < sourceRow) break;
            }
            break;
        }
        case 24:
            if (compression != 0) return fail("unknown compression");
            seekToPixels();
            file.Read(bits, 1, imageSize);
            break;
        case 32: {
            if (compression != 0 && compression != 3) return fail("unknown compression");
            seekToPixels();
            std::vector<uint8_t> row;
            try {
                row.resize(size_t{width} * 4);
            } catch (const std::bad_alloc&) {
                fail("can't allocate memory");
                NoteOutOfMemory(GetLastError());
                return false;
            }
            for (uint32_t y = 0; y < height; ++y) {
                const size_t got = file.Read(row.data(), 1, row.size());
                uint8_t* out = GetBits(y);
                for (size_t x = 0; x < got / 4; ++x) std::memcpy(out + 3 * x, &row[4 * x], 3);
                if (got < row.size()) break;
            }
            break;
        }
        default:
            break;  // no pixel layout for this depth: the bitmap stays black
    }
    return true;
}

bool CxImageBMP::Encode(CxFile& file) {
    if (!HasBitmap()) {
        SetLastError("BMP encoder: no image");
        return false;
    }
    const size_t total = GetSize();
    uint8_t header[fileHeaderSize] = {'B', 'M'};
    writeLe32(header + 2, static_cast<uint32_t>(fileHeaderSize + total));
    writeLe32(header + 10, fileHeaderSize + infoHeaderSize + GetPaletteSize());
    uint8_t info[infoHeaderSize];
    storeInfoHeader(Header(), info);
    const RgbQuad* palette = GetPalette();
    if (file.Write(header, 1, sizeof header) != sizeof header || file.Write(info, 1, sizeof info) != sizeof info ||
        (palette && file.Write(palette, 1, GetPaletteSize()) != GetPaletteSize()) ||
        file.Write(GetBits(), 1, Header().biSizeImage) != Header().biSizeImage) {
        SetLastError("BMP encoder: write error");
        return false;
    }
    return true;
}

}  // namespace zol
