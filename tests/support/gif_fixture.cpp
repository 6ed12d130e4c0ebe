#include "gif_fixture.h"

#include <algorithm>
#include <map>

namespace zol::test {

namespace {

class BitWriter {
public:
    void put(uint32_t code, uint32_t size) {
        for (uint32_t i = 0; i < size; ++i) {
            if (count_ % 8 == 0) bytes_.push_back(0);
            if ((code >> i) & 1) bytes_.back() = static_cast<char>(bytes_.back() | (1 << (count_ % 8)));
            ++count_;
        }
    }
    const std::string& bytes() const { return bytes_; }
    uint64_t bits() const { return count_; }

private:
    std::string bytes_;
    uint64_t count_ = 0;
};

void le16(std::string& out, uint32_t v) {
    out.push_back(static_cast<char>(v & 0xFF));
    out.push_back(static_cast<char>((v >> 8) & 0xFF));
}

uint32_t tableBits(size_t tableBytes) {
    uint32_t bits = 1;
    while ((size_t{3} << bits) < tableBytes) ++bits;
    return bits;
}

}  // namespace

std::string gifLzw(const std::vector<uint8_t>& indices, uint32_t minimumCodeSize) {
    return gifLzw(indices, minimumCodeSize, nullptr);
}

uint64_t gifLzwPixelsIn(const std::vector<uint8_t>& indices, uint32_t minimumCodeSize, size_t bytes) {
    std::vector<std::pair<uint64_t, uint64_t>> codeEnds;
    gifLzw(indices, minimumCodeSize, &codeEnds);
    uint64_t pixels = 0;
    for (const auto& [bitsEnd, covered] : codeEnds) {
        if (bitsEnd > uint64_t{bytes} * 8) break;
        pixels = covered;
    }
    return pixels;
}

std::string gifLzw(const std::vector<uint8_t>& indices, uint32_t minimumCodeSize,
                   std::vector<std::pair<uint64_t, uint64_t>>* codeEnds) {
    const uint32_t clear = 1u << minimumCodeSize, end = clear + 1;
    BitWriter w;
    uint32_t size = minimumCodeSize + 1;
    uint32_t next = clear + 2;
    std::map<uint32_t, uint32_t> dictionary;
    // The code size grows once the next free code no longer fits; it
    // stops at 12 bits.
    const auto out = [&](uint32_t code, uint64_t covered) {
        w.put(code, size);
        if (codeEnds) codeEnds->emplace_back(w.bits(), covered);
        if (size < 12 && next > (1u << size) - 1) ++size;
    };
    w.put(clear, size);
    if (!indices.empty()) {
        uint32_t prefix = indices[0];
        for (size_t i = 1; i < indices.size(); ++i) {
            const uint32_t key = prefix << 8 | indices[i];
            if (const auto found = dictionary.find(key); found != dictionary.end()) {
                prefix = found->second;
                continue;
            }
            out(prefix, i);
            if (next < 4096) {
                dictionary[key] = next++;
            } else {
                w.put(clear, size);
                size = minimumCodeSize + 1;
                next = clear + 2;
                dictionary.clear();
            }
            prefix = indices[i];
        }
        out(prefix, indices.size());
    }
    w.put(end, size);
    return w.bytes();
}

std::string packCodes(const std::vector<std::pair<uint32_t, uint32_t>>& codesAndSizes) {
    BitWriter w;
    for (const auto& [code, size] : codesAndSizes) w.put(code, size);
    return w.bytes();
}

std::string subBlocks(const std::string& data) {
    std::string out;
    for (size_t i = 0; i < data.size(); i += 255) {
        const std::string part = data.substr(i, 255);
        out.push_back(static_cast<char>(part.size()));
        out += part;
    }
    out.push_back(0);
    return out;
}

std::string colourTable(uint32_t bits, uint32_t seed) {
    std::string table;
    for (uint32_t i = 0; i < (1u << bits); ++i) {
        table.push_back(static_cast<char>((i * 37 + seed * 11 + 5) & 0xFF));
        table.push_back(static_cast<char>(i & 0xFF));
        table.push_back(static_cast<char>((255 - i + seed) & 0xFF));
    }
    return table;
}

std::vector<uint32_t> interlacedRows(uint32_t height) {
    std::vector<uint32_t> rows;
    for (uint32_t r = 0; r < height; r += 8) rows.push_back(r);
    for (uint32_t r = 4; r < height; r += 8) rows.push_back(r);
    for (uint32_t r = 2; r < height; r += 4) rows.push_back(r);
    for (uint32_t r = 1; r < height; r += 2) rows.push_back(r);
    return rows;
}

std::vector<uint8_t> codedIndices(const GifImage& image) {
    if (!image.interlaced || image.width == 0) return image.indices;
    std::vector<uint8_t> stream;
    for (uint32_t row : interlacedRows(image.height)) {
        const auto from = image.indices.begin() + size_t{row} * image.width;
        stream.insert(stream.end(), from, from + image.width);
    }
    return stream;
}

std::string gifBytes(const GifFile& file) {
    std::string out = file.signature;
    le16(out, file.width);
    le16(out, file.height);
    const uint32_t globalBits = file.globalTable.empty() ? 1 : tableBits(file.globalTable.size());
    out.push_back(static_cast<char>(file.globalTable.empty() ? 0 : 0x80 | (globalBits - 1)));
    out.push_back(0);  // background index
    out.push_back(0);  // aspect ratio
    out += file.globalTable;
    for (const GifImage& image : file.images) {
        if (image.control) {
            out += "\x21\xF9\x04";
            out.push_back(static_cast<char>((image.disposal & 7) << 2 | (image.transparent ? 1 : 0)));
            le16(out, image.delay);
            out.push_back(static_cast<char>(image.transparentIndex));
            out.push_back(0);
        }
        out.push_back(0x2C);
        le16(out, image.left);
        le16(out, image.top);
        le16(out, image.width);
        le16(out, image.height);
        const uint32_t bits = image.localTable.empty() ? globalBits : tableBits(image.localTable.size());
        uint8_t flags = image.interlaced ? 0x40 : 0;
        if (!image.localTable.empty()) flags |= 0x80 | (bits - 1);
        out.push_back(static_cast<char>(flags));
        out += image.localTable;
        const uint32_t depth = bits < 2 ? 2 : bits;
        const bool ownSize = image.codeSize >= 2 && image.codeSize <= 11;
        const uint32_t minimumCodeSize = ownSize ? image.codeSize : depth;
        out.push_back(static_cast<char>(image.codeSize ? image.codeSize : depth));
        std::string lzw = image.lzw;
        if (lzw.empty()) lzw = gifLzw(codedIndices(image), minimumCodeSize);
        out += subBlocks(lzw);
        out += file.between;
    }
    if (file.trailer) out.push_back(0x3B);
    return out;
}

size_t gifDataStart(const GifFile& file, size_t i) {
    GifFile before = file;
    before.images.resize(i);
    before.trailer = false;
    const GifImage& image = file.images[i];
    return gifBytes(before).size() + (image.control ? 8 : 0) + 10 + image.localTable.size() + 1;
}

uint64_t gifPixelsBeforeCut(const GifFile& file, size_t i, size_t cut) {
    const GifImage& image = file.images[i];
    const uint32_t bits = image.localTable.empty() ? (file.globalTable.empty() ? 1 : tableBits(file.globalTable.size()))
                                                   : tableBits(image.localTable.size());
    const uint32_t minimumCodeSize =
        image.codeSize >= 2 && image.codeSize <= 11 ? image.codeSize : std::max<uint32_t>(bits, 2);
    const std::vector<uint8_t> coded = codedIndices(image);
    const size_t lzwSize = gifLzw(coded, minimumCodeSize).size();
    // The LZW bytes before the cut, sub-block by sub-block of 255.
    size_t bytes = 0;
    for (size_t block = gifDataStart(file, i); bytes < lzwSize && block + 1 < cut; block += 256) {
        bytes += std::min({size_t{255}, lzwSize - bytes, cut - block - 1});
    }
    return gifLzwPixelsIn(coded, minimumCodeSize, bytes);
}

std::string cutPixels(const GifImage& image, const std::string& table, uint64_t written) {
    std::string rgb = rgbOf(image.indices, table);
    const std::vector<uint32_t> rows = image.interlaced ? interlacedRows(image.height) : std::vector<uint32_t>{};
    for (uint64_t n = written; n < uint64_t{image.width} * image.height; ++n) {
        const uint64_t row = n / image.width, column = n % image.width;
        const uint64_t shown = rows.empty() ? n : uint64_t{rows[row]} * image.width + column;
        rgb.replace(shown * 3, 3, 3, '\0');
    }
    return rgb;
}

GifFile gifFile(uint16_t width, uint16_t height, std::string globalTable, std::vector<GifImage> images) {
    GifFile file;
    file.width = width;
    file.height = height;
    file.globalTable = std::move(globalTable);
    file.images = std::move(images);
    return file;
}

GifImage patternImage(uint16_t width, uint16_t height, uint32_t bits, uint32_t seed) {
    GifImage image;
    image.width = width;
    image.height = height;
    uint32_t state = seed * 2654435761u + 12345;
    for (uint32_t i = 0; i < uint32_t{width} * height; ++i) {
        // Runs of repeated indices mixed with noise give the dictionary
        // long and short strings.
        state = state * 1103515245u + 12345;
        const uint32_t value = (state >> 16) % 4 == 0 ? (state >> 8) : (i / 7 + seed);
        image.indices.push_back(static_cast<uint8_t>(value & ((1u << bits) - 1)));
    }
    return image;
}

std::string rgbOf(const std::vector<uint8_t>& indices, const std::string& table) {
    std::string out;
    for (uint8_t i : indices) out += table.substr(size_t{i} * 3, 3);
    return out;
}

}  // namespace zol::test
