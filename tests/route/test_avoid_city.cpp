// Avoided roads steering the planner on the sample city (the build tree's
// navi-data/data): the plan driver reads the avoid store through its service
// table, the detour module feeds the store through the kernel facade.
//
// - A detour (type 5) on a street in the middle of a planned route moves the
//   route off that street, and keeps doing so plan after plan.
// - A type-0 record applies to one successful plan only: that plan avoids
//   the street, the record is gone from the store and the file afterwards,
//   and the next plan is the original route again. A plan that fails keeps
//   the record for the next try.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "Engine/route/avoid.h"
#include "Engine/route/det.h"
#include "Engine/route/rou_plan.h"
#include "tests/route/avoid_test_util.h"
#include "tools/navi-route/routebind.h"

using namespace navi::avoidtest;
namespace rb = navi::routebind;

namespace {

constexpr uint32_t kSeed = 20261213;
constexpr int32_t kPairs = 24;
constexpr int32_t kMinMetres = 2000;
// Streets without any way around them (a bridge, a dead end) keep the route:
// at most this share of the pairs may have one.
constexpr double kMostPairs = 0.85;

bool sameLink(const tagGVAEOBJECTID &a, const tagGVAEOBJECTID &b)
{
    return a.unMeshID == b.unMeshID && a.unObjectID == b.unObjectID && a.u16AdareaID == b.u16AdareaID;
}

bool uses(const std::vector<rb::Step> &path, const tagGVAEOBJECTID &link)
{
    for (const rb::Step &s : path) {
        if (sameLink(s.link, link)) return true;
    }
    return false;
}

bool samePath(const std::vector<rb::Step> &a, const std::vector<rb::Step> &b)
{
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (!sameLink(a[i].link, b[i].link) || a[i].sense != b[i].sense) return false;
    }
    return true;
}

tagVMROUDATAHANDLE *g_cityData = nullptr;

void cityUpIds(void *, const tagGVAEOBJECTID *road, tagGVAEOBJECTID *l1, tagGVAEOBJECTID *l2)
{
    roul_GetUpRoadIds(g_cityData, road, l1, l2);
}

class AvoidCity : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        city = new rb::City;
        std::string error;
        if (!city->open(NAVI_CITY_DATA, &error)) {
            delete city;
            city = nullptr;
            return;
        }
        pairs = new std::vector<rb::PointPair>(rb::randomPairs(*city, rb::kSampleCity, kPairs, kSeed, kMinMetres));
    }
    static void TearDownTestSuite()
    {
        delete pairs;
        pairs = nullptr;
        delete city;
        city = nullptr;
    }
    void SetUp() override
    {
        if (city == nullptr) GTEST_SKIP() << "no sample city with a route network";
        ASSERT_FALSE(dir.path().empty());
        g_cityData = city->routeData();
        ASSERT_EQ(avddm_Init(gtext(dir.path()).data()), 0);
        tagVMAVOIDSERVICES services{};
        services.pfnUpRoadIds = cityUpIds;
        avddm_SetServices(&services);
        ASSERT_EQ(Avoid_InitAvoidInfo(), 0);
        ASSERT_EQ(DET_Startup(), 0);
        planner = std::make_unique<rb::Planner>(*city);
        ASSERT_TRUE(planner->ok());
        // The planner reads the avoid store, as the engine's handle does.
        tagVMROUSERVICES sv = planner->handle()->stServices;
        Avoid_GetPlanServices(&sv);
        rou_SetServices(planner->handle(), &sv);
    }
    void TearDown() override
    {
        planner.reset();
        DET_Cleanup();
        avddm_SetServices(nullptr);
        avddm_Uninit();
    }

    std::vector<rb::Step> plan(const rb::PointPair &p, int32_t *code = nullptr)
    {
        rb::Plan out;
        const int32_t c = planner->plan({p.from, p.to}, 0, {}, &out);
        if (code) *code = c;
        return c > 0 ? out.path : std::vector<rb::Step>{};
    }

    // A street in the middle of a path: not a zero-length connector, and not
    // the first or last link (the journey points lie on those).
    bool middleStreet(const std::vector<rb::Step> &path, tagGVAEOBJECTID *out)
    {
        for (size_t k = path.size() / 2; k + 1 < path.size(); ++k) {
            rb::LinkInfo info;
            if (k == 0 || !city->link(path[k].link, &info) || info.connector) continue;
            if (sameLink(path[k].link, path.front().link) || sameLink(path[k].link, path.back().link)) continue;
            *out = path[k].link;
            return true;
        }
        return false;
    }

    static tagVMAVOIDINFO onceRecord(const tagGVAEOBJECTID &link)
    {
        tagVMAVOIDINFO r{};
        r.lType = AVOID_TYPE_ONCE;
        r.astRoad[0] = link;
        return r;
    }

    static rb::City *city;
    static std::vector<rb::PointPair> *pairs;
    TempDir dir;
    std::unique_ptr<rb::Planner> planner;
};

