// The 2D loader over a generated city: a seeded random scene of every object
// kind (roads and lines of both delta codes and with absolute shapes, lane
// strings, labels with anchors on and inside segments, areas with triangle
// lists of both index widths, points with and without names and second
// indexes) in several packs of meshes at every level, written by the
// map-database writer with and without sub-files. Every decoded object is
// compared with the scene it was written from (shapes within half a grid
// unit, everything else exactly), and the single-object reads with the mesh
// read. The decoder may change how it reads and decodes; what it delivers
// may not.
#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "Engine/data/dbglobal.h"
#include "Engine/data/dbl.h"
#include "Engine/data/dblpub_value.h"
#include "Engine/data/m2dl_loader.h"
#include "Engine/data/m2dl_mesh.h"
#include "tests/data/db_fixture.h"
#include "tests/data/map2d_fixture.h"
#include "tools/mapdb/mapdb_formats.h"
#include "tools/mapdb/mapdb_map2d.h"

namespace navi::test {
namespace {

using mapdb::Map2dArea;
using mapdb::Map2dLine;
using mapdb::Map2dPack;
using mapdb::Map2dPoint;
using mapdb::Point;

// Both the generator and keyOf start from this one point, so at each level the mesh that is
// written is also the mesh the tests ask for. Moving it means staying inside the region scene.
constexpr int32_t kX = 116400000;  // inside the region of map2dRegionScene
constexpr int32_t kY = 39900000;
// Triangle lists per area by level (level 2 stores two).
const std::vector<uint32_t> kTriangleLists = {1, 2, 1, 1, 1};
// Names of the scene: plain, with GBK characters, and long ones.
const char *const kNames[] = {"Allégatan", "长安街", "Main Street", "中关村大街", "A", "Road with a rather long name 17"};

// A random scene inside the meshes of one point.
class Generator {
public:
    // The grid is kept by reference and must outlive the generator. All random choices come from
    // one engine in call order, so one extra draw anywhere changes everything generated after it.
    Generator(uint32_t seed, const mapdb::Grid &grid) : rng_(seed), grid_(grid) {}

    // Builds one mesh per level, 1 to 4, around the fixed point. With more than one pack in each
    // mesh, objects of later packs get indexes that differ between pack and mesh, which the tests
    // have to convert.
    mapdb::Map2dCity city()
    {
        mapdb::Map2dCity c;
        for (int level = 1; level <= 4; ++level) {
            const mapdb::Rect r = grid_.meshRect(level, grid_.meshId(level, kX, kY));
            const int packs = level == 4 ? 3 : 2;
            mapdb::Map2dMesh m{level, {kX, kY}, {}};
            for (int k = 0; k < packs; ++k) m.packs.push_back(pack(r, level));
            c.meshes.push_back(m);
        }
        return c;
    }

private:
    // Both ends are included, and lo must not exceed hi.
    int32_t between(int32_t lo, int32_t hi) { return std::uniform_int_distribution<int32_t>(lo, hi)(rng_); }
    // The draw is one of 0 to 99, so chance(20) holds for the 20 values 0 to 19.
    bool chance(int percent) { return between(0, 99) < percent; }

    // A point inside the mesh rectangle (kept a margin from its edges).
    Point inside(const mapdb::Rect &r)
    {
        // An eighth of the side is left free at each edge: a mesh 800 wide gives x from left + 100
        // to right - 100. Since top is the larger y, the height is top - bottom.
        const int32_t mx = (r.right - r.left) / 8;
        const int32_t my = (r.top - r.bottom) / 8;
        return {between(r.left + mx, r.right - mx), between(r.bottom + my, r.top - my)};
    }

    // A walk of n points: small even steps (one byte deltas) or large ones.
    std::vector<Point> walk(const mapdb::Rect &r, int n, int unitX, int unitY)
    {
        // Drawn once per walk, so a shape has either small steps throughout or large ones
        // throughout. A small step is twice a number in -60 to 60, that is -120 to 120, which fits
        // a signed byte.
        const bool small = chance(60);
        std::vector<Point> pts{inside(r)};
        for (int i = 1; i < n; ++i) {
            const int32_t sx = small ? 2 * between(-60, 60) : between(-3000, 3000);
            const int32_t sy = small ? 2 * between(-60, 60) : between(-3000, 3000);
            Point p{pts.back().x + sx * unitX, pts.back().y + sy * unitY};
            // Clamping keeps each point strictly inside the mesh. The next step starts from the
            // clamped point, and a clamped step need not be a whole number of units. Zero steps
            // and repeated clamping can both give equal neighbouring points.
            p.x = std::clamp(p.x, r.left + 1, r.right - 1);
            p.y = std::clamp(p.y, r.bottom + 1, r.top - 1);
            pts.push_back(p);
        }
        return pts;
    }

