// Ctrl+C and Ctrl+Break on the Windows console: the first sets the break
// byte handed to the engine, a second ends the program.
#ifndef ZOL_HOST_CONSOLE_BREAK_H
#define ZOL_HOST_CONSOLE_BREAK_H

namespace zol::host {

class ConsoleBreak {
public:
    // Installs the console control handler; removed again by the destructor.
    ConsoleBreak();
    ~ConsoleBreak();
    ConsoleBreak(const ConsoleBreak &) = delete;
    ConsoleBreak &operator=(const ConsoleBreak &) = delete;

    // The byte for SetBreakFlag.
    unsigned char *byte();
    bool requested() const;
};

}  // namespace zol::host

#endif
