// The client procedures over a CxFile, as the image object opens its TIFF
// input: named "TIFF IMAGE", mapping refused, closing left to the file's owner.
#include <limits>

#include "codecs/io/cx_file.h"
#include "codecs/tiff/tiff_internal.h"

namespace zol {
namespace {

CxFile* fileOf(thandle_t handle) { return static_cast<CxFile*>(handle); }

tmsize_t cxRead(thandle_t handle, void* buf, tmsize_t size) {
    if (size <= 0) return 0;
    return tmsize_t(fileOf(handle)->Read(buf, 1, size_t(size)));
}

tmsize_t cxWrite(thandle_t handle, void* buf, tmsize_t size) {
    if (size <= 0) return 0;
    return tmsize_t(fileOf(handle)->Write(buf, 1, size_t(size)));
}

toff_t cxSeek(thandle_t handle, toff_t offset, int whence) {
    if (offset > toff_t(std::numeric_limits<int64_t>::max())) return toff_t(-1);
    CxFile* file = fileOf(handle);
    if (!file->Seek(int64_t(offset), whence)) return toff_t(-1);
    const int64_t at = file->Tell();
    return at < 0 ? toff_t(-1) : toff_t(at);
}

int cxClose(thandle_t) { return 0; }

toff_t cxSize(thandle_t handle) {
    const int64_t size = fileOf(handle)->Size();
    return size < 0 ? 0 : toff_t(size);
}

int cxMap(thandle_t, void**, toff_t*) { return 0; }

void cxUnmap(thandle_t, void*, toff_t) {}

}  // namespace

TIFF* TIFFCxFileOpen(CxFile* file, const char* mode) {
    if (file == nullptr) return nullptr;
    return TIFFClientOpen("TIFF IMAGE", mode, file, cxRead, cxWrite, cxSeek, cxClose, cxSize, cxMap, cxUnmap);
}

}  // namespace zol
