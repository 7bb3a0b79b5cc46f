// The lane board, main-road labels, traffic events on the route and route
// selection by tap, over the harness's scene fake (map point (cx + 10 dx,
// cy - 10 dy) lands on screen point (w / 2 + dx, h / 2 + dy)) and its
// recording graphics interface. Expectations come from the board layout,
// the lane picture table and the geometry of the fixtures.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Engine/data/lanecodes.h"
#include "Engine/frame/api/vmbl_types.h"
#include "Engine/frame/config/gparam.h"
#include "Engine/guide/kernel/routemap.h"
#include "Engine/guide/middle/gud_state.h"
#include "Engine/guide/routemap/routemap_types.h"
#include "Engine/map/view/mapdata.h"
#include "Engine/map/view/mapgud_road.h"
#include "Engine/map/view/mapparam.h"
#include "Engine/map/view/mappub.h"
#include "Engine/map/view/maptmc.h"
#include "Engine/traffic/traffic_services.h"
#include "tests/fakes/fake_modules.h"
#include "tests/mapview/fake_pictures.h"
#include "tests/mapview/mapview_harness.h"
#include "tests/mapview/theme_files.h"
#include "tools/gresource/gresourcewriter.h"

namespace {
int32_t s_zoomKind = 0;
}  // namespace

// The junction zoom's kind as this suite scripts it.
extern "C" int32_t __wrap_MAPGUD_GetZoomViewKind(void) { return s_zoomKind; }

namespace navi::test {
namespace {

template <typename T>
T *ptrArg(const fake::Call &call, size_t i)
{
    return reinterpret_cast<T *>(static_cast<uintptr_t>(std::stoull(call.args.at(i), nullptr, 16)));
}

constexpr int32_t kLeftCap = 0x0B040001;
constexpr int32_t kRightCap = 0x0B040002;
constexpr int32_t kW = 800;
constexpr int32_t kH = 480;

struct Area {
    int32_t left, top, right, bottom;
};

class LaneRoadTest : public MapViewTest {
protected:
    void SetUp() override
    {
        MapViewTest::SetUp();
        ASSERT_TRUE(WriteThemeFiles(root_));
        ASSERT_EQ(startMapView(), 0);
        main_ = MAPDATA_GetMainObject();
        ASSERT_NE(main_, nullptr);
        ASSERT_NE(g_pstViewData, nullptr);
        ASSERT_NE(g_pstPub, nullptr);
        ASSERT_NE(g_pstMapGuide, nullptr);
        SceneObject &o = SceneFake::get().objects[main_];
        o.width = kW;
        o.height = kH;
        s_zoomKind = 0;
        g_pstViewData->stFrame.bZoomVisible = 0;
        g_pstViewData->stFrame.lPaletteMode = 0;
        g_pstMidParam->alOption[GMAPPARAM_LANES] = 1;
    }
    void TearDown() override
    {
        stopMapView();
        MapViewTest::TearDown();
    }

    // The screen point (sx, sy) of the main view as a map point.
    tagGPOINT mapPoint(int32_t sx, int32_t sy)
    {
        const SceneObject &o = SceneFake::get().objects[main_];
        return {o.centerX + (sx - kW / 2) * 10, o.centerY - (sy - kH / 2) * 10, 0};
    }
    void route(bool on) { fake::setGuideRoute(on ? &routeTag_ : nullptr); }

    // The bitmaps drawn with a picture id, in order.
    static std::vector<DrawnBitmap> drawn(int32_t id)
    {
        std::vector<DrawnBitmap> out;
        for (const DrawnBitmap &b : drawnBitmaps()) {
            if (b.bitmap != nullptr && b.bitmap->nID == id) {
                out.push_back(b);
            }
        }
        return out;
    }
    static std::vector<int32_t> drawnIds()
    {
        std::vector<int32_t> out;
        for (const DrawnBitmap &b : drawnBitmaps()) {
            out.push_back(b.bitmap->nID);
        }
        return out;
    }

