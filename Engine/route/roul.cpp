// Route data handle: mesh tables, on-demand loading, arc info and state bytes.
#include "Engine/route/roul.h"

#include <cstdio>
#include <cstring>

#include "Engine/frame/base/gfile.h"
#include "Engine/frame/base/gstring.h"
#include "Engine/frame/base/gtext.h"
#include "Engine/route/roul_priv.h"

namespace navi::roul {

namespace {
// Largest length readWholeFile accepts. It keeps the size within both uint32_t and a signed 32-bit
// long, so the later casts cannot lose bits.
constexpr long kMaxFile = 0x7FFFFFFFl;
}  // namespace

// Both outputs are cleared first, so a failure leaves a null pointer and size 0. On success the
// caller owns the buffer and must give it back with rou_Mem_SystemFree. An empty file counts as a
// failure.
bool readWholeFile(const char *path, uint8_t **data, uint32_t *size)
{
    *data = nullptr;
    *size = 0;
    if (!path) return false;
    std::FILE *f = std::fopen(path, "rb");
    if (!f) return false;
    bool ok = false;
    if (std::fseek(f, 0, SEEK_END) == 0) {
        const long length = std::ftell(f);
        if (length > 0 && length <= kMaxFile && std::fseek(f, 0, SEEK_SET) == 0) {
            uint8_t *buffer = static_cast<uint8_t *>(rou_Mem_SystemAlloc(static_cast<size_t>(length)));
            // A short read is a failure too: the buffer is handed over only when every byte
            // measured by ftell has arrived.
            if (buffer && std::fread(buffer, 1, static_cast<size_t>(length), f) == static_cast<size_t>(length)) {
                *data = buffer;
                *size = static_cast<uint32_t>(length);
                ok = true;
            } else {
                rou_Mem_SystemFree(buffer);
            }
        }
    }
    std::fclose(f);
    return ok;
}

// Same contract as readWholeFile for paths in the engine's own character type. No upper limit is
// tested because Gflength already yields a signed 32-bit length; zero and negative lengths are
// refused.
bool readWholeFileG(const GCHAR *path, uint8_t **data, uint32_t *size)
{
    *data = nullptr;
    *size = 0;
    if (!path || !path[0]) return false;
    GFILE *f = Gfopen(path, GSTR(u"rb"));
    if (!f) return false;
    bool ok = false;
    const int32_t length = Gflength(f);
    if (length > 0 && Gfseek(f, 0, GFILE_SEEK_SET) == 0) {
        uint8_t *buffer = static_cast<uint8_t *>(rou_Mem_SystemAlloc(static_cast<size_t>(length)));
        if (buffer && Gfread(buffer, length, f) == length) {
            *data = buffer;
            *size = static_cast<uint32_t>(length);
            ok = true;
        } else {
            rou_Mem_SystemFree(buffer);
        }
    }
    Gfclose(f);
    return ok;
}

// Gives the handle a private copy, so the caller may release its bytes as soon as the create call
// returns. Empty input is refused like an empty file.
bool copyBytes(const void *bytes, uint32_t size, uint8_t **data, uint32_t *copied)
{
    *data = nullptr;
    *copied = 0;
    if (!bytes || size == 0) return false;
    uint8_t *buffer = static_cast<uint8_t *>(rou_Mem_SystemAlloc(size));
    if (!buffer) return false;
    std::memcpy(buffer, bytes, size);
    *data = buffer;
    *copied = size;
    return true;
}

// Takes memory from the arena's back part, which holds what must outlive a single search: meshes,
// their tables and decoded blocks. Pieces are not freed one by one; they go with ROU_MEM_RESET_ALL
// or when the arena is torn down. The size is 64-bit so that callers can multiply first:
// 0x80000000 links of 2 bytes give 0x100000000, which is refused here instead of wrapping to 0.
void *backAlloc(tagVMROUDATAHANDLE *h, uint64_t size)
{
    if (!h->bArena || size == 0 || size > 0xFFFFFFFFu) return nullptr;
    return roul_RouDataMem_Malloc(&h->stArena, static_cast<uint32_t>(size), ROU_MEM_BACK);
}

namespace {

// Identity within a level is mesh number plus sub-key. The bucket depends on the mesh number
// alone, so the sub-keys of one mesh share a bucket, which loadBlock relies on when it looks for
// any of them.
tagVMROUMESH *findInTable(const tagVMROULEVELTABLE *table, uint32_t mesh, uint8_t subKey)
{
    if (!table->ppBuckets) return nullptr;
    for (tagVMROUMESH *m = table->ppBuckets[mesh & ROUL_BUCKET_MASK]; m; m = m->pNext) {
        if (m->unMesh == mesh && m->u8SubKey == subKey) return m;
    }
    return nullptr;
}

// Makes a mesh record with its state area for one laid-out mesh and links it
// into the level's table. entry: the entry this mesh was read by (its own
// block-split data and entry number), or NULL for another mesh of the block.
tagVMROUMESH *addMesh(tagVMROUDATAHANDLE *h, uint32_t level, uint16_t area, const tagROULMESHVIEW *view,
                      const tagROULMESHENTRY *entry, uint32_t entryNumber)
{
    tagVMROUMESH *m = static_cast<tagVMROUMESH *>(backAlloc(h, sizeof(tagVMROUMESH)));
    if (!m) return nullptr;
    std::memset(m, 0, sizeof(*m));
    m->unLevel = level;
    m->unMesh = view->stHead.unMesh;
    m->u8SubKey = view->stHead.u8SubKey;
    // The view is copied but still refers to the decoded block, so that block has to live in the
    // arena's back part as long as the mesh does.
    m->stView = *view;
    m->unLinks = view->unLinkTotal;
    m->usArea = area;
    m->unEntry = entry ? entryNumber : (h->bDataLayer ? 0 : m->unMesh);
    if (m->unLinks > 0) {
        m->pSearchState = static_cast<uint8_t *>(backAlloc(h, m->unLinks));
        m->pAvoidState = static_cast<uint8_t *>(backAlloc(h, m->unLinks));
        // Giving up here and below is harmless to lookups: the record is linked into its bucket
        // only at the very end, so a half-built mesh is never found.
        if (!m->pSearchState || !m->pAvoidState) return nullptr;
        std::memset(m->pSearchState, 0, m->unLinks);
        std::memset(m->pAvoidState, 0, m->unLinks);
    }
    if (entry && entry->bSplit) {
        const uint32_t blocks = entry->stHead.unBlocks;
        if (blocks > 0) {
            m->pBlocks =
                static_cast<tagVMROULBLOCK *>(backAlloc(h, static_cast<uint64_t>(blocks) * sizeof(tagVMROULBLOCK)));
            m->pBlockTouched = static_cast<uint8_t *>(backAlloc(h, blocks));
            if (!m->pBlocks || !m->pBlockTouched) return nullptr;
            std::memset(m->pBlocks, 0, static_cast<size_t>(blocks) * sizeof(tagVMROULBLOCK));
            std::memset(m->pBlockTouched, 0, blocks);
        }
        // The link-to-block map, checked against the block count, kept with
        // the mesh so that arcs of loaded blocks need no file.
        if (m->unLinks > 0) {
            m->pLinkBlock = static_cast<uint16_t *>(backAlloc(h, static_cast<uint64_t>(m->unLinks) * 2));
            if (!m->pLinkBlock) return nullptr;
            for (uint32_t i = 0; i < m->unLinks; ++i) {
                const int32_t n = roulf_LinkBlock(h->pFile, h->unFileSize, entry, i);
                // 0xFFFF marks a link without a usable block, for which splitArc reports no arc.
                // Value 0 means the base part, and 1 upwards are block numbers.
                m->pLinkBlock[i] = n < 0 ? 0xFFFFu : static_cast<uint16_t>(n);
            }
        }
        m->bSplit = 1;
        // Kept by value because loadArcBlock needs the entry again long after loadBlock's local
        // copy is gone.
        m->stEntry = *entry;
    }
    // The avoid list may have been set before this mesh was loaded, so its flags are brought in
    // now, after the state bytes were zeroed.
    applyAvoid(h, m);
    tagVMROULEVELTABLE *table = &h->astLevel[level];
    tagVMROUMESH **bucket = &table->ppBuckets[m->unMesh & ROUL_BUCKET_MASK];
    m->pNext = *bucket;
    *bucket = m;
    ++table->unMeshes;
    return m;
}

// Reads the entry of mesh 'mesh' of a level, decodes its block into the arena
// and records every mesh of the block not loaded yet.
void loadBlock(tagVMROUDATAHANDLE *h, uint32_t level, uint16_t area, uint32_t mesh)
{
    // A mesh number already in the table came with its block: an unknown
    // sub-key of it does not decode the block again.
    const tagVMROULEVELTABLE *table = &h->astLevel[level];
    for (const tagVMROUMESH *m = table->ppBuckets[mesh & ROUL_BUCKET_MASK]; m; m = m->pNext) {
        if (m->unMesh == mesh) return;
    }
    uint32_t entryNumber = 0;
    // Has to come before any read through h->pFile, since it selects the file and yields the entry
    // number that the next call uses.
    if (!openMeshFile(h, level, area, mesh, &entryNumber)) return;
    tagROULMESHENTRY entry;
    // The decoded size comes from the file, so it is checked against the stored size before the
    // arena is asked for that many bytes.
    if (roulf_ReadMeshEntry(h->pFile, h->unFileSize, &h->stHead, level, entryNumber, &entry) != ROULF_OK ||
        !plausibleDecoded(entry.unStored, entry.unDecoded)) {
        return;
    }
    uint8_t *block = static_cast<uint8_t *>(backAlloc(h, entry.unDecoded));
    if (!block || roulf_DecodeBlock(h->pFile, h->unFileSize, &entry, block, entry.unDecoded) != ROULF_OK) return;
    ++h->unBlockDecodes;
    const int32_t count = roulf_BlockMeshCount(block, entry.unDecoded);
    if (count <= 0) return;
    // The views are scratch memory from the system heap. addMesh copies each one, so the array can
    // be freed at the end while the block stays in the arena.
    tagROULMESHVIEW *views =
        static_cast<tagROULMESHVIEW *>(rou_Mem_SystemAlloc(static_cast<size_t>(count) * sizeof(tagROULMESHVIEW)));
    if (!views) return;
    const uint32_t splitTotal = entry.bSplit ? entry.stHead.unTotalLinks : 0;
    // A negative result simply skips the loop, and the views are still freed.
    const int32_t laid = roulf_ParseBlock(block, entry.unDecoded, splitTotal, views, static_cast<uint32_t>(count));
    for (int32_t i = 0; i < laid; ++i) {
        const tagROULMESHVIEW *v = &views[i];
        // Another entry's block may have brought this mesh and sub-key already. The first record
        // stays, because pointers to it and its state bytes may be in use.
        if (findInTable(&h->astLevel[level], v->stHead.unMesh, v->stHead.u8SubKey)) continue;
        // The entry's split data and number belong to the entry's own mesh.
        const bool own = v->stHead.unMesh == mesh;
        // A refused allocation ends the loop, but the meshes added so far remain usable.
        if (!addMesh(h, level, area, v, own ? &entry : nullptr, entryNumber)) break;
    }
    rou_Mem_SystemFree(views);
}

// Mixes mesh and sub-key and takes the top byte of the product, then masks it to the slot count,
// which must be a power of two. Mesh 1 with sub-key 0 gives 0x9E, with sub-key 1 gives 0x9E ^ 0x85
// = 0x1B, so sub-keys of one mesh tend to land in different slots.
uint32_t recentSlot(uint32_t mesh, uint8_t subKey)
{
    return ((mesh * 0x9E3779B1u) ^ (static_cast<uint32_t>(subKey) * 0x85EBCA77u)) >> 24 & (ROUL_RECENT_SLOTS - 1);
}

// The mesh of (level, area, mesh, sub-key), loaded on first use.
tagVMROUMESH *getMesh(tagVMROUDATAHANDLE *h, uint32_t level, uint16_t area, uint32_t mesh, uint8_t subKey)
{
    if (!h || level >= ROULF_LEVELS) return nullptr;
    if (h->pLast && h->unLastLevel == level && h->unLastMesh == mesh && h->u8LastSubKey == subKey) {
        return h->pLast;
    }
    tagVMROUMESH **recent = &h->apRecent[level][recentSlot(mesh, subKey)];
    // A slot holds just the latest mesh that hashed to it, so the key is compared in full. A
    // mismatch falls through to the table and the slot is then overwritten.
    if (*recent && (*recent)->unMesh == mesh && (*recent)->u8SubKey == subKey) {
        h->unLastLevel = level;
        h->unLastMesh = mesh;
        h->u8LastSubKey = subKey;
        h->usLastArea = area;
        h->pLast = *recent;
        return *recent;
    }
    tagVMROULEVELTABLE *table = &h->astLevel[level];
    if (!table->ppBuckets) {
        // The bucket array lies in the arena as well, which is why roul_FreeAllData drops the
        // pointer and the next lookup builds it anew.
        table->ppBuckets = static_cast<tagVMROUMESH **>(backAlloc(h, ROUL_BUCKETS * sizeof(tagVMROUMESH *)));
        if (!table->ppBuckets) return nullptr;
        std::memset(table->ppBuckets, 0, ROUL_BUCKETS * sizeof(tagVMROUMESH *));
    }
    tagVMROUMESH *m = findInTable(table, mesh, subKey);
    if (!m) {
        loadBlock(h, level, area, mesh);
        m = findInTable(table, mesh, subKey);
    }
    // A mesh that could not be loaded is not remembered, so each later request tries the load
    // again.
    if (m) {
        h->unLastLevel = level;
        h->unLastMesh = mesh;
        h->u8LastSubKey = subKey;
        h->usLastArea = area;
        h->pLast = m;
        *recent = m;
    }
    return m;
}

// The arc record of a link of a plain mesh or of the base part, in the block.
const uint8_t *baseArc(const tagVMROUMESH *m, uint32_t index)
{
    if (!m->stView.pBlock || index >= m->stView.aunCount[ROULF_A_ARCS]) return nullptr;
    return m->stView.pBlock + m->stView.aunPos[ROULF_A_ARCS] + static_cast<uint64_t>(index) * ROULF_ARC_SIZE;
}

// Loads block n (1-based) of a block-split mesh into the arena.
bool loadArcBlock(tagVMROUDATAHANDLE *h, tagVMROUMESH *m, uint32_t n)
{
    tagVMROULBLOCK *b = &m->pBlocks[n - 1];
    // Records still present are reused, so calling this again for the same block costs no copy.
    if (b->pRecords) return true;
    uint32_t entryNumber = 0;
    // The handle holds one file buffer, which may have changed since the mesh was loaded. The
    // positions in stEntry are only meaningful against the mesh's own file.
    if (!openMeshFile(h, m->unLevel, m->usArea, m->unMesh, &entryNumber)) return false;
    tagROULBLOCKDIR dir;
    if (roulf_ReadBlockDir(h->pFile, h->unFileSize, &m->stEntry, n, &dir) != ROULF_OK || dir.unLinkCount == 0) {
        return false;
    }
    const uint64_t bytes = static_cast<uint64_t>(dir.unLinkCount) * ROULF_ARC_SIZE;
    if (bytes > 0xFFFFFFFFu || !h->bArena) return false;
    uint8_t *records =
        static_cast<uint8_t *>(roul_RouDataMem_Malloc(&h->stArena, static_cast<uint32_t>(bytes), ROU_MEM_FRONT));
    if (!records) return false;
    std::memcpy(records, h->pFile + dir.unRecordsPos, static_cast<size_t>(bytes));
    b->unFirstLink = dir.unFirstLink;
    b->unLinkCount = dir.unLinkCount;
    b->pRecords = records;
    return true;
}

// The arc record of a link of a block-split mesh, touching its block.
const uint8_t *splitArc(tagVMROUDATAHANDLE *h, tagVMROUMESH *m, uint32_t index)
{
    if (!m->pLinkBlock || index >= m->unLinks || m->pLinkBlock[index] == 0xFFFFu) return nullptr;
    const uint32_t block = m->pLinkBlock[index];
    const tagROULBLOCKHEAD &bh = m->stEntry.stHead;
    if (block == 0) {
        // The base part holds the first unBaseA + unBaseB links. The sum is formed in 64 bits so
        // that large counts cannot wrap.
        if (static_cast<uint64_t>(index) >= static_cast<uint64_t>(bh.unBaseA) + bh.unBaseB) return nullptr;
        return baseArc(m, index);
    }
    if (!m->pBlocks || block > bh.unBlocks) return nullptr;
    // The first touch of a block in a search is charged to the near or the far budget, judged by
    // the link that touches it. With unNearFirst 1000 and unNearCount 50, links 1000 to 1049 are
    // near and 1050 is far. Later touches are free.
    if (!m->pBlockTouched[block - 1]) {
        const bool near = index >= bh.unNearFirst && static_cast<uint64_t>(index) <
                                                         static_cast<uint64_t>(bh.unNearFirst) + bh.unNearCount;
        uint32_t *counter = &h->aunBlockLoads[near ? 0 : 1];
        // With the budget spent, blocks not yet touched yield no arc, while blocks already touched
        // keep working.
        if (*counter >= static_cast<uint32_t>(near ? ROUL_NEAR_BLOCK_LIMIT : ROUL_FAR_BLOCK_LIMIT)) return nullptr;
        if (!loadArcBlock(h, m, block)) return nullptr;
        // Charged only after the load succeeded, so a failed load neither uses the budget nor
        // marks the block.
        ++*counter;
        m->pBlockTouched[block - 1] = 1;
    } else if (!m->pBlocks[block - 1].pRecords && !loadArcBlock(h, m, block)) {
        // Touched in this search, its records dropped since (roul_FreeData).
        return nullptr;
    }
    const tagVMROULBLOCK *b = &m->pBlocks[block - 1];
    // The block covers one contiguous run of links. For unFirstLink 200 and unLinkCount 100, link
    // 250 is record 50 and link 300 is outside. Testing the lower bound first keeps the unsigned
    // subtraction from wrapping.
    if (!b->pRecords || index < b->unFirstLink || index - b->unFirstLink >= b->unLinkCount) return nullptr;
    return b->pRecords + static_cast<uint64_t>(index - b->unFirstLink) * ROULF_ARC_SIZE;
}

}  // namespace

// Looks only at what is already loaded; unlike getMesh it reads no file and leaves the last and
// recent caches alone.
tagVMROUMESH *findMesh(const tagVMROUDATAHANDLE *h, uint32_t level, uint32_t mesh, uint8_t subKey)
{
    if (!h || level >= ROULF_LEVELS) return nullptr;
    return findInTable(&h->astLevel[level], mesh, subKey);
}

// Splits the id into the lookup key: the layer is the level, and the sub-key sits in the object id
// beside the link index.
tagVMROUMESH *meshOfSlow(tagVMROUDATAHANDLE *h, const tagGVAEOBJECTID *id)
{
    if (!h || !id) return nullptr;
    return getMesh(h, id->u8LayerID, id->u16AdareaID, id->unMeshID,
                   static_cast<uint8_t>(ROULF_ID_SUBKEY(id->unObjectID)));
}

// Each avoid entry carries one id per level, and the mesh's own level selects which one is
// compared. Flags are only added, never cleared: entries with 0x01 and 0x04 for the same link give
// 0x05. Just the low three bits are taken, so 0x09 becomes 0x01.
void applyAvoid(tagVMROUDATAHANDLE *h, tagVMROUMESH *m)
{
    if (!h->pAvoid || !m->pAvoidState) return;
    for (int32_t i = 0; i < h->nAvoid; ++i) {
        const tagVMAVOIDENTRY &e = h->pAvoid[i];
        if (!e.pIds) continue;
        const tagGVAEOBJECTID &id = e.pIds[m->unLevel];
        if (id.unMeshID != m->unMesh || ROULF_ID_SUBKEY(id.unObjectID) != m->u8SubKey) continue;
        const uint32_t link = ROULF_ID_INDEX(id.unObjectID);
        if (link < m->unLinks) m->pAvoidState[link] |= static_cast<uint8_t>(e.usFlags & 0x07u);
    }
}

bool openMeshFile(tagVMROUDATAHANDLE *h, uint32_t level, uint16_t area, uint32_t mesh, uint32_t *entry)
{
    const bool ok = openFileOf(h, level, area, mesh, entry);
    // Refreshed after every attempt, since the head may now belong to another file. Without a
    // valid head the count is 0.
    h->unLevel2Meshes = h->bHead ? h->stHead.aunMeshCount[2] : 0;
    return ok;
}

// The pointers are not cleared, so this is fit only for a handle about to be freed, as in
// roul_ReleaseHandle.
void freeBuffers(tagVMROUDATAHANDLE *h)
{
    rou_Mem_SystemFree(h->pMeshCorridorFile);
    rou_Mem_SystemFree(h->pCityCorridorFile);
    rou_Mem_SystemFree(h->pCorridor);
    rou_Mem_SystemFree(h->pDownIds);
    rou_Mem_SystemFree(h->punDownOnes);
    rou_Mem_SystemFree(h->punDownLengths);
    rou_Mem_SystemFree(h->pCrossIds);
    rou_Mem_SystemFree(h->pCrossBytes);
    rou_Mem_SystemFree(h->pUpRoad);
    rou_Mem_SystemFree(h->pTopKeys);
    rou_Mem_SystemFree(h->punTopMeshes);
}

}  // namespace navi::roul

