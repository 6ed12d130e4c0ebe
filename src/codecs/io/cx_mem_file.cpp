/*
 * Keeps a file's contents in one block of memory, with a position that reads, writes and seeks
 * share. Write is what allocates: it calls reserve when the end of the data would pass the
 * capacity, and until a buffer exists Seek and Flush fail and Tell and Size return -1. The
 * position may lie past the size, but the size stays within the capacity.
 */
#include "codecs/io/cx_mem_file.h"

#include <cstdlib>
#include <cstring>
#include <limits>

namespace zol {

namespace {
constexpr size_t growthStep = 4096;
}  // namespace

CxMemFile::CxMemFile(uint8_t* buffer, size_t size)
    : buffer_(buffer), size_(buffer ? size : 0), ownsBuffer_(false), capacity_(buffer ? size : 0) {}

CxMemFile::~CxMemFile() {
    if (ownsBuffer_) std::free(buffer_);
}

size_t CxMemFile::Read(void* buffer, size_t size, size_t count) {
    // Comparing the position with the size first keeps the subtraction below from wrapping after a
    // seek past the end.
    if (!buffer_ || !buffer || size == 0 || count == 0 || position_ > size_) return 0;
    const size_t available = size_ - position_;
    // A product too large for size_t becomes the maximum, which the next step cuts to what is
    // available.
    const size_t requested = count > std::numeric_limits<size_t>::max() / size ? std::numeric_limits<size_t>::max()
                                                                                : size * count;
    const size_t wanted = requested < available ? requested : available;
    std::memcpy(buffer, buffer_ + position_, wanted);
    position_ += wanted;
    // Bytes of an incomplete last item are copied and passed over but not counted: 10 bytes left
    // read as items of 4 return 2 and move the position by 10.
    return wanted / size;
}

// Capacity grows in whole steps of 4096 bytes beyond what it was.
bool CxMemFile::reserve(size_t needed) {
    if (needed <= capacity_ && buffer_) return true;
    // From capacity 0, 4096 bytes need one step and 4097 need two, giving 8192.
    const size_t extra = ((needed - capacity_ - 1) / growthStep) * growthStep + growthStep;
    if (extra > std::numeric_limits<size_t>::max() - capacity_) return false;
    const size_t grown = capacity_ + extra;
    uint8_t* bigger = nullptr;
    if (ownsBuffer_) {
        bigger = static_cast<uint8_t*>(std::realloc(buffer_, grown));
    } else {
        // A caller's buffer can't go to realloc, so its data is copied; later writes no longer
        // reach the caller's memory.
        bigger = static_cast<uint8_t*>(std::malloc(grown));
        if (bigger && buffer_) std::memcpy(bigger, buffer_, size_);
    }
    // The members change only after this test, so a failed allocation leaves the old contents
    // usable.
    if (!bigger) return false;
    buffer_ = bigger;
    ownsBuffer_ = true;
    capacity_ = grown;
    return true;
}

size_t CxMemFile::Write(const void* buffer, size_t size, size_t count) {
    if (!buffer || size == 0 || count == 0) return 0;
    if (count > std::numeric_limits<size_t>::max() / size) return 0;
    const size_t bytes = size * count;
    if (bytes > std::numeric_limits<size_t>::max() - position_) return 0;
    const size_t end = position_ + bytes;
    if (end > capacity_ || !buffer_) {
        if (!reserve(end)) return 0;
    }
    // A write after a seek past the end leaves zeros in the gap.
    if (position_ > size_) std::memset(buffer_ + size_, 0, position_ - size_);
    std::memcpy(buffer_ + position_, buffer, bytes);
    position_ = end;
    if (position_ > size_) size_ = position_;
    return count;
}

bool CxMemFile::Seek(int64_t offset, int origin) {
    if (!buffer_) return false;
    int64_t base = 0;
    switch (origin) {
        case SEEK_SET: base = 0; break;
        case SEEK_CUR: base = static_cast<int64_t>(position_); break;
        case SEEK_END: base = static_cast<int64_t>(size_); break;
        default: return false;
    }
    // The base is not negative, so only a positive offset can overflow.
    if ((offset > 0 && base > std::numeric_limits<int64_t>::max() - offset)) return false;
    const int64_t target = base + offset;
    if (target < 0) return false;
    position_ = static_cast<size_t>(target);
    return true;
}

int64_t CxMemFile::Tell() { return buffer_ ? static_cast<int64_t>(position_) : -1; }

int64_t CxMemFile::Size() { return buffer_ ? static_cast<int64_t>(size_) : -1; }

bool CxMemFile::Flush() { return buffer_ != nullptr; }

// Follows the position alone: 1 after a seek past the end, 0 again once a seek back or a write
// brings the position within the size.
long CxMemFile::Error() { return buffer_ ? (position_ > size_ ? 1 : 0) : -1; }

long CxMemFile::GetC() {
    if (!buffer_ || position_ >= size_) return -1;
    return buffer_[position_++];
}

}  // namespace zol
