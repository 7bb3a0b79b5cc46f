// The painter's layer order of every view type against the recipes of the
// draw order, with the display lists scripted: city traffic placement,
// buildings and their passes, route or none, the level thresholds, the
// junction zoom view after the main and journey-demo views, background-only
// views, overview pictures moved into their rectangles, and message 1025.
#include <algorithm>
#include <cstring>

#include "Engine/frame/business/gmap.h"
#include "Engine/frame/config/gparam.h"
#include "Engine/frame/middle/vmmid.h"
#include "Engine/map/view/mapdata.h"
#include "Engine/map/view/mappub.h"
#include "Engine/map/view/mapview.h"
#include "mek_forward_targets.h"
#include "tests/fakes/fake_modules.h"
#include "tests/mapview/mapview_harness.h"

namespace navi::test {
namespace {

using Calls = std::vector<std::string>;

// Starts the map view, asks for frames through GMAP_ShowMapView and compares the texts of the
// recorded painter calls with expected lists, so a missing, extra or misplaced layer shows up as a
// difference. A test first scripts what the frame depends on (scale, parameters, routes, pass
// results), then calls show, then reads the posted messages with takeMessages. The scripted state
// lives in shared globals and in SceneFake, so it carries over from one show to the next within a
// test.
class DrawOrderTest : public MapViewTest {
protected:
    void SetUp() override
    {
        // The base fixture is set up before the map view starts, and the main object is fetched
        // last because it comes from the started view. A failed ASSERT in SetUp makes GoogleTest
        // skip the test body, so the tests can use mainObject_ without a null check.
        MapViewTest::SetUp();
        ASSERT_EQ(startMapView(), 0);
        mainObject_ = MAPDATA_GetMainObject();
        ASSERT_NE(mainObject_, nullptr);
    }
    // The main view at a scale value.
    void setScale(float scaleValue) { SceneFake::get().objects[mainObject_].scaleValue = scaleValue; }
    // Shows a view and returns what the painter did.
    Calls show(int32_t type, void *view = nullptr)
    {
        // The mark is taken before the request, so calls logged by start-up or by earlier frames
        // stay out of the returned list. The return value of GMAP_ShowMapView is dropped here;
        // tests that need the result read it from message 1025.
        const size_t mark = logSize();
        GMAP_ShowMapView(view, type);
        return callTexts(mark, isPainterCall);
    }
    // Returns the index of the first call that begins with the prefix, or -1. A bare name also
    // matches longer names: "MAPROUTE_DrawRoute" finds MAPROUTE_DrawRouteArrow and
    // MAPROUTE_DrawRoutePoint too, so add the opening bracket or the arguments where one exact
    // drawer is meant.
    static long indexOf(const Calls &calls, const std::string &prefix)
    {
        for (size_t i = 0; i < calls.size(); ++i) {
            // Searching backwards from position 0 can match at the start of the text alone, which
            // makes rfind a prefix test.
            if (calls[i].rfind(prefix, 0) == 0) {
                return static_cast<long>(i);
            }
        }
        return -1;
    }
    // Filters the list down to calls with one of the given prefixes, keeping their order and
    // repeats, so a test can check the relative order of a few layers without listing the whole
    // recipe.
    static Calls only(const Calls &calls, std::initializer_list<const char *> prefixes)
    {
        Calls out;
        for (const std::string &c : calls) {
            for (const char *p : prefixes) {
                if (c.rfind(p, 0) == 0) {
                    out.push_back(c);
                    // Stops at the first matching prefix; a call that fits two prefixes would
                    // otherwise be added twice.
                    break;
                }
            }
        }
        return out;
    }
    // Key of the main view's entry in SceneFake's object table. The fixture does not own it.
    void *mainObject_ = nullptr;
};

// The main view at level 10 without a route: the recipe step by step, then
// the junction zoom view's pass (nothing to show: opened and closed).
TEST_F(DrawOrderTest, MainMapWithoutRouteFollowsItsRecipe)
{
    setScale(200.0f);
    // Pointer arguments are logged as ptr or null, so the texts are the same from run to run,
    // while numbers are compared exactly. The whole list has to match, including the second
    // viewport call before the panels.
    const Calls expected = {
        "MAPAREA_DrawBackground()",
        "GGI_SetViewPort(0, 0, 80, 48)",
        "MAPAREA_DrawAreaTile(ptr, ptr, 1)",
        "MAPROAD_DrawRiverTile(ptr, 1)",
        "MAPROAD_DrawRoadTile(ptr, ptr, 1)",
        "MAPROAD_DrawArrow(ptr, ptr, 1)",
        "MAPCTRL_SetMapColorGray(0)",
        "MAPTMC_DrawCityTMCTile(null, 0)",
        "MAPBUS_DrawBusLine(ptr, null, 1)",
        "MAPCTRL_SetMapColorGray(1)",
        "MAPPOINT_DrawRoadNameText(ptr, ptr, 1)",
        "MAPELE_DrawSky(ptr)",
        "MAPPOINT_DrawPoint(ptr, ptr, 2)",
        "MAPMIS_Drawfavorite(ptr, null, 0)",
        "MAPTFB_DrawTrafficBoardIcon(ptr, null)",
        "MAPTIR_DrawTIRIcon(ptr, null)",
        "MAPROUTE_DrawJourneyPoint(ptr, 0)",
        "MAPTMC_DrawTMCEvent(ptr)",
        "MAPSAFE_DrawSafeDrive(ptr)",
        "MAPBUS_DrawBusInfo(ptr, null, 1)",
        "MAPELE_DrawViewPoint(ptr)",
        "MAPELE_DrawLineToMapCenter(ptr)",
        "MAPELE_DrawLineToDest(ptr)",
        "MAPELE_DrawPositioningAccuracy(ptr, ptr, ptr, 0, 0)",
        "MAPELE_DrawCompassElements(ptr, ptr)",
        "MAPELE_DrawCar_Model(ptr, ptr, 1)",
        "MAPELE_DrawCursor(ptr)",
        "MAPELE_DrawUserElement(ptr)",
        "GGI_SetViewPort(0, 0, 80, 48)",
        "MAPTFB_DrawTrafficBoardPic(ptr, null)",
        "MAPGUD_DrawLane(ptr)",
        "GGI_EndPaint(0)",
        "GGI_BeginPaint(3)",
        "GGI_EndPaint(3)",
    };
    EXPECT_EQ(show(0), expected);
    // The third field carries the frame's result: 0 here, and 9, 6 or -1 in the tests below whose
    // frame is not drawn. The second field is 0 for all the view types tested here.
    EXPECT_EQ(takeMessages(), (std::vector<Message>{{1025, 0, 0}}));
}

TEST_F(DrawOrderTest, MainMapWithRouteDrawsTheRouteLayersInColourAndThePanels)
{
    setScale(200.0f);
    // This count alone separates the scene from the previous test, so the added route layers come
    // from it.
    g_pstViewData->lRouteCount = 1;
    const Calls calls = show(0);
    // Both gray switches are kept in the filter on purpose: they show that the route, its traffic,
    // the direction marks and the arrows fall between gray off and gray on, while the points and
    // panels come after colour is switched back.
    const Calls route = only(calls, {"MAPCTRL_SetMapColorGray", "MAPROUTE_", "MAPTMC_DrawRouteTraffic", "MAPGUD_",
                                     "MAPTMC_DrawCityTMCTile"});
    EXPECT_EQ(route, (Calls{"MAPCTRL_SetMapColorGray(0)", "MAPTMC_DrawCityTMCTile(null, 0)",
                            "MAPROUTE_DrawRoute(ptr, ptr, 1, 1)", "MAPTMC_DrawRouteTraffic(0)",
                            "MAPROUTE_DrawDriveDir(ptr, ptr, 0)", "MAPROUTE_DrawRouteArrow(ptr, ptr, 1, 0, 0, 0)",
                            "MAPCTRL_SetMapColorGray(1)", "MAPROUTE_DrawJourneyPoint(ptr, 0)",
                            "MAPROUTE_DrawRoutePoint(ptr, ptr, 0)", "MAPGUD_DrawTrafEventOnPath(ptr, null, 0)",
                            "MAPGUD_DrawSignPost(ptr, ptr, 0)", "MAPGUD_DrawGuidePost(ptr, ptr, 0)",
                            "MAPGUD_DrawLane(ptr)"}));
}

// City traffic placement by scale level and G_MAP_CITY_TRAFFIC: under the
// roads with gray off around it, over the roads (after gray off), or none.
TEST_F(DrawOrderTest, CityTrafficIsPlacedByLevelAndSetting)
{
    // Under means the traffic call comes before the road tiles and is therefore painted over by
    // them; Over means it comes after them.
    enum Place { None, Under, Over };
    struct Row {
        float scale;   // level 4: 20000, 5: 10000, 8: 1000, 9: 500, 14: 15
        int32_t level;
        int32_t traffic;
        Place place;
    };
    // Setting 0 lets the level decide: nothing at 4, under the roads at 5 and 8, over them at 9
    // and 14. Setting 1 puts traffic over the roads at 5 and 9 but still draws none at 4. Setting
    // 2 draws none at either level tried.
    const Row rows[] = {
        {20000, 4, 0, None}, {20000, 4, 1, None}, {10000, 5, 0, Under}, {1000, 8, 0, Under}, {500, 9, 0, Over},
        {15, 14, 0, Over},   {10000, 5, 1, Over}, {500, 9, 1, Over},    {10000, 5, 2, None}, {500, 9, 2, None},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(testing::Message() << "level " << row.level << " traffic " << row.traffic);
        setScale(row.scale);
        setParam(G_MAP_CITY_TRAFFIC, row.traffic);
        const Calls calls = show(0);
        // Confirms that the scale really produced the level named in the row, so a change in the
        // scale table is not mistaken for a misplaced layer.
        ASSERT_EQ(g_pstViewData->lScaleLevel, row.level);
        const long traffic = indexOf(calls, "MAPTMC_DrawCityTMCTile");
        const long roads = indexOf(calls, "MAPROAD_DrawRoadTile");
        // Without this check a missing road layer, index -1, would let the Over comparison pass
        // for the wrong reason.
        ASSERT_GE(roads, 0);
        switch (row.place) {
        case None: EXPECT_EQ(traffic, -1); break;
        case Under:
            // An index above 0 is needed because the next checks read the call just before the
            // traffic.
            ASSERT_GT(traffic, 0);
            EXPECT_LT(traffic, roads);
            EXPECT_EQ(calls[traffic - 1], "MAPCTRL_SetMapColorGray(0)");
            EXPECT_EQ(calls[traffic + 1], "MAPCTRL_SetMapColorGray(1)");
            break;
        case Over:
            EXPECT_GT(traffic, roads);
            // The call after the traffic is not checked here, since the bus line is still drawn
            // before gray comes back, as the main recipe shows.
            EXPECT_EQ(calls[traffic - 1], "MAPCTRL_SetMapColorGray(0)");
            break;
        }
    }
}

// Favourites and board icons from level 6, incident icons from level 4.
TEST_F(DrawOrderTest, LevelThresholdsOfFavouritesBoardAndIncidentIcons)
{
    struct Row {
        float scale;
        int32_t level;
        bool favourites;
        bool incidents;
    };
    // Levels 5 and 6 sit on either side of the favourites threshold, and 3 and 4 on either side of
    // the one for incidents. The favourites flag also stands for the board icons, which share its
    // threshold.
    const Row rows[] = {{40000, 3, false, false}, {20000, 4, false, true}, {10000, 5, false, true},
                        {5000, 6, true, true}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.level);
        setScale(row.scale);
        const Calls calls = show(0);
        // Comparing presence with the flag tests both directions: the layer must appear at its
        // levels and must be absent below them.
        EXPECT_EQ(indexOf(calls, "MAPMIS_Drawfavorite") >= 0, row.favourites);
        EXPECT_EQ(indexOf(calls, "MAPTFB_DrawTrafficBoardIcon") >= 0, row.favourites);
        EXPECT_EQ(indexOf(calls, "MAPTIR_DrawTIRIcon") >= 0, row.incidents);
    }
}

// Buildings by G_MAP_SHOW_BLOCKS when the frame holds blocks, with the
// passes that open or fail to open; the model demo draws models at 1.
TEST_F(DrawOrderTest, BuildingsFollowTheSettingAndThePassesThatOpen)
{
    // pass2 and pass1 are the results scripted for opening those passes, with -1 meaning that the
    // pass does not open. The expected list holds the building calls and the begin and end calls
    // of passes 1 and 2.
    struct Row {
        int32_t blocks;
        int32_t pass2;
        int32_t pass1;
        int32_t view;
        Calls expected;
    };
    // Setting 2 draws coloured buildings in pass 2. If that pass does not open, the calls continue
    // as for setting 3: pass 2 is asked for again, then pass 1, which takes the plain buildings.
    // If setting 3 gets neither pass, the two attempts are all that is logged: no building is
    // drawn and no pass is closed.
    const Row rows[] = {
        {1, 0, 0, 0, {}},
        {1, 0, 0, 13, {"MAPBLDG_DrawModelsTile(ptr, ptr, 2)", "GGI_EndPaint(1)"}},
        {2, 0, 0, 0,
         {"GGI_BeginPaint(2)", "MAPBLDG_DrawBuilding_ColorTile(ptr, ptr, 2)", "MAPBLDG_DrawModelsTile(ptr, ptr, 2)",
          "GGI_EndPaint(2)"}},
        {2, -1, 0, 0,
         {"GGI_BeginPaint(2)", "GGI_BeginPaint(2)", "GGI_BeginPaint(1)", "MAPBLDG_DrawBuildingTile(ptr, ptr, 2)",
          "MAPBLDG_DrawModelsTile(ptr, ptr, 2)", "GGI_EndPaint(1)"}},
        {3, 0, 0, 0,
         {"GGI_BeginPaint(2)", "MAPBLDG_DrawBuildingTile(ptr, ptr, 2)", "MAPBLDG_DrawModelsTile(ptr, ptr, 2)",
          "GGI_EndPaint(2)"}},
        {3, -1, -1, 0, {"GGI_BeginPaint(2)", "GGI_BeginPaint(1)"}},
        {4, 0, 0, 0, {"MAPBLDG_DrawModelsTile(ptr, ptr, 2)", "GGI_EndPaint(1)"}},
    };
    // The frame must hold blocks or the building layers have nothing to draw. The count given here
    // comes back as the last argument of the building and ground area calls.
    SceneFake::get().lists.blocks = 2;
    // View 13 needs its object before the next line can look it up and set its scale.
    MAPDATA_CreateModelDemoMapObj();
    SceneFake::get().objects[MAPDATA_GetViewObject(13)].scaleValue = 200.0f;
    for (const Row &row : rows) {
        SCOPED_TRACE(testing::Message() << "blocks " << row.blocks << " view " << row.view);
        setParam(G_MAP_SHOW_BLOCKS, row.blocks);
        setPassResult(2, row.pass2);
        setPassResult(1, row.pass1);
        const Calls calls = show(row.view);
        // The pass numbers are spelled out because a shorter prefix would also let in pass 0 and
        // the junction zoom's pass 3.
        EXPECT_EQ(only(calls, {"MAPBLDG_", "GGI_BeginPaint(1)", "GGI_BeginPaint(2)", "GGI_EndPaint(1)",
                               "GGI_EndPaint(2)"}),
                  row.expected);
        // Checked for every row, so the ground areas must be drawn even when no building is, as
        // with setting 1 in the main view or when both passes fail.
        EXPECT_GE(indexOf(calls, "MAPAREA_DrawBlockAreaTile(ptr, 2)"), 0) << "block ground areas";
    }
}

// View 12 paints into its own pass only when the junction zoom exists, is
// enabled, is visible in this frame and the map is not moved; its viewport is
// the zoom rectangle flipped into bottom-up rows of the main rectangle.
TEST_F(DrawOrderTest, JunctionZoomViewAfterTheMainViewOnlyUnderItsConditions)
{
    setScale(200.0f);
    // The rectangle has inclusive edges in top-down rows; the viewport has exclusive ends in
    // bottom-up rows. In a view 48 rows high, columns 40 to 79 become 40 to 80, and rows 0 to 23
    // become 48 - 24 = 24 up to 48, hence the expected GGI_SetViewPort(40, 24, 80, 48).
    setZoomRect({40, 0, 79, 23});
    g_pstViewData->lRouteCount = 1;
    // The junction zoom data (made by its own preparation) has its object.
    ASSERT_EQ(pub_CreateMapObj(40, 24, 12, &g_pstViewData->apMapObj[12]), 0);
    struct Row {
        int32_t zoomExists;
        int32_t enabled;
        int32_t open;      // guidance's zoom-open flag: makes the frame's zoom visible
        bool moved;
        bool drawn;
    };
    // The first row meets every condition and each later row breaks exactly one, so a failure
    // points to the condition that is no longer respected.
    const Row rows[] = {{1, 3, 1, false, true}, {0, 3, 1, false, false}, {1, 0, 1, false, false},
                        {1, 3, 0, false, false}, {1, 3, 1, true, false}};
    for (const Row &row : rows) {
        SCOPED_TRACE(testing::Message() << row.zoomExists << row.enabled << row.open << row.moved);
        // Recorded arguments are texts, so the parameter number is compared as a string: "2" asks
        // whether the zoom exists, "1" whether it is open, and other parameters read 0. The row is
        // captured by copy because the hook stays installed after this round.
        fake::setHook("guide_GetParam", [row](const fake::Call &call) {
            return call.args.at(0) == "2" ? row.zoomExists : (call.args.at(0) == "1" ? row.open : 0);
        });
        MAPPARAM_SetVMMapParam(7, row.enabled);
        SceneObject &object = SceneFake::get().objects[mainObject_];
        // The map counts as not moved when the adjust point equals the object's centre, so the
        // centre is copied from the scene object; {1, 1} gives a point away from it.
        g_pstViewData->stAdjustPoint = row.moved ? tagGCOORD{1, 1} : tagGCOORD{object.centerX, object.centerY};
        const Calls calls = show(0);
        const long end0 = indexOf(calls, "GGI_EndPaint(0)");
        ASSERT_GE(end0, 0);
        // Keeps what follows the end of pass 0, so the main view's own viewport and lane calls
        // cannot be confused with those of the zoom pass.
        const Calls zoom(calls.begin() + end0 + 1, calls.end());
        if (row.drawn) {
            // After the zoom picture the viewport goes back to the full view, because the lane
            // panel that follows is placed in main view coordinates.
            EXPECT_EQ(zoom, (Calls{"GGI_BeginPaint(3)", "GGI_SetViewPort(40, 24, 80, 48)", "MAPGUD_ClrZoomMemBlock()",
                                   "MAPGUD_DrawZoom(ptr, ptr)", "GGI_SetViewPort(0, 0, 80, 48)",
                                   "MAPGUD_DrawLane(ptr)", "GGI_EndPaint(3)"}));
        } else {
            EXPECT_EQ(zoom, (Calls{"GGI_BeginPaint(3)", "GGI_EndPaint(3)"}));
        }
    }
}

TEST_F(DrawOrderTest, BackgroundOnlyViewsAndTheViewsWithoutZoom)
{
    // The painter is called directly here because a request through GMAP_ShowMapView stops view 2
    // at its preparation, as the check below shows.
    for (int32_t type : {2, 11}) {
        const size_t mark = logSize();
        EXPECT_EQ(VMMID_DrawMapView(nullptr, type), 0);
        EXPECT_EQ(callTexts(mark, isPainterCall), (Calls{"MAPAREA_DrawBackground()", "GGI_EndPaint(0)"}));
    }
    // View 2 is not prepared (9) and so not painted; no zoom view follows it.
    EXPECT_EQ(show(2), Calls{});
    // The preparation's result 9 reaches the host although nothing was painted. It is the sole
    // message, so the direct painter calls above posted none.
    EXPECT_EQ(takeMessages(), (std::vector<Message>{{1025, 0, 9}}));
}

// Overview pictures drawn at the origin are moved to their rectangle's
// top-left corner (software drawing).
TEST_F(DrawOrderTest, OverviewPicturesMoveIntoTheirRectangles)
{
    // This rectangle serves views 1, 3, 7 and 8. View 9 takes the journey screen and view 10 the
    // bus overview, and the three corners differ so that a mix-up puts the picture in the wrong
    // place.
    setRect(263, 10, 5, 79, 47);
    g_pstViewData->stJourneyScreen = {20, 8, 79, 47};
    g_pstPub->stState.stBusOverview = {30, 9, 79, 47};
    const tagGRECT busView = {30, 9, 79, 47};
    const tagGRECT busRect = {0, 0, 100, 100};
    // The two route values are mere handles that point to no real object. One of them has to be
    // the current route, since view 3 ends with result 6 without one.
    void *route = reinterpret_cast<void *>(0x1000);
    void *other = reinterpret_cast<void *>(0x2000);
    setGuideRoutes({route, other});
    fake::setGuideRoute(route);
    g_pstViewData->lSelTmcItem = 0;
    struct Row {
        int32_t type;
        int32_t x;
        int32_t y;
    };
    for (const Row row : {Row{1, 10, 5}, Row{3, 10, 5}, Row{7, 10, 5}, Row{8, 10, 5}, Row{9, 20, 8}, Row{10, 30, 9}}) {
        SCOPED_TRACE(row.type);
        if (row.type == 10) {
            // Other views' preparations release the bus object.
            MAPDATA_CreateBusMapObj(&busView, &busRect);
        }
        tagGBITMAP *fb = MAPPUB_GetBuffer();
        auto *px = reinterpret_cast<uint16_t *>(fb->pPixels);
        // The recording drawers leave the buffer alone, so two marked pixels at the origin act as
        // the finished picture. The buffer is cleared for each view so that marks moved by the
        // previous one cannot satisfy the checks.
        std::fill(px, px + fb->nWidth * fb->nHeight, 0);
        px[0] = 0x1234;
        px[1] = 0x5678;
        // Discards messages left from the set-up of this round, so the comparison below sees this
        // frame's message alone.
        takeMessages();
        GMAP_ShowMapView(nullptr, row.type);
        EXPECT_EQ(takeMessages(), (std::vector<Message>{{1025, 0, 0}}));
        EXPECT_EQ(px[0], 0) << "the origin is cleared";
        // For view 1 the corner (10, 5) in a buffer 80 pixels wide is index 5 * 80 + 10 = 410. The
        // second pixel must follow at 411, which shows that neighbours stay together in the row.
        EXPECT_EQ(px[row.y * fb->nWidth + row.x], 0x1234);
        EXPECT_EQ(px[row.y * fb->nWidth + row.x + 1], 0x5678);
    }
}

// A rectangle larger than what is left of the frame buffer right and below
// its corner moves only the block that fits (AddressSanitizer watches the
// rows); a GL frame is never moved.
TEST_F(DrawOrderTest, MovingIntoARectangleIsClippedToTheFrameBuffer)
{
    tagGBITMAP *fb = MAPPUB_GetBuffer();
    auto *px = reinterpret_cast<uint16_t *>(fb->pPixels);
    for (int32_t i = 0; i < fb->nWidth * fb->nHeight; ++i) {
        // Each pixel holds its own index, so a value found after the move tells where it came
        // from. The 80 x 48 = 3840 indices fit in 16 bits without repeating.
        px[i] = static_cast<uint16_t>(i);
    }
    // From corner (30, 10) there are 50 columns and 38 rows left in the 80 x 48 buffer, far less
    // than the rectangle asks for.
    const tagGRECT rect = {30, 10, 300, 400};
    ASSERT_EQ(MAPVIEW_BufferToBuffer(&rect), 0);
    // Pixel (x, y) of the old picture lands at (30 + x, 10 + y) when it fits.
    EXPECT_EQ(px[10 * 80 + 30], 0);
    // Old pixel (4, 3) held 3 * 80 + 4 = 244 and must now be at (34, 13).
    EXPECT_EQ(px[(10 + 3) * 80 + 30 + 4], 3 * 80 + 4);
    // The last pixel of the buffer comes from (49, 37), the last one of the 50 x 38 block that
    // fits: 37 * 80 + 49 = 3009.
    EXPECT_EQ(px[47 * 80 + 79], 37 * 80 + 49);
    EXPECT_EQ(px[9 * 80 + 79], 0) << "rows above the corner are cleared";
    g_pstPub->stState.bOpenGL = 1;
    // The software move above left 0 at the origin, so a fresh mark is needed; a move would clear
    // it again. With the GL flag set the call still returns 0.
    px[0] = 0x7777;
    ASSERT_EQ(MAPVIEW_BufferToBuffer(&rect), 0);
    EXPECT_EQ(px[0], 0x7777);
    // The flag lives in shared state, so it is put back before the fixture is torn down.
    g_pstPub->stState.bOpenGL = 0;
}

TEST_F(DrawOrderTest, MultiRouteViewWithoutCurrentRouteReturnsSixAndIsNotMoved)
{
    setRect(263, 10, 5, 79, 47);
    setGuideRoutes({reinterpret_cast<void *>(0x1000)});
    fake::setGuideRoute(nullptr);
    tagGBITMAP *fb = MAPPUB_GetBuffer();
    auto *px = reinterpret_cast<uint16_t *>(fb->pPixels);
    // Marks the origin, which a move into the rectangle at (10, 5) would clear. Finding the mark
    // intact afterwards shows that the failed view was not moved.
    px[0] = 0x1234;
    const Calls calls = show(3);
    EXPECT_EQ(takeMessages(), (std::vector<Message>{{1025, 0, 6}}));
    EXPECT_EQ(px[0], 0x1234);
    EXPECT_EQ(g_stRoute.bMultiRoute, 0) << "the next main map draws single-route colours";
    // The prefix also covers the route arrows and route points, so none of these layers may appear
    // either.
    EXPECT_EQ(indexOf(calls, "MAPROUTE_DrawRoute"), -1);
}

TEST_F(DrawOrderTest, NoLockDrawsNothingAndReportsFailure)
{
    setParam(G_MAP_NOLOCK, 1);
    EXPECT_EQ(show(0), Calls{});
    // The message is posted even when the frame could not start, with -1 as its result, so the
    // host still gets an answer to its request.
    EXPECT_EQ(takeMessages(), (std::vector<Message>{{1025, 0, -1}}));
}

// The views of every type 0-14 against the first layers of their recipes
// and where the picture ends.
TEST_F(DrawOrderTest, EveryViewTypeStartsWithItsRecipe)
{
    setScale(200.0f);
    setRect(263, 0, 0, 79, 47);
    void *route = reinterpret_cast<void *>(0x1000);
    setGuideRoutes({route, reinterpret_cast<void *>(0x2000)});
    fake::setGuideRoute(route);
    g_pstViewData->lRouteCount = 1;
    setParam(G_MAP_MULTIROUTE, 0);
    const tagGRECT busView = {0, 0, 79, 47};
    MAPDATA_CreateModelDemoMapObj();
    MAPDATA_CreateJourneyDemoMapObj();
    // Views 13 and 14 have scene objects of their own, so the scale set on the main view does not
    // reach them. Both objects are created above, before they are looked up here.
    SceneFake::get().objects[MAPDATA_GetViewObject(13)].scaleValue = 200.0f;
    SceneFake::get().objects[MAPDATA_GetViewObject(14)].scaleValue = 200.0f;
    struct Row {
        int32_t type;
        // Entries are prefixes: a bare name accepts any arguments, while an entry with arguments
        // pins them.
        Calls head;   // the first layers after the background and viewport
        const char *last;  // the last layer before pass 0 ends
    };
    // Types 0, 2, 11 and 12 are missing here because the tests above cover them. The argument of
    // MAPTMC_DrawRouteTraffic is the view type for 1, 3 and 8 but 0 for view 6. View 8 draws the
    // route twice, with 0 and then 1 as the last argument, and city traffic comes between the two.
    const Row rows[] = {
        {1, {"MAPAREA_DrawAreaTile", "MAPROAD_DrawRiverTile", "MAPROAD_DrawRoadTile", "MAPCTRL_SetMapColorGray(0)",
             "MAPTMC_DrawCityTMCTile", "MAPROUTE_DrawRoute(ptr, ptr, 1, 1)", "MAPTMC_DrawRouteTraffic(1)"},
         "MAPGUD_DrawMainRoad"},
        {3, {"MAPAREA_DrawAreaTile", "MAPROAD_DrawRiverTile", "MAPROAD_DrawRoadTile", "MAPCTRL_SetMapColorGray(0)",
             "MAPTMC_DrawCityTMCTile", "MAPROUTE_DrawRoute(ptr, ptr, 1, 1)", "MAPTMC_DrawRouteTraffic(3)"},
         "MAPGUD_DrawMainRoad"},
        {6, {"MAPAREA_DrawAreaTile", "MAPROAD_DrawRiverTile", "MAPROAD_DrawRoadTile", "MAPCTRL_SetMapColorGray(0)",
             "MAPTMC_DrawCityTMCTile", "MAPROUTE_DrawRoute(ptr, ptr, 1, 1)", "MAPTMC_DrawRouteTraffic(0)"},
         "MAPELE_DrawCar_Model"},
        {7, {"MAPAREA_DrawAreaTile", "MAPROAD_DrawRiverTile", "MAPROAD_DrawRoadTile", "MAPROUTE_DrawRoute(ptr, ptr, 1, 1)",
             "MAPROUTE_DrawDriveDir"},
         "MAPELE_DrawCar_Model"},
        {8, {"MAPAREA_DrawAreaTile", "MAPROAD_DrawRiverTile", "MAPROAD_DrawRoadTile", "MAPROUTE_DrawRoute(ptr, ptr, 1, 0)",
             "MAPROUTE_DrawDriveDir", "MAPROUTE_DrawRoutePoint", "MAPTMC_DrawCityTMCTile",
             "MAPROUTE_DrawRoute(ptr, ptr, 1, 1)", "MAPTMC_DrawRouteTraffic(8)"},
         "MAPGUD_DrawMainRoad"},
        {9, {"MAPAREA_DrawAreaTile", "MAPROAD_DrawRiverTile", "MAPROAD_DrawRoadTile", "MAPPOINT_DrawRoadNameText",
             "MAPPOINT_DrawPoint", "MAPROUTE_DrawJourneyPoint(ptr, 1)"},
         "MAPELE_DrawCar_Model"},
        {10, {"MAPAREA_DrawAreaTile", "MAPROAD_DrawRiverTile", "MAPROAD_DrawRoadTile", "MAPTMC_DrawCityTMCTile",
              "MAPBUS_DrawBusLine"},
         "MAPELE_DrawCar_Model"},
        {13, {"MAPAREA_DrawAreaTile", "MAPROAD_DrawRiverTile", "MAPROAD_DrawRoadTile", "MAPPOINT_DrawRoadNameText",
              "MAPELE_DrawSky", "MAPPOINT_DrawPoint"},
         "MAPPOINT_DrawPoint"},
        {14, {"MAPAREA_DrawAreaTile", "MAPROAD_DrawRiverTile", "MAPROAD_DrawRoadTile", "MAPROAD_DrawArrow",
              "MAPROUTE_DrawRoute(ptr, ptr, 1, 1)", "MAPPOINT_DrawRoadNameText"},
         "MAPGUD_DrawLane"},
        {4, {"MAPAREA_DrawAreaTile", "MAPROAD_DrawRiverTile", "MAPCTRL_SetMapColorGray(0)", "MAPTMC_DrawCityTMCTile",
             "MAPCTRL_SetMapColorGray(1)", "MAPROAD_DrawRoadTile"},
         "MAPGUD_DrawLane"},
        {5, {"MAPAREA_DrawAreaTile", "MAPROAD_DrawRiverTile", "MAPCTRL_SetMapColorGray(0)", "MAPTMC_DrawCityTMCTile",
             "MAPCTRL_SetMapColorGray(1)", "MAPROAD_DrawRoadTile"},
         "MAPGUD_DrawLane"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.type);
        // Objects the preparations of other views release or reset are made
        // just before their view.
        switch (row.type) {
        // Views 4 and 5 differ in how their object is made but share the scale that follows, which
        // has to be set after the creation because it belongs to the new object.
        case 4:
        case 5:
            row.type == 4 ? MAPDATA_CreatePOIMapObj() : MAPDATA_CreateSPMapObj();
            // Level 5 puts city traffic under the roads in these views.
            SceneFake::get().objects[MAPDATA_GetViewObject(row.type)].scaleValue = 10000.0f;
            break;
        case 6: MAPDATA_CreateViewCrossObj(0); break;
        case 10: MAPDATA_CreateBusMapObj(&busView, &busView); break;
        default: break;
        }
        const Calls calls = show(row.type);
        // The three extra calls are the background, the viewport and the end of pass 0. View 1 has
        // 7 head entries, so at least 10 calls are required and the loop below, which reads up to
        // index 8, stays inside the list.
        ASSERT_GE(calls.size(), row.head.size() + 3) << testing::PrintToString(calls);
        EXPECT_EQ(calls[0], "MAPAREA_DrawBackground()");
        EXPECT_EQ(calls[1].rfind("GGI_SetViewPort", 0), 0u);
        for (size_t i = 0; i < row.head.size(); ++i) {
            // Step i must be exactly call 2 + i, so a layer slipped in between two expected ones
            // fails here even if the order is otherwise right.
            EXPECT_EQ(calls[2 + i].rfind(row.head[i], 0), 0u) << "step " << i << ": " << calls[2 + i];
        }
        const long end0 = indexOf(calls, "GGI_EndPaint(0)");
        // The end of pass 0 must exist and have a call before it, since the next line reads that
        // call as the last layer.
        ASSERT_GT(end0, 0);
        EXPECT_EQ(calls[end0 - 1].rfind(row.last, 0), 0u) << calls[end0 - 1];
        const bool zoomFollows = row.type == 14;
        // A missing pass 3 gives -1, which is never above end0, so one comparison covers both the
        // views with a zoom pass and those without.
        EXPECT_EQ(indexOf(calls, "GGI_BeginPaint(3)") > end0, zoomFollows);
    }
}

}  // namespace
}  // namespace navi::test