using namespace navi::roul;

namespace {

tagVMROUDATAHANDLE *newHandle()
{
    tagVMROUDATAHANDLE *h = static_cast<tagVMROUDATAHANDLE *>(rou_Mem_SystemAlloc(sizeof(tagVMROUDATAHANDLE)));
    if (!h) return nullptr;
    // Zeroing matters: null tables, caches and buffers are what the lookup and release functions
    // take as "nothing there yet".
    std::memset(h, 0, sizeof(*h));
    if (roul_RouDataMem_Init(&h->stArena, ROU_DATA_ARENA_FIRST, ROU_DATA_ARENA_GROWTH) != 0) {
        roul_RouDataMem_UnInit(&h->stArena);
        rou_Mem_SystemFree(h);
        return nullptr;
    }
    h->bArena = 1;
    return h;
}

}  // namespace

// Returns null only when the handle itself cannot be made. If the file is missing or its head does
// not read, the handle still comes back with bHead 0, and the caller must release it all the same.
tagVMROUDATAHANDLE *roul_CreateHandleFromPath(const char *path)
{
    tagVMROUDATAHANDLE *h = newHandle();
    if (!h) return nullptr;
    if (readWholeFile(path, &h->pFile, &h->unFileSize)) {
        ++h->unFileReads;
        if (roulf_ReadFileHead(h->pFile, h->unFileSize, &h->stHead) == ROULF_OK) {
            h->bHead = 1;
            h->unLevel2Meshes = h->stHead.aunMeshCount[2];
        }
    }
    return h;
}

