// Flipping, mirroring and quarter turns of the image object.
#include <cstring>
#include <type_traits>

#include "image/cx_image.h"

namespace zol {

namespace {

// Pixel rows of a bitmap or of an alpha buffer.
struct Rows {
    uint8_t* base;
    size_t stride;
    uint8_t* row(uint32_t y) const { return base + size_t{y} * stride; }
};

// Copies pixel fromX of one row to pixel toX of another at the given depth.
template <uint32_t Bpp>
void copyPixel(const uint8_t* from, uint32_t fromX, uint8_t* to, uint32_t toX) {
    if constexpr (Bpp == 24) {
        std::memcpy(to + size_t{toX} * 3, from + size_t{fromX} * 3, 3);
    } else if constexpr (Bpp == 8) {
        to[toX] = from[fromX];
    } else if constexpr (Bpp == 4) {
        const uint32_t value = (from[fromX >> 1] >> ((fromX & 1) ? 0 : 4)) & 0x0F;
        const uint32_t shift = (toX & 1) ? 0 : 4;
        to[toX >> 1] = static_cast<uint8_t>((to[toX >> 1] & ~(0x0Fu << shift)) | (value << shift));
    } else {
        static_assert(Bpp == 1);
        const uint32_t value = (from[fromX >> 3] >> (7 - (fromX & 7))) & 1;
        const uint32_t shift = 7 - (toX & 7);
        to[toX >> 3] = static_cast<uint8_t>((to[toX >> 3] & ~(1u << shift)) | (value << shift));
    }
}

template <uint32_t Bpp>
void mirrorRows(Rows from, Rows to, uint32_t width, uint32_t height) {
    for (uint32_t y = 0; y < height; ++y) {
        const uint8_t* source = from.row(y);
        uint8_t* target = to.row(y);
        for (uint32_t x = 0; x < width; ++x) copyPixel<Bpp>(source, width - 1 - x, target, x);
    }
}

// New pixel (x, y) takes old pixel (y, old height - 1 - x), a column of the
// new picture at a time; the old height is the new width.
template <uint32_t Bpp>
void turnLeft(Rows from, Rows to, uint32_t newWidth, uint32_t newHeight, int32_t* progress) {
    for (uint32_t x = 0; x < newWidth; ++x) {
        if (progress) *progress = static_cast<int32_t>(uint64_t{x} * 100 / newWidth);
        const uint8_t* source = from.row(newWidth - 1 - x);
        for (uint32_t y = 0; y < newHeight; ++y) copyPixel<Bpp>(source, y, to.row(y), x);
    }
}

// New pixel (x, y) takes old pixel (old width - 1 - y, x), a row of the new
// picture at a time; the old width is the new height.
template <uint32_t Bpp>
void turnRight(Rows from, Rows to, uint32_t newWidth, uint32_t newHeight, int32_t* progress) {
    for (uint32_t y = 0; y < newHeight; ++y) {
        if (progress) *progress = static_cast<int32_t>(uint64_t{y} * 100 / newHeight);
        uint8_t* target = to.row(y);
        for (uint32_t x = 0; x < newWidth; ++x) copyPixel<Bpp>(from.row(x), newHeight - 1 - y, target, x);
    }
}

// Runs body with the depth as a compile-time constant.
template <typename Body>
void atDepth(uint32_t bpp, Body body) {
    switch (bpp) {
        case 1: body(std::integral_constant<uint32_t, 1>{}); break;
        case 4: body(std::integral_constant<uint32_t, 4>{}); break;
        case 8: body(std::integral_constant<uint32_t, 8>{}); break;
        default: body(std::integral_constant<uint32_t, 24>{}); break;
    }
}

}  // namespace

bool CxImage::blankCopy(CxImage& copy, uint32_t width, uint32_t height) const {
    copy.CopySettings(*this);
    if (!copy.Create(width, height, head_.biBitCount, info_.format)) return false;
    copy.head_.biXPelsPerMeter = head_.biXPelsPerMeter;
    copy.head_.biYPelsPerMeter = head_.biYPelsPerMeter;
    copy.head_.biClrImportant = head_.biClrImportant;
    storeInfoHeader(copy.head_, copy.dib_);
    const uint32_t entries = head_.biClrUsed < copy.head_.biClrUsed ? head_.biClrUsed : copy.head_.biClrUsed;
    if (entries) std::memcpy(copy.GetPalette(), GetPalette(), size_t{entries > 256 ? 256 : entries} * 4);
    return !alpha_ || copy.AlphaCreate();
}

bool CxImage::Flip() {
    if (!dib_ || isGhost()) return false;
    CxImage flipped;
    if (!blankCopy(flipped, GetWidth(), GetHeight())) return false;
    const uint32_t height = GetHeight();
    const Rows from{info_.pixels, info_.effectiveWidth};
    const Rows to{flipped.info_.pixels, flipped.info_.effectiveWidth};
    for (uint32_t r = 0; r < height; ++r) std::memcpy(to.row(r), from.row(height - 1 - r), from.stride);
    if (alpha_) {
        const Rows alphaFrom{alpha_, GetWidth()};
        const Rows alphaTo{flipped.alpha_, GetWidth()};
        for (uint32_t r = 0; r < height; ++r) {
            std::memcpy(alphaTo.row(r), alphaFrom.row(height - 1 - r), alphaFrom.stride);
        }
    }
    TakeOver(flipped);
    return true;
}

bool CxImage::Mirror() {
    if (!dib_ || isGhost()) return false;
    CxImage mirrored;
    if (!blankCopy(mirrored, GetWidth(), GetHeight())) return false;
    const uint32_t width = GetWidth();
    const uint32_t height = GetHeight();
    const Rows from{info_.pixels, info_.effectiveWidth};
    const Rows to{mirrored.info_.pixels, mirrored.info_.effectiveWidth};
    atDepth(head_.biBitCount, [&](auto depth) { mirrorRows<decltype(depth)::value>(from, to, width, height); });
    if (alpha_) mirrorRows<8>(Rows{alpha_, width}, Rows{mirrored.alpha_, width}, width, height);
    TakeOver(mirrored);
    return true;
}

bool CxImage::RotateLeft(CxImage* destination) { return turnQuarter(true, destination); }

bool CxImage::RotateRight(CxImage* destination) { return turnQuarter(false, destination); }

bool CxImage::turnQuarter(bool left, CxImage* destination) {
    if (!dib_ || isGhost() || (destination && destination->isGhost())) return false;
    const uint32_t newWidth = GetHeight();
    const uint32_t newHeight = GetWidth();
    CxImage turned;
    if (!blankCopy(turned, newWidth, newHeight)) return false;
    const Rows from{info_.pixels, info_.effectiveWidth};
    const Rows to{turned.info_.pixels, turned.info_.effectiveWidth};
    atDepth(head_.biBitCount, [&](auto depth) {
        constexpr uint32_t bpp = decltype(depth)::value;
        (left ? turnLeft<bpp> : turnRight<bpp>)(from, to, newWidth, newHeight, &info_.progress);
    });
    if (alpha_) {
        (left ? turnLeft<8> : turnRight<8>)(Rows{alpha_, GetWidth()}, Rows{turned.alpha_, newWidth}, newWidth,
                                            newHeight, nullptr);
    }
    turned.info_.progress = info_.progress;
    (destination ? *destination : *this).TakeOver(turned);
    return true;
}

}  // namespace zol
