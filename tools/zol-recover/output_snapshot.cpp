#include "output_snapshot.h"

#include <algorithm>
#include <iterator>
#include <system_error>

namespace zol::host {
namespace {

// A name as UTF-8 on every system (string() would be the ANSI code page on
// Windows).
std::string utf8_name(const std::filesystem::path &name) {
    const std::u8string text = name.u8string();
    return std::string(text.begin(), text.end());
}

}  // namespace

OutputSnapshot OutputSnapshot::take(const std::filesystem::path &dir) {
    OutputSnapshot snapshot;
    std::error_code ec;
    std::filesystem::directory_iterator it(dir, ec);
    for (const std::filesystem::directory_iterator end; !ec && it != end; it.increment(ec)) {
        std::error_code type_ec;
        if (it->symlink_status(type_ec).type() == std::filesystem::file_type::regular) {
            snapshot.names_.insert(utf8_name(it->path().filename()));
        }
    }
    return snapshot;
}

std::vector<std::string> OutputSnapshot::added_in(const OutputSnapshot &later) const {
    std::vector<std::string> added;
    std::set_difference(later.names_.begin(), later.names_.end(), names_.begin(), names_.end(),
                        std::back_inserter(added));
    return added;
}

}  // namespace zol::host
