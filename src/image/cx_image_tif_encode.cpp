// The image object's TIFF encode: every picture one page appended through
// one writer, its tags in a fixed order, rows top to bottom.
#include <cstdio>
#include <cstring>
#include <vector>

#include "image/cx_image_tif.h"

namespace zol {

namespace {

// Brightness of a palette entry, as the 1-bit page decides which way round
// its two entries go.
uint32_t brightness(const RgbQuad& c) { return (c.rgbRed * 306u + c.rgbGreen * 601u + c.rgbBlue * 117u) / 1024u; }

// A palette that is the grey ramp entry i = (i, i, i) over every used entry.
bool isGreyRamp(const CxImage& image) {
    const RgbQuad* palette = image.GetPalette();
    const uint32_t used = image.Header().biClrUsed;
    if (palette == nullptr || used == 0) return false;
    for (uint32_t i = 0; i < used; ++i) {
        if (palette[i].rgbRed != i || palette[i].rgbGreen != i || palette[i].rgbBlue != i) return false;
    }
    return true;
}

// Samples per pixel and bits per pixel as the page stores them: 24 bits with
// alpha become 32 (RGBA), 8 bits with alpha 16 (index and alpha).
struct PageLayout {
    uint16_t samples;
    uint32_t bitsPerPixel;
};

PageLayout pageLayout(const CxImage& image) {
    const uint32_t bpp = image.GetBpp();
    const bool alpha = image.AlphaIsValid();
    if (bpp == 24) return alpha ? PageLayout{4, 32} : PageLayout{3, 24};
    if (bpp == 8 && alpha) return PageLayout{2, 16};
    return PageLayout{1, bpp};
}

uint16_t defaultCompression(uint32_t bitsPerPixel) {
    switch (bitsPerPixel) {
        case 1: return COMPRESSION_CCITTFAX4;
        case 8: return COMPRESSION_PACKBITS;
        case 24:
        case 32: return COMPRESSION_LZW;
        default: return COMPRESSION_NONE;
    }
}

// A TIFF colour map from the image's palette: 2^bits entries per channel,
// each 8-bit value times 257; entries past the palette stay 0.
void setColourMap(TIFF* tif, const CxImage& image, uint16_t bitsPerSample) {
    const size_t n = size_t(1) << bitsPerSample;
    std::vector<uint16_t> red(n, 0), green(n, 0), blue(n, 0);
    const RgbQuad* palette = image.GetPalette();
    const uint32_t used = image.Header().biClrUsed;
    for (size_t i = 0; i < n && i < used && palette; ++i) {
        red[i] = uint16_t(palette[i].rgbRed * 257u);
        green[i] = uint16_t(palette[i].rgbGreen * 257u);
        blue[i] = uint16_t(palette[i].rgbBlue * 257u);
    }
    TIFFSetField(tif, TIFFTAG_COLORMAP, red.data(), green.data(), blue.data());
}

}  // namespace

bool CxImageTIF::Encode(CxFile& file) { return appendPage(&file); }

bool CxImageTIF::Encode(CxFile& file, CxImage* const* images, int count) { return Encode(&file, images, count); }

bool CxImageTIF::Encode(CxFile* file, CxImage* const* images, int count) {
    const char* refusal = nullptr;
    if (file == nullptr) {
        refusal = "invalid file pointer";
    } else if (images == nullptr || count <= 0) {
        refusal = "multipage TIFF, no images!";
    } else {
        for (int i = 0; i < count && !refusal; ++i) {
            if (images[i] == nullptr) refusal = "Bad image pointer";
        }
    }
    if (refusal) {
        SetLastError(refusal);
        return false;
    }
    for (int i = 0; i < count; ++i) {
        if (!AddPage(file, images[i])) return false;
    }
    EndPages();
    return true;
}

bool CxImageTIF::AddPage(CxFile* file, CxImage* image) {
    if (image == nullptr) {
        SetLastError("Bad image pointer");
        return false;
    }
    // The pages are ghosted into this object, so a bitmap of its own goes
    // first rather than being lost.
    FreeBitmap();
    MakeGhost(*image);
    if (!appendPage(file)) {
        SetLastError("Error saving TIFF file");
        return false;
    }
    return true;
}

void CxImageTIF::EndPages() {
    // Every page's directory is written, so the file is complete; closing
    // leaves no handle on the caller's file behind.
    if (closeAfterList_) writer_.reset();
}

bool CxImageTIF::appendPage(CxFile* file) {
    const char* failure = nullptr;
    if (file == nullptr) {
        failure = "null file handler";
    } else if (!HasBitmap()) {
        failure = "null image!!!";
    } else {
        // A page for another file starts a writer of its own there, and the
        // pages there count from 1 again.
        if (writer_ && writerFile_ != file) {
            writer_.reset();
            pages_ = 0;
        }
        if (!writer_) {
            writer_.reset(TIFFCxFileOpen(file, "a"));
            writerFile_ = file;
            if (!writer_) failure = "initialization fail";
        }
        if (!failure) {
            ++pages_;
            multipage_ = true;
            TIFF* tif = writer_.get();
            const PageLayout layout = pageLayout(*this);
            bool invertBits = false;
            writePageTags(tif, layout.samples, uint16_t(layout.bitsPerPixel / layout.samples), invertBits);
            if (!writePageRows(tif, layout.samples, invertBits)) {
                failure = "Error saving TIFF file";
            } else if (!TIFFWriteDirectory(tif)) {
                failure = "Error saving TIFF directory";
            }
        }
    }
    if (failure) {
        SetLastError(failure);
        // The page that failed is dropped, not written when the writer closes.
        if (writer_) TIFFCreateDirectory(writer_.get());
        writer_.reset();
        pages_ = 0;
        multipage_ = false;
        return false;
    }
    return true;
}

// The page's tags in the order they are set. invertBits tells the rows of a
// 1-bit page to go out inverted, because its two palette entries are
// written the other way round (entry 0 the brighter, as min-is-white reads).
void CxImageTIF::writePageTags(TIFF* tif, uint16_t samples, uint16_t bitsPerSample, bool& invertBits) {
    const uint32_t bpp = GetBpp();
    const uint32_t written = uint32_t(samples) * bitsPerSample;
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, GetWidth());
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, GetHeight());
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, int(samples));
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, int(bitsPerSample));

    uint16_t photometric = PHOTOMETRIC_MINISBLACK;
    if (bpp == 24) {
        photometric = PHOTOMETRIC_RGB;
    } else if (bpp == 1) {
        photometric = PHOTOMETRIC_MINISWHITE;
        invertBits = brightness(GetPaletteColor(0)) < brightness(GetPaletteColor(1));
    } else if (bpp == 4 || bpp == 8) {
        photometric = isGreyRamp(*this) ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_PALETTE;
    }
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, int(photometric));
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, int(PLANARCONFIG_CONTIG));
    TIFFSetField(tif, TIFFTAG_ORIENTATION, int(ORIENTATION_TOPLEFT));
    uint32_t rowsPerStrip = TIFFDefaultStripSize(tif, uint32_t(-1));
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, rowsPerStrip);
    TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, int(RESUNIT_INCH));
    TIFFSetField(tif, TIFFTAG_XRESOLUTION, double(Settings().xDpi));
    TIFFSetField(tif, TIFFTAG_YRESOLUTION, double(Settings().yDpi));
    TIFFSetField(tif, TIFFTAG_SUBFILETYPE, multipage_ ? FILETYPE_PAGE : uint32_t(0));
    TIFFSetField(tif, TIFFTAG_PAGENUMBER, int(pages_), int(pages_));
    char pageName[32];
    std::snprintf(pageName, sizeof pageName, "Page %d", int(pages_));
    TIFFSetField(tif, TIFFTAG_PAGENAME, pageName);
    if (photometric == PHOTOMETRIC_PALETTE) setColourMap(tif, *this, bitsPerSample);

    const uint32_t option = GetCodecOption(FORMAT_TIF);
    const uint16_t compression = option != 0 ? uint16_t(option) : defaultCompression(written);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, int(compression));
    if (compression == COMPRESSION_LZW) TIFFSetField(tif, TIFFTAG_PREDICTOR, int(PREDICTOR_HORIZONTAL));
    if (compression == COMPRESSION_JPEG) {
        TIFFSetField(tif, TIFFTAG_JPEGQUALITY, int(Settings().quality));
        rowsPerStrip = (rowsPerStrip + 7) / 8 * 8;
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, rowsPerStrip);
    }
}

