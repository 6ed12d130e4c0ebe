// The image object's multi-page TIFF encode: the page tags for every depth,
// the pixels as our reader and Pillow see them, several images in one file,
// and the refusals.
#include <gtest/gtest.h>

#include "codecs/io/cx_mem_file.h"
#include "image/cx_image_tif.h"
#include "image/standard_palettes.h"
#include "pillow_oracle.h"
#include "test_support.h"
#include "tiff_test_support.h"

namespace zol::test::tiff {
namespace {

std::string encodePages(CxImage** images, int count, bool* ok = nullptr, std::string* lastError = nullptr) {
    CxMemFile file;
    CxImageTIF writer;
    const bool encoded = writer.Encode(file, images, count);
    if (ok) *ok = encoded;
    if (lastError) *lastError = writer.GetLastError();
    return std::string(reinterpret_cast<const char*>(file.Buffer()), size_t(std::max<int64_t>(file.Size(), 0)));
}

// Pixels vary in every channel; paletted images use every index they have.
void paint(CxImage& image) {
    const uint32_t w = image.GetWidth(), h = image.GetHeight();
    const uint32_t colours = image.Header().biClrUsed;
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            if (colours)
                image.SetPixelIndex(x, y, uint8_t((x * 7 + y * 3) % colours));
            else
                image.SetPixelColor(x, y, RgbQuad{uint8_t(x * 20), uint8_t(y * 30 + x), uint8_t(255 - x * y), 0});
        }
    if (image.AlphaIsValid())
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x) image.AlphaSet(x, y, uint8_t(x * 40 + y));
}

// The picture top row first as red, green, blue (and alpha when asked).
std::vector<uint8_t> heldPixels(const CxImage& image, bool withAlpha = false) {
    std::vector<uint8_t> out;
    for (int64_t y = int64_t(image.GetHeight()) - 1; y >= 0; --y)
        for (uint32_t x = 0; x < image.GetWidth(); ++x) {
            const RgbQuad c = image.GetPixelColor(x, y);
            out.insert(out.end(), {c.rgbRed, c.rgbGreen, c.rgbBlue});
            if (withAlpha) out.push_back(image.AlphaIsValid() ? image.AlphaGet(x, y) : 255);
        }
    return out;
}

std::vector<uint8_t> rasterPixels(const Raster& r, bool withAlpha = false) {
    std::vector<uint8_t> out;
    for (uint32_t y = 0; y < r.height; ++y)
        for (uint32_t x = 0; x < r.width; ++x) {
            const uint32_t p = r.at(x, y);
            out.insert(out.end(), {uint8_t(TIFFGetR(p)), uint8_t(TIFFGetG(p)), uint8_t(TIFFGetB(p))});
            if (withAlpha) out.push_back(uint8_t(TIFFGetA(p)));
        }
    return out;
}

struct DepthCase {
    const char* what;
    uint32_t bpp;
    enum Palette { None, Standard, GreyRamp, BlackWhite, WhiteBlack } palette;
    bool alpha;
    uint32_t compressionOption;  // 0: by depth
    uint16_t samples, bits, photometric, compression, predictor;
    bool sameColours;  // the file shows the held colours
};

void applyPalette(CxImage& image, DepthCase::Palette palette) {
    const uint32_t n = image.Header().biClrUsed;
    for (uint32_t i = 0; i < n; ++i) {
        RgbQuad c{};
        switch (palette) {
            case DepthCase::Standard: c = standardPaletteEntry(n, i); break;
            case DepthCase::GreyRamp: c = RgbQuad{uint8_t(i), uint8_t(i), uint8_t(i), 0}; break;
            case DepthCase::BlackWhite: c = i ? RgbQuad{255, 255, 255, 0} : RgbQuad{0, 0, 0, 0}; break;
            case DepthCase::WhiteBlack: c = i ? RgbQuad{0, 0, 0, 0} : RgbQuad{255, 255, 255, 0}; break;
            case DepthCase::None: break;
        }
        image.SetPaletteColor(i, c);
    }
}

