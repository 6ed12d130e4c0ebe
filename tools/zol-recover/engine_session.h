// One engine in one process, set up once and then handed one file at a
// time: the calls and bookkeeping around each FileRecover.
#ifndef ZOL_HOST_ENGINE_SESSION_H
#define ZOL_HOST_ENGINE_SESSION_H

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "engine_library.h"
#include "file_outcome.h"

namespace zol::host {

// Where the engine's status and progress callbacks end up.
class StatusSink {
public:
    virtual ~StatusSink() = default;
    virtual void status(std::string_view text) = 0;
    virtual void progress(int percent) = 0;
};

struct EngineSettings {
    std::optional<std::string> log_path;
    std::u16string format_mask;
    bool extern_status = false;
};

class EngineSession {
public:
    // Makes the set-up calls (DllInitialize ... SetBreakFlag) and routes
    // the callbacks to sink. One session per process at a time: the
    // engine's callbacks carry no context.
    EngineSession(const EngineExports &engine, const EngineSettings &settings, unsigned char *break_byte,
                  StatusSink &sink);
    ~EngineSession();
    EngineSession(const EngineSession &) = delete;
    EngineSession &operator=(const EngineSession &) = delete;

    // Recovers input into engine_output (a directory or a file name) and
    // collects the files that appeared in watched_dir, shown under
    // shown_dir, and the report.
    FileOutcome recover(const std::string &input, const std::string &engine_output,
                        const std::filesystem::path &watched_dir, const std::filesystem::path &shown_dir);

    // The same with the engine writing into staging_dir (see staging_dir.h),
    // whose files are then moved into output_dir and shown under shown_dir.
    FileOutcome recover_staged(const std::string &input, const std::filesystem::path &staging_dir,
                               const std::filesystem::path &output_dir, const std::filesystem::path &shown_dir);

private:
    bool is_log_file(const std::filesystem::path &written) const;

    const EngineExports &engine_;
    EngineSettings settings_;
};

// Why the engine will not be able to open input ("no such file"), or
// nothing when it exists.
std::optional<std::string> input_problem(const std::string &input);

}  // namespace zol::host

#endif
