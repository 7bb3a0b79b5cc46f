/*
 * Picture cache. Nodes move between a free list and the MRU list; the hash
 * table holds node indices (linear probing from |id| mod size) and is rebuilt
 * whole after every removal, so probe chains never break.
 */
#include "Engine/graphics/picture/glru.h"

#include <cstdlib>
#include <cstring>

#include "Engine/frame/base/gmem.h"
#include "Engine/graphics/picture/gimgm.h"
#include "Engine/graphics/picture/gpic.h"

namespace {

int32_t Home(const tagGLRULIST *l, int32_t id)
{
    // Widened to 64 bits before the sign is dropped, because the absolute value of INT32_MIN does
    // not fit in 32 bits. With 100 entries, ids 105 and -105 both start at entry 5, and INT32_MIN
    // starts at 48.
    return static_cast<int32_t>(std::llabs(static_cast<int64_t>(id)) % l->nHashSize);
}

int64_t Cost(const tagGBITMAP *b)
{
    return b == nullptr ? 0 : int64_t{b->nPixelBytes} + b->nAlphaBytes;
}

// Works only for a node on the MRU list. A node on the free list has nPrev -1 and would be taken
// for the head, overwriting nHead with a free-list link, so callers test bFree first.
void Unlink(tagGLRULIST *l, tagGLRUNODE *n)
{
    if (n->nPrev >= 0) {
        l->astNode[n->nPrev].nNext = n->nNext;
    } else {
        l->nHead = n->nNext;
    }
    if (n->nNext >= 0) {
        l->astNode[n->nNext].nPrev = n->nPrev;
    } else {
        l->nTail = n->nPrev;
    }
    n->nPrev = n->nNext = -1;
}

void PushHead(tagGLRULIST *l, tagGLRUNODE *n)
{
    n->nPrev = -1;
    n->nNext = l->nHead;
    if (l->nHead >= 0) {
        l->astNode[l->nHead].nPrev = n->nIndex;
    }
    l->nHead = n->nIndex;
    if (l->nTail < 0) {
        l->nTail = n->nIndex;
    }
}

void PushFree(tagGLRULIST *l, tagGLRUNODE *n)
{
    n->bFree = 1;
    n->nPrev = -1;
    n->nNext = l->nFreeHead;
    l->nFreeHead = n->nIndex;
}

/* Frees a cached picture: pictures of the general cache are engine blocks
 * whatever their request flags (rotated copies of logos live there too);
 * the pools' caches give their pictures back to the pools of the kind. */
void FreePicture(const tagGLRULIST *l, tagGLRUNODE *n)
{
    tagGBITMAP *b = n->pstBitmap;
    if (b != nullptr) {
        GPICI_DelTexture(b);
        if (l == g_pLRUList) {
            Gfree(b);
        } else if (n->stKey.unFlags & 0x2) {
            IMGM_ReleasePoolBitmap(0x2, b);
        } else if (n->stKey.unFlags & 0x1) {
            IMGM_ReleasePoolBitmap(0x1, b);
        } else {
            Gfree(b);
        }
    }
    n->pstBitmap = nullptr;
    LRU_FreeKey(&n->stKey);
}

}  // namespace

int32_t LRU_CopyKey(tagGPICATTR *dst, const tagGPICATTR *src)
{
    // Whatever dst held is overwritten, not freed: a key that already owns an angle list must go
    // through LRU_FreeKey first. Members not copied below, such as unTexFlags, stay zero in the
    // stored key.
    std::memset(dst, 0, sizeof(*dst));
    if (src == nullptr) {
        return 1;
    }
    dst->unFlags = src->unFlags;
    dst->nUser1 = src->nUser1;
    dst->bColorKey = src->bColorKey;
    dst->bUncache = src->bUncache;
    std::memcpy(dst->aucKey, src->aucKey, sizeof(dst->aucKey));
    dst->nDstWidth = src->nDstWidth;
    dst->nDstHeight = src->nDstHeight;
    dst->nUserKey = src->nUserKey;
    if (src->pnAngle != nullptr && src->nAngleCount > 0) {
        const size_t bytes = sizeof(int32_t) * static_cast<size_t>(src->nAngleCount);
        dst->pnAngle = static_cast<int32_t *>(Gmalloc(bytes));
        if (dst->pnAngle == nullptr) {
            // The count is still 0 here, so the half-made key reads as one without angles.
            return 0;
        }
        std::memcpy(dst->pnAngle, src->pnAngle, bytes);
        dst->nAngleCount = src->nAngleCount;
    }
    return 1;
}