tagVMROUDATAHANDLE *roul_CreateHandleFromMemory(const void *bytes, uint32_t size)
{
    tagVMROUDATAHANDLE *h = newHandle();
    if (!h) return nullptr;
    if (copyBytes(bytes, size, &h->pFile, &h->unFileSize) &&
        roulf_ReadFileHead(h->pFile, h->unFileSize, &h->stHead) == ROULF_OK) {
        h->bHead = 1;
        h->unLevel2Meshes = h->stHead.aunMeshCount[2];
    }
    return h;
}

// Makes a handle with no file of its own; bDataLayer tells the loading code that files come
// through the data layer. pAdCode stays null when the layer or its create function is absent.
tagVMROUDATAHANDLE *roul_CreateHandle(void)
{
    tagVMROUDATAHANDLE *h = newHandle();
    if (!h) return nullptr;
    h->bDataLayer = 1;
    const tagROULDATALAYER *layer = dataLayer();
    if (layer && layer->pfnCreateAdCodeHandle) h->pAdCode = layer->pfnCreateAdCodeHandle();
    return h;
}

// Ends the life of every mesh, arc and state pointer obtained from the handle. The arena's control
// structure is a member of the handle, so the handle's memory has to go last.
void roul_ReleaseHandle(tagVMROUDATAHANDLE *handle)
{
    if (!handle) return;
    const tagROULDATALAYER *layer = dataLayer();
    if (handle->pAdCode && layer && layer->pfnReleaseAdCodeHandle) layer->pfnReleaseAdCodeHandle(handle->pAdCode);
    handle->pAdCode = nullptr;
    roul_RouDataMem_UnInit(&handle->stArena);
    closeFile(handle);
    freeBuffers(handle);
    rou_Mem_SystemFree(handle);
}

