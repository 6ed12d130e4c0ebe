// Writing a directory: its entries in tag order, the values that do not fit
// an entry right after it at even offsets, the directory itself at an even
// offset at the end of the file, and the link from the end of the chain.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "codecs/saturating_cast.h"
#include "codecs/tiff/tiff_internal.h"

namespace zol {
namespace {

struct Entry {
    uint16_t tag;
    uint16_t type;
    uint32_t count;
    std::vector<uint8_t> value;  // in the file's byte order
};

// Values in the file's byte order.
class EntryList {
public:
    explicit EntryList(bool big) : big_(big) {}

    void shorts(uint16_t tag, const std::vector<uint16_t>& v) {
        Entry e{tag, TIFF_SHORT, uint32_t(v.size()), {}};
        for (uint16_t x : v) put16(e.value, x);
        entries_.push_back(std::move(e));
    }
    void shortRepeated(uint16_t tag, uint16_t v, size_t n) { shorts(tag, std::vector<uint16_t>(n, v)); }
    void longs(uint16_t tag, const std::vector<uint32_t>& v) {
        Entry e{tag, TIFF_LONG, uint32_t(v.size()), {}};
        for (uint32_t x : v) put32(e.value, x);
        entries_.push_back(std::move(e));
    }
    void rationals(uint16_t tag, const std::vector<float>& v) {
        Entry e{tag, TIFF_RATIONAL, uint32_t(v.size()), {}};
        for (float x : v) {
            uint32_t num, den;
            toRational(x, num, den);
            put32(e.value, num);
            put32(e.value, den);
        }
        entries_.push_back(std::move(e));
    }
    void ascii(uint16_t tag, const std::string& text) {
        Entry e{tag, TIFF_ASCII, uint32_t(text.size() + 1), {}};
        e.value.assign(text.begin(), text.end());
        e.value.push_back(0);
        entries_.push_back(std::move(e));
    }
    void undefined(uint16_t tag, const std::vector<uint8_t>& bytes) {
        entries_.push_back(Entry{tag, TIFF_UNDEFINED, uint32_t(bytes.size()), bytes});
    }

    std::vector<Entry>& entries() { return entries_; }
    void put16(std::vector<uint8_t>& out, uint16_t v) const {
        if (big_)
            out.insert(out.end(), {uint8_t(v >> 8), uint8_t(v)});
        else
            out.insert(out.end(), {uint8_t(v), uint8_t(v >> 8)});
    }
    void put32(std::vector<uint8_t>& out, uint32_t v) const {
        if (big_)
            out.insert(out.end(), {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)});
        else
            out.insert(out.end(), {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)});
    }

private:
    // Whole numbers as n/1; others with the denominator doubled until the
    // value is whole or the numbers would grow too big.
    static void toRational(float value, uint32_t& num, uint32_t& den) {
        double v = value > 0 ? double(value) : 0;
        den = 1;
        while (v != std::floor(v) && v < double(1u << 28) && den < (1u << 28)) {
            v *= 2;
            den *= 2;
        }
        num = saturatingCast<uint32_t>(v + 0.5);
    }

    bool big_;
    std::vector<Entry> entries_;
};

