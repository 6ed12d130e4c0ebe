// A Windows handle that closes itself.
#ifndef ZOL_HOST_WIN32_UNIQUE_HANDLE_H
#define ZOL_HOST_WIN32_UNIQUE_HANDLE_H

#include <windows.h>

#include <utility>

namespace zol::host {

class UniqueHandle {
public:
    UniqueHandle() = default;
    // Null and INVALID_HANDLE_VALUE both stand for no handle.
    explicit UniqueHandle(HANDLE handle) { reset(handle); }
    UniqueHandle(UniqueHandle &&other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
    UniqueHandle &operator=(UniqueHandle &&other) noexcept {
        if (this != &other) reset(std::exchange(other.handle_, nullptr));
        return *this;
    }
    ~UniqueHandle() { reset(); }
    UniqueHandle(const UniqueHandle &) = delete;
    UniqueHandle &operator=(const UniqueHandle &) = delete;

    HANDLE get() const { return handle_; }
    explicit operator bool() const { return handle_ != nullptr; }
    void reset(HANDLE handle = nullptr) {
        if (handle_) ::CloseHandle(handle_);
        handle_ = handle == INVALID_HANDLE_VALUE ? nullptr : handle;
    }

private:
    HANDLE handle_ = nullptr;
};

}  // namespace zol::host

#endif
