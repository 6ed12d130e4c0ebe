// The marker reader of decompression: finds the markers of the stream,
// hands each to its segment routine and keeps what the segments carry
// (tables, frame and scan parameters, JFIF and Adobe information) in the
// decompression object.
//
// It is built for damaged streams. Until an SOI has been accepted, markers
// are looked for in two-byte steps; a segment routine that rejects its
// segment returns without consuming anything, so the next search starts
// again right after the marker code; an EOI ends the image only once a DHT
// or SOS has been seen since the last accepted EOI; and reading always ends
// when the data source has run out, whether or not it says so through
// endOfDataFlag.
#include <climits>
#include <cstdint>
#include <cstring>

#include "codecs/jpeg/jpeg_internal.h"

namespace zol {

namespace {

enum : int {
    M_TEM = 0x01,
    M_SOF0 = 0xC0,
    M_SOF1 = 0xC1,
    M_SOF2 = 0xC2,
    M_DHT = 0xC4,
    M_DAC = 0xCC,
    M_RST0 = 0xD0,
    M_RST7 = 0xD7,
    M_SOI = 0xD8,
    M_EOI = 0xD9,
    M_SOS = 0xDA,
    M_DQT = 0xDB,
    M_DNL = 0xDC,
    M_DRI = 0xDD,
    M_APP0 = 0xE0,
    M_APP14 = 0xEE,
    M_APP15 = 0xEF,
    M_COM = 0xFE,
};

// Bytes of an APP0 or APP14 segment that the examine routine looks at.
constexpr unsigned appnLookAhead = 14;
// The fixed part of a JFIF APP0 segment and of an Adobe APP14 segment.
constexpr unsigned jfifHeaderLength = 14;
constexpr unsigned adobeHeaderLength = 12;

// Refills in a row that hand out nothing but 0xFF 0xD9 after which the
// source counts as exhausted even though it never set endOfDataFlag.
constexpr int exhaustedAfterRefills = 2;

struct MarkerReader {
    jpeg_marker_reader pub;

    jpeg_marker_parser_method process_COM;
    jpeg_marker_parser_method process_APPn[16];

    // Entries of cinfo->comp_info; the table grows when a frame header
    // names more components than it holds.
    int comp_info_capacity;

    // Where the last refill that delivered only 0xFF 0xD9 put those two
    // bytes (as an address, never dereferenced), and how many such refills
    // came one straight after the other.
    uintptr_t last_eoi_only_refill;
    int eoi_only_refills;
};

MarkerReader& readerOf(j_decompress_ptr cinfo) { return *reinterpret_cast<MarkerReader*>(cinfo->marker); }

// Notes one refill of the source: a source that keeps handing out only the
// end-of-image marker, each time after the previous one was read through,
// has no data left, and is then treated as one that set endOfDataFlag.
void noteRefill(j_decompress_ptr cinfo, const JOCTET* consumedTo) {
    MarkerReader& reader = readerOf(cinfo);
    const jpeg_source_mgr& src = *cinfo->src;
    const bool eoiOnly = src.bytes_in_buffer == 2 && src.next_input_byte[0] == 0xFF && src.next_input_byte[1] == M_EOI;
    if (!eoiOnly) {
        reader.eoi_only_refills = 0;
        reader.last_eoi_only_refill = 0;
        return;
    }
    const bool follows = reader.last_eoi_only_refill != 0 &&
                         reinterpret_cast<uintptr_t>(consumedTo) == reader.last_eoi_only_refill + 2;
    if (!follows) {
        reader.eoi_only_refills = 1;
    } else if (reader.eoi_only_refills < INT_MAX) {
        ++reader.eoi_only_refills;
    }
    reader.last_eoi_only_refill = reinterpret_cast<uintptr_t>(src.next_input_byte);
    if (reader.eoi_only_refills >= exhaustedAfterRefills) cinfo->endOfDataFlag = 1;
}

// Reads the source through a local copy of its position. Nothing counts as
// consumed until commit(): a routine that gives up just returns, which
// leaves the source where the routine found it, or at the start of the
// buffer that a refill brought in meanwhile.
class Input {
public:
    explicit Input(j_decompress_ptr cinfo)
        : cinfo_(cinfo), src_(*cinfo->src), next_(src_.next_input_byte), left_(src_.bytes_in_buffer) {}

