// The table from the LibRaw this build links (Debian's libraw_r): the
// addresses of the functions themselves. Assigning them checks the table's
// types against LibRaw's own declarations.
#include <libraw.h>

#include "codecs/raw/libraw_functions.h"

namespace zol {

LibRawLibrary bindLibRaw() {
    LibRawLibrary library{{}, {}, "libraw_r", "build the engine against the LibRaw it runs with"};
    LibRawFunctions& f = library.functions;
    f.versionNumber = &libraw_versionNumber;
    f.init = &libraw_init;
    f.openBuffer = &libraw_open_buffer;
    f.unpack = &libraw_unpack;
    f.dcrawProcess = &libraw_dcraw_process;
    f.dcrawMakeMemImage = &libraw_dcraw_make_mem_image;
    f.dcrawClearMem = &libraw_dcraw_clear_mem;
    f.close = &libraw_close;
    f.setMemErrorHandler = &libraw_set_memerror_handler;
    f.setDataErrorHandler = &libraw_set_dataerror_handler;
    f.setProgressHandler = &libraw_set_progress_handler;
    f.setDemosaic = &libraw_set_demosaic;
    f.getIparams = &libraw_get_iparams;
    f.getDecoderInfo = &libraw_get_decoder_info;
    f.strerror = &libraw_strerror;
    return library;
}

}  // namespace zol
