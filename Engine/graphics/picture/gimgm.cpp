/*
 * Image manager: logo and mark pools with their caches, and the two sets of
 * eight picture slots.
 */
#include "Engine/graphics/picture/gimgm.h"

#include <cstring>

#include "Engine/graphics/picture/gpic.h"
#include "Engine/graphics/picture/gpic_util.h"

// All caches live in this one static record. A request's flags choose between two ways of storing
// a picture: kinds 0x1 and 0x2 take blocks from fixed-size pools and are found through a list,
// while slot requests own a buffer in one of two slot sets. A pool picture goes through
// IMGM_GetListBitmapMemory, decoding and IMGM_AddListBitmapMemory; a slot picture through
// IMGM_GetBitmapMemory, decoding and IMGM_CopyBitmapAttr. IMGM_Inquiry finds both. Nothing here
// locks, so callers must not overlap.
tagGIMAGEMANAGE g_stImageManage = {};
tagGIMAGEMANAGE *g_pstImageManage = nullptr;

namespace {

constexpr int32_t kLogoCount = 100;
constexpr int32_t kMarkCount = 50;

// Addresses of one kind's fields in g_stImageManage, so that the same code serves logos and marks.
// As these are pointers, a Kind stays usable after KindInit has replaced the list and the sizes.
struct Kind {
    tagGLRULIST **list;
    tagGMEMPOOL *head, *pixel, *alpha;
    int32_t *pixels, *pixelBytes;
    int32_t count;
    bool logo;
};

// 0x2 wins when both kind bits are set, and flags with neither bit give the mark kind, so requests
// have to pass IsPoolKind first.
Kind KindOf(uint32_t flags)
{
    tagGIMAGEMANAGE &m = g_stImageManage;
    if (flags & 0x2) {
        return {&m.pstLogoList, &m.stLogoHeadPool, &m.stLogoPixelPool, &m.stLogoAlphaPool, &m.nLogoPixels,
                &m.nLogoPixelBytes, kLogoCount, true};
    }
    return {&m.pstMarkList, &m.stMarkHeadPool, &m.stMarkPixelPool, &m.stMarkAlphaPool, &m.nMarkPixels,
            &m.nMarkPixelBytes, kMarkCount, false};
}

bool IsPoolKind(const tagGPICATTR *r) { return r != nullptr && (r->unFlags & 0x3) != 0; }

// Null chunks mark a pool that was never set up, as the alpha pool under OpenGL ES. Zeroing
// restores that mark, so a second release does nothing.
void ReleasePool(tagGMEMPOOL *p)
{
    if (p->chunks != nullptr) {
        mem_Pool_Uninit(p);
    }
    std::memset(p, 0, sizeof(*p));
}

// List nodes point to bitmaps whose memory lies in the pools, so the list has to go first.
void KindDeInit(const Kind &k)
{
    if (*k.list != nullptr) {
        LRU_DeInitialize(*k.list);
        Gfree(*k.list);
        *k.list = nullptr;
    }
    ReleasePool(k.head);
    ReleasePool(k.pixel);
    ReleasePool(k.alpha);
}

// Starts the kind afresh: whatever it cached is dropped, and bitmap pointers handed out before
// become invalid. On failure the kind is left without list and pools.
int32_t KindInit(const Kind &k, int32_t pixels, int32_t pixelBytes)
{
    KindDeInit(k);
    // A count of 0 gives blocks of a single pixel, enough to start with, since a larger picture
    // rebuilds the pools later.
    if (pixels < 1) {
        pixels = 1;
    }
    if (pixelBytes <= 0) {
        // The default is 2 bytes a pixel, or 4 for logos under OpenGL ES: 1000 pixels give blocks
        // of 2000 or 4000 bytes.
        pixelBytes = (k.logo && gpic::IsGL()) ? 4 * pixels : 2 * pixels;
    }
    *k.list = static_cast<tagGLRULIST *>(Gmalloc(sizeof(tagGLRULIST)));
    if (*k.list == nullptr) {
        return -1;
    }
    std::memset(*k.list, 0, sizeof(tagGLRULIST));
    LRU_Initialize(*k.list, k.count, k.count, -1);
    *k.pixelBytes = pixelBytes;
    *k.pixels = pixels;
    bool ok = mem_Pool_Init(k.head, k.count, sizeof(tagGBITMAP), 0) == 1 &&
              mem_Pool_Init(k.pixel, k.count, static_cast<uint32_t>(pixelBytes), 0) == 1;
    // An alpha block has one byte per pixel, so *k.pixels is also its size in bytes. OpenGL ES has
    // no alpha pool.
    if (ok && !gpic::IsGL()) {
        ok = mem_Pool_Init(k.alpha, k.count, static_cast<uint32_t>(pixels), 0) == 1;
    }
    if (!ok) {
        KindDeInit(k);
        return -1;
    }
    return 0;
}

/* The slot a request names and its set, or null. */
tagGIMAGESLOT *SlotOf(const tagGPICATTR *r, int32_t setOverride = -1)
{
    // This check also bounds nSlot to 0 to 7, which makes the array access below valid.
    if (IMGM_IsBitmapBuffer(r) == 0) {
        return nullptr;
    }
    const bool second = setOverride >= 0 ? setOverride == 1 : (r->unFlags & 0x400) != 0;
    return second ? &g_stImageManage.astSlot2[r->nSlot] : &g_stImageManage.astSlot[r->nSlot];
}

// The flags must agree as a whole, not just the slot bits, so any differing option makes the
// stored picture unfit for the request.
bool SlotMatches(const tagGIMAGESLOT &s, int32_t id, const tagGPICATTR *r)
{
    return s.pstBitmap != nullptr && s.pstBitmap->nID == id && s.stKey.unFlags == r->unFlags &&
           s.stKey.nDstWidth == r->nDstWidth && s.stKey.nDstHeight == r->nDstHeight &&
           s.stKey.nUserKey == r->nUserKey && std::memcmp(s.stKey.aucKey, r->aucKey, 3) == 0 &&
           LRU_IsAngleEqual(&s.stKey, r);
}

// The texture is deleted while its bitmap still exists. Zeroing also clears the capacities and the
// texture number, so the slot counts as empty.
void FreeSlot(tagGIMAGESLOT &s)
{
    if (s.pstBitmap != nullptr) {
        GPICI_DelTexture(s.pstBitmap);
        Gfree(s.pstBitmap);
    }
    LRU_FreeKey(&s.stKey);
    std::memset(&s, 0, sizeof(s));
}

}  // namespace

