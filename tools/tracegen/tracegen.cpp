// Trace generator (tracegen.h): drives planned as random walks over the
// road graph, driven with a speed profile, sampled and made noisy.
#include "tools/tracegen/tracegen.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <unordered_map>

#include <nlohmann/json.hpp>

#include "Engine/data/roadcodes.h"

namespace navi::tools {

namespace {

namespace rc = navi::roadcodes;

constexpr double kPi = 3.14159265358979323846;
// About 111195 m, the length of one degree of latitude on a sphere of radius 6371000 m; noisyFixes
// divides by it to turn offsets in metres back into degrees.
constexpr double kMetresPerDegree = kPi / 180.0 * 6371000.0;

// ---- Planning ------------------------------------------------------------------------

// Tries of one plan: each a walk from a new start with its own random numbers.
constexpr int kAttempts = 400;
// Steps of one walk at most (a walk that long goes round in circles).
constexpr size_t kMaxWalkSteps = 20000;
// The direction of a link at a junction is taken over this many metres.
constexpr double kJunctionWindow = 20.0;
// Junction choice: weight exp(-(turn / kTurnScale)^2) + kTurnFloor, so that
// going on straight is the rule, a right-angle turn is taken about one time
// in eight against straight on, and turning sharply back is rare.
constexpr double kTurnScaleDeg = 60.0;
// The floor keeps a sharp turn possible: at 180 degrees exp(-9) is only about 0.0001, so nearly
// the whole weight of about 0.02 comes from here.
constexpr double kTurnFloor = 0.02;
// A link already driven is taken less often (so that walks do not circle).
constexpr double kRevisitFactor = 0.15;
// Parallel drives: links with a road alongside are this much preferred.
constexpr double kParallelPreference = 6.0;
// A trip crosses parking aisles and service roads (yards, alleys,
// driveways) to start or end, not on its way: the walk takes them at these
// fractions of a public road's weight.
constexpr double kParkingAisleWeight = 0.05;
constexpr double kServiceRoadWeight = 0.3;
// Walks start on links at least this long, somewhere in their first half.
constexpr double kMinStartLinkMetres = 30.0;
// A start link of a parallel drive has a road alongside on this share.
constexpr double kParallelStartShare = 0.5;
// U-turn drives: one to kMaxUTurns, the first after this share of the
// target length, each next one after another such share.
constexpr int kMaxUTurns = 3;
// Shares of the target length. With the largest draws the third U-turn falls due no earlier than
// 0.4 + 0.3 + 0.3 = 1.0 of the target, so a walk that draws three may make fewer; walk insists on
// one only.
constexpr double kUTurnFirstMin = 0.15;
constexpr double kUTurnFirstMax = 0.4;
constexpr double kUTurnGapMin = 0.15;
constexpr double kUTurnGapMax = 0.3;
// ... at least this far beyond where the car is on its link.
constexpr double kUTurnAhead = 10.0;
// Stop drives: kMinStops to kMaxStops stops, spread over the middle of the drive.
constexpr int kMinStops = 3;
constexpr int kMaxStops = 5;
// Stops fall between 0.1 and 0.9 of the drive's length, clear of its start and its end, where the
// car stands anyway.
constexpr double kStopSpreadStart = 0.1;
constexpr double kStopSpreadShare = 0.8;
// Distances along one link closer than this are one place.
constexpr double kSamePlace = 1e-6;

// Random numbers of a seed, converted here so that every library gives the
// same (std::*_distribution may differ between libraries).
class Random {
public:
    explicit Random(uint32_t seed) : engine_(seed) {}
    // The engine gives 32 bits, so dividing by 2^32 stays below 1 even for the largest output,
    // 4294967295.
    double unit() { return static_cast<double>(engine_()) / 4294967296.0; }  // [0, 1)
    double uniform(double a, double b) { return a + (b - a) * unit(); }
    // Scales one draw to 0..n-1: a draw of 0.75 with n = 3 gives 2. For n = 0 it gives 0 and uses
    // no draw.
    uint32_t below(uint32_t n) { return n == 0 ? 0 : std::min(n - 1, static_cast<uint32_t>(unit() * n)); }
    // Standard normal (Box-Muller, both values used).
    double gauss()
    {
        // Every second call returns the stored value and draws nothing. Adding, removing or
        // reordering draws anywhere therefore changes all numbers that follow, and with them the
        // drive or the noise a seed gives.
        if (haveSpare_) {
            haveSpare_ = false;
            return spare_;
        }
        double u = 0.0;
        // The logarithm below needs u above zero, and unit() may return exactly 0.
        do {
            u = unit();
        } while (u <= 0.0);
        const double v = unit();
        const double r = std::sqrt(-2.0 * std::log(u));
        spare_ = r * std::sin(2 * kPi * v);
        haveSpare_ = true;
        return r * std::cos(2 * kPi * v);
    }

private:
    std::mt19937 engine_;
    bool haveSpare_ = false;
    double spare_ = 0.0;
};

// A seed of two numbers (splitmix64 finaliser).
uint32_t mixSeed(uint32_t a, uint32_t b)
{
    // One number goes into each half of the 64 bits, so (1, 2) and (2, 1) start from different
    // values. The added constant keeps the pair (0, 0) from staying 0 through the shifts and
    // multiplications.
    uint64_t z = (static_cast<uint64_t>(a) << 32 | b) + 0x9E3779B97F4A7C15ull;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return static_cast<uint32_t>((z ^ (z >> 31)) & 0xFFFFFFFFu);
}

// Distances on a link count from its first point whichever way it is driven, so a backward drive
// runs from l.length down to 0 and its steps have from above to.
double startOf(const GraphLink &l, bool forward) { return forward ? 0.0 : l.length; }
double endOf(const GraphLink &l, bool forward) { return forward ? l.length : 0.0; }
// The node-side counterpart of startOf and endOf: walking, checking and line following join two
// links where endNode of one equals startNode of the other.
int32_t startNode(const GraphLink &l, bool forward) { return forward ? l.from : l.to; }
int32_t endNode(const GraphLink &l, bool forward) { return forward ? l.to : l.from; }
double stepLength(const DriveStep &s) { return std::fabs(s.to - s.from); }
bool twoWay(const GraphLink &l) { return l.direction == rc::kDirBoth; }

// Adds up the spans, which counts no metre twice because they are joined and in ascending order. A
// link of 200 m with spans 0-50 and 120-170 gives 0.5; one without length gives 0 instead of a
// division by zero.
double parallelShare(const GraphLink &l)
{
    if (l.length <= 0.0) return 0.0;
    double sum = 0.0;
    for (const LinkSpan &s : l.parallel) sum += s.to - s.from;
    return sum / l.length;
}

// The next link of a walk that arrives at the end of (link, forward),
// among the states the walk may use (the driving core); false at a dead
// end.
bool chooseNext(const RoadGraph &g, const std::vector<uint8_t> &usable, int32_t link, bool forward, DriveKind kind,
                const std::vector<uint8_t> &visits, Random &random, int32_t *next, bool *nextForward)
{
    const GraphLink &cur = g.links[static_cast<size_t>(link)];
    const int32_t node = endNode(cur, forward);
    // Nothing of the link is left ahead of its end, so headingAlong falls back to the stretch just
    // before it: the direction in which the car comes in.
    const double arriving = headingAlong(cur, endOf(cur, forward), forward, kJunctionWindow);
    struct Option {
        int32_t link;
        bool forward;
        double weight;
    };
    std::vector<Option> options;
    double sum = 0.0;
    for (const int32_t m : g.nodeLinks[static_cast<size_t>(node)]) {
        if (m == link) continue;  // never straight back
        const GraphLink &l = g.links[static_cast<size_t>(m)];
        // Both directions are tried because a link whose two ends are this node is listed once but
        // can be entered from either end.
        for (const bool f : {true, false}) {
            if (startNode(l, f) != node || !RoadGraph::canDrive(l, f)) continue;
            // Staying among the usable states is what keeps a walk from running into a cul-de-sac
            // or off the edge of the data.
            if (!usable[static_cast<size_t>(drivingState(m, f))]) continue;
            const double leaving = headingAlong(l, startOf(l, f), f, kJunctionWindow);
            // headingAlong gives 0 for a link without length, which is no direction, so such a
            // link counts as straight on.
            const double turn = l.length > 0.0 ? headingDifference(arriving, leaving) : 0.0;
            // Straight on weighs 1.02, a turn of 45 degrees exp(-0.5625) + 0.02, about 0.59, and a
            // right angle about 0.125.
            double w = std::exp(-(turn / kTurnScaleDeg) * (turn / kTurnScaleDeg)) + kTurnFloor;
            // A link with a road alongside over its whole length weighs 7 times as much, one with
            // half of it covered 4 times.
            if (kind == DriveKind::Parallel) w *= 1.0 + kParallelPreference * parallelShare(l);
            // Parking is tested before the service class, so a link that is both gets the factor
            // 0.05 alone and not the product of the two.
            if (l.kind == rc::kKindParking) {
                w *= kParkingAisleWeight;
            } else if (l.lineClass == rc::kClassService) {
                w *= kServiceRoadWeight;
            }
            // Each earlier drive over the link multiplies by 0.15 again: twice driven leaves
            // 0.0225. The weight stays above zero, so a link that is the only way on can still be
            // taken.
            w *= std::pow(kRevisitFactor, visits[static_cast<size_t>(m)]);
            options.push_back({m, f, w});
            sum += w;
        }
    }
    if (options.empty()) return false;
    // Weighted draw: the weights are taken off the pick in turn until it drops below zero. With
    // weights 1.02 and 0.125 a draw of 0.5 gives 0.57 and takes the first, a draw of 0.95 gives
    // about 1.09 and takes the second. The last option also catches a remainder left by rounding.
    double pick = random.unit() * sum;
    for (const Option &o : options) {
        pick -= o.weight;
        if (pick < 0.0 || &o == &options.back()) {
            *next = o.link;
            *nextForward = o.forward;
            return true;
        }
    }
    return false;
}

// Stops spread over a drive: each step split where a stop falls in it.
void insertStops(Random &random, std::vector<DriveStep> *steps)
{
    const double total = driveLength(*steps);
    // below(3) gives 0 to 2, so there are 3 to 5 stops.
    const int count = kMinStops + static_cast<int>(random.below(kMaxStops - kMinStops + 1));
    std::vector<std::pair<double, double>> stops;  // where, seconds
    for (int k = 0; k < count; ++k) {
        // The middle 0.8 of the drive is cut into count equal slots and each stop lies in the
        // inner part of its own. With four stops the first falls between 0.14 and 0.26 of the
        // length. The stops come out in ascending order, which the single index into them below
        // relies on.
        const double share = kStopSpreadStart + kStopSpreadShare * (k + random.uniform(0.2, 0.8)) / count;
        stops.push_back({share * total, random.uniform(kMinStopSeconds, kMaxStopSeconds)});
    }
    std::vector<DriveStep> out;
    double acc = 0.0;
    size_t next = 0;
    for (DriveStep step : *steps) {
        // A loop, because one long step can hold several stops. A stop exactly at the end of a
        // step goes to the next step, and existing steps without length take none.
        while (next < stops.size() && stepLength(step) > 0.0 && stops[next].first < acc + stepLength(step)) {
            const double into = std::max(0.0, stops[next].first - acc);
            const double at = step.forward ? step.from + into : step.from - into;
            // A stop right at the beginning of the step needs no piece before it; a piece without
            // length would carry no driving.
            if (std::fabs(at - step.from) > kSamePlace) {
                DriveStep first = step;
                first.to = at;
                out.push_back(first);
            }
            // The stop keeps the link and direction of its step and has equal ends, so checkDrive
            // sees it as a plain continuation. A step 0 to 100 with a stop at 40 becomes 0 to 40,
            // the stop at 40, and 40 to 100.
            DriveStep stop = step;
            stop.from = stop.to = at;
            stop.stopSeconds = stops[next].second;
            out.push_back(stop);
            acc += std::fabs(at - step.from);
            // What is left of the step starts at the stop, and acc has moved there too, so the
            // next stop is measured from the same place.
            step.from = at;
            ++next;
        }
        // Drops a remainder without length, but passes on a step that is itself a stop.
        if (stepLength(step) > kSamePlace || step.stopSeconds > 0.0) out.push_back(step);
        acc += stepLength(step);
    }
    *steps = std::move(out);
}

// One walk; false when it gets stuck short of the minimum or breaks a rule
// of its kind.
bool walk(const RoadGraph &g, DriveKind kind, const PlanOptions &options, const std::vector<uint8_t> &usable,
          const std::vector<int32_t> &starts, Random &random, std::vector<DriveStep> *steps)
{
    steps->clear();
    // A maximum below the minimum counts as the minimum, so the target is never shorter than
    // minMetres.
    const double target = random.uniform(options.minMetres, std::max(options.minMetres, options.maxMetres));
    // Starts are driving states, 2 * link for forward and 2 * link + 1 for backward, which the
    // next two lines take apart. The list must not be empty; planDrive sees to that.
    const int32_t start = starts[random.below(static_cast<uint32_t>(starts.size()))];
    int32_t link = start / 2;
    bool forward = start % 2 == 0;
    const GraphLink &first = g.links[static_cast<size_t>(link)];
    const double offset = random.uniform(0.0, 0.5) * first.length;
    // The first half is meant in driving direction: on a link of 200 m an offset of 50 starts at
    // 50 going forward and at 150 going backward, with 150 m ahead either way.
    double pos = forward ? offset : first.length - offset;
    double total = 0.0;
    std::vector<uint8_t> visits(g.links.size(), 0);
    const int uturns = kind == DriveKind::UTurn ? 1 + static_cast<int>(random.below(kMaxUTurns)) : 0;
    int uturnsDone = 0;
    // Drawn for every kind, though only a U-turn drive uses it. Drawing it only there would shift
    // the later numbers of the other kinds and so change their drives.
    double nextUTurn = random.uniform(kUTurnFirstMin, kUTurnFirstMax) * target;
    // Appends a piece and counts its length; pieces within kSamePlace are left out of both, so
    // total stays the length of the steps so far.
    auto add = [&](int32_t l, bool f, double from, double to) {
        if (std::fabs(to - from) <= kSamePlace) return;
        steps->push_back({l, f, from, to, 0.0});
        total += std::fabs(to - from);
    };
    bool done = false;
    while (!done) {
        if (steps->size() > kMaxWalkSteps) return false;
        const GraphLink &cur = g.links[static_cast<size_t>(link)];
        const double end = endOf(cur, forward);
        // A U-turn in the middle of a two-way link.
        if (uturnsDone < uturns && total >= nextUTurn && twoWay(cur) &&
            usable[static_cast<size_t>(drivingState(link, !forward))]) {
            // The turning place keeps kUTurnEndMetres from both ends of the link and kUTurnAhead
            // from the car. Going forward it lies above pos, going backward below it.
            const double lo = forward ? std::max(pos + kUTurnAhead, kUTurnEndMetres) : kUTurnEndMetres;
            const double hi =
                forward ? cur.length - kUTurnEndMetres : std::min(pos - kUTurnAhead, cur.length - kUTurnEndMetres);
            // On a link too short for these distances the turn stays due and the next link is
            // tried.
            if (lo < hi) {
                const double u = random.uniform(lo, hi);
                // A turn that would fall at or beyond the target is not made; the code below then
                // ends the drive on this link if its end is far enough.
                if (total + std::fabs(u - pos) < target) {
                    add(link, forward, pos, u);
                    // The car stays on the same link and the loop looks at it again from the
                    // turning place, now with the other end ahead.
                    forward = !forward;
                    pos = u;
                    ++uturnsDone;
                    // Counted from where the turn was really made, not from where it was due, so a
                    // late turn pushes back the next one.
                    nextUTurn = total + random.uniform(kUTurnGapMin, kUTurnGapMax) * target;
                    continue;
                }
            }
        }
        const double remaining = std::fabs(end - pos);
        // The last step is cut to reach the target exactly: with 950 m driven, a target of 1000
        // and 200 m of link left, it covers 50 m and ends mid-link.
        if (total + remaining >= target) {
            const double left = target - total;
            add(link, forward, pos, forward ? pos + left : pos - left);
            break;
        }
        add(link, forward, pos, end);
        // The cap keeps the 8-bit count from wrapping to 0, which would make an often driven link
        // look new to chooseNext.
        visits[static_cast<size_t>(link)] = static_cast<uint8_t>(std::min(visits[static_cast<size_t>(link)] + 1, 250));
        int32_t nextLink = -1;
        bool nextForward = true;
        if (chooseNext(g, usable, link, forward, kind, visits, random, &nextLink, &nextForward)) {
            link = nextLink;
            forward = nextForward;
            pos = startOf(g.links[static_cast<size_t>(link)], forward);
        } else {
            // A dead end: never inside the usable states.
            if (total < options.minMetres) return false;
            // Past the minimum, a walk that cannot go on is kept although it is shorter than its
            // target.
            done = true;
        }
    }
    if (steps->empty()) return false;
    // Turns may have been due without a fitting link coming up; the attempt is then given up and
    // planDrive tries another.
    if (kind == DriveKind::UTurn && uturnsDone == 0) return false;
    if (kind == DriveKind::Parallel && parallelStretches(g, *steps).empty()) return false;
    // Done last, because the places of the stops are shares of the finished drive's length.
    if (kind == DriveKind::Stops) insertStops(random, steps);
    return true;
}

// ---- Driving -------------------------------------------------------------------------

// Speed grid spacing (metres).
constexpr double kGridMetres = 1.0;
// Turns are measured between the path's direction over this many metres
// before and after each of its points; gentler turns than kTurnFreeDeg
// need no slowing.
constexpr double kTurnWindow = 15.0;
constexpr double kTurnFreeDeg = 10.0;
// Speed of a turn: kTurnReferenceKmh * (1 - turn / 180)^1.5, at least the
// U-turn speed (a right angle at about 25 km/h).
constexpr double kTurnReferenceKmh = 70.0;
constexpr double kTurnExponent = 1.5;
// Cruising speed of a link: its class's, times 1 +- kSpeedSpread.
constexpr double kSpeedSpread = 0.15;

// Cruising speed in km/h before the spread of each link. The kind is tested before the class, so a
// link that passes as a roundabout by its kind is driven at 25 even when its class is primary,
// which alone would give 55.
double classKmh(const GraphLink &l)
{
    if (rc::positioningRoundabout(l.kind)) return 25.0;
    switch (l.lineClass) {
    case rc::kClassMotorway: return 70.0;
    case rc::kClassTrunk: return 65.0;
    case rc::kClassRoundabout: return 25.0;
    case rc::kClassPrimary: return 55.0;
    case rc::kClassSecondary: return 50.0;
    case rc::kClassTertiary: return 45.0;
    case rc::kClassMinor: return 35.0;
    case rc::kClassMajorLink: return 45.0;
    case rc::kClassLink: return 35.0;
    case rc::kClassService: return 20.0;
    default: return 30.0;
    }
}

// s is the distance in metres from the start of the drive; step is an index into the full list of
// steps, stops included.
struct PathPoint {
    GraphPoint at;
    double s = 0.0;
    int32_t step = 0;  // step of the segment that ends here
};

// A drive laid out as one line of points with the distance driven at each, so that position,
// heading and link can be looked up by distance alone. Points never go back in s, which the binary
// search in segment needs. Stops have no length and are kept apart, each with the distance where
// it happens.
class Path {
public:
    Path(const RoadGraph &g, const std::vector<DriveStep> &steps)
    {
        double acc = 0.0;
        for (size_t k = 0; k < steps.size(); ++k) {
            const DriveStep &st = steps[k];
            const GraphLink &l = g.links[static_cast<size_t>(st.link)];
            if (st.stopSeconds > 0.0) {
                stops.push_back({acc, st.stopSeconds});
                continue;
            }
            const double len = stepLength(st);
            if (len <= kSamePlace) continue;
            // Only the first moving step adds its starting point; each later one begins where the
            // step before ended. The steps must therefore join up, as checkDrive demands.
            if (pts.empty()) pts.push_back({pointAlong(l, st.from), acc, static_cast<int32_t>(k)});
            // The link's points strictly between from and to, in driving order.
            std::vector<double> cum(l.pts.size(), 0.0);
            // Measured with graphDistance segment by segment, as pointAlong does, so both agree on
            // where a distance lies.
            for (size_t i = 1; i < l.pts.size(); ++i) cum[i] = cum[i - 1] + graphDistance(l.pts[i - 1], l.pts[i]);
            const double lo = std::min(st.from, st.to), hi = std::max(st.from, st.to);
            std::vector<size_t> inside;
            for (size_t i = 0; i < l.pts.size(); ++i) {
                // Shape points at the very ends of the step are left out, as the ends come from
                // pointAlong and would be there twice.
                if (cum[i] > lo + kSamePlace && cum[i] < hi - kSamePlace) inside.push_back(i);
            }
            // Going backward the points are met in descending order. A step from 100 to 20 with
            // shape points at 30 and 60 passes 60 after 40 m and 30 after 70 m, so s keeps rising.
            if (!st.forward) std::reverse(inside.begin(), inside.end());
            for (size_t i : inside) {
                pts.push_back({{static_cast<double>(l.pts[i].x), static_cast<double>(l.pts[i].y)},
                               acc + std::fabs(cum[i] - st.from), static_cast<int32_t>(k)});
            }
            acc += len;
            pts.push_back({pointAlong(l, st.to), acc, static_cast<int32_t>(k)});
        }
        length = acc;
    }

