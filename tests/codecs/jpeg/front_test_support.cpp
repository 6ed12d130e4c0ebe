#include "front_test_support.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <utility>

#include "codecs/jpeg/jpeg_client_source.h"
#include "json_reader.h"

namespace zol::fronttest {

Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}

Bytes marker(int code) { return {0xFF, static_cast<uint8_t>(code)}; }

Bytes segment(int code, const Bytes& payload) {
    const size_t length = payload.size() + 2;
    Bytes out;
    out.reserve(length + 2);
    out.push_back(0xFF);
    out.push_back(static_cast<uint8_t>(code));
    out.push_back(static_cast<uint8_t>(length >> 8));
    out.push_back(static_cast<uint8_t>(length));
    for (const uint8_t b : payload) out.push_back(b);
    return out;
}

Bytes soi() { return marker(0xD8); }
Bytes eoi() { return marker(0xD9); }

Bytes jfif(int unit, int xDensity, int yDensity, int major, int minor) {
    return segment(0xE0, {'J', 'F', 'I', 'F', 0, static_cast<uint8_t>(major), static_cast<uint8_t>(minor),
                          static_cast<uint8_t>(unit), static_cast<uint8_t>(xDensity >> 8),
                          static_cast<uint8_t>(xDensity), static_cast<uint8_t>(yDensity >> 8),
                          static_cast<uint8_t>(yDensity), 0, 0});
}

Bytes adobe(int transform) {
    return segment(0xEE, {'A', 'd', 'o', 'b', 'e', 0, 100, 0, 0, 0, 0, static_cast<uint8_t>(transform)});
}

Bytes dqtBody(int table, int first, bool sixteenBit) {
    Bytes out = {static_cast<uint8_t>((sixteenBit ? 0x10 : 0) | table)};
    for (int k = 0; k < DCTSIZE2; ++k) {
        const int value = first + k;
        if (sixteenBit) out.push_back(static_cast<uint8_t>(value >> 8));
        out.push_back(static_cast<uint8_t>(value));
    }
    return out;
}

Bytes dqt(int table, int first, bool sixteenBit) { return segment(0xDB, dqtBody(table, first, sixteenBit)); }

Bytes dhtBody(const Huffman& table) {
    Bytes out = {static_cast<uint8_t>(table.index)};
    for (int i = 0; i < 16; ++i) {
        out.push_back(static_cast<uint8_t>(i < static_cast<int>(table.counts.size()) ? table.counts[i] : 0));
    }
    out.insert(out.end(), table.symbols.begin(), table.symbols.end());
    return out;
}

Bytes dht(const Huffman& table) { return segment(0xC4, dhtBody(table)); }

Huffman dcTable(int number) { return {number, {0, 3}, {0x00, 0x01, 0x02}}; }
Huffman acTable(int number) { return {0x10 | number, {0, 2, 1}, {0x01, 0x00, 0x11}}; }

Bytes sof(int code, int width, int height, const std::vector<FrameComponent>& components, int precision) {
    Bytes payload = {static_cast<uint8_t>(precision), static_cast<uint8_t>(height >> 8), static_cast<uint8_t>(height),
                     static_cast<uint8_t>(width >> 8), static_cast<uint8_t>(width),
                     static_cast<uint8_t>(components.size())};
    for (const FrameComponent& c : components) {
        payload.push_back(static_cast<uint8_t>(c.id));
        payload.push_back(static_cast<uint8_t>((c.h << 4) | c.v));
        payload.push_back(static_cast<uint8_t>(c.q));
    }
    return segment(code, payload);
}

Bytes sos(const std::vector<ScanComponent>& components, int ss, int se, int ahal) {
    Bytes payload = {static_cast<uint8_t>(components.size())};
    for (const ScanComponent& c : components) {
        payload.push_back(static_cast<uint8_t>(c.selector));
        payload.push_back(static_cast<uint8_t>((c.dc << 4) | c.ac));
    }
    payload.push_back(static_cast<uint8_t>(ss));
    payload.push_back(static_cast<uint8_t>(se));
    payload.push_back(static_cast<uint8_t>(ahal));
    return segment(0xDA, payload);
}

Bytes dri(int interval) { return segment(0xDD, {static_cast<uint8_t>(interval >> 8), static_cast<uint8_t>(interval)}); }

Bytes grayHeader(int width, int height) {
    return cat({soi(), jfif(0, 1, 1), dqt(0), sof(0xC0, width, height, {{1, 1, 1, 0}}), dht(dcTable(0)),
                dht(acTable(0)), sos({{1, 0, 0}})});
}

Bytes colourHeader(int width, int height, const std::vector<FrameComponent>& components, int sofCode) {
    std::vector<ScanComponent> scan;
    for (const FrameComponent& c : components) scan.push_back({c.id, 0, 0});
    return cat({soi(), jfif(0, 1, 1), dqt(0), dqt(1, 2), sof(sofCode, width, height, components), dht(dcTable(0)),
                dht(acTable(0)), sos(scan)});
}

