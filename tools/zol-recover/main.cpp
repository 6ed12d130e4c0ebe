// zol-recover: loads the engine and recovers each FILE given on the
// command line (a directory stands for the files in it), one FileRecover
// call per file: in this process, or with -j in worker processes. The same
// run on every system; the system's own parts are behind the headers
// below (posix/, win32/), the entry point included (see tool_main.h).
#include <algorithm>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "batch_output.h"
#include "batch_progress.h"
#include "batch_summary.h"
#include "camera_raw_route.h"
#include "engine_library.h"
#include "engine_session.h"
#include "html_report.h"
#include "input_walk.h"
#include "interrupt.h"
#include "isolated_worker.h"
#include "json_writer.h"
#include "native_path.h"
#include "options.h"
#include "output_location.h"
#include "progress_display.h"
#include "self_path.h"
#include "side_files.h"
#include "staging_dir.h"
#include "terminal_text.h"
#include "tool_main.h"
#include "worker_main.h"
#include "worker_pool.h"

namespace zol::host {
namespace {

constexpr int kExitOk = 0;
constexpr int kExitSomeFailed = 1;
constexpr int kExitUsage = 2;
constexpr int kExitInterrupted = 130;

void print_error(const std::string &message) {
    std::fprintf(stderr, "zol-recover: %s\n", escaped(message).c_str());
}

// Passes the engine's callbacks to the display.
class DisplaySink : public StatusSink {
public:
    explicit DisplaySink(ProgressDisplay &display) : display_(display) {}
    void status(std::string_view text) override { display_.status(text); }
    void progress(int percent) override { display_.progress(percent); }

private:
    ProgressDisplay &display_;
};

EngineSettings engine_settings(const Options &options) {
    return {options.log_path, options.format_mask, options.extern_status};
}

// -j 1: the files one after another by the engine loaded here. A batch
// goes through a work directory like a worker's (see staging_dir.h): the
// engine then never sees more than its own new picture, which spares
// listing a growing output directory twice per file, and repeated names
// get "(2)", "(3)", ... where the engine alone gives up after "(2)" within
// one second. A single file goes straight to the output. Files that may
// reach the camera RAW decoder go to one worker process instead
// (isolated_worker.h), writing to the same place: a crash in LibRaw then
// fails only that file.
bool recover_here(const Options &options, const std::vector<std::string> &files, const OutputLocation &output,
                  const EngineExports &engine, const std::string &engine_path, const InterruptGuard &interrupt,
                  BatchOutput &batch) {
    ProgressDisplay display(ProgressDisplay::mode_for(options.quiet, stderr), stderr);
    DisplaySink sink(display);
    EngineSession session(engine, engine_settings(options), interrupt.break_byte(), sink);
    std::error_code ec;
    std::optional<StagingDir> staging;
    if (files.size() > 1 && std::filesystem::is_directory(path_from_utf8(output.engine_path), ec)) {
        staging.emplace(output.watched_dir);
    }
    WorkerSettings worker;
    worker.engine_path = engine_path;
    worker.engine = engine_settings(options);
    worker.output_dir = utf8_of(output.watched_dir);
    worker.shown_dir = utf8_of(output.shown_dir);
    if (staging) {
        worker.staging_dir = utf8_of(staging->path());
    } else {
        worker.direct_output = output.engine_path;
    }
    const std::string executable = utf8_of(executable_path());
    std::optional<IsolatedWorker> isolated;
    if (!executable.empty()) isolated.emplace(executable, worker, staging ? &*staging : nullptr);
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (interrupt.interrupted()) break;
        display.begin_file(i + 1, files.size(), files[i]);
        FileOutcome outcome;
        if (isolated && reaches_camera_raw(files[i])) {
            outcome = isolated->recover(i, files[i], sink, interrupt);
        } else if (staging) {
            outcome = session.recover_staged(files[i], staging->path(), output.watched_dir, output.shown_dir);
        } else {
            outcome = session.recover(files[i], output.engine_path, output.watched_dir, output.shown_dir);
        }
        display.finish_file();
        batch.add(i, std::move(outcome));
    }
    return interrupt.interrupted();
}

// -j N: as many worker processes as there are files, at most N.
bool recover_in_workers(const Options &options, const std::vector<std::string> &files,
                        const OutputLocation &output, const std::string &engine_path,
                        const InterruptGuard &interrupt, BatchOutput &batch) {
    PoolSettings pool;
    pool.executable = utf8_of(executable_path());
    if (pool.executable.empty()) throw std::runtime_error("cannot tell where this program is, to start its workers");
    pool.workers = std::min<std::size_t>(static_cast<std::size_t>(options.jobs), files.size());
    pool.worker.engine_path = engine_path;
    pool.worker.engine = engine_settings(options);
    pool.worker.output_dir = utf8_of(output.watched_dir);
    pool.worker.shown_dir = utf8_of(output.shown_dir);
    BatchProgress progress(ProgressDisplay::mode_for(options.quiet, stderr), stderr, files.size());
    const bool interrupted = run_worker_pool(pool, files, interrupt, batch, progress);
    progress.hide();
    return interrupted;
}

int run(const std::vector<std::string> &arguments) {
    if (arguments.size() == 2 && arguments[1] == kWorkerFlag) return run_worker();

    std::vector<const char *> argv;
    for (const std::string &argument : arguments) argv.push_back(argument.c_str());
    const ParseResult parsed = parse_options(static_cast<int>(argv.size()), argv.data());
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

    const WalkResult walk = expand_inputs(options.inputs, options.recursive);
    for (const std::string &error : walk.errors) print_error(error);
    if (walk.files.empty()) {
        print_error("no files to recover");
        return walk.errors.empty() ? kExitOk : kExitSomeFailed;
    }

    std::error_code dir_ec;
    const bool an_input_is_a_directory =
        std::any_of(options.inputs.begin(), options.inputs.end(),
                    [&](const std::string &input) { return std::filesystem::is_directory(path_from_utf8(input), dir_ec); });
    const auto location = resolve_output_location(options.output, walk.files.size(), an_input_is_a_directory);
    if (const auto *bad = std::get_if<OutputError>(&location)) {
        print_error(bad->message);
        return kExitUsage;
    }
    const OutputLocation &output = std::get<OutputLocation>(location);
    // The log and the page must be possible, and harmless, before hours of recovery go into them.
    if (options.log_path) {
        if (auto problem = log_problem(*options.log_path, walk.files)) {
            print_error(*problem);
            return kExitUsage;
        }
    }
    if (options.html_path) {
        if (auto problem = html_problem(*options.html_path, walk.files)) {
            print_error(*problem);
            return kExitUsage;
        }
    }

    const std::string engine_path = options.engine_path.value_or(EngineLibrary::default_path());
    std::optional<EngineLibrary> library;
    try {
        library.emplace(engine_path);
    } catch (const EngineLoadError &e) {
        print_error(e.what());
        return kExitUsage;
    }

    // Work directories of runs that were killed are their owners' no more.
    remove_abandoned_work_dirs(output.watched_dir);

    InterruptGuard interrupt;
    BatchOutput batch(walk.files.size(), options.json ? stderr : stdout, options.quiet);
    const bool interrupted =
        options.jobs > 1 && walk.files.size() > 1
            ? recover_in_workers(options, walk.files, output, engine_path, interrupt, batch)
            : recover_here(options, walk.files, output, library->exports(), engine_path, interrupt, batch);
    batch.flush();

    const std::vector<FileOutcome> outcomes = batch.outcomes();
    if (options.json) {
        const std::string document = json_document(outcomes);
        std::fwrite(document.data(), 1, document.size(), stdout);
        std::fflush(stdout);
    }
    bool complete = batch.all_recovered() && walk.errors.empty();
    if (options.html_path) {
        if (!write_html_report(*options.html_path, outcomes)) {
            print_error("cannot write the page " + *options.html_path);
            complete = false;
        }
    }
    if (!options.quiet && walk.files.size() > 1) {
        BatchSummary summary = BatchSummary::of(outcomes);
        summary.not_started = walk.files.size() - outcomes.size();
        std::fputs(summary.text().c_str(), stderr);
        std::fflush(stderr);
    }
    if (interrupted) return kExitInterrupted;
    return complete ? kExitOk : kExitSomeFailed;
}

}  // namespace

int tool_main(const std::vector<std::string> &arguments) {
    try {
        return run(arguments);
    } catch (const std::exception &e) {
        print_error(e.what());
        return 1;
    }
}

}  // namespace zol::host
