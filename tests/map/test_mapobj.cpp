// The map object: creation, scale, pitch and rotation with the scene tables'
// floors, memory blocks, backup and recovery, first-person view, the rebuild's
// view area and the refusal of bad arguments.
#include <gmock/gmock.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include "Engine/map/scene/modelview.h"
#include "tests/map/scene_fixture.h"

using namespace scene_test;
namespace fake = navi::fake;

namespace {

// ---- Exact values of the view engine--------------------------------------------------------

class ExactValueTest : public SceneTest {};

// The table holds one lambda for each case, and the loop at the end runs them in order. Every view
// built here starts at scale value 15 and pitch 90, so a case that needs another state sets it
// first, and the order of its calls is part of what it checks.
TEST_F(ExactValueTest, TableOfExactValues)
{
    struct Case {
        const char *what;
        // An ASSERT macro returns from the function it stands in, which must return void. Inside a
        // lambda it ends that one case, and the loop still goes on to the rest of the table.
        std::function<void()> check;
    };
    const Case cases[] = {
        {"new 480x800 view: portrait, scale value 15, 1.8 units per pixel, pitch 90, centre 116,123,456 / 39,123,456",
         [&] {
             tagGMAPOBJ *o = Create(480, 800);
             EXPECT_EQ(o->bPortrait, 1);
             EXPECT_FLOAT_EQ(o->fScaleValue, 15.0f);
             EXPECT_FLOAT_EQ(o->fScaleX, 1.8f);
             EXPECT_FLOAT_EQ(o->fScaleY, 1.8f);
             EXPECT_FLOAT_EQ(o->fPitchAngle, 90.0f);
             EXPECT_EQ(o->nCenterX, 116123456);
             EXPECT_EQ(o->nCenterY, 39123456);
         }},
        {"landscape GL view at scale value 15, pitch 10, scaled to 1,000: pitch 45 (it sat on its floor)",
         [&] {
             SetRenderMode(kOpenGL);
             tagGMAPOBJ *o = Create(800, 480);
             // 10 is the OpenGL landscape floor at scale value 15, so the request is taken as it
             // is. The order matters: pitched to 10 after the scaling, the view would have been
             // raised to 45 straight away and the later lift would not be seen.
             ASSERT_EQ(pub_PitchMap(o, 10.0f), 0);
             ASSERT_FLOAT_EQ(o->fPitchAngle, 10.0f);
             ASSERT_EQ(pub_SclaleMap(o, UnitsOf(1000.0f)), 0);
             // The scaling applies the floor again. At 1,000 the landscape floor is 45, so a pitch
             // of 10 that was allowed at 15 is lifted without another call to pub_PitchMap.
             EXPECT_FLOAT_EQ(o->fPitchAngle, 45.0f);
             // The tilted view shows the ground finer: x (45 + 10) / 100.
             EXPECT_NEAR(o->fScaleX, UnitsOf(1000.0f) * 0.55f, 0.01f);
         }},
        {"pitch 95; GL landscape at 1,000 pitched to 30; same in view type 12: 90; 45; 30",
         [&] {
             SetRenderMode(kOpenGL);
             tagGMAPOBJ *o = Create(800, 480);
             // 90 is the upper limit and looks straight down, so 95 comes back as 90 and the call
             // still reports success.
             ASSERT_EQ(pub_PitchMap(o, 95.0f), 0);
             EXPECT_FLOAT_EQ(o->fPitchAngle, 90.0f);
             ASSERT_EQ(pub_SclaleMap(o, UnitsOf(1000.0f)), 0);
             ASSERT_EQ(pub_PitchMap(o, 30.0f), 0);
             EXPECT_FLOAT_EQ(o->fPitchAngle, 45.0f);
             // This view type is not held to the floor: at the same scale value, mode and size the
             // ordinary view turns 30 into 45, while this one keeps 30.
             tagGMAPOBJ *zoom = Create(800, 480, GSCENE_VIEW_JUNCTION_ZOOM);
             ASSERT_EQ(pub_SclaleMap(zoom, UnitsOf(1000.0f)), 0);
             ASSERT_EQ(pub_PitchMap(zoom, 30.0f), 0);
             EXPECT_FLOAT_EQ(zoom->fPitchAngle, 30.0f);
         }},
        {"pub_MoveMap to latitude 95,000,000 / longitude -200,000,000: 89,000,000 / -180,000,000",
         [&] {
             tagGMAPOBJ *o = Create(800, 480);
             // Longitude comes before latitude in the arguments. A centre outside the world is
             // pulled to the nearest limit instead of being refused: -200,000,000 becomes
             // -180,000,000, and 95,000,000 becomes 89,000,000.
             ASSERT_EQ(pub_MoveMap(o, -200000000, 95000000), 0);
             EXPECT_EQ(o->nCenterX, -180000000);
             EXPECT_EQ(o->nCenterY, 89000000);
         }},
        {"rotation 0, latitude 0: pub_GDIPointTrans of centre + (1000, 500) is (1000, 500); at scale value 50,000 "
         "offsets below 256 give 0",
         [&] {
             tagGMAPOBJ *o = Create(800, 480);
             // On the equator and without rotation the offset comes back unscaled, so the expected
             // values are simply the differences: 10,001,000 - 10,000,000 = 1000 and 500 - 0 =
             // 500. The third coordinate is passed through.
             ASSERT_EQ(pub_MoveMap(o, 10000000, 0), 0);
             tagGPOINT out = {0, 0, 0};
             ASSERT_EQ(pub_GDIPointTrans(10001000, 500, 7, &out, o), 1);
             EXPECT_EQ(out.x, 1000);
             EXPECT_EQ(out.y, 500);
             EXPECT_EQ(out.z, 7);
             ASSERT_EQ(pub_SclaleMap(o, UnitsOf(50000.0f)), 0);
             // Scale value 50,000 is 50,000 / 15 * 1.8 = 6,000 units per pixel, so an offset of
             // 255 is a small part of one pixel and may be dropped. 255 is the largest offset that
             // still gives 0 by the rule in the case's name.
             ASSERT_EQ(pub_GDIPointTrans(10000255, 255, 0, &out, o), 1);
             EXPECT_EQ(out.x, 0);
             EXPECT_EQ(out.y, 0);
         }},
        {"tan21 = fixtof(fixtan(itofix(21))) = 37126 / 65536 = 0.566498",
         [&] {
             // The argument 21 counts parts of a 256-part circle, not degrees: 21 / 256 of a turn
             // is 29.53 degrees, whose tangent is about 0.5665, while 21 degrees would give about
             // 0.384. The division by 65536 is exact in a double, so plain equality holds.
             EXPECT_EQ(scene_Tan21(), 37126.0 / 65536.0);
             EXPECT_NEAR(scene_Tan21(), 0.566498, 0.0000005);
         }},
        {"Graph_GetNearProjectionPlane, 480x800, dCenterRateX 0.5: D = 706, f = 716 / 706, z = -7.16",
         [&] {
             tagGMAPOBJ *o = Create(480, 800);
             // The expected corners are symmetric about the axis, which holds for a centre rate of
             // one half. This is therefore a precondition of the case and not one of its results.
             ASSERT_DOUBLE_EQ(o->dCenterRateX, 0.5);
             float plane[12];
             EXPECT_EQ(Graph_GetNearProjectionPlane(o, plane), 716);
             const float f = 716.0f / 706.0f;
             // Four corners of three coordinates, in the order left bottom, left top, right
             // bottom, right top. The sides are half the view in hundredths, 240 / 100 = 2.4 and
             // 400 / 100 = 4.0, times f = 1.0142, which gives about 2.434 and 4.057. The depth is
             // 716 / 100, negative because the plane lies towards -z.
             const float expected[12] = {-f * 2.4f, -f * 4.0f, -7.16f, -f * 2.4f, f * 4.0f, -7.16f,
                                         f * 2.4f,  -f * 4.0f, -7.16f, f * 2.4f,  f * 4.0f, -7.16f};
             for (int i = 0; i < 12; ++i) {
                 EXPECT_NEAR(plane[i], expected[i], 1e-5f) << i;
             }
         }},
        {"800x480, scale value 50, pitch 20, render mode 1: depth 4000, horizon row inside the screen; at pitch 45 "
         "not cut",
         [&] {
             SetRenderMode(kOpenGL);
             tagGMAPOBJ *o = Create(800, 480);
             ASSERT_EQ(pub_SclaleMap(o, UnitsOf(50.0f)), 0);
             ASSERT_EQ(pub_PitchMap(o, 20.0f), 0);
             ASSERT_FLOAT_EQ(o->fPitchAngle, 20.0f);
             // At pitch 20 the view reaches so far that its depth is cut at 4000. The ground then
             // ends below the top of the screen, and the horizon row is where it ends. At 45 the
             // limit is not reached, and row 0 means that the ground fills the screen.
             EXPECT_EQ(o->stTrap.stSummary.nDepth, 4000);
             EXPECT_GT(o->stTrap.nHorizonRow, 0);
             EXPECT_LT(o->stTrap.nHorizonRow, 480);
             ASSERT_EQ(pub_PitchMap(o, 45.0f), 0);
             EXPECT_LT(o->stTrap.stSummary.nDepth, 4000);
             EXPECT_EQ(o->stTrap.nHorizonRow, 0);
         }},
        {"Graph_GetPLYScaleLevel, spans 900 x 1800, 100x100 rectangle: 150",
         [&] {
             tagGMAPOBJ *o = Create(800, 480);
             ASSERT_EQ(pub_MoveMap(o, 10000000, 0), 0);
             // The spans need 900 / 100 = 9 and 1800 / 100 = 18 units per pixel. The larger one
             // decides, since both must fit, and 18 / 1.8 * 15 gives the scale value 150.
             const tagGPOINT points[2] = {{10000000, 0, 0}, {10000900, 1800, 0}};
             const tagGRECT rect = {0, 0, 100, 100};
             EXPECT_FLOAT_EQ(Graph_GetPLYScaleLevel(o, points, 2, &rect), 150.0f);
         }},
        {"gra_glhProjectf with w = 0.0000005; with zn = 1.5: 0, output untouched; {-1, -1}, 0",
         [&] {
             float m[16];
             gra_matF_identity(m);
             // With the identity matrix and the point at the origin, w is this element alone. At
             // 0.0000005 it is too near 0 to divide by, so the projection gives up before it
             // writes; the sevens in the output show that.
             m[15] = 0.0000005f;
             const int32_t viewport[4] = {0, 0, 800, 480};
             float out[4] = {7.0f, 7.0f, 7.0f, 7.0f};
             EXPECT_EQ(gra_glhProjectf(0.0f, 0.0f, 0.0f, m, viewport, out), 0);
             EXPECT_THAT(out, ::testing::Each(7.0f));
             gra_matF_identity(m);
             // Here w is 1 and the depth 1.5 lies outside the range. The result is 0 as well, but
             // the first two outputs are set to -1, so the return value alone does not tell the
             // two failures apart.
             EXPECT_EQ(gra_glhProjectf(0.0f, 0.0f, 1.5f, m, viewport, out), 0);
             EXPECT_EQ(out[0], -1.0f);
             EXPECT_EQ(out[1], -1.0f);
         }},
        {"Graph_GetRotateAngle16 of gra_matF_set_euler {0.3, 0.7, -1.1}: 17.19, 40.11, -63.03",
         [&] {
             // The matrix is built from radians and the angles come back in degrees: 0.3 * 57.2958
             // = 17.19, 0.7 gives 40.11 and -1.1 gives -63.03. The round trip also fixes the order
             // and the sign of the three angles.
             const float angles[3] = {0.3f, 0.7f, -1.1f};
             float m[16];
             gra_matF_set_euler(angles, m);
             float a = 0.0f;
             float b = 0.0f;
             float c = 0.0f;
             Graph_GetRotateAngle16(&a, &b, &c, m);
             EXPECT_NEAR(a, 17.19f, 0.005f);
             EXPECT_NEAR(b, 40.11f, 0.005f);
             EXPECT_NEAR(c, -63.03f, 0.005f);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The render mode outlasts a case, and several cases switch to OpenGL. Without this reset
        // the cases after them would run against the floors of the wrong table.
        SetRenderMode(kGDI);
        c.check();
    }
}

}  // namespace

namespace {

// ---- Scene tables --------------------------------------------------------------------------

class SceneTableTest : public SceneTest {};

// The thirteen rows as the design gives them: threshold, smallest pitch of the
// OpenGL landscape and portrait and GDI landscape and portrait tables.
struct SceneRow {
    // The smallest scale value that belongs to the row. The row reaches up to just below the
    // threshold of the row before it, so 200 to 499 share the row of 200.
    float threshold;
    float gl;
    float glPortrait;
    float gdi;
    float gdiPortrait;
};
// The thresholds must fall from row to row: the tests take the upper end of a row from the entry
// before it, and they expect the index found to equal the position in this table.
constexpr SceneRow kSceneRows[13] = {
    {500000, 45, 60, 60, 60}, {200000, 45, 60, 60, 60}, {40000, 45, 60, 60, 60}, {10000, 45, 60, 60, 60},
    {5000, 45, 60, 60, 60},   {2000, 45, 60, 60, 60},   {1000, 45, 60, 60, 60},  {500, 40, 60, 50, 60},
    {200, 35, 55, 45, 60},    {100, 30, 50, 45, 60},    {50, 20, 45, 45, 60},    {25, 15, 30, 45, 45},
    {15, 10, 20, 45, 30}};

// Graph_FindMinPitchAngle gives the floor of the row itself, without the interpolation that
// Graph_GetMinPitchAngle adds. That is why both ends of a row are expected to give the same pitch
// here.
TEST_F(SceneTableTest, EachScaleValueFindsTheFloorOfItsRowByModeAndOrientation)
{
    for (int32_t mode : {kGDI, kOpenGL}) {
        SetRenderMode(mode);
        for (int32_t row = 0; row < 13; ++row) {
            const SceneRow &r = kSceneRows[row];
            SCOPED_TRACE(std::to_string(mode) + " row " + std::to_string(row));
            // At the threshold and just below the next one up: the same row.
            for (float v : {r.threshold, row == 0 ? 2000000.0f : kSceneRows[row - 1].threshold - 1.0f}) {
                // Starts at a value that is no row, so a search that left the index unwritten
                // would fail the comparison.
                int32_t found = -1;
                EXPECT_EQ(Graph_FindMinPitchAngle(0, v, &found), mode == kOpenGL ? r.gl : r.gdi);
                EXPECT_EQ(found, row);
                EXPECT_EQ(Graph_FindMinPitchAngle(1, v, &found), mode == kOpenGL ? r.glPortrait : r.gdiPortrait);
            }
        }
        int32_t found = 0;
        // Just below the last threshold the search falls through the table: it answers 20 and
        // gives 13, one past the last row, as the index. Callers can tell from that index that no
        // row matched.
        EXPECT_EQ(Graph_FindMinPitchAngle(0, 14.9f, &found), 20.0f);
        EXPECT_EQ(found, 13);
    }
}

TEST_F(SceneTableTest, TheSmallestPitchIsInterpolatedBetweenRows)
{
    // The OpenGL tables are used because their floors change between more rows. The GDI portrait
    // table gives 60 down to scale value 50 and would leave little to interpolate.
    SetRenderMode(kOpenGL);
    tagGMAPOBJ *landscape = Create(800, 480);
    tagGMAPOBJ *portrait = Create(480, 800);
    struct Case {
        tagGMAPOBJ *o;
        float value;
        float pitch;
    };
    // Worked for the first case: 300 lies 100 above the threshold 200, out of the 300 between 200
    // and 500, and the floors there are 35 and 40, so the result is 35 + 5 * 100 / 300 = 36.67.
    const Case cases[] = {
        {landscape, 300.0f, 35.0f + 5.0f * 100.0f / 300.0f}, // between 200 (35) and 500 (40)
        {landscape, 500.05f, 40.0f},                          // within 0.1 of a landscape threshold
        {landscape, 37.5f, 17.5f},                            // half way between 25 (15) and 50 (20)
        {landscape, 2000000.0f, 45.0f},                       // first row: never interpolated
        {portrait, 500.05f, 60.0f},                           // 60 both sides of 500
        {portrait, 20.0f, 20.0f + 10.0f * 5.0f / 10.0f},      // 15 (20) towards 25 (30)
        {portrait, 15.0000005f, 20.0f},                       // within 0.000001 of a portrait threshold
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value);
        float pitch = -1.0f;
        ASSERT_EQ(Graph_GetMinPitchAngle(c.o, c.value, &pitch), 0);
        // The tolerance is tight enough to tell taking the row's floor from interpolating. At
        // 500.05 in landscape, interpolation towards 1,000 (45) would add 5 * 0.05 / 500 = 0.0005,
        // five times what is allowed here.
        EXPECT_NEAR(pitch, c.pitch, 1e-4f);
    }
}

// Below scale value 15 no row gives a floor: the answer is a failure with the
// output left alone (callers take 20), not success with nothing written.
TEST_F(SceneTableTest, AScaleValueBelowEveryRowHasNoSmallestPitch)
{
    tagGMAPOBJ *o = Create(800, 480);
    // Three values lie below the last threshold, one lies just above the upper limit of 2,000,000,
    // and NaN compares false with any bound, so it needs to end up on the failure side too.
    for (float value : {10.0f, 1.0f, 0.5f, 2000001.0f, std::numeric_limits<float>::quiet_NaN()}) {
        SCOPED_TRACE(value);
        float pitch = 77.0f;
        EXPECT_EQ(Graph_GetMinPitchAngle(o, value, &pitch), GSCENE_FAIL);
        EXPECT_EQ(pitch, 77.0f);
    }
    // A view zoomed below 15 reports the callers' 20.
    ASSERT_EQ(pub_SclaleMap(o, UnitsOf(10.0f)), 0);
    tagGMAPOBJINFO info{};
    ASSERT_EQ(pub_GetMapObjInfo(o, &info), 0);
    EXPECT_EQ(info.fMinPitchAngle, 20.0f);
    // ... and the scene control leaves its scale alone.
    EXPECT_FLOAT_EQ(o->fScaleX, UnitsOf(10.0f));
}

// The factor is (pitch + 10) / 100 in landscape and (pitch + 20) / 110 in portrait, so it reaches
// 1 at pitch 90 in both. At scale value 5,000, or 600 units per pixel, a landscape view at 45
// shows 330.
TEST_F(SceneTableTest, ATiltedViewShowsTheGroundFiner)
{
    struct Case {
        int32_t width;
        int32_t height;
        float pitch;
        float factor;   // units per pixel over the flat view's
    };
    SetRenderMode(kOpenGL);
    // 45 and 60 are the OpenGL floors for landscape and portrait at 5,000. The requested tilt is
    // therefore the one in force, and the factor can be worked out from it.
    const Case cases[] = {{800, 480, 45.0f, 0.55f}, {800, 480, 90.0f, 1.0f}, {480, 800, 60.0f, 80.0f / 110.0f},
                          {480, 800, 90.0f, 1.0f}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.pitch);
        tagGMAPOBJ *o = Create(c.width, c.height);
        ASSERT_EQ(pub_SclaleMap(o, UnitsOf(5000.0f)), 0);
        ASSERT_EQ(pub_PitchMap(o, c.pitch), 0);
        EXPECT_NEAR(o->fScaleX, UnitsOf(5000.0f) * c.factor, 0.01f);
        EXPECT_EQ(o->fScaleX, o->fScaleY);
        // The first element of the scale matrix is the reciprocal of the units per pixel. It has
        // to follow the tilt along with fScaleX, or drawing and coordinate conversion would use
        // different scales.
        EXPECT_FLOAT_EQ(o->afScale[0], 1.0f / o->fScaleX);
    }
}

TEST_F(SceneTableTest, PitchingClampsAtNinetyAndANegativePitchKeepsTheScale)
{
    SetRenderMode(kOpenGL);
    tagGMAPOBJ *o = Create(800, 480);
    ASSERT_EQ(pub_SclaleMap(o, UnitsOf(1000.0f)), 0);
    ASSERT_EQ(pub_PitchMap(o, 120.0f), 0);
    EXPECT_EQ(o->fPitchAngle, 90.0f);
    EXPECT_NEAR(o->fScaleX, UnitsOf(1000.0f), 0.01f);
    const float scale = o->fScaleX;
    // -10 is the pitch at which the landscape factor (pitch + 10) / 100 would be 0 and its
    // reciprocal infinite. The call succeeds, and the scale must be the same to the last bit as
    // before it.
    ASSERT_EQ(pub_PitchMap(o, -10.0f), 0);
    EXPECT_EQ(o->fScaleX, scale);
    EXPECT_EQ(o->fScaleY, scale);
}

// The scene takes its render mode from map parameter 2: only 1 is the OpenGL
// path, whose landscape floor at scale value 200 is 35 (software: 45).
TEST_F(SceneTableTest, TheSceneFollowsTheMapModulesRenderMode)
{
    // 2 and -1 are neither of the two named modes. They must select the software path, which tells
    // a comparison with 1 from a test for non-zero.
    for (int32_t mode : {0, 1, 2, -1}) {
        SetRenderMode(mode);
        EXPECT_EQ(scene_IsOpenGL(), mode == 1 ? 1 : 0) << mode;
        tagGMAPOBJ *o = Create(800, 480);
        ASSERT_EQ(pub_SclaleMap(o, UnitsOf(200.0f)), 0);
        ASSERT_EQ(pub_PitchMap(o, 10.0f), 0);
        EXPECT_FLOAT_EQ(o->fPitchAngle, mode == 1 ? 35.0f : 45.0f) << mode;
    }
}

// ---- The rebuild ---------------------------------------------------------------------------

class RebuildTest : public SceneTest {};

// Looking straight down, nothing is foreshortened: the depth equals the screen height, the far
// edge is as wide as the screen, and the horizon row stays 0. This must hold in both modes and
// both orientations, well under the depth limits.
TEST_F(RebuildTest, AFlatViewSeesGroundUpToTheTopRow)
{
    for (int32_t mode : {kGDI, kOpenGL}) {
        SetRenderMode(mode);
        for (const auto &size : {std::pair{800, 480}, std::pair{480, 800}}) {
            tagGMAPOBJ *o = Create(size.first, size.second);
            EXPECT_EQ(o->stTrap.nHorizonRow, 0);
            EXPECT_LT(o->stTrap.stSummary.nDepth, o->bPortrait ? 5000 : 6000);
            EXPECT_EQ(o->stTrap.stSummary.nDepth, size.second);
            EXPECT_EQ(o->stTrap.stSummary.nFarWidth, size.first);
        }
    }
}

TEST_F(RebuildTest, TheDepthNeverPassesTheShowHeightAndTheRatesStayInRange)
{
    SetRenderMode(kOpenGL);
    for (float value : kLevelScales) {
        for (float pitch : {90.0f, 60.0f, 45.0f, 30.0f, 10.0f}) {
            tagGMAPOBJ *o = View(800, 480, value, 0.0f, pitch, kCityX, kCityY);
            // The trace shows the pitch of the object, not the one asked for, because the floor
            // may have raised it: at scale value 1,000, for instance, a request for 10 ends at 45.
            SCOPED_TRACE(std::to_string(value) + " " + std::to_string(o->fPitchAngle));
            EXPECT_LE(o->stTrap.stSummary.nDepth, 8000);
            EXPECT_LE(o->fNearRate, 2.0f);
            EXPECT_GE(o->fFarRate, 0.6f);
            EXPECT_GE(o->stMapRect.bottom, 0);
            EXPECT_LE(o->stMapRect.top, 89000000);
            Release(o);
        }
    }
}

TEST_F(RebuildTest, TheVisibleMapStaysOnTheNorthernHalfOfTheWorld)
{
    tagGMAPOBJ *o = Create(800, 480);
    ASSERT_EQ(pub_SclaleMap(o, UnitsOf(500000.0f)), 0);
    // At 500,000 a pixel covers 60,000 units, so half the screen height is 240 * 60,000 =
    // 14,400,000. The centre is 100,000 from the northern limit and 1,000,000 from the eastern
    // one, so both edges would pass the limits and are cut there.
    ASSERT_EQ(pub_MoveMap(o, 179000000, 88900000), 0);
    EXPECT_EQ(o->stMapRect.top, 89000000);
    EXPECT_EQ(o->stMapRect.right, 180000000);
    // The same from the opposite corner. Latitude 100,000 less 14,400,000 would be negative, and
    // the lower edge stops at the equator, not at a southern limit.
    ASSERT_EQ(pub_MoveMap(o, -179000000, 100000), 0);
    EXPECT_EQ(o->stMapRect.bottom, 0);
    EXPECT_EQ(o->stMapRect.left, -180000000);
}

// ---- Creation, memory and release ---------------------------------------------------------------

class MapObjTest : public SceneTest {};

TEST_F(MapObjTest, ARectangleViewShowsItsMapRectangleFromItsCentre)
{
    void *p = nullptr;
    // Both rectangles are given as left, top, right, bottom, and on the map the top is the larger
    // latitude. The centre is the midpoint, (11,900,000 + 11,940,000) / 2 = 11,920,000, and the
    // screen rectangle is stored from 0: 500 - 100 = 400 wide and 350 - 50 = 300 high.
    ASSERT_EQ(pub_CreateMapObjEx(11900000, 57720000, 11940000, 57680000, 100, 50, 500, 350, 4, &p), 0);
    tagGMAPOBJ *o = static_cast<tagGMAPOBJ *>(p);
    EXPECT_EQ(o->nCenterX, 11920000);
    EXPECT_EQ(o->nCenterY, 57700000);
    EXPECT_EQ(o->stScreenRect.right, 400);
    EXPECT_EQ(o->stScreenRect.bottom, 300);
    EXPECT_EQ(o->bPortrait, 0);
    // 40,000 units over 400 pixels against 40,000 over 300: the larger.
    EXPECT_FLOAT_EQ(o->fScaleX, 40000.0f / 300.0f);
    // 133.33 units per pixel convert to 133.33 / 1.8 * 15 = 1,111.11. The scale value carries a
    // small addition of 0.001, which the tolerance of 0.01 would not reveal if it went missing.
    EXPECT_NEAR(o->fScaleValue, 40000.0f / 300.0f / 1.8f * 15.0f + 0.001f, 0.01f);
    pub_ReleaseMapObj(o);
}

TEST_F(MapObjTest, MainViewsShareOneBlockOnceAndTheJunctionZoomKeepsItsOwn)
{
    // The order of creation matters: the first main view takes the shared block, the view of type
    // 1 uses the same one, and the second main view finds it taken.
    tagGMAPOBJ *first = Create(800, 480, GSCENE_VIEW_MAIN);
    tagGMAPOBJ *overview = Create(800, 480, 1);
    tagGMAPOBJ *second = Create(800, 480, GSCENE_VIEW_MAIN);
    tagGMAPOBJ *zoom = Create(400, 300, GSCENE_VIEW_JUNCTION_ZOOM);
    EXPECT_EQ(first->pMemBlock, g_pMainMapBlock);
    EXPECT_EQ(first->bOwnMemory, 0);
    EXPECT_EQ(g_MainMapMemory, 1);
    EXPECT_EQ(overview->pMemBlock, g_pMainMapBlock);
    EXPECT_EQ(overview->pAllocator, &g_stMainMapAllocator);
    // A second main view and the junction zoom get blocks of their own: the
    // junction zoom keeps its lists across frames, which another view's frame
    // start would rewind.
    for (tagGMAPOBJ *o : {second, zoom}) {
        EXPECT_EQ(o->bOwnMemory, 1);
        ASSERT_NE(o->pMemBlock, nullptr);
        EXPECT_NE(o->pMemBlock, g_pMainMapBlock);
        // A private block is divided at fixed offsets: the build buffer starts 3 MiB in, and the
        // point cache follows 480,000 bytes later (3,625,728 - 3,145,728). Changing one part's
        // size means moving the parts behind it.
        EXPECT_EQ(static_cast<uint8_t *>(o->pBuildBuf), static_cast<uint8_t *>(o->pMemBlock) + 3145728);
        EXPECT_EQ(static_cast<uint8_t *>(o->pPoiCache), static_cast<uint8_t *>(o->pMemBlock) + 3625728);
        EXPECT_EQ(pub_GetMapObjAllocator(o), &o->stOwnAllocator);
        EXPECT_NE(mem_SeqAllocator_Malloc(o->pAllocator, 64), nullptr);
    }
    // The private blocks go with their objects (the sanitizer checks that
    // nothing leaks); the shared block stays taken.
    Release(second);
    Release(zoom);
    Release(first);
    // Releasing the first main view does not hand the shared block back. The overview still points
    // into it, so freeing it with one of its users would leave the other with a dangling pointer.
    EXPECT_EQ(g_MainMapMemory, 1);
    EXPECT_EQ(pub_GetMapObjAllocator(nullptr), nullptr);
    EXPECT_EQ(pub_ReleaseMapObj(nullptr), 0);
}

TEST_F(MapObjTest, TheCoordinateTypeComesFromTheMapData)
{
    fake::setResult("m2dl_GetCoordsType", 0x13);
    EXPECT_EQ(Create(800, 480, 4)->bCoordType, 1);
    fake::setResult("m2dl_GetCoordsType", 1);
    EXPECT_EQ(Create(800, 480, 4)->bCoordType, 0);
    // The type is asked for again at each creation. If it were remembered from the first one, the
    // second object would have kept the value 1.
    EXPECT_GE(fake::callCount("m2dl_GetCoordsType"), 2);
}

TEST_F(MapObjTest, BackupAndRecoveryBringTheViewStateBack)
{
    tagGMAPOBJ *o = View(800, 480, 2000.0f, 30.0f, 60.0f, kCityX, kCityY);
    tagGMAPOBJ *backup = nullptr;
    // Operation 1 recovers and operation 0 makes the backup. With the backup pointer still null
    // there is nothing to recover from, so the first call must fail.
    EXPECT_EQ(pub_BackupRecoveryMapObj(1, o, &backup), GSCENE_FAIL);
    ASSERT_EQ(pub_BackupRecoveryMapObj(0, o, &backup), 0);
    ASSERT_NE(backup, nullptr);
    // The backup holds the view state without the memory block, so that the block keeps a single
    // owner and is not released through the copy.
    EXPECT_EQ(backup->pMemBlock, nullptr);
    const tagGRECT mapRect = o->stMapRect;
    const float scale = o->fScaleX;
    pub_MoveMap(o, 12000000, 57000000);
    pub_SclaleMap(o, UnitsOf(100000.0f));
    pub_RotateMap(o, 0.0f);
    ASSERT_EQ(pub_BackupRecoveryMapObj(1, o, &backup), 0);
    // Recovery uses the backup up and clears the caller's pointer, so the same copy cannot be
    // restored or released twice.
    EXPECT_EQ(backup, nullptr);
    EXPECT_EQ(o->nCenterX, kCityX);
    EXPECT_EQ(o->fMapAngle, 30.0f);
    EXPECT_EQ(o->fScaleX, scale);
    // The matrix must come back together with the scale it is derived from. The map rectangle,
    // checked next, is derived state as well and has to match the restored centre.
    EXPECT_EQ(o->afScale[0], 1.0f / scale);
    EXPECT_EQ(o->stMapRect.left, mapRect.left);
    EXPECT_EQ(o->stMapRect.top, mapRect.top);
    EXPECT_EQ(pub_BackupRecoveryMapObj(2, o, &backup), 0);
}

TEST_F(MapObjTest, FittingARangeShowsAllOfIt)
{
    tagGMAPOBJ *o = Create(800, 480);
    // The view is tilted first so that the fit has something to undo: a range is shown from
    // straight above, and the pitch must be back at 90 afterwards.
    pub_PitchMap(o, 45.0f);
    tagGMAPRANGE range = {{11800000, 57800000, 12000000, 57650000}, {100, 40, 700, 440}, {0, 0, 800, 480}, 20.0f};
    ASSERT_EQ(pub_SetViewToRange(o, &range), 0);
    EXPECT_EQ(o->fPitchAngle, 90.0f);
    EXPECT_EQ(o->fMapAngle, 20.0f);
    EXPECT_EQ(o->nCenterX, 11900000);
    EXPECT_EQ(o->nCenterY, 57725000);
    // Every corner lands inside the screen rectangle, and the larger span
    // fills its side.
    float minX = 1e9f, maxX = -1e9f, minY = 1e9f, maxY = -1e9f;
    for (int32_t x : {11800000, 12000000}) {
        for (int32_t y : {57800000, 57650000}) {
            tagGPOINT r = {0, 0, 0};
            pub_GDIPointTrans(x, y, 0, &r, o);
            // The transform gives offsets from the centre in map units, so dividing by the units
            // per pixel and adding the screen centre gives pixels. The y offset is subtracted
            // because latitude grows upwards and screen rows grow downwards.
            const float sx = o->fScreenCenterX + r.x / o->fScaleX;
            const float sy = o->fScreenCenterY - r.y / o->fScaleY;
            minX = std::min(minX, sx);
            maxX = std::max(maxX, sx);
            minY = std::min(minY, sy);
            maxY = std::max(maxY, sy);
        }
    }
    // One pixel of rounding is allowed around the target of 100 to 700 by 40 to 440. The map is
    // turned by 20 degrees, so the box around the turned corners has to fit, not the range's own
    // width and height.
    EXPECT_GE(minX, 99.0f);
    EXPECT_LE(maxX, 701.0f);
    EXPECT_GE(minY, 39.0f);
    EXPECT_LE(maxY, 441.0f);
    EXPECT_TRUE(maxX - minX > 598.0f || maxY - minY > 398.0f);
}

TEST_F(MapObjTest, TheInformationRecordCarriesTheViewState)
{
    tagGMAPOBJ *o = View(480, 800, 200.0f, 15.0f, 60.0f, kCityX, kCityY);
    tagGMAPOBJINFO info;
    // A known byte pattern fills the record first, so the field that the call leaves alone can be
    // recognised later: nReserved must still read 0x5A5A5A5A.
    std::memset(&info, 0x5A, sizeof(info));
    ASSERT_EQ(pub_GetMapObjInfo(o, &info), 0);
    EXPECT_EQ(info.nCenterX, kCityX);
    EXPECT_EQ(info.nCenterY, kCityY);
    EXPECT_EQ(info.fScaleX, o->fScaleX);
    EXPECT_EQ(info.fScaleValue, o->fScaleValue);
    EXPECT_EQ(info.fPitchAngle, 60.0f);
    EXPECT_EQ(info.fMinPitchAngle, 60.0f);
    EXPECT_EQ(info.nHorizonRow, o->stTrap.nHorizonRow);
    EXPECT_EQ(info.fMapAngle, 15.0f);
    EXPECT_EQ(info.stScreenRect.bottom, 800);
    EXPECT_EQ(info.stMapRect.top, o->stMapRect.top);
    EXPECT_EQ(info.fNearRate, o->fNearRate);
    EXPECT_EQ(std::memcmp(info.afView, o->afView, sizeof(info.afView)), 0);
    EXPECT_EQ(info.nReserved, 0x5A5A5A5A);
    EXPECT_EQ(info.nCameraType, 0);
    EXPECT_EQ(info.afNearPlane[2], -0.01f * 716.0f);
    // 100 steps of the y scale northwards, 0.1111536 m each.
    EXPECT_NEAR(info.fPixPerMetre, 100.0f / (static_cast<int32_t>(100.0f * o->fScaleY) * 0.1111536f), 1e-4f);
    // The length is the scale value taken as metres on the ground and turned into pixels. In this
    // view one pixel is about 17.45 units, or 1.94 m, so 200 m come to roughly 103 pixels.
    EXPECT_NEAR(pub_GetScaleLevelLenth(o), o->fScaleValue * info.fPixPerMetre, 1e-2f);
}

TEST_F(MapObjTest, MovingToAPixelCentresTheMapOnItsGroundPoint)
{
    for (float pitch : {90.0f, 50.0f}) {
        tagGMAPOBJ *o = View(800, 480, 500.0f, 25.0f, pitch, kCityX, kCityY);
        SCOPED_TRACE(pitch);
        int32_t x = 0, y = 0;
        float sx = 610.0f, sy = 380.0f;
        // Kind 0 turns a pixel into a map point. It has to be asked before the move, because
        // afterwards the same pixel shows other ground.
        ASSERT_EQ(pub_ConvertCoord(o, 0, &x, &y, &sx, &sy), 0);
        ASSERT_EQ(pub_SrcMoveMap(o, 610.0f, 380.0f), 0);
        EXPECT_NEAR(o->nCenterX, x, 2);
        EXPECT_NEAR(o->nCenterY, y, 2);
    }
}

TEST_F(MapObjTest, ResizingToPortraitTakesThePortraitFloor)
{
    tagGMAPOBJ *o = View(800, 480, 25.0f, 0.0f, 45.0f, kCityX, kCityY);
    ASSERT_EQ(o->fPitchAngle, 45.0f);
    // The pitch stays at 45, but the orientation changes the tilt formula: the landscape factor
    // (45 + 10) / 100 = 0.55 gives way to the portrait one, (45 + 20) / 110 = 0.591. The units per
    // pixel go from 1.65 to 1.77, so the resize has to work out the scale again.
    ASSERT_EQ(pub_ResizeView(o, 480, 800), 0);
    EXPECT_EQ(o->bPortrait, 1);
    EXPECT_EQ(o->fScreenCenterX, 240.0f);
    EXPECT_EQ(o->fScreenCenterY, 400.0f);
    // The GDI portrait table's floor at 25 is 45; at 15 it is 30.
    EXPECT_EQ(o->fPitchAngle, 45.0f);
    EXPECT_NEAR(o->fScaleX, UnitsOf(25.0f) * (45.0f + 20.0f) / 110.0f, 0.01f);
    EXPECT_EQ(o->stTrap.dHeight, 800.0);
}

// ---- First-person view -----------------------------------------------------------------------

class FirstPersonTest : public SceneTest {};

TEST_F(FirstPersonTest, TheEyeStandsBehindThePointAndLeavingRestoresTheView)
{
    tagGMAPOBJ *o = Create(480, 800);
    ASSERT_EQ(pub_SclaleMap(o, UnitsOf(200.0f)), 0);
    ASSERT_EQ(pub_PitchMap(o, 70.0f), 0);
    const float scaleValue = o->fScaleValue;
    const float pitch = o->fPitchAngle;
    // Both scales are read before the call, since the set-up replaces the scale and the pitch,
    // while the position of the eye is worked out from the values that were in force at entry.
    const float entryScaleX = o->fScaleX;
    const float entryScaleY = o->fScaleY;
    Graph_SetFirstPerson(o->nCenterX, o->nCenterY, 300.0, o);
    EXPECT_EQ(o->stCamera.nCameraType, 1);
    EXPECT_EQ(o->fScaleValue, 15.0f);
    EXPECT_EQ(o->fPitchAngle, 45.0f);
    EXPECT_EQ(o->fSavedScaleValue, scaleValue);
    EXPECT_EQ(o->fSavedPitch, pitch);
    // At the centre the eye stands -81 / fScaleX (the values at entry)
    // towards -z, 20 / fScaleY high.
    EXPECT_NEAR(o->stCamera.fPosX, 0.0f, 1e-4f);
    EXPECT_NEAR(o->stCamera.fPosZ, -81.0f / entryScaleX, 1e-3f);
    EXPECT_NEAR(o->stCamera.fPosY, 20.0f / entryScaleY, 1e-3f);
    // One degree in radians, pi / 180.
    EXPECT_FLOAT_EQ(o->stCamera.fPitchOffset, 0.01745329238474369f);
    // A rebuild at pitch 45 keeps the saved state.
    ASSERT_EQ(pub_RotateMap(o, 10.0f), 0);
    // Saving again during this rebuild would store the first-person values 15 and 45 over the real
    // ones, and leaving the view could then no longer restore what the user had.
    EXPECT_EQ(o->fSavedScaleValue, scaleValue);
    pub_UnSetDriverView(o);
    EXPECT_EQ(o->stCamera.nCameraType, 0);
    EXPECT_EQ(o->fScaleValue, scaleValue);
    EXPECT_EQ(o->fPitchAngle, pitch);
    // Leaving twice does nothing more.
    pub_UnSetDriverView(o);
    EXPECT_EQ(o->fPitchAngle, pitch);
}

// Pitching away from 45 while the first-person view runs makes the rebuild
// start the first-person set-up again, which rebuilds the object for its own
// scale and pitch: the outer rebuild then leaves that state as it is.
TEST_F(FirstPersonTest, ARebuildThatRestartsTheFirstPersonViewKeepsItsResult)
{
    tagGMAPOBJ *o = Create(800, 480);
    ASSERT_EQ(pub_SclaleMap(o, UnitsOf(500.0f)), 0);
    Graph_SetFirstPerson(o->nCenterX, o->nCenterY, 300.0, o);
    ASSERT_EQ(pub_PitchMap(o, 70.0f), 0);
    EXPECT_EQ(o->fPitchAngle, 45.0f);
    EXPECT_EQ(o->fScaleValue, 15.0f);
    // A rebuild of a copy must change nothing, which shows that the object was left complete and
    // consistent. The copy shares the original's pointers, so it must not be released.
    tagGMAPOBJ again = *o;
    Graph_SetMapObject(&again);
    EXPECT_EQ(o->stTrap.stSummary.nDepth, again.stTrap.stSummary.nDepth);
    EXPECT_EQ(o->stTrap.stSummary.nFarWidth, again.stTrap.stSummary.nFarWidth);
    EXPECT_EQ(o->stMapRect.left, again.stMapRect.left);
    EXPECT_EQ(o->stMapRect.top, again.stMapRect.top);
    EXPECT_EQ(o->stRotRect.bottom, again.stRotRect.bottom);
}

TEST_F(FirstPersonTest, TheDriverViewStartsAtTheCentreWhenGivenNoPoint)
{
    tagGMAPOBJ *o = Create(800, 480);
    // Zero coordinates stand for the map centre, and a zero height is replaced by 300, the height
    // the other tests pass themselves.
    pub_SetDriverView(o, 0.0, 0.0, 0.0);
    EXPECT_EQ(o->stCamera.nCameraType, 1);
    EXPECT_EQ(o->fDriverHeight, 300.0f);
    EXPECT_NEAR(o->stCamera.fPosX, 0.0f, 1e-4f);
    pub_SetDriverView(nullptr, 0.0, 0.0, 0.0);
}

TEST_F(FirstPersonTest, FlatPixelsOfAFlatViewAreThePixelsThemselves)
{
    tagGMAPOBJ *o = Create(800, 480);
    float x = -5.0f;
    float y = -5.0f;
    EXPECT_EQ(Graph_GetScrTo3DPoint(o, 123.0f, 45.0f, &x, &y), 0);
    EXPECT_EQ(x, 123.0f);
    EXPECT_EQ(y, 45.0f);
    // The matrix is set on a copy so that the object from Create keeps a scale that matches its
    // other fields.
    tagGMAPOBJ o2 = *o;
    Graph_SetObjScaleMatrix(&o2, 2.0f, 4.0f);
    EXPECT_EQ(o2.afScale[0], 0.5f);
    EXPECT_EQ(o2.afScale[5], 0.25f);
    // The third diagonal element follows the y scale: 1 / 4 = 0.25, not the 0.5 of x.
    EXPECT_EQ(o2.afScale[10], 0.25f);
    EXPECT_EQ(o2.afScale[15], 1.0f);
}

// ---- Bad arguments ---------------------------------------------------------------------------

class BadArgumentTest : public SceneTest {};

TEST_F(BadArgumentTest, RefusedCallsLeaveTheObjectAsItWas)
{
    tagGMAPOBJ *o = View(800, 480, 500.0f, 20.0f, 60.0f, kCityX, kCityY);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // One point more than the limit. The array is static, which keeps it off the stack and sets it
    // to zeros.
    static tagGPOINT many[GSCENE_MAX_POINTS + 1];
    tagGPOINT *out = nullptr;
    int32_t pieces[5] = {0};
    int32_t n = 0;
    struct Case {
        const char *what;
        // The wide result type lets one table hold state changes, which fail with GSCENE_FAIL, and
        // point transforms, which answer 0 points.
        std::function<int64_t()> call;
        int64_t failure;
    };
    const Case cases[] = {
        {"scale NaN", [&] { return pub_SclaleMap(o, nan); }, GSCENE_FAIL},
        {"scale inf", [&] { return pub_SclaleMap(o, inf); }, GSCENE_FAIL},
        {"scale 0", [&] { return pub_SclaleMap(o, 0.0f); }, GSCENE_FAIL},
        {"scale -3", [&] { return pub_SclaleMap(o, -3.0f); }, GSCENE_FAIL},
        {"angle NaN", [&] { return pub_RotateMap(o, nan); }, GSCENE_FAIL},
        {"angle -inf", [&] { return pub_RotateMap(o, -inf); }, GSCENE_FAIL},
        {"pitch NaN", [&] { return pub_PitchMap(o, nan); }, GSCENE_FAIL},
        {"screen centre inf", [&] { return pub_SetMapCenter(o, inf, 10.0f, 0.0f); }, GSCENE_FAIL},
        {"camera height NaN", [&] { return pub_SetMapCenter(o, 400.0f, 240.0f, nan); }, GSCENE_FAIL},
        {"move to a NaN pixel", [&] { return pub_SrcMoveMap(o, nan, 0.0f); }, GSCENE_FAIL},
        {"zero-sized view", [&] { return pub_ResizeView(o, 0, 480); }, GSCENE_FAIL},
        {"negative view", [&] { return pub_ResizeView(o, 800, -1); }, GSCENE_FAIL},
        {"convert kind 4",
         [&] {
             int32_t x = 0, y = 0;
             float sx = 0, sy = 0;
             return pub_ConvertCoord(o, 4, &x, &y, &sx, &sy);
         },
         GSCENE_FAIL},
        {"convert a NaN pixel",
         [&] {
             int32_t x = 0, y = 0;
             float sx = nan, sy = 0;
             return pub_ConvertCoord(o, 0, &x, &y, &sx, &sy);
         },
         GSCENE_FAIL},
        {"range with a NaN angle",
         [&] {
             tagGMAPRANGE r = {{0, 10, 10, 0}, {0, 0, 10, 10}, {0, 0, 800, 480}, nan};
             return pub_SetViewToRange(o, &r);
         },
         GSCENE_FAIL},
        {"range of a zero-sized view",
         [&] {
             tagGMAPRANGE r = {{0, 10, 10, 0}, {0, 0, 10, 10}, {0, 0, 0, 480}, 0.0f};
             return pub_SetViewToRange(o, &r);
         },
         GSCENE_FAIL},
        {"5,001 points to screen", [&] { return pub_PointsTransfer(o, GSCENE_MAX_POINTS + 1, many, &out); }, 0},
        {"5,001 points to integers", [&] { return pub_GDIPtsTransferToInt(o, GSCENE_MAX_POINTS + 1, many, &out); }, 0},
        {"5,001 points of a reference",
         [&] { return pub_RefPointsTransferEx(o, GSCENE_MAX_POINTS + 1, many, 0, 0, &out); }, 0},
        {"5,001 points of a line", [&] { return pub_GDILineTrans(many, GSCENE_MAX_POINTS + 1, &out, pieces, o); }, 0},
        {"5,001 points of an area", [&] { return pub_GDIAreaTrans(many, GSCENE_MAX_POINTS + 1, &out, &n, o); }, 0},
        {"5,001 points to line", [&] { return pub_LinetoLine(o, many, GSCENE_MAX_POINTS + 1, &out, pieces); }, 0},
        {"5,001 points to fit", [&] { return pub_GetPLYScaleLevel(o, many, GSCENE_MAX_POINTS + 1, nullptr); }, 0},
        {"fit into a flat rectangle",
         [&] {
             // Top and bottom are equal, so the rectangle has no height to fit a span into; the
             // scale would need a division by zero.
             const tagGRECT flat = {0, 100, 800, 100};
             return pub_GetPLYScaleLevel(o, many, 2, const_cast<tagGRECT *>(&flat));
         },
         0},
    };
    tagGMAPOBJ before;
    // Copying the bytes takes the padding along, which a plain assignment need not do. The
    // comparison in the loop covers the whole object, so it would otherwise be able to fail on
    // padding alone.
    std::memcpy(&before, o, sizeof(before));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.call(), c.failure);
        // Compared after each call and not once at the end, so the trace names the call that
        // changed the object.
        EXPECT_EQ(std::memcmp(&before, o, sizeof(before)), 0);
    }
}

