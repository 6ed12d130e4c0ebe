// The in-memory image: a device-independent bitmap (header, colour table and
// bottom-up rows padded to 4 bytes, 24-bit pixels as blue, green, red) plus
// the settings that travel with it between codecs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "codecs/bmp/bitmap_types.h"
#include "image/image_format.h"
#include "platform/text.h"

namespace zol {

class CxFile;
class CxImage;
class Logger;
struct RunContext;
struct TiffDirectoryIndex;

// Largest bitmap block an image object allocates (500 MiB).
constexpr int64_t maxBitmapBytes = 524288000;

struct NearestColourCache {
    bool valid = false;
    RgbQuad colour;
    uint8_t index = 0;
};

struct ImageSettings {
    uint32_t effectiveWidth = 0;    // bytes per pixel row
    uint8_t* pixels = nullptr;      // first pixel row inside the bitmap block
    CxImage* ghost = nullptr;       // the object whose buffers this one borrows
    uint32_t format = FORMAT_UNKNOWN;
    char LastError[256] = {};
    int32_t backgroundIndex = -1;
    RgbQuad backgroundColour;
    uint8_t quality = 75;
    int32_t frameIndex = 0;
    int32_t frameCount = 0;
    int32_t xDpi = 96;
    int32_t yDpi = 96;
    int32_t xOffset = 0;
    int32_t yOffset = 0;
    uint32_t frameDelay = 0;        // hundredths of a second
    uint8_t disposal = 0;
    bool transparent = false;
    int32_t transparentIndex = 0;
    RgbQuad transparentColour;
    uint32_t codecOption[imageFormatCount] = {};
    uint8_t alphaMax = 255;
    bool enabled = true;
    int32_t progress = 0;
    int32_t escape = 0;
    int32_t selectionLeft = 0, selectionTop = 0, selectionRight = 0, selectionBottom = 0;
    NearestColourCache nearest;
};

class CxImage {
public:
    explicit CxImage(uint32_t format = FORMAT_UNKNOWN);
    CxImage(const WString& path, uint32_t format);
    virtual ~CxImage();
    CxImage(const CxImage&) = delete;
    CxImage& operator=(const CxImage&) = delete;

    // A new zeroed bitmap (depth normalised to 1, 4, 8 or 24 bits); null
    // with LastError set when it would exceed the limit or cannot be had.
    uint8_t* Create(uint32_t width, uint32_t height, uint32_t bpp, uint32_t format = FORMAT_UNKNOWN);
    bool Load(const WString& path, uint32_t format);
    bool Decode(CxFile& file, uint32_t format);
    bool Decode(std::FILE* stream, uint32_t format);
    bool Save(const WString& path, uint32_t format);
    bool Encode(CxFile& file, uint32_t format);
    void FreeBitmap();
    void TakeOver(CxImage& other);
    void MakeGhost(const CxImage& source);
    void CopySettings(const CxImage& source);

    // Header and settings.
    uint32_t GetWidth() const { return static_cast<uint32_t>(head_.biWidth); }
    uint32_t GetHeight() const { return static_cast<uint32_t>(head_.biHeight); }
    uint32_t GetBpp() const { return head_.biBitCount; }
    bool HasBitmap() const { return dib_ != nullptr; }
    uint32_t GetFormat() const { return info_.format; }
    const char* GetLastError() const { return info_.LastError; }
    void SetLastError(const char* text);
    // An allocation failed: the text goes to LastError and the object
    // remembers it until the next decode or encode through Decode, Load,
    // Encode or Save, which then throw RunError{rcOutOfMemory} (decoding) or
    // report it (OutOfMemory) instead of trying other codecs.
    void NoteOutOfMemory(const char* text);
    bool OutOfMemory() const { return outOfMemory_; }
    void ClearOutOfMemory() { outOfMemory_ = false; }
    int32_t GetFrameIndex() const { return info_.frameIndex; }
    void SetFrameIndex(int32_t index) { info_.frameIndex = index; }
    int32_t GetFrameCount() const { return info_.frameCount; }
    // The run the object works for (not owned; null: none): its decodes and
    // encodes poll the run's cancellation token and write to the run's log.
    // Outside a run nothing cancels them and they write to the engine's log.
    // The codec objects of a decode or encode take it over.
    void SetRun(const RunContext* run) { run_ = run; }
    const RunContext* Run() const { return run_; }
    // The run's log, or the engine's log outside a run.
    Logger& Log() const;
    // Whether the run's token is raised; never outside a run.
    bool Cancelled() const;
    // A TIFF file's directory index that the TIFF decode fills and reuses
    // (not owned; null: none).
    void SetTiffDirectoryIndex(TiffDirectoryIndex* index) { tiffDirectories_ = index; }
    TiffDirectoryIndex* GetTiffDirectoryIndex() const { return tiffDirectories_; }
    // The size of the file a decode reads: a picture of a file that holds
    // its data may use the larger memory budget (picture_budget.h).
    void SetDecodeInputBytes(uint64_t bytes) { decodeInputBytes_ = bytes; }
    uint64_t DecodeInputBytes() const { return decodeInputBytes_; }
    uint32_t GetEffectiveWidth() const { return info_.effectiveWidth; }
    const BitmapInfoHeader& Header() const { return head_; }
    ImageSettings& Settings() { return info_; }
    const ImageSettings& Settings() const { return info_; }
    uint32_t GetCodecOption(uint32_t format = FORMAT_UNKNOWN) const;

