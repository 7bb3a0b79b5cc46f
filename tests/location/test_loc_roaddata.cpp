// The positioning kernel's road data on the build tree's sample city
// (navi-data/data/, written by the navi-city target): at points walked over
// the drivable network the road data holds every drivable road within 500 m
// that the city builder wrote (against a scan of the city's 2D meshes), with
// the codes the source's tags give (one-way streets, tunnels, roundabouts,
// bridges, footways); relations name exactly the roads one can drive on to
// from each road's end (against a geometric computation over the scan); the
// data follows the car in steps of 100 m; and a noise-free drive along the
// city's streets is reckoned one second ahead within 15 m.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cmath>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "Engine/data/dbl.h"
#include "Engine/data/m2dl_loader.h"
#include "Engine/data/roadcodes.h"
#include "Engine/location/cm_geo.h"
#include "Engine/location/cm_kernel.h"
#include "Engine/location/loc_kernel.h"
#include "Engine/location/loc_match.h"
#include "Engine/location/sg_sign.h"
#include "Engine/frame/base/gstring.h"
#include "tests/fakes/fake_recorder.h"
#include "tests/location/kernel_feed.h"
#include "tests/location/kernel_restart.h"
#include "tests/support/city_lines.h"
#include "tests/support/map_data.h"
#include "tests/support/source_lines.h"

namespace rc = navi::roadcodes;
using namespace navi::loctest;

