// What the host's tests share: a scratch directory per test, input files
// scripted for the fake engine, and a way to run zol-recover in it.
#ifndef ZOL_HOST_TESTS_HOST_FIXTURE_H
#define ZOL_HOST_TESTS_HOST_FIXTURE_H

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "child_process.h"

namespace zol::host::test {

namespace fs = std::filesystem;

// Built by CMake; see tests/host/CMakeLists.txt.
inline const fs::path kTool = ZOL_RECOVER_PATH;
inline const fs::path kFakeEngine = ZOL_FAKE_ENGINE_PATH;
inline const fs::path kPartialEngine = ZOL_FAKE_ENGINE_PARTIAL_PATH;
inline const std::string kRealEngine = ZOL_REAL_ENGINE_PATH;  // empty when not built
inline const fs::path kSourceDir = ZOL_SOURCE_DIR;            // for tests/data and samples

// A fresh directory, removed with everything in it when it goes.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;
    const fs::path &path() const { return path_; }

private:
    fs::path path_;
};

void write_file(const fs::path &path, std::string_view content);
std::string read_file(const fs::path &path);

// The names of the regular files in dir, sorted.
std::vector<std::string> files_in(const fs::path &dir);

// The lines of text, without their line ends ("\r\n" or "\n").
std::vector<std::string> lines_of(std::string_view text);

class HostTest : public ::testing::Test {
protected:
    // Runs zol-recover in the scratch directory with the fake engine, which
    // keeps its journal of calls in journal_path().
    ProcessResult run(const std::vector<std::string> &args, bool stderr_is_terminal = false);
    // The same, without adding --engine.
    ProcessResult run_without_engine(const std::vector<std::string> &args);

    SpawnOptions spawn_options(bool stderr_is_terminal = false) const;
    std::vector<std::string> tool_args(const std::vector<std::string> &args) const;

    // Writes an input whose content scripts the fake engine.
    fs::path input(const std::string &name, std::string_view script);

    // A fresh subdirectory of the scratch directory.
    fs::path subdir(const std::string &name);

    // The engine calls made, one per line ("FileRecover a.jpg -> /out" ...).
    std::vector<std::string> journal() const;
    fs::path journal_path() const { return work_.path() / "journal.txt"; }

    const fs::path &work() const { return work_.path(); }

private:
    TempDir work_;
};

// The tool with the real engine; skipped where the engine is not built.
class RealHostTest : public HostTest {
protected:
    void SetUp() override {
        if (kRealEngine.empty()) GTEST_SKIP() << "the engine is not part of this build";
    }
    // zol-recover --engine <the real engine> args..., as a command line.
    std::vector<std::string> real_tool(const std::vector<std::string> &args) const {
        std::vector<std::string> argv = {kTool.string(), "--engine", kRealEngine};
        argv.insert(argv.end(), args.begin(), args.end());
        return argv;
    }
    ProcessResult run_real(const std::vector<std::string> &args) {
        return ChildProcess(real_tool(args), spawn_options()).finish();
    }
};

// The bundled sample: a JPEG with a damaged scan and its last quarter missing.
inline const fs::path kSample = kSourceDir / "samples/damaged.jpg";

}  // namespace zol::host::test

#endif
