// The reference hidden-Markov-model matcher on small hand-built road graphs:
// a straight road, a parallel road that only the route rules out, one-way
// roads, turns at a junction, gaps and jumps that break the chain, bad input,
// and a noisy drive over a grid whose true links are known.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "Engine/data/roadcodes.h"
#include "Engine/location/cm_geo.h"
#include "tests/support/hmm_matcher.h"

namespace {

using navi::test::HmmFix;
using navi::test::HmmIndex;
using navi::test::HmmMatch;
using navi::test::hmmMatch;
using navi::test::HmmOptions;
using navi::test::HmmStats;
using navi::tools::GraphLink;
using navi::tools::RoadGraph;
namespace rc = navi::roadcodes;

// Graphs are drawn in metres east (x) and north (y) of a base point.
constexpr int32_t kBaseX = 11500000;
constexpr int32_t kBaseY = 48100000;

struct Metres {
    double x = 0.0;
    double y = 0.0;
};

// Units of the graph's frame per metre at the base point, measured with the
// kernel's own distance model.
double unitsPerMetreX()
{
    static const double v = 10000.0 / cmCalDistanceP2P(kBaseX, kBaseY, 0, kBaseX + 10000, kBaseY);
    return v;
}
double unitsPerMetreY()
{
    static const double v = 10000.0 / cmCalDistanceP2P(kBaseX, kBaseY, 0, kBaseX, kBaseY + 10000);
    return v;
}
double lonOf(double xm) { return (kBaseX + xm * unitsPerMetreX()) / 1e6; }
double latOf(double ym) { return (kBaseY + ym * unitsPerMetreY()) / 1e6; }
Metres metresOf(double lon, double lat)
{
    return {(lon * 1e6 - kBaseX) / unitsPerMetreX(), (lat * 1e6 - kBaseY) / unitsPerMetreY()};
}
double distance(Metres a, Metres b) { return std::hypot(a.x - b.x, a.y - b.y); }

// A road graph built node by node, with each link's shape kept in metres.
struct Builder {
    RoadGraph graph;
    std::vector<Metres> nodes;
    std::vector<std::vector<Metres>> shapes;

