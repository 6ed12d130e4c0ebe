// The pixel side of the RGBA reader: grey levels, palettes, RGB with and
// without alpha, CMYK and subsampled YCbCr turned into raster pixels (red in
// the low byte, alpha in the high byte).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "codecs/saturating_cast.h"
#include "codecs/tiff/tiff_internal.h"

namespace zol {
namespace {

uint8_t to8(uint16_t v) { return uint8_t((uint32_t(v) + 128) / 257); }

// Unassociated alpha is premultiplied into the colour.
uint32_t premultiply(uint32_t v, uint32_t a) { return (v * a + 127) / 255; }

uint16_t load16(const uint8_t* p) {
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

size_t rowBytes(uint32_t pixels, unsigned samples, unsigned bits) {
    return (uint64_t(pixels) * samples * bits + 7) / 8;
}

// Whole bytes of a row of 1, 2 or 4-bit samples through `expanded` (the
// PerByte pixels of every byte value, first pixel first); the pixels of a
// last partial byte are left to the caller. Returns the pixels drawn.
template <unsigned PerByte>
uint32_t drawWholeBytes(uint32_t* dst, uint32_t w, const uint8_t* src, const uint32_t* expanded) {
    const uint32_t bytes = w / PerByte;
    for (uint32_t i = 0; i < bytes; ++i, dst += PerByte)
        std::memcpy(dst, expanded + size_t(src[i]) * PerByte, PerByte * sizeof(uint32_t));
    return bytes * PerByte;
}

// Grey and palette images: one sample per pixel (bits 1 to 8, or the high
// byte of 16) through a map of packed pixels; 8-bit grey may carry alpha.
// Samples narrower than a byte go a byte at a time through the map expanded
// to every byte value.
class MappedDrawer final : public TiffRgbaDrawer {
public:
    MappedDrawer(std::vector<uint32_t> map, unsigned bits, unsigned samples, bool alpha)
        : map_(std::move(map)), bits_(bits), samples_(samples), alpha_(alpha) {
        if (bits_ == 1 || bits_ == 2 || bits_ == 4) {
            const unsigned per = 8 / bits_, mask = (1u << bits_) - 1;
            expanded_.resize(256 * per);
            for (unsigned v = 0; v < 256; ++v)
                for (unsigned k = 0; k < per; ++k)
                    expanded_[v * per + k] = map_[(v >> (8 - bits_ * (k + 1))) & mask];
        }
    }

    void contig(uint32_t* dst, ptrdiff_t dstStride, uint32_t w, uint32_t h, const uint8_t* src,
                uint32_t srcWidth) const override {
        const size_t stride = rowBytes(srcWidth, samples_, bits_);
        for (uint32_t y = 0; y < h; ++y, dst += dstStride, src += stride) {
            if (!expanded_.empty() && samples_ == 1) {
                uint32_t x = 0;
                switch (bits_) {
                    case 1: x = drawWholeBytes<8>(dst, w, src, expanded_.data()); break;
                    case 2: x = drawWholeBytes<4>(dst, w, src, expanded_.data()); break;
                    default: x = drawWholeBytes<2>(dst, w, src, expanded_.data()); break;
                }
                const unsigned mask = (1u << bits_) - 1;
                for (; x < w; ++x) {
                    const size_t bit = size_t(x) * bits_;
                    dst[x] = map_[(src[bit >> 3] >> (8 - bits_ - (bit & 7))) & mask];
                }
            } else if (bits_ == 16) {
                for (uint32_t x = 0; x < w; ++x) dst[x] = map_[load16(src + size_t(x) * samples_ * 2) >> 8];
            } else if (bits_ == 8) {
                for (uint32_t x = 0; x < w; ++x) {
                    const uint8_t* p = src + size_t(x) * samples_;
                    dst[x] = alpha_ ? (map_[p[0]] & 0x00ffffffu) | (uint32_t(p[1]) << 24) : map_[p[0]];
                }
            } else {
                const unsigned mask = (1u << bits_) - 1;
                for (uint32_t x = 0; x < w; ++x) {
                    const size_t bit = size_t(x) * bits_;
                    dst[x] = map_[(src[bit >> 3] >> (8 - bits_ - (bit & 7))) & mask];
                }
            }
        }
    }

private:
    std::vector<uint32_t> map_;
    std::vector<uint32_t> expanded_;  // 1, 2 and 4 bits: 8 / bits pixels per byte value
    unsigned bits_, samples_;
    bool alpha_;
};

class RgbDrawer final : public TiffRgbaDrawer {
public:
    RgbDrawer(unsigned bits, unsigned samples, int alpha) : bits_(bits), samples_(samples), alpha_(alpha) {}

    void contig(uint32_t* dst, ptrdiff_t dstStride, uint32_t w, uint32_t h, const uint8_t* src,
                uint32_t srcWidth) const override {
        const size_t stride = rowBytes(srcWidth, samples_, bits_);
        if (bits_ == 8 && !alpha_) {
            // The common case, without the per-pixel choices below; three
            // samples a pixel as a constant, so that the loop vectorises.
            if (samples_ == 3) {
                for (uint32_t y = 0; y < h; ++y, dst += dstStride, src += stride) {
                    const uint8_t* p = src;
                    for (uint32_t x = 0; x < w; ++x, p += 3) dst[x] = tiffPack(p[0], p[1], p[2]);
                }
                return;
            }
            for (uint32_t y = 0; y < h; ++y, dst += dstStride, src += stride) {
                const uint8_t* p = src;
                for (uint32_t x = 0; x < w; ++x, p += samples_) dst[x] = tiffPack(p[0], p[1], p[2]);
            }
            return;
        }
        for (uint32_t y = 0; y < h; ++y, dst += dstStride, src += stride) {
            for (uint32_t x = 0; x < w; ++x) {
                uint32_t r, g, b, a = 255;
                if (bits_ == 8) {
                    const uint8_t* p = src + size_t(x) * samples_;
                    r = p[0], g = p[1], b = p[2];
                    if (alpha_) a = p[3];
                } else {
                    const uint8_t* p = src + size_t(x) * samples_ * 2;
                    r = to8(load16(p)), g = to8(load16(p + 2)), b = to8(load16(p + 4));
                    if (alpha_) a = to8(load16(p + 6));
                }
                dst[x] = pixel(r, g, b, a);
            }
        }
    }

    void separate(uint32_t* dst, ptrdiff_t dstStride, uint32_t w, uint32_t h, const uint8_t* const planes[4],
                  uint32_t srcWidth) const override {
        const size_t stride = rowBytes(srcWidth, 1, bits_);
        for (uint32_t y = 0; y < h; ++y, dst += dstStride) {
            const size_t row = size_t(y) * stride;
            for (uint32_t x = 0; x < w; ++x) {
                uint32_t r, g, b, a;
                if (bits_ == 8) {
                    r = planes[0][row + x], g = planes[1][row + x], b = planes[2][row + x], a = planes[3][row + x];
                } else {
                    const size_t at = row + size_t(x) * 2;
                    r = to8(load16(planes[0] + at)), g = to8(load16(planes[1] + at)), b = to8(load16(planes[2] + at));
                    a = alpha_ ? to8(load16(planes[3] + at)) : 255;
                }
                dst[x] = pixel(r, g, b, alpha_ ? a : 255);
            }
        }
    }

private:
    uint32_t pixel(uint32_t r, uint32_t g, uint32_t b, uint32_t a) const {
        if (alpha_ == EXTRASAMPLE_UNASSALPHA) return tiffPack4(premultiply(r, a), premultiply(g, a), premultiply(b, a), a);
        return tiffPack4(r, g, b, a);
    }

    unsigned bits_, samples_;
    int alpha_;
};

// 8-bit CMYK: each colour is its ink's complement darkened by black.
class CmykDrawer final : public TiffRgbaDrawer {
public:
    explicit CmykDrawer(unsigned samples) : samples_(samples) {}

    void contig(uint32_t* dst, ptrdiff_t dstStride, uint32_t w, uint32_t h, const uint8_t* src,
                uint32_t srcWidth) const override {
        const size_t stride = rowBytes(srcWidth, samples_, 8);
        for (uint32_t y = 0; y < h; ++y, dst += dstStride, src += stride)
            for (uint32_t x = 0; x < w; ++x) {
                const uint8_t* p = src + size_t(x) * samples_;
                dst[x] = pixel(p[0], p[1], p[2], p[3]);
            }
    }

    void separate(uint32_t* dst, ptrdiff_t dstStride, uint32_t w, uint32_t h, const uint8_t* const planes[4],
                  uint32_t srcWidth) const override {
        for (uint32_t y = 0; y < h; ++y, dst += dstStride) {
            const size_t row = size_t(y) * srcWidth;
            for (uint32_t x = 0; x < w; ++x)
                dst[x] = pixel(planes[0][row + x], planes[1][row + x], planes[2][row + x], planes[3][row + x]);
        }
    }

private:
    static uint32_t pixel(uint32_t c, uint32_t m, uint32_t ye, uint32_t k) {
        const uint32_t white = 255 - k;
        return tiffPack(white * (255 - c) / 255, white * (255 - m) / 255, white * (255 - ye) / 255);
    }

    unsigned samples_;
};

// 8-bit YCbCr stored in blocks of h × v luma samples followed by Cb and Cr.
// The conversion follows the luma coefficients and the reference black and
// white of the directory, in 16-bit fixed point.
class YCbCrDrawer final : public TiffRgbaDrawer {
public:
    YCbCrDrawer(unsigned hs, unsigned vs, const std::array<float, 3>& luma, const std::array<float, 6>& refBW)
        : hs_(hs), vs_(vs) {
        constexpr double one = 65536.0;
        const double lr = luma[0], lg = luma[1], lb = luma[2];
        const double crR = std::clamp(2 - 2 * lr, 0.0, 2.0);
        const double cbB = std::clamp(2 - 2 * lb, 0.0, 2.0);
        const double crG = std::clamp(lr * (2 - 2 * lr) / lg, 0.0, 2.0);
        const double cbG = std::clamp(lb * (2 - 2 * lb) / lg, 0.0, 2.0);
        // A NaN coefficient (an infinite luma weight) fixes to 0.
        const int32_t fCrR = saturatingCast<int32_t>(crR * one + 0.5), fCbB = saturatingCast<int32_t>(cbB * one + 0.5);
        const int32_t fCrG = -saturatingCast<int32_t>(crG * one + 0.5);
        const int32_t fCbG = -saturatingCast<int32_t>(cbG * one + 0.5);
        auto code = [](double c, double black, double white, double range) {
            const double span = white - black != 0 ? white - black : 1;
            return std::clamp((c - black) * range / span, -128.0 * 32, 128.0 * 32);
        };
        for (int i = 0; i < 256; ++i) {
            const int32_t cr = saturatingCast<int32_t>(code(i - 128, refBW[4] - 128, refBW[5] - 128, 127));
            const int32_t cb = saturatingCast<int32_t>(code(i - 128, refBW[2] - 128, refBW[3] - 128, 127));
            crR_[i] = (fCrR * cr + 32768) >> 16;
            cbB_[i] = (fCbB * cb + 32768) >> 16;
            crG_[i] = fCrG * cr;
            cbG_[i] = fCbG * cb + 32768;
            y_[i] = saturatingCast<int32_t>(code(i, refBW[0], refBW[1], 255));
        }
    }

    uint32_t rowBlock() const override { return vs_; }

    void contig(uint32_t* dst, ptrdiff_t dstStride, uint32_t w, uint32_t h, const uint8_t* src,
                uint32_t srcWidth) const override {
        const size_t blockBytes = size_t(hs_) * vs_ + 2;
        const size_t blocksPerRow = (size_t(srcWidth) + hs_ - 1) / hs_;
        for (uint32_t y = 0; y < h; ++y, dst += dstStride) {
            const uint8_t* band = src + size_t(y / vs_) * blocksPerRow * blockBytes;
            for (uint32_t x = 0; x < w; ++x) {
                const uint8_t* block = band + size_t(x / hs_) * blockBytes;
                const unsigned luma = block[(y % vs_) * hs_ + (x % hs_)];
                dst[x] = pixel(luma, block[blockBytes - 2], block[blockBytes - 1]);
            }
        }
    }

private:
    uint32_t pixel(unsigned luma, unsigned cb, unsigned cr) const {
        const int32_t y = y_[luma];
        const int32_t r = std::clamp(y + crR_[cr], 0, 255);
        const int32_t g = std::clamp(y + int32_t((cbG_[cb] + crG_[cr]) >> 16), 0, 255);
        const int32_t b = std::clamp(y + cbB_[cb], 0, 255);
        return tiffPack(uint32_t(r), uint32_t(g), uint32_t(b));
    }

    unsigned hs_, vs_;
    std::array<int32_t, 256> crR_{}, cbB_{}, crG_{}, cbG_{}, y_{};
};

std::vector<uint32_t> greyMap(unsigned bits, bool minIsWhite) {
    const unsigned range = bits == 16 ? 255u : (1u << bits) - 1;
    std::vector<uint32_t> map(range + 1);
    for (unsigned v = 0; v <= range; ++v) {
        const uint32_t g = (minIsWhite ? range - v : v) * 255 / range;
        map[v] = tiffPack(g, g, g);
    }
    return map;
}

// A colour map whose values all fit in 8 bits is taken as an 8-bit map.
std::vector<uint32_t> paletteMap(TIFF& tif, unsigned bits) {
    const auto& cmap = tif.dir.colormap;
    const size_t n = size_t(1) << bits;
    bool sixteen = false;
    for (const auto& c : cmap)
        for (size_t i = 0; i < n && i < c.size(); ++i) sixteen = sixteen || c[i] >= 256;
    if (!sixteen) TIFFWarning(tif.name.c_str(), "Assuming 8-bit colormap");
    std::vector<uint32_t> map(n, tiffPack(0, 0, 0));
    for (size_t i = 0; i < n && i < cmap[0].size() && i < cmap[1].size() && i < cmap[2].size(); ++i) {
        auto cvt = [&](uint16_t v) { return sixteen ? uint32_t(v >> 8) : uint32_t(v); };
        map[i] = tiffPack(cvt(cmap[0][i]), cvt(cmap[1][i]), cvt(cmap[2][i]));
    }
    return map;
}

}  // namespace

void TiffRgbaDrawer::contig(uint32_t*, ptrdiff_t, uint32_t, uint32_t, const uint8_t*, uint32_t) const {}

void TiffRgbaDrawer::separate(uint32_t*, ptrdiff_t, uint32_t, uint32_t, const uint8_t* const[4], uint32_t) const {}

std::shared_ptr<const TiffRgbaDrawer> tiffPickRgbaDrawer(TIFFRGBAImage& img, char emsg[1024]) {
    TIFF& tif = *img.tif;
    const TiffDirectory& td = tif.dir;
    const unsigned bits = img.bitspersample;
    const unsigned spp = img.samplesperpixel;
    auto refuse = [&] {
        std::snprintf(emsg, 1024, "Can not handle format");
        return nullptr;
    };
    switch (img.photometric) {
        case PHOTOMETRIC_MINISWHITE:
        case PHOTOMETRIC_MINISBLACK:
            if (!img.isContig) return refuse();
            if (img.alpha && !(bits == 8 && spp == 2)) return refuse();
            return std::make_shared<MappedDrawer>(greyMap(bits, img.photometric == PHOTOMETRIC_MINISWHITE), bits, spp,
                                                  img.alpha != 0 && spp == 2);
        case PHOTOMETRIC_PALETTE:
            if (!img.isContig || bits > 8) return refuse();
            return std::make_shared<MappedDrawer>(paletteMap(tif, bits), bits, spp, false);
        case PHOTOMETRIC_RGB:
            if (bits != 8 && bits != 16) return refuse();
            if (img.alpha && spp < 4) return refuse();
            return std::make_shared<RgbDrawer>(bits, spp, img.alpha);
        case PHOTOMETRIC_SEPARATED:
            if (bits != 8) return refuse();
            return std::make_shared<CmykDrawer>(spp);
        case PHOTOMETRIC_YCBCR: {
            const unsigned hs = td.ycbcrSubsampling[0], vs = td.ycbcrSubsampling[1];
            auto ok = [](unsigned v) { return v == 1 || v == 2 || v == 4; };
            if (bits != 8 || !img.isContig || spp != 3 || !ok(hs) || !ok(vs)) return refuse();
            return std::make_shared<YCbCrDrawer>(hs, vs, td.ycbcrCoefficients, td.refBlackWhite);
        }
        default:
            return refuse();
    }
}

}  // namespace zol
