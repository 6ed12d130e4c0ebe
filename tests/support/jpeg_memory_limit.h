// The JPEG codec's memory limit ("JPEGMEM", in thousands of bytes) set in
// the environment for the life of the object.
#pragma once

#include <cstdlib>

namespace zol::test {

class JpegMemoryLimit {
public:
    explicit JpegMemoryLimit(const char* value) { set(value); }
    ~JpegMemoryLimit() { set(""); }
    JpegMemoryLimit(const JpegMemoryLimit&) = delete;
    JpegMemoryLimit& operator=(const JpegMemoryLimit&) = delete;

private:
    static void set(const char* value) {
#if defined(_WIN32)
        _putenv_s("JPEGMEM", value);
#else
        if (*value) {
            setenv("JPEGMEM", value, 1);
        } else {
            unsetenv("JPEGMEM");
        }
#endif
    }
};

}  // namespace zol::test
