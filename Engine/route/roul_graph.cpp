// Route data handle: the graph beyond arcs — links at a node, turn
// restrictions and turn values, links between levels, up-road ids, crossing
// roads, plan parameters, the level-2 mesh corridor and the avoid list.
#include <cstring>

#include "Engine/route/roul.h"
#include "Engine/route/roul_priv.h"

using namespace navi::roul;

namespace {

// The lists of a node that are not a border node or a patch: related links,
// prohibited pairs and timed restrictions.
struct NodeLists {
    // Each list is a first index into the mesh's array and a count. The prohibited and timed
    // entries name links by their position in the related list, not by link index.
    uint32_t firstRelated;
    uint32_t related;
    uint32_t firstProhibited;
    uint32_t prohibited;
    uint32_t firstTimed;
    uint32_t timed;
    bool flag1;
};

// The lists of node 'index' of a mesh; false for a border node, a patch or an
// absent node.
bool nodeLists(const tagVMROUMESH *m, uint32_t index, tagROULNODE *node, NodeLists *out)
{
    // Zeroed first, so a false return leaves all counts at 0. cachedNode relies on this: it copies
    // the counts without looking at the result.
    std::memset(out, 0, sizeof(*out));
    if (roulf_Node(&m->stView, index, node) != ROULF_OK || node->bBorder || node->bPatch) return false;
    // A complex node keeps its lists in a separate record, found through unA; a simple node
    // carries them in the node record itself.
    if (node->bComplex) {
        tagROULCOMPLEX c;
        if (roulf_Complex(&m->stView, node->unA, &c) != ROULF_OK) return false;
        *out = {c.unFirstRelated, c.u8Related, c.unFirstProhibited, c.u8Prohibited, c.unFirstTimed, c.u8Timed,
                (c.u8Flags & ROULF_COMPLEX_FLAG1) != 0};
        return true;
    }
    *out = {node->unFirstRelated,    node->unRelatedCount, node->unFirstProhibited,
            node->unProhibitedCount, node->unFirstTimed,   node->unTimedCount,
            node->bFlag1 != 0};
    return true;
}

constexpr uint32_t kUnreadable = 0xFFFFFFFFu;  // no link index (they are 24-bit)

// Node 'index' of mesh m through the handle's node cache: read, with its
// lists and the links of its related entries, when it is not the cached one.
const tagVMROULNODECACHE *cachedNode(tagVMROUDATAHANDLE *h, const tagVMROUMESH *m, uint32_t index)
{
    // One node is cached per handle. The returned pointer refers to that single entry, so a later
    // call for another node overwrites what the caller sees through it.
    tagVMROULNODECACHE *c = &h->stNodeCache;
    if (c->pMesh == m && c->unNode == index) return c;
    // The key is stored before the read, so a node that does not read is remembered as well and is
    // not tried again while it stays cached.
    c->pMesh = m;
    c->unNode = index;
    NodeLists lists;
    c->bLists = nodeLists(m, index, &c->stNode, &lists) ? 1 : 0;
    // nodeLists leaves the node zeroed when its record does not read.
    c->bNode = c->bLists || roulf_Node(&m->stView, index, &c->stNode) == ROULF_OK;
    c->bListFlag1 = lists.flag1 ? 1 : 0;
    const uint32_t maxRelated = ROUL_MAX_RELATED;
    // The count is capped so that the loop below writes at most ROUL_MAX_RELATED entries.
    c->unRelated = lists.related < maxRelated ? lists.related : maxRelated;
    c->unFirstProhibited = lists.firstProhibited;
    c->unProhibited = lists.prohibited;
    c->unFirstTimed = lists.firstTimed;
    c->unTimed = lists.timed;
    for (uint32_t k = 0; k < c->unRelated; ++k) {
        tagROULRELATED r;
        const bool ok = roulf_Related(&m->stView, lists.firstRelated + k, &r) == ROULF_OK;
        // An unreadable entry keeps its place, since turns and restrictions refer to positions.
        // With links 5, unreadable, 9, link 9 must remain at position 2.
        c->aunRelatedLinks[k] = ok ? r.unLink : kUnreadable;
        c->au8RelatedStarts[k] = ok && r.u8StartsHere ? 1 : 0;
    }
    return c;
}

// Position of a link in a cached node's related-link list, or -1.
int32_t relatedPosition(const tagVMROULNODECACHE *c, uint32_t link)
{
    for (uint32_t k = 0; k < c->unRelated; ++k) {
        if (c->aunRelatedLinks[k] == link) return static_cast<int32_t>(k);
    }
    return -1;
}

// Compares level, mesh and sub key, but neither area nor link index. Positions in a node's lists
// mean something only within one such mesh, so the turn lookups check this first.
bool sameMesh(const tagGVAEOBJECTID *a, const tagGVAEOBJECTID *b)
{
    return a->u8LayerID == b->u8LayerID && a->unMeshID == b->unMeshID &&
           ROULF_ID_SUBKEY(a->unObjectID) == ROULF_ID_SUBKEY(b->unObjectID);
}

// The mesh supplies level, number and sub key; the area comes from the caller, so links of a
// neighbouring mesh get the area of the node asked about.
tagGVAEOBJECTID linkIdOf(const tagVMROUMESH *m, uint16_t area, uint32_t link)
{
    return tagGVAEOBJECTID{static_cast<uint8_t>(m->unLevel), 0, area, m->unMesh, ROULF_ID(m->u8SubKey, link)};
}

// Entry number of a level-2 mesh (its file's level table), 0 when unknown.
uint32_t level2Entry(tagVMROUDATAHANDLE *h, uint16_t area, uint32_t mesh)
{
    // A handle made from a path uses the mesh number itself as the entry number. Otherwise the
    // data layer is asked, where a return of 0 means found. Entries count from 1, which leaves 0
    // free for unknown.
    if (!h->bDataLayer) return mesh;
    const tagROULDATALAYER *layer = dataLayer();
    if (!layer || !layer->pfnFindFile) return 0;
    const tagGVAEOBJECTID key = {static_cast<uint8_t>(ROULF_LEVEL_LAYER(2)), 0, area, mesh, 0};
    GCHAR path[GMAX_PATH];
    uint32_t entry = 0;
    return layer->pfnFindFile(ROUL_FILE_NETWORK, &key, path, &entry) == 0 ? entry : 0;
}

// A level-2 mesh may be entered: no corridor computed, or the mesh in it.
bool inCorridor(tagVMROUDATAHANDLE *h, uint16_t area, uint32_t mesh)
{
    if (!h->pCorridor) return true;
    const uint32_t k = level2Entry(h, area, mesh);
    // Entry k is byte k - 1. With 100 meshes, entry 100 reads byte 99, while 0 and 101 are refused
    // before the array is touched.
    return k >= 1 && k <= h->unCorridorMeshes && h->pCorridor[k - 1] != 0;
}

// A neighbouring mesh of level 2 outside the corridor is not entered once the
// check is on.
tagVMROUMESH *neighbourMesh(tagVMROUDATAHANDLE *h, uint32_t level, uint16_t area, uint32_t mesh, uint8_t subKey)
{
    // NULL is also what a mesh that fails to load gives, so callers treat a mesh outside the
    // corridor just like an absent one.
    if (level == 2 && h->bCorridorCheck && !inCorridor(h, area, mesh)) return nullptr;
    const tagGVAEOBJECTID other = {static_cast<uint8_t>(level), 0, area, mesh, ROULF_ID(subKey, 0)};
    return meshOf(h, &other);
}

// The slot of a node whose links could not all be found (a neighbouring mesh
// did not load): it is decoded afresh, with a new attempt at the mesh, each
// time it is asked about.
tagVMROULNODEMEMO g_notKept = {0, 0, 0, nullptr};

// The memo of node 'index' of mesh m, made on first use (in the arena's back
// part, with the mesh); NULL when the node's links depend on the leg or a
// neighbouring mesh did not load (nothing is kept then).
const tagVMROULNODEMEMO *memoOf(tagVMROUDATAHANDLE *h, tagVMROUMESH *m, uint32_t index, uint16_t area)
{
    // Tested before the table is looked at, so memos made while the check was off are not used
    // once it is on; they could hold links into meshes outside the corridor.
    if (m->unLevel == 2 && h->bCorridorCheck) return nullptr;
    const uint32_t nodes = m->stView.aunCount[ROULF_A_NODES];
    if (index >= nodes) return nullptr;
    // One pointer per node, allocated when the first node of the mesh is asked about. The zero
    // fill matters: NULL means not made yet.
    if (!m->ppNodeMemo) {
        m->ppNodeMemo =
            static_cast<tagVMROULNODEMEMO **>(backAlloc(h, static_cast<uint64_t>(nodes) * sizeof(tagVMROULNODEMEMO *)));
        if (!m->ppNodeMemo) return nullptr;
        std::memset(m->ppNodeMemo, 0, static_cast<size_t>(nodes) * sizeof(tagVMROULNODEMEMO *));
    }
    // The marker is a non-NULL pointer, so it has to be recognised before the next line would
    // return it as a real memo.
    if (m->ppNodeMemo[index] == &g_notKept) return nullptr;
    if (m->ppNodeMemo[index]) return m->ppNodeMemo[index];
    // The cache entry is shared by the handle, so nothing below may call cachedNode for another
    // node while c and n are in use.
    const tagVMROULNODECACHE *c = cachedNode(h, m, index);
    NodeLink<tagVMROUMESH> found[ROUL_MAX_RELATED];
    int32_t count = 0;
    uint8_t memo = 0;
    uint8_t flags = 0;
    // A node that does not read still gets a memo, with no links and no ROUL_MEMO_NODE bit, so the
    // failure is remembered too.
    if (c->bNode) {
        memo |= ROUL_MEMO_NODE;
        const tagROULNODE &n = c->stNode;
        if (n.bFlag2) flags |= 2u;
        if (c->bLists) {
            for (uint32_t k = 0; k < c->unRelated; ++k) {
                // Unreadable entries can be dropped here because the memo serves links, not
                // positions; position lookups go to the node cache.
                if (c->aunRelatedLinks[k] == kUnreadable) continue;
                found[count++] = {m, c->aunRelatedLinks[k], c->au8RelatedStarts[k]};
            }
            if (c->bListFlag1) flags |= 1u;
            // These bits let roul_CheckLimit and roul_GetAddedInfo answer from the memo alone when
            // the node has no restrictions or turn values. A bit wrongly left out would hide them.
            if (c->unProhibited > 0 || c->unTimed > 0) memo |= ROUL_MEMO_LIMITS;
            tagROULRANGE turns;
            if (n.bComplex && roulf_ComplexTurns(&m->stView, n.unA, &turns) == ROULF_OK && turns.unCount > 0) {
                memo |= ROUL_MEMO_TURNS;
            }
        } else {
            if (n.bFlag1) flags |= 1u;
            bool missing = false;
            const uint32_t level = m->unLevel;
            // Wraps neighbourMesh to note a failed load, because the link count alone cannot show
            // that links are missing.
            auto neighbour = [&](uint32_t mesh, uint8_t subKey) -> tagVMROUMESH * {
                tagVMROUMESH *other = neighbourMesh(h, level, area, mesh, subKey);
                if (!other) missing = true;
                return other;
            };
            count = linksAtNode(m, index, ComplexList::Related, neighbour, found, ROUL_MAX_RELATED);
            if (missing) {
                m->ppNodeMemo[index] = &g_notKept;
                return nullptr;
            }
        }
    }
    // Header and links share one allocation, with the links directly behind the header. The
    // header's size must therefore stay a multiple of the alignment the links need.
    const uint64_t bytes = sizeof(tagVMROULNODEMEMO) + static_cast<uint64_t>(count) * sizeof(tagVMROULNODELINK);
    auto *record = static_cast<uint8_t *>(backAlloc(h, bytes));
    // The slot stays NULL on this path, so the next call tries again.
    if (!record) return nullptr;
    auto *out = reinterpret_cast<tagVMROULNODEMEMO *>(record);
    auto *links = reinterpret_cast<tagVMROULNODELINK *>(record + sizeof(tagVMROULNODEMEMO));
    for (int32_t i = 0; i < count; ++i) {
        tagVMROULNODELINK &l = links[i];
        std::memset(&l, 0, sizeof(l));
        l.pMesh = found[i].mesh;
        l.unLink = ROULF_ID_INDEX(found[i].link);
        l.u8StartsHere = found[i].value ? 1 : 0;
        uint32_t s = 0;
        uint32_t e = 0;
        // The end nodes themselves are discarded; only whether they can be read is kept. The link
        // is looked up in its own mesh, which may be a neighbour.
        l.bEnds = roulf_LinkEnds(&l.pMesh->stView, l.unLink, &s, &e) == ROULF_OK ? 1 : 0;
    }
    out->usLinks = static_cast<uint16_t>(count);
    out->u8Memo = memo;
    out->u8NodeFlags = flags;
    out->pLinks = links;
    m->ppNodeMemo[index] = out;
    return out;
}

// The memo of a node already made, or NULL.
const tagVMROULNODEMEMO *madeMemo(const tagVMROUMESH *m, uint32_t index)
{
    // Only looks and never decodes, so the callers can use it as a shortcut and fall back to the
    // node cache on NULL.
    if (!m->ppNodeMemo || index >= m->stView.aunCount[ROULF_A_NODES] || m->ppNodeMemo[index] == &g_notKept) {
        return nullptr;
    }
    return m->ppNodeMemo[index];
}

// ---- Upper mesh of a lower mesh ----

constexpr uint32_t kNoUpperMesh = 0xFFFFFFFFu;

// Packs level, area and mesh into one key. The level is stored plus one, so no key is 0, the mark
// of an empty slot: level 0, area 3, mesh 7 gives 0x0001000300000007.
uint64_t topKey(uint32_t level, uint16_t area, uint32_t mesh)
{
    return (static_cast<uint64_t>(level + 1) << 48) | (static_cast<uint64_t>(area) << 32) | mesh;
}

// Multiplies the key and takes the upper half of the product, then masks it. The mask works only
// while the capacity is a power of two, which topInsert keeps by starting at 64 and doubling.
uint32_t topSlot(uint64_t key, uint32_t capacity)
{
    uint64_t x = key * 0x9E3779B97F4A7C15ull;
    return static_cast<uint32_t>(x >> 32) & (capacity - 1);
}

// Linear probing: the search ends at the key or at an empty slot. It always ends because topInsert
// leaves at least half of the slots empty. 0 means the key is not stored, which differs from a
// stored kNoUpperMesh.
uint32_t topFind(const tagVMROUDATAHANDLE *h, uint64_t key)
{
    if (h->unTopCapacity == 0) return 0;
    for (uint32_t i = topSlot(key, h->unTopCapacity);; i = (i + 1) & (h->unTopCapacity - 1)) {
        if (h->pTopKeys[i] == 0) return 0;
        if (h->pTopKeys[i] == key) return h->punTopMeshes[i];
    }
}

void topInsert(tagVMROUDATAHANDLE *h, uint64_t key, uint32_t upper)
{
    // Grows before the table would be more than half full: of 64 slots 32 may be used, and the
    // 33rd entry moves everything to 128.
    if ((h->unTopCount + 1) * 2 > h->unTopCapacity) {
        const uint32_t capacity = h->unTopCapacity ? h->unTopCapacity * 2 : 64;
        uint64_t *keys = static_cast<uint64_t *>(rou_Mem_SystemAlloc(capacity * sizeof(uint64_t)));
        uint32_t *meshes = static_cast<uint32_t *>(rou_Mem_SystemAlloc(capacity * sizeof(uint32_t)));
        // Without memory the entry is simply not stored and the old table stays valid. The table
        // only saves lookups, so the result in upperMesh is still right, but has to be found again
        // next time.
        if (!keys || !meshes) {
            rou_Mem_SystemFree(keys);
            rou_Mem_SystemFree(meshes);
            return;
        }
        std::memset(keys, 0, capacity * sizeof(uint64_t));
        // Slots depend on the capacity, so each entry is placed anew. The old keys are distinct,
        // so looking for an empty slot is enough.
        for (uint32_t i = 0; i < h->unTopCapacity; ++i) {
            if (h->pTopKeys[i] == 0) continue;
            uint32_t j = topSlot(h->pTopKeys[i], capacity);
            while (keys[j] != 0) j = (j + 1) & (capacity - 1);
            keys[j] = h->pTopKeys[i];
            meshes[j] = h->punTopMeshes[i];
        }
        rou_Mem_SystemFree(h->pTopKeys);
        rou_Mem_SystemFree(h->punTopMeshes);
        h->pTopKeys = keys;
        h->punTopMeshes = meshes;
        h->unTopCapacity = capacity;
    }
    uint32_t i = topSlot(key, h->unTopCapacity);
    while (h->pTopKeys[i] != 0 && h->pTopKeys[i] != key) i = (i + 1) & (h->unTopCapacity - 1);
    // A key already present has its value replaced and is not counted twice.
    if (h->pTopKeys[i] == 0) ++h->unTopCount;
    h->pTopKeys[i] = key;
    h->punTopMeshes[i] = upper;
}

// True when upper link 'upperObj' of mesh 'candidate' lists (lowerMesh, lowerObj) among its down links.
bool coversLower(tagVMROUDATAHANDLE *h, uint32_t upperLevel, uint16_t area, uint32_t candidate, uint32_t upperObj,
                 uint32_t lowerMesh, uint32_t lowerObj)
{
    const tagGVAEOBJECTID id = {static_cast<uint8_t>(upperLevel), 0, area, candidate, upperObj};
    tagVMROUMESH *m = nullptr;
    uint32_t index = 0;
    if (!locateLink(h, &id, &m, &index)) return false;
    tagROULRANGE range;
    if (roulf_DownHead(&m->stView, index, &range) != ROULF_OK) return false;
    for (uint32_t k = 0; k < range.unCount; ++k) {
        tagROULDOWNLINK d;
        if (roulf_DownLink(&m->stView, range.unFirst + k, &d) != ROULF_OK) return false;
        // Mesh and full object id must both match, since the same id can occur in other meshes.
        if (d.unMesh == lowerMesh && d.unId == lowerObj) return true;
    }
    return false;
}

// The mesh one level up that holds the upper links of a lower mesh (one for
// the whole lower mesh, remembered per lower mesh): through the data layer's
// mesh grids; for a handle made from a path (no grids), the upper mesh whose
// link 'upperObj' lists the lower link among its down links. 0 when not found.
uint32_t upperMesh(tagVMROUDATAHANDLE *h, uint32_t lowerLevel, uint16_t area, uint32_t lowerMesh, uint32_t lowerObj,
                   uint32_t upperObj)
{
    if (lowerLevel + 1 >= ROULF_LEVELS) return 0;
    const uint64_t key = topKey(lowerLevel, area, lowerMesh);
    const uint32_t known = topFind(h, key);
    // This test must come before the next one: kNoUpperMesh is not 0 and would otherwise be
    // returned as a mesh number.
    if (known == kNoUpperMesh) return 0;
    if (known != 0) return known;
    if (h->bDataLayer) {
        const tagROULDATALAYER *layer = dataLayer();
        if (!layer || !layer->pfnGetTopLayMapNo) return 0;
        const tagGVAEOBJECTID lower = {static_cast<uint8_t>(ROULF_LEVEL_LAYER(lowerLevel)), 0, area, lowerMesh, 0};
        tagGVAEOBJECTID out;
        std::memset(&out, 0, sizeof(out));
        // A failed answer of the data layer is not remembered, so it is asked again for the next
        // link.
        if (layer->pfnGetTopLayMapNo(&lower, &out) != 0 || out.unMeshID == 0) return 0;
        topInsert(h, key, out.unMeshID);
        return out.unMeshID;
    }
    if (!h->bHead) return 0;
    // Mesh numbers start at 1. Each candidate may have to be located and searched, so this loop is
    // costly and its outcome is stored either way.
    const uint32_t count = h->stHead.aunMeshCount[lowerLevel + 1];
    for (uint32_t candidate = 1; candidate <= count; ++candidate) {
        if (coversLower(h, lowerLevel + 1, area, candidate, upperObj, lowerMesh, lowerObj)) {
            topInsert(h, key, candidate);
            return candidate;
        }
    }
    // Not found: the mesh's other links are not looked for again (the upper
    // mesh is one for the whole lower mesh; a file without it is broken).
    topInsert(h, key, kNoUpperMesh);
    return 0;
}

// Grows the down-link output to hold n entries.
bool downCapacity(tagVMROUDATAHANDLE *h, uint32_t n)
{
    if (n <= h->unDownCapacity) return true;
    // The limit keeps the byte counts below from wrapping in 32 bits: for an entry of up to 256
    // bytes the product is at most 0xFFFFFF00.
    if (n > 0x00FFFFFFu) return false;
    tagGVAEOBJECTID *ids = static_cast<tagGVAEOBJECTID *>(rou_Mem_SystemAlloc(n * sizeof(tagGVAEOBJECTID)));
    uint32_t *ones = static_cast<uint32_t *>(rou_Mem_SystemAlloc(n * sizeof(uint32_t)));
    uint32_t *lengths = static_cast<uint32_t *>(rou_Mem_SystemAlloc(n * sizeof(uint32_t)));
    // All three arrays are allocated before the old ones are freed, so a failure leaves the
    // handle's arrays and capacity in step. Old contents are not copied because the caller refills
    // them.
    if (!ids || !ones || !lengths) {
        rou_Mem_SystemFree(ids);
        rou_Mem_SystemFree(ones);
        rou_Mem_SystemFree(lengths);
        return false;
    }
    rou_Mem_SystemFree(h->pDownIds);
    rou_Mem_SystemFree(h->punDownOnes);
    rou_Mem_SystemFree(h->punDownLengths);
    h->pDownIds = ids;
    h->punDownOnes = ones;
    h->punDownLengths = lengths;
    h->unDownCapacity = n;
    return true;
}

// Works like downCapacity for the crossing roads. After growth, pointers handed out by an earlier
// roul_GetCrossRoads are no longer valid.
bool crossCapacity(tagVMROUDATAHANDLE *h, uint32_t n)
{
    if (n <= h->unCrossCapacity) return true;
    tagGVAEOBJECTID *ids = static_cast<tagGVAEOBJECTID *>(rou_Mem_SystemAlloc(n * sizeof(tagGVAEOBJECTID)));
    uint8_t *bytes = static_cast<uint8_t *>(rou_Mem_SystemAlloc(n));
    if (!ids || !bytes) {
        rou_Mem_SystemFree(ids);
        rou_Mem_SystemFree(bytes);
        return false;
    }
    rou_Mem_SystemFree(h->pCrossIds);
    rou_Mem_SystemFree(h->pCrossBytes);
    h->pCrossIds = ids;
    h->pCrossBytes = bytes;
    h->unCrossCapacity = n;
    return true;
}

// Reads the up-road data of a level-0 mesh into the handle (once per mesh in a row).
bool readUpRoad(tagVMROUDATAHANDLE *h, const tagVMROUMESH *m)
{
    if (h->bUpRoad && h->unUpRoadMesh == m->unMesh && h->usUpRoadArea == m->usArea) return true;
    // Cleared before anything is read: a decode that fails half way may already have overwritten
    // the buffer of the previous mesh, which must then no longer count as present.
    h->bUpRoad = 0;
    uint32_t entryNumber = 0;
    // Has to come first, since it provides the file in h->pFile and the entry number that the
    // reads below use.
    if (!openMeshFile(h, 0, m->usArea, m->unMesh, &entryNumber)) return false;
    tagROULMESHENTRY entry;
    if (roulf_ReadMeshEntry(h->pFile, h->unFileSize, &h->stHead, 0, entryNumber, &entry) != ROULF_OK) return false;
    uint32_t stored = 0;
    uint32_t decoded = 0;
    // Position 0 means the mesh has no up-road data. The sizes come from the file, so they are
    // checked for plausibility before they decide an allocation.
    if (entry.unUpRoadPos == 0 ||
        roulf_UpRoadSizes(h->pFile, h->unFileSize, entry.unUpRoadPos, &stored, &decoded) != ROULF_OK ||
        !plausibleDecoded(stored, decoded)) {
        return false;
    }
    // The buffer only grows and is reused by later meshes, so it may be larger than the current
    // data; decoded is the valid length.
    if (decoded > h->unUpRoadCapacity) {
        uint8_t *buffer = static_cast<uint8_t *>(rou_Mem_SystemAlloc(decoded));
        if (!buffer) return false;
        rou_Mem_SystemFree(h->pUpRoad);
        h->pUpRoad = buffer;
        h->unUpRoadCapacity = decoded;
    }
    if (roulf_DecodeUpRoad(h->pFile, h->unFileSize, entry.unUpRoadPos, h->pUpRoad, decoded) != ROULF_OK ||
        roulf_ParseUpRoad(h->pUpRoad, decoded, &h->stUpRoad) != ROULF_OK) {
        return false;
    }
    h->bUpRoad = 1;
    h->unUpRoadMesh = m->unMesh;
    h->usUpRoadArea = m->usArea;
    return true;
}

// The level-2 mesh corridor file of a link: the handle's own (made from a
// path) or the one the data layer finds by the link's mesh.
bool corridorFile(tagVMROUDATAHANDLE *h, const tagGVAEOBJECTID *link, uint8_t **bytes, uint32_t *size,
                  bool *owned)
{
    *owned = false;
    // Here the bytes remain the handle's, and owned stays false to tell the caller not to free
    // them.
    if (!h->bDataLayer) {
        *bytes = h->pMeshCorridorFile;
        *size = h->unMeshCorridorSize;
        return *bytes != nullptr;
    }
    const tagROULDATALAYER *layer = dataLayer();
    if (!layer || !layer->pfnFindFile) return false;
    const tagGVAEOBJECTID key = {static_cast<uint8_t>(ROULF_LEVEL_LAYER(2)), 0, link->u16AdareaID, link->unMeshID, 0};
    GCHAR path[GMAX_PATH];
    path[0] = 0;
    uint32_t entry = 0;
    if (layer->pfnFindFile(ROUL_FILE_MESH_CORRIDOR, &key, path, &entry) != 0) return false;
    path[GMAX_PATH - 1] = 0;
    *owned = true;
    return readWholeFileG(path, bytes, size);
}

// roul_SetParam 6: marks the level-2 meshes that lie in the corridor of any
// forward and any backward mesh, and the meshes of both fronts.
int32_t computeCorridor(tagVMROUDATAHANDLE *h, const tagVMCORRIDORREQUEST *r)
{
    // The old corridor goes before any check, so a failed request leaves none. inCorridor then
    // admits all meshes, even with the check switched on.
    rou_Mem_SystemFree(h->pCorridor);
    h->pCorridor = nullptr;
    h->unCorridorMeshes = 0;
    if ((r->unForward && !r->punForward) || (r->unBackward && !r->punBackward)) return 0;
    // The level-2 mesh count of the route network file that holds the link.
    uint32_t entry = 0;
    // Called for its effect on the handle: h->unLevel2Meshes is read right after it. The entry
    // number is not needed.
    if (!openMeshFile(h, 2, r->stLink.u16AdareaID, r->stLink.unMeshID, &entry)) return 0;
    const uint32_t level2 = h->unLevel2Meshes;
    uint8_t *file = nullptr;
    uint32_t size = 0;
    bool owned = false;
    if (!corridorFile(h, &r->stLink, &file, &size, &owned)) return 0;
    int32_t result = 0;
    tagROULMESHCORR corr;
    if (roulf_ParseMeshCorridor(file, size, level2, &corr) == ROULF_OK && corr.unMeshes > 0) {
        h->pCorridor = static_cast<uint8_t *>(rou_Mem_SystemAlloc(corr.unMeshes));
        if (h->pCorridor) {
            std::memset(h->pCorridor, 0, corr.unMeshes);
            h->unCorridorMeshes = corr.unMeshes;
            const uint16_t area = r->stLink.u16AdareaID;
            for (uint32_t f = 0; f < r->unForward; ++f) {
                const uint32_t s = level2Entry(h, area, r->punForward[f]);
                // A front mesh is marked itself, whatever the corridor table says about it. Entry
                // 0, an unknown mesh, falls out through the range test.
                if (s >= 1 && s <= corr.unMeshes) h->pCorridor[s - 1] = 1;
                for (uint32_t b = 0; b < r->unBackward; ++b) {
                    const uint32_t e = level2Entry(h, area, r->punBackward[b]);
                    if (e >= 1 && e <= corr.unMeshes) h->pCorridor[e - 1] = 1;
                    // Every forward and backward pair is tested against all meshes: 3 forward, 4
                    // backward and 500 meshes make 6000 queries.
                    for (uint32_t k = 1; k <= corr.unMeshes; ++k) {
                        if (roulf_MeshInCorridor(file, &corr, s, e, k) == 1) h->pCorridor[k - 1] = 1;
                    }
                }
            }
            result = 1;
        }
    }
    if (owned) rou_Mem_SystemFree(file);
    return result;
}

}  // namespace

