#include "tiff_test_support.h"

#include <algorithm>
#include <cstdarg>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "sha256.h"
#include "test_support.h"

namespace zol::test::tiff {
namespace {

struct Captured {
    std::vector<std::string> errors, warnings;
};
Captured& captured() {
    static Captured c;
    return c;
}

std::string format(const char* fmt, va_list ap) {
    char buf[2048];
    std::vsnprintf(buf, sizeof buf, fmt, ap);
    return buf;
}

void onError(const char*, const char* fmt, va_list ap) { captured().errors.push_back(format(fmt, ap)); }
void onWarning(const char*, const char* fmt, va_list ap) { captured().warnings.push_back(format(fmt, ap)); }

}  // namespace

std::string fixture(const std::string& name) { return readFile(fs::path(ZOL_TEST_DATA_DIR) / "tiff" / name); }

std::string digest(const std::string& bytes) { return sha256Hex(bytes.data(), bytes.size()); }

int maxDifference(const std::string& a, const std::string& b) {
    int worst = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        worst = std::max(worst, std::abs(int(uint8_t(a[i])) - int(uint8_t(b[i]))));
    return worst;
}

std::vector<ManifestPage> manifest() {
    return readManifest<ManifestPage>("", [](std::istringstream& s, ManifestPage& r) {
        s >> r.file >> r.page >> r.width >> r.height >> r.digest;
    });
}

MemTiff::MemTiff(std::string bytes, const char* mode) : bytes_(std::move(bytes)) {
    file_ = std::make_unique<CxMemFile>(reinterpret_cast<uint8_t*>(bytes_.data()), bytes_.size());
    tif_.reset(TIFFCxFileOpen(file_.get(), mode));
}

MessageLog::MessageLog() {
    captured() = Captured();
    oldError_ = TIFFSetErrorHandler(onError);
    oldWarning_ = TIFFSetWarningHandler(onWarning);
}

MessageLog::~MessageLog() {
    TIFFSetErrorHandler(oldError_);
    TIFFSetWarningHandler(oldWarning_);
}

bool MessageLog::hasError(const std::string& text) const {
    for (const auto& e : captured().errors)
        if (e == text) return true;
    return false;
}

bool MessageLog::hasErrorContaining(const std::string& part) const {
    for (const auto& e : captured().errors)
        if (e.find(part) != std::string::npos) return true;
    return false;
}

const std::vector<std::string>& MessageLog::errors() const { return captured().errors; }
const std::vector<std::string>& MessageLog::warnings() const { return captured().warnings; }

std::string Raster::topDownBytes() const {
    std::string out;
    out.reserve(pixels.size() * 4);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            const uint32_t p = at(x, y);
            out += char(TIFFGetR(p));
            out += char(TIFFGetG(p));
            out += char(TIFFGetB(p));
            out += char(TIFFGetA(p));
        }
    return out;
}

Raster readRgba(TIFF* tif, int stopOnError, uint32_t fill) {
    Raster r;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &r.width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &r.height);
    r.pixels.assign(size_t(r.width) * r.height, fill);
    r.result = TIFFReadRGBAImage(tif, r.width, r.height, r.pixels.data(), stopOnError);
    return r;
}

