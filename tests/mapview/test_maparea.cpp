// The area, background and building drawers on fixture tiles, over the
// recording graphics interface of the harness and, for one frame, the
// software backend's polygon fill. Expected colours and widths come from the
// theme writer's style table (the rows the drawers read), picture ids from a
// table written here.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "Engine/frame/config/cfg.h"
#include "Engine/frame/config/gparam.h"
#include "Engine/frame/business/gmap.h"
#include "Engine/graphics/ggi/ggi.h"
#include "Engine/graphics/soft/pub_soft.h"
#include "Engine/map/view/maparea.h"
#include "Engine/map/view/mappalette.h"
#include "Engine/map/view/mappub.h"
#include "Engine/map/view/mapview.h"
#include "tests/fakes/fake_modules.h"
#include "tests/mapview/mapview_harness.h"
#include "tests/mapview/theme_files.h"
using navi::test::WriteThemeFiles;
#include "tools/theme/themewriter.h"

namespace {

namespace tw = navi::themewriter;
using navi::test::GgiDraw;
using navi::test::ggiDraws;
using navi::test::ggiMapObjAttrs;

// The alpha demanded is that of the drawn colour: it must be 255, while the alpha of the table
// colour is not looked at. A half-transparent fill with the right red, green and blue therefore
// still fails.
bool same(const tagGRGBA &a, const tw::Rgba &b) { return a.r == b.r && a.g == b.g && a.b == b.b && a.a == 255; }
std::string text(const tagGRGBA &c)
{
    return std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b) + "," + std::to_string(c.a);
}
// Prints a fixed alpha of 255, the value same() insists on, so both sides of a failure message can
// be compared directly.
std::string text(const tw::Rgba &c)
{
    return std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b) + ",255";
}
// Packs a colour as the 16-bit frame buffer holds it, dropping the low 3, 2 and 3 bits. For
// example (255, 128, 8) gives 31, 32 and 1, so 0xFC01. Different colours can fall on the same
// value, which is why the pixel test checks that its two colours still differ.
uint16_t rgb565(const tw::Rgba &c)
{
    return static_cast<uint16_t>(((c.r >> 3) << 11) | ((c.g >> 2) << 5) | (c.b >> 3));
}
// Points as comparable triples.
using Xyz = std::vector<std::array<int32_t, 3>>;
// tagGPOINT is turned into arrays because those compare element by element with ==, which lets one
// EXPECT_EQ check a whole outline, including its point count and order.
Xyz xyz(const std::vector<tagGPOINT> &points)
{
    Xyz out;
    for (const tagGPOINT &p : points) {
        out.push_back({p.x, p.y, p.z});
    }
    return out;
}

// The raise rate travels through the building interface as the bit pattern of a float in an
// int32_t; 1.0f is 0x3F800000. A plain cast would give 1 instead, and memcpy reads the bits
// without breaking the aliasing rules.
int32_t floatBits(float f)
{
    int32_t bits = 0;
    std::memcpy(&bits, &f, sizeof(bits));
    return bits;
}

// The collect entries of tiles: per tile its groups, per group its subgroups
// of object indexes (as the map scene groups a frame's objects).
using EntrySpec = std::vector<std::vector<std::vector<uint16_t>>>;
// Owns every level of the nested lists, since the structures handed to the drawers hold only
// counts and raw pointers. The storage is in deques because emplace_back there never moves
// existing elements, so lists from earlier build() calls stay valid while new ones are added. They
// live as long as this object.
class Collect {
public:
    // The outermost braces are the tiles, then come groups, subgroups and object indexes. {{{{1}},
    // {{0, 2}}}} is one tile with two groups of one subgroup each: the first names object 1, the
    // second objects 0 and 2. An empty spec gives a count of 0 at its level.
    tagGCOLLECTTILES *build(const std::vector<EntrySpec> &tiles)
    {
        auto &list = lists_.emplace_back();
        // Each vector gets its final size before it is filled, so the data() pointers stored in
        // the level above are not invalidated by later growth.
        auto &entries = entries_.emplace_back(tiles.size());
        for (size_t t = 0; t < tiles.size(); ++t) {
            auto &pris = pris_.emplace_back(tiles[t].size());
            for (size_t g = 0; g < tiles[t].size(); ++g) {
                auto &secs = secs_.emplace_back(tiles[t][g].size());
                for (size_t s = 0; s < tiles[t][g].size(); ++s) {
                    // The indexes are copied into the deque first and the pointer is taken from
                    // that copy; the caller's braces are temporaries that are gone once build()
                    // returns.
                    auto &idx = indexes_.emplace_back(tiles[t][g][s]);
                    secs[s] = {static_cast<int32_t>(idx.size()), idx.data()};
                }
                pris[g] = {static_cast<int32_t>(secs.size()), secs.data()};
            }
            entries[t] = {0, static_cast<int32_t>(pris.size()), pris.data()};
        }
        list = {static_cast<int32_t>(entries.size()), entries.data()};
        return &list;
    }

private:
    std::deque<tagGCOLLECTTILES> lists_;
    std::deque<std::vector<tagGCOLLECTION>> entries_;
    std::deque<std::vector<tagGCOLLECTPRI>> pris_;
    std::deque<std::vector<tagGCOLLECTSEC>> secs_;
    std::deque<std::vector<uint16_t>> indexes_;
};

// A block of a tile: type, texture variant, height, low annex, a square outline.
struct BlockSpec {
    uint8_t type;
    // Picks the wall picture for some types. For type 27, variant 0 is expected at 0x2A010001 and
    // variant 3 at 0x2A010007: two ids per variant, one for day and one for night.
    int8_t variant;
    int32_t height;
    // Non-zero marks a low annex, which is raised to 2 floors at most and at half the rate: a
    // height of 5 becomes 2.
    int32_t low;
};

