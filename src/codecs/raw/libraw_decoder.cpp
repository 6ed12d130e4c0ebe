#include "codecs/raw/libraw_decoder.h"

#include <cstdio>
#include <new>

#include "codecs/raw/raw_screening.h"
#include "diagnostics/logger.h"

namespace zol {

std::unique_ptr<LibRawDecoder> LibRawDecoder::create(const LibRawFunctions& functions, int quality) {
    State state(functions.init(LIBRAW_OPTIONS_NONE), StateRelease{functions.close});
    if (!state) return nullptr;
    functions.setDemosaic(state.get(), quality);
    return std::unique_ptr<LibRawDecoder>(new (std::nothrow) LibRawDecoder(functions, std::move(state)));
}

LibRawDecoder::LibRawDecoder(const LibRawFunctions& functions, State state) : f_(functions), raw_(std::move(state)) {
    f_.setMemErrorHandler(raw_.get(), onMemoryError, this);
    f_.setDataErrorHandler(raw_.get(), onDataError, this);
    f_.setProgressHandler(raw_.get(), onProgress, this);
}

LibRawDecoder::~LibRawDecoder() = default;

int LibRawDecoder::identify(CxFile& file) {
    switch (readRawInput(file, rawInputLimit, input_)) {
        case RawInputResult::Read: break;
        case RawInputResult::NoFile: return LIBRAW_IO_ERROR;
        case RawInputResult::OutOfMemory: noteOutOfMemory("reading the file"); return LIBRAW_UNSUFFICIENT_MEMORY;
    }
    refusal_ = screenRawInput(input_.bytes.get(), input_.size).refused;
    if (!refusal_.empty()) return LIBRAW_FILE_UNSUPPORTED;
    return f_.openBuffer(raw_.get(), input_.bytes.get(), input_.size);
}

int LibRawDecoder::unpack() { return f_.unpack(raw_.get()); }

int LibRawDecoder::process(RawBoundaryTracker& tracker) {
    tracker_ = &tracker;
    const int result = f_.dcrawProcess(raw_.get());
    tracker_ = nullptr;
    return result;
}

ProcessedImage LibRawDecoder::makeImage(int& error) {
    error = LIBRAW_SUCCESS;
    ProcessedImage image(f_.dcrawMakeMemImage(raw_.get(), &error), ProcessedImageRelease{f_.dcrawClearMem});
    if (!image && error == LIBRAW_SUCCESS) error = LIBRAW_UNSPECIFIED_ERROR;
    return image;
}

const libraw_iparams_t& LibRawDecoder::identification() const { return *f_.getIparams(raw_.get()); }

// The C interface has no reader for the flip; the structure is LibRaw's
// own of the version the binding checked.
RawPictureSize LibRawDecoder::size() const {
    const libraw_image_sizes_t& sizes = raw_->sizes;
    return {sizes.width, sizes.height, (sizes.flip & 4) != 0};
}

RawDemand LibRawDecoder::demand() const {
    const libraw_image_sizes_t& sizes = raw_->sizes;
    RawDemand d;
    d.rawWidth = sizes.raw_width;
    d.rawHeight = sizes.raw_height;
    d.width = sizes.width;
    d.height = sizes.height;
    d.colourFilter = identification().filters != 0;
    d.colours = identification().colors > 0 ? static_cast<uint32_t>(identification().colors) : 1;
    libraw_decoder_info_t info{};
    d.flatData = f_.getDecoderInfo(raw_.get(), &info) == LIBRAW_SUCCESS && (info.decoder_flags & LIBRAW_DECODER_FLATDATA);
    d.maximum = raw_->color.maximum;
    d.inputBytes = input_.size;
    return d;
}

const char* LibRawDecoder::errorText(int code) const {
    const char* text = f_.strerror(code);
    return text ? text : "LibRaw error";
}

void LibRawDecoder::noteOutOfMemory(const char* where) {
    std::snprintf(memoryMessage_, sizeof memoryMessage_, "%s: Out of memory in %s", rawInputName,
                  where ? where : "LibRaw");
}

// LibRaw names the step that ran out of memory.
void LibRawDecoder::onMemoryError(void* self, const char*, const char* where) {
    static_cast<LibRawDecoder*>(self)->noteOutOfMemory(where);
}

// Damaged data does not stop LibRaw; the first error of a decode is noted
// in the engine log (offset -1: the input ended early).
void LibRawDecoder::onDataError(void* self, const char*, int offset) {
    auto* decoder = static_cast<LibRawDecoder*>(self);
    if (decoder->dataErrorReported_) return;
    decoder->dataErrorReported_ = true;
    if (offset < 0) {
        engineLog().Printf("%s: Unexpected end of file", rawInputName);
    } else {
        engineLog().Printf("%s: Corrupt data near 0x%llx", rawInputName, static_cast<unsigned long long>(offset));
    }
}

int LibRawDecoder::onProgress(void* self, LibRaw_progress stage, int iteration, int expected) {
    auto* decoder = static_cast<LibRawDecoder*>(self);
    if (!decoder->tracker_) return 0;
    return decoder->tracker_->progress(stage, iteration, expected) ? 0 : 1;
}

}  // namespace zol
