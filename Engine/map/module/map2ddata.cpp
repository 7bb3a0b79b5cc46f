/*
 * Mesh cache of the map module (see map2ddata.h): loading through the 2D
 * reader, the sub-mesh grids, the extractors that fill a map object's
 * selection buffer, ageing under the memory cap, freeing by city and on
 * updates, and the POI display rules.
 *
 * Called by the display-object builders (map2d.cpp, map2d_arrow.cpp) and the
 * map module (map.cpp); calls the data layer's forwarders (dbl_m2dl_*), the
 * avoid store (mis_avoid_GetList) and traffic (traf_NotifyTmcUpdated).
 */
#include "Engine/map/module/map2ddata.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "Engine/frame/base/gmem.h"
#include "Engine/map/module/map.h"
#include "Engine/map/module/mapbind.h"
#include "Engine/map/module/meshview.h"
#include "Engine/map/scene/mapobj.h"
#include "Engine/traffic/traffic_services.h"
#include "dbl_forward.h"
#include "dbl_forward_targets.h"
#include "mek_forward_targets.h"

namespace mv = navi::meshview;

namespace {

// Limit in bytes that p->nMeshMemSize is held against. Loading starts ageing once the counter
// passes it, and the ageing loops run while the counter is at or above it. map2ddata_SetMemCap
// changes it at run time.
int32_t s_nMemCap = GMAP_MESHMEM_CAP;
/* Mesh reads asked of the 2D reader. */
int32_t s_nReads = 0;

/* Scale-value limits of the kinds. */
constexpr int32_t kBackMaxScale = 40000;
constexpr int32_t kArrowMaxScale = 25;
/* Kinds 6 and 7 list level-4 meshes: the list is asked at a level-4 scale. */
constexpr int32_t kLevel4MaxScale = 500;
// Queries run at the finest scale class whatever the view shows: 15 is not greater than the last
// limit in map2ddata_GetScaleClass, so it falls through to class 15.
constexpr int32_t kQueryScale = 15;
/* Grids: 4 x 4 at scale values up to 500, else (and background) 2 x 2. */
constexpr int32_t kFineGridScale = 500;
/* Section masks of a mesh request by render mode. */
constexpr uint32_t kSectionsOpenGL = 0xDF;
// Differs from the OpenGL mask in the single bit 0x40, which is left out here.
constexpr uint32_t kSectionsSoftware = 0x9F;
/* Online copies are not fetched for the queries' meshes. */
constexpr uint32_t kQueryLifetimeMode = 2;
/* Ageing: records below these lifetimes take part (mode 1, mode 0). */
constexpr int32_t kAgeLimitFrame = 41;
// A record whose lifetime is at or above the limit is not aged at all, so pressure passes start
// with lifetimes of 37 and below, while mode 1 also ages those from 38 to 40.
constexpr int32_t kAgeLimitPressure = 38;
/* Level 4 keeps this many live records while memory allows. */
constexpr int32_t kLevel4Floor = 4;
/* Ageing passes and decrements under memory pressure. */
constexpr int32_t kLoadPasses = 20;
// Twenty passes of 2 can take 40 from a lifetime. A record at 37, the highest value a pressure
// pass touches, runs out in the 19th pass, so the loop can reach every eligible record if memory
// stays short.
constexpr int32_t kLoadDecrement = 2;
constexpr int32_t kControlPasses = 8;
// Eight passes of 5 also come to 40: a record at 37 is at 2 after seven passes and expires in the
// eighth.
constexpr int32_t kControlDecrement = 5;
/* Administrative areas of a world mesh asked for when freeing by city. */
constexpr int32_t kCityCodes = 20;
/* Kind to extractor family. */
constexpr int32_t kKindFamily[GMAP_KINDS] = {0, 1, 4, 0, 1, 4, 1, 2, 2, 2};
/* The 15 administrative place types and the ten control types. */
constexpr uint32_t kPlaceTypes[] = {190204, 190203, 190307, 190306, 190310, 190201, 190202, 190100,
                                    190108, 190106, 190105, 190104, 190103, 190110, 190102};
// Not a subset of kPlaceTypes: 190101 is listed here and not there, so the two lists cannot be
// merged or derived from one another.
constexpr uint32_t kControlTypes[] = {190101, 190102, 190103, 190104, 190105,
                                      190106, 190108, 190110, 190201, 190202};
/* cPoiFlags bits. */
constexpr uint8_t kPoiIconsControlOnly = 1u << 3;
constexpr uint8_t kPoiTextsControlOnly = 1u << 4;
// Tested first in map2ddata_GetPoiShowFlag, so it hides the place types too and wins over
// kPlacesOnly.
constexpr uint8_t kNoPois = 1u << 5;
// Leaves the types of kPlaceTypes as the only candidates. In map2ddata_GetPoiControlFlag it takes
// precedence over the two control-only bits.
constexpr uint8_t kPlacesOnly = 1u << 6;

tagGMAPPARAMS *Params() { return g_pstMapParams; }

// Levels are numbered from 1 and stored from 0. The result is null for a level out of range or
// before the parameters exist, and callers turn that into a failure.
tagGMESHLEVEL *Level(int32_t level)
{
    tagGMAPPARAMS *p = Params();
    return p != nullptr && level >= 1 && level <= GMAP_LEVELS ? &p->astLevels[level - 1] : nullptr;
}

// The object id is left out as well, so the keys of two roads in one mesh match.
// map2ddata_MeshIdJudge and map2ddata_ObjIdJudge add the second byte and the object id on top of
// this test.
bool SameMesh(const tagGVAEOBJECTID &a, const tagGVAEOBJECTID &b)
{
    /* The second byte carries the scale class in requests: not part of the mesh. */
    return a.u8LayerID == b.u8LayerID && a.u16AdareaID == b.u16AdareaID && a.unMeshID == b.unMeshID;
}

void FreeRoadGrid(tagGMESHREC &rec);

// Returns a record to the empty state and takes its bytes off the shared counter. Everything in
// the record is lost, including its key and touched mark, so a caller that wants to keep either
// must set it again afterwards, as loading does.
void FreeRec(tagGMESHREC &rec)
{
    tagGMAPPARAMS *p = Params();
    if (p != nullptr) {
        p->nMeshMemSize -= rec.nCachedBytes;
        if (p->nMeshMemSize < 0) {
            p->nMeshMemSize = 0;
        }
    }
    // The reader's data is released when there is a block or when state bits are set without one.
    // A record that carries no more than a key and a touched mark has nothing to hand back.
    if (rec.stData.pBlock != nullptr || (rec.stData.unSource & mv::kStateMask) != 0) {
        dbl_m2dl_Free(&rec.stData);
    }
    // The cell records and all their index lists were cut from this one buffer, so pstSubMeshes
    // and the lists must not be freed one by one.
    Gfree(rec.pSubMeshBuf);
    FreeRoadGrid(rec);
    mapinfo_FreeBindIndex(rec.pBindIndex);
    // Wiping the byte count and the pointers together means that a second call on the same record
    // subtracts nothing and finds nothing to release. It also sets the lifetime to 0, which marks
    // the slot as free for PickRecord.
    std::memset(&rec, 0, sizeof(rec));
}

// A touched record has been handed out or tried since the marks were last cleared by
// map2ddata_InitMesh. PickRecord does not replace such a record, because earlier selections may
// still refer to it by index.
bool Used(const tagGMESHREC &rec) { return mv::touched(rec.stData); }

// The limits belong to the finer level: 500 gives level 4 and 501 gives level 3, 5000 gives level
// 3 and 40000 gives level 2.
int32_t LevelOfScale(int32_t scale)
{
    if (scale > 40000) return 1;
    if (scale > 5000) return 2;
    if (scale > 500) return 3;
    return 4;
}

/* Grid cell of a coordinate: (v - origin) / step clamped to 0..n-1 (steps of
 * 0 put everything in cell 0). */
int32_t Cell(int64_t offset, int64_t step, int32_t n)
{
    if (step <= 0) {
        return 0;
    }
    // The clamp is needed even for an offset inside the mesh. With a width of 100 and n = 4 the
    // step is 25, and the right edge gives 100 / 25 = 4, which has to become cell 3. The division
    // is done in 64 bits before narrowing.
    return static_cast<int32_t>(std::clamp<int64_t>(offset / step, 0, n - 1));
}

// The n x n division of a mesh rectangle. Columns count from the left edge and rows from the top
// edge downwards, while y grows upwards, so a larger y means a smaller row number.
struct Grid {
    int64_t left = 0;
    int64_t top = 0;
    int64_t w = 0;
    int64_t h = 0;
    int32_t n = 1;
    // Fills out with first column, last column, first row and last row, all inclusive. A box
    // turned inside out can give a first value above the last, and loops over that range then do
    // nothing.
    void Range(int64_t l, int64_t t, int64_t r, int64_t b, int32_t out[4]) const
    {
        out[0] = Cell(l - left, w, n);
        out[1] = Cell(r - left, w, n);
        out[2] = Cell(top - t, h, n);
        out[3] = Cell(top - b, h, n);
    }
};

// Built from the mesh rectangle and n alone. The grid made at load time and the one rebuilt at
// query time agree only while both use the record's own rectangle and nGrid.
Grid GridOf(const tagGMESHREC &rec, int32_t n)
{
    const tagGRECT &m = rec.stData.stRect;
    Grid g;
    g.left = m.left;
    g.top = m.top;
    g.w = (int64_t{m.right} - m.left) / n;
    g.h = (int64_t{m.top} - m.bottom) / n;
    g.n = n;
    // If either side is too small to divide, both steps become 0 and every object and query falls
    // into cell 0. The lists still work, they just no longer narrow anything down.
    if (g.w <= 0 || g.h <= 0) {
        g.w = g.h = 0;
    }
    return g;
}

/* The box or position of object i of a family: left, top, right, bottom. */
bool ObjectBox(const tagGMESHDATA &m, int32_t family, uint32_t i, tagGRECT &box)
{
    switch (family) {
    case mv::kAreas: box = m.pstAreas[i].stRect; return true;
    case mv::kGeomLines: box = m.pstRoads[i].stRect; return true;
    case mv::kPolyLines: box = m.pstLines[i].stRect; return true;
    case mv::kPoints: {
        const tagGMESHPOINT &p = m.pstPoints[i];
        box = {p.x, p.y, p.x, p.y};
        return true;
    }
    default: box = {0, 0, 0, 0}; return false;
    }
}

// Touching edges count as overlap, so a road that ends exactly on the border of the query is
// selected.
bool Overlaps(const tagGRECT &a, const tagGRECT &q)
{
    return a.left <= q.right && a.right >= q.left && a.bottom <= q.top && a.top >= q.bottom;
}

}  // namespace

