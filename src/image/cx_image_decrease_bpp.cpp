// Colour reduction of the image object onto the fixed colour tables.
#include <cstring>
#include <vector>

#include "image/cx_image.h"

namespace zol {

namespace {

// Remembers nearest-entry answers for many colours at once, so a photograph
// searches the table about once per distinct colour rather than once per
// pixel whose left neighbour differs. Answers come from GetNearestIndex
// unchanged. A slot holds the colour as 0xRRGGBB shifted up by eight with the
// entry in the low byte; an empty slot reads as black at entry 0, which is
// what the search gives black anyway.
class NearestMemo {
public:
    NearestMemo(CxImage& target, uint64_t pixels) : target_(target) {
        while (bits_ < 16 && (uint64_t{1} << bits_) < pixels) ++bits_;
        slots_.assign(size_t{1} << bits_, 0);
    }

    uint8_t indexOf(RgbQuad colour) {
        const uint32_t rgb = uint32_t{colour.rgbRed} << 16 | uint32_t{colour.rgbGreen} << 8 | colour.rgbBlue;
        uint32_t& slot = slots_[(rgb * 2654435761u) >> (32 - bits_)];
        if (slot >> 8 != rgb) slot = rgb << 8 | target_.GetNearestIndex(colour);
        return static_cast<uint8_t>(slot);
    }

private:
    CxImage& target_;
    uint32_t bits_ = 8;
    std::vector<uint32_t> slots_;
};

}  // namespace

bool CxImage::DecreaseBpp(uint32_t bpp, bool, const RgbQuad*, uint32_t) {
    if (!dib_ || isGhost() || head_.biBitCount < bpp) return false;
    if (head_.biBitCount == bpp) return true;

    const uint32_t width = GetWidth();
    const uint32_t height = GetHeight();
    CxImage reduced;
    reduced.CopySettings(*this);
    if (!reduced.Create(width, height, bpp, info_.format)) return false;
    reduced.head_.biXPelsPerMeter = head_.biXPelsPerMeter;
    reduced.head_.biYPelsPerMeter = head_.biYPelsPerMeter;
    storeInfoHeader(reduced.head_, reduced.dib_);
    const size_t planeSize = size_t{width} * height;
    if (selection_) {
        if (!reduced.SelectionCreate()) return false;
        std::memcpy(reduced.selection_, selection_, planeSize);
    }
    if (alpha_) {
        if (!reduced.AlphaCreate()) return false;
        std::memcpy(reduced.alpha_, alpha_, planeSize);
    }

    switch (reduced.GetBpp()) {
        case 1:
            reduced.SetPaletteColor(0, RgbQuad{0, 0, 0, 0});
            reduced.SetPaletteColor(1, RgbQuad{255, 255, 255, 0});
            break;
        case 4:
        case 8: reduced.SetStdPalette(); break;
        default: return false;  // 24 bits asked of a deeper picture: nothing to reduce onto
    }

    // A paletted source has at most 256 colours: each entry is looked up once.
    const bool paletted = head_.biClrUsed != 0;
    uint8_t entryMap[256] = {};
    for (uint32_t i = 0; paletted && i < (1u << head_.biBitCount); ++i) {
        entryMap[i] = reduced.GetNearestIndex(GetPaletteColor(i));
    }
    NearestMemo memo(reduced, paletted ? 0 : uint64_t{width} * height);

    for (uint32_t y = 0; y < height; ++y) {
        if (info_.escape) break;
        info_.progress = static_cast<int32_t>(uint64_t{y} * 100 / height);
        if (paletted) {
            for (uint32_t x = 0; x < width; ++x) reduced.SetPixelIndex(x, y, entryMap[GetPixelIndex(x, y)]);
            continue;
        }
        const uint8_t* source = info_.pixels + size_t{y} * info_.effectiveWidth;
        for (uint32_t x = 0; x < width; ++x, source += 3) {
            RgbQuad colour;
            colour.rgbBlue = source[0];
            colour.rgbGreen = source[1];
            colour.rgbRed = source[2];
            reduced.SetPixelIndex(x, y, memo.indexOf(colour));
        }
    }

    // The caller watches this object's progress and escape; they stay as left.
    reduced.info_.progress = info_.progress;
    reduced.info_.escape = info_.escape;
    TakeOver(reduced);
    return true;
}

}  // namespace zol
