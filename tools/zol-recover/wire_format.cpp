#include "wire_format.h"

#include <charconv>

namespace zol::host {
namespace {

// Generous for a path or a report text; a bigger number means the stream
// is corrupt.
constexpr std::size_t kMaxField = std::size_t{1} << 24;
constexpr std::size_t kMaxFields = std::size_t{1} << 16;

// A decimal number ending in '\n' at pos: nothing if the line is not all
// there yet, WireError if it is not a number.
std::optional<std::size_t> number_line(std::string_view text, std::size_t &pos, std::size_t limit) {
    const auto end = text.find('\n', pos);
    if (end == std::string_view::npos) {
        if (text.size() - pos > 20) throw WireError("length line too long");
        return std::nullopt;
    }
    std::size_t value = 0;
    const auto [ptr, ec] = std::from_chars(text.data() + pos, text.data() + end, value);
    if (ec != std::errc() || ptr != text.data() + end || value > limit) throw WireError("bad length");
    pos = end + 1;
    return value;
}

}  // namespace

std::string encode_frame(const Frame &frame) {
    std::string out(1, frame.kind);
    out += std::to_string(frame.fields.size());
    out += '\n';
    for (const std::string &field : frame.fields) {
        out += std::to_string(field.size());
        out += '\n';
        out += field;
    }
    return out;
}

std::optional<Frame> FrameReader::next() {
    const std::string_view text(buffer_);
    if (consumed_ >= text.size()) return std::nullopt;
    std::size_t pos = consumed_;
    Frame frame;
    frame.kind = text[pos++];
    const auto count = number_line(text, pos, kMaxFields);
    if (!count) return std::nullopt;
    for (std::size_t i = 0; i < *count; ++i) {
        const auto size = number_line(text, pos, kMaxField);
        if (!size || text.size() - pos < *size) return std::nullopt;
        frame.fields.emplace_back(text.substr(pos, *size));
        pos += *size;
    }
    consumed_ = pos;
    // Drop what has been handed out once it is a good part of the buffer.
    if (consumed_ > 65536 && consumed_ * 2 > buffer_.size()) {
        buffer_.erase(0, consumed_);
        consumed_ = 0;
    }
    return frame;
}

}  // namespace zol::host
