// The marker reader, driven through jpeg_read_header and the input
// controller over crafted streams: what each segment puts into the
// object, the dispatch of every kind of marker, the tolerant rules for
// damaged streams, restart markers, and that reading always ends.
#include <algorithm>
#include <functional>

#include "front_test_support.h"

namespace zol {
namespace {

using namespace fronttest;

// The segments of a greyscale header after its SOI and JFIF marker.
Bytes grayTables() { return cat({dqt(0), sof(0xC0, 8, 8, {{1, 1, 1, 0}}), dht(dcTable(0)), dht(acTable(0))}); }
// It carries no SOI, so a case can put its own segments between SOI and a header that is good
// enough to decode. Anything reported before its DQT therefore comes from the segment under test.
Bytes grayRest() { return cat({grayTables(), sos({{1, 0, 0}})}); }

// Codes of grayRest in stream order: DQT, SOF0, DC table, AC table, SOS. It must change together
// with grayTables and grayRest, since most expected dispatch lists end with it.
const std::vector<int> grayMarkers = {0xDB, 0xC0, 0xC4, 0xC4, 0xDA};

// Concatenates pieces of an expected dispatch list, so a case spells out only the codes that
// differ from grayMarkers.
std::vector<int> join(std::initializer_list<std::vector<int>> parts) {
    std::vector<int> out;
    for (const auto& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}

// ---------------------------------------------------------------- segments

TEST(JpegMarkerReader, HeaderSegmentsFillTheObject) {
    // The values are chosen to differ per slot, so a swapped field or table shows. One DHT segment
    // holds two tables while the other two hold one each, and the bytes after SOS must stay
    // unread.
    const Bytes stream = cat({soi(), jfif(1, 300, 200, 1, 2), dqt(0, 1), dqt(1, 256, true), dri(7),
                              sof(0xC0, 33, 17, {{1, 2, 2, 0}, {2, 1, 1, 1}, {3, 1, 1, 1}}),
                              segment(0xC4, cat({dhtBody(dcTable(0)), dhtBody(acTable(0))})), dht(dcTable(1)),
                              dht(acTable(1)), sos({{1, 0, 0}, {2, 1, 1}, {3, 1, 1}}, 0, 63, 0), {0x12, 0x34}, eoi()});
    // The source is declared before the decoder that is attached to it, so it is destroyed after
    // it. The other tests keep this order too.
    MemorySource source(stream);
    Decoder d;
    d.attach(source);
    ASSERT_EQ(jpeg_read_header(&d.cinfo, 1), JPEG_HEADER_OK);
    const jpeg_decompress_struct& c = d.cinfo;
    EXPECT_EQ(c.image_width, 33u);
    EXPECT_EQ(c.image_height, 17u);
    EXPECT_EQ(c.num_components, 3);
    EXPECT_EQ(c.data_precision, 8);
    EXPECT_EQ(c.jpeg_color_space, JCS_YCbCr);
    EXPECT_FALSE(c.progressive_mode);
    EXPECT_TRUE(c.saw_JFIF_marker);
    EXPECT_EQ(c.JFIF_major_version, 1);
    EXPECT_EQ(c.JFIF_minor_version, 2);
    EXPECT_EQ(c.density_unit, 1);
    EXPECT_EQ(c.X_density, 300);
    EXPECT_EQ(c.Y_density, 200);
    EXPECT_EQ(c.restart_interval, 7u);

    // Zigzag order in the stream, natural order in the table.
    ASSERT_NE(c.quant_tbl_ptrs[0], nullptr);
    // Slot 1 is sent with 16-bit values starting at 256, so its high bytes are not zero and a
    // reader that dropped or swapped them would fail below.
    ASSERT_NE(c.quant_tbl_ptrs[1], nullptr);
    EXPECT_EQ(c.quant_tbl_ptrs[2], nullptr);
    for (int k = 0; k < DCTSIZE2; ++k) {
        // The k-th value in the stream is 1 + k and belongs at jpeg_natural_order[k]. A table
        // stored in stream order would agree only where both orders coincide.
        EXPECT_EQ(c.quant_tbl_ptrs[0]->quantval[jpeg_natural_order[k]], 1 + k) << k;
        EXPECT_EQ(c.quant_tbl_ptrs[1]->quantval[jpeg_natural_order[k]], 256 + k) << k;
    }
    for (int n = 0; n < 2; ++n) {
        const JHUFF_TBL* tables[2] = {c.dc_huff_tbl_ptrs[n], c.ac_huff_tbl_ptrs[n]};
        const Huffman expected[2] = {dcTable(n), acTable(n)};
        for (int t = 0; t < 2; ++t) {
            ASSERT_NE(tables[t], nullptr);
            for (int i = 1; i <= 16; ++i) {
                // bits is indexed by code length from 1, while counts starts at 0. The expected
                // list may stop before length 16, and the lengths it leaves out must read as zero.
                const int count = i <= static_cast<int>(expected[t].counts.size()) ? expected[t].counts[i - 1] : 0;
                EXPECT_EQ(tables[t]->bits[i], count);
            }
            for (size_t i = 0; i < expected[t].symbols.size(); ++i) {
                EXPECT_EQ(tables[t]->huffval[i], expected[t].symbols[i]);
            }
        }
    }
    EXPECT_EQ(c.dc_huff_tbl_ptrs[2], nullptr);

    const int ids[3] = {1, 2, 3};
    const int h[3] = {2, 1, 1};
    const int q[3] = {0, 1, 1};
    for (int ci = 0; ci < 3; ++ci) {
        EXPECT_EQ(c.comp_info[ci].component_id, ids[ci]);
        EXPECT_EQ(c.comp_info[ci].component_index, ci);
        EXPECT_EQ(c.comp_info[ci].h_samp_factor, h[ci]);
        // The same array serves both directions because each component here has equal horizontal
        // and vertical factors: 2x2, 1x1 and 1x1.
        EXPECT_EQ(c.comp_info[ci].v_samp_factor, h[ci]);
        EXPECT_EQ(c.comp_info[ci].quant_tbl_no, q[ci]);
        // The scan list must point into comp_info itself, so table numbers set by the scan header
        // are seen through either path.
        EXPECT_EQ(c.cur_comp_info[ci], &c.comp_info[ci]);
        EXPECT_EQ(c.comp_info[ci].dc_tbl_no, ci == 0 ? 0 : 1);
        EXPECT_EQ(c.comp_info[ci].ac_tbl_no, ci == 0 ? 0 : 1);
    }
    EXPECT_EQ(c.comps_in_scan, 3);
    EXPECT_EQ(c.Ss, 0);
    EXPECT_EQ(c.Se, 63);
    EXPECT_EQ(c.input_scan_number, 1);
    // Three DHT markers and one SOS.
    EXPECT_EQ(c.tables_and_scans_seen, 5);
    // The reader stopped right after the scan header.
    EXPECT_EQ(source.position(), stream.size() - 4);
}

TEST(JpegMarkerReader, ProgressiveFrameAndScanParameters) {
    // The last scan argument packs both approximation values into one byte: 0x21 gives Ah = 2 from
    // the high half and Al = 1 from the low half. No AC table is defined although the scan covers
    // coefficients 1 to 5, as reading the header does not need one.
    const Bytes stream = cat({soi(), dqt(0), sof(0xC2, 16, 16, {{1, 1, 1, 0}}), dht(dcTable(0)),
                              sos({{1, 0, 0}}, 1, 5, 0x21)});
    MemorySource source(stream);
    Decoder d;
    d.attach(source);
    ASSERT_EQ(jpeg_read_header(&d.cinfo, 1), JPEG_HEADER_OK);
    EXPECT_TRUE(d.cinfo.progressive_mode);
    EXPECT_FALSE(d.cinfo.arith_code);
    EXPECT_TRUE(jpeg_has_multiple_scans(&d.cinfo));
    EXPECT_EQ(d.cinfo.Ss, 1);
    EXPECT_EQ(d.cinfo.Se, 5);
    EXPECT_EQ(d.cinfo.Ah, 2);
    EXPECT_EQ(d.cinfo.Al, 1);
}

TEST(JpegMarkerReader, EveryKindOfMarkerIsDispatchedAsItsRowSays) {
    // The COM and APP1 payloads contain FF D8 and FF DB on purpose. If either segment were
    // searched instead of skipped by its length, an additional code would turn up in the dispatch
    // list.
    const Bytes stream = cat({soi(),
                              segment(0xFE, {'F', 'F', 0xFF, 0xD8, 'x'}),  // skipped by its length
                              segment(0xE1, {0xFF, 0xDB, 1, 2}),
                              segment(0xCC, {1, 2}),
                              segment(0xDC, {0, 5}),
                              marker(0x01),
                              marker(0xD3),
                              marker(0xF3),
                              marker(0xC3),
                              {0x00, 0x05, 0x11},  // no length is read for 0xC3: extraneous
                              grayRest()});
    MemorySource source(stream);
    Decoder d;
    d.attach(source);
    ASSERT_EQ(jpeg_read_header(&d.cinfo, 1), JPEG_HEADER_OK);
    // The single list checks both order and completeness: every marker appears once, and none of
    // the byte pairs inside skipped payloads appears.
    EXPECT_EQ(d.dispatched(), join({{0xD8, 0xFE, 0xE1, 0xCC, 0xDC, 0x01, 0xD3, 0xF3, 0xC3}, grayMarkers}));

    const auto extraneous = d.withCode(JWRN_EXTRANEOUS_DATA);
    ASSERT_EQ(extraneous.size(), 1u);
    // p0 is the number of bytes passed over and p1 the marker that ended the search: the three
    // bytes after 0xC3, then the DQT of grayRest.
    EXPECT_EQ(extraneous[0].p0, 3);
    EXPECT_EQ(extraneous[0].p1, 0xDB);

    const auto skipped = d.withCode(JTRC_MISC_MARKER);
    ASSERT_EQ(skipped.size(), 4u);
    // The second number is the payload without the two length bytes, so the COM segment with five
    // payload bytes is reported as 5, not 7.
    const int codes[4][2] = {{0xFE, 5}, {0xE1, 4}, {0xCC, 2}, {0xDC, 2}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(skipped[i].p0, codes[i][0]);
        EXPECT_EQ(skipped[i].p1, codes[i][1]);
    }
    const auto parameterless = d.withCode(JTRC_PARMLESS_MARKER);
    ASSERT_EQ(parameterless.size(), 2u);
    EXPECT_EQ(parameterless[0].p0, 0x01);
    EXPECT_EQ(parameterless[1].p0, 0xD3);
    for (const Message& m : d.withCode(JTRC_MARKER_FOUND)) EXPECT_EQ(m.level, 0);
}

// ---------------------------------------------------------------- damaged streams

struct StreamCase {
    // One damaged stream with its expected outcome. The cases are initialised by position, so the
    // order of the fields matters. requireImage is passed to jpeg_read_header, dispatched lists
    // every marker code in order, and check may be null when nothing further is compared.
    const char* name;
    Bytes stream;
    boolean requireImage;
    int result;
    std::vector<int> dispatched;
    JDIMENSION width, height;
    std::function<void(const Decoder&)> check;
};

// An APP0 segment holding a small but complete JPEG of 8 by 6. Since APP0 is examined without
// being consumed, the marker search walks into it and meets the markers of the thumbnail.
Bytes thumbnailApp0() {
    const Bytes thumbnail = cat({soi(), sof(0xC0, 8, 6, {{1, 1, 1, 0}}), dht(dcTable(0)), dht(acTable(0)),
                                 sos({{1, 0, 0}}), {0x01, 0x02}, eoi()});
    return segment(0xE0, cat({{'J', 'F', 'X', 'X', 0, 0x10}, thumbnail}));
}

// A DHT segment whose length covers its first table and only the counts
// of its second one.
Bytes shortDht() {
    const Bytes body = cat({dhtBody(dcTable(0)), dhtBody(acTable(0))});
    Bytes out = segment(0xC4, body);
    // The length field counts its own 2 bytes, 20 for the complete DC table (class byte, 16
    // counts, 3 symbols) and 17 for the class byte and counts of the AC table, 39 in all. The
    // bytes themselves all stay in the stream, so the segment is 3 symbols longer than it claims.
    const int declared = 2 + 20 + 17;
    // The length sits right after FF C4, high byte first, so it occupies offsets 2 and 3.
    out[2] = static_cast<uint8_t>(declared >> 8);
    out[3] = static_cast<uint8_t>(declared);
    return out;
}

std::vector<StreamCase> streamCases() {
    const std::vector<FrameComponent> ycc = {{1, 2, 2, 0}, {2, 1, 1, 0}, {3, 1, 1, 0}};
    const std::vector<ScanComponent> yccScan = {{1, 0, 0}, {2, 0, 0}, {3, 0, 0}};
    // The first search looks at byte pairs at even offsets only. In the first case FF D8 at offset
    // 1 falls across two pairs and is missed, while the one at offset 4 is found, which is why
    // just one 0xD8 is expected.
    return {
        {"SOI at an odd offset is not found",
         cat({{0x00}, soi(), {0x00}, soi(), grayRest()}),
         1, JPEG_HEADER_OK, join({{0xD8}, grayMarkers}), 8, 8, nullptr},
        {"pair FF D9 is passed over by the first search",
         cat({eoi(), soi(), grayRest()}),
         1, JPEG_HEADER_OK, join({{0xD8}, grayMarkers}), 8, 8, nullptr},
        {"DHT before any SOI, then the search keeps its two-byte steps",
         cat({dht(dcTable(1)), {0x77}, dqt(1), soi(), grayRest()}),
         1, JPEG_HEADER_OK, join({{0xC4, 0xD8}, grayMarkers}), 8, 8,
         [](const Decoder& d) {
             // A DHT is acted on even though no SOI has come yet. The 0x77 then moves the DQT to
             // an odd offset. That byte and the 69 bytes of an 8-bit DQT segment make 70, so the
             // SOI is back on an even step and is found.
             EXPECT_NE(d.cinfo.dc_huff_tbl_ptrs[1], nullptr);
             EXPECT_EQ(d.cinfo.quant_tbl_ptrs[1], nullptr);  // at an odd offset: never found
         }},
        {"EOI right after SOI is ignored",
         cat({soi(), eoi(), grayRest()}),
         1, JPEG_HEADER_OK, join({{0xD8, 0xD9}, grayMarkers}), 8, 8, nullptr},
        {"EOI after a DQT only is ignored",
         cat({soi(), dqt(0), eoi(), grayRest()}),
         1, JPEG_HEADER_OK, join({{0xD8, 0xDB, 0xD9}, grayMarkers}), 8, 8, nullptr},
        {"EOI after a DHT ends a stream of tables",
         cat({soi(), dht(dcTable(0)), eoi(), grayRest()}),
         0, JPEG_HEADER_TABLES_ONLY, {0xD8, 0xC4, 0xD9}, 0, 0,
         [](const Decoder& d) {
             // With no image required, the object is ready for a new stream and its counter is
             // back at zero, while the tables stay for later abbreviated streams.
             EXPECT_EQ(d.cinfo.global_state, DSTATE_START);
             EXPECT_EQ(d.cinfo.tables_and_scans_seen, 0);
             EXPECT_NE(d.cinfo.dc_huff_tbl_ptrs[0], nullptr);  // tables outlive the image
         }},
        {"end of a stream of tables while an image is required",
         cat({soi(), dht(dcTable(0)), eoi(), grayRest()}),
         1, JPEG_SUSPENDED, {0xD8, 0xC4, 0xD9}, 0, 0,
         [](const Decoder& d) { EXPECT_EQ(d.cinfo.global_state, DSTATE_INHEADER); }},
        {"a rejected SOS still counts for the EOI rule",
         cat({soi(), dqt(0), sos({{1, 0, 0}}), eoi(), grayRest()}),
         0, JPEG_HEADER_TABLES_ONLY, {0xD8, 0xDB, 0xDA, 0xD9}, 0, 0, nullptr},
        {"scan header before any frame header is skipped",
         cat({soi(), dqt(0), sos({{1, 0, 0}}), {0x12, 0x34}, grayRest()}),
         1, JPEG_HEADER_OK, {0xD8, 0xDB, 0xDA, 0xDB, 0xC0, 0xC4, 0xC4, 0xDA}, 8, 8,
         [](const Decoder& d) {
             // Only the accepted SOS counts as a scan, but both SOS markers count in
             // tables_and_scans_seen: 2 for the DHTs and 2 for each SOS make 6.
             EXPECT_EQ(d.cinfo.input_scan_number, 1);
             EXPECT_EQ(d.cinfo.tables_and_scans_seen, 6);
             const auto extraneous = d.withCode(JWRN_EXTRANEOUS_DATA);
             ASSERT_EQ(extraneous.size(), 1u);
             // The count starts after the marker code: 2 length bytes, 1 component count, 2 for
             // the component and 3 scan parameters make 8, and the two data bytes bring it to 10.
             EXPECT_EQ(extraneous[0].p0, 10);  // the SOS segment and two data bytes
             EXPECT_EQ(extraneous[0].p1, 0xDB);
         }},
        {"arithmetic-coded frame is ignored and its scan skipped",
         cat({soi(), dqt(0), sof(0xC9, 8, 8, {{1, 1, 1, 0}}), dht(dcTable(0)), dht(acTable(0)), sos({{1, 0, 0}}),
              {0x12}, eoi()}),
         1, JPEG_SUSPENDED, {0xD8, 0xDB, 0xC9, 0xC4, 0xC4, 0xDA, 0xD9}, 0, 0,
         [](const Decoder& d) { EXPECT_FALSE(d.cinfo.arith_code); }},
        {"second frame header while reading the header replaces the first",
         cat({soi(), dqt(0), sof(0xC0, 10, 12, {{1, 1, 1, 0}}), sof(0xC0, 20, 30, ycc), dht(dcTable(0)),
              dht(acTable(0)), sos(yccScan)}),
         1, JPEG_HEADER_OK, {0xD8, 0xDB, 0xC0, 0xC0, 0xC4, 0xC4, 0xDA}, 20, 30,
         [](const Decoder& d) {
             // The second frame has more components than the first, so the component array must
             // have room for three after the replacement, not just for the one first read.
             ASSERT_EQ(d.cinfo.num_components, 3);
             EXPECT_EQ(d.cinfo.comp_info[2].component_id, 3);
             EXPECT_EQ(d.cinfo.comp_info[0].h_samp_factor, 2);
             EXPECT_EQ(d.cinfo.comps_in_scan, 3);
         }},
        {"second frame header with fewer components",
         cat({soi(), dqt(0), sof(0xC0, 20, 30, ycc), grayRest()}),
         1, JPEG_HEADER_OK, {0xD8, 0xDB, 0xC0, 0xDB, 0xC0, 0xC4, 0xC4, 0xDA}, 8, 8,
         [](const Decoder& d) {
             // The opposite direction: going from three components to one, the count and the
             // colour space guessed from it must follow the later frame.
             EXPECT_EQ(d.cinfo.num_components, 1);
             EXPECT_EQ(d.cinfo.jpeg_color_space, JCS_GRAYSCALE);
         }},
        {"markers of an APP0 thumbnail are dispatched like the file's own",
         cat({soi(), jfif(1, 72, 72), thumbnailApp0(), dqt(0), sof(0xC0, 64, 48, ycc), dht(dcTable(0)),
              dht(acTable(0)), sos(yccScan)}),
         1, JPEG_HEADER_OK, {0xD8, 0xE0, 0xE0, 0xD8, 0xC0, 0xC4, 0xC4, 0xDA}, 8, 6,
         [](const Decoder& d) {
             // The header ends at the SOS of the thumbnail, so the object describes the 8 by 6
             // image and the 64 by 48 frame behind it is never reached.
             EXPECT_EQ(d.cinfo.num_components, 1);
             EXPECT_FALSE(d.cinfo.saw_JFIF_marker);  // the thumbnail's SOI restarted the header
         }},
        {"unknown marker code is passed over without a length",
         cat({soi(), marker(0xF3), grayRest()}),
         1, JPEG_HEADER_OK, join({{0xD8, 0xF3}, grayMarkers}), 8, 8,
         [](const Decoder& d) { EXPECT_EQ(d.countOf(JWRN_EXTRANEOUS_DATA), 0); }},
        {"DHT too short for its tables keeps the complete ones",
         cat({soi(), dqt(0), sof(0xC0, 8, 8, {{1, 1, 1, 0}}), shortDht(), sos({{1, 0, 0}})}),
         1, JPEG_HEADER_OK, {0xD8, 0xDB, 0xC0, 0xC4, 0xDA}, 8, 8,
         [](const Decoder& d) {
             // The DC table was complete before the length ran out and is kept. The AC table had
             // only its counts covered and must not appear half filled.
             EXPECT_NE(d.cinfo.dc_huff_tbl_ptrs[0], nullptr);
             EXPECT_EQ(d.cinfo.ac_huff_tbl_ptrs[0], nullptr);
             const auto extraneous = d.withCode(JWRN_EXTRANEOUS_DATA);
             ASSERT_EQ(extraneous.size(), 1u);
             // The sum is 2 length bytes and two tables of 20 bytes each, so even the DC table
             // that was already stored is searched again for a marker.
             EXPECT_EQ(extraneous[0].p0, 42);  // searched from the byte after the marker code
             EXPECT_EQ(extraneous[0].p1, 0xDA);
         }},
        {"DRI of length 5 stops marker reading",
         cat({soi(), segment(0xDD, {0, 1, 2}), grayRest()}),
         1, JPEG_SUSPENDED, {0xD8, 0xDD}, 0, 0, nullptr},
        {"second SOI while reading the header restarts it",
         cat({soi(), jfif(1, 72, 96), dri(5), soi(), grayRest()}),
         1, JPEG_HEADER_OK, join({{0xD8, 0xE0, 0xDD, 0xD8}, grayMarkers}), 8, 8,
         [](const Decoder& d) {
             // SOI puts per-image settings back to their defaults, so the interval of 5 and the 72
             // by 96 density set before it must be gone. The gray header sets none of them again.
             EXPECT_EQ(d.cinfo.restart_interval, 0u);
             EXPECT_FALSE(d.cinfo.saw_JFIF_marker);
             EXPECT_EQ(d.cinfo.X_density, 1);
             EXPECT_EQ(d.cinfo.Y_density, 1);
         }},
        {"frame header of height 0 stops marker reading",
         cat({soi(), dqt(0), sof(0xC0, 8, 0, {{1, 1, 1, 0}}), grayRest()}),
         1, JPEG_SUSPENDED, {0xD8, 0xDB, 0xC0}, 8, 0, nullptr},
        {"frame header of the wrong length stops marker reading",
         cat({soi(), dqt(0), segment(0xC0, {8, 0, 8, 0, 8, 1, 1, 0x11, 0, 0}), grayRest()}),
         1, JPEG_SUSPENDED, {0xD8, 0xDB, 0xC0}, 8, 8, nullptr},
        {"SOS naming no frame component is skipped",
         cat({soi(), grayTables(), sos({{7, 0, 0}}), {0x55}, sos({{1, 0, 0}})}),
         1, JPEG_HEADER_OK, join({{0xD8}, grayMarkers, {0xDA}}), 8, 8,
         [](const Decoder& d) {
             // The rejected SOS leaves the scan number alone but still adds its two to the
             // counter, hence 2 for the DHTs and 2 for each of the two SOS markers.
             EXPECT_EQ(d.cinfo.input_scan_number, 1);
             EXPECT_EQ(d.cinfo.tables_and_scans_seen, 2 + 2 + 2);
         }},
        {"SOS of the wrong length is skipped",
         cat({soi(), grayTables(), segment(0xDA, {1, 1, 0, 0, 63}), sos({{1, 0, 0}})}),
         1, JPEG_HEADER_OK, join({{0xD8}, grayMarkers, {0xDA}}), 8, 8, nullptr},
        {"SOS of five components is skipped",
         cat({soi(), grayTables(), sos({{1, 0, 0}, {1, 0, 0}, {1, 0, 0}, {1, 0, 0}, {1, 0, 0}}), sos({{1, 0, 0}})}),
         1, JPEG_HEADER_OK, join({{0xD8}, grayMarkers, {0xDA}}), 8, 8, nullptr},
    };
}

TEST(JpegMarkerReader, DamagedStreamsFollowTheTolerantRules) {
    // None of these streams is read to its end, so the source's end
    // behaviour must make no difference.
    for (const End end : allEnds) {
        for (const StreamCase& t : streamCases()) {
            SCOPED_TRACE(std::string(t.name) + ", " + endName(end));
            MemorySource source(t.stream, end);
            Decoder d;
            d.attach(source);
            EXPECT_EQ(jpeg_read_header(&d.cinfo, t.requireImage), t.result);
            // The exact list also shows where reading stopped: for a segment that is refused for
            // good, its code is the last entry although a complete header follows it.
            EXPECT_EQ(d.dispatched(), t.dispatched);
            // For a tables-only result the width and height in the case are placeholders and are
            // not compared. Suspended cases are compared, because a refused frame header has
            // already stored its size, such as 8 by 0 for the height of zero.
            if (t.result != JPEG_HEADER_TABLES_ONLY) {
                EXPECT_EQ(d.cinfo.image_width, t.width);
                EXPECT_EQ(d.cinfo.image_height, t.height);
            }
            if (t.check) t.check(d);
        }
    }
}

// A marker whose routine rejects it stays pending: every later call meets
// it again and gets no further.
TEST(JpegMarkerReader, RejectedMarkerAfterTheHeaderStopsAllReading) {
    // Each tail is refused only because of its position or length. The frame header case differs
    // from the frame in use in size, component count and coding process, so that any field it
    // touched would show.
    const struct {
        const char* name;
        Bytes tail;
        int code;
    } cases[] = {
        {"second SOI", soi(), 0xD8},
        {"second frame header", sof(0xC2, 16, 24, {{1, 2, 2, 0}, {2, 1, 1, 0}}), 0xC2},
        {"DRI of length 3", segment(0xDD, {9}), 0xDD},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.name);
        // Two bytes of scan data come first, so the marker is found by the search after the
        // header. The DHT for slot 2 behind the tail serves as a probe: if it is ever stored,
        // reading got past the refused marker.
        MemorySource source(cat({grayHeader(8, 8), {0x12, 0x34}, t.tail, dht(dcTable(2)), eoi()}));
        Decoder d;
        d.attach(source);
        ASSERT_EQ(jpeg_read_header(&d.cinfo, 1), JPEG_HEADER_OK);
        // Only codes dispatched after the header matter here, so the count so far marks where the
        // new ones begin.
        const size_t before = d.dispatched().size();
        for (int call = 0; call < 3; ++call) EXPECT_EQ(d.cinfo.inputctl->consume_input(&d.cinfo), JPEG_SUSPENDED);
        const std::vector<int> all = d.dispatched();
        // Three calls must add exactly three entries with the same code: the pending marker is
        // handed to its routine once per call and nothing behind it is read.
        EXPECT_EQ(std::vector<int>(all.begin() + static_cast<long>(before), all.end()),
                  std::vector<int>(3, t.code));
        EXPECT_EQ(d.cinfo.unread_marker, t.code);
        // The frame in use is left as it was.
        EXPECT_EQ(d.cinfo.image_width, 8u);
        EXPECT_EQ(d.cinfo.num_components, 1);
        EXPECT_FALSE(d.cinfo.progressive_mode);
        EXPECT_EQ(d.cinfo.restart_interval, 0u);
        // Slot 2 is filled only by the DHT behind the refused marker, so an empty slot proves that
        // it was not reached.
        EXPECT_EQ(d.cinfo.dc_huff_tbl_ptrs[2], nullptr);
    }
}

// A routine that gives up after the source refilled leaves the position
// at the start of the refilled buffer.
TEST(JpegMarkerReader, RejectedOrLookAheadSegmentResumesWhereTheSourceIs) {
    const Bytes dhtPrefix = cat({soi(), dqt(0), sof(0xC0, 8, 8, {{1, 1, 1, 0}})});
    const Bytes dhtStream = cat({dhtPrefix, shortDht(), sos({{1, 0, 0}})});
    // The refill position below is counted from here, which is also where the search for the next
    // marker starts when no refill happens.
    const size_t dhtData = dhtPrefix.size() + 2;  // first byte after the marker code
    const Bytes app14(30, 0x41);
    const Bytes appStream = cat({soi(), segment(0xEE, app14), grayRest()});
    const struct {
        const char* name;
        // A reference to one of the streams above, which must outlive the table of cases.
        const Bytes& stream;
        // Bytes per buffer, with SIZE_MAX giving the stream in one piece. For the DHT the buffer
        // ends 10 bytes into the segment, so the search starts 10 bytes later and passes 42 - 10 =
        // 32 bytes. With buffers of 10, the look into APP14 runs from offset 4 into the buffer at
        // offset 10. The DQT is at offset 36, which leaves 26.
        size_t chunk;
        int extraneous;
        int before;
    } cases[] = {
        {"DHT, whole buffer", dhtStream, SIZE_MAX, 42, 0xDA},
        {"DHT, refill 10 bytes into the segment", dhtStream, dhtData + 10, 32, 0xDA},
        {"APP14, whole buffer", appStream, SIZE_MAX, 32, 0xDB},
        {"APP14, refills every 10 bytes", appStream, 10, 26, 0xDB},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.name);
        MemorySource source(t.stream, End::eoiAndFlag, t.chunk);
        Decoder d;
        d.attach(source);
        ASSERT_EQ(jpeg_read_header(&d.cinfo, 1), JPEG_HEADER_OK);
        const auto extraneous = d.withCode(JWRN_EXTRANEOUS_DATA);
        ASSERT_EQ(extraneous.size(), 1u);
        EXPECT_EQ(extraneous[0].p0, t.extraneous);
        EXPECT_EQ(extraneous[0].p1, t.before);
    }
}

TEST(JpegMarkerReader, App0AndApp14AreExaminedWithoutBeingConsumed) {
    const struct {
        const char* name;
        Bytes segmentBytes;
        // The segment stays in the input after the look, so its length field and payload are
        // passed over by the search: 2 + 14 for JFIF, 2 + 12 for Adobe, 2 + 3 for the short APP14.
        // Segments skipped by their length give no message at all.
        int extraneous;  // -1: none
        std::function<void(const Decoder&)> check;
    } cases[] = {
        {"JFIF", jfif(2, 0x1234, 0x00FF), 16,
         [](const Decoder& d) {
             EXPECT_TRUE(d.cinfo.saw_JFIF_marker);
             EXPECT_EQ(d.cinfo.density_unit, 2);
             EXPECT_EQ(d.cinfo.X_density, 0x1234);
             // This density also puts an FF byte into the data that is searched afterwards. The
             // expected count of 16 covers the full segment, so that byte must not be taken for
             // the start of a marker.
             EXPECT_EQ(d.cinfo.Y_density, 0x00FF);
             EXPECT_EQ(d.countOf(JTRC_JFIF), 1);
             EXPECT_EQ(d.countOf(JWRN_JFIF_MAJOR), 0);
         }},
        {"JFIF version 2", jfif(0, 1, 1, 2, 0), 16,
         [](const Decoder& d) {
             EXPECT_EQ(d.cinfo.JFIF_major_version, 2);
             EXPECT_EQ(d.countOf(JWRN_JFIF_MAJOR), 1);
         }},
        {"Adobe", adobe(2), 14,
         [](const Decoder& d) {
             EXPECT_TRUE(d.cinfo.saw_Adobe_marker);
             EXPECT_EQ(d.cinfo.Adobe_transform, 2);
             EXPECT_EQ(d.countOf(JTRC_ADOBE), 1);
         }},
        {"APP0 of length 2", segment(0xE0, {}), 2,
         [](const Decoder& d) {
             EXPECT_FALSE(d.cinfo.saw_JFIF_marker);
             EXPECT_EQ(d.countOf(JTRC_APP0), 1);
         }},
        {"short APP14", segment(0xEE, {'A', 'd', 'o'}), 5,
         [](const Decoder& d) {
             EXPECT_FALSE(d.cinfo.saw_Adobe_marker);
             EXPECT_EQ(d.countOf(JTRC_APP14), 1);
         }},
        {"APP2 is skipped by its length", segment(0xE2, Bytes(40, 0x20)), -1, nullptr},
        {"COM is skipped by its length", segment(0xFE, Bytes(3, 0x20)), -1, nullptr},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.name);
        MemorySource source(cat({soi(), t.segmentBytes, grayRest()}));
        Decoder d;
        d.attach(source);
        ASSERT_EQ(jpeg_read_header(&d.cinfo, 1), JPEG_HEADER_OK);
        const auto extraneous = d.withCode(JWRN_EXTRANEOUS_DATA);
        // The -1 cases need this separate branch, as no message is expected and there is no entry
        // to compare.
        if (t.extraneous < 0) {
            EXPECT_TRUE(extraneous.empty());
        } else {
            ASSERT_EQ(extraneous.size(), 1u);
            EXPECT_EQ(extraneous[0].p0, t.extraneous);
        }
        if (t.check) t.check(d);
    }
}