std::string readAllSamples(TIFF* tif) {
    uint32_t w = 0, h = 0;
    uint16_t bits = 1, spp = 1, planar = 1;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &spp);
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
    const size_t sampleBytes = bits / 8;  // whole-byte samples only
    const size_t planes = planar == PLANARCONFIG_SEPARATE ? spp : 1;
    const size_t perPixel = planar == PLANARCONFIG_SEPARATE ? 1 : spp;
    const size_t rowBytes = size_t(w) * perPixel * sampleBytes;
    // One picture per plane first, rows top first.
    std::vector<std::string> plane(planes, std::string(rowBytes * h, '\0'));
    if (TIFFIsTiled(tif)) {
        uint32_t tw = 0, th = 0;
        TIFFGetField(tif, TIFFTAG_TILEWIDTH, &tw);
        TIFFGetField(tif, TIFFTAG_TILELENGTH, &th);
        std::vector<uint8_t> tile(size_t(TIFFTileSize(tif)));
        const size_t tileRow = size_t(TIFFTileRowSize(tif));
        for (size_t p = 0; p < planes; ++p)
            for (uint32_t y = 0; y < h; y += th)
                for (uint32_t x = 0; x < w; x += tw) {
                    if (TIFFReadTile(tif, tile.data(), x, y, 0, tsample_t(p)) < 0) return "";
                    for (uint32_t r = 0; r < th && y + r < h; ++r) {
                        const size_t n = std::min<size_t>(tw, w - x) * perPixel * sampleBytes;
                        std::memcpy(plane[p].data() + (y + r) * rowBytes + x * perPixel * sampleBytes,
                                    tile.data() + r * tileRow, n);
                    }
                }
    } else {
        uint32_t rps = 0;
        TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rps);
        rps = std::min(rps, h);
        for (size_t p = 0; p < planes; ++p)
            for (uint32_t y = 0; y < h; y += rps) {
                const tstrip_t s = TIFFComputeStrip(tif, y, tsample_t(p));
                const tmsize_t n = TIFFReadEncodedStrip(tif, s, plane[p].data() + y * rowBytes, -1);
                if (n != tmsize_t(std::min(rps, h - y) * rowBytes)) return "";
            }
    }
    if (planes == 1) return plane[0];
    std::string out(rowBytes * h * planes, '\0');
    for (size_t i = 0; i < size_t(w) * h; ++i)
        for (size_t p = 0; p < planes; ++p)
            std::memcpy(out.data() + (i * planes + p) * sampleBytes, plane[p].data() + i * sampleBytes, sampleBytes);
    return out;
}

uint32_t get32(const std::string& f, size_t at, bool big) {
    const auto* p = reinterpret_cast<const uint8_t*>(f.data() + at);
    return big ? uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]
               : uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
}

uint16_t get16(const std::string& f, size_t at, bool big) {
    const auto* p = reinterpret_cast<const uint8_t*>(f.data() + at);
    return uint16_t(big ? p[0] << 8 | p[1] : p[1] << 8 | p[0]);
}

void put32(std::string& f, size_t at, uint32_t v, bool big) {
    for (int i = 0; i < 4; ++i) f[at + size_t(i)] = char(big ? v >> (24 - 8 * i) : v >> (8 * i));
}

void put16(std::string& f, size_t at, uint16_t v, bool big) {
    f[at] = char(big ? v >> 8 : v);
    f[at + 1] = char(big ? v : v >> 8);
}

Layout layoutOf(const std::string& file) {
    Layout l;
    l.bigEndian = file[0] == 'M';
    uint32_t off = get32(file, 4, l.bigEndian);
    while (off != 0 && off + 2 <= file.size() &&
           std::find(l.directories.begin(), l.directories.end(), off) == l.directories.end()) {
        l.directories.push_back(off);
        const uint16_t n = get16(file, off, l.bigEndian);
        off = get32(file, off + 2 + 12u * n, l.bigEndian);
    }
    return l;
}

size_t entryOf(const std::string& file, uint32_t dir, uint16_t tag, bool big) {
    const uint16_t n = get16(file, dir, big);
    for (uint16_t i = 0; i < n; ++i) {
        const size_t e = dir + 2 + 12u * i;
        if (get16(file, e, big) == tag) return e;
    }
    return 0;
}

std::vector<uint32_t> entryValues(const std::string& file, size_t e, bool big) {
    const uint16_t type = get16(file, e + 2, big);
    const uint32_t count = get32(file, e + 4, big);
    const size_t width = type == 3 ? 2 : 4;
    const size_t at = count * width <= 4 ? e + 8 : get32(file, e + 8, big);
    std::vector<uint32_t> v;
    for (uint32_t i = 0; i < count; ++i) v.push_back(width == 2 ? get16(file, at + i * 2, big) : get32(file, at + i * 4, big));
    return v;
}

void setEntryValue(std::string& file, size_t e, uint32_t value, bool big, size_t index) {
    const uint16_t type = get16(file, e + 2, big);
    const uint32_t count = get32(file, e + 4, big);
    const size_t width = type == 3 ? 2 : 4;
    const size_t at = (count * width <= 4 ? e + 8 : get32(file, e + 8, big)) + index * width;
    if (width == 2)
        put16(file, at, uint16_t(value), big);
    else
        put32(file, at, value, big);
}