// Starts a map view on freshly written theme files and owns all tile data the tests hand to the
// drawers. The drawers read their input from globals (view data, public state, collect lists), so
// a test sets level, OpenGL flag, palette and lists first, then draws, then looks at the recorded
// calls.
class AreaTest : public navi::test::MapViewTest {
protected:
    void SetUp() override
    {
        MapViewTest::SetUp();
        // A failed ASSERT in the base SetUp() leaves only that function, so it has to be asked for
        // here before the globals are touched.
        if (HasFatalFailure()) {
            return;
        }
        ASSERT_TRUE(WriteThemeFiles(root_));
        ASSERT_EQ(startMapView(), 0);
        ASSERT_NE(g_pstViewData, nullptr);
        ASSERT_NE(g_pstPub, nullptr);
        ASSERT_NE(g_pstViewDraw, nullptr);
        ASSERT_EQ(MAPPALETTE_LoadPltFile(0, 0) != 0, true);
        // The view's centre equals the reference point areaTile() uses, and the building tests
        // expect it as the tile origin.
        g_pstViewData->stFrame.stObjInfo.nCenterX = 11961500;
        g_pstViewData->stFrame.stObjInfo.nCenterY = 57700600;
        // The counters are compared with exact totals later, so they have to start at zero.
        std::memset(g_pstViewDraw, 0, sizeof(*g_pstViewDraw));
        setCollect({});
        // Comes last so that the calls made while the view started are not counted as a test's
        // own.
        navi::fake::reset();
    }
    void TearDown() override
    {
        // The lists point into collect_, which goes away with the fixture, so the view must not
        // keep them while it is shut down. The pointer can be null when SetUp() stopped early.
        if (g_pstViewData != nullptr) {
            std::memset(g_pstViewData->stFrame.apCollect, 0, sizeof(g_pstViewData->stFrame.apCollect));
        }
        MapViewTest::TearDown();
    }

    // Lays the sort record over the start of the frame's list array. Only the pointers are copied:
    // the lists must outlive the drawing, and members left null count as missing lists.
    static void setCollect(const tagGCOLLECTSORT &collect)
    {
        std::memcpy(g_pstViewData->stFrame.apCollect, &collect, sizeof(collect));
    }
    static void setLevel(int32_t level) { g_pstViewData->lScaleLevel = level; }
    static void setGL(bool on) { g_pstPub->stState.bOpenGL = on ? 1 : 0; }
    // Reloads theme 0 with its day or night palette. Colours expected afterwards need the same
    // night flag in expect().
    static void setNight(bool night) { ASSERT_NE(MAPPALETTE_LoadPltFile(0, night ? 1 : 0), 0); }
    // The level defaults to 10, so a test drawing at another level has to pass the one it gave to
    // setLevel(); the table is asked per level.
    static tw::Rgba expect(int32_t key, int32_t slot, bool night = false, int32_t level = 10)
    {
        return tw::styledColour(0, night, key, slot, level);
    }
    // Returns copies in the order of the calls, so a result can still be read after the recorder
    // has been reset.
    static std::vector<GgiDraw> draws(const std::string &name)
    {
        std::vector<GgiDraw> out;
        for (const GgiDraw &d : ggiDraws()) {
            if (d.name == name) {
                out.push_back(d);
            }
        }
        return out;
    }

    // One area tile: items with a style each and their own points.
    tagGAREAOBJ *areaTile(const std::vector<uint8_t> &styles, const std::vector<std::vector<tagGPOINT>> &shapes)
    {
        // The shapes are copied into the fixture because the items point at their points without
        // owning them. Every call replaces the tile built before it. There must be at least as
        // many shapes as styles, as the loop indexes both with the same counter.
        areaShapes_ = shapes;
        areaItems_.assign(styles.size(), {});
        for (size_t i = 0; i < styles.size(); ++i) {
            areaItems_[i].u8Style = styles[i];
            areaItems_[i].nPointCount = static_cast<int32_t>(areaShapes_[i].size());
            // The drawer gets the fixture's own points, so any change it made to them would show
            // in areaShapes_.
            areaItems_[i].pstPoints = areaShapes_[i].data();
        }
        areaTile_ = {};
        areaTile_.stRefPoint = {11961500, 57700600, 0};
        areaTile_.u16ItemCount = static_cast<uint16_t>(areaItems_.size());
        areaTile_.pstItems = areaItems_.data();
        return &areaTile_;
    }

    // Block tiles with the given blocks; outlines are 20-unit squares in a row.
    tagGBLOCKGROUP *blockTiles(const std::vector<std::vector<BlockSpec>> &tiles, uint8_t builtLevel = 0)
    {
        // Drops the outlines of the previous call, so only the tiles returned last may be used.
        blockShapes_.clear();
        blockObjs_.assign(tiles.size(), {});
        groups_.assign(tiles.size(), {});
        for (size_t t = 0; t < tiles.size(); ++t) {
            for (size_t i = 0; i < tiles[t].size(); ++i) {
                const BlockSpec &s = tiles[t][i];
                // Block 0 spans x 5 to 25, block 1 35 to 55, and so on, leaving a gap of 10
                // between neighbours.
                const int32_t x = 30 * static_cast<int32_t>(i) + 5;
                // The outline repeats its first point at the end, so each block counts 5 vertices.
                // The deque keeps earlier outlines in place while more are added.
                auto &pts = blockShapes_.emplace_back(
                    std::vector<tagGPOINT>{{x, 5, 0}, {x + 20, 5, 0}, {x + 20, 25, 0}, {x, 25, 0}, {x, 5, 0}});
                tagGBLOCKOBJ b{};
                b.ucKind = s.type;
                b.cColor = s.variant;
                b.nHeight = s.height;
                b.bNear = s.low;
                b.nPointCount = static_cast<uint32_t>(pts.size());
                b.pstPoints = pts.data();
                // The screen box is that of the outline; the raise records are expected to carry
                // it on, with nX1 5 and nX2 25 for block 0.
                b.nScrLeft = x;
                b.nScrTop = 5;
                b.nScrRight = x + 20;
                b.nScrBottom = 25;
                blockObjs_[t].push_back(b);
            }
            groups_[t].stId.u8Rev = builtLevel;
            // Tile t gets mesh 100 + t, which lets the tests tell from aucTileKey which tile a
            // call belongs to.
            groups_[t].stId.unMeshID = 100 + static_cast<uint32_t>(t);
            groups_[t].nObjCount = static_cast<int32_t>(blockObjs_[t].size());
            // Taken only after the loop, because push_back may move the block array while it
            // grows.
            groups_[t].pstObj = blockObjs_[t].data();
        }
        return groups_.data();
    }

    Collect collect_;
    std::vector<std::vector<tagGPOINT>> areaShapes_;
    std::vector<tagGAREAITEM> areaItems_;
    tagGAREAOBJ areaTile_{};
    std::deque<std::vector<tagGPOINT>> blockShapes_;
    std::vector<std::vector<tagGBLOCKOBJ>> blockObjs_;
    std::vector<tagGBLOCKGROUP> groups_;
};

// These outlines are not closed: the square has 4 points and the triangle 3, which the vertex
// totals below rely on.
const std::vector<tagGPOINT> kSquare = {{10, 10, 0}, {50, 10, 0}, {50, 40, 0}, {10, 40, 0}};
const std::vector<tagGPOINT> kTriangle = {{60, 10, 0}, {75, 40, 0}, {60, 40, 0}};

/* ---- Background ------------------------------------------------------------------------ */

