// LibRaw's input stream over the image object's file.
#pragma once

#include <libraw.h>

#include <cstddef>
#include <cstdint>

namespace zol {

class CxFile;

// Every read LibRaw makes goes through the CxFile; the stream has no file
// name, so LibRaw never opens anything by itself. The stream does not own
// the file and must outlive the LibRaw state it is attached to.
class CxFileDatastream final : public LibRaw_abstract_datastream {
public:
    explicit CxFileDatastream(CxFile& file);

    // Non-zero when the file can be read: it reports a size.
    int valid() override;
    // Whole items read, as fread.
    int read(void* buffer, size_t size, size_t count) override;
    // 0 on success, -1 on failure, as fseek.
    int seek(INT64 offset, int origin) override;
    INT64 tell() override;
    INT64 size() override;
    // The next byte, or -1 at the end.
    int get_char() override;
    char* gets(char* text, int n) override;
    // One numeric conversion ("%d", "%f", "%lu" and the like) through the
    // file's Scanf; any other format converts nothing and returns 0, so a
    // text conversion can never write past the caller's buffer.
    int scanf_one(const char* format, void* output) override;
    int eof() override;
    // JPEG 2000 input (Jasper) is not offered.
    void* make_jas_stream() override { return nullptr; }

private:
    CxFile& file_;
    int64_t size_;
};

// True for a format of exactly one numeric conversion with optional width
// and length modifier, surrounded by nothing but white space.
bool isSingleNumericConversion(const char* format);

}  // namespace zol
