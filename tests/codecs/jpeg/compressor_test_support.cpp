/*
 * Compresses a picture in memory through the libjpeg calls and takes finished streams apart so
 * that tests can compare the pieces. encodePicture sets up the compressor, attaches a
 * MemoryDestination and feeds it rows; the codec calls the three destination callbacks, which
 * gather full buffers and the last partial one in `out`. loadPnm and cmykPicture supply the
 * samples. parseSegments splits a stream at its markers, and scanData builds on it to cut out the
 * entropy-coded bytes. Failures show up as empty results, not as exceptions or test failures, so
 * the caller has to check for them.
 */
#include "compressor_test_support.h"

#include <cstddef>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

#include "codecs/jpeg/jpeg_internal.h"

namespace zol::compresstest {

namespace {

// The cast holds only while `pub` is the first member of MemoryDestination, which the constructor
// asserts.
MemoryDestination* destinationOf(j_compress_ptr cinfo) { return reinterpret_cast<MemoryDestination*>(cinfo->dest); }

void initDestination(j_compress_ptr cinfo) {
    MemoryDestination* dest = destinationOf(cinfo);
    dest->pub.next_output_byte = dest->buffer.data();
    dest->pub.free_in_buffer = dest->buffer.size();
    dest->initialised = true;
}

// Returning 0 tells the codec that no room was made, so the buffer has to stay untouched on that
// path. encodePicture leaves `refusals` at 0 and never takes it.
boolean emptyOutputBuffer(j_compress_ptr cinfo) {
    MemoryDestination* dest = destinationOf(cinfo);
    if (dest->refusals > 0) {
        dest->refusals--;
        return 0;
    }
    // The buffer is full by contract, whatever next_output_byte says.
    dest->out.insert(dest->out.end(), dest->buffer.begin(), dest->buffer.end());
    // The codec goes on writing at next_output_byte after a 1, so both fields must describe the
    // empty buffer again.
    dest->pub.next_output_byte = dest->buffer.data();
    dest->pub.free_in_buffer = dest->buffer.size();
    dest->emptied++;
    return 1;
}

// The last buffer is usually only partly filled, so drain() is used here and not the whole-buffer
// copy of emptyOutputBuffer. `terminated` is what tells encodePicture that the stream was
// completed.
void termDestination(j_compress_ptr cinfo) {
    MemoryDestination* dest = destinationOf(cinfo);
    dest->drain();
    dest->terminated = true;
}

// One row of a picture at a time, as the JPEG output client feeds them.
struct CompressObject {
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr err{};
    CompressObject() {
        // The error manager is in place before the create call, so that call already has somewhere
        // to report to.
        cinfo.err = jpeg_std_error(&err);
        jpeg_CreateCompress(&cinfo, JPEG_LIB_VERSION, sizeof cinfo);
    }
    // Runs on every early return of encodePicture, and releases the pooled row array with the
    // object.
    ~CompressObject() { jpeg_destroy_compress(&cinfo); }
    // A copy would keep pointing at the first object's `err`, and the same codec memory would be
    // destroyed twice.
    CompressObject(const CompressObject&) = delete;
    CompressObject& operator=(const CompressObject&) = delete;
};

}  // namespace

MemoryDestination::MemoryDestination(size_t chunk) : buffer(chunk) {
    static_assert(offsetof(MemoryDestination, pub) == 0);
    pub.init_destination = initDestination;
    pub.empty_output_buffer = emptyOutputBuffer;
    pub.term_destination = termDestination;
}

// Takes only the used part: a 64-byte buffer with 20 bytes free yields 44. initDestination must
// have run, because free_in_buffer starts at 0 and would make the whole buffer count as used.
void MemoryDestination::drain() {
    const size_t used = buffer.size() - pub.free_in_buffer;
    out.insert(out.end(), buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(used));
    pub.next_output_byte = buffer.data();
    pub.free_in_buffer = buffer.size();
}

std::string fixturePath(const std::string& name) { return std::string(ZOL_TEST_DATA_DIR) + "/jpeg/" + name; }

// On a missing file, another format, a maxval other than 255 or too few samples, the picture comes
// back with width 0 and no samples. Header comments are not understood and fail the same way.
Picture loadPnm(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Picture picture;
    // "P6" or "P5", width, height, 255, one white-space byte, samples.
    std::istringstream header(bytes);
    std::string magic;
    unsigned width = 0, height = 0, maxval = 0;
    header >> magic >> width >> height >> maxval;
    if ((magic != "P6" && magic != "P5") || maxval != 255 || !header) return picture;
    // Exactly one byte is skipped, as a sample may itself look like white space. For "P6", "17 9"
    // and "255" on lines of their own, tellg() is 11 and the samples start at 12.
    const size_t start = static_cast<size_t>(header.tellg()) + 1;
    picture.components = magic == "P6" ? 3 : 1;
    const size_t size = size_t{width} * height * static_cast<size_t>(picture.components);
    if (bytes.size() < start + size) return picture;
    picture.width = width;
    picture.height = height;
    picture.samples.assign(bytes.begin() + static_cast<std::ptrdiff_t>(start),
                           bytes.begin() + static_cast<std::ptrdiff_t>(start + size));
    return picture;
}

// Reads three samples per pixel, so the input must be an RGB picture. All arithmetic on the seed
// and state wraps at 32 bits.
Picture cmykPicture(const Picture& rgb, bool inverted) {
    Picture cmyk;
    cmyk.width = rgb.width;
    cmyk.height = rgb.height;
    cmyk.components = 4;
    const uint32_t seed = 7 * rgb.width + rgb.height + 99;
    uint32_t state = seed * 2654435761u;
    // A xorshift generator that starts at 0 would give 0 for ever.
    if (state == 0) state = 1;
    auto noise = [&state](int amplitude) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        // For amplitude 8 the remainder is 0 to 16, so the result lies between -8 and 8.
        return static_cast<int>((state >> 8) % static_cast<uint32_t>(2 * amplitude + 1)) - amplitude;
    };
    auto clamp = [](int v) { return v < 0 ? 0 : v > 255 ? 255 : v; };
    // A picture one pixel wide or high would otherwise divide by zero.
    const double xSpan = rgb.width > 1 ? rgb.width - 1.0 : 1.0;
    const double ySpan = rgb.height > 1 ? rgb.height - 1.0 : 1.0;
    for (JDIMENSION y = 0; y < rgb.height; ++y) {
        for (JDIMENSION x = 0; x < rgb.width; ++x) {
            const JSAMPLE* pixel = &rgb.samples[3 * (size_t{y} * rgb.width + x)];
            // Black rises from about 0 along the top and left edges to about 200 in the bottom
            // right corner. The noise is drawn for every pixel, even where the next line replaces
            // k, so the random sequence does not depend on the stripes.
            int k = clamp(static_cast<int>(200.0 * x / xSpan * y / ySpan) + noise(8));
            if (y % 16 < 2) k = x % 2 ? 255 : 0;
            // A pixel value of 100 with k = 90 gives 255 - 100 - 30 = 125.
            for (int c = 0; c < 3; ++c) cmyk.samples.push_back(static_cast<JSAMPLE>(clamp(255 - pixel[c] - k / 3)));
            cmyk.samples.push_back(static_cast<JSAMPLE>(k));
        }
    }
    if (inverted) {
        for (JSAMPLE& sample : cmyk.samples) sample = static_cast<JSAMPLE>(255 - sample);
    }
    return cmyk;
}

