// Per-view data: the scale-level brackets, each view type's preparation
// (lists, car, posts, collect masks), the release of other views' objects,
// the junction zoom view keeping the main view's data, the projection of
// software and GL frames, and the favourites layer's pool.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "Engine/frame/config/gparam.h"
#include "Engine/frame/middle/vmmid.h"
#include "Engine/guide/routemap/routemap_types.h"
#include "Engine/location/loc_services.h"
#include "Engine/map/module/map.h"
#include "Engine/map/view/mapdata.h"
#include "Engine/map/view/mapparam.h"
#include "Engine/map/view/mappub.h"
#include "Engine/map/view/mapview.h"
#include "tests/fakes/fake_modules.h"
#include "tests/mapview/mapview_harness.h"

namespace navi::test {
namespace {

std::vector<std::pair<int32_t, int32_t>> s_revised;
int32_t recordRevision(int32_t type, int32_t action)
{
    s_revised.push_back({type, action});
    return 0;
}

class PrepareTest : public MapViewTest {
protected:
    void SetUp() override
    {
        MapViewTest::SetUp();
        ASSERT_EQ(startMapView(), 0);
        mainObject_ = MAPDATA_GetMainObject();
        s_revised.clear();
        MAPPUB_SetReviseMapObjCB(recordRevision);
    }
    // Names of the calls a preparation made.
    std::vector<std::string> prepare(int32_t type, int32_t *result = nullptr)
    {
        const size_t mark = logSize();
        const int32_t r = MAPDATA_PreDrawMap(nullptr, type);
        if (result != nullptr) {
            *result = r;
        }
        std::vector<std::string> names;
        const std::vector<fake::Call> calls = fake::calls();
        for (size_t i = mark; i < calls.size(); ++i) {
            names.push_back(calls[i].text());
        }
        return names;
    }
    static bool has(const std::vector<std::string> &calls, const std::string &text)
    {
        return std::find(calls.begin(), calls.end(), text) != calls.end();
    }
    static bool hasPrefix(const std::vector<std::string> &calls, const std::string &prefix)
    {
        return std::any_of(calls.begin(), calls.end(), [&](const std::string &c) { return c.rfind(prefix, 0) == 0; });
    }
    void *mainObject_ = nullptr;
};

TEST(ScaleLevelTest, BracketsOfTheScaleValue)
{
    struct Row {
        float scale;
        int32_t level;
    };
    // The brackets' own edges, and values below the closest level: a value
    // below 10 is closer than level 14 and stays there.
    const Row rows[] = {{10, 14},     {19, 14},         {19.5f, 13},   {37, 13},       {37.5f, 12},  {75, 12},
                        {150, 11},    {350, 10},        {750, 9},      {1500, 8},      {3500, 7},    {7500, 6},
                        {15000, 5},   {35000, 4},       {75000, 3},    {75001, 2},     {149999, 2},  {150000, 1},
                        {299999, 1},  {300000, 0},      {1e9f, 0},     {5, 14},        {0, 14},      {-3, 14}};
    for (const Row &row : rows) {
        EXPECT_EQ(MAPDATA_GetScaleLevel(row.scale), row.level) << row.scale;
    }
    EXPECT_EQ(MAPDATA_GetScaleLevel(std::nanf("")), 0);
    // Each level's own ruler value lies in its bracket.
    const float metres[15] = {500000, 200000, 100000, 40000, 20000, 10000, 5000, 2000, 1000, 500, 200, 100, 50, 25, 15};
    for (int32_t level = 1; level < 15; ++level) {
        EXPECT_EQ(MAPDATA_GetScaleLevel(metres[level]), level);
    }
}

// Lists, car placement, car symbol and collect mask of each view type's
// preparation (G_MAP_SHOW_BLOCKS 1: the mask with blocks is 127).
TEST_F(PrepareTest, EachViewTypeFetchesItsListsAndCollectMask)
{
    setParam(G_MAP_SHOW_BLOCKS, 1);
    void *route = reinterpret_cast<void *>(0x1000);
    setGuideRoutes({route, reinterpret_cast<void *>(0x2000)});
    fake::setGuideRoute(route);
    struct Row {
        int32_t type;
        int32_t mask;
        bool arrows;
        bool carPlaced;
        bool carSymbol;
        bool blocks;
    };
    const Row rows[] = {
        {0, 127, true, true, true, true},     {1, 127, true, true, true, false},  {3, 127, true, true, true, false},
        {7, 15, true, false, false, false},   {8, 79, true, true, true, false},   {9, 15, false, false, true, false},
        {10, 79, false, true, true, false},   {13, 127, false, false, false, true},
        {14, 127, true, true, true, true},    {4, 127, true, true, true, true},
    };
    MAPDATA_CreateModelDemoMapObj();
    MAPDATA_CreateJourneyDemoMapObj();
    const tagGRECT bus = {0, 0, 79, 47};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.type);
        if (row.type == 10) {
            MAPDATA_CreateBusMapObj(&bus, &bus);
        }
        if (row.type == 4) {
            MAPDATA_CreatePOIMapObj();
        }
        int32_t result = -9;
        const std::vector<std::string> calls = prepare(row.type, &result);
        ASSERT_EQ(result, 0);
        EXPECT_TRUE(has(calls, "map_GetCollectSort(ptr, " + std::to_string(row.mask) + ")"));
        EXPECT_TRUE(hasPrefix(calls, "map_GetAreaObject"));
        EXPECT_TRUE(hasPrefix(calls, "map_GetLineObject"));
        EXPECT_TRUE(hasPrefix(calls, "map_GetPointObject"));
        EXPECT_EQ(hasPrefix(calls, "map_GetArrowObject"), row.arrows);
        EXPECT_EQ(has(calls, "MAPPUB_SetCarPosition(ptr, 1)"), row.carPlaced);
        EXPECT_EQ(hasPrefix(calls, "MAPPUB_GetCarInfoEx"), row.carSymbol);
        EXPECT_EQ(hasPrefix(calls, "map_GetBlockObject"), row.blocks);
        EXPECT_TRUE(hasPrefix(calls, "map_EndPreDrawMap"));
    }
    setParam(G_MAP_SHOW_BLOCKS, 0);
    EXPECT_TRUE(has(prepare(0), "map_GetCollectSort(ptr, 79)"));
}

