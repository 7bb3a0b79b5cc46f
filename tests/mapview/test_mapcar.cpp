// The car on the view: placement, pictures, lanes and area announcements.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "Engine/data/dbl_services.h"
#include "Engine/frame/config/cfg.h"
#include "Engine/frame/config/gparam.h"
#include "Engine/frame/config/gstr_language.h"
#include "Engine/location/loc_services.h"
#include "Engine/map/view/mapdata.h"
#include "Engine/map/view/mappub.h"
#include "Engine/map/view/mappub_car.h"
#include "tests/fakes/fake_modules.h"
#include "tests/mapview/mapview_harness.h"

namespace navi::test {
namespace {

// The fake library records call arguments as text and pointers in base 16, so this turns argument
// i back into the address the code under test passed. A hook can then read or write the caller's
// own memory. T is not checked and must match the real parameter type; a missing index makes at()
// throw.
template <typename T>
T *ptrArg(const fake::Call &call, size_t i)
{
    return reinterpret_cast<T *>(static_cast<uintptr_t>(std::stoull(call.args.at(i), nullptr, 16)));
}

// The screen point the scene gives for a map point (kind 1) in this suite.
float s_screen[2] = {-1.0f, -1.0f};
// Returned by pub_ConvertCoord for each kind, not just kind 1, unless an output pointer is null.
// It lives at namespace scope because that function is a plain C function with no fixture to reach
// into.
int32_t s_convertResult = 0;

// Builds a road identity on layer 4. The braces zero whatever fields are not set here, so two ids
// made from the same three numbers are equal field by field. Lane reading expects a non-zero area
// and mesh, which the tests use to build incomplete ids.
tagGVAEOBJECTID roadId(uint16_t area, uint32_t mesh, uint32_t object)
{
    tagGVAEOBJECTID id{};
    id.u8LayerID = 4;
    id.u16AdareaID = area;
    id.unMeshID = mesh;
    id.unObjectID = object;
    return id;
}

// Fixture shared by the tests below and by the lane and area fixtures. It brings the map view up,
// puts the car on the map centre with a valid fix and zeroes the car switches, so that a test only
// has to state what differs from that.
class MapCarTest : public MapViewTest {
protected:
    // The order matters: the globals and the main map object are checked only after startMapView,
    // and follow() reads the centre through main_. A failed ASSERT leaves SetUp at once, so the
    // later lines do not run on null pointers.
    void SetUp() override
    {
        MapViewTest::SetUp();
        ASSERT_EQ(startMapView(), 0);
        main_ = MAPDATA_GetMainObject();
        ASSERT_NE(main_, nullptr);
        ASSERT_NE(g_pstViewData, nullptr);
        ASSERT_NE(g_pstPub, nullptr);
        // The car stands on the map centre (the map follows it) with a fix.
        follow();
        g_pstLocCar->bFixValid = 1;
        setParam(G_MAP_CAR_POSITION, 0);
        setParam(G_MAP_MODE2, 0);
        setParam(G_MAP_CAR_ICON, 0);
        // Screen points (pub_ConvertCoord below) and angles the scene gives.
        s_screen[0] = s_screen[1] = -1.0f;
        s_convertResult = 0;
        // The scene converts an angle in place, so the hook overwrites argument 1 with the result.
        // It captures the fixture and reads screenAngle_ at call time, which lets a table test
        // change the angle from row to row without setting a new hook.
        fake::setHook("pub_ConvertAngle", [this](const fake::Call &call) {
            *ptrArg<float>(call, 1) = screenAngle_;
            return 0;
        });
    }
    // Gives a reference into the fake scene, so a test can change a map object's centre, rotation
    // or horizon row in place and the next call sees it.
    SceneObject &object(void *obj) { return SceneFake::get().objects[obj]; }
    // Sets both the car and the adjust point to the centre of the main map. With the two on the
    // centre, the view counts as not moved.
    void follow()
    {
        g_pstLocCar->stCoord = {object(main_).centerX, object(main_).centerY};
        g_pstViewData->stAdjustPoint = g_pstLocCar->stCoord;
    }
    // Leaves the map centre where it is and moves the car and the adjust point together to a far
    // point. The view then counts as moved, which gives placement kind 3.
    void moveAway()
    {
        g_pstLocCar->stCoord = {1000, 2000};
        g_pstViewData->stAdjustPoint = {1000, 2000};
    }
    // Sets the frame's mode and the effective mode: 0 is north up, 1 heading up and 2 pitched.
    // They are equal in most tests; they differ where G_MAP_MODE2 is 1, since the effective mode
    // then decides whether the view is treated as pitched.
    void setFrameModes(int32_t frame, int32_t eff)
    {
        g_pstViewData->stFrame.eFrameViewMode = frame;
        g_pstViewData->stFrame.eEffViewMode = eff;
    }
    void *main_ = nullptr;
    // References to the namespace-scope values, so tests script pub_ConvertCoord through what look
    // like fixture members. SetUp resets the values, because they would otherwise carry over from
    // one test to the next.
    float (&screen_)[2] = s_screen;
    int32_t &convertResult_ = s_convertResult;
    float screenAngle_ = 0.0f;
};

/* ---- Placement ---------------------------------------------------------------------- */

// The placement kind: moved first, then the car-position switch and the
// junction zoom, guide post, sign post, traffic-board picture, else 4.
TEST_F(MapCarTest, PlacementKindFollowsItsOrderOfRules)
{
    struct Row {
        bool moved;
        int32_t carPosition, zoomShown, guidePosts, showGuidePost, signPosts, board, showBoard;
        int32_t kind;
    };
    // Each row turns on lower-ranked conditions as well, to show which one wins. In the sixth row
    // two guide posts exist but their switch is off, so the sign post decides and the kind is 2.
    // Rows eight to ten show that the board needs both the drawn picture and the switch for kind
    // 5; with only one of them the kind is 4.
    const Row rows[] = {
        {false, 0, 0, 0, 0, 0, 0, 0, 4},  {true, 1, 1, 1, 1, 1, 1, 1, 3},  {false, 1, 0, 0, 0, 0, 0, 0, 0},
        {false, 0, 1, 1, 1, 1, 1, 1, 0},  {false, 0, 0, 2, 1, 1, 1, 1, 1},  {false, 0, 0, 2, 0, 1, 0, 0, 2},
        {false, 0, 0, 0, 0, 1, 1, 1, 2},  {false, 0, 0, 0, 0, 0, 1, 1, 5},  {false, 0, 0, 0, 0, 0, 1, 0, 4},
        {false, 0, 0, 0, 0, 0, 0, 1, 4},  {false, 1, 0, 2, 1, 1, 1, 1, 0},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(::testing::Message() << "moved " << r.moved << " carpos " << r.carPosition << " zoom "
                                          << r.zoomShown << " guide " << r.guidePosts << "/" << r.showGuidePost
                                          << " sign " << r.signPosts << " board " << r.board << "/" << r.showBoard);
        // State set by one row is still there for the next, so each row writes every input,
        // including the ones it does not care about.
        r.moved ? moveAway() : follow();
        setParam(G_MAP_CAR_POSITION, r.carPosition);
        setParam(G_MAP_SHOW_GUIDEPOST, r.showGuidePost);
        setParam(G_TFB_SHOW_PIC, r.showBoard);
        tagGMAPVIEWFRAME &f = g_pstViewData->stFrame;
        f.bZoomShown = r.zoomShown;
        f.lGuidePostCount = r.guidePosts;
        f.lSignPostCount = r.signPosts;
        f.bBoardPicDrawn = r.board;
        EXPECT_EQ(MAPPUB_GetCarPositionKind(nullptr), r.kind);
    }
}

// Screen arithmetic of each kind and view mode. Offsets are configured for
// the 80 x 48 main view, so factors are fractions of any view size.
TEST_F(MapCarTest, PlacementArithmeticOfKindsAndViewModes)
{
    const int32_t normal[2] = {40, 36};   // kind 4: 0.5, 0.75
    const int32_t fixed[2] = {20, 12};    // kind 0: 0.25, 0.25
    const int32_t guide[2] = {60, 24};    // kind 1: 0.75, 0.5
    // The offsets must be configured before MAPPUB_InitCarScaleFactor, which turns them into the
    // factors that the placement uses.
    CFG_SetParam(G_HCAR_SCALE0, normal);
    CFG_SetParam(G_HCAR_SCALE1, fixed);
    CFG_SetParam(G_HCAR_SCALE2, guide);
    MAPPUB_InitCarScaleFactor();
    // Kind 5: the traffic-board factors (0.1, 0.125).
    g_pstPub->stState.aafCarFactor[4][0] = 0.1f;
    g_pstPub->stState.aafCarFactor[4][1] = 0.125f;
    // Only the pitched centre case uses this row: half of 40 is added to the centre, so 160
    // becomes 180.
    object(main_).horizonRow = 40;
    struct Row {
        int32_t mode, kind, right, bottom;
        float x, y;
    };
    // right and bottom are the last pixel, so 479 means a width of 480. For kind 4 at 480 x 320, y
    // is 0.75 * 320 = 240, and 240 * 4/3 = 320 when heading up or pitched. At 800 x 480 the same
    // factors give 360 and 480. An odd size is halved as an integer: 481 / 2 = 240.
    const Row rows[] = {
        {0, 3, 479, 319, 240, 160},   // the centre of a 480 x 320 view
        {0, 3, 480, 320, 240, 160},   // 481 x 321: integer halves
        {1, 3, 479, 319, 240, 160},   // heading up leaves the centre alone
        {2, 3, 479, 319, 240, 180},   // pitched: half the projection row lower
        {0, 4, 479, 319, 240, 240},
        {1, 4, 479, 319, 240, 320},   // heading up: times 4/3
        {2, 4, 479, 319, 240, 320},   // pitched: times 4/3
        {0, 0, 479, 319, 120, 80},
        {0, 1, 479, 319, 360, 160},
        {0, 5, 479, 319, 48, 40},
        {0, 4, 799, 479, 400, 360},
        {1, 4, 799, 479, 400, 480},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(::testing::Message() << "mode " << r.mode << " kind " << r.kind << " " << r.right + 1 << "x"
                                          << r.bottom + 1);
        // The negative start values lie outside every expected result, so a call that leaves the
        // point untouched fails the row.
        tagGMAPCARPOINT p{-5, -5};
        MAPPUB_CalculateCarPosition(&p, nullptr, r.mode, 0, 0, r.right, r.bottom, r.kind);
        EXPECT_NEAR(p.x, r.x, 1e-3);
        EXPECT_NEAR(p.y, r.y, 1e-3);
    }
    // The two-mode scheme: pitched effective mode in a flat frame, centre kind.
    setParam(G_MAP_MODE2, 1);
    // The mode passed below is 0, yet y comes out as 180 and not 160. Under the two-mode scheme
    // the effective mode 2 in the frame brings the pitched shift of half the horizon row.
    setFrameModes(0, 2);
    tagGMAPCARPOINT p{};
    MAPPUB_CalculateCarPosition(&p, nullptr, 0, 0, 0, 479, 319, 3);
    EXPECT_FLOAT_EQ(p.y, 180.0f);
}

TEST_F(MapCarTest, PlacementWithoutPublicStateIsTheOrigin)
{
    // The pointer is put back before the test ends because the rest of the harness uses the same
    // global. EXPECT does not leave the function, so the restoring line is reached even when a
    // check fails.
    tagGMAPPUB *pub = g_pstPub;
    g_pstPub = nullptr;
    // Starting from 7, 7 shows that the call writes the origin itself and does not simply return
    // early.
    tagGMAPCARPOINT p{7, 7};
    MAPPUB_CalculateCarPosition(&p, nullptr, 0, 0, 0, 479, 319, 3);
    EXPECT_EQ(MAPPUB_SetCarPosition(nullptr, 1), 0);
    g_pstPub = pub;
    EXPECT_EQ(p.x, 0.0f);
    EXPECT_EQ(p.y, 0.0f);
}

// The placed point goes to the scene as the screen point of the map centre;
// nothing happens while an overview holds the map.
TEST_F(MapCarTest, SetCarPositionHandsTheCarPointToTheScene)
{
    const int32_t normal[2] = {40, 36};
    CFG_SetParam(G_HCAR_SCALE0, normal);
    MAPPUB_InitCarScaleFactor();
    std::vector<std::string> centres;
    // Keeps arguments 1 to 3 of each call as one string, so a single comparison covers the values,
    // their order and the number of calls.
    fake::setHook("pub_SetMapCenter", [&centres](const fake::Call &call) {
        centres.push_back(call.args.at(1) + "," + call.args.at(2) + "," + call.args.at(3));
        return 0;
    });
    setFrameModes(0, 0);
    EXPECT_EQ(MAPPUB_SetCarPosition(nullptr, 1), 0);
    setFrameModes(1, 1);
    EXPECT_EQ(MAPPUB_SetCarPosition(nullptr, 1), 0);
    moveAway();
    EXPECT_EQ(MAPPUB_SetCarPosition(nullptr, 1), 0);
    // The view is 80 x 48. North up gives 0.75 * 48 = 36, heading up 36 * 4/3 = 48, and the moved
    // map uses the centre, 48 / 2 = 24.
    EXPECT_EQ(centres, (std::vector<std::string>{"40,36,0", "40,48,0", "40,24,0"}));
    tagGMAPCARPOINT p{};
    MAPPUB_GetCarScreenPoint(&p);
    EXPECT_EQ(p.y, 24.0f);
    // The return value 1 tells the caller that nothing was placed, and the list staying at three
    // entries shows that the scene was not called.
    g_pstPub->stState.bOverview = 1;
    EXPECT_EQ(MAPPUB_SetCarPosition(nullptr, 1), 1);
    EXPECT_EQ(centres.size(), 3u);
}

// While a view-mode change runs, the car height walks in equal steps from
// the smoothed y to the computed one and stops there (within 0.1 px);
// moved maps and calls that do not centre are not eased.
TEST_F(MapCarTest, CarHeightEasesDuringAViewModeChange)
{
    const int32_t normal[2] = {40, 36};
    CFG_SetParam(G_HCAR_SCALE0, normal);
    MAPPUB_InitCarScaleFactor();
    float lastY = 0;
    fake::setHook("pub_SetMapCenter", [&lastY](const fake::Call &call) {
        lastY = std::stof(call.args.at(2));
        return 0;
    });
    MAPCTRL_SetDynamicFrameMax(10, 1);
    // The step count is read back and not assumed to be the 10 just set. Raising it to at least 1
    // keeps the division for the step size valid.
    int32_t frames = MAPCTRL_GetDynamicFrameMax(1);
    frames = frames > 0 ? frames : 1;
    struct Row {
        int32_t fromMode, toMode;
        float from, to;
    };
    // North up (y 36) to heading up (y 48) and back.
    for (const Row r : {Row{0, 1, 36, 48}, Row{1, 0, 48, 36}, Row{0, 2, 36, 48}}) {
        SCOPED_TRACE(::testing::Message() << r.fromMode << " -> " << r.toMode);
        tagGMAPPUBSTATE &st = g_pstPub->stState;
        // These three fields are the whole start state of an easing run: the y to start from, the
        // mark that the walk has not begun, and the switch that allows it. They are set by hand
        // for each row so that no row depends on where the last one ended.
        st.fSmoothCarY = r.from;  // seeded by the car drawer before the change
        st.bSmoothStarted = 0;
        st.bCarYSmoothing = 1;
        setFrameModes(r.toMode, r.toMode);
        // With 10 frames the walk from 36 to 48 takes steps of 1.2: 37.2 after the first call,
        // 38.4 after the second and 48 after the tenth. Going back the step is -1.2.
        const float step = (r.to - r.from) / static_cast<float>(frames);
        // Three calls more than the walk needs show that the height holds at its target and does
        // not overshoot.
        for (int32_t k = 1; k <= frames + 3; ++k) {
            MAPPUB_SetCarPosition(nullptr, 1);
            const float expected = k <= frames ? r.from + step * static_cast<float>(k) : r.to;
            EXPECT_NEAR(lastY, expected, 1e-3) << "step " << k;
            if (k >= frames) {
                EXPECT_LE(std::fabs(lastY - r.to), 0.1f) << "step " << k;
            }
        }
        // After the reset a further placement must land on the computed height directly, with
        // nothing left over from the finished walk.
        MAPPUB_ResetMapCtrlParam();
        MAPPUB_SetCarPosition(nullptr, 1);
        EXPECT_FLOAT_EQ(lastY, r.to);
    }
    // No easing for a moved map or a call that does not centre.
    tagGMAPPUBSTATE &st = g_pstPub->stState;
    // Easing is armed again from 36, which differs from both targets, 48 for heading up and 24 for
    // the centre, so an eased height would show as a value in between. bSmoothStarted staying 0
    // shows that neither call began a walk.
    st.fSmoothCarY = 36;
    st.bSmoothStarted = 0;
    st.bCarYSmoothing = 1;
    setFrameModes(1, 1);
    MAPPUB_SetCarPosition(nullptr, 0);
    EXPECT_FLOAT_EQ(lastY, 48.0f);
    moveAway();
    MAPPUB_SetCarPosition(nullptr, 1);
    EXPECT_FLOAT_EQ(lastY, 24.0f);
    EXPECT_EQ(st.bSmoothStarted, 0);
}

/* ---- The car record ------------------------------------------------------------------- */

TEST_F(MapCarTest, CarRecordTakesThePositionAndItsScreenPointInsideTheBuffer)
{
    ASSERT_NE(g_pstViewData->pstFrameBuffer, nullptr);
    const int32_t w = g_pstViewData->pstFrameBuffer->nWidth;
    const int32_t h = g_pstViewData->pstFrameBuffer->nHeight;
    ASSERT_GT(w, 10);
    g_pstLocCar->stCoord = {11960000, 57700000};
    // The record holds a compass heading, so the kernel's angle is converted as 90 - 123.5 =
    // -33.5, which wraps to 326.5.
    g_pstLocCar->fDirection = 123.5f;  // the kernel's sense: 33.5 degrees west of north
    struct Row {
        float sx, sy;
        int32_t result;
        float x, y;
    };
    const float fw = static_cast<float>(w);
    const float fh = static_cast<float>(h);
    // Each axis is judged on its own: x equal to the width is already outside and becomes -1 while
    // y is kept. Half a pixel less is still inside and is not rounded. A failed conversion makes
    // both -1, but the call still returns 0 because the map position is valid without a screen
    // point.
    const Row rows[] = {{10, 20, 0, 10, 20},         {fw, 20, 0, -1, 20},          {fw - 0.5f, 20, 0, fw - 0.5f, 20},
                        {10, fh, 0, 10, -1},         {fw + 3, fh + 3, 0, -1, -1},  {10, 20, -1, -1, -1}};
    for (const Row &r : rows) {
        SCOPED_TRACE(::testing::Message() << r.sx << "," << r.sy << " result " << r.result);
        screen_[0] = r.sx;
        screen_[1] = r.sy;
        convertResult_ = r.result;
        tagGMAPCARINFO car{};
        EXPECT_EQ(MAPPUB_GetCarInfoEx(nullptr, &car), 0);
        EXPECT_EQ(car.stCoord.x, 11960000);
        EXPECT_EQ(car.stCoord.y, 57700000);
        EXPECT_FLOAT_EQ(car.fDirection, 326.5f);
        EXPECT_FLOAT_EQ(car.afScreen[0], r.x);
        EXPECT_FLOAT_EQ(car.afScreen[1], r.y);
    }
    EXPECT_EQ(MAPPUB_GetCarInfoEx(nullptr, nullptr), 1);
}

/* ---- Car picture and angle --------------------------------------------------------------- */

TEST_F(MapCarTest, CarPictureAndAngleFollowTheTable)
{
    struct Row {
        const char *what;
        int32_t gl, frame, eff, mode2;
        bool moved, fix, demo;
        int32_t zoomFlag, zoomType, icon;
        float screenAngle, direction;
        uint32_t id;
        int32_t kind;   // -1: not written
        int32_t angle;
    };
    // Flat pictures return 360 minus the whole degrees: 300.7 counts as 300 and gives 60, and 0
    // stays 0. Pitched pictures have the turn drawn in when the map is moved: 95 / 11.25 is 8.4,
    // so the id is the base plus 8. When the pitched map follows the car, the id is the base plus
    // 8 whatever the screen angle, as the rows with 200 show. The kind is left unwritten for
    // pitched pictures.
    const Row rows[] = {
        {"flat, fix", 0, 0, 0, 0, false, true, false, 0, 0, 0, 0, 90, 0x01020009, 1, 270},
        {"flat, no fix", 0, 0, 0, 0, false, false, false, 0, 0, 0, 0, 0, 0x01010009, 0, 0},
        {"flat, demo", 0, 0, 0, 0, false, true, true, 0, 0, 0, 0, 180, 0x01030009, 2, 180},
        {"flat, icon 2", 0, 0, 0, 0, false, true, false, 0, 0, 2, 0, 45, 0x0102000B, 1, 315},
        {"flat, moved", 0, 0, 0, 0, true, true, false, 0, 0, 0, 0, 300.7f, 0x01020009, 1, 60},
        {"3D, moved, no fix, 95 deg", 0, 2, 2, 0, true, false, false, 0, 0, 0, 95, 10, 0x01040001 + 8, -1, 0},
        {"3D, moved, fix, 0 deg", 0, 2, 2, 0, true, true, false, 0, 0, 0, 0, 10, 0x01050001, -1, 0},
        {"3D, moved, fix, 359.9 deg", 0, 2, 2, 0, true, true, false, 0, 0, 0, 359.9f, 10, 0x01050001 + 31, -1, 0},
        {"3D, moved, demo, 11.25 deg", 0, 2, 2, 0, true, true, true, 0, 0, 0, 11.25f, 10, 0x01060002, -1, 0},
        {"3D, follows, no fix", 0, 2, 2, 0, false, false, false, 0, 0, 0, 200, 10, 0x01040009, -1, 0},
        {"3D, follows, demo", 0, 2, 2, 0, false, true, true, 0, 0, 0, 200, 10, 0x01060009, -1, 0},
        {"3D by the two-mode scheme", 0, 0, 2, 1, false, true, false, 0, 0, 0, 0, 10, 0x01050009, -1, 350},
        {"flat: pitched frame under the two-mode scheme", 0, 2, 0, 1, false, true, false, 0, 0, 0, 0, 10, 0x01020009,
         1, 0},
        {"flat: OpenGL pitched", 1, 2, 2, 0, true, true, false, 0, 0, 0, 95, 10, 0x01020009, 1, 0},
        {"flat: junction zoom flag", 0, 2, 2, 0, true, true, false, 1, 0, 0, 95, 10, 0x01020009, 1, 0},
        {"zoom car, vector zoom", 0, 0, 0, 0, false, true, false, 1, 1, 3, 0, 10, 0x01070004, 1, 0},
        {"zoom flag, picture zoom", 0, 0, 0, 0, false, true, false, 1, 3, 0, 0, 10, 0x01020009, 1, 0},
        {"zoom flag, no zoom kind", 0, 0, 0, 0, false, true, false, 1, 0, 0, 0, 10, 0x01020009, 1, 350},
        {"heading up", 0, 1, 1, 0, false, true, false, 0, 0, 0, 0, 10, 0x01020009, 1, 0},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.what);
        g_pstPub->stState.bOpenGL = r.gl;
        setFrameModes(r.frame, r.eff);
        setParam(G_MAP_MODE2, r.mode2);
        fake::setResult("sim_IsSimulating", r.demo ? 1 : 0);  // G_DEMO_RUNNING
        // The icon number is added to the picture id: 2 turns 0x01020009 into 0x0102000B, and 3
        // gives 0x01070004 for the car in a vector zoom.
        setParam(G_MAP_CAR_ICON, r.icon);
        r.moved ? moveAway() : follow();
        g_pstLocCar->bFixValid = r.fix ? 1 : 0;
        g_pstViewData->stZoomView.eType = r.zoomType;
        screenAngle_ = r.screenAngle;
        tagGMAPCARINFO car{};
        // The heading is taken from the record passed in, while the fix state is read from the
        // location global, so both have to be set for a row.
        car.fDirection = r.direction;
        uint32_t id = 0;
        // -1 is not a kind the call returns, so it reveals the rows where the output is left
        // alone.
        int32_t kind = -1;
        EXPECT_EQ(MAPPUB_GetMapCarID(nullptr, r.zoomFlag, &car, &id, &kind), r.angle);
        EXPECT_EQ(id, r.id) << std::hex << id;
        EXPECT_EQ(kind, r.kind);
    }
}

// The whole-route view and the junction overview turn the car with their
// map (rotation R: the compass direction at the top) in north up; only the
// junction overview does so in the other modes.
TEST_F(MapCarTest, OverviewViewsAddTheirMapRotation)
{
    // Only the addresses matter: they serve as two distinct keys for scene objects. Static storage
    // keeps them apart from any live object for the whole test.
    static int32_t handles[2];
    void *route = &handles[0];
    void *cross = &handles[1];
    SceneFake::get().objects[route] = SceneObject{};
    SceneFake::get().objects[cross] = SceneObject{};
    // The view's own map objects are kept here and put back at the end, before the scene entries
    // are erased, so the view does not keep a handle without an object behind it.
    void *const savedRoute = g_pstViewData->apMapObj[GMAPVIEW_TYPE_ROUTE];
    void *const savedCross = g_pstViewData->apMapObj[GMAPVIEW_TYPE_CROSS];
    g_pstViewData->apMapObj[GMAPVIEW_TYPE_ROUTE] = route;
    g_pstViewData->apMapObj[GMAPVIEW_TYPE_CROSS] = cross;
    object(route).rotation = 30.0f;
    object(cross).rotation = 50.0f;
    struct Row {
        int32_t type, mode, angle;
    };
    tagGMAPCARINFO car{};
    car.fDirection = 100.0f;
    // A heading of 100 gives 360 - 100 = 260 in north up. The route view adds its rotation of 30
    // for 290, the junction overview its 50 for 310, and type 4 adds nothing. In heading up the
    // route view falls back to 0, while the junction overview stays at 310.
    for (const Row r : {Row{1, 0, 290}, Row{6, 0, 310}, Row{4, 0, 260}, Row{1, 1, 0}, Row{6, 1, 310}, Row{6, 2, 310}}) {
        SCOPED_TRACE(::testing::Message() << "type " << r.type << " mode " << r.mode);
        g_pstViewData->eCurViewType = r.type;
        setFrameModes(r.mode, r.mode);
        // The id and kind outputs are both null here: a caller that wants only the angle may leave
        // them out.
        EXPECT_EQ(MAPPUB_GetMapCarID(main_, 0, &car, nullptr, nullptr), r.angle);
    }
    g_pstViewData->eCurViewType = 0;
    g_pstViewData->apMapObj[GMAPVIEW_TYPE_ROUTE] = savedRoute;
    g_pstViewData->apMapObj[GMAPVIEW_TYPE_CROSS] = savedCross;
    SceneFake::get().objects.erase(route);
    SceneFake::get().objects.erase(cross);
}

// The scene's angle conversion takes the kernel's sense (from east,
// counter-clockwise): a car heading 30 degrees east of north asks for 60.
TEST_F(MapCarTest, ScreenDirectionIsAskedInTheScenesSense)
{
    std::vector<float> asked;
    fake::setHook("pub_ConvertAngle", [&asked](const fake::Call &call) {
        float *angle = ptrArg<float>(call, 1);
        // The angle must be saved before it is overwritten, because the same variable carries the
        // question and the answer.
        asked.push_back(*angle);
        *angle = 95.0f;
        return 0;
    });
    setFrameModes(2, 2);
    // The conversion result only selects the picture when the pitched map has been moved away from
    // the car; a following map uses a fixed picture. The fixed answer of 95 must therefore give
    // index 8 for both headings.
    moveAway();
    g_pstLocCar->bFixValid = 0;
    for (const float d : {30.0f, 200.0f}) {
        tagGMAPCARINFO car{};
        car.fDirection = d;
        uint32_t id = 0;
        MAPPUB_GetMapCarID(nullptr, 0, &car, &id, nullptr);
        EXPECT_EQ(id, 0x01040001u + 8);
    }
    // The headings are converted as 90 - 30 = 60 and 90 - 200 = -110, which wraps to 250.
    EXPECT_EQ(asked, (std::vector<float>{60.0f, 250.0f}));
}

// Thirty-two pictures cover the circle in steps of 11.25 degrees and the index is rounded down, so
// 11.24 is still 0. 360 would give 32 and 400 would give 35, both held at 31 to stay within the
// picture set. Negative angles and NaN give 0; NaN needs its own care because converting it to an
// integer is undefined in C++.
TEST_F(MapCarTest, DirectionIndexIsClampedToThirtyTwoPictures)
{
    const std::pair<float, int32_t> rows[] = {{0, 0},    {11.24f, 0}, {11.25f, 1}, {95, 8},     {90, 8},
                                              {359.9f, 31}, {360, 31}, {400, 31},  {-5, 0},     {NAN, 0}};
    for (const auto &[angle, index] : rows) {
        EXPECT_EQ(MAPPUB_GetCarDirIndex(angle), index) << angle;
    }
}

// In north up the result is 270 minus the degrees, wrapped into 0 to 359: 359 gives -89 and so
// 271. Whole turns drop out, so 720 acts like 0. A negative input is treated as 0, which gives 270
// and not 275 for -5. The other two modes return 0 whatever the input.
TEST_F(MapCarTest, GpsArrowAngleOnlyInNorthUp)
{
    struct Row {
        int32_t mode, degrees, angle;
    };
    const Row rows[] = {{0, 0, 270},   {0, 90, 180}, {0, 270, 0}, {0, 359, 271}, {0, -5, 270},
                        {0, 720, 270}, {1, 0, 0},    {1, 90, 0},  {2, 45, 0}};
    for (const Row &r : rows) {
        setFrameModes(r.mode, r.mode);
        EXPECT_EQ(MAPPUB_GetIndexFromAngle(r.degrees), r.angle) << r.mode << "/" << r.degrees;
    }
}

// Kind 3 counts from picture 0x01010009 and kind 4 from 0x01040001. The results tell two failures
// apart: 3 means the index is acceptable but no bitmap is loaded, 1 means the request itself is
// refused, as with index 5 for kind 4, index -1 or kind 0. In both cases the output stays null.
TEST_F(MapCarTest, HostCarPicturesByKindAndIndex)
{
    tagGBITMAP flat{};
    tagGBITMAP pitched{};
    fake::setBitmap(0x01010009 + 4, &flat);
    fake::setBitmap(0x01040001 + 2, &pitched);
    struct Row {
        int32_t kind, index, result;
        const tagGBITMAP *bitmap;
    };
    const Row rows[] = {{3, 4, 0, &flat}, {4, 2, 0, &pitched}, {3, 0, 3, nullptr}, {4, 5, 1, nullptr},
                        {3, -1, 1, nullptr}, {0, 1, 1, nullptr}};
    for (const Row &r : rows) {
        tagGIMAGEREQUEST request{r.kind, 0, {r.index, 0}};
        tagGBITMAP *bitmap = nullptr;
        EXPECT_EQ(MAPPUB_GetCarImage(&request, &bitmap), r.result) << r.kind << "/" << r.index;
        EXPECT_EQ(bitmap, r.bitmap);
    }
    tagGBITMAP *bitmap = nullptr;
    EXPECT_EQ(MAPPUB_GetCarImage(nullptr, &bitmap), 1);
}

/* ---- Perspective ---------------------------------------------------------------------- */

TEST_F(MapCarTest, LabelSizeFactorOfThePitchedOpenGLView)
{
    tagGMAPOBJINFO state{};
    state.nHorizonRow = 40;
    state.fFarRate = 0.5f;
    state.fNearRate = 2.0f;
    state.stScreenRect = {0, 0, 479, 319};
    // The factor is measured from the row where the map centre appears, which the call gets
    // through pub_ConvertCoord, so the suite sets it here to 200.
    screen_[0] = 240;
    screen_[1] = 200;  // the centre's row
    struct Row {
        int32_t gl, frame, eff, mode2;
        float row, rate;
    };
    // Above the centre the factor runs from the far rate at the horizon to 1 at the centre: row
    // 120 is halfway from 40 to 200, so 0.5 + 0.5 * 0.5 = 0.75. Row 300 lies 100 rows below the
    // centre and 260 below the horizon; with 1.5 between the two rates that gives about 1.577.
    // Flat views and drawing without OpenGL keep 1.
    const Row rows[] = {
        {1, 2, 2, 0, 120, 0.75f},  {1, 2, 2, 0, 300, 1.0f + 100.0f / 260.0f * 1.5f}, {1, 2, 2, 0, 200, 1.0f},
        {1, 2, 2, 0, 40, 0.5f},    {0, 2, 2, 0, 120, 1.0f},  {1, 0, 0, 0, 120, 1.0f},
        {1, 0, 2, 1, 120, 0.75f},  {1, 2, 0, 1, 120, 1.0f},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(::testing::Message() << "gl " << r.gl << " modes " << r.frame << "/" << r.eff << " row " << r.row);
        g_pstPub->stState.bOpenGL = r.gl;
        setFrameModes(r.frame, r.eff);
        setParam(G_MAP_MODE2, r.mode2);
        EXPECT_NEAR(MAPPUB_GetRate(nullptr, &state, r.row), r.rate, 1e-5);
    }
    // Without a map state there is nothing to scale by, so the neutral factor 1 is returned.
    EXPECT_FLOAT_EQ(MAPPUB_GetRate(nullptr, nullptr, 10), 1.0f);
}

/* ---- Start-up position ------------------------------------------------------------------ */

TEST_F(MapCarTest, OriginPlacesTheCarAndRecordsItsArea)
{
    std::vector<std::string> started;
    fake::setHook("loc_Init", [&started](const fake::Call &call) {
        const int32_t *start = ptrArg<int32_t>(call, 1);
        float heading = 0;
        // The heading is a float stored in the fifth 32-bit slot of the start block. Copying its
        // bytes reads it correctly, where reading the slot as an integer would give the bit
        // pattern.
        std::memcpy(&heading, start + 4, sizeof(heading));
        started.push_back(call.args.at(0) + ":" + std::to_string(start[1]) + "," + std::to_string(start[2]) + "," +
                          std::to_string(static_cast<int32_t>(heading)));
        return 0;
    });
    // Static, because the hook hands out its address and the caller reads the code after the hook
    // has returned. It also lets the lambda use it without a capture.
    static const tagGADMINCODE code{156, 440104};
    fake::setHook("dbl_GetAdmincode", [](const fake::Call &call) {
        auto *request = ptrArg<tagDBADCODEREQUEST>(call, 2);
        request->nCount = 1;
        request->pstCodes = &code;
        return 1;
    });
    setParam(G_LOC_MODE, 2);
    int32_t point[2] = {11950000, 57710000};
    // Starting the view may already have made such calls, so the counts are taken first and only
    // the differences are checked.
    const int32_t moves = fake::callCount("pub_MoveMap");
    const int32_t told = fake::callCount("dbl_SetCurPos");
    const int32_t binds = fake::callCount("map_GetBindRoad");
    MAPPUB_SetOriginCCP(point, 135);
    // The kernel counts from east, counter-clockwise: 135 (south-east) is 315.
    EXPECT_EQ(started, (std::vector<std::string>{"2:11950000,57710000,315"}));
    EXPECT_EQ(g_pstLocCar->stCoord.x, 11950000);
    EXPECT_EQ(g_pstLocCar->stCoord.y, 57710000);
    EXPECT_FLOAT_EQ(g_pstLocCar->fDirection, 315.0f);
    EXPECT_EQ(g_pstPub->stState.lAreaCode, 440104);
    EXPECT_EQ(fake::callCount("pub_MoveMap"), moves + 1);
    EXPECT_EQ(fake::callCount("dbl_SetCurPos"), told + 1);
    EXPECT_EQ(fake::callCount("map_GetBindRoad"), binds);  // no road search here
    // A null point must be ignored; the unchanged count shows that the map was not moved a second
    // time.
    MAPPUB_SetOriginCCP(nullptr, 0);
    EXPECT_EQ(fake::callCount("pub_MoveMap"), moves + 1);
}

/* ---- Lanes ---------------------------------------------------------------------------------- */

class MapCarLanesTest : public MapCarTest {
protected:
    void SetUp() override
    {
        MapCarTest::SetUp();
        // Stands in for the road database: it looks up lanes_ by object id and direction and
        // ignores area and mesh. reads_ goes up before the lookup, so failed reads are counted as
        // well.
        fake::setHook("dbl_GetRoadAttr", [this](const fake::Call &call) {
            const auto *id = ptrArg<const tagGVAEOBJECTID>(call, 0);
            const int32_t direction = std::stoi(call.args.at(1));
            auto *attr = ptrArg<tagDBROADATTR>(call, 2);
            ++reads_;
            auto it = lanes_.find({id->unObjectID, direction});
            if (it == lanes_.end()) {
                // The cast gives both return statements the same type, which a lambda without a
                // declared return type requires.
                return static_cast<int32_t>(GD_ERR_FAILED);
            }
            // Clearing the record first means that the slots after the last lane are zero, and a
            // zero is what ends a lane list.
            std::memset(attr, 0, sizeof(*attr));
            for (size_t i = 0; i < it->second.size() && i < GDB_MAX_LANES; ++i) {
                attr->ausLanes[i] = it->second[i];
            }
            return 0;
        });
    }
    // Fetches the lane list into a buffer four slots longer than the limit and filled with -7. The
    // first slot after the limit must still hold -7, which catches a write beyond the list. A
    // count of zero or less becomes an empty vector.
    std::vector<int16_t> lanesNow(int32_t source = 0)
    {
        int16_t out[GMAPCAR_MAX_LANES + 4];
        std::fill(std::begin(out), std::end(out), int16_t{-7});
        const int32_t n = MAPPUB_GetLanesObj(out, source);
        EXPECT_EQ(out[GMAPCAR_MAX_LANES], -7) << "written past the lane list";
        return n > 0 ? std::vector<int16_t>(out, out + n) : std::vector<int16_t>{};
    }
    // Keyed by object id and direction. A missing key makes the read fail, while an empty vector
    // is a successful read of a road without lanes.
    std::map<std::pair<uint32_t, int32_t>, std::vector<uint16_t>> lanes_;
    int32_t reads_ = 0;
};

// The cache is keyed by road and direction, so a repeated question must not reach the database
// again. reads_ is checked next to the lanes because the lists alone would look the same with or
// without a cache.
TEST_F(MapCarLanesTest, LanesOfTheCarsRoadAreReadOnceAndCached)
{
    lanes_[{11, 0}] = {1, 2, 2, 4};
    lanes_[{11, 1}] = {4, 1};
    g_pstLocCar->stRoadID = roadId(7, 500, 11);
    g_pstLocCar->lRoadDir = 0;
    EXPECT_EQ(lanesNow(), (std::vector<int16_t>{1, 2, 2, 4}));
    EXPECT_EQ(lanesNow(), (std::vector<int16_t>{1, 2, 2, 4}));
    EXPECT_EQ(reads_, 1);
    g_pstLocCar->lRoadDir = 1;  // the other direction is another cache entry
    EXPECT_EQ(lanesNow(), (std::vector<int16_t>{4, 1}));
    EXPECT_EQ(reads_, 2);
    // The route's next road has no lanes without guidance.
    EXPECT_TRUE(lanesNow(GMAPCAR_LANES_SOURCE_ROUTE).empty());
    EXPECT_EQ(MAPPUB_GetLanesObj(nullptr, 0), 0);
}

// A zero ends the list even when more values follow, so 1, 2, 0, 4 gives two lanes. Sixteen lanes
// are cut to fifteen, and a road whose read succeeds with no lanes gives an empty list.
TEST_F(MapCarLanesTest, LaneListsEndAtZeroAndHoldFifteen)
{
    lanes_[{21, 0}] = {1, 2, 0, 4};
    lanes_[{22, 0}] = std::vector<uint16_t>(16, 2);
    lanes_[{23, 0}] = {};
    g_pstLocCar->lRoadDir = 0;
    g_pstLocCar->stRoadID = roadId(7, 500, 21);
    EXPECT_EQ(lanesNow(), (std::vector<int16_t>{1, 2}));
    g_pstLocCar->stRoadID = roadId(7, 500, 22);
    EXPECT_EQ(lanesNow(), std::vector<int16_t>(15, 2));
    g_pstLocCar->stRoadID = roadId(7, 500, 23);
    EXPECT_TRUE(lanesNow().empty());
}

TEST_F(MapCarLanesTest, SecondRoadAndIncompleteIds)
{
    lanes_[{31, 0}] = {8, 1};
    lanes_[{32, 1}] = {2, 2, 4};
    // Object 30 has no entry, so reading the first road fails and the second road is tried with
    // its own direction, lRoadDir2. Using lRoadDir there would look for direction 0 and find
    // nothing.
    g_pstLocCar->stRoadID = roadId(7, 500, 30);  // no lanes
    g_pstLocCar->lRoadDir = 0;
    g_pstLocCar->stRoadID2 = roadId(7, 500, 32);
    g_pstLocCar->lRoadDir2 = 1;
    EXPECT_EQ(lanesNow(), (std::vector<int16_t>{2, 2, 4}));
    // Ids without mesh, object or area are not read.
    reads_ = 0;
    g_pstLocCar->stRoadID = roadId(7, 0, 31);
    g_pstLocCar->stRoadID2 = roadId(0, 500, 31);
    EXPECT_TRUE(lanesNow().empty());
    // Failed reads are counted too, so zero shows that neither id was passed to the database at
    // all. An empty list alone would not prove that.
    EXPECT_EQ(reads_, 0);
}

// Without a fix the cached road is reused: read again once when it changed
// since the previous call, then from the cache.
TEST_F(MapCarLanesTest, WithoutAFixTheCachedRoadIsReused)
{
    lanes_[{41, 0}] = {1, 4};
    g_pstLocCar->stRoadID = roadId(7, 500, 41);
    g_pstLocCar->lRoadDir = 0;
    EXPECT_EQ(lanesNow(), (std::vector<int16_t>{1, 4}));
    EXPECT_EQ(reads_, 1);
    g_pstLocCar->bFixValid = 0;
    g_pstLocCar->stRoadID = roadId(7, 500, 99);  // the kernel's road is not used
    EXPECT_EQ(lanesNow(), (std::vector<int16_t>{1, 4}));
    // The changed kernel id only triggers one more read, and that read is for the cached road 41.
    // Road 99 has no lanes here, so using it would give an empty list. As the id then stays the
    // same, the next two calls leave the count at 2.
    EXPECT_EQ(reads_, 2);
    EXPECT_EQ(lanesNow(), (std::vector<int16_t>{1, 4}));
    EXPECT_EQ(lanesNow(), (std::vector<int16_t>{1, 4}));
    EXPECT_EQ(reads_, 2);
}

// At start the road under the stored car position (within 500 m) becomes
// the cached road.
TEST_F(MapCarLanesTest, StartUpBindsTheCachedRoad)
{
    lanes_[{51, 0}] = {2, 2, 2};
    // Static, because the hook passes its address out through argument 10 and the caller reads it
    // afterwards. It also lets the test change the distance between the two start-ups.
    static tagVMBINDROADINFO bound{};
    bound.stLinkID = roadId(7, 500, 51);
    bound.lDistance = 120;
    fake::setHook("map_GetBindRoad", [](const fake::Call &call) {
        *ptrArg<void *>(call, 10) = &bound;
        return 1;
    });
    // With no fix the lanes can only come from the cached road, so the list shows directly whether
    // the binding was taken.
    g_pstLocCar->bFixValid = 0;
    MAPPUB_InitGps();
    EXPECT_EQ(lanesNow(), (std::vector<int16_t>{2, 2, 2}));
    // One metre over the limit. The empty list shows that the second start-up also drops the road
    // bound by the first.
    bound.lDistance = 501;
    MAPPUB_InitGps();
    EXPECT_TRUE(lanesNow().empty());
}

/* ---- Area announcement --------------------------------------------------------------------------- */

class MapCarAreaTest : public MapCarTest {
protected:
    // Builds on the car fixture and replaces the area lookup with arithmetic on x, so a test picks
    // a district simply by choosing a position. At x 11961000 the district is 11961 and the city
    // 1196.
    void SetUp() override
    {
        MapCarTest::SetUp();
        setParam(G_SOUND_CROSSAREA, 1);
        setParam(G_SOUND_CROSSAREA2, 0);
        // The district of a point is its x / 1000; the city (level 3) x / 10000.
        fake::setHook("dbl_GetAdmincode", [this](const fake::Call &call) {
            const auto *point = ptrArg<const tagGCOORD>(call, 1);
            auto *request = ptrArg<tagDBADCODEREQUEST>(call, 2);
            if (point->x <= 0) {
                return static_cast<int32_t>(GD_ERR_FAILED);
            }
            // The answer is kept in a fixture member because the request receives only its
            // address, which must outlive the hook.
            code_ = {156, request->lLevel == 4 ? point->x / 1000 : point->x / 10000};
            request->nCount = 1;
            request->pstCodes = &code_;
            return 1;
        });
        fake::setHook("poi_GetAdareaExtraInfo", [](const fake::Call &call) {
            const int32_t code = std::stoi(call.args.at(0));
            auto *info = ptrArg<tagGADAREAINFOEX>(call, 2);
            std::memset(info, 0, sizeof(*info));
            info->lAdminCode = code;
            // Copies the characters without a closing zero; the memset above has already cleared
            // the record, so each name ends by itself.
            auto put = [](GCHAR *to, const std::string &s) {
                for (size_t i = 0; i < s.size(); ++i) to[i] = static_cast<GCHAR>(s[i]);
            };
            put(info->szProvName, "P" + std::to_string(code));
            // The last digit of the code decides which names exist: 0 to 4 have city and district,
            // 5 to 8 only the city, and 9 neither. A test chooses a naming case by choosing the
            // code, such as 11966 for a missing district.
            if (code % 10 != 9) put(info->szCityName, "C" + std::to_string(code));
            if (code % 10 < 5) put(info->szTownName, "D" + std::to_string(code));
            return 0;
        });
    }
    // One position update at x: the result and the text.
    std::pair<int32_t, std::string> update(int32_t x)
    {
        g_pstLocCar->stCoord = {x, 57700000};
        GCHAR text[GMAPCAR_AREA_TEXT_LEN];
        // The filler shows where nothing was written. Reading stops at a zero or at '#', so an
        // untouched buffer and an empty text both come back as an empty string.
        std::fill(std::begin(text), std::end(text), GCHAR{'#'});
        const int32_t result = MAPPUB_GetCrossAreaSound(text);
        std::string out;
        for (int32_t i = 0; i < GMAPCAR_AREA_TEXT_LEN && text[i] != 0 && text[i] != '#'; ++i) {
            out.push_back(static_cast<char>(text[i]));
        }
        return {result, out};
    }
    // The fixed text that comes before the area names, read from the language table so that the
    // expected strings do not depend on its wording. Characters are narrowed in the same way as in
    // update(), so the two sides stay comparable.
    static std::string lead()
    {
        std::string out;
        const GCHAR *s = GSTR_GetString(1);
        for (int32_t i = 0; s != nullptr && s[i] != 0; ++i) out.push_back(static_cast<char>(s[i]));
        return out;
    }
    tagGADMINCODE code_{};
};

// Follows one drive through the announcement's whole state: the quiet start phase, the first
// change and the waiting time. The steps build on each other, because the stored area code and the
// counters carry over from one update to the next.
TEST_F(MapCarAreaTest, StartAreaIsSilentThenEachChangeOnceThenACoolDown)
{
    // Four updates in the start area say nothing; the fifth stores it silently.
    for (int32_t i = 1; i <= 4; ++i) {
        EXPECT_EQ(update(11961000), std::make_pair(1, std::string())) << i;
        EXPECT_EQ(g_pstPub->stState.bFirstAreaPending, 1) << i;
    }
    EXPECT_EQ(update(11961000), std::make_pair(1, std::string()));
    EXPECT_EQ(g_pstPub->stState.bFirstAreaPending, 0);
    EXPECT_EQ(g_pstPub->stState.lAreaCode, 11961);
    // Still district 11961, since 11961500 / 1000 rounds down, so moving within an area says
    // nothing.
    EXPECT_EQ(update(11961500), std::make_pair(1, std::string()));
    // The next area is announced once: city and district.
    EXPECT_EQ(update(11962000), std::make_pair(1, lead() + "C11962D11962"));
    // This silent update is also the first of the 1,200 that must pass, which is why the loop
    // below starts at 2.
    EXPECT_EQ(update(11962000), std::make_pair(1, std::string()));
    // A further change waits for 1,200 updates after the announcement.
    for (int32_t i = 2; i <= 1200; ++i) {
        // ASSERT stops at the first wrong update and so avoids repeating the same failure more
        // than a thousand times.
        ASSERT_EQ(update(11963000), std::make_pair(1, std::string())) << i;
    }
    EXPECT_EQ(update(11963000), std::make_pair(1, lead() + "C11963D11963"));
    EXPECT_EQ(update(11963000), std::make_pair(1, std::string()));
}

TEST_F(MapCarAreaTest, NamesLevelsAndSilentCases)
{
    tagGMAPPUBSTATE &st = g_pstPub->stState;
    // Skips the start phase, and code 1 differs from each code used below, so the first update
    // counts as a change of area.
    st.bFirstAreaPending = 0;
    st.lAreaCode = 1;
    // Without a district name: province and city.
    EXPECT_EQ(update(11966000), std::make_pair(1, lead() + "P11966C11966"));
    // Lifts the waiting time by hand; otherwise 1,200 updates would have to run before each next
    // case.
    st.bAnnounceAllowed = 1;
    // Neither city nor district: nothing said, the area is still taken.
    EXPECT_EQ(update(11969000), std::make_pair(0, std::string()));
    EXPECT_EQ(st.lAreaCode, 11969);
    st.bAnnounceAllowed = 1;
    // City level: province and city of the city code.
    setParam(G_SOUND_CROSSAREA2, 1);
    // At city level the lookup divides by 10000, giving 1197. Its last digit is 7, so the names
    // are province and city.
    EXPECT_EQ(update(11970000), std::make_pair(1, lead() + "P1197C1197"));
    st.bAnnounceAllowed = 1;
    // With the value 2 the change from city 1197 to 1198 passes without any text, although
    // announcing is allowed.
    setParam(G_SOUND_CROSSAREA2, 2);
    EXPECT_EQ(update(11980000), std::make_pair(1, std::string()));
    setParam(G_SOUND_CROSSAREA2, 0);
    // No area under the car.
    EXPECT_EQ(update(-5), std::make_pair(0, std::string()));
    // No fix, or the notice switched off: nothing looked up.
    const int32_t asked = fake::callCount("dbl_GetAdmincode");
    // The two switches are tested one at a time, with the fix restored in between. The unchanged
    // lookup count shows that each of them stops the work before the database is asked.
    g_pstLocCar->bFixValid = 0;
    EXPECT_EQ(update(11990000).first, 1);
    g_pstLocCar->bFixValid = 1;
    setParam(G_SOUND_CROSSAREA, 0);
    EXPECT_EQ(update(11990000).first, 1);
    EXPECT_EQ(fake::callCount("dbl_GetAdmincode"), asked);
    EXPECT_EQ(MAPPUB_GetCrossAreaSound(nullptr), 1);
}

}  // namespace
}  // namespace navi::test

// The scene's map-to-screen conversion as this suite scripts it (replaces
// the harness's geometry).
extern "C" int32_t pub_ConvertCoord(void *mapObj, int32_t kind, int32_t *mapX, int32_t *mapY, float *screenX,
                                    float *screenY)
{
    // The call is recorded like those of the generated fakes, so tests can count it, although the
    // function is written out by hand here.
    navi::fake::record("pub_ConvertCoord", {navi::fake::argPtr(mapObj), navi::fake::arg(kind)});
    // The map coordinates are only checked for null and never read, so the answer does not depend
    // on the point asked for. A missing pointer gives -1 whatever result the test has scripted.
    if (mapX == nullptr || mapY == nullptr || screenX == nullptr || screenY == nullptr) {
        return -1;
    }
    // Other kinds leave the outputs as the caller set them but still return the scripted result.
    if (kind == 1) {
        *screenX = navi::test::s_screen[0];
        *screenY = navi::test::s_screen[1];
    }
    return navi::test::s_convertResult;
}