    // Sizes of the bitmap block's parts.
    uint32_t GetPaletteSize() const { return head_.biClrUsed * 4; }
    size_t GetSize() const;
    uint8_t* GetBits(uint32_t row = 0) const;
    RgbQuad* GetPalette() const;

    RgbQuad GetPaletteColor(uint32_t index) const;
    bool SetPaletteColor(uint32_t index, RgbQuad colour);
    void SetStdPalette();
    uint8_t GetNearestIndex(RgbQuad colour);
    bool IsInside(int64_t x, int64_t y) const;
    uint8_t GetPixelIndex(int64_t x, int64_t y) const;
    RgbQuad GetPixelColor(int64_t x, int64_t y) const;
    void SetPixelColor(int64_t x, int64_t y, RgbQuad colour);
    // Stores an index into a 1-, 4- or 8-bit picture (masked to the depth).
    void SetPixelIndex(int64_t x, int64_t y, uint8_t index);

    // Alpha and selection buffers: one byte per pixel, width bytes a row, in
    // the bitmap's row order. Null unless something created them.
    bool AlphaIsValid() const { return alpha_ != nullptr; }
    uint8_t* AlphaGetPointer() const { return alpha_; }
    bool AlphaCreate();  // a fully opaque buffer for the current bitmap
    void AlphaDelete();
    uint8_t AlphaGet(int64_t x, int64_t y) const;  // 0 outside the picture
    void AlphaSet(int64_t x, int64_t y, uint8_t value);
    bool SelectionIsValid() const { return selection_ != nullptr; }
    uint8_t* SelectionGetPointer() const { return selection_; }
    bool SelectionCreate();  // an empty selection for the current bitmap
    void SelectionDelete();

    // Colour reduction to 1, 4 or 8 bits on the fixed tables (black and
    // white, the 16- or the 256-colour table), each pixel to its nearest
    // entry. False without a bitmap, when the image has fewer bits than asked
    // or when the depth asked comes out at 24; true at once when it already
    // has that many. Diffusion, a given table and a colour count are accepted
    // but not used yet. Escape set stops it before the next row; the rows not
    // reached keep entry 0.
    bool DecreaseBpp(uint32_t bpp, bool errorDiffusion = false, const RgbQuad* palette = nullptr,
                     uint32_t colours = 0);

    // Row order reversed (Flip) or each row reversed (Mirror), alpha with it.
    bool Flip();
    bool Mirror();
    // A quarter turn against (left) or with (right) the clock as the picture
    // is shown, bottom row first in the block; alpha turns with it. The
    // destination, when given, takes the turned picture and this object stays
    // as it was. A selection buffer does not travel with these four.
    bool RotateLeft(CxImage* destination = nullptr);
    bool RotateRight(CxImage* destination = nullptr);

protected:
    // The header a decoder fills before it calls Create.
    BitmapInfoHeader& MutableHeader() { return head_; }

private:
    bool isGhost() const { return info_.ghost != nullptr; }
    void freeBuffers();
    // An image of the given size with this object's depth, format, settings,
    // resolution and colour table, zeroed pixels and, when this object has
    // alpha, an opaque alpha buffer. False when any part cannot be had.
    bool blankCopy(CxImage& copy, uint32_t width, uint32_t height) const;
    // RotateLeft (left) or RotateRight.
    bool turnQuarter(bool left, CxImage* destination);

    uint8_t* dib_ = nullptr;  // header, colour table and pixel rows in one block
    BitmapInfoHeader head_;
    ImageSettings info_;
    uint8_t* selection_ = nullptr;
    uint8_t* alpha_ = nullptr;
    void* layers_ = nullptr;
    bool outOfMemory_ = false;
    TiffDirectoryIndex* tiffDirectories_ = nullptr;
    const RunContext* run_ = nullptr;
    uint64_t decodeInputBytes_ = 0;  // see SetDecodeInputBytes; 0: not known
};

}  // namespace zol
