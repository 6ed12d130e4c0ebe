#include "batch_progress.h"

#include <algorithm>

#include "native_path.h"

namespace zol::host {
namespace {

constexpr std::size_t kBarCells = 20;

}  // namespace

BatchProgress::BatchProgress(ProgressDisplay::Mode mode, std::FILE *out, std::size_t total)
    : mode_(mode), out_(out), total_(total) {}

void BatchProgress::started(std::size_t index, const std::string &input) {
    running_[index] = Running{printable(base_name(input)), 0};
    redraw();
}

void BatchProgress::status(std::size_t index, std::string_view text) {
    if (mode_ != ProgressDisplay::Mode::Lines) return;
    const auto it = running_.find(index);
    const std::string name = it == running_.end() ? "" : it->second.name;
    std::fprintf(out_, "%s: %.*s\n", name.c_str(), static_cast<int>(text.size()), text.data());
    std::fflush(out_);
}

void BatchProgress::progress(std::size_t index, int percent) {
    const auto it = running_.find(index);
    if (it == running_.end()) return;
    it->second.percent = std::clamp(percent, 0, 100);
    redraw();
}

void BatchProgress::finished(std::size_t index) {
    running_.erase(index);
    ++done_;
    redraw();
}

void BatchProgress::hide() {
    if (!drawn_) return;
    std::fprintf(out_, "\r%s", kClearToEnd);
    std::fflush(out_);
    drawn_ = false;
}

void BatchProgress::show() { redraw(); }

void BatchProgress::redraw() {
    if (mode_ != ProgressDisplay::Mode::Bar) return;
    const std::size_t filled = total_ ? done_ * kBarCells / total_ : 0;
    std::string line = "\r[";
    line.append(filled, '#');
    line.append(kBarCells - filled, '-');
    line += "] " + std::to_string(done_) + "/" + std::to_string(total_);
    std::string names;
    for (const auto &[index, running] : running_) {
        names += names.empty() ? " " : ", ";
        names += running.name + " " + std::to_string(running.percent) + "%";
    }
    // One column spare so the cursor never wraps.
    const int room = std::max(0, terminal_columns(out_) - static_cast<int>(line.size()) - 1);
    line += fit(names, room);
    line += kClearToEnd;
    std::fwrite(line.data(), 1, line.size(), out_);
    std::fflush(out_);
    drawn_ = true;
}

}  // namespace zol::host
