// The guidance route list: adding, re-adding, removing, deleting and
// clearing routes, the refusals while a route is guided, and the list a
// caller reads back, as one table of steps.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Engine/guide/middle/gud.h"
#include "Engine/guide/middle/gud_state.h"
#include "tests/fakes/fake_recorder.h"
#include "tests/guide/gud_fixture.h"

namespace {

using navi::gudtest::kernel;
using navi::gudtest::routeHandle;
namespace fake = navi::fake;

enum class Op { Add, Remove, Del, Clear, Guide, Unguide };

struct Step {
    Op op;
    int32_t route;                // routeHandle index; -1 null
    int32_t result;
    std::vector<int32_t> listed;  // GUD_GetGuideRouteList afterwards (capacity 6)
};

struct Case {
    const char *what;
    std::vector<Step> steps;
    std::vector<int32_t> released;  // routes handed to the route module, in order
};

void *handleOf(int32_t n) { return n < 0 ? nullptr : routeHandle(n); }

int32_t run(const Step &s)
{
    switch (s.op) {
    case Op::Add: return GUD_AddGuideRoute(handleOf(s.route));
    case Op::Remove: return GUD_RemoveGuideRoute(handleOf(s.route));
    case Op::Del: return GUD_DelGuideRoute(handleOf(s.route));
    case Op::Clear: return GUD_ClearGuideRoute();
    case Op::Guide: kernel().guided = handleOf(s.route); return 0;
    case Op::Unguide: kernel().guided = nullptr; return 0;
    }
    return -99;
}

std::vector<int32_t> listed(int32_t capacity)
{
    void *routes[6] = {};
    int32_t count = -1;
    EXPECT_EQ(GUD_GetGuideRouteList(routes, capacity, &count), 0);
    std::vector<int32_t> out;
    for (int32_t i = 0; i < count; ++i) {
        int32_t n = -1;
        for (int32_t k = 0; k < 16; ++k) {
            if (routes[i] == routeHandle(k)) n = k;
        }
        out.push_back(n);
    }
    return out;
}

// The routes handed to the route module for release, in order.
std::vector<int32_t> releasedRoutes()
{
    std::vector<int32_t> out;
    for (const fake::Call &c : fake::calls()) {
        if (c.name != "MEK_ROU_ReleaseGuideRoute" || c.args.empty()) continue;
        for (int32_t k = 0; k < 16; ++k) {
            if (c.args[0] == fake::argValue(routeHandle(k))) out.push_back(k);
        }
    }
    return out;
}

class GudSlots : public navi::gudtest::GudTest {};

TEST_F(GudSlots, StepsAsATable)
{
    const std::vector<Step> fiveAdded = {{Op::Add, 0, 0, {0}},
                                         {Op::Add, 1, 0, {0, 1}},
                                         {Op::Add, 2, 0, {0, 1, 2}},
                                         {Op::Add, 3, 0, {0, 1, 2, 3}},
                                         {Op::Add, 4, 0, {0, 1, 2, 3, 4}}};
    auto with = [&](std::vector<Step> more) {
        std::vector<Step> all = fiveAdded;
        all.insert(all.end(), more.begin(), more.end());
        return all;
    };
    const std::vector<Case> cases = {
        {"null is refused", {{Op::Add, -1, 1, {}}}, {}},
        {"re-adding a listed route keeps one slot", with({{Op::Add, 2, 0, {0, 1, 2, 3, 4}}}), {}},
        {"a removed route is skipped and re-adding lists it again in its slot",
         with({{Op::Remove, 1, 0, {0, 2, 3, 4}}, {Op::Add, 1, 0, {0, 1, 2, 3, 4}}}),
         {}},
        {"removing twice keeps the route marked", with({{Op::Remove, 3, 0, {0, 1, 2, 4}}, {Op::Remove, 3, 0, {0, 1, 2, 4}}}),
         {}},
        {"a seventh distinct route is refused",
         with({{Op::Add, 5, 0, {0, 1, 2, 3, 4, 5}}, {Op::Add, 6, -1, {0, 1, 2, 3, 4, 5}}}),
         {}},
        {"a removed route still holds its slot against a seventh",
         with({{Op::Add, 5, 0, {0, 1, 2, 3, 4, 5}}, {Op::Remove, 0, 0, {1, 2, 3, 4, 5}}, {Op::Add, 6, -1, {1, 2, 3, 4, 5}}}),
         {}},
        {"deleting slot 2 of five packs the list", with({{Op::Del, 2, 0, {0, 1, 3, 4}}, {Op::Add, 6, 0, {0, 1, 3, 4, 6}}}),
         {2}},
        {"deleting a removed route releases it", with({{Op::Remove, 4, 0, {0, 1, 2, 3}}, {Op::Del, 4, 0, {0, 1, 2, 3}}}),
         {4}},
        {"unknown routes", with({{Op::Remove, 9, -1, {0, 1, 2, 3, 4}}, {Op::Del, 9, -1, {0, 1, 2, 3, 4}}}), {}},
        {"null without guidance", with({{Op::Remove, -1, 1, {0, 1, 2, 3, 4}}, {Op::Del, -1, 1, {0, 1, 2, 3, 4}}}), {}},
        {"the guided route and null while guiding are refused; clearing too",
         with({{Op::Guide, 3, 0, {0, 1, 2, 3, 4}},
               {Op::Remove, 3, 7, {0, 1, 2, 3, 4}},
               {Op::Del, 3, 7, {0, 1, 2, 3, 4}},
               {Op::Remove, -1, 7, {0, 1, 2, 3, 4}},
               {Op::Del, -1, 7, {0, 1, 2, 3, 4}},
               {Op::Clear, 0, 7, {0, 1, 2, 3, 4}},
               {Op::Del, 1, 0, {0, 2, 3, 4}}}),
         {1}},
        {"clearing releases every route, removed ones too",
         with({{Op::Remove, 0, 0, {1, 2, 3, 4}}, {Op::Clear, 0, 0, {}}}),
         {0, 1, 2, 3, 4}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        for (size_t i = 0; i < c.steps.size(); ++i) {
            const Step &s = c.steps[i];
            EXPECT_EQ(run(s), s.result) << "step " << i;
            EXPECT_EQ(listed(6), s.listed) << "step " << i;
        }
        EXPECT_EQ(releasedRoutes(), c.released);
        kernel().guided = nullptr;
    }
}

TEST_F(GudSlots, DeletedRouteIsTheOneReleased)
{
    for (int32_t n = 0; n < 4; ++n) ASSERT_EQ(GUD_AddGuideRoute(routeHandle(n)), 0);
    fake::reset();
    ASSERT_EQ(GUD_DelGuideRoute(routeHandle(2)), 0);
    EXPECT_EQ(releasedRoutes(), std::vector<int32_t>{2});
    EXPECT_EQ(GUD_IsValidateRouteHandle(routeHandle(2)), 0);
    EXPECT_EQ(g_stguidance.astSlots[3].pRoute, nullptr);  // the last used slot emptied by the packing
    EXPECT_EQ(g_stguidance.astSlots[2].pRoute, routeHandle(3));
}

TEST_F(GudSlots, ListWithCapacityTwoSkipsRemovedRoutes)
{
    for (int32_t n = 0; n < 5; ++n) ASSERT_EQ(GUD_AddGuideRoute(routeHandle(n)), 0);
    ASSERT_EQ(GUD_RemoveGuideRoute(routeHandle(0)), 0);
    EXPECT_EQ(listed(2), (std::vector<int32_t>{1, 2}));
    void *routes[2] = {};
    int32_t count = 0;
    EXPECT_EQ(GUD_GetGuideRouteList(nullptr, 2, &count), 1);
    EXPECT_EQ(GUD_GetGuideRouteList(routes, 2, nullptr), 1);
    EXPECT_EQ(GUD_GetGuideRouteList(routes, 0, &count), 1);
    EXPECT_EQ(GUD_IsValidateRouteHandle(routeHandle(0)), 0);
    EXPECT_EQ(GUD_IsValidateRouteHandle(routeHandle(1)), 1);
    EXPECT_EQ(GUD_IsValidateRouteHandle(nullptr), 0);
}

}  // namespace
