/*
 * Map object of a map view (see mapobj.h): module state, scene tables,
 * creation, release, memory, and the operations that change the view state.
 * Every change ends with the rebuild of camera.cpp.
 *
 * Callers: the kernel facade (MEK_GRA_*) and, directly, the map-view
 * managers and the guidance overviews. Calls the data layer for the
 * coordinate type, the map module for the render mode (map parameter 2),
 * the engine frame's memory and geometry helpers.
 */
#include "Engine/map/scene/mapobj.h"

#include "Engine/frame/base/ggeometry.h"
#include "Engine/frame/base/gmem.h"
#include "Engine/frame/base/gnumeric.h"
#include "Engine/map/scene/camera.h"
#include "Engine/map/scene/frustum.h"
#include "Engine/map/scene/pitch.h"
#include "Engine/map/scene/transform.h"
#include "dbl_forward.h"
#include "mek_forward_targets.h"

#include <cmath>
#include <cstring>

/* ---- Module state ---------------------------------------------------------- */

int32_t g_nMaxPtNum = GSCENE_MAX_POINTS;
// One allocation split into three arrays of GSCENE_MAX_POINTS points. pSource equals pBlock, and
// pBlock is the pointer that gets freed.
tagGPOINTBUF g_stPointBuf = {nullptr, nullptr, nullptr, nullptr};
// Map units per pixel of a flat view at scale value 15. Conversions between scale value and units
// per pixel go through it, so a change affects later calls for existing objects as well.
float g_fWinRate = 1.8f;

/* Smallest pitch per scale value: OpenGL landscape and portrait, GDI
 * landscape and portrait. A row applies to every scale value at or above its
 * threshold that no earlier row took. */
const tagGSCENEROW g_stSence[GSCENE_TABLE_ROWS] = {
    {500000, 45}, {200000, 45}, {40000, 45}, {10000, 45}, {5000, 45}, {2000, 45}, {1000, 45},
    {500, 40},    {200, 35},    {100, 30},   {50, 20},    {25, 15},   {15, 10}};
const tagGSCENEROW g_stSenceH[GSCENE_TABLE_ROWS] = {
    {500000, 60}, {200000, 60}, {40000, 60}, {10000, 60}, {5000, 60}, {2000, 60}, {1000, 60},
    {500, 60},    {200, 55},    {100, 50},   {50, 45},    {25, 30},   {15, 20}};
const tagGSCENEROW g_stGDISence[GSCENE_TABLE_ROWS] = {
    {500000, 60}, {200000, 60}, {40000, 60}, {10000, 60}, {5000, 60}, {2000, 60}, {1000, 60},
    {500, 50},    {200, 45},    {100, 45},   {50, 45},    {25, 45},   {15, 45}};
const tagGSCENEROW g_stGDISenceH[GSCENE_TABLE_ROWS] = {
    {500000, 60}, {200000, 60}, {40000, 60}, {10000, 60}, {5000, 60}, {2000, 60}, {1000, 60},
    {500, 60},    {200, 60},    {100, 60},   {50, 60},    {25, 45},   {15, 30}};
/* Farthest ground distance a tilted view shows (flat-view pixels). */
const tagGSHOWHEIGHTROW g_stMaxShowHeight[GSCENE_TABLE_ROWS] = {
    {500000, 8000}, {200000, 8000}, {40000, 8000}, {10000, 8000}, {5000, 8000}, {2000, 8000}, {1000, 8000},
    {500, 8000},    {200, 8000},    {100, 5000},   {50, 4000},    {25, 5000},   {15, 6000}};
const tagGSHOWHEIGHTROW g_stMaxShowHeightH[GSCENE_TABLE_ROWS] = {
    {500000, 5000}, {200000, 5000}, {40000, 5000}, {10000, 5000}, {5000, 5000}, {2000, 5000}, {1000, 5000},
    {500, 5000},    {200, 5000},    {100, 5000},   {50, 4000},    {25, 4500},   {15, 5000}};
/* The grid factors of the tile coordinate levels (g_nzXYToWorScale) and
 * scene_Trunc are defined with the grid conversion (gridconv.cpp). */

int32_t g_MainMapMemory = 0;
// The shared block has three parts in a row: the allocator's area, the build buffer and the POI
// cache. The next two pointers point into it and are not freed separately.
void *g_pMainMapBlock = nullptr;
/* 1 while the shared block's build buffer and POI cache still hold the zeros
 * it was made with (no map object has used it since pub_Init). */
static int32_t g_bMainMapBlockZero = 0;
void *g_pMainMapBuildBuf = nullptr;
void *g_pMainMapPoiCache = nullptr;
tagGSEQALLOCATOR g_stMainMapAllocator = {0, 0, nullptr, nullptr};