TEST_F(AreaTest, BackgroundTakesEntry2BelowLevel2AndEntry5FromThere)
{
    // Both background rows hold one colour in the authored themes; give the
    // detailed one its own so that the choice shows.
    int32_t marked = 0;
    // The bytes are laid out as red, green, blue, alpha in memory and copied as a whole, so the
    // value does not depend on the byte order of the machine.
    const uint8_t bytes[4] = {1, 2, 3, 255};
    std::memcpy(&marked, bytes, sizeof(marked));
    ASSERT_EQ(THEME_SetRGBA(0, GMAPAREA_BACK_DETAIL, &marked, 1), 0);
    struct Row {
        int32_t level;
        bool gl;
        bool detailed;
    };
    // The rows sit on both sides of the change from level 1 to level 2, once for software and once
    // for OpenGL, to show that the choice depends on the level alone.
    const Row rows[] = {{0, false, false}, {1, false, false}, {2, false, true}, {14, false, true},
                        {1, true, false},  {2, true, true}};
    for (const Row &r : rows) {
        SCOPED_TRACE("level " + std::to_string(r.level) + (r.gl ? " GL" : " software"));
        navi::fake::reset();
        setLevel(r.level);
        setGL(r.gl);
        tagGBITMAP *buffer = MAPPUB_GetBuffer();
        ASSERT_NE(buffer, nullptr);
        // Fills the buffer with a pattern first, so a pixel nobody wrote reads 0xABAB. The marked
        // colour (1, 2, 3) packs to 0, so a cleared pixel cannot be mistaken for an untouched one.
        std::memset(buffer->pPixels, 0xAB, static_cast<size_t>(buffer->nPixelBytes));
        ASSERT_EQ(MAPAREA_DrawBackground(), 0);
        ASSERT_EQ(navi::test::ggiPaintColours().size(), 1u);
        const tagGRGBA c = navi::test::ggiPaintColours()[0];
        const tw::Rgba want = r.detailed ? tw::Rgba{1, 2, 3, 255} : expect(GMAPAREA_BACK_COARSE, 0, false, r.level);
        EXPECT_TRUE(same(c, want)) << text(c) << " want " << text(want);
        EXPECT_EQ(navi::test::callTexts(0, [](const std::string &n) { return n == "GGI_BeginPaint"; }).size(), 1u);
        // The software frame buffer is cleared to the colour; under OpenGL it is left alone.
        const uint16_t corner = *reinterpret_cast<const uint16_t *>(buffer->pPixels);
        // The last 16-bit pixel of the whole buffer; together with the first it shows that the
        // clear runs to the end and does not stop after a row.
        const uint16_t last = reinterpret_cast<const uint16_t *>(buffer->pPixels)[buffer->nPixelBytes / 2 - 1];
        if (r.gl) {
            EXPECT_EQ(corner, 0xABAB);
        } else {
            EXPECT_EQ(corner, rgb565(want));
            EXPECT_EQ(last, rgb565(want));
        }
    }
}

TEST_F(AreaTest, NightBackgroundIsTheDarkNightRow)
{
    setNight(true);
    // Level 10 is past the change at level 2, hence the detailed row in the expectation.
    setLevel(10);
    MAPAREA_DrawBackground();
    ASSERT_EQ(navi::test::ggiPaintColours().size(), 1u);
    const tagGRGBA c = navi::test::ggiPaintColours()[0];
    EXPECT_TRUE(same(c, expect(GMAPAREA_BACK_DETAIL, 0, true))) << text(c);
    // A sum under 240 means less than 80 per channel on average.
    EXPECT_LT(c.r + c.g + c.b, 3 * 80) << "a dark background by night";
}

/* ---- Areas --------------------------------------------------------------------------------- */

TEST_F(AreaTest, OneCallPerSubgroupInTheStyleColourWithTheEdgeRule)
{
    struct Row {
        bool gl;
        int32_t level;
        bool edge;
    };
    // Edges in the fill colour at levels up to 14, under OpenGL only up to 8.
    const Row rows[] = {{false, 0, true}, {false, 14, true}, {true, 0, true},
                        {true, 8, true},  {true, 9, false},  {true, 14, false}};
    for (const Row &r : rows) {
        SCOPED_TRACE(std::string(r.gl ? "GL" : "software") + " level " + std::to_string(r.level));
        navi::fake::reset();
        setGL(r.gl);
        setLevel(r.level);
        // Styles and list are crossed on purpose: the call order has to follow the groups (style
        // 1, then 3), not the order of the items in the tile.
        tagGAREAOBJ *tile = areaTile({3, 1, 3}, {kSquare, kTriangle, kTriangle});
        // Group style 1: item 1; group style 3: items 0 and 2 in one subgroup.
        tagGCOLLECTSORT cs{};
        cs.pstAreas = collect_.build({{{{1}}, {{0, 2}}}});
        setCollect(cs);
        ASSERT_EQ(MAPAREA_DrawAreaTile(nullptr, tile, 1), 0);
        const auto calls = draws("GGI_DrawPolygons");
        ASSERT_EQ(calls.size(), 2u);
        const int32_t keys[2] = {1, 3};
        const size_t counts[2] = {1, 2};
        // The style number is also the theme key of the fill, so call 0 is looked up under key 1
        // and call 1 under key 3.
        for (size_t k = 0; k < 2; ++k) {
            const GgiDraw &d = calls[k];
            const tw::Rgba fill = expect(keys[k], 0, false, r.level);
            EXPECT_TRUE(same(d.attr.stPolygon.stFillColor, fill)) << text(d.attr.stPolygon.stFillColor);
            ASSERT_EQ(d.polygons.size(), counts[k]);
            EXPECT_EQ(d.attr.pstTarget, MAPPUB_GetBuffer());
            EXPECT_EQ(d.attr.eDrawMode, r.gl ? GGI_DRAW_3D : GGI_DRAW_SCREEN);
            if (r.edge) {
                EXPECT_TRUE(same(d.attr.stLine.stColor, fill));
                EXPECT_EQ(d.attr.stLine.nWidth, 1);
                EXPECT_EQ(d.attr.stPolygon.nEdgeMode, 2);
            } else {
                EXPECT_EQ(d.attr.stLine.nWidth, 0);
                EXPECT_EQ(d.attr.stPolygon.nEdgeMode, 0);
            }
            // The tile is handed over before its areas, off after them.
            EXPECT_EQ(d.mapObjAttr.nTileOriginX, 11961500);
            EXPECT_EQ(d.mapObjAttr.nTileOriginY, 57700600);
            EXPECT_EQ(d.mapObjAttr.bTile, 0);
        }
        EXPECT_EQ(xyz(calls[1].polygons[0].points), xyz(kSquare));
        EXPECT_EQ(xyz(calls[1].polygons[1].points), xyz(kTriangle));
        // The total over both calls: triangle 3, then square 4 and triangle 3.
        EXPECT_EQ(g_pstViewDraw->lAreaVertices, 10);
        ASSERT_FALSE(ggiMapObjAttrs().empty());
        EXPECT_EQ(ggiMapObjAttrs().back().bTile, 0);
        EXPECT_EQ(ggiMapObjAttrs().back().nMode, 0);
        // The counters belong to the view and not to the recorder, so they are cleared by hand;
        // otherwise the next row could not expect 10 again.
        std::memset(g_pstViewDraw, 0, sizeof(*g_pstViewDraw));
    }
}

