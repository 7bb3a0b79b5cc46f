// View control on the virtual clock: animated and immediate zoom (first
// step one n-th of the way, k = min(n, 1000 / dt), refusals), rotation wrap
// and pitch clamp, the view-mode cycle with its targets, ToAnyViewModeEx,
// the automatic zoom table, the junction view, overviews and the way back,
// mesh updates, frame counts and the gray flag, the heading convention, and
// the public calls that reach view control through the middle layer.
//
// The map scene is a flat model here (defined below over the harness's
// scene objects): engine scale = scale value / 15 x 1.8 units per pixel, a
// north-up screen of units per pixel around the view's centre, a range fit
// that covers the rectangle, backups that copy the view state.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

#include "Engine/frame/api/vmbl.h"
#include "Engine/frame/base/ggeometry.h"
#include "Engine/frame/business/gmap.h"
#include "Engine/frame/config/cfg.h"
#include "Engine/frame/config/gparam.h"
#include "Engine/frame/kernel/mek.h"
#include "Engine/location/loc_services.h"
#include "Engine/frame/middle/vmmid.h"
#include "Engine/map/scene/mapobj.h"
#include "Engine/map/view/mapctrl.h"
#include "Engine/map/view/mapdata.h"
#include "Engine/map/view/mappub.h"
#include "platform/runloop/runloop.h"
#include "tests/fakes/fake_modules.h"
#include "tests/mapview/mapview_harness.h"
#include "mek_forward_targets.h"

namespace {

using navi::test::SceneFake;
using navi::test::SceneObject;

// The model's base rate: units per pixel = scale value / 15 x 1.8.
constexpr float kRate = 1.8f / 15.0f;
// Ruler metres of the 15 levels.
constexpr float kMetres[15] = {500000, 200000, 100000, 40000, 20000, 10000, 5000, 2000, 1000, 500, 200, 100, 50, 25, 15};

int32_t s_roadClass = -1;                      // map_GetOneRoadbyMapObj: -1 none
tagGRECT s_routeRect = {0, 0, 0, 0};           // guide_GetRouteMinRect
std::vector<tagGROUTELINEOBJ> s_lines;          // guide_GetRouteLineObject
std::vector<std::vector<tagGPOINT>> s_shapes;

SceneObject *object(void *mapObj)
{
    auto &objects = SceneFake::get().objects;
    auto it = objects.find(mapObj);
    return it == objects.end() ? nullptr : &it->second;
}

}  // namespace

using namespace navi::fake;

/* ---- The flat scene model ---------------------------------------------------------------- */

int32_t pub_GetMapScale(float scaleValue, float *scale)
{
    if (scale == nullptr || !(scaleValue >= 1.0f && scaleValue <= 2000000.0f)) {
        return GSCENE_FAIL;
    }
    *scale = scaleValue * kRate;
    return 0;
}

int32_t pub_SclaleMap(void *mapObj, float scale)
{
    FAKE_CALL(argPtr(mapObj), argFloat(scale));
    SceneObject *o = object(mapObj);
    if (o == nullptr || !(scale > 0.0f)) {
        return GSCENE_FAIL;
    }
    o->scaleValue = scale / kRate;
    return 0;
}

int32_t pub_RotateMap(void *mapObj, float degrees)
{
    FAKE_CALL(argPtr(mapObj), argFloat(degrees));
    SceneObject *o = object(mapObj);
    if (o == nullptr) {
        return GSCENE_FAIL;
    }
    o->rotation = degrees;
    return 0;
}

int32_t pub_PitchMap(void *mapObj, float degrees)
{
    FAKE_CALL(argPtr(mapObj), argFloat(degrees));
    SceneObject *o = object(mapObj);
    if (o == nullptr) {
        return GSCENE_FAIL;
    }
    o->pitch = degrees;
    return 0;
}

int32_t pub_MoveMap(void *mapObj, int32_t x, int32_t y)
{
    FAKE_CALL(argPtr(mapObj), arg(x), arg(y));
    SceneObject *o = object(mapObj);
    if (o == nullptr) {
        return GSCENE_FAIL;
    }
    o->centerX = x;
    o->centerY = y;
    return 0;
}

// Kinds 0 screen to map, 1 map to screen, north up around the view centre.
int32_t pub_ConvertCoord(void *mapObj, int32_t kind, int32_t *mapX, int32_t *mapY, float *screenX, float *screenY)
{
    SceneObject *o = object(mapObj);
    if (o == nullptr || mapX == nullptr || mapY == nullptr || screenX == nullptr || screenY == nullptr) {
        return GSCENE_FAIL;
    }
    const double upp = o->scaleValue * kRate;
    const double cx = o->width / 2.0;
    const double cy = o->height / 2.0;
    if (kind == 1) {
        *screenX = static_cast<float>(cx + (*mapX - o->centerX) / upp);
        *screenY = static_cast<float>(cy - (*mapY - o->centerY) / upp);
        return 0;
    }
    if (kind == 0) {
        *mapX = static_cast<int32_t>(std::lround(o->centerX + (*screenX - cx) * upp));
        *mapY = static_cast<int32_t>(std::lround(o->centerY - (*screenY - cy) * upp));
        return 0;
    }
    return GSCENE_FAIL;
}

int32_t pub_SrcMoveMap(void *mapObj, float screenX, float screenY)
{
    FAKE_CALL(argPtr(mapObj), argFloat(screenX), argFloat(screenY));
    int32_t x = 0;
    int32_t y = 0;
    if (pub_ConvertCoord(mapObj, 0, &x, &y, &screenX, &screenY) != 0) {
        return GSCENE_FAIL;
    }
    return pub_MoveMap(mapObj, x, y);
}

