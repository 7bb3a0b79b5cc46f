/*
 * Road queries and object collections (see mapinfo.h): road information by
 * id and by position (with the map object's one-entry cache), the collect
 * sort of a frame's display lists, point detail and route arrows.
 */
#include "Engine/map/module/mapinfo.h"

#include "Engine/frame/base/ggeometry.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "Engine/data/roadcodes.h"
#include "Engine/map/module/map.h"
#include "Engine/map/module/map3d.h"
#include "Engine/map/module/mapimage.h"
#include "Engine/map/module/maplabel_fix.h"
#include "Engine/map/module/mapreach.h"
#include "Engine/map/module/meshview.h"
#include "Engine/map/scene/geoservice.h"
#include "Engine/map/scene/transform.h"
#include "dbl_forward.h"
#include "dbl_forward_targets.h"
#include "mek_forward_targets.h"

namespace mv = navi::meshview;
namespace rc = navi::roadcodes;

namespace {

/* Road by position: the square's half side; the whole view at scale values up to 500. */
constexpr int32_t kSquareHalf = 5000;
// Compared with the truncated scale value in mapinfo_GetOneRoadInfo.
constexpr int32_t kViewScale = 500;
/* A projection result from this value up: the foot lies outside the segment. */
/* Shapes of more points are refused. */
constexpr int32_t kMaxShape = GSCENE_MAX_POINTS;
/* Line types whose layer byte becomes 100 before sorting. */
constexpr uint8_t kTopLayerFirst = 28;
constexpr uint8_t kTopLayerLast = 49;
constexpr uint8_t kTopLayer = 100;
/* Detail bytes in their draw order. */
constexpr uint8_t kDetailOrder[] = {2, 16, 4, 0, 1, 8};
/* Block-area items per tile and kind. */
constexpr int32_t kBlockItems = 1000;
// Kinds from 2 up go to the first block list, kinds 0 and 1 to the second.
constexpr uint8_t kBlockKindSplit = 2;
/* Route arrows: scale value, joint tolerance, smallest spacing, arrows. */
constexpr int32_t kArrowScale = 50;
// Largest gap on each axis, in map coordinates, at which two consecutive lines still count as
// joined.
constexpr int32_t kJoint = 20;
constexpr int32_t kMinSpacing = 40;
// Size of the point array of one run. An arrow takes two points, so one run yields at most 100
// arrows.
constexpr int32_t kRunPoints = 200;

tagGMAPPARAMS *P() { return g_pstMapParams; }
// Gate of the public queries. FindLoaded, RoadById, ShowPrecedes and the point detail use P()
// without a test of their own, so they may be reached only after this has held.
bool Ready() { return P() != nullptr && g_stPointBuf.pBlock != nullptr; }

// Both texts need the closing 0, since NameInto copies up to it.
const GCHAR kUnknownZh[] = {0x672A, 0x77E5, 0x9053, 0x8DEF, 0};
const GCHAR kUnknownEn[] = {'N', 'o', ' ', 'D', 'e', 'f', 'i', 'n', 'e', 'd', ' ', 'R', 'o', 'a', 'd', 0};

/* The name of a road info: the name when it has 1 to 63 units, else the
 * unknown-road text of the map language. */
void NameInto(GCHAR *out, const GCHAR *name)
{
    // The count stops at GMAX_NAME, so a name without a terminator in that many units is not read
    // further. It then fails the length test and is replaced by the unknown-road text instead of
    // being cut.
    int32_t n = 0;
    while (name != nullptr && n < GMAX_NAME && name[n] != 0) ++n;
    out[0] = 0;
    const GCHAR *use = nullptr;
    if (n >= 1 && n <= GMAX_NAME - 1) {
        use = name;
    } else {
        const int32_t language = P() != nullptr ? P()->cLanguage : 0;
        // Language 1 takes the English text, 0 and 2 the Chinese one. For another language there
        // is no text and the result is an empty string.
        use = language == 1 ? kUnknownEn : (language == 0 || language == 2 ? kUnknownZh : nullptr);
    }
    int32_t k = 0;
    while (use != nullptr && k < GMAX_NAME - 1 && use[k] != 0) {
        out[k] = use[k];
        ++k;
    }
    out[k] = 0;
}

/* Copies a shape into the shared point buffer; its count (0: too many points). */
int32_t Keep(const tagGPOINT *pts, int32_t n)
{
    // A refused shape leaves the buffer as it was. The buffer is shared by the queries, so a shape
    // handed out through it holds only until the next one is kept.
    if (pts == nullptr || n <= 0 || n > kMaxShape || g_stPointBuf.pSource == nullptr) {
        return 0;
    }
    // Points that were unpacked straight into the buffer need no copy. memmove is used because the
    // source may also lie further along in the same buffer.
    if (pts != g_stPointBuf.pSource) {
        std::memmove(g_stPointBuf.pSource, pts, static_cast<size_t>(n) * sizeof(tagGPOINT));
    }
    return n;
}

/* A road's object id from its mesh. The reserved byte is cleared: the loader
 * copies into it whatever the mesh list gave the mesh key there, so the same
 * road would get other ids depending on which request loaded its mesh. */
int32_t RoadId(const tagGMESHDATA *mesh, int32_t index, tagGVAEOBJECTID *id)
{
    const int32_t r = dbl_m2dl_GetPackRoadId(mesh, index, id);
    id->u8Rev = 0;
    return r;
}

/* The point-to-road distance in metres (0 stops early; east: the
 * EastFactor of y when the caller has it). With bar, a road
 * that cannot come below bar may get any value not below it: segments whose
 * box lies no nearer than bar or than the road's best so far are passed over. */
int32_t PointToRoad(int32_t x, int32_t y, const tagGPOINT *pts, int32_t n, int32_t bar = INT32_MAX,
                    double east = 0.0)
{
    // With no points the loop does not run and INT32_MAX comes back, which no caller takes for a
    // near road. A single point has no segment and is measured directly.
    int32_t best = INT32_MAX;
    if (n == 1) {
        return pub_CalcP2PDistance(x, y, pts[0].x, pts[0].y);
    }
    if (east <= 0.0) {
        east = navi::mapreach::EastFactor(y);
    }
    for (int32_t i = 0; i + 1 < n && best > 0; ++i) {
        // The bar is the smaller of the caller's limit and the best so far, so it drops as nearer
        // segments are found and more of the remaining ones skip the costlier foot calculation. A
        // result below bar is therefore exact, a result at or above it only says not nearer.
        if (navi::mapreach::SegmentMetres(x, y, pts[i], pts[i + 1], east) >= std::min(best, bar)) {
            continue;
        }
        // The foot on the ground, as the road binding measures.
        int32_t p[2] = {x, y};
        int32_t d = 0;
        // p goes in as the query point and comes back as the foot. When there is no foot on the
        // segment, the nearer of its two ends gives the distance.
        if (!math_CalcGroundFoot(pts[i].x, pts[i].y, pts[i + 1].x, pts[i + 1].y, &p[0], &p[1])) {
            d = std::min(pub_CalcP2PDistance(x, y, pts[i].x, pts[i].y),
                         pub_CalcP2PDistance(x, y, pts[i + 1].x, pts[i + 1].y));
        } else {
            d = pub_CalcP2PDistance(x, y, p[0], p[1]);
        }
        best = std::min(best, d);
    }
    return best;
}

/* The road of a key in the loaded meshes; its mesh and index. */
bool FindLoaded(const tagGVAEOBJECTID &key, const tagGMESHDATA **mesh, int32_t *index)
{
    tagGMAPPARAMS *p = P();
    // Layers count from 1 and the level array from 0, hence the range test before astLevels is
    // indexed with the layer less one.
    if (key.u8LayerID < 1 || key.u8LayerID > GMAP_LEVELS) {
        return false;
    }
    tagGVAEOBJECTID world = key;
    // A key with an area id names its mesh within that area, while the search below compares world
    // mesh ids. It is converted first, and the area id is then set to 0 so that it equals that of
    // records kept under world keys.
    if (key.u16AdareaID != 0) {
        tagGVAEOBJECTID converted{};
        if (dbl_m2dl_GetWorldMeshIDByAreaMeshID(&key, &converted) != 0) {
            return false;
        }
        world = converted;
        world.u16AdareaID = 0;
    }
    for (const tagGMESHREC &rec : p->astLevels[key.u8LayerID - 1].astRec) {
        // Empty records are passed over before their key is compared, so the key left in an unused
        // slot cannot match.
        if (!mv::hasData(rec.stData) || rec.stData.stKey.unMeshID != world.unMeshID ||
            rec.stData.stKey.u16AdareaID != world.u16AdareaID) {
            continue;
        }
        *mesh = &rec.stData;
        *index = key.u16AdareaID != 0 ? dbl_m2dl_GetRoadIdxByPackID(&rec.stData, &key)
                                      : static_cast<int32_t>(key.unObjectID);
        // A matching mesh ends the search even if the road is not in it. RoadById then fails and
        // does not turn to the map data.
        return true;
    }
    return false;
}

int32_t RoadById(const tagGVAEOBJECTID &key, tagGMAPROADINFO *info)
{
    // Cleared first, so a failed query leaves an empty record. The road is then sought in the
    // loaded meshes, and only an area key whose mesh is not loaded is read from the map data.
    std::memset(info, 0, sizeof(*info));
    const tagGMESHDATA *mesh = nullptr;
    int32_t index = -1;
    if (FindLoaded(key, &mesh, &index)) {
        const tagGMESHLINE *l = mv::lineAt(*mesh, 0, index);
        if (l == nullptr) {
            return GMAP_FAIL;
        }
        tagGPOINT *pts = nullptr;
        const int32_t n = map2d_GetArray(l->pPoints, l->usCount, &pts, l->ucFormat, mesh);
        if (n <= 0 || n > kMaxShape) {
            return GMAP_FAIL;
        }
        RoadId(mesh, index, &info->stRoadID);
        info->nPointCount = Keep(pts, n);
        info->pstShape = g_stPointBuf.pSource;
        info->nRoadClass = l->ucClass;
        // Minus 1 marks a distance not measured: a query by id has no position.
        // mapinfo_GetOneRoadInfo fills it in afterwards when it comes through its cache.
        info->nDistance = -1;
        NameInto(info->szName, l->pszName);
        return 0;
    }
    if (key.u16AdareaID == 0) {
        return GMAP_FAIL;  // a world key names only loaded meshes
    }
    tagGMESHROAD road{};
    void *handle = P()->apMapHandle[1];
    if (handle == nullptr || dbl_m2dl_GetRoad(handle, &key, 0, &road) != 0) {
        return GMAP_FAIL;
    }
    const int32_t n = road.stLine.usCount;
    if (n <= 0 || n > kMaxShape || road.stLine.pPoints == nullptr) {
        return GMAP_FAIL;
    }
    info->stRoadID = key;
    info->nPointCount = Keep(static_cast<const tagGPOINT *>(road.stLine.pPoints), n);
    info->pstShape = g_stPointBuf.pSource;
    info->nRoadClass = road.stLine.ucClass;
    info->nDistance = -1;
    GCHAR name[GMAX_NAME + 1] = {0};
    tagGVAEOBJECTID nameKey = key;
    // The name is addressed by the road's own key with the object id replaced by the name word. A
    // word of 0 means no name, and like a failed read it leaves an empty string, for which
    // NameInto puts the unknown-road text.
    nameKey.unObjectID = road.unNameWord;
    if (road.unNameWord == 0 || dbl_m2dl_GetName(handle, &nameKey, GMAX_NAME, name) != 0) {
        name[0] = 0;
    }
    NameInto(info->szName, name);
    return 0;
}

/* ---- Collections --------------------------------------------------------------------------------- */

/* The distinct keys of a list in their table order: a new key goes before
 * the first entry it must precede. */
template <typename Precedes>
std::vector<int64_t> KeyTable(const std::vector<int64_t> &keys, Precedes precedes)
{
    // Insertion by the given order without a sort, so an order that leaves some keys unranked
    // still works: such keys stay as they were met. With Ascending the keys 5, 2, 5, 9 become 2,
    // 5, 9.
    std::vector<int64_t> table;
    for (int64_t k : keys) {
        if (std::find(table.begin(), table.end(), k) != table.end()) {
            continue;
        }
        auto at = table.begin();
        while (at != table.end() && !precedes(k, *at)) ++at;
        table.insert(at, k);
    }
    return table;
}

/* One collection of n objects by primary and secondary keys. */
template <typename P1, typename P2>
tagGCOLLECTION *Collect(tagGMAPOBJ *o, const std::vector<int64_t> &prim, const std::vector<int64_t> &sec,
                        P1 primPrecedes, P2 secPrecedes)
{
    // Groups objects in two levels and stores their indices. With both orders ascending, primary
    // keys 2, 1, 2 and secondary keys 7, 7, 5 give group 1 with 7 holding object 1, then group 2
    // with 5 holding object 2 and 7 holding object 0. All parts come from the frame allocator, so
    // a failure halfway returns null and releases nothing.
    auto *c = static_cast<tagGCOLLECTION *>(map_FrameAlloc(o, sizeof(tagGCOLLECTION)));
    if (c == nullptr) {
        return nullptr;
    }
    const std::vector<int64_t> pt = KeyTable(prim, primPrecedes);
    c->nPriCount = static_cast<int32_t>(pt.size());
    // No objects is a valid result, a collection without groups; null is kept for a failed
    // allocation.
    if (pt.empty()) {
        return c;
    }
    c->pstPri = static_cast<tagGCOLLECTPRI *>(map_FrameAlloc(o, pt.size() * sizeof(tagGCOLLECTPRI)));
    if (c->pstPri == nullptr) {
        return nullptr;
    }
    for (size_t a = 0; a < pt.size(); ++a) {
        std::vector<int64_t> secKeys;
        std::vector<uint16_t> members;
        for (size_t i = 0; i < prim.size(); ++i) {
            if (prim[i] == pt[a]) {
                // Indices are stored in 16 bits, so a list given to Collect may hold at most 65536
                // objects.
                members.push_back(static_cast<uint16_t>(i));
                secKeys.push_back(sec[i]);
            }
        }
        const std::vector<int64_t> st = KeyTable(secKeys, secPrecedes);
        tagGCOLLECTPRI &pr = c->pstPri[a];
        pr.nSecCount = static_cast<int32_t>(st.size());
        pr.pstSec = static_cast<tagGCOLLECTSEC *>(map_FrameAlloc(o, st.size() * sizeof(tagGCOLLECTSEC)));
        if (pr.pstSec == nullptr) {
            return nullptr;
        }
        for (size_t b = 0; b < st.size(); ++b) {
            tagGCOLLECTSEC &s = pr.pstSec[b];
            // The count is added onto what the allocated record holds, so map_FrameAlloc has to
            // deliver zeroed memory. The counts and pointers left unset for empty collections rest
            // on the same rule.
            for (size_t i = 0; i < members.size(); ++i) s.nCount += secKeys[i] == st[b] ? 1 : 0;
            s.pusIndex = static_cast<uint16_t *>(map_FrameAlloc(o, static_cast<uint64_t>(s.nCount) * sizeof(uint16_t)));
            if (s.pusIndex == nullptr) {
                return nullptr;
            }
            int32_t k = 0;
            // Members are taken in ascending index, so objects with equal keys keep their order in
            // the list.
            for (size_t i = 0; i < members.size(); ++i) {
                if (secKeys[i] == st[b]) s.pusIndex[k++] = members[i];
            }
            // Holds the largest number of objects in one secondary group, not the number of
            // groups.
            c->nMaxSec = std::max(c->nMaxSec, s.nCount);
        }
    }
    return c;
}

bool Ascending(int64_t a, int64_t b) { return a < b; }
bool Descending(int64_t a, int64_t b) { return a > b; }

/* Line types in the show order: descending show value, ties by descending
 * type; types outside 1..40 after all others in the order met. */
bool ShowPrecedes(int64_t a, int64_t b)
{
    // The range has to be known before anLineClassOrder is indexed. A type outside it precedes
    // nothing, which makes KeyTable append it, and a type inside it precedes each one outside.
    const bool ia = a >= 1 && a <= 40;
    const bool ib = b >= 1 && b <= 40;
    if (!ia) return false;
    if (!ib) return true;
    const int32_t *order = P()->anLineClassOrder;
    if (order[a] != order[b]) return order[a] > order[b];
    return a > b;
}

tagGCOLLECTTILES *Tiles(tagGMAPOBJ *o, int32_t count)
{
    auto *t = static_cast<tagGCOLLECTTILES *>(map_FrameAlloc(o, sizeof(tagGCOLLECTTILES)));
    if (t == nullptr) {
        return nullptr;
    }
    // The count is set even for 0, where pstTiles stays without an array, so readers must go by
    // nTileCount.
    t->nTileCount = count;
    if (count > 0) {
        t->pstTiles = static_cast<tagGCOLLECTION *>(map_FrameAlloc(o, static_cast<uint64_t>(count) * sizeof(tagGCOLLECTION)));
        if (t->pstTiles == nullptr) {
            return nullptr;
        }
    }
    return t;
}

tagGCOLLECTTILES *AreaCollect(tagGMAPOBJ *o)
{
    const auto *tiles = static_cast<const tagGAREAOBJ *>(o->stAreaList.pItems);
    const int32_t n = tiles != nullptr ? o->stAreaList.nCount : 0;
    tagGCOLLECTTILES *t = Tiles(o, n);
    for (int32_t k = 0; t != nullptr && k < n; ++k) {
        std::vector<int64_t> prim, sec;
        for (int32_t i = 0; i < tiles[k].u16ItemCount; ++i) {
            // Style and kind are compared as signed bytes: a style of 200 counts as -56 and comes
            // before style 0.
            prim.push_back(static_cast<int8_t>(tiles[k].pstItems[i].u8Style));
            sec.push_back(static_cast<int8_t>(tiles[k].pstItems[i].u8Kind));
        }
        tagGCOLLECTION *c = Collect(o, prim, sec, Ascending, Ascending);
        if (c == nullptr) {
            return nullptr;
        }
        // Only the head of the collection is copied into the tile's slot. Its groups and index
        // arrays stay where they are in frame memory and are shared, not duplicated.
        t->pstTiles[k] = *c;
    }
    return t;
}

tagGCOLLECTTILES *LineCollect(tagGMAPOBJ *o)
{
    auto *tiles = static_cast<tagGLINEOBJ *>(o->stLineList.pItems);
    const int32_t n = tiles != nullptr ? o->stLineList.nCount : 0;
    tagGCOLLECTTILES *t = Tiles(o, n);
    for (int32_t k = 0; t != nullptr && k < n; ++k) {
        std::vector<int64_t> prim, sec;
        for (int32_t i = 0; i < tiles[k].u16ItemCount; ++i) {
            tagGLINEITEM &it = tiles[k].pstItems[i];
            // The level is written into the display item itself, so later readers of the line list
            // see 100 too. In the ascending order below, these classes come after the levels 0 to
            // 99, and a repeated call changes nothing more.
            if (it.u8Class >= kTopLayerFirst && it.u8Class <= kTopLayerLast) {
                it.u8Level = kTopLayer;
            }
            prim.push_back(static_cast<int8_t>(it.u8Level));
            sec.push_back(it.u8Class);
        }
        tagGCOLLECTION *c = Collect(o, prim, sec, Ascending, ShowPrecedes);
        if (c == nullptr) {
            return nullptr;
        }
        for (int32_t a = 0; a < c->nPriCount; ++a) {
            for (int32_t b = 0; b < c->pstPri[a].nSecCount; ++b) {
                tagGCOLLECTSEC &s = c->pstPri[a].pstSec[b];
                // Grouping is by level and class only. Each finished group is then reordered in
                // place by its detail byte, which changes the order of the indices but not their
                // number.
                mapinfo_LineTypeDtCollect(tiles[k].pstItems, s.pusIndex, 0, s.nCount);
            }
        }
        t->pstTiles[k] = *c;
    }
    return t;
}

int32_t LabelCollect(tagGMAPOBJ *o, const tagGPOINTOBJ *objs, int32_t count, bool points, tagGCOLLECTION **out)
{
    *out = nullptr;
    std::vector<int64_t> prim, sec;
    for (int32_t i = 0; i < count && objs != nullptr; ++i) {
        const tagGPOINTOBJ &p = objs[i];
        prim.push_back(p.u8LabelKind);
        // Road labels and text-only labels are grouped by their label type, the others by the icon
        // they show.
        const bool byType = (p.u8LabelKind & GMAP_LABEL_ROAD_BIT) != 0 || p.u8LabelKind == GMAP_LABEL_TEXT_ONLY;
        sec.push_back(byType ? int64_t{p.u8LabelType} : int64_t{p.nIconId});
    }
    // Points and road names use opposite orders on both levels: points take the highest label kind
    // first and then ascending second keys, road names the lowest kind first and then descending
    // ones.
    tagGCOLLECTION *c = points ? Collect(o, prim, sec, Descending, Ascending) : Collect(o, prim, sec, Ascending, Descending);
    if (c == nullptr) {
        return GMAP_FAIL;
    }
    *out = c;
    return 0;
}

/* The two block-area lists: per block group its buildings of kind 2 or more
 * and those below 2, keyed by colour class (ascending) and label flag
 * (descending). */
void BlockCollect(tagGMAPOBJ *o, tagGCOLLECTSORT *out)
{
    const auto *groups = static_cast<const tagGBLOCKGROUP *>(o->stBlockList.pItems);
    const int32_t n = groups != nullptr ? o->stBlockList.nCount : 0;
    tagGCOLLECTTILES *first = Tiles(o, n);
    tagGCOLLECTTILES *second = Tiles(o, n);
    for (int32_t k = 0; first != nullptr && second != nullptr && k < n; ++k) {
        for (int32_t part = 0; part < 2; ++part) {
            std::vector<int64_t> prim, sec;
            std::vector<int32_t> idx;
            for (int32_t i = 0; i < groups[k].nObjCount; ++i) {
                const tagGBLOCKOBJ &b = groups[k].pstObj[i];
                // Part 0 keeps kinds from 2 up, part 1 the rest: a kind 3 object makes both sides
                // true in part 0 and is kept, and is skipped in part 1. The limit of 1000 holds
                // per part, so further objects of that part are left out while the other part may
                // still fill.
                if ((b.ucKind >= kBlockKindSplit) != (part == 0) || static_cast<int32_t>(idx.size()) >= kBlockItems) {
                    continue;
                }
                idx.push_back(i);
                prim.push_back(b.cColor);
                sec.push_back(b.bLabel);
            }
            tagGCOLLECTION *c = Collect(o, prim, sec, Ascending, Descending);
            if (c == nullptr) {
                return;
            }
            /* Indices of the group's objects, not of the part. */
            for (int32_t a = 0; a < c->nPriCount; ++a) {
                for (int32_t b = 0; b < c->pstPri[a].nSecCount; ++b) {
                    tagGCOLLECTSEC &s = c->pstPri[a].pstSec[b];
                    // Collect numbered the objects by their place in this part, and idx leads back
                    // to the group. If the part took objects 1, 4 and 6, a stored 2 becomes 6.
                    for (int32_t i = 0; i < s.nCount; ++i) s.pusIndex[i] = static_cast<uint16_t>(idx[s.pusIndex[i]]);
                }
            }
            (part == 0 ? first : second)->pstTiles[k] = *c;
        }
    }
    out->pstBlocks1 = first;
    out->pstBlocks2 = second;
}

}  // namespace