    int32_t node(double x, double y)
    {
        nodes.push_back({x, y});
        graph.nodeLinks.emplace_back();
        return static_cast<int32_t>(nodes.size() - 1);
    }
    int32_t link(int32_t from, int32_t to, uint8_t direction = rc::kDirBoth, const std::vector<Metres> &via = {})
    {
        std::vector<Metres> shape{nodes[static_cast<size_t>(from)]};
        shape.insert(shape.end(), via.begin(), via.end());
        shape.push_back(nodes[static_cast<size_t>(to)]);
        GraphLink l;
        l.id.unObjectID = static_cast<uint32_t>(graph.links.size() + 1);
        l.direction = direction;
        l.from = from;
        l.to = to;
        for (size_t i = 0; i < shape.size(); ++i) {
            l.pts.push_back(tagGPOINT{kBaseX + static_cast<int32_t>(std::lround(shape[i].x * unitsPerMetreX())),
                                      kBaseY + static_cast<int32_t>(std::lround(shape[i].y * unitsPerMetreY())), 0});
            if (i > 0) {
                l.length += distance(shape[i - 1], shape[i]);
            }
        }
        const auto id = static_cast<int32_t>(graph.links.size());
        graph.links.push_back(l);
        shapes.push_back(shape);
        graph.nodeLinks[static_cast<size_t>(from)].push_back(id);
        if (to != from) {
            graph.nodeLinks[static_cast<size_t>(to)].push_back(id);
        }
        return id;
    }
};

// Where a car really was at a fix.
struct Truth {
    Metres at;
    int32_t link = -1;
    bool forward = true;
};

// Drives the links in order (each forward or backward) at a speed per link,
// starting `skip` metres into the first one and stopping `stopShort` metres
// before the end of the last, sampling once a second.
std::vector<Truth> drive(const Builder &b, const std::vector<std::pair<int32_t, bool>> &path,
                         const std::vector<double> &speeds, double skip = 10.0, double stopShort = 10.0)
{
    struct Leg {
        Metres a, b;
        int32_t link;
        bool forward;
        double speed;
    };
    std::vector<Leg> legs;
    for (size_t i = 0; i < path.size(); ++i) {
        const std::vector<Metres> &drawn = b.shapes[static_cast<size_t>(path[i].first)];
        const std::vector<Metres> shape =
            path[i].second ? drawn : std::vector<Metres>(drawn.rbegin(), drawn.rend());
        for (size_t k = 1; k < shape.size(); ++k) {
            legs.push_back({shape[k - 1], shape[k], path[i].first, path[i].second, speeds[i % speeds.size()]});
        }
    }
    double total = 0.0;
    for (const Leg &p : legs) {
        total += distance(p.a, p.b);
    }
    std::vector<Truth> out;
    double s = skip;  // metres from the start of the path
    size_t leg = 0;
    double legStart = 0.0;
    while (s <= total - stopShort) {
        while (leg + 1 < legs.size() && s > legStart + distance(legs[leg].a, legs[leg].b)) {
            legStart += distance(legs[leg].a, legs[leg].b);
            ++leg;
        }
        const Leg &p = legs[leg];
        const double len = distance(p.a, p.b);
        const double t = len > 0.0 ? std::min((s - legStart) / len, 1.0) : 0.0;
        out.push_back({{p.a.x + t * (p.b.x - p.a.x), p.a.y + t * (p.b.y - p.a.y)}, p.link, p.forward});
        s += p.speed;
    }
    return out;
}

// A seeded Gaussian that gives the same numbers with every standard library.
class Gauss {
public:
    explicit Gauss(uint32_t seed) : gen_(seed) {}
    double operator()(double sigma)
    {
        const double u1 = (static_cast<double>(gen_()) + 0.5) / 4294967296.0;
        const double u2 = (static_cast<double>(gen_()) + 0.5) / 4294967296.0;
        return sigma * std::sqrt(-2.0 * std::log(u1)) * std::cos(6.283185307179586 * u2);
    }

private:
    std::mt19937 gen_;
};

// Receiver fixes one second apart at the true positions moved by the offset
// and by Gaussian noise of sigma metres per axis.
std::vector<HmmFix> fixesOf(const std::vector<Truth> &truth, double sigma = 0.0, uint32_t seed = 1,
                            Metres offset = {})
{
    Gauss noise(seed);
    std::vector<HmmFix> out;
    for (size_t i = 0; i < truth.size(); ++i) {
        const double x = truth[i].at.x + offset.x + (sigma > 0.0 ? noise(sigma) : 0.0);
        const double y = truth[i].at.y + offset.y + (sigma > 0.0 ? noise(sigma) : 0.0);
        out.push_back({lonOf(x), latOf(y), static_cast<int64_t>(i) * 1000, true});
    }
    return out;
}

// Whether a match is right: the true link, or near a junction node (within
// 10 m of the truth) any link at that node.
bool rightLink(const Builder &b, const Truth &truth, const HmmMatch &m)
{
    if (m.link == truth.link) {
        return true;
    }
    if (m.link < 0) {
        return false;
    }
    const GraphLink &tl = b.graph.links[static_cast<size_t>(truth.link)];
    for (int32_t n : {tl.from, tl.to}) {
        if (distance(b.nodes[static_cast<size_t>(n)], truth.at) <= 10.0) {
            const GraphLink &ml = b.graph.links[static_cast<size_t>(m.link)];
            if (ml.from == n || ml.to == n) {
                return true;
            }
        }
    }
    return false;
}

// Distance in metres from a matched point to its link's shape.
double offLink(const Builder &b, const HmmMatch &m)
{
    const Metres p = metresOf(m.lon, m.lat);
    const std::vector<Metres> &shape = b.shapes[static_cast<size_t>(m.link)];
    double best = 1e18;
    for (size_t k = 1; k < shape.size(); ++k) {
        const Metres a = shape[k - 1], c = shape[k];
        const double dx = c.x - a.x, dy = c.y - a.y;
        const double len2 = dx * dx + dy * dy;
        const double t = len2 > 0.0 ? std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / len2, 0.0, 1.0) : 0.0;
        best = std::min(best, distance(p, {a.x + t * dx, a.y + t * dy}));
    }
    return best;
}

