// The whole-image RGBA reader: which directories it can draw, the mapping of
// the file's orientation to the raster's, and the four get routines (strips
// or tiles, contiguous or separate planes) that read the data and hand it to
// the drawer. The contiguous strip routine numbers its reads by counting and,
// with stop-on-error, skips a strip it cannot read instead of stopping.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "codecs/tiff/tiff_internal.h"

namespace zol {
namespace {

constexpr unsigned kFlipVertically = 1;
constexpr unsigned kFlipHorizontally = 2;
// The contiguous strip routine gives up after this many unreadable strips.
constexpr int kStripFailureLimit = 25;
// Working buffers beyond this are refused as out of memory.
constexpr uint64_t kMaxWorkBuffer = uint64_t(1) << 29;

const char* photoTag = "Photometric";

bool isTopOrientation(uint16_t o) {
    return o == ORIENTATION_TOPLEFT || o == ORIENTATION_TOPRIGHT || o == ORIENTATION_LEFTTOP ||
           o == ORIENTATION_RIGHTTOP;
}

bool isRightOrientation(uint16_t o) {
    return o == ORIENTATION_TOPRIGHT || o == ORIENTATION_RIGHTTOP || o == ORIENTATION_BOTRIGHT ||
           o == ORIENTATION_RIGHTBOT;
}

// The file's orientation, which the reader keeps only as top-left or
// bottom-left: the others are taken as the one of the two whose first row is
// on the same side.
uint16_t mappedOrientation(TIFF& tif, uint16_t o) {
    switch (o) {
        case ORIENTATION_TOPLEFT:
        case ORIENTATION_BOTLEFT:
            return o;
        case ORIENTATION_BOTRIGHT:
        case ORIENTATION_RIGHTBOT:
        case ORIENTATION_LEFTBOT:
            TIFFWarning(tif.name.c_str(), "using bottom-left orientation");
            return ORIENTATION_BOTLEFT;
        default:
            TIFFWarning(tif.name.c_str(), "using top-left orientation");
            return ORIENTATION_TOPLEFT;
    }
}

// The flips that turn the file's (mapped) orientation into the requested one.
unsigned flipsFor(const TIFFRGBAImage& img) {
    unsigned flip = 0;
    const bool fileTop = img.orientation == ORIENTATION_TOPLEFT;
    // Raster row 0 is the first in memory: a top-first request keeps the
    // file's rows in order when the file is top-first too.
    if (fileTop != isTopOrientation(img.req_orientation)) flip |= kFlipVertically;
    if (isRightOrientation(img.req_orientation)) flip |= kFlipHorizontally;
    return flip;
}

// A zero-filled working buffer, or empty when it would be too large.
bool allocate(std::vector<uint8_t>& buf, uint64_t size) {
    if (size == 0 || size > kMaxWorkBuffer) return false;
    try {
        buf.assign(size_t(size), 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

struct Geometry {
    uint32_t width = 0, height = 0;  // drawn part of the raster
    uint32_t rasterWidth = 0;
    unsigned flip = 0;
    uint32_t* raster = nullptr;

    ptrdiff_t stride() const { return (flip & kFlipVertically) ? -ptrdiff_t(rasterWidth) : ptrdiff_t(rasterWidth); }
    // The raster row of the band that follows `drawn` rows already drawn, or
    // nullptr when a band of `rows` rows no longer fits.
    uint32_t* band(uint32_t drawn, uint32_t rows) const {
        if (uint64_t(drawn) + rows > height) return nullptr;
        const uint32_t y = (flip & kFlipVertically) ? height - 1 - drawn : drawn;
        return raster + size_t(y) * rasterWidth;
    }
    void mirror() const {
        if (!(flip & kFlipHorizontally)) return;
        for (uint32_t y = 0; y < height; ++y) {
            uint32_t* row = raster + size_t(y) * rasterWidth;
            std::reverse(row, row + width);
        }
    }
};

// Strips, contiguous samples. Read n is of strip n; a read that fails with
// stop-on-error draws nothing: its rows keep the raster's initial content,
// and the strips after it are drawn at their own rows.
// With a sink, each strip is drawn into a zeroed buffer of its rows instead
// of the raster, and every row drawn is handed over with the raster row it
// would have had (only for drawers of one row a block, without a
// horizontal flip).
int getStripContig(TIFFRGBAImage& img, const Geometry& g, const TiffRgbaRowSink* sink = nullptr) {
    TIFF* tif = img.tif;
    const char* module = tif->name.c_str();
    uint32_t rowsPerStrip = 0;
    TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
    if (rowsPerStrip == 0) return 0;
    const uint64_t scanline = tiffScanlineSize64(*tif);
    const uint32_t block = img.drawer->rowBlock();
    // A read takes at most the rows of one strip that the picture reaches,
    // rounded up to the drawer's block of rows: a whole page in one strip
    // then costs one page of samples, not four.
    const uint64_t rowsRead = std::min<uint64_t>(rowsPerStrip, uint64_t(g.height) + img.row_offset) + block;
    const uint64_t bufferSize = std::min<uint64_t>(4 * uint64_t(TIFFStripSize(tif)), rowsRead * scanline);
    std::vector<uint8_t> buf;
    if (scanline == 0 || !allocate(buf, bufferSize)) {
        TIFFError(module, "No space for strip buffer");
        return 0;
    }
    std::vector<uint32_t> band;
    if (sink) {
        try {
            band.resize(size_t(std::min(rowsPerStrip, g.height)) * g.width);
        } catch (const std::bad_alloc&) {
            TIFFError(module, "No space for raster buffer");
            return 0;
        }
    }
    int result = 1;
    int failures = 0;
    uint32_t drawn = 0;
    uint32_t read = 0;
    for (uint32_t row = 0, nrow = 0; row < g.height; row += nrow) {
        const uint32_t inStrip = uint32_t((uint64_t(row) + img.row_offset) % rowsPerStrip);
        nrow = std::min(rowsPerStrip - inStrip, g.height - row);
        uint32_t nrowSub = nrow;
        if (nrowSub % block) nrowSub += block - nrowSub % block;
        const uint64_t want = std::min<uint64_t>((uint64_t(inStrip) + nrowSub) * scanline, buf.size());
        const bool failed = TIFFReadEncodedStrip(tif, read++, buf.data(), tmsize_t(want)) < 0;
        if (failed && img.stoponerr) {
            if (++failures == kStripFailureLimit) return failures;
            result = 0;
            drawn += nrow;
            continue;
        }
        const uint64_t pos = uint64_t(inStrip) * scanline;
        if (sink) {
            // Where Geometry::band would give a place in the raster.
            if (uint64_t(drawn) + nrow <= g.height && pos < buf.size()) {
                std::fill_n(band.data(), size_t(nrow) * g.width, 0u);
                img.drawer->contig(band.data(), ptrdiff_t(g.width), g.width, nrow, buf.data() + pos, img.width);
                const bool up = g.flip & kFlipVertically;
                for (uint32_t r = 0; r < nrow; ++r)
                    (*sink)(up ? g.height - 1 - (drawn + r) : drawn + r, band.data() + size_t(r) * g.width);
            }
        } else if (uint32_t* dst = g.band(drawn, nrow); dst && pos < buf.size()) {
            img.drawer->contig(dst, g.stride(), g.width, nrow, buf.data() + pos, img.width);
        }
        drawn += nrow;
    }
    g.mirror();
    return result;
}

// Strips, one plane per sample: per band of rows one read per plane.
int getStripSeparate(TIFFRGBAImage& img, const Geometry& g) {
    TIFF* tif = img.tif;
    uint32_t rowsPerStrip = 0;
    TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
    if (rowsPerStrip == 0) return 0;
    const uint64_t stripSize = uint64_t(TIFFStripSize(tif));
    const uint64_t scanline = tiffScanlineSize64(*tif);
    std::vector<uint8_t> buf;
    if (scanline == 0 || !allocate(buf, 4 * stripSize)) {
        TIFFError(tif->name.c_str(), "No space for strip buffer");
        return 0;
    }
    const bool fourth = img.alpha != 0 || img.photometric == PHOTOMETRIC_SEPARATED;
    const uint8_t* planes[4];
    for (int p = 0; p < 4; ++p) planes[p] = buf.data() + size_t(p) * stripSize;
    if (!fourth) std::memset(buf.data() + 3 * stripSize, 0xff, size_t(stripSize));
    int result = 1;
    uint32_t drawn = 0;
    for (uint32_t row = 0, nrow = 0; row < g.height; row += nrow) {
        const uint32_t inStrip = uint32_t((uint64_t(row) + img.row_offset) % rowsPerStrip);
        nrow = std::min(rowsPerStrip - inStrip, g.height - row);
        const uint64_t want = std::min<uint64_t>((uint64_t(inStrip) + nrow) * scanline, stripSize);
        for (tsample_t p = 0; p < (fourth ? 4 : 3); ++p) {
            const tstrip_t strip = TIFFComputeStrip(tif, row + uint32_t(img.row_offset), p);
            if (TIFFReadEncodedStrip(tif, strip, buf.data() + size_t(p) * stripSize, tmsize_t(want)) < 0 &&
                img.stoponerr) {
                result = 0;
                break;
            }
        }
        if (result == 0) break;
        const uint64_t pos = uint64_t(inStrip) * scanline;
        const uint8_t* at[4];
        for (int p = 0; p < 4; ++p) at[p] = planes[p] + pos;
        if (uint32_t* dst = g.band(drawn, nrow); dst && pos < stripSize)
            img.drawer->separate(dst, g.stride(), g.width, nrow, at, img.width);
        drawn += nrow;
    }
    g.mirror();
    return result;
}

// Tiles, contiguous samples. A tile that fails with stop-on-error ends its
// row of tiles; the next row of tiles is still read.
int getTileContig(TIFFRGBAImage& img, const Geometry& g) {
    TIFF* tif = img.tif;
    const uint32_t tw = tif->dir.tileWidth, th = tif->dir.tileLength;
    const uint64_t tileSize = uint64_t(TIFFTileSize(tif));
    const uint64_t tileRow = tiffTileRowSize64(*tif);
    std::vector<uint8_t> buf;
    if (tw == 0 || th == 0 || !allocate(buf, tileSize)) {
        TIFFError(tif->name.c_str(), "No space for tile buffer");
        return 0;
    }
    int result = 1;
    uint32_t drawn = 0;
    for (uint32_t row = 0, nrow = 0; row < g.height; row += nrow) {
        const uint32_t inTile = uint32_t((uint64_t(row) + img.row_offset) % th);
        nrow = std::min(th - inTile, g.height - row);
        for (uint32_t col = 0; col < g.width; col += tw) {
            if (TIFFReadTile(tif, buf.data(), col + uint32_t(img.col_offset), row + uint32_t(img.row_offset), 0, 0) < 0 &&
                img.stoponerr) {
                result = 0;
                break;
            }
            const uint64_t pos = uint64_t(inTile) * tileRow;
            const uint32_t npix = std::min(tw, g.width - col);
            if (uint32_t* dst = g.band(drawn, nrow); dst && pos < buf.size())
                img.drawer->contig(dst + col, g.stride(), npix, nrow, buf.data() + pos, tw);
        }
        drawn += nrow;
    }
    g.mirror();
    return result;
}

int getTileSeparate(TIFFRGBAImage& img, const Geometry& g) {
    TIFF* tif = img.tif;
    const uint32_t tw = tif->dir.tileWidth, th = tif->dir.tileLength;
    const uint64_t tileSize = uint64_t(TIFFTileSize(tif));
    const uint64_t tileRow = tiffTileRowSize64(*tif);
    std::vector<uint8_t> buf;
    if (tw == 0 || th == 0 || !allocate(buf, 4 * tileSize)) {
        TIFFError(tif->name.c_str(), "No space for tile buffer");
        return 0;
    }
    const bool fourth = img.alpha != 0 || img.photometric == PHOTOMETRIC_SEPARATED;
    if (!fourth) std::memset(buf.data() + 3 * tileSize, 0xff, size_t(tileSize));
    int result = 1;
    uint32_t drawn = 0;
    for (uint32_t row = 0, nrow = 0; row < g.height; row += nrow) {
        const uint32_t inTile = uint32_t((uint64_t(row) + img.row_offset) % th);
        nrow = std::min(th - inTile, g.height - row);
        for (uint32_t col = 0; col < g.width; col += tw) {
            bool failed = false;
            for (tsample_t p = 0; p < (fourth ? 4 : 3) && !failed; ++p)
                failed = TIFFReadTile(tif, buf.data() + size_t(p) * tileSize, col + uint32_t(img.col_offset),
                                      row + uint32_t(img.row_offset), 0, p) < 0 &&
                         img.stoponerr;
            if (failed) {
                result = 0;
                break;
            }
            const uint64_t pos = uint64_t(inTile) * tileRow;
            const uint8_t* at[4];
            for (int p = 0; p < 4; ++p) at[p] = buf.data() + size_t(p) * tileSize + pos;
            const uint32_t npix = std::min(tw, g.width - col);
            if (uint32_t* dst = g.band(drawn, nrow); dst && pos < tileSize)
                img.drawer->separate(dst + col, g.stride(), npix, nrow, at, tw);
        }
        drawn += nrow;
    }
    g.mirror();
    return result;
}

}  // namespace

int TIFFRGBAImageOK(TIFF* tif, char emsg[1024]) {
    if (tif == nullptr) return 0;
    const TiffDirectory& td = tif->dir;
    if (!tif->codec) {
        std::snprintf(emsg, 1024, "Sorry, requested compression method is not configured");
        return 0;
    }
    // LogL and LogLuv are drawn from the SGILog schemes' 8-bit output
    // (TIFFRGBAImageBegin asks for it), whatever their stored samples
    // declare: files declaring 32-bit float XYZ, as LogLuv writers commonly
    // do, are drawn too.
    if (td.photometric == PHOTOMETRIC_LOGL || td.photometric == PHOTOMETRIC_LOGLUV) {
        if (td.photometric == PHOTOMETRIC_LOGL && td.compression != COMPRESSION_SGILOG) {
            std::snprintf(emsg, 1024, "Sorry, %s data must have %s=%d", "LogL", "Compression", COMPRESSION_SGILOG);
            return 0;
        }
        if (td.photometric == PHOTOMETRIC_LOGLUV && td.compression != COMPRESSION_SGILOG &&
            td.compression != COMPRESSION_SGILOG24) {
            std::snprintf(emsg, 1024, "Sorry, %s data must have %s=%d or %d", "LogLuv", "Compression",
                          COMPRESSION_SGILOG, COMPRESSION_SGILOG24);
            return 0;
        }
        if (td.planarConfig != PLANARCONFIG_CONTIG) {
            std::snprintf(emsg, 1024, "Sorry, can not handle %s data with %s=%d",
                          td.photometric == PHOTOMETRIC_LOGL ? "LogL" : "LogLuv", "Planarconfiguration",
                          td.planarConfig);
            return 0;
        }
        return 1;
    }
    switch (td.bitsPerSample) {
        case 1: case 2: case 4: case 8: case 16: break;
        default:
            std::snprintf(emsg, 1024, "Sorry, can not handle images with %d-bit samples", td.bitsPerSample);
            return 0;
    }
    if (td.sampleFormat == SAMPLEFORMAT_IEEEFP) {
        std::snprintf(emsg, 1024, "Sorry, can not handle images with IEEE floating-point samples");
        return 0;
    }
    const int colorchannels = int(td.samplesPerPixel) - int(td.extraSamples.size());
    switch (td.photometric) {
        case PHOTOMETRIC_MINISWHITE:
        case PHOTOMETRIC_MINISBLACK:
        case PHOTOMETRIC_PALETTE:
            if (td.planarConfig == PLANARCONFIG_CONTIG && td.samplesPerPixel != 1 && td.bitsPerSample < 8) {
                std::snprintf(emsg, 1024,
                              "Sorry, can not handle contiguous data with %s=%d, and %s=%d and Bits/Sample=%d",
                              photoTag, td.photometric, "Samples/pixel", td.samplesPerPixel, td.bitsPerSample);
                return 0;
            }
            break;
        case PHOTOMETRIC_YCBCR:
            if (td.planarConfig != PLANARCONFIG_CONTIG) {
                std::snprintf(emsg, 1024, "Sorry, can not handle YCbCr images with %s=%d", "Planarconfiguration",
                              td.planarConfig);
                return 0;
            }
            break;
        case PHOTOMETRIC_RGB:
            if (colorchannels < 3) {
                std::snprintf(emsg, 1024, "Sorry, can not handle RGB image with %s=%d", "Color channels",
                              colorchannels);
                return 0;
            }
            break;
        case PHOTOMETRIC_SEPARATED:
            if (td.inkSet != INKSET_CMYK) {
                std::snprintf(emsg, 1024, "Sorry, can not handle separated image with %s=%d", "InkSet", td.inkSet);
                return 0;
            }
            if (td.samplesPerPixel < 4) {
                std::snprintf(emsg, 1024, "Sorry, can not handle separated image with %s=%d", "Samples/pixel",
                              td.samplesPerPixel);
                return 0;
            }
            break;
        default:
            std::snprintf(emsg, 1024, "Sorry, can not handle image with %s=%d", photoTag, td.photometric);
            return 0;
    }
    return 1;
}

int TIFFRGBAImageBegin(TIFFRGBAImage* img, TIFF* tif, int stoponerr, char emsg[1024]) {
    if (img == nullptr || tif == nullptr) return 0;
    *img = TIFFRGBAImage();
    if (!TIFFRGBAImageOK(tif, emsg)) return 0;
    const TiffDirectory& td = tif->dir;
    // The SGILog schemes hand LogL out as 8-bit grey, LogLuv as 8-bit RGB.
    const bool logData = td.photometric == PHOTOMETRIC_LOGL || td.photometric == PHOTOMETRIC_LOGLUV;
    if (logData && TIFFSetField(tif, TIFFTAG_SGILOGDATAFMT, SGILOGDATAFMT_8BIT) != 1) {
        std::snprintf(emsg, 1024, "Sorry, can not handle %s data", "LogLuv");
        return 0;
    }
    img->tif = tif;
    img->stoponerr = stoponerr;
    img->bitspersample = td.bitsPerSample;
    img->samplesperpixel = td.samplesPerPixel;
    img->photometric = td.photometric;
    img->width = td.imageWidth;
    img->height = td.imageLength;
    img->isContig = !(td.planarConfig == PLANARCONFIG_SEPARATE && td.samplesPerPixel > 1);
    img->orientation = mappedOrientation(*tif, td.orientation);
    img->req_orientation = ORIENTATION_BOTLEFT;
    img->ycbcrsub[0] = td.ycbcrSubsampling[0];
    img->ycbcrsub[1] = td.ycbcrSubsampling[1];
    if (logData) img->photometric = td.photometric == PHOTOMETRIC_LOGL ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_RGB;
    // The JPEG scheme converts YCbCr itself, with the subsampling its
    // streams declare; the rows then come as RGB.
    if (td.photometric == PHOTOMETRIC_YCBCR && td.compression == COMPRESSION_JPEG &&
        td.planarConfig == PLANARCONFIG_CONTIG && TIFFSetField(tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB))
        img->photometric = PHOTOMETRIC_RGB;
    if (!td.extraSamples.empty()) {
        switch (td.extraSamples[0]) {
            case EXTRASAMPLE_UNSPECIFIED:
                // Writers that leave the alpha unlabelled mostly mean it premultiplied.
                if (td.samplesPerPixel > 3) img->alpha = EXTRASAMPLE_ASSOCALPHA;
                break;
            case EXTRASAMPLE_ASSOCALPHA:
            case EXTRASAMPLE_UNASSALPHA:
                img->alpha = td.extraSamples[0];
                break;
            default:
                break;
        }
    }
    img->drawer = tiffPickRgbaDrawer(*img, emsg);
    if (!img->drawer) {
        TIFFRGBAImageEnd(img);
        return 0;
    }
    return 1;
}

int TIFFRGBAImageGet(TIFFRGBAImage* img, uint32_t* raster, uint32_t w, uint32_t h) {
    if (img == nullptr || img->tif == nullptr || !img->drawer || raster == nullptr || w == 0 || h == 0) return 0;
    Geometry g;
    g.raster = raster;
    g.rasterWidth = w;
    // Only the part of the raster the picture covers is drawn.
    g.width = std::min(w, img->width);
    g.height = std::min(h, img->height);
    if (g.width == 0 || g.height == 0) return 0;
    g.flip = flipsFor(*img);
    if (img->tif->isTiled())
        return img->isContig ? getTileContig(*img, g) : getTileSeparate(*img, g);
    return img->isContig ? getStripContig(*img, g) : getStripSeparate(*img, g);
}

void TIFFRGBAImageEnd(TIFFRGBAImage* img) {
    if (img == nullptr) return;
    img->drawer.reset();
}

int TIFFReadRGBAImageOriented(TIFF* tif, uint32_t w, uint32_t h, uint32_t* raster, int orientation,
                              int stoponerr) {
    char emsg[1024] = "";
    TIFFRGBAImage img;
    if (!TIFFRGBAImageOK(tif, emsg) || !TIFFRGBAImageBegin(&img, tif, stoponerr, emsg)) {
        TIFFError(TIFFFileName(tif), "%s", emsg);
        return 0;
    }
    img.req_orientation = uint16_t(orientation);
    const int ok = TIFFRGBAImageGet(&img, raster, w, h);
    TIFFRGBAImageEnd(&img);
    return ok;
}

int TIFFReadRGBARows(TIFF* tif, uint32_t w, uint32_t h, int orientation, int stoponerr,
                     const TiffRgbaRowSink& sink) {
    char emsg[1024] = "";
    TIFFRGBAImage img;
    if (!TIFFRGBAImageOK(tif, emsg) || !TIFFRGBAImageBegin(&img, tif, stoponerr, emsg)) {
        TIFFError(TIFFFileName(tif), "%s", emsg);
        return 0;
    }
    img.req_orientation = uint16_t(orientation);
    Geometry g;
    g.rasterWidth = w;
    g.width = std::min(w, img.width);
    g.height = std::min(h, img.height);
    g.flip = flipsFor(img);
    int ok = -1;
    if (g.width == w && g.height == h && !img.tif->isTiled() && img.isContig && img.drawer->rowBlock() == 1 &&
        !(g.flip & kFlipHorizontally)) {
        ok = getStripContig(img, g, &sink);
    }
    TIFFRGBAImageEnd(&img);
    return ok;
}

int TIFFReadRGBAImage(TIFF* tif, uint32_t w, uint32_t h, uint32_t* raster, int stoponerr) {
    return TIFFReadRGBAImageOriented(tif, w, h, raster, ORIENTATION_BOTLEFT, stoponerr);
}

}  // namespace zol
