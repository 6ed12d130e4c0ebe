// The one exception of a run: a result code thrown from where a decode or
// a write cannot go on (out of memory, cancelled, nothing to recover) to
// the routine that turns it into its own result.
#pragma once

namespace zol {

struct RunError {
    int code;  // a retcodes value
};

}  // namespace zol