/* ---- Scale ------------------------------------------------------------------------------- */

int32_t map2ddata_GetScaleClass(int32_t scaleValue)
{
    static constexpr int32_t kUpper[14] = {200000, 100000, 40000, 20000, 10000, 5000, 2000,
                                           1000,   500,    200,   100,   50,    25,   15};
    // The first limit that the value exceeds decides the class, and equality does not count: 501
    // exceeds 500 at index 8 and gives class 9, while 500 is first above 200 at index 9 and gives
    // class 10.
    for (int32_t i = 0; i < 14; ++i) {
        if (scaleValue > kUpper[i]) {
            return i + 1;
        }
    }
    return 15;
}

// Class 15 maps to bit 0 and class 1 to bit 14, so finer scales use lower bits. Class 10 gives 1
// << 5 = 32. The clamp keeps the shift in range for any class passed in.
int32_t map2ddata_GetPoiScaleBit(int32_t scaleClass) { return 1 << (15 - std::clamp(scaleClass, 1, 15)); }

// Returns the scale class when the object is shown and -1 when not; a minimum of 0 means not shown
// at any scale. With a minimum of 10, a scale of 500 returns 10 and a scale of 501, which is class
// 9, returns -1.
int32_t map2ddata_ObjShowJudge(int32_t minimum, int32_t scaleValue)
{
    const int32_t c = map2ddata_GetScaleClass(scaleValue);
    return minimum != 0 && minimum <= c ? c : -1;
}

// The result is the matching bit itself and not 1: a mask of 0x20 at scale 500 returns 32. Callers
// should test it against 0.
int32_t map2ddata_PoiShowJudge(int32_t mask, int32_t scaleValue)
{
    return mask & map2ddata_GetPoiScaleBit(map2ddata_GetScaleClass(scaleValue));
}

int32_t map2ddata_GetLineLevel(const tagGMESHLINE *line) { return line != nullptr ? mv::roadLevel(*line) : 0; }

/* ---- Requests ----------------------------------------------------------------------------- */

int32_t map2ddata_Parse(int32_t kind, void *mapObj, tagGMESHVIEW *view)
{
    const tagGMAPOBJ *o = scene_Obj(mapObj);
    if (kind < 0 || kind >= GMAP_KINDS || o == nullptr || view == nullptr) {
        return GMAP_FAIL;
    }
    const int32_t scale = scene_Trunc(o->fScaleValue);
    int32_t level = 0;
    int32_t requestScale = scale;
    switch (kind) {
    case GMAP_KIND_BACK_AREAS:
    case GMAP_KIND_BACK_LINES:
    case GMAP_KIND_BACK_POINTS:
        // Background kinds have no request above 40000. The view is written only at the end of the
        // function, so this early return leaves the caller's view as it was.
        if (scale > kBackMaxScale) return GMAP_FAIL;
        level = GMAP_LEVEL_BACKGROUND;
        break;
    case GMAP_KIND_AREAS:
    case GMAP_KIND_LINES:
    case GMAP_KIND_POINTS: level = LevelOfScale(scale); break;
    case GMAP_KIND_ARROWS:
        if (scale > kArrowMaxScale) return GMAP_FAIL;
        level = 4;
        break;
    // The cap at 500 makes the key list come from level-4 meshes even when the view itself is
    // further out; at scale 2000 the request is made at 500.
    case GMAP_KIND_ROUNDABOUT:
        level = 4;
        requestScale = std::min(scale, kLevel4MaxScale);
        break;
    // The remaining kinds take the fixed query scale, so what they find does not depend on the
    // current zoom.
    default:
        level = 4;
        requestScale = kQueryScale;
        break;
    }
    view->nScaleValue = requestScale;
    view->nLevel = level;
    view->nMeshCount = 0;
    return 0;
}

// Counts the meshes a kind would need without loading them. Only the two line kinds ask the reader
// for a key list; area and point kinds report a flat 1, and the other kinds 0.
int32_t map2ddata_GetTileCount(int32_t kind, void *mapObj)
{
    const tagGMAPOBJ *o = scene_Obj(mapObj);
    if (o == nullptr) {
        return 0;
    }
    tagGVAEOBJECTID keys[GMAP_MESHES_PER_REQUEST];
    switch (kind) {
    case GMAP_KIND_BACK_LINES:
        return std::clamp(dbl_m2dl_GetBackMeshIDListByRect(&o->stMapRect, GMAP_MESHES_PER_REQUEST, keys), 0,
                          GMAP_MESHES_PER_REQUEST);
    case GMAP_KIND_LINES:
        return std::clamp(dbl_m2dl_GetMeshIDListByRect(scene_Trunc(o->fScaleValue), &o->stMapRect,
                                                       GMAP_MESHES_PER_REQUEST, keys),
                          0, GMAP_MESHES_PER_REQUEST);
    case GMAP_KIND_BACK_AREAS:
    case GMAP_KIND_BACK_POINTS:
    case GMAP_KIND_AREAS:
    case GMAP_KIND_POINTS: return 1;
    default: return 0;
    }
}

/* ---- Loading ------------------------------------------------------------------------------ */

namespace {

/* Picks the record for a mesh to load (step 5 of loading); -1 when none. */
int32_t PickRecord(tagGMESHLEVEL &lv, int32_t m, int32_t kind)
{
    for (int32_t r = 0; r < m; ++r) {
        const tagGMESHREC &rec = lv.astRec[r];
        if (!Used(rec) && rec.stData.pBlock == nullptr && rec.nTTL < 1) {
            return r;
        }
    }
    if (kind == GMAP_KIND_MATCHING || kind == GMAP_KIND_ROADINFO) {
        if (lv.nCount < GMAP_LEVEL_RECORDS) {
            // Growing the table lets a query load without pushing out a cached mesh. The new slot
            // lies at or past the caller's m, so the first loop of later picks in the same call
            // does not meet it again.
            return lv.nCount++;
        }
        for (int32_t r = 0; r < GMAP_LEVEL_RECORDS; ++r) {
            // A full lifetime belongs to a mesh loaded for display or found in the cache and not
            // aged since. Queries pass over it, so they do not throw out meshes that the current
            // view is using.
            if (!Used(lv.astRec[r]) && lv.astRec[r].nTTL != GMAP_MESH_TTL) {
                return r;
            }
        }
        return -1;
    }
    // Display kinds may drop any record below m that is not touched, even one with a long lifetime
    // left.
    for (int32_t r = 0; r < m; ++r) {
        if (!Used(lv.astRec[r])) {
            return r;
        }
    }
    return -1;
}

}  // namespace