int32_t mapinfo_Init(void) { return 0; }
int32_t mapinfo_Uninit(void) { return 0; }
int32_t mapinfo_GetAvoidRoad(void) { return 0; }

int32_t mapinfo_GetOneRoadInfobyId(int32_t key0, int32_t key1, int32_t key2, tagGMAPROADINFO *info)
{
    if (!Ready() || info == nullptr) {
        return GMAP_FAIL;
    }
    tagGVAEOBJECTID key{};
    const int32_t words[3] = {key0, key1, key2};
    // The three words are the key's raw bytes in memory order, so the key type must be no larger
    // than these 12 bytes.
    std::memcpy(&key, words, sizeof(key));
    return RoadById(key, info);
}

// Finds the road nearest to a position in two passes over the selection: the first measures
// distances only, the second step reads the winner in full and fills the record. The answer is
// remembered in the map object, and the same question is then served through RoadById without a
// search.
int32_t mapinfo_GetOneRoadInfo(void *mapObj, int32_t x, int32_t y, int32_t z, tagGMAPROADINFO *info)
{
    tagGMAPOBJ *o = scene_Obj(mapObj);
    tagGMAPPARAMS *p = P();
    if (o == nullptr || !Ready() || info == nullptr) {
        return GMAP_FAIL;
    }
    std::memset(info, 0, sizeof(*info));
    const int32_t scale = scene_Trunc(o->fScaleValue);
    tagGMAPFRAME &f = o->stModule;
    // The entry holds only for the same position, the same truncated scale value and an unchanged
    // map language. It stores just the road's id, so name, class and shape are read again and the
    // distance is measured anew from the shape.
    if (f.bRoadQueryValid != 0 && f.stRoadQuery.x == x && f.stRoadQuery.y == y && f.stRoadQuery.z == z &&
        f.nRoadQueryScale == scale && p->cLanguage == p->cPrevLanguage) {
        if (RoadById(f.stRoadFound, info) != 0) {
            return GMAP_FAIL;
        }
        info->nDistance = PointToRoad(x, y, info->pstShape, info->nPointCount);
        return 0;
    }
    // The sums are formed in 64 bits and limited to the 32-bit range, so a position near the edge
    // of the coordinates cannot wrap round. For x = 100 the square runs from -4900 to 5100.
    tagGRECT rect = {static_cast<int32_t>(std::max<int64_t>(int64_t{x} - kSquareHalf, INT32_MIN)),
                     static_cast<int32_t>(std::min<int64_t>(int64_t{y} + kSquareHalf, INT32_MAX)),
                     static_cast<int32_t>(std::min<int64_t>(int64_t{x} + kSquareHalf, INT32_MAX)),
                     static_cast<int32_t>(std::max<int64_t>(int64_t{y} - kSquareHalf, INT32_MIN))};
    const tagGRECT &v = o->stMapRect;
    // Close in, and with the position on the visible map, the whole view is searched, so a road in
    // sight is found even if it lies outside the square.
    if (scale <= kViewScale && x >= v.left && x <= v.right && y >= v.bottom && y <= v.top) {
        rect = v;
    }
    tagGMESHVIEW view{};
    tagGMESHREC *recs = nullptr;
    const int32_t sel = map2ddata_GetDataByRect(GMAP_KIND_ROADINFO, &rect, &recs, o, &view);
    // The selection is delivered in the map object's build buffer. Each item names a record of
    // recs and an object in it, so the buffer must stay untouched until the winner has been read
    // below.
    const auto *items = static_cast<const tagGMAPSELITEM *>(o->pBuildBuf);
    int32_t best = INT32_MAX;
    int32_t bestItem = -1;
    // Depends on y alone and so is computed once for all roads.
    const double east = navi::mapreach::EastFactor(y);
    for (int32_t s = 0; s < sel && recs != nullptr && best > 0; ++s) {
        const tagGMAPSELITEM &si = items[s];
        if (si.nPoly != 0 || si.nRecord < 0 || si.nRecord >= GMAP_LEVEL_RECORDS) {
            continue;
        }
        const tagGMESHDATA &m = recs[si.nRecord].stData;
        const tagGMESHLINE *l = mv::lineAt(m, 0, si.nObject);
        if (l == nullptr) {
            continue;
        }
        /* A road whose box lies no nearer than the best cannot replace it. */
        const tagGRECT &box = l->stRect;
        // Only a box with its sides in order is used to rule a road out; one that is inverted says
        // nothing, and the road is measured.
        if (box.left <= box.right && box.bottom <= box.top && navi::mapreach::BoxMetres(x, y, box, east) >= best) {
            continue;
        }
        tagGPOINT *pts = nullptr;
        const int32_t n = map2d_GetArray(l->pPoints, l->usCount, &pts, l->ucFormat, &m);
        // Has to come before PointToRoad, which reads the first point when the count is 1.
        if (n <= 0) {
            continue;
        }
        const int32_t d = PointToRoad(x, y, pts, n, best, east);
        // Of roads at equal distance the first one selected wins. A distance of 0 ends the loop,
        // as nothing can be nearer.
        if (d < best) {
            best = d;
            bestItem = s;
        }
    }
    if (bestItem < 0) {
        return GMAP_FAIL;
    }
    const tagGMAPSELITEM &si = items[bestItem];
    const tagGMESHDATA &m = recs[si.nRecord].stData;
    const tagGMESHLINE *l = mv::lineAt(m, 0, si.nObject);
    tagGPOINT *pts = nullptr;
    // The points are fetched again because pts of the loop belonged to the road read last, which
    // need not be the winner.
    const int32_t n = map2d_GetArray(l->pPoints, l->usCount, &pts, l->ucFormat, &m);
    if (n <= 0 || n > kMaxShape) {
        return GMAP_FAIL;
    }
    RoadId(&m, si.nObject, &info->stRoadID);
    info->nPointCount = Keep(pts, n);
    info->pstShape = g_stPointBuf.pSource;
    info->nRoadClass = l->ucClass;
    info->nDistance = best;
    NameInto(info->szName, l->pszName);
    // The cache is written only after a complete answer, so a failed search leaves the earlier
    // entry in place. The valid flag is set last, once position, road and scale are all stored.
    f.stRoadQuery = {x, y, z};
    f.stRoadFound = info->stRoadID;
    f.nRoadQueryScale = scale;
    f.nRoadQueryReset = 0;
    f.bRoadQueryValid = 1;
    return 0;
}

