#include "checks.h"

#include <cstdio>
#include <exception>

namespace zol::host::test {

bool Checks::expect(bool condition, const std::string& what) {
    ++checks_;
    if (!condition) {
        ++failedChecks_;
        caseFailed_ = true;
        std::printf("    FAILED: %s\n", what.c_str());
    }
    return condition;
}

void Checks::run(const char* name, const std::function<void()>& body) {
    ++cases_;
    caseFailed_ = false;
    std::printf("[ RUN  ] %s\n", name);
    try {
        body();
    } catch (const std::exception& e) {
        expect(false, std::string("exception: ") + e.what());
    }
    if (caseFailed_) ++failedCases_;
    std::printf("[ %s ] %s\n", caseFailed_ ? "FAIL" : " OK ", name);
    std::fflush(stdout);
}

int Checks::finish() const {
    std::printf("%d of %d cases passed (%d of %d checks failed)\n", cases_ - failedCases_, cases_, failedChecks_,
                checks_);
    std::printf("%s\n", failedCases_ == 0 ? "PASSED" : "FAILED");
    return failedCases_ == 0 ? 0 : 1;
}

}  // namespace zol::host::test
