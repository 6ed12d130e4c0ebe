// Buffered standard streams by wide name: the runtime's _wfopen, and for a
// file that must be new ("x") CreateFileW with CREATE_NEW under a stream.
#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <cstring>

#include "platform/file.h"
#include "platform/win32/windows_api.h"

namespace zol::platform {

namespace {

std::FILE* openNewStream(const WString& path, bool update) {
    const HANDLE h = ::CreateFileW(path.c_str(), GENERIC_WRITE | (update ? GENERIC_READ : 0), FILE_SHARE_READ, nullptr,
                                   CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return nullptr;
    const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(h), _O_BINARY | (update ? _O_RDWR : _O_WRONLY));
    if (fd < 0) {
        ::CloseHandle(h);
        return nullptr;
    }
    std::FILE* stream = ::_fdopen(fd, update ? "w+b" : "wb");
    if (!stream) ::_close(fd);
    return stream;
}

}  // namespace

std::FILE* openStream(const WString& path, const char* mode) {
    if (path.empty() || mode == nullptr) return nullptr;
    if (std::strchr(mode, 'x')) return openNewStream(path, std::strchr(mode, '+') != nullptr);
    // The modes are ASCII ("rb", "wb", "w+b"); widened character by character.
    wchar_t wideMode[8] = {};
    for (size_t i = 0; i + 1 < sizeof wideMode / sizeof wideMode[0] && mode[i] != 0; ++i) {
        wideMode[i] = static_cast<wchar_t>(static_cast<unsigned char>(mode[i]));
    }
    return ::_wfopen(path.c_str(), wideMode);
}

}  // namespace zol::platform
