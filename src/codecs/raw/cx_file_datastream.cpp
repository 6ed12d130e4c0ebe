#include "codecs/raw/cx_file_datastream.h"

#include <climits>
#include <cstring>

#include "image/cx_file.h"

namespace zol {

namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

const char* skipSpace(const char* p) {
    while (isSpace(*p)) ++p;
    return p;
}

}  // namespace

bool isSingleNumericConversion(const char* format) {
    if (!format) return false;
    const char* p = skipSpace(format);
    if (*p++ != '%') return false;
    while (*p >= '0' && *p <= '9') ++p;
    if (p[0] == 'h' && p[1] == 'h') p += 2;
    else if (p[0] == 'l' && p[1] == 'l') p += 2;
    else if (*p == 'h' || *p == 'l' || *p == 'L') ++p;
    if (*p == '\0' || !std::strchr("diouxXfeEgGaA", *p)) return false;
    return *skipSpace(p + 1) == '\0';
}

CxFileDatastream::CxFileDatastream(CxFile& file) : file_(file), size_(file.Size()) {}

int CxFileDatastream::valid() { return size_ >= 0 ? 1 : 0; }

int CxFileDatastream::read(void* buffer, size_t size, size_t count) {
    if (!buffer || size == 0 || count == 0) return 0;
    const size_t items = file_.Read(buffer, size, count);
    return items > static_cast<size_t>(INT_MAX) ? INT_MAX : static_cast<int>(items);
}

int CxFileDatastream::seek(INT64 offset, int origin) { return file_.Seek(offset, origin) ? 0 : -1; }

INT64 CxFileDatastream::tell() { return file_.Tell(); }

INT64 CxFileDatastream::size() { return size_; }

int CxFileDatastream::get_char() {
    const long c = file_.GetC();
    return c < 0 ? -1 : static_cast<int>(c);
}

char* CxFileDatastream::gets(char* text, int n) { return text && n > 0 ? file_.GetS(text, n) : nullptr; }

int CxFileDatastream::scanf_one(const char* format, void* output) {
    if (!output || !isSingleNumericConversion(format)) return 0;
    return static_cast<int>(file_.Scanf(format, output));
}

int CxFileDatastream::eof() { return file_.Eof() ? 1 : 0; }

}  // namespace zol
