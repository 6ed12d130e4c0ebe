// Finds the images of a GIF file without trusting its structure: a broken
// header and damaged blocks between the images are passed over byte by
// byte, and every image found is decoded (GifFrame). An image the file
// ends in keeps what its data that is there decodes to.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "codecs/gif/gif_frame.h"
#include "platform/text.h"
#include "run/cancel_token.h"

namespace zol {

class GifInput;

// A logical screen side above this is repaired.
constexpr uint32_t MAX_GIF_SCREEN_SIDE = 5000;
// The frame count is 8 bits: the scan stops at this many frames, which is
// also the most frames one run writes.
constexpr uint32_t MAX_GIF_FRAMES = 255;

class GifScanner {
public:
    // The frames it finds poll cancel while they decode.
    explicit GifScanner(CancelToken cancel = {}) : cancel_(cancel) {}

    // Scans the file at path; a file that cannot be opened has no frames.
    // Throws RunError{rcCancelled} when the token is raised while decoding
    // and RunError{rcOutOfMemory} when a frame's pixels cannot be had. With
    // releasePixels every frame lets its pixels go once the scan has its
    // size (GifFrame::DecodeAgain brings them back), so that the frames of
    // a file never take memory together.
    void Scan(const WString& path, bool releasePixels = false);
    void Scan(GifInput& input, bool releasePixels = false);

    const std::vector<std::unique_ptr<GifFrame>>& Frames() const { return frames_; }
    uint8_t FrameCount() const { return frameCount_; }
    // Red, green, blue triplets; empty when the file has no global table.
    const std::vector<uint8_t>& GlobalColourTable() const { return globalTable_; }
    uint32_t GlobalBits() const { return globalBits_; }
    // Whether an image was found after MAX_GIF_FRAMES frames (the scan
    // stopped there, logging so).
    bool FrameLimitReached() const { return limitReached_; }
    // The logical screen after its repairs and the frames' corrections.
    uint32_t ScreenWidth() const { return screenWidth_; }
    uint32_t ScreenHeight() const { return screenHeight_; }

private:
    // Reads and decodes the image whose separator is at p. False when the
    // scan ends there; otherwise resume is where it goes on.
    bool scanImage(GifInput& input, uint64_t p, uint64_t& resume);

    CancelToken cancel_;
    std::vector<std::unique_ptr<GifFrame>> frames_;
    bool releasePixels_ = false;
    bool limitReached_ = false;
    uint8_t frameCount_ = 0;
    std::vector<uint8_t> globalTable_;
    uint32_t globalBits_ = 1;
    uint32_t screenWidth_ = 0;
    uint32_t screenHeight_ = 0;
};

}  // namespace zol