int32_t map2ddata_LoadMapData(int32_t kind, tagGMESHVIEW *view, const tagGRECT *rect, tagGMESHLISTITEM *list,
                              tagGMESHREC **records)
{
    tagGMAPPARAMS *p = Params();
    tagGMESHLEVEL *lv = view != nullptr ? Level(view->nLevel) : nullptr;
    // Bad arguments are the only cause of GMAP_FAIL here. An empty mesh list or a failed read
    // still returns 0, so callers must look at nMeshCount and at each nRecord, where -1 means no
    // data.
    if (p == nullptr || lv == nullptr || rect == nullptr || list == nullptr || kind < 0 || kind >= GMAP_KINDS) {
        return GMAP_FAIL;
    }
    view->nMeshCount = 0;
    const bool back = kind <= GMAP_KIND_BACK_POINTS;
    const bool query = kind == GMAP_KIND_MATCHING || kind == GMAP_KIND_ROADINFO;
    const int32_t n = back ? 2 : (view->nScaleValue <= kFineGridScale ? 4 : 2);
    void *handle = p->apMapHandle[0];
    bool temporary = false;
    if (kind == GMAP_KIND_MATCHING) {
        /* The binding's own handle; a handle of the call's own when it
         * could not be made at start. */
        handle = p->apMapHandle[GMAP_HANDLE_BINDING];
        // A handle made here lives for this call only, so both the early return for an empty list
        // and the normal end have to release it.
        if (handle == nullptr) {
            handle = dbl_m2dl_CreateAssociationID();
            temporary = true;
        }
    } else if (kind == GMAP_KIND_ROADINFO) {
        handle = p->apMapHandle[1];
    }
    tagGMESHREQUEST request{};
    request.pHandle = handle;
    // A render mode other than 0 or 1 asks for no sections.
    request.unSections = p->cRenderMode == 1 ? kSectionsOpenGL : (p->cRenderMode == 0 ? kSectionsSoftware : 0u);
    request.unNoOnline = query ? kQueryLifetimeMode : 0u;
    request.alRect[0] = rect->left;
    request.alRect[1] = rect->top;
    request.alRect[2] = rect->right;
    request.alRect[3] = rect->bottom;

    tagGVAEOBJECTID keys[GMAP_MESHES_PER_REQUEST];
    int32_t count = back ? dbl_m2dl_GetBackMeshIDListByRect(rect, GMAP_MESHES_PER_REQUEST, keys)
                         : dbl_m2dl_GetMeshIDListByRect(view->nScaleValue, rect, GMAP_MESHES_PER_REQUEST, keys);
    // keys, the caller's list and the view items are filled by this count, so it must not pass the
    // array size, and a negative answer from the reader becomes 0.
    count = std::clamp(count, 0, GMAP_MESHES_PER_REQUEST);
    if (count == 0) {
        if (temporary) {
            dbl_m2dl_ReleaseAssociationID(handle);
        }
        return 0;
    }
    // Room for twice the wanted meshes lets those of the previous view stay cached beside the new
    // ones: 3 meshes ask for at least 6 slots. The count is raised here and not lowered, up to the
    // table size.
    lv->nCount = std::max(lv->nCount, std::min(GMAP_LEVEL_RECORDS, 2 * count));
    const int32_t m = lv->nCount;
    view->nMeshCount = count;
    const int32_t ttl = query ? GMAP_MESH_TTL_QUERY : GMAP_MESH_TTL;

    for (int32_t k = 0; k < count; ++k) {
        list[k] = {1, -1, keys[k]};
        for (int32_t r = 0; r < m; ++r) {
            tagGMESHREC &rec = lv->astRec[r];
            // A matching key alone is not enough. A slot whose read failed earlier keeps its key,
            // and once its touched mark has been cleared it has neither lifetime nor data;
            // skipping it leaves the mesh marked for loading, so the read is tried again.
            if (!SameMesh(rec.stData.stKey, keys[k]) || (rec.nTTL <= 0 && !Used(rec) && !mv::hasData(rec.stData))) {
                continue;
            }
            if (mv::hasData(rec.stData)) {
                // Marking the hit before any read starts matters: the reads further down pick
                // slots to overwrite, and the mark keeps them off meshes that this same request
                // has just found.
                rec.stData.unSource |= mv::kTouched;
                // A hit renews the full lifetime for query kinds too, although a mesh they load
                // themselves starts with the query lifetime.
                rec.nTTL = GMAP_MESH_TTL;
                list[k] = {0, r, keys[k]};
                break;
            }
            if (Used(rec)) {
                /* Its read failed in this frame: not again before the next. */
                list[k] = {0, -1, keys[k]};
                break;
            }
        }
    }

    for (int32_t k = 0; k < count; ++k) {
        if (list[k].bNeedLoad == 0) {
            continue;
        }
        const int32_t r = PickRecord(*lv, m, kind);
        if (r < 0) {
            break;  // no free record: the rest of the frame's meshes stay unread
        }
        tagGMESHREC &rec = lv->astRec[r];
        // The slot may still hold a mesh that is being replaced. Freeing it first takes the old
        // bytes off the counter and gives the reader an empty record.
        FreeRec(rec);
        tagGMESHREQUEST req = request;
        req.stKey = keys[k];
        ++s_nReads;
        const int32_t result = back ? dbl_m2dl_GetBackMeshData(view->nScaleValue, &req, &rec.stData)
                                    : dbl_m2dl_GetMeshData(&req, &rec.stData);
        // Cleared whether or not the read works; nRecord tells the two outcomes apart.
        list[k].bNeedLoad = 0;
        if (result == 0 && mv::hasData(rec.stData)) {
            rec.nTTL = ttl;
            const tagGRECT &mr = rec.stData.stRect;
            // Summed in 64 bits because two large coordinates can exceed 32 bits before the
            // halving.
            rec.stCentre = {static_cast<int32_t>((int64_t{mr.left} + mr.right) >> 1),
                            static_cast<int32_t>((int64_t{mr.top} + mr.bottom) >> 1), 0};
            // The two offsets have opposite directions: x is centre minus origin, y is origin
            // minus centre. An origin of (1000, 3000) with a centre of (1500, 2500) gives 500 for
            // both.
            rec.nCentreFromBaseX = rec.stCentre.x - rec.stData.stGrid.lOriginX;
            rec.nBaseFromCentreY = rec.stData.stGrid.lOriginY - rec.stCentre.y;
            // The result is not checked because a record without a grid still works; the
            // extractors then visit each object.
            map2ddata_GetSubMeshInfo(&rec, n);
            // The size is stored with the record so that FreeRec later subtracts exactly what was
            // added here, whatever the cap on the value did. It has to follow the grid, whose
            // buffer size is part of the sum.
            rec.nCachedBytes = static_cast<int32_t>(
                std::min<int64_t>(int64_t{rec.stData.unBlockSize} + rec.stSubAlloc.total, INT32_MAX / 2));
            p->nMeshMemSize += rec.nCachedBytes;
            list[k].nRecord = r;
            // Query loads do not start ageing, so a lookup does not push out cached meshes to make
            // room. For display loads each pass lowers lifetimes a little, and the loop ends as
            // soon as the counter is below the cap.
            if (!query && p->nMeshMemSize > s_nMemCap) {
                for (int32_t pass = 0; pass < kLoadPasses && p->nMeshMemSize >= s_nMemCap; ++pass) {
                    map2ddata_FreeInVaildMesh(0, kLoadDecrement);
                }
                if (p->nMeshMemSize >= s_nMemCap) {
                    GLOG_NULL("nMeshMemSize > MAX_MESHMEM, nMeshMemSize = %d\n", p->nMeshMemSize);
                }
            }
        } else {
            // Clears whatever a failed read left in the record.
            FreeRec(rec);
            list[k].nRecord = -1;
        }
        // Set after both branches because FreeRec wipes the mark and the key. On a failed read
        // these two values are all the record holds, and the cache lookup above uses them to avoid
        // asking for the same mesh again in this frame.
        rec.stData.unSource |= mv::kTouched;
        rec.stData.stKey = keys[k];
    }

    const int32_t cls = map2ddata_GetScaleClass(view->nScaleValue);
    for (int32_t k = 0; k < count; ++k) {
        tagGMESHVIEWITEM &item = view->astItems[k];
        std::memset(&item, 0, sizeof(item));
        item.stKey = keys[k];
        // The scale class travels in the second byte of the view's key, so map2ddata_MeshIdJudge
        // treats one mesh at two scale classes as different. The cache itself ignores this byte.
        item.stKey.u8Rev = static_cast<uint8_t>(cls);
        // Stays at -1 until the extraction has visited the mesh, which tells a mesh without data
        // from one that has no objects.
        item.nObjTotal = -1;
        if (list[k].nRecord >= 0) {
            const tagGMESHREC &rec = lv->astRec[list[k].nRecord];
            item.stCentre = rec.stCentre;
            item.nGeomLineCount = static_cast<int32_t>(mv::familyCount(rec.stData, mv::kGeomLines));
            item.nPolyOrAreaCount = static_cast<int32_t>(
                mv::familyCount(rec.stData, kKindFamily[kind] == 0 ? mv::kAreas : mv::kPolyLines));
        }
    }
    if (records != nullptr) {
        *records = lv->astRec;
    }
    if (temporary) {
        dbl_m2dl_ReleaseAssociationID(handle);
    }
    return 0;
}

/* ---- Grids -------------------------------------------------------------------------------- */