    // A quarter of the names are empty, which the tests expect back as a null name pointer. The
    // upper index 5 has to follow the length of kNames.
    std::string name() { return chance(25) ? "" : kNames[between(0, 5)]; }

    Map2dLine line(const mapdb::Rect &r, int level)
    {
        // Levels count from 1, the table from 0.
        const mapdb::Level l = mapdb::defaultLevels()[static_cast<size_t>(level - 1)];
        Map2dLine out;
        // One shape in ten is forced to the minimum of two points; the others have 2 to 60. Label
        // anchors depend on this minimum, because it guarantees at least one segment.
        out.points = walk(r, chance(10) ? 2 : between(2, 60), static_cast<int>(4 * l.a1), static_cast<int>(3 * l.a0));
        // A line has one nibble per point, while an area needs one more for its closing point.
        for (size_t i = 0; i < out.points.size(); ++i) out.nibbles.push_back(static_cast<uint8_t>(between(0, 15)));
        out.roadClass = static_cast<uint32_t>(between(0, 31));
        out.flags = static_cast<uint32_t>(between(0, 7));
        out.flag19 = chance(50);
        out.kind = static_cast<uint32_t>(between(0, 63));
        // Three cases: 30% are zero, and the rest splits evenly between the full 16-bit range and
        // small values up to 31.
        out.value = static_cast<uint32_t>(chance(30) ? 0 : chance(50) ? between(0, 0xFFFF) : between(0, 31));
        out.absolute = chance(10);
        out.name = name();
        // Two lane strings exactly when the road runs both ways (1).
        out.flagsHigh = static_cast<uint32_t>(between(0, 3));
        out.lanes = chance(30);
        if (out.lanes) {
            // The count is drawn once, in the loop's initialiser. It may be 0, so a road can have
            // lanes set and still an empty first string; the second string, where present, has at
            // least one byte.
            for (int i = between(0, 5); i > 0; --i) out.lanes1.push_back(static_cast<uint8_t>(between(1, 255)));
            if (out.flagsHigh == 1) {
                for (int i = between(1, 4); i > 0; --i) out.lanes2.push_back(static_cast<uint8_t>(between(1, 255)));
            }
        }
        // The ranges reach the limits of the fields: the word uses 31 bits, the signed value all
        // 16, and both bytes all 8, so the bit fields packed into those bytes are exercised in
        // full.
        out.prop = {static_cast<uint32_t>(between(0, 0x7FFFFFFF)), static_cast<int16_t>(between(-32768, 32767)),
                    static_cast<uint8_t>(between(0, 255)), static_cast<uint8_t>(between(0, 255)),
                    static_cast<uint32_t>(chance(50) ? 0 : between(0, 100000))};
        return out;
    }