TEST_F(PrepareTest, ResultsOfViewsThatPrepareNothing)
{
    int32_t result = 0;
    prepare(2, &result);
    EXPECT_EQ(result, 9);
    prepare(11, &result);
    EXPECT_EQ(result, -1);
    setGuideRoutes({reinterpret_cast<void *>(0x1000)});
    prepare(8, &result);
    EXPECT_EQ(result, 6) << "fewer than two routes to compare";
    prepare(14, &result);
    EXPECT_EQ(result, 1) << "no journey-demo object";
    setParam(G_SYS_BACKGROUND, 1);
    prepare(0, &result);
    EXPECT_EQ(result, -1);
}

TEST_F(PrepareTest, OtherViewsObjectsAreReleasedAndTheHostIsTold)
{
    MAPDATA_CreatePOIMapObj();
    MAPDATA_CreateSPMapObj();
    s_revised.clear();
    const int32_t live = SceneFake::get().live();
    const std::vector<std::string> calls = prepare(4);
    EXPECT_NE(MAPDATA_GetViewObject(4), nullptr) << "the view prepared keeps its object";
    EXPECT_EQ(MAPDATA_GetViewObject(5), nullptr);
    EXPECT_FALSE(has(calls, "MAPELE_InitValue()")) << "view 4 keeps its view point";
    EXPECT_EQ(s_revised, (std::vector<std::pair<int32_t, int32_t>>{{5, 0}}));
    EXPECT_EQ(SceneFake::get().live(), live - 1);
    s_revised.clear();
    EXPECT_TRUE(has(prepare(0), "MAPELE_InitValue()"));
    EXPECT_EQ(MAPDATA_GetViewObject(4), nullptr);
    EXPECT_EQ(s_revised, (std::vector<std::pair<int32_t, int32_t>>{{4, 0}}));

    // Leaving the junction overview tells the host its object went.
    MAPDATA_CreateViewCrossObj(0);
    int32_t result = -9;
    prepare(6, &result);
    ASSERT_EQ(result, 0);
    s_revised.clear();
    prepare(0);
    EXPECT_EQ(s_revised, (std::vector<std::pair<int32_t, int32_t>>{{6, 0}}));
}

