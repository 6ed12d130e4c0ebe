// Opening for writing: "w" starts a new file with its header; "a" writes a
// header only into a file too short to hold one, and otherwise takes the
// file's byte order and lets new directories follow the last one.
#include <bit>
#include <cstring>

#include "codecs/tiff/tiff_internal.h"

namespace zol {
namespace {

constexpr bool hostBigEndian = std::endian::native == std::endian::big;

// The byte order a new file gets: 'b' big-endian, 'l' little-endian, else
// the machine's; the last of them wins.
bool bigEndianAsked(const char* mode) {
    bool big = hostBigEndian;
    for (const char* c = mode + 1; *c; ++c) {
        if (*c == 'b') big = true;
        if (*c == 'l') big = false;
    }
    return big;
}

void setByteOrder(TIFF& tif, bool big) {
    tif.header.magic = big ? TIFF_BIGENDIAN : TIFF_LITTLEENDIAN;
    if (big != hostBigEndian)
        tif.flags |= TIFF_SWAB;
    else
        tif.flags &= ~TIFF_SWAB;
}

bool writeNewHeader(TIFF& tif, bool big) {
    setByteOrder(tif, big);
    tif.header.version = TIFF_VERSION_CLASSIC;
    tif.header.diroff = 0;
    const uint8_t mark = big ? 'M' : 'I';
    const uint8_t raw[8] = {mark, mark, uint8_t(big ? 0 : 42), uint8_t(big ? 42 : 0), 0, 0, 0, 0};
    if (!tiffSeekForWrite(tif, 0) ||
        tif.writeproc(tif.clientdata, const_cast<uint8_t*>(raw), sizeof raw) != tmsize_t(sizeof raw)) {
        TIFFError(tif.name.c_str(), "Error writing TIFF header");
        return false;
    }
    tif.write.end = sizeof raw;
    tif.write.linkKnown = true;
    tif.write.linkOffset = 4;
    return true;
}

// An existing file: its byte order and where its data ends. Where its chain
// ends is looked up when the first new directory is linked.
bool takeExistingHeader(TIFF& tif, const uint8_t raw[8]) {
    uint16_t magic;
    std::memcpy(&magic, raw, 2);
    if (magic != TIFF_BIGENDIAN && magic != TIFF_LITTLEENDIAN) {
        TIFFError(tif.name.c_str(), "Not a TIFF file, bad magic number %u (0x%x)", magic, magic);
        return false;
    }
    setByteOrder(tif, magic == TIFF_BIGENDIAN);
    uint16_t version;
    uint32_t diroff;
    std::memcpy(&version, raw + 2, 2);
    std::memcpy(&diroff, raw + 4, 4);
    if (tif.isSwabbed()) {
        version = tiffSwab16(version);
        diroff = tiffSwab32(diroff);
    }
    if (version != TIFF_VERSION_CLASSIC) {
        TIFFError(tif.name.c_str(), "Not a TIFF file, bad version number %u (0x%x)", version, version);
        return false;
    }
    tif.header.version = version;
    tif.header.diroff = diroff;
    tif.write.end = tif.fileSize;
    if (diroff == 0) {
        tif.write.linkKnown = true;
        tif.write.linkOffset = 4;
    }
    return true;
}

}  // namespace

TIFF* tiffOpenForWriting(std::unique_ptr<TIFF> tif, const char* mode) {
    if (tif->writeproc == nullptr) {
        TIFFError(tif->name.c_str(), "Cannot write: no write procedure");
        return nullptr;
    }
    const bool big = bigEndianAsked(mode);
    tif->fileSize = tif->sizeproc(tif->clientdata);
    if (tif->mode == 2 && tif->fileSize >= 8) {
        uint8_t raw[8];
        if (tiffSeek(*tif, 0) && tiffReadExact(*tif, raw, sizeof raw)) {
            if (!takeExistingHeader(*tif, raw)) return nullptr;
            return tif.release();
        }
    }
    if (!writeNewHeader(*tif, big)) return nullptr;
    return tif.release();
}

}  // namespace zol