// NULL does not mean a node without links; such a node has a memo with usLinks 0. On NULL,
// roul_GetRelateLink can still decode the links for one call.
const tagVMROULNODEMEMO *roul_GetNodeMemo(tagVMROUDATAHANDLE *handle, const tagGVAEOBJECTID *node)
{
    if (!handle || !node) return nullptr;
    tagVMROUMESH *m = meshOf(handle, node);
    return m ? memoOf(handle, m, ROULF_ID_INDEX(node->unObjectID), node->u16AdareaID) : nullptr;
}

// Writes the links at a node into two parallel arrays of the handle, from the memo if there is
// one. The pointers stay NULL when there are no links, and the next call overwrites the arrays.
int32_t roul_GetRelateLink(tagVMROUDATAHANDLE *handle, const tagGVAEOBJECTID *node, const tagGVAEOBJECTID **ids,
                           const uint8_t **values)
{
    if (ids) *ids = nullptr;
    if (values) *values = nullptr;
    if (!handle || !node) return 0;
    tagVMROUMESH *m = meshOf(handle, node);
    if (!m) return 0;
    const uint32_t level = m->unLevel;
    const uint16_t area = node->u16AdareaID;
    int32_t count = 0;
    if (const tagVMROULNODEMEMO *memo = memoOf(handle, m, ROULF_ID_INDEX(node->unObjectID), area)) {
        for (; count < memo->usLinks; ++count) {
            const tagVMROULNODELINK &l = memo->pLinks[count];
            handle->astRelated[count] = linkIdOf(l.pMesh, area, l.unLink);
            handle->au8Related[count] = l.u8StartsHere;
        }
    } else {
        // Not kept: decoded for this call alone.
        const tagVMROULNODECACHE *c = cachedNode(handle, m, ROULF_ID_INDEX(node->unObjectID));
        if (!c->bNode) return 0;
        if (c->bLists) {
            for (uint32_t k = 0; k < c->unRelated; ++k) {
                // Because unreadable entries are skipped, k and count can drift apart: an index in
                // the result is not a position in the related list.
                if (c->aunRelatedLinks[k] == kUnreadable) continue;
                handle->astRelated[count] = linkIdOf(m, area, c->aunRelatedLinks[k]);
                handle->au8Related[count] = c->au8RelatedStarts[k];
                ++count;
            }
        } else {
            auto neighbour = [&](uint32_t mesh, uint8_t subKey) {
                return neighbourMesh(handle, level, area, mesh, subKey);
            };
            NodeLink<tagVMROUMESH> found[ROUL_MAX_RELATED];
            count = linksAtNode(m, ROULF_ID_INDEX(node->unObjectID), ComplexList::Related, neighbour, found,
                                ROUL_MAX_RELATED);
            for (int32_t i = 0; i < count; ++i) {
                handle->astRelated[i] = linkIdOf(found[i].mesh, area, found[i].link);
                handle->au8Related[i] = found[i].value;
            }
        }
    }
    if (count > 0) {
        if (ids) *ids = handle->astRelated;
        if (values) *values = handle->au8Related;
    }
    return count;
}

