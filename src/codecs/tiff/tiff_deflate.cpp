// Schemes 32946 "Deflate" and 8 "AdobeDeflate" (encoding in
// tiff_deflate_encode.cpp). A strip or tile is inflated whole in one call
// (tiff_inflate_whole.h, libdeflate); one that call refuses is inflated
// again from its start with zlib, which after a data error resynchronises at
// the next flush point and goes on, so a damaged strip gives the same rows
// either way.
#include <zlib.h>

#include <climits>

#include "codecs/tiff/tiff_inflate_whole.h"
#include "codecs/tiff/tiff_internal.h"

namespace zol {
namespace {

class DeflateCodec final : public TiffCodec {
public:
    ~DeflateCodec() override {
        if (ready_) inflateEnd(&stream_);
    }

    bool setupDecode(TIFF& tif) override {
        if (ready_) return true;
        stream_.zalloc = Z_NULL;
        stream_.zfree = Z_NULL;
        stream_.opaque = Z_NULL;
        stream_.next_in = Z_NULL;
        stream_.avail_in = 0;
        if (inflateInit(&stream_) != Z_OK) {
            TIFFError(tif.name.c_str(), "ZIPSetupDecode: %s", stream_.msg ? stream_.msg : "cannot start inflating");
            return false;
        }
        ready_ = true;
        return true;
    }

    bool decode(TIFF& tif, const TiffDecodeInput& in, uint8_t* out, size_t size, size_t& produced) override {
        produced = 0;
        const char* module = tif.name.c_str();
        if (!ready_) return false;
        switch (whole_.inflate(in.data, in.size, out, size, produced)) {
            case TiffWholeInflater::Result::Whole:
                return true;
            case TiffWholeInflater::Result::Short:
                notEnoughData(module, in.row, size - produced);
                return false;
            case TiffWholeInflater::Result::Refused:
                produced = 0;
                break;
        }
        return decodeWithZlib(module, in, out, size, produced);
    }

    bool setupEncode(TIFF&) override { return true; }

    bool encode(TIFF& tif, const uint8_t* data, size_t size, std::vector<uint8_t>& out) override {
        return tiffDeflateEncode(tif, data, size, out);
    }

private:
    static void notEnoughData(const char* module, uint32_t row, size_t missing) {
        TIFFError(module, "ZIPDecode: Not enough data at scanline %lu (short %lu bytes)", (unsigned long)row,
                  (unsigned long)missing);
    }

    bool decodeWithZlib(const char* module, const TiffDecodeInput& in, uint8_t* out, size_t size, size_t& produced) {
        if (inflateReset(&stream_) != Z_OK) return false;
        const uint8_t* next = in.data;
        size_t inLeft = in.size;
        uint8_t* dst = out;
        size_t outLeft = size;
        auto refill = [&] {
            const uInt take = uInt(inLeft > UINT_MAX ? UINT_MAX : inLeft);
            stream_.next_in = const_cast<Bytef*>(next);
            stream_.avail_in = take;
            next += take;
            inLeft -= take;
        };
        refill();
        bool ok = true;
        while (outLeft > 0) {
            if (stream_.avail_in == 0 && inLeft > 0) refill();
            const uInt give = uInt(outLeft > UINT_MAX ? UINT_MAX : outLeft);
            stream_.next_out = dst;
            stream_.avail_out = give;
            const int state = inflate(&stream_, Z_PARTIAL_FLUSH);
            const size_t made = give - stream_.avail_out;
            dst += made;
            outLeft -= made;
            if (state == Z_STREAM_END) break;
            if (state == Z_DATA_ERROR) {
                TIFFError(module, "ZIPDecode: Decoding error at scanline %lu, %s", (unsigned long)in.row,
                          stream_.msg ? stream_.msg : "(null)");
                if (inflateSync(&stream_) != Z_OK) {
                    ok = false;
                    break;
                }
                continue;
            }
            if (state != Z_OK) {
                TIFFError(module, "ZIPDecode: ZLib error: %s", stream_.msg ? stream_.msg : "(null)");
                ok = false;
                break;
            }
        }
        produced = size - outLeft;
        if (ok && outLeft > 0) {
            notEnoughData(module, in.row, outLeft);
            ok = false;
        }
        return ok;
    }

    TiffWholeInflater whole_;
    z_stream stream_{};
    bool ready_ = false;
};

}  // namespace

std::unique_ptr<TiffCodec> tiffCreateDeflateCodec() { return std::make_unique<DeflateCodec>(); }

TiffStreamEnd tiffDeflateDecodeStream(const uint8_t* data, size_t size, uint8_t* out, size_t room,
                                      size_t& produced, size_t& consumed) {
    produced = 0;
    consumed = 0;
    z_stream z{};
    if (inflateInit(&z) != Z_OK) return TiffStreamEnd::Corrupt;
    TiffStreamEnd end = TiffStreamEnd::Corrupt;
    size_t inLeft = size, outLeft = room;
    const uint8_t* next = data;
    uint8_t* dst = out;
    for (;;) {
        const uInt give = uInt(inLeft > UINT_MAX ? UINT_MAX : inLeft);
        const uInt take = uInt(outLeft > UINT_MAX ? UINT_MAX : outLeft);
        z.next_in = const_cast<Bytef*>(next);
        z.avail_in = give;
        z.next_out = dst;
        z.avail_out = take;
        const int state = inflate(&z, Z_NO_FLUSH);
        next += give - z.avail_in;
        inLeft -= give - z.avail_in;
        dst += take - z.avail_out;
        outLeft -= take - z.avail_out;
        if (state == Z_STREAM_END) {
            end = TiffStreamEnd::Ended;
            break;
        }
        if (state != Z_OK && state != Z_BUF_ERROR) break;
        if (outLeft == 0) {
            end = TiffStreamEnd::Full;
            break;
        }
        if (inLeft == 0) {
            end = TiffStreamEnd::DataOut;
            break;
        }
        if (state == Z_BUF_ERROR) break;
    }
    produced = room - outLeft;
    consumed = size - inLeft;
    inflateEnd(&z);
    return end;
}

}  // namespace zol
