#include "diagnostics/vx_log.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

#include "platform/memory.h"

namespace zol {

namespace {

// n with its digits grouped in threes by commas ("13,119").
void groupedDecimal(uint64_t n, char* out, size_t capacity) {
    char digits[32];
    int count = std::snprintf(digits, sizeof digits, "%llu", static_cast<unsigned long long>(n));
    size_t o = 0;
    for (int i = 0; i < count && o + 1 < capacity; ++i) {
        if (i > 0 && (count - i) % 3 == 0 && o + 2 < capacity) out[o++] = ',';
        out[o++] = digits[i];
    }
    out[o] = 0;
}

}  // namespace

VxLog::VxLog() : stampSecond_(std::numeric_limits<int64_t>::min()) {
    lastTimestamp_ = platform::localTime();
    // One second off, so that the first line normally gets a timestamp.
    lastTimestamp_.second = static_cast<uint16_t>((lastTimestamp_.second + 59) % 60);
    const std::string ellipsis = platform::toAnsi(ZOL_W("\u2026"));
    std::snprintf(ellipsis_, sizeof ellipsis_, "%s",
                  ellipsis.empty() || ellipsis == "?" || ellipsis.size() >= sizeof ellipsis_ ? "..." : ellipsis.c_str());
}

VxLog::~VxLog() {
    platform::ScopedLock lock(writeLock_);
    flushRepetitions();
}

bool VxLog::OpenFile(const char* path, bool truncate) {
    if (writer_) CloseFile();
    auto writer = std::make_unique<LogWriter>(platform::NativeFile::openLog(path ? path : "", truncate));
    {
        platform::ScopedLock lock(writeLock_);
        // Lines counted while no file was open are not carried into this one.
        repetitions_ = 0;
        lastValid_ = false;
        writer_ = std::move(writer);
    }
    Enable();
    return true;
}

void VxLog::CloseFile() {
    std::unique_ptr<LogWriter> closing;
    platform::ScopedLock lock(writeLock_);
    flushRepetitions();
    lastValid_ = false;
    closing = std::move(writer_);
}

bool VxLog::WriteFailed() {
    platform::ScopedLock lock(writeLock_);
    return writer_ && writer_->failed();
}

void VxLog::Flush() {
    platform::ScopedLock lock(writeLock_);
    flushRepetitions();
    lastValid_ = false;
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

// Called with the write lock held.
void VxLog::flushRepetitions() {
    if (repetitions_ == 0) return;
    if (repetitions_ == 1) {
        writePiece(lastLine_, lastLength_ + 1);
    } else {
        char count[32];
        groupedDecimal(repetitions_, count, sizeof count);
        char line[64];
        const int n = std::snprintf(line, sizeof line, "%s (repeated %s times)\n", ellipsis_, count);
        if (n > 0 && static_cast<size_t>(n) < sizeof line) writePiece(line, static_cast<size_t>(n));
    }
    repetitions_ = 0;
}

// Called with the write lock held. The clock's second is compared first, so
// the local time is read and the stamp formatted once a second at most.
void VxLog::writeTimestampIfNewSecond() {
    const int64_t second = platform::wallClockSecond();
    if (second == stampSecond_) return;
    stampSecond_ = second;
    const platform::SystemTime now = platform::localTime();
    if (now.hour == lastTimestamp_.hour && now.minute == lastTimestamp_.minute && now.second == lastTimestamp_.second) {
        return;
    }
    lastTimestamp_ = now;
    char stamp[32];
    const int n = std::snprintf(stamp, sizeof stamp, "[%02d:%02d:%02d]\n", now.hour, now.minute, now.second);
    writePiece(stamp, static_cast<size_t>(n));
}

// The whole line is written under the write lock, so a repetition is always
// judged against the line that really came before it in the file. A line
// and its line feed leave in one write, so that processes appending to the
// same file (a host's workers) interleave whole lines only.
int VxLog::WriteLine(const char* text) {
    if (!text) text = "";
    const size_t length = std::strlen(text);
    platform::ScopedLock lock(writeLock_);
    // Without a file nothing is kept, and nothing depends on the clock: the
    // same input then takes the same path through the engine every time.
    if (!writer_ || !enabled_ || !writer_->valid()) return 0;
    if (lastValid_ && length == lastLength_ && std::memcmp(text, lastLine_, length) == 0) {
        ++repetitions_;
        return 0;
    }
    flushRepetitions();
    lastValid_ = length < sizeof lastLine_;
    writeTimestampIfNewSecond();
    if (lastValid_) {
        std::memcpy(lastLine_, text, length);
        lastLine_[length] = '\n';
        lastLength_ = length;
        writePiece(lastLine_, length + 1);
    } else {
        writePiece(text, length);
        writePiece("\n", 1);
    }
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
