// The GIF writer: logical screen, loop extension and one graphic control
// extension plus image per frame, all from 1-, 4- or 8-bit images.
#include <algorithm>

#include "codecs/gif/gif_blocks.h"
#include "codecs/gif/gif_lzw_encoder.h"
#include "codecs/io/cx_file.h"
#include "image/cx_image_gif.h"

namespace zol {

namespace {

using namespace gif;

// Top bit of the packed byte in both the screen and the image descriptor; set, it tells the reader
// that a colour table follows directly.
constexpr uint8_t colourTableFlag = 0x80;

void putByte(CxFile& file, uint8_t value) { file.PutC(value); }

// Low byte first, and just the low 16 bits survive: 320 is written as 0x40 0x01, while 65537 would
// come out as 1.
void putLe16(CxFile& file, uint32_t value) {
    const uint8_t bytes[2] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)};
    file.Write(bytes, 1, 2);
}

// The stored count is the repeats after the first play, hence loops - 1: 3 plays store 2. Both 0
// and 1 clamp to a stored 0, which players read as endless, so AddFrame must leave the block out
// when loops is 1.
void writeLoopExtension(CxFile& file, int32_t loops) {
    static constexpr char identifier[] = "NETSCAPE2.0";
    putByte(file, extensionIntroducer);
    putByte(file, applicationLabel);
    putByte(file, 11);
    file.Write(identifier, 1, 11);
    putByte(file, 3);
    putByte(file, 1);
    putLe16(file, static_cast<uint32_t>(std::clamp(loops - 1, 0, 0xFFFF)));
    putByte(file, 0);
}

}  // namespace

bool CxImageGIF::Encode(CxFile& file) {
    CxImage* self = this;
    // The local table flag has no effect here, because AddFrame never gives the first frame a
    // local table.
    return Encode(&file, &self, 1, true);
}

bool CxImageGIF::Encode(CxFile& file, CxImage* const* images, int count, bool localColourTables) {
    return Encode(&file, images, count, localColourTables);
}

// The null test has to come first, as the later ones call into the image. The returned texts are
// literals, so callers may keep the pointer.
const char* CxImageGIF::frameRefusal(const CxImage* image) {
    if (!image) return "Bad image pointer";
    if (!image->HasBitmap()) return "Empty image";
    if (!image->GetPalette())
        return "CxImageGIF::Encode cannot create animated GIFs with a true color frame. Use DecreaseBpp before";
    return nullptr;
}

bool CxImageGIF::Encode(CxFile* file, CxImage* const* images, int count, bool localColourTables) {
    const char* refusal = nullptr;
    if (!file) {
        refusal = "invalid file pointer";
    } else if (!images || count <= 0 || !images[0]) {
        refusal = "multipage GIF, no images!";
    } else {
        // The whole list is checked before BeginFrames, so a bad image at the end still leaves the
        // file untouched. AddFrame repeats the same test, which is why its result can be ignored
        // below.
        for (int i = 0; i < count && !refusal; ++i) refusal = frameRefusal(images[i]);
    }
    if (refusal) {
        SetLastError(refusal);
        return false;
    }
    BeginFrames(file, localColourTables);
    for (int i = 0; i < count; ++i) AddFrame(images[i]);
    return EndFrames();
}

// State is reset even for a null file, so an AddFrame after a failed begin is refused too. The
// loop count is not reset and may be set until the first frame is added.
bool CxImageGIF::BeginFrames(CxFile* file, bool localColourTables) {
    framesFile_ = file;
    localColourTables_ = localColourTables;
    framesAdded_ = 0;
    framesWritten_ = true;
    if (!file) {
        SetLastError("invalid file pointer");
        return false;
    }
    return true;
}

bool CxImageGIF::AddFrame(CxImage* image) {
    if (!framesFile_) {
        SetLastError("invalid file pointer");
        return false;
    }
    if (const char* refusal = frameRefusal(image)) {
        SetLastError(framesAdded_ == 0 && !image ? "multipage GIF, no images!" : refusal);
        return false;
    }
    // The frame is written through a borrowed view of the image, so its own
    // settings stay as they were.
    CxImageGIF frame;
    frame.MakeGhost(*image);
    if (framesAdded_ == 0) {
        frame.writeScreen(*framesFile_);
        // The count comes from this object, not from the frame view, whose own count is the
        // default 0. The block belongs after the global table and before the first frame.
        if (loops_ != 1) writeLoopExtension(*framesFile_, loops_);
    }
    frame.writeGraphicControl(*framesFile_);
    // writeFrame stands left of the && so that a frame is still written after an earlier one
    // failed. The first frame relies on the global table, which was just made from its own
    // palette.
    framesWritten_ = frame.writeFrame(*framesFile_, framesAdded_ > 0 && localColourTables_) && framesWritten_;
    ++framesAdded_;
    return true;
}

