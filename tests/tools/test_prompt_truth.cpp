// What a driver hears on navi-drive's simulated drives, checked from the
// driver's seat against the road itself: 20 drives on the sample city, each
// in Chinese and in English, at 30, 60 and 90 km/h.
//
// The truth comes from outside the engine:
//   - the car's track (--nmea-out): where the car was when each prompt was
//     handed to the player, and how far it still had to drive, along the
//     track, to each maneuver's point;
//   - the sample city's source GeoJSON (tests/route/source_roads.h), read
//     with this test's own geometry. Drivable: the ways tagged highway=
//     motorway, trunk, primary, secondary, tertiary, unclassified,
//     residential, living_street, road, service or one of the *_link values,
//     unless access (or motor_vehicle, which decides over it) is no or
//     private, or the way is under construction; oneway (yes/true/1,
//     -1/reverse, no) gives their directions, motorways and their links being
//     one-way by default. Rings: the drivable ways tagged junction=roundabout
//     (one-way in the order of their points unless oneway says otherwise).
//     The end points of the drives are drawn from these roads with a fixed
//     seed; half of them on either side of a roundabout, so that the
//     shortest way between them leads through it;
//   - the prompt texts as spoken, read by tests/tools/spoken_text.h.
//
// A prompt announces the first maneuver (of the maneuver lines, the
// destination last) the car has not passed yet. Per prompt:
//   - the first distance it speaks (not the "then ..." part, which tells the
//     gap to the maneuver after) lies within 15 % of itself, or 25 m, of the
//     distance left along the track (and 5 m more for what the track cannot
//     tell);
//   - a maneuver announced again within 10 s is announced nearer (a smaller
//     distance, or the prompt at the maneuver after one with a distance);
//   - where the route enters a roundabout, its maneuver's turn text and every
//     prompt announcing it (but the follow-the-road prompt, which does not
//     say what comes) name the exit the route takes, counted on the source
//     roads: the drivable roads leaving the ring, in the ring's direction,
//     after the entry up to the one taken;
//   - every maneuver line has a turn text, and a prompt and its maneuver line
//     that both name the road after it name the same road;
//   - its text has no stray blanks, a pause before the lane hint (Chinese), a
//     blank after every comma and units that agree with their numbers
//     (English), and no stand-in for a missing road name.
// Each check lists every fault it finds with the drive, the prompt's time,
// its text and the distances, so that one run shows all of them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <numeric>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "tests/route/source_roads.h"
#include "tests/support/run_tool.h"
#include "tests/tools/drive_track.h"
#include "tests/tools/spoken_text.h"

