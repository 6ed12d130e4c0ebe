// The LibRaw C functions the RAW decoder calls, as one table: filled from
// the linked library or from a library loaded at run time, the decoder
// calls nothing else.
#pragma once

// Types and constants only: the C interface's structures, codes and
// version, none of the C++ interface.
#include <libraw_types.h>

#include <cstddef>
#include <string>

namespace zol {

// The functions by their C names (libraw_init, libraw_open_buffer, ...).
struct LibRawFunctions {
    int (*versionNumber)() = nullptr;
    libraw_data_t* (*init)(unsigned int flags) = nullptr;
    int (*openBuffer)(libraw_data_t* raw, void* buffer, size_t size) = nullptr;
    int (*unpack)(libraw_data_t* raw) = nullptr;
    int (*dcrawProcess)(libraw_data_t* raw) = nullptr;
    libraw_processed_image_t* (*dcrawMakeMemImage)(libraw_data_t* raw, int* error) = nullptr;
    void (*dcrawClearMem)(libraw_processed_image_t* image) = nullptr;
    void (*close)(libraw_data_t* raw) = nullptr;
    void (*setMemErrorHandler)(libraw_data_t* raw, memory_callback handler, void* data) = nullptr;
    void (*setDataErrorHandler)(libraw_data_t* raw, data_callback handler, void* data) = nullptr;
    void (*setProgressHandler)(libraw_data_t* raw, progress_callback handler, void* data) = nullptr;
    void (*setDemosaic)(libraw_data_t* raw, int quality) = nullptr;
    libraw_iparams_t* (*getIparams)(libraw_data_t* raw) = nullptr;
    int (*getDecoderInfo)(libraw_data_t* raw, libraw_decoder_info_t* info) = nullptr;
    const char* (*strerror)(int code) = nullptr;
};

// What binding the functions came to: the whole table, or the reason there
// is none (then the table is not to be used).
struct LibRawBinding {
    LibRawFunctions functions;
    std::string unavailable;  // empty when the functions can be called
    bool available() const { return unavailable.empty(); }
};

// The library the functions were taken from, as a binder found it.
struct LibRawLibrary {
    LibRawFunctions functions;
    std::string problem;  // set when the functions could not all be had
    const char* name;     // in texts: "libraw.dll", "libraw_r"
    const char* remedy;   // what to do about a problem, for the texts
};

// The binder of this build (libraw_functions_linked.cpp or
// libraw_functions_loaded.cpp).
LibRawLibrary bindLibRaw();

// Empty when a library reporting this version number (libraw_versionNumber)
// has the structures this code was compiled against: the same major and
// minor version. Otherwise the text saying so, with the library's name
// and the remedy.
std::string libRawVersionProblem(int versionNumber, const char* name, const char* remedy);

// The binding of the process: bound once on first use (safe from any
// thread), the version checked, kept until the process ends.
const LibRawBinding& libRaw();

}  // namespace zol