int32_t IMGM_LogoBitmapInit(int32_t pixels, int32_t pixelBytes) { return KindInit(KindOf(0x2), pixels, pixelBytes); }
int32_t IMGM_MarkBitmapInit(int32_t pixels, int32_t pixelBytes) { return KindInit(KindOf(0x1), pixels, pixelBytes); }
void IMGM_LogoBitmapDeInit(void) { KindDeInit(KindOf(0x2)); }
void IMGM_MarkBitmapDeInit(void) { KindDeInit(KindOf(0x1)); }

// The mark kind is set up even when the logo kind failed, and the manager pointer is set either
// way; the result is -1 if either failed. A null array means 0 pixels for both.
int32_t IMGM_Init(const int32_t *pixelCounts)
{
    const int32_t logo = pixelCounts != nullptr ? pixelCounts[0] : 0;
    const int32_t mark = pixelCounts != nullptr ? pixelCounts[1] : 0;
    int32_t rc = IMGM_LogoBitmapInit(logo, 0);
    if (IMGM_MarkBitmapInit(mark, 0) != 0) {
        rc = -1;
    }
    g_pstImageManage = &g_stImageManage;
    return rc;
}

void IMGM_DeInit(void)
{
    IMGM_LogoBitmapDeInit();
    IMGM_MarkBitmapDeInit();
    // Slot number 8 stands for all slots of a set.
    IMGM_BitmapDeInit(8, 1);
    IMGM_BitmapDeInit(8, 0);
    g_pstImageManage = nullptr;
}

