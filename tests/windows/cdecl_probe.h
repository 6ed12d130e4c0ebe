// Whether a function takes one pointer-sized argument the cdecl way: the
// caller pushes it and removes it after the call, the callee leaves the
// stack as it found it.
#pragma once

#include <cstdint>
#include <type_traits>

#include "zol/zol.h"

namespace zol::host::test {

// The interface's function types carry the convention (GCC keeps it in the
// type on 32-bit x86): the callbacks and the exports are cdecl, not stdcall.
static_assert(std::is_same_v<StatusCallback, int(__cdecl*)(const zol_char*)>);
static_assert(!std::is_same_v<StatusCallback, int(__stdcall*)(const zol_char*)>);
static_assert(std::is_same_v<ProgressCallback, int(__cdecl*)(const zol_char*, int)>);
static_assert(!std::is_same_v<ProgressCallback, int(__stdcall*)(const zol_char*, int)>);
static_assert(std::is_same_v<decltype(&FileRecover), int(__cdecl*)(const zol_char*, const zol_char*)>);
static_assert(!std::is_same_v<decltype(&FileRecover), int(__stdcall*)(const zol_char*, const zol_char*)>);

// Calls function(argument) with a hand-made call sequence and returns how
// many bytes of arguments the callee removed from the stack (0 for cdecl,
// 4 for stdcall).
uint32_t bytesRemovedByCallee(void* function, uintptr_t argument);

}  // namespace zol::host::test
