#include "engine_session.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "interrupt.h"
#include "output_snapshot.h"
#include "recovery_report.h"
#include "staging_dir.h"
#include "utf16.h"

namespace zol::host {
namespace {

StatusSink *g_sink = nullptr;

int ZOL_CALL on_status(const zol_char *text) noexcept {
    InterruptGuard::reassert();
    try {
        if (g_sink) g_sink->status(utf16_to_utf8(text));
    } catch (...) {
    }
    return 0;
}

int ZOL_CALL on_progress(const zol_char *, int percent) noexcept {
    InterruptGuard::reassert();
    try {
        if (g_sink) g_sink->progress(percent);
    } catch (...) {
    }
    return 0;
}

}  // namespace

EngineSession::EngineSession(const EngineExports &engine, const EngineSettings &settings,
                             unsigned char *break_byte, StatusSink &sink)
    : engine_(engine), settings_(settings) {
    g_sink = &sink;
    const std::u16string log_path = settings_.log_path ? utf8_to_utf16(*settings_.log_path) : u"";
    engine_.DllInitialize(u"zol-recover", on_status, on_progress);
    engine_.SetLogPath(log_path.c_str());
    engine_.SetOutputFormat(settings_.format_mask.c_str());
    engine_.UseExternStatusStrings(settings_.extern_status ? 1 : 0);
    engine_.SetBreakFlag(break_byte);
}

EngineSession::~EngineSession() { g_sink = nullptr; }

bool EngineSession::is_log_file(const std::filesystem::path &written) const {
    if (!settings_.log_path) return false;
    std::error_code ec;
    return std::filesystem::equivalent(written, *settings_.log_path, ec);
}

FileOutcome EngineSession::recover(const std::string &input, const std::string &engine_output,
                                   const std::filesystem::path &watched_dir,
                                   const std::filesystem::path &shown_dir) {
    FileOutcome outcome;
    outcome.input = input;
    // The engine still gets a missing input, so its report and log record
    // the failure.
    if (auto problem = input_problem(input)) outcome.problem = std::move(*problem);

    const std::u16string input_path = utf8_to_utf16(input);
    const std::u16string output_path = utf8_to_utf16(engine_output);
    const OutputSnapshot before = OutputSnapshot::take(watched_dir);
    outcome.result = engine_.FileRecover(input_path.c_str(), output_path.c_str());
    for (const std::string &name : before.added_in(OutputSnapshot::take(watched_dir))) {
        // The log file the engine opened in the output directory is no picture.
        if (is_log_file(watched_dir / name)) continue;
        outcome.written.push_back((shown_dir / name).string());
    }
    outcome.report = read_recovery_report(engine_);
    return outcome;
}

FileOutcome EngineSession::recover_staged(const std::string &input, const std::filesystem::path &staging_dir,
                                          const std::filesystem::path &output_dir,
                                          const std::filesystem::path &shown_dir) {
    FileOutcome outcome = recover(input, staging_dir.string(), staging_dir, "");
    outcome.written.clear();
    const MovedFiles moved = move_staged_files(staging_dir, output_dir);
    for (const std::string &name : moved.names) outcome.written.push_back((shown_dir / name).string());
    for (const std::string &error : moved.errors) {
        if (!outcome.problem.empty()) outcome.problem += "; ";
        outcome.problem += error;
    }
    return outcome;
}

std::optional<std::string> input_problem(const std::string &input) {
    struct stat info {};
    if (::stat(input.c_str(), &info) == 0) return std::nullopt;
    const int error = errno;
    return error == ENOENT || error == ENOTDIR ? "no such file" : std::strerror(error);
}

}  // namespace zol::host
