#include "raw_library_checks.h"

#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <vector>

#include "engine_exports.h"
#include "file_handle.h"
#include "wide_files.h"

namespace zol::host::test {
namespace {

// The stub's made-up camera format: a TIFF header with one empty
// directory, magic, width, height, R G B rows.
std::string fakeCameraFile(char loader, uint16_t width, uint16_t height, const std::string& rgb) {
    std::string bytes = std::string("II*\0\x08\0\0\0\0\0\0\0\0\0", 14) + "ZOLFAKE" + loader;
    for (uint16_t v : {width, height}) {
        bytes += static_cast<char>(v & 0xFF);
        bytes += static_cast<char>(v >> 8);
    }
    return bytes + rgb;
}

// A 5 x 3 picture with a different colour in every pixel.
constexpr uint16_t kWidth = 5, kHeight = 3;
std::string knownPicture() {
    std::string rgb;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            rgb += static_cast<char>(40 * x + 10);
            rgb += static_cast<char>(70 * y + 5);
            rgb += static_cast<char>(200 - 13 * (x + y));
        }
    }
    return rgb;
}

bool writeBytes(const std::wstring& path, const std::string& bytes) {
    const FileHandle h(::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    DWORD n = 0;
    return h.get() != INVALID_HANDLE_VALUE &&
           ::WriteFile(h.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &n, nullptr) && n == bytes.size();
}

uint32_t u32(const std::string& b, size_t at) {
    return static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8 | static_cast<uint8_t>(b[at + 2]) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(b[at + 3])) << 24;
}

// A 24-bit bottom-up bitmap's pixels as R, G, B rows, top row first; empty
// when the file is not one of width x height.
std::string bitmapRgb(const std::string& bmp, uint32_t width, uint32_t height) {
    if (bmp.size() < 54 || bmp.compare(0, 2, "BM") != 0 || u32(bmp, 18) != width || u32(bmp, 22) != height ||
        (u32(bmp, 28) & 0xFFFF) != 24) {
        return {};
    }
    const size_t stride = (width * 3 + 3) / 4 * 4;
    const size_t offset = u32(bmp, 10);
    if (offset + stride * height > bmp.size()) return {};
    std::string rgb;
    for (uint32_t r = 0; r < height; ++r) {
        const size_t row = offset + (height - 1 - r) * stride;
        for (uint32_t x = 0; x < width; ++x) {
            rgb += bmp[row + 3 * x + 2];
            rgb += bmp[row + 3 * x + 1];
            rgb += bmp[row + 3 * x];
        }
    }
    return rgb;
}

// One copy of zol.dll, loaded from its own folder with whatever libraw.dll
// was put beside it, logging to a file of its own.
class EngineCopy {
public:
    EngineCopy(Checks& c, const std::wstring& folder, const std::wstring& logPath) : c_(c), logPath_(logPath) {
        const std::wstring path = folder + L"\\zol.dll";
        module_.reset(::LoadLibraryW(path.c_str()));
        if (!c_.expect(module_ != nullptr, "LoadLibraryW " + narrow(path))) return;
        std::vector<std::string> missing;
        e_ = resolveExports(module_.get(), &missing);
        if (!c_.expect(missing.empty(), "the copy's exports resolve")) return;
        e_.DllInitialize(L"zol RAW tests", nullptr, nullptr);
        e_.SetBreakFlag(&breakFlag_);
        e_.SetLogPath(logPath_.c_str());
        e_.SetOutputFormat(L"*.*");
        ready_ = true;
    }
    bool ready() const { return ready_; }
    int recover(const std::wstring& input, const std::wstring& output) {
        ::CreateDirectoryW(output.c_str(), nullptr);
        return e_.FileRecover(input.c_str(), output.c_str());
    }
    std::string log() const { return readFile(logPath_); }

private:
    Checks& c_;
    std::wstring logPath_;
    LoadedModule module_;
    EngineExports e_;
    unsigned char breakFlag_ = 0;
    bool ready_ = false;
};

// Lines found in the log in this order.
bool inOrder(const std::string& log, const std::vector<std::string>& lines) {
    size_t at = 0;
    for (const std::string& line : lines) {
        at = log.find(line, at);
        if (at == std::string::npos) return false;
        at += line.size();
    }
    return true;
}

// A folder holding a copy of zol.dll and, when stubFolder is given, the
// libraw.dll of that stub folder.
std::wstring engineFolder(Checks& c, const std::wstring& build, const std::wstring& work, const std::wstring& name,
                          const std::wstring& stubFolder) {
    const std::wstring folder = work + L"\\" + name;
    ::CreateDirectoryW(folder.c_str(), nullptr);
    c.expect(::CopyFileW((build + L"\\zol.dll").c_str(), (folder + L"\\zol.dll").c_str(), FALSE) != 0,
             "zol.dll copied to " + narrow(folder));
    if (!stubFolder.empty()) {
        const std::wstring stub = build + L"\\" + stubFolder + L"\\libraw.dll";
        c.expect(::CopyFileW(stub.c_str(), (folder + L"\\libraw.dll").c_str(), FALSE) != 0,
                 "copied " + narrow(stub));
    }
    return folder;
}

}  // namespace

