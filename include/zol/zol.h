/*
 * zol - picture-file recovery engine: the public C interface.
 *
 * A host loads the engine (libzol.so, zol.dll) and drives it through the
 * eleven functions below. Every string crossing this interface is UTF-16 and
 * NUL-terminated. Call DllInitialize and SetLogPath first, optionally
 * SetOutputFormat, UseExternStatusStrings and SetBreakFlag, then per file
 * FileRecover followed by RecoveryReport.
 */
#ifndef ZOL_ZOL_H
#define ZOL_ZOL_H

#include <stdint.h>

#if defined(_WIN32)
#include <wchar.h>
typedef wchar_t zol_char;
#define ZOL_CALL __cdecl
#else
#ifndef __cplusplus
#include <uchar.h>
#endif
typedef char16_t zol_char;
#define ZOL_CALL
#endif

#if defined(ZOL_BUILDING_ENGINE)
#if defined(_WIN32)
#define ZOL_API __declspec(dllexport)
#else
#define ZOL_API __attribute__((visibility("default")))
#endif
#else
#define ZOL_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Result codes of FileRecover. */
enum {
    ZOL_SUCCESS = 0,
    ZOL_FAILED = -2,
    ZOL_NOT_RECOVERED = -3,
    ZOL_UNKNOWN_FORMAT = -4,
    ZOL_BITMAP_FAILED = -5,
    ZOL_OUT_OF_MEMORY = -6,
    ZOL_CANCELLED = -1000
};

/* Receives a status text (a built-in English text or a resource key). The
 * text lives only for the duration of the call. The result is ignored. */
typedef int (ZOL_CALL *StatusCallback)(const zol_char *text);

/* Receives a progress percentage 0-100; the text is always empty. */
typedef int (ZOL_CALL *ProgressCallback)(const zol_char *text, int percent);

/* Stores a copy of hostText and both callbacks; always returns 1. */
ZOL_API int ZOL_CALL DllInitialize(const zol_char *hostText, StatusCallback status,
                                   ProgressCallback progress);

/* Path of the log file, opened in append mode at the start of each run.
 * An empty path makes the engine ready without writing a log. */
ZOL_API void ZOL_CALL SetLogPath(const zol_char *logPath);

/* Output format mask: "*.jpg", "*.png", "*.tif", "*.gif", "*.bmp", "*.*"
 * (the input's own format) or "*.*" + "/bmp" (also keep the bitmap). */
ZOL_API void ZOL_CALL SetOutputFormat(const zol_char *mask);

/* Non-zero: status texts are sent as resource keys instead of English. */
ZOL_API void ZOL_CALL UseExternStatusStrings(unsigned char useKeys);

/* Designates the host's cancellation byte; non-zero during a run stops it.
 * The engine clears it at the start of every run. */
ZOL_API void ZOL_CALL SetBreakFlag(unsigned char *flag);

/* Always true (1). */
ZOL_API unsigned char ZOL_CALL IsAvailableImage(void);

/* Copies the supported-extensions text (31 characters with its NUL) into
 * buffer; a null buffer does nothing. */
ZOL_API void ZOL_CALL GetSupportedExtensions(zol_char *buffer);

/* Always 0. */
ZOL_API int ZOL_CALL GetDllVersion(void);

/* Sets bits 0 to count-1 (at most 32) of *mask; always returns 0. */
ZOL_API int ZOL_CALL CheckCommandLineParams(uint32_t *mask, void *params, int count);

/* Hands out the last run's report as four parallel, null-terminated arrays
 * of strings: row 0 is the summary row (its code is the overall status),
 * rows 1.. are the items. The arrays belong to the engine and stay valid
 * until the next FileRecover. Always returns 0. */
ZOL_API int ZOL_CALL RecoveryReport(zol_char ***names, zol_char ***values, zol_char ***codes,
                                    zol_char ***descriptions);

/* Recovers one file. outputPath is an existing directory (a dated name is
 * generated in it) or the path of the output file. Returns a result code. */
ZOL_API int ZOL_CALL FileRecover(const zol_char *inputPath, const zol_char *outputPath);

#ifdef __cplusplus
}
#endif

#endif