namespace {

namespace fs = std::filesystem;
namespace rt = navi::routetest;
namespace dt = navi::drivetest;
using dt::Language;
using dt::Xy;

constexpr double kPi = 3.14159265358979323846;

// ---- The drives ---------------------------------------------------------------------

constexpr uint32_t kSeed = 20261218;
constexpr int kDrives = 20;
constexpr int kSpeeds[] = {30, 60, 90};  // drive i at kSpeeds[i % 3]
constexpr double kMinApart = 1500;       // metres between a drive's ends
constexpr double kMaxApart = 3000;
// Ends placed around a roundabout: this far from its centre, on either side.
constexpr double kRingNear = 700;
constexpr double kRingFar = 1400;
constexpr double kOppositeDegrees = 130;
constexpr tagGRECT kCity = {11870000, 57740000, 11965000, 57655000};  // left, top, right, bottom

// ---- What is heard true ----------------------------------------------------------------

constexpr double kTolerancePart = 0.15;
constexpr double kToleranceMin = 25;
// What the track can tell: the distance left along it agrees with the
// metres navi-drive prints beside each prompt (guidance's own figure) to
// within about 3 m, so a spoken distance is held against the real one with
// this much more.
constexpr double kMeasuredWithin = 5;
constexpr double kRepeatSeconds = 10;
// A car this close before a maneuver's point is at it: the maneuver counts as
// passed.
constexpr double kAtManeuver = 2;
// A maneuver's point is a point of the route, where the car stands at a
// bend: the track passes it this close.
constexpr double kManeuverReach = 3;
// The track ends at most this far from the destination.
constexpr double kPastTheEnd = 100;
// The track passes a node of a ring this close, and runs along the ring this
// close to its pieces.
constexpr double kPortReach = 2;
constexpr double kOnRing = 3;
// The maneuver of a roundabout lies this close (along the track) to where the
// route enters the ring.
constexpr double kEntryToManeuver = 30;
// Faults listed in full per check.
constexpr size_t kListed = 150;

// ---- The source roads and their rings ---------------------------------------------------

Xy XyOf(const rt::Pt &p) { return dt::FromDegrees(p.x / 1e6, p.y / 1e6); }

// Degrees from north, clockwise.
double Bearing(const Xy &a, const Xy &b) { return std::atan2(b.x - a.x, b.y - a.y) * 180 / kPi; }

// The turn from bearing a to bearing b, -180..180, right positive.
double Turn(double a, double b)
{
    double d = std::fmod(b - a, 360.0);
    if (d > 180) d -= 360;
    if (d <= -180) d += 360;
    return d;
}

struct Ring {
    std::vector<uint32_t> segments;
    std::vector<uint32_t> ports;  // its nodes where other drivable roads meet it
    Xy centre;
    bool counterClockwise = true;  // the direction of travel around it
};

struct City {
    rt::SourceRoads roads;
    std::vector<Ring> rings;
    std::string error;
};

// The rings: ring pieces joined at shared nodes.
std::vector<Ring> FindRings(const rt::SourceRoads &roads)
{
    std::vector<uint32_t> parent(roads.nodeCount());
    std::iota(parent.begin(), parent.end(), 0u);
    auto root = [&](uint32_t n) {
        while (parent[n] != n) n = parent[n] = parent[parent[n]];
        return n;
    };
    for (size_t i = 0; i < roads.segments(); ++i) {
        const rt::Segment &s = roads.segment(i);
        if (s.ring) parent[root(s.a)] = root(s.b);
    }
    std::map<uint32_t, Ring> byRoot;
    for (size_t i = 0; i < roads.segments(); ++i) {
        const rt::Segment &s = roads.segment(i);
        if (s.ring) byRoot[root(s.a)].segments.push_back(static_cast<uint32_t>(i));
    }
    std::vector<Ring> rings;
    for (auto &[r, ring] : byRoot) {
        std::vector<uint32_t> nodes;
        double area = 0;
        for (uint32_t i : ring.segments) {
            const rt::Segment &s = roads.segment(i);
            nodes.push_back(s.a);
            nodes.push_back(s.b);
            // Twice the signed area swept, travelling the piece's way.
            const Xy a = XyOf(roads.nodeAt(s.forward ? s.a : s.b)), b = XyOf(roads.nodeAt(s.forward ? s.b : s.a));
            area += a.x * b.y - b.x * a.y;
        }
        std::sort(nodes.begin(), nodes.end());
        nodes.erase(std::unique(nodes.begin(), nodes.end()), nodes.end());
        for (uint32_t n : nodes) {
            ring.centre.x += XyOf(roads.nodeAt(n)).x / static_cast<double>(nodes.size());
            ring.centre.y += XyOf(roads.nodeAt(n)).y / static_cast<double>(nodes.size());
            const std::vector<uint32_t> &at = roads.segmentsAt(n);
            if (std::any_of(at.begin(), at.end(), [&](uint32_t i) { return !roads.segment(i).ring; })) {
                ring.ports.push_back(n);
            }
        }
        ring.counterClockwise = area > 0;
        rings.push_back(std::move(ring));
    }
    return rings;
}

const City &TheCity()
{
    static const City city = [] {
        City c;
        if (c.roads.load(NAVI_SOURCE_ROADS, &c.error)) c.rings = FindRings(c.roads);
        return c;
    }();
    return city;
}

// ---- Choosing the drives from the source roads ------------------------------------------

struct Pair {
    rt::Pt from;
    rt::Pt to;
};

bool Inside(const rt::Pt &p, const tagGRECT &r)
{
    return p.x >= r.left && p.x <= r.right && p.y >= r.bottom && p.y <= r.top;
}

rt::Pt PtOf(const Xy &p)
{
    double lon = 0, lat = 0;
    dt::ToDegrees(p, &lon, &lat);
    return {lon * 1e6, lat * 1e6};
}

// The square of side 2 * metres around a point.
tagGRECT Around(const Xy &centre, double metres)
{
    const rt::Pt sw = PtOf({centre.x - metres, centre.y - metres});
    const rt::Pt ne = PtOf({centre.x + metres, centre.y + metres});
    tagGRECT r;
    r.left = static_cast<int32_t>(sw.x);
    r.bottom = static_cast<int32_t>(sw.y);
    r.right = static_cast<int32_t>(ne.x);
    r.top = static_cast<int32_t>(ne.y);
    return r;
}

// A point on a drivable road inside area, off the rings, on a road no other
// road lies about as near.
bool DrawOnRoad(std::mt19937 &rng, const tagGRECT &area, const rt::SourceRoads &roads, rt::Projection *p)
{
    const rt::Pt at = roads.randomPoint(rng, area, 0.0);
    if (!Inside(at, area)) return false;
    *p = roads.nearest(at);
    return p->found && !p->ambiguous && !roads.segment(p->segment).ring;
}

bool Apart(const rt::SourceRoads &roads, const rt::Projection &from, const rt::Projection &to)
{
    const double apart = dt::Metres(XyOf(from.at), XyOf(to.at));
    return apart >= kMinApart && apart <= kMaxApart && roads.reachable(from, to);
}

// A pair on either side of a roundabout: both ends kRingNear-kRingFar from
// its centre, in directions at least kOppositeDegrees apart.
bool DrawAroundRing(std::mt19937 &rng, const City &city, Pair *pair)
{
    const Ring &ring = city.rings[rng() % city.rings.size()];
    const tagGRECT box = Around(ring.centre, kRingFar);
    if (box.left < kCity.left || box.right > kCity.right || box.bottom < kCity.bottom || box.top > kCity.top) {
        return false;
    }
    auto inBand = [&](const rt::Projection &p) {
        const double d = dt::Metres(XyOf(p.at), ring.centre);
        return d >= kRingNear && d <= kRingFar;
    };
    rt::Projection from, to;
    int tries = 0;
    while (!(DrawOnRoad(rng, box, city.roads, &from) && inBand(from))) {
        if (++tries == 200) return false;
    }
    const double side = Bearing(ring.centre, XyOf(from.at));
    for (tries = 0; tries < 400; ++tries) {
        if (!DrawOnRoad(rng, box, city.roads, &to) || !inBand(to)) continue;
        if (std::fabs(Turn(side, Bearing(ring.centre, XyOf(to.at)))) < kOppositeDegrees) continue;
        if (!Apart(city.roads, from, to)) continue;
        *pair = {from.at, to.at};
        return true;
    }
    return false;
}

bool DrawAnywhere(std::mt19937 &rng, const City &city, Pair *pair)
{
    rt::Projection from, to;
    if (!DrawOnRoad(rng, kCity, city.roads, &from)) return false;
    for (int tries = 0; tries < 400; ++tries) {
        if (DrawOnRoad(rng, kCity, city.roads, &to) && Apart(city.roads, from, to)) {
            *pair = {from.at, to.at};
            return true;
        }
    }
    return false;
}

// The drives' ends: even drives around a roundabout, odd ones anywhere.
const std::vector<Pair> &Pairs()
{
    static const std::vector<Pair> pairs = [] {
        const City &city = TheCity();
        std::vector<Pair> out;
        if (city.rings.empty()) return out;
        std::mt19937 rng(kSeed);
        for (int i = 0; i < kDrives; ++i) {
            Pair p;
            for (int tries = 0; tries < 10000; ++tries) {
                if (i % 2 == 0 ? DrawAroundRing(rng, city, &p) : DrawAnywhere(rng, city, &p)) {
                    out.push_back(p);
                    break;
                }
            }
        }
        return out;
    }();
    return pairs;
}

std::string Degrees(double units)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.7f", units / 1e6);
    return text;
}

