// Location-road handle: the roads at the ends of a level-0 link for
// positioning, from four cached meshes replaced by their miss counts.
//
// The blocks the handles made by roul_CreateLocHandle decode are also kept
// by the module, shared by those handles and kept when a handle goes:
// positioning starts again (the host resumes it, the kernel restarts) with
// a new handle around the same place, and finds the blocks there decoded.
#include <cstring>
#include <list>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include "Engine/frame/base/gstring.h"
#include "Engine/route/roul.h"
#include "Engine/route/roul_priv.h"

using namespace navi::roul;

namespace {

// Links gathered at one node before connectors are followed.
constexpr int32_t kMaxFound = ROUL_MAX_RELATED;

// ---- Decoded blocks kept by the module ----
// A block of a data-layer file, by the file's path and size and the block's
// place and sizes in it; the least recently used go past kKeptBlockBytes.
// Forgotten at roul_UnInit, when a city's files close (roul_IsCloseLocFile)
// and by roul_ForgetLocBlocks (the data layer's city updates). Handles of
// other threads share them: one lock around every use of the list. A slot
// reads a kept block in place through a hold of its own (tagVMLOCMESH.pKept),
// so that a block forgotten or pushed out stays until its last slot goes.
constexpr size_t kKeptBlockBytes = size_t{16} << 20;
using KeptBytes = std::shared_ptr<const std::vector<uint8_t>>;
struct KeptBlock {
    std::vector<GCHAR> path;  // with its terminating 0
    uint32_t fileSize;
    uint32_t pos;
    uint32_t stored;
    KeptBytes bytes;
};
struct KeptBlocks {
    std::mutex lock;
    std::list<KeptBlock> blocks;  // most recently used first
    size_t bytes = 0;
};
KeptBlocks &keptBlocks()
{
    static KeptBlocks kept;
    return kept;
}

bool sameBlock(const KeptBlock &k, const tagVMLOCHANDLE *h, const tagROULMESHENTRY &entry)
{
    return k.fileSize == h->unFileSize && k.pos == entry.unDataPos && k.stored == entry.unStored &&
           k.bytes->size() == entry.unDecoded && Gstrcmp(k.path.data(), h->szFile) == 0;
}

// The kept decode of an entry's block of the handle's open file; none when
// none is kept.
KeptBytes findKeptBlock(const tagVMLOCHANDLE *h, const tagROULMESHENTRY &entry)
{
    KeptBlocks &kept = keptBlocks();
    std::lock_guard<std::mutex> hold(kept.lock);
    for (auto it = kept.blocks.begin(); it != kept.blocks.end(); ++it) {
        if (!sameBlock(*it, h, entry)) continue;
        kept.blocks.splice(kept.blocks.begin(), kept.blocks, it);
        return it->bytes;
    }
    return nullptr;
}

// Keeps a block just decoded from the handle's open file; nothing when it
// alone is past the bound or memory is not available (the block is still
// read through its hold).
void keepBlock(const tagVMLOCHANDLE *h, const tagROULMESHENTRY &entry, const KeptBytes &block)
{
    if (block->size() > kKeptBlockBytes) return;
    KeptBlocks &kept = keptBlocks();
    std::lock_guard<std::mutex> hold(kept.lock);
    try {
        const size_t length = static_cast<size_t>(Gstrnlen(h->szFile, GMAX_PATH));
        KeptBlock k{std::vector<GCHAR>(h->szFile, h->szFile + length), h->unFileSize, entry.unDataPos,
                    entry.unStored, block};
        k.path.push_back(0);
        while (!kept.blocks.empty() && kept.bytes + block->size() > kKeptBlockBytes) {
            kept.bytes -= kept.blocks.back().bytes->size();
            kept.blocks.pop_back();
        }
        kept.blocks.push_front(std::move(k));
        kept.bytes += block->size();
    } catch (...) {
        // Not kept: the next handle decodes the block again.
    }
}

// A slot's hold on a kept block: made, taken over, let go.
void *holdBlock(const KeptBytes &block) { return new (std::nothrow) KeptBytes(block); }
void releaseHold(void *hold) { delete static_cast<KeptBytes *>(hold); }

// The decoded block of an entry of the handle's open file (entry.unDecoded
// bytes): for a data-layer file the kept one, else decoded and kept, read
// in place through a new hold (*hold); for another file decoded into memory
// of the handle's own (*hold NULL). NULL when it does not decode or memory
// is not available.
uint8_t *decodeBlock(tagVMLOCHANDLE *h, const tagROULMESHENTRY &entry, void **hold)
{
    *hold = nullptr;
    if (!h->bDataLayer) {
        auto *block = static_cast<uint8_t *>(rou_Mem_SystemAlloc(entry.unDecoded));
        if (!block) return nullptr;
        if (roulf_DecodeBlock(h->pFile, h->unFileSize, &entry, block, entry.unDecoded) != ROULF_OK) {
            rou_Mem_SystemFree(block);
            return nullptr;
        }
        ++h->unBlockDecodes;
        return block;
    }
    KeptBytes kept = findKeptBlock(h, entry);
    if (!kept) {
        std::shared_ptr<std::vector<uint8_t>> decoded;
        try {
            decoded = std::make_shared<std::vector<uint8_t>>(entry.unDecoded);
        } catch (...) {
            return nullptr;
        }
        if (roulf_DecodeBlock(h->pFile, h->unFileSize, &entry, decoded->data(), entry.unDecoded) != ROULF_OK) {
            return nullptr;
        }
        ++h->unBlockDecodes;
        kept = std::move(decoded);
        keepBlock(h, entry, kept);
    }
    *hold = holdBlock(kept);
    if (!*hold) return nullptr;
    // Read only: the lay-out and the look-ups take it as const.
    return const_cast<uint8_t *>(kept->data());
}

// 1 when another slot of the handle than 'slot' holds 'block'.
bool blockShared(const tagVMLOCHANDLE *h, const tagVMLOCMESH *slot, const uint8_t *block)
{
    for (const tagVMLOCMESH &other : h->astMesh) {
        if (&other != slot && other.bLoaded && other.pBlock == block) return true;
    }
    return false;
}

// Forgets the handle's laid-out meshes.
void forgetViews(tagVMLOCHANDLE *h)
{
    rou_Mem_SystemFree(h->pstViews);
    h->pstViews = nullptr;
    h->pViewBlock = nullptr;
    h->unViewBlockSize = 0;
    h->unViewSplit = 0;
    h->lViewCount = 0;
}

// Empties a slot: its hold on a kept block goes, its own block is freed
// when no other slot holds it; the block's laid-out meshes go when no other
// slot holds it.
void dropSlot(tagVMLOCHANDLE *h, tagVMLOCMESH *slot)
{
    const bool shared = blockShared(h, slot, slot->pBlock);
    if (!shared && slot->pBlock && slot->pBlock == h->pViewBlock) forgetViews(h);
    if (slot->pKept) {
        releaseHold(slot->pKept);
    } else if (!shared) {
        rou_Mem_SystemFree(slot->pBlock);
    }
    std::memset(slot, 0, sizeof(*slot));
}

// The meshes of a block laid out: those the handle keeps for it, else laid
// out now and kept in their place. NULL (count 0) when memory is not
// available or the block holds no mesh.
const tagROULMESHVIEW *blockViews(tagVMLOCHANDLE *h, const uint8_t *block, uint32_t size, uint32_t splitTotal,
                                  int32_t *count)
{
    *count = 0;
    if (h->pstViews && h->pViewBlock == block && h->unViewBlockSize == size && h->unViewSplit == splitTotal) {
        *count = h->lViewCount;
        return h->pstViews;
    }
    const int32_t meshes = roulf_BlockMeshCount(block, size);
    if (meshes <= 0) return nullptr;
    tagROULMESHVIEW *views =
        static_cast<tagROULMESHVIEW *>(rou_Mem_SystemAlloc(static_cast<size_t>(meshes) * sizeof(tagROULMESHVIEW)));
    if (!views) return nullptr;
    forgetViews(h);
    h->lViewCount = roulf_ParseBlock(block, size, splitTotal, views, static_cast<uint32_t>(meshes));
    h->pstViews = views;
    h->pViewBlock = block;
    h->unViewBlockSize = size;
    h->unViewSplit = splitTotal;
    ++h->unBlockLayouts;
    *count = h->lViewCount;
    return views;
}

// A loaded slot whose block was decoded from the stored bytes at file
// position 'pos' of the open file.
const tagVMLOCMESH *slotWithBlock(const tagVMLOCHANDLE *h, uint32_t pos)
{
    for (const tagVMLOCMESH &slot : h->astMesh) {
        if (slot.bLoaded && slot.unBlockPos == pos && Gstrcmp(slot.szFile, h->szFile) == 0) return &slot;
    }
    return nullptr;
}

// Reads level-0 mesh (area, mesh, sub-key) into a slot. Its block is taken
// from a slot that already holds it, else read (decodeBlock).
bool readLocMesh(tagVMLOCHANDLE *h, tagVMLOCMESH *slot, uint16_t area, uint32_t mesh, uint8_t subKey)
{
    uint32_t number = 0;
    if (!openFileOf(h, 0, area, mesh, &number)) return false;
    tagROULMESHENTRY entry;
    if (roulf_ReadMeshEntry(h->pFile, h->unFileSize, &h->stHead, 0, number, &entry) != ROULF_OK ||
        !plausibleDecoded(entry.unStored, entry.unDecoded)) {
        return false;
    }
    const tagVMLOCMESH *holder = slotWithBlock(h, entry.unDataPos);
    uint8_t *block = nullptr;
    uint32_t size = entry.unDecoded;
    // The hold the slot gets on a kept block: the slot's own when it is the
    // holder, else a new one.
    void *hold = nullptr;
    if (holder && holder->unBlockSize == entry.unDecoded) {
        block = holder->pBlock;
        size = holder->unBlockSize;
        if (holder->pKept) {
            hold = holder == slot ? slot->pKept : holdBlock(*static_cast<const KeptBytes *>(holder->pKept));
            if (!hold) return false;
        }
    } else {
        holder = nullptr;
        block = decodeBlock(h, entry, &hold);
        if (!block) return false;
    }
    // Lets go of what was taken here and no slot took.
    auto release = [&]() {
        if (hold && hold != slot->pKept) {
            releaseHold(hold);
        } else if (!holder && !hold) {
            rou_Mem_SystemFree(block);
        }
    };
    int32_t laid = 0;
    const tagROULMESHVIEW *views =
        blockViews(h, block, size, entry.bSplit ? entry.stHead.unTotalLinks : 0, &laid);
    int32_t found = -1;
    for (int32_t i = 0; i < laid && found < 0; ++i) {
        if (views[i].stHead.unMesh == mesh && views[i].stHead.u8SubKey == subKey) found = i;
    }
    if (found < 0) {
        // A block no slot holds: its lay-out goes with it.
        if (block == h->pViewBlock && !blockShared(h, nullptr, block)) forgetViews(h);
        release();
        return false;
    }
    // The slot's old block stays when it is the one taken over (its hold
    // goes unless it is the one passed on).
    if (slot->pBlock == block) {
        if (slot->pKept && slot->pKept != hold) releaseHold(slot->pKept);
        std::memset(slot, 0, sizeof(*slot));
    } else {
        dropSlot(h, slot);
    }
    slot->bLoaded = 1;
    slot->unMesh = mesh;
    slot->u8SubKey = subKey;
    slot->usArea = area;
    slot->pBlock = block;
    slot->pKept = hold;
    slot->unBlockSize = size;
    slot->unBlockPos = entry.unDataPos;
    slot->stView = views[found];
    Gstrlcpy(slot->szFile, h->szFile, GMAX_PATH);
    ++h->unMeshReads;
    return true;
}

// The cached mesh of (area, mesh, sub-key); read on a total miss into the
// slot (not in use) with the most misses.
tagVMLOCMESH *locMesh(tagVMLOCHANDLE *h, uint16_t area, uint32_t mesh, uint8_t subKey)
{
    tagVMLOCMESH *hit = nullptr;
    for (tagVMLOCMESH &slot : h->astMesh) {
        if (slot.bLoaded && slot.unMesh == mesh && slot.u8SubKey == subKey) {
            hit = &slot;
        } else {
            ++slot.unMisses;
        }
    }
    if (hit) return hit;
    tagVMLOCMESH *victim = nullptr;
    for (tagVMLOCMESH &slot : h->astMesh) {
        if (slot.bInUse) continue;
        if (!slot.bLoaded) {
            victim = &slot;
            break;
        }
        if (!victim || slot.unMisses > victim->unMisses) victim = &slot;
    }
    if (!victim || !readLocMesh(h, victim, area, mesh, subKey)) return nullptr;
    victim->unMisses = 0;
    return victim;
}

using Road = NodeLink<tagVMLOCMESH>;

// The links at node 'node' of a cached mesh (see roul_GetLocRelateRoad), at most max.
int32_t rawRoads(tagVMLOCHANDLE *handle, tagVMLOCMESH *m, uint32_t node, Road *out, int32_t max)
{
    const uint16_t area = m->usArea;
    auto neighbour = [&](uint32_t mesh, uint8_t subKey) { return locMesh(handle, area, mesh, subKey); };
    return linksAtNode(m, node, ComplexList::Full, neighbour, out, max);
}

// 1 when a link of a cached mesh is a connector (its arc record in the mesh's base part).
bool isConnector(const tagVMLOCMESH *m, uint32_t link)
{
    tagROULARC arc;
    return roulf_Arc(&m->stView, link, &arc) == ROULF_OK && roulf_ArcIsConnector(&arc);
}

}  // namespace