namespace {

/* The base rate at scale value 15. */
constexpr float kDefaultWinRate = 1.8f;
// The pivot between both scale measures: units per pixel = scale value / 15 x base rate. At a rate
// of 1.8 a scale value of 500 means 60 units per pixel.
constexpr float kLevelScaleValue = 15.0f;
/* Centre of a new map object. */
constexpr int32_t kDefaultCenterX = 116123456;
constexpr int32_t kDefaultCenterY = 39123456;
// Degrees; 90 looks straight down, and smaller values tilt the view.
constexpr float kFlatPitch = 90.0f;
/* The smallest pitch callers assume when the scale value has none. */
constexpr float kFallbackMinPitch = 20.0f;
constexpr float kMinScaleValue = 1.0f;
constexpr float kMaxScaleValue = 2000000.0f;
/* Scale value: units per pixel / base rate x 15 + this. */
constexpr float kScaleValueBias = 0.001f;
/* A pitch that sits within this of its floor follows the floor. */
constexpr float kOnFloor = 0.1f;
constexpr float kPitchMoved = 0.000001f;
/* Equal-threshold tolerances of the interpolated smallest pitch. */
constexpr float kPortraitTolerance = 0.000001f;
constexpr float kLandscapeTolerance = 0.1f;
/* The pitch-adjusted scale: (pitch + 20) / 110 portrait, (pitch + 10) / 100 landscape. */
constexpr float kPortraitPitchBias = 20.0f;
// Each span is 90 plus its bias, so a flat view gets the factor 1. A portrait view at 60 degrees
// gets 80 / 110, about 0.73.
constexpr float kPortraitPitchSpan = 110.0f;
constexpr float kLandscapePitchBias = 10.0f;
constexpr float kLandscapePitchSpan = 100.0f;
/* The first-person view starts no lower than this camera height. */
constexpr float kDriverMinHeight = 300.0f;
constexpr double kDriverHere = 0.1;
/* The scale bar measures 100 steps of the y scale northwards. */
constexpr float kRulerSteps = 100.0f;
// The fit limits match the lowest and highest thresholds of the scene tables, so a fitted scale
// finds a row.
constexpr float kMinFitScale = 15.0f;
constexpr float kMaxFitScale = 500000.0f;

bool Finite(float v) { return std::isfinite(v); }

const tagGSCENEROW *SceneTable(int32_t portrait)
{
    // The render mode is queried on each call, so a change of mode takes effect the next time a
    // table is needed.
    if (scene_IsOpenGL()) {
        return portrait ? g_stSenceH : g_stSence;
    }
    return portrait ? g_stGDISenceH : g_stGDISence;
}

/* The first row whose threshold is at or below the scale value, or -1. */
int32_t FirstRow(const tagGSCENEROW *table, float scaleValue)
{
    // Thresholds fall from row to row, so the first hit is the largest threshold not above the
    // value: 300 picks the row of 200. Values below 15 find none.
    for (int32_t i = 0; i < GSCENE_TABLE_ROWS; ++i) {
        if (static_cast<float>(table[i].unThreshold) <= scaleValue) {
            return i;
        }
    }
    return -1;
}

float MinPitchOr20(tagGMAPOBJ *o, float scaleValue)
{
    float pitch = kFallbackMinPitch;
    // Graph_GetMinPitchAngle fails for scale values outside its range or below the last threshold;
    // callers here need a number in those cases too.
    if (Graph_GetMinPitchAngle(o, scaleValue, &pitch) != 0) {
        pitch = kFallbackMinPitch;
    }
    return pitch;
}

/* Points the object at a memory block's parts. */
void AttachBlock(tagGMAPOBJ *o, void *block, void *build, void *poiCache, tagGSEQALLOCATOR *allocator)
{
    o->pMemBlock = block;
    o->pBuildBuf = build;
    o->pPoiCache = poiCache;
    // Without a block the object gets no allocator, even though the shared allocator record itself
    // exists.
    o->pAllocator = block != nullptr ? allocator : nullptr;
}

/* The attach functions return true when the object's build buffer and POI
 * cache are known to hold zeros already (a block fresh from Gzalloc, whose
 * pages are not touched until used), false when they must be cleared. */
bool AttachShared(tagGMAPOBJ *o)
{
    AttachBlock(o, g_pMainMapBlock, g_pMainMapBuildBuf, g_pMainMapPoiCache, &g_stMainMapAllocator);
    o->bOwnMemory = 0;
    // The flag is read and cleared in one go: the first object to attach may skip the clearing,
    // while later ones find data of earlier users in the block.
    const bool zero = g_bMainMapBlockZero != 0;
    g_bMainMapBlockZero = 0;
    return zero;
}

bool AttachPrivate(tagGMAPOBJ *o)
{
    auto *block = static_cast<uint8_t *>(Gzalloc(GSCENE_MAP_BLOCK_BYTES));
    // Set before the allocation is checked. FreePrivate also tests the block pointer, so a failed
    // allocation leaves nothing to free.
    o->bOwnMemory = 1;
    if (block == nullptr) {
        AttachBlock(o, nullptr, nullptr, nullptr, nullptr);
        // With no buffers there is nothing to clear, so the caller is told that no clearing is
        // needed.
        return true;
    }
    // The allocator gets the first part of the block only; the build buffer and POI cache behind
    // it must stay out of its reach.
    mem_SeqAllocator_Init(&o->stOwnAllocator, block, GSCENE_MAP_ALLOC_BYTES);
    AttachBlock(o, block, block + GSCENE_MAP_ALLOC_BYTES, block + GSCENE_MAP_ALLOC_BYTES + GSCENE_MAP_BUILD_BYTES,
                &o->stOwnAllocator);
    return true;
}

void FreePrivate(tagGMAPOBJ *o)
{
    // The ownership flag keeps the shared block from being freed through an object. Afterwards the
    // object is detached in either case, so a second call does nothing more.
    if (o->bOwnMemory == 1 && o->pMemBlock != nullptr) {
        Gfree(o->pMemBlock);
    }
    AttachBlock(o, nullptr, nullptr, nullptr, nullptr);
    o->bOwnMemory = 0;
}

/* The axis turn of the 3D scene: map x to -x, y to z, z to y. */
void SetAxisMatrix(float *m)
{
    std::memset(m, 0, 16 * sizeof(float));
    // The matrix is symmetric and its own inverse, so it reads the same in row-vector and
    // column-vector form.
    m[0] = -1.0f;
    m[6] = 1.0f;
    m[9] = 1.0f;
    m[15] = 1.0f;
}

/* What creation sets after the record is zeroed, for a width x height view
 * with units per pixel upp, scale value, centre. */
void InitViewState(tagGMAPOBJ *o, int32_t width, int32_t height, float upp, float scaleValue, int32_t cx, int32_t cy)
{
    // This fills the inputs of the view only. Both creation functions call Graph_SetMapObject
    // afterwards to rebuild what depends on them.
    o->stScreenRect = {0, 0, width, height};
    gra_matF_identity(o->afProjOut);
    gra_matF_identity(o->afViewOut);
    o->fMapAngle = 0.0f;
    o->fPitchAngle = kFlatPitch;
    o->fScaleX = upp;
    o->fScaleY = upp;
    o->fScaleValue = scaleValue;
    o->fBaseRate = g_fWinRate;
    o->fNearRate = 1.0f;
    o->fFarRate = 1.0f;
    scene_SetUniformScale(o, upp);
    o->nCenterX = cx;
    o->nCenterY = cy;
    o->fScreenCenterX = static_cast<float>(width) * 0.5f;
    o->fScreenCenterY = static_cast<float>(height) * 0.5f;
    SetAxisMatrix(o->afAxis);
    float identity[16];
    gra_matF_identity(identity);
    Graph_InitializeOrnMatrix(identity, o->afOrn);
}

/* Allocates, zeroes and attaches a new object; null when memory is short. */
tagGMAPOBJ *NewObject(int32_t viewType)
{
    auto *o = static_cast<tagGMAPOBJ *>(Gmalloc(sizeof(tagGMAPOBJ)));
    if (o == nullptr) {
        return nullptr;
    }
    // The zeros matter to the next steps: pub_MapObjMemoryContrl first releases the old block, and
    // stray values in bOwnMemory and pMemBlock would make it free a wild pointer.
    std::memset(o, 0, sizeof(*o));
    // The view type has to be in place before the memory call, which chooses between the shared
    // and a private block by it. The result of that call is not checked, so an object can exist
    // without a block.
    o->eViewType = viewType;
    pub_MapObjMemoryContrl(o);
    // Only the high half of the low byte decides: 0x13 gives 1, 0x23 gives 0.
    o->bCoordType = (dbl_m2dl_GetCoordsType() & 0xF0) == 0x10 ? 1 : 0;
    return o;
}

}  // namespace

