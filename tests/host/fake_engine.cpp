// A stand-in engine for the host's tests. It exports the same eleven
// functions and does what the input file's first line asks, e.g.
//
//   result=-3 write=1 status=2 wait-break
//
//   result=N              return N (default 0)
//   write=K               create K new files at the output location
//   status=S              code of the summary row (default "2", "1" on failure)
//   wait-break            after pass 1, wait until the break byte is set,
//                         then return -1000
//   ignore-break          with wait-break: keep waiting after the byte is set
//   raise-sigint          raise SIGINT just before returning
//   raise-sigint-early    raise SIGINT before clearing the break byte, as if
//                         Ctrl-C came between two files
//   sleep=MS              take MS milliseconds before returning
//   crash                 kill the process (SIGKILL) in the middle of the run
//   segv                  fault (SIGSEGV) in the middle of the run, as a
//                         crashing decoder does
//
// Each further line "name|value|code|description" adds a report row after
// the rows File, Mask, Log, Extern, Host and Output, which echo what the
// host passed in. With ZOL_FAKE_JOURNAL set, every call is appended to
// that file, one line each.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "utf16.h"
#include "zol/zol.h"

namespace {

std::string to_utf8(std::u16string_view text) { return zol::host::utf16_to_utf8(text); }

std::u16string to_utf16(std::string_view text) { return zol::host::utf8_to_utf16(text); }

// The exported setters fill these globals and FileRecover reads them, so a report echoes whatever
// was set before that run. "(not set)" survives when the host never made the call, and "(null)"
// records a call with a null pointer.
StatusCallback g_status = nullptr;
ProgressCallback g_progress = nullptr;
std::u16string g_host;
std::u16string g_log = u"(not set)";
std::u16string g_mask = u"(not set)";
bool g_extern = false;
// Only the pointer is kept, so the host's byte has to stay valid for as long as FileRecover may
// run.
unsigned char *g_break = nullptr;

struct Report {
    // The strings at one index across the four columns form one row. The columns own the text, and
    // the pointer arrays only refer into it.
    std::array<std::vector<std::u16string>, 4> columns;
    std::array<std::vector<zol_char *>, 4> pointers;

