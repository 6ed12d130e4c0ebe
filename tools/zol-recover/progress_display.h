// What the user sees on stderr while the engine works on one file.
#ifndef ZOL_HOST_PROGRESS_DISPLAY_H
#define ZOL_HOST_PROGRESS_DISPLAY_H

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

#include "terminal.h"

namespace zol::host {

inline constexpr const char *kClearToEnd = "\x1b[K";

// At most columns characters of text, never cutting a UTF-8 sequence.
std::string_view fit(std::string_view text, int columns);

// text with control characters and bytes that are not UTF-8 escaped, to keep
// a bar on one line.
std::string printable(std::string_view text);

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

    // In a batch of more than one file the bar starts with the file's
    // place ("3/10") and name.
    void begin_file(std::size_t number, std::size_t total, std::string_view name);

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
    std::string prefix_;
    bool drawn_ = false;
};

}  // namespace zol::host

#endif