// Each slot flag owns a range: 0x40 slots 0 to 4, 0x100 slots 5 and 6, 0x4000 slot 7. The first
// flag found decides, so 0x40 with slot 5 is refused even if 0x100 is set too.
int32_t IMGM_IsBitmapBuffer(const tagGPICATTR *r)
{
    if (r == nullptr) {
        return 0;
    }
    if (r->unFlags & 0x40) {
        return (r->nSlot >= 0 && r->nSlot <= 4) ? 1 : 0;
    }
    if (r->unFlags & 0x100) {
        return (r->nSlot == 5 || r->nSlot == 6) ? 1 : 0;
    }
    if (r->unFlags & 0x4000) {
        return r->nSlot == 7 ? 1 : 0;
    }
    return 0;
}

// The bitmap found stays the cache's property and may vanish when its entry is evicted, its slot
// is refilled or its kind is rebuilt.
int32_t IMGM_Inquiry(int32_t id, const tagGPICATTR *r, tagGBITMAP **bitmap)
{
    if (bitmap != nullptr) {
        *bitmap = nullptr;
    }
    if (r == nullptr) {
        return -1;
    }
    if (IMGM_IsBitmapBuffer(r)) {
        // Both sets are searched, the second one first. A miss ends here: a slot request is not
        // looked up in the pools.
        for (tagGIMAGESLOT *s : {&g_stImageManage.astSlot2[r->nSlot], &g_stImageManage.astSlot[r->nSlot]}) {
            if (SlotMatches(*s, id, r)) {
                if (bitmap != nullptr) {
                    *bitmap = s->pstBitmap;
                }
                return 0;
            }
        }
        return -1;
    }
    if (!IsPoolKind(r)) {
        return -1;
    }
    tagGLRULIST *list = *KindOf(r->unFlags).list;
    tagGLRUNODE *node = nullptr;
    if (list == nullptr || LRU_Inquiry(list, id, r, &node) != 0) {
        return -1;
    }
    if (bitmap != nullptr) {
        *bitmap = node->pstBitmap;
    }
    return 0;
}

int32_t IMGM_GetListBitmapMemory(int32_t id, const tagGPICATTR *r, int32_t pixelBytes, int32_t alphaBytes,
                                 tagGBITMAPMEMORY *mem)
{
    if (id == -1 || !IsPoolKind(r) || mem == nullptr || pixelBytes < 0 || alphaBytes < 0) {
        return -1;
    }
    const Kind k = KindOf(r->unFlags);
    if (*k.list == nullptr) {
        return -1;
    }
    // Blocks of one kind share one size. With blocks for 100 pixels (200 bytes), a picture of 400
    // bytes and 200 alpha bytes rebuilds the kind for 200 pixels, and its cached pictures are
    // lost.
    if (*k.pixelBytes < pixelBytes || *k.pixels < alphaBytes) {
        /* A larger picture: the kind starts again with blocks of its size. */
        if (KindInit(k, alphaBytes, pixelBytes) != 0) {
            return -1;
        }
    }
    // List and pools are set up for the same count, so a full list gives up its tail before new
    // blocks are requested.
    if ((*k.list)->nNodeCount >= (*k.list)->nMaxNode) {
        LRU_DeleteTail(*k.list);
    }
    auto *head = static_cast<tagGBITMAP *>(mem_Pool_Malloc(k.head));
    if (head == nullptr) {
        return -1;
    }
    std::memset(head, 0, sizeof(*head));
    auto *pixels = static_cast<uint8_t *>(mem_Pool_Malloc(k.pixel));
    uint8_t *alpha = gpic::IsGL() ? nullptr : static_cast<uint8_t *>(mem_Pool_Malloc(k.alpha));
    if (pixels == nullptr || (!gpic::IsGL() && alpha == nullptr)) {
        mem_Pool_Free(k.head, head);
        if (pixels != nullptr) {
            mem_Pool_Free(k.pixel, pixels);
        }
        return -1;
    }
    std::memset(mem, 0, sizeof(*mem));
    mem->nMode = 1;
    mem->pstBitmap = head;
    mem->pPixelBuf = pixels;
    // The sizes reported are those of the blocks, which may exceed what was asked for.
    mem->nPixelBufSize = *k.pixelBytes;
    mem->pAlphaBuf = alpha;
    mem->nAlphaBufSize = alpha != nullptr ? *k.pixels : 0;
    return 0;
}

