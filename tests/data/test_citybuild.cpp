// The city builder on the real road network (the build tree's sample city,
// written by this build's citybuild), read back through the engine's own
// readers (the 2D loader, the area-line query, the guidance-data loader,
// the road attributes), against expectations taken from the source's tags and
// geometry: junctions are piece ends that list each other, single roads keep
// their shape and length, mesh cuts share their points, every reader sees
// one-way streets, roundabouts, tunnels, bridges, footways, private roads and
// the trunk and secondary roads as tagged. Then the builder on small sources
// with broken features and a damaged gzip, the commands' command lines, and
// the road widths every reader gives for the lanes of small streets.
#include <zlib.h>

#include <sys/wait.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <functional>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include "Engine/data/dbl.h"
#include "Engine/data/dbl_services.h"
#include "Engine/data/dbglobal.h"
#include "Engine/data/dbinfo.h"
#include "Engine/data/gdl.h"
#include "Engine/data/lanecodes.h"
#include "Engine/data/m2dl_loader.h"
#include "Engine/data/roadcodes.h"
#include "Engine/frame/base/gstring.h"
#include "tests/data/db_fixture.h"
#include "tests/support/city_lines.h"
#include "tests/support/source_lines.h"
#include "tools/citybuild/citybuild.h"

namespace navi::test {
namespace {

namespace rc = roadcodes;

constexpr const char *kSource = NAVI_SOURCE_DIR "/data/osm/gothenburg-west-roads.geojson.gz";
constexpr uint32_t kCode = 370200;
constexpr double kPi = 3.14159265358979323846;
// Scale values that select data levels 1 to 4.
constexpr int32_t kLevelScale[5] = {0, 100000, 10000, 1000, 100};
// Widths of the meshes of levels 1 to 4 in millionths of a degree (the world
// grid: eighths of a degree times 144, 18, 2 and 1).
constexpr int32_t kMeshWidth[5] = {0, 18000000, 2250000, 250000, 125000};
const tagGRECT kCityRect{11800000, 57800000, 12000000, 57600000};

double metres(double lon1, double lat1, double lon2, double lat2)
{
    const double x = (lon2 - lon1) * kPi / 180 * std::cos((lat1 + lat2) / 2 * kPi / 180) * 6371000.0;
    const double y = (lat2 - lat1) * kPi / 180 * 6371000.0;
    return std::sqrt(x * x + y * y);
}

// ---- The source, read by hand rules ---------------------------------------------------
// Which ways a car may drive and in which direction, as the tags say it
// (OSM conventions), written here independently of the builder.

const std::set<std::string> kDrivableKinds = {
    "motorway",     "trunk",         "primary",      "secondary",     "tertiary",       "unclassified",
    "residential",  "living_street", "road",         "service",       "motorway_link",  "trunk_link",
    "primary_link", "secondary_link", "tertiary_link"};
const std::set<std::string> kDrawnKinds = {"footway",    "path",      "cycleway", "steps",
                                           "platform",   "pedestrian", "bridleway", "track"};

struct Way : SourceLine {
    bool kept() const
    {
        const std::string h = tag("highway");
        return tag("area") != "yes" && (kDrivableKinds.count(h) || kDrawnKinds.count(h) || h == "construction");
    }
    bool privateWay() const
    {
        const std::string mv = tag("motor_vehicle");
        const std::string v = mv.empty() ? tag("access") : mv;
        return v == "no" || v == "private";
    }
    bool drivable() const
    {
        return kDrivableKinds.count(tag("highway")) && tag("area") != "yes" && !privateWay() &&
               tag("construction") != "yes";
    }
    bool roundabout() const { return drivable() && tag("junction") == "roundabout"; }
    bool reversed() const { return tag("oneway") == "-1" || tag("oneway") == "reverse"; }
    bool oneway() const
    {
        if (!drivable()) return false;
        const std::string o = tag("oneway");
        if (o == "yes" || o == "true" || o == "1" || reversed()) return true;
        if (o == "no" || o == "false" || o == "0") return false;
        return tag("junction") == "roundabout" || tag("highway") == "motorway" || tag("highway") == "motorway_link";
    }
    bool tunnel() const { return !tag("tunnel").empty() && tag("tunnel") != "no"; }
    bool bridge() const { return !tag("bridge").empty() && tag("bridge") != "no"; }
};

std::vector<Way> readWays(const std::string &path) { return readSourceLines<Way>(path); }

double lengthOf(const std::vector<std::pair<double, double>> &pts)
{
    double s = 0;
    for (size_t i = 1; i < pts.size(); ++i) s += metres(pts[i - 1].first, pts[i - 1].second, pts[i].first, pts[i].second);
    return s;
}

// ---- The decoded city -------------------------------------------------------------------

struct Piece : navi::test::CityLine {
    uint32_t word = 0;
    uint8_t direction() const { return rc::flagsDirection(flags); }
    uint8_t form() const { return rc::flagsForm(flags); }
};

uint64_t pointKey(const tagGPOINT &p) { return (static_cast<uint64_t>(static_cast<uint32_t>(p.x)) << 32) | static_cast<uint32_t>(p.y); }

// A grid of segments (cells of a thousandth of a degree) for nearest-segment look-ups.
class SegmentGrid {
public:
    void add(double ax, double ay, double bx, double by, size_t owner, size_t seg)
    {
        for (int64_t x = cell(std::min(ax, bx)); x <= cell(std::max(ax, bx)); ++x) {
            for (int64_t y = cell(std::min(ay, by)); y <= cell(std::max(ay, by)); ++y) {
                cells_[(x << 32) ^ y].push_back({ax, ay, bx, by, owner, seg});
            }
        }
    }
    // The nearest segment within the cells around a point: distance in metres, owner, segment.
    double nearest(double lon, double lat, size_t *owner = nullptr, size_t *seg = nullptr) const
    {
        constexpr double kMetresPerDegree = kPi / 180 * 6371000.0;
        const double c = std::cos(lat * kPi / 180);
        double best = 1e36;
        for (int64_t x = cell(lon) - 1; x <= cell(lon) + 1; ++x) {
            for (int64_t y = cell(lat) - 1; y <= cell(lat) + 1; ++y) {
                auto it = cells_.find((x << 32) ^ y);
                if (it == cells_.end()) continue;
                for (const Seg &g : it->second) {
                    const double dx = (g.bx - g.ax) * c, dy = g.by - g.ay;
                    const double px = (lon - g.ax) * c, py = lat - g.ay;
                    const double len = dx * dx + dy * dy;
                    const double t = len > 0 ? std::clamp((px * dx + py * dy) / len, 0.0, 1.0) : 0.0;
                    const double ex = px - t * dx, ey = py - t * dy;
                    const double d = ex * ex + ey * ey;
                    if (d < best) {
                        best = d;
                        if (owner) *owner = g.owner;
                        if (seg) *seg = g.seg;
                    }
                }
            }
        }
        return best >= 1e36 ? 1e18 : std::sqrt(best) * kMetresPerDegree;
    }

private:
    struct Seg {
        double ax, ay, bx, by;
        size_t owner, seg;
    };
    static int64_t cell(double v) { return static_cast<int64_t>(std::floor(v * 1000)); }
    std::unordered_map<int64_t, std::vector<Seg>> cells_;
};

// The data-base layer with its 2D map and guidance loaders, as the engine opens it.
void openLayer(const std::u16string &root)
{
    tagGINITPATHS paths{};
    Gstrlcpy(paths.szPath[0], reinterpret_cast<const GCHAR *>(root.c_str()), GMAX_PATH);
    paths.alLoaderParam[3] = 1;
    ASSERT_EQ(dbl_Init(DBL_BIT_MAP | DBL_BIT_GUIDE, &paths), 0);
}

void closeLayer() { dbl_Uninit(DBL_BIT_MAP | DBL_BIT_GUIDE); }

// Every road of a level, with its key and (level 4) its property word.
std::vector<Piece> decodeLevel(void *handle, int level)
{
    std::vector<Piece> out;
    for (navi::test::CityLine &line : navi::test::readCityLines(handle, kLevelScale[level], kCityRect)) {
        Piece p;
        static_cast<navi::test::CityLine &>(p) = std::move(line);
        out.push_back(std::move(p));
    }
    if (level == 4) {
        for (Piece &p : out) {
            tagGMESHROADPROP prop{};
            EXPECT_EQ(m2dl_GetRoadProp(handle, &p.key, &prop), 0);
            p.word = prop.unWord;
        }
    }
    return out;
}

bool sameKey(const tagGVAEOBJECTID &a, const tagGVAEOBJECTID &b)
{
    return a.u8LayerID == b.u8LayerID && a.u16AdareaID == b.u16AdareaID && a.unMeshID == b.unMeshID &&
           a.unObjectID == b.unObjectID;
}

// ---- The sample city ------------------------------------------------------------------------
// The build tree's sample city (navi-data/data/, written by the navi-city
// target with this build's citybuild from the same source), opened read-only;
// each test decodes what it needs of it once.

class SampleCity : public ::testing::Test {
protected:
    static void TearDownTestSuite()
    {
        delete ways_;
        ways_ = nullptr;
        for (auto &l : levels_) l.reset();
        grid_.reset();
    }
    void SetUp() override
    {
        root_ = u16(dir());
        openLayer(root_);
        handle_ = m2dl_CreateAssociationID();
        ASSERT_NE(handle_, nullptr);
    }
    void TearDown() override
    {
        m2dl_ReleaseAssociationID(handle_);
        closeLayer();
    }
    static std::string dir() { return NAVI_CITY_DATA; }
    const std::vector<Piece> &pieces(int level = 4) const
    {
        std::unique_ptr<std::vector<Piece>> &l = levels_[static_cast<size_t>(level)];
        if (!l) l = std::make_unique<std::vector<Piece>>(decodeLevel(handle_, level));
        return *l;
    }
    const std::vector<Way> &ways() const
    {
        if (!ways_) ways_ = new std::vector<Way>(readWays(kSource));
        return *ways_;
    }

