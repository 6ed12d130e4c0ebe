// The engine's one log, reached directly by every stage.
#pragma once

#include "diagnostics/vx_log.h"

namespace zol {

class Logger : public VxLog {};

Logger& engineLog();

}  // namespace zol
