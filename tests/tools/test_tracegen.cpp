// The trace generator on the build tree's sample city (navi-data/data,
// written by the navi-city target) and on small graphs made here: the graph
// against the map loader's own lines and the area-line query, drives of
// every kind over many seeds checked for legality with this file's own
// geometry, the driven speeds against hand-computed times, the noise's
// statistics, the truth file, and the trace-gen command end to end (also
// along a route that navi-route writes).
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "Engine/data/dbl.h"
#include "Engine/data/m2dl_loader.h"
#include "Engine/data/roadcodes.h"
#include "Engine/frame/base/gstring.h"
#include "tests/support/city_lines.h"
#include "tools/nmeawriter/nmea_writer.h"
#include "tools/tracegen/road_graph.h"
#include "tools/tracegen/tracegen.h"
#include "tools/tracegen/tracegen_args.h"
#include "tests/support/run_tool.h"

namespace {

namespace fs = std::filesystem;
namespace rc = navi::roadcodes;
using namespace navi::tools;

// A rectangle well around the sample city (its meshes of the road layer).
const tagGRECT kAroundCity{11800000, 57800000, 12000000, 57600000};
constexpr int32_t kLineScale = 100;
constexpr double kPi = 3.14159265358979323846;
constexpr double kEarthRadius = 6371000.0;
constexpr double kUnitMetres = kPi / 180.0 * kEarthRadius * 1e-6;  // one map unit of latitude

// ---- This file's geometry (a flat earth around the first point) ----------------------

struct Xy {
    double x;
    double y;
};

Xy Offset(double lon0, double lat0, double lon, double lat)
{
    const double c = std::cos(lat0 * kPi / 180.0);
    return {(lon - lon0) * kPi / 180.0 * kEarthRadius * c, (lat - lat0) * kPi / 180.0 * kEarthRadius};
}

double Metres(double lon1, double lat1, double lon2, double lat2)
{
    const Xy d = Offset(lon1, lat1, lon2, lat2);
    return std::hypot(d.x, d.y);
}

// Metres from (lon, lat) to segment a-b of map points, and the segment's
// heading (degrees from north).
double ToSegment(double lon, double lat, const tagGPOINT &a, const tagGPOINT &b, double *heading = nullptr)
{
    const Xy pa = Offset(lon, lat, a.x * 1e-6, a.y * 1e-6);
    const Xy pb = Offset(lon, lat, b.x * 1e-6, b.y * 1e-6);
    const double dx = pb.x - pa.x, dy = pb.y - pa.y;
    const double len2 = dx * dx + dy * dy;
    const double t = len2 > 0 ? std::clamp(-(pa.x * dx + pa.y * dy) / len2, 0.0, 1.0) : 0.0;
    if (heading) *heading = std::atan2(dx, dy) * 180.0 / kPi;
    return std::hypot(pa.x + t * dx, pa.y + t * dy);
}

double ToLine(double lon, double lat, const std::vector<tagGPOINT> &pts)
{
    double best = 1e18;
    for (size_t i = 0; i + 1 < pts.size(); ++i) best = std::min(best, ToSegment(lon, lat, pts[i], pts[i + 1]));
    return best;
}

// Angle between two headings, 0 to 180.
double Angle(double a, double b)
{
    double d = std::fmod(std::fabs(a - b), 360.0);
    return d > 180.0 ? 360.0 - d : d;
}

// Whether a segment of a link of g other than those excepted lies within
// metres of (lon, lat) and within degrees of heading, either way round.
bool RoadAlongside(const RoadGraph &g, double lon, double lat, double heading, const std::set<int32_t> &except,
                   double metres, double degrees)
{
    const double dy = metres / (kUnitMetres * 1e6);
    const double dx = dy / std::cos(lat * kPi / 180.0);
    for (size_t j = 0; j < g.links.size(); ++j) {
        if (except.count(static_cast<int32_t>(j))) continue;
        const std::vector<tagGPOINT> &q = g.links[j].pts;
        double w = 1e9, e = -1e9, s = 1e9, n = -1e9;
        for (const tagGPOINT &p : q) {
            w = std::min(w, p.x * 1e-6);
            e = std::max(e, p.x * 1e-6);
            s = std::min(s, p.y * 1e-6);
            n = std::max(n, p.y * 1e-6);
        }
        if (lon < w - dx || lon > e + dx || lat < s - dy || lat > n + dy) continue;
        for (size_t k = 0; k + 1 < q.size(); ++k) {
            double h = 0;
            const double d = ToSegment(lon, lat, q[k], q[k + 1], &h);
            const double a = Angle(h, heading);
            if (d <= metres && std::min(a, 180 - a) <= degrees) return true;
        }
    }
    return false;
}

bool SamePoint(const tagGPOINT &a, const tagGPOINT &b) { return a.x == b.x && a.y == b.y; }
bool SameId(const tagGVAEOBJECTID &a, const tagGVAEOBJECTID &b)
{
    return a.u8LayerID == b.u8LayerID && a.u8Rev == b.u8Rev && a.u16AdareaID == b.u16AdareaID &&
           a.unMeshID == b.unMeshID && a.unObjectID == b.unObjectID;
}
std::tuple<uint16_t, uint32_t, uint32_t, uint8_t, uint8_t> Key(const tagGVAEOBJECTID &id)
{
    return {id.u16AdareaID, id.unMeshID, id.unObjectID, id.u8LayerID, id.u8Rev};
}

// ---- The data layer opened in this process ----------------------------------------------

bool OpenData(const std::string &root)
{
    std::u16string wide(root.begin(), root.end());
    tagGINITPATHS paths{};
    Gstrlcpy(paths.szPath[0], reinterpret_cast<const GCHAR *>(wide.c_str()), GMAX_PATH);
    paths.alLoaderParam[3] = 1;
    return dbl_Init(DBL_BIT_MAP, &paths) == 0;
}

// ---- Running a command -------------------------------------------------------------

using Outcome = navi::testsupport::ToolOutcome;

Outcome RunCommand(const std::string &exe, const std::vector<std::string> &args, const fs::path &dir)
{
    return navi::testsupport::RunTool(exe, args, dir);
}

std::string ReadAll(const fs::path &file)
{
    std::ifstream in(file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// ---- Fixture: the sample city's graph, loaded once --------------------------------------

class TraceCityGraph : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        graph_ = new RoadGraph();
        std::string error;
        loaded_ = loadRoadGraph(NAVI_CITY_DATA, graph_, &error);
        error_ = error;
    }
    static void TearDownTestSuite()
    {
        delete graph_;
        graph_ = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(loaded_) << error_; }
    static const RoadGraph &graph() { return *graph_; }
    const GraphLink &link(int32_t i) const { return graph().links[static_cast<size_t>(i)]; }

    static RoadGraph *graph_;
    static bool loaded_;
    static std::string error_;
};
RoadGraph *TraceCityGraph::graph_ = nullptr;
bool TraceCityGraph::loaded_ = false;
std::string TraceCityGraph::error_;

// The graph holds exactly the map's lines a car may drive, with their
// points, codes and ids; the closed ones are left out.
TEST_F(TraceCityGraph, HoldsTheMapsDrivableLines)
{
    ASSERT_TRUE(OpenData(NAVI_CITY_DATA));
    void *handle = m2dl_CreateAssociationID();
    ASSERT_NE(handle, nullptr);
    const std::vector<navi::test::CityLine> lines = navi::test::readCityLines(handle, kLineScale, kAroundCity);
    m2dl_ReleaseAssociationID(handle);
    // Loading while the layer is open on the same folder uses it as it is.
    RoadGraph again;
    std::string error;
    EXPECT_TRUE(loadRoadGraph(NAVI_CITY_DATA, &again, &error)) << error;
    EXPECT_EQ(again.links.size(), graph().links.size());
    EXPECT_NE(dbl_GetLoadInfo()->szPath[0], 0) << "the open layer was closed";
    // ... but not while another folder is open.
    EXPECT_FALSE(loadRoadGraph(fs::temp_directory_path().string(), &again, &error));
    EXPECT_NE(error.find("another map database is open"), std::string::npos) << error;
    EXPECT_TRUE(again.links.empty());
    dbl_Uninit(DBL_BIT_MAP);

    size_t open = 0, closed = 0;
    std::set<std::tuple<uint16_t, uint32_t, uint32_t, uint8_t, uint8_t>> seen;
    for (const navi::test::CityLine &line : lines) {
        if (!seen.insert(Key(line.key)).second || line.pts.size() < 2) continue;
        const uint8_t direction = rc::flagsDirection(line.flags);
        const int32_t i = graph().find(line.key);
        if (!rc::isOpen(direction)) {
            EXPECT_EQ(i, -1) << "closed line " << line.key.unMeshID << "/" << line.key.unObjectID;
            ++closed;
            continue;
        }
        ++open;
        ASSERT_GE(i, 0) << "drivable line " << line.key.unMeshID << "/" << line.key.unObjectID;
        const GraphLink &l = link(i);
        EXPECT_EQ(l.direction, direction);
        EXPECT_EQ(l.lineClass, line.cls);
        EXPECT_EQ(l.kind, line.kind);
        EXPECT_EQ(l.form, rc::flagsForm(line.flags));
        ASSERT_EQ(l.pts.size(), line.pts.size());
        EXPECT_TRUE(std::equal(l.pts.begin(), l.pts.end(), line.pts.begin(), SamePoint));
    }
    EXPECT_EQ(graph().links.size(), open);
    EXPECT_GT(open, 5000u);
    EXPECT_GT(closed, 100u);
}

// The ids are those the area-line query (the kernel's road data) gives its
// records, with the same points; its drivable records are all in the graph.
TEST_F(TraceCityGraph, IdsAreTheAreaLineQuerys)
{
    ASSERT_TRUE(OpenData(NAVI_CITY_DATA));
    void *handle = m2dl_CreateAssociationID();
    ASSERT_NE(handle, nullptr);
    std::vector<uint8_t> buffer(8u << 20);
    size_t checked = 0;
    for (size_t k = 0; k < 6; ++k) {
        const GraphLink &probe = link(static_cast<int32_t>(k * graph().links.size() / 6));
        const tagGPOINT &at = probe.pts[probe.pts.size() / 2];
        tagGAREALINERESULT result{buffer.data(), 0, static_cast<uint32_t>(buffer.size())};
        const int32_t n = m2dl_GetMapAreaLine(handle, at.x, at.y, 0, 300, &result);
        ASSERT_GT(n, 0);
        const auto *records = static_cast<const tagGAREALINE *>(result.pBuffer);
        bool probeSeen = false;
        for (int32_t r = 0; r < n; ++r) {
            const tagGAREALINE &rec = records[r];
            if (!rc::isOpen(rec.ucFlagsHigh) || rec.unCount < 2) continue;
            const int32_t i = graph().find(rec.stID);
            ASSERT_GE(i, 0) << rec.stID.unMeshID << "/" << rec.stID.unObjectID;
            ASSERT_EQ(link(i).pts.size(), rec.unCount);
            EXPECT_TRUE(std::equal(link(i).pts.begin(), link(i).pts.end(), rec.pstPoints, SamePoint));
            EXPECT_EQ(link(i).direction, rec.ucFlagsHigh);
            probeSeen = probeSeen || SameId(rec.stID, probe.id);
            ++checked;
        }
        EXPECT_TRUE(probeSeen);
    }
    m2dl_ReleaseAssociationID(handle);
    dbl_Uninit(DBL_BIT_MAP);
    EXPECT_GT(checked, 200u);
}

// Nodes join exactly the end points of equal coordinates; lengths are the
// sum of the segments' ground distances.
TEST_F(TraceCityGraph, NodesJoinEqualEndPoints)
{
    std::map<std::pair<int32_t, int32_t>, std::set<int32_t>> ends;
    for (size_t i = 0; i < graph().links.size(); ++i) {
        const GraphLink &l = graph().links[i];
        ends[{l.pts.front().x, l.pts.front().y}].insert(static_cast<int32_t>(i));
        ends[{l.pts.back().x, l.pts.back().y}].insert(static_cast<int32_t>(i));
    }
    EXPECT_EQ(graph().nodeLinks.size(), ends.size());
    size_t nearButApart = 0;
    for (size_t i = 0; i < graph().links.size(); ++i) {
        const GraphLink &l = graph().links[i];
        ASSERT_GE(l.from, 0);
        ASSERT_GE(l.to, 0);
        const auto &atFrom = graph().nodeLinks[static_cast<size_t>(l.from)];
        const std::set<int32_t> fromSet(atFrom.begin(), atFrom.end());
        EXPECT_EQ(fromSet, (ends[{l.pts.front().x, l.pts.front().y}]));
        EXPECT_EQ(atFrom.size(), fromSet.size()) << "a link listed twice at a node";
        const auto &atTo = graph().nodeLinks[static_cast<size_t>(l.to)];
        EXPECT_EQ(std::set<int32_t>(atTo.begin(), atTo.end()), (ends[{l.pts.back().x, l.pts.back().y}]));
        double length = 0;
        for (size_t p = 0; p + 1 < l.pts.size(); ++p) {
            length += Metres(l.pts[p].x * 1e-6, l.pts[p].y * 1e-6, l.pts[p + 1].x * 1e-6, l.pts[p + 1].y * 1e-6);
        }
        EXPECT_NEAR(l.length, length, 0.01 * length + 0.05);
    }
    // End points a few units apart (that the kernel would join) are rare.
    std::vector<std::pair<int32_t, int32_t>> points;
    for (const auto &[p, links] : ends) points.push_back(p);
    for (size_t i = 0; i < points.size(); ++i) {
        for (size_t j = i + 1; j < points.size() && points[j].first <= points[i].first + 5; ++j) {
            if (std::abs(points[j].second - points[i].second) <= 5) ++nearButApart;
        }
    }
    std::printf("graph: %zu links, %zu nodes, %zu end points within 5 units of another\n", graph().links.size(),
                graph().nodeLinks.size(), nearButApart);
    EXPECT_LT(nearButApart, points.size() / 100);
}

// Parallel spans: where a span lies, another road runs within 40 m and 15
// degrees (checked here by brute force); the continuation of a straight road
// is no parallel road.
TEST_F(TraceCityGraph, ParallelSpansHaveARoadAlongside)
{
    size_t spans = 0, withSpans = 0;
    for (size_t i = 0; i < graph().links.size() && spans < 400; i += 7) {
        const GraphLink &l = graph().links[i];
        if (l.parallel.empty()) continue;
        ++withSpans;
        for (const LinkSpan &s : l.parallel) {
            ASSERT_LE(s.from, s.to);
            ASSERT_LE(s.to, l.length + 1e-6);
            ++spans;
            // Just inside the span's start, with the heading of the segment
            // there (the span's first piece was looked at at most 5 m on).
            const double at = s.from + 0.01;
            size_t seg = 0;
            for (double acc = 0; seg + 2 < l.pts.size(); ++seg) {
                acc += graphDistance(l.pts[seg], l.pts[seg + 1]);
                if (acc > at) break;
            }
            const GraphPoint p = pointAlong(l, at);
            const Xy dir = Offset(l.pts[seg].x * 1e-6, l.pts[seg].y * 1e-6, l.pts[seg + 1].x * 1e-6,
                                  l.pts[seg + 1].y * 1e-6);
            const double heading = std::atan2(dir.x, dir.y) * 180.0 / kPi;
            const bool found = RoadAlongside(graph(), p.x * 1e-6, p.y * 1e-6, heading, {static_cast<int32_t>(i)},
                                             kParallelMetres + 2.0, kParallelDegrees + 0.5);
            EXPECT_TRUE(found) << "link " << i << " at " << at;
        }
    }
    EXPECT_GT(withSpans, 20u);

    // A straight road of two links and a road 30 m beside half of it.
    RoadGraph g;
    auto add = [&](std::vector<tagGPOINT> pts) {
        GraphLink l;
        l.pts = std::move(pts);
        l.direction = rc::kDirBoth;
        for (size_t k = 0; k + 1 < l.pts.size(); ++k) l.length += graphDistance(l.pts[k], l.pts[k + 1]);
        g.links.push_back(l);
    };
    const int32_t x0 = 11900000, y0 = 57700000;
    const int32_t m100 = static_cast<int32_t>(std::lround(100 / kUnitMetres));  // 100 m north
    const int32_t e30 = static_cast<int32_t>(std::lround(30 / (kUnitMetres * std::cos(57.7 * kPi / 180))));
    add({{x0, y0, 0}, {x0, y0 + 2 * m100, 0}});
    add({{x0, y0 + 2 * m100, 0}, {x0, y0 + 4 * m100, 0}});
    add({{x0 + e30, y0 + 3 * m100, 0}, {x0 + e30, y0 + 5 * m100, 0}});
    findParallelRoads(&g);
    EXPECT_TRUE(g.links[0].parallel.empty()) << g.links[0].parallel.front().from;
    ASSERT_EQ(g.links[1].parallel.size(), 1u);
    EXPECT_NEAR(g.links[1].parallel[0].from, 100.0, kParallelSampleMetres);
    EXPECT_NEAR(g.links[1].parallel[0].to, g.links[1].length, 1e-6);
    ASSERT_EQ(g.links[2].parallel.size(), 1u);
    EXPECT_NEAR(g.links[2].parallel[0].from, 0.0, 1e-6);
    EXPECT_NEAR(g.links[2].parallel[0].to, 100.0, kParallelSampleMetres);
}

// ---- Drives --------------------------------------------------------------------------

// This file's reading of a drive: legal, connected, kind rules.
struct DriveFacts {
    double length = 0;
    int midLinkUTurns = 0;
    int turnsRound = 0;  // mid-link or at a node
    int stops = 0;
    std::vector<double> stopSeconds;
};

void CheckLegal(const RoadGraph &g, const std::vector<DriveStep> &steps, DriveFacts *facts)
{
    ASSERT_FALSE(steps.empty());
    for (size_t k = 0; k < steps.size(); ++k) {
        SCOPED_TRACE("step " + std::to_string(k));
        const DriveStep &st = steps[k];
        ASSERT_GE(st.link, 0);
        ASSERT_LT(static_cast<size_t>(st.link), g.links.size());
        const GraphLink &l = g.links[static_cast<size_t>(st.link)];
        ASSERT_TRUE(rc::isOpen(l.direction));
        // One-way roads only along their direction.
        if (l.direction == rc::kDirAlong) {
            EXPECT_TRUE(st.forward);
        }
        if (l.direction == rc::kDirAgainst) {
            EXPECT_FALSE(st.forward);
        }
        EXPECT_GE(std::min(st.from, st.to), -1e-6);
        EXPECT_LE(std::max(st.from, st.to), l.length + 1e-6);
        if (st.stopSeconds > 0) {
            EXPECT_DOUBLE_EQ(st.from, st.to);
            ++facts->stops;
            facts->stopSeconds.push_back(st.stopSeconds);
        } else {
            EXPECT_GT(st.forward ? st.to - st.from : st.from - st.to, 0.0);
        }
        facts->length += std::fabs(st.to - st.from);
        if (k == 0) continue;
        const DriveStep &pr = steps[k - 1];
        const GraphLink &pl = g.links[static_cast<size_t>(pr.link)];
        if (pr.link == st.link && std::fabs(pr.to - st.from) < 1e-6) {
            if (pr.forward != st.forward) {
                // Turning round: only where both directions are open.
                EXPECT_EQ(l.direction, rc::kDirBoth) << "U-turn on a one-way link";
                const bool midLink = st.from >= kUTurnEndMetres - 1e-6 && st.from <= l.length - kUTurnEndMetres + 1e-6;
                const bool atEnd = st.from < 1e-6 || st.from > l.length - 1e-6;
                EXPECT_TRUE(midLink || atEnd) << st.from << " of " << l.length;
                facts->midLinkUTurns += midLink ? 1 : 0;
                ++facts->turnsRound;
            }
            continue;
        }
        // Onto another link: the one before ends at the end it drives to, this
        // one starts at the end it drives from, at the same point.
        ASSERT_NEAR(pr.to, pr.forward ? pl.length : 0.0, 1e-6);
        ASSERT_NEAR(st.from, st.forward ? 0.0 : l.length, 1e-6);
        const tagGPOINT &leave = pr.forward ? pl.pts.back() : pl.pts.front();
        const tagGPOINT &enter = st.forward ? l.pts.front() : l.pts.back();
        EXPECT_TRUE(SamePoint(leave, enter));
        EXPECT_NE(pr.link, st.link) << "straight back at a node";
    }
}

// Every kind over many seeds: legal, 5-15 km, its kind's features.
TEST_F(TraceCityGraph, DrivesOfEveryKindAreLegal)
{
    constexpr uint32_t kSeeds = 12;
    for (const DriveKind kind : {DriveKind::Plain, DriveKind::Parallel, DriveKind::UTurn, DriveKind::Stops}) {
        for (uint32_t seed = 1; seed <= kSeeds; ++seed) {
            SCOPED_TRACE(std::string(driveKindName(kind)) + " seed " + std::to_string(seed));
            PlanOptions options;
            options.seed = seed;
            std::vector<DriveStep> steps;
            ASSERT_TRUE(planDrive(graph(), kind, options, &steps));
            DriveFacts facts;
            CheckLegal(graph(), steps, &facts);
            std::string why;
            EXPECT_TRUE(checkDrive(graph(), steps, &why)) << why;
            EXPECT_GE(facts.length, 5000.0 - 1e-6);
            EXPECT_LE(facts.length, 15000.0 + 1e-6);
            EXPECT_NEAR(driveLength(steps), facts.length, 1e-6);
            // Turning round only in U-turn drives, and there mid-link.
            if (kind == DriveKind::UTurn) {
                EXPECT_GE(facts.midLinkUTurns, 1);
                EXPECT_LE(facts.midLinkUTurns, 3);
                EXPECT_EQ(facts.turnsRound, facts.midLinkUTurns);
            } else {
                EXPECT_EQ(facts.turnsRound, 0);
            }
            if (kind == DriveKind::Stops) {
                EXPECT_GE(facts.stops, 3);
                EXPECT_LE(facts.stops, 5);
                for (double s : facts.stopSeconds) {
                    EXPECT_GE(s, kMinStopSeconds);
                    EXPECT_LE(s, kMaxStopSeconds);
                }
            } else {
                EXPECT_EQ(facts.stops, 0);
            }
            const std::vector<DriveStretch> stretches = parallelStretches(graph(), steps);
            if (kind == DriveKind::Parallel) {
                EXPECT_FALSE(stretches.empty());
            }
            for (const DriveStretch &s : stretches) EXPECT_GE(s.to - s.from, kParallelStretchMetres);
            // The same seed plans the same drive.
            std::vector<DriveStep> again;
            ASSERT_TRUE(planDrive(graph(), kind, options, &again));
            ASSERT_EQ(again.size(), steps.size());
            for (size_t k = 0; k < steps.size(); ++k) {
                EXPECT_EQ(again[k].link, steps[k].link);
                EXPECT_EQ(again[k].to, steps[k].to);
            }
        }
    }
}

// Parallel stretches, driven: at every fix in a stretch another road (not
// the drive's own link nor its neighbours in the drive) runs within 40 m
// and 15 degrees of the true heading (this file's brute force, a little
// slack for the spans' sampling).
TEST_F(TraceCityGraph, ParallelStretchesRunBesideAnotherRoad)
{
    size_t fixes = 0;
    for (uint32_t seed = 1; seed <= 4; ++seed) {
        PlanOptions options;
        options.seed = seed;
        std::vector<DriveStep> steps;
        ASSERT_TRUE(planDrive(graph(), DriveKind::Parallel, options, &steps));
        const std::vector<DriveStretch> stretches = parallelStretches(graph(), steps);
        ASSERT_FALSE(stretches.empty());
        // The drive metres and step of each true fix, from the steps.
        const std::vector<TruthFix> truth = driveSteps(graph(), steps, DriveOptions{});
        ASSERT_FALSE(truth.empty());
        std::vector<double> stepStart;
        double acc = 0;
        for (const DriveStep &st : steps) {
            stepStart.push_back(acc);
            acc += std::fabs(st.to - st.from);
        }
        size_t k = 0;
        for (const TruthFix &t : truth) {
            // The step this fix is on: the first later step of its link.
            while (k + 1 < steps.size() && steps[k].link != t.link) ++k;
            if (steps[k].link != t.link) break;
            const GraphLink &l = link(t.link);
            ASSERT_LT(ToLine(t.lon, t.lat, l.pts), 0.5);
            // Its drive metres: along its link from the step's start.
            double along = 0, best = 1e18, at = 0;
            for (size_t p = 0; p + 1 < l.pts.size(); ++p) {
                const double seg = graphDistance(l.pts[p], l.pts[p + 1]);
                const double e = ToSegment(t.lon, t.lat, l.pts[p], l.pts[p + 1]);
                if (e < best) {
                    best = e;
                    at = along + Metres(l.pts[p].x * 1e-6, l.pts[p].y * 1e-6, t.lon, t.lat);
                }
                along += seg;
            }
            const double s = stepStart[k] + std::fabs(at - steps[k].from);
            bool inside = false;
            for (const DriveStretch &r : stretches) inside = inside || (s > r.from + 6 && s < r.to - 6);
            if (!inside || t.speedKmh < 1.0) continue;
            std::set<int32_t> own{t.link};
            if (k > 0) own.insert(steps[k - 1].link);
            if (k + 1 < steps.size()) own.insert(steps[k + 1].link);
            const bool found =
                RoadAlongside(graph(), t.lon, t.lat, t.heading, own, kParallelMetres + 2.0, kParallelDegrees + 5.0);
            EXPECT_TRUE(found) << "seed " << seed << " at " << t.lon << "," << t.lat;
            ++fixes;
        }
    }
    EXPECT_GT(fixes, 60u);
}

// Driven fixes: on their link, 1 s apart, within the speed range, with
// bounded acceleration, moving as fast as they say, standing at stops.
TEST_F(TraceCityGraph, DrivenFixesFollowTheRoadsAtCitySpeeds)
{
    for (const DriveKind kind : {DriveKind::Plain, DriveKind::UTurn, DriveKind::Stops}) {
        for (uint32_t seed = 1; seed <= 3; ++seed) {
            SCOPED_TRACE(std::string(driveKindName(kind)) + " seed " + std::to_string(seed));
            PlanOptions plan;
            plan.seed = seed;
            std::vector<DriveStep> steps;
            ASSERT_TRUE(planDrive(graph(), kind, plan, &steps));
            DriveOptions options;
            options.seed = seed;
            options.startMs = 1000000;
            const std::vector<TruthFix> truth = driveSteps(graph(), steps, options);
            ASSERT_GT(truth.size(), 100u);
            EXPECT_EQ(truth.front().timeMs, 1000000);
            EXPECT_EQ(truth.front().speedKmh, 0.0);
            size_t cruising = 0, moving = 0;
            double driven = 0;
            std::vector<int> standingRuns;
            int run = 0;
            for (size_t i = 0; i < truth.size(); ++i) {
                const TruthFix &t = truth[i];
                ASSERT_GE(t.link, 0);
                EXPECT_LT(ToLine(t.lon, t.lat, link(t.link).pts), 0.5) << i;
                EXPECT_LE(t.speedKmh, options.maxKmh + 1e-6);
                EXPECT_GE(t.speedKmh, 0.0);
                if (t.speedKmh >= options.minKmh - 1e-6) ++cruising;
                if (t.speedKmh > 0.5) ++moving;
                if (i == 0) continue;
                const TruthFix &p = truth[i - 1];
                EXPECT_EQ(t.timeMs - p.timeMs, 1000);
                // At most braking or acceleration in a second (km/h).
                EXPECT_LE(t.speedKmh - p.speedKmh, kAccelerationMs2 * 3.6 + 1e-6);
                EXPECT_GE(t.speedKmh - p.speedKmh, -kBrakingMs2 * 3.6 - 1e-6);
                // Moved about the mean of the two speeds (a U-turn within the
                // second moves less).
                const double moved = Metres(p.lon, p.lat, t.lon, t.lat);
                EXPECT_LE(moved, (p.speedKmh + t.speedKmh) / 2 / 3.6 + 0.5) << i;
                driven += moved;
                if (t.speedKmh == 0.0 && p.speedKmh == 0.0) {
                    EXPECT_LT(moved, 1e-3);
                    ++run;
                } else if (run > 0) {
                    standingRuns.push_back(run);
                    run = 0;
                }
            }
            const double length = driveLength(steps);
            EXPECT_NEAR(driven, length, 0.02 * length);
            EXPECT_GT(cruising, moving / 2) << "mostly at 20-70 km/h";
            DriveFacts facts;
            CheckLegal(graph(), steps, &facts);
            std::vector<int> stops;
            for (int r : standingRuns) {
                if (r >= 5) stops.push_back(r);
            }
            ASSERT_EQ(stops.size(), facts.stopSeconds.size());
            // A stop of T seconds holds T or T + 1 standing fixes (the
            // sampling), that is one fewer standing seconds between them.
            for (size_t s = 0; s < stops.size(); ++s) EXPECT_NEAR(stops[s], facts.stopSeconds[s] - 1, 1.01);
            // After each mid-link U-turn the true direction changes on the same link.
            if (kind == DriveKind::UTurn) {
                int flips = 0;
                for (size_t i = 1; i < truth.size(); ++i) {
                    flips += truth[i].link == truth[i - 1].link && truth[i].forward != truth[i - 1].forward;
                }
                EXPECT_GE(flips, facts.midLinkUTurns);
            }
        }
    }
}

// ---- Driving hand-made roads ----------------------------------------------------------------

// A road of straight links going north (and east after a corner) near
// 57.7 N, with a chosen class.
class TraceHandRoads : public ::testing::Test {
protected:
    static constexpr int32_t kX = 11900000;
    static constexpr int32_t kY = 57700000;
    static int32_t North(double m) { return static_cast<int32_t>(std::lround(m / kUnitMetres)); }
    static int32_t East(double m)
    {
        return static_cast<int32_t>(std::lround(m / (kUnitMetres * std::cos(kY * 1e-6 * kPi / 180))));
    }
    int32_t add(std::vector<tagGPOINT> pts, uint8_t direction = rc::kDirBoth)
    {
        GraphLink l;
        l.id.u8LayerID = 4;
        l.id.unMeshID = 7;
        l.id.unObjectID = static_cast<uint32_t>(g_.links.size() + 1);
        l.pts = std::move(pts);
        l.direction = direction;
        l.lineClass = rc::kClassMinor;
        l.kind = rc::kKindRoad;
        for (size_t k = 0; k + 1 < l.pts.size(); ++k) l.length += graphDistance(l.pts[k], l.pts[k + 1]);
        g_.links.push_back(l);
        return static_cast<int32_t>(g_.links.size() - 1);
    }
    // Nodes joined as the loader joins them.
    void join()
    {
        std::map<std::pair<int32_t, int32_t>, int32_t> nodes;
        g_.nodeLinks.clear();
        for (size_t i = 0; i < g_.links.size(); ++i) {
            for (const bool first : {true, false}) {
                const tagGPOINT &p = first ? g_.links[i].pts.front() : g_.links[i].pts.back();
                auto [it, added] = nodes.try_emplace({p.x, p.y}, static_cast<int32_t>(nodes.size()));
                if (added) g_.nodeLinks.emplace_back();
                (first ? g_.links[i].from : g_.links[i].to) = it->second;
                auto &list = g_.nodeLinks[static_cast<size_t>(it->second)];
                if (std::find(list.begin(), list.end(), static_cast<int32_t>(i)) == list.end()) {
                    list.push_back(static_cast<int32_t>(i));
                }
            }
        }
        g_.indexIds();
    }
    // 36 km/h on every link (10 m/s): cruise fixed.
    static DriveOptions fixedSpeed()
    {
        DriveOptions o;
        o.minKmh = 36.0;
        o.maxKmh = 36.0;
        return o;
    }
    RoadGraph g_;
};

// A straight kilometre from standing to standing at 10 m/s takes
// 1000/10 + 10/(2 a) + 10/(2 b) seconds; a stop adds its seconds and
// another braking and start; the heading is north, then south backwards.
TEST_F(TraceHandRoads, StraightRoadTakesTheHandComputedTime)
{
    const int32_t road = add({{kX, kY, 0}, {kX, kY + North(400), 0}, {kX, kY + North(1000), 0}});
    join();
    const double length = g_.links[0].length;
    ASSERT_NEAR(length, 1000.0, 0.5);
    const double ramp = 10.0 / (2 * kAccelerationMs2) + 10.0 / (2 * kBrakingMs2);
    struct Case {
        const char *name;
        std::vector<DriveStep> steps;
        double seconds;   // hand-computed
        double heading;   // of the moving fixes
    };
    const std::vector<Case> cases = {
        {"forward", {{road, true, 0.0, length, 0.0}}, length / 10 + ramp, 0.0},
        {"backward", {{road, false, length, 0.0, 0.0}}, length / 10 + ramp, 180.0},
        {"stop of 20 s",
         {{road, true, 0.0, 500.0, 0.0}, {road, true, 500.0, 500.0, 20.0}, {road, true, 500.0, length, 0.0}},
         length / 10 + 2 * ramp + 20.0,
         0.0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::string why;
        ASSERT_TRUE(checkDrive(g_, c.steps, &why)) << why;
        const std::vector<TruthFix> truth = driveSteps(g_, c.steps, fixedSpeed());
        ASSERT_FALSE(truth.empty());
        EXPECT_NEAR(static_cast<double>(truth.size() - 1), c.seconds, 1.0);
        double top = 0;
        // On a straight road the metres driven are the distance from where
        // the drive starts.
        const tagGPOINT start = c.steps.front().forward ? g_.links[0].pts.front() : g_.links[0].pts.back();
        for (const TruthFix &t : truth) {
            top = std::max(top, t.speedKmh);
            EXPECT_EQ(t.link, road);
            EXPECT_NEAR(t.along, Metres(t.lon, t.lat, start.x * 1e-6, start.y * 1e-6), 0.5);
            if (t.speedKmh > 1.0) {
                EXPECT_NEAR(Angle(t.heading, c.heading), 0.0, 0.5);
            }
        }
        EXPECT_NEAR(top, 36.0, 1e-6);
        const TruthFix &last = truth.back();
        const tagGPOINT end = c.steps.back().forward ? g_.links[0].pts.back() : g_.links[0].pts.front();
        EXPECT_LT(Metres(last.lon, last.lat, end.x * 1e-6, end.y * 1e-6), 1.0);
        EXPECT_NEAR(last.along, driveLength(c.steps), 1.0);
    }
}

// Into a right-angle corner the car slows to the corner's speed; a U-turn
// mid-link brings it to walking pace, turns the heading round and brings it
// back along the same link (truth direction flipped).
TEST_F(TraceHandRoads, SlowsForCornersAndUTurns)
{
    const int32_t north = add({{kX, kY, 0}, {kX, kY + North(500), 0}});
    const int32_t east = add({{kX, kY + North(500), 0}, {kX + East(500), kY + North(500), 0}});
    join();
    const double len = g_.links[0].length;
    DriveOptions fast;
    fast.minKmh = 60;
    fast.maxKmh = 60;
    {
        const std::vector<DriveStep> steps = {{north, true, 0, len, 0}, {east, true, 0, g_.links[1].length, 0}};
        std::string why;
        ASSERT_TRUE(checkDrive(g_, steps, &why)) << why;
        const std::vector<TruthFix> truth = driveSteps(g_, steps, fast);
        double slowest = 100, top = 0;
        for (const TruthFix &t : truth) {
            const double toCorner = Metres(t.lon, t.lat, kX * 1e-6, (kY + North(500)) * 1e-6);
            if (toCorner < 15) slowest = std::min(slowest, t.speedKmh);
            top = std::max(top, t.speedKmh);
        }
        // 70 * (1 - 90/180)^1.5 = 24.7 km/h at the corner, a second's
        // acceleration of slack.
        EXPECT_LT(slowest, 24.8 + kAccelerationMs2 * 3.6);
        EXPECT_NEAR(top, 60.0, 1e-6);
    }
    {
        const std::vector<DriveStep> steps = {{north, true, 0, 300, 0}, {north, false, 300, 0, 0}};
        const std::vector<TruthFix> truth = driveSteps(g_, steps, fast);
        size_t turn = 0;
        for (size_t i = 1; i < truth.size(); ++i) {
            if (truth[i].forward != truth[i - 1].forward) turn = i;
        }
        ASSERT_GT(turn, 0u);
        EXPECT_LT(truth[turn].speedKmh, kTurnAroundKmh + kBrakingMs2 * 3.6);
        EXPECT_LT(Metres(truth[turn].lon, truth[turn].lat, kX * 1e-6, (kY + North(300)) * 1e-6), 10.0);
        EXPECT_NEAR(Angle(truth[turn - 3].heading, 0.0), 0.0, 0.5);
        EXPECT_NEAR(Angle(truth[turn + 3].heading, 180.0), 0.0, 0.5);
        EXPECT_LT(Metres(truth.back().lon, truth.back().lat, kX * 1e-6, kY * 1e-6), 1.0);
        // The way back counts on: 300 m out, then 300 m more back to the start.
        for (const TruthFix &t : truth) {
            const double fromStart = Metres(t.lon, t.lat, kX * 1e-6, kY * 1e-6);
            EXPECT_NEAR(t.along, t.forward ? fromStart : 600.0 - fromStart, 0.5);
        }
    }
}

// A grid of two-way streets (two blocks by two, 100 m) with a cul-de-sac
// and a one-way street out of it: the driving core is every state of the
// grid and none of the two dead ends; walks stay in the grid and never turn
// round.
TEST_F(TraceHandRoads, DrivesKeepToTheDrivingCore)
{
    auto at = [](int i, int j) { return tagGPOINT{kX + East(100.0 * i), kY + North(100.0 * j), 0}; };
    for (int j = 0; j < 3; ++j) {
        for (int i = 0; i < 2; ++i) add({at(i, j), at(i + 1, j)});
    }
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 2; ++j) add({at(i, j), at(i, j + 1)});
    }
    const int32_t grid = static_cast<int32_t>(g_.links.size());
    const int32_t culDeSac = add({at(2, 2), {kX + East(260), kY + North(260), 0}});
    const int32_t exit = add({at(0, 0), {kX - East(80), kY, 0}}, rc::kDirAlong);
    join();
    const std::vector<uint8_t> core = drivingCore(g_);
    ASSERT_EQ(core.size(), 2 * g_.links.size());
    for (int32_t l = 0; l < grid; ++l) {
        EXPECT_TRUE(core[static_cast<size_t>(drivingState(l, true))]) << l;
        EXPECT_TRUE(core[static_cast<size_t>(drivingState(l, false))]) << l;
    }
    for (const int32_t l : {culDeSac, exit}) {
        EXPECT_FALSE(core[static_cast<size_t>(drivingState(l, true))]) << l;
        EXPECT_FALSE(core[static_cast<size_t>(drivingState(l, false))]) << l;
    }
    for (uint32_t seed = 1; seed <= 20; ++seed) {
        PlanOptions options;
        options.minMetres = 500;
        options.maxMetres = 1500;
        options.seed = seed;
        std::vector<DriveStep> steps;
        ASSERT_TRUE(planDrive(g_, DriveKind::Plain, options, &steps));
        std::string why;
        EXPECT_TRUE(checkDrive(g_, steps, &why)) << why;
        for (size_t k = 0; k < steps.size(); ++k) {
            EXPECT_LT(steps[k].link, grid) << "seed " << seed;
            if (k > 0) {
                EXPECT_NE(steps[k].link, steps[k - 1].link) << "seed " << seed;
            }
        }
        EXPECT_GE(driveLength(steps), 500 - 1e-6);
        EXPECT_LE(driveLength(steps), 1500 + 1e-6);
    }
}

