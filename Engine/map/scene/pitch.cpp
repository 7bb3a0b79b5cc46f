/*
 * Pitch and first-person view of a map object (see pitch.h).
 *
 * Callers: mapobj.cpp (pitch, resize, driver view, fit to a range) and
 * transform.cpp (screen-to-map conversions). Every state change ends with
 * the rebuild of camera.cpp and, where stated, the near and far rates.
 */
#include "Engine/map/scene/pitch.h"

#include "Engine/map/scene/camera.h"
#include "Engine/map/scene/transform.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Tilts the map, places the camera for the first-person view and converts screen pixels to map
// positions under a tilt. The state lives in the map object: angle and scale are stored there
// first, the scene control may answer with adjusted values, and the rebuild then runs on the
// result. Pixel lookups read the same angle: at 90 degrees or more they are plain scaling about
// the screen centre, below that they go through a ray cast to the map plane. They therefore depend
// on the eye and focal values in the object being current.
constexpr float kFlatPitch = 90.0f;
constexpr float kFirstPersonPitch = 45.0f;
constexpr float kFirstPersonScale = 15.0f;
/* The first-person eye stands this many map units of the scale before the
 * point (portrait, landscape) and this high above the ground. */
constexpr float kEyeBackPortrait = -81.0f;
constexpr float kEyeBackLandscape = -90.0f;
constexpr float kEyeHeight = 20.0f;
constexpr double kCameraBaseHeight = 300.0;
constexpr float kOneDegree = 0.01745329238474369f;

/* Scene control with both outputs preset to 0. */
void SceneControl(tagGMAPOBJ *o, float *upp, float *pitch)
{
    *upp = 0.0f;
    *pitch = 0.0f;
    Graph_SenceControl(o, upp, pitch);
}

/* Steps 2 to 5 of the flat-view pixel lookup; false when the ray misses. */
bool FlatPixel(tagGMAPOBJ *o, float sx, float sy, float *ox, float *oy)
{
    // The ray is given relative to the screen centre in x and to the middle row in y, with y
    // growing upwards, so g comes back in the same frame and is converted to pixels below.
    const float h = static_cast<float>(0.5 * o->stTrap.dHeight);
    const float f = static_cast<float>(o->stTrap.dFocal);
    const float ex = static_cast<float>(o->dEyeX);
    const float ey = static_cast<float>(o->dEyeY);
    const float ez = static_cast<float>(o->dEyeZ);
    const float cx = o->fScreenCenterX;
    const float cy = o->fScreenCenterY;
    float g[3] = {0.0f, 0.0f, 0.0f};
    if (Graph_GetScrPointToMapPoint(g, o->fPitchAngle, ex, ey, ez, sx - cx, h - sy, f) == 0) {
        return false;
    }
    float x = cx + g[0];
    float y = h - g[1];
    if (static_cast<int32_t>(h) != scene_Trunc(cy)) {
        /* The centre is not drawn on the middle row: move by its own offset. */
        float g2[3] = {0.0f, 0.0f, 0.0f};
        Graph_GetScrPointToMapPoint(g2, o->fPitchAngle, ex, ey, ez, 0.0f, h - cy, f);
        // Subtracts the shift that the centre pixel itself undergoes. For sx = cx and sy = cy, g
        // equals g2 and y comes out as cy, so the map centre stays where it is drawn.
        y = y + (g2[1] - (h - cy));
    }
    *ox = x;
    *oy = y;
    return true;
}

}  // namespace

int32_t Graph_PitchMap(tagGMAPOBJ *o, float pitch)
{
    // NaN must be refused here: std::min(90, NaN) yields 90 and would silently flatten the map.
    if (o == nullptr || std::isnan(pitch)) {
        return GSCENE_FAIL;
    }
    const float p = std::min(kFlatPitch, pitch);
    // Stored before the scene control runs, because that call gets the object and no angle of its
    // own. A request of 120 is stored as 90.
    o->fPitchAngle = p;
    float upp = 0.0f;
    float p2 = 0.0f;
    SceneControl(o, &upp, &p2);
    // A negative scale or a negative requested angle leaves the scales alone and keeps p as
    // stored; the rebuild below runs in either case.
    if (upp >= 0.0f && p >= 0.0f) {
        o->fPitchAngle = p2;
        o->fScaleX = upp;
        o->fScaleY = upp;
        scene_SetUniformScale(o, upp);
    }
    Graph_SetMapObject(o);
    Graph_SetNearFarRate(o);
    return 0;
}

