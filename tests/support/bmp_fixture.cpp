#include "bmp_fixture.h"

#include <cmath>

#include "test_support.h"

namespace zol::test {

namespace {

void put16(std::string& s, uint16_t v) {
    s += static_cast<char>(v & 0xFF);
    s += static_cast<char>(v >> 8);
}

void put32(std::string& s, uint32_t v) {
    for (int i = 0; i < 4; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
}

uint32_t paddedRow(int width, int bpp) { return ((uint32_t(width) * bpp + 31) / 32) * 4; }

}  // namespace

std::string buildBmp(const BmpLayout& layout) {
    const bool core = layout.os2 && layout.headerSize == 12;
    const bool shortHeader = layout.os2 && layout.headerSize < 40;
    // Bit fields lie right after the first 40 bytes: after a 40-byte header,
    // inside the longer ones.
    const bool masksInHeader = layout.headerSize >= 52;
    std::string tables;
    if (!masksInHeader) {
        for (uint32_t m : layout.masks) put32(tables, m);
    }
    for (const Rgb& c : layout.palette) {
        tables += static_cast<char>(c.b);
        tables += static_cast<char>(c.g);
        tables += static_cast<char>(c.r);
        if (!core) tables += '\0';
    }
    const uint32_t headerBytes = layout.headerSize < 40 && !shortHeader ? 40 : layout.headerSize;
    const uint32_t offset = layout.pixelOffset.value_or(14 + headerBytes + static_cast<uint32_t>(tables.size()));
    const uint32_t imageSize =
        layout.imageSize.value_or(paddedRow(layout.width, layout.bpp) * static_cast<uint32_t>(layout.height < 0 ? -layout.height : layout.height));

    std::string out = layout.damagedSignature ? "\x07\xE1" : "BM";
    put32(out, 14 + headerBytes + static_cast<uint32_t>(tables.size() + layout.pixelData.size()));
    put32(out, 0);
    put32(out, offset);
    put32(out, layout.headerSize);
    if (core) {
        put16(out, static_cast<uint16_t>(layout.width));
        put16(out, static_cast<uint16_t>(layout.height));
        put16(out, 1);
        put16(out, layout.bpp);
    } else {
        put32(out, static_cast<uint32_t>(layout.width));
        put32(out, static_cast<uint32_t>(layout.height));
        put16(out, 1);
        put16(out, layout.bpp);
        put32(out, layout.compression);
        put32(out, imageSize);
        put32(out, 2835);
        put32(out, 2835);
        put32(out, layout.coloursUsed);
        put32(out, 0);
        if (masksInHeader) {
            for (uint32_t m : layout.masks) put32(out, m);
        }
    }
    out.resize(14 + headerBytes, '\0');
    out += tables;
    if (out.size() < offset) out.resize(offset, '\0');
    return out + layout.pixelData;
}

std::string rows24(int width, int height, const std::function<Rgb(int, int)>& colour) {
    std::string data;
    const uint32_t row = paddedRow(width, 24);
    for (int y = height - 1; y >= 0; --y) {
        std::string line;
        for (int x = 0; x < width; ++x) {
            const Rgb c = colour(x, y);
            line += static_cast<char>(c.b);
            line += static_cast<char>(c.g);
            line += static_cast<char>(c.r);
        }
        line.resize(row, '\0');
        data += line;
    }
    return data;
}

std::string rows8(int width, int height, const std::function<uint8_t(int, int)>& index) {
    std::string data;
    const uint32_t row = paddedRow(width, 8);
    for (int y = height - 1; y >= 0; --y) {
        std::string line;
        for (int x = 0; x < width; ++x) line += static_cast<char>(index(x, y));
        line.resize(row, '\0');
        data += line;
    }
    return data;
}

Picture readBitmap24(const std::filesystem::path& path) {
    const std::string f = readFile(path);
    Picture p;
    if (f.size() < 54) return p;
    const auto* b = reinterpret_cast<const uint8_t*>(f.data());
    const auto le32 = [&](size_t at) {
        return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
    };
    p.width = le32(18);
    p.height = le32(22);
    const size_t row = (size_t{p.width} * 3 + 3) / 4 * 4;
    for (uint32_t y = 0; y < p.height; ++y) {
        const size_t start = 54 + (p.height - 1 - y) * row;
        for (uint32_t x = 0; x < p.width; ++x) {
            const size_t at = start + 3 * x;
            p.pixels.push_back(at + 2 < f.size() ? Rgb{b[at + 2], b[at + 1], b[at]} : Rgb{});
        }
    }
    return p;
}

Rgb pattern(int x, int y) {
    return {static_cast<uint8_t>(x * 37 + 5), static_cast<uint8_t>(y * 59 + 9), static_cast<uint8_t>((x ^ y) * 13 + 1)};
}

namespace {
uint8_t wave(double v) { return static_cast<uint8_t>(std::lround(128 + 90 * std::sin(v))); }
}  // namespace

Rgb smoothPicture(int x, int y) {
    return {wave(0.19 * x + 0.07 * y), wave(0.11 * x - 0.13 * y + 1), wave(0.05 * x + 0.23 * y + 2)};
}

}  // namespace zol::test