// Tells which of two line types has the lower show value: 1 for a, 2 for b, and 0 when they cannot
// be compared. On equal values the smaller type number counts as lower, so
// mapinfo_LineTypeDtCollect's callers, who list descending values first, place the other one
// ahead.
int32_t mapinfo_LineShowOrderJudge(int32_t a, int32_t b)
{
    if (a < 1 || a > 40 || b < 1 || b > 40 || P() == nullptr) {
        return 0;
    }
    const int32_t *order = P()->anLineClassOrder;
    if (order[a] == order[b]) {
        return a < b ? 1 : 2;
    }
    return order[a] < order[b] ? 1 : 2;
}

// Reorders run[first..end) by collecting it once per detail value in draw order. Detail bytes 0,
// 2, 8, 16 come out as 2, 16, 0, 8. Items with equal detail keep their order.
void mapinfo_LineTypeDtCollect(const tagGLINEITEM *items, uint16_t *run, int32_t first, int32_t end)
{
    if (items == nullptr || run == nullptr || end - first < 2) {
        return;
    }
    std::vector<uint16_t> out;
    std::vector<bool> taken(static_cast<size_t>(end - first), false);
    for (uint8_t detail : kDetailOrder) {
        for (int32_t i = first; i < end; ++i) {
            if (!taken[static_cast<size_t>(i - first)] && items[run[i]].u8Flags == detail) {
                taken[static_cast<size_t>(i - first)] = true;
                out.push_back(run[i]);
            }
        }
    }
    // Values that are not in the table, combinations of bits among them, follow at the end in
    // their old order, so no index is lost.
    for (int32_t i = first; i < end; ++i) {
        if (!taken[static_cast<size_t>(i - first)]) out.push_back(run[i]);
    }
    // The copy back has exactly the length of the range, since each index was taken once. Writing
    // into run during the passes would overwrite entries still to be read.
    std::copy(out.begin(), out.end(), run + first);
}

