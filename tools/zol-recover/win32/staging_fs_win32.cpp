// CreateDirectoryW under a random name, tried again while the name is
// taken, held by a handle that does not share deletion; MoveFileExW without MOVEFILE_REPLACE_EXISTING fails when the
// target exists, which makes the move itself the exclusive claim.
#include <windows.h>

#include <random>
#include <stdexcept>

#include "native_path.h"
#include "native_text.h"
#include "staging_fs.h"

namespace zol::host {

void DirectoryClaim::release() {
    if (handle_ != kNone) ::CloseHandle(reinterpret_cast<HANDLE>(std::exchange(handle_, kNone)));
}

namespace {

std::intptr_t open_directory(const std::filesystem::path &dir, DWORD access, DWORD share) {
    const HANDLE h = ::CreateFileW(dir.c_str(), access, share, nullptr, OPEN_EXISTING,
                                   FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    return h == INVALID_HANDLE_VALUE ? -1 : reinterpret_cast<std::intptr_t>(h);
}

}  // namespace

ClaimedDirectory create_unique_directory(const std::filesystem::path &parent, std::string_view prefix) {
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device seed;
    std::mt19937 random(seed() ^ ::GetCurrentProcessId() ^ ::GetTickCount());
    std::uniform_int_distribution<std::size_t> pick(0, sizeof kLetters - 2);
    DWORD error = ERROR_ALREADY_EXISTS;
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name(prefix);
        for (int i = 0; i < 6; ++i) name += kLetters[pick(random)];
        const std::filesystem::path dir = parent / path_from_utf8(name);
        if (!::CreateDirectoryW(dir.c_str(), nullptr)) {
            error = ::GetLastError();
            if (error == ERROR_ALREADY_EXISTS) continue;
            break;
        }
        // Held without sharing deletion: a run clearing abandoned
        // directories cannot open it for deleting while this one lives.
        // When such a run got it first, a fresh name is tried.
        DirectoryClaim claim(open_directory(dir, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE));
        if (claim.held()) return {dir, std::move(claim)};
        error = ::GetLastError();
    }
    throw std::runtime_error("cannot create a work directory in " + utf8_of(parent) + ": " + system_message(error));
}

DirectoryClaim claim_if_abandoned(const std::filesystem::path &dir) {
    return DirectoryClaim(
        open_directory(dir, DELETE | GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE));
}

MoveResult move_without_replacing(const std::filesystem::path &from, const std::filesystem::path &to) {
    if (::MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH)) return {MoveResult::Moved, {}};
    const DWORD error = ::GetLastError();
    if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS) return {MoveResult::NameTaken, {}};
    return {MoveResult::Failed, system_message(error)};
}

}  // namespace zol::host
