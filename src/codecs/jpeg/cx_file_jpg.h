// The adapter between a file object and the JPEG codec: a data source that
// never reports damage or truncation as an error (it hands out an
// end-of-image marker when the file runs out) and a data destination.
#pragma once

#include <memory>

#include "codecs/jpeg/jpeg_lib.h"

namespace zol {

class CxFile;

// Bytes read from or written to the file at a time.
constexpr size_t JPEG_SOURCE_BUFFER = 0x10000;

class CxFileJpg {
public:
    explicit CxFileJpg(CxFile& file);
    CxFileJpg(const CxFileJpg&) = delete;
    CxFileJpg& operator=(const CxFileJpg&) = delete;

    jpeg_source_mgr* source() { return &source_; }
    jpeg_destination_mgr* destination() { return &destination_; }
    // True once a write to the file came up short.
    bool writeFailed() const { return writeFailed_; }

private:
    struct Source : jpeg_source_mgr {
        CxFileJpg* owner;
    };
    struct Destination : jpeg_destination_mgr {
        CxFileJpg* owner;
    };

    static void initSource(j_decompress_ptr cinfo);
    static boolean fillInputBuffer(j_decompress_ptr cinfo);
    static void skipInputData(j_decompress_ptr cinfo, long count);
    static void termSource(j_decompress_ptr cinfo);
    static void initDestination(j_compress_ptr cinfo);
    static boolean emptyOutputBuffer(j_compress_ptr cinfo);
    static void termDestination(j_compress_ptr cinfo);

    CxFile& file_;
    std::unique_ptr<JOCTET[]> buffer_;
    bool startOfFile_ = true;
    bool writeFailed_ = false;
    Source source_{};
    Destination destination_{};
};

}  // namespace zol