    // The level-4 piece that carries the middle of a way's segment i, and
    // whether it runs the way's way (true) or against it.
    const Piece *pieceAt(const Way &w, size_t i, bool *along) const
    {
        if (!grid_) {
            grid_ = std::make_unique<SegmentGrid>();
            for (size_t k = 0; k < pieces().size(); ++k) {
                const auto &p = pieces()[k].pts;
                for (size_t s = 0; s + 1 < p.size(); ++s) {
                    grid_->add(p[s].x / 1e6, p[s].y / 1e6, p[s + 1].x / 1e6, p[s + 1].y / 1e6, k, s);
                }
            }
        }
        const double mx = (w.pts[i].first + w.pts[i + 1].first) / 2, my = (w.pts[i].second + w.pts[i + 1].second) / 2;
        size_t owner = 0, seg = 0;
        if (grid_->nearest(mx, my, &owner, &seg) > 0.5) return nullptr;
        const Piece &p = pieces()[owner];
        const double dot = (p.pts[seg + 1].x - p.pts[seg].x) / 1e6 * (w.pts[i + 1].first - w.pts[i].first) +
                           (p.pts[seg + 1].y - p.pts[seg].y) / 1e6 * (w.pts[i + 1].second - w.pts[i].second);
        if (along) *along = dot > 0;
        return &p;
    }

