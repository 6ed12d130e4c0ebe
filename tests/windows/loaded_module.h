// An HMODULE from LoadLibraryW, freed when it goes out of scope.
#pragma once

#include <windows.h>

#include <memory>
#include <type_traits>

namespace zol::host::test {

struct ModuleFreer {
    void operator()(HMODULE module) const { ::FreeLibrary(module); }
};
using LoadedModule = std::unique_ptr<std::remove_pointer_t<HMODULE>, ModuleFreer>;

}  // namespace zol::host::test