// Mode 0 copies the view state into *backup (made when null), mode 1 copies
// it back and frees the backup.
int32_t pub_BackupRecoveryMapObj(int32_t mode, void *mapObj, void *backup)
{
    FAKE_CALL(arg(mode), argPtr(mapObj));
    auto **saved = static_cast<void **>(backup);
    SceneObject *o = object(mapObj);
    if (o == nullptr || saved == nullptr) {
        return GSCENE_FAIL;
    }
    auto &objects = SceneFake::get().objects;
    if (mode == 0) {
        if (*saved == nullptr) {
            *saved = new int32_t(-1);
        }
        objects[*saved] = *o;
        return 0;
    }
    SceneObject *b = object(*saved);
    if (b == nullptr) {
        return GSCENE_FAIL;
    }
    SceneObject restored = *b;
    restored.type = o->type;
    *o = restored;
    objects.erase(*saved);
    delete static_cast<int32_t *>(*saved);
    *saved = nullptr;
    return 0;
}

// The map rectangle's centre at the screen rectangle's centre, at the scale
// that makes the rectangle cover the screen rectangle; flat, at the angle.
int32_t pub_SetViewToRange(void *mapObj, void *range)
{
    FAKE_CALL(argPtr(mapObj));
    SceneObject *o = object(mapObj);
    const auto *r = static_cast<const tagGMAPRANGE *>(range);
    if (o == nullptr || r == nullptr) {
        return GSCENE_FAIL;
    }
    const double w = std::max(1, r->anScreenRect[2] - r->anScreenRect[0]);
    const double h = std::max(1, r->anScreenRect[3] - r->anScreenRect[1]);
    const double upp = std::max(std::abs(r->anMapRect[2] - r->anMapRect[0]) / w,
                                std::abs(r->anMapRect[3] - r->anMapRect[1]) / h);
    o->centerX = (r->anMapRect[0] + r->anMapRect[2]) / 2;
    o->centerY = (r->anMapRect[1] + r->anMapRect[3]) / 2;
    o->scaleValue = static_cast<float>(upp / kRate);
    o->rotation = r->fAngle;
    o->pitch = 90.0f;
    return 0;
}

// Directions as the map scene gives them: whole degrees from east,
// counter-clockwise (0..359).
int32_t pub_CalcLineDir(int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    double a = std::atan2(static_cast<double>(y2) - y1, static_cast<double>(x2) - x1) * 180.0 / M_PI;
    if (a < 0.0) {
        a += 360.0;
    }
    return static_cast<int32_t>(a) % 360;
}

int32_t map_ZoomPreDraw(void *mapObj, float scale) { return FAKE_CALL(argPtr(mapObj), argFloat(scale)); }

int32_t map_GetOneRoadbyMapObj(void *mapObj, int32_t x, int32_t y, int32_t kind, void *road)
{
    FAKE_CALL(argPtr(mapObj), arg(x), arg(y), arg(kind));
    if (s_roadClass < 0 || road == nullptr) {
        return -1;
    }
    auto *info = static_cast<tagGMAPROADINFO *>(road);
    std::memset(info, 0, sizeof(*info));
    info->nRoadClass = s_roadClass;
    return 0;
}

int32_t guide_GetRouteMinRect(void *route, int32_t kind, void *rect)
{
    FAKE_CALL(argPtr(route), arg(kind));
    *static_cast<tagGRECT *>(rect) = s_routeRect;
    return 0;
}

int32_t guide_GetRouteLineObject(void *route, void *out)
{
    FAKE_CALL(argPtr(route));
    *static_cast<tagGROUTELINEOBJ **>(out) = s_lines.empty() ? nullptr : s_lines.data();
    return static_cast<int32_t>(s_lines.size());
}

