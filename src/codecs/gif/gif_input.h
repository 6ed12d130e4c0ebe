// The bytes the GIF scanner reads: a file read through a window, or a
// buffer in memory. Every read is bounded by the size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "platform/file.h"
#include "platform/text.h"

namespace zol {

class GifInput {
public:
    virtual ~GifInput() = default;
    virtual uint64_t size() const = 0;
    // Copies up to count bytes from offset into buffer; returns how many
    // were there (fewer near the end, 0 at or past it).
    virtual size_t read(uint64_t offset, uint8_t* buffer, size_t count) = 0;

    // The byte at offset, or 0 past the end.
    uint8_t byteAt(uint64_t offset) {
        uint8_t b = 0;
        read(offset, &b, 1);
        return b;
    }
};

class GifMemoryInput : public GifInput {
public:
    explicit GifMemoryInput(std::span<const uint8_t> bytes) : bytes_(bytes) {}
    uint64_t size() const override { return bytes_.size(); }
    size_t read(uint64_t offset, uint8_t* buffer, size_t count) override;

private:
    std::span<const uint8_t> bytes_;
};

// A file opened for reading with read sharing. Reads go through a window
// of windowSize bytes, so the byte-wise scan does not cost a system call
// a byte.
class GifFileInput : public GifInput {
public:
    static constexpr size_t windowSize = 0x10000;

    // Null when the file cannot be opened or its size cannot be read.
    static std::unique_ptr<GifFileInput> open(const WString& path);

    uint64_t size() const override { return size_; }
    size_t read(uint64_t offset, uint8_t* buffer, size_t count) override;

private:
    GifFileInput(platform::NativeFile file, uint64_t size) : file_(std::move(file)), size_(size) {}
    // Bytes read straight from the file at offset.
    size_t readFile(uint64_t offset, uint8_t* buffer, size_t count);

    platform::NativeFile file_;
    uint64_t size_;
    std::vector<uint8_t> window_;
    uint64_t windowStart_ = 0;
};

}  // namespace zol