// The junction zoom's map object is made by guidance (an overview object)
// and released by guidance when it stops: closing the map view forgets it
// without releasing it, or guidance would release a freed object.
TEST_F(PrepareTest, ClosingTheViewLeavesTheZoomObjectToGuidance)
{
    // The zoom step keeps guidance's overview object in the zoom slot.
    void *zoom = nullptr;
    ASSERT_EQ(pub_CreateMapObj(80, 48, 100 + GOVERVIEW_ZOOM, &zoom), 0);
    g_pstViewData->apMapObj[12] = zoom;
    stopMapView();
    EXPECT_EQ(SceneFake::get().objects.count(zoom), 1u) << "guidance's object stays alive";
    EXPECT_EQ(SceneFake::get().objects.count(mainObject_), 0u) << "the view's own object is released";
    EXPECT_EQ(pub_ReleaseMapObj(zoom), 0);  // guidance's release, once
}

TEST_F(PrepareTest, TheJunctionZoomKeepsTheMainViewsTypeZoomFlagAndPoints)
{
    g_pstViewData->lRouteCount = 1;
    fake::setHook("guide_GetParam", [](const fake::Call &) { return 1; });
    const SceneObject &object = SceneFake::get().objects[mainObject_];
    g_pstViewData->stAdjustPoint = {object.centerX, object.centerY};  // not moved
    ASSERT_EQ(MAPDATA_PreDrawMap(nullptr, 0), 0);
    const tagGMAPVIEWFRAME &f = g_pstViewData->stFrame;
    ASSERT_EQ(f.bZoomVisible, 1);
    // The main view's panels yield to the zoom shown in this frame.
    EXPECT_EQ(MAPVIEW_NeedDrawZoomSignGuide(1), 0);
    EXPECT_EQ(MAPVIEW_NeedDrawZoomSignGuide(2), 0);
    EXPECT_EQ(MAPVIEW_NeedDrawZoomSignGuide(3), 0);
    EXPECT_EQ(MAPVIEW_NeedDrawZoomSignGuide(4), 1);
    void *points = f.pPoints;
    const int32_t count = f.lPointCount;
    ASSERT_GT(count, 0);
    EXPECT_EQ(MAPDATA_PreDrawMap(nullptr, 12), 0);
    EXPECT_EQ(g_pstViewData->eCurViewType, 0);
    EXPECT_EQ(f.bZoomVisible, 1);
    EXPECT_EQ(f.pPoints, points);
    EXPECT_EQ(f.lPointCount, count);
    // Another view clears them.
    MAPDATA_CreatePOIMapObj();
    ASSERT_EQ(MAPDATA_PreDrawMap(nullptr, 4), 0);
    EXPECT_EQ(g_pstViewData->eCurViewType, 4);
    EXPECT_EQ(f.bZoomVisible, 0);
}

// Guidance writes its whole path object through the pointer the preparation
// hands it, as the real guidance does (clear, then fill). Each write must stay
// inside its slot and be aligned for the record: the counts beside the slots,
// the car record after them and the other routes' objects keep their bytes.
TEST_F(PrepareTest, GuidancesPathObjectsStayInsideTheirSlots)
{
    const SceneObject &object = SceneFake::get().objects[mainObject_];
    g_pstViewData->stAdjustPoint = {object.centerX, object.centerY};
    std::vector<std::pair<uintptr_t, uint8_t>> writes;
    fake::setHook("guide_GetPathObject", [&writes](const fake::Call &call) {
        const uintptr_t at = static_cast<uintptr_t>(std::stoull(call.args.at(2), nullptr, 16));
        const uint8_t fill = static_cast<uint8_t>(0xA0 + writes.size());
        EXPECT_EQ(at % alignof(tagVMPATHOBJ), 0u);
        tagVMPATHOBJ *path = reinterpret_cast<tagVMPATHOBJ *>(at);
        std::memset(path, 0, sizeof *path);
        std::memset(path, fill, sizeof *path);
        writes.push_back({at, fill});
        return 0;
    });
    const auto holds = [](uintptr_t at, uint8_t fill) {
        const auto *bytes = reinterpret_cast<const uint8_t *>(at);
        return std::all_of(bytes, bytes + sizeof(tagVMPATHOBJ), [fill](uint8_t b) { return b == fill; });
    };
    tagGMAPVIEWFRAME &f = g_pstViewData->stFrame;

    // The main view's route: the multi-route count after its slot is kept.
    g_pstViewData->lRouteCount = 1;
    f.lMultiRouteCount = 3;
    ASSERT_EQ(MAPDATA_PreDrawMap(nullptr, 0), 0);
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].first, reinterpret_cast<uintptr_t>(f.aucRoutePath));
    EXPECT_EQ(f.lMultiRouteCount, 3);
    EXPECT_TRUE(holds(writes[0].first, writes[0].second));

    // Six routes of the route-comparison view (the second preparation uses
    // all of them): every object whole after the six writes, and the last one
    // ends before the car record that follows the slots.
    std::vector<void *> routes;
    for (uintptr_t i = 1; i <= GMAP_MAX_ROUTES; ++i) {
        routes.push_back(reinterpret_cast<void *>(i * 0x100));
    }
    setGuideRoutes(routes);
    MAPDATA_PreDrawMap(nullptr, GMAPVIEW_TYPE_DIFFROUTE);
    ASSERT_EQ(f.lDiffRouteCount, 2);
    writes.clear();
    MAPDATA_PreDrawMap(nullptr, GMAPVIEW_TYPE_DIFFROUTE);
    ASSERT_EQ(f.lDiffRouteCount, GMAP_MAX_ROUTES);
    ASSERT_EQ(writes.size(), static_cast<size_t>(GMAP_MAX_ROUTES));
    for (const auto &[at, fill] : writes) {
        EXPECT_TRUE(holds(at, fill)) << "route object " << static_cast<int>(fill - 0xA0);
    }
    const uintptr_t car = reinterpret_cast<uintptr_t>(f.aucCar);
    EXPECT_LE(writes.back().first + sizeof(tagVMPATHOBJ), car);
}

