// The compressor's marker writer: SOI, the JFIF APP0 and Adobe APP14
// markers, the quantisation and Huffman tables (each written once, until
// marked unsent again), the frame header, restart interval, scan header and
// EOI, and a tables-only stream. A destination that refuses a full buffer
// cannot be waited for in the middle of a header: the bytes that do not
// fit are dropped and the compression is marked failed.
#include "codecs/jpeg/jpeg_compress_private.h"

namespace zol {

namespace {

enum Marker : int {
    M_SOF0 = 0xC0,
    M_SOF1 = 0xC1,
    M_SOF2 = 0xC2,
    M_SOF9 = 0xC9,
    M_DHT = 0xC4,
    M_SOI = 0xD8,
    M_EOI = 0xD9,
    M_SOS = 0xDA,
    M_DQT = 0xDB,
    M_DRI = 0xDD,
    M_APP0 = 0xE0,
    M_APP14 = 0xEE,
};

struct my_marker_writer {
    jpeg_marker_writer pub;
    unsigned int last_restart_interval;  // the interval of the last DRI written
};

my_marker_writer* writerOf(j_compress_ptr cinfo) { return reinterpret_cast<my_marker_writer*>(cinfo->marker); }

void emit_byte(j_compress_ptr cinfo, int val) {
    jpeg_destination_mgr* dest = cinfo->dest;
    if (dest->free_in_buffer == 0) {
        // Left full by an earlier refusal.
        if (!dest->empty_output_buffer(cinfo) || dest->free_in_buffer == 0) return jpegCompressFail(cinfo);
    }
    *dest->next_output_byte++ = static_cast<JOCTET>(val);
    if (--dest->free_in_buffer == 0 && !dest->empty_output_buffer(cinfo)) jpegCompressFail(cinfo);
}

void emit_marker(j_compress_ptr cinfo, int mark) {
    emit_byte(cinfo, 0xFF);
    emit_byte(cinfo, mark);
}

void emit_2bytes(j_compress_ptr cinfo, int value) {
    emit_byte(cinfo, (value >> 8) & 0xFF);
    emit_byte(cinfo, value & 0xFF);
}

// Writes quantisation table `index` unless it was sent already; returns
// whether it needs 16-bit entries. -1 when the table does not exist.
int emit_dqt(j_compress_ptr cinfo, int index) {
    if (index < 0 || index >= NUM_QUANT_TBLS || !cinfo->quant_tbl_ptrs[index]) return -1;
    JQUANT_TBL* qtbl = cinfo->quant_tbl_ptrs[index];
    int prec = 0;
    for (int i = 0; i < DCTSIZE2; ++i) {
        if (qtbl->quantval[i] > 255) prec = 1;
    }
    if (!qtbl->sent_table) {
        emit_marker(cinfo, M_DQT);
        emit_2bytes(cinfo, prec ? DCTSIZE2 * 2 + 1 + 2 : DCTSIZE2 + 1 + 2);
        emit_byte(cinfo, index + (prec << 4));
        for (int i = 0; i < DCTSIZE2; ++i) {
            // Entries go out in zigzag order.
            const unsigned int qval = qtbl->quantval[jpeg_natural_order[i]];
            if (prec) emit_byte(cinfo, static_cast<int>(qval >> 8));
            emit_byte(cinfo, static_cast<int>(qval & 0xFF));
        }
        qtbl->sent_table = 1;
    }
    return prec;
}

// Writes DC or AC Huffman table `index` unless it was sent already. False
// when it does not exist.
bool emit_dht(j_compress_ptr cinfo, int index, bool is_ac) {
    if (index < 0 || index >= NUM_HUFF_TBLS) return false;
    JHUFF_TBL* htbl = is_ac ? cinfo->ac_huff_tbl_ptrs[index] : cinfo->dc_huff_tbl_ptrs[index];
    if (!htbl) return false;
    if (!htbl->sent_table) {
        int length = 0;
        for (int i = 1; i <= 16; ++i) length += htbl->bits[i];
        if (length > 256) return false;  // more symbols than a table holds
        emit_marker(cinfo, M_DHT);
        emit_2bytes(cinfo, length + 2 + 1 + 16);
        emit_byte(cinfo, index + (is_ac ? 0x10 : 0));
        for (int i = 1; i <= 16; ++i) emit_byte(cinfo, htbl->bits[i]);
        for (int i = 0; i < length; ++i) emit_byte(cinfo, htbl->huffval[i]);
        htbl->sent_table = 1;
    }
    return true;
}

void emit_dri(j_compress_ptr cinfo) {
    emit_marker(cinfo, M_DRI);
    emit_2bytes(cinfo, 4);
    emit_2bytes(cinfo, static_cast<int>(cinfo->restart_interval));
}

void emit_sof(j_compress_ptr cinfo, int code) {
    // The frame header holds 16-bit dimensions; nothing of a larger frame
    // is written.
    if (cinfo->image_height > 65535U || cinfo->image_width > 65535U) return jpegCompressFail(cinfo);
    emit_marker(cinfo, code);
    emit_2bytes(cinfo, 3 * cinfo->num_components + 2 + 5 + 1);
    emit_byte(cinfo, cinfo->data_precision);
    emit_2bytes(cinfo, static_cast<int>(cinfo->image_height));
    emit_2bytes(cinfo, static_cast<int>(cinfo->image_width));
    emit_byte(cinfo, cinfo->num_components);
    for (int ci = 0; ci < cinfo->num_components; ++ci) {
        const jpeg_component_info* compptr = &cinfo->comp_info[ci];
        emit_byte(cinfo, compptr->component_id);
        emit_byte(cinfo, (compptr->h_samp_factor << 4) + compptr->v_samp_factor);
        emit_byte(cinfo, compptr->quant_tbl_no);
    }
}

void emit_sos(j_compress_ptr cinfo) {
    emit_marker(cinfo, M_SOS);
    emit_2bytes(cinfo, 2 * cinfo->comps_in_scan + 2 + 1 + 3);
    emit_byte(cinfo, cinfo->comps_in_scan);
    for (int i = 0; i < cinfo->comps_in_scan; ++i) {
        const jpeg_component_info* compptr = cinfo->cur_comp_info[i];
        int td = compptr->dc_tbl_no;
        int ta = compptr->ac_tbl_no;
        if (cinfo->progressive_mode) {
            // A progressive scan names only the table it uses: DC scans no
            // AC table (and DC refinement no table at all), AC scans no DC
            // table.
            if (cinfo->Ss == 0) {
                ta = 0;
                if (cinfo->Ah != 0 && !cinfo->arith_code) td = 0;
            } else {
                td = 0;
            }
        }
        emit_byte(cinfo, compptr->component_id);
        emit_byte(cinfo, (td << 4) + ta);
    }
    emit_byte(cinfo, cinfo->Ss);
    emit_byte(cinfo, cinfo->Se);
    emit_byte(cinfo, (cinfo->Ah << 4) + cinfo->Al);
}

void emit_jfif_app0(j_compress_ptr cinfo) {
    emit_marker(cinfo, M_APP0);
    emit_2bytes(cinfo, 2 + 4 + 1 + 2 + 1 + 2 + 2 + 1 + 1);  // 16
    emit_byte(cinfo, 'J');
    emit_byte(cinfo, 'F');
    emit_byte(cinfo, 'I');
    emit_byte(cinfo, 'F');
    emit_byte(cinfo, 0);
    emit_byte(cinfo, cinfo->JFIF_major_version);
    emit_byte(cinfo, cinfo->JFIF_minor_version);
    emit_byte(cinfo, cinfo->density_unit);
    emit_2bytes(cinfo, cinfo->X_density);
    emit_2bytes(cinfo, cinfo->Y_density);
    emit_byte(cinfo, 0);  // no thumbnail
    emit_byte(cinfo, 0);
}

// The Adobe marker's transform flag says how to read three or four
// components: 1 YCbCr, 2 YCCK, 0 as they are (RGB, CMYK).
void emit_adobe_app14(j_compress_ptr cinfo) {
    emit_marker(cinfo, M_APP14);
    emit_2bytes(cinfo, 2 + 5 + 2 + 2 + 2 + 1);  // 14
    emit_byte(cinfo, 'A');
    emit_byte(cinfo, 'd');
    emit_byte(cinfo, 'o');
    emit_byte(cinfo, 'b');
    emit_byte(cinfo, 'e');
    emit_2bytes(cinfo, 100);  // version
    emit_2bytes(cinfo, 0);    // flags0
    emit_2bytes(cinfo, 0);    // flags1
    switch (cinfo->jpeg_color_space) {
        case JCS_YCbCr: emit_byte(cinfo, 1); break;
        case JCS_YCCK: emit_byte(cinfo, 2); break;
        default: emit_byte(cinfo, 0); break;
    }
}

void write_marker_header(j_compress_ptr cinfo, int marker, unsigned int datalen) {
    if (datalen > 65533U) return jpegCompressFail(cinfo);  // the length field would overflow
    emit_marker(cinfo, marker);
    emit_2bytes(cinfo, static_cast<int>(datalen + 2));
}

void write_marker_byte(j_compress_ptr cinfo, int val) { emit_byte(cinfo, val); }

void write_file_header(j_compress_ptr cinfo) {
    emit_marker(cinfo, M_SOI);
    writerOf(cinfo)->last_restart_interval = 0;
    if (cinfo->write_JFIF_header) emit_jfif_app0(cinfo);
    if (cinfo->write_Adobe_marker) emit_adobe_app14(cinfo);
}

// The tables the components use, then SOF0 for baseline (8-bit tables,
// 8-bit samples, Huffman tables 0 and 1 only), otherwise SOF1, or SOF2
// for progressive and SOF9 for arithmetic coding.
void write_frame_header(j_compress_ptr cinfo) {
    int prec = 0;
    for (int ci = 0; ci < cinfo->num_components; ++ci) {
        const int tblprec = emit_dqt(cinfo, cinfo->comp_info[ci].quant_tbl_no);
        if (tblprec < 0) return jpegCompressFail(cinfo);
        prec += tblprec;
    }
    bool is_baseline;
    if (cinfo->arith_code || cinfo->progressive_mode || cinfo->data_precision != 8) {
        is_baseline = false;
    } else {
        is_baseline = true;
        for (int ci = 0; ci < cinfo->num_components; ++ci) {
            const jpeg_component_info* compptr = &cinfo->comp_info[ci];
            if (compptr->dc_tbl_no > 1 || compptr->ac_tbl_no > 1) is_baseline = false;
        }
        if (prec && is_baseline) {
            is_baseline = false;
            jpegTrace(cinfo, 0, JTRC_16BIT_TABLES);  // baseline but for the 16-bit tables
        }
    }
    if (cinfo->arith_code) {
        emit_sof(cinfo, M_SOF9);
    } else if (cinfo->progressive_mode) {
        emit_sof(cinfo, M_SOF2);
    } else {
        emit_sof(cinfo, is_baseline ? M_SOF0 : M_SOF1);
    }
}

// The Huffman tables of the scan, a DRI when the interval changed, SOS.
void write_scan_header(j_compress_ptr cinfo) {
    my_marker_writer* marker = writerOf(cinfo);
    if (!cinfo->arith_code) {
        for (int i = 0; i < cinfo->comps_in_scan; ++i) {
            const jpeg_component_info* compptr = cinfo->cur_comp_info[i];
            bool ok = true;
            if (cinfo->progressive_mode) {
                if (cinfo->Ss == 0) {
                    if (cinfo->Ah == 0) ok = emit_dht(cinfo, compptr->dc_tbl_no, false);
                } else {
                    ok = emit_dht(cinfo, compptr->ac_tbl_no, true);
                }
            } else {
                ok = emit_dht(cinfo, compptr->dc_tbl_no, false) && emit_dht(cinfo, compptr->ac_tbl_no, true);
            }
            if (!ok) return jpegCompressFail(cinfo);
        }
    }
    if (cinfo->restart_interval != marker->last_restart_interval) {
        emit_dri(cinfo);
        marker->last_restart_interval = cinfo->restart_interval;
    }
    emit_sos(cinfo);
}

void write_file_trailer(j_compress_ptr cinfo) { emit_marker(cinfo, M_EOI); }

// An abbreviated stream of every table defined: SOI, DQT, DHT, EOI.
void write_tables_only(j_compress_ptr cinfo) {
    emit_marker(cinfo, M_SOI);
    for (int i = 0; i < NUM_QUANT_TBLS; ++i) {
        if (cinfo->quant_tbl_ptrs[i]) emit_dqt(cinfo, i);
    }
    if (!cinfo->arith_code) {
        for (int i = 0; i < NUM_HUFF_TBLS; ++i) {
            if (cinfo->dc_huff_tbl_ptrs[i]) emit_dht(cinfo, i, false);
            if (cinfo->ac_huff_tbl_ptrs[i]) emit_dht(cinfo, i, true);
        }
    }
    emit_marker(cinfo, M_EOI);
}

}  // namespace

void jinit_marker_writer(j_compress_ptr cinfo) {
    cinfo->marker = nullptr;
    auto* marker = static_cast<my_marker_writer*>(cinfo->mem->alloc_small(
        reinterpret_cast<j_common_ptr>(cinfo), JPOOL_IMAGE, sizeof(my_marker_writer)));
    if (!marker) return;
    marker->pub.write_file_header = write_file_header;
    marker->pub.write_frame_header = write_frame_header;
    marker->pub.write_scan_header = write_scan_header;
    marker->pub.write_file_trailer = write_file_trailer;
    marker->pub.write_tables_only = write_tables_only;
    marker->pub.write_marker_header = write_marker_header;
    marker->pub.write_marker_byte = write_marker_byte;
    marker->last_restart_interval = 0;
    cinfo->marker = &marker->pub;
}


}  // namespace zol
