#include "engine/format_detection.h"

#include <cstring>
#include <string>

#include "diagnostics/vx_report.h"
#include "platform/file.h"
#include "platform/path.h"

namespace zol {

namespace {

constexpr size_t minimumLength = 11;

FormatId formatFromSignature(const unsigned char* b) {
    if (std::memcmp(b, "GIF8", 4) == 0) {
        return (std::memcmp(b + 4, "9a", 2) == 0 || std::memcmp(b + 4, "7a", 2) == 0) ? fidGif : fidUnknown;
    }
    if (b[0] == 0xFF && b[1] == 0xD8) return fidJpeg;
    if (std::memcmp(b, "II\x2A\x00", 4) == 0 || std::memcmp(b, "MM\x00\x2A", 4) == 0) return fidTiff;
    if (b[0] == 'B' && b[1] == 'M') return fidBMP;
    if (std::memcmp(b, "\x89PNG", 4) == 0) return fidPNG;
    return fidUnknown;
}

FormatId formatFromExtension(const WString& extension) {
    using platform::equalsIgnoreCase;
    if (extension.empty()) return fidUnknown;
    if (equalsIgnoreCase(extension, ZOL_W(".jpg"))) return fidJpeg;
    if (equalsIgnoreCase(extension, ZOL_W(".gif"))) return fidGif;
    if (equalsIgnoreCase(extension, ZOL_W(".tif"))) return fidTiff;
    if (equalsIgnoreCase(extension, ZOL_W(".bmp"))) return fidBMP;
    // A damaged file named .png without a PNG signature goes to the bitmap
    // recovery, whose header repair copes with arbitrary leading bytes.
    if (equalsIgnoreCase(extension, ZOL_W(".png"))) return fidBMP;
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

    unsigned char head[minimumLength] = {};
    if (file.read(head, sizeof head) != static_cast<int64_t>(sizeof head)) return fidError;

    FormatId result = formatFromSignature(head);
    const WString extension = platform::splitPath(path).extension;
    if (result == fidUnknown) result = formatFromExtension(extension);
    if (result == fidTiff && !platform::equalsIgnoreCase(extension, ZOL_W(".tif")) &&
        !platform::equalsIgnoreCase(extension, ZOL_W(".tiff"))) {
        result = fidRaw;
    }
    return result;
}

}  // namespace zol
