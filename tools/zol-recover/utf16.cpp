#include "utf16.h"

#include <cstdint>

// The engine's UTF-8 encoder (src/platform/common), header only.
#include "utf8_encode.h"

namespace zol::host {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Decodes one code point from the front of text and advances it. Rejects
// overlong forms, surrogates and values past U+10FFFF; on an invalid lead
// byte or sequence, consumes the bytes that cannot start a new sequence.
char32_t next_code_point(std::string_view &text) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    if (lead < 0x80) {
        text.remove_prefix(1);
        return lead;
    }
    std::size_t length = 0;
    char32_t value = 0;
    char32_t minimum = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        value = lead & 0x1F;
        minimum = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        value = lead & 0x0F;
        minimum = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        value = lead & 0x07;
        minimum = 0x10000;
    } else {
        text.remove_prefix(1);
        return kReplacement;
    }
    std::size_t i = 1;
    for (; i < length && i < text.size() && (byte(i) & 0xC0) == 0x80; ++i) {
        value = (value << 6) | (byte(i) & 0x3F);
    }
    text.remove_prefix(i);
    if (i < length || value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
        return kReplacement;
    }
    return value;
}

}  // namespace

std::u16string utf8_to_utf16(std::string_view text) {
    std::u16string out;
    out.reserve(text.size());
    while (!text.empty()) {
        std::string_view rest = text;
        const char32_t cp = next_code_point(rest);
        if (cp == kReplacement && !text.starts_with("\xEF\xBF\xBD")) {
            // Not UTF-8: each byte travels as U+DC80..U+DCFF, so the name converts back unchanged.
            const std::size_t bytes = text.size() - rest.size();
            for (std::size_t i = 0; i < bytes; ++i) {
                out += static_cast<char16_t>(0xDC00 + static_cast<unsigned char>(text[i]));
            }
        } else if (cp >= 0x10000) {
            const char32_t v = cp - 0x10000;
            out += static_cast<char16_t>(0xD800 + (v >> 10));
            out += static_cast<char16_t>(0xDC00 + (v & 0x3FF));
        } else {
            out += static_cast<char16_t>(cp);
        }
        text = rest;
    }
    return out;
}

std::string utf16_to_utf8(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char32_t unit = text[i];
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            platform::appendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (text[i + 1] - 0xDC00));
            ++i;
        } else if (unit >= 0xDC80 && unit <= 0xDCFF) {
            out += static_cast<char>(unit - 0xDC00);
        } else if (unit >= 0xD800 && unit <= 0xDFFF) {
            platform::appendUtf8(out, kReplacement);
        } else {
            platform::appendUtf8(out, unit);
        }
    }
    return out;
}

std::string utf16_to_utf8(const zol_char *text) {
    if (!text) return std::string();
    // zol_char is char16_t on POSIX and the 16-bit wchar_t on Windows.
    static_assert(sizeof(zol_char) == sizeof(char16_t), "engine strings are UTF-16");
    std::u16string units;
    for (; *text; ++text) units += static_cast<char16_t>(*text);
    return utf16_to_utf8(std::u16string_view(units));
}

std::string sanitize_utf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    while (!text.empty()) {
        platform::appendUtf8(out, next_code_point(text));
    }
    return out;
}

}  // namespace zol::host
