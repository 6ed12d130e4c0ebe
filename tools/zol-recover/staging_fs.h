// The two steps of a work directory (see staging_dir.h) that each system
// does its own way: a directory under a name nobody else holds, and a move
// that never replaces a file.
#ifndef ZOL_HOST_STAGING_FS_H
#define ZOL_HOST_STAGING_FS_H

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>

namespace zol::host {

// A directory held by this process for as long as the claim lives (a lock
// on POSIX, a handle that refuses deletion on Windows); the system drops it
// when the process dies, however it dies.
class DirectoryClaim {
public:
    DirectoryClaim() = default;
    explicit DirectoryClaim(std::intptr_t handle) : handle_(handle) {}
    DirectoryClaim(DirectoryClaim &&other) noexcept : handle_(std::exchange(other.handle_, kNone)) {}
    DirectoryClaim &operator=(DirectoryClaim &&other) noexcept {
        if (this != &other) {
            release();
            handle_ = std::exchange(other.handle_, kNone);
        }
        return *this;
    }
    ~DirectoryClaim() { release(); }
    DirectoryClaim(const DirectoryClaim &) = delete;
    DirectoryClaim &operator=(const DirectoryClaim &) = delete;

    bool held() const { return handle_ != kNone; }
    std::intptr_t handle() const { return handle_; }
    void release();

private:
    static constexpr std::intptr_t kNone = -1;
    std::intptr_t handle_ = kNone;
};

struct ClaimedDirectory {
    std::filesystem::path path;
    DirectoryClaim claim;
};

// Creates "<prefix>XXXXXX" (six random characters) in parent and claims it;
// throws a std::runtime_error naming parent and the reason when it cannot.
ClaimedDirectory create_unique_directory(const std::filesystem::path &parent, std::string_view prefix);

// A claim on dir when no live process holds one (its owner is gone); an
// empty claim when one does, or when dir is not a directory.
DirectoryClaim claim_if_abandoned(const std::filesystem::path &dir);

struct MoveResult {
    enum Kind { Moved, NameTaken, Failed } kind = Failed;
    std::string error;  // for Failed: the system's text
};

// Moves the file from to the name to, in one step and only if no file has
// that name: of two processes moving to the same name, one gets NameTaken.
MoveResult move_without_replacing(const std::filesystem::path &from, const std::filesystem::path &to);

}  // namespace zol::host

#endif