// A missing list is an ordinary case: the drawer returns 0 and makes no call, so callers need not
// check for it first.
TEST_F(AreaTest, NothingWithoutTheAreaList)
{
    tagGAREAOBJ *tile = areaTile({3}, {kSquare});
    setCollect({});
    EXPECT_EQ(MAPAREA_DrawAreaTile(nullptr, tile, 1), 0);
    EXPECT_TRUE(ggiDraws().empty());
    // A tile beyond the list's tiles draws nothing either.
    tagGCOLLECTSORT cs{};
    cs.pstAreas = collect_.build({{{{0}}}});
    setCollect(cs);
    // Two tiles are passed but the list has an entry for one. The entries pair up with the tiles
    // by position, so the second tile is skipped without an error.
    std::vector<tagGAREAOBJ> two = {*tile, *tile};
    EXPECT_EQ(MAPAREA_DrawAreaTile(nullptr, two.data(), 2), 0);
    EXPECT_EQ(draws("GGI_DrawPolygons").size(), 1u);
}

// Bit 7 of the style marks these items and is masked off for the colour: 0x81 is looked up as key
// 1. The mark counts, not the number of points, which is why the four-point square has its second
// point replaced too.
TEST_F(AreaTest, TwoPointItemsGetASecondPointNextToTheFirst)
{
    setLevel(12);
    const std::vector<tagGPOINT> dot = {{30, 20, 0}, {90, 90, 0}};
    tagGAREAOBJ *tile = areaTile({0x81, 0x81}, {dot, kSquare});
    tagGCOLLECTSORT cs{};
    cs.pstAreas = collect_.build({{{{0, 1}}}});
    setCollect(cs);
    // Software drawing: one unit right and below.
    MAPAREA_DrawAreaTile(nullptr, tile, 1);
    auto calls = draws("GGI_DrawPolygons");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_TRUE(same(calls[0].attr.stPolygon.stFillColor, expect(1, 0, false, 12))) << "style without its bit 7";
    // The stored second point (90, 90) is ignored; (30, 20) plus one unit each way gives (31, 21).
    EXPECT_EQ(xyz(calls[0].polygons[0].points), (Xyz{{30, 20, 0}, {31, 21, 0}}));
    EXPECT_EQ(xyz(calls[0].polygons[1].points), (Xyz{{10, 10, 0}, {11, 11, 0}, {50, 40, 0}, {10, 40, 0}}));
    EXPECT_EQ(calls[0].attr.stPolygon.nEdgeMode, 2);
    // The replacement has to happen on a copy: the scene's tile can be drawn again, and the OpenGL
    // pass below starts from the same points.
    EXPECT_EQ(xyz(areaShapes_[0]), xyz(dot)) << "the scene's points stay as they were";

    // OpenGL: one screen pixel below the first point, back in the tile's
    // drawing units (pub_ConvertCoord below).
    navi::fake::reset();
    setGL(true);
    // Only has to be non-null, as pub_ConvertCoord below refuses null; it never looks behind the
    // pointer.
    void *obj = reinterpret_cast<void *>(0x1234);
    MAPAREA_DrawAreaTile(obj, tile, 1);
    calls = draws("GGI_DrawPolygons");
    ASSERT_EQ(calls.size(), 1u);
    // Traced through pub_ConvertCoord: (30, 20) is map (11961470, 57700620), which lies on the
    // screen at (470, 380). One pixel down is (470, 381), and that comes back as (30, 19). The y
    // of the drawing units grows upwards, so below means one less.
    EXPECT_EQ(xyz(calls[0].polygons[0].points), (Xyz{{30, 20, 0}, {30, 19, 0}}));
    EXPECT_EQ(navi::test::callTexts(0, [](const std::string &n) { return n == "pub_ConvertCoord"; }),
              (std::vector<std::string>{"pub_ConvertCoord(ptr, 1)", "pub_ConvertCoord(ptr, 3)",
                                        "pub_ConvertCoord(ptr, 1)", "pub_ConvertCoord(ptr, 3)"}))
        << "map to screen and back for each two-point item";
    EXPECT_EQ(calls[0].attr.stPolygon.nEdgeMode, 1) << "edge mode 1 for two-point items under OpenGL";
    EXPECT_TRUE(same(calls[0].attr.stLine.stColor, expect(1, 0, false, 12)));
    EXPECT_EQ(calls[0].attr.stLine.nWidth, 1);
}

/* ---- Block footprints ------------------------------------------------------------------------ */

