// One whole zlib stream inflated in a single call into a buffer of known
// size, with libdeflate where the build has it. It is all or nothing: a
// stream it refuses (damaged, longer than the buffer, or no libdeflate in
// this build) leaves the buffer undefined, and the caller inflates it again
// with zlib, which keeps what comes before the damage.
#pragma once

#include <cstddef>
#include <cstdint>

struct libdeflate_decompressor;

namespace zol {

class TiffWholeInflater {
public:
    TiffWholeInflater();
    ~TiffWholeInflater();
    TiffWholeInflater(const TiffWholeInflater&) = delete;
    TiffWholeInflater& operator=(const TiffWholeInflater&) = delete;

    enum class Result {
        Whole,    // the stream filled out exactly, its Adler-32 checked
        Short,    // the stream ended intact after produced < room bytes
        Refused,  // out is undefined: inflate it again with zlib
    };
    Result inflate(const uint8_t* data, size_t size, uint8_t* out, size_t room, size_t& produced);

private:
    libdeflate_decompressor* decompressor_ = nullptr;
};

}  // namespace zol