TEST(JpegMarkerReader, FaultyTableSegmentsKeepTheTablesReadBeforeTheFault) {
    // Only the low byte of the length changes, and all 64 values are still in the stream. Table 2
    // is expected to be defined regardless.
    Bytes dqtOneShort = segment(0xDB, dqtBody(2));
    dqtOneShort[3] -= 1;  // the last value lies outside the declared length
    // The additional zero byte is covered by the declared length but is too little for another
    // table. Table 3, read before it, must survive.
    Bytes dhtOneLong = cat({dht(dcTable(3)), {0x00}});
    dhtOneLong[3] += 1;
    const struct {
        const char* name;
        Bytes segmentBytes;
        // Number 0 is in all three lists of every case because grayRest defines table 0 of each
        // kind. What the segment under test contributed is whatever else is listed.
        std::vector<int> quant;  // tables defined afterwards
        std::vector<int> dc;
        std::vector<int> ac;
    } cases[] = {
        {"DQT table 4", segment(0xDB, dqtBody(4)), {0}, {0}, {0}},
        {"DQT with a second table 5", segment(0xDB, cat({dqtBody(1), dqtBody(5)})), {0, 1}, {0}, {0}},
        {"DQT one byte short", dqtOneShort, {0, 2}, {0}, {0}},
        {"DQT of two 16-bit tables", segment(0xDB, cat({dqtBody(1, 300, true), dqtBody(3, 9, true)})), {0, 1, 3},
         {0}, {0}},
        {"DHT of class 2", dht({0x20, {1}, {0}}), {0}, {0}, {0}},
        {"DHT of 272 symbols", dht({0x01, std::vector<int>(16, 17), Bytes(272, 1)}), {0}, {0}, {0}},
        {"DHT with a second table 4", segment(0xC4, cat({dhtBody(dcTable(1)), dhtBody(acTable(4))})), {0}, {0, 1},
         {0}},
        {"DHT one byte long", dhtOneLong, {0}, {0, 3}, {0}},
        {"DHT of two tables", segment(0xC4, cat({dhtBody(acTable(2)), dhtBody(dcTable(3))})), {0}, {0, 3}, {0, 2}},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.name);
        MemorySource source(cat({soi(), t.segmentBytes, grayRest()}));
        Decoder d;
        d.attach(source);
        ASSERT_EQ(jpeg_read_header(&d.cinfo, 1), JPEG_HEADER_OK);
        std::vector<int> quant, dc, ac;
        // Four is the number of slots for each kind of table, so this also shows that tables
        // numbered 4 and 5 did not land in some other slot.
        for (int n = 0; n < 4; ++n) {
            if (d.cinfo.quant_tbl_ptrs[n]) quant.push_back(n);
            if (d.cinfo.dc_huff_tbl_ptrs[n]) dc.push_back(n);
            if (d.cinfo.ac_huff_tbl_ptrs[n]) ac.push_back(n);
        }
        EXPECT_EQ(quant, t.quant);
        EXPECT_EQ(dc, t.dc);
        EXPECT_EQ(ac, t.ac);
        // Byte 1 of the segment is its marker code. The list requires that the faulty segment is
        // dispatched once and that reading recovers at the DQT of grayRest, without finding a
        // marker in the leftover bytes.
        EXPECT_EQ(d.dispatched(), join({{0xD8, t.segmentBytes[1]}, grayMarkers}));
    }
    // The values of a 16-bit table.
    MemorySource source(cat({soi(), segment(0xDB, dqtBody(3, 9, true)), grayRest()}));
    Decoder d;
    d.attach(source);
    ASSERT_EQ(jpeg_read_header(&d.cinfo, 1), JPEG_HEADER_OK);
    // The values run from 9 to 72, so every high byte is zero, and a reader that took single bytes
    // would find zeros between the values.
    for (int k = 0; k < DCTSIZE2; ++k) EXPECT_EQ(d.cinfo.quant_tbl_ptrs[3]->quantval[jpeg_natural_order[k]], 9 + k);
}

