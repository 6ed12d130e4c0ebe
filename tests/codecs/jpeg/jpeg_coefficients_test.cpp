// The coefficient controller, between a stand-in entropy decoder (which
// numbers every block it decodes and can refuse MCUs) and a stand-in IDCT
// (which records where each block goes): placement of every block of
// single- and multi-scan layouts, padding blocks left out, suspension and
// retry of the same MCU, waiting for input, failures that must do no
// work, and block smoothing's estimates.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "jpeg_backend_support.h"

namespace zol::test {
namespace {

using Position = std::tuple<int, int, int>;  // component, block row, block column

class CoefRun {
public:
    CoefRun(JDIMENSION width, JDIMENSION height, const std::vector<ComponentShape>& shapes) {
        obj_.setFrame(width, height, shapes);
        cinfo().client_data = this;
        entropy_.decode_mcu = decode;
        cinfo().entropy = &entropy_;
        for (auto& m : idct_.inverse_DCT) m = recordIdct;
        cinfo().idct = &idct_;
        inputctl_.finish_input_pass = [](j_decompress_ptr c) { ++self(c)->finishCalls; };
        inputctl_.consume_input = consumeInput;
        cinfo().inputctl = &inputctl_;
        for (int ci = 0; ci < cinfo().num_components; ++ci) {
            const jpeg_component_info& comp = cinfo().comp_info[ci];
            outputs_.emplace_back(size_t(comp.v_samp_factor) * DCTSIZE, size_t(comp.width_in_blocks) * DCTSIZE);
        }
        for (auto& o : outputs_) image_.push_back(o.rows());
    }
    jpeg_decompress_struct& cinfo() { return obj_.cinfo; }
    BackendObject& object() { return obj_; }
    jpeg_component_info& component(int ci) { return obj_.component(ci); }

    // Scan set-up as the input controller does it.
    void scan(const std::vector<int>& components) {
        obj_.setScan(components);
        scanComponents_ = components;
        if (cinfo().coef) cinfo().coef->start_input_pass(&cinfo());
    }
    void init(bool fullBuffer) {
        jinit_d_coef_controller(&cinfo(), fullBuffer);
        ASSERT_NE(cinfo().coef, nullptr);
        if (fullBuffer) cinfo().mem->realize_virt_arrays(object().common());
    }
    int output() { return cinfo().coef->decompress_data(&cinfo(), image_.data()); }

    // Entropy decoder: refusals[n] = how many times to refuse the MCU after
    // n successful ones; each decoded block gets code (MCU number + 1) * 16 +
    // its place in the MCU as its DC, its first AC set to acValue.
    std::map<long, int> refusals;
    long decoded = 0, attempts = 0;
    bool expectZeroed = true;
    JCOEF acValue = 0;
    static int code(long mcu, int blkn) { return static_cast<int>((mcu + 1) * 16 + blkn); }

    struct Transform {
        int ci;
        int row;  // block row within the iMCU row
        JDIMENSION col;
        JCOEF coefs[DCTSIZE2];
    };
    std::vector<Transform> transforms;
    int finishCalls = 0;

    // Input controller: consume_input runs the coefficient controller's
    // consume_data (or, with consumeResult set, just answers it).
    int consumeCalls = 0;
    int consumeResult = -1;

    // The blocks transformed since the last call, by their place in the
    // image given the output iMCU row they were transformed in.
    std::map<Position, Transform> placed(JDIMENSION iMCU_row) {
        std::map<Position, Transform> result;
        for (const Transform& t : transforms) {
            const int v = cinfo().comp_info[t.ci].v_samp_factor;
            const Position p{t.ci, static_cast<int>(iMCU_row) * v + t.row, static_cast<int>(t.col / DCTSIZE)};
            EXPECT_EQ(t.col % DCTSIZE, 0u);
            EXPECT_TRUE(result.emplace(p, t).second) << "block transformed twice";
        }
        transforms.clear();
        return result;
    }