    Map2dPack pack(const mapdb::Rect &r, int level)
    {
        Map2dPack p;
        // At least one road per pack, because the label code below draws road indexes from 0 to
        // roads - 1.
        const int roads = between(1, 30);
        for (int i = 0; i < roads; ++i) p.roads.push_back(line(r, level));
        for (int i = between(0, 10); i > 0; --i) {
            Map2dLine l = line(r, level);
            // line() may have filled in lane strings, which are removed for plain lines. The drawn
            // flagsHigh stays, and expectLine then compares it as it is.
            l.lanes = false;
            l.lanes1.clear();
            l.lanes2.clear();
            p.lines.push_back(l);
        }
        // Labels of roads (each named by one road).
        for (int i = 0; i < roads; ++i) {
            // The reference stays valid because p.roads no longer grows in this loop; only
            // p.labels does.
            Map2dLine &road = p.roads[static_cast<size_t>(i)];
            if (!chance(35)) continue;
            mapdb::Map2dLabel label;
            label.road1 = i;
            // The second road may be any road of the same pack, including the first one, or -1 for
            // none. Both indexes count within the pack.
            label.road2 = chance(30) ? between(0, roads - 1) : -1;
            const int segments = static_cast<int>(road.points.size()) - 1;
            for (int a = between(0, 4); a > 0; --a) {
                mapdb::Map2dAnchor anchor;
                anchor.value = static_cast<uint8_t>(between(0, 15));
                // The last value allowed is segments - 1, so the point at segment + 1 exists when
                // the test measures along the segment.
                anchor.segment = static_cast<uint16_t>(between(0, segments - 1));
                anchor.inside = chance(60);
                // An anchor that is not inside a segment sits on its first point and has distance
                // 0.
                anchor.distance = static_cast<uint16_t>(anchor.inside ? between(0, 2000) : 0);
                label.anchors.push_back(anchor);
            }
            // The index is taken before the push, so it is the place the label is about to get.
            road.label = static_cast<int32_t>(p.labels.size());
            p.labels.push_back(label);
        }
        const mapdb::Level l = mapdb::defaultLevels()[static_cast<size_t>(level - 1)];
        for (int i = between(0, 6); i > 0; --i) {
            Map2dArea a;
            a.points = walk(r, between(3, 40), static_cast<int>(4 * l.a1), static_cast<int>(3 * l.a0));
            // The ring is stored without its closing point, but that point has a nibble too, hence
            // the <=. Three points give four nibbles.
            for (size_t k = 0; k <= a.points.size(); ++k) a.nibbles.push_back(static_cast<uint8_t>(between(0, 15)));
            a.kind = static_cast<uint32_t>(between(0, 255));
            a.value = static_cast<uint32_t>(between(0, 15));
            a.flag = chance(50);
            a.name = name();
            const uint32_t T = kTriangleLists[static_cast<size_t>(level - 1)];
            for (uint32_t t = 0; t < T; ++t) {
                std::vector<std::array<uint16_t, 3>> list;
                // Normally the largest index is that of the closing point, at most 40, which fits
                // a byte. One list in five draws up to 300 to bring in indexes above 255. Those
                // may lie beyond the area's points, which does no harm here since the tests
                // compare indexes and never look points up with them.
                const uint16_t top = static_cast<uint16_t>(chance(20) ? 300 : a.points.size());
                // One list in five is empty, so a list without triangles must also survive the
                // round trip.
                for (int k = chance(20) ? 0 : between(1, 12); k > 0; --k) {
                    list.push_back({static_cast<uint16_t>(between(0, top)), static_cast<uint16_t>(between(0, top)),
                                    static_cast<uint16_t>(between(0, top))});
                }
                a.triangles.push_back(list);
            }
            p.areas.push_back(a);
        }
        for (int i = between(0, 15); i > 0; --i) {
            Map2dPoint q;
            q.at = inside(r);
            q.category = static_cast<uint32_t>(between(0, 3));
            q.typeBit = chance(50);
            q.mask = static_cast<uint32_t>(between(0, 31));
            q.hasSecond = chance(40);
            // The pack's secondBase is added on decoding, so 300 with a base of 20 is expected as
            // 320, more than a byte holds.
            q.second = q.hasSecond ? static_cast<uint32_t>(between(0, 300)) : 0;
            q.name = name();
            // One id in five is 0x40000000 or just above, for which the original-id read is
            // expected to fail. The others stay within 24 bits.
            q.poiId = static_cast<uint32_t>(chance(20) ? 0x40000000 + between(0, 5) : between(0, 0xFFFFFF));
            p.points.push_back(q);
        }
        p.secondBase = static_cast<uint32_t>(between(0, 20));
        return p;
    }

    std::mt19937 rng_;
    const mapdb::Grid &grid_;
};

// Writes the generated city to disk, opens it with the loader and keeps the scene in map_ as the
// expected result. The parameter chooses writing with or without sub-files, and both ways must
// decode the same. handle_ serves the mesh reads and single_ the single-object reads.
class M2dlGeneratedCity : public DbTest, public ::testing::WithParamInterface<bool> {
protected:
    // The order matters: the city must be in map_ before writeScene runs, and the database must be
    // written before dblpub_Init and m2dl_Init are called.
    void SetUp() override
    {
        DbTest::SetUp();
        scene_ = map2dRegionScene();
        map_ = std::make_shared<mapdb::Map2dScene>();
        map_->options.languages = {0, 1};
        map_->options.secondPrefix = "EN ";
        map_->options.subFiles = GetParam();
        // The writer must get the same list counts the generator fills in for each level.
        map_->options.triangleLists = kTriangleLists;
        // A local grid is enough, because the generator uses it only while city() runs.
        const mapdb::Grid grid(scene_.wLat, scene_.wLon, scene_.levels);
        Generator gen(20261213u, grid);
        map_->cities[110100] = gen.city();
        mapdb::WriteOptions options;
        options.cityWriters.push_back(mapdb::map2dWriter(map_));
        std::string error;
        ASSERT_TRUE(mapdb::writeScene(scene_, dir_, options, &error)) << error;
        ASSERT_EQ(dblpub_Init(root()), 0);
        tagDBLOADINFO load{};
        load.alParam[3] = 1;
        ASSERT_EQ(m2dl_Init(&load), 0);
        handle_ = m2dl_CreateAssociationID();
        single_ = m2dl_CreateAssociationID();
        ASSERT_NE(handle_, nullptr);
        ASSERT_NE(single_, nullptr);
    }
    // Undoes SetUp in reverse, releasing both handles before the loader itself is shut down.
    // GoogleTest also calls this after a failed assertion in SetUp, when the handles may still be
    // null.
    void TearDown() override
    {
        m2dl_ReleaseAssociationID(single_);
        m2dl_ReleaseAssociationID(handle_);
        m2dl_Uninit();
        DbTest::TearDown();
    }

