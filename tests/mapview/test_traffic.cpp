// The traffic layers with the traffic stand-ins: city traffic lines on
// fixture tiles (recorded calls and software pixels), route traffic per view
// type, event icons through the filter, TMC marks, incident and board icons
// with their hit tests, and the board picture under the panel arbitration.
//
// Expected colours and widths come from the theme writer's style table,
// picture ids from the traffic tables of the map view's design and picture
// sizes from the sample picture package; none from the drawers.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "Engine/frame/config/gparam.h"
#include "Engine/graphics/ggi/ggi.h"
#include "Engine/graphics/soft/pub_soft.h"
#include "Engine/map/module/mapinfo.h"
#include "Engine/map/view/mapdata.h"
#include "Engine/map/view/mappalette.h"
#include "Engine/map/view/mappub.h"
#include "Engine/map/view/maptfb.h"
#include "Engine/map/view/maptir.h"
#include "Engine/map/view/maptmc.h"
#include "Engine/map/view/mapview.h"
#include "tests/fakes/fake_modules.h"
#include "tests/fakes/fake_recorder.h"
#include "tests/mapview/mapview_harness.h"
#include "tools/gresource/gresourcewriter.h"
#include "tools/theme/themewriter.h"
// C declarations of the module functions defined below.
#include "mek_forward_targets.h"

namespace tw = navi::themewriter;
using navi::test::GgiDraw;

/* ---- The traffic services and guidance as this suite scripts them --------------------------- */

namespace {
// The fake hands out a raw pointer into this vector, so a test fills it before the draw call and
// leaves it alone while the call runs.
std::vector<tagGTRAFEVENT> s_events;
std::vector<int32_t> s_filter;
int32_t s_onRoute = 0;
std::vector<tagGSTATICROAD> s_roads;
// Runs during static initialisation, so the hook is in place before the first test. A test that
// calls navi::fake::reset() in a loop loses its scripted events, filter, flag and roads and has to
// assign them again before the next draw.
const bool s_reset = navi::fake::onReset([] {
    s_events.clear();
    s_filter.clear();
    s_onRoute = 0;
    s_roads.clear();
});
}  // namespace

// The traffic module's options (the configuration reads G_TMC_ON back from it).
namespace {
std::map<int32_t, int32_t> s_trafOptions;
// G_TMC_ON ends up in this map, so after a reset it reads 0 again. That is why the loops below set
// the switch anew after each navi::fake::reset().
const bool s_optionsReset = navi::fake::onReset([] { s_trafOptions.clear(); });
}  // namespace
int32_t traf_SetParam(int32_t option, int32_t value)
{
    s_trafOptions[option] = value;
    return 0;
}
int32_t traf_GetParam(int32_t option)
{
    // Looks up with find instead of the index operator, so reading an option that was never set
    // returns 0 without adding an entry.
    auto it = s_trafOptions.find(option);
    return it == s_trafOptions.end() ? 0 : it->second;
}

int32_t traf_GetEventInfo(void *events, int32_t *count)
{
    navi::fake::record("traf_GetEventInfo", {});
    *static_cast<tagGTRAFEVENT **>(events) = s_events.empty() ? nullptr : s_events.data();
    *count = static_cast<int32_t>(s_events.size());
    // An empty script gives a non-zero result together with a null list and a count of 0, while
    // one or more events give 0.
    return s_events.empty() ? 0x0FFFFFFF : 0;
}

// Answers 0 even with no filter scripted. The on-route flag is delivered independently of the
// codes, which makes the combination of no filter and route only possible in the filter test.
int32_t TMC_GetFilterEventInfo(const int32_t **codes, int32_t *count, int32_t *onRoute)
{
    *codes = s_filter.empty() ? nullptr : s_filter.data();
    *count = static_cast<int32_t>(s_filter.size());
    *onRoute = s_onRoute;
    return 0;
}

// The number of roads is the return value, not an output argument, and an empty list gives a null
// pointer and 0. The recorded call lets the filter test count how often a draw asks for the list.
int32_t guide_GetStaticRoadList(void *, void *list)
{
    navi::fake::record("guide_GetStaticRoadList", {});
    *static_cast<tagGSTATICROAD **>(list) = s_roads.empty() ? nullptr : s_roads.data();
    return static_cast<int32_t>(s_roads.size());
}

namespace {

// The bitmaps drawn, in order.
std::vector<navi::test::DrawnBitmap> bitmapsOf(int32_t id)
{
    // The matches are copied out, so the result keeps its size when the draw log is cleared or
    // grows later. Records without a bitmap are passed over before the id is read.
    std::vector<navi::test::DrawnBitmap> out;
    for (const auto &b : navi::test::drawnBitmaps()) {
        if (b.bitmap != nullptr && b.bitmap->nID == id) {
            out.push_back(b);
        }
    }
    return out;
}

tw::Rgba rgbaOf(const tagGRGBA &c) { return tw::Rgba{c.r, c.g, c.b, c.a}; }
// City line colours are compared with full alpha whatever the table holds, so the expected value
// passes through here. Route line colours are compared with the table's own alpha and must not.
tw::Rgba opaque(tw::Rgba c)
{
    c.a = 255;
    return c;
}
// This and widthOf fix the same first two lookup arguments, so expected colours and widths come
// from the same style set.
tw::Rgba colourOf(int32_t key, int32_t slot, int32_t level) { return tw::styledColour(0, false, key, slot, level); }
// The byte index depends on the kind of entry: city state entries have the line width in byte 0
// and the border in byte 1, while for unstyled city lines the road entries give the line in byte 2
// and the border in byte 3.
int32_t widthOf(int32_t key, int32_t byteIndex, int32_t level)
{
    return tw::styledWidth(0, false, key, byteIndex, level);
}
// Drops the low bits without rounding. For example (255, 128, 0) gives 31 << 11, 32 << 5 and 0,
// which together make 0xFC00.
uint16_t rgb565(tw::Rgba c) { return static_cast<uint16_t>(((c.r >> 3) << 11) | ((c.g >> 2) << 5) | (c.b >> 3)); }

// Palette entries of the states (the design's table), and the road entry of a class.
int32_t cityEntry(int32_t state) { return state == 1 ? 248 : (state <= 3 ? 247 : 246); }
// State 7 is tested first, then 1, then 2 and 3, and the rest falls to 250. State 6 would also
// come out as 250 here, but the drawer keeps the previous style for it, so an expected list has to
// name the earlier state instead.
int32_t routeEntry(int32_t state) { return state == 7 ? 253 : (state == 1 ? 252 : (state <= 3 ? 251 : 250)); }
// Class 5 gives entry 10, and the classes 1 to 40 searched below cover entries 6 to 45.
int32_t roadEntry(int32_t cls) { return cls + 5; }

// Fixture that owns all the storage the traffic drawers reach through raw pointers. A city test
// builds objects with line(), wires them up with cityTile(), runs drawCity() and reads the
// recorded calls back with polylines(). Icon tests place items with mapAt() and compare the drawn
// bitmaps with the sizes from packaged().
class TrafficTest : public navi::test::MapViewTest {
protected:
    void SetUp() override
    {
        MapViewTest::SetUp();
        // A fatal assertion in SetUp keeps the test body from running, so no test draws with a
        // module that failed to come up.
        ASSERT_EQ(MAPPUB_Create(), 1);
        ASSERT_EQ(MAPDATA_Create(), 1);
        ASSERT_EQ(MAPPALETTE_Create(), 1);
        const std::vector<uint8_t> image = tw::encode(tw::buildThemes({true, false}));
        ASSERT_EQ(THEME_LoadImage(image.data(), image.size(), 0, 0), GTHEME_OK);
        // Several tests rely on this default without setting a level themselves. The route style
        // test, for one, looks up its expected widths with its own constant 10, which has to agree
        // with this line.
        g_pstViewData->lScaleLevel = 10;
        g_pstViewData->eCurViewType = GMAPVIEW_TYPE_MAIN;
        std::memset(&g_stCurMapObjattr, 0, sizeof(g_stCurMapObjattr));
        // The main map object: 400 x 300, one pixel per 10 map units.
        s_object = new int32_t(0);   // the scene fake frees its objects at reset
        navi::test::SceneObject o;
        o.width = 400;
        o.height = 300;
        // The object's address is the key under which the scene fake finds its size and centre,
        // and mapAt() reads the same record.
        navi::test::SceneFake::get().objects[object()] = o;
        g_pstViewData->apMapObj[GMAPVIEW_TYPE_MAIN] = object();
        setParam(G_TMC_ON, 1);
        // The value is a set of bits, and 7 turns on all three layers tested here: 1 is city
        // traffic, 2 is route traffic and 4 is the event icons.
        setParam(G_TMC_SHOW, 7);
        setParam(G_MAP_SHOW_TRAFFIC_EVENTS, 1);
        setParam(G_MAP_CITY_TRAFFIC, 0);
        setParam(G_TMC_CITY_TRAFFIC_STYLE, 0);
        loadPictures();
    }
    void TearDown() override
    {
        // The tests pass lists held in their own local variables, which are gone by the time this
        // runs. Emptying each slot keeps a list from being carried into the next test.
        for (int32_t s = 0; s < GMAPTMC_ROUTE_SLOTS; ++s) {
            MAPTMC_SetRouteTraffic(s, nullptr, 0);
        }
        // The scene fake's objects are not the per-view data's to release.
        for (void *&slot : g_pstViewData->apMapObj) {
            slot = nullptr;
        }
        // Comes last, so the route slots and the object slots are already empty when the base
        // class takes the view down.
        MapViewTest::TearDown();
    }