    // The code the stand-in decoder gave the block at p in a scan of the
    // given components, counting MCUs from the scan's start.
    int expectedCode(const Position& p, const std::vector<int>& components) const {
        const auto [ci, by, bx] = p;
        const jpeg_decompress_struct& c = obj_.cinfo;
        if (components.size() == 1) return code(long{by} * c.comp_info[ci].width_in_blocks + bx, 0);
        int offset = 0;
        for (int other : components) {
            if (other == ci) break;
            offset += c.comp_info[other].h_samp_factor * c.comp_info[other].v_samp_factor;
        }
        const int h = c.comp_info[ci].h_samp_factor, v = c.comp_info[ci].v_samp_factor;
        const long mcu = long{by / v} * c.MCUs_per_row + bx / h;
        return code(mcu, offset + (by % v) * h + bx % h);
    }
    const std::vector<int>& scanComponents() const { return scanComponents_; }

private:
    static CoefRun* self(j_decompress_ptr c) { return static_cast<CoefRun*>(c->client_data); }

    static boolean decode(j_decompress_ptr c, JBLOCKROW* MCU_data) {
        CoefRun* s = self(c);
        ++s->attempts;
        auto it = s->refusals.find(s->decoded);
        if (it != s->refusals.end() && it->second > 0) {
            --it->second;
            return 0;
        }
        for (int b = 0; b < c->blocks_in_MCU; ++b) {
            if (s->expectZeroed) {
                for (int k = 0; k < DCTSIZE2; ++k) {
                    if (MCU_data[b][0][k] != 0) {
                        ADD_FAILURE() << "block " << b << " of MCU " << s->decoded << " not zeroed";
                        break;
                    }
                }
            }
            MCU_data[b][0][0] = static_cast<JCOEF>(code(s->decoded, b));
            MCU_data[b][0][1] = s->acValue;
        }
        ++s->decoded;
        return 1;
    }

    static void recordIdct(j_decompress_ptr c, jpeg_component_info* compptr, JCOEFPTR coef_block,
                           JSAMPARRAY output_buf, JDIMENSION output_col) {
        CoefRun* s = self(c);
        const int ci = compptr->component_index;
        const long rowIndex = output_buf - s->outputs_.at(ci).rows();
        Transform t{ci, static_cast<int>(rowIndex / DCTSIZE), output_col, {}};
        EXPECT_EQ(rowIndex % DCTSIZE, 0);
        EXPECT_GE(rowIndex, 0);
        EXPECT_LT(rowIndex, long{compptr->v_samp_factor} * DCTSIZE);
        std::copy(coef_block, coef_block + DCTSIZE2, t.coefs);
        s->transforms.push_back(t);
    }

    static int consumeInput(j_decompress_ptr c) {
        CoefRun* s = self(c);
        if (++s->consumeCalls > 1000) {
            ADD_FAILURE() << "the output keeps asking for input";
            return JPEG_SUSPENDED;
        }
        if (s->consumeResult >= 0) return s->consumeResult;
        return c->coef->consume_data(c);
    }

