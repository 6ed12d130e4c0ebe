#include "worker_pool.h"

#include <poll.h>
#include <signal.h>

#include <cerrno>
#include <memory>
#include <optional>
#include <stdexcept>

#include "name_routing.h"
#include "staging_dir.h"
#include "worker_process.h"
#include "zol/zol.h"

namespace zol::host {
namespace {

// Blocks SIGINT for its lifetime, so it is only taken while waiting in
// ppoll with the mask from before: no Ctrl-C slips in between checking
// the flag and going to sleep.
class BlockedInterrupt {
public:
    BlockedInterrupt() {
        sigset_t block;
        sigemptyset(&block);
        sigaddset(&block, SIGINT);
        ::sigprocmask(SIG_BLOCK, &block, &previous_);
    }
    ~BlockedInterrupt() { ::sigprocmask(SIG_SETMASK, &previous_, nullptr); }
    BlockedInterrupt(const BlockedInterrupt &) = delete;
    BlockedInterrupt &operator=(const BlockedInterrupt &) = delete;

    const sigset_t &previous() const { return previous_; }

private:
    sigset_t previous_{};
};

// A worker that is gone shows up as a failed write, not as SIGPIPE.
class IgnoredBrokenPipe {
public:
    IgnoredBrokenPipe() {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        ::sigaction(SIGPIPE, &ignore, &previous_);
    }
    ~IgnoredBrokenPipe() { ::sigaction(SIGPIPE, &previous_, nullptr); }
    IgnoredBrokenPipe(const IgnoredBrokenPipe &) = delete;
    IgnoredBrokenPipe &operator=(const IgnoredBrokenPipe &) = delete;

private:
    struct sigaction previous_ {};
};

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
            slots_[i].staging = std::make_unique<StagingDir>(settings_.worker.output_dir);
            start(i);
            dispatch(i);
        }
        while (busy()) {
            if (interrupt_.interrupted()) stop_all();
            wait_and_handle();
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
        worker.staging_dir = slot.staging->path().string();
        slot.process->send(to_frame(worker));
    }

    void dispatch(std::size_t i) {
        Slot &slot = slots_[i];
        if (interrupted_ || slot.task || !slot.process) return;
        const auto next = router_.next_for(i);
        if (!next) return;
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
        std::vector<pollfd> fds;
        std::vector<std::size_t> owners;
        for (std::size_t i = 0; i < slots_.size(); ++i) {
            if (!slots_[i].process) continue;
            fds.push_back({slots_[i].process->output_fd(), POLLIN, 0});
            owners.push_back(i);
        }
        if (::ppoll(fds.data(), fds.size(), nullptr, &blocked_.previous()) < 0) {
            if (errno == EINTR) return;
            throw std::runtime_error("waiting for the workers failed");
        }
        for (std::size_t k = 0; k < fds.size(); ++k) {
            if (fds[k].revents == 0) continue;
            const std::size_t i = owners[k];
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
        slot.process.reset();
        slot.staging->clear();
        if (slot.task) {
            FileOutcome outcome;
            outcome.input = inputs_[*slot.task];
            outcome.result = ZOL_FAILED;
            outcome.failure = "worker process " + (how.empty() ? std::string("ended") : how);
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
    BlockedInterrupt blocked_;
    IgnoredBrokenPipe ignored_pipe_;
    bool interrupted_ = false;
    bool forwarded_ = false;
};

}  // namespace

bool run_worker_pool(const PoolSettings &settings, const std::vector<std::string> &inputs,
                     const InterruptGuard &interrupt, BatchOutput &output, BatchProgress &progress) {
    return Pool(settings, inputs, interrupt, output, progress).run();
}

}  // namespace zol::host