TEST_F(AreaTest, BlockFootprintsTakeTheTypeColourEdgeAndSoftwareShadow)
{
    setLevel(13);
    // Tile 0: flat blocks of type 10 (no building) and 34 (no shadow); raised
    // blocks of types 26 and 33 (shadow) in two subgroups.
    tagGBLOCKGROUP *tiles = blockTiles({{{10, 0, 1, 0}, {34, 0, 1, 0}, {26, 0, 9, 0}, {33, 1, 9, 0}}});
    tagGCOLLECTSORT cs{};
    // pstBlocks2 holds the flat blocks and pstBlocks1 the raised ones. The indexes in both refer
    // to the same tile's block array.
    cs.pstBlocks2 = collect_.build({{{{0}, {1}}}});
    cs.pstBlocks1 = collect_.build({{{{2}}, {{3}}}});
    setCollect(cs);
    // The shadow row keeps its offset in the width columns: slot 0 is the shift in x, slot 1 the
    // shift in y.
    const int32_t shiftX = tw::styledWidth(0, false, GMAPAREA_BLOCK_SHADOW, 0, 13);
    const int32_t shiftY = tw::styledWidth(0, false, GMAPAREA_BLOCK_SHADOW, 1, 13);
    // With both shifts at 0 a shadow call could not be told from a normal one by its offset, and
    // the checks below would prove nothing.
    ASSERT_GT(shiftX + shiftY, 0);
    ASSERT_EQ(MAPAREA_DrawBlockAreaTile(tiles, 1), 0);
    // The keys are the block type plus 159: type 10 gives 169 and type 26 gives 185. 245 is the
    // key of the shadow colour.
    struct Want {
        int32_t key;
        bool edge;
        bool shadow;
    };
    // Flat first, then the raised ones lying flat; a shadow call before each shadowed type.
    const Want want[] = {{169, false, false}, {193, true, false}, {245, false, true}, {185, true, false},
                         {245, false, true}, {192, true, false}};
    const auto calls = draws("GGI_DrawPolygons");
    ASSERT_EQ(calls.size(), std::size(want));
    for (size_t i = 0; i < calls.size(); ++i) {
        SCOPED_TRACE("call " + std::to_string(i));
        const GgiDraw &d = calls[i];
        EXPECT_TRUE(same(d.attr.stPolygon.stFillColor, expect(want[i].key, 0, false, 13)))
            << text(d.attr.stPolygon.stFillColor);
        EXPECT_EQ(d.attr.stPolygon.nShiftX, want[i].shadow ? shiftX : 0);
        EXPECT_EQ(d.attr.stPolygon.nShiftY, want[i].shadow ? shiftY : 0);
        if (want[i].edge) {
            EXPECT_TRUE(same(d.attr.stLine.stColor, expect(want[i].key, 1, false, 13)));
            EXPECT_EQ(d.attr.stPolygon.nEdgeMode, 1);
            EXPECT_EQ(d.attr.stLine.nWidth, 1);
        } else {
            EXPECT_EQ(d.attr.stLine.nWidth, 0);
        }
        ASSERT_EQ(d.polygons.size(), 1u);
        // Block tiles are drawn with the tile flag set, unlike areas; mode 0 is for footprints,
        // while the raised buildings further down use mode 1.
        EXPECT_EQ(d.mapObjAttr.bTile, 1);
        EXPECT_EQ(d.mapObjAttr.nMode, 0);
    }
    // The offset is passed in the shift attributes and the points stay unshifted, so the shadow
    // can reuse the block's outline.
    EXPECT_EQ(xyz(calls[2].polygons[0].points), xyz(calls[3].polygons[0].points)) << "the shadow is the same polygon";
    // Four blocks of 5 points. The two shadow polygons are not counted, or the total would be 30.
    EXPECT_EQ(g_pstViewDraw->lBlockVertices, 20);

    // OpenGL: the raised blocks stand up elsewhere; no shadows.
    navi::fake::reset();
    setGL(true);
    MAPAREA_DrawBlockAreaTile(tiles, 1);
    const auto gl = draws("GGI_DrawPolygons");
    // Only the flat list is used here, which leaves types 10 and 34 and their order unchanged.
    ASSERT_EQ(gl.size(), 2u);
    EXPECT_TRUE(same(gl[0].attr.stPolygon.stFillColor, expect(169, 0, false, 13)));
    EXPECT_TRUE(same(gl[1].attr.stPolygon.stFillColor, expect(193, 0, false, 13)));
}

// The two modes differ in what they require: software drawing lays both lists flat and gives up
// when one is missing, while OpenGL needs the flat list only.
TEST_F(AreaTest, SoftwareFootprintsNeedBothBlockLists)
{
    tagGBLOCKGROUP *tiles = blockTiles({{{10, 0, 1, 0}}});
    tagGCOLLECTSORT cs{};
    cs.pstBlocks2 = collect_.build({{{{0}}}});
    setCollect(cs);
    MAPAREA_DrawBlockAreaTile(tiles, 1);
    EXPECT_TRUE(ggiDraws().empty()) << "software drawing without the raised list";
    setGL(true);
    MAPAREA_DrawBlockAreaTile(tiles, 1);
    EXPECT_EQ(draws("GGI_DrawPolygons").size(), 1u);
}

// The scene groups blocks by colour class and label, not by type: a
// subgroup may mix types, and each type keeps its own colour and pictures.
TEST_F(AreaTest, MixedTypesInOneSubgroupKeepTheirOwnColoursAndPictures)
{
    setLevel(12);
    tagGBLOCKGROUP *tiles = blockTiles({{{26, 0, 6, 0}, {26, 0, 7, 0}, {30, 0, 8, 0}, {26, 0, 9, 0}}});
    tagGCOLLECTSORT cs{};
    cs.pstBlocks1 = collect_.build({{{{0, 1, 2, 3}}}});
    // One tile without groups: the list has to be there for the software pass, yet adds nothing to
    // draw.
    cs.pstBlocks2 = collect_.build({{}});
    setCollect(cs);
    setGL(true);
    MAPAREA_DrawBlockAreaTile(tiles, 1);
    EXPECT_TRUE(ggiDraws().empty()) << "under OpenGL the raised blocks are not laid flat";
    setGL(false);
    MAPAREA_DrawBlockAreaTile(tiles, 1);
    // Holds the colour key and polygon count of each call. Types 26, 26, 30, 26 form runs of 2, 1
    // and 1, and each run is a shadow call followed by its fill. The last block does not join the
    // first two, so the order within the subgroup is kept.
    std::vector<std::pair<std::string, size_t>> seen;
    for (const GgiDraw &d : draws("GGI_DrawPolygons")) {
        for (int32_t key : {185, 189, 245}) {
            if (same(d.attr.stPolygon.stFillColor, expect(key, 0, false, 12))) {
                seen.emplace_back(std::to_string(key), d.polygons.size());
            }
        }
    }
    const std::vector<std::pair<std::string, size_t>> want = {{"245", 2}, {"185", 2}, {"245", 1},
                                                              {"189", 1}, {"245", 1}, {"185", 1}};
    EXPECT_EQ(seen, want);

    navi::fake::reset();
    setGL(true);
    MAPBLDG_DrawBuildingTile(nullptr, tiles, 1);
    const auto calls = draws("GGI_DrawRaiseObjects");
    // The raised pass splits the subgroup into the same runs. Each run looks up its wall picture
    // and then its roof, even when an earlier run had the same type.
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].raised.size(), 2u);
    EXPECT_EQ(calls[1].raised.size(), 1u);
    EXPECT_EQ(navi::test::callTexts(0, [](const std::string &n) { return n == "GGI_GetBitmap"; }),
              (std::vector<std::string>{"GGI_GetBitmap(" + std::to_string(0x2A050001) + ", 1)",
                                        "GGI_GetBitmap(" + std::to_string(0x2A0A0001) + ", 0)",
                                        "GGI_GetBitmap(" + std::to_string(0x2A070001) + ", 1)",
                                        "GGI_GetBitmap(" + std::to_string(0x2A0A0009) + ", 0)",
                                        "GGI_GetBitmap(" + std::to_string(0x2A050001) + ", 1)",
                                        "GGI_GetBitmap(" + std::to_string(0x2A0A0001) + ", 0)"}));
}

/* ---- Raised buildings ------------------------------------------------------------------------- */