    static std::vector<Way> *ways_;
    static std::array<std::unique_ptr<std::vector<Piece>>, 5> levels_;
    static std::unique_ptr<SegmentGrid> grid_;
    std::u16string root_;
    void *handle_ = nullptr;
};

std::vector<Way> *SampleCity::ways_ = nullptr;
std::array<std::unique_ptr<std::vector<Piece>>, 5> SampleCity::levels_;
std::unique_ptr<SegmentGrid> SampleCity::grid_;

// The builder reads every road of the source and leaves out only the areas
// that are not pedestrian areas.
TEST_F(SampleCity, SourceIsReadWhole)
{
    citybuild::Network network;
    std::string error;
    ASSERT_TRUE(citybuild::readGeoJson(kSource, network, &error)) << error;
    size_t kept = 0;
    for (const Way &w : ways()) kept += w.kept() ? 1 : 0;
    EXPECT_EQ(network.roads.size(), kept);
    EXPECT_GT(network.skipped.areas, 0u);
    EXPECT_EQ(network.skipped.total(), network.skipped.areas);
}

// Every point where two drivable roads of the source meet (or one passes
// twice) ends the decoded pieces there, none runs through it, and each piece
// that arrives there lists, in its guidance junction links, every piece it
// can drive on into.
TEST_F(SampleCity, JunctionsArePieceEndsThatListEachOther)
{
    std::unordered_map<uint64_t, int> uses;
    auto fine = [](const std::pair<double, double> &p) {
        return (static_cast<uint64_t>(static_cast<uint32_t>(std::lround(p.first * 1e7))) << 32) |
               static_cast<uint32_t>(std::lround(p.second * 1e7));
    };
    std::map<uint64_t, std::pair<double, double>> where;
    for (const Way &w : ways()) {
        if (!w.drivable()) continue;
        const bool ring = w.pts.size() >= 3 && w.pts.front() == w.pts.back();
        for (size_t i = 0; i + (ring ? 1 : 0) < w.pts.size(); ++i) {
            ++uses[fine(w.pts[i])];
            where[fine(w.pts[i])] = w.pts[i];
        }
    }
    // Ends and interior points of the decoded pieces open to cars.
    std::unordered_map<uint64_t, std::vector<size_t>> ends;
    std::unordered_set<uint64_t> interior;
    std::unordered_map<int64_t, std::vector<tagGPOINT>> endCells;
    auto cellOf = [](double lon, double lat, int64_t dx = 0, int64_t dy = 0) {
        return ((static_cast<int64_t>(std::floor(lon * 10000)) + dx) << 32) ^ (static_cast<int64_t>(std::floor(lat * 10000)) + dy);
    };
    for (size_t k = 0; k < pieces().size(); ++k) {
        const Piece &p = pieces()[k];
        if (!rc::isOpen(p.direction())) continue;
        for (const tagGPOINT *e : {&p.pts.front(), &p.pts.back()}) {
            ends[pointKey(*e)].push_back(k);
            endCells[cellOf(e->x / 1e6, e->y / 1e6)].push_back(*e);
        }
        for (size_t i = 1; i + 1 < p.pts.size(); ++i) interior.insert(pointKey(p.pts[i]));
    }
    tagGDLHANDLE *guide = gdl_CreateAssociationID();
    ASSERT_NE(guide, nullptr);
    std::map<size_t, std::set<std::pair<uint32_t, uint32_t>>> linksOf;  // piece -> (mesh, word)
    auto links = [&](size_t k) -> const std::set<std::pair<uint32_t, uint32_t>> & {
        auto it = linksOf.find(k);
        if (it != linksOf.end()) return it->second;
        std::set<std::pair<uint32_t, uint32_t>> &s = linksOf[k];
        tagGVAEOBJECTID *keys = nullptr;
        const int32_t n = gdl_GetAssociateRoadID(guide, &pieces()[k].key, &keys);
        for (int32_t i = 0; i < n; ++i) s.insert({keys[i].unMeshID, keys[i].unObjectID});
        return s;
    };
    size_t junctions = 0, midway = 0, missing = 0, unlisted = 0, pairs = 0;
    for (const auto &[node, n] : uses) {
        if (n < 2) continue;
        ++junctions;
        const auto [lon, lat] = where[node];
        // The decoded end nearest the junction.
        const tagGPOINT *best = nullptr;
        double d = 1e18;
        for (int64_t dx = -1; dx <= 1; ++dx) {
            for (int64_t dy = -1; dy <= 1; ++dy) {
                auto it = endCells.find(cellOf(lon, lat, dx, dy));
                if (it == endCells.end()) continue;
                for (const tagGPOINT &e : it->second) {
                    const double m = metres(lon, lat, e.x / 1e6, e.y / 1e6);
                    if (m < d) {
                        d = m;
                        best = &e;
                    }
                }
            }
        }
        if (!best || d > 0.5) {
            ++missing;
            continue;
        }
        const uint64_t at = pointKey(*best);
        if (interior.count(at)) ++midway;
        EXPECT_GE(ends[at].size(), 2u) << lon << "," << lat;
        // Arriving pieces list every piece they can enter here.
        for (size_t a : ends[at]) {
            const Piece &pa = pieces()[a];
            const bool arrives = (pointKey(pa.pts.back()) == at && (pa.direction() == rc::kDirBoth || pa.direction() == rc::kDirAlong)) ||
                                 (pointKey(pa.pts.front()) == at && (pa.direction() == rc::kDirBoth || pa.direction() == rc::kDirAgainst));
            if (!arrives) continue;
            for (size_t b : ends[at]) {
                const Piece &pb = pieces()[b];
                const bool enters = (pointKey(pb.pts.front()) == at && (pb.direction() == rc::kDirBoth || pb.direction() == rc::kDirAlong)) ||
                                    (pointKey(pb.pts.back()) == at && (pb.direction() == rc::kDirBoth || pb.direction() == rc::kDirAgainst));
                if (a == b || !enters) continue;
                ++pairs;
                if (!links(a).count({pb.key.unMeshID, pb.word})) ++unlisted;
            }
        }
    }
    gdl_ReleaseAssociationID(guide);
    EXPECT_GT(junctions, 5000u);
    EXPECT_GT(pairs, 20000u);
    EXPECT_EQ(missing, 0u);
    EXPECT_EQ(midway, 0u);
    EXPECT_EQ(unlisted, 0u);
}

// m2dl_GetRoad gives every road its whole shape: each of its points within
// 1 m of the source, each source point within 1 m of the roads, and the
// total length within 0.5 % of the source's.
TEST_F(SampleCity, SingleRoadsFollowTheSource)
{
    SegmentGrid source;
    double sourceLength = 0;
    for (size_t k = 0; k < ways().size(); ++k) {
        const Way &w = ways()[k];
        if (!w.kept()) continue;
        sourceLength += lengthOf(w.pts);
        for (size_t s = 0; s + 1 < w.pts.size(); ++s) {
            source.add(w.pts[s].first, w.pts[s].second, w.pts[s + 1].first, w.pts[s + 1].second, k, s);
        }
    }
    SegmentGrid decoded;
    double decodedLength = 0;
    double worst = 0;
    size_t thinned = 0;
    for (size_t k = 0; k < pieces().size(); ++k) {
        tagGMESHROAD road{};
        ASSERT_EQ(m2dl_GetRoad(handle_, &pieces()[k].key, 0, &road), 0);
        const auto *p = static_cast<const tagGPOINT *>(road.stLine.pPoints);
        thinned += road.stLine.usCount != pieces()[k].pts.size() ? 1 : 0;
        for (uint32_t i = 0; i < road.stLine.usCount; ++i) {
            worst = std::max(worst, source.nearest(p[i].x / 1e6, p[i].y / 1e6));
            if (i + 1 < road.stLine.usCount) {
                decodedLength += metres(p[i].x / 1e6, p[i].y / 1e6, p[i + 1].x / 1e6, p[i + 1].y / 1e6);
                decoded.add(p[i].x / 1e6, p[i].y / 1e6, p[i + 1].x / 1e6, p[i + 1].y / 1e6, k, i);
            }
        }
    }
    EXPECT_LE(worst, 1.0);
    EXPECT_EQ(thinned, 0u);  // every point keeps a level that the single-road read keeps
    double farthest = 0;
    for (const Way &w : ways()) {
        if (!w.kept()) continue;
        for (const auto &[lon, lat] : w.pts) farthest = std::max(farthest, decoded.nearest(lon, lat));
    }
    EXPECT_LE(farthest, 1.0);
    EXPECT_NEAR(decodedLength, sourceLength, sourceLength * 0.005) << decodedLength << " m decoded";
}

// At every level the two pieces of a road cut at a mesh line end on the very
// same point: every end on a mesh column is shared by pieces of two meshes,
// and no end without such a partner lies within half a metre of an end in
// another mesh.
TEST_F(SampleCity, MeshCutsShareTheirPoints)
{
    for (int level = 1; level <= 4; ++level) {
        SCOPED_TRACE("level " + std::to_string(level));
        std::unordered_map<uint64_t, std::set<uint32_t>> meshesAt;
        std::unordered_map<int64_t, std::vector<std::pair<tagGPOINT, uint32_t>>> cells;
        for (const Piece &p : pieces(level)) {
            for (const tagGPOINT *e : {&p.pts.front(), &p.pts.back()}) {
                meshesAt[pointKey(*e)].insert(p.key.unMeshID);
                cells[(static_cast<int64_t>(e->x / 100) << 32) ^ (e->y / 100)].push_back({*e, p.key.unMeshID});
            }
        }
        size_t cuts = 0, alone = 0, near = 0;
        for (const Piece &p : pieces(level)) {
            for (const tagGPOINT *e : {&p.pts.front(), &p.pts.back()}) {
                if (e->x % kMeshWidth[level] == 0) {
                    ++cuts;
                    if (meshesAt[pointKey(*e)].size() < 2) ++alone;
                }
                for (int64_t dx = -1; dx <= 1; ++dx) {
                    for (int64_t dy = -1; dy <= 1; ++dy) {
                        auto it = cells.find(((static_cast<int64_t>(e->x / 100) + dx) << 32) ^ (e->y / 100 + dy));
                        if (it == cells.end()) continue;
                        for (const auto &[q, mesh] : it->second) {
                            // Two ends of different meshes a few centimetres apart, neither
                            // shared with another mesh: a cut rounded apart on the two sides.
                            if (mesh != p.key.unMeshID && pointKey(q) != pointKey(*e) && meshesAt[pointKey(*e)].size() < 2 &&
                                meshesAt[pointKey(q)].size() < 2 &&
                                metres(e->x / 1e6, e->y / 1e6, q.x / 1e6, q.y / 1e6) < 0.5) {
                                ++near;
                            }
                        }
                    }
                }
            }
        }
        if (level == 4) {
            EXPECT_GT(cuts, 10u);  // the city crosses the mesh column at 11.875 degrees
        }
        EXPECT_EQ(alone, 0u);
        EXPECT_EQ(near, 0u);
    }
}

// Each reader's view of the codes, interpreted as that reader does (through
// roadcodes.h), agrees with the tags: the mesh decoder's flags (the scene and
// road binding), the area-line query (positioning), the guidance-data
// loader's road record (guidance) and the road attributes.
TEST_F(SampleCity, EveryReaderSeesWhatTheTagsSay)
{
    tagGDLHANDLE *guide = gdl_CreateAssociationID();
    ASSERT_NE(guide, nullptr);
    std::vector<uint8_t> buffer(M2DL_AREALINE_RECORDS * sizeof(tagGAREALINE) + (256u << 10));
    // The area-line record of a piece (positioning's road record).
    auto areaLine = [&](const Piece &p, tagGAREALINE &out) {
        const tagGPOINT &m = p.pts[p.pts.size() / 2];
        tagGAREALINERESULT result{buffer.data(), 0, static_cast<uint32_t>(buffer.size())};
        const int32_t n = m2dl_GetMapAreaLine(handle_, m.x, m.y, 0, 30, &result);
        const auto *records = static_cast<const tagGAREALINE *>(result.pBuffer);
        for (int32_t i = 0; i < n; ++i) {
            if (sameKey(records[i].stID, p.key)) {
                out = records[i];
                return true;
            }
        }
        return false;
    };
    // The guidance record of a piece on a one-road route.
    auto guideRecord = [&](const Piece &p, tagGGUIDEINFOROAD &out) {
        tagGGUIDEINFOROAD road{};
        road.stKey = p.key;
        out = road;
        void *block = nullptr;
        return gdl_LoadGuideInfo(guide, &out, &block) > 0;
    };
    struct Count {
        size_t seen = 0;
    };
    std::map<std::string, Count> counts;
    // Every category on 25 roads; the area-line query, which reads whole
    // meshes, on the first 6 of them.
    const size_t kPerCategory = 25;
    const size_t kAreaLines = 6;
    auto check = [&](const std::string &category, const Way &w, const std::function<void(const Piece &, bool, bool)> &f) {
        Count &c = counts[category];
        if (c.seen >= kPerCategory) return;
        const size_t i = (w.pts.size() - 1) / 2;
        bool along = true;
        const Piece *p = pieceAt(w, i, &along);
        ASSERT_NE(p, nullptr) << category << " way " << w.id;
        SCOPED_TRACE(category + " way " + std::to_string(w.id));
        ++c.seen;
        f(*p, along, c.seen <= kAreaLines);
    };
    for (const Way &w : ways()) {
        if (!w.kept()) continue;
        if (w.oneway()) {
            check("one-way", w, [&](const Piece &p, bool along, bool deep) {
                // Along the driving direction: the source order, reversed for -1.
                const bool driving = along != w.reversed();
                EXPECT_EQ(p.direction(), driving ? rc::kDirAlong : rc::kDirAgainst);
                if (deep) {
                    tagGAREALINE r{};
                    ASSERT_TRUE(areaLine(p, r));
                    EXPECT_EQ(r.ucFlagsHigh, p.direction());
                }
                tagGGUIDEINFOROAD g{};
                ASSERT_TRUE(guideRecord(p, g));
                EXPECT_NE(g.ucTypeFlags & 0x04, 0);  // open to traffic
            });
        } else if (w.drivable()) {
            check("two-way", w, [&](const Piece &p, bool, bool deep) {
                EXPECT_EQ(p.direction(), rc::kDirBoth);
                if (deep) {
                    tagGAREALINE r{};
                    ASSERT_TRUE(areaLine(p, r));
                    EXPECT_EQ(r.ucFlagsHigh, rc::kDirBoth);
                }
            });
        }
        if (w.roundabout()) {
            check("roundabout", w, [&](const Piece &p, bool, bool deep) {
                EXPECT_EQ(p.kind, rc::kKindRoundabout);
                EXPECT_TRUE(rc::sceneRingSegment(p.cls, p.kind, p.direction()));
                if (deep) {
                    tagGAREALINE r{};
                    ASSERT_TRUE(areaLine(p, r));
                    EXPECT_TRUE(rc::positioningRoundabout(r.ucKind));
                }
                tagGGUIDEINFOROAD g{};
                ASSERT_TRUE(guideRecord(p, g));
                EXPECT_EQ(g.ucKind, rc::kKindRoundabout);
                EXPECT_TRUE(rc::guidanceConnector(g.ucKind));
                EXPECT_TRUE(rc::loaderRoundabout(g.ucClass));
                tagDBROADATTR attr{};
                ASSERT_EQ(dbl_GetRoadAttr(&p.key, 0, &attr), 0);
                EXPECT_EQ(attr.lLineKind, rc::kKindRoundabout);
            });
        }
        if (w.tunnel()) {
            check("tunnel", w, [&](const Piece &p, bool, bool deep) {
                EXPECT_EQ(p.form(), rc::kFormTunnel);
                if (deep) {
                    tagGAREALINE r{};
                    ASSERT_TRUE(areaLine(p, r));
                    EXPECT_TRUE(rc::positioningTunnel(r.ucFlagsLow));
                }
                EXPECT_EQ(rc::sceneFormFlags(p.form()), 0x02);  // drawn as a tunnel
            });
        }
        if (w.bridge()) {
            check("bridge", w, [&](const Piece &p, bool, bool deep) {
                EXPECT_NE(p.form(), rc::kFormTunnel);
                if (deep) {
                    tagGAREALINE r{};
                    ASSERT_TRUE(areaLine(p, r));
                    EXPECT_FALSE(rc::positioningTunnel(r.ucFlagsLow));
                }
                EXPECT_EQ(rc::sceneFormFlags(p.form()), 0);
            });
        }
        const std::string h = w.tag("highway");
        if (h == "footway" || h == "path" || h == "steps" || h == "cycleway") {
            check("footway", w, [&](const Piece &p, bool, bool deep) {
                EXPECT_EQ(p.direction(), rc::kDirClosed);
                EXPECT_FALSE(rc::flagsBindable(p.flags));
                if (deep) {
                    tagGAREALINE r{};
                    ASSERT_TRUE(areaLine(p, r));
                    EXPECT_FALSE(rc::isOpen(r.ucFlagsHigh));
                }
            });
        }
        if (kDrivableKinds.count(h) && w.privateWay()) {
            check("private", w, [&](const Piece &p, bool, bool deep) {
                EXPECT_EQ(p.direction(), rc::kDirClosed);
                EXPECT_FALSE(rc::sceneArrows(p.cls, p.direction()));
                if (deep) {
                    tagGAREALINE r{};
                    ASSERT_TRUE(areaLine(p, r));
                    EXPECT_FALSE(rc::isOpen(r.ucFlagsHigh));
                }
            });
        }
        if ((h == "trunk" || h == "secondary") && w.drivable() && !w.roundabout()) {
            check(h, w, [&](const Piece &p, bool, bool deep) {
                tagGGUIDEINFOROAD g{};
                ASSERT_TRUE(guideRecord(p, g));
                EXPECT_FALSE(rc::loaderInsideJunction(g.ucClass));
                EXPECT_EQ(g.ucTypeFlags & 0x18, 0);  // neither the class-2 nor the class-4 mark
                if (deep) {
                    tagGAREALINE r{};
                    ASSERT_TRUE(areaLine(p, r));
                    EXPECT_FALSE(rc::positioningNoParallel(r.ucClass));
                    EXPECT_FALSE(rc::guidanceHighway(r.ucClass));
                    EXPECT_TRUE(rc::guidanceHasSpeed(r.ucClass));
                }
            });
        }
    }
    gdl_ReleaseAssociationID(guide);
    for (const char *category : {"one-way", "two-way", "roundabout", "tunnel", "bridge", "footway", "private", "trunk",
                                 "secondary"}) {
        EXPECT_EQ(counts[category].seen, kPerCategory) << category;
    }
}

// The area-line query stops at its 1,000 records; the roads open to cars
// come first in every mesh, so footways never crowd them out.
TEST_F(SampleCity, AreaLineQueryTakesCarRoadsFirst)
{
    std::vector<uint8_t> buffer(M2DL_AREALINE_RECORDS * sizeof(tagGAREALINE) + 4 * 1024 * 1024);
    tagGAREALINERESULT result{buffer.data(), 0, static_cast<uint32_t>(buffer.size())};
    // Central Gothenburg: thousands of roads within 3 km.
    ASSERT_EQ(m2dl_GetMapAreaLine(handle_, 11966000, 57706000, 0, 3000, &result), M2DL_AREALINE_RECORDS);
    EXPECT_EQ(result.unCount, static_cast<uint32_t>(M2DL_AREALINE_RECORDS));
    const auto *records = static_cast<const tagGAREALINE *>(result.pBuffer);
    size_t open = 0;
    bool closedSeen = false;
    uint32_t mesh = records[0].stID.unMeshID;
    for (uint32_t i = 0; i < result.unCount; ++i) {
        if (records[i].stID.unMeshID != mesh) {
            mesh = records[i].stID.unMeshID;
            closedSeen = false;
        }
        const bool isOpen = rc::isOpen(records[i].ucFlagsHigh);
        EXPECT_FALSE(isOpen && closedSeen) << "record " << i;
        closedSeen = closedSeen || !isOpen;
        open += isOpen ? 1 : 0;
    }
    EXPECT_GT(open, 900u);
    // A small buffer ends the query when the points no longer fit.
    tagGAREALINERESULT small{buffer.data(), 0, static_cast<uint32_t>(M2DL_AREALINE_RECORDS * sizeof(tagGAREALINE) + 600)};
    const int32_t n = m2dl_GetMapAreaLine(handle_, 11966000, 57706000, 0, 3000, &small);
    EXPECT_GT(n, 0);
    EXPECT_LT(n, 50);
}

std::vector<std::string> splitOn(const std::string &s, char c)
{
    std::vector<std::string> out;
    size_t start = 0;
    for (size_t at; (at = s.find(c, start)) != std::string::npos; start = at + 1) out.push_back(s.substr(start, at - start));
    out.push_back(s.substr(start));
    return out;
}

// Turns in the driving direction; 0 through, 1 left, 2 right (-1: none clear).
int turnOf(const tagGPOINT &a, const tagGPOINT &b, const tagGPOINT &c, const tagGPOINT &d)
{
    const double in = std::atan2(static_cast<double>(b.y) - a.y, static_cast<double>(b.x) - a.x);
    const double out = std::atan2(static_cast<double>(d.y) - c.y, static_cast<double>(d.x) - c.x);
    double deg = std::remainder(out - in, 2 * kPi) * 180.0 / kPi;
    if (std::fabs(deg) <= 20) return 0;
    if (std::fabs(deg) >= 45 && std::fabs(deg) <= 135) return deg > 0 ? 1 : 2;
    return -1;
}

bool laneAllows(const std::string &lane, int turn)
{
    for (const std::string &v : splitOn(lane, ';')) {
        if (turn == 0 && (v == "through" || v == "none" || v.empty())) return true;
        const std::string side = turn == 1 ? "left" : "right";
        if (turn != 0 && (v == side || v == "slight_" + side || v == "sharp_" + side)) return true;
    }
    return false;
}

// The lane as the 2D lane strings keep it: bit 0 left, bit 1 through, bit 2 right.
uint16_t laneBits(const std::string &lane)
{
    uint16_t b = 0;
    for (const std::string &v : splitOn(lane, ';')) {
        if (v.find("left") != std::string::npos) b |= 1;
        if (v == "through") b |= 2;
        if (v.find("right") != std::string::npos) b |= 4;
    }
    return b;
}

// A route walk over the last piece of a one-way road with turn lanes shows
// its lanes and marks those of the turn into the next road as the route's.
TEST_F(SampleCity, RouteWalkShowsTheTurnLanesOfASourceRoad)
{
    std::multimap<uint64_t, size_t> byFirst, byLast;
    for (size_t i = 0; i < pieces().size(); ++i) {
        if (!rc::isOpen(pieces()[i].direction())) continue;
        byFirst.emplace(pointKey(pieces()[i].pts.front()), i);
        byLast.emplace(pointKey(pieces()[i].pts.back()), i);
    }
    struct Pick {
        const Way *way = nullptr;
        const Piece *road = nullptr;
        const Piece *next = nullptr;
        uint8_t direction = 0;
        int turn = -1;
    } pick;
    for (const Way &w : ways()) {
        if (!w.tags.count("turn:lanes") || w.tag("oneway") != "yes" || !w.drivable() || w.roundabout()) continue;
        const std::vector<std::string> lanes = splitOn(w.tag("turn:lanes"), '|');
        if (lanes.size() < 2 || lanes.size() > GDL_MAX_LANES) continue;
        bool along = false;
        const Piece *road = pieceAt(w, w.pts.size() - 2, &along);
        if (!road || !along) continue;
        const uint64_t end = pointKey(road->pts.back());
        const size_t m = road->pts.size();
        auto consider = [&](const Piece &next, uint8_t direction) {
            if (pick.road || &next == road) return;
            const size_t k = next.pts.size();
            const int turn = direction == 0 ? turnOf(road->pts[m - 2], road->pts[m - 1], next.pts[0], next.pts[1])
                                            : turnOf(road->pts[m - 2], road->pts[m - 1], next.pts[k - 1], next.pts[k - 2]);
            if (turn < 0) return;
            size_t marked = 0;
            for (const std::string &lane : lanes) marked += laneAllows(lane, turn) ? 1 : 0;
            if (marked == 0 || marked == lanes.size()) return;
            pick = {&w, road, &next, direction, turn};
        };
        for (auto [it, stop] = byFirst.equal_range(end); it != stop; ++it) consider(pieces()[it->second], 0);
        for (auto [it, stop] = byLast.equal_range(end); it != stop; ++it) {
            if (pieces()[it->second].direction() == rc::kDirBoth) consider(pieces()[it->second], 1);
        }
        if (pick.road) break;
    }
    ASSERT_NE(pick.road, nullptr);
    const std::string turnLanes = pick.way->tag("turn:lanes");
    SCOPED_TRACE("way " + std::to_string(pick.way->id) + " turn:lanes=" + turnLanes + " turn " + std::to_string(pick.turn));

    tagGDLHANDLE *guide = gdl_CreateAssociationID();
    ASSERT_NE(guide, nullptr);
    tagGGUIDEINFOROAD list[2] = {};
    list[0].stKey = pick.road->key;
    list[0].pstNext = &list[1];
    list[1].stKey = pick.next->key;
    list[1].ucDirection = pick.direction;
    tagGGUIDEINFOROAD out = list[0];
    void *block = nullptr;
    ASSERT_GT(gdl_LoadGuideInfo(guide, &out, &block), 0);
    EXPECT_EQ(out.unRoadWord, pick.road->word);
    EXPECT_GE(out.ucJunctionCount, 1);
    const std::vector<std::string> lanes = splitOn(turnLanes, '|');
    ASSERT_EQ(out.ucLaneCount, lanes.size());
    const auto *shown = reinterpret_cast<const uint16_t *>(static_cast<const uint8_t *>(block) +
                                                           reinterpret_cast<intptr_t>(out.pusLanes));
    for (size_t i = 0; i < lanes.size(); ++i) {
        EXPECT_EQ(shown[i] & 0xFF, laneBits(lanes[i])) << "lane " << i;
        // A lane of the turn is a lane of the route; the others are not.
        EXPECT_EQ(GLANE_State(shown[i]), laneAllows(lanes[i], pick.turn) ? GLANE_STATE_ROUTE : GLANE_STATE_OTHER)
            << "lane " << i;
    }
    gdl_ReleaseAssociationID(guide);
}

// mapdb-dump keeps its line format: one line per road piece.
TEST_F(SampleCity, DumpPrintsOneLinePerPiece)
{
    FILE *p = popen((std::string(MAPDB_DUMP_EXE) + " " + dir() + " --city 370200 --roads").c_str(), "r");
    ASSERT_NE(p, nullptr);
    size_t lines = 0, oneway = 0;
    char row[4096];
    while (fgets(row, sizeof(row), p)) {
        ++lines;
        std::string s(row);
        s.pop_back();
        const std::vector<std::string> fields = splitOn(s, '\t');
        ASSERT_EQ(fields.size(), 7u) << row;
        oneway += fields[2] == "1" ? 1 : 0;
        EXPECT_EQ(fields[5].size(), std::string("11.9000000,57.7000000").size()) << row;
    }
    EXPECT_EQ(pclose(p), 0);
    EXPECT_EQ(lines, pieces().size());
    size_t expected = 0;
    for (const Piece &piece : pieces()) expected += rc::isOneWay(piece.direction()) ? 1 : 0;
    EXPECT_EQ(oneway, expected);
    EXPECT_GT(oneway, 1000u);
    // A bad database: a message and a non-zero status.
    EXPECT_NE(std::system((std::string(MAPDB_DUMP_EXE) + " " + dir() + "none --city 370200 --roads 2>/dev/null").c_str()), 0);
    EXPECT_NE(std::system((std::string(MAPDB_DUMP_EXE) + " " + dir() + " --city 110100 --roads 2>/dev/null").c_str()), 0);
}

// Every named road reads back, in both name languages, as the source names
// it (its name tag as the builder transliterates it): the name files are
// dictionary indexes, and the dictionaries the data set carries decode them.
TEST_F(SampleCity, EveryRoadNameReadsAsTheSourceNamesIt)
{
    auto nameOf = [&](const Piece &p) -> std::string {
        tagGMESHROAD road{};
        if (m2dl_GetRoad(handle_, &p.key, 0, &road) != 0 || road.unNameWord == 0) return "(none)";
        tagGVAEOBJECTID nameKey = p.key;
        nameKey.unObjectID = road.unNameWord;
        GCHAR text[M2DL_MAX_NAME_UNITS + 1] = {};
        char utf8[4 * M2DL_MAX_NAME_UNITS + 1] = "";
        if (m2dl_GetName(handle_, &nameKey, M2DL_MAX_NAME_UNITS + 1, text) != 0) return "(failed)";
        Gwcstoutf8(utf8, sizeof utf8 - 1, text);
        return utf8;
    };
    for (const int32_t language : {0, 1}) {
        SCOPED_TRACE(testing::Message() << "names language " << language);
        m2dl_SetLangue(language, language);
        size_t checked = 0, wrong = 0, accented = 0;
        for (const Way &w : ways()) {
            const std::string name = w.tag("name");
            if (!w.drivable() || name.empty() || w.pts.size() < 2) continue;
            const Piece *p = pieceAt(w, (w.pts.size() - 1) / 2, nullptr);
            if (p == nullptr) continue;
            const std::string want = citybuild::transliterate(name);
            const std::string got = nameOf(*p);
            if (got == "(none)") continue;  // the builder gave the piece no name (a bus street)
            ++checked;
            accented += want.find_first_of("\xC3") != std::string::npos ? 1 : 0;
            if (got != want && ++wrong <= 5) ADD_FAILURE() << "\"" << got << "\" where the source names \"" << want << "\"";
        }
        EXPECT_EQ(wrong, 0u);
        EXPECT_GT(checked, 2000u);
        EXPECT_GT(accented, 0u) << "names with letters beyond ASCII are among them";
    }
    m2dl_SetLangue(0, 0);
}

// ---- Small sources --------------------------------------------------------------------------

// A source with broken features among good ones. Roads A (west-east, two
// way) and B (north from A's middle point) meet mid-way on A; C is a 10 km
// primary road across two mesh columns.
const char *kBroken = R"({"type":"FeatureCollection","features":[
{"type":"Feature","properties":{"@id":"way/1","highway":"residential","name":"NaN street"},
 "geometry":{"type":"LineString","coordinates":[[11.90,57.70],[11.905,57.70],[11.91,57.70]]}},
{"type":"Feature","properties":{"@id":"way/2","highway":"residential","oneway":"yes"},
 "geometry":{"type":"LineString","coordinates":[[11.905,57.70],[11.905,57.705]]}},
{"type":"Feature","properties":{"@id":"way/3","highway":"primary","ref":"E 6"},
 "geometry":{"type":"LineString","coordinates":[[11.85,57.73],[12.02,57.73]]}},
{"type":"Feature","properties":{"@id":"way/4","highway":"residential"},"geometry":null},
{"type":"Feature","properties":{"@id":"way/5","highway":"residential"},
 "geometry":{"type":"LineString","coordinates":[[11.90,57.71]]}},
{"type":"Feature","properties":{"@id":"way/6","highway":"residential"},
 "geometry":{"type":"LineString","coordinates":[[NaN,57.71],[11.90,57.72]]}},
{"type":"Feature","properties":{"@id":"way/7","highway":"proposed"},
 "geometry":{"type":"LineString","coordinates":[[11.90,57.71],[11.91,57.72]]}},
{"type":"Feature","properties":{"@id":"way/8","highway":"raceway"},
 "geometry":{"type":"LineString","coordinates":[[11.90,57.71],[11.91,57.73]]}},
{"type":"Feature","properties":{"@id":"way/1","highway":"residential"},
 "geometry":{"type":"LineString","coordinates":[[11.90,57.70],[11.905,57.70],[11.91,57.70]]}},
{"type":"Feature","properties":{"@id":"way/9","highway":"service","area":"yes"},
 "geometry":{"type":"Polygon","coordinates":[[[11.90,57.70],[11.901,57.70],[11.901,57.701],[11.90,57.70]]]}}
]})";

