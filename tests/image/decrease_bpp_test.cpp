// Colour reduction of the image object: which depth and colour table come
// out, that every pixel takes its nearest entry, and what stays unchanged.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "image/cx_image.h"
#include "image/standard_palettes.h"

namespace zol::test {
namespace {

RgbQuad rgb(uint8_t r, uint8_t g, uint8_t b) { return RgbQuad{b, g, r, 0}; }

std::string bitmapBytes(const CxImage& image) {
    return std::string(reinterpret_cast<const char*>(image.GetBits()), image.Header().biSizeImage);
}

void fill(CxImage& image, RgbQuad colour) {
    for (uint32_t y = 0; y < image.GetHeight(); ++y) {
        for (uint32_t x = 0; x < image.GetWidth(); ++x) image.SetPixelColor(x, y, colour);
    }
}

// A 24-bit picture with runs, dark colours, exact table colours and a spread
// of others, so both the repeated-colour and the searching paths are taken.
void paintPhoto(CxImage& image, uint32_t width, uint32_t height) {
    ASSERT_NE(image.Create(width, height, 24), nullptr);
    uint32_t seed = 12345;
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            seed = seed * 1103515245u + 12345u;
            const uint32_t v = seed >> 8;
            RgbQuad c;
            switch ((seed >> 28) % 4) {
                case 0: c = x > 0 ? image.GetPixelColor(x - 1, y) : rgb(200, 10, 10); break;  // a run
                case 1: c = rgb(uint8_t(v % 20), uint8_t(v / 20 % 20), uint8_t(v / 400 % 20)); break;
                case 2: c = standardPaletteEntry(256, v % 256); break;
                default: c = rgb(uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16)); break;
            }
            image.SetPixelColor(x, y, c);
        }
    }
}

enum class Table { blackWhite, standard16, standard256 };

RgbQuad tableEntry(Table table, uint32_t i) {
    switch (table) {
        case Table::blackWhite: return i ? rgb(255, 255, 255) : rgb(0, 0, 0);
        case Table::standard16: return standardPaletteEntry(16, i);
        default: return standardPaletteEntry(256, i);
    }
}

struct Reduction {
    uint32_t from, asked, bpp;
    Table table;
};

// The asked depth is normalised the way Create does it.
const Reduction reductions[] = {
    {24, 1, 1, Table::blackWhite}, {24, 2, 4, Table::standard16}, {24, 3, 4, Table::standard16},
    {24, 4, 4, Table::standard16}, {24, 5, 8, Table::standard256}, {24, 6, 8, Table::standard256},
    {24, 8, 8, Table::standard256}, {8, 1, 1, Table::blackWhite},  {8, 4, 4, Table::standard16},
    {8, 6, 8, Table::standard256}, {4, 1, 1, Table::blackWhite},
};

// The reduced picture is what per-pixel nearest-entry stores give.
void expectNearestEverywhere(const CxImage& source, const CxImage& reduced, Table table) {
    CxImage reference;
    ASSERT_NE(reference.Create(source.GetWidth(), source.GetHeight(), reduced.GetBpp()), nullptr);
    for (uint32_t i = 0; i < reference.Header().biClrUsed; ++i) reference.SetPaletteColor(i, tableEntry(table, i));
    for (uint32_t y = 0; y < source.GetHeight(); ++y) {
        for (uint32_t x = 0; x < source.GetWidth(); ++x) reference.SetPixelColor(x, y, source.GetPixelColor(x, y));
    }
    EXPECT_EQ(bitmapBytes(reduced), bitmapBytes(reference));
}

// A source of the given depth: a photograph, or for paletted depths every
// index in turn over a colour table of its own.
void paintSource(CxImage& image, uint32_t bpp, uint32_t width, uint32_t height) {
    if (bpp == 24) return paintPhoto(image, width, height);
    ASSERT_NE(image.Create(width, height, bpp), nullptr);
    const uint32_t colours = 1u << bpp;
    for (uint32_t i = 0; i < colours; ++i) {
        image.SetPaletteColor(i, rgb(uint8_t(i * 37), uint8_t(255 - i * 11), uint8_t(i * i)));
    }
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) image.SetPixelIndex(x, y, uint8_t((x * 7 + y * 13) % colours));
    }
}

