// The mesh cache: cell lists, taken-bitmaps and tiles sized from the counts
// (small synthetic meshes with more objects than the fixed tables held),
// failed reads, the level's record count, ageing with the level-4 floor, the
// frame cycle's order, avoided and selected roads, freeing by city, and the
// memory cap across a serpentine pan over the sample city.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "Engine/data/roadcodes.h"
#include "Engine/map/module/meshview.h"
#include "tests/map/city_fixture.h"
#include "tests/fakes/fake_recorder.h"
#include "tests/map/mesh_spy.h"

using namespace city_test;
using meshspy::SynLine;
using meshspy::SynMesh;

// The avoid store as the line step reads it (220-byte records, the road id
// at offset 12), in place of the store (linker wrap).
namespace {
std::vector<uint8_t> s_avoid;
int32_t s_avoidCount = 0;
}  // namespace
extern "C" int32_t __wrap_Avoid_GetList(void *list)
{
    if (list != nullptr) {
        *static_cast<void **>(list) = s_avoid.empty() ? nullptr : s_avoid.data();
    }
    return s_avoidCount;
}

namespace {

constexpr int32_t kSynX = 116000000;
constexpr int32_t kSynY = 40000000;

tagGVAEOBJECTID Key(uint32_t mesh) { return {4, 0, 0, mesh, 0}; }

SynLine Segment(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint8_t flags = 0x10, uint8_t cls = 8)
{
    SynLine l;
    l.pts = {{x0, y0, 0}, {x1, y1, 0}};
    l.nibbles = {1, 1};
    l.flags = flags;
    l.lineClass = cls;
    return l;
}

// Two lines far apart that give a mesh its extent (200,000 units square
// around the synthetic centre: 4 x 4 cells of 50,000).
void AddCorners(SynMesh &m)
{
    m.roads.push_back(Segment(kSynX - 100000, kSynY - 100000, kSynX - 99990, kSynY - 99990));
    m.roads.push_back(Segment(kSynX + 99990, kSynY + 99990, kSynX + 100000, kSynY + 100000));
}

// (mesh, line index) -> item count of a frame's line list.
std::map<std::pair<uint32_t, int32_t>, int32_t> Shown(const Lists &l)
{
    std::map<std::pair<uint32_t, int32_t>, int32_t> out;
    for (int32_t t = 0; t < l.lineTiles; ++t) {
        for (int32_t i = 0; i < l.lines[t].u16ItemCount; ++i) {
            ++out[{l.lines[t].stMeshKey.unMeshID, l.lines[t].pstItems[i].nLineIndex}];
        }
    }
    return out;
}

int32_t ReadsOf(const std::vector<tagGVAEOBJECTID> &reads, uint32_t mesh)
{
    return static_cast<int32_t>(
        std::count_if(reads.begin(), reads.end(), [&](const tagGVAEOBJECTID &k) { return k.unMeshID == mesh; }));
}

class MeshCacheTest : public CityTest {};

// A cell keeps every object that touches it (the cell lists once stopped at
// 9,999): 15,000 lines in one cell of a 4 x 4 grid are all in the list.
TEST_F(MeshCacheTest, ACellHoldsAllItsObjects)
{
    SynMesh m;
    m.key = Key(1);
    for (int32_t i = 0; i < 15000; ++i) {
        const int32_t x = kSynX + 10000 + (i % 100) * 40;
        const int32_t y = kSynY + 10000 + (i / 100) * 26;
        m.roads.push_back(Segment(x, y, x + 20, y));
    }
    AddCorners(m);
    meshspy::Serve({m});
    tagGMAPOBJ *o = View(1, 800, 480, 200.0f, 0.0f, 90.0f, kSynX + 12000, kSynY + 12000);
    const Lists lists = Frame(o);
    const auto shown = Shown(lists);
    for (int32_t i = 0; i < 15000; ++i) {
        ASSERT_EQ(shown.count({1, i}), 1u) << i;
    }
    const tagGMESHREC &rec = g_pstMapParams->astLevels[3].astRec[0];
    ASSERT_EQ(rec.nGrid, 4);
    int32_t largest = 0;
    for (int32_t c = 0; c < 16; ++c) {
        largest = std::max(largest, rec.pstSubMeshes[c].anCount[navi::meshview::kGeomLines]);
    }
    EXPECT_GE(largest, 15000);
}

// Poly lines from index 24,000 on and geometric lines keep their own
// taken-bits (they once shared a 60,000-byte bitmap): 100 of each in view.
TEST_F(MeshCacheTest, PolyLinesAndGeometricLinesHaveTheirOwnBits)
{
    SynMesh m;
    m.key = Key(2);
    for (int32_t i = 0; i < 24100; ++i) {
        const bool near = i >= 24000;
        const int32_t x = near ? kSynX + 10000 + (i - 24000) * 50 : kSynX - 90000 + (i % 200) * 30;
        const int32_t y = near ? kSynY + 10000 : kSynY - 90000 + (i / 200) * 30;
        m.lines.push_back(Segment(x, y, x + 20, y + 5));
    }
    for (int32_t i = 0; i < 100; ++i) {
        m.roads.push_back(Segment(kSynX + 10000 + i * 50, kSynY + 10500, kSynX + 10020 + i * 50, kSynY + 10500));
    }
    AddCorners(m);
    meshspy::Serve({m});
    tagGMAPOBJ *o = View(1, 800, 480, 200.0f, 0.0f, 90.0f, kSynX + 12000, kSynY + 10000);
    const auto shown = Shown(Frame(o));
    const int32_t roads = 102;  // the index of a poly line in the list follows the roads
    for (int32_t i = 0; i < 100; ++i) {
        EXPECT_EQ(shown.count({2, i}), 1u) << "road " << i;
        EXPECT_EQ(shown.count({2, roads + 24000 + i}), 1u) << "poly line " << 24000 + i;
    }
}

// A family of more than 65,535 objects gets no grid and is visited in full:
// roads from index 65,540 are found (16-bit cell lists would wrap them).
TEST_F(MeshCacheTest, AFamilyBeyondSixteenBitsIsVisitedInFull)
{
    SynMesh m;
    m.key = Key(3);
    AddCorners(m);
    for (int32_t i = 2; i < 70000; ++i) {
        const bool near = i >= 65540 && i < 65560;
        const int32_t x = near ? kSynX + 10000 + (i - 65540) * 100 : kSynX - 90000 + (i % 300) * 50;
        const int32_t y = near ? kSynY + 10000 : kSynY - 90000 + (i / 300) * 40;
        m.roads.push_back(Segment(x, y, x + 20, y));
    }
    meshspy::Serve({m});
    tagGMAPOBJ *o = View(1, 800, 480, 200.0f, 0.0f, 90.0f, kSynX + 11000, kSynY + 10000);
    const auto shown = Shown(Frame(o));
    for (int32_t i = 65540; i < 65560; ++i) {
        EXPECT_EQ(shown.count({3, i}), 1u) << i;
    }
    for (const auto &[key, items] : shown) {
        EXPECT_TRUE(key.second >= 65540 && key.second < 65560) << key.second;
    }
    EXPECT_NE(g_pstMapParams->astLevels[3].astRec[0].unNoGrid & (1u << navi::meshview::kGeomLines), 0u);
}

// Lines cut into more pieces than the tile's slack (selected + 100) keep
// every piece: 50 lines that cross the view's left edge nine times each
// give 250 items.
TEST_F(MeshCacheTest, EveryClipPieceIsAnItem)
{
    tagGMAPOBJ *probe = View(0, 800, 480, 200.0f, 0.0f, 90.0f, kSynX, kSynY);
    // The view's left edge in map x (the rotated frame compresses x).
    const double factor = probe->nCosLat256 / 256.0;
    const int32_t edge = kSynX + static_cast<int32_t>((probe->stRotRect.left - probe->nCenterX) / factor);
    Release(probe);
    SynMesh m;
    m.key = Key(4);
    for (int32_t j = 0; j < 50; ++j) {
        SynLine l;
        for (int32_t k = 0; k < 10; ++k) {
            l.pts.push_back({edge + ((k & 1) ? 5000 : -5000), kSynY - 4500 + j * 180 + k * 18, 0});
            l.nibbles.push_back(1);
        }
        m.roads.push_back(l);
    }
    meshspy::Serve({m});
    tagGMAPOBJ *o = View(0, 800, 480, 200.0f, 0.0f, 90.0f, kSynX, kSynY);
    const Lists lists = Frame(o);
    const auto shown = Shown(lists);
    int32_t items = 0;
    for (int32_t j = 0; j < 50; ++j) {
        ASSERT_EQ(shown.count({4, j}), 1u) << j;
        EXPECT_EQ(shown.at({4, j}), 5) << j;
        items += shown.at({4, j});
    }
    EXPECT_EQ(items, 250);
}

// A view of 60 meshes raises the level's record count to 100 (not 120); a
// mesh whose read fails is not read again in that frame but is in the next.
TEST_F(MeshCacheTest, SixtyMeshesAndAFailedRead)
{
    std::vector<SynMesh> meshes;
    for (uint32_t k = 0; k < 60; ++k) {
        SynMesh m;
        m.key = Key(100 + k);
        const int32_t x = kSynX - 6000 + static_cast<int32_t>(k % 10) * 1200;
        const int32_t y = kSynY - 3000 + static_cast<int32_t>(k / 10) * 1000;
        m.roads.push_back(Segment(x, y, x + 500, y + 300));
        meshes.push_back(m);
    }
    meshspy::Serve(meshes);
    meshspy::FailReads(Key(117), 1);
    tagGMAPOBJ *o = View(1, 800, 480, 200.0f, 0.0f, 90.0f, kSynX, kSynY);
    meshspy::TakeReads();
    auto shown = Shown(Frame(o, false));
    std::vector<tagGVAEOBJECTID> reads = meshspy::TakeReads();
    EXPECT_EQ(g_pstMapParams->astLevels[3].nCount, 100);
    map_EndPreDrawMap(o);  // the unused trailing records go again
    EXPECT_EQ(g_pstMapParams->astLevels[3].nCount, 60);
    EXPECT_EQ(shown.size(), 59u);
    EXPECT_EQ(shown.count({117, 0}), 0u);
    EXPECT_EQ(ReadsOf(reads, 117), 1);  // the area step failed it; the line step left it
    EXPECT_EQ(ReadsOf(reads, 118), 1);
    shown = Shown(Frame(o));
    reads = meshspy::TakeReads();
    EXPECT_EQ(shown.size(), 60u);
    EXPECT_EQ(ReadsOf(reads, 117), 1);
    EXPECT_EQ(ReadsOf(reads, 118), 0);  // cached
}

// One ageing pass spares four live level-4 meshes while memory is under the
// cap; over the cap the floor does not hold.
TEST_F(MeshCacheTest, AgeingKeepsFourLevelFourMeshesUnderTheCap)
{
    std::vector<SynMesh> meshes;
    for (uint32_t k = 0; k < 5; ++k) {
        SynMesh m;
        m.key = Key(200 + k);
        m.roads.push_back(Segment(kSynX + static_cast<int32_t>(k) * 1000, kSynY, kSynX + 500 + k * 1000, kSynY + 200));
        meshes.push_back(m);
    }
    meshspy::Serve(meshes);
    tagGMAPOBJ *o = View(1, 800, 480, 200.0f, 0.0f, 90.0f, kSynX + 2000, kSynY);
    Frame(o);
    auto live = [] {
        int32_t n = 0;
        for (const tagGMESHREC &r : g_pstMapParams->astLevels[3].astRec) n += r.nTTL > 0 ? 1 : 0;
        return n;
    };
    ASSERT_EQ(live(), 5);
    for (tagGMESHREC &r : g_pstMapParams->astLevels[3].astRec) {
        if (r.nTTL > 0) r.nTTL = 1;
    }
    map2ddata_FreeInVaildMesh(1, 1);
    EXPECT_EQ(live(), 4);
    map2ddata_FreeInVaildMesh(1, 1);
    EXPECT_EQ(live(), 4);
    map2ddata_SetMemCap(1);
    map2ddata_FreeInVaildMesh(1, 1);
    EXPECT_EQ(live(), 0);
    EXPECT_EQ(g_pstMapParams->nMeshMemSize, 0);
}

// The frame cycle: the start rewinds the frame memory and empties the lists;
// the arrow step reuses the line step's selection (no new mesh list) at
// scale values of 25 or less and selects by itself without it; the end ages
// the cache by one frame; a start in label-buffer mode 1 keeps the marks of
// failed reads.
TEST_F(MeshCacheTest, FrameCycleOrder)
{
    SynMesh m;
    m.key = Key(300);
    // One-way primary roads (class 5, travel code 2) across the view: arrows.
    for (int32_t j = 0; j < 3; ++j) {
        m.roads.push_back(Segment(kSynX - 1500, kSynY - 400 + j * 400, kSynX + 1500, kSynY - 400 + j * 400, 0x20, 5));
    }
    meshspy::Serve({m});
    tagGMAPOBJ *o = View(1, 800, 480, 25.0f, 0.0f, 90.0f, kSynX, kSynY);
    void *items = nullptr;
    ASSERT_EQ(map_BeginPreDrawMap(o, 0, 1000), o);
    EXPECT_EQ(o->stModule.nLastSelKind, -1);
    ASSERT_GT(map_GetAreaObject(o, &items) + map_GetLineObject(o, &items), 0);
    EXPECT_LT(o->pAllocator->free, o->pAllocator->total);
    const int32_t lists = meshspy::ListCalls();
    const int32_t arrows = map_GetArrowObject(o, &items);
    EXPECT_GT(arrows, 0);
    EXPECT_EQ(meshspy::ListCalls(), lists);
    // The end ages the cache: a level-3 record one frame older, the single
    // level-4 mesh kept (four of level 4 stay while memory allows).
    const tagGMESHREC &rec = g_pstMapParams->astLevels[3].astRec[0];
    EXPECT_EQ(rec.nTTL, 40);
    tagGMESHREC &older = g_pstMapParams->astLevels[2].astRec[0];
    older.nTTL = 10;
    g_pstMapParams->astLevels[2].nCount = 1;
    map_EndPreDrawMap(o);
    EXPECT_EQ(older.nTTL, 9);
    EXPECT_EQ(rec.nTTL, 40);
    older.nTTL = 0;
    ASSERT_EQ(map_BeginPreDrawMap(o, 0, 1040), o);
    EXPECT_EQ(o->nFrameElapsed, 40);
    EXPECT_EQ(o->pAllocator->free, o->pAllocator->total);
    EXPECT_EQ(o->stLineList.nCount, 0);
    EXPECT_EQ(o->stArrowList.pItems, nullptr);
    EXPECT_EQ(map_GetArrowObject(o, &items), arrows);
    EXPECT_EQ(meshspy::ListCalls(), lists + 1);  // its own selection
    map_EndPreDrawMap(o);
    // A read that fails: marked for the frame; a start in mode 1 keeps the mark.
    map_FreeAllMeshData();
    meshspy::FailReads(Key(300), 1);
    meshspy::TakeReads();
    map_BeginPreDrawMap(o, 0, 0);
    EXPECT_EQ(map_GetLineObject(o, &items), 0);
    map_BeginPreDrawMap(o, 1, 0);
    EXPECT_EQ(map_GetLineObject(o, &items), 0);
    EXPECT_EQ(ReadsOf(meshspy::TakeReads(), 300), 1);
    map_BeginPreDrawMap(o, 0, 0);
    EXPECT_GT(map_GetLineObject(o, &items), 0);
}

// ---- The sample city -------------------------------------------------------------------------

// Avoided roads (the avoid store's records, 220 bytes each with the road id
// at offset 12) are marked at level 4 when parameter 4 is 1; the selected
// road of the map object when parameter 5 is 1 and the view is the one it
// was selected in.
TEST_F(MeshCacheTest, AvoidedAndSelectedRoadsAreMarked)
{
    const Level &level = Decoded(4);
    tagGMAPOBJ *o = View(0, 800, 480, 200.0f, 0.0f, 90.0f);
    // Two roads of the view.
    std::vector<const Road *> picks;
    for (const Road &r : level.roads) {
        if (picks.size() < 2 && r.rect.left > o->stMapRect.left + 3000 && r.rect.right < o->stMapRect.right - 3000 &&
            r.rect.bottom > o->stMapRect.bottom + 3000 && r.rect.top < o->stMapRect.top - 3000 && r.pts.size() >= 2) {
            picks.push_back(&r);
        }
    }
    ASSERT_EQ(picks.size(), 2u);
    s_avoid.assign(2 * GMAP_AVOID_RECORD, 0);
    std::memcpy(s_avoid.data() + GMAP_AVOID_ID_OFFSET, &picks[0]->id, sizeof(tagGVAEOBJECTID));
    std::memcpy(s_avoid.data() + GMAP_AVOID_RECORD + GMAP_AVOID_ID_OFFSET, &picks[1]->id, sizeof(tagGVAEOBJECTID));
    s_avoidCount = 2;
    o->stModule.stSelRoad = {1, picks[1]->mesh, o->nCenterX, o->nCenterY, o->nCameraHeight};
    o->stModule.stSelRoad.stRoad.unObjectID = static_cast<uint32_t>(picks[1]->index);
    auto flagsOf = [&](const Lists &l) {
        std::map<std::pair<uint32_t, int32_t>, int32_t> f;
        for (int32_t t = 0; t < l.lineTiles; ++t) {
            for (int32_t i = 0; i < l.lines[t].u16ItemCount; ++i) {
                f[{l.lines[t].stMeshKey.unMeshID, l.lines[t].pstItems[i].nLineIndex}] |= l.lines[t].pstItems[i].u8Flags;
            }
        }
        return f;
    };
    auto marked = [&](const std::map<std::pair<uint32_t, int32_t>, int32_t> &f, int32_t bit) {
        std::set<std::pair<uint32_t, int32_t>> s;
        for (const auto &[k, v] : f) {
            if (v & bit) s.insert(k);
        }
        return s;
    };
    auto f = flagsOf(Frame(o));
    EXPECT_TRUE(marked(f, GMAP_LINE_AVOIDED).empty());
    EXPECT_TRUE(marked(f, GMAP_LINE_SELECTED).empty());
    map_SetParam(GMAP_PARAM_SHOW_AVOID, 1);
    map_SetParam(GMAP_PARAM_MARK_SELECTED, 1);
    f = flagsOf(Frame(o));
    const std::set<std::pair<uint32_t, int32_t>> both = {{picks[0]->mesh.unMeshID, picks[0]->index},
                                                        {picks[1]->mesh.unMeshID, picks[1]->index}};
    EXPECT_EQ(marked(f, GMAP_LINE_AVOIDED), both);
    EXPECT_EQ(marked(f, GMAP_LINE_SELECTED),
              (std::set<std::pair<uint32_t, int32_t>>{{picks[1]->mesh.unMeshID, picks[1]->index}}));
    // Another view: the selection no longer applies.
    pub_MoveMap(o, o->nCenterX + 100, o->nCenterY);
    EXPECT_TRUE(marked(flagsOf(Frame(o)), GMAP_LINE_SELECTED).empty());
    // Other flags: the form of every line (tunnel 0x02, construction 0x04).
    for (const auto &[k, v] : f) {
        const Road *r = level.Find(k.first, k.second);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(v & (GMAP_LINE_FORM1 | GMAP_LINE_FORM2), navi::roadcodes::sceneFormFlags(navi::roadcodes::flagsForm(r->flags)));
    }
    s_avoid.clear();
    s_avoidCount = 0;
}

// A mesh update of kind 0 frees that mesh (any level); a nonzero kind is
// the traffic data of the key's city and frees nothing.
TEST_F(MeshCacheTest, MeshUpdatesFreeTheMeshOrGoToTraffic)
{
    for (float scale : {100000.0f, 200.0f}) {
        Frame(View(0, 800, 480, scale, 0.0f, 90.0f));
    }
    auto withData = [](int32_t level) {
        int32_t n = 0;
        for (const tagGMESHREC &r : g_pstMapParams->astLevels[level - 1].astRec) {
            n += navi::meshview::hasData(r.stData) ? 1 : 0;
        }
        return n;
    };
    tagGVAEOBJECTID key{};
    for (const tagGMESHREC &r : g_pstMapParams->astLevels[0].astRec) {
        if (navi::meshview::hasData(r.stData)) key = r.stData.stKey;
    }
    ASSERT_NE(key.unMeshID, 0u);
    key.unObjectID = 370200;
    const int32_t ones = withData(1);
    const int32_t fours = withData(4);
    navi::fake::reset();
    EXPECT_EQ(map_NotifyMeshUpdated(&key, 1), 0);
    EXPECT_EQ(withData(1), ones);
    ASSERT_EQ(navi::fake::callCount("traf_NotifyTmcUpdated"), 1);
    EXPECT_EQ(navi::fake::calls().back().args.back(), "370200");
    const int32_t bytes = g_pstMapParams->nMeshMemSize;
    EXPECT_EQ(map_NotifyMeshUpdated(&key, 0), 0);
    EXPECT_EQ(withData(1), ones - 1);
    EXPECT_EQ(withData(4), fours);
    EXPECT_LT(g_pstMapParams->nMeshMemSize, bytes);
}

// The cap holds while a view pans over the whole city (down the rows and back
// up, one view a step at 200, a third at 2,000): after every frame's ageing
// the cache stays under the cap and no mesh is read twice in a frame. With
// the cap lowered to the largest view's meshes (the city keeps nearly all of
// a level in one mesh, so twice that would hold the whole level), meshes are
// evicted and read again, still none twice in a frame, and every frame's
// lists are those of the run with the default cap. Freeing all meshes brings
// the bytes to 0.
TEST_F(MeshCacheTest, CapHoldsAcrossASerpentinePanOverTheCity)
{
    struct Pan {
        float scale;
        double step;  // of the view's size
    };
    for (const Pan &pan : {Pan{200.0f, 1.0}, Pan{2000.0f, 0.3}}) {
        SCOPED_TRACE(static_cast<int>(pan.scale));
        tagGMAPOBJ *o = View(1, 800, 480, pan.scale, 0.0f, 90.0f, kCity.left, kCity.top);
        const int32_t w = static_cast<int32_t>((o->stMapRect.right - o->stMapRect.left) * pan.step);
        const int32_t h = static_cast<int32_t>((o->stMapRect.top - o->stMapRect.bottom) * pan.step);
        std::vector<std::pair<int32_t, int32_t>> centres;
        int32_t row = 0;
        for (int32_t y = kCity.top; y > kCity.bottom - h / 2; y -= h, ++row) {
            std::vector<std::pair<int32_t, int32_t>> line;
            for (int32_t x = kCity.left; x < kCity.right + w / 2; x += w) line.push_back({x, y});
            if (row % 2 == 1) std::reverse(line.begin(), line.end());
            centres.insert(centres.end(), line.begin(), line.end());
        }
        centres.insert(centres.end(), centres.rbegin(), centres.rend());
        int32_t largestView = 0;
        auto run = [&](std::vector<std::vector<int64_t>> &frames, int32_t &rereads) {
            map_FreeAllMeshData();
            meshspy::TakeReads();
            std::set<std::pair<int, uint32_t>> seen;
            rereads = 0;
            for (const auto &[x, y] : centres) {
                pub_MoveMap(o, x, y);
                frames.push_back(Flatten(Frame(o)));
                std::set<std::pair<int, uint32_t>> once;
                for (const tagGVAEOBJECTID &k : meshspy::TakeReads()) {
                    EXPECT_TRUE(once.insert({k.u8LayerID, k.unMeshID}).second) << "read twice: " << k.unMeshID;
                    // (Background meshes without data are asked again every frame.)
                    if (k.u8LayerID >= 2) {
                        rereads += seen.insert({k.u8LayerID, k.unMeshID}).second ? 0 : 1;
                    }
                }
                if (map2ddata_GetMemCap() == GMAP_MESHMEM_CAP) {
                    EXPECT_LT(g_pstMapParams->nMeshMemSize, GMAP_MESHMEM_CAP);
                }
                int32_t view = 0;
                for (const tagGMESHLEVEL &lv : g_pstMapParams->astLevels) {
                    for (const tagGMESHREC &r : lv.astRec) {
                        view += navi::meshview::hasData(r.stData) && navi::meshview::touched(r.stData) ? r.nCachedBytes : 0;
                    }
                }
                largestView = std::max(largestView, view);
            }
        };
        std::vector<std::vector<int64_t>> base;
        int32_t rereads = 0;
        run(base, rereads);
        ASSERT_GE(base.size(), 8u);
        map2ddata_SetMemCap(largestView);
        std::vector<std::vector<int64_t>> capped;
        run(capped, rereads);
        EXPECT_GT(rereads, 0);
        ASSERT_EQ(capped.size(), base.size());
        for (size_t f = 0; f < base.size(); ++f) {
            EXPECT_EQ(capped[f], base[f]) << "frame " << f;
        }
        map2ddata_SetMemCap(0);
        map_FreeAllMeshData();
        EXPECT_EQ(g_pstMapParams->nMeshMemSize, 0);
        Release(o);
    }
}

}  // namespace
