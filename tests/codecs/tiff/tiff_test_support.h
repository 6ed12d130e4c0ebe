// Helpers of the TIFF reader tests: fixtures, a TIFF open over bytes in
// memory, message capture, a small TIFF builder for damaged layouts, and the
// RGBA digest the fixture manifest records.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "codecs/io/cx_mem_file.h"
#include "codecs/tiff/tiff_lib.h"

namespace zol::test::tiff {

std::string fixture(const std::string& name);

// SHA-256 of bytes, as the fixture manifests record it.
std::string digest(const std::string& bytes);

// Largest per-sample difference of two byte strings, over their common length.
int maxDifference(const std::string& a, const std::string& b);

// The records of the manifest.txt in tests/data/tiff/<folder>: each line
// that is neither empty nor a '#' comment, read into a Record by
// read(line stream, record).
template <typename Record, typename Read>
std::vector<Record> readManifest(const std::string& folder, Read read) {
    std::ifstream in(std::filesystem::path(ZOL_TEST_DATA_DIR) / "tiff" / folder / "manifest.txt");
    std::vector<Record> out;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream s(line);
        Record r;
        read(s, r);
        out.push_back(r);
    }
    return out;
}

struct ManifestPage {
    std::string file;
    unsigned page = 0;
    uint32_t width = 0, height = 0;
    std::string digest;
};
std::vector<ManifestPage> manifest();

// A TIFF open over a copy of some bytes; closes before the bytes go.
class MemTiff {
public:
    explicit MemTiff(std::string bytes, const char* mode = "r");
    TIFF* get() const { return tif_.get(); }
    explicit operator bool() const { return tif_ != nullptr; }

private:
    std::string bytes_;
    std::unique_ptr<CxMemFile> file_;
    TIFFHandle tif_;
};

// Collects the codec's error and warning messages while it lives.
class MessageLog {
public:
    MessageLog();
    ~MessageLog();
    MessageLog(const MessageLog&) = delete;
    MessageLog& operator=(const MessageLog&) = delete;
    bool hasError(const std::string& text) const;
    bool hasErrorContaining(const std::string& part) const;
    const std::vector<std::string>& errors() const;
    const std::vector<std::string>& warnings() const;

private:
    TIFFErrorHandler oldError_, oldWarning_;
};

// The page's RGBA raster as TIFFReadRGBAImage delivers it (bottom row first).
struct Raster {
    int result = 0;
    uint32_t width = 0, height = 0;
    std::vector<uint32_t> pixels;
    // The bytes the manifest digests: R G B A per pixel, top row first.
    std::string topDownBytes() const;
    uint32_t at(uint32_t x, uint32_t yFromTop) const { return pixels[size_t(height - 1 - yFromTop) * width + x]; }
};
Raster readRgba(TIFF* tif, int stopOnError = 1, uint32_t fill = 0);

// Every sample of the current directory in one contiguous buffer (rows top
// first, samples of a pixel together), read strip by strip or tile by tile.
// Empty when any read fails.
std::string readAllSamples(TIFF* tif);

// Builds classic TIFF files entry by entry.
struct TiffBuilder {
    bool bigEndian = false;
    struct Field {
        uint16_t type;
        std::vector<uint32_t> values;
    };
    std::map<uint16_t, Field> fields;
    std::vector<std::string> strips;  // written after the directory; offsets and counts filled in
    bool writeOffsets = true, writeCounts = true;
    uint32_t nextDirectory = 0;

    // RATIONAL values come as numerator, denominator pairs; ASCII as bytes.
    void set(uint16_t tag, uint16_t type, std::vector<uint32_t> values) { fields[tag] = {type, std::move(values)}; }
    // Width, height, bits, samples, photometric, rows per strip, no compression.
    static TiffBuilder basic(uint32_t w, uint32_t h, uint16_t bits, uint16_t spp, uint16_t photometric,
                             uint32_t rowsPerStrip);
    std::string build() const;
};

// Where things are in a classic TIFF file.
struct Layout {
    bool bigEndian = false;
    std::vector<uint32_t> directories;  // offsets, in chain order (stops at a loop)
};
Layout layoutOf(const std::string& file);
uint32_t get32(const std::string& file, size_t at, bool big);
uint16_t get16(const std::string& file, size_t at, bool big);
void put32(std::string& file, size_t at, uint32_t v, bool big);
void put16(std::string& file, size_t at, uint16_t v, bool big);
// Offset of the entry of `tag` in the directory at dirOffset, or 0.
size_t entryOf(const std::string& file, uint32_t dirOffset, uint16_t tag, bool big);
// The values of an integer entry.
std::vector<uint32_t> entryValues(const std::string& file, size_t entry, bool big);
// Overwrites an entry's first value (SHORT or LONG, stored in the entry or not).
void setEntryValue(std::string& file, size_t entry, uint32_t value, bool big, size_t index = 0);

}  // namespace zol::test::tiff
