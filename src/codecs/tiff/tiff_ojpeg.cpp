// Scheme 6, "Old-style JPEG": the JPEG data of the first TIFF JPEG design.
// The image's tables, restart interval, frame and scan come from an
// interchange-format stream (JPEGInterchangeFormat), or from the first
// strip when it is a stream of its own, or else from the table fields
// (JPEGQTables, JPEGDCTables, JPEGACTables) and the directory. Every strip
// is decoded on its own, as libtiff does: its entropy-coded data (one or
// more restart intervals) goes to the JPEG codec behind a header built
// here for the strip's rows, after the tables were read once per directory
// as a tables-only stream. A strip that starts with SOI is a stream of its
// own and is decoded as it is.
//
// Output is as the directory describes the samples: subsampled YCbCr in
// TIFF's sampling blocks (the RGBA reader's YCbCr drawer converts them, as
// libtiff's does), anything else sample by sample without a colour
// transform.
//
// Damage: the data source hands out an end-of-image marker once a strip's
// bytes are used up, which the JPEG codec turns into zero bits for the rest
// of the strip (a cut strip keeps what it holds); a zero-filled or garbled
// strip ends there too, and the strips around it are decoded on their own.
#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "codecs/tiff/tiff_jpeg_decompressor.h"
#include "codecs/tiff/tiff_jpeg_raw.h"
#include "codecs/tiff/tiff_jpeg_rows.h"
#include "codecs/tiff/tiff_ojpeg.h"

namespace zol {
namespace {

bool isRestart(uint8_t code) { return code >= 0xD0 && code <= 0xD7; }

// Restart markers of a strip cut out of a longer scan carry the numbers of
// their place in it; the strip's header starts the count at 0, so they are
// renumbered from the first one on (which keeps a missing marker missing).
void renumberRestarts(uint8_t* data, size_t size) {
    int first = -1;
    for (size_t i = 0; i + 1 < size; ++i) {
        if (data[i] != 0xFF || !isRestart(data[i + 1])) continue;
        const int n = data[i + 1] - 0xD0;
        if (first < 0) first = n;
        data[i + 1] = uint8_t(0xD0 + ((n - first) & 7));
        ++i;
    }
}

class OJpegCodec final : public TiffCodec {
public:
    bool setupDecode(TIFF& tif) override;
    bool decode(TIFF& tif, const TiffDecodeInput& in, uint8_t* out, size_t size, size_t& produced) override;
    int getField(TIFF& tif, ttag_t tag, va_list ap) override;

private:
    bool checkHeader(TIFF& tif, uint32_t rows, bool imageStream);
    bool decodeScanlines(TIFF& tif, uint8_t* out, size_t size, size_t& produced);
    bool decodeRaw(TIFF& tif, uint8_t* out, size_t size, size_t& produced);

