#include "self_path.h"

#include <system_error>

namespace zol::host {

std::filesystem::path executable_path() {
    std::error_code ec;
    std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::path() : self;
}

}  // namespace zol::host
