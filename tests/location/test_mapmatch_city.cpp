// GPS-only matching on the build tree's sample city (navi-data/data/, written
// by the navi-city target): drives of every kind made by the trace generator
// over the city's drivable graph, with 5 m and 15 m of position noise, fed fix
// by fix into the positioning kernel and into the reference HMM matcher,
// both scored against the generator's truth from each drive's first valid
// fix (mapmatch_eval.h) and printed side by side. The kernel is held to the
// targets below; after a U-turn the matched direction follows within 5
// fixes; after a 20 s GPS gap the shown car is still near the true one;
// hostile traces (jumps of 10 km, times going backwards, repeated fixes,
// long void stretches) bring the car back onto the true road within 20 s
// of clean fixes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "Engine/data/dbl.h"
#include "Engine/frame/base/gstring.h"
#include "Engine/location/cm_kernel.h"
#include "Engine/location/loc_kernel.h"
#include "Engine/location/loc_match.h"
#include "tests/fakes/fake_recorder.h"
#include "tests/support/map_data.h"
#include "tests/support/mapmatch_eval.h"

namespace nt = navi::tools;
using navi::test::EvalDrive;
using navi::test::EvalMatch;
using navi::test::EvalQuality;
using navi::test::EvalTally;

namespace {

// Share of moving fixes on the true link at 5 m of noise (%).
constexpr double kMovingShareAt5 = 97.0;
// 95th percentile of the distance from the shown car to the truth at 5 m (m).
constexpr double kDistanceP95At5 = 12.0;
// Every drive is matched within this of its first valid fix, at both noise levels (ms).
constexpr int64_t kFirstMatchMs = 20000;
// At 5 m a turn is followed at most this many fixes late. The aim is every
// turn; held today: this share of them (the worst are turns onto a road
// running a few metres beside another, which the reference HMM misses by
// up to 20 fixes too).
constexpr int32_t kTurnLateFixes = 1;
constexpr double kTurnsOnTimeShare = 98.0;
// Share of moving fixes on the true link at 15 m of noise (%).
constexpr double kMovingShareAt15 = 90.0;
// Longest unmatched stretch after the first match at 15 m (ms).
constexpr int64_t kUnmatchedAt15Ms = 15000;
// Share of the fixes on parallel stretches on the true link at 15 m (%).
constexpr double kParallelShareAt15 = 90.0;
// Distance from the true car of the car shown when a 20 s GPS gap ends (m).
// The aim is every gap; held today: the median gap (the car goes on at its
// last speed: a car that speeds up in the gap, or that the matcher had put
// on the other branch of a fork just before it, ends farther off).
constexpr double kGapEndMetres = 60.0;

// One drive's scores.
struct DriveScore {
    uint32_t seed = 0;
    nt::DriveKind kind = nt::DriveKind::Plain;
    EvalQuality ours;
    EvalQuality hmm;
};

struct NoiseRun {
    std::vector<DriveScore> drives;
    EvalTally ours;
    EvalTally hmm;
};

class MapMatchCity : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        graph_ = new nt::RoadGraph;
        std::string error;
        ASSERT_TRUE(nt::loadRoadGraph(NAVI_CITY_DATA, graph_, &error)) << error;
        ASSERT_TRUE(navi::test::openMapData(NAVI_CITY_DATA, &error)) << error;
        index_ = new navi::test::HmmIndex(*graph_);
    }
    static void TearDownTestSuite() {
        navi::test::closeMapData();
        delete index_;
        index_ = nullptr;
        delete graph_;
        graph_ = nullptr;
    }
    void SetUp() override { locmatch_ResetTable(); }

    static const nt::RoadGraph &graph() { return *graph_; }

    // Five drives of each kind at the noise sigma from seedBase through both
    // matchers; prints the moving share per kind and every figure side by
    // side.
    static NoiseRun runNoiseLevel(double sigma, uint32_t seedBase) {
        NoiseRun run;
        std::map<std::string, std::pair<EvalTally, EvalTally>> byKind;
        for (const EvalDrive &d : navi::test::makeEvalDrives(graph(), sigma, 5, seedBase)) {
            DriveScore s;
            s.seed = d.seed;
            s.kind = d.kind;
            s.ours = navi::test::scoreQuality(graph(), d, navi::test::kernelMatches(graph(), d.fixes));
            s.hmm = navi::test::scoreQuality(graph(), d, navi::test::hmmMatches(*index_, d.fixes, sigma));
            auto &kind = byKind[nt::driveKindName(d.kind)];
            kind.first.add(s.ours);
            kind.second.add(s.hmm);
            run.ours.add(s.ours);
            run.hmm.add(s.hmm);
            run.drives.push_back(std::move(s));
        }
        for (const auto &[name, t] : byKind) {
            std::printf("sigma %.0f m %-8s moving fixes on the true link: kernel %6.2f %% of %zu, hmm %6.2f %%\n",
                        sigma, name.c_str(), t.first.sum.movingShare(), t.first.sum.moving,
                        t.second.sum.movingShare());
        }
        char prefix[32];
        std::snprintf(prefix, sizeof(prefix), "sigma %.0f m", sigma);
        navi::test::printSideBySide(prefix, run.ours, run.hmm);
        return run;
    }

    static nt::RoadGraph *graph_;
    static navi::test::HmmIndex *index_;
};

