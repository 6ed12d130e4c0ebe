// Ctrl-C: the first one sets the engine's break byte and is remembered; a
// second one ends the program the system's default way (a worker process
// keeps its handler instead, see below).
#ifndef ZOL_HOST_INTERRUPT_H
#define ZOL_HOST_INTERRUPT_H

namespace zol::host {

// Catches Ctrl-C for its lifetime (SIGINT on POSIX, the console control
// handler on Windows) and puts back what was there before when it goes.
// One instance at a time.
class InterruptGuard {
public:
    enum class Second {
        Kills,    // the tool itself: a second Ctrl-C ends it at once
        Ignored,  // a worker: Ctrl-C reaches it from the terminal and again
                  // passed on by the tool, and must not kill it; it dies
                  // with the tool instead
    };

    explicit InterruptGuard(Second second = Second::Kills);
    ~InterruptGuard();
    InterruptGuard(const InterruptGuard &) = delete;
    InterruptGuard &operator=(const InterruptGuard &) = delete;

    // The byte to hand to SetBreakFlag.
    unsigned char *break_byte() const;

    bool interrupted() const;

    // The engine clears the break byte when a run starts, which loses a
    // Ctrl-C that landed just before; called from the engine's callbacks,
    // this sets the byte again once an interrupt has happened.
    static void reassert();
};

}  // namespace zol::host

#endif