// For memory whose bitmap did not enter the list; once IMGM_AddListBitmapMemory has taken it, the
// cache owns these blocks.
int32_t IMGM_RelsaseListBitmapMemory(const tagGPICATTR *r, tagGBITMAPMEMORY *mem)
{
    if (mem == nullptr || mem->nMode == 0 || !IsPoolKind(r)) {
        return 0;
    }
    const Kind k = KindOf(r->unFlags);
    // Without a list the pools are gone too, and the blocks with them.
    if (*k.list != nullptr) {
        if (mem->pstBitmap != nullptr) {
            mem_Pool_Free(k.head, mem->pstBitmap);
        }
        if (mem->pPixelBuf != nullptr) {
            mem_Pool_Free(k.pixel, mem->pPixelBuf);
        }
        if (mem->pAlphaBuf != nullptr) {
            mem_Pool_Free(k.alpha, mem->pAlphaBuf);
        }
    }
    // Mode 0 makes a repeated call return at once, so no block is freed twice.
    mem->nMode = 0;
    return 0;
}

// IMGM_ReleasePoolBitmap returns just the blocks a bitmap points to, so an alpha block the decoder
// left unused must go back now or it would stay taken.
void IMGM_KeepUsedBlocks(const tagGPICATTR *r, tagGBITMAPMEMORY *mem, const tagGBITMAP *b)
{
    if (mem == nullptr || b == nullptr || !IsPoolKind(r) || mem->pAlphaBuf == nullptr || b->pAlpha == mem->pAlphaBuf) {
        return;
    }
    mem_Pool_Free(KindOf(r->unFlags).alpha, mem->pAlphaBuf);
    mem->pAlphaBuf = nullptr;
    mem->nAlphaBufSize = 0;
}

// The head goes last, because the other two pointers are read from it.
void IMGM_ReleasePoolBitmap(uint32_t kind, tagGBITMAP *b)
{
    if (b == nullptr) {
        return;
    }
    const Kind k = KindOf(kind);
    if (b->pPixels != nullptr) {
        mem_Pool_Free(k.pixel, b->pPixels);
    }
    if (b->pAlpha != nullptr) {
        mem_Pool_Free(k.alpha, b->pAlpha);
    }
    mem_Pool_Free(k.head, b);
}

// On success the list owns the bitmap. If no node is free or the key cannot be copied, it has
// already gone back to the pools and the caller must not touch it again; the earlier refusals
// leave it alone.
int32_t IMGM_AddListBitmapMemory(tagGBITMAP *bitmap, const tagGPICATTR *r)
{
    if (bitmap == nullptr || !IsPoolKind(r)) {
        return 1;
    }
    const Kind k = KindOf(r->unFlags);
    tagGLRULIST *list = *k.list;
    if (list == nullptr) {
        return 1;
    }
    if (bitmap->nID == -1) {
        return -1;
    }
    if (list->nNodeCount >= list->nMaxNode) {
        LRU_DeleteTail(list);
    }
    tagGLRUNODE *node = nullptr;
    if (LRU_GetFree(list, &node) != 0) {
        IMGM_ReleasePoolBitmap(r->unFlags, bitmap);
        return -1;
    }
    node->pstBitmap = bitmap;
    if (!LRU_CopyKey(&node->stKey, r)) {
        // The unused node returns to the front of the free list, which is linked by index: with
        // free head 7 and node 3, the node points to 7 and the head becomes 3. Its bitmap pointer
        // is cleared, as that memory is about to be released.
        node->pstBitmap = nullptr;
        node->bFree = 1;
        node->nNext = list->nFreeHead;
        list->nFreeHead = node->nIndex;
        IMGM_ReleasePoolBitmap(r->unFlags, bitmap);
        return -1;
    }
    LRU_Insert(list, node);
    return 0;
}

