// Chunk CRCs and the reads that feed them, with the skip bound: a chunk is
// never skipped past more than 32 bytes per pixel of the header's size.
#include <cstring>

#include "codecs/png/png_internal.h"

namespace zol {

png_uint_32 png_get_uint_32(const png_byte* buf) {
    return (png_uint_32(buf[0]) << 24) | (png_uint_32(buf[1]) << 16) | (png_uint_32(buf[2]) << 8) | buf[3];
}

png_uint_16 png_get_uint_16(const png_byte* buf) { return png_uint_16((buf[0] << 8) | buf[1]); }

png_int_32 png_get_int_32(const png_byte* buf) { return png_int_32(png_get_uint_32(buf)); }

void png_reset_crc(png_structp png_ptr) { png_ptr->crc = png_uint_32(crc32(0, Z_NULL, 0)); }

void png_calculate_crc(png_structp png_ptr, png_bytep ptr, png_size_t length) {
    int need_crc = 1;
    if (png_ptr->chunk_name[0] & 0x20) {  // ancillary
        if ((png_ptr->flags & (PNG_FLAG_CRC_ANCILLARY_USE | PNG_FLAG_CRC_ANCILLARY_NOWARN)) ==
            (PNG_FLAG_CRC_ANCILLARY_USE | PNG_FLAG_CRC_ANCILLARY_NOWARN))
            need_crc = 0;
    } else if (png_ptr->flags & PNG_FLAG_CRC_CRITICAL_IGNORE) {
        need_crc = 0;
    }
    while (need_crc && length > 0) {
        uInt n = length > 0x40000000u ? 0x40000000u : uInt(length);
        png_ptr->crc = png_uint_32(crc32(png_ptr->crc, ptr, n));
        ptr += n;
        length -= n;
    }
}

void png_crc_read(png_structp png_ptr, png_bytep buf, png_size_t length) {
    png_read_data(png_ptr, buf, length);
    png_calculate_crc(png_ptr, buf, length);
}

png_uint_32 png_skip_bound(png_structp png_ptr) {
    return png_uint_32(32u * png_ptr->width * png_ptr->height);  // 32-bit arithmetic on purpose
}

namespace {

int finishWithin(png_structp png_ptr, png_uint_32 skip, uint64_t bound) {
    if (skip > bound) return 1;
    png_size_t istop = png_ptr->zbuf_size;
    png_size_t i;
    for (i = skip; i > istop; i -= istop) png_crc_read(png_ptr, png_ptr->zbuf, png_ptr->zbuf_size);
    if (i) png_crc_read(png_ptr, png_ptr->zbuf, i);

    if (png_crc_error(png_ptr)) {
        if (((png_ptr->chunk_name[0] & 0x20) && !(png_ptr->flags & PNG_FLAG_CRC_ANCILLARY_NOWARN)) ||
            (!(png_ptr->chunk_name[0] & 0x20) && (png_ptr->flags & PNG_FLAG_CRC_CRITICAL_USE)))
            png_chunk_warning(png_ptr, "CRC error");
        else
            png_chunk_error(png_ptr, "CRC error");
        return 1;
    }
    return 0;
}

}  // namespace

int png_crc_finish(png_structp png_ptr, png_uint_32 skip) { return finishWithin(png_ptr, skip, png_skip_bound(png_ptr)); }

int png_crc_finish_unknown(png_structp png_ptr, png_uint_32 skip) {
    const uint64_t left = png_input_left(png_ptr);
    if (left == UINT64_MAX) return finishWithin(png_ptr, skip, png_skip_bound(png_ptr));
    // The CRC follows the data, so the data may take all but 4 bytes.
    return left < 4 ? 1 : finishWithin(png_ptr, skip, left - 4);
}

int png_crc_error(png_structp png_ptr) {
    png_byte crc_bytes[4] = {};
    int need_crc = 1;
    if (png_ptr->chunk_name[0] & 0x20) {
        if ((png_ptr->flags & (PNG_FLAG_CRC_ANCILLARY_USE | PNG_FLAG_CRC_ANCILLARY_NOWARN)) ==
            (PNG_FLAG_CRC_ANCILLARY_USE | PNG_FLAG_CRC_ANCILLARY_NOWARN))
            need_crc = 0;
    } else if (png_ptr->flags & PNG_FLAG_CRC_CRITICAL_IGNORE) {
        need_crc = 0;
    }
    png_read_data(png_ptr, crc_bytes, 4);
    if (need_crc) return png_get_uint_32(crc_bytes) != png_ptr->crc;
    return 0;
}

void png_set_crc_action(png_structp png_ptr, int crit_action, int ancil_action) {
    if (png_ptr == nullptr) return;
    switch (crit_action) {
        case PNG_CRC_NO_CHANGE:
            break;
        case PNG_CRC_WARN_USE:
            png_ptr->flags &= ~(PNG_FLAG_CRC_CRITICAL_USE | PNG_FLAG_CRC_CRITICAL_IGNORE);
            png_ptr->flags |= PNG_FLAG_CRC_CRITICAL_USE;
            break;
        case PNG_CRC_QUIET_USE:
            png_ptr->flags &= ~(PNG_FLAG_CRC_CRITICAL_USE | PNG_FLAG_CRC_CRITICAL_IGNORE);
            png_ptr->flags |= PNG_FLAG_CRC_CRITICAL_USE | PNG_FLAG_CRC_CRITICAL_IGNORE;
            break;
        case PNG_CRC_WARN_DISCARD:
            png_warning(png_ptr, "Can't discard critical data on CRC error.");
            [[fallthrough]];
        default:
            png_ptr->flags &= ~(PNG_FLAG_CRC_CRITICAL_USE | PNG_FLAG_CRC_CRITICAL_IGNORE);
            break;
    }
    switch (ancil_action) {
        case PNG_CRC_NO_CHANGE:
            break;
        case PNG_CRC_WARN_USE:
            png_ptr->flags &= ~(PNG_FLAG_CRC_ANCILLARY_USE | PNG_FLAG_CRC_ANCILLARY_NOWARN);
            png_ptr->flags |= PNG_FLAG_CRC_ANCILLARY_USE;
            break;
        case PNG_CRC_QUIET_USE:
            png_ptr->flags &= ~(PNG_FLAG_CRC_ANCILLARY_USE | PNG_FLAG_CRC_ANCILLARY_NOWARN);
            png_ptr->flags |= PNG_FLAG_CRC_ANCILLARY_USE | PNG_FLAG_CRC_ANCILLARY_NOWARN;
            break;
        case PNG_CRC_ERROR_QUIT:
            png_ptr->flags &= ~(PNG_FLAG_CRC_ANCILLARY_USE | PNG_FLAG_CRC_ANCILLARY_NOWARN);
            png_ptr->flags |= PNG_FLAG_CRC_ANCILLARY_NOWARN;
            break;
        default:
            png_ptr->flags &= ~(PNG_FLAG_CRC_ANCILLARY_USE | PNG_FLAG_CRC_ANCILLARY_NOWARN);
            break;
    }
}

}  // namespace zol