std::string LonLat(const rt::Pt &p) { return Degrees(p.x) + "," + Degrees(p.y); }

std::string Metres(double m)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.0f m", m);
    return text;
}

// ---- A drive and what it tells the driver ------------------------------------------------

struct Group {
    Language language;
    int speed;
};

std::string Code(Language language) { return language == Language::Chinese ? "zh" : "en"; }

void PrintTo(const Group &group, std::ostream *out)
{
    *out << Code(group.language) << " at " << group.speed << " km/h";
}

// A prompt as the driver takes it.
struct Heard {
    double carAt = 0;     // metres along the track when it was handed to the player
    size_t maneuver = 0;  // the maneuver it announces (index into the maneuver lines)
    std::string about;    // its part about that maneuver
    bool hasDistance = false;
    double spoken = 0;    // metres
};

// Where the route enters a roundabout, by the source roads.
struct RingEntry {
    double entry = 0;  // along the track
    Xy at;
    int exit = 0;      // the exit taken, counted from the entry; 0 when it cannot be told
    std::string why;   // when it cannot
};

struct Drive {
    std::string label;
    Language language = Language::Chinese;
    std::string failure;  // why it cannot be checked
    dt::DriveLines lines;
    dt::Track track;
    std::vector<double> maneuverAt;  // along the track; the destination may lie beyond its end
    std::vector<std::pair<size_t, double>> offTrack;  // maneuvers the track does not pass, and how far off
    std::vector<Heard> heard;        // one per prompt line
    std::vector<RingEntry> rings;
};

// Each maneuver on the track, in order: its first pass after the one
// before. The car stops short of the destination (guidance ends the drive
// within its arrival distance): what lies beyond the track's end is taken
// as straight ahead of it.
void PlaceManeuvers(Drive &d)
{
    double from = 0;
    const Xy end = d.track.pointAt(d.track.length());
    const std::vector<dt::ManeuverLine> &ms = d.lines.maneuvers;
    for (size_t i = 0; i < ms.size(); ++i) {
        double off = 0;
        double s = d.track.firstPass(ms[i].at, from, kManeuverReach, &off);
        if (s < 0 || (i + 1 == ms.size() && s > d.track.length() - 1)) {
            if (dt::Metres(end, ms[i].at) <= kPastTheEnd) {
                s = d.track.length() + dt::Metres(end, ms[i].at);
            } else {
                s = d.track.firstPass(ms[i].at, from, 1e9, &off);
                d.offTrack.push_back({i, off});
            }
        }
        d.maneuverAt.push_back(s);
        from = std::min(s, d.track.length());
    }
}

