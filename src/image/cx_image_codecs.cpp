// Loading, decoding, encoding and saving through the codec classes.
#include <cstring>
#include <memory>
#include <new>
#include <type_traits>

#include "codecs/io/cx_file.h"
#include "codecs/io/cx_io_file.h"
#include "diagnostics/logger.h"
#include "image/cx_image.h"
#include "image/cx_image_bmp.h"
#include "image/cx_image_gif.h"
#include "image/cx_image_jpg.h"
#include "image/cx_image_png.h"
#include "image/cx_image_raw.h"
#include "image/cx_image_tif.h"
#include "platform/file.h"
#include "run/result_codes.h"
#include "run/run_error.h"

namespace zol {

namespace {

using platform::Stream;

// An allocation failed while decoding: the codec's text stays in LastError
// and RunError{rcOutOfMemory} ends the load, so no other codec is tried
// after it (whose message would then stand for the failure).
[[noreturn]] void decodeOutOfMemory(CxImage& target, const char* text) {
    // The mark and text go on the target, not the codec, because the throw unwinds through
    // decodeWith and destroys its local codec. They are set first so that the log line can read
    // the text back through GetLastError.
    target.NoteOutOfMemory(text);
    target.Log().Printf("CxImage::Decode(): out of memory (%s)", target.GetLastError());
    throw RunError{rcOutOfMemory};
}

// Runs the codec's decode; false with the out-of-memory mark when an
// allocation failed inside it.
template <class Codec>
bool runDecode(Codec& codec, CxFile& file) {
    try {
        return codec.Decode(file);
    } catch (const std::bad_alloc&) {
        // The false alone would look like a file of another format. The mark is what lets
        // decodeWith tell the two apart and end the load.
        codec.NoteOutOfMemory("out of memory");
        return false;
    }
}

// Decodes with one codec. For explicit GIF and TIFF the frame to fetch is
// passed on and the frame count comes back even when decoding fails.
template <class Codec>
bool decodeWith(CxImage& target, CxFile& file, bool automatic) {
    Codec codec;
    codec.SetRun(target.Run());
    if constexpr (std::is_same_v<Codec, CxImageTIF>) codec.SetTiffDirectoryIndex(target.GetTiffDirectoryIndex());
    // A size of zero or less is passed on as 0, which stands for not known, so a negative result
    // never turns into a huge unsigned budget.
    const int64_t inputBytes = file.Size();
    codec.SetDecodeInputBytes(inputBytes > 0 ? static_cast<uint64_t>(inputBytes) : 0);
    // A trial decode starts from all of the target's settings. An explicit one keeps the codec's
    // own defaults and receives only the frame index, and that only for GIF and TIFF.
    if (automatic) {
        codec.CopySettings(target);
    } else if constexpr (std::is_same_v<Codec, CxImageGIF> || std::is_same_v<Codec, CxImageTIF>) {
        codec.SetFrameIndex(target.GetFrameIndex());
    }
    const bool decoded = runDecode(codec, file);
    // A picture decoded around a failed allocation is not trusted either.
    if (codec.OutOfMemory()) decodeOutOfMemory(target, codec.GetLastError());
    if (decoded) {
        target.TakeOver(codec);
        return true;
    }
    // A failed trial leaves the target's LastError and frame count alone, since another codec may
    // still succeed; CxImage::Decode sets the text once all have failed.
    if (!automatic) {
        target.SetLastError(codec.GetLastError());
        if constexpr (std::is_same_v<Codec, CxImageGIF> || std::is_same_v<Codec, CxImageTIF>) {
            target.Settings().frameCount = codec.GetFrameCount();
        }
    }
    return false;
}

// Maps the run-time format to a codec type. A value without a case returns false and leaves
// LastError as it was.
bool decodeFormat(CxImage& target, CxFile& file, uint32_t format, bool automatic) {
    switch (format) {
        case FORMAT_BMP: return decodeWith<CxImageBMP>(target, file, automatic);
        case FORMAT_GIF: return decodeWith<CxImageGIF>(target, file, automatic);
        case FORMAT_JPG: return decodeWith<CxImageJPG>(target, file, automatic);
        case FORMAT_PNG: return decodeWith<CxImagePNG>(target, file, automatic);
        case FORMAT_TIF: return decodeWith<CxImageTIF>(target, file, automatic);
        case FORMAT_RAW: return decodeWith<CxImageRAW>(target, file, automatic);
        default: return false;
    }
}

// An encode whose allocation failed fails, with the source marked out of
// memory for the caller to tell apart.
template <class Codec>
bool encodeWith(CxImage& source, CxFile& file) {
    Codec codec;
    // The ghost borrows the source's buffers instead of copying the pixels, so the codec must not
    // outlive the source; as a local it ends with this call.
    codec.MakeGhost(source);
    bool encoded = false;
    try {
        encoded = codec.Encode(file);
    } catch (const std::bad_alloc&) {
        codec.NoteOutOfMemory("out of memory");
    }
    // Tested before the result, because a codec can note a failed allocation and still return
    // true; such an encode counts as failed.
    if (codec.OutOfMemory()) {
        source.NoteOutOfMemory(codec.GetLastError());
        source.Log().Printf("CxImage::Encode(): out of memory (%s)", source.GetLastError());
        return false;
    }
    if (encoded) return true;
    source.SetLastError(codec.GetLastError());
    return false;
}

// A range test with both ends included. FORMAT_UNKNOWN has to lie outside it, or Decode would
// never reach its trial loop.
bool validFormat(uint32_t format) { return format >= FORMAT_BMP && format <= FORMAT_RAW; }

}  // namespace

bool CxImage::Decode(CxFile& file, uint32_t format) {
    outOfMemory_ = false;
    if (validFormat(format)) return decodeFormat(*this, file, format, false);
    if (format == FORMAT_UNKNOWN) {
        // Each trial moves the file position, so the start is kept and restored after every
        // failure. It need not be 0: an image may begin further into the file.
        const int64_t start = file.Tell();
        static constexpr uint32_t order[] = {FORMAT_BMP, FORMAT_JPG, FORMAT_GIF, FORMAT_PNG, FORMAT_RAW, FORMAT_TIF};
        for (uint32_t candidate : order) {
            // The first codec to succeed wins, so the order matters. Running out of memory leaves
            // the loop as a RunError rather than as false, and the remaining candidates are not
            // tried.
            if (decodeFormat(*this, file, candidate, true)) return true;
            file.Seek(start, SEEK_SET);
        }
    }
    SetLastError("Decode: Unknown or wrong format");
    return false;
}

bool CxImage::Decode(std::FILE* stream, uint32_t format) {
    CxIOFile file(stream);
    return Decode(file, format);
}

bool CxImage::Load(const WString& path, uint32_t format) {
    // A format that fails is only a wrong hint: the file is opened again below and every codec is
    // tried from its beginning.
    if (validFormat(format)) {
        Stream stream(platform::openStream(path, "rb"));
        if (!stream) return false;
        if (Decode(stream.get(), format)) return true;
    }
    // The second Decode replaces LastError with its general text when it fails too. If a PNG load
    // fails and then all six trials fail, the caller gets back the PNG codec's message, not
    // "Decode: Unknown or wrong format".
    char saved[sizeof info_.LastError];
    std::memcpy(saved, info_.LastError, sizeof saved);
    Stream stream(platform::openStream(path, "rb"));
    if (!stream) return false;
    const bool decoded = Decode(stream.get(), FORMAT_UNKNOWN);
    if (!decoded && format != FORMAT_UNKNOWN) std::memcpy(info_.LastError, saved, sizeof saved);
    return decoded;
}

bool CxImage::Encode(CxFile& file, uint32_t format) {
    outOfMemory_ = false;
    switch (format) {
        case FORMAT_BMP: return encodeWith<CxImageBMP>(*this, file);
        case FORMAT_GIF: return encodeWith<CxImageGIF>(*this, file);
        // Follows the same steps as encodeWith, written out so that each stage is logged; a change
        // to the out-of-memory handling there belongs here too.
        case FORMAT_JPG: {
            Logger& log = Log();
            log.WriteLine("Trying to create ghost object for JPEG");
            CxImageJPG codec;
            codec.MakeGhost(*this);
            log.WriteLine("Ghost object for JPEG was created");
            log.WriteLine("Start encoding JPEG");
            bool encoded = false;
            try {
                encoded = codec.Encode(file);
            } catch (const std::bad_alloc&) {
                codec.NoteOutOfMemory("out of memory");
            }
            if (encoded && !codec.OutOfMemory()) return true;
            log.WriteLine("Encoding JPEG failed");
            if (codec.OutOfMemory()) {
                NoteOutOfMemory(codec.GetLastError());
                log.Printf("CxImage::Encode(): out of memory (%s)", GetLastError());
            } else {
                SetLastError(codec.GetLastError());
            }
            return false;
        }
        case FORMAT_PNG: return encodeWith<CxImagePNG>(*this, file);
        case FORMAT_TIF: return encodeWith<CxImageTIF>(*this, file);
        case FORMAT_RAW: SetLastError("Save RAW not supported"); return false;
        default: SetLastError("Encode: Unknown format"); return false;
    }
}

bool CxImage::Save(const WString& path, uint32_t format) {
    Stream stream(platform::openStream(path, "wb"));
    if (!stream) return false;
    // The result is held instead of returned at once, because the stream is closed after a failed
    // encode as well, and a failed close turns a good encode into a failure.
    bool encoded = false;
    {
        // The inner block ends the wrapper before the stream it works on is closed.
        CxIOFile file(stream.get());
        encoded = Encode(file, format);
    }
    // A picture the disk did not take whole is no picture.
    return platform::closeStream(stream) && encoded;
}

}  // namespace zol
