// The public API's own bodies: city-data steps and the engine API lock, the
// busy query, view refresh, tap selection with the traffic-board picture,
// the POI lock, POI search marking, route calculation and speech.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Engine/frame/api/gpi.h"
#include "Engine/frame/api/vmbl.h"
#include "Engine/frame/business/gdet.h"
#include "Engine/frame/business/gslots.h"
#include "Engine/frame/config/gparam.h"
#include "Engine/frame/middle/vmmid.h"
#include "Engine/traffic/traffic_services.h"
#include "platform/audio/prompt_player.h"
#include "tests/fakes/fake_modules.h"
#include "tests/fakes/fake_recorder.h"
#include "tests/frame/lock_probe.h"

namespace {

using ::testing::ElementsAre;
using navi::fake::Call;
using navi::test::LockProbe;
using navi::test::pointerArg;
using navi::test::ptrText;

// The shared locks these bodies take, created as their modules would.
class VmblTest : public ::testing::Test {
protected:
    // Gives each test an empty call record and its own locks. The locks are created here because
    // no module start-up runs that would fill the slots.
    void SetUp() override
    {
        navi::fake::reset();
        g_stVMBLLock[GLOCK_API] = GPI_CreateLock();
        g_stVMBLLock[GLOCK_POI] = GPI_CreateLock();
        GDET_Startup();
    }
    void TearDown() override
    {
        // GDET_Cleanup comes first, while the locks it may rely on still exist. The slots are set
        // to null after the destruction, so a destroyed lock cannot be picked up by a later test.
        GDET_Cleanup();
        for (int slot : {GLOCK_API, GLOCK_POI}) {
            GPI_DestroyLock(g_stVMBLLock[slot]);
            g_stVMBLLock[slot] = nullptr;
        }
        navi::fake::reset();
    }

