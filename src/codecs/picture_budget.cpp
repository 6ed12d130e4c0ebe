/*
 * Words the refusal message, working out the budget afresh from the picture's dimensions and file
 * size.
 */
#include "codecs/picture_budget.h"

#include "diagnostics/logger.h"

namespace zol {

void LogBudgetRefusal(Logger& log, const char* who, uint64_t width, uint64_t height, uint64_t inputBytes) {
    // The casts match %llu where uint64_t is another type; the shift turns bytes into MiB,
    // 536870912 into 512.
    log.Printf("%s: a picture of %llux%llu pixels does not fit the memory budget of %llu MiB, refused", who,
               static_cast<unsigned long long>(width), static_cast<unsigned long long>(height),
               static_cast<unsigned long long>(PictureBudget(width, height, inputBytes) >> 20));
}

}  // namespace zol
