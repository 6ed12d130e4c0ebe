// The open log file behind the engine log.
#pragma once

#include "platform/file.h"

namespace zol {

class LogWriter {
public:
    explicit LogWriter(platform::NativeFile file) : file_(std::move(file)) {}
    virtual ~LogWriter() = default;  // closes the file
    LogWriter(const LogWriter&) = delete;
    LogWriter& operator=(const LogWriter&) = delete;

    bool valid() const { return file_.valid(); }
    void write(const char* bytes, size_t count) {
        if (file_.write(bytes, count) != static_cast<int64_t>(count)) failed_ = true;
    }
    // A write went short or failed (a full disk) since the file was opened.
    bool failed() const { return failed_; }

private:
    platform::NativeFile file_;
    bool failed_ = false;
};

}  // namespace zol
