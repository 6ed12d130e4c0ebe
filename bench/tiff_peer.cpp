// Debian's libtiff over the same bytes in memory, through client procedures
// that refuse to map (as ours do), with its messages silenced.
#include <tiffio.h>

#include <cstring>

#include "tiff_codecs.h"

namespace bench {
namespace {

struct Memory {
    const std::string* data;
    toff_t pos = 0;
};

tmsize_t readProc(thandle_t h, void* buf, tmsize_t size) {
    auto* m = static_cast<Memory*>(h);
    const toff_t left = m->pos < m->data->size() ? m->data->size() - m->pos : 0;
    const tmsize_t n = tmsize_t(toff_t(size) < left ? toff_t(size) : left);
    std::memcpy(buf, m->data->data() + m->pos, size_t(n));
    m->pos += toff_t(n);
    return n;
}
tmsize_t writeProc(thandle_t, void*, tmsize_t) { return 0; }
toff_t seekProc(thandle_t h, toff_t off, int whence) {
    auto* m = static_cast<Memory*>(h);
    if (whence == SEEK_SET) m->pos = off;
    else if (whence == SEEK_CUR) m->pos += off;
    else m->pos = m->data->size() + off;
    return m->pos;
}
int closeProc(thandle_t) { return 0; }
toff_t sizeProc(thandle_t h) { return static_cast<Memory*>(h)->data->size(); }
int mapProc(thandle_t, void**, toff_t*) { return 0; }
void unmapProc(thandle_t, void*, toff_t) {}

struct Open {
    explicit Open(const std::string& data) : memory{&data} {
        TIFFSetErrorHandler(nullptr);
        TIFFSetWarningHandler(nullptr);
        tif = TIFFClientOpen("peer", "rm", &memory, readProc, writeProc, seekProc, closeProc, sizeProc, mapProc,
                             unmapProc);
    }
    ~Open() {
        if (tif) TIFFClose(tif);
    }
    Open(const Open&) = delete;
    Open& operator=(const Open&) = delete;
    Memory memory;
    TIFF* tif = nullptr;
};

}  // namespace

Raster peerReadRgba(const std::string& data) {
    Open in(data);
    Raster r;
    if (!in.tif) return r;
    TIFFGetField(in.tif, TIFFTAG_IMAGEWIDTH, &r.width);
    TIFFGetField(in.tif, TIFFTAG_IMAGELENGTH, &r.height);
    r.pixels.assign(size_t(r.width) * r.height, 0);
    if (TIFFReadRGBAImage(in.tif, r.width, r.height, r.pixels.data(), 0) != 1) r.pixels.clear();
    return r;
}

std::vector<uint8_t> peerReadStrips(const std::string& data) {
    Open in(data);
    std::vector<uint8_t> out;
    if (!in.tif) return out;
    // JPEG's YCbCr strips as RGB pixels, as the RGBA read has them.
    uint16_t compression = 0, photometric = 0;
    TIFFGetField(in.tif, TIFFTAG_COMPRESSION, &compression);
    TIFFGetField(in.tif, TIFFTAG_PHOTOMETRIC, &photometric);
    if (compression == COMPRESSION_JPEG && photometric == PHOTOMETRIC_YCBCR)
        TIFFSetField(in.tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
    const size_t strip = size_t(TIFFStripSize(in.tif));
    const tstrip_t n = TIFFNumberOfStrips(in.tif);
    out.resize(strip * n);
    size_t at = 0;
    for (tstrip_t s = 0; s < n; ++s) {
        const tmsize_t got = TIFFReadEncodedStrip(in.tif, s, out.data() + at, tmsize_t(strip));
        if (got < 0) return {};
        at += size_t(got);
    }
    out.resize(at);
    return out;
}

}  // namespace bench