tagVMLOCHANDLE *roul_CreateLocHandle(void)
{
    tagVMLOCHANDLE *h = static_cast<tagVMLOCHANDLE *>(rou_Mem_SystemAlloc(sizeof(tagVMLOCHANDLE)));
    if (!h) return nullptr;
    std::memset(h, 0, sizeof(*h));
    h->bDataLayer = 1;
    return h;
}

tagVMLOCHANDLE *roul_CreateLocHandleFromPath(const char *path)
{
    tagVMLOCHANDLE *h = roul_CreateLocHandle();
    if (!h) return nullptr;
    h->bDataLayer = 0;
    if (readWholeFile(path, &h->pFile, &h->unFileSize)) {
        ++h->unFileReads;
        h->bHead = roulf_ReadFileHead(h->pFile, h->unFileSize, &h->stHead) == ROULF_OK;
    }
    return h;
}

tagVMLOCHANDLE *roul_CreateLocHandleFromMemory(const void *bytes, uint32_t size)
{
    tagVMLOCHANDLE *h = roul_CreateLocHandle();
    if (!h) return nullptr;
    h->bDataLayer = 0;
    if (copyBytes(bytes, size, &h->pFile, &h->unFileSize)) {
        h->bHead = roulf_ReadFileHead(h->pFile, h->unFileSize, &h->stHead) == ROULF_OK;
    }
    return h;
}

