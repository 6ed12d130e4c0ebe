// The handle, the directory and the codec interface shared by the files of
// the TIFF codec.
#pragma once

#include <array>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "codecs/tiff/tiff_lib.h"

namespace zol {

// ------------------------------------------------------------- byte order
inline uint16_t tiffSwab16(uint16_t v) { return uint16_t((v >> 8) | (v << 8)); }
inline uint32_t tiffSwab32(uint32_t v) {
    return (v >> 24) | ((v >> 8) & 0xff00u) | ((v << 8) & 0xff0000u) | (v << 24);
}
inline uint64_t tiffSwab64(uint64_t v) { return (uint64_t(tiffSwab32(uint32_t(v))) << 32) | tiffSwab32(uint32_t(v >> 32)); }
void tiffSwabArrayOfShort(uint16_t* values, size_t n);
void tiffSwabArrayOfLong(uint32_t* values, size_t n);
void tiffReverseBits(uint8_t* data, size_t n);

// ------------------------------------------------------------- directory
// Which fields a directory has set, one bit each.
enum TiffField : unsigned {
    FIELD_IMAGEDIMENSIONS,
    FIELD_TILEDIMENSIONS,
    FIELD_SUBFILETYPE,
    FIELD_BITSPERSAMPLE,
    FIELD_COMPRESSION,
    FIELD_PHOTOMETRIC,
    FIELD_THRESHHOLDING,
    FIELD_FILLORDER,
    FIELD_ORIENTATION,
    FIELD_SAMPLESPERPIXEL,
    FIELD_ROWSPERSTRIP,
    FIELD_MINSAMPLEVALUE,
    FIELD_MAXSAMPLEVALUE,
    FIELD_PLANARCONFIG,
    FIELD_RESOLUTIONUNIT,
    FIELD_XRESOLUTION,
    FIELD_YRESOLUTION,
    FIELD_XPOSITION,
    FIELD_YPOSITION,
    FIELD_PAGENUMBER,
    FIELD_STRIPOFFSETS,
    FIELD_STRIPBYTECOUNTS,
    FIELD_COLORMAP,
    FIELD_EXTRASAMPLES,
    FIELD_SAMPLEFORMAT,
    FIELD_PREDICTOR,
    FIELD_INKSET,
    FIELD_YCBCRCOEFFICIENTS,
    FIELD_YCBCRSUBSAMPLING,
    FIELD_YCBCRPOSITIONING,
    FIELD_REFBLACKWHITE,
    FIELD_JPEGTABLES,
    FIELD_T4OPTIONS,
    FIELD_T6OPTIONS,
    FIELD_OJPEG,  // any of the old-style JPEG fields (TiffOJpegFields)
    FIELD_COUNT
};

// The old-style JPEG scheme's fields as the directory gives them, and the
// tables read from the offsets they hold (empty where a table could not be
// read). Offsets and lengths are checked against the file's size.
struct TiffOJpegFields {
    uint16_t proc = 0;                // JPEGProc, 0 when absent
    uint32_t ifOffset = 0;            // JPEGInterchangeFormat, 0 when absent or outside the file
    uint32_t ifLength = 0;            // JPEGInterchangeFormatLength, cut at the end of the file
    uint16_t restartInterval = 0;     // JPEGRestartInterval
    std::vector<uint16_t> losslessPredictors, pointTransforms;
    std::vector<uint32_t> qTableOffsets, dcTableOffsets, acTableOffsets;  // per component
    std::vector<std::vector<uint8_t>> qTables;   // 64 bytes each, zigzag order
    std::vector<std::vector<uint8_t>> dcTables, acTables;  // 16 counts, then the symbols
};

struct TiffDirectory {
    uint64_t fieldsSet = 0;
    bool isSet(TiffField f) const { return (fieldsSet >> f) & 1u; }
    void set(TiffField f) { fieldsSet |= uint64_t(1) << f; }
    void clear(TiffField f) { fieldsSet &= ~(uint64_t(1) << f); }