    void *main_ = nullptr;
    int routeTag_ = 0;
    FakePictures pictures_;
};

/* ---- Lane board ---------------------------------------------------------------------------- */

class LaneBoardTest : public LaneRoadTest {
protected:
    void SetUp() override
    {
        LaneRoadTest::SetUp();
        layout_ = {
            {10, 100, 200, 140},   // 0 route + zoom kinds 0/3/4, landscape
            {20, 110, 210, 150},   // 1 portrait
            {20, 30, 0, 0},        // 2 cell width, height
            {400, 100, 600, 140},  // 3 zoom kind 1, landscape
            {400, 200, 600, 240},  // 4 portrait
            {300, 150, 500, 190},  // 5 other kinds, landscape
            {310, 160, 510, 200},  // 6 portrait
            {50, 5, 250, 40},      // 7 no route, landscape
            {60, 300, 260, 340},   // 8 portrait
            {16, 64, 0, 0},        // 9 left cap width, board height
            {14, 60, 0, 0},        // 10 right cap width, height
            {100, 10, 300, 60},    // 11 route without zoom, landscape
            {110, 20, 310, 70},    // 12 portrait
        };
    }
    void addBoard(size_t entries = 13)
    {
        pictures_.add(kLeftCap, 16, 64,
                      std::vector<tagGRECT>(layout_.begin(), layout_.begin() + static_cast<long>(entries)));
        pictures_.add(kRightCap, 14, 64);
        for (int32_t v = 0; v < 36; ++v) {
            pictures_.add(0x0B010001 + v, 20, 30);
            pictures_.add(0x0B020001 + v, 20, 30);
            pictures_.add(0x0B030001 + v, 20, 30);
        }
    }
    std::vector<tagGRECT> layout_;
};

bool sameRect(const tagGFRECT &f, const tagGRECT &r)
{
    return f.left == static_cast<float>(r.left) && f.top == static_cast<float>(r.top) &&
           f.right == static_cast<float>(r.right) && f.bottom == static_cast<float>(r.bottom);
}

TEST_F(LaneBoardTest, EqualLanesAreOnePictureDrawnAtEachOfTheirCells)
{
    addBoard();
    route(true);
    // Characters 1, 1, 4 in states 0, 0, 1 with a route: area (100, 10, 300, 60),
    // cells 20 x 30, x0 = 200 - 3 x 20 / 2 = 170.
    const uint16_t codes[3] = {'1', '1', (1 << 14) | '4'};
    tagGRECT rects[3] = {};
    int32_t counts[3] = {};
    ASSERT_EQ(MAPGUD_ClassifyLanes(rects, counts, codes, 3), 2);
    EXPECT_EQ(counts[0], 2);
    EXPECT_EQ(counts[1], 1);
    const tagGRECT cells[3] = {{170, 10, 190, 40}, {190, 10, 210, 40}, {210, 10, 230, 40}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(std::memcmp(&rects[i], &cells[i], sizeof(tagGRECT)), 0) << "cell " << i;
    }
    EXPECT_EQ(drawnIds(), (std::vector<int32_t>{kLeftCap, 0x0B020002, 0x0B010005, kRightCap}));
    const auto route2 = drawn(0x0B020002);
    ASSERT_EQ(route2.size(), 1u);
    ASSERT_EQ(route2[0].dst.size(), 2u);
    EXPECT_TRUE(sameRect(route2[0].dst[0], cells[0]));
    EXPECT_TRUE(sameRect(route2[0].dst[1], cells[1]));
    const auto other5 = drawn(0x0B010005);
    ASSERT_EQ(other5.size(), 1u);
    ASSERT_EQ(other5[0].dst.size(), 1u);
    EXPECT_TRUE(sameRect(other5[0].dst[0], cells[2]));
    // Caps: left (x0 - 16, T) to (x0, T + 64); right (x0 + 60, T) to (+14, T + 60).
    EXPECT_TRUE(sameRect(drawn(kLeftCap).at(0).dst.at(0), {154, 10, 170, 74}));
    EXPECT_TRUE(sameRect(drawn(kRightCap).at(0).dst.at(0), {230, 10, 244, 70}));
}

TEST_F(LaneBoardTest, WithoutARouteOnlyStateZeroLanesHavePictures)
{
    addBoard();
    route(false);
    // Area (50, 5, 250, 40): x0 = 150 - 40 = 110.
    const uint16_t codes[4] = {'1', (1 << 14) | '4', (2 << 14) | '2', '1'};
    tagGRECT rects[4] = {};
    int32_t counts[4] = {};
    ASSERT_EQ(MAPGUD_ClassifyLanes(rects, counts, codes, 4), 3);
    EXPECT_EQ(drawnIds(), (std::vector<int32_t>{kLeftCap, 0x0B010002, kRightCap}));
    const auto plain = drawn(0x0B010002);
    ASSERT_EQ(plain.at(0).dst.size(), 2u);
    EXPECT_TRUE(sameRect(plain[0].dst[0], {110, 5, 130, 35}));
    EXPECT_TRUE(sameRect(plain[0].dst[1], {170, 5, 190, 35}));

    // With a route state 2 has its own picture.
    fake::reset();
    pictures_.registerAll();
    route(true);
    MAPGUD_ClassifyLanes(rects, counts, codes, 4);
    EXPECT_EQ(drawnIds(), (std::vector<int32_t>{kLeftCap, 0x0B020002, 0x0B010005, 0x0B030003, kRightCap}));
}

TEST_F(LaneBoardTest, TheAreaFollowsRouteZoomKindAndOrientation)
{
    struct Case {
        const char *what;
        bool route;
        bool zoom;
        int32_t kind;
        int32_t orientation;
        size_t entries;
        Area area;
    };
    const Case cases[] = {
        {"zoom kind 3, landscape", true, true, 3, 0, 13, {10, 100, 200, 140}},
        {"zoom kind 0, portrait", true, true, 0, 1, 13, {20, 110, 210, 150}},
        {"zoom kind 1, portrait", true, true, 1, 1, 13, {400, 200, 600, 240}},
        {"zoom kind 2, landscape", true, true, 2, 0, 13, {300, 150, 500, 190}},
        {"zoom visible, 6 entries", true, true, 3, 0, 6, {386, 417, 800, 480}},
        {"no route, portrait", false, false, 0, 1, 13, {60, 300, 260, 340}},
        {"no route, 8 entries", false, false, 0, 0, 8, {386, 417, 800, 480}},
        {"route, no zoom, portrait", true, false, 0, 1, 13, {110, 20, 310, 70}},
        {"route, no zoom, 12 entries", true, false, 0, 0, 12, {386, 417, 800, 480}},
        {"orientation neither", true, false, 0, 2, 13, {386, 417, 800, 480}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        fake::reset();
        FakePictures pictures;
        std::swap(pictures, pictures_);
        addBoard(c.entries);
        route(c.route);
        g_pstViewData->stFrame.bZoomVisible = c.zoom ? 1 : 0;
        s_zoomKind = c.kind;
        setParam(G_SYS_ORIENTATION, c.orientation);
        const uint16_t codes[2] = {'2', '2'};
        tagGRECT rects[2] = {};
        int32_t counts[2] = {};
        ASSERT_EQ(MAPGUD_ClassifyLanes(rects, counts, codes, 2), 1);
        const int32_t x0 = (c.area.left + c.area.right) / 2 - 20;
        EXPECT_EQ(rects[0].left, x0);
        EXPECT_EQ(rects[0].top, c.area.top);
        EXPECT_EQ(rects[1].left, x0 + 20);
    }
}

TEST_F(LaneBoardTest, BoardsThatDoNotFitTheirAreaAndAreasThatAreNotThere)
{
    // Five lanes of 20 in (10, 10, 50, 60): x0 = 30 - 50 < 0 starts at L.
    layout_[11] = {10, 10, 50, 60};
    addBoard();
    route(true);
    const uint16_t codes[5] = {'1', '2', '3', '4', '5'};
    tagGRECT rects[5] = {};
    int32_t counts[5] = {};
    ASSERT_EQ(MAPGUD_ClassifyLanes(rects, counts, codes, 5), 5);
    EXPECT_EQ(rects[0].left, 10);
    EXPECT_EQ(rects[4].left, 90);

    // An inverted area: the caps but no lane pictures.
    fake::reset();
    pictures_.registerAll();
    layout_[11] = {300, 10, 100, 60};
    FakePictures inverted;
    std::swap(inverted, pictures_);
    addBoard();
    route(true);
    MAPGUD_ClassifyLanes(rects, counts, codes, 5);
    EXPECT_EQ(drawnIds(), (std::vector<int32_t>{kLeftCap, kRightCap}));

    // An area at the origin draws nothing at all.
    fake::reset();
    layout_[11] = {0, 0, 200, 40};
    FakePictures origin;
    std::swap(origin, pictures_);
    addBoard();
    route(true);
    EXPECT_EQ(MAPGUD_ClassifyLanes(rects, counts, codes, 5), 0);
    EXPECT_TRUE(drawnBitmaps().empty());

    // A layout record of fewer than 3 entries: no board.
    fake::reset();
    FakePictures shortRecord;
    std::swap(shortRecord, pictures_);
    addBoard(2);
    EXPECT_EQ(MAPGUD_ClassifyLanes(rects, counts, codes, 5), 0);
    EXPECT_TRUE(drawnBitmaps().empty());
}

TEST_F(LaneBoardTest, LaneCodesWithoutAnArrowCharacterLeaveTheirCellEmpty)
{
    addBoard();
    route(true);
    // '#' and a bare turn mask are no base-36 digits: no picture id is made
    // from them (it would fall outside the lane pictures).
    const uint16_t codes[4] = {'#', 0x0005, '2', 'Z'};
    tagGRECT rects[4] = {};
    int32_t counts[4] = {};
    ASSERT_EQ(MAPGUD_ClassifyLanes(rects, counts, codes, 4), 4);
    EXPECT_EQ(drawnIds(), (std::vector<int32_t>{kLeftCap, 0x0B020003, 0x0B020024, kRightCap}));
    // The cells stay in place: '2' is the third lane.
    EXPECT_TRUE(sameRect(drawn(0x0B020003).at(0).dst.at(0), {200, 10, 220, 40}));
}

class LaneRouteTest : public LaneBoardTest {
protected:
    void SetUp() override
    {
        LaneBoardTest::SetUp();
        records_.resize(3);
        hooks();
    }
    // The car on the route's first road; the next road holds the lanes.
    void hooks()
    {
        fake::setHook("guide_GetStaticRoadList", [this](const fake::Call &call) {
            *ptrArg<tagVMROUTELISTREC *>(call, 1) = records_.data();
            return static_cast<int32_t>(records_.size());
        });
        fake::setHook("guide_GetCurCarInfo", [](const fake::Call &call) {
            tagVMCURCARINFO *car = ptrArg<tagVMCURCARINFO>(call, 0);
            std::memset(car, 0, sizeof(*car));
            return 1;
        });
    }
    void lanes(std::vector<uint16_t> stored)
    {
        stored_ = std::move(stored);
        records_[1].ucLanes = static_cast<uint8_t>(stored_.size());
        records_[1].pusLanes = stored_.data();
    }
    std::vector<tagVMROUTELISTREC> records_;
    std::vector<uint16_t> stored_;
};

TEST_F(LaneRouteTest, TheRoutesNextRoadGivesTheBoardItsStoredTurnMasks)
{
    addBoard();
    route(true);
    // Stored masks 1 (left), 1, 4 (right) with the third lane marked as another
    // lane: the example board (0x0B020002 twice, 0x0B010005 once).
    lanes({GLANE_MASK_LEFT, GLANE_MASK_LEFT, (1 << GLANE_STATE_SHIFT) | GLANE_MASK_RIGHT});
    MAPGUD_DrawLane(main_);
    EXPECT_EQ(drawnIds(), (std::vector<int32_t>{kLeftCap, 0x0B020002, 0x0B010005, kRightCap}));
    EXPECT_EQ(drawn(0x0B020002).at(0).dst.size(), 2u);
}

TEST_F(LaneRouteTest, TwelveLanesDrawTheFirstTen)
{
    addBoard();
    route(true);
    lanes({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
    MAPGUD_DrawLane(main_);
    std::vector<int32_t> expected = {kLeftCap};
    for (int32_t m = 1; m <= 10; ++m) {
        expected.push_back(0x0B020001 + m);
    }
    expected.push_back(kRightCap);
    EXPECT_EQ(drawnIds(), expected);
    // Ten cells centred in (100, 10, 300, 60): x0 = 200 - 100.
    EXPECT_TRUE(sameRect(drawn(0x0B020002).at(0).dst.at(0), {100, 10, 120, 40}));
    EXPECT_TRUE(sameRect(drawn(kRightCap).at(0).dst.at(0), {300, 10, 314, 70}));
}

TEST_F(LaneRouteTest, NoBoardWhenLanesAreOffOrTheZoomShowsThem)
{
    addBoard();
    route(true);
    lanes({1, 2});
    struct Case {
        const char *what;
        int32_t slot;
        int32_t palette;
        int32_t zoomVisible;
        bool mainObject;
        bool drawn;
    };
    const Case cases[] = {
        {"shown", 1, 0, 0, true, true},
        {"lane slot off", 0, 0, 0, true, false},
        {"palette mode 4", 1, 4, 0, true, false},
        {"palette mode 3", 1, 3, 0, true, true},
        {"zoom visible over the main view", 1, 0, 1, true, false},
        {"zoom visible over the zoom's own object", 1, 0, 1, false, true},
    };
    int zoomObject = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        fake::reset();
        pictures_.registerAll();
        route(true);
        hooks();
        g_pstMidParam->alOption[GMAPPARAM_LANES] = c.slot;
        g_pstViewData->stFrame.lPaletteMode = c.palette;
        g_pstViewData->stFrame.bZoomVisible = c.zoomVisible;
        MAPGUD_DrawLane(c.mainObject ? main_ : &zoomObject);
        EXPECT_EQ(!drawn(0x0B020002).empty(), c.drawn);
    }
    g_pstViewData->stFrame.bZoomVisible = 0;
    g_pstViewData->stFrame.lPaletteMode = 0;
    EXPECT_EQ(MAPGUD_DrawLane(nullptr), 0);
}

/* ---- Main roads ------------------------------------------------------------------------------ */

// Static road list entries: link lengths (metres) with their level, name and
// maneuver code; cumulative distances made from the lengths.
struct Entry {
    int32_t link;
    int32_t level;
    const char16_t *name;
    int32_t code;
    tagGPOINT at;
};
std::vector<tagVMROUTELISTREC> roadList(const std::vector<Entry> &entries)
{
    std::vector<tagVMROUTELISTREC> out(entries.size());
    int32_t total = 0;
    for (size_t i = 0; i < entries.size(); ++i) {
        total += entries[i].link;
        tagVMROUTELISTREC &r = out[i];
        std::memset(&r, 0, sizeof(r));
        r.nFromPrev = entries[i].link;
        r.nFromStart = total;
        r.ucClass = static_cast<uint8_t>(entries[i].level);
        r.pszName = reinterpret_cast<const GCHAR *>(entries[i].name);
        r.nCode = entries[i].code;
        r.nX = entries[i].at.x;
        r.nY = entries[i].at.y;
        r.stRoadID.unObjectID = static_cast<uint32_t>(i + 1);
        r.stRoadID.unMeshID = 7;
        r.stRoadID.u16AdareaID = 1;
    }
    return out;
}

TEST(MainRoadLabels, PriorityIsLevelThenLengthAndSomeRoadsGetNoLabel)
{
    const tagGPOINT p{0, 0, 0};
    const auto recs = roadList({
        {0, 2, u"Ring", 0, p}, {100, 2, u"Ring", 0, p}, {100, 2, u"Ring", 0, p},           // road 0: level 2
        {100, 1, u"Avenue", 0, p}, {100, 1, u"Avenue", 0, p}, {100, 1, u"Avenue", 0, p},   // road 1: level 1
        {300, 2, u"Long", 0, {6, 6, 0}}, {300, 2, u"Long", 0, {7, 7, 0}}, {300, 2, u"Long", 0, {8, 8, 0}},
        {100, 0, u"Ramp", 88, p}, {100, 0, u"Ramp", 88, p},                                // road 3: code 88
        {100, 0, u"", 0, p}, {100, 0, u"", 0, p},                                          // road 4: no name
        {0, 0, nullptr, 22, p},
    });
    const int32_t indexes[] = {0, 3, 6, 9, 11, 14};
    tagGMAINROADLABEL labels[8] = {};
    ASSERT_EQ(MAPGUD_GetMainRoadLabels(recs.data(), 14, indexes, 6, labels, 8), 3);
    EXPECT_EQ(labels[0].lFirst, 3);
    EXPECT_EQ(labels[1].lFirst, 6);  // level 2, 600 m
    EXPECT_EQ(labels[1].lLength, 600);
    // Level 2, from the start of entry 0's link (0 m) to the start of entry 2's (100 m).
    EXPECT_EQ(labels[2].lFirst, 0);
    EXPECT_EQ(labels[2].lLength, 100);
    // The label of the 600 m road: the first entry after more than 300 m of links.
    EXPECT_EQ(labels[1].lX, 8);
    EXPECT_EQ(labels[1].lLast, 8);

    EXPECT_EQ(MAPGUD_CmpMainRoadLevel(&labels[0], &labels[1]), 1);
    EXPECT_EQ(MAPGUD_CmpMainRoadLevel(&labels[1], &labels[0]), 0);
    EXPECT_EQ(MAPGUD_CmpMainRoadLevel(&labels[1], &labels[2]), 1);
    EXPECT_EQ(MAPGUD_CmpMainRoadLevel(&labels[2], &labels[1]), 0);
    EXPECT_EQ(MAPGUD_CmpMainRoadLevel(nullptr, &labels[1]), 0);
}

TEST(MainRoadLabels, ManyEqualRoadsKeepTheirOrder)
{
    // Equal roads compare 1 both ways; sorting them must still be safe and
    // keep the route order.
    constexpr int kRoads = 300;
    std::vector<Entry> entries;
    std::vector<int32_t> indexes;
    for (int i = 0; i < kRoads; ++i) {
        indexes.push_back(static_cast<int32_t>(entries.size()));
        entries.push_back({100, 3, u"Same", 0, {i, i, 0}});
        entries.push_back({100, 3, u"Same", 0, {i, i, 0}});
    }
    entries.push_back({0, 0, nullptr, 22, {0, 0, 0}});
    indexes.push_back(static_cast<int32_t>(entries.size()));
    const auto recs = roadList(entries);
    std::vector<tagGMAINROADLABEL> labels(kRoads);
    ASSERT_EQ(MAPGUD_GetMainRoadLabels(recs.data(), static_cast<int32_t>(recs.size()), indexes.data(),
                                       static_cast<int32_t>(indexes.size()), labels.data(), kRoads),
              kRoads);
    for (int i = 0; i < kRoads; ++i) {
        ASSERT_EQ(labels[static_cast<size_t>(i)].lFirst, 2 * i);
    }
    EXPECT_EQ(MAPGUD_CmpMainRoadLevel(&labels[0], &labels[1]), 1);
    EXPECT_EQ(MAPGUD_CmpMainRoadLevel(&labels[1], &labels[0]), 1);
}

TEST(MainRoadLabels, IndexesBeyondTheCurrentListAreDropped)
{
    // Guidance classified a longer list than the one now handed out.
    const tagGPOINT p{0, 0, 0};
    std::vector<Entry> entries(10, Entry{100, 2, u"Road", 0, p});
    const auto recs = roadList(entries);
    const int32_t indexes[] = {0, 5, 50, 60, -3, 4};
    tagGMAINROADLABEL labels[8] = {};
    ASSERT_EQ(MAPGUD_GetMainRoadLabels(recs.data(), 10, indexes, 6, labels, 8), 2);
    EXPECT_EQ(labels[0].lFirst, 0);
    EXPECT_EQ(labels[0].lLast, 4);
    EXPECT_EQ(labels[1].lFirst, 5);
    EXPECT_EQ(labels[1].lLast, 8);  // ends one entry before the list's end
}

TEST_F(LaneRoadTest, MainRoadLabelsDoNotOverlapAMoreImportantLabel)
{
    // Bubble 120 x 50; label box 100 x 40 with its anchor (50, 30).
    pictures_.add(0x040B0001, 120, 50, {{0, 0, 100, 40}, {0, 0, 0, 0}, {50, 0, 50, 30}});
    setParam(G_GUIDE_MAINROAD, 1);
    const tagGPOINT a = mapPoint(200, 200);
    const tagGPOINT b = mapPoint(250, 210);  // its box overlaps a's
    const tagGPOINT c = mapPoint(600, 200);
    auto recs = roadList({
        {0, 1, u"Alpha", 0, a}, {100, 1, u"Alpha", 0, a},
        {100, 2, u"Beta", 0, b}, {100, 2, u"Beta", 0, b},
        {100, 3, u"Gamma", 0, c}, {100, 3, u"Gamma", 0, c},
        {0, 0, nullptr, 22, c},
    });
    std::vector<int32_t> indexes = {0, 2, 4, 7};
    const tagGUDMAINROADCACHE cache = {&routeTag_, indexes.data(), 4};
    fake::setMainRoadEntry(0, &cache);
    fake::setResult("GUD_GetMainRoadIndex", 0);
    fake::setHook("guide_GetStaticRoadList", [&recs](const fake::Call &call) {
        *ptrArg<tagVMROUTELISTREC *>(call, 1) = recs.data();
        return static_cast<int32_t>(recs.size());
    });
    MAPGUD_DrawMainRoad(main_);
    const auto bubbles = drawn(0x040B0001);
    ASSERT_EQ(bubbles.size(), 2u);
    EXPECT_TRUE(sameRect(bubbles[0].dst.at(0), {140, 150, 260, 200}));
    EXPECT_TRUE(sameRect(bubbles[1].dst.at(0), {540, 150, 660, 200}));
    std::vector<std::u16string> names;
    for (const DrawnText &t : drawnTexts()) {
        names.insert(names.end(), t.lines.begin(), t.lines.end());
    }
    EXPECT_EQ(names, (std::vector<std::u16string>{u"Alpha", u"Gamma"}));

    // Off: nothing.
    fake::reset();
    pictures_.registerAll();
    setParam(G_GUIDE_MAINROAD, 0);
    MAPGUD_DrawMainRoad(main_);
    EXPECT_TRUE(drawnBitmaps().empty());
}

/* ---- Route selection by tap -------------------------------------------------------------------- */

class RouteHitTest : public LaneRoadTest {
protected:
    void SetUp() override
    {
        LaneRoadTest::SetUp();
        multi_ = MAPDATA_GetViewObject(GMAPVIEW_TYPE_MULTIROUTE);
        if (multi_ == nullptr) {
            g_pstViewData->apMapObj[GMAPVIEW_TYPE_MULTIROUTE] = main_;
            multi_ = MAPDATA_GetViewObject(GMAPVIEW_TYPE_MULTIROUTE);
        }
        ASSERT_NE(multi_, nullptr);
        g_pstPub->stState.bOpenGL = 0;
        g_pstPub->stState.fMapRateRuler = 10.0f;
        // Route A along y = 10, route B along y = 20 (screen points of the view).
        line(routeA_, {{10, 10, 0}, {40, 10, 0}, {70, 10, 0}});
        line(routeB_, {{10, 20, 0}, {70, 20, 0}});
        fake::setHook("guide_GetPathObject", [this](const fake::Call &call) {
            void *route = ptrArg<void>(call, 1);
            auto *out = ptrArg<tagVMPATHOBJ>(call, 2);
            Route &r = route == &routeA_ ? routeA_ : routeB_;
            out->nLines = 1;
            out->pstLines = &r.record;
            return 0;
        });
    }
    struct Route {
        std::vector<tagGPOINT> points;
        tagVMROUTELINEREC record{};
    };
    static void line(Route &r, std::vector<tagGPOINT> points)
    {
        r.points = std::move(points);
        r.record.nCount = static_cast<int32_t>(r.points.size());
        r.record.pstPoints = r.points.data();
    }
    std::vector<void *> hit(int32_t x, int32_t y, int32_t *result)
    {
        int32_t count = -7;
        *result = MAPGUD_SelectGuideRouteByHit(x, y, &count);
        auto *const *routes = static_cast<void *const *>(MAPGUD_GetHitRoutes());
        std::vector<void *> out;
        for (int32_t i = 0; i < count; ++i) {
            out.push_back(routes[i]);
        }
        return out;
    }
    void *multi_ = nullptr;
    Route routeA_;
    Route routeB_;
};

TEST_F(RouteHitTest, TheNearestRouteWithinTheRulerIsSelected)
{
    setGuideRoutes({&routeA_, &routeB_});
    struct Case {
        int32_t x, y;
        std::vector<void *> selected;
    };
    const Case cases[] = {
        {40, 13, {&routeA_}},           // 3 from A, 7 from B
        {40, 18, {&routeB_}},           // 8 from A, 2 from B
        {40, 15, {&routeA_, &routeB_}},  // 5 from both
        {40, 31, {}},                   // 21 and 11: both outside 10
        {5, 10, {&routeA_}},            // 5 beyond A's end point, 11.2 from B
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
        int32_t result = -1;
        EXPECT_EQ(hit(c.x, c.y, &result), c.selected);
        EXPECT_EQ(result, 0);
        EXPECT_EQ(g_pstMapGuide->stState.lHitRouteCount, static_cast<int32_t>(c.selected.size()));
    }
}

TEST_F(RouteHitTest, ASingleRouteOutsideTheRulerIsNotSelected)
{
    setGuideRoutes({&routeB_});
    int32_t result = -1;
    EXPECT_TRUE(hit(40, 30, &result).empty());  // exactly 10: not below the ruler
    EXPECT_EQ(result, 0);
    EXPECT_EQ(MAPGUD_GetHitRoutes(), nullptr);
    EXPECT_EQ(hit(40, 29, &result), (std::vector<void *>{&routeB_}));

    setGuideRoutes({});
    EXPECT_TRUE(hit(40, 20, &result).empty());
    EXPECT_EQ(result, -1);
    EXPECT_EQ(MAPGUD_GetHitRoutes(), nullptr) << "the previous selection is released";

    g_pstViewData->apMapObj[GMAPVIEW_TYPE_MULTIROUTE] = nullptr;
    EXPECT_EQ(MAPGUD_SelectGuideRouteByHit(40, 20, nullptr), 6);
}

TEST_F(RouteHitTest, AnExhaustedPoolReleasesTheLastSelectionAndSaysSo)
{
    setGuideRoutes({&routeA_, &routeB_});
    int32_t result = -1;
    ASSERT_EQ(hit(40, 13, &result), (std::vector<void *>{&routeA_}));
    // Take the whole random pool.
    std::vector<void *> taken;
    for (int32_t size = 1 << 20; size >= 1; size /= 2) {
        while (void *p = Map_RanMEM_Malloc(size)) {
            taken.push_back(p);
        }
    }
    // Releasing the one-route selection does not make room for two.
    int32_t count = -1;
    EXPECT_EQ(MAPGUD_SelectGuideRouteByHit(40, 15, &count), 2);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(MAPGUD_GetHitRoutes(), nullptr);
    for (void *p : taken) {
        Map_RanMEM_Free(p);
    }
    EXPECT_EQ(hit(40, 15, &result), (std::vector<void *>{&routeA_, &routeB_}));
}

/* ---- Events on the route ----------------------------------------------------------------------- */

class RouteEventTest : public LaneRoadTest {
protected:
    void SetUp() override
    {
        LaneRoadTest::SetUp();
        g_pstPub->stState.bOpenGL = 0;
        g_pstPub->stState.fMapRateRuler = 4.5f;  // t = 4
        setParam(G_MAP_SHOW_TRAFFIC_EVENTS, 1);
        setParam(G_MAP_SHOW_ROUTE_EVENTS, 1);
        setParam(G_TMC_SHOW, 8);
        // Event mark 20 x 10 with its anchor (10, 10); the class-3 mark picture.
        pictures_.add(0x04050003, 20, 10, {{0, 0, 10, 10}});
        pictures_.add(GMAPTMC_PIC_CLASS_BASE + 3, 20, 10);
        // The route bends: its road 4 lies 3,500 m from the start along the
        // route, the car has driven 500 m.
        const tagGPOINT far = mapPoint(700, 400);
        records_ = roadList({{0, 1, u"A", 21, far},
                             {1000, 1, u"A", 0, far},
                             {1000, 1, u"B", 0, far},
                             {1000, 1, u"C", 0, far},
                             {500, 1, u"D", 0, far},
                             {0, 0, nullptr, 22, far}});
        std::memset(&event_, 0, sizeof(event_));
        event_.nFirst = 3;
        const tagGPOINT at = mapPoint(400, 240);
        event_.nX = at.x;
        event_.nY = at.y;
        event_.stRoadID = records_[4].stRoadID;
        const char16_t text[] = u"Jam";
        std::memcpy(event_.aszText[0], text, sizeof(text));
        for (int32_t i = 0; i < 64; ++i) {
            event_.aszText[1][i] = u'x';  // not terminated within its 64 units
        }
        event_.anTime[0] = 11;
        event_.anTime[2] = 22;
        event_.nSpare = 5;
        hooks();
        g_pstViewData->stCarCoord = {mapPoint(400, 100).x, mapPoint(400, 100).y};
    }
    void hooks()
    {
        fake::setHook("guide_GetGuideEventList", [this](const fake::Call &call) {
            *ptrArg<void *>(call, 3) = events_ ? &event_ : nullptr;
            return events_ ? 1 : 0;
        });
        fake::setHook("guide_GetStaticRoadList", [this](const fake::Call &call) {
            *ptrArg<tagVMROUTELISTREC *>(call, 1) = records_.data();
            return static_cast<int32_t>(records_.size());
        });
        fake::setHook("guide_GetCurCarInfo", [](const fake::Call &call) {
            tagVMCURCARINFO *car = ptrArg<tagVMCURCARINFO>(call, 0);
            std::memset(car, 0, sizeof(*car));
            car->nRoad = 1;
            car->nDriven = 500;
            return 1;
        });
    }
    int32_t pick(int32_t x, int32_t y, int32_t *count)
    {
        tagGSELECTPARAM request{};
        request.eViewType = GMAPVIEW_TYPE_MAIN;
        request.x = x;
        request.y = y;
        return MAPGUD_GetEvenInfoByHit(&request, count);
    }
    tagTRAFEVENTREC event_{};
    bool events_ = true;
    std::vector<tagVMROUTELISTREC> records_;
};

TEST_F(RouteEventTest, APickedEventReportsItsDistanceAlongTheRoute)
{
    int32_t count = 0;
    ASSERT_EQ(pick(400, 235, &count), 0);
    ASSERT_EQ(count, 1);
    const auto *info = static_cast<const tagGEVENTINFO *>(MAPGUD_GetHitEvents());
    ASSERT_NE(info, nullptr);
    // 3,500 m at the event's road less the 500 m driven, not the straight 1.4 km.
    EXPECT_EQ(info->lDistance, 3000);
    EXPECT_EQ(info->lType, 3);
    EXPECT_EQ(info->stCoord.x, event_.nX);
    EXPECT_EQ(info->stCoord.y, event_.nY);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t *>(info->aszText[0])), u"Jam");
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t *>(info->aszText[1])).size(), 63u);
    EXPECT_EQ(info->lExtent, 5);
    EXPECT_EQ(info->stObjectID.unObjectID, records_[4].stRoadID.unObjectID);
    // Guidance hands out a new list at each collection (and drops the last
    // one): the view's frame holds the list the pick collected.
    EXPECT_EQ(g_pstViewData->stFrame.pRouteEvents, &event_);
    EXPECT_EQ(g_pstViewData->stFrame.lRouteEventCount, 1);
}

