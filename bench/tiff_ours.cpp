// This engine's TIFF reader over a memory file, as the image object opens it.
#include "codecs/io/cx_mem_file.h"
#include "codecs/tiff/tiff_lib.h"
#include "tiff_codecs.h"

namespace bench {
namespace {

struct Open {
    explicit Open(const std::string& data)
        : file(reinterpret_cast<uint8_t*>(const_cast<char*>(data.data())), data.size()),
          tif(zol::TIFFCxFileOpen(&file, "r")) {}
    zol::CxMemFile file;
    zol::TIFFHandle tif;
};

}  // namespace

Raster ourReadRgba(const std::string& data) {
    Open in(data);
    Raster r;
    if (!in.tif) return r;
    zol::TIFFGetField(in.tif.get(), zol::TIFFTAG_IMAGEWIDTH, &r.width);
    zol::TIFFGetField(in.tif.get(), zol::TIFFTAG_IMAGELENGTH, &r.height);
    r.pixels.assign(size_t(r.width) * r.height, 0);
    if (zol::TIFFReadRGBAImage(in.tif.get(), r.width, r.height, r.pixels.data(), 0) != 1) r.pixels.clear();
    return r;
}

std::vector<uint8_t> ourReadStrips(const std::string& data) {
    Open in(data);
    std::vector<uint8_t> out;
    if (!in.tif) return out;
    // JPEG's YCbCr strips as RGB pixels, as the RGBA read has them.
    uint16_t compression = 0, photometric = 0;
    zol::TIFFGetField(in.tif.get(), zol::TIFFTAG_COMPRESSION, &compression);
    zol::TIFFGetField(in.tif.get(), zol::TIFFTAG_PHOTOMETRIC, &photometric);
    if (compression == zol::COMPRESSION_JPEG && photometric == zol::PHOTOMETRIC_YCBCR)
        zol::TIFFSetField(in.tif.get(), zol::TIFFTAG_JPEGCOLORMODE, zol::JPEGCOLORMODE_RGB);
    const size_t strip = size_t(zol::TIFFStripSize(in.tif.get()));
    const zol::tstrip_t n = zol::TIFFNumberOfStrips(in.tif.get());
    out.resize(strip * n);
    size_t at = 0;
    for (zol::tstrip_t s = 0; s < n; ++s) {
        const zol::tmsize_t got = zol::TIFFReadEncodedStrip(in.tif.get(), s, out.data() + at, zol::tmsize_t(strip));
        if (got < 0) return {};
        at += size_t(got);
    }
    out.resize(at);
    return out;
}

}  // namespace bench
