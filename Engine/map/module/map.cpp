/*
 * The map module (see map.h): the parameter block and its defaults, start
 * and stop with the reader handles, map parameters 0 to 12, the frame cycle
 * (frame start, the list getters, frame end), the frame globals, and the
 * forwards of map matching, city updates and mesh freeing to the mesh cache
 * (map2ddata.h) and the display-object builders (map2d.h, map2d_arrow.h).
 *
 * Called through the kernel facade (MEK_MAP_*, MEK_DAT_GetLocMatchLine) and
 * by the map scene (render mode, map parameter 2).
 */
#include "Engine/map/module/map.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include "Engine/data/roadcodes.h"
#include "Engine/map/module/map2d.h"
#include "Engine/map/module/map2d_arrow.h"
#include "Engine/map/module/map2d_point.h"
#include "Engine/map/module/map3d.h"
#include "Engine/map/module/maplabel.h"
#include "Engine/map/scene/camera.h"
#include "Engine/map/scene/mapobj.h"
#include "Engine/map/scene/transform.h"
#include "dbl_forward.h"

tagGMAPPARAMS *g_pstMapParams = nullptr;

namespace {

constexpr int32_t kDefaultTextSize = 18;
constexpr int8_t kDefaultBlockAreas = 1;
/* Languages of the map texts and the name-language pair each selects. */
constexpr int32_t kLanguages = 3;
constexpr int32_t kLanguagePairs[kLanguages][2] = {{0, 1}, {1, 0}, {2, 0}};
/* Label density values 0 to 2. */
constexpr uint32_t kMaxDensity = 2;
/* Clip margin: the map distance of 4 x the label text size in pixels. */
constexpr int64_t kClipMarginTexts = 4;
/* Trapeziums of tilted views (pitch below 60): the wide one and the POI one
 * (1.0 with cPoiFlags bit 7 in render mode 1). */
constexpr float kTiltedPitch = 60.0f;
constexpr float kWideShare = 0.95f;
constexpr float kPoiShare = 0.7f;
constexpr float kPoiShareWide = 1.0f;
constexpr uint8_t kPoiWideTrapezium = 0x80;
/* Zoom-out steps place their labels with the scale bands' round values. */
constexpr int32_t kZoomBand1Low = 40000;
constexpr int32_t kZoomBand1High = 99999;
constexpr int32_t kZoomBand1 = 100000;
constexpr int32_t kZoomBand2Low = 5000;
constexpr int32_t kZoomBand2High = 9999;
constexpr int32_t kZoomBand2 = 10000;
constexpr int32_t kZoomBand3Low = 500;
constexpr int32_t kZoomBand3High = 999;
constexpr int32_t kZoomBand3 = 1000;
/* A zoom step to this scale value or beyond keeps no labels; the label sets
 * of big jumps from 100,000 on are not replayed. */
constexpr int32_t kZoomNoLabels = 200000;
constexpr int32_t kZoomBigOld = 100000;
/* Real-city models age outside these scale values. */
constexpr int32_t kRealCityKeepLow = 51;
constexpr int32_t kRealCityKeepHigh = 199;
/* Bounds of the rotated box of map_GetNowRect (the starting values of its fold). */
constexpr int32_t kFoldLeft = 180000000;
constexpr int32_t kFoldBottom = 90000000;

/* Width of each character code below 128 as a fraction of the font height
 * in 1/1024 units. */
constexpr int32_t kAsciiWidths[GMAP_ASCII_WIDTHS] = {
    704,  704, 704, 704, 704, 704, 704, 704, 704, 704, 704, 704, 704, 704, 704, 704,
    704,  704, 704, 704, 704, 704, 704, 704, 704, 704, 704, 704, 704, 704, 704, 704,
    320,  320, 448, 640, 576, 896, 896, 256, 320, 320, 448, 768, 256, 448, 256, 448,
    576,  576, 576, 576, 576, 576, 576, 576, 576, 576, 256, 256, 768, 768, 768, 512,
    1088, 704, 640, 704, 768, 576, 576, 768, 768, 320, 384, 640, 512, 1024, 832, 832,
    640,  832, 640, 576, 576, 768, 704, 1024, 640, 640, 640, 320, 448, 320, 768, 448,
    320,  576, 640, 512, 640, 576, 384, 640, 640, 256, 256, 576, 256, 960, 640, 640,
    640,  640, 384, 448, 384, 640, 512, 832, 512, 512, 512, 320, 256, 320, 768, 320};
static_assert(sizeof(navi::roadcodes::kSceneClassOrder) == sizeof(tagGMAPPARAMS::anLineClassOrder));

tagGMAPPARAMS *P() { return g_pstMapParams; }

void ReleaseHandles(tagGMAPPARAMS *p)
{
    for (void *&handle : p->apMapHandle) {
        if (handle != nullptr) {
            dbl_m2dl_ReleaseAssociationID(handle);
            handle = nullptr;
        }
    }
    if (p->nPicHandle != 0) {
        dbl_imgl_ReleaseAssociationID(p->nPicHandle);
        p->nPicHandle = 0;
    }
    if (p->pBlockHandle != nullptr) {
        dbl_m3dl_ReleaseBlockHandle(static_cast<tagBLOCKHANDLE *>(p->pBlockHandle));
        p->pBlockHandle = nullptr;
    }
}

/* Frees the block with everything it owns (meshes, scratch, user POI
 * types) and closes its handles. */
void FreeBlock()
{
    tagGMAPPARAMS *p = P();
    if (p == nullptr) {
        return;
    }
    map2ddata_FreeAllMesh();
    map3d_Uninit();
    ReleaseHandles(p);
    Gfree(p->pScratch);
    Gfree(p->pstUserPoiTypes);
    Gfree(p);
    g_pstMapParams = nullptr;
}

int32_t Sat32(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

}  // namespace

/* ---- Start and stop ---------------------------------------------------------------------------- */

int32_t map_VarInit(void)
{
    FreeBlock();
    auto *p = static_cast<tagGMAPPARAMS *>(Gzalloc(sizeof(tagGMAPPARAMS)));
    if (p == nullptr) {
        return GMAP_FAIL;
    }
    g_pstMapParams = p;
    std::memcpy(p->anAsciiWidth, kAsciiWidths, sizeof(p->anAsciiWidth));
    std::memcpy(p->anLineClassOrder, navi::roadcodes::kSceneClassOrder, sizeof(p->anLineClassOrder));
    /* The pair may already be set (a second start): that is no error here. */
    dbl_m2dl_SetLangue(kLanguagePairs[0][0], kLanguagePairs[0][1]);
    p->nLabelTextSize = kDefaultTextSize;
    p->cBlockAreaOption = kDefaultBlockAreas;
    p->cPrevLanguage = p->cLanguage;
    p->pScratch = Gmalloc(GMAP_SCRATCH_BYTES);
    if (p->pScratch == nullptr) {
        p->nScratchSize = 0;
        return GMAP_FAIL;
    }
    p->nScratchSize = GMAP_SCRATCH_BYTES;
    return 0;
}

int32_t map_Init(void)
{
    map_VarInit();
    tagGMAPPARAMS *p = P();
    if (p == nullptr) {
        return GMAP_FAIL;
    }
    for (void *&handle : p->apMapHandle) {
        handle = dbl_m2dl_CreateAssociationID();
    }
    p->nPicHandle = dbl_imgl_CreateAssociationID();
    p->pBlockHandle = dbl_m3dl_CreateBlockHandle();
    image_Init();
    return map3d_Init();
}

int32_t map2d_Uninit(void)
{
    tagGMAPPARAMS *p = P();
    if (p == nullptr) {
        return 0;
    }
    map2ddata_FreeAllMesh();
    Gfree(p->pScratch);
    p->pScratch = nullptr;
    p->nScratchSize = 0;
    return 0;
}

int32_t map_Uninit(void)
{
    tagGMAPPARAMS *p = P();
    if (p == nullptr) {
        return 0;
    }
    map2d_Uninit();
    map3d_Uninit();
    FreeBlock();
    return 0;
}

int32_t map_GetStatus(void) { return 1; }

int32_t map_IsRealCityExist(void) { return 0; }

int32_t map2d_Init(void) { return 0; }

int32_t map2d_bCanClearMemory(void *mapObj)
{
    const tagGMAPOBJ *o = scene_Obj(mapObj);
    return o != nullptr && o->eViewType == GSCENE_VIEW_JUNCTION_ZOOM && o->bOwnMemory == 0 ? GMAP_FAIL : 0;
}

/* ---- Parameters ----------------------------------------------------------------------------------- */

int32_t map_SetParam(int32_t option, intptr_t value)
{
    tagGMAPPARAMS *p = P();
    if (p == nullptr) {
        return GMAP_FAIL;
    }
    const auto v8 = static_cast<int8_t>(value);
    switch (option) {
    case GMAP_PARAM_LABEL_DENSITY:
        if (static_cast<uint32_t>(value) > kMaxDensity) {
            return GMAP_FAIL;
        }
        p->cLabelDensity = v8;
        return 0;
    case GMAP_PARAM_POI_CLASSES:
        if (static_cast<int32_t>(value) < 0) {
            return GMAP_FAIL;
        }
        p->nPoiClassMask = static_cast<int32_t>(value);
        return 0;
    case GMAP_PARAM_RENDER_MODE: p->cRenderMode = v8; return 0;
    case GMAP_PARAM_LANGUAGE: {
        const auto language = static_cast<int32_t>(value);
        if (language == p->cLanguage) {
            return 0;
        }
        /* An invalid language changes nothing, the cache included. */
        if (language < 0 || language >= kLanguages) {
            return GMAP_FAIL;
        }
        map2ddata_FreeAllMesh();
        p->cPrevLanguage = p->cLanguage;
        const int32_t result = dbl_m2dl_SetLangue(kLanguagePairs[language][0], kLanguagePairs[language][1]);
        p->cLanguage = static_cast<int8_t>(language);
        return result;
    }
    case GMAP_PARAM_SHOW_AVOID: p->cShowAvoidRoad = v8; return 0;
    case GMAP_PARAM_MARK_SELECTED: p->cMarkSelectedRoad = v8; return 0;
    case GMAP_PARAM_BLOCK_AREAS: p->cBlockAreaOption = v8; return 0;
    case GMAP_PARAM_TEXT_SIZES: {
        const auto *table = reinterpret_cast<const int32_t *>(value);
        if (table == nullptr) {
            return GMAP_FAIL;
        }
        std::memcpy(p->anTextSizeByClass, table, sizeof(p->anTextSizeByClass));
        p->cTextSizeGeneration = static_cast<uint8_t>(p->cTextSizeGeneration ^ 1u);
        return 0;
    }
    case GMAP_PARAM_ASCII_WIDTHS: {
        const auto *table = reinterpret_cast<const int32_t *>(value);
        if (table == nullptr) {
            return GMAP_FAIL;
        }
        std::memcpy(p->anAsciiWidth, table, sizeof(p->anAsciiWidth));
        return 0;
    }
    case GMAP_PARAM_POI_FLAGS: p->cPoiFlags = static_cast<uint8_t>(value); return 0;
    case GMAP_PARAM_ZOOM_MODE: p->cZoomMode = v8; return 0;
    case GMAP_PARAM_GLCALLBACKS: {
        const auto *callbacks = reinterpret_cast<const tagGMAPGLCALLBACKS *>(value);
        if (callbacks == nullptr) {
            return GMAP_FAIL;
        }
        p->stGLCallbacks = *callbacks;
        return 0;
    }
    case GMAP_PARAM_NEAR_LABELS: p->cParam12 = v8; return 0;
    default: return GMAP_FAIL;
    }
}

int32_t map_GetParam(int32_t option)
{
    const tagGMAPPARAMS *p = P();
    if (p == nullptr) {
        return GMAP_PARAM_NONE;
    }
    switch (option) {
    case GMAP_PARAM_LABEL_DENSITY: return p->cLabelDensity;
    case GMAP_PARAM_POI_CLASSES: return p->nPoiClassMask;
    case GMAP_PARAM_RENDER_MODE: return p->cRenderMode;
    case GMAP_PARAM_LANGUAGE: return p->cLanguage;
    case GMAP_PARAM_SHOW_AVOID: return p->cShowAvoidRoad;
    case GMAP_PARAM_MARK_SELECTED: return p->cMarkSelectedRoad;
    case GMAP_PARAM_BLOCK_AREAS: return p->cBlockAreaOption;
    case GMAP_PARAM_POI_FLAGS: return p->cPoiFlags;
    case GMAP_PARAM_NEAR_LABELS: return p->cParam12;
    default: return GMAP_PARAM_NONE;  // 7, 8 and 11 are tables (typed getters), 10 and unknown ids
    }
}

const int32_t *map_GetTextSizeTable(void) { return P() != nullptr ? P()->anTextSizeByClass : nullptr; }

const int32_t *map_GetAsciiWidthTable(void) { return P() != nullptr ? P()->anAsciiWidth : nullptr; }

const tagGMAPGLCALLBACKS *map_GetGLCallbacks(void) { return P() != nullptr ? &P()->stGLCallbacks : nullptr; }

int32_t map_SetPoiPriority(int32_t count, void *types)
{
    tagGMAPPARAMS *p = P();
    if (p == nullptr || types == nullptr) {
        return GMAP_FAIL;
    }
    Gfree(p->pstUserPoiTypes);
    p->pstUserPoiTypes = nullptr;
    p->nUserPoiTypeCount = 0;
    if (count <= 0) {
        return 0;
    }
    const size_t bytes = static_cast<size_t>(count) * 2 * sizeof(int32_t);
    auto *table = static_cast<int32_t *>(Gmalloc(bytes));
    if (table == nullptr) {
        return GMAP_FAIL;
    }
    std::memcpy(table, types, bytes);
    p->pstUserPoiTypes = table;
    p->nUserPoiTypeCount = count;
    return 0;
}

/* ---- Frame globals and memory ---------------------------------------------------------------------- */

void map2d_ClearOutInfo(void *mapObj)
{
    tagGMAPOBJ *o = scene_Obj(mapObj);
    if (o == nullptr || (o->eViewType == GSCENE_VIEW_JUNCTION_ZOOM && o->bOwnMemory == 0)) {
        return;
    }
    if (o->pAllocator != nullptr) {
        mem_SeqAllocator_Rewind(o->pAllocator);
    }
    for (tagGMAPLIST *list : {&o->stAreaList, &o->stLineList, &o->stTextList, &o->stPointList, &o->stArrowList,
                              &o->stCollectList, &o->stBlockList, &o->stRealCityList}) {
        *list = {0, nullptr};
    }
}

void map2d_SetMapGlobal(void *mapObj)
{
    tagGMAPOBJ *o = scene_Obj(mapObj);
    const tagGMAPPARAMS *p = P();
    if (o == nullptr || p == nullptr) {
        return;
    }
    const int64_t width = int64_t{o->stScreenRect.right} - o->stScreenRect.left;
    if (width > 0) {
        o->nClipMargin = Sat32(std::abs(int64_t{o->stMapRect.left} - o->stMapRect.right) * kClipMarginTexts *
                               p->nLabelTextSize / width);
    }
    o->stModule.nLabelScale = scene_Trunc(o->fScaleValue);
    o->stModule.nScaleClass = map2ddata_GetScaleClass(o->stModule.nLabelScale);
    /* The labels of a zoom step are placed with the scale of the step's
     * start (the map object's own scale value and map rectangle stay). */
    const auto *buf = static_cast<const tagGLABELBUF *>(o->pPoiCache);
    if (p->cZoomMode != 0 && buf != nullptr && o->eViewType != GSCENE_VIEW_JUNCTION_ZOOM &&
        (buf->nState == GMAP_LABELBUF_ZOOM_IN || buf->nState == GMAP_LABELBUF_ZOOM_OUT)) {
        const int32_t old = buf->u.stZoom.nOldScale;
        int32_t scale = old;
        if (buf->nState == GMAP_LABELBUF_ZOOM_OUT) {
            if (old >= kZoomBand1Low && old <= kZoomBand1High) {
                scale = kZoomBand1;
            } else if (old >= kZoomBand2Low && old <= kZoomBand2High) {
                scale = kZoomBand2;
            } else if (old >= kZoomBand3Low && old <= kZoomBand3High) {
                scale = kZoomBand3;
            }
        }
        o->stModule.nLabelScale = scale;
        o->stModule.nScaleClass = map2ddata_GetScaleClass(buf->u.stZoom.nNewScale);
    }
    o->stModule.nPoiScaleBit = map2ddata_GetPoiScaleBit(o->stModule.nScaleClass);
    o->stModule.bTrapezia = 0;
    if (o->fPitchAngle - kTiltedPitch < 0.000001f) {
        pub_GetTrapezium(o, kWideShare, o->stModule.astTrapWide);
        const bool wide = (p->cPoiFlags & kPoiWideTrapezium) != 0 && p->cRenderMode == 1;
        pub_GetTrapezium(o, wide ? kPoiShareWide : kPoiShare, o->stModule.astTrapPoi);
        o->stModule.bTrapezia = 1;
    }
}

/* ---- The frame ---------------------------------------------------------------------------------------- */

void *map_BeginPreDrawMap(void *mapObj, int32_t mode, int32_t timeMs)
{
    tagGMAPOBJ *o = scene_Obj(mapObj);
    if (o == nullptr) {
        return nullptr;
    }
    o->nFrameElapsed = Sat32(std::abs(int64_t{timeMs} - o->nFrameTime));
    o->nFrameTime = timeMs;
    if (P() == nullptr) {
        return nullptr;
    }
    map2d_ClearOutInfo(o);
    o->stModule.nLastSelKind = -1;
    o->stModule.nLastSelCount = 0;
    map2d_SetLableBufMode(o, mode);
    if (P()->cZoomLabelsInUse == 0 || o->stLabels.nCount == 0) {
        maplabel_Init(o);
    }
    map2d_SetMapGlobal(o);
    if (mode == 0) {
        map2ddata_InitMesh();
        map3d_InitRealCityMesh();
    }
    return o;
}

namespace {

template <typename Build>
int32_t Getter(void *mapObj, void *out, tagGMAPLIST tagGMAPOBJ::*member, Build build)
{
    tagGMAPOBJ *o = scene_Obj(mapObj);
    auto **items = static_cast<void **>(out);
    if (items != nullptr) {
        *items = nullptr;
    }
    if (o == nullptr || P() == nullptr) {
        return 0;
    }
    tagGMAPLIST &list = o->*member;
    const int32_t n = build(&list, o);
    if (n <= 0) {
        list = {0, nullptr};
        return 0;
    }
    if (items != nullptr) {
        *items = list.pItems;
    }
    return list.nCount;
}

}  // namespace

int32_t map_GetAreaObject(void *mapObj, void *out)
{
    return Getter(mapObj, out, &tagGMAPOBJ::stAreaList, map2d_GetAreaObject);
}

int32_t map_GetLineObject(void *mapObj, void *out)
{
    return Getter(mapObj, out, &tagGMAPOBJ::stLineList, map2d_GetLineObject);
}

int32_t map_GetRoadNameObject(void *mapObj, void *out)
{
    return Getter(mapObj, out, &tagGMAPOBJ::stTextList, [](tagGMAPLIST *list, void *o) {
        if (map2d_LabelBufInUse(o) != 0) {
            return map2d_GetPointObjInBuf(list, 0, o);
        }
        map2d_GetRoadNameObject(o);
        map2d_GetPointObject(o);
        map2d_GetPointTextObject(list, &scene_Obj(o)->stPointList, o);
        return list->nCount;
    });
}

int32_t map_GetPointObject(void *mapObj, void *out)
{
    return Getter(mapObj, out, &tagGMAPOBJ::stPointList, [](tagGMAPLIST *list, void *o) {
        if (map2d_LabelBufInUse(o) != 0) {
            return map2d_GetPointObjInBuf(list, 1, o);
        }
        return list->nCount;
    });
}

int32_t map_GetArrowObject(void *mapObj, void *out)
{
    return Getter(mapObj, out, &tagGMAPOBJ::stArrowList, map2d_GetArrowObject);
}

int32_t map_GetZoomInfoObject(void *mapObj, void *zoom, void *out, int32_t *exitIndex)
{
    return Getter(mapObj, out, &tagGMAPOBJ::stPointList, [&](tagGMAPLIST *list, void *o) {
        const int32_t r = map2d_GetZoomObject(static_cast<const tagGMAPZOOMROADS *>(zoom), list, exitIndex, o);
        return r == 0 ? list->nCount : 0;
    });
}

int32_t map_EndPreDrawMap(void *mapObj)
{
    const tagGMAPOBJ *o = scene_Obj(mapObj);
    if (P() == nullptr) {
        return 0;
    }
    map2ddata_FreeInVaildMesh(1, 1);
    map3d_FreeInVaildBlockMesh(1, 1);
    if (o != nullptr) {
        const int32_t scale = scene_Trunc(o->fScaleValue);
        if (scale < kRealCityKeepLow || scale > kRealCityKeepHigh) {
            map3d_FreeInVaildMesh(1, 1);
        }
    }
    return 0;
}

/* ---- Helpers -------------------------------------------------------------------------------------------- */

int32_t map_GetNowRect(int32_t left, int32_t top, int32_t right, int32_t bottom, tagGRECT *out, void *mapObj)
{
    tagGMAPOBJ *o = scene_Obj(mapObj);
    if (out == nullptr) {
        return GMAP_FAIL;
    }
    if (o == nullptr) {
        *out = {left, top, right, bottom};
        return 0;
    }
    /* The rotated frame compresses x by the latitude factor at every angle,
     * so the corners are turned at rotation 0 too. */
    const tagGPOINT corners[4] = {{left, top, 0}, {right, top, 0}, {right, bottom, 0}, {left, bottom, 0}};
    tagGPOINT r[4];
    pub_RotatePoint(o, corners, 4, r);
    tagGRECT box = {kFoldLeft, 0, 0, kFoldBottom};
    for (const tagGPOINT &q : r) {
        box.left = std::min(box.left, q.x);
        box.top = std::max(box.top, q.y);
        box.right = std::max(box.right, q.x);
        box.bottom = std::min(box.bottom, q.y);
    }
    *out = box;
    return 0;
}

int32_t map_PointTrans(int32_t x, int32_t y, int32_t z, tagGPOINT *out, void *mapObj)
{
    tagGMAPOBJ *o = scene_Obj(mapObj);
    if (o == nullptr || out == nullptr || P() == nullptr) {
        return 0;
    }
    const tagGRECT &m = o->stMapRect;
    if (x < m.left || x > m.right || y < m.bottom || y > m.top) {
        return 0;
    }
    if (P()->cRenderMode == 1) {
        pub_OpenGLPointTrans(x, y, z, out, o);
        return 1;
    }
    pub_GDIPointTrans(x, y, z, out, o);
    return int64_t{out->y} + o->nCenterY > o->stRotRect.top ? 0 : 1;
}

int32_t map_LineTrans(const tagGPOINT *points, int32_t count, tagGPOINT **out, int32_t *outCount, void *mapObj)
{
    if (P() == nullptr) {
        return 0;
    }
    if (P()->cRenderMode == 1) {
        return pub_OpenGLLineTrans(points, count, out, outCount, mapObj);
    }
    /* Software mode: outCount receives the pieces' counts (room for
     * GSCENE_GDI_LINE_PIECES); the number of pieces. */
    return pub_GDILineTrans(points, count, out, outCount, mapObj);
}

int32_t map_GetScaleFlag(int32_t scaleValue) { return map2ddata_GetScaleClass(scaleValue); }

int32_t map_GetLineShape(int32_t scaleClass, const tagGMESHDATA *mesh, const tagGMESHLINE *line, tagGPOINT **out)
{
    return map2d_GetLineShape(scaleClass, mesh, 1, line, out);
}

/* ---- Map matching, updates, freeing ---------------------------------------------------------------------- */

int32_t map_GetMapAreaLine(int32_t x, int32_t y, int32_t size, void *request)
{
    const int32_t n = map2d_GetMapAreaLine(x, y, size, static_cast<tagGAREALINERESULT *>(request));
    map2ddata_ControlMapMesh();
    return n;
}

namespace {

int32_t CityUpdate(const tagGADMINCODE *city, int32_t kind, int32_t *redraw)
{
    int32_t freed = 0;
    if (P() != nullptr && city != nullptr && (kind == 0 || kind == 6)) {
        freed = map2d_CheckHandID(city);
        freed |= map3d_CheckHandID(city);
    }
    if (redraw != nullptr) {
        *redraw = freed != 0 ? 1 : 0;
    }
    return 0;
}

}  // namespace

int32_t map_PrepareUpdateCityDB(const tagGADMINCODE *city, int32_t kind, int32_t *redraw)
{
    return CityUpdate(city, kind, redraw);
}

int32_t map_DeleteCityDB(const tagGADMINCODE *city, int32_t kind, int32_t *redraw)
{
    return CityUpdate(city, kind, redraw);
}

int32_t map_UpdateCityDBFinished(void) { return 0; }

int32_t map_NotifyMeshUpdated(void *meshes, int32_t kind)
{
    return map2ddata_NotifyMeshUpdated(static_cast<const tagGVAEOBJECTID *>(meshes), kind);
}

int32_t map_FreeAllMeshData(void)
{
    map2ddata_FreeAllMesh();
    map3d_FreeInVaildBlockMesh(2, 20);
    map3d_FreeInVaildMesh(2, 20);
    return 0;
}

int32_t map_GetMeshDataById(const tagGVAEOBJECTID *key, tagGMESHDATA **mesh)
{
    return map2ddata_GetMeshDataById(key, mesh);
}

/* ---- Zoom steps and user-layer POIs ----------------------------------------------------------------- */

namespace {

/* Places every label of the map object at its current scale. */
void PlaceAll(tagGMAPOBJ *o)
{
    o->stModule.nLastSelKind = -1;
    maplabel_Init(o);
    map2d_SetMapGlobal(o);
    map2ddata_InitMesh();
    map2d_GetRoadNameObject(o);
    map2d_GetPointObject(o);
}

}  // namespace

int32_t map_ZoomPreDraw(void *mapObj, float nextUnitsPerPixel)
{
    tagGMAPOBJ *o = scene_Obj(mapObj);
    tagGMAPPARAMS *p = P();
    auto *b = o != nullptr ? static_cast<tagGLABELBUF *>(o->pPoiCache) : nullptr;
    if (p == nullptr || b == nullptr || o->eViewType == GSCENE_VIEW_JUNCTION_ZOOM) {
        return 0;
    }
    /* 2. A fresh buffer: no zoom labels in use. */
    b->nState = GMAP_LABELBUF_IDLE;
    b->stA.nCount = 0;
    b->stB.nCount = 0;
    std::memset(&b->u.stZoom, 0, sizeof(b->u.stZoom));
    p->cZoomLabelsInUse = 0;
    /* 3.-4. The labels of the current scale into array B. */
    PlaceAll(o);
    tagGZOOMLABELS &z = b->u.stZoom;
    z.nOldScale = scene_Trunc(o->fScaleValue);
    z.stOldRect = o->stMapRect;
    int32_t saved = 0;
    map2d_ZoomPoiSave(o, &b->stB, &saved);
    /* 5. The new scale. */
    const float oldUnits = o->fScaleX;
    pub_SclaleMap(o, nextUnitsPerPixel);
    z.nNewScale = scene_Trunc(o->fScaleValue);
    z.stNewRect = o->stMapRect;
    o->stModule.stZoomMapRect = o->stMapRect;
    /* 6. Nothing more for the same scale value or the farthest scales. */
    if (z.nNewScale == z.nOldScale) {
        return 0;
    }
    if (z.nNewScale >= kZoomNoLabels) {
        b->nState = GMAP_LABELBUF_IDLE;
        return 0;
    }
    /* 7.-9. The labels of the new scale into array A; state; duplicates. */
    PlaceAll(o);
    map2d_ZoomPoiSave(o, &b->stA, &saved);
    b->nState = oldUnits < nextUnitsPerPixel ? GMAP_LABELBUF_ZOOM_OUT : GMAP_LABELBUF_ZOOM_IN;
    map2d_DelSamePoi(o);
    /* 10. Big jumps from far scales keep only the old labels. */
    const int32_t from = z.nOldScale;
    const int32_t to = z.nNewScale;
    if (from >= kZoomBigOld &&
        ((from >= 500000 && to < 20001) || (from > 199999 && to < 100001) || to <= 5000)) {
        b->stA.nCount = 0;
    }
    return 0;
}

int32_t map_GetLayerPoiObject(void *mapObj, void *groups, int32_t count, void *out)
{
    tagGMAPOBJ *o = scene_Obj(mapObj);
    auto **list = static_cast<tagGPOINTOBJ **>(out);
    if (list != nullptr) {
        *list = nullptr;
    }
    const auto *g = static_cast<const tagGMAPLAYERGROUP *>(groups);
    if (P() == nullptr || o == nullptr || o->pBuildBuf == nullptr || g == nullptr || count <= 0) {
        return 0;
    }
    /* The visible POIs, as (group, index) pairs in the selection buffer. */
    auto *kept = static_cast<int32_t *>(o->pBuildBuf);
    const int32_t room = static_cast<int32_t>(GSCENE_MAP_BUILD_BYTES / (2 * sizeof(int32_t)));
    int32_t n = 0;
    for (int32_t k = 0; k < count; ++k) {
        for (int32_t i = 0; i < g[k].nCount && g[k].pstItems != nullptr && n < room; ++i) {
            const tagGMAPLAYERPOI &poi = g[k].pstItems[i];
            if (map2d_RectClip(poi.nX, poi.nY, poi.nZ, 0, o) == GMAP_VISIBLE) {
                kept[2 * n] = k;
                kept[2 * n + 1] = i;
                ++n;
            }
        }
    }
    const uint64_t bytes = (static_cast<uint64_t>(n) + 1) * sizeof(tagGPOINTOBJ);
    auto *objs = o->pAllocator != nullptr && bytes <= UINT32_MAX / 2
                     ? static_cast<tagGPOINTOBJ *>(mem_SeqAllocator_Malloc(o->pAllocator, static_cast<uint32_t>(bytes)))
                     : nullptr;
    if (objs == nullptr) {
        return 0;
    }
    std::memset(objs, 0, bytes);
    int32_t written = 0;
    for (int32_t j = 0; j < n; ++j) {
        const tagGMAPLAYERPOI &poi = g[kept[2 * j]].pstItems[kept[2 * j + 1]];
        tagGPOINT at{};
        const int32_t ok = P()->cRenderMode == 1 ? pub_OpenGLPointTrans(poi.nX, poi.nY, poi.nZ, &at, o)
                                                 : pub_GDIPointTrans(poi.nX, poi.nY, poi.nZ, &at, o);
        if (ok == 0) {
            continue;
        }
        tagGPOINTOBJ &obj = objs[written++];
        obj.nType = poi.nType;
        obj.stPos = at;
        int32_t units = 0;
        while (units < GMAX_NAME && poi.szName[units] != 0) {
            ++units;
        }
        const uint64_t textBytes = (static_cast<uint64_t>(units) * 2 + 5) & ~uint64_t{3};
        auto *text = static_cast<GCHAR *>(mem_SeqAllocator_Malloc(o->pAllocator, static_cast<uint32_t>(textBytes)));
        if (text != nullptr) {
            std::memset(text, 0, textBytes);
            std::memcpy(text, poi.szName, static_cast<size_t>(units) * sizeof(GCHAR));
            obj.pText = text;
            obj.nTextLen = units;
        }
    }
    if (list != nullptr) {
        *list = objs;
    }
    return written;
}

int32_t map_GetPoiOriId(void *mapObj, int32_t index, void *id)
{
    return map2ddata_GetPoiOriId(mapObj, index, static_cast<tagGVAEOBJECTID *>(id));
}

void *map_FrameAlloc(void *mapObj, uint64_t bytes)
{
    tagGMAPOBJ *o = static_cast<tagGMAPOBJ *>(mapObj);
    if (o == nullptr || o->pAllocator == nullptr || bytes == 0 || bytes > UINT32_MAX / 2) {
        return nullptr;
    }
    void *p = mem_SeqAllocator_Malloc(o->pAllocator, static_cast<uint32_t>(bytes));
    if (p != nullptr) {
        std::memset(p, 0, bytes);
    }
    return p;
}
