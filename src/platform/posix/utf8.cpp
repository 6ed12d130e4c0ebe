#include "platform/posix/utf8.h"

#include <cstdint>

#include "platform/common/utf8_encode.h"

namespace zol::platform::posix {

namespace {

void appendUtf16(WString& out, uint32_t cp) {
    if (cp < 0x10000) {
        out += static_cast<WChar>(cp);
    } else {
        cp -= 0x10000;
        out += static_cast<WChar>(0xD800 | (cp >> 10));
        out += static_cast<WChar>(0xDC00 | (cp & 0x3FF));
    }
}

}  // namespace

std::string utf16ToUtf8(WStringView text, bool* exact) {
    std::string out;
    out.reserve(text.size());
    if (exact) *exact = true;
    for (size_t i = 0; i < text.size(); ++i) {
        uint32_t c = static_cast<uint16_t>(text[i]);
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size()) {
            uint32_t low = static_cast<uint16_t>(text[i + 1]);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                appendUtf8(out, 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00));
                ++i;
                continue;
            }
        }
        if (c >= 0xDC80 && c <= 0xDCFF) {
            // A byte of a file name that was not UTF-8, carried through as a lone surrogate.
            out += static_cast<char>(c - 0xDC00);
            continue;
        }
        if (c >= 0xD800 && c <= 0xDFFF) {
            out += '?';
            if (exact) *exact = false;
            continue;
        }
        appendUtf8(out, c);
    }
    return out;
}

WString utf8ToUtf16(std::string_view text) {
    WString out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        uint8_t lead = static_cast<uint8_t>(text[i]);
        size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
        if (length == 1) {
            out += static_cast<WChar>(lead);
            ++i;
            continue;
        }
        uint32_t cp = 0;
        bool ok = length != 0 && i + length <= text.size();
        if (ok) {
            cp = lead & (0x7F >> length);
            for (size_t k = 1; k < length; ++k) {
                uint8_t next = static_cast<uint8_t>(text[i + k]);
                if ((next & 0xC0) != 0x80) {
                    ok = false;
                    break;
                }
                cp = (cp << 6) | (next & 0x3F);
            }
        }
        static constexpr uint32_t minimum[5] = {0, 0, 0x80, 0x800, 0x10000};
        if (ok && (cp < minimum[length] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))) ok = false;
        if (!ok) {
            // Kept as U+DC80..U+DCFF so that a name that is not UTF-8 comes back byte for byte.
            out += static_cast<WChar>(0xDC00 + lead);
            ++i;
            continue;
        }
        appendUtf16(out, cp);
        i += length;
    }
    return out;
}

}  // namespace zol::platform::posix
