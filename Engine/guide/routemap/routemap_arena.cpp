// A growing arena of heap blocks behind one sequential allocator: the
// allocator always serves the current block; when it is too small for the
// next request the following block is reused or a new one is taken.
#include <cstring>

#include "Engine/guide/routemap/routemap_view.h"

namespace {

// Sizes are rounded to the allocator's alignment, so that a request of the
// size asked always fits the block made for it.
uint32_t roundUp(uint32_t n) { return (n + GMEM_ALIGN - 1u) & ~(GMEM_ALIGN - 1u); }

void serve(tagVMBLOCKARENA *arena, int32_t k)
{
    arena->nCurrent = k;
    mem_SeqAllocator_Init(&arena->stAlloc, arena->apBlock[k], arena->aunSize[k]);
}

// A new block of bytes at slot k; false without memory.
bool take(tagVMBLOCKARENA *arena, int32_t k, uint32_t bytes)
{
    auto *block = static_cast<uint8_t *>(Gmalloc(bytes));
    if (block == nullptr) return false;
    arena->apBlock[k] = block;
    arena->aunSize[k] = bytes;
    arena->nBlocks = k + 1;
    return true;
}

}  // namespace

int32_t RouteMap_PathObjMemory(tagVMBLOCKARENA *arena, int32_t size, int32_t reset)
{
    if (arena == nullptr || size <= 0 || size > INT32_MAX - 8) return GUIDE_FAIL;
    const uint32_t need = roundUp(static_cast<uint32_t>(size));
    if (reset != 0 || arena->nBlocks == 0) {
        if (arena->nBlocks == 0) {
            std::memset(arena, 0, sizeof *arena);
            arena->nCurrent = -1;
            if (!take(arena, 0, need)) return GUIDE_FAIL;
        } else if (arena->aunSize[0] < need) {
            // The first block has the requested size.
            Gfree(arena->apBlock[0]);
            arena->apBlock[0] = nullptr;
            auto *block = static_cast<uint8_t *>(Gmalloc(need));
            if (block == nullptr) {
                arena->aunSize[0] = 0;
                arena->nCurrent = -1;
                return GUIDE_FAIL;
            }
            arena->apBlock[0] = block;
            arena->aunSize[0] = need;
        }
        serve(arena, 0);
        return GUIDE_OK;
    }
    if (arena->nCurrent >= 0 && arena->stAlloc.free >= need) return GUIDE_OK;
    // The next existing block when it is big enough, else a new block.
    for (int32_t k = arena->nCurrent + 1; k < arena->nBlocks; ++k) {
        if (arena->aunSize[k] >= need) {
            serve(arena, k);
            return GUIDE_OK;
        }
    }
    if (arena->nBlocks >= ROUTEMAP_ARENA_BLOCKS) return GUIDE_FAIL;
    const uint32_t previous = arena->nBlocks > 0 ? arena->aunSize[arena->nBlocks - 1] : 0;
    const uint32_t bytes = previous < need ? roundUp(need + 2u) : previous;
    if (!take(arena, arena->nBlocks, bytes)) return GUIDE_FAIL;
    serve(arena, arena->nBlocks - 1);
    return GUIDE_OK;
}

int32_t RouteMap_FreeVMSeqAllocatorex(tagVMBLOCKARENA *arena)
{
    if (arena == nullptr) return GUIDE_FAIL;
    for (int32_t k = 0; k < arena->nBlocks && k < ROUTEMAP_ARENA_BLOCKS; ++k) Gfree(arena->apBlock[k]);
    std::memset(arena, 0, sizeof *arena);
    arena->nCurrent = -1;
    return GUIDE_OK;
}