// The maneuver a prompt announces: the first one the car has not passed.
// Once the car stands at the track's end the drive has arrived: what is said
// then is about the destination, whatever lies between.
void Hear(Drive &d)
{
    for (const dt::PromptLine &p : d.lines.prompts) {
        Heard h;
        h.carAt = d.track.alongAt(p.t);
        h.maneuver = d.maneuverAt.size() - 1;
        for (size_t i = 0; i < d.maneuverAt.size() && h.carAt < d.track.length(); ++i) {
            if (d.maneuverAt[i] > h.carAt + kAtManeuver) {
                h.maneuver = i;
                break;
            }
        }
        h.about = dt::AboutThisManeuver(p.text, d.language);
        h.hasDistance = dt::FirstDistance(h.about, d.language, &h.spoken);
        d.heard.push_back(h);
    }
}

// The distance from p to the nearest piece of the ring.
double ToRing(const rt::SourceRoads &roads, const Ring &ring, const Xy &p)
{
    double best = 1e18;
    for (uint32_t i : ring.segments) {
        const rt::Segment &s = roads.segment(i);
        const Xy a = XyOf(roads.nodeAt(s.a)), b = XyOf(roads.nodeAt(s.b));
        const double dx = b.x - a.x, dy = b.y - a.y, len2 = dx * dx + dy * dy;
        const double u = len2 > 0 ? std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / len2, 0.0, 1.0) : 0.0;
        best = std::min(best, std::hypot(a.x + u * dx - p.x, a.y + u * dy - p.y));
    }
    return best;
}

// Whether the track runs along the ring from s0 to s1.
bool AlongRing(const rt::SourceRoads &roads, const Ring &ring, const dt::Track &track, double s0, double s1)
{
    for (double s = s0 + 1; s < s1 - 1; s += 2) {
        if (ToRing(roads, ring, track.pointAt(s)) > kOnRing) return false;
    }
    return true;
}

// The bearings of the drivable roads a car may take away from a node of the
// ring (its own pieces left out).
std::vector<double> Leaving(const rt::SourceRoads &roads, uint32_t node)
{
    std::vector<double> out;
    for (uint32_t i : roads.segmentsAt(node)) {
        const rt::Segment &s = roads.segment(i);
        if (s.ring) continue;
        if ((s.a == node && s.forward) || (s.b == node && s.backward)) {
            out.push_back(Bearing(XyOf(roads.nodeAt(node)), XyOf(roads.nodeAt(s.a == node ? s.b : s.a))));
        }
    }
    return out;
}

// The exit taken at the last node of a drive round the ring: the roads
// leaving at the nodes passed after the entry, and at the last node those
// before the one taken (from the outer side of the ring on), and that one.
RingEntry CountExits(const City &city, const Ring &ring, const dt::Track &track,
                     const std::vector<std::pair<double, uint32_t>> &passed, size_t first, size_t last)
{
    RingEntry e;
    e.entry = passed[first].first;
    e.at = track.pointAt(e.entry);
    int count = 0;
    for (size_t k = first + 1; k < last; ++k) count += static_cast<int>(Leaving(city.roads, passed[k].second).size());
    const double s = passed[last].first;
    const Xy node = XyOf(city.roads.nodeAt(passed[last].second));
    std::vector<double> roads = Leaving(city.roads, passed[last].second);
    const double in = Bearing(track.pointAt(s - 5), node);
    const double out = Bearing(node, track.pointAt(s + 8));
    // Counter-clockwise rings have their exits on the right: the sharpest
    // right turn comes first; clockwise ones the other way round.
    const double outer = ring.counterClockwise ? -1 : 1;
    std::sort(roads.begin(), roads.end(),
              [&](double a, double b) { return outer * Turn(in, a) < outer * Turn(in, b); });
    size_t taken = roads.size();
    double bestTurn = 45;
    for (size_t k = 0; k < roads.size(); ++k) {
        if (std::fabs(Turn(out, roads[k])) < bestTurn) {
            bestTurn = std::fabs(Turn(out, roads[k]));
            taken = k;
        }
    }
    if (taken == roads.size()) {
        e.why = "the route leaves the ring on none of its roads";
        return e;
    }
    e.exit = count + static_cast<int>(taken) + 1;
    return e;
}

// The roundabouts the route enters and leaves: the ring nodes with other
// roads the track passes, in runs joined by track along the ring; a run of
// two or more goes round from the first to the last.
std::vector<RingEntry> RingsEntered(const City &city, const dt::Track &track)
{
    std::vector<RingEntry> out;
    for (const Ring &ring : city.rings) {
        std::vector<std::pair<double, uint32_t>> passed;
        for (uint32_t n : ring.ports) {
            for (double s : track.passes(XyOf(city.roads.nodeAt(n)), kPortReach)) passed.push_back({s, n});
        }
        std::sort(passed.begin(), passed.end());
        for (size_t i = 0; i < passed.size();) {
            size_t j = i;
            while (j + 1 < passed.size() &&
                   AlongRing(city.roads, ring, track, passed[j].first, passed[j + 1].first)) {
                ++j;
            }
            if (j > i && passed[i].first > 1 && passed[j].first < track.length() - 1) {
                out.push_back(CountExits(city, ring, track, passed, i, j));
            }
            i = j + 1;
        }
    }
    std::sort(out.begin(), out.end(), [](const RingEntry &a, const RingEntry &b) { return a.entry < b.entry; });
    return out;
}