TEST(DecreaseBpp, GivesTheNormalisedDepthOnItsTableWithTheNearestEntries) {
    for (const Reduction& r : reductions) {
        SCOPED_TRACE(std::to_string(r.from) + " to " + std::to_string(r.asked));
        CxImage source, image;
        paintSource(source, r.from, 13, 7);  // odd width: packing and padding
        paintSource(image, r.from, 13, 7);
        ASSERT_TRUE(image.DecreaseBpp(r.asked));
        ASSERT_EQ(image.GetBpp(), r.bpp);
        EXPECT_EQ(image.GetWidth(), 13u);
        EXPECT_EQ(image.GetHeight(), 7u);
        for (uint32_t i = 0; i < image.Header().biClrUsed; ++i) {
            ASSERT_EQ(image.GetPaletteColor(i), tableEntry(r.table, i)) << i;
        }
        expectNearestEverywhere(source, image, r.table);
    }
}

TEST(DecreaseBpp, LargePhotographMatchesPixelByPixelReduction) {
    for (uint32_t bpp : {1u, 4u, 8u}) {
        SCOPED_TRACE(bpp);
        CxImage source, image;
        paintPhoto(source, 301, 97);
        paintPhoto(image, 301, 97);
        ASSERT_TRUE(image.DecreaseBpp(bpp));
        expectNearestEverywhere(source, image,
                                bpp == 1 ? Table::blackWhite : bpp == 4 ? Table::standard16 : Table::standard256);
    }
}

struct KnownColour {
    const char* name;
    RgbQuad colour;
    uint32_t bpp;
    uint8_t index;
};

const KnownColour knownColours[] = {
    {"dark to 8 bits", rgb(10, 15, 5), 8, 0},
    {"dark to 4 bits", rgb(19, 19, 19), 4, 0},
    {"dark to 1 bit", rgb(10, 15, 5), 1, 0},
    {"white to 8 bits: its first white", rgb(255, 255, 255), 8, 213},
    {"white to 4 bits", rgb(255, 255, 255), 4, 15},
    {"white to 1 bit", rgb(255, 255, 255), 1, 1},
    {"light grey to 1 bit", rgb(200, 200, 200), 1, 1},
};

TEST(DecreaseBpp, KnownColoursTakeKnownEntries) {
    for (const KnownColour& k : knownColours) {
        SCOPED_TRACE(k.name);
        CxImage image;
        image.Create(5, 3, 24);
        fill(image, k.colour);
        ASSERT_TRUE(image.DecreaseBpp(k.bpp));
        for (uint32_t y = 0; y < 3; ++y) {
            for (uint32_t x = 0; x < 5; ++x) ASSERT_EQ(image.GetPixelIndex(x, y), k.index) << x << "," << y;
        }
    }
}

struct Refusal {
    uint32_t from, asked;
    bool result;
};

// Asking for the depth the picture has is a success that changes nothing;
// more bits than it has, or 24 from a deeper ask, fail and change nothing.
const Refusal unchanged[] = {{8, 8, true}, {4, 4, true},  {1, 1, true},   {24, 24, true}, {8, 24, false},
                             {4, 8, false}, {1, 4, false}, {24, 32, false}, {24, 16, false}, {24, 9, false}};

TEST(DecreaseBpp, LeavesThePictureAsItWas) {
    for (const Refusal& r : unchanged) {
        SCOPED_TRACE(std::to_string(r.from) + " to " + std::to_string(r.asked));
        CxImage image;
        paintSource(image, r.from, 5, 3);
        const std::string pixels = bitmapBytes(image);
        const RgbQuad entry = image.GetPaletteColor(1);
        const uint8_t* block = image.GetBits();
        EXPECT_EQ(image.DecreaseBpp(r.asked), r.result);
        EXPECT_EQ(image.GetBpp(), r.from);
        EXPECT_EQ(image.GetBits(), block);
        EXPECT_EQ(bitmapBytes(image), pixels);
        EXPECT_EQ(image.GetPaletteColor(1), entry);
    }
}