int32_t mapinfo_GetRoadNameCollect(void *mapObj, const tagGPOINTOBJ *objects, int32_t count, tagGCOLLECTION **out)
{
    tagGMAPOBJ *o = scene_Obj(mapObj);
    if (o == nullptr || out == nullptr || !Ready()) {
        return GMAP_FAIL;
    }
    // An empty or null list still succeeds, with a collection that has no groups.
    return LabelCollect(o, objects, count, false, out);
}

int32_t mapinfo_GetPointCollect(void *mapObj, const tagGPOINTOBJ *objects, int32_t count, tagGCOLLECTION **out)
{
    tagGMAPOBJ *o = scene_Obj(mapObj);
    if (o == nullptr || out == nullptr || !Ready()) {
        return GMAP_FAIL;
    }
    return LabelCollect(o, objects, count, true, out);
}

int32_t mapinfo_GetCollectSort(void *mapObj, int32_t bits, tagGCOLLECTSORT *out)
{
    tagGMAPOBJ *o = scene_Obj(mapObj);
    if (o == nullptr || out == nullptr || !Ready() || bits == 0) {
        return GMAP_FAIL;
    }
    out->pstAreas = nullptr;
    out->pstLines = nullptr;
    out->pstPoints = nullptr;
    out->pstBlocks1 = nullptr;
    out->pNull = nullptr;
    out->pstTraffic = nullptr;
    // Stays a failure if none of the known bits is set. Several bits may be combined; the parts
    // run in a fixed order and the last one run sets the result.
    int32_t result = GMAP_FAIL;
    if ((bits & GMAP_COLLECT_AREAS) != 0) {
        out->pstAreas = AreaCollect(o);
        result = 0;
    }
    if ((bits & GMAP_COLLECT_LINES) != 0) {
        out->pstLines = LineCollect(o);
        result = 0;
    }
    if ((bits & GMAP_COLLECT_ROADNAMES) != 0) {
        result = mapinfo_GetRoadNameCollect(o, static_cast<const tagGPOINTOBJ *>(o->stTextList.pItems),
                                            o->stTextList.nCount, &out->pstRoadNames);
    }
    if ((bits & GMAP_COLLECT_POINTS) != 0) {
        result = mapinfo_GetPointCollect(o, static_cast<const tagGPOINTOBJ *>(o->stPointList.pItems),
                                         o->stPointList.nCount, &out->pstPoints);
    }
    if ((bits & GMAP_COLLECT_BLOCKS) != 0) {
        BlockCollect(o, out);
        result = 0;
    }
    /* Traffic lines: the map object keeps no traffic-line list, so none is built. */
    if ((bits & GMAP_COLLECT_SUCCEED) != 0) {
        result = 0;
    }
    return result;
}

