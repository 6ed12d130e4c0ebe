// zol.dll as a Windows host drives it, under Wine or on Windows: loaded with
// LoadLibraryW, the eleven exports resolved with GetProcAddress, their cdecl
// convention checked, and fixture files of each format recovered through
// them, with UTF-16 names outside ASCII for input, output and log.
//
// Usage: zol_windows_tests [SOURCE-FOLDER] (Windows path of the source tree;
// by default the build's source folder on Wine's Z: drive).
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "cdecl_probe.h"
#include "checks.h"
#include "engine_exports.h"
#include "file_handle.h"
#include "raw_library_checks.h"
#include "wide_files.h"

namespace zol::host::test {
namespace {

const std::vector<std::string> kExportNames = {"CheckCommandLineParams", "DllInitialize",          "FileRecover",
                                               "GetDllVersion",          "GetSupportedExtensions", "IsAvailableImage",
                                               "RecoveryReport",         "SetBreakFlag",           "SetLogPath",
                                               "SetOutputFormat",        "UseExternStatusStrings"};

// What the callbacks saw, checked as UTF-16 text.
std::vector<std::wstring> gStatusTexts;
std::vector<int> gPercents;
int gProgressTextsNotEmpty = 0;

int __cdecl onStatus(const zol_char* text) {
    gStatusTexts.emplace_back(text ? text : L"<null>");
    return 0;
}

int __cdecl onProgress(const zol_char* text, int percent) {
    if (text == nullptr || *text != 0) ++gProgressTextsNotEmpty;
    gPercents.push_back(percent);
    return 0;
}

std::wstring folderOfThisProgram() {
    wchar_t path[MAX_PATH];
    const DWORD n = ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring text(path, n);
    const size_t slash = text.find_last_of(L"\\/");
    return slash == std::wstring::npos ? L"." : text.substr(0, slash);
}

std::wstring defaultSourceFolder() {
    std::wstring folder = L"Z:";
    for (const char* p = ZOL_SOURCE_DIR; *p; ++p) folder += *p == '/' ? L'\\' : static_cast<wchar_t>(*p);
    return folder;
}

struct ReportRow {
    std::wstring name, value, code, description;
};

std::vector<ReportRow> report(const EngineExports& e) {
    zol_char** names = nullptr;
    zol_char** values = nullptr;
    zol_char** codes = nullptr;
    zol_char** descriptions = nullptr;
    e.RecoveryReport(&names, &values, &codes, &descriptions);
    std::vector<ReportRow> rows;
    for (size_t i = 0; names && names[i]; ++i) {
        rows.push_back({names[i], values && values[i] ? values[i] : L"", codes && codes[i] ? codes[i] : L"",
                        descriptions && descriptions[i] ? descriptions[i] : L""});
    }
    return rows;
}

std::wstring rowValue(const std::vector<ReportRow>& rows, const std::wstring& name) {
    for (const ReportRow& row : rows) {
        if (row.name == name) return row.value;
    }
    return L"<no row " + name + L">";
}

// A fixture and what recovering it gives.
struct Fixture {
    const wchar_t* relativePath;  // below the source folder
    const wchar_t* localName;     // the copy's name in the work folder
    const wchar_t* type;          // the report's "Type" row
};

class Suite {
public:
    Suite(Checks& checks, EngineExports exports, std::wstring source, std::wstring work)
        : c_(checks), e_(exports), source_(std::move(source)), work_(std::move(work)) {}

    void setUp() {
        c_.expect(e_.DllInitialize(L"zol Windows tests", onStatus, onProgress) == 1, "DllInitialize returns 1");
        e_.SetBreakFlag(&breakFlag_);
        e_.UseExternStatusStrings(0);
        // The log by 8-bit path: a name outside ASCII when the ANSI code page holds it.
        // The work folder's name does not fit every code page, so the log
        // goes to a folder of its own with an ASCII name.
        logFolder_ = makeWorkFolder(L"zol-windows-log-");
        for (const wchar_t* name : {L"журнал-ログ.log", L"журнал.log", L"journal-été.log", L"journal.log"}) {
            const std::wstring path = logFolder_ + L"\\" + name;
            if (fitsAnsiCodePage(path)) {
                logPath_ = path;
                break;
            }
        }
        std::printf("    ANSI code page %u, log %s\n", ::GetACP(), narrow(logPath_).c_str());
        e_.SetLogPath(logPath_.c_str());
    }

    std::wstring copyIn(const Fixture& f) {
        std::wstring from = source_ + L"\\" + f.relativePath;
        std::replace(from.begin(), from.end(), L'/', L'\\');
        const std::wstring to = work_ + L"\\" + f.localName;
        c_.expect(::CopyFileW(from.c_str(), to.c_str(), FALSE) != 0, "fixture copied: " + narrow(from));
        return to;
    }

