// The map elements over the recording graphics interface: the car (model with
// its halo, flat picture, walking figure), GPS arrows, compass, cursor with
// its distance label, lines to the centre and the destination, sky, view
// point bubble and name, user elements and the accuracy circle. The started
// map view gives the per-view data and an 80 x 48 main view whose scene fake
// puts a map point at (40 + dx / 10, 24 - dy / 10) from the view's centre.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Engine/frame/base/gnumeric.h"
#include "Engine/frame/config/gparam.h"
#include "Engine/frame/middle/vmmid.h"
#include "Engine/location/loc_services.h"
#include "Engine/map/view/mapdata.h"
#include "Engine/map/view/mapele.h"
#include "Engine/map/view/mappub.h"
#include "Engine/map/view/mappub_car.h"
#include "tests/fakes/fake_modules.h"
#include "tests/mapview/mapview_harness.h"
#include "tests/mapview/fake_pictures.h"
#include "tests/mapview/journey_rows.h"
#include "tests/mapview/theme_files.h"
using navi::test::WriteThemeFiles;
#include "tools/theme/themewriter.h"

namespace {

using navi::test::drawnBitmaps;
using navi::test::drawnTexts;
using navi::test::ggiDraws;
using navi::test::rotations;

constexpr int32_t kCentreX = 11961500;
constexpr int32_t kCentreY = 57700600;

// A picture the fake picture cache hands out: w x h pixels (RGB565 zeros)
// and an optional layout record.
class MapEleTest : public navi::test::MapViewTest {
protected:
    void SetUp() override
    {
        MapViewTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        ASSERT_TRUE(WriteThemeFiles(root_));
        ASSERT_EQ(startMapView(), 0);
        obj_ = MAPDATA_GetMainObject();
        ASSERT_NE(obj_, nullptr);
        ASSERT_NE(g_pstElements, nullptr);
        // The user has not moved the map, the car stands at the centre.
        g_pstViewData->stAdjustPoint = {kCentreX, kCentreY};
        g_pstLocCar->stCoord = {kCentreX, kCentreY};
        g_pstLocCar->bFixValid = 1;
        g_pstViewData->eCurViewType = GMAPVIEW_TYPE_MAIN;
        navi::fake::reset();
        g_pstLocCar->stCoord = {kCentreX, kCentreY};
        g_pstLocCar->bFixValid = 1;
    }

    tagGBITMAP *picture(uint32_t id, int32_t w, int32_t h, std::vector<tagGRECT> layout = {})
    {
        return pictures_.add(static_cast<int32_t>(id), w, h, std::move(layout));
    }

    // Empties the call log and the recorded drawing, keeping the pictures and
    // the location manager's car (the fakes' reset clears them).
    void clearLog()
    {
        const tagGLOCCAR keep = *g_pstLocCar;
        navi::fake::reset();
        *g_pstLocCar = keep;
        pictures_.registerAll();
        withRoute(route_);
    }

    static tagGMAPCARINFO car(float x, float y, float direction)
    {
        tagGMAPCARINFO c{};
        c.stCoord = {kCentreX + static_cast<int32_t>((x - 40.0f) * 10.0f),
                     kCentreY - static_cast<int32_t>((y - 24.0f) * 10.0f)};
        c.fDirection = direction;
        c.afScreen[0] = x;
        c.afScreen[1] = y;
        return c;
    }

    static std::vector<navi::test::DrawnBitmap> drawnOf(uint32_t id)
    {
        std::vector<navi::test::DrawnBitmap> out;
        for (const auto &b : drawnBitmaps()) {
            if (b.bitmap != nullptr && b.bitmap->nID == static_cast<int32_t>(id)) {
                out.push_back(b);
            }
        }
        return out;
    }

    static void openGL(bool on) { g_pstPub->stState.bOpenGL = on ? 1 : 0; }
    void withRoute(bool on)
    {
        static int32_t route = 0;
        route_ = on;
        navi::fake::setGuideRoute(on ? &route : nullptr);
    }
    // Moves the map away from the car: the adjust point and the car elsewhere.
    static void moveMap()
    {
        g_pstViewData->stAdjustPoint = {1, 1};
        g_pstLocCar->stCoord = {kCentreX - 100, kCentreY - 50};
    }

