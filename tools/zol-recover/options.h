// The command line of zol-recover: what it asks for, or why it is wrong.
#ifndef ZOL_HOST_OPTIONS_H
#define ZOL_HOST_OPTIONS_H

#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace zol::host {

struct Options {
    std::optional<std::string> output;   // -o; absent: the current directory
    std::u16string format_mask = u"*.*";  // -f, as SetOutputFormat takes it
    std::optional<std::string> log_path;  // --log
    std::optional<std::string> engine_path;  // --engine; absent: beside the executable
    bool extern_status = false;           // --extern-status
    bool json = false;                    // --json
    bool quiet = false;                   // -q
    bool recursive = false;               // -r: walk directories' subdirectories too
    int jobs = 1;                         // -j: files recovered at a time
    std::optional<std::string> html_path;  // --html
    std::vector<std::string> inputs;      // files and directories, as given
};

struct HelpRequest {};

struct UsageError {
    std::string message;
};

using ParseResult = std::variant<Options, HelpRequest, UsageError>;

// The most -j accepts; each worker is a process with its own engine.
inline constexpr int kMaxJobs = 256;

// argv[0] is the program name and is skipped.
ParseResult parse_options(int argc, const char *const *argv);

// The text --help prints.
std::string usage_text();

}  // namespace zol::host

#endif