TEST(TiffImageEncode, PageTagsAndPixelsForEveryDepth) {
    const DepthCase cases[] = {
        {"24 bits", 24, DepthCase::None, false, 0, 3, 8, PHOTOMETRIC_RGB, COMPRESSION_LZW, PREDICTOR_HORIZONTAL, true},
        {"24 bits with alpha", 24, DepthCase::None, true, 0, 4, 8, PHOTOMETRIC_RGB, COMPRESSION_LZW,
         PREDICTOR_HORIZONTAL, true},
        {"8 bits, standard palette", 8, DepthCase::Standard, false, 0, 1, 8, PHOTOMETRIC_PALETTE,
         COMPRESSION_PACKBITS, PREDICTOR_NONE, true},
        {"8 bits, grey ramp", 8, DepthCase::GreyRamp, false, 0, 1, 8, PHOTOMETRIC_MINISBLACK, COMPRESSION_PACKBITS,
         PREDICTOR_NONE, true},
        {"8 bits with alpha", 8, DepthCase::Standard, true, 0, 2, 8, PHOTOMETRIC_PALETTE, COMPRESSION_NONE,
         PREDICTOR_NONE, true},
        {"4 bits, standard palette", 4, DepthCase::Standard, false, 0, 1, 4, PHOTOMETRIC_PALETTE, COMPRESSION_NONE,
         PREDICTOR_NONE, true},
        // Entries (i, i, i) make a min-is-black page, which shows 15 as white.
        {"4 bits, entries (i, i, i)", 4, DepthCase::GreyRamp, false, 0, 1, 4, PHOTOMETRIC_MINISBLACK,
         COMPRESSION_NONE, PREDICTOR_NONE, false},
        {"1 bit, black then white", 1, DepthCase::BlackWhite, false, COMPRESSION_NONE, 1, 1, PHOTOMETRIC_MINISWHITE,
         COMPRESSION_NONE, PREDICTOR_NONE, true},
        {"1 bit, white then black", 1, DepthCase::WhiteBlack, false, COMPRESSION_PACKBITS, 1, 1,
         PHOTOMETRIC_MINISWHITE, COMPRESSION_PACKBITS, PREDICTOR_NONE, true},
        // Group 4 is the 1-bit default.
        {"1 bit, black then white, by depth", 1, DepthCase::BlackWhite, false, 0, 1, 1, PHOTOMETRIC_MINISWHITE,
         COMPRESSION_CCITTFAX4, PREDICTOR_NONE, true},
        {"1 bit, white then black, by depth", 1, DepthCase::WhiteBlack, false, 0, 1, 1, PHOTOMETRIC_MINISWHITE,
         COMPRESSION_CCITTFAX4, PREDICTOR_NONE, true},
        {"24 bits, option Deflate", 24, DepthCase::None, false, COMPRESSION_ADOBE_DEFLATE, 3, 8, PHOTOMETRIC_RGB,
         COMPRESSION_ADOBE_DEFLATE, PREDICTOR_NONE, true},
        {"8 bits, option LZW", 8, DepthCase::Standard, false, COMPRESSION_LZW, 1, 8, PHOTOMETRIC_PALETTE,
         COMPRESSION_LZW, PREDICTOR_HORIZONTAL, true},
    };
    ScratchDir scratch;
    for (const DepthCase& c : cases) {
        SCOPED_TRACE(c.what);
        CxImage image;
        ASSERT_TRUE(image.Create(11, 5, c.bpp));
        applyPalette(image, c.palette);
        if (c.alpha) {
            ASSERT_TRUE(image.AlphaCreate());
        }
        paint(image);
        image.Settings().codecOption[FORMAT_TIF] = c.compressionOption;
        const std::vector<uint8_t> before = heldPixels(image);
        CxImage* list[] = {&image};
        bool ok = false;
        const std::string file = encodePages(list, 1, &ok);
        ASSERT_TRUE(ok);
        EXPECT_EQ(heldPixels(image), before) << "the image changed";

        MemTiff tif(file);
        ASSERT_TRUE(tif);
        uint16_t samples = 0, bits = 0, photometric = 9, compression = 0, predictor = 0;
        TIFFGetField(tif.get(), TIFFTAG_SAMPLESPERPIXEL, &samples);
        TIFFGetField(tif.get(), TIFFTAG_BITSPERSAMPLE, &bits);
        TIFFGetField(tif.get(), TIFFTAG_PHOTOMETRIC, &photometric);
        TIFFGetField(tif.get(), TIFFTAG_COMPRESSION, &compression);
        TIFFGetFieldDefaulted(tif.get(), TIFFTAG_PREDICTOR, &predictor);
        EXPECT_EQ(samples, c.samples);
        EXPECT_EQ(bits, c.bits);
        EXPECT_EQ(photometric, c.photometric);
        EXPECT_EQ(compression, c.compression);
        EXPECT_EQ(predictor, c.predictor);
        uint16_t *red = nullptr, *green = nullptr, *blue = nullptr;
        EXPECT_EQ(TIFFGetField(tif.get(), TIFFTAG_COLORMAP, &red, &green, &blue), c.photometric == PHOTOMETRIC_PALETTE);
        if (red) {
            const RgbQuad e = image.GetPaletteColor(5);
            EXPECT_EQ(red[5], e.rgbRed * 257);
            EXPECT_EQ(green[5], e.rgbGreen * 257);
            EXPECT_EQ(blue[5], e.rgbBlue * 257);
        }
        if (c.samples == 2) {
            // Index and alpha per pixel, top row first.
            std::vector<uint8_t> row(22);
            ASSERT_EQ(TIFFReadScanline(tif.get(), row.data(), 0, 0), 1);
            EXPECT_EQ(row[6], image.GetPixelIndex(3, 4));
            EXPECT_EQ(row[7], image.AlphaGet(3, 4));
            continue;
        }
        if (!c.sameColours) {
            std::vector<uint8_t> row(6);
            ASSERT_EQ(TIFFReadScanline(tif.get(), row.data(), 0, 0), 1);
            EXPECT_EQ(row[0] >> 4, image.GetPixelIndex(0, 4));
            continue;
        }
        // No ExtraSamples field marks the fourth sample as alpha, so the RGBA
        // reader draws the colours only; the sample itself is in the row.
        EXPECT_EQ(rasterPixels(readRgba(tif.get())), heldPixels(image));
        if (c.alpha) {
            std::vector<uint8_t> row(44);
            ASSERT_EQ(TIFFReadScanline(tif.get(), row.data(), 0, 0), 1);
            EXPECT_EQ(row[3 * 4 + 3], image.AlphaGet(3, 4));
        }

        if (!pillowAvailable()) continue;
        const fs::path path = scratch / "page.tif";
        writeFile(path, file);
        const auto seen = decodeWithPillow(path);
        ASSERT_TRUE(seen);
        EXPECT_EQ(seen->format, "TIFF");
        EXPECT_EQ(seen->rgb, heldPixels(image));
    }
}