    void *obj_ = nullptr;
    bool route_ = false;
    navi::test::FakePictures pictures_;
};

/* ---- Car model and halo ---------------------------------------------------------------------- */

// With a route the halo runs through 20 frames, one per 50 ms: alpha (20 - f)
// / 20 x 255, scale (f + 1) / 20 x 2, then starts again; the model follows.
TEST_F(MapEleTest, HaloPulsesThroughTwentyFramesWithARoute)
{
    openGL(true);
    setParam(G_MAP_CAR_MODEL, 1);
    withRoute(true);
    picture(GMAPELE_PIC_HALO, 32, 32);
    picture(GMAPELE_PIC_MODEL_BASE + GMAPELE_MODEL_FIX, 4, 4, {{150, 0, 0, 0}});
    const tagGMAPCARINFO c = car(40, 24, 30.0f);
    for (int32_t step = 0; step < 22; ++step) {
        // 50 ms and more since the last frame step.
        g_pstElements->ulHaloTick = GTickCount() - 60;
        clearLog();
        MAPELE_DrawCar_Model(obj_, &c, 1);
        const int32_t f = step % 20;
        const auto halo = drawnOf(GMAPELE_PIC_HALO);
        ASSERT_EQ(halo.size(), 1u) << step;
        EXPECT_EQ(halo[0].attr.stWords.stTintColor.a, (20 - f) * 255 / 20) << step;
        EXPECT_FLOAT_EQ(halo[0].attr.stWords.fWorldScale, (f + 1) / 20.0f * 2.0f) << step;
        EXPECT_EQ(halo[0].attr.stWords.stTintColor.r, 255);
        EXPECT_EQ(halo[0].attr.eDrawMode, GGI_DRAW_3D);
        // At the car's scene point (the centre), turned to the heading - 90:
        // plane angles count counter-clockwise from east as the kernel's
        // headings do, and direction 30 (from north, clockwise) is heading 60.
        EXPECT_FLOAT_EQ(halo[0].dst[0].left, 0.0f);
        EXPECT_FLOAT_EQ(halo[0].dst[0].top, 0.0f);
        ASSERT_EQ(halo[0].angles.size(), 1u);
        EXPECT_EQ(halo[0].angles[0], (90 - 30) - 90);
        EXPECT_EQ(g_pstElements->lHaloFrame, (f + 1) % 20) << step;
    }
    // Less than 50 ms later the frame stays.
    g_pstElements->ulHaloTick = GTickCount();
    const int32_t before = g_pstElements->lHaloFrame;
    MAPELE_DrawCar_Model(obj_, &c, 1);
    EXPECT_EQ(g_pstElements->lHaloFrame, before);
}

// While the heading-up map turns smoothly the halo shows the map's angle
// now. The car step counts one past the step it has shown, so the rotation
// ends (the flag is cleared) only once its last step is on the screen: a
// 100-degree turn of three 30-degree steps shows 30, 60 and 90 before the
// map follows the car directly.
TEST_F(MapEleTest, HaloEndsASmoothRotationOnlyAfterItsLastStep)
{
    openGL(true);
    setParam(G_MAP_CAR_MODEL, 1);
    withRoute(false);
    picture(GMAPELE_PIC_HALO, 32, 32);
    picture(GMAPELE_PIC_MODEL_BASE + GMAPELE_MODEL_FIX, 4, 4);
    g_pstViewData->stFrame.eFrameViewMode = GMAP_VIEWMODE_HEADUP;
    const tagGMAPCARINFO c = car(40, 24, 0.0f);
    struct Row {
        int32_t shown;    // the step just shown (1-based)
        int32_t angle;    // the map's angle it set
        int32_t rotating; // the flag after the frame
    };
    const Row rows[] = {{1, 30, 1}, {2, 60, 1}, {3, 90, 0}};
    int32_t rotating = 1;
    for (const Row &row : rows) {
        SCOPED_TRACE(row.shown);
        ASSERT_EQ(rotating, 1);
        clearLog();  // also resets the positioning state
        g_pstLocMapTurn->bRotating = rotating;
        g_pstLocMapTurn->bPending = 0;
        g_pstLocMapTurn->lSteps = 3;
        g_pstLocMapTurn->lMapAngle = row.angle;
        g_pstLocMapTurn->lStep = row.shown + 1;
        MAPELE_DrawCar_Model(obj_, &c, 1);
        rotating = g_pstLocMapTurn->bRotating;
        const auto halo = drawnOf(GMAPELE_PIC_HALO);
        ASSERT_EQ(halo.size(), 1u);
        ASSERT_EQ(halo[0].angles.size(), 1u);
        EXPECT_EQ(halo[0].angles[0], row.angle);
        EXPECT_EQ(rotating, row.rotating);
    }
}

TEST_F(MapEleTest, HaloStandsStillWithoutARoute)
{
    openGL(true);
    setParam(G_MAP_CAR_MODEL, 1);
    withRoute(false);
    picture(GMAPELE_PIC_HALO, 32, 32);
    picture(GMAPELE_PIC_MODEL_BASE + GMAPELE_MODEL_FIX, 4, 4);
    g_pstElements->lHaloFrame = 7;
    const tagGMAPCARINFO c = car(40, 24, 0.0f);
    for (int32_t i = 0; i < 3; ++i) {
        g_pstElements->ulHaloTick = GTickCount() - 500;
        clearLog();
        MAPELE_DrawCar_Model(obj_, &c, 1);
        const auto halo = drawnOf(GMAPELE_PIC_HALO);
        ASSERT_EQ(halo.size(), 1u);
        EXPECT_EQ(halo[0].attr.stWords.stTintColor.a, 255);
        EXPECT_FLOAT_EQ(halo[0].attr.stWords.fWorldScale, 0.1f);
        EXPECT_EQ(g_pstElements->lHaloFrame, 0);
    }
}

// The model: kind by fix and demo, its size from the picture's layout record
// (100 without one) at a size that keeps to the screen (scale mode 1, not the
// map's mode 0), turned by minus the car's heading (degrees from east,
// counter-clockwise: 90 - direction), at the scene point.
TEST_F(MapEleTest, CarModelKindSizeAndPlace)
{
    openGL(true);
    setParam(G_MAP_CAR_MODEL, 1);
    picture(GMAPELE_PIC_HALO, 32, 32);
    picture(GMAPELE_PIC_MODEL_BASE + GMAPELE_MODEL_FIX, 4, 4, {{150, 0, 0, 0}});
    picture(GMAPELE_PIC_MODEL_BASE + GMAPELE_MODEL_NOFIX, 4, 4);
    struct Row {
        int32_t fix;
        int32_t kind;
        int32_t size;
    };
    for (const Row &row : {Row{1, GMAPELE_MODEL_FIX, 150}, Row{0, GMAPELE_MODEL_NOFIX, 100}}) {
        g_pstElements->lCarModelSize = 0;
        g_pstLocCar->bFixValid = row.fix;
        clearLog();
        g_pstLocCar->bFixValid = row.fix;
        const tagGMAPCARINFO c = car(45, 20, 123.0f);
        MAPELE_DrawCar_Model(obj_, &c, 1);
        const auto &draws = ggiDraws();
        ASSERT_EQ(draws.size(), 1u) << row.fix;
        ASSERT_EQ(draws[0].models.size(), 1u);
        const tagGGIMODELOBJ &m = draws[0].models[0];
        EXPECT_EQ(m.anKey[2], row.kind);
        EXPECT_EQ(m.nScale, row.size);
        EXPECT_EQ(draws[0].attr.stWords.nScaleMode, 1);
        EXPECT_EQ(draws[0].attr.eDrawMode, GGI_DRAW_3D);
        EXPECT_EQ((m.nAngle1 % 360 + 360) % 360, (360 - (90 - 123)) % 360);
        // Scene point: (centre x - x, y - centre y) of (45, 20) on the screen.
        EXPECT_EQ(m.nX, -50);
        EXPECT_EQ(m.nZ, 40);
    }
    // Without the model picture the halo is drawn but no model.
    clearLog();
    g_pstLocCar->bFixValid = 1;
    navi::fake::setBitmap(static_cast<int32_t>(GMAPELE_PIC_MODEL_BASE + GMAPELE_MODEL_FIX), nullptr);
    const tagGMAPCARINFO c = car(45, 20, 0.0f);
    MAPELE_DrawCar_Model(obj_, &c, 1);
    EXPECT_EQ(drawnOf(GMAPELE_PIC_HALO).size(), 1u);
    EXPECT_TRUE(ggiDraws().empty());
}

// Outside OpenGL (or without the halo picture) the flat car picture of the
// car-on-view module is turned and centred on the main car's screen point.
TEST_F(MapEleTest, FlatCarTurnedAndCentredOnTheCar)
{
    const uint32_t flatFix = 0x01020009u;
    picture(flatFix, 16, 12);
    // The car picture points up and is turned counter-clockwise: by minus
    // the direction (0 north, clockwise) in north up. The location manager
    // keeps the kernel's heading (0 east, counter-clockwise).
    struct Row {
        float direction;
        int32_t angle;
    };
    for (const Row &row : {Row{0.0f, 0}, Row{90.0f, 270}, Row{95.0f, 265}, Row{270.0f, 90}}) {
        clearLog();
        g_pstLocCar->stCoord = {kCentreX + 50, kCentreY - 30};   // screen (45, 27)
        g_pstLocCar->bFixValid = 1;
        g_pstLocCar->fDirection = std::fmod(450.0f - row.direction, 360.0f);
        picture(flatFix, 16, 12);
        const tagGMAPCARINFO unused = car(1, 1, 0.0f);
        MAPELE_DrawCar_Model(obj_, &unused, 1);
        ASSERT_EQ(rotations().size(), 1u) << row.direction;
        EXPECT_EQ(rotations()[0].id, static_cast<int32_t>(flatFix));
        EXPECT_EQ(rotations()[0].flags, 0x1000u);
        EXPECT_EQ(rotations()[0].angle, row.angle);
        const auto flat = drawnOf(flatFix);
        ASSERT_EQ(flat.size(), 1u);
        EXPECT_FLOAT_EQ(flat[0].dst[0].left, 45.0f - 8.0f);
        EXPECT_FLOAT_EQ(flat[0].dst[0].top, 27.0f - 6.0f);
        EXPECT_FLOAT_EQ(flat[0].dst[0].right, 45.0f + 8.0f);
        EXPECT_FLOAT_EQ(flat[0].dst[0].bottom, 27.0f + 6.0f);
        EXPECT_EQ(flat[0].attr.pstTarget, g_pstViewData->pstFrameBuffer);
    }
}

// Heading up with a fix: the car points up, except while the car step still
// turns the map (or a turn waits): then it shows its heading against the
// map's angle now.
TEST_F(MapEleTest, HeadingUpCarPointsUpUnlessTheMapStillTurns)
{
    const uint32_t flatFix = 0x01020009u;
    g_pstViewData->stFrame.eFrameViewMode = GMAP_VIEWMODE_HEADUP;
    struct Row {
        const char *name;
        int32_t rotating, pending, mapAngle;
        int32_t angle;
    };
    const Row rows[] = {
        {"turned", 0, 0, 50, 0},
        {"turning: 50 - 30 = 20 clockwise", 1, 0, 30, 340},
        {"waiting to turn", 0, 1, 80, 30},
    };
    for (const Row &row : rows) {
        clearLog();
        picture(flatFix, 16, 12);
        g_pstLocMapTurn->bRotating = row.rotating;
        g_pstLocMapTurn->bPending = row.pending;
        g_pstLocMapTurn->lMapAngle = row.mapAngle;
        g_pstLocMapTurn->lStep = 1;
        g_pstLocMapTurn->lSteps = 5;
        const tagGMAPCARINFO c = car(30, 30, 50.0f);
        MAPELE_DrawCar(obj_, &c, 1);
        ASSERT_EQ(rotations().size(), 1u) << row.name;
        EXPECT_EQ(rotations()[0].angle, row.angle) << row.name;
    }
}

// A car off the frame buffer (-1), at the edge (0), the car switched off
// (slot 4), the part-traffic view and a zero count draw no car.
TEST_F(MapEleTest, NoCarOffTheBufferOrSwitchedOff)
{
    const uint32_t flatFix = 0x01020009u;
    struct Row {
        const char *name;
        tagGMAPCARINFO car;
        int32_t count;
        int32_t slot4;
        int32_t viewType;
    };
    const Row rows[] = {
        {"off the buffer", car(-1, 20, 0), 1, 1, 0},
        {"below the buffer", car(30, -1, 0), 1, 1, 0},
        {"on the left edge", car(0, 20, 0), 1, 1, 0},
        {"no count", car(30, 20, 0), 0, 1, 0},
        {"car switched off", car(30, 20, 0), 1, 0, 0},
        {"part-traffic view", car(30, 20, 0), 1, 1, 7},
    };
    for (const Row &row : rows) {
        clearLog();
        picture(flatFix, 16, 12);
        MAPPARAM_SetVMMapParam(4, row.slot4);
        g_pstViewData->eCurViewType = row.viewType;
        MAPELE_DrawCar(obj_, &row.car, row.count);
        EXPECT_TRUE(drawnBitmaps().empty()) << row.name;
    }
    MAPPARAM_SetVMMapParam(4, 1);
}

// Bus mode 1 draws the walking figure (arrow turned, figure on top); bus
// mode 2 draws nothing but seeds the car easing with the car's screen y.
TEST_F(MapEleTest, BusModesWalkOrOnlySeed)
{
    const uint32_t flatFix = 0x01020009u;
    picture(flatFix, 16, 12);
    picture(GMAPELE_PIC_WALK_FIX, 10, 10);
    picture(GMAPELE_PIC_WALK_ARROW, 20, 20);
    setParam(G_MAP_BUS_MODE, 1);
    const tagGMAPCARINFO c = car(30, 20, 90.0f);
    MAPELE_DrawCar(obj_, &c, 1);
    ASSERT_EQ(drawnBitmaps().size(), 2u);
    EXPECT_EQ(drawnBitmaps()[0].bitmap->nID, static_cast<int32_t>(GMAPELE_PIC_WALK_ARROW));
    EXPECT_EQ(drawnBitmaps()[1].bitmap->nID, static_cast<int32_t>(GMAPELE_PIC_WALK_FIX));
    ASSERT_EQ(rotations().size(), 1u);
    EXPECT_EQ(rotations()[0].angle, 270);   // the arrow turned like the car
    EXPECT_FLOAT_EQ(drawnBitmaps()[1].dst[0].left, 25.0f);

    clearLog();
    picture(flatFix, 16, 12);
    setParam(G_MAP_BUS_MODE, 2);
    g_pstPub->stState.bCarYSmoothing = 0;
    g_pstPub->stState.bSmoothStarted = 1;
    g_pstPub->stState.fSmoothCarY = 0.0f;
    MAPELE_DrawCar(obj_, &c, 1);
    EXPECT_TRUE(drawnBitmaps().empty());
    EXPECT_FLOAT_EQ(g_pstPub->stState.fSmoothCarY, 20.0f);
    EXPECT_EQ(g_pstPub->stState.bSmoothStarted, 0);
    setParam(G_MAP_BUS_MODE, 0);
}

// In the pitched main view a car whose point lies above the horizon row plus
// a quarter of its height is not drawn.
TEST_F(MapEleTest, PitchedViewHidesTheCarInTheSky)
{
    // The pitched software view shows the 3D car's follow picture.
    const uint32_t flatFix = GMAPCAR_PIC_3D_FIX + GMAPCAR_PIC_3D_FOLLOW_OFFSET;
    g_pstViewData->stFrame.eFrameViewMode = GMAP_VIEWMODE_3D;
    g_pstViewData->stFrame.stObjInfo.nHorizonRow = 10;
    struct Row {
        float y;
        bool drawn;
    };
    // 16 px high: the limit is 10 + 4.
    for (const Row &row : {Row{13.0f, false}, Row{14.0f, true}, Row{30.0f, true}}) {
        clearLog();
        picture(flatFix, 16, 16);
        const tagGMAPCARINFO c = car(30, row.y, 0);
        MAPELE_DrawCar(obj_, &c, 1);
        EXPECT_EQ(drawnOf(flatFix).size(), row.drawn ? 1u : 0u) << row.y;
    }
}

/* ---- Car angle during a view-mode animation ------------------------------------------------ */

TEST_F(MapEleTest, AnimatedCarAngleRules)
{
    struct Row {
        const char *name;
        int32_t mode;       // frame view mode M
        int32_t increasing; // R
        int32_t target;     // K
        int32_t p;          // stored angle
        int32_t steps;
        int32_t screen;     // E
        int32_t first, second;
        int32_t in;         // A
        int32_t out;
    };
    const Row rows[] = {
        {"north up, increasing: P + A / S", 0, 1, 1, 100, 4, 0, 0, 0, 80, 120},
        {"north up, increasing, capped", 0, 1, 1, 350, 2, 0, 0, 0, 100, 360},
        {"north up, decreasing from 0: 360 - (360 - A) / S", 0, 0, 1, 0, 4, 0, 0, 0, 280, 340},
        {"north up, decreasing, floored", 0, 0, 1, 10, 1, 0, 0, 0, 100, 0},
        {"heading up to next: toward E, increasing", 1, 1, 0, 100, 4, 40, 0, 0, 0, 180},
        {"heading up to next: toward E, decreasing", 1, 0, 3, 100, 4, 40, 0, 0, 0, 90},
        {"heading up, E and P 0, increasing: 360", 1, 1, 0, 0, 4, 0, 0, 0, 0, 360},
        {"pitched, previous: toward E", 2, 0, 1, 100, 5, 50, 0, 0, 0, 90},
        {"pitched, next: base 0", 2, 0, 0, 100, 5, 50, 0, 0, 0, 0},
        {"any, pitched, second not done: toward E", 2, 1, 2, 300, 3, 60, 0, 0, 0, 360},
        {"any, pitched, second done: base", 2, 1, 2, 300, 3, 60, 0, 1, 0, 0},
        {"any, heading up, first not done", 1, 0, 2, 200, 2, 100, 0, 1, 0, 150},
    };
    for (const Row &row : rows) {
        g_pstViewData->stFrame.eFrameViewMode = row.mode;
        g_pstPub->stState.lCarScreenAngle = row.screen;
        MAPELE_SetAnimatedCarAngle(row.p, row.steps);
        MAPELE_SetAnimationState(row.increasing, row.target, row.first, row.second);
        int32_t angle = row.in;
        MAPELE_CalAnimatedCarAngle(&angle);
        EXPECT_EQ(angle, row.out) << row.name;
        EXPECT_EQ(g_pstElements->lAnimCarAngle, row.out) << row.name;
    }
}

/* ---- GPS arrows --------------------------------------------------------------------------------- */

TEST_F(MapEleTest, GpsArrowsOnlyWithTheSwitchInTheMainViewWithAFix)
{
    tagGGPSINFOEX parsed{};
    parsed.lLongitude = kCentreX + 100;   // screen (50, 24)
    parsed.lLatitude = kCentreY;
    parsed.dCourse = 90.0;
    tagGGPSINFOEX platform{};
    platform.lLongitude = kCentreX;
    platform.lLatitude = kCentreY + 100;  // screen (40, 14)
    platform.dCourse = 0.0;
    struct Row {
        const char *name;
        uint32_t mask;
        int32_t param;
        int32_t viewType;
        int32_t fix;
        bool platformZero;
        size_t arrows;
    };
    const Row rows[] = {
        {"diagnosis value 4", 4, 0, 0, 1, false, 2},
        {"diagnosis value 16 alone", 16, 0, 0, 1, false, 0},
        {"parameter 1045", 0, 1, 0, 1, false, 2},
        {"neither", 0, 0, 0, 1, false, 0},
        {"POI view", 4, 1, 4, 1, false, 0},
        {"no fix", 4, 1, 0, 0, false, 0},
        {"platform fix unset", 4, 0, 0, 1, true, 1},
    };
    for (const Row &row : rows) {
        clearLog();
        picture(GMAPELE_PIC_GPS_PARSED, 8, 8);
        picture(GMAPELE_PIC_GPS_PLATFORM, 8, 8);
        tagGGPSINFOEX second = platform;
        if (row.platformZero) {
            second.lLongitude = 0;
        }
        navi::fake::setGpsFixes(parsed, second);
        VMMID_SetDiagnoseMask(0xFFFFFFFFu, 0);
        VMMID_SetDiagnoseMask(row.mask, 1);
        setParam(G_MAP_SHOW_GPSDIR, row.param);
        g_pstViewData->eCurViewType = row.viewType;
        g_pstLocCar->bFixValid = row.fix;
        MAPELE_DrawGpsDir(obj_);
        EXPECT_EQ(drawnBitmaps().size(), row.arrows) << row.name;
        if (row.arrows == 2) {
            const auto a = drawnOf(GMAPELE_PIC_GPS_PARSED);
            ASSERT_EQ(a.size(), 1u);
            EXPECT_FLOAT_EQ(a[0].dst[0].left, 46.0f);
            EXPECT_FLOAT_EQ(a[0].dst[0].top, 20.0f);
            // Course 90: the screen angle of (90 + 270) mod 360 = 0 is (630 - 0) mod 360.
            ASSERT_EQ(rotations().size(), 2u);
            EXPECT_EQ(rotations()[0].angle, 270);
            EXPECT_EQ(rotations()[1].angle, (630 - 270) % 360);
        }
    }
    VMMID_SetDiagnoseMask(0xFFFFFFFFu, 0);
    setParam(G_MAP_SHOW_GPSDIR, 0);
}

/* ---- Compass ------------------------------------------------------------------------------------- */

TEST_F(MapEleTest, CompassRingTurnsWithTheMapAndCentresOnTheCar)
{
    setParam(G_MAP_SHOW_COMPASS, 1);
    struct Row {
        float mapAngle;
        bool turned;
        int32_t angle;
    };
    for (const Row &row : {Row{0.0f, false, 0}, Row{90.0f, true, 90}, Row{-30.0f, true, 330},
                           Row{720.0f, false, 0}, Row{400.0f, true, 40}}) {
        clearLog();
        picture(GMAPELE_PIC_COMPASS, 31, 21);
        g_pstViewData->stFrame.stObjInfo.fMapAngle = row.mapAngle;
        const tagGMAPCARINFO c = car(30, 20, 0);
        MAPELE_DrawCompassElements(obj_, &c);
        const auto ring = drawnOf(GMAPELE_PIC_COMPASS);
        ASSERT_EQ(ring.size(), 1u) << row.mapAngle;
        // Half sizes rounded down: 31 >> 1 = 15, 21 >> 1 = 10.
        EXPECT_FLOAT_EQ(ring[0].dst[0].left, 15.0f);
        EXPECT_FLOAT_EQ(ring[0].dst[0].top, 10.0f);
        EXPECT_FLOAT_EQ(ring[0].dst[0].right, 46.0f);
        EXPECT_FLOAT_EQ(ring[0].dst[0].bottom, 31.0f);
        ASSERT_EQ(rotations().size(), row.turned ? 1u : 0u) << row.mapAngle;
        if (row.turned) {
            EXPECT_EQ(rotations()[0].angle, row.angle);
        }
    }
    // Switched off, or the car not on the screen: nothing.
    for (const auto &[show, x] : {std::pair{0, 30.0f}, std::pair{1, 0.0f}}) {
        clearLog();
        picture(GMAPELE_PIC_COMPASS, 31, 21);
        setParam(G_MAP_SHOW_COMPASS, show);
        const tagGMAPCARINFO c = car(x, 20, 0);
        MAPELE_DrawCompassElements(obj_, &c);
        EXPECT_TRUE(drawnBitmaps().empty());
    }
}

// Under OpenGL the ring, the flat car and the walking arrow lie on the map
// plane at the car's scene point, at their pictures' own size (world scale 1:
// the backend gives a map-plane picture scale x its pixel size, so 0 would
// draw nothing). The ring keeps angle 0 (the plane turns with the map); the
// car symbols turn counter-clockwise by heading - 90, the heading counted
// from east counter-clockwise (90 - direction), so that a picture pointing
// north at rest points along the car.
TEST_F(MapEleTest, PlaneSymbolsUnderOpenGLKeepTheirPictureSize)
{
    openGL(true);
    setParam(G_MAP_SHOW_COMPASS, 1);
    struct Row {
        float direction;  // from north, clockwise
        int32_t angle;    // counter-clockwise, mod 360
    };
    for (const Row &row : {Row{0.0f, 0}, Row{90.0f, 270}, Row{180.0f, 180}, Row{300.0f, 60}}) {
        SCOPED_TRACE(row.direction);
        clearLog();
        picture(GMAPELE_PIC_COMPASS, 31, 21);
        const tagGMAPCARINFO c = car(45, 20, row.direction);
        MAPELE_DrawCompassElements(obj_, &c);
        const auto ring = drawnOf(GMAPELE_PIC_COMPASS);
        ASSERT_EQ(ring.size(), 1u);
        EXPECT_EQ(ring[0].attr.eDrawMode, GGI_DRAW_3D);
        EXPECT_FLOAT_EQ(ring[0].attr.stWords.fWorldScale, 1.0f);
        EXPECT_FLOAT_EQ(ring[0].dst[0].left, -50.0f);   // centre x - x of the car
        EXPECT_FLOAT_EQ(ring[0].dst[0].top, 40.0f);
        ASSERT_EQ(ring[0].angles.size(), 1u);
        EXPECT_EQ(ring[0].angles[0], 0);
        EXPECT_TRUE(rotations().empty());

        // The flat car (no halo picture: no model) and the walking arrow.
        const uint32_t flatFix = 0x01020009u;
        for (int32_t bus : {0, 1}) {
            SCOPED_TRACE(bus);
            clearLog();
            setParam(G_MAP_BUS_MODE, bus);
            picture(flatFix, 16, 12);
            picture(GMAPELE_PIC_WALK_FIX, 24, 24);
            picture(GMAPELE_PIC_WALK_ARROW, 40, 40);
            g_pstLocCar->stCoord = c.stCoord;
            g_pstLocCar->bFixValid = 1;
            g_pstLocCar->fDirection = std::fmod(450.0f - row.direction, 360.0f);
            MAPELE_DrawCar(obj_, &c, 1);
            const auto symbol = drawnOf(bus == 0 ? flatFix : GMAPELE_PIC_WALK_ARROW);
            ASSERT_EQ(symbol.size(), 1u);
            EXPECT_EQ(symbol[0].attr.eDrawMode, GGI_DRAW_3D);
            EXPECT_FLOAT_EQ(symbol[0].attr.stWords.fWorldScale, 1.0f);
            EXPECT_FLOAT_EQ(symbol[0].dst[0].left, -50.0f);
            EXPECT_FLOAT_EQ(symbol[0].dst[0].top, 40.0f);
            ASSERT_EQ(symbol[0].angles.size(), 1u);
            EXPECT_EQ((symbol[0].angles[0] % 360 + 360) % 360, row.angle);
        }
        setParam(G_MAP_BUS_MODE, 0);
    }
}

// The pointer shows only with a route and a destination; it points along the
// screen angle from the car to the destination.
TEST_F(MapEleTest, DestinationPointerOnlyWithARoute)
{
    setParam(G_MAP_SHOW_COMPASS, 1);
    tagGPOI journey[7] = {};
    journey[6].stCoord = {kCentreX + 500, kCentreY};   // due east of the car
    struct Row {
        const char *name;
        int32_t routes;
        int32_t result;
        tagGCOORD dest;
        bool drawn;
    };
    const Row rows[] = {
        {"route and destination", 1, 0, {kCentreX + 500, kCentreY}, true},
        {"no route", 0, 0, {kCentreX + 500, kCentreY}, false},
        {"journey unreadable", 1, 6, {kCentreX + 500, kCentreY}, false},
        {"destination unset", 1, 0, {0, kCentreY}, false},
    };
    for (const Row &row : rows) {
        clearLog();
        picture(GMAPELE_PIC_COMPASS, 30, 30);
        picture(GMAPELE_PIC_COMPASS_BALL, 10, 10);
        journey[6].stCoord = row.dest;
        navi::test::setJourneyRows(journey, row.result);
        g_pstViewData->lRouteCount = row.routes;
        g_pstViewData->stFrame.stObjInfo.fMapAngle = 0.0f;
        const tagGMAPCARINFO c = car(40, 24, 0);
        MAPELE_DrawCompassElements(obj_, &c);
        EXPECT_EQ(drawnOf(GMAPELE_PIC_COMPASS).size(), 1u) << row.name;
        EXPECT_EQ(drawnOf(GMAPELE_PIC_COMPASS_BALL).size(), row.drawn ? 1u : 0u) << row.name;
        if (row.drawn) {
            ASSERT_EQ(rotations().size(), 1u);
            EXPECT_EQ(rotations()[0].id, static_cast<int32_t>(GMAPELE_PIC_COMPASS_BALL));
            EXPECT_EQ(rotations()[0].angle, 90);
        }
    }
}

/* ---- Cursor ---------------------------------------------------------------------------------------- */

TEST_F(MapEleTest, CursorAndLabelOnlyWhenTheMapIsMoved)
{
    picture(GMAPELE_PIC_CURSOR, 20, 20);
    setParam(G_MAP_SHOW_CURSOR, 1);
    MAPELE_DrawCursor(obj_);
    EXPECT_TRUE(drawnBitmaps().empty());
    EXPECT_TRUE(drawnTexts().empty());
    moveMap();
    setParam(G_MAP_SHOW_CURSOR, 0);
    MAPELE_DrawCursor(obj_);
    EXPECT_TRUE(drawnBitmaps().empty());
    setParam(G_MAP_SHOW_CURSOR, 1);
    g_pstPub->stState.bOverview = 1;
    MAPELE_DrawCursor(obj_);
    EXPECT_TRUE(drawnBitmaps().empty());
    g_pstPub->stState.bOverview = 0;
    MAPELE_DrawCursor(obj_);
    ASSERT_EQ(drawnOf(GMAPELE_PIC_CURSOR).size(), 1u);
    EXPECT_FLOAT_EQ(drawnOf(GMAPELE_PIC_CURSOR)[0].dst[0].left, 30.0f);
    EXPECT_FLOAT_EQ(drawnOf(GMAPELE_PIC_CURSOR)[0].dst[0].top, 14.0f);
    EXPECT_EQ(drawnTexts().size(), 1u);
}

TEST_F(MapEleTest, CursorDistanceLabelMetresThenKilometres)
{
    picture(GMAPELE_PIC_CURSOR, 20, 20);
    setParam(G_MAP_SHOW_CURSOR, 1);
    struct Row {
        int32_t metres;
        const char16_t *text;
    };
    const Row rows[] = {{0, u"0m"}, {999, u"999m"}, {1000, u"1.0km"}, {1049, u"1.0km"}, {12345, u"12.3km"}};
    for (const Row &row : rows) {
        clearLog();
        picture(GMAPELE_PIC_CURSOR, 20, 20);
        moveMap();
        navi::test::setSceneDistance(row.metres);
        MAPELE_DrawCursor(obj_);
        ASSERT_EQ(drawnTexts().size(), 1u) << row.metres;
        ASSERT_EQ(drawnTexts()[0].lines.size(), 1u);
        EXPECT_EQ(drawnTexts()[0].lines[0], std::u16string(row.text)) << row.metres;
    }
}

// The label: beside the picture without a layout record, at the record's
// offset with one; the pitched view takes the pitched cursor.
TEST_F(MapEleTest, CursorLabelPlacementAndPitchedPicture)
{
    setParam(G_MAP_SHOW_CURSOR, 1);
    moveMap();
    navi::test::setSceneDistance(500);   // "500m": three units of 4 px, one letter of 8 px = 20 px
    picture(GMAPELE_PIC_CURSOR, 20, 20);
    MAPELE_DrawCursor(obj_);
    ASSERT_EQ(drawnTexts().size(), 1u);
    // Box from (40 + 10 + 5, 24 - 10) to (that + 20, 24 + 30): centre (65, 34).
    EXPECT_FLOAT_EQ(drawnTexts()[0].x, 65.0f);
    EXPECT_FLOAT_EQ(drawnTexts()[0].y, 34.0f);

    clearLog();
    moveMap();
    navi::test::setSceneDistance(500);
    picture(GMAPELE_PIC_CURSOR, 20, 20, {{0, 0, 0, 0}, {0, 0, 0, 0}, {6, -3, 0, 0}});
    MAPELE_DrawCursor(obj_);
    ASSERT_EQ(drawnTexts().size(), 1u);
    const int32_t font = drawnTexts()[0].attr.stText.nFontHeight;
    EXPECT_FLOAT_EQ(drawnTexts()[0].x, 40.0f + 10.0f + 6.0f);
    EXPECT_FLOAT_EQ(drawnTexts()[0].y, 24.0f - 3.0f + static_cast<float>(font) / 2.0f);

    clearLog();
    moveMap();
    picture(GMAPELE_PIC_CURSOR, 20, 20);
    picture(GMAPELE_PIC_CURSOR_PITCHED, 12, 12);
    g_pstViewData->stFrame.eFrameViewMode = GMAP_VIEWMODE_3D;
    MAPELE_DrawCursor(obj_);
    EXPECT_EQ(drawnOf(GMAPELE_PIC_CURSOR_PITCHED).size(), 1u);
    EXPECT_TRUE(drawnOf(GMAPELE_PIC_CURSOR).empty());
}

/* ---- Lines ------------------------------------------------------------------------------------------- */

TEST_F(MapEleTest, LineToTheCentreOnlyWhenMovedSolidWithTexture)
{
    picture(GMAPELE_PIC_LINE_TEXTURE, 4, 4);
    setParam(G_MAP_SHOW_CURSOR, 1);
    MAPELE_DrawLineToMapCenter(obj_);
    EXPECT_TRUE(ggiDraws().empty());
    moveMap();   // the car 10 px left of and 5 px below the centre
    setParam(G_MAP_PLAIN_MODE, 1);
    MAPELE_DrawLineToMapCenter(obj_);
    EXPECT_TRUE(ggiDraws().empty());
    setParam(G_MAP_PLAIN_MODE, 0);
    MAPELE_DrawLineToMapCenter(obj_);
    ASSERT_EQ(ggiDraws().size(), 1u);
    const auto &d = ggiDraws()[0];
    EXPECT_EQ(d.name, "GGI_DrawPolylines");
    EXPECT_EQ(d.attr.stLine.stColor.a, 255);
    EXPECT_NE(d.attr.stLine.pstTexture, nullptr);
    EXPECT_TRUE(d.dash.empty());
    ASSERT_EQ(d.lines.size(), 1u);
    ASSERT_EQ(d.lines[0].points.size(), 2u);
    // Integer points without anti-aliasing.
    EXPECT_EQ(d.lines[0].points[0].x, 30);
    EXPECT_EQ(d.lines[0].points[0].y, 29);
    EXPECT_EQ(d.lines[0].points[1].x, 40);
    EXPECT_EQ(d.lines[0].points[1].y, 24);
}

// To the destination: only with a route; dashed 10, 5 on the screen, solid
// on the map plane under OpenGL.
TEST_F(MapEleTest, LineToTheDestinationDashedOutsideOpenGL)
{
    tagGPOI journey[7] = {};
    journey[6].stCoord = {kCentreX + 200, kCentreY + 100};   // screen (60, 14)
    navi::test::setJourneyRows(journey);
    MAPELE_DrawLineToDest(obj_);
    EXPECT_TRUE(ggiDraws().empty()) << "no route";
    withRoute(true);
    MAPELE_DrawLineToDest(obj_);
    ASSERT_EQ(ggiDraws().size(), 1u);
    {
        const auto &d = ggiDraws()[0];
        EXPECT_EQ(d.dash, (std::vector<int32_t>{10, 5}));
        EXPECT_EQ(d.attr.stLine.eLineStyle, MAPPUB_IsUseAntialiasDash() == 1 ? 1 : 2);
        ASSERT_EQ(d.lines.size(), 1u);
        EXPECT_EQ(d.lines[0].points[1].x, 60);
        EXPECT_EQ(d.lines[0].points[1].y, 14);
    }
    clearLog();
    withRoute(true);
    navi::test::setJourneyRows(journey);
    openGL(true);
    MAPELE_DrawLineToDest(obj_);
    ASSERT_EQ(ggiDraws().size(), 1u);
    const auto &d = ggiDraws()[0];
    EXPECT_TRUE(d.dash.empty());
    EXPECT_EQ(d.attr.eDrawMode, GGI_DRAW_3D);
    ASSERT_EQ(d.lines[0].points.size(), 2u);
    EXPECT_EQ(d.lines[0].points[0].x, 0);     // the car at the centre
    EXPECT_EQ(d.lines[0].points[1].x, -200);  // centre x - x
    EXPECT_EQ(d.lines[0].points[1].y, 100);
}

/* ---- Sky --------------------------------------------------------------------------------------------- */

TEST_F(MapEleTest, SkyStretchesTheLowerPartOfThePicture)
{
    picture(GMAPELE_PIC_SKY_DAY, 64, 30);
    picture(GMAPELE_PIC_SKY_NIGHT, 64, 30);
    struct Row {
        int32_t palette;
        int32_t sky;
        int32_t id;    // 0: nothing
        tagGRECT src;
        float bottom;
    };
    const Row rows[] = {
        {0, 12, static_cast<int32_t>(GMAPELE_PIC_SKY_DAY), {0, 18, 64, 30}, 12.0f},
        {1, 12, static_cast<int32_t>(GMAPELE_PIC_SKY_NIGHT), {0, 18, 64, 30}, 12.0f},
        {0, 40, static_cast<int32_t>(GMAPELE_PIC_SKY_DAY), {0, 0, 64, 30}, 30.0f},
        {2, 12, 0, {}, 0.0f},
        {0, 0, 0, {}, 0.0f},
    };
    for (const Row &row : rows) {
        clearLog();
        picture(GMAPELE_PIC_SKY_DAY, 64, 30);
        picture(GMAPELE_PIC_SKY_NIGHT, 64, 30);
        g_pstViewData->stFrame.lPaletteMode = row.palette;
        g_pstViewData->stFrame.stObjInfo.nHorizonRow = row.sky;
        MAPELE_DrawSky(obj_);
        if (row.id == 0) {
            EXPECT_TRUE(drawnBitmaps().empty()) << row.palette << " " << row.sky;
            continue;
        }
        ASSERT_EQ(drawnBitmaps().size(), 1u);
        const auto &b = drawnBitmaps()[0];
        EXPECT_EQ(b.bitmap->nID, row.id);
        ASSERT_TRUE(b.hasSrc);
        EXPECT_EQ(b.src.left, row.src.left);
        EXPECT_EQ(b.src.top, row.src.top);
        EXPECT_EQ(b.src.right, row.src.right);
        EXPECT_EQ(b.src.bottom, row.src.bottom);
        EXPECT_FLOAT_EQ(b.dst[0].left, 0.0f);
        EXPECT_FLOAT_EQ(b.dst[0].top, 0.0f);
        EXPECT_FLOAT_EQ(b.dst[0].right, 80.0f);
        EXPECT_FLOAT_EQ(b.dst[0].bottom, row.bottom);
    }
}

/* ---- View point ---------------------------------------------------------------------------------------- */

// The harness measures 8 px for an ASCII letter, 4 px for anything else.
std::u16string linesOf(const std::u16string &name, int32_t width, int32_t height, int32_t font, bool *dots)
{
    tagGGIATTR attr{};
    tagGMAPELELINES lines;
    MAPELE_WrapName(&attr, reinterpret_cast<const GCHAR *>(name.data()), static_cast<int32_t>(name.size()), width,
                    height, font, &lines);
    std::u16string out;
    for (int32_t i = 0; i < lines.lCount; ++i) {
        if (i > 0) {
            out += u'|';
        }
        out += name.substr(static_cast<size_t>(lines.alStart[i]), static_cast<size_t>(lines.alLength[i]));
    }
    *dots = lines.bEllipsis == 1;
    return out;
}

TEST(MapEleWrap, LatinAtSpacesAndBracketsCjkPerCharacterDotsWhenTooLong)
{
    struct Row {
        const char *name;
        std::u16string text;
        int32_t width, height;
        std::u16string lines;
        bool dots;
    };
    const std::u16string cjk = u"\u4E2D\u5173\u6751\u5927\u8857\u5317\u53E3";   // 7 units of 4 px
    const Row rows[] = {
        {"fits", u"Park", 40, 40, u"Park", false},
        // "Central" 56 px, " " 4, "Park" 32: 92 > 60.
        {"space", u"Central Park", 60, 40, u"Central|Park", false},
        {"two spaces", u"Ab Cd Ef", 40, 60, u"Ab Cd|Ef", false},
        // "Mall" 32, "(" 4, "East" 32, ")" 4: break before "(".
        {"bracket", u"Mall(East)", 40, 40, u"Mall|(East)", false},
        // A final ")" is no candidate: "Ab(Cd)" stays whole up to "(".
        {"final bracket", u"AbCdEf(G)", 60, 40, u"AbCdEf|(G)", false},
        // CJK: a new line at the unit that makes the sum reach 12.
        {"cjk", cjk, 12, 64, u"\u4E2D\u5173|\u6751\u5927|\u8857\u5317|\u53E3", false},
        // Two lines fit (font 16 in 32 px) of three: the second keeps what
        // fits in 40 - 12 px ("Cc D", 28 px) before "...".
        {"too long", u"Aa Bb Cc Dd Ee", 40, 32, u"Aa Bb|Cc D", true},
        {"box too low", u"Central Park", 60, 15, u"", false},
    };
    for (const Row &row : rows) {
        bool dots = false;
        EXPECT_EQ(linesOf(row.text, row.width, row.height, 16, &dots), row.lines) << row.name;
        EXPECT_EQ(dots, row.dots) << row.name;
    }
}

// The bubble stands on the point (shifted by the anchor offset); each line
// is centred in the text box with the gap g above and below.
TEST_F(MapEleTest, ViewPointBubbleAndName)
{
    // Text box from (4, 2) to (64, 34) in the bubble; anchor offset 10 - 4 = 6.
    picture(GMAPELE_PIC_BUBBLE, 70, 40, {{0, 0, 0, 0}, {4, 2, 64, 34}, {10, 0, 4, 0}});
    const tagGCOORD point = {kCentreX, kCentreY + 100};   // screen (40, 14)
    const std::u16string name = u"Central Park";
    MAPELE_SetViewPoint(&point, reinterpret_cast<const GCHAR *>(name.c_str()));
    MAPELE_DrawViewPoint(obj_);
    const auto bubble = drawnOf(GMAPELE_PIC_BUBBLE);
    ASSERT_EQ(bubble.size(), 1u);
    EXPECT_FLOAT_EQ(bubble[0].dst[0].left, 6.0f + 40.0f - 35.0f);
    EXPECT_FLOAT_EQ(bubble[0].dst[0].top, 14.0f - 40.0f);
    EXPECT_FLOAT_EQ(bubble[0].dst[0].right, 11.0f + 70.0f);
    EXPECT_FLOAT_EQ(bubble[0].dst[0].bottom, 14.0f);
    ASSERT_EQ(drawnTexts().size(), 2u);
    const int32_t font = drawnTexts()[0].attr.stText.nFontHeight;
    ASSERT_GT(font, 0);
    ASSERT_LE(2 * font, 32);
    const int32_t g = (32 - 2 * font) / 4;
    EXPECT_EQ(drawnTexts()[0].lines[0], u"Central");
    EXPECT_EQ(drawnTexts()[1].lines[0], u"Park");
    const float boxTop = -26.0f + 2.0f;
    EXPECT_FLOAT_EQ(drawnTexts()[0].x, 11.0f + 4.0f + 30.0f);
    EXPECT_FLOAT_EQ(drawnTexts()[0].y, boxTop + g + font / 2.0f);
    EXPECT_FLOAT_EQ(drawnTexts()[1].y, boxTop + g + (font + 2 * g) + font / 2.0f);
    // A pre-draw of another view drops the view point.
    clearLog();
    picture(GMAPELE_PIC_BUBBLE, 70, 40, {{0, 0, 0, 0}, {4, 2, 64, 34}, {10, 0, 4, 0}});
    MAPELE_InitValue();
    MAPELE_DrawViewPoint(obj_);
    EXPECT_TRUE(drawnBitmaps().empty());
    EXPECT_TRUE(drawnTexts().empty());
}

/* ---- User elements ------------------------------------------------------------------------------------- */

std::vector<_GCUSTOMELEMENT> s_userElements;
int32_t userElements(void **elements, int32_t *count)
{
    *elements = s_userElements.empty() ? nullptr : s_userElements.data();
    *count = static_cast<int32_t>(s_userElements.size());
    return 0;
}

TEST_F(MapEleTest, UserElementsGroupedByPictureAllOrNothing)
{
    tagGBITMAP *a = picture(0x01000101, 10, 8);
    tagGBITMAP *b = picture(0x01000102, 6, 6);
    g_pGetElement = &userElements;
    s_userElements = {{a, 20, 20}, {b, 50, 30}, {a, 60, 10}};
    MAPELE_DrawUserElement(obj_);
    ASSERT_EQ(drawnBitmaps().size(), 2u);
    EXPECT_EQ(drawnBitmaps()[0].bitmap, a);
    ASSERT_EQ(drawnBitmaps()[0].dst.size(), 2u);
    EXPECT_FLOAT_EQ(drawnBitmaps()[0].dst[0].left, 15.0f);
    EXPECT_FLOAT_EQ(drawnBitmaps()[0].dst[0].top, 16.0f);
    EXPECT_FLOAT_EQ(drawnBitmaps()[0].dst[0].right, 25.0f);
    EXPECT_FLOAT_EQ(drawnBitmaps()[0].dst[1].left, 55.0f);
    EXPECT_EQ(drawnBitmaps()[1].bitmap, b);
    EXPECT_EQ(drawnBitmaps()[1].dst.size(), 1u);
    EXPECT_EQ(navi::fake::callCount("GGI_GenBitmap"), 2);

    // One element without pixel data, or without a picture: none at all.
    tagGBITMAP empty = *b;
    empty.pPixels = nullptr;
    for (tagGBITMAP *bad : {&empty, static_cast<tagGBITMAP *>(nullptr)}) {
        clearLog();
        s_userElements = {{a, 20, 20}, {bad, 50, 30}};
        MAPELE_DrawUserElement(obj_);
        EXPECT_TRUE(drawnBitmaps().empty());
    }
    clearLog();
    s_userElements.clear();
    MAPELE_DrawUserElement(obj_);
    EXPECT_TRUE(drawnBitmaps().empty());
    g_pGetElement = nullptr;
}

/* ---- Accuracy circle ------------------------------------------------------------------------------------- */

// Only under OpenGL and for a radius of at least 1e-6; one circle whatever
// the stored count above 0 (a count of 3 used to be handed on with a single
// record behind it).
TEST_F(MapEleTest, AccuracyCircleOnlyUnderOpenGLOneCircle)
{
    const tagGRGBA fill = {10, 20, 30, 128};
    const tagGRGBA border = {200, 0, 0, 255};
    struct Row {
        const char *name;
        bool gl;
        float radius;
        int32_t count;
        size_t circles;
    };
    const Row rows[] = {
        {"software", false, 50.0f, 1, 0}, {"tiny radius", true, 1e-7f, 1, 0}, {"one", true, 50.0f, 1, 1},
        {"count 3", true, 50.0f, 3, 1},   {"count 0", true, 50.0f, 0, 0},
    };
    for (const Row &row : rows) {
        clearLog();
        openGL(row.gl);
        g_pstLocCar->stCoord = {kCentreX + 50, kCentreY - 30};   // screen (45, 27)
        MAPELE_DrawPositioningAccuracy(obj_, &fill, &border, row.radius, row.count);
        size_t circles = 0;
        for (const auto &d : ggiDraws()) {
            if (d.name == "GGI_DrawScopeCircle") {
                circles += d.circles.size();
                EXPECT_EQ(d.circles.size(), 1u) << row.name;
                EXPECT_FLOAT_EQ(d.circles[0].fRadius, row.radius);
                EXPECT_EQ(d.attr.stLine.stColor.r, 200);
                // Looking straight down: the car's screen point.
                EXPECT_EQ(d.circles[0].nX, 45);
                EXPECT_EQ(d.circles[0].nY, 27);
            }
        }
        EXPECT_EQ(circles, row.circles) << row.name;
    }
    // Pitched: the scene point on the map plane.
    clearLog();
    openGL(true);
    navi::test::SceneFake::get().objects[obj_].pitch = 40.0f;
    g_pstLocCar->stCoord = {kCentreX + 50, kCentreY - 30};
    MAPELE_DrawPositioningAccuracy(obj_, &fill, &border, 20.0f, 1);
    ASSERT_EQ(ggiDraws().size(), 1u);
    EXPECT_EQ(ggiDraws()[0].attr.eDrawMode, GGI_DRAW_3D);
    EXPECT_EQ(ggiDraws()[0].circles[0].nX, -50);
    EXPECT_EQ(ggiDraws()[0].circles[0].nY, -30);
    // Looking down with the car off the frame: -1, nothing drawn.
    clearLog();
    navi::test::SceneFake::get().objects[obj_].pitch = 90.0f;
    g_pstLocCar->stCoord = {kCentreX + 5000, kCentreY};
    EXPECT_EQ(MAPELE_DrawPositioningAccuracy(obj_, &fill, &border, 20.0f, 1), -1);
    EXPECT_TRUE(ggiDraws().empty());
}

}  // namespace
