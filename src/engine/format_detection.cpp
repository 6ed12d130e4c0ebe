#include "engine/format_detection.h"

#include <cstring>
#include <string>

#include "diagnostics/vx_report.h"
#include "platform/file.h"
#include "platform/path.h"

namespace zol {

namespace {

constexpr size_t minimumLength = 11;
// Bytes 12 to 15 hold the type of a PNG file's first chunk.
constexpr size_t headLength = 16;

// A PNG whose signature is damaged still starts its chunks with the header
// chunk: its type at bytes 12 to 15 decides, whatever the bytes before it.
bool pngHeaderChunk(const unsigned char* b, size_t length) {
    return length >= headLength && std::memcmp(b + 12, "IHDR", 4) == 0;
}

FormatId formatFromSignature(const unsigned char* b) {
    if (std::memcmp(b, "GIF8", 4) == 0) {
        return (std::memcmp(b + 4, "9a", 2) == 0 || std::memcmp(b + 4, "7a", 2) == 0) ? fidGif : fidUnknown;
    }
    if (b[0] == 0xFF && b[1] == 0xD8) return fidJpeg;
    // Classic TIFF (version 42) and BigTIFF (version 43).
    for (const char* mark : {"II\x2A\x00", "MM\x00\x2A", "II\x2B\x00", "MM\x00\x2B"}) {
        if (std::memcmp(b, mark, 4) == 0) return fidTiff;
    }
    if (b[0] == 'B' && b[1] == 'M') return fidBMP;
    if (std::memcmp(b, "\x89PNG", 4) == 0) return fidPNG;
    return fidUnknown;
}

FormatId formatFromExtension(const WString& extension) {
    using platform::equalsIgnoreCase;
    if (extension.empty()) return fidUnknown;
    for (const auto* jpeg : {ZOL_W(".jpg"), ZOL_W(".jpeg"), ZOL_W(".jpe"), ZOL_W(".jfif")}) {
        if (equalsIgnoreCase(extension, jpeg)) return fidJpeg;
    }
    if (equalsIgnoreCase(extension, ZOL_W(".gif"))) return fidGif;
    if (equalsIgnoreCase(extension, ZOL_W(".tif")) || equalsIgnoreCase(extension, ZOL_W(".tiff"))) return fidTiff;
    if (equalsIgnoreCase(extension, ZOL_W(".bmp"))) return fidBMP;
    if (equalsIgnoreCase(extension, ZOL_W(".png"))) return fidPNG;
    return fidUnknown;
}

// The size in whole KiB, in bytes, as the report shows it.
WString sizeText(uint64_t size) {
    const std::string digits = std::to_string(size / 1024 * 1024) + " bytes";
    return WString(digits.begin(), digits.end());
}

}  // namespace

FormatId DetectFormat(const WString& path) {
    platform::NativeFile file = platform::NativeFile::openRead(path, platform::Share::read);
    if (!file.valid()) return fidError;
    const std::optional<uint64_t> size = file.size();
    if (!size) return fidUnknown;
    engineReport().AddItem(ZOL_W("Size"), sizeText(*size));

    unsigned char head[headLength] = {};
    const int64_t got = file.read(head, sizeof head);
    if (got < static_cast<int64_t>(minimumLength)) return fidError;

    FormatId result = pngHeaderChunk(head, static_cast<size_t>(got)) ? fidPNG : formatFromSignature(head);
    const WString extension = platform::splitPath(path).extension;
    if (result == fidUnknown) result = formatFromExtension(extension);
    if (result == fidTiff && !platform::equalsIgnoreCase(extension, ZOL_W(".tif")) &&
        !platform::equalsIgnoreCase(extension, ZOL_W(".tiff"))) {
        result = fidRaw;
    }
    return result;
}

}  // namespace zol