std::string ReadFile(const fs::path &p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

Drive RunDrive(int index, const Pair &pair, const Group &group, const fs::path &dir)
{
    Drive d;
    d.language = group.language;
    d.label = "drive " + std::to_string(index) + " (" + Code(group.language) + ", " + std::to_string(group.speed) +
              " km/h, --from " + LonLat(pair.from) + " --to " + LonLat(pair.to) + ")";
    const fs::path nmea = dir / "track.nmea";
    std::vector<std::string> args = {"--data", NAVI_DATA_SET, "--from", LonLat(pair.from), "--to", LonLat(pair.to),
                                     "--speed", std::to_string(group.speed), "--nmea-out", nmea.string()};
    if (group.language == Language::English) args.insert(args.end(), {"--language", "en"});
    const navi::testsupport::ToolOutcome run = navi::testsupport::RunTool(NAVI_DRIVE_EXE, args, dir);
    if (run.exit != 0) {
        d.failure = "navi-drive exited with " + std::to_string(run.exit) + ": " + run.err;
        return d;
    }
    d.lines = dt::ReadDriveLines(run.out);
    std::string why;
    if (!d.lines.unreadable.empty()) {
        d.failure = "unreadable line: " + d.lines.unreadable.front();
    } else if (d.lines.maneuvers.empty() || d.lines.arrive < 0) {
        d.failure = "no maneuver lines or no arrival";
    } else if (!d.track.read(ReadFile(nmea), &why)) {
        d.failure = why;
    }
    std::error_code ignored;
    fs::remove(nmea, ignored);
    if (!d.failure.empty()) return d;
    PlaceManeuvers(d);
    Hear(d);
    d.rings = RingsEntered(TheCity(), d.track);
    return d;
}

// The drives of a group (language and speed), run once per process.
const std::vector<Drive> &Drives(const Group &group)
{
    static std::map<std::pair<int, int>, std::vector<Drive>> cache;
    const std::pair<int, int> key{static_cast<int>(group.language), group.speed};
    auto it = cache.find(key);
    if (it != cache.end()) return it->second;
    const fs::path dir = fs::temp_directory_path() /
                         ("navi-prompt-truth-" + std::to_string(::getpid()) + "-" + Code(group.language));
    fs::create_directories(dir);
    std::vector<Drive> drives;
    const std::vector<Pair> &pairs = Pairs();
    for (size_t i = 0; i < pairs.size(); ++i) {
        if (kSpeeds[i % std::size(kSpeeds)] != group.speed) continue;
        drives.push_back(RunDrive(static_cast<int>(i), pairs[i], group, dir));
    }
    std::error_code ignored;
    fs::remove_all(dir, ignored);
    return cache.emplace(key, std::move(drives)).first->second;
}

// ---- Reporting --------------------------------------------------------------------------

std::string Said(const dt::PromptLine &p)
{
    char t[32];
    std::snprintf(t, sizeof t, "%.1f", p.t);
    return std::string("t=") + t + " s \"" + p.text + "\"";
}

std::string ManeuverName(const Drive &d, size_t i)
{
    const dt::ManeuverLine &m = d.lines.maneuvers[i];
    return "maneuver " + std::to_string(m.n) + (i + 1 == d.lines.maneuvers.size() ? " (destination)" : "") + " \"" +
           m.text + "\"";
}

// The faults one check finds, listed with their drives.
class Faults {
public:
    explicit Faults(std::string check) : check_(std::move(check)) {}
    void add(const Drive &d, const std::string &what) { lines_.push_back(d.label + ": " + what); }
    size_t count() const { return lines_.size(); }
    // Every fault (up to kListed), and the count among what was checked.
    std::string report(size_t checked, const std::string &ofWhat) const
    {
        std::ostringstream out;
        out << check_ << ": " << lines_.size() << " faults among " << checked << " " << ofWhat << "\n";
        for (size_t i = 0; i < lines_.size() && i < kListed; ++i) out << "  " << lines_[i] << "\n";
        if (lines_.size() > kListed) out << "  ... and " << lines_.size() - kListed << " more\n";
        return out.str();
    }
    // A summary line in the test's output, so that a run shows the counts.
    void summarise(size_t checked, const std::string &ofWhat) const
    {
        std::printf("%s: %zu faults among %zu %s\n", check_.c_str(), lines_.size(), checked, ofWhat.c_str());
        testing::Test::RecordProperty("faults", static_cast<int>(lines_.size()));
        testing::Test::RecordProperty("checked", static_cast<int>(checked));
    }

private:
    std::string check_;
    std::vector<std::string> lines_;
};

// ---- The checks --------------------------------------------------------------------------

class PromptTruth : public testing::TestWithParam<Group> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(TheCity().error.empty()) << TheCity().error;
        if (!fs::exists(fs::path(NAVI_DATA_SET) / "data")) GTEST_SKIP() << "no sample city in this build tree";
        ASSERT_FALSE(TheCity().rings.empty()) << "the source roads hold no roundabout";
        ASSERT_EQ(Pairs().size(), static_cast<size_t>(kDrives)) << "the source roads gave too few pairs";
    }

    // The group's drives that ran; those that did not are faults of each check.
    std::vector<const Drive *> drives()
    {
        std::vector<const Drive *> out;
        for (const Drive &d : Drives(GetParam())) {
            if (d.failure.empty()) {
                out.push_back(&d);
            } else {
                ADD_FAILURE() << d.label << ": " << d.failure;
            }
        }
        return out;
    }
};