    BackendObject obj_;
    jpeg_entropy_decoder entropy_{};
    jpeg_inverse_dct idct_{};
    jpeg_input_controller inputctl_{};
    std::vector<SampleRows> outputs_;
    std::vector<JSAMPARRAY> image_;
    std::vector<int> scanComponents_;
};

// Every real block of the listed components exactly once, padding blocks
// not at all, each with the code of the MCU that covers it.
void expectAllBlocks(CoefRun& run, const std::map<Position, CoefRun::Transform>& placed,
                     const std::vector<int>& components) {
    size_t expected = 0;
    for (int ci : components) {
        const jpeg_component_info& comp = run.cinfo().comp_info[ci];
        if (!comp.component_needed) continue;
        expected += size_t{comp.width_in_blocks} * comp.height_in_blocks;
        for (JDIMENSION by = 0; by < comp.height_in_blocks; ++by) {
            for (JDIMENSION bx = 0; bx < comp.width_in_blocks; ++bx) {
                const Position p{ci, static_cast<int>(by), static_cast<int>(bx)};
                auto it = placed.find(p);
                if (it == placed.end()) {
                    ADD_FAILURE() << "block " << ci << "/" << by << "/" << bx << " never transformed";
                    continue;
                }
                EXPECT_EQ(it->second.coefs[0], run.expectedCode(p, components))
                    << "block " << ci << "/" << by << "/" << bx;
            }
        }
    }
    EXPECT_EQ(placed.size(), expected) << "blocks outside the picture transformed";
}

// ---------------------------------------------------------------- single scan

struct OnePassCase {
    const char* name;
    JDIMENSION width, height;
    std::vector<ComponentShape> shapes;
    std::map<long, int> refusals;  // after n good MCUs, refuse this often
    std::vector<int> unneeded;
    friend void PrintTo(const OnePassCase& c, std::ostream* out) { *out << c.name; }
};

class CoefOnePass : public testing::TestWithParam<OnePassCase> {};

TEST_P(CoefOnePass, TransformsEveryRealBlockOnceAndRetriesRefusedMcus) {
    const OnePassCase& p = GetParam();
    CoefRun run(p.width, p.height, p.shapes);
    for (int ci : p.unneeded) run.cinfo().comp_info[ci].component_needed = 0;
    run.init(false);
    std::vector<int> all;
    for (size_t ci = 0; ci < p.shapes.size(); ++ci) all.push_back(static_cast<int>(ci));
    run.scan(all);
    run.refusals = p.refusals;

    std::map<Position, CoefRun::Transform> placed;
    int suspended = 0;
    const JDIMENSION rows = run.cinfo().total_iMCU_rows;
    for (JDIMENSION row = 0; row < rows;) {
        const long attemptsBefore = run.attempts, decodedBefore = run.decoded;
        const int result = run.output();
        if (result == JPEG_SUSPENDED) {
            ++suspended;
            // Only the refused MCU was tried again; nothing moved on.
            EXPECT_EQ(run.attempts, attemptsBefore + (run.decoded - decodedBefore) + 1);
            EXPECT_EQ(run.cinfo().output_iMCU_row, row);
            EXPECT_EQ(run.cinfo().input_iMCU_row, row);
            ASSERT_LT(suspended, 100);
        } else {
            EXPECT_EQ(result, row + 1 < rows ? JPEG_ROW_COMPLETED : JPEG_SCAN_COMPLETED) << "iMCU row " << row;
            EXPECT_EQ(run.finishCalls, row + 1 < rows ? 0 : 1);
            ++row;
            EXPECT_EQ(run.cinfo().output_iMCU_row, row);
        }
        // The blocks of the iMCU row so far, placed as of this row.
        for (auto& [pos, t] : run.placed(row - (result == JPEG_SUSPENDED ? 0 : 1))) {
            EXPECT_TRUE(placed.emplace(pos, t).second) << "block transformed twice";
        }
    }
    int refusalsWanted = 0;
    for (auto [at, count] : p.refusals) refusalsWanted += count;
    EXPECT_EQ(suspended, refusalsWanted);
    EXPECT_EQ(run.decoded, static_cast<long>(run.cinfo().MCUs_per_row) * run.cinfo().MCU_rows_in_scan);
    expectAllBlocks(run, placed, all);
}

INSTANTIATE_TEST_SUITE_P(
    JpegCoefController, CoefOnePass,
    testing::Values(
        OnePassCase{"grey_17x9", 17, 9, {{1, 1}}, {}, {}},
        OnePassCase{"grey_two_by_two_sampled", 17, 20, {{2, 2}}, {}, {}},
        OnePassCase{"yuv420_17x9", 17, 9, {{2, 2}, {1, 1}, {1, 1}}, {}, {}},
        OnePassCase{"yuv420_40x40_refusals", 40, 40, {{2, 2}, {1, 1}, {1, 1}}, {{0, 1}, {4, 3}, {5, 1}, {8, 2}}, {}},
        OnePassCase{"yuv422_33x17", 33, 17, {{2, 1}, {1, 1}, {1, 1}}, {{3, 1}}, {}},
        OnePassCase{"yuv411_17x9", 17, 9, {{4, 1}, {1, 1}, {1, 1}}, {}, {}},
        OnePassCase{"yuv440_9x33", 9, 33, {{1, 2}, {1, 1}, {1, 1}}, {{2, 1}}, {}},
        OnePassCase{"grey_output_of_yuv420", 17, 25, {{2, 2}, {1, 1}, {1, 1}}, {{1, 1}}, {1, 2}},
        OnePassCase{"unneeded_blocks_stepped_over", 17, 25, {{2, 2}, {1, 1}, {1, 1}}, {}, {1}},
        OnePassCase{"cmyk_1x1", 1, 1, {{1, 1}, {1, 1}, {1, 1}, {1, 1}}, {{0, 2}}, {}}),
    [](const testing::TestParamInfo<OnePassCase>& info) { return std::string(info.param.name); });

TEST(JpegCoefController, AnMcuRefusedForeverYieldsNoRowsAndNoProgress) {
    CoefRun run(16, 16, {{1, 1}});
    run.init(false);
    run.scan({0});
    run.refusals = {{1, 1000000}};  // the second MCU of the first row
    for (int call = 0; call < 5; ++call) {
        const long before = run.attempts;
        EXPECT_EQ(run.output(), JPEG_SUSPENDED);
        EXPECT_EQ(run.attempts, before + (call == 0 ? 2 : 1));
        EXPECT_EQ(run.decoded, 1);
    }
    EXPECT_EQ(run.cinfo().input_iMCU_row, 0u);
    EXPECT_EQ(run.cinfo().output_iMCU_row, 0u);
    // The first MCU went to the IDCT when it was decoded; the refused one
    // never does.
    EXPECT_EQ(run.placed(0).size(), 1u);
}

TEST(JpegCoefController, ScanLayoutsThatDoNotFitDoNoWork) {
    struct Spoil {
        const char* name;
        void (*apply)(jpeg_decompress_struct&);
    };
    const Spoil spoils[] = {
        {"too many blocks", [](jpeg_decompress_struct& c) { c.blocks_in_MCU = D_MAX_BLOCKS_IN_MCU + 1; }},
        {"block count off", [](jpeg_decompress_struct& c) { c.blocks_in_MCU = 5; }},
        {"no components", [](jpeg_decompress_struct& c) { c.comps_in_scan = 0; }},
        {"missing component", [](jpeg_decompress_struct& c) { c.cur_comp_info[1] = nullptr; }},
        {"component index off", [](jpeg_decompress_struct& c) { c.cur_comp_info[1]->component_index = 7; }},
        {"MCU wider than sampled", [](jpeg_decompress_struct& c) { c.cur_comp_info[0]->MCU_width = 3; }},
        {"MCU columns beyond the blocks", [](jpeg_decompress_struct& c) { c.MCUs_per_row = 9; }},
        {"last row too tall", [](jpeg_decompress_struct& c) { c.cur_comp_info[0]->last_row_height = 3; }},
        {"no iMCU rows", [](jpeg_decompress_struct& c) { c.total_iMCU_rows = 0; }},
    };
    for (bool full : {false, true}) {
        for (const Spoil& s : spoils) {
            CoefRun run(17, 9, {{2, 2}, {1, 1}, {1, 1}});
            run.init(full);
            run.object().setScan({0, 1, 2});
            s.apply(run.cinfo());
            run.cinfo().coef->start_input_pass(&run.cinfo());
            const int result = full ? run.cinfo().coef->consume_data(&run.cinfo()) : run.output();
            EXPECT_EQ(result, JPEG_SUSPENDED) << s.name;
            EXPECT_EQ(run.attempts, 0) << s.name;
            EXPECT_TRUE(run.transforms.empty()) << s.name;
        }
    }
}

TEST(JpegCoefController, NoModuleForUnusableFrames) {
    for (int count : {0, MAX_COMPONENTS + 1}) {
        BackendObject obj;
        obj.setFrame(8, 8, {{1, 1}});
        obj.cinfo.num_components = count;
        jinit_d_coef_controller(&obj.cinfo, 0);
        EXPECT_EQ(obj.cinfo.coef, nullptr) << count << " components";
    }
    BackendObject obj;
    obj.setFrame(8, 8, {{1, 1}});
    obj.component(0).v_samp_factor = 0;
    jinit_d_coef_controller(&obj.cinfo, 1);
    EXPECT_EQ(obj.cinfo.coef, nullptr) << "sampling factor 0";
}

// ---------------------------------------------------------------- multiple scans

// Consumes every scan given (each a list of components) into the arrays,
// as the input controller would before output starts.
void consumeScans(CoefRun& run, const std::vector<std::vector<int>>& scans) {
    for (const auto& components : scans) {
        run.scan(components);
        run.decoded = 0;
        ++run.cinfo().input_scan_number;
        for (int guard = 0; guard < 1000; ++guard) {
            const int result = run.cinfo().coef->consume_data(&run.cinfo());
            ASSERT_NE(result, JPEG_SUSPENDED);
            if (result == JPEG_SCAN_COMPLETED) break;
        }
    }
}

TEST(JpegCoefController, MultiScanOutputTransformsWhatEachScanStored) {
    CoefRun run(40, 25, {{2, 2}, {1, 1}, {1, 1}});
    run.init(true);
    consumeScans(run, {{0}, {1, 2}});
    EXPECT_EQ(run.finishCalls, 2);
    run.cinfo().output_scan_number = run.cinfo().input_scan_number;
    run.cinfo().coef->start_output_pass(&run.cinfo());
    std::map<Position, CoefRun::Transform> placed;
    const JDIMENSION rows = run.cinfo().total_iMCU_rows;
    for (JDIMENSION row = 0; row < rows; ++row) {
        EXPECT_EQ(run.output(), row + 1 < rows ? JPEG_ROW_COMPLETED : JPEG_SCAN_COMPLETED);
        for (auto& [pos, t] : run.placed(row)) placed.emplace(pos, t);
    }
    EXPECT_EQ(run.consumeCalls, 0);
    // Component 0 from its own scan, 1 and 2 from the interleaved one.
    std::map<Position, CoefRun::Transform> luma, chroma;
    for (auto& [pos, t] : placed) (std::get<0>(pos) == 0 ? luma : chroma).emplace(pos, t);
    run.object().setScan({0});
    expectAllBlocks(run, luma, {0});
    run.object().setScan({1, 2});
    expectAllBlocks(run, chroma, {1, 2});
}

TEST(JpegCoefController, OutputWaitsForInputRowByRow) {
    CoefRun run(16, 48, {{1, 1}, {1, 1}});
    run.init(true);
    run.scan({0, 1});
    run.cinfo().input_scan_number = run.cinfo().output_scan_number = 1;
    run.cinfo().coef->start_output_pass(&run.cinfo());
    run.refusals = {{4, 1}};  // the third iMCU row's first MCU is refused once
    for (JDIMENSION row = 0, calls = 0; row < 6 && calls < 20; ++calls) {
        const int result = run.output();
        if (result == JPEG_SUSPENDED) {
            EXPECT_EQ(row, 2u);
            EXPECT_EQ(run.cinfo().output_iMCU_row, 2u);
            EXPECT_TRUE(run.transforms.empty());
            continue;
        }
        ++row;
        // Input one iMCU row ahead of what was output, no further.
        EXPECT_EQ(run.cinfo().input_iMCU_row, row) << "after output row " << row - 1;
        run.placed(row - 1);
    }
    EXPECT_EQ(run.consumeCalls, 7);
    EXPECT_EQ(run.finishCalls, 1);
}

TEST(JpegCoefController, OutputStopsWaitingAtTheEndOfTheImage) {
    CoefRun run(16, 16, {{1, 1}});
    run.init(true);
    run.scan({0});
    run.cinfo().input_scan_number = run.cinfo().output_scan_number = 1;
    run.cinfo().coef->start_output_pass(&run.cinfo());
    // The input has hit the end of the image without finishing the scan:
    // no more input will come, and the blocks not read stay zero.
    run.consumeResult = JPEG_REACHED_EOI;
    jpeg_input_controller* inputctl = run.cinfo().inputctl;
    inputctl->eoi_reached = 1;
    EXPECT_EQ(run.output(), JPEG_ROW_COMPLETED);
    EXPECT_EQ(run.placed(0).size(), 2u);
    EXPECT_EQ(run.output(), JPEG_SCAN_COMPLETED);
    EXPECT_EQ(run.placed(1).size(), 2u);
    EXPECT_EQ(run.consumeCalls, 0);
}

JBLOCKARRAY refuseAccess(j_common_ptr, jvirt_barray_ptr, JDIMENSION, JDIMENSION, boolean) { return nullptr; }

TEST(JpegCoefController, ArraysItCannotReachDoNoWork) {
    CoefRun run(16, 16, {{1, 1}, {1, 1}});
    run.init(true);
    run.scan({0, 1});
    auto saved = run.cinfo().mem->access_virt_barray;
    run.cinfo().mem->access_virt_barray = refuseAccess;
    EXPECT_EQ(run.cinfo().coef->consume_data(&run.cinfo()), JPEG_SUSPENDED);
    EXPECT_EQ(run.attempts, 0);
    EXPECT_EQ(run.cinfo().input_iMCU_row, 0u);

    run.cinfo().mem->access_virt_barray = saved;
    consumeScans(run, {{0, 1}});
    run.cinfo().output_scan_number = run.cinfo().input_scan_number;
    run.cinfo().coef->start_output_pass(&run.cinfo());
    run.cinfo().mem->access_virt_barray = refuseAccess;
    EXPECT_EQ(run.output(), JPEG_SUSPENDED);
    EXPECT_TRUE(run.transforms.empty());
    EXPECT_EQ(run.cinfo().output_iMCU_row, 0u);
    run.cinfo().mem->access_virt_barray = saved;
    EXPECT_EQ(run.output(), JPEG_ROW_COMPLETED);
}

// ---------------------------------------------------------------- block smoothing

// A progressive picture of one component, 3 blocks across and `rows`
// down, whose blocks hold only the given DC values (and AC01 of the
// middle block set to 5), with coef_bits as given; output with smoothing
// requested.
struct Smoothing {
    explicit Smoothing(int rows, int cols = 3) : run(cols * 8, rows * 8, {{1, 1}}) {
        run.cinfo().progressive_mode = 1;
        run.cinfo().do_block_smoothing = 1;
        for (int i = 0; i < DCTSIZE2; ++i) table.quantval[i] = static_cast<UINT16>(2 + i);
        run.component(0).quant_table = &table;
        run.cinfo().coef_bits = bits;
        run.init(true);
        run.scan({0});
        run.cinfo().input_scan_number = run.cinfo().output_scan_number = 1;
        run.cinfo().inputctl->eoi_reached = 1;
    }
    void setDc(const std::vector<std::vector<int>>& dc) {
        for (size_t by = 0; by < dc.size(); ++by) {
            JBLOCKARRAY row = run.cinfo().mem->access_virt_barray(run.object().common(), run.cinfo().coef->coef_arrays[0],
                                                                  static_cast<JDIMENSION>(by), 1, 1);
            ASSERT_NE(row, nullptr);
            for (size_t bx = 0; bx < dc[by].size(); ++bx) row[0][bx][0] = static_cast<JCOEF>(dc[by][bx]);
        }
        middle = {static_cast<int>(dc.size() / 2), static_cast<int>(dc[0].size() / 2)};
        JBLOCKARRAY row = run.cinfo().mem->access_virt_barray(run.object().common(), run.cinfo().coef->coef_arrays[0],
                                                              static_cast<JDIMENSION>(middle.first), 1, 1);
        row[0][middle.second][1] = 5;
    }
    std::map<Position, CoefRun::Transform> output() {
        run.cinfo().coef->start_output_pass(&run.cinfo());
        std::map<Position, CoefRun::Transform> placed;
        for (JDIMENSION row = 0; row < run.cinfo().total_iMCU_rows; ++row) {
            EXPECT_NE(run.output(), JPEG_SUSPENDED);
            for (auto& [pos, t] : run.placed(row)) placed.emplace(pos, t);
        }
        return placed;
    }

