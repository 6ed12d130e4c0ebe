/*
 * Moves pictures between the image object and the JPEG library in both directions. Each direction
 * wraps the library's struct in an owner that releases it on every return and passes error texts
 * and memory shortage on to the image. Decoding reads the header, weighs the size against the
 * memory budget, creates the bitmap and then fills it row by row; encoding runs the bitmap's rows
 * through the compressor. The library works top row first in red, green, blue, the bitmap bottom
 * row first in blue, green, red, so both loops turn the row order and swap the channels. The error
 * handler returns to the library instead of jumping out, so the steps are judged by their results.
 */
#include "image/cx_image_jpg.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <utility>

#include "codecs/io/cx_file.h"
#include "codecs/jpeg/cx_file_jpg.h"
#include "codecs/jpeg/jpeg_lib.h"
#include "codecs/jpeg/jpeg_simd.h"
#include "codecs/picture_budget.h"
#include "diagnostics/logger.h"

namespace zol {

namespace {

// The decoder never calls error_exit; should one be raised, its message
// lands in the image's last-error text.
void errorExitIntoLastError(j_common_ptr cinfo) {
    char message[JMSG_LENGTH_MAX];
    cinfo->err->format_message(cinfo, message);
    // client_data was stored from a CxImage pointer in the constructors below, so it must be cast
    // back to exactly that type.
    static_cast<CxImage*>(cinfo->client_data)->SetLastError(message);
}

// Replaces the library's standard output, which would print to stderr; the text is formatted and
// dropped.
void discardMessage(j_common_ptr cinfo) {
    char message[JMSG_LENGTH_MAX];
    cinfo->err->format_message(cinfo, message);
}

// The codec's memory manager ran short: the image is marked out of memory.
void noteShortMemory(CxImage& owner, const jpeg_memory_mgr* mem, const char* text) {
    // An image already marked keeps its first text. mem is null when the codec could not be
    // created or has been released.
    if (mem && mem->out_of_memory && !owner.OutOfMemory()) owner.NoteOutOfMemory(text);
}

// Releases the decompressor on every way out of the decode, and marks the
// image out of memory when the codec could not get memory it asked for.
class Decompressor {
public:
    Decompressor(CxImage& owner) : owner_(owner) {
        // The error manager and the image are attached before the create call, so that a message
        // raised during creation already has somewhere to go.
        cinfo.err = jpeg_std_error(&err);
        err.trace_level = 5;
        err.output_message = discardMessage;
        err.error_exit = errorExitIntoLastError;
        cinfo.client_data = &owner;
        jpeg_CreateDecompress(&cinfo, JPEG_LIB_VERSION, sizeof cinfo);
    }
    ~Decompressor() { release(); }
    // The shortage flag lives in the memory manager, so it is read before the destroy call frees
    // it. Decode calls this itself and the destructor calls it again; destroying clears mem, which
    // makes the second pass harmless.
    void release() {
        noteShortMemory(owner_, cinfo.mem, "JPEG decoder: out of memory");
        jpeg_destroy_decompress(&cinfo);
    }
    // A copy would hold an err pointer into the other object and destroy the same library memory a
    // second time.
    Decompressor(const Decompressor&) = delete;
    Decompressor& operator=(const Decompressor&) = delete;

    // Zeroed before the constructor body runs, so mem stays null when creation fails; Decode tests
    // for that.
    jpeg_decompress_struct cinfo{};
    jpeg_error_mgr err{};

private:
    CxImage& owner_;
};

// The compressing counterpart of Decompressor, with the same rules for release and copying.
class Compressor {
public:
    Compressor(CxImage& owner) : owner_(owner) {
        cinfo.err = jpeg_std_error(&err);
        err.output_message = discardMessage;
        err.error_exit = errorExitIntoLastError;
        cinfo.client_data = &owner;
        jpeg_CreateCompress(&cinfo, JPEG_LIB_VERSION, sizeof cinfo);
    }
    ~Compressor() { release(); }
    void release() {
        noteShortMemory(owner_, cinfo.mem, "JPEG encoder: out of memory");
        jpeg_destroy_compress(&cinfo);
    }
    Compressor(const Compressor&) = delete;
    Compressor& operator=(const Compressor&) = delete;