TEST_P(PromptTruth, SpokenDistancesAreTheDistancesLeft)
{
    Faults faults("spoken distance untrue");
    size_t checked = 0;
    for (const Drive *d : drives()) {
        for (size_t k = 0; k < d->heard.size(); ++k) {
            const Heard &h = d->heard[k];
            if (!h.hasDistance) continue;
            ++checked;
            const double real = d->maneuverAt[h.maneuver] - h.carAt;
            const double tolerance = std::max(kTolerancePart * h.spoken, kToleranceMin) + kMeasuredWithin;
            if (std::fabs(real - h.spoken) <= tolerance) continue;
            faults.add(*d, Said(d->lines.prompts[k]) + ": spoken " + Metres(h.spoken) + ", real " + Metres(real) +
                               " to " + ManeuverName(*d, h.maneuver));
        }
    }
    faults.summarise(checked, "prompts with a distance");
    EXPECT_GT(checked, 0u);
    EXPECT_EQ(faults.count(), 0u) << faults.report(checked, "prompts with a distance");
}

// Whether a prompt may follow one about the same maneuver within
// kRepeatSeconds: only to bring it nearer, with a smaller distance, or with
// none (the prompt at the maneuver) after one that spoke a distance.
bool AnnouncedNearer(const std::string &earlier, const std::string &later, Language language)
{
    double before = 0, now = 0;
    if (earlier == later) return false;
    if (!dt::FirstDistance(dt::AboutThisManeuver(earlier, language), language, &before)) return false;
    return !dt::FirstDistance(dt::AboutThisManeuver(later, language), language, &now) || now < before;
}

TEST_P(PromptTruth, NoManeuverIsAnnouncedTwiceAtOneStep)
{
    Faults faults("maneuver announced again at the same step");
    size_t checked = 0;
    for (const Drive *d : drives()) {
        const std::vector<dt::PromptLine> &ps = d->lines.prompts;
        for (size_t j = 0; j < ps.size(); ++j) {
            ++checked;
            for (size_t i = 0; i < j; ++i) {
                if (d->heard[i].maneuver != d->heard[j].maneuver || ps[j].t - ps[i].t >= kRepeatSeconds) continue;
                if (AnnouncedNearer(ps[i].text, ps[j].text, d->language)) continue;
                faults.add(*d, ManeuverName(*d, d->heard[j].maneuver) + " announced at " + Said(ps[i]) +
                                   " and again at " + Said(ps[j]));
                break;
            }
        }
    }
    faults.summarise(checked, "prompts");
    EXPECT_EQ(faults.count(), 0u) << faults.report(checked, "prompts");
}

// The exit a text names against the exit taken.
std::string ExitFault(const std::string &text, Language language, int exit)
{
    const std::vector<dt::ExitNamed> named = dt::ExitsNamed(text, language);
    if (named.empty()) return "names no exit (the route takes exit " + std::to_string(exit) + ")";
    for (const dt::ExitNamed &e : named) {
        if (!e.wellFormed) return "says \"" + e.words + "\"";
        if (e.number != exit) {
            return "names exit " + std::to_string(e.number) + ", the route takes exit " + std::to_string(exit);
        }
    }
    return "";
}