    // A fresh output folder with a name outside ASCII.
    std::wstring outputFolder(const std::wstring& name) {
        const std::wstring folder = work_ + L"\\" + name;
        ::CreateDirectoryW(folder.c_str(), nullptr);
        return folder;
    }

    void recovers(const Fixture& f, const wchar_t* mask, const wchar_t* extension, const char* signature) {
        const std::wstring input = copyIn(f);
        const std::wstring out = outputFolder(std::wstring(L"вывод-出力-") + std::to_wstring(++outputs_));
        e_.SetOutputFormat(mask);
        gStatusTexts.clear();
        gPercents.clear();
        const int result = recover(input, out);
        c_.expect(result == ZOL_SUCCESS, "FileRecover result " + std::to_string(result) + " for " + narrow(input));
        const std::vector<std::wstring> written = namesIn(out);
        if (!c_.expect(written.size() == 1, "one file written, got " + std::to_string(written.size()))) return;
        const std::wstring& name = written[0];
        std::wstring stem = f.localName;
        stem = stem.substr(0, stem.rfind(L'.'));
        c_.expect(name.rfind(L"Recovered ", 0) == 0, "generated name starts with Recovered: " + narrow(name));
        c_.expect(name.size() > stem.size() + 4 && name.ends_with(stem + extension),
                  "generated name ends with the input's stem and " + narrow(extension) + ": " + narrow(name));
        const std::string content = readFile(out + L"\\" + name);
        c_.expect(content.rfind(signature, 0) == 0, "output starts with the " + narrow(extension) + " signature");
        const std::vector<ReportRow> rows = report(e_);
        c_.expect(!rows.empty() && rows[0].code == L"3", "report status 3 (recovered)");
        c_.expect(rowValue(rows, L"File") == input,
                  "report names the UTF-16 input path: " + narrow(rowValue(rows, L"File")));
        c_.expect(rowValue(rows, L"Type") == f.type, "report type " + narrow(rowValue(rows, L"Type")));
        c_.expect(!gStatusTexts.empty() && gStatusTexts[0] == L"Pass 1: detecting picture type...",
                  "status callback got the first pass text as UTF-16");
        c_.expect(!gPercents.empty() && gProgressTextsNotEmpty == 0, "progress callback called with empty texts");
    }

    // The generated name when the output folder is given: folder, '\', name.
    void generatedNameCarriesBackslash() {
        const std::wstring input = copyIn({L"samples/damaged.jpg", L"имя-名前.jpg", L"JPEG image"});
        const std::wstring out = outputFolder(L"разделитель");
        e_.SetOutputFormat(L"*.*");
        c_.expect(recover(input, out) == ZOL_SUCCESS, "recovered into a folder");
        // The engine built the path; the file it names must be in the folder.
        const std::vector<std::wstring> written = namesIn(out);
        c_.expect(
            written.size() == 1 && ::GetFileAttributesW((out + L"\\" + written[0]).c_str()) != INVALID_FILE_ATTRIBUTES,
            "the output lies in the folder (folder + '\\' + name)");
        // The same folder given with a trailing '\' gives a second, numbered or newly dated name.
        c_.expect(recover(input, out + L"\\") == ZOL_SUCCESS, "recovered into folder\\");
        c_.expect(namesIn(out).size() == 2, "a second name beside the first, nothing overwritten");
    }

    void rawIsUnavailable() {
        const std::wstring input = copyIn({L"tests/data/raw/grbg8-31x23.dng", L"камера.dng", L""});
        const std::wstring out = outputFolder(L"raw");
        e_.SetOutputFormat(L"*.*");
        const int result = recover(input, out);
        std::printf("    RAW input: result %d\n", result);
        c_.expect(result != ZOL_SUCCESS && namesIn(out).empty(), "a RAW file is not recovered without libraw.dll");
        const std::string log = readFile(logPath_);
        c_.expect(log.find("Decode - camera RAW decoding needs libraw.dll: put libraw.dll of LibRaw 0.20 for 32-bit "
                           "Windows next to zol.dll") != std::string::npos,
                  "the log says that libraw.dll is needed beside zol.dll");
        // Recognition goes on after the RAW decode: a JPEG without its
        // signature is decoded by the JPEG codec.
        recovers({L"tests/data/raw/jpeg-nosoi-64x48.nef", L"снимок.nef", L"RAW image"}, L"*.png", L".png", "\x89PNG");
    }

