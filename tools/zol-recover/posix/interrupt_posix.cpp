// InterruptGuard on POSIX: a SIGINT handler.
#include <signal.h>

#include <csignal>

#include "interrupt.h"

namespace zol::host {
namespace {

volatile unsigned char g_break_byte = 0;
volatile std::sig_atomic_t g_interrupted = 0;
struct sigaction g_previous {};

void on_sigint(int) {
    g_break_byte = 1;
    g_interrupted = 1;
}

}  // namespace

InterruptGuard::InterruptGuard(Second second) {
    g_break_byte = 0;
    g_interrupted = 0;
    struct sigaction action {};
    action.sa_handler = on_sigint;
    sigemptyset(&action.sa_mask);
    // SA_RESETHAND: the handler runs once, then SIGINT is back to default.
    action.sa_flags = second == Second::Kills ? SA_RESETHAND : 0;
    sigaction(SIGINT, &action, &g_previous);
    // A worker starts with SIGINT blocked; one that came meanwhile is
    // handled now.
    sigset_t interrupt;
    sigemptyset(&interrupt);
    sigaddset(&interrupt, SIGINT);
    sigprocmask(SIG_UNBLOCK, &interrupt, nullptr);
}

InterruptGuard::~InterruptGuard() { sigaction(SIGINT, &g_previous, nullptr); }

unsigned char *InterruptGuard::break_byte() const {
    // The engine's interface takes a plain pointer; the byte is written by
    // the signal handler and read by the engine, hence volatile here.
    return const_cast<unsigned char *>(&g_break_byte);
}

bool InterruptGuard::interrupted() const { return g_interrupted != 0; }

void InterruptGuard::reassert() {
    if (g_interrupted) g_break_byte = 1;
}

}  // namespace zol::host
