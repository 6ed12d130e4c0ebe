/*
 * Serves positioned reads for the GIF scan by clamping each request to the input's size, then
 * copying from memory or from a cached stretch of the file. The cache is refilled on a miss, so
 * reads that move forward in small steps seldom reach the file.
 */
#include "codecs/gif/gif_input.h"

#include <algorithm>
#include <cstring>

namespace zol {

size_t GifMemoryInput::read(uint64_t offset, uint8_t* buffer, size_t count) {
    if (offset >= bytes_.size()) return 0;
    const size_t n = static_cast<size_t>(std::min<uint64_t>(count, bytes_.size() - offset));
    std::memcpy(buffer, bytes_.data() + offset, n);
    return n;
}

std::unique_ptr<GifFileInput> GifFileInput::open(const WString& path) {
    platform::NativeFile file = platform::NativeFile::openRead(path, platform::Share::read);
    if (!file.valid()) return nullptr;
    const std::optional<uint64_t> size = file.size();
    if (!size) return nullptr;
    return std::unique_ptr<GifFileInput>(new GifFileInput(std::move(file), *size));
}

size_t GifFileInput::readFile(uint64_t offset, uint8_t* buffer, size_t count) {
    if (!file_.seek(static_cast<int64_t>(offset), platform::SeekFrom::begin)) return 0;
    size_t done = 0;
    // One read may return fewer bytes than asked, so it repeats until count is met or the file
    // ends or fails.
    while (done < count) {
        const int64_t n = file_.read(buffer + done, count - done);
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    return done;
}

size_t GifFileInput::read(uint64_t offset, uint8_t* buffer, size_t count) {
    if (offset >= size_) return 0;
    count = static_cast<size_t>(std::min<uint64_t>(count, size_ - offset));
    if (count >= windowSize) return readFile(offset, buffer, count);
    // The whole range must lie in the window: with a full window at 0, 10 bytes at 65530 end at
    // 65540, past 65536, so it reloads from 65530.
    const bool inside = offset >= windowStart_ && offset + count <= windowStart_ + window_.size();
    if (!inside) {
        window_.resize(windowSize);
        // Trimmed to what arrived, so the check above never counts unread bytes as cached.
        window_.resize(readFile(offset, window_.data(), windowSize));
        windowStart_ = offset;
        count = std::min(count, window_.size());
    }
    std::memcpy(buffer, window_.data() + (offset - windowStart_), count);
    return count;
}

}  // namespace zol