void roul_ReleaseDataHandle(tagVMROUDATAHANDLE *handle) { roul_ReleaseHandle(handle); }

int32_t roul_GetParam(tagVMROUDATAHANDLE *handle, int32_t id)
{
    (void)handle;
    switch (id) {
    case 3:
        return ROULF_LEVELS;
    case 4:
    case 5:
        return 1;
    default:
        return 0;
    }
}

// Forgets all loaded meshes but keeps the file, its head and the avoid list, so meshes load again
// on demand and addMesh reapplies the avoid flags. Every cached mesh pointer must be cleared along
// with the tables, because the arena reset takes back the memory they point to.
void roul_FreeAllData(tagVMROUDATAHANDLE *handle)
{
    if (!handle) return;
    for (tagVMROULEVELTABLE &table : handle->astLevel) {
        table.unMeshes = 0;
        table.ppBuckets = nullptr;
    }
    handle->pLast = nullptr;
    std::memset(handle->apRecent, 0, sizeof(handle->apRecent));
    handle->stNodeCache.pMesh = nullptr;
    // The level-2 corridor belongs to one leg search: the next computes its own.
    rou_Mem_SystemFree(handle->pCorridor);
    handle->pCorridor = nullptr;
    handle->unCorridorMeshes = 0;
    handle->bCorridorCheck = 0;
    handle->aunBlockLoads[0] = 0;
    handle->aunBlockLoads[1] = 0;
    if (handle->bArena) roul_RouDataMem_Reset(&handle->stArena, ROU_MEM_RESET_ALL);
}

