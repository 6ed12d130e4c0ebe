#include "host_fixture.h"

#include <stdlib.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace zol::host::test {

TempDir::TempDir() {
    std::string pattern = (fs::temp_directory_path() / "zol-host-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ec;
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
    for (const auto &entry : fs::recursive_directory_iterator(path_, ec)) {
        if (entry.is_directory(ec)) fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ec);
    }
    fs::remove_all(path_, ec);
}

void write_file(const fs::path &path, std::string_view content) {
    std::ofstream out(path, std::ios::binary);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::string read_file(const fs::path &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> files_in(const fs::path &dir) {
    std::vector<std::string> names;
    for (const auto &entry : fs::directory_iterator(dir)) {
        if (entry.is_regular_file()) names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> lines_of(std::string_view text) {
    std::vector<std::string> lines;
    while (!text.empty()) {
        const auto end = text.find('\n');
        std::string line(text.substr(0, end));
        if (line.ends_with('\r')) line.pop_back();
        lines.push_back(std::move(line));
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

SpawnOptions HostTest::spawn_options(bool stderr_is_terminal) const {
    SpawnOptions options;
    options.cwd = work();
    options.extra_env = {"ZOL_FAKE_JOURNAL=" + journal_path().string()};
    options.stderr_is_terminal = stderr_is_terminal;
    return options;
}

std::vector<std::string> HostTest::tool_args(const std::vector<std::string> &args) const {
    std::vector<std::string> argv = {kTool.string(), "--engine", kFakeEngine.string()};
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
}

ProcessResult HostTest::run(const std::vector<std::string> &args, bool stderr_is_terminal) {
    return ChildProcess(tool_args(args), spawn_options(stderr_is_terminal)).finish();
}

ProcessResult HostTest::run_without_engine(const std::vector<std::string> &args) {
    std::vector<std::string> argv = {kTool.string()};
    argv.insert(argv.end(), args.begin(), args.end());
    return ChildProcess(argv, spawn_options()).finish();
}

fs::path HostTest::input(const std::string &name, std::string_view script) {
    const fs::path path = work() / name;
    fs::create_directories(path.parent_path());
    write_file(path, script);
    return path;
}

fs::path HostTest::subdir(const std::string &name) {
    const fs::path path = work() / name;
    fs::create_directories(path);
    return path;
}

std::vector<std::string> HostTest::journal() const { return lines_of(read_file(journal_path())); }

}  // namespace zol::host::test