TEST(JpegMarkerReader, EndOfImageAfterAFrameHeaderLatches) {
    for (const End end : allEnds) {
        SCOPED_TRACE(endName(end));
        // A complete header follows the EOI, so a reader that went on after the end would succeed
        // and fail the test.
        MemorySource source(cat({soi(), grayTables(), eoi(), grayRest()}), end);
        Decoder d;
        d.attach(source);
        EXPECT_EQ(jpeg_read_header(&d.cinfo, 1), JPEG_SUSPENDED);
        EXPECT_EQ(d.cinfo.image_width, 8u);
        EXPECT_TRUE(jpeg_input_complete(&d.cinfo));
        // Taken after the first call so that the later requests can be shown to cause neither a
        // refill nor a dispatch.
        const int refills = source.refills();
        const size_t dispatched = d.dispatched().size();
        // Every later request reports the end of the image and reads nothing.
        EXPECT_EQ(jpeg_consume_input(&d.cinfo), JPEG_REACHED_EOI);
        EXPECT_EQ(jpeg_read_header(&d.cinfo, 1), JPEG_SUSPENDED);
        // With no image required the answer is tables-only, even though a frame header was read
        // before the end. The first call that meets such an end reports JPEG_SUSPENDED instead, as
        // the last test of the file checks.
        EXPECT_EQ(jpeg_read_header(&d.cinfo, 0), JPEG_HEADER_TABLES_ONLY);
        EXPECT_EQ(source.refills(), refills);
        EXPECT_EQ(d.dispatched().size(), dispatched);
    }
}

