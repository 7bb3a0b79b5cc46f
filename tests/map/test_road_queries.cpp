// Road queries and road binding of the map module on the sample city and on
// small synthetic meshes: the road under a point against a brute force over
// every decoded level-4 road (with GEOS distances as a second opinion), road
// by key, binding in its three modes with the direction rule on the city's
// one-way streets, the scan that skips far roads against the plain scan, and
// the collect sort of a city frame (every display object once, in key order).
#include <geos_c.h>

#include <algorithm>
#include <memory>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "Engine/frame/base/gstring.h"
#include "Engine/data/dbl_loaders.h"
#include "Engine/data/m2dl_loader.h"
#include "Engine/data/roadcodes.h"
#include "Engine/map/module/map2ddata.h"
#include "Engine/map/module/mapbind.h"
#include "Engine/map/module/mapinfo.h"
#include "Engine/map/scene/geoservice.h"
#include "tests/map/city_fixture.h"
#include "tests/map/mesh_spy.h"

extern "C" {
int32_t __real_m2dl_GetMeshIDListByRect(int32_t scale, const tagGRECT *rect, int32_t max, tagGVAEOBJECTID *keys);
int32_t __real_m2dl_GetMeshData(tagGMESHREQUEST *request, tagGMESHDATA *mesh);
}

using namespace city_test;
namespace rc = navi::roadcodes;