    // Index of the segment holding s (s in (pts[i].s, pts[i+1].s], the first
    // segment for s at the start); -1 without segments.
    int32_t segment(double s) const
    {
        if (pts.size() < 2) return -1;
        // With points at s = 0, 10 and 25, a distance of 10 belongs to segment 0, 10.1 to segment
        // 1, and 0 to segment 0 because the search leaves out the first point. A distance beyond
        // the end gets the last segment.
        auto it = std::lower_bound(pts.begin() + 1, pts.end(), s,
                                   [](const PathPoint &p, double v) { return p.s < v; });
        if (it == pts.end()) --it;
        return static_cast<int32_t>(it - pts.begin()) - 1;
    }
    GraphPoint at(double s) const
    {
        const int32_t i = segment(s);
        if (i < 0) return pts.empty() ? GraphPoint{} : pts.front().at;
        const PathPoint &a = pts[static_cast<size_t>(i)];
        const PathPoint &b = pts[static_cast<size_t>(i) + 1];
        // The clamp keeps the result on the segment for distances before or beyond the drive; a
        // segment without length gives its end point.
        const double f = b.s > a.s ? std::clamp((s - a.s) / (b.s - a.s), 0.0, 1.0) : 1.0;
        return {a.at.x + f * (b.at.x - a.at.x), a.at.y + f * (b.at.y - a.at.y)};
    }
    // Heading of the way from a to b (degrees from north), -1 when they coincide.
    static double heading(const GraphPoint &a, const GraphPoint &b)
    {
        double east = 0, north = 0;
        localOffset(a, b, &east, &north);
        // Under a millimetre the direction would be rounding noise. -1 cannot be mistaken for a
        // heading, since real ones are 0 or more.
        if (std::hypot(east, north) < 1e-3) return -1.0;
        // With east as the first argument the angle runs clockwise from north: due east gives 90,
        // due west -90, which becomes 270.
        const double h = std::atan2(east, north) * 180.0 / kPi;
        return h < 0 ? h + 360.0 : h;
    }
    // Heading of the segment holding s (a segment without length takes
    // the next one with length, else the one before).
    double headingAt(double s) const
    {
        const int32_t i = segment(s);
        if (i < 0) return 0.0;
        for (size_t k = static_cast<size_t>(i); k + 1 < pts.size(); ++k) {
            const double h = heading(pts[k].at, pts[k + 1].at);
            if (h >= 0.0) return h;
        }
        for (size_t k = static_cast<size_t>(i); k-- > 0;) {
            const double h = heading(pts[k].at, pts[k + 1].at);
            if (h >= 0.0) return h;
        }
        return 0.0;
    }

