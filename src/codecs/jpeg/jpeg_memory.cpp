// The pooled memory manager: every allocation belongs to the permanent or
// the image pool and is released with its pool. Virtual arrays live wholly
// in memory (there is no backing store). Failures return null; nothing
// here reports through error_exit. A failure for lack of memory leaves the
// manager's out_of_memory mark for the client to read.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "codecs/jpeg/jpeg_internal.h"

namespace zol {

struct jvirt_sarray_control {
    JSAMPARRAY mem_buffer;
    JDIMENSION rows_in_array;
    JDIMENSION samplesperrow;
    JDIMENSION maxaccess;
    boolean pre_zero;
    jvirt_sarray_control* next;
};

struct jvirt_barray_control {
    JBLOCKARRAY mem_buffer;
    JDIMENSION rows_in_array;
    JDIMENSION blocksperrow;
    JDIMENSION maxaccess;
    boolean pre_zero;
    jvirt_barray_control* next;
};

namespace {

// Largest single allocation, as the classic manager's chunk limit.
constexpr long maxAllocChunk = 1000000000L;

// One allocated block of a pool, kept in a singly linked list.
struct Block {
    Block* next;
    alignas(std::max_align_t) unsigned char data[1];
};

struct MemoryManager {
    jpeg_memory_mgr pub;
    Block* pools[JPOOL_NUMPOOLS];
    jvirt_sarray_control* virt_sarray_list;
    jvirt_barray_control* virt_barray_list;
    size_t total_space_allocated;
};

MemoryManager* managerOf(j_common_ptr cinfo) { return reinterpret_cast<MemoryManager*>(cinfo->mem); }

void* allocate(j_common_ptr cinfo, int pool_id, size_t size) {
    MemoryManager* mem = managerOf(cinfo);
    if (!mem || pool_id < 0 || pool_id >= JPOOL_NUMPOOLS) return nullptr;
    if (size > static_cast<size_t>(maxAllocChunk)) return nullptr;
    const long limit = mem->pub.max_memory_to_use;
    if (limit > 0 && mem->total_space_allocated + size > static_cast<size_t>(limit)) {
        mem->pub.out_of_memory = 1;
        return nullptr;
    }
    Block* block = static_cast<Block*>(std::malloc(offsetof(Block, data) + (size ? size : 1)));
    if (!block) {
        mem->pub.out_of_memory = 1;
        return nullptr;
    }
    block->next = mem->pools[pool_id];
    mem->pools[pool_id] = block;
    mem->total_space_allocated += size;
    return block->data;
}

void* alloc_small(j_common_ptr cinfo, int pool_id, size_t size) { return allocate(cinfo, pool_id, size); }

void* alloc_large(j_common_ptr cinfo, int pool_id, size_t size) { return allocate(cinfo, pool_id, size); }

JSAMPARRAY alloc_sarray(j_common_ptr cinfo, int pool_id, JDIMENSION samplesperrow, JDIMENSION numrows) {
    const size_t rowBytes = size_t{samplesperrow} * sizeof(JSAMPLE);
    if (numrows == 0 || (rowBytes && numrows > static_cast<size_t>(maxAllocChunk) / rowBytes)) return nullptr;
    auto* rows = static_cast<JSAMPARRAY>(allocate(cinfo, pool_id, numrows * sizeof(JSAMPROW)));
    auto* data = static_cast<JSAMPLE*>(allocate(cinfo, pool_id, rowBytes * numrows));
    if (!rows || !data) return nullptr;
    for (JDIMENSION i = 0; i < numrows; ++i) rows[i] = data + i * rowBytes;
    return rows;
}

JBLOCKARRAY alloc_barray(j_common_ptr cinfo, int pool_id, JDIMENSION blocksperrow, JDIMENSION numrows) {
    const size_t rowBytes = size_t{blocksperrow} * sizeof(JBLOCK);
    if (numrows == 0 || (rowBytes && numrows > static_cast<size_t>(maxAllocChunk) / rowBytes)) return nullptr;
    auto* rows = static_cast<JBLOCKARRAY>(allocate(cinfo, pool_id, numrows * sizeof(JBLOCKROW)));
    auto* data = static_cast<JBLOCK*>(allocate(cinfo, pool_id, rowBytes * numrows));
    if (!rows || !data) return nullptr;
    for (JDIMENSION i = 0; i < numrows; ++i) rows[i] = data + size_t{i} * blocksperrow;
    return rows;
}

jvirt_sarray_ptr request_virt_sarray(j_common_ptr cinfo, int pool_id, boolean pre_zero, JDIMENSION samplesperrow,
                                     JDIMENSION numrows, JDIMENSION maxaccess) {
    if (pool_id != JPOOL_IMAGE) return nullptr;
    auto* result = static_cast<jvirt_sarray_ptr>(allocate(cinfo, pool_id, sizeof(jvirt_sarray_control)));
    if (!result) return nullptr;
    *result = {nullptr, numrows, samplesperrow, maxaccess, pre_zero, managerOf(cinfo)->virt_sarray_list};
    managerOf(cinfo)->virt_sarray_list = result;
    return result;
}

jvirt_barray_ptr request_virt_barray(j_common_ptr cinfo, int pool_id, boolean pre_zero, JDIMENSION blocksperrow,
                                     JDIMENSION numrows, JDIMENSION maxaccess) {
    if (pool_id != JPOOL_IMAGE) return nullptr;
    auto* result = static_cast<jvirt_barray_ptr>(allocate(cinfo, pool_id, sizeof(jvirt_barray_control)));
    if (!result) return nullptr;
    *result = {nullptr, numrows, blocksperrow, maxaccess, pre_zero, managerOf(cinfo)->virt_barray_list};
    managerOf(cinfo)->virt_barray_list = result;
    return result;
}

// Every virtual array is given its whole memory at once; a request that
// cannot be met leaves that array without memory, and access to it then
// answers null.
void realize_virt_arrays(j_common_ptr cinfo) {
    MemoryManager* mem = managerOf(cinfo);
    if (!mem) return;
    for (jvirt_sarray_ptr s = mem->virt_sarray_list; s; s = s->next) {
        if (!s->mem_buffer) s->mem_buffer = alloc_sarray(cinfo, JPOOL_IMAGE, s->samplesperrow, s->rows_in_array);
        if (s->mem_buffer && s->pre_zero) {
            for (JDIMENSION r = 0; r < s->rows_in_array; ++r) std::memset(s->mem_buffer[r], 0, s->samplesperrow);
        }
    }
    for (jvirt_barray_ptr b = mem->virt_barray_list; b; b = b->next) {
        if (!b->mem_buffer) b->mem_buffer = alloc_barray(cinfo, JPOOL_IMAGE, b->blocksperrow, b->rows_in_array);
        if (b->mem_buffer && b->pre_zero) {
            for (JDIMENSION r = 0; r < b->rows_in_array; ++r) {
                std::memset(b->mem_buffer[r], 0, size_t{b->blocksperrow} * sizeof(JBLOCK));
            }
        }
    }
}

JSAMPARRAY access_virt_sarray(j_common_ptr, jvirt_sarray_ptr ptr, JDIMENSION start_row, JDIMENSION num_rows,
                              boolean) {
    if (!ptr || !ptr->mem_buffer || start_row + num_rows > ptr->rows_in_array || num_rows > ptr->maxaccess) {
        return nullptr;
    }
    return ptr->mem_buffer + start_row;
}

JBLOCKARRAY access_virt_barray(j_common_ptr, jvirt_barray_ptr ptr, JDIMENSION start_row, JDIMENSION num_rows,
                               boolean) {
    if (!ptr || !ptr->mem_buffer || start_row + num_rows > ptr->rows_in_array || num_rows > ptr->maxaccess) {
        return nullptr;
    }
    return ptr->mem_buffer + start_row;
}

void free_pool(j_common_ptr cinfo, int pool_id) {
    MemoryManager* mem = managerOf(cinfo);
    if (!mem || pool_id < 0 || pool_id >= JPOOL_NUMPOOLS) return;
    if (pool_id == JPOOL_IMAGE) {
        mem->virt_sarray_list = nullptr;
        mem->virt_barray_list = nullptr;
    }
    for (Block* b = mem->pools[pool_id]; b;) {
        Block* next = b->next;
        std::free(b);
        b = next;
    }
    mem->pools[pool_id] = nullptr;
}

void self_destruct(j_common_ptr cinfo) {
    MemoryManager* mem = managerOf(cinfo);
    if (!mem) return;
    for (int pool = JPOOL_NUMPOOLS - 1; pool >= 0; --pool) free_pool(cinfo, pool);
    std::free(mem);
    cinfo->mem = nullptr;
}

// "JPEGMEM" gives the limit in thousands of bytes, or in millions with a
// trailing m or M.
long memoryLimitFromEnvironment() {
    const char* text = std::getenv("JPEGMEM");
    long value = 0;
    char unit = 'x';
    if (!text || std::sscanf(text, "%ld%c", &value, &unit) < 1) return 0;
    const long scale = (unit == 'm' || unit == 'M') ? 1000000L : 1000L;
    return value > 0 && value < std::numeric_limits<long>::max() / scale ? value * scale : 0;
}

}  // namespace

void jinit_memory_mgr(j_common_ptr cinfo) {
    cinfo->mem = nullptr;
    auto* mem = static_cast<MemoryManager*>(std::calloc(1, sizeof(MemoryManager)));
    if (!mem) return;
    mem->pub.alloc_small = alloc_small;
    mem->pub.alloc_large = alloc_large;
    mem->pub.alloc_sarray = alloc_sarray;
    mem->pub.alloc_barray = alloc_barray;
    mem->pub.request_virt_sarray = request_virt_sarray;
    mem->pub.request_virt_barray = request_virt_barray;
    mem->pub.realize_virt_arrays = realize_virt_arrays;
    mem->pub.access_virt_sarray = access_virt_sarray;
    mem->pub.access_virt_barray = access_virt_barray;
    mem->pub.free_pool = free_pool;
    mem->pub.self_destruct = self_destruct;
    mem->pub.max_alloc_chunk = maxAllocChunk;
    mem->pub.max_memory_to_use = memoryLimitFromEnvironment();
    cinfo->mem = &mem->pub;
}

}  // namespace zol
