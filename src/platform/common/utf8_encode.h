// One code point appended as UTF-8. Header only: the command-line host
// (tools/zol-recover), which reaches the engine only through its exports,
// includes this file for its own conversions; the engine's POSIX text
// conversions use it too.
#pragma once

#include <string>

namespace zol::platform {

// cp is at most U+10FFFF; a lone surrogate is encoded as it is (callers
// decide what a lone surrogate becomes before this).
inline void appendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

}  // namespace zol::platform