TEST_P(PromptTruth, RoundaboutsNameTheExitTaken)
{
    Faults faults("roundabout exit not told");
    size_t entries = 0;
    for (const Drive *d : drives()) {
        for (const RingEntry &ring : d->rings) {
            ++entries;
            double lon = 0, lat = 0;
            dt::ToDegrees(ring.at, &lon, &lat);
            char where[64];
            std::snprintf(where, sizeof where, "the roundabout entered at %.6f,%.6f", lon, lat);
            if (ring.exit == 0) {
                ADD_FAILURE() << d->label << ": " << where << ": " << ring.why;
                continue;
            }
            // Its maneuver: the nearest to the entry along the track.
            size_t m = d->maneuverAt.size();
            double best = kEntryToManeuver;
            for (size_t i = 0; i + 1 < d->maneuverAt.size(); ++i) {
                if (std::fabs(d->maneuverAt[i] - ring.entry) <= best) {
                    best = std::fabs(d->maneuverAt[i] - ring.entry);
                    m = i;
                }
            }
            if (m == d->maneuverAt.size()) {
                faults.add(*d, std::string(where) + ": no maneuver there");
                continue;
            }
            std::string turnText = d->lines.maneuvers[m].text;
            std::replace(turnText.begin(), turnText.end(), '_', ' ');
            const std::string lineFault = ExitFault(turnText, d->language, ring.exit);
            if (!lineFault.empty()) faults.add(*d, std::string(where) + ": " + ManeuverName(*d, m) + " " + lineFault);
            for (size_t k = 0; k < d->heard.size(); ++k) {
                const Heard &h = d->heard[k];
                if (h.maneuver != m || dt::FollowsTheRoad(h.about, d->language)) continue;
                const std::string fault = ExitFault(h.about, d->language, ring.exit);
                if (!fault.empty()) faults.add(*d, std::string(where) + ": " + Said(d->lines.prompts[k]) + " " + fault);
            }
        }
    }
    faults.summarise(entries, "roundabout entries");
    EXPECT_GT(entries, 0u) << "the drives lead through no roundabout";
    EXPECT_EQ(faults.count(), 0u) << faults.report(entries, "roundabout entries");
}

