// Tuning the GPS-only matcher: the drives of test_mapmatch_city's noise
// levels on other seeds, through the positioning kernel and the reference
// HMM matcher, every figure of the fuller score printed side by side, the
// shown car at the end of 20 s GPS gaps (the kernel only: the HMM has no
// position between fixes) and the fixes each matcher matches per second
// (wall time around the matching alone).
//
//   mapmatch_tune [--sigma M] [--seed-base N] [--per-kind K] [--gaps N] [--verbose]
//
//   --sigma M      noise per axis in metres (15)
//   --seed-base N  first seed of the drives (50000); the gap drives follow
//                  on from N + 10000
//   --per-kind K   drives of each kind (5)
//   --gaps N       gap drives (10)
//   --verbose      a line per drive: seed, kind, moving share, first match,
//                  longest unmatched stretch and worst turn lag of each matcher
//   --digest       a line per drive with a digest of the kernel's matches
//                  (link, direction, the position's exact bits) and of its
//                  match-state changes: two builds whose lines are equal
//                  matched every fix alike
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "Engine/location/loc_match.h"
#include "tests/support/map_data.h"
#include "tests/support/mapmatch_eval.h"

namespace {

namespace nt = navi::tools;
namespace tt = navi::test;
using Clock = std::chrono::steady_clock;

struct Options {
    double sigma = 15.0;
    uint32_t seedBase = 50000;
    int perKind = 5;
    int gaps = 10;
    int64_t gapBase = -1;  // first seed of the gap drives; -1: seedBase + kGapSeedOffset
    bool verbose = false;
    bool digest = false;
    int64_t trace = -1;  // a drive's seed whose fixes are printed one by one
};

// Seeds of the gap drives start this far after the noise drives'.
constexpr uint32_t kGapSeedOffset = 10000;

constexpr const char *kUsage =
    "usage: mapmatch_tune [--sigma M] [--seed-base N] [--per-kind K] [--gaps N] [--gap-base N] [--verbose]\n"
    "  --sigma M      noise per axis in metres (15)\n"
    "  --seed-base N  first seed of the drives (50000; the gap drives from N + 10000)\n"
    "  --per-kind K   drives of each kind (5)\n"
    "  --gaps N       drives with a 20 s GPS gap (10)\n"
    "  --gap-base N   first seed of the gap drives (the tests' are 5000)\n"
    "  --verbose      a line per drive\n"
    "  --digest       a line per drive: a digest of the kernel's every match and state change\n"
    "  --trace SEED   a line per fix of that drive: time, true speed, link and\n"
    "                 direction, the kernel's and the HMM's link and distance\n";

int usage(const char *why) {
    std::fprintf(stderr, "mapmatch_tune: %s\n%s", why, kUsage);
    return 2;
}

// A whole number or a decimal of the option's argument; false for anything else.
bool readNumber(const char *text, double *value) {
    char *end = nullptr;
    *value = std::strtod(text, &end);
    return end != text && *end == '\0';
}

bool parse(int argc, char **argv, Options *o, std::string *why) {
    auto fail = [why](const std::string &text) {
        *why = text;
        return false;
    };
    auto whole = [](double v, double lo, double hi) { return v >= lo && v <= hi && v == std::floor(v); };
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--verbose") {
            o->verbose = true;
            continue;
        }
        if (arg == "--digest") {
            o->digest = true;
            continue;
        }
        if (arg != "--sigma" && arg != "--seed-base" && arg != "--per-kind" && arg != "--gaps" && arg != "--trace" &&
            arg != "--gap-base") {
            return fail("unknown option " + arg);
        }
        double v = 0;
        if (i + 1 >= argc || !readNumber(argv[i + 1], &v)) return fail(arg + " wants a number");
        ++i;
        if (arg == "--sigma") {
            if (!(v > 0.0 && v <= 100.0)) return fail("--sigma: above 0, at most 100 m");
            o->sigma = v;
        } else if (arg == "--seed-base") {
            if (!whole(v, 0.0, 4.0e9)) return fail("--seed-base: a whole number up to 4000000000");
            o->seedBase = static_cast<uint32_t>(v);
        } else if (arg == "--gap-base") {
            if (!whole(v, 0.0, 4.0e9)) return fail("--gap-base: a whole number up to 4000000000");
            o->gapBase = static_cast<int64_t>(v);
        } else if (arg == "--trace") {
            if (!whole(v, 0.0, 4.0e9)) return fail("--trace: a seed");
            o->trace = static_cast<int64_t>(v);
        } else if (arg == "--per-kind") {
            if (!whole(v, 1.0, 1000.0)) return fail("--per-kind: 1 to 1000");
            o->perKind = static_cast<int>(v);
        } else {
            if (!whole(v, 0.0, 1000.0)) return fail("--gaps: 0 to 1000");
            o->gaps = static_cast<int>(v);
        }
    }
    return true;
}

double seconds(int64_t ms) { return static_cast<double>(ms) / 1000.0; }