// A trip takes parking aisles and service roads only where it must: on a
// grid whose middle column is parking aisles and whose middle row is
// service roads (a third of the links each way), the walks drive them far
// less than their share of the network.
TEST_F(TraceHandRoads, TripsKeepToPublicRoads)
{
    auto at = [](int i, int j) { return tagGPOINT{kX + East(100.0 * i), kY + North(100.0 * j), 0}; };
    std::vector<int32_t> aisles, service;
    for (int j = 0; j < 3; ++j) {
        for (int i = 0; i < 2; ++i) {
            const int32_t l = add({at(i, j), at(i + 1, j)});
            if (j == 1) service.push_back(l);
        }
    }
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 2; ++j) {
            const int32_t l = add({at(i, j), at(i, j + 1)});
            if (i == 1) aisles.push_back(l);
        }
    }
    for (const int32_t l : aisles) {
        g_.links[static_cast<size_t>(l)].kind = rc::kKindParking;
        g_.links[static_cast<size_t>(l)].lineClass = rc::kClassService;
    }
    for (const int32_t l : service) g_.links[static_cast<size_t>(l)].lineClass = rc::kClassService;
    join();
    double total = 0.0, onAisles = 0.0, onService = 0.0;
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        PlanOptions options;
        options.minMetres = 1000;
        options.maxMetres = 3000;
        options.seed = seed;
        std::vector<DriveStep> steps;
        ASSERT_TRUE(planDrive(g_, DriveKind::Plain, options, &steps));
        for (const DriveStep &s : steps) {
            const double m = std::fabs(s.to - s.from);
            total += m;
            if (std::count(aisles.begin(), aisles.end(), s.link) > 0) onAisles += m;
            if (std::count(service.begin(), service.end(), s.link) > 0) onService += m;
        }
    }
    ASSERT_GT(total, 0.0);
    // Each kind holds 2 of the 12 links; an indifferent walk would drive
    // about a sixth of its metres on each.
    EXPECT_LT(onAisles / total, 1.0 / 6 / 3);
    EXPECT_LT(onService / total, 1.0 / 6 / 1.5);
}

