// Route plans on the sample city (the build tree's navi-data/data) against a
// plain level-0 Dijkstra: 2,000 random pairs of drivable points at least
// 500 m apart (fixed seed), under every rule.
//
// For each pair and rule: a route exists from the start's nearest links to
// the destination's nearest links exactly when the reference finds one
// between the same links (a leg is searched from the nearest links of its
// ends first; pairs whose nearest links do not connect, planned on their
// fall-backs, are counted apart); every route is connected and legal;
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

#include "Engine/route/rou_search.h"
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
    l.usDistance = static_cast<uint16_t>(c.distance);
    l.unPosition = c.position;
    return l;
}

// The candidates a leg is first searched from: the point's nearest links.
std::vector<tagVMCANDLINK> Nearest(const std::vector<rb::Candidate> &cands)
{
    std::vector<tagVMCANDLINK> all;
    for (const rb::Candidate &c : cands) all.push_back(AsCand(c));
    std::vector<tagVMCANDLINK> out;
    for (size_t i = 0; i < all.size(); ++i) {
        if (rou_IsNearestCandidate(all.data(), static_cast<int32_t>(all.size()), static_cast<int32_t>(i))) {
            out.push_back(all[i]);
        }
    }
    return out;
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
    int32_t fallbacks[ROU_RULES] = {};
    std::vector<double> lengthRatio;
    std::vector<double> costRatio[ROU_RULES];
    double worst[ROU_RULES] = {};
    int32_t failures = 0;
    double planSeconds = 0;
    double refSeconds = 0;
    for (size_t i = 0; i < pairs.size() && failures < 20; ++i) {
        const rb::PointPair &p = pairs[i];
        const std::vector<tagVMCANDLINK> starts = Nearest(p.from.candidates);
        const std::vector<tagVMCANDLINK> ends = Nearest(p.to.candidates);
        ASSERT_FALSE(starts.empty() || ends.empty()) << "pair " << i;
        // The reference wants different start and end links; a pair whose
        // end candidates hold a start link is planned by the search's
        // same-road rule instead and left out here.
        bool shared = false;
        for (const tagVMCANDLINK &e : ends) {
            for (const tagVMCANDLINK &st : starts) shared = shared || SameLink(e.stLink, st.stLink);
        }
        if (shared) {
            ++sameLink;
            continue;
        }
        for (int32_t rule = 0; rule < ROU_RULES; ++rule) {
            rb::Plan plan;
            const auto p0 = std::chrono::steady_clock::now();
            const int32_t code = planner.plan({p.from, p.to}, rule, {}, &plan);
            const auto p1 = std::chrono::steady_clock::now();
            h->stCost.nRule = rule;
            const rt::RefResult ref = rt::referenceShortest(h->pData, &h->stCost, starts, ends);
            planSeconds += std::chrono::duration<double>(p1 - p0).count();
            refSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - p1).count();
            const bool found = code > 0 && !plan.path.empty();
            if (!ref.found) {
                // The nearest links do not connect: the plan either uses a
                // fall-back or says which end leads nowhere.
                ++fallbacks[rule];
                EXPECT_TRUE(found || code == ROU_RES_START_TRAPPED || code == ROU_RES_DEST_UNREACHABLE)
                    << "pair " << i << " rule " << rule << ": result " << code;
                continue;
            }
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
            // The start candidate the path starts on.
            const tagVMCANDLINK *sc = nullptr;
            for (const tagVMCANDLINK &c : starts) {
                if (sc == nullptr && SameLink(c.stLink, path.front().link)) sc = &c;
            }
            ASSERT_NE(sc, nullptr) << "pair " << i << " rule " << rule << ": the path starts on no nearest link";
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
            const uint64_t cost = rt::referencePathCost(h->pData, &h->stCost, *sc, *ec, path);
            ASSERT_NE(cost, UINT64_MAX) << "pair " << i << " rule " << rule;
            EXPECT_GE(cost, ref.cost) << "pair " << i << " rule " << rule << ": cheaper than the optimum";
            const double ratio = ref.cost > 0 ? static_cast<double>(cost) / static_cast<double>(ref.cost) : 1.0;
            costRatio[rule].push_back(ratio);
            worst[rule] = std::max(worst[rule], ratio);
            if (rule == ROU_RULE_SHORTEST) {
                const rt::RefResult shortest =
                    rt::referenceShortest(h->pData, &h->stCost, starts, ends, rt::RefMode::Length);
                ASSERT_TRUE(shortest.found);
                const uint64_t length = rt::referencePathCost(h->pData, &h->stCost, *sc, *ec, path, rt::RefMode::Length);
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
        std::printf("rule %d: %d routed, %d without a route, %d between nearest links that do not connect; "
                    "cost / optimum: median %.4f, 99th percentile %.4f, worst %.4f\n",
                    rule, routed[rule], unrouted[rule], fallbacks[rule], Quantile(costRatio[rule], 0.5), Quantile(costRatio[rule], 0.99),
                    worst[rule]);
    }
    EXPECT_LT(failures, 20) << "stopped after 20 failed pairs";
    // Nearest links that do not connect are the exception (one-way roads cut
    // at the edge of the extract, parts no road joins to the rest).
    for (int32_t rule = 0; rule < ROU_RULES; ++rule) EXPECT_LE(fallbacks[rule], pairsWanted / 4) << "rule " << rule;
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