TEST(TiffImageEncode, SeveralImagesArePagesOfOneFile) {
    // All RGB: Pillow cannot load any frame of a file that mixes palette and
    // RGB pages (tiffcp's output of such pages fails the same way).
    CxImage a, b, c;
    a.Create(6, 4, 24);
    b.Create(9, 3, 24);
    c.Create(5, 5, 24);
    for (CxImage* i : {&a, &b, &c}) paint(*i);
    b.Settings().xDpi = 300;
    b.Settings().yDpi = 150;
    CxImage* list[] = {&a, &b, &c};
    bool ok = false;
    const std::string file = encodePages(list, 3, &ok);
    ASSERT_TRUE(ok);

    MemTiff tif(file);
    ASSERT_TRUE(tif);
    EXPECT_EQ(TIFFNumberOfDirectories(tif.get()), 3);
    for (int k = 1; k <= 3; ++k) {
        SCOPED_TRACE(k);
        ASSERT_TRUE(TIFFSetDirectory(tif.get(), tdir_t(k - 1)));
        char* name = nullptr;
        uint16_t page = 0, pages = 0, unit = 0;
        uint32_t subfile = 0, rows = 0;
        float xres = 0, yres = 0;
        TIFFGetField(tif.get(), TIFFTAG_PAGENAME, &name);
        TIFFGetField(tif.get(), TIFFTAG_PAGENUMBER, &page, &pages);
        TIFFGetField(tif.get(), TIFFTAG_SUBFILETYPE, &subfile);
        TIFFGetField(tif.get(), TIFFTAG_RESOLUTIONUNIT, &unit);
        TIFFGetField(tif.get(), TIFFTAG_XRESOLUTION, &xres);
        TIFFGetField(tif.get(), TIFFTAG_YRESOLUTION, &yres);
        TIFFGetField(tif.get(), TIFFTAG_ROWSPERSTRIP, &rows);
        EXPECT_STREQ(name, ("Page " + std::to_string(k)).c_str());
        EXPECT_EQ(page, k);
        EXPECT_EQ(pages, k);
        EXPECT_EQ(subfile, FILETYPE_PAGE);
        EXPECT_EQ(unit, RESUNIT_INCH);
        EXPECT_EQ(xres, k == 2 ? 300.0f : 96.0f);
        EXPECT_EQ(yres, k == 2 ? 150.0f : 96.0f);
        EXPECT_EQ(rows, uint32_t(8192 / TIFFScanlineSize(tif.get())));
        EXPECT_EQ(rasterPixels(readRgba(tif.get())), heldPixels(*list[k - 1]));
    }

    if (!pillowAvailable()) GTEST_SKIP() << "no Pillow for /usr/bin/python3";
    ScratchDir scratch;
    writeFile(scratch / "pages.tif", file);
    for (int k = 0; k < 3; ++k) {
        const auto seen = decodeWithPillow(scratch / "pages.tif", k);
        ASSERT_TRUE(seen);
        EXPECT_EQ(seen->frames, 3);
        EXPECT_EQ(seen->rgb, heldPixels(*list[k])) << k;
    }
}

