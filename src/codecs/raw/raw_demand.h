// What a camera file asks of memory once LibRaw has identified it, and
// whether the file holds enough data for the picture it declares.
#pragma once

#include <cstdint>
#include <string>

namespace zol {

// LibRaw allocates for the sizes a file declares, before it reads a byte
// of the picture: a few hundred bytes can ask for gigabytes. These are
// the numbers identification gives (libraw_image_sizes_t, libraw_iparams_t,
// the raw loader's flags, the white level) and the input's size.
struct RawDemand {
    uint64_t rawWidth = 0, rawHeight = 0;  // the sensor area the loader fills
    uint64_t width = 0, height = 0;        // the picture, before the flip
    bool colourFilter = false;             // one sample a photosite (filters != 0)
    uint32_t colours = 1;                  // samples a pixel without a colour filter
    bool flatData = false;                 // the loader reads uncompressed samples (LIBRAW_DECODER_FLATDATA)
    uint32_t maximum = 0;                  // white level: gives the bits of a flat sample
    uint64_t inputBytes = 0;
};

// The bytes one decode holds at its peak: the input in memory, LibRaw's raw
// buffer (2 bytes a photosite; 8 a pixel without a colour filter), its
// image of four 16-bit samples a pixel, its 8-bit output picture and the
// 24-bit bitmap it is copied into.
uint64_t rawDecodeBytes(const RawDemand& demand);

// A decode may hold this much, so that one run stays under 600 MiB with
// the engine's own needs, whatever a small file declares.
inline constexpr uint64_t rawDecodeBudget = uint64_t{560} << 20;

// A camera file that really holds the data it declares (at least a byte for
// every four samples: every camera's compression keeps more) may use more:
// a 45- or 61-megapixel picture needs about 1 GiB to decode, and its cost
// grows with the file, not with what a few bytes claim. A 32-bit process
// has 2 GiB of addresses in all.
inline constexpr uint64_t rawCameraFileBudget = (sizeof(void*) >= 8 ? uint64_t{3072} : uint64_t{1024}) << 20;

// Empty when the decode may go on; else why not:
// - the estimate of rawDecodeBytes is above rawDecodeBudget, or above
//   rawCameraFileBudget for a file that holds its data;
// - the raw data cannot be in the file: a flat loader needs at least half of
//   its samples (bits from the white level, at least 8 a sample), a
//   compressing one at least a byte for every 64 samples.
std::string checkRawDemand(const RawDemand& demand);

}  // namespace zol
