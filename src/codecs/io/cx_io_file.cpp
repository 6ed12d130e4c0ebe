/*
 * Passes the file calls on to the C stream given at construction. A null stream is tolerated
 * throughout: transfers count 0 items, yes-or-no calls return false, and Size, Error and GetC
 * return -1.
 */
#include "codecs/io/cx_io_file.h"

#include <climits>

namespace zol {

size_t CxIOFile::Read(void* buffer, size_t size, size_t count) {
    return stream_ && buffer ? std::fread(buffer, size, count, stream_) : 0;
}

size_t CxIOFile::Write(const void* buffer, size_t size, size_t count) {
    return stream_ && buffer ? std::fwrite(buffer, size, count, stream_) : 0;
}

bool CxIOFile::Seek(int64_t offset, int origin) {
    return stream_ && fseeko(stream_, static_cast<off_t>(offset), origin) == 0;
}

int64_t CxIOFile::Tell() { return stream_ ? static_cast<int64_t>(ftello(stream_)) : 0; }

// Measures by seeking to the end and back, so the stream must be seekable; where ftello fails, the
// result is -1 before anything has moved.
int64_t CxIOFile::Size() {
    if (!stream_) return -1;
    const off_t position = ftello(stream_);
    if (position < 0 || fseeko(stream_, 0, SEEK_END) != 0) return -1;
    const off_t size = ftello(stream_);
    fseeko(stream_, position, SEEK_SET);
    return static_cast<int64_t>(size);
}

bool CxIOFile::Flush() { return stream_ && std::fflush(stream_) == 0; }

long CxIOFile::Error() { return stream_ ? std::ferror(stream_) : -1; }

bool CxIOFile::PutC(unsigned char c) { return stream_ && std::fputc(c, stream_) == c; }

long CxIOFile::GetC() { return stream_ ? std::fgetc(stream_) : -1; }

}  // namespace zol