namespace {

constexpr const char *kSource = NAVI_SOURCE_DIR "/data/osm/gothenburg-west-roads.geojson.gz";
// Level-4 meshes of the city and the rectangle that covers it.
constexpr int32_t kRoadScale = 100;
const tagGRECT kCityRect{11800000, 57800000, 12000000, 57600000};
// Central Gothenburg: the densest streets of the sample.
constexpr int32_t kCentreX = 11966000;
constexpr int32_t kCentreY = 57706000;
// Roads this close to a walk point must be held (the query takes 500 m; the
// margin covers the difference of the two distance models).
constexpr double kMustHold = 490.0;

constexpr double kPi = 3.14159265358979323846;
constexpr double kMetresPerDegree = kPi / 180 * 6371000.0;

// Distance in metres from p to segment a-b, on a local flat earth.
double segmentDistance(double px, double py, double ax, double ay, double bx, double by) {
    const double c = std::cos(py * 1e-6 * kPi / 180);
    const double dx = (bx - ax) * c, dy = by - ay;
    const double qx = (px - ax) * c, qy = py - ay;
    const double len = dx * dx + dy * dy;
    const double t = len > 0 ? std::clamp((qx * dx + qy * dy) / len, 0.0, 1.0) : 0.0;
    const double ex = qx - t * dx, ey = qy - t * dy;
    return std::sqrt(ex * ex + ey * ey) * 1e-6 * kMetresPerDegree;
}

// ---- The city's roads, scanned mesh by mesh -------------------------------------------

struct Road : navi::test::CityLine {
    uint8_t direction() const { return rc::flagsDirection(flags); }
    uint8_t form() const { return rc::flagsForm(flags); }
    double distanceTo(int32_t x, int32_t y) const {
        double best = 1e18;
        for (size_t i = 0; i + 1 < pts.size(); ++i) {
            best = std::min(best, segmentDistance(x, y, pts[i].x, pts[i].y, pts[i + 1].x, pts[i + 1].y));
        }
        if (pts.size() == 1) best = segmentDistance(x, y, pts[0].x, pts[0].y, pts[0].x, pts[0].y);
        return best;
    }
};

uint64_t idKey(const tagGVAEOBJECTID &id) {
    return (static_cast<uint64_t>(id.unMeshID) << 32) ^ id.unObjectID ^ (static_cast<uint64_t>(id.u16AdareaID) << 48);
}

std::vector<Road> scanRoads(void *handle) {
    std::vector<Road> out;
    for (navi::test::CityLine &line : navi::test::readCityLines(handle, kRoadScale, kCityRect)) {
        Road r;
        static_cast<navi::test::CityLine &>(r) = std::move(line);
        out.push_back(std::move(r));
    }
    return out;
}

// ---- The source's tags (OSM conventions, written here) --------------------------------

const std::set<std::string> kDrivableKinds = {"motorway",     "trunk",          "primary",       "secondary",
                                              "tertiary",     "unclassified",   "residential",   "living_street",
                                              "road",         "service",        "motorway_link", "trunk_link",
                                              "primary_link", "secondary_link", "tertiary_link"};
const std::set<std::string> kFootKinds = {"footway", "path", "pedestrian", "steps", "cycleway", "bridleway"};

struct Way : navi::test::SourceLine {
    bool drivable() const {
        const std::string mv = tag("motor_vehicle");
        const std::string access = mv.empty() ? tag("access") : mv;
        return kDrivableKinds.count(tag("highway")) && tag("area") != "yes" && access != "no" && access != "private" &&
               tag("construction") != "yes";
    }
    bool roundabout() const { return drivable() && tag("junction") == "roundabout"; }
    bool oneway() const {
        if (!drivable()) return false;
        const std::string o = tag("oneway");
        if (o == "yes" || o == "true" || o == "1" || o == "-1" || o == "reverse") return true;
        if (o == "no" || o == "false" || o == "0") return false;
        return tag("junction") == "roundabout" || tag("highway") == "motorway" || tag("highway") == "motorway_link";
    }
    bool tunnel() const { return !tag("tunnel").empty() && tag("tunnel") != "no"; }
    bool bridge() const { return !tag("bridge").empty() && tag("bridge") != "no"; }
    bool foot() const { return kFootKinds.count(tag("highway")) > 0; }
};

// Source segments in cells of a thousandth of a degree.
class WayGrid {
public:
    explicit WayGrid(const std::vector<Way> &ways) : ways_(ways) {
        for (size_t w = 0; w < ways.size(); ++w) {
            const auto &p = ways[w].pts;
            for (size_t s = 0; s + 1 < p.size(); ++s) {
                for (int64_t cx = cell(std::min(p[s].first, p[s + 1].first));
                     cx <= cell(std::max(p[s].first, p[s + 1].first)); ++cx) {
                    for (int64_t cy = cell(std::min(p[s].second, p[s + 1].second));
                         cy <= cell(std::max(p[s].second, p[s + 1].second)); ++cy) {
                        cells_[(cx << 32) ^ cy].push_back({w, s});
                    }
                }
            }
        }
    }
    // The ways with a segment within d metres of (lon, lat) in 1e-6 degree.
    std::vector<const Way *> near(int32_t x, int32_t y, double d) const {
        std::vector<const Way *> out;
        auto it = cells_.find((cell(x * 1e-6) << 32) ^ cell(y * 1e-6));
        if (it == cells_.end()) return out;
        for (const auto &[w, s] : it->second) {
            const auto &p = ways_[w].pts;
            if (segmentDistance(x, y, p[s].first * 1e6, p[s].second * 1e6, p[s + 1].first * 1e6,
                                p[s + 1].second * 1e6) <= d &&
                std::find(out.begin(), out.end(), &ways_[w]) == out.end()) {
                out.push_back(&ways_[w]);
            }
        }
        return out;
    }

private:
    static int64_t cell(double v) { return static_cast<int64_t>(std::floor(v * 1000)); }
    const std::vector<Way> &ways_;
    std::unordered_map<int64_t, std::vector<std::pair<size_t, size_t>>> cells_;
};

// ---- Fixture ------------------------------------------------------------------------------

class CityRoadData : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        std::string error;
        ASSERT_TRUE(navi::test::openMapData(NAVI_CITY_DATA, &error)) << error;
        void *handle = m2dl_CreateAssociationID();
        ASSERT_NE(handle, nullptr);
        roads_ = new std::vector<Road>(scanRoads(handle));
        m2dl_ReleaseAssociationID(handle);
        ASSERT_GT(roads_->size(), 10000u);
    }
    static void TearDownTestSuite() {
        delete roads_;
        roads_ = nullptr;
        delete ways_;
        ways_ = nullptr;
        navi::test::closeMapData();
    }
    void SetUp() override {
        tagLOCSTART st{};
        st.x = kCentreX;
        st.y = kCentreY;
        loc_Init(0, &st);
    }
    void TearDown() override {
        EXPECT_EQ(cmCheckMemory(), 1);
        loc_UnInit();
    }
    static const std::vector<Road> &roads() { return *roads_; }
    static const std::vector<Way> &ways() {
        if (!ways_) ways_ = new std::vector<Way>(navi::test::readSourceLines<Way>(kSource));
        return *ways_;
    }
    // Walk points: the centre and the middles of drivable roads spread over the city.
    static std::vector<tagGPOINT> walkPoints(size_t count) {
        std::vector<tagGPOINT> out{{kCentreX, kCentreY, 0}};
        std::vector<const Road *> open;
        for (const Road &r : roads()) {
            if (rc::isOpen(r.direction())) open.push_back(&r);
        }
        for (size_t i = 0; i < count; ++i) {
            const Road &r = *open[i * open.size() / count];
            out.push_back(r.pts[r.pts.size() / 2]);
        }
        return out;
    }
    // The road data around a point, fetched anew.
    static void load(const tagGPOINT &p) {
        cmClearRoadData();
        ASSERT_EQ(cmBuildRoadData(p.x, p.y, 0, CM_ROAD_RADIUS), 1);
    }
    // The relations of a road as pairs (road, code), in table order.
    static std::vector<std::pair<int32_t, int32_t>> relationsOf(int32_t road) {
        int32_t count = 0;
        const tagCMRELATE *list = cmGetRoadRelations(road, &count);
        std::vector<std::pair<int32_t, int32_t>> out;
        for (int32_t k = 0; k < count; ++k) out.push_back({list[k].lRoad, list[k].lCode});
        return out;
    }
    // Has every held road's relations worked out (the table as full as the
    // road data can make it).
    static void listAllRelations() {
        for (int32_t i = 0; i < cmGetRoadCount(); ++i) relationsOf(i);
    }

    static std::vector<Road> *roads_;
    static std::vector<Way> *ways_;
};
std::vector<Road> *CityRoadData::roads_ = nullptr;
std::vector<Way> *CityRoadData::ways_ = nullptr;