// slot equal to GIMGM_SLOTS means the whole set. If an allocation fails midway, the slots already
// done keep their new buffers and the failing one is left empty.
int32_t IMGM_BitmapInit(int32_t slot, int32_t set, int32_t pixelBytes, int32_t alphaBytes, int32_t rects)
{
    if (slot < 0 || slot > GIMGM_SLOTS || pixelBytes < 0 || alphaBytes < 0 || rects < 0) {
        return -1;
    }
    tagGIMAGESLOT *slots = set ? g_stImageManage.astSlot2 : g_stImageManage.astSlot;
    const int32_t first = slot == GIMGM_SLOTS ? 0 : slot;
    const int32_t last = slot == GIMGM_SLOTS ? GIMGM_SLOTS - 1 : slot;
    for (int32_t i = first; i <= last; ++i) {
        tagGIMAGESLOT &s = slots[i];
        FreeSlot(s);
        s.pstBitmap = gpic::AllocBlock(pixelBytes, alphaBytes, rects);
        if (s.pstBitmap == nullptr) {
            return -1;
        }
        s.nPixelCap = pixelBytes;
        s.nAlphaCap = alphaBytes;
        s.nRectCap = rects;
    }
    return 0;
}

int32_t IMGM_BitmapDeInit(int32_t slot, int32_t set)
{
    if (slot < 0 || slot > GIMGM_SLOTS) {
        return 0;
    }
    tagGIMAGESLOT *slots = set ? g_stImageManage.astSlot2 : g_stImageManage.astSlot;
    const int32_t first = slot == GIMGM_SLOTS ? 0 : slot;
    const int32_t last = slot == GIMGM_SLOTS ? GIMGM_SLOTS - 1 : slot;
    for (int32_t i = first; i <= last; ++i) {
        FreeSlot(slots[i]);
    }
    return 0;
}

int32_t IMGM_GetBitmapMemory(int32_t, const tagGPICATTR *r, int32_t pixelBytes, int32_t alphaBytes, int32_t rects,
                             tagGBITMAPMEMORY *mem)
{
    tagGIMAGESLOT *s = SlotOf(r);
    if (s == nullptr || mem == nullptr) {
        return -1;
    }
    const int32_t set = (r->unFlags & 0x400) ? 1 : 0;
    int32_t rc = -1;
    // The sizes must match exactly, not merely suffice, as IMGM_InquiryTexture compares them for
    // equality. The result is 0 just when the slot was rebuilt; a matching slot is reused with mem
    // filled and -1 returned.
    if (s->pstBitmap == nullptr || s->nPixelCap != pixelBytes || s->nAlphaCap != alphaBytes || s->nRectCap != rects) {
        IMGM_BitmapDeInit(r->nSlot, set);
        if (IMGM_BitmapInit(r->nSlot, set, pixelBytes, alphaBytes, rects) != 0) {
            return -1;
        }
        rc = 0;
    }
    tagGBITMAP *b = s->pstBitmap;
    std::memset(mem, 0, sizeof(*mem));
    mem->nMode = 1;
    mem->pstBitmap = b;
    mem->pPixelBuf = b->pPixels;
    mem->nPixelBufSize = pixelBytes;
    mem->pAlphaBuf = b->pAlpha;
    mem->nAlphaBufSize = alphaBytes;
    mem->pRectBuf = b->pstRect;
    mem->nRectBufSize = s->nRectCap;
    // Lets IMGM_CopyBitmapAttr write the request into this slot later, without looking the slot up
    // again.
    mem->pstSlotKey = &s->stKey;
    return rc;
}

// Makes the slot findable: IMGM_Inquiry compares requests with this key. The old key is freed
// first, so that what it holds is not lost.
void IMGM_CopyBitmapAttr(tagGBITMAPMEMORY *mem, const tagGPICATTR *r)
{
    if (mem == nullptr || mem->pstSlotKey == nullptr || r == nullptr) {
        return;
    }
    auto *key = static_cast<tagGPICATTR *>(mem->pstSlotKey);
    LRU_FreeKey(key);
    LRU_CopyKey(key, r);
}

