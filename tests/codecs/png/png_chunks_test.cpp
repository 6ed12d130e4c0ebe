// The ancillary chunks the header reader knows, read from PngSuite pictures
// and from chunks built here.
#include <gtest/gtest.h>

#include <cmath>

#include "codecs/png/png_internal.h"
#include "png_test_support.h"

namespace zol::test::png {
namespace {

struct Header {
    MemInput in;
    Messages messages;
    png_structp png = nullptr;
    png_infop info = nullptr;
    explicit Header(const std::string& bytes) {
        in.data = bytes;
        png = png_create_read_struct("1.2.5", nullptr, nullptr, nullptr);
        info = png_create_info_struct(png);
        png_set_read_fn(png, &in, memRead);
        png_set_error_fn(png, &messages, recordError, nullptr);
        png_read_info(png, info);
    }
    ~Header() { png_destroy_read_struct(&png, &info, nullptr); }
};

TEST(PngChunks, HeaderValues) {
    Header h(fixture("basi3p04"));
    png_uint_32 w = 0, ht = 0;
    int bd = 0, ct = 0, il = 0, cm = 0, fm = 0;
    ASSERT_TRUE(png_get_IHDR(h.png, h.info, &w, &ht, &bd, &ct, &il, &cm, &fm));
    EXPECT_EQ(w, 32u);
    EXPECT_EQ(ht, 32u);
    EXPECT_EQ(bd, 4);
    EXPECT_EQ(ct, PNG_COLOR_TYPE_PALETTE);
    EXPECT_EQ(il, 1);
    EXPECT_EQ(h.info->pixel_depth, 4);
    EXPECT_EQ(h.info->channels, 1);
    EXPECT_EQ(h.info->rowbytes, 16u);
    png_colorp pal = nullptr;
    int n = 0;
    EXPECT_TRUE(png_get_PLTE(h.png, h.info, &pal, &n));
    EXPECT_EQ(n, 15);
    EXPECT_TRUE(h.messages.errors.empty());
    double g = 0;
    EXPECT_TRUE(png_get_gAMA(h.png, h.info, &g));
    EXPECT_NEAR(g, 1.0, 1e-6);
}

TEST(PngChunks, BackgroundAndTransparency) {
    Header bg(fixture("bgyn6a16"));
    png_color_16p c = nullptr;
    ASSERT_TRUE(png_get_bKGD(bg.png, bg.info, &c));
    EXPECT_EQ(c->red, 0xffff);
    EXPECT_EQ(c->green, 0xffff);
    EXPECT_EQ(c->blue, 0);

    Header pal(fixture("tbbn3p08"));
    png_bytep trans = nullptr;
    int num = 0;
    png_color_16p tv = nullptr;
    ASSERT_TRUE(png_get_tRNS(pal.png, pal.info, &trans, &num, &tv));
    EXPECT_GT(num, 0);
    EXPECT_EQ(trans[0], 0);
    ASSERT_TRUE(png_get_bKGD(pal.png, pal.info, &c));
    EXPECT_EQ(c->red, pal.info->palette[c->index].red);

    Header gray(fixture("tbbn0g04"));
    ASSERT_TRUE(png_get_tRNS(gray.png, gray.info, &trans, &num, &tv));
    EXPECT_EQ(num, 1);
    EXPECT_EQ(tv->gray, 15);
}

TEST(PngChunks, ChromaticitiesPhysicalTimeBitsHistogramText) {
    double wx = 0, wy = 0;
    Header chrm(fixture("ccwn2c08"));
    ASSERT_TRUE(png_get_cHRM(chrm.png, chrm.info, &wx, &wy, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr));
    EXPECT_NEAR(wx, 0.3127, 1e-4);

    Header phys(fixture("cdun2c08"));
    png_uint_32 rx = 0, ry = 0;
    int unit = -1;
    ASSERT_TRUE(png_get_pHYs(phys.png, phys.info, &rx, &ry, &unit));
    EXPECT_EQ(unit, 1);
    EXPECT_GT(rx, 0u);

    Header time(fixture("cm9n0g04"));
    png_timep t = nullptr;
    ASSERT_TRUE(png_get_tIME(time.png, time.info, &t));
    EXPECT_EQ(t->year, 1999);

    Header sbit(makePng(1, 1, 8, 2, std::string(4, '\0'), chunk("sBIT", "\x05\x06\x07")));
    png_color_8p sb = nullptr;
    ASSERT_TRUE(png_get_sBIT(sbit.png, sbit.info, &sb));
    EXPECT_EQ(sb->red, 5);
    EXPECT_EQ(sb->blue, 7);

    Header hist(fixture("ch1n3p04"));
    png_uint_16p hp = nullptr;
    ASSERT_TRUE(png_get_hIST(hist.png, hist.info, &hp));

    Header splt(fixture("ps1n0g08"));
    EXPECT_TRUE(png_get_valid(splt.png, splt.info, PNG_INFO_sPLT));

    Header text(fixture("ct1n0g04"));
    png_textp tp = nullptr;
    int nt = 0;
    ASSERT_GT(png_get_text(text.png, text.info, &tp, &nt), 0u);
    EXPECT_STREQ(tp[0].key, "Title");
    EXPECT_EQ(tp[0].compression, PNG_TEXT_COMPRESSION_NONE);

    Header ztxt(fixture("ctzn0g04"));
    ASSERT_GT(png_get_text(ztxt.png, ztxt.info, &tp, &nt), 0u);
    bool compressed = false;
    for (int i = 0; i < nt; ++i) compressed |= tp[i].compression == PNG_TEXT_COMPRESSION_zTXt;
    EXPECT_TRUE(compressed);
    for (const Header* h : {&chrm, &phys, &time, &sbit, &hist, &splt, &text, &ztxt})
        EXPECT_TRUE(h->messages.errors.empty());
}

TEST(PngChunks, BuiltChunks) {
    std::string before = chunk("oFFs", u32(7) + u32(0xfffffffe) + std::string(1, '\1')) +
                         chunk("sRGB", std::string(1, '\2')) +
                         chunk("iCCP", std::string("prof\0\0", 6) + "XYZ") +
                         chunk("sCAL", std::string("\x01" "1.5\0" "2.25", 9)) +
                         chunk("pCAL", "calibration") + chunk("bKGD", std::string("\0\x07", 2));
    std::string rows(5, '\0');
    Header h(makePng(4, 1, 8, 0, rows, before));
    EXPECT_TRUE(h.messages.errors.empty());
    png_int_32 ox = 0, oy = 0;
    int unit = 0;
    ASSERT_TRUE(png_get_oFFs(h.png, h.info, &ox, &oy, &unit));
    EXPECT_EQ(ox, 7);
    EXPECT_EQ(oy, -2);
    int intent = -1;
    ASSERT_TRUE(png_get_sRGB(h.png, h.info, &intent));
    EXPECT_EQ(intent, 2);
    png_charp name = nullptr, prof = nullptr;
    png_uint_32 len = 0;
    ASSERT_TRUE(png_get_iCCP(h.png, h.info, &name, nullptr, &prof, &len));
    EXPECT_STREQ(name, "prof");
    EXPECT_EQ(len, 3u);
    double sw = 0, sh = 0;
    ASSERT_TRUE(png_get_sCAL(h.png, h.info, &unit, &sw, &sh));
    EXPECT_DOUBLE_EQ(sw, 1.5);
    EXPECT_DOUBLE_EQ(sh, 2.25);
    EXPECT_TRUE(png_get_valid(h.png, h.info, PNG_INFO_pCAL));
    png_color_16p bg = nullptr;
    ASSERT_TRUE(png_get_bKGD(h.png, h.info, &bg));
    EXPECT_EQ(bg->gray, 7);
}

TEST(PngChunks, WrongLengthsAndOrderAreWarningsAndSkipped) {
    std::string before = chunk("gAMA", "123") + chunk("pHYs", "short") + chunk("tRNS", "toolongforgray");
    std::string rows(5, '\0');
    Header h(makePng(4, 1, 8, 0, rows, before));
    EXPECT_TRUE(h.messages.errors.empty());
    EXPECT_FALSE(png_get_valid(h.png, h.info, PNG_INFO_gAMA | PNG_INFO_pHYs | PNG_INFO_tRNS));
    EXPECT_TRUE(h.png->mode & PNG_HAVE_IDAT);

    std::string missing = chunk("bKGD", std::string(1, '\0'));  // palette picture without PLTE yet
    std::string prows(5, '\0');
    Header p(makePng(4, 1, 8, 3, prows, missing));
    EXPECT_TRUE(p.messages.has("Missing PLTE before IDAT"));
    EXPECT_FALSE(png_get_valid(p.png, p.info, PNG_INFO_bKGD));
}

TEST(PngChunks, ChunkBeforeHeaderIsReported) {
    std::string file = signature() + chunk("gAMA", u32(45455)) + ihdr(2, 2, 8, 0) + idat(std::string(6, '\0')) +
                       chunk("IEND", "");
    Header h(file);
    EXPECT_TRUE(h.messages.has("Missing IHDR before gAMA"));
    EXPECT_EQ(h.info->width, 2u);
}

}  // namespace
}  // namespace zol::test::png
