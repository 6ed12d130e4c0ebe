#include "codecs/bmp/bitmap_header.h"

#include <algorithm>
#include <cstdio>
#include <limits>

namespace zol {

namespace {

constexpr uint32_t fileHeaderSize = 14;
constexpr uint32_t infoHeaderSize = 40;
constexpr uint32_t coreHeaderSize = 12;

uint64_t paddedRowBytes(uint64_t width, uint32_t bpp) { return ((width * bpp + 31) / 32) * 4; }

// Header sizes after which a colour table may start: the 40-byte header,
// OS/2 2.x headers up to 64 bytes (the 52 and 56-byte headers with their
// bit fields among them) and the version 4 and 5 headers.
bool knownHeaderSize(uint32_t size) { return (size >= infoHeaderSize && size <= 64) || size == 108 || size == 124; }

// Depths an OS/2 bitmap may have.
bool os2BitCount(uint32_t bpp) { return bpp == 1 || bpp == 4 || bpp == 8 || bpp == 24; }

uint32_t tableEntries(uint32_t bpp) { return bpp <= 8 ? 1u << bpp : 0; }

// The bytes left in the file from the start of the bitmap.
uint64_t bytesFrom(CxFile& file, int64_t start) {
    const int64_t size = file.Size();
    return size > start ? static_cast<uint64_t>(size - start) : 0;
}

// An OS/2 1.x header: 16-bit width and height, planes and depth, followed
// by a colour table of 3-byte entries. Taken as such only when planes is 1,
// the depth is one OS/2 knows, neither side is 0 and the table and the
// pixel data start inside the file. A 40-byte header whose size field was
// damaged to 12 has the high half of its width where the height would be,
// and fails here.
std::optional<BitmapLayout> readCoreHeader(CxFile& file, int64_t start, uint32_t pixelOffset) {
    uint8_t raw[coreHeaderSize];
    file.Seek(start + fileHeaderSize, SEEK_SET);
    if (file.Read(raw, 1, sizeof raw) != sizeof raw) return std::nullopt;
    const uint32_t width = readLe16(raw + 4);
    const uint32_t height = readLe16(raw + 6);
    const uint32_t planes = readLe16(raw + 8);
    const uint32_t bpp = readLe16(raw + 10);
    if (planes != 1 || !os2BitCount(bpp) || width == 0 || height == 0) return std::nullopt;

    const uint64_t available = bytesFrom(file, start);
    const uint32_t tableStart = fileHeaderSize + coreHeaderSize;
    uint32_t entries = tableEntries(bpp);
    if (pixelOffset != 0) {
        if (pixelOffset < tableStart || pixelOffset > available) return std::nullopt;
        // A writer may store fewer entries than the depth allows; the
        // pixel data then starts where its table ends.
        entries = std::min(entries, (pixelOffset - tableStart) / 3);
    }
    if (tableStart + uint64_t{entries} * 3 > available) return std::nullopt;

    BitmapLayout layout;
    BitmapInfoHeader& h = layout.info;
    h.biSize = infoHeaderSize;
    h.biWidth = static_cast<int32_t>(width);
    h.biHeight = static_cast<int32_t>(height);
    h.biPlanes = 1;
    h.biBitCount = static_cast<uint16_t>(bpp);
    h.biSizeImage = static_cast<uint32_t>(paddedRowBytes(width, bpp) * height);
    h.biClrUsed = tableEntries(bpp);
    layout.paletteOffset = tableStart;
    layout.paletteEntries = entries;
    layout.paletteEntryBytes = 3;
    return layout;
}

// An OS/2 2.x header shorter than 40 bytes: the fields of the 40-byte
// header as far as it reaches, the rest 0, then a colour table of 4-byte
// entries. Taken as such only when planes is 1, the depth is one OS/2
// knows, the sides are positive, the compression is none or run lengths,
// and the pixel data starts exactly where that table ends.
std::optional<BitmapLayout> readShortHeader(CxFile& file, int64_t start, uint32_t pixelOffset, uint32_t size) {
    uint8_t raw[infoHeaderSize] = {};
    file.Seek(start + fileHeaderSize, SEEK_SET);
    if (file.Read(raw, 1, size) != size) return std::nullopt;
    BitmapInfoHeader h = parseInfoHeader(raw);
    if (h.biPlanes != 1 || !os2BitCount(h.biBitCount) || h.biWidth <= 0 || h.biHeight <= 0) return std::nullopt;
    if (h.biCompression > 2 || (h.biCompression == 1 && h.biBitCount != 8) ||
        (h.biCompression == 2 && h.biBitCount != 4)) {
        return std::nullopt;
    }
    const uint32_t most = tableEntries(h.biBitCount);
    const uint32_t entries = h.biClrUsed != 0 && h.biClrUsed <= most ? h.biClrUsed : most;
    if (pixelOffset != fileHeaderSize + size + entries * 4 || pixelOffset > bytesFrom(file, start)) return std::nullopt;

    BitmapLayout layout;
    h.biSize = infoHeaderSize;
    h.biClrUsed = most;
    if (h.biSizeImage == 0 || h.biCompression == 0) {
        h.biSizeImage = static_cast<uint32_t>(paddedRowBytes(static_cast<uint64_t>(h.biWidth), h.biBitCount) *
                                              static_cast<uint64_t>(h.biHeight));
    }
    layout.info = h;
    layout.paletteOffset = fileHeaderSize + size;
    layout.paletteEntries = entries;
    return layout;
}

// Any other header: its first 40 bytes in the layout of the 40-byte header,
// repaired where implausible. The colour table follows the header as the
// file stored it when that leaves room for the table before the pixels,
// else the 40 bytes; bit fields follow the 40 bytes, which is also where
// the longer headers hold them.
std::optional<BitmapLayout> readInfoHeader(CxFile& file, int64_t start, uint32_t pixelOffset, uint32_t size) {
    BitmapLayout layout;
    file.Seek(start + fileHeaderSize, SEEK_SET);
    if (!ReadBitmapInfo(&file, &layout.info, &layout.topDown)) return std::nullopt;
    const BitmapInfoHeader& h = layout.info;
    if (h.biBitCount <= 8) layout.paletteEntries = std::min(h.biClrUsed, tableEntries(h.biBitCount));
    layout.paletteOffset = fileHeaderSize + infoHeaderSize;
    if (knownHeaderSize(size) &&
        (pixelOffset == 0 || uint64_t{fileHeaderSize} + size + uint64_t{layout.paletteEntries} * 4 <= pixelOffset)) {
        layout.paletteOffset = fileHeaderSize + size;
    }
    if ((h.biBitCount == 16 || h.biBitCount == 32) && (h.biCompression == 3 || h.biCompression == 6)) {
        uint8_t raw[12] = {};
        file.Seek(start + fileHeaderSize + infoHeaderSize, SEEK_SET);
        file.Read(raw, 1, sizeof raw);
        for (int i = 0; i < 3; ++i) layout.masks[i] = readLe32(raw + 4 * i);
    }
    return layout;
}

}  // namespace

bool ReadBitmapInfo(CxFile* file, BitmapInfoHeader* header, bool* topDown) {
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
    // Rows stored top row first; run-length data cannot be stored so.
    const bool runLengths = h.biCompression == 1 || h.biCompression == 2;
    if (topDown && h.biHeight < 0 && h.biHeight != std::numeric_limits<int32_t>::min() && !runLengths) {
        h.biHeight = -h.biHeight;
        *topDown = true;
    }
    if (h.biHeight <= 0 || h.biWidth <= 0) return false;

    // A header whose rows, at its own depth, add up to its declared image
    // size agrees with itself; its width and height are then kept even when
    // the file is cut short. Run-length data has no such relation, and an
    // image size of 0 tells nothing.
    const bool uncompressed = h.biCompression == 0 || h.biCompression == 3 || h.biCompression == 6;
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

std::optional<BitmapLayout> readBitmapLayout(CxFile& file, int64_t start, uint32_t pixelOffset) {
    uint8_t rawSize[4] = {};
    file.Seek(start + fileHeaderSize, SEEK_SET);
    file.Read(rawSize, 1, sizeof rawSize);
    const uint32_t size = readLe32(rawSize);
    std::optional<BitmapLayout> layout;
    if (size == coreHeaderSize) {
        layout = readCoreHeader(file, start, pixelOffset);
    } else if (size >= 16 && size < infoHeaderSize) {
        layout = readShortHeader(file, start, pixelOffset, size);
    }
    if (!layout) layout = readInfoHeader(file, start, pixelOffset, size);
    return layout;
}

}  // namespace zol