bool samePoints(const tagGAREALINE &rec, const Road &r) {
    if (rec.unCount != r.pts.size()) return false;
    for (size_t i = 0; i < r.pts.size(); ++i) {
        if (rec.pstPoints[i].x != r.pts[i].x || rec.pstPoints[i].y != r.pts[i].y) return false;
    }
    return true;
}

// Every drivable road within 500 m of each walk point is held, exactly as
// the map stores it, and the tables never fill up.
TEST_F(CityRoadData, HoldsEveryDrivableRoadWithin500m) {
    std::unordered_map<uint64_t, const Road *> byId;
    for (const Road &r : roads()) byId[idKey(r.key)] = &r;
    int32_t maxRoads = 0, maxRelations = 0;
    uint64_t maxPoints = 0;
    for (const tagGPOINT &p : walkPoints(24)) {
        SCOPED_TRACE(std::to_string(p.x) + "," + std::to_string(p.y));
        load(p);
        listAllRelations();
        const int32_t n = cmGetRoadCount();
        EXPECT_EQ(g_stRoadRelation.bFull, 0);
        std::set<uint64_t> held;
        uint64_t points = 0;
        for (int32_t i = 0; i < n; ++i) {
            const tagGAREALINE &rec = *cmGetRoad(i);
            held.insert(idKey(rec.stID));
            points += rec.unCount;
            auto it = byId.find(idKey(rec.stID));
            ASSERT_NE(it, byId.end()) << "road " << i;
            const Road &r = *it->second;
            EXPECT_EQ(rec.ucFlagsHigh, r.direction());
            EXPECT_EQ(rec.ucFlagsLow, r.form());
            EXPECT_EQ(rec.ucKind, r.kind);
            EXPECT_EQ(rec.ucClass, r.cls);
            EXPECT_TRUE(samePoints(rec, r)) << "road " << i;
        }
        size_t missing = 0, expected = 0;
        for (const Road &r : roads()) {
            if (!rc::isOpen(r.direction()) || r.distanceTo(p.x, p.y) > kMustHold) continue;
            ++expected;
            missing += held.count(idKey(r.key)) ? 0 : 1;
        }
        EXPECT_EQ(missing, 0u) << "of " << expected;
        EXPECT_GT(expected, 0u);
        maxRoads = std::max(maxRoads, n);
        maxRelations = std::max(maxRelations, g_stRoadRelation.lCount);
        maxPoints = std::max(maxPoints, points);
    }
    // The densest area seen, against the tables' capacities.
    std::printf("densest 500 m: %d roads (of %d), %llu points (of %d), %d relations (of %d)\n", maxRoads, CM_ROAD_MAX,
                static_cast<unsigned long long>(maxPoints), CM_ROAD_POINTS_MAX, maxRelations, CM_RELATIONS_MAX);
    EXPECT_LT(maxPoints, static_cast<uint64_t>(CM_ROAD_POINTS_MAX));
    EXPECT_LT(maxRelations, CM_RELATIONS_MAX);
}

// Codes as the source's tags say: one-way streets run along their points,
// tunnels have form 2, roundabouts kind 4, bridges are no tunnels, footways
// are closed.
TEST_F(CityRoadData, CodesFollowTheTags) {
    const WayGrid grid(ways());
    std::map<std::string, size_t> seen;
    for (const tagGPOINT &p : walkPoints(10)) {
        load(p);
        for (int32_t i = 0; i < cmGetRoadCount(); ++i) {
            const tagGAREALINE &rec = *cmGetRoad(i);
            if (rec.unCount < 2) continue;
            // The source way under the middle of the record's middle segment;
            // records on more than one way (shared geometry) are left out.
            const size_t s = (rec.unCount - 1) / 2;
            const int32_t mx = (rec.pstPoints[s].x + rec.pstPoints[s + 1].x) / 2;
            const int32_t my = (rec.pstPoints[s].y + rec.pstPoints[s + 1].y) / 2;
            const std::vector<const Way *> under = grid.near(mx, my, 0.3);
            if (under.size() != 1) continue;
            const Way &w = *under[0];
            const uint8_t dir = rec.ucFlagsHigh;
            if (w.drivable()) {
                EXPECT_TRUE(rc::isOpen(dir)) << "way " << w.id;
                ++seen["drivable"];
            }
            if (w.oneway()) {
                EXPECT_EQ(dir, rc::kDirAlong) << "way " << w.id;
                ++seen["one-way"];
            }
            if (w.drivable() && !w.oneway()) {
                EXPECT_EQ(dir, rc::kDirBoth) << "way " << w.id;
            }
            if (w.drivable() && w.tunnel()) {
                EXPECT_TRUE(rc::positioningTunnel(rec.ucFlagsLow)) << "way " << w.id;
                ++seen["tunnel"];
            }
            if (w.bridge() && !w.tunnel()) {
                EXPECT_FALSE(rc::positioningTunnel(rec.ucFlagsLow)) << "way " << w.id;
                ++seen["bridge"];
            }
            if (w.roundabout()) {
                EXPECT_TRUE(rc::positioningRoundabout(rec.ucKind)) << "way " << w.id;
                ++seen["roundabout"];
            }
            if (!w.roundabout()) {
                EXPECT_FALSE(rc::positioningRoundabout(rec.ucKind)) << "way " << w.id;
            }
            if (w.foot()) {
                EXPECT_EQ(dir, rc::kDirClosed) << "way " << w.id;
                ++seen["footway"];
            }
        }
    }
    for (const char *kind : {"drivable", "one-way", "tunnel", "bridge", "roundabout", "footway"}) {
        EXPECT_GT(seen[kind], 0u) << kind;
    }
}