// Looks up the turn from one link to another by their positions in the node's related list. 0
// means no restriction was found, which includes bad input and a mesh or node that does not read.
int32_t roul_CheckLimit(tagVMROUDATAHANDLE *handle, const tagGVAEOBJECTID *from, const tagGVAEOBJECTID *to,
                        const tagGVAEOBJECTID *node)
{
    if (!handle || !from || !to || !node || !sameMesh(from, to) || !sameMesh(from, node)) return 0;
    tagVMROUMESH *m = meshOf(handle, node);
    if (!m) return 0;
    const tagVMROULNODEMEMO *memo = madeMemo(m, ROULF_ID_INDEX(node->unObjectID));
    // Skips the node cache for nodes without restrictions. With no memo yet, none is made here;
    // the lists are read through the cache.
    if (memo && !(memo->u8Memo & ROUL_MEMO_LIMITS)) return 0;
    const tagVMROULNODECACHE *c = cachedNode(handle, m, ROULF_ID_INDEX(node->unObjectID));
    if (!c->bLists) return 0;
    const int32_t in = relatedPosition(c, ROULF_ID_INDEX(from->unObjectID));
    const int32_t out = relatedPosition(c, ROULF_ID_INDEX(to->unObjectID));
    if (in < 0 || out < 0) return 0;
    // Checked before the timed list, so a turn found in both is reported as prohibited at any
    // hour.
    for (uint32_t k = 0; k < c->unProhibited; ++k) {
        tagROULPAIR p;
        if (roulf_Prohibited(&m->stView, c->unFirstProhibited + k, &p) == ROULF_OK && p.u8In == in &&
            p.u8Out == out) {
            return ROUL_LIMIT_PROHIBITED;
        }
    }
    const uint32_t slot = handle->u8DepartSlot;
    for (uint32_t k = 0; k < c->unTimed; ++k) {
        tagROULTIMED t;
        if (roulf_Timed(&m->stView, c->unFirstTimed + k, &t) != ROULF_OK || t.u8In != in || t.u8Out != out ||
            (t.u8Flags & ROULF_TIMED_NOT_APPLICABLE)) {
            continue;
        }
        // The period count comes from the file and is capped before it indexes the slot arrays.
        const uint32_t periods =
            t.u8Periods < ROULF_TIMED_MAX_PERIODS ? t.u8Periods : static_cast<uint32_t>(ROULF_TIMED_MAX_PERIODS);
        for (uint32_t i = 0; i < periods; ++i) {
            // The end is exclusive. First slot 14 with 4 slots covers 14 to 17, so a departure at
            // 08:59 (slot 17) is restricted and one at 09:00 (slot 18) is not.
            if (slot >= t.au8FirstSlot[i] && slot < static_cast<uint32_t>(t.au8FirstSlot[i]) + t.au8SlotCount[i]) {
                return ROUL_LIMIT_TIMED;
            }
        }
    }
    return 0;
}