nt::RoadGraph *MapMatchCity::graph_ = nullptr;
navi::test::HmmIndex *MapMatchCity::index_ = nullptr;

// The score itself on matches made from the truth: the truth scores
// perfectly; the truth three fixes behind is late at most turns, by one to
// three fixes; a matcher blind for its first ten fixes counts them wrong, is
// first matched ten seconds in and late at no turn after; one that drops out
// for eight fixes has an unmatched stretch of eight seconds.
TEST_F(MapMatchCity, TheScoreHoldsMatchesToTheTruth) {
    const std::vector<EvalDrive> drives = navi::test::makeEvalDrives(graph(), 5.0, 1, 6000);
    ASSERT_GE(drives.size(), 4u);
    struct Case {
        const char *name;
        size_t behind;      // matches of the truth this many fixes earlier
        size_t blindFirst;  // unmatched for the first fixes
        size_t dropAt;      // unmatched from this fix (0: never) ...
        size_t dropFixes;   // ... for this many
        int64_t firstMatchMs;
        int64_t longestUnmatchedMs;
        int32_t worstLagAtMost;
        enum { NoneLate, MostLate, AnyLate } late;  // turns late by a fix at least
    };
    const Case cases[] = {
        {"the truth", 0, 0, 0, 0, 0, 0, 0, Case::NoneLate},
        {"three fixes behind", 3, 0, 0, 0, 0, 0, 3, Case::MostLate},
        {"blind for ten fixes", 0, 10, 0, 0, 10000, 0, 0, Case::NoneLate},
        {"dropping out for eight fixes", 0, 0, 100, 8, 0, 8000, 8, Case::AnyLate},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        size_t turns = 0, late = 0, parallel = 0;
        for (const EvalDrive &d : drives) {
            SCOPED_TRACE("seed " + std::to_string(d.seed));
            std::vector<EvalMatch> m;
            for (size_t i = 0; i < d.truth.size(); ++i) {
                const nt::TruthFix &t = d.truth[i >= c.behind ? i - c.behind : 0];
                m.push_back(EvalMatch{t.link, t.forward, t.lon, t.lat, true});
                const bool dropped = c.dropFixes > 0 && i >= c.dropAt && i < c.dropAt + c.dropFixes;
                if (i < c.blindFirst || dropped) m.back().link = -1;
            }
            const EvalQuality q = navi::test::scoreQuality(graph(), d, m);
            EXPECT_EQ(q.firstMatchMs, c.firstMatchMs);
            EXPECT_EQ(q.longestUnmatchedMs, c.longestUnmatchedMs);
            EXPECT_LE(q.worstTurnLag(), c.worstLagAtMost);
            turns += q.turnLags.size();
            late += static_cast<size_t>(
                std::count_if(q.turnLags.begin(), q.turnLags.end(), [](int32_t lag) { return lag > 0; }));
            parallel += q.parallel;
            if (c.behind == 0 && c.blindFirst == 0 && c.dropFixes == 0) {
                EXPECT_EQ(q.movingRight, q.moving);
                EXPECT_EQ(q.parallelRight, q.parallel);
                EXPECT_LT(navi::test::percentile(q.distances, 100.0), 0.5);
            }
            if (c.blindFirst > 0) {
                size_t movingBlind = 0;
                for (size_t i = 0; i < c.blindFirst; ++i) movingBlind += d.truth[i].speedKmh >= navi::test::kMovingKmh;
                EXPECT_EQ(q.movingRight + movingBlind, q.moving);
            }
        }
        EXPECT_GT(turns, 10u);
        EXPECT_GT(parallel, 0u);
        if (c.late == Case::MostLate) {
            EXPECT_GT(late * 10, turns * 9) << late << " of " << turns << " turns late";
        } else if (c.late == Case::NoneLate) {
            EXPECT_EQ(late, 0u);
        }
    }
}