    uint32_t imageWidth = 0, imageLength = 0, imageDepth = 1;
    uint32_t tileWidth = 0, tileLength = 0, tileDepth = 1;
    uint32_t subfileType = 0;
    uint16_t bitsPerSample = 1;
    uint16_t sampleFormat = SAMPLEFORMAT_UINT;
    uint16_t samplesPerPixel = 1;
    uint16_t compression = COMPRESSION_NONE;
    uint16_t photometric = PHOTOMETRIC_MINISBLACK;
    uint16_t threshholding = 1;
    uint16_t fillOrder = FILLORDER_MSB2LSB;
    uint16_t orientation = ORIENTATION_TOPLEFT;
    uint16_t planarConfig = PLANARCONFIG_CONTIG;
    uint16_t resolutionUnit = RESUNIT_INCH;
    uint16_t predictor = PREDICTOR_NONE;
    uint16_t inkSet = INKSET_CMYK;
    uint16_t minSampleValue = 0, maxSampleValue = 1;
    uint16_t ycbcrSubsampling[2] = {2, 2};
    uint16_t ycbcrPositioning = YCBCRPOSITION_CENTERED;
    uint16_t pageNumber[2] = {0, 0};
    uint32_t rowsPerStrip = UINT32_MAX;
    uint32_t t4Options = 0, t6Options = 0;
    float xResolution = 0, yResolution = 0, xPosition = 0, yPosition = 0;
    std::array<float, 3> ycbcrCoefficients = {0.299f, 0.587f, 0.114f};
    std::array<float, 6> refBlackWhite = {0, 255, 0, 255, 0, 255};
    std::array<std::vector<uint16_t>, 3> colormap;
    std::vector<uint16_t> extraSamples;
    std::vector<uint8_t> jpegTables;
    TiffOJpegFields ojpeg;
    std::map<ttag_t, std::string> text;  // ASCII fields, by tag

