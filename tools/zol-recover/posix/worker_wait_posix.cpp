// WorkerWaiter on POSIX: ppoll on the workers' output pipes. SIGINT stays
// blocked while the pool runs and is only taken inside ppoll, so no Ctrl-C
// slips in between looking at the flag and going to sleep; a worker that
// is gone shows up as a failed write, not as SIGPIPE.
#include <poll.h>
#include <signal.h>

#include <cerrno>
#include <stdexcept>

#include "worker_native.h"
#include "worker_process.h"

namespace zol::host {

struct WorkerWaiter::Native {
    sigset_t previous_mask{};
    struct sigaction previous_pipe {};
};

WorkerWaiter::WorkerWaiter() : native_(std::make_unique<Native>()) {
    sigset_t block;
    sigemptyset(&block);
    sigaddset(&block, SIGINT);
    ::sigprocmask(SIG_BLOCK, &block, &native_->previous_mask);
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGPIPE, &ignore, &native_->previous_pipe);
}

WorkerWaiter::~WorkerWaiter() {
    ::sigaction(SIGPIPE, &native_->previous_pipe, nullptr);
    ::sigprocmask(SIG_SETMASK, &native_->previous_mask, nullptr);
}

std::vector<std::size_t> WorkerWaiter::wait(const std::vector<WorkerProcess *> &workers) {
    std::vector<pollfd> fds;
    std::vector<std::size_t> owners;
    for (std::size_t i = 0; i < workers.size(); ++i) {
        if (!workers[i]) continue;
        fds.push_back({workers[i]->native().from_worker.get(), POLLIN, 0});
        owners.push_back(i);
    }
    std::vector<std::size_t> ready;
    if (::ppoll(fds.data(), fds.size(), nullptr, &native_->previous_mask) < 0) {
        if (errno == EINTR) return ready;
        throw std::runtime_error("waiting for the workers failed");
    }
    for (std::size_t k = 0; k < fds.size(); ++k) {
        if (fds[k].revents != 0) ready.push_back(owners[k]);
    }
    return ready;
}

}  // namespace zol::host
