// The TIFF codec's public interface, laid out like the classic libtiff calls
// so that its clients read like any libtiff client, inside namespace zol.
// Nothing here ever prints: the error and warning handlers start out empty,
// and failures show only as results (0 from opening and directory calls, -1
// from strip and tile reads).
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "codecs/tiff/tiff_types.h"

namespace zol {

class CxFile;

// ------------------------------------------------------------- messages
// Both handlers start out empty (no message goes anywhere); each setter
// returns the handler it replaces.
TIFFErrorHandler TIFFSetErrorHandler(TIFFErrorHandler handler);
TIFFErrorHandler TIFFSetWarningHandler(TIFFErrorHandler handler);
void TIFFError(const char* module, const char* format, ...);
void TIFFWarning(const char* module, const char* format, ...);

// ------------------------------------------------------------- opening
// mode: "r" with the modifiers of libtiff ("rb", "rl", "rC", ...), or "w"
// and "a" for writing (below). When reading, the header's byte order is
// repaired rather than checked, and its version is never checked.
TIFF* TIFFClientOpen(const char* name, const char* mode, thandle_t clientdata, TIFFReadWriteProc readproc,
                     TIFFReadWriteProc writeproc, TIFFSeekProc seekproc, TIFFCloseProc closeproc,
                     TIFFSizeProc sizeproc, TIFFMapFileProc mapproc, TIFFUnmapFileProc unmapproc);
// The client open over a CxFile, named "TIFF IMAGE", with procedures that
// refuse to map. The file stays the caller's: closing the TIFF leaves it open.
TIFF* TIFFCxFileOpen(CxFile* file, const char* mode);
void TIFFClose(TIFF* tif);

struct TIFFCloser {
    void operator()(TIFF* tif) const { TIFFClose(tif); }
};
using TIFFHandle = std::unique_ptr<TIFF, TIFFCloser>;

const char* TIFFFileName(TIFF* tif);
int TIFFIsByteSwapped(TIFF* tif);
int TIFFIsBigEndian(TIFF* tif);
int TIFFIsBigTIFF(TIFF* tif);  // 1 when the file was opened as BigTIFF (version 43)

// ------------------------------------------------------------- directories
// Follows the chain of next-directory offsets; a chain that comes back to a
// directory already seen ends there, and counting stops at 65535.
tdir_t TIFFNumberOfDirectories(TIFF* tif);
// Reads the directory after the current one; 0 at the end of the chain, at a
// loop, or when the directory cannot be read.
int TIFFReadDirectory(TIFF* tif);
int TIFFSetDirectory(TIFF* tif, tdir_t n);
// The offsets of the directories TIFFNumberOfDirectories counts, in chain
// order, and the size of the file they are in.
std::vector<uint64_t> TIFFDirectoryOffsets(TIFF* tif);
int64_t TIFFFileSize(TIFF* tif);
// TIFFSetDirectory(tif, n) for a directory whose offset is known (from
// TIFFDirectoryOffsets), without walking the chain up to it.
int TIFFSetDirectoryAt(TIFF* tif, tdir_t n, uint64_t offset);
tdir_t TIFFCurrentDirectory(TIFF* tif);
int TIFFLastDirectory(TIFF* tif);

// ------------------------------------------------------------- lost structure
// 1 when the classic directory at offset looks like one: 1 to 1000 entries
// inside the file, tags ascending, types 1 to 12, ImageWidth and ImageLength
// present and not 0. BigTIFF directories are never taken as plausible.
int TIFFIsPlausibleDirectory(TIFF* tif, uint64_t offset);
// The first directory's offset as the header gives it.
uint64_t TIFFHeaderDirectoryOffset(TIFF* tif);
// A plausible directory for a header whose offset (near) leads to none:
// within 4 KiB of near, closest first (nearby then 1), else the last one in
// the file, searched from its end backwards (nearby 0). 0 when there is
// none. Time linear in the file's size: a file full of near-directories
// ends the search early.
uint64_t TIFFSearchDirectory(TIFF* tif, uint64_t near, int* nearby);
// The chain of directories from the one at first, as TIFFDirectoryOffsets
// gives the header's; a link that leads to no plausible directory is
// looked for within 4 KiB of where it points.
std::vector<uint64_t> TIFFRecoveredDirectoryOffsets(TIFF* tif, uint64_t first);
// The values of directories read from now on that are stored outside their
// entries (strip tables, BitsPerSample of several samples, ...) are read
// shift bytes after their stated offsets: the shift of a directory found
// near where the header pointed, since the values a writer puts before its
// directory moved with it.
void TIFFSetValueShift(TIFF* tif, int64_t shift);

// A strip of LZW or Deflate data whose bytes do not start as the scheme's
// streams start is looked for within 4 KiB of its stated offset (the shift
// of the strip before it first) and read from where it decodes whole. The
// changes of shift a directory's reads met, in the order met (at most 16).
struct TIFFStripShift {
    uint32_t strip;  // the first strip read with this shift
    int64_t shift;   // bytes from the stated offset (0: back in place)
};
const std::vector<TIFFStripShift>& TIFFStripShifts(TIFF* tif);

// One LZW (scheme 5) or Deflate (8, 32946) stream that starts at data[0],
// decoded on its own into out (room bytes) for data that has no directory.
// Returns 1 when it ended at its end code, 2 when out filled up first, 3
// when the data ran out first, 0 when the data stopped making sense (or the
// scheme is neither); produced and consumed say how many bytes went out and
// how many of data it took.
int TIFFDecodeStream(uint16_t scheme, const uint8_t* data, size_t size, uint8_t* out, size_t room,
                     size_t& produced, size_t& consumed);
// Whether data starts as a stream of the scheme starts: LZW with a clear
// code (either bit order), Deflate with a zlib header.
int TIFFStreamStarts(uint16_t scheme, const uint8_t* data, size_t size);

// ------------------------------------------------------------- fields
// The libtiff calling convention: pointers to the values after the tag
// (uint16_t* for SHORT fields, uint32_t* for LONG fields, float* for
// RATIONAL fields; arrays as uint16_t**, uint32_t** (strip and tile tables)
// or float**; counted arrays with a leading uint16_t* or uint32_t* count;
// text as char**). Returns 1 when the field is set.
int TIFFGetField(TIFF* tif, ttag_t tag, ...);
int TIFFVGetField(TIFF* tif, ttag_t tag, va_list args);
// As TIFFGetField, with the usual default for a field that is not set.
int TIFFGetFieldDefaulted(TIFF* tif, ttag_t tag, ...);
int TIFFVGetFieldDefaulted(TIFF* tif, ttag_t tag, va_list args);

// Changes a field of the current directory in memory, with the libtiff
// argument types (SHORT values as int, LONG as uint32_t, RATIONAL as double,
// text as const char*, ColorMap as three uint16_t*, ExtraSamples as a count
// and a uint16_t*). A reader may change RowsPerStrip, Orientation, the
// resolution and position fields, SubfileType, PageNumber and the text
// fields; a handle open for writing sets every field it writes, and the
// scheme's own fields (JPEGQuality) once Compression names a built scheme.
// While a directory is being written its shape fields no longer change.
int TIFFSetField(TIFF* tif, ttag_t tag, ...);
int TIFFVSetField(TIFF* tif, ttag_t tag, va_list args);

// ------------------------------------------------------------- geometry
int TIFFIsTiled(TIFF* tif);
tmsize_t TIFFScanlineSize(TIFF* tif);
tmsize_t TIFFRasterScanlineSize(TIFF* tif);
tmsize_t TIFFStripSize(TIFF* tif);
tmsize_t TIFFVStripSize(TIFF* tif, uint32_t nrows);
tmsize_t TIFFTileRowSize(TIFF* tif);
tmsize_t TIFFTileSize(TIFF* tif);
tmsize_t TIFFVTileSize(TIFF* tif, uint32_t nrows);
uint32_t TIFFDefaultStripSize(TIFF* tif, uint32_t request);
tstrip_t TIFFComputeStrip(TIFF* tif, uint32_t row, tsample_t sample);
tstrip_t TIFFNumberOfStrips(TIFF* tif);
ttile_t TIFFComputeTile(TIFF* tif, uint32_t x, uint32_t y, uint32_t z, tsample_t sample);
int TIFFCheckTile(TIFF* tif, uint32_t x, uint32_t y, uint32_t z, tsample_t sample);
ttile_t TIFFNumberOfTiles(TIFF* tif);

// ------------------------------------------------------------- reading
// Decodes strip `strip` into buf (at most size bytes; size -1: the whole
// strip) and returns the bytes decoded, or -1. A strip number at or past the
// strip count reads strip 1 instead (and fails when there is no strip 1). A
// strip cut short by the end of the file is decoded from the bytes present,
// the rest of the codec's buffer keeping what it held.
tmsize_t TIFFReadEncodedStrip(TIFF* tif, tstrip_t strip, void* buf, tmsize_t size);
// The strip's bytes as stored; -1 when the strip cannot be read.
tmsize_t TIFFReadRawStrip(TIFF* tif, tstrip_t strip, void* buf, tmsize_t size);
// A short tile read fails the tile, as do tile numbers out of range.
tmsize_t TIFFReadEncodedTile(TIFF* tif, ttile_t tile, void* buf, tmsize_t size);
tmsize_t TIFFReadRawTile(TIFF* tif, ttile_t tile, void* buf, tmsize_t size);
tmsize_t TIFFReadTile(TIFF* tif, void* buf, uint32_t x, uint32_t y, uint32_t z, tsample_t sample);
// One row of a stripped image into buf (TIFFScanlineSize bytes); 1, or -1.
// Rows that decoded before a damaged spot in their strip still read.
int TIFFReadScanline(TIFF* tif, void* buf, uint32_t row, tsample_t sample);

// ------------------------------------------------------------- writing
// On a handle opened with "w" or "a" ("wb"/"wl", "ab"/"al" choose the byte
// order of a new file; the default is the machine's). "w" writes a new
// header at offset 0; "a" does so for a file too short to hold one, and
// otherwise links new directories after the last one of the file's chain.
// Strips and directories go at the end of the file.
//
// One row of the current directory (TIFFScanlineSize bytes). Rows go in
// order, one strip after the other (for separate planes, plane by plane); a
// row past ImageLength of a contiguous image makes the image longer. Each
// strip is encoded through the directory's scheme when the next strip
// starts or the data is flushed.
// The caller's row is never changed. 1, or -1.
int TIFFWriteScanline(TIFF* tif, void* buf, uint32_t row, tsample_t sample);
// One whole strip of raw samples, encoded; the bytes taken, or -1.
tmsize_t TIFFWriteEncodedStrip(TIFF* tif, tstrip_t strip, void* data, tmsize_t cc);
// Writes a strip partly filled by scanlines.
int TIFFFlushData(TIFF* tif);
// Writes the current directory (entries sorted by tag, values at even
// offsets), links it at the end of the chain and starts a new, empty one.
int TIFFWriteDirectory(TIFF* tif);
// On a handle open for writing: starts a new, empty directory; the current
// one is dropped unless it was written (how a writer abandons a page that
// failed). Does nothing when reading.
int TIFFCreateDirectory(TIFF* tif);
// TIFFFlushData, then the directory if anything was set or written to it.
// TIFFClose does this for a handle open for writing.
int TIFFFlush(TIFF* tif);

// ------------------------------------------------------------- codecs
struct TIFFCodec {
    const char* name;
    uint16_t scheme;
};
// The registry entry of a scheme, or nullptr for a number not in the table.
const TIFFCodec* TIFFFindCODEC(uint16_t scheme);
// 1 when the scheme's decoding is built into this codec.
int TIFFIsCODECConfigured(uint16_t scheme);

// ------------------------------------------------------------- RGBA reading
// Pixels of the RGBA raster: red in the low byte, then green, blue, alpha.
inline constexpr uint32_t TIFFGetR(uint32_t abgr) { return abgr & 0xff; }
inline constexpr uint32_t TIFFGetG(uint32_t abgr) { return (abgr >> 8) & 0xff; }
inline constexpr uint32_t TIFFGetB(uint32_t abgr) { return (abgr >> 16) & 0xff; }
inline constexpr uint32_t TIFFGetA(uint32_t abgr) { return (abgr >> 24) & 0xff; }

// How the pixels of one directory become raster pixels (tiff_rgba_put.cpp).
struct TiffRgbaDrawer;

// The state of one RGBA read. Begin fills it, End releases what it holds (so
// does its destructor).
struct TIFFRGBAImage {
    TIFF* tif = nullptr;
    int stoponerr = 0;
    int isContig = 1;
    int alpha = 0;  // 0, EXTRASAMPLE_ASSOCALPHA or EXTRASAMPLE_UNASSALPHA
    uint32_t width = 0, height = 0;
    uint16_t bitspersample = 1, samplesperpixel = 1;
    uint16_t orientation = ORIENTATION_TOPLEFT;      // as the reader maps it
    uint16_t req_orientation = ORIENTATION_BOTLEFT;  // raster orientation asked for
    uint16_t photometric = PHOTOMETRIC_MINISBLACK;
    uint16_t ycbcrsub[2] = {1, 1};
    int row_offset = 0, col_offset = 0;
    std::shared_ptr<const TiffRgbaDrawer> drawer;
};

// 1 when the directory is one the RGBA reader can draw; otherwise 0 with the
// reason in emsg (1024 bytes).
int TIFFRGBAImageOK(TIFF* tif, char emsg[1024]);
int TIFFRGBAImageBegin(TIFFRGBAImage* img, TIFF* tif, int stoponerr, char emsg[1024]);
// Draws the picture into raster (w × h pixels, row 0 first in memory) in
// img->req_orientation. Returns 1 on success; for a stripped contiguous
// image read with stop-on-error, 0 after any unreadable strip, or the number
// of failed strips once it reaches 25.
int TIFFRGBAImageGet(TIFFRGBAImage* img, uint32_t* raster, uint32_t w, uint32_t h);
void TIFFRGBAImageEnd(TIFFRGBAImage* img);
// The whole picture, bottom row first in memory (ORIENTATION_BOTLEFT).
int TIFFReadRGBAImage(TIFF* tif, uint32_t w, uint32_t h, uint32_t* raster, int stoponerr);
int TIFFReadRGBAImageOriented(TIFF* tif, uint32_t w, uint32_t h, uint32_t* raster, int orientation,
                              int stoponerr);
// The rows of TIFFReadRGBAImageOriented's raster without the raster, for a
// stripped contiguous page of w x h pixels, one row a block, not mirrored:
// sink gets each row the reader draws (w pixels) with its raster row; rows
// it never draws would be zero in the raster. Returns what that call would,
// or -1 without reading anything for a page of another kind.
using TiffRgbaRowSink = std::function<void(uint32_t rasterRow, const uint32_t* pixels)>;
int TIFFReadRGBARows(TIFF* tif, uint32_t w, uint32_t h, int orientation, int stoponerr, const TiffRgbaRowSink& sink);

}  // namespace zol