    void add(const std::u16string &name, const std::u16string &value, const std::u16string &code,
             const std::u16string &description) {
        columns[0].push_back(name);
        columns[1].push_back(value);
        columns[2].push_back(code);
        columns[3].push_back(description);
    }
    // Has to run after the last add: a growing vector moves its strings, and the characters of
    // short ones move along, which leaves earlier pointers dangling. Rebuilding from empty makes
    // repeated calls harmless. The closing null marks the end, so 7 rows give 8 entries per
    // column.
    void seal() {
        for (std::size_t c = 0; c < 4; ++c) {
            pointers[c].clear();
            for (auto &s : columns[c]) pointers[c].push_back(s.data());
            pointers[c].push_back(nullptr);
        }
    }
};
Report g_report;

void journal(const std::string &line) {
    if (const char *path = std::getenv("ZOL_FAKE_JOURNAL")) {
        // The temporary stream closes at the end of the statement, so the line is in the file
        // before a later SIGKILL could lose it. Append mode lets several worker processes add to
        // one journal.
        std::ofstream(path, std::ios::app) << line << '\n';
    }
}

void status(const std::u16string &text) {
    if (g_status) g_status(text.c_str());
}

void progress(int percent) {
    if (g_progress) g_progress(u"", percent);
}

struct Script {
    int result = 0;
    int write = 0;
    std::string status;
    bool wait_break = false;
    bool ignore_break = false;
    bool raise_sigint = false;
    bool raise_sigint_early = false;
    int sleep_ms = 0;
    bool crash = false;
    bool segv = false;
    std::vector<std::string> rows;
};

Script parse_script(std::istream &in) {
    Script script;
    std::string line;
    std::getline(in, line);
    std::istringstream words(line);
    for (std::string word; words >> word;) {
        const auto eq = word.find('=');
        const std::string key = word.substr(0, eq);
        const std::string value = eq == std::string::npos ? "" : word.substr(eq + 1);
        if (key == "result") script.result = std::stoi(value);
        else if (key == "write") script.write = std::stoi(value);
        else if (key == "status") script.status = value;
        else if (key == "wait-break") script.wait_break = true;
        else if (key == "ignore-break") script.ignore_break = true;
        else if (key == "raise-sigint") script.raise_sigint = true;
        else if (key == "raise-sigint-early") script.raise_sigint_early = true;
        else if (key == "sleep") script.sleep_ms = std::stoi(value);
        else if (key == "crash") script.crash = true;
        else if (key == "segv") script.segv = true;
    }
    while (std::getline(in, line)) script.rows.push_back(line);
    if (script.status.empty()) script.status.assign(1, script.result == 0 ? '2' : '1');
    return script;
}

// Waits for the break byte, giving up after a while so a broken host
// cannot hang the tests.
bool wait_for_break() {
    // 4000 rounds of 5 ms make at least 20 seconds. With no break byte set the loop runs its full
    // length and returns false, which FileRecover reports as a failure.
    for (int i = 0; i < 4000; ++i) {
        if (g_break && *g_break) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

std::string extension_for(const std::string &input) {
    const std::string mask = to_utf8(g_mask);
    if (mask.starts_with("*.") && mask.size() > 2 && mask[2] != '*') return mask.substr(2);
    const auto dot = input.rfind('.');
    const auto slash = input.rfind('/');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "bin";
    return input.substr(dot + 1);
}

void create_new(const std::string &path) {
    // O_EXCL refuses a path that already exists, so an earlier file is never overwritten. The
    // failure is silent, and fewer new files appear than asked for.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (fd >= 0) {
        (void)!::write(fd, "fake", 4);
        ::close(fd);
    }
}

void write_outputs(const std::string &input, const std::string &output, int count) {
    struct stat info {};
    // For "card/a.jpg", mask "*.png" and a count of 2, a directory "out" gets "Recovered a.png"
    // and "Recovered a 1.png". Any other path, including one that does not exist yet, is itself
    // the first file, and the second adds ".1" to it.
    const bool into_directory = ::stat(output.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
    std::string stem = input.substr(input.rfind('/') == std::string::npos ? 0 : input.rfind('/') + 1);
    stem = stem.substr(0, stem.rfind('.'));
    const std::string ext = extension_for(input);
    for (int i = 0; i < count; ++i) {
        std::string path = output;
        if (into_directory) {
            path += "/Recovered ";
            path += stem;
            if (i) path += ' ' + std::to_string(i);
            path += '.';
            path += ext;
        } else if (i) {
            path += '.' + std::to_string(i);
        }
        create_new(path);
    }
}

void fill_report(const Script &script, const std::u16string &input, const std::u16string &output) {
    // Replacing the report frees the old strings, so pointers handed out by RecoveryReport are
    // good only until the next FileRecover.
    g_report = Report{};
    g_report.add(u"Recovery", u"", to_utf16(script.status), u"");
    g_report.add(u"File", input, u"", u" ");
    g_report.add(u"Mask", g_mask, u"", u" ");
    g_report.add(u"Log", g_log, u"", u" ");
    g_report.add(u"Extern", g_extern ? u"1" : u"0", u"", u" ");
    g_report.add(u"Host", g_host, u"", u" ");
    g_report.add(u"Output", output, u"", u" ");
    for (const std::string &row : script.rows) {
        std::array<std::string, 4> cells;
        std::size_t start = 0;
        for (std::size_t c = 0; c < 4; ++c) {
            // The fourth cell takes the rest of the line, further bars included. "Type|JPEG
            // image||" gives "Type", "JPEG image" and two empty cells; a line with fewer bars
            // leaves its remaining cells empty.
            const auto bar = c < 3 ? row.find('|', start) : std::string::npos;
            cells[c] = row.substr(start, bar == std::string::npos ? std::string::npos : bar - start);
            if (bar == std::string::npos) break;
            start = bar + 1;
        }
        g_report.add(to_utf16(cells[0]), to_utf16(cells[1]), to_utf16(cells[2]), to_utf16(cells[3]));
    }
    g_report.seal();
}

}  // namespace

extern "C" {

ZOL_API int ZOL_CALL DllInitialize(const zol_char *hostText, StatusCallback s, ProgressCallback p) {
    g_host = hostText ? hostText : u"";
    g_status = s;
    g_progress = p;
    journal("DllInitialize " + to_utf8(g_host));
    return 1;
}

ZOL_API void ZOL_CALL SetLogPath(const zol_char *logPath) {
    g_log = logPath ? logPath : u"(null)";
    journal("SetLogPath " + to_utf8(g_log));
}

ZOL_API void ZOL_CALL SetOutputFormat(const zol_char *mask) {
    g_mask = mask ? mask : u"(null)";
    journal("SetOutputFormat " + to_utf8(g_mask));
}

ZOL_API void ZOL_CALL UseExternStatusStrings(unsigned char useKeys) {
    g_extern = useKeys != 0;
    journal(std::string("UseExternStatusStrings ") + (g_extern ? "1" : "0"));
}

ZOL_API void ZOL_CALL SetBreakFlag(unsigned char *flag) {
    g_break = flag;
    journal(std::string("SetBreakFlag ") + (flag ? "set" : "null"));
}

ZOL_API unsigned char ZOL_CALL IsAvailableImage(void) { return 1; }

ZOL_API void ZOL_CALL GetSupportedExtensions(zol_char *buffer) {
    if (!buffer) return;
    const std::u16string_view text = u"*.jpg;*.png";
    // No size is passed in, so the caller must provide room for 12 units: 11 characters and the
    // terminator, which copy does not add.
    text.copy(buffer, text.size());
    buffer[text.size()] = 0;
}

ZOL_API int ZOL_CALL GetDllVersion(void) { return 0; }

ZOL_API int ZOL_CALL CheckCommandLineParams(uint32_t *mask, void *, int count) {
    // The bound of 32 keeps the shift within the mask's width. A count of 3 sets the lowest three
    // bits and leaves the others as they were.
    for (int i = 0; i < count && i < 32; ++i) *mask |= 1u << i;
    return 0;
}

ZOL_API int ZOL_CALL RecoveryReport(zol_char ***names, zol_char ***values, zol_char ***codes,
                                    zol_char ***descriptions) {
    // Before the first run nothing has been sealed yet; sealing here gives the host
    // null-terminated arrays even then.
    g_report.seal();
    *names = g_report.pointers[0].data();
    *values = g_report.pointers[1].data();
    *codes = g_report.pointers[2].data();
    *descriptions = g_report.pointers[3].data();
    return 0;
}

ZOL_API int ZOL_CALL FileRecover(const zol_char *inputPath, const zol_char *outputPath) {
    const std::u16string input16 = inputPath ? inputPath : u"";
    const std::u16string output16 = outputPath ? outputPath : u"";
    const std::string input = to_utf8(input16);
    const std::string output = to_utf8(output16);
    journal("FileRecover " + input + " -> " + output);

    std::ifstream file(input);
    const bool opened = file.is_open();
    Script script;
    if (opened) script = parse_script(file);
    if (script.raise_sigint_early) std::raise(SIGINT);
    if (g_break) *g_break = 0;
    if (!opened) {
        script.result = ZOL_FAILED;
        script.status.assign(1, '1');
        status(u"cannot open the file");
        fill_report(script, input16, output16);
        return script.result;
    }

    status(u"Pass 1: detecting picture type...");
    progress(0);
    progress(10);
    if (script.wait_break) {
        status(u"waiting for break");
        const bool seen = wait_for_break();
        if (seen) status(u"break seen");
        if (seen && script.ignore_break) std::this_thread::sleep_for(std::chrono::seconds(20));
        script.result = seen ? ZOL_CANCELLED : ZOL_FAILED;
        script.status.assign(1, '1');
        fill_report(script, input16, output16);
        return script.result;
    }
    status(u"Pass 2: writing the picture...");
    progress(70);
    write_outputs(input, output, script.write);
    if (script.crash) std::raise(SIGKILL);
    if (script.segv) {
        // The default action, even where a sanitizer has a handler installed.
        std::signal(SIGSEGV, SIG_DFL);
        std::raise(SIGSEGV);
    }
    if (script.sleep_ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(script.sleep_ms));
    progress(100);
    status(u"done");
    fill_report(script, input16, output16);
    if (script.raise_sigint) std::raise(SIGINT);
    return script.result;
}

}  // extern "C"
