#include "pillow_oracle.h"

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace zol::test {

namespace {

constexpr const char* python = "/usr/bin/python3";

// Prints "format width height frames duration disposal", a newline, then
// the raw RGB bytes.
constexpr const char* script =
    "import sys\n"
    "from PIL import Image\n"
    "im = Image.open(sys.argv[1])\n"
    "n = getattr(im, 'n_frames', 1)\n"
    "im.seek(int(sys.argv[2]))\n"
    "fmt = im.format\n"
    "duration = int(im.info.get('duration', -1))\n"
    "disposal = int(getattr(im, 'disposal_method', -1))\n"
    "rgb = im.convert('RGB')\n"
    "sys.stdout.write('%s %d %d %d %d %d\\n' % (fmt, rgb.width, rgb.height, n, duration, disposal))\n"
    "sys.stdout.flush()\n"
    "sys.stdout.buffer.write(rgb.tobytes())\n";

struct PipeCloser {
    void operator()(std::FILE* pipe) const { pclose(pipe); }
};

std::string quoted(const std::string& text) {
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

}  // namespace

bool pillowAvailable() {
    static const bool available = [] {
        const std::string command = std::string(python) + " -c 'import PIL' >/dev/null 2>&1";
        const int status = std::system(command.c_str());
        return status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }();
    return available;
}

std::optional<DecodedPicture> decodeWithPillow(const std::filesystem::path& path, int frame) {
    const std::string command = std::string(python) + " -c " + quoted(script) + " " + quoted(path.string()) + " " +
                                std::to_string(frame) + " 2>/dev/null";
    std::unique_ptr<std::FILE, PipeCloser> pipe(popen(command.c_str(), "r"));
    if (!pipe) return std::nullopt;
    char line[256] = {};
    if (!std::fgets(line, sizeof line, pipe.get())) return std::nullopt;
    DecodedPicture picture;
    char format[32] = {};
    if (std::sscanf(line, "%31s %d %d %d %d %d", format, &picture.width, &picture.height, &picture.frames,
                    &picture.durationMs, &picture.disposal) != 6)
        return std::nullopt;
    picture.format = format;
    picture.rgb.resize(static_cast<size_t>(picture.width) * static_cast<size_t>(picture.height) * 3);
    if (std::fread(picture.rgb.data(), 1, picture.rgb.size(), pipe.get()) != picture.rgb.size()) return std::nullopt;
    return picture;
}

}  // namespace zol::test
