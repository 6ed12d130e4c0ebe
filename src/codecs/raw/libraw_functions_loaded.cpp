// The table from libraw.dll in the engine's own folder, loaded at run time
// (Debian has no LibRaw for mingw): every function looked up by its C name,
// all of them or none. The library stays loaded for the rest of the
// process, so the threads of its own OpenMP runtime, when it has one, never
// outlive their code, whatever happens to the engine.
#include "codecs/raw/libraw_functions.h"
#include "platform/file.h"

namespace zol {

namespace {

constexpr const char* libraryName = "libraw.dll";
constexpr const char* remedy = "put libraw.dll of LibRaw 0.20 for 32-bit Windows next to zol.dll";

// Stops at the first name the library lacks; that one is named.
template <typename Function>
void resolve(void* library, const char* name, Function& slot, std::string& problem) {
    if (!problem.empty()) return;
    void* address = platform::librarySymbol(library, name);
    if (!address) {
        problem = std::string(libraryName) + " has no " + name + ": " + remedy;
        return;
    }
    slot = reinterpret_cast<Function>(address);
}

}  // namespace

LibRawLibrary bindLibRaw() {
    LibRawLibrary library{{}, {}, libraryName, remedy};
    const WString folder = platform::engineModuleFolder();
    const WString path = folder + ZOL_W("libraw.dll");
    if (folder.empty() || !platform::fileAttributes(path)) {
        library.problem = std::string("camera RAW decoding needs ") + libraryName + ": " + remedy;
        return library;
    }
    void* handle = platform::loadLibraryForProcess(path);
    if (!handle) {
        library.problem = std::string(libraryName) + " next to zol.dll does not load (the DLLs it needs must be " +
                          "beside it): " + remedy;
        return library;
    }
    LibRawFunctions& f = library.functions;
    std::string& problem = library.problem;
    resolve(handle, "libraw_versionNumber", f.versionNumber, problem);
    resolve(handle, "libraw_init", f.init, problem);
    resolve(handle, "libraw_open_buffer", f.openBuffer, problem);
    resolve(handle, "libraw_unpack", f.unpack, problem);
    resolve(handle, "libraw_dcraw_process", f.dcrawProcess, problem);
    resolve(handle, "libraw_dcraw_make_mem_image", f.dcrawMakeMemImage, problem);
    resolve(handle, "libraw_dcraw_clear_mem", f.dcrawClearMem, problem);
    resolve(handle, "libraw_close", f.close, problem);
    resolve(handle, "libraw_set_memerror_handler", f.setMemErrorHandler, problem);
    resolve(handle, "libraw_set_dataerror_handler", f.setDataErrorHandler, problem);
    resolve(handle, "libraw_set_progress_handler", f.setProgressHandler, problem);
    resolve(handle, "libraw_set_demosaic", f.setDemosaic, problem);
    resolve(handle, "libraw_get_iparams", f.getIparams, problem);
    resolve(handle, "libraw_get_decoder_info", f.getDecoderInfo, problem);
    resolve(handle, "libraw_strerror", f.strerror, problem);
    return library;
}

}  // namespace zol
