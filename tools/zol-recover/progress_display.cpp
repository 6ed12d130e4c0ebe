#include "progress_display.h"

#include <algorithm>

#include "native_path.h"
#include "terminal_text.h"

namespace zol::host {
namespace {

constexpr int kBarCells = 20;

}  // namespace

std::string_view fit(std::string_view text, int columns) {
    int shown = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
        if (shown++ == columns) return text.substr(0, i);
    }
    return text;
}

std::string printable(std::string_view text) { return escaped(text); }

ProgressDisplay::ProgressDisplay(Mode mode, std::FILE *out) : mode_(mode), out_(out) {}

ProgressDisplay::Mode ProgressDisplay::mode_for(bool quiet, std::FILE *out) {
    if (quiet) return Mode::Silent;
    return is_terminal(out) ? Mode::Bar : Mode::Lines;
}

void ProgressDisplay::begin_file(std::size_t number, std::size_t total, std::string_view name) {
    prefix_.clear();
    if (total < 2) return;
    prefix_ = std::to_string(number) + "/" + std::to_string(total) + " " + printable(base_name(name)) + " ";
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
            text_ = printable(text);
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
    const int columns = terminal_columns(out_);
    // The file's place and name never take more than half the line.
    const std::string_view prefix = fit(prefix_, columns / 2);
    std::string line = "\r";
    line += prefix;
    line += "[";
    line.append(static_cast<std::size_t>(filled), '#');
    line.append(static_cast<std::size_t>(kBarCells - filled), '-');
    char number[8];
    std::snprintf(number, sizeof number, "] %3d%% ", percent_);
    line += number;
    // Room left on the line, minus one column so the cursor never wraps.
    const int used = kBarCells + 8 + static_cast<int>(prefix.size());
    const int room = std::max(0, columns - used - 1);
    line += fit(text_, room);
    line += kClearToEnd;
    std::fwrite(line.data(), 1, line.size(), out_);
    std::fflush(out_);
    drawn_ = true;
}

}  // namespace zol::host