/* ---- Shared helpers ---------------------------------------------------------- */

tagGMAPOBJ *scene_Obj(void *mapObj) { return static_cast<tagGMAPOBJ *>(mapObj); }

int32_t scene_IsOpenGL(void) { return map_GetParam(GSCENE_PARAM_RENDER_MODE) == GSCENE_RENDER_OPENGL ? 1 : 0; }

void scene_SetUniformScale(tagGMAPOBJ *o, float s) { Graph_SetObjScaleMatrix(o, s, s); }

float scene_LatitudeFactor(int32_t latitude) { return static_cast<float>(Gcos(Math_GetFudu(latitude))); }

void scene_SetRotationFactors(tagGMAPOBJ *o)
{
    // Keeps the rotation as integers for fixed-point use. At 60 degrees nCos256 is 128 and nSin256
    // is 221, cut from 221.7. The factors depend on the map angle and the centre's y, so this has
    // to run again after either changes. Near a pole the inverse cosine grows large, and
    // scene_Trunc then saturates instead of overflowing.
    const double a = static_cast<double>(o->fMapAngle) * (3.14159265358979323846 / 180.0);
    const float c = static_cast<float>(Gcos(a));
    const float s = static_cast<float>(Gsin(a));
    const float f = scene_LatitudeFactor(o->nCenterY);
    o->nInvCosLat65536 = scene_Trunc(65536.0f / f);
    o->nCos256 = scene_Trunc(c * 256.0f);
    o->nSin256 = scene_Trunc(s * 256.0f);
    o->nCosLat256 = scene_Trunc(c * f * 256.0f);
    o->nSinLat256 = scene_Trunc(s * f * 256.0f);
}

/* ---- Module life ------------------------------------------------------------- */