    struct Stop {
        double s;
        double seconds;
    };
    std::vector<PathPoint> pts;
    std::vector<Stop> stops;
    double length = 0.0;
};

// ---- Noise ---------------------------------------------------------------------------

// The car stands below this true speed (its course then says nothing).
constexpr double kStandingKmh = 0.5;
// The constellation: satellite numbers, the first kUsedSatellites used.
constexpr int kSatelliteNumbers[] = {2, 5, 7, 9, 13, 15, 18, 21, 26, 29};
constexpr int kUsedSatellites = 8;

// ---- Files ---------------------------------------------------------------------------

std::string idText(const tagGVAEOBJECTID &id)
{
    char text[64];
    std::snprintf(text, sizeof text, "%u.%u.%u.%u.%u", static_cast<unsigned>(id.u16AdareaID),
                  static_cast<unsigned>(id.u8LayerID), static_cast<unsigned>(id.u8Rev), id.unMeshID, id.unObjectID);
    return text;
}

}  // namespace

const char *driveKindName(DriveKind kind)
{
    switch (kind) {
    case DriveKind::Plain: return "plain";
    case DriveKind::Parallel: return "parallel";
    case DriveKind::UTurn: return "uturn";
    case DriveKind::Stops: return "stops";
    }
    // Reached only for a value outside the enumeration.
    return "plain";
}

// Compares with driveKindName, so both directions share one set of names. A new kind must be added
// to the list here as well as to the switch. An unknown name leaves *kind as it was.
bool driveKindOf(const std::string &name, DriveKind *kind)
{
    for (DriveKind k : {DriveKind::Plain, DriveKind::Parallel, DriveKind::UTurn, DriveKind::Stops}) {
        if (name == driveKindName(k)) {
            *kind = k;
            return true;
        }
    }
    return false;
}

double driveLength(const std::vector<DriveStep> &steps)
{
    double sum = 0.0;
    for (const DriveStep &s : steps) sum += stepLength(s);
    return sum;
}

// Collects the states a walk may start from and tries walks until one keeps the rules of its kind.
// The result depends only on the graph, the kind and the options, so the same call gives the same
// drive. After a failure the steps are empty.
bool planDrive(const RoadGraph &graph, DriveKind kind, const PlanOptions &options, std::vector<DriveStep> *steps)
{
    steps->clear();
    for (const GraphLink &l : graph.links) {
        // chooseNext indexes nodeLinks with these node numbers and does not check them again, so
        // every link is checked before the first walk.
        if (l.from < 0 || l.to < 0 || static_cast<size_t>(std::max(l.from, l.to)) >= graph.nodeLinks.size()) {
            return false;  // nodes not joined
        }
    }
    // The stored core is used only when it has exactly two flags per link; for a graph filled by
    // hand it is worked out here.
    const std::vector<uint8_t> usable = graph.core.size() == 2 * graph.links.size() ? graph.core : drivingCore(graph);
    std::vector<int32_t> starts;
    for (size_t s = 0; s < usable.size(); ++s) {
        const GraphLink &l = graph.links[s / 2];
        if (!usable[s] || l.length < kMinStartLinkMetres) continue;
        if (kind == DriveKind::Parallel && parallelShare(l) < kParallelStartShare) continue;
        starts.push_back(static_cast<int32_t>(s));
    }
    if (starts.empty() || options.minMetres <= 0.0) return false;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        // Each kind walks its own ways for a seed.
        Random random(mixSeed(mixSeed(options.seed, static_cast<uint32_t>(kind)), static_cast<uint32_t>(attempt)));
        if (walk(graph, kind, options, usable, starts, random, steps)) return true;
    }
    steps->clear();
    return false;
}

