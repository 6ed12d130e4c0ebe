#include "gif_stream_reader.h"

#include <algorithm>

namespace zol::test {

namespace {

// Bytes of the file with a sticky end-of-data flag.
struct Cursor {
    const uint8_t* bytes;
    size_t size;
    size_t at = 0;
    bool overrun = false;

    uint8_t byte() {
        if (at >= size) {
            overrun = true;
            return 0;
        }
        return bytes[at++];
    }
    uint16_t le16() {
        const uint8_t low = byte();
        return static_cast<uint16_t>(low | (byte() << 8));
    }
    std::vector<uint8_t> take(size_t n) {
        std::vector<uint8_t> out;
        for (size_t i = 0; i < n && !overrun; ++i) out.push_back(byte());
        return out;
    }
};

std::vector<uint8_t> readSubBlocks(Cursor& in, std::vector<int>* sizes) {
    std::vector<uint8_t> data;
    for (;;) {
        const uint8_t length = in.byte();
        if (in.overrun || length == 0) return data;
        if (sizes) sizes->push_back(length);
        const std::vector<uint8_t> part = in.take(length);
        data.insert(data.end(), part.begin(), part.end());
    }
}

}  // namespace

GifLzwTrace decodeGifLzw(const std::vector<uint8_t>& data, int minCodeSize) {
    GifLzwTrace trace;
    if (minCodeSize < 2 || minCodeSize > 8) {
        trace.error = "minimum code size " + std::to_string(minCodeSize);
        return trace;
    }
    const int clear = 1 << minCodeSize;
    const int end = clear + 1;
    std::vector<int> prefix(4096, -1);
    std::vector<uint8_t> suffix(4096, 0);
    for (int i = 0; i < clear; ++i) suffix[static_cast<size_t>(i)] = static_cast<uint8_t>(i);
    int width = minCodeSize + 1;
    int next = clear + 2;
    int previous = -1;
    size_t bit = 0;
    const size_t totalBits = data.size() * 8;

    auto expand = [&](int code, std::vector<uint8_t>& out) {
        const size_t start = out.size();
        for (int c = code; c >= 0; c = prefix[static_cast<size_t>(c)]) out.push_back(suffix[static_cast<size_t>(c)]);
        std::reverse(out.begin() + static_cast<std::ptrdiff_t>(start), out.end());
        return out[start];
    };

    bool first = true;
    for (;;) {
        if (bit + static_cast<size_t>(width) > totalBits) {
            trace.error = "no end code";
            return trace;
        }
        int code = 0;
        for (int i = 0; i < width; ++i, ++bit) code |= ((data[bit / 8] >> (bit % 8)) & 1) << i;
        trace.codes.push_back(code);
        trace.codeWidths.push_back(width);
        if (code == clear) {
            if (!first) ++trace.clearCodes;
            first = false;
            width = minCodeSize + 1;
            next = clear + 2;
            previous = -1;
            continue;
        }
        first = false;
        if (code == end) break;
        if (previous < 0) {
            if (code >= clear) {
                trace.error = "string code right after a clear";
                return trace;
            }
            expand(code, trace.pixels);
        } else {
            if (code > next || (code == next && next >= 4096)) {
                trace.error = "unknown code " + std::to_string(code);
                return trace;
            }
            uint8_t head = 0;
            if (code < next) {
                head = expand(code, trace.pixels);
            } else {
                head = expand(previous, trace.pixels);
                trace.pixels.push_back(head);
            }
            if (next < 4096) {
                prefix[static_cast<size_t>(next)] = previous;
                suffix[static_cast<size_t>(next)] = head;
                ++next;
            }
        }
        previous = code;
        if (next == (1 << width) && width < 12) ++width;
    }
    // Only the zero bits that complete the last byte may follow the end code.
    if ((totalBits - bit) >= 8) trace.error = "data after the end code";
    else if (bit < totalBits && (data.back() >> (bit % 8)) != 0) trace.error = "padding bits set";
    return trace;
}

GifFileRead readGif(const uint8_t* bytes, size_t size) {
    GifFileRead file;
    Cursor in{bytes, size};
    const std::vector<uint8_t> signature = in.take(6);
    file.signature.assign(signature.begin(), signature.end());
    file.width = in.le16();
    file.height = in.le16();
    file.packed = in.byte();
    file.background = in.byte();
    file.aspect = in.byte();
    if (file.packed & 0x80) file.globalTable = in.take(3u << ((file.packed & 7) + 1));

    GifImageRead pending;
    while (!in.overrun) {
        const uint8_t introducer = in.byte();
        if (introducer == 0x3B) {
            file.blocks.push_back("trailer");
            file.trailerOffset = in.at - 1;
            if (in.at != size) file.error = "bytes after the trailer";
            return file;
        }
        if (introducer == 0x21) {
            const uint8_t label = in.byte();
            std::vector<int> sizes;
            const std::vector<uint8_t> body = readSubBlocks(in, &sizes);
            if (label == 0xF9 && sizes == std::vector<int>{4}) {
                file.blocks.push_back("control");
                pending.hasControl = true;
                pending.controlFlags = body[0];
                pending.delay = static_cast<uint16_t>(body[1] | (body[2] << 8));
                pending.transparentIndex = body[3];
            } else if (label == 0xFF && sizes == std::vector<int>{11, 3} &&
                       std::string(body.begin(), body.begin() + 11) == "NETSCAPE2.0" && body[11] == 1) {
                file.blocks.push_back("loop");
                file.loopValue = static_cast<uint16_t>(body[12] | (body[13] << 8));
            } else {
                file.error = "unexpected extension";
                return file;
            }
            continue;
        }
        if (introducer != 0x2C) {
            file.error = "unexpected byte " + std::to_string(introducer);
            return file;
        }
        file.blocks.push_back("image");
        GifImageRead image = pending;
        pending = GifImageRead{};
        image.left = in.le16();
        image.top = in.le16();
        image.width = in.le16();
        image.height = in.le16();
        image.packed = in.byte();
        if (image.packed & 0x80) image.localTable = in.take(3u << ((image.packed & 7) + 1));
        image.minCodeSize = in.byte();
        const std::vector<uint8_t> data = readSubBlocks(in, &image.subBlockSizes);
        if (in.overrun) break;
        image.lzw = decodeGifLzw(data, image.minCodeSize);
        file.images.push_back(std::move(image));
    }
    file.error = "file ends before its trailer";
    return file;
}

}  // namespace zol::test