// checkDrive refuses what breaks the rules.
TEST_F(TraceHandRoads, CheckDriveRefusesIllegalDrives)
{
    const int32_t a = add({{kX, kY, 0}, {kX, kY + North(200), 0}});
    const int32_t oneWay = add({{kX, kY + North(200), 0}, {kX, kY + North(400), 0}}, rc::kDirAlong);
    const int32_t apart = add({{kX + East(50), kY, 0}, {kX + East(50), kY + North(200), 0}});
    join();
    const double la = g_.links[0].length, lo = g_.links[1].length;
    struct Case {
        const char *name;
        std::vector<DriveStep> steps;
        bool legal;
    };
    const std::vector<Case> cases = {
        {"along a one-way road", {{a, true, 0, la, 0}, {oneWay, true, 0, lo, 0}}, true},
        {"against a one-way road", {{oneWay, false, lo, 0, 0}, {a, false, la, 0, 0}}, false},
        {"U-turn on a two-way road", {{a, true, 0, 100, 0}, {a, false, 100, 0, 0}}, true},
        {"U-turn on a one-way road", {{oneWay, true, 0, 100, 0}, {oneWay, false, 100, 0, 0}}, false},
        {"links that do not meet", {{a, true, 0, la, 0}, {apart, true, 0, 100, 0}}, false},
        {"leaving mid-link", {{a, true, 0, 100, 0}, {oneWay, true, 0, lo, 0}}, false},
        {"no such link", {{7, true, 0, 10, 0}}, false},
        {"beyond the link's end", {{a, true, 0, la + 5, 0}}, false},
        {"a stop that moves", {{a, true, 0, 50, 10}}, false},
        {"turning round at the end of a two-way road", {{a, true, 0, la, 0}, {a, false, la, 0, 0}}, true},
        {"turning round at the end of a one-way road", {{oneWay, true, 0, lo, 0}, {oneWay, false, lo, 0, 0}}, false},
    };
    for (const Case &c : cases) {
        std::string why;
        EXPECT_EQ(checkDrive(g_, c.steps, &why), c.legal) << c.name << ": " << why;
    }
}