std::vector<std::string> pageNames(CxMemFile& file) {
    std::vector<std::string> names;
    MemTiff tif(std::string(reinterpret_cast<const char*>(file.Buffer()), size_t(std::max<int64_t>(file.Size(), 0))));
    if (!tif) return names;
    do {
        char* name = nullptr;
        uint32_t subfile = 0;
        TIFFGetField(tif.get(), TIFFTAG_PAGENAME, &name);
        TIFFGetField(tif.get(), TIFFTAG_SUBFILETYPE, &subfile);
        names.push_back(std::string(name ? name : "?") + (subfile == FILETYPE_PAGE ? "" : " (no page type)"));
    } while (TIFFReadDirectory(tif.get()));
    return names;
}

TEST(TiffImageEncode, EachSingleEncodeAppendsAPage) {
    CxImage image;
    image.Create(4, 3, 24);
    paint(image);
    // Through the image object: a page of its own.
    CxMemFile single;
    ASSERT_TRUE(image.Encode(single, FORMAT_TIF));
    EXPECT_EQ(pageNames(single), std::vector<std::string>{"Page 1"});
    MemTiff tif(std::string(reinterpret_cast<const char*>(single.Buffer()), size_t(single.Size())));
    ASSERT_TRUE(tif);
    EXPECT_EQ(rasterPixels(readRgba(tif.get())), heldPixels(image));

    // One codec object: its pages follow each other; another file starts
    // its own count.
    CxImageTIF writer;
    writer.MakeGhost(image);
    CxMemFile first, second;
    ASSERT_TRUE(writer.Encode(first));
    ASSERT_TRUE(writer.Encode(first));
    ASSERT_TRUE(writer.Encode(second));
    EXPECT_EQ(pageNames(first), (std::vector<std::string>{"Page 1", "Page 2"}));
    EXPECT_EQ(pageNames(second), std::vector<std::string>{"Page 1"});
}

TEST(TiffImageEncode, RefusalsAndFailures) {
    CxImage good, empty, jpegOption, noRows, noColumns;
    good.Create(3, 3, 24);
    noRows.Create(3, 0, 24);
    noColumns.Create(0, 3, 8);
    jpegOption.Create(3, 3, 24);
    jpegOption.Settings().codecOption[FORMAT_TIF] = COMPRESSION_JPEG;
    struct Case {
        const char* what;
        bool withFile;
        std::vector<CxImage*> images;
        const char* lastError;
        int pagesLeft;  // pages a reader finds in what was written, -1: nothing readable
    } cases[] = {
        {"no file", false, {&good}, "invalid file pointer", -1},
        {"no images", true, {}, "multipage TIFF, no images!", -1},
        {"a null entry", true, {&good, nullptr}, "Bad image pointer", -1},
        {"an image without a bitmap", true, {&good, &empty}, "Error saving TIFF file", 1},
        {"JPEG asked for, which has no encoder", true, {&jpegOption}, "Error saving TIFF file", 0},
        {"a picture without rows", true, {&good, &noRows}, "Error saving TIFF file", 1},
        {"a picture without columns", true, {&noColumns}, "Error saving TIFF file", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CxMemFile file;
        CxImageTIF writer;
        std::vector<CxImage*> images = c.images;
        EXPECT_FALSE(writer.Encode(c.withFile ? &file : nullptr, images.data(), int(images.size())));
        EXPECT_STREQ(writer.GetLastError(), c.lastError);
        const std::string bytes(reinterpret_cast<const char*>(file.Buffer()),
                                size_t(std::max<int64_t>(file.Size(), 0)));
        if (c.pagesLeft < 0) {
            EXPECT_TRUE(bytes.empty());
        } else {
            // The pages before the failed one stay whole; the failed one
            // leaves no directory behind.
            EXPECT_EQ(layoutOf(bytes).directories.size(), size_t(c.pagesLeft));
            if (c.pagesLeft > 0) {
                MemTiff tif(bytes);
                ASSERT_TRUE(tif);
                EXPECT_EQ(readRgba(tif.get()).result, 1);
            }
        }
    }
    // One page on its own reports the page's own text.
    CxImageTIF single;
    CxMemFile file;
    EXPECT_FALSE(single.Encode(file));
    EXPECT_STREQ(single.GetLastError(), "null image!!!");
    single.MakeGhost(noRows);
    EXPECT_FALSE(single.Encode(file));
    EXPECT_STREQ(single.GetLastError(), "Error saving TIFF file");
}

}  // namespace
}  // namespace zol::test::tiff