class SmallSource : public DbTest {
protected:
    std::string writeText(const std::string &name, const std::string &text)
    {
        std::ofstream(path(name)) << text;
        return path(name);
    }
    std::string writeGz(const std::string &name, const std::string &text)
    {
        gzFile f = gzopen(path(name).c_str(), "wb");
        gzwrite(f, text.data(), static_cast<unsigned>(text.size()));
        gzclose(f);
        return path(name);
    }
};

TEST_F(SmallSource, BrokenFeaturesAreSkippedAndReported)
{
    citybuild::Network network;
    std::string error;
    ASSERT_TRUE(citybuild::readGeoJson(writeGz("broken.geojson.gz", kBroken), network, &error)) << error;
    ASSERT_EQ(network.roads.size(), 3u);
    EXPECT_EQ(network.roads[0].name, "NaN street");  // a NaN inside a string stays text
    EXPECT_EQ(network.roads[2].name, "E 6");         // the ref names a road without a name
    EXPECT_EQ(citybuild::skippedLine(network.skipped),
              "citybuild: skipped 2 features of unknown highway kinds (proposed 1, raceway 1), 3 with broken geometry, "
              "1 duplicate, 1 areas other than pedestrian areas");
    citybuild::Summary summary;
    ASSERT_TRUE(citybuild::buildCity(network, kCode, nullptr, dir_ + "city", summary, &error)) << error;
    EXPECT_EQ(summary.roads, 3u);

    openLayer(u16(dir_ + "city/"));
    void *handle = m2dl_CreateAssociationID();
    const std::vector<Piece> roads = decodeLevel(handle, 4);
    m2dl_ReleaseAssociationID(handle);
    // A is cut where B starts; C at the mesh columns 11.875 and 12.0.
    size_t a = 0, c = 0;
    double cLength = 0;
    std::map<uint64_t, size_t> cEnds;
    for (const Piece &p : roads) {
        if (std::abs(p.pts.front().y - 57700000) <= 2 && std::abs(p.pts.back().y - 57700000) <= 2) ++a;
        if (std::abs(p.pts.front().y - 57730000) <= 2 && std::abs(p.pts.back().y - 57730000) <= 2) {
            ++c;
            cLength += metres(p.pts.front().x / 1e6, p.pts.front().y / 1e6, p.pts.back().x / 1e6, p.pts.back().y / 1e6);
            ++cEnds[pointKey(p.pts.front())];
            ++cEnds[pointKey(p.pts.back())];
            EXPECT_EQ(p.cls, rc::kClassPrimary);
        }
    }
    EXPECT_EQ(a, 2u);
    EXPECT_EQ(c, 3u);
    EXPECT_NEAR(cLength, metres(11.85, 57.73, 12.02, 57.73), 0.005 * cLength);
    size_t shared = 0;
    for (const auto &[key, n] : cEnds) shared += n == 2 ? 1 : 0;
    EXPECT_EQ(shared, 2u);  // the two cuts, each ending one piece and starting the next

    // The city's description lists its files: complete now, not without the guidance data.
    const tagGADMINCODE city{156, static_cast<int32_t>(kCode)};
    EXPECT_EQ(dblpub_CheckData(&city), 0);
    closeLayer();
    bool removed = false;
    for (const auto &e : std::filesystem::recursive_directory_iterator(dir_ + "city")) {
        if (e.path().filename() == "guide.dat") removed = std::filesystem::remove(e.path());
    }
    ASSERT_TRUE(removed);
    ASSERT_EQ(dblpub_Init(reinterpret_cast<const GCHAR *>(u16(dir_ + "city/").c_str())), 0);
    EXPECT_NE(dblpub_CheckData(&city), 0);
}

