// Opening over the client's procedures, the header repair, closing, and the
// positioned reads every other file goes through.
#include <bit>
#include <cstring>
#include <new>

#include "codecs/tiff/tiff_internal.h"

namespace zol {
namespace {

constexpr bool hostBigEndian = std::endian::native == std::endian::big;

struct ParsedMode {
    int access = -1;  // 0 read, 1 write, 2 append
    bool stripChop = true;
    bool headerOnly = false;
};

ParsedMode parseMode(const char* mode) {
    ParsedMode m;
    if (mode == nullptr) return m;
    switch (mode[0]) {
        case 'r': m.access = 0; break;
        case 'w': m.access = 1; break;
        case 'a': m.access = 2; break;
        default: return m;
    }
    for (const char* c = mode + 1; *c; ++c) {
        switch (*c) {
            case 'C': m.stripChop = true; break;
            case 'c': m.stripChop = false; break;
            case 'h': m.headerOnly = true; break;
            default: break;  // byte order, fill order and mapping modifiers change nothing when reading
        }
    }
    return m;
}

// The byte order a damaged mark is taken as: an 'I' in either byte means
// little-endian, else an 'M' in either byte big-endian, else little-endian.
uint16_t repairedMagic(uint8_t b0, uint8_t b1) {
    if (b0 == 'I' || b1 == 'I') return TIFF_LITTLEENDIAN;
    if (b0 == 'M' || b1 == 'M') return TIFF_BIGENDIAN;
    return TIFF_LITTLEENDIAN;
}

uint16_t swabbed16(const TIFF& tif, const uint8_t* p) {
    uint16_t v;
    std::memcpy(&v, p, 2);
    return tif.isSwabbed() ? tiffSwab16(v) : v;
}

// A BigTIFF header: version 43, offset size 8, a zero pad, and an 8-byte
// first-directory offset at byte 8. Only a header that has all of these is
// taken as one; any other version is repaired into a classic header.
bool bigTiffHeader(TIFF& tif, const uint8_t raw[8], uint64_t& diroff) {
    if (swabbed16(tif, raw + 2) != TIFF_VERSION_BIG || swabbed16(tif, raw + 4) != 8 || swabbed16(tif, raw + 6) != 0)
        return false;
    if (!tiffReadExact(tif, &diroff, 8)) return false;
    if (tif.isSwabbed()) diroff = tiffSwab64(diroff);
    return true;
}

}  // namespace

bool tiffSeek(TIFF& tif, uint64_t offset) {
    if (tif.seekproc == nullptr) return false;
    return tif.seekproc(tif.clientdata, offset, SEEK_SET) == offset;
}

size_t tiffReadSome(TIFF& tif, void* buf, size_t n) {
    if (n == 0) return 0;
    if (tif.readproc == nullptr) return 0;
    tmsize_t got = tif.readproc(tif.clientdata, buf, tmsize_t(n));
    if (got <= 0) return 0;
    return size_t(got) > n ? n : size_t(got);
}

bool tiffReadExact(TIFF& tif, void* buf, size_t n) { return tiffReadSome(tif, buf, n) == n; }

TIFF* TIFFClientOpen(const char* name, const char* mode, thandle_t clientdata, TIFFReadWriteProc readproc,
                     TIFFReadWriteProc writeproc, TIFFSeekProc seekproc, TIFFCloseProc closeproc,
                     TIFFSizeProc sizeproc, TIFFMapFileProc, TIFFUnmapFileProc) {
    static const char module[] = "TIFFClientOpen";
    const ParsedMode m = parseMode(mode);
    if (m.access < 0) {
        TIFFError(module, "\"%s\": Bad mode", mode ? mode : "");
        return nullptr;
    }
    if (readproc == nullptr || seekproc == nullptr || sizeproc == nullptr) {
        TIFFError(module, "%s: missing client procedures", name ? name : "");
        return nullptr;
    }
    std::unique_ptr<TIFF> tif(new (std::nothrow) TIFF);
    if (!tif) {
        TIFFError(module, "%s: Out of memory (TIFF structure)", name ? name : "");
        return nullptr;
    }
    tif->name = name ? name : "";
    tif->mode = m.access;
    tif->clientdata = clientdata;
    tif->readproc = readproc;
    tif->writeproc = writeproc;
    tif->seekproc = seekproc;
    tif->closeproc = closeproc;
    tif->sizeproc = sizeproc;
    if (m.stripChop) tif->flags |= TIFF_STRIPCHOP;
    if (m.access != 0) return tiffOpenForWriting(std::move(tif), mode);
    tif->fileSize = sizeproc(clientdata);

    uint8_t raw[8];
    if (!tiffSeek(*tif, 0) || !tiffReadExact(*tif, raw, sizeof raw)) {
        TIFFError(tif->name.c_str(), "Cannot read TIFF header");
        return nullptr;
    }
    // The header is repaired instead of checked: the mark decides the byte
    // order as well as it can, and the version is 42 unless the header is
    // a whole BigTIFF one.
    tif->header.magic = repairedMagic(raw[0], raw[1]);
    const bool fileBigEndian = tif->header.magic == TIFF_BIGENDIAN;
    if (fileBigEndian != hostBigEndian) tif->flags |= TIFF_SWAB;
    uint64_t bigDiroff = 0;
    if (bigTiffHeader(*tif, raw, bigDiroff)) {
        tif->header.version = TIFF_VERSION_BIG;
        tif->header.diroff = bigDiroff;
    } else {
        tif->header.version = TIFF_VERSION_CLASSIC;
        uint32_t diroff;
        std::memcpy(&diroff, raw + 4, 4);
        if (tif->isSwabbed()) diroff = tiffSwab32(diroff);
        tif->header.diroff = diroff;
    }
    tif->nextdiroff = tif->header.diroff;

    if (m.headerOnly) return tif.release();
    if (!TIFFReadDirectory(tif.get())) return nullptr;
    return tif.release();
}

void TIFFClose(TIFF* tif) {
    if (tif == nullptr) return;
    std::unique_ptr<TIFF> owned(tif);
    if (owned->mode != 0) tiffFlushWrite(*owned);
    if (owned->closeproc) owned->closeproc(owned->clientdata);
}

const char* TIFFFileName(TIFF* tif) { return tif ? tif->name.c_str() : ""; }

int TIFFIsByteSwapped(TIFF* tif) { return tif && tif->isSwabbed() ? 1 : 0; }

int TIFFIsBigEndian(TIFF* tif) { return tif && tif->header.magic == TIFF_BIGENDIAN ? 1 : 0; }

int TIFFIsBigTIFF(TIFF* tif) { return tif && tif->header.big() ? 1 : 0; }

}  // namespace zol