int32_t pub_Init(void)
{
    // Releasing first lets a repeated call start over without leaking the earlier blocks.
    pub_Uninit();
    g_nMaxPtNum = GSCENE_MAX_POINTS;
    const size_t bytes = 3u * GSCENE_MAX_POINTS * sizeof(tagGPOINT);
    auto *block = static_cast<tagGPOINT *>(Gzalloc(bytes));
    if (block == nullptr) {
        // Success is 1 and failure 0 here, the opposite of the map object functions, which return
        // 0 on success.
        return 0;
    }
    g_stPointBuf.pBlock = block;
    g_stPointBuf.pSource = block;
    g_stPointBuf.pOut = block + GSCENE_MAX_POINTS;
    g_stPointBuf.pWork = block + 2 * GSCENE_MAX_POINTS;
    g_fWinRate = kDefaultWinRate;
    g_MainMapMemory = 0;
    auto *shared = static_cast<uint8_t *>(Gzalloc(GSCENE_MAP_BLOCK_BYTES));
    g_pMainMapBlock = shared;
    // The shared block may be missing without failing the call. Objects attached to it then get
    // null buffers and no allocator.
    g_bMainMapBlockZero = shared != nullptr ? 1 : 0;
    if (shared != nullptr) {
        g_pMainMapBuildBuf = shared + GSCENE_MAP_ALLOC_BYTES;
        g_pMainMapPoiCache = shared + GSCENE_MAP_ALLOC_BYTES + GSCENE_MAP_BUILD_BYTES;
        mem_SeqAllocator_Init(&g_stMainMapAllocator, shared, GSCENE_MAP_ALLOC_BYTES);
    }
    return 1;
}

void pub_Uninit(void)
{
    // Map objects that use the shared block keep their pointers into it, so they must not be used
    // after this. On the first pub_Init both pointers passed to Gfree are still null.
    Gfree(g_stPointBuf.pBlock);
    g_stPointBuf = {nullptr, nullptr, nullptr, nullptr};
    Gfree(g_pMainMapBlock);
    g_pMainMapBlock = nullptr;
    g_bMainMapBlockZero = 0;
    g_pMainMapBuildBuf = nullptr;
    g_pMainMapPoiCache = nullptr;
    std::memset(&g_stMainMapAllocator, 0, sizeof(g_stMainMapAllocator));
}

/* ---- Creation and release ------------------------------------------------------ */

int32_t pub_CreateMapObj(int32_t width, int32_t height, int32_t viewType, void **mapObj)
{
    // On each failure path *mapObj keeps its old value.
    if (mapObj == nullptr || width <= 0 || height <= 0) {
        return GSCENE_FAIL;
    }
    tagGMAPOBJ *o = NewObject(viewType);
    if (o == nullptr) {
        return GSCENE_FAIL;
    }
    // A square view counts as portrait, as in pub_CreateMapObjEx and pub_ResizeView.
    o->bPortrait = height >= width ? 1 : 0;
    InitViewState(o, width, height, g_fWinRate, kLevelScaleValue, kDefaultCenterX, kDefaultCenterY);
    Graph_SetMapObject(o);
    *mapObj = o;
    return 0;
}

int32_t pub_CreateMapObjEx(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t scrLeft, int32_t scrTop,
                           int32_t scrRight, int32_t scrBottom, int32_t viewType, void **mapObj)
{
    // Differences are taken in 64 bits, since two 32-bit edges can lie further apart than 32 bits
    // can hold.
    const int64_t width = int64_t{scrRight} - scrLeft;
    const int64_t height = int64_t{scrBottom} - scrTop;
    if (mapObj == nullptr || width <= 0 || height <= 0 || width > INT32_MAX || height > INT32_MAX) {
        return GSCENE_FAIL;
    }
    // The larger ratio is taken so that the whole map rectangle fits. Map y grows upwards, hence
    // top minus bottom. For 3600 x 1800 units in 800 x 600 pixels the ratios are 4.5 and 3, so 4.5
    // is used, and at a base rate of 1.8 the scale value becomes 37.501.
    const float upp = std::fmax(static_cast<float>(int64_t{right} - left) / static_cast<float>(width),
                                static_cast<float>(int64_t{top} - bottom) / static_cast<float>(height));
    /* A map rectangle without extent gives no scale. */
    if (!(upp > 0.0f) || !Finite(upp)) {
        return GSCENE_FAIL;
    }
    tagGMAPOBJ *o = NewObject(viewType);
    if (o == nullptr) {
        return GSCENE_FAIL;
    }
    o->bPortrait = width <= height ? 1 : 0;
    const float scaleValue = upp / g_fWinRate * kLevelScaleValue + kScaleValueBias;
    InitViewState(o, static_cast<int32_t>(width), static_cast<int32_t>(height), upp, scaleValue,
                  static_cast<int32_t>((int64_t{left} + right) >> 1), static_cast<int32_t>((int64_t{top} + bottom) >> 1));
    Graph_SetMapObject(o);
    *mapObj = o;
    return 0;
}

int32_t pub_ReleaseMapObj(void *mapObj)
{
    tagGMAPOBJ *o = scene_Obj(mapObj);
    if (o == nullptr) {
        return 0;
    }
    // The block goes before the record, because the pointer to it and the ownership flag are
    // stored in the record.
    FreePrivate(o);
    Gfree(o);
    return 0;
}