TEST_F(SmallSource, DamagedGzipFailsAndWritesNothing)
{
    const std::string file = writeGz("damaged.geojson.gz", kBroken);
    std::string bytes;
    {
        std::ifstream in(file, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    for (size_t i = bytes.size() / 3; i < bytes.size() / 3 + 40 && i < bytes.size(); ++i) bytes[i] = static_cast<char>(~bytes[i]);
    std::ofstream(file, std::ios::binary) << bytes;
    citybuild::Network network;
    std::string error;
    EXPECT_FALSE(citybuild::readGeoJson(file, network, &error));
    EXPECT_EQ(error.rfind("cannot decompress ", 0), 0u) << error;
    // The command: a message, status 1, no output folder.
    const std::string out = dir_ + "none";
    const std::string cmd = std::string(CITYBUILD_EXE) + " --geojson " + file + " --adcode 370200 --out " + out + " 2>&1";
    FILE *p = popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    char line[512] = "";
    ASSERT_NE(fgets(line, sizeof(line), p), nullptr);
    EXPECT_EQ(WEXITSTATUS(pclose(p)), 1);
    EXPECT_EQ(std::string(line).rfind("citybuild: cannot decompress ", 0), 0u) << line;
    EXPECT_FALSE(std::filesystem::exists(out));
    // A truncated file likewise.
    std::ofstream(file, std::ios::binary) << bytes.substr(0, bytes.size() / 2);
    EXPECT_FALSE(citybuild::readGeoJson(file, network, &error));
    EXPECT_FALSE(citybuild::readGeoJson(writeText("plain.json", "[1, 2]"), network, &error));
    EXPECT_NE(error.find("not a GeoJSON feature collection"), std::string::npos) << error;
}

// The command keeps its command line and says what it skipped.
TEST_F(SmallSource, CommandPrintsTheSummaryAndWhatItSkipped)
{
    const std::string file = writeText("broken.geojson", kBroken);
    const std::string out = dir_ + "cmd";
    FILE *p = popen((std::string(CITYBUILD_EXE) + " --geojson " + file + " --adcode 370200 --out " + out).c_str(), "r");
    ASSERT_NE(p, nullptr);
    char line[512] = "";
    ASSERT_NE(fgets(line, sizeof(line), p), nullptr);
    EXPECT_EQ(std::string(line).rfind("citybuild: 370200 ", 0), 0u) << line;
    EXPECT_NE(std::string(line).find(": 3 roads, "), std::string::npos) << line;
    ASSERT_NE(fgets(line, sizeof(line), p), nullptr);
    EXPECT_EQ(std::string(line).rfind("citybuild: skipped 2 features of unknown highway kinds", 0), 0u) << line;
    EXPECT_EQ(pclose(p), 0);
    EXPECT_NE(std::system((std::string(CITYBUILD_EXE) + " --geojson " + file + " --out " + out + " 2>/dev/null").c_str()), 0);
}

// ---- Road widths --------------------------------------------------------------------------
// The builder stores each road's lane count (both directions) as its width
// class; the readers turn the class into metres through the region's width
// table. A lane is 3.5 m, and the readers give whole metres (the table holds
// decimetres, read down to the metre), so n lanes read as floor(3.5 n) m.
// Parallel streets far enough apart that a 20 m query sees one at a time.
const char *kWidthSource = R"({"type":"FeatureCollection","features":[
{"type":"Feature","properties":{"@id":"way/1","highway":"residential","name":"Two way"},
 "geometry":{"type":"LineString","coordinates":[[11.90,57.700],[11.904,57.700]]}},
{"type":"Feature","properties":{"@id":"way/2","highway":"residential","oneway":"yes","name":"One way"},
 "geometry":{"type":"LineString","coordinates":[[11.90,57.702],[11.904,57.702]]}},
{"type":"Feature","properties":{"@id":"way/3","highway":"tertiary","lanes":"4","name":"Four lanes"},
 "geometry":{"type":"LineString","coordinates":[[11.90,57.704],[11.904,57.704]]}},
{"type":"Feature","properties":{"@id":"way/4","highway":"primary","lanes":"12","name":"Twelve lanes"},
 "geometry":{"type":"LineString","coordinates":[[11.90,57.706],[11.904,57.706]]}},
{"type":"Feature","properties":{"@id":"way/5","highway":"footway","name":"Footway"},
 "geometry":{"type":"LineString","coordinates":[[11.90,57.708],[11.904,57.708]]}}
]})";