int32_t mapinfo_GetPointDetailInfo(void *mapObj, int32_t index, tagGPOINTDETAIL *out)
{
    tagGMAPOBJ *o = scene_Obj(mapObj);
    if (o == nullptr || out == nullptr || !Ready() || index < 0) {
        return GMAP_FAIL;
    }
    int32_t first = 0;
    // index counts from the first label that is not a road label, so the leading road labels are
    // skipped. With three of them, index 2 means entry 5. This needs the road labels to stand
    // together at the front of the list.
    while (first < o->stLabels.nCount && (o->stLabels.astLabels[first].u8LabelKind & GMAP_LABEL_ROAD_BIT) != 0) {
        ++first;
    }
    if (first + index >= o->stLabels.nCount) {
        return GMAP_FAIL;
    }
    const tagGPOINTTEXT &l = o->stLabels.astLabels[first + index];
    // The first byte of the POI key is its layer, which together with the mesh slot leads back to
    // the loaded record. Both are checked because they are used as array indices.
    const int32_t layer = l.aucPoiKey[0];
    if (l.nMeshSlot < 0 || l.nMeshSlot >= GMAP_LEVEL_RECORDS || layer < 1 || layer > GMAP_LEVELS) {
        return GMAP_FAIL;
    }
    const tagGMESHDATA &m = P()->astLevels[layer - 1].astRec[l.nMeshSlot].stData;
    // The label may outlast its mesh, so the slot is tested for data before the point is looked
    // up.
    const tagGMESHPOINT *pt = mv::hasData(m) ? mv::pointAt(m, l.nItemIndex) : nullptr;
    if (pt == nullptr) {
        return GMAP_FAIL;
    }
    std::memset(out, 0, sizeof(*out));
    dbl_m2dl_GetPackPoiId(&m, l.nItemIndex, &out->stPoi);
    out->nType = static_cast<int32_t>(mv::poiType(*pt));
    out->nLargeType = image_GetLargeType(out->nType);
    // Long names are cut to GMAX_NAME - 1 units. The closing 0 comes from the memset above, which
    // is why the loop writes none.
    for (int32_t k = 0; pt->pszName != nullptr && k < GMAX_NAME - 1 && pt->pszName[k] != 0; ++k) {
        out->szName[k] = pt->pszName[k];
    }
    return 0;
}