namespace {

// Bytes of the arena's back parts: the decoded meshes and their tables.
uint64_t keptBytes(const tagVMCHUNKARENA *arena)
{
    uint64_t bytes = 0;
    for (const tagVMARENACHUNK *c = arena->chunks; c; c = c->next) bytes += c->backUsed;
    return bytes;
}

}  // namespace

// Prepares for the next search while keeping the decoded meshes, so nearby legs need not decode
// them again. Once the back part exceeds ROUL_KEEP_BYTES everything is dropped instead, which
// bounds the growth. In the keeping case pLast and the recent slots stay valid, as the meshes do
// not move.
void roul_ReleaseSearchData(tagVMROUDATAHANDLE *handle)
{
    if (!handle) return;
    if (!handle->bArena || keptBytes(&handle->stArena) > ROUL_KEEP_BYTES) {
        roul_FreeAllData(handle);
        return;
    }
    for (const tagVMROULEVELTABLE &table : handle->astLevel) {
        if (!table.ppBuckets) continue;
        for (uint32_t b = 0; b < ROUL_BUCKETS; ++b) {
            for (tagVMROUMESH *m = table.ppBuckets[b]; m; m = m->pNext) {
                if (m->pSearchState) std::memset(m->pSearchState, 0, m->unLinks);
                if (m->pBlockTouched) std::memset(m->pBlockTouched, 0, m->stEntry.stHead.unBlocks);
                // Block records live in the arena's front part, reset below.
                if (m->pBlocks) {
                    // Must happen before the front reset: a pointer left here would make
                    // loadArcBlock take reclaimed memory for loaded records.
                    for (uint32_t k = 0; k < m->stEntry.stHead.unBlocks; ++k) m->pBlocks[k].pRecords = nullptr;
                }
            }
        }
    }
    rou_Mem_SystemFree(handle->pCorridor);
    handle->pCorridor = nullptr;
    handle->unCorridorMeshes = 0;
    handle->bCorridorCheck = 0;
    handle->aunBlockLoads[0] = 0;
    handle->aunBlockLoads[1] = 0;
    roul_RouDataMem_Reset(&handle->stArena, ROU_MEM_RESET_FRONT);
}

