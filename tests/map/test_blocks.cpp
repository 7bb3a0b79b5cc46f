// 3D block buildings of the map module on a copy of the sample city: block
// files written with tools/mapdb's block writer into the copy, read through
// the real 3D data loader (m3dl_ and the block reader). The expectations come
// from what the tests wrote (local units, 4 map units east and 3 south per
// unit from the mesh's north-west corner, computed with the writer's own mesh
// grid) and from the view rectangle: the buildings of the sub-meshes in view,
// their outlines, triangles, labels and heights; the classification of
// buildings in tilted views; minimum heights by scale class; ageing, reload,
// zoom replay and city updates; bad block data; the idle real-city half.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "Engine/data/dbl.h"
#include "Engine/data/dblpub.h"
#include "Engine/frame/base/gmeshgrid.h"
#include "Engine/map/module/map2ddata.h"
#include "Engine/map/module/map3d.h"
#include "tests/map/city_fixture.h"
#include "tools/mapdb/mapdb_block.h"
#include "tools/mapdb/mapdb_formats.h"

namespace city_test {
namespace {

namespace fs = std::filesystem;
namespace mapdb = navi::mapdb;

constexpr int32_t kCityCode = 370200;
constexpr int32_t kChina = 156;
constexpr const char *kBlockFile = "chn/c370200/3d/block.dat";
// Model id base and label style of the test pack.
constexpr int32_t kIdBase = 1000;
constexpr int32_t kPackA = 0x00050203;

// One building as written: a rectangle of w x h local units at (u, v), split
// into two triangles, in the sub-mesh that holds its first corner.
struct Building {
    uint16_t u = 0;
    uint16_t v = 0;
    uint16_t w = 30;
    uint16_t h = 30;
    uint16_t height = 30;
    uint8_t kind = 1;
    uint8_t flags = 0x08;  // height present
    uint32_t labelId = 0;  // flag 0x80: name reference (less the base), kind and anchor
    int16_t labelKind = 0;
    std::vector<std::array<uint16_t, 3>> triangles = {{0, 1, 2}, {0, 2, 3}};
    std::vector<std::pair<uint16_t, uint16_t>> outline;  // instead of the rectangle when set
};

// The mesh of the view's centre (the writer's grid) and the sub-mesh grid.
struct MeshPlace {
    uint32_t world = 0;
    int32_t west = 0;
    int32_t north = 0;
    uint32_t cityMesh = 0;
};

uint32_t SubMeshOf(uint16_t u, uint16_t v)
{
    const int32_t col = static_cast<int32_t>(4.0 * u / 7812.5) + 1;
    const int32_t row = static_cast<int32_t>(3.0 * v / 6250.0);
    return static_cast<uint32_t>(col + 16 * row);
}

tagGPOINT MapOf(const MeshPlace &m, int32_t u, int32_t v) { return {m.west + 4 * u, m.north - 3 * v, 0}; }

std::vector<std::pair<uint16_t, uint16_t>> Corners(const Building &b)
{
    if (!b.outline.empty()) return b.outline;
    return {{b.u, b.v},
            {static_cast<uint16_t>(b.u + b.w), b.v},
            {static_cast<uint16_t>(b.u + b.w), static_cast<uint16_t>(b.v + b.h)},
            {b.u, static_cast<uint16_t>(b.v + b.h)}};
}

// The map box of a building: top > bottom.
tagGRECT BoxOf(const MeshPlace &m, const Building &b)
{
    int32_t u0 = 65535, v0 = 65535, u1 = 0, v1 = 0;
    for (const auto &[u, v] : Corners(b)) {
        u0 = std::min<int32_t>(u0, u);
        v0 = std::min<int32_t>(v0, v);
        u1 = std::max<int32_t>(u1, u);
        v1 = std::max<int32_t>(v1, v);
    }
    const tagGPOINT nw = MapOf(m, u0, v0);
    const tagGPOINT se = MapOf(m, u1, v1);
    return {nw.x, nw.y, se.x, se.y};
}

bool Overlaps(const tagGRECT &box, const tagGRECT &view)
{
    return !(box.left > view.right || box.right < view.left || box.bottom > view.top || box.top < view.bottom);
}

// A building of the output, found by sub-mesh and area index.
struct Key {
    uint32_t sub;
    uint32_t area;
    bool operator<(const Key &o) const { return sub != o.sub ? sub < o.sub : area < o.area; }
    bool operator==(const Key &o) const { return sub == o.sub && area == o.area; }
};

class BlocksTest : public CityTest {
protected:
    static void SetUpTestSuite()
    {
        copy_ = fs::temp_directory_path() / ("navi-blocks-" + std::to_string(::getpid()));
        fs::remove_all(copy_);
        fs::copy(NAVI_CITY_DATA, copy_, fs::copy_options::recursive);
        fs::create_directories(copy_ / "chn/c370200/3d");
        // The file exists before the loader first looks for it.
        mapdb::writeFile((copy_ / kBlockFile).string(), mapdb::encodeBlockFile(mapdb::BlockFile{}).data);
        Open(copy_.string() + "/", DBL_BIT_MAP | DBL_BIT_3D);
        const mapdb::Grid grid(2160, 2880, mapdb::defaultLevels());
        place_.world = grid.meshId(4, kCentreX, kCentreY);
        const mapdb::Rect r = grid.meshRect(4, place_.world);
        place_.west = r.left;
        place_.north = r.top;
        tagGVAEOBJECTID key{4, 0, 0, place_.world, 0};
        tagDBFILEOBJECT objects[24];
        int32_t complete = 1;
        if (open_ && dblpub_GetAreaMeshIDList(&key, 24, objects, 55, &complete) > 0) {
            place_.cityMesh = objects[0].unCityMeshID;
        }
    }
    static void TearDownTestSuite()
    {
        CityTest::TearDownTestSuite();
        fs::remove_all(copy_);
    }
    void SetUp() override
    {
        CityTest::SetUp();
        ASSERT_NE(place_.cityMesh, 0u);
        int32_t west = 0, north = 0, east = 0, south = 0;
        ASSERT_EQ(Geo_GetWorldMeshBnd(4, static_cast<int32_t>(place_.world), &west, &north, &east, &south), 1);
        ASSERT_EQ(west, place_.west);
        ASSERT_EQ(north, place_.north);
    }

