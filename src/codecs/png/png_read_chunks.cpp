// Chunk reading: the signature, the chunks before the image data
// (png_read_info) and after it (png_read_end), and the handler of every
// chunk type the reader knows. Errors are reported and the handler carries
// on; every read into fixed storage is clamped to that storage.
#include <cstdlib>
#include <cstring>

#include "codecs/png/png_internal.h"

namespace zol {
namespace {

// Largest chunk the reader copies into memory (text, profiles, palettes of
// suggestions); longer ones are skipped under the image-size bound.
constexpr png_uint_32 kMaxStoredChunk = 1u << 24;

// Errors after which png_read_info or png_read_end gives up on its input.
constexpr png_uint_32 kChunkLoopErrors = 256;

// Compares exactly four bytes, so the chunk name needs no terminating zero.
bool isName(const png_byte* name, const char* type) { return std::memcmp(name, type, 4) == 0; }

// Copies the rest of a chunk of `length` bytes into a fresh buffer with a
// terminating zero; returns nullptr (after skipping the chunk) when it is too
// large to keep or its CRC is wrong.
png_bytep readWholeChunk(png_structp png_ptr, png_uint_32 length, const char* what) {
    // A chunk of exactly 16 MiB is still kept. The caller gets nullptr for a longer one and must
    // not read any more of it.
    if (length > kMaxStoredChunk) {
        char msg[64];
        std::snprintf(msg, sizeof msg, "No memory to process %s chunk.", what);
        png_warning(png_ptr, msg);
        png_crc_finish(png_ptr, length);
        return nullptr;
    }
    // The extra byte holds a zero that the text and sCAL handlers rely on to end their string
    // scans. It also keeps the size above 0 for an empty chunk, so a null result means failure.
    auto* data = static_cast<png_bytep>(std::malloc(size_t(length) + 1));
    if (data == nullptr) {
        png_warning(png_ptr, "Out of Memory!");
        png_crc_finish(png_ptr, length);
        return nullptr;
    }
    png_crc_read(png_ptr, data, length);
    data[length] = 0;
    // The data has been read by now, so a skip of 0 leaves just the CRC to read and compare.
    if (png_crc_finish(png_ptr, 0)) {
        std::free(data);
        return nullptr;
    }
    // The caller owns the buffer and must free it or hand it to the info structure.
    return data;
}

// The order checks most ancillary chunks share. Returns false when the
// chunk has been skipped.
bool ancillaryOrder(png_structp png_ptr, png_uint_32 length, const char* name, bool beforePLTE, bool needPLTE) {
    char msg[64];
    // A missing IHDR is reported, yet the result is true and the handler goes on. A chunk after
    // the image data, or one that needs a palette not yet seen, is skipped. A chunk that merely
    // comes too late after PLTE gets a warning and is still used.
    if (!(png_ptr->mode & PNG_HAVE_IHDR)) {
        std::snprintf(msg, sizeof msg, "Missing IHDR before %s", name);
        png_error(png_ptr, msg);
    } else if (png_ptr->mode & PNG_HAVE_IDAT) {
        std::snprintf(msg, sizeof msg, "Invalid %s after IDAT", name);
        png_warning(png_ptr, msg);
        png_crc_finish(png_ptr, length);
        return false;
    } else if (beforePLTE && (png_ptr->mode & PNG_HAVE_PLTE)) {
        std::snprintf(msg, sizeof msg, "Out of place %s chunk", name);
        png_warning(png_ptr, msg);
    } else if (needPLTE && !(png_ptr->mode & PNG_HAVE_PLTE)) {
        std::snprintf(msg, sizeof msg, "Missing PLTE before %s", name);
        png_warning(png_ptr, msg);
        png_crc_finish(png_ptr, length);
        return false;
    }
    return true;
}

// True means that the chunk has already been skipped, so the caller must return without reading.
// The valid bit is set when a chunk is stored, so an earlier one that was rejected does not count.
// Without an info structure nothing counts as a duplicate.
bool duplicate(png_structp png_ptr, png_infop info_ptr, png_uint_32 flag, png_uint_32 length, const char* name) {
    if (info_ptr != nullptr && (info_ptr->valid & flag)) {
        char msg[64];
        std::snprintf(msg, sizeof msg, "Duplicate %s chunk", name);
        png_warning(png_ptr, msg);
        png_crc_finish(png_ptr, length);
        return true;
    }
    return false;
}

// Follows the same convention as duplicate: true means reported and skipped. Handlers call it
// before reading into their fixed buffers.
bool wrongLength(png_structp png_ptr, png_uint_32 length, png_uint_32 expected, const char* name) {
    if (length != expected) {
        char msg[64];
        std::snprintf(msg, sizeof msg, "Incorrect %s chunk length", name);
        png_warning(png_ptr, msg);
        png_crc_finish(png_ptr, length);
        return true;
    }
    return false;
}

// Both order and length errors are reported without leaving, and 13 bytes are read in any case,
// because everything after this depends on the header fields.
void handle_IHDR(png_structp png_ptr, png_infop info_ptr, png_uint_32 length) {
    png_byte buf[13] = {};
    if (png_ptr->mode & PNG_HAVE_IHDR) png_error(png_ptr, "Out of place IHDR");
    if (length != 13) png_error(png_ptr, "Invalid IHDR chunk");
    png_ptr->mode |= PNG_HAVE_IHDR;
    png_crc_read(png_ptr, buf, 13);
    // The result is not used: a wrong CRC is reported and the fields are still taken.
    png_crc_finish(png_ptr, 0);

    // The 13 bytes are width at 0 and height at 4, four bytes each, then one byte each for depth,
    // colour type, compression, filter and interlace.
    png_uint_32 width = png_get_uint_32(buf);
    png_uint_32 height = png_get_uint_32(buf + 4);
    int bit_depth = buf[8];
    int color_type = buf[9];
    int compression_type = buf[10];
    int filter_type = buf[11];
    int interlace_type = buf[12];
    // No picture has colour type 1, 5 or above 6: a damaged type byte is
    // read as RGB with alpha, the widest layout, so that the rows are still
    // taken apart pixel by pixel instead of as empty rows.
    if (color_type == 1 || color_type == 5 || color_type > 6) {
        png_error(png_ptr, "Invalid color type in IHDR");
        color_type = PNG_COLOR_TYPE_RGB_ALPHA;
    }

    png_ptr->width = width;
    png_ptr->height = height;
    png_ptr->bit_depth = png_byte(bit_depth);
    png_ptr->interlaced = png_byte(interlace_type);
    png_ptr->color_type = png_byte(color_type);
    png_ptr->filter_type = png_byte(filter_type);
    switch (png_ptr->color_type) {
        case PNG_COLOR_TYPE_GRAY:
        case PNG_COLOR_TYPE_PALETTE:
            png_ptr->channels = 1;
            break;
        case PNG_COLOR_TYPE_RGB:
            png_ptr->channels = 3;
            break;
        case PNG_COLOR_TYPE_GRAY_ALPHA:
            png_ptr->channels = 2;
            break;
        case PNG_COLOR_TYPE_RGB_ALPHA:
            png_ptr->channels = 4;
            break;
        default:
            break;  // keeps the channel count it had
    }
    // Bits per pixel: 8-bit RGB gives 24, 16-bit RGB with alpha gives 64.
    png_ptr->pixel_depth = png_byte(png_ptr->bit_depth * png_ptr->channels);
    // Worked out in 64 bits and held at 0xffffffff, so a huge width cannot wrap round to a small
    // row size.
    uint64_t rowbytes = png_rowbytes(png_ptr->pixel_depth, png_ptr->width);
    png_ptr->rowbytes = rowbytes > 0xffffffffu ? 0xffffffffu : png_uint_32(rowbytes);
    png_set_IHDR(png_ptr, info_ptr, width, height, bit_depth, color_type, interlace_type, compression_type,
                 filter_type);
}

void handle_PLTE(png_structp png_ptr, png_infop info_ptr, png_uint_32 length) {
    if (!(png_ptr->mode & PNG_HAVE_IHDR)) {
        png_error(png_ptr, "Missing IHDR before PLTE");
    } else if (png_ptr->mode & PNG_HAVE_IDAT) {
        png_warning(png_ptr, "Invalid PLTE after IDAT");
        png_crc_finish(png_ptr, length);
        return;
    } else if (png_ptr->mode & PNG_HAVE_PLTE) {
        png_error(png_ptr, "Duplicate PLTE chunk");
    }
    // Set before the checks below, so a palette that is then ignored or rejected still counts as
    // seen in the order tests of later chunks.
    png_ptr->mode |= PNG_HAVE_PLTE;

    if (!(png_ptr->color_type & PNG_COLOR_MASK_COLOR)) {
        png_warning(png_ptr, "Ignoring PLTE chunk in grayscale PNG");
        png_crc_finish(png_ptr, length);
        return;
    }
    // A palette holds at most 256 entries of 3 bytes, 768 in all. For a picture that does not
    // index it the palette is optional, so a bad one is skipped. A palette picture cannot do
    // without it, so the error is reported and the entries that fit are still read.
    if (length > 3 * PNG_MAX_PALETTE_LENGTH || length % 3) {
        if (png_ptr->color_type != PNG_COLOR_TYPE_PALETTE) {
            png_warning(png_ptr, "Invalid palette chunk");
            png_crc_finish(png_ptr, length);
            return;
        }
        png_error(png_ptr, "Invalid palette chunk");
    }

    png_color palette[PNG_MAX_PALETTE_LENGTH];
    png_uint_32 num = length / 3;
    // A length of 900 means 300 entries: 256 are kept and the other 44, or 132 bytes, become rest.
    png_uint_32 kept = num > PNG_MAX_PALETTE_LENGTH ? PNG_MAX_PALETTE_LENGTH : num;
    for (png_uint_32 i = 0; i < kept; i++) {
        png_byte buf[3] = {};
        png_crc_read(png_ptr, buf, 3);
        palette[i].red = buf[0];
        palette[i].green = buf[1];
        palette[i].blue = buf[2];
    }
    // Entries beyond the 256 the storage holds are skipped with the check.
    png_uint_32 rest = (num - kept) * 3;

    // An indexed picture's palette follows the critical CRC rules of png_crc_finish. In other
    // pictures it is a mere suggestion, so the rest is read by hand and a mismatch is judged by
    // the ancillary flags. With neither flag the palette is dropped with a warning. With NOWARN
    // alone an error is reported and the palette kept. With USE alone it is kept with a warning,
    // and with both it is kept silently.
    if (png_ptr->color_type == PNG_COLOR_TYPE_PALETTE) {
        png_crc_finish(png_ptr, rest);
    } else {
        for (png_uint_32 i = rest; i > 0;) {
            png_uint_32 n = i > png_ptr->zbuf_size ? png_uint_32(png_ptr->zbuf_size) : i;
            png_crc_read(png_ptr, png_ptr->zbuf, n);
            i -= n;
        }
        if (png_crc_error(png_ptr)) {
            if (!(png_ptr->flags & PNG_FLAG_CRC_ANCILLARY_USE)) {
                if (png_ptr->flags & PNG_FLAG_CRC_ANCILLARY_NOWARN) {
                    png_chunk_error(png_ptr, "CRC error");
                } else {
                    png_chunk_warning(png_ptr, "CRC error");
                    return;
                }
            } else if (!(png_ptr->flags & PNG_FLAG_CRC_ANCILLARY_NOWARN)) {
                png_chunk_warning(png_ptr, "CRC error");
            }
        }
    }

    png_set_PLTE(png_ptr, info_ptr, palette, int(kept));

    // A tRNS that came before the palette could not be checked against its size, so it is cut
    // here: 10 alpha values with a palette of 4 leave 4. The reader and the info structure each
    // hold a count, and both must be cut.
    if (png_ptr->color_type == PNG_COLOR_TYPE_PALETTE && info_ptr != nullptr &&
        (info_ptr->valid & PNG_INFO_tRNS)) {
        if (png_ptr->num_trans > kept) {
            png_warning(png_ptr, "Truncating incorrect tRNS chunk length");
            png_ptr->num_trans = png_uint_16(kept);
        }
        if (info_ptr->num_trans > kept) {
            png_warning(png_ptr, "Truncating incorrect info tRNS chunk length");
            info_ptr->num_trans = png_uint_16(kept);
        }
    }
}

void handle_IEND(png_structp png_ptr, png_infop, png_uint_32 length) {
    if (!(png_ptr->mode & PNG_HAVE_IHDR) || !(png_ptr->mode & PNG_HAVE_IDAT))
        png_error(png_ptr, "No image in file");
    // PNG_HAVE_IEND is what ends the loop in png_read_end. It is set even after the error above,
    // so a file without an image still finishes there.
    png_ptr->mode |= (PNG_AFTER_IDAT | PNG_HAVE_IEND);
    if (length != 0) png_warning(png_ptr, "Incorrect IEND chunk length");
    png_crc_finish(png_ptr, length);
}

void handle_gAMA(png_structp png_ptr, png_infop info_ptr, png_uint_32 length) {
    if (!ancillaryOrder(png_ptr, length, "gAMA", true, false)) return;
    // Once sRGB is known a second gAMA is not refused here. It goes on to the range test below
    // instead.
    if (info_ptr != nullptr && (info_ptr->valid & PNG_INFO_gAMA) && !(info_ptr->valid & PNG_INFO_sRGB)) {
        png_warning(png_ptr, "Duplicate gAMA chunk");
        png_crc_finish(png_ptr, length);
        return;
    }
    if (wrongLength(png_ptr, length, 4, "gAMA")) return;
    png_byte buf[4] = {};
    png_crc_read(png_ptr, buf, 4);
    if (png_crc_finish(png_ptr, 0)) return;
    png_uint_32 igamma = png_get_uint_32(buf);
    if (igamma == 0) {
        png_warning(png_ptr, "Ignoring gAMA chunk with gamma=0");
        return;
    }
    // The file stores gamma times 100000. sRGB goes with 1/2.2, stored as 45455, and values up to
    // 500 away from that are accepted.
    if (info_ptr != nullptr && (info_ptr->valid & PNG_INFO_sRGB) && (igamma < 44955 || igamma > 45955)) {
        png_warning(png_ptr, "Ignoring incorrect gAMA value when sRGB is also present");
        return;
    }
    float file_gamma = float(igamma) / 100000.0f;
    // The reader keeps its own copy, which is set even when there is no info structure.
    png_ptr->gamma = file_gamma;
    png_ptr->mode |= PNG_HAVE_gAMA;
    if (info_ptr) {
        info_ptr->gamma = file_gamma;
        info_ptr->valid |= PNG_INFO_gAMA;
    }
}

void handle_sBIT(png_structp png_ptr, png_infop info_ptr, png_uint_32 length) {
    if (!ancillaryOrder(png_ptr, length, "sBIT", true, false)) return;
    if (duplicate(png_ptr, info_ptr, PNG_INFO_sBIT, length, "sBIT")) return;
    // One byte per channel, except that a palette picture has three, since its entries are RGB
    // whatever the single index channel says.
    png_uint_32 truelen = png_ptr->color_type == PNG_COLOR_TYPE_PALETTE ? 3 : png_ptr->channels;
    // The test against 4 protects the four-byte buffer whatever the channel count is.
    if (length != truelen || length > 4) {
        png_warning(png_ptr, "Incorrect sBIT chunk length");
        png_crc_finish(png_ptr, length);
        return;
    }
    png_byte buf[4] = {};
    png_crc_read(png_ptr, buf, truelen);
    if (png_crc_finish(png_ptr, 0)) return;
    png_color_8 sig;
    // Colour pictures store red, green, blue and then alpha; grey ones store grey and then alpha.
    // Where there is no alpha byte the zero fill of buf supplies 0.
    if (png_ptr->color_type & PNG_COLOR_MASK_COLOR) {
        sig.red = buf[0];
        sig.green = buf[1];
        sig.blue = buf[2];
        sig.alpha = buf[3];
    } else {
        sig.gray = buf[0];
        sig.red = sig.green = sig.blue = buf[0];
        sig.alpha = buf[1];
    }
    if (info_ptr) {
        info_ptr->sig_bit = sig;
        info_ptr->valid |= PNG_INFO_sBIT;
    }
}

void handle_cHRM(png_structp png_ptr, png_infop info_ptr, png_uint_32 length) {
    if (!ancillaryOrder(png_ptr, length, "cHRM", true, false)) return;
    if (info_ptr != nullptr && (info_ptr->valid & PNG_INFO_cHRM) && !(info_ptr->valid & PNG_INFO_sRGB)) {
        png_warning(png_ptr, "Duplicate cHRM chunk");
        png_crc_finish(png_ptr, length);
        return;
    }
    if (wrongLength(png_ptr, length, 32, "cHRM")) return;
    png_byte buf[32] = {};
    png_crc_read(png_ptr, buf, 32);
    if (png_crc_finish(png_ptr, 0)) return;
    float v[8];
    // Eight numbers, each stored times 100000, so 31270 becomes 0.3127. They come as x and y pairs
    // for white, red, green and blue.
    for (int i = 0; i < 8; ++i) v[i] = float(png_get_uint_32(buf + 4 * i)) / 100000.0f;
    png_ptr->mode |= PNG_HAVE_cHRM;
    if (info_ptr) {
        info_ptr->x_white = v[0];
        info_ptr->y_white = v[1];
        info_ptr->x_red = v[2];
        info_ptr->y_red = v[3];
        info_ptr->x_green = v[4];
        info_ptr->y_green = v[5];
        info_ptr->x_blue = v[6];
        info_ptr->y_blue = v[7];
        info_ptr->valid |= PNG_INFO_cHRM;
    }
}

void handle_sRGB(png_structp png_ptr, png_infop info_ptr, png_uint_32 length) {
    if (!ancillaryOrder(png_ptr, length, "sRGB", true, false)) return;
    if (duplicate(png_ptr, info_ptr, PNG_INFO_sRGB, length, "sRGB")) return;
    if (wrongLength(png_ptr, length, 1, "sRGB")) return;
    png_byte intent = 0;
    png_crc_read(png_ptr, &intent, 1);
    if (png_crc_finish(png_ptr, 0)) return;
    // The rendering intents run from 0 to 3. The CRC has been read by this point, so returning
    // leaves the input at the next chunk.
    if (intent >= 4) {
        png_warning(png_ptr, "Unknown sRGB intent");
        return;
    }
    png_ptr->mode |= PNG_HAVE_sRGB;
    if (info_ptr) {
        info_ptr->srgb_intent = intent;
        info_ptr->valid |= PNG_INFO_sRGB;
    }
}

void handle_iCCP(png_structp png_ptr, png_infop info_ptr, png_uint_32 length) {
    if (!ancillaryOrder(png_ptr, length, "iCCP", true, false)) return;
    if (duplicate(png_ptr, info_ptr, PNG_INFO_iCCP, length, "iCCP")) return;
    png_bytep data = readWholeChunk(png_ptr, length, "iCCP");
    if (data == nullptr) return;
    png_uint_32 name_len = 0;
    while (name_len < length && data[name_len]) name_len++;
    // Also catches a name with no zero after it, where name_len equals length. In a chunk of 20
    // bytes with a three-letter name, the zero is at 3, the method at 4, and the 15 profile bytes
    // start at 5.
    if (name_len + 2 > length) {  // no compression byte after the name
        png_warning(png_ptr, "Malformed iCCP chunk");
        std::free(data);
        return;
    }
    if (data[name_len + 1] != 0) png_warning(png_ptr, "Ignoring nonzero compression type in iCCP chunk");
    if (info_ptr) {
        // Releases whatever the fields still hold before they are overwritten; free accepts null.
        std::free(info_ptr->iccp_name);
        std::free(info_ptr->iccp_profile);
        info_ptr->iccp_name = static_cast<png_charp>(std::malloc(name_len + 1));
        png_uint_32 proflen = length - name_len - 2;
        // The extra byte keeps the request above 0 when the profile is empty, so a null result
        // means failure and not an empty block.
        info_ptr->iccp_profile = static_cast<png_bytep>(std::malloc(proflen + 1));
        // Both blocks are stored or neither is. The valid bit is set after both are filled, so its
        // holder can rely on name and profile together. The profile is copied as stored, still
        // compressed.
        if (info_ptr->iccp_name && info_ptr->iccp_profile) {
            std::memcpy(info_ptr->iccp_name, data, name_len + 1);
            std::memcpy(info_ptr->iccp_profile, data + name_len + 2, proflen);
            info_ptr->iccp_proflen = proflen;
            info_ptr->iccp_compression = data[name_len + 1];
            info_ptr->valid |= PNG_INFO_iCCP;
        } else {
            std::free(info_ptr->iccp_name);
            std::free(info_ptr->iccp_profile);
            info_ptr->iccp_name = nullptr;
            info_ptr->iccp_profile = nullptr;
        }
    }
    std::free(data);
}

// sPLT and pCAL are kept as their raw data.
void handle_raw(png_structp png_ptr, png_infop info_ptr, png_uint_32 length, const char* name, png_uint_32 flag,
                png_bytep png_info::*data_field, png_uint_32 png_info::*length_field, bool allowAfterPLTE) {
    // The member pointers choose which pair of info fields is filled, so one body serves both
    // chunk types. allowAfterPLTE is turned round because ancillaryOrder asks whether the chunk
    // must come before PLTE.
    if (!ancillaryOrder(png_ptr, length, name, !allowAfterPLTE, false)) return;
    png_bytep data = readWholeChunk(png_ptr, length, name);
    if (data == nullptr) return;
    // Unlike the handlers that call duplicate, this one looks for a repeat after the chunk has
    // been read in full, so nothing is left to skip and the buffer is simply freed.
    if (info_ptr == nullptr || (info_ptr->valid & flag)) {
        if (info_ptr) {
            char msg[64];
            std::snprintf(msg, sizeof msg, "Duplicate %s chunk", name);
            png_warning(png_ptr, msg);
        }
        std::free(data);
        return;
    }
    // The info structure takes over the buffer, so it is not freed here. The stored length leaves
    // out the added zero.
    info_ptr->*data_field = data;
    info_ptr->*length_field = length;
    info_ptr->valid |= flag;
}

void handle_tRNS(png_structp png_ptr, png_infop info_ptr, png_uint_32 length) {
    png_byte readbuf[PNG_MAX_PALETTE_LENGTH] = {};
    if (!(png_ptr->mode & PNG_HAVE_IHDR)) {
        png_error(png_ptr, "Missing IHDR before tRNS");
    } else if (png_ptr->mode & PNG_HAVE_IDAT) {
        png_warning(png_ptr, "Invalid tRNS after IDAT");
        png_crc_finish(png_ptr, length);
        return;
    } else if (info_ptr != nullptr && (info_ptr->valid & PNG_INFO_tRNS)) {
        png_warning(png_ptr, "Duplicate tRNS chunk");
        png_crc_finish(png_ptr, length);
        return;
    }

    if (png_ptr->color_type == PNG_COLOR_TYPE_PALETTE) {
        // Without a palette there is no size to compare with, so the values are taken after a
        // warning and handle_PLTE trims them later. With one, there may be fewer alpha values than
        // entries but not more.
        if (!(png_ptr->mode & PNG_HAVE_PLTE)) {
            png_warning(png_ptr, "Missing PLTE before tRNS");
        } else if (length > png_uint_32(png_ptr->num_palette)) {
            png_warning(png_ptr, "Incorrect tRNS chunk length");
            png_crc_finish(png_ptr, length);
            return;
        }
        if (length == 0) {
            png_warning(png_ptr, "Zero length tRNS chunk");
            png_crc_finish(png_ptr, length);
            return;
        }
        // A length of 300 keeps 256 values and leaves 44 for the skip below.
        png_uint_32 kept = length > PNG_MAX_PALETTE_LENGTH ? PNG_MAX_PALETTE_LENGTH : length;
        png_crc_read(png_ptr, readbuf, kept);
        png_ptr->num_trans = png_uint_16(kept);
        // Bytes beyond the 256 the storage holds are skipped with the check.
        if (png_crc_finish(png_ptr, length - kept)) return;
    } else {
        png_byte buf[6] = {};
        // Outside palette pictures the chunk names one transparent colour, as three 16-bit samples
        // for RGB or one for grey, so the count is 1. Colour types that carry alpha of their own
        // have no use for it and fall to the last branch.
        if (png_ptr->color_type == PNG_COLOR_TYPE_RGB) {
            if (wrongLength(png_ptr, length, 6, "tRNS")) return;
            png_crc_read(png_ptr, buf, 6);
            png_ptr->num_trans = 1;
            png_ptr->trans_values.red = png_get_uint_16(buf);
            png_ptr->trans_values.green = png_get_uint_16(buf + 2);
            png_ptr->trans_values.blue = png_get_uint_16(buf + 4);
        } else if (png_ptr->color_type == PNG_COLOR_TYPE_GRAY) {
            if (wrongLength(png_ptr, length, 2, "tRNS")) return;
            png_crc_read(png_ptr, buf, 2);
            png_ptr->num_trans = 1;
            png_ptr->trans_values.gray = png_get_uint_16(buf);
        } else {
            png_warning(png_ptr, "tRNS chunk not allowed with alpha channel");
            png_crc_finish(png_ptr, length);
            return;
        }
        if (png_crc_finish(png_ptr, 0)) return;
    }
    // A palette picture passes its alpha values in readbuf. The others pass it all zero, with
    // their colour in trans_values.
    png_set_tRNS(png_ptr, info_ptr, readbuf, png_ptr->num_trans, &png_ptr->trans_values);
}

void handle_bKGD(png_structp png_ptr, png_infop info_ptr, png_uint_32 length) {
    if (!(png_ptr->mode & PNG_HAVE_IHDR)) {
        png_error(png_ptr, "Missing IHDR before bKGD");
    } else if (png_ptr->mode & PNG_HAVE_IDAT) {
        png_warning(png_ptr, "Invalid bKGD after IDAT");
        png_crc_finish(png_ptr, length);
        return;
    } else if (png_ptr->color_type == PNG_COLOR_TYPE_PALETTE && !(png_ptr->mode & PNG_HAVE_PLTE)) {
        png_warning(png_ptr, "Missing PLTE before bKGD");
        png_crc_finish(png_ptr, length);
        return;
    } else if (duplicate(png_ptr, info_ptr, PNG_INFO_bKGD, length, "bKGD")) {
        return;
    }
    png_uint_32 truelen;
    // Palette pictures must be tested first, because their colour type has the colour bit set as
    // well. The length is one index byte, three 16-bit samples or one 16-bit grey.
    if (png_ptr->color_type == PNG_COLOR_TYPE_PALETTE)
        truelen = 1;
    else if (png_ptr->color_type & PNG_COLOR_MASK_COLOR)
        truelen = 6;
    else
        truelen = 2;
    if (wrongLength(png_ptr, length, truelen, "bKGD")) return;
    png_byte buf[6] = {};
    png_crc_read(png_ptr, buf, truelen);
    if (png_crc_finish(png_ptr, 0)) return;

    if (png_ptr->color_type == PNG_COLOR_TYPE_PALETTE) {
        png_ptr->background.index = buf[0];
        if (info_ptr && info_ptr->num_palette) {
            // An index past the palette drops the chunk before png_set_bKGD is called, so the info
            // structure is not told of it.
            if (buf[0] > info_ptr->num_palette) {
                png_warning(png_ptr, "Incorrect bKGD chunk index value");
                return;
            }
            // An index equal to the entry count reads the zeroed storage.
            png_ptr->background.red = png_ptr->palette[buf[0]].red;
            png_ptr->background.green = png_ptr->palette[buf[0]].green;
            png_ptr->background.blue = png_ptr->palette[buf[0]].blue;
        }
    } else if (!(png_ptr->color_type & PNG_COLOR_MASK_COLOR)) {
        // Grey is copied to red, green and blue too, so code that uses the colour fields finds the
        // same value there.
        png_ptr->background.red = png_ptr->background.green = png_ptr->background.blue =
            png_ptr->background.gray = png_get_uint_16(buf);
    } else {
        png_ptr->background.red = png_get_uint_16(buf);
        png_ptr->background.green = png_get_uint_16(buf + 2);
        png_ptr->background.blue = png_get_uint_16(buf + 4);
    }
    png_set_bKGD(png_ptr, info_ptr, &png_ptr->background);
}

void handle_hIST(png_structp png_ptr, png_infop info_ptr, png_uint_32 length) {
    if (!ancillaryOrder(png_ptr, length, "hIST", false, true)) return;
    if (duplicate(png_ptr, info_ptr, PNG_INFO_hIST, length, "hIST")) return;
    png_uint_32 num = length / 2;
    // There must be one 16-bit count for each palette entry, so a palette of 4 needs exactly 8
    // bytes.
    if (num != png_ptr->num_palette || length % 2) {
        png_warning(png_ptr, "Incorrect hIST chunk length");
        png_crc_finish(png_ptr, length);
        return;
    }
    png_uint_16 hist[PNG_MAX_PALETTE_LENGTH] = {};
    for (png_uint_32 i = 0; i < num && i < PNG_MAX_PALETTE_LENGTH; i++) {
        png_byte buf[2] = {};
        png_crc_read(png_ptr, buf, 2);
        hist[i] = png_get_uint_16(buf);
    }
    if (png_crc_finish(png_ptr, 0)) return;
    if (info_ptr) {
        // The block has room for all 256 counts whatever the palette size, and is reused if it
        // exists. Counts past num are copied as zeros.
        if (info_ptr->hist == nullptr)
            info_ptr->hist = static_cast<png_uint_16p>(std::malloc(sizeof hist));
        if (info_ptr->hist) {
            std::memcpy(info_ptr->hist, hist, sizeof hist);
            info_ptr->valid |= PNG_INFO_hIST;
        }
    }
}

void handle_pHYs(png_structp png_ptr, png_infop info_ptr, png_uint_32 length) {
    if (!ancillaryOrder(png_ptr, length, "pHYs", false, false)) return;
    if (duplicate(png_ptr, info_ptr, PNG_INFO_pHYs, length, "pHYs")) return;
    // Two 32-bit numbers and a unit byte make the 9 bytes.
    if (wrongLength(png_ptr, length, 9, "pHYs")) return;
    png_byte buf[9] = {};
    png_crc_read(png_ptr, buf, 9);
    if (png_crc_finish(png_ptr, 0)) return;
    if (info_ptr) {
        info_ptr->x_pixels_per_unit = png_get_uint_32(buf);
        info_ptr->y_pixels_per_unit = png_get_uint_32(buf + 4);
        info_ptr->phys_unit_type = buf[8];
        info_ptr->valid |= PNG_INFO_pHYs;
    }
}

void handle_oFFs(png_structp png_ptr, png_infop info_ptr, png_uint_32 length) {
    if (!ancillaryOrder(png_ptr, length, "oFFs", false, false)) return;
    if (duplicate(png_ptr, info_ptr, PNG_INFO_oFFs, length, "oFFs")) return;
    if (wrongLength(png_ptr, length, 9, "oFFs")) return;
    png_byte buf[9] = {};
    png_crc_read(png_ptr, buf, 9);
    if (png_crc_finish(png_ptr, 0)) return;
    if (info_ptr) {
        // Offsets may be negative, hence the signed read, where pHYs uses the unsigned one.
        info_ptr->x_offset = png_get_int_32(buf);
        info_ptr->y_offset = png_get_int_32(buf + 4);
        info_ptr->offset_unit_type = buf[8];
        info_ptr->valid |= PNG_INFO_oFFs;
    }
}

void handle_sCAL(png_structp png_ptr, png_infop info_ptr, png_uint_32 length) {
    if (!ancillaryOrder(png_ptr, length, "sCAL", false, false)) return;
    if (duplicate(png_ptr, info_ptr, PNG_INFO_sCAL, length, "sCAL")) return;
    png_bytep data = readWholeChunk(png_ptr, length, "sCAL");
    if (data == nullptr) return;
    // unit byte, width text, zero, height text (the buffer ends with a zero)
    png_uint_32 sep = 1;
    while (sep < length && data[sep]) sep++;
    // The shortest useful chunk is a unit byte, one digit, the zero and one digit. With "2.5" and
    // "3" the length is 6 and sep stops at 4, so the height starts at 5. When no zero is found sep
    // reaches length and the chunk is refused.
    if (length < 4 || sep + 1 >= length) {
        png_warning(png_ptr, "Truncated sCAL chunk");
        std::free(data);
        return;
    }
    // strtod stops at the separator for the width and at the zero added by readWholeChunk for the
    // height. Text that is not a number gives 0 and is refused by the next test.
    double w = std::strtod(reinterpret_cast<char*>(data + 1), nullptr);
    double h = std::strtod(reinterpret_cast<char*>(data + sep + 1), nullptr);
    if (w <= 0.0 || h <= 0.0) {
        png_warning(png_ptr, "Invalid sCAL data");
    } else if (info_ptr) {
        info_ptr->scal_unit = data[0];
        info_ptr->scal_pixel_width = w;
        info_ptr->scal_pixel_height = h;
        info_ptr->valid |= PNG_INFO_sCAL;
    }
    std::free(data);
}

void handle_tIME(png_structp png_ptr, png_infop info_ptr, png_uint_32 length) {
    // This chunk may also come after the image data, so ancillaryOrder, which would skip it there,
    // is not used. Without an IHDR the error is reported and the chunk is still read.
    if (!(png_ptr->mode & PNG_HAVE_IHDR)) png_error(png_ptr, "Out of place tIME chunk");
    else if (duplicate(png_ptr, info_ptr, PNG_INFO_tIME, length, "tIME")) return;
    // Records that the run of IDAT chunks has been broken by another chunk.
    if (png_ptr->mode & PNG_HAVE_IDAT) png_ptr->mode |= PNG_AFTER_IDAT;
    if (wrongLength(png_ptr, length, 7, "tIME")) return;
    png_byte buf[7] = {};
    png_crc_read(png_ptr, buf, 7);
    if (png_crc_finish(png_ptr, 0)) return;
    if (info_ptr) {
        // The year takes two bytes and the other five fields one each, which makes 7.
        info_ptr->mod_time.year = png_get_uint_16(buf);
        info_ptr->mod_time.month = buf[2];
        info_ptr->mod_time.day = buf[3];
        info_ptr->mod_time.hour = buf[4];
        info_ptr->mod_time.minute = buf[5];
        info_ptr->mod_time.second = buf[6];
        info_ptr->valid |= PNG_INFO_tIME;
    }
}

// tEXt and zTXt: keyword, zero, then the text (zTXt: a method byte and the
// compressed text, kept as it is stored).
void handle_text(png_structp png_ptr, png_infop info_ptr, png_uint_32 length, bool compressed) {
    if (!(png_ptr->mode & PNG_HAVE_IHDR)) png_error(png_ptr, compressed ? "Missing IHDR before zTXt" : "Missing IHDR before tEXt");
    if (png_ptr->mode & PNG_HAVE_IDAT) png_ptr->mode |= PNG_AFTER_IDAT;
    png_bytep key = readWholeChunk(png_ptr, length, compressed ? "zTXt" : "text");
    if (key == nullptr) return;
    // The scan ends at the zero after the keyword, or at the added one when the chunk has no
    // separator. In the second case text equals key + length, which is allowed for tEXt and leaves
    // an empty text.
    png_bytep text = key;
    while (*text) text++;
    png_size_t text_length = 0;
    if (text != key + length) {
        text++;
        if (compressed) {
            if (text == key + length) {
                png_warning(png_ptr, "Zero length zTXt chunk");
                std::free(key);
                return;
            }
            if (*text != 0) png_warning(png_ptr, "Unknown compression type in zTXt chunk");
            text++;
        }
        // For a zTXt of 10 bytes with the keyword "Note", the zero is at 4, the method at 5 and
        // the text at 6, so 4 bytes remain. A tEXt ending in its separator gives 0, with text on
        // the added zero.
        text_length = png_size_t(key + length - text);
    } else if (compressed) {
        png_warning(png_ptr, "Zero length zTXt chunk");
        std::free(key);
        return;
    }
    if (info_ptr == nullptr) {
        std::free(key);
        return;
    }
    // The array grows by 8 entries at a time. The result goes to a separate pointer first, so the
    // entries already stored survive when realloc fails.
    if (info_ptr->num_text >= info_ptr->max_text) {
        int max = info_ptr->max_text + 8;
        auto* grown = static_cast<png_textp>(std::realloc(info_ptr->text, size_t(max) * sizeof(png_text)));
        if (grown == nullptr) {
            png_warning(png_ptr, "Insufficient memory to store text chunk.");
            std::free(key);
            return;
        }
        info_ptr->text = grown;
        info_ptr->max_text = max;
    }
    // Taken after the growth, since realloc may have moved the array. The entry now owns the
    // buffer through key. Its text points into the same block and must not be freed separately.
    png_text& t = info_ptr->text[info_ptr->num_text++];
    t.compression = compressed ? PNG_TEXT_COMPRESSION_zTXt : PNG_TEXT_COMPRESSION_NONE;
    t.key = reinterpret_cast<png_charp>(key);
    t.text = reinterpret_cast<png_charp>(text);
    t.text_length = text_length;
}

bool isLetter(png_byte c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

bool lettersOnly(const png_byte* type) {
    return isLetter(type[0]) && isLetter(type[1]) && isLetter(type[2]) && isLetter(type[3]);
}

// After skipped the input is past the chunk and its CRC, and after resumed it is at the length
// field of a known chunk. With imageData and stop nothing has been taken beyond the type field.
enum class Unknown { skipped, imageData, resumed, stop };

// The names the header search accepts and the IDAT repair leaves alone. IHDR is not among them,
// although png_handle_known_chunk handles it, so a search does not land on one.
bool knownType(const png_byte* type) {
    static constexpr const char* known[] = {"IDAT", "IEND", "PLTE", "bKGD", "cHRM", "gAMA", "hIST",
                                            "iCCP", "oFFs", "pCAL", "pHYs", "sBIT", "sCAL", "sPLT",
                                            "sRGB", "tEXt", "tIME", "tRNS", "zTXt"};
    for (const char* name : known)
        if (isName(type, name)) return true;
    return false;
}

// After a chunk whose length runs past the input: the distance from the read
// position to the next header, at least `first` bytes ahead, of a chunk type
// the reader knows whose length fits in the input, searched within the
// look-ahead bound.
bool findKnownHeader(png_structp png_ptr, png_size_t first, png_size_t& at) {
    const uint64_t left = png_input_left(png_ptr);
    // 12 bytes are the smallest chunk: length, type and CRC with no data.
    if (left == UINT64_MAX || left < 12) return false;
    const png_size_t window = png_size_t(left < PNG_MAX_LOOKAHEAD ? left : PNG_MAX_LOOKAHEAD);
    // Positions an earlier search has already found empty are not searched
    // again, so that a run of damaged headers costs one pass over the input.
    const uint64_t base = png_ptr->bytes_requested;
    png_size_t start = first;
    const bool known_empty = base + first >= png_ptr->no_header_from && base + first < png_ptr->no_header_to;
    if (known_empty) start = png_size_t(png_ptr->no_header_to - base);
    // Looks ahead 64 KiB further at a time, so a header close by is found without pulling in the
    // whole window.
    constexpr png_size_t block = 1 << 16;
    for (png_size_t from = start; from + 12 <= window; from += block) {
        // The 12 extra bytes let a header that begins on the last position of the block be read
        // whole. The next block starts right after that position, so none is tried twice.
        const png_size_t to = window - from < block + 12 ? window : from + block + 12;
        // Asked for again for each block, as the pointer is good only until the next read.
        const png_byte* ahead = png_peek(png_ptr, 0, to);
        if (ahead == nullptr) return false;
        for (png_size_t o = from; o + 12 <= to && o < from + block; ++o) {
            if (!knownType(ahead + o + 4)) continue;
            // The comparison is made in 64 bits against the whole input left, not the window, so a
            // long chunk may end beyond the look-ahead bound.
            if (uint64_t(png_get_uint_32(ahead + o)) + 12 <= left - o) {
                at = o;
                return true;
            }
        }
    }
    // The last position with 12 bytes after it is window - 12, so the range ends one further on: a
    // window of 100 covers positions 0 to 88 and ends at 89.
    const uint64_t searched_to = base + (window > 11 ? window - 11 : 0);
    // A search that began inside the known range extends its end and keeps its start. Any other
    // search replaces the range, because the gap between the two has not been looked at.
    if (!known_empty) png_ptr->no_header_from = base + first;
    if (searched_to > png_ptr->no_header_to || !known_empty) png_ptr->no_header_to = searched_to;
    return false;
}

// A chunk of a type the reader does not know, with the input just after its
// type field. A name of four letters with a length that fits in the input
// is passed over by that length, CRC checked (a mismatch is reported and is
// no reason to stop). A damaged name is passed over the same way when its
// length leads to four letters where the next chunk's type would be; with
// `guess` a damaged or unknown critical name met where the image data
// should begin, over data that starts a zlib stream, is taken for the first
// IDAT, and a name of letters whose length runs past the input is passed
// over up to the next header of a chunk type the reader knows. Anything else
// stops, with the input left where it is.
Unknown passUnknown(png_structp png_ptr, png_uint_32 length, bool guess) {
    const bool letters = lettersOnly(png_ptr->chunk_name);
    const uint64_t left = png_input_left(png_ptr);
    bool plausible = false;
    if (letters) {
        // The 4 is the CRC, which must fit in the input as well as the data. The sum is made in 64
        // bits so that a length near 2^32 cannot wrap.
        plausible = left == UINT64_MAX ? length <= png_skip_bound(png_ptr) : uint64_t(length) + 4 <= left;
    } else if (guess) {
        png_byte next[4] = {};
        // The next type lies after the data, the 4 CRC bytes and the 4 bytes of the next length,
        // so a length of 10 looks at offset 18. The peek is refused when the input size is
        // unknown, and the damaged name then stops the reader.
        plausible = png_peek_data(png_ptr, next, png_size_t(length) + 8, 4) && lettersOnly(next);
    }
    if (!plausible) {
        // A name of letters with a length that cannot be right: reading goes
        // on from the next chunk the reader knows, when there is one.
        png_size_t at = 0;
        if (!letters || !guess || !findKnownHeader(png_ptr, 0, at)) return Unknown::stop;
        png_chunk_error(png_ptr, "Length past the end of the file; skipped to the next chunk");
        // Plain reads, since the CRC of the abandoned chunk will not be checked. The input ends up
        // at the length field of the header that was found.
        for (png_size_t n = at; n > 0;) {
            const png_size_t piece = n < png_ptr->zbuf_size ? n : png_ptr->zbuf_size;
            png_read_data(png_ptr, png_ptr->zbuf, piece);
            n -= piece;
        }
        return Unknown::resumed;
    }

    // The lowercase bit says something just when the name is intact. A damaged name counts as
    // possibly critical, so that a spoiled IDAT can still be recognised.
    const bool ancillary = letters && (png_ptr->chunk_name[0] & 0x20);
    // Two bytes are needed for the zlib header test. They are peeked and not read, so they stay in
    // the input as the start of the image data.
    if (guess && !ancillary && length >= 2 && (png_ptr->mode & PNG_HAVE_IHDR) && !(png_ptr->mode & PNG_HAVE_IDAT)) {
        png_byte head[2] = {};
        if (png_peek_data(png_ptr, head, 0, 2) && png_zlib_header(head[0], head[1])) {
            png_chunk_error(png_ptr, "Unknown chunk type taken as image data");
            return Unknown::imageData;
        }
    }
    png_crc_finish_unknown(png_ptr, length);
    return Unknown::skipped;
}

// A name IDAT may have become: not letters (with `strict`, only one byte
// away from IDAT), or one letter changed into a name the reader does not know.
bool damagedIdatName(const png_byte* name, bool strict = false) {
    int differ = 0;
    for (int i = 0; i < 4; ++i) differ += name[i] != png_IDAT[i];
    // IDAT itself gives 0 differences and so is not damaged. "IDAU" differs in one letter and is
    // no known type, so it counts. A name with an unprintable byte counts at once, unless strict
    // asks for the other three to match.
    if (!lettersOnly(name)) return !strict || differ == 1;
    return differ == 1 && !knownType(name);
}

png_uint_32 chunkCrc(const png_byte* name, const png_byte* data, png_uint_32 length) {
    // The second call carries on from the first, which gives the CRC over name and data together.
    // The reader's own running CRC is left alone, so a trial does not disturb it.
    return png_uint_32(crc32(crc32(0, name, 4), data, length));
}

// True when `length` bytes of data from the read position look like the
// chunk's whole data: the CRC after them matches it (under the chunk's name
// or under IDAT), or a chunk header follows them whose name is four letters
// or one byte away from IDAT or zeroed, or whose length in turn leads to
// four letters (the name of the one just after may be the damaged part), or
// the input ends with them. Also when that lies beyond the look-ahead bound
// and cannot be judged.
bool leadsToChunk(png_structp png_ptr, png_uint_32 length) {
    const uint64_t left = png_input_left(png_ptr);
    // Where the next header would begin: with 100 data bytes it is at 104, and its name at 108.
    const uint64_t next = uint64_t(length) + 4;
    // With an unknown size nothing can be peeked, so the length is given the benefit of the doubt.
    if (left == UINT64_MAX || next == left) return true;
    if (next + 8 > left) return false;
    if (next + 8 > PNG_MAX_LOOKAHEAD) return true;
    const png_byte* ahead = png_peek(png_ptr, 0, png_size_t(next) + 8);
    if (ahead == nullptr) return false;
    const png_byte* name = ahead + next + 4;
    // The cheap test on the name comes before the CRC sums, which run over the whole data.
    if (lettersOnly(name)) return true;
    const png_uint_32 stored = png_get_uint_32(ahead + length);
    // The CRC was made over the undamaged name, so it is tried with IDAT first, which proves the
    // length even when the name was spoiled. The stored name is tried only when it is a different
    // one.
    if (chunkCrc(png_IDAT, ahead, length) == stored) return true;
    if (!isName(png_ptr->chunk_name, "IDAT") && chunkCrc(png_ptr->chunk_name, ahead, length) == stored) return true;
    if (damagedIdatName(name, true) || std::memcmp(name, "\0\0\0\0", 4) == 0) return true;
    // Steps over the next chunk: its 8 header bytes, its data and its CRC. With 100 bytes here and
    // 50 there, the header after it is at 104 + 8 + 50 + 4 = 166 and its type at 170.
    const uint64_t after = next + 8 + uint64_t(png_get_uint_32(ahead + next)) + 4;
    if (after == left) return true;
    png_byte type[4] = {};
    return after + 8 <= left && after + 8 <= PNG_MAX_LOOKAHEAD &&
           png_peek_data(png_ptr, type, png_size_t(after) + 4, 4) && lettersOnly(type);
}

void renameIdat(png_structp png_ptr) {
    // The running CRC already contains the damaged name, so it is begun again over IDAT. Otherwise
    // the CRC stored in the file could not match.
    std::memcpy(png_ptr->chunk_name, png_IDAT, 4);
    png_reset_crc(png_ptr);
    png_calculate_crc(png_ptr, png_ptr->chunk_name, 4);
}

}  // namespace

png_image_chunk png_judge_image_chunk(png_structp png_ptr, png_uint_32& length) {
    const bool idat = isName(png_ptr->chunk_name, "IDAT");
    if (!idat && !damagedIdatName(png_ptr->chunk_name)) return png_image_chunk::other;
    const png_image_chunk unrepaired = idat ? png_image_chunk::idat : png_image_chunk::other;
    // Needed before the call below, since leadsToChunk answers true for an unknown size and a
    // damaged name would then be taken for IDAT without any evidence.
    if (png_input_left(png_ptr) == UINT64_MAX) return unrepaired;
    if (leadsToChunk(png_ptr, length)) {
        if (idat) return png_image_chunk::idat;
        png_error(png_ptr, "IDAT chunk type damaged; chunk read as image data");
        renameIdat(png_ptr);
        return png_image_chunk::repaired;
    }
    // The data and CRC end 4 bytes before the next header.
    png_size_t at = 0;
    // The search starts 4 bytes ahead because the CRC of this chunk must lie before the next
    // header.
    if (!findKnownHeader(png_ptr, 4, at)) return unrepaired;
    png_error(png_ptr, "IDAT chunk header damaged; data read up to the next chunk");
    renameIdat(png_ptr);
    // A header found 500 bytes ahead gives a length of 496. The look-ahead bound keeps the
    // distance well within 32 bits.
    length = png_uint_32(at - 4);
    return png_image_chunk::repaired;
}

// Must be called with the input just after the type field. On false nothing more has been read, so
// the caller can still decide what to do with the data.
bool png_handle_known_chunk(png_structp png_ptr, png_infop info_ptr, png_uint_32 length) {
    const png_byte* n = png_ptr->chunk_name;
    if (isName(n, "IHDR")) handle_IHDR(png_ptr, info_ptr, length);
    else if (isName(n, "IEND")) handle_IEND(png_ptr, info_ptr, length);
    else if (isName(n, "PLTE")) handle_PLTE(png_ptr, info_ptr, length);
    else if (isName(n, "bKGD")) handle_bKGD(png_ptr, info_ptr, length);
    else if (isName(n, "cHRM")) handle_cHRM(png_ptr, info_ptr, length);
    else if (isName(n, "gAMA")) handle_gAMA(png_ptr, info_ptr, length);
    else if (isName(n, "hIST")) handle_hIST(png_ptr, info_ptr, length);
    else if (isName(n, "oFFs")) handle_oFFs(png_ptr, info_ptr, length);
    else if (isName(n, "pCAL"))
        handle_raw(png_ptr, info_ptr, length, "pCAL", PNG_INFO_pCAL, &png_info::pcal_data, &png_info::pcal_length, true);
    else if (isName(n, "pHYs")) handle_pHYs(png_ptr, info_ptr, length);
    else if (isName(n, "sBIT")) handle_sBIT(png_ptr, info_ptr, length);
    else if (isName(n, "sCAL")) handle_sCAL(png_ptr, info_ptr, length);
    else if (isName(n, "sPLT"))
        handle_raw(png_ptr, info_ptr, length, "sPLT", PNG_INFO_sPLT, &png_info::splt_data, &png_info::splt_length, true);
    else if (isName(n, "sRGB")) handle_sRGB(png_ptr, info_ptr, length);
    else if (isName(n, "iCCP")) handle_iCCP(png_ptr, info_ptr, length);
    else if (isName(n, "tEXt")) handle_text(png_ptr, info_ptr, length, false);
    else if (isName(n, "tIME")) handle_tIME(png_ptr, info_ptr, length);
    else if (isName(n, "tRNS")) handle_tRNS(png_ptr, info_ptr, length);
    else if (isName(n, "zTXt")) handle_text(png_ptr, info_ptr, length, true);
    else return false;
    return true;
}

void png_read_info(png_structp png_ptr, png_infop info_ptr) {
    if (png_ptr == nullptr || info_ptr == nullptr) return;
    // The client may have read part of the signature itself. With 3 bytes checked already, the
    // other 5 are read into signature[3] onwards.
    if (png_ptr->sig_bytes < 8) {
        png_size_t num_checked = png_ptr->sig_bytes;
        png_size_t num_to_check = 8 - num_checked;
        png_read_data(png_ptr, &info_ptr->signature[num_checked], num_to_check);
        png_ptr->sig_bytes = 8;
        if (png_sig_cmp(info_ptr->signature, num_checked, num_to_check)) {
            // A mismatch within the first four bytes means another kind of file. If those match,
            // the damage lies in the line-end bytes after them, which a text-mode transfer
            // changes.
            if (num_checked < 4 && png_sig_cmp(info_ptr->signature, num_checked, 4 - num_checked))
                png_error(png_ptr, "Not a PNG file");
            else
                png_error(png_ptr, "PNG file corrupted by ASCII conversion");
        }
        if (num_checked < 3) png_ptr->mode |= PNG_HAVE_PNG_SIGNATURE;
    }

    // Errors reported before the loop, such as a bad signature, do not count towards its limit.
    const png_uint_32 errors_at_start = png_ptr->error_count;
    for (;;) {
        png_byte chunk_length[4] = {};
        png_read_data(png_ptr, chunk_length, 4);
        png_uint_32 length = png_get_uint_32(chunk_length);
        // The CRC covers type and data but not the length, so it restarts between the two reads.
        png_reset_crc(png_ptr);
        png_crc_read(png_ptr, png_ptr->chunk_name, 4);

        if (isName(png_ptr->chunk_name, "IDAT")) {
            if (png_ptr->mode & PNG_AFTER_IDAT) png_ptr->mode |= PNG_HAVE_CHUNK_AFTER_IDAT;
            if (!(png_ptr->mode & PNG_HAVE_IHDR))
                png_error(png_ptr, "Missing IHDR before IDAT");
            else if (png_ptr->color_type == PNG_COLOR_TYPE_PALETTE && !(png_ptr->mode & PNG_HAVE_PLTE))
                png_error(png_ptr, "Missing PLTE before IDAT");
            // The loop ends with the input at the first byte of image data, and idat_size says how
            // much of it this chunk holds.
            png_ptr->idat_size = length;
            png_ptr->mode |= PNG_HAVE_IDAT;
            break;
        }
        if (!png_handle_known_chunk(png_ptr, info_ptr, length)) {
            const Unknown what = passUnknown(png_ptr, length, true);
            // A chunk that cannot be passed over ends the header; its data stays unread.
            if (what == Unknown::stop) return;
            if (what == Unknown::imageData) {
                // From here on the chunk is treated as an ordinary first IDAT, with the input at
                // its data just as after the break above.
                std::memcpy(png_ptr->chunk_name, "IDAT", 4);
                png_ptr->idat_size = length;
                png_ptr->mode |= PNG_HAVE_IDAT;
                return;
            }
        }
        // A reader that has run dry keeps handing out the same bytes; give up
        // once the errors pile up rather than loop on them.
        if (png_ptr->error_count - errors_at_start > kChunkLoopErrors) return;
    }
}

void png_read_end(png_structp png_ptr, png_infop info_ptr, png_uint_32 length_limit) {
    if (png_ptr == nullptr) return;
    png_crc_finish(png_ptr, 0);  // the CRC of the last IDAT chunk
    // Taken after the CRC above, so those 4 bytes do not count against the limit.
    const uint64_t start = png_ptr->bytes_requested;
    const png_uint_32 errors_at_start = png_ptr->error_count;
    do {
        // The 8 bytes are the next length and type. With a limit of 100, a total of 92 still
        // allows another header and 93 does not.
        if (length_limit != 0xffffffffu && png_ptr->bytes_requested - start + 8 > length_limit) return;
        png_byte chunk_length[4] = {};
        png_read_data(png_ptr, chunk_length, 4);
        png_uint_32 length = png_get_uint_32(chunk_length);
        png_reset_crc(png_ptr);
        png_crc_read(png_ptr, png_ptr->chunk_name, 4);
        // The chunk's header has been consumed, but its data stays unread.
        if (length > length_limit) return;

        if (isName(png_ptr->chunk_name, "IDAT")) {
            // Zero-length IDATs are allowed after the last IDAT, but not after other chunks.
            if (length > 0 || (png_ptr->mode & PNG_HAVE_CHUNK_AFTER_IDAT))
                png_error(png_ptr, "Too many IDAT's found");
            // Leftover image data is not decoded here; it is passed over and its CRC checked.
            png_crc_finish(png_ptr, length);
        } else {
            png_ptr->mode |= PNG_HAVE_CHUNK_AFTER_IDAT;
            if (!png_handle_known_chunk(png_ptr, info_ptr, length)) {
                // Passed over only when its data and CRC stay within the limit.
                if (length_limit != 0xffffffffu && png_ptr->bytes_requested - start + length + 4 > length_limit) return;
                // Without guess the outcome is skipped or stop: after the picture no chunk is
                // taken for image data and no search for a later header is made.
                if (passUnknown(png_ptr, length, false) == Unknown::stop) return;
            }
        }
        if (png_ptr->error_count - errors_at_start > kChunkLoopErrors) return;
    } while (!(png_ptr->mode & PNG_HAVE_IEND));
}

}  // namespace zol