    jpeg_compress_struct cinfo{};
    jpeg_error_mgr err{};

private:
    CxImage& owner_;
};

// A CMYK row as the decoder hands it out (inverted, as Adobe stores it)
// into blue, green, red.
void cmykToBgr(const JSAMPLE* in, size_t inBytes, uint8_t* out, size_t outBytes) {
    // With inverted inks 255 means no ink, so each channel is its sample scaled by the black
    // sample. C 255, M 128, Y 0, K 128 gives red 128, green 64, blue 0. Both limits stop at whole
    // pixels, so a shorter output row cuts the input off.
    for (size_t i = 0, o = 0; i + 4 <= inBytes && o + 3 <= outBytes; i += 4, o += 3) {
        const unsigned k = in[i + 3];
        out[o] = static_cast<uint8_t>(k * in[i + 2] / 255);
        out[o + 1] = static_cast<uint8_t>(k * in[i + 1] / 255);
        out[o + 2] = static_cast<uint8_t>(k * in[i] / 255);
    }
}

}  // namespace

bool CxImageJPG::Decode(CxFile& file) {
    Logger& log = Log();
    // The Exif result is just logged. The call keeps the file position, so the header read below
    // starts at the same place.
    log.Printf("DecodeExif retured  %d", DecodeExif(file) ? 1 : 0);

    log.WriteLine("Step 1: allocate and initialize JPEG decompression object");
    Decompressor d(*this);
    jpeg_decompress_struct& cinfo = d.cinfo;
    if (!cinfo.mem) {
        // Only a failed allocation leaves the decompressor without its manager.
        NoteOutOfMemory("JPEG decoder could not be created");
        return false;
    }
    log.WriteLine("Step 2: specify data source (eg, a file)");
    CxFileJpg adapter(file);
    cinfo.src = adapter.source();

    log.WriteLine("Step 3: read file parameters with jpeg_read_header()");
    jpeg_read_header(&cinfo, 1);
    // The decompressor sizes its buffers from the header (a progressive
    // file keeps every coefficient of the picture), so the size is checked
    // before it starts.
    const bool multiScan = cinfo.progressive_mode || jpeg_has_multiple_scans(&cinfo);
    const uint64_t inputBytes = DecodeInputBytes();
    if (!PictureFitsBudget(cinfo.image_width, cinfo.image_height,
                           multiScan ? MULTISCAN_JPEG_BYTES_PER_PIXEL : PICTURE_BYTES_PER_PIXEL, inputBytes)) {
        LogBudgetRefusal(log, "CxImageJPG::Decode()", cinfo.image_width, cinfo.image_height, inputBytes);
        SetLastError("CxImage::Create Too big memory size for alloc");
        return false;
    }
    log.WriteLine("Step 5: Start decompressor");
    jpeg_start_decompress(&cinfo);
    // The results of the header read and of the start are not tested; a stream without a picture
    // shows up here by its zero size.
    if (cinfo.image_width == 0 || cinfo.image_height == 0) {
        SetLastError("JPEG: no picture found");
        return false;
    }

    const int components = cinfo.num_components;
    if (!Create(cinfo.image_width, cinfo.image_height, 8 * static_cast<uint32_t>(components), FORMAT_JPG)) return false;
    // Entry i is made grey level i, so the decoder's samples can be copied into the bitmap as
    // palette indices.
    if (cinfo.jpeg_color_space == JCS_GRAYSCALE) {
        for (uint32_t i = 0; i < 256 && i < Header().biClrUsed; ++i) {
            const uint8_t v = static_cast<uint8_t>(i);
            SetPaletteColor(i, RgbQuad{v, v, v, 0});
        }
    }
    // Unit 2 is dots per centimetre: 118 * 2.54 + 0.5 = 300.22, stored as 300 dpi. Any other unit,
    // such as 0 for a bare aspect ratio, leaves the settings alone.
    if (cinfo.density_unit == 1 || cinfo.density_unit == 2) {
        const double scale = cinfo.density_unit == 2 ? 2.54 : 1.0;
        Settings().xDpi = static_cast<int32_t>(cinfo.X_density * scale + 0.5);
        Settings().yDpi = static_cast<int32_t>(cinfo.Y_density * scale + 0.5);
    }

    // One row from the library's image pool, which is freed along with the decompressor and must
    // not be freed here.
    const size_t decoderRow = size_t{cinfo.output_width} * static_cast<size_t>(cinfo.output_components);
    JSAMPARRAY buffer = decoderRow ? cinfo.mem->alloc_sarray(reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_IMAGE,
                                                             static_cast<JDIMENSION>(decoderRow), 1)
                                   : nullptr;
    log.WriteLine("Step 6: while (scan lines remain to be read)");
    // A missing row buffer is acceptable only when there are no rows to read.
    if (!GetBits() || (cinfo.output_height > 0 && !buffer)) {
        FreeBitmap();
        return false;
    }

    const uint32_t height = GetHeight();
    const size_t rowBytes = GetEffectiveWidth();
    uint32_t row = 0;  // rows filled, from the top
    JDIMENSION lastScanline = cinfo.output_scanline;
    JDIMENSION stalls = 0;
    // With quantize_colors the decoder delivers palette indices instead of channels, so neither
    // conversion may run and the row is copied as it is.
    const bool cmyk = components == 4 && !cinfo.quantize_colors;
    // The decoder delivers red, green, blue; the bitmap holds blue, green,
    // red: swapped while the row is copied.
    const bool rgb = components == 3 && !cinfo.quantize_colors;
    while (cinfo.output_scanline < cinfo.output_height) {
        if (Cancelled()) {
            // A cancelled decode returns true but leaves no bitmap, so the result alone does not
            // prove that there is a picture.
            FreeBitmap();
            log.WriteLine("BreakFlag was thrown");
            return true;
        }
        // A decoder that stops advancing ends the decode.
        if (cinfo.output_scanline == lastScanline) {
            // Any advance resets the count. For 100 output rows, the 101st pass in a row without
            // an advance gives up.
            if (++stalls > cinfo.output_height) {
                FreeBitmap();
                return false;
            }
        } else {
            lastScanline = cinfo.output_scanline;
            stalls = 0;
        }
        // No row came, so the loop tries again; the stall count above keeps this from running for
        // ever.
        if (jpeg_read_scanlines(&cinfo, buffer, 1) == 0) continue;
        // Surplus rows are still read but dropped, so that the decoder reaches its last scanline
        // before it is finished.
        if (row >= height) continue;
        // The first row delivered is the top one and goes to the highest index: row 0 of 100 lands
        // in row 99.
        uint8_t* out = GetBits(height - 1 - row);
        if (cmyk) {
            cmykToBgr(buffer[0], decoderRow, out, rowBytes);
        } else if (rgb) {
            // The last argument counts pixels, taken from the shorter of the two rows: a width of
            // 5 has 15 decoder bytes, hence 5 pixels, and row padding is left out.
            jpeg_simd::swapRedBlue(buffer[0], out, (decoderRow < rowBytes ? decoderRow : rowBytes) / 3);
        } else {
            std::memcpy(out, buffer[0], decoderRow < rowBytes ? decoderRow : rowBytes);
        }
        ++row;
    }

    log.WriteLine("Step 7: Finish decompressio");
    jpeg_finish_decompress(&cinfo);
    log.WriteLine("Step 8: Release JPEG decompression object");
    d.release();
    // Catches a cancel that came during the last row or the finish, with the same outcome as in
    // the loop.
    if (Cancelled()) {
        FreeBitmap();
        log.WriteLine("BreakFlag was thrown");
    }
    return true;
}

bool CxImageJPG::Encode(CxFile& file) {
    if (!HasBitmap()) {
        SetLastError("JPEG encoder: no image");
        return false;
    }
    // The loop below reads each row as three bytes per pixel, which palette indices are not.
    if (GetPaletteSize() != 0) {
        SetLastError("JPEG can save only RGB or GreyScale images");
        return false;
    }
    Logger& log = Log();
    log.WriteLine("CxImageJPG::Encode - starting create compress");
    Compressor c(*this);
    jpeg_compress_struct& cinfo = c.cinfo;
    log.WriteLine("CxImageJPG::Encode - compress was created");
    if (!cinfo.mem) {
        NoteOutOfMemory("JPEG encoder could not be created");
        return false;
    }
    log.WriteLine("CxImageJPG::Encode - starting create CxFileJpg");
    CxFileJpg adapter(file);
    cinfo.dest = adapter.destination();
    log.WriteLine("CxImageJPG::Encode - CxFileJpg was created");

    cinfo.image_width = GetWidth();
    cinfo.image_height = GetHeight();
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    log.WriteLine("CxImageJPG::Encode - setting defaults");
    // The defaults are chosen from in_color_space, so that is set first. Quality and density come
    // afterwards, because this call would overwrite them.
    jpeg_set_defaults(&cinfo);
    log.WriteLine("CxImageJPG::Encode - defaults were setted");
    log.WriteLine("CxImageJPG::Encode - setting quality");
    // The final 1 limits the quantization values to 255, which keeps the file baseline at low
    // qualities too.
    jpeg_set_quality(&cinfo, Settings().quality, 1);
    log.WriteLine("CxImageJPG::Encode - quality was setted");
    cinfo.density_unit = 1;
    // The JFIF fields hold up to 65535 dpi; a TIFF may declare more.
    cinfo.X_density = static_cast<UINT16>(std::clamp<int32_t>(Settings().xDpi, 0, 65535));
    cinfo.Y_density = static_cast<UINT16>(std::clamp<int32_t>(Settings().yDpi, 0, 65535));

    log.WriteLine("CxImageJPG::Encode - starting compression");
    jpeg_start_compress(&cinfo, 1);
    log.WriteLine("CxImageJPG::Encode - starting compression finished");

    log.WriteLine("CxImageJPG::Encode - start of compressing lines");
    const size_t rowBytes = GetEffectiveWidth();
    // The channels are swapped into this separate line, so encoding leaves the bitmap unchanged.
    std::unique_ptr<JSAMPLE[]> line(new JSAMPLE[rowBytes + 8]());
    JSAMPROW rows[1] = {line.get()};
    bool complete = true;
    // Testing before the decrement lets an unsigned y run from the top row, height - 1, down to 0;
    // a height of 0 does nothing.
    for (uint32_t y = GetHeight(); y-- > 0;) {
        jpeg_simd::swapRedBlue(GetBits(y), line.get(), GetWidth());
        if (jpeg_write_scanlines(&cinfo, rows, 1) != 1) {
            complete = false;
            break;
        }
    }
    log.WriteLine("CxImageJPG::Encode - compressing lines finished");
    log.WriteLine("CxImageJPG::Encode - finishing compression");
    // Finishing is an error in the library while scanlines are missing, so a broken run goes
    // straight to release. It also writes out what is still buffered, so writeFailed gives its
    // full answer only after this.
    if (complete) jpeg_finish_compress(&cinfo);
    log.WriteLine("CxImageJPG::Encode - compression was finished");
    log.WriteLine("CxImageJPG::Encode - destroying compression");
    c.release();
    // The compressor reports no errors of its own: a scanline it refused or
    // a short write to the file is the encode's failure.
    if (!complete || adapter.writeFailed()) {
        SetLastError("JPEG encoder: the picture could not be written");
        return false;
    }
    log.WriteLine("CxImageJPG::Encode - destroying compression was finished");
    return true;
}

}  // namespace zol
