// Demo journeys: loading and unloading around an existing guide route.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "Engine/frame/api/vmbl.h"
#include "Engine/frame/business/gjny.h"
#include "Engine/frame/config/gparam.h"
#include "Engine/map/map_services.h"
#include "tests/fakes/fake_modules.h"
#include "tests/fakes/fake_recorder.h"

namespace {

using ::testing::ElementsAre;

// The guide route and demo state are read live from guidance and the demo
// drive; actions are everything else.
std::vector<std::string> actions()
{
    return navi::fake::callNames([](const std::string &n) {
        return n != "guide_GetCurrentGuideRoute" && n != "sim_IsSimulating";
    });
}

int g_route = 0;  // any route object

void script(bool hasRoute, bool demoRunning)
{
    navi::fake::setGuideRoute(hasRoute ? &g_route : nullptr);
    navi::fake::setResult("sim_IsSimulating", demoRunning ? 1 : 0);
}

class JourneyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        navi::fake::reset();
        GJNY_Startup();
    }
    void TearDown() override { GJNY_Cleanup(); }
};

TEST_F(JourneyTest, LoadStopsDemosAndPlansOverTheJourney)
{
    script(false, true);
    EXPECT_EQ(VMBL_LoadDemoJourney(2), 0);
    // The route is read before the demo state.
    EXPECT_THAT(navi::fake::calls().at(1).text(), "guide_GetCurrentGuideRoute()");
    EXPECT_THAT(navi::fake::calls().at(2).text(), "sim_IsSimulating()");
    // Planning over the journey binds its start and checks the passed way points first.
    EXPECT_THAT(actions(), ElementsAre("GMDL_StopModelDemo", "GDMO_StopDemo", "MDL_LoadDemoJourney",
                                       "ROU_BindRoad", "JNY_GetCurrentJourneyPoint",
                                       "GROU_StartRouteCalculation"));
}

TEST_F(JourneyTest, FailedLoadReturnsItsCodeAndPlansNothing)
{
    navi::fake::setResult("MDL_LoadDemoJourney", 4);
    EXPECT_EQ(VMBL_LoadDemoJourney(9), 4);
    EXPECT_EQ(navi::fake::callCount("GROU_StartRouteCalculation"), 0);
}

TEST_F(JourneyTest, UnloadRestartsTheEarlierRouteExactlyOnce)
{
    script(true, false);
    ASSERT_EQ(VMBL_LoadDemoJourney(0), 0);
    navi::fake::reset();
    script(true, true);
    navi::fake::setResult("GROU_StartRouteCalculation", 0);

    int demoView = 0;
    g_pstViewData->apMapObj[GMAPVIEW_TYPE_JOURNEY_DEMO] = &demoView;

    EXPECT_EQ(VMBL_UnloadDemoJourney(), 0);
    EXPECT_THAT(actions(), ElementsAre("GMAP_ShowMapView", "GDMO_StopDemo", "GGUD_StopGuide",
                                       "JNY_ClearJourneyPoint", "MDL_StopRouteDemo", "GROU_StartRouteCalculation"));
    // The journey-demo view is found and redrawn.
    EXPECT_EQ(navi::fake::calls().front().text(), "GMAP_ShowMapView(ptr, 14)");
    // The route demo's stop takes no arguments: it restores what it saved itself.
    for (const navi::fake::Call &c : navi::fake::calls()) {
        if (c.name == "MDL_StopRouteDemo") {
            EXPECT_TRUE(c.args.empty());
        }
    }
    navi::fake::reset();
    EXPECT_EQ(VMBL_UnloadDemoJourney(), 0);
    EXPECT_EQ(navi::fake::callCount("GROU_StartRouteCalculation"), 0);
}

TEST_F(JourneyTest, UnloadWithoutEarlierRouteOnlyStopsTheDemo)
{
    script(false, false);
    ASSERT_EQ(VMBL_LoadDemoJourney(0), 0);
    navi::fake::reset();
    navi::fake::setResult("MDL_StopRouteDemo", 10);
    EXPECT_EQ(VMBL_UnloadDemoJourney(), 10);
    EXPECT_EQ(navi::fake::callCount("GROU_StartRouteCalculation"), 0);
    EXPECT_EQ(navi::fake::callCount("GGUD_StopGuide"), 0);
}

}  // namespace
