#include "isolated_worker.h"

#include <utility>
#include <vector>

#include "camera_raw_route.h"
#include "zol/zol.h"

namespace zol::host {

IsolatedWorker::IsolatedWorker(std::string executable, WorkerSettings settings, const StagingDir *staging)
    : executable_(std::move(executable)), settings_(std::move(settings)), staging_(staging) {}

IsolatedWorker::~IsolatedWorker() {
    if (!process_) return;
    process_->close_input();
    process_->wait();
}

FileOutcome IsolatedWorker::recover(std::size_t index, const std::string &input, StatusSink &sink,
                                    const InterruptGuard &interrupt) {
    // While it exists a write to a dead worker fails instead of raising
    // SIGPIPE, and on POSIX Ctrl-C is taken only inside the wait.
    WorkerWaiter waiter;
    if (!process_) {
        process_ = std::make_unique<WorkerProcess>(executable_);
        reader_ = FrameReader();
        process_->send(to_frame(settings_));
    }
    // A failed send means the worker is dying; its end of stream follows.
    process_->send(to_frame(WorkerTask{index, input}));
    bool forwarded = false;
    while (true) {
        if (interrupt.interrupted() && !forwarded) {
            process_->interrupt();
            forwarded = true;
        }
        if (waiter.wait({process_.get()}).empty()) continue;
        if (!process_->read_into(reader_)) return died(input);
        // Anything but a frame about this file breaks the protocol; such a
        // worker is not trusted with another file.
        bool broken = false;
        try {
            while (!broken) {
                const auto frame = reader_.next();
                if (!frame) break;
                if (frame->kind == 'S') {
                    sink.status(status_from(*frame).text);
                } else if (frame->kind == 'P') {
                    sink.progress(progress_from(*frame).percent);
                } else if (frame->kind == 'O') {
                    WorkerOutcome done = outcome_from(*frame);
                    if (done.index == index) return std::move(done.outcome);
                    broken = true;
                } else {
                    broken = true;
                }
            }
        } catch (const WireError &) {
            broken = true;
        }
        if (broken) {
            process_->kill();
            return died(input);
        }
    }
}

FileOutcome IsolatedWorker::died(const std::string &input) {
    const std::string how = process_->wait();
    const bool crashed = process_->crashed();
    process_.reset();
    if (staging_) staging_->clear();
    FileOutcome outcome;
    outcome.input = input;
    outcome.result = ZOL_FAILED;
    outcome.failure = worker_death_text(input, how, crashed);
    return outcome;
}

}  // namespace zol::host
