// A file object over a standard I/O stream that its creator opened and closes.
#pragma once

#include "codecs/io/cx_file.h"

namespace zol {

class CxIOFile : public CxFile {
public:
    explicit CxIOFile(std::FILE* stream = nullptr) : stream_(stream) {}

    size_t Read(void* buffer, size_t size, size_t count) override;
    size_t Write(const void* buffer, size_t size, size_t count) override;
    bool Seek(int64_t offset, int origin) override;
    int64_t Tell() override;
    int64_t Size() override;
    bool Flush() override;
    long Error() override;
    bool PutC(unsigned char c) override;
    long GetC() override;

private:
    std::FILE* stream_;
};

}  // namespace zol
