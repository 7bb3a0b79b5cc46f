// Route plans on the sample city (the build tree's navi-data/data) against a
// plain level-0 Dijkstra: 2,000 random pairs of drivable points at least
// 500 m apart (fixed seed), under every rule.
//
// For each pair and rule: a route exists exactly when the reference finds
// one from the same start candidate (the search starts on the first usable
// one) to the same end candidates; every route is connected and legal;
// under its own rule's cost function (turn and road-type prices included)
// the route costs within 1 % of the reference optimum in the median and
// within 5 % for 99 % of the pairs; under rule 3 its length is within 2 % of
// the shortest length in the median. Median, 95th percentile and maximum of
// the length ratio and the worst cost ratio of each rule are printed.
//
// The pairs come in twenty shards of 100 (each its own seed and its own test,
// so that the sanitizer build runs them side by side). Every shard must meet
// the bounds on its own: a median within the bound in every shard leaves at
// least half of all pairs within it; beyond 5 % a shard may have 1 % of its
// pairs rounded up (one pair), so at most 20 of the 2,000 pairs in all.
//
// NAVI_CITY_ROUTE_PAIRS in the environment overrides the number of pairs
// per shard (for a quick run by hand).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/route/route_reference.h"
#include "tools/navi-route/routebind.h"

namespace {

namespace rb = navi::routebind;
namespace rt = navi::routetest;

constexpr uint32_t kSeed = 20260613;
constexpr int32_t kShards = 20;
constexpr int32_t kPairsPerShard = 100;   // 2,000 pairs in all
constexpr int32_t kMinMetres = 500;

bool SameLink(const tagGVAEOBJECTID &a, const tagGVAEOBJECTID &b)
{
    return a.unMeshID == b.unMeshID && a.unObjectID == b.unObjectID && a.u16AdareaID == b.u16AdareaID;
}

tagVMCANDLINK AsCand(const rb::Candidate &c)
{
    tagVMCANDLINK l{};
    l.stLink = c.link;
    l.usSide = c.side;
    l.unPosition = c.position;
    return l;
}

// The first start candidate whose side its link allows (as the search takes).
bool FirstUsable(rb::City &city, const std::vector<rb::Candidate> &cands, rb::Candidate *out)
{
    for (const rb::Candidate &c : cands) {
        rb::LinkInfo info;
        if (!city.link(c.link, &info)) continue;
        const bool along = (info.passage & ROULF_PASSAGE_ALONG) != 0;
        const bool against = (info.passage & ROULF_PASSAGE_AGAINST) != 0;
        if ((c.side == 0 && along) || (c.side == 1 && against) || (c.side == 2 && (along || against))) {
            *out = c;
            return true;
        }
    }
    return false;
}

double Quantile(std::vector<double> v, double q)
{
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const size_t at = std::min(v.size() - 1, static_cast<size_t>(q * static_cast<double>(v.size() - 1) + 0.5));
    return v[at];
}

// The zero-length connectors the builder adds between meshes carry no
// length, so the search keeps no path element for them: a path steps from
// a link straight to the next one across a hub. Puts the connectors back
// (at most three between two links, found through the links at each node)
// so that the path can be checked and priced link by link; false when two
// consecutive links are joined neither directly nor through connectors.
bool WithConnectors(rb::City &city, const std::vector<rt::RefStep> &path, std::vector<rt::RefStep> *out)
{
    out->clear();
    for (size_t i = 0; i < path.size(); ++i) {
        out->push_back(path[i]);
        if (i + 1 == path.size()) break;
        const rt::RefStep &next = path[i + 1];
        // Breadth-first over connectors from the far node of path[i].
        struct Reach {
            tagGVAEOBJECTID node;
            std::vector<rt::RefStep> chain;
        };
        rb::LinkInfo info;
        if (!city.link(path[i].link, &info)) return false;
        std::vector<Reach> layer{{path[i].sense == 0 ? info.endNode : info.startNode, {}}};
        bool joined = false;
        for (int depth = 0; depth <= 3 && !joined && !layer.empty(); ++depth) {
            std::vector<Reach> further;
            for (const Reach &r : layer) {
                const tagGVAEOBJECTID *ids = nullptr;
                const uint8_t *values = nullptr;
                const int32_t n = roul_GetRelateLink(city.routeData(), &r.node, &ids, &values);
                const std::vector<tagGVAEOBJECTID> links(ids, ids + std::max(n, 0));
                const std::vector<uint8_t> starts(values, values + std::max(n, 0));
                for (size_t k = 0; k < links.size() && !joined; ++k) {
                    const uint32_t sense = starts[k] ? 0u : 1u;
                    if (SameLink(links[k], next.link) && sense == next.sense) {
                        out->insert(out->end(), r.chain.begin(), r.chain.end());
                        joined = true;
                        break;
                    }
                    rb::LinkInfo c;
                    if (depth < 3 && city.link(links[k], &c) && c.connector) {
                        Reach step{sense == 0 ? c.endNode : c.startNode, r.chain};
                        step.chain.push_back({links[k], sense});
                        further.push_back(step);
                    }
                }
                if (joined) break;
            }
            layer.swap(further);
        }
        if (!joined) return false;
    }
    return true;
}

std::string Describe(const std::vector<rt::RefStep> &path)
{
    std::string s;
    for (const rt::RefStep &st : path) {
        char one[64];
        std::snprintf(one, sizeof one, "%u/%08x%s ", st.link.unMeshID, st.link.unObjectID, st.sense ? "-" : "+");
        s += one;
        if (s.size() > 400) return s + "...";
    }
    return s;
}

class CityRoutes : public testing::TestWithParam<int32_t> {};

TEST_P(CityRoutes, PlansMatchThePlainDijkstraUnderEveryRule)
{
    const int32_t shard = GetParam();
    rb::City city;
    std::string error;
    if (!city.open(NAVI_CITY_DATA, &error)) GTEST_SKIP() << "no sample city with a route network: " << error;
    int32_t pairsWanted = kPairsPerShard;
    if (const char *env = std::getenv("NAVI_CITY_ROUTE_PAIRS")) pairsWanted = std::max(1, std::atoi(env));
    const auto t0 = std::chrono::steady_clock::now();
    const std::vector<rb::PointPair> pairs =
        rb::randomPairs(city, rb::kSampleCity, pairsWanted, kSeed + static_cast<uint32_t>(shard), kMinMetres);
    ASSERT_EQ(static_cast<int32_t>(pairs.size()), pairsWanted);
    rb::Planner planner(city);
    ASSERT_TRUE(planner.ok());
    tagVMROUHANDLE *h = planner.handle();

    int32_t sameLink = 0;
    int32_t routed[ROU_RULES] = {};
    int32_t unrouted[ROU_RULES] = {};
    std::vector<double> lengthRatio;
    std::vector<double> costRatio[ROU_RULES];
    double worst[ROU_RULES] = {};
    int32_t failures = 0;
    double planSeconds = 0;
    double refSeconds = 0;
    for (size_t i = 0; i < pairs.size() && failures < 20; ++i) {
        const rb::PointPair &p = pairs[i];
        rb::Candidate start;
        ASSERT_TRUE(FirstUsable(city, p.from.candidates, &start)) << "pair " << i;
        // The reference wants different start and end links; a pair whose
        // end candidates hold the start link is planned by the search's
        // same-road rule instead and left out here.
        bool shared = false;
        for (const rb::Candidate &c : p.to.candidates) shared = shared || SameLink(c.link, start.link);
        if (shared) {
            ++sameLink;
            continue;
        }
        const tagVMCANDLINK sc = AsCand(start);
        std::vector<tagVMCANDLINK> ends;
        for (const rb::Candidate &c : p.to.candidates) ends.push_back(AsCand(c));
        for (int32_t rule = 0; rule < ROU_RULES; ++rule) {
            rb::Plan plan;
            const auto p0 = std::chrono::steady_clock::now();
            const int32_t code = planner.plan({p.from, p.to}, rule, {}, &plan);
            const auto p1 = std::chrono::steady_clock::now();
            h->stCost.nRule = rule;
            const rt::RefResult ref = rt::referenceShortest(h->pData, &h->stCost, {sc}, ends);
            planSeconds += std::chrono::duration<double>(p1 - p0).count();
            refSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - p1).count();
            const bool found = code > 0 && !plan.path.empty();
            EXPECT_EQ(found, ref.found) << "pair " << i << " rule " << rule << ": result " << code;
            if (found != ref.found) {
                ++failures;
                continue;
            }
            if (!found) {
                ++unrouted[rule];
                continue;
            }
            ++routed[rule];
            std::vector<rt::RefStep> found0;
            for (const rb::Step &s : plan.path) found0.push_back({s.link, s.sense});
            std::vector<rt::RefStep> path;
            const bool joined = WithConnectors(city, found0, &path);
            EXPECT_TRUE(joined) << "pair " << i << " rule " << rule << " (from " << p.from.at.x << "," << p.from.at.y
                                << " to " << p.to.at.x << "," << p.to.at.y << "): " << Describe(found0);
            if (!joined) path = found0;
            const std::string legal = rt::checkPathLegal(h->pData, path);
            EXPECT_EQ(legal, "") << "pair " << i << " rule " << rule << ": " << Describe(path);
            EXPECT_TRUE(SameLink(path.front().link, sc.stLink)) << "pair " << i << " rule " << rule;
            // The end candidate the path ends on.
            const tagVMCANDLINK *ec = nullptr;
            for (const tagVMCANDLINK &c : ends) {
                if (ec == nullptr && SameLink(c.stLink, path.back().link)) ec = &c;
            }
            ASSERT_NE(ec, nullptr) << "pair " << i << " rule " << rule << ": the path ends on no end candidate";
            if (!legal.empty()) {
                ++failures;
                continue;
            }
            h->stCost.nRule = rule;
            const uint64_t cost = rt::referencePathCost(h->pData, &h->stCost, sc, *ec, path);
            ASSERT_NE(cost, UINT64_MAX) << "pair " << i << " rule " << rule;
            EXPECT_GE(cost, ref.cost) << "pair " << i << " rule " << rule << ": cheaper than the optimum";
            const double ratio = ref.cost > 0 ? static_cast<double>(cost) / static_cast<double>(ref.cost) : 1.0;
            costRatio[rule].push_back(ratio);
            worst[rule] = std::max(worst[rule], ratio);
            if (rule == ROU_RULE_SHORTEST) {
                const rt::RefResult shortest =
                    rt::referenceShortest(h->pData, &h->stCost, {sc}, ends, rt::RefMode::Length);
                ASSERT_TRUE(shortest.found);
                const uint64_t length = rt::referencePathCost(h->pData, &h->stCost, sc, *ec, path, rt::RefMode::Length);
                ASSERT_NE(length, UINT64_MAX);
                EXPECT_GE(length, shortest.cost) << "pair " << i;
                lengthRatio.push_back(shortest.cost > 0
                                          ? static_cast<double>(length) / static_cast<double>(shortest.cost)
                                          : 1.0);
            }
        }
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    std::printf("city routes, shard %d: %zu pairs (%d with the start link among the end candidates left out), "
                "%.1f s (plans %.1f s, reference searches %.1f s)\n",
                shard, pairs.size(), sameLink, seconds, planSeconds, refSeconds);
    std::printf("rule 3 length / shortest length: median %.4f, 95th percentile %.4f, maximum %.4f\n",
                Quantile(lengthRatio, 0.5), Quantile(lengthRatio, 0.95), Quantile(lengthRatio, 1.0));
    for (int32_t rule = 0; rule < ROU_RULES; ++rule) {
        std::printf("rule %d: %d routed, %d without a route; cost / optimum: median %.4f, 99th percentile %.4f, "
                    "worst %.4f\n",
                    rule, routed[rule], unrouted[rule], Quantile(costRatio[rule], 0.5), Quantile(costRatio[rule], 0.99),
                    worst[rule]);
    }
    EXPECT_LT(failures, 20) << "stopped after 20 failed pairs";
    EXPECT_LE(Quantile(lengthRatio, 0.5), 1.02);
    for (int32_t rule = 0; rule < ROU_RULES; ++rule) {
        EXPECT_GT(routed[rule], 0) << "rule " << rule;
        EXPECT_LE(Quantile(costRatio[rule], 0.5), 1.01) << "rule " << rule;
        // 99 % of the pairs within 5 %: at most 1 % of the shard's pairs
        // beyond, rounded up (one pair of a shard of 100).
        const auto beyond = std::count_if(costRatio[rule].begin(), costRatio[rule].end(),
                                          [](double r) { return r > 1.05; });
        const auto allowed = (costRatio[rule].size() + 99) / 100;
        EXPECT_LE(static_cast<size_t>(beyond), allowed) << "rule " << rule << ": worst " << worst[rule];
    }
}

INSTANTIATE_TEST_SUITE_P(Shards, CityRoutes, testing::Range(0, kShards));

}  // namespace
