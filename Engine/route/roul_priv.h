// Route data library: what its source files share (not part of the API).
#ifndef NAVI_ENGINE_ROUL_PRIV_H
#define NAVI_ENGINE_ROUL_PRIV_H

#include <cstring>

#include "Engine/frame/base/gstring.h"
#include "Engine/route/roul.h"

namespace navi::roul {

// The data layer's entry points, NULL until roul_SetDataLayer.
const tagROULDATALAYER *dataLayer();

// Reads a whole file into system memory (rou_Mem_SystemAlloc); false when it
// does not open, is empty, above 2 GiB or does not read completely.
bool readWholeFile(const char *path, uint8_t **data, uint32_t *size);
bool readWholeFileG(const GCHAR *path, uint8_t **data, uint32_t *size);
// A copy of bytes in system memory; false when empty or not available.
bool copyBytes(const void *bytes, uint32_t size, uint8_t **data, uint32_t *copied);

// A stored block or up-road data can decode to its stated size: stored
// plainly the sizes are equal, and a zlib stream inflates to at most 1032
// bytes per stored byte. A size no stream could reach is refused before any
// memory is taken for it.
inline bool plausibleDecoded(uint32_t stored, uint32_t decoded)
{
    return decoded != 0 && static_cast<uint64_t>(decoded) <= static_cast<uint64_t>(stored) * 1032u + 1024u;
}

// Back-part allocation from the handle's arena; NULL when not available.
void *backAlloc(tagVMROUDATAHANDLE *h, uint64_t size);

// ---- The open route network file of a handle ----
// Both handles keep it in the same fields: bDataLayer, pFile, unFileSize,
// bHead, stHead, szFile, unFileReads.

// Closes the open file (loaded meshes stay).
template <typename Handle>
void closeFileOf(Handle *h)
{
    rou_Mem_SystemFree(h->pFile);
    h->pFile = nullptr;
    h->unFileSize = 0;
    h->bHead = 0;
    std::memset(&h->stHead, 0, sizeof(h->stHead));
    h->szFile[0] = 0;
}

// Makes the file that holds (level, area, mesh) the open file and gives the
// mesh's entry number in it: through the data layer (by the level's layer;
// the open file is kept while the layer names the same path), or the
// handle's one file whose entry numbers are the mesh numbers. False when
// there is no such file or it has no head.
template <typename Handle>
bool openFileOf(Handle *h, uint32_t level, uint16_t area, uint32_t mesh, uint32_t *entry)
{
    *entry = 0;
    if (!h->bDataLayer) {
        *entry = mesh;
        return h->bHead != 0;
    }
    const tagROULDATALAYER *layer = dataLayer();
    if (!layer || !layer->pfnFindFile) return false;
    const tagGVAEOBJECTID key = {static_cast<uint8_t>(ROULF_LEVEL_LAYER(level)), 0, area, mesh, 0};
    GCHAR path[GMAX_PATH];
    path[0] = 0;
    uint32_t number = 0;
    if (layer->pfnFindFile(ROUL_FILE_NETWORK, &key, path, &number) != 0 || number == 0 || !path[0]) return false;
    path[GMAX_PATH - 1] = 0;
    if (!h->pFile || Gstrcmp(path, h->szFile) != 0) {
        // Another file is needed: the open one is closed first.
        closeFileOf(h);
        if (!readWholeFileG(path, &h->pFile, &h->unFileSize)) return false;
        ++h->unFileReads;
        Gstrlcpy(h->szFile, path, GMAX_PATH);
        h->bHead = roulf_ReadFileHead(h->pFile, h->unFileSize, &h->stHead) == ROULF_OK ? 1 : 0;
    }
    *entry = number;
    return h->bHead != 0;
}

// The route handle's: also keeps the level-2 mesh count of the open file.
bool openMeshFile(tagVMROUDATAHANDLE *h, uint32_t level, uint16_t area, uint32_t mesh, uint32_t *entry);
inline void closeFile(tagVMROUDATAHANDLE *h) { closeFileOf(h); }

// A loaded mesh of the level's table, without loading.
tagVMROUMESH *findMesh(const tagVMROUDATAHANDLE *h, uint32_t level, uint32_t mesh, uint8_t subKey);
// The mesh of an id (level, area, mesh, sub-key of the object id), loaded on
// first use. The last mesh looked up is answered here; the rest in roul.cpp.
tagVMROUMESH *meshOfSlow(tagVMROUDATAHANDLE *h, const tagGVAEOBJECTID *id);
inline tagVMROUMESH *meshOf(tagVMROUDATAHANDLE *h, const tagGVAEOBJECTID *id)
{
    if (h && id && h->pLast && h->unLastLevel == id->u8LayerID && h->unLastMesh == id->unMeshID &&
        h->u8LastSubKey == ROULF_ID_SUBKEY(id->unObjectID)) {
        return h->pLast;
    }
    return meshOfSlow(h, id);
}
// Mesh and link index of a link id; false when absent.
inline bool locateLink(tagVMROUDATAHANDLE *h, const tagGVAEOBJECTID *link, tagVMROUMESH **mesh, uint32_t *index)
{
    tagVMROUMESH *m = meshOf(h, link);
    if (!m) return false;
    const uint32_t i = ROULF_ID_INDEX(link->unObjectID);
    if (i >= m->unLinks) return false;
    *mesh = m;
    *index = i;
    return true;
}
// The avoid-state bytes the plan's avoid list gives a mesh's links.
void applyAvoid(tagVMROUDATAHANDLE *h, tagVMROUMESH *m);
// Frees the handle's system-memory buffers (outputs, caches, corridor).
void freeBuffers(tagVMROUDATAHANDLE *h);

// ---- Links at a node, for both handles ----

// A link found at a node: the mesh record it lies in (the route handle's or
// the location handle's; both keep the laid-out mesh in stView), its index
// and its relation to the node (1: it starts there, 0: it ends there).
template <typename Mesh>
struct NodeLink {
    Mesh *mesh;
    uint32_t link;
    uint8_t value;
};

// The list a complex node gives: its related links (the search) or its full
// link list (positioning; entry c of the full link index is the first list
// entry of complex node c, its list runs to the next entry's first and the
// last one to the end of the lists).
enum class ComplexList { Related, Full };

// The links at node 'node' of mesh m, by the node record, at most max:
// - a shared-node patch: the mesh holding the same key names the one link;
// - a border node: the neighbour's border link, or, where the border record
//   names an ordinary node of the neighbouring mesh, that node's links;
// - a complex node: its list (see ComplexList);
// - a simple node: its related links.
// neighbour(mesh number, sub-key) gives the neighbouring mesh record or
// NULL (absent, or not to be entered). The count; 0 for an absent node.
template <typename Mesh, typename Neighbour>
int32_t linksAtNode(Mesh *m, uint32_t node, ComplexList complexList, Neighbour neighbour, NodeLink<Mesh> *out,
                    int32_t max)
{
    int32_t count = 0;
    auto put = [&](Mesh *mesh, uint32_t link, uint8_t value) {
        if (count < max) out[count++] = {mesh, link, static_cast<uint8_t>(value ? 1 : 0)};
    };
    auto putRelated = [&](Mesh *mesh, uint32_t first, uint32_t related) {
        for (uint32_t k = 0; k < related; ++k) {
            tagROULRELATED r;
            if (roulf_Related(&mesh->stView, first + k, &r) == ROULF_OK) put(mesh, r.unLink, r.u8StartsHere);
        }
    };
    tagROULNODE n;
    if (roulf_Node(&m->stView, node, &n) != ROULF_OK) return 0;
    if (n.bPatch) {
        tagROULPATCH p;
        if (roulf_Patch(&m->stView, n.unA, &p) != ROULF_OK) return 0;
        Mesh *other = neighbour(p.unNeighbourMesh, p.u8NeighbourSubKey);
        if (!other) return 0;
        const int32_t j = roulf_FindPatchKey(&other->stView, p.aunKey[0], p.aunKey[1]);
        tagROULPATCH q;
        if (j < 0 || roulf_Patch(&other->stView, static_cast<uint32_t>(j), &q) != ROULF_OK ||
            q.unLink >= other->stView.unLinkTotal) {
            return 0;
        }
        put(other, q.unLink, q.u8Direction);
    } else if (n.bBorder) {
        tagROULBORDER b;
        if (roulf_Border(&m->stView, n.unA, &b) != ROULF_OK) return 0;
        Mesh *other = neighbour(b.unNeighbourMesh, b.u8NeighbourSubKey);
        tagROULNODE on;
        if (!other || roulf_Node(&other->stView, b.unNeighbourNode, &on) != ROULF_OK || on.bPatch) return 0;
        if (on.bBorder) {
            tagROULBORDER back;
            uint32_t s = 0;
            uint32_t e = 0;
            if (roulf_Border(&other->stView, on.unA, &back) != ROULF_OK ||
                roulf_LinkEnds(&other->stView, back.unLink, &s, &e) != ROULF_OK) {
                return 0;
            }
            put(other, back.unLink, s == b.unNeighbourNode);
        } else if (on.bComplex) {
            tagROULCOMPLEX c;
            if (roulf_Complex(&other->stView, on.unA, &c) == ROULF_OK) putRelated(other, c.unFirstRelated, c.u8Related);
        } else {
            putRelated(other, on.unFirstRelated, on.unRelatedCount);
        }
    } else if (n.bComplex && complexList == ComplexList::Full) {
        uint32_t first = 0;
        uint32_t last = m->stView.stHead.unFullLists;
        if (roulf_FullIndex(&m->stView, n.unA, &first) != ROULF_OK) return 0;
        uint32_t next = 0;
        if (roulf_FullIndex(&m->stView, n.unA + 1, &next) == ROULF_OK) last = next;
        for (uint32_t k = first; k < last; ++k) {
            uint32_t l = 0;
            uint32_t s = 0;
            uint32_t e = 0;
            if (roulf_FullList(&m->stView, k, &l) != ROULF_OK || roulf_LinkEnds(&m->stView, l, &s, &e) != ROULF_OK) {
                continue;
            }
            // Starts at the node: at any node of the same complex node.
            tagROULNODE sn;
            put(m, l, s == node || (roulf_Node(&m->stView, s, &sn) == ROULF_OK && sn.bComplex && sn.unA == n.unA));
        }
    } else if (n.bComplex) {
        tagROULCOMPLEX c;
        if (roulf_Complex(&m->stView, n.unA, &c) == ROULF_OK) putRelated(m, c.unFirstRelated, c.u8Related);
    } else {
        putRelated(m, n.unFirstRelated, n.unRelatedCount);
    }
    return count;
}

}  // namespace navi::roul

#endif