void LRU_FreeKey(tagGPICATTR *key)
{
    Gfree(key->pnAngle);
    std::memset(key, 0, sizeof(*key));
}

int32_t LRU_IsAngleEqual(const tagGPICATTR *a, const tagGPICATTR *b)
{
    if (a == nullptr || b == nullptr) {
        return 0;
    }
    // A null list and a count of zero or less both mean no angles, so the two forms compare equal.
    const bool ha = a->pnAngle != nullptr && a->nAngleCount > 0;
    const bool hb = b->pnAngle != nullptr && b->nAngleCount > 0;
    if (!ha && !hb) {
        return 1;
    }
    if (ha != hb || a->nAngleCount != b->nAngleCount) {
        return 0;
    }
    return std::memcmp(a->pnAngle, b->pnAngle, sizeof(int32_t) * static_cast<size_t>(a->nAngleCount)) == 0 ? 1 : 0;
}

int32_t LRU_KeyEqual(const tagGPICATTR *stored, const tagGPICATTR *request)
{
    // bColorKey, nUser1, bUncache and aucKey are stored with the key but not compared, so requests
    // differing only in those share one cached picture.
    return stored->unFlags == request->unFlags && stored->nDstWidth == request->nDstWidth &&
           stored->nDstHeight == request->nDstHeight && stored->nUserKey == request->nUserKey &&
           LRU_IsAngleEqual(stored, request);
}

int32_t LRU_Initialize(tagGLRULIST *l, int32_t nodeCount, int32_t hashSize, int32_t maxBytes)
{
    if (l == nullptr) {
        return 1;
    }
    l->nMaxNode = nodeCount < 1 ? 1 : (nodeCount > GLRU_MAX_NODES ? GLRU_MAX_NODES : nodeCount);
    l->nNodeCount = 0;
    l->nHead = l->nTail = -1;
    l->nFreeHead = -1;
    // Counting down leaves node 0 on top of the free list, so nodes are first handed out as 0, 1,
    // 2 and so on.
    for (int32_t i = l->nMaxNode - 1; i >= 0; --i) {
        tagGLRUNODE &n = l->astNode[i];
        n.nIndex = i;
        n.pstBitmap = nullptr;
        std::memset(&n.stKey, 0, sizeof(n.stKey));
        PushFree(l, &n);
    }
    l->nHashSize = hashSize < 1 ? 1 : (hashSize > GLRU_MAX_NODES ? GLRU_MAX_NODES : hashSize);
    for (int32_t i = 0; i < l->nHashSize; ++i) {
        l->anHash[i] = -1;
    }
    l->nUsedBytes = 0;
    l->nMaxBytes = -1;
    l->bHugeHeld = 0;
    l->nHugeAux = 0;
    l->nHugeNode = -1;
    l->nBigSlotCount = 0;
    l->nBigUsed = 0;
    // Old slot arrays and pictures are forgotten here, not freed, so a list in use must pass
    // through LRU_DeInitialize before it is set up again.
    l->pnBigAge = nullptr;
    l->pnBigNode = nullptr;
    if (maxBytes == -1) {
        return 0;
    }
    l->nMaxBytes = maxBytes;
    const bool gl = g_euGGIType != 0;
    // OpenGL gets 4 slots for pictures over 1048576 bytes, other modes 2 slots for those over
    // 524288. The limit itself is excluded: a 512 x 512 picture of 4 bytes per pixel and no alpha
    // plane costs exactly 1048576 and takes no slot under OpenGL.
    l->nBigSlotCount = gl ? 4 : 2;
    l->nBigMinBytes = gl ? 0x100000 : 0x80000;
    l->pnBigNode = static_cast<int32_t *>(Gmalloc(sizeof(int32_t) * static_cast<size_t>(l->nBigSlotCount)));
    l->pnBigAge = static_cast<int32_t *>(Gmalloc(sizeof(int32_t) * static_cast<size_t>(l->nBigSlotCount)));
    if (l->pnBigNode == nullptr || l->pnBigAge == nullptr) {
        /* Run without big-picture slots. */
        Gfree(l->pnBigNode);
        Gfree(l->pnBigAge);
        l->pnBigNode = l->pnBigAge = nullptr;
        // A count of 0 keeps LRU_Insert and LRU_DeleteNode from touching the missing arrays; the
        // byte budget still applies.
        l->nBigSlotCount = 0;
        return 0;
    }
    for (int32_t i = 0; i < l->nBigSlotCount; ++i) {
        l->pnBigNode[i] = -1;
        l->pnBigAge[i] = 0;
    }
    return 0;
}