TEST_F(AreaTest, TexturesByTypeVariantAndNight)
{
    // The variant changes the wall only for some types: type 28 variant 2 moves from 0x2A020001 to
    // 0x2A020005, while type 29 variant 1 and type 33 variant 2 keep their first picture. Types 25
    // and 40 have no pictures of their own and take the first wall and the roof of type 28.
    struct Row {
        uint8_t type;
        int8_t variant;
        int32_t wall;
        int32_t roof;
    };
    // The day pictures of the block types (night: each id + 1).
    const Row rows[] = {
        {26, 0, 0x2A050001, 0x2A0A0001}, {27, 0, 0x2A010001, 0x2A0A0003}, {27, 3, 0x2A010007, 0x2A0A0003},
        {28, 2, 0x2A020005, 0x2A0A0005}, {29, 1, 0x2A040001, 0x2A0A0007}, {30, 0, 0x2A070001, 0x2A0A0009},
        {31, 0, 0x2A090001, 0x2A0A000B}, {32, 0, 0x2A060001, 0x2A0A000D}, {33, 2, 0x2A030001, 0x2A0A000F},
        {25, 1, 0x2A020001, 0x2A0A0005}, {40, 0, 0x2A020001, 0x2A0A0005},
    };
    setGL(true);
    for (bool night : {false, true}) {
        setNight(night);
        for (const Row &r : rows) {
            SCOPED_TRACE("type " + std::to_string(r.type) + " variant " + std::to_string(r.variant) +
                         (night ? " night" : " day"));
            navi::fake::reset();
            tagGBITMAP wall{};
            tagGBITMAP roof{};
            // Registered after the reset and under the expected ids only, so a drawer asking for
            // another id does not get these bitmaps. The checks compare addresses, not contents.
            navi::fake::setBitmap(r.wall + (night ? 1 : 0), &wall);
            navi::fake::setBitmap(r.roof + (night ? 1 : 0), &roof);
            tagGBLOCKGROUP *tiles = blockTiles({{{r.type, r.variant, 8, 0}}});
            tagGCOLLECTSORT cs{};
            cs.pstBlocks1 = collect_.build({{{{0}}}});
            cs.pstBlocks2 = collect_.build({{}});
            setCollect(cs);
            MAPBLDG_DrawBuildingTile(nullptr, tiles, 1);
            const auto calls = draws("GGI_DrawRaiseObjects");
            ASSERT_EQ(calls.size(), 1u);
            EXPECT_EQ(calls[0].attr.stPolygon.pstFillTexture, &wall);
            EXPECT_EQ(calls[0].attr.stPolygon.pstRoofTexture, &roof);
            // One colour row serves all building types; the type shows only in the pictures.
            EXPECT_TRUE(same(calls[0].attr.stPolygon.stFillColor, expect(GMAPBLDG_COLOUR, 0, night)));
            // Walls repeat along the building.
            EXPECT_EQ(navi::test::callTexts(0, [](const std::string &n) { return n == "GGI_GetBitmap"; }),
                      (std::vector<std::string>{"GGI_GetBitmap(" + std::to_string(r.wall + (night ? 1 : 0)) + ", 1)",
                                                "GGI_GetBitmap(" + std::to_string(r.roof + (night ? 1 : 0)) + ", 0)"}));
        }
    }
}

// No bitmap is registered here. The building must still be drawn, with null textures, and not be
// left out. The flat list is null as well, which the raised pass accepts.
TEST_F(AreaTest, MissingTexturesAreHandedOnAsNone)
{
    setGL(true);
    tagGBLOCKGROUP *tiles = blockTiles({{{27, 9, 8, 0}}});
    tagGCOLLECTSORT cs{};
    cs.pstBlocks1 = collect_.build({{{{0}}}});
    setCollect(cs);
    MAPBLDG_DrawBuildingTile(nullptr, tiles, 1);
    const auto calls = draws("GGI_DrawRaiseObjects");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].attr.stPolygon.pstFillTexture, nullptr);
    EXPECT_EQ(calls[0].attr.stPolygon.pstRoofTexture, nullptr);
}

TEST_F(AreaTest, RaiseRecordsCarryHeightRateAndTheLowAnnexRule)
{
    setGL(true);
    setLevel(14);
    // One subgroup of three type-27 blocks: two of variant 0 (one a low
    // annex of height 5), one of variant 1: two calls.
    tagGBLOCKGROUP *tiles = blockTiles({{{27, 0, 7, 0}, {27, 0, 5, 1}, {27, 1, 12, 0}}});
    tagGCOLLECTSORT cs{};
    cs.pstBlocks1 = collect_.build({{{{0, 1, 2}}}});
    setCollect(cs);
    for (float rate : {1.0f, 0.6f, 0.0f}) {
        SCOPED_TRACE("rate " + std::to_string(rate));
        navi::fake::reset();
        std::memset(g_pstViewDraw, 0, sizeof(*g_pstViewDraw));
        // The rate goes in as the bits of a float, not as a converted number; 0.6f would otherwise
        // arrive as 0.
        ASSERT_EQ(MAPBLDG_SetBuildingRaiseInfo(1, floatBits(rate), floatBits(rate)), 0);
        MAPBLDG_DrawBuildingTile(nullptr, tiles, 1);
        const auto calls = draws("GGI_DrawRaiseObjects");
        // A change of variant ends a run just as a change of type does, since the wall picture can
        // differ.
        ASSERT_EQ(calls.size(), 2u);
        ASSERT_EQ(calls[0].raised.size(), 2u);
        ASSERT_EQ(calls[1].raised.size(), 1u);
        const tagGGIRAISEOBJ &tall = calls[0].raised[0].obj;
        const tagGGIRAISEOBJ &annex = calls[0].raised[1].obj;
        EXPECT_EQ(tall.nFloors, 7);
        EXPECT_FLOAT_EQ(tall.fRaiseRate, rate);
        // The height of 5 is cut to 2 and the rate is halved, so at rate 0.6 the annex is raised
        // at 0.3 while its neighbour of height 7 uses 0.6.
        EXPECT_EQ(annex.nFloors, 2) << "a low annex stands at most 2 high";
        EXPECT_FLOAT_EQ(annex.fRaiseRate, rate / 2);
        EXPECT_EQ(calls[1].raised[0].obj.nFloors, 12);
        EXPECT_EQ(xyz(calls[0].raised[0].points), xyz(blockShapes_[0]));
        EXPECT_EQ(tall.nX1, 5);
        EXPECT_EQ(tall.nX2, 25);
        // The index is the block's place in the tile's array, not its place in the call.
        EXPECT_EQ(annex.nIndex, 1);
        EXPECT_EQ(calls[0].attr.aucTileKey[4], 100) << "the tile's mesh keys the building caches";
        // Counts all blocks of the tile, although this call draws only two of them.
        EXPECT_EQ(calls[0].attr.sTileBlockCount, 3);
        EXPECT_EQ(g_pstViewDraw->lRaisedDrawn, 3);
        if (rate == 0.0f) {
            for (const auto &d : calls) {
                for (const auto &r : d.raised) {
                    EXPECT_EQ(r.obj.fRaiseRate, 0.0f) << "rate 0 draws every building flat";
                }
            }
        }
    }
}