std::string Squeezed(const std::string &name)
{
    std::string out;
    for (char c : name) {
        if (c == ' ' && (out.empty() || out.back() == ' ')) continue;
        out += c;
    }
    if (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

TEST_P(PromptTruth, TurnListTellsEveryManeuverAndTheRoadThePromptsName)
{
    Faults faults("turn list");
    size_t checked = 0;
    for (const Drive *d : drives()) {
        const std::vector<dt::ManeuverLine> &ms = d->lines.maneuvers;
        for (size_t i = 0; i < ms.size(); ++i) {
            ++checked;
            if (ms[i].text == "-") faults.add(*d, ManeuverName(*d, i) + ": no turn text");
        }
        for (const auto &[i, off] : d->offTrack) {
            faults.add(*d, ManeuverName(*d, i) + " lies " + Metres(off) + " off the route driven");
        }
        for (size_t k = 0; k < d->heard.size(); ++k) {
            const Heard &h = d->heard[k];
            const std::string road = Squeezed(ms[h.maneuver].road);
            const std::string named = Squeezed(dt::RoadNamed(h.about, d->language));
            if (named.empty() || road == "-" || dt::IsNoName(road) || dt::IsNoName(named) || named == road) continue;
            faults.add(*d, Said(d->lines.prompts[k]) + " names \"" + named + "\", " + ManeuverName(*d, h.maneuver) +
                               " the road \"" + road + "\"");
        }
    }
    faults.summarise(checked, "maneuver lines");
    EXPECT_EQ(faults.count(), 0u) << faults.report(checked, "maneuver lines");
}

TEST_P(PromptTruth, PromptTextsAreCleanSpeech)
{
    Faults faults("prompt text");
    size_t checked = 0;
    for (const Drive *d : drives()) {
        for (const dt::PromptLine &p : d->lines.prompts) {
            ++checked;
            for (const std::string &fault : dt::TextFaults(p.text, d->language)) faults.add(*d, Said(p) + ": " + fault);
        }
    }
    faults.summarise(checked, "prompts");
    EXPECT_GT(checked, 0u);
    EXPECT_EQ(faults.count(), 0u) << faults.report(checked, "prompts");
}

std::string GroupName(const testing::TestParamInfo<Group> &info)
{
    return Code(info.param.language) + "_" + std::to_string(info.param.speed) + "kmh";
}

INSTANTIATE_TEST_SUITE_P(SampleCity, PromptTruth,
                         testing::Values(Group{Language::Chinese, 30}, Group{Language::Chinese, 60},
                                         Group{Language::Chinese, 90}, Group{Language::English, 30},
                                         Group{Language::English, 60}, Group{Language::English, 90}),
                         GroupName);

// ---- The reading of spoken texts ---------------------------------------------------------

struct Reading {
    Language language;
    const char *text;
    double distance;         // -1: none
    std::vector<int> exits;  // numbers named
    const char *road;        // "" none
    const char *fault;       // a part of the one fault expected; "" none
};

TEST(SpokenText, ReadsWhatTheDriverHears)
{
    const Language zh = Language::Chinese, en = Language::English;
    const Reading cases[] = {
        {zh, "模拟导航开始,前方30米右转至Saggatan，随后40米左转", 30, {}, "Saggatan", ""},
        {zh, "请沿当前道路行驶2.5公里", 2500, {}, "", ""},
        // A direction names a road farther on, not the one entered.
        {zh, "前方1.5公里靠右往E 6.20方向", 1500, {}, "", ""},
        {zh, "请进入环岛，随后250米靠左", -1, {}, "", ""},
        {zh, "前方第3个路口右转", -1, {}, "", ""},
        {zh, "前方300米进入环岛第2出口至Mariagatan", 300, {2}, "Mariagatan", ""},
        {zh, "请进入环岛，从第三个出口驶出", -1, {3}, "", ""},
        {zh, "前方300米靠右请注意变换车道", 300, {}, "", "lane hint"},
        {zh, "前方300米靠右，请注意变换车道", 300, {}, "", ""},
        {zh, "请右转至无名路", -1, {}, "无名路", "stand-in"},
        {zh, "请左转 ，随后20米目的地", -1, {}, "", "before a comma"},
        {en, "Start guidance, in 30 meters, turn right, then in 40 meters turn left", 30, {}, "", ""},
        {en, "Start guidance,in 30 meters, turn right", 30, {}, "", "after a comma"},
        {en, "In 1 kilometers, keep right go toward Ovadersgatan", 1000, {}, "", "does not agree"},
        {en, "In 1 kilometer, keep right", 1000, {}, "", ""},
        {en, "Please follow the road 2.5 kilometers", 2500, {}, "", ""},
        {en, "In 300 meters, enter the roundabout ", 300, {}, "", "at the end"},
        {en, "enter the roundabout now , then in 250 meters keep left", -1, {}, "", "before a comma"},
        {en, "In 200 meters, enter the roundabout and take the 3rd exit onto E 6.20", 200, {3}, "E 6.20", ""},
        {en, "Enter the roundabout and take the second exit", -1, {2}, "", ""},
        {en, "Enter the roundabout, take the 11th exit", -1, {11}, "", ""},
        {en, "In 1.5 kilometres, turn left onto Kungsgatan", 1500, {}, "Kungsgatan", ""},
        {en, "turn left now at Tovadersgatan, then in 20 meters your destination", -1, {}, "Tovadersgatan", ""},
        {en, "You have reached your destination Unnamed road", -1, {}, "", "stand-in"},
        {en, "In 300 meters  turn right", 300, {}, "", "doubled"},
    };
    for (const Reading &c : cases) {
        SCOPED_TRACE(c.text);
        const std::string about = dt::AboutThisManeuver(c.text, c.language);
        double metres = -1;
        EXPECT_EQ(dt::FirstDistance(about, c.language, &metres), c.distance >= 0);
        EXPECT_EQ(metres, c.distance);
        std::vector<int> exits;
        for (const dt::ExitNamed &e : dt::ExitsNamed(about, c.language)) exits.push_back(e.number);
        EXPECT_EQ(exits, c.exits);
        EXPECT_EQ(dt::RoadNamed(about, c.language), c.road);
        const std::vector<std::string> faults = dt::TextFaults(c.text, c.language);
        if (*c.fault == 0) {
            EXPECT_TRUE(faults.empty()) << faults.front();
        } else {
            ASSERT_EQ(faults.size(), 1u);
            EXPECT_NE(faults[0].find(c.fault), std::string::npos) << faults[0];
        }
    }
    // An ordinal whose ending does not fit its number is no exit named right.
    const std::vector<dt::ExitNamed> wrong = dt::ExitsNamed("take the 2th exit", en);
    ASSERT_EQ(wrong.size(), 1u);
    EXPECT_FALSE(wrong[0].wellFormed);
    EXPECT_TRUE(dt::IsNoName("No Defined Road"));
    EXPECT_TRUE(dt::IsNoName("未知道路"));
    EXPECT_FALSE(dt::IsNoName("Saggatan"));
}

// The repeat rule on prompts about one maneuver heard within ten seconds.
TEST(RepeatRule, OnlyANearerAnnouncementMayFollow)
{
    const struct {
        Language language;
        const char *earlier;
        const char *later;
        bool allowed;
    } cases[] = {
        {Language::Chinese, "前方500米靠左", "前方300米靠左", true},
        {Language::Chinese, "前方300米进入环岛", "请进入环岛", true},
        {Language::Chinese, "前方300米靠左", "前方300米靠左", false},
        {Language::Chinese, "前方300米靠左", "前方300米靠左请注意变换车道", false},
        {Language::Chinese, "前方1公里靠左", "前方1.5公里靠左", false},
        {Language::Chinese, "请靠左，随后40米左转", "请靠左", false},
        {Language::Chinese, "请靠左", "前方300米靠左", false},
        {Language::English, "In 1 kilometer, keep left", "In 300 meters, keep left", true},
        {Language::English, "In 300 meters, keep left", "keep left now, then in 40 meters turn left", true},
        {Language::English, "keep left now, then in 40 meters turn left", "keep left now", false},
        {Language::English, "In 300 meters, keep left", "In 300 meters, keep left", false},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(AnnouncedNearer(c.earlier, c.later, c.language), c.allowed) << c.earlier << " / " << c.later;
    }
}

}  // namespace
