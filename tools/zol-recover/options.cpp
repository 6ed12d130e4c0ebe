#include "options.h"

#include <array>
#include <charconv>
#include <string_view>
#include <utility>

namespace zol::host {
namespace {

struct FormatChoice {
    std::string_view name;
    std::u16string_view mask;
};

constexpr std::array<FormatChoice, 7> kFormats{{
    {"jpg", u"*.jpg"},
    {"png", u"*.png"},
    {"tif", u"*.tif"},
    {"gif", u"*.gif"},
    {"bmp", u"*.bmp"},
    {"same", u"*.*"},
    {"same+bmp", u"*.*/bmp"},
}};

std::optional<std::u16string> mask_for(std::string_view name) {
    for (const auto &choice : kFormats) {
        if (choice.name == name) return std::u16string(choice.mask);
    }
    return std::nullopt;
}

UsageError error(std::string message) { return UsageError{std::move(message)}; }

// A whole decimal number from 1 to kMaxJobs, or nothing.
std::optional<int> job_count(std::string_view text) {
    int value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || value < 1 || value > kMaxJobs) {
        return std::nullopt;
    }
    return value;
}

// Walks argv, handing out option arguments given either attached
// ("-opng", "--log=x") or as the next word.
class ArgumentCursor {
public:
    ArgumentCursor(int argc, const char *const *argv) : argc_(argc), argv_(argv) {}

    bool done() const { return index_ >= argc_; }
    std::string_view next() { return argv_[index_++]; }

    std::optional<std::string> value(std::string_view attached) {
        if (!attached.empty()) return std::string(attached);
        if (done()) return std::nullopt;
        return std::string(next());
    }

private:
    int argc_;
    const char *const *argv_;
    int index_ = 1;
};

enum class Kind { Output, Format, Log, Engine, ExternStatus, Json, Quiet, Recursive, Jobs, Html, Help };

struct OptionName {
    std::string_view spelling;
    Kind kind;
    bool takes_value;
};

constexpr std::array<OptionName, 14> kOptions{{
    {"-o", Kind::Output, true},
    {"--output", Kind::Output, true},
    {"-f", Kind::Format, true},
    {"--format", Kind::Format, true},
    {"--log", Kind::Log, true},
    {"--engine", Kind::Engine, true},
    {"--extern-status", Kind::ExternStatus, false},
    {"--json", Kind::Json, false},
    {"-q", Kind::Quiet, false},
    {"-r", Kind::Recursive, false},
    {"-j", Kind::Jobs, true},
    {"--html", Kind::Html, true},
    {"--help", Kind::Help, false},
    {"-h", Kind::Help, false},
}};

struct Match {
    const OptionName *option = nullptr;
    std::string_view attached;  // value written in the same word
    bool has_attached = false;
};

Match match_option(std::string_view word) {
    for (const auto &option : kOptions) {
        const auto &s = option.spelling;
        if (word == s) return {&option, {}, false};
        if (!option.takes_value || !word.starts_with(s)) continue;
        std::string_view rest = word.substr(s.size());
        if (s.starts_with("--")) {
            if (rest.starts_with('=')) return {&option, rest.substr(1), true};
        } else {
            return {&option, rest, true};
        }
    }
    return {};
}

}  // namespace

ParseResult parse_options(int argc, const char *const *argv) {
    Options options;
    ArgumentCursor args(argc, argv);
    bool only_files = false;
    while (!args.done()) {
        const std::string_view word = args.next();
        if (only_files || word == "-" || !word.starts_with('-')) {
            options.inputs.emplace_back(word);
            continue;
        }
        if (word == "--") {
            only_files = true;
            continue;
        }
        const Match match = match_option(word);
        if (!match.option) return error("unknown option '" + std::string(word) + "'");
        std::string value;
        if (match.option->takes_value) {
            if (match.has_attached && match.attached.empty()) {
                return error("option '" + std::string(match.option->spelling) + "' needs an argument");
            }
            auto v = args.value(match.attached);
            if (!v) return error("option '" + std::string(match.option->spelling) + "' needs an argument");
            value = std::move(*v);
        }
        switch (match.option->kind) {
            case Kind::Output:
                options.output = value;
                break;
            case Kind::Format: {
                auto mask = mask_for(value);
                if (!mask) {
                    return error("unknown output format '" + value +
                                 "' (use jpg, png, tif, gif, bmp, same or same+bmp)");
                }
                options.format_mask = std::move(*mask);
                break;
            }
            case Kind::Log:
                options.log_path = value;
                break;
            case Kind::Engine:
                options.engine_path = value;
                break;
            case Kind::ExternStatus:
                options.extern_status = true;
                break;
            case Kind::Json:
                options.json = true;
                break;
            case Kind::Quiet:
                options.quiet = true;
                break;
            case Kind::Recursive:
                options.recursive = true;
                break;
            case Kind::Jobs: {
                const auto jobs = job_count(value);
                if (!jobs) {
                    return error("'-j " + value + "': the number of jobs must be a whole number from 1 to " +
                                 std::to_string(kMaxJobs));
                }
                options.jobs = *jobs;
                break;
            }
            case Kind::Html:
                options.html_path = value;
                break;
            case Kind::Help:
                return HelpRequest{};
        }
    }
    if (options.inputs.empty()) return error("no input FILE or DIRECTORY given");
    return options;
}

std::string usage_text() {
    return "Usage: zol-recover [options] FILE|DIR...\n"
           "Recover damaged picture files with the zol engine. A directory given as\n"
           "FILE stands for the files in it, in sorted order.\n"
           "\n"
           "Options:\n"
           "  -o, --output DIR|FILE\n"
           "                  where to write (default: the current directory); a\n"
           "                  directory gets a dated \"Recovered ...\" name, a FILE\n"
           "                  (one input only) must not exist yet\n"
           "  -f, --format FORMAT\n"
           "                  output format: jpg, png, tif, gif, bmp, same (default)\n"
           "                  or same+bmp (also keep the bitmap)\n"
           "  --log FILE      append the engine's log to FILE\n"
           "  --extern-status status texts as resource keys\n"
           "  --json          print the reports as one JSON document on stdout\n"
           "  --engine PATH   engine library to load (default: libzol.so, on\n"
           "                  Windows zol.dll, beside this program)\n"
           "  -r              a directory also stands for the files in its\n"
           "                  subdirectories\n"
           "  -j N            recover N files at a time, each in its own engine\n"
           "                  process (default 1)\n"
           "  --html FILE     write a page showing every file's report and\n"
           "                  recovered picture\n"
           "  -q              quiet: no progress, per-file lines or summary\n"
           "  -h, --help      show this text\n"
           "\n"
           "With more than one file a summary follows on stderr.\n"
           "Exit status: 0 all files recovered, 1 some were not, 2 usage error,\n"
           "130 interrupted.\n";
}

}  // namespace zol::host