    // Renders the recorded calls in the order they were made, name and arguments together, so that
    // one ElementsAre can check order, count and arguments at once.
    static std::vector<std::string> texts()
    {
        std::vector<std::string> out;
        for (const Call &c : navi::fake::calls()) {
            out.push_back(c.text());
        }
        return out;
    }
};

// ---- City data ------------------------------------------------------------------

struct CityCall {
    // The label that SCOPED_TRACE prints, which tells a failing row of the table from the others.
    const char *what;
    int32_t (*call)(const tagGADMINCODE *, int32_t);
    std::string locationStep;  // the location manager's step
    std::string dataStep;      // the middle layer's first notice (the data layer)
    std::string routeStep;     // the middle layer's notice to the route module
};

// The step names are the keys under which the fakes record their calls; the tests use them to
// install hooks, set results and count calls. A misspelt name would leave a hook that does not
// run.
const CityCall kCityCalls[] = {
    {"prepare", VMBL_PrepareUpdateCityDB, "LOC_PrepareUpdateCityDB", "dbl_PrepareUpdateCityDB",
     "rou_PrepareUpdateCityDB"},
    {"finished", VMBL_UpdateCityDBFinished, "LOC_UpdateCityDBFinished", "dbl_UpdateCityDBFinished",
     "rou_UpdateCityDBFinished"},
    {"delete", VMBL_DeleteCityDB, "LOC_DeleteCityDB", "dbl_DeleteCityDB", "rou_DeleteCityDB"},
};

// Checks the lock's extent from inside the steps: the hooks run in the middle of the call, which
// is the one moment when the lock can be seen as held or free. Looking after the return would not
// show whether the middle layer had run under it.
TEST_F(VmblTest, CityDataRunsTheLocationStepUnderTheApiLockThenTheMiddleLayer)
{
    const tagGADMINCODE code{156, 110105};
    for (const CityCall &c : kCityCalls) {
        SCOPED_TRACE(c.what);
        navi::fake::reset();
        LockProbe probe;
        bool heldDuringLocation = false;
        bool freeDuringMiddle = false;
        navi::fake::setHook(c.locationStep, [&](const Call &) {
            heldDuringLocation = probe.isHeld(g_stVMBLLock[GLOCK_API]);
            return 0;
        });
        navi::fake::setHook(c.dataStep, [&](const Call &) {
            // The lock has to be free again by the time the data layer is told, so the middle
            // layer's work does not keep other API callers waiting.
            freeDuringMiddle = probe.isFree(g_stVMBLLock[GLOCK_API]);
            return 0;
        });
        // A failing route module shows that the middle layer's result comes back.
        navi::fake::setResult(c.routeStep, 5);

        // The location and data steps return 0 from their hooks and the route step fails with 5,
        // yet the caller gets -1. The middle layer's failure therefore arrives as its own code,
        // not as the route module's.
        EXPECT_EQ(c.call(&code, 6), -1);
        EXPECT_TRUE(heldDuringLocation);
        EXPECT_TRUE(freeDuringMiddle);
        // An assertion that stops the test, because front() on an empty vector is undefined.
        ASSERT_FALSE(texts().empty());
        // Being at the front proves that the location step ran before the notices. Its recorded
        // arguments hold the code's address alone, without the 6.
        EXPECT_EQ(texts().front(), c.locationStep + "(" + ptrText(&code) + ")");
        EXPECT_EQ(navi::fake::callCount(c.dataStep), 1);
        EXPECT_EQ(navi::fake::callCount(c.routeStep), 1);
    }
}

// A failed location step ends the call: its 5 comes back unchanged, unlike the -1 of a failed
// notice, and neither the data layer nor the route module hears of the change.
TEST_F(VmblTest, CityDataStopsAtAFailedLocationStepAndReleasesTheLock)
{
    const tagGADMINCODE code{156, 310000};
    for (const CityCall &c : kCityCalls) {
        SCOPED_TRACE(c.what);
        navi::fake::reset();
        navi::fake::setResult(c.locationStep, 5);

        EXPECT_EQ(c.call(&code, 1), 5);
        EXPECT_THAT(navi::fake::callNames(), ElementsAre(c.locationStep));
        // The early return must release the lock too; otherwise the next API call that needs it
        // would block.
        LockProbe probe;
        EXPECT_TRUE(probe.isFree(g_stVMBLLock[GLOCK_API]));
    }
}

// ---- Busy query -------------------------------------------------------------------

TEST_F(VmblTest, BusyWhileAnyWorkerHasWork)
{
    // Without a place for the answer the query is refused with 1, which here is an error code and
    // not the answer "busy".
    EXPECT_EQ(VMBL_IsAllModulesBusy(nullptr), 1);

    struct Case {
        int32_t route, poi, secondary, busy;
    };
    // One row for each worker on its own, so that leaving one out of the query fails a row. The
    // last row has three busy workers and still expects 1, not 3.
    const Case cases[] = {{0, 0, 0, 0}, {1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}, {1, 1, 1, 1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.route << c.poi << c.secondary);
        navi::fake::reset();
        navi::fake::setResult("GROU_IsRouteCalculating", c.route);
        navi::fake::setResult("GPOI_GetSearchPending", c.poi);
        navi::fake::setResult("GMCC_IsBusy", c.secondary);
        // Neither 0 nor 1, so an answer that was not written shows up.
        int32_t busy = -5;
        EXPECT_EQ(VMBL_IsAllModulesBusy(&busy), 0);
        EXPECT_EQ(busy, c.busy);
    }
}

// ---- Map view -----------------------------------------------------------------------

TEST_F(VmblTest, RefreshDrawsTheViewAsItsOwnType)
{
    // Stands in for a view; the expectations use its address and not its value.
    int view = 0;
    navi::fake::setResult("GMAP_GetViewType", 14);
    navi::fake::setResult("GMAP_ShowMapView", 4);
    // The 14 read from the view must turn up as the second argument of the draw call, and the draw
    // call's 4 must come back as the result.
    EXPECT_EQ(VMBL_RefreshMapView(&view), 4);
    EXPECT_THAT(texts(), ElementsAre("GMAP_GetViewType(" + ptrText(&view) + ")", "GMAP_ShowMapView(ptr, 14)"));
}

// Adds the picture's rectangle to the fixture. The order is left, top, right, bottom, as the edge
// cases below show: x runs from 100 to 300 and y from 200 to 400.
class SelectTest : public VmblTest {
protected:
    void SetUp() override
    {
        VmblTest::SetUp();
        // The picture's rectangle, the same in both orientations.
        const int32_t rect[4] = {100, 200, 300, 400};
        // With equal rectangles the cases do not depend on which orientation the code takes to be
        // current.
        ASSERT_EQ(VMMID_SetParam(G_TFB_PIC_RECT, rect), 0);
        ASSERT_EQ(VMMID_SetParam(G_TFB_PIC_RECT_V, rect), 0);
    }
};

// A tap hides the picture when three things hold together: the selection is of the traffic board
// kind, the picture is shown, and the point lies in the rectangle. If one of them is missing, the
// tap goes on to the map's selection.
TEST_F(SelectTest, ATapOnTheShownBoardPictureHidesItInsteadOfSelecting)
{
    struct Case {
        const char *what;
        int32_t kind;
        int32_t shown;
        int32_t x, y;
        bool hides;
    };
    // The edges belong to the picture: x 100 and 300 hit, 99 and 301 miss; y 200 and 400 hit, 199
    // and 401 miss. The last three rows tap the middle, so it is the kind or the shown flag that
    // decides them.
    const Case cases[] = {
        {"top-left corner", GSELECT_TRAFFIC_BOARD, 1, 100, 200, true},
        {"bottom-right corner", GSELECT_TRAFFIC_BOARD, 1, 300, 400, true},
        {"bottom-left corner", GSELECT_TRAFFIC_BOARD, 1, 100, 400, true},
        {"top-right corner", GSELECT_TRAFFIC_BOARD, 1, 300, 200, true},
        {"middle", GSELECT_TRAFFIC_BOARD, 1, 200, 300, true},
        {"left of it", GSELECT_TRAFFIC_BOARD, 1, 99, 300, false},
        {"right of it", GSELECT_TRAFFIC_BOARD, 1, 301, 300, false},
        {"above it", GSELECT_TRAFFIC_BOARD, 1, 200, 199, false},
        {"below it", GSELECT_TRAFFIC_BOARD, 1, 200, 401, false},
        {"points are selected", GSELECT_POINT, 1, 200, 300, false},
        {"routes are selected", GSELECT_ROUTE, 1, 200, 300, false},
        {"no picture shown", GSELECT_TRAFFIC_BOARD, 0, 200, 300, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        navi::fake::reset();
        // Set anew in each pass, because a row that hides the picture leaves the flag at 0.
        g_stTfbParam.bPicShown = c.shown;
        navi::fake::setResult("GMAP_SelectElementsByHit", 12);
        tagGSELECTPARAM select{0, c.x, c.y, c.kind};
        void *elements = nullptr;
        // A value the code does not write, so that an untouched count can be told from the -1 of a
        // hidden picture.
        int32_t count = 55;

        const int32_t result = VMBL_SelectElementsByHit(&select, &elements, &count);
        if (c.hides) {
            // Hiding succeeds with 0, and the count of -1 tells the caller that no selection took
            // place. The single recorded call shows that the map was not asked as well.
            EXPECT_EQ(result, 0);
            EXPECT_EQ(count, -1);
            EXPECT_EQ(g_stTfbParam.bPicShown, 0);
            EXPECT_THAT(navi::fake::callNames(), ElementsAre("GTFB_TrafficboardPicDisappear"));
        } else {
            // The map's result passes through unchanged. The count keeps its 55 because the fake
            // writes nothing to it, and the recorded addresses show that the caller's own pointers
            // were handed on.
            EXPECT_EQ(result, 12);
            EXPECT_EQ(count, 55);
            EXPECT_EQ(g_stTfbParam.bPicShown, c.shown);
            EXPECT_THAT(texts(), ElementsAre("GMAP_SelectElementsByHit(" + ptrText(&select) + ", " +
                                             ptrText(&elements) + ", " + ptrText(&count) + ")"));
        }
    }
}

// When hiding fails, its error 4 is returned and nothing else changes: the flag still says shown,
// the count is not set to -1, and the tap does not fall through to a selection.
TEST_F(SelectTest, APictureThatCannotBeHiddenReportsWhy)
{
    g_stTfbParam.bPicShown = 1;
    navi::fake::setResult("GTFB_TrafficboardPicDisappear", 4);
    // The point (150, 250) lies inside the rectangle, so the hide path is taken.
    tagGSELECTPARAM select{0, 150, 250, GSELECT_TRAFFIC_BOARD};
    int32_t count = 55;
    EXPECT_EQ(VMBL_SelectElementsByHit(&select, nullptr, &count), 4);
    EXPECT_EQ(count, 55);
    EXPECT_EQ(g_stTfbParam.bPicShown, 1);
    EXPECT_EQ(navi::fake::callCount("GMAP_SelectElementsByHit"), 0);
}

// A null selection or a null count gives 1 before any module is called. The null element list of
// the second call is not what is tested: the test above passes one too and gets past this check.
TEST_F(SelectTest, MissingSelectionOrCountIsRefused)
{
    tagGSELECTPARAM select{0, 150, 250, GSELECT_POINT};
    int32_t count = 0;
    EXPECT_EQ(VMBL_SelectElementsByHit(nullptr, nullptr, &count), 1);
    EXPECT_EQ(VMBL_SelectElementsByHit(&select, nullptr, nullptr), 1);
    EXPECT_TRUE(navi::fake::calls().empty());
}

// ---- POI lock and POI search --------------------------------------------------------

TEST_F(VmblTest, AdministrativeAreaCallsRunUnderThePoiLock)
{
    // These variables serve as distinct addresses. They are cast to the record types the calls
    // take and then compared as text with the recorded arguments; their contents play no part in
    // the check.
    int32_t count = 0;
    char condition[4] = {};
    char keyword[4] = {};
    char areas[4] = {};
    struct Case {
        std::string target;
        // The three functions take different parameters; wrapping each in a call without arguments
        // lets one loop run them.
        std::function<int32_t()> call;
        std::vector<std::string> args;
    };
    const std::vector<Case> cases = {
        {"POIADA_SetCurAdarea", [] { return VMBL_SetCurAdarea(110105); }, {"110105"}},
        {"POI_GetCandidateList",
         [&] {
             return VMBL_GetCandidateList(reinterpret_cast<const tagGCANDIDATEREQUEST *>(condition),
                                          reinterpret_cast<tagGCANDIDATELIST **>(&count));
         },
         {ptrText(condition), ptrText(&count)}},
        {"POIADA_SearchAdareaInfo",
         [&] {
             return VMBL_SearchAdareaInfo(reinterpret_cast<const tagGSEARCHCONDITION *>(keyword),
                                          reinterpret_cast<tagGADAREANAMES **>(areas));
         },
         {ptrText(keyword), ptrText(areas)}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.target);
        navi::fake::reset();
        LockProbe probe;
        bool held = false;
        // The lock is probed while the target runs, and the 21 returned here must come back to the
        // caller as it is.
        navi::fake::setHook(c.target, [&](const Call &) {
            held = probe.isHeld(g_stVMBLLock[GLOCK_POI]);
            return 21;
        });
        EXPECT_EQ(c.call(), 21);
        EXPECT_TRUE(held);
        // Guards the index below, and shows that the wrapper makes no call besides its target.
        ASSERT_EQ(navi::fake::calls().size(), 1u);
        EXPECT_EQ(navi::fake::calls()[0].args, c.args);
        EXPECT_TRUE(probe.isFree(g_stVMBLLock[GLOCK_POI]));
    }
}

// The order is what matters. If the search were queued first, a quick worker could clear the mark
// before it was set, and the busy query, which reads it, would go on reporting a pending search.
TEST_F(VmblTest, LocalSearchIsMarkedPendingBeforeItIsQueued)
{
    char condition[4] = {};
    // Even a condition the POI module refuses leaves the mark for its worker to clear.
    navi::fake::setResult("GPOI_StartSearchPOI", 1);
    EXPECT_EQ(VMBL_StartSearchPOI(condition), 1);
    EXPECT_THAT(texts(), ElementsAre("GPOI_SetSearchPending(1)", "GPOI_StartSearchPOI(" + ptrText(condition) + ")"));
}

// ---- Route calculation ---------------------------------------------------------------

// The guided route's seven journey rows (384 bytes each; byte 381 of a row is
// its passed flag), handed out by the journey manager's fake.
struct JourneyRows {
    // 7 * 384 = 2688 zero bytes, so no row counts as passed until passed() marks it.
    std::vector<uint8_t> bytes = std::vector<uint8_t>(7 * 384, 0);
    // Returns the object itself so that several rows can be marked in one expression.
    JourneyRows &passed(int row, uint8_t flag = 1)
    {
        // For row 3 this is byte 3 * 384 + 381 = 1533.
        bytes[static_cast<size_t>(row) * 384 + 381] = flag;
        return *this;
    }
};

// An ASSERT_ macro needs a function returning void. On failure it leaves this helper, not the test
// that called it.
void setNetDataOn(int32_t on) { ASSERT_EQ(VMMID_SetParam(G_NET_DATA_ON, &on), 0); }

// Each read of the journey hands out the next of views (the last one again
// once they run out).
void handOutJourney(std::vector<JourneyRows> views)
{
    // The hook outlives this function, so it shares ownership of the views and the counter. The
    // row pointers it hands out stay valid for as long as the hook keeps the views alive.
    auto shared = std::make_shared<std::vector<JourneyRows>>(std::move(views));
    auto reads = std::make_shared<size_t>(0);
    navi::fake::setHook("JNY_GetCurrentJourneyPoint", [shared, reads](const Call &call) {
        // With two views the reads get index 0, 1, 1 and so on. The list must not be empty, since
        // size() - 1 would then wrap around.
        const size_t index = std::min(*reads, shared->size() - 1);
        ++*reads;
        *pointerArg<const uint8_t *>(call, 0) = (*shared)[index].bytes.data();
        return 0;
    });
}

// Collects the row numbers, as text, in the order in which the rows were deleted.
std::vector<std::string> deletedRows()
{
    std::vector<std::string> rows;
    for (const Call &c : navi::fake::calls()) {
        if (c.name == "JNY_DelJourneyPoint") {
            rows.push_back(c.args.at(0));
        }
    }
    return rows;
}

// The start cannot be bound to a road (3). Types 4 and 5 may still go on, because an online plan
// can do without the binding, but they need online data: with it the calculation's 40 comes back,
// without it VMBL_ERR_NO_ONLINE_DATA. The other types return the 3 and queue nothing.
TEST_F(VmblTest, UnboundStartStopsThePlanUnlessAnOnlinePlanMayGoOn)
{
    for (int32_t netOn : {0, 1}) {
        for (int32_t type = 0; type <= 7; ++type) {
            SCOPED_TRACE(testing::Message() << "type " << type << ", online data " << netOn);
            navi::fake::reset();
            setNetDataOn(netOn);
            navi::fake::setResult("ROU_BindRoad", 3);
            navi::fake::setResult("GROU_StartRouteCalculation", 40);

            const bool online = type == 4 || type == 5;
            const int32_t expected = !online ? 3 : (netOn == 1 ? 40 : VMBL_ERR_NO_ONLINE_DATA);
            EXPECT_EQ(VMBL_StartRouteCalculation(type), expected);
            EXPECT_EQ(navi::fake::callCount("GROU_StartRouteCalculation"), online && netOn == 1 ? 1 : 0);
            // An unbound start has no way points to check.
            EXPECT_EQ(navi::fake::callCount("JNY_GetCurrentJourneyPoint"), 0);
        }
    }
}

// Of the marked rows 0, 1, 2, 3 and 6, just 1 and 3 are deleted. The same view is handed out at
// each read, so row 1 still looks passed after its deletion; that it is deleted once shows that
// the walk moves on instead of starting over.
TEST_F(VmblTest, PassedWayPointsAreDroppedBeforeTheCalculationIsQueued)
{
    // Start and destination flags are not way points; only a flag of 1 counts.
    handOutJourney({JourneyRows().passed(0).passed(1).passed(2, 2).passed(3).passed(6)});
    navi::fake::setResult("GROU_StartRouteCalculation", 0);
    EXPECT_EQ(VMBL_StartRouteCalculation(1), 0);
    EXPECT_THAT(deletedRows(), ElementsAre("1", "3"));
    // Three reads for two deletions: one at the start and one after each deletion. The calculation
    // comes last, so it is queued with the cleaned journey.
    EXPECT_THAT(navi::fake::callNames(),
                ElementsAre("ROU_BindRoad", "JNY_GetCurrentJourneyPoint", "JNY_DelJourneyPoint",
                            "JNY_GetCurrentJourneyPoint", "JNY_DelJourneyPoint",
                            "JNY_GetCurrentJourneyPoint", "GROU_StartRouteCalculation"));
    EXPECT_EQ(navi::fake::calls().back().args, std::vector<std::string>{"1"});
}

// Had the first reading been kept, row 3 would have been deleted next. The expected 4 can only
// come from the second view.
TEST_F(VmblTest, TheJourneyIsReadAgainAfterEachDeletion)
{
    // After way point 1 goes, the journey says way point 4 (not 3) was passed.
    handOutJourney({JourneyRows().passed(1).passed(3), JourneyRows().passed(4)});
    EXPECT_EQ(VMBL_StartRouteCalculation(0), 0);
    EXPECT_THAT(deletedRows(), ElementsAre("1", "4"));
}

// Type 3 does not even read the journey, although row 2 is marked. For type 2 the read fails with
// 6; that is not an error of the start, so nothing is deleted and the calculation is still queued.
TEST_F(VmblTest, WayPointsStayForTypeThreeAndWithoutAGuidedRoute)
{
    handOutJourney({JourneyRows().passed(2)});
    navi::fake::setResult("GROU_StartRouteCalculation", 17);
    EXPECT_EQ(VMBL_StartRouteCalculation(3), 17);
    EXPECT_THAT(navi::fake::callNames(), ElementsAre("ROU_BindRoad", "GROU_StartRouteCalculation"));

    navi::fake::reset();
    navi::fake::setResult("JNY_GetCurrentJourneyPoint", 6);  // no guided route
    navi::fake::setResult("GROU_StartRouteCalculation", 18);
    EXPECT_EQ(VMBL_StartRouteCalculation(2), 18);
    EXPECT_TRUE(deletedRows().empty());
    EXPECT_EQ(navi::fake::callCount("GROU_StartRouteCalculation"), 1);
}

// ---- Forwards whose targets read whole records ------------------------------------

TEST_F(VmblTest, VersionAndAreaQueriesReachTheMiddleLayer)
{
    // A city's data version: the middle layer asks the data layer and reports
    // its failure as 3.
    tagGVERSIONQUERY query{};
    query.eKind = GVERSION_CITY_DATA;
    query.lCountryCode = 156;
    query.lAdminCode = 110105;
    tagGVERSIONINFO version{};
    navi::fake::setResult("dbl_GetDataVersion", GD_ERR_FAILED);
    EXPECT_EQ(VMBL_GetVersion(&query, &version), 3);
    EXPECT_EQ(navi::fake::callCount("dbl_GetDataVersion"), 1);

    tagGADAREAINFOEX given{};
    given.lAdminCode = 110000;
    // Plays the real query by filling the caller's record, its second argument, and returns a
    // nonzero result along with it. Both must reach the caller.
    navi::fake::setHook("POIADA_GetAdareaInfoEx", [given](const Call &call) {
        *pointerArg<tagGADAREAINFOEX>(call, 1) = given;
        return 3;
    });
    const tagGADMINCODE code{156, 110105};
    tagGADAREAINFOEX area{};
    EXPECT_EQ(VMBL_GetAdareaInfoEx(&code, &area), 3);
    EXPECT_EQ(area.lAdminCode, 110000);
    // The record of calls still holds the version query from above, so the newest entry is the one
    // to compare.
    EXPECT_EQ(texts().back(), "POIADA_GetAdareaInfoEx(" + ptrText(&code) + ", " + ptrText(&area) + ")");
}

// ---- Avoid file and speech ----------------------------------------------------------

TEST_F(VmblTest, UpgradingTheAvoidFileIgnoresThePath)
{
    const GCHAR pathA[] = {'/', 'a', '.', 'a', 'i', 0};
    const GCHAR pathB[] = {'b', 0};
    // The cast gives the null the same type as the arrays after they decay to pointers; a bare
    // nullptr would stop the list's element type from being deduced.
    for (const GCHAR *path : {pathA, pathB, static_cast<const GCHAR *>(nullptr)}) {
        navi::fake::reset();
        navi::fake::setResult("DET_UpgradeAvoidFile", 12);
        EXPECT_EQ(VMBL_UpgradeAvoidFile(path), 12);
        EXPECT_THAT(texts(), ElementsAre("DET_UpgradeAvoidFile()"));
    }
}

// The recording player takes the platform player's place. The test keeps its own reference to it,
// so the requests can be read after the calls.
TEST_F(VmblTest, SpeechCallsReachThePlatform)
{
    auto player = std::make_shared<navi::platform::RecordingPromptPlayer>();
    navi::platform::setPromptPlayer(player);
    EXPECT_EQ(VMBL_StopTTSSpeak(), 0);
    ASSERT_EQ(player->requests().size(), 1u);
    EXPECT_EQ(player->requests()[0].kind, navi::platform::RecordingPromptPlayer::Request::Stop);
    // This platform always switches the role and has nothing to register.
    EXPECT_EQ(VMBL_TTSChangeRole(), 0);
    int callback = 0;
    EXPECT_EQ(VMBL_RegisterTTSCallback(&callback, 1), 0);
    // Still the one stop request: neither the role change nor the registration reached the player.
    EXPECT_EQ(player->requests().size(), 1u);
    // Takes the recording player out again, so that speech in later tests does not land in it.
    navi::platform::setPromptPlayer(nullptr);
}

}  // namespace
