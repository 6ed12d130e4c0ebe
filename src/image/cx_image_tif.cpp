// The image object's TIFF decode: one page (the one frameIndex names) of a
// possibly damaged file, read either whole as RGBA by the codec's tolerant
// reader or strip by strip onto a palette bitmap, then turned upright.
#include "image/cx_image_tif.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>
#include <new>

#include "codecs/io/cx_file.h"
#include "codecs/jpeg/jpeg_simd.h"
#include "codecs/picture_budget.h"
#include "codecs/raster_realign.h"
#include "codecs/saturating_cast.h"
#include "codecs/tiff/tiff_band_reader.h"
#include "codecs/tiff/tiff_directory_index.h"
#include "codecs/tiff/tiff_headless.h"
#include "codecs/tiff/tiff_lib.h"
#include "diagnostics/logger.h"
#include "image/tiff_colour_table.h"
#include "image/tiff_sample_rows.h"
#include "run/result_codes.h"
#include "run/run_error.h"

namespace zol {

namespace {

// The cancellation the pixel loops throw; the decode ends on it with the
// rows it has.
void throwIfCancelled(const CxImage& image) {
    if (image.Cancelled()) throw RunError{rcCancelled};
}

struct PageFields {
    uint16_t compression = COMPRESSION_NONE;
    uint32_t width = 0;
    uint32_t height = 0;
    uint16_t samples = 1;
    uint16_t bits = 1;
    uint32_t rowsPerStrip = 0;
    uint16_t photometric = PHOTOMETRIC_MINISBLACK;
    uint16_t orientation = ORIENTATION_TOPLEFT;
};

PageFields readFields(TIFF* tif) {
    PageFields f;
    TIFFGetField(tif, TIFFTAG_COMPRESSION, &f.compression);
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &f.width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &f.height);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &f.samples);
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &f.bits);
    f.rowsPerStrip = f.height;
    TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &f.rowsPerStrip);
    TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &f.photometric);
    TIFFGetFieldDefaulted(tif, TIFFTAG_ORIENTATION, &f.orientation);
    return f;
}

// Pages the codec's RGBA reader draws; the rest go strip by strip.
bool readsAsRgba(const PageFields& f) {
    switch (f.photometric) {
        case PHOTOMETRIC_RGB: return f.bits > 7;
        case PHOTOMETRIC_SEPARATED:
        case PHOTOMETRIC_YCBCR:
        case PHOTOMETRIC_LOGL:
        case PHOTOMETRIC_LOGLUV: return true;
        default: return false;
    }
}

uint32_t depthOf(const PageFields& f) {
    if (readsAsRgba(f)) return 24;
    if (f.photometric == PHOTOMETRIC_MINISWHITE || f.photometric == PHOTOMETRIC_MINISBLACK) {
        return f.bits == 1 ? 1 : f.bits == 4 ? 4 : 8;
    }
    return f.bits == 4 ? 4 : 8;
}

// One- and two-sample pages the strip path has a colour table for: grey and
// palette. Others (colour filter arrays, masks, ...) would come out black,
// so they fail and leave the file to the other codecs.
bool hasColourTable(const PageFields& f) {
    return f.photometric == PHOTOMETRIC_MINISWHITE || f.photometric == PHOTOMETRIC_MINISBLACK ||
           f.photometric == PHOTOMETRIC_PALETTE;
}

bool wantsAlpha(const PageFields& f) { return f.samples == 4 || (f.samples == 2 && f.bits == 8); }

void toBgr(const uint32_t* in, uint8_t* out, uint32_t width) {
    for (uint32_t x = 0; x < width; ++x, out += 3) {
        out[0] = static_cast<uint8_t>(TIFFGetB(in[x]));
        out[1] = static_cast<uint8_t>(TIFFGetG(in[x]));
        out[2] = static_cast<uint8_t>(TIFFGetR(in[x]));
    }
}