    // The centre of the view in local units of the mesh.
    static uint16_t U0() { return static_cast<uint16_t>((kCentreX - place_.west) / 4); }
    static uint16_t V0() { return static_cast<uint16_t>((place_.north - kCentreY) / 3); }

    // Writes the buildings into the copy's block file: one pack, one
    // sub-mesh per cell, the buildings in the order given.
    void Write(const std::vector<Building> &buildings)
    {
        written_ = buildings;
        mapdb::BlockPack pack;
        pack.w2 = 1;
        pack.a = kPackA;
        pack.c = kIdBase;
        std::map<uint32_t, mapdb::BlockSubMesh> subs;
        index_.clear();
        for (size_t i = 0; i < buildings.size(); ++i) {
            const Building &b = buildings[i];
            const uint32_t id = SubMeshOf(Corners(b)[0].first, Corners(b)[0].second);
            mapdb::BlockSubMesh &s = subs[id];
            s.id = id;
            mapdb::BlockArea a;
            a.type = b.kind;
            a.flags = static_cast<uint8_t>(b.flags | 0x20 | 0x04);  // 16-bit deltas and indexes
            a.height = b.height;
            a.vertices = Corners(b);
            a.triangles = b.triangles;
            a.model = {b.labelId, b.labelKind, static_cast<uint16_t>(b.u + 3), static_cast<uint16_t>(b.v + 4)};
            index_[{id, static_cast<uint32_t>(s.areas.size())}] = i;
            s.areas.push_back(a);
        }
        for (auto &[id, s] : subs) pack.subMeshes.push_back(s);
        mapdb::BlockMesh mesh;
        mesh.originX = place_.west;
        mesh.originY = place_.north;
        mesh.packs = {pack};
        mapdb::BlockFile f;
        f.meshes.resize(place_.cityMesh);
        f.meshes[place_.cityMesh - 1] = mesh;
        ASSERT_TRUE(mapdb::writeFile((copy_ / kBlockFile).string(), mapdb::encodeBlockFile(f).data));
    }

    // A grid of buildings around the view's centre: 13 x 13, 2,800 map units
    // apart east-west and 2,100 north-south, heights 20 to 60.
    std::vector<Building> Grid() const
    {
        std::vector<Building> out;
        for (int32_t i = -6; i <= 6; ++i) {
            for (int32_t j = -6; j <= 6; ++j) {
                Building b;
                b.u = static_cast<uint16_t>(U0() + 700 * i + 11);
                b.v = static_cast<uint16_t>(V0() + 700 * j + 7);
                b.height = static_cast<uint16_t>(20 + 10 * ((i + j + 12) % 5));
                out.push_back(b);
            }
        }
        return out;
    }

    // The buildings of a frame's block list by sub-mesh and area index.
    static std::map<Key, const tagGBLOCKOBJ *> Output(const tagGBLOCKGROUP *groups, int32_t n)
    {
        std::map<Key, const tagGBLOCKOBJ *> out;
        for (int32_t g = 0; g < n; ++g) {
            for (int32_t i = 0; i < groups[g].nObjCount; ++i) {
                const tagGBLOCKOBJ &b = groups[g].pstObj[i];
                EXPECT_TRUE(out.emplace(Key{groups[g].stId.unObjectID, b.unArea}, &b).second);
            }
        }
        return out;
    }

    // The written buildings whose box meets the view.
    std::set<Key> InView(const tagGMAPOBJ *o) const
    {
        std::set<Key> out;
        for (const auto &[key, i] : index_) {
            if (Overlaps(BoxOf(place_, written_[i]), o->stMapRect)) out.insert(key);
        }
        return out;
    }

    // One frame with the block list first; the groups of the list.
    int32_t BlockFrame(tagGMAPOBJ *o, tagGBLOCKGROUP **groups, bool end = true)
    {
        EXPECT_EQ(map_BeginPreDrawMap(o, 0, 0), o);
        const int32_t n = map_GetBlockObject(o, groups);
        if (end) map_EndPreDrawMap(o);
        return n;
    }

    // Entries of the block table holding sub-mesh data, by sub-mesh id.
    static std::map<uint32_t, const tagBLOCKSUBMESH *> Loaded()
    {
        std::map<uint32_t, const tagBLOCKSUBMESH *> out;
        const tagGMAP3DBLOCK *st = map3d_State();
        for (int32_t e = 0; st != nullptr && e < GMAP3D_MESHES; ++e) {
            const tagBLOCKSUBMESH &m = st->astMesh[e];
            if (m.pBuf != nullptr && m.lBufSize > 0) out[m.stKey.unObjectID] = &m;
        }
        return out;
    }