// Returns 1 when the node could be read, even if no turn value applies; nTurnValue is then 0. Both
// outputs are cleared first, so they are defined on failure too.
int32_t roul_GetAddedInfo(tagVMROUDATAHANDLE *handle, tagVMADDEDINFO *request)
{
    if (!request) return 0;
    request->nTurnValue = 0;
    request->unNodeFlags = 0;
    if (!handle) return 0;
    tagVMROUMESH *m = meshOf(handle, &request->stNode);
    if (!m) return 0;
    const tagVMROULNODEMEMO *memo = madeMemo(m, ROULF_ID_INDEX(request->stNode.unObjectID));
    // Without turn values the memo already holds the whole answer, and its flag bits are built the
    // same way as those below.
    if (memo && !(memo->u8Memo & ROUL_MEMO_TURNS)) {
        request->unNodeFlags = memo->u8NodeFlags;
        return (memo->u8Memo & ROUL_MEMO_NODE) ? 1 : 0;
    }
    const tagVMROULNODECACHE *c = cachedNode(handle, m, ROULF_ID_INDEX(request->stNode.unObjectID));
    if (!c->bNode) return 0;
    const tagROULNODE &n = c->stNode;
    if (n.bFlag2) request->unNodeFlags |= 2u;
    if (!c->bLists) {
        // Border node or patch: no turn value.
        if (n.bFlag1) request->unNodeFlags |= 1u;
        return 1;
    }
    if (c->bListFlag1) request->unNodeFlags |= 1u;
    tagROULRANGE turns;
    // Only a complex node has turn values, and both links must lie in its mesh. Otherwise the
    // flags are still valid, hence the return of 1.
    if (!n.bComplex || roulf_ComplexTurns(&m->stView, n.unA, &turns) != ROULF_OK ||
        !sameMesh(&request->stFrom, &request->stNode) || !sameMesh(&request->stTo, &request->stNode)) {
        return 1;
    }
    const int32_t in = relatedPosition(c, ROULF_ID_INDEX(request->stFrom.unObjectID));
    const int32_t out = relatedPosition(c, ROULF_ID_INDEX(request->stTo.unObjectID));
    if (in < 0 || out < 0) return 1;
    // The first matching entry wins.
    for (uint32_t k = 0; k < turns.unCount; ++k) {
        tagROULTURN t;
        if (roulf_Turn(&m->stView, turns.unFirst + k, &t) == ROULF_OK && t.u8In == in && t.u8Out == out) {
            request->nTurnValue = t.usValue;
            break;
        }
    }
    return 1;
}

