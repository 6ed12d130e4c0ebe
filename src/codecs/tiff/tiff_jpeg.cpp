// Scheme 7, "JPEG": every strip or tile is a JPEG stream of its own,
// abbreviated when the tables it uses are in the JPEGTables field. One
// decompression object serves the directory: the tables stream is read into
// it once, then each strip or tile gets a header read, a start and row
// reads (scanlines, or raw data for subsampled YCbCr kept as it is stored).
//
// Colour mode: "raw" (the default) hands out the samples as stored, with
// subsampled YCbCr in TIFF's sampling-block layout; "RGB" lets the JPEG
// codec convert YCbCr to full-size RGB with the subsampling the stream
// declares, and the strip geometry then counts pixels (upsampled()). The
// RGBA reader switches a YCbCr directory to "RGB".
//
// Damage: a strip whose data is cut or zero-filled ends when the data
// source is exhausted (the rows decoded before stay in the output); a
// stream larger than its strip or tile is refused before anything is read.
#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "codecs/tiff/tiff_internal.h"
#include "codecs/tiff/tiff_jpeg_decompressor.h"
#include "codecs/tiff/tiff_jpeg_raw.h"
#include "codecs/tiff/tiff_jpeg_rows.h"

namespace zol {
namespace {

uint32_t howMany(uint32_t x, uint32_t y) { return y == 0 ? 0 : uint32_t((uint64_t(x) + y - 1) / y); }

class JpegCodec final : public TiffCodec {
public:
    bool setupDecode(TIFF& tif) override;
    bool decode(TIFF& tif, const TiffDecodeInput& in, uint8_t* out, size_t size, size_t& produced) override;
    int setField(TIFF& tif, ttag_t tag, va_list ap) override;
    int getField(TIFF& tif, ttag_t tag, va_list ap) override;
    bool upsampled(const TIFF& tif) const override { return toRgb(tif.dir); }

private:
    struct Segment {
        uint32_t width = 0, height = 0;
    };

    bool toRgb(const TiffDirectory& td) const {
        return colorMode_ == JPEGCOLORMODE_RGB && td.photometric == PHOTOMETRIC_YCBCR &&
               td.planarConfig == PLANARCONFIG_CONTIG;
    }
    Segment segmentOf(const TIFF& tif, const TiffDecodeInput& in) const;
    bool checkHeader(TIFF& tif, const Segment& seg);
    bool decodeScanlines(TIFF& tif, uint8_t* out, size_t size, size_t& produced);
    bool decodeRaw(TIFF& tif, const Segment& seg, uint8_t* out, size_t size, size_t& produced);

