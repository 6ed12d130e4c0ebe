#include "platform/wide_format.h"

#include <cstdarg>

namespace zol::platform {

namespace {

class Sink {
public:
    Sink(WChar* buffer, size_t capacity) : buffer_(buffer), capacity_(capacity) {}
    void put(WChar c) {
        if (length_ + 1 < capacity_) {
            buffer_[length_] = c;
        } else {
            overflow_ = true;
        }
        ++length_;
    }
    void putNumber(unsigned long long value, bool negative) {
        WChar digits[24];
        int n = 0;
        do {
            digits[n++] = static_cast<WChar>('0' + value % 10);
            value /= 10;
        } while (value != 0);
        if (negative) put('-');
        while (n > 0) put(digits[--n]);
    }
    int finish() {
        if (capacity_ == 0) return -1;
        if (overflow_) {
            buffer_[0] = 0;
            return -1;
        }
        buffer_[length_] = 0;
        return static_cast<int>(length_);
    }

private:
    WChar* buffer_;
    size_t capacity_;
    size_t length_ = 0;
    bool overflow_ = false;
};

}  // namespace

int formatWide(WChar* buffer, size_t capacity, const WChar* format, ...) {
    Sink sink(buffer, capacity);
    va_list args;
    va_start(args, format);
    for (const WChar* p = format; *p != 0; ++p) {
        if (*p != '%') {
            sink.put(*p);
            continue;
        }
        WChar directive = *++p;
        if (directive == 0) break;
        switch (directive) {
            case 'd': {
                long long v = va_arg(args, int);
                sink.putNumber(v < 0 ? static_cast<unsigned long long>(-v) : static_cast<unsigned long long>(v), v < 0);
                break;
            }
            case 'u': sink.putNumber(va_arg(args, unsigned), false); break;
            case 's': {
                const WChar* s = va_arg(args, const WChar*);
                for (; s && *s; ++s) sink.put(*s);
                break;
            }
            default: sink.put(directive); break;
        }
    }
    va_end(args);
    return sink.finish();
}

}  // namespace zol::platform
