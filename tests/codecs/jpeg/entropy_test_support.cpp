#include "entropy_test_support.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ostream>

namespace zol::entropytest {

std::ostream& operator<<(std::ostream& os, const Message& m) {
    return os << "{level " << m.level << ", code " << m.code << ", " << m.p0 << ", " << m.p1 << "}";
}

// ---------------------------------------------------------------- tables

const TableDef& dcLuminance() {
    static const TableDef def{{0, 0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0},
                              {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}};
    return def;
}

const TableDef& dcChrominance() {
    static const TableDef def{{0, 0, 3, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0},
                              {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}};
    return def;
}

const TableDef& acLuminance() {
    static const TableDef def{
        {0, 0, 2, 1, 3, 3, 2, 4, 3, 5, 5, 4, 4, 0, 0, 1, 0x7d},
        {0x01, 0x02, 0x03, 0x00, 0x04, 0x11, 0x05, 0x12, 0x21, 0x31, 0x41, 0x06, 0x13, 0x51, 0x61, 0x07, 0x22, 0x71,
         0x14, 0x32, 0x81, 0x91, 0xa1, 0x08, 0x23, 0x42, 0xb1, 0xc1, 0x15, 0x52, 0xd1, 0xf0, 0x24, 0x33, 0x62, 0x72,
         0x82, 0x09, 0x0a, 0x16, 0x17, 0x18, 0x19, 0x1a, 0x25, 0x26, 0x27, 0x28, 0x29, 0x2a, 0x34, 0x35, 0x36, 0x37,
         0x38, 0x39, 0x3a, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x4a, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59,
         0x5a, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6a, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7a, 0x83,
         0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8a, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99, 0x9a, 0xa2, 0xa3,
         0xa4, 0xa5, 0xa6, 0xa7, 0xa8, 0xa9, 0xaa, 0xb2, 0xb3, 0xb4, 0xb5, 0xb6, 0xb7, 0xb8, 0xb9, 0xba, 0xc2, 0xc3,
         0xc4, 0xc5, 0xc6, 0xc7, 0xc8, 0xc9, 0xca, 0xd2, 0xd3, 0xd4, 0xd5, 0xd6, 0xd7, 0xd8, 0xd9, 0xda, 0xe1, 0xe2,
         0xe3, 0xe4, 0xe5, 0xe6, 0xe7, 0xe8, 0xe9, 0xea, 0xf1, 0xf2, 0xf3, 0xf4, 0xf5, 0xf6, 0xf7, 0xf8, 0xf9, 0xfa}};
    return def;
}

CodeTable codesOf(const TableDef& def) {
    CodeTable codes{};
    uint32_t code = 0;
    size_t index = 0;
    for (int length = 1; length <= 16; length++) {
        for (int i = 0; i < def.bits[length]; i++) {
            if (index < def.vals.size()) codes[def.vals[index]] = {code, length};
            index++;
            code++;
        }
        code <<= 1;
    }
    return codes;
}

const std::array<int, 64>& zigzag() {
    static const std::array<int, 64> order = [] {
        std::array<int, 64> z{};
        int k = 0;
        for (int sum = 0; sum < 15; sum++) {
            const int lo = std::max(0, sum - 7);
            const int hi = std::min(sum, 7);
            if (sum % 2 == 0) {
                for (int row = hi; row >= lo; row--) z[k++] = row * 8 + (sum - row);
            } else {
                for (int row = lo; row <= hi; row++) z[k++] = row * 8 + (sum - row);
            }
        }
        return z;
    }();
    return order;
}

// ---------------------------------------------------------------- encoder

void BitWriter::put(uint32_t value, int nbits) {
    for (int i = nbits - 1; i >= 0; i--) {
        acc_ = (acc_ << 1) | ((value >> i) & 1u);
        accBits_++;
        bits_++;
        if (accBits_ == 8) {
            out_.push_back(static_cast<uint8_t>(acc_));
            if (acc_ == 0xFF) out_.push_back(0x00);
            acc_ = 0;
            accBits_ = 0;
        }
    }
}

void BitWriter::putBits(const std::string& bits) {
    for (char c : bits) put(c == '1' ? 1u : 0u, 1);
}

void BitWriter::putCode(const CodeTable& codes, int symbol) {
    const Code& c = codes[static_cast<size_t>(symbol) & 0xFF];
    if (c.length == 0) {
        ADD_FAILURE() << "symbol 0x" << std::hex << symbol << " has no code";
        return;
    }
    put(c.bits, c.length);
}

void BitWriter::flush() {
    while (accBits_ != 0) {
        acc_ = (acc_ << 1) | 1u;
        accBits_++;
        if (accBits_ == 8) {
            out_.push_back(static_cast<uint8_t>(acc_));
            if (acc_ == 0xFF) out_.push_back(0x00);
            acc_ = 0;
            accBits_ = 0;
        }
    }
    bits_ = out_.size() * 8;  // counts from here on start at a byte boundary
}

void BitWriter::raw(std::initializer_list<uint8_t> bytes) {
    EXPECT_EQ(accBits_, 0) << "raw bytes written in the middle of a byte";
    out_.insert(out_.end(), bytes.begin(), bytes.end());
    bits_ = out_.size() * 8;
}

int category(int v) {
    int a = v < 0 ? -v : v;
    int n = 0;
    while (a) {
        n++;
        a >>= 1;
    }
    return n;
}

uint32_t magnitudeBits(int v, int cat) {
    return static_cast<uint32_t>(v >= 0 ? v : v + (1 << cat) - 1) & ((1u << cat) - 1u);
}

void encodeSequentialBlock(BitWriter& w, const CodeTable& dc, const CodeTable& ac, int dcDiff,
                           const std::vector<Coef>& acs) {
    const int dcCat = category(dcDiff);
    w.putCode(dc, dcCat);
    w.put(magnitudeBits(dcDiff, dcCat), dcCat);
    int last = 0;
    for (const Coef& c : acs) {
        int run = c.k - last - 1;
        while (run > 15) {
            w.putCode(ac, 0xF0);
            run -= 16;
        }
        const int cat = category(c.value);
        w.putCode(ac, (run << 4) | cat);
        w.put(magnitudeBits(c.value, cat), cat);
        last = c.k;
    }
    if (last < 63) w.putCode(ac, 0x00);
}

// ---------------------------------------------------------------- source

namespace {

const JOCTET syntheticEoi[2] = {0xFF, 0xD9};

MemorySource* sourceOf(j_decompress_ptr cinfo) { return reinterpret_cast<MemorySource*>(cinfo->src); }

void initSource(j_decompress_ptr) {}
void termSource(j_decompress_ptr) {}
void skipInputData(j_decompress_ptr, long) {}
boolean resyncToRestart(j_decompress_ptr, int) { return 1; }

boolean fillInputBuffer(j_decompress_ptr cinfo) {
    MemorySource* s = sourceOf(cinfo);
    s->fills++;
    const size_t limit = std::min(s->available, s->data.size());
    if (s->handedOut < limit) {
        const size_t n = std::min(s->chunk, limit - s->handedOut);
        s->pub.next_input_byte = s->data.data() + s->handedOut;
        s->pub.bytes_in_buffer = n;
        s->handedOut += n;
        return 1;
    }
    if (s->handedOut < s->data.size()) {
        s->suspensions++;
        return 0;
    }
    if (s->end == MemorySource::End::SyntheticEoi) {
        s->pub.next_input_byte = syntheticEoi;
        s->pub.bytes_in_buffer = 2;
        cinfo->endOfDataFlag = 1;
    } else {
        s->pub.next_input_byte = s->data.data() + s->data.size();
        s->pub.bytes_in_buffer = 0;
    }
    return 1;
}

// Reads one byte through the source for the restart stand-in.
bool sourceByte(j_decompress_ptr cinfo, int& byte) {
    jpeg_source_mgr* src = cinfo->src;
    if (src->bytes_in_buffer == 0) {
        if (!src->fill_input_buffer(cinfo) || src->bytes_in_buffer == 0) return false;
    }
    src->bytes_in_buffer--;
    byte = *src->next_input_byte++;
    return true;
}

boolean readRestartMarker(j_decompress_ptr cinfo) {
    auto* r = reinterpret_cast<RestartReader*>(cinfo->marker);
    if (r->fail) return 0;
    if (cinfo->unread_marker == 0) {
        int c = 0;
        for (;;) {
            if (!sourceByte(cinfo, c)) return 0;
            if (c != 0xFF) continue;
            do {
                if (!sourceByte(cinfo, c)) return 0;
            } while (c == 0xFF);
            if (c != 0) break;
        }
        cinfo->unread_marker = c;
    }
    r->seen.push_back(cinfo->unread_marker);
    if (cinfo->unread_marker == JPEG_RST0 + r->pub.next_restart_num) cinfo->unread_marker = 0;
    r->pub.next_restart_num = (r->pub.next_restart_num + 1) & 7;
    return 1;
}

void recordMessage(j_common_ptr cinfo, int level) {
    auto* sink = static_cast<std::vector<Message>*>(cinfo->client_data);
    sink->push_back({level, cinfo->err->msg_code, cinfo->err->msg_parm.i[0], cinfo->err->msg_parm.i[1]});
    // Parameters are left over from earlier messages unless cleared; a
    // message without parameters then records zeroes.
    std::memset(&cinfo->err->msg_parm, 0, sizeof(cinfo->err->msg_parm));
}

}  // namespace

void MemorySource::attach(j_decompress_ptr cinfo, std::vector<uint8_t> bytes) {
    data = std::move(bytes);
    handedOut = 0;
    fills = 0;
    suspensions = 0;
    pub.next_input_byte = nullptr;
    pub.bytes_in_buffer = 0;
    pub.init_source = initSource;
    pub.fill_input_buffer = fillInputBuffer;
    pub.skip_input_data = skipInputData;
    pub.resync_to_restart = resyncToRestart;
    pub.term_source = termSource;
    cinfo->src = &pub;
}

size_t MemorySource::position() const {
    const JOCTET* p = pub.next_input_byte;
    if (p && p >= data.data() && p <= data.data() + data.size()) return static_cast<size_t>(p - data.data());
    return p ? data.size() : 0;
}

void RestartReader::attach(j_decompress_ptr cinfo) {
    pub.read_restart_marker = readRestartMarker;
    pub.next_restart_num = 0;
    pub.discarded_bytes = 0;
    cinfo->marker = &pub;
}

// ---------------------------------------------------------------- object

DecoderHarness::DecoderHarness() {
    std::memset(&cinfo, 0, sizeof(cinfo));
    cinfo.err = jpeg_std_error(&jerr);
    jerr.emit_message = recordMessage;
    cinfo.client_data = &messages;
    cinfo.is_decompressor = 1;
    jinit_memory_mgr(reinterpret_cast<j_common_ptr>(&cinfo));
    EXPECT_NE(cinfo.mem, nullptr);
    source.attach(&cinfo, {});
    restarts.attach(&cinfo);
    cinfo.Ss = 0;
    cinfo.Se = 63;
    setComponents(1);
    setScan({{1, 1}});
}

DecoderHarness::~DecoderHarness() { jpeg_destroy(reinterpret_cast<j_common_ptr>(&cinfo)); }

JHUFF_TBL* DecoderHarness::defineTable(bool dc, int number, const TableDef& def) {
    JHUFF_TBL*& slot = dc ? cinfo.dc_huff_tbl_ptrs[number] : cinfo.ac_huff_tbl_ptrs[number];
    if (!slot) slot = jpeg_alloc_huff_table(reinterpret_cast<j_common_ptr>(&cinfo));
    std::memset(slot->bits, 0, sizeof(slot->bits));
    std::memset(slot->huffval, 0, sizeof(slot->huffval));
    std::copy(def.bits.begin(), def.bits.end(), slot->bits);
    std::copy(def.vals.begin(), def.vals.begin() + std::min<size_t>(def.vals.size(), 256), slot->huffval);
    return slot;
}

void DecoderHarness::setComponents(int count) {
    components.assign(static_cast<size_t>(count), jpeg_component_info{});
    for (int i = 0; i < count; i++) {
        jpeg_component_info& c = components[static_cast<size_t>(i)];
        c.component_id = i + 1;
        c.component_index = i;
        c.h_samp_factor = c.v_samp_factor = 1;
        c.DCT_scaled_size = DCTSIZE;
        c.component_needed = 1;
    }
    cinfo.num_components = count;
    cinfo.comp_info = components.data();
}

void DecoderHarness::setScan(const std::vector<std::pair<int, int>>& sampling, const std::vector<int>& frameIndices) {
    cinfo.comps_in_scan = static_cast<int>(sampling.size());
    cinfo.blocks_in_MCU = 0;
    for (size_t ci = 0; ci < sampling.size(); ci++) {
        const int index = frameIndices.empty() ? static_cast<int>(ci) : frameIndices[ci];
        jpeg_component_info* comp = &components[static_cast<size_t>(index)];
        cinfo.cur_comp_info[ci] = comp;
        comp->MCU_width = sampling[ci].first;
        comp->MCU_height = sampling[ci].second;
        comp->MCU_blocks = comp->MCU_width * comp->MCU_height;
        for (int b = 0; b < comp->MCU_blocks; b++) cinfo.MCU_membership[cinfo.blocks_in_MCU++] = static_cast<int>(ci);
    }
}

bitread_working_state DecoderHarness::reader() {
    bitread_perm_state perm{0, 0};
    bitread_working_state br{};
    EXPECT_TRUE(bitread_load_state(&cinfo, perm, br));
    return br;
}

size_t DecoderHarness::offsetOf(const bitread_working_state& br) const {
    const JOCTET* p = br.next_input_byte;
    const JOCTET* begin = source.data.data();
    if (p && p >= begin && p <= begin + source.data.size()) return static_cast<size_t>(p - begin);
    return p ? source.data.size() : 0;
}

long DecoderHarness::consumedBits(const bitread_working_state& br) const {
    // Stuffed zero bytes carry no bits.
    const size_t end = offsetOf(br);
    long dataBytes = 0;
    for (size_t i = 0; i < end; i++) {
        if (!(i > 0 && source.data[i] == 0x00 && source.data[i - 1] == 0xFF)) dataBytes++;
    }
    return dataBytes * 8 - br.bits_left;
}

}  // namespace zol::entropytest