    std::unique_ptr<TiffJpegDecompressor> jpeg_;
    TiffJpegRawPacker packer_;
    OJpegFrame frame_;
    bool hasFrame_ = false;
    bool headerInFirstStrip_ = false;  // strip 0 is the stream that declares the image
    bool raw_ = false;                 // subsampled YCbCr, handed out in sampling blocks
    std::vector<uint8_t> stream_;      // what the data source reads for one strip
    std::vector<uint8_t> row_;
};

bool OJpegCodec::setupDecode(TIFF& tif) {
    const TiffDirectory& td = tif.dir;
    const char* module = tif.name.c_str();
    TIFFWarning(module,
                "Deprecated and troublesome old-style JPEG compression mode, please convert to new-style JPEG "
                "compression and notify vendor of writing software");
    if (td.ojpeg.proc == JPEGPROC_LOSSLESS) {
        TIFFError(module, "Old-style JPEG: the lossless process (JPEGProc %u) is not supported", td.ojpeg.proc);
        return false;
    }
    if (td.bitsPerSample != 8) {
        TIFFError(module, "Old-style JPEG: cannot handle BitsPerSample %u", td.bitsPerSample);
        return false;
    }
    jpeg_ = std::make_unique<TiffJpegDecompressor>();
    if (!jpeg_->valid()) {
        jpeg_.reset();
        TIFFError(module, "OJPEGSetupDecode: cannot create the JPEG decompressor");
        return false;
    }
    const OJpegHeader header = tiffOJpegImageHeader(tif);
    headerInFirstStrip_ = header.inFirstStrip;
    if (header.hasFrame && header.frameMarker != 0xC0 && header.frameMarker != 0xC1) {
        TIFFError(module, "Old-style JPEG: frame type 0x%02x is not supported", header.frameMarker);
        jpeg_.reset();
        return false;
    }
    // The tables, once: strips refer to them by number.
    const std::vector<uint8_t> tables = tiffOJpegTablesStream(td, header);
    if (tables.size() > 4) {
        jpeg_->restart(tables.data(), tables.size());
        jpeg_read_header(jpeg_->get(), 0);
    }
    frame_ = tiffOJpegFrame(td, header);
    hasFrame_ = !frame_.frame.empty() && frame_.frame.size() == frame_.scan.size();
    raw_ = td.photometric == PHOTOMETRIC_YCBCR && td.planarConfig == PLANARCONFIG_CONTIG && td.samplesPerPixel == 3 &&
           (td.ycbcrSubsampling[0] != 1 || td.ycbcrSubsampling[1] != 1);
    return true;
}

// The stream's frame against the directory: size, components, precision
// and sampling factors. The first strip's own stream may declare the whole
// image when it is the one that declares it for every strip.
bool OJpegCodec::checkHeader(TIFF& tif, uint32_t rows, bool imageStream) {
    const TiffDirectory& td = tif.dir;
    const char* module = tif.name.c_str();
    j_decompress_ptr cinfo = jpeg_->get();
    const uint32_t maxRows = imageStream ? td.imageLength : rows;
    if (cinfo->image_width > td.imageWidth || cinfo->image_height > maxRows) {
        TIFFError(module, "JPEG strip size exceeds expected dimensions, expected %ux%u, got %ux%u", td.imageWidth,
                  rows, cinfo->image_width, cinfo->image_height);
        return false;
    }
    if (cinfo->image_width < td.imageWidth || cinfo->image_height < rows)
        TIFFWarning(module, "Improper JPEG strip size, expected %ux%u, got %ux%u", td.imageWidth, rows,
                    cinfo->image_width, cinfo->image_height);
    const int components = td.planarConfig == PLANARCONFIG_CONTIG ? int(td.samplesPerPixel) : 1;
    if (cinfo->num_components != components || cinfo->comp_info == nullptr) {
        TIFFError(module, "Improper JPEG component count");
        return false;
    }
    if (cinfo->data_precision != 8) {
        TIFFError(module, "Improper JPEG data precision");
        return false;
    }
    if (!raw_) return true;
    const jpeg_component_info* comp = cinfo->comp_info;
    bool ok = comp[0].h_samp_factor == int(td.ycbcrSubsampling[0]) && comp[0].v_samp_factor == int(td.ycbcrSubsampling[1]);
    for (int ci = 1; ci < cinfo->num_components; ++ci)
        ok = ok && comp[ci].h_samp_factor == 1 && comp[ci].v_samp_factor == 1;
    if (!ok) {
        TIFFError(module, "Improper JPEG sampling factors %d,%d\nApparently should be %u,%u.", comp[0].h_samp_factor,
                  comp[0].v_samp_factor, td.ycbcrSubsampling[0], td.ycbcrSubsampling[1]);
        return false;
    }
    return true;
}

bool OJpegCodec::decode(TIFF& tif, const TiffDecodeInput& in, uint8_t* out, size_t size, size_t& produced) {
    produced = 0;
    if (!jpeg_) return false;
    const TiffDirectory& td = tif.dir;
    const uint32_t strip = tif.curstrip;
    const uint32_t rows = tiffStripRows(tif, strip);
    // A JPEG frame is at most 65535 pixels each way.
    if (tif.isTiled() || rows == 0 || rows > 0xFFFF || td.imageWidth > 0xFFFF) {
        TIFFError(tif.name.c_str(), "Old-style JPEG: cannot decode %s", tif.isTiled() ? "tiles" : "this strip");
        return false;
    }
    const uint8_t* data = in.data;
    size_t n = in.size;
    const bool ownStream = n >= 2 && data[0] == 0xFF && data[1] == 0xD8;
    const bool imageStream = ownStream && headerInFirstStrip_ && strip % std::max<uint32_t>(td.stripsPerImage, 1) == 0;
    stream_.clear();
    if (!ownStream) {
        if (!hasFrame_) {
            TIFFError(tif.name.c_str(), "Old-style JPEG: no frame and scan to decode strip %u with", strip);
            return false;
        }
        // A strip that starts on the restart marker ending the one before.
        while (n >= 2 && data[0] == 0xFF && isRestart(data[1])) data += 2, n -= 2;
        tiffOJpegAppendStripHeader(frame_, uint16_t(rows), stream_);
    }
    const size_t at = stream_.size();
    stream_.insert(stream_.end(), data, data + n);
    if (!ownStream && frame_.restartInterval != 0) renumberRestarts(stream_.data() + at, n);

    j_decompress_ptr cinfo = jpeg_->get();
    jpeg_->restart(stream_.data(), stream_.size());
    if (jpeg_read_header(cinfo, 1) != JPEG_HEADER_OK) return false;
    if (!checkHeader(tif, rows, imageStream)) return false;
    // Samples pass through as stored.
    cinfo->jpeg_color_space = JCS_UNKNOWN;
    cinfo->out_color_space = JCS_UNKNOWN;
    cinfo->raw_data_out = raw_ ? 1 : 0;
    if (!jpeg_start_decompress(cinfo)) return false;
    const bool ok = raw_ ? decodeRaw(tif, out, size, produced) : decodeScanlines(tif, out, size, produced);
    if (cinfo->output_scanline >= cinfo->output_height) jpeg_finish_decompress(cinfo);
    return ok;
}

// Full rows, one scanline at a time; a row the stream is narrower than is
// completed with zeros.
bool OJpegCodec::decodeScanlines(TIFF& tif, uint8_t* out, size_t size, size_t& produced) {
    const uint64_t rowBytes = tiffScanlineSize64(tif);
    if (rowBytes > size_t(-1) / 2) return false;
    return tiffJpegReadRows(jpeg_->get(), size_t(rowBytes), row_, out, size, produced);
}

// Subsampled YCbCr as stored: rows of sampling blocks.
bool OJpegCodec::decodeRaw(TIFF& tif, uint8_t* out, size_t size, size_t& produced) {
    const TiffDirectory& td = tif.dir;
    return tiffJpegReadBlockRows(jpeg_->get(), packer_, td.imageWidth, td.ycbcrSubsampling[0], td.ycbcrSubsampling[1],
                                 row_, out, size, produced);
}

// The scheme's fields as the directory holds them; the table fields give
// their count and offsets.
int OJpegCodec::getField(TIFF& tif, ttag_t tag, va_list ap) {
    const TiffOJpegFields& oj = tif.dir.ojpeg;
    auto array32 = [&](const std::vector<uint32_t>& v) {
        if (v.empty()) return 0;
        *va_arg(ap, uint32_t*) = uint32_t(v.size());
        *va_arg(ap, const uint32_t**) = v.data();
        return 1;
    };
    auto array16 = [&](const std::vector<uint16_t>& v) {
        if (v.empty()) return 0;
        *va_arg(ap, uint32_t*) = uint32_t(v.size());
        *va_arg(ap, const uint16_t**) = v.data();
        return 1;
    };
    switch (tag) {
        case TIFFTAG_JPEGPROC:
            if (oj.proc == 0) return 0;
            *va_arg(ap, uint16_t*) = oj.proc;
            return 1;
        case TIFFTAG_JPEGIFOFFSET:
            if (oj.ifOffset == 0) return 0;
            *va_arg(ap, uint32_t*) = oj.ifOffset;
            return 1;
        case TIFFTAG_JPEGIFBYTECOUNT:
            if (oj.ifOffset == 0) return 0;
            *va_arg(ap, uint32_t*) = oj.ifLength;
            return 1;
        case TIFFTAG_JPEGRESTARTINTERVAL:
            *va_arg(ap, uint16_t*) = oj.restartInterval;
            return 1;
        case TIFFTAG_JPEGLOSSLESSPREDICTORS: return array16(oj.losslessPredictors);
        case TIFFTAG_JPEGPOINTTRANSFORMS: return array16(oj.pointTransforms);
        case TIFFTAG_JPEGQTABLES: return array32(oj.qTableOffsets);
        case TIFFTAG_JPEGDCTABLES: return array32(oj.dcTableOffsets);
        case TIFFTAG_JPEGACTABLES: return array32(oj.acTableOffsets);
        default: return -1;
    }
}

}  // namespace

std::unique_ptr<TiffCodec> tiffCreateOJpegCodec() { return std::make_unique<OJpegCodec>(); }

}  // namespace zol