// The relations of each road are exactly the held roads one can drive on to
// from its ends, computed here from the shared end points and directions.
TEST_F(CityRoadData, RelationsNameTheRoadsOneCanTurnInto) {
    size_t checked = 0;
    for (const tagGPOINT &p : walkPoints(6)) {
        SCOPED_TRACE(std::to_string(p.x) + "," + std::to_string(p.y));
        load(p);
        const int32_t n = cmGetRoadCount();
        std::multimap<std::pair<int32_t, int32_t>, std::pair<int32_t, bool>> ends;  // point -> road, first?
        for (int32_t j = 0; j < n; ++j) {
            const tagGAREALINE &r = *cmGetRoad(j);
            if (!rc::isOpen(r.ucFlagsHigh) || r.unCount == 0) continue;
            ends.insert({{r.pstPoints[0].x, r.pstPoints[0].y}, {j, true}});
            ends.insert({{r.pstPoints[r.unCount - 1].x, r.pstPoints[r.unCount - 1].y}, {j, false}});
        }
        for (int32_t i = 0; i < n; ++i) {
            const tagGAREALINE &r = *cmGetRoad(i);
            const uint8_t d = r.ucFlagsHigh;
            std::set<std::pair<int32_t, int32_t>> expected;
            if (rc::isOpen(d) && r.unCount > 0) {
                for (bool first : {true, false}) {
                    // The car leaves at the first point when it drives against the
                    // points, at the last when along.
                    if (first ? d == rc::kDirAlong : d == rc::kDirAgainst) continue;
                    const tagGPOINT &at = first ? r.pstPoints[0] : r.pstPoints[r.unCount - 1];
                    auto [lo, hi] = ends.equal_range({at.x, at.y});
                    for (auto it = lo; it != hi; ++it) {
                        const auto [j, jFirst] = it->second;
                        if (j == i) continue;
                        const uint8_t dj = cmGetRoad(j)->ucFlagsHigh;
                        if (jFirst && (dj == rc::kDirBoth || dj == rc::kDirAlong)) expected.insert({j, first ? 1 : 3});
                        if (!jFirst && (dj == rc::kDirBoth || dj == rc::kDirAgainst))
                            expected.insert({j, first ? 2 : 4});
                    }
                }
            }
            std::set<std::pair<int32_t, int32_t>> got;
            for (const auto &rel : relationsOf(i)) got.insert(rel);
            EXPECT_EQ(got, expected) << "road " << i << " mesh " << r.stID.unMeshID << " object " << r.stID.unObjectID;
            checked += expected.size();
            // The ends apart: first-point codes at end 1, last-point codes at end 0.
            tagCMRELATE list[64];
            int32_t count = 64;
            cmGetConnectRoad(i, 1, list, &count);
            for (int32_t k = 0; k < count; ++k) EXPECT_LE(list[k].lCode, CM_CONNECT_END_AT_FIRST);
        }
    }
    EXPECT_GT(checked, 1000u);
}

// The road data follows the car in steps of CM_ROAD_KEEP_DISTANCE.
TEST_F(CityRoadData, ReloadsOnlyBeyondTheKeepDistance) {
    const tagGPOINT p = walkPoints(1)[0];
    load(p);
    const int32_t count = cmGetRoadCount();
    for (double bearing : {0.0, 90.0, 200.0}) {
        int32_t x = 0, y = 0;
        moveBy(p.x, p.y, bearing, CM_ROAD_KEEP_DISTANCE - 10.0, &x, &y);
        EXPECT_EQ(cmBuildRoadData(x, y, 0, CM_ROAD_RADIUS), 0) << bearing;
        int32_t cx = 0, cy = 0;
        ASSERT_EQ(cmGetRoadDataCentre(&cx, &cy, nullptr), 1);
        EXPECT_EQ(cx, p.x);
        EXPECT_EQ(cy, p.y);
        EXPECT_EQ(cmGetRoadCount(), count);
    }
    int32_t x = 0, y = 0;
    moveBy(p.x, p.y, 45.0, CM_ROAD_KEEP_DISTANCE + 10.0, &x, &y);
    EXPECT_EQ(cmBuildRoadData(x, y, 0, CM_ROAD_RADIUS), 1);
    int32_t cx = 0, cy = 0;
    cmGetRoadDataCentre(&cx, &cy, nullptr);
    EXPECT_EQ(cx, x);
    EXPECT_EQ(cy, y);
}