// The RGBA reader's raster, bottom row first like the bitmap. The failures
// of single strips are the reader's business: what it drew is the page.
bool decodeRgba(CxImage& image, TIFF* tif, const PageFields& f) {
    char reason[1024] = {};
    if (!TIFFRGBAImageOK(tif, reason)) {
        image.SetLastError(reason);
        return false;
    }
    const bool storedBottomFirst = f.orientation == ORIENTATION_BOTRIGHT || f.orientation == ORIENTATION_BOTLEFT ||
                                   f.orientation == ORIENTATION_RIGHTBOT || f.orientation == ORIENTATION_LEFTBOT;
    const int rasterOrientation = storedBottomFirst ? ORIENTATION_TOPLEFT : ORIENTATION_BOTLEFT;
    uint8_t* alpha = f.samples == 4 ? image.AlphaGetPointer() : nullptr;
    // Without alpha, a stripped page goes into the bitmap row by row as the
    // reader draws it, without the whole raster: rows it does not draw stay
    // the zero rows the bitmap was created with, as a zero raster gives.
    if (!alpha) {
        const int drawn = TIFFReadRGBARows(tif, f.width, f.height, rasterOrientation, 1,
                                           [&](uint32_t y, const uint32_t* in) {
                                               throwIfCancelled(image);
                                               toBgr(in, image.GetBits(y), f.width);
                                           });
        if (drawn != -1) return true;
    }
    const size_t pixels = size_t(f.width) * f.height;
    // calloc: a raster this large comes as fresh zero pages, not written
    // over once more before the reader draws on it.
    struct Free {
        void operator()(uint32_t* p) const { std::free(p); }
    };
    std::unique_ptr<uint32_t[], Free> raster(static_cast<uint32_t*>(std::calloc(pixels, sizeof(uint32_t))));
    if (!raster) {
        image.SetLastError("No space for raster buffer");
        return false;
    }
    // The raster is asked for with the rows in the order the file stores
    // them, the first stored row on top, as the strip-by-strip read gives
    // them: turnUpright then turns both alike. The reader holds every
    // orientation as top-left or bottom-left (the first stored row at the
    // top or at the bottom of the picture), and its raster starts at the
    // bottom row of the requested orientation, which is the image object's
    // row 0.
    TIFFReadRGBAImageOriented(tif, f.width, f.height, raster.get(), rasterOrientation, 1);
    for (uint32_t y = 0; y < f.height; ++y) {
        throwIfCancelled(image);
        const uint32_t* in = raster.get() + size_t(y) * f.width;
        toBgr(in, image.GetBits(y), f.width);
        if (alpha) {
            uint8_t* a = alpha + size_t(y) * f.width;
            for (uint32_t x = 0; x < f.width; ++x) a[x] = static_cast<uint8_t>(TIFFGetA(in[x]));
        }
    }
    return true;
}

// Where data from start on can end at the latest: the end of the file, or
// the first directory after start.
uint64_t dataEndAfter(const TiffDirectoryIndex& index, uint64_t start) {
    uint64_t end = index.fileSize;
    for (const uint64_t offset : index.offsets) {
        if (offset > start && offset < end) end = offset;
    }
    return end;
}

// An uncompressed page of 8-bit RGB whose strips follow one another in the
// file: where the file lost or gained a block of bytes inside them, every
// row after it is read out of step. When the bytes between the first strip
// and dataEnd (the end of the file, or a directory after the strips) are
// not as many as the strips declare, the rows are realigned (the log says
// where) and the page is drawn from them, first stored row on top. False,
// with nothing drawn, for any other page or when the rows are in step.
bool decodeRealigned(CxImage& image, TIFF* tif, const PageFields& f, CxFile& file, const TiffDirectoryIndex& index,
                     int32_t page) {
    uint16_t planar = PLANARCONFIG_CONTIG;
    TIFFGetField(tif, TIFFTAG_PLANARCONFIG, &planar);
    if (f.compression != COMPRESSION_NONE || f.bits != 8 || f.samples != 3 || f.photometric != PHOTOMETRIC_RGB ||
        planar != PLANARCONFIG_CONTIG || TIFFIsTiled(tif)) {
        return false;
    }
    uint32_t* offsets = nullptr;
    uint32_t* counts = nullptr;
    const tstrip_t strips = TIFFNumberOfStrips(tif);
    if (strips == 0 || !TIFFGetField(tif, TIFFTAG_STRIPOFFSETS, &offsets) ||
        !TIFFGetField(tif, TIFFTAG_STRIPBYTECOUNTS, &counts)) {
        return false;
    }
    const size_t rowBytes = size_t(f.width) * 3;
    const uint64_t raster = uint64_t(rowBytes) * f.height;
    uint64_t declared = 0;
    for (tstrip_t s = 0; s < strips; ++s) {
        if (uint64_t(offsets[s]) != uint64_t(offsets[0]) + declared) return false;  // not one run of strips
        declared += counts[s];
    }
    // The codec cuts the counts of strips that reach past the end of the
    // file, and splits one large uncompressed strip into strips of a few rows.
    if (declared > raster || raster > std::numeric_limits<uint32_t>::max()) return false;
    const uint64_t start = offsets[0];
    const uint64_t dataEnd = dataEndAfter(index, start);
    if (dataEnd <= start || dataEnd - start == raster) return false;
    if (!file.Seek(static_cast<int64_t>(start), SEEK_SET)) return false;
    std::vector<RasterShift> shifts;
    const std::vector<uint8_t> rows =
        readRealignedRows(file, dataEnd - start, RasterLayout{rowBytes, f.width, f.height, 24}, ByteSampler(3), shifts);
    if (rows.empty()) return false;  // in step, or no memory: the strips are read as stored
    char who[64];
    std::snprintf(who, sizeof who, "CxImageTIF::Decode(): page %d:", static_cast<int>(page));
    logRealignment(image.Log(), who, shifts, rowBytes);
    for (uint32_t r = 0; r < f.height; ++r) {
        throwIfCancelled(image);
        const size_t from = size_t(r) * rowBytes;
        if (from >= rows.size()) break;  // the rest stays black
        const size_t bytes = std::min(rowBytes, rows.size() - from);
        jpeg_simd::swapRedBlue(rows.data() + from, image.GetBits(f.height - 1 - r), bytes / 3);
    }
    return true;
}

