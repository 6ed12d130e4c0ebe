// The CCITT schemes' codec: "CCITT RLE" (2), "CCITT Group 3" (3), "CCITT
// Group 4" (4) and "CCITT RLE/W" (32771). One-bit samples only; rows are
// decoded by tiff_fax3_decode.cpp, Group 4 strips encoded by
// tiff_fax4_encode.cpp (the other schemes have no encoder).
#include "codecs/tiff/tiff_fax3.h"
#include "codecs/tiff/tiff_fax3_coders.h"
#include "codecs/tiff/tiff_internal.h"

namespace zol {
namespace {

inline constexpr uint32_t GROUP3OPT_2DENCODING = 0x1;

class FaxCodec final : public TiffCodec {
public:
    explicit FaxCodec(FaxVariant variant) : variant_(variant) {}

    bool setupDecode(TIFF& tif) override { return oneBit(tif); }

    bool decode(TIFF& tif, const TiffDecodeInput& in, uint8_t* out, size_t size, size_t& produced) override {
        produced = 0;
        FaxDecodeJob job;
        job.variant = variant_;
        job.twoD = variant_ == FaxVariant::Group3 && (tif.dir.t4Options & GROUP3OPT_2DENCODING) != 0;
        job.width = tif.isTiled() ? tif.dir.tileWidth : tif.dir.imageWidth;
        job.unit = tif.isTiled() ? "tile" : "strip";
        job.number = tif.isTiled() ? tif.curtile : tif.curstrip;
        const size_t rowBytes = tiffFaxRowBytes(job.width);
        if (rowBytes == 0 || size % rowBytes != 0) {
            TIFFError(tif.name.c_str(), "Fractional scanlines cannot be read");
            return false;
        }
        size_t rowsDone = 0;
        const bool ok = tiffFaxDecode(tif, job, in.data, in.size, out, size / rowBytes, rowsDone);
        produced = rowsDone * rowBytes;
        return ok;
    }

    bool setupEncode(TIFF& tif) override {
        if (variant_ != FaxVariant::Group4) return TiffCodec::setupEncode(tif);
        return oneBit(tif);
    }

    bool encode(TIFF& tif, const uint8_t* data, size_t size, std::vector<uint8_t>& out) override {
        if (variant_ != FaxVariant::Group4) return TiffCodec::encode(tif, data, size, out);
        const uint32_t width = tif.dir.imageWidth;
        const size_t rowBytes = tiffFaxRowBytes(width);
        if (rowBytes == 0) return false;
        tiffFax4Encode(data, size / rowBytes, width, out);
        return true;
    }

private:
    static bool oneBit(TIFF& tif) {
        if (tif.dir.bitsPerSample != 1) {
            TIFFError(tif.name.c_str(), "Bits/sample must be 1 for Group 3/4 encoding/decoding");
            return false;
        }
        return true;
    }

    FaxVariant variant_;
};

}  // namespace

std::unique_ptr<TiffCodec> tiffCreateFaxRleCodec() { return std::make_unique<FaxCodec>(FaxVariant::Rle); }
std::unique_ptr<TiffCodec> tiffCreateFaxRleWordCodec() { return std::make_unique<FaxCodec>(FaxVariant::RleWord); }
std::unique_ptr<TiffCodec> tiffCreateFax3Codec() { return std::make_unique<FaxCodec>(FaxVariant::Group3); }
std::unique_ptr<TiffCodec> tiffCreateFax4Codec() { return std::make_unique<FaxCodec>(FaxVariant::Group4); }

}  // namespace zol