int32_t pub_MapObjMemoryContrl(void *mapObj)
{
    tagGMAPOBJ *o = scene_Obj(mapObj);
    if (o == nullptr) {
        return GSCENE_FAIL;
    }
    // Any private block is given up first, so the function can be called again on a live object,
    // for instance after its view type changed.
    FreePrivate(o);
    bool zero = false;
    if (o->eViewType == GSCENE_VIEW_JUNCTION_ZOOM) {
        /* The junction zoom keeps its lists across frames: a frame of another
         * view must not rewind them. */
        zero = AttachPrivate(o);
    } else if (o->eViewType != GSCENE_VIEW_MAIN) {
        // These view types use the shared block without claiming it in g_MainMapMemory. Unless the
        // block is still unused, attaching clears its build buffer and POI cache, even when the
        // main view's object points at them.
        zero = AttachShared(o);
    } else if (g_MainMapMemory == 0) {
        // The first main view after pub_Init claims the shared block; a later call for a main view
        // gets a private one.
        zero = AttachShared(o);
        g_MainMapMemory = 1;
    } else {
        zero = AttachPrivate(o);
    }
    if (!zero && o->pBuildBuf != nullptr) {
        std::memset(o->pBuildBuf, 0, GSCENE_MAP_BUILD_BYTES);
    }
    if (!zero && o->pPoiCache != nullptr) {
        std::memset(o->pPoiCache, 0, GSCENE_MAP_POICACHE_BYTES);
    }
    return 0;
}

void pub_SetMapObjViewType(void *mapObj, int32_t viewType)
{
    if (mapObj != nullptr) {
        // Changes the type alone. The memory block stays as it is until pub_MapObjMemoryContrl
        // runs again.
        scene_Obj(mapObj)->eViewType = viewType;
    }
}

void *pub_GetMapObjAllocator(void *mapObj) { return mapObj != nullptr ? scene_Obj(mapObj)->pAllocator : nullptr; }

/* ---- View state ------------------------------------------------------------------ */

int32_t pub_ResizeView(void *mapObj, int32_t width, int32_t height)
{
    tagGMAPOBJ *o = scene_Obj(mapObj);
    if (o == nullptr || width <= 0 || height <= 0) {
        return GSCENE_FAIL;
    }
    o->stScreenRect = {0, 0, width, height};
    // Set before the pitch is applied again, because the orientation selects the table of smallest
    // pitches: at scale value 500 under OpenGL it is 40 in landscape and 60 in portrait.
    o->bPortrait = height >= width ? 1 : 0;
    o->fScreenCenterX = static_cast<float>(width) * 0.5f;
    o->fScreenCenterY = static_cast<float>(height) * 0.5f;
    Graph_PitchMap(o, o->fPitchAngle);
    Graph_SetMapObject(o);
    return 0;
}

int32_t pub_GetMapObjInfo(void *mapObj, void *info)
{
    tagGMAPOBJ *o = scene_Obj(mapObj);
    auto *out = static_cast<tagGMAPOBJINFO *>(info);
    if (o == nullptr || out == nullptr) {
        return GSCENE_FAIL;
    }
    out->nCenterX = o->nCenterX;
    out->nCenterY = o->nCenterY;
    out->fScaleX = o->fScaleX;
    out->fScaleY = o->fScaleY;
    out->fScaleValue = o->fScaleValue;
    out->fPitchAngle = o->fPitchAngle;
    out->fMinPitchAngle = MinPitchOr20(o, o->fScaleValue);
    out->nHorizonRow = o->stTrap.nHorizonRow;
    out->fMapAngle = o->fMapAngle;
    out->stScreenRect = o->stScreenRect;
    out->stMapRect = o->stMapRect;
    out->fNearRate = o->fNearRate;
    out->fFarRate = o->fFarRate;
    std::memcpy(out->afProj, o->afProjOut, sizeof(out->afProj));
    std::memcpy(out->afView, o->afViewOut, sizeof(out->afView));
    std::memcpy(out->afView2, o->afViewOut2, sizeof(out->afView2));
    // The distance covered by 100 pixels straight north of the centre, as fScaleY is map units per
    // pixel.
    const float metres = Math_CalcDistanceEx(o->nCenterX, o->nCenterY, o->nCenterX,
                                             o->nCenterY + scene_Trunc(kRulerSteps * o->fScaleY));
    // If 100 pixels cover 250 metres, this is 0.4 pixels per metre. A distance of 0 gives 0
    // instead of a division by zero.
    out->fPixPerMetre = metres > 0.0f ? kRulerSteps / metres : 0.0f;
    out->fPixToWorld = o->fPixToWorld;
    out->nCameraType = o->stCamera.nCameraType;
    Graph_GetNearProjectionPlane(o, out->afNearPlane);
    return 0;
}

int32_t pub_SetBaseMapRate(float rate)
{
    // The negated comparison turns away NaN along with 0 and negative rates.
    if (!(rate > 0.0f) || !Finite(rate)) {
        return GSCENE_FAIL;
    }
    // A rate of 2 halves the units per pixel from 1.8 to 0.9, so everything appears twice as
    // large. No map object is rebuilt here; an object takes the new rate into fBaseRate at its
    // next pub_SclaleMap.
    g_fWinRate = kDefaultWinRate / rate;
    return 0;
}

int32_t pub_GetMapScale(float scaleValue, float *scale)
{
    if (scale == nullptr || !(scaleValue >= kMinScaleValue && scaleValue <= kMaxScaleValue)) {
        return GSCENE_FAIL;
    }
    *scale = scaleValue / kLevelScaleValue * g_fWinRate;
    return 0;
}

float pub_GetScaleLevelLenth(void *mapObj)
{
    tagGMAPOBJ *o = scene_Obj(mapObj);
    if (o == nullptr) {
        return 0.0f;
    }
    const float metres = Math_CalcDistanceEx(o->nCenterX, o->nCenterY, o->nCenterX,
                                             o->nCenterY + scene_Trunc(kRulerSteps * o->fScaleY));
    // The length in pixels of as many metres as the scale value says: at scale value 500, with 100
    // pixels covering 250 metres, it is 200 pixels.
    return metres > 0.0f ? o->fScaleValue * kRulerSteps / metres : 0.0f;
}