// The entries of every field the directory has set.
void collectEntries(const TiffDirectory& td, EntryList& list) {
    const size_t spp = td.samplesPerPixel;
    if (td.isSet(FIELD_SUBFILETYPE)) list.longs(TIFFTAG_SUBFILETYPE, {td.subfileType});
    if (td.isSet(FIELD_IMAGEDIMENSIONS)) {
        list.longs(TIFFTAG_IMAGEWIDTH, {td.imageWidth});
        list.longs(TIFFTAG_IMAGELENGTH, {td.imageLength});
    }
    if (td.isSet(FIELD_BITSPERSAMPLE)) list.shortRepeated(TIFFTAG_BITSPERSAMPLE, td.bitsPerSample, spp);
    if (td.isSet(FIELD_COMPRESSION)) list.shorts(TIFFTAG_COMPRESSION, {td.compression});
    if (td.isSet(FIELD_PHOTOMETRIC)) list.shorts(TIFFTAG_PHOTOMETRIC, {td.photometric});
    if (td.isSet(FIELD_THRESHHOLDING)) list.shorts(TIFFTAG_THRESHHOLDING, {td.threshholding});
    if (td.isSet(FIELD_FILLORDER)) list.shorts(TIFFTAG_FILLORDER, {td.fillOrder});
    if (td.isSet(FIELD_STRIPOFFSETS)) list.longs(TIFFTAG_STRIPOFFSETS, td.stripOffset);
    if (td.isSet(FIELD_ORIENTATION)) list.shorts(TIFFTAG_ORIENTATION, {td.orientation});
    if (td.isSet(FIELD_SAMPLESPERPIXEL)) list.shorts(TIFFTAG_SAMPLESPERPIXEL, {td.samplesPerPixel});
    if (td.isSet(FIELD_ROWSPERSTRIP)) list.longs(TIFFTAG_ROWSPERSTRIP, {td.rowsPerStrip});
    if (td.isSet(FIELD_STRIPBYTECOUNTS)) list.longs(TIFFTAG_STRIPBYTECOUNTS, td.stripByteCount);
    if (td.isSet(FIELD_MINSAMPLEVALUE)) list.shortRepeated(TIFFTAG_MINSAMPLEVALUE, td.minSampleValue, spp);
    if (td.isSet(FIELD_MAXSAMPLEVALUE)) list.shortRepeated(TIFFTAG_MAXSAMPLEVALUE, td.maxSampleValue, spp);
    if (td.isSet(FIELD_XRESOLUTION)) list.rationals(TIFFTAG_XRESOLUTION, {td.xResolution});
    if (td.isSet(FIELD_YRESOLUTION)) list.rationals(TIFFTAG_YRESOLUTION, {td.yResolution});
    if (td.isSet(FIELD_PLANARCONFIG)) list.shorts(TIFFTAG_PLANARCONFIG, {td.planarConfig});
    if (td.isSet(FIELD_XPOSITION)) list.rationals(TIFFTAG_XPOSITION, {td.xPosition});
    if (td.isSet(FIELD_YPOSITION)) list.rationals(TIFFTAG_YPOSITION, {td.yPosition});
    if (td.isSet(FIELD_T4OPTIONS)) list.longs(TIFFTAG_T4OPTIONS, {td.t4Options});
    if (td.isSet(FIELD_T6OPTIONS)) list.longs(TIFFTAG_T6OPTIONS, {td.t6Options});
    if (td.isSet(FIELD_RESOLUTIONUNIT)) list.shorts(TIFFTAG_RESOLUTIONUNIT, {td.resolutionUnit});
    if (td.isSet(FIELD_PAGENUMBER)) list.shorts(TIFFTAG_PAGENUMBER, {td.pageNumber[0], td.pageNumber[1]});
    if (td.isSet(FIELD_PREDICTOR)) list.shorts(TIFFTAG_PREDICTOR, {td.predictor});
    if (td.isSet(FIELD_COLORMAP)) {
        std::vector<uint16_t> all;
        for (const auto& channel : td.colormap) all.insert(all.end(), channel.begin(), channel.end());
        list.shorts(TIFFTAG_COLORMAP, all);
    }
    if (td.isSet(FIELD_EXTRASAMPLES)) list.shorts(TIFFTAG_EXTRASAMPLES, td.extraSamples);
    if (td.isSet(FIELD_SAMPLEFORMAT)) list.shortRepeated(TIFFTAG_SAMPLEFORMAT, td.sampleFormat, spp);
    if (td.isSet(FIELD_JPEGTABLES)) list.undefined(TIFFTAG_JPEGTABLES, td.jpegTables);
    for (const auto& [tag, text] : td.text) list.ascii(uint16_t(tag), text);
}

bool writeAt(TIFF& tif, uint64_t at, const void* data, size_t size) {
    return tiffSeekForWrite(tif, at) &&
           tif.writeproc(tif.clientdata, const_cast<void*>(data), tmsize_t(size)) == tmsize_t(size);
}

uint32_t fileLong(const TIFF& tif, const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return tif.isSwabbed() ? tiffSwab32(v) : v;
}

// Where the next-directory offset of the last directory of an existing
// chain lives. A link that leads outside the file, or back into the chain,
// ends it: the new directory replaces what it pointed at.
uint64_t findChainEnd(TIFF& tif) {
    uint64_t link = 4;
    uint64_t at = tif.header.diroff;
    std::set<uint64_t> seen;
    for (unsigned n = 0; at != 0 && n < TIFF_MAX_DIRECTORIES; ++n) {
        if (!seen.insert(at).second) break;
        uint8_t count[2];
        if (!tiffSeek(tif, at) || !tiffReadExact(tif, count, 2)) break;
        uint16_t entries;
        std::memcpy(&entries, count, 2);
        if (tif.isSwabbed()) entries = tiffSwab16(entries);
        const uint64_t next = at + 2 + uint64_t(entries) * 12;
        uint8_t raw[4];
        if (next + 4 > tif.fileSize || !tiffSeek(tif, next) || !tiffReadExact(tif, raw, 4)) break;
        link = next;
        at = fileLong(tif, raw);
        if (at >= tif.fileSize) break;
    }
    return link;
}