int32_t roul_ReleaseLocHandle(tagVMLOCHANDLE *handle)
{
    if (!handle) return 0;
    for (tagVMLOCMESH &slot : handle->astMesh) dropSlot(handle, &slot);
    forgetViews(handle);
    closeFileOf(handle);
    rou_Mem_SystemFree(handle);
    return 0;
}

int32_t roul_GetLocRelateRoad(tagVMLOCHANDLE *handle, const tagGVAEOBJECTID *link, int32_t endFlag,
                              tagGVAEOBJECTID *ids, uint8_t *values, int32_t capacity)
{
    if (!handle || !link || !ids || !values || capacity <= 0 || link->u8LayerID != 0) return 0;
    for (tagVMLOCMESH &slot : handle->astMesh) slot.bInUse = 0;
    tagVMLOCMESH *m =
        locMesh(handle, link->u16AdareaID, link->unMeshID, static_cast<uint8_t>(ROULF_ID_SUBKEY(link->unObjectID)));
    if (!m) return 0;
    m->bInUse = 1;
    uint32_t start = 0;
    uint32_t end = 0;
    if (roulf_LinkEnds(&m->stView, ROULF_ID_INDEX(link->unObjectID), &start, &end) != ROULF_OK) return 0;
    Road found[kMaxFound];
    const int32_t n = rawRoads(handle, m, endFlag ? start : end, found, kMaxFound);
    // The meshes found stay while connectors are followed through other meshes.
    for (int32_t i = 0; i < n; ++i) found[i].mesh->bInUse = 1;
    int32_t count = 0;
    auto put = [&](const tagVMLOCMESH *mesh, uint32_t road, uint8_t value) {
        if (count >= capacity) return;
        ids[count] = {0, 0, mesh->usArea, mesh->unMesh, ROULF_ID(mesh->u8SubKey, road)};
        values[count] = value;
        ++count;
    };
    for (int32_t i = 0; i < n; ++i) {
        const Road &r = found[i];
        if (!isConnector(r.mesh, r.link)) {
            put(r.mesh, r.link, r.value);
            continue;
        }
        // A connector leads to a hub node: the roads there are the ones
        // behind the hub's other connectors (a connector is not a road).
        tagVMLOCMESH *hubMesh = r.mesh;
        uint32_t s = 0;
        uint32_t e = 0;
        if (roulf_LinkEnds(&hubMesh->stView, r.link, &s, &e) != ROULF_OK) continue;
        const uint32_t hub = r.value ? e : s;
        Road spokes[kMaxFound];
        const int32_t k = rawRoads(handle, hubMesh, hub, spokes, kMaxFound);
        for (int32_t j = 0; j < k; ++j) {
            const Road &c = spokes[j];
            if (c.mesh != hubMesh || c.link == r.link) continue;
            if (!isConnector(hubMesh, c.link)) {
                put(hubMesh, c.link, c.value);  // a road of the hub's own mesh
                continue;
            }
            uint32_t cs = 0;
            uint32_t ce = 0;
            if (roulf_LinkEnds(&hubMesh->stView, c.link, &cs, &ce) != ROULF_OK) continue;
            Road behind[kMaxFound];
            const int32_t b = rawRoads(handle, hubMesh, c.value ? ce : cs, behind, kMaxFound);
            for (int32_t q = 0; q < b; ++q) {
                if (behind[q].mesh != hubMesh) put(behind[q].mesh, behind[q].link, behind[q].value);
            }
        }
    }
    return count;
}