int32_t pub_SclaleMap(void *mapObj, float scale)
{
    tagGMAPOBJ *o = scene_Obj(mapObj);
    if (o == nullptr || !(scale > 0.0f) || !Finite(scale)) {
        return GSCENE_FAIL;
    }
    // The old pitch and its floor must be read before the scale changes, since the floor depends
    // on the scale value.
    const float p0 = o->fPitchAngle;
    const float m0 = MinPitchOr20(o, o->fScaleValue);
    const float d = std::fabs(p0 - m0);

    o->fScaleX = scale;
    o->fScaleY = scale;
    // The small bias keeps rounding from dropping the value just below a table threshold: 60 units
    // per pixel at rate 1.8 gives 500.001, which still selects the row of 500.
    o->fScaleValue = scale / g_fWinRate * kLevelScaleValue + kScaleValueBias;
    o->fBaseRate = g_fWinRate;

    const float m1 = MinPitchOr20(o, o->fScaleValue);
    if (d < kOnFloor) {
        /* The tilt follows the floor while the scale changes. */
        o->fPitchAngle = m1;
    }
    float upp = 0.0f;
    float pitch = 0.0f;
    // This may raise the pitch again and returns the scale adjusted to the pitch. For scale values
    // below 15 it returns -1 twice, and the plain scale set above stays.
    Graph_SenceControl(o, &upp, &pitch);
    if (upp >= 0.0f && pitch >= 0.0f) {
        o->fPitchAngle = pitch;
        // From here on fScaleX and fScaleY contain the pitch factor, while fScaleValue still
        // describes the flat view.
        o->fScaleX = upp;
        o->fScaleY = upp;
    }
    // The scale matrix has to match the final fScaleX before the rebuild in the next line.
    scene_SetUniformScale(o, o->fScaleX);
    Graph_SetMapObject(o);
    // The near and far rates are refreshed only when the pitch has changed, and only after the
    // rebuild.
    if (std::fabs(o->fPitchAngle - p0) > kPitchMoved) {
        Graph_SetNearFarRate(o);
    }
    return 0;
}

int32_t pub_PitchMap(void *mapObj, float degrees)
{
    tagGMAPOBJ *o = scene_Obj(mapObj);
    if (o == nullptr) {
        return GSCENE_FAIL;
    }
    return Graph_PitchMap(o, degrees);
}

int32_t pub_RotateMap(void *mapObj, float degrees)
{
    tagGMAPOBJ *o = scene_Obj(mapObj);
    if (o == nullptr || !Finite(degrees)) {
        return GSCENE_FAIL;
    }
    // The angle is stored as given, without reducing it to one turn.
    o->fMapAngle = degrees;
    Graph_SetMapObject(o);
    return 0;
}

int32_t pub_SetMapCenter(void *mapObj, float screenX, float screenY, float cameraHeight)
{
    tagGMAPOBJ *o = scene_Obj(mapObj);
    if (o == nullptr || !Finite(screenX) || !Finite(screenY) || !Finite(cameraHeight)) {
        return GSCENE_FAIL;
    }
    // This moves the screen position at which the map centre appears, not the map centre itself;
    // pub_SrcMoveMap measures its pixel offsets from here.
    o->fScreenCenterX = screenX;
    o->fScreenCenterY = screenY;
    o->fCameraHeight = cameraHeight;
    // The integer copy must follow the float height: pub_SetDriverView reads this one.
    o->nCameraHeight = scene_Trunc(cameraHeight);
    Graph_SetMapObject(o);
    return 0;
}

int32_t pub_MoveMap(void *mapObj, int32_t x, int32_t y)
{
    tagGMAPOBJ *o = scene_Obj(mapObj);
    if (o == nullptr) {
        return GSCENE_FAIL;
    }
    // The coordinates are passed by pointer and may be adjusted, so they are stored only after
    // this call.
    Graph_SetToRightRange(&x, &y);
    o->nCenterX = x;
    o->nCenterY = y;
    Graph_SetMapObject(o);
    return 0;
}

int32_t pub_SrcMoveMap(void *mapObj, float screenX, float screenY)
{
    tagGMAPOBJ *o = scene_Obj(mapObj);
    if (o == nullptr || !Finite(screenX) || !Finite(screenY)) {
        return GSCENE_FAIL;
    }
    float *inverse = nullptr;
    Graph_GetInverseRotateMatrix(o, &inverse);
    float sx = screenX;
    float sy = screenY;
    // In a tilted view equal pixel steps cover unequal ground, so the point is first converted to
    // its flat-view position.
    if (o->fPitchAngle < kFlatPitch) {
        Graph_GetScrTo3DPoint(o, screenX, screenY, &sx, &sy);
    }
    // Pixels from the screen centre become map units. Screen rows grow downwards and map y
    // upwards, hence the minus sign on the next line. At scale 2, a point 10 pixels right of and
    // 20 above the centre gives 20 and 40.
    const double ox = (static_cast<double>(sx) - o->fScreenCenterX) * o->fScaleX;
    const double oz = -(static_cast<double>(sy) - o->fScreenCenterY) * o->fScaleY;
    // Undoes the map rotation in row-vector form. The point lies on the ground, so the terms for
    // the vertical component are left out.
    const double vx = ox * inverse[0] + oz * inverse[8] + inverse[12];
    const double vz = ox * inverse[2] + oz * inverse[10] + inverse[14];
    // The sum is formed in double and saturates, so a far-off point cannot overflow the 32-bit
    // centre.
    int32_t x = scene_Trunc(o->nCenterX + static_cast<double>(scene_Trunc(vx + 0.5)));
    int32_t y = scene_Trunc(o->nCenterY + static_cast<double>(scene_Trunc(vz + 0.5)));
    Graph_SetToRightRange(&x, &y);
    o->nCenterX = x;
    o->nCenterY = y;
    Graph_SetMapObject(o);
    return 0;
}