// Every preparation keeps the car's geographic point in the per-view data,
// and the view's snapshot turns it into the car's point on the frame: the
// scene fake draws the map centre at the middle of the view and 10
// millionths of a degree to the pixel, north up.
TEST_F(PrepareTest, EveryPreparationKeepsTheCarsPointForTheSnapshot)
{
    const SceneObject &object = SceneFake::get().objects[mainObject_];
    g_pstViewData->stAdjustPoint = {object.centerX, object.centerY};
    struct Row {
        int32_t type;
        int32_t dx, dy;   // the car's offset from the map centre, millionths of a degree
    };
    for (const Row row : {Row{0, 0, 0}, Row{0, 300, -200}, Row{4, -150, 100}}) {
        SCOPED_TRACE(row.type);
        if (row.type == GMAPVIEW_TYPE_POI) {
            MAPDATA_CreatePOIMapObj();
        }
        g_pstLocCar->stCoord = {object.centerX + row.dx, object.centerY + row.dy};
        g_pstViewData->stCarCoord = {0, 0};
        ASSERT_EQ(MAPDATA_PreDrawMap(nullptr, row.type), 0);
        EXPECT_EQ(g_pstViewData->stCarCoord.x, g_pstLocCar->stCoord.x);
        EXPECT_EQ(g_pstViewData->stCarCoord.y, g_pstLocCar->stCoord.y);
        if (row.type != 0) {
            continue;
        }
        tagGMAPVIEW view;
        ASSERT_EQ(VMMID_GetMapView(&view), 0);
        EXPECT_GE(view.stCarScreen.x, 0.0f);
        EXPECT_GE(view.stCarScreen.y, 0.0f);
        EXPECT_FLOAT_EQ(view.stCarScreen.x, static_cast<float>(object.width) / 2.0f + row.dx / 10.0f);
        EXPECT_FLOAT_EQ(view.stCarScreen.y, static_cast<float>(object.height) / 2.0f - row.dy / 10.0f);
    }
}

TEST_F(PrepareTest, PostsAndTheCarPlacedAgainForThem)
{
    g_pstViewData->lRouteCount = 1;
    setParam(G_MAP_SHOW_SIGNPOST, 1);
    setParam(G_MAP_SHOW_GUIDEPOST, 1);
    SceneObject &object = SceneFake::get().objects[mainObject_];
    g_pstViewData->stAdjustPoint = {object.centerX, object.centerY};
    struct Row {
        int32_t distance;
        int32_t zoomExists;
        int32_t expectSignPosts;
        bool placedAgain;
    };
    for (const Row row : {Row{400, 0, 1, true}, Row{500, 0, 1, true}, Row{501, 0, 0, false}, Row{501, 1, 0, true}}) {
        SCOPED_TRACE(row.distance);
        fake::setHook("guide_GetSignPost", [row](const fake::Call &call) {
            auto *record = reinterpret_cast<int32_t *>(static_cast<uintptr_t>(std::stoull(call.args.at(2), nullptr, 16)));
            record[3] = row.distance;
            return 1;
        });
        fake::setHook("guide_GetParam", [row](const fake::Call &call) {
            return call.args.at(0) == "2" ? row.zoomExists : 0;
        });
        const std::vector<std::string> calls = prepare(0);
        EXPECT_EQ(g_pstViewData->stFrame.lSignPostCount, row.expectSignPosts);
        EXPECT_EQ(has(calls, "MAPPUB_SetCarPosition(ptr, 0)"), row.placedAgain);
    }
}