    std::unique_ptr<TiffJpegDecompressor> jpeg_;
    TiffJpegRawPacker packer_;
    std::vector<uint8_t> row_;
    unsigned hSampling_ = 1, vSampling_ = 1;
    int colorMode_ = JPEGCOLORMODE_RAW;
    int quality_ = 75;
    int tablesMode_ = JPEGTABLESMODE_QUANT | JPEGTABLESMODE_HUFF;
};

bool JpegCodec::setupDecode(TIFF& tif) {
    const TiffDirectory& td = tif.dir;
    jpeg_ = std::make_unique<TiffJpegDecompressor>();
    if (!jpeg_->valid()) {
        jpeg_.reset();
        TIFFError(tif.name.c_str(), "JPEGSetupDecode: cannot create the JPEG decompressor");
        return false;
    }
    if (td.isSet(FIELD_JPEGTABLES)) {
        jpeg_->restart(td.jpegTables.data(), td.jpegTables.size());
        if (jpeg_read_header(jpeg_->get(), 0) != JPEG_HEADER_TABLES_ONLY) {
            jpeg_.reset();
            TIFFError(tif.name.c_str(), "Bogus JPEGTables field");
            return false;
        }
    }
    if (td.photometric == PHOTOMETRIC_YCBCR) {
        hSampling_ = td.ycbcrSubsampling[0];
        vSampling_ = td.ycbcrSubsampling[1];
    } else {
        hSampling_ = vSampling_ = 1;
    }
    return true;
}

// The pixels a strip or tile covers: a strip its rows of the image (the
// last one may be short), a tile its full size; the chroma planes of
// separate-plane YCbCr are subsampled.
JpegCodec::Segment JpegCodec::segmentOf(const TIFF& tif, const TiffDecodeInput& in) const {
    const TiffDirectory& td = tif.dir;
    Segment seg;
    uint32_t index;
    if (tif.isTiled()) {
        seg.width = td.tileWidth;
        seg.height = td.tileLength;
        index = tif.curtile;
    } else {
        seg.width = td.imageWidth;
        seg.height = in.row < td.imageLength ? std::min(td.rowsPerStrip, td.imageLength - in.row) : 0;
        index = tif.curstrip;
    }
    const uint32_t perPlane = std::max<uint32_t>(td.stripsPerImage, 1);
    if (td.planarConfig == PLANARCONFIG_SEPARATE && index / perPlane > 0 && td.photometric == PHOTOMETRIC_YCBCR) {
        seg.width = howMany(seg.width, hSampling_);
        seg.height = howMany(seg.height, vSampling_);
    }
    return seg;
}

// The stream's frame against the directory: size, components, precision
// and sampling factors.
bool JpegCodec::checkHeader(TIFF& tif, const Segment& seg) {
    const TiffDirectory& td = tif.dir;
    const char* module = tif.name.c_str();
    j_decompress_ptr cinfo = jpeg_->get();
    if (cinfo->image_width > seg.width || cinfo->image_height > seg.height) {
        TIFFError(module, "JPEG strip/tile size exceeds expected dimensions, expected %ux%u, got %ux%u", seg.width,
                  seg.height, cinfo->image_width, cinfo->image_height);
        return false;
    }
    if (cinfo->image_width < seg.width || cinfo->image_height < seg.height)
        TIFFWarning(module, "Improper JPEG strip/tile size, expected %ux%u, got %ux%u", seg.width, seg.height,
                    cinfo->image_width, cinfo->image_height);
    const bool contig = td.planarConfig == PLANARCONFIG_CONTIG;
    if (cinfo->num_components != (contig ? int(td.samplesPerPixel) : 1) || cinfo->comp_info == nullptr) {
        TIFFError(module, "Improper JPEG component count");
        return false;
    }
    if (cinfo->data_precision != int(td.bitsPerSample)) {
        TIFFError(module, "Improper JPEG data precision");
        return false;
    }
    const jpeg_component_info& first = cinfo->comp_info[0];
    if (contig) {
        // Converted to RGB, the stream's own subsampling is used; otherwise
        // the samples must come out in the directory's layout.
        if (!toRgb(td) && (first.h_samp_factor != int(hSampling_) || first.v_samp_factor != int(vSampling_))) {
            TIFFError(module, "Improper JPEG sampling factors %d,%d\nApparently should be %u,%u.",
                      first.h_samp_factor, first.v_samp_factor, hSampling_, vSampling_);
            return false;
        }
        for (int ci = 1; ci < cinfo->num_components; ++ci)
            if (cinfo->comp_info[ci].h_samp_factor != 1 || cinfo->comp_info[ci].v_samp_factor != 1) {
                TIFFError(module, "Improper JPEG sampling factors");
                return false;
            }
    } else if (first.h_samp_factor != 1 || first.v_samp_factor != 1) {
        TIFFError(module, "Improper JPEG sampling factors");
        return false;
    }
    return true;
}

bool JpegCodec::decode(TIFF& tif, const TiffDecodeInput& in, uint8_t* out, size_t size, size_t& produced) {
    produced = 0;
    if (!jpeg_) return false;
    const TiffDirectory& td = tif.dir;
    const Segment seg = segmentOf(tif, in);
    j_decompress_ptr cinfo = jpeg_->get();
    jpeg_->restart(in.data, in.size);
    if (jpeg_read_header(cinfo, 1) != JPEG_HEADER_OK) return false;
    const bool contig = td.planarConfig == PLANARCONFIG_CONTIG;
    const bool rgb = toRgb(td);
    const bool raw = !rgb && contig && td.photometric == PHOTOMETRIC_YCBCR && (hSampling_ != 1 || vSampling_ != 1);
    if (!checkHeader(tif, seg)) return false;
    if (rgb) {
        cinfo->jpeg_color_space = JCS_YCbCr;
        cinfo->out_color_space = JCS_RGB;
    } else {
        // Samples pass through as stored.
        cinfo->jpeg_color_space = JCS_UNKNOWN;
        cinfo->out_color_space = JCS_UNKNOWN;
    }
    cinfo->raw_data_out = raw ? 1 : 0;
    if (!jpeg_start_decompress(cinfo)) return false;
    const bool ok = raw ? decodeRaw(tif, seg, out, size, produced) : decodeScanlines(tif, out, size, produced);
    // A stream read to its last row is finished; one left part-way is put
    // back by the next strip's restart.
    if (cinfo->output_scanline >= cinfo->output_height) jpeg_finish_decompress(cinfo);
    return ok;
}

// Full-size rows, one scanline at a time. A row the stream is narrower than
// is completed with zeros; the rows of a stream shorter than its strip end
// the decode there.
bool JpegCodec::decodeScanlines(TIFF& tif, uint8_t* out, size_t size, size_t& produced) {
    const uint64_t rowBytes = tif.isTiled() ? tiffTileRowSize64(tif) : tiffScanlineSize64(tif);
    if (rowBytes > size_t(-1) / 2) return false;
    return tiffJpegReadRows(jpeg_->get(), size_t(rowBytes), row_, out, size, produced);
}

// Subsampled YCbCr kept as stored: rows of sampling blocks.
bool JpegCodec::decodeRaw(TIFF&, const Segment& seg, uint8_t* out, size_t size, size_t& produced) {
    return tiffJpegReadBlockRows(jpeg_->get(), packer_, seg.width, hSampling_, vSampling_, row_, out, size, produced);
}

int JpegCodec::setField(TIFF& tif, ttag_t tag, va_list ap) {
    switch (tag) {
        case TIFFTAG_JPEGCOLORMODE:
            colorMode_ = va_arg(ap, int);
            // Rows decoded in the other mode have another size.
            tif.rowStripNumber = UINT32_MAX;
            tif.rowStripValid = 0;
            return 1;
        case TIFFTAG_JPEGQUALITY:
            quality_ = va_arg(ap, int);
            return 1;
        case TIFFTAG_JPEGTABLESMODE:
            tablesMode_ = va_arg(ap, int);
            return 1;
        default:
            return -1;
    }
}

int JpegCodec::getField(TIFF&, ttag_t tag, va_list ap) {
    switch (tag) {
        case TIFFTAG_JPEGCOLORMODE:
            *va_arg(ap, int*) = colorMode_;
            return 1;
        case TIFFTAG_JPEGQUALITY:
            *va_arg(ap, int*) = quality_;
            return 1;
        case TIFFTAG_JPEGTABLESMODE:
            *va_arg(ap, int*) = tablesMode_;
            return 1;
        default:
            return -1;
    }
}

}  // namespace

std::unique_ptr<TiffCodec> tiffCreateJpegCodec() { return std::make_unique<JpegCodec>(); }

}  // namespace zol
