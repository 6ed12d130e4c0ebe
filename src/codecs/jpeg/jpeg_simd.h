// The decoder's vector kernels and the choice among them.
//
// Each instruction set has its own source file compiled with its own
// compiler flags (jpeg_simd_sse2.cpp with -msse2, jpeg_simd_avx2.cpp with
// -mavx2), so nothing else of the engine is built for a processor it may
// not run on; which one runs is decided once per process from the
// processor (cpuid) and the ZOL_SIMD environment variable. The scalar code
// of the modules stays the reference and the fallback: every kernel gives
// exactly the scalar code's samples, for every input.
//
// The kernels work on plain arrays and know nothing of the decoder's
// objects; the modules (jpeg_idct.cpp, jpeg_color_deconvert.cpp,
// jpeg_upsample.cpp) pick up the set in force when they are set up.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zol::jpeg_simd {

enum class Level { scalar, sse2, avx2 };

struct Kernels {
    Level level;
    const char* name;
    // The integer IDCT of one block: coef in natural order, multipliers
    // (the dequantization table, each 0..65535), eight output rows written
    // at rows[r] + col, clamped as the master's range-limit table does.
    void (*idct_islow)(const int16_t* coef, const int32_t* multipliers, uint8_t* const* rows, uint32_t col);
    // YCbCr to interleaved RGB, width pixels.
    void (*ycc_rgb_row)(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, uint8_t* rgb, size_t width);
    // The middle part of a 2:1 triangle filter across: output samples
    // 2i and 2i+1 for i in [1, width-1) from in[i-1..i+1] (the caller
    // writes the first and last pair).
    void (*h2v1_fancy_middle)(const uint8_t* in, uint8_t* out, size_t width);
    // The same for 2:1 both ways from the nearer and the further row.
    void (*h2v2_fancy_middle)(const uint8_t* nearRow, const uint8_t* farRow, uint8_t* out, size_t width);
    // (3 * near + far + bias) >> 2 for width samples, bias 1 or 2.
    void (*v2_fancy_row)(const uint8_t* nearRow, const uint8_t* farRow, uint8_t* out, size_t width, int bias);
    // Three-byte pixels with their first and third bytes swapped (RGB to
    // BGR and back); out may be in. nullptr where the instruction set has
    // no byte shuffle (SSE2).
    void (*swap_red_blue)(const uint8_t* in, uint8_t* out, size_t pixels);

    // The encoder's kernels; nullptr where the level has none (the
    // scalar code of the module runs instead).
    //
    // The integer forward DCT and the quantisation of count blocks side
    // by side: block b takes the samples rows[0..7][col + 8b ..], and its
    // coefficients in natural order go to out[b]. The divisors are those
    // of jpeg_forward_dct.cpp: per coefficient the quotient of
    // (|value| + half) is (|value| + half) * reciprocal >> shift.
    void (*fdct_quantize)(const uint8_t* const* rows, uint32_t col, uint32_t count, const uint32_t* reciprocal,
                          const int32_t* half, const int32_t* shift, int16_t (*out)[64]);
    // Interleaved RGB to the planes Y, Cb and Cr, width pixels.
    void (*rgb_ycc_row)(const uint8_t* rgb, uint8_t* y, uint8_t* cb, uint8_t* cr, size_t width);
    // 2:1 across: out[i] = (in[2i] + in[2i+1] + (i & 1)) >> 1.
    void (*h2v1_downsample_row)(const uint8_t* in, uint8_t* out, size_t width);
    // 2:1 both ways: out[i] = (the four samples + 1 + (i & 1)) >> 2.
    void (*h2v2_downsample_row)(const uint8_t* in0, const uint8_t* in1, uint8_t* out, size_t width);
};

// The kernels of a level, or nullptr when this build or this processor has
// none (always for Level::scalar).
const Kernels* kernelsFor(Level level);

// The set the modules use: the best the processor has, at most what
// ZOL_SIMD allows ("none", "sse2", "avx2"; unset means the best), or what
// forceLevel set; nullptr means the scalar code.
const Kernels* active();

// out[3i..3i+2] = in[3i+2], in[3i+1], in[3i] for pixels pixels, by the
// active kernel or the scalar loop; out may be in.
void swapRedBlue(const uint8_t* in, uint8_t* out, size_t pixels);

// For tests: from now on active() gives the kernels of level (or nullptr
// if the processor lacks them); resetLevel() goes back to the default.
void forceLevel(Level level);
void resetLevel();

// The kernel sets of each file (nullptr when built without the flags).
const Kernels* sse2Kernels();
const Kernels* avx2Kernels();

// The encoder's AVX2 kernels (jpeg_simd_avx2_encode.cpp), for the table of
// jpeg_simd_avx2.cpp.
void avx2FdctQuantize(const uint8_t* const* rows, uint32_t col, uint32_t count, const uint32_t* reciprocal,
                      const int32_t* half, const int32_t* shift, int16_t (*out)[64]);
void avx2RgbYccRow(const uint8_t* rgb, uint8_t* y, uint8_t* cb, uint8_t* cr, size_t width);
void avx2H2v1DownsampleRow(const uint8_t* in, uint8_t* out, size_t width);
void avx2H2v2DownsampleRow(const uint8_t* in0, const uint8_t* in1, uint8_t* out, size_t width);

}  // namespace zol::jpeg_simd
