// Critical sections as Windows has them: re-entrant for the owning thread.
#include "platform/sync.h"
#include "platform/win32/windows_api.h"

namespace zol::platform {

struct CriticalSection::Impl {
    Impl() { ::InitializeCriticalSection(&section); }
    ~Impl() { ::DeleteCriticalSection(&section); }
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;
    CRITICAL_SECTION section;
};

CriticalSection::CriticalSection() : impl_(std::make_unique<Impl>()) {}
CriticalSection::~CriticalSection() = default;
void CriticalSection::enter() { ::EnterCriticalSection(&impl_->section); }
void CriticalSection::leave() { ::LeaveCriticalSection(&impl_->section); }

}  // namespace zol::platform