// The road data as text: every record (its id, codes, values and points)
// and its relations, in order.
std::string roadDataText() {
    std::string out;
    char line[160];
    for (int32_t i = 0; i < cmGetRoadCount(); ++i) {
        const tagGAREALINE &r = *cmGetRoad(i);
        std::snprintf(line, sizeof(line), "%d: %u %u %u %u %u | %u %u %u %u %u %d %u %u %u |", i, r.stID.u16AdareaID,
                      r.stID.u8LayerID, r.stID.u8Rev, r.stID.unMeshID, r.stID.unObjectID, r.unRoadWord, r.ucClass,
                      r.ucFlagsHigh, r.ucKind, r.ucFlagsLow, r.sValue, r.unProperty, r.unCount, r.unWidth);
        out += line;
        for (uint32_t k = 0; k < r.unCount; ++k) {
            out += " " + std::to_string(r.pstPoints[k].x) + "," + std::to_string(r.pstPoints[k].y);
        }
        out += " |";
        int32_t count = 0;
        const tagCMRELATE *list = cmGetRoadRelations(i, &count);
        for (int32_t k = 0; k < count; ++k) {
            out += " " + std::to_string(list[k].lRoad) + "/" + std::to_string(list[k].lCode);
        }
        out += "\n";
    }
    return out;
}

// Along a walk over the city the road data (from meshes the map reader
// keeps decoded and route data answers the kernel keeps) is, point by
// point, what a kernel started afresh fetches there: the same records,
// points and relations in the same order.
TEST_F(CityRoadData, AlongAWalkAsFetchedAfresh) {
    std::vector<tagGPOINT> walk;
    for (const tagGPOINT &p : walkPoints(12)) {
        // Each point, then steps of half as much again as the keep
        // distance east and north of it (each fetched anew).
        walk.push_back(p);
        int32_t x = 0, y = 0;
        moveBy(p.x, p.y, 90.0, CM_ROAD_KEEP_DISTANCE * 1.5, &x, &y);
        walk.push_back(tagGPOINT{x, y, 0});
        moveBy(x, y, 0.0, CM_ROAD_KEEP_DISTANCE * 1.5, &x, &y);
        walk.push_back(tagGPOINT{x, y, 0});
    }
    auto restart = [](const tagGPOINT &p) { navi::loctest::restartKernelAt(p.x, p.y); };
    std::vector<std::string> afresh;
    for (const tagGPOINT &p : walk) {
        restart(p);
        ASSERT_EQ(cmBuildRoadData(p.x, p.y, 0, CM_ROAD_RADIUS), 1);
        afresh.push_back(roadDataText());
    }
    restart(walk.front());
    for (size_t i = 0; i < walk.size(); ++i) {
        SCOPED_TRACE(std::to_string(walk[i].x) + "," + std::to_string(walk[i].y));
        ASSERT_EQ(cmBuildRoadData(walk[i].x, walk[i].y, 0, CM_ROAD_RADIUS), 1);
        const std::string text = roadDataText();
        ASSERT_GT(text.size(), 0u);
        const auto differ = std::mismatch(text.begin(), text.end(), afresh[i].begin(), afresh[i].end()).first;
        EXPECT_TRUE(text == afresh[i]) << "the first difference at character " << differ - text.begin();
    }
}

