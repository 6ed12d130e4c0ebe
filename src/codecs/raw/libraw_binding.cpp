#include <cstdio>

#include "codecs/raw/libraw_functions.h"

namespace zol {

namespace {

LibRawBinding bind() {
    LibRawLibrary library = bindLibRaw();
    LibRawBinding binding;
    binding.functions = library.functions;
    binding.unavailable = library.problem;
    if (binding.available()) {
        binding.unavailable =
            libRawVersionProblem(library.functions.versionNumber(), library.name, library.remedy);
    }
    if (!binding.available()) binding.functions = LibRawFunctions{};
    return binding;
}

}  // namespace

std::string libRawVersionProblem(int versionNumber, const char* name, const char* remedy) {
    // LIBRAW_MAKE_VERSION: major << 16 | minor << 8 | patch.
    if ((versionNumber >> 8) == (LIBRAW_VERSION >> 8)) return {};
    char text[256];
    std::snprintf(text, sizeof text, "%s is LibRaw %d.%d.%d, not LibRaw %d.%d: %s", name, (versionNumber >> 16) & 0xFF,
                  (versionNumber >> 8) & 0xFF, versionNumber & 0xFF, LIBRAW_MAJOR_VERSION, LIBRAW_MINOR_VERSION,
                  remedy);
    return text;
}

const LibRawBinding& libRaw() {
    static const LibRawBinding binding = bind();
    return binding;
}

}  // namespace zol