// Takes the upper link's id from the link's own record and its mesh from upperMesh, since the
// record does not name the mesh. The output is all zero whenever 0 is returned.
int32_t roul_GetUpLinkId(tagVMROUDATAHANDLE *handle, const tagGVAEOBJECTID *link, tagVMUPLINKINFO *out)
{
    if (!out) return 0;
    std::memset(out, 0, sizeof(*out));
    tagVMROUMESH *m = nullptr;
    uint32_t index = 0;
    // A link of the highest level has nothing above it and is refused before any mesh is looked
    // up.
    if (!link || link->u8LayerID + 1u >= ROULF_LEVELS || !locateLink(handle, link, &m, &index)) return 0;
    tagROULUPLINK up;
    if (roulf_UpLink(&m->stView, index, &up) != ROULF_OK || up.unUpperId == 0) return 0;
    // Stays 1 when the link has no readable down-link list of its own.
    uint16_t downCount = 1;
    tagROULRANGE own;
    if (roulf_DownHead(&m->stView, index, &own) == ROULF_OK) downCount = static_cast<uint16_t>(own.unCount);
    const uint32_t upper = upperMesh(handle, m->unLevel, link->u16AdareaID, m->unMesh, link->unObjectID, up.unUpperId);
    if (upper == 0) return 0;
    out->stUpLink = {static_cast<uint8_t>(m->unLevel + 1), 0, link->u16AdareaID, upper, up.unUpperId};
    out->usPosition = up.usPosition;
    out->usDownCount = downCount;
    out->usOne = 1;
    return 1;
}