// Relations worked out as the matchers ask for them, a few roads in any
// order, are those of the table built for every road at once; and a refresh
// forgets them: after the car moved on (another road set, the same indexes
// meaning other roads) or after a kernel restart, a road asked for again
// gets the relations of the road data then held.
TEST_F(CityRoadData, RelationsAskedForAreThoseOfTheWholeTable) {
    const std::vector<tagGPOINT> points = walkPoints(4);
    for (size_t at = 0; at < points.size(); ++at) {
        const tagGPOINT &p = points[at];
        SCOPED_TRACE(std::to_string(p.x) + "," + std::to_string(p.y));
        if (at == 2) navi::loctest::restartKernelAt(p.x, p.y);
        // No clearing in between: the refresh itself must forget.
        ASSERT_EQ(cmBuildRoadData(p.x, p.y, 0, CM_ROAD_RADIUS), 1);
        const int32_t n = cmGetRoadCount();
        ASSERT_GT(n, 0);
        // (The first point is the centre: hundreds of roads.)
        if (at == 0) {
            EXPECT_GT(n, 500);
        }
        // A scattered few first, each asked twice, then all from the end.
        std::map<int32_t, std::vector<std::pair<int32_t, int32_t>>> asked;
        for (int32_t k = 0; k < std::min(n, 40); ++k) {
            const int32_t road = (k * 7919 + 13) % n;
            asked[road] = relationsOf(road);
            EXPECT_EQ(relationsOf(road), asked[road]) << "road " << road;
        }
        EXPECT_LT(g_stRoadRelation.lCount, 40 * 4 * CM_RELATE_PER_QUERY);
        std::vector<std::vector<std::pair<int32_t, int32_t>>> onDemand(static_cast<size_t>(n));
        for (int32_t i = n - 1; i >= 0; --i) onDemand[static_cast<size_t>(i)] = relationsOf(i);
        cmCreateConnectRoad();
        size_t related = 0;
        for (int32_t i = 0; i < n; ++i) {
            const auto whole = relationsOf(i);
            EXPECT_EQ(onDemand[static_cast<size_t>(i)], whole) << "road " << i;
            if (asked.count(i) != 0) {
                EXPECT_EQ(asked[i], whole) << "road " << i;
            }
            // Each end apart, as the matchers read them.
            for (int32_t end : {0, 1}) {
                tagCMRELATE list[64];
                int32_t count = 64;
                cmGetConnectRoad(i, end, list, &count);
                std::vector<std::pair<int32_t, int32_t>> got, want;
                for (int32_t k = 0; k < count; ++k) got.push_back({list[k].lRoad, list[k].lCode});
                for (const auto &rel : whole) {
                    const bool atFirst = rel.second == CM_CONNECT_START_AT_FIRST || rel.second == CM_CONNECT_END_AT_FIRST;
                    if ((end == 1) == atFirst) want.push_back(rel);
                }
                EXPECT_EQ(got, want) << "road " << i << " end " << end;
            }
            related += whole.size();
        }
        EXPECT_GT(related, static_cast<size_t>(n) / 4);
    }
}

// What is kept with the road data follows it: the roads near a point (as
// the candidate searches ask for them) are those whose points come within
// reach, and each road's length is that of its points, wherever the car
// moves (another road set under the same indexes) and after a restart.
TEST_F(CityRoadData, RoadsNearAndLengthsFollowTheRoadData) {
    const std::vector<tagGPOINT> points = walkPoints(5);
    for (size_t at = 0; at < points.size(); ++at) {
        const tagGPOINT &p = points[at];
        SCOPED_TRACE(std::to_string(p.x) + "," + std::to_string(p.y));
        if (at == 3) navi::loctest::restartKernelAt(p.x, p.y);
        ASSERT_EQ(cmBuildRoadData(p.x, p.y, 0, CM_ROAD_RADIUS), 1);
        const int32_t n = cmGetRoadCount();
        ASSERT_GT(n, 0);
        // Lengths, each asked twice.
        for (int32_t i = 0; i < n; ++i) {
            const tagGAREALINE &r = *cmGetRoad(i);
            const double want = cmCalDistanceLine(r.pstPoints, static_cast<int32_t>(r.unCount));
            EXPECT_EQ(cmGetRoadLength(i), want) << "road " << i;
            EXPECT_EQ(cmGetRoadLength(i), want) << "road " << i;
        }
        // Roads near points around the car, at reaches from a hair to past
        // the whole road data, against every road's points.
        std::vector<int32_t> got(CM_ROAD_MAX);
        for (int k = 0; k < 9; ++k) {
            const int32_t x = p.x + (k % 3 - 1) * 3500;
            const int32_t y = p.y + (k / 3 - 1) * 2000;
            for (int64_t reach : {0, 40, 900, 20000, 1000000}) {
                std::vector<int32_t> want;
                for (int32_t i = 0; i < n; ++i) {
                    const tagGAREALINE &r = *cmGetRoad(i);
                    bool near = false;
                    int64_t minX = INT64_MAX, minY = INT64_MAX, maxX = INT64_MIN, maxY = INT64_MIN;
                    for (uint32_t j = 0; j < r.unCount; ++j) {
                        minX = std::min<int64_t>(minX, r.pstPoints[j].x);
                        maxX = std::max<int64_t>(maxX, r.pstPoints[j].x);
                        minY = std::min<int64_t>(minY, r.pstPoints[j].y);
                        maxY = std::max<int64_t>(maxY, r.pstPoints[j].y);
                    }
                    near = r.unCount > 0 && x >= minX - reach && x <= maxX + reach && y >= minY - 2 * reach &&
                           y <= maxY + 2 * reach;
                    if (near) want.push_back(i);
                }
                const int32_t found = cmGetRoadsNear(x, y, reach, 2 * reach, got.data());
                ASSERT_GE(found, 0);
                EXPECT_EQ(std::vector<int32_t>(got.begin(), got.begin() + found), want)
                    << "point " << k << " reach " << reach;
            }
        }
    }
}