void rawThroughLibRawDll(Checks& checks, const std::wstring& build, const std::wstring& source,
                         const std::wstring& work) {
    const std::wstring logFolder = makeWorkFolder(L"zol-raw-log-");
    const std::wstring fake = work + L"\\камера-カメラ.nef";
    const std::wstring noLoader = work + L"\\без-загрузчика.nef";
    const std::wstring jpegAsNef = work + L"\\не-raw.nef";
    writeBytes(fake, fakeCameraFile('1', kWidth, kHeight, knownPicture()));
    writeBytes(noLoader, fakeCameraFile('0', kWidth, kHeight, knownPicture()));
    ::CopyFileW((source + L"\\tests\\data\\raw\\jpeg-nosoi-64x48.nef").c_str(), jpegAsNef.c_str(), FALSE);

    checks.run("RawDecodesThroughLibRawDllBesideZolDll", [&] {
        EngineCopy engine(checks, engineFolder(checks, build, work, L"движок-エンジン", L"libraw-stub"),
                          logFolder + L"\\stub.log");
        if (!engine.ready()) return;
        const std::wstring out = work + L"\\raw-out";
        const int result = engine.recover(fake, out);
        checks.expect(result == 0, "the fake camera file is recovered, got " + std::to_string(result));
        const std::vector<std::wstring> written = namesIn(out);
        if (checks.expect(written.size() == 1 && written[0].ends_with(L".bmp"), "one bitmap written")) {
            const std::string rgb = bitmapRgb(readFile(out + L"\\" + written[0]), kWidth, kHeight);
            checks.expect(rgb == knownPicture(), "the bitmap holds the picture libraw.dll made");
        }
        checks.expect(inOrder(engine.log(), {"Decode - raw structure was initted",
                                             "Decode - raw format identification succeded",
                                             "Decode - start decoding of image", "Decode - decoding finished",
                                             "Decode - starting interpolation block",
                                             "Decode - end of interpolation block",
                                             "Decode - start of blend/filter block",
                                             "Decode - end of blend/filter block",
                                             "Decode - start of converting to rgb",
                                             "Decode - end of converting to rgb", "Decode ends"}),
                      "the stages are logged from libraw.dll's progress reports");

        const int refused = engine.recover(noLoader, work + L"\\raw-no-loader");
        checks.expect(refused == -3, "a camera file without a loader is not recovered, got " + std::to_string(refused));
        checks.expect(engine.log().find("Decode - no decoder found for raw file") != std::string::npos,
                      "the log says there is no loader");
        const int jpeg = engine.recover(jpegAsNef, work + L"\\raw-jpeg");
        checks.expect(jpeg == 0, "a JPEG named .nef is still recovered by recognition, got " + std::to_string(jpeg));
    });

    // A libraw.dll the engine cannot use: the decode fails with the reason,
    // LibRaw is never called, and recognition still goes on.
    struct Unusable {
        const wchar_t* folder;
        const wchar_t* stubFolder;  // null: a file that is no DLL
        const char* reason;
    };
    const Unusable unusable[] = {
        {L"версия-0.21", L"libraw-stub-0.21", "libraw.dll is LibRaw 0.21.0, not LibRaw 0.20: "},
        {L"неполная", L"libraw-stub-partial", "libraw.dll has no libraw_open_buffer: "},
        {L"не-dll", nullptr, "libraw.dll next to zol.dll does not load (the DLLs it needs must be beside it): "},
    };
    checks.run("RawRefusesUnusableLibRawDll", [&] {
        for (const Unusable& u : unusable) {
            const std::wstring folder = engineFolder(checks, build, work, u.folder, u.stubFolder ? u.stubFolder : L"");
            if (!u.stubFolder) writeBytes(folder + L"\\libraw.dll", "MZ and nothing of a DLL after it");
            EngineCopy engine(checks, folder, logFolder + L"\\unusable-" + std::to_wstring(&u - unusable) + L".log");
            if (!engine.ready()) continue;
            const int result = engine.recover(fake, folder + L"\\out");
            checks.expect(result == -3, std::string(u.reason) + "nothing recovered, got " + std::to_string(result));
            const std::string log = engine.log();
            const std::string line = std::string("Decode - ") + u.reason +
                                     "put libraw.dll of LibRaw 0.20 for 32-bit Windows next to zol.dll";
            checks.expect(log.find(line) != std::string::npos, "the log says: " + line);
            checks.expect(log.find("Decode - raw format identification") == std::string::npos,
                          std::string(u.reason) + "the library is never called to identify");
            const int jpeg = engine.recover(jpegAsNef, folder + L"\\jpeg");
            checks.expect(jpeg == 0, std::string(u.reason) + "a JPEG named .nef is still recovered");
        }
    });
    removeFolder(logFolder);
}

}  // namespace zol::host::test