TEST_F(SmallSource, RoadWidthsReadAsTheirLanesInEveryReader)
{
    struct Case {
        const char *what;
        int32_t lat;      // millionths of a degree
        uint32_t metres;  // floor(3.5 x lanes)
    };
    const Case cases[] = {
        {"two-way street without a lane count: one lane each way", 57700000, 7},
        {"one-way street without a lane count: one lane", 57702000, 3},
        {"four lanes tagged", 57704000, 14},
        {"twelve lanes tagged: the widest class, eight lanes", 57706000, 28},
        {"footway: no lanes", 57708000, 0},
    };
    citybuild::Network network;
    std::string error;
    ASSERT_TRUE(citybuild::readGeoJson(writeText("widths.geojson", kWidthSource), network, &error)) << error;
    ASSERT_EQ(network.roads.size(), std::size(cases));
    citybuild::Summary summary;
    ASSERT_TRUE(citybuild::buildCity(network, kCode, nullptr, dir_ + "city", summary, &error)) << error;

    openLayer(u16(dir_ + "city/"));
    void *handle = m2dl_CreateAssociationID();
    ASSERT_NE(handle, nullptr);
    std::vector<uint8_t> buffer(M2DL_AREALINE_RECORDS * sizeof(tagGAREALINE) + 65536);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        tagGAREALINERESULT result{buffer.data(), 0, static_cast<uint32_t>(buffer.size())};
        ASSERT_EQ(m2dl_GetMapAreaLine(handle, 11902000, c.lat, 0, 20, &result), 1);
        const tagGAREALINE &rec = static_cast<const tagGAREALINE *>(result.pBuffer)[0];
        ASSERT_GE(rec.unCount, 2u);
        EXPECT_NEAR(rec.pstPoints[0].y, c.lat, 2);
        // The area-line query, the property read and the single-road read agree.
        EXPECT_EQ(rec.unWidth, c.metres);
        tagGMESHROADPROP prop{};
        ASSERT_EQ(m2dl_GetRoadProp(handle, &rec.stID, &prop), 0);
        EXPECT_EQ(static_cast<uint32_t>(prop.ucWidth), c.metres);
        tagGMESHROAD road{};
        ASSERT_EQ(m2dl_GetRoad(handle, &rec.stID, 0, &road), 0);
        EXPECT_EQ(static_cast<uint32_t>(road.stProp.ucWidth), c.metres);
    }
    // The region's table by lane count, up to its widest class; nothing beyond.
    for (uint32_t lanes = 0; lanes <= 8; ++lanes) {
        EXPECT_EQ(dblpub_GetRoadWidth(0, static_cast<int32_t>(lanes)), lanes * 7 / 2) << lanes << " lanes";
    }
    EXPECT_EQ(dblpub_GetRoadWidth(0, 9), 0u);
    m2dl_ReleaseAssociationID(handle);
    closeLayer();
}

// ---- Road names ---------------------------------------------------------------------------
// A road's name is its name tag, or its ref where it has no name; a
// platform's name is its stop's, and a service way's ref a number on a sign
// of its site: neither is a road name.
const char *kNameSource = R"({"type":"FeatureCollection","features":[
{"type":"Feature","properties":{"@id":"way/1","highway":"residential","name":"Bar","ref":"7"},
 "geometry":{"type":"LineString","coordinates":[[11.90,57.700],[11.904,57.700]]}},
{"type":"Feature","properties":{"@id":"way/2","highway":"motorway","ref":"E 6"},
 "geometry":{"type":"LineString","coordinates":[[11.90,57.702],[11.904,57.702]]}},
{"type":"Feature","properties":{"@id":"way/3","highway":"service","ref":"14"},
 "geometry":{"type":"LineString","coordinates":[[11.90,57.704],[11.904,57.704]]}},
{"type":"Feature","properties":{"@id":"way/4","highway":"service","name":"Foo"},
 "geometry":{"type":"LineString","coordinates":[[11.90,57.706],[11.904,57.706]]}},
{"type":"Feature","properties":{"@id":"way/5","highway":"platform","name":"Brunnsparken","ref":"A"},
 "geometry":{"type":"LineString","coordinates":[[11.90,57.708],[11.904,57.708]]}}
]})";

TEST_F(SmallSource, NamesAreRoadNamesOnly)
{
    const std::map<uint64_t, std::string> expected = {
        {1, "Bar"}, {2, "E 6"}, {3, ""}, {4, "Foo"}, {5, ""},
    };
    citybuild::Network network;
    std::string error;
    ASSERT_TRUE(citybuild::readGeoJson(writeText("names.geojson", kNameSource), network, &error)) << error;
    ASSERT_EQ(network.roads.size(), expected.size());
    for (const citybuild::Road &r : network.roads) {
        EXPECT_EQ(r.name, expected.at(r.id)) << "way " << r.id;
    }
}

// ---- Area triangles ----------------------------------------------------------------------
// Checked against the ring's own geometry: the triangles' areas sum to the
// ring's area, none is turned over, and each one's centre lies inside the ring.

double twiceArea(const mapdb::Point &a, const mapdb::Point &b, const mapdb::Point &c)
{
    return static_cast<double>(b.x - a.x) * (c.y - a.y) - static_cast<double>(b.y - a.y) * (c.x - a.x);
}

bool insideRing(double x, double y, const std::vector<mapdb::Point> &ring)
{
    bool in = false;
    for (size_t i = 0, j = ring.size() - 1; i < ring.size(); j = i++) {
        const mapdb::Point &a = ring[i], &b = ring[j];
        if ((a.y > y) != (b.y > y) && x < (b.x - a.x) * (y - a.y) / static_cast<double>(b.y - a.y) + a.x) in = !in;
    }
    return in;
}

