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
    void write(const char* bytes, size_t count) { file_.write(bytes, count); }

private:
    platform::NativeFile file_;
};

}  // namespace zol
