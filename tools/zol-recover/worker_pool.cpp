#include "worker_pool.h"

#include <memory>
#include <optional>

#include "camera_raw_route.h"
#include "name_routing.h"
#include "native_path.h"
#include "staging_dir.h"
#include "worker_process.h"
#include "zol/zol.h"

namespace zol::host {
namespace {

struct Slot {
    std::unique_ptr<StagingDir> staging;
    std::unique_ptr<WorkerProcess> process;
    FrameReader reader;
    std::optional<std::size_t> task;  // the file it is working on
};

class Pool {
public:
    Pool(const PoolSettings &settings, const std::vector<std::string> &inputs, const InterruptGuard &interrupt,
         BatchOutput &output, BatchProgress &progress)
        : settings_(settings),
          inputs_(inputs),
          interrupt_(interrupt),
          output_(output),
          progress_(progress),
          router_(inputs),
          slots_(settings.workers) {}

    bool run() {
        for (std::size_t i = 0; i < slots_.size(); ++i) {
            slots_[i].staging = std::make_unique<StagingDir>(path_from_utf8(settings_.worker.output_dir));
            start(i);
            dispatch(i);
        }
        while (busy()) {
            if (interrupt_.interrupted()) stop_all();
            wait_and_handle();
        }
        // Every worker is told first and waited for after, so that they
        // end side by side rather than one after the other.
        for (Slot &slot : slots_) {
            if (slot.process) slot.process->close_input();
        }
        for (Slot &slot : slots_) {
            if (slot.process) slot.process->wait();
        }
        return interrupted_;
    }

private:
    bool busy() const {
        for (const Slot &slot : slots_) {
            if (slot.task) return true;
        }
        return false;
    }

    void start(std::size_t i) {
        Slot &slot = slots_[i];
        slot.process = std::make_unique<WorkerProcess>(settings_.executable);
        slot.reader = FrameReader();
        WorkerSettings worker = settings_.worker;
        worker.staging_dir = utf8_of(slot.staging->path());
        slot.process->send(to_frame(worker));
    }

    void dispatch(std::size_t i) {
        Slot &slot = slots_[i];
        if (interrupted_ || slot.task || !slot.process) return;
        const auto next = router_.next_for(i);
        if (!next) {
            // Nothing is left for anyone: the idle worker ends now, while
            // the others finish their files, instead of after them.
            if (router_.empty()) slot.process->close_input();
            return;
        }
        slot.task = *next;
        progress_.started(*next, inputs_[*next]);
        // A failed send means the worker is dying; its end of stream follows.
        slot.process->send(to_frame(WorkerTask{*next, inputs_[*next]}));
    }

    void stop_all() {
        if (forwarded_) return;
        forwarded_ = true;
        interrupted_ = true;
        for (const Slot &slot : slots_) {
            if (slot.process) slot.process->interrupt();
        }
    }

    void wait_and_handle() {
        std::vector<WorkerProcess *> processes;
        for (const Slot &slot : slots_) processes.push_back(slot.process.get());
        for (const std::size_t i : waiter_.wait(processes)) {
            if (!slots_[i].process->read_into(slots_[i].reader)) {
                died(i);
            } else if (!handle_frames(i)) {
                slots_[i].process->kill();
                died(i);
            }
            dispatch(i);
        }
    }

    // False when the worker sent something that makes no sense.
    bool handle_frames(std::size_t i) {
        Slot &slot = slots_[i];
        try {
            while (auto frame = slot.reader.next()) {
                switch (frame->kind) {
                    case 'S': {
                        const WorkerStatus s = status_from(*frame);
                        progress_.status(s.index, s.text);
                        break;
                    }
                    case 'P': {
                        const WorkerProgress p = progress_from(*frame);
                        progress_.progress(p.index, p.percent);
                        break;
                    }
                    case 'O': {
                        WorkerOutcome o = outcome_from(*frame);
                        if (!slot.task || *slot.task != o.index) return false;
                        slot.task.reset();
                        finish(o.index, std::move(o.outcome));
                        if (o.interrupted) stop_all();
                        break;
                    }
                    default:
                        return false;
                }
            }
        } catch (const WireError &) {
            return false;
        }
        return true;
    }

    void finish(std::size_t index, FileOutcome outcome) {
        progress_.finished(index);
        progress_.hide();
        output_.add(index, std::move(outcome));
        progress_.show();
    }

    void died(std::size_t i) {
        Slot &slot = slots_[i];
        const std::string how = slot.process->wait();
        const bool crashed = slot.process->crashed();
        slot.process.reset();
        slot.staging->clear();
        if (slot.task) {
            FileOutcome outcome;
            outcome.input = inputs_[*slot.task];
            outcome.result = ZOL_FAILED;
            outcome.failure = worker_death_text(outcome.input, how, crashed);
            const std::size_t index = *slot.task;
            slot.task.reset();
            finish(index, std::move(outcome));
        }
        // Its place is taken by a new worker, which inherits the names
        // routed to this one.
        if (!interrupted_ && !router_.empty()) start(i);
    }

    const PoolSettings &settings_;
    const std::vector<std::string> &inputs_;
    const InterruptGuard &interrupt_;
    BatchOutput &output_;
    BatchProgress &progress_;
    TaskRouter router_;
    std::vector<Slot> slots_;
    WorkerWaiter waiter_;
    bool interrupted_ = false;
    bool forwarded_ = false;
};

}  // namespace

bool run_worker_pool(const PoolSettings &settings, const std::vector<std::string> &inputs,
                     const InterruptGuard &interrupt, BatchOutput &output, BatchProgress &progress) {
    return Pool(settings, inputs, interrupt, output, progress).run();
}

}  // namespace zol::host
