// The system-dependent helpers of tests/support/test_support.h for the
// engine tests built for Windows: scratch folders in the temporary folder
// and paths as engine text. No folder here refuses file creation to order,
// so the access-denied tests skip.
#include <windows.h>

#include <stdexcept>
#include <string>

#include "test_support.h"

namespace zol::test {

ScratchDir::ScratchDir() {
    static unsigned serial = 0;
    for (int attempt = 0; attempt < 1000; ++attempt) {
        const fs::path candidate =
            fs::temp_directory_path() /
            (L"zol-test-" + std::to_wstring(::GetCurrentProcessId()) + L"-" + std::to_wstring(++serial));
        if (::CreateDirectoryW(candidate.c_str(), nullptr)) {
            path_ = candidate;
            return;
        }
    }
    throw std::runtime_error("no scratch folder");
}

ScratchDir::~ScratchDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
}

WString wide(const fs::path& path) { return path.wstring(); }

fs::path accessDeniedDirectory(const ScratchDir&) { return {}; }

}  // namespace zol::test