    static fs::path copy_;
    static MeshPlace place_;
    std::vector<Building> written_;
    std::map<Key, size_t> index_;
};

fs::path BlocksTest::copy_;
MeshPlace BlocksTest::place_;

TEST_F(BlocksTest, ScaleValue120ShowsTheBuildingsInViewAnd121NothingWithTheListUntouched)
{
    Write(Grid());
    for (int32_t mode : {1, 0}) {
        SCOPED_TRACE(mode);
        tagGMAPOBJ *o = View(mode, 800, 480, 120.0f, 0.0f, 90.0f);
        ASSERT_NE(o, nullptr);
        tagGBLOCKGROUP *groups = nullptr;
        const int32_t n = BlockFrame(o, &groups);
        const auto got = Output(groups, n);
        std::set<Key> keys;
        for (const auto &[k, b] : got) keys.insert(k);
        const std::set<Key> want = InView(o);
        ASSERT_GE(want.size(), 12u);  // the view holds several sub-meshes' buildings
        EXPECT_EQ(keys, want);
        const auto loaded = Loaded();
        for (int32_t g = 0; g < n; ++g) {
            const tagGBLOCKGROUP &grp = groups[g];
            EXPECT_EQ(grp.stId.unMeshID, place_.world);
            EXPECT_EQ(grp.stId.u8Rev, map2ddata_ObjShowJudge(1, 120));
            EXPECT_EQ(grp.nBaseX, place_.west);
            EXPECT_EQ(grp.nBaseY, place_.north);
            ASSERT_TRUE(loaded.count(grp.stId.unObjectID));
            EXPECT_EQ(grp.s16AreaCount, loaded.at(grp.stId.unObjectID)->lAreaCount);
        }
        for (const auto &[k, b] : got) {
            const Building &w = written_[index_.at(k)];
            EXPECT_EQ(b->ucKind, w.kind);
            EXPECT_EQ(b->cColor, static_cast<int8_t>(k.area % 3));
            EXPECT_EQ(b->bLabel, 0);
            EXPECT_EQ(b->bNear, 0);
            // Heights below the sub-mesh's minimum of the far class stand flat.
            const int32_t minimum = loaded.at(k.sub)->lFar;
            EXPECT_EQ(b->nHeight, w.height < minimum ? 0 : w.height);
            // Triangles never name points the outline handed over does not have.
            for (int32_t t = 0; t < 3 * b->nTriCount; ++t) {
                EXPECT_LT(b->pusTriangles[t], b->nPointCount) << "software outline cut to the view";
            }
            if (mode == 1) {
                ASSERT_EQ(b->nTriCount, 2);
                EXPECT_EQ(std::vector<uint16_t>(b->pusTriangles, b->pusTriangles + 6),
                          (std::vector<uint16_t>{0, 1, 2, 0, 2, 3}));
                // Model coordinates relative to the centre: x = centre - map x, y = map y - centre.
                ASSERT_EQ(b->nPointCount, 5u);
                const auto corners = Corners(w);
                for (uint32_t p = 0; p < 5; ++p) {
                    const tagGPOINT m = MapOf(place_, corners[p % 4].first, corners[p % 4].second);
                    EXPECT_EQ(o->nCenterX - b->pstPoints[p].x, m.x) << p;
                    EXPECT_EQ(b->pstPoints[p].y + o->nCenterY, m.y) << p;
                }
                const tagGRECT box = BoxOf(place_, w);
                EXPECT_EQ(b->nScrLeft, o->nCenterX - box.left);
                EXPECT_EQ(b->nScrTop, box.top - o->nCenterY);
                EXPECT_EQ(b->nScrRight, o->nCenterX - box.right);
                EXPECT_EQ(b->nScrBottom, box.bottom - o->nCenterY);
            } else {
                EXPECT_GE(b->nPointCount, 3u);
            }
        }
        // Scale value 121: nothing, and the list stays as it was.
        tagGMAPOBJ *far = View(mode, 800, 480, 121.0f, 0.0f, 90.0f);
        ASSERT_EQ(map_BeginPreDrawMap(far, 0, 0), far);
        int32_t marker = 0;
        far->stBlockList = {7, &marker};
        tagGBLOCKGROUP *none = nullptr;
        EXPECT_EQ(map_GetBlockObject(far, &none), 0);
        EXPECT_EQ(far->stBlockList.nCount, 7);
        EXPECT_EQ(far->stBlockList.pItems, &marker);
        far->stBlockList = {0, nullptr};
        map_EndPreDrawMap(far);
        Release(far);
        Release(o);
    }
}

TEST_F(BlocksTest, AViewWithoutBlockDataGetsNothing)
{
    Write(Grid());
    // The west of the city: another mesh, without block data.
    tagGMAPOBJ *o = View(1, 800, 480, 100.0f, 0.0f, 90.0f, kCity.left + 20000, kCentreY);
    tagGBLOCKGROUP *groups = nullptr;
    EXPECT_EQ(BlockFrame(o, &groups), 0);
    EXPECT_EQ(o->stBlockList.nCount, 0);
    EXPECT_TRUE(Loaded().empty());
}

TEST_F(BlocksTest, MinimumHeightsByScaleClassLabelsAndAreaKinds)
{
    // One sub-mesh: heights 20, 40 and 60 counted (far minimum 60, middle
    // 40, near 2), a labelled one, one whose height is not counted (0x10),
    // and areas of kinds 40, 41, 83 and 84.
    std::vector<Building> b(9);
    const uint16_t u = static_cast<uint16_t>(U0() - 120);
    const uint16_t v = static_cast<uint16_t>(V0() - 80);
    for (size_t i = 0; i < b.size(); ++i) {
        b[i].u = static_cast<uint16_t>(u + 30 * (i % 5));
        b[i].v = static_cast<uint16_t>(v + 30 * (i / 5));
        b[i].w = b[i].h = 20;
    }
    ASSERT_EQ(SubMeshOf(u, v), SubMeshOf(u + 150, v + 60));
    b[0].height = 20;
    b[1].height = 40;
    b[2].height = 60;
    b[3].flags = 0x80;  // no height class: not counted
    b[3].labelId = 17;
    b[3].labelKind = -3;
    b[4].height = 80;
    b[4].flags = 0x08 | 0x10;
    const uint8_t kinds[4] = {40, 41, 83, 84};
    for (int k = 0; k < 4; ++k) {
        b[5 + k].kind = kinds[k];
        b[5 + k].flags = 0;
        b[5 + k].height = 0;
    }
    Write(b);
    struct Case {
        float scale;
        int32_t heights[3];  // of the buildings 20, 40, 60
    };
    const Case cases[] = {
        {120, {0, 0, 60}}, {61, {0, 0, 60}}, {60, {0, 40, 60}}, {36, {0, 40, 60}}, {35, {20, 40, 60}}, {25, {20, 40, 60}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.scale);
        tagGMAPOBJ *o = View(1, 800, 480, c.scale, 0.0f, 90.0f);
        tagGBLOCKGROUP *groups = nullptr;
        const auto got = Output(groups, BlockFrame(o, &groups));
        const uint32_t sub = SubMeshOf(u, v);
        for (uint32_t i = 0; i < 3; ++i) {
            ASSERT_TRUE(got.count({sub, i})) << i;
            EXPECT_EQ(got.at({sub, i})->nHeight, c.heights[i]) << i;
        }
        EXPECT_EQ(map3d_State()->nScaleClass, c.scale > 60 ? 0 : (c.scale > 35 ? 1 : 2));
        // The labelled building: flat, with its label in map and model coordinates.
        ASSERT_TRUE(got.count({sub, 3}));
        const tagGBLOCKOBJ &l = *got.at({sub, 3});
        EXPECT_EQ(l.nHeight, 0);
        ASSERT_EQ(l.bLabel, 1);
        ASSERT_NE(l.pstLabel, nullptr);
        EXPECT_EQ(l.pstLabel->nKind, -3);
        EXPECT_EQ(l.pstLabel->s16Style, static_cast<int16_t>(kPackA & 0xFFFF));
        EXPECT_EQ(l.pstLabel->nNameRef, kIdBase + 17);
        const tagGPOINT anchor = MapOf(place_, b[3].u + 3, b[3].v + 4);
        EXPECT_EQ(l.pstLabel->nX, anchor.x);
        EXPECT_EQ(l.pstLabel->nY, anchor.y);
        EXPECT_EQ(l.pstLabel->stDraw.x, o->nCenterX - anchor.x);
        EXPECT_EQ(l.pstLabel->stDraw.y, anchor.y - o->nCenterY);
        // A height that is not counted is not drawn either.
        ASSERT_TRUE(got.count({sub, 4}));
        EXPECT_EQ(got.at({sub, 4})->nHeight, 0);
        // Kinds 41 to 83 are left out while map parameter 6 is set (its default).
        EXPECT_TRUE(got.count({sub, 5}));
        EXPECT_FALSE(got.count({sub, 6}));
        EXPECT_FALSE(got.count({sub, 7}));
        EXPECT_TRUE(got.count({sub, 8}));
        Release(o);
    }
    // Parameter 6 cleared: every kind; software rendering: no labels.
    ASSERT_EQ(map_SetParam(GMAP_PARAM_BLOCK_AREAS, 0), 0);
    tagGMAPOBJ *o = View(0, 800, 480, 50.0f, 0.0f, 90.0f);
    tagGBLOCKGROUP *groups = nullptr;
    const auto got = Output(groups, BlockFrame(o, &groups));
    const uint32_t sub = SubMeshOf(u, v);
    for (uint32_t i = 0; i < 9; ++i) EXPECT_TRUE(got.count({sub, i})) << i;
    ASSERT_TRUE(got.count({sub, 3}));
    EXPECT_EQ(got.at({sub, 3})->bLabel, 0);
    EXPECT_EQ(got.at({sub, 3})->pstLabel, nullptr);
    EXPECT_EQ(got.at({sub, 3})->nHeight, 0);
}

// The classification of a building in a tilted view, against the rotated
// view rectangle R (rl, rt, rr, rb; H = rt - rb), the view trapezium and the
// near band (40 pixels either side of the centre, from the bottom of the map
// rectangle up to the centre).
TEST_F(BlocksTest, ClassificationOfBuildingsInTiltedViews)
{
    enum Where { kFarSixth, kFarQuarter, kFarThird, kMiddle, kNear, kOutsideView, kOutsideTrapezium };
    struct Case {
        const char *what;
        float pitch;
        bool portrait;
        Where where;
        int32_t height;
        int32_t labelled;
        int32_t want;
    };
    const Case cases[] = {
        {"9 high a fifth below the far edge, pitch 30", 30, false, kFarQuarter, 9, 0, GMAP3D_OUT},
        {"9 high a fifth below the far edge, pitch 45", 45, false, kFarQuarter, 9, 0, GMAP3D_SHOWN},
        {"10 high a fifth below the far edge", 30, false, kFarQuarter, 10, 0, GMAP3D_SHOWN},
        {"labelled a fifth below the far edge", 30, false, kFarQuarter, 50, 1, GMAP3D_OUT},
        {"far sixth, tall", 30, false, kFarSixth, 90, 0, GMAP3D_OUT},
        {"far sixth, pitch 45", 45, false, kFarSixth, 90, 0, GMAP3D_SHOWN},
        {"far third, 6 high", 30, false, kFarThird, 6, 0, GMAP3D_OUT},
        {"far third, 7 high", 30, false, kFarThird, 7, 0, GMAP3D_SHOWN},
        {"far third, labelled", 30, false, kFarThird, 20, 1, GMAP3D_SHOWN},
        {"middle, low", 30, false, kMiddle, 1, 0, GMAP3D_SHOWN},
        {"near band", 30, false, kNear, 1, 0, GMAP3D_NEAR},
        {"near band, pitch 45", 45, false, kNear, 1, 0, GMAP3D_SHOWN},
        {"outside the view", 30, false, kOutsideView, 90, 0, GMAP3D_OUT},
        {"outside the view, pitch 45", 45, false, kOutsideView, 90, 0, GMAP3D_OUT},
        {"beside the widened trapezium, 9 high", 30, false, kOutsideTrapezium, 9, 0, GMAP3D_OUT},
        {"beside the widened trapezium, 10 high", 30, false, kOutsideTrapezium, 10, 0, GMAP3D_SHOWN},
        {"portrait, pitch 45: still classified", 45, true, kFarSixth, 90, 0, GMAP3D_OUT},
        {"portrait, pitch 60", 60, true, kFarSixth, 90, 0, GMAP3D_SHOWN},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        tagGMAPOBJ *o = c.portrait ? View(1, 480, 800, 25.0f, 0.0f, c.pitch) : View(1, 800, 480, 25.0f, 0.0f, c.pitch);
        ASSERT_NE(o, nullptr);
        ASSERT_NEAR(o->fPitchAngle, c.pitch, 0.01f) << "the view's pitch floor";
        const tagGRECT &R = o->stRotRect;
        const tagGRECT &T = o->stTrapRect;
        const int64_t H = int64_t{R.top} - R.bottom;
        ASSERT_GT(H, 600);
        // A box 20 units high whose bottom edge lies at a share of H below
        // the far edge, 20 units wide at the centre's x.
        auto below = [&](double share) {
            const int32_t bottom = static_cast<int32_t>(R.top - share * static_cast<double>(H));
            return tagGRECT{o->nCenterX - 10, bottom + 20, o->nCenterX + 10, bottom};
        };
        tagGRECT box{};
        switch (c.where) {
        case kFarSixth: box = below(0.10); break;
        case kFarQuarter: box = below(0.20); break;
        case kFarThird: box = below(0.30); break;
        case kMiddle: box = below(0.45); break;
        case kNear: box = {o->nCenterX - 10, o->nCenterY - 40, o->nCenterX + 10, o->stMapRect.bottom + 10}; break;
        case kOutsideView: box = {R.right + 10, R.top - 100, R.right + 30, R.top - 120}; break;
        case kOutsideTrapezium: {
            // Beyond the trapezium's right edge widened by a third of the gap
            // to the view's right edge, at mid height.
            const int32_t d = std::abs(R.right - T.right) / 3;
            box = below(0.45);
            box.left = T.right + d + 1;
            box.right = box.left + 20;
            ASSERT_LT(box.left, R.right) << "the rotated view reaches beyond the widened trapezium";
            break;
        }
        }
        // Boxes of the far rows must lie within the trapezium's rows and
        // outside the near band for the case to mean what it says.
        if (c.where == kFarSixth || c.where == kFarQuarter || c.where == kFarThird || c.where == kMiddle) {
            ASSERT_LE(box.bottom, T.top);
            ASSERT_GE(box.top, T.bottom);
            ASSERT_GT(box.bottom, o->nCenterY);
        }
        EXPECT_EQ(map3d_Blk_AreaControl(o, &box, c.height, c.labelled), c.want);
        Release(o);
    }
}

TEST_F(BlocksTest, TiltedFramesDropFarBuildingsAndMarkNearOnes)
{
    // At pitch 30 (render mode 1) the frame leaves out what the
    // classification drops and marks the near band; a near labelled
    // building keeps its label only with map parameter 12 set.
    std::vector<Building> b = Grid();
    Building near;
    near.u = U0();
    near.v = static_cast<uint16_t>(V0() + 5);
    near.w = 4;
    near.h = 4;
    near.flags = 0x80;
    near.labelId = 2;
    b.push_back(near);
    Write(b);
    for (int32_t p12 : {0, 1}) {
        ASSERT_EQ(map_SetParam(GMAP_PARAM_NEAR_LABELS, p12), 0);
        tagGMAPOBJ *o = View(1, 800, 480, 100.0f, 0.0f, 30.0f);
        ASSERT_NEAR(o->fPitchAngle, 30.0f, 0.01f);
        tagGBLOCKGROUP *groups = nullptr;
        const auto got = Output(groups, BlockFrame(o, &groups));
        int32_t dropped = 0;
        for (const Key &k : InView(o)) {
            const Building &w = written_[index_.at(k)];
            const tagGRECT box = BoxOf(place_, w);
            tagGRECT rot{};
            map_GetNowRect(box.left, box.top, box.right, box.bottom, &rot, o);
            const int32_t c = map3d_Blk_AreaControl(o, &rot, w.flags & 0x80 ? 0 : w.height, w.flags & 0x80 ? 1 : 0);
            EXPECT_EQ(got.count(k), c == GMAP3D_OUT ? 0u : 1u);
            dropped += c == GMAP3D_OUT;
            if (got.count(k)) {
                EXPECT_EQ(got.at(k)->bNear, c == GMAP3D_NEAR ? 1 : 0);
            }
        }
        EXPECT_GT(dropped, 0);
        Key found{};
        for (const auto &[k, i] : index_) {
            if (i == b.size() - 1) found = k;
        }
        ASSERT_TRUE(got.count(found));
        EXPECT_EQ(got.at(found)->bNear, 1);
        EXPECT_EQ(got.at(found)->bLabel, p12);
        Release(o);
    }
}

TEST_F(BlocksTest, ASubMeshIsReleasedAfterTwentyFramesUnusedAndReadAgainWhenSelected)
{
    Write(Grid());
    tagGMAPOBJ *o = View(1, 800, 480, 100.0f, 0.0f, 90.0f);
    tagGBLOCKGROUP *groups = nullptr;
    const int32_t first = BlockFrame(o, &groups);
    ASSERT_GT(first, 0);
    const auto before = Output(groups, first);
    std::set<uint32_t> subs;
    for (const auto &[k, b] : before) subs.insert(k.sub);
    // Away from the blocks: each frame end ages the entries by one from 20,
    // the end of the frame that selected them included.
    tagGMAPOBJ *away = View(1, 800, 480, 100.0f, 0.0f, 90.0f, kCity.left + 20000, kCentreY);
    for (int32_t f = 2; f < 20; ++f) {
        BlockFrame(away, &groups);
        for (uint32_t s : subs) ASSERT_TRUE(Loaded().count(s)) << "frame end " << f << " sub-mesh " << s;
    }
    BlockFrame(away, &groups);  // the twentieth frame end since the last selection
    for (uint32_t s : subs) EXPECT_FALSE(Loaded().count(s)) << s;
    EXPECT_EQ(map3d_State()->nMeshCount, 0);
    // Back over the blocks: read again, the same buildings.
    const int32_t again = BlockFrame(o, &groups);
    const auto after = Output(groups, again);
    for (uint32_t s : subs) EXPECT_TRUE(Loaded().count(s)) << s;
    std::set<Key> k1, k2;
    for (const auto &[k, b] : before) k1.insert(k);
    for (const auto &[k, b] : after) k2.insert(k);
    EXPECT_EQ(k1, k2);
    // Frames that keep selecting a sub-mesh keep it whatever their number.
    for (int32_t f = 0; f < 30; ++f) BlockFrame(o, &groups);
    for (uint32_t s : subs) EXPECT_TRUE(Loaded().count(s)) << s;
    // Freeing all map data releases everything.
    map_FreeAllMeshData();
    EXPECT_TRUE(Loaded().empty());
}

TEST_F(BlocksTest, ASweepOverTheWholeMeshKeepsTheTableWithinItsSizeAndEveryViewComplete)
{
    // One building in each of the mesh's 16 x 14 sub-meshes inside it; views
    // sweep over the mesh, one frame each, so that the 128 entries fill and
    // the oldest give way to the sub-meshes of the next view.
    std::vector<Building> all;
    for (int32_t r = 0; r < 14; ++r) {
        for (int32_t c = 0; c < 16; ++c) {
            Building b;
            b.u = static_cast<uint16_t>((c * 7812.5 + 1500) / 4);
            b.v = static_cast<uint16_t>((r * 6250 + 1500) / 3);
            b.w = b.h = 40;
            all.push_back(b);
        }
    }
    Write(all);
    tagGMAPOBJ *o = View(1, 800, 480, 100.0f, 0.0f, 90.0f);
    tagGBLOCKGROUP *groups = nullptr;
    int32_t frames = 0;
    size_t most = 0;
    for (int32_t y = place_.north - 15000; y >= place_.north - 70000; y -= 11000) {
        for (int32_t x = place_.west + 12000; x <= place_.west + 113000; x += 8000) {
            pub_MoveMap(o, x, y);
            std::set<Key> got;
            for (const auto &[k, b] : Output(groups, BlockFrame(o, &groups))) got.insert(k);
            EXPECT_EQ(got, InView(o)) << x << "," << y;
            const tagGMAP3DBLOCK *st = map3d_State();
            ASSERT_LE(st->nMeshCount, GMAP3D_MESHES);
            std::set<uint32_t> keys;
            for (int32_t e = 0; e < GMAP3D_MESHES; ++e) {
                const tagBLOCKSUBMESH &m = st->astMesh[e];
                if (m.pBuf != nullptr) {
                    EXPECT_TRUE(keys.insert(m.stKey.unObjectID).second) << "held twice";
                }
            }
            most = std::max(most, keys.size());
            ++frames;
        }
    }
    EXPECT_GT(frames, 40);
    EXPECT_EQ(most, static_cast<size_t>(GMAP3D_MESHES)) << "the sweep fills the table";
}

TEST_F(BlocksTest, WithoutTheBlockStateNothingIsMade)
{
    Write(Grid());
    tagGMAPOBJ *o = View(1, 800, 480, 100.0f, 0.0f, 90.0f);
    void *state = g_pstMapParams->p3DBlockState;
    g_pstMapParams->p3DBlockState = nullptr;
    ASSERT_EQ(map_BeginPreDrawMap(o, 0, 0), o);
    tagGBLOCKGROUP *groups = nullptr;
    EXPECT_EQ(map_GetBlockObject(o, &groups), 0);
    EXPECT_EQ(groups, nullptr);
    map_EndPreDrawMap(o);
    const tagGADMINCODE city{kChina, kCityCode};
    EXPECT_EQ(map3d_CheckHandID(&city), 0);
    EXPECT_EQ(map3d_FreeMeshByAdcode(&city), 0);
    map_FreeAllMeshData();
    g_pstMapParams->p3DBlockState = state;
    EXPECT_GT(BlockFrame(o, &groups), 0);
}

TEST_F(BlocksTest, AZoomStepReplaysTheSelectionOfTheFrameBeforeIt)
{
    Write(Grid());
    tagGMAPOBJ *o = View(1, 800, 480, 50.0f, 0.0f, 90.0f);
    tagGBLOCKGROUP *groups = nullptr;
    std::set<Key> want;
    for (const auto &[k, b] : Output(groups, BlockFrame(o, &groups))) want.insert(k);
    ASSERT_FALSE(want.empty());
    EXPECT_GT(map3d_State()->nPackCount, 0);
    // A zoom-out step to scale value 100, then its frames in label-buffer
    // mode 1: the buildings are those of the frame before the step, not
    // those of the larger view.
    float units = 0.0f;
    pub_GetMapScale(100.0f, &units);
    map_ZoomPreDraw(o, units);
    ASSERT_EQ(static_cast<int32_t>(o->fScaleValue), 100);
    ASSERT_GT(InView(o).size(), want.size()) << "the zoomed view would select more buildings";
    for (int32_t frame = 0; frame < 3; ++frame) {
        ASSERT_EQ(map_BeginPreDrawMap(o, 1, 0), o);
        ASSERT_EQ(g_pstMapParams->cZoomLabelsInUse, 1);
        std::set<Key> got;
        for (const auto &[k, b] : Output(groups, map_GetBlockObject(o, &groups))) got.insert(k);
        map_EndPreDrawMap(o);
        EXPECT_EQ(got, want) << frame;
    }
    // Back to normal frames: the view's own selection.
    std::set<Key> got;
    for (const auto &[k, b] : Output(groups, BlockFrame(o, &groups))) got.insert(k);
    EXPECT_EQ(got, InView(o));
}

TEST_F(BlocksTest, ACityUpdateReleasesItsSubMeshes)
{
    Write(Grid());
    tagGMAPOBJ *o = View(1, 800, 480, 100.0f, 0.0f, 90.0f);
    tagGBLOCKGROUP *groups = nullptr;
    ASSERT_GT(BlockFrame(o, &groups), 0);
    ASSERT_FALSE(Loaded().empty());
    ASSERT_GT(map3d_State()->nPackCount, 0);
    struct Case {
        tagGADMINCODE city;
        int32_t kind;
        int32_t flag;
    };
    const Case cases[] = {
        {{kChina, 110100}, 0, 0},        // another city: nothing
        {{kChina, kCityCode}, 3, 0},     // another data type: nothing
        {{kChina, kCityCode}, 0, 1},     // the city's map data
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.city.lAdminCode);
        SCOPED_TRACE(c.kind);
        const size_t loaded = Loaded().size();
        int32_t flag = -1;
        EXPECT_EQ(map_PrepareUpdateCityDB(&c.city, c.kind, &flag), 0);
        EXPECT_EQ(flag, c.flag);
        if (c.flag == 0) {
            EXPECT_EQ(Loaded().size(), loaded);
        } else {
            EXPECT_TRUE(Loaded().empty());
            EXPECT_EQ(map3d_State()->nPackCount, 0);
        }
    }
    // With nothing loaded, the 3D half reports nothing released and still
    // clears the packed selection.
    ASSERT_GT(BlockFrame(o, &groups), 0);
    map_FreeAllMeshData();
    ASSERT_GT(map3d_State()->nPackCount, 0);
    const tagGADMINCODE city{kChina, kCityCode};
    EXPECT_EQ(map3d_CheckHandID(&city), 0);
    EXPECT_EQ(map3d_State()->nPackCount, 0);
    // The next frame reads the city's blocks again.
    EXPECT_GT(BlockFrame(o, &groups), 0);
    EXPECT_FALSE(Loaded().empty());
}

// Recording graphics callbacks: the real-city half must never call them.
int32_t g_calls = 0;
uint32_t GenTexture(int32_t, void *, int32_t) { return ++g_calls, 1u; }
int32_t DelTexture(uint32_t) { return ++g_calls, 0; }
uint32_t GenVBO(const void *, uint32_t) { return ++g_calls, 1u; }
int32_t DelVBO(uint32_t) { return ++g_calls, 0; }
int32_t CalcShadow(void *) { return ++g_calls, 0; }
int32_t DelShadow(void *) { return ++g_calls, 0; }

TEST_F(BlocksTest, EveryRealCityOperationGivesItsEmptyResult)
{
    // The system offers no real-city data: the half stays idle.
    Write(Grid());
    g_calls = 0;
    tagGMAPGLCALLBACKS callbacks{GenTexture, DelTexture, GenVBO, DelVBO, CalcShadow, DelShadow};
    ASSERT_EQ(map_SetParam(GMAP_PARAM_GLCALLBACKS, reinterpret_cast<intptr_t>(&callbacks)), 0);
    EXPECT_EQ(map_IsRealCityExist(), 0);
    EXPECT_EQ(map3d_IsRealCityExist(), 0);
    EXPECT_EQ(map3d_GetStatus(), 4);
    EXPECT_EQ(map_Uninit3DForOpenGL(), 0);
    for (float scale : {25.0f, 50.0f, 120.0f}) {
        tagGMAPOBJ *o = View(1, 800, 480, scale, 0.0f, 45.0f);
        ASSERT_EQ(map_BeginPreDrawMap(o, 0, 0), o);
        for (int32_t part : {0, 1, 2}) {
            int32_t marker = 0;
            void *out = &marker;
            EXPECT_EQ(map_GetRealCityObject(o, part, &out), 0);
            EXPECT_EQ(out, nullptr);
            EXPECT_EQ(o->stRealCityList.nCount, 0);
            EXPECT_EQ(o->stRealCityList.pItems, nullptr);
        }
        void *out = &g_calls;
        EXPECT_EQ(map_GetRCTReuseTexture(&out), 0);
        EXPECT_EQ(out, nullptr);
        out = &g_calls;
        EXPECT_EQ(map_GetRCTReuseModel(&out), 0);
        EXPECT_EQ(out, nullptr);
        out = &g_calls;
        EXPECT_EQ(map_GetRCTReuseObjInfo(o, &out), 0);
        EXPECT_EQ(out, nullptr);
        tagGBLOCKGROUP *groups = nullptr;
        map_GetBlockObject(o, &groups);
        map_EndPreDrawMap(o);
        Release(o);
    }
    map_FreeAllMeshData();
    EXPECT_EQ(g_calls, 0);
}

TEST_F(BlocksTest, OutlinesCutToTheSoftwareViewKeepNoTrianglesBeyondTheirPoints)
{
    // A building of 8 corners whose notched west part lies far outside the
    // view: cut to the view, its software outline is a plain rectangle, and
    // triangles over the 8 corners would name points it does not have.
    tagGMAPOBJ *probe = View(0, 800, 480, 120.0f, 0.0f, 90.0f);
    const int32_t edge = (probe->stMapRect.left - place_.west) / 4;  // the view's west edge, local units
    Release(probe);
    const uint16_t a = static_cast<uint16_t>(edge - 1000), c = static_cast<uint16_t>(edge + 40);
    const uint16_t v = V0(), h = 60;
    Building b;
    b.outline = {{c, v},
                 {c, static_cast<uint16_t>(v + h)},
                 {a, static_cast<uint16_t>(v + h)},
                 {a, static_cast<uint16_t>(v + 40)},
                 {static_cast<uint16_t>(a + 200), static_cast<uint16_t>(v + 40)},
                 {static_cast<uint16_t>(a + 200), static_cast<uint16_t>(v + 20)},
                 {a, static_cast<uint16_t>(v + 20)},
                 {a, v}};
    b.triangles = {{0, 1, 2}, {0, 2, 7}, {3, 4, 5}, {3, 5, 6}};
    Write({b});
    const Key key{SubMeshOf(c, v), 0};
    for (int32_t mode : {0, 1}) {
        SCOPED_TRACE(mode);
        tagGMAPOBJ *o = View(mode, 800, 480, 120.0f, 0.0f, 90.0f);
        tagGBLOCKGROUP *groups = nullptr;
        const auto got = Output(groups, BlockFrame(o, &groups));
        ASSERT_TRUE(got.count(key));
        const tagGBLOCKOBJ &obj = *got.at(key);
        if (mode == 1) {
            // Model coordinates keep every corner: the triangles stay.
            EXPECT_EQ(obj.nPointCount, 9u);
            EXPECT_EQ(obj.nTriCount, 4);
        } else {
            EXPECT_LT(obj.nPointCount, 8u);
            EXPECT_EQ(obj.nTriCount, 0);
            EXPECT_EQ(obj.pusTriangles, nullptr);
        }
        for (int32_t t = 0; t < 3 * obj.nTriCount; ++t) {
            EXPECT_LT(obj.pusTriangles[t], obj.nPointCount) << t;
        }
        Release(o);
    }
}

TEST_F(BlocksTest, BadBlockDataGivesEmptyResultsWithoutOverruns)
{
    // Through the loader: a triangle whose index lies beyond the outline.
    std::vector<Building> b(3);
    for (size_t i = 0; i < b.size(); ++i) {
        b[i].u = static_cast<uint16_t>(U0() - 60 + 40 * i);
        b[i].v = V0();
    }
    b[1].triangles = {{0, 1, 2}, {0, 2, 4}};
    b[2].triangles = {{0, 1, 2}, {0, 2, 60000}};
    Write(b);
    tagGMAPOBJ *o = View(1, 800, 480, 100.0f, 0.0f, 90.0f);
    tagGBLOCKGROUP *groups = nullptr;
    auto got = Output(groups, BlockFrame(o, &groups));
    const uint32_t sub = SubMeshOf(b[0].u, b[0].v);
    ASSERT_EQ(SubMeshOf(b[2].u, b[2].v), sub);
    EXPECT_TRUE(got.count({sub, 0}));
    EXPECT_FALSE(got.count({sub, 1}));
    EXPECT_FALSE(got.count({sub, 2}));
    // Counts and offsets beyond the data in a loaded sub-mesh's buffer: each
    // such area gives nothing, the others stay.
    ASSERT_TRUE(Loaded().count(sub));
    auto *m = const_cast<tagBLOCKSUBMESH *>(Loaded().at(sub));
    ASSERT_EQ(m->lAreaCount, 3);
    struct Case {
        const char *what;
        int32_t offset;  // of the record field
        uint16_t value;
        int32_t pos;     // area index position, or -1 to keep it
    };
    const Case cases[] = {
        {"point count beyond the data", 2, 0xFFFF, -1},
        {"point count 0", 2, 0, -1},
        {"point count 1", 2, 1, -1},
        {"triangle count beyond the data", 6, 0xFFFF, -1},
        {"record beyond the buffer", 0, 0, m->lBufSize - 4},
        {"record offset negative", 0, 0, -100},
    };
    uint8_t *record = m->pBuf + m->pstAreaIdx[0].lPos;
    const int32_t pos = m->pstAreaIdx[0].lPos;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        uint8_t saved[8];
        std::memcpy(saved, record, 8);
        if (c.pos == -1) {
            record[c.offset] = static_cast<uint8_t>(c.value);
            record[c.offset + 1] = static_cast<uint8_t>(c.value >> 8);
        } else {
            m->pstAreaIdx[0].lPos = c.pos;
        }
        got = Output(groups, BlockFrame(o, &groups));
        EXPECT_FALSE(got.count({sub, 0}));
        std::memcpy(record, saved, 8);
        m->pstAreaIdx[0].lPos = pos;
        got = Output(groups, BlockFrame(o, &groups));
        EXPECT_TRUE(got.count({sub, 0}));
    }
}

