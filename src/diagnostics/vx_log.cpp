/*
 * Writes text lines to a log file that can be replaced or closed while other threads are logging.
 * Printf and the value helpers format into one shared buffer and pass it to WriteLine, which adds
 * a time line when the second has changed. Everything then goes through writePiece, which drops
 * the bytes when no valid file is open or logging is not enabled. writeLock_ guards the writer and
 * the last time, formatLock_ the buffer. Printf takes formatLock_ first and writeLock_ inside it,
 * so code holding writeLock_ must not call Printf.
 */
#include "diagnostics/vx_log.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "platform/memory.h"

namespace zol {

VxLog::VxLog() {
    lastTimestamp_ = platform::localTime();
    // One second off, so that the first line normally gets a timestamp.
    lastTimestamp_.second = static_cast<uint16_t>((lastTimestamp_.second + 59) % 60);
}

VxLog::~VxLog() = default;

bool VxLog::OpenFile(const char* path, bool truncate) {
    if (writer_) CloseFile();
    auto writer = std::make_unique<LogWriter>(platform::NativeFile::openLog(path ? path : "", truncate));
    {
        platform::ScopedLock lock(writeLock_);
        writer_ = std::move(writer);
    }
    Enable();
    return true;
}

void VxLog::CloseFile() {
    // Declared before the lock and so destroyed after it: the file is closed once writeLock_ is
    // free again, and other threads do not wait for it.
    std::unique_ptr<LogWriter> closing;
    platform::ScopedLock lock(writeLock_);
    closing = std::move(writer_);
}

void VxLog::Enable() { enabled_ = 1; }

void VxLog::Activate() { enabled_ = 1; }

void VxLog::OpenAppend(const char* path) { OpenFile(path, false); }

void VxLog::writePiece(const char* bytes, size_t count) {
    // WriteLine already holds this lock when it writes the time, so the lock must allow the same
    // thread to enter again.
    platform::ScopedLock lock(writeLock_);
    if (writer_ && enabled_ && writer_->valid()) writer_->write(bytes, count);
}

int VxLog::WriteLine(const char* text) {
    const platform::SystemTime now = platform::localTime();
    {
        platform::ScopedLock lock(writeLock_);
        if (now.hour != lastTimestamp_.hour || now.minute != lastTimestamp_.minute ||
            now.second != lastTimestamp_.second) {
            lastTimestamp_ = now;
            char stamp[32];
            int n = std::snprintf(stamp, sizeof stamp, "[%02d:%02d:%02d]", now.hour, now.minute, now.second);
            writePiece(stamp, static_cast<size_t>(n));
            writePiece("\n", 1);
        }
    }
    // A null text still produces an empty line.
    if (text) writePiece(text, std::strlen(text));
    writePiece("\n", 1);
    return 0;
}

void VxLog::WriteFormatted(const char*, ...) {}

int VxLog::Printf(const char* format, ...) {
    platform::ScopedLock lock(formatLock_);
    va_list args;
    va_start(args, format);
    // vsnprintf cuts a longer message at the end of the buffer.
    int n = std::vsnprintf(formatBuffer_, sizeof formatBuffer_, format, args);
    va_end(args);
    if (n < 0) formatBuffer_[0] = 0;
    // formatLock_ stays held here, since another Printf would overwrite the buffer while it is
    // being written.
    WriteLine(formatBuffer_);
    return 0;
}

void VxLog::WriteValue(const char* label, const char* value) {
    if (value) {
        Printf("%s [%s]", label, value);
    } else {
        Printf("%s [null]", label);
    }
}

void VxLog::WriteValueW(const char* label, WStringView value) {
    WriteValue(label, platform::toAnsi(value).c_str());
}

void VxLog::DumpBytes(const void* data, size_t size) {
    if (!platform::isReadableMemory(data, size)) {
        WriteLine("The binary data here seems to be an invalid memory block");
        WriteFormatted("There is no way to show it, the pointer was 0x%08X",
                       static_cast<unsigned>(reinterpret_cast<uintptr_t>(data)));
        return;
    }
    static const char digits[] = "0123456789ABCDEF";
    constexpr size_t rowLength = 78;
    const auto* bytes = static_cast<const unsigned char*>(data);
    char row[256] = {};
    for (size_t i = 0; i < size; ++i) {
        size_t j = i % 16;
        if (j == 0) {
            // A row is written when the next one begins; the last goes out after the loop. A size
            // of 0 gives one empty line.
            if (i != 0) WriteLine(row);
            std::memset(row, ' ', rowLength);
            for (int k = 0; k < 8; ++k) row[k] = digits[(i >> (4 * (7 - k))) & 0xF];
            row[8] = ':';
            row[60] = '|';
        }
        unsigned char b = bytes[i];
        // Byte 5 of a row fills columns 26 and 27, and its character goes to column 67. The last
        // column used is 77, so the zeros after the 78 blanks end the string.
        row[11 + 3 * j] = digits[b >> 4];
        row[12 + 3 * j] = digits[b & 0xF];
        row[62 + j] = b < 0x20 ? '.' : static_cast<char>(b);
    }
    WriteLine(row);
}

}  // namespace zol