std::vector<JOCTET> encodePicture(const Picture& picture, const EncodeOptions& options) {
    CompressObject object;
    jpeg_compress_struct& cinfo = object.cinfo;
    if (!cinfo.mem) return {};
    MemoryDestination dest(options.chunk);
    dest.attach(cinfo);
    cinfo.image_width = picture.width;
    cinfo.image_height = picture.height;
    cinfo.input_components = picture.components;
    cinfo.in_color_space = picture.components == 4 ? JCS_CMYK : picture.components == 3 ? JCS_RGB : JCS_GRAYSCALE;
    // Derives the defaults from in_color_space, so it follows that assignment, and the options
    // below override what it sets.
    jpeg_set_defaults(&cinfo);
    // Choosing a colour space also resets the sampling factors, so this has to come before the
    // lumaH and allH blocks.
    if (options.ycck) jpeg_set_colorspace(&cinfo, JCS_YCCK);
    if (options.grayscale) jpeg_set_colorspace(&cinfo, JCS_GRAYSCALE);
    if (options.rgb) jpeg_set_colorspace(&cinfo, JCS_RGB);
    jpeg_set_quality(&cinfo, options.quality, options.forceBaseline ? 1 : 0);
    if (options.lumaH) {
        cinfo.comp_info[0].h_samp_factor = options.lumaH;
        cinfo.comp_info[0].v_samp_factor = options.lumaV;
        for (int ci = 1; ci < cinfo.num_components; ++ci) {
            cinfo.comp_info[ci].h_samp_factor = 1;
            cinfo.comp_info[ci].v_samp_factor = 1;
        }
    }
    // Comes after the luma factors and therefore wins when both are set.
    if (options.allH) {
        for (int ci = 0; ci < cinfo.num_components; ++ci) {
            cinfo.comp_info[ci].h_samp_factor = options.allH;
            cinfo.comp_info[ci].v_samp_factor = options.allV;
        }
    }
    cinfo.restart_in_rows = options.restartRows;
    cinfo.restart_interval = static_cast<unsigned>(options.restartMcus);
    cinfo.optimize_coding = options.optimize ? 1 : 0;
    cinfo.smoothing_factor = options.smoothing;
    jpeg_start_compress(&cinfo, 1);
    // The start call returns nothing, so the state shows whether it got as far as accepting rows.
    if (cinfo.global_state != CSTATE_SCANNING) return {};  // refused

    const JDIMENSION rowBytes = picture.width * static_cast<JDIMENSION>(picture.components);
    JSAMPARRAY rows = cinfo.mem->alloc_sarray(reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_IMAGE, rowBytes,
                                              options.rowsPerCall);
    if (!rows) return {};
    // A bounded number of calls: every call takes at least one row unless
    // the codec failed.
    for (JDIMENSION calls = 0; cinfo.next_scanline < cinfo.image_height && calls < 4 * picture.height; ++calls) {
        // Rows are taken from next_scanline on, so any that a call did not accept are offered
        // again. With 9 rows and 7 per call the counts are 7 and 2.
        const JDIMENSION first = cinfo.next_scanline;
        JDIMENSION count = options.rowsPerCall;
        if (count > picture.height - first) count = picture.height - first;
        for (JDIMENSION r = 0; r < count; ++r) {
            std::memcpy(rows[r], picture.samples.data() + size_t{first + r} * rowBytes, rowBytes);
        }
        if (jpeg_write_scanlines(&cinfo, rows, count) == 0) return {};
    }
    jpeg_finish_compress(&cinfo);
    // Without this check a stream cut short in the finish step would be returned as if it were
    // whole.
    if (!dest.terminated) return {};
    return dest.out;
}

