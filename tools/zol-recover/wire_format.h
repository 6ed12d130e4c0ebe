// The framing on the pipes between zol-recover and its workers: a kind
// letter and a list of byte strings, each with its length in front, so
// file names may hold any byte (newlines included).
//
//   <kind><field count>\n  then per field  <byte count>\n<bytes>
#ifndef ZOL_HOST_WIRE_FORMAT_H
#define ZOL_HOST_WIRE_FORMAT_H

#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace zol::host {

struct Frame {
    char kind = 0;
    std::vector<std::string> fields;
};

// A frame that does not follow the layout above.
class WireError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

std::string encode_frame(const Frame &frame);

// Collects bytes as they arrive and hands out the complete frames.
class FrameReader {
public:
    void feed(std::string_view bytes) { buffer_.append(bytes); }

    // The next complete frame, or nothing until more bytes arrive. Throws
    // WireError on a malformed frame.
    std::optional<Frame> next();

private:
    std::string buffer_;
    std::size_t consumed_ = 0;
};

}  // namespace zol::host

#endif