// Cuts each step with the parallel spans of its link, turns the pieces into metres from the start
// of the drive and joins those that touch, also from one link to the next. Only then is the
// minimum length applied, so several short links in a row can make one long stretch.
std::vector<DriveStretch> parallelStretches(const RoadGraph &graph, const std::vector<DriveStep> &steps,
                                            double minMetres)
{
    std::vector<DriveStretch> pieces;
    double acc = 0.0;
    for (const DriveStep &st : steps) {
        if (st.link < 0 || static_cast<size_t>(st.link) >= graph.links.size()) break;
        const GraphLink &l = graph.links[static_cast<size_t>(st.link)];
        const double lo = std::min(st.from, st.to), hi = std::max(st.from, st.to);
        for (const LinkSpan &span : l.parallel) {
            const double a = std::max(lo, span.from), b = std::min(hi, span.to);
            // No overlap; this also passes over stops, whose two ends are equal.
            if (b <= a) continue;
            // Into drive metres: forward from 'from' up, backward from 'from' down.
            const double sa = st.forward ? acc + (a - st.from) : acc + (st.from - b);
            const double sb = st.forward ? acc + (b - st.from) : acc + (st.from - a);
            pieces.push_back({sa, sb});
        }
        acc += stepLength(st);
    }
    // On a backward step the spans come out in falling order, and joining needs them rising.
    std::sort(pieces.begin(), pieces.end(),
              [](const DriveStretch &a, const DriveStretch &b) { return a.from < b.from; });
    std::vector<DriveStretch> joined;
    for (const DriveStretch &p : pieces) {
        // Gaps up to a millimetre are rounding at a link's end and do not part a stretch. Taking
        // the larger end keeps a piece that lies inside the one before from shortening it.
        if (!joined.empty() && p.from <= joined.back().to + 1e-3) {
            joined.back().to = std::max(joined.back().to, p.to);
        } else {
            joined.push_back(p);
        }
    }
    std::vector<DriveStretch> out;
    for (const DriveStretch &s : joined) {
        if (s.to - s.from >= minMetres) out.push_back(s);
    }
    return out;
}

