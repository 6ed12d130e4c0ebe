// TIFFSetField for a handle open for writing: the fields that shape the
// picture, which only a writer sets, and the scheme's own fields. Values are
// checked as the reader checks them; a value refused leaves the field as it
// was. Once data of the directory is written, its shape stays.
#include <cstdarg>

#include "codecs/tiff/tiff_internal.h"

namespace zol {
namespace {

// The fields whose change would reshape data already written.
bool shapesData(ttag_t tag) {
    // ImageLength is not listed, since TIFFWriteScanline itself may extend the image while
    // writing.
    switch (tag) {
        case TIFFTAG_IMAGEWIDTH:
        case TIFFTAG_BITSPERSAMPLE:
        case TIFFTAG_SAMPLESPERPIXEL:
        case TIFFTAG_COMPRESSION:
        case TIFFTAG_PLANARCONFIG:
        case TIFFTAG_ROWSPERSTRIP:
        case TIFFTAG_PREDICTOR:
        case TIFFTAG_FILLORDER:
        case TIFFTAG_EXTRASAMPLES:
        case TIFFTAG_SAMPLEFORMAT: return true;
        default: return false;
    }
}

// Compression names the scheme at once when it is built, so that its own
// fields can be set before the first row; any other scheme is reported when
// data is written.
void pickScheme(TIFF& tif) {
    // The old codec goes first, so a scheme that is unknown or not built leaves none behind.
    // setupEncode takes the missing codec as the sign to look the scheme up again and report it.
    tif.codec.reset();
    tif.scheme = tiffFindScheme(tif.dir.compression);
    tif.write.encodeReady = false;
    if (tif.scheme && tif.scheme->state == TiffSchemeState::Built) tif.codec = tif.scheme->create();
}

}  // namespace

// Until startWriting has succeeded every tag passes; afterwards only those outside shapesData do.
// A refusal is reported here.
bool tiffWriteMayChange(TIFF& tif, ttag_t tag) {
    if (!tif.write.started || !shapesData(tag)) return true;
    TIFFError(tif.name.c_str(), "Cannot modify tag %u while writing", tag);
    return false;
}

// Stores one field and returns 1, or reports the value and returns 0. Each case must read its
// arguments with the type the caller passed, because a va_list carries no type information.
int tiffWriteSetField(TIFF& tif, ttag_t tag, va_list ap) {
    TiffDirectory& td = tif.dir;
    const char* module = tif.name.c_str();
    auto bad = [&](unsigned long v) {
        TIFFError(module, "Bad value %lu for tag %u", v, tag);
        return 0;
    };
    switch (tag) {
        case TIFFTAG_IMAGEWIDTH:
        case TIFFTAG_IMAGELENGTH: {
            const uint32_t v = va_arg(ap, uint32_t);
            if (tag == TIFFTAG_IMAGEWIDTH)
                td.imageWidth = v;
            else
                td.imageLength = v;
            // Width and length share one flag, so setting either satisfies the dimension check in
            // startWriting.
            td.set(FIELD_IMAGEDIMENSIONS);
            return 1;
        }
        case TIFFTAG_BITSPERSAMPLE: {
            // Types narrower than int arrive as int in variable arguments. The cast turns a
            // negative value into a very large one, so the upper bound refuses it as well: -1
            // becomes 4294967295.
            const unsigned v = unsigned(va_arg(ap, int));
            if (v == 0 || v > 32) return bad(v);
            td.bitsPerSample = uint16_t(v);
            td.set(FIELD_BITSPERSAMPLE);
            return 1;
        }
        case TIFFTAG_SAMPLESPERPIXEL: {
            const unsigned v = unsigned(va_arg(ap, int));
            // The count may not fall below the extra samples already declared: with two of them, a
            // value of 1 is refused. The ExtraSamples case checks the same rule from the other
            // side.
            if (v == 0 || v > 0xffff || v < td.extraSamples.size()) return bad(v);
            td.samplesPerPixel = uint16_t(v);
            td.set(FIELD_SAMPLESPERPIXEL);
            return 1;
        }
        case TIFFTAG_COMPRESSION: {
            const unsigned v = unsigned(va_arg(ap, int));
            if (v == 0 || v > 0xffff) return bad(v);
            // Setting the same scheme again keeps the existing codec, and with it whatever was set
            // on it. Without a codec the lookup is repeated.
            const bool same = td.isSet(FIELD_COMPRESSION) && td.compression == v;
            td.compression = uint16_t(v);
            td.set(FIELD_COMPRESSION);
            if (!same || !tif.codec) pickScheme(tif);
            return 1;
        }
        case TIFFTAG_PHOTOMETRIC:
        case TIFFTAG_THRESHHOLDING:
        case TIFFTAG_MINSAMPLEVALUE:
        case TIFFTAG_MAXSAMPLEVALUE:
        case TIFFTAG_SAMPLEFORMAT: {
            const unsigned v = unsigned(va_arg(ap, int));
            if (v > 0xffff) return bad(v);
            // SampleFormat has a narrower range than the other fields here, and it is tested
            // before anything is stored.
            if (tag == TIFFTAG_SAMPLEFORMAT && (v < SAMPLEFORMAT_UINT || v > SAMPLEFORMAT_VOID)) return bad(v);
            if (tag == TIFFTAG_PHOTOMETRIC) td.photometric = uint16_t(v), td.set(FIELD_PHOTOMETRIC);
            if (tag == TIFFTAG_THRESHHOLDING) td.threshholding = uint16_t(v), td.set(FIELD_THRESHHOLDING);
            if (tag == TIFFTAG_MINSAMPLEVALUE) td.minSampleValue = uint16_t(v), td.set(FIELD_MINSAMPLEVALUE);
            if (tag == TIFFTAG_MAXSAMPLEVALUE) td.maxSampleValue = uint16_t(v), td.set(FIELD_MAXSAMPLEVALUE);
            if (tag == TIFFTAG_SAMPLEFORMAT) td.sampleFormat = uint16_t(v), td.set(FIELD_SAMPLEFORMAT);
            return 1;
        }
        case TIFFTAG_PLANARCONFIG: {
            const unsigned v = unsigned(va_arg(ap, int));
            if (v != PLANARCONFIG_CONTIG && v != PLANARCONFIG_SEPARATE) return bad(v);
            td.planarConfig = uint16_t(v);
            td.set(FIELD_PLANARCONFIG);
            return 1;
        }
        case TIFFTAG_FILLORDER: {
            const unsigned v = unsigned(va_arg(ap, int));
            // Only the two defined bit orders are accepted, since putStrip compares with just one
            // of them and would treat any other value as no reversal.
            if (v != FILLORDER_MSB2LSB && v != FILLORDER_LSB2MSB) return bad(v);
            td.fillOrder = uint16_t(v);
            td.set(FIELD_FILLORDER);
            return 1;
        }
        case TIFFTAG_PREDICTOR: {
            const unsigned v = unsigned(va_arg(ap, int));
            // Zero is refused too, as numbering starts at PREDICTOR_NONE, which is 1. This tests
            // the range only; setupEncode runs the predictor's setup later, and only for schemes
            // that have one.
            if (v < PREDICTOR_NONE || v > PREDICTOR_FLOATINGPOINT) return bad(v);
            td.predictor = uint16_t(v);
            td.set(FIELD_PREDICTOR);
            return 1;
        }
        case TIFFTAG_T4OPTIONS:
        case TIFFTAG_T6OPTIONS: {
            // These option words use all 32 bits, so they are read as uint32_t and not through
            // int.
            const uint32_t v = va_arg(ap, uint32_t);
            if (tag == TIFFTAG_T4OPTIONS) td.t4Options = v, td.set(FIELD_T4OPTIONS);
            if (tag == TIFFTAG_T6OPTIONS) td.t6Options = v, td.set(FIELD_T6OPTIONS);
            return 1;
        }
        case TIFFTAG_COLORMAP: {
            // 2^BitsPerSample entries per channel, as libtiff takes them.
            if (td.bitsPerSample > 16) return bad(td.bitsPerSample);
            // The count follows the current BitsPerSample, so that field has to be set before the
            // color map. With 8 bits each array must hold 256 entries, with 16 bits 65536.
            const size_t n = size_t(1) << td.bitsPerSample;
            for (auto& channel : td.colormap) {
                const uint16_t* values = va_arg(ap, const uint16_t*);
                if (values == nullptr) return bad(0);
                // The entries are copied, so the caller may release its arrays after the call.
                channel.assign(values, values + n);
            }
            td.set(FIELD_COLORMAP);
            return 1;
        }
        case TIFFTAG_EXTRASAMPLES: {
            const unsigned n = unsigned(va_arg(ap, int));
            const uint16_t* values = va_arg(ap, const uint16_t*);
            // A null pointer is accepted with a count of 0, which empties the list. The count
            // cannot exceed SamplesPerPixel, so for an image with alpha that field must be raised
            // first: one extra sample needs at least one sample per pixel, four need four.
            if (n > td.samplesPerPixel || (n > 0 && values == nullptr)) return bad(n);
            td.extraSamples.assign(values, values + n);
            td.set(FIELD_EXTRASAMPLES);
            return 1;
        }
        case TIFFTAG_MAKE:
        case TIFFTAG_MODEL:
        case TIFFTAG_COPYRIGHT: {
            const char* text = va_arg(ap, const char*);
            if (text == nullptr) return bad(0);
            // Text fields have no flag of their own; the entry is stored under the tag number.
            td.text[tag] = text;
            return 1;
        }
        default:
            // The scheme's own fields were offered to it before this.
            TIFFError(module, "Unknown tag %u", tag);
            return 0;
    }
}

}  // namespace zol
