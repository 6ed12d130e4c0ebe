// zol-recover for Windows, for now: the same command line, result lines,
// --json document and batch summary as the POSIX tool, the files recovered
// one after another by the engine loaded here (zol.dll beside the program,
// or --engine). Workers (-j N) and --html are not part of the Windows
// program yet.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "batch_output.h"
#include "batch_summary.h"
#include "console_break.h"
#include "engine_library.h"
#include "file_outcome.h"
#include "json_writer.h"
#include "options.h"
#include "output_snapshot.h"
#include "recovery_report.h"
#include "utf16.h"

namespace zol::host {
namespace {

namespace fs = std::filesystem;

constexpr int kExitOk = 0;
constexpr int kExitSomeFailed = 1;
constexpr int kExitUsage = 2;
constexpr int kExitInterrupted = 130;

bool g_quiet = false;

void print_error(const std::string &message) { std::fprintf(stderr, "zol-recover: %s\n", message.c_str()); }

std::wstring wide(const std::string &utf8) {
    const std::u16string units = utf8_to_utf16(utf8);
    return std::wstring(units.begin(), units.end());
}

std::string utf8(const fs::path &path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

int ZOL_CALL on_status(const zol_char *text) {
    if (!g_quiet) std::fprintf(stderr, "%s\n", utf16_to_utf8(text).c_str());
    return 0;
}

int g_last_percent = 0;

// "done" once a pass reaches 100 percent.
int ZOL_CALL on_progress(const zol_char *, int percent) {
    if (!g_quiet && percent >= 100 && g_last_percent < 100) std::fprintf(stderr, "done\n");
    g_last_percent = percent;
    return 0;
}

// The files an input stands for: itself, or the files of a directory
// (sorted; with -r its subdirectories too).
void add_inputs(const std::string &input, bool recursive, std::vector<std::string> &files) {
    std::error_code ec;
    const fs::path path(wide(input));
    if (!fs::is_directory(path, ec)) {
        files.push_back(input);
        return;
    }
    std::vector<std::string> found;
    const auto add = [&](const fs::directory_entry &entry) {
        std::error_code type_ec;
        if (entry.is_regular_file(type_ec)) found.push_back(utf8(entry.path()));
    };
    if (recursive) {
        for (const auto &entry : fs::recursive_directory_iterator(path, ec)) add(entry);
    } else {
        for (const auto &entry : fs::directory_iterator(path, ec)) add(entry);
    }
    std::sort(found.begin(), found.end());
    files.insert(files.end(), found.begin(), found.end());
}

// The log file the engine opened in the output directory is no picture.
bool is_log_file(const fs::path &written, const std::wstring &log_path) {
    std::error_code ec;
    return !log_path.empty() && fs::equivalent(written, fs::path(log_path), ec);
}

FileOutcome recover(const EngineExports &engine, const std::string &input, const std::string &engine_output,
                    const fs::path &watched_dir, const std::string &shown_dir, const std::wstring &log_path) {
    FileOutcome outcome;
    outcome.input = input;
    std::error_code ec;
    if (!fs::exists(fs::path(wide(input)), ec)) outcome.problem = "no such file";
    const std::wstring input_path = wide(input);
    const std::wstring output_path = wide(engine_output);
    const OutputSnapshot before = OutputSnapshot::take(watched_dir);
    outcome.result = engine.FileRecover(input_path.c_str(), output_path.c_str());
    for (const std::string &name : before.added_in(OutputSnapshot::take(watched_dir))) {
        if (is_log_file(watched_dir / fs::path(wide(name)), log_path)) continue;
        outcome.written.push_back(shown_dir.empty() ? name : shown_dir + "\\" + name);
    }
    outcome.report = read_recovery_report(engine);
    return outcome;
}

int run(const Options &options) {
    if (options.jobs > 1) {
        print_error("-j is not available in the Windows program yet");
        return kExitUsage;
    }
    if (options.html_path) {
        print_error("--html is not available in the Windows program yet");
        return kExitUsage;
    }
    g_quiet = options.quiet;

    std::vector<std::string> files;
    for (const std::string &input : options.inputs) add_inputs(input, options.recursive, files);

    // -o: an existing directory (the engine names the pictures), or the new
    // file for a single input.
    const std::string output = options.output.value_or(".");
    std::error_code ec;
    const fs::path output_path(wide(output));
    fs::path watched_dir = output_path;
    std::string shown_dir = output;
    if (!fs::is_directory(output_path, ec)) {
        if (files.size() != 1) {
            print_error("-o " + output + " is not a directory");
            return kExitUsage;
        }
        watched_dir = output_path.parent_path().empty() ? fs::path(L".") : output_path.parent_path();
        shown_dir = output_path.parent_path().empty() ? std::string() : utf8(output_path.parent_path());
    }

    std::unique_ptr<EngineLibrary> library;
    try {
        library = std::make_unique<EngineLibrary>(options.engine_path.value_or(EngineLibrary::default_path()));
    } catch (const EngineLoadError &e) {
        print_error(e.what());
        return kExitUsage;
    }
    const EngineExports &engine = library->exports();

    ConsoleBreak console_break;
    const std::wstring log_path = options.log_path ? wide(*options.log_path) : std::wstring();
    const std::wstring mask(options.format_mask.begin(), options.format_mask.end());
    engine.DllInitialize(L"zol-recover", on_status, on_progress);
    engine.SetLogPath(log_path.c_str());
    engine.SetOutputFormat(mask.c_str());
    engine.UseExternStatusStrings(options.extern_status ? 1 : 0);
    engine.SetBreakFlag(console_break.byte());

    // With --json the document goes to stdout and the lines to stderr.
    BatchOutput batch(files.size(), options.json ? stderr : stdout, options.quiet);
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (console_break.requested()) break;
        batch.add(i, recover(engine, files[i], output, watched_dir, shown_dir, log_path));
    }
    batch.flush();

    const std::vector<FileOutcome> outcomes = batch.outcomes();
    if (options.json) {
        const std::string document = json_document(outcomes);
        std::fwrite(document.data(), 1, document.size(), stdout);
        std::fflush(stdout);
    }
    if (!options.quiet && files.size() > 1) {
        BatchSummary summary = BatchSummary::of(outcomes);
        summary.not_started = files.size() - outcomes.size();
        std::fputs(summary.text().c_str(), stderr);
        std::fflush(stderr);
    }
    if (console_break.requested()) return kExitInterrupted;
    return batch.all_recovered() ? kExitOk : kExitSomeFailed;
}

}  // namespace
}  // namespace zol::host

int wmain(int argc, wchar_t **argv) {
    using namespace zol::host;
    // The result lines are UTF-8, as on POSIX; the console shows them so.
    ::SetConsoleOutputCP(CP_UTF8);
    std::vector<std::string> args;
    for (int i = 0; i < argc; ++i) args.push_back(utf16_to_utf8(argv[i]));
    std::vector<const char *> pointers;
    for (const std::string &arg : args) pointers.push_back(arg.c_str());
    const ParseResult parsed = parse_options(argc, pointers.data());
    if (std::holds_alternative<HelpRequest>(parsed)) {
        std::fputs(usage_text().c_str(), stdout);
        return kExitOk;
    }
    if (const auto *error = std::get_if<UsageError>(&parsed)) {
        print_error(error->message);
        return kExitUsage;
    }
    try {
        return run(std::get<Options>(parsed));
    } catch (const std::exception &e) {
        print_error(e.what());
        return kExitUsage;
    }
}
