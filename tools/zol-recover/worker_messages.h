// What zol-recover and a worker say to each other, as frames (see
// wire_format.h):
//
//   to the worker    C  settings, once, first
//                    T  index, input path: recover this file
//   from the worker  S  index, status text
//                    P  index, percent
//                    O  index, interrupted, the FileOutcome: the file is done
//
// A worker takes the next T only after it sent the O of the last one, and
// ends when its input pipe closes.
#ifndef ZOL_HOST_WORKER_MESSAGES_H
#define ZOL_HOST_WORKER_MESSAGES_H

#include <cstddef>
#include <string>

#include "engine_session.h"
#include "file_outcome.h"
#include "wire_format.h"

namespace zol::host {

struct WorkerSettings {
    std::string engine_path;
    EngineSettings engine;
    std::string staging_dir;  // where this worker's engine writes
    std::string output_dir;   // where the pictures are moved to
    std::string shown_dir;    // the output directory as the user named it
    // When set, the engine writes here (a directory or a file name, as -o
    // gave it for a single input) instead of into staging_dir, and output_dir
    // is the directory watched for what it wrote.
    std::string direct_output;
};

struct WorkerTask {
    std::size_t index = 0;
    std::string input;
};

struct WorkerStatus {
    std::size_t index = 0;
    std::string text;
};

struct WorkerProgress {
    std::size_t index = 0;
    int percent = 0;
};

struct WorkerOutcome {
    std::size_t index = 0;
    bool interrupted = false;  // the worker saw Ctrl-C
    FileOutcome outcome;
};

Frame to_frame(const WorkerSettings &settings);
Frame to_frame(const WorkerTask &task);
Frame to_frame(const WorkerStatus &status);
Frame to_frame(const WorkerProgress &progress);
Frame to_frame(const WorkerOutcome &outcome);

// Each throws WireError when the frame is of another kind or malformed.
WorkerSettings settings_from(const Frame &frame);
WorkerTask task_from(const Frame &frame);
WorkerStatus status_from(const Frame &frame);
WorkerProgress progress_from(const Frame &frame);
WorkerOutcome outcome_from(const Frame &frame);

}  // namespace zol::host

#endif
