#include "engine_session.h"

#include <system_error>

#include "interrupt.h"
#include "native_path.h"
#include "output_snapshot.h"
#include "recovery_report.h"
#include "staging_dir.h"
#include "utf16.h"

namespace zol::host {
namespace {

StatusSink *g_sink = nullptr;

// A string as the engine takes it: char16_t on POSIX, the 16-bit wchar_t
// on Windows.
using EngineString = std::basic_string<zol_char>;

EngineString engine_string(std::u16string_view text) { return EngineString(text.begin(), text.end()); }

EngineString engine_string(std::string_view utf8) { return engine_string(utf8_to_utf16(utf8)); }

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
    const EngineString log_path = engine_string(settings_.log_path.value_or(""));
    static const EngineString kHostText = engine_string(u"zol-recover");
    engine_.DllInitialize(kHostText.c_str(), on_status, on_progress);
    engine_.SetLogPath(log_path.c_str());
    engine_.SetOutputFormat(engine_string(settings_.format_mask).c_str());
    engine_.UseExternStatusStrings(settings_.extern_status ? 1 : 0);
    engine_.SetBreakFlag(break_byte);
}

EngineSession::~EngineSession() { g_sink = nullptr; }

bool EngineSession::is_log_file(const std::filesystem::path &written) const {
    if (!settings_.log_path) return false;
    std::error_code ec;
    return std::filesystem::equivalent(written, path_from_utf8(*settings_.log_path), ec);
}

FileOutcome EngineSession::recover(const std::string &input, const std::string &engine_output,
                                   const std::filesystem::path &watched_dir,
                                   const std::filesystem::path &shown_dir) {
    FileOutcome outcome;
    outcome.input = input;
    // The engine still gets a missing input, so its report and log record
    // the failure.
    if (auto problem = input_problem(input)) outcome.problem = std::move(*problem);

    const EngineString input_path = engine_string(std::string_view(input));
    const EngineString output_path = engine_string(std::string_view(engine_output));
    const OutputSnapshot before = OutputSnapshot::take(watched_dir);
    outcome.result = engine_.FileRecover(input_path.c_str(), output_path.c_str());
    for (const std::string &name : before.added_in(OutputSnapshot::take(watched_dir))) {
        // The log file the engine opened in the output directory is no picture.
        const std::filesystem::path native = path_from_utf8(name);
        if (is_log_file(watched_dir / native)) continue;
        outcome.written.push_back(utf8_of(shown_dir / native));
    }
    outcome.report = read_recovery_report(engine_);
    return outcome;
}

FileOutcome EngineSession::recover_staged(const std::string &input, const std::filesystem::path &staging_dir,
                                          const std::filesystem::path &output_dir,
                                          const std::filesystem::path &shown_dir) {
    FileOutcome outcome = recover(input, utf8_of(staging_dir), staging_dir, "");
    outcome.written.clear();
    const MovedFiles moved = move_staged_files(staging_dir, output_dir);
    for (const std::string &name : moved.names) outcome.written.push_back(utf8_of(shown_dir / path_from_utf8(name)));
    for (const std::string &error : moved.errors) {
        if (!outcome.problem.empty()) outcome.problem += "; ";
        outcome.problem += error;
    }
    return outcome;
}

std::optional<std::string> input_problem(const std::string &input) {
    std::error_code ec;
    const std::filesystem::file_status status = std::filesystem::status(path_from_utf8(input), ec);
    if (std::filesystem::exists(status)) return std::nullopt;
    if (!ec || ec == std::errc::no_such_file_or_directory || ec == std::errc::not_a_directory) return "no such file";
    return ec.message();
}

}  // namespace zol::host
