// Which inputs may reach the engine's camera RAW decoder (LibRaw), whose
// crashes the engine cannot contain: those the tool recovers in a worker
// process even at -j 1, so that a crash fails only that file.
#ifndef ZOL_HOST_CAMERA_RAW_ROUTE_H
#define ZOL_HOST_CAMERA_RAW_ROUTE_H

#include <string>
#include <string_view>

namespace zol::host {

// The outcome text of a file whose worker crashed in the camera RAW decoder.
inline constexpr const char *kCameraRawCrashed = "the camera RAW decoder crashed";

// A cheap look at the first bytes of input: true when it starts with "II" or
// "MM" (a TIFF-shaped file, whatever its name: TIFF recovery falls back on
// the RAW decoder), carries one of the camera signatures the engine hands to
// LibRaw ("FUJIFILM", "\0MRM", "FOVb", "ftypcrx " at 4, "NOKIARAW", "ARRI",
// "ARECOYK"), or is a file that the engine's format detection sends to RAW
// recovery (no GIF, JPEG, BMP or PNG signature, and no .jpg, .gif, .tif,
// .bmp or .png name). False for a file that cannot be read or has fewer
// than the 11 bytes format detection needs.
bool reaches_camera_raw(const std::string &input);

// The same over the file's first bytes and its name.
bool reaches_camera_raw(std::string_view head, std::string_view name);

// The failure text of a file whose worker ended while working on it: how
// it ended, or kCameraRawCrashed when it crashed on a file that reaches
// the camera RAW decoder.
std::string worker_death_text(const std::string &input, const std::string &how, bool crashed);

}  // namespace zol::host

#endif
