// What the user sees on stderr while workers recover a batch: on a
// terminal one bar for the batch (files done of all, and the files being
// worked on), otherwise each status text as a line naming its file.
#ifndef ZOL_HOST_BATCH_PROGRESS_H
#define ZOL_HOST_BATCH_PROGRESS_H

#include <cstddef>
#include <cstdio>
#include <map>
#include <string>
#include <string_view>

#include "progress_display.h"

namespace zol::host {

class BatchProgress {
public:
    BatchProgress(ProgressDisplay::Mode mode, std::FILE *out, std::size_t total);
    BatchProgress(const BatchProgress &) = delete;
    BatchProgress &operator=(const BatchProgress &) = delete;

    void started(std::size_t index, const std::string &input);
    void status(std::size_t index, std::string_view text);
    void progress(std::size_t index, int percent);
    void finished(std::size_t index);

    // Takes the bar away so other output starts on a clean line, and back.
    void hide();
    void show();

private:
    struct Running {
        std::string name;  // the input's file name
        int percent = 0;
    };

    void redraw();

    ProgressDisplay::Mode mode_;
    std::FILE *out_;
    std::size_t total_;
    std::size_t done_ = 0;
    std::map<std::size_t, Running> running_;
    bool drawn_ = false;
};

}  // namespace zol::host

#endif