int32_t map2ddata_GetSubMeshInfo(tagGMESHREC *rec, int32_t n)
{
    tagGMAPPARAMS *p = Params();
    if (rec == nullptr || p == nullptr) {
        return GMAP_FAIL;
    }
    // All grid fields are reset before anything can fail. Each error return below then leaves a
    // record that says no family has a grid, and the extractors fall back to visiting every
    // object.
    Gfree(rec->pSubMeshBuf);
    rec->pSubMeshBuf = nullptr;
    rec->pstSubMeshes = nullptr;
    rec->nGrid = 0;
    rec->nSubMeshCount = 0;
    std::memset(&rec->stSubAlloc, 0, sizeof(rec->stSubAlloc));
    rec->unNoGrid = (1u << mv::kFamilies) - 1;
    // The upper limit is tied to cellCount, which has 16 places a family, just enough for 4 x 4.
    if (n < 2 || n > 4) {
        return GMAP_FAIL;
    }
    const tagGMESHDATA &m = rec->stData;
    uint32_t counts[mv::kFamilies];
    uint64_t total = 0;
    uint32_t gridded = 0;
    for (int32_t f = 0; f < mv::kFamilies; ++f) {
        counts[f] = mv::familyCount(m, f);
        // Larger families are left out of the grid because the cell lists hold 16-bit indexes.
        // They stay flagged in unNoGrid and are walked in full.
        if (counts[f] <= GMAP_GRID_MAX_OBJECTS) {
            gridded |= 1u << f;
            total += counts[f];
        }
    }
    /* The scratch buffer keeps each object's cell range (four bytes). */
    const uint64_t scratchBytes = 4 * total;
    // The scratch buffer is kept in the shared parameters and replaced only when a mesh needs
    // more; 1000 objects need 4000 bytes. Its old contents are of no use, so it is freed before
    // the new allocation. After a failure its size is set to 0 to match the null pointer.
    if (scratchBytes > static_cast<uint64_t>(std::max(p->nScratchSize, 0))) {
        Gfree(p->pScratch);
        p->pScratch = Gmalloc(scratchBytes);
        p->nScratchSize = p->pScratch != nullptr ? static_cast<int32_t>(scratchBytes) : 0;
        if (p->pScratch == nullptr) {
            return GMAP_FAIL;
        }
    }
    auto *ranges = static_cast<uint8_t *>(p->pScratch);
    const Grid g = GridOf(*rec, n);
    const int32_t cells = n * n;
    uint32_t cellCount[mv::kFamilies][16] = {};
    // Running position over the gridded families in order. The filling loop further down must skip
    // the same families and walk in the same order, or it would read another object's cell range.
    uint64_t at = 0;
    for (int32_t f = 0; f < mv::kFamilies; ++f) {
        if ((gridded & (1u << f)) == 0) {
            continue;
        }
        for (uint32_t i = 0; i < counts[f]; ++i, ++at) {
            tagGRECT box{};
            ObjectBox(m, f, i, box);
            int32_t r[4];
            g.Range(box.left, box.top, box.right, box.bottom, r);
            uint8_t *q = ranges + 4 * at;
            for (int32_t k = 0; k < 4; ++k) {
                q[k] = static_cast<uint8_t>(r[k]);
            }
            // An object is counted in each cell its box touches. With n = 4, columns 1 to 2 and
            // rows 0 to 1 give cells 1, 2, 5 and 6, so four entries are needed for that one
            // object.
            for (int32_t row = r[2]; row <= r[3]; ++row) {
                for (int32_t col = r[0]; col <= r[1]; ++col) {
                    ++cellCount[f][row * n + col];
                }
            }
        }
    }
    /* Exactly what the cells need: the cell records and one 16-bit index per
     * object and cell it touches (each list rounded for the allocator). */
    uint64_t bytes = static_cast<uint64_t>(cells) * sizeof(tagGSUBMESH) + GMEM_ALIGN;
    for (int32_t f = 0; f < mv::kFamilies; ++f) {
        for (int32_t c = 0; c < cells; ++c) {
            bytes += (cellCount[f][c] * sizeof(uint16_t) + GMEM_ALIGN - 1) / GMEM_ALIGN * GMEM_ALIGN;
        }
    }
    void *buffer = bytes <= INT32_MAX ? Gmalloc(bytes) : nullptr;
    if (buffer == nullptr) {
        return GMAP_FAIL;  // kept without a grid: the extractors visit everything
    }
    rec->pSubMeshBuf = buffer;
    mem_SeqAllocator_Init(&rec->stSubAlloc, buffer, static_cast<uint32_t>(bytes));
    auto *subs = static_cast<tagGSUBMESH *>(
        mem_SeqAllocator_Malloc(&rec->stSubAlloc, static_cast<uint32_t>(cells * sizeof(tagGSUBMESH))));
    // The zeroes matter twice: anCount serves as the write position while the lists are filled,
    // and a cell that no object touches keeps a null list with a count of 0.
    std::memset(subs, 0, cells * sizeof(tagGSUBMESH));
    for (int32_t f = 0; f < mv::kFamilies; ++f) {
        for (int32_t c = 0; c < cells; ++c) {
            if (cellCount[f][c] != 0) {
                subs[c].apusList[f] = static_cast<uint16_t *>(
                    mem_SeqAllocator_Malloc(&rec->stSubAlloc, cellCount[f][c] * sizeof(uint16_t)));
            }
        }
    }
    at = 0;
    for (int32_t f = 0; f < mv::kFamilies; ++f) {
        if ((gridded & (1u << f)) == 0) {
            continue;
        }
        for (uint32_t i = 0; i < counts[f]; ++i, ++at) {
            const uint8_t *q = ranges + 4 * at;
            for (int32_t row = q[2]; row <= q[3]; ++row) {
                for (int32_t col = q[0]; col <= q[1]; ++col) {
                    tagGSUBMESH &s = subs[row * n + col];
                    // anCount ends up equal to the number counted in the first walk, which is the
                    // length the list was given. Indexes rise within each cell because i does.
                    s.apusList[f][s.anCount[f]++] = static_cast<uint16_t>(i);
                }
            }
        }
    }
    // The grid becomes visible to the extractors only here, when every list is complete.
    rec->pstSubMeshes = subs;
    rec->nGrid = n;
    rec->nSubMeshCount = cells;
    rec->unNoGrid = ~gridded & ((1u << mv::kFamilies) - 1);
    return 0;
}

/* ---- Fine road grid ----------------------------------------------------------------------- */

namespace {

/* A selection of roads over a small rectangle (the road queries' squares)
 * meets few of the roads listed in the cells of the n x n grid it touches.
 * A finer grid over the road boxes, made once per record, finds the roads
 * whose box meets the rectangle; they are taken in the order the cells of
 * the n x n grid give them (a road first in the first of its cells under the
 * rectangle, columns outer and rows inner, then by index), so the selection
 * is the same. */
struct RoadGrid {
    int64_t left = 0;
    int64_t bottom = 0;
    int64_t w = 1;
    int64_t h = 1;
    int32_t side = 0;
    // The roads of cell c are roads[start[c]] up to but not including roads[start[c + 1]]; the
    // extra last entry closes the final cell.
    std::vector<uint32_t> start;  /* side * side + 1 offsets into roads */
    std::vector<uint32_t> roads;  /* per cell, ascending */
    std::vector<uint32_t> wide;   /* roads over more than kWideCells cells, or without a box */
    std::vector<uint64_t> taken;  /* scratch of a selection: per n x n cell, a bit a road */
    std::vector<tagGRECT> boxes;  /* the roads' boxes and display levels, side by side for the walk */
    std::vector<uint8_t> levels;
};

/* About four roads a cell, at most 128 cells a side; a road over more than
 * kFineWide cells is listed apart. */
constexpr uint32_t kFineRoadsPerCell = 4;
// Together with four roads a cell this gives a side of sqrt(n / 4): 10,000 roads make 50 x 50
// cells, and the limit of 128 is reached at 65,536 roads.
constexpr int32_t kFineMaxSide = 128;
constexpr int64_t kFineWide = 64;

// The grid is a copy of data from the record's roads, so it must go when they do. FreeRec calls
// this before it wipes the pointer.
void FreeRoadGrid(tagGMESHREC &rec)
{
    delete static_cast<RoadGrid *>(rec.pRoadGrid);
    rec.pRoadGrid = nullptr;
}

// Gives first and last column, then first and last row, clamped to the grid. The side must be at
// least 1, as the clamp needs an upper bound that is not below 0; FineRoads checks this before
// calling.
void FineSpan(const RoadGrid &g, int64_t l, int64_t b, int64_t r, int64_t t, int32_t out[4])
{
    out[0] = static_cast<int32_t>(std::clamp<int64_t>((l - g.left) / g.w, 0, g.side - 1));
    out[1] = static_cast<int32_t>(std::clamp<int64_t>((r - g.left) / g.w, 0, g.side - 1));
    out[2] = static_cast<int32_t>(std::clamp<int64_t>((b - g.bottom) / g.h, 0, g.side - 1));
    out[3] = static_cast<int32_t>(std::clamp<int64_t>((t - g.bottom) / g.h, 0, g.side - 1));
}

// Built on the first small road selection of a record and kept until the record is freed. A null
// result makes the caller fall back to the n x n grid.
RoadGrid *RoadGridOf(tagGMESHREC &rec)
{
    if (rec.pRoadGrid != nullptr) {
        return static_cast<RoadGrid *>(rec.pRoadGrid);
    }
    const tagGMESHDATA &m = rec.stData;
    const uint32_t n = mv::familyCount(m, mv::kGeomLines);
    auto *g = new (std::nothrow) RoadGrid();
    if (g == nullptr) {
        return nullptr;
    }
    int64_t l = INT64_MAX, b = INT64_MAX, r = INT64_MIN, t = INT64_MIN;
    // Boxes turned inside out would spoil the bounds and have no cell range, so such roads are
    // left out of both and go on the wide list instead.
    auto valid = [](const tagGRECT &x) { return x.left <= x.right && x.bottom <= x.top; };
    g->boxes.resize(n);
    g->levels.resize(n);
    for (uint32_t i = 0; i < n; ++i) {
        const tagGMESHLINE &road = m.pstRoads[i];
        g->boxes[i] = road.stRect;
        g->levels[i] = mv::displayLevel(road.pucNibbles, road.usCount);
        const tagGRECT &x = road.stRect;
        if (valid(x)) {
            l = std::min<int64_t>(l, x.left);
            b = std::min<int64_t>(b, x.bottom);
            r = std::max<int64_t>(r, x.right);
            t = std::max<int64_t>(t, x.top);
        }
    }
    // l keeps its starting maximum when no valid box was found, so this test separates a usable
    // grid from none.
    if (l <= r) {
        g->side = static_cast<int32_t>(
            std::clamp<double>(std::sqrt(static_cast<double>(n) / kFineRoadsPerCell), 1.0, kFineMaxSide));
        g->left = l;
        g->bottom = b;
        // Adding 1 keeps the far edge inside the last cell: for a width of 1000 and a side of 4
        // the step is 251, and 1000 / 251 is 3. It also keeps the step above 0 for a zero width.
        g->w = std::max<int64_t>(1, (r - l) / g->side + 1);
        g->h = std::max<int64_t>(1, (t - b) / g->side + 1);
        const size_t cells = static_cast<size_t>(g->side) * static_cast<size_t>(g->side);
        g->start.assign(cells + 1, 0);
        // The first pass counts the entries of each cell and the second writes them, so roads can
        // be sized exactly once in between.
        for (int pass = 0; pass < 2; ++pass) {
            for (uint32_t i = 0; i < n; ++i) {
                const tagGRECT &x = m.pstRoads[i].stRect;
                int32_t c[4] = {0, 0, 0, 0};
                if (valid(x)) {
                    FineSpan(*g, x.left, x.bottom, x.right, x.top, c);
                }
                // A road over 8 x 8 = 64 cells is still listed in each of them; one over 9 x 8 =
                // 72 goes on the wide list, which every selection visits. The list is filled in
                // the first pass only, or its roads would appear twice.
                if (!valid(x) || int64_t{c[1] - c[0] + 1} * (c[3] - c[2] + 1) > kFineWide) {
                    if (pass == 0) g->wide.push_back(i);
                    continue;
                }
                for (int32_t row = c[2]; row <= c[3]; ++row) {
                    for (int32_t col = c[0]; col <= c[1]; ++col) {
                        const size_t cell = static_cast<size_t>(row) * g->side + col;
                        if (pass == 0) {
                            // Counting one place further on lets the running sum below turn the
                            // counts straight into start offsets.
                            ++g->start[cell + 1];
                        } else {
                            g->roads[g->start[cell]++] = i;
                        }
                    }
                }
            }
            if (pass == 0) {
                for (size_t c = 0; c < cells; ++c) g->start[c + 1] += g->start[c];
                g->roads.assign(g->start[cells], 0);
            } else {
                // Filling moved each start on to the end of its cell, which is the start of the
                // next, so shifting by one restores them. Counts 2, 0, 3 give starts 0, 2, 2, 5;
                // after filling they read 2, 2, 5, 5, and the shift brings back 0, 2, 2, 5.
                for (size_t c = cells; c > 0; --c) g->start[c] = g->start[c - 1];
                g->start[0] = 0;
            }
        }
    } else {
        for (uint32_t i = 0; i < n; ++i) g->wide.push_back(i);
    }
    rec.pRoadGrid = g;
    return g;
}

}  // namespace