// ---- A straight road --------------------------------------------------------

// Noisy fixes along a straight road of two links, east-west and slanted, in
// both directions: every fix is matched, in the driving direction, to the
// foot of its perpendicular on the link it was driven on (for the east-west
// road: the road's latitude and the fix's longitude).
TEST(HmmMatcher, StraightRoadMatchesEveryFixToItsFoot)
{
    struct Case {
        const char *name;
        Metres end;  // the road runs from (0, 0) through the middle to here
        bool forward;
    };
    const Case cases[] = {{"east", {1000, 0}, true},
                          {"west", {1000, 0}, false},
                          {"north-east", {700, 500}, true},
                          {"south-west", {700, 500}, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Builder b;
        const int32_t n0 = b.node(0, 0), n1 = b.node(c.end.x * 0.4, c.end.y * 0.4), n2 = b.node(c.end.x, c.end.y);
        const int32_t l0 = b.link(n0, n1), l1 = b.link(n1, n2);
        const auto path = c.forward ? std::vector<std::pair<int32_t, bool>>{{l0, true}, {l1, true}}
                                    : std::vector<std::pair<int32_t, bool>>{{l1, false}, {l0, false}};
        const std::vector<Truth> truth = drive(b, path, {11.0});
        const std::vector<HmmFix> fixes = fixesOf(truth, 4.0, 7);
        HmmStats stats;
        const std::vector<HmmMatch> m = hmmMatch(b.graph, fixes, HmmOptions{}, &stats);
        ASSERT_EQ(m.size(), fixes.size());
        ASSERT_GE(m.size(), 70u);
        EXPECT_EQ(stats.matched, static_cast<int32_t>(fixes.size()));
        EXPECT_EQ(stats.chains, 1);
        const double len = std::hypot(c.end.x, c.end.y);
        for (size_t i = 0; i < m.size(); ++i) {
            SCOPED_TRACE("fix " + std::to_string(i));
            ASSERT_GE(m[i].link, 0);
            EXPECT_TRUE(rightLink(b, truth[i], m[i]));
            EXPECT_EQ(m[i].forward, c.forward);
            const Metres f = metresOf(fixes[i].lon, fixes[i].lat);
            const double along = std::clamp((f.x * c.end.x + f.y * c.end.y) / len, 0.0, len);
            EXPECT_LT(distance(metresOf(m[i].lon, m[i].lat), {along * c.end.x / len, along * c.end.y / len}), 0.15);
            if (c.end.y == 0.0) {
                EXPECT_NEAR(m[i].lat, latOf(0), 1e-9);
                EXPECT_NEAR(m[i].lon, fixes[i].lon, 1e-9);
            }
        }
    }
}

// ---- A parallel road ---------------------------------------------------------

// A feeder from the south reaches the main road M (400 m east) and leaves it
// by a second feeder south; a parallel road P lies 20 m north of M. The fixes
// on M lie 12 m north of it, nearer P. When P joins M only through detours of
// about 950 m (within the route search, but far longer than the drive), the
// route keeps the car on M; when short connectors join them, the fixes win and
// P is chosen, which shows that the route decided the first case.
TEST(HmmMatcher, ParallelRoadIsChosenOnlyWhenTheRouteAllowsIt)
{
    struct Case {
        const char *name;
        bool detours;
        bool expectParallel;
    };
    const Case cases[] = {{"detours", true, false}, {"connectors", false, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Builder b;
        const int32_t w = b.node(0, -300), m0 = b.node(0, 0), m1 = b.node(400, 0), e = b.node(400, -300);
        const int32_t p0 = b.node(0, 20), p1 = b.node(400, 20);
        const int32_t west = b.link(w, m0), main = b.link(m0, m1), east = b.link(m1, e);
        const int32_t parallel = b.link(p0, p1);
        if (c.detours) {
            b.link(p0, m0, rc::kDirBoth, {{-100, 20}, {-100, 150}, {-250, 150}, {-250, -100}, {-50, -100}});
            b.link(p1, m1, rc::kDirBoth, {{500, 20}, {500, 150}, {650, 150}, {650, -100}, {450, -100}});
        } else {
            b.link(p0, m0);
            b.link(p1, m1);
        }
        const std::vector<Truth> truth = drive(b, {{west, true}, {main, true}, {east, true}}, {10.0});
        std::vector<HmmFix> fixes = fixesOf(truth);
        for (size_t i = 0; i < truth.size(); ++i) {
            if (truth[i].link == main) {
                fixes[i].lat = latOf(12.0);
            }
        }
        const std::vector<HmmMatch> m = hmmMatch(b.graph, fixes, HmmOptions{});
        int32_t onMain = 0;
        for (size_t i = 0; i < m.size(); ++i) {
            SCOPED_TRACE("fix " + std::to_string(i));
            ASSERT_GE(m[i].link, 0);
            if (truth[i].link == main && truth[i].at.x >= 30.0 && truth[i].at.x <= 370.0) {
                ++onMain;
                EXPECT_EQ(m[i].link, c.expectParallel ? parallel : main);
                EXPECT_TRUE(m[i].forward);
            } else if (!c.expectParallel) {
                EXPECT_TRUE(rightLink(b, truth[i], m[i]));
            }
        }
        EXPECT_GE(onMain, 30);
    }
}

// ---- One-way roads -----------------------------------------------------------

// A one-way road O (points west to east) and a two-way road T 20 m north of it
// are joined by short connectors at both ends, with feeders beyond T's ends.
// The car drives T with its fixes 12 m south of T (8 m from O). When O's
// direction lets the car go its way, O is chosen; when it does not, O is never
// chosen, however near the fixes.
TEST(HmmMatcher, OneWayRoadIsNeverDrivenAgainstItsDirection)
{
    struct Case {
        uint8_t direction;
        bool carEast;
        double speed;
        bool expectOneWay;
    };
    const Case cases[] = {
        {rc::kDirAlong, false, 12.0, false}, {rc::kDirAlong, false, 6.0, false},
        {rc::kDirAgainst, true, 12.0, false}, {rc::kDirAgainst, true, 6.0, false},
        {rc::kDirAlong, true, 12.0, true},    {rc::kDirAgainst, false, 12.0, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE("direction " + std::to_string(c.direction) + (c.carEast ? " east " : " west ") +
                     std::to_string(c.speed) + " m/s");
        Builder b;
        const int32_t o0 = b.node(0, 0), o1 = b.node(600, 0), t0 = b.node(0, 20), t1 = b.node(600, 20);
        const int32_t f0 = b.node(-300, 20), f1 = b.node(900, 20);
        const int32_t oneWay = b.link(o0, o1, c.direction);
        const int32_t two = b.link(t0, t1);
        b.link(o0, t0);
        b.link(o1, t1);
        const int32_t feedW = b.link(f0, t0), feedE = b.link(t1, f1);
        const auto path = c.carEast ? std::vector<std::pair<int32_t, bool>>{{feedW, true}, {two, true}, {feedE, true}}
                                    : std::vector<std::pair<int32_t, bool>>{{feedE, false}, {two, false}, {feedW, false}};
        const std::vector<Truth> truth = drive(b, path, {c.speed});
        const std::vector<HmmFix> fixes = fixesOf(truth, 1.0, 3, {0.0, -12.0});
        const std::vector<HmmMatch> m = hmmMatch(b.graph, fixes, HmmOptions{});
        int32_t middle = 0;
        for (size_t i = 0; i < m.size(); ++i) {
            SCOPED_TRACE("fix " + std::to_string(i));
            ASSERT_GE(m[i].link, 0);
            if (!c.expectOneWay) {
                EXPECT_NE(m[i].link, oneWay);
                EXPECT_TRUE(rightLink(b, truth[i], m[i]));
                if (m[i].link == two) {
                    EXPECT_EQ(m[i].forward, c.carEast);
                }
            } else if (truth[i].link == two && truth[i].at.x >= 60.0 && truth[i].at.x <= 540.0) {
                ++middle;
                EXPECT_EQ(m[i].link, oneWay);
                EXPECT_EQ(m[i].forward, c.carEast);
            }
        }
        if (c.expectOneWay) {
            EXPECT_GE(middle, 30);
        }
    }
}

// ---- Turns -------------------------------------------------------------------

// A cross junction of four two-way roads: the car comes from the west and
// turns north or south or goes straight on. Away from the junction every fix
// is on the road and in the direction the car drove.
TEST(HmmMatcher, PathFollowsTheTurnAtAJunction)
{
    Builder b;
    const int32_t j = b.node(0, 0);
    const int32_t west = b.link(b.node(-500, 0), j);
    const int32_t north = b.link(j, b.node(0, 500));
    const int32_t south = b.link(b.node(0, -500), j);  // drawn towards the junction
    const int32_t east = b.link(j, b.node(500, 0));
    struct Case {
        const char *name;
        std::pair<int32_t, bool> leave;
    };
    const Case cases[] = {{"left", {north, true}}, {"right", {south, false}}, {"straight", {east, true}}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        for (uint32_t seed = 1; seed <= 3; ++seed) {
            SCOPED_TRACE("seed " + std::to_string(seed));
            const std::vector<Truth> truth = drive(b, {{west, true}, c.leave}, {9.0, 13.0});
            const std::vector<HmmFix> fixes = fixesOf(truth, 5.0, seed);
            HmmOptions options;
            options.sigmaZ = 5.0;
            const std::vector<HmmMatch> m = hmmMatch(b.graph, fixes, options);
            for (size_t i = 0; i < m.size(); ++i) {
                if (distance(truth[i].at, b.nodes[static_cast<size_t>(j)]) <= 10.0) {
                    continue;
                }
                SCOPED_TRACE("fix " + std::to_string(i));
                EXPECT_EQ(m[i].link, truth[i].link);
                EXPECT_EQ(m[i].forward, truth[i].forward);
                EXPECT_LT(offLink(b, m[i]), 0.2);
            }
        }
    }
}

// ---- A standstill -------------------------------------------------------------

// A car waits 30 s at a light 15 m before a cross junction, then goes
// straight on. Its fixes jitter back and forth along the road meanwhile; the
// match of every waiting fix stays on the road it waits on, in its
// direction, and does not wander onto the cross road or the clamped start of
// the road ahead.
TEST(HmmMatcher, StandstillStaysOnItsRoadAndDirection)
{
    Builder b;
    const int32_t j = b.node(0, 0);
    const int32_t west = b.link(b.node(-400, 0), j);
    const int32_t east = b.link(j, b.node(400, 0));
    b.link(b.node(0, -400), j);
    b.link(j, b.node(0, 400));
    for (const double sigma : {4.0, 8.0}) {
        for (uint32_t seed = 1; seed <= 6; ++seed) {
            SCOPED_TRACE("sigma " + std::to_string(sigma) + " seed " + std::to_string(seed));
            std::vector<Truth> truth = drive(b, {{west, true}}, {10.0}, 10.0, 15.0);
            const size_t waitFrom = truth.size() - 1;
            truth.insert(truth.end(), 30, truth.back());
            const size_t waitTo = truth.size();
            const std::vector<Truth> after = drive(b, {{east, true}}, {10.0}, 5.0);
            truth.insert(truth.end(), after.begin(), after.end());
            HmmOptions options;
            options.sigmaZ = sigma;
            HmmStats stats;
            const std::vector<HmmMatch> m = hmmMatch(b.graph, fixesOf(truth, sigma, seed), options, &stats);
            EXPECT_EQ(stats.chains, 1);
            for (size_t i = waitFrom; i < waitTo; ++i) {
                SCOPED_TRACE("fix " + std::to_string(i));
                EXPECT_EQ(m[i].link, west);
                EXPECT_TRUE(m[i].forward);
            }
        }
    }
}

// ---- Gaps and breaks ---------------------------------------------------------

// Two parallel roads 300 m apart, not joined. Fixes missing on the way keep
// one chain when the route bridges them; a jump to the other road (no route),
// a gap in time longer than the limit, or time running backwards break the
// chain, and matching starts afresh on the right road.
TEST(HmmMatcher, GapsKeepTheChainAndJumpsBreakIt)
{
    Builder b;
    const int32_t r1 = b.link(b.node(0, 0), b.node(1000, 0));
    const int32_t r2 = b.link(b.node(0, 300), b.node(1000, 300));
    const std::vector<Truth> onR1 = drive(b, {{r1, true}}, {10.0});
    const std::vector<Truth> onR2 = drive(b, {{r2, true}}, {10.0});
    struct Case {
        const char *name;
        int32_t chains;
    };
    const Case cases[] = {{"missing fixes", 1}, {"jump to another road", 2}, {"long time gap", 2}, {"time backwards", 2}};
    for (size_t ci = 0; ci < std::size(cases); ++ci) {
        const Case &c = cases[ci];
        SCOPED_TRACE(c.name);
        std::vector<Truth> truth;
        std::vector<int64_t> times;
        for (size_t i = 0; i < onR1.size(); ++i) {
            const bool second = onR1[i].at.x > 500.0;
            if (onR1[i].at.x > 200.0 && !second) {
                continue;  // no fixes from 200 m to 500 m
            }
            truth.push_back(ci == 1 && second ? onR2[i] : onR1[i]);
            int64_t t = static_cast<int64_t>(i) * 1000;
            if (second && ci == 2) {
                t += 120000;
            } else if (second && ci == 3) {
                t -= 60000;
            }
            times.push_back(t);
        }
        std::vector<HmmFix> fixes = fixesOf(truth, 3.0, 11);
        for (size_t i = 0; i < fixes.size(); ++i) {
            fixes[i].timeMs = times[i];
        }
        HmmStats stats;
        const std::vector<HmmMatch> m = hmmMatch(b.graph, fixes, HmmOptions{}, &stats);
        EXPECT_EQ(stats.chains, c.chains);
        EXPECT_EQ(stats.matched, static_cast<int32_t>(fixes.size()));
        for (size_t i = 0; i < m.size(); ++i) {
            SCOPED_TRACE("fix " + std::to_string(i));
            EXPECT_EQ(m[i].link, truth[i].link);
            EXPECT_TRUE(m[i].forward);
        }
    }
}

// ---- Bad input ---------------------------------------------------------------

TEST(HmmMatcher, EmptyInputGivesNoMatches)
{
    Builder b;
    b.link(b.node(0, 0), b.node(100, 0));
    EXPECT_TRUE(hmmMatch(b.graph, {}, HmmOptions{}).empty());

    const RoadGraph empty;
    const std::vector<HmmFix> fixes = {{lonOf(10), latOf(0), 0, true}, {lonOf(20), latOf(0), 1000, true}};
    HmmStats stats;
    const std::vector<HmmMatch> m = hmmMatch(empty, fixes, HmmOptions{}, &stats);
    ASSERT_EQ(m.size(), 2u);
    for (const HmmMatch &x : m) {
        EXPECT_EQ(x.link, -1);
    }
    EXPECT_EQ(stats.matched, 0);
    EXPECT_EQ(stats.chains, 0);
}

// Unusable fixes (void, not a number, out of range, far from every road) are
// unmatched and skipped: the fixes around them stay in one chain. Unusable
// links (one point, closed to cars, node numbers out of range) neither crash
// nor match when closed; the link with bad nodes is a dead end that still
// matches.
TEST(HmmMatcher, UnusableFixesAndLinksAreSkipped)
{
    Builder b;
    const int32_t a = b.node(0, 0), c = b.node(500, 0);
    const int32_t road = b.link(a, c);
    const int32_t closed = b.link(b.node(0, 15), b.node(500, 15), rc::kDirClosed);
    GraphLink single;
    single.pts.push_back(tagGPOINT{kBaseX, kBaseY, 0});
    single.direction = rc::kDirBoth;
    b.graph.links.push_back(single);
    GraphLink badNodes = b.graph.links[static_cast<size_t>(road)];
    for (tagGPOINT &p : badNodes.pts) {
        p.y += static_cast<int32_t>(std::lround(300 * unitsPerMetreY()));
    }
    badNodes.from = 99;
    badNodes.to = -5;
    const auto deadEnd = static_cast<int32_t>(b.graph.links.size());
    b.graph.links.push_back(badNodes);

    const double nan = std::nan("");
    std::vector<HmmFix> fixes;
    std::vector<int32_t> expect;
    for (int i = 0; i < 40; ++i) {
        const double x = 10.0 + 10.0 * i;
        HmmFix f{lonOf(x), latOf(4.0), i * 1000, true};
        int32_t want = road;
        switch (i % 8) {
        case 1: f.valid = false; want = -1; break;
        case 2: f.lon = nan; want = -1; break;
        case 3: f.lat = 95.0; want = -1; break;
        case 4: f.lon = -200.0; want = -1; break;
        case 5: f.lat = latOf(150.0); want = -1; break;  // 146 m from the road
        case 6: f.lat = latOf(13.0); break;              // nearer the closed road
        default: break;
        }
        fixes.push_back(f);
        expect.push_back(want);
    }
    HmmStats stats;
    const std::vector<HmmMatch> m = hmmMatch(b.graph, fixes, HmmOptions{}, &stats);
    ASSERT_EQ(m.size(), fixes.size());
    for (size_t i = 0; i < m.size(); ++i) {
        SCOPED_TRACE("fix " + std::to_string(i));
        EXPECT_EQ(m[i].link, expect[i]);
        EXPECT_NE(m[i].link, closed);
    }
    EXPECT_EQ(stats.chains, 1);

    const std::vector<HmmFix> onDeadEnd = {{lonOf(100), latOf(302), 0, true}, {lonOf(110), latOf(298), 1000, true}};
    const std::vector<HmmMatch> d = hmmMatch(b.graph, onDeadEnd, HmmOptions{});
    EXPECT_EQ(d[0].link, deadEnd);
    EXPECT_EQ(d[1].link, deadEnd);
}

// The candidates are the links within the radius on the ground, in every
// direction from the fix (a degree of longitude is shorter than one of
// latitude here): a lone fix 45 m from a road is matched to its nearest
// point, one 55 m away is not.
TEST(HmmMatcher, CandidatesAreTheLinksWithinTheRadius)
{
    Builder b;
    const int32_t road = b.link(b.node(0, 0), b.node(100, 0));
    struct Case {
        const char *name;
        Metres dir;    // unit vector from the road point
        Metres from;   // the road point nearest the fix
    };
    const double h = std::sqrt(0.5);
    const Case cases[] = {{"north", {0, 1}, {30, 0}},     {"south", {0, -1}, {70, 0}},
                          {"east", {1, 0}, {100, 0}},     {"west", {-1, 0}, {0, 0}},
                          {"north-east", {h, h}, {100, 0}}, {"south-west", {-h, -h}, {0, 0}}};
    for (const Case &c : cases) {
        for (const double d : {45.0, 49.0, 51.0, 55.0}) {
            SCOPED_TRACE(std::string(c.name) + " " + std::to_string(d) + " m");
            const Metres f{c.from.x + d * c.dir.x, c.from.y + d * c.dir.y};
            const std::vector<HmmMatch> m = hmmMatch(b.graph, {{lonOf(f.x), latOf(f.y), 0, true}}, HmmOptions{});
            if (d < 50.0) {
                EXPECT_EQ(m[0].link, road);
                EXPECT_LT(distance(metresOf(m[0].lon, m[0].lat), c.from), 0.15);
            } else {
                EXPECT_EQ(m[0].link, -1);
            }
        }
    }
}

// Nonsense options fall back to the defaults instead of dividing by zero.
TEST(HmmMatcher, NonsenseOptionsFallBackToDefaults)
{
    Builder b;
    const int32_t road = b.link(b.node(0, 0), b.node(500, 0));
    const std::vector<Truth> truth = drive(b, {{road, true}}, {10.0});
    const std::vector<HmmFix> fixes = fixesOf(truth, 3.0, 5);
    HmmOptions bad;
    bad.sigmaZ = 0.0;
    bad.beta = -1.0;
    bad.radius = std::nan("");
    bad.maxLinks = 0;
    bad.routeFactor = -3.0;
    const std::vector<HmmMatch> m = hmmMatch(b.graph, fixes, bad);
    for (size_t i = 0; i < m.size(); ++i) {
        EXPECT_EQ(m[i].link, road) << "fix " << i;
        EXPECT_TRUE(m[i].forward) << "fix " << i;
    }
}

// ---- A noisy drive over a grid ------------------------------------------------

// An 8 x 8 grid of 150 m blocks: every other east-west street one-way (the
// odd ones eastwards, drawn westwards with the "against" code on every
// fourth), north-south streets two-way. A legal random drive of 60 links at
// 6 to 17 m/s, fixes with 5 m of noise per axis: at least 98 % of the fixes
// are matched to the true link (near a junction any link there counts), the
// rest still to a link within the radius.
TEST(HmmMatcher, NoisyGridDriveMatchesTheTrueLinks)
{
    constexpr int kSize = 8;
    constexpr double kBlock = 150.0;
    Builder b;
    for (int r = 0; r < kSize; ++r) {
        for (int col = 0; col < kSize; ++col) {
            b.node(col * kBlock, r * kBlock);
        }
    }
    auto at = [](int r, int col) { return static_cast<int32_t>(r * kSize + col); };
    for (int r = 0; r < kSize; ++r) {
        for (int col = 0; col + 1 < kSize; ++col) {
            if (r % 2 == 0) {
                b.link(at(r, col), at(r, col + 1));
            } else if (r % 4 == 3) {
                b.link(at(r, col + 1), at(r, col), rc::kDirAgainst);  // eastwards
            } else {
                b.link(at(r, col), at(r, col + 1), rc::kDirAlong);
            }
        }
    }
    for (int col = 0; col < kSize; ++col) {
        for (int r = 0; r + 1 < kSize; ++r) {
            b.link(at(r, col), at(r + 1, col));
        }
    }
    // The legal moves out of each node, found from the codes independently
    // of the matcher.
    std::vector<std::vector<std::pair<int32_t, bool>>> moves(b.nodes.size());
    for (size_t i = 0; i < b.graph.links.size(); ++i) {
        const GraphLink &l = b.graph.links[i];
        if (l.direction == rc::kDirBoth || l.direction == rc::kDirAlong) {
            moves[static_cast<size_t>(l.from)].push_back({static_cast<int32_t>(i), true});
        }
        if (l.direction == rc::kDirBoth || l.direction == rc::kDirAgainst) {
            moves[static_cast<size_t>(l.to)].push_back({static_cast<int32_t>(i), false});
        }
    }

    const HmmIndex index(b.graph);
    HmmOptions options;
    options.sigmaZ = 5.0;
    for (uint32_t seed = 1; seed <= 4; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 gen(seed);
        std::vector<std::pair<int32_t, bool>> path;
        std::vector<double> speeds;
        int32_t node = at(static_cast<int>(gen() % kSize), static_cast<int>(gen() % kSize));
        int32_t last = -1;
        while (path.size() < 60) {
            std::vector<std::pair<int32_t, bool>> options2;
            for (const auto &mv : moves[static_cast<size_t>(node)]) {
                if (mv.first != last) {
                    options2.push_back(mv);
                }
            }
            if (options2.empty()) {
                options2 = moves[static_cast<size_t>(node)];
            }
            ASSERT_FALSE(options2.empty());
            const auto mv = options2[gen() % options2.size()];
            path.push_back(mv);
            speeds.push_back(6.0 + static_cast<double>(gen() % 1100) / 100.0);
            const GraphLink &l = b.graph.links[static_cast<size_t>(mv.first)];
            node = mv.second ? l.to : l.from;
            last = mv.first;
        }
        const std::vector<Truth> truth = drive(b, path, speeds);
        const std::vector<HmmFix> fixes = fixesOf(truth, 5.0, seed * 101);
        HmmStats stats;
        const std::vector<HmmMatch> m = hmmMatch(index, fixes, options, &stats);
        size_t right = 0;
        for (size_t i = 0; i < m.size(); ++i) {
            ASSERT_GE(m[i].link, 0) << "fix " << i;
            EXPECT_LT(offLink(b, m[i]), 0.2) << "fix " << i;
            right += rightLink(b, truth[i], m[i]) ? 1 : 0;
        }
        const double share = static_cast<double>(right) / static_cast<double>(m.size());
        std::printf("grid drive seed %u: %zu fixes, %.1f %% on the true link, %d chain(s)\n", seed, m.size(),
                    100.0 * share, stats.chains);
        EXPECT_GE(share, 0.98);
        EXPECT_GE(m.size(), 500u);
    }
}

}  // namespace