// A drive's first match in seconds, or "never".
std::string firstMatch(int64_t ms) {
    if (ms < 0) return "never";
    char text[16];
    std::snprintf(text, sizeof(text), "%.1f s", seconds(ms));
    return text;
}

int classOf(const nt::RoadGraph &graph, int32_t link) {
    return link >= 0 && static_cast<size_t>(link) < graph.links.size()
               ? static_cast<int>(graph.links[static_cast<size_t>(link)].lineClass)
               : -1;
}

double rate(size_t fixes, double wall) { return wall > 0.0 ? static_cast<double>(fixes) / wall : 0.0; }

// One line per fix of a drive: time, true speed, link and direction, and
// each matcher's link, distance from the truth and verdict.
void printTrace(const nt::RoadGraph &graph, const tt::EvalDrive &d, const std::vector<tt::EvalMatch> &k,
                const std::vector<tt::EvalMatch> *h) {
    // The kernel's match-state changes, from a second run of the same fixes.
    std::vector<tt::EvalEvent> events;
    tt::kernelMatches(graph, d.fixes, 0, &events);
    size_t e = 0;
    for (size_t i = 0; i < d.truth.size() && i < k.size(); ++i) {
        for (; e < events.size() && events[e].fix <= i; ++e) std::printf("     %s\n", events[e].line.c_str());
        const nt::TruthFix &t = d.truth[i];
        std::printf("fix %4zu %7.1f s %c %5.1f km/h true %5d%c | kernel %5d%c %6.1f m %s", i,
                    seconds(t.timeMs - d.truth.front().timeMs), i < d.fixes.size() ? d.fixes[i].status : '?',
                    t.speedKmh, t.link, t.forward ? '+' : '-', k[i].link, k[i].forward ? '+' : '-',
                    tt::metresBetween(k[i].lon, k[i].lat, t.lon, t.lat), tt::matchIsRight(graph, t, k[i]) ? "ok" : "--");
        if (h != nullptr && i < h->size()) {
            const tt::EvalMatch &m = (*h)[i];
            std::printf(" | hmm %5d%c %6.1f m %s", m.link, m.forward ? '+' : '-',
                        tt::metresBetween(m.lon, m.lat, t.lon, t.lat), tt::matchIsRight(graph, t, m) ? "ok" : "--");
        }
        std::printf("\n");
    }
    // The class and kind of every link named above.
    std::set<int32_t> named;
    for (size_t i = 0; i < d.truth.size() && i < k.size(); ++i) {
        named.insert(d.truth[i].link);
        named.insert(k[i].link);
    }
    for (const int32_t link : named) {
        if (link < 0 || static_cast<size_t>(link) >= graph.links.size()) continue;
        const nt::GraphLink &l = graph.links[static_cast<size_t>(link)];
        std::printf("link %5d class %2u kind %u form %u direction %u %.0f m, node %d (heading %.0f) to node %d "
                    "(heading %.0f)\n",
                    link, l.lineClass, l.kind, l.form, l.direction, l.length, l.from, nt::headingAlong(l, 0.0, true, 20.0),
                    l.to, nt::headingAlong(l, l.length, true, 20.0));
    }
}