// Fills the matrix that takes map units to pixels, so the scales are inverted: sx = 2 and sy = 4
// give 0.5, 0.25 and 0.25. Height and the map's north-south axis share sy. Neither scale may be 0.
void Graph_SetObjScaleMatrix(tagGMAPOBJ *o, float sx, float sy)
{
    gra_matF_identity(o->afScale);
    o->afScale[0] = 1.0f / sx;
    o->afScale[5] = 1.0f / sy;
    o->afScale[10] = 1.0f / sy;
}

void Graph_InitializeOrnMatrix(const float *matrix, float (*orn)[16])
{
    // orn must have room for three matrices, and the source must not overlap them.
    for (int i = 0; i < 3; ++i) {
        std::memcpy(orn[i], matrix, 16 * sizeof(float));
    }
}

// Moves the camera to an eye point behind and above (x, y). On entry it saves the map state and
// switches scale and pitch; later calls just move the eye. o must not be null and its scales must
// not be 0.
void Graph_SetFirstPerson(double x, double y, double height, tagGMAPOBJ *o)
{
    const float sx0 = o->fScaleX;
    const float sy0 = o->fScaleY;
    const int32_t portrait = o->bPortrait;
    tagGCAMERA *camera = &o->stCamera;
    Graph_ConvertCamera(camera, o);
    const float k = portrait ? kEyeBackPortrait : kEyeBackLandscape;
    // Uses the scale held at entry, before the switch below can replace it: in portrait with
    // fScaleX = 2 the offset is -40.5.
    const float e1 = k / sx0;
    const float e2 = kEyeHeight / sy0;

    // While this holds, a repeated call skips the save, which would otherwise overwrite the stored
    // map view with first-person values.
    const bool settled =
        camera->nCameraType == GCAMERA_FIRST_PERSON && std::fabs(kFirstPersonPitch - o->fPitchAngle) <= 1.0f;
    if (!settled) {
        std::memcpy(o->afSavedView, camera->afCameraWork, sizeof(o->afSavedView));
        o->fSavedScaleValue = o->fScaleValue;
        o->fSavedPitch = o->fPitchAngle;
        o->fScaleValue = kFirstPersonScale;
        o->fPitchAngle = kFirstPersonPitch;
        float upp = 0.0f;
        float p2 = 0.0f;
        SceneControl(o, &upp, &p2);
        if (upp >= 0.0f) {
            o->fPitchAngle = p2;
            o->fScaleX = upp;
            o->fScaleY = upp;
            scene_SetUniformScale(o, upp);
        }
        Graph_SetMapObject(o);
        Graph_SetNearFarRate(o);
    }

    float t[16];
    gra_matF_x_matF(o->afRotate, o->afScale, t);
    // The differences are taken in double and narrowed afterwards, since a float cannot hold every
    // whole number above 16777216. With centre (1000, 2000), the point (1100, 2050) gives (-100,
    // 0, 50).
    const float p[4] = {static_cast<float>(o->nCenterX - x), 0.0f, static_cast<float>(y - o->nCenterY), 1.0f};
    float q[4];
    gra_matF_x_point4F_C(t, p, q);
    camera->fPosX = q[0];
    camera->fPosZ = q[2] + e1;
    // A height of 300 adds nothing to the eye height; 500 at fScaleY = 2 raises it by 100.
    camera->fPosY = static_cast<float>(e2 + (height - kCameraBaseHeight) / o->fScaleY);
    camera->fPitch = 0.0f;
    camera->fPitchOffset = kOneDegree;
    o->fDriverHeight = static_cast<float>(height);
    camera_Reset(camera);
    float view[16];
    std::memcpy(view, camera->afCameraWork, sizeof(view));
    Graph_ResetResultMatrix(view, o);
    // Set last, so the calls above still run with the previous camera type; the next call's
    // settled test reads it.
    camera->nCameraType = GCAMERA_FIRST_PERSON;
}

void Graph_ReMapCentreCamera(tagGMAPOBJ *o)
{
    if (o == nullptr || o->stCamera.nCameraType != GCAMERA_FIRST_PERSON) {
        return;
    }
    scene_LeaveFirstPerson(o);
}

