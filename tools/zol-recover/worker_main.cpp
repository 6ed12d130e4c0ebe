#include "worker_main.h"

#include <cstdio>
#include <optional>

#include "engine_library.h"
#include "engine_session.h"
#include "interrupt.h"
#include "native_path.h"
#include "worker_link.h"
#include "worker_messages.h"

namespace zol::host {
namespace {

void send(const Frame &frame) {
    // A tool that is gone cannot be told; the next read ends the worker.
    (void)write_to_tool(encode_frame(frame));
}

std::optional<Frame> read_frame(FrameReader &reader) {
    char buffer[4096];
    while (true) {
        if (auto frame = reader.next()) return frame;
        const std::size_t n = read_from_tool(buffer, sizeof buffer);
        if (n == 0) return std::nullopt;
        reader.feed({buffer, n});
    }
}

// Passes the engine's callbacks on, tagged with the file they are about.
class FrameSink : public StatusSink {
public:
    void begin(std::size_t index) {
        index_ = index;
        percent_ = -1;
    }
    void status(std::string_view text) override { send(to_frame(WorkerStatus{index_, std::string(text)})); }
    void progress(int percent) override {
        if (percent == percent_) return;
        percent_ = percent;
        send(to_frame(WorkerProgress{index_, percent}));
    }

private:
    std::size_t index_ = 0;
    int percent_ = -1;
};

}  // namespace

int run_worker() {
    attach_to_tool();
    InterruptGuard interrupt(InterruptGuard::Second::Ignored);

    FrameReader reader;
    const auto first = read_frame(reader);
    if (!first) return 0;
    const WorkerSettings settings = settings_from(*first);

    std::optional<EngineLibrary> library;
    try {
        library.emplace(settings.engine_path);
    } catch (const EngineLoadError &e) {
        std::fprintf(stderr, "zol-recover: worker: %s\n", e.what());
        return 2;
    }
    FrameSink sink;
    EngineSession session(library->exports(), settings.engine, interrupt.break_byte(), sink);
    const std::filesystem::path staging_dir = path_from_utf8(settings.staging_dir);
    const std::filesystem::path output_dir = path_from_utf8(settings.output_dir);
    const std::filesystem::path shown_dir = path_from_utf8(settings.shown_dir);

    while (const auto frame = read_frame(reader)) {
        const WorkerTask task = task_from(*frame);
        sink.begin(task.index);
        WorkerOutcome done;
        done.index = task.index;
        done.outcome = settings.direct_output.empty()
                           ? session.recover_staged(task.input, staging_dir, output_dir, shown_dir)
                           : session.recover(task.input, settings.direct_output, output_dir, shown_dir);
        done.interrupted = interrupt.interrupted();
        send(to_frame(done));
    }
    return 0;
}

}  // namespace zol::host