    // Strips (or tiles) per plane and in all. The offsets table may be absent
    // (empty) after a damaged directory: every use checks stripOffsetsAbsent.
    uint32_t stripsPerImage = 0;
    uint32_t nstrips = 0;
    std::vector<uint32_t> stripOffset;
    std::vector<uint32_t> stripByteCount;
    bool stripOffsetsAbsent() const { return stripOffset.size() < nstrips; }
};

// ------------------------------------------------------------- codecs
// What a decoder is handed for one strip or tile.
struct TiffDecodeInput {
    const uint8_t* data = nullptr;
    size_t size = 0;
    uint32_t row = 0;  // first row of the strip or tile, for messages
};

// One compression scheme's state for the current directory. The methods a
// scheme lacks fail with "%s %s decoding/encoding is not implemented".
class TiffCodec {
public:
    virtual ~TiffCodec() = default;
    // Once per directory, before the first strip or tile.
    virtual bool setupDecode(TIFF& tif);
    // Decodes one strip or tile into out (size bytes). produced is set to the
    // bytes delivered, also on failure, so rows decoded before a damaged spot
    // can still be used.
    virtual bool decode(TIFF& tif, const TiffDecodeInput& in, uint8_t* out, size_t size, size_t& produced);
    // Once per directory, before the first strip is encoded.
    virtual bool setupEncode(TIFF& tif);
    // Encodes one strip of `size` bytes (whole rows, predictor already
    // applied) and appends the stored bytes to out.
    virtual bool encode(TIFF& tif, const uint8_t* data, size_t size, std::vector<uint8_t>& out);
    // Fields the scheme keeps itself (the JPEG scheme's colour mode). Both
    // return -1, touching no argument, for a tag the scheme does not keep;
    // otherwise 1 or 0 as TIFFSetField and TIFFGetField do.
    virtual int setField(TIFF&, ttag_t, va_list) { return -1; }
    virtual int getField(TIFF&, ttag_t, va_list) { return -1; }
    // True while the scheme hands out subsampled YCbCr as full-size RGB
    // pixels: rows and strips are then sized in pixels, not sampling blocks.
    virtual bool upsampled(const TIFF&) const { return false; }

protected:
    TiffCodec() = default;
    TiffCodec(const TiffCodec&) = delete;
    TiffCodec& operator=(const TiffCodec&) = delete;
};

enum class TiffSchemeState { Built, NotBuilt, NotConfigured };

struct TiffSchemeEntry {
    TIFFCodec codec;
    TiffSchemeState state;
    std::unique_ptr<TiffCodec> (*create)();  // for built schemes
    bool hasPredictor;                        // the Predictor field applies
};

// The table row of a scheme, or nullptr.
const TiffSchemeEntry* tiffFindScheme(uint16_t scheme);
// Sets up the directory's compression scheme; 0 (with "%s compression
// support is not configured") for a scheme this codec does not build.
int tiffSetupCompression(TIFF& tif);
// "%s %s decoding is not implemented" for the directory's scheme.
void tiffNoDecode(TIFF& tif, const char* method);

std::unique_ptr<TiffCodec> tiffCreateNoneCodec();
std::unique_ptr<TiffCodec> tiffCreateLzwCodec();
std::unique_ptr<TiffCodec> tiffCreatePackBitsCodec();
std::unique_ptr<TiffCodec> tiffCreateDeflateCodec();
std::unique_ptr<TiffCodec> tiffCreateJpegCodec();
// tiff_fax3.cpp: CCITT RLE, CCITT RLE/W, Group 3 and Group 4.
std::unique_ptr<TiffCodec> tiffCreateFaxRleCodec();
std::unique_ptr<TiffCodec> tiffCreateFaxRleWordCodec();
std::unique_ptr<TiffCodec> tiffCreateFax3Codec();
std::unique_ptr<TiffCodec> tiffCreateFax4Codec();
std::unique_ptr<TiffCodec> tiffCreateThunderCodec();  // tiff_thunder.cpp
std::unique_ptr<TiffCodec> tiffCreateNextCodec();     // tiff_next.cpp
std::unique_ptr<TiffCodec> tiffCreateSgiLogCodec();   // tiff_sgilog.cpp
std::unique_ptr<TiffCodec> tiffCreateSgiLog24Codec(); // tiff_sgilog24.cpp
std::unique_ptr<TiffCodec> tiffCreateOJpegCodec();    // tiff_ojpeg.cpp
// tiff_ojpeg_fields.cpp: at the end of reading an old-style JPEG directory,
// reads the tables its fields point at, takes the interchange stream as the
// strip of a one-strip directory without offsets, and corrects the fields
// libtiff corrects (Photometric RGB taken as YCbCr, the subsampling the
// stream's frame header declares).
void tiffOJpegReadDirectory(TIFF& tif);

// One LZW or Deflate stream decoded on its own, into out (room bytes): how
// it ended. Ended: at its end code (LZW) or the end of the zlib stream;
// Full: out was filled first; DataOut: the data ran out first; Corrupt: the
// data stopped making sense. produced is what went out, consumed the bytes
// of data taken up to where the stream stopped.
enum class TiffStreamEnd { Ended, Full, DataOut, Corrupt };
TiffStreamEnd tiffLzwDecodeStream(const uint8_t* data, size_t size, uint8_t* out, size_t room, size_t& produced,
                                  size_t& consumed);
TiffStreamEnd tiffDeflateDecodeStream(const uint8_t* data, size_t size, uint8_t* out, size_t room,
                                      size_t& produced, size_t& consumed);

// tiff_predictor.cpp: undoes the directory's predictor in place over whole
// rows of rowSize bytes (native byte order).
bool tiffPredictorSetup(TIFF& tif);
void tiffPredictorDecode(TIFF& tif, uint8_t* data, size_t size, size_t rowSize);

// ------------------------------------------------------------- the handle
struct TiffHeader {
    uint16_t magic = TIFF_LITTLEENDIAN;
    uint16_t version = TIFF_VERSION_CLASSIC;  // 42, or 43 for a BigTIFF file
    uint64_t diroff = 0;
    bool big() const { return version == TIFF_VERSION_BIG; }
};

inline constexpr uint32_t TIFF_SWAB = 0x0080;
inline constexpr uint32_t TIFF_ISTILED = 0x0400;
inline constexpr uint32_t TIFF_STRIPCHOP = 0x8000;

// Stripped single uncompressed strips are chopped into strips of about this
// many bytes.
inline constexpr uint64_t TIFF_STRIP_CHOP_SIZE = 8192;
// The decoded strip kept for TIFFReadScanline is refused beyond this size.
inline constexpr uint64_t TIFF_MAX_ROW_STRIP = uint64_t(1) << 29;
// Directory chains are followed no further than this.
inline constexpr unsigned TIFF_MAX_DIRECTORIES = 65535;

// What a handle open for writing keeps between calls (tiff_write*.cpp).
struct TiffWriteState {
    bool started = false;      // data written to this directory: its shape is fixed
    bool encodeReady = false;  // the scheme is set up for this directory
    bool dirty = false;        // the directory has something to write
    uint64_t end = 0;          // where the next strip or directory goes
    uint32_t strip = UINT32_MAX;  // the strip being filled by scanlines
    uint32_t row = 0;             // the next row that strip expects
    std::vector<uint8_t> stripData;  // rows of that strip so far
    std::vector<uint8_t> encoded;    // the stored bytes of one strip
    bool linkKnown = false;    // linkOffset is where the chain ends
    uint64_t linkOffset = 0;   // the next-directory offset to fill in for a new directory
};

struct TIFF {
    std::string name;
    int mode = 0;  // O_RDONLY-style: 0 read, 1 write, 2 update
    uint32_t flags = 0;
    thandle_t clientdata = nullptr;
    TIFFReadWriteProc readproc = nullptr;
    TIFFReadWriteProc writeproc = nullptr;
    TIFFSeekProc seekproc = nullptr;
    TIFFCloseProc closeproc = nullptr;
    TIFFSizeProc sizeproc = nullptr;