const tagVMDOWNLINKS *roul_GetDownLinkInfo(tagVMROUDATAHANDLE *handle, const tagGVAEOBJECTID *upper)
{
    // An empty result for a missing handle, so the caller always gets a valid pointer and can test
    // unCount alone.
    static const tagVMDOWNLINKS kNone = {0, nullptr, nullptr, nullptr};
    if (!handle) return &kNone;
    tagVMDOWNLINKS *out = &handle->stDown;
    std::memset(out, 0, sizeof(*out));
    tagVMROUMESH *m = nullptr;
    uint32_t index = 0;
    if (!upper || upper->u8LayerID == 0 || !locateLink(handle, upper, &m, &index)) return out;
    tagROULRANGE range;
    if (roulf_DownHead(&m->stView, index, &range) != ROULF_OK || range.unCount == 0) return out;
    // Sizes the arrays by the file's stated maximum to avoid growing link by link. A maximum below
    // the actual count or above 0xFFFF is ignored: with 12 links, 40 gives 40, while 70000 gives
    // 12.
    uint32_t want = handle->bHead ? handle->stHead.unMaxDownLinks : 0;
    if (want < range.unCount || want > 0xFFFFu) want = range.unCount;
    if (!downCapacity(handle, want)) return out;
    for (uint32_t k = 0; k < range.unCount; ++k) {
        tagROULDOWNLINK d;
        // A broken entry makes the whole list absent: a partial list would
        // not join up.
        if (roulf_DownLink(&m->stView, range.unFirst + k, &d) != ROULF_OK) return out;
        handle->pDownIds[k] = {static_cast<uint8_t>(m->unLevel - 1), 0, upper->u16AdareaID, d.unMesh, d.unId};
        handle->punDownOnes[k] = 1;
        handle->punDownLengths[k] = d.unLength;
    }
    // The result is filled in only after every entry has been read, so each early return above
    // leaves it empty.
    out->unCount = range.unCount;
    out->pIds = handle->pDownIds;
    out->punOnes = handle->punDownOnes;
    out->punLengths = handle->punDownLengths;
    return out;
}