int32_t pub_BackupRecoveryMapObj(int32_t mode, void *mapObj, void *backup)
{
    tagGMAPOBJ *o = scene_Obj(mapObj);
    auto **saved = static_cast<tagGMAPOBJ **>(backup);
    // Mode 0 saves and mode 1 restores. Any other mode does nothing and still reports success,
    // even with null pointers.
    if (mode != 0 && mode != 1) {
        return 0;
    }
    if (o == nullptr || saved == nullptr) {
        return GSCENE_FAIL;
    }
    if (mode == 0) {
        // An existing record is reused, so repeated saves overwrite the same backup. The caller's
        // pointer must therefore be null or a valid record from an earlier save.
        if (*saved == nullptr) {
            auto *record = static_cast<tagGMAPOBJ *>(Gmalloc(sizeof(tagGMAPOBJ)));
            if (record == nullptr) {
                return GSCENE_FAIL;
            }
            /* A backup holds view state only and never owns a memory block. */
            std::memset(record, 0, sizeof(*record));
            *saved = record;
        }
        Graph_CopyMapState(*saved, o);
        return 0;
    }
    if (*saved == nullptr) {
        return GSCENE_FAIL;
    }
    Graph_CopyMapState(o, *saved);
    // The scale matrix is set again from the restored scale before the rebuild.
    scene_SetUniformScale(o, o->fScaleX);
    Graph_SetMapObject(o);
    // Restoring uses up the backup: the record is freed and the caller's pointer cleared, so a
    // second restore without a new save fails.
    Gfree(*saved);
    *saved = nullptr;
    return 0;
}

int32_t pub_SetViewToRange(void *mapObj, void *range)
{
    tagGMAPOBJ *o = scene_Obj(mapObj);
    const auto *r = static_cast<const tagGMAPRANGE *>(range);
    if (o == nullptr || r == nullptr || !Finite(r->fAngle)) {
        return GSCENE_FAIL;
    }
    if (r->anViewRect[2] - int64_t{r->anViewRect[0]} <= 0 || r->anViewRect[3] - int64_t{r->anViewRect[1]} <= 0) {
        return GSCENE_FAIL;
    }
    o->stScreenRect = {r->anViewRect[0], r->anViewRect[1], r->anViewRect[2], r->anViewRect[3]};
    // The fit assumes a flat view. At 90 degrees the pitch factor in Graph_SenceControl is 1, so
    // the fitted scale passes through unchanged.
    o->fPitchAngle = kFlatPitch;
    o->fMapAngle = r->fAngle;
    o->nCenterX = static_cast<int32_t>((int64_t{r->anMapRect[0]} + r->anMapRect[2]) >> 1);
    o->nCenterY = static_cast<int32_t>((int64_t{r->anMapRect[1]} + r->anMapRect[3]) >> 1);
    // The map centre is placed in the middle of the target rectangle, which may be just a part of
    // the view.
    o->fScreenCenterX = static_cast<float>((int64_t{r->anScreenRect[0]} + r->anScreenRect[2]) >> 1);
    o->fScreenCenterY = static_cast<float>((int64_t{r->anScreenRect[1]} + r->anScreenRect[3]) >> 1);
    // Uses the angle and centre stored just above, so the object's factors are current when the
    // scale fit is called.
    scene_SetRotationFactors(o);
    const tagGPOINT corners[4] = {{r->anMapRect[0], r->anMapRect[1], 0},
                                  {r->anMapRect[0], r->anMapRect[3], 0},
                                  {r->anMapRect[2], r->anMapRect[3], 0},
                                  {r->anMapRect[2], r->anMapRect[1], 0}};
    const tagGRECT screen = {r->anScreenRect[0], r->anScreenRect[1], r->anScreenRect[2], r->anScreenRect[3]};
    float value = Graph_GetPLYScaleLevel(o, corners, 4, &screen);
    // The clamp keeps the value within the table's range. fmax returns its other argument for a
    // NaN, so an undefined fit ends up at 15.
    value = std::fmin(std::fmax(value, kMinFitScale), kMaxFitScale);
    return pub_SclaleMap(o, value / kLevelScaleValue * g_fWinRate);
}

