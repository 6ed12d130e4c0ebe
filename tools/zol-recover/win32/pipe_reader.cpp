#include "pipe_reader.h"

#include <condition_variable>
#include <mutex>

namespace zol::host {
namespace {

struct Mailbox {
    std::mutex lock;
    std::condition_variable arrived;
};

Mailbox &mailbox() {
    static Mailbox box;
    return box;
}

}  // namespace

PipeReader::PipeReader(UniqueHandle pipe) : pipe_(std::move(pipe)), thread_([this] { read_all(); }) {}

PipeReader::~PipeReader() {
    if (thread_.joinable()) thread_.join();
}

void PipeReader::read_all() {
    char buffer[65536];
    while (true) {
        DWORD n = 0;
        const bool ok = ::ReadFile(pipe_.get(), buffer, sizeof buffer, &n, nullptr) != 0;
        {
            const std::lock_guard<std::mutex> hold(mailbox().lock);
            if (ok && n > 0) {
                pending_.append(buffer, n);
            } else if (!ok) {
                ended_ = true;  // ERROR_BROKEN_PIPE: the writer is gone
            }
        }
        mailbox().arrived.notify_all();
        if (!ok) return;
    }
}

bool PipeReader::take(std::string &out) {
    const std::lock_guard<std::mutex> hold(mailbox().lock);
    if (pending_.empty()) return !ended_;
    out.append(pending_);
    pending_.clear();
    return true;
}

std::vector<std::size_t> wait_for_readers(const std::vector<PipeReader *> &readers,
                                          std::chrono::milliseconds timeout) {
    std::vector<std::size_t> ready;
    const auto collect = [&] {
        ready.clear();
        for (std::size_t i = 0; i < readers.size(); ++i) {
            if (readers[i] && (!readers[i]->pending_.empty() || readers[i]->ended_)) ready.push_back(i);
        }
        return !ready.empty();
    };
    std::unique_lock<std::mutex> hold(mailbox().lock);
    mailbox().arrived.wait_for(hold, timeout, collect);
    return ready;
}

}  // namespace zol::host