// Tests each step by itself and then against the one before, stopping at the first broken rule
// with its step number in *why; on success *why is not touched. Steps may meet in two ways only:
// at the same place of one link, or at a node between two links.
bool checkDrive(const RoadGraph &graph, const std::vector<DriveStep> &steps, std::string *why)
{
    constexpr double kTolerance = 1e-3;
    auto fail = [&](size_t k, const std::string &what) {
        *why = "step " + std::to_string(k) + ": " + what;
        return false;
    };
    if (steps.empty()) {
        *why = "no step";
        return false;
    }
    for (size_t k = 0; k < steps.size(); ++k) {
        const DriveStep &st = steps[k];
        if (st.link < 0 || static_cast<size_t>(st.link) >= graph.links.size()) return fail(k, "no such link");
        const GraphLink &l = graph.links[static_cast<size_t>(st.link)];
        if (!RoadGraph::canDrive(l, st.forward)) return fail(k, "against the travel direction");
        if (st.from < -kTolerance || st.from > l.length + kTolerance || st.to < -kTolerance ||
            st.to > l.length + kTolerance) {
            return fail(k, "off its link");
        }
        // Equal ends pass in either direction, which stops need.
        if (st.forward ? st.to < st.from - kTolerance : st.to > st.from + kTolerance) {
            return fail(k, "runs the other way than it says");
        }
        if (st.stopSeconds < 0.0 || (st.stopSeconds > 0.0 && std::fabs(st.to - st.from) > kTolerance)) {
            return fail(k, "a stop that moves");
        }
        if (k == 0) continue;
        const DriveStep &pr = steps[k - 1];
        const GraphLink &pl = graph.links[static_cast<size_t>(pr.link)];
        // Going on where the step before ended: this covers steps split by a stop and turns in
        // mid-link, neither of which needs a node.
        if (pr.link == st.link && std::fabs(pr.to - st.from) <= kTolerance) {
            if (pr.forward != st.forward && !twoWay(l)) return fail(k, "turns round on a one-way link");
            continue;
        }
        // From here on the link changes, so the step before must have run to its end, this one
        // must begin at its start, and both must share the node there.
        if (std::fabs(pr.to - endOf(pl, pr.forward)) > kTolerance) return fail(k, "the step before ends mid-link");
        if (std::fabs(st.from - startOf(l, st.forward)) > kTolerance) return fail(k, "starts mid-link");
        if (endNode(pl, pr.forward) != startNode(l, st.forward)) return fail(k, "does not meet the step before");
        if (pr.link == st.link) return fail(k, "turns straight back at a node");
    }
    return true;
}