// FNV-1a over the kernel's matches of a drive (link, direction and the
// position's bits) and its match-state changes, from a run of its own.
uint64_t matchDigest(const nt::RoadGraph &graph, const std::vector<nt::NmeaFix> &fixes) {
    uint64_t h = 0xcbf29ce484222325ull;
    auto add = [&h](const void *bytes, size_t n) {
        for (size_t i = 0; i < n; ++i) {
            h ^= static_cast<const unsigned char *>(bytes)[i];
            h *= 0x100000001b3ull;
        }
    };
    std::vector<tt::EvalEvent> events;
    for (const tt::EvalMatch &m : tt::kernelMatches(graph, fixes, 0, &events)) {
        const unsigned char forward = m.forward ? 1 : 0;
        add(&m.link, sizeof(m.link));
        add(&forward, 1);
        add(&m.lon, sizeof(m.lon));
        add(&m.lat, sizeof(m.lat));
    }
    for (const tt::EvalEvent &e : events) {
        add(&e.fix, sizeof(e.fix));
        add(e.line.data(), e.line.size());
    }
    return h;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    Options o;
    std::string why;
    if (!parse(argc, argv, &o, &why)) return usage(why.c_str());

    nt::RoadGraph graph;
    std::string error;
    if (!nt::loadRoadGraph(NAVI_CITY_DATA, &graph, &error) || !tt::openMapData(NAVI_CITY_DATA, &error)) {
        std::fprintf(stderr, "mapmatch_tune: %s\n", error.c_str());
        return 1;
    }
    locmatch_ResetTable();
    const tt::HmmIndex index(graph);

    const std::vector<tt::EvalDrive> drives = tt::makeEvalDrives(graph, o.sigma, o.perKind, o.seedBase);
    tt::EvalTally ours, hmm;
    size_t fixes = 0;
    double oursWall = 0.0, hmmWall = 0.0;
    for (const tt::EvalDrive &d : drives) {
        const auto t0 = Clock::now();
        const std::vector<tt::EvalMatch> k = tt::kernelMatches(graph, d.fixes);
        const auto t1 = Clock::now();
        const std::vector<tt::EvalMatch> h = tt::hmmMatches(index, d.fixes, o.sigma);
        const auto t2 = Clock::now();
        oursWall += std::chrono::duration<double>(t1 - t0).count();
        hmmWall += std::chrono::duration<double>(t2 - t1).count();
        fixes += d.fixes.size();
        const tt::EvalQuality qk = tt::scoreQuality(graph, d, k);
        const tt::EvalQuality qh = tt::scoreQuality(graph, d, h);
        ours.add(qk);
        hmm.add(qh);
        if (static_cast<int64_t>(d.seed) == o.trace) printTrace(graph, d, k, &h);
        if (o.digest) {
            std::printf("digest seed %6u %016llx\n", d.seed,
                        static_cast<unsigned long long>(matchDigest(graph, d.fixes)));
        }
        if (o.verbose) {
            std::printf("seed %6u %-8s kernel %6.2f %% first %7s unmatched %5.1f s lag %3d | "
                        "hmm %6.2f %% first %7s unmatched %5.1f s lag %3d\n",
                        d.seed, nt::driveKindName(d.kind), qk.movingShare(), firstMatch(qk.firstMatchMs).c_str(),
                        seconds(qk.longestUnmatchedMs), qk.worstTurnLag(), qh.movingShare(),
                        firstMatch(qh.firstMatchMs).c_str(), seconds(qh.longestUnmatchedMs), qh.worstTurnLag());
        }
    }
    char prefix[48];
    std::snprintf(prefix, sizeof(prefix), "sigma %.0f m", o.sigma);
    std::printf("%s: %zu drives from seed %u, %zu fixes\n", prefix, drives.size(), o.seedBase, fixes);
    tt::printSideBySide(prefix, ours, hmm);

    // The gap drives, at the same noise.
    std::vector<double> ends;
    size_t gapFixes = 0;
    double gapWall = 0.0;
    const std::vector<tt::GapDrive> gaps =
        tt::makeGapDrives(graph, o.sigma, static_cast<size_t>(o.gaps),
                          o.gapBase >= 0 ? static_cast<uint32_t>(o.gapBase) : o.seedBase + kGapSeedOffset);
    for (const tt::GapDrive &g : gaps) {
        const auto t0 = Clock::now();
        const std::vector<tt::EvalMatch> k = tt::kernelMatches(graph, g.drive.fixes);
        gapWall += std::chrono::duration<double>(Clock::now() - t0).count();
        gapFixes += g.drive.fixes.size();
        ends.push_back(tt::gapEndMetres(g, k));
        if (static_cast<int64_t>(g.drive.seed) == o.trace) printTrace(graph, g.drive, k, nullptr);
        if (o.digest) {
            std::printf("digest gap seed %6u %016llx\n", g.drive.seed,
                        static_cast<unsigned long long>(matchDigest(graph, g.drive.fixes)));
        }
        if (o.verbose) {
            // What the truth did in the gap: its speed before and at the end,
            // and how far it went against the last fix's speed held.
            const nt::TruthFix &t0 = g.drive.truth[g.from - 1];
            const nt::TruthFix &t1 = g.drive.truth[g.to - 1];
            std::printf("gap seed %6u fixes %zu-%zu: shown car %.1f m from the truth at the end; truth %.0f -> %.0f "
                        "km/h, went %.0f m, last fix %.0f km/h, class %d -> %d\n",
                        g.drive.seed, g.from, g.to - 1, ends.back(), t0.speedKmh, t1.speedKmh, t1.along - t0.along,
                        g.drive.fixes[g.from - 1].speedKmh, classOf(graph, t0.link), classOf(graph, t1.link));
        }
    }
    std::printf("%s %-34s %12s %12s\n", prefix, "", "kernel", "hmm");
    if (ends.empty()) {
        std::printf("%s %-34s %12s %12s\n", prefix, "gap ends: no gap drive", "-", "n/a");
    } else {
        std::printf("%s gap ends (%zu of %zu s) median m       %12.1f %12s\n", prefix, ends.size(), tt::kGapFixes,
                    tt::percentile(ends, 50.0), "n/a");
        std::printf("%s gap ends max m                      %12.1f %12s\n", prefix, tt::percentile(ends, 100.0),
                    "n/a");
    }
    std::printf("%s %-34s %12.0f %12.0f\n", prefix, "fixes matched per second", rate(fixes, oursWall),
                rate(fixes, hmmWall));
    if (!gaps.empty()) {
        std::printf("%s %-34s %12.0f %12s\n", prefix, "  the same on the gap drives", rate(gapFixes, gapWall), "n/a");
    }
    tt::closeMapData();
    return 0;
}
