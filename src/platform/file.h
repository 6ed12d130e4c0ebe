// Files by wide path: the handle the engine opens, reads, writes and closes
// within one operation, plus attributes and deletion.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "platform/text.h"

namespace zol::platform {

enum class FileError { none, notFound, accessDenied, exists, isDirectory, other };

// Which other openers the file admits while it is open (honoured where the
// platform has share modes).
enum class Share { read, write, readWrite };

enum class SeekFrom { begin, current, end };

class NativeFile {
public:
    NativeFile() = default;
    NativeFile(const NativeFile&) = delete;
    NativeFile& operator=(const NativeFile&) = delete;
    NativeFile(NativeFile&& other) noexcept;
    NativeFile& operator=(NativeFile&& other) noexcept;
    ~NativeFile();

    // An existing regular file, for reading.
    static NativeFile openRead(const WString& path, Share share, FileError* error = nullptr);
    // A new file for reading and writing; fails with FileError::exists when
    // the name is taken.
    static NativeFile createNew(const WString& path, Share share, FileError* error = nullptr);
    // A file for writing, emptied when it exists.
    static NativeFile createAlways(const WString& path, Share share, FileError* error = nullptr);
    // The log file by 8-bit path, for writing with read and write sharing:
    // emptied when truncate is set, otherwise opened or created with every
    // write going to its end.
    static NativeFile openLog(const std::string& path, bool truncate);

    bool valid() const { return handle_ != invalidHandle; }
    // Bytes read or written, or -1 on failure.
    int64_t read(void* buffer, size_t count);
    int64_t write(const void* buffer, size_t count);
    bool seek(int64_t offset, SeekFrom from);
    std::optional<uint64_t> size() const;
    void close();
    // Closes the file and tells whether everything written reached it.
    bool closeChecked();

private:
    static constexpr intptr_t invalidHandle = -1;
    explicit NativeFile(intptr_t handle) : handle_(handle) {}
    intptr_t handle_ = invalidHandle;
};

struct FileAttributes {
    bool directory = false;
};

// Attributes of an existing file or directory; nothing when they cannot be read.
std::optional<FileAttributes> fileAttributes(const WString& path);

// Whether anything holds the name: a file, a directory, or a link, even one
// that leads nowhere.
bool nameTaken(const WString& path);

bool deleteFile(const WString& path);

// Bytes the caller may still write in the folder that holds path (the
// folder itself when path names one, else the folder part of path);
// nothing when the system cannot tell.
std::optional<uint64_t> freeDiskSpace(const WString& path);
// Makes freeDiskSpace answer value (nothing: ask the system again), so
// that tests can stand in for a full disk.
void overrideFreeDiskSpace(std::optional<uint64_t> value);

// A buffered standard stream by wide name, modes "rb", "wb", "w+b", and
// "wbx", "w+bx" for a file that must be new (null when the name is taken);
// null on failure. The writing modes never follow a symbolic link at the
// name.
std::FILE* openStream(const WString& path, const char* mode);

// Closes a stream from openStream when it goes out of scope.
struct StreamCloser {
    void operator()(std::FILE* stream) const { std::fclose(stream); }
};
using Stream = std::unique_ptr<std::FILE, StreamCloser>;

// Closes the stream and tells whether everything written to it reached the
// file: the last buffered bytes go out only now, and on a full disk it is
// here that they fail.
inline bool closeStream(Stream& stream) {
    std::FILE* f = stream.release();
    if (!f) return false;
    const bool written = std::fflush(f) == 0 && std::ferror(f) == 0;
    return std::fclose(f) == 0 && written;
}

// Shared libraries. The folder of the module the engine's code is in
// (zol.dll, libzol.so, or a program linked with the engine), separator at
// its end; empty when the system cannot tell.
WString engineModuleFolder();
// Loads a shared library by wide path for the rest of the process: it is
// never unloaded, so threads it starts never outlive its code. The
// libraries it needs are looked for in its own folder first. Null when it
// cannot be loaded.
void* loadLibraryForProcess(const WString& path);
// The address of a name the library exports; null when it has none.
void* librarySymbol(void* library, const char* name);

}  // namespace zol::platform
