// A host's route request on the sample city through the engine's own
// modules (see engine_request.h): the route the worker hands to guidance is
// the one the planner gives for the same points over the city's route file
// opened by path, road for road, and 1026 (0, 0) reports it.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include <filesystem>

#include "Engine/route/avoid.h"
#include "Engine/route/roul.h"
#include "Engine/userdata/udm.h"
#include "tests/route/engine_request.h"

namespace {

namespace rb = navi::routebind;

// Plans the same pairs twice, once with the planner directly and once through engine.request, and
// compares the two routes road by road. The planner's result decides what is expected: where it
// gives no route, the engine has to refuse too.
TEST(RouteEngine, HostRequestsGiveThePlannersRoutesThroughTheEngine)
{
    rb::City city;
    std::string error;
    ASSERT_TRUE(city.open(NAVI_CITY_DATA, &error)) << error;
    rb::Planner planner(city);
    ASSERT_TRUE(planner.ok());
    navi::enginereq::Engine engine;
    ASSERT_TRUE(engine.ok());

    int32_t compared = 0;
    for (const rb::PointPair &pair : rb::randomPairs(city, rb::kSampleCity, 20, 20261213, 1500)) {
        rb::Plan plan;
        const int32_t code = planner.plan({pair.from, pair.to}, 0, {}, &plan);
        const navi::enginereq::Answer answer = engine.request(pair.from, pair.to);
        // The number counts pairs compared so far, not positions in the list, so a pair without a
        // route and the one after it carry the same number.
        SCOPED_TRACE("pair " + std::to_string(compared));
        // A pair without a route still tests the engine, which must answer a nonzero code and a
        // null route, but it does not count towards the 15 comparisons needed below.
        if (code <= 0 || !plan.route) {
            EXPECT_NE(answer.code, 0);
            EXPECT_EQ(answer.route, nullptr);
            continue;
        }
        ASSERT_EQ(answer.code, 0);
        ASSERT_NE(answer.route, nullptr);
        const tagGUIDEROUTE &a = *plan.route;
        const tagGUIDEROUTE &b = *answer.route;
        // Fatal on a mismatch, because the loop indexes both road arrays by a's count.
        ASSERT_EQ(b.nRoadCount, a.nRoadCount);
        for (int32_t i = 0; i < a.nRoadCount; ++i) {
            const tagGUIDEROAD &ra = a.stMem.pstRoads[i];
            const tagGUIDEROAD &rb = b.stMem.pstRoads[i];
            EXPECT_EQ(std::memcmp(&ra.stKey, &rb.stKey, sizeof(ra.stKey)), 0) << "road " << i;
            EXPECT_EQ(rb.usLength, ra.usLength) << "road " << i;
            // Fatal as well: the check of the last point below uses b's point count to index a's
            // points.
            ASSERT_EQ(rb.usPointCount, ra.usPointCount) << "road " << i;
        }
        // The ends are the bound points' projections.
        const tagGUIDEROAD &first = b.stMem.pstRoads[0];
        const tagGUIDEROAD &last = b.stMem.pstRoads[b.nRoadCount - 1];
        EXPECT_EQ(first.pstPoints[0].x, a.stMem.pstRoads[0].pstPoints[0].x);
        EXPECT_EQ(last.pstPoints[last.usPointCount - 1].y,
                  a.stMem.pstRoads[a.nRoadCount - 1].pstPoints[last.usPointCount - 1].y);
        ++compared;
    }
    EXPECT_GE(compared, 15);
}

bool sameRoad(const tagGVAEOBJECTID &a, const tagGVAEOBJECTID &b)
{
    // Layer and revision are left out, so a key whose layer and revision were cleared still
    // matches the same road in a route.
    return a.unMeshID == b.unMeshID && a.unObjectID == b.unObjectID && a.u16AdareaID == b.u16AdareaID;
}

// The user-data dispatcher starts the avoid store beside the track files; the
// route module lends it the upper levels' ids of an avoided road; a one-plan
// record moves the engine's next route off its road and is gone after it.
TEST(RouteEngine, AvoidStoreStartsBesideTheTracksAndSteersTheEnginesPlan)
{
    const std::filesystem::path folder = std::filesystem::path(::testing::TempDir()) / "route-engine-avoid";
    // Clears what an earlier run left, so that an old AvoidInfo.ai cannot satisfy the exists check
    // below.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder / "trc");
    tagGINITPATHS paths{};
    const std::u16string trc = (folder / "trc/").u16string();
    // Copies one unit more than the text holds, which brings the terminating zero along.
    std::memcpy(paths.szPath[GINITPATH_FAV_TRACK], trc.c_str(), (trc.size() + 1) * sizeof(GCHAR));
    ASSERT_EQ(udm_Init(0, &paths), 0);
    EXPECT_EQ(avddm_GetGlobalVar(), nullptr);  // not without its bit
    ASSERT_EQ(udm_Init(UDM_BIT_AVOID, &paths), 0);
    ASSERT_NE(avddm_GetGlobalVar(), nullptr);
    ASSERT_EQ(Avoid_InitAvoidInfo(), 0);
    EXPECT_TRUE(std::filesystem::exists(folder / "trc" / "AvoidInfo.ai"));

    rb::City city;
    std::string error;
    ASSERT_TRUE(city.open(NAVI_CITY_DATA, &error)) << error;
    rb::Planner planner(city);
    navi::enginereq::Engine engine;
    ASSERT_TRUE(engine.ok());

    int32_t steered = 0;
    int32_t withUpper = 0;
    for (const rb::PointPair &pair : rb::randomPairs(city, rb::kSampleCity, 10, 20261215, 3000)) {
        const navi::enginereq::Answer before = engine.request(pair.from, pair.to);
        // With at least 5 roads the middle one is neither the first nor the last: for 5 roads the
        // index is 5 / 2 = 2, with two roads on either side.
        if (before.code != 0 || before.route == nullptr || before.route->nRoadCount < 5) continue;
        const tagGUIDEROUTE &r = *before.route;
        tagGVAEOBJECTID road = r.stMem.pstRoads[r.nRoadCount / 2].stKey;
        road.u8LayerID = 0;
        road.u8Rev = 0;
        tagVMAVOIDINFO once{};
        once.lType = AVOID_TYPE_ONCE;
        // Just the first slot is filled here. Slots 1 and 2 are expected to hold the upper levels'
        // ids once the record is added, and are compared below with a direct lookup in the city's
        // route data.
        once.astRoad[0] = road;
        ASSERT_EQ(Avoid_AddAvoidInfo(&once), 0);
        const tagVMAVOIDSTORE *store = avddm_GetGlobalVar();
        // Exactly one record holds because the delete at the end of the previous round removed
        // what a failed request had left.
        ASSERT_EQ(store->lUserCount, 1);
        tagGVAEOBJECTID up1{};
        tagGVAEOBJECTID up2{};
        roul_GetUpRoadIds(city.routeData(), &road, &up1, &up2);
        EXPECT_TRUE(sameRoad(store->astUser[0].astRoad[1], up1));
        EXPECT_TRUE(sameRoad(store->astUser[0].astRoad[2], up2));
        // Counts roads that do have an upper id. Without one such road the two comparisons above
        // could pass on zero ids alone.
        if (up1.unObjectID != 0) ++withUpper;

        const navi::enginereq::Answer after = engine.request(pair.from, pair.to);
        // A successful plan uses the one-time record up; a failed one leaves it in the store.
        EXPECT_EQ(avddm_GetGlobalVar()->lUserCount, after.code == 0 ? 0 : 1);
        Avoid_DelAvoidInfoByType(AVOID_TYPE_ONCE);
        if (after.code != 0 || after.route == nullptr) continue;
        bool uses = false;
        for (int32_t i = 0; i < after.route->nRoadCount; ++i) uses = uses || sameRoad(after.route->stMem.pstRoads[i].stKey, road);
        EXPECT_FALSE(uses);
        ++steered;
    }
    EXPECT_GE(steered, 5);
    EXPECT_GE(withUpper, 1);
    ASSERT_EQ(udm_Uninit(UDM_BIT_AVOID), 0);
    EXPECT_EQ(avddm_GetGlobalVar(), nullptr);
    std::filesystem::remove_all(folder);
}

}  // namespace