namespace navi::test {
namespace {

class MapCtrlTest : public MapViewTest {
protected:
    void start(int32_t animation)
    {
        setParam(G_MAP_ANIMATION, animation);
        ASSERT_EQ(startMapView(), 0);
        main_ = MAPDATA_GetMainObject();
        ASSERT_NE(main_, nullptr);
        s_roadClass = -1;
        s_routeRect = {0, 0, 0, 0};
        s_lines.clear();
        s_shapes.clear();
        setCar(0.0f);
    }
    SceneObject &obj() { return *object(main_); }
    void atLevel(int32_t level) { obj().scaleValue = kMetres[level]; }
    // The car as the car on the view reports it (direction from north,
    // clockwise): through the location record it reads (the kernel's heading,
    // from east counter-clockwise), and through the fake where the car
    // module is not linked.
    static void setCar(float direction, int32_t x = 0, int32_t y = 0)
    {
        tagGMAPCARINFO car;
        std::memset(&car, 0, sizeof(car));
        car.fDirection = direction;
        car.stCoord = {x, y};
        fake::setCarInfo(car);
        if (g_pstLocCar != nullptr) {
            g_pstLocCar->fDirection = GHEADING_Normalize(90.0f - direction);
            g_pstLocCar->stCoord = {x, y};
        }
    }
    // Runs a step function every dt ms from step 0 until it returns
    // something other than 0 (at most 100 steps); the results in order.
    template <typename Step>
    static std::vector<int32_t> run(Step step, int32_t dt, std::vector<float> *values = nullptr,
                                    const std::function<float()> &read = nullptr)
    {
        std::vector<int32_t> results;
        int32_t time = 1000;
        for (int32_t i = 0; i < 100; ++i, time += dt) {
            const int32_t r = step(i, time);
            results.push_back(r);
            if (values != nullptr && read) {
                values->push_back(read());
            }
            if (r != 0) {
                break;
            }
        }
        return results;
    }
    void *main_ = nullptr;
};

float normalized(float degrees) { return GHEADING_Normalize(std::round(degrees * 1000.0f) / 1000.0f); }

/* ---- Zoom ---------------------------------------------------------------------------------- */

TEST_F(MapCtrlTest, AnimatedZoomStepsByTheFrameRateFromOneNthOfTheWay)
{
    start(1);
    ASSERT_EQ(MAPCTRL_GetDynamicFrameMax(GMAPCTRL_FRAMES_ZOOM), 10);
    struct Row {
        const char *name;
        int32_t from;
        int32_t op;      // 1 in, -1 out, 0 to
        int32_t to;      // zoom-to level
        int32_t dt;      // ms between steps
        std::vector<float> scaleValues;
    };
    // The engine scale is linear in the scale value, so the values below
    // are the scale values the steps land on.
    const Row rows[] = {
        // 30 ms: 33 fps, k = n = 10: 1/10 of 100 m per step, 16 at step 9.
        {"in at 30 ms", 10, 1, 0, 30, {190, 180, 170, 160, 150, 140, 130, 120, 110, 100}},
        // 250 ms: 4 fps, k = 4: a quarter of the whole change per step.
        {"in at 250 ms", 10, 1, 0, 250, {190, 165, 140, 115, 100}},
        // 1,500 ms: 0 fps: the zoom ends at its target.
        {"in at 1500 ms", 10, 1, 0, 1500, {190, 100}},
        // No time between steps: k = 0 ends it too.
        {"in at 0 ms", 10, 1, 0, 0, {190, 100}},
        {"out at 30 ms", 12, -1, 0, 30, {55, 60, 65, 70, 75, 80, 85, 90, 95, 100}},
        {"to 12 from 10", 10, 0, 12, 30, {185, 170, 155, 140, 125, 110, 95, 80, 65, 50}},
        {"to 9 from 12", 12, 0, 9, 100, {95, 140, 185, 230, 275, 320, 365, 410, 455, 500}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        atLevel(row.from);
        std::vector<float> values;
        const std::vector<int32_t> results = run(
            [&](int32_t step, int32_t time) {
                if (row.op > 0) {
                    return MAPCTRL_MapViewZoomIn(main_, step, time);
                }
                if (row.op < 0) {
                    return MAPCTRL_MapViewZoomOut(main_, step, time);
                }
                return MAPCTRL_MapViewZoomTo(main_, row.to, step, time);
            },
            row.dt, &values, [&] { return obj().scaleValue; });
        ASSERT_EQ(values.size(), row.scaleValues.size());
        for (size_t i = 0; i < values.size(); ++i) {
            EXPECT_NEAR(values[i], row.scaleValues[i], 0.01f) << "step " << i;
        }
        EXPECT_EQ(results.back(), 16);
        EXPECT_EQ(std::count(results.begin(), results.end(), 0), static_cast<long>(results.size() - 1));
        EXPECT_EQ(MAPCTRL_GetLabelBufferMode(), 0) << "not running any more";
    }
}

TEST_F(MapCtrlTest, ZoomRefusalsAndTheImmediateVariants)
{
    start(1);
    // Closest and widest views refuse with 15 and leave the scale.
    atLevel(14);
    EXPECT_EQ(MAPCTRL_MapViewZoomIn(main_, 0, 1000), 15);
    EXPECT_EQ(MAPCTRL_ZoomIn(main_), 15);
    obj().scaleValue = 15.5f;
    EXPECT_EQ(MAPCTRL_MapViewZoomIn(main_, 0, 1000), 15);
    EXPECT_EQ(obj().scaleValue, 15.5f);
    atLevel(0);
    EXPECT_EQ(MAPCTRL_MapViewZoomOut(main_, 0, 1000), 15);
    EXPECT_EQ(MAPCTRL_ZoomOut(main_), 15);
    EXPECT_EQ(obj().scaleValue, 500000.0f);
    // Zoom-to: levels outside 0..14 and the level already shown.
    atLevel(10);
    EXPECT_EQ(MAPCTRL_MapViewZoomTo(main_, 15, 0, 1000), 15);
    EXPECT_EQ(MAPCTRL_MapViewZoomTo(main_, -1, 0, 1000), 15);
    EXPECT_EQ(MAPCTRL_MapViewZoomTo(main_, 10, 0, 1000), 15);
    EXPECT_EQ(obj().scaleValue, 200.0f);
    // A running zoom is flagged for the label buffer.
    EXPECT_EQ(MAPCTRL_MapViewZoomIn(main_, 0, 1000), 0);
    EXPECT_EQ(MAPCTRL_GetLabelBufferMode(), 1);
    EXPECT_EQ(fake::callCount("map_ZoomPreDraw"), 1);
    // Cut short: a step at the frame count lands on the target.
    EXPECT_EQ(MAPCTRL_MapViewZoomIn(main_, 10, 1030), 16);
    EXPECT_EQ(obj().scaleValue, 100.0f);
    // Zoom out at a step at or above the frame count is immediate.
    EXPECT_EQ(MAPCTRL_MapViewZoomOut(main_, 10, 2000), 16);
    EXPECT_EQ(obj().scaleValue, 200.0f);
    // Immediate variants: one level, 16.
    EXPECT_EQ(MAPCTRL_ZoomIn(main_), 16);
    EXPECT_EQ(obj().scaleValue, 100.0f);
    EXPECT_EQ(MAPCTRL_ZoomOut(nullptr), 16) << "null: the main view";
    EXPECT_EQ(obj().scaleValue, 200.0f);
}

TEST_F(MapCtrlTest, WithoutAnimationEveryZoomIsImmediate)
{
    start(0);
    atLevel(10);
    EXPECT_EQ(MAPCTRL_MapViewZoomIn(main_, 0, 1000), 16);
    EXPECT_EQ(obj().scaleValue, 100.0f);
    EXPECT_EQ(MAPCTRL_MapViewZoomOut(main_, 0, 1000), 16);
    EXPECT_EQ(obj().scaleValue, 200.0f);
    EXPECT_EQ(MAPCTRL_MapViewZoomTo(main_, 3, 0, 1000), 16);
    EXPECT_EQ(obj().scaleValue, 40000.0f);
    atLevel(14);
    EXPECT_EQ(MAPCTRL_MapViewZoomIn(main_, 0, 1000), 15);
}

TEST_F(MapCtrlTest, ThePublicZoomRunsThroughTheTimersToTheNextLevel)
{
    start(1);
    atLevel(10);
    const int scaled = fake::callCount("pub_SclaleMap");
    ASSERT_EQ(VMBL_ZoomMapView(nullptr, GZOOM_IN, 0), 0);
    advance(30 * 12);
    EXPECT_FLOAT_EQ(obj().scaleValue, 100.0f);
    EXPECT_EQ(fake::callCount("pub_SclaleMap") - scaled, 10) << "ten 30 ms steps";
    EXPECT_EQ(g_pstBLMapState->bZoomRunning, 0);
}

/* ---- Move, rotation, tilt ----------------------------------------------------------------- */

TEST_F(MapCtrlTest, RotationWrapsOnceAndPitchIsClamped)
{
    start(1);
    struct Turn {
        float from;
        float by;
        float to;
    };
    for (const Turn t : {Turn{20, 350, 10}, Turn{-20, -350, -10}, Turn{0, 359, 359}, Turn{100, -100, 0},
                         Turn{-300, -60, 0}, Turn{10, 0.5f, 10.5f}}) {
        SCOPED_TRACE(t.from);
        obj().rotation = t.from;
        EXPECT_EQ(MAPCTRL_RotateMap(main_, t.by), 0);
        EXPECT_FLOAT_EQ(obj().rotation, t.to);
    }
    EXPECT_EQ(MAPCTRL_RotateMap(main_, NAN), -1);
    struct Tilt {
        float from;
        float by;
        float to;
    };
    for (const Tilt t : {Tilt{50, -100, 0}, Tilt{50, 100, 90}, Tilt{30, 20, 50}}) {
        obj().pitch = t.from;
        EXPECT_EQ(MAPCTRL_AdjustMapElevation(main_, t.by), 0);
        EXPECT_FLOAT_EQ(obj().pitch, t.to);
    }
    // The public calls turn by float degrees down to view control.
    obj().rotation = 20.0f;
    EXPECT_EQ(VMBL_RotateMapView(main_, 350.0f), 0);
    EXPECT_FLOAT_EQ(obj().rotation, 10.0f);
    EXPECT_EQ(VMBL_RotateMapView(nullptr, 0.25f), 0);
    EXPECT_FLOAT_EQ(obj().rotation, 10.25f);
    obj().pitch = 90.0f;
    EXPECT_EQ(VMBL_AdjustMapViewElevation(main_, -40.5f), 0);
    EXPECT_FLOAT_EQ(obj().pitch, 49.5f);
}

TEST_F(MapCtrlTest, MovesToACoordinateOrByAScreenOffset)
{
    start(1);
    atLevel(10);
    MAPPARAM_SetVMMapParam(GMAPPARAM_SLOT_MOVED, 1);
    tagGMOVEMAP move{GMOVEMAP_TO_COORD, {11970000, 57710000}};
    EXPECT_EQ(MAPCTRL_MoveMap(main_, &move), 0);
    EXPECT_EQ(obj().centerX, 11970000);
    EXPECT_EQ(obj().centerY, 57710000);
    EXPECT_EQ(MAPPARAM_GetVMMapParam(GMAPPARAM_SLOT_MOVED), 0);
    // 10 px right and 5 px down at 24 units per pixel.
    move = {0, {10, 5}};
    EXPECT_EQ(VMBL_MoveMapView(main_, &move), 0);
    EXPECT_EQ(obj().centerX, 11970000 + 240);
    EXPECT_EQ(obj().centerY, 57710000 - 120);
    EXPECT_EQ(MAPCTRL_MoveMap(main_, nullptr), 3);
}

/* ---- View modes ---------------------------------------------------------------------------- */

TEST_F(MapCtrlTest, TheViewModeCycleReachesItsTargetsAndSixteen)
{
    start(1);
    atLevel(12);
    setCar(30.0f);   // the car heads 30 degrees east of north
    struct Change {
        int32_t mode;      // mode reached
        float rotation;    // its rotation (normalised)
        float pitch;
    };
    // 0 -> 1 (heading up: the car's direction at the top), 1 -> 2 (the
    // pitched angle, rotation kept), 2 -> 0 (north up, straight down).
    const Change changes[] = {{1, 30, 90}, {2, 30, 20}, {0, 0, 90}};
    for (const Change &c : changes) {
        SCOPED_TRACE(c.mode);
        const std::vector<int32_t> results =
            run([&](int32_t step, int32_t time) { return MAPCTRL_SetMapViewMode(main_, 0, 0, step, time); }, 30);
        EXPECT_EQ(results.back(), 16);
        EXPECT_LE(results.size(), 10u);
        EXPECT_GE(results.size(), 2u) << "an animation, not a jump";
        EXPECT_EQ(g_pstViewData->eViewMode, c.mode);
        EXPECT_EQ(g_pstViewData->stFrame.eMainViewMode, c.mode);
        int32_t stored = -1;
        CFG_GetParam(G_MAP_VIEW_MODE, &stored);
        EXPECT_EQ(stored, c.mode);
        EXPECT_FLOAT_EQ(normalized(obj().rotation), c.rotation);
        EXPECT_FLOAT_EQ(obj().pitch, c.pitch);
        EXPECT_EQ(g_pstPub->stState.bCarYSmoothing, 0) << "cleared at 16";
        EXPECT_EQ(g_pstPub->stState.bNorthUpTurning, 0);
    }
}

TEST_F(MapCtrlTest, LeavingNorthUpTurnsFromZeroTheShorterWay)
{
    start(1);
    atLevel(12);
    g_pstViewData->eViewMode = 0;
    obj().rotation = 40.0f;   // a north-up view the user turned
    setCar(300.0f);           // heading 60 degrees west of north
    std::vector<float> rotations;
    const std::vector<int32_t> results =
        run([&](int32_t step, int32_t time) { return MAPCTRL_ToAnyViewMode(main_, 1, step, time); }, 30, &rotations,
            [&] { return obj().rotation; });
    EXPECT_EQ(results.back(), 16);
    // Kernel heading 150 (east, counter-clockwise): (150 + 270) mod 360.
    EXPECT_EQ(g_pstPub->stState.lCarScreenAngle, 60);
    // From 0 (not 40) through negative angles to -60 (= 300).
    EXPECT_NEAR(rotations.front(), -6.0f, 0.01f);
    for (float r : rotations) {
        EXPECT_LE(r, 0.0f);
        EXPECT_GE(r, -60.0f);
    }
    EXPECT_FLOAT_EQ(normalized(obj().rotation), 300.0f);
}

TEST_F(MapCtrlTest, HeadingNorthGivesRotationZeroInHeadingUp)
{
    start(0);
    struct Row {
        float kernelHeading;   // degrees from east, counter-clockwise
        float direction;       // the car record: from north, clockwise
        float rotation;
    };
    for (const Row r : {Row{90, 0, 0}, Row{0, 90, 90}, Row{180, 270, 270}, Row{270, 180, 180}, Row{45, 45, 45}}) {
        SCOPED_TRACE(r.kernelHeading);
        EXPECT_FLOAT_EQ(GHEADING_KernelToDirection(r.kernelHeading), r.direction);
        EXPECT_FLOAT_EQ(GHEADING_MapAngleOfDirection(r.direction), r.rotation);
        // The car step's rule: 90 - h below 270, 450 - h from 270.
        const float loc = r.kernelHeading < 270.0f ? 90.0f - r.kernelHeading : 450.0f - r.kernelHeading;
        EXPECT_FLOAT_EQ(GHEADING_MapAngleOfKernel(r.kernelHeading), GHEADING_Normalize(loc));
        obj().rotation = 0.0f;
        g_pstViewData->eViewMode = 0;
        setCar(r.direction);
        EXPECT_EQ(MAPCTRL_ToAnyViewMode(main_, 1, 0, 1000), 16) << "one frame without animation";
        EXPECT_FLOAT_EQ(normalized(obj().rotation), r.rotation);
    }
}

TEST_F(MapCtrlTest, PreviousModeFromNorthUpStaysNorthUp)
{
    start(1);
    atLevel(12);
    g_pstViewData->eViewMode = 0;
    EXPECT_EQ(MAPCTRL_SetMapViewMode(main_, 1, 0, 0, 1000), 15);
    EXPECT_EQ(g_pstViewData->eViewMode, 0);
    int32_t stored = -1;
    CFG_GetParam(G_MAP_VIEW_MODE, &stored);
    EXPECT_EQ(stored, 0);
    // From 2 down to 1, then 0.
    g_pstViewData->eViewMode = 2;
    obj().pitch = 20.0f;
    for (int32_t expected : {1, 0}) {
        const std::vector<int32_t> results =
            run([&](int32_t step, int32_t time) { return MAPCTRL_ToPreViewMode(main_, step, time); }, 30);
        EXPECT_EQ(results.back(), 16);
        EXPECT_EQ(g_pstViewData->eViewMode, expected);
        EXPECT_FLOAT_EQ(obj().pitch, 90.0f);
    }
    EXPECT_EQ(MAPCTRL_ToAnyViewMode(main_, 3, 0, 1000), 3) << "no such mode";
    EXPECT_EQ(MAPCTRL_SetMapViewMode(main_, 7, 0, 0, 1000), 0) << "no such change";
}

TEST_F(MapCtrlTest, AnyViewModeExTurnsOnly)
{
    start(1);
    atLevel(12);
    obj().pitch = 60.0f;
    setCar(90.0f);
    std::vector<float> rotations;
    std::vector<int32_t> results =
        run([&](int32_t step, int32_t time) { return MAPCTRL_SetMapViewMode(main_, 3, 1, step, time); }, 30,
            &rotations, [&] { return obj().rotation; });
    EXPECT_EQ(results.back(), 16);
    EXPECT_FLOAT_EQ(obj().rotation, 90.0f);
    EXPECT_FLOAT_EQ(obj().pitch, 60.0f) << "the pitch is not touched";
    EXPECT_EQ(g_pstPub->stState.bNorthUpTurning, 0);
    EXPECT_NEAR(rotations.front(), 9.0f, 0.01f);
    // Back to north up, never past 0.
    rotations.clear();
    results = run([&](int32_t step, int32_t time) { return MAPCTRL_ToAnyViewModeEx(main_, 0, step, time); }, 30,
                  &rotations, [&] { return obj().rotation; });
    EXPECT_EQ(results.back(), 16);
    for (float r : rotations) {
        EXPECT_GE(r, 0.0f);
    }
    EXPECT_FLOAT_EQ(obj().rotation, 0.0f);
    EXPECT_EQ(MAPCTRL_ToAnyViewModeEx(main_, 2, 0, 1000), 3);
    // From a turned view the turn still lands on the heading: it is counted
    // from the rotation now, not from 0 (from 40 by 9 degree steps it would
    // pass 90 and end at 130).
    obj().rotation = 40.0f;
    results = run([&](int32_t step, int32_t time) { return MAPCTRL_ToAnyViewModeEx(main_, 1, step, time); }, 30);
    EXPECT_EQ(results.back(), 16);
    EXPECT_FLOAT_EQ(obj().rotation, 90.0f);
    // And the shorter way: from 350 to heading 10 through 0, not back round.
    setCar(10.0f);
    obj().rotation = 350.0f;
    rotations.clear();
    results = run([&](int32_t step, int32_t time) { return MAPCTRL_ToAnyViewModeEx(main_, 1, step, time); }, 30,
                  &rotations, [&] { return obj().rotation; });
    EXPECT_EQ(results.back(), 16);
    EXPECT_FLOAT_EQ(normalized(obj().rotation), 10.0f);
    for (float r : rotations) {
        EXPECT_GE(r, 350.0f);
        EXPECT_LE(r, 370.0f);
    }
}

/* ---- Automatic zoom ------------------------------------------------------------------------ */

TEST_F(MapCtrlTest, AutomaticZoomFollowsTheTable)
{
    start(1);
    struct Row {
        int32_t roadClass;
        int32_t speed;
        int32_t mode;
        int32_t level;   // -1: nothing written
    };
    const Row rows[] = {
        {3, 0, 0, 13},  {1, 0, 2, 13},  {11, 0, 0, 13}, {3, 90, 0, 9},  {3, 90, 2, 11}, {1, 90, 0, 10},
        {1, 90, 2, 11}, {1, 20, 0, 12}, {1, 21, 0, 11}, {4, 40, 0, 12}, {4, 41, 0, 11}, {4, 75, 0, 11},
        {4, 75, 2, 11}, {4, 76, 0, 10}, {5, 61, 0, 10}, {5, 60, 2, 11}, {2, 111, 0, 9}, {2, 110, 0, 10},
        {8, 105, 0, 9}, {10, 81, 0, 9}, {6, 100, 0, 10}, {0, 50, 0, -1}, {12, 50, 0, -1},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(testing::Message() << "class " << r.roadClass << " at " << r.speed << " mode " << r.mode);
        s_roadClass = r.roadClass;
        g_pstViewData->stFrame.eMainViewMode = r.mode;
        int32_t level = -1;
        EXPECT_EQ(MAPCTRL_AutoZoomScale(11961500, 57700600, r.speed, &level), -1);
        EXPECT_EQ(level, r.level);
    }
    int32_t level = 7;
    s_roadClass = -1;
    EXPECT_EQ(MAPCTRL_AutoZoomScale(11961500, 57700600, 50, &level), -1) << "no road";
    EXPECT_EQ(level, 7);
    EXPECT_EQ(MAPCTRL_AutoZoomScale(0, 57700600, 50, &level), 1);
    EXPECT_EQ(MAPCTRL_AutoZoomScale(11961500, -1, 50, &level), 1);
    EXPECT_EQ(MAPCTRL_AutoZoomScale(11961500, 57700600, 50, nullptr), 1);
    // The middle layer's forward takes the car's point.
    s_roadClass = 3;
    g_pstViewData->stFrame.eMainViewMode = 0;
    EXPECT_EQ(VMMID_AutoZoomScale(11961500, 57700600, 90, &level), -1);
    EXPECT_EQ(level, 9);
}

/* ---- Junction view ------------------------------------------------------------------------- */

TEST_F(MapCtrlTest, TheJunctionDistanceTable)
{
    start(1);
    struct Row {
        int32_t metres;
        int32_t level;
    };
    for (const Row r : {Row{0, 12}, Row{499, 12}, Row{500, 11}, Row{1999, 11}, Row{2000, 10}, Row{4999, 10},
                        Row{5000, 9}, Row{10000, 8}, Row{20000, 7}, Row{30000, 6}, Row{49999, 6}, Row{50000, 5},
                        Row{900000, 5}}) {
        float scale = -1.0f;
        EXPECT_EQ(MAPCTRL_GetViewCrossScaleByDis(r.metres, &scale), 0);
        EXPECT_FLOAT_EQ(scale, kMetres[r.level] * kRate) << r.metres;
    }
    float scale = -1.0f;
    EXPECT_EQ(MAPCTRL_GetViewCrossScaleByDis(-1, &scale), 1);
    EXPECT_EQ(scale, -1.0f);
    EXPECT_EQ(MAPCTRL_GetViewCrossScaleByDis(10, nullptr), 1);
}

TEST_F(MapCtrlTest, AJunctionSevenHundredMetresAheadZoomsOutToElevenAndBackToTwelve)
{
    start(1);
    ASSERT_EQ(MAPCTRL_GetDynamicFrameMax(GMAPCTRL_FRAMES_JUNCTION), 20);
    // Row 0 ends at A, row 1 ends 700 m (6,300 millionths of a degree) north of A.
    s_shapes = {{{11961500, 57700000, 0}, {11961500, 57700600, 0}},
                {{11961500, 57700600, 0}, {11961500, 57706900, 0}}};
    for (auto &shape : s_shapes) {
        s_lines.push_back({static_cast<int32_t>(shape.size()), shape.data()});
    }
    ASSERT_NEAR(Math_CalcDistance(11961500, 57700600, 11961500, 57706900), 700, 5);
    ASSERT_FLOAT_EQ(MEK_GRA_CalcDir(11961500, 57700000, 11961500, 57700600), 90.0f) << "north, from east";
    std::vector<int32_t> levels;
    std::vector<float> scales;
    for (int32_t step = 0; step <= 21; ++step) {
        ASSERT_EQ(MAPCTRL_CalViewCrossData(step, 0, 1, 0, 1), 0);
        const tagGMAPCROSSANIM &anim = g_pstViewData->stCrossAnim;
        scales.push_back(anim.fScale);
        levels.push_back(MAPDATA_GetScaleLevel(anim.fScale / kRate));
        EXPECT_EQ(anim.lLastStep, 20);
        EXPECT_EQ(anim.stCenter.x, 11961500);
        EXPECT_GE(anim.stCenter.y, 57700600);
        EXPECT_LE(anim.stCenter.y, 57706900);
    }
    // Out to level 11 (the 100 m scale) exactly, held, then back to 12.
    EXPECT_EQ(*std::min_element(levels.begin(), levels.end()), 11);
    EXPECT_FLOAT_EQ(*std::max_element(scales.begin(), scales.end()), 100.0f * kRate);
    EXPECT_EQ(levels.front(), 12);
    EXPECT_FLOAT_EQ(scales.back(), 50.0f * kRate);
    const auto top = std::max_element(scales.begin(), scales.end());
    EXPECT_TRUE(std::is_sorted(scales.begin(), top + 1));
    EXPECT_TRUE(std::is_sorted(top, scales.end(), std::greater<float>()));
    EXPECT_EQ(g_pstViewData->stCrossAnim.stCenter.y, 57706900) << "ends on the maneuver";
    EXPECT_FLOAT_EQ(normalized(g_pstViewData->stCrossAnim.fAngle), 0.0f) << "heading north: north up";
    // The first junction goes straight to the maneuver and narrows to 12.
    g_pstViewData->lScaleLevel = 10;
    ASSERT_EQ(MAPCTRL_CalViewCrossData(0, -1, 1, 0, 0), 0);
    EXPECT_EQ(g_pstViewData->stCrossAnim.stCenter.y, 57706900);
    EXPECT_FLOAT_EQ(g_pstViewData->stCrossAnim.fScale, (200.0f - 150.0f / 20.0f) * kRate);
    EXPECT_EQ(MAPCTRL_CalViewCrossData(0, 0, 5, 0, 0), 1) << "no such row";
}

/* ---- Overviews ----------------------------------------------------------------------------- */

TEST_F(MapCtrlTest, ARouteOverviewWithoutARouteDoesNothing)
{
    start(1);
    atLevel(12);
    const SceneObject before = obj();
    tagGOVERVIEWPARAMS overview{};
    overview.eKind = GOVERVIEW_KIND_ROUTE;
    overview.stScreenRect = {10, 10, 70, 40};
    overview.stViewRect = {0, 0, 80, 48};
    void *saved = nullptr;
    EXPECT_EQ(MAPCTRL_ViewToOverView(main_, &overview, &saved), 0);
    EXPECT_EQ(saved, nullptr);
    EXPECT_EQ(obj().scaleValue, before.scaleValue);
    EXPECT_EQ(obj().centerX, before.centerX);
    EXPECT_EQ(g_pstPub->stState.bOverview, 0);
    EXPECT_EQ(fake::callCount("pub_SetViewToRange"), 0);
    EXPECT_EQ(MAPCTRL_ViewToOverView(main_, nullptr, &saved), 1);
    overview.eKind = 7;
    EXPECT_EQ(MAPCTRL_ViewToOverView(main_, &overview, &saved), 0);
    EXPECT_EQ(saved, nullptr);
}

TEST_F(MapCtrlTest, IntoAnOverviewAndBackRestoresTheViewExactly)
{
    start(1);
    // Heading up on level 12, the car heading 30 degrees east of north.
    setCar(30.0f);
    atLevel(12);
    g_pstViewData->eViewMode = 1;
    g_pstViewData->stFrame.eMainViewMode = 1;
    obj().rotation = 30.0f;
    obj().pitch = 90.0f;
    obj().centerX = 11962000;
    obj().centerY = 57701000;
    const SceneObject before = obj();
    MAPCTRL_SetCarScreenPoint(40.0f, 32.0f, 0.0f);
    // The route: 0.04 x 0.02 degrees north-east of the car.
    int32_t route = 0;
    setGuideRoutes({&route});
    s_routeRect = {11962000, 57701000, 11966000, 57703000};
    tagGOVERVIEWPARAMS overview{};
    overview.eKind = GOVERVIEW_KIND_ROUTE;
    overview.stScreenRect = {10, 10, 70, 40};
    overview.stViewRect = {0, 0, 80, 48};
    void *saved = nullptr;
    ASSERT_EQ(VMBL_ViewToOverView(main_, &overview, &saved), 0);
    ASSERT_NE(saved, nullptr);
    EXPECT_EQ(g_pstPub->stState.bOverview, 1);
    // The transition into the overview runs on the 30 ms timer.
    advance(30 * 25);
    EXPECT_EQ(g_pstBLMapState->bTransRunning, 0);
    EXPECT_EQ(obj().centerX, 11964000);
    EXPECT_EQ(obj().centerY, 57702000);
    EXPECT_FLOAT_EQ(obj().rotation, 0.0f);
    EXPECT_FLOAT_EQ(obj().pitch, 90.0f);
    // 4,000 units over 60 px: 66.7 units per pixel (a 556 m ruler), between
    // levels 9 and 8: the wider level 8 so that the route stays in view.
    EXPECT_EQ(MAPDATA_GetScaleLevel(obj().scaleValue), 8);
    EXPECT_FLOAT_EQ(obj().scaleValue, 1000.0f);
    EXPECT_EQ(g_pstViewData->eViewMode, 0);
    float carX = 0.0f;
    float carY = 0.0f;
    MAPCTRL_GetCarScreenPoint(&carX, &carY, nullptr);
    EXPECT_FLOAT_EQ(carX, 40.0f) << "the centre of the overview's screen rectangle";
    EXPECT_FLOAT_EQ(carY, 25.0f);

    ASSERT_EQ(VMBL_RecoveryView(&saved, main_), 0);
    ASSERT_NE(saved, nullptr) << "the overview's state, for the way back";
    advance(30 * 25);
    EXPECT_EQ(g_pstBLMapState->bTransRunning, 0);
    EXPECT_EQ(saved, nullptr) << "released";
    EXPECT_EQ(obj().centerX, before.centerX);
    EXPECT_EQ(obj().centerY, before.centerY);
    EXPECT_FLOAT_EQ(obj().scaleValue, before.scaleValue);
    EXPECT_EQ(MAPDATA_GetScaleLevel(obj().scaleValue), 12);
    EXPECT_FLOAT_EQ(normalized(obj().rotation), 30.0f);
    EXPECT_FLOAT_EQ(obj().pitch, before.pitch);
    EXPECT_EQ(g_pstViewData->eViewMode, 1);
    EXPECT_EQ(g_pstPub->stState.bOverview, 0);
    MAPCTRL_GetCarScreenPoint(&carX, &carY, nullptr);
    EXPECT_FLOAT_EQ(carX, 40.0f);
    EXPECT_FLOAT_EQ(carY, 32.0f) << "back where it was";
}

/* ---- Settings --------------------------------------------------------------------------------- */

TEST_F(MapCtrlTest, FrameCountsGrayAndMeshUpdates)
{
    start(1);
    EXPECT_EQ(MAPCTRL_SetDynamicFrameMax(1, GMAPCTRL_FRAMES_JUNCTION), 0);
    EXPECT_EQ(MAPCTRL_GetDynamicFrameMax(GMAPCTRL_FRAMES_JUNCTION), 2);
    EXPECT_EQ(MAPCTRL_SetDynamicFrameMax(7, 9), 0);
    EXPECT_EQ(MAPCTRL_GetDynamicFrameMax(GMAPCTRL_FRAMES_ZOOM), 10);
    for (int32_t level = 0; level < 15; ++level) {
        EXPECT_FLOAT_EQ(MAPCTRL_GetLevelScale(level), kMetres[level] * kRate);
        EXPECT_FLOAT_EQ(MAPCTRL_GetLevelLength(level), kMetres[level] * kRate);
    }
    EXPECT_EQ(MAPCTRL_GetLevelScale(15), 0.0f);

    struct Gray {
        int32_t value;
        int32_t tmc;
        int32_t gray;
        int32_t flag;
    };
    for (const Gray g : {Gray{1, 1, 1, 1}, Gray{1, 0, 1, 0}, Gray{1, 1, 0, 0}, Gray{0, 1, 1, 0}, Gray{2, 1, 1, 0}}) {
        fake::setResult("traf_GetParam", g.tmc);   // the traffic switch is the traffic module's
        setParam(G_MAP_GRAY, g.gray);
        g_pstViewData->stFrame.bGray = 1;
        EXPECT_EQ(MAPCTRL_SetMapColorGray(g.value), 0);
        EXPECT_EQ(g_pstViewData->stFrame.bGray, g.flag);
    }

    uint8_t mesh[16] = {1, 0, 2, 0, 3, 0, 0, 0, 4, 0, 0, 0};
    EXPECT_EQ(MAPCTRL_NotifyMeshUpdated(nullptr, 0), 1);
    setParam(G_SYS_BACKGROUND, 0);
    const int changes = fake::callCount("GGI_NotifyEnvChange");
    EXPECT_EQ(MAPCTRL_NotifyMeshUpdated(mesh, 0), 0);
    EXPECT_EQ(fake::callCount("GGI_NotifyEnvChange"), changes + 1);
    EXPECT_EQ(MAPCTRL_IsMeshUpdatePending(), 0);
    setParam(G_SYS_BACKGROUND, 1);
    EXPECT_EQ(MAPCTRL_NotifyMeshUpdated(mesh, 0), 0);
    EXPECT_EQ(fake::callCount("GGI_NotifyEnvChange"), changes + 1) << "not while in the background";
    EXPECT_EQ(MAPCTRL_IsMeshUpdatePending(), 1);
    setParam(G_SYS_BACKGROUND, 0);
}

}  // namespace
}  // namespace navi::test