// The blocks list of scene-dump on the copy: its counts and one item line
// per building in view, with the outline's first point back in degrees.
TEST_F(BlocksTest, SceneDumpListsTheBuildingsInView)
{
    Write(Grid());
    tagGMAPOBJ *o = View(1, 800, 480, 100.0f, 0.0f, 90.0f);
    const std::set<Key> want = InView(o);
    char centre[64];
    std::snprintf(centre, sizeof(centre), "%.7f,%.7f", kCentreX / 1e6, kCentreY / 1e6);
    const std::string cmd = std::string(SCENE_DUMP_EXE) + " --data " + copy_.string() + " --center " + centre +
                            " --scale 100 --render-mode 1 --items 2>&1";
    FILE *p = popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string out;
    char buf[4096];
    for (size_t n = 0; (n = fread(buf, 1, sizeof(buf), p)) > 0;) out.append(buf, n);
    const int raw = pclose(p);
    ASSERT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0) << out;
    std::istringstream in(out);
    std::string line;
    int64_t buildings = -1;
    std::multiset<std::pair<int64_t, int64_t>> firsts;
    while (std::getline(in, line)) {
        std::istringstream f(line);
        std::string a, b;
        f >> a >> b;
        if (a == "list" && b == "blocks") {
            int64_t groups = 0, points = 0;
            f >> groups >> buildings >> points;
            EXPECT_GT(groups, 0);
            EXPECT_EQ(points, 5 * buildings);
        } else if (a == "item" && b == "blocks") {
            int64_t kind, height, bits, area, count;
            std::string first;
            f >> kind >> height >> bits >> area >> count >> first;
            EXPECT_EQ(count, 5);
            EXPECT_EQ(bits, 0);
            const size_t comma = first.find(',');
            firsts.insert({std::llround(std::stod(first.substr(0, comma)) * 1e6),
                           std::llround(std::stod(first.substr(comma + 1)) * 1e6)});
        }
    }
    EXPECT_EQ(buildings, static_cast<int64_t>(want.size()));
    std::multiset<std::pair<int64_t, int64_t>> expected;
    for (const Key &k : want) {
        const Building &w = written_[index_.at(k)];
        const tagGPOINT m = MapOf(place_, w.u, w.v);
        expected.insert({m.x, m.y});
    }
    EXPECT_EQ(firsts, expected);
}

}  // namespace
}  // namespace city_test
