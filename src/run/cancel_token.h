// The host's break flag as a run polls it: the byte is read afresh at every
// poll, as the host may set it from another thread at any time.
#pragma once

#include <atomic>

namespace zol {

class CancelToken {
public:
    // A token that is never raised.
    CancelToken() = default;
    explicit CancelToken(unsigned char* flag) : flag_(flag) {}

    bool requested() const {
        return flag_ && std::atomic_ref<unsigned char>(*flag_).load(std::memory_order_relaxed) != 0;
    }

private:
    unsigned char* flag_ = nullptr;
};

}  // namespace zol
