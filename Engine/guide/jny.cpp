/*
 * The journey record and its link pool.
 */
#include "Engine/guide/jny.h"

#include <cstring>

tagGJOURNEY g_stJourney;
tagGJOURNEY *g_pstJourney = nullptr;

namespace {

// Way-point categories with pictures of their own.
constexpr int32_t kSpecialCategories[] = {190200, 190303, 190306, 190307, 190310};

// Zeroes the record and lays a pool of bytes out; false when memory is refused.
bool startPool(size_t bytes)
{
    uint8_t *buffer = static_cast<uint8_t *>(Gmalloc(bytes));
    if (buffer == nullptr) return false;
    std::memset(buffer, 0, bytes);
    g_stJourney.pPool = buffer;
    g_stJourney.poolBytes = bytes;
    mem_RanAllocator_Init(&g_stJourney.stPool, buffer, bytes);
    return true;
}

void clearRow(tagGJOURNEY *j, int32_t row)
{
    tagGJNYBINDING &b = j->astBinding[row];
    if (b.stPoint.pCands != nullptr) {
        mem_RanAllocator_Free(&j->stPool, const_cast<tagVMCANDLINK *>(b.stPoint.pCands));
    }
    std::memset(&b, 0, sizeof(b));
    std::memset(&j->astJourney[row], 0, sizeof(j->astJourney[row]));
    std::memset(&j->astBound[row], 0, sizeof(j->astBound[row]));
}

}  // namespace

int32_t JNY_Startup(void)
{
    if (g_pstJourney != nullptr) JNY_Cleanup();
    std::memset(&g_stJourney, 0, sizeof(g_stJourney));
    if (!startPool(JNY_POOL_BYTES)) return 2;
    g_stJourney.bCallbackEnable = 1;
    g_pstJourney = &g_stJourney;
    return 0;
}

int32_t JNY_Create(void) { return JNY_Startup(); }

int32_t JNY_Cleanup(void)
{
    Gfree(g_stJourney.pPool);
    std::memset(&g_stJourney, 0, sizeof(g_stJourney));
    g_pstJourney = nullptr;
    return 0;
}

int32_t JNY_Destroy(void) { return JNY_Cleanup(); }

int32_t JNY_GetJourneyPoint(void *rows)
{
    if (rows == nullptr || g_pstJourney == nullptr) return 1;
    *static_cast<tagGPOI **>(rows) = g_pstJourney->astJourney;
    return 0;
}

int32_t JNY_DelJourneyPoint(int32_t row)
{
    if (row < 0 || row >= JNY_ROWS || g_pstJourney == nullptr) return 1;
    clearRow(g_pstJourney, row);
    return 0;
}

int32_t JNY_ClearJourneyPoint(void)
{
    if (g_pstJourney == nullptr) return 1;
    for (int32_t row = 0; row < JNY_ROWS; ++row) clearRow(g_pstJourney, row);
    return 0;
}

int32_t JNY_IsSpecialMidwayPoint(int32_t category)
{
    for (int32_t c : kSpecialCategories) {
        if (c == category) return 1;
    }
    return 0;
}

void *JNY_MEM_Malloc(tagGRANDOMALLOCATOR *pool, int32_t size)
{
    if (pool == nullptr || size <= 0) return nullptr;
    void *block = mem_RanAllocator_Malloc(pool, static_cast<size_t>(size));
    if (block != nullptr) std::memset(block, 0, static_cast<size_t>(size));
    return block;
}

void JNY_MEM_Free(tagGRANDOMALLOCATOR *pool, void *block)
{
    if (pool != nullptr && block != nullptr) mem_RanAllocator_Free(pool, block);
}

int32_t JNY_MEM_InitAgain(tagGRANDOMALLOCATOR *pool, int32_t size, int32_t row)
{
    tagGJOURNEY *j = g_pstJourney;
    if (row < 0 || row >= JNY_ROWS || size < 0 || j == nullptr || pool != &j->stPool || j->pPool == nullptr) {
        return -1;
    }
    // Rounded down to a multiple of 4, as every pool buffer is.
    const size_t bytes = (static_cast<size_t>(size) + j->poolBytes + JNY_POOL_SLACK) & ~static_cast<size_t>(3);
    uint8_t *buffer = static_cast<uint8_t *>(Gmalloc(bytes));
    if (buffer == nullptr) return -1;
    std::memset(buffer, 0, bytes);
    // Lay the new pool out in place; the old state comes back when a copy
    // does not fit (the allocator's own pointers lead into its record).
    const tagGRANDOMALLOCATOR saved = j->stPool;
    mem_RanAllocator_Init(&j->stPool, buffer, bytes);
    const tagVMCANDLINK *moved[JNY_ROWS] = {};
    for (int32_t r = 0; r < JNY_ROWS; ++r) {
        const tagVMJOURNEYPOINT &p = j->astBinding[r].stPoint;
        if (r == row || p.pCands == nullptr || p.nCandCount <= 0) continue;
        const size_t n = static_cast<size_t>(p.nCandCount) * sizeof(tagVMCANDLINK);
        void *block = mem_RanAllocator_Malloc(&j->stPool, n);
        if (block == nullptr) {
            j->stPool = saved;
            Gfree(buffer);
            return -1;
        }
        std::memcpy(block, p.pCands, n);
        moved[r] = static_cast<const tagVMCANDLINK *>(block);
    }
    for (int32_t r = 0; r < JNY_ROWS; ++r) {
        if (r == row) {
            // Its links are about to be replaced; they go with the old buffer.
            j->astBinding[r].stPoint.pCands = nullptr;
            j->astBinding[r].stPoint.nCandCount = 0;
        } else if (moved[r] != nullptr) {
            j->astBinding[r].stPoint.pCands = moved[r];
        } else {
            // A block without links stays with the old buffer: never leave a
            // row pointing into memory that is freed below.
            j->astBinding[r].stPoint.pCands = nullptr;
            j->astBinding[r].stPoint.nCandCount = 0;
        }
    }
    Gfree(j->pPool);
    j->pPool = buffer;
    j->poolBytes = bytes;
    return 0;
}