    CoefRun run;
    JQUANT_TBL table{};
    int bits[1][DCTSIZE2] = {};
    std::pair<int, int> middle;
};

// The estimate of a coefficient from a weighted sum of DC differences:
// num = weight * Q00 * differences, rounded to the nearest multiple of
// the coefficient's quantizer (halves away from zero), kept below 2^Al
// in magnitude when Al > 0.
int estimate(long num, long q, int Al) {
    long pred = (q * 128 + (num < 0 ? -num : num)) / (q * 256);
    if (Al > 0 && pred >= (1L << Al)) pred = (1L << Al) - 1;
    return static_cast<int>(num < 0 ? -pred : pred);
}

TEST(JpegCoefController, SmoothingEstimatesUnknownLowFrequencies) {
    Smoothing s(3);
    s.bits[0][0] = 0;                                         // DC known
    const int al[6] = {0, 2, 0, -1, 1, 4};                    // AC01 2 bits short, AC10 exact, AC20 unseen, ...
    for (int k = 1; k <= 5; ++k) s.bits[0][k] = al[k];
    const std::vector<std::vector<int>> dc = {{100, -40, 7}, {300, 20, -150}, {-90, 60, 33}};
    s.setDc(dc);
    const auto placed = s.output();
    ASSERT_EQ(placed.size(), 9u);
    auto DC = [&](int y, int x) { return dc[std::clamp(y, 0, 2)][std::clamp(x, 0, 2)]; };
    const long Q00 = 2;
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 3; ++x) {
            const JCOEF* c = placed.at({0, y, x}).coefs;
            const std::string at = "block " + std::to_string(y) + "," + std::to_string(x);
            EXPECT_EQ(c[0], DC(y, x)) << at;
            const bool middle = y == 1 && x == 1;
            // AC01: from the left and right neighbours; the middle block
            // already has a nonzero AC01 and keeps it.
            EXPECT_EQ(c[1], middle ? 5 : estimate(36 * Q00 * (DC(y, x - 1) - DC(y, x + 1)), 3, al[1])) << at;
            EXPECT_EQ(c[8], 0) << at;  // exact already: no estimate
            EXPECT_EQ(c[16], estimate(9 * Q00 * (DC(y - 1, x) + DC(y + 1, x) - 2 * DC(y, x)), 18, al[3])) << at;
            EXPECT_EQ(c[9],
                      estimate(5 * Q00 * (DC(y - 1, x - 1) - DC(y - 1, x + 1) - DC(y + 1, x - 1) + DC(y + 1, x + 1)),
                               11, al[4]))
                << at;
            EXPECT_EQ(c[2], estimate(9 * Q00 * (DC(y, x - 1) + DC(y, x + 1) - 2 * DC(y, x)), 4, al[5])) << at;
        }
    }
    // The stored blocks are not changed.
    JBLOCKARRAY row =
        s.run.cinfo().mem->access_virt_barray(s.run.object().common(), s.run.cinfo().coef->coef_arrays[0], 0, 1, 0);
    EXPECT_EQ(row[0][0][1], 0);
}

