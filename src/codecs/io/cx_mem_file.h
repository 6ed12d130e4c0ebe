// A file object over a heap buffer that grows as it is written.
#pragma once

#include "codecs/io/cx_file.h"

namespace zol {

class CxMemFile : public CxFile {
public:
    // Empty; the file owns what it allocates.
    CxMemFile() = default;
    // Over a caller's buffer of size bytes, which the file does not own
    // until a write makes it grow.
    CxMemFile(uint8_t* buffer, size_t size);
    ~CxMemFile() override;

    size_t Read(void* buffer, size_t size, size_t count) override;
    size_t Write(const void* buffer, size_t size, size_t count) override;
    bool Seek(int64_t offset, int origin) override;
    int64_t Tell() override;
    int64_t Size() override;
    bool Flush() override;
    long Error() override;
    long GetC() override;

    const uint8_t* Buffer() const { return buffer_; }
    size_t Capacity() const { return capacity_; }

private:
    bool reserve(size_t needed);

    uint8_t* buffer_ = nullptr;
    size_t size_ = 0;
    bool ownsBuffer_ = true;
    size_t position_ = 0;
    size_t capacity_ = 0;
};

}  // namespace zol