    bool byte(int& value) {
        if (left_ == 0 && !refill()) return false;
        --left_;
        value = *next_++;
        return true;
    }

    bool twoBytes(INT32& value) {
        int high = 0;
        int low = 0;
        if (!byte(high) || !byte(low)) return false;
        value = (high << 8) + low;
        return true;
    }

    void commit() const {
        src_.next_input_byte = next_;
        src_.bytes_in_buffer = left_;
    }

private:
    bool refill() {
        const JOCTET* consumedTo = next_;
        if (!src_.fill_input_buffer || !src_.fill_input_buffer(cinfo_)) return false;
        next_ = src_.next_input_byte;
        left_ = src_.bytes_in_buffer;
        if (left_ == 0 || !next_) return false;  // a source that delivered nothing
        noteRefill(cinfo_, consumedTo);
        return true;
    }

    j_decompress_ptr cinfo_;
    jpeg_source_mgr& src_;
    const JOCTET* next_;
    size_t left_;
};

void countTablesAndScans(j_decompress_ptr cinfo, int weight) {
    if (cinfo->tables_and_scans_seen <= INT_MAX - weight) cinfo->tables_and_scans_seen += weight;
}

// ---------------------------------------------------------------- searches

// The search used until an SOI is accepted: byte pairs, not overlapping,
// until one is 0xFF followed by anything but 0xD9. Once the source has run
// out, the second byte of the pair just read is the marker.
boolean first_marker(j_decompress_ptr cinfo) {
    Input in(cinfo);
    int c1 = 0;
    int c2 = 0;
    if (!in.byte(c1) || !in.byte(c2)) return 0;
    in.commit();
    while (c1 != 0xFF || c2 == M_EOI) {
        if (!in.byte(c1) || !in.byte(c2)) return 0;
        in.commit();
        if (cinfo->endOfDataFlag) break;
    }
    cinfo->unread_marker = c2;
    return 1;
}

// The ordinary search: skip to an 0xFF, swallow fill bytes, pass over
// stuffed zeros. Skipped bytes are reported as extraneous data.
boolean next_marker(j_decompress_ptr cinfo) {
    MarkerReader& reader = readerOf(cinfo);
    Input in(cinfo);
    int c = 0;
    for (;;) {
        if (!in.byte(c)) return 0;
        while (c != 0xFF) {
            ++reader.pub.discarded_bytes;
            in.commit();
            if (!in.byte(c)) return 0;
        }
        do {
            if (!in.byte(c)) return 0;
        } while (c == 0xFF);
        if (c != 0) break;
        reader.pub.discarded_bytes += 2;
        in.commit();
    }
    if (reader.pub.discarded_bytes != 0) {
        jpegWarn(cinfo, JWRN_EXTRANEOUS_DATA, reader.pub.discarded_bytes, c);
        reader.pub.discarded_bytes = 0;
    }
    cinfo->unread_marker = c;
    in.commit();
    return 1;
}

// ---------------------------------------------------------------- segments

bool inHeader(j_decompress_ptr cinfo) { return cinfo->global_state == DSTATE_INHEADER; }

boolean get_soi(j_decompress_ptr cinfo) {
    MarkerReader& reader = readerOf(cinfo);
    jpegTrace(cinfo, 1, JTRC_SOI);
    if (reader.pub.saw_SOI && !inHeader(cinfo)) return 0;
    for (int i = 0; i < NUM_ARITH_TBLS; ++i) {
        cinfo->arith_dc_L[i] = 0;
        cinfo->arith_dc_U[i] = 1;
        cinfo->arith_ac_K[i] = 5;
    }
    cinfo->restart_interval = 0;
    cinfo->jpeg_color_space = JCS_UNKNOWN;
    cinfo->CCIR601_sampling = 0;
    cinfo->saw_JFIF_marker = 0;
    cinfo->JFIF_major_version = 1;
    cinfo->JFIF_minor_version = 1;
    cinfo->density_unit = 0;
    cinfo->X_density = 1;
    cinfo->Y_density = 1;
    cinfo->saw_Adobe_marker = 0;
    cinfo->Adobe_transform = 0;
    reader.pub.saw_SOI = 1;
    return 1;
}

// Makes room in the component table for count components.
bool reserveComponents(j_decompress_ptr cinfo, int count) {
    MarkerReader& reader = readerOf(cinfo);
    if (cinfo->comp_info && count <= reader.comp_info_capacity) return true;
    const size_t bytes = static_cast<size_t>(count) * sizeof(jpeg_component_info);
    auto* table = static_cast<jpeg_component_info*>(
        cinfo->mem->alloc_small(reinterpret_cast<j_common_ptr>(cinfo), JPOOL_IMAGE, bytes));
    if (!table) return false;
    jzero_far(table, bytes);
    cinfo->comp_info = table;
    reader.comp_info_capacity = count;
    return true;
}

boolean get_sof(j_decompress_ptr cinfo, bool progressive) {
    MarkerReader& reader = readerOf(cinfo);
    // Once decoding has begun the frame is fixed: a frame header then is
    // read and traced, but changes nothing.
    const bool duplicate = reader.pub.saw_SOF && !inHeader(cinfo);
    if (!duplicate) {
        cinfo->progressive_mode = progressive;
        cinfo->arith_code = 0;
    }
    Input in(cinfo);
    INT32 length = 0;
    int precision = 0;
    INT32 height = 0;
    INT32 width = 0;
    int count = 0;
    if (!in.twoBytes(length) || !in.byte(precision) || !in.twoBytes(height) || !in.twoBytes(width) || !in.byte(count)) {
        return 0;
    }
    length -= 8;
    jpegTrace(cinfo, 1, JTRC_SOF, cinfo->unread_marker, width, height, count);
    if (duplicate) return 0;
    // The table always holds num_components entries, even when the header
    // is then rejected.
    if (count > 0 && !reserveComponents(cinfo, count)) return 0;
    cinfo->data_precision = precision;
    cinfo->image_height = static_cast<JDIMENSION>(height);
    cinfo->image_width = static_cast<JDIMENSION>(width);
    cinfo->num_components = count;
    if (height <= 0 || width <= 0 || count <= 0) return 0;
    if (length != count * 3) return 0;

    jpeg_component_info* compptr = cinfo->comp_info;
    for (int ci = 0; ci < count; ++ci, ++compptr) {
        int id = 0;
        int factors = 0;
        int table = 0;
        if (!in.byte(id) || !in.byte(factors) || !in.byte(table)) return 0;
        compptr->component_index = ci;
        compptr->component_id = id;
        compptr->h_samp_factor = (factors >> 4) & 15;
        compptr->v_samp_factor = factors & 15;
        compptr->quant_tbl_no = table;
        jpegTrace(cinfo, 1, JTRC_SOF_COMPONENT, id, compptr->h_samp_factor, compptr->v_samp_factor, table);
    }
    reader.pub.saw_SOF = 1;
    in.commit();
    return 1;
}

// The scan header is kept in locals and goes into the object only once
// the whole segment has been read and found good.
boolean get_sos(j_decompress_ptr cinfo) {
    MarkerReader& reader = readerOf(cinfo);
    if (!reader.pub.saw_SOF || !cinfo->comp_info) return 0;
    Input in(cinfo);
    INT32 length = 0;
    int n = 0;
    if (!in.twoBytes(length) || !in.byte(n)) return 0;
    jpegTrace(cinfo, 1, JTRC_SOS, n);
    if (length != n * 2 + 6 || n < 1 || n > MAX_COMPS_IN_SCAN) return 0;

    jpeg_component_info* chosen[MAX_COMPS_IN_SCAN] = {};
    int dc[MAX_COMPS_IN_SCAN] = {};
    int ac[MAX_COMPS_IN_SCAN] = {};
    const int frameComponents =
        cinfo->num_components < reader.comp_info_capacity ? cinfo->num_components : reader.comp_info_capacity;
    for (int i = 0; i < n; ++i) {
        int selector = 0;
        int tables = 0;
        if (!in.byte(selector) || !in.byte(tables)) return 0;
        for (int ci = 0; ci < frameComponents; ++ci) {
            if (cinfo->comp_info[ci].component_id == selector) {
                chosen[i] = &cinfo->comp_info[ci];
                break;
            }
        }
        if (!chosen[i]) return 0;
        dc[i] = (tables >> 4) & 15;
        ac[i] = tables & 15;
        jpegTrace(cinfo, 1, JTRC_SOS_COMPONENT, selector, dc[i], ac[i]);
    }
    int ss = 0;
    int se = 0;
    int approximation = 0;
    if (!in.byte(ss) || !in.byte(se) || !in.byte(approximation)) return 0;
    const int ah = (approximation >> 4) & 15;
    const int al = approximation & 15;
    jpegTrace(cinfo, 1, JTRC_SOS_PARAMS, ss, se, ah, al);

    cinfo->comps_in_scan = n;
    for (int i = 0; i < n; ++i) {
        cinfo->cur_comp_info[i] = chosen[i];
        chosen[i]->dc_tbl_no = dc[i];
        chosen[i]->ac_tbl_no = ac[i];
    }
    cinfo->Ss = ss;
    cinfo->Se = se;
    cinfo->Ah = ah;
    cinfo->Al = al;
    reader.pub.next_restart_num = 0;
    ++cinfo->input_scan_number;
    in.commit();
    return 1;
}

// Each table goes into the object as soon as it has been read in full, so
// a fault later in the segment keeps the tables before it.
boolean get_dht(j_decompress_ptr cinfo) {
    Input in(cinfo);
    INT32 length = 0;
    if (!in.twoBytes(length)) return 0;
    length -= 2;
    while (length > 16) {
        int index = 0;
        if (!in.byte(index)) return 0;
        jpegTrace(cinfo, 1, JTRC_DHT, index);
        UINT8 bits[17] = {};
        UINT8 huffval[256] = {};
        int count = 0;
        for (int i = 1; i <= 16; ++i) {
            int b = 0;
            if (!in.byte(b)) return 0;
            bits[i] = static_cast<UINT8>(b);
            count += b;
        }
        length -= 1 + 16;
        jpegTrace(cinfo, 2, JTRC_HUFFBITS, bits[1], bits[2], bits[3], bits[4], bits[5], bits[6], bits[7], bits[8]);
        jpegTrace(cinfo, 2, JTRC_HUFFBITS, bits[9], bits[10], bits[11], bits[12], bits[13], bits[14], bits[15],
                  bits[16]);
        if (count > 256 || count > length) return 0;
        for (int i = 0; i < count; ++i) {
            int v = 0;
            if (!in.byte(v)) return 0;
            huffval[i] = static_cast<UINT8>(v);
        }
        length -= count;

        const bool ac = (index & 0x10) != 0;
        const int number = ac ? index - 0x10 : index;
        if (number < 0 || number >= NUM_HUFF_TBLS) return 0;
        JHUFF_TBL*& table = ac ? cinfo->ac_huff_tbl_ptrs[number] : cinfo->dc_huff_tbl_ptrs[number];
        if (!table) table = jpeg_alloc_huff_table(reinterpret_cast<j_common_ptr>(cinfo));
        if (!table) return 0;
        std::memcpy(table->bits, bits, sizeof(table->bits));
        std::memcpy(table->huffval, huffval, sizeof(table->huffval));
    }
    if (length != 0) return 0;
    in.commit();
    return 1;
}

boolean get_dqt(j_decompress_ptr cinfo) {
    Input in(cinfo);
    INT32 length = 0;
    if (!in.twoBytes(length)) return 0;
    length -= 2;
    while (length > 0) {
        int n = 0;
        if (!in.byte(n)) return 0;
        const int precision = n >> 4;
        n &= 0x0F;
        jpegTrace(cinfo, 1, JTRC_DQT, n, precision);
        if (n >= NUM_QUANT_TBLS) return 0;
        UINT16 values[DCTSIZE2] = {};
        for (int i = 0; i < DCTSIZE2; ++i) {
            INT32 v = 0;
            if (precision) {
                if (!in.twoBytes(v)) return 0;
            } else {
                int b = 0;
                if (!in.byte(b)) return 0;
                v = b;
            }
            values[jpeg_natural_order[i]] = static_cast<UINT16>(v);
        }
        JQUANT_TBL*& table = cinfo->quant_tbl_ptrs[n];
        if (!table) table = jpeg_alloc_quant_table(reinterpret_cast<j_common_ptr>(cinfo));
        if (!table) return 0;
        std::memcpy(table->quantval, values, sizeof(table->quantval));
        if (cinfo->err->trace_level >= 2) {
            for (int i = 0; i < DCTSIZE2; i += 8) {
                const UINT16* q = table->quantval + i;
                jpegTrace(cinfo, 2, JTRC_QUANTVALS, q[0], q[1], q[2], q[3], q[4], q[5], q[6], q[7]);
            }
        }
        length -= DCTSIZE2 + 1;
        if (precision) length -= DCTSIZE2;
    }
    if (length != 0) return 0;
    in.commit();
    return 1;
}

boolean get_dri(j_decompress_ptr cinfo) {
    Input in(cinfo);
    INT32 length = 0;
    INT32 interval = 0;
    if (!in.twoBytes(length)) return 0;
    if (length != 4) return 0;
    if (!in.twoBytes(interval)) return 0;
    jpegTrace(cinfo, 1, JTRC_DRI, interval);
    cinfo->restart_interval = static_cast<unsigned int>(interval);
    in.commit();
    return 1;
}

void examine_app0(j_decompress_ptr cinfo, const JOCTET* data, unsigned datalen, INT32 remaining) {
    INT32 totallen = static_cast<INT32>(datalen) + remaining;
    if (datalen >= jfifHeaderLength && data[0] == 0x4A && data[1] == 0x46 && data[2] == 0x49 && data[3] == 0x46 &&
        data[4] == 0) {
        // "JFIF"
        cinfo->saw_JFIF_marker = 1;
        cinfo->JFIF_major_version = data[5];
        cinfo->JFIF_minor_version = data[6];
        cinfo->density_unit = data[7];
        cinfo->X_density = static_cast<UINT16>((data[8] << 8) + data[9]);
        cinfo->Y_density = static_cast<UINT16>((data[10] << 8) + data[11]);
        if (cinfo->JFIF_major_version != 1) {
            jpegWarn(cinfo, JWRN_JFIF_MAJOR, cinfo->JFIF_major_version, cinfo->JFIF_minor_version);
        }
        jpegTrace(cinfo, 1, JTRC_JFIF, cinfo->JFIF_major_version, cinfo->JFIF_minor_version, cinfo->X_density,
                  cinfo->Y_density, cinfo->density_unit);
        if (data[12] | data[13]) jpegTrace(cinfo, 1, JTRC_JFIF_THUMBNAIL, data[12], data[13]);
        totallen -= static_cast<INT32>(jfifHeaderLength);
        if (totallen != static_cast<INT32>(data[12]) * static_cast<INT32>(data[13]) * 3) {
            jpegTrace(cinfo, 1, JTRC_JFIF_BADTHUMBNAILSIZE, totallen);
        }
    } else if (datalen >= 6 && data[0] == 0x4A && data[1] == 0x46 && data[2] == 0x58 && data[3] == 0x58 &&
               data[4] == 0) {
        // "JFXX"
        switch (data[5]) {
        case 0x10: jpegTrace(cinfo, 1, JTRC_THUMB_JPEG, totallen); break;
        case 0x11: jpegTrace(cinfo, 1, JTRC_THUMB_PALETTE, totallen); break;
        case 0x13: jpegTrace(cinfo, 1, JTRC_THUMB_RGB, totallen); break;
        default: jpegTrace(cinfo, 1, JTRC_JFIF_EXTENSION, data[5], totallen); break;
        }
    } else {
        jpegTrace(cinfo, 1, JTRC_APP0, totallen);
    }
}

void examine_app14(j_decompress_ptr cinfo, const JOCTET* data, unsigned datalen, INT32 remaining) {
    if (datalen >= adobeHeaderLength && data[0] == 0x41 && data[1] == 0x64 && data[2] == 0x6F && data[3] == 0x62 &&
        data[4] == 0x65) {
        // "Adobe"
        const int version = (data[5] << 8) + data[6];
        const int flags0 = (data[7] << 8) + data[8];
        const int flags1 = (data[9] << 8) + data[10];
        const int transform = data[11];
        jpegTrace(cinfo, 1, JTRC_ADOBE, version, flags0, flags1, transform);
        cinfo->saw_Adobe_marker = 1;
        cinfo->Adobe_transform = static_cast<UINT8>(transform);
    } else {
        jpegTrace(cinfo, 1, JTRC_APP14, static_cast<INT32>(datalen) + remaining);
    }
}

// APP0 and APP14: looks at the start of the segment and consumes nothing.
// The segment's bytes are then searched through like any other data, so
// markers inside it (a JPEG thumbnail's, say) are found and dispatched.
boolean get_interesting_appn(j_decompress_ptr cinfo) {
    const int marker = cinfo->unread_marker;
    if (marker != M_APP0 && marker != M_APP14) return 0;
    Input in(cinfo);
    INT32 length = 0;
    if (!in.twoBytes(length)) return 0;
    length -= 2;
    const unsigned toRead = length >= static_cast<INT32>(appnLookAhead) ? appnLookAhead
                            : length > 0                                ? static_cast<unsigned>(length)
                                                                        : 0;
    JOCTET data[appnLookAhead] = {};
    for (unsigned i = 0; i < toRead; ++i) {
        int b = 0;
        if (!in.byte(b)) return 0;
        data[i] = static_cast<JOCTET>(b);
    }
    length -= static_cast<INT32>(toRead);
    if (marker == M_APP0) {
        examine_app0(cinfo, data, toRead, length);
    } else {
        examine_app14(cinfo, data, toRead, length);
    }
    return 1;
}

boolean skip_variable(j_decompress_ptr cinfo) {
    Input in(cinfo);
    INT32 length = 0;
    if (!in.twoBytes(length)) return 0;
    length -= 2;
    jpegTrace(cinfo, 1, JTRC_MISC_MARKER, cinfo->unread_marker, length);
    in.commit();
    if (length > 0 && cinfo->src->skip_input_data) cinfo->src->skip_input_data(cinfo, static_cast<long>(length));
    return 1;
}

// ---------------------------------------------------------------- reading

int read_markers(j_decompress_ptr cinfo) {
    MarkerReader& reader = readerOf(cinfo);
    if (!cinfo->src) return JPEG_SUSPENDED;
    cinfo->endOfDataFlag = 0;
    // Every pass of the loop fetches a new marker, which consumes input;
    // once the source has run out the flag ends the loop.
    for (;;) {
        if (cinfo->unread_marker == 0) {
            const boolean found = reader.pub.saw_SOI ? next_marker(cinfo) : first_marker(cinfo);
            if (!found) return JPEG_SUSPENDED;
        }
        if (cinfo->endOfDataFlag) return JPEG_REACHED_EOI;
        const int marker = cinfo->unread_marker;
        jpegTrace(cinfo, 0, JTRC_MARKER_FOUND, marker);
        switch (marker) {
        case M_SOI:
            if (!get_soi(cinfo)) return JPEG_SUSPENDED;
            break;
        case M_SOF0:
        case M_SOF1:
            if (!get_sof(cinfo, false)) return JPEG_SUSPENDED;
            break;
        case M_SOF2:
            if (!get_sof(cinfo, true)) return JPEG_SUSPENDED;
            break;
        case M_DHT:
            countTablesAndScans(cinfo, 1);
            get_dht(cinfo);
            break;
        case M_DQT:
            get_dqt(cinfo);
            break;
        case M_DRI:
            if (!get_dri(cinfo)) return JPEG_SUSPENDED;
            break;
        case M_SOS:
            countTablesAndScans(cinfo, 2);
            if (get_sos(cinfo)) {
                cinfo->unread_marker = 0;
                return JPEG_REACHED_SOS;
            }
            break;
        case M_EOI:
            jpegTrace(cinfo, 1, JTRC_EOI);
            cinfo->unread_marker = 0;
            if (cinfo->tables_and_scans_seen >= 1) {
                cinfo->tables_and_scans_seen = 0;
                return JPEG_REACHED_EOI;
            }
            break;
        case M_COM:
            if (!reader.process_COM(cinfo)) return JPEG_SUSPENDED;
            break;
        case M_DAC:
        case M_DNL:
            if (!skip_variable(cinfo)) return JPEG_SUSPENDED;
            break;
        case M_TEM:
            jpegTrace(cinfo, 1, JTRC_PARMLESS_MARKER, marker);
            break;
        default:
            if (marker >= M_APP0 && marker <= M_APP15) {
                if (!reader.process_APPn[marker - M_APP0](cinfo)) return JPEG_SUSPENDED;
            } else if (marker >= M_RST0 && marker <= M_RST7) {
                jpegTrace(cinfo, 1, JTRC_PARMLESS_MARKER, marker);
            }
            // Every other code is passed over; no length is read.
            break;
        }
        cinfo->unread_marker = 0;
    }
}

// The restart marker expected next in the entropy-coded data, or the
// recovery the data source chooses when another marker turns up.
boolean read_restart_marker(j_decompress_ptr cinfo) {
    MarkerReader& reader = readerOf(cinfo);
    if (!cinfo->src) return 0;
    if (cinfo->unread_marker == 0 && !next_marker(cinfo)) return 0;
    if (cinfo->unread_marker == M_RST0 + reader.pub.next_restart_num) {
        jpegTrace(cinfo, 3, JTRC_RST, reader.pub.next_restart_num);
        cinfo->unread_marker = 0;
    } else {
        if (!cinfo->src->resync_to_restart ||
            !cinfo->src->resync_to_restart(cinfo, reader.pub.next_restart_num)) {
            return 0;
        }
    }
    reader.pub.next_restart_num = (reader.pub.next_restart_num + 1) & 7;
    return 1;
}

void reset_marker_reader(j_decompress_ptr cinfo) {
    MarkerReader& reader = readerOf(cinfo);
    cinfo->comp_info = nullptr;
    cinfo->input_scan_number = 0;
    cinfo->unread_marker = 0;
    reader.pub.saw_SOI = 0;
    reader.pub.saw_SOF = 0;
    reader.pub.discarded_bytes = 0;
    reader.comp_info_capacity = 0;
    reader.last_eoi_only_refill = 0;
    reader.eoi_only_refills = 0;
}

}  // namespace

boolean jpeg_resync_to_restart(j_decompress_ptr cinfo, int desired) {
    if (!cinfo || !cinfo->mem || !cinfo->marker || !cinfo->src) return 0;
    int marker = cinfo->unread_marker;
    jpegWarn(cinfo, JWRN_MUST_RESYNC, marker, desired);
    // Each pass either returns or moves on to the next marker of the input.
    for (;;) {
        int action = 1;
        if (marker < M_SOF0) {
            action = 2;  // not a marker at all: look further
        } else if (marker < M_RST0 || marker > M_RST7) {
            action = 3;  // some other marker: leave it for the marker reader
        } else if (marker == M_RST0 + ((desired + 1) & 7) || marker == M_RST0 + ((desired + 2) & 7)) {
            action = 3;  // one of the next two restarts: the data for this one was lost
        } else if (marker == M_RST0 + ((desired - 1) & 7) || marker == M_RST0 + ((desired - 2) & 7)) {
            action = 2;  // an earlier restart: look further
        } else {
            action = 1;  // the one wanted, or too far off to judge
        }
        jpegTrace(cinfo, 4, JTRC_RECOVERY_ACTION, marker, action);
        switch (action) {
        case 1:
            cinfo->unread_marker = 0;
            return 1;
        case 2:
            if (!next_marker(cinfo)) return 0;
            marker = cinfo->unread_marker;
            break;
        default:
            return 1;
        }
    }
}

void jinit_marker_reader(j_decompress_ptr cinfo) {
    cinfo->marker = nullptr;
    if (!cinfo->mem) return;
    auto* reader = static_cast<MarkerReader*>(
        cinfo->mem->alloc_small(reinterpret_cast<j_common_ptr>(cinfo), JPOOL_PERMANENT, sizeof(MarkerReader)));
    if (!reader) return;
    std::memset(reader, 0, sizeof(MarkerReader));
    reader->pub.reset_marker_reader = reset_marker_reader;
    reader->pub.read_markers = read_markers;
    reader->pub.read_restart_marker = read_restart_marker;
    reader->process_COM = skip_variable;
    for (auto& processor : reader->process_APPn) processor = skip_variable;
    reader->process_APPn[0] = get_interesting_appn;
    reader->process_APPn[14] = get_interesting_appn;
    cinfo->marker = &reader->pub;
    reset_marker_reader(cinfo);
}

}  // namespace zol
