#include "image/cx_image.h"

#include <cstdlib>
#include <cstring>

#include "codecs/picture_budget.h"
#include "diagnostics/logger.h"
#include "platform/memory.h"
#include "run/run_context.h"

namespace zol {

namespace {
// Bitmaps from this size on are given the large-page hint.
constexpr uint64_t largeBitmapBytes = uint64_t{8} << 20;
}  // namespace

CxImage::CxImage(uint32_t format) {
    info_.format = format;
    head_.biXPelsPerMeter = pixelsPerMetre(info_.xDpi);
    head_.biYPelsPerMeter = pixelsPerMetre(info_.yDpi);
}

CxImage::CxImage(const WString& path, uint32_t format) : CxImage(format) { Load(path, format); }

CxImage::~CxImage() { FreeBitmap(); }

void CxImage::SetLastError(const char* text) {
    std::snprintf(info_.LastError, sizeof info_.LastError, "%s", text ? text : "");
}

void CxImage::NoteOutOfMemory(const char* text) {
    SetLastError(text);
    outOfMemory_ = true;
}

void CxImage::freeBuffers() {
    std::free(selection_);
    std::free(alpha_);
    std::free(dib_);
    selection_ = nullptr;
    alpha_ = nullptr;
    dib_ = nullptr;
}

void CxImage::FreeBitmap() {
    if (isGhost()) return;
    freeBuffers();
    info_.pixels = nullptr;
}

uint8_t* CxImage::Create(uint32_t width, uint32_t height, uint32_t bpp, uint32_t format) {
    FreeBitmap();
    bpp = bpp <= 1 ? 1 : bpp <= 4 ? 4 : bpp <= 8 ? 8 : 24;
    const uint32_t colours = bpp == 1 ? 2 : bpp == 4 ? 16 : bpp == 8 ? 256 : 0;

    const uint64_t effectiveWidth = ((uint64_t{width} * bpp + 31) / 32) * 4;
    const uint64_t imageSize = effectiveWidth * height;
    const uint64_t total = 40 + uint64_t{colours} * 4 + imageSize;
    if (total >= static_cast<uint64_t>(maxBitmapBytes)) {
        SetLastError("CxImage::Create Too big memory size for alloc");
        return nullptr;
    }
    if (!PictureFitsBudget(width, height, PICTURE_BYTES_PER_PIXEL, decodeInputBytes_)) {
        LogBudgetRefusal(Log(), "CxImage::Create()", width, height, decodeInputBytes_);
        SetLastError("CxImage::Create Too big memory size for alloc");
        return nullptr;
    }

    head_.biSize = 40;
    head_.biWidth = static_cast<int32_t>(width);
    head_.biHeight = static_cast<int32_t>(height);
    head_.biPlanes = 1;
    head_.biBitCount = static_cast<uint16_t>(bpp);
    head_.biCompression = 0;
    head_.biSizeImage = static_cast<uint32_t>(imageSize);
    head_.biClrUsed = colours;
    head_.biClrImportant = 0;
    info_.effectiveWidth = static_cast<uint32_t>(effectiveWidth);
    info_.format = format;
    info_.nearest.valid = false;

    dib_ = static_cast<uint8_t*>(std::calloc(static_cast<size_t>(total), 1));
    if (!dib_) {
        NoteOutOfMemory("CxImage::Create can't allocate memory");
        return nullptr;
    }
    // A large bitmap comes as fresh zero pages that the decoder writes
    // first: large pages make that thousands of page faults fewer.
    if (total >= largeBitmapBytes) platform::adviseLargePages(dib_, static_cast<size_t>(total));
    storeInfoHeader(head_, dib_);
    info_.pixels = dib_ + 40 + colours * 4;
    return dib_;
}

void CxImage::TakeOver(CxImage& other) {
    freeBuffers();
    head_ = other.head_;
    info_ = other.info_;
    dib_ = other.dib_;
    selection_ = other.selection_;
    alpha_ = other.alpha_;
    layers_ = other.layers_;
    other.dib_ = nullptr;
    other.selection_ = nullptr;
    other.alpha_ = nullptr;
    other.layers_ = nullptr;
    other.head_ = BitmapInfoHeader{};
    other.info_ = ImageSettings{};
    other.info_.pixels = nullptr;
}

void CxImage::MakeGhost(const CxImage& source) {
    run_ = source.run_;
    head_ = source.head_;
    info_ = source.info_;
    dib_ = source.dib_;
    selection_ = source.selection_;
    alpha_ = source.alpha_;
    layers_ = source.layers_;
    info_.ghost = const_cast<CxImage*>(&source);
}

Logger& CxImage::Log() const { return run_ ? run_->log : engineLog(); }

bool CxImage::Cancelled() const { return run_ && run_->cancelled(); }

void CxImage::CopySettings(const CxImage& source) {
    if (!dib_) info_ = source.info_;
}

uint32_t CxImage::GetCodecOption(uint32_t format) const {
    if (format == FORMAT_UNKNOWN) format = info_.format;
    return format < imageFormatCount ? info_.codecOption[format] : 0;
}

size_t CxImage::GetSize() const { return 40 + size_t{GetPaletteSize()} + head_.biSizeImage; }

uint8_t* CxImage::GetBits(uint32_t row) const {
    if (!dib_) return nullptr;
    if (row == 0) return info_.pixels;
    if (row >= GetHeight()) return nullptr;
    return info_.pixels + size_t{row} * info_.effectiveWidth;
}

RgbQuad* CxImage::GetPalette() const {
    return dib_ && head_.biClrUsed ? reinterpret_cast<RgbQuad*>(dib_ + 40) : nullptr;
}

RgbQuad CxImage::GetPaletteColor(uint32_t index) const {
    const RgbQuad* palette = GetPalette();
    return palette && index < head_.biClrUsed ? palette[index] : RgbQuad{};
}

bool CxImage::SetPaletteColor(uint32_t index, RgbQuad colour) {
    RgbQuad* palette = GetPalette();
    if (!palette || index >= head_.biClrUsed) return false;
    palette[index] = colour;
    info_.nearest.valid = false;
    return true;
}

bool CxImage::IsInside(int64_t x, int64_t y) const { return x >= 0 && y >= 0 && x < GetWidth() && y < GetHeight(); }

uint8_t CxImage::GetPixelIndex(int64_t x, int64_t y) const {
    if (!dib_ || head_.biClrUsed == 0) return 0;
    if (!IsInside(x, y)) {
        return info_.backgroundIndex >= 0 ? static_cast<uint8_t>(info_.backgroundIndex)
                                          : (head_.biSizeImage ? info_.pixels[0] : 0);
    }
    const uint8_t* row = info_.pixels + static_cast<size_t>(y) * info_.effectiveWidth;
    switch (head_.biBitCount) {
        case 8: return row[x];
        case 4: return static_cast<uint8_t>((row[x >> 1] >> ((x & 1) ? 0 : 4)) & 0x0F);
        case 1: return static_cast<uint8_t>((row[x >> 3] >> (7 - (x & 7))) & 0x01);
        default: return 0;
    }
}

RgbQuad CxImage::GetPixelColor(int64_t x, int64_t y) const {
    if (!dib_ || !IsInside(x, y)) return info_.backgroundColour;
    if (head_.biClrUsed) return GetPaletteColor(GetPixelIndex(x, y));
    const size_t offset = static_cast<size_t>(y) * info_.effectiveWidth + static_cast<size_t>(x) * 3;
    const size_t pixelStart = static_cast<size_t>(info_.pixels - dib_);
    if (pixelStart + offset + 3 > GetSize()) return info_.backgroundColour;
    const uint8_t* p = info_.pixels + offset;
    RgbQuad colour;
    colour.rgbBlue = p[0];
    colour.rgbGreen = p[1];
    colour.rgbRed = p[2];
    return colour;
}

void CxImage::SetPixelColor(int64_t x, int64_t y, RgbQuad colour) {
    if (!dib_ || !IsInside(x, y)) return;
    uint8_t* row = info_.pixels + static_cast<size_t>(y) * info_.effectiveWidth;
    if (head_.biClrUsed) {
        SetPixelIndex(x, y, GetNearestIndex(colour));
        return;
    }
    uint8_t* p = row + static_cast<size_t>(x) * 3;
    p[0] = colour.rgbBlue;
    p[1] = colour.rgbGreen;
    p[2] = colour.rgbRed;
}

void CxImage::SetPixelIndex(int64_t x, int64_t y, uint8_t index) {
    if (!dib_ || head_.biClrUsed == 0 || !IsInside(x, y)) return;
    uint8_t* row = info_.pixels + static_cast<size_t>(y) * info_.effectiveWidth;
    switch (head_.biBitCount) {
        case 8: row[x] = index; break;
        case 4: {
            const int shift = (x & 1) ? 0 : 4;
            row[x >> 1] = static_cast<uint8_t>((row[x >> 1] & ~(0x0F << shift)) | ((index & 0x0F) << shift));
            break;
        }
        case 1: {
            const int shift = 7 - static_cast<int>(x & 7);
            row[x >> 3] = static_cast<uint8_t>((row[x >> 3] & ~(1 << shift)) | ((index & 1) << shift));
            break;
        }
        default: break;
    }
}

namespace {

// One byte per pixel of the current picture, or null when there is none.
uint8_t* newPlane(const BitmapInfoHeader& head, bool hasBitmap, uint8_t fill) {
    if (!hasBitmap || head.biWidth <= 0 || head.biHeight <= 0) return nullptr;
    const size_t size = static_cast<size_t>(head.biWidth) * static_cast<size_t>(head.biHeight);
    auto* plane = static_cast<uint8_t*>(std::malloc(size));
    if (plane) std::memset(plane, fill, size);
    return plane;
}

}  // namespace

bool CxImage::AlphaCreate() {
    if (alpha_) return true;
    if (isGhost()) return false;
    alpha_ = newPlane(head_, dib_ != nullptr, 255);
    return alpha_ != nullptr;
}

void CxImage::AlphaDelete() {
    if (!isGhost()) std::free(alpha_);
    alpha_ = nullptr;
}

uint8_t CxImage::AlphaGet(int64_t x, int64_t y) const {
    if (!alpha_ || !IsInside(x, y)) return 0;
    return alpha_[static_cast<size_t>(y) * GetWidth() + static_cast<size_t>(x)];
}

void CxImage::AlphaSet(int64_t x, int64_t y, uint8_t value) {
    if (alpha_ && IsInside(x, y)) alpha_[static_cast<size_t>(y) * GetWidth() + static_cast<size_t>(x)] = value;
}

bool CxImage::SelectionCreate() {
    if (selection_) return true;
    if (isGhost()) return false;
    selection_ = newPlane(head_, dib_ != nullptr, 0);
    return selection_ != nullptr;
}

void CxImage::SelectionDelete() {
    if (!isGhost()) std::free(selection_);
    selection_ = nullptr;
}

}  // namespace zol