// Rows top to bottom (the bitmap's last stored row first): RGB from the
// stored blue, green, red, with the alpha value as a fourth sample; index
// and alpha for an 8-bit picture with alpha; other rows as stored. A
// picture without pixels (width or height 0) makes no page.
bool CxImageTIF::writePageRows(TIFF* tif, uint16_t samples, bool invertBits) {
    const uint32_t width = GetWidth();
    const uint32_t height = GetHeight();
    const uint32_t bpp = GetBpp();
    const tmsize_t rowSize = TIFFScanlineSize(tif);
    if (rowSize <= 0 || height == 0) return false;
    std::vector<uint8_t> row(size_t(rowSize), 0);
    const uint8_t* alpha = AlphaGetPointer();
    for (uint32_t y = 0; y < height; ++y) {
        const uint32_t stored = height - 1 - y;
        const uint8_t* src = GetBits(stored);
        if (src == nullptr) return false;
        const uint8_t* alphaRow = alpha ? alpha + size_t(stored) * width : nullptr;
        if (bpp == 24) {
            uint8_t* out = row.data();
            for (uint32_t x = 0; x < width; ++x, src += 3, out += samples) {
                out[0] = src[2];
                out[1] = src[1];
                out[2] = src[0];
                if (samples == 4) out[3] = alphaRow[x];
            }
        } else if (samples == 2) {
            for (uint32_t x = 0; x < width; ++x) {
                row[2 * size_t(x)] = src[x];
                row[2 * size_t(x) + 1] = alphaRow[x];
            }
        } else {
            std::memcpy(row.data(), src, row.size());
            if (invertBits)
                for (uint8_t& b : row) b = uint8_t(~b);
        }
        if (TIFFWriteScanline(tif, row.data(), y, 0) < 0) return false;
    }
    return true;
}

}  // namespace zol