// The failure result depends on the kind of operation: state changes give GSCENE_FAIL, transforms
// and point counts give 0, the two containment tests give -1, and the angle and length give 0.
// Functions without a result must simply return.
TEST_F(BadArgumentTest, ANullObjectGetsEachOperationsFailureResult)
{
    void *none = nullptr;
    int32_t x = 0;
    int32_t y = 0;
    float sx = 0.0f;
    float sy = 0.0f;
    tagGPOINT p = {0, 0, 0};
    tagGPOINT *out = nullptr;
    int32_t pieces[5] = {0};
    tagGMAPOBJINFO info{};
    tagGRECT rect = {0, 0, 0, 0};
    EXPECT_EQ(pub_SclaleMap(none, 1.0f), GSCENE_FAIL);
    EXPECT_EQ(pub_PitchMap(none, 45.0f), GSCENE_FAIL);
    EXPECT_EQ(pub_RotateMap(none, 45.0f), GSCENE_FAIL);
    EXPECT_EQ(pub_MoveMap(none, 0, 0), GSCENE_FAIL);
    EXPECT_EQ(pub_SrcMoveMap(none, 0.0f, 0.0f), GSCENE_FAIL);
    EXPECT_EQ(pub_SetMapCenter(none, 0.0f, 0.0f, 0.0f), GSCENE_FAIL);
    EXPECT_EQ(pub_ResizeView(none, 800, 480), GSCENE_FAIL);
    EXPECT_EQ(pub_GetMapObjInfo(none, &info), GSCENE_FAIL);
    EXPECT_EQ(pub_ConvertCoord(none, 0, &x, &y, &sx, &sy), GSCENE_FAIL);
    EXPECT_EQ(pub_ConvertCoordEx(0, 0, &sx, &sy, none), GSCENE_FAIL);
    EXPECT_EQ(pub_GDIPointTrans(0, 0, 0, &p, none), 0);
    EXPECT_EQ(pub_OpenGLPointTrans(0, 0, 0, &p, none), 0);
    EXPECT_EQ(pub_PointsTransfer(none, 1, &p, &out), 0);
    EXPECT_EQ(pub_GDIPtsTransferToInt(none, 1, &p, &out), 0);
    EXPECT_EQ(pub_GDILineTrans(&p, 1, &out, pieces, none), 0);
    EXPECT_EQ(pub_LinetoLine(none, &p, 1, &out, pieces), 0);
    EXPECT_EQ(pub_RectIsInTrapeZium(none, &rect), -1);
    EXPECT_EQ(pub_IsContains(none, 0, 0, 0, 0, 0, 0, 0), -1);
    EXPECT_EQ(pub_CalcScreenAngle(none, 0, 0, 0, 1, 1, 0), 0.0f);
    EXPECT_EQ(pub_GetPLYScaleLevel(none, &p, 1, nullptr), 0);
    EXPECT_EQ(pub_BackupRecoveryMapObj(0, none, &out), GSCENE_FAIL);
    EXPECT_EQ(pub_SetViewToRange(none, &rect), GSCENE_FAIL);
    EXPECT_EQ(pub_GetScaleLevelLenth(none), 0.0f);
    pub_SetMapObjViewType(none, 3);
    pub_UnSetDriverView(none);
    pub_Get3DMapRect(&rect, none);
    EXPECT_EQ(rect.right, 0);
    EXPECT_EQ(pub_CreateMapObj(0, 480, 0, &none), GSCENE_FAIL);
    EXPECT_EQ(pub_CreateMapObj(800, 480, 0, nullptr), GSCENE_FAIL);
    // The screen rectangle runs from 5 to 5 and has no width. In the next call the map rectangle
    // is empty instead. Either would leave the units per pixel without a usable value, and the
    // output pointer must stay null.
    EXPECT_EQ(pub_CreateMapObjEx(0, 10, 10, 0, 5, 5, 5, 9, 0, &none), GSCENE_FAIL);
    EXPECT_EQ(pub_CreateMapObjEx(0, 0, 0, 0, 0, 0, 800, 480, 0, &none), GSCENE_FAIL);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(pub_SetBaseMapRate(0.0f), GSCENE_FAIL);
    EXPECT_EQ(pub_SetBaseMapRate(std::numeric_limits<float>::quiet_NaN()), GSCENE_FAIL);
    // A value that no conversion here produces, so a refused call that still wrote its output
    // would be noticed.
    float scale = 5.0f;
    EXPECT_EQ(pub_GetMapScale(0.5f, &scale), GSCENE_FAIL);
    EXPECT_EQ(pub_GetMapScale(2000001.0f, &scale), GSCENE_FAIL);
    EXPECT_EQ(scale, 5.0f);
    EXPECT_EQ(pub_GetMapScale(15.0f, &scale), 0);
    EXPECT_FLOAT_EQ(scale, 1.8f);
    // A rate of 2 halves the 1.8 units per pixel to 0.9. The setting is global, so it comes after
    // the check that relies on 1.8.
    ASSERT_EQ(pub_SetBaseMapRate(2.0f), 0);
    EXPECT_FLOAT_EQ(g_fWinRate, 0.9f);
}

TEST_F(BadArgumentTest, TransformsWithoutTheModuleStartedDoNothing)
{
    tagGMAPOBJ *o = Create(800, 480, 4);
    // The object is created while the module runs and is still valid here. The zeros below
    // therefore come from the stopped module and not from a bad argument.
    pub_Uninit();
    tagGPOINT p = {kDefaultX, kDefaultY, 0};
    tagGPOINT *out = nullptr;
    int32_t pieces[5] = {0};
    int32_t n = 0;
    EXPECT_EQ(pub_PointsTransfer(o, 1, &p, &out), 0);
    EXPECT_EQ(pub_GDILineTrans(&p, 1, &out, pieces, o), 0);
    EXPECT_EQ(pub_GDIAreaTrans(&p, 1, &out, &n, o), 0);
    EXPECT_EQ(pub_GetPLYScaleLevel(o, &p, 1, nullptr), 0);
    // Starts the module again, so the test ends in the state in which it began.
    ASSERT_EQ(pub_Init(), 1);
}

}  // namespace
