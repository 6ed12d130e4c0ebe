#include "codecs/raw/tiff_structure.h"

#include <cstdio>
#include <vector>

namespace zol {

namespace {

constexpr size_t maxDirectories = 512;
constexpr int maxDepth = 4;

constexpr uint16_t tagSubIfds = 330;
constexpr uint16_t tagCfaRepeatPatternDim = 33421;
constexpr uint16_t tagCfaPattern = 33422;
constexpr uint16_t tagExifIfd = 34665;
constexpr uint16_t tagGpsIfd = 34853;
constexpr uint16_t tagInteroperabilityIfd = 40965;

constexpr uint16_t typeShort = 3;
constexpr uint16_t typeLong = 4;
constexpr uint16_t typeIfd = 13;

// Bytes per value of the TIFF types; 0 for a type TIFF does not define.
unsigned typeSize(uint16_t type) {
    switch (type) {
        case 1: case 2: case 6: case 7: return 1;   // BYTE, ASCII, SBYTE, UNDEFINED
        case 3: case 8: return 2;                   // SHORT, SSHORT
        case 4: case 9: case 11: case 13: return 4; // LONG, SLONG, FLOAT, IFD
        case 5: case 10: case 12: return 8;         // RATIONAL, SRATIONAL, DOUBLE
        default: return 0;
    }
}

bool pointsToDirectories(uint16_t tag) {
    return tag == tagSubIfds || tag == tagExifIfd || tag == tagGpsIfd || tag == tagInteroperabilityIfd;
}

struct Entry {
    uint16_t tag = 0, type = 0;
    uint32_t count = 0;
    uint64_t valueAt = 0;  // where the values are: inside the entry or at its offset
};

class TiffWalk {
public:
    TiffWalk(const uint8_t* bytes, size_t size) : b_(bytes), size_(size), bigEndian_(bytes[0] == 'M') {}

    std::string run() { return chain(u32(4), 0); }

private:
    uint16_t u16(uint64_t at) const {
        return bigEndian_ ? static_cast<uint16_t>(b_[at] << 8 | b_[at + 1])
                          : static_cast<uint16_t>(b_[at + 1] << 8 | b_[at]);
    }
    uint32_t u32(uint64_t at) const {
        return bigEndian_ ? uint32_t{u16(at)} << 16 | u16(at + 2) : uint32_t{u16(at + 2)} << 16 | u16(at);
    }
    bool inside(uint64_t at, uint64_t length) const { return at <= size_ && length <= size_ - at; }

    static std::string text(const char* format, unsigned long long a, unsigned long long b = 0,
                            unsigned long long c = 0) {
        char out[200];
        std::snprintf(out, sizeof out, format, a, b, c);
        return out;
    }

    // The directories of one chain: the first at offset, each naming the next.
    std::string chain(uint32_t offset, int depth) {
        while (offset != 0) {
            std::string problem = directory(offset, depth);
            if (!problem.empty()) return problem;
            offset = u32(offset + 2 + uint64_t{12} * u16(offset));
        }
        return {};
    }

    std::string directory(uint32_t offset, int depth) {
        if (depth > maxDepth) return text("directories nested more than %llu deep", maxDepth);
        for (uint32_t seen : visited_) {
            if (seen == offset) return text("the directory at offset %llu is reached twice", offset);
        }
        if (visited_.size() == maxDirectories) return text("more than %llu directories", maxDirectories);
        visited_.push_back(offset);
        if (!inside(offset, 2)) return text("the directory at offset %llu lies outside the file", offset);
        const uint16_t count = u16(offset);
        if (!inside(offset, 2 + uint64_t{12} * count + 4)) {
            return text("the directory at offset %llu (%llu entries) runs past the end of the file", offset, count);
        }
        Entry previous;
        for (uint16_t i = 0; i < count; ++i) {
            const uint64_t at = offset + 2 + uint64_t{12} * i;
            Entry entry{u16(at), u16(at + 2), u32(at + 4), at + 8};
            const unsigned size = typeSize(entry.type);
            if (size == 0) return text("tag %llu at offset %llu has the unknown type %llu", entry.tag, at, entry.type);
            const uint64_t length = uint64_t{size} * entry.count;
            if (length > 4) {
                entry.valueAt = u32(at + 8);
                if (!inside(entry.valueAt, length)) {
                    return text("tag %llu at offset %llu: its values at offset %llu run past the end of the file",
                                entry.tag, at, entry.valueAt);
                }
            }
            std::string problem = checkEntry(entry, previous, at, depth);
            if (!problem.empty()) return problem;
            previous = entry;
        }
        return {};
    }

    std::string checkEntry(const Entry& entry, const Entry& previous, uint64_t at, int depth) {
        if (entry.tag == tagCfaPattern && entry.count == 36) {
            const bool sixBySix = previous.tag == tagCfaRepeatPatternDim && previous.type == typeShort &&
                                  previous.count == 2 && u16(previous.valueAt) == 6 && u16(previous.valueAt + 2) == 6;
            if (!sixBySix) {
                return text("tag 33422 (CFAPattern) at offset %llu has 36 values without a 6 x 6 "
                            "CFARepeatPatternDim before it",
                            at);
            }
        }
        if (!pointsToDirectories(entry.tag)) return {};
        if (entry.type != typeLong && entry.type != typeIfd) {
            return text("tag %llu at offset %llu points to directories with values of type %llu", entry.tag, at,
                        entry.type);
        }
        for (uint32_t i = 0; i < entry.count; ++i) {
            std::string problem = chain(u32(entry.valueAt + uint64_t{4} * i), depth + 1);
            if (!problem.empty()) return problem;
        }
        return {};
    }

    const uint8_t* b_;
    size_t size_;
    bool bigEndian_;
    std::vector<uint32_t> visited_;
};

}  // namespace

bool tiffShapedHeader(const uint8_t* bytes, size_t size) {
    if (size < 8) return false;
    const auto is = [&](const char* head) {
        for (int i = 0; i < 4; ++i) {
            if (bytes[i] != static_cast<uint8_t>(head[i])) return false;
        }
        return true;
    };
    return is("II*\0") || is("MM\0*") || is("IIU\0") || is("IIRO") || is("IIRS") || is("MMOR");
}

std::string checkTiffStructure(const uint8_t* bytes, size_t size) { return TiffWalk(bytes, size).run(); }

}  // namespace zol