// Finds the scale value at which the rotated points fit the rectangle, or the screen when rect is
// null. The larger of the two ratios decides, so both directions fit: a 600 by 200 extent in a 300
// by 200 rectangle gives 15 * 2 / g_fWinRate. Returns 0 for unusable input.
float Graph_GetPLYScaleLevel(tagGMAPOBJ *o, const tagGPOINT *points, int32_t count, const tagGRECT *rect)
{
    if (o == nullptr || g_stPointBuf.pWork == nullptr || count > GSCENE_MAX_POINTS || (count > 0 && points == nullptr)) {
        return 0.0f;
    }
    const tagGRECT r = rect != nullptr ? *rect : o->stScreenRect;
    // Widened to 64 bits so that extreme edges cannot overflow; the absolute value accepts a
    // rectangle with swapped edges.
    const int64_t spanX = std::llabs(int64_t{r.right} - r.left);
    const int64_t spanY = std::llabs(int64_t{r.bottom} - r.top);
    if (spanX == 0 || spanY == 0) {
        return 0.0f;
    }
    tagGPOINT *work = g_stPointBuf.pWork;
    // The work buffer is shared, so its former contents are lost. Clearing it makes work[0] a
    // valid zero point when count is 0, and the result is then 0.
    std::memset(work, 0, GSCENE_MAX_POINTS * sizeof(tagGPOINT));
    if (count > 0) {
        Graph_RotateMap(points, count, work, o);
    }
    int64_t minX = work[0].x;
    int64_t maxX = work[0].x;
    int64_t minY = work[0].y;
    int64_t maxY = work[0].y;
    for (int32_t i = 1; i < count; ++i) {
        minX = std::min<int64_t>(minX, work[i].x);
        maxX = std::max<int64_t>(maxX, work[i].x);
        minY = std::min<int64_t>(minY, work[i].y);
        maxY = std::max<int64_t>(maxY, work[i].y);
    }
    const float rx = static_cast<float>(static_cast<double>(maxX - minX) / static_cast<double>(spanX));
    const float ry = static_cast<float>(static_cast<double>(maxY - minY) / static_cast<double>(spanY));
    return 15.0f * std::max(rx, ry) / g_fWinRate;
}

// Returns 1 when a tilted pixel was converted. 0 has two meanings: on a flat map the pixel is
// passed through, while on a missed ray the outputs are not written.
int32_t Graph_GetScrTo3DPoint(tagGMAPOBJ *o, float sx, float sy, float *outX, float *outY)
{
    if (o->fPitchAngle >= kFlatPitch) {
        *outX = sx;
        *outY = sy;
        return 0;
    }
    return FlatPixel(o, sx, sy, outX, outY) ? 1 : 0;
}

void Graph_GetScrToWorld(tagGMAPOBJ *o, float sx, float sy, int32_t *outX, int32_t *outY)
{
    if (o->fPitchAngle < kFlatPitch) {
        // On a miss sx and sy keep the raw pixel, which is then scaled as on a flat map.
        FlatPixel(o, sx, sy, &sx, &sy);
    }
    *outX = scene_Trunc((static_cast<double>(sx) - o->fScreenCenterX) * o->fScaleX + o->nCenterX);
    *outY = scene_Trunc(o->nCenterY - (static_cast<double>(sy) - o->fScreenCenterY) * o->fScaleY);
}

// Under a tilt the scale varies from row to row, so this averages over the row at y = h: with w =
// 800 and ends at 1000 and 2600 the result is 2 map units per pixel. A zero width gives 0.
float Graph_GetPixToWorldEx(tagGMAPOBJ *o)
{
    if (o->fPitchAngle >= kFlatPitch) {
        return o->fScaleX;
    }
    const float w = o->stIntProj.afViewport[0];
    const float h = o->stIntProj.afViewport[1];
    int32_t x1 = 0;
    int32_t x2 = 0;
    int32_t y = 0;
    Graph_GetScrToWorld(o, 0.0f, h, &x1, &y);
    Graph_GetScrToWorld(o, w, h, &x2, &y);
    return w != 0.0f ? static_cast<float>(int64_t{x2} - x1) / w : 0.0f;
}