// ---- Noise ----------------------------------------------------------------------------

// Position, course and speed noise have the asked spread around the truth
// (means near 0, sigmas within 10 %); a standing car keeps its last course;
// the seed decides the noise.
TEST(TraceNoise, SpreadsAsAsked)
{
    std::vector<TruthFix> truth(20000);
    for (size_t i = 0; i < truth.size(); ++i) {
        truth[i].timeMs = static_cast<int64_t>(i) * 1000;
        truth[i].lon = 11.9 + 1e-5 * static_cast<double>(i % 100);
        truth[i].lat = 57.7;
        truth[i].heading = 350.0;  // the course wraps past north
        truth[i].speedKmh = 40.0;
    }
    for (const double sigma : {5.0, 15.0}) {
        SCOPED_TRACE(sigma);
        NoiseOptions options;
        options.sigmaM = sigma;
        options.seed = 11;
        const std::vector<NmeaFix> fixes = noisyFixes(truth, options);
        ASSERT_EQ(fixes.size(), truth.size());
        double se = 0, sn = 0, se2 = 0, sn2 = 0, sc = 0, sc2 = 0, sv = 0, sv2 = 0;
        for (size_t i = 0; i < fixes.size(); ++i) {
            const Xy d = Offset(truth[i].lon, truth[i].lat, fixes[i].lon, fixes[i].lat);
            se += d.x;
            sn += d.y;
            se2 += d.x * d.x;
            sn2 += d.y * d.y;
            double c = fixes[i].course - truth[i].heading;
            c = std::remainder(c, 360.0);
            sc += c;
            sc2 += c * c;
            const double v = fixes[i].speedKmh - truth[i].speedKmh;
            sv += v;
            sv2 += v * v;
            EXPECT_GE(fixes[i].course, 0.0);
            EXPECT_LT(fixes[i].course, 360.0);
            EXPECT_EQ(fixes[i].status, 'A');
            EXPECT_EQ(fixes[i].timeMs, truth[i].timeMs);
        }
        const double n = static_cast<double>(fixes.size());
        // Means within 4 standard errors, sigmas within 10 %.
        EXPECT_NEAR(se / n, 0.0, 4 * sigma / std::sqrt(n));
        EXPECT_NEAR(sn / n, 0.0, 4 * sigma / std::sqrt(n));
        EXPECT_NEAR(std::sqrt(se2 / n), sigma, 0.1 * sigma);
        EXPECT_NEAR(std::sqrt(sn2 / n), sigma, 0.1 * sigma);
        EXPECT_NEAR(sc / n, 0.0, 4 * 3.0 / std::sqrt(n));
        EXPECT_NEAR(std::sqrt(sc2 / n), 3.0, 0.3);
        EXPECT_NEAR(sv / n, 0.0, 4 * 1.0 / std::sqrt(n));
        EXPECT_NEAR(std::sqrt(sv2 / n), 1.0, 0.1);
        // A plausible constellation: satellites in view, eight used.
        int used = 0;
        for (const NmeaSatellite &s : fixes[0].satellites) {
            used += s.used;
            EXPECT_GE(s.elevation, 0);
            EXPECT_LE(s.elevation, 90);
        }
        EXPECT_EQ(used, 8);
        EXPECT_GE(fixes[0].satellites.size(), 8u);
    }
    // Standing: the course of the last moving fix, speed never below 0.
    std::vector<TruthFix> stand(50, truth[0]);
    for (size_t i = 0; i < stand.size(); ++i) {
        stand[i].timeMs = static_cast<int64_t>(i) * 1000;
        stand[i].heading = i < 10 ? 90.0 : 200.0;
        stand[i].speedKmh = i < 10 ? 30.0 : 0.0;
    }
    const std::vector<NmeaFix> standing = noisyFixes(stand, NoiseOptions{});
    for (size_t i = 10; i < standing.size(); ++i) {
        EXPECT_EQ(standing[i].course, standing[9].course);
        EXPECT_GE(standing[i].speedKmh, 0.0);
    }
    NoiseOptions other;
    other.seed = 12;
    EXPECT_EQ(noisyFixes(stand, NoiseOptions{})[0].lat, standing[0].lat);
    EXPECT_NE(noisyFixes(stand, other)[0].lat, standing[0].lat);
}