// ---------------------------------------------------------------- restarts

TEST(JpegMarkerReader, RestartMarkersAndResynchronisation) {
    const struct {
        const char* name;
        // Placed in unread_marker before the call. Zero means that nothing is pending, so the
        // marker has to be read from the following bytes.
        int pending;
        // Distances are taken modulo 8. With 0 expected, 0xD1 and 0xD2 are one and two ahead and
        // stay pending, 0xD6 is two behind and is dropped for the next marker, and 0xD4 is four
        // away either way and is used up as if it were the right one.
        int expected;  // next_restart_num before the call
        Bytes following;
        // Zero when the marker was used up. In the last case 0x05 is dropped and the RST2 read
        // next is two ahead of the expected RST0, so that one is left pending.
        int unreadAfter;
        int resyncWarnings;
        // Bytes taken after the header, including stray and fill bytes. It is 0 where the pending
        // marker settles the matter without touching the source.
        size_t consumed;
    } cases[] = {
        {"the expected RST0", 0, 0, {0xFF, 0xD0}, 0, 0, 2},
        {"the expected RST5 after fill bytes", 0, 5, {0xFF, 0xFF, 0xD5}, 0, 0, 3},
        {"stray data before RST0", 0, 0, {0x12, 0x34, 0xFF, 0xD0}, 0, 0, 4},
        {"the next restart instead: left pending", 0xD1, 0, {}, 0xD1, 1, 0},
        {"the one after next: left pending", 0xD2, 0, {}, 0xD2, 1, 0},
        {"an earlier restart: read on", 0xD6, 0, {0xFF, 0xD0}, 0, 1, 2},
        {"too far off: taken as the one wanted", 0xD4, 0, {}, 0, 1, 0},
        {"another marker: left pending", 0xC4, 2, {}, 0xC4, 1, 0},
        {"not a marker: read on", 0x05, 0, {0xFF, 0xD2}, 0xD2, 1, 2},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.name);
        const Bytes header = grayHeader(8, 8);
        MemorySource source(cat({header, t.following, {0x00, 0x00}}));
        Decoder d;
        d.attach(source);
        ASSERT_EQ(jpeg_read_header(&d.cinfo, 1), JPEG_HEADER_OK);
        // Both fields are set by hand after a normal header, which gives each case its starting
        // state without decoding any data.
        d.cinfo.unread_marker = t.pending;
        d.cinfo.marker->next_restart_num = t.expected;
        EXPECT_TRUE(d.cinfo.marker->read_restart_marker(&d.cinfo));
        EXPECT_EQ(d.cinfo.unread_marker, t.unreadAfter);
        // The number moves on by one in every case, also when the marker stays pending, since the
        // caller then treats the interval as missing. The mask takes 7 back to 0.
        EXPECT_EQ(d.cinfo.marker->next_restart_num, (t.expected + 1) & 7);
        EXPECT_EQ(d.countOf(JWRN_MUST_RESYNC), t.resyncWarnings);
        EXPECT_EQ(source.position(), header.size() + t.consumed);
    }
}