int32_t mapinfo_GetLinetoArrow(const tagGPOINT *const *lines, const int32_t *z, const int32_t *counts,
                               int32_t lineCount, int32_t spacing, void *mapObj, tagGMAPLIST *out,
                               const int32_t *car)
{
    tagGMAPOBJ *o = scene_Obj(mapObj);
    if (out != nullptr) {
        *out = {0, nullptr};
    }
    if (o == nullptr || out == nullptr || !Ready() || lines == nullptr || counts == nullptr || lineCount <= 0 ||
        scene_Trunc(o->fScaleValue) > kArrowScale) {
        return GMAP_FAIL;
    }
    // Room for the largest number of arrows is taken at once from frame memory, and the returned
    // list points into it. The caller does not free it.
    auto *arrows = static_cast<tagGROUTEARROW *>(map_FrameAlloc(o, GMAP_ROUTE_ARROWS * sizeof(tagGROUTEARROW)));
    if (arrows == nullptr) {
        return GMAP_FAIL;
    }
    // car gives a line index and a point index in that line. Without it both are -1, so no point
    // counts as passed.
    const int32_t carLine = car != nullptr ? car[0] : -1;
    const int32_t carPoint = car != nullptr ? car[1] : -1;
    std::vector<tagGPOINT> run;
    tagGPOINT carAt{0, 0, 0};
    // Number of points of the current run that lie before the car. It goes with run and is reset
    // with it, since each run is numbered from its own start.
    int32_t before = 0;
    int32_t written = 0;
    // maplabel_Arrow is given the spacing as a negative number. A spacing of 25 is raised to the
    // minimum and passed as -40, one of 100 as -100.
    const int32_t interval = -std::max(spacing, kMinSpacing);
    const bool gl = P()->cRenderMode == 1;
    auto flush = [&]() {
        // A run too short to have a direction, or one met when the arrow array is full, is
        // dropped, yet still cleared so that the next run starts clean.
        if (run.size() < 2 || written >= GMAP_ROUTE_ARROWS) {
            run.clear();
            before = 0;
            return;
        }
        tagGPOINT pairs[kRunPoints];
        uint8_t passed[kRunPoints / 2] = {};
        const int32_t n = maplabel_Arrow(run.data(), static_cast<int32_t>(run.size()), interval, pairs, kRunPoints, o,
                                         before, &carAt, passed);
        // Arrows come as pairs of points: the first is the arrow's place, both together give its
        // direction. Entry k / 2 of passed belongs to the pair at k. An odd point left at the end
        // is not used.
        for (int32_t k = 0; k + 1 < n && written < GMAP_ROUTE_ARROWS; k += 2) {
            tagGROUTEARROW &a = arrows[written++];
            tagGPOINT at{};
            if (gl) {
                pub_OpenGLPointTrans(pairs[k].x, pairs[k].y, pairs[k].z, &at, o);
            } else {
                pub_GDIPointTrans(pairs[k].x, pairs[k].y, pairs[k].z, &at, o);
            }
            // The direction is taken from the map points, not the projected ones; only the place
            // is converted to view coordinates.
            a.s16Dir = static_cast<int16_t>(maplable_DCalcLineDir(&pairs[k], &pairs[k + 1], o->nInvCosLat65536));
            a.u8Passed = passed[k / 2];
            a.nX = at.x;
            a.nY = at.y;
        }
        run.clear();
        before = 0;
    };
    for (int32_t li = 0; li < lineCount; ++li) {
        const tagGPOINT *pts = lines[li];
        const int32_t n = counts[li];
        // A line whose first and last points coincide is left out, like one with fewer than two
        // points. The run is not ended by it, so the lines on either side may still join.
        if (pts == nullptr || n < 2 || (pts[0].x == pts[n - 1].x && pts[0].y == pts[n - 1].y)) {
            continue;
        }
        // Consecutive lines that meet are placed in one run, so the spacing carries on over the
        // joint. A gap of 20 on both axes still joins, 21 on one of them draws the arrows so far
        // and starts a new run.
        if (!run.empty() && (std::abs(int64_t{run.back().x} - pts[0].x) > kJoint ||
                             std::abs(int64_t{run.back().y} - pts[0].y) > kJoint)) {
            flush();
        }
        for (int32_t k = 0; k < n; ++k) {
            tagGPOINT q = pts[k];
            // The height is given per line, not per point, and replaces the one in the shape.
            q.z = z != nullptr ? z[li] : 0;
            if (li < carLine || (li == carLine && k < carPoint)) {
                ++before;
            }
            // The point index is limited to the line, so a car reported beyond its end still gets
            // a place: with 5 points, index 9 takes point 4.
            if (li == carLine && k == std::clamp(carPoint, 0, n - 1)) {
                carAt = q;
            }
            run.push_back(q);
        }
    }
    // The loop draws a run only when a gap follows, so the last one is still waiting here.
    flush();
    out->nCount = written;
    out->pItems = written > 0 ? arrows : nullptr;
    return written > 0 ? 0 : GMAP_FAIL;
}

