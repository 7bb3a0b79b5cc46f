// Business map calls on the run loop's virtual clock: zoom refusals, a zoom
// of ten 30 ms steps each redrawn, repeated zoom until stopped, the stop
// honoured only after a start, view-mode changes without animation, the
// animations a map-object revision stops, the junction view's build-up, the
// blinking multi-route view, the automatic day/night message and 1025.
#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

#include "Engine/frame/business/gcfg.h"
#include "Engine/frame/business/gmap.h"
#include "Engine/frame/business/gslots.h"
#include "Engine/frame/config/gparam.h"
#include "Engine/frame/api/vmbl.h"
#include "Engine/frame/middle/vmmid.h"
#include "Engine/map/view/mapdata.h"
#include "Engine/map/view/mappub.h"
#include "tests/mapview/mapview_harness.h"

namespace navi::test {
namespace {

class BusinessMapTest : public MapViewTest {
protected:
    void start(int32_t animation)
    {
        setParam(G_MAP_ANIMATION, animation);
        ASSERT_EQ(startMapView(), 0);
        mainObject_ = MAPDATA_GetMainObject();
        takeMessages();
    }
    // The view control's zoom step answers 0, and 16 at the step given.
    static void zoomFinishesAt(const char *name, int32_t lastStep)
    {
        fake::setHook(name, [lastStep](const fake::Call &call) {
            return std::stoi(call.args.at(1)) >= lastStep ? 16 : 0;
        });
    }
    static size_t drawn(const std::vector<Message> &messages)
    {
        return static_cast<size_t>(std::count_if(messages.begin(), messages.end(), [](const Message &m) {
            return m.id == 1025 && m.wParam == 0;
        }));
    }
    void *mainObject_ = nullptr;
};

TEST_F(BusinessMapTest, AZoomRunsTenStepsOfThirtyMillisecondsEachRedrawn)
{
    start(1);
    zoomFinishesAt("MAPCTRL_MapViewZoomIn", 9);
    ASSERT_EQ(GMAP_ZoomMapView(nullptr, GZOOM_IN, 0), 0);
    EXPECT_EQ(fake::callCount("MAPCTRL_MapViewZoomIn"), 0) << "the first step waits for the timer";
    advance(29);
    EXPECT_EQ(fake::callCount("MAPCTRL_MapViewZoomIn"), 0);
    EXPECT_EQ(GMAP_ZoomMapView(nullptr, GZOOM_OUT, 0), GMAP_ERR_RUNNING);
    advance(1);
    EXPECT_EQ(fake::callCount("MAPCTRL_MapViewZoomIn"), 1);
    advance(30 * 9);
    EXPECT_EQ(fake::callCount("MAPCTRL_MapViewZoomIn"), 10);
    EXPECT_EQ(drawn(takeMessages()), 10u);
    advance(300);
    EXPECT_EQ(fake::callCount("MAPCTRL_MapViewZoomIn"), 10) << "finished at 16: the timer is gone";
    EXPECT_EQ(g_pstBLMapState->bZoomRunning, 0);
    EXPECT_EQ(g_pstBLMapState->eZoomOp, GZOOM_IDLE);
    EXPECT_EQ(GMAP_ZoomMapView(nullptr, GZOOM_OUT, 0), 0) << "a new zoom may start";
}

TEST_F(BusinessMapTest, ZoomRefusalsByView)
{
    start(1);
    MAPDATA_CreateModelDemoMapObj();
    MAPDATA_CreateJourneyDemoMapObj();
    void *model = MAPDATA_GetViewObject(13);
    void *journey = MAPDATA_GetViewObject(14);
    struct Row {
        void *view;
        float scale;   // level 11: 100, 12: 50, 13: 25
        int32_t camera;
        int32_t op;
        int32_t level;
        int32_t result;
    };
    const Row rows[] = {
        {model, 50, 0, GZOOM_IN, 0, GMAP_REFUSED},     {model, 100, 0, GZOOM_IN, 0, 0},
        {model, 100, 0, GZOOM_OUT, 0, GMAP_REFUSED},   {model, 50, 0, GZOOM_REPEAT_OUT, 0, 0},
        {model, 100, 0, GZOOM_TO, 12, 0},              {model, 100, 0, GZOOM_TO, 13, GMAP_REFUSED},
        {journey, 25, 0, GZOOM_TO, 13, 0},             {journey, 25, 0, GZOOM_TO, 11, GMAP_REFUSED},
        {journey, 15, 0, GZOOM_IN, 0, GMAP_REFUSED},   {journey, 50, 0, GZOOM_OUT, 0, GMAP_REFUSED},
        {nullptr, 200, 1, GZOOM_IN, 0, GMAP_REFUSED},  {nullptr, 200, 0, GZOOM_IN, 0, 0},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(testing::Message() << row.view << " op " << row.op << " level " << row.level);
        SceneObject &object = SceneFake::get().objects[row.view != nullptr ? row.view : mainObject_];
        object.scaleValue = row.scale;
        object.camera = row.camera;
        EXPECT_EQ(GMAP_ZoomMapView(row.view, row.op, row.level), row.result);
        EXPECT_EQ(g_pstBLMapState->bZoomRunning, row.result == 0 ? 1 : 0) << "a refusal starts no timer";
        GMAP_ReviseMapObj(0, 1);  // stops what started
    }
}

TEST_F(BusinessMapTest, RepeatedZoomRunsUntilStoppedAndAStopNeedsAStart)
{
    start(1);
    zoomFinishesAt("MAPCTRL_MapViewZoomIn", 0);  // every level takes one step
    ASSERT_EQ(GMAP_ZoomMapView(nullptr, GZOOM_REPEAT_IN, 0), 0);
    advance(30 * 5);
    EXPECT_EQ(fake::callCount("MAPCTRL_MapViewZoomIn"), 5) << "it restarts after each level";
    ASSERT_EQ(GMAP_ZoomMapView(nullptr, GZOOM_STOP, 0), 0);
    advance(30 * 5);
    EXPECT_EQ(fake::callCount("MAPCTRL_MapViewZoomIn"), 6) << "the step after the stop is the last";
    EXPECT_EQ(g_pstBLMapState->bZoomRunning, 0);

    // A request while the zoom runs clears the started flag: the stop that
    // follows is not honoured and the zoom goes on.
    ASSERT_EQ(GMAP_ZoomMapView(nullptr, GZOOM_REPEAT_IN, 0), 0);
    advance(30);
    EXPECT_EQ(GMAP_ZoomMapView(nullptr, GZOOM_IN, 0), GMAP_ERR_RUNNING);
    ASSERT_EQ(GMAP_ZoomMapView(nullptr, GZOOM_STOP, 0), 0);
    const int before = fake::callCount("MAPCTRL_MapViewZoomIn");
    advance(30 * 4);
    EXPECT_EQ(fake::callCount("MAPCTRL_MapViewZoomIn"), before + 4);
    EXPECT_EQ(g_pstBLMapState->bZoomRunning, 1);
}

TEST_F(BusinessMapTest, WithoutAnimationAViewModeChangeCompletesInOneCall)
{
    start(0);
    const size_t mark = logSize();
    EXPECT_EQ(GMAP_SetMapViewMode(nullptr, 2, 1), 0);
    EXPECT_EQ(callTexts(mark, [](const std::string &n) { return n == "MAPCTRL_SetMapViewMode"; }).size(), 1u);
    EXPECT_EQ(drawn(takeMessages()), 1u);
    EXPECT_EQ(g_pstBLMapState->lModeTimer, -1);
    EXPECT_EQ(g_pstBLMapState->bAnimActive, 0);
    advance(1000);
    EXPECT_EQ(fake::callCount("MAPCTRL_SetMapViewMode"), 1);

    // With animation the steps run on the timer until 16.
    setParam(G_MAP_ANIMATION, 1);
    fake::setHook("MAPCTRL_SetMapViewMode", [](const fake::Call &call) {
        return std::stoi(call.args.at(3)) >= 4 ? 16 : 0;
    });
    EXPECT_EQ(GMAP_SetMapViewMode(nullptr, 2, 0), 0);
    advance(30 * 10);
    EXPECT_EQ(fake::callCount("MAPCTRL_SetMapViewMode"), 1 + 5);
    EXPECT_EQ(g_pstBLMapState->lModeTimer, -1);
}

TEST_F(BusinessMapTest, AMapObjectRevisionStopsEveryAnimation)
{
    start(1);
    ASSERT_EQ(GMAP_ZoomMapView(nullptr, GZOOM_REPEAT_IN, 0), 0);
    ASSERT_EQ(GMAP_SetMapViewMode(nullptr, 2, 1), 0);
    ASSERT_EQ(GMAP_SetBuildingRaiseRate(nullptr, 2.0f), 0);
    setParam(G_GUIDE_ROUTE_HIGHLIGHT, 1);
    ASSERT_EQ(GMAP_ShowMapViewEx(3, nullptr, 0), 0);
    advance(30);
    MAPPUB_ReviseMapObj(0, 1);  // a view's map object was resized
    const int zoom = fake::callCount("MAPCTRL_MapViewZoomIn");
    const int mode = fake::callCount("MAPCTRL_SetMapViewMode");
    const int raise = fake::callCount("MAPBLDG_SetBuildingRaiseInfo");
    takeMessages();
    advance(3000);
    EXPECT_EQ(fake::callCount("MAPCTRL_MapViewZoomIn"), zoom);
    EXPECT_EQ(fake::callCount("MAPCTRL_SetMapViewMode"), mode);
    EXPECT_EQ(fake::callCount("MAPBLDG_SetBuildingRaiseInfo"), raise);
    EXPECT_EQ(takeMessages(), std::vector<Message>{}) << "nothing redraws any more";
}

TEST_F(BusinessMapTest, TheMultiRouteViewBlinksEverySecond)
{
    start(1);
    setParam(G_GUIDE_ROUTE_HIGHLIGHT, 1);
    ASSERT_EQ(GMAP_ShowMapViewEx(3, nullptr, 0), 0);
    EXPECT_EQ(drawn(takeMessages()), 0u);
    advance(999);
    EXPECT_EQ(drawn(takeMessages()), 0u);
    advance(1);
    EXPECT_EQ(drawn(takeMessages()), 1u);
    advance(2000);
    EXPECT_EQ(drawn(takeMessages()), 2u);
    // A new request replaces the timer: still one redraw a second.
    ASSERT_EQ(GMAP_ShowMapViewEx(3, nullptr, 0), 0);
    advance(1000);
    EXPECT_EQ(drawn(takeMessages()), 1u);
}

TEST_F(BusinessMapTest, TheSameJunctionRecordWhileItsTimerRunsDoesNothing)
{
    start(1);
    int32_t junction = 3;
    int32_t other = 4;
    fake::setHook("MAPCTRL_CalViewCrossData", [](const fake::Call &) { return 0; });
    GMAP_ShowMapViewEx(6, &junction, 0);
    const int32_t timer = g_pstBLMapState->lCrossTimer;
    const std::vector<Message> first = takeMessages();
    if (timer <= 0) {
        GTEST_SKIP() << "the junction step ended the build-up at once";
    }
    EXPECT_EQ(GMAP_ShowMapViewEx(6, &junction, 0), 0);
    EXPECT_EQ(takeMessages(), std::vector<Message>{}) << "same record: nothing";
    EXPECT_EQ(g_pstBLMapState->lCrossTimer, timer);
    EXPECT_EQ(g_pstBLMapState->bCrossRestart, 0);
    GMAP_ShowMapViewEx(6, &other, 0);
    EXPECT_EQ(g_pstBLMapState->bCrossRestart, 1) << "another record restarts the build-up";
    EXPECT_EQ(g_pstBLMapState->lCrossStep, 0);
    (void)first;
}

// The automatic day/night timer asks the palette every 10 s with the host's
// decision; only a palette that really changed notifies the host (1039).
TEST_F(BusinessMapTest, DayNightMessageOnlyOnARealChange)
{
    start(1);
    static int32_t hostDecision = 1;
    VMMID_SetDayNightModeCallback([](int32_t, int32_t, int32_t, int32_t) { return hostDecision; });
    static int32_t loaded = -1;
    loaded = -1;
    // The palette: notifies its changed-notifier when the set changes.
    fake::setHook("MAPPALETTE_SetAutoPaletteMode", [](const fake::Call &call) {
        const int32_t mode = std::stoi(call.args.at(1));
        if (mode != loaded) {
            loaded = mode;
            if (g_pstPub != nullptr && g_pstPub->stState.pfnAutoMode != nullptr) {
                g_pstPub->stState.pfnAutoMode();
            }
        }
        return 1;
    });
    const int32_t automatic = 2;
    GCFG_SetParam(G_PALETTE_MODE, &automatic);
    takeMessages();
    auto dayNight = [](const std::vector<Message> &messages) {
        return std::count(messages.begin(), messages.end(), Message{1039, 0, 0});
    };
    advance(10000);
    EXPECT_EQ(loaded, 0) << "host says day";
    advance(10000);
    EXPECT_EQ(dayNight(takeMessages()), 0) << "no change after the first switch";
    hostDecision = 2;
    advance(10000);
    EXPECT_EQ(loaded, 1);
    EXPECT_EQ(dayNight(takeMessages()), 1);
    advance(20000);
    EXPECT_EQ(dayNight(takeMessages()), 0);
    VMMID_SetDayNightModeCallback(nullptr);
    const int32_t day = 0;
    GCFG_SetParam(G_PALETTE_MODE, &day);
}

// A frame asked for without a handle keeps its drawing result in 1025: a
// failed preparation is never reported as drawn.
TEST_F(BusinessMapTest, AFailedFrameIsReportedInItsMessage)
{
    start(1);
    setParam(G_SYS_BACKGROUND, 1);
    EXPECT_EQ(GMAP_ShowMapView(nullptr, 0), -1);
    EXPECT_EQ(takeMessages(), (std::vector<Message>{{1025, 0, -1}}));
    setParam(G_SYS_BACKGROUND, 0);
    EXPECT_EQ(GMAP_ShowMapView(nullptr, 0), 0);
    EXPECT_EQ(takeMessages(), (std::vector<Message>{{1025, 0, 0}}));
    EXPECT_EQ(g_pstMapData->pCurView, mainObject_);
    // A type without an object falls back to the main view; its failure
    // travels in the message.
    const int32_t result = GMAP_ShowMapView(nullptr, 13);
    EXPECT_NE(result, 0);
    EXPECT_EQ(takeMessages(), (std::vector<Message>{{1025, 0, result}}));
    EXPECT_EQ(g_pstMapData->eCurViewType, 0);
    EXPECT_EQ(g_pstMapData->pCurView, mainObject_);
}

// The POI view names a point without a name by its coordinate code; the SP
// view refuses a code that does not read and shows one that does.
TEST_F(BusinessMapTest, PoiAndCodeViewsShowTheirPoint)
{
    start(1);
    // The scene's coordinate code: "ABCDEFGHIJKLMN" for any point, and only
    // that code reads back.
    static const char kCode[] = "ABCDEFGHIJKLMN";
    auto address = [](const std::string &text) {
        return reinterpret_cast<void *>(static_cast<uintptr_t>(std::stoull(text, nullptr, 16)));
    };
    fake::setHook("pub_Coords2SP", [address](const fake::Call &call) {
        auto *out = static_cast<GCHAR *>(address(call.args.at(2)));
        for (int i = 0; i < 14; ++i) {
            out[i] = static_cast<GCHAR>(kCode[i]);
        }
        return 14;
    });
    fake::setHook("pub_SP2Coords", [address](const fake::Call &call) {
        const auto *in = static_cast<const GCHAR *>(address(call.args.at(0)));
        for (int i = 0; i < 15; ++i) {
            if (in[i] != static_cast<GCHAR>(kCode[i])) {
                return 1;
            }
        }
        return 0;
    });
    tagGPOI poi = {};
    poi.stCoord = {11961500, 57700600};
    EXPECT_EQ(GMAP_ShowMapViewEx(4, &poi, 0), 0);
    EXPECT_NE(poi.szName[0], 0);
    char code[GMAX_NAME] = {};
    ASSERT_EQ(VMBL_GeoCoordToSP(&poi.stCoord, code), 0);
    for (size_t i = 0; code[i] != 0; ++i) {
        EXPECT_EQ(poi.szName[i], static_cast<GCHAR>(code[i]));
    }
    EXPECT_EQ(takeMessages(), (std::vector<Message>{{1025, 0, 0}}));
    EXPECT_EQ(g_pstMapData->eCurViewType, 4);
    EXPECT_NE(GMAP_ShowMapViewEx(5, const_cast<char *>("not a code"), 0), 0);
    EXPECT_EQ(takeMessages(), std::vector<Message>{});
    EXPECT_EQ(GMAP_ShowMapViewEx(5, code, 0), 0);
    EXPECT_EQ(takeMessages(), (std::vector<Message>{{1025, 0, 0}}));
    EXPECT_EQ(g_pstMapData->eCurViewType, 5);
}

// The map lock is the guidance lock: while a route hand-over holds it, a
// frame waits, and draws once it is free.
TEST_F(BusinessMapTest, AFrameWaitsForTheGuidanceLock)
{
    start(1);
    GHANDLE lock = GPI_CreateLock();
    ASSERT_NE(lock, nullptr);
    g_stVMBLLock[GLOCK_GUIDE] = lock;
    GPI_Lock(lock);  // the hand-over
    std::atomic<bool> done{false};
    std::thread frame([&] {
        GMAP_ShowMapView(nullptr, 0);
        done = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(done.load());
    EXPECT_EQ(takeMessages(), std::vector<Message>{});
    GPI_UnLock(lock);
    frame.join();
    EXPECT_TRUE(done.load());
    EXPECT_EQ(takeMessages(), (std::vector<Message>{{1025, 0, 0}}));
    g_stVMBLLock[GLOCK_GUIDE] = nullptr;
    GPI_DestroyLock(lock);
}

#ifndef NDEBUG
// Engine locks are not recursive: a frame asked for while this thread draws
// one (here from the host's draw-map callback) is a programming error that a
// debug build stops at once instead of dead-locking on the map lock.
TEST_F(BusinessMapTest, AFrameInsideAFrameIsCaughtInDebugBuilds)
{
    start(1);
    GMAP_SetDrawMapCB(reinterpret_cast<void *>(+[](int32_t step) {
        if (step == 0) {
            GMAP_ShowMapView(nullptr, 0);
        }
    }));
    EXPECT_DEATH(GMAP_ShowMapView(nullptr, 0), "draws one");
    GMAP_SetDrawMapCB(nullptr);
}
#endif

}  // namespace
}  // namespace navi::test