void expectCover(const std::vector<mapdb::Point> &ring)
{
    double ringArea = 0;
    for (size_t i = 0; i < ring.size(); ++i) ringArea += twiceArea({0, 0}, ring[i], ring[(i + 1) % ring.size()]);
    const auto tris = citybuild::triangulate(ring);
    ASSERT_FALSE(tris.empty());
    double sum = 0;
    for (const auto &t : tris) {
        const double a = twiceArea(ring[t[0]], ring[t[1]], ring[t[2]]);
        EXPECT_GT(a, 0) << "a triangle turned over or of no area";
        sum += a;
        const double cx = (ring[t[0]].x + ring[t[1]].x + ring[t[2]].x) / 3.0;
        const double cy = (ring[t[0]].y + ring[t[1]].y + ring[t[2]].y) / 3.0;
        EXPECT_TRUE(insideRing(cx, cy, ring)) << "triangle " << t[0] << " " << t[1] << " " << t[2];
    }
    EXPECT_EQ(sum, std::fabs(ringArea));
}

TEST(CityBuildTriangles, TrianglesCoverTheRingExactly)
{
    using P = mapdb::Point;
    const std::pair<const char *, std::vector<P>> rings[] = {
        {"square", {{0, 0}, {10, 0}, {10, 10}, {0, 10}}},
        {"square clockwise", {{0, 0}, {0, 10}, {10, 10}, {10, 0}}},
        {"L", {{0, 0}, {20, 0}, {20, 5}, {5, 5}, {5, 20}, {0, 20}}},
        {"comb", {{0, 0}, {30, 0}, {30, 20}, {25, 20}, {25, 5}, {20, 5}, {20, 20},
                  {10, 20}, {10, 5}, {5, 5}, {5, 20}, {0, 20}}},
        {"repeated corners", {{0, 0}, {10, 0}, {10, 0}, {10, 10}, {5, 12}, {0, 10}, {0, 10}}},
        {"straight corners", {{0, 0}, {5, 0}, {10, 0}, {10, 5}, {10, 10}, {0, 10}, {0, 5}}},
        {"spike", {{0, 0}, {10, 0}, {10, 10}, {10, 15}, {10, 10}, {0, 10}}},
        {"reflex corner on an ear's edge", {{0, 0}, {20, 0}, {10, 10}, {20, 20}, {0, 20}, {10, 10}}},
    };
    for (const auto &[what, ring] : rings) {
        SCOPED_TRACE(what);
        expectCover(ring);
    }
    // A ring that crosses itself or has no area is not cut at all.
    EXPECT_TRUE(citybuild::triangulate(std::vector<P>{{0, 0}, {10, 10}, {10, 0}, {0, 10}}).empty());
    EXPECT_TRUE(citybuild::triangulate(std::vector<P>{{0, 0}, {5, 0}, {10, 0}}).empty());
}

// Every pedestrian area of the sample city is cut into triangles of its own area.
TEST(CityBuildTriangles, SampleAreasAreCoveredExactly)
{
    citybuild::Network network;
    std::string error;
    ASSERT_TRUE(citybuild::readGeoJson(kSource, network, &error)) << error;
    ASSERT_FALSE(network.areas.empty());
    for (const citybuild::PedestrianArea &a : network.areas) {
        SCOPED_TRACE(a.id);
        expectCover(a.ring);
    }
}

TEST(CityBuildNames, TransliterationKeepsWhatGbkHolds)
{
    const std::pair<const char *, const char *> cases[] = {
        {"Östra Hamngatan", "Ostra Hamngatan"}, {"Järntorget", "Jarntorget"},   {"Ålandsgatan", "Alandsgatan"},
        {"Café Rosé", "Café Rosé"},             {"中山路", "中山路"},           {"Straße", "Strasse"},
        {"Ελλάδα", "Ελλ?δα"}};
    for (const auto &[in, out] : cases) {
        EXPECT_EQ(citybuild::transliterate(in), out) << in;
    }
}

// ---- Freeway shields ------------------------------------------------------------------------
// The shield points the builder writes for numbered motorways and trunk
// roads, read back through the 2D loader (type through the region's type
// table, display mask, name), against the refs of the source read by hand.
// The scene reads data level 2 at scale classes 4-6, 3 at 7-9 and 4 at
// 10-15, and shows a point of a read level at class c when bit 15 - c of its
// mask is set; scale value v draws v / 15 x 1.8 millionths of a degree per
// pixel.

constexpr int kClassLevel[16] = {0, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4, 4, 4, 4};
// The coarsest scale value of each class.
constexpr double kClassCoarsest[16] = {0,    2000000, 200000, 100000, 40000, 20000, 10000, 5000,
                                       2000, 1000,    500,    200,    100,    50,    25,    15};

double metresPerPixel(double scale) { return scale / 15 * 1.8 * 1e-6 * kPi / 180 * 6371000.0; }

struct ShieldPoint {
    uint32_t type = 0;
    uint16_t mask = 0;
    std::string name;
    double lon = 0;
    double lat = 0;
    bool shownAt(int cls) const { return (mask & (1u << (15 - cls))) != 0; }
};

// The points of a level whose type is a shield kind.
std::vector<ShieldPoint> decodeShields(void *handle, int level, const tagGRECT &rect)
{
    std::vector<ShieldPoint> out;
    tagGVAEOBJECTID keys[64];
    const int32_t n = m2dl_GetMeshIDListByRect(kLevelScale[level], &rect, 64, keys);
    for (int32_t k = 0; k < n; ++k) {
        tagGMESHREQUEST request{handle, M2DL_SECTION_POINTS | M2DL_SECTION_NAMES, 1, keys[k], {}};
        tagGMESHDATA mesh{};
        if (m2dl_GetMeshData(&request, &mesh) != 0) continue;
        for (uint32_t i = 0; i < mesh.unPointCount; ++i) {
            const tagGMESHPOINT &p = mesh.pstPoints[i];
            const uint32_t type = p.unType & 0xFFFFFFu;
            if (type < rc::kShieldKindFirst || type > rc::kShieldKindLast) continue;
            ShieldPoint s;
            s.type = type;
            s.mask = p.usMask;
            for (const GCHAR *c = p.pszName; c != nullptr && *c != 0; ++c) s.name += static_cast<char>(*c);
            s.lon = p.x / 1e6;
            s.lat = p.y / 1e6;
            out.push_back(std::move(s));
        }
        m2dl_Free(&mesh);
    }
    return out;
}

// Metres from a point to a polyline.
double metresFrom(double lon, double lat, const std::vector<std::pair<double, double>> &pts)
{
    const double c = std::cos(lat * kPi / 180);
    double best = 1e18;
    for (size_t i = 0; i + 1 < pts.size(); ++i) {
        const double ax = (pts[i].first - lon) * c, ay = pts[i].second - lat;
        const double bx = (pts[i + 1].first - lon) * c, by = pts[i + 1].second - lat;
        const double dx = bx - ax, dy = by - ay, len = dx * dx + dy * dy;
        const double t = len > 0 ? std::clamp(-(ax * dx + ay * dy) / len, 0.0, 1.0) : 0.0;
        best = std::min(best, std::hypot(ax + t * dx, ay + t * dy));
    }
    return best * kPi / 180 * 6371000.0;
}

// The shield of a source way by hand: motorways and trunk roads open to cars
// with a ref carry the first of their refs.
bool shieldOf(const Way &w, std::pair<std::string, uint32_t> *shield)
{
    const std::string h = w.tag("highway");
    const std::string ref = w.tag("ref").substr(0, w.tag("ref").find(';'));
    if (ref.empty() || (h != "motorway" && h != "trunk") || w.privateWay() || w.tag("area") == "yes") return false;
    *shield = {ref, h == "motorway" ? rc::kShieldKindMotorway : rc::kShieldKindTrunk};
    return true;
}

class CitybuildShields : public SampleCity {
protected:
    // The source's numbered freeways: their ways by number and kind.
    std::map<std::pair<std::string, uint32_t>, std::vector<const Way *>> numbered() const
    {
        std::map<std::pair<std::string, uint32_t>, std::vector<const Way *>> out;
        for (const Way &w : ways()) {
            std::pair<std::string, uint32_t> s;
            if (shieldOf(w, &s)) out[s].push_back(&w);
        }
        return out;
    }
};

// Every shield of every level lies on a source way of its number and kind
// (within the level's point grid); level 1 (scales beyond 40,000) has none.
TEST_F(CitybuildShields, EveryShieldLiesOnAWayOfItsNumberAndKind)
{
    const auto source = numbered();
    ASSERT_EQ(source.size(), 5u);  // E 6.21 motorway and trunk, E 6.20, E 45, E 45.01
    EXPECT_TRUE(decodeShields(handle_, 1, kCityRect).empty());
    // Metres off the way by the point grid of the level (coarser on coarser levels).
    const double tolerance[4] = {0, 10.0, 2.0, 1.0};
    for (int level = 2; level <= 4; ++level) {
        SCOPED_TRACE(level);
        const std::vector<ShieldPoint> shields = decodeShields(handle_, level, kCityRect);
        EXPECT_GT(shields.size(), source.size());
        for (const ShieldPoint &s : shields) {
            auto it = source.find({s.name, s.type});
            ASSERT_NE(it, source.end()) << s.name << " kind " << s.type;
            double best = 1e18;
            for (const Way *w : it->second) best = std::min(best, metresFrom(s.lon, s.lat, w->pts));
            EXPECT_LE(best, tolerance[level - 1]) << s.name << " at " << s.lon << "," << s.lat;
        }
    }
}

