#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>
#include <utility>

#include "platform/file.h"
#include "platform/posix/utf8.h"

namespace zol::platform {

namespace {

FileError errorFromErrno(int e) {
    switch (e) {
        case ENOENT:
        case ENOTDIR: return FileError::notFound;
        case EACCES:
        case EPERM:
        case EROFS: return FileError::accessDenied;
        case EEXIST: return FileError::exists;
        case EISDIR: return FileError::isDirectory;
        default: return FileError::other;
    }
}

// A wide path as the file system spells it; fails for text UTF-8 cannot hold.
bool nativePath(const WString& path, std::string& out) {
    bool exact = true;
    out = posix::utf16ToUtf8(path, &exact);
    return exact && !out.empty();
}

void setError(FileError* error, FileError value) {
    if (error) *error = value;
}

}  // namespace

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
        ::close(static_cast<int>(handle_));
        handle_ = invalidHandle;
    }
}

bool NativeFile::closeChecked() {
    if (handle_ == invalidHandle) return false;
    const int result = ::close(static_cast<int>(handle_));
    handle_ = invalidHandle;
    return result == 0;
}

NativeFile NativeFile::openRead(const WString& path, Share, FileError* error) {
    std::string native;
    if (!nativePath(path, native)) {
        setError(error, FileError::notFound);
        return {};
    }
    int fd = ::open(native.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        setError(error, errorFromErrno(errno));
        return {};
    }
    NativeFile file(fd);
    struct stat st {};
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        // A directory is not a file to read, as on systems that refuse to open one.
        setError(error, FileError::isDirectory);
        return {};
    }
    setError(error, FileError::none);
    return file;
}

NativeFile NativeFile::createNew(const WString& path, Share, FileError* error) {
    std::string native;
    if (!nativePath(path, native)) {
        setError(error, FileError::other);
        return {};
    }
    int fd = ::open(native.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
        setError(error, errorFromErrno(errno));
        return {};
    }
    setError(error, FileError::none);
    return NativeFile(fd);
}

NativeFile NativeFile::createAlways(const WString& path, Share, FileError* error) {
    std::string native;
    if (!nativePath(path, native)) {
        setError(error, FileError::other);
        return {};
    }
    int fd = ::open(native.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
        setError(error, errorFromErrno(errno));
        return {};
    }
    setError(error, FileError::none);
    return NativeFile(fd);
}

NativeFile NativeFile::openLog(const std::string& path, bool truncate) {
    if (path.empty()) return {};
    int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (truncate ? O_TRUNC : O_APPEND);
    int fd = ::open(path.c_str(), flags, 0666);
    if (fd < 0) return {};
    return NativeFile(fd);
}

int64_t NativeFile::read(void* buffer, size_t count) {
    if (!valid()) return -1;
    size_t done = 0;
    while (done < count) {
        ssize_t n = ::read(static_cast<int>(handle_), static_cast<char*>(buffer) + done, count - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return done ? static_cast<int64_t>(done) : -1;
        if (n == 0) break;
        done += static_cast<size_t>(n);
    }
    return static_cast<int64_t>(done);
}

int64_t NativeFile::write(const void* buffer, size_t count) {
    if (!valid()) return -1;
    size_t done = 0;
    while (done < count) {
        ssize_t n = ::write(static_cast<int>(handle_), static_cast<const char*>(buffer) + done, count - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return done ? static_cast<int64_t>(done) : -1;
        done += static_cast<size_t>(n);
    }
    return static_cast<int64_t>(done);
}

bool NativeFile::seek(int64_t offset, SeekFrom from) {
    if (!valid()) return false;
    int whence = from == SeekFrom::begin ? SEEK_SET : from == SeekFrom::current ? SEEK_CUR : SEEK_END;
    return ::lseek(static_cast<int>(handle_), static_cast<off_t>(offset), whence) >= 0;
}

std::optional<uint64_t> NativeFile::size() const {
    struct stat st {};
    if (!valid() || ::fstat(static_cast<int>(handle_), &st) != 0 || st.st_size < 0) return std::nullopt;
    return static_cast<uint64_t>(st.st_size);
}

std::optional<FileAttributes> fileAttributes(const WString& path) {
    std::string native;
    struct stat st {};
    if (!nativePath(path, native) || ::stat(native.c_str(), &st) != 0) return std::nullopt;
    FileAttributes attributes;
    attributes.directory = S_ISDIR(st.st_mode);
    return attributes;
}

bool nameTaken(const WString& path) {
    std::string native;
    struct stat st {};
    return nativePath(path, native) && ::lstat(native.c_str(), &st) == 0;
}

bool deleteFile(const WString& path) {
    std::string native;
    return nativePath(path, native) && ::unlink(native.c_str()) == 0;
}

std::FILE* openStream(const WString& path, const char* mode) {
    std::string native;
    if (!nativePath(path, native)) return nullptr;
    struct stat st {};
    if (::stat(native.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return nullptr;
    if (mode[0] != 'w') return std::fopen(native.c_str(), mode);
    // Written files never go through a link: a link planted at the name
    // would send the picture anywhere the link points.
    const std::string_view flags(mode);
    const bool update = flags.find('+') != std::string_view::npos;
    const bool fresh = flags.find('x') != std::string_view::npos;
    const int fd = ::open(native.c_str(),
                          (update ? O_RDWR : O_WRONLY) | O_CREAT | (fresh ? O_EXCL : O_TRUNC) | O_NOFOLLOW | O_CLOEXEC,
                          0666);
    if (fd < 0) return nullptr;
    std::FILE* stream = ::fdopen(fd, update ? "w+b" : "wb");
    if (!stream) ::close(fd);
    return stream;
}

}  // namespace zol::platform