// ---------------------------------------------------------------- source

const char* endName(End end) {
    switch (end) {
    case End::eoiAndFlag: return "end marker and flag";
    case End::eoiOnly: return "end marker without flag";
    case End::failure: return "failure at the end";
    }
    return "";
}

MemorySource::MemorySource(Bytes data, End end, size_t chunk)
    : data_(std::move(data)), end_(end), chunk_(chunk == 0 ? 1 : chunk) {
    setSourceCalls(manager_, initSource, fillInputBuffer, skipInputData, termSource);
    manager_.owner = this;
}

size_t MemorySource::position() const { return atEnd_ ? data_.size() : handedOut_ - manager_.bytes_in_buffer; }

void MemorySource::initSource(j_decompress_ptr cinfo) { ++static_cast<Manager*>(cinfo->src)->owner->initCalls_; }

boolean MemorySource::fillInputBuffer(j_decompress_ptr cinfo) {
    auto* manager = static_cast<Manager*>(cinfo->src);
    MemorySource& self = *manager->owner;
    ++self.refills_;
    if (self.handedOut_ < self.data_.size()) {
        const size_t n = std::min(self.chunk_, self.data_.size() - self.handedOut_);
        manager->next_input_byte = self.data_.data() + self.handedOut_;
        manager->bytes_in_buffer = n;
        self.handedOut_ += n;
        return 1;
    }
    if (self.data_.empty() || self.end_ == End::failure || self.endRefills_ >= endRefillLimit) return 0;
    ++self.endRefills_;
    self.atEnd_ = true;
    jpegWarn(cinfo, JWRN_JPEG_EOF);
    manager->next_input_byte = self.eoi_;
    manager->bytes_in_buffer = 2;
    if (self.end_ == End::eoiAndFlag) cinfo->endOfDataFlag = 1;
    return 1;
}

// Past the end there is nothing left to skip: the end marker stays.
void MemorySource::skipInputData(j_decompress_ptr cinfo, long count) {
    const MemorySource& self = *static_cast<Manager*>(cinfo->src)->owner;
    skipSourceData(cinfo, count, fillInputBuffer, [&] { return self.atEnd_; });
}

void MemorySource::termSource(j_decompress_ptr cinfo) { ++static_cast<Manager*>(cinfo->src)->owner->termCalls_; }

// ---------------------------------------------------------------- decoder

namespace {
void recordMessage(j_common_ptr cinfo, int level) {
    auto* decoder = static_cast<Decoder*>(cinfo->client_data);
    decoder->messages.push_back({cinfo->err->msg_code, level, cinfo->err->msg_parm.i[0], cinfo->err->msg_parm.i[1]});
}
}  // namespace

Decoder::Decoder() {
    cinfo.err = jpeg_std_error(&err);
    err.emit_message = recordMessage;
    cinfo.client_data = this;
    jpeg_CreateDecompress(&cinfo, JPEG_LIB_VERSION, sizeof cinfo);
}

Decoder::~Decoder() { jpeg_destroy_decompress(&cinfo); }

std::vector<int> Decoder::dispatched() const {
    std::vector<int> codes;
    for (const Message& m : messages) {
        if (m.code == JTRC_MARKER_FOUND) codes.push_back(m.p0);
    }
    return codes;
}

std::vector<Message> Decoder::withCode(int code) const {
    std::vector<Message> out;
    for (const Message& m : messages) {
        if (m.code == code) out.push_back(m);
    }
    return out;
}

// ---------------------------------------------------------------- fixtures

Bytes readFixture(const std::string& name) {
    std::ifstream in(std::string(ZOL_TEST_DATA_DIR) + "/jpeg/" + name, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<FixtureInfo> fixtureManifest() {
    std::ifstream in(std::string(ZOL_TEST_DATA_DIR) + "/jpeg/manifest.json", std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const host::test::Json manifest = host::test::parse_json(text);
    std::vector<FixtureInfo> files;
    for (const host::test::Json& entry : manifest["files"].items) {
        FixtureInfo f;
        f.file = entry["file"].text;
        f.width = static_cast<int>(entry["width"].number);
        f.height = static_cast<int>(entry["height"].number);
        f.components = static_cast<int>(entry["components"].number);
        f.colour = entry["colour_space"].text;
        f.jfif = entry["jfif"].boolean;
        const host::test::Json& adobe = entry["adobe_transform"];
        f.adobeTransform = adobe.kind == host::test::Json::Kind::Null ? -1 : static_cast<int>(adobe.number);
        f.restartInterval = static_cast<int>(entry["restart_interval_mcus"].number);
        f.progressive = entry["progressive"].boolean;
        f.scans = static_cast<int>(entry["scans"].number);
        files.push_back(f);
    }
    return files;
}

}  // namespace zol::fronttest
