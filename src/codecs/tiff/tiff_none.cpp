// Scheme 1, "None": the stored bytes are the samples, both ways.
#include <cstring>

#include "codecs/tiff/tiff_internal.h"

namespace zol {
namespace {

class NoneCodec final : public TiffCodec {
public:
    bool decode(TIFF& tif, const TiffDecodeInput& in, uint8_t* out, size_t size, size_t& produced) override {
        produced = in.size < size ? in.size : size;
        std::memcpy(out, in.data, produced);
        if (produced < size) {
            TIFFError(tif.name.c_str(), "Not enough data for scanline %lu", (unsigned long)in.row);
            return false;
        }
        return true;
    }

    bool setupEncode(TIFF&) override { return true; }

    bool encode(TIFF&, const uint8_t* data, size_t size, std::vector<uint8_t>& out) override {
        out.insert(out.end(), data, data + size);
        return true;
    }
};

}  // namespace

std::unique_ptr<TiffCodec> tiffCreateNoneCodec() { return std::make_unique<NoneCodec>(); }

}  // namespace zol