// Climbs in two steps: the level-1 mesh is found from the link, then the level-2 mesh from the
// level-1 road. Returns 1 once the up-road record is read, even if both ids stay zero.
int32_t roul_GetUpRoadIds(tagVMROUDATAHANDLE *handle, const tagGVAEOBJECTID *link, tagGVAEOBJECTID *level1,
                          tagGVAEOBJECTID *level2)
{
    if (level1) std::memset(level1, 0, sizeof(*level1));
    if (level2) std::memset(level2, 0, sizeof(*level2));
    tagVMROUMESH *m = nullptr;
    uint32_t index = 0;
    if (!link || link->u8LayerID != 0 || !locateLink(handle, link, &m, &index) || !readUpRoad(handle, m)) return 0;
    uint32_t road1 = 0;
    uint32_t road2 = 0;
    if (roulf_UpRoad(&handle->stUpRoad, m->u8SubKey, index, &road1, &road2) != ROULF_OK) return 0;
    const uint16_t area = link->u16AdareaID;
    const uint32_t mesh1 = road1 ? upperMesh(handle, 0, area, m->unMesh, link->unObjectID, road1) : 0;
    if (mesh1 && level1) *level1 = {1, 0, area, mesh1, road1};
    // Needs mesh1 as its starting point, so without a level-1 mesh there is no level-2 id either.
    const uint32_t mesh2 = mesh1 && road2 ? upperMesh(handle, 1, area, mesh1, road1, road2) : 0;
    if (mesh2 && level2) *level2 = {2, 0, area, mesh2, road2};
    return 1;
}

