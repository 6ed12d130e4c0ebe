// Which directory a path leads to, whatever way it is reached (links,
// junctions, a loop), so that a walk enters each one once.
#ifndef ZOL_HOST_DIRECTORY_IDENTITY_H
#define ZOL_HOST_DIRECTORY_IDENTITY_H

#include <cstdint>
#include <filesystem>
#include <optional>
#include <utility>

namespace zol::host {

// The file system and the directory's number in it: device and inode on
// POSIX, volume serial number and file index on Windows.
using DirectoryIdentity = std::pair<std::uint64_t, std::uint64_t>;

// Nothing when dir cannot be looked at.
std::optional<DirectoryIdentity> directory_identity(const std::filesystem::path &dir);

}  // namespace zol::host

#endif
