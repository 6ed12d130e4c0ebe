// A directory search handle from FindFirstFileW, closed when it goes out of
// scope.
#pragma once

#include <windows.h>

#include <memory>
#include <type_traits>

namespace zol::host::test {

struct FindCloser {
    void operator()(HANDLE search) const {
        if (search != INVALID_HANDLE_VALUE) ::FindClose(search);
    }
};
using FindHandle = std::unique_ptr<std::remove_pointer_t<HANDLE>, FindCloser>;

}  // namespace zol::host::test
