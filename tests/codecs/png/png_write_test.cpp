// The PNG writer through its classic calls: files it writes are read back
// by the system's libpng and by our reader sample for sample, the row filter
// it picks for content whose best filter is known, the chunks it writes,
// and how it stops at an error.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <limits>

#include "codecs/png/png_lib.h"
#include "libpng_oracle.h"
#include "png_test_support.h"

namespace zol::test::png {
namespace {

// ------------------------------------------------------------------ helpers

// The output: every write appended, unless it would pass failAt, in which
// case the bytes up to failAt are kept and the write fails.
struct MemOutput {
    std::string data;
    // Number of bytes accepted before the output fails. The default is the largest size_t, so a
    // plain write never reaches it.
    size_t failAt = std::numeric_limits<size_t>::max();
    // Counts calls that arrive after the failure. The error tests expect 0, since the writer must
    // not touch its output again once a write has failed.
    size_t writesAfterFailure = 0;
    bool failed = false;
    size_t flushes = 0;
    // Size of data at each flush, in call order, so a test can cut the file at exactly the point
    // where a flush happened.
    std::vector<size_t> sizeAtFlush;
};

// Takes the whole write or fails at the limit. With 8 bytes held and failAt at 12, a write of 25
// bytes keeps its first 4 and reports the error, so data ends at exactly failAt bytes.
void memWrite(png_structp png, png_bytep bytes, png_size_t length) {
    auto* out = static_cast<MemOutput*>(png_get_io_ptr(png));
    if (out->failed) out->writesAfterFailure++;
    if (out->data.size() + length > out->failAt) {
        // The difference cannot wrap below zero: each append is checked against failAt first, so
        // data never grows past it.
        out->data.append(reinterpret_cast<char*>(bytes), out->failAt - out->data.size());
        out->failed = true;
        // The recording error handler returns instead of jumping away, so the return below is what
        // keeps the rejected bytes out of data if png_error comes back.
        png_error(png, "Write Error");
        return;
    }
    out->data.append(reinterpret_cast<char*>(bytes), length);
}

void memFlush(png_structp png) {
    auto* out = static_cast<MemOutput*>(png_get_io_ptr(png));
    out->flushes++;
    out->sizeAtFlush.push_back(out->data.size());
}

// A type of its own, so that the pair handed over as error pointer tells errors and warnings apart
// by type.
struct Warnings {
    std::vector<std::string> list;
};
void recordWarning(png_structp png, png_const_charp message) {
    // The warnings share the error pointer; the test keeps both side by side.
    auto* messages = static_cast<std::pair<Messages, Warnings>*>(png_get_error_ptr(png));
    messages->second.list.emplace_back(message);
}
// Records the error and returns normally. No test sets up a jump target, so calls after an error
// really are made, and the tests check that those add neither output nor a second error.
void recordPairError(png_structp png, png_const_charp message) {
    auto* messages = static_cast<std::pair<Messages, Warnings>*>(png_get_error_ptr(png));
    messages->first.errors.emplace_back(message);
}

// A picture as the writer takes it: packed rows, top row first.
struct Picture {
    // Each row holds rowBytesOf() bytes, with pixels below 8 bits packed from the high bit down.
    // The palette stays empty unless the colour type needs one.
    uint32_t width = 0, height = 0;
    int bitDepth = 8, colorType = PNG_COLOR_TYPE_RGB;
    std::vector<std::vector<uint8_t>> rows;
    std::vector<png_color> palette;
};

// Samples per pixel. The default covers grey and palette pictures, where a pixel is one grey value
// or one index.
unsigned channelsOf(int colorType) {
    switch (colorType) {
        case PNG_COLOR_TYPE_RGB: return 3;
        case PNG_COLOR_TYPE_GRAY_ALPHA: return 2;
        case PNG_COLOR_TYPE_RGB_ALPHA: return 4;
        default: return 1;
    }
}

// Rounds up to whole bytes: 13 grey pixels of 4 bits are 52 bits, and (52 + 7) / 8 gives 7 bytes.
// Widening the width first keeps the product out of 32-bit arithmetic.
size_t rowBytesOf(const Picture& p) {
    return (size_t{p.width} * channelsOf(p.colorType) * unsigned(p.bitDepth) + 7) / 8;
}

// A linear congruential generator, so a given seed yields the same picture in every run. The top
// byte is returned because the low bits of such a generator repeat after short periods.
struct Random {
    uint32_t state;
    uint8_t next() {
        state = state * 1664525u + 1013904223u;
        return uint8_t(state >> 24);
    }
};

// Gradients with noise on top, so that rows differ and no filter is trivial.
Picture makePicture(uint32_t width, uint32_t height, int colorType, int bitDepth, uint32_t seed = 1) {
    Picture p;
    p.width = width;
    p.height = height;
    p.colorType = colorType;
    p.bitDepth = bitDepth;
    Random r{seed};
    const size_t rowBytes = rowBytesOf(p);
    for (uint32_t y = 0; y < height; ++y) {
        std::vector<uint8_t> row(rowBytes);
        // Steps of 3 per byte and 5 per row, plus noise from 0 to 15; the sum wraps modulo 256.
        for (size_t i = 0; i < rowBytes; ++i) row[i] = uint8_t(i * 3 + y * 5 + (r.next() & 15));
        // The padding bits after the last pixel are zero, as a reader hands them back.
        const unsigned bits = unsigned((size_t{width} * channelsOf(colorType) * unsigned(bitDepth)) % 8);
        // Keeps the used high bits of the last byte. Seven 1-bit pixels give bits = 7, and 0xFF00
        // >> 7 is 0x1FE, whose low byte 0xFE clears just the last bit. Without this the row
        // comparison with our reader could fail on bits that belong to no pixel.
        if (bits) row.back() = uint8_t(row.back() & (0xFF00 >> bits));
        p.rows.push_back(row);
    }
    if (colorType == PNG_COLOR_TYPE_PALETTE) {
        // Fills the palette to the full 2^bitDepth entries, so every index that fits the depth is
        // valid whatever the noise produced. Entry 3 is {3, 252, 21}, a value the chunk test
        // relies on.
        for (unsigned i = 0; i < (1u << bitDepth); ++i)
            p.palette.push_back({uint8_t(i), uint8_t(255 - i), uint8_t(i * 7)});
    }
    return p;
}

struct WriteOptions {
    int filters = -1;  // png_set_filter's value; -1: not called
    int level = Z_DEFAULT_COMPRESSION;
    int interlace = PNG_INTERLACE_NONE;
    size_t failAt = std::numeric_limits<size_t>::max();
    // Zero-based index of the row after which png_write_flush is called; -1 matches no row.
    int flushAfterRow = -1;
    // A value below the height ends the row loop early while png_write_end is still called, which
    // is how the tests provoke a premature end.
    uint32_t rowsToWrite = std::numeric_limits<uint32_t>::max();
    // Runs after the header, palette, filter and level are set and just before png_write_info, the
    // place to add ancillary values that must reach the file ahead of the image data.
    std::function<void(png_structp, png_infop)> beforeInfo;
};

// Everything one run of the writer left behind. The type of messages must stay the one
// recordWarning and recordPairError cast to, because its address travels through a void pointer.
struct Written {
    MemOutput out;
    std::pair<Messages, Warnings> messages;
    const std::vector<std::string>& errors() const { return messages.first.errors; }
    const std::vector<std::string>& warnings() const { return messages.second.list; }
};

// A write structure with its info structure, recording into w, destroyed
// at the end of the scope.
struct WriteStruct {
    // The structure keeps pointers to w's messages and output, so w must outlive it and must not
    // move while it is in use.
    explicit WriteStruct(Written& w)
        : png(png_create_write_struct("1.2.5", &w.messages, recordPairError, recordWarning)),
          info(png_create_info_struct(png)) {
        png_set_write_fn(png, &w.out, memWrite, memFlush);
    }
    ~WriteStruct() { png_destroy_write_struct(&png, &info); }
    // A copy would make two destructors destroy the same png and info.
    WriteStruct(const WriteStruct&) = delete;
    WriteStruct& operator=(const WriteStruct&) = delete;
    // Must be declared before info: members are initialised in declaration order, and creating
    // info needs a finished png.
    png_structp png;
    png_infop info;
};

// Runs the full sequence of classic calls: header, palette, settings, info, rows, end. Nothing is
// checked on the way; errors and warnings are collected in the result, so the same helper serves
// the round trips and the failing runs.
Written writePicture(const Picture& p, const WriteOptions& options = {}) {
    Written w;
    w.out.failAt = options.failAt;
    // Declared after w and therefore destroyed before it, while the buffers it points to still
    // exist.
    WriteStruct s(w);
    png_structp png = s.png;
    png_infop info = s.info;
    png_set_IHDR(png, info, p.width, p.height, p.bitDepth, p.colorType, options.interlace, PNG_COMPRESSION_TYPE_BASE,
                 PNG_FILTER_TYPE_BASE);
    if (!p.palette.empty()) {
        std::vector<png_color> palette = p.palette;
        png_set_PLTE(png, info, palette.data(), int(palette.size()));
    }
    // Skipped for -1 so that the writer's own default choice of filters stays in force, which the
    // default filter tests depend on.
    if (options.filters >= 0) png_set_filter(png, PNG_FILTER_TYPE_BASE, options.filters);
    png_set_compression_level(png, options.level);
    if (options.beforeInfo) options.beforeInfo(png, info);
    png_write_info(png, info);
    for (uint32_t y = 0; y < p.height && y < options.rowsToWrite; ++y) {
        // The writer gets a copy through a non-const pointer, so p.rows remains the untouched
        // reference for later comparison.
        std::vector<uint8_t> row = p.rows[y];
        png_write_row(png, row.data());
        if (int(y) == options.flushAfterRow) png_write_flush(png);
    }
    // Called even when a row failed or rows are lacking; the error tests count on this call either
    // reporting the problem or staying silent.
    png_write_end(png, info);
    return w;
}

// Unpacks a packed row to one byte per sample, as the oracle delivers it.
std::vector<uint8_t> unpacked(const Picture& p, const std::vector<uint8_t>& row) {
    // Rows of 8 and 16 bits are compared as they are, a 16-bit sample being two bytes.
    if (p.bitDepth >= 8) return row;
    std::vector<uint8_t> out;
    const unsigned depth = unsigned(p.bitDepth), mask = (1u << depth) - 1;
    for (uint32_t x = 0; x < p.width * channelsOf(p.colorType); ++x) {
        const size_t bit = size_t{x} * depth;
        // The first sample sits in the high bits. For depth 2 and x = 5, bit is 10, so byte 1 is
        // shifted right by 8 - 2 - 2 = 4 and masked with 3, giving bits 5 and 4.
        out.push_back(uint8_t((row[bit / 8] >> (8 - depth - bit % 8)) & mask));
    }
    return out;
}

// Our reader's rows as the file stores them, no transformations.
std::vector<std::vector<uint8_t>> readWithOurReader(const std::string& file, Messages& messages) {
    MemInput in;
    in.data = file;
    // The png member comes from the braces and info from its default initialiser, which uses png;
    // the destructor frees both when the function ends.
    struct ReadStruct {
        png_structp png;
        png_infop info = png_create_info_struct(png);
        ~ReadStruct() { png_destroy_read_struct(&png, &info, nullptr); }
    } s{png_create_read_struct("1.2.5", &messages, recordError, nullptr)};
    png_structp png = s.png;
    png_infop info = s.info;
    png_set_read_fn(png, &in, memRead);
    png_read_info(png, info);
    std::vector<std::vector<uint8_t>> rows;
    // The row size is known only once png_read_info has parsed the header, so the buffer is made
    // after it, with 16 spare bytes that are not copied into the result.
    std::vector<uint8_t> row(size_t{info->rowbytes} + 16);
    // The cap bounds the loop should a damaged file yield an absurd height; it also means that
    // taller pictures would come back cut to 4096 rows.
    for (uint32_t y = 0; y < info->height && y < 4096; ++y) {
        png_read_row(png, row.data(), nullptr);
        rows.emplace_back(row.begin(), row.begin() + info->rowbytes);
    }
    png_read_end(png, info, 0xFFFFFFFFu);
    return rows;
}

// Lists chunk types in file order with a run of IDAT chunks folded into one entry, so expectations
// do not depend on how the data was split. IHDR, IDAT, IDAT, IEND becomes IHDR, IDAT, IEND; other
// repeated types stay visible.
std::vector<std::string> chunkTypes(const std::string& file) {
    std::vector<std::string> types;
    for (const auto& c : splitChunks(file)) {
        if (types.empty() || types.back() != c.type || c.type != "IDAT") types.push_back(c.type);
    }
    return types;
}

// The filter byte of every row, from the inflated image data.
std::vector<int> filterTypes(const std::string& file, size_t rowBytes, uint32_t height) {
    std::string compressed;
    for (const auto& c : splitChunks(file)) {
        // A chunk is 4 bytes of length, 4 of type, the data and 4 of CRC, so the data starts at 8
        // and is 12 shorter than the chunk. The pieces form one zlib stream and must be joined
        // before inflating.
        if (c.type == "IDAT") compressed += c.bytes.substr(8, c.bytes.size() - 12);
    }
    // Each row is stored as one filter byte and its row bytes. For 48 RGB pixels and 12 rows that
    // is 145 * 12 = 1740 bytes, and the size check below demands exactly this.
    std::string raw((rowBytes + 1) * height, '\0');
    uLongf size = uLongf(raw.size());
    EXPECT_EQ(uncompress(reinterpret_cast<Bytef*>(raw.data()), &size, reinterpret_cast<const Bytef*>(compressed.data()),
                         uLong(compressed.size())),
              Z_OK);
    EXPECT_EQ(size, raw.size());
    std::vector<int> types;
    for (uint32_t y = 0; y < height; ++y) types.push_back(uint8_t(raw[y * (rowBytes + 1)]));
    return types;
}

// Checks the file against two independent decoders, so a mistake shared by our writer and reader
// still shows up in libpng. A failed ASSERT leaves just this function; the calling test goes on.
void expectReadsBack(const Picture& p, const std::string& file) {
    const OraclePicture o = decodeWithSystemLibpng(file);
    ASSERT_TRUE(o.ok) << o.error;
    // The streamed message is evaluated only when the expectation fails, so front() is not called
    // on an empty list. The same pattern is used throughout.
    EXPECT_TRUE(o.warnings.empty()) << o.warnings.front();
    EXPECT_EQ(o.width, p.width);
    EXPECT_EQ(o.height, p.height);
    EXPECT_EQ(o.bitDepth, p.bitDepth);
    EXPECT_EQ(o.colorType, p.colorType);
    EXPECT_EQ(o.interlace, PNG_INTERLACE_NONE);
    for (uint32_t y = 0; y < p.height; ++y) {
        const std::vector<uint8_t> expected = unpacked(p, p.rows[y]);
        // The oracle delivers one byte per sample below 8 bits, so its rows are compared with the
        // unpacked form.
        ASSERT_EQ(std::vector<uint8_t>(o.samples.begin() + y * o.rowBytes, o.samples.begin() + (y + 1) * o.rowBytes),
                  expected)
            << "libpng, row " << y;
    }
    Messages messages;
    const auto ours = readWithOurReader(file, messages);
    EXPECT_TRUE(messages.errors.empty()) << messages.errors.front();
    // Our reader returns packed rows, which are compared byte for byte, padding bits included.
    EXPECT_EQ(ours, p.rows) << "our reader";
}

// ------------------------------------------------------------------ round trips

struct Shape {
    const char* name;
    int colorType, bitDepth;
};

// The 15 combinations of colour type and bit depth that PNG permits.
constexpr Shape kShapes[] = {
    {"grey 1", PNG_COLOR_TYPE_GRAY, 1},
    {"grey 2", PNG_COLOR_TYPE_GRAY, 2},
    {"grey 4", PNG_COLOR_TYPE_GRAY, 4},
    {"grey 8", PNG_COLOR_TYPE_GRAY, 8},
    {"grey 16", PNG_COLOR_TYPE_GRAY, 16},
    {"grey+alpha 8", PNG_COLOR_TYPE_GRAY_ALPHA, 8},
    {"grey+alpha 16", PNG_COLOR_TYPE_GRAY_ALPHA, 16},
    {"rgb 8", PNG_COLOR_TYPE_RGB, 8},
    {"rgb 16", PNG_COLOR_TYPE_RGB, 16},
    {"rgba 8", PNG_COLOR_TYPE_RGB_ALPHA, 8},
    {"rgba 16", PNG_COLOR_TYPE_RGB_ALPHA, 16},
    {"palette 1", PNG_COLOR_TYPE_PALETTE, 1},
    {"palette 2", PNG_COLOR_TYPE_PALETTE, 2},
    {"palette 4", PNG_COLOR_TYPE_PALETTE, 4},
    {"palette 8", PNG_COLOR_TYPE_PALETTE, 8},
};

TEST(PngWriteRoundTrip, EveryColourTypeAndDepthReadsBackExactly) {
    // The odd widths leave a partly used last byte at low depths: 33 pixels of 1 bit take 5 bytes
    // with a single bit used in the last. One-pixel widths and heights cover rows without a left
    // or upper neighbour.
    const std::pair<uint32_t, uint32_t> sizes[] = {{1, 1}, {7, 3}, {13, 9}, {33, 2}, {1, 17}};
    for (const Shape& shape : kShapes) {
        for (auto [w, h] : sizes) {
            SCOPED_TRACE(testing::Message() << shape.name << " " << w << "x" << h);
            const Picture p = makePicture(w, h, shape.colorType, shape.bitDepth, w * 31 + h);
            const Written written = writePicture(p);
            EXPECT_TRUE(written.errors().empty()) << written.errors().front();
            EXPECT_TRUE(written.warnings().empty()) << written.warnings().front();
            expectReadsBack(p, written.out.data);
        }
    }
}

TEST(PngWriteRoundTrip, ImageDataSpreadOverManyChunks) {
    // Noise does not compress: far more than one chunk's worth of data.
    Picture p = makePicture(301, 97, PNG_COLOR_TYPE_RGB_ALPHA, 8);
    // Replaces the gradients with pure noise. 97 rows of 1204 bytes plus their filter bytes make
    // 116885 bytes that deflate cannot shrink.
    Random r{7};
    for (auto& row : p.rows)
        for (auto& b : row) b = r.next();
    const Written written = writePicture(p);
    size_t idats = 0;
    for (const auto& c : splitChunks(written.out.data)) idats += c.type == "IDAT";
    EXPECT_GT(idats, 10u);
    expectReadsBack(p, written.out.data);
}

TEST(PngWriteRoundTrip, CompressionLevels) {
    const Picture p = makePicture(64, 32, PNG_COLOR_TYPE_RGB, 8);
    // Counts the filter bytes too: (192 + 1) * 32 = 6176, the size of the data before compression.
    const size_t raw = (rowBytesOf(p) + 1) * p.height;
    WriteOptions stored;
    stored.level = 0;
    const Written level0 = writePicture(p, stored);
    EXPECT_GT(level0.out.data.size(), raw);  // stored blocks: nothing saved
    expectReadsBack(p, level0.out.data);
    WriteOptions best;
    best.level = 9;
    const Written level9 = writePicture(p, best);
    EXPECT_LT(level9.out.data.size(), raw);
    expectReadsBack(p, level9.out.data);

    WriteOptions unknown;
    unknown.level = 12;
    const Written fallback = writePicture(p, unknown);
    EXPECT_EQ(fallback.warnings(), std::vector<std::string>{"Unknown compression level; using the default"});
    // Equal bytes show that the rejected level 12 really ended up as the default and not as a
    // clamped neighbour.
    EXPECT_EQ(fallback.out.data, writePicture(p).out.data);
}

// ------------------------------------------------------------------ filters

// Content whose best filter is known: every row equals the one above (Up);
// a horizontal ramp whose rows are shifted by +10 and -10 in turn (Sub);
// each pixel the average of its left and upper neighbours (Average); a left
// half of constant rows beside a right half of constant columns (Paeth).
Picture filterContent(int kind) {
    // Supplies size and format; the four kinds then overwrite every byte of its rows.
    Picture p = makePicture(48, 12, PNG_COLOR_TYPE_RGB, 8);
    Random r{99};
    // One random value for each of the 48 * 3 bytes of a row, and one for each of the 12 rows.
    std::vector<uint8_t> column(144), offsets(12);
    for (auto& c : column) c = r.next();
    for (auto& o : offsets) o = r.next() % 100;
    for (uint32_t y = 0; y < 12; ++y) {
        auto& row = p.rows[y];
        for (size_t i = 0; i < row.size(); ++i) {
            const size_t x = i / 3;
            // The kinds are numbered like the PNG filter types they favour: 1 Sub, 2 Up, 3
            // Average, 4 Paeth.
            switch (kind) {
                case 2: row[i] = column[i]; break;
                // Sub leaves 2 for each byte after the first pixel. Adding 246 equals subtracting
                // 10 modulo 256, so vertical neighbours differ by 20 and Up does worse.
                case 1: row[i] = uint8_t(x * 2 + (y % 2 ? 246 : 10)); break;
                case 3:
                    // Repeats the Average predictor, so its residual is 0: left 100 and upper 41
                    // give 70. The first row and column are random because they lack a neighbour,
                    // which also keeps i - 3 and y - 1 in range.
                    row[i] = (y == 0 || x == 0) ? r.next() : uint8_t((unsigned(row[i - 3]) + p.rows[y - 1][i]) >> 1);
                    break;
                // Inside the left half the upper and upper-left pixels agree, so Paeth picks the
                // left one; inside the right half left and upper-left agree, so it picks the upper
                // one. Sub or Up alone would fit just one half.
                case 4: row[i] = x < 24 ? uint8_t(offsets[y] * 2 + i % 3) : column[i]; break;
                default: break;
            }
        }
    }
    return p;
}

TEST(PngWriteFilter, AdaptiveChoicePicksTheFilterThatFitsTheContent) {
    const struct {
        const char* name;
        int kind;
        int expected;  // for every row but the first
    } cases[] = {{"rows repeat", 2, PNG_FILTER_VALUE_UP},
                 {"horizontal ramp", 1, PNG_FILTER_VALUE_SUB},
                 {"average of neighbours", 3, PNG_FILTER_VALUE_AVG},
                 {"rows beside columns", 4, PNG_FILTER_VALUE_PAETH}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Picture p = filterContent(c.kind);
        const Written written = writePicture(p);
        const std::vector<int> types = filterTypes(written.out.data, rowBytesOf(p), p.height);
        // The first row is left out: with nothing above it, its best filter need not be the one
        // the content was built for.
        EXPECT_EQ(std::vector<int>(types.begin() + 1, types.end()), std::vector<int>(p.height - 1, c.expected));
        expectReadsBack(p, written.out.data);
    }
}

TEST(PngWriteFilter, PaletteAndLowDepthRowsAreNotFilteredByDefault) {
    for (const Shape& shape : kShapes) {
        // Leaves grey below 8 bits and every palette depth, 8 bits included.
        if (shape.colorType != PNG_COLOR_TYPE_PALETTE && shape.bitDepth >= 8) continue;
        SCOPED_TRACE(shape.name);
        const Picture p = makePicture(40, 6, shape.colorType, shape.bitDepth);
        const Written written = writePicture(p);
        EXPECT_EQ(filterTypes(written.out.data, rowBytesOf(p), p.height), std::vector<int>(6, 0));
    }
}

TEST(PngWriteFilter, ChosenFiltersAreHonoured) {
    const struct {
        const char* name;
        int colorType, bitDepth, kind, filters;
        // The filters value may be a plain filter number, as in the first case, or a combination
        // of mask bits, as in the others.
        std::vector<int> expected;  // rows after the first
    } cases[] = {
        {"one filter", PNG_COLOR_TYPE_RGB, 8, 2, PNG_FILTER_VALUE_AVG, std::vector<int>(11, PNG_FILTER_VALUE_AVG)},
        {"Paeth alone", PNG_COLOR_TYPE_RGB, 8, 1, PNG_FILTER_PAETH, std::vector<int>(11, PNG_FILTER_VALUE_PAETH)},
        {"sub or up, on a ramp", PNG_COLOR_TYPE_RGB, 8, 1, PNG_FILTER_SUB | PNG_FILTER_UP,
         std::vector<int>(11, PNG_FILTER_VALUE_SUB)},
        {"none or up, on repeated rows", PNG_COLOR_TYPE_RGB, 8, 2, PNG_FILTER_NONE | PNG_FILTER_UP,
         std::vector<int>(11, PNG_FILTER_VALUE_UP)},
        {"palette, all filters", PNG_COLOR_TYPE_PALETTE, 8, 2, PNG_ALL_FILTERS,
         std::vector<int>(11, PNG_FILTER_VALUE_UP)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Picture p = filterContent(c.kind);
        if (c.colorType == PNG_COLOR_TYPE_PALETTE) {
            // 144 one-byte indices fill as many bytes as 48 RGB pixels, so the prepared rows fit
            // unchanged, and the 256-entry palette makes each byte a valid index.
            Picture q = makePicture(144, 12, c.colorType, c.bitDepth);
            q.rows = p.rows;
            p = q;
        }
        WriteOptions options;
        options.filters = c.filters;
        const Written written = writePicture(p, options);
        const std::vector<int> types = filterTypes(written.out.data, rowBytesOf(p), p.height);
        EXPECT_EQ(std::vector<int>(types.begin() + 1, types.end()), c.expected);
        expectReadsBack(p, written.out.data);
    }
}

TEST(PngWriteFilter, UnknownFilterValuesFallBackToNone) {
    const Picture p = makePicture(20, 4, PNG_COLOR_TYPE_RGB, 8);
    WriteOptions options;
    // 6 lies above the filter numbers 0 to 4 and below the lowest mask bit, 8. The warning must
    // come with filter None in all four rows, although 8-bit RGB would otherwise be filtered
    // adaptively.
    options.filters = 6;
    const Written written = writePicture(p, options);
    EXPECT_EQ(written.warnings(), std::vector<std::string>{"Unknown row filter for method 0"});
    EXPECT_EQ(filterTypes(written.out.data, rowBytesOf(p), p.height), std::vector<int>(4, 0));
}

// ------------------------------------------------------------------ chunks

TEST(PngWriteChunks, AncillaryChunksInOrderWithTheirValues) {
    const Picture p = makePicture(9, 5, PNG_COLOR_TYPE_PALETTE, 4);
    WriteOptions options;
    options.beforeInfo = [](png_structp png, png_infop info) {
        png_byte trans[3] = {0, 128, 255};
        png_set_tRNS(png, info, trans, 3, nullptr);
        png_color_16 background;
        // A palette picture's background is given by its index alone; 5 is within the 16 entries
        // of a 4-bit palette.
        background.index = 5;
        png_set_bKGD(png, info, &background);
        png_set_pHYs(png, info, 2835, 5905, PNG_RESOLUTION_METER);
    };
    const Written written = writePicture(p, options);
    // PNG requires tRNS and bKGD to follow PLTE, and these three ancillary chunks to precede the
    // image data.
    EXPECT_EQ(chunkTypes(written.out.data),
              (std::vector<std::string>{"IHDR", "PLTE", "tRNS", "bKGD", "pHYs", "IDAT", "IEND"}));
    const OraclePicture o = decodeWithSystemLibpng(written.out.data);
    ASSERT_TRUE(o.ok) << o.error;
    ASSERT_EQ(o.palette.size(), 16u);
    EXPECT_EQ(o.palette[3], (OraclePicture::Rgb{3, 252, 21}));
    EXPECT_EQ(o.trns, (std::vector<uint8_t>{0, 128, 255}));
    EXPECT_TRUE(o.hasBkgd);
    EXPECT_EQ(o.bkgdIndex, 5);
    EXPECT_TRUE(o.hasPhys);
    EXPECT_EQ(o.physX, 2835u);
    EXPECT_EQ(o.physY, 5905u);
    EXPECT_EQ(o.physUnit, PNG_RESOLUTION_METER);
    EXPECT_EQ(written.out.flushes, 1u);  // after IEND
    EXPECT_EQ(written.out.sizeAtFlush.back(), written.out.data.size());
}

TEST(PngWriteChunks, ColourValuesOfTransparencyAndBackground) {
    const struct {
        const char* name;
        int colorType, bitDepth;
        // The members are index, red, green, blue and gray in that order, so the grey case sets
        // just the last one.
        png_color_16 values;
        std::vector<std::string> expectedChunks;
    } cases[] = {
        {"rgb 16", PNG_COLOR_TYPE_RGB, 16, {0, 4000, 5000, 6000, 0}, {"IHDR", "tRNS", "bKGD", "IDAT", "IEND"}},
        {"grey 4", PNG_COLOR_TYPE_GRAY, 4, {0, 0, 0, 0, 9}, {"IHDR", "tRNS", "bKGD", "IDAT", "IEND"}},
        // An 8-bit picture cannot carry 16-bit colours: both chunks are left out.
        {"rgb 8, 16-bit values", PNG_COLOR_TYPE_RGB, 8, {0, 4000, 5, 6, 0}, {"IHDR", "IDAT", "IEND"}},
        // No transparent colour for a picture that has alpha.
        {"rgba 8", PNG_COLOR_TYPE_RGB_ALPHA, 8, {0, 40, 50, 60, 0}, {"IHDR", "bKGD", "IDAT", "IEND"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Picture p = makePicture(5, 3, c.colorType, c.bitDepth);
        WriteOptions options;
        // A local copy, because the setters take a non-const pointer while the table is const. It
        // is captured by reference and outlives the writePicture call that runs the lambda.
        png_color_16 values = c.values;
        options.beforeInfo = [&values](png_structp png, png_infop info) {
            png_set_tRNS(png, info, nullptr, 0, &values);
            png_set_bKGD(png, info, &values);
        };
        const Written written = writePicture(p, options);
        EXPECT_EQ(chunkTypes(written.out.data), c.expectedChunks);
        const OraclePicture o = decodeWithSystemLibpng(written.out.data);
        ASSERT_TRUE(o.ok) << o.error;
        // The transparency and background chunks may be legitimately absent, so values are
        // compared only where libpng found a background; the chunk list above already settles
        // whether it should exist.
        if (o.hasBkgd && c.colorType == PNG_COLOR_TYPE_GRAY) {
            EXPECT_EQ(o.bkgdGray, c.values.gray);
        }
        if (o.hasBkgd && (c.colorType & PNG_COLOR_MASK_COLOR)) {
            EXPECT_EQ(o.bkgdRed, c.values.red);
            EXPECT_EQ(o.bkgdGreen, c.values.green);
            EXPECT_EQ(o.bkgdBlue, c.values.blue);
        }
    }
}

TEST(PngWriteChunks, InvalidAncillaryValuesAreLeftOutWithAWarning) {
    const Picture p = makePicture(6, 2, PNG_COLOR_TYPE_PALETTE, 2);
    WriteOptions options;
    options.beforeInfo = [](png_structp png, png_infop info) {
        png_byte trans[5] = {};
        png_set_tRNS(png, info, trans, 5, nullptr);  // more entries than the palette's 4
        png_color_16 background;
        // Valid indices of a 2-bit palette are 0 to 3, so 4 is the first one out of range.
        background.index = 4;
        png_set_bKGD(png, info, &background);
        png_set_pHYs(png, info, 1, 1, 2);  // an unknown unit is still written
    };
    const Written written = writePicture(p, options);
    EXPECT_TRUE(written.errors().empty());
    EXPECT_EQ(written.warnings(), (std::vector<std::string>{"tRNS: Invalid number of transparent colors",
                                                            "bKGD: Invalid background palette index",
                                                            "pHYs: Unrecognized unit type for pHYs chunk"}));
    EXPECT_EQ(chunkTypes(written.out.data), (std::vector<std::string>{"IHDR", "PLTE", "pHYs", "IDAT", "IEND"}));
    expectReadsBack(p, written.out.data);
}

TEST(PngWriteChunks, InterlacedHeaderIsWrittenWithoutInterlacing) {
    const Picture p = makePicture(11, 10, PNG_COLOR_TYPE_RGB, 8);
    WriteOptions options;
    options.interlace = PNG_INTERLACE_ADAM7;
    const Written written = writePicture(p, options);
    EXPECT_TRUE(written.errors().empty());
    // Exactly one warning for the whole picture, not one per row. The read-back then checks that
    // the header itself says no interlacing, so that readers do not expect Adam7 passes.
    ASSERT_EQ(written.warnings().size(), 1u);
    EXPECT_EQ(written.warnings()[0], "Interlaced writing is not supported; the image is written without interlacing");
    expectReadsBack(p, written.out.data);
}

TEST(PngWriteChunks, FlushEndsTheDataWrittenSoFarAtAChunkBoundary) {
    const Picture p = makePicture(50, 20, PNG_COLOR_TYPE_RGB, 8);
    WriteOptions options;
    options.flushAfterRow = 6;
    const Written written = writePicture(p, options);
    // One flush comes from png_write_flush after row 6, the other from png_write_end.
    ASSERT_EQ(written.out.flushes, 2u);
    const std::string partial = written.out.data.substr(0, written.out.sizeAtFlush[0]);
    const auto chunks = splitChunks(partial);
    ASSERT_FALSE(chunks.empty());
    EXPECT_EQ(chunks.back().type, "IDAT");
    // The last chunk must end exactly where the flushed bytes end, so a receiver of the partial
    // file never holds half a chunk.
    EXPECT_EQ(chunks.back().offset + chunks.back().bytes.size(), partial.size());

    // What has been flushed inflates to the first seven rows.
    std::string compressed;
    for (const auto& c : chunks)
        if (c.type == "IDAT") compressed += c.bytes.substr(8, c.bytes.size() - 12);
    // Includes the filter byte here: 150 + 1 = 151.
    const size_t rowBytes = rowBytesOf(p) + 1;
    std::string raw(rowBytes * 20, '\0');
    // The flushed part is a zlib stream without its end, which uncompress would reject, so inflate
    // is driven by hand. The output has room for all 20 rows, so the input alone decides how much
    // comes out.
    z_stream z{};
    ASSERT_EQ(inflateInit(&z), Z_OK);
    z.next_in = reinterpret_cast<Bytef*>(compressed.data());
    z.avail_in = uInt(compressed.size());
    z.next_out = reinterpret_cast<Bytef*>(raw.data());
    z.avail_out = uInt(raw.size());
    inflate(&z, Z_SYNC_FLUSH);
    // Seven rows are 7 * 151 = 1057 bytes; fewer would mean that data was still held back in the
    // compressor.
    EXPECT_EQ(z.total_out, rowBytes * 7);
    inflateEnd(&z);
    expectReadsBack(p, written.out.data);
}

// ------------------------------------------------------------------ errors

TEST(PngWriteErrors, HeadersThatCannotBeWrittenWriteNothing) {
    const struct {
        const char* name;
        uint32_t width;
        int colorType, bitDepth;
        int paletteSize;
        const char* error;
    } cases[] = {
        {"zero width", 0, PNG_COLOR_TYPE_RGB, 8, 0, "IHDR: Image width or height is zero in IHDR"},
        {"depth 3", 4, PNG_COLOR_TYPE_GRAY, 3, 0, "IHDR: Invalid bit depth in IHDR"},
        {"rgb at 4 bits", 4, PNG_COLOR_TYPE_RGB, 4, 0, "IHDR: Invalid color type/bit depth combination in IHDR"},
        {"palette at 16 bits", 4, PNG_COLOR_TYPE_PALETTE, 16, 0,
         "IHDR: Invalid color type/bit depth combination in IHDR"},
        {"colour type 5", 4, 5, 8, 0, "IHDR: Invalid color type in IHDR"},
        {"palette missing", 4, PNG_COLOR_TYPE_PALETTE, 8, 0, "IHDR: Valid palette required for paletted images"},
        {"palette too long", 4, PNG_COLOR_TYPE_PALETTE, 2, 5, "IHDR: Invalid number of colors in palette"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Written w;
        WriteStruct s(w);
        png_structp png = s.png;
        png_infop info = s.info;
        // The values go in as a client could store them, past png_set_IHDR's checks.
        info->width = c.width;
        info->height = 3;
        info->bit_depth = png_byte(c.bitDepth);
        info->color_type = png_byte(c.colorType);
        std::vector<png_color> palette(size_t(c.paletteSize));
        // A size of 0 leaves the palette unset for the missing-palette case. Five entries are one
        // more than 2 bits can address.
        if (c.paletteSize) png_set_PLTE(png, info, palette.data(), c.paletteSize);
        png_write_info(png, info);
        std::vector<uint8_t> row(64);
        // The calls go on after the rejected header on purpose: the single expected error shows
        // that they add no further one.
        png_write_row(png, row.data());
        png_write_end(png, info);
        EXPECT_EQ(w.errors(), std::vector<std::string>{c.error});
        // Not even the PNG signature may be out, so the header has to be checked before the first
        // byte is written.
        EXPECT_TRUE(w.out.data.empty());
        EXPECT_EQ(w.out.flushes, 0u);
    }
}

TEST(PngWriteErrors, WritingStopsAtAFailedWrite) {
    const Picture p = makePicture(200, 60, PNG_COLOR_TYPE_RGB, 8);
    // A complete run as reference. Output is the same for the same input, so each failing run must
    // produce a prefix of it.
    const std::string whole = writePicture(p).out.data;
    const auto chunks = splitChunks(whole);
    ASSERT_GE(chunks.size(), 4u);  // more than one IDAT
    // The offsets count from the start of the file. 12 is just past the 8-byte signature and
    // IHDR's length field; offset + 20 is 12 bytes into a chunk's data, and offset + 4 lies
    // between IEND's length and its type.
    const struct {
        const char* name;
        size_t failAt;
    } cases[] = {{"first byte", 0},
                 {"inside IHDR", 12},
                 {"first image data chunk", chunks[1].offset + 20},
                 {"last image data chunk", chunks[chunks.size() - 2].offset + 10},
                 {"IEND", chunks.back().offset + 4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteOptions options;
        options.failAt = c.failAt;
        const Written w = writePicture(p, options);
        EXPECT_EQ(w.errors(), std::vector<std::string>{"Write Error"});
        EXPECT_EQ(w.out.writesAfterFailure, 0u);
        // The final flush belongs to a completed file, so a failed one must not reach it.
        EXPECT_EQ(w.out.flushes, 0u);
        EXPECT_EQ(w.out.data, whole.substr(0, c.failAt));
    }
}

TEST(PngWriteErrors, CallsOutOfOrder) {
    const Picture p = makePicture(8, 4, PNG_COLOR_TYPE_GRAY, 8);
    {
        SCOPED_TRACE("row before the header");
        Written w;
        WriteStruct s(w);
        std::vector<uint8_t> row = p.rows[0];
        png_write_row(s.png, row.data());
        EXPECT_EQ(w.errors(), std::vector<std::string>{"png_write_info was not called before png_write_row."});
        EXPECT_TRUE(w.out.data.empty());
    }
    const struct {
        const char* name;
        uint32_t rows;
        const char* error;
    } early[] = {{"end before any row", 0, "No IDATs written into file"},
                 {"end before the last row", 3, "Not all rows were written before png_write_end"}};
    for (const auto& c : early) {
        SCOPED_TRACE(c.name);
        WriteOptions options;
        options.rowsToWrite = c.rows;
        const Written w = writePicture(p, options);
        EXPECT_EQ(w.errors(), std::vector<std::string>{c.error});
        const auto types = chunkTypes(w.out.data);
        // Without IEND a truncated picture cannot pass for a complete file.
        EXPECT_TRUE(std::find(types.begin(), types.end(), "IEND") == types.end());
    }
    {
        SCOPED_TRACE("a row past the last");
        Written w;
        WriteStruct s(w);
        png_structp png = s.png;
        png_infop info = s.info;
        png_set_IHDR(png, info, 8, 4, 8, PNG_COLOR_TYPE_GRAY, 0, 0, 0);
        png_write_info(png, info);
        std::vector<std::vector<uint8_t>> rows = p.rows;
        // A fifth row for a picture of height 4. png_write_image takes the first four pointers,
        // and the separate png_write_row below offers the extra one.
        rows.push_back(rows[0]);
        std::vector<png_bytep> pointers;
        for (auto& r : rows) pointers.push_back(r.data());
        png_write_image(png, pointers.data());
        png_write_row(png, pointers[4]);
        png_write_end(png, info);
        // A surplus row is a warning and not an error, so png_write_end still completes the file
        // and it reads back as the four-row picture.
        EXPECT_TRUE(w.errors().empty());
        EXPECT_EQ(w.warnings(), std::vector<std::string>{"Ignoring a row written after the last row of the image"});
        expectReadsBack(p, w.out.data);
    }
}

TEST(PngWriteErrors, WrongVersionGivesNoStructure) {
    std::pair<Messages, Warnings> messages;
    // The other tests pass 1.2.5. The mismatch must reach the error handler even though no
    // structure is returned, and with a null result there is nothing to destroy.
    png_structp png = png_create_write_struct("1.0.9", &messages, recordPairError, recordWarning);
    EXPECT_EQ(png, nullptr);
    EXPECT_EQ(messages.first.errors,
              std::vector<std::string>{"Incompatible libpng version in application and library"});
}

}  // namespace
}  // namespace zol::test::png