TEST_F(AreaTest, BuiltLevelOfTheFirstTileStandsForTheCallAndIsRestored)
{
    setGL(true);
    setLevel(9);
    // Both tiles carry 12 as their built level while the view is at 9. The calls are expected at
    // 11, one below the tile's number, so neither the view's level nor the raw 12 may show up.
    tagGBLOCKGROUP *tiles = blockTiles({{{26, 0, 8, 0}}, {{30, 0, 8, 0}}}, 12);
    tagGCOLLECTSORT cs{};
    cs.pstBlocks1 = collect_.build({{{{0}}}, {{{0}}}});
    setCollect(cs);
    MAPBLDG_DrawBuildingTile(nullptr, tiles, 2);
    const auto calls = draws("GGI_DrawRaiseObjects");
    ASSERT_EQ(calls.size(), 2u);
    for (const auto &d : calls) {
        EXPECT_EQ(d.mapObjAttr.nScaleLevel, 11);
        EXPECT_EQ(d.mapObjAttr.bTile, 1);
        EXPECT_EQ(d.mapObjAttr.nMode, 1);
        // The origin is the view's centre from SetUp(); blockTiles() gives its tiles no reference
        // point.
        EXPECT_EQ(d.mapObjAttr.nTileOriginX, 11961500);
        EXPECT_EQ(d.mapObjAttr.nTileOriginY, 57700600);
    }
    EXPECT_EQ(calls[1].attr.aucTileKey[4], 101);
    EXPECT_FLOAT_EQ(calls[0].mapObjAttr.fLevelLengthFactor, MAPCTRL_GetLevelLength(11));
    // The drawer works at the built level for the length of the call only. If 9 were not put back,
    // whatever is drawn next would use the wrong level.
    EXPECT_EQ(g_pstViewData->lScaleLevel, 9);
    ASSERT_FALSE(ggiMapObjAttrs().empty());
    EXPECT_EQ(ggiMapObjAttrs().back().bTile, 0);
    EXPECT_EQ(ggiMapObjAttrs().back().nMode, 0);
    // The last attributes handed over have to switch the tile off and match the global ones again,
    // so that later drawing does not inherit the tile's level or mode.
    EXPECT_EQ(ggiMapObjAttrs().back().nScaleLevel, g_stCurMapObjattr.nScaleLevel);
}

// Unlike the textured pass, types and variants do not split the call here: three types in two
// groups end up in one call, because they share a single picture.
TEST_F(AreaTest, ColourBuildingsDrawATileInOneCallWithTheShadingTexture)
{
    setGL(true);
    setNight(true);
    tagGBITMAP shading{};
    // Only this id is registered, with no night neighbour, so adding 1 at night as for the wall
    // pictures would find no texture.
    navi::fake::setBitmap(GMAPBLDG_SHADING_PIC, &shading);
    tagGBLOCKGROUP *tiles = blockTiles({{{26, 0, 8, 0}, {30, 2, 4, 1}, {27, 1, 6, 0}}});
    tagGCOLLECTSORT cs{};
    cs.pstBlocks1 = collect_.build({{{{0, 2}}, {{1}}}});
    setCollect(cs);
    MAPBLDG_DrawBuilding_ColorTile(nullptr, tiles, 1);
    const auto calls = draws("GGI_DrawRaiseObjects");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].raised.size(), 3u);
    EXPECT_EQ(calls[0].attr.stPolygon.pstFillTexture, &shading) << "the same picture by night";
    EXPECT_EQ(calls[0].attr.stPolygon.pstRoofTexture, nullptr);
    EXPECT_TRUE(same(calls[0].attr.stPolygon.stFillColor, expect(GMAPBLDG_COLOUR, 0, true)));
    // The order follows the groups: blocks 0, 2 and then 1. The third record is therefore the
    // annex of height 4, cut to 2.
    EXPECT_EQ(calls[0].raised[2].obj.nFloors, 2);
}

TEST_F(AreaTest, RaiseAnimationDropsTheGraphicsCachesOnce)
{
    tagGBLOCKGROUP *tiles = blockTiles({{{26, 0, 8, 0}}});
    tagGCOLLECTSORT cs{};
    cs.pstBlocks1 = collect_.build({{{{0}}}});
    setCollect(cs);
    int32_t bits = 0;
    MAPBLDG_GetBuildingRaiseRate(&bits);
    EXPECT_EQ(bits, floatBits(1.0f)) << "full height after start-up";
    // Animated: ten ticks of 30 ms move the rate to the target.
    setParam(G_MAP_ANIMATION, 1);
    navi::fake::reset();
    ASSERT_EQ(GMAP_SetBuildingRaiseRate(nullptr, 0.0f), 0);
    // Twelve ticks, two more than the animation needs, so a second cache drop after its end would
    // be noticed as well.
    advance(30 * 12);
    // The single notification carries the target rate, not one of the values in between.
    EXPECT_EQ(navi::test::callTexts(0, [](const std::string &n) { return n == "GGI_NotifyEnvChange"; }),
              (std::vector<std::string>{"GGI_NotifyEnvChange(3, " + std::to_string(floatBits(0.0f)) +
                                        ", 0, 0, 0, 0)"}));
    MAPBLDG_GetBuildingRaiseRate(&bits);
    float rate = 1.0f;
    std::memcpy(&rate, &bits, sizeof(rate));
    // The rate is reached in steps, so a small rounding rest is allowed; the textual check above
    // compares the exact target bits.
    EXPECT_NEAR(rate, 0.0f, 1e-5f);
    // Without animation: at once, again one drop.
    setParam(G_MAP_ANIMATION, 0);
    navi::fake::reset();
    ASSERT_EQ(GMAP_SetBuildingRaiseRate(nullptr, 0.5f), 0);
    EXPECT_EQ(navi::fake::callCount("GGI_NotifyEnvChange"), 1);
    // The next frame's buildings stand at the new rate (the collect record
    // again, the redraws of the animation prepared frames of their own).
    setGL(true);
    setCollect(cs);
    MAPBLDG_DrawBuildingTile(nullptr, tiles, 1);
    const auto calls = draws("GGI_DrawRaiseObjects");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_FLOAT_EQ(calls[0].raised[0].obj.fRaiseRate, 0.5f);
    // A view made later starts with full-height buildings.
    MAPBLDG_Destroy();
    MAPBLDG_GetBuildingRaiseRate(&bits);
    EXPECT_EQ(bits, floatBits(1.0f));
}