void pub_SetDriverView(void *mapObj, double x, double y, double height)
{
    tagGMAPOBJ *o = scene_Obj(mapObj);
    if (o == nullptr || !std::isfinite(x) || !std::isfinite(y) || !std::isfinite(height)) {
        return;
    }
    // Three values near 0 mean the current place: the map centre is taken, with the stored camera
    // height or 300, whichever is greater.
    if (std::fabs(x) < kDriverHere && std::fabs(y) < kDriverHere && std::fabs(height) < kDriverHere) {
        x = o->nCenterX;
        y = o->nCenterY;
        height = static_cast<float>(o->nCameraHeight) > kDriverMinHeight ? o->nCameraHeight : kDriverMinHeight;
    }
    Graph_SetFirstPerson(x, y, height, o);
}

void pub_UnSetDriverView(void *mapObj)
{
    if (mapObj != nullptr) {
        Graph_ReMapCentreCamera(scene_Obj(mapObj));
    }
}

/* ---- Scene control ------------------------------------------------------------------ */

void Graph_GetSence(const tagGSCENEROW **landscape, const tagGSCENEROW **portrait)
{
    if (landscape != nullptr) {
        *landscape = SceneTable(0);
    }
    if (portrait != nullptr) {
        *portrait = SceneTable(1);
    }
}

int32_t Graph_SenceControl(tagGMAPOBJ *o, float *unitsPerPixel, float *pitch)
{
    const tagGSCENEROW *table = SceneTable(o->bPortrait);
    // Uses the row's own pitch without interpolation. Table pitches do not fall as the threshold
    // rises, so an interpolated floor from Graph_GetMinPitchAngle is at or above it and passes
    // unchanged.
    const int32_t row = FirstRow(table, o->fScaleValue);
    if (row < 0) {
        *unitsPerPixel = -1.0f;
        *pitch = -1.0f;
        return -1;
    }
    // The object itself is changed here, so this is not a plain query. The junction zoom is exempt
    // and may tilt below the table's floor.
    if (o->eViewType != GSCENE_VIEW_JUNCTION_ZOOM && o->fPitchAngle <= table[row].fPitch) {
        o->fPitchAngle = table[row].fPitch;
    }
    const float p = o->fPitchAngle;
    // The flat scale shrinks with the tilt. At scale value 500 and rate 1.8 it is 60; a landscape
    // pitch of 40 gives 60 x 50 / 100 = 30, and a portrait pitch of 60 gives 60 x 80 / 110, about
    // 43.6.
    const float flat = o->fScaleValue / kLevelScaleValue * g_fWinRate;
    *pitch = p;
    *unitsPerPixel = o->bPortrait ? flat * (p + kPortraitPitchBias) / kPortraitPitchSpan
                                  : flat * (p + kLandscapePitchBias) / kLandscapePitchSpan;
    return 0;
}

int32_t Graph_GetMinPitchAngle(tagGMAPOBJ *o, float scaleValue, float *pitch)
{
    // *pitch is not written on failure, which is why MinPitchOr20 sets its own value. The range
    // test is negated so that NaN fails too.
    if (o == nullptr || pitch == nullptr || !(scaleValue >= kMinScaleValue && scaleValue <= kMaxScaleValue)) {
        return GSCENE_FAIL;
    }
    const tagGSCENEROW *table = SceneTable(o->bPortrait);
    const int32_t i = FirstRow(table, scaleValue);
    if (i < 0) {
        /* No row below scale value 15: no floor to report. */
        return GSCENE_FAIL;
    }
    const float tolerance = o->bPortrait ? kPortraitTolerance : kLandscapeTolerance;
    const float threshold = static_cast<float>(table[i].unThreshold);
    // The first row has no row above it to interpolate with, so larger scale values share its
    // pitch.
    if (i == 0 || std::fabs(scaleValue - threshold) < tolerance) {
        *pitch = table[i].fPitch;
        return 0;
    }
    // Linear between the two neighbouring rows. In the OpenGL landscape table 350 lies between 200
    // with 35 degrees and 500 with 40, so the floor is 35 + 5 x 150 / 300 = 37.5.
    const float upper = static_cast<float>(table[i - 1].unThreshold);
    *pitch = table[i].fPitch + (table[i - 1].fPitch - table[i].fPitch) * (scaleValue - threshold) / (upper - threshold);
    return 0;
}

float Graph_FindMinPitchAngle(int32_t portrait, float scaleValue, int32_t *row)
{
    const tagGSCENEROW *table = SceneTable(portrait);
    // No interpolation here: in the OpenGL landscape table 350 gives 35, where
    // Graph_GetMinPitchAngle gives 37.5. When no row matches, the reported index is
    // GSCENE_TABLE_ROWS, one past the end, so callers must check it before using it.
    const int32_t i = FirstRow(table, scaleValue);
    if (row != nullptr) {
        *row = i < 0 ? GSCENE_TABLE_ROWS : i;
    }
    return i < 0 ? kFallbackMinPitch : table[i].fPitch;
}

// The flat-view scale from the scale value, without the pitch factor that pub_SclaleMap puts into
// fScaleX.
float Graph_GetPixToWorld(tagGMAPOBJ *o) { return o->fScaleValue / kLevelScaleValue * g_fWinRate; }

int32_t Graph_GetBit(int32_t value)
{
    int32_t bits = 0;
    // Counts the significant bits: 5 is binary 101 and gives 3. Zero and negative values give 0;
    // without that guard a negative value would count as 32 bits.
    for (uint32_t v = value > 0 ? static_cast<uint32_t>(value) : 0u; v != 0; v >>= 1) {
        ++bits;
    }
    return bits;
}
