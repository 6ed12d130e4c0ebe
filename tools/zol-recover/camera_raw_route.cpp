#include "camera_raw_route.h"

#include <array>
#include <fstream>

#include "native_path.h"

namespace zol::host {
namespace {

constexpr std::size_t kDetectionBytes = 11;  // the engine's format detection reads this many
constexpr std::size_t kHeadBytes = 16;

bool has(std::string_view head, std::size_t offset, std::string_view signature) {
    return head.size() >= offset + signature.size() && head.substr(offset, signature.size()) == signature;
}

bool camera_signature(std::string_view head) {
    using namespace std::string_view_literals;
    for (const std::string_view s : {"FUJIFILM"sv, "\0MRM"sv, "FOVb"sv, "NOKIARAW"sv, "ARRI"sv, "ARECOYK"sv}) {
        if (has(head, 0, s)) return true;
    }
    return has(head, 4, "ftypcrx ");
}

bool picture_signature(std::string_view head) {
    return has(head, 0, "GIF8") || has(head, 0, "\xFF\xD8") || has(head, 0, "BM") || has(head, 0, "\x89PNG");
}

bool picture_extension(std::string_view name) {
    const std::string_view base = base_name(name);
    const auto dot = base.find_last_of('.');
    if (dot == std::string_view::npos) return false;
    std::string extension(base.substr(dot));
    for (char &c : extension) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    for (const char *known : {".jpg", ".gif", ".tif", ".bmp", ".png"}) {
        if (extension == known) return true;
    }
    return false;
}

}  // namespace

bool reaches_camera_raw(std::string_view head, std::string_view name) {
    if (head.size() < kDetectionBytes) return false;
    if (has(head, 0, "II") || has(head, 0, "MM") || camera_signature(head)) return true;
    return !picture_signature(head) && !picture_extension(name);
}

bool reaches_camera_raw(const std::string &input) {
    std::ifstream file(path_from_utf8(input), std::ios::binary);
    std::array<char, kHeadBytes> head{};
    if (!file.read(head.data(), head.size()) && file.gcount() <= 0) return false;
    return reaches_camera_raw(std::string_view(head.data(), static_cast<std::size_t>(file.gcount())), input);
}

std::string worker_death_text(const std::string &input, const std::string &how, bool crashed) {
    if (crashed && reaches_camera_raw(input)) return kCameraRawCrashed;
    return "worker process " + (how.empty() ? std::string("ended") : how);
}

}  // namespace zol::host
