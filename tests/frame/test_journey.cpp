// Demo journeys: loading and unloading around an existing guide route.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "Engine/frame/api/vmbl.h"
#include "Engine/frame/business/gjny.h"
#include "Engine/frame/config/gparam.h"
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
    EXPECT_THAT(actions(), ElementsAre("GMDL_StopModelDemo", "GDMO_StopDemo", "VMMID_LoadDemoJourney",
                                       "VMMID_BindRoad", "VMMID_GetCurrentJourneyPoint",
                                       "GROU_StartRouteCalculation"));
}

TEST_F(JourneyTest, FailedLoadReturnsItsCodeAndPlansNothing)
{
    navi::fake::setResult("VMMID_LoadDemoJourney", 4);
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

    EXPECT_EQ(VMBL_UnloadDemoJourney(), 0);
    EXPECT_THAT(actions(), ElementsAre("VMMID_GetMapViewHandle", "GMAP_ShowMapView", "GDMO_StopDemo",
                                       "GGUD_StopGuide", "VMMID_ClearJourneyPoint", "VMMID_StopRouteDemo",
                                       "GROU_StartRouteCalculation"));
    navi::fake::reset();
    EXPECT_EQ(VMBL_UnloadDemoJourney(), 0);
    EXPECT_EQ(navi::fake::callCount("GROU_StartRouteCalculation"), 0);
}

TEST_F(JourneyTest, UnloadWithoutEarlierRouteOnlyStopsTheDemo)
{
    script(false, false);
    ASSERT_EQ(VMBL_LoadDemoJourney(0), 0);
    navi::fake::reset();
    navi::fake::setResult("VMMID_StopRouteDemo", 10);
    EXPECT_EQ(VMBL_UnloadDemoJourney(), 10);
    EXPECT_EQ(navi::fake::callCount("GROU_StartRouteCalculation"), 0);
    EXPECT_EQ(navi::fake::callCount("GGUD_StopGuide"), 0);
}

}  // namespace