// ---------------------------------------------------------------- termination

uint32_t nextRandom(uint32_t& state) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
}

// The seed is taken by value, so the same arguments give the same bytes on every run and a failure
// can be repeated. A non-zero ffEvery turns about one byte in that many into FF, which makes
// marker prefixes frequent; zero leaves the bytes as drawn.
Bytes noise(size_t size, uint32_t seed, int ffEvery) {
    Bytes out(size);
    for (uint8_t& b : out) {
        b = static_cast<uint8_t>(nextRandom(seed));
        if (ffEvery && nextRandom(seed) % ffEvery == 0) b = 0xFF;
    }
    return out;
}

Bytes firstBytes(const Bytes& bytes, size_t count) {
    // The bound keeps the end iterator inside the data when count is larger than the input.
    return Bytes(bytes.begin(), bytes.begin() + static_cast<long>(std::min(count, bytes.size())));
}

// Reads the header and then input as a client would, a bounded number of
// times; every call must return and the source must not be asked for its
// end marker over and over.
void readToTheEnd(const Bytes& stream, End end, size_t chunk = SIZE_MAX) {
    MemorySource source(stream, end, chunk);
    Decoder d;
    d.attach(source);
    // The result is ignored because it differs from stream to stream. What counts is that the call
    // returns.
    jpeg_read_header(&d.cinfo, 1);
    // Past the header, straight to the input controller, which reads on
    // whatever the state.
    for (int call = 0; call < 4; ++call) d.cinfo.inputctl->consume_input(&d.cinfo);
    EXPECT_LT(source.endRefills(), MemorySource::endRefillLimit);
    // A fixed ceiling on refills after the data has run out, with the number printed because the
    // streams are generated and the trace alone does not tell how far off it was.
    EXPECT_LE(source.endRefills(), 64) << "refills past the end: " << source.endRefills();
}

