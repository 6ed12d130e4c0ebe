// The standard error manager and the message table. Nothing in the codec
// calls error_exit; the standard operations are silent, so a client that
// keeps them sees no message at all, although codes and parameters are set.
#include <cstdio>
#include <cstring>

#include "codecs/jpeg/jpeg_internal.h"

namespace zol {

// Supplies the default error handlers and turns a numeric message code plus its parameters into
// text. jpeg_std_error wires the handlers and this table into a jpeg_error_mgr owned by the
// caller; after that, format_message reads the code and parameters stored there and writes the
// text to a buffer. The table is indexed directly by code, so entry order is part of the
// interface: code 5 gives "Invalid component ID %d in SOS". Entry 0 doubles as the fallback for
// codes that resolve to no text. Add-on codes use a second table that the client may attach.
const char* const jpeg_std_message_table[] = {
    "Bogus message code %d",
    "Sorry, there are legal restrictions on arithmetic coding",
    "ALIGN_TYPE is wrong, please fix",
    "MAX_ALLOC_CHUNK is wrong, please fix",
    "Bogus buffer control mode",
    "Invalid component ID %d in SOS",
    "DCT coefficient out of range",
    "IDCT output block size %d not supported",
    "Bogus Huffman table definition",
    "Bogus input colorspace",
    "Bogus JPEG colorspace",
    "Bogus marker length",
    "Wrong JPEG library version: library is %d, caller expects %d",
    "Sampling factors too large for interleaved scan",
    "Invalid memory pool code %d",
    "Unsupported JPEG data precision %d",
    "Invalid progressive parameters Ss=%d Se=%d Ah=%d Al=%d",
    "Invalid progressive parameters at scan script entry %d",
    "Bogus sampling factors",
    "Invalid scan script at entry %d",
    "Improper call to JPEG library in state %d",
    "JPEG parameter struct mismatch: library thinks size is %u, caller expects %u",
    "Bogus virtual array access",
    "Buffer passed to JPEG library is too small",
    "Suspension not allowed here",
    "CCIR601 sampling not implemented yet",
    "Too many color components: %d, max %d",
    "Unsupported color conversion request",
    "Bogus DAC index %d",
    "Bogus DAC value 0x%x",
    "Bogus DHT index %d",
    "Bogus DQT index %d",
    "Empty JPEG image (DNL not supported)",
    "Read from EMS failed",
    "Write to EMS failed",
    "Didn't expect more than one scan",
    "Input file read error",
    "Output file write error --- out of disk space?",
    "Fractional sampling not implemented yet",
    "Huffman code size table overflow",
    "Missing Huffman code table entry",
    "Maximum supported image dimension is %u pixels",
    "Empty input file",
    "Premature end of input file",
    "Cannot transcode due to multiple use of quantization table %d",
    "Scan script does not transmit all data",
    "Invalid color quantization mode change",
    "Not implemented yet",
    "Requested feature was omitted at compile time",
    "Backing store not supported",
    "Huffman table 0x%02x was not defined",
    "JPEG datastream contains no image",
    "Quantization table 0x%02x was not defined",
    "Not a JPEG file: starts with 0x%02x 0x%02x",
    "Insufficient memory (case %d)",
    "Cannot quantize more than %d color components",
    "Cannot quantize to fewer than %d colors",
    "Cannot quantize to more than %d colors",
    "Invalid JPEG file structure: two SOF markers",
    "Invalid JPEG file structure: missing SOS marker",
    "Unsupported JPEG process: SOF type 0x%02x",
    "Invalid JPEG file structure: two SOI markers",
    "Invalid JPEG file structure: SOS before SOF",
    "Failed to create temporary file %s",
    "Read failed on temporary file",
    "Seek failed on temporary file",
    "Write failed on temporary file --- out of disk space?",
    "Application transferred too few scanlines",
    "Unsupported marker type 0x%02x",
    "Virtual array controller messed up",
    "Image too wide for this implementation",
    "Read from XMS failed",
    "Write to XMS failed",
    "Copyright (C) 1998, Thomas G. Lane",
    "6b  27-Mar-1998",
    "Caution: quantization tables are too coarse for baseline JPEG",
    "Adobe APP14 marker: version %d, flags 0x%04x 0x%04x, transform %d",
    "Unknown APP0 marker (not JFIF), length %u",
    "Unknown APP14 marker (not Adobe), length %u",
    "Define Arithmetic Table 0x%02x: 0x%02x",
    "Define Huffman Table 0x%02x",
    "Define Quantization Table %d  precision %d",
    "Define Restart Interval %u",
    "Freed EMS handle %u",
    "Obtained EMS handle %u",
    "End Of Image",
    "        %3d %3d %3d %3d %3d %3d %3d %3d",
    "JFIF APP0 marker: version %d.%02d, density %dx%d  %d",
    "Warning: thumbnail image size does not match data length %u",
    "JFIF extension marker: type 0x%02x, length %u",
    "    with %d x %d thumbnail image",
    "Miscellaneous marker 0x%02x, length %u",
    "Unexpected marker 0x%02x",
    "        %4u %4u %4u %4u %4u %4u %4u %4u",
    "Quantizing to %d = %d*%d*%d colors",
    "Quantizing to %d colors",
    "Selected %d colors for quantization",
    "At marker 0x%02x, recovery action %d",
    "RST%d",
    "Smoothing not supported with nonstandard sampling ratios",
    "Start Of Frame 0x%02x: width=%u, height=%u, components=%d",
    "    Component %d: %dhx%dv q=%d",
    "Start of Image",
    "Start Of Scan: %d components",
    "    Component %d: dc=%d ac=%d",
    "  Ss=%d, Se=%d, Ah=%d, Al=%d",
    "Closed temporary file %s",
    "Opened temporary file %s",
    "JFIF extension marker: JPEG-compressed thumbnail image, length %u",
    "JFIF extension marker: palette thumbnail image, length %u",
    "JFIF extension marker: RGB thumbnail image, length %u",
    "Unrecognized component IDs %d %d %d, assuming YCbCr",
    "Freed XMS handle %u",
    "Obtained XMS handle %u",
    "Unknown Adobe color transform code %d",
    "Inconsistent progression sequence for component %d coefficient %d",
    "Corrupt JPEG data: %u extraneous bytes before marker 0x%02x",
    "Corrupt JPEG data: premature end of data segment",
    "Corrupt JPEG data: bad Huffman code",
    "Warning: unknown JFIF revision number %d.%02d",
    "Premature end of JPEG file",
    "Corrupt JPEG data: found marker 0x%02x instead of RST%d",
    "Invalid SOS parameters for sequential JPEG",
    "Application transferred too many scanlines",
    "Marker was founded: 0x%x",
    "HUFF_DECODE error",
    "Unsupported markers amongst scanelines (not RST0..RST7): 0x%x",
    nullptr,
};
// One slot for each code below JMSG_LASTMSGCODE, plus the closing nullptr. This catches a missing
// or extra entry at compile time, but not two entries that have changed places.
static_assert(sizeof(jpeg_std_message_table) / sizeof(jpeg_std_message_table[0]) == JMSG_LASTMSGCODE + 1);

namespace {

// Returns to its caller, so code that invokes it must still unwind from the failure itself.
void error_exit(j_common_ptr) {}
// Ignores the level argument and leaves num_warnings as it was.
void emit_message(j_common_ptr, int) {}
// Does not call format_message. A client that wants text installs its own handler and calls
// format_message from there.
void output_message(j_common_ptr) {}

// The buffer must hold at least JMSG_LENGTH_MAX characters, since that is the limit given to
// snprintf; longer text is cut off but still terminated.
void format_message(j_common_ptr cinfo, char* buffer) {
    jpeg_error_mgr* err = cinfo->err;
    const int code = err->msg_code;
    const char* text = nullptr;
    // Code 0 is left out here because entry 0 is the fallback text, which needs the code as its
    // parameter.
    if (code > 0 && code <= err->last_jpeg_message) {
        text = err->jpeg_message_table[code];
    } else if (err->addon_message_table && code >= err->first_addon_message && code <= err->last_addon_message) {
        // Add-on entries are numbered from first_addon_message: if that is 1000, code 1003 picks
        // entry 3.
        text = err->addon_message_table[code - err->first_addon_message];
    }
    // Reached for a code outside both ranges and also for a null entry within a table.
    if (!text) {
        // Overwrites the first parameter so that the fallback can print the code: an unknown 5000
        // becomes "Bogus message code 5000".
        err->msg_parm.i[0] = code;
        text = err->jpeg_message_table[0];
    }
    // The text itself decides how the parameters are read. An add-on message with a string must
    // spell it exactly "%s" and have no other conversion, because only one argument is passed for
    // it.
    const bool takesString = std::strstr(text, "%s") != nullptr;
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#endif
    if (takesString) {
        // The extra byte holds a terminator, so "%s" stops inside this array even when the stored
        // parameter fills its whole field.
        char parameter[JMSG_STR_PARM_MAX + 1];
        std::memcpy(parameter, err->msg_parm.s, JMSG_STR_PARM_MAX);
        parameter[JMSG_STR_PARM_MAX] = 0;
        std::snprintf(buffer, JMSG_LENGTH_MAX, text, parameter);
    } else {
        const int* p = err->msg_parm.i;
        // All eight integers are passed whatever the text uses; printf-style functions ignore
        // surplus arguments. The table rows with eight conversions need every one.
        std::snprintf(buffer, JMSG_LENGTH_MAX, text, p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7]);
    }
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif
}

// Clears only the warning count and the current code; handlers, trace level, message tables and
// parameters stay as the client set them.
void reset_error_mgr(j_common_ptr cinfo) {
    cinfo->err->num_warnings = 0;
    cinfo->err->msg_code = 0;
}

}  // namespace

// Fills the caller's structure without allocating and returns the same pointer, so the call can be
// assigned straight to an err field. Call it before installing custom handlers, as it overwrites
// all five.
jpeg_error_mgr* jpeg_std_error(jpeg_error_mgr* err) {
    err->error_exit = error_exit;
    err->emit_message = emit_message;
    err->output_message = output_message;
    err->format_message = format_message;
    err->reset_error_mgr = reset_error_mgr;
    err->trace_level = 0;
    err->num_warnings = 0;
    err->msg_code = 0;
    err->jpeg_message_table = jpeg_std_message_table;
    // The last real message; index JMSG_LASTMSGCODE is the closing nullptr.
    err->last_jpeg_message = JMSG_LASTMSGCODE - 1;
    // While this is null the add-on range is not consulted. A client that attaches a table must
    // set the first and last codes as well.
    err->addon_message_table = nullptr;
    err->first_addon_message = 0;
    err->last_addon_message = 0;
    return err;
}

}  // namespace zol