int32_t LRU_DeInitialize(tagGLRULIST *l)
{
    if (l == nullptr) {
        return 1;
    }
    // Drained while the budget, slot arrays and counters are still valid, since LRU_DeleteNode
    // reads and updates them for each node.
    while (LRU_DeleteTail(l) == 0) {
    }
    for (int32_t i = 0; i < l->nHashSize; ++i) {
        l->anHash[i] = -1;
    }
    Gfree(l->pnBigNode);
    Gfree(l->pnBigAge);
    l->pnBigNode = l->pnBigAge = nullptr;
    l->nBigSlotCount = 0;
    l->nBigUsed = 0;
    l->nMaxBytes = -1;
    l->nUsedBytes = 0;
    return 0;
}

int32_t LRU_Inquiry(tagGLRULIST *l, int32_t id, const tagGPICATTR *request, tagGLRUNODE **node)
{
    if (node != nullptr) {
        *node = nullptr;
    }
    if (l == nullptr || l->nNodeCount == 0 || l->nHashSize < 1) {
        return -1;
    }
    static const tagGPICATTR kZero = {};
    const tagGPICATTR *r = request != nullptr ? request : &kZero;
    int32_t h = Home(l, id);
    for (int32_t probes = 0; probes < l->nHashSize; ++probes, h = (h + 1) % l->nHashSize) {
        const int32_t idx = l->anHash[h];
        if (idx < 0) {
            return -1;
        }
        tagGLRUNODE *n = &l->astNode[idx];
        // One id may be cached several times under different requests, so a match on the id alone
        // does not end the search.
        if (n->pstBitmap != nullptr && n->pstBitmap->nID == id && LRU_KeyEqual(&n->stKey, r)) {
            // A lookup is also a use: the hit moves to the head, which puts it last in line for
            // LRU_DeleteTail.
            if (!n->bFree && l->nHead != n->nIndex) {
                Unlink(l, n);
                PushHead(l, n);
            }
            if (node != nullptr) {
                *node = n;
            }
            return 0;
        }
    }
    return -1;
}

int32_t LRU_GetFree(tagGLRULIST *l, tagGLRUNODE **node)
{
    if (node != nullptr) {
        *node = nullptr;
    }
    if (l == nullptr || l->nFreeHead < 0) {
        return -1;
    }
    // The node leaves the free list but keeps bFree set until LRU_Insert. LRU_DeleteNode refuses
    // it in between, so a caller that gives up must link it back itself.
    tagGLRUNODE *n = &l->astNode[l->nFreeHead];
    l->nFreeHead = n->nNext;
    n->nNext = n->nPrev = -1;
    if (node != nullptr) {
        *node = n;
    }
    return 0;
}

int32_t LRU_Insert(tagGLRULIST *l, tagGLRUNODE *n)
{
    if (l == nullptr || n == nullptr || n->pstBitmap == nullptr) {
        return 1;
    }
    // The picture's nID must be final by now and stay unchanged while cached: LRU_ResetHase
    // computes the home entry from it again.
    int32_t h = Home(l, n->pstBitmap->nID);
    for (int32_t probes = 0; probes < l->nHashSize; ++probes, h = (h + 1) % l->nHashSize) {
        if (l->anHash[h] < 0) {
            l->anHash[h] = n->nIndex;
            break;
        }
    }
    PushHead(l, n);
    n->bFree = 0;
    ++l->nNodeCount;
    if (l->nMaxBytes == -1) {
        return 0;
    }
    const int64_t cost = Cost(n->pstBitmap);
    // A picture above the whole budget is held alone beside it and not counted in nUsedBytes. With
    // a budget of 1000, one of 1200 leaves the full 1000 to the others.
    if (cost > l->nMaxBytes) {
        if (l->bHugeHeld && l->nHugeNode >= 0 && l->nHugeNode != n->nIndex) {
            // Must run before nHugeNode changes, because LRU_DeleteNode recognises the old huge
            // picture by that index and then leaves nUsedBytes alone.
            LRU_DeleteNode(l, &l->astNode[l->nHugeNode]);
        }
        l->nHugeNode = n->nIndex;
        l->bHugeHeld = 1;
        return 0;
    }
    if (cost > l->nBigMinBytes && l->nBigSlotCount > 0) {
        int32_t slot = -1;
        if (l->nBigUsed < l->nBigSlotCount) {
            for (int32_t i = 0; i < l->nBigSlotCount; ++i) {
                if (l->pnBigNode[i] < 0) {
                    slot = i;
                    break;
                }
            }
            if (slot >= 0) {
                ++l->nBigUsed;
            }
        } else {
            /* The occupied slot of the greatest age; ages are never raised, so
             * this is the lowest-numbered occupied slot. */
            int32_t bestAge = -1;
            for (int32_t i = 0; i < l->nBigSlotCount; ++i) {
                if (l->pnBigNode[i] >= 0 && l->pnBigAge[i] > bestAge) {
                    bestAge = l->pnBigAge[i];
                    slot = i;
                }
            }
            if (slot >= 0) {
                LRU_DeleteNode(l, &l->astNode[l->pnBigNode[slot]]);  /* empties the slot */
                // LRU_DeleteNode has lowered the count, from 4 to 3 with four slots; the new
                // picture brings it back to 4.
                ++l->nBigUsed;
            }
        }
        if (slot >= 0) {
            l->pnBigNode[slot] = n->nIndex;
            l->pnBigAge[slot] = 0;
        }
    }
    // Nothing is evicted here to stay within the budget; GPICI_AddBitmapNode makes that room
    // before inserting.
    l->nUsedBytes = static_cast<int32_t>(l->nUsedBytes + cost);
    return 0;
}

