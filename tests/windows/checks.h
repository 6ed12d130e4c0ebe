// A minimal test harness: named cases, checks that print what failed, and a
// summary with the exit status (0 when every check passed).
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace zol::host::test {

class Checks {
public:
    // Records one check of the current case; prints it when it fails.
    bool expect(bool condition, const std::string& what);
    // Runs one case, counting it failed when any of its checks failed.
    void run(const char* name, const std::function<void()>& body);
    // Prints the summary; the process exit status.
    int finish() const;

private:
    int cases_ = 0;
    int failedCases_ = 0;
    int checks_ = 0;
    int failedChecks_ = 0;
    bool caseFailed_ = false;
};

}  // namespace zol::host::test