/* ---- Extraction --------------------------------------------------------------------------- */

namespace {

// State of one selection as it runs over several meshes and families. n is not reset between
// meshes, so GMAP_SELECT_MAX limits the whole selection and not each mesh.
struct Extract {
    tagGMAPOBJ *o = nullptr;
    tagGMAPSELITEM *items = nullptr;
    int32_t n = 0;
    const tagGRECT *q = nullptr;
    int32_t scaleValue = 0;
    int32_t cls = 15;
    int32_t poiBit = 0;
    bool Full() const { return n >= GMAP_SELECT_MAX; }
};

/* Whether object i of a family enters the selection (before its bit). */
bool Accept(const Extract &x, const tagGMESHDATA &m, int32_t family, uint32_t i)
{
    const tagGMAPPARAMS *p = Params();
    if (family == mv::kPoints) {
        const tagGMESHPOINT &pt = m.pstPoints[i];
        const tagGRECT &q = *x.q;
        if (pt.x < q.left || pt.x > q.right || pt.y < q.bottom || pt.y > q.top) {
            return false;
        }
        // The POI's scale bit is required above scale 500 or when no class mask is set. At 500 and
        // below with a class mask, the type rules of map2ddata_GetPoiShowFlag decide, so a POI can
        // appear without its scale bit.
        if ((x.scaleValue > 500 || p->nPoiClassMask == 0) && (pt.usMask & x.poiBit) == 0) {
            return false;
        }
        return map2ddata_GetPoiShowFlag(pt.unType, pt.usMask, x.scaleValue, x.poiBit) != 0;
    }
    tagGRECT box{};
    ObjectBox(m, family, i, box);
    if (!Overlaps(box, *x.q)) {
        return false;
    }
    uint8_t level = 0;
    if (family == mv::kAreas) {
        level = mv::displayLevel(m.pstAreas[i].pucNibbles, m.pstAreas[i].unCount);
    } else {
        const tagGMESHLINE &l = family == mv::kGeomLines ? m.pstRoads[i] : m.pstLines[i];
        level = mv::displayLevel(l.pucNibbles, l.usCount);
    }
    return navi::roadcodes::sceneShownAt(level, x.cls);
}

/* The roads of a small selection through the fine grid (see RoadGrid), in
 * the order of the n x n grid's cells; false when the rectangle is not small
 * for the fine grid (or it could not be made). */
template <typename Add>
bool FineRoads(Extract &x, tagGMESHREC &rec, uint32_t count, Add &add)
{
    RoadGrid *fg = RoadGridOf(rec);
    if (fg == nullptr) {
        return false;
    }
    const tagGRECT &q = *x.q;
    // An empty cell range makes the loop over cells run zero times.
    int32_t f[4] = {0, -1, 0, -1};  /* no cell (every road box inside out): the wide list only */
    if (fg->side > 0) {
        FineSpan(*fg, q.left, q.bottom, q.right, q.top, f);
        // The fine grid is used for at most a quarter of its cells. With a side of 50, a span of
        // 25 x 25 = 625 cells is accepted and 26 x 25 = 650 is refused. Nothing has been added
        // yet, so the caller can start over with the n x n grid.
        if (int64_t{f[1] - f[0] + 1} * (f[3] - f[2] + 1) * 4 > int64_t{fg->side} * fg->side) {
            return false;
        }
    }
    const Grid g = GridOf(rec, rec.nGrid);
    int32_t r[4];
    g.Range(q.left, q.top, q.right, q.bottom, r);
    /* Per n x n cell under the rectangle (columns outer, rows inner), the
     * roads taken first in it, a bit each: read out in that order. */
    const int32_t rows = r[3] - r[2] + 1;
    const size_t cells = static_cast<size_t>(r[1] - r[0] + 1) * static_cast<size_t>(rows);
    const size_t words = (static_cast<size_t>(count) + 63) / 64;
    std::vector<uint64_t> &bits = fg->taken;
    // One row of bits per cell under the rectangle, with a 64-bit word for each 64 roads. The
    // vector stays with the grid, so its memory is reused by the next selection.
    bits.assign(cells * words, 0);
    uint8_t *taken = g_pstMapParams->aucTaken;
    std::memset(taken, 0, (count + 7) / 8);
    auto visit = [&](uint32_t i) {
        const uint8_t bit = static_cast<uint8_t>(0x80u >> (i & 7u));
        if (i >= count || (taken[i / 8] & bit) != 0) {
            return;
        }
        // Marked before the tests, since a road met again in another fine cell would get the same
        // answer.
        taken[i / 8] |= bit;
        /* Accept for a road: its box meets the rectangle, it is shown at the scale class. */
        const tagGRECT &box = fg->boxes[i];
        if (!Overlaps(box, q) || !navi::roadcodes::sceneShownAt(fg->levels[i], x.cls)) {
            return;
        }
        int32_t c[4];
        g.Range(box.left, box.top, box.right, box.bottom, c);
        // The larger of the two first columns and of the two first rows gives the first cell that
        // the road and the rectangle share. A road in columns 0 to 2 under a rectangle over
        // columns 1 to 3 is filed in column 1, where the n x n walk would meet it first.
        const int32_t col = std::max(c[0], r[0]);
        const int32_t row = std::max(c[2], r[2]);
        if (col > std::min(c[1], r[1]) || row > std::min(c[3], r[3])) {
            return;  /* in no cell under the rectangle (a box turned inside out) */
        }
        // Cells are numbered down each column: with 2 rows, the second column and second row give
        // 1 * 2 + 1 = 3. Reading the bits in rising order then repeats the columns-outer order.
        const size_t cell = static_cast<size_t>(col - r[0]) * static_cast<size_t>(rows) + static_cast<size_t>(row - r[2]);
        bits[cell * words + i / 64] |= uint64_t{1} << (i % 64);
    };
    for (int32_t row = f[2]; row <= f[3]; ++row) {
        const size_t first = static_cast<size_t>(row) * fg->side;
        // Neighbouring columns of a row lie next to each other in roads, so one range from the
        // first column's start to the last column's end covers them all.
        for (uint32_t k = fg->start[first + f[0]]; k < fg->start[first + f[1] + 1]; ++k) {
            visit(fg->roads[k]);
        }
    }
    for (const uint32_t i : fg->wide) {
        visit(i);
    }
    // Clearing the lowest set bit each round yields the roads of a cell by rising index. With 2
    // words a cell, word 3 belongs to cell 1, and its bit 5 stands for road 1 * 64 + 5 = 69.
    for (size_t w = 0; w < cells * words; ++w) {
        for (uint64_t word = bits[w]; word != 0; word &= word - 1) {
            add(static_cast<uint32_t>((w % words) * 64 + static_cast<size_t>(std::countr_zero(word))));
        }
    }
    return true;
}

/* Visits one family of a mesh record: the cells under the query (columns
 * outer, rows inner) or, without a grid, every object once. */
void VisitFamily(Extract &x, tagGMESHREC &rec, int32_t recordIndex, const tagGVAEOBJECTID &key, int32_t family,
                 int32_t &selected)
{
    const tagGMESHDATA &m = rec.stData;
    const uint32_t count = mv::familyCount(m, family);
    if (count == 0 || x.Full()) {
        return;
    }
    const int32_t poly = family == mv::kGeomLines ? 0 : 1;
    // Appends one object to the map object's build buffer. The item keeps the record's index and
    // the object's index instead of pointers, so it can be resolved only while that record stays
    // loaded.
    auto add = [&](uint32_t i) {
        if (x.Full()) {
            return;
        }
        tagGMAPSELITEM &s = x.items[x.n++];
        s.u8LayerID = key.u8LayerID;
        s.u8Spare = 0;
        s.u16AdareaID = key.u16AdareaID;
        s.unMeshID = key.unMeshID;
        s.nObject = static_cast<int32_t>(i);
        s.nRecord = recordIndex;
        s.nPoly = poly;
        s.nReserved = 0;
        ++selected;
    };
    // All three conditions are needed: a grid may be missing altogether, or exist for some
    // families while this one was too large for it.
    const bool gridded = rec.pstSubMeshes != nullptr && rec.nGrid >= 2 && (rec.unNoGrid & (1u << family)) == 0;
    if (!gridded) {
        for (uint32_t i = 0; i < count && !x.Full(); ++i) {
            if (Accept(x, m, family, i)) {
                add(i);
            }
        }
        return;
    }
    if (family == mv::kGeomLines && FineRoads(x, rec, count, add)) {
        return;
    }
    /* One bit per object of the family (at most 65,536 with a grid). */
    uint8_t *taken = g_pstMapParams->aucTaken;
    // aucTaken is shared by all selections, so it has to be cleared for this family before use.
    // Without it an object listed in several cells would be added once per cell.
    std::memset(taken, 0, (count + 7) / 8);
    const Grid g = GridOf(rec, rec.nGrid);
    int32_t r[4];
    g.Range(x.q->left, x.q->top, x.q->right, x.q->bottom, r);
    for (int32_t col = r[0]; col <= r[1] && !x.Full(); ++col) {
        for (int32_t row = r[2]; row <= r[3] && !x.Full(); ++row) {
            // The same row-times-width numbering as in map2ddata_GetSubMeshInfo; changing one
            // without the other would read the wrong cells.
            const tagGSUBMESH &cell = rec.pstSubMeshes[row * rec.nGrid + col];
            for (int32_t k = 0; k < cell.anCount[family] && !x.Full(); ++k) {
                const uint32_t i = cell.apusList[family][k];
                const uint8_t bit = static_cast<uint8_t>(0x80u >> (i & 7u));
                if (i >= count || (taken[i / 8] & bit) != 0) {
                    continue;
                }
                // A rejected object is not marked, so it is tested again in the next cell that
                // lists it, with the same result. Only added objects need the mark.
                if (!Accept(x, m, family, i)) {
                    continue;
                }
                taken[i / 8] |= bit;
                add(i);
            }
        }
    }
}

// Runs the chosen families over each loaded mesh of the view and returns the number of items. They
// are written from the start of the map object's pBuildBuf, so each run overwrites the previous
// selection.
int32_t Run(int32_t extractorFamily, const tagGRECT *rect, tagGMESHREC *records, const tagGMESHLISTITEM *list,
            tagGMESHVIEW *view, void *mapObj)
{
    tagGMAPOBJ *o = scene_Obj(mapObj);
    if (o == nullptr || g_pstMapParams == nullptr || rect == nullptr || records == nullptr || list == nullptr ||
        view == nullptr || o->pBuildBuf == nullptr) {
        return 0;
    }
    Extract x;
    x.o = o;
    x.items = static_cast<tagGMAPSELITEM *>(o->pBuildBuf);
    x.q = rect;
    x.scaleValue = view->nScaleValue;
    x.cls = map2ddata_GetScaleClass(view->nScaleValue);
    x.poiBit = map2ddata_GetPoiScaleBit(x.cls);
    for (int32_t k = 0; k < view->nMeshCount && k < GMAP_MESHES_PER_REQUEST; ++k) {
        tagGMESHVIEWITEM &item = view->astItems[k];
        item.nSelected = 0;
        const int32_t r = list[k].nRecord;
        // A mesh without a record or data is passed over, with nothing selected and its nObjTotal
        // left as loading set it.
        if (r < 0 || r >= GMAP_LEVEL_RECORDS || !mv::hasData(records[r].stData)) {
            continue;
        }
        tagGMESHREC &rec = records[r];
        int32_t families[2] = {-1, -1};
        switch (extractorFamily) {
        case GMAP_FAMILY_AREAS: families[0] = mv::kAreas; break;
        case GMAP_FAMILY_LINES:
            // Poly lines come before geometry lines within a mesh, and when the buffer fills up it
            // is the later ones that are lost.
            families[0] = mv::kPolyLines;
            families[1] = mv::kGeomLines;
            break;
        case GMAP_FAMILY_GEOMLINES: families[0] = mv::kGeomLines; break;
        case GMAP_FAMILY_POLYLINES: families[0] = mv::kPolyLines; break;
        default: families[0] = mv::kPoints; break;
        }
        int64_t total = 0;
        int32_t selected = 0;
        for (int32_t f : families) {
            if (f >= 0) {
                total += mv::familyCount(rec.stData, f);
                VisitFamily(x, rec, r, item.stKey, f, selected);
            }
        }
        // The total counts what the mesh holds, even when the buffer was already full, so it can
        // be larger than the number selected.
        item.nObjTotal = static_cast<int32_t>(std::min<int64_t>(total, INT32_MAX));
        item.nSelected = selected;
    }
    return x.n;
}

}  // namespace