uint32_t roul_GetLocLinkSpeed(tagVMLOCHANDLE *handle, const tagGVAEOBJECTID *link)
{
    if (!handle || !link || link->u8LayerID != 0) return 0;
    for (tagVMLOCMESH &slot : handle->astMesh) slot.bInUse = 0;
    tagVMLOCMESH *m =
        locMesh(handle, link->u16AdareaID, link->unMeshID, static_cast<uint8_t>(ROULF_ID_SUBKEY(link->unObjectID)));
    if (!m) return 0;
    tagROULARC arc;
    if (roulf_Arc(&m->stView, ROULF_ID_INDEX(link->unObjectID), &arc) != ROULF_OK) return 0;
    return roulf_ArcSpeed(&arc);
}

void roul_ForgetLocBlocks(void)
{
    KeptBlocks &kept = keptBlocks();
    std::lock_guard<std::mutex> hold(kept.lock);
    kept.blocks.clear();
    kept.bytes = 0;
}

int32_t roul_IsCloseLocFile(tagVMLOCHANDLE *handle, const tagGADMINCODE *adcode)
{
    if (!handle) return 0;
    // The city's files may be replaced: their blocks are decoded again.
    roul_ForgetLocBlocks();
    const int32_t wasOpen = handle->pFile && handle->bDataLayer ? 1 : 0;
    const tagROULDATALAYER *layer = dataLayer();
    GCHAR dir[GMAX_PATH];
    dir[0] = 0;
    if (adcode && layer && layer->pfnGetDirByAdCode && layer->pfnGetDirByAdCode(adcode, dir) == 0 && dir[0]) {
        dir[GMAX_PATH - 1] = 0;
        const int32_t length = Gstrlen(dir);
        for (tagVMLOCMESH &slot : handle->astMesh) {
            if (slot.bLoaded && Gstrnlen(slot.szFile, GMAX_PATH) >= length &&
                std::memcmp(slot.szFile, dir, sizeof(GCHAR) * static_cast<size_t>(length)) == 0) {
                dropSlot(handle, &slot);
            }
        }
    }
    // A handle made from a path keeps its one file.
    if (handle->bDataLayer) closeFileOf(handle);
    return wasOpen;
}
