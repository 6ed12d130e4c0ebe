// The error and warning handlers. Both start out empty, so by default no
// message of the codec goes anywhere; callers see failures as results. A
// client (a test, say) may install its own to watch the messages.
#include <atomic>
#include <cstdarg>

#include "codecs/tiff/tiff_internal.h"

namespace zol {
namespace {

std::atomic<TIFFErrorHandler> errorHandler{nullptr};
std::atomic<TIFFErrorHandler> warningHandler{nullptr};

}  // namespace

TIFFErrorHandler TIFFSetErrorHandler(TIFFErrorHandler handler) { return errorHandler.exchange(handler); }

TIFFErrorHandler TIFFSetWarningHandler(TIFFErrorHandler handler) { return warningHandler.exchange(handler); }

void TIFFError(const char* module, const char* format, ...) {
    TIFFErrorHandler handler = errorHandler.load();
    if (handler == nullptr) return;
    va_list args;
    va_start(args, format);
    handler(module, format, args);
    va_end(args);
}

void TIFFWarning(const char* module, const char* format, ...) {
    TIFFErrorHandler handler = warningHandler.load();
    if (handler == nullptr) return;
    va_list args;
    va_start(args, format);
    handler(module, format, args);
    va_end(args);
}

}  // namespace zol