// Needs a recorded texture and equal buffer sizes. In software the output is set to -1, whereas a
// miss under OpenGL ES leaves it unchanged.
int32_t IMGM_InquiryTexture(const tagGBITMAP *bitmap, const tagGPICATTR *r, uint32_t *texture)
{
    if (!gpic::IsGL()) {
        if (texture != nullptr) {
            *texture = static_cast<uint32_t>(-1);
        }
        return -1;
    }
    tagGIMAGESLOT *s = SlotOf(r);
    if (s == nullptr || bitmap == nullptr || s->pstBitmap == nullptr || s->nPixelCap != bitmap->nPixelBytes ||
        s->nAlphaCap != bitmap->nAlphaBytes || s->unTexture == 0) {
        return -1;
    }
    if (texture != nullptr) {
        *texture = s->unTexture;
    }
    return 0;
}

void IMGM_BitmapMemoryGenTexture(const tagGPICATTR *r, uint32_t texture)
{
    tagGIMAGESLOT *s = SlotOf(r);
    if (s != nullptr) {
        s->unTexture = texture;
    }
}

// Copies a bitmap into pool blocks of the kind; the source stays with its owner.
tagGBITMAP *IMGM_ChangeMem(const tagGPICATTR *r, const tagGBITMAP *b)
{
    if (b == nullptr || !IsPoolKind(r) || b->nPixelBytes < 0 || b->nAlphaBytes < 0) {
        return nullptr;
    }
    const Kind k = KindOf(r->unFlags);
    if (*k.list == nullptr) {
        return nullptr;
    }
    const int32_t pixels = b->nWidth * b->nHeight;
    if (b->nPixelBytes > *k.pixelBytes || b->nAlphaBytes > *k.pixels) {
        if (KindInit(k, pixels > b->nAlphaBytes ? pixels : b->nAlphaBytes, b->nPixelBytes) != 0) {
            return nullptr;
        }
    }
    auto *head = static_cast<tagGBITMAP *>(mem_Pool_Malloc(k.head));
    if (head == nullptr) {
        return nullptr;
    }
    *head = *b;
    // The struct copy brought over the source's pointers, so they are replaced or cleared at once
    // and the two bitmaps share no memory. Rectangles are not carried over.
    head->pPixels = static_cast<uint8_t *>(mem_Pool_Malloc(k.pixel));
    head->pAlpha = nullptr;
    head->pstRect = nullptr;
    head->nRectCount = 0;
    if (head->pPixels == nullptr) {
        mem_Pool_Free(k.head, head);
        return nullptr;
    }
    std::memcpy(head->pPixels, b->pPixels, static_cast<size_t>(b->nPixelBytes));
    if (!gpic::IsGL() && b->pAlpha != nullptr && b->nAlphaBytes > 0) {
        head->pAlpha = static_cast<uint8_t *>(mem_Pool_Malloc(k.alpha));
        if (head->pAlpha != nullptr) {
            std::memcpy(head->pAlpha, b->pAlpha, static_cast<size_t>(b->nAlphaBytes));
        }
    }
    // A missing alpha block is no failure: the copy simply goes on without alpha.
    if (head->pAlpha == nullptr) {
        head->nAlphaBytes = 0;
    }
    return head;
}

// The caller keeps its own bitmap; copy points to the cached one and is set just when that entered
// the list.
int32_t IMGM_AddListBitmapNode(tagGBITMAP *bitmap, const tagGPICATTR *r, tagGBITMAP **copy)
{
    if (copy != nullptr) {
        *copy = nullptr;
    }
    tagGBITMAP *c = IMGM_ChangeMem(r, bitmap);
    if (c == nullptr) {
        return -1;
    }
    const int32_t rc = IMGM_AddListBitmapMemory(c, r);
    if (rc == 0 && copy != nullptr) {
        *copy = c;
    }
    return rc;
}
