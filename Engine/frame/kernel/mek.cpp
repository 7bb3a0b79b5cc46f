/*
 * The kernel facade's functions with a body of their own: engine-module start
 * and stop by the function-option word, the city-data notices, the coordinate
 * conversions and the few calls that do more than pass their arguments on.
 * The plain forwards are generated from mek_forward.tbl.
 *
 * Callers are the middle-layer managers, from the engine's main thread or
 * under the business layer's locks; nothing here locks. The only state is the
 * option word MEK_Init keeps for MEK_Uninit.
 */
#include "Engine/frame/kernel/mek.h"

#include <cstddef>

#include "Engine/frame/base/gfile.h"
#include "Engine/frame/base/gmem.h"
#include "Engine/frame/kernel/layer.h"
#include "Engine/frame/kernel/mis.h"
#include "mek_forward_targets.h"

// The data-base layer reads its four loader words right behind the eight
// paths of the block (and takes the last path as its online data root), so
// the block is handed down as the middle layer built it.
static_assert(offsetof(tagGINITPATHS, alLoaderParam) == GINITPATH_COUNT * GMAX_PATH * sizeof(GCHAR));
static_assert(offsetof(tagGINITPATHS, alLoaderParam) == 4160 && sizeof(tagGINITPATHS) == 4176);

namespace {

// The modules started by the last MEK_Init, so that MEK_Uninit stops exactly
// those.
uint32_t s_eFuncOption = 0;

bool has(uint32_t flags, uint32_t bit) { return (flags & bit) != 0; }

}  // namespace

/* Start order: the data-base layer first (the only start that can fail), the
 * map-object layer, then map, POI, route and guidance by their bits, the
 * user-file managers always, safety cameras and traffic by their bits, the
 * demo drive and the data layers always, the user-data facade by its bit.
 * The other modules' results are not looked at: a module that fails to start
 * leaves the engine running without it. Positioning is not started here; the
 * middle layer starts it through MEK_LOC_Init. */
int32_t MEK_Init(uint32_t flags, const tagGINITPATHS *paths)
{
    s_eFuncOption = flags;
    const int32_t data = dbl_Init(flags, paths);
    if (data != 0) {
        return data;
    }
    pub_Init();
    if (has(flags, GFUNC_MAP)) {
        map_Init();
    }
    if (has(flags, GFUNC_POI)) {
        poi_Init();
    }
    if (has(flags, GFUNC_ROUTE)) {
        rou_Init();
    }
    if (has(flags, GFUNC_GUIDE)) {
        guide_Init(paths);
    }
    udm_Init(flags, paths);
    if (has(flags, GFUNC_SAFETY)) {
        safe_Init();
    }
    if (has(flags, GFUNC_TRAFFIC)) {
        traf_Init();
    }
    sim_Init();
    layer_Init(flags);
    if (has(flags, GFUNC_USERDATA)) {
        mis_Init();
    }
    reportMemoryStatus("MEK_Init Completed");
    return 0;
}

/* Stop order, each module tested against the stored word. The positioning
 * module is stopped whatever the word says. */
int32_t MEK_Uninit(void)
{
    reportMemoryStatus("MEK_Uninit Enter");
    const uint32_t flags = s_eFuncOption;
    sim_Uninit();
    if (has(flags, GFUNC_GUIDE)) {
        guide_Uninit();
    }
    layer_Uninit(flags);
    if (has(flags, GFUNC_MAP)) {
        map_Uninit();
    }
    if (has(flags, GFUNC_USERDATA)) {
        mis_Uninit();
    }
    if (has(flags, GFUNC_POI)) {
        poi_Uninit();
    }
    loc_UnInit();
    if (has(flags, GFUNC_ROUTE)) {
        rou_UnInit();
    }
    if (has(flags, GFUNC_SAFETY)) {
        safe_Uninit();
    }
    if (has(flags, GFUNC_TRAFFIC)) {
        traf_UnInit();
    }
    udm_Uninit(flags);
    pub_Uninit();
    dbl_Uninit(flags);
    mem_GLeakCheck(0);
    file_GLeakCheck(0);
    return 0;
}

