/*
 * Lets the JPEG library pull compressed bytes from a file object and push them into one, through
 * callbacks that find their object by the owner pointer. Both directions share a single buffer, so
 * one object can serve only a decoder or an encoder at a time. Reading refills the buffer when the
 * decoder runs dry; writing empties it when full and once more at the end, and failures are
 * gathered in writeFailed_.
 */
#include "codecs/jpeg/cx_file_jpg.h"

#include "codecs/io/cx_file.h"
#include "codecs/jpeg/jpeg_client_source.h"
#include "codecs/jpeg/jpeg_messages.h"

namespace zol {

namespace {
constexpr JOCTET endOfImage[2] = {0xFF, 0xD9};
}  // namespace

// The owner pointers hold this object's address, so it must outlive the codec's use of either
// manager.
CxFileJpg::CxFileJpg(CxFile& file) : file_(file), buffer_(new JOCTET[JPEG_SOURCE_BUFFER]) {
    setSourceCalls(source_, initSource, fillInputBuffer, skipInputData, termSource);
    source_.owner = this;
    destination_.init_destination = initDestination;
    destination_.empty_output_buffer = emptyOutputBuffer;
    destination_.term_destination = termDestination;
    destination_.owner = this;
}

// Bytes still buffered are left alone, so a further image can start from them.
void CxFileJpg::initSource(j_decompress_ptr cinfo) { static_cast<Source*>(cinfo->src)->owner->startOfFile_ = true; }

boolean CxFileJpg::fillInputBuffer(j_decompress_ptr cinfo) {
    Source* src = static_cast<Source*>(cinfo->src);
    CxFileJpg& self = *src->owner;
    const size_t count = self.file_.Read(self.buffer_.get(), 1, JPEG_SOURCE_BUFFER);
    if (count == 0) {
        // An empty file suspends at once; a file that ran out hands out an
        // end-of-image marker, and keeps doing so.
        if (self.startOfFile_) return 0;
        jpegWarn(cinfo, JWRN_JPEG_EOF);
        self.buffer_[0] = endOfImage[0];
        self.buffer_[1] = endOfImage[1];
        cinfo->endOfDataFlag = 1;
        src->next_input_byte = self.buffer_.get();
        src->bytes_in_buffer = 2;
        self.startOfFile_ = false;
        return 1;
    }
    src->next_input_byte = self.buffer_.get();
    src->bytes_in_buffer = count;
    self.startOfFile_ = false;
    return 1;
}

// Past the end the skip goes on through end markers, so that what follows
// a skip is always a fresh marker.
void CxFileJpg::skipInputData(j_decompress_ptr cinfo, long count) {
    // The stop test is never true, so the skip ends early only if a refill returns 0, which takes
    // a first read that yields nothing.
    skipSourceData(cinfo, count, fillInputBuffer, [] { return false; });
}

// Reads take whole buffers, so the file may now stand beyond the end of the image.
void CxFileJpg::termSource(j_decompress_ptr) {}

void CxFileJpg::initDestination(j_compress_ptr cinfo) {
    Destination* dest = static_cast<Destination*>(cinfo->dest);
    dest->next_output_byte = dest->owner->buffer_.get();
    dest->free_in_buffer = JPEG_SOURCE_BUFFER;
}

boolean CxFileJpg::emptyOutputBuffer(j_compress_ptr cinfo) {
    Destination* dest = static_cast<Destination*>(cinfo->dest);
    CxFileJpg& self = *dest->owner;
    // The library calls this with the buffer full, whatever free_in_buffer says, so the whole of
    // it is written. A short write sets the flag and encoding goes on, as returning 0 would mean
    // suspension.
    if (self.file_.Write(self.buffer_.get(), 1, JPEG_SOURCE_BUFFER) != JPEG_SOURCE_BUFFER) self.writeFailed_ = true;
    dest->next_output_byte = self.buffer_.get();
    dest->free_in_buffer = JPEG_SOURCE_BUFFER;
    return 1;
}

void CxFileJpg::termDestination(j_compress_ptr cinfo) {
    Destination* dest = static_cast<Destination*>(cinfo->dest);
    CxFileJpg& self = *dest->owner;
    // With 65000 bytes free, 536 are waiting to be written.
    const size_t waiting = JPEG_SOURCE_BUFFER - dest->free_in_buffer;
    if (waiting && self.file_.Write(self.buffer_.get(), 1, waiting) != waiting) self.writeFailed_ = true;
    if (!self.file_.Flush()) self.writeFailed_ = true;
}

}  // namespace zol