TiffBuilder TiffBuilder::basic(uint32_t w, uint32_t h, uint16_t bits, uint16_t spp, uint16_t photometric,
                               uint32_t rowsPerStrip) {
    TiffBuilder b;
    b.set(TIFFTAG_IMAGEWIDTH, TIFF_LONG, {w});
    b.set(TIFFTAG_IMAGELENGTH, TIFF_LONG, {h});
    b.set(TIFFTAG_BITSPERSAMPLE, TIFF_SHORT, std::vector<uint32_t>(spp, bits));
    b.set(TIFFTAG_SAMPLESPERPIXEL, TIFF_SHORT, {spp});
    b.set(TIFFTAG_PHOTOMETRIC, TIFF_SHORT, {photometric});
    b.set(TIFFTAG_ROWSPERSTRIP, TIFF_LONG, {rowsPerStrip});
    b.set(TIFFTAG_COMPRESSION, TIFF_SHORT, {COMPRESSION_NONE});
    return b;
}

std::string TiffBuilder::build() const {
    std::map<uint16_t, Field> all = fields;
    if (writeOffsets) all[TIFFTAG_STRIPOFFSETS] = {TIFF_LONG, std::vector<uint32_t>(strips.size(), 0)};
    if (writeCounts) {
        std::vector<uint32_t> counts;
        for (const auto& s : strips) counts.push_back(uint32_t(s.size()));
        all[TIFFTAG_STRIPBYTECOUNTS] = {TIFF_LONG, counts};
    }
    std::string out(8, '\0');
    out[0] = out[1] = bigEndian ? 'M' : 'I';
    put16(out, 2, 42, bigEndian);
    put32(out, 4, 8, bigEndian);
    const size_t dirSize = 2 + 12 * all.size() + 4;
    std::string heap;
    const size_t heapAt = 8 + dirSize;
    std::string dir(dirSize, '\0');
    put16(dir, 0, uint16_t(all.size()), bigEndian);
    size_t i = 0;
    size_t offsetsEntry = 0;
    // Strip data goes after the directory and its heap; offsets are patched.
    for (const auto& [tag, f] : all) {
        const size_t e = 2 + 12 * i++;
        put16(dir, e, tag, bigEndian);
        put16(dir, e + 2, f.type, bigEndian);
        const bool rational = f.type == TIFF_RATIONAL;
        put32(dir, e + 4, uint32_t(rational ? f.values.size() / 2 : f.values.size()), bigEndian);
        const size_t width = f.type == TIFF_SHORT ? 2 : (f.type == TIFF_BYTE || f.type == TIFF_ASCII || f.type == TIFF_UNDEFINED) ? 1 : 4;
        std::string raw(f.values.size() * width, '\0');
        for (size_t k = 0; k < f.values.size(); ++k) {
            if (width == 2) put16(raw, k * 2, uint16_t(f.values[k]), bigEndian);
            else if (width == 1) raw[k] = char(f.values[k]);
            else put32(raw, k * 4, f.values[k], bigEndian);
        }
        if (tag == TIFFTAG_STRIPOFFSETS) offsetsEntry = e;
        if (raw.size() <= 4) {
            dir.replace(e + 8, raw.size(), raw);
        } else {
            put32(dir, e + 8, uint32_t(heapAt + heap.size()), bigEndian);
            heap += raw;
        }
    }
    put32(dir, dirSize - 4, nextDirectory, bigEndian);
    std::string data;
    std::vector<uint32_t> offsets;
    for (const auto& s : strips) {
        offsets.push_back(uint32_t(heapAt + heap.size() + data.size()));
        data += s;
    }
    std::string file = out + dir + heap + data;
    if (writeOffsets && !strips.empty()) {
        const size_t e = 8 + offsetsEntry;
        const size_t at = strips.size() == 1 ? e + 8 : get32(file, e + 8, bigEndian);
        for (size_t k = 0; k < offsets.size(); ++k) put32(file, at + 4 * k, offsets[k], bigEndian);
    }
    return file;
}

}  // namespace zol::test::tiff
