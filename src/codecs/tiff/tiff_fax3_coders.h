// The CCITT decoder and Group 4 encoder, as the scheme's codec
// (tiff_fax3.cpp) calls them (tiff_fax3_decode.cpp, tiff_fax4_encode.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zol {

struct TIFF;

enum class FaxVariant { Rle, RleWord, Group3, Group4 };

struct FaxDecodeJob {
    FaxVariant variant = FaxVariant::Group3;
    bool twoD = false;         // Group 3 with 2-D coding (T4Options bit 0)
    uint32_t width = 0;        // pixels per row
    const char* unit = "strip";  // for messages: "strip" or "tile" and its number
    uint32_t number = 0;
};

// Decodes `rows` rows of (width + 7) / 8 bytes from the strip's bytes into
// out. rowsDone tells how many rows of out hold decoded (or, after damage,
// filled) pixels, also when it fails. See tiff_fax3_decode.cpp for what
// damage does.
bool tiffFaxDecode(TIFF& tif, const FaxDecodeJob& job, const uint8_t* data, size_t size, uint8_t* out,
                   size_t rows, size_t& rowsDone);

// Encodes rows of (width + 7) / 8 bytes (1 bits black) as one Group 4
// strip: every row coded against the one above (the first against white),
// the end-of-block, zero bits to the byte's end.
void tiffFax4Encode(const uint8_t* data, size_t rows, uint32_t width, std::vector<uint8_t>& out);

}  // namespace zol