// Guide ids mark the held roads with those ids.
TEST_F(CityRoadData, GuideIdsMarkTheirRoads) {
    load(walkPoints(1)[0]);
    ASSERT_GT(cmGetRoadCount(), 10);
    tagGVAEOBJECTID ids[3] = {cmGetRoad(2)->stID, cmGetRoad(7)->stID, {0, 0, 1, 1, 1}};
    loc_UpdateGuideRoadId(3, kCentreX, kCentreY, 0, ids);
    for (int32_t i = 0; i < cmGetRoadCount(); ++i) {
        EXPECT_EQ(g_stRoadRelation.pstRoads[i].ucGuide, i == 2 || i == 7 ? 1 : 0) << i;
    }
}

// In GPS-only mode on a tunnel road a fix with at most three satellites, or
// one whose last two steps are not steady, is void, and so are the three
// valid ones after it; on other roads neither counts.
TEST_F(CityRoadData, WeakFixesInATunnelAreVoid) {
    const Road *tunnel = nullptr;
    const Road *plain = nullptr;
    for (const Road &r : roads()) {
        if (!rc::isOpen(r.direction()) || r.pts.size() < 2) continue;
        if (!tunnel && rc::positioningTunnel(r.form())) tunnel = &r;
        if (!plain && !rc::positioningTunnel(r.form())) plain = &r;
    }
    ASSERT_NE(tunnel, nullptr);
    ASSERT_NE(plain, nullptr);
    struct Case {
        const char *name;
        const Road *road;
        int32_t satellites;
        double jump;           // metres of the fifth fix (10: steady)
        const char *statuses;  // fifth to tenth sample
    } cases[] = {
        {"two satellites in a tunnel", tunnel, 2, 10, "VVVAAA"},
        {"five satellites in a tunnel", tunnel, 5, 10, "AAAAAA"},
        // The jump lies within the last two steps of two samples.
        {"a jump of 80 m in a tunnel", tunnel, 10, 80, "VVVVVA"},
        {"two satellites on a plain road", plain, 2, 10, "AAAAAA"},
        {"a jump of 80 m on a plain road", plain, 10, 80, "AAAAAA"},
    };
    // The car is put on the road by hand and kept there: the facade matches
    // nothing.
    tagLOCMATCHTABLE table{};
    table.pgSetSignInfo = [](const tagSGSIGN *) -> int32_t { return 0; };
    table.pgGeneratePos = [](uint32_t) -> int32_t { return 0; };
    locmatch_SetTable(&table);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        navi::loctest::restartKernelAt(c.road->pts[0].x, c.road->pts[0].y);
        load(c.road->pts[0]);
        const int32_t index = [&] {
            for (int32_t i = 0; i < cmGetRoadCount(); ++i) {
                if (idKey(cmGetRoad(i)->stID) == idKey(c.road->key)) return i;
            }
            return -1;
        }();
        ASSERT_GE(index, 0);
        g_stPosInfo.stRoadId = cmGetRoad(index)->stID;
        int32_t x = c.road->pts[0].x, y = c.road->pts[0].y;
        std::string statuses;
        for (int32_t i = 0; i < 10; ++i) {
            Fix f;
            f.t = 1000 + 1000u * static_cast<uint32_t>(i);
            moveBy(x, y, 0.0, i == 4 ? c.jump : 10.0, &x, &y);
            f.x = x;
            f.y = y;
            feed(fixRecord(f.t, f.x, f.y));
            feed(floatRecord(GLOCDATA_COURSE, f.t, 0.0f));
            feed(floatRecord(GLOCDATA_SPEED, f.t, 36.0f));
            feed(intRecord(GLOCDATA_SATELLITES, f.t, i == 4 ? c.satellites : 10));
            feed(floatRecord(GLOCDATA_ALTITUDE, f.t, 3.0f));
            feed(letterRecord(GLOCDATA_STATUS, f.t, 'A'));
            if (i >= 4) statuses.push_back(static_cast<char>(sgGetGpsHistDataPt(0)->ucStatus));
        }
        EXPECT_EQ(statuses, c.statuses);
    }
    locmatch_ResetTable();
}