// Works in stages: lay the drive out by distance, set a speed limit at each grid point, lower the
// speeds until accelerating and braking are possible, add up the times, and read off the state at
// each sampling time. An unknown link, no steps or a rate that is not positive gives an empty
// result.
std::vector<TruthFix> driveSteps(const RoadGraph &graph, const std::vector<DriveStep> &steps,
                                 const DriveOptions &options)
{
    std::vector<TruthFix> out;
    for (const DriveStep &st : steps) {
        if (st.link < 0 || static_cast<size_t>(st.link) >= graph.links.size()) return out;
    }
    if (steps.empty() || options.rateHz <= 0.0) return out;
    const Path path(graph, steps);
    const double total = path.length;
    // The grid fits the drive exactly, so cells are slightly shorter than kGridMetres: 250.4 m
    // gives 251 cells of about 0.998 m. At least one cell remains for a drive without length.
    const size_t n = std::max<size_t>(1, static_cast<size_t>(std::ceil(total / kGridMetres)));
    std::vector<double> s(n + 1), cap(n + 1), dwell(n + 1, 0.0);
    // The nearest grid point. Turns and stops are moved to it, by half a cell at most.
    auto gridIndex = [&](double at) {
        return std::min(n, static_cast<size_t>(std::llround(total > 0.0 ? at / total * n : 0.0)));
    };
    // Cruising speed of each link of the drive.
    std::unordered_map<int32_t, double> cruise;
    for (const DriveStep &st : steps) {
        if (cruise.count(st.link)) continue;
        // The mixed seed, scaled to -1..1, gives a factor between 0.85 and 1.15, so a primary link
        // cruises at about 47 to 63 km/h before the bounds. It depends on seed and link alone, so
        // a link driven twice has the same speed both times.
        const double spread = 1.0 + kSpeedSpread * (2.0 * mixSeed(options.seed, static_cast<uint32_t>(st.link)) /
                                                        4294967296.0 -
                                                    1.0);
        cruise[st.link] = std::clamp(classKmh(graph.links[static_cast<size_t>(st.link)]) * spread, options.minKmh,
                                     options.maxKmh) /
                          3.6;
    }
    for (size_t i = 0; i <= n; ++i) {
        s[i] = total * static_cast<double>(i) / static_cast<double>(n);
        const int32_t seg = path.segment(s[i]);
        // A segment carries the step of the point it ends at, hence the + 1.
        const int32_t step = seg < 0 ? 0 : path.pts[static_cast<size_t>(seg) + 1].step;
        cap[i] = cruise[steps[static_cast<size_t>(step)].link];
    }
    // Slower into turns (a U-turn is a turn of 180 degrees).
    for (size_t k = 1; k + 1 < path.pts.size(); ++k) {
        const double at = path.pts[k].s;
        // Looking 15 m back and ahead instead of at the neighbouring points catches a corner drawn
        // as several slight bends, each of which alone would not slow the car.
        const double before = Path::heading(path.at(std::max(0.0, at - kTurnWindow)), path.pts[k].at);
        const double after = Path::heading(path.pts[k].at, path.at(std::min(total, at + kTurnWindow)));
        // At the start or the end of the drive there may be no way before or after the point, so
        // there is no turn to measure.
        if (before < 0.0 || after < 0.0) continue;
        const double turn = headingDifference(before, after);
        if (turn < kTurnFreeDeg) continue;
        // A turn of 45 degrees gives 70 * 0.75^1.5, about 45 km/h. At 180 degrees the formula
        // gives 0, and the U-turn speed takes over.
        const double kmh = std::max(kTurnAroundKmh, kTurnReferenceKmh * std::pow(1.0 - turn / 180.0, kTurnExponent));
        const size_t i = gridIndex(at);
        // Only one grid point is limited; the two passes below spread the slowing down and
        // speeding up around it. The smaller limit wins when several turns fall on one point.
        cap[i] = std::min(cap[i], kmh / 3.6);
    }
    for (const Path::Stop &stop : path.stops) {
        const size_t i = gridIndex(stop.s);
        cap[i] = 0.0;
        // Added up, because two stops can fall on the same grid point.
        dwell[i] += stop.seconds;
    }
    // The car starts from standing and comes to a stand at the end.
    cap[0] = 0.0;
    cap[n] = 0.0;
    // Accelerating and braking within bounds.
    std::vector<double> v = cap;
    // From v^2 = v0^2 + 2 a d: no point may be faster than the car can get since the point before.
    // This pass must run forward, as each speed builds on the one just settled.
    for (size_t i = 0; i < n; ++i) {
        v[i + 1] = std::min(v[i + 1], std::sqrt(v[i] * v[i] + 2.0 * kAccelerationMs2 * (s[i + 1] - s[i])));
    }
    // The same backward for braking. Where it lowers a speed, that speed is still at least the one
    // at the next point, so the acceleration bound of the first pass holds on.
    for (size_t i = n; i-- > 0;) {
        v[i] = std::min(v[i], std::sqrt(v[i + 1] * v[i + 1] + 2.0 * kBrakingMs2 * (s[i + 1] - s[i])));
    }
    // Arrival and departure times of the grid points.
    std::vector<double> arrive(n + 1, 0.0), depart(n + 1, 0.0);
    for (size_t i = 0; i <= n; ++i) {
        if (i > 0) {
            const double ds = s[i] - s[i - 1];
            const double sum = v[i - 1] + v[i];
            // At constant acceleration a cell takes its length divided by the mean of its end
            // speeds: 1 m from 5 to 7 m/s takes 2 / 12, about 0.17 s. When both ends stand, the
            // car speeds up over half the cell and brakes over the other half, each taking sqrt(ds
            // / a).
            arrive[i] = depart[i - 1] + (sum > 1e-9 ? 2.0 * ds / sum : 2.0 * std::sqrt(ds / kAccelerationMs2));
        }
        depart[i] = arrive[i] + dwell[i];
    }
    const double end = arrive[n];
    // A drive of 10.3 s at 1 Hz gives 11 samples, from 0 to 10 s. The small addition saves the
    // last sample when the end falls on it and rounding put it just below.
    const auto samples = static_cast<size_t>(std::floor(end * options.rateHz + 1e-9)) + 1;
    out.reserve(samples);
    for (size_t k = 0; k < samples; ++k) {
        const double t = static_cast<double>(k) / options.rateHz;
        // The last grid point reached by time t. Arrival at the first one is 0, so there is such a
        // point from the first sample on.
        const size_t i = static_cast<size_t>(
            std::max<std::ptrdiff_t>(0, std::upper_bound(arrive.begin(), arrive.end(), t) - arrive.begin() - 1));
        double at = s[i], speed = v[i];
        // Until the departure time the car waits at the grid point; afterwards it is inside the
        // cell that follows.
        if (t > depart[i] && i < n) {
            const double tau = t - depart[i];
            const double span = arrive[i + 1] - depart[i];
            const double a = span > 0.0 ? (v[i + 1] - v[i]) / span : 0.0;
            // The clamp keeps rounding from carrying the car out of its cell, so the distance
            // never falls from one sample to the next.
            at = std::clamp(s[i] + v[i] * tau + 0.5 * a * tau * tau, s[i], s[i + 1]);
            speed = std::max(0.0, v[i] + a * tau);
        } else if (dwell[i] > 0.0) {
            speed = 0.0;
        }
        TruthFix fix;
        // Each time is rounded from its own t, so errors do not add up: at 3 Hz the offsets are 0,
        // 333, 667 and 1000 ms.
        fix.timeMs = options.startMs + static_cast<int64_t>(std::llround(t * 1000.0));
        const GraphPoint p = path.at(at);
        fix.lon = p.x * 1e-6;
        fix.lat = p.y * 1e-6;
        fix.heading = path.headingAt(at);
        fix.speedKmh = speed * 3.6;
        const int32_t seg = path.segment(at);
        const DriveStep &st = steps[static_cast<size_t>(seg < 0 ? 0 : path.pts[static_cast<size_t>(seg) + 1].step)];
        fix.link = st.link;
        fix.forward = st.forward;
        // Metres from the start of the drive, the measure parallelStretches uses too, not metres
        // along the link.
        fix.along = at;
        out.push_back(fix);
    }
    return out;
}

std::vector<NmeaFix> noisyFixes(const std::vector<TruthFix> &truth, const NoiseOptions &options)
{
    std::vector<NmeaFix> out;
    out.reserve(truth.size());
    Random random(options.seed);
    // A car that stands at the first fix has no earlier course to keep, so it begins with the true
    // heading.
    double course = truth.empty() ? 0.0 : truth.front().heading;
    const int64_t start = truth.empty() ? 0 : truth.front().timeMs;
    // The last offsets of a correlated error (the draws are the same either
    // way, so a seed gives the same independent noise as before).
    double lastEast = 0.0;
    double lastNorth = 0.0;
    int64_t lastMs = start;
    for (const TruthFix &t : truth) {
        NmeaFix fix;
        fix.timeMs = t.timeMs;
        double east = options.sigmaM * random.gauss();
        double north = options.sigmaM * random.gauss();
        // The first fix keeps its independent draw, which starts the chain at the full spread.
        if (options.correlationSeconds > 0.0 && &t != &truth.front()) {
            // x' = phi x + sigma sqrt(1 - phi^2) w keeps the variance at sigma^2.
            const double dt = static_cast<double>(t.timeMs - lastMs) / 1000.0;
            // Fixes 1 s apart with a correlation time of 10 s keep about 0.905 of the last offset
            // and add about 0.426 of a new draw. Without time between two fixes the offset stays
            // the same.
            const double phi = dt > 0.0 ? std::exp(-dt / options.correlationSeconds) : 1.0;
            const double fresh = std::sqrt(std::max(0.0, 1.0 - phi * phi));
            east = phi * lastEast + fresh * east;
            north = phi * lastNorth + fresh * north;
        }
        lastEast = east;
        lastNorth = north;
        lastMs = t.timeMs;
        fix.lat = t.lat + north / kMetresPerDegree;
        // A degree of longitude shrinks with the cosine of the latitude: at 60 degrees it is half
        // as long, so the same metres make twice the degrees.
        fix.lon = t.lon + east / (kMetresPerDegree * std::cos(t.lat * kPi / 180.0));
        // Drawn even while the car stands and the value is not used, so that the number of draws
        // per fix does not depend on the speed.
        const double courseNoise = options.courseSigmaDeg * random.gauss();
        // While standing the last course is kept. Adding 720 keeps fmod from giving a negative
        // result: heading 2 with noise -5 becomes 717 and then 357.
        if (t.speedKmh >= kStandingKmh) course = std::fmod(t.heading + courseNoise + 720.0, 360.0);
        fix.course = course;
        fix.speedKmh = std::max(0.0, t.speedKmh + options.speedSigmaKmh * random.gauss());
        const double seconds = static_cast<double>(t.timeMs - start) / 1000.0;
        // Swings slowly between 22 and 28 m without using a draw.
        fix.altitude = 25.0 + 3.0 * std::sin(seconds / 200.0);
        fix.hdop = 0.8 + 0.4 * random.unit();
        fix.status = 'A';
        fix.mode = 'A';
        int k = 0;
        for (const int number : kSatelliteNumbers) {
            NmeaSatellite sat;
            sat.number = number;
            // Between 15 and 84 degrees, moving by one degree in two minutes; k * 17 spreads the
            // satellites out.
            sat.elevation = 15 + static_cast<int>(std::fmod(k * 17.0 + seconds / 120.0, 70.0));
            sat.azimuth = static_cast<int>(std::fmod(k * 36.0 + seconds / 30.0, 360.0));
            // From 30 to 49: a fixed share of 0 to 14 for each satellite and a jitter of 0 to 5.
            // This takes one draw per satellite, so a change to the list changes the noise of all
            // later fixes.
            sat.snr = 30 + (k * 7) % 15 + static_cast<int>(random.below(6));
            sat.used = k < kUsedSatellites;
            fix.satellites.push_back(sat);
            ++k;
        }
        out.push_back(std::move(fix));
    }
    return out;
}

