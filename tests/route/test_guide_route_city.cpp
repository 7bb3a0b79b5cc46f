// Guide routes of the sample city (the build tree's navi-data/data): 200
// routes with one or two via points (fixed seed, four shards of 50), built by
// the plan driver's last step over the real guidance-data loader.
//
// For each route, against the plan's own path and the binding (not against
// the builder's code):
//   - the roads are the path's links in order (the route network's
//     connectors between meshes left out), plus one more per via: the
//     link the leg to the via ends on appears twice, the first part marked
//     85 + the via's row (unless a 4 m rule cleared it);
//   - consecutive roads meet within 1 unit; the first road starts within 1 m
//     of the start's bound projection, the last ends within 1 m of the
//     destination's, each via's road ends within 1 m of the via's (or, where
//     the binding broke a tie of whole metres the other way, no farther from
//     the point);
//   - the road lengths add up to navi-route's length (the path measured on the
//     route network's link lengths) within 1 m per road;
//   - the route rectangle holds every shape point and journey point, and each
//     road's box its own points;
//   - both byte forms write back byte for byte after a rebuild, and the
//     rebuilt roads have the same x and y of every point, lengths and
//     journey points; a compact form one byte short gives null.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Engine/route/rou_plan.h"
#include "tools/navi-route/routebind.h"