TEST_F(PrepareTest, SoftwareFramesGiveScreenPointsAndGLFramesKeepScenePoints)
{
    for (int32_t gl : {0, 1}) {
        SCOPED_TRACE(gl);
        stopMapView();
        setParam(G_MAP_ROAD_OPAQUE, gl);
        ASSERT_EQ(startMapView(), 0);
        ASSERT_EQ(MAPDATA_PreDrawMap(nullptr, 0), 0);
        const SceneFake &scene = SceneFake::get();
        const tagGPOINT area = scene.areaItems[0].pstPoints[1];
        const tagGPOINT line = scene.lineItems[0].pstPoints[1];
        if (gl == 0) {
            // Drawing point (20, 40) -> screen (20 / 10 + 100, 300 - 40 / 10).
            EXPECT_EQ(area.x, 102);
            EXPECT_EQ(area.y, 296);
            EXPECT_EQ(line.x, 102);
            EXPECT_EQ(line.y, 296);
        } else {
            EXPECT_EQ(area.x, 20);
            EXPECT_EQ(area.y, 40);
            EXPECT_EQ(line.x, 20);
            EXPECT_EQ(line.y, 40);
        }
        // Point anchors are projected in both: screen floats in x and y.
        float x = 0;
        float y = 0;
        std::memcpy(&x, &scene.pointObjs[1].stPos.x, sizeof(x));
        std::memcpy(&y, &scene.pointObjs[1].stPos.y, sizeof(y));
        EXPECT_FLOAT_EQ(x, 101 / 10.0f + 100.0f);
        EXPECT_FLOAT_EQ(y, 300.0f - 201 / 10.0f);
    }
}

// More favourites than sequential pool 0 holds: the pool is made larger
// (an existing pool is not re-made by initialising it) and the records reach
// the map scene.
TEST_F(PrepareTest, FavouritesGrowTheirPoolAndReachTheScene)
{
    std::vector<tagGFAVDRAWITEM> items(600);
    for (size_t i = 0; i < items.size(); ++i) {
        items[i].lCategory = 7;
        items[i].x = static_cast<int32_t>(i);
        items[i].y = 2 * static_cast<int32_t>(i);
        items[i].szName[0] = 'A';
    }
    setFavourites({{600, items.data()}, {0, nullptr}});
    // The records as the scene reads them (its layer groups), while they live.
    std::vector<tagGMAPLAYERPOI> seen;
    navi::fake::setHook("map_GetLayerPoiObject", [&seen](const navi::fake::Call &c) {
        const auto *groups = reinterpret_cast<const tagGMAPLAYERGROUP *>(std::stoull(c.args.at(1), nullptr, 16));
        const int count = std::stoi(c.args.at(2));
        for (int g = 0; g < count; ++g) {
            seen.insert(seen.end(), groups[g].pstItems, groups[g].pstItems + groups[g].nCount);
        }
        return 0;
    });
    const size_t mark = logSize();
    EXPECT_EQ(MAPDATA_GetFavoriteData(mainObject_), 0);
    ASSERT_EQ(seen.size(), items.size());
    for (size_t i = 0; i < seen.size(); ++i) {
        EXPECT_EQ(seen[i].nType, 7);
        EXPECT_EQ(seen[i].nX, static_cast<int32_t>(i));
        EXPECT_EQ(seen[i].nY, 2 * static_cast<int32_t>(i));
        EXPECT_EQ(seen[i].nZ, 0);
        EXPECT_EQ(seen[i].szName[0], 'A');
    }
    EXPECT_GE(Map_SeqMEM_Capacity(0), 8 * 2 + 144 * 600);
    const std::vector<std::string> scene =
        callTexts(mark, [](const std::string &n) { return n == "map_GetLayerPoiObject"; });
    ASSERT_EQ(scene.size(), 1u);
    EXPECT_NE(scene[0].find(", 1, "), std::string::npos) << "one category with items: " << scene[0];
    // The pool is rewound after the hand-over.
    EXPECT_NE(Map_SeqMEM_Malloc(Map_SeqMEM_Capacity(0) - 64, 0), nullptr);
}

}  // namespace
}  // namespace navi::test