// One line per fix: time, longitude, latitude, link id and 1 for forward or 0 for backward.
// Heading, speed and distance are not written, so they do not come back from readTruthFile.
bool writeTruthFile(const std::string &path, const RoadGraph &graph, const std::vector<TruthFix> &truth)
{
    std::string text;
    char line[160];
    for (const TruthFix &t : truth) {
        // The text is complete before the file is opened, so an unknown link fails without
        // touching a file that is already there.
        if (t.link < 0 || static_cast<size_t>(t.link) >= graph.links.size()) return false;
        std::snprintf(line, sizeof line, "%" PRId64 " %.7f %.7f %s %d\n", t.timeMs, t.lon, t.lat,
                      idText(graph.links[static_cast<size_t>(t.link)].id).c_str(), t.forward ? 1 : 0);
        text += line;
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    // Closing first writes out what is still buffered, so that a failure there also shows in the
    // result.
    out.close();
    return static_cast<bool>(out);
}

// Fills two lists of equal length, the fix and the id of its link at the same index. One bad line
// empties both and fails the whole file; empty lines are passed over.
bool readTruthFile(const std::string &path, std::vector<TruthFix> *truth, std::vector<tagGVAEOBJECTID> *ids)
{
    truth->clear();
    ids->clear();
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) continue;
        long long ms = 0;
        double lon = 0, lat = 0;
        unsigned area = 0, layer = 0, rev = 0, mesh = 0, object = 0;
        int forward = 0, used = 0;
        // %n stores how many characters were used and does not count towards the nine values;
        // comparing it with the line's length refuses anything that follows the last value. The
        // area, layer and revision numbers must fit the narrower fields they are cast to further
        // down.
        if (std::sscanf(line.c_str(), "%lld %lf %lf %u.%u.%u.%u.%u %d%n", &ms, &lon, &lat, &area, &layer, &rev, &mesh,
                        &object, &forward, &used) != 9 ||
            static_cast<size_t>(used) != line.size() || area > 0xFFFF || layer > 0xFF || rev > 0xFF ||
            (forward != 0 && forward != 1) || std::fabs(lon) > 180.0 || std::fabs(lat) > 90.0) {
            truth->clear();
            ids->clear();
            return false;
        }
        // Link index, heading, speed and distance keep their defaults; the caller has to find the
        // link by its id.
        TruthFix t;
        t.timeMs = ms;
        t.lon = lon;
        t.lat = lat;
        t.forward = forward == 1;
        truth->push_back(t);
        tagGVAEOBJECTID id{};
        id.u16AdareaID = static_cast<uint16_t>(area);
        id.u8LayerID = static_cast<uint8_t>(layer);
        id.u8Rev = static_cast<uint8_t>(rev);
        id.unMeshID = mesh;
        id.unObjectID = object;
        ids->push_back(id);
    }
    return true;
}

// Accepts a bare LineString, a Feature or a FeatureCollection, of which only the first feature is
// read. Each wrapper is peeled off by moving geometry one level in, so the checks must stay in
// this order. On failure the line is empty and *error says why.
bool readGeoJsonLine(const std::string &path, std::vector<tagGPOINT> *line, std::string *error)
{
    line->clear();
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        *error = path + ": cannot be read";
        return false;
    }
    std::stringstream text;
    text << in.rdbuf();
    // With exceptions switched off, bad input gives a discarded value, which the next test turns
    // into a message.
    const nlohmann::json doc = nlohmann::json::parse(text.str(), nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) {
        *error = path + ": not JSON";
        return false;
    }
    const nlohmann::json *geometry = &doc;
    if (doc.value("type", "") == "FeatureCollection") {
        const auto it = doc.find("features");
        if (it == doc.end() || !it->is_array() || it->empty() || !(*it)[0].is_object()) {
            *error = path + ": a feature collection without features";
            return false;
        }
        geometry = &(*it)[0];
    }
    if (geometry->value("type", "") == "Feature") {
        const auto it = geometry->find("geometry");
        if (it == geometry->end() || !it->is_object()) {
            *error = path + ": a feature without geometry";
            return false;
        }
        geometry = &*it;
    }
    const auto coords = geometry->find("coordinates");
    if (geometry->value("type", "") != "LineString" || coords == geometry->end() || !coords->is_array()) {
        *error = path + ": no LineString";
        return false;
    }
    for (const nlohmann::json &c : *coords) {
        if (!c.is_array() || c.size() < 2 || !c[0].is_number() || !c[1].is_number()) {
            *error = path + ": a coordinate that is not [lon, lat]";
            line->clear();
            return false;
        }
        const double lon = c[0].get<double>(), lat = c[1].get<double>();
        if (!(std::fabs(lon) <= 180.0) || !(std::fabs(lat) <= 90.0)) {
            *error = path + ": a coordinate out of range";
            line->clear();
            return false;
        }
        // Rounded to millionths of a degree, the graph's unit, so that points written from the
        // graph match its shape points exactly: 13.4 becomes 13400000. Further numbers of a
        // coordinate, such as a height, are ignored.
        line->push_back(
            {static_cast<int32_t>(std::llround(lon * 1e6)), static_cast<int32_t>(std::llround(lat * 1e6)), 0});
    }
    if (line->size() < 2) {
        *error = path + ": a line of fewer than two points";
        line->clear();
        return false;
    }
    return true;
}