    void stableResults() {
        const std::wstring out = outputFolder(L"stable");
        const int missing = recover(work_ + L"\\нет-такого.jpg", out);
        c_.expect(missing == ZOL_FAILED, "missing input gives -2, got " + std::to_string(missing));
        const std::wstring empty = work_ + L"\\пусто.jpg";
        {
            const FileHandle created(
                ::CreateFileW(empty.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
        }
        const int emptyResult = recover(empty, out);
        c_.expect(emptyResult == ZOL_NOT_RECOVERED, "empty input gives -3, got " + std::to_string(emptyResult));
        const std::wstring five = work_ + L"\\пять.bin";
        {
            const FileHandle h(::CreateFileW(five.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
            DWORD n = 0;
            ::WriteFile(h.get(), "zzzzz", 5, &n, nullptr);
        }
        const int fiveResult = recover(five, out);
        c_.expect(fiveResult == ZOL_UNKNOWN_FORMAT, "five bytes give -4, got " + std::to_string(fiveResult));
        c_.expect(namesIn(out).empty(), "nothing written for them");
    }

    void cancelled() {
        const std::wstring input = copyIn({L"samples/damaged.jpg", L"отмена.jpg", L""});
        const std::wstring out = outputFolder(L"cancel");
        // The engine clears the byte at the start of a run; a status callback sets it.
        static unsigned char* flag = nullptr;
        flag = &breakFlag_;
        e_.DllInitialize(
            L"zol Windows tests",
            [](const zol_char*) -> int {
                *flag = 1;
                return 0;
            },
            onProgress);
        const int result = recover(input, out);
        c_.expect(result == ZOL_CANCELLED, "a set break byte cancels the run, got " + std::to_string(result));
        e_.DllInitialize(L"zol Windows tests", onStatus, onProgress);
        breakFlag_ = 0;
    }

    void logWritten() {
        const std::string log = readFile(logPath_);
        c_.expect(log.find("S: FileRecover()") != std::string::npos, "the log holds the run start lines");
        c_.expect(log.find("Log file name:") != std::string::npos, "the log names itself");
        // Every run opens the log for appending and names it: each run's
        // lines are kept.
        const std::string named = "Log file name: [" + narrowAnsi(logPath_) + "]";
        size_t runs = 0;
        for (size_t at = log.find(named); at != std::string::npos; at = log.find(named, at + 1)) ++runs;
        c_.expect(runs == static_cast<size_t>(runs_),
                  "the log named once per FileRecover: " + std::to_string(runs) + " of " + std::to_string(runs_));
    }

    const std::wstring& logFolder() const { return logFolder_; }

private:
    int recover(const std::wstring& input, const std::wstring& output) {
        ++runs_;
        return e_.FileRecover(input.c_str(), output.c_str());
    }

    Checks& c_;
    EngineExports e_;
    std::wstring source_;
    std::wstring work_;
    std::wstring logFolder_;
    std::wstring logPath_;
    unsigned char breakFlag_ = 0;
    int outputs_ = 0;
    int runs_ = 0;
};

int runAll(const std::wstring& source) {
    Checks checks;
    const std::wstring dllPath = folderOfThisProgram() + L"\\zol.dll";
    LoadedModule module(::LoadLibraryW(dllPath.c_str()));
    if (!checks.expect(module != nullptr,
                       "LoadLibraryW " + narrow(dllPath) + " (error " + std::to_string(::GetLastError()) + ")")) {
        return checks.finish();
    }

    checks.run("ExportsExactlyTheElevenNames", [&] {
        std::vector<std::string> names = exportedNames(module.get());
        std::sort(names.begin(), names.end());
        std::string listed;
        for (const std::string& n : names) listed += n + " ";
        checks.expect(names == kExportNames, "export directory lists exactly the eleven: " + listed);
    });

    std::vector<std::string> missing;
    const EngineExports e = resolveExports(module.get(), &missing);
    checks.run("GetProcAddressResolvesAll", [&] {
        for (const std::string& name : missing) checks.expect(false, "GetProcAddress " + name);
    });
    if (!missing.empty()) return checks.finish();

    checks.run("CallerCleansTheStack", [&] {
        unsigned char flag = 0;
        checks.expect(
            bytesRemovedByCallee(reinterpret_cast<void*>(e.SetBreakFlag), reinterpret_cast<uintptr_t>(&flag)) == 0,
            "SetBreakFlag leaves its argument on the stack");
        checks.expect(
            bytesRemovedByCallee(reinterpret_cast<void*>(e.SetOutputFormat), reinterpret_cast<uintptr_t>(L"*.*")) == 0,
            "SetOutputFormat leaves its argument on the stack");
        checks.expect(bytesRemovedByCallee(reinterpret_cast<void*>(e.UseExternStatusStrings), 0) == 0,
                      "UseExternStatusStrings leaves its argument on the stack");
    });

    checks.run("SimpleExports", [&] {
        checks.expect(e.IsAvailableImage() == 1, "IsAvailableImage is 1");
        checks.expect(e.GetDllVersion() == 0, "GetDllVersion is 0");
        zol_char buffer[64] = {};
        e.GetSupportedExtensions(buffer);
        checks.expect(std::wstring(buffer) == L"*.jpeg|*.jpg|*.gif|*.bmp|*.png",
                      "GetSupportedExtensions as UTF-16: " + narrow(buffer));
        uint32_t mask = 0;
        checks.expect(e.CheckCommandLineParams(&mask, nullptr, 5) == 0 && mask == 0x1F, "CheckCommandLineParams");
    });

    const std::wstring work = makeWorkFolder(L"zol-windows-тест-テスト-");
    Suite suite(checks, e, source, work);
    checks.run("SetUp", [&] { suite.setUp(); });
    checks.run("RecoversDamagedJpeg", [&] {
        suite.recovers({L"samples/damaged.jpg", L"повреждённый-壊れた.jpg", L"JPEG image"}, L"*.*", L".jpg",
                       "\xFF\xD8");
    });
    checks.run("RecoversJpegAsPng", [&] {
        suite.recovers({L"samples/damaged.jpg", L"в-png.jpg", L"JPEG image"}, L"*.png", L".png", "\x89PNG");
    });
    checks.run("RecoversPng", [&] {
        suite.recovers(
            {L"tests/data/png/pngsuite/basn2c08.png", L"картинка-画像.png", L"Portable Network Graphics file"}, L"*.*",
            L".png", "\x89PNG");
    });
    checks.run("RecoversGif", [&] {
        suite.recovers({L"tests/data/gif/pillow-2-33x20.gif", L"анимация.gif", L"GIF image"}, L"*.*", L".gif", "GIF8");
    });
    checks.run("RecoversTiff", [&] {
        suite.recovers({L"tests/data/tiff/cmyk8-lzw.tif", L"тифф.tif", L"TIFF image"}, L"*.*", L".tif", "II");
    });
    checks.run("RecoversJpegAsBmp", [&] {
        suite.recovers({L"tests/data/jpeg/rgb-64x48-444-base-q90.jpg", L"в-bmp.jpg", L"JPEG image"}, L"*.bmp", L".bmp",
                       "BM");
    });
    checks.run("GeneratedNameCarriesBackslash", [&] { suite.generatedNameCarriesBackslash(); });
    checks.run("RawNeedsLibRawDll", [&] { suite.rawIsUnavailable(); });
    checks.run("StableResults", [&] { suite.stableResults(); });
    checks.run("BreakByteCancels", [&] { suite.cancelled(); });
    checks.run("LogWrittenThroughWin32", [&] { suite.logWritten(); });

    // The engine keeps its log open between runs; a run without a log path
    // would keep it, so the folder is removed after the module is freed.
    module.reset();

    checks.run("LoadsAgainAfterFreeLibrary", [&] {
        LoadedModule again(::LoadLibraryW(dllPath.c_str()));
        if (!checks.expect(again != nullptr, "LoadLibraryW after FreeLibrary")) return;
        std::vector<std::string> stillMissing;
        const EngineExports fresh = resolveExports(again.get(), &stillMissing);
        if (!checks.expect(stillMissing.empty(), "the exports resolve again")) return;
        // A fresh load has forgotten the earlier set-up: not ready yet.
        const std::wstring input = work + L"\\повреждённый-壊れた.jpg";
        const std::wstring out = work + L"\\снова";
        ::CreateDirectoryW(out.c_str(), nullptr);
        checks.expect(fresh.FileRecover(input.c_str(), out.c_str()) == ZOL_FAILED, "not ready before DllInitialize");
        fresh.DllInitialize(L"again", nullptr, nullptr);
        fresh.SetLogPath(L"");
        checks.expect(fresh.FileRecover(input.c_str(), out.c_str()) == ZOL_SUCCESS, "recovers after a reload");
        checks.expect(namesIn(out).size() == 1, "one picture written after the reload");
    });
    // Last: every copy of zol.dll loaded so far has been freed.
    rawThroughLibRawDll(checks, folderOfThisProgram(), source, work);
    removeFolder(work);
    removeFolder(suite.logFolder());
    return checks.finish();
}

}  // namespace
}  // namespace zol::host::test

int wmain(int argc, wchar_t** argv) {
    const std::wstring source = argc > 1 ? argv[1] : zol::host::test::defaultSourceFolder();
    return zol::host::test::runAll(source);
}
