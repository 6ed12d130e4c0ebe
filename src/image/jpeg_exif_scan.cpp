#include <cstring>

#include "codecs/io/cx_file.h"
#include "image/cx_image_jpg.h"

namespace zol {

namespace {

// Puts the file position back when the scan is over, whatever happened.
class PositionKeeper {
public:
    explicit PositionKeeper(CxFile& file) : file_(file), position_(file.Tell()) {}
    ~PositionKeeper() { file_.Seek(position_, SEEK_SET); }
    PositionKeeper(const PositionKeeper&) = delete;
    PositionKeeper& operator=(const PositionKeeper&) = delete;

private:
    CxFile& file_;
    int64_t position_;
};

constexpr int maxSegments = 20;

}  // namespace

bool DecodeExif(CxFile& file) {
    PositionKeeper keep(file);
    if (!file.Seek(0, SEEK_SET)) return false;
    if (file.GetC() != 0xFF || file.GetC() != 0xD8) return false;
    for (int segment = 0; segment < maxSegments; ++segment) {
        long marker = file.GetC();
        if (marker != 0xFF) return false;
        do {
            marker = file.GetC();
        } while (marker == 0xFF);
        if (marker < 0 || marker == 0xDA || marker == 0xD9) return false;
        const long high = file.GetC();
        const long low = file.GetC();
        if (high < 0 || low < 0) return false;
        const long length = (high << 8) | low;
        if (length < 2) return false;
        if (marker == 0xE1 && length >= 8) {
            char tag[6] = {};
            if (file.Read(tag, 1, sizeof tag) != sizeof tag) return false;
            if (std::memcmp(tag, "Exif\0\0", 6) == 0) return true;
            if (!file.Seek(length - 2 - 6, SEEK_CUR)) return false;
            continue;
        }
        if (!file.Seek(length - 2, SEEK_CUR)) return false;
    }
    return false;
}

}  // namespace zol