    // Takes the mesh id from the engine's own function instead of the writer's grid, so a
    // successful read also shows that the two number meshes alike.
    tagGVAEOBJECTID keyOf(int level) const
    {
        return {static_cast<uint8_t>(level), 0, 0, GLOBAL_GetWorldMeshIDByCoord(kX, kY, level), 0};
    }

    std::shared_ptr<mapdb::Map2dScene> map_;
    void *handle_ = nullptr;
    void *single_ = nullptr;
};

const tagGPOINT *pointsOf(const void *p) { return static_cast<const tagGPOINT *>(p); }

// The decoded nibble bytes of a scene's nibbles (pairs, high first).
std::vector<uint8_t> nibbleBytes(const std::vector<uint8_t> &n, size_t count)
{
    std::vector<uint8_t> out;
    // Only full pairs produce a byte: five points give two bytes and the fifth nibble is dropped,
    // and fewer than two points give none. Nibbles 10 and 3 become 0xA3.
    for (size_t k = 0; k + 1 < count; k += 2) {
        const uint32_t hi = k < n.size() ? n[k] & 0xF : 0;
        const uint32_t lo = k + 1 < n.size() ? n[k + 1] & 0xF : 0;
        out.push_back(static_cast<uint8_t>((hi << 4) | lo));
    }
    return out;
}

// Shapes: absolute points exactly, grid points within half a unit.
void expectShape(const tagGPOINT *got, const std::vector<Point> &want, bool exact, const tagGMESHGRID &grid)
{
    // got is read without a bounds check, so callers must have compared the counts first.
    for (size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE("point " + std::to_string(i));
        EXPECT_EQ(got[i].z, 0);
        if (exact) {
            EXPECT_EQ(got[i].x, want[i].x);
            EXPECT_EQ(got[i].y, want[i].y);
        } else {
            // The unit is halved in whole numbers, so a unit of 7 allows a difference of 3.
            EXPECT_LE(std::abs(got[i].x - want[i].x), grid.lUnitX / 2);
            EXPECT_LE(std::abs(got[i].y - want[i].y), grid.lUnitY / 2);
        }
    }
}

// Needs at least one point, since the first one starts the rectangle. Top is the largest y and
// bottom the smallest.
tagGRECT rectOf(const tagGPOINT *p, uint32_t n)
{
    tagGRECT r{p[0].x, p[0].y, p[0].x, p[0].y};
    for (uint32_t i = 1; i < n; ++i) {
        r.left = std::min(r.left, p[i].x);
        r.right = std::max(r.right, p[i].x);
        r.top = std::max(r.top, p[i].y);
        r.bottom = std::min(r.bottom, p[i].y);
    }
    return r;
}

void expectRect(const tagGRECT &a, const tagGRECT &b)
{
    EXPECT_EQ(a.left, b.left);
    EXPECT_EQ(a.top, b.top);
    EXPECT_EQ(a.right, b.right);
    EXPECT_EQ(a.bottom, b.bottom);
}

void expectLine(const tagGMESHLINE &got, const Map2dLine &want, const tagGMESHGRID &grid)
{
    // A failed ASSERT returns from this helper only; the calling test carries on with its next
    // check.
    ASSERT_EQ(got.usCount, want.points.size());
    EXPECT_EQ(got.ucFormat, M2DL_FORMAT_MAP);
    EXPECT_EQ(got.ucClass, want.roadClass & 0x1F);
    EXPECT_EQ(got.ucKind, want.kind & 0x3F);
    // A second lane string forces the high part to 1, otherwise the drawn flagsHigh counts. It
    // goes into bits 4 and 5, above flag19 in bit 0 and the three flags in bits 1 to 3. With
    // flag19 set, flags 5 and high 2 the byte is 1 + 10 + 32 = 43.
    const uint32_t high = want.lanes && !want.lanes2.empty() ? 1u : want.flagsHigh & 3u;
    EXPECT_EQ(got.ucFlags, (want.flag19 ? 1u : 0u) | ((want.flags & 7u) << 1) | (high << 4));
    EXPECT_EQ(got.usValue, want.value & 0xFFFF);
    EXPECT_EQ(text8(got.pszName), want.name.empty() ? "<null>" : want.name);
    ASSERT_NE(got.pPoints, nullptr);
    expectShape(pointsOf(got.pPoints), want.points, want.absolute, grid);
    // The rectangle is worked out from the decoded points, not the scene's, so it can be compared
    // exactly in spite of grid rounding.
    expectRect(got.stRect, rectOf(pointsOf(got.pPoints), got.usCount));
    const std::vector<uint8_t> nibbles = nibbleBytes(want.nibbles, want.points.size());
    // The nibble pointer must be null exactly when the shape has no full pair.
    ASSERT_EQ(got.pucNibbles != nullptr, !nibbles.empty());
    if (!nibbles.empty()) {
        EXPECT_EQ(std::vector<uint8_t>(got.pucNibbles, got.pucNibbles + nibbles.size()), nibbles);
    }
}

// Walks the packs in the order they were written. The four counters hold how many objects earlier
// packs contributed and so turn an index within a pack into one within the mesh's arrays.
TEST_P(M2dlGeneratedCity, EveryObjectOfEveryLevelDecodesAsWritten)
{
    const mapdb::Map2dCity &city = map_->cities.at(110100);
    for (const mapdb::Map2dMesh &sm : city.meshes) {
        SCOPED_TRACE("level " + std::to_string(sm.level));
        tagGMESHREQUEST request{handle_, 0xFF, 1, keyOf(sm.level), {}};
        tagGMESHDATA mesh{};
        ASSERT_EQ(m2dl_GetMeshData(&request, &mesh), 0);
        const tagGMESHGRID &grid = mesh.stGrid;
        EXPECT_EQ(grid.ucTriangleLists, kTriangleLists[static_cast<size_t>(sm.level - 1)]);
        uint32_t shift = 0;
        // The shift for this level is needed further down, for the expected mask of the points.
        DBM2DL_GetScaleLevels(static_cast<uint32_t>(sm.level), nullptr, nullptr, &shift);
        uint32_t roads = 0, lines = 0, areas = 0, points = 0;
        // Starts inside out, with left above right and top below bottom, so the first object
        // widens every side to its own values.
        tagGRECT all{1800000000, -900000000, -1800000000, 900000000};
        auto widen = [&](const tagGRECT &r) {
            all.left = std::min(all.left, r.left);
            all.right = std::max(all.right, r.right);
            all.top = std::max(all.top, r.top);
            all.bottom = std::min(all.bottom, r.bottom);
        };
        ASSERT_NE(mesh.pstPackHead, nullptr);
        ASSERT_EQ(mesh.pstPackHead->unCount, sm.packs.size());
        for (size_t k = 0; k < sm.packs.size(); ++k) {
            SCOPED_TRACE("pack " + std::to_string(k));
            const Map2dPack &p = sm.packs[k];
            // Checked before the loop so that a mesh with too few roads is not read past its end.
            ASSERT_LE(roads + p.roads.size(), mesh.unRoadCount);
            for (size_t i = 0; i < p.roads.size(); ++i) {
                SCOPED_TRACE("road " + std::to_string(i));
                const tagGMESHLINE &got = mesh.pstRoads[roads + i];
                const Map2dLine &want = p.roads[i];
                expectLine(got, want, grid);
                widen(got.stRect);
                if (want.label < 0) {
                    EXPECT_EQ(got.pstLabel, nullptr);
                    continue;
                }
                const mapdb::Map2dLabel &wl = p.labels[static_cast<size_t>(want.label)];
                ASSERT_NE(got.pstLabel, nullptr);
                const tagGMESHLABEL &gl = *got.pstLabel;
                // The decoder delivers label roads as mesh indexes. If the first pack has 12
                // roads, road 3 of the second is expected as 15, while -1 for no second road stays
                // -1.
                EXPECT_EQ(gl.lRoad1, wl.road1 + static_cast<int32_t>(roads));
                EXPECT_EQ(gl.lRoad2, wl.road2 < 0 ? -1 : wl.road2 + static_cast<int32_t>(roads));
                ASSERT_EQ(gl.usCount, wl.anchors.size());
                for (size_t a = 0; a < wl.anchors.size(); ++a) {
                    SCOPED_TRACE("anchor " + std::to_string(a));
                    const mapdb::Map2dAnchor &wa = wl.anchors[a];
                    EXPECT_EQ(gl.pucAnchors[a], wa.value);
                    EXPECT_EQ(gl.punSegments[a], wa.segment);
                    const tagGPOINT *rp = pointsOf(got.pPoints);
                    // The expected position comes from the decoded shape, so it must match
                    // exactly. It is the segment's first point, moved along the segment by the
                    // distance when the anchor lies inside.
                    tagGPOINT expected = rp[wa.segment];
                    if (wa.inside) {
                        dblpub_PointOnLine(&rp[wa.segment], &rp[wa.segment + 1], &expected, wa.distance);
                    }
                    EXPECT_EQ(pointsOf(gl.pPoints)[a].x, expected.x);
                    EXPECT_EQ(pointsOf(gl.pPoints)[a].y, expected.y);
                }
            }
            for (size_t i = 0; i < p.lines.size(); ++i) {
                SCOPED_TRACE("line " + std::to_string(i));
                expectLine(mesh.pstLines[lines + i], p.lines[i], grid);
                EXPECT_EQ(mesh.pstLines[lines + i].pstLabel, nullptr);
                widen(mesh.pstLines[lines + i].stRect);
            }
            for (size_t i = 0; i < p.areas.size(); ++i) {
                SCOPED_TRACE("area " + std::to_string(i));
                const tagGMESHAREA &got = mesh.pstAreas[areas + i];
                const Map2dArea &want = p.areas[i];
                ASSERT_EQ(got.unCount, want.points.size() + 1);
                EXPECT_EQ(got.ucKind, want.kind & 0xFF);
                EXPECT_EQ(got.ucValue, want.value & 0xF);
                EXPECT_EQ(got.ucFlag, want.flag ? 1 : 0);
                EXPECT_EQ(got.ucFormat, M2DL_FORMAT_MAP);
                // The decoded area repeats its first point at the end, so the scene's open ring is
                // closed before comparing.
                std::vector<Point> ring = want.points;
                ring.push_back(ring.front());
                expectShape(pointsOf(got.pPoints), ring, false, grid);
                EXPECT_EQ(pointsOf(got.pPoints)[got.unCount - 1].x, pointsOf(got.pPoints)[0].x);
                expectRect(got.stRect, rectOf(pointsOf(got.pPoints), got.unCount));
                widen(got.stRect);
                const std::vector<uint8_t> nibbles = nibbleBytes(want.nibbles, ring.size());
                EXPECT_EQ(std::vector<uint8_t>(got.pucNibbles, got.pucNibbles + nibbles.size()), nibbles);
                ASSERT_NE(got.pstTriangles, nullptr);
                for (uint32_t t = 0; t < grid.ucTriangleLists; ++t) {
                    SCOPED_TRACE("list " + std::to_string(t));
                    const auto &list = want.triangles[t];
                    const tagGMESHTRIANGLES &gt = got.pstTriangles[t];
                    ASSERT_EQ(gt.usCount, list.size());
                    // The width applies to a whole list: a single index above 255 makes all of
                    // them 16 bits wide. An empty list counts as narrow, and so does one drawn up
                    // to 300 that happens to stay at 255 or below.
                    bool wide = false;
                    for (const auto &tri : list) wide = wide || tri[0] > 255 || tri[1] > 255 || tri[2] > 255;
                    EXPECT_EQ(gt.usWidth, wide ? 1 : 0);
                    for (size_t n = 0; n < 3 * list.size(); ++n) {
                        const uint32_t v = wide ? static_cast<const uint16_t *>(gt.pIndexes)[n]
                                                : static_cast<const uint8_t *>(gt.pIndexes)[n];
                        // The decoded indexes lie flat, three per triangle: n = 4 is the second
                        // corner of the second triangle.
                        EXPECT_EQ(v, list[n / 3][n % 3]);
                    }
                }
            }
            for (size_t i = 0; i < p.points.size(); ++i) {
                SCOPED_TRACE("point " + std::to_string(i));
                const tagGMESHPOINT &got = mesh.pstPoints[points + i];
                const Map2dPoint &want = p.points[i];
                EXPECT_LE(std::abs(got.x - want.at.x), grid.lUnitX / 2);
                EXPECT_LE(std::abs(got.y - want.at.y), grid.lUnitY / 2);
                // A point counts towards the mesh rectangle as a rectangle of no size.
                widen({got.x, got.y, got.x, got.y});
                uint32_t value = 0;
                const uint32_t type = dblpub_GetPoiType(0, static_cast<int32_t>(want.category), &value);
                EXPECT_EQ(got.unType, (type & 0xFFFFFFu) | (want.typeBit ? 0x01000000u : 0u));
                // When no type is found for the category the value must be 0, whatever the call
                // left in value.
                EXPECT_EQ(got.usTypeValue, type == 0 ? 0u : value);
                // The five mask bits move up by the level's shift, and level 4 adds 1. With a
                // shift of 4, a mask of 3 would give 48, or 49 at level 4.
                EXPECT_EQ(got.usMask, static_cast<uint16_t>(((want.mask & 0x1F) << shift) + (sm.level == 4 ? 1 : 0)));
                EXPECT_EQ(got.usSecond, want.hasSecond ? want.second + p.secondBase : 0u);
                EXPECT_EQ(text8(got.pszName), want.name.empty() ? "<null>" : want.name);
            }
            roads += static_cast<uint32_t>(p.roads.size());
            lines += static_cast<uint32_t>(p.lines.size());
            areas += static_cast<uint32_t>(p.areas.size());
            points += static_cast<uint32_t>(p.points.size());
            const tagGMESHPACK &pk = mesh.pstPackHead->pstPacks[k];
            // The ends are running totals over the mesh, so they are compared after this pack has
            // been added. Packs of 12 and 7 roads end at 12 and 19.
            EXPECT_EQ(pk.aunEnd[0], roads);
            EXPECT_EQ(pk.aunEnd[1], lines);
            EXPECT_EQ(pk.aunEnd[2], areas);
            EXPECT_EQ(pk.aunEnd[3], points);
        }
        EXPECT_EQ(mesh.unRoadCount, roads);
        EXPECT_EQ(mesh.unLineCount, lines);
        EXPECT_EQ(mesh.unAreaCount, areas);
        EXPECT_EQ(mesh.unPointCount, points);
        // The mesh rectangle must be exactly the union of all its objects' decoded rectangles,
        // neither wider nor narrower.
        expectRect(mesh.stRect, all);
        m2dl_Free(&mesh);
    }
}

// Takes each road's and point's key from the loaded mesh and reads the object again on its own
// through the other handle. Shapes and attributes are compared with the mesh; lanes, properties,
// names and ids with the scene.
TEST_P(M2dlGeneratedCity, SingleObjectReadsAgreeWithTheMeshAndTheScene)
{
    const mapdb::Map2dCity &city = map_->cities.at(110100);
    for (const mapdb::Map2dMesh &sm : city.meshes) {
        SCOPED_TRACE("level " + std::to_string(sm.level));
        tagGMESHREQUEST request{handle_, 0xFF, 1, keyOf(sm.level), {}};
        tagGMESHDATA mesh{};
        ASSERT_EQ(m2dl_GetMeshData(&request, &mesh), 0);
        uint32_t roads = 0;
        uint32_t points = 0;
        for (const Map2dPack &p : sm.packs) {
            for (size_t i = 0; i < p.roads.size(); ++i, ++roads) {
                SCOPED_TRACE("road " + std::to_string(roads));
                const Map2dLine &want = p.roads[i];
                const tagGMESHLINE &decoded = mesh.pstRoads[roads];
                tagGVAEOBJECTID key{};
                ASSERT_EQ(m2dl_GetPackRoadId(&mesh, static_cast<int32_t>(roads), &key), 0);
                // Index to key and back must return to the same road.
                EXPECT_EQ(m2dl_GetRoadIdxByPackID(&mesh, &key), static_cast<int32_t>(roads));
                for (int32_t direction = 0; direction < 2; ++direction) {
                    tagGMESHROAD road{};
                    ASSERT_EQ(m2dl_GetRoad(single_, &key, direction, &road), 0);
                    // The mesh's shape thinned to its ends and non-zero nibbles.
                    std::vector<tagGPOINT> kept;
                    for (uint32_t k = 0; k < decoded.usCount; ++k) {
                        // Takes the high half of the byte for even points and the low half for odd
                        // ones. With an odd count the last point has no nibble: for five points, k
                        // = 4 asks for byte 2 of 2 and counts as 0. It is kept all the same, being
                        // the end.
                        const uint32_t nib = k / 2 < decoded.usCount / 2u
                                                 ? (k & 1 ? decoded.pucNibbles[k / 2] & 0xF : decoded.pucNibbles[k / 2] >> 4)
                                                 : 0;
                        if (k == 0 || k + 1 == decoded.usCount || nib != 0) kept.push_back(pointsOf(decoded.pPoints)[k]);
                    }
                    ASSERT_EQ(road.stLine.usCount, kept.size());
                    for (size_t k = 0; k < kept.size(); ++k) {
                        EXPECT_EQ(pointsOf(road.stLine.pPoints)[k].x, kept[k].x);
                        EXPECT_EQ(pointsOf(road.stLine.pPoints)[k].y, kept[k].y);
                    }
                    EXPECT_EQ(road.stLine.ucClass, decoded.ucClass);
                    EXPECT_EQ(road.stLine.ucKind, decoded.ucKind);
                    EXPECT_EQ(road.stLine.ucFlags, decoded.ucFlags);
                    EXPECT_EQ(road.stLine.usValue, decoded.usValue);
                    // Although the single read drops points, its rectangle is still that of the
                    // full shape.
                    expectRect(road.stLine.stRect, decoded.stRect);
                    const std::vector<uint8_t> &lanes = direction == 0 ? want.lanes1 : want.lanes2;
                    // Direction 0 uses the first lane string. Direction 1 has lanes only when
                    // flagsHigh is 1, and a road without lanes must report none either way.
                    const size_t n = want.lanes && (direction == 0 || want.flagsHigh == 1) ? lanes.size() : 0;
                    ASSERT_EQ(road.unLaneCount, n);
                    // Lane bytes are delivered signed, so 200 is expected as -56.
                    for (size_t k = 0; k < n; ++k) EXPECT_EQ(road.psLanes[k], static_cast<int8_t>(lanes[k]));
                    // The property record, as the single property read gives it.
                    tagGMESHROADPROP prop{};
                    ASSERT_EQ(m2dl_GetRoadProp(single_, &key, &prop), 0);
                    // Compares the records byte for byte, including any padding.
                    EXPECT_EQ(std::memcmp(&prop, &road.stProp, sizeof prop), 0);
                    EXPECT_EQ(prop.unTrailing, key.unObjectID);
                    EXPECT_EQ(prop.sValue, want.prop.value);
                    EXPECT_EQ(prop.unWord, want.prop.word & 0x7FFFFFFFu);
                    EXPECT_EQ(prop.unFiveTimes, 5u * (want.prop.byte11 & 0x7Fu));
                    // Two bytes are taken apart here. Byte11 holds a number in its low seven bits,
                    // delivered times five, and a flag in its top bit. Byte10 holds three flags
                    // above a five-bit width code. For byte11 0x83 and byte10 0x45 that gives 15,
                    // flags 0x10 | 0x40 = 0x50 and width code 5.
                    EXPECT_EQ(prop.ucFlags, ((want.prop.byte11 >> 7) << 4) | (want.prop.byte10 & 0xE0u));
                    EXPECT_EQ(prop.ucWidth, dblpub_GetRoadWidth(0, want.prop.byte10 & 0x1F));
                    if (want.name.empty()) {
                        // A road without a name has name word 0, so there is no text to fetch and
                        // the loop goes on to the other direction.
                        EXPECT_EQ(road.unNameWord, 0u);
                        continue;
                    }
                    tagGVAEOBJECTID nameKey = key;
                    // The name is looked up with the road's own key, level and mesh unchanged,
                    // with only the object id replaced by the name word.
                    nameKey.unObjectID = road.unNameWord;
                    GCHAR text[M2DL_MAX_NAME_UNITS + 1];
                    ASSERT_EQ(m2dl_GetName(single_, &nameKey, M2DL_MAX_NAME_UNITS + 1, text), 0);
                    EXPECT_EQ(text8(text), want.name);
                }
            }
            for (const Map2dPoint &q : p.points) {
                tagGVAEOBJECTID key{};
                tagGVAEOBJECTID id{};
                // The counter runs on across packs, as keys are asked for by mesh index.
                ASSERT_EQ(m2dl_GetPackPoiId(&mesh, static_cast<int32_t>(points++), &key), 0);
                // An id of 0, or one from 0x40000000 up, stands for a point without an original
                // id, and the read must report failure instead of returning an id.
                const bool none = q.poiId == 0 || q.poiId >= 0x40000000u;
                ASSERT_EQ(m2dl_GetPoiOriId(single_, &key, &id), none ? GD_ERR_FAILED : 0);
                if (!none) {
                    EXPECT_EQ(id.unObjectID, q.poiId & 0x3FFFFFFFu);
                }
            }
        }
        m2dl_Free(&mesh);
    }
}

// Writes the generated database into $NAVI_M2DL_CITY (for mapdb-dump
// --meshes): run with --gtest_also_run_disabled_tests
// --gtest_filter=*WriteGeneratedCity*.
TEST_P(M2dlGeneratedCity, DISABLED_WriteGeneratedCity)
{
    // The directory named by the variable must already exist, because the copy creates only the
    // last folder. Each parameter has its own folder, so the two runs do not overwrite each other.
    const char *out = std::getenv("NAVI_M2DL_CITY");
    ASSERT_NE(out, nullptr);
    std::filesystem::copy(dir_, std::string(out) + (GetParam() ? "/subfiles" : "/plain"),
                          std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
}

// Runs every test twice, and the names given here end up in the test names, so a filter can pick
// one way of writing.
INSTANTIATE_TEST_SUITE_P(Files, M2dlGeneratedCity, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool> &i) { return i.param ? "SubFiles" : "OneFile"; });

}  // namespace
}  // namespace navi::test
