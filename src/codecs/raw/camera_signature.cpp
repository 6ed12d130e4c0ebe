#include "codecs/raw/camera_signature.h"

#include <cstring>

namespace zol {

namespace {

struct Signature {
    size_t offset;
    const char* bytes;
    size_t length;
    const char* format;
};

constexpr Signature signatures[] = {
    {0, "FUJIFILM", 8, "Fujifilm RAF"},
    {0, "\0MRM", 4, "Minolta MRW"},
    {0, "FOVb", 4, "Sigma X3F"},
    {4, "ftypcrx ", 8, "Canon CR3"},
    {0, "IIII", 4, "Phase One IIQ"},
    {0, "MMMM", 4, "Phase One IIQ"},
    {0, "NOKIARAW", 8, "Nokia RAW"},
    {0, "ARRI", 4, "ARRI RAW"},
    {0, "ARECOYK", 7, "Contax N RAW"},
};

bool carries(const uint8_t* bytes, size_t size, size_t offset, const char* signature, size_t length) {
    return size >= offset + length && std::memcmp(bytes + offset, signature, length) == 0;
}

}  // namespace

const char* cameraSignature(const uint8_t* bytes, size_t size) {
    for (const Signature& s : signatures) {
        if (carries(bytes, size, s.offset, s.bytes, s.length)) return s.format;
    }
    const bool byteOrder = carries(bytes, size, 0, "II", 2) || carries(bytes, size, 0, "MM", 2);
    if (byteOrder && carries(bytes, size, 6, "HEAPCCDR", 8)) return "Canon CRW";
    return nullptr;
}

}  // namespace zol
