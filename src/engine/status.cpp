#include "engine/status.h"

#include <cstdio>

#include "engine/engine_state.h"
#include "platform/text.h"

namespace zol {

namespace {

constexpr const char* passWord = "Pass";
constexpr const char* doneText = "done";
constexpr const char* passTexts[3] = {"detecting picture type", "recovering picture", "creating recovered picture"};
constexpr const char* passKeys[3] = {"App/Resources/DllStrings/zol/Pass1", "App/Resources/DllStrings/zol/Pass2",
                                     "App/Resources/DllStrings/zol/Pass3"};
constexpr const char* doneKey = "App/Resources/DllStrings/zol/Done";

void announcePass(int pass) {
    if (engineState().externStatusStrings) {
        ReportStatus(passKeys[pass - 1]);
        return;
    }
    static constexpr const char* formats[3] = {"%s 1: %s...", "%s 2: %s...", "%s 3: %s..."};
    char text[100] = {};
    std::snprintf(text, sizeof text, formats[pass - 1], passWord, passTexts[pass - 1]);
    ReportStatus(text);
}

}  // namespace

void ReportStatus(const char* text) {
    const EngineState& s = engineState();
    if (!s.statusCallbackSet || !s.statusCallback) return;
    const WString wide = platform::fromAnsi(text ? text : "");
    s.statusCallback(wide.c_str());
}

void ReportProgress(const char* text, int percent) {
    const EngineState& s = engineState();
    if (!s.progressCallbackSet || !s.progressCallback) return;
    const WString wide = platform::fromAnsi(text ? text : "");
    s.progressCallback(wide.c_str(), percent);
}

void ReportPercent(int percent) { ReportProgress("", percent); }

void ReportPassDone() { ReportStatus(engineState().externStatusStrings ? doneKey : doneText); }

void ReportPassStart(int pass) { announcePass(pass); }

void ReportNextPass(int pass, int percent) {
    ReportPassDone();
    if (!engineState().externStatusStrings) ReportPercent(percent);
    announcePass(pass);
}

void ReportPass3(int percent) { ReportNextPass(3, percent); }

namespace {

class HostStatus final : public StatusSink {
public:
    void Pass3(int percent) override { ReportPass3(percent); }
    void Percent(int percent) override { ReportPercent(percent); }
};

}  // namespace

StatusSink& hostStatus() {
    static HostStatus status;
    return status;
}

}  // namespace zol
