// The entropy decoders on the reference fixtures: the same picture coded
// as baseline, with restart intervals, with optimised tables and as a
// progressive file holds the same quantized coefficients, so decoding each
// of them must give identical coefficient arrays. The test walks the files
// with its own small marker parser and MCU layout; only the entropy
// decoders are the codec's.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "codecs/jpeg/jpeg_huffman_tables.h"
#include "entropy_test_support.h"

namespace zol {
namespace {

using namespace entropytest;

// A missing file gives an empty vector, which run() then rejects by its size.
std::vector<uint8_t> readFixture(const std::string& name) {
    std::ifstream in(std::string(ZOL_TEST_DATA_DIR) + "/jpeg/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The quantized coefficients of one component. widthInBlocks and heightInBlocks cover the picture
// itself, while cols and rows add the blocks that only fill up the last MCUs. For 17x9 luma at 2x2
// sampling that is 3 by 2 blocks, stored as 4 by 2.
struct Plane {
    int widthInBlocks = 0, heightInBlocks = 0;
    int cols = 0, rows = 0;  // allocated, padded to whole MCUs
    std::vector<Block> blocks;
    // Rows are `cols` blocks apart, not widthInBlocks, and the indices are not checked.
    Block& at(int row, int col) { return blocks[static_cast<size_t>(row * cols + col)]; }
};

// Decodes one file into `planes` and leaves the tables, scan count and harness open for the tests
// to look at. run() does not reset `scans` or the quantisation tables, so each file gets an object
// of its own.
class FixtureDecode {
public:
    // Decodes every scan of the file; false with a reason on failure.
    bool run(const std::string& name) {
        data_ = readFixture(name);
        if (data_.size() < 4 || data_[0] != 0xFF || data_[1] != 0xD8) return fail("not a JPEG file");
        h.source.attach(&h.cinfo, data_);
        size_t pos = 2;
        int marker = 0;
        if (!nextMarker(pos, marker)) return false;
        // At the top of each round `marker` is the code just read and `pos` is the byte after it,
        // which is where a segment's length field starts.
        for (;;) {
            // EOI is the only successful way out, and only once a scan has been decoded.
            if (marker == 0xD9) return scans > 0 || fail("no scan");
            if (pos + 2 > data_.size()) return fail("truncated segment");
            const size_t length = static_cast<size_t>(data_[pos] << 8 | data_[pos + 1]);
            if (length < 2 || pos + length > data_.size()) return fail("bad segment length");
            const uint8_t* seg = data_.data() + pos + 2;
            const size_t n = length - 2;
            switch (marker) {
                case 0xC0:
                case 0xC1:
                case 0xC2:
                    if (!frame(marker == 0xC2, seg, n)) return false;
                    break;
                case 0xC4:
                    if (!tables(seg, n)) return false;
                    break;
                case 0xDB:
                    if (!quantTables(seg, n)) return false;
                    break;
                case 0xDD:
                    h.cinfo.restart_interval = static_cast<unsigned>(seg[0] << 8 | seg[1]);
                    break;
                case 0xDA:
                    if (!scan(seg, n, pos + length)) return false;
                    if (!afterScan(pos, marker)) return false;
                    // afterScan has already set pos and marker for the next round; the step below
                    // the switch would add the SOS length to a position that is past the data.
                    continue;
                default:
                    break;  // APPn, COM: not needed here
            }
            pos += length;
            if (!nextMarker(pos, marker)) return false;
        }
    }

    DecoderHarness h;
    std::vector<Plane> planes;
    std::array<std::array<int, 64>, 4> quant{};  // natural order
    int scans = 0;
    bool progressive = false;
    std::string error;

private:
    // Returns false so that callers can record the reason and leave in one expression, also in the
    // form `condition || fail(...)`.
    bool fail(const std::string& why) {
        error = why;
        return false;
    }

    // Leaves pos just behind the marker code. Stuffed zeros (FF 00) are passed over, and so are
    // fill bytes: in FF FF C4 the first pair is rejected and the second one matches.
    bool nextMarker(size_t& pos, int& marker) {
        while (pos + 1 < data_.size()) {
            if (data_[pos] == 0xFF && data_[pos + 1] != 0x00 && data_[pos + 1] != 0xFF) {
                marker = data_[pos + 1];
                pos += 2;
                return true;
            }
            pos++;
        }
        return fail("no marker after " + std::to_string(scans) + " scans");
    }

    // Reads the picture size and the components, allocates the planes and creates the entropy
    // decoder. It has to come before the first scan, which refuses to run without that decoder.
    bool frame(bool isProgressive, const uint8_t* seg, size_t n) {
        if (n < 6) return fail("short frame header");
        progressive = isProgressive;
        height_ = seg[1] << 8 | seg[2];
        width_ = seg[3] << 8 | seg[4];
        const int count = seg[5];
        if (count < 1 || count > 4 || n < static_cast<size_t>(6 + 3 * count)) return fail("bad frame header");
        h.setComponents(count);
        maxH_ = maxV_ = 1;
        for (int i = 0; i < count; i++) {
            jpeg_component_info& c = h.components[static_cast<size_t>(i)];
            c.component_id = seg[6 + 3 * i];
            // Both factors share one byte: 0x21 means 2 horizontally and 1 vertically.
            c.h_samp_factor = seg[7 + 3 * i] >> 4;
            c.v_samp_factor = seg[7 + 3 * i] & 15;
            c.quant_tbl_no = seg[8 + 3 * i] & 3;
            maxH_ = std::max(maxH_, c.h_samp_factor);
            maxV_ = std::max(maxV_, c.v_samp_factor);
        }
        // The maxima must be known for all components before sizes can be worked out, hence the
        // two loops. At 127x65 with 2x2 luma, an MCU covers 16x16 samples, giving 8 MCUs per row
        // and 5 rows.
        mcusPerRow_ = static_cast<int>(jdiv_round_up(width_, 8L * maxH_));
        mcuRows_ = static_cast<int>(jdiv_round_up(height_, 8L * maxV_));
        planes.assign(static_cast<size_t>(count), Plane{});
        for (int i = 0; i < count; i++) {
            const jpeg_component_info& c = h.components[static_cast<size_t>(i)];
            Plane& p = planes[static_cast<size_t>(i)];
            // The component's own size, rounded up to whole blocks: chroma at 1x1 beside 2x2 luma
            // in a 127-wide picture needs 127 / 16, so 8 blocks.
            p.widthInBlocks = static_cast<int>(jdiv_round_up(static_cast<long>(width_) * c.h_samp_factor, 8L * maxH_));
            p.heightInBlocks =
                static_cast<int>(jdiv_round_up(static_cast<long>(height_) * c.v_samp_factor, 8L * maxV_));
            // Interleaved scans also code the blocks that pad the last MCU, and these need
            // somewhere to go.
            p.cols = std::max(p.widthInBlocks, mcusPerRow_ * c.h_samp_factor);
            p.rows = std::max(p.heightInBlocks, mcuRows_ * c.v_samp_factor);
            // The blocks start at zero and then live through all scans, because a progressive file
            // builds each coefficient up over several of them and later scans read what earlier
            // ones left.
            p.blocks.assign(static_cast<size_t>(p.cols * p.rows), Block{});
        }
        if (progressive) {
            jinit_phuff_decoder(&h.cinfo);
        } else {
            jinit_huff_decoder(&h.cinfo);
        }
        return h.cinfo.entropy != nullptr || fail("no entropy decoder");
    }

    // One segment may hold several tables, each a byte with precision and number followed by 64
    // entries of one or two bytes, the high byte first.
    bool quantTables(const uint8_t* seg, size_t n) {
        size_t i = 0;
        while (i < n) {
            const int precision = seg[i] >> 4, number = seg[i] & 3;
            const size_t size = precision ? 128 : 64;
            if (i + 1 + size > n) return fail("bad DQT");
            for (size_t k = 0; k < 64; k++) {
                const int q = precision ? (seg[i + 1 + 2 * k] << 8 | seg[i + 2 + 2 * k]) : seg[i + 1 + k];
                // Entries arrive in zigzag order and are stored in natural order, so that they
                // line up with the coefficients of a Block when the sample test multiplies the
                // two.
                quant[static_cast<size_t>(number)][static_cast<size_t>(zigzag()[k])] = q;
            }
            i += 1 + size;
        }
        return true;
    }

    // One segment may hold several tables: a class and number byte, 16 counts, then as many
    // symbols as the counts add up to.
    bool tables(const uint8_t* seg, size_t n) {
        size_t i = 0;
        while (i + 17 <= n) {
            const int tc = seg[i] >> 4, th = seg[i] & 15;
            TableDef def{};
            int count = 0;
            // Stores each count and adds it to the total in one go. Index 0 of `bits` stays 0, as
            // code lengths start at 1.
            for (int l = 1; l <= 16; l++) count += def.bits[static_cast<size_t>(l)] = seg[i + static_cast<size_t>(l)];
            // The total comes from the file, so it is checked against the segment before the
            // symbols are copied.
            if (th > 3 || i + 17 + static_cast<size_t>(count) > n) return fail("bad DHT");
            def.vals.assign(seg + i + 17, seg + i + 17 + count);
            h.defineTable(tc == 0, th, def);
            i += 17 + static_cast<size_t>(count);
        }
        return true;
    }

    // Sets the decoder up from the scan header and decodes every MCU straight into the planes.
    // dataStart is the offset in the file of the first entropy-coded byte.
    bool scan(const uint8_t* seg, size_t n, size_t dataStart) {
        if (h.cinfo.entropy == nullptr) return fail("scan before frame");
        const int count = seg[0];
        if (count < 1 || count > 4 || n < static_cast<size_t>(4 + 2 * count)) return fail("bad scan header");
        std::vector<int> indices;
        for (int i = 0; i < count; i++) {
            const int id = seg[1 + 2 * i];
            // Scan headers name components by id, not by position, so the id has to be looked up
            // among those of the frame.
            int index = -1;
            for (size_t c = 0; c < h.components.size(); c++) {
                if (h.components[c].component_id == id) index = static_cast<int>(c);
            }
            if (index < 0) return fail("unknown component");
            // The high half of the byte picks the DC table and the low half the AC table, so 0x10
            // means DC 1 and AC 0.
            h.components[static_cast<size_t>(index)].dc_tbl_no = seg[2 + 2 * i] >> 4;
            h.components[static_cast<size_t>(index)].ac_tbl_no = seg[2 + 2 * i] & 15;
            indices.push_back(index);
        }
        const uint8_t* p = seg + 1 + 2 * count;
        // Spectral range and bit positions follow the component list. They must be set before
        // start_pass, which prepares the decoder for this kind of scan; a baseline scan has 0, 63,
        // 0 and 0.
        h.cinfo.Ss = p[0];
        h.cinfo.Se = p[1];
        h.cinfo.Ah = p[2] >> 4;
        h.cinfo.Al = p[2] & 15;

        std::vector<std::pair<int, int>> sampling;
        for (int index : indices) {
            const jpeg_component_info& c = h.components[static_cast<size_t>(index)];
            // In a scan of a single component an MCU is one block, whatever sampling factors the
            // frame gives it.
            sampling.push_back(count == 1 ? std::pair{1, 1} : std::pair{c.h_samp_factor, c.v_samp_factor});
        }
        h.setScan(sampling, indices);

        // The marker that ended the previous scan may still be noted here, and the decoder would
        // take it as the end of the new data. Restart numbering likewise begins again at 0 in each
        // scan.
        h.cinfo.unread_marker = 0;
        h.restarts.pub.next_restart_num = 0;
        // The source holds its own copy of the file.
        h.source.pub.next_input_byte = h.source.data.data() + dataStart;
        // Everything up to the end of the file is available at once, so the decoder finds the end
        // of the scan by its marker and not by running out of input.
        h.source.pub.bytes_in_buffer = data_.size() - dataStart;
        h.source.handedOut = data_.size();
        h.cinfo.entropy->start_pass(&h.cinfo);

        // A scan of a single component leaves out the padding blocks. For 17x9 luma at 2x2 it has
        // 3 by 2 MCUs of one block, while an interleaved scan has 2 by 1 MCUs with four luma
        // blocks each.
        const int mcusPerRow = count == 1 ? planes[static_cast<size_t>(indices[0])].widthInBlocks : mcusPerRow_;
        const int mcuRows = count == 1 ? planes[static_cast<size_t>(indices[0])].heightInBlocks : mcuRows_;
        for (int my = 0; my < mcuRows; my++) {
            for (int mx = 0; mx < mcusPerRow; mx++) {
                JBLOCKROW rows[D_MAX_BLOCKS_IN_MCU];
                int b = 0;
                // The pointers must follow the order of the blocks in the data: by component as
                // listed in the scan, then row by row from left to right.
                for (size_t ci = 0; ci < indices.size(); ci++) {
                    Plane& plane = planes[static_cast<size_t>(indices[ci])];
                    for (int yy = 0; yy < sampling[ci].second; yy++) {
                        for (int xx = 0; xx < sampling[ci].first; xx++) {
                            // With 2x2 sampling, MCU (my 0, mx 1) covers rows 0 and 1 and columns
                            // 2 and 3. The factors are 1 for a single-component scan, so there it
                            // is simply block (my, mx).
                            Block& block = plane.at(my * sampling[ci].second + yy, mx * sampling[ci].first + xx);
                            rows[b++] = reinterpret_cast<JBLOCKROW>(block.data());
                        }
                    }
                }
                // All the input is already there, so a false result cannot mean "call again later"
                // and counts as an error.
                if (!h.cinfo.entropy->decode_mcu(&h.cinfo, rows)) return fail("decode_mcu failed");
            }
        }
        scans++;
        return true;
    }

    // The marker after a scan: the one the decoder stopped at, or the next
    // one after where it stopped reading.
    bool afterScan(size_t& pos, int& marker) {
        pos = h.source.position();
        // The decoder has already taken this marker from the input, so searching on from pos would
        // find the one after it and lose a segment.
        if (h.cinfo.unread_marker != 0) {
            marker = h.cinfo.unread_marker;
            return true;
        }
        return nextMarker(pos, marker);
    }

    std::vector<uint8_t> data_;
    int width_ = 0, height_ = 0, maxH_ = 1, maxV_ = 1, mcusPerRow_ = 0, mcuRows_ = 0;
};

struct Group {
    std::vector<std::string> files;  // the first is the baseline reference
};
// Lets GoogleTest show a failing group by its reference file instead of by raw bytes.
std::ostream& operator<<(std::ostream& os, const Group& g) { return os << g.files.front(); }

// The files of a group must hold the same coefficients, and the first must not be progressive. The
// test looks for "-rst" in a name to decide whether restart markers are expected, so names have to
// keep that part.
const Group kGroups[] = {
    {{"gray-127x65-base-q75.jpg", "gray-127x65-prog-q75.jpg", "gray-127x65-base-q75-rst2b.jpg"}},
    {{"ycc-127x65-420-base-q75.jpg", "ycc-127x65-420-prog-q75.jpg", "ycc-127x65-420-base-q75-rst1.jpg",
      "ycc-127x65-420-base-q75-opt.jpg"}},
    {{"ycc-127x65-422-base-q75.jpg", "ycc-127x65-422-prog-q75.jpg", "ycc-127x65-422-base-q75-rst3b.jpg"}},
    {{"ycc-127x65-411-base-q75.jpg", "ycc-127x65-411-prog-q75.jpg", "ycc-127x65-411-base-q75-rst5b.jpg"}},
    {{"ycc-127x65-440-base-q75.jpg", "ycc-127x65-440-prog-q75.jpg"}},
    {{"ycc-127x65-444-base-q75.jpg", "ycc-127x65-444-prog-q75.jpg"}},
    {{"ycc-64x48-420-base-q75.jpg", "ycc-64x48-420-prog-q75-rst2b.jpg"}},
    {{"ycc-64x48-440-base-q75.jpg", "ycc-64x48-440-base-q75-opt-rst4b.jpg"}},
    {{"ycc-64x48-411-base-q75.jpg", "ycc-64x48-411-prog-q75.jpg"}},
    {{"ycc-1000x3-444-base-q75.jpg", "ycc-1000x3-444-base-q75-rst1b.jpg"}},
    {{"ycc-1000x3-422-base-q75.jpg", "ycc-1000x3-422-prog-q75.jpg"}},
    {{"ycc-3x1000-440-base-q75.jpg", "ycc-3x1000-440-prog-q75.jpg", "ycc-3x1000-440-base-q75-rst1.jpg"}},
    {{"ycc-17x9-420-base-q75.jpg", "ycc-17x9-420-prog-q75.jpg"}},
    {{"ycc-1x1-420-base-q75.jpg", "ycc-1x1-420-prog-q75.jpg"}},
};

class EntropyFixtures : public ::testing::TestWithParam<Group> {};

// Decodes the first file of the group as the reference, then compares each of the others with it
// block by block. The checks on messages, restarts and scan counts make sure that the intended
// path of the decoder was really taken.
TEST_P(EntropyFixtures, EveryCodingGivesTheSameCoefficients) {
    const Group& g = GetParam();
    FixtureDecode reference;
    ASSERT_TRUE(reference.run(g.files.front())) << reference.error;
    EXPECT_FALSE(reference.progressive);
    EXPECT_TRUE(reference.h.messages.empty());
    bool anyAc = false;
    size_t blocks = 0;
    for (const Plane& p : reference.planes) {
        blocks += p.blocks.size();
        for (const Block& b : p.blocks) {
            // Starts at 1 to leave out the DC coefficient, which even a flat picture can have.
            for (size_t k = 1; k < 64; k++) anyAc |= b[k] != 0;
        }
    }
    // Tiny pictures may well have no AC coefficients. The 1x1 picture at 2x2 sampling has exactly
    // six blocks: four for luma and one for each chroma component.
    if (blocks > 6) {
        EXPECT_TRUE(anyAc) << "a picture without AC coefficients proves little";
    }

    for (size_t f = 1; f < g.files.size(); f++) {
        SCOPED_TRACE(g.files[f]);
        FixtureDecode other;
        ASSERT_TRUE(other.run(g.files[f])) << other.error;
        EXPECT_TRUE(other.h.messages.empty());
        if (g.files[f].find("-rst") != std::string::npos) {
            EXPECT_FALSE(other.h.restarts.seen.empty());
        }
        // A progressive file with only a few scans would hardly exercise the successive passes
        // over the same blocks.
        if (other.progressive) {
            EXPECT_GT(other.scans, 4);
        }
        ASSERT_EQ(other.planes.size(), reference.planes.size());
        for (size_t c = 0; c < reference.planes.size(); c++) {
            Plane& a = reference.planes[c];
            Plane& b = other.planes[c];
            // Both planes are indexed with the reference's sizes below, so a difference must end
            // the test here.
            ASSERT_EQ(a.widthInBlocks, b.widthInBlocks);
            ASSERT_EQ(a.heightInBlocks, b.heightInBlocks);
            int mismatches = 0;
            // Only blocks of the picture itself are compared. Padding blocks are coded in
            // interleaved scans but skipped in single-component ones, so their contents can differ
            // between a baseline and a progressive file.
            for (int row = 0; row < a.heightInBlocks; row++) {
                for (int col = 0; col < a.widthInBlocks; col++) {
                    // The count goes up only for blocks that differ. The first three are reported
                    // one by one, and the rest show up only in the total.
                    if (a.at(row, col) != b.at(row, col) && ++mismatches <= 3) {
                        ADD_FAILURE() << "component " << c << " block (" << row << ", " << col << ") differs";
                    }
                }
            }
            EXPECT_EQ(mismatches, 0) << "component " << c;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(EntropyCases, EntropyFixtures, ::testing::ValuesIn(kGroups));

// The coefficients are right, not only consistent: dequantized and put
// through a plain floating-point inverse DCT they give the reference
// decode's samples to within the integer transform's rounding.
TEST(EntropyFixtureSamples, GreyFixtureMatchesTheReferenceSamples) {
    for (const char* name : {"gray-17x9-base-q75.jpg"}) {
        SCOPED_TRACE(name);
        FixtureDecode d;
        ASSERT_TRUE(d.run(name)) << d.error;
        ASSERT_EQ(d.planes.size(), 1u);
        std::string raw = std::string(name);
        // Swaps the ".jpg" ending for ".gray", the raw reference decode with one byte per sample
        // and no header, which is why its size must be exactly 17 * 9 = 153.
        raw.replace(raw.size() - 4, 4, ".gray");
        const std::vector<uint8_t> reference = readFixture(raw);
        const int width = 17, height = 9;
        ASSERT_EQ(reference.size(), static_cast<size_t>(width * height));

        const double pi = std::acos(-1.0);
        Plane& plane = d.planes[0];
        const std::array<int, 64>& q = d.quant[static_cast<size_t>(d.h.components[0].quant_tbl_no)];
        int worst = 0;
        for (int y = 0; y < height; y++) {
            for (int x = 0; x < width; x++) {
                // Blocks are 8 samples wide and high, so x = 16 falls in column 2 of the plane and
                // y = 8 in row 1.
                const Block& b = plane.at(y / 8, x / 8);
                const int px = x % 8, py = y % 8;
                double sum = 0;
                for (int v = 0; v < 8; v++) {
                    for (int u = 0; u < 8; u++) {
                        // The zero frequencies carry a factor of sqrt(1/2) in the DCT, which
                        // applies to each direction separately.
                        const double cu = u ? 1.0 : std::sqrt(0.5), cv = v ? 1.0 : std::sqrt(0.5);
                        const double coef = b[static_cast<size_t>(v * 8 + u)] * q[static_cast<size_t>(v * 8 + u)];
                        sum += cu * cv * coef * std::cos((2 * px + 1) * u * pi / 16) *
                               std::cos((2 * py + 1) * v * pi / 16);
                    }
                }
                // The transform ends with a division by 4, and 128 undoes the level shift of the
                // stored samples. A block with only a dequantized DC of 16 gives 16 * 0.5 / 4 +
                // 128 = 130. Results outside 0 to 255 are clamped, because a sample is one byte.
                const int sample = std::clamp(static_cast<int>(std::lround(sum / 4 + 128)), 0, 255);
                worst = std::max(worst, std::abs(sample - reference[static_cast<size_t>(y * width + x)]));
            }
        }
        // A difference of one is left for rounding; a wrong coefficient or table order would be
        // expected to show up as much more.
        EXPECT_LE(worst, 1);
    }
}

}  // namespace
}  // namespace zol