rb::City *AvoidCity::city = nullptr;
std::vector<rb::PointPair> *AvoidCity::pairs = nullptr;

TEST_F(AvoidCity, DetourMovesTheRouteOffTheStreet)
{
    int32_t tried = 0;
    int32_t moved = 0;
    for (size_t i = 0; i < pairs->size(); ++i) {
        SCOPED_TRACE("pair " + std::to_string(i));
        const std::vector<rb::Step> before = plan((*pairs)[i]);
        tagGVAEOBJECTID street;
        if (before.empty() || !middleStreet(before, &street)) continue;
        ++tried;
        tagGDETOURROADINFO detour{};
        detour.stRoadID = tagGOBJECTID{0, 0, street.u16AdareaID, street.unMeshID, street.unObjectID, 0};
        detour.lType = AVOID_TYPE_ALWAYS;
        ASSERT_EQ(DET_AddDetourRoad(&detour), 0);
        int32_t code = 0;
        const std::vector<rb::Step> after = plan((*pairs)[i], &code);
        ASSERT_GT(code, 0);
        if (!uses(after, street)) {
            ++moved;
            // A record of type 5 stays: the next plan avoids the street too.
            EXPECT_FALSE(uses(plan((*pairs)[i]), street));
        }
        ASSERT_EQ(DET_ClearDetourRoad(), 0);
        // Without the detour the route comes back.
        EXPECT_TRUE(samePath(plan((*pairs)[i]), before));
    }
    std::printf("detour: %d of %d routes moved off the street\n", moved, tried);
    ASSERT_GE(tried, kPairs / 2);
    EXPECT_GE(moved, static_cast<int32_t>(kMostPairs * tried)) << moved << " of " << tried << " moved off";
}

TEST_F(AvoidCity, TypeZeroRecordAppliesToOneSuccessfulPlanOnly)
{
    int32_t tried = 0;
    int32_t moved = 0;
    for (size_t i = 0; i < pairs->size() && tried < 8; ++i) {
        SCOPED_TRACE("pair " + std::to_string(i));
        const std::vector<rb::Step> before = plan((*pairs)[i]);
        tagGVAEOBJECTID street;
        if (before.empty() || !middleStreet(before, &street)) continue;
        ++tried;
        tagVMAVOIDINFO once = onceRecord(street);
        ASSERT_EQ(Avoid_AddAvoidInfo(&once), 0);
        ASSERT_EQ(Avoid_FlushFile(), 0);

        // A failed plan (the destination far beyond the planning limit) keeps it.
        rb::PointPair far = (*pairs)[i];
        far.to.at.y -= 50000000;  // 50 degrees south: over 5,000 km
        int32_t code = 0;
        plan(far, &code);
        ASSERT_EQ(code, ROU_RES_TOO_FAR);
        const tagVMAVOIDINFO *list = nullptr;
        ASSERT_EQ(Avoid_GetList(&list), 1);

        const std::vector<rb::Step> avoided = plan((*pairs)[i], &code);
        ASSERT_GT(code, 0);
        if (!uses(avoided, street)) ++moved;
        EXPECT_EQ(Avoid_GetList(&list), 0) << "a type-0 record serves one plan";
        EXPECT_EQ(readBytes(dir.file("AvoidInfo.ai")), af::avoidFile({}));
        EXPECT_TRUE(samePath(plan((*pairs)[i]), before));
    }
    std::printf("type 0: %d of %d routes moved off the street\n", moved, tried);
    ASSERT_GE(tried, 4);
    EXPECT_GE(moved, static_cast<int32_t>(kMostPairs * tried)) << moved << " of " << tried << " moved off";
}

}  // namespace