bool linkDirectory(TIFF& tif, uint64_t diroff) {
    TiffWriteState& w = tif.write;
    if (!w.linkKnown) {
        w.linkOffset = findChainEnd(tif);
        w.linkKnown = true;
    }
    std::vector<uint8_t> raw;
    EntryList(tif.header.magic == TIFF_BIGENDIAN).put32(raw, uint32_t(diroff));
    if (!writeAt(tif, w.linkOffset, raw.data(), raw.size())) return false;
    if (w.linkOffset == 4) tif.header.diroff = uint32_t(diroff);
    return true;
}

// A new, empty directory, as after opening.
void startNextDirectory(TIFF& tif) {
    tif.dir = TiffDirectory();
    tif.codec.reset();
    tif.scheme = nullptr;
    const uint64_t end = tif.write.end;
    const bool linkKnown = tif.write.linkKnown;
    const uint64_t linkOffset = tif.write.linkOffset;
    tif.write = TiffWriteState();
    tif.write.end = end;
    tif.write.linkKnown = linkKnown;
    tif.write.linkOffset = linkOffset;
    tif.curdir = tdir_t(tif.curdir + 1);
}

}  // namespace

int TIFFCreateDirectory(TIFF* tif) {
    if (tif == nullptr) return 0;
    if (tif->mode != 0) {
        const tdir_t current = tif->curdir;
        startNextDirectory(*tif);
        tif->curdir = current;
    }
    return 1;
}

int TIFFWriteDirectory(TIFF* tif) {
    if (tif == nullptr) return 0;
    if (tif->mode == 0) return 1;
    const char* module = tif->name.c_str();
    if (!TIFFFlushData(tif)) return 0;
    TiffDirectory& td = tif->dir;
    // A directory whose rows never came still gets its strip tables.
    if (td.isSet(FIELD_IMAGEDIMENSIONS) && !td.isSet(FIELD_STRIPOFFSETS)) {
        td.stripsPerImage = uint32_t(tiffStripsPerImage(td));
        td.nstrips = td.stripsPerImage * (td.planarConfig == PLANARCONFIG_SEPARATE ? td.samplesPerPixel : 1u);
        td.stripOffset.assign(td.nstrips, 0);
        td.stripByteCount.assign(td.nstrips, 0);
        td.set(FIELD_STRIPOFFSETS);
        td.set(FIELD_STRIPBYTECOUNTS);
    }

    EntryList list(tif->header.magic == TIFF_BIGENDIAN);
    collectEntries(td, list);
    std::vector<Entry>& entries = list.entries();
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.tag < b.tag; });
    if (entries.size() > 0xffff) {
        TIFFError(module, "Too many directory entries");
        return 0;
    }

    TiffWriteState& w = tif->write;
    const uint64_t diroff = (w.end + 1) & ~uint64_t(1);
    const uint64_t dirSize = 2 + 12 * uint64_t(entries.size()) + 4;
    std::vector<uint8_t> dir;
    std::vector<uint8_t> data;  // the values that do not fit their entries
    list.put16(dir, uint16_t(entries.size()));
    for (const Entry& e : entries) {
        list.put16(dir, e.tag);
        list.put16(dir, e.type);
        list.put32(dir, e.count);
        if (e.value.size() <= 4) {
            dir.insert(dir.end(), e.value.begin(), e.value.end());
            dir.insert(dir.end(), 4 - e.value.size(), 0);
        } else {
            list.put32(dir, uint32_t(diroff + dirSize + data.size()));
            data.insert(data.end(), e.value.begin(), e.value.end());
            if (data.size() & 1) data.push_back(0);
        }
    }
    list.put32(dir, 0);
    dir.insert(dir.end(), data.begin(), data.end());
    if (diroff + dir.size() > UINT32_MAX) {
        TIFFError(module, "Maximum TIFF file size exceeded");
        return 0;
    }
    if (diroff > w.end) dir.insert(dir.begin(), 0);  // the byte that makes the offset even
    const uint64_t writeFrom = diroff > w.end ? w.end : diroff;
    if (!writeAt(*tif, writeFrom, dir.data(), dir.size())) {
        TIFFError(module, "Error writing directory contents");
        return 0;
    }
    w.end = writeFrom + dir.size();
    if (!linkDirectory(*tif, diroff)) {
        TIFFError(module, "Error writing directory link");
        return 0;
    }
    w.linkOffset = diroff + 2 + 12 * uint64_t(entries.size());
    w.linkKnown = true;
    tif->diroff = diroff;
    startNextDirectory(*tif);
    return 1;
}

}  // namespace zol
