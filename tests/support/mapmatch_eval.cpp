/*
 * Measures how well two map matchers follow simulated drives whose true position is known. A
 * planned drive gives truth and noisy fixes; the fixes go through the location kernel one by one
 * or through the HMM matcher as one batch, and both yield matches that are compared with the truth
 * by index. Scores of single drives are pooled in a tally and printed side by side. Another part
 * blanks a run of fixes to imitate lost reception and measures how far off the match is when it
 * ends. The kernel is started and shut down within one run, and fixes must reach it in time order.
 */
#include "tests/support/mapmatch_eval.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "Engine/data/roadcodes.h"
#include "Engine/location/cm_kernel.h"
#include "Engine/location/cm_log.h"
#include "Engine/location/loc_kernel.h"
#include "Engine/location/locdata.h"
#include "tools/locwriter/loc_records.h"
#include "mek_forward_targets.h"

namespace navi::test {

namespace nt = navi::tools;

namespace {

// Map units per degree: 8.5 degrees is 8500000. Even 180 degrees gives 180000000, which fits an
// int32_t.
constexpr double kUnits = 1e6;
// Any link at a node of the true link counts within this distance of it.
constexpr double kJunctionM = 10.0;
// Kernel times of the first fix and between fixes.
constexpr uint32_t kStartMs = 10000;

// Rounds instead of truncating, since a product such as 8123455.9999 would otherwise land one unit
// too low.
int32_t units(double degrees) { return static_cast<int32_t>(std::lround(degrees * kUnits)); }

// One record into the kernel, in its record area.
void feed(const nt::LocBytes &record) {
    // The area is a named local because the kernel gets a bare pointer into it, so the storage has
    // to live through the call.
    nt::LocKernelArea area = nt::locKernelArea(record);
    loc_SetSignInfo(area.data());
}

}  // namespace

// Sends one fix as seven records that carry the same kernel time t. This computes no position yet:
// the caller follows with loc_GeneratePos for the same t.
void feedFix(uint32_t t, const nt::NmeaFix &f) {
    const int32_t x = units(f.lon), y = units(f.lat);
    // The same coordinates fill both position pairs of the record, so no offset between them
    // enters the kernel.
    feed(nt::locFixKernel(x, y, x, y, t));
    feed(nt::locCourse(static_cast<float>(f.course), t));
    feed(nt::locSpeed(static_cast<float>(f.speedKmh), t));
    // A negative count means the fix did not state one. It is then taken from the satellites
    // flagged as used, or set to 8 when the fix lists none. A stated 0 stays 0, which the blanked
    // fixes of makeGapDrive rely on.
    int32_t used = f.satellitesUsed;
    if (used < 0 && f.satellites.empty()) {
        used = 8;
    } else if (used < 0) {
        used = static_cast<int32_t>(std::count_if(f.satellites.begin(), f.satellites.end(),
                                                  [](const nt::NmeaSatellite &s) { return s.used; }));
    }
    feed(nt::locSatellites(used, t));
    feed(nt::locAltitude(static_cast<float>(f.altitude), t));
    const float hdop = static_cast<float>(f.hdop);
    // A fix has one dilution value here, so it stands in for the three the record takes.
    feed(nt::locPrecision(hdop, hdop, hdop, t));
    feed(nt::locStatus(static_cast<char>(f.status), t));
}

namespace {

// Distance from a point to a link's polyline (the graph's distance model on
// the segment's foot, found in a local flat frame).
double distanceToLink(const nt::GraphLink &link, double lon, double lat) {
    // A degree of longitude shrinks with the cosine of the latitude (at 60 degrees it is half as
    // long). Without this factor the foot of the perpendicular would shift on slanted segments.
    const double c = std::cos(lat * 3.14159265358979323846 / 180.0);
    const tagGPOINT p{units(lon), units(lat), 0};
    // Stays this large for a link with fewer than two points, so such a link never looks near.
    double best = 1e18;
    for (size_t i = 0; i + 1 < link.pts.size(); ++i) {
        const tagGPOINT &a = link.pts[i], &b = link.pts[i + 1];
        const double dx = (b.x - a.x) * c, dy = b.y - a.y;
        const double qx = (p.x - a.x) * c, qy = p.y - a.y;
        const double len = dx * dx + dy * dy;
        // len is the squared length, so t is the share of the segment at which the foot lies. A
        // foot beyond an end is clamped to it (1.5 becomes 1, the point b), and a segment of zero
        // length uses a instead of dividing by zero.
        const double t = len > 0 ? std::clamp((qx * dx + qy * dy) / len, 0.0, 1.0) : 0.0;
        const tagGPOINT foot{static_cast<int32_t>(std::lround(a.x + t * (b.x - a.x))),
                             static_cast<int32_t>(std::lround(a.y + t * (b.y - a.y))), 0};
        best = std::min(best, nt::graphDistance(p, foot));
    }
    return best;
}

}  // namespace

// Plans a route, drives it for the truth and adds noise for the fixes. When no route of the wanted
// kind and length is found it returns false and leaves *out untouched. Equal arguments pass equal
// seeds and the same start time to each stage.
bool makeEvalDrive(const nt::RoadGraph &graph, nt::DriveKind kind, double sigma, uint32_t seed, double minMetres,
                   double maxMetres, EvalDrive *out) {
    nt::PlanOptions plan;
    plan.minMetres = minMetres;
    plan.maxMetres = maxMetres;
    plan.seed = seed;
    std::vector<nt::DriveStep> steps;
    if (!nt::planDrive(graph, kind, plan, &steps)) return false;
    EvalDrive d;
    d.kind = kind;
    d.seed = seed;
    d.sigma = sigma;
    nt::DriveOptions drive;
    drive.seed = seed;
    drive.startMs = 1700000000000LL;
    d.truth = nt::driveSteps(graph, steps, drive);
    nt::NoiseOptions noise;
    noise.sigmaM = sigma;
    // Gives the noise a seed of its own, derived from the drive's: seed 1 becomes 7936. Unsigned
    // arithmetic simply wraps for large seeds.
    noise.seed = seed * 7919u + 17u;
    d.fixes = nt::noisyFixes(d.truth, noise);
    // Moved last, because driveSteps above still reads the steps.
    d.steps = std::move(steps);
    *out = std::move(d);
    return true;
}

// Makes up to perKind drives of each of the four kinds. A drive that cannot be planned is left
// out, so the result may be shorter than 4 * perKind.
std::vector<EvalDrive> makeEvalDrives(const nt::RoadGraph &graph, double sigma, int perKind, uint32_t seedBase,
                                      double minMetres, double maxMetres) {
    std::vector<EvalDrive> out;
    const nt::DriveKind kinds[] = {nt::DriveKind::Plain, nt::DriveKind::Parallel, nt::DriveKind::UTurn,
                                   nt::DriveKind::Stops};
    // The seed runs on across the kinds and advances on failures too. With seedBase 100 and
    // perKind 3, Plain gets 100 to 102 and Parallel 103 to 105, whichever of them succeed.
    uint32_t seed = seedBase;
    for (nt::DriveKind kind : kinds) {
        for (int k = 0; k < perKind; ++k, ++seed) {
            EvalDrive d;
            if (makeEvalDrive(graph, kind, sigma, seed, minMetres, maxMetres, &d)) out.push_back(std::move(d));
        }
    }
    return out;
}

// Takes the kernel's pending log text and stores its "@MMD" records under the index of the fix
// that caused them. A null events discards the text.
void drainEvents(size_t fix, std::vector<EvalEvent> *events) {
    // The log is drained either way, so that it never fills.
    char text[CM_LOG_BYTES + 1];
    const int32_t n = cmGetLogString(text, CM_LOG_BYTES);
    if (events == nullptr || n <= 0) return;
    const std::string all(text, static_cast<size_t>(n));
    // Text such as "@MMD1!x@MMD2!" yields "@MMD1" and "@MMD2": the closing "!" is dropped and text
    // between records is skipped. A last record without "!" runs to the end of the text.
    for (size_t at = all.find("@MMD"); at != std::string::npos; at = all.find("@MMD", at + 1)) {
        const size_t end = all.find('!', at);
        events->push_back(EvalEvent{fix, all.substr(at, end == std::string::npos ? end : end - at)});
    }
}

// Replays the fixes through the kernel as a live drive would arrive, so a match can't draw on
// later fixes. Match i belongs to fix i, which the scoring relies on.
std::vector<EvalMatch> kernelMatches(const nt::RoadGraph &graph, const std::vector<nt::NmeaFix> &fixes, int32_t mode,
                                     std::vector<EvalEvent> *events) {
    std::vector<EvalMatch> out;
    out.reserve(fixes.size());
    // Returns before loc_Init, so the kernel is not started for an empty trace, which also has no
    // first fix to start from.
    if (fixes.empty()) return out;
    tagLOCSTART st{};
    st.x = units(fixes.front().lon);
    st.y = units(fixes.front().lat);
    loc_Init(mode, &st);
    const int64_t t0 = fixes.front().timeMs;
    for (const nt::NmeaFix &f : fixes) {
        // Kernel time counts from kStartMs: a fix 3 s after the first gets 13000. A fix stamped
        // earlier than the first is held at the start, since a negative difference would wrap to a
        // huge unsigned time.
        const uint32_t t = kStartMs + static_cast<uint32_t>(std::max<int64_t>(0, f.timeMs - t0));
        feedFix(t, f);
        loc_GeneratePos(t);
        tagGLOCPOSITION car{};
        loc_GetLocInfo(&car, nullptr);
        EvalMatch m;
        m.lon = car.x / kUnits;
        m.lat = car.y / kUnits;
        // A position without a valid road id becomes link -1, which the scoring reads as
        // unmatched.
        m.link = cmIsRoadId(&car.stRoadID) ? graph.find(car.stRoadID) : -1;
        m.forward = car.bReverse == 0;
        out.push_back(m);
        // Called after push_back, so size() - 1 is the index of the current fix.
        drainEvents(out.size() - 1, events);
    }
    loc_UnInit();
    return out;
}

// Hands the whole trace to the HMM matcher at once, so unlike the kernel run it is given later
// fixes as well. Fixes without status 'A' are passed on flagged as invalid, not removed, to keep
// the indexes aligned with the truth.
std::vector<EvalMatch> hmmMatches(const HmmIndex &index, const std::vector<nt::NmeaFix> &fixes, double sigma) {
    std::vector<HmmFix> in;
    in.reserve(fixes.size());
    for (const nt::NmeaFix &f : fixes) in.push_back(HmmFix{f.lon, f.lat, f.timeMs, f.status == 'A'});
    HmmOptions options;
    options.sigmaZ = sigma;
    std::vector<EvalMatch> out;
    for (const HmmMatch &h : hmmMatch(index, in, options)) {
        out.push_back(EvalMatch{h.link, h.forward, h.lon, h.lat, h.link >= 0});
    }
    return out;
}

// Accepts the true link, or a link that meets it at a junction within kJunctionM of the true
// position, where noise makes the two hard to tell apart. The direction of travel is not compared.
// A missing link on either side counts as wrong.
bool matchIsRight(const nt::RoadGraph &graph, const nt::TruthFix &t, const EvalMatch &m) {
    if (m.link < 0 || t.link < 0) return false;
    if (m.link == t.link) return true;
    const nt::GraphLink &truth = graph.links[static_cast<size_t>(t.link)];
    const tagGPOINT at{units(t.lon), units(t.lat), 0};
    for (int end = 0; end < 2; ++end) {
        const int32_t node = end == 0 ? truth.from : truth.to;
        const tagGPOINT &p = end == 0 ? truth.pts.front() : truth.pts.back();
        // The distance is taken from the true position, so a match far away gains nothing by lying
        // near the junction itself.
        if (node < 0 || nt::graphDistance(at, p) > kJunctionM) continue;
        const std::vector<int32_t> &links = graph.nodeLinks[static_cast<size_t>(node)];
        if (std::find(links.begin(), links.end(), m.link) != links.end()) return true;
    }
    return false;
}

// Counts right matches from the first match onward. If fixes 0 to 4 are unmatched and 5 is
// matched, counting starts at 5; matches lost after that count as wrong.
EvalScore scoreMatches(const nt::RoadGraph &graph, const EvalDrive &drive, const std::vector<EvalMatch> &matches) {
    EvalScore s;
    int64_t firstValid = -1;
    bool counting = false;
    for (size_t i = 0; i < drive.truth.size() && i < matches.size(); ++i) {
        // Set before the match test below, so a match on the first valid fix gives a time of 0. A
        // match that comes before any valid fix leaves firstMatchMs at its default.
        if (firstValid < 0 && i < drive.fixes.size() && drive.fixes[i].status == 'A') firstValid = drive.truth[i].timeMs;
        if (!counting && matches[i].link >= 0) {
            counting = true;
            if (firstValid >= 0) s.firstMatchMs = drive.truth[i].timeMs - firstValid;
        }
        if (!counting) continue;
        ++s.fixes;
        if (matchIsRight(graph, drive.truth[i], matches[i])) ++s.correct;
    }
    return s;
}

// An index outside the graph, including -1 for unmatched, gives a huge distance instead of an
// error.
double distanceToGraphLink(const nt::RoadGraph &graph, int32_t link, double lon, double lat) {
    if (link < 0 || static_cast<size_t>(link) >= graph.links.size()) return 1e18;
    return distanceToLink(graph.links[static_cast<size_t>(link)], lon, lat);
}

// ---- The fuller score -------------------------------------------------------------------

double metresBetween(double lon1, double lat1, double lon2, double lat2) {
    // Goes through whole map units so that distances here follow the graph's own model and
    // rounding.
    return nt::graphDistance(tagGPOINT{units(lon1), units(lat1), 0}, tagGPOINT{units(lon2), units(lat2), 0});
}

namespace {

// Metres of road over which a link's heading at a junction is taken.
constexpr double kHeadingWindowM = 20.0;

// Heading of a link where a car driving it leaves it (atEnd) or enters it.
double headingAtJunction(const nt::GraphLink &link, bool forward, bool atEnd) {
    // A link is left at its far end when driven forward and at its start when driven backward;
    // entering is the reverse. Hence forward == atEnd picks the full length, and the other two
    // cases pick 0.
    const double d = forward == atEnd ? link.length : 0.0;
    return nt::headingAlong(link, d, forward, kHeadingWindowM);
}

}  // namespace

int32_t EvalQuality::worstTurnLag() const {
    return turnLags.empty() ? 0 : *std::max_element(turnLags.begin(), turnLags.end());
}

// Scores a drive from its first valid fix on: where moving fixes ended up, parallel stretches,
// unmatched runs and the delay after turns. A moving fix lands in exactly one group (right, before
// the first match, unmatched, behind or elsewhere), so the five add up to moving.
EvalQuality scoreQuality(const nt::RoadGraph &graph, const EvalDrive &drive, const std::vector<EvalMatch> &matches) {
    EvalQuality q;
    const size_t n = std::min({drive.truth.size(), drive.fixes.size(), matches.size()});
    size_t firstValid = 0;
    while (firstValid < n && drive.fixes[firstValid].status != 'A') ++firstValid;
    if (firstValid == n) return q;
    const std::vector<nt::DriveStretch> stretches = nt::parallelStretches(graph, drive.steps);
    auto onParallel = [&stretches](double along) {
        return std::any_of(stretches.begin(), stretches.end(),
                           [along](const nt::DriveStretch &s) { return along >= s.from && along <= s.to; });
    };

    // n stands for "no match yet" here, and likewise for "none" in runFrom and past below.
    size_t firstMatch = n;
    for (size_t i = firstValid; i < n; ++i) {
        const nt::TruthFix &t = drive.truth[i];
        const EvalMatch &m = matches[i];
        if (firstMatch == n && m.link >= 0) {
            firstMatch = i;
            q.firstMatchMs = t.timeMs - drive.truth[firstValid].timeMs;
        }
        const bool right = matchIsRight(graph, t, m);
        if (t.speedKmh >= kMovingKmh) {
            ++q.moving;
            if (right) {
                ++q.movingRight;
            } else if (firstMatch == n) {
                ++q.movingBeforeMatch;
            } else if (m.link < 0) {
                ++q.movingUnmatched;
            } else {
                bool behind = false;
                // Looks at the true links of up to five fixes before this one: 2 to 6 for i = 7, 0
                // to 2 for i = 3. A match on one of them is late rather than astray. The test on i
                // keeps the unsigned subtraction from wrapping.
                for (size_t j = i > 5 ? i - 5 : 0; j < i && !behind; ++j) behind = drive.truth[j].link == m.link;
                ++(behind ? q.movingBehind : q.movingElsewhere);
            }
            // Collected for right and wrong matches alike, so the percentiles include the errors.
            if (m.shown) q.distances.push_back(metresBetween(m.lon, m.lat, t.lon, t.lat));
        }
        if (onParallel(t.along)) {
            ++q.parallel;
            if (right) ++q.parallelRight;
        }
    }
    if (firstMatch == n) return q;

    // Unmatched runs after the first match.
    size_t runFrom = n;
    for (size_t i = firstMatch + 1; i < n; ++i) {
        if (matches[i].link < 0) {
            if (runFrom == n) runFrom = i;
            continue;
        }
        // A run lasts until the next matched fix. With one fix a second, 10 to 12 unmatched and 13
        // matched, it is 3 s.
        if (runFrom != n) {
            q.longestUnmatchedMs = std::max(q.longestUnmatchedMs, drive.truth[i].timeMs - drive.truth[runFrom].timeMs);
        }
        runFrom = n;
    }
    if (runFrom != n) {
        // Still unmatched at the end: up to one fix interval past the last fix.
        const int64_t interval = n >= 2 ? drive.truth[n - 1].timeMs - drive.truth[n - 2].timeMs : 0;
        // Adding one interval makes a run at the end measure the same as one inside the drive:
        // three last fixes a second apart give 2 s + 1 s = 3 s.
        q.longestUnmatchedMs =
            std::max(q.longestUnmatchedMs, drive.truth[n - 1].timeMs - drive.truth[runFrom].timeMs + interval);
    }

    // Turns.
    for (size_t i = 1; i < n; ++i) {
        const nt::TruthFix &a = drive.truth[i - 1], &b = drive.truth[i];
        // A change of true link between two fixes marks a junction. Turning round on the same link
        // is therefore not counted as a turn.
        if (a.link == b.link || a.link < 0 || b.link < 0) continue;
        const nt::GraphLink &from = graph.links[static_cast<size_t>(a.link)];
        const nt::GraphLink &to = graph.links[static_cast<size_t>(b.link)];
        const double turn =
            nt::headingDifference(headingAtJunction(from, a.forward, true), headingAtJunction(to, b.forward, false));
        if (turn <= kTurnDegrees) continue;
        // The end at which the new link is entered, which depends on the driving direction.
        const tagGPOINT &junction = b.forward ? to.pts.front() : to.pts.back();
        size_t past = n;
        for (size_t j = i; j < n && drive.truth[j].link == b.link; ++j) {
            const tagGPOINT at{units(drive.truth[j].lon), units(drive.truth[j].lat), 0};
            if (nt::graphDistance(at, junction) >= kPastJunctionMetres) {
                past = j;
                break;
            }
        }
        // Leaves out turns where the car quits the new link before getting far enough from the
        // junction, and those before the first match, whose delay is already in firstMatchMs.
        if (past == n || past < firstMatch) continue;
        int32_t lag = 0;
        // Counts fixes until the match is exactly the new link, without the junction tolerance of
        // matchIsRight. If the car leaves the link first, the count ends there.
        for (size_t j = past; j < n && drive.truth[j].link == b.link && matches[j].link != b.link; ++j) ++lag;
        q.turnLags.push_back(lag);
    }
    return q;
}

// Pools one drive into the totals: counts add up, distances and turn lags are joined, and times
// keep the slowest drive. A drive that never matched has a negative firstMatchMs, which the
// maximum would hide, so it is counted apart.
void EvalTally::add(const EvalQuality &q) {
    ++drives;
    if (q.firstMatchMs < 0) ++neverMatched;
    sum.moving += q.moving;
    sum.movingRight += q.movingRight;
    sum.distances.insert(sum.distances.end(), q.distances.begin(), q.distances.end());
    sum.firstMatchMs = std::max(sum.firstMatchMs, q.firstMatchMs);
    sum.longestUnmatchedMs = std::max(sum.longestUnmatchedMs, q.longestUnmatchedMs);
    sum.parallel += q.parallel;
    sum.parallelRight += q.parallelRight;
    sum.turnLags.insert(sum.turnLags.end(), q.turnLags.begin(), q.turnLags.end());
    sum.movingBeforeMatch += q.movingBeforeMatch;
    sum.movingUnmatched += q.movingUnmatched;
    sum.movingBehind += q.movingBehind;
    sum.movingElsewhere += q.movingElsewhere;
}

// Taken over the pooled distances, so a long drive weighs more than a short one.
double EvalTally::distancePercentile(double p) const { return percentile(sum.distances, p); }

// Lags of 0, 1, 3 and 0 with maxLate 1 give 75. Without turns nothing was late, hence 100.
double EvalTally::turnShareWithin(int32_t maxLate) const {
    if (sum.turnLags.empty()) return 100.0;
    const auto within = std::count_if(sum.turnLags.begin(), sum.turnLags.end(),
                                      [maxLate](int32_t lag) { return lag <= maxLate; });
    return 100.0 * static_cast<double>(within) / static_cast<double>(sum.turnLags.size());
}

// Nearest-rank percentile, so the result is one of the values, not an interpolation. For ten
// values p50 has rank 5 (index 4) and p95 has rank 10 (index 9). The vector is taken by value
// because it gets sorted.
double percentile(std::vector<double> values, double p) {
    if (values.empty()) return 0.0;
    std::sort(values.begin(), values.end());
    const double rank = std::ceil(std::clamp(p, 0.0, 100.0) / 100.0 * static_cast<double>(values.size()));
    // p = 0 gives rank 0, which is raised to 1 so that the subtraction can't wrap and the smallest
    // value is returned.
    const size_t at = static_cast<size_t>(std::max(1.0, rank)) - 1;
    return values[std::min(at, values.size() - 1)];
}

void printSideBySide(const char *prefix, const EvalTally &ours, const EvalTally &hmm) {
    const EvalTally *both[] = {&ours, &hmm};
    std::printf("%s %-34s %12s %12s\n", prefix, "", "kernel", "hmm");
    std::printf("%s %-34s", prefix, "moving fixes on the true link %");
    for (const EvalTally *t : both) std::printf(" %12.2f", t->sum.movingShare());
    std::printf("   (of %zu)\n", ours.sum.moving);
    // The wrong shares use the moving fixes as their base, with 0 instead of a division by zero
    // when nothing moved.
    const auto share = [](const EvalTally *t, size_t part) {
        return t->sum.moving == 0 ? 0.0 : 100.0 * static_cast<double>(part) / static_cast<double>(t->sum.moving);
    };
    std::printf("%s %-34s", prefix, "  wrong: before the first match %");
    for (const EvalTally *t : both) std::printf(" %12.2f", share(t, t->sum.movingBeforeMatch));
    std::printf("\n%s %-34s", prefix, "  wrong: unmatched later %");
    for (const EvalTally *t : both) std::printf(" %12.2f", share(t, t->sum.movingUnmatched));
    std::printf("\n%s %-34s", prefix, "  wrong: behind the truth %");
    for (const EvalTally *t : both) std::printf(" %12.2f", share(t, t->sum.movingBehind));
    std::printf("\n%s %-34s", prefix, "  wrong: elsewhere %");
    for (const EvalTally *t : both) std::printf(" %12.2f", share(t, t->sum.movingElsewhere));
    std::printf("\n");
    for (const double p : {50.0, 95.0}) {
        std::printf("%s distance to the truth p%-2.0f m          ", prefix, p);
        for (const EvalTally *t : both) std::printf(" %12.1f", t->distancePercentile(p));
        std::printf("\n");
    }
    std::printf("%s %-34s", prefix, "slowest first match s");
    for (const EvalTally *t : both) {
        if (t->neverMatched > 0) {
            // Six digits plus " never" fill the same 12 characters as the number they replace, so
            // the columns stay aligned.
            std::printf(" %6zu never", t->neverMatched);
        } else {
            std::printf(" %12.1f", static_cast<double>(t->sum.firstMatchMs) / 1000.0);
        }
    }
    std::printf("\n%s %-34s", prefix, "longest unmatched stretch s");
    for (const EvalTally *t : both) std::printf(" %12.1f", static_cast<double>(t->sum.longestUnmatchedMs) / 1000.0);
    std::printf("\n%s %-34s", prefix, "parallel stretches on the link %");
    for (const EvalTally *t : both) std::printf(" %12.2f", t->sum.parallelShare());
    std::printf("   (of %zu)\n", ours.sum.parallel);
    std::printf("%s %-34s", prefix, "turns at most one fix late %");
    for (const EvalTally *t : both) std::printf(" %12.2f", t->turnShareWithin(1));
    // Shows both counts, because turns before a matcher's own first match are left out and the two
    // may differ.
    std::printf("   (of %zu, %zu)\n", ours.sum.turnLags.size(), hmm.sum.turnLags.size());
    std::printf("%s %-34s", prefix, "worst turn lag fixes");
    for (const EvalTally *t : both) std::printf(" %12d", t->sum.worstTurnLag());
    std::printf("\n");
}

// ---- GPS gaps -------------------------------------------------------------------------

namespace {

// A public road a car drives in the open: no tunnel, no service road, no
// service area or parking aisle.
bool ordinaryRoad(const nt::GraphLink &link) {
    namespace rc = navi::roadcodes;
    // The class test is a range, so it depends on the numeric order of the class codes between
    // kClassMotorway and kClassLink.
    return link.form != rc::kFormTunnel && link.lineClass >= rc::kClassMotorway && link.lineClass <= rc::kClassLink &&
           link.kind != rc::kKindServiceArea && link.kind != rc::kKindParking;
}

// Whether a car driving link a (forward: along its points) onto link b at
// their junction goes straight on (within kGapStraightDegrees) and no other
// road drivable away from that junction does.
bool onlyWayStraightOn(const nt::RoadGraph &graph, const nt::DriveStep &a, const nt::DriveStep &b) {
    namespace rc = navi::roadcodes;
    if (a.link == b.link) return a.forward == b.forward;  // a U-turn is no way straight on
    const nt::GraphLink &from = graph.links[static_cast<size_t>(a.link)];
    const double arriving = headingAtJunction(from, a.forward, true);
    if (nt::headingDifference(arriving, headingAtJunction(graph.links[static_cast<size_t>(b.link)], b.forward, false)) >
        kGapStraightDegrees) {
        return false;
    }
    // The node at the end where the car leaves link a. Without a node there are no other roads to
    // compare, and the way counts as the only one.
    const int32_t node = a.forward ? from.to : from.from;
    if (node < 0) return true;
    for (const int32_t other : graph.nodeLinks[static_cast<size_t>(node)]) {
        if (other == a.link || other == b.link) continue;
        const nt::GraphLink &l = graph.links[static_cast<size_t>(other)];
        for (const bool forward : {true, false}) {
            const bool starts = forward ? l.from == node : l.to == node;
            // A one-way road leading into the junction does not compete: the direction that starts
            // at the node is not the one it may be driven in. Both directions are tried because a
            // loop can start and end at the same node.
            const bool drivable = l.direction == rc::kDirBoth || l.direction == (forward ? rc::kDirAlong : rc::kDirAgainst);
            if (starts && drivable &&
                nt::headingDifference(arriving, headingAtJunction(l, forward, false)) <= kGapStraightDegrees) {
                return false;
            }
        }
    }
    return true;
}

// Whether the drive goes straight on, the only way to, at every junction it
// passes between metres first and last of it (its steps as planned; each
// step's length is what it adds to the truth's metres).
bool straightOnBetween(const nt::RoadGraph &graph, const std::vector<nt::DriveStep> &steps, double first, double last) {
    double at = 0.0;
    for (size_t i = 0; i + 1 < steps.size(); ++i) {
        // After this, at is the distance to the junction between steps i and i + 1. With steps of
        // 300, 200 and 500 m and a range of 250 to 450, the junction at 300 is checked and the one
        // at 500 ends the loop. fabs is needed since to is below from on links driven backward.
        at += std::fabs(steps[i].to - steps[i].from);
        if (at < first) continue;
        if (at > last) break;
        if (!onlyWayStraightOn(graph, steps[i], steps[i + 1])) return false;
    }
    return true;
}

}  // namespace

// Takes the first place, from index earliest on, where gapFixes fixes in a row can be blanked on
// ordinary road at sufficient speed. Returns false, with *out untouched, when there is none.
bool makeGapDrive(const nt::RoadGraph &graph, const EvalDrive &clean, size_t earliest, GapDrive *out, size_t gapFixes) {
    const size_t n = std::min(clean.truth.size(), clean.fixes.size());
    if (gapFixes == 0) return false;
    // Starts at 1 or later because the fix before the gap is read, and stops so that at least one
    // fix remains after it.
    for (size_t from = std::max<size_t>(earliest, 1); from + gapFixes < n; ++from) {
        if (clean.truth[from].speedKmh < kGapEnterKmh || clean.fixes[from - 1].status != 'A') continue;
        bool fits = from >= kGapSettledFixes;
        for (size_t k = from; k < from + gapFixes && fits; ++k) {
            const nt::TruthFix &t = clean.truth[k];
            fits = t.speedKmh >= kGapKeepKmh && t.link >= 0 && ordinaryRoad(graph.links[static_cast<size_t>(t.link)]);
        }
        // The car keeps to its road: straight on at every junction of the
        // gap and of the few fixes before it, where no other road goes on
        // straight (a car reckoned without fixes and without a route cannot
        // know which of two roads ahead a driver took; a roundabout's exits
        // are such a choice).
        const size_t settled = from >= kGapSettledFixes ? from - kGapSettledFixes : 0;
        // The range is in metres along the drive, from the settling fixes before the gap to its
        // last fix, to match how straightOnBetween adds up the steps.
        fits = fits && straightOnBetween(graph, clean.steps, clean.truth[settled].along,
                                         clean.truth[from + gapFixes - 1].along);
        if (!fits) continue;
        // Only the fixes are altered below. The truth stays complete, so positions inside the gap
        // can still be judged.
        out->drive = clean;
        out->from = from;
        out->to = from + gapFixes;
        // The blanked fixes repeat the place and course of this last valid fix, marked invalid and
        // with zero speed and no satellites used.
        const nt::NmeaFix last = clean.fixes[from - 1];
        for (size_t k = from; k < out->to; ++k) {
            nt::NmeaFix &f = out->drive.fixes[k];
            f.status = 'V';
            f.mode = 'N';
            f.lat = last.lat;
            f.lon = last.lon;
            f.course = last.course;
            f.speedKmh = 0.0;
            f.altitude = last.altitude;
            f.hdop = last.hdop;
            f.satellitesUsed = 0;
            for (nt::NmeaSatellite &s : f.satellites) s.used = false;
        }
        return true;
    }
    return false;
}

// Collects up to count gap drives from consecutive seeds, and fewer when the seeds run out.
std::vector<GapDrive> makeGapDrives(const nt::RoadGraph &graph, double sigma, size_t count, uint32_t seedBase) {
    std::vector<GapDrive> out;
    // A few seeds more than asked, for drives without a place for a gap.
    const uint32_t seedEnd = seedBase + static_cast<uint32_t>(4 * count + 8);
    for (uint32_t seed = seedBase; out.size() < count && seed < seedEnd; ++seed) {
        EvalDrive clean;
        if (!makeEvalDrive(graph, nt::DriveKind::Plain, sigma, seed, 3000.0, 6000.0, &clean)) continue;
        GapDrive gap;
        // Keeps the gap out of the first third of the drive, so the matcher has fixes to settle
        // on: with 300 fixes it starts at index 100 or later.
        if (makeGapDrive(graph, clean, clean.fixes.size() / 3, &gap)) out.push_back(std::move(gap));
    }
    return out;
}

// Error at the last blanked fix: a gap from 100 to 110 is read at index 109, before a new valid
// fix can correct the position. Matches that are too short, or no shown position there, give 1e18,
// which fails any sensible limit.
double gapEndMetres(const GapDrive &gap, const std::vector<EvalMatch> &matches) {
    if (gap.to == 0 || gap.to > matches.size() || gap.to > gap.drive.truth.size()) return 1e18;
    const EvalMatch &m = matches[gap.to - 1];
    const nt::TruthFix &t = gap.drive.truth[gap.to - 1];
    return m.shown ? metresBetween(m.lon, m.lat, t.lon, t.lat) : 1e18;
}

}  // namespace navi::test
