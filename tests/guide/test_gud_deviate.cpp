// The deviation check of a position tick: the binding modes by locating
// state, journey row 0 moved to the car with the bound road's name and its
// links, passed way points losing their links, and a failed allocation of
// the links leaving row 0 as it was.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Engine/guide/jny.h"
#include "Engine/guide/middle/gud.h"
#include "Engine/guide/middle/gud_state.h"
#include "Engine/location/loc_services.h"
#include "tests/fakes/fake_recorder.h"
#include "tests/guide/gud_fixture.h"

namespace {

using navi::gudtest::boundRoad;
using navi::gudtest::kernel;
using navi::gudtest::routeHandle;
using navi::gudtest::textOf;
using navi::gudtest::u16;
namespace fake = navi::fake;

// Gmalloc can be made to fail (the journey pool's compaction).
bool g_failMalloc = false;

}  // namespace

extern "C" void *__real_Gmalloc(size_t size);
extern "C" void *__wrap_Gmalloc(size_t size)
{
    if (g_failMalloc) return nullptr;
    return __real_Gmalloc(size);
}

namespace {

constexpr int32_t kCarX = 11935000;
constexpr int32_t kCarY = 57701000;

class GudDeviate : public navi::gudtest::GudTest {
protected:
    void SetUp() override
    {
        GudTest::SetUp();
        g_failMalloc = false;
        kernel().guided = routeHandle(0);
        placeCar(0);
        kernel().adminCode = 440106;
        // Start, two way points and the destination, each bound to one link.
        for (int32_t row : {0, 1, 2, 6}) bindRow(row, 900 + static_cast<uint32_t>(row));
        std::memcpy(g_stJourney.astJourney[0].szName, u"Old start", sizeof(u"Old start"));
        g_stJourney.astJourney[0].stCoord = {11900000, 57690000};
    }
    void TearDown() override
    {
        g_failMalloc = false;
        GudTest::TearDown();
    }
    // The car as positioning placed it (the fakes' reset clears it).
    static void placeCar(int32_t locating)
    {
        std::memset(g_pstLocCar, 0, sizeof(*g_pstLocCar));
        g_pstLocCar->stCoord = {kCarX, kCarY};
        g_pstLocCar->fDirection = 93.7f;
        g_pstLocCar->lMatchValue = locating;
        g_pstLocCar->stRoadID = {0, 0, 1, 7, 501};
        g_pstLocCar->stRoadID2 = {0, 0, 1, 7, 502};
    }
    static void bindRow(int32_t row, uint32_t object)
    {
        auto *links = static_cast<tagVMCANDLINK *>(JNY_MEM_Malloc(&g_stJourney.stPool, sizeof(tagVMCANDLINK)));
        ASSERT_NE(links, nullptr);
        links->stLink.unObjectID = object;
        g_stJourney.astBinding[row].stPoint.pCands = links;
        g_stJourney.astBinding[row].stPoint.nCandCount = 1;
        g_stJourney.astJourney[row].stCoord = {11900000 + row * 1000, 57690000};
        g_stJourney.astBound[row].stPoint2 = {1, 1};
    }
    static std::vector<std::string> bindCalls()
    {
        std::vector<std::string> out;
        for (const fake::Call &c : fake::calls()) {
            if (c.name == "MEK_MAP_GetBindRoad") out.push_back(c.text());
        }
        return out;
    }
};

TEST_F(GudDeviate, BindingModesFollowTheLocatingState)
{
    // Matched link first, then the candidate link, then a search around the
    // car from the candidate; with the road lost, a search alone. The binding
    // double finds nothing, so every mode of the order is tried.
    struct Row {
        int32_t locating;
        std::vector<std::string> calls;
    };
    const std::string at = std::to_string(kCarX) + ", " + std::to_string(kCarY) + ", 8)";
    const std::vector<Row> rows = {
        {0,
         {"MEK_MAP_GetBindRoad(1, 93, 65536, 7, 501, 0, " + at, "MEK_MAP_GetBindRoad(2, 93, 65536, 7, 502, 0, " + at,
          "MEK_MAP_GetBindRoad(0, 93, 65536, 7, 502, 5000, " + at}},
        {2, {"MEK_MAP_GetBindRoad(0, 93, 0, 0, 0, 5000, " + at}},
    };
    for (const Row &r : rows) {
        fake::reset();
        placeCar(r.locating);
        EXPECT_EQ(GUD_CheckDeviate(), 0);
        EXPECT_EQ(bindCalls(), r.calls) << r.locating;
        EXPECT_EQ(fake::callCount("MEK_GUIDE_CheckDeviate"), 0);
    }
}

TEST_F(GudDeviate, RowZeroBecomesTheCarAndPassedWayPointsLoseTheirLinks)
{
    kernel().bindMode[2] = {boundRoad(777, "Side Street", kCarX + 10, kCarY + 20),
                            boundRoad(778, "Other Street", kCarX + 30, kCarY + 40)};
    kernel().bindMode[2][1].lDistance = 40;
    kernel().lastPassed = 2;
    const tagVMCANDLINK *destLinks = g_stJourney.astBinding[6].stPoint.pCands;
    ASSERT_EQ(GUD_CheckDeviate(), 1);
    EXPECT_EQ(fake::callCount("MEK_GUIDE_PrepareRecalculate"), 1);
    // Row 0: the car's coordinate, area and the first bound road's name.
    const tagGPOI &start = g_stJourney.astJourney[0];
    EXPECT_EQ(start.stCoord.x, kCarX);
    EXPECT_EQ(start.stCoord.y, kCarY);
    EXPECT_EQ(start.lAdminCode, 440106);
    EXPECT_EQ(textOf(start.szName), u16("Side Street"));
    EXPECT_EQ(g_stJourney.astBinding[0].stPoi.x, kCarX);
    EXPECT_EQ(textOf(g_stJourney.astBinding[0].stPoi.szName), u16("Side Street"));
    // Its links are the two bound roads.
    const tagVMJOURNEYPOINT &p = g_stJourney.astBinding[0].stPoint;
    ASSERT_EQ(p.nCandCount, 2);
    EXPECT_EQ(p.pCands[0].stLink.unObjectID, 777u);
    EXPECT_EQ(p.pCands[1].stLink.unObjectID, 778u);
    EXPECT_EQ(p.pCands[0].unPosition, 35u);
    EXPECT_EQ(p.pCands[0].usSide, 1);
    // Each with its distance from the car: the planner starts on the
    // nearest, not on any road the search found around the car.
    EXPECT_EQ(p.pCands[0].usDistance, 5);
    EXPECT_EQ(p.pCands[1].usDistance, 40);
    EXPECT_EQ(p.nX, kCarX + 13);
    EXPECT_EQ(p.nY, kCarY + 24);
    // Rows 1 and 2 were passed: no links, no bound road; the destination keeps its own.
    for (int32_t row : {1, 2}) {
        EXPECT_EQ(g_stJourney.astBinding[row].stPoint.pCands, nullptr) << row;
        EXPECT_EQ(g_stJourney.astBinding[row].stPoint.nCandCount, 0) << row;
        EXPECT_EQ(g_stJourney.astBound[row].stPoint2.x, 0) << row;
    }
    EXPECT_EQ(g_stJourney.astBinding[6].stPoint.pCands, destLinks);
    EXPECT_EQ(g_stJourney.astBinding[6].stPoint.pCands[0].stLink.unObjectID, 906u);
}

TEST_F(GudDeviate, LongRoadNamesAreCutTo63Units)
{
    const std::string longName(100, 'N');
    kernel().bindMode[1] = {boundRoad(777, longName, kCarX, kCarY)};
    ASSERT_EQ(GUD_CheckDeviate(), 1);
    EXPECT_EQ(textOf(g_stJourney.astJourney[0].szName), u16(std::string(63, 'N')));
}

TEST_F(GudDeviate, NothingHappensUnlessTheCarLeftTheRoute)
{
    kernel().bindMode[1] = {boundRoad(777, "Side Street", kCarX, kCarY)};
    struct Row {
        const char *what;
        void *guided;
        int32_t needCheck;
        int32_t deviated;
    };
    const std::vector<Row> rows = {
        {"no guided route", nullptr, 0, 1},
        {"no check due", routeHandle(0), 1, 1},
        {"still on the route", routeHandle(0), 0, 0},
    };
    for (const Row &r : rows) {
        kernel().guided = r.guided;
        kernel().needCheck = r.needCheck;
        kernel().deviated = r.deviated;
        EXPECT_EQ(GUD_CheckDeviate(), 0) << r.what;
        EXPECT_EQ(textOf(g_stJourney.astJourney[0].szName), u16("Old start")) << r.what;
        EXPECT_EQ(g_stJourney.astBinding[0].stPoint.pCands[0].stLink.unObjectID, 900u) << r.what;
    }
    EXPECT_EQ(fake::callCount("MEK_GUIDE_PrepareRecalculate"), 0);
}

TEST_F(GudDeviate, FailedAllocationLeavesRowZeroAsItWas)
{
    kernel().bindMode[1] = {boundRoad(777, "Side Street", kCarX, kCarY)};
    // Fill the pool so that the links need a compaction, and make that fail.
    while (JNY_MEM_Malloc(&g_stJourney.stPool, 64) != nullptr) {
    }
    while (JNY_MEM_Malloc(&g_stJourney.stPool, 4) != nullptr) {
    }
    const tagVMCANDLINK *oldLinks = g_stJourney.astBinding[0].stPoint.pCands;
    g_failMalloc = true;
    EXPECT_EQ(GUD_CheckDeviate(), 0);
    g_failMalloc = false;
    EXPECT_EQ(fake::callCount("MEK_GUIDE_PrepareRecalculate"), 0);
    EXPECT_EQ(textOf(g_stJourney.astJourney[0].szName), u16("Old start"));
    EXPECT_EQ(g_stJourney.astJourney[0].stCoord.x, 11900000);
    EXPECT_EQ(g_stJourney.astBinding[0].stPoint.pCands, oldLinks);
    EXPECT_EQ(g_stJourney.astBinding[0].stPoint.nCandCount, 1);
    // With memory back, the compaction makes room and the car becomes row 0.
    EXPECT_EQ(GUD_CheckDeviate(), 1);
    EXPECT_EQ(g_stJourney.astBinding[0].stPoint.pCands[0].stLink.unObjectID, 777u);
    EXPECT_EQ(g_stJourney.astBinding[6].stPoint.pCands[0].stLink.unObjectID, 906u);
}

}  // namespace
