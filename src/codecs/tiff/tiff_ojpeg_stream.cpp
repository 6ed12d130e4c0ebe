// JPEG stream headers for the old-style JPEG scheme: reading what a
// stream's header declares, and building the tables stream and the strip
// headers handed to the JPEG codec.
#include <algorithm>
#include <cstring>

#include "codecs/tiff/tiff_ojpeg.h"

namespace zol {
namespace {

// Header bytes looked through at most; real headers (tables, an Exif
// segment or two) are far shorter, damaged ones are not searched forever.
constexpr uint64_t kMaxHeaderScan = uint64_t(1) << 24;
// Table segments kept at most.
constexpr size_t kMaxTableBytes = size_t(1) << 20;

// Sequential reading through an OJpegReader in chunks.
class ByteStream {
public:
    ByteStream(OJpegReader& reader, uint64_t length) : reader_(reader), length_(std::min(length, kMaxHeaderScan)) {}

    bool byte(uint8_t& b) {
        if (at_ == end_) {
            if (pos_ >= length_) return false;
            const size_t want = size_t(std::min<uint64_t>(sizeof chunk_, length_ - pos_));
            end_ = reader_.readAt(pos_, chunk_, want);
            at_ = 0;
            if (end_ == 0) return false;
            pos_ += end_;
        }
        b = chunk_[at_++];
        return true;
    }
    bool bytes(uint8_t* dst, size_t n) {
        for (size_t i = 0; i < n; ++i)
            if (!byte(dst[i])) return false;
        return true;
    }
    bool skip(size_t n) {
        uint8_t b;
        for (size_t i = 0; i < n; ++i)
            if (!byte(b)) return false;
        return true;
    }

private:
    OJpegReader& reader_;
    uint64_t length_;
    uint64_t pos_ = 0;
    uint8_t chunk_[4096];
    size_t at_ = 0, end_ = 0;
};

class FileReader final : public OJpegReader {
public:
    FileReader(TIFF& tif, uint64_t offset) : tif_(tif), offset_(offset) {}
    size_t readAt(uint64_t pos, uint8_t* dst, size_t n) override {
        if (!tiffSeek(tif_, offset_ + pos)) return 0;
        return tiffReadSome(tif_, dst, n);
    }

private:
    TIFF& tif_;
    uint64_t offset_;
};

bool parseFrame(const std::vector<uint8_t>& p, OJpegHeader& h) {
    if (p.size() < 6) return false;
    const unsigned n = p[5];
    if (n < 1 || n > 4 || p.size() != 6 + 3 * size_t(n)) return false;
    h.precision = p[0];
    h.height = uint16_t(p[1] << 8 | p[2]);
    h.width = uint16_t(p[3] << 8 | p[4]);
    h.frame.clear();
    for (unsigned c = 0; c < n; ++c) {
        OJpegComponent comp;
        comp.id = p[6 + 3 * c];
        comp.h = uint8_t(p[7 + 3 * c] >> 4);
        comp.v = uint8_t(p[7 + 3 * c] & 15);
        comp.table = p[8 + 3 * c];
        if (comp.h < 1 || comp.h > 4 || comp.v < 1 || comp.v > 4) return false;
        h.frame.push_back(comp);
    }
    return true;
}

bool parseScan(const std::vector<uint8_t>& p, OJpegHeader& h) {
    if (p.empty()) return false;
    const unsigned n = p[0];
    if (n < 1 || n > 4 || p.size() != 4 + 2 * size_t(n)) return false;
    h.scan.clear();
    for (unsigned c = 0; c < n; ++c) {
        OJpegComponent comp;
        comp.id = p[1 + 2 * c];
        comp.table = p[2 + 2 * c];
        h.scan.push_back(comp);
    }
    h.ss = p[1 + 2 * n];
    h.se = p[2 + 2 * n];
    h.ahal = p[3 + 2 * n];
    return true;
}

void putMarker(std::vector<uint8_t>& out, uint8_t code) {
    out.push_back(0xFF);
    out.push_back(code);
}

void put16(std::vector<uint8_t>& out, size_t v) {
    out.push_back(uint8_t(v >> 8));
    out.push_back(uint8_t(v));
}

}  // namespace

OJpegHeader tiffOJpegParseHeader(OJpegReader& reader, uint64_t length) {
    OJpegHeader h;
    ByteStream in(reader, length);
    uint8_t b0, b1;
    if (!in.byte(b0) || !in.byte(b1) || b0 != 0xFF || b1 != 0xD8) return h;
    h.isStream = true;
    std::vector<uint8_t> payload;
    for (;;) {
        // The next marker: anything before its 0xFF is passed over.
        uint8_t b;
        do {
            if (!in.byte(b)) return h;
        } while (b != 0xFF);
        uint8_t code;
        do {
            if (!in.byte(code)) return h;
        } while (code == 0xFF);
        if (code == 0xD9) return h;
        if (code == 0x00 || code == 0x01 || code == 0xD8 || (code >= 0xD0 && code <= 0xD7)) continue;
        uint8_t len[2];
        if (!in.bytes(len, 2)) return h;
        const size_t n = size_t(len[0] << 8 | len[1]);
        if (n < 2) return h;
        const bool keep = code == 0xDB || code == 0xC4 || code == 0xDD || code == 0xDA || (code >= 0xC0 && code <= 0xCF);
        if (!keep) {
            if (!in.skip(n - 2)) return h;
            continue;
        }
        payload.resize(n - 2);
        if (!in.bytes(payload.data(), payload.size())) return h;
        switch (code) {
            case 0xDB:
            case 0xC4:
                if (h.tableSegments.size() + n + 2 <= kMaxTableBytes) {
                    putMarker(h.tableSegments, code);
                    put16(h.tableSegments, n);
                    h.tableSegments.insert(h.tableSegments.end(), payload.begin(), payload.end());
                }
                break;
            case 0xDD:
                if (payload.size() == 2) {
                    h.hasRestart = true;
                    h.restartInterval = uint16_t(payload[0] << 8 | payload[1]);
                }
                break;
            case 0xDA:
                h.hasScan = h.hasFrame && parseScan(payload, h);
                return h;
            case 0xC8:  // JPG, reserved
            case 0xCC:  // DAC
                break;
            default:  // the frame headers
                if (parseFrame(payload, h)) {
                    h.hasFrame = true;
                    h.frameMarker = code;
                }
                break;
        }
    }
}

OJpegHeader tiffOJpegReadHeader(TIFF& tif, uint64_t offset, uint64_t length) {
    if (offset >= tif.fileSize) return {};
    FileReader reader(tif, offset);
    return tiffOJpegParseHeader(reader, std::min(length, tif.fileSize - offset));
}

OJpegHeader tiffOJpegImageHeader(TIFF& tif) {
    const TiffDirectory& td = tif.dir;
    if (td.ojpeg.ifOffset != 0) {
        OJpegHeader h = tiffOJpegReadHeader(tif, td.ojpeg.ifOffset, td.ojpeg.ifLength);
        if (h.isStream) return h;
    }
    if (td.stripOffsetsAbsent() || td.nstrips == 0 || td.stripByteCount.empty()) return {};
    OJpegHeader h = tiffOJpegReadHeader(tif, td.stripOffset[0], td.stripByteCount[0]);
    h.inFirstStrip = h.isStream;
    return h;
}

std::vector<uint8_t> tiffOJpegTablesStream(const TiffDirectory& td, const OJpegHeader& header) {
    std::vector<uint8_t> out;
    putMarker(out, 0xD8);
    const TiffOJpegFields& oj = td.ojpeg;
    // Tables of components past the fourth have no table number.
    for (size_t c = 0; c < oj.qTables.size() && c < 4; ++c) {
        if (oj.qTables[c].size() != 64) continue;
        putMarker(out, 0xDB);
        put16(out, 2 + 1 + 64);
        out.push_back(uint8_t(c));
        out.insert(out.end(), oj.qTables[c].begin(), oj.qTables[c].end());
    }
    auto huffman = [&](const std::vector<std::vector<uint8_t>>& tables, uint8_t cls) {
        for (size_t c = 0; c < tables.size() && c < 4; ++c) {
            if (tables[c].size() < 16) continue;
            putMarker(out, 0xC4);
            put16(out, 2 + 1 + tables[c].size());
            out.push_back(uint8_t(cls << 4 | c));
            out.insert(out.end(), tables[c].begin(), tables[c].end());
        }
    };
    huffman(oj.dcTables, 0);
    huffman(oj.acTables, 1);
    out.insert(out.end(), header.tableSegments.begin(), header.tableSegments.end());
    putMarker(out, 0xD9);
    return out;
}

OJpegFrame tiffOJpegFrame(const TiffDirectory& td, const OJpegHeader& header) {
    OJpegFrame f;
    f.restartInterval = header.hasRestart ? header.restartInterval : td.ojpeg.restartInterval;
    if (header.hasFrame && header.hasScan) {
        f.width = header.width != 0 ? header.width : uint16_t(std::min<uint32_t>(td.imageWidth, 0xFFFF));
        f.frame = header.frame;
        f.scan = header.scan;
        f.ss = header.ss;
        f.se = header.se;
        f.ahal = header.ahal;
        return f;
    }
    f.width = uint16_t(std::min<uint32_t>(td.imageWidth, 0xFFFF));
    const unsigned n = td.planarConfig == PLANARCONFIG_CONTIG ? td.samplesPerPixel : 1;
    for (unsigned c = 0; c < n && c < 4; ++c) {
        OJpegComponent comp;
        comp.id = uint8_t(c + 1);
        if (c == 0 && td.photometric == PHOTOMETRIC_YCBCR && n == 3) {
            comp.h = uint8_t(std::clamp<unsigned>(td.ycbcrSubsampling[0], 1, 4));
            comp.v = uint8_t(std::clamp<unsigned>(td.ycbcrSubsampling[1], 1, 4));
        }
        comp.table = uint8_t(c);
        f.frame.push_back(comp);
        OJpegComponent sc;
        sc.id = comp.id;
        sc.table = uint8_t(c << 4 | c);
        f.scan.push_back(sc);
    }
    return f;
}

void tiffOJpegAppendStripHeader(const OJpegFrame& f, uint16_t rows, std::vector<uint8_t>& out) {
    putMarker(out, 0xD8);
    if (f.restartInterval != 0) {
        putMarker(out, 0xDD);
        put16(out, 4);
        put16(out, f.restartInterval);
    }
    putMarker(out, 0xC0);
    put16(out, 8 + 3 * f.frame.size());
    out.push_back(8);
    put16(out, rows);
    put16(out, f.width);
    out.push_back(uint8_t(f.frame.size()));
    for (const OJpegComponent& c : f.frame) {
        out.push_back(c.id);
        out.push_back(uint8_t(c.h << 4 | c.v));
        out.push_back(c.table);
    }
    putMarker(out, 0xDA);
    put16(out, 6 + 2 * f.scan.size());
    out.push_back(uint8_t(f.scan.size()));
    for (const OJpegComponent& c : f.scan) {
        out.push_back(c.id);
        out.push_back(c.table);
    }
    out.push_back(f.ss);
    out.push_back(f.se);
    out.push_back(f.ahal);
}

}  // namespace zol