// Takes no area, so a mesh that still has to be loaded is sought in the area remembered by the
// last lookup.
tagVMROUMESH *roul_GetRoulMesh(tagVMROUDATAHANDLE *handle, uint32_t level, uint32_t mesh, uint8_t subKey)
{
    return handle ? getMesh(handle, level, handle->usLastArea, mesh, subKey) : nullptr;
}

// The end nodes share the link's level, area and mesh; only the object id differs, built from the
// mesh's sub-key and the node index. When the ends read but no arc is available, the result is 0
// although both nodes are filled in.
int32_t roul_GetArcInfo(tagVMROUDATAHANDLE *handle, const tagGVAEOBJECTID *link, tagVMARCINFO *out)
{
    if (!out) return 0;
    std::memset(out, 0, sizeof(*out));
    tagVMROUMESH *m = nullptr;
    uint32_t index = 0;
    if (!locateLink(handle, link, &m, &index)) return 0;
    uint32_t start = 0;
    uint32_t end = 0;
    if (roulf_LinkEnds(&m->stView, index, &start, &end) != ROULF_OK) return 0;
    const tagGVAEOBJECTID node = {link->u8LayerID, 0, link->u16AdareaID, link->unMeshID, 0};
    out->stStartNode = node;
    out->stStartNode.unObjectID = ROULF_ID(m->u8SubKey, start);
    out->stEndNode = node;
    out->stEndNode.unObjectID = ROULF_ID(m->u8SubKey, end);
    out->pArc = m->bSplit ? splitArc(handle, m, index) : baseArc(m, index);
    return out->pArc ? 1 : 0;
}
namespace {

// The state bytes and the arc of link index of mesh m, whose ends read.
int32_t linkRefAt(tagVMROUDATAHANDLE *handle, tagVMROUMESH *m, uint32_t index, tagVMLINKREF *out)
{
    // The search state is given as a pointer into the mesh, so the caller can change it in place,
    // while the avoid state is a copy. Both are set even when the arc turns out to be missing and
    // the result is 0.
    out->pSearchState = &m->pSearchState[index];
    out->u8AvoidState = m->pAvoidState[index];
    out->pArc = m->bSplit ? splitArc(handle, m, index) : baseArc(m, index);
    return out->pArc ? 1 : 0;
}

}  // namespace

