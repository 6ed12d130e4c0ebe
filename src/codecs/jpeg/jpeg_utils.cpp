// Small helpers shared by the codec's modules.
#include <cstring>

#include "codecs/jpeg/jpeg_internal.h"

namespace zol {

const int jpeg_natural_order[DCTSIZE2 + 16] = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48,
    41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23,
    30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63,
    63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63,
};

long jdiv_round_up(long a, long b) { return (a + b - 1L) / b; }

long jround_up(long a, long b) {
    a += b - 1L;
    return a - (a % b);
}

void jcopy_sample_rows(JSAMPARRAY input_array, int source_row, JSAMPARRAY output_array, int dest_row, int num_rows,
                       JDIMENSION num_cols) {
    for (int row = 0; row < num_rows; ++row) {
        std::memcpy(output_array[dest_row + row], input_array[source_row + row], num_cols * sizeof(JSAMPLE));
    }
}

void jcopy_block_row(JBLOCKROW input_row, JBLOCKROW output_row, JDIMENSION num_blocks) {
    std::memcpy(output_row, input_row, size_t{num_blocks} * sizeof(JBLOCK));
}

void jzero_far(void* target, size_t bytestozero) { std::memset(target, 0, bytestozero); }

}  // namespace zol
