// Basic types, tag numbers, field values and client procedure signatures of
// the TIFF codec, shared by its reading half and the writing half to come.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>

namespace zol {

using tmsize_t = int64_t;   // signed byte count; -1 is the failure result
using toff_t = uint64_t;    // file offset
using thandle_t = void*;    // the client's data, handed to its procedures
using ttag_t = uint32_t;
using tdir_t = uint16_t;
using tstrip_t = uint32_t;
using ttile_t = uint32_t;
using tsample_t = uint16_t;

struct TIFF;

// Client procedures. Read and write return the bytes moved (or -1); seek
// returns the new position, or (toff_t)-1 when it fails; size returns the
// file's size. A map procedure that returns 0 refuses to map, so every read
// goes through the read procedure.
using TIFFReadWriteProc = tmsize_t (*)(thandle_t, void*, tmsize_t);
using TIFFSeekProc = toff_t (*)(thandle_t, toff_t, int);
using TIFFCloseProc = int (*)(thandle_t);
using TIFFSizeProc = toff_t (*)(thandle_t);
using TIFFMapFileProc = int (*)(thandle_t, void** base, toff_t* size);
using TIFFUnmapFileProc = void (*)(thandle_t, void* base, toff_t size);
using TIFFErrorHandler = void (*)(const char* module, const char* format, va_list args);

// ------------------------------------------------------------- file header
inline constexpr uint16_t TIFF_BIGENDIAN = 0x4d4d;     // "MM"
inline constexpr uint16_t TIFF_LITTLEENDIAN = 0x4949;  // "II"
inline constexpr uint16_t TIFF_VERSION_CLASSIC = 42;
inline constexpr uint16_t TIFF_VERSION_BIG = 43;  // BigTIFF: 8-byte offsets and counts

// ------------------------------------------------------------- entry types
enum TIFFDataType : uint16_t {
    TIFF_NOTYPE = 0,
    TIFF_BYTE = 1,
    TIFF_ASCII = 2,
    TIFF_SHORT = 3,
    TIFF_LONG = 4,
    TIFF_RATIONAL = 5,
    TIFF_SBYTE = 6,
    TIFF_UNDEFINED = 7,
    TIFF_SSHORT = 8,
    TIFF_SLONG = 9,
    TIFF_SRATIONAL = 10,
    TIFF_FLOAT = 11,
    TIFF_DOUBLE = 12,
    TIFF_IFD = 13,
    TIFF_LONG8 = 16,   // BigTIFF only, as the three below
    TIFF_SLONG8 = 17,
    TIFF_IFD8 = 18,
};

// ------------------------------------------------------------- tags
inline constexpr ttag_t TIFFTAG_SUBFILETYPE = 254;
inline constexpr ttag_t TIFFTAG_OSUBFILETYPE = 255;
inline constexpr ttag_t TIFFTAG_IMAGEWIDTH = 256;
inline constexpr ttag_t TIFFTAG_IMAGELENGTH = 257;
inline constexpr ttag_t TIFFTAG_BITSPERSAMPLE = 258;
inline constexpr ttag_t TIFFTAG_COMPRESSION = 259;
inline constexpr ttag_t TIFFTAG_PHOTOMETRIC = 262;
inline constexpr ttag_t TIFFTAG_THRESHHOLDING = 263;
inline constexpr ttag_t TIFFTAG_FILLORDER = 266;
inline constexpr ttag_t TIFFTAG_DOCUMENTNAME = 269;
inline constexpr ttag_t TIFFTAG_IMAGEDESCRIPTION = 270;
inline constexpr ttag_t TIFFTAG_MAKE = 271;
inline constexpr ttag_t TIFFTAG_MODEL = 272;
inline constexpr ttag_t TIFFTAG_STRIPOFFSETS = 273;
inline constexpr ttag_t TIFFTAG_ORIENTATION = 274;
inline constexpr ttag_t TIFFTAG_SAMPLESPERPIXEL = 277;
inline constexpr ttag_t TIFFTAG_ROWSPERSTRIP = 278;
inline constexpr ttag_t TIFFTAG_STRIPBYTECOUNTS = 279;
inline constexpr ttag_t TIFFTAG_MINSAMPLEVALUE = 280;
inline constexpr ttag_t TIFFTAG_MAXSAMPLEVALUE = 281;
inline constexpr ttag_t TIFFTAG_XRESOLUTION = 282;
inline constexpr ttag_t TIFFTAG_YRESOLUTION = 283;
inline constexpr ttag_t TIFFTAG_PLANARCONFIG = 284;
inline constexpr ttag_t TIFFTAG_PAGENAME = 285;
inline constexpr ttag_t TIFFTAG_XPOSITION = 286;
inline constexpr ttag_t TIFFTAG_YPOSITION = 287;
inline constexpr ttag_t TIFFTAG_T4OPTIONS = 292;
inline constexpr ttag_t TIFFTAG_T6OPTIONS = 293;
inline constexpr ttag_t TIFFTAG_RESOLUTIONUNIT = 296;
inline constexpr ttag_t TIFFTAG_PAGENUMBER = 297;
inline constexpr ttag_t TIFFTAG_SOFTWARE = 305;
inline constexpr ttag_t TIFFTAG_DATETIME = 306;
inline constexpr ttag_t TIFFTAG_ARTIST = 315;
inline constexpr ttag_t TIFFTAG_HOSTCOMPUTER = 316;
inline constexpr ttag_t TIFFTAG_PREDICTOR = 317;
inline constexpr ttag_t TIFFTAG_COLORMAP = 320;
inline constexpr ttag_t TIFFTAG_TILEWIDTH = 322;
inline constexpr ttag_t TIFFTAG_TILELENGTH = 323;
inline constexpr ttag_t TIFFTAG_TILEOFFSETS = 324;
inline constexpr ttag_t TIFFTAG_TILEBYTECOUNTS = 325;
inline constexpr ttag_t TIFFTAG_INKSET = 332;
inline constexpr ttag_t TIFFTAG_EXTRASAMPLES = 338;
inline constexpr ttag_t TIFFTAG_SAMPLEFORMAT = 339;
inline constexpr ttag_t TIFFTAG_JPEGTABLES = 347;
// The old-style JPEG scheme's fields (compression 6).
inline constexpr ttag_t TIFFTAG_JPEGPROC = 512;
inline constexpr ttag_t TIFFTAG_JPEGIFOFFSET = 513;
inline constexpr ttag_t TIFFTAG_JPEGIFBYTECOUNT = 514;
inline constexpr ttag_t TIFFTAG_JPEGRESTARTINTERVAL = 515;
inline constexpr ttag_t TIFFTAG_JPEGLOSSLESSPREDICTORS = 517;
inline constexpr ttag_t TIFFTAG_JPEGPOINTTRANSFORMS = 518;
inline constexpr ttag_t TIFFTAG_JPEGQTABLES = 519;
inline constexpr ttag_t TIFFTAG_JPEGDCTABLES = 520;
inline constexpr ttag_t TIFFTAG_JPEGACTABLES = 521;
inline constexpr ttag_t TIFFTAG_YCBCRCOEFFICIENTS = 529;
inline constexpr ttag_t TIFFTAG_YCBCRSUBSAMPLING = 530;
inline constexpr ttag_t TIFFTAG_YCBCRPOSITIONING = 531;
inline constexpr ttag_t TIFFTAG_REFERENCEBLACKWHITE = 532;
inline constexpr ttag_t TIFFTAG_COPYRIGHT = 33432;

// ------------------------------------------------------------- field values
inline constexpr uint32_t FILETYPE_REDUCEDIMAGE = 0x1;
inline constexpr uint32_t FILETYPE_PAGE = 0x2;
inline constexpr uint32_t FILETYPE_MASK = 0x4;

inline constexpr uint16_t COMPRESSION_NONE = 1;
inline constexpr uint16_t COMPRESSION_CCITTRLE = 2;
inline constexpr uint16_t COMPRESSION_CCITTFAX3 = 3;
inline constexpr uint16_t COMPRESSION_CCITTFAX4 = 4;
inline constexpr uint16_t COMPRESSION_LZW = 5;
inline constexpr uint16_t COMPRESSION_OJPEG = 6;
inline constexpr uint16_t COMPRESSION_JPEG = 7;
inline constexpr uint16_t COMPRESSION_ADOBE_DEFLATE = 8;
inline constexpr uint16_t COMPRESSION_NEXT = 32766;
inline constexpr uint16_t COMPRESSION_CCITTRLEW = 32771;
inline constexpr uint16_t COMPRESSION_PACKBITS = 32773;
inline constexpr uint16_t COMPRESSION_THUNDERSCAN = 32809;
inline constexpr uint16_t COMPRESSION_PIXARLOG = 32909;
inline constexpr uint16_t COMPRESSION_DEFLATE = 32946;
inline constexpr uint16_t COMPRESSION_JBIG = 34661;
inline constexpr uint16_t COMPRESSION_SGILOG = 34676;
inline constexpr uint16_t COMPRESSION_SGILOG24 = 34677;

inline constexpr uint16_t PHOTOMETRIC_MINISWHITE = 0;
inline constexpr uint16_t PHOTOMETRIC_MINISBLACK = 1;
inline constexpr uint16_t PHOTOMETRIC_RGB = 2;
inline constexpr uint16_t PHOTOMETRIC_PALETTE = 3;
inline constexpr uint16_t PHOTOMETRIC_MASK = 4;
inline constexpr uint16_t PHOTOMETRIC_SEPARATED = 5;
inline constexpr uint16_t PHOTOMETRIC_YCBCR = 6;
inline constexpr uint16_t PHOTOMETRIC_CIELAB = 8;
inline constexpr uint16_t PHOTOMETRIC_LOGL = 32844;
inline constexpr uint16_t PHOTOMETRIC_LOGLUV = 32845;

inline constexpr uint16_t FILLORDER_MSB2LSB = 1;
inline constexpr uint16_t FILLORDER_LSB2MSB = 2;

inline constexpr uint16_t ORIENTATION_TOPLEFT = 1;
inline constexpr uint16_t ORIENTATION_TOPRIGHT = 2;
inline constexpr uint16_t ORIENTATION_BOTRIGHT = 3;
inline constexpr uint16_t ORIENTATION_BOTLEFT = 4;
inline constexpr uint16_t ORIENTATION_LEFTTOP = 5;
inline constexpr uint16_t ORIENTATION_RIGHTTOP = 6;
inline constexpr uint16_t ORIENTATION_RIGHTBOT = 7;
inline constexpr uint16_t ORIENTATION_LEFTBOT = 8;

inline constexpr uint16_t PLANARCONFIG_CONTIG = 1;
inline constexpr uint16_t PLANARCONFIG_SEPARATE = 2;

inline constexpr uint16_t RESUNIT_NONE = 1;
inline constexpr uint16_t RESUNIT_INCH = 2;
inline constexpr uint16_t RESUNIT_CENTIMETER = 3;

inline constexpr uint16_t PREDICTOR_NONE = 1;
inline constexpr uint16_t PREDICTOR_HORIZONTAL = 2;
inline constexpr uint16_t PREDICTOR_FLOATINGPOINT = 3;

inline constexpr uint16_t INKSET_CMYK = 1;
inline constexpr uint16_t INKSET_MULTIINK = 2;

inline constexpr uint16_t EXTRASAMPLE_UNSPECIFIED = 0;
inline constexpr uint16_t EXTRASAMPLE_ASSOCALPHA = 1;
inline constexpr uint16_t EXTRASAMPLE_UNASSALPHA = 2;

inline constexpr uint16_t SAMPLEFORMAT_UINT = 1;
inline constexpr uint16_t SAMPLEFORMAT_INT = 2;
inline constexpr uint16_t SAMPLEFORMAT_IEEEFP = 3;
inline constexpr uint16_t SAMPLEFORMAT_VOID = 4;

inline constexpr uint16_t JPEGPROC_BASELINE = 1;
inline constexpr uint16_t JPEGPROC_LOSSLESS = 14;

inline constexpr uint16_t YCBCRPOSITION_CENTERED = 1;
inline constexpr uint16_t YCBCRPOSITION_COSITED = 2;

// ------------------------------------------------------------- codec fields
// Fields a compression scheme keeps itself rather than the directory (the
// numbers libtiff gives them); they are never read from or written to a file.
inline constexpr ttag_t TIFFTAG_JPEGQUALITY = 65537;
inline constexpr ttag_t TIFFTAG_JPEGCOLORMODE = 65538;
inline constexpr ttag_t TIFFTAG_JPEGTABLESMODE = 65539;

inline constexpr int JPEGCOLORMODE_RAW = 0;  // samples as the stream stores them
inline constexpr int JPEGCOLORMODE_RGB = 1;  // YCbCr converted to RGB at full size
inline constexpr int JPEGTABLESMODE_QUANT = 0x1;
inline constexpr int JPEGTABLESMODE_HUFF = 0x2;
// The SGILog schemes' data format (TIFFTAG_SGILOGDATAFMT): the stored
// fields as 16-bit samples, or 8-bit grey/RGB for display.
inline constexpr ttag_t TIFFTAG_SGILOGDATAFMT = 65560;
inline constexpr int SGILOGDATAFMT_RAW = 2;
inline constexpr int SGILOGDATAFMT_8BIT = 3;

}  // namespace zol
