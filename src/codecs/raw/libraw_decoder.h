// The LibRaw state of one decode, with the options and handlers this
// system decodes with, over LibRaw's C functions.
#pragma once

#include <memory>
#include <string>

#include "codecs/raw/libraw_functions.h"
#include "codecs/raw/openmp_single_thread.h"
#include "codecs/raw/raw_boundaries.h"
#include "codecs/raw/raw_demand.h"
#include "codecs/raw/raw_input.h"

namespace zol {

class CxFile;

// LibRaw knows the input by this name in its messages (the buffer has none).
inline constexpr const char* rawInputName = "CxImageRAW";

struct ProcessedImageRelease {
    void (*clear)(libraw_processed_image_t*) = nullptr;
    void operator()(libraw_processed_image_t* image) const { clear(image); }
};
// LibRaw's 8-bit output picture: rows top first, samples R, G, B (or one
// grey sample), the flip applied.
using ProcessedImage = std::unique_ptr<libraw_processed_image_t, ProcessedImageRelease>;

// The picture size identification found, before the flip is applied.
struct RawPictureSize {
    uint32_t width = 0, height = 0;
    bool swapsAxes = false;  // the flip turns the picture by 90 degrees
};

// Owns LibRaw's state (libraw_init ... libraw_close) and the input bytes it
// reads; destroying the decoder releases everything LibRaw holds. The
// options are dcraw_emu's defaults (8-bit output, gamma 2.222 with toe
// slope 4.5, automatic brightness, daylight white balance) with the
// interpolation quality given. LibRaw works alone on the thread that made
// the decoder (see OpenMpSingleThread); use the decoder on that thread.
class LibRawDecoder {
public:
    // Null when the state cannot be allocated.
    static std::unique_ptr<LibRawDecoder> create(const LibRawFunctions& functions, int quality);
    ~LibRawDecoder();
    LibRawDecoder(const LibRawDecoder&) = delete;
    LibRawDecoder& operator=(const LibRawDecoder&) = delete;

    // Reads the whole file into memory and, when screenRawInput accepts
    // it, runs LibRaw's identification over it (libraw_open_buffer). A
    // refused file gives LIBRAW_FILE_UNSUPPORTED with refusal() set; a file
    // too large to hold gives LIBRAW_UNSUFFICIENT_MEMORY with the memory
    // message set.
    int identify(CxFile& file);
    // Why identify did not hand the file to LibRaw, else empty.
    const std::string& refusal() const { return refusal_; }
    // The raw loader (libraw_unpack).
    int unpack();
    // Everything from colour scaling to stretching (libraw_dcraw_process),
    // its progress going to the tracker; LIBRAW_CANCELLED_BY_CALLBACK when
    // the tracker's listener stopped it.
    int process(RawBoundaryTracker& tracker);
    // The 8-bit gamma-corrected picture with the flip applied; null with
    // error set when LibRaw cannot make it.
    ProcessedImage makeImage(int& error);

    const libraw_iparams_t& identification() const;
    RawPictureSize size() const;
    // What decoding the identified file would take (see raw_demand.h).
    RawDemand demand() const;
    // LibRaw's text for one of its result codes.
    const char* errorText(int code) const;
    // "CxImageRAW: Out of memory in ..." once LibRaw (or reading the input)
    // ran out of memory, else empty.
    const char* memoryMessage() const { return memoryMessage_; }

private:
    struct StateRelease {
        void (*close)(libraw_data_t*) = nullptr;
        void operator()(libraw_data_t* raw) const { close(raw); }
    };
    using State = std::unique_ptr<libraw_data_t, StateRelease>;

    LibRawDecoder(const LibRawFunctions& functions, State state);
    void noteOutOfMemory(const char* where);
    static void onMemoryError(void* self, const char* file, const char* where);
    static void onDataError(void* self, const char* file, int offset);
    static int onProgress(void* self, LibRaw_progress stage, int iteration, int expected);

    const LibRawFunctions& f_;
    OpenMpSingleThread singleThread_;  // before LibRaw: set while LibRaw exists
    RawInput input_;                   // before the state: LibRaw reads it until closed
    State raw_;
    RawBoundaryTracker* tracker_ = nullptr;
    bool dataErrorReported_ = false;
    std::string refusal_;
    char memoryMessage_[256] = {};
};

}  // namespace zol