TEST(JpegMarkerReader, ReadingEndsOnGarbageZerosAndTruncation) {
    // A header, three bytes of scan data and EOI: small enough to cut at every length below, so
    // the cut falls inside each kind of segment and between any two bytes.
    const Bytes gray = cat({grayHeader(16, 16), {0x12, 0x34, 0x56}, eoi()});
    const struct {
        const char* name;
        Bytes stream;
    } cases[] = {
        {"empty", {}},
        {"zeros, even length", Bytes(1000, 0)},
        {"zeros, odd length", Bytes(1001, 0)},
        {"0xFF bytes", Bytes(999, 0xFF)},
        {"end-of-image pairs", [] {
             Bytes b;
             for (int i = 0; i < 300; ++i) b.insert(b.end(), {0xFF, 0xD9});
             return b;
         }()},
        {"SOI only", soi()},
        {"SOI and one 0xFF", cat({soi(), {0xFF}})},
        {"SOI then zeros", cat({soi(), Bytes(501, 0)})},
        {"SOI, truncated DQT", cat({soi(), firstBytes(dqt(0), 30)})},
        {"SOI, truncated DHT", cat({soi(), firstBytes(dht(acTable(0)), 9)})},
        {"tables and frame, no scan", cat({soi(), grayTables()})},
        {"marker code at the very end", cat({soi(), dqt(0), marker(0xE1)})},
        {"SOF code at the very end", cat({soi(), dqt(0), marker(0xC0)})},
        {"noise", noise(4096, 1, 0)},
        {"noise rich in 0xFF", noise(4096, 7, 5)},
        {"SOI then noise rich in 0xFF", cat({soi(), noise(4096, 3, 4)})},
        {"header then noise", cat({grayHeader(16, 16), noise(2048, 11, 6)})},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.name);
        for (const End end : allEnds) {
            SCOPED_TRACE(endName(end));
            readToTheEnd(t.stream, end);
            // Buffers of three bytes split marker codes, length fields and tables across refills,
            // so the end can also come in the middle of a field that is being reassembled.
            readToTheEnd(t.stream, end, 3);
        }
    }
    // Every prefix of a small stream.
    for (size_t length = 0; length <= gray.size(); ++length) {
        SCOPED_TRACE(length);
        const Bytes prefix = firstBytes(gray, length);
        for (const End end : allEnds) readToTheEnd(prefix, end);
    }
}

