#include "image/cx_image_raw.h"

#include <memory>
#include <string>

#include "codecs/io/cx_file.h"
#include "codecs/raw/libraw_decoder.h"
#include "codecs/raw/libraw_functions.h"
#include "codecs/raw/raw_boundaries.h"
#include "codecs/raw/raw_identification.h"
#include "diagnostics/logger.h"
#include "run/result_codes.h"
#include "run/run_error.h"

namespace zol {

namespace {

using Decoder = std::unique_ptr<LibRawDecoder>;

struct BoundaryStep {
    const char* text;  // logged when the boundary is passed, or null
    bool pollsBreak;
};

// Indexed by RawBoundary.
constexpr BoundaryStep boundarySteps[rawBoundaryCount] = {
    {"Decode - starting interpolation block", false},
    {nullptr, true},
    {"Decode - end of interpolation block", true},
    {"Decode - start of blend/filter block", false},
    {"Decode - end of blend/filter block", true},
    {"Decode - start of converting to rgb", false},
    {"Decode - end of converting to rgb", true},
};

[[noreturn]] void cancelDecode(Logger& log, Decoder& decoder) {
    log.WriteLine("Decode - user break flag");
    log.WriteLine("Decode - cleaning structures");
    decoder.reset();
    log.WriteLine("Decode - structures were cleaned");
    throw RunError{rcCancelled};
}

[[noreturn]] void outOfMemory(Logger& log, Decoder& decoder) {
    log.WriteLine("Decode - unable to allocate memory for image body");
    decoder.reset();
    throw RunError{rcOutOfMemory};
}

// The bytes of a 24-bit bitmap of this size, as the image object counts them.
uint64_t bitmapBytes(uint64_t width, uint64_t height) { return 40 + (width * 24 + 31) / 32 * 4 * height; }

// Bottom-up B, G, R rows from LibRaw's top-down R, G, B (or grey) rows.
void copyRows(const libraw_processed_image_t& picture, CxImage& image) {
    const uint32_t width = picture.width;
    const uint32_t height = picture.height;
    const uint32_t colours = picture.colors;
    for (uint32_t r = 0; r < height; ++r) {
        const uint8_t* in = picture.data + size_t{r} * width * colours;
        uint8_t* out = image.GetBits(height - 1 - r);
        for (uint32_t x = 0; x < width; ++x, in += colours, out += 3) {
            out[0] = in[colours == 3 ? 2 : 0];
            out[1] = in[colours == 3 ? 1 : 0];
            out[2] = in[0];
        }
    }
}

bool usablePicture(const libraw_processed_image_t& picture) {
    const uint64_t samples = uint64_t{picture.width} * picture.height * picture.colors;
    return picture.type == LIBRAW_IMAGE_BITMAP && picture.bits == 8 && (picture.colors == 1 || picture.colors == 3) &&
           picture.width > 0 && picture.height > 0 && picture.data_size >= samples;
}

}  // namespace

bool CxImageRAW::breakPending() const { return Cancelled(); }

const LibRawBinding& CxImageRAW::binding() const { return libRaw(); }

bool CxImageRAW::Decode(CxFile& file) {
    Logger& log = Log();
    Decoder decoder;
    // Releases the LibRaw state and keeps the reason (an empty text keeps
    // the message already there).
    const auto fail = [&](const char* text) {
        if (text && *text) SetLastError(text);  // before the release: the text may be the decoder's
        decoder.reset();
        return false;
    };

    log.WriteLine("Decode starts");
    if (file.Size() < 0) {
        log.WriteLine("Decode - not valid hFile");
        return false;
    }

    log.WriteLine("Decode - initting raw structure");
    // Without a usable LibRaw the file is not taken, as a file of another
    // format would not be, and recognition goes on.
    const LibRawBinding& libraw = binding();
    if (!libraw.available()) {
        log.Printf("Decode - %s", libraw.unavailable.c_str());
        return fail(libraw.unavailable.c_str());
    }
    decoder = LibRawDecoder::create(libraw.functions, static_cast<int>(GetCodecOption(FORMAT_RAW) & 3));
    if (!decoder) return fail("CxImageRAW: Out of memory in LibRaw");
    log.WriteLine("Decode - raw structure was initted");
    if (breakPending()) cancelDecode(log, decoder);

    log.WriteLine("Decode - trying to identify raw format");
    const int opened = decoder->identify(file);
    if (breakPending()) cancelDecode(log, decoder);
    if (!decoder->refusal().empty()) log.Printf("Decode - not handed to LibRaw: %s", decoder->refusal().c_str());
    switch (classifyIdentification(opened, decoder->identification())) {
        case RawIdentification::NotRaw:
            log.WriteLine("Decode - raw format identification failed");
            return fail("not a raw image");
        case RawIdentification::Failed:
            log.WriteLine("Decode - raw format identification failed");
            return fail(*decoder->memoryMessage() ? decoder->memoryMessage() : decoder->errorText(opened));
        case RawIdentification::NoLoader:
            log.WriteLine("Decode - raw format identification succeded");
            log.WriteLine("Decode - no decoder found for raw file");
            return fail("missing raw decoder");
        case RawIdentification::Raw:
            log.WriteLine("Decode - raw format identification succeded");
            break;
    }

    // LibRaw allocates its buffers for the declared size before a bitmap is
    // made; a picture no bitmap can hold is refused before that.
    const RawPictureSize size = decoder->size();
    if (bitmapBytes(size.swapsAxes ? size.height : size.width, size.swapsAxes ? size.width : size.height) >=
        static_cast<uint64_t>(maxBitmapBytes)) {
        log.WriteLine("Decode - unable to create BMP body");
        return fail("CxImageRAW: picture too large for a bitmap");
    }

    // LibRaw allocates for what the file declares: a picture this decode
    // cannot hold, or one the file has no data for, is not unpacked.
    const std::string demand = checkRawDemand(decoder->demand());
    if (!demand.empty()) {
        log.Printf("Decode - not decoded: %s", demand.c_str());
        return fail(("CxImageRAW: " + demand).c_str());
    }

    if (breakPending()) cancelDecode(log, decoder);
    log.WriteLine("Decode - start decoding of image");
    const int unpacked = decoder->unpack();
    if (unpacked == LIBRAW_UNSUFFICIENT_MEMORY) outOfMemory(log, decoder);
    if (unpacked != LIBRAW_SUCCESS) return fail(decoder->errorText(unpacked));
    log.WriteLine("Decode - decoding finished");
    if (breakPending()) cancelDecode(log, decoder);

    RawBoundaryTracker tracker([&](RawBoundary boundary) {
        const BoundaryStep& step = boundarySteps[static_cast<int>(boundary)];
        if (step.text) log.WriteLine(step.text);
        return !(step.pollsBreak && breakPending());
    });
    const int processed = decoder->process(tracker);
    if (tracker.stopped()) cancelDecode(log, decoder);
    if (processed == LIBRAW_UNSUFFICIENT_MEMORY) outOfMemory(log, decoder);
    if (processed != LIBRAW_SUCCESS) return fail(decoder->errorText(processed));
    if (!tracker.finish()) cancelDecode(log, decoder);

    int error = LIBRAW_SUCCESS;
    ProcessedImage picture = decoder->makeImage(error);
    if (error == LIBRAW_UNSUFFICIENT_MEMORY) outOfMemory(log, decoder);
    if (!picture) return fail(decoder->errorText(error));
    if (!usablePicture(*picture)) return fail("CxImageRAW: unsupported output picture");
    if (!Create(picture->width, picture->height, 24, FORMAT_RAW)) {
        log.WriteLine("Decode - unable to create BMP body");
        return fail(nullptr);
    }
    if (breakPending()) {
        FreeBitmap();
        cancelDecode(log, decoder);
    }
    copyRows(*picture, *this);
    picture.reset();

    log.WriteLine("Decode - cleaning structures");
    decoder.reset();
    log.WriteLine("Decode - structures were cleaned");
    log.WriteLine("Decode ends");
    return true;
}

bool CxImageRAW::Encode(CxFile&) {
    SetLastError("Save RAW not supported");
    return false;
}

}  // namespace zol
