// The one setter behind TIFFSetField, for handles open for reading and for
// writing. Values are checked as directory reading checks them; a value
// refused leaves the field as it was. A reader may change in memory the
// fields of the first switch (RowsPerStrip among them changes how rows map
// to strips, as in libtiff; strip numbers past the table are caught where
// strips are read); the fields that size the strip tables or shape the
// picture are set only when writing.
#include <cstdarg>

#include "codecs/tiff/tiff_internal.h"

namespace zol {

int tiffSetField(TIFF& tif, ttag_t tag, va_list ap) {
    if (tif.codec)
        if (const int kept = tif.codec->setField(tif, tag, ap); kept >= 0) return kept;
    TiffDirectory& td = tif.dir;
    const char* module = tif.name.c_str();
    auto bad = [&](unsigned long v) {
        TIFFError(module, "Bad value %lu for tag %u", v, tag);
        return 0;
    };
    // A 16-bit field passed as an int, within lo..hi.
    auto ranged = [&](uint16_t& field, TiffField bit, unsigned lo, unsigned hi) {
        const unsigned v = unsigned(va_arg(ap, int));
        if (v < lo || v > hi) return bad(v);
        field = uint16_t(v);
        td.set(bit);
        return 1;
    };
    // A 32-bit field, at least lo.
    auto long32 = [&](uint32_t& field, TiffField bit, uint32_t lo) {
        const uint32_t v = va_arg(ap, uint32_t);
        if (v < lo) return bad(v);
        field = v;
        td.set(bit);
        return 1;
    };
    // A rational passed as a double, not negative.
    auto real = [&](float& field, TiffField bit) {
        const double v = va_arg(ap, double);
        if (!(v >= 0)) return bad(0);
        field = float(v);
        td.set(bit);
        return 1;
    };
    auto text = [&] {
        const char* value = va_arg(ap, const char*);
        if (value == nullptr) return bad(0);
        td.text[tag] = value;
        return 1;
    };

    switch (tag) {
        case TIFFTAG_ROWSPERSTRIP: return long32(td.rowsPerStrip, FIELD_ROWSPERSTRIP, 1);
        case TIFFTAG_ORIENTATION:
            return ranged(td.orientation, FIELD_ORIENTATION, ORIENTATION_TOPLEFT, ORIENTATION_LEFTBOT);
        case TIFFTAG_RESOLUTIONUNIT:
            return ranged(td.resolutionUnit, FIELD_RESOLUTIONUNIT, RESUNIT_NONE, RESUNIT_CENTIMETER);
        case TIFFTAG_XRESOLUTION: return real(td.xResolution, FIELD_XRESOLUTION);
        case TIFFTAG_YRESOLUTION: return real(td.yResolution, FIELD_YRESOLUTION);
        case TIFFTAG_XPOSITION: return real(td.xPosition, FIELD_XPOSITION);
        case TIFFTAG_YPOSITION: return real(td.yPosition, FIELD_YPOSITION);
        case TIFFTAG_SUBFILETYPE: return long32(td.subfileType, FIELD_SUBFILETYPE, 0);
        case TIFFTAG_PAGENUMBER:
            td.pageNumber[0] = uint16_t(va_arg(ap, int));
            td.pageNumber[1] = uint16_t(va_arg(ap, int));
            td.set(FIELD_PAGENUMBER);
            return 1;
        case TIFFTAG_DOCUMENTNAME:
        case TIFFTAG_IMAGEDESCRIPTION:
        case TIFFTAG_PAGENAME:
        case TIFFTAG_SOFTWARE:
        case TIFFTAG_DATETIME:
        case TIFFTAG_ARTIST:
        case TIFFTAG_HOSTCOMPUTER: return text();
        default: break;
    }

    if (tif.mode == 0) {
        TIFFError(module, "Setting tag %u is not supported when reading", tag);
        return 0;
    }
    switch (tag) {
        case TIFFTAG_IMAGEWIDTH: return long32(td.imageWidth, FIELD_IMAGEDIMENSIONS, 0);
        case TIFFTAG_IMAGELENGTH: return long32(td.imageLength, FIELD_IMAGEDIMENSIONS, 0);
        case TIFFTAG_BITSPERSAMPLE: return ranged(td.bitsPerSample, FIELD_BITSPERSAMPLE, 1, 32);
        case TIFFTAG_SAMPLESPERPIXEL: {
            const unsigned v = unsigned(va_arg(ap, int));
            if (v == 0 || v > 0xffff || v < td.extraSamples.size()) return bad(v);
            td.samplesPerPixel = uint16_t(v);
            td.set(FIELD_SAMPLESPERPIXEL);
            return 1;
        }
        case TIFFTAG_COMPRESSION: {
            const unsigned v = unsigned(va_arg(ap, int));
            if (v == 0 || v > 0xffff) return bad(v);
            const bool same = td.isSet(FIELD_COMPRESSION) && td.compression == v;
            td.compression = uint16_t(v);
            td.set(FIELD_COMPRESSION);
            if (!same || !tif.codec) tiffWritePickScheme(tif);
            return 1;
        }
        case TIFFTAG_PHOTOMETRIC: return ranged(td.photometric, FIELD_PHOTOMETRIC, 0, 0xffff);
        case TIFFTAG_THRESHHOLDING: return ranged(td.threshholding, FIELD_THRESHHOLDING, 0, 0xffff);
        case TIFFTAG_MINSAMPLEVALUE: return ranged(td.minSampleValue, FIELD_MINSAMPLEVALUE, 0, 0xffff);
        case TIFFTAG_MAXSAMPLEVALUE: return ranged(td.maxSampleValue, FIELD_MAXSAMPLEVALUE, 0, 0xffff);
        case TIFFTAG_SAMPLEFORMAT:
            return ranged(td.sampleFormat, FIELD_SAMPLEFORMAT, SAMPLEFORMAT_UINT, SAMPLEFORMAT_VOID);
        case TIFFTAG_PLANARCONFIG:
            return ranged(td.planarConfig, FIELD_PLANARCONFIG, PLANARCONFIG_CONTIG, PLANARCONFIG_SEPARATE);
        case TIFFTAG_FILLORDER: return ranged(td.fillOrder, FIELD_FILLORDER, FILLORDER_MSB2LSB, FILLORDER_LSB2MSB);
        case TIFFTAG_PREDICTOR: return ranged(td.predictor, FIELD_PREDICTOR, PREDICTOR_NONE, PREDICTOR_FLOATINGPOINT);
        case TIFFTAG_T4OPTIONS: return long32(td.t4Options, FIELD_T4OPTIONS, 0);
        case TIFFTAG_T6OPTIONS: return long32(td.t6Options, FIELD_T6OPTIONS, 0);
        case TIFFTAG_COLORMAP: {
            // 2^BitsPerSample entries per channel, as libtiff takes them.
            if (td.bitsPerSample > 16) return bad(td.bitsPerSample);
            const size_t n = size_t(1) << td.bitsPerSample;
            for (auto& channel : td.colormap) {
                const uint16_t* values = va_arg(ap, const uint16_t*);
                if (values == nullptr) return bad(0);
                channel.assign(values, values + n);
            }
            td.set(FIELD_COLORMAP);
            return 1;
        }
        case TIFFTAG_EXTRASAMPLES: {
            const unsigned n = unsigned(va_arg(ap, int));
            const uint16_t* values = va_arg(ap, const uint16_t*);
            if (n > td.samplesPerPixel || (n > 0 && values == nullptr)) return bad(n);
            td.extraSamples.assign(values, values + n);
            td.set(FIELD_EXTRASAMPLES);
            return 1;
        }
        case TIFFTAG_MAKE:
        case TIFFTAG_MODEL:
        case TIFFTAG_COPYRIGHT: return text();
        default:
            // The scheme's own fields were offered to it before this.
            TIFFError(module, "Unknown tag %u", tag);
            return 0;
    }
}

}  // namespace zol
