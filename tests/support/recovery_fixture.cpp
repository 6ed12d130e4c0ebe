#include "recovery_fixture.h"

#include <algorithm>

#include "diagnostics/logger.h"
#include "zol/zol.h"

namespace zol::test {

namespace {

unsigned char hostFlag = 0;

int raiseAtPass2(const zol_char*, int percent) {
    if (percent == 10) hostFlag = 1;
    return 0;
}

}  // namespace

void RecoveryTest::SetUp() {
    resetEngine(log());
    fs::create_directory(out());
    SetOutputFormat(ZOL_W("*.bmp"));
}

void RecoveryTest::TearDown() { SetBreakFlag(nullptr); }

int RecoveryTest::recover(const std::string& bytes) {
    writeFile(dir / inputName_, bytes);
    return FileRecover(wide(dir / inputName_).c_str(), wide(out()).c_str());
}

bool RecoveryTest::logged(const std::string& line) const {
    const auto lines = logMessages(log());
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

std::vector<std::string> RecoveryTest::routineLog() const {
    const auto lines = logMessages(log());
    const auto from = std::find(lines.begin(), lines.end(), "Filename is [" + (dir / inputName_).string() + "]");
    return from == lines.end() ? lines : std::vector<std::string>(from + 1, lines.end());
}

int RecoveryTest::runRoutine(int (*routine)(const RunContext&), const std::string& bytes, const fs::path& output,
                             const WString& extension, int32_t keepBitmap) {
    writeFile(dir / inputName_, bytes);
    engineLog().OpenAppend(log().string().c_str());
    TestRun context;
    context.run.outputExtension = extension;
    context.run.keepBitmap = keepBitmap;
    context.run.inputPath = wide(dir / inputName_);
    context.run.resultPath = wide(output);
    return routine(context.run);
}

void RecoveryTest::cancelWhenPass2Begins() {
    hostFlag = 0;
    DllInitialize(ZOL_W("tests"), nullptr, raiseAtPass2);
    SetBreakFlag(&hostFlag);
}

}  // namespace zol::test