// At 5 m of noise: the share of moving fixes on the true link, the 95th
// percentile of the distance to the truth, every drive's first match and
// the turns followed within their lag.
TEST_F(MapMatchCity, FiveMetreNoiseDrivesStayOnTheTrueRoad) {
    const NoiseRun run = runNoiseLevel(5.0, 1000);
    ASSERT_GE(run.drives.size(), 20u);
    EXPECT_GE(run.ours.sum.movingShare(), kMovingShareAt5);
    EXPECT_LE(run.ours.distancePercentile(95.0), kDistanceP95At5);
    EXPECT_FALSE(run.ours.sum.turnLags.empty());
    for (const DriveScore &d : run.drives) {
        SCOPED_TRACE("seed " + std::to_string(d.seed) + " (" + nt::driveKindName(d.kind) + ")");
        EXPECT_GE(d.ours.firstMatchMs, 0) << "never matched";
        EXPECT_LE(d.ours.firstMatchMs, kFirstMatchMs);
        const auto late = std::count_if(d.ours.turnLags.begin(), d.ours.turnLags.end(),
                                        [](int32_t lag) { return lag > kTurnLateFixes; });
        if (late > 0) {
            std::printf("seed %u: %ld of %zu turns more than %d fix late, the worst %d\n", d.seed,
                        static_cast<long>(late), d.ours.turnLags.size(), kTurnLateFixes, d.ours.worstTurnLag());
        }
    }
    EXPECT_GE(run.ours.turnShareWithin(kTurnLateFixes), kTurnsOnTimeShare);
}

// At 15 m of noise: the share of moving fixes on the true link, every
// drive's first match, no long unmatched stretch once matched, and the
// fixes on roads with a road alongside.
TEST_F(MapMatchCity, FifteenMetreNoiseDrivesStayOnTheTrueRoad) {
    const NoiseRun run = runNoiseLevel(15.0, 2000);
    ASSERT_GE(run.drives.size(), 20u);
    EXPECT_GE(run.ours.sum.movingShare(), kMovingShareAt15);
    ASSERT_GT(run.ours.sum.parallel, 0u);
    EXPECT_GE(run.ours.sum.parallelShare(), kParallelShareAt15);
    for (const DriveScore &d : run.drives) {
        SCOPED_TRACE("seed " + std::to_string(d.seed) + " (" + nt::driveKindName(d.kind) + ")");
        EXPECT_GE(d.ours.firstMatchMs, 0) << "never matched";
        EXPECT_LE(d.ours.firstMatchMs, kFirstMatchMs);
        EXPECT_LE(d.ours.longestUnmatchedMs, kUnmatchedAt15Ms);
    }
}

// A 20 s GPS gap on a moving car keeping to its road (the receiver
// talking, reporting no position): at the gap's last fix the car shown is
// near the true car, which has moved on further than that (so a car left
// standing at the last fix misses).
TEST_F(MapMatchCity, TheCarIsCarriedThroughAGpsGap) {
    const std::vector<navi::test::GapDrive> gaps = navi::test::makeGapDrives(graph(), 5.0, 10, 5000);
    ASSERT_EQ(gaps.size(), 10u);
    std::vector<double> ends;
    for (const navi::test::GapDrive &g : gaps) {
        SCOPED_TRACE("seed " + std::to_string(g.drive.seed) + ", gap at fix " + std::to_string(g.from));
        const nt::TruthFix &before = g.drive.truth[g.from - 1], &last = g.drive.truth[g.to - 1];
        const tagGPOINT a{static_cast<int32_t>(std::lround(before.lon * 1e6)),
                          static_cast<int32_t>(std::lround(before.lat * 1e6)), 0};
        const tagGPOINT b{static_cast<int32_t>(std::lround(last.lon * 1e6)),
                          static_cast<int32_t>(std::lround(last.lat * 1e6)), 0};
        ASSERT_GT(nt::graphDistance(a, b), kGapEndMetres);
        const std::vector<EvalMatch> k = navi::test::kernelMatches(graph(), g.drive.fixes);
        const double end = navi::test::gapEndMetres(g, k);
        ends.push_back(end);
        if (end > kGapEndMetres) std::printf("seed %u: the gap ends %.1f m from the truth\n", g.drive.seed, end);
    }
    std::printf("gap of %zu s at 5 m: shown car from the truth at its end: median %.1f m, max %.1f m\n",
                navi::test::kGapFixes, navi::test::percentile(ends, 50.0), navi::test::percentile(ends, 100.0));
    EXPECT_LE(navi::test::percentile(ends, 50.0), kGapEndMetres);
}

