// Resynchronisation of a sequential scan without restart markers after
// damaged entropy-coded data: which bit the decoding resumes at, at which
// MCU, and with which DC value per component.
//
// The search works on a copy of the data after the damage (stuffing
// removed): every bit offset among the first candidateBits is tried as the
// start of an MCU; from each, trialMcus MCUs are decoded with DC
// predictions of zero, and a candidate that meets a code the tables lack or
// a coefficient outside the legal range is dropped. What remains is scored
// against the DC values of the blocks one MCU row above, for each MCU
// position from the current one to maxSkip MCUs later, with the DC
// correction per component that makes its blocks agree best with those
// above (the median difference). The sixteen that agree best are decoded
// on for longMcus MCUs (as far as the row above reaches), and one that
// meets anything illegal there is dropped. The best of the rest is taken when its mean
// disagreement with the row above is at most one and a half times the mean
// difference between neighbouring MCUs of that row (or 2): data read from a
// wrong place disagrees far more.
//
// The DC correction of the place taken is then set from the pixels either
// side of the edge between the rows, where the coefficients of the blocks
// above are given: the median difference between the bottom pixel row of
// each block above and the top pixel row of the block below it, in DC
// units. Pixels one row apart agree far more closely than the means of
// blocks eight rows apart, and a correction that is a unit off tints
// everything decoded after it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "codecs/jpeg/jpeg_huffman_tables.h"

namespace zol {

struct ResyncLayout {
    int blocks = 0;                                   // blocks per MCU
    int components = 0;                               // components in the scan
    int component[D_MAX_BLOCKS_IN_MCU] = {};          // of each block
    const d_derived_tbl* dc[D_MAX_BLOCKS_IN_MCU] = {};
    const d_derived_tbl* ac[D_MAX_BLOCKS_IN_MCU] = {};
    int maxDcSize = 11;  // largest legal DC difference category
    int maxAcSize = 10;  // largest legal AC coefficient size
    // For the correction from the pixels at the edge (optional): per block,
    // the block of the MCU above whose bottom edge its top edge meets (-1
    // when its top edge lies inside its own MCU), and its quantisation
    // table in natural order (null: the DC values decide).
    int aboveBlock[D_MAX_BLOCKS_IN_MCU] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    const UINT16* quant[D_MAX_BLOCKS_IN_MCU] = {};
};

struct ResyncChoice {
    bool found = false;
    size_t bit = 0;   // bit offset into the searched data
    int skip = 0;     // MCUs passed over before decoding resumes
    int dcPrediction[MAX_COMPS_IN_SCAN] = {};
};

// bits: the data after the damage point, one bit per entry (0 or 1).
// above: DC of each block (layout.blocks per MCU) of the MCUs one row above
// the MCUs from the current one on, for at least maxSkip + trialMcus MCUs.
// aboveCoefficients, when not empty: the 64 coefficients (natural order) of
// each block of the same MCUs as above, for the correction from the edge.
ResyncChoice findResync(const ResyncLayout& layout, const std::vector<uint8_t>& bits, size_t candidateBits,
                        const std::vector<int>& above, int maxSkip, int trialMcus, int longMcus,
                        const std::vector<JCOEF>& aboveCoefficients = {});

}  // namespace zol