namespace {

namespace rb = navi::routebind;

constexpr uint32_t kSeed = 20261213;
constexpr int32_t kShards = 4;
constexpr int32_t kRoutesPerShard = 50;   // 200 routes in all
constexpr int32_t kMinMetres = 500;

bool SameLink(const tagGVAEOBJECTID &a, const tagGVAEOBJECTID &b)
{
    return a.unMeshID == b.unMeshID && a.unObjectID == b.unObjectID && a.u16AdareaID == b.u16AdareaID;
}

bool Holds(const tagGRECT &r, int32_t x, int32_t y)
{
    return x >= r.left && x <= r.right && y >= r.bottom && y <= r.top;
}

std::vector<uint8_t> Ex(const tagGUIDEROUTE *r)
{
    std::vector<uint8_t> out(static_cast<size_t>(RoutePro_GuideRouteToBufferEx(r, nullptr)));
    RoutePro_GuideRouteToBufferEx(r, out.data());
    return out;
}

std::vector<uint8_t> Plain(const tagGUIDEROUTE *r)
{
    std::vector<uint8_t> out(static_cast<size_t>(RoutePro_GuideRouteToBuffer(r, nullptr)));
    RoutePro_GuideRouteToBuffer(r, out.data());
    return out;
}

// The rebuilt route has the same roads, points (x, y), lengths and journey points.
void ExpectSameRoute(const tagGUIDEROUTE &a, const tagGUIDEROUTE &b)
{
    ASSERT_EQ(a.nRoadCount, b.nRoadCount);
    ASSERT_EQ(a.nPointCount, b.nPointCount);
    for (int32_t i = 0; i < a.nRoadCount; ++i) {
        const tagGUIDEROAD &x = a.stMem.pstRoads[i];
        const tagGUIDEROAD &y = b.stMem.pstRoads[i];
        ASSERT_TRUE(SameLink(x.stKey, y.stKey)) << "road " << i;
        ASSERT_EQ(x.usLength, y.usLength) << "road " << i;
        ASSERT_EQ(x.nMarker, y.nMarker) << "road " << i;
        ASSERT_EQ(x.usPointCount, y.usPointCount) << "road " << i;
        for (int32_t k = 0; k < x.usPointCount; ++k) {
            ASSERT_EQ(x.pstPoints[k].x, y.pstPoints[k].x) << "road " << i << " point " << k;
            ASSERT_EQ(x.pstPoints[k].y, y.pstPoints[k].y) << "road " << i << " point " << k;
        }
    }
    for (int32_t j = 0; j < a.nPointCount; ++j) {
        EXPECT_EQ(a.pstJourney[j].stPoi.x, b.pstJourney[j].stPoi.x);
        EXPECT_EQ(a.pstJourney[j].stPoi.lNaviY, b.pstJourney[j].stPoi.lNaviY);
        EXPECT_EQ(a.anRoadIndex[j], b.anRoadIndex[j]);
    }
}

// A cut at a bound projection: within 1 m of it, or (where the binding
// broke a tie of whole metres between a vertex and a foot the other way) no
// farther from the point than it.
bool AtProjection(const tagGPOINT &cut, const rb::Candidate &bound, const tagGPOINT &point)
{
    return rb::metres(cut, bound.nearest) <= 1 || rb::metres(cut, point) <= rb::metres(bound.nearest, point);
}

class GuideCityRoutes : public testing::TestWithParam<int32_t> {};

TEST_P(GuideCityRoutes, RoadsFollowThePathAndTheBytesRoundTrip)
{
    const int32_t shard = GetParam();
    rb::City city;
    std::string error;
    if (!city.open(NAVI_CITY_DATA, &error)) GTEST_SKIP() << "no sample city with a route network: " << error;
    int32_t wanted = kRoutesPerShard;
    if (const char *env = std::getenv("NAVI_GUIDE_ROUTES")) wanted = std::max(1, std::atoi(env));
    const std::vector<rb::PointPair> ends =
        rb::randomPairs(city, rb::kSampleCity, wanted, kSeed + static_cast<uint32_t>(shard), kMinMetres);
    const std::vector<rb::PointPair> vias =
        rb::randomPairs(city, rb::kSampleCity, wanted, kSeed + 100 + static_cast<uint32_t>(shard), 0);
    ASSERT_EQ(static_cast<int32_t>(ends.size()), wanted);
    ASSERT_EQ(static_cast<int32_t>(vias.size()), wanted);
    rb::Planner planner(city);
    ASSERT_TRUE(planner.ok());
    int32_t routed = 0, splits = 0, crossings = 0, connectors = 0, roadsSeen = 0;
    double worstLength = 0;
    for (int32_t i = 0; i < wanted; ++i) {
        SCOPED_TRACE("route " + std::to_string(i));
        std::vector<rb::PlanPoint> points = {ends[static_cast<size_t>(i)].from, vias[static_cast<size_t>(i)].from};
        if (i % 2) points.push_back(vias[static_cast<size_t>(i)].to);
        points.push_back(ends[static_cast<size_t>(i)].to);
        const int32_t viaCount = static_cast<int32_t>(points.size()) - 2;
        rb::Plan plan;
        const int32_t code = planner.plan(points, i % 4, {}, &plan);
        EXPECT_NE(code, ROU_RES_NO_GUIDE) << "a path found but no guide route built";
        if (code <= 0) continue;
        ASSERT_NE(plan.route, nullptr) << "a plan without its guide route";
        ++routed;
        const tagGUIDEROUTE &r = *plan.route;
        const tagGUIDEROAD *roads = r.stMem.pstRoads;
        const tagVMPLANVARIANT *variants = nullptr;
        ASSERT_GT(rou_GetPlanVariants(planner.handle(), &variants), 0);

        // Roads: the path's links, the link of each via leg's end twice.
        std::vector<std::pair<const tagVMPATHENTRY *, int32_t>> expected;   // entry, via row ending on it (0: none)
        int32_t nextVia = 1, n = 0;
        for (const tagVMPATHENTRY *e = variants[0].pFirst; e != nullptr && n < variants[0].nEntries; e = e->pNext, ++n) {
            if (e->unFlags & ROU_PE_CROSSING) {
                ++crossings;
                continue;
            }
            rb::LinkInfo info;
            ASSERT_TRUE(city.link(e->stLink, &info));
            if (info.connector) {
                ++connectors;
                continue;
            }
            const bool viaEnd = (e->unFlags & ROU_PE_LEG_END) != 0;
            expected.push_back({e, viaEnd ? nextVia : 0});
            if (viaEnd) expected.push_back({e, 0});
            if (viaEnd) ++nextVia;
        }
        ASSERT_EQ(nextVia - 1, viaCount) << "one leg end per via";
        ASSERT_EQ(r.nRoadCount, static_cast<int32_t>(expected.size()));
        roadsSeen += r.nRoadCount;
        const int32_t last = r.nRoadCount - 1;
        for (int32_t k = 0; k <= last; ++k) {
            const tagGUIDEROAD &d = roads[k];
            ASSERT_TRUE(SameLink(d.stKey, expected[static_cast<size_t>(k)].first->stLink)) << "road " << k;
            EXPECT_EQ(d.ucDirection, expected[static_cast<size_t>(k)].first->unFlags & 1u) << "road " << k;
            ASSERT_GE(d.usPointCount, 2) << "road " << k;
            const int32_t via = expected[static_cast<size_t>(k)].second;
            if (via > 0) {
                ++splits;
                const bool cleared = (k == 0 && roads[0].usLength <= 4) || (k == last - 1 && roads[last].usLength <= 4);
                if (!cleared) {
                    EXPECT_EQ(d.nMarker, GUIDE_WAYPOINT_MARKER + via) << "road " << k;
                }
                EXPECT_EQ(r.anRoadIndex[via], k);
                // At the via's bound projection on that link.
                const tagGPOINT &end = d.pstPoints[d.usPointCount - 1];
                const rb::Candidate *bound = nullptr;
                for (const rb::Candidate &c : points[static_cast<size_t>(via)].candidates) {
                    if (bound == nullptr && SameLink(c.link, d.stKey)) bound = &c;
                }
                ASSERT_NE(bound, nullptr) << "road " << k << ": the via's leg ends on no candidate of the via";
                EXPECT_TRUE(AtProjection(end, *bound, points[static_cast<size_t>(via)].at))
                    << "road " << k << " ends off via " << via;
            }
            if (k < last) {
                const tagGPOINT &a = d.pstPoints[d.usPointCount - 1];
                const tagGPOINT &b = roads[k + 1].pstPoints[0];
                EXPECT_LE(std::abs(a.x - b.x), 1) << "roads " << k << " and " << k + 1 << " do not meet";
                EXPECT_LE(std::abs(a.y - b.y), 1) << "roads " << k << " and " << k + 1 << " do not meet";
            }
            for (int32_t p = 0; p < d.usPointCount; ++p) {
                EXPECT_TRUE(Holds(d.stBox, d.pstPoints[p].x, d.pstPoints[p].y)) << "road " << k << " point " << p;
                EXPECT_TRUE(Holds(r.stRect, d.pstPoints[p].x, d.pstPoints[p].y)) << "road " << k << " point " << p;
            }
        }
        for (const rb::PlanPoint &p : points) EXPECT_TRUE(Holds(r.stRect, p.at.x, p.at.y));
        EXPECT_EQ(r.anRoadIndex[0], -1);
        EXPECT_EQ(r.anRoadIndex[r.nPointCount - 1], last);

        // The ends at the bound projections: the route starts on the start
        // candidate of its first link and ends on the destination candidate
        // of its last link.
        const rb::Candidate *first = nullptr;
        for (const rb::Candidate &c : points.front().candidates) {
            if (first == nullptr && SameLink(c.link, plan.path.front().link)) first = &c;
        }
        ASSERT_NE(first, nullptr);
        const rb::Candidate &start = *first;
        const rb::Candidate *end = nullptr;
        for (const rb::Candidate &c : points.back().candidates) {
            if (end == nullptr && SameLink(c.link, plan.path.back().link)) end = &c;
        }
        ASSERT_NE(end, nullptr);
        EXPECT_TRUE(AtProjection(roads[0].pstPoints[0], start, points.front().at));
        EXPECT_TRUE(AtProjection(roads[last].pstPoints[roads[last].usPointCount - 1], *end, points.back().at));

        // Lengths against navi-route's figure.
        rb::Figures figures;
        ASSERT_TRUE(rb::measure(city, plan.path, start, *end, false, &figures, &error)) << error;
        int64_t sum = 0;
        for (int32_t k = 0; k <= last; ++k) sum += roads[k].usLength;
        const double off = std::abs(static_cast<double>(sum - figures.lengthM));
        worstLength = std::max(worstLength, off / r.nRoadCount);
        EXPECT_LE(off, r.nRoadCount * 1.0 + 0.5) << "roads sum to " << sum << " m, navi-route " << figures.lengthM;

        // Byte forms.
        const std::vector<uint8_t> ex = Ex(&r);
        tagGUIDEROUTE *back = RoutePro_GetGuideRouteFromBufferEx(ex.data(), static_cast<int32_t>(ex.size()));
        ASSERT_NE(back, nullptr);
        ExpectSameRoute(r, *back);
        EXPECT_EQ(Ex(back), ex);
        RoutePro_ReleaseGuideData(back);
        if (i % 10 == 0) {
            std::vector<uint8_t> shortOne(ex.begin(), ex.end() - 1);
            EXPECT_EQ(RoutePro_GetGuideRouteFromBufferEx(shortOne.data(), static_cast<int32_t>(shortOne.size())), nullptr);
        }
        const std::vector<uint8_t> plain = Plain(&r);
        back = RoutePro_GetGuideRouteFromBuffer(plain.data(), static_cast<int32_t>(plain.size()));
        ASSERT_NE(back, nullptr);
        ExpectSameRoute(r, *back);
        EXPECT_EQ(Plain(back), plain);
        RoutePro_ReleaseGuideData(back);
    }
    std::printf("guide routes, shard %d: %d of %d routed, %d roads, %d via splits, %d crossed roads and %d connectors "
                "left out, worst length difference %.2f m per road\n",
                shard, routed, wanted, roadsSeen, splits, crossings, connectors, worstLength);
    EXPECT_GE(routed * 10, wanted * 8) << "most routes between drivable points exist";
}

INSTANTIATE_TEST_SUITE_P(Shards, GuideCityRoutes, testing::Range(0, kShards));

}  // namespace
