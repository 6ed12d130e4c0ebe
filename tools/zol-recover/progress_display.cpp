#include "progress_display.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>

namespace zol::host {
namespace {

constexpr int kBarCells = 20;
constexpr const char *kClearToEnd = "\x1b[K";

int terminal_columns(std::FILE *out) {
    winsize size{};
    if (::ioctl(::fileno(out), TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
    return 80;
}

// At most columns characters of text, never cutting a UTF-8 sequence.
std::string_view fit(std::string_view text, int columns) {
    int shown = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
        if (shown++ == columns) return text.substr(0, i);
    }
    return text;
}

}  // namespace

ProgressDisplay::ProgressDisplay(Mode mode, std::FILE *out) : mode_(mode), out_(out) {}

ProgressDisplay::Mode ProgressDisplay::mode_for(bool quiet, std::FILE *out) {
    if (quiet) return Mode::Silent;
    return ::isatty(::fileno(out)) ? Mode::Bar : Mode::Lines;
}

void ProgressDisplay::status(std::string_view text) {
    switch (mode_) {
        case Mode::Silent:
            return;
        case Mode::Lines:
            std::fwrite(text.data(), 1, text.size(), out_);
            std::fputc('\n', out_);
            std::fflush(out_);
            return;
        case Mode::Bar:
            text_.assign(text);
            std::replace_if(text_.begin(), text_.end(),
                            [](char c) { return static_cast<unsigned char>(c) < 0x20; }, ' ');
            redraw();
            return;
    }
}

void ProgressDisplay::progress(int percent) {
    if (mode_ != Mode::Bar) return;
    percent_ = std::clamp(percent, 0, 100);
    redraw();
}

void ProgressDisplay::finish_file() {
    if (drawn_) {
        std::fprintf(out_, "\r%s", kClearToEnd);
        std::fflush(out_);
    }
    drawn_ = false;
    percent_ = 0;
    text_.clear();
}

void ProgressDisplay::redraw() {
    const int filled = percent_ * kBarCells / 100;
    std::string line = "\r[";
    line.append(static_cast<std::size_t>(filled), '#');
    line.append(static_cast<std::size_t>(kBarCells - filled), '-');
    char number[8];
    std::snprintf(number, sizeof number, "] %3d%% ", percent_);
    line += number;
    // Room left on the line, minus one column so the cursor never wraps.
    const int used = kBarCells + 8;
    const int room = std::max(0, terminal_columns(out_) - used - 1);
    line += fit(text_, room);
    line += kClearToEnd;
    std::fwrite(line.data(), 1, line.size(), out_);
    std::fflush(out_);
    drawn_ = true;
}

}  // namespace zol::host