// Strip by strip (or tile row by tile row); a band the codec cannot decode
// keeps the zero rows the bitmap was created with.
bool decodeBands(CxImage& image, TIFF* tif, const PageFields& f) {
    if (f.samples >= 3) {
        // L*a*b* samples become colours.
        if (!image.Create(f.width, f.height, 24, FORMAT_TIF)) {
            image.SetLastError("CxImageTIF can't create image");
            return false;
        }
        if (wantsAlpha(f)) image.AlphaCreate();
    } else if (!SetTiffColourTable(image, tif, f.photometric, f.bits)) {
        image.SetLastError("Unable to allocate TIFF palette");
        return false;
    }
    TiffBandReader bands(tif, f.width, f.height, f.samples, f.bits);
    for (uint32_t band = 0; band < bands.BandCount(); ++band) {
        throwIfCancelled(image);
        if (!bands.Read(band)) continue;
        for (uint32_t r = 0; r < bands.RowsIn(band); ++r)
            StoreTiffRow(image, bands.FirstRow(band) + r, bands.Row(r), f.width, f.samples, f.bits);
    }
    return true;
}

// Turns a page held with its first stored row on top upright. Flip
// reverses the rows, Mirror each row; the quarter turns are as the picture
// is shown. A page stored right side first (6) was turned a quarter
// counter-clockwise to be stored, so it turns back clockwise; one stored
// left side first (8) the other way.
void turnUpright(CxImage& image, uint16_t orientation) {
    switch (orientation) {
        case ORIENTATION_TOPRIGHT: image.Mirror(); break;
        case ORIENTATION_BOTRIGHT: image.Flip(), image.Mirror(); break;
        case ORIENTATION_BOTLEFT: image.Flip(); break;
        case ORIENTATION_LEFTTOP: image.RotateRight(), image.Mirror(); break;
        case ORIENTATION_RIGHTTOP: image.RotateRight(); break;
        case ORIENTATION_RIGHTBOT: image.RotateLeft(), image.Mirror(); break;
        case ORIENTATION_LEFTBOT: image.RotateLeft(); break;
        default: break;
    }
}

// When no directory of the header's chain is plausible and the codec cannot
// read the first one either, the file is searched for one: the chain from
// the directory found replaces the header's. Without any, the file is read
// without a directory.
void findLostDirectory(Logger& log, TIFF* tif, TiffDirectoryIndex& index) {
    if (TIFFIsBigTIFF(tif)) return;
    for (uint64_t offset : index.offsets)
        if (TIFFIsPlausibleDirectory(tif, offset)) return;
    if (!index.offsets.empty() && TIFFSetDirectoryAt(tif, 0, index.offsets[0])) return;
    const unsigned long long stated = TIFFHeaderDirectoryOffset(tif);
    int nearby = 0;
    const uint64_t found = TIFFSearchDirectory(tif, stated, &nearby);
    if (found == 0) {
        log.Printf("CxImageTIF::Decode(): no directory at offset %llu, where the header points, nor anywhere in the "
                   "file; the data is read without one",
                   stated);
        index.offsets.clear();
        index.headless = true;
        return;
    }
    if (nearby) {
        index.valueShift = static_cast<int64_t>(found) - static_cast<int64_t>(stated);
        TIFFSetValueShift(tif, index.valueShift);
        log.Printf("CxImageTIF::Decode(): no directory at offset %llu, where the header points; page 0 is the one "
                   "found %lld bytes from there, at offset %llu",
                   stated, static_cast<long long>(found) - static_cast<long long>(stated),
                   static_cast<unsigned long long>(found));
    } else {
        log.Printf("CxImageTIF::Decode(): no directory at offset %llu, where the header points; page 0 is the one "
                   "found at offset %llu, searching from the end of the file",
                   stated, static_cast<unsigned long long>(found));
    }
    index.offsets = TIFFRecoveredDirectoryOffsets(tif, found);
}