int32_t map2ddata_GetAreaObj(const tagGRECT *rect, tagGMESHREC *records, const tagGMESHLISTITEM *list,
                             tagGMESHVIEW *view, void *mapObj)
{
    return Run(GMAP_FAMILY_AREAS, rect, records, list, view, mapObj);
}

int32_t map2ddata_GetLineObj(int32_t family, const tagGRECT *rect, tagGMESHREC *records,
                             const tagGMESHLISTITEM *list, tagGMESHVIEW *view, void *mapObj)
{
    // Another family number would make Run pick areas or points, so it is refused here.
    if (family < GMAP_FAMILY_LINES || family > GMAP_FAMILY_POLYLINES) {
        return 0;
    }
    return Run(family, rect, records, list, view, mapObj);
}

int32_t map2ddata_GetPointObj(const tagGRECT *rect, tagGMESHREC *records, const tagGMESHLISTITEM *list,
                              tagGMESHVIEW *view, void *mapObj)
{
    return Run(GMAP_FAMILY_POINTS, rect, records, list, view, mapObj);
}

namespace {

// Loads the meshes and runs the extractor of the kind. The list lives only for this call; what
// remains is the view, the items in the build buffer and the index base in records.
int32_t Select(int32_t kind, const tagGRECT &rect, tagGMESHREC **records, tagGMAPOBJ *o, tagGMESHVIEW *view)
{
    tagGMESHLISTITEM list[GMAP_MESHES_PER_REQUEST];
    tagGMESHREC *recs = nullptr;
    int32_t n = 0;
    if (map2ddata_LoadMapData(kind, view, &rect, list, &recs) == 0 && view->nMeshCount > 0) {
        const int32_t family = kKindFamily[kind];
        if (family == GMAP_FAMILY_AREAS) {
            n = map2ddata_GetAreaObj(&rect, recs, list, view, o);
        } else if (family == GMAP_FAMILY_POINTS) {
            n = map2ddata_GetPointObj(&rect, recs, list, view, o);
        } else {
            n = map2ddata_GetLineObj(family, &rect, recs, list, view, o);
        }
    }
    if (records != nullptr) {
        *records = recs;
    }
    // Written even when loading failed, with a count of 0, so the remembered selection matches the
    // state of the latest attempt.
    o->stModule.nLastSelKind = kind;
    o->stModule.nLastSelCount = n;
    o->stModule.stLastView = *view;
    return n;
}

}  // namespace

int32_t map2ddata_GetDataByObj(int32_t kind, void *mapObj, tagGMESHREC **records, tagGMESHVIEW *view)
{
    tagGMAPOBJ *o = scene_Obj(mapObj);
    if (records != nullptr) {
        *records = nullptr;
    }
    // A kind that has no request at this scale ends here with 0, before Select runs, so the
    // remembered last selection stays that of the earlier call.
    if (o == nullptr || view == nullptr || g_pstMapParams == nullptr || map2ddata_Parse(kind, o, view) != 0) {
        return 0;
    }
    tagGRECT rect = o->stMapRect;
    // Points just outside the view are taken in as well, up to nClipMargin on each side. The
    // limits are worked out in 64 bits and cut to the 32-bit range, so a view near the edge cannot
    // wrap round.
    if (kind == GMAP_KIND_POINTS) {
        const int64_t m = o->nClipMargin;
        rect = {static_cast<int32_t>(std::max<int64_t>(rect.left - m, INT32_MIN)),
                static_cast<int32_t>(std::min<int64_t>(rect.top + m, INT32_MAX)),
                static_cast<int32_t>(std::min<int64_t>(rect.right + m, INT32_MAX)),
                static_cast<int32_t>(std::max<int64_t>(rect.bottom - m, INT32_MIN))};
    } else if (kind == GMAP_KIND_ROUNDABOUT) {
        // Twice the view's width is added on each side: a view from 0 to 1000 is searched from
        // -2000 to 3000. The same amount, taken from the width, is added above and below.
        const int64_t w = 2 * (int64_t{rect.right} - rect.left);
        rect = {static_cast<int32_t>(std::max<int64_t>(rect.left - w, INT32_MIN)),
                static_cast<int32_t>(std::min<int64_t>(rect.top + w, INT32_MAX)),
                static_cast<int32_t>(std::min<int64_t>(rect.right + w, INT32_MAX)),
                static_cast<int32_t>(std::max<int64_t>(rect.bottom - w, INT32_MIN))};
    }
    return Select(kind, rect, records, o, view);
}