TEST(DecreaseBpp, RefusedWithoutAnOwnBitmap) {
    CxImage empty;
    EXPECT_FALSE(empty.DecreaseBpp(8));
    EXPECT_FALSE(empty.HasBitmap());

    CxImage owner;
    paintPhoto(owner, 4, 4);
    const std::string before = bitmapBytes(owner);
    {
        CxImage ghost;
        ghost.MakeGhost(owner);
        EXPECT_FALSE(ghost.DecreaseBpp(8));
    }
    EXPECT_EQ(owner.GetBpp(), 24u);
    EXPECT_EQ(bitmapBytes(owner), before);
}

TEST(DecreaseBpp, EscapeSetBeforehandLeavesEveryRowAtEntryZero) {
    CxImage image;
    image.Create(6, 4, 24);
    fill(image, rgb(255, 255, 255));
    image.Settings().escape = 1;
    image.Settings().progress = 7;
    ASSERT_TRUE(image.DecreaseBpp(8));
    EXPECT_EQ(image.GetBpp(), 8u);
    EXPECT_EQ(bitmapBytes(image), std::string(image.Header().biSizeImage, '\0'));
    EXPECT_EQ(image.Settings().escape, 1);
    EXPECT_EQ(image.Settings().progress, 7);
}

TEST(DecreaseBpp, ProgressEndsAtTheLastRowsShare) {
    CxImage image;
    image.Create(2, 3, 24);
    ASSERT_TRUE(image.DecreaseBpp(4));
    EXPECT_EQ(image.Settings().progress, 66);
}

TEST(DecreaseBpp, AlphaSelectionSettingsAndFormatTravel) {
    CxImage image;
    ASSERT_NE(image.Create(5, 3, 24, FORMAT_PNG), nullptr);
    fill(image, rgb(255, 255, 255));
    ASSERT_TRUE(image.AlphaCreate());
    ASSERT_TRUE(image.SelectionCreate());
    for (uint32_t y = 0; y < 3; ++y) {
        for (uint32_t x = 0; x < 5; ++x) {
            image.AlphaSet(x, y, uint8_t(x * 10 + y));
            image.SelectionGetPointer()[y * 5 + x] = uint8_t(x + y * 5 + 100);
        }
    }
    image.Settings().xDpi = 300;
    image.Settings().frameDelay = 40;
    image.Settings().quality = 90;
    const uint32_t pelsPerMetre = uint32_t(image.Header().biXPelsPerMeter);

    ASSERT_TRUE(image.DecreaseBpp(8));
    EXPECT_EQ(image.GetFormat(), FORMAT_PNG);
    EXPECT_EQ(image.Settings().xDpi, 300);
    EXPECT_EQ(image.Settings().frameDelay, 40u);
    EXPECT_EQ(image.Settings().quality, 90);
    EXPECT_EQ(uint32_t(image.Header().biXPelsPerMeter), pelsPerMetre);
    ASSERT_TRUE(image.AlphaIsValid());
    ASSERT_TRUE(image.SelectionIsValid());
    for (uint32_t y = 0; y < 3; ++y) {
        for (uint32_t x = 0; x < 5; ++x) {
            EXPECT_EQ(image.AlphaGet(x, y), x * 10 + y);
            EXPECT_EQ(image.SelectionGetPointer()[y * 5 + x], x + y * 5 + 100);
        }
    }

    CxImage plain;
    plain.Create(5, 3, 24);
    ASSERT_TRUE(plain.DecreaseBpp(4));
    EXPECT_FALSE(plain.AlphaIsValid());
    EXPECT_FALSE(plain.SelectionIsValid());
}

TEST(DecreaseBpp, LaterStoresSearchTheNewTable) {
    // The one-entry cache of the nearest search belongs to the new table: a
    // colour last seen against the old picture must not answer from it.
    CxImage image;
    image.Create(3, 1, 8);
    image.SetPaletteColor(7, rgb(255, 255, 255));
    image.SetPixelIndex(0, 0, 7);
    ASSERT_EQ(image.GetNearestIndex(rgb(255, 255, 255)), 7);
    ASSERT_TRUE(image.DecreaseBpp(4));
    EXPECT_EQ(image.GetPixelIndex(0, 0), 15);
    image.SetPixelColor(1, 0, rgb(255, 255, 255));
    EXPECT_EQ(image.GetPixelIndex(1, 0), 15);
}

}  // namespace
}  // namespace zol::test
