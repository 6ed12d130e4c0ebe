#include "output_snapshot.h"

#include <algorithm>
#include <iterator>
#include <system_error>

#include "native_path.h"

namespace zol::host {

OutputSnapshot OutputSnapshot::take(const std::filesystem::path &dir) {
    OutputSnapshot snapshot;
    std::error_code ec;
    std::filesystem::directory_iterator it(dir, ec);
    for (const std::filesystem::directory_iterator end; !ec && it != end; it.increment(ec)) {
        std::error_code type_ec;
        if (it->symlink_status(type_ec).type() == std::filesystem::file_type::regular) {
            snapshot.names_.insert(utf8_of(it->path().filename()));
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