int32_t map2ddata_GetDataByRect(int32_t kind, const tagGRECT *rect, tagGMESHREC **records, void *mapObj,
                                tagGMESHVIEW *view)
{
    tagGMAPOBJ *o = scene_Obj(mapObj);
    if (records != nullptr) {
        *records = nullptr;
    }
    if (o == nullptr || rect == nullptr || view == nullptr || g_pstMapParams == nullptr || kind < 0 ||
        kind >= GMAP_KINDS) {
        return 0;
    }
    // This path does not go through map2ddata_Parse: the scale and level are fixed here, and the
    // map object's own scale plays no part.
    view->nScaleValue = kQueryScale;
    view->nLevel = 4;
    view->nMeshCount = 0;
    return Select(kind, *rect, records, o, view);
}

/* ---- Freeing and ageing -------------------------------------------------------------------- */

int32_t map2ddata_FreeMesh(int32_t level, int32_t index)
{
    tagGMESHLEVEL *lv = Level(level);
    if (lv == nullptr || index < 0 || index >= GMAP_LEVEL_RECORDS) {
        return GMAP_FAIL;
    }
    FreeRec(lv->astRec[index]);
    return 0;
}

void map2ddata_FreeAllMesh(void)
{
    tagGMAPPARAMS *p = Params();
    if (p == nullptr) {
        return;
    }
    for (tagGMESHLEVEL &lv : p->astLevels) {
        for (tagGMESHREC &rec : lv.astRec) {
            FreeRec(rec);
        }
        lv.nCount = 0;
    }
    // Each FreeRec has already subtracted its share; the counter is set to 0 once more so that no
    // rounding from the capped sizes can remain.
    p->nMeshMemSize = 0;
}

namespace {

/* One level's ageing; with floor > 0 the pass stops once floor or fewer
 * records remain alive. */
void AgeLevel(tagGMESHLEVEL &lv, int32_t limit, int32_t decrement, int32_t floor, int32_t *live)
{
    tagGMAPPARAMS *p = Params();
    for (int32_t r = 0; r < lv.nCount; ++r) {
        tagGMESHREC &rec = lv.astRec[r];
        // Empty records and those with a lifetime at or above the limit keep their value. The
        // latter do not take part until something else lowers them under it.
        if (rec.nTTL <= 0 || rec.nTTL >= limit) {
            continue;
        }
        rec.nTTL -= decrement;
        if (rec.nTTL > 0) {
            continue;
        }
        FreeRec(rec);
        if (live != nullptr) {
            --*live;
        }
        // Checked only after a record was freed. Once memory is below the cap, a pass therefore
        // frees at most one record of a level and leaves the lifetimes of the records after it
        // untouched.
        if (p->nMeshMemSize < s_nMemCap || (floor > 0 && live != nullptr && *live <= floor)) {
            return;
        }
    }
}

}  // namespace

void map2ddata_FreeInVaildMesh(int32_t mode, int32_t decrement)
{
    tagGMAPPARAMS *p = Params();
    if (p == nullptr) {
        return;
    }
    const int32_t limit = mode == 1 ? kAgeLimitFrame : kAgeLimitPressure;
    // Order decides what goes first under pressure: levels 1 to 3, then level 4, and the
    // background level last.
    for (int32_t level : {1, 2, 3}) {
        AgeLevel(p->astLevels[level - 1], limit, decrement, 0, nullptr);
    }
    tagGMESHLEVEL &l4 = p->astLevels[3];
    int32_t live = 0;
    for (int32_t r = 0; r < l4.nCount; ++r) {
        live += l4.astRec[r].nTTL > 0 ? 1 : 0;
    }
    // The first pass over level 4 stops when four live records are left. The second runs only if
    // memory is still at the cap, and may then take those four as well; in that case a record can
    // lose the decrement twice in one call.
    if (live > kLevel4Floor) {
        AgeLevel(l4, limit, decrement, kLevel4Floor, &live);
    }
    if (p->nMeshMemSize >= s_nMemCap && live <= kLevel4Floor) {
        AgeLevel(l4, limit, decrement, 0, &live);
    }
    AgeLevel(p->astLevels[GMAP_LEVEL_BACKGROUND - 1], limit, decrement, 0, nullptr);
    if (mode == 1) {
        // Expired slots are cut from the end only, since selections name records by index and the
        // others must not move. Mode 0 leaves the counts alone: it also runs in the middle of
        // map2ddata_LoadMapData, whose loops use a count read earlier.
        for (tagGMESHLEVEL &lv : p->astLevels) {
            while (lv.nCount > 0 && lv.astRec[lv.nCount - 1].nTTL < 1) {
                FreeRec(lv.astRec[lv.nCount - 1]);
                --lv.nCount;
            }
        }
    }
}

void map2ddata_ControlMapMesh(void)
{
    tagGMAPPARAMS *p = Params();
    // Gives up after eight passes, so memory can still be at or above the cap on return when the
    // remaining lifetimes are not eligible for ageing.
    for (int32_t pass = 0; p != nullptr && pass < kControlPasses && p->nMeshMemSize >= s_nMemCap; ++pass) {
        map2ddata_FreeInVaildMesh(0, kControlDecrement);
    }
}

void map2ddata_InitMesh(void)
{
    tagGMAPPARAMS *p = Params();
    if (p == nullptr) {
        return;
    }
    for (tagGMESHLEVEL &lv : p->astLevels) {
        for (tagGMESHREC &rec : lv.astRec) {
            // Drops the bits outside kStateMask and keeps the state that FreeRec looks at.
            rec.stData.unSource &= mv::kStateMask;
        }
    }
}

int32_t map2ddata_FreeMeshByAdcode(const tagGADMINCODE *city)
{
    tagGMAPPARAMS *p = Params();
    if (p == nullptr || city == nullptr) {
        return 0;
    }
    int32_t freed = 0;
    // Level 1 and the background level are not searched, so their meshes stay cached when a city
    // is freed.
    for (int32_t level : {2, 3, 4}) {
        for (tagGMESHREC &rec : p->astLevels[level - 1].astRec) {
            if (rec.nTTL <= 0 && rec.stData.pBlock == nullptr) {
                continue;
            }
            tagGADMINCODE codes[kCityCodes];
            const int32_t n = std::clamp(dbl_GetADCodeByWorldMeshID(&rec.stData.stKey, kCityCodes, codes), 0,
                                         kCityCodes);
            for (int32_t k = 0; k < n; ++k) {
                if (codes[k].lCountryCode == city->lCountryCode && codes[k].lAdminCode == city->lAdminCode) {
                    // The key is gone after this call, so the loop over the codes must end at the
                    // first match; it also keeps a mesh with several matching areas from being
                    // counted twice.
                    FreeRec(rec);
                    ++freed;
                    break;
                }
            }
        }
    }
    return freed;
}

// Passes the city to each open map handle and to the picture handle, then drops the cached meshes
// of that city. Returns 1 when at least one mesh was freed.
int32_t map2d_CheckHandID(const tagGADMINCODE *city)
{
    tagGMAPPARAMS *p = Params();
    if (p == nullptr || city == nullptr) {
        return 0;
    }
    for (void *handle : p->apMapHandle) {
        if (handle != nullptr) {
            dbl_m2dl_IsCloseFile(handle, city);
        }
    }
    if (p->nPicHandle != 0) {
        dbl_imgl_IsCloseFile(p->nPicHandle, city);
    }
    return map2ddata_FreeMeshByAdcode(city) > 0 ? 1 : 0;
}

int32_t map2ddata_NotifyMeshUpdated(const tagGVAEOBJECTID *key, int32_t kind)
{
    tagGMAPPARAMS *p = Params();
    if (key == nullptr) {
        return 0;
    }
    // A kind other than 0 goes to traffic and leaves the mesh cache alone.
    if (kind != 0) {
        traf_NotifyTmcUpdated(key);
        return 0;
    }
    if (p == nullptr) {
        return 0;
    }
    for (tagGMESHLEVEL &lv : p->astLevels) {
        for (tagGMESHREC &rec : lv.astRec) {
            if ((rec.nTTL > 0 || rec.stData.pBlock != nullptr) && SameMesh(rec.stData.stKey, *key)) {
                // The search ends at the first match, relying on a mesh being cached once. Loading
                // keeps to that by looking for the key before it reads.
                FreeRec(rec);
                return 0;
            }
        }
    }
    return 0;
}

int32_t map2ddata_GetMeshDataById(const tagGVAEOBJECTID *key, tagGMESHDATA **mesh)
{
    if (mesh != nullptr) {
        *mesh = nullptr;
    }
    tagGMESHLEVEL *lv = key != nullptr ? Level(key->u8LayerID) : nullptr;
    if (lv == nullptr || mesh == nullptr) {
        return GMAP_FAIL;
    }
    // Looks through the cache and does not load. The result points into the record and is good
    // only until that record is freed; the lookup neither marks it as touched nor renews its
    // lifetime.
    for (tagGMESHREC &rec : lv->astRec) {
        if (mv::hasData(rec.stData) && SameMesh(rec.stData.stKey, *key)) {
            *mesh = &rec.stData;
            return 0;
        }
    }
    return GMAP_FAIL;
}