// Logs where strips were found away from their stated offsets.
void logStripShifts(Logger& log, TIFF* tif, int32_t page) {
    for (const TIFFStripShift& s : TIFFStripShifts(tif)) {
        if (s.shift == 0)
            log.Printf("CxImageTIF::Decode(): page %d: strip %u and the strips after it are at their stated "
                       "offsets again",
                       page, s.strip);
        else
            log.Printf("CxImageTIF::Decode(): page %d: strip %u and the strips after it found %+lld bytes "
                       "from their stated offsets",
                       page, s.strip, static_cast<long long>(s.shift));
    }
}

const char* schemeName(uint16_t scheme) {
    return scheme == COMPRESSION_LZW ? "LZW" : scheme == COMPRESSION_NONE ? "uncompressed" : "Deflate";
}

}  // namespace

bool CxImageTIF::decodeWithoutDirectory(CxFile& file) {
    const uint64_t inputBytes = DecodeInputBytes();
    // The file's data and the samples decoded from it, then the samples
    // beside the bitmap, stay within the picture's budget.
    const uint64_t budget = PictureBudget(1, 1, 0) / PICTURE_BYTES_PER_PIXEL * 2;
    if (Cancelled()) return false;
    HeadlessTiffLayout layout;
    std::vector<uint8_t> rows;
    Logger& log = Log();
    if (!DecodeHeadlessTiff(file, budget, layout, rows)) {
        if (layout.samples)
            log.Printf("CxImageTIF::Decode(): no layout stands out in the %s data without a directory (best %ux%u "
                       "with %u samples, rows differing by %.2f against %.2f for the next best)",
                       schemeName(layout.scheme), layout.width, layout.height, unsigned(layout.samples),
                       layout.agreement, layout.nextBest);
        else
            log.Printf("CxImageTIF::Decode(): no picture in the data without a directory");
        SetLastError("Error: page not present in TIFF file");
        return false;
    }
    log.Printf("CxImageTIF::Decode(): layout inferred without a directory: %s, %u strips, %ux%u pixels of %u "
               "samples of 8 bits, %s, rows differing by %.2f against %.2f for the next best",
               schemeName(layout.scheme), layout.streams, layout.width, layout.height, unsigned(layout.samples),
               layout.predictor ? "horizontal predictor undone" : "no predictor", layout.agreement,
               layout.nextBest);
    if (!PictureFitsBudget(layout.width, layout.height, PICTURE_BYTES_PER_PIXEL, inputBytes)) {
        LogBudgetRefusal(Log(), "CxImageTIF::Decode()", layout.width, layout.height, inputBytes);
        SetLastError("CxImageTIF can't create image");
        return false;
    }
    const bool grey = layout.samples == 1;
    if (!Create(layout.width, layout.height, grey ? 8 : 24, FORMAT_TIF) ||
        (grey && !SetTiffColourTable(*this, nullptr, PHOTOMETRIC_MINISBLACK, 8))) {
        SetLastError("CxImageTIF can't create image");
        return false;
    }
    for (uint32_t y = 0; y < layout.height; ++y) {
        const uint8_t* in = rows.data() + size_t(y) * layout.rowBytes;
        uint8_t* out = GetBits(layout.height - 1 - y);
        if (grey) {
            std::copy(in, in + layout.width, out);
            continue;
        }
        for (uint32_t x = 0; x < layout.width; ++x, in += layout.samples, out += 3) {
            out[0] = in[2];
            out[1] = in[1];
            out[2] = in[0];
        }
    }
    return true;
}

