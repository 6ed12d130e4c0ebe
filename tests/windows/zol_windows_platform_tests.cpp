// The Win32 platform layer itself, under Wine or on Windows: the calls that
// the C interface cannot reach one by one (error kinds and share modes of
// CreateFileW, the log's appending, the readable-memory test behind
// DumpBytes, code page conversion, path splitting, critical sections,
// clocks, memory figures).
#include <windows.h>

#include <cstdio>
#include <string>

#include "checks.h"
#include "diagnostics/vx_log.h"
#include "file_handle.h"
#include "platform/clock.h"
#include "platform/file.h"
#include "platform/memory.h"
#include "platform/path.h"
#include "platform/sync.h"
#include "platform/text.h"
#include "wide_files.h"

namespace zol::host::test {
namespace {

using namespace zol::platform;

// A reserved and committed page that cannot be read, released at the end.
class NoAccessPages {
public:
    NoAccessPages() {
        base_ = static_cast<char*>(::VirtualAlloc(nullptr, 2 * pageSize(), MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
        DWORD old = 0;
        if (base_) ::VirtualProtect(base_ + pageSize(), pageSize(), PAGE_NOACCESS, &old);
    }
    ~NoAccessPages() {
        if (base_) ::VirtualFree(base_, 0, MEM_RELEASE);
    }
    NoAccessPages(const NoAccessPages&) = delete;
    NoAccessPages& operator=(const NoAccessPages&) = delete;
    char* readable() const { return base_; }
    char* unreadable() const { return base_ + pageSize(); }
    static size_t pageSize() {
        SYSTEM_INFO info;
        ::GetSystemInfo(&info);
        return info.dwPageSize;
    }

private:
    char* base_ = nullptr;
};

FileHandle openForReading(const std::wstring& path) {
    return FileHandle(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
}

FileHandle openForWriting(const std::wstring& path) {
    return FileHandle(::CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
}

void files(Checks& c, const std::wstring& work) {
    const std::wstring name = work + L"\\новый-新しい.bin";
    FileError error = FileError::other;
    {
        NativeFile created = NativeFile::createNew(name, Share::readWrite, &error);
        c.expect(created.valid() && error == FileError::none, "createNew makes a new file with a UTF-16 name");
        c.expect(created.write("abcdef", 6) == 6, "write");
        c.expect(created.seek(2, SeekFrom::begin), "seek");
        char two[2] = {};
        c.expect(created.read(two, 2) == 2 && two[0] == 'c' && two[1] == 'd', "read after seek");
        c.expect(created.size() == 6u, "64-bit size");
        // Read and write sharing: another writer may open it meanwhile.
        c.expect(isOpen(openForWriting(name)), "a create-new file admits a second writer (read and write sharing)");
    }
    NativeFile again = NativeFile::createNew(name, Share::readWrite, &error);
    c.expect(!again.valid() && error == FileError::exists, "createNew on a taken name: exists");

    {
        NativeFile input = NativeFile::openRead(name, Share::read, &error);
        c.expect(input.valid() && error == FileError::none, "openRead an existing file");
        c.expect(!isOpen(openForWriting(name)) && ::GetLastError() == ERROR_SHARING_VIOLATION,
                 "an input opened with read sharing refuses writers");
    }
    NativeFile missing = NativeFile::openRead(work + L"\\нет.bin", Share::read, &error);
    c.expect(!missing.valid() && error == FileError::notFound, "openRead a missing file: notFound");
    NativeFile folder = NativeFile::openRead(work, Share::read, &error);
    c.expect(!folder.valid() && error == FileError::isDirectory, "openRead a folder: isDirectory");

    {
        NativeFile replaced = NativeFile::createAlways(name, Share::read, &error);
        c.expect(replaced.valid() && replaced.size() == 0u, "createAlways empties an existing file");
    }
    {
        // The bitmap writer's sharing: other writers, no readers.
        NativeFile bitmap = NativeFile::createAlways(name, Share::write, &error);
        c.expect(bitmap.valid(), "createAlways with write sharing");
        c.expect(isOpen(openForWriting(name)), "write sharing admits a second writer");
        c.expect(!isOpen(openForReading(name)) && ::GetLastError() == ERROR_SHARING_VIOLATION,
                 "write sharing refuses readers");
    }

    const auto attributes = fileAttributes(work);
    c.expect(attributes && attributes->directory, "GetFileAttributesW: a folder");
    const auto fileAttributesOfName = fileAttributes(name);
    c.expect(fileAttributesOfName && !fileAttributesOfName->directory, "GetFileAttributesW: a file");
    c.expect(!fileAttributes(work + L"\\нет.bin"), "GetFileAttributesW: nothing for a missing file");
    const auto space = freeDiskSpace(work);
    c.expect(space && *space > 0, "GetDiskFreeSpaceExW: the free space of a folder");
    c.expect(freeDiskSpace(work + L"\\новый.bmp").has_value(), "GetDiskFreeSpaceExW: the folder of a new file");
    c.expect(!freeDiskSpace(work + L"\\нет\\x.bmp"), "GetDiskFreeSpaceExW: nothing for a missing folder");

    {
        Stream stream(openStream(name, "wb"));
        c.expect(stream != nullptr && std::fputs("stream", stream.get()) >= 0, "_wfopen wb by UTF-16 name");
    }
    c.expect(readFile(name) == "stream", "the stream's bytes are in the file");
    c.expect(openStream(work + L"\\нет.bin", "rb") == nullptr, "_wfopen rb of a missing file fails");
    c.expect(deleteFile(name) && !fileAttributes(name), "DeleteFileW");
    c.expect(!deleteFile(name), "DeleteFileW of a missing file fails");
}

void log(Checks& c, const std::wstring& work) {
    const std::wstring wide = work + L"\\log.txt";
    const std::string path = toAnsi(wide);
    {
        NativeFile first = NativeFile::openLog(path, true);
        c.expect(first.valid() && first.write("one\n", 4) == 4, "openLog (truncate) by ANSI path");
    }
    {
        NativeFile appended = NativeFile::openLog(path, false);
        // Every write goes to the end, even after a seek to the start.
        appended.seek(0, SeekFrom::begin);
        c.expect(appended.valid() && appended.write("two\n", 4) == 4, "openLog (append)");
        // Read and write sharing: another process may write meanwhile.
        c.expect(isOpen(openForWriting(wide)), "the log admits other writers");
    }
    c.expect(readFile(wide) == "one\ntwo\n", "appending keeps the earlier text: [" + readFile(wide) + "]");
    {
        NativeFile truncated = NativeFile::openLog(path, true);
        c.expect(truncated.valid(), "openLog (truncate) again");
    }
    c.expect(readFile(wide).empty(), "truncate empties the log");
    c.expect(!NativeFile::openLog("", false).valid(), "an empty log path opens nothing");
}

void memory(Checks& c, const std::wstring& work) {
    c.expect(availableMemory() > 0, "GlobalMemoryStatusEx: some memory available");
    char local[64] = {};
    c.expect(isReadableMemory(local, sizeof local), "a stack buffer is readable");
    c.expect(!isReadableMemory(nullptr, 1), "null is not readable");
    NoAccessPages pages;
    if (!c.expect(pages.readable() != nullptr, "VirtualAlloc")) return;
    const size_t page = NoAccessPages::pageSize();
    c.expect(isReadableMemory(pages.readable(), page), "a read-write page is readable");
    c.expect(!isReadableMemory(pages.unreadable(), 1), "a PAGE_NOACCESS page is not readable");
    c.expect(!isReadableMemory(pages.readable() + page - 8, 16), "a block running into a PAGE_NOACCESS page is not");

    // DumpBytes as the log writes it.
    const std::wstring wide = work + L"\\dump.txt";
    {
        VxLog dumpLog;
        dumpLog.OpenFile(toAnsi(wide).c_str(), true);
        dumpLog.Enable();
        dumpLog.DumpBytes(pages.unreadable(), 16);
        dumpLog.DumpBytes("0123456789abcdefXYZW", 20);
        dumpLog.CloseFile();
    }
    const std::string dump = readFile(wide);
    c.expect(dump.find("The binary data here seems to be an invalid memory block") != std::string::npos,
             "DumpBytes of a PAGE_NOACCESS block writes the warning");
    c.expect(dump.find("00000010:") != std::string::npos, "DumpBytes of a readable block writes its rows");
}

void text(Checks& c) {
    const WString ascii = L"Recovered 5-Mar-26";
    c.expect(toAnsi(ascii) == "Recovered 5-Mar-26" && fromAnsi("Recovered 5-Mar-26") == ascii, "ASCII both ways");
    const WString japanese = L"写真";
    if (::GetACP() == 1252 || ::GetACP() == 1251) {
        c.expect(toAnsi(japanese) == "??", "what the code page cannot hold becomes '?': " + toAnsi(japanese));
    }
    const WString cyrillic = L"журнал";
    if (::GetACP() == 1251) c.expect(fromAnsi(toAnsi(cyrillic)) == cyrillic, "Cyrillic through code page 1251");
    if (::GetACP() == 1252) c.expect(fromAnsi("\xE9t\xE9") == L"été", "code page 1252 to UTF-16");
    c.expect(toAnsi(L"").empty() && fromAnsi("").empty(), "empty text");
}

void paths(Checks& c) {
    c.expect(pathSeparator == L'\\', "the separator is '\\'");
    PathParts p = splitPath(L"C:\\cam\\IMG_7.jpg");
    c.expect(p.directory == L"C:\\cam\\" && p.stem == L"IMG_7" && p.extension == L".jpg", "C:\\cam\\IMG_7.jpg");
    p = splitPath(L"D:/out/a.b.png");
    c.expect(p.directory == L"D:/out/" && p.stem == L"a.b" && p.extension == L".png", "forward slashes");
    p = splitPath(L"C:photo.tif");
    c.expect(p.directory == L"C:" && p.stem == L"photo" && p.extension == L".tif", "a drive without a folder");
    p = splitPath(L"\\\\server\\share\\снимок");
    c.expect(p.directory == L"\\\\server\\share\\" && p.stem == L"снимок" && p.extension.empty(), "UNC, no extension");
}

void sync(Checks& c) {
    CriticalSection section;
    {
        ScopedLock outer(section);
        ScopedLock inner(section);  // re-entered by the owning thread
    }
    c.expect(true, "a critical section is re-entrant for its owner");
}

void clocks(Checks& c) {
    const SystemTime local = localTime();
    const SystemTime utc = utcTime();
    c.expect(local.year >= 2024 && local.month >= 1 && local.month <= 12 && local.day >= 1 && local.day <= 31,
             "GetLocalTime gives a calendar date");
    c.expect(utc.year >= 2024 && utc.hour < 24 && utc.minute < 60 && utc.second < 60 && utc.milliseconds < 1000 &&
                 utc.dayOfWeek < 7,
             "GetSystemTime gives a calendar date and time");
}

// Shared libraries: the module of the engine's code (this program, linked
// with it) and a system DLL by path.
void libraries(Checks& c) {
    wchar_t self[MAX_PATH];
    const DWORD n = ::GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring program(self, n);
    program.erase(program.find_last_of(L"\\/") + 1);
    c.expect(engineModuleFolder() == program, "the engine's module folder is this program's: " + narrow(program));
    wchar_t system[MAX_PATH];
    const UINT m = ::GetSystemDirectoryW(system, MAX_PATH);
    void* kernel = loadLibraryForProcess(std::wstring(system, m) + L"\\kernel32.dll");
    c.expect(kernel != nullptr, "kernel32.dll loads by its path");
    c.expect(librarySymbol(kernel, "GetCurrentProcessId") ==
                 reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "GetCurrentProcessId")),
             "a name resolves to its export");
    c.expect(librarySymbol(kernel, "libraw_init") == nullptr, "a name the DLL lacks gives null");
    c.expect(loadLibraryForProcess(program + L"нет-такой.dll") == nullptr, "a missing DLL gives null");
}

}  // namespace
}  // namespace zol::host::test

int wmain() {
    using namespace zol::host::test;
    Checks checks;
    const std::wstring work = makeWorkFolder(L"zol-platform-тест-");
    checks.run("Files", [&] { files(checks, work); });
    // The log goes by ANSI path: its folder has an ASCII name.
    const std::wstring logWork = makeWorkFolder(L"zol-platform-log-");
    checks.run("LogFile", [&] { log(checks, logWork); });
    checks.run("Memory", [&] { memory(checks, logWork); });
    checks.run("CodePage", [&] { text(checks); });
    checks.run("Paths", [&] { paths(checks); });
    checks.run("CriticalSection", [&] { sync(checks); });
    checks.run("Clocks", [&] { clocks(checks); });
    checks.run("SharedLibraries", [&] { libraries(checks); });
    removeFolder(work);
    removeFolder(logWork);
    return checks.finish();
}