// At every scale class from 4 in, each numbered freeway shows shields; at the
// most detailed class every point of its ways is near one, and at each class
// they stand no closer than 80 pixels along a run (counted per way: a run
// may gain one at each end).
TEST_F(CitybuildShields, ShieldsShowAlongEachNumberedFreewayAtEveryClass)
{
    const auto source = numbered();
    std::array<std::vector<ShieldPoint>, 5> levels;
    for (int level = 2; level <= 4; ++level) levels[static_cast<size_t>(level)] = decodeShields(handle_, level, kCityRect);
    for (const auto &[key, group] : source) {
        SCOPED_TRACE(key.first + " kind " + std::to_string(key.second));
        double length = 0;
        for (const Way *w : group) length += lengthOf(w->pts);
        for (int cls = 4; cls <= 15; ++cls) {
            SCOPED_TRACE(cls);
            size_t shown = 0;
            for (const ShieldPoint &s : levels[static_cast<size_t>(kClassLevel[cls])]) {
                shown += s.name == key.first && s.type == key.second && s.shownAt(cls) ? 1 : 0;
            }
            EXPECT_GE(shown, 1u);
            EXPECT_LE(shown, length / (80 * metresPerPixel(kClassCoarsest[cls])) + 2.0 * group.size());
        }
        // Class 15: every point of the ways within 100 m of a shield of theirs.
        for (const Way *w : group) {
            for (const auto &[lon, lat] : w->pts) {
                double best = 1e18;
                for (const ShieldPoint &s : levels[4]) {
                    if (s.name == key.first && s.type == key.second && s.shownAt(15)) {
                        best = std::min(best, metres(lon, lat, s.lon, s.lat));
                    }
                }
                EXPECT_LE(best, 100.0) << w->id;
            }
        }
    }
}

// Rows of a small source: a motorway numbered "E 6;E 20" continued by one
// numbered "E 6" (one run), its other carriageway, a two-way trunk road in
// two ways that meet end to end (one run, the second without a name), and
// numbered roads that carry none: a primary road, a closed motorway, a
// trunk road without ref.
const char *kShieldSource = R"({"type":"FeatureCollection","features":[
{"type":"Feature","properties":{"@id":"way/1","highway":"motorway","ref":"E 6;E 20","name":"Kustleden"},
 "geometry":{"type":"LineString","coordinates":[[11.90,57.70],[11.95,57.70]]}},
{"type":"Feature","properties":{"@id":"way/2","highway":"motorway","ref":"E 6"},
 "geometry":{"type":"LineString","coordinates":[[11.95,57.70],[12.00,57.70]]}},
{"type":"Feature","properties":{"@id":"way/3","highway":"motorway","ref":"E 6"},
 "geometry":{"type":"LineString","coordinates":[[12.00,57.703],[11.90,57.703]]}},
{"type":"Feature","properties":{"@id":"way/4","highway":"trunk","ref":" 155 ","name":"Foo"},
 "geometry":{"type":"LineString","coordinates":[[11.90,57.72],[11.95,57.72]]}},
{"type":"Feature","properties":{"@id":"way/5","highway":"trunk","ref":"155"},
 "geometry":{"type":"LineString","coordinates":[[12.02,57.72],[11.95,57.72]]}},
{"type":"Feature","properties":{"@id":"way/6","highway":"primary","ref":"O 570"},
 "geometry":{"type":"LineString","coordinates":[[11.90,57.74],[11.95,57.74]]}},
{"type":"Feature","properties":{"@id":"way/7","highway":"motorway","ref":"E 99","access":"no"},
 "geometry":{"type":"LineString","coordinates":[[11.90,57.76],[11.95,57.76]]}},
{"type":"Feature","properties":{"@id":"way/8","highway":"trunk","name":"Bar"},
 "geometry":{"type":"LineString","coordinates":[[11.90,57.78],[11.95,57.78]]}}
]})";

class CitybuildShieldSource : public SmallSource {};

TEST_F(CitybuildShieldSource, RunsCarryTheirFirstNumberFromTheirMiddle)
{
    citybuild::Network network;
    std::string error;
    ASSERT_TRUE(citybuild::readGeoJson(writeText("shields.geojson", kShieldSource), network, &error)) << error;
    ASSERT_EQ(network.roads.size(), 8u);
    EXPECT_EQ(network.roads[0].ref, "E 6");
    EXPECT_EQ(network.roads[0].name, "Kustleden");
    EXPECT_EQ(network.roads[3].ref, "155");
    EXPECT_EQ(network.roads[4].name, "155");  // the ref still names a road without a name
    EXPECT_EQ(network.roads[7].ref, "");
    citybuild::Summary summary;
    ASSERT_TRUE(citybuild::buildCity(network, kCode, nullptr, dir_ + "city", summary, &error)) << error;
    openLayer(u16(dir_ + "city/"));
    void *handle = m2dl_CreateAssociationID();
    const tagGRECT rect{11800000, 57800000, 12100000, 57600000};
    std::array<std::vector<ShieldPoint>, 5> levels;
    for (int level = 1; level <= 4; ++level) levels[static_cast<size_t>(level)] = decodeShields(handle, level, rect);
    m2dl_ReleaseAssociationID(handle);
    closeLayer();
    EXPECT_TRUE(levels[1].empty());
    // Level 2 (classes 4-6, steps of many kilometres): one shield at the
    // middle of each run, shown at every class of the level.
    struct Middle {
        const char *name;
        uint32_t type;
        double lon, lat;
    };
    const Middle middles[] = {{"E 6", rc::kShieldKindMotorway, 11.95, 57.70},
                              {"E 6", rc::kShieldKindMotorway, 11.95, 57.703},
                              {"155", rc::kShieldKindTrunk, 11.96, 57.72}};
    ASSERT_EQ(levels[2].size(), 3u);
    for (const Middle &m : middles) {
        SCOPED_TRACE(m.lat);
        auto it = std::find_if(levels[2].begin(), levels[2].end(), [&](const ShieldPoint &s) {
            return metres(s.lon, s.lat, m.lon, m.lat) < 60.0;
        });
        ASSERT_NE(it, levels[2].end());
        EXPECT_EQ(it->name, m.name);
        EXPECT_EQ(it->type, m.type);
        for (int cls = 4; cls <= 6; ++cls) EXPECT_TRUE(it->shownAt(cls)) << cls;
    }
    // The detailed levels: on the numbered roads only, the middles among them.
    for (int level = 3; level <= 4; ++level) {
        SCOPED_TRACE(level);
        EXPECT_GT(levels[static_cast<size_t>(level)].size(), 3u);
        for (const ShieldPoint &s : levels[static_cast<size_t>(level)]) {
            const bool onE6 = s.name == "E 6" && s.type == rc::kShieldKindMotorway &&
                              (std::abs(s.lat - 57.70) < 1e-4 || std::abs(s.lat - 57.703) < 1e-4);
            const bool on155 = s.name == "155" && s.type == rc::kShieldKindTrunk && std::abs(s.lat - 57.72) < 1e-4;
            EXPECT_TRUE(onE6 || on155) << s.name << " at " << s.lon << "," << s.lat;
            EXPECT_GE(s.lon, 11.90 - 1e-4);
            EXPECT_LE(s.lon, 12.02 + 1e-4);
        }
        for (const Middle &m : middles) {
            EXPECT_TRUE(std::any_of(levels[static_cast<size_t>(level)].begin(), levels[static_cast<size_t>(level)].end(),
                                    [&](const ShieldPoint &s) { return metres(s.lon, s.lat, m.lon, m.lat) < 5.0; }))
                << m.lat;
        }
    }
}

// POI files: the optional POI id (default: the POI's number among those
// read) and data levels ("A" or "A-B", default 3-4); a POI with a bad id or
// bad levels is skipped and counted.
TEST(CityBuildPois, IdsAndLevelsFromTheFile)
{
    const std::string path = testing::TempDir() + "citybuild-pois.geojson";
    nlohmann::json features = nlohmann::json::array();
    const auto add = [&](const nlohmann::json &extra) {
        nlohmann::json props = {{"type", "10100"}, {"name", "P"}};
        props.update(extra);
        features.push_back({{"type", "Feature"},
                            {"geometry", {{"type", "Point"}, {"coordinates", {11.92, 57.656}}}},
                            {"properties", props}});
    };
    add(nlohmann::json::object());              // id 1, levels 3-4
    add({{"id", "0"}, {"levels", "1"}});        // no id, level 1 only
    add({{"id", 42}, {"levels", "2-4"}});       // a numeric id
    for (const char *bad : {"0", "5", "3-2", "1-", "12", "a"}) add({{"levels", bad}});
    for (const char *bad : {"1234567", "x1", "-1"}) add({{"id", bad}});
    add({{"levels", "4"}});                     // id 4: the fourth POI read
    {
        std::ofstream out(path);
        out << nlohmann::json{{"type", "FeatureCollection"}, {"features", features}}.dump();
    }
    std::vector<citybuild::Poi> pois;
    size_t skipped = 0;
    std::string error;
    ASSERT_TRUE(citybuild::readPois(path, pois, &skipped, &error)) << error;
    EXPECT_EQ(skipped, 9u);
    ASSERT_EQ(pois.size(), 4u);
    const std::vector<std::array<int, 3>> expected = {{1, 3, 4}, {0, 1, 1}, {42, 2, 4}, {4, 4, 4}};
    for (size_t i = 0; i < pois.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(static_cast<int>(pois[i].id), expected[i][0]);
        EXPECT_EQ(pois[i].firstLevel, expected[i][1]);
        EXPECT_EQ(pois[i].lastLevel, expected[i][2]);
        EXPECT_EQ(pois[i].type, 10100u);
    }
    std::remove(path.c_str());
}

}  // namespace
}  // namespace navi::test