    TiffHeader header;
    uint64_t fileSize = 0;

    TiffDirectory dir;
    uint64_t diroff = 0;      // offset of the current directory
    uint64_t nextdiroff = 0;  // offset of the one after it
    tdir_t curdir = tdir_t(-1);
    std::set<uint64_t> visited;  // directory offsets on the way to the current one, for loops

    const TiffSchemeEntry* scheme = nullptr;
    std::unique_ptr<TiffCodec> codec;
    bool decodeReady = false;

    // The codec's raw buffer. Bytes a short read did not deliver keep what
    // the buffer held before.
    std::vector<uint8_t> rawdata;
    uint32_t curstrip = UINT32_MAX;
    uint32_t curtile = UINT32_MAX;

    // The decoded strip behind TIFFReadScanline.
    std::vector<uint8_t> rowStrip;
    uint32_t rowStripNumber = UINT32_MAX;
    size_t rowStripValid = 0;

    // Strips found away from their stated offsets (tiff_strip_resync.cpp):
    // the shift of the last one, the changes of shift as the reads met
    // them, and the stated offsets sorted, which no shifted strip may take.
    int64_t stripShift = 0;
    // Added to the offsets of directory values stored outside the entries
    // (TIFFSetValueShift).
    int64_t valueShift = 0;
    std::vector<TIFFStripShift> stripShifts;
    std::vector<uint64_t> sortedStripOffsets;

    TiffWriteState write;