TEST(JpegCoefController, SmoothingAcrossTallPicturesAndSingleColumns) {
    // Five iMCU rows one block wide: every neighbour outside the picture
    // is the edge block itself.
    Smoothing s(5, 1);
    for (int k = 1; k <= 5; ++k) s.bits[0][k] = -1;
    const std::vector<std::vector<int>> dc = {{10}, {-70}, {400}, {5}, {-1000}};
    s.setDc(dc);
    const auto placed = s.output();
    ASSERT_EQ(placed.size(), 5u);
    auto DC = [&](int y) { return dc[std::clamp(y, 0, 4)][0]; };
    for (int y = 0; y < 5; ++y) {
        const JCOEF* c = placed.at({0, y, 0}).coefs;
        EXPECT_EQ(c[1], y == 2 ? 5 : 0) << y;  // left and right are the block itself
        EXPECT_EQ(c[8], estimate(36 * 2 * (DC(y - 1) - DC(y + 1)), 10, -1)) << y;
        EXPECT_EQ(c[16], estimate(9 * 2 * (DC(y - 1) + DC(y + 1) - 2 * DC(y)), 18, -1)) << y;
        EXPECT_EQ(c[9], 0) << y;
        EXPECT_EQ(c[2], 0) << y;
    }
}

TEST(JpegCoefController, NoSmoothingWhereItCannotOrNeedNotRun) {
    struct Case {
        const char* name;
        void (*apply)(Smoothing&);
    };
    const Case cases[] = {
        {"every low frequency known exactly", [](Smoothing&) {}},
        {"not asked for",
         [](Smoothing& s) {
             s.bits[0][3] = -1;
             s.run.cinfo().do_block_smoothing = 0;
         }},
        {"sequential file",
         [](Smoothing& s) {
             s.bits[0][3] = -1;
             s.run.cinfo().progressive_mode = 0;
         }},
        {"DC not seen",
         [](Smoothing& s) {
             s.bits[0][3] = -1;
             s.bits[0][0] = -1;
         }},
        {"zero quantizer",
         [](Smoothing& s) {
             s.bits[0][3] = -1;
             s.table.quantval[9] = 0;
         }},
        {"no quantization table",
         [](Smoothing& s) {
             s.bits[0][3] = -1;
             s.run.component(0).quant_table = nullptr;
         }},
        {"no coefficient bits",
         [](Smoothing& s) {
             s.bits[0][3] = -1;
             s.run.cinfo().coef_bits = nullptr;
         }},
    };
    for (const Case& c : cases) {
        Smoothing s(3);
        c.apply(s);
        s.setDc({{100, -40, 7}, {300, 20, -150}, {-90, 60, 33}});
        for (const auto& [pos, t] : s.output()) {
            const bool middle = std::get<1>(pos) == 1 && std::get<2>(pos) == 1;
            EXPECT_EQ(t.coefs[1], middle ? 5 : 0) << c.name;
            EXPECT_EQ(t.coefs[16], 0) << c.name;
        }
    }
}

}  // namespace
}  // namespace zol::test
