// The entry point on POSIX: the arguments are the bytes the caller gave.
#include <string>
#include <vector>

#include "tool_main.h"

int main(int argc, char **argv) { return zol::host::tool_main(std::vector<std::string>(argv, argv + argc)); }
