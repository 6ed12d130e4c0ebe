// A file HANDLE from CreateFileW, closed when it goes out of scope.
#pragma once

#include <windows.h>

#include <memory>
#include <type_traits>

namespace zol::host::test {

struct HandleCloser {
    void operator()(HANDLE h) const {
        if (h != INVALID_HANDLE_VALUE) ::CloseHandle(h);
    }
};
using FileHandle = std::unique_ptr<std::remove_pointer_t<HANDLE>, HandleCloser>;

inline bool isOpen(const FileHandle& h) { return h && h.get() != INVALID_HANDLE_VALUE; }

}  // namespace zol::host::test