int32_t map2ddata_GetAvoidWorldID(const void *records, int32_t count, tagGMAPAVOIDITEM *out)
{
    if (out == nullptr || records == nullptr || count <= 0) {
        return 0;
    }
    count = std::min(count, GMAP_AVOID_MAX);
    // Entries that cannot be resolved stay zero at their own position, so out[k] still belongs to
    // record k. The returned count is the number of records handled, not the number resolved.
    std::memset(out, 0, static_cast<size_t>(count) * sizeof(*out));
    const auto *bytes = static_cast<const uint8_t *>(records);
    for (int32_t k = 0; k < count; ++k) {
        tagGVAEOBJECTID id;
        // Copied byte by byte because the id lies at an offset inside a packed record and may not
        // be aligned for direct access.
        std::memcpy(&id, bytes + static_cast<size_t>(k) * GMAP_AVOID_RECORD + GMAP_AVOID_ID_OFFSET, sizeof(id));
        tagGVAEOBJECTID world = id;
        if (id.u16AdareaID != 0) {
            /* The reader writes a whole 12-byte key. */
            tagGVAEOBJECTID converted{};
            if (dbl_m2dl_GetWorldMeshIDByAreaMeshID(&id, &converted) != 0) {
                continue;
            }
            /* A world mesh key names no admin area. */
            world = converted;
            world.u16AdareaID = 0;
            // The conversion yields a mesh key, so the object id is put back from the original.
            world.unObjectID = id.unObjectID;
        }
        tagGMESHDATA *mesh = nullptr;
        if (map2ddata_GetMeshDataById(&world, &mesh) != 0) {
            continue;
        }
        out[k].stKey = world;
        // The final key carries the lookup's result for the original id in place of the object id.
        // The mesh has to be cached already for this step to be reached.
        out[k].stKey.unObjectID = static_cast<uint32_t>(dbl_m2dl_GetRoadIdxByPackID(mesh, &id));
    }
    return count;
}

/* ---- POIs --------------------------------------------------------------------------------- */

int32_t map2ddata_GetPoiShowFlag(uint32_t type, int32_t mask, int32_t scaleValue, int32_t scaleBit)
{
    const tagGMAPPARAMS *p = Params();
    if (p == nullptr) {
        return 0;
    }
    // Only the low 24 bits hold the type used by the rules; anything above them is dropped.
    const uint32_t t = type & 0xFFFFFFu;
    const uint8_t flags = p->cPoiFlags;
    if ((flags & kNoPois) != 0) {
        return 0;
    }
    // Place types depend on their scale bit alone. They are tested before kPlacesOnly and before
    // the class mask, so neither can hide them.
    if (std::find(std::begin(kPlaceTypes), std::end(kPlaceTypes), t) != std::end(kPlaceTypes)) {
        return (mask & scaleBit) != 0 ? 1 : 0;
    }
    if ((flags & kPlacesOnly) != 0) {
        return 0;
    }
    // Returns 1 without looking at the POI's scale bit. Accept has tested that bit already for
    // just these two cases; another caller has to do the same.
    if (scaleValue > 500 || p->nPoiClassMask == 0) {
        return 1;
    }
    if (t < 10000) {
        return (mask & scaleBit) != 0 ? 1 : 0;
    }
    const uint32_t bits = static_cast<uint32_t>(p->nPoiClassMask);
    auto has = [bits](int32_t b) { return (bits & (1u << b)) != 0; };
    auto in = [t](uint32_t lo, uint32_t hi) { return t >= lo && t <= hi; };
    bool shown = false;
    // The leading digits choose the group and the mask bits decide within it: 60150 / 10000 is 6,
    // and 60150 lies in 60100 to 60199, so bit 3 decides. Type 80302 falls in group 8 and depends
    // on bit 7.
    switch (t / 10000) {
    case 1: shown = has(0) && in(10100, 10199); break;
    case 2:
    case 3: shown = has(1); break;
    case 5: shown = has(2); break;
    case 6: shown = (has(3) && in(60100, 60199)) || (has(4) && in(60400, 60499)); break;
    case 8:
        shown = (has(5) && in(80100, 80199)) || (has(6) && in(80200, 80299)) || (has(7) && t == 80302) ||
                (has(8) && t == 80601);
        break;
    case 9: shown = has(9); break;
    case 10: shown = has(10); break;
    case 11: shown = has(11); break;
    case 14: shown = has(12) && in(141200, 141299); break;
    case 15: shown = has(13) && in(150900, 150999); break;
    case 16: shown = has(14) && (in(160100, 160199) || in(160300, 160399)); break;
    case 20: shown = has(15) && t == 200300; break;
    // Groups not listed are hidden while a class mask is in use. This includes 190101, which is
    // group 19 and not among the place types.
    default: shown = false; break;
    }
    return shown ? 1 : 0;
}

int32_t map2ddata_GetPoiControlFlag(uint32_t type)
{
    const tagGMAPPARAMS *p = Params();
    if (p == nullptr) {
        return 0;
    }
    const uint32_t t = type & 0xFFFFFFu;
    // With both this bit and a control-only bit set, the place list decides. With none of the
    // three bits set the answer is 0 for every type.
    if ((p->cPoiFlags & kPlacesOnly) != 0) {
        return std::find(std::begin(kPlaceTypes), std::end(kPlaceTypes), t) != std::end(kPlaceTypes) ? 1 : 0;
    }
    if ((p->cPoiFlags & (kPoiTextsControlOnly | kPoiIconsControlOnly)) != 0) {
        return std::find(std::begin(kControlTypes), std::end(kControlTypes), t) != std::end(kControlTypes) ? 1 : 0;
    }
    return 0;
}

/* ---- Statistics and cap ------------------------------------------------------------------------ */

void map2ddata_GetCacheStats(int32_t *meshes, int32_t *bytes, int32_t *reads)
{
    const tagGMAPPARAMS *p = Params();
    int32_t n = 0;
    if (p != nullptr) {
        for (const tagGMESHLEVEL &lv : p->astLevels) {
            for (const tagGMESHREC &rec : lv.astRec) {
                // Counts slots that hold data over the whole table. The number of reads reported
                // below is of attempts, so failed reads are included.
                n += mv::hasData(rec.stData) ? 1 : 0;
            }
        }
    }
    if (meshes != nullptr) {
        *meshes = n;
    }
    if (bytes != nullptr) {
        *bytes = p != nullptr ? p->nMeshMemSize : 0;
    }
    if (reads != nullptr) {
        *reads = s_nReads;
    }
}


int32_t map2ddata_GetMemCap(void) { return s_nMemCap; }

// A value of 0 or less restores the default cap. Nothing is freed here; a lower cap takes effect
// at the next load or ageing call.
void map2ddata_SetMemCap(int32_t bytes) { s_nMemCap = bytes > 0 ? bytes : GMAP_MESHMEM_CAP; }

/* ---- Ids ------------------------------------------------------------------------------------------- */

int32_t map2ddata_MeshIdJudge(const tagGVAEOBJECTID *a, const tagGVAEOBJECTID *b)
{
    // Stricter than the cache's own comparison, because the second byte with the scale class must
    // match too. A null key on either side gives 0.
    return a != nullptr && b != nullptr && SameMesh(*a, *b) && a->u8Rev == b->u8Rev ? 1 : 0;
}

int32_t map2ddata_ObjIdJudge(const tagGVAEOBJECTID *a, const tagGVAEOBJECTID *b)
{
    return map2ddata_MeshIdJudge(a, b) != 0 && a->unObjectID == b->unObjectID ? 1 : 0;
}

int32_t map2ddata_GetPoiOriId(void *mapObj, int32_t index, tagGVAEOBJECTID *out)
{
    const tagGMAPOBJ *o = scene_Obj(mapObj);
    tagGMAPPARAMS *p = Params();
    if (o == nullptr || p == nullptr || out == nullptr || index < 0 ||
        scene_Trunc(o->fScaleValue) > kLevel4MaxScale) {
        return GMAP_FAIL;
    }
    int32_t first = 0;
    // Road names stand at the front of the label list, so the POI index starts after them: with 3
    // road names, index 2 means label 5.
    while (first < o->stLabels.nCount && (o->stLabels.astLabels[first].u8LabelKind & GMAP_LABEL_ROAD_BIT) != 0) {
        ++first;
    }
    if (index >= o->stLabels.nCount - first) {
        return GMAP_FAIL;
    }
    const tagGPOINTTEXT &l = o->stLabels.astLabels[first + index];
    // The first byte of the label's key is the level, and nMeshSlot is the record within it. Both
    // are checked before use, since a label stores numbers and not a pointer.
    tagGMESHLEVEL *lv = Level(l.aucPoiKey[0]);
    if (lv == nullptr || l.nMeshSlot < 0 || l.nMeshSlot >= GMAP_LEVEL_RECORDS) {
        return GMAP_FAIL;
    }
    const tagGMESHREC &rec = lv->astRec[l.nMeshSlot];
    if (rec.nTTL <= 0 || !mv::hasData(rec.stData)) {
        return GMAP_FAIL;
    }
    tagGVAEOBJECTID key{};
    // Two steps: the item index in the cached mesh gives a packed key, and the third map handle
    // turns that key into the original id. If either fails, the call fails.
    if (dbl_m2dl_GetPackPoiId(&rec.stData, l.nItemIndex, &key) != 0 ||
        dbl_m2dl_GetPoiOriId(p->apMapHandle[2], &key, out) != 0) {
        return GMAP_FAIL;
    }
    return 0;
}