int32_t roul_GetLinkRef(tagVMROUDATAHANDLE *handle, const tagGVAEOBJECTID *link, tagVMLINKREF *out)
{
    if (!out) return 0;
    out->pArc = nullptr;
    out->pSearchState = nullptr;
    out->u8AvoidState = 0;
    tagVMROUMESH *m = nullptr;
    uint32_t index = 0;
    if (!locateLink(handle, link, &m, &index)) return 0;
    // The arc as roul_GetArcInfo gives it: a link whose ends do not read has none.
    uint32_t start = 0;
    uint32_t end = 0;
    if (roulf_LinkEnds(&m->stView, index, &start, &end) != ROULF_OK) return 0;
    return linkRefAt(handle, m, index, out);
}

// Skips the lookup by id, because a node link already carries its mesh and index, and bEnds
// replaces the reading of the ends done in roul_GetLinkRef. Such a node link must not be used
// after roul_FreeAllData, which invalidates pMesh.
int32_t roul_GetNodeLinkRef(tagVMROUDATAHANDLE *handle, const tagVMROULNODELINK *link, tagVMLINKREF *out)
{
    if (!out) return 0;
    out->pArc = nullptr;
    out->pSearchState = nullptr;
    out->u8AvoidState = 0;
    if (!handle || !link || !link->pMesh) return 0;
    tagVMROUMESH *m = link->pMesh;
    const uint32_t index = link->unLink;
    if (index >= m->unLinks || !link->bEnds) return 0;
    return linkRefAt(handle, m, index, out);
}