// ---- Truth file -----------------------------------------------------------------------

TEST(TraceTruthFile, RoundTripsAndRefusesOtherLines)
{
    RoadGraph g;
    GraphLink l;
    l.id = {4, 0, 156, 4, 201326893};
    l.pts = {{11900000, 57700000, 0}, {11900100, 57700000, 0}};
    g.links.push_back(l);
    l.id = {4, 1, 65535, 4294967295u, 7};
    g.links.push_back(l);
    std::vector<TruthFix> truth = {{1391169600000, 11.9009792, 57.6789369, 0, 0, 0, true},
                                   {1391169601000, -0.0000001, -33.5, 0, 0, 1, false},
                                   {1391169602000, 179.9999999, 89.9, 0, 0, 0, false}};
    const fs::path dir = fs::temp_directory_path() / ("tracegen-truth-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::string path = (dir / "t.truth").string();
    ASSERT_TRUE(writeTruthFile(path, g, truth));
    const std::string text = ReadAll(path);
    EXPECT_EQ(text.substr(0, text.find('\n')), "1391169600000 11.9009792 57.6789369 156.4.0.4.201326893 1");
    std::vector<TruthFix> back;
    std::vector<tagGVAEOBJECTID> ids;
    ASSERT_TRUE(readTruthFile(path, &back, &ids));
    ASSERT_EQ(back.size(), truth.size());
    ASSERT_EQ(ids.size(), truth.size());
    for (size_t i = 0; i < truth.size(); ++i) {
        EXPECT_EQ(back[i].timeMs, truth[i].timeMs);
        EXPECT_NEAR(back[i].lon, truth[i].lon, 1e-9);
        EXPECT_NEAR(back[i].lat, truth[i].lat, 1e-9);
        EXPECT_EQ(back[i].forward, truth[i].forward);
        EXPECT_TRUE(SameId(ids[i], g.links[static_cast<size_t>(truth[i].link)].id)) << i;
        EXPECT_EQ(g.find(ids[i]), truth[i].link);
    }
    // A fix on no link of the graph is not written.
    truth[1].link = 5;
    EXPECT_FALSE(writeTruthFile((dir / "bad.truth").string(), g, truth));

    const std::vector<std::string> broken = {
        "1391169600000 11.9009792 57.6789369 156.4.0.4.201326893",       // no direction
        "1391169600000 11.9009792 57.6789369 156.4.0.4 1",               // short id
        "1391169600000 11.9009792 57.6789369 156.4.0.4.201326893 2",     // direction 2
        "1391169600000 11.9009792 57.6789369 70000.4.0.4.201326893 1",   // area beyond 16 bits
        "1391169600000 11.9009792 57.6789369 156.300.0.4.201326893 1",   // layer beyond 8 bits
        "1391169600000 191.0 57.6789369 156.4.0.4.201326893 1",          // longitude
        "1391169600000 11.9009792 57.6789369 156.4.0.4.201326893 1 x",   // trailing text
        "x 11.9009792 57.6789369 156.4.0.4.201326893 1",                 // time
    };
    for (const std::string &line : broken) {
        std::ofstream(dir / "broken.truth") << "1391169600000 11.9 57.6 1.4.0.4.5 1\n" << line << "\n";
        EXPECT_FALSE(readTruthFile((dir / "broken.truth").string(), &back, &ids)) << line;
        EXPECT_TRUE(back.empty());
    }
    EXPECT_FALSE(readTruthFile((dir / "missing.truth").string(), &back, &ids));
    std::error_code ignored;
    fs::remove_all(dir, ignored);
}

// ---- The command ----------------------------------------------------------------------

class TraceGenCommand : public TraceCityGraph {
protected:
    void SetUp() override
    {
        TraceCityGraph::SetUp();
        dir_ = fs::temp_directory_path() / ("trace-gen-test-" + std::to_string(::getpid()));
        fs::create_directories(dir_);
    }
    void TearDown() override
    {
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }
    Outcome run(const std::vector<std::string> &args) { return RunCommand(TRACE_GEN_EXE, args, dir_); }

    // The sentences of a log: every one well formed with a valid checksum;
    // the RMC sentences' times and positions.
    struct Rmc {
        std::string time;
        double lon;
        double lat;
    };
    static std::vector<Rmc> readLog(const std::string &text, std::map<std::string, int> *counts)
    {
        std::vector<Rmc> out;
        size_t at = 0;
        while (at < text.size()) {
            const size_t end = text.find("\r\n", at);
            EXPECT_NE(end, std::string::npos);
            if (end == std::string::npos) break;
            const std::string sentence = text.substr(at, end - at);
            at = end + 2;
            const size_t star = sentence.rfind('*');
            EXPECT_EQ(sentence[0], '$');
            EXPECT_EQ(star + 3, sentence.size()) << sentence;
            if (sentence[0] != '$' || star + 3 != sentence.size()) continue;
            const std::string body = sentence.substr(1, star - 1);
            EXPECT_EQ(sentence.substr(star + 1), nmeaChecksum(body)) << sentence;
            const std::string type = body.substr(0, 5);
            ++(*counts)[type];
            if (type != "GPRMC") continue;
            std::vector<std::string> f;
            std::stringstream s(body);
            for (std::string field; std::getline(s, field, ',');) f.push_back(field);
            EXPECT_GE(f.size(), 10u);
            if (f.size() < 10) continue;
            EXPECT_EQ(f[2], "A");
            const double lat = std::stod(f[3].substr(0, 2)) + std::stod(f[3].substr(2)) / 60.0;
            const double lon = std::stod(f[5].substr(0, 3)) + std::stod(f[5].substr(3)) / 60.0;
            out.push_back({f[1], f[6] == "W" ? -lon : lon, f[4] == "S" ? -lat : lat});
        }
        return out;
    }

    fs::path dir_;
};

// The command end to end: the log's sentences are well formed, one RMC per
// truth line at its time, near its position; the truth's links are the
// graph's and its fixes lie on them; a seed writes the same files again.
TEST_F(TraceGenCommand, WritesLogAndTruth)
{
    // The kinds' drives are the library's (tested above); here the
    // command's plumbing of two of them.
    for (const char *kind : {"plain", "stops"}) {
        SCOPED_TRACE(kind);
        const std::string prefix = (dir_ / kind).string();
        const Outcome r =
            run({"--data", NAVI_CITY_DATA, "--kind", kind, "--seed", "5", "--sigma", "15", "--out", prefix});
        ASSERT_EQ(r.exit, 0) << r.err;
        unsigned long long metres = 0;
        size_t count = 0;
        char name[16] = "";
        ASSERT_EQ(std::sscanf(r.out.c_str(), "trace %15s %llu %zu", name, &metres, &count), 3) << r.out;
        EXPECT_STREQ(name, kind);
        EXPECT_GE(metres, 5000u);
        EXPECT_LE(metres, 15000u);
        std::vector<TruthFix> truth;
        std::vector<tagGVAEOBJECTID> ids;
        ASSERT_TRUE(readTruthFile(prefix + ".truth", &truth, &ids));
        ASSERT_EQ(truth.size(), count);
        std::map<std::string, int> counts;
        const std::vector<Rmc> rmc = readLog(ReadAll(prefix + ".nmea"), &counts);
        ASSERT_EQ(rmc.size(), truth.size());
        EXPECT_EQ(counts["GPGGA"], static_cast<int>(truth.size()));
        EXPECT_EQ(counts["GPGSA"], static_cast<int>(truth.size()));
        EXPECT_GE(counts["GPGSV"], static_cast<int>(truth.size()));
        double far = 0;
        for (size_t i = 0; i < truth.size(); ++i) {
            EXPECT_EQ(rmc[i].time, nmeaTime(truth[i].timeMs)) << i;
            far = std::max(far, Metres(truth[i].lon, truth[i].lat, rmc[i].lon, rmc[i].lat));
            const int32_t l = graph().find(ids[i]);
            ASSERT_GE(l, 0);
            EXPECT_LT(ToLine(truth[i].lon, truth[i].lat, link(l).pts), 0.5);
        }
        EXPECT_EQ(truth.front().timeMs, nmeaEpochMs(2014, 1, 31, 12, 0, 0));
        // Sigma 15 m per axis: no fix 6 sigma off, some well past 1 sigma.
        EXPECT_LT(far, 6 * 15.0 * std::sqrt(2.0));
        EXPECT_GT(far, 15.0);
        if (std::string(kind) == "plain") {
            const Outcome again =
                run({"--data", NAVI_CITY_DATA, "--kind", kind, "--seed", "5", "--sigma", "15", "--out", prefix + "2"});
            ASSERT_EQ(again.exit, 0) << again.err;
            EXPECT_EQ(ReadAll(prefix + ".nmea"), ReadAll(prefix + "2.nmea"));
            EXPECT_EQ(ReadAll(prefix + ".truth"), ReadAll(prefix + "2.truth"));
        }
    }
}

// The command line: every option once with a value, the required ones,
// one of --kind and --geojson, numbers in range.
TEST(TraceGenArgs, ParsesAndRefuses)
{
    TraceGenArgs a;
    std::string why;
    ASSERT_TRUE(parseTraceGenArgs({"--data", "d", "--kind", "uturn", "--seed", "4294967295", "--sigma", "15",
                                   "--out", "p"},
                                  &a, &why))
        << why;
    EXPECT_EQ(a.data, "d");
    EXPECT_EQ(a.out, "p");
    EXPECT_FALSE(a.fromLine);
    EXPECT_EQ(a.kind, DriveKind::UTurn);
    EXPECT_EQ(a.seed, 4294967295u);
    EXPECT_EQ(a.sigma, 15.0);
    ASSERT_TRUE(parseTraceGenArgs({"--out", "p", "--geojson", "r.json", "--data", "d"}, &a, &why)) << why;
    EXPECT_TRUE(a.fromLine);
    EXPECT_EQ(a.geojson, "r.json");
    EXPECT_EQ(a.seed, 1u);
    EXPECT_EQ(a.sigma, 5.0);
    for (const char *kind : {"plain", "parallel", "uturn", "stops"}) {
        ASSERT_TRUE(parseTraceGenArgs({"--data", "d", "--kind", kind, "--out", "p"}, &a, &why)) << why;
        EXPECT_STREQ(driveKindName(a.kind), kind);
    }

    struct Case {
        std::vector<std::string> args;
        const char *says;
    };
    const std::vector<Case> cases = {
        {{}, "--data is required"},
        {{"--data", "d", "--kind", "plain"}, "--out is required"},
        {{"--data", "d", "--out", "p"}, "either --kind or --geojson"},
        {{"--data", "d", "--kind", "plain", "--geojson", "r", "--out", "p"}, "either --kind or --geojson"},
        {{"--data", "d", "--kind", "zigzag", "--out", "p"}, "unknown kind"},
        {{"--data", "d", "--kind", "plain", "--seed", "-1", "--out", "p"}, "--seed"},
        {{"--data", "d", "--kind", "plain", "--seed", "4294967296", "--out", "p"}, "--seed"},
        {{"--data", "d", "--kind", "plain", "--seed", "12x", "--out", "p"}, "--seed"},
        {{"--data", "d", "--kind", "plain", "--sigma", "abc", "--out", "p"}, "--sigma"},
        {{"--data", "d", "--kind", "plain", "--sigma", "-3", "--out", "p"}, "--sigma"},
        {{"--data", "d", "--kind", "plain", "--sigma", "nan", "--out", "p"}, "--sigma"},
        {{"--data", "d", "--kind", "plain", "--sigma", "1001", "--out", "p"}, "--sigma"},
        {{"--data", "d", "--kind", "plain", "--out"}, "--out needs a value"},
        {{"--data", "", "--kind", "plain", "--out", "p"}, "empty --data"},
        {{"--data", "d", "--data", "e", "--kind", "plain", "--out", "p"}, "--data given twice"},
        {{"--data", "d", "--kind", "plain", "--seed", "1", "--seed", "2", "--out", "p"}, "--seed given twice"},
        {{"--data", "d", "--kind", "plain", "--out", "p", "--frobnicate", "1"}, "unknown argument"},
    };
    for (const Case &c : cases) {
        std::string line;
        for (const std::string &arg : c.args) line += arg + " ";
        EXPECT_FALSE(parseTraceGenArgs(c.args, &a, &why)) << line;
        EXPECT_NE(why.find(c.says), std::string::npos) << line << ": " << why;
    }
}

// As a process: a bad argument exits 2 with the usage; missing data or
// files exit 1 with a message; nothing is printed or written then.
TEST_F(TraceGenCommand, RefusesBadArgumentsAndMissingData)
{
    const std::string out = (dir_ / "x").string();
    const std::string data = NAVI_CITY_DATA;
    struct Case {
        std::vector<std::string> args;
        int exit;
        const char *says;
    };
    const std::vector<Case> cases = {
        {{"--data", data, "--kind", "zigzag", "--out", out}, 2, "usage: trace-gen"},
        {{"--data", (dir_ / "nowhere").string(), "--kind", "plain", "--out", out}, 1, "not a folder"},
        {{"--data", dir_.string(), "--kind", "plain", "--out", out}, 1, "not a map database"},
        {{"--data", data, "--geojson", (dir_ / "none.geojson").string(), "--out", out}, 1, "cannot be read"},
        {{"--data", data, "--kind", "plain", "--out", (dir_ / "no" / "such" / "x").string()}, 1, "cannot be written"},
    };
    for (const Case &c : cases) {
        std::string line;
        for (const std::string &a : c.args) line += a + " ";
        SCOPED_TRACE(line);
        const Outcome r = run(c.args);
        EXPECT_EQ(r.exit, c.exit) << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_TRUE(r.out.empty()) << r.out;
    }
    EXPECT_FALSE(fs::exists(out + ".nmea"));
}

// A route of navi-route --geojson driven: the truth follows the route's
// line, starts and ends at its ends, on the links that hold it; a line that
// leaves the roads is refused with the point named.
TEST_F(TraceGenCommand, DrivesARouteOfNaviRoute)
{
    // Two points on drivable links some kilometres apart.
    const GraphLink *from = nullptr, *to = nullptr;
    for (const GraphLink &l : graph().links) {
        if (l.length < 100 || l.direction != rc::kDirBoth) continue;
        if (from == nullptr) {
            from = &l;
        } else if (Metres(from->pts[0].x * 1e-6, from->pts[0].y * 1e-6, l.pts[0].x * 1e-6, l.pts[0].y * 1e-6) > 3000) {
            to = &l;
            break;
        }
    }
    ASSERT_NE(to, nullptr);
    auto lonLat = [](const tagGPOINT &p) {
        char text[64];
        std::snprintf(text, sizeof text, "%.7f,%.7f", p.x * 1e-6, p.y * 1e-6);
        return std::string(text);
    };
    const fs::path json = dir_ / "route.geojson";
    const Outcome route = RunCommand(NAVI_ROUTE_EXE,
                              {"--data", NAVI_CITY_DATA, "--from", lonLat(from->pts[from->pts.size() / 2]), "--to",
                               lonLat(to->pts[to->pts.size() / 2]), "--geojson", json.string()},
                              dir_);
    ASSERT_EQ(route.exit, 0) << route.err;
    std::vector<tagGPOINT> line;
    std::string error;
    ASSERT_TRUE(readGeoJsonLine(json.string(), &line, &error)) << error;
    ASSERT_GE(line.size(), 2u);

    const std::string prefix = (dir_ / "route").string();
    const Outcome r = run({"--data", NAVI_CITY_DATA, "--geojson", json.string(), "--sigma", "5", "--out", prefix});
    ASSERT_EQ(r.exit, 0) << r.err;
    std::vector<TruthFix> truth;
    std::vector<tagGVAEOBJECTID> ids;
    ASSERT_TRUE(readTruthFile(prefix + ".truth", &truth, &ids));
    ASSERT_GT(truth.size(), 10u);
    double lineLength = 0;
    for (size_t i = 0; i + 1 < line.size(); ++i) {
        lineLength += Metres(line[i].x * 1e-6, line[i].y * 1e-6, line[i + 1].x * 1e-6, line[i + 1].y * 1e-6);
    }
    unsigned long long metres = 0;
    ASSERT_EQ(std::sscanf(r.out.c_str(), "trace route %llu", &metres), 1) << r.out;
    EXPECT_NEAR(static_cast<double>(metres), lineLength, 0.01 * lineLength + 2);
    for (size_t i = 0; i < truth.size(); ++i) {
        EXPECT_LT(ToLine(truth[i].lon, truth[i].lat, line), 0.5) << i;
        const int32_t l = graph().find(ids[i]);
        ASSERT_GE(l, 0);
        EXPECT_LT(ToLine(truth[i].lon, truth[i].lat, link(l).pts), 0.5) << i;
    }
    EXPECT_LT(Metres(truth.front().lon, truth.front().lat, line.front().x * 1e-6, line.front().y * 1e-6), 1.0);
    EXPECT_LT(Metres(truth.back().lon, truth.back().lat, line.back().x * 1e-6, line.back().y * 1e-6), 1.0);

    // Its steps: a legal drive as long as the line; the same line with one
    // point moved 30 m off its road is refused, naming the point before.
    std::vector<DriveStep> steps;
    ASSERT_TRUE(stepsAlongLine(graph(), line, &steps, &error)) << error;
    std::string why;
    EXPECT_TRUE(checkDrive(graph(), steps, &why)) << why;
    EXPECT_NEAR(driveLength(steps), lineLength, 0.01 * lineLength + 2);
    ASSERT_GE(line.size(), 4u);
    std::vector<tagGPOINT> off = line;
    const size_t moved = off.size() / 2;
    off[moved].y += static_cast<int32_t>(std::lround(30 / kUnitMetres));
    EXPECT_FALSE(stepsAlongLine(graph(), off, &steps, &error));
    EXPECT_NE(error.find("point " + std::to_string(moved - 1)), std::string::npos) << error;
}

// A planned drive's own line comes back as the same steps.
TEST_F(TraceCityGraph, StepsOfALineAreThePlannedSteps)
{
    for (uint32_t seed = 1; seed <= 3; ++seed) {
        PlanOptions options;
        options.seed = seed;
        std::vector<DriveStep> steps;
        ASSERT_TRUE(planDrive(graph(), DriveKind::Plain, options, &steps));
        // The drive's points: whole links' shape points, the ends cut at
        // their first and last shape point inside the drive.
        steps.front().from = steps.front().forward ? 0.0 : link(steps.front().link).length;
        steps.back().to = steps.back().forward ? link(steps.back().link).length : 0.0;
        std::vector<tagGPOINT> line;
        for (const DriveStep &st : steps) {
            std::vector<tagGPOINT> pts = link(st.link).pts;
            if (!st.forward) std::reverse(pts.begin(), pts.end());
            for (const tagGPOINT &p : pts) {
                if (line.empty() || !SamePoint(line.back(), p)) line.push_back(p);
            }
        }
        std::vector<DriveStep> back;
        std::string error;
        ASSERT_TRUE(stepsAlongLine(graph(), line, &back, &error)) << error;
        ASSERT_EQ(back.size(), steps.size()) << "seed " << seed;
        for (size_t k = 0; k < steps.size(); ++k) {
            EXPECT_EQ(back[k].link, steps[k].link);
            EXPECT_EQ(back[k].forward, steps[k].forward);
            EXPECT_NEAR(back[k].from, steps[k].from, 1e-6);
            EXPECT_NEAR(back[k].to, steps[k].to, 1e-6);
        }
    }
}

}  // namespace