// A noise-free drive at 30 km/h along the city's streets, one fix a second:
// each reckoned position lies within 15 m of the next true position.
TEST_F(CityRoadData, ReckonsTheNextFixOfACityDrive) {
    // A path with corners: from a street on to the street whose turn at the
    // shared end point is nearest 45 degrees (none sharper than 100), for
    // up to 4 km; the first start that gives 2 km and two full turns.
    std::multimap<std::pair<int32_t, int32_t>, std::pair<size_t, bool>> ends;  // entries one may drive away from
    for (size_t j = 0; j < roads().size(); ++j) {
        const Road &r = roads()[j];
        if (!rc::isOpen(r.direction()) || r.cls > rc::kClassService) continue;
        if (r.direction() != rc::kDirAgainst) ends.insert({{r.pts.front().x, r.pts.front().y}, {j, true}});
        if (r.direction() != rc::kDirAlong) ends.insert({{r.pts.back().x, r.pts.back().y}, {j, false}});
    }
    auto bearingOf = [](const tagGPOINT &a, const tagGPOINT &b) {
        const double c = std::cos(a.y * 1e-6 * kPi / 180);
        return std::atan2((b.x - a.x) * c, static_cast<double>(b.y - a.y)) * 180 / kPi;
    };
    auto turningOf = [&](const std::vector<tagGPOINT> &path) {
        double turning = 0;
        for (size_t k = 2; k < path.size(); ++k) {
            turning +=
                std::fabs(std::remainder(bearingOf(path[k - 1], path[k]) - bearingOf(path[k - 2], path[k - 1]), 360.0));
        }
        return turning;
    };
    auto pathFrom = [&](size_t at, double *length) {
        std::vector<tagGPOINT> path = roads()[at].pts;
        std::set<size_t> used{at};
        *length = 0;
        for (size_t k = 1; k < path.size(); ++k) {
            *length += segmentDistance(path[k - 1].x, path[k - 1].y, path[k].x, path[k].y, path[k].x, path[k].y);
        }
        while (*length < 4000) {
            const tagGPOINT end = path.back();
            const double in = bearingOf(path[path.size() - 2], end);
            double bestTurn = 1e9;
            size_t best = SIZE_MAX;
            bool bestFirst = true;
            auto [lo, hi] = ends.equal_range({end.x, end.y});
            for (auto it = lo; it != hi; ++it) {
                const auto [j, first] = it->second;
                if (used.count(j)) continue;
                const auto &q = roads()[j].pts;
                const double out = first ? bearingOf(q[0], q[1]) : bearingOf(q[q.size() - 1], q[q.size() - 2]);
                const double turn = std::fabs(std::remainder(out - in, 360.0));
                if (turn <= 100.0 && std::fabs(turn - 45.0) < bestTurn) {
                    bestTurn = std::fabs(turn - 45.0);
                    best = j;
                    bestFirst = first;
                }
            }
            if (best == SIZE_MAX) break;
            used.insert(best);
            std::vector<tagGPOINT> q = roads()[best].pts;
            if (!bestFirst) std::reverse(q.begin(), q.end());
            for (size_t k = 1; k < q.size(); ++k) {
                *length += segmentDistance(path.back().x, path.back().y, q[k].x, q[k].y, q[k].x, q[k].y);
                path.push_back(q[k]);
            }
        }
        return path;
    };
    std::vector<tagGPOINT> path;
    double length = 0, turning = 0;
    for (size_t j = 0; j < roads().size() && (length < 2000 || turning < 720); j += 37) {
        const Road &r = roads()[j];
        if (r.direction() != rc::kDirAlong || r.cls > rc::kClassService || r.pts.size() < 2) continue;
        path = pathFrom(j, &length);
        turning = turningOf(path);
    }
    ASSERT_GE(length, 2000.0);
    ASSERT_GE(turning, 720.0);

    // Positions every second at 30 km/h along the path.
    constexpr double kStep = 30.0 / 3.6;
    struct Sample {
        int32_t x, y;
        double bearing;
    };
    std::vector<Sample> truth;
    double along = 0, segStart = 0;
    size_t seg = 0;
    for (;; along += kStep) {
        double segLength = 0;
        while (seg + 1 < path.size() &&
               along > segStart + (segLength = segmentDistance(path[seg].x, path[seg].y, path[seg + 1].x,
                                                               path[seg + 1].y, path[seg + 1].x, path[seg + 1].y))) {
            segStart += segLength;
            ++seg;
        }
        if (seg + 1 >= path.size()) break;
        const double b = bearingOf(path[seg], path[seg + 1]);
        Sample s{};
        moveBy(path[seg].x, path[seg].y, b, along - segStart, &s.x, &s.y);
        s.bearing = b < 0 ? b + 360 : b;
        truth.push_back(s);
    }
    ASSERT_GT(truth.size(), 150u);

    size_t reckoned = 0;
    double worst = 0;
    for (size_t i = 0; i + 1 < truth.size(); ++i) {
        Fix f;
        f.t = 1000 + 1000u * static_cast<uint32_t>(i);
        f.x = truth[i].x;
        f.y = truth[i].y;
        f.bearing = static_cast<float>(truth[i].bearing);
        f.speed = 30.0f;
        feedFix(f);
        const tagSGGPSPOS *s = sgGetGpsHistDataPt(0);
        ASSERT_NE(s, nullptr);
        if (!s->ucReckoned) continue;
        ++reckoned;
        const double error = cmCalDistanceP2P(s->lReckonX, s->lReckonY, 0, truth[i + 1].x, truth[i + 1].y);
        worst = std::max(worst, error);
        EXPECT_LT(error, 15.0) << "fix " << i;
    }
    EXPECT_GT(reckoned, truth.size() * 9 / 10);
    std::printf("city drive: %.0f m turning %.0f degrees, %zu fixes, %zu reckoned, worst %.1f m\n", length, turning,
                truth.size(), reckoned, worst);
}

}  // namespace