    // Every picture of the sample package, at the package's sizes and layout records.
    void loadPictures()
    {
        // The package is built on the first call of a test, and later calls only register the same
        // bitmaps again after a reset. The entries are not rebuilt, so a change a test makes in
        // bitmaps_ lasts until that test ends.
        if (!package_.pictures.empty()) {
            for (auto &[id, b] : bitmaps_) {
                navi::fake::setBitmap(id, &b);
            }
            return;
        }
        package_ = gresource::SamplePackage();
        for (const gresource::Picture &p : package_.pictures) {
            tagGBITMAP b;
            std::memset(&b, 0, sizeof(b));
            b.nID = p.id;
            b.nWidth = p.width;
            b.nHeight = p.height;
            auto &rects = rects_[p.id];
            for (const gresource::Rect &r : p.rects) {
                rects.push_back({r.left, r.top, r.right, r.bottom});
            }
            bitmaps_[p.id] = b;
        }
        // A second pass, because the rectangle pointers may be taken only once the lists have
        // stopped growing. The addresses of the map entries themselves stay valid, since std::map
        // does not move its nodes on insertion.
        for (auto &[id, b] : bitmaps_) {
            // A picture without layout records keeps the null pointer and zero count from the
            // memset above.
            if (!rects_[id].empty()) {
                b.pstRect = rects_[id].data();
                b.nRectCount = static_cast<int32_t>(rects_[id].size());
            }
            navi::fake::setBitmap(id, &b);
        }
    }
    // Returns a pointer into package_, or null for an id the package lacks, so callers assert on
    // the result before they read a size.
    const gresource::Picture *packaged(int32_t id) const
    {
        for (const auto &p : package_.pictures) {
            if (p.id == id) {
                return &p;
            }
        }
        return nullptr;
    }

    static void *object() { return s_object; }
    // Serves as an identity: the suite passes the address around and compares results by it, but
    // does not read the integer behind it.
    static inline void *s_object = nullptr;
    static tagGMAPVIEWFRAME &frame() { return g_pstViewData->stFrame; }
    // The map point that lands on screen pixel (x, y) of the main object.
    static tagGPOINT mapAt(int32_t x, int32_t y)
    {
        const navi::test::SceneObject &o = navi::test::SceneFake::get().objects[object()];
        // Map y grows upwards while screen y grows downwards, hence the minus sign. On the 400 x
        // 300 object, pixel (100, 80) becomes centerX - 1000 and centerY + 700. A pixel outside
        // the object, such as x = -20, is computed the same way and gives an off-screen point.
        return {o.centerX + (x - o.width / 2) * 10, o.centerY - (y - o.height / 2) * 10, 0};
    }

    // City traffic tiles: one tile of objects, its collection one group per
    // object (each group one subgroup) unless groups are given.
    void cityTile(std::vector<tagGTRAFLINEOBJ> objs, std::vector<std::vector<std::vector<uint16_t>>> groups = {},
                  uint8_t levelByte = 0)
    {
        // The arguments are moved into members first and pointers are taken from the members
        // afterwards, because the tile is drawn after this helper has returned.
        objs_ = std::move(objs);
        // Three objects without groups become {{{0}}, {{1}}, {{2}}}, that is three groups of one
        // subgroup each with a single index into the object array.
        if (groups.empty()) {
            for (size_t i = 0; i < objs_.size(); ++i) {
                groups.push_back({{static_cast<uint16_t>(i)}});
            }
        }
        indices_ = std::move(groups);
        // The outer vector gets its final size at once, so the inner vectors stay where they are
        // while they are filled.
        secs_.assign(indices_.size(), {});
        pris_.clear();
        for (size_t g = 0; g < indices_.size(); ++g) {
            for (auto &list : indices_[g]) {
                secs_[g].push_back({static_cast<int32_t>(list.size()), list.data()});
            }
        }
        // Runs only after every inner list of secs_ is complete. Taking s.data() while entries
        // were still being pushed could leave a dangling pointer after a reallocation.
        for (auto &s : secs_) {
            pris_.push_back({static_cast<int32_t>(s.size()), s.data()});
        }
        collection_ = {0, static_cast<int32_t>(pris_.size()), pris_.data()};
        collectTiles_ = {1, &collection_};
        tagGCOLLECTSORT sort{};
        sort.pstTraffic = &collectTiles_;
        // Overwrites the start of the frame's collection table with the whole structure. The other
        // members of sort are zero, so traffic is the only collection the frame has afterwards.
        std::memcpy(frame().apCollect, &sort, sizeof(sort));
        tile_ = {};
        // The byte holds the level plus one: 13 makes the tile draw at level 12, and 0 leaves the
        // view's own level in force.
        tile_.stMeshKey.u8Rev = levelByte;
        // Comes back as the tile origin (1000, 2000) in the map object attributes of the recorded
        // draws.
        tile_.stRefPoint = {1000, 2000, 0};
        tile_.nObjCount = static_cast<int32_t>(objs_.size());
        tile_.pstObjs = objs_.data();
    }
    void drawCity()
    {
        // Both logs are emptied first, so the counts and indices a test checks belong to this one
        // draw even when it draws repeatedly.
        navi::test::ggiDraws().clear();
        navi::test::ggiMapObjAttrs().clear();
        MAPTMC_DrawCityTMCTile(&tile_, 1);
    }
    tagGTRAFLINEOBJ line(uint8_t cls, int32_t state, std::vector<tagGPOINT> pts = {{10, 10, 0}, {60, 10, 0}})
    {
        // The object points at the inner vector's buffer. When shapes_ grows, the inner vectors
        // are moved and keep their buffers, so pointers given out by earlier calls stay valid.
        shapes_.push_back(std::move(pts));
        tagGTRAFLINEOBJ o{};
        o.u8Class = cls;
        o.nState = state;
        o.nPointCount = static_cast<int32_t>(shapes_.back().size());
        o.pstPoints = shapes_.back().data();
        return o;
    }