// Answers 0 both for a link with no state set and for one that cannot be located;
// roul_GetLinkSearchStateByte tells the two apart by returning null.
uint8_t roul_GetLinkSearchState(tagVMROUDATAHANDLE *handle, const tagGVAEOBJECTID *link)
{
    tagVMROUMESH *m = nullptr;
    uint32_t index = 0;
    return locateLink(handle, link, &m, &index) ? m->pSearchState[index] : 0;
}

uint8_t *roul_GetLinkSearchStateByte(tagVMROUDATAHANDLE *handle, const tagGVAEOBJECTID *link)
{
    tagVMROUMESH *m = nullptr;
    uint32_t index = 0;
    return locateLink(handle, link, &m, &index) ? &m->pSearchState[index] : nullptr;
}

// Replaces the whole byte, so a caller that wants to add a bit has to read the old state and merge
// it first.
int32_t roul_SetLinkSearchState(tagVMROUDATAHANDLE *handle, const tagGVAEOBJECTID *link, uint8_t state)
{
    tagVMROUMESH *m = nullptr;
    uint32_t index = 0;
    if (!locateLink(handle, link, &m, &index)) return 0;
    m->pSearchState[index] = state;
    return 1;
}

uint8_t roul_GetLinkAvoidState(tagVMROUDATAHANDLE *handle, const tagGVAEOBJECTID *link)
{
    tagVMROUMESH *m = nullptr;
    uint32_t index = 0;
    return locateLink(handle, link, &m, &index) ? m->pAvoidState[index] : 0;
}

// Clears the marks of one level's loaded meshes. Meshes loaded later need nothing, since addMesh
// zeroes their state bytes.
void roul_ResetLinkSearchState(tagVMROUDATAHANDLE *handle, uint32_t level)
{
    if (!handle || level >= ROULF_LEVELS) return;
    const tagVMROULEVELTABLE *table = &handle->astLevel[level];
    if (table->ppBuckets) {
        for (uint32_t b = 0; b < ROUL_BUCKETS; ++b) {
            for (tagVMROUMESH *m = table->ppBuckets[b]; m; m = m->pNext) {
                if (m->pSearchState) std::memset(m->pSearchState, 0, m->unLinks);
                // Clearing the touched marks makes blocks count against the budgets again. Their
                // records stay in place, so the next touch is charged but copies nothing.
                if (level == 0 && m->pBlockTouched) std::memset(m->pBlockTouched, 0, m->stEntry.stHead.unBlocks);
            }
        }
    }
    handle->aunBlockLoads[0] = 0;
    handle->aunBlockLoads[1] = 0;
}
