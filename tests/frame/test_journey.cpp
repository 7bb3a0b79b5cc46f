// Demo journeys: loading and unloading around an existing guide route.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "Engine/frame/api/vmbl.h"
#include "Engine/frame/business/gjny.h"
#include "Engine/frame/config/gparam.h"
#include "tests/fakes/fake_recorder.h"

namespace {

using ::testing::ElementsAre;

std::vector<std::string> actions()
{
    return navi::fake::callNames([](const std::string &n) { return n != "VMMID_GetParam"; });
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
    navi::fake::setIntParam(G_DEMO_RUNNING, 1);
    navi::fake::setIntParam(G_GUIDE_HAS_ROUTE, 0);
    EXPECT_EQ(VMBL_LoadDemoJourney(2), 0);
    EXPECT_THAT(navi::fake::calls().at(2).text(), "VMMID_GetParam(2048)");
    EXPECT_THAT(actions(), ElementsAre("GMDL_StopModelDemo", "GDMO_StopDemo", "VMMID_LoadDemoJourney",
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
    navi::fake::setIntParam(G_GUIDE_HAS_ROUTE, 1);
    navi::fake::setIntParam(G_DEMO_RUNNING, 0);
    ASSERT_EQ(VMBL_LoadDemoJourney(0), 0);
    navi::fake::reset();
    navi::fake::setIntParam(G_GUIDE_HAS_ROUTE, 1);
    navi::fake::setIntParam(G_DEMO_RUNNING, 1);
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
    navi::fake::setIntParam(G_GUIDE_HAS_ROUTE, 0);
    ASSERT_EQ(VMBL_LoadDemoJourney(0), 0);
    navi::fake::reset();
    navi::fake::setResult("VMMID_StopRouteDemo", 10);
    EXPECT_EQ(VMBL_UnloadDemoJourney(), 10);
    EXPECT_EQ(navi::fake::callCount("GROU_StartRouteCalculation"), 0);
    EXPECT_EQ(navi::fake::callCount("GGUD_StopGuide"), 0);
}

}  // namespace