// Turns a drawn line into drive steps. Each pair of neighbouring points must lie on one link, and
// the link chosen for it must carry on from the step before. Pairs on the same link and in the
// same direction grow one step. On failure the steps are empty and *error names the place.
bool stepsAlongLine(const RoadGraph &graph, const std::vector<tagGPOINT> &line, std::vector<DriveStep> *steps,
                    std::string *error)
{
    // A point of the line that is not a shape point lies this close to a
    // segment (written coordinates are whole map units).
    constexpr double kOnSegmentMetres = 0.5;
    // Two consecutive line points are consecutive on a link when the link
    // between them is as long as the straight line (within this).
    constexpr double kConsecutiveMetres = 0.5;
    steps->clear();
    // Shape points of every link, and each link's distances along it.
    std::unordered_map<uint64_t, std::vector<std::pair<int32_t, double>>> vertices;
    std::vector<std::vector<double>> cums(graph.links.size());
    auto key = [](const tagGPOINT &p) {
        // The casts to 32 bits come first so that a negative y does not spill ones into the half
        // that holds x.
        return static_cast<uint64_t>(static_cast<uint32_t>(p.x)) << 32 | static_cast<uint32_t>(p.y);
    };
    for (size_t l = 0; l < graph.links.size(); ++l) {
        const std::vector<tagGPOINT> &pts = graph.links[l].pts;
        std::vector<double> &cum = cums[l];
        cum.assign(pts.size(), 0.0);
        for (size_t i = 1; i < pts.size(); ++i) cum[i] = cum[i - 1] + graphDistance(pts[i - 1], pts[i]);
        // A point where links meet is listed under each of them, and a closed link lists its joint
        // twice, at 0 and at its full length.
        for (size_t i = 0; i < pts.size(); ++i) vertices[key(pts[i])].push_back({static_cast<int32_t>(l), cum[i]});
    }
    // Where a point lies on links: (link, metres from its first point).
    auto place = [&](const tagGPOINT &p) {
        auto it = vertices.find(key(p));
        // Points that match a shape point are found at once; only others, such as ends that lie
        // mid-segment, need the search through all links.
        if (it != vertices.end()) return it->second;
        std::vector<std::pair<int32_t, double>> out;
        const GraphPoint gp{static_cast<double>(p.x), static_cast<double>(p.y)};
        for (size_t l = 0; l < graph.links.size(); ++l) {
            const std::vector<tagGPOINT> &pts = graph.links[l].pts;
            for (size_t i = 0; i + 1 < pts.size(); ++i) {
                double ax = 0, ay = 0, bx = 0, by = 0;
                localOffset(gp, {static_cast<double>(pts[i].x), static_cast<double>(pts[i].y)}, &ax, &ay);
                localOffset(gp, {static_cast<double>(pts[i + 1].x), static_cast<double>(pts[i + 1].y)}, &bx, &by);
                const double ux = bx - ax, uy = by - ay, len2 = ux * ux + uy * uy;
                if (len2 <= 0.0) continue;
                // The point itself is the origin, so this is the share of the segment at which the
                // foot of the perpendicular lies. For ends at -3 and 7 m it gives 30 / 100 = 0.3.
                const double t = std::clamp(-(ax * ux + ay * uy) / len2, 0.0, 1.0);
                if (std::hypot(ax + t * ux, ay + t * uy) > kOnSegmentMetres) continue;
                // The same share of the segment's length gives the distance along the link.
                out.push_back({static_cast<int32_t>(l), cums[l][i] + t * (cums[l][i + 1] - cums[l][i])});
            }
        }
        return out;
    };
    auto where = [&](size_t i) {
        char text[96];
        std::snprintf(text, sizeof text, "point %zu (%.7f, %.7f)", i, line[i].x * 1e-6, line[i].y * 1e-6);
        return std::string(text);
    };
    // Needs a line with at least one point; readGeoJsonLine delivers two or more.
    std::vector<std::pair<int32_t, double>> here = place(line[0]);
    for (size_t i = 0; i + 1 < line.size(); ++i) {
        // A repeated point adds no way, and the places found for it stay valid for the next pair.
        if (line[i].x == line[i + 1].x && line[i].y == line[i + 1].y) continue;
        const std::vector<std::pair<int32_t, double>> there = place(line[i + 1]);
        const double straight = graphDistance(line[i], line[i + 1]);
        struct Choice {
            int32_t link;
            bool forward;
            double from;
            double to;
        };
        std::vector<Choice> choices;
        for (const auto &[la, da] : here) {
            for (const auto &[lb, db] : there) {
                // Points 12 m apart at 40 and 52 m of a link fit; at 40 and 70 m the link takes a
                // detour between them that the line does not show, so this link is refused.
                if (la != lb || std::fabs(std::fabs(db - da) - straight) > kConsecutiveMetres) continue;
                const bool forward = db > da;
                if (!RoadGraph::canDrive(graph.links[static_cast<size_t>(la)], forward)) continue;
                choices.push_back({la, forward, da, db});
            }
        }
        if (choices.empty()) {
            *error = "the line does not follow the road graph from " + where(i) + " to " + where(i + 1) +
                     ": no drivable road line holds both as consecutive points";
            steps->clear();
            return false;
        }
        const Choice *pick = nullptr;
        if (steps->empty()) {
            pick = &choices.front();
        } else {
            DriveStep &last = steps->back();
            const GraphLink &ll = graph.links[static_cast<size_t>(last.link)];
            // Going on along the same link comes first, then turning round on it, then changing
            // links at a node. The order matters where several links hold the same two points.
            for (const Choice &c : choices) {
                if (c.link == last.link && c.forward == last.forward &&
                    std::fabs(c.from - last.to) <= kOnSegmentMetres) {
                    pick = &c;  // on along the same link
                    break;
                }
            }
            for (const Choice &c : choices) {
                if (pick == nullptr && c.link == last.link && c.forward != last.forward &&
                    std::fabs(c.from - last.to) <= kOnSegmentMetres) {
                    pick = &c;  // turning round (both directions are open)
                }
            }
            for (size_t k = 0; pick == nullptr && k < choices.size(); ++k) {
                const Choice &c = choices[k];
                const GraphLink &cl = graph.links[static_cast<size_t>(c.link)];
                const bool atEnd = std::fabs(last.to - endOf(ll, last.forward)) <= kOnSegmentMetres;
                const bool atStart = std::fabs(c.from - startOf(cl, c.forward)) <= kOnSegmentMetres;
                // Both links must be at their ends and share the node; lying close together is not
                // enough.
                if (c.link != last.link && atEnd && atStart && endNode(ll, last.forward) == startNode(cl, c.forward)) {
                    // Moved to the exact end, since the place may be up to half a metre off while
                    // checkDrive allows a millimetre.
                    last.to = endOf(ll, last.forward);
                    pick = &c;
                }
            }
            if (pick == nullptr) {
                *error = "the line does not follow the road graph at " + where(i) +
                         ": it leaves one road line for another where they do not meet";
                steps->clear();
                return false;
            }
            // The last step is lengthened, so a link with many shape points still makes one step.
            if (pick->link == last.link && pick->forward == last.forward) {
                last.to = pick->to;
                here = there;
                continue;
            }
        }
        const GraphLink &pl = graph.links[static_cast<size_t>(pick->link)];
        double from = pick->from;
        // The same link can only mean a turn here, as going straight on was dealt with above.
        // Taking over the last end makes both steps meet exactly.
        if (!steps->empty() && steps->back().link == pick->link) {
            from = steps->back().to;  // turning round where the step before ended
        } else if (!steps->empty() && std::fabs(from - startOf(pl, pick->forward)) <= kOnSegmentMetres) {
            from = startOf(pl, pick->forward);
        }
        steps->push_back({pick->link, pick->forward, from, pick->to, 0.0});
        here = there;
    }
    // All points of the line were the same, so no pair was looked at.
    if (steps->empty()) {
        *error = "the line has no length";
        return false;
    }
    // Ends that fall on a link's end within rounding are its end.
    for (DriveStep &st : *steps) {
        const GraphLink &l = graph.links[static_cast<size_t>(st.link)];
        st.from = std::clamp(st.from, 0.0, l.length);
        st.to = std::clamp(st.to, 0.0, l.length);
    }
    return true;
}

}  // namespace navi::tools