// Without the end flag, an exhausted source is recognised by handing out
// nothing but its end marker twice in a row.
TEST(JpegMarkerReader, ExhaustedSourceWithoutFlagEndsLikeOneWithIt) {
    const struct {
        const char* name;
        Bytes stream;
        // No image is required in these cases, so running out of data before a frame header counts
        // as tables only, even after zeros or a lone DQT. Once a frame header was read, the same
        // end gives JPEG_SUSPENDED.
        int result;
    } cases[] = {
        {"zeros", Bytes(64, 0), JPEG_HEADER_TABLES_ONLY},
        {"SOI and a DQT", cat({soi(), dqt(0)}), JPEG_HEADER_TABLES_ONLY},
        {"tables, no EOI", cat({soi(), dht(dcTable(0))}), JPEG_HEADER_TABLES_ONLY},
        {"frame, no scan", cat({soi(), grayTables()}), JPEG_SUSPENDED},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.name);
        for (const End end : {End::eoiAndFlag, End::eoiOnly}) {
            SCOPED_TRACE(endName(end));
            MemorySource source(t.stream, end);
            Decoder d;
            d.attach(source);
            EXPECT_EQ(jpeg_read_header(&d.cinfo, 0), t.result);
            // Two is the number of end markers in a row by which a source without the flag is
            // recognised as exhausted, so neither kind may be asked more often than that.
            EXPECT_LE(source.endRefills(), 2);
        }
    }
}

}  // namespace
}  // namespace zol
