// Route data handle: mesh tables, on-demand loading, arc info and state bytes.
#include "Engine/route/roul.h"

#include <cstdio>
#include <cstring>

namespace {

// Reads the whole file at path; false when it does not open, is empty, larger
// than 4 GiB or does not read completely.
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
        if (length > 0 && static_cast<unsigned long>(length) <= 0xFFFFFFFFul && std::fseek(f, 0, SEEK_SET) == 0) {
            uint8_t *buffer = static_cast<uint8_t *>(rou_Mem_SystemAlloc(static_cast<size_t>(length)));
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

void *backAlloc(tagVMROUDATAHANDLE *h, uint64_t size)
{
    if (!h->bArena || size == 0 || size > 0xFFFFFFFFu) return nullptr;
    return roul_RouDataMem_Malloc(&h->stArena, static_cast<uint32_t>(size), ROU_MEM_BACK);
}

tagVMROUMESH *findInTable(const tagVMROULEVELTABLE *table, uint32_t mesh, uint8_t subKey)
{
    if (!table->ppBuckets) return nullptr;
    for (tagVMROUMESH *m = table->ppBuckets[mesh & ROUL_BUCKET_MASK]; m; m = m->pNext) {
        if (m->unMesh == mesh && m->u8SubKey == subKey) return m;
    }
    return nullptr;
}

// Makes a mesh record with its state area for one laid-out mesh and links it
// into the level's table. entry: the block-split entry of this mesh, or NULL.
tagVMROUMESH *addMesh(tagVMROUDATAHANDLE *h, uint32_t level, const tagROULMESHVIEW *view,
                      const tagROULMESHENTRY *entry)
{
    tagVMROUMESH *m = static_cast<tagVMROUMESH *>(backAlloc(h, sizeof(tagVMROUMESH)));
    if (!m) return nullptr;
    std::memset(m, 0, sizeof(*m));
    m->unLevel = level;
    m->unMesh = view->stHead.unMesh;
    m->u8SubKey = view->stHead.u8SubKey;
    m->stView = *view;
    m->unLinks = view->unLinkTotal;
    if (m->unLinks > 0) {
        m->pSearchState = static_cast<uint8_t *>(backAlloc(h, m->unLinks));
        m->pAvoidState = static_cast<uint8_t *>(backAlloc(h, m->unLinks));
        if (!m->pSearchState || !m->pAvoidState) return nullptr;
        std::memset(m->pSearchState, 0, m->unLinks);
        std::memset(m->pAvoidState, 0, m->unLinks);
    }
    if (entry && entry->bSplit && entry->stHead.unBlocks > 0) {
        const uint32_t blocks = entry->stHead.unBlocks;
        m->pBlocks = static_cast<tagVMROULBLOCK *>(backAlloc(h, static_cast<uint64_t>(blocks) * sizeof(tagVMROULBLOCK)));
        m->pBlockTouched = static_cast<uint8_t *>(backAlloc(h, blocks));
        if (!m->pBlocks || !m->pBlockTouched) return nullptr;
        std::memset(m->pBlocks, 0, static_cast<size_t>(blocks) * sizeof(tagVMROULBLOCK));
        std::memset(m->pBlockTouched, 0, blocks);
    }
    if (entry && entry->bSplit) {
        m->bSplit = 1;
        m->stEntry = *entry;
    }
    tagVMROULEVELTABLE *table = &h->astLevel[level];
    tagVMROUMESH **bucket = &table->ppBuckets[m->unMesh & ROUL_BUCKET_MASK];
    m->pNext = *bucket;
    *bucket = m;
    ++table->unMeshes;
    return m;
}

// Reads mesh entry 'mesh' of a level, decodes its block into the arena and
// records every mesh of the block not loaded yet.
void loadBlock(tagVMROUDATAHANDLE *h, uint32_t level, uint32_t mesh)
{
    // A mesh number already in the table came with its block: an unknown
    // sub-key of it does not decode the block again.
    const tagVMROULEVELTABLE *table = &h->astLevel[level];
    for (const tagVMROUMESH *m = table->ppBuckets[mesh & ROUL_BUCKET_MASK]; m; m = m->pNext) {
        if (m->unMesh == mesh) return;
    }
    tagROULMESHENTRY entry;
    if (roulf_ReadMeshEntry(h->pFile, h->unFileSize, &h->stHead, level, mesh, &entry) != ROULF_OK) return;
    uint8_t *block = static_cast<uint8_t *>(backAlloc(h, entry.unDecoded));
    if (!block || roulf_DecodeBlock(h->pFile, h->unFileSize, &entry, block, entry.unDecoded) != ROULF_OK) return;
    ++h->unBlockDecodes;
    const int32_t count = roulf_BlockMeshCount(block, entry.unDecoded);
    if (count <= 0) return;
    tagROULMESHVIEW *views =
        static_cast<tagROULMESHVIEW *>(rou_Mem_SystemAlloc(static_cast<size_t>(count) * sizeof(tagROULMESHVIEW)));
    if (!views) return;
    const uint32_t splitTotal = entry.bSplit ? entry.stHead.unTotalLinks : 0;
    const int32_t laid = roulf_ParseBlock(block, entry.unDecoded, splitTotal, views, static_cast<uint32_t>(count));
    for (int32_t i = 0; i < laid; ++i) {
        const tagROULMESHVIEW *v = &views[i];
        if (findInTable(&h->astLevel[level], v->stHead.unMesh, v->stHead.u8SubKey)) continue;
        // The split data belongs to the entry's own mesh.
        const bool own = v->stHead.unMesh == mesh;
        if (!addMesh(h, level, v, own ? &entry : nullptr)) break;
    }
    rou_Mem_SystemFree(views);
}

// Mesh and link index of a link id; false when absent.
bool locateLink(tagVMROUDATAHANDLE *h, const tagGVAEOBJECTID *link, tagVMROUMESH **mesh, uint32_t *index)
{
    if (!h || !link) return false;
    tagVMROUMESH *m =
        roul_GetRoulMesh(h, link->u8LayerID, link->unMeshID, static_cast<uint8_t>(ROULF_ID_SUBKEY(link->unObjectID)));
    const uint32_t i = ROULF_ID_INDEX(link->unObjectID);
    if (!m || i >= m->unLinks) return false;
    *mesh = m;
    *index = i;
    return true;
}

// The arc record of a link of a plain mesh or of the base part, in the block.
const uint8_t *baseArc(const tagVMROUMESH *m, uint32_t index)
{
    tagROULARC arc;
    if (roulf_Arc(&m->stView, index, &arc) != ROULF_OK) return nullptr;
    return m->stView.pBlock + m->stView.aunPos[ROULF_A_ARCS] + static_cast<uint64_t>(index) * ROULF_ARC_SIZE;
}

// Loads block n (1-based) of a block-split mesh into the arena.
bool loadArcBlock(tagVMROUDATAHANDLE *h, tagVMROUMESH *m, uint32_t n)
{
    tagVMROULBLOCK *b = &m->pBlocks[n - 1];
    if (b->pRecords) return true;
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
    const int32_t n = roulf_LinkBlock(h->pFile, h->unFileSize, &m->stEntry, index);
    if (n < 0) return nullptr;
    const tagROULBLOCKHEAD &bh = m->stEntry.stHead;
    if (n == 0) {
        if (static_cast<uint64_t>(index) >= static_cast<uint64_t>(bh.unBaseA) + bh.unBaseB) return nullptr;
        return baseArc(m, index);
    }
    const uint32_t block = static_cast<uint32_t>(n);
    if (!m->pBlocks || block > bh.unBlocks) return nullptr;
    if (!m->pBlockTouched[block - 1]) {
        const bool near = index >= bh.unNearFirst && static_cast<uint64_t>(index) <
                                                         static_cast<uint64_t>(bh.unNearFirst) + bh.unNearCount;
        uint32_t *counter = &h->aunBlockLoads[near ? 0 : 1];
        if (*counter >= static_cast<uint32_t>(near ? ROUL_NEAR_BLOCK_LIMIT : ROUL_FAR_BLOCK_LIMIT)) return nullptr;
        if (!loadArcBlock(h, m, block)) return nullptr;
        ++*counter;
        m->pBlockTouched[block - 1] = 1;
    }
    const tagVMROULBLOCK *b = &m->pBlocks[block - 1];
    if (!b->pRecords || index < b->unFirstLink || index - b->unFirstLink >= b->unLinkCount) return nullptr;
    return b->pRecords + static_cast<uint64_t>(index - b->unFirstLink) * ROULF_ARC_SIZE;
}

}  // namespace

tagVMROUDATAHANDLE *roul_CreateHandleFromPath(const char *path)
{
    tagVMROUDATAHANDLE *h = static_cast<tagVMROUDATAHANDLE *>(rou_Mem_SystemAlloc(sizeof(tagVMROUDATAHANDLE)));
    if (!h) return nullptr;
    std::memset(h, 0, sizeof(*h));
    if (roul_RouDataMem_Init(&h->stArena, ROU_DATA_ARENA_FIRST, ROU_DATA_ARENA_GROWTH) != 0) {
        roul_RouDataMem_UnInit(&h->stArena);
        rou_Mem_SystemFree(h);
        return nullptr;
    }
    h->bArena = 1;
    if (readWholeFile(path, &h->pFile, &h->unFileSize) &&
        roulf_ReadFileHead(h->pFile, h->unFileSize, &h->stHead) == ROULF_OK) {
        h->bHead = 1;
        h->unLevel2Meshes = h->stHead.aunMeshCount[2];
    }
    return h;
}

void roul_ReleaseDataHandle(tagVMROUDATAHANDLE *handle)
{
    if (!handle) return;
    roul_RouDataMem_UnInit(&handle->stArena);
    rou_Mem_SystemFree(handle->pFile);
    rou_Mem_SystemFree(handle);
}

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

void roul_FreeAllData(tagVMROUDATAHANDLE *handle)
{
    if (!handle) return;
    for (tagVMROULEVELTABLE &table : handle->astLevel) {
        table.unMeshes = 0;
        table.ppBuckets = nullptr;
    }
    handle->pLast = nullptr;
    handle->aunBlockLoads[0] = 0;
    handle->aunBlockLoads[1] = 0;
    if (handle->bArena) roul_RouDataMem_Reset(&handle->stArena, ROU_MEM_RESET_ALL);
}

tagVMROUMESH *roul_GetRoulMesh(tagVMROUDATAHANDLE *handle, uint32_t level, uint32_t mesh, uint8_t subKey)
{
    if (!handle || level >= ROULF_LEVELS) return nullptr;
    if (handle->pLast && handle->unLastLevel == level && handle->unLastMesh == mesh &&
        handle->u8LastSubKey == subKey) {
        return handle->pLast;
    }
    tagVMROULEVELTABLE *table = &handle->astLevel[level];
    if (!table->ppBuckets) {
        table->ppBuckets = static_cast<tagVMROUMESH **>(backAlloc(handle, ROUL_BUCKETS * sizeof(tagVMROUMESH *)));
        if (!table->ppBuckets) return nullptr;
        std::memset(table->ppBuckets, 0, ROUL_BUCKETS * sizeof(tagVMROUMESH *));
    }
    tagVMROUMESH *m = findInTable(table, mesh, subKey);
    if (!m && handle->bHead) {
        loadBlock(handle, level, mesh);
        m = findInTable(table, mesh, subKey);
    }
    if (m) {
        handle->unLastLevel = level;
        handle->unLastMesh = mesh;
        handle->u8LastSubKey = subKey;
        handle->pLast = m;
    }
    return m;
}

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

uint8_t roul_GetLinkSearchState(tagVMROUDATAHANDLE *handle, const tagGVAEOBJECTID *link)
{
    tagVMROUMESH *m = nullptr;
    uint32_t index = 0;
    return locateLink(handle, link, &m, &index) ? m->pSearchState[index] : 0;
}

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

void roul_ResetLinkSearchState(tagVMROUDATAHANDLE *handle, uint32_t level)
{
    if (!handle || level >= ROULF_LEVELS) return;
    const tagVMROULEVELTABLE *table = &handle->astLevel[level];
    if (table->ppBuckets) {
        for (uint32_t b = 0; b < ROUL_BUCKETS; ++b) {
            for (tagVMROUMESH *m = table->ppBuckets[b]; m; m = m->pNext) {
                if (m->pSearchState) std::memset(m->pSearchState, 0, m->unLinks);
                if (level == 0 && m->pBlockTouched) std::memset(m->pBlockTouched, 0, m->stEntry.stHead.unBlocks);
            }
        }
    }
    handle->aunBlockLoads[0] = 0;
    handle->aunBlockLoads[1] = 0;
}