void LRU_ResetHase(tagGLRULIST *l)
{
    int32_t fresh[GLRU_MAX_NODES];
    for (int32_t i = 0; i < l->nHashSize; ++i) {
        fresh[i] = -1;
    }
    // With 100 entries, ids 5 and 105 can sit at 5 and 6. Removing id 5 empties entry 5, where a
    // search for 105 would stop; the rebuild moves 105 to entry 5.
    for (int32_t i = 0; i < l->nHashSize; ++i) {
        const int32_t idx = l->anHash[i];
        if (idx < 0 || l->astNode[idx].pstBitmap == nullptr) {
            continue;
        }
        int32_t h = Home(l, l->astNode[idx].pstBitmap->nID);
        for (int32_t probes = 0; probes < l->nHashSize; ++probes, h = (h + 1) % l->nHashSize) {
            if (fresh[h] < 0) {
                fresh[h] = idx;
                break;
            }
        }
    }
    std::memcpy(l->anHash, fresh, sizeof(int32_t) * static_cast<size_t>(l->nHashSize));
}

int32_t LRU_DeleteNode(tagGLRULIST *l, tagGLRUNODE *n)
{
    if (l == nullptr || n == nullptr || n->bFree) {
        return 1;
    }
    for (int32_t i = 0; i < l->nHashSize; ++i) {
        if (l->anHash[i] == n->nIndex) {
            l->anHash[i] = -1;
            LRU_ResetHase(l);
            break;
        }
    }
    Unlink(l, n);
    PushFree(l, n);
    bool huge = false;
    if (l->nHugeNode == n->nIndex) {
        l->nHugeNode = -1;
        l->bHugeHeld = 0;
        huge = true;
    }
    for (int32_t i = 0; i < l->nBigSlotCount; ++i) {
        if (l->pnBigNode[i] == n->nIndex) {
            l->pnBigNode[i] = -1;
            l->pnBigAge[i] = 0;
            --l->nBigUsed;
        }
    }
    // The cost must be read before FreePicture clears the pointer. Without a budget, and for the
    // huge picture, nothing was added on insert, so nothing is subtracted.
    if (l->nMaxBytes != -1 && !huge) {
        l->nUsedBytes = static_cast<int32_t>(l->nUsedBytes - Cost(n->pstBitmap));
    }
    FreePicture(l, n);
    --l->nNodeCount;
    return 0;
}

int32_t LRU_DeleteTail(tagGLRULIST *l)
{
    if (l == nullptr || l->nTail < 0) {
        return -1;
    }
    // Returning 0 for a removal and -1 once the list is empty lets callers loop on it until enough
    // is gone.
    return LRU_DeleteNode(l, &l->astNode[l->nTail]);
}

void LRU_SetHead(tagGLRULIST *l, tagGLRUNODE *n)
{
    if (l == nullptr || n == nullptr || n->bFree || l->nHead == n->nIndex) {
        return;
    }
    Unlink(l, n);
    PushHead(l, n);
}
