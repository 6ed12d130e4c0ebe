#include "recovery/report_texts.h"

#include "diagnostics/logger.h"
#include "platform/wide_format.h"
#include "run/result_codes.h"

namespace zol {

WString DimensionsText(uint32_t width, uint32_t height) {
    WChar text[32];
    platform::formatWide(text, sizeof text / sizeof text[0], ZOL_W("%ux%u"), width, height);
    return text;
}

WString DecimalText(uint32_t value) {
    WChar text[16];
    platform::formatWide(text, sizeof text / sizeof text[0], ZOL_W("%u"), value);
    return text;
}

int RatioStatus(uint32_t recovered, uint32_t total) { return RatioStatus(static_cast<double>(recovered), total); }

int RatioStatus(double recovered, uint32_t total) {
    const double ratio = recovered / total;
    return ratio > 0.7 ? 3 : ratio > 0.3 ? 2 : 1;
}

int LogOutOfMemory(Logger& log, const char* routine) {
    log.Printf("%s(): out of memory", routine);
    return rcOutOfMemory;
}

}  // namespace zol
