// Start, stop and change of guidance: the start prompt through the route
// module's start of guidance, the refusals, the other routes released, the
// stop's steps in order against the recording map, safety and traffic
// fakes, start/stop cycles, and the change to another listed route.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Engine/frame/config/gparam.h"
#include "Engine/guide/jny.h"
#include "Engine/guide/middle/gud.h"
#include "Engine/guide/middle/gud_state.h"
#include "Engine/map/map_services.h"
#include "tests/fakes/fake_recorder.h"
#include "tests/guide/gud_fixture.h"

namespace {

using navi::gudtest::kernel;
using navi::gudtest::routeHandle;
using navi::gudtest::spoken;
using navi::gudtest::textOf;
using navi::gudtest::u16;
namespace fake = navi::fake;

constexpr int32_t kRouteStartFailed = 3;  // the route module's code for a refused kernel start

std::vector<std::string> namesOf(const std::vector<std::string> &keep)
{
    return fake::callNames([&](const std::string &n) { return std::find(keep.begin(), keep.end(), n) != keep.end(); });
}

class GudStart : public navi::gudtest::GudTest {
protected:
    void SetUp() override
    {
        GudTest::SetUp();
        for (int32_t n = 0; n < 3; ++n) ASSERT_EQ(GUD_AddGuideRoute(routeHandle(n)), 0);
        g_stguidance.ulLocTime = 4242;
        g_stguidance.stLocPos.x = 11930000;
        g_stguidance.stLocPos.y = 57700000;
        g_stguidance.stLocPos.bValid = 7;
    }
};

TEST_F(GudStart, StartSpeaksTheStartPromptAndKeepsOnlyTheGuidedRoute)
{
    kernel().pending = u16("Guidance starts. Drive 300 metres");
    fake::reset();
    ASSERT_EQ(GUD_StartGuide(routeHandle(1)), GUD_OK);
    EXPECT_EQ(kernel().guided, routeHandle(1));
    EXPECT_EQ(g_stguidance.bGuiding, 1);
    ASSERT_EQ(spoken().size(), 1u);
    EXPECT_EQ(spoken()[0].text, u16("Guidance starts. Drive 300 metres"));
    EXPECT_EQ(spoken()[0].kind, GUD_SOUND_TICK);
    EXPECT_EQ(g_stguidance.szStartPrompt[0], 0);
    EXPECT_EQ(textOf(g_stguidance.szLastPrompt), u16("Guidance starts. Drive 300 metres"));
    // The route module replays the last location as an intermediate tick
    // with the fix's validity, and once started hands it over as a full tick.
    ASSERT_EQ(kernel().intermediate, (std::vector<int32_t>{1, 0}));
    EXPECT_EQ(kernel().locations[0].bValid, 1);
    EXPECT_EQ(kernel().locations[0].x, 11930000);
    EXPECT_EQ(kernel().locations[1].bValid, 7);  // the record itself, unchanged
    EXPECT_EQ(namesOf({"MEK_GUIDE_SetLocInfo", "MEK_GUIDE_Start", "MEK_GUIDE_GetNaviSound"}),
              (std::vector<std::string>{"MEK_GUIDE_SetLocInfo", "MEK_GUIDE_Start", "MEK_GUIDE_GetNaviSound",
                                        "MEK_GUIDE_SetLocInfo"}));
    EXPECT_EQ(kernel().soundBytes, std::vector<int32_t>{GUD_PROMPT_UNITS * 2});
    // The other two routes are released; the guided one stands alone in slot 0.
    std::vector<std::string> released;
    for (const fake::Call &c : fake::calls()) {
        if (c.name == "MEK_ROU_ReleaseGuideRoute") released.push_back(c.args[0]);
    }
    EXPECT_EQ(released, (std::vector<std::string>{fake::argValue(routeHandle(0)), fake::argValue(routeHandle(2))}));
    EXPECT_EQ(g_stguidance.astSlots[0].pRoute, routeHandle(1));
    for (int32_t i = 1; i < GUD_ROUTE_SLOTS; ++i) EXPECT_EQ(g_stguidance.astSlots[i].pRoute, nullptr);
    // Starting the guided route again (or null) succeeds without a new start.
    EXPECT_EQ(GUD_StartGuide(nullptr), GUD_OK);
    EXPECT_EQ(GUD_StartGuide(routeHandle(1)), GUD_OK);
    EXPECT_EQ(fake::callCount("MEK_GUIDE_Start"), 1);
}

TEST_F(GudStart, StartPromptWithVoiceOffIsNotSpoken)
{
    setParam(G_GUIDE_VOICE_ON, 0);
    kernel().pending = u16("Guidance starts");
    ASSERT_EQ(GUD_StartGuide(routeHandle(0)), GUD_OK);
    EXPECT_TRUE(spoken().empty());
    EXPECT_EQ(g_stguidance.szLastPrompt[0], 0);
}

TEST_F(GudStart, Refusals)
{
    // A simulated drive: 7, after the turn-icon cache was emptied.
    g_stguidance.stIcon.nID = 0x03020005;
    kernel().simulating = 1;
    EXPECT_EQ(GUD_StartGuide(routeHandle(0)), GUD_ERR_REFUSED);
    EXPECT_EQ(g_stguidance.stIcon.nID, -1);
    EXPECT_EQ(fake::callCount("MEK_GUIDE_Start"), 0);
    kernel().simulating = 0;
    EXPECT_EQ(GUD_StartGuide(nullptr), GUD_ERR_NOT_GUIDING);
    EXPECT_EQ(GUD_StartGuide(routeHandle(9)), GUD_ERR_ARGUMENT);
    ASSERT_EQ(GUD_RemoveGuideRoute(routeHandle(2)), 0);
    EXPECT_EQ(GUD_StartGuide(routeHandle(2)), GUD_ERR_ARGUMENT);  // removed: not listed
    // The kernel refusing the start: the route module's code, nothing guided.
    kernel().startResult = 5;
    EXPECT_EQ(GUD_StartGuide(routeHandle(0)), kRouteStartFailed);
    EXPECT_EQ(g_stguidance.bGuiding, 0);
    EXPECT_EQ(fake::callCount("MEK_ROU_ReleaseGuideRoute"), 0);
    // Another route while one is guided.
    kernel().startResult = 0;
    ASSERT_EQ(GUD_AddGuideRoute(routeHandle(2)), 0);
    ASSERT_EQ(GUD_StartGuide(routeHandle(0)), GUD_OK);
    ASSERT_EQ(GUD_AddGuideRoute(routeHandle(1)), 0);
    EXPECT_EQ(GUD_StartGuide(routeHandle(1)), GUD_ERR_REFUSED);
}

TEST_F(GudStart, StopRunsItsStepsInOrder)
{
    ASSERT_EQ(GUD_StartGuide(routeHandle(0)), GUD_OK);
    ASSERT_EQ(GUD_AddGuideRoute(routeHandle(2)), 0);  // planning may add routes while guiding
    g_stguidance.szLastPrompt[0] = 'x';
    g_stguidance.stNavi.nToManeuver = 120;
    g_stguidance.astKeys[GUD_KEY_TURN_LIST].pRoute = routeHandle(0);
    g_stguidance.stIcon.nID = 0x03020005;
    g_pstViewData->stZoomView.bOpen = 1;
    g_pstViewData->stZoomView.eType = 3;
    g_pstViewData->lSelTmcItem = 4;
    g_pstViewData->lRouteCount = 1;
    fake::reset();
    ASSERT_EQ(GUD_StopGuide(1), GUD_OK);
    EXPECT_EQ(namesOf(navi::gudtest::stopCallNames()), navi::gudtest::stopCalls(true, 2));
    EXPECT_EQ(g_stguidance.szLastPrompt[0], 0);
    EXPECT_EQ(g_stguidance.stNavi.nToManeuver, 0);
    EXPECT_EQ(g_stguidance.astKeys[GUD_KEY_TURN_LIST].pRoute, nullptr);
    EXPECT_EQ(g_stguidance.stIcon.nID, -1);
    EXPECT_EQ(g_stguidance.bGuiding, 0);
    EXPECT_EQ(g_pstViewData->stZoomView.bOpen, 0);
    EXPECT_EQ(g_pstViewData->stZoomView.eType, 0);
    EXPECT_EQ(g_pstViewData->lSelTmcItem, -1);
    EXPECT_EQ(g_pstViewData->lRouteCount, 0);  // the map shows no guided route
    EXPECT_EQ(kernel().guided, nullptr);
    void *routes[6] = {};
    int32_t count = -1;
    ASSERT_EQ(GUD_GetGuideRouteList(routes, 6, &count), 0);
    EXPECT_EQ(count, 0);
}

TEST_F(GudStart, StopWithoutReleaseKeepsTheList)
{
    ASSERT_EQ(GUD_StartGuide(routeHandle(0)), GUD_OK);
    fake::reset();
    ASSERT_EQ(GUD_StopGuide(0), GUD_OK);
    EXPECT_EQ(fake::callCount("MEK_ROU_ReleaseGuideRoute"), 0);
    EXPECT_EQ(fake::callCount("MAPGUD_ClrZoomMemBlock"), 0);  // no junction view was shown
    EXPECT_EQ(GUD_IsValidateRouteHandle(routeHandle(0)), 1);
}

TEST_F(GudStart, HundredStartStopCycles)
{
    for (int32_t i = 0; i < 100; ++i) {
        ASSERT_EQ(GUD_AddGuideRoute(routeHandle(i % 3)), 0) << i;
        kernel().pending = u16("Guidance starts");
        ASSERT_EQ(GUD_StartGuide(routeHandle(i % 3)), GUD_OK) << i;
        kernel().pending = u16("Turn left");
        ASSERT_EQ(GUD_PlayNaviSound(), 0);
        ASSERT_EQ(GUD_StopGuide(1), GUD_OK) << i;
    }
    EXPECT_EQ(spoken().size(), 200u);
    EXPECT_EQ(fake::callCount("MEK_GUIDE_Start"), 100);
    EXPECT_EQ(fake::callCount("MEK_GUIDE_Stop"), 100);
}

TEST_F(GudStart, ChangeMovesGuidanceToAnotherListedRoute)
{
    ASSERT_EQ(GUD_StartGuide(routeHandle(0)), GUD_OK);
    ASSERT_EQ(GUD_AddGuideRoute(routeHandle(1)), 0);
    // Two journey rows with links, one without.
    static tagVMCANDLINK links[2] = {};
    g_stJourney.astBinding[0].stPoint.pCands = links;
    g_stJourney.astBinding[0].stPoint.nCandCount = 1;
    g_stJourney.astBinding[6].stPoint.pCands = links + 1;
    g_stJourney.astBinding[6].stPoint.nCandCount = 1;
    g_stJourney.astBinding[3].stPoint.nOption = 9;
    kernel().destinationRule = 4;
    kernel().pending = u16("Continue 2 km");
    kernel().locations.clear();
    kernel().intermediate.clear();
    fake::reset();
    fake::setResult("SAF_GetStaticRoadList", 5);
    g_pstViewData->lRouteCount = 0;
    EXPECT_EQ(GUD_ChangeGuideRoute(routeHandle(1)), 5);
    EXPECT_EQ(g_pstViewData->lRouteCount, 1);  // the map shows the new route
    EXPECT_EQ(kernel().guided, routeHandle(1));
    EXPECT_EQ(namesOf({"MEK_GUIDE_Stop", "SAF_ClearStaticRoadList", "MEK_GUIDE_SetLocInfo", "MEK_GUIDE_Start",
                       "MEK_GUIDE_GetNaviSound", "SAF_GetStaticRoadList", "MEK_GUIDE_GetGuideRouteInfo"}),
              (std::vector<std::string>{"MEK_GUIDE_Stop", "SAF_ClearStaticRoadList", "MEK_GUIDE_SetLocInfo",
                                        "MEK_GUIDE_Start", "MEK_GUIDE_GetNaviSound", "MEK_GUIDE_SetLocInfo",
                                        "SAF_GetStaticRoadList", "MEK_GUIDE_GetGuideRouteInfo"}));
    EXPECT_EQ(kernel().intermediate, (std::vector<int32_t>{1, 0}));
    EXPECT_EQ(kernel().soundBytes.back(), GUD_PROMPT_UNITS * 2);
    EXPECT_EQ(textOf(g_stguidance.szStartPrompt), u16("Continue 2 km"));
    EXPECT_EQ(g_pstViewData->stZoomView.bOpen, 1);
    EXPECT_EQ(g_stJourney.astBinding[0].stPoint.nOption, 4);
    EXPECT_EQ(g_stJourney.astBinding[6].stPoint.nOption, 4);
    EXPECT_EQ(g_stJourney.astBinding[3].stPoint.nOption, 9);  // no links: unchanged
    // The slots stay as they were.
    EXPECT_EQ(GUD_IsValidateRouteHandle(routeHandle(0)), 1);
    g_stJourney.astBinding[0].stPoint = tagVMJOURNEYPOINT{};
    g_stJourney.astBinding[6].stPoint = tagVMJOURNEYPOINT{};
}

TEST_F(GudStart, ChangeWithoutFixOrWithRefusedStart)
{
    ASSERT_EQ(GUD_StartGuide(routeHandle(0)), GUD_OK);
    ASSERT_EQ(GUD_AddGuideRoute(routeHandle(1)), 0);
    kernel().intermediate.clear();
    kernel().gpsResult = 1;  // no GPS state: no replay, no full tick
    EXPECT_EQ(GUD_ChangeGuideRoute(routeHandle(1)), 0);
    EXPECT_TRUE(kernel().intermediate.empty());
    // Back to route 0 with the kernel refusing: -1.
    kernel().startResult = 2;
    g_pstViewData->lRouteCount = 1;
    EXPECT_EQ(GUD_ChangeGuideRoute(routeHandle(0)), GUD_ERR_FAIL);
    EXPECT_EQ(g_pstViewData->lRouteCount, 0);  // the old route was stopped, none started
    // The guided route itself: only the summary is read.
    kernel().startResult = 0;
    kernel().guided = routeHandle(1);
    fake::reset();
    EXPECT_EQ(GUD_ChangeGuideRoute(routeHandle(1)), 0);
    EXPECT_EQ(fake::callCount("MEK_GUIDE_Stop"), 0);
    EXPECT_EQ(GUD_ChangeGuideRoute(nullptr), GUD_ERR_ARGUMENT);
    EXPECT_EQ(GUD_ChangeGuideRoute(routeHandle(9)), GUD_ERR_ARGUMENT);
}

}  // namespace
