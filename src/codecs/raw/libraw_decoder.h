// The LibRaw state of one decode, with the options and handlers this
// system decodes with.
#pragma once

#include <libraw.h>

#include <memory>

#include "codecs/raw/openmp_single_thread.h"
#include "codecs/raw/raw_boundaries.h"

namespace zol {

// LibRaw knows the input by this name in its messages (the stream has none).
inline constexpr const char* rawInputName = "CxImageRAW";

struct ProcessedImageRelease {
    void operator()(libraw_processed_image_t* image) const { LibRaw::dcraw_clear_mem(image); }
};
// LibRaw's 8-bit output picture: rows top first, samples R, G, B (or one
// grey sample), the flip applied.
using ProcessedImage = std::unique_ptr<libraw_processed_image_t, ProcessedImageRelease>;

// Owns the LibRaw object (large, so on the heap); destroying the decoder
// releases everything LibRaw holds. The options are dcraw_emu's defaults
// (8-bit output, gamma 2.222 with toe slope 4.5, automatic brightness,
// daylight white balance) with the interpolation quality given. LibRaw
// works alone on the thread that made the decoder (see OpenMpSingleThread);
// use the decoder on that thread.
class LibRawDecoder {
public:
    // Null when the state cannot be allocated.
    static std::unique_ptr<LibRawDecoder> create(int quality);
    ~LibRawDecoder();
    LibRawDecoder(const LibRawDecoder&) = delete;
    LibRawDecoder& operator=(const LibRawDecoder&) = delete;

    // LibRaw's identification over the stream (open_datastream); the
    // stream must outlive the decoder.
    int identify(LibRaw_abstract_datastream& stream);
    // The raw loader (unpack).
    int unpack();
    // Everything from colour scaling to stretching (dcraw_process), its
    // progress going to the tracker; LIBRAW_CANCELLED_BY_CALLBACK when the
    // tracker's listener stopped it.
    int process(RawBoundaryTracker& tracker);
    // The 8-bit gamma-corrected picture with the flip applied; null with
    // error set when LibRaw cannot make it.
    ProcessedImage makeImage(int& error);

    const libraw_iparams_t& identification() const { return raw_->imgdata.idata; }
    const libraw_image_sizes_t& sizes() const { return raw_->imgdata.sizes; }
    // "CxImageRAW: Out of memory in ..." once LibRaw reported running out
    // of memory, else empty.
    const char* memoryMessage() const { return memoryMessage_; }

private:
    explicit LibRawDecoder(std::unique_ptr<LibRaw> raw);
    static void onMemoryError(void* self, const char* file, const char* where);
    static void onDataError(void* self, const char* file, int offset);
    static int onProgress(void* self, LibRaw_progress stage, int iteration, int expected);

    OpenMpSingleThread singleThread_;  // before LibRaw: set while LibRaw exists
    std::unique_ptr<LibRaw> raw_;
    RawBoundaryTracker* tracker_ = nullptr;
    bool dataErrorReported_ = false;
    char memoryMessage_[256] = {};
};

}  // namespace zol
