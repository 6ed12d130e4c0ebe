// Conversion between UTF-16 and the ANSI code page (CP_ACP).
#include <limits>

#include "platform/text.h"
#include "platform/win32/windows_api.h"

namespace zol::platform {

namespace {

bool isHighSurrogate(WChar c) { return c >= 0xD800 && c <= 0xDBFF; }
bool isLowSurrogate(WChar c) { return c >= 0xDC00 && c <= 0xDFFF; }

// The text with every unpaired surrogate replaced by '?', which no code page
// (UTF-8 included) can hold.
WString withoutLoneSurrogates(WStringView text) {
    WString out(text);
    for (size_t i = 0; i < out.size(); ++i) {
        if (isHighSurrogate(out[i]) && i + 1 < out.size() && isLowSurrogate(out[i + 1])) {
            ++i;
        } else if (isHighSurrogate(out[i]) || isLowSurrogate(out[i])) {
            out[i] = L'?';
        }
    }
    return out;
}

}  // namespace

std::string toAnsi(WStringView original) {
    if (original.empty() || original.size() > static_cast<size_t>(std::numeric_limits<int>::max())) return {};
    const WString text = withoutLoneSurrogates(original);
    const int length = static_cast<int>(text.size());
    // The UTF-8 code page takes no replacement character (and can encode
    // everything once the lone surrogates are gone).
    const bool utf8 = ::GetACP() == CP_UTF8;
    const char* replacement = utf8 ? nullptr : "?";
    const int needed = ::WideCharToMultiByte(CP_ACP, 0, text.data(), length, nullptr, 0, replacement, nullptr);
    if (needed <= 0) return {};
    std::string out(static_cast<size_t>(needed), '\0');
    ::WideCharToMultiByte(CP_ACP, 0, text.data(), length, out.data(), needed, replacement, nullptr);
    return out;
}

WString fromAnsi(std::string_view text) {
    if (text.empty() || text.size() > static_cast<size_t>(std::numeric_limits<int>::max())) return {};
    const int length = static_cast<int>(text.size());
    const int needed = ::MultiByteToWideChar(CP_ACP, 0, text.data(), length, nullptr, 0);
    if (needed <= 0) return {};
    WString out(static_cast<size_t>(needed), 0);
    ::MultiByteToWideChar(CP_ACP, 0, text.data(), length, out.data(), needed);
    return out;
}

}  // namespace zol::platform