bool CxImageGIF::EndFrames() {
    CxFile* file = framesFile_;
    // Cleared before the checks, so every outcome ends the sequence and the next frame needs a new
    // BeginFrames.
    framesFile_ = nullptr;
    if (!file) {
        SetLastError("invalid file pointer");
        return false;
    }
    if (framesAdded_ == 0) {
        SetLastError("multipage GIF, no images!");
        return false;
    }
    putByte(*file, trailer);
    if (!framesWritten_) SetLastError("Write Error in GIF file");
    return true;
}

void CxImageGIF::writeScreen(CxFile& file) const {
    file.Write("GIF89a", 1, 6);
    putLe16(file, GetWidth());
    putLe16(file, GetHeight());
    const bool hasTable = GetPalette() != nullptr;
    const uint32_t bits = GetBpp();
    // The low three bits give the table size as 2^(n+1), and bits 4-6 the colour resolution: 8
    // bits per pixel gives 0xF7, 4 bits 0xB3, 1 bit 0x80.
    putByte(file, hasTable ? static_cast<uint8_t>(colourTableFlag | ((bits - 1) << 5) | (bits - 1)) : 0x11);
    putByte(file, 0);  // background colour index
    putByte(file, 0);  // pixel aspect ratio
    if (hasTable) writeColourTable(file);
}

void CxImageGIF::writeGraphicControl(CxFile& file) {
    ImageSettings& settings = Settings();
    if (settings.disposal > 4) settings.disposal = 0;
    // Disposal 2 with transparency gives (2 << 2) | 1 = 9. Disposals above 4 have just been turned
    // into 0.
    graphicControl_.flags = static_cast<uint8_t>(((settings.disposal & 7) << 2) | (settings.transparent ? 1 : 0));
    graphicControl_.delayLow = static_cast<uint8_t>(settings.frameDelay);
    graphicControl_.delayHigh = static_cast<uint8_t>(settings.frameDelay >> 8);
    // The index is searched from the transparent colour; the transparentIndex setting is not read
    // here.
    graphicControl_.transparentIndex = GetNearestIndex(settings.transparentColour);

    putByte(file, extensionIntroducer);
    putByte(file, graphicControlLabel);
    putByte(file, sizeof graphicControl_);
    file.Write(&graphicControl_, 1, sizeof graphicControl_);
    putByte(file, 0);
}

bool CxImageGIF::writeFrame(CxFile& file, bool localColourTable) const {
    const ImageSettings& settings = Settings();
    putByte(file, imageSeparator);
    putLe16(file, static_cast<uint32_t>(settings.xOffset));
    putLe16(file, static_cast<uint32_t>(settings.yOffset));
    putLe16(file, GetWidth());
    putLe16(file, GetHeight());
    localColourTable = localColourTable && GetPalette() != nullptr;
    // A 4-bit frame with its own table gives 0x83; 0 makes the reader use the global table.
    putByte(file, localColourTable ? static_cast<uint8_t>(colourTableFlag | (GetBpp() - 1)) : 0);
    if (localColourTable) writeColourTable(file);
    const bool written = writePixels(file);
    // The empty sub-block that ends the image data.
    putByte(file, 0);
    return written;
}

// 2^bits entries as red, green, blue; entries the image lacks are black.
void CxImageGIF::writeColourTable(CxFile& file) const {
    // The count must match the size announced in the packed byte, or the reader would take colours
    // for the next block: 8 bits per pixel means 256 entries, 768 bytes.
    const uint32_t entries = 1u << GetBpp();
    for (uint32_t i = 0; i < entries; ++i) {
        const RgbQuad colour = GetPaletteColor(i);
        const uint8_t rgb[3] = {colour.rgbRed, colour.rgbGreen, colour.rgbBlue};
        file.Write(rgb, 1, 3);
    }
}

// Top row of the picture first, which is the bitmap's last stored row.
bool CxImageGIF::writePixels(CxFile& file) const {
    // GIF allows no code size below 2, so 1-bit images are written with 2 as well.
    const int minCodeSize = std::max<int>(static_cast<int>(GetBpp()), 2);
    putByte(file, static_cast<uint8_t>(minCodeSize));
    GifLzwEncoder lzw;
    gifLzwBegin(lzw, file, minCodeSize);
    const int64_t width = GetWidth();
    // y is signed so that the loop can end at -1.
    for (int64_t y = static_cast<int64_t>(GetHeight()) - 1; y >= 0; --y) {
        for (int64_t x = 0; x < width; ++x) gifLzwPixel(lzw, GetPixelIndex(x, y));
    }
    return gifLzwEnd(lzw);
}

}  // namespace zol
