// NativeFile over a Win32 file HANDLE: CreateFileW for wide paths,
// CreateFileA (ANSI code page) for the log.
#include <utility>

#include "platform/file.h"
#include "platform/win32/file_error_win32.h"
#include "platform/win32/windows_api.h"

namespace zol::platform {

namespace {

HANDLE asHandle(intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

DWORD shareMode(Share share) {
    switch (share) {
        case Share::read: return FILE_SHARE_READ;
        case Share::write: return FILE_SHARE_WRITE;
        case Share::readWrite: break;
    }
    return FILE_SHARE_READ | FILE_SHARE_WRITE;
}

void setError(FileError* error, FileError value) {
    if (error) *error = value;
}

// A handle from CreateFileW, or invalid with the reason in *error (an empty
// path: emptyPathError).
intptr_t createWide(const WString& path, DWORD access, Share share, DWORD disposition, FileError* error,
                    FileError emptyPathError) {
    if (path.empty()) {
        setError(error, emptyPathError);
        return -1;
    }
    HANDLE h =
        ::CreateFileW(path.c_str(), access, shareMode(share), nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        setError(error, win32::fileErrorFrom(::GetLastError()));
        return -1;
    }
    setError(error, FileError::none);
    return reinterpret_cast<intptr_t>(h);
}

// The largest piece one ReadFile or WriteFile call moves.
constexpr size_t maxPiece = 1u << 30;

}  // namespace

static_assert(sizeof(intptr_t) >= sizeof(HANDLE), "a HANDLE must fit the handle field");

NativeFile::NativeFile(NativeFile&& other) noexcept : handle_(std::exchange(other.handle_, invalidHandle)) {}

NativeFile& NativeFile::operator=(NativeFile&& other) noexcept {
    if (this != &other) {
        close();
        handle_ = std::exchange(other.handle_, invalidHandle);
    }
    return *this;
}

NativeFile::~NativeFile() { close(); }

void NativeFile::close() {
    if (handle_ != invalidHandle) {
        ::CloseHandle(asHandle(handle_));
        handle_ = invalidHandle;
    }
}

bool NativeFile::closeChecked() {
    if (handle_ == invalidHandle) return false;
    const bool closed = ::CloseHandle(asHandle(handle_)) != 0;
    handle_ = invalidHandle;
    return closed;
}

NativeFile NativeFile::openRead(const WString& path, Share share, FileError* error) {
    FileError reason = FileError::none;
    const intptr_t h = createWide(path, GENERIC_READ, share, OPEN_EXISTING, &reason, FileError::notFound);
    if (h == invalidHandle) {
        // Windows refuses to open a directory this way with "access denied";
        // the engine's callers learn that it is a directory.
        if (reason == FileError::accessDenied) {
            const DWORD attributes = ::GetFileAttributesW(path.c_str());
            if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
                reason = FileError::isDirectory;
            }
        }
        setError(error, reason);
        return {};
    }
    setError(error, FileError::none);
    return NativeFile(h);
}

NativeFile NativeFile::createNew(const WString& path, Share share, FileError* error) {
    const intptr_t h = createWide(path, GENERIC_READ | GENERIC_WRITE, share, CREATE_NEW, error, FileError::other);
    return h == invalidHandle ? NativeFile() : NativeFile(h);
}

NativeFile NativeFile::createAlways(const WString& path, Share share, FileError* error) {
    const intptr_t h = createWide(path, GENERIC_WRITE, share, CREATE_ALWAYS, error, FileError::other);
    return h == invalidHandle ? NativeFile() : NativeFile(h);
}

NativeFile NativeFile::openLog(const std::string& path, bool truncate) {
    if (path.empty()) return {};
    // Appending: write access without FILE_WRITE_DATA, so that every write
    // lands at the end of the file even when another process writes to it.
    const DWORD access = truncate ? GENERIC_WRITE : (FILE_GENERIC_WRITE & ~static_cast<DWORD>(FILE_WRITE_DATA));
    HANDLE h = ::CreateFileA(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                             truncate ? CREATE_ALWAYS : OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return {};
    NativeFile file(reinterpret_cast<intptr_t>(h));
    if (!truncate) file.seek(0, SeekFrom::end);
    return file;
}

int64_t NativeFile::read(void* buffer, size_t count) {
    if (!valid()) return -1;
    size_t done = 0;
    while (done < count) {
        const size_t piece = count - done < maxPiece ? count - done : maxPiece;
        DWORD n = 0;
        if (!::ReadFile(asHandle(handle_), static_cast<char*>(buffer) + done, static_cast<DWORD>(piece), &n, nullptr)) {
            return done ? static_cast<int64_t>(done) : -1;
        }
        if (n == 0) break;
        done += n;
    }
    return static_cast<int64_t>(done);
}

int64_t NativeFile::write(const void* buffer, size_t count) {
    if (!valid()) return -1;
    size_t done = 0;
    while (done < count) {
        const size_t piece = count - done < maxPiece ? count - done : maxPiece;
        DWORD n = 0;
        if (!::WriteFile(asHandle(handle_), static_cast<const char*>(buffer) + done, static_cast<DWORD>(piece), &n,
                         nullptr) ||
            n == 0) {
            return done ? static_cast<int64_t>(done) : -1;
        }
        done += n;
    }
    return static_cast<int64_t>(done);
}

bool NativeFile::seek(int64_t offset, SeekFrom from) {
    if (!valid()) return false;
    const DWORD method = from == SeekFrom::begin ? FILE_BEGIN : from == SeekFrom::current ? FILE_CURRENT : FILE_END;
    LARGE_INTEGER distance;
    distance.QuadPart = offset;
    return ::SetFilePointerEx(asHandle(handle_), distance, nullptr, method) != 0;
}

std::optional<uint64_t> NativeFile::size() const {
    LARGE_INTEGER size;
    if (!valid() || !::GetFileSizeEx(asHandle(handle_), &size) || size.QuadPart < 0) return std::nullopt;
    return static_cast<uint64_t>(size.QuadPart);
}

}  // namespace zol::platform
