// Schemes 32946 "Deflate" and 8 "AdobeDeflate", encoding: each strip one
// zlib stream at zlib's default level.
#include <zlib.h>

#include <climits>

#include "codecs/tiff/tiff_internal.h"

namespace zol {
namespace {

// A deflater that ends with its scope.
class Deflater {
public:
    Deflater() { ready_ = deflateInit(&stream_, Z_DEFAULT_COMPRESSION) == Z_OK; }
    ~Deflater() {
        if (ready_) deflateEnd(&stream_);
    }
    Deflater(const Deflater&) = delete;
    Deflater& operator=(const Deflater&) = delete;
    bool ready() const { return ready_; }
    z_stream& stream() { return stream_; }

private:
    z_stream stream_{};
    bool ready_ = false;
};

}  // namespace

bool tiffDeflateEncode(TIFF& tif, const uint8_t* data, size_t size, std::vector<uint8_t>& out) {
    const char* module = tif.name.c_str();
    Deflater deflater;
    if (!deflater.ready()) {
        TIFFError(module, "ZIPSetupEncode: cannot start deflating");
        return false;
    }
    z_stream& z = deflater.stream();
    if (size > UINT_MAX) {
        TIFFError(module, "ZIPEncode: strip too large");
        return false;
    }
    z.next_in = const_cast<Bytef*>(data);
    z.avail_in = uInt(size);
    const size_t start = out.size();
    out.resize(start + deflateBound(&z, uLong(size)));
    z.next_out = out.data() + start;
    z.avail_out = uInt(out.size() - start);
    const int state = deflate(&z, Z_FINISH);
    if (state != Z_STREAM_END) {
        TIFFError(module, "ZIPEncode: zlib error: %s", z.msg ? z.msg : "(null)");
        return false;
    }
    out.resize(start + z.total_out);
    return true;
}

}  // namespace zol
