#include "diagnostics/logger.h"

namespace zol {

namespace {
Logger theEngineLog;
}  // namespace

Logger& engineLog() { return theEngineLog; }

}  // namespace zol
