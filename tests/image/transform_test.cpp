// Flip, Mirror and the quarter turns of the image object: where every pixel
// and alpha value lands at each depth, packing and row padding included, and
// what travels with the picture.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "image/cx_image.h"

namespace zol::test {
namespace {

// Checks the image transforms against a picture whose pixel and alpha values follow from position
// alone, so painting the same shape twice gives a subject and a reference. The mapping table pairs
// each transform with the inverse coordinate rule, and the tests walk the new picture and look up
// where each value came from. The remaining tests pin literal results, padding, sequences that
// cancel out, settings, separate destinations and the pictures a transform refuses or accepts when
// there is nothing to move.
RgbQuad rgb(uint8_t r, uint8_t g, uint8_t b) { return RgbQuad{b, g, r, 0}; }

struct Shape {
    uint32_t bpp, width, height;
};

// Labels a failure with its shape, for example "24 bits 5x9", because the looping tests run many
// shapes inside one test body.
std::string describe(const Shape& s) {
    return std::to_string(s.bpp) + " bits " + std::to_string(s.width) + "x" + std::to_string(s.height);
}

// Odd widths put the last pixel of a row in the middle of a byte (1 and 4
// bits) and leave padding at the end of each row; 33 one-bit pixels need
// a second 32-bit word.
const Shape shapes[] = {{1, 3, 2}, {1, 9, 5},  {1, 13, 3}, {1, 33, 2}, {4, 3, 2},  {4, 5, 7},  {4, 13, 2},
                        {8, 3, 2}, {8, 5, 3},  {8, 9, 4},  {24, 3, 2}, {24, 5, 9}, {24, 13, 1}, {24, 1, 4}};

// A value per position with no symmetry a wrong mapping could hide behind.
uint32_t scramble(uint32_t x, uint32_t y, uint32_t salt) {
    // Unsigned arithmetic wraps modulo 2^32, so a position gives the same value on every run. The
    // offsets on x and y keep the first column and row from multiplying to zero, and the salt
    // gives pixels and alpha separate patterns.
    uint32_t v = (x + 1) * 2654435761u ^ (y + 7) * 40503u ^ salt * 97u;
    v ^= v >> 13;
    v *= 0x5bd1e995u;
    return v ^ (v >> 15);
}

// The picture's own value at (x, y): a palette index, or 0xRRGGBB.
uint32_t pixelValue(const CxImage& image, uint32_t x, uint32_t y) {
    // Paletted pictures are compared by index rather than by colour, so a change of index shows up
    // whatever the palette holds. At 24 bits the channels are packed by hand, so red 1, green 2,
    // blue 3 becomes 0x010203 and the fourth byte of RgbQuad plays no part.
    if (image.GetBpp() == 24) {
        const RgbQuad c = image.GetPixelColor(x, y);
        return uint32_t{c.rgbRed} << 16 | uint32_t{c.rgbGreen} << 8 | c.rgbBlue;
    }
    return image.GetPixelIndex(x, y);
}

// A picture of the shape with scrambled pixels, a palette of its own and an
// alpha buffer of scrambled values.
void paint(CxImage& image, const Shape& s, bool withAlpha = true) {
    // A fatal assertion in a void helper returns from the helper only; the calling test carries on
    // with whatever was built so far.
    ASSERT_NE(image.Create(s.width, s.height, s.bpp), nullptr);
    // Zero doubles as the mark for direct colour: the palette loop then does nothing and the pixel
    // loop takes the SetPixelColor branch. For 1, 4 and 8 bits it is 2, 16 and 256.
    const uint32_t colours = s.bpp == 24 ? 0 : 1u << s.bpp;
    for (uint32_t i = 0; i < colours; ++i) image.SetPaletteColor(i, rgb(uint8_t(i), uint8_t(255 - i), uint8_t(i * 3)));
    for (uint32_t y = 0; y < s.height; ++y) {
        for (uint32_t x = 0; x < s.width; ++x) {
            const uint32_t v = scramble(x, y, s.bpp);
            if (colours) {
                // The remainder keeps the index inside the palette; at 1 bit only the lowest bit
                // of v survives.
                image.SetPixelIndex(x, y, uint8_t(v % colours));
            } else {
                image.SetPixelColor(x, y, rgb(uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)));
            }
        }
    }
    if (!withAlpha) return;
    ASSERT_TRUE(image.AlphaCreate());
    for (uint32_t y = 0; y < s.height; ++y) {
        // Salt 1000 differs from every depth used as the pixel salt, so alpha values don't simply
        // mirror the pixels beneath them.
        for (uint32_t x = 0; x < s.width; ++x) image.AlphaSet(x, y, uint8_t(scramble(x, y, 1000)));
    }
}

std::string bitmapBytes(const CxImage& image) {
    // The length is passed explicitly because pixel data may contain zero bytes. It covers the
    // whole image size from the header, so comparing two of these strings compares row padding and
    // unused bits as well.
    return std::string(reinterpret_cast<const char*>(image.GetBits()), image.Header().biSizeImage);
}

// Where a transform takes each pixel from: new (x, y) <- old (fx, fy).
struct Mapping {
    const char* name;
    bool (*apply)(CxImage&);
    bool turns;  // width and height trade places
    // Takes the shape from before the transform but x and y from after it. When the sides trade
    // places, x runs below the old height and y below the old width, which keeps the unsigned
    // subtractions in the table from wrapping.
    void (*source)(const Shape& old, uint32_t x, uint32_t y, uint32_t& fx, uint32_t& fy);
};

// Tracing a 3x2 picture: for RotateLeft new (0,0) comes from old (0, 2-1-0) = (0,1), and for
// RotateRight from old (3-1-0, 0) = (2,0). The lambdas capture nothing, which is what lets them
// convert to the plain function pointers of Mapping.
const Mapping mappings[] = {
    {"Flip", [](CxImage& i) { return i.Flip(); }, false,
     [](const Shape& o, uint32_t x, uint32_t y, uint32_t& fx, uint32_t& fy) { fx = x, fy = o.height - 1 - y; }},
    {"Mirror", [](CxImage& i) { return i.Mirror(); }, false,
     [](const Shape& o, uint32_t x, uint32_t y, uint32_t& fx, uint32_t& fy) { fx = o.width - 1 - x, fy = y; }},
    {"RotateLeft", [](CxImage& i) { return i.RotateLeft(); }, true,
     [](const Shape& o, uint32_t x, uint32_t y, uint32_t& fx, uint32_t& fy) { fx = y, fy = o.height - 1 - x; }},
    {"RotateRight", [](CxImage& i) { return i.RotateRight(); }, true,
     [](const Shape& o, uint32_t x, uint32_t y, uint32_t& fx, uint32_t& fy) { fx = o.width - 1 - y, fy = x; }},
};

TEST(ImageTransform, EveryPixelAndAlphaValueLandsWhereTheTransformSays) {
    for (const Mapping& m : mappings) {
        for (const Shape& s : shapes) {
            SCOPED_TRACE(std::string(m.name) + " " + describe(s));
            CxImage original, image;
            paint(original, s);
            paint(image, s);
            ASSERT_TRUE(m.apply(image));
            ASSERT_EQ(image.GetBpp(), s.bpp);
            // The size has to be settled before the pixel loop: a wrong width or height would send
            // source() coordinates outside the original.
            ASSERT_EQ(image.GetWidth(), m.turns ? s.height : s.width);
            ASSERT_EQ(image.GetHeight(), m.turns ? s.width : s.height);
            ASSERT_TRUE(image.AlphaIsValid());
            for (uint32_t y = 0; y < image.GetHeight(); ++y) {
                for (uint32_t x = 0; x < image.GetWidth(); ++x) {
                    uint32_t fx = 0, fy = 0;
                    m.source(s, x, y, fx, fy);
                    ASSERT_EQ(pixelValue(image, x, y), pixelValue(original, fx, fy)) << x << "," << y;
                    ASSERT_EQ(image.AlphaGet(x, y), original.AlphaGet(fx, fy)) << x << "," << y;
                }
            }
        }
    }
}

// The rebuilt picture is written through the pixel setters alone, so outside the picture it holds
// just what Create and those setters leave. Any stray bit a transform pushes past the last pixel
// then makes the byte strings differ. Its palette is not filled in, since indices are copied and
// compared, not colours.
TEST(ImageTransform, PixelsOutsideThePictureStayClear) {
    // Unused bits of the last byte and the row padding are zero afterwards,
    // so a second picture of the same pixels compares equal byte for byte.
    for (const Mapping& m : mappings) {
        for (const Shape& s : shapes) {
            SCOPED_TRACE(std::string(m.name) + " " + describe(s));
            CxImage image;
            paint(image, s, false);
            ASSERT_TRUE(m.apply(image));
            CxImage rebuilt;
            rebuilt.Create(image.GetWidth(), image.GetHeight(), s.bpp);
            for (uint32_t y = 0; y < image.GetHeight(); ++y) {
                for (uint32_t x = 0; x < image.GetWidth(); ++x) {
                    if (s.bpp == 24) {
                        rebuilt.SetPixelColor(x, y, image.GetPixelColor(x, y));
                    } else {
                        rebuilt.SetPixelIndex(x, y, image.GetPixelIndex(x, y));
                    }
                }
            }
            EXPECT_EQ(bitmapBytes(image), bitmapBytes(rebuilt));
        }
    }
}

// Spells the expected rows out by hand, independent of the formulas in the mapping table. Read
// with row 0 at the bottom, as in a bottom-up bitmap, the left turn is counter-clockwise: the
// first stored column 1, 4 becomes the first stored row 4, 1.
TEST(ImageTransform, ThreeByTwoTurnsBothWays) {
    // Rows as stored:  1 2 3
    //                  4 5 6
    CxImage image;
    image.Create(3, 2, 8);
    const uint8_t rows[2][3] = {{1, 2, 3}, {4, 5, 6}};
    for (uint32_t y = 0; y < 2; ++y) {
        for (uint32_t x = 0; x < 3; ++x) image.SetPixelIndex(x, y, rows[y][x]);
    }
    CxImage left, right;
    ASSERT_TRUE(image.RotateLeft(&left));
    ASSERT_TRUE(image.RotateRight(&right));
    const uint8_t leftRows[3][2] = {{4, 1}, {5, 2}, {6, 3}};
    const uint8_t rightRows[3][2] = {{3, 6}, {2, 5}, {1, 4}};
    ASSERT_EQ(left.GetWidth(), 2u);
    ASSERT_EQ(left.GetHeight(), 3u);
    ASSERT_EQ(right.GetWidth(), 2u);
    ASSERT_EQ(right.GetHeight(), 3u);
    for (uint32_t y = 0; y < 3; ++y) {
        for (uint32_t x = 0; x < 2; ++x) {
            EXPECT_EQ(left.GetPixelIndex(x, y), leftRows[y][x]) << x << "," << y;
            EXPECT_EQ(right.GetPixelIndex(x, y), rightRows[y][x]) << x << "," << y;
        }
    }
}

// Marks the sixteenth byte of each row with 0xA0, 0xA1 and 0xA2. After the flip row 0 must hold
// 0xA2 and row 2 must hold 0xA0, while the middle row keeps its mark. A flip that moved just the
// 15 pixel bytes would leave the marks where they were.
TEST(ImageTransform, FlipCarriesEachRowsPaddingWithIt) {
    CxImage image;
    image.Create(5, 3, 24);  // 15 bytes of pixels, one byte of padding a row
    ASSERT_EQ(image.GetEffectiveWidth(), 16u);
    for (uint32_t y = 0; y < 3; ++y) image.GetBits(y)[15] = uint8_t(0xA0 + y);
    ASSERT_TRUE(image.Flip());
    for (uint32_t y = 0; y < 3; ++y) EXPECT_EQ(image.GetBits(y)[15], 0xA0 + (2 - y)) << y;
}

struct Sequence {
    const char* name;
    bool (*apply)(CxImage&);
};

// Each chain stops at the first step that returns false. The quarter turns come in even numbers,
// so width and height end up as they began. In the last entry two left turns send (x, y) to the
// opposite corner, and Flip with Mirror does the same again, which cancels it.
const Sequence restoring[] = {
    {"Flip twice", [](CxImage& i) { return i.Flip() && i.Flip(); }},
    {"Mirror twice", [](CxImage& i) { return i.Mirror() && i.Mirror(); }},
    {"left then right", [](CxImage& i) { return i.RotateLeft() && i.RotateRight(); }},
    {"right then left", [](CxImage& i) { return i.RotateRight() && i.RotateLeft(); }},
    {"left four times",
     [](CxImage& i) { return i.RotateLeft() && i.RotateLeft() && i.RotateLeft() && i.RotateLeft(); }},
    {"two turns are flip and mirror",
     [](CxImage& i) { return i.RotateLeft() && i.RotateLeft() && i.Flip() && i.Mirror(); }},
};

TEST(ImageTransform, SequencesThatEndWhereTheyStarted) {
    for (const Sequence& q : restoring) {
        for (const Shape& s : shapes) {
            SCOPED_TRACE(std::string(q.name) + " " + describe(s));
            CxImage original, image;
            paint(original, s);
            paint(image, s);
            ASSERT_TRUE(q.apply(image));
            ASSERT_EQ(image.GetWidth(), s.width);
            ASSERT_EQ(image.GetHeight(), s.height);
            EXPECT_EQ(bitmapBytes(image), bitmapBytes(original));
            ASSERT_TRUE(image.AlphaIsValid());
            // Alpha is compared as width times height consecutive bytes, one per pixel with no row
            // padding, unlike the bitmap. The validity check above comes first so that memcmp is
            // not handed a missing buffer.
            EXPECT_EQ(0, std::memcmp(image.AlphaGetPointer(), original.AlphaGetPointer(), size_t{s.width} * s.height));
        }
    }
}

TEST(ImageTransform, SettingsFormatAndColourTableTravel) {
    for (const Mapping& m : mappings) {
        SCOPED_TRACE(m.name);
        CxImage withFormat;
        ASSERT_NE(withFormat.Create(5, 3, 4, FORMAT_GIF), nullptr);
        withFormat.SetPaletteColor(3, rgb(9, 8, 7));
        // The two resolutions differ on purpose: the quarter turns must keep 300 as xDpi and 150
        // as yDpi, not exchange them along with the sides.
        withFormat.Settings().xDpi = 300;
        withFormat.Settings().yDpi = 150;
        withFormat.Settings().frameDelay = 12;
        withFormat.Settings().quality = 33;
        withFormat.Settings().transparentIndex = 5;
        ASSERT_TRUE(m.apply(withFormat));
        EXPECT_EQ(withFormat.GetFormat(), FORMAT_GIF);
        EXPECT_EQ(withFormat.GetPaletteColor(3), rgb(9, 8, 7));
        EXPECT_EQ(withFormat.Settings().xDpi, 300);
        EXPECT_EQ(withFormat.Settings().yDpi, 150);
        EXPECT_EQ(withFormat.Settings().frameDelay, 12u);
        EXPECT_EQ(withFormat.Settings().quality, 33);
        EXPECT_EQ(withFormat.Settings().transparentIndex, 5);
        EXPECT_FALSE(withFormat.AlphaIsValid());  // none before, none after
    }
}

// The in-place turn supplies the expected result, so both forms of the call must agree byte for
// byte.
TEST(ImageTransform, TurnIntoADestinationLeavesTheSourceAlone) {
    const Shape s{4, 5, 3};
    for (bool left : {true, false}) {
        SCOPED_TRACE(left ? "left" : "right");
        CxImage image, untouched, expected;
        paint(image, s);
        paint(untouched, s);
        paint(expected, s);
        ASSERT_TRUE(left ? expected.RotateLeft() : expected.RotateRight());
        CxImage destination;
        // The destination starts with another size, depth and quality, so anything of its old
        // contents that survived the turn would show in the checks below.
        destination.Create(2, 2, 24);
        destination.Settings().quality = 5;
        ASSERT_TRUE(left ? image.RotateLeft(&destination) : image.RotateRight(&destination));
        EXPECT_EQ(bitmapBytes(image), bitmapBytes(untouched));
        EXPECT_EQ(image.GetWidth(), 5u);
        EXPECT_EQ(destination.GetWidth(), 3u);
        EXPECT_EQ(destination.GetBpp(), 4u);
        EXPECT_EQ(bitmapBytes(destination), bitmapBytes(expected));
        EXPECT_EQ(destination.Settings().quality, image.Settings().quality);
        ASSERT_TRUE(destination.AlphaIsValid());
        // 15 is the 5 x 3 alpha values of the shape.
        EXPECT_EQ(0, std::memcmp(destination.AlphaGetPointer(), expected.AlphaGetPointer(), 15));
    }
}

TEST(ImageTransform, RefusedWithoutAnOwnBitmap) {
    for (const Mapping& m : mappings) {
        SCOPED_TRACE(m.name);
        CxImage empty;
        EXPECT_FALSE(m.apply(empty));
        EXPECT_FALSE(empty.HasBitmap());

        // A ghost borrows its buffers; replacing them would free the owner's.
        CxImage owner;
        paint(owner, Shape{8, 3, 2});
        const std::string before = bitmapBytes(owner);
        {
            // The inner scope destroys the ghost before the owner's bytes are read again, so the
            // comparison covers the ghost's destruction as well as the refused call.
            CxImage ghost;
            ghost.MakeGhost(owner);
            EXPECT_FALSE(m.apply(ghost));
        }
        EXPECT_EQ(bitmapBytes(owner), before);
    }
    CxImage owner, source;
    paint(owner, Shape{8, 3, 2});
    paint(source, Shape{8, 3, 2});
    CxImage ghost;
    ghost.MakeGhost(owner);
    // A ghost is refused as a destination too, even though the source owns its bitmap.
    EXPECT_FALSE(source.RotateLeft(&ghost));
    EXPECT_FALSE(source.RotateRight(&ghost));
}

// A picture with a zero side still counts as created, unlike the one without a bitmap that the
// transforms refuse. Turning 0x4 gives 4x0, and Flip and Mirror must then succeed with no rows to
// move.
TEST(ImageTransform, EmptyPicturesTurnToEmptyPictures) {
    CxImage image;
    ASSERT_NE(image.Create(0, 4, 24), nullptr);
    ASSERT_TRUE(image.RotateLeft());
    EXPECT_EQ(image.GetWidth(), 4u);
    EXPECT_EQ(image.GetHeight(), 0u);
    EXPECT_TRUE(image.Flip());
    EXPECT_TRUE(image.Mirror());
}

}  // namespace
}  // namespace zol::test