    bool isTiled() const { return (flags & TIFF_ISTILED) != 0; }
    bool isSwabbed() const { return (flags & TIFF_SWAB) != 0; }
};

// ------------------------------------------------------------- file access
bool tiffSeek(TIFF& tif, uint64_t offset);
// Reads up to n bytes at the current position; returns how many arrived.
size_t tiffReadSome(TIFF& tif, void* buf, size_t n);
bool tiffReadExact(TIFF& tif, void* buf, size_t n);

// tiff_dir_read.cpp
void tiffFreeDirectory(TIFF& tif);
// Reads the directory at tif.nextdiroff; the reader behind TIFFReadDirectory.
int tiffReadDirectoryAt(TIFF& tif, uint64_t offset);
// The next-directory offset of the directory at offset; false when its
// link cannot be read.
bool tiffDirectoryLink(TIFF& tif, uint64_t offset, uint64_t& next);
// tiff_dir_search.cpp: a plausible directory within 4 KiB of near, closest
// first, or 0; work counts the entries looked at.
uint64_t tiffSearchNear(TIFF& tif, uint64_t near, uint64_t& work);

// tiff_strip_tile.cpp: sizes in 64 bits, 0 on overflow.
uint64_t tiffScanlineSize64(const TIFF& tif);
uint64_t tiffVStripSize64(const TIFF& tif, uint32_t nrows);
uint64_t tiffTileRowSize64(const TIFF& tif);
uint64_t tiffVTileSize64(const TIFF& tif, uint32_t nrows);
uint64_t tiffStripsPerImage(const TiffDirectory& td);
uint64_t tiffTilesPerImage(const TiffDirectory& td);
// Bytes per sample as the decoded data stores it: 2 for 9 to 16 bits.
inline unsigned tiffSampleBytes(uint16_t bits) { return bits <= 8 ? 1u : bits <= 16 ? 2u : 4u; }

// tiff_read.cpp
// Rows of strip `strip` (its last one may be short).
uint32_t tiffStripRows(const TIFF& tif, uint32_t strip);
// The stored bytes of strip or tile `index` into tif.rawdata, read from
// `shift` bytes after its stated offset; their count into length.
bool tiffFillRaw(TIFF& tif, uint32_t index, bool tile, size_t& length, int64_t shift);
// tiff_strip_resync.cpp: decodes strip `index`, whose stored bytes (length
// of them) are in tif.rawdata, into out with the directory's scheme; an LZW
// or Deflate strip that does not start as the scheme's streams do is
// looked for around its stated offset first.
bool tiffDecodeStrip(TIFF& tif, uint32_t index, size_t length, uint8_t* out, size_t size, size_t& produced);

// ------------------------------------------------------------- RGBA drawing
inline constexpr uint32_t tiffPack(uint32_t r, uint32_t g, uint32_t b) { return r | (g << 8) | (b << 16) | 0xff000000u; }
inline constexpr uint32_t tiffPack4(uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
    return r | (g << 8) | (b << 16) | (a << 24);
}

// Turns decoded rows of one directory into raster pixels. Rows of the source
// hold srcWidth pixels (of which the first w are drawn); rows of the raster
// follow each other dstStride pixels apart (negative to draw upwards).
struct TiffRgbaDrawer {
    virtual ~TiffRgbaDrawer() = default;
    virtual void contig(uint32_t* dst, ptrdiff_t dstStride, uint32_t w, uint32_t h, const uint8_t* src,
                        uint32_t srcWidth) const;
    // planes: red, green, blue (or C, M, Y) and alpha (or K).
    virtual void separate(uint32_t* dst, ptrdiff_t dstStride, uint32_t w, uint32_t h, const uint8_t* const planes[4],
                          uint32_t srcWidth) const;
    // Rows the decoded data groups together (YCbCr vertical subsampling).
    virtual uint32_t rowBlock() const { return 1; }
};

// The drawer for the image's format, or nullptr with the reason in emsg.
std::shared_ptr<const TiffRgbaDrawer> tiffPickRgbaDrawer(TIFFRGBAImage& img, char emsg[1024]);

// ------------------------------------------------------------- writing
// Seeks where the next bytes go. An empty file that cannot seek (a memory
// file without a buffer yet) is at offset 0 all the same.
inline bool tiffSeekForWrite(TIFF& tif, uint64_t offset) {
    return tiffSeek(tif, offset) || (offset == 0 && tif.sizeproc && tif.sizeproc(tif.clientdata) == 0);
}
// tiff_write_open.cpp: finishes TIFFClientOpen for "w" and "a" (access 1
// and 2): the header, or the end of an existing file's chain.
TIFF* tiffOpenForWriting(std::unique_ptr<TIFF> tif, const char* mode);
// tiff_set_field.cpp: TIFFSetField's setter, for handles open for reading
// and for writing (the scheme's own fields offered to it first).
int tiffSetField(TIFF& tif, ttag_t tag, va_list ap);
// tiff_write_fields.cpp: whether a tag may still change on a handle open
// for writing, and the scheme a new Compression value names.
bool tiffWriteMayChange(TIFF& tif, ttag_t tag);
void tiffWritePickScheme(TIFF& tif);
// tiff_write.cpp: the partly filled strip out, then the directory if it has
// anything to write; what TIFFClose does for a handle open for writing.
int tiffFlushWrite(TIFF& tif);
// Encoders behind the schemes' encode.
void tiffLzwEncode(const uint8_t* data, size_t size, std::vector<uint8_t>& out);
void tiffPackBitsEncode(const uint8_t* data, size_t size, size_t rowSize, std::vector<uint8_t>& out);
bool tiffDeflateEncode(TIFF& tif, const uint8_t* data, size_t size, std::vector<uint8_t>& out);
// tiff_predictor_encode.cpp: applies the directory's predictor in place over
// whole rows of rowSize bytes (native byte order); false when it cannot.
bool tiffPredictorEncodeSetup(TIFF& tif);
void tiffPredictorEncode(TIFF& tif, uint8_t* data, size_t size, size_t rowSize);

}  // namespace zol
