// The engine log: timestamped text lines appended straight to a file, safe
// for concurrent writers. A line written again and again in a row is kept
// once, followed by "… (repeated N times)" when the run of repetitions ends.
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>

#include "diagnostics/log_writer.h"
#include "platform/clock.h"
#include "platform/sync.h"
#include "platform/text.h"

#if defined(__GNUC__)
#define ZOL_PRINTF_FORMAT(f, a) __attribute__((format(printf, f, a)))
#else
#define ZOL_PRINTF_FORMAT(f, a)
#endif

namespace zol {

class VxLog {
public:
    static constexpr size_t formatBufferSize = 16384;

    VxLog();
    virtual ~VxLog();
    VxLog(const VxLog&) = delete;
    VxLog& operator=(const VxLog&) = delete;

    // Opens path for writing (emptied when truncate is set, appended to
    // otherwise), closing any file open before. A file that cannot be opened
    // leaves the log dropping lines. Always true.
    virtual bool OpenFile(const char* path, bool truncate);
    // Writes any pending repetition count, then closes the file.
    virtual void CloseFile();
    virtual void Enable();
    virtual void Activate();
    // One line, preceded by a "[hh:mm:ss]" line when the second changed. A
    // line equal to the one before it is only counted (see Flush).
    virtual int WriteLine(const char* text);
    // Writes nothing in this class.
    virtual void WriteFormatted(const char* format, ...);
    // A hexadecimal dump of a memory block, 16 bytes per line.
    virtual void DumpBytes(const void* data, size_t size);

    void OpenAppend(const char* path);
    // Ends a run of repeated lines: one repetition is written as the line
    // itself, more as "… (repeated N times)" (N the repetitions after the
    // first line, digits grouped by commas). The count follows its line
    // directly, under that line's timestamp. The next line is written even
    // when it equals the last one. Called when a different line comes, when
    // the file is opened or closed, and by the engine at the end of a run.
    void Flush();
    // Whether a write to the open file failed (a full disk): its lines are
    // lost from then on.
    bool WriteFailed();
    int Printf(const char* format, ...) ZOL_PRINTF_FORMAT(2, 3);
    // "label [value]", or "label [null]" for a null value.
    void WriteValue(const char* label, const char* value);
    // WriteValue with a wide value in the system code page.
    void WriteValueW(const char* label, WStringView value);

private:
    void writePiece(const char* bytes, size_t count);
    void flushRepetitions();
    void writeTimestampIfNewSecond();

    std::atomic<unsigned char> enabled_{0};
    std::unique_ptr<LogWriter> writer_;
    platform::CriticalSection writeLock_;
    platform::CriticalSection formatLock_;
    char formatBuffer_[formatBufferSize] = {};
    platform::SystemTime lastTimestamp_;
    // The second the timestamp was last decided for: the local time is read
    // and the timestamp formatted only when the clock has left it.
    int64_t stampSecond_;
    // The last line written with its line feed (valid when it fits) and its
    // repetitions since.
    char lastLine_[formatBufferSize + 1] = {};
    size_t lastLength_ = 0;
    bool lastValid_ = false;
    uint64_t repetitions_ = 0;
    // "…" in the system code page, or "..." where it has none.
    char ellipsis_[8] = {};
};

}  // namespace zol
