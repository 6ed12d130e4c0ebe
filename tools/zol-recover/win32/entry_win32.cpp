// The entry point on Windows: wmain (-municode), the UTF-16 arguments as
// UTF-8 for the rest of the tool, which writes UTF-8 lines; the console is
// told so.
#include <windows.h>

#include <string>
#include <vector>

#include "native_text.h"
#include "tool_main.h"

int wmain(int argc, wchar_t **argv) {
    ::SetConsoleOutputCP(CP_UTF8);
    std::vector<std::string> arguments;
    arguments.reserve(static_cast<std::size_t>(argc));
    for (int i = 0; i < argc; ++i) arguments.push_back(zol::host::narrow(argv[i]));
    return zol::host::tool_main(arguments);
}