/* ---- Forwarders ------------------------------------------------------------------------------------- */

int32_t map_GetAvoidRoad(void) { return mapinfo_GetAvoidRoad(); }

int32_t map_GetOneRoadInfobyId(int32_t key0, int32_t key1, int32_t key2, void *info)
{
    return mapinfo_GetOneRoadInfobyId(key0, key1, key2, static_cast<tagGMAPROADINFO *>(info));
}

int32_t map_GetOneRoadbyMapObj(void *mapObj, int32_t x, int32_t y, int32_t z, void *road)
{
    const int32_t r = mapinfo_GetOneRoadInfo(mapObj, x, y, z, static_cast<tagGMAPROADINFO *>(road));
    // Runs whether or not a road was found, and only after the query is done with its mesh
    // pointers. The result does not depend on them: the name is in the record and the shape in the
    // shared point buffer.
    map2ddata_ControlMapMesh();
    return r;
}

int32_t map_GetCollectSort(void *mapObj, int32_t bits, void *out)
{
    return mapinfo_GetCollectSort(mapObj, bits, static_cast<tagGCOLLECTSORT *>(out));
}

int32_t map_GetPointDetailInfo(void *mapObj, int32_t index, void *detail)
{
    return mapinfo_GetPointDetailInfo(mapObj, index, static_cast<tagGPOINTDETAIL *>(detail));
}

int32_t map_GetLinetoArrow(const tagGPOINT *const *lines, const int32_t *z, const int32_t *counts, int32_t lineCount,
                           int32_t spacing, void *mapObj, tagGMAPLIST *out, const int32_t *car)
{
    // The query empties its list at the start, so it works on a local one; the caller's list is
    // replaced only on success and keeps its content on failure.
    tagGMAPLIST list{0, nullptr};
    const int32_t r = mapinfo_GetLinetoArrow(lines, z, counts, lineCount, spacing, mapObj, &list, car);
    if (r == 0 && out != nullptr) {
        *out = list;
    }
    return r;
}