std::vector<Segment> parseSegments(const std::vector<JOCTET>& data) {
    std::vector<Segment> segments;
    size_t pos = 0;
    if (data.size() < 2 || data[0] != 0xFF || data[1] != 0xD8) return {};
    while (pos + 1 < data.size()) {
        if (data[pos] != 0xFF) return {};
        size_t code = pos + 1;
        while (code < data.size() && data[code] == 0xFF) code++;  // fill bytes
        if (code >= data.size()) return {};
        Segment segment;
        segment.marker = data[code];
        // The offset stays at the first 0xFF, even when fill bytes precede the code.
        segment.offset = pos;
        pos = code + 1;
        const bool standalone = segment.marker == 0xD8 || segment.marker == 0xD9 || segment.marker == 0x01 ||
                                (segment.marker >= 0xD0 && segment.marker <= 0xD7);
        if (!standalone) {
            if (pos + 2 > data.size()) return {};
            // The length counts its own two bytes, so 0x0043 (67) means a payload of 65.
            const size_t length = size_t{data[pos]} << 8 | data[pos + 1];
            if (length < 2 || pos + length > data.size()) return {};
            segment.payload.assign(data.begin() + static_cast<std::ptrdiff_t>(pos + 2),
                                   data.begin() + static_cast<std::ptrdiff_t>(pos + length));
            pos += length;
        }
        segments.push_back(segment);
        if (segment.marker == 0xD9) return segments;
        if (segment.marker == 0xDA || (segment.marker >= 0xD0 && segment.marker <= 0xD7)) {
            // Entropy-coded data: up to a 0xFF that is neither stuffing nor
            // a fill byte before a marker.
            while (pos + 1 < data.size() && !(data[pos] == 0xFF && data[pos + 1] != 0x00)) pos++;
        }
    }
    // The data ended before an EOI, so the segments found so far are dropped.
    return {};
}

std::vector<JOCTET> scanData(const std::vector<JOCTET>& data) {
    const std::vector<Segment> segments = parseSegments(data);
    for (size_t i = 0; i + 1 < segments.size(); ++i) {
        if (segments[i].marker != 0xDA) continue;
        // Two marker bytes and two length bytes precede the payload: a 10-byte SOS payload puts
        // the data 14 bytes after the segment's offset.
        const size_t begin = segments[i].offset + 4 + segments[i].payload.size();
        size_t end = segments[i + 1].offset;
        // Restart markers belong to the data.
        for (size_t j = i + 1;
             j + 1 < segments.size() && segments[j].marker >= 0xD0 && segments[j].marker <= 0xD7; ++j) {
            // Each RSTn moves the end on to the marker that follows it, so the loop stops at the
            // first marker of another kind.
            end = segments[j + 1].offset;
        }
        return {data.begin() + static_cast<std::ptrdiff_t>(begin), data.begin() + static_cast<std::ptrdiff_t>(end)};
    }
    return {};
}

std::string toHex(const uint8_t* data, size_t size) {
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (size_t i = 0; i < size; ++i) {
        hex += digits[data[i] >> 4];
        hex += digits[data[i] & 0xF];
    }
    return hex;
}

}  // namespace zol::compresstest
