#include "test_support.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "engine/engine_state.h"
#include "zol/zol.h"

namespace zol::test {

void writeFile(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

bool isTimestampLine(const std::string& line) {
    return line.size() == 10 && line[0] == '[' && line[3] == ':' && line[6] == ':' && line[9] == ']';
}

std::vector<std::string> logMessages(const fs::path& path) {
    std::vector<std::string> lines;
    std::istringstream in(readFile(path));
    for (std::string line; std::getline(in, line);) {
        if (!isTimestampLine(line)) lines.push_back(line);
    }
    return lines;
}

std::string lastLogMessage(const fs::path& path) {
    const auto lines = logMessages(path);
    return lines.empty() ? std::string() : lines.back();
}

WString wide(const std::string& utf8) { return platform::fromAnsi(utf8); }
std::string narrow(WStringView text) { return platform::toAnsi(text); }

std::vector<std::string>& callbackEvents() {
    static std::vector<std::string> events;
    return events;
}

namespace {

int ZOL_CALL recordStatus(const zol_char* text) {
    callbackEvents().push_back("S:" + narrow(text));
    return 0;
}

int ZOL_CALL recordProgress(const zol_char* text, int percent) {
    callbackEvents().push_back("P:" + narrow(text) + std::to_string(percent));
    return 0;
}

std::string columnText(zol_char* text) { return text ? narrow(text) : "<null>"; }

}  // namespace

void resetEngine(const fs::path& logPath) {
    engineState() = EngineState{};
    callbackEvents().clear();
    DllInitialize(ZOL_W("tests"), recordStatus, recordProgress);
    SetLogPath(wide(logPath).c_str());
}

std::vector<ReportRow> reportRows() {
    zol_char** names = nullptr;
    zol_char** values = nullptr;
    zol_char** codes = nullptr;
    zol_char** descriptions = nullptr;
    RecoveryReport(&names, &values, &codes, &descriptions);
    std::vector<ReportRow> rows;
    for (size_t i = 0; names[i]; ++i) {
        rows.push_back({columnText(names[i]), columnText(values[i]), columnText(codes[i]), columnText(descriptions[i])});
    }
    // Every column ends at the same row.
    EXPECT_EQ(values[rows.size()], nullptr);
    EXPECT_EQ(codes[rows.size()], nullptr);
    EXPECT_EQ(descriptions[rows.size()], nullptr);
    return rows;
}

}  // namespace zol::test

namespace zol::test {

RoutineOverride::RoutineOverride(FormatId format, DispatchRoutine routine) {
    for (DispatchEntry& entry : dispatchTable()) {
        if (entry.format == format) entry_ = &entry;
    }
    if (!entry_) throw std::logic_error("no dispatch entry");
    saved_ = entry_->routine;
    entry_->routine = routine;
}

RoutineOverride::~RoutineOverride() { entry_->routine = saved_; }

}  // namespace zol::test
