// TIFFGetField and TIFFGetFieldDefaulted over the current directory, with the
// libtiff calling convention (pointers to the values follow the tag), and
// TIFFSetField (the setter is tiff_set_field.cpp).
#include <cstdarg>

#include "codecs/tiff/tiff_internal.h"

namespace zol {
namespace {

// Array values handed out by pointer stay owned by the directory.
int getField(TIFF& tif, ttag_t tag, va_list ap) {
    if (tif.codec)
        if (const int kept = tif.codec->getField(tif, tag, ap); kept >= 0) return kept;
    TiffDirectory& td = tif.dir;
    auto u16 = [&](uint16_t v) {
        *va_arg(ap, uint16_t*) = v;
        return 1;
    };
    auto u32 = [&](uint32_t v) {
        *va_arg(ap, uint32_t*) = v;
        return 1;
    };
    auto f32 = [&](float v) {
        *va_arg(ap, float*) = v;
        return 1;
    };
    switch (tag) {
        case TIFFTAG_SUBFILETYPE: return td.isSet(FIELD_SUBFILETYPE) ? u32(td.subfileType) : 0;
        case TIFFTAG_IMAGEWIDTH: return td.isSet(FIELD_IMAGEDIMENSIONS) ? u32(td.imageWidth) : 0;
        case TIFFTAG_IMAGELENGTH: return td.isSet(FIELD_IMAGEDIMENSIONS) ? u32(td.imageLength) : 0;
        case TIFFTAG_BITSPERSAMPLE: return td.isSet(FIELD_BITSPERSAMPLE) ? u16(td.bitsPerSample) : 0;
        case TIFFTAG_COMPRESSION: return td.isSet(FIELD_COMPRESSION) ? u16(td.compression) : 0;
        case TIFFTAG_PHOTOMETRIC: return td.isSet(FIELD_PHOTOMETRIC) ? u16(td.photometric) : 0;
        case TIFFTAG_THRESHHOLDING: return td.isSet(FIELD_THRESHHOLDING) ? u16(td.threshholding) : 0;
        case TIFFTAG_FILLORDER: return td.isSet(FIELD_FILLORDER) ? u16(td.fillOrder) : 0;
        case TIFFTAG_ORIENTATION: return td.isSet(FIELD_ORIENTATION) ? u16(td.orientation) : 0;
        case TIFFTAG_SAMPLESPERPIXEL: return td.isSet(FIELD_SAMPLESPERPIXEL) ? u16(td.samplesPerPixel) : 0;
        case TIFFTAG_ROWSPERSTRIP: return td.isSet(FIELD_ROWSPERSTRIP) ? u32(td.rowsPerStrip) : 0;
        case TIFFTAG_MINSAMPLEVALUE: return td.isSet(FIELD_MINSAMPLEVALUE) ? u16(td.minSampleValue) : 0;
        case TIFFTAG_MAXSAMPLEVALUE: return td.isSet(FIELD_MAXSAMPLEVALUE) ? u16(td.maxSampleValue) : 0;
        case TIFFTAG_XRESOLUTION: return td.isSet(FIELD_XRESOLUTION) ? f32(td.xResolution) : 0;
        case TIFFTAG_YRESOLUTION: return td.isSet(FIELD_YRESOLUTION) ? f32(td.yResolution) : 0;
        case TIFFTAG_XPOSITION: return td.isSet(FIELD_XPOSITION) ? f32(td.xPosition) : 0;
        case TIFFTAG_YPOSITION: return td.isSet(FIELD_YPOSITION) ? f32(td.yPosition) : 0;
        case TIFFTAG_PLANARCONFIG: return td.isSet(FIELD_PLANARCONFIG) ? u16(td.planarConfig) : 0;
        case TIFFTAG_RESOLUTIONUNIT: return td.isSet(FIELD_RESOLUTIONUNIT) ? u16(td.resolutionUnit) : 0;
        case TIFFTAG_PREDICTOR: return td.isSet(FIELD_PREDICTOR) ? u16(td.predictor) : 0;
        case TIFFTAG_INKSET: return td.isSet(FIELD_INKSET) ? u16(td.inkSet) : 0;
        case TIFFTAG_SAMPLEFORMAT: return td.isSet(FIELD_SAMPLEFORMAT) ? u16(td.sampleFormat) : 0;
        case TIFFTAG_YCBCRPOSITIONING: return td.isSet(FIELD_YCBCRPOSITIONING) ? u16(td.ycbcrPositioning) : 0;
        case TIFFTAG_T4OPTIONS: return td.isSet(FIELD_T4OPTIONS) ? u32(td.t4Options) : 0;
        case TIFFTAG_T6OPTIONS: return td.isSet(FIELD_T6OPTIONS) ? u32(td.t6Options) : 0;
        case TIFFTAG_TILEWIDTH: return td.isSet(FIELD_TILEDIMENSIONS) ? u32(td.tileWidth) : 0;
        case TIFFTAG_TILELENGTH: return td.isSet(FIELD_TILEDIMENSIONS) ? u32(td.tileLength) : 0;
        case TIFFTAG_PAGENUMBER:
            if (!td.isSet(FIELD_PAGENUMBER)) return 0;
            *va_arg(ap, uint16_t*) = td.pageNumber[0];
            *va_arg(ap, uint16_t*) = td.pageNumber[1];
            return 1;
        case TIFFTAG_YCBCRSUBSAMPLING:
            if (!td.isSet(FIELD_YCBCRSUBSAMPLING)) return 0;
            *va_arg(ap, uint16_t*) = td.ycbcrSubsampling[0];
            *va_arg(ap, uint16_t*) = td.ycbcrSubsampling[1];
            return 1;
        case TIFFTAG_STRIPOFFSETS:
        case TIFFTAG_TILEOFFSETS:
            if (!td.isSet(FIELD_STRIPOFFSETS) || td.stripOffsetsAbsent()) return 0;
            *va_arg(ap, uint32_t**) = td.stripOffset.data();
            return 1;
        case TIFFTAG_STRIPBYTECOUNTS:
        case TIFFTAG_TILEBYTECOUNTS:
            if (!td.isSet(FIELD_STRIPBYTECOUNTS) || td.stripByteCount.size() < td.nstrips) return 0;
            *va_arg(ap, uint32_t**) = td.stripByteCount.data();
            return 1;
        case TIFFTAG_COLORMAP:
            if (!td.isSet(FIELD_COLORMAP)) return 0;
            for (auto& c : td.colormap) *va_arg(ap, uint16_t**) = c.data();
            return 1;
        case TIFFTAG_EXTRASAMPLES:
            if (!td.isSet(FIELD_EXTRASAMPLES)) return 0;
            *va_arg(ap, uint16_t*) = uint16_t(td.extraSamples.size());
            *va_arg(ap, uint16_t**) = td.extraSamples.data();
            return 1;
        case TIFFTAG_YCBCRCOEFFICIENTS:
            if (!td.isSet(FIELD_YCBCRCOEFFICIENTS)) return 0;
            *va_arg(ap, float**) = td.ycbcrCoefficients.data();
            return 1;
        case TIFFTAG_REFERENCEBLACKWHITE:
            if (!td.isSet(FIELD_REFBLACKWHITE)) return 0;
            *va_arg(ap, float**) = td.refBlackWhite.data();
            return 1;
        case TIFFTAG_JPEGTABLES:
            if (!td.isSet(FIELD_JPEGTABLES)) return 0;
            *va_arg(ap, uint32_t*) = uint32_t(td.jpegTables.size());
            *va_arg(ap, void**) = td.jpegTables.data();
            return 1;
        case TIFFTAG_DOCUMENTNAME:
        case TIFFTAG_IMAGEDESCRIPTION:
        case TIFFTAG_MAKE:
        case TIFFTAG_MODEL:
        case TIFFTAG_PAGENAME:
        case TIFFTAG_SOFTWARE:
        case TIFFTAG_DATETIME:
        case TIFFTAG_ARTIST:
        case TIFFTAG_HOSTCOMPUTER:
        case TIFFTAG_COPYRIGHT: {
            auto it = td.text.find(tag);
            if (it == td.text.end()) return 0;
            *va_arg(ap, char**) = it->second.data();
            return 1;
        }
        default:
            TIFFError(tif.name.c_str(), "Unknown tag %u", tag);
            return 0;
    }
}

// The value a field takes when the directory does not set it.
int getDefault(TIFF& tif, ttag_t tag, va_list ap) {
    TiffDirectory& td = tif.dir;
    auto u16 = [&](uint16_t v) {
        *va_arg(ap, uint16_t*) = v;
        return 1;
    };
    auto u32 = [&](uint32_t v) {
        *va_arg(ap, uint32_t*) = v;
        return 1;
    };
    switch (tag) {
        case TIFFTAG_SUBFILETYPE: return u32(0);
        case TIFFTAG_BITSPERSAMPLE: return u16(td.bitsPerSample);
        case TIFFTAG_THRESHHOLDING: return u16(1);
        case TIFFTAG_FILLORDER: return u16(FILLORDER_MSB2LSB);
        case TIFFTAG_ORIENTATION: return u16(ORIENTATION_TOPLEFT);
        case TIFFTAG_SAMPLESPERPIXEL: return u16(td.samplesPerPixel);
        case TIFFTAG_ROWSPERSTRIP: return u32(td.rowsPerStrip);
        case TIFFTAG_MINSAMPLEVALUE: return u16(0);
        case TIFFTAG_MAXSAMPLEVALUE: return u16(td.maxSampleValue);
        case TIFFTAG_PLANARCONFIG: return u16(PLANARCONFIG_CONTIG);
        case TIFFTAG_RESOLUTIONUNIT: return u16(RESUNIT_INCH);
        case TIFFTAG_PREDICTOR: return u16(PREDICTOR_NONE);
        case TIFFTAG_INKSET: return u16(INKSET_CMYK);
        case TIFFTAG_SAMPLEFORMAT: return u16(SAMPLEFORMAT_UINT);
        case TIFFTAG_YCBCRPOSITIONING: return u16(YCBCRPOSITION_CENTERED);
        case TIFFTAG_T4OPTIONS: return u32(0);
        case TIFFTAG_T6OPTIONS: return u32(0);
        case TIFFTAG_YCBCRSUBSAMPLING:
            *va_arg(ap, uint16_t*) = 2;
            *va_arg(ap, uint16_t*) = 2;
            return 1;
        case TIFFTAG_EXTRASAMPLES:
            *va_arg(ap, uint16_t*) = 0;
            *va_arg(ap, uint16_t**) = nullptr;
            return 1;
        case TIFFTAG_YCBCRCOEFFICIENTS:
            *va_arg(ap, float**) = td.ycbcrCoefficients.data();
            return 1;
        case TIFFTAG_REFERENCEBLACKWHITE:
            // Filled in at directory reading: 0..255 with chroma centred on
            // 128 for YCbCr, 0..255 for each channel otherwise.
            *va_arg(ap, float**) = td.refBlackWhite.data();
            return 1;
        default: return 0;
    }
}

}  // namespace

int TIFFVSetField(TIFF* tif, ttag_t tag, va_list ap) {
    if (tif == nullptr) return 0;
    if (tif->mode != 0 && !tiffWriteMayChange(*tif, tag)) return 0;
    const int ok = tiffSetField(*tif, tag, ap);
    if (ok && tif->mode != 0) tif->write.dirty = true;
    return ok;
}

int TIFFSetField(TIFF* tif, ttag_t tag, ...) {
    va_list ap;
    va_start(ap, tag);
    const int ok = TIFFVSetField(tif, tag, ap);
    va_end(ap);
    return ok;
}

int TIFFVGetField(TIFF* tif, ttag_t tag, va_list ap) {
    if (tif == nullptr) return 0;
    return getField(*tif, tag, ap);
}

int TIFFGetField(TIFF* tif, ttag_t tag, ...) {
    va_list ap;
    va_start(ap, tag);
    const int ok = TIFFVGetField(tif, tag, ap);
    va_end(ap);
    return ok;
}

int TIFFVGetFieldDefaulted(TIFF* tif, ttag_t tag, va_list ap) {
    if (tif == nullptr) return 0;
    // getField takes no argument for a field that is not set, so the same
    // arguments then go to the default.
    va_list copy;
    va_copy(copy, ap);
    const int ok = getField(*tif, tag, copy);
    va_end(copy);
    if (ok) return 1;
    return getDefault(*tif, tag, ap);
}

int TIFFGetFieldDefaulted(TIFF* tif, ttag_t tag, ...) {
    va_list ap;
    va_start(ap, tag);
    const int ok = TIFFVGetFieldDefaulted(tif, tag, ap);
    va_end(ap);
    return ok;
}

}  // namespace zol