/* ---- Theme rows the layer reads ------------------------------------------------------------------ */

TEST_F(AreaTest, ThemeRowsKeepTheBackgroundApartFromRoadsAndFootprints)
{
    // Sum of the channel differences without alpha. A limit of 30 is just met by two colours that
    // differ by 10 in each channel.
    auto apart = [](tw::Rgba a, tw::Rgba b) { return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b); };
    for (int32_t theme = 0; theme < static_cast<int32_t>(tw::themeNames().size()); ++theme) {
        for (bool night : {false, true}) {
            // Levels 0 and 1 lie below the change of background row, 7 and 14 above it. Both rows
            // are checked at all four, which is stricter than what the drawer can combine.
            for (int32_t level : {0, 1, 7, 14}) {
                SCOPED_TRACE("theme " + std::to_string(theme) + (night ? " night" : " day") + " level " +
                             std::to_string(level));
                for (int32_t back : {GMAPAREA_BACK_COARSE, GMAPAREA_BACK_DETAIL}) {
                    const tw::Rgba bg = tw::styledColour(theme, night, back, 0, level);
                    if (night) {
                        EXPECT_LT(bg.r + bg.g + bg.b, 3 * 80) << "dark night background";
                    }
                    for (int32_t roadClass = tw::kFirstStyledClass; roadClass <= tw::kLastStyledClass; ++roadClass) {
                        EXPECT_GE(apart(bg, tw::styledColour(theme, night, tw::roadClassKey(roadClass), 0, level)), 30)
                            << "road class " << roadClass;
                    }
                    // Covers the types with pictures of their own, 26 to 33, and types 25 and 40,
                    // which borrow theirs in the texture test.
                    for (int32_t type = 25; type <= 40; ++type) {
                        EXPECT_GE(apart(bg, tw::styledColour(theme, night, GMAPAREA_BLOCK_BASE + type, 0, level)), 30)
                            << "block type " << type;
                    }
                    for (int32_t area : {1, 3, 4}) {
                        EXPECT_GE(apart(bg, tw::styledColour(theme, night, area, 0, level)), 30) << "area " << area;
                    }
                }
            }
        }
    }
}

/* ---- Pixels through the software backend ------------------------------------------------------------ */

TEST_F(AreaTest, SoftwareBackendFillsAnAreaInItsThemeColour)
{
    tagGGIPARAM param{};
    param.eGGIType = GGI_TYPE_SOFTWARE;
    ASSERT_EQ(PUB_Initialize(&param), 0);
    // With smoothing off a pixel is either fill or ground, so the comparisons can be exact.
    PUB_SetAntialias(0);
    // Passes the recorded polygon calls on to the real fill, so this test reaches pixels while the
    // others stop at the recorder.
    navi::test::setGgiSinks(&AREA_DrawPolygons, nullptr);
    setLevel(10);
    tagGBITMAP *buffer = MAPPUB_GetBuffer();
    ASSERT_NE(buffer, nullptr);
    // The probes go out to x 55 and y 38; a smaller buffer would make them read outside it.
    ASSERT_GE(buffer->nWidth, 60);
    ASSERT_GE(buffer->nHeight, 40);
    // Has to come before the area: it clears the whole buffer and would wipe out the square.
    MAPAREA_DrawBackground();
    // A green-land square at screen (10, 10)-(50, 35).
    tagGAREAOBJ *tile = areaTile({3}, {{{10, 10, 0}, {50, 10, 0}, {50, 35, 0}, {10, 35, 0}}});
    tagGCOLLECTSORT cs{};
    cs.pstAreas = collect_.build({{{{0}}}});
    setCollect(cs);
    MAPAREA_DrawAreaTile(nullptr, tile, 1);
    auto pixel = [buffer](int32_t x, int32_t y) {
        // The pitch is in bytes, so the row offset is added to the byte pointer before the cast; x
        // then counts 16-bit pixels.
        return reinterpret_cast<const uint16_t *>(buffer->pPixels + static_cast<size_t>(y) * buffer->nPitch)[x];
    };
    const uint16_t area = rgb565(expect(3, 0, false, 10));
    const uint16_t ground = rgb565(expect(GMAPAREA_BACK_DETAIL, 0, false, 10));
    // Checked after packing, since two theme colours may differ and still share a 16-bit value.
    ASSERT_NE(area, ground);
    // The probes stay at least two pixels away from the outline, inside and outside, so the
    // one-pixel edge in the fill colour does not decide the result.
    EXPECT_EQ(pixel(30, 20), area);
    EXPECT_EQ(pixel(12, 12), area);
    EXPECT_EQ(pixel(48, 33), area);
    EXPECT_EQ(pixel(55, 20), ground);
    EXPECT_EQ(pixel(30, 38), ground);
    EXPECT_EQ(pixel(5, 5), ground);
    // The sink is taken out before the backend shuts down, so that no later draw is passed to a
    // backend that has ended.
    navi::test::setGgiSinks(nullptr, nullptr);
    PUB_DeInitialize();
}

}  // namespace

// The map scene's conversions for the two-point items: map (x, y) lies on the
// screen at (x - 11961000, 57701000 - y); drawing units are (ref x - x,
// y - ref y) around the reference point (11961500, 57700600).
extern "C" int32_t pub_ConvertCoord(void *mapObj, int32_t kind, int32_t *mapX, int32_t *mapY, float *sx, float *sy)
{
    // Recorded before the arguments are checked, so refused calls show up in the call list too.
    navi::fake::record("pub_ConvertCoord", {navi::fake::argPtr(mapObj), navi::fake::arg(kind)});
    if (mapObj == nullptr || mapX == nullptr || mapY == nullptr || sx == nullptr || sy == nullptr) {
        return -1;
    }
    // Kind 1 goes from map to screen and leaves the map values as they are.
    if (kind == 1) {
        *sx = static_cast<float>(*mapX - 11961000);
        *sy = static_cast<float>(57701000 - *mapY);
        return 0;
    }
    // Kind 3 is not the plain reverse of kind 1: it writes drawing units relative to the reference
    // point into mapX and mapY, not map coordinates. The screen values lose their fraction first,
    // so 381.9 counts as 381.
    if (kind == 3) {
        *mapX = 11961500 - (static_cast<int32_t>(*sx) + 11961000);
        *mapY = (57701000 - static_cast<int32_t>(*sy)) - 57700600;
        return 0;
    }
    // Other kinds are refused and leave the outputs untouched.
    return -1;
}