    // Keeps the order of the calls, which the tests use to tell the border pass from the line
    // pass, and drops other recorded graphics calls.
    static std::vector<GgiDraw> polylines()
    {
        std::vector<GgiDraw> out;
        for (const GgiDraw &d : navi::test::ggiDraws()) {
            if (d.name == "GGI_DrawPolylines") {
                out.push_back(d);
            }
        }
        return out;
    }

    // These members must live as long as the test, since collections, tiles and bitmaps refer to
    // each other by address. Replacing the contents of one without running cityTile() or
    // loadPictures() again can leave the others pointing at freed memory.
    gresource::Package package_;
    std::map<int32_t, tagGBITMAP> bitmaps_;
    std::map<int32_t, std::vector<tagGRECT>> rects_;
    std::vector<std::vector<tagGPOINT>> shapes_ = {};
    std::vector<tagGTRAFLINEOBJ> objs_;
    std::vector<std::vector<std::vector<uint16_t>>> indices_;
    std::vector<std::vector<tagGCOLLECTSEC>> secs_;
    std::vector<tagGCOLLECTPRI> pris_;
    tagGCOLLECTION collection_{};
    tagGCOLLECTTILES collectTiles_{};
    tagGTRAFTILE tile_{};
};

/* ---- City traffic ------------------------------------------------------------------------ */

// A road class whose road widths (bytes 2 and 3 of its entry) are both drawn at a level.
int32_t classWithRoadWidths(int32_t level)
{
    // Takes the first class that fits. If none does, the result is -1 and the caller's ASSERT_GT
    // on the class stops the test instead of comparing widths of zero.
    for (int32_t cls = 1; cls <= 40; ++cls) {
        if (widthOf(roadEntry(cls), 2, level) > 0 && widthOf(roadEntry(cls), 3, level) > 0) {
            return cls;
        }
    }
    return -1;
}

// Draws one line each in states 1, 3 and 5, which use entries 248, 247 and 246, and checks both
// passes for every setting and level in the table. Only the widths depend on whether the setting
// styles the lines.
TEST_F(TrafficTest, CityLinesTakeTheirStateStyleWhereTheSettingStylesThem)
{
    // (city traffic setting, level): styled with the state entry's widths, or
    // with the road's own (bytes 3 border, 2 line).
    struct Case {
        int32_t city;
        int32_t level;
        bool styled;
    };
    // The levels sit on both sides of each threshold: setting 0 styles from level 9, so 8 is
    // plain, and setting 1 styles from level 5, so 4 is plain.
    const Case cases[] = {{0, 9, true}, {0, 14, true}, {0, 8, false}, {0, 5, false},
                          {1, 5, true}, {1, 12, true}, {1, 4, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "city " << c.city << " level " << c.level);
        navi::fake::reset();
        loadPictures();
        setParam(G_TMC_ON, 1);
        setParam(G_MAP_CITY_TRAFFIC, c.city);
        g_pstViewData->lScaleLevel = c.level;
        // Styled widths come from the state entry, so the class matters little there and 5 will
        // do. Unstyled lines need a class whose border and line widths are both above zero at this
        // level, or the six calls expected below would not come.
        const int32_t cls = c.styled ? 5 : classWithRoadWidths(c.level);
        ASSERT_GT(cls, 0);
        cityTile({line(static_cast<uint8_t>(cls), 1), line(static_cast<uint8_t>(cls), 3),
                  line(static_cast<uint8_t>(cls), 5)});
        drawCity();
        const auto draws = polylines();
        ASSERT_EQ(draws.size(), 6u);   // border pass over the three groups, then the line pass
        const int32_t states[] = {1, 3, 5};
        for (int32_t k = 0; k < 3; ++k) {
            const int32_t entry = cityEntry(states[k]);
            // Calls 0 to 2 are the borders and 3 to 5 the lines, each in the order of the groups,
            // so index k and index 3 + k belong to the same state.
            const GgiDraw &border = draws[k];
            const GgiDraw &fill = draws[3 + k];
            EXPECT_EQ(border.attr.stLine.bBorder, 1);
            EXPECT_EQ(fill.attr.stLine.bBorder, 0);
            EXPECT_EQ(border.attr.stLine.nWidth,
                      c.styled ? widthOf(entry, 1, c.level) : widthOf(roadEntry(cls), 3, c.level));
            EXPECT_EQ(fill.attr.stLine.nWidth,
                      c.styled ? widthOf(entry, 0, c.level) : widthOf(roadEntry(cls), 2, c.level));
            // The colours are those of the state entry in both cases, also where the widths are
            // the road's own.
            EXPECT_EQ(rgbaOf(border.attr.stLine.stColor), opaque(colourOf(entry, 1, c.level)));
            EXPECT_EQ(rgbaOf(fill.attr.stLine.stColor), opaque(colourOf(entry, 0, c.level)));
            ASSERT_NE(fill.attr.stLine.pstTexture, nullptr);
            EXPECT_EQ(fill.attr.stLine.pstTexture->nID, 0x29010001);
        }
    }
}

TEST_F(TrafficTest, AStyledRoadNoWiderThanTheLimitGetsNoLine)
{
    // Level 10 with setting 0: a road whose level-0 width equals the limit is
    // left out, one a pixel wider is drawn.
    const int32_t level = 10;
    int32_t narrow = -1;
    int32_t wide = -1;
    // Searches the style table for two classes of different width instead of naming them, so the
    // test follows changes in the table. The break leaves only the inner loop, and the wide < 0
    // condition then ends the outer one.
    for (int32_t a = 1; a <= 13 && wide < 0; ++a) {
        for (int32_t b = 1; b <= 13; ++b) {
            if (widthOf(roadEntry(b), 0, level) > widthOf(roadEntry(a), 0, level)) {
                narrow = a;
                wide = b;
                break;
            }
        }
    }
    ASSERT_GT(wide, 0);
    // Setting the limit to exactly the narrow road's width checks that equality already excludes a
    // road.
    setParam(G_TMC_CITY_TRAFFIC_STYLE, widthOf(roadEntry(narrow), 0, level));
    // The two lines start at x = 1 and x = 2, so the first point of a recorded line tells which
    // road it came from.
    cityTile({line(static_cast<uint8_t>(narrow), 4, {{1, 5, 0}, {9, 5, 0}}),
              line(static_cast<uint8_t>(wide), 4, {{2, 7, 0}, {8, 7, 0}})});
    drawCity();
    const auto draws = polylines();
    ASSERT_EQ(draws.size(), 2u);   // the wide road's border and line
    for (const GgiDraw &d : draws) {
        ASSERT_EQ(d.lines.size(), 1u);
        EXPECT_EQ(d.lines[0].points[0].x, 2);
    }
}

TEST_F(TrafficTest, EachSubgroupIsOnePolylineCallAndTheTileOverridesTheLevel)
{
    // One group (state 2) of two subgroups of 2 and 1 lines; level byte 13 -> level 12.
    cityTile({line(5, 2), line(5, 2), line(5, 2, {{1, 1, 0}, {2, 2, 0}, {3, 3, 0}})}, {{{0, 1}, {2}}}, 13);
    g_pstViewData->lScaleLevel = 7;   // not styled at 7, styled at 12
    drawCity();
    const auto draws = polylines();
    // Two subgroups times two passes: calls 0 and 1 are the borders, 2 and 3 the lines. The second
    // subgroup holds index 2, the object with three points, so it shows up in call 1.
    ASSERT_EQ(draws.size(), 4u);
    EXPECT_EQ(draws[0].lines.size(), 2u);
    EXPECT_EQ(draws[1].lines.size(), 1u);
    EXPECT_EQ(draws[1].lines[0].points.size(), 3u);
    // Entry 247 is the one for state 2, and the width is looked up at the tile's level 12, not at
    // the view's level 7.
    EXPECT_EQ(draws[2].attr.stLine.nWidth, widthOf(247, 0, 12));
    EXPECT_EQ(draws[0].mapObjAttr.nMode, 1);
    EXPECT_EQ(draws[0].mapObjAttr.bTile, 1);
    EXPECT_EQ(draws[0].mapObjAttr.nScaleLevel, 12);
    EXPECT_EQ(draws[0].mapObjAttr.nTileOriginX, 1000);
    EXPECT_EQ(draws[0].mapObjAttr.nTileOriginY, 2000);
    // Restored and switched off afterwards.
    EXPECT_EQ(g_pstViewData->lScaleLevel, 7);
    ASSERT_FALSE(navi::test::ggiMapObjAttrs().empty());
    EXPECT_EQ(navi::test::ggiMapObjAttrs().back().nMode, 0);
}

TEST_F(TrafficTest, CityTrafficNeedsTheSwitchesAndTheCollection)
{
    cityTile({line(5, 1)});
    struct Case {
        int32_t on;
        int32_t show;
        bool collection;
        bool drawn;
    };
    // One row draws and each of the others breaks one condition. G_TMC_SHOW is 1 in the drawn row
    // and 6 in the third, which shows that bit 1 alone decides for city traffic.
    const Case cases[] = {{1, 1, true, true}, {0, 7, true, false}, {1, 6, true, false}, {1, 7, false, false}};
    for (const Case &c : cases) {
        setParam(G_TMC_ON, c.on);
        setParam(G_TMC_SHOW, c.show);
        tagGCOLLECTSORT sort{};
        sort.pstTraffic = c.collection ? &collectTiles_ : nullptr;
        std::memcpy(frame().apCollect, &sort, sizeof(sort));
        drawCity();
        EXPECT_EQ(polylines().empty(), !c.drawn) << c.on << " " << c.show << " " << c.collection;
    }
    // A state without a city entry (7) is not drawn.
    setParam(G_TMC_ON, 1);
    setParam(G_TMC_SHOW, 1);
    // The last row above left the traffic collection null. cityTile() sets it again, so an empty
    // result here is due to state 7 and not to the collection.
    cityTile({line(5, 7)});
    drawCity();
    EXPECT_TRUE(polylines().empty());
}

// A non-zero place means that the painter draws the layer. Settings 0 and 1 both place it from
// level 5 on; at setting 0, levels 5 to 8 are therefore drawn, but with the road's own widths.
TEST_F(TrafficTest, ThePainterPlacesCityTrafficOnlyByItsTable)
{
    // The placement table holds for every setting, 2 included (never drawn).
    for (int32_t level = 0; level < 15; ++level) {
        for (int32_t city = 0; city <= 2; ++city) {
            const int32_t place = MAPVIEW_CityTrafficPlace(level, city);
            const bool drawn = (city == 0 && level >= 5) || (city == 1 && level >= 5);
            EXPECT_EQ(place != 0, drawn) << level << " " << city;
        }
    }
}

TEST_F(TrafficTest, CityLinesCarryTheirStateColoursInTheSoftwareFrame)
{
    tagGGIPARAM param{};
    ASSERT_EQ(PUB_Initialize(&param), 0);
    // Without antialiasing the pixels on a line carry the exact 565 colour, so they can be
    // compared for equality.
    PUB_SetAntialias(0);
    std::vector<uint16_t> pixels(80 * 48, 0);
    tagGBITMAP target;
    GGI_DescribeRGB565(&target, pixels.data(), 80, 48);
    g_pstViewData->pstFrameBuffer = &target;
    // Sends the polyline calls on to the software line drawer, so the same draw that is otherwise
    // only recorded now fills the pixel buffer.
    navi::test::setGgiSinks(nullptr, LINE_DrawPolylines);
    const int32_t level = 12;
    g_pstViewData->lScaleLevel = level;
    cityTile({line(5, 1, {{5, 8, 0}, {75, 8, 0}}), line(5, 3, {{5, 24, 0}, {75, 24, 0}}),
              line(5, 5, {{5, 40, 0}, {75, 40, 0}})});
    drawCity();
    const uint16_t freeFlow = rgb565(colourOf(248, 0, level));
    const uint16_t slow = rgb565(colourOf(247, 0, level));
    const uint16_t jam = rgb565(colourOf(246, 0, level));
    // If neighbouring states shared a 565 colour, the pixel checks below could pass with the
    // states mixed up.
    ASSERT_NE(freeFlow, slow);
    ASSERT_NE(slow, jam);
    // The index is row * 80 + column, so row 24 at x = 40 is pixel 1960. The three columns lie
    // inside the lines, which run from x = 5 to 75, and on the centre row the line pass has
    // painted over the border.
    for (int32_t x : {10, 40, 70}) {
        EXPECT_EQ(pixels[8 * 80 + x], freeFlow) << x;
        EXPECT_EQ(pixels[24 * 80 + x], slow) << x;
        EXPECT_EQ(pixels[40 * 80 + x], jam) << x;
    }
    EXPECT_EQ(pixels[16 * 80 + 40], 0);   // between the lines
    // Unhooks the software drawer before it is shut down and before the local pixel buffer goes
    // out of scope.
    navi::test::setGgiSinks(nullptr, nullptr);
    PUB_DeInitialize();
}

/* ---- Route traffic ------------------------------------------------------------------------ */

TEST_F(TrafficTest, RouteTrafficDrawsTheListOfTheViewType)
{
    // The lists start at x = 1, 3 and 5, so the first recorded x tells which slot was drawn.
    std::vector<tagGPOINT> pts[3] = {{{1, 1, 0}, {2, 2, 0}}, {{3, 3, 0}, {4, 4, 0}}, {{5, 5, 0}, {6, 6, 0}}};
    tagGROUTETRAFITEM items[3] = {};
    for (int32_t s = 0; s < 3; ++s) {
        items[s] = {GROUTETRAF_FLAG_TRAFFIC, {}, 2, 1, pts[s].data()};
        ASSERT_EQ(MAPTMC_SetRouteTraffic(s, &items[s], 1), 0);
    }
    // Slot 3 is one past the last valid slot and is refused with 1, whereas the three valid slots
    // return 0.
    EXPECT_EQ(MAPTMC_SetRouteTraffic(3, items, 1), 1);
    // View type -> first x of the list drawn (0: nothing).
    const std::map<int32_t, int32_t> expected = {{0, 1}, {1, 1}, {4, 1}, {5, 1}, {6, 1}, {3, 3}, {8, 5}};
    // Types 0, 1, 4, 5 and 6 share the first slot, type 3 uses the second and type 8 the third.
    // The types up to 14 that the table leaves out must draw nothing, even though all three slots
    // are filled.
    for (int32_t type = 0; type <= 14; ++type) {
        navi::test::ggiDraws().clear();
        MAPTMC_DrawRouteTraffic(type);
        const auto draws = polylines();
        auto it = expected.find(type);
        if (it == expected.end()) {
            EXPECT_TRUE(draws.empty()) << type;
            continue;
        }
        ASSERT_EQ(draws.size(), 1u) << type;
        EXPECT_EQ(draws[0].lines[0].points[0].x, it->second) << type;
        ASSERT_NE(draws[0].attr.stLine.pstTexture, nullptr);
        EXPECT_EQ(draws[0].attr.stLine.pstTexture->nID, 0x29030003);
    }
    // Bit value 2 of G_TMC_SHOW off: nothing.
    setParam(G_TMC_SHOW, 5);
    navi::test::ggiDraws().clear();
    MAPTMC_DrawRouteTraffic(0);
    EXPECT_TRUE(polylines().empty());
}

TEST_F(TrafficTest, RouteItemsTakeTheirStateEntryOrKeepThePreviousStyle)
{
    const int32_t level = 10;
    std::vector<tagGPOINT> pts = {{1, 1, 0}, {9, 9, 0}};
    // state 6 first (no entry, width 0: not drawn), then 4, 6 (keeps 4's), no
    // traffic flag (skipped), 7, 1, 2.
    std::vector<tagGROUTETRAFITEM> items = {
        {GROUTETRAF_FLAG_TRAFFIC, {}, 2, 6, pts.data()}, {GROUTETRAF_FLAG_TRAFFIC, {}, 2, 4, pts.data()},
        {GROUTETRAF_FLAG_TRAFFIC, {}, 2, 6, pts.data()}, {0, {}, 2, 1, pts.data()},
        {GROUTETRAF_FLAG_TRAFFIC, {}, 2, 7, pts.data()}, {GROUTETRAF_FLAG_TRAFFIC, {}, 2, 1, pts.data()},
        {GROUTETRAF_FLAG_TRAFFIC, {}, 2, 2, pts.data()},
    };
    MAPTMC_SetRouteTraffic(GMAPTMC_ROUTE_MAIN, items.data(), static_cast<int32_t>(items.size()));
    MAPTMC_DrawRouteTraffic(0);
    const auto draws = polylines();
    // In numbers: 250, 250, 253, 252, 251. The second 250 is the state 6 item that kept the style
    // of the state 4 item before it. With the leading state 6 and the item without the flag left
    // out, seven items give five calls.
    const int32_t entries[] = {routeEntry(4), routeEntry(4), routeEntry(7), routeEntry(1), routeEntry(2)};
    ASSERT_EQ(draws.size(), 5u);
    for (size_t i = 0; i < draws.size(); ++i) {
        EXPECT_EQ(draws[i].attr.stLine.nWidth, widthOf(entries[i], 0, level)) << i;
        EXPECT_EQ(rgbaOf(draws[i].attr.stLine.stColor), colourOf(entries[i], 0, level)) << i;
    }
}

/* ---- Event icons ---------------------------------------------------------------------------- */

TEST_F(TrafficTest, EventCodesAndClassesMapToTheirIcons)
{
    // Kind 0 looks an event code up by its value, and 0 or a negative code gives no icon. Kind 1
    // takes a class from 1 to 7 and adds it to 0x04050000, so 7 gives 0x04050007 and 8 gives 0.
    // Kind 2 gives 0 even for a code that kind 0 knows.
    struct Case {
        int32_t code;
        int32_t kind;
        int32_t icon;
    };
    const Case cases[] = {
        {0x240E01, 0, 0x13010002}, {0x240E00, 0, 0},          {0x210901, 0, 0x13010003}, {0x2108FF, 0, 0x11090001},
        {0x23FFFF, 0, 0x13010001}, {0x240C00, 0, 0x26020001}, {0x2719FF, 0, 0x1D140001}, {0x290200, 0, 0x28010001},
        {0x271A00, 0, 0x1D150001}, {0, 0, 0},                 {-0x240E01, 0, 0},         {1, 1, 0x04050001},
        {7, 1, 0x04050007},        {8, 1, 0},                 {0, 1, 0},                 {0x240E01, 2, 0},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(MAPTMC_GetEventIconID(c.code, c.kind), c.icon) << std::hex << c.code << " kind " << c.kind;
        if (c.icon != 0) {
            EXPECT_NE(packaged(c.icon), nullptr) << std::hex << c.icon << " is in the sample package";
        }
    }
}

TEST_F(TrafficTest, TheSamplePackageWritesWithTheTrafficPictures)
{
    // Every id once (a repeated id makes the writer refuse the package), and
    // the incident, board and class pictures the drawers need.
    std::string error;
    // An empty result means that the writer refused the package, and the error text then says why.
    EXPECT_FALSE(gresource::Write(package_, &error).empty()) << error;
    for (int32_t id : {0x2D010001, 0x2D010006, 0x2C010001, 0x2C010003, 0x04050001, 0x04050007,
                       gresource::kSampleTrafficBoardPicture}) {
        EXPECT_NE(packaged(id), nullptr) << std::hex << id;
    }
}

TEST_F(TrafficTest, EventIconsAreCentredOnTheirScreenPointFromLevelSeven)
{
    const tagGPOINT at = mapAt(100, 80);
    // Both events stand on the same point, so the count of drawn bitmaps shows that the code
    // without an icon adds nothing.
    s_events = {{0x240E01, at.x, at.y, {}}, {0x240E00, at.x, at.y, {}}};
    g_pstViewData->lScaleLevel = 6;
    MAPTMC_DrawTMCEvent(object());
    EXPECT_TRUE(navi::test::drawnBitmaps().empty());
    g_pstViewData->lScaleLevel = 7;
    MAPTMC_DrawTMCEvent(object());
    const auto drawn = bitmapsOf(0x13010002);
    ASSERT_EQ(drawn.size(), 1u);
    ASSERT_EQ(navi::test::drawnBitmaps().size(), 1u);   // 0x240E00 has no icon
    const gresource::Picture *p = packaged(0x13010002);
    ASSERT_NE(p, nullptr);
    // The half width is an integer division, so for an odd width the icon would start half a pixel
    // right of true centre.
    EXPECT_FLOAT_EQ(drawn[0].dst[0].left, 100.0f - static_cast<float>(p->width / 2));
    EXPECT_FLOAT_EQ(drawn[0].dst[0].top, 80.0f - static_cast<float>(p->height / 2));
    EXPECT_FLOAT_EQ(drawn[0].dst[0].right - drawn[0].dst[0].left, static_cast<float>(p->width));
    // Each switch off: nothing; all on again: drawn.
    const std::vector<tagGTRAFEVENT> events = s_events;
    // The last two rows are the two sides of bit 4 of G_TMC_SHOW: 3 lacks it and draws nothing,
    // while 4 has only that bit and still draws.
    const std::pair<int32_t, int32_t> switches[] = {{G_TMC_ON, 0}, {G_MAP_SHOW_TRAFFIC_EVENTS, 0}, {G_TMC_SHOW, 3},
                                                    {G_TMC_SHOW, 4}};
    for (const auto &[id, value] : switches) {
        // The reset empties s_events, which is why the list was copied before the loop and is
        // assigned again here.
        navi::fake::reset();
        loadPictures();
        s_events = events;
        setParam(G_TMC_ON, 1);
        setParam(G_MAP_SHOW_TRAFFIC_EVENTS, 1);
        setParam(G_TMC_SHOW, 7);
        // Set last, so that it overrides the switch of the same id that was just turned on.
        setParam(id, value);
        MAPTMC_DrawTMCEvent(object());
        // The value 4 occurs in the last row only and so marks the one case that draws.
        EXPECT_EQ(navi::test::drawnBitmaps().size(), value == 4 ? 1u : 0u) << id << " " << value;
    }
}

TEST_F(TrafficTest, TheFilterAndTheOnRouteFlagChooseTheEvents)
{
    // Events: A (code 0x240E01, road 1), B (0x23FFFF, road 2), C (0x240E01,
    // road 3), D off the screen (0x240E01, road 1).
    auto road = [](uint32_t id) {
        // Layer and mesh are the same for all roads, so two roads differ in the object id alone.
        tagGVAEOBJECTID r{};
        r.u8LayerID = 1;
        r.unMeshID = 77;
        r.unObjectID = id;
        return r;
    };
    const tagGPOINT a = mapAt(50, 50), b = mapAt(150, 50), c = mapAt(250, 50);
    // Event D has the code and the road of event A, so nothing but its screen position can keep it
    // out of the results.
    const tagGPOINT off = mapAt(-20, 50);
    const std::vector<tagGTRAFEVENT> events = {
        {0x240E01, a.x, a.y, road(1)}, {0x23FFFF, b.x, b.y, road(2)}, {0x240E01, c.x, c.y, road(3)},
        {0x240E01, off.x, off.y, road(1)}};
    auto routeRoads = [&](std::vector<uint32_t> ids) {
        std::vector<tagGSTATICROAD> out;
        for (uint32_t id : ids) {
            tagGSTATICROAD r{};
            r.stRoadID = road(id);
            out.push_back(r);
        }
        return out;
    };
    struct Case {
        const char *what;
        std::vector<int32_t> filter;
        int32_t onRoute;
        std::vector<uint32_t> route;
        std::vector<float> xs;   // icon centres drawn, in order
    };
    // In the fifth case the route lists road 2 twice. A matches once and gives 50, B matches twice
    // and gives 150 two times, and C on road 3 drops out. The order 50, 150, 150 also shows that
    // events are walked in the outer loop and roads in the inner one.
    const std::vector<Case> cases = {
        {"no filter, everywhere", {}, 0, {}, {50, 150, 250}},
        {"filter, everywhere", {0x240E01}, 0, {1, 2}, {50, 250}},
        {"filter on the route", {0x240E01}, 1, {1, 2}, {50}},
        {"filter on route without a road list", {0x23FFFF}, 1, {}, {150}},
        {"no filter on the route: once per matching road", {}, 1, {2, 1, 2}, {50, 150, 150}},
        {"no filter, on route flag without roads", {}, 1, {}, {50, 150, 250}},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        navi::fake::reset();
        loadPictures();
        setParam(G_TMC_ON, 1);
        s_events = events;
        s_filter = k.filter;
        s_onRoute = k.onRoute;
        s_roads = routeRoads(k.route);
        MAPTMC_DrawTMCEvent(object());
        std::vector<float> xs;
        for (const auto &d : navi::test::drawnBitmaps()) {
            // Takes the midpoint back from the drawn rectangle. The lists are then compared
            // exactly, which works because the icons have even widths.
            xs.push_back((d.dst[0].left + d.dst[0].right) / 2.0f);
        }
        EXPECT_EQ(xs, k.xs);
        // The road list is fetched once per draw, not once per event, and is not asked for when
        // the flag is off.
        EXPECT_EQ(navi::fake::callCount("guide_GetStaticRoadList"), k.onRoute == 1 ? 1 : 0);
    }
}

/* ---- TMC marks ------------------------------------------------------------------------------ */

TEST_F(TrafficTest, TmcMarksStandOnTheirHotSpotAndOnlyForClassesOneToSeven)
{
    // Mark points carry screen coordinates as float bit patterns in their integer fields: 100.0f
    // is stored as 0x42C80000. Plain integers here would be read as tiny floats. The memcpy copies
    // the bits without breaking the aliasing rules.
    auto bits = [](float f) {
        int32_t b = 0;
        std::memcpy(&b, &f, sizeof(b));
        return b;
    };
    tagGPOINT p1[2] = {{bits(100.0f), bits(120.0f), 0}, {0, 0, 0}};
    tagGPOINT p2[2] = {{bits(200.0f), bits(90.0f), 0}, {0, 0, 0}};
    tagGPOINT p3[2] = {{bits(50.0f), bits(50.0f), 0}, {0, 0, 0}};
    // The second member is the class: 3 is drawn, while 8 and 0 lie just outside the range of 1 to
    // 7.
    tagGTMCMARK marks[3] = {{1, 3, p1}, {1, 8, p2}, {1, 0, p3}};
    MAPTMC_DrawTMCMark(object(), marks, 3);
    const auto &drawn = navi::test::drawnBitmaps();
    ASSERT_EQ(drawn.size(), 1u);
    ASSERT_EQ(drawn[0].bitmap->nID, 0x04050003);
    const gresource::Picture *p = packaged(0x04050003);
    ASSERT_NE(p, nullptr);
    ASSERT_FALSE(p->rects.empty());
    // The left and top of the first layout rectangle give the hot spot inside the picture, so the
    // picture is shifted by that much to put the spot on the mark's point.
    EXPECT_FLOAT_EQ(drawn[0].dst[0].left, 100.0f - static_cast<float>(p->rects[0].left));
    EXPECT_FLOAT_EQ(drawn[0].dst[0].top, 120.0f - static_cast<float>(p->rects[0].top));
    // Without a layout record: the bottom centre.
    navi::fake::reset();
    loadPictures();
    // Must follow loadPictures(), which has just registered the address of this map entry.
    bitmaps_[0x04050003].pstRect = nullptr;
    bitmaps_[0x04050003].nRectCount = 0;
    MAPTMC_DrawTMCMark(object(), marks, 1);
    ASSERT_EQ(navi::test::drawnBitmaps().size(), 1u);
    EXPECT_FLOAT_EQ(navi::test::drawnBitmaps()[0].dst[0].left, 100.0f - static_cast<float>(p->width) / 2.0f);
    EXPECT_FLOAT_EQ(navi::test::drawnBitmaps()[0].dst[0].top, 120.0f - static_cast<float>(p->height));
}

/* ---- Incident and board icons -------------------------------------------------------------- */

TEST_F(TrafficTest, IncidentIconsByTypeAndSubtype)
{
    // (type, subtype) -> picture; an unlisted subtype keeps the one before.
    std::vector<tagGTIRITEM> items;
    // Each type has its own set of three pictures, chosen by subtype. The unlisted subtype 999
    // follows 1055, so it repeats the sixth picture.
    const int32_t pairs[][2] = {{105, 1060}, {105, 1050}, {105, 1055}, {7, 1060}, {7, 1050}, {7, 1055}, {7, 999}};
    for (size_t i = 0; i < std::size(pairs); ++i) {
        tagGTIRITEM it{};
        it.lId = static_cast<int32_t>(i);
        // Gives the centres x = 40, 80 and so on up to 280, all inside the 400 pixel object and
        // each telling which item it belongs to.
        const tagGPOINT at = mapAt(40 + 40 * static_cast<int32_t>(i), 150);
        it.x = at.x;
        it.y = at.y;
        it.lType = pairs[i][0];
        it.lSubType = pairs[i][1];
        items.push_back(it);
    }
    g_stTirParamInfo.nCount = static_cast<int32_t>(items.size());
    g_stTirParamInfo.pstItems = items.data();
    MAPTIR_DrawTIRIcon(object(), nullptr);
    const int32_t expected[] = {0x2D010001, 0x2D010002, 0x2D010003, 0x2D010004, 0x2D010005, 0x2D010006, 0x2D010006};
    const auto &drawn = navi::test::drawnBitmaps();
    ASSERT_EQ(drawn.size(), std::size(expected));
    for (size_t i = 0; i < drawn.size(); ++i) {
        EXPECT_EQ(drawn[i].bitmap->nID, expected[i]) << i;
        EXPECT_FLOAT_EQ((drawn[i].dst[0].left + drawn[i].dst[0].right) / 2.0f, 40.0f + 40.0f * static_cast<float>(i));
    }
    EXPECT_EQ(g_stTirParamInfo.nDrawnCount, 7);
    // Another map object than the main one draws nothing; a missing picture neither.
    navi::fake::reset();
    loadPictures();
    g_stTirParamInfo.nCount = static_cast<int32_t>(items.size());
    g_stTirParamInfo.pstItems = items.data();
    MAPTIR_DrawTIRIcon(reinterpret_cast<void *>(0x9999), nullptr);
    EXPECT_TRUE(navi::test::drawnBitmaps().empty());
    // Taking away one of the six pictures stops the whole draw, the items whose own pictures are
    // still there included, and the drawn count ends at 0.
    navi::fake::setBitmap(0x2D010005, nullptr);
    MAPTIR_DrawTIRIcon(object(), nullptr);
    EXPECT_TRUE(navi::test::drawnBitmaps().empty());
    EXPECT_EQ(g_stTirParamInfo.nDrawnCount, 0);
}

TEST_F(TrafficTest, AnIncidentTapHitsWithinTheRulerOfItsIcon)
{
    tagGTIRITEM item{};
    item.lId = 42;
    const tagGPOINT at = mapAt(200, 150);
    item.x = at.x;
    item.y = at.y;
    item.lType = 105;
    item.lSubType = 1050;
    g_stTirParamInfo.nCount = 1;
    g_stTirParamInfo.pstItems = &item;
    // The draw has to come first, since it records the icons that the hit test then searches.
    MAPTIR_DrawTIRIcon(object(), nullptr);
    ASSERT_EQ(g_stTirParamInfo.nDrawnCount, 1);
    const gresource::Picture *p = packaged(0x2D010002);
    ASSERT_NE(p, nullptr);
    const int32_t left = 200 - p->width / 2;   // the sample icons have even sizes
    ASSERT_EQ(g_pstPub->stState.fMapRateRuler, 20.0f);
    tagGTIRITEM out[GTIR_MAX_DRAWN] = {};
    int32_t count = 0;
    // The ruler of 20 pixels widens the icon on each side, so a tap 20 pixels left of its edge
    // hits and one at 21 misses. A hit returns 0, a miss -1, and a null output argument 1.
    EXPECT_EQ(MAPTIR_GetTirIconInfo(left - 20, 150, out, &count), 0);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(out[0].lId, 42);
    count = 0;
    EXPECT_EQ(MAPTIR_GetTirIconInfo(left - 21, 150, out, &count), -1);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(MAPTIR_GetTirIconInfo(200, 150, nullptr, &count), 1);
    EXPECT_EQ(MAPTIR_GetTirIconInfo(200, 150, out, nullptr), 1);
    // The level limits the hit test as well: the icon drawn before is still recorded, but at level
    // 3 it cannot be hit, and at level 4 it can.
    g_pstViewData->lScaleLevel = 3;
    EXPECT_EQ(MAPTIR_GetTirIconInfo(200, 150, out, &count), -1);
    g_pstViewData->lScaleLevel = 4;
    EXPECT_EQ(MAPTIR_GetTirIconInfo(200, 150, out, &count), 0);
}

TEST_F(TrafficTest, IncidentIconsInTheSkyBandOfAPitchedViewAreLeftOut)
{
    std::vector<tagGTIRITEM> items(2);
    const tagGPOINT high = mapAt(100, 30), low = mapAt(200, 200);
    items[0] = {1, {}, high.x, high.y, 105, 1060};
    items[1] = {2, {}, low.x, low.y, 105, 1060};
    g_stTirParamInfo.nCount = 2;
    g_stTirParamInfo.pstItems = items.data();
    frame().eFrameViewMode = GMAP_VIEWMODE_3D;
    // Row 30 lies above the horizon row 60 and is left out, while row 200 lies below it and stays.
    frame().stObjInfo.nHorizonRow = 60;
    MAPTIR_DrawTIRIcon(object(), nullptr);
    ASSERT_EQ(g_stTirParamInfo.nDrawnCount, 1);
    // The drawn list has no gaps, so the second item takes index 0 when the first is left out.
    EXPECT_EQ(g_stTirParamInfo.astDrawn[0].stItem.lId, 2);
}

TEST_F(TrafficTest, BoardIconsByKindAndTheirHitTest)
{
    // The kinds run against the picture numbers: kind 0 uses picture 3, kind 1 picture 2 and kind
    // 2 picture 1.
    std::vector<tagGTFBLOCATION> boards = {{10, 0, 0, 0}, {11, 0, 0, 1}, {12, 0, 0, 2}, {13, 0, 0, 3}};
    for (size_t i = 0; i < boards.size(); ++i) {
        // Places the boards at x = 60, 140, 220 and 300, so the tap at (140, 100) below lands on
        // the second one, with id 11.
        const tagGPOINT at = mapAt(60 + 80 * static_cast<int32_t>(i), 100);
        boards[i].x = at.x;
        boards[i].y = at.y;
    }
    g_stTfbParamInfo.nCount = static_cast<int32_t>(boards.size());
    g_stTfbParamInfo.pstItems = boards.data();
    MAPTFB_DrawTrafficBoardIcon(object(), nullptr);
    const auto &drawn = navi::test::drawnBitmaps();
    ASSERT_EQ(drawn.size(), 3u);   // kind 3 has no picture
    EXPECT_EQ(drawn[0].bitmap->nID, 0x2C010003);
    EXPECT_EQ(drawn[1].bitmap->nID, 0x2C010002);
    EXPECT_EQ(drawn[2].bitmap->nID, 0x2C010001);
    tagGTFBLOCATION out[GTFB_MAX_DRAWN] = {};
    int32_t count = 0;
    EXPECT_EQ(MAPTFB_GetTfbIconInfo(140, 100, out, &count), 0);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(out[0].lId, 11);
    g_pstViewData->lScaleLevel = 4;
    EXPECT_EQ(MAPTFB_GetTfbIconInfo(140, 100, out, &count), -1);
    // Boards can be hit from level 5 on, one level later than the incident icons.
    g_pstViewData->lScaleLevel = 5;
    EXPECT_EQ(MAPTFB_GetTfbIconInfo(140, 100, out, &count), 0);
    // No board icon is near this corner, so the miss comes from the position and not from the
    // level.
    EXPECT_EQ(MAPTFB_GetTfbIconInfo(390, 290, out, &count), -1);
    EXPECT_EQ(MAPTFB_GetTfbIconInfo(140, 100, nullptr, &count), 1);
}

/* ---- The board picture ------------------------------------------------------------------------ */

TEST_F(TrafficTest, TheBoardPictureIsDrawnOnlyUnderThePanelArbitration)
{
    const navi::test::SceneObject &o = navi::test::SceneFake::get().objects[object()];
    static const uint8_t data[16] = {1, 2, 3};
    tagGBITMAP decoded;
    std::memset(&decoded, 0, sizeof(decoded));
    decoded.nID = gresource::kSampleTrafficBoardPicture;
    decoded.nWidth = 160;
    decoded.nHeight = 96;
    // The right and bottom edges are inclusive: 169 - 10 + 1 is 160 and 115 - 20 + 1 is 96, the
    // size of the decoded picture. The drawn rectangle has exclusive edges, hence the 170 and 116
    // expected below.
    setRect(G_TFB_PIC_RECT, 10, 20, 169, 115);
    struct Case {
        const char *what;
        bool moved;
        int32_t viewType;
        int32_t zoomShown;
        int32_t showPic;
        bool withData;
        bool drawn;
    };
    // The first two rows show the view types that allow the picture, 0 and 14. Each row after them
    // changes a single condition from the first row, so a failure points at that condition.
    const Case cases[] = {
        {"all conditions hold", false, 0, 0, 1, true, true},
        {"journey demo", false, 14, 0, 1, true, true},
        {"map moved", true, 0, 0, 1, true, false},
        {"other view", false, 4, 0, 1, true, false},
        {"junction zoom shown", false, 0, 1, 1, true, false},
        {"pictures off", false, 0, 0, 0, true, false},
        {"no picture data", false, 0, 0, 1, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        navi::fake::reset();
        loadPictures();
        setParam(G_TMC_ON, 1);
        navi::test::setDecodedBitmap(gresource::kSampleTrafficBoardPicture, &decoded);
        g_pstViewData->eCurViewType = c.viewType;
        g_pstViewData->apMapObj[c.viewType] = object();
        // The map counts as moved when the adjust point differs from the centre of the map object.
        g_pstViewData->stAdjustPoint = c.moved ? tagGCOORD{o.centerX + 500, o.centerY + 500}
                                               : tagGCOORD{o.centerX, o.centerY};
        frame().bZoomShown = c.zoomShown;
        // Cleared beforehand, so a 1 read after the call was set by this draw and not by the
        // previous case.
        frame().bBoardPicDrawn = 0;
        setParam(G_TFB_SHOW_PIC, c.showPic);
        g_stTfbParamInfo.stBoard = {gresource::kSampleTrafficBoardPicture, c.withData ? data : nullptr,
                                    c.withData ? 16 : 0};
        MAPTFB_DrawTrafficBoardPic(object(), nullptr);
        const auto drawn = bitmapsOf(gresource::kSampleTrafficBoardPicture);
        ASSERT_EQ(drawn.size(), c.drawn ? 1u : 0u);
        EXPECT_EQ(frame().bBoardPicDrawn, c.drawn ? 1 : 0);
        if (c.drawn) {
            EXPECT_FLOAT_EQ(drawn[0].dst[0].left, 10.0f);
            EXPECT_FLOAT_EQ(drawn[0].dst[0].top, 20.0f);
            EXPECT_FLOAT_EQ(drawn[0].dst[0].right, 170.0f);
            EXPECT_FLOAT_EQ(drawn[0].dst[0].bottom, 116.0f);
            // Decoded and stretched to the rectangle's size.
            EXPECT_EQ(navi::fake::callCount("GGI_StretchBitmap"), 1);
            const auto texts = navi::test::callTexts(0, [](const std::string &n) { return n == "GGI_StretchBitmap"; });
            ASSERT_EQ(texts.size(), 1u);
            EXPECT_NE(texts[0].find("160, 96, 17408"), std::string::npos) << texts[0];
            // Sign posts and the guide-post panel give way to it.
            EXPECT_EQ(MAPVIEW_NeedDrawZoomSignGuide(1), 0);
            EXPECT_EQ(MAPVIEW_NeedDrawZoomSignGuide(2), 0);
        }
        // Empties the slot that this case borrowed, so the object is not left registered under a
        // second view type. The main view's slot keeps it.
        g_pstViewData->apMapObj[c.viewType] = c.viewType == 0 ? object() : nullptr;
    }
}

}  // namespace
