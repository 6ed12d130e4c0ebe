// The rows of one TIFF page read band by band (a strip, or a row of tiles)
// as contiguous samples, for the decode's palette path.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "codecs/tiff/tiff_types.h"

namespace zol {

class TiffBandReader {
public:
    // The current directory of tif, width × height pixels of samples ×
    // bits. Separate planes are interleaved when their samples are whole
    // bytes.
    TiffBandReader(TIFF* tif, uint32_t width, uint32_t height, uint16_t samples, uint16_t bits);

    // Bytes of one row of contiguous samples: (samples × bits × width + 7) / 8.
    size_t RowBytes() const { return rowBytes_; }
    uint32_t BandCount() const { return bandCount_; }
    uint32_t FirstRow(uint32_t band) const { return band * bandRows_; }
    uint32_t RowsIn(uint32_t band) const;
    // False when the layout cannot be read at all (no rows, sizes that
    // overflow, tiles or planes it cannot place).
    bool Usable() const { return usable_; }

    // Reads band into its buffer; the rows come from Row(). False when the
    // band could not be read: a strip that does not decode, or a row of tiles
    // of which none decodes. Tiles that fail leave their part zero.
    bool Read(uint32_t band);
    const uint8_t* Row(uint32_t rowInBand) const { return band_.data() + size_t(rowInBand) * rowBytes_; }

private:
    bool readStrips(uint32_t band, uint32_t rows);
    bool readTiles(uint32_t band, uint32_t rows);
    // Puts plane `plane` (rows of planeRowBytes_) into the contiguous band.
    void interleave(const uint8_t* plane, uint16_t index, uint32_t rows, size_t planeStride, size_t column,
                    uint32_t pixels);

    TIFF* tif_;
    uint32_t width_, height_;
    uint16_t samples_, bits_;
    bool tiled_ = false;
    bool separate_ = false;
    bool usable_ = false;
    size_t rowBytes_ = 0;
    size_t planeRowBytes_ = 0;
    uint32_t bandRows_ = 0;
    uint32_t bandCount_ = 0;
    uint32_t tileWidth_ = 0;
    uint32_t bandsPerPlane_ = 0;
    std::vector<uint8_t> band_;
    std::vector<uint8_t> part_;
};

}  // namespace zol
