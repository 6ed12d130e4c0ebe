// What the user sees on stderr while the engine works on one file.
#ifndef ZOL_HOST_PROGRESS_DISPLAY_H
#define ZOL_HOST_PROGRESS_DISPLAY_H

#include <cstdio>
#include <string>
#include <string_view>

namespace zol::host {

class ProgressDisplay {
public:
    enum class Mode {
        Silent,  // -q
        Lines,   // stderr is not a terminal: each status text on its own line
        Bar,     // a terminal: one line redrawn in place
    };

    ProgressDisplay(Mode mode, std::FILE *out);
    ProgressDisplay(const ProgressDisplay &) = delete;
    ProgressDisplay &operator=(const ProgressDisplay &) = delete;

    // Silent when quiet, else Bar or Lines as the stream is a terminal or not.
    static Mode mode_for(bool quiet, std::FILE *out);

    void status(std::string_view text);
    void progress(int percent);

    // Removes the bar so the next output starts on a clean line.
    void finish_file();

private:
    void redraw();

    Mode mode_;
    std::FILE *out_;
    int percent_ = 0;
    std::string text_;
    bool drawn_ = false;
};

}  // namespace zol::host

#endif