bool CxImageTIF::Decode(CxFile& file) {
    if (Cancelled()) return false;
    ImageSettings& settings = Settings();
    settings.frameCount = 0;

    // Opened on its header alone: a first directory that cannot be read then
    // fails only its own page, and the pages after it still count and load.
    TIFFHandle tif(TIFFCxFileOpen(&file, "rbh"));
    if (!tif) {
        SetLastError("Error encountered while opening TIFF file");
        return false;
    }
    // The directories are walked once per file when an index is given: the
    // later pages find theirs in it.
    TiffDirectoryIndex own;
    TiffDirectoryIndex* index = GetTiffDirectoryIndex();
    if (!index) index = &own;
    if (!index->filled || index->fileSize != TIFFFileSize(tif.get())) {
        index->offsets = TIFFDirectoryOffsets(tif.get());
        index->fileSize = TIFFFileSize(tif.get());
        index->filled = true;
        index->headless = false;
        index->headlessFailed = false;
        index->valueShift = 0;
        findLostDirectory(Log(), tif.get(), *index);
    }
    TIFFSetValueShift(tif.get(), index->valueShift);
    const int32_t page = GetFrameIndex();
    if (index->headless) {
        // One page when the data gives a picture, none otherwise.
        settings.frameCount = 0;
        if (page != 0) {
            SetLastError("Error: page not present in TIFF file");
            return false;
        }
        try {
            if (index->headlessFailed || !decodeWithoutDirectory(file)) {
                index->headlessFailed = true;
                return false;
            }
            settings.frameCount = 1;
            return true;
        } catch (const std::bad_alloc&) {
            FreeBitmap();
            NoteOutOfMemory("CxImageTIF: out of memory");
            return false;
        }
    }
    settings.frameCount = static_cast<int32_t>(index->offsets.size());
    if (page < 0 || page >= settings.frameCount ||
        !TIFFSetDirectoryAt(tif.get(), static_cast<tdir_t>(page), index->offsets[static_cast<size_t>(page)])) {
        SetLastError("Error: page not present in TIFF file");
        return false;
    }

    PageFields f = readFields(tif.get());
    float value = 0;
    BitmapInfoHeader& head = MutableHeader();
    if (TIFFGetField(tif.get(), TIFFTAG_XRESOLUTION, &value) && saturatingCast<int32_t>(value) > 0) {
        settings.xDpi = saturatingCast<int32_t>(value);
        head.biXPelsPerMeter = pixelsPerMetre(settings.xDpi);
    }
    if (TIFFGetField(tif.get(), TIFFTAG_YRESOLUTION, &value) && saturatingCast<int32_t>(value) > 0) {
        settings.yDpi = saturatingCast<int32_t>(value);
        head.biYPelsPerMeter = pixelsPerMetre(settings.yDpi);
    }
    if (TIFFGetField(tif.get(), TIFFTAG_XPOSITION, &value)) settings.xOffset = saturatingCast<int32_t>(value);
    if (TIFFGetField(tif.get(), TIFFTAG_YPOSITION, &value)) settings.yOffset = saturatingCast<int32_t>(value);
    settings.backgroundIndex = -1;
    if (f.rowsPerStrip > f.height) {
        f.rowsPerStrip = f.height;
        TIFFSetField(tif.get(), TIFFTAG_ROWSPERSTRIP, f.rowsPerStrip);
    }

    if (!readsAsRgba(f) && f.samples < 3 && !hasColourTable(f)) {
        SetLastError("Unsupported TIFF photometric interpretation");
        return false;
    }
    // The RGBA read holds its raster and a strip beside the bitmap.
    const uint64_t inputBytes = DecodeInputBytes();
    if (readsAsRgba(f) && !PictureFitsBudget(f.width, f.height, RGBA_TIFF_BYTES_PER_PIXEL, inputBytes)) {
        LogBudgetRefusal(Log(), "CxImageTIF::Decode()", f.width, f.height, inputBytes);
        SetLastError("CxImageTIF can't create image");
        return false;
    }
    if (f.width == 0 || f.height == 0 || !Create(f.width, f.height, depthOf(f), FORMAT_TIF)) {
        SetLastError("CxImageTIF can't create image");
        return false;
    }
    if (wantsAlpha(f)) AlphaCreate();

    try {
        const bool drawn = decodeRealigned(*this, tif.get(), f, file, *index, page) ||
                           (readsAsRgba(f) ? decodeRgba(*this, tif.get(), f) : decodeBands(*this, tif.get(), f));
        logStripShifts(Log(), tif.get(), page);
        if (!drawn) {
            // The reason stays in LastError; no half picture goes with it.
            FreeBitmap();
            return false;
        }
    } catch (const std::bad_alloc&) {
        FreeBitmap();
        NoteOutOfMemory("CxImageTIF: out of memory");
        return false;
    } catch (...) {
        // Cancelled between rows or strips: what was decoded is the page.
        logStripShifts(Log(), tif.get(), page);
        return true;
    }
    turnUpright(*this, f.orientation);
    return true;
}

}  // namespace zol
