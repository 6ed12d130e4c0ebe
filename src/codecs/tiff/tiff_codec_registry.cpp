// The table of compression schemes and setting up the current directory's
// scheme. A scheme of the table that is not built here fails at directory
// setup exactly like one that is not configured; a number not in the table
// is accepted and fails when its data is decoded.
#include "codecs/tiff/tiff_internal.h"

namespace zol {
namespace {

// In table order. Schemes marked NotBuilt are configured in this system but
// their decoders come later.
const TiffSchemeEntry schemes[] = {
    {{"None", COMPRESSION_NONE}, TiffSchemeState::Built, tiffCreateNoneCodec, false},
    {{"LZW", COMPRESSION_LZW}, TiffSchemeState::Built, tiffCreateLzwCodec, true},
    {{"PackBits", COMPRESSION_PACKBITS}, TiffSchemeState::Built, tiffCreatePackBitsCodec, false},
    {{"ThunderScan", COMPRESSION_THUNDERSCAN}, TiffSchemeState::Built, tiffCreateThunderCodec, false},
    {{"NeXT", COMPRESSION_NEXT}, TiffSchemeState::Built, tiffCreateNextCodec, false},
    {{"JPEG", COMPRESSION_JPEG}, TiffSchemeState::Built, tiffCreateJpegCodec, false},
    {{"Old-style JPEG", COMPRESSION_OJPEG}, TiffSchemeState::Built, tiffCreateOJpegCodec, false},
    {{"CCITT RLE", COMPRESSION_CCITTRLE}, TiffSchemeState::Built, tiffCreateFaxRleCodec, false},
    {{"CCITT RLE/W", COMPRESSION_CCITTRLEW}, TiffSchemeState::Built, tiffCreateFaxRleWordCodec, false},
    {{"CCITT Group 3", COMPRESSION_CCITTFAX3}, TiffSchemeState::Built, tiffCreateFax3Codec, false},
    {{"CCITT Group 4", COMPRESSION_CCITTFAX4}, TiffSchemeState::Built, tiffCreateFax4Codec, false},
    {{"ISO JBIG", COMPRESSION_JBIG}, TiffSchemeState::NotConfigured, nullptr, false},
    {{"Deflate", COMPRESSION_DEFLATE}, TiffSchemeState::Built, tiffCreateDeflateCodec, true},
    {{"AdobeDeflate", COMPRESSION_ADOBE_DEFLATE}, TiffSchemeState::Built, tiffCreateDeflateCodec, true},
    {{"PixarLog", COMPRESSION_PIXARLOG}, TiffSchemeState::NotConfigured, nullptr, false},
    {{"SGILog", COMPRESSION_SGILOG}, TiffSchemeState::Built, tiffCreateSgiLogCodec, false},
    {{"SGILog24", COMPRESSION_SGILOG24}, TiffSchemeState::Built, tiffCreateSgiLog24Codec, false},
};

const char* methodName(const TIFF& tif) { return tif.isTiled() ? "tile" : "strip"; }

}  // namespace

bool TiffCodec::setupDecode(TIFF&) { return true; }

bool TiffCodec::decode(TIFF& tif, const TiffDecodeInput&, uint8_t*, size_t, size_t& produced) {
    produced = 0;
    tiffNoDecode(tif, methodName(tif));
    return false;
}

bool TiffCodec::setupEncode(TIFF& tif) {
    if (tif.scheme)
        TIFFError(tif.name.c_str(), "%s %s encoding is not implemented", tif.scheme->codec.name, methodName(tif));
    else
        TIFFError(tif.name.c_str(), "Compression scheme %u %s encoding is not implemented", tif.dir.compression,
                  methodName(tif));
    return false;
}

const TiffSchemeEntry* tiffFindScheme(uint16_t scheme) {
    for (const auto& entry : schemes)
        if (entry.codec.scheme == scheme) return &entry;
    return nullptr;
}

const TIFFCodec* TIFFFindCODEC(uint16_t scheme) {
    const TiffSchemeEntry* entry = tiffFindScheme(scheme);
    return entry ? &entry->codec : nullptr;
}

int TIFFIsCODECConfigured(uint16_t scheme) {
    const TiffSchemeEntry* entry = tiffFindScheme(scheme);
    return entry && entry->state == TiffSchemeState::Built ? 1 : 0;
}

int tiffSetupCompression(TIFF& tif) {
    tif.codec.reset();
    tif.decodeReady = false;
    tif.scheme = tiffFindScheme(tif.dir.compression);
    if (tif.scheme == nullptr) return 1;
    if (tif.scheme->state != TiffSchemeState::Built) {
        TIFFError(tif.name.c_str(), "%s compression support is not configured", tif.scheme->codec.name);
        return 0;
    }
    tif.codec = tif.scheme->create();
    return tif.codec ? 1 : 0;
}

void tiffNoDecode(TIFF& tif, const char* method) {
    if (tif.scheme)
        TIFFError(tif.name.c_str(), "%s %s decoding is not implemented", tif.scheme->codec.name, method);
    else
        TIFFError(tif.name.c_str(), "Compression scheme %u %s decoding is not implemented", tif.dir.compression,
                  method);
}

}  // namespace zol