void MEK_LOG_SetPath(const GCHAR *) {}

int32_t MEK_DAT_Init(const GCHAR *path)
{
    const int32_t data = dbl_BaseInit(path);
    return data != 0 ? data : poi_InitBase();
}

int32_t MEK_DAT_Uninit(void)
{
    const int32_t data = dbl_BaseUninit();
    return data != 0 ? data : poi_UninitBase();
}

/* The map module comes last: it decides the redraw flag. */
int32_t MEK_DAT_PrepareUpdateCityDB(const tagGADMINCODE *city, int32_t kind, int32_t *redraw)
{
    dbl_PrepareUpdateCityDB(city, kind);
    poi_PrepareUpdateCityDB(city, kind);
    layer_tour_PrepareUpdateCityDB(city);
    layer_mcc_PrepareUpdateCityDB();
    safe_PrepareUpdateCityDB(city);
    guide_PrepareUpdateCityDB(city);
    traf_PrepareUpdateCityDB(city, kind, redraw);
    map_PrepareUpdateCityDB(city, kind, redraw);
    return 0;
}

/* The avoid areas re-resolve the city's roads once the new data is there. */
int32_t MEK_DAT_UpdateCityDBFinished(const tagGADMINCODE *city, int32_t kind)
{
    dbl_UpdateCityDBFinished(city, kind);
    poi_UpdateCityDBFinished(city, kind);
    layer_tour_UpdateCityDBFinished();
    layer_mcc_UpdateCityDBFinished();
    map_UpdateCityDBFinished();
    safe_UpdateCityDBFinished();
    traf_UpdateCityDBFinished(city);
    mis_UpdateCityDBFinished(city);
    guide_UpdateCityDBFinished();
    return 0;
}

int32_t MEK_DAT_DeleteCityDB(const tagGADMINCODE *city, int32_t kind, int32_t *redraw)
{
    dbl_DeleteCityDB(city, kind);
    poi_DeleteCityDB(city, kind);
    layer_tour_DeleteCityDB(city);
    layer_mcc_DeleteCityDB();
    map_DeleteCityDB(city, kind, redraw);
    safe_DeleteCityDB(city);
    traf_DeleteCityDB(city);
    guide_DeleteCityDB(city);
    return 0;
}

int32_t MEK_DAT_NotifyMeshUpdated(void *meshes, int32_t kind)
{
    map_NotifyMeshUpdated(meshes, kind);
    return 0;
}

int32_t MEK_MATH_WGS2VM(const int32_t src[2], int32_t dst[2])
{
    pub_WGSToVM(&src[0], &src[1], &dst[0], &dst[1]);
    return 0;
}

/* The map layer's converter takes its destination first. */
int32_t MEK_MATH_VM2WGS(const int32_t src[2], int32_t dst[2])
{
    pub_VMToWGS(&dst[0], &dst[1], &src[0], &src[1]);
    return 0;
}

/* The map layer takes the count first. */
int32_t MEK_MATH_CalcArea(void *points, int32_t count) { return pub_GetMultAreaSize(count, points); }

float MEK_GRA_CalcDir(int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    return static_cast<float>(pub_CalcLineDir(x1, y1, x2, y2));
}

int32_t MEK_ROU_SetParam(int32_t, int32_t) { return 0; }
int32_t MEK_ROU_GetParam(int32_t) { return 0; }

/* The track module takes the time of day as one 16-bit word (minute,
 * second); higher bits carry nothing and are dropped. */
int32_t MEK_TRACK_StartRecordTrack(void *reserved, int32_t date, int32_t time)
{
    return mis_track_StartRecordTrack(reserved, date, static_cast<uint16_t>(time));
}

int32_t MEK_TRACK_StopRecordTrack(int32_t date, int32_t time)
{
    return mis_track_StopRecordTrack(date, static_cast<uint16_t>(time));
}