namespace {

constexpr int32_t kPoints = 5000;
constexpr uint32_t kSeed = 240613;
// Road by position searches this far around the point above scale value 500.
constexpr int32_t kSquareHalf = 5000;

// The point-to-road distance in metres: per segment the distance to the foot
// of the perpendicular on the ground (east-west units scaled by the cosine
// of the latitude) when it falls inside the segment, else to the nearer end;
// one point: the distance to it.
int32_t RoadDistance(int32_t x, int32_t y, const std::vector<tagGPOINT> &pts)
{
    if (pts.size() == 1) {
        return pub_CalcP2PDistance(x, y, pts[0].x, pts[0].y);
    }
    const double kx = std::cos(y * 1e-6 * M_PI / 180.0);
    int32_t best = INT32_MAX;
    for (size_t i = 0; i + 1 < pts.size(); ++i) {
        const tagGPOINT &a = pts[i];
        const tagGPOINT &b = pts[i + 1];
        const double ax = (double(a.x) - x) * kx, ay = double(a.y) - y;
        const double dx = (double(b.x) - a.x) * kx, dy = double(b.y) - a.y;
        const double len2 = dx * dx + dy * dy;
        const double t = len2 > 0 ? -(ax * dx + ay * dy) / len2 : -1.0;
        int32_t d = 0;
        if (t >= 0 && t <= 1) {
            const int32_t fx = static_cast<int32_t>(std::lround(a.x + t * (double(b.x) - a.x)));
            const int32_t fy = static_cast<int32_t>(std::lround(a.y + t * (double(b.y) - a.y)));
            d = pub_CalcP2PDistance(x, y, fx, fy);
        } else {
            d = std::min(pub_CalcP2PDistance(x, y, a.x, a.y), pub_CalcP2PDistance(x, y, b.x, b.y));
        }
        best = std::min(best, d);
    }
    return best;
}

// A lower bound in metres of the distance from a point to anything in a box
// (at the city's latitudes a unit is at least 0.059 m east and 0.111 m north).
double BoxMetres(int32_t x, int32_t y, const tagGRECT &r)
{
    const double dx = x < r.left ? double(r.left) - x : (x > r.right ? double(x) - r.right : 0.0);
    const double dy = y < r.bottom ? double(r.bottom) - y : (y > r.top ? double(y) - r.top : 0.0);
    return 0.95 * std::sqrt(dx * 0.059 * dx * 0.059 + dy * 0.111 * dy * 0.111) - 2.0;
}

bool Overlaps(const tagGRECT &a, const tagGRECT &b)
{
    return a.left <= b.right && b.left <= a.right && a.bottom <= b.top && b.bottom <= a.top;
}

bool Bindable(const Road &r)
{
    return rc::bindingCandidate(r.flags) && rc::bindingDirection(r.flags) != rc::kDirClosed;
}

// The nearest roads of a point by brute force over a set of roads: the
// smallest distance and every road that has it.
struct Nearest {
    int32_t distance = INT32_MAX;
    std::vector<size_t> roads;
};

Nearest BruteForce(const Level &level, int32_t x, int32_t y, bool bindableOnly)
{
    Nearest n;
    for (size_t i = 0; i < level.roads.size(); ++i) {
        const Road &r = level.roads[i];
        if ((bindableOnly && !Bindable(r)) || r.pts.empty() || BoxMetres(x, y, r.rect) > n.distance) {
            continue;
        }
        const int32_t d = RoadDistance(x, y, r.pts);
        if (d < n.distance) {
            n.distance = d;
            n.roads.clear();
        }
        if (d == n.distance) {
            n.roads.push_back(i);
        }
    }
    return n;
}

// Every level-4 road within reach of a binding anywhere in the city: the
// meshes of the city's extent grown by the binding's 25,000-unit square,
// decoded straight from the 2D reader (not through the module).
const Level &Reach()
{
    static std::unique_ptr<Level> level;
    if (level) {
        return *level;
    }
    constexpr int32_t kGrow = 30000;
    const tagGRECT grown = {kCity.left - kGrow, kCity.top + kGrow, kCity.right + kGrow, kCity.bottom - kGrow};
    level = DecodeRect(100, grown, 512);
    return *level;
}

// The nearest road suited for driving (mode 0's filter) within limit metres.
int32_t NearestSuited(const Level &level, int32_t x, int32_t y, int32_t limit)
{
    int32_t best = INT32_MAX;
    for (const Road &s : level.roads) {
        if (!Bindable(s) || !rc::bindingSuited(s.lineClass, s.kind, rc::flagsForm(s.flags)) ||
            BoxMetres(x, y, s.rect) > std::min(best, limit)) {
            continue;
        }
        best = std::min(best, RoadDistance(x, y, s.pts));
    }
    return best;
}

std::vector<tagGPOINT> RandomPoints(uint32_t seed, int32_t count, const tagGRECT &r)
{
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int32_t> ux(r.left, r.right);
    std::uniform_int_distribution<int32_t> uy(r.bottom, r.top);
    std::vector<tagGPOINT> out;
    for (int32_t i = 0; i < count; ++i) {
        const int32_t x = ux(rng);
        out.push_back({x, uy(rng), 0});
    }
    return out;
}

bool SameId(const tagGVAEOBJECTID &a, const tagGVAEOBJECTID &b) { return std::memcmp(&a, &b, sizeof(a)) == 0; }

// The decoded road of an object id (nullptr when none).
const Road *RoadOf(const Level &level, const tagGVAEOBJECTID &id)
{
    for (const Road &r : level.roads) {
        if (SameId(r.id, id)) return &r;
    }
    return nullptr;
}

std::string Utf8(const GCHAR *s)
{
    std::vector<GCHAR> buf(s, s + GMAX_NAME);
    buf.push_back(0);
    std::string out(static_cast<size_t>(Gwcstoutf8(nullptr, 0, buf.data())), '\0');
    Gwcstoutf8(out.data(), static_cast<int32_t>(out.size()), buf.data());
    return out;
}

// GEOS's bounds on the road queries' metres from a point to a road. The
// queries project in map units (a foot of the perpendicular in units is not
// the nearest point in metres at this latitude), so their distance lies
// between the true distance (GEOS in a local plane of metres, x scaled by the
// cosine of the latitude) and the metres to GEOS's nearest point in units.
struct GeosBounds {
    double low;
    double high;
};

GeosBounds GeosMetres(const Geos &g, int32_t x, int32_t y, const std::vector<tagGPOINT> &pts)
{
    const double kx = 0.1113195 * std::cos(y / 1e6 * M_PI / 180.0);
    const double ky = 0.1113195;
    auto line = [&](double sx, double sy) {
        const size_t n = std::max<size_t>(pts.size(), 2);
        GEOSCoordSequence *s = GEOSCoordSeq_create_r(g.ctx(), static_cast<unsigned>(n), 2);
        for (size_t i = 0; i < n; ++i) {
            const tagGPOINT &p = pts[std::min(i, pts.size() - 1)];
            GEOSCoordSeq_setXY_r(g.ctx(), s, static_cast<unsigned>(i), (p.x - x) * sx, (p.y - y) * sy);
        }
        return GEOSGeom_createLineString_r(g.ctx(), s);
    };
    GEOSGeometry *at = GEOSGeom_createPointFromXY_r(g.ctx(), 0.0, 0.0);
    GEOSGeometry *metres = line(kx, ky);
    GEOSGeometry *units = line(1.0, 1.0);
    GeosBounds b{-1, -1};
    GEOSDistance_r(g.ctx(), metres, at, &b.low);
    GEOSCoordSequence *np = GEOSNearestPoints_r(g.ctx(), units, at);
    double nx = 0, ny = 0;
    GEOSCoordSeq_getXY_r(g.ctx(), np, 0, &nx, &ny);
    b.high = pub_CalcP2PDistance(x, y, x + static_cast<int32_t>(std::lround(nx)), y + static_cast<int32_t>(std::lround(ny)));
    GEOSCoordSeq_destroy_r(g.ctx(), np);
    g.Free(metres);
    g.Free(units);
    g.Free(at);
    return b;
}

tagGMAPBINDREQUEST Request(int32_t mode, int32_t heading, int32_t x, int32_t y, int32_t most = 4, int32_t radius = 0)
{
    tagGMAPBINDREQUEST q{};
    q.nMode = mode;
    q.nHeading = heading;
    q.nRadius = radius;
    q.nX = x;
    q.nY = y;
    q.nMost = most;
    return q;
}

std::vector<tagGMAPBINDROAD> Bind(const tagGMAPBINDREQUEST &q, int32_t *count = nullptr)
{
    tagGMAPBINDROAD *first = nullptr;
    const int32_t n = mapinfo_GetBindRoad(&q, &first);
    if (count != nullptr) *count = n;
    std::vector<tagGMAPBINDROAD> out;
    for (int32_t i = 0; i < n && first != nullptr; ++i) out.push_back(first[i]);
    return out;
}

class RoadQueryTest : public CityTest {
protected:
    void TearDown() override
    {
        mapinfo_SetBindScan(0);
        CityTest::TearDown();
    }
};

// ---- Road by position and by key --------------------------------------------------------------------

// 5,000 random points of the city on a view above scale value 500 (the search
// square of 10,000 units): whenever a road at the brute-force minimum reaches
// the square, the road found lies at that minimum; every road found is a
// decoded road at the distance given, within GEOS's metres, and reaches the
// square; road by key gives back its shape, class and name.
TEST_F(RoadQueryTest, RoadByPositionIsTheNearestRoadOfItsSquare)
{
    const Level &level = Reach();
    ASSERT_GT(level.roads.size(), 1000u);
    ASSERT_GE(level.roads.size(), Decoded(4).roads.size());
    tagGMAPOBJ *o = View(0, 800, 480, 1000.0f, 0.0f, 90.0f);
    ASSERT_NE(o, nullptr);
    Geos geos;
    int32_t found = 0, reached = 0, byKey = 0;
    std::set<std::pair<uint32_t, int32_t>> keysChecked;
    for (const tagGPOINT &p : RandomPoints(kSeed, kPoints, kCity)) {
        const tagGRECT square = {p.x - kSquareHalf, p.y + kSquareHalf, p.x + kSquareHalf, p.y - kSquareHalf};
        const Nearest best = BruteForce(level, p.x, p.y, false);
        bool reaches = false;
        for (size_t i : best.roads) reaches = reaches || Overlaps(level.roads[i].rect, square);
        tagGMAPROADINFO info{};
        const int32_t r = mapinfo_GetOneRoadInfo(o, p.x, p.y, 0, &info);
        if (reaches) {
            ++reached;
            ASSERT_EQ(r, 0) << p.x << "," << p.y;
            ASSERT_EQ(info.nDistance, best.distance) << p.x << "," << p.y;
        }
        if (r != 0) {
            continue;
        }
        ++found;
        const Road *road = RoadOf(level, info.stRoadID);
        ASSERT_NE(road, nullptr) << p.x << "," << p.y;
        ASSERT_TRUE(Overlaps(road->rect, square));
        ASSERT_GE(info.nDistance, best.distance);
        ASSERT_EQ(info.nPointCount, static_cast<int32_t>(road->pts.size()));
        ASSERT_EQ(info.nDistance, RoadDistance(p.x, p.y, road->pts));
        ASSERT_EQ(info.nRoadClass, road->lineClass);
        for (int32_t k = 0; k < 12; ++k) ASSERT_EQ(info.anReserved[k], 0);
        ASSERT_TRUE(std::equal(road->pts.begin(), road->pts.end(), info.pstShape, [](const tagGPOINT &a, const tagGPOINT &b) {
            return a.x == b.x && a.y == b.y && a.z == b.z;
        }));
        const GeosBounds g = GeosMetres(geos, p.x, p.y, road->pts);
        EXPECT_GE(info.nDistance, g.low * 0.99 - 2.0) << p.x << "," << p.y;
        EXPECT_LE(info.nDistance, g.high + 1.0) << p.x << "," << p.y;
        // Road by key: the same road, shape and name, distance -1.
        if (keysChecked.insert({road->mesh.unMeshID, road->index}).second) {
            const tagGMAPROADINFO near = info;
            const std::vector<tagGPOINT> shape(info.pstShape, info.pstShape + info.nPointCount);
            int32_t w[3];
            std::memcpy(w, &near.stRoadID, sizeof(w));
            tagGMAPROADINFO k{};
            ASSERT_EQ(mapinfo_GetOneRoadInfobyId(w[0], w[1], w[2], &k), 0);
            ASSERT_TRUE(SameId(k.stRoadID, near.stRoadID));
            ASSERT_EQ(k.nDistance, -1);
            ASSERT_EQ(k.nRoadClass, near.nRoadClass);
            ASSERT_EQ(Utf8(k.szName), Utf8(near.szName));
            ASSERT_EQ(k.nPointCount, static_cast<int32_t>(shape.size()));
            ASSERT_TRUE(std::equal(shape.begin(), shape.end(), k.pstShape, [](const tagGPOINT &a, const tagGPOINT &b) {
                return a.x == b.x && a.y == b.y && a.z == b.z;
            }));
            ++byKey;
        }
    }
    std::printf("road by position: %d of %d points found a road, %d with the nearest road in the square; %d roads by key\n",
                found, kPoints, reached, byKey);
    EXPECT_GT(reached, kPoints * 3 / 4);
}

// At scale values of 500 and less a point inside the view searches the whole
// view: a road far outside the 10,000-unit square but in the view is found.
TEST_F(RoadQueryTest, RoadByPositionSearchesTheWholeViewAtLargeScales)
{
    const Level &level = Reach();
    tagGMAPOBJ *o = View(0, 800, 480, 500.0f, 0.0f, 90.0f);
    const tagGRECT v = o->stMapRect;
    ASSERT_GT(v.right - v.left, 4 * kSquareHalf);
    int32_t checked = 0;
    for (const tagGPOINT &p : RandomPoints(kSeed + 1, 300, v)) {
        const Nearest best = BruteForce(level, p.x, p.y, false);
        bool reaches = false;
        for (size_t i : best.roads) reaches = reaches || Overlaps(level.roads[i].rect, v);
        tagGMAPROADINFO info{};
        const int32_t r = mapinfo_GetOneRoadInfo(o, p.x, p.y, 0, &info);
        if (reaches) {
            ASSERT_EQ(r, 0);
            ASSERT_EQ(info.nDistance, best.distance) << p.x << "," << p.y;
            ++checked;
        }
    }
    EXPECT_GT(checked, 250);
    // A point of an empty stretch: the nearest road lies beyond the square but
    // in the view; above 500 the same point finds nothing nearer than the square.
    tagGPOINT empty{0, 0, 0};
    int32_t emptiest = -1;
    for (const tagGPOINT &p : RandomPoints(kSeed + 2, 2000, v)) {
        const Nearest best = BruteForce(level, p.x, p.y, false);
        if (best.distance > emptiest) {
            emptiest = best.distance;
            empty = p;
        }
    }
    tagGMAPROADINFO info{};
    ASSERT_EQ(mapinfo_GetOneRoadInfo(o, empty.x, empty.y, 0, &info), 0);
    EXPECT_EQ(info.nDistance, emptiest);
}

// The map object's cache: the same point at the same scale gives the cached
// road without a new search, its distance measured again; another point or
// a language change searches again.
TEST_F(RoadQueryTest, RoadByPositionUsesItsCacheForTheSamePoint)
{
    tagGMAPOBJ *o = View(0, 800, 480, 1000.0f, 0.0f, 90.0f);
    tagGMAPROADINFO a{}, b{};
    ASSERT_EQ(mapinfo_GetOneRoadInfo(o, kCentreX, kCentreY, 0, &a), 0);
    const int32_t lists = meshspy::ListCalls();
    o->stModule.nLastSelCount = -7;
    ASSERT_EQ(mapinfo_GetOneRoadInfo(o, kCentreX, kCentreY, 0, &b), 0);
    EXPECT_EQ(meshspy::ListCalls(), lists);
    EXPECT_EQ(o->stModule.nLastSelCount, -7) << "a new search ran";
    EXPECT_TRUE(SameId(a.stRoadID, b.stRoadID));
    EXPECT_EQ(a.nDistance, b.nDistance);
    EXPECT_EQ(Utf8(a.szName), Utf8(b.szName));
    ASSERT_EQ(mapinfo_GetOneRoadInfo(o, kCentreX + 1, kCentreY, 0, &b), 0);
    EXPECT_NE(o->stModule.nLastSelCount, -7);
}

// Road by key with keys that name no road: a world key of a mesh not loaded,
// an index beyond the mesh, an unknown layer.
TEST_F(RoadQueryTest, RoadByKeyRefusesKeysOfNoRoad)
{
    tagGMAPOBJ *o = View(0, 800, 480, 1000.0f, 0.0f, 90.0f);
    tagGMAPROADINFO info{};
    ASSERT_EQ(mapinfo_GetOneRoadInfo(o, kCentreX, kCentreY, 0, &info), 0);
    tagGVAEOBJECTID id = info.stRoadID;
    struct Case {
        const char *what;
        void (*edit)(tagGVAEOBJECTID &);
    } cases[] = {
        {"index beyond the mesh", [](tagGVAEOBJECTID &k) { k.unObjectID = 1000000; }},
        {"mesh not loaded", [](tagGVAEOBJECTID &k) { k.unMeshID ^= 0x5A5A5A; }},
        {"layer 0", [](tagGVAEOBJECTID &k) { k.u8LayerID = 0; }},
        {"layer 9", [](tagGVAEOBJECTID &k) { k.u8LayerID = 9; }},
    };
    for (const Case &c : cases) {
        tagGVAEOBJECTID k = id;
        if (k.u16AdareaID != 0 && std::string(c.what) == "mesh not loaded") {
            continue;  // an area key is read from the data base instead
        }
        c.edit(k);
        int32_t w[3];
        std::memcpy(w, &k, sizeof(w));
        EXPECT_EQ(mapinfo_GetOneRoadInfobyId(w[0], w[1], w[2], &info), GMAP_FAIL) << c.what;
    }
}

// A road by its area-form key with its mesh not loaded comes from the data
// base: the same shape, class and name as from the loaded mesh. The same road
// in world form (world mesh, index in the mesh) is found only while loaded.
TEST_F(RoadQueryTest, RoadByKeyReadsUnloadedAreaKeysFromTheDataBase)
{
    const Level &level = Reach();
    tagGMAPOBJ *o = View(0, 800, 480, 1000.0f, 0.0f, 90.0f);
    int32_t checked = 0;
    for (const tagGPOINT &p : RandomPoints(kSeed + 5, 40, kCity)) {
        tagGMAPROADINFO near{};
        if (mapinfo_GetOneRoadInfo(o, p.x, p.y, 0, &near) != 0) {
            continue;
        }
        ASSERT_NE(near.stRoadID.u16AdareaID, 0) << "the city's roads have area-form keys";
        const Road *road = RoadOf(level, near.stRoadID);
        ASSERT_NE(road, nullptr);
        const std::string name = Utf8(near.szName);
        tagGVAEOBJECTID world = road->mesh;
        world.u8Rev = 0;
        world.unObjectID = static_cast<uint32_t>(road->index);
        int32_t w[3], a[3];
        std::memcpy(w, &world, sizeof(w));
        std::memcpy(a, &near.stRoadID, sizeof(a));
        tagGMAPROADINFO k{};
        ASSERT_EQ(mapinfo_GetOneRoadInfobyId(w[0], w[1], w[2], &k), 0) << "world key of a loaded mesh";
        EXPECT_EQ(Utf8(k.szName), name);
        EXPECT_EQ(k.nPointCount, static_cast<int32_t>(road->pts.size()));
        map2ddata_FreeAllMesh();
        EXPECT_EQ(mapinfo_GetOneRoadInfobyId(w[0], w[1], w[2], &k), GMAP_FAIL) << "world key, mesh not loaded";
        ASSERT_EQ(mapinfo_GetOneRoadInfobyId(a[0], a[1], a[2], &k), 0) << "area key from the data base";
        EXPECT_TRUE(SameId(k.stRoadID, near.stRoadID));
        EXPECT_EQ(k.nDistance, -1);
        EXPECT_EQ(k.nRoadClass, road->lineClass);
        EXPECT_EQ(Utf8(k.szName), name);
        ASSERT_EQ(k.nPointCount, static_cast<int32_t>(road->pts.size()));
        for (int32_t i = 0; i < k.nPointCount; ++i) {
            ASSERT_EQ(k.pstShape[i].x, road->pts[i].x);
            ASSERT_EQ(k.pstShape[i].y, road->pts[i].y);
        }
        ++checked;
    }
    EXPECT_GT(checked, 20);
}

// The mesh cache's road selection of a rectangle (the road queries' step
// before measuring): on squares of several sizes across the city, the items
// are those of the walk written out here over each mesh's n x n sub-mesh
// lists: the meshes in the listed order, the cells under the rectangle
// columns outer and rows inner, each cell's roads in its order, a road once,
// taken when its box meets the rectangle and it is shown at the query's
// scale class.
TEST_F(RoadQueryTest, RoadSelectionsFollowTheSubMeshCells)
{
    tagGMAPOBJ *o = View(0, 800, 480, 1000.0f, 0.0f, 90.0f);
    ASSERT_NE(o, nullptr);
    int32_t compared = 0, items = 0;
    std::mt19937 rng(kSeed + 13);
    std::uniform_int_distribution<int32_t> half(0, 3);
    const int32_t halves[] = {300, 2500, kSquareHalf, 14000};
    for (const tagGPOINT &p : RandomPoints(kSeed + 14, 300, kCity)) {
        const int32_t h = halves[half(rng)];
        const tagGRECT rect = {p.x - h, p.y + h, p.x + h, p.y - h};
        tagGMESHVIEW view{};
        tagGMESHREC *recs = nullptr;
        const int32_t n = map2ddata_GetDataByRect(GMAP_KIND_ROADINFO, &rect, &recs, o, &view);
        ASSERT_NE(recs, nullptr);
        const auto *got = static_cast<const tagGMAPSELITEM *>(o->pBuildBuf);
        std::vector<std::pair<int32_t, int32_t>> want;  // (record, road)
        for (int32_t k = 0; k < view.nMeshCount; ++k) {
            int32_t slot = -1;
            for (int32_t r = 0; r < GMAP_LEVEL_RECORDS; ++r) {
                const tagGMESHREC &rec = recs[r];
                if (rec.stData.pstRoads != nullptr && rec.stData.stKey.unMeshID == view.astItems[k].stKey.unMeshID &&
                    rec.stData.stKey.u16AdareaID == view.astItems[k].stKey.u16AdareaID) {
                    slot = r;
                }
            }
            if (slot < 0) continue;
            const tagGMESHREC &rec = recs[slot];
            const tagGMESHDATA &m = rec.stData;
            ASSERT_GE(rec.nGrid, 2);
            const int32_t g = rec.nGrid;
            const int64_t w = (int64_t{m.stRect.right} - m.stRect.left) / g;
            const int64_t ht = (int64_t{m.stRect.top} - m.stRect.bottom) / g;
            auto cell = [](int64_t off, int64_t step, int32_t cells) {
                return step <= 0 ? 0 : static_cast<int32_t>(std::clamp<int64_t>(off / step, 0, cells - 1));
            };
            const int32_t c0 = cell(rect.left - m.stRect.left, w, g), c1 = cell(rect.right - m.stRect.left, w, g);
            const int32_t r0 = cell(m.stRect.top - int64_t{rect.top}, ht, g), r1 = cell(m.stRect.top - int64_t{rect.bottom}, ht, g);
            std::set<int32_t> taken;
            for (int32_t col = c0; col <= c1; ++col) {
                for (int32_t row = r0; row <= r1; ++row) {
                    const tagGSUBMESH &s = rec.pstSubMeshes[row * g + col];
                    for (int32_t j = 0; j < s.anCount[1]; ++j) {
                        const int32_t i = s.apusList[1][j];
                        const tagGMESHLINE &l = m.pstRoads[i];
                        const uint8_t level = l.pucNibbles != nullptr && l.usCount >= 2 ? (l.pucNibbles[0] >> 4) : rc::kNibbleNever;
                        if (taken.count(i) != 0 || !Overlaps(l.stRect, rect) || !rc::sceneShownAt(level, 15)) continue;
                        taken.insert(i);
                        want.push_back({slot, i});
                    }
                }
            }
        }
        ASSERT_EQ(n, static_cast<int32_t>(want.size())) << p.x << "," << p.y << " half " << h;
        for (int32_t i = 0; i < n; ++i) {
            ASSERT_EQ(got[i].nRecord, want[i].first) << p.x << "," << p.y << " half " << h << " #" << i;
            ASSERT_EQ(got[i].nObject, want[i].second) << p.x << "," << p.y << " half " << h << " #" << i;
            ASSERT_EQ(got[i].nPoly, 0);
        }
        ++compared;
        items += n;
    }
    EXPECT_EQ(compared, 300);
    EXPECT_GT(items, 300 * 50);
}

// ---- Binding on the city ------------------------------------------------------------------------------

// Mode 2 (nearest road of any kind, no heading) against the brute force over
// every road binding may take, on 5,000 points: the first result lies at the
// minimum on at least 99 % of the points, and on every point within 250 m of
// a road; every miss is listed with both distances. The first stage keeps 128
// segments, four a road, ranked by a coarse distance: far from the streets
// (the city's empty southern edge, roads a kilometre and more away) a
// ranking by raw map units, where an east-west unit is only about half a
// north-south one at this latitude, let more than 32 roads crowd out the
// nearest in metres. Every result is a decoded road at the distance given.
TEST_F(RoadQueryTest, BindingModeTwoFindsTheNearestRoad)
{
    const Level &level = Reach();
    int32_t hits = 0, near = 0, nearHits = 0;
    constexpr int32_t kNear = 250;
    std::ostringstream misses;
    for (const tagGPOINT &p : RandomPoints(kSeed, kPoints, kCity)) {
        const Nearest best = BruteForce(level, p.x, p.y, true);
        int32_t n = 0;
        const std::vector<tagGMAPBINDROAD> res = Bind(Request(GMAP_BIND_ANY, GMAP_BIND_NO_HEADING, p.x, p.y), &n);
        ASSERT_GE(n, 0);
        for (const tagGMAPBINDROAD &b : res) {
            const Road *road = RoadOf(level, b.stRoad);
            ASSERT_NE(road, nullptr);
            ASSERT_TRUE(Bindable(*road));
            ASSERT_EQ(b.nClass, road->lineClass);
            ASSERT_EQ(b.stQuery.x, p.x);
            ASSERT_EQ(b.stQuery.y, p.y);
            ASSERT_EQ(b.nReverse, 0);
            if (b.nDistance < 15000) {
                ASSERT_EQ(b.nDistance, RoadDistance(p.x, p.y, road->pts));
                ASSERT_LE(pub_CalcP2PDistance(p.x, p.y, b.stNearest.x, b.stNearest.y), b.nDistance + 1);
            }
        }
        for (size_t i = 1; i < res.size(); ++i) {
            ASSERT_LE(res[i - 1].nDistance, res[i].nDistance);
        }
        const bool hit = !res.empty() && res[0].nDistance == best.distance;
        near += best.distance <= kNear ? 1 : 0;
        nearHits += hit && best.distance <= kNear ? 1 : 0;
        if (hit) {
            ++hits;
        } else {
            const Road *want = best.roads.empty() ? nullptr : &level.roads[best.roads[0]];
            misses << "  (" << p.x << ", " << p.y << "): nearest " << best.distance << " m (mesh "
                   << (want ? want->mesh.unMeshID : 0) << " road " << (want ? want->index : -1) << "), bound "
                   << (res.empty() ? -1 : res[0].nDistance) << " m\n";
        }
    }
    std::printf("binding mode 2: %d of %d points bound first to the nearest road; %d of the %d points within %d m\n%s",
                hits, kPoints, nearHits, near, kNear, misses.str().c_str());
    EXPECT_EQ(nearHits, near) << misses.str();
    EXPECT_GE(hits * 100, kPoints * 99) << misses.str();
    EXPECT_GT(near, kPoints / 2);
}

// The first stage skips roads whose box lies beyond the acceptance limit:
// every result of every mode, heading and count is that of the plain scan.
TEST_F(RoadQueryTest, SkippingFarRoadsGivesThePlainScansResults)
{
    std::mt19937 rng(kSeed + 3);
    std::uniform_int_distribution<int32_t> heading(-1, 359);
    std::uniform_int_distribution<int32_t> mode(0, 2);
    std::uniform_int_distribution<int32_t> most(0, 40);
    int32_t compared = 0;
    for (const tagGPOINT &p : RandomPoints(kSeed + 4, 1500, kCity)) {
        tagGMAPBINDREQUEST q = Request(mode(rng), heading(rng), p.x, p.y, most(rng), 500);
        if (q.nMode == GMAP_BIND_GIVEN) q.nMode = 3;  // taken as 2
        int32_t nSkip = 0, nPlain = 0;
        mapinfo_SetBindScan(0);
        const std::vector<tagGMAPBINDROAD> skip = Bind(q, &nSkip);
        tagGVAEOBJECTID idSkip{}, idPlain{};
        const int32_t rSkip = mapinfo_PointToOneRoadID(p.x, p.y, &idSkip);
        mapinfo_SetBindScan(1);
        const std::vector<tagGMAPBINDROAD> plain = Bind(q, &nPlain);
        const int32_t rPlain = mapinfo_PointToOneRoadID(p.x, p.y, &idPlain);
        ASSERT_EQ(nSkip, nPlain) << p.x << "," << p.y;
        ASSERT_EQ(skip.size(), plain.size());
        for (size_t i = 0; i < skip.size(); ++i) {
            ASSERT_EQ(std::memcmp(&skip[i], &plain[i], sizeof(tagGMAPBINDROAD)), 0) << p.x << "," << p.y << " #" << i;
        }
        ASSERT_EQ(rSkip, rPlain);
        ASSERT_TRUE(SameId(idSkip, idPlain));
        compared += nSkip;
    }
    EXPECT_GT(compared, 1500);
}

// ---- Binding and road by position against a brute force over the decoded roads ------------------------

// The first stage's rank of a segment as the binding documents it, written
// out here: units of latitude (east-west differences scaled by the cosine of
// the point's latitude, 16 fraction bits, rounded), the perpendicular when the
// point lies in the segment's x or y span (start inclusive, end exclusive),
// else the Manhattan distance to the segment's end; the first point alone for
// the first "segment".
struct FirstStageRank {
    int32_t x, y;
    int64_t scale;
    explicit FirstStageRank(int32_t px, int32_t py) : x(px), y(py)
    {
        const double lat = std::clamp(py * 1e-6, -89.9, 89.9);
        scale = std::lround(std::cos(lat * M_PI / 180.0) * 65536.0);
    }
    int64_t East(int64_t dx) const
    {
        const int64_t m = (std::llabs(dx) * scale + 32768) >> 16;
        return dx < 0 ? -m : m;
    }
    static bool In(int32_t q, int32_t a, int32_t b) { return a <= b ? (q >= a && q < b) : (q > b && q <= a); }
    int32_t Segment(const tagGPOINT &a, const tagGPOINT &b, bool first) const
    {
        const int64_t bx = East(int64_t{b.x} - x), by = int64_t{b.y} - y;
        if (!first && (In(x, a.x, b.x) || In(y, a.y, b.y))) {
            int32_t p[2] = {0, 0};
            return pub_CalcProjPoint(static_cast<int32_t>(East(int64_t{a.x} - x)), a.y - y, 0, static_cast<int32_t>(bx),
                                     static_cast<int32_t>(by), 0, p);
        }
        return static_cast<int32_t>(std::min<int64_t>(std::llabs(bx) + std::llabs(by), INT32_MAX));
    }
    // A road's four smallest ranks, ascending.
    std::vector<int32_t> Own(const std::vector<tagGPOINT> &pts) const
    {
        std::vector<int32_t> all;
        for (size_t k = 0; k < pts.size(); ++k) all.push_back(Segment(k > 0 ? pts[k - 1] : pts[0], pts[k], k == 0));
        std::sort(all.begin(), all.end());
        all.resize(std::min<size_t>(all.size(), 4));
        return all;
    }
};

// What a binding of mode 0 or 2 without heading must give, by brute force
// over the decoded roads of the meshes listed for the binding's square: the
// table keeps the 128 smallest ranks (four a road), so a road whose smallest
// rank is at most the 128th is a candidate and one above it is not (equal
// ranks across the 128th place: either, the point is left out); candidates are measured in metres (the
// smallest rank when no point lies within 15,000 m), roads closed to traffic
// dropped, and ordered by metres, then by rank (equal ranks: either order).
struct BindTruth {
    struct Cand {
        const Road *road;
        int32_t metres;
        int32_t rank;
        bool suited;
        bool open;  // its rank ties across the 128th place: kept or not
    };
    bool decided = true;
    std::vector<Cand> order;  // the results in order, as many as exist
};

BindTruth BindBrute(const Level &level, int32_t mode, int32_t x, int32_t y, int32_t most, int32_t radius)
{
    BindTruth t;
    const tagGRECT square = {x - 25000, y + 25000, x + 25000, y - 25000};
    tagGVAEOBJECTID keys[64];
    const int32_t listed = std::clamp(__real_m2dl_GetMeshIDListByRect(15, &square, 64, keys), 0, 64);
    std::set<uint32_t> meshes;
    for (int32_t k = 0; k < listed; ++k) meshes.insert(keys[k].unMeshID);
    const FirstStageRank rank(x, y);
    std::vector<std::pair<const Road *, std::vector<int32_t>>> roads;
    std::vector<int32_t> ranks;
    for (const Road &r : level.roads) {
        if (meshes.count(r.mesh.unMeshID) == 0 || !rc::bindingCandidate(r.flags) || r.pts.empty()) continue;
        roads.push_back({&r, rank.Own(r.pts)});
        ranks.insert(ranks.end(), roads.back().second.begin(), roads.back().second.end());
    }
    std::sort(ranks.begin(), ranks.end());
    // The 128th rank; equal ranks across the 128th place leave it open which
    // the table keeps.
    const int64_t cut = ranks.size() >= 128 ? ranks[127] : INT64_MAX;
    const bool tied = ranks.size() > 128 && ranks[128] == cut;
    std::vector<BindTruth::Cand> cands;
    for (const auto &[r, own] : roads) {
        if (own[0] > cut || rc::bindingDirection(r->flags) == rc::kDirClosed) continue;
        int32_t metres = r->pts.size() >= 2 ? RoadDistance(x, y, r->pts) : 15000;
        if (metres >= 15000) metres = own[0];
        cands.push_back({r, metres, own[0], rc::bindingSuited(r->lineClass, r->kind, rc::flagsForm(r->flags)),
                         tied && own[0] == cut});
    }
    auto before = [](const BindTruth::Cand &a, const BindTruth::Cand &b) {
        return a.metres != b.metres ? a.metres < b.metres : a.rank < b.rank;
    };
    std::sort(cands.begin(), cands.end(), before);
    if (mode == GMAP_BIND_SUITED && !cands.empty()) {
        // The nearest suited road among those examined (within 10 m when the
        // nearest lies within 10 m) and within the radius comes first.
        const bool near = cands[0].metres <= 10;
        const int32_t reach = radius < 10 ? 2500 : radius;
        size_t examined = 0;
        while (examined < cands.size() && (!near || cands[examined].metres <= 10)) ++examined;
        const auto end = cands.begin() + static_cast<std::ptrdiff_t>(examined);
        const auto first = std::find_if(cands.begin(), end, [](const BindTruth::Cand &c) { return c.suited; });
        if (first != end && first->metres <= reach) {
            // It leads; the others follow by metres, among those examined the
            // suited ones before the rest at equal metres.
            std::sort(cands.begin(), end, [](const BindTruth::Cand &a, const BindTruth::Cand &b) {
                if (a.metres != b.metres) return a.metres < b.metres;
                if (a.suited != b.suited) return a.suited;
                return a.rank < b.rank;
            });
            const auto lead = std::find_if(cands.begin(), end, [](const BindTruth::Cand &c) { return c.suited; });
            std::rotate(cands.begin(), lead, lead + 1);
        }
    }
    const size_t want = static_cast<size_t>(most <= 0 ? 4 : std::min(most, 32));
    t.order.assign(cands.begin(), cands.begin() + static_cast<std::ptrdiff_t>(std::min(want, cands.size())));
    // Roads that may be left out change nothing unless they are among the results.
    t.decided = std::none_of(t.order.begin(), t.order.end(), [](const BindTruth::Cand &c) { return c.open; });
    return t;
}

// A few hundred fixed points of the city (random ones, shape points where
// roads meet and tie, points beside roads): binding in modes 0 and 2 gives
// the brute force's roads in its order, with their metres, class and reverse
// flag; the road under a point (above scale value 500, the 10,000-unit
// square) is a road at the brute-force minimum over the roads shown in the
// square, the first found among equals.
TEST_F(RoadQueryTest, FixedPointsMatchABruteForceOverTheDecodedRoads)
{
    const Level &level = Reach();
    std::vector<tagGPOINT> points = RandomPoints(kSeed + 11, 240, kCity);
    std::mt19937 rng(kSeed + 12);
    std::uniform_int_distribution<size_t> anyRoad(0, level.roads.size() - 1);
    for (int32_t i = 0; i < 160; ++i) {
        const Road &r = level.roads[anyRoad(rng)];
        const tagGPOINT &p = r.pts[std::uniform_int_distribution<size_t>(0, r.pts.size() - 1)(rng)];
        if (p.x < kCity.left || p.x > kCity.right || p.y < kCity.bottom || p.y > kCity.top) continue;
        points.push_back(i % 2 == 0 ? p : tagGPOINT{p.x + 97, p.y - 61, 0});
    }
    ASSERT_GT(points.size(), 350u);
    tagGMAPOBJ *o = View(0, 800, 480, 1000.0f, 0.0f, 90.0f);
    ASSERT_NE(o, nullptr);
    int32_t bound = 0, undecided = 0, roadAt = 0;
    for (const tagGPOINT &p : points) {
        const std::string where = std::to_string(p.x) + "," + std::to_string(p.y);
        for (int32_t mode : {GMAP_BIND_ANY, GMAP_BIND_SUITED}) {
            for (int32_t most : {1, 4}) {
                const BindTruth truth = BindBrute(level, mode, p.x, p.y, most, 500);
                if (!truth.decided) {
                    ++undecided;
                    continue;
                }
                int32_t n = 0;
                const std::vector<tagGMAPBINDROAD> res =
                    Bind(Request(mode, GMAP_BIND_NO_HEADING, p.x, p.y, most, 500), &n);
                const std::string what = where + " mode " + std::to_string(mode) + " most " + std::to_string(most);
                ASSERT_EQ(res.size(), truth.order.size()) << what;
                for (size_t i = 0; i < res.size(); ++i) {
                    const BindTruth::Cand &c = truth.order[i];
                    const Road *got = RoadOf(level, res[i].stRoad);
                    ASSERT_NE(got, nullptr) << what;
                    ASSERT_EQ(res[i].nDistance, c.metres) << what << " #" << i;
                    // Equal metres and rank: the table's order between them is its own.
                    if (got != c.road) {
                        const int32_t rankGot = FirstStageRank(p.x, p.y).Own(got->pts)[0];
                        ASSERT_EQ(rankGot, c.rank) << what << " #" << i;
                    }
                    ASSERT_EQ(res[i].nClass, got->lineClass) << what;
                    ASSERT_EQ(res[i].nReverse, rc::bindingDirection(got->flags) == rc::kDirAgainst ? 1 : 0) << what;
                }
                ++bound;
            }
        }
        // The road under the point: the roads shown at the query's scale class
        // whose box meets the square, nearest first.
        const tagGRECT square = {p.x - kSquareHalf, p.y + kSquareHalf, p.x + kSquareHalf, p.y - kSquareHalf};
        int32_t best = INT32_MAX;
        std::vector<const Road *> ties;
        for (const Road &r : level.roads) {
            if (r.pts.size() < 2 || r.levels.empty() || !rc::sceneShownAt(r.levels[0], 15) || !Overlaps(r.rect, square) ||
                BoxMetres(p.x, p.y, r.rect) > best) {
                continue;
            }
            const int32_t d = RoadDistance(p.x, p.y, r.pts);
            if (d < best) {
                best = d;
                ties.clear();
            }
            if (d == best) ties.push_back(&r);
        }
        tagGMAPROADINFO info{};
        const int32_t r = mapinfo_GetOneRoadInfo(o, p.x, p.y, 0, &info);
        ASSERT_EQ(r, ties.empty() ? GMAP_FAIL : 0) << where;
        if (r == 0) {
            const Road *got = RoadOf(level, info.stRoadID);
            ASSERT_NE(got, nullptr) << where;
            ASSERT_EQ(info.nDistance, best) << where;
            ASSERT_NE(std::find(ties.begin(), ties.end(), got), ties.end()) << where;
            ++roadAt;
        }
    }
    std::printf("brute force: %d bindings compared (%d left out on a rank equal to the 128th), %d roads under a point\n",
                bound, undecided, roadAt);
    EXPECT_GT(bound, static_cast<int32_t>(points.size()) * 4 * 9 / 10);
    EXPECT_GT(roadAt, static_cast<int32_t>(points.size()) * 3 / 4);
}

// The city's one-way and two-way streets, on a point in the middle of a
// segment with no other road within 40 m: heading along the segment keeps
// the road (reverse 0); against it (91 to 269 degrees off) a one-way street
// is dropped and a two-way street is kept reversed; 90 degrees off is along.
TEST_F(RoadQueryTest, DirectionRuleOnTheCitysStreets)
{
    const Level &level = Reach();
    struct Pick {
        const Road *road;
        tagGPOINT at;
        int32_t dir;
    };
    std::vector<Pick> oneWay, twoWay;
    for (const Road &r : level.roads) {
        const uint8_t d = rc::bindingDirection(r.flags);
        if (!Bindable(r) || (d != rc::kDirAlong && d != rc::kDirBoth) || (d == rc::kDirAlong ? oneWay.size() : twoWay.size()) >= 12 || r.pts.size() < 2) {
            continue;
        }
        for (size_t i = 0; i + 1 < r.pts.size(); ++i) {
            const tagGPOINT &a = r.pts[i], &b = r.pts[i + 1];
            if (pub_CalcP2PDistance(a.x, a.y, b.x, b.y) < 60) continue;
            const tagGPOINT mid{static_cast<int32_t>((int64_t{a.x} + b.x) / 2), static_cast<int32_t>((int64_t{a.y} + b.y) / 2), 0};
            bool alone = true;
            for (const Road &o : level.roads) {
                if (&o != &r && Bindable(o) && BoxMetres(mid.x, mid.y, o.rect) < 40 &&
                    RoadDistance(mid.x, mid.y, o.pts) < 40) {
                    alone = false;
                    break;
                }
            }
            if (alone) {
                (d == rc::kDirAlong ? oneWay : twoWay).push_back({&r, mid, pub_CalcLineDir(a.x, a.y, b.x, b.y)});
                break;
            }
        }
    }
    ASSERT_GE(oneWay.size(), 5u) << "the city has one-way streets";
    ASSERT_GE(twoWay.size(), 5u);
    struct Case {
        int32_t offset;   // heading - segment direction
        bool oneWayKept;  // a one-way street is still bound
        int32_t reverse;  // reverse flag of a two-way street
    } cases[] = {{0, true, 0}, {90, true, 0}, {-90, true, 0}, {91, false, 1}, {180, false, 1},
                 {269, false, 1}, {270, true, 0}, {359, true, 0}, {360, true, 0}};
    for (bool one : {true, false}) {
        for (const Pick &pick : one ? oneWay : twoWay) {
            for (const Case &c : cases) {
                for (int32_t mode : {GMAP_BIND_SUITED, GMAP_BIND_ANY}) {
                    const int32_t heading = ((pick.dir + c.offset) % 360 + 360) % 360;
                    const std::vector<tagGMAPBINDROAD> res = Bind(Request(mode, heading, pick.at.x, pick.at.y, 8));
                    const bool suited = rc::bindingSuited(pick.road->lineClass, pick.road->kind, rc::flagsForm(pick.road->flags));
                    auto it = std::find_if(res.begin(), res.end(), [&](const tagGMAPBINDROAD &b) { return SameId(b.stRoad, pick.road->id); });
                    const std::string where = std::to_string(pick.at.x) + "," + std::to_string(pick.at.y) + " heading " +
                                              std::to_string(heading) + " mode " + std::to_string(mode);
                    if (one && !c.oneWayKept) {
                        EXPECT_EQ(it, res.end()) << where;
                        continue;
                    }
                    ASSERT_NE(it, res.end()) << where;
                    EXPECT_EQ(it->nReverse, one ? 0 : c.reverse) << where;
                    EXPECT_LE(it->nDistance, 1) << where;
                    if (mode == GMAP_BIND_ANY || suited) {
                        EXPECT_EQ(it, res.begin()) << where;
                    }
                }
            }
        }
    }
}

// Mode 0 on the city's motorways (class 1, not suited for driving): on the
// carriageway (within 10 m) the motorway comes first; 25 to 60 m off it, with
// a suited road within the preference radius, the nearest suited road comes
// first and mode 2 still binds the motorway.
TEST_F(RoadQueryTest, ModeZeroPrefersSuitedRoadsNearMotorways)
{
    const Level &level = Reach();
    int32_t on = 0, off = 0;
    for (const Road &r : level.roads) {
        if (!Bindable(r) || r.lineClass != rc::kClassMotorway || on + off >= 40) {
            continue;
        }
        for (size_t i = 0; i + 1 < r.pts.size(); i += 3) {
            const tagGPOINT &a = r.pts[i], &b = r.pts[i + 1];
            const int32_t len = pub_CalcP2PDistance(a.x, a.y, b.x, b.y);
            if (len < 30) continue;
            const tagGPOINT mid{static_cast<int32_t>((int64_t{a.x} + b.x) / 2), static_cast<int32_t>((int64_t{a.y} + b.y) / 2), 0};
            // On the motorway.
            const Nearest atMid = BruteForce(level, mid.x, mid.y, true);
            if (atMid.distance <= 1 && level.roads[atMid.roads[0]].lineClass == rc::kClassMotorway) {
                // A suited road within 10 m comes first, else the motorway.
                const int32_t suited = NearestSuited(level, mid.x, mid.y, 10);
                const std::vector<tagGMAPBINDROAD> res = Bind(Request(GMAP_BIND_SUITED, -1, mid.x, mid.y));
                ASSERT_FALSE(res.empty());
                if (suited <= 10) {
                    EXPECT_EQ(res[0].nDistance, suited) << mid.x << "," << mid.y;
                } else {
                    EXPECT_EQ(res[0].nClass, rc::kClassMotorway) << mid.x << "," << mid.y;
                    ++on;
                }
            }
            // 40 m off, to the left of the segment (x scaled for the latitude).
            const double dx = double(b.x) - a.x, dy = double(b.y) - a.y;
            const double kx = std::cos(mid.y / 1e6 * M_PI / 180.0);
            const double nx = -dy / kx, ny = dx * kx;
            const double scale = 40.0 / 0.1113195 / std::hypot(nx * kx, ny);
            const tagGPOINT side{mid.x + static_cast<int32_t>(nx * scale), mid.y + static_cast<int32_t>(ny * scale), 0};
            const Nearest any = BruteForce(level, side.x, side.y, true);
            if (any.distance <= 25 || any.distance > 60 || level.roads[any.roads[0]].lineClass != rc::kClassMotorway) {
                continue;
            }
            const Nearest suited{NearestSuited(level, side.x, side.y, 300), {}};
            if (suited.distance > 300) continue;
            const std::vector<tagGMAPBINDROAD> zero = Bind(Request(GMAP_BIND_SUITED, -1, side.x, side.y, 8));
            const std::vector<tagGMAPBINDROAD> two = Bind(Request(GMAP_BIND_ANY, -1, side.x, side.y, 8));
            ASSERT_GE(zero.size(), 2u);
            ASSERT_FALSE(two.empty());
            EXPECT_EQ(two[0].nClass, rc::kClassMotorway);
            EXPECT_EQ(two[0].nDistance, any.distance);
            EXPECT_EQ(zero[0].nDistance, suited.distance) << side.x << "," << side.y;
            EXPECT_NE(zero[0].nClass, rc::kClassMotorway);
            // The rest by distance, the motorway among them.
            for (size_t k = 2; k < zero.size(); ++k) EXPECT_LE(zero[k - 1].nDistance, zero[k].nDistance);
            EXPECT_EQ(zero[1].nDistance, any.distance);
            ++off;
        }
    }
    std::printf("mode 0 near motorways: %d points on them, %d beside them\n", on, off);
    EXPECT_GT(on, 5);
    EXPECT_GT(off, 3);
}

// One array holds the results: the next binding overwrites them.
TEST_F(RoadQueryTest, TheNextBindingOverwritesTheResults)
{
    tagGMAPBINDROAD *first = nullptr, *second = nullptr;
    tagGMAPBINDREQUEST q = Request(GMAP_BIND_ANY, -1, kCentreX, kCentreY, 1);
    ASSERT_EQ(mapinfo_GetBindRoad(&q, &first), 1);
    const tagGMAPBINDROAD kept = first[0];
    q.nX += 20000;
    ASSERT_EQ(mapinfo_GetBindRoad(&q, &second), 1);
    EXPECT_EQ(first, second);
    EXPECT_EQ(first, g_pstMapParams->astBindRoads);
    EXPECT_NE(first[0].stQuery.x, kept.stQuery.x);
    // Far from any data: -1, the out pointer still set.
    q.nX = 20000000;
    q.nY = 20000000;
    EXPECT_EQ(mapinfo_GetBindRoad(&q, &second), -1);
    EXPECT_EQ(second, first);
    tagGVAEOBJECTID id{};
    EXPECT_EQ(mapinfo_PointToOneRoadID(q.nX, q.nY, &id), GMAP_FAIL);
}

// ---- Binding on synthetic roads (the cases the city has no roads for) -------------------------------

constexpr int32_t kSynX = 116000000;
constexpr int32_t kSynY = 40000000;

// An east-west road through (x0..x1, y).
meshspy::SynLine Street(int32_t x0, int32_t x1, int32_t y, uint8_t cls, uint8_t flags, uint8_t kind = 1,
                        std::u16string name = u"")
{
    meshspy::SynLine l;
    l.pts = {{x0, y, 0}, {x1, y, 0}};
    l.nibbles = {1, 1};
    l.lineClass = cls;
    l.flags = flags;
    l.kind = kind;
    l.name = std::move(name);
    return l;
}

// Flags: bindable, travel direction.
constexpr uint8_t kBoth = 0x11;
constexpr uint8_t kAlong = 0x21;
constexpr uint8_t kAgainst = 0x31;

// Units of y per metre at the synthetic latitude.
int32_t Metres(int32_t m) { return static_cast<int32_t>(m / 0.1113195); }

class SynBindTest : public RoadQueryTest {
protected:
    void Serve(std::vector<meshspy::SynLine> roads)
    {
        meshspy::SynMesh m;
        m.key = {4, 0, 0, 77, 0};
        m.roads = std::move(roads);
        meshspy::Serve({m});
    }
};

// The mode-0 preference and the 10 m rule, the fallback when every road is
// filtered, and mode 2 by distance.
TEST_F(SynBindTest, ModeZeroPrefersSuitedRoadsWithinTheRules)
{
    struct Case {
        const char *what;
        int32_t motorwayAt;  // metres north of the point (class 1)
        int32_t otherAt;     // metres south (class and kind given)
        uint8_t otherClass;
        uint8_t otherKind;
        int32_t radius;
        int32_t firstMode0;  // metres of the road mode 0 gives first
    } cases[] = {
        {"30 m motorway, 60 m street", 30, 60, 8, 1, 0, 60},
        {"8 m motorway, 30 m street", 8, 30, 8, 1, 0, 8},
        {"all filtered: parking road", 30, 60, 8, 6, 0, 30},
        {"all filtered: footway class", 30, 60, 14, 1, 0, 30},
        {"all filtered: class 0", 30, 60, 0, 1, 0, 30},
        {"all filtered: tunnel form", 30, 60, 8, 1, 0, 30},
        {"street beyond the radius", 30, 60, 8, 1, 50, 30},
        {"radius below 10 means 2,500", 30, 60, 8, 1, 9, 60},
        {"service-area kind of class 1 is suited", 30, 60, 1, 5, 0, 60},
        {"motorway nearer than 10 m but street at 9 m", 5, 9, 8, 1, 0, 9},
    };
    for (const Case &c : cases) {
        // Form 2 (tunnel) for the tunnel case: flag bits 1-3.
        const uint8_t otherFlags = std::string(c.what).find("tunnel") != std::string::npos ? kBoth | (2 << 1) : kBoth;
        Serve({Street(kSynX - 5000, kSynX + 5000, kSynY + Metres(c.motorwayAt), 1, kBoth),
               Street(kSynX - 5000, kSynX + 5000, kSynY - Metres(c.otherAt), c.otherClass, otherFlags, c.otherKind)});
        map2ddata_FreeAllMesh();
        const std::vector<tagGMAPBINDROAD> zero = Bind(Request(0, -1, kSynX, kSynY, 4, c.radius));
        const std::vector<tagGMAPBINDROAD> two = Bind(Request(2, -1, kSynX, kSynY, 4, c.radius));
        ASSERT_EQ(zero.size(), 2u) << c.what;
        ASSERT_EQ(two.size(), 2u) << c.what;
        EXPECT_NEAR(zero[0].nDistance, c.firstMode0, 1) << c.what;
        EXPECT_NEAR(zero[1].nDistance, c.firstMode0 == c.motorwayAt ? c.otherAt : c.motorwayAt, 1) << c.what;
        EXPECT_NEAR(two[0].nDistance, std::min(c.motorwayAt, c.otherAt), 1) << c.what;
    }
}

// The direction attributes against the segment direction 0 (east).
TEST_F(SynBindTest, DirectionAttributesAgainstTheHeading)
{
    struct Case {
        uint8_t flags;
        int32_t heading;
        bool kept;
        int32_t reverse;
    } cases[] = {
        {kAlong, 180, false, 0}, {kAlong, 0, true, 0},     {kAlong, 90, true, 0},   {kAlong, 91, false, 0},
        {kAlong, 269, false, 0}, {kAlong, 270, true, 0},   {kAlong, 720, true, 0},  {kAlong, -1, true, 0},
        {kAgainst, 180, true, 1}, {kAgainst, 0, false, 0}, {kAgainst, -1, true, 1}, {kBoth, 180, true, 1},
        {kBoth, 0, true, 0},     {kBoth, -1, true, 0},     {0x01, -1, false, 0},    {0x20, -1, false, 0},
    };
    for (const Case &c : cases) {
        Serve({Street(kSynX - 5000, kSynX + 5000, kSynY + Metres(5), 8, c.flags)});
        map2ddata_FreeAllMesh();
        int32_t n = -9;
        tagGMAPBINDROAD *out = nullptr;
        const tagGMAPBINDREQUEST q = Request(2, c.heading, kSynX, kSynY);
        n = mapinfo_GetBindRoad(&q, &out);
        EXPECT_EQ(out, g_pstMapParams->astBindRoads);
        ASSERT_EQ(n, c.kept ? 1 : 0) << int(c.flags) << " heading " << c.heading;
        if (c.kept) {
            EXPECT_EQ(out[0].nReverse, c.reverse) << int(c.flags) << " heading " << c.heading;
            EXPECT_EQ(out[0].nOnSegment, 1);
            EXPECT_EQ(out[0].stNearest.x, kSynX);
            EXPECT_EQ(out[0].stNearest.y, kSynY + Metres(5));
            EXPECT_NEAR(out[0].nFromStart, pub_CalcP2PDistance(kSynX - 5000, kSynY, kSynX, kSynY), 1);
        }
    }
}

// Result counts: 40 gives at most 32, 0 at most 4; 50 roads in reach.
// Unnamed roads: the roundabout and unknown-road texts by language.
// Roads cut at every junction of a lattice share their nearest points, so
// many candidates tie on both distances; long roads across the lattice span
// many cells of the scan's grid; a handful of streets never fill the
// candidate table; a lattice over two meshes holds the streets across its
// middle in both, which tie on everything. On all of them the search and the skips give the plain
// scan's results, byte for byte, in every mode, heading and count, on points
// at junctions, on streets and between them, inside and far outside.
TEST_F(SynBindTest, ShortcutsGiveThePlainScansResultsOnTies)
{
    constexpr int32_t kStep = 400;
    struct Net {
        const char *what;
        int32_t side;  // junctions a side
        bool split;    // in two meshes, the streets across the middle in both
    };
    for (const Net net : {Net{"lattice of 24 x 24 junctions", 24, false}, Net{"a few streets", 3, false},
                          Net{"lattice over two meshes", 24, true}}) {
        std::vector<meshspy::SynLine> roads;
        for (int32_t i = 0; i < net.side; ++i) {
            for (int32_t j = 0; j + 1 < net.side; ++j) {
                roads.push_back(Street(kSynX + j * kStep, kSynX + (j + 1) * kStep, kSynY + i * kStep, 8,
                                       (i + j) % 3 == 0 ? kAlong : kBoth));
                meshspy::SynLine v = Street(0, 0, 0, 7, (i + j) % 4 == 0 ? kAgainst : kBoth);
                v.pts = {{kSynX + i * kStep, kSynY + j * kStep, 0}, {kSynX + i * kStep, kSynY + (j + 1) * kStep, 0}};
                roads.push_back(v);
            }
        }
        const int32_t extent = (net.side - 1) * kStep;
        meshspy::SynLine diagonal = Street(0, 0, 0, 3, kBoth);
        diagonal.pts.clear();
        for (int32_t k = 0; k <= 8; ++k) {
            diagonal.pts.push_back({kSynX + k * extent / 8 + 37, kSynY + k * extent / 8 + 91, 0});
        }
        diagonal.nibbles.assign(diagonal.pts.size(), 1);
        roads.push_back(diagonal);
        roads.push_back(Street(kSynX - 2000, kSynX + extent + 2000, kSynY + extent / 2 + 150, 2, kBoth));
        if (net.split) {
            // West and east of the middle column; what reaches it in both,
            // so that equal roads of two meshes tie on every distance.
            const int32_t middle = kSynX + (net.side / 2) * kStep;
            meshspy::SynMesh west, east;
            west.key = {4, 0, 0, 77, 0};
            east.key = {4, 0, 0, 78, 0};
            for (const meshspy::SynLine &l : roads) {
                bool w = false, e = false;
                for (const tagGPOINT &pt : l.pts) {
                    w = w || pt.x <= middle;
                    e = e || pt.x >= middle;
                }
                if (w) west.roads.push_back(l);
                if (e) east.roads.push_back(l);
            }
            meshspy::Serve({west, east});
        } else {
            Serve(roads);
        }
        map2ddata_FreeAllMesh();

        std::mt19937 rng(kSeed + 9);
        std::uniform_int_distribution<int32_t> ux(kSynX - 3000, kSynX + extent + 3000);
        std::uniform_int_distribution<int32_t> uy(kSynY - 3000, kSynY + extent + 3000);
        std::uniform_int_distribution<int32_t> node(0, net.side - 1);
        std::uniform_int_distribution<int32_t> heading(-1, 359);
        std::uniform_int_distribution<int32_t> mode(0, 2);
        std::uniform_int_distribution<int32_t> most(0, 40);
        int32_t compared = 0;
        for (int32_t i = 0; i < 600; ++i) {
            int32_t x = ux(rng), y = uy(rng);
            if (i % 3 == 0) {  // a junction
                x = kSynX + node(rng) * kStep;
                y = kSynY + node(rng) * kStep;
            } else if (i % 3 == 1) {  // on an east-west street
                y = kSynY + node(rng) * kStep;
            }
            tagGMAPBINDREQUEST q = Request(mode(rng), heading(rng), x, y, most(rng), 500);
            if (q.nMode == GMAP_BIND_GIVEN) q.nMode = GMAP_BIND_ANY;
            int32_t nSkip = 0, nPlain = 0;
            mapinfo_SetBindScan(0);
            const std::vector<tagGMAPBINDROAD> skip = Bind(q, &nSkip);
            mapinfo_SetBindScan(1);
            const std::vector<tagGMAPBINDROAD> plain = Bind(q, &nPlain);
            ASSERT_EQ(nSkip, nPlain) << net.what << ": " << x << "," << y;
            for (size_t k = 0; k < skip.size(); ++k) {
                ASSERT_EQ(std::memcmp(&skip[k], &plain[k], sizeof(tagGMAPBINDROAD)), 0)
                    << net.what << ": " << x << "," << y << " #" << k;
            }
            compared += nSkip;
        }
        EXPECT_GT(compared, 600) << net.what;
    }
}

TEST_F(SynBindTest, ResultCountsAndNames)
{
    std::vector<meshspy::SynLine> roads;
    for (int32_t i = 0; i < 50; ++i) {
        roads.push_back(Street(kSynX - 5000, kSynX + 5000, kSynY + 200 + 40 * i, 8, kBoth, i == 0 ? 4 : 1,
                               i == 2 ? u"Kungsgatan" : u""));
    }
    Serve(roads);
    struct Count {
        int32_t most;
        size_t got;
    } counts[] = {{40, 32}, {32, 32}, {0, 4}, {-3, 4}, {1, 1}, {7, 7}};
    for (const Count &c : counts) {
        EXPECT_EQ(Bind(Request(2, -1, kSynX, kSynY, c.most)).size(), c.got) << c.most;
    }
    struct Name {
        int32_t language;
        const char *roundabout;
        const char *unknown;
    } names[] = {{1, "Roundabout", "No Defined Road"}, {0, "环岛", "未知道路"}, {2, "环岛", "未知道路"}};
    for (const Name &n : names) {
        g_pstMapParams->cLanguage = static_cast<int8_t>(n.language);
        const std::vector<tagGMAPBINDROAD> res = Bind(Request(2, -1, kSynX, kSynY, 3));
        ASSERT_EQ(res.size(), 3u);
        EXPECT_EQ(Utf8(res[0].szName), n.roundabout);
        EXPECT_EQ(Utf8(res[1].szName), n.unknown);
        EXPECT_EQ(Utf8(res[2].szName), "Kungsgatan");
    }
    g_pstMapParams->cLanguage = 0;
}

// ---- Collections --------------------------------------------------------------------------------------

// Checks one collection over n objects: every index once, groups in the
// order `before` gives their keys (strictly), objects of a group in input
// order (unless the group may be reordered: `reorder` checks it), the keys
// of every object those of its group, the largest secondary group recorded.
template <typename Prim, typename Sec, typename Less1, typename Less2>
void CheckCollection(const tagGCOLLECTION &c, int32_t n, Prim prim, Sec sec, Less1 before1, Less2 before2,
                     const std::string &what, bool inputOrder = true)
{
    std::vector<int32_t> seen(static_cast<size_t>(n), 0);
    int32_t largest = 0;
    for (int32_t a = 0; a < c.nPriCount; ++a) {
        const tagGCOLLECTPRI &p = c.pstPri[a];
        ASSERT_GT(p.nSecCount, 0) << what;
        const int64_t pk = prim(p.pstSec[0].pusIndex[0]);
        if (a > 0) {
            ASSERT_TRUE(before1(prim(c.pstPri[a - 1].pstSec[0].pusIndex[0]), pk)) << what << " primary " << a;
        }
        for (int32_t b = 0; b < p.nSecCount; ++b) {
            const tagGCOLLECTSEC &s = p.pstSec[b];
            ASSERT_GT(s.nCount, 0) << what;
            largest = std::max(largest, s.nCount);
            const int64_t sk = sec(s.pusIndex[0]);
            if (b > 0) {
                ASSERT_TRUE(before2(sec(p.pstSec[b - 1].pusIndex[0]), sk)) << what << " secondary " << b;
            }
            for (int32_t i = 0; i < s.nCount; ++i) {
                const uint16_t k = s.pusIndex[i];
                ASSERT_LT(k, n) << what;
                ++seen[k];
                ASSERT_EQ(prim(k), pk) << what;
                ASSERT_EQ(sec(k), sk) << what;
                if (inputOrder && i > 0) {
                    ASSERT_LT(s.pusIndex[i - 1], k) << what;
                }
            }
        }
    }
    for (int32_t i = 0; i < n; ++i) {
        ASSERT_EQ(seen[i], 1) << what << ": object " << i;
    }
    EXPECT_EQ(c.nMaxSec, largest) << what;
}

bool Up(int64_t a, int64_t b) { return a < b; }
bool Down(int64_t a, int64_t b) { return a > b; }

int64_t LabelSecondary(const tagGPOINTOBJ &p)
{
    return (p.u8LabelKind & 0x80) != 0 || p.u8LabelKind == 3 ? int64_t{p.u8LabelType} : int64_t{p.nIconId};
}

// The line show order: descending show value, ties by descending type; types
// outside 1..40 behind them (among themselves in the order met, which
// CheckLineTile checks).
bool ShowBefore(int64_t a, int64_t b)
{
    const int32_t *v = g_pstMapParams->anLineClassOrder;
    const bool ia = a >= 1 && a <= 40, ib = b >= 1 && b <= 40;
    if (!ia || !ib) return !ib;
    return v[a] != v[b] ? v[a] > v[b] : a > b;
}

// The detail order inside a line group: 2, 16, 4, 0, 1, 8, then the others,
// each in input order.
void CheckDetailOrder(const tagGLINEITEM *items, const tagGCOLLECTSEC &s, const std::string &what)
{
    auto rank = [](uint8_t d) {
        const uint8_t order[] = {2, 16, 4, 0, 1, 8};
        for (int r = 0; r < 6; ++r) {
            if (order[r] == d) return r;
        }
        return 6;
    };
    for (int32_t i = 1; i < s.nCount; ++i) {
        const int ra = rank(items[s.pusIndex[i - 1]].u8Flags), rb = rank(items[s.pusIndex[i]].u8Flags);
        ASSERT_TRUE(ra < rb || (ra == rb && s.pusIndex[i - 1] < s.pusIndex[i])) << what;
    }
}

void CheckLineTile(const tagGLINEOBJ &tile, const tagGCOLLECTION &c, const std::string &what)
{
    const tagGLINEITEM *items = tile.pstItems;
    for (int32_t i = 0; i < tile.u16ItemCount; ++i) {
        if (items[i].u8Class >= 28 && items[i].u8Class <= 49) {
            ASSERT_EQ(items[i].u8Level, 100) << what;
        }
    }
    CheckCollection(
        c, tile.u16ItemCount, [&](uint16_t k) { return int64_t{static_cast<int8_t>(items[k].u8Level)}; },
        [&](uint16_t k) { return int64_t{items[k].u8Class}; }, Up, ShowBefore, what, false);
    for (int32_t a = 0; a < c.nPriCount; ++a) {
        const tagGCOLLECTPRI &p = c.pstPri[a];
        for (int32_t b = 0; b < p.nSecCount; ++b) {
            CheckDetailOrder(items, p.pstSec[b], what);
        }
        // Types outside 1..40: in the order first met.
        auto first = [&](const tagGCOLLECTSEC &s) { return *std::min_element(s.pusIndex, s.pusIndex + s.nCount); };
        for (int32_t b = 1; b < p.nSecCount; ++b) {
            const int32_t t0 = items[p.pstSec[b - 1].pusIndex[0]].u8Class, t1 = items[p.pstSec[b].pusIndex[0]].u8Class;
            if ((t0 < 1 || t0 > 40) && (t1 < 1 || t1 > 40)) {
                ASSERT_LT(first(p.pstSec[b - 1]), first(p.pstSec[b])) << what;
            }
        }
    }
}

// A city frame at several scales: the collect sort of every list built by the
// frame puts every object into exactly one group, groups in key order.
TEST_F(RoadQueryTest, CollectSortOfCityFrames)
{
    int32_t lines = 0, areas = 0, names = 0, points = 0;
    for (float scale : {25.0f, 200.0f, 2000.0f}) {
        for (int32_t mode : {0, 1}) {
            tagGMAPOBJ *o = View(mode, 800, 480, scale, 37.0f, 90.0f);
            Frame(o, false);
            tagGCOLLECTSORT cs{};
            std::memset(&cs, 0x5A, sizeof(cs));
            cs.pstRoadNames = nullptr;
            cs.pstBlocks2 = nullptr;
            ASSERT_EQ(mapinfo_GetCollectSort(o, 0x1F, &cs), 0);
            EXPECT_EQ(cs.pNull, nullptr);
            EXPECT_EQ(cs.pstTraffic, nullptr);
            const std::string at = "scale " + std::to_string(scale) + " mode " + std::to_string(mode);
            const auto *atiles = static_cast<const tagGAREAOBJ *>(o->stAreaList.pItems);
            ASSERT_NE(cs.pstAreas, nullptr);
            ASSERT_EQ(cs.pstAreas->nTileCount, o->stAreaList.nCount);
            for (int32_t t = 0; t < o->stAreaList.nCount; ++t) {
                const tagGAREAITEM *it = atiles[t].pstItems;
                CheckCollection(
                    cs.pstAreas->pstTiles[t], atiles[t].u16ItemCount,
                    [&](uint16_t k) { return int64_t{static_cast<int8_t>(it[k].u8Style)}; },
                    [&](uint16_t k) { return int64_t{static_cast<int8_t>(it[k].u8Kind)}; }, Up, Up, at + " areas");
                areas += atiles[t].u16ItemCount;
            }
            const auto *ltiles = static_cast<const tagGLINEOBJ *>(o->stLineList.pItems);
            ASSERT_NE(cs.pstLines, nullptr);
            ASSERT_EQ(cs.pstLines->nTileCount, o->stLineList.nCount);
            for (int32_t t = 0; t < o->stLineList.nCount; ++t) {
                CheckLineTile(ltiles[t], cs.pstLines->pstTiles[t], at + " lines");
                lines += ltiles[t].u16ItemCount;
            }
            const auto *text = static_cast<const tagGPOINTOBJ *>(o->stTextList.pItems);
            if (o->stTextList.nCount > 0) {
                ASSERT_NE(cs.pstRoadNames, nullptr);
                CheckCollection(
                    *cs.pstRoadNames, o->stTextList.nCount, [&](uint16_t k) { return int64_t{text[k].u8LabelKind}; },
                    [&](uint16_t k) { return LabelSecondary(text[k]); }, Up, Down, at + " road names");
                names += o->stTextList.nCount;
            }
            const auto *pts = static_cast<const tagGPOINTOBJ *>(o->stPointList.pItems);
            if (o->stPointList.nCount > 0) {
                ASSERT_NE(cs.pstPoints, nullptr);
                CheckCollection(
                    *cs.pstPoints, o->stPointList.nCount, [&](uint16_t k) { return int64_t{pts[k].u8LabelKind}; },
                    [&](uint16_t k) { return LabelSecondary(pts[k]); }, Down, Up, at + " points");
                points += o->stPointList.nCount;
            }
            ASSERT_NE(cs.pstBlocks1, nullptr);
            ASSERT_NE(cs.pstBlocks2, nullptr);
            EXPECT_EQ(cs.pstBlocks1->nTileCount, o->stBlockList.nCount);
            map_EndPreDrawMap(o);
            Release(o);
        }
    }
    std::printf("collect sort: %d areas, %d lines, %d road names, %d points\n", areas, lines, names, points);
    EXPECT_GT(lines, 1000);
    EXPECT_GT(areas, 100);
}

// The collect-sort result by the bits: built in order, result of the last
// list built; 0x20 only succeeds; an empty set fails; the road-name and
// second block-area pointers are written only by their builders.
TEST_F(RoadQueryTest, CollectSortBits)
{
    tagGMAPOBJ *o = View(0, 800, 480, 200.0f, 0.0f, 90.0f);
    Frame(o, false);
    auto *marker = reinterpret_cast<tagGCOLLECTION *>(uintptr_t{0x1234});
    auto *marker2 = reinterpret_cast<tagGCOLLECTTILES *>(uintptr_t{0x5678});
    struct Case {
        int32_t bits;
        int32_t result;
        bool names, blocks2;
    } cases[] = {{0, GMAP_FAIL, false, false}, {0x20, 0, false, false}, {0x80, GMAP_FAIL, false, false},
                 {0x01, 0, false, false},      {0x06, 0, true, false},  {0x10, 0, false, true},
                 {0x40, GMAP_FAIL, false, false}};
    for (const Case &c : cases) {
        tagGCOLLECTSORT cs{};
        cs.pstRoadNames = marker;
        cs.pstBlocks2 = marker2;
        cs.pstAreas = marker2;
        EXPECT_EQ(mapinfo_GetCollectSort(o, c.bits, &cs), c.result) << c.bits;
        if (c.bits != 0) {
            EXPECT_EQ(cs.pstRoadNames != marker, c.names) << c.bits;
            EXPECT_EQ(cs.pstBlocks2 != marker2, c.blocks2) << c.bits;
            EXPECT_EQ(cs.pstAreas != nullptr, (c.bits & 1) != 0) << c.bits;
        }
    }
    map_EndPreDrawMap(o);
}

// Lists with more distinct keys than the fixed key tables held (50 primary,
// 150 secondary): every object is still in the draw order once.
TEST_F(RoadQueryTest, CollectionsHoldEveryDistinctKey)
{
    tagGMAPOBJ *o = View(0, 800, 480, 200.0f, 0.0f, 90.0f);
    Frame(o, false);
    std::mt19937 rng(kSeed);
    // Points: 3 kinds, 400 distinct icon words; road names: 200 distinct kinds.
    std::vector<tagGPOINTOBJ> pts(1200), names(600);
    for (size_t i = 0; i < pts.size(); ++i) {
        pts[i].u8LabelKind = static_cast<uint8_t>(i % 3);
        pts[i].nIconId = static_cast<int32_t>(rng() % 400);
    }
    for (size_t i = 0; i < names.size(); ++i) {
        names[i].u8LabelKind = static_cast<uint8_t>(i % 200);
        names[i].u8LabelType = static_cast<uint8_t>(rng() % 250);
        names[i].nIconId = static_cast<int32_t>(rng() % 300);
    }
    tagGCOLLECTION *c = nullptr;
    ASSERT_EQ(mapinfo_GetPointCollect(o, pts.data(), static_cast<int32_t>(pts.size()), &c), 0);
    CheckCollection(
        *c, static_cast<int32_t>(pts.size()), [&](uint16_t k) { return int64_t{pts[k].u8LabelKind}; },
        [&](uint16_t k) { return LabelSecondary(pts[k]); }, Down, Up, "points");
    ASSERT_EQ(mapinfo_GetRoadNameCollect(o, names.data(), static_cast<int32_t>(names.size()), &c), 0);
    EXPECT_EQ(c->nPriCount, 200);
    CheckCollection(
        *c, static_cast<int32_t>(names.size()), [&](uint16_t k) { return int64_t{names[k].u8LabelKind}; },
        [&](uint16_t k) { return LabelSecondary(names[k]); }, Up, Down, "road names");
    // A line tile of 120 layers and 60 types, an area tile of 200 styles.
    std::vector<tagGLINEITEM> items(3000);
    for (size_t i = 0; i < items.size(); ++i) {
        items[i].u8Level = static_cast<uint8_t>(rng() % 256);
        items[i].u8Class = static_cast<uint8_t>(rng() % 60);
        items[i].u8Flags = static_cast<uint8_t>(std::array<uint8_t, 8>{0, 1, 2, 4, 8, 16, 32, 3}[rng() % 8]);
    }
    tagGLINEOBJ tile{};
    tile.u16ItemCount = static_cast<uint16_t>(items.size());
    tile.pstItems = items.data();
    std::vector<tagGAREAITEM> aitems(2000);
    for (size_t i = 0; i < aitems.size(); ++i) {
        aitems[i].u8Style = static_cast<uint8_t>(rng() % 200);
        aitems[i].u8Kind = static_cast<uint8_t>(rng() % 256);
    }
    tagGAREAOBJ atile{};
    atile.u16ItemCount = static_cast<uint16_t>(aitems.size());
    atile.pstItems = aitems.data();
    const tagGMAPLIST savedLines = o->stLineList, savedAreas = o->stAreaList;
    o->stLineList = {1, &tile};
    o->stAreaList = {1, &atile};
    tagGCOLLECTSORT cs{};
    ASSERT_EQ(mapinfo_GetCollectSort(o, 0x03, &cs), 0);
    CheckLineTile(tile, cs.pstLines->pstTiles[0], "line tile");
    CheckCollection(
        cs.pstAreas->pstTiles[0], atile.u16ItemCount,
        [&](uint16_t k) { return int64_t{static_cast<int8_t>(aitems[k].u8Style)}; },
        [&](uint16_t k) { return int64_t{static_cast<int8_t>(aitems[k].u8Kind)}; }, Up, Up, "area tile");
    o->stLineList = savedLines;
    o->stAreaList = savedAreas;
    map_EndPreDrawMap(o);
}

}  // namespace