// After a U-turn on a two-way road the matched direction follows within 5
// fixes.
TEST_F(MapMatchCity, TheMatchedDirectionFollowsAUTurn) {
    const std::vector<EvalDrive> drives = navi::test::makeEvalDrives(graph(), 5.0, 5, 3000);
    size_t turns = 0;
    for (const EvalDrive &d : drives) {
        if (d.kind != nt::DriveKind::UTurn) continue;
        const std::vector<EvalMatch> k = navi::test::kernelMatches(graph(), d.fixes);
        for (size_t i = 1; i < d.truth.size(); ++i) {
            const nt::TruthFix &a = d.truth[i - 1], &b = d.truth[i];
            if (a.link != b.link || a.forward == b.forward) continue;
            ++turns;
            bool followed = false;
            for (size_t j = i; j < d.truth.size() && j <= i + 5 && !followed; ++j) {
                followed = k[j].link == d.truth[j].link && k[j].forward == d.truth[j].forward;
            }
            EXPECT_TRUE(followed) << "seed " << d.seed << ", U-turn at fix " << i;
        }
    }
    EXPECT_GE(turns, 5u);
}

// Hostile traces: a jump of 10 km and back, times going backwards, repeated
// fixes and a long void stretch, each cut into a clean drive: nothing
// crashes and the car is back on the true road within 20 s of clean fixes.
TEST_F(MapMatchCity, HostileStretchesAreSurvived) {
    const std::vector<EvalDrive> drives = navi::test::makeEvalDrives(graph(), 5.0, 1, 4000);
    ASSERT_FALSE(drives.empty());
    const EvalDrive &clean = drives.front();
    ASSERT_GT(clean.fixes.size(), 200u);
    struct Case {
        const char *name;
        void (*spoil)(std::vector<nt::NmeaFix> &fixes, size_t at);
    } cases[] = {
        {"jump of 10 km", [](std::vector<nt::NmeaFix> &f, size_t at) {
             for (size_t i = at; i < at + 10; ++i) f[i].lat += 0.09;
         }},
        {"time going backwards", [](std::vector<nt::NmeaFix> &f, size_t at) {
             for (size_t i = at; i < at + 10; ++i) f[i].timeMs -= 30000;
         }},
        {"repeated fixes", [](std::vector<nt::NmeaFix> &f, size_t at) {
             for (size_t i = at + 1; i < at + 10; ++i) f[i] = f[at];
         }},
        {"void stretch", [](std::vector<nt::NmeaFix> &f, size_t at) {
             for (size_t i = at; i < at + 60; ++i) f[i].status = 'V';
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EvalDrive d = clean;
        const size_t at = 100;
        c.spoil(d.fixes, at);
        const std::vector<EvalMatch> k = navi::test::kernelMatches(graph(), d.fixes);
        ASSERT_EQ(k.size(), d.fixes.size());
        size_t cleanFrom = at;
        while (cleanFrom < d.fixes.size() && (d.fixes[cleanFrom].status != 'A' ||
                                              d.fixes[cleanFrom].timeMs != clean.fixes[cleanFrom].timeMs ||
                                              d.fixes[cleanFrom].lat != clean.fixes[cleanFrom].lat)) {
            ++cleanFrom;
        }
        bool back = false;
        for (size_t i = cleanFrom; i < k.size() && i <= cleanFrom + 20 && !back; ++i) {
            back = navi::test::matchIsRight(graph(), d.truth[i], k[i]);
        }
        EXPECT_TRUE(back) << "clean again from fix " << cleanFrom;
    }
}

}  // namespace