TEST_F(RouteEventTest, TheMarkIsHitInsideItsBoxWidenedByTheRulerOnly)
{
    // Event at (400, 240); mark box (390, 230)-(410, 240), t = 4: hits for
    // 386 < x < 414 and 226 < y < 244.
    struct Case {
        int32_t x, y;
        int32_t count;
    };
    const Case cases[] = {{387, 235, 1}, {386, 235, 0}, {413, 235, 1}, {414, 235, 0},
                          {400, 227, 1}, {400, 226, 0}, {400, 243, 1}, {400, 244, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
        int32_t count = -1;
        EXPECT_EQ(pick(c.x, c.y, &count), 0);
        EXPECT_EQ(count, c.count);
        EXPECT_EQ(MAPGUD_GetHitEvents() != nullptr, c.count > 0);
    }
    events_ = false;
    int32_t count = -1;
    EXPECT_EQ(pick(400, 235, &count), 3);
    EXPECT_EQ(MAPGUD_GetEvenInfoByHit(nullptr, &count), 1);
}

TEST_F(RouteEventTest, EventsAreDrawnAboveLevelSixOnly)
{
    struct Case {
        int32_t level;
        int32_t show;
        bool drawn;
    };
    const Case cases[] = {{6, 8, false}, {0, 8, false}, {7, 8, true}, {12, 8, true}, {12, 7, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.level);
        fake::reset();
        pictures_.registerAll();
        hooks();
        setParam(G_TMC_SHOW, c.show);
        g_pstViewData->lScaleLevel = c.level;
        MAPGUD_DrawTrafEventOnPath(main_, &event_, 1);
        EXPECT_EQ(drawn(GMAPTMC_PIC_CLASS_BASE + 3).size(), c.drawn ? 1u : 0u);
    }
}

/* ---- Sample pictures ---------------------------------------------------------------------------- */

const gresource::Picture *samplePicture(const gresource::Package &pkg, int32_t id)
{
    for (const gresource::Picture &p : pkg.pictures) {
        if (p.id == id) {
            return &p;
        }
    }
    return nullptr;
}

// RGB565 of a raw sample picture at (x, y).
uint16_t samplePixel(const gresource::Picture &p, int32_t x, int32_t y)
{
    const size_t at = (static_cast<size_t>(y) * static_cast<size_t>(p.width) + static_cast<size_t>(x)) * 2;
    return static_cast<uint16_t>(p.payload.at(at) | (p.payload.at(at + 1) << 8));
}

TEST(SampleLanePictures, TheBoardFitsTheScreenAndEachArrowShowsItsMask)
{
    const gresource::Package pkg = gresource::SamplePackage();
    const gresource::Picture *cap = samplePicture(pkg, kLeftCap);
    ASSERT_NE(cap, nullptr);
    ASSERT_EQ(cap->rects.size(), 13u) << "every case of the layout has its entry";
    ASSERT_NE(samplePicture(pkg, kRightCap), nullptr);
    const int32_t cellW = cap->rects[2].left;
    const int32_t cellH = cap->rects[2].top;
    const int32_t board = 10 * cellW + cap->rects[9].left + cap->rects[10].left;
    // Ten cells and both caps fit every area, inside an 800 x 480 landscape
    // or a 480 x 800 portrait screen.
    for (size_t e : {0u, 3u, 5u, 7u, 11u, 1u, 4u, 6u, 8u, 12u}) {
        SCOPED_TRACE(e);
        const gresource::Rect &a = cap->rects[e];
        const bool portrait = e == 1 || e == 4 || e == 6 || e == 8 || e == 12;
        const int32_t w = portrait ? 480 : 800;
        const int32_t h = portrait ? 800 : 480;
        EXPECT_TRUE(a.left >= 0 && a.top > 0 && a.right < w && a.bottom < h);
        EXPECT_GE(a.right - a.left + 1, board);
        EXPECT_GE(a.bottom - a.top, cellH);
    }
    for (int32_t family : {0x0B010001, 0x0B020001, 0x0B030001}) {
        for (int32_t v = 1; v <= 15; ++v) {
            const gresource::Picture *lane = samplePicture(pkg, family + v);
            ASSERT_NE(lane, nullptr) << std::hex << family + v;
            EXPECT_EQ(lane->width, cellW);
            EXPECT_EQ(lane->height, cellH);
        }
    }
    // Route lanes: white arrows. Left (1) reaches the upper left only, right
    // (4) the upper right only, through (2) the top centre.
    constexpr uint16_t kWhite = 0xFFFF;
    auto arrowIn = [&](int32_t v, int32_t x0, int32_t x1, int32_t y0, int32_t y1) {
        const gresource::Picture &p = *samplePicture(pkg, 0x0B020001 + v);
        for (int32_t y = y0; y < y1; ++y) {
            for (int32_t x = x0; x < x1; ++x) {
                if (samplePixel(p, x, y) == kWhite) {
                    return true;
                }
            }
        }
        return false;
    };
    EXPECT_TRUE(arrowIn(1, 0, 10, 0, 20));
    EXPECT_FALSE(arrowIn(1, 22, cellW, 0, 20));
    EXPECT_TRUE(arrowIn(4, 22, cellW, 0, 20));
    EXPECT_FALSE(arrowIn(4, 0, 10, 0, 20));
    EXPECT_TRUE(arrowIn(2, 14, 18, 0, 8));
    EXPECT_FALSE(arrowIn(1, 14, 18, 0, 8));

    // The main-road label box lies inside the bubble drawn above its point.
    const gresource::Picture *bubble = samplePicture(pkg, 0x040B0001);
    ASSERT_NE(bubble, nullptr);
    ASSERT_GE(bubble->rects.size(), 3u);
    const int32_t d = bubble->rects[2].left - bubble->rects[2].right;
    const int32_t ax = bubble->rects[2].right;
    const int32_t ay = bubble->rects[2].bottom;
    // Relative to the point: bubble (d - w/2, -h)-(d + w/2, 0), box (-ax, -ay)-(-ax + W, -ay + H).
    EXPECT_GE(-ax, d - bubble->width / 2);
    EXPECT_LE(-ax + bubble->rects[0].right, d + bubble->width / 2);
    EXPECT_GE(-ay, -bubble->height);
    EXPECT_LE(-ay + bubble->rects[0].bottom, 0);
}

/* ---- Overlay state ------------------------------------------------------------------------------ */

TEST_F(LaneRoadTest, TheOverlayStateStartsWithItsInitialValues)
{
    g_pstMapGuide->stState.lHitRouteCount = 9;
    ASSERT_EQ(MAPGUD_Create(), 1);
    const tagGMAPGUIDESTATE &st = g_pstMapGuide->stState;
    EXPECT_EQ(st.lProgressRange, 200);
    EXPECT_EQ(st.lRoundJunctionId, -1);
    EXPECT_EQ(st.lFirstDistance, -1);
    EXPECT_EQ(st.stServiceRow.left, -1);
    EXPECT_EQ(st.stServiceRow.bottom, -1);
    EXPECT_EQ(st.bLastFlag, 1);
    EXPECT_EQ(st.alSpare[0], -1);
    EXPECT_EQ(st.alSpare[1], -1);
    EXPECT_EQ(st.lHitRouteCount, 0);
    EXPECT_EQ(st.pHitRoutes, nullptr);
    EXPECT_EQ(st.fStartScale, 0.0f);
    MAPGUD_SetMainRoad(1);
    EXPECT_EQ(MAPGUD_GetMainRoad(), 1);
    MAPGUD_SetMainRoad(0);
    EXPECT_EQ(MAPGUD_GetMainRoad(), 0);
}

}  // namespace
}  // namespace navi::test
