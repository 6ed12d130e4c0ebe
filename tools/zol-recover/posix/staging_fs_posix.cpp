// mkdtemp for the directory; the move claims its name with an exclusive
// create, then renames over the placeholder (rename alone would replace
// a file another process just put there).
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include "staging_fs.h"
#include "unique_fd.h"

namespace zol::host {

std::filesystem::path create_unique_directory(const std::filesystem::path &parent, std::string_view prefix) {
    std::string pattern = (parent / (std::string(prefix) + "XXXXXX")).string();
    if (!::mkdtemp(pattern.data())) {
        throw std::system_error(errno, std::generic_category(), "cannot create a work directory in " +
                                                                    parent.string());
    }
    return pattern;
}

MoveResult move_without_replacing(const std::filesystem::path &from, const std::filesystem::path &to) {
    {
        const UniqueFd placeholder(::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
        if (!placeholder) {
            if (errno == EEXIST) return {MoveResult::NameTaken, {}};
            return {MoveResult::Failed, std::strerror(errno)};
        }
    }
    if (::rename(from.c_str(), to.c_str()) != 0) {
        const int error = errno;
        ::unlink(to.c_str());
        return {MoveResult::Failed, std::strerror(error)};
    }
    return {MoveResult::Moved, {}};
}

}  // namespace zol::host
