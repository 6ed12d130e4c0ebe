#include <mutex>

#include "platform/sync.h"

namespace zol::platform {

// Critical sections may be re-entered by the thread that holds them.
struct CriticalSection::Impl {
    std::recursive_mutex mutex;
};

CriticalSection::CriticalSection() : impl_(std::make_unique<Impl>()) {}
CriticalSection::~CriticalSection() = default;
void CriticalSection::enter() { impl_->mutex.lock(); }
void CriticalSection::leave() { impl_->mutex.unlock(); }

}  // namespace zol::platform
