#include "cdecl_probe.h"

namespace zol::host::test {

uint32_t bytesRemovedByCallee(void* function, uintptr_t argument) {
#if defined(__i386__)
    uint32_t removed = 0;
    // ebx keeps the stack pointer from before the push (callee-saved in
    // both conventions); after the call the stack pointer is put back.
    __asm__ volatile(
        "movl %%esp, %%ebx\n\t"
        "pushl %%edi\n\t"
        "call *%%esi\n\t"
        "movl %%esp, %%eax\n\t"
        "movl %%ebx, %%esp\n\t"
        "subl %%ebx, %%eax\n\t"
        "addl $4, %%eax\n\t"
        : "=a"(removed), "+S"(function), "+D"(argument)
        :
        : "ebx", "ecx", "edx", "memory", "cc");
    return removed;
#else
    (void)function;
    (void)argument;
    return 0;
#endif
}

}  // namespace zol::host::test
