#include "image/cx_image_gif.h"

namespace zol {

namespace {

// The decoded indices straight into the image object's bottom-up rows.
class ImageSink final : public GifImageSink {
public:
    explicit ImageSink(CxImage& image) : image_(image) {}

    bool Begin(const GifImageInfo& info) override {
        if (!image_.Create(info.width, info.height, 8, FORMAT_GIF)) return false;  // Create set the text
        const std::vector<uint8_t>& table = *info.table;
        for (size_t i = 0; i * 3 + 2 < table.size(); ++i) {
            image_.SetPaletteColor(static_cast<uint32_t>(i), RgbQuad{table[i * 3 + 2], table[i * 3 + 1], table[i * 3], 0});
        }
        ImageSettings& s = image_.Settings();
        s.xOffset = info.left;
        s.yOffset = info.top;
        s.frameDelay = info.hasControl ? info.delay : 0;
        s.disposal = info.hasControl ? (info.controlFlags >> 2) & 7 : 0;
        s.transparent = info.hasControl && (info.controlFlags & 1);
        s.transparentIndex = s.transparent ? info.transparentIndex : 0;
        if (s.transparent) s.transparentColour = image_.GetPaletteColor(info.transparentIndex);
        height_ = info.height;
        return true;
    }
    uint8_t* Row(uint32_t y) override { return image_.GetBits(height_ - 1 - y); }

private:
    CxImage& image_;
    uint32_t height_ = 0;
};

}  // namespace

bool decodeGif(CxFile& file, CxImage& image, int32_t frameIndex, GifFileFacts& facts) {
    ImageSink sink(image);
    const char* error = nullptr;
    const bool ok = decodeGif(file, sink, frameIndex, facts, error);
    if (!ok && error) image.SetLastError(error);
    image.Settings().frameCount = facts.frameCount;
    return ok;
}

// The image selected by frameIndex; the file's loop block sets the loop
// count as the writer counts it (0 for ever, else plays + 1; 1 without one).
bool CxImageGIF::Decode(CxFile& file) {
    GifFileFacts facts;
    const bool decoded = decodeGif(file, *this, GetFrameIndex(), facts);
    SetLoops(!facts.looping ? 1 : facts.loopCount == 0 ? 0 : int32_t{facts.loopCount} + 1);
    return decoded;
}

}  // namespace zol
