#include "codecs/raw/libraw_decoder.h"

#include <cstdio>
#include <new>

namespace zol {

std::unique_ptr<LibRawDecoder> LibRawDecoder::create(int quality) {
    std::unique_ptr<LibRaw> raw(new (std::nothrow) LibRaw(LIBRAW_OPTIONS_NONE));
    if (!raw) return nullptr;
    raw->imgdata.params.user_qual = quality;
    std::unique_ptr<LibRawDecoder> decoder(new (std::nothrow) LibRawDecoder(std::move(raw)));
    return decoder;
}

LibRawDecoder::LibRawDecoder(std::unique_ptr<LibRaw> raw) : raw_(std::move(raw)) {
    raw_->set_memerror_handler(onMemoryError, this);
    raw_->set_dataerror_handler(onDataError, this);
    raw_->set_progress_handler(onProgress, this);
}

LibRawDecoder::~LibRawDecoder() = default;

int LibRawDecoder::identify(LibRaw_abstract_datastream& stream) { return raw_->open_datastream(&stream); }

int LibRawDecoder::unpack() { return raw_->unpack(); }

int LibRawDecoder::process(RawBoundaryTracker& tracker) {
    tracker_ = &tracker;
    const int result = raw_->dcraw_process();
    tracker_ = nullptr;
    return result;
}

ProcessedImage LibRawDecoder::makeImage(int& error) {
    error = LIBRAW_SUCCESS;
    ProcessedImage image(raw_->dcraw_make_mem_image(&error));
    if (!image && error == LIBRAW_SUCCESS) error = LIBRAW_UNSPECIFIED_ERROR;
    return image;
}

// LibRaw names the step that ran out of memory.
void LibRawDecoder::onMemoryError(void* self, const char*, const char* where) {
    auto* decoder = static_cast<LibRawDecoder*>(self);
    std::snprintf(decoder->memoryMessage_, sizeof decoder->memoryMessage_, "%s: Out of memory in %s", rawInputName,
                  where ? where : "LibRaw");
}

// Damaged data does not stop LibRaw; the first error of a decode is noted
// on the standard error stream (offset -1: the input ended early).
void LibRawDecoder::onDataError(void* self, const char*, int offset) {
    auto* decoder = static_cast<LibRawDecoder*>(self);
    if (decoder->dataErrorReported_) return;
    decoder->dataErrorReported_ = true;
    if (offset < 0) {
        std::fprintf(stderr, "%s: Unexpected end of file\n", rawInputName);
    } else {
        std::fprintf(stderr, "%s: Corrupt data near 0x%llx\n", rawInputName, static_cast<unsigned long long>(offset));
    }
}

int LibRawDecoder::onProgress(void* self, LibRaw_progress stage, int iteration, int expected) {
    auto* decoder = static_cast<LibRawDecoder*>(self);
    if (!decoder->tracker_) return 0;
    return decoder->tracker_->progress(stage, iteration, expected) ? 0 : 1;
}

}  // namespace zol
