/*
 * 3D blocks of the map module (see map3d.h): the table of loaded block
 * sub-meshes with its ageing, the per-frame selection through the 3D data
 * loader (dbl_m3dl_*), the area search, the classification of buildings in
 * tilted views, the output records in the map object's frame memory, the
 * zoom-step replay of the area selection, and the idle real-city half.
 */
#include "Engine/map/module/map3d.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Engine/data/m3dl.h"
#include "Engine/map/module/map.h"
#include "Engine/map/module/map2d.h"
#include "Engine/map/scene/geoservice.h"
#include "Engine/map/scene/transform.h"
#include "dbl_forward.h"
#include "dbl_forward_targets.h"
#include "mek_forward_targets.h"

namespace {

/* ---- The loader's record, read here only ----------------------------------------------------------- */

int32_t &Loaded(tagBLOCKSUBMESH &m) { return m.lState; }
// Frames of life left. Set to GMAP3D_LIFE when an entry is used or loaded with data, lowered by
// map3d_FreeInVaildBlockMesh; 0 marks a slot that can be taken again.
int32_t &Life(tagBLOCKSUBMESH &m) { return m.lKeepAlive; }
bool HasData(const tagBLOCKSUBMESH &m) { return m.lBufSize > 0 && m.pBuf != nullptr; }
/* The width in bytes of a name reference (width code 0-3: 0, 1, 2, 4 bytes). */
int32_t NameRefBytes(const tagBLOCKSUBMESH &m, int32_t cls)
{
    if (cls < 0 || cls >= BLOCKL_MAX_PACKS) return 0;
    const uint8_t w = m.astPacks[cls].ucW2;
    return w == 3 ? 4 : w;
}
int32_t NameRefBase(const tagBLOCKSUBMESH &m, int32_t cls)
{
    return cls >= 0 && cls < BLOCKL_MAX_PACKS ? m.astPacks[cls].lC : 0;
}
int16_t LabelStyle(const tagBLOCKSUBMESH &m, int32_t cls)
{
    // The style is the low 16 bits of the word, taken as signed; a class outside the pack table
    // gives 0 instead of reading past it.
    return cls >= 0 && cls < BLOCKL_MAX_PACKS ? static_cast<int16_t>(m.astPacks[cls].lA & 0xFFFF) : 0;
}
int32_t MinHeight(const tagBLOCKSUBMESH &m, int32_t cls)
{
    // The class is the one ScaleClass returns, not a pack index: 0 takes the far minimum, 1 the
    // middle one and 2 the near one.
    switch (cls) {
    case 0: return m.lFar;
    case 1: return m.lMiddle;
    default: return m.lNear;
    }
}

/* Area record: kind, flags, N (with the closing point), height, T, then the
 * outline (first point and 16-bit deltas), the triangles and the label. */
constexpr uint8_t kFlagNoHeight = 0x10;
// A label block follows the triangles when this bit is set. Such an area also stands flat,
// whatever height its record holds.
constexpr uint8_t kFlagLabel = 0x80;
// Bytes before the outline: kind 1, flags 1, then point count, height and triangle count with 2
// each.
constexpr int32_t kAreaHead = 8;
/* Area kinds left out while map parameter 6 is set. */
constexpr uint8_t kBlockAreaFirst = 41;
// Both ends are included, so kinds 41 and 83 are left out too.
constexpr uint8_t kBlockAreaLast = 83;
/* Mesh grid level of the outline units. */
constexpr int32_t kGridLevel = 4;
/* Scale classes of the minimum heights: 0 above 60, 1 above 35, else 2. */
constexpr int32_t kFarScale = 60;
constexpr int32_t kMiddleScale = 35;
/* Classification: flat enough from 40 degrees (60 in portrait views); the
 * near band is 40 pixels either side of the centre; buildings lower than
 * 10 (or labelled) are dropped beyond the widened trapezium and in the far
 * quarter, lower than 7 in the far third; nothing in the far sixth. */
constexpr float kFlatLandscape = 40.0f;
constexpr float kFlatPortrait = 60.0f;
constexpr float kNearPixels = 40.0f;
constexpr int32_t kLowBuilding = 10;
constexpr int32_t kLowerBuilding = 7;

tagGMAPPARAMS *P() { return g_pstMapParams; }
// Null until map3d_Init has run and again after map3d_Uninit, so the entry points test it before
// they touch the table.
tagGMAP3DBLOCK *S() { return P() != nullptr ? static_cast<tagGMAP3DBLOCK *>(P()->p3DBlockState) : nullptr; }

// Reads the low byte first, one byte at a time, so a record may start at any address: bytes 0x10,
// 0x02 give 0x0210 = 528.
uint16_t Rd16(const uint8_t *p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

// u8Rev is not compared. A sub-mesh is one object number within a mesh, so all four words have to
// agree.
bool SameSub(const tagGVAEOBJECTID &a, const tagGVAEOBJECTID &b)
{
    return a.u8LayerID == b.u8LayerID && a.u16AdareaID == b.u16AdareaID && a.unMeshID == b.unMeshID &&
           a.unObjectID == b.unObjectID;
}

// The loader has to free its buffers before the record is cleared, since the clearing wipes the
// pointers. Afterwards key, life and wanted mark are 0 and the slot counts as free.
void Release(tagBLOCKSUBMESH &m)
{
    dbl_m3dl_ReleaseBlockOneSubMesh(&m);
    std::memset(&m, 0, sizeof(m));
}

tagGPOINT Local(const tagBLOCKSUBMESH &m, uint16_t u, uint16_t v)
{
    tagGPOINT p{0, 0, 0};
    pub_XYToWor(m.lOriginX, m.lOriginY, &p.x, &p.y, u, v, kGridLevel);
    return p;
}

/* One work item of the area search. */
struct Item {
    // Index into the sub-mesh's astPacks, which gives the width and base of name references and
    // the label style.
    int32_t cls;
    int32_t area;
    // Result of pub_RectIsInTrapeZium. With the value 1 the software path transforms the outline
    // directly; any other value sends it through the area transform. The OpenGL path does not read
    // it.
    int32_t inTrap;
};

// The limits belong to the lower class: 61 gives 0, 60 and 36 give 1, 35 gives 2.
int32_t ScaleClass(int32_t scale) { return scale > kFarScale ? 0 : (scale > kMiddleScale ? 1 : 2); }

/* The buildings of the items of one sub-mesh into frame memory; their count. */
int32_t OutputArea(tagGMAPOBJ *o, tagBLOCKSUBMESH &m, const Item *items, int32_t n, tagGBLOCKOBJ **out)
{
    *out = nullptr;
    tagGMAPPARAMS *p = P();
    // One slot per item is reserved up front. Items left out do not leave gaps, because a slot
    // counts only once made is raised at the end of the loop.
    auto *objs = static_cast<tagGBLOCKOBJ *>(map_FrameAlloc(o, static_cast<uint64_t>(n) * sizeof(tagGBLOCKOBJ)));
    if (objs == nullptr || !HasData(m) || m.pstAreaIdx == nullptr) {
        return 0;
    }
    const bool gl = p->cRenderMode == 1;
    // Offsets and sizes are summed in 64 bits, so a large stored position or count cannot wrap
    // round and pass the tests against the data size.
    const int64_t size = m.lBufSize;
    int32_t made = 0;
    for (int32_t k = 0; k < n; ++k) {
        const Item &it = items[k];
        if (it.area < 0 || it.area >= m.lAreaCount) {
            continue;
        }
        const tagBLOCKAREAIDX &box = m.pstAreaIdx[it.area];
        const int64_t at = box.lPos;
        if (at < 0 || at + kAreaHead > size) {
            continue;
        }
        const uint8_t *r = m.pBuf + at;
        const uint8_t kind = r[0];
        const uint8_t flags = r[1];
        const int32_t count = Rd16(r + 2);
        const int32_t height = Rd16(r + 4);
        const int32_t tris = Rd16(r + 6);
        if (p->cBlockAreaOption != 0 && kind >= kBlockAreaFirst && kind <= kBlockAreaLast) {
            continue;
        }
        const int32_t cls = it.cls;
        const int32_t ref = (flags & kFlagLabel) != 0 ? NameRefBytes(m, cls) : 0;
        // The closing point is counted but not stored, hence count - 1 pairs of 4 bytes. With 5
        // points, 2 triangles and a label with a 2-byte reference the record takes 8 + 16 + 12 + 8
        // = 44 bytes.
        const int64_t outline = 4 * int64_t{count - 1};
        const int64_t triBytes = 6 * int64_t{tris};
        // After the name reference come three 16-bit values: the label's kind and its anchor u and
        // v.
        const int64_t labelBytes = (flags & kFlagLabel) != 0 ? ref + 6 : 0;
        if (count < 2 || at + kAreaHead + outline + triBytes + labelBytes > size ||
            count - 1 > GSCENE_MAX_POINTS - 1) {
            continue;  // a record that does not fit its data
        }
        /* The outline in map coordinates, closed with its first point. */
        tagGPOINT *src = g_stPointBuf.pSource;
        const uint8_t *q = r + kAreaHead;
        uint16_t u = Rd16(q);
        uint16_t v = Rd16(q + 2);
        src[0] = Local(m, u, v);
        for (int32_t i = 1; i < count - 1; ++i) {
            // The sum is cut to 16 bits on purpose, which lets a delta go backwards: 100 + 65526 =
            // 65626 becomes 90. Each delta builds on the point before, so the points have to be
            // decoded in order.
            u = static_cast<uint16_t>(u + Rd16(q + 4 * i));
            v = static_cast<uint16_t>(v + Rd16(q + 4 * i + 2));
            src[i] = Local(m, u, v);
        }
        src[count - 1] = src[0];
        const uint8_t *t = q + outline;
        bool badIndex = false;
        // Indices may name only the stored points, not the closing copy. With a count of 5 the
        // valid ones are 0 to 3, and one index beyond them drops the whole building.
        for (int32_t i = 0; i < 3 * tris && !badIndex; ++i) {
            badIndex = Rd16(t + 2 * i) >= count - 1;
        }
        if (badIndex) {
            continue;  // triangles of points the outline does not have
        }
        tagGBLOCKOBJ &b = objs[made];
        std::memset(&b, 0, sizeof(b));
        b.ucKind = kind;
        // Depends on the area index alone, so a building keeps its colour number (0 to 2) from
        // frame to frame.
        b.cColor = static_cast<int8_t>(it.area % 3);
        b.unArea = static_cast<uint32_t>(it.area);
        b.nHeight = (flags & (kFlagNoHeight | kFlagLabel)) != 0 ? 0 : height;
        b.nTriCount = tris;
        const bool labelled = (flags & kFlagLabel) != 0;
        tagGPOINT *pts = nullptr;
        int32_t np = 0;
        if (gl) {
            tagGRECT rot{};
            // The classification compares with the rotated view, so the stored box is first turned
            // into that frame by map_GetNowRect.
            map_GetNowRect(box.lLeft, box.lTop, box.lRight, box.lBottom, &rot, o);
            const int32_t c = map3d_Blk_AreaControl(o, &rot, b.nHeight, labelled ? 1 : 0);
            if (c == GMAP3D_OUT) {
                continue;
            }
            b.bNear = c == GMAP3D_NEAR ? 1 : 0;
            map2d_GetLineTrans(src, count, g_stPointBuf.pOut, &np, o->nCenterX, o->nCenterY);
            pts = g_stPointBuf.pOut;
        } else if (it.inTrap == 1) {
            pub_GDIDirectTrans(src, count, &pts, &np, o);
        } else {
            pub_GDIAreaTrans(src, count, &pts, &np, o);
        }
        if (pts == nullptr || np < 3) {
            continue;
        }
        /* An outline cut to the view (software areas) has fewer points than
         * the stored one: triangles that name points it no longer has are
         * left out, as for the 2D areas. */
        for (int32_t i = 0; i < 3 * tris && b.nTriCount > 0; ++i) {
            // One index at or above np clears the count, which also ends the loop. The building
            // then keeps its outline but has no triangles at all.
            if (Rd16(t + 2 * i) >= np) {
                b.nTriCount = 0;
            }
        }
        b.pstPoints = static_cast<tagGPOINT *>(map_FrameAlloc(o, static_cast<uint64_t>(np) * sizeof(tagGPOINT)));
        // Read after the check above, so the allocation and the copy below both use the count that
        // is left.
        const int32_t keptTris = b.nTriCount;
        b.pusTriangles = keptTris > 0 ? static_cast<uint16_t *>(
                                            map_FrameAlloc(o, static_cast<uint64_t>(3 * keptTris) * sizeof(uint16_t)))
                                      : nullptr;
        if (b.pstPoints == nullptr || (keptTris > 0 && b.pusTriangles == nullptr)) {
            break;  // frame memory exhausted: this and the later buildings are dropped
        }
        std::memcpy(b.pstPoints, pts, static_cast<size_t>(np) * sizeof(tagGPOINT));
        b.nPointCount = static_cast<uint32_t>(np);
        for (int32_t i = 0; i < 3 * keptTris; ++i) {
            b.pusTriangles[i] = Rd16(t + 2 * i);
        }
        // Labels are made for OpenGL only. A building of the near band gets one only while
        // cParam12 is 1.
        if (labelled && gl && (b.bNear == 0 || p->cParam12 == 1)) {
            auto *l = static_cast<tagGBLOCKLABEL *>(map_FrameAlloc(o, sizeof(tagGBLOCKLABEL)));
            if (l == nullptr) {
                break;
            }
            const uint8_t *lr = t + triBytes;
            uint32_t refValue = 0;
            // Assembles the reference low byte first: bytes 0x34, 0x12 give 0x1234. With a width
            // of 0 the value stays 0 and the pack's base alone is the reference.
            for (int32_t i = 0; i < ref; ++i) {
                refValue |= static_cast<uint32_t>(lr[i]) << (8 * i);
            }
            l->nKind = static_cast<int16_t>(Rd16(lr + ref));
            l->s16Style = LabelStyle(m, cls);
            // Added as unsigned, so that a sum beyond the signed range wraps instead of being
            // undefined.
            l->nNameRef = static_cast<int32_t>(refValue + static_cast<uint32_t>(NameRefBase(m, cls)));
            const tagGPOINT anchor = Local(m, Rd16(lr + ref + 2), Rd16(lr + ref + 4));
            l->nX = anchor.x;
            l->nY = anchor.y;
            int32_t one = 0;
            map2d_GetLineTrans(&anchor, 1, &l->stDraw, &one, o->nCenterX, o->nCenterY);
            b.pstLabel = l;
            b.bLabel = 1;
            b.nHeight = 0;
        }
        if (gl) {
            // Only two opposite corners of the unrotated box are transformed. In a turned view the
            // first need not end up left of or above the second.
            const tagGPOINT corners[2] = {{box.lLeft, box.lTop, 0}, {box.lRight, box.lBottom, 0}};
            tagGPOINT tc[2];
            int32_t two = 0;
            map2d_GetLineTrans(corners, 2, tc, &two, o->nCenterX, o->nCenterY);
            b.nScrLeft = tc[0].x;
            b.nScrTop = tc[0].y;
            b.nScrRight = tc[1].x;
            b.nScrBottom = tc[1].y;
        }
        // Reached only by complete buildings. An item skipped earlier leaves its slot to be
        // cleared and refilled by the next one.
        ++made;
    }
    /* Buildings below the sub-mesh's minimum height of the scale class stand flat. */
    tagGMAP3DBLOCK *st = S();
    // During a zoom replay the class of the last normal frame is kept, so the minimum height does
    // not change between zoom steps even though the scale does.
    if (p->cZoomLabelsInUse == 0) {
        st->nScaleClass = ScaleClass(scene_Trunc(o->fScaleValue));
    }
    const int32_t minimum = MinHeight(m, st->nScaleClass);
    for (int32_t k = 0; k < made; ++k) {
        if (objs[k].nHeight < minimum) {
            objs[k].nHeight = 0;
        }
    }
    *out = objs;
    return made;
}

/* The areas of a sub-mesh whose boxes meet the map rectangle; their count. */
int32_t SearchArea(tagGMAPOBJ *o, const tagBLOCKSUBMESH &m, Item *items, int32_t cap)
{
    int32_t n = 0;
    if (m.pstAreaIdx == nullptr) {
        return 0;
    }
    const tagGRECT &v = o->stMapRect;
    for (int32_t a = 0; a < m.lAreaCount && n < cap; ++a) {
        const tagBLOCKAREAIDX &b = m.pstAreaIdx[a];
        // Map y grows upwards, so top is the larger value. Boxes that merely touch the edge of the
        // rectangle are kept.
        if (b.lLeft > v.right || b.lRight < v.left || b.lBottom > v.top || b.lTop < v.bottom) {
            continue;
        }
        tagGRECT rot{};
        map_GetNowRect(b.lLeft, b.lTop, b.lRight, b.lBottom, &rot, o);
        items[n++] = {b.lPack, a, pub_RectIsInTrapeZium(o, &rot)};
    }
    return n;
}

/* Output of the selected entries into the map object's block list. */
int32_t OutputAllPacked(tagGMAPOBJ *o, const int32_t *selected, int32_t nsel, tagGMAPLIST *list)
{
    tagGMAP3DBLOCK *st = S();
    tagGMAPPARAMS *p = P();
    // Two modes share this function: a normal frame searches the areas and records the hits in the
    // pack, a zoom step replays the recorded hits without searching.
    const bool zoom = p->cZoomLabelsInUse != 0;
    auto *groups = static_cast<tagGBLOCKGROUP *>(map_FrameAlloc(o, static_cast<uint64_t>(nsel) * sizeof(tagGBLOCKGROUP)));
    if (groups == nullptr || o->pBuildBuf == nullptr) {
        return 0;
    }
    if (!zoom) {
        // The buffer can be missing after a failed allocation or after map3d_FreeMeshByAdcode. It
        // is made again here, on a normal frame only.
        if (st->pPackBuf == nullptr) {
            st->pPackBuf = static_cast<uint8_t *>(Gmalloc(GMAP3D_PACK_BYTES));
        }
        st->nPackUsed = 0;
        st->nPackCount = 0;
    }
    // Without a buffer nothing is recorded, but the buildings of this frame are still output.
    bool packFull = st->pPackBuf == nullptr;
    // The map object's selection buffer serves as scratch space, refilled for each sub-mesh. A 2D
    // selection held there does not survive this call.
    auto *items = static_cast<Item *>(o->pBuildBuf);
    const int32_t cap = std::min<int32_t>(GMAP3D_MAX_ITEMS, static_cast<int32_t>(GSCENE_MAP_BUILD_BYTES / sizeof(Item)));
    int32_t made = 0;
    for (int32_t s = 0; s < nsel; ++s) {
        tagBLOCKSUBMESH &m = st->astMesh[selected[s]];
        int32_t n = 0;
        if (!zoom) {
            n = SearchArea(o, m, items, cap);
            // Two 16-bit values per item, stored as two arrays one after the other. Three items
            // take 12 bytes: area indices in bytes 0 to 5, trapezium results in bytes 6 to 11.
            const int32_t bytes = 4 * n;
            if (n > 0 && !packFull && st->nPackCount < GMAP3D_MESHES && st->nPackUsed + bytes <= GMAP3D_PACK_BYTES) {
                tagGBLOCKPACK &pk = st->astPack[st->nPackCount++];
                pk.stId = m.stKey;
                pk.s16Count = static_cast<int16_t>(std::min<int32_t>(n, INT16_MAX));
                pk.pusArea = reinterpret_cast<uint16_t *>(st->pPackBuf + st->nPackUsed);
                pk.pusInTrap = pk.pusArea + n;
                for (int32_t k = 0; k < n; ++k) {
                    pk.pusArea[k] = static_cast<uint16_t>(items[k].area);
                    pk.pusInTrap[k] = static_cast<uint16_t>(items[k].inTrap);
                }
                st->nPackUsed += bytes;
            } else if (n > 0) {
                packFull = true;  // no record for this and the later sub-meshes of the frame
            }
        } else {
            for (int32_t k = 0; k < st->nPackCount; ++k) {
                const tagGBLOCKPACK &pk = st->astPack[k];
                // The pack holds keys, not table positions, because a sub-mesh may sit in another
                // slot by the time it is replayed.
                if (pk.stId.unMeshID != m.stKey.unMeshID || pk.stId.unObjectID != m.stKey.unObjectID) {
                    continue;
                }
                for (int32_t i = 0; i < pk.s16Count && n < cap; ++i) {
                    const int32_t a = pk.pusArea[i];
                    // The index was recorded in an earlier frame, so it is checked against the
                    // areas the entry holds now.
                    if (m.pstAreaIdx == nullptr || a >= m.lAreaCount) continue;
                    // The trapezium result is the recorded one, not a new test. The cast through
                    // int16_t brings back a negative value: -1 is stored as 65535 and read as -1
                    // again.
                    items[n++] = {m.pstAreaIdx[a].lPack, a, static_cast<int16_t>(pk.pusInTrap[i])};
                }
                break;
            }
        }
        if (n == 0) {
            continue;
        }
        tagGBLOCKOBJ *objs = nullptr;
        const int32_t k = OutputArea(o, m, items, n, &objs);
        if (k <= 0) {
            continue;
        }
        // A group is taken only when at least one building came out, so the list holds no empty
        // groups.
        tagGBLOCKGROUP &g = groups[made++];
        g.stId = m.stKey;
        // Overwrites the byte in the group's copy of the key with the scale class, 1 to 15. The
        // table entry's own key stays unchanged.
        g.stId.u8Rev = static_cast<uint8_t>(map2ddata_ObjShowJudge(1, scene_Trunc(o->fScaleValue)));
        g.nBaseX = m.lOriginX;
        g.nBaseY = m.lOriginY;
        g.nBase3 = m.lReserved;
        g.s16AreaCount = static_cast<int16_t>(std::min<int32_t>(m.lAreaCount, INT16_MAX));
        g.nObjCount = k;
        g.pstObj = objs;
    }
    list->nCount = made;
    list->pItems = made > 0 ? groups : nullptr;
    return made;
}

}  // namespace

/* ---- Start and stop --------------------------------------------------------------------------------- */

int32_t map3d_Init(void)
{
    tagGMAPPARAMS *p = P();
    if (p == nullptr) {
        return GMAP_FAIL;
    }
    // A second call keeps the existing table and its loaded sub-meshes.
    if (p->p3DBlockState == nullptr) {
        auto *st = static_cast<tagGMAP3DBLOCK *>(Gzalloc(sizeof(tagGMAP3DBLOCK)));
        if (st == nullptr) {
            return GMAP_FAIL;
        }
        // A failure here is not an error of the start: OutputAllPacked tests the pointer and
        // allocates again.
        st->pPackBuf = static_cast<uint8_t *>(Gzalloc(GMAP3D_PACK_BYTES));
        p->p3DBlockState = st;
    }
    return 0;
}

int32_t map3d_Uninit(void)
{
    tagGMAP3DBLOCK *st = S();
    if (st == nullptr) {
        return 0;
    }
    // Walks the whole array and not just nMeshCount entries. The sub-meshes have to be released
    // while the table that holds their pointers still exists.
    for (tagBLOCKSUBMESH &m : st->astMesh) {
        if (Life(m) > 0 || HasData(m)) {
            Release(m);
        }
    }
    Gfree(st->pPackBuf);
    Gfree(st);
    P()->p3DBlockState = nullptr;
    return 0;
}

int32_t map3d_Uninit3DForOpenGL(void) { return 0; }

int32_t map3d_GetStatus(void) { return 4; }

tagGMAP3DBLOCK *map3d_State(void) { return S(); }

/* ---- The frame ---------------------------------------------------------------------------------------- */

int32_t map3d_GetBlockObject(void *mapObj, tagGMAPLIST *list)
{
    tagGMAPOBJ *o = scene_Obj(mapObj);
    tagGMAPPARAMS *p = P();
    tagGMAP3DBLOCK *st = S();
    // On this return the list is left untouched, so a caller has to go by the returned count, as
    // map_GetBlockObject does.
    if (o == nullptr || p == nullptr || st == nullptr || list == nullptr || g_stPointBuf.pBlock == nullptr ||
        scene_Trunc(o->fScaleValue) > GMAP3D_MAX_SCALE) {
        return 0;
    }
    *list = {0, nullptr};
    tagM3DREQUEST request{};
    request.pstHandle = static_cast<tagBLOCKHANDLE *>(p->pBlockHandle);
    request.lKind = M3DL_KIND_BLOCK;
    request.stRect = o->stMapRect;
    request.lCentreX = o->nCenterX;
    request.lCentreY = o->nCenterY;
    request.lView = o->nCameraHeight;
    request.lScale = scene_Trunc(o->fScaleValue);
    if (request.pstHandle == nullptr || dbl_m3dl_Get3dDataExist(&request) == M3DL_NO_DATA) {
        return 0;
    }
    int32_t selected[GMAP3D_MESHES];
    int32_t nsel = 0;
    // A zoom step loads nothing. It looks up the recorded sub-meshes in the table and renews their
    // life so that they do not age away during the zoom; those no longer in the table are missing
    // from the output.
    if (p->cZoomLabelsInUse != 0) {
        for (int32_t k = 0; k < st->nPackCount; ++k) {
            for (int32_t e = 0; e < st->nMeshCount; ++e) {
                tagBLOCKSUBMESH &m = st->astMesh[e];
                if (m.stKey.unMeshID == st->astPack[k].stId.unMeshID &&
                    m.stKey.unObjectID == st->astPack[k].stId.unObjectID) {
                    Life(m) = GMAP3D_LIFE;
                    selected[nsel++] = e;
                    break;
                }
            }
        }
        return OutputAllPacked(o, selected, nsel, list);
    }
    void *raw = nullptr;
    const int32_t count = std::clamp(dbl_m3dl_GetSubMeshInfo(&request, &raw), 0, BLOCKL_MAX_ITEMS);
    auto *items = static_cast<tagBLOCKMESHITEM *>(raw);
    if (items == nullptr) {
        return 0;
    }
    // All wanted marks are cleared first. The pass below then marks every entry this frame needs
    // before a slot is picked, so that loading one sub-mesh cannot evict another one of the same
    // frame.
    for (int32_t e = 0; e < st->nMeshCount; ++e) {
        Loaded(st->astMesh[e]) = 0;
    }
    for (int32_t i = 0; i < count; ++i) {
        items[i].lMatched = 0;
        for (int32_t e = 0; e < st->nMeshCount; ++e) {
            tagBLOCKSUBMESH &m = st->astMesh[e];
            // The life and data test keeps a cleared slot with its zero key from matching. It also
            // rejects an entry whose load brought no data, so that sub-mesh is asked for again.
            if ((Life(m) > 0 || HasData(m)) && SameSub(m.stKey, items[i].stKey)) {
                Loaded(m) = 1;
                Life(m) = GMAP3D_LIFE;
                items[i].lMatched = 1;
                if (nsel < GMAP3D_MESHES) selected[nsel++] = e;
                break;
            }
        }
    }
    tagBLOCKSUBMESH *load[GMAP3D_MESHES];
    int32_t loadIndex[GMAP3D_MESHES];
    int32_t nload = 0;
    for (int32_t i = 0; i < count; ++i) {
        if (items[i].lMatched != 0) {
            continue;
        }
        // Slots are chosen in three steps: a free one inside the used range, then a new one at its
        // end, then the unwanted entry with the least life left.
        int32_t pick = -1;
        for (int32_t e = 0; e < st->nMeshCount && pick < 0; ++e) {
            if (Loaded(st->astMesh[e]) == 0 && Life(st->astMesh[e]) == 0) pick = e;
        }
        if (pick < 0 && st->nMeshCount < GMAP3D_MESHES) {
            pick = st->nMeshCount++;
        }
        if (pick < 0) {
            // The comparison is strict, so an entry still at full life is not evicted. Of two
            // unwanted entries with GMAP3D_LIFE - 1 and GMAP3D_LIFE - 2 left, the second goes.
            int32_t best = GMAP3D_LIFE;
            for (int32_t e = 0; e < st->nMeshCount; ++e) {
                if (Loaded(st->astMesh[e]) == 0 && Life(st->astMesh[e]) < best) {
                    best = Life(st->astMesh[e]);
                    pick = e;
                }
            }
        }
        if (pick < 0) {
            continue;  // the table is full: tried again next frame
        }
        tagBLOCKSUBMESH &m = st->astMesh[pick];
        // Has to come before the mark and the key are set, since it clears the whole record. The
        // new mark then keeps the next item of this loop from picking the same slot.
        Release(m);
        Loaded(m) = 1;
        m.stKey = items[i].stKey;
        load[nload] = &m;
        loadIndex[nload++] = pick;
    }
    if (nload > 0) {
        dbl_m3dl_LoadReal3DCType(&request, nload, load);
        for (int32_t k = 0; k < nload; ++k) {
            tagBLOCKSUBMESH &m = *load[k];
            Loaded(m) = 1;  // the loader's state word is the entry's wanted mark
            // An entry without data keeps life 0. Its mark protects it for the rest of this frame
            // only, and the next normal frame may reuse the slot.
            if (HasData(m)) {
                Life(m) = GMAP3D_LIFE;
                if (nsel < GMAP3D_MESHES) selected[nsel++] = loadIndex[k];
            }
        }
    }
    return OutputAllPacked(o, selected, nsel, list);
}

// Sorts a building by its rotated box into out, near or shown. The order of the tests matters: the
// near band is decided before the far cuts, and a view flat enough skips both.
int32_t map3d_Blk_AreaControl(void *mapObj, const tagGRECT *box, int32_t height, int32_t labelled)
{
    const tagGMAPOBJ *o = scene_Obj(mapObj);
    if (o == nullptr || box == nullptr) {
        return GMAP3D_OUT;
    }
    // Widened to 64 bits so that the differences and sums of map coordinates below cannot
    // overflow.
    const int64_t L = box->left, T = box->top, R = box->right, B = box->bottom;
    const int64_t rl = o->stRotRect.left, rt = o->stRotRect.top, rr = o->stRotRect.right, rb = o->stRotRect.bottom;
    const int64_t tl = o->stTrapRect.left, tt = o->stTrapRect.top, tr = o->stTrapRect.right,
                  tb = o->stTrapRect.bottom;
    if (L > rr || R < rl || T < rb || B > rt) {
        return GMAP3D_OUT;
    }
    if (o->fPitchAngle >= (o->bPortrait != 0 ? kFlatPortrait : kFlatLandscape)) {
        return GMAP3D_SHOWN;
    }
    const bool weak = height < kLowBuilding || labelled != 0;
    // A third of the right-hand gap between view and trapezium widens both sides. With view right
    // 1200 and trapezium right 900, d is 100 and weak buildings starting beyond 1000 are dropped.
    const int64_t d = std::llabs(rr - tr) / 3;
    if ((L > tr + d || R < tl - d || T < tb || B > tt) && weak) {
        return GMAP3D_OUT;
    }
    // Turns the 40 pixels into map units at the current scale, so the band keeps its width on the
    // screen.
    const double t = kNearPixels * static_cast<double>(o->fScaleX);
    if (static_cast<double>(L) <= o->nCenterX + t && static_cast<double>(R) >= o->nCenterX - t &&
        T >= o->stMapRect.bottom && B <= o->nCenterY) {
        return GMAP3D_NEAR;
    }
    // The far cuts go by the box's lower edge. For a view from 0 to 1200, everything from 1000 up
    // is out, weak buildings from 900 and those lower than 7 from 800. A height of 8 without label
    // is shown at 850 but not at 920.
    const int64_t H = rt - rb;
    if (B >= rt - H / 6) {
        return GMAP3D_OUT;
    }
    if (B >= rt - H / 4 && weak) {
        return GMAP3D_OUT;
    }
    if (B >= rt - H / 3 && height < kLowerBuilding) {
        return GMAP3D_OUT;
    }
    return GMAP3D_SHOWN;
}

/* ---- Ageing and city updates --------------------------------------------------------------------------- */

void map3d_FreeInVaildBlockMesh(int32_t mode, int32_t decrement)
{
    tagGMAP3DBLOCK *st = S();
    if (st == nullptr) {
        return;
    }
    // With a nonzero mode entries at full life age too. With mode 0 the limit is GMAP3D_LIFE
    // itself, so entries renewed since the last ageing are spared.
    const int32_t limit = GMAP3D_LIFE + (mode != 0 ? 1 : 0);
    for (int32_t e = 0; e < GMAP3D_MESHES; ++e) {
        tagBLOCKSUBMESH &m = st->astMesh[e];
        if (Life(m) <= 0 || Life(m) >= limit) {
            continue;
        }
        Life(m) -= decrement;
        if (Life(m) <= 0) {
            Release(m);
        }
    }
    if (mode == 1) {
        // Only free entries at the end are cut off. Free slots further down stay inside the range,
        // where map3d_GetBlockObject finds them again.
        while (st->nMeshCount > 0 && Life(st->astMesh[st->nMeshCount - 1]) <= 0) {
            --st->nMeshCount;
        }
    }
}

int32_t map3d_FreeMeshByAdcode(const tagGADMINCODE *city)
{
    tagGMAP3DBLOCK *st = S();
    if (st == nullptr || city == nullptr) {
        return 0;
    }
    int32_t released = 0;
    for (tagBLOCKSUBMESH &m : st->astMesh) {
        if (Life(m) <= 0 && !HasData(m)) {
            continue;
        }
        tagGVAEOBJECTID world = m.stKey;
        // The object word holds the sub-mesh, while the lookup asks for the city codes of the mesh
        // as a whole.
        world.unObjectID = 0;
        tagGADMINCODE codes[20];
        // One mesh can belong to several cities. It is released when any of up to 20 codes matches
        // in both country and city code.
        const int32_t n = std::clamp(dbl_GetADCodeByWorldMeshID(&world, 20, codes), 0, 20);
        for (int32_t k = 0; k < n; ++k) {
            if (codes[k].lCountryCode == city->lCountryCode && codes[k].lAdminCode == city->lAdminCode) {
                Release(m);
                ++released;
                break;
            }
        }
    }
    // Done even when no sub-mesh was released. The records point into this buffer, so they are
    // cleared together with it; a zoom step then has nothing to replay until a normal frame has
    // recorded again.
    Gfree(st->pPackBuf);
    st->pPackBuf = nullptr;
    st->nPackUsed = 0;
    st->nPackCount = 0;
    std::memset(st->astPack, 0, sizeof(st->astPack));
    return released;
}

int32_t map3d_CheckHandID(const tagGADMINCODE *city)
{
    tagGMAPPARAMS *p = P();
    if (p == nullptr || S() == nullptr || city == nullptr) {
        return 0;
    }
    // The city's files are closed before its sub-meshes are dropped. Without a reader handle the
    // sub-meshes are still freed.
    if (p->pBlockHandle != nullptr) {
        dbl_m3dl_IsCloseFile(static_cast<tagBLOCKHANDLE *>(p->pBlockHandle), city, 0);
    }
    return map3d_FreeMeshByAdcode(city) > 0 ? 1 : 0;
}

/* ---- Real-city models (no table: empty results) ------------------------------------------------------- */

void map3d_InitRealCityMesh(void) {}

int32_t map3d_IsRealCityExist(void) { return P() != nullptr && P()->pRealCity != nullptr ? 1 : 0; }

int32_t map3d_GetRealCityObject(void *mapObj, int32_t part, tagGMAPLIST *list)
{
    (void)mapObj;
    (void)part;
    if (list != nullptr) {
        *list = {0, nullptr};
    }
    return 0;
}

int32_t map3d_GetRCTReuseObjInfo(void *mapObj, void **out)
{
    (void)mapObj;
    if (out != nullptr) {
        *out = nullptr;
    }
    return 0;
}

int32_t map3d_GetRCTReuseModel(void **out)
{
    if (out != nullptr) {
        *out = nullptr;
    }
    return 0;
}

int32_t map3d_GetRCTReuseTexture(void **out)
{
    if (out != nullptr) {
        *out = nullptr;
    }
    return 0;
}

void map3d_FreeInVaildMesh(int32_t mode, int32_t decrement)
{
    (void)mode;
    (void)decrement;
}

/* ---- Forwarders ---------------------------------------------------------------------------------------- */

int32_t map_Uninit3DForOpenGL(void) { return map3d_Uninit3DForOpenGL(); }

int32_t map_GetBlockObject(void *mapObj, void *out)
{
    tagGMAPOBJ *o = scene_Obj(mapObj);
    auto **items = static_cast<tagGBLOCKGROUP **>(out);
    if (o == nullptr || P() == nullptr) {
        if (items != nullptr) *items = nullptr;
        return 0;
    }
    // The list is kept in the map object, while its groups lie in frame memory. The pointer handed
    // out is therefore good only as long as that memory is.
    const int32_t n = map3d_GetBlockObject(o, &o->stBlockList);
    if (items != nullptr) {
        *items = n > 0 ? static_cast<tagGBLOCKGROUP *>(o->stBlockList.pItems) : nullptr;
    }
    return n;
}

int32_t map_GetRealCityObject(void *mapObj, int32_t part, void *out)
{
    tagGMAPOBJ *o = scene_Obj(mapObj);
    // Takes the place of the map object's own list when there is no map object.
    tagGMAPLIST none{0, nullptr};
    const int32_t n = map3d_GetRealCityObject(mapObj, part, o != nullptr ? &o->stRealCityList : &none);
    if (out != nullptr) {
        *static_cast<void **>(out) = nullptr;
    }
    return n;
}

int32_t map_GetRCTReuseTexture(void *out) { return map3d_GetRCTReuseTexture(static_cast<void **>(out)); }

int32_t map_GetRCTReuseModel(void *out) { return map3d_GetRCTReuseModel(static_cast<void **>(out)); }

int32_t map_GetRCTReuseObjInfo(void *mapObj, void *out)
{
    return map3d_GetRCTReuseObjInfo(mapObj, static_cast<void **>(out));
}