// Finds the pair of link and next at one end of the link and lists its crossing roads in the
// handle's arrays, valid until the next call. Only a complex node has such pairs.
int32_t roul_GetCrossRoads(tagVMROUDATAHANDLE *handle, const tagGVAEOBJECTID *link, int32_t endFlag,
                           const tagGVAEOBJECTID *next, const tagGVAEOBJECTID **ids, const uint8_t **values)
{
    if (ids) *ids = nullptr;
    if (values) *values = nullptr;
    tagVMROUMESH *m = nullptr;
    uint32_t index = 0;
    if (!next || !link || !sameMesh(link, next) || !locateLink(handle, link, &m, &index)) return 0;
    uint32_t start = 0;
    uint32_t end = 0;
    if (roulf_LinkEnds(&m->stView, index, &start, &end) != ROULF_OK) return 0;
    tagROULNODE n;
    tagROULRANGE range;
    // A nonzero endFlag picks the end node, 0 the start node.
    if (roulf_Node(&m->stView, endFlag ? end : start, &n) != ROULF_OK || !n.bComplex ||
        roulf_ComplexTurns(&m->stView, n.unA, &range) != ROULF_OK) {
        return 0;
    }
    const uint32_t nextIndex = ROULF_ID_INDEX(next->unObjectID);
    for (uint32_t k = 0; k < range.unCount; ++k) {
        tagROULCROSSPAIR pair;
        // The pairs share the index range of the node's turns, but name their links by link index
        // and not by position in the related list.
        if (roulf_CrossPair(&m->stView, range.unFirst + k, &pair) != ROULF_OK || pair.unIn != index ||
            pair.unOut != nextIndex) {
            continue;
        }
        if (pair.usCount == 0 || !crossCapacity(handle, pair.usCount)) return 0;
        int32_t count = 0;
        for (uint32_t i = 0; i < pair.usCount; ++i) {
            tagROULCROSSLINK c;
            // An unreadable link is left out and the rest close up, so the returned count may be
            // below pair.usCount.
            if (roulf_CrossLink(&m->stView, static_cast<uint32_t>(pair.usFirst) + i, &c) != ROULF_OK) continue;
            handle->pCrossIds[count] = linkIdOf(m, link->u16AdareaID, c.unLink);
            handle->pCrossBytes[count] = c.u8Byte;
            ++count;
        }
        if (count > 0) {
            if (ids) *ids = handle->pCrossIds;
            if (values) *values = handle->pCrossBytes;
        }
        return count;
    }
    return 0;
}

// Returns 1 when a parameter is accepted and 0 when it is refused. Parameters 1 and 5 are accepted
// without changing anything.
int32_t roul_SetParam(tagVMROUDATAHANDLE *handle, int32_t id, const void *value)
{
    if (!handle) return 0;
    switch (id) {
    case 1:
    case 5:
        return 1;
    case 2: {
        if (!value) return 0;
        const uint8_t *b = static_cast<const uint8_t *>(value);
        // Hour and minute are checked before anything is stored, so a refused value leaves the
        // earlier departure in place.
        if (b[3] > 23 || b[4] > 59) return 0;
        // Packs the three date bytes with the first one highest, so 24, 5, 17 become 0x180511.
        handle->unDepartDate = (static_cast<uint32_t>(b[0]) << 16) | (static_cast<uint32_t>(b[1]) << 8) | b[2];
        // Half-hour slots from 0 to 47, as roul_CheckLimit compares them: 08:45 is 525 minutes and
        // slot 17, 23:59 is slot 47.
        handle->u8DepartSlot = static_cast<uint8_t>((b[3] * 60 + b[4]) / 30);
        return 1;
    }
    case 6:
        return value ? computeCorridor(handle, static_cast<const tagVMCORRIDORREQUEST *>(value)) : 0;
    case 7:
        // The value is ignored. From here on neighbourMesh applies the corridor and memoOf keeps
        // no level-2 memos.
        handle->bCorridorCheck = 1;
        return 1;
    default:
        return 0;
    }
}

// Resets the search data of one level, but the block records of all levels, because they share the
// arena's front part. The meshes themselves remain loaded.
void roul_FreeData(tagVMROUDATAHANDLE *handle, uint32_t level)
{
    if (!handle || level >= ROULF_LEVELS) return;
    for (uint32_t l = 0; l < ROULF_LEVELS; ++l) {
        const tagVMROULEVELTABLE *table = &handle->astLevel[l];
        if (!table->ppBuckets) continue;
        for (uint32_t b = 0; b < ROUL_BUCKETS; ++b) {
            for (tagVMROUMESH *m = table->ppBuckets[b]; m; m = m->pNext) {
                // Block records live in the arena's front part, dropped below.
                if (m->pBlocks) {
                    // Every pointer into the front part must be cleared before the reset at the
                    // end, or a later search would read memory that has been given out again.
                    for (uint32_t k = 0; k < m->stEntry.stHead.unBlocks; ++k) m->pBlocks[k].pRecords = nullptr;
                }
                // From here on only the requested level is concerned; the other levels keep their
                // search states and touched marks.
                if (l != level) continue;
                if (m->pSearchState) std::memset(m->pSearchState, 0, m->unLinks);
                if (m->pBlockTouched) std::memset(m->pBlockTouched, 0, m->stEntry.stHead.unBlocks);
            }
        }
    }
    if (level == 0) {
        handle->aunBlockLoads[0] = 0;
        handle->aunBlockLoads[1] = 0;
    }
    // Comes last, after the loop has removed the references to this memory. Only the front part is
    // reset, so node memos in the back part survive.
    if (handle->bArena) roul_RouDataMem_Reset(&handle->stArena, ROU_MEM_RESET_FRONT);
}

// The list is kept by pointer and not copied, so the caller must keep it alive and unchanged until
// another call replaces it. A NULL list or a count of 0 or less removes it.
void roul_SetAvoidInfo(tagVMROUDATAHANDLE *handle, const tagVMAVOIDENTRY *list, int32_t count)
{
    if (!handle) return;
    handle->pAvoid = count > 0 ? list : nullptr;
    handle->nAvoid = list && count > 0 ? count : 0;
    for (uint32_t l = 0; l < ROULF_LEVELS; ++l) {
        const tagVMROULEVELTABLE *table = &handle->astLevel[l];
        if (!table->ppBuckets) continue;
        for (uint32_t b = 0; b < ROUL_BUCKETS; ++b) {
            for (tagVMROUMESH *m = table->ppBuckets[b]; m; m = m->pNext) {
                // Old marks are wiped before the new list is applied, so links that are no longer
                // listed become usable again.
                if (m->pAvoidState) std::memset(m->pAvoidState, 0, m->unLinks);
                applyAvoid(handle, m);
            }
        }
    }
}
