// zol-recover: loads the engine and recovers each FILE given on the
// command line, one FileRecover call per file.
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "engine_library.h"
#include "file_outcome.h"
#include "interrupt.h"
#include "json_writer.h"
#include "options.h"
#include "output_location.h"
#include "output_snapshot.h"
#include "progress_display.h"
#include "recovery_report.h"
#include "utf16.h"
#include "zol/zol.h"

namespace zol::host {
namespace {

constexpr int kExitOk = 0;
constexpr int kExitSomeFailed = 1;
constexpr int kExitUsage = 2;
constexpr int kExitInterrupted = 130;

// The engine's callbacks carry no context pointer, so they reach the
// display through this one.
ProgressDisplay *g_display = nullptr;

int ZOL_CALL on_status(const zol_char *text) noexcept {
    InterruptGuard::reassert();
    try {
        if (g_display) g_display->status(utf16_to_utf8(text));
    } catch (...) {
    }
    return 0;
}

int ZOL_CALL on_progress(const zol_char *, int percent) noexcept {
    InterruptGuard::reassert();
    if (g_display) g_display->progress(percent);
    return 0;
}

void print_error(const std::string &message) {
    std::fprintf(stderr, "zol-recover: %s\n", message.c_str());
}

void print_line(std::FILE *out, const std::string &line) {
    std::fprintf(out, "%s\n", line.c_str());
    std::fflush(out);
}

// Reports an input the engine will not be able to open. The engine still
// gets it, so its report and log record the failure.
bool input_exists(const std::string &input) {
    struct stat info {};
    if (::stat(input.c_str(), &info) == 0) return true;
    const int error = errno;
    print_error(input + ": " +
                (error == ENOENT || error == ENOTDIR ? "no such file" : std::strerror(error)));
    return false;
}

class DisplayBinding {
public:
    explicit DisplayBinding(ProgressDisplay &display) { g_display = &display; }
    ~DisplayBinding() { g_display = nullptr; }
    DisplayBinding(const DisplayBinding &) = delete;
    DisplayBinding &operator=(const DisplayBinding &) = delete;
};

bool is_log_file(const std::filesystem::path &written, const Options &options) {
    if (!options.log_path) return false;
    std::error_code ec;
    return std::filesystem::equivalent(written, *options.log_path, ec);
}

int recover_all(const Options &options, const OutputLocation &output, const EngineExports &engine) {
    ProgressDisplay display(ProgressDisplay::mode_for(options.quiet, stderr), stderr);
    DisplayBinding binding(display);
    InterruptGuard interrupt;

    const std::u16string log_path = options.log_path ? utf8_to_utf16(*options.log_path) : u"";
    const std::u16string output_path = utf8_to_utf16(output.engine_path);
    engine.DllInitialize(u"zol-recover", on_status, on_progress);
    engine.SetLogPath(log_path.c_str());
    engine.SetOutputFormat(options.format_mask.c_str());
    engine.UseExternStatusStrings(options.extern_status ? 1 : 0);
    engine.SetBreakFlag(interrupt.break_byte());

    std::FILE *line_out = options.json ? stderr : stdout;
    std::vector<FileOutcome> outcomes;
    bool all_recovered = true;
    for (const std::string &input : options.inputs) {
        if (interrupt.interrupted()) break;
        if (!input_exists(input)) all_recovered = false;

        const std::u16string input_path = utf8_to_utf16(input);
        const OutputSnapshot before = OutputSnapshot::take(output.watched_dir);
        FileOutcome outcome;
        outcome.input = input;
        outcome.result = engine.FileRecover(input_path.c_str(), output_path.c_str());
        display.finish_file();
        for (const std::string &name : before.added_in(OutputSnapshot::take(output.watched_dir))) {
            // The log file the engine opened in the output directory is no picture.
            if (is_log_file(output.watched_dir / name, options)) continue;
            outcome.written.push_back((output.shown_dir / name).string());
        }
        outcome.report = read_recovery_report(engine);

        if (outcome.result != ZOL_SUCCESS) all_recovered = false;
        if (!options.quiet) print_line(line_out, outcome_line(outcome));
        outcomes.push_back(std::move(outcome));
    }

    if (options.json) {
        const std::string document = json_document(outcomes);
        std::fwrite(document.data(), 1, document.size(), stdout);
        std::fflush(stdout);
    }
    if (interrupt.interrupted()) return kExitInterrupted;
    return all_recovered ? kExitOk : kExitSomeFailed;
}

int run(int argc, const char *const *argv) {
    const ParseResult parsed = parse_options(argc, argv);
    if (std::holds_alternative<HelpRequest>(parsed)) {
        std::fputs(usage_text().c_str(), stdout);
        return kExitOk;
    }
    if (const auto *usage = std::get_if<UsageError>(&parsed)) {
        print_error(usage->message);
        std::fputs("Try 'zol-recover --help' for more information.\n", stderr);
        return kExitUsage;
    }
    const Options &options = std::get<Options>(parsed);

    const auto location = resolve_output_location(options.output, options.inputs.size());
    if (const auto *bad = std::get_if<OutputError>(&location)) {
        print_error(bad->message);
        return kExitUsage;
    }

    std::optional<EngineLibrary> library;
    try {
        library.emplace(options.engine_path.value_or(EngineLibrary::default_path()));
    } catch (const EngineLoadError &e) {
        print_error(e.what());
        return kExitUsage;
    }
    return recover_all(options, std::get<OutputLocation>(location), library->exports());
}

}  // namespace
}  // namespace zol::host

int main(int argc, char **argv) {
    try {
        return zol::host::run(argc, argv);
    } catch (const std::exception &e) {
        zol::host::print_error(e.what());
        return 1;
    }
}
