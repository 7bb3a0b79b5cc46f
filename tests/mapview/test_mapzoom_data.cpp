// The junction zoom's data and rules: scale and pitch by distance, the scale
// range of a new junction, the per-frame preparation and its reset, the
// roundabout-exit cache, the junction overview's bounds and the host's zoom
// object. Guidance's zoom block, static road list and car, the scale table of
// the view control, the scene's scale and pitch and the map pictures are
// stand-ins wrapped in at link time; the map view runs over the harness's
// scene fake.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <vector>

#include "Engine/frame/config/cfg.h"
#include "Engine/frame/config/gparam.h"
#include "Engine/frame/kernel/mek.h"
#include "Engine/graphics/ggi/ggi.h"
#include "Engine/guide/kernel/routemap.h"
#include "Engine/map/map_services.h"
#include "Engine/map/module/map2d_arrow.h"
#include "Engine/map/scene_services.h"
#include "Engine/map/view/mapdraw.h"
#include "Engine/map/view/mapparam.h"
#include "Engine/map/view/mappub.h"
#include "Engine/map/view/mapzoom.h"
#include "tests/mapview/mapview_harness.h"
#include "tests/mapview/theme_files.h"

namespace {

// The view control's scale table used here, level 0 first.
const float kTable[15] = {100000, 50000, 20000, 10000, 5000, 2000, 1000, 500, 200, 100, 50, 25, 20, 10, 5};

struct Stand {
    int32_t params[4] = {0, 0, 0, 0};
    tagVMZOOMBLOCK zoom{};
    bool zoomOk = true;
    std::vector<tagVMROUTELISTREC> roads;
    int32_t carRoad = 0;
    std::vector<tagGROUTELINEOBJ> lines;
    std::vector<tagGPOINTOBJ> exits;
    int32_t routeExit = -1;
    int32_t exitCalls = 0;
    std::map<uint32_t, std::vector<uint8_t>> pictures;   // by picture id
    int32_t hugePicture = 0;                              // id whose size is beyond any pool
    std::map<void *, float> scale;
    std::map<void *, float> pitch;
};
Stand s;

}  // namespace

// The zoom drawer linked with the map layers flashes its arrows through a
// graphics call the recording interface does not have; nothing here draws.
extern "C" __attribute__((weak)) int32_t GGI_FlashingBitmap(uint32_t, uint32_t, int32_t, tagGBITMAP **, int32_t,
                                                          tagGBITMAP *, const tagGGIATTR *, const tagGFRECT *,
                                                          const tagGRECT *, const tagGPICATTR *)
{
    return 0;
}

extern "C" {
float __wrap_MAPCTRL_GetLevelScale(int32_t level) { return level >= 0 && level < 15 ? kTable[level] : 0.0f; }
int32_t __wrap_guide_GetParam(int32_t option) { return option >= 0 && option < 4 ? s.params[option] : 0; }
int32_t __wrap_guide_GetZoomObject(void *block, void *)
{
    if (block == nullptr || !s.zoomOk) return -1;
    std::memcpy(block, &s.zoom, sizeof(s.zoom));
    return 0;
}
int32_t __wrap_guide_GetStaticRoadList(void *, void *list)
{
    *static_cast<tagVMROUTELISTREC **>(list) = s.roads.empty() ? nullptr : s.roads.data();
    return static_cast<int32_t>(s.roads.size());
}
int32_t __wrap_guide_GetCurCarInfo(void *car)
{
    auto *c = static_cast<tagVMCURCARINFO *>(car);
    std::memset(c, 0, sizeof(*c));
    c->nRoad = s.carRoad;
    return 0;
}
int32_t __wrap_guide_GetRouteLineObject(void *, void *list)
{
    *static_cast<tagGROUTELINEOBJ **>(list) = s.lines.empty() ? nullptr : s.lines.data();
    return static_cast<int32_t>(s.lines.size());
}
int32_t __wrap_map_GetZoomInfoObject(void *, void *, void *out, int32_t *exitIndex)
{
    ++s.exitCalls;
    *static_cast<tagGPOINTOBJ **>(out) = s.exits.empty() ? nullptr : s.exits.data();
    if (exitIndex != nullptr) *exitIndex = s.routeExit;
    return static_cast<int32_t>(s.exits.size());
}
int32_t __wrap_map_GetImage(void *request, void *image)
{
    const auto *r = static_cast<const tagGMAPIMAGEREQUEST *>(request);
    auto *out = static_cast<tagGMAPIMAGE *>(image);
    std::memset(out, 0, sizeof(*out));
    if (r->eType != 3) return -1;
    if (s.hugePicture != 0 && r->unPicture == static_cast<uint32_t>(s.hugePicture)) {
        static uint8_t few[16];
        out->pData = few;
        out->nSize = 0x7FFFFFF0;
        return 0;
    }
    auto it = s.pictures.find(r->unPicture);
    if (it == s.pictures.end()) return -1;
    out->pData = it->second.data();
    out->nSize = static_cast<int32_t>(it->second.size());
    return 0;
}
int32_t __wrap_pub_SclaleMap(void *mapObj, float scale)
{
    s.scale[mapObj] = scale;
    return 0;
}
int32_t __wrap_pub_PitchMap(void *mapObj, float degrees)
{
    s.pitch[mapObj] = degrees;
    return 0;
}
}

namespace {

/* ---- The rules ----------------------------------------------------------------------- */

TEST(ZoomRules, ScaleByDistanceBetweenTheStartAndTheEndScale)
{
    struct Row {
        int32_t d, first;
        float start, end, scale;
        int32_t inJunction;
    };
    const Row rows[] = {
        {250, 300, 2000, 500, 2000, 0},  // far away: the start scale
        {100, 300, 2000, 500, 2000, 0},
        {75, 300, 2000, 500, 1500, 0},   // 75 / 100 of the start
        {60, 300, 2000, 1300, 1300, 0},  // never below the end scale
        {51, 50, 2000, 500, 2040, 0},    // a zoom opened within 50 m scales by 50 m
        {51, 300, 2000, 2000, 2000, 0},  // no range: the end scale
        {50, 300, 2000, 500, 500, 1},    // at 50 m: the end scale, car in the junction
        {0, 300, 2000, 500, 500, 1},
    };
    for (const Row &r : rows) {
        int32_t in = 0;
        EXPECT_FLOAT_EQ(MAPGUD_ZoomScaleRule(r.d, r.first, r.start, r.end, &in), r.scale) << "d " << r.d;
        EXPECT_EQ(in, r.inJunction) << "d " << r.d;
    }
}

TEST(ZoomRules, PitchByDistance)
{
    EXPECT_FLOAT_EQ(MAPGUD_ZoomPitchRule(1000), 45.0f);
    EXPECT_FLOAT_EQ(MAPGUD_ZoomPitchRule(150), 45.0f);
    EXPECT_NEAR(MAPGUD_ZoomPitchRule(149), 45.5f, 0.01f);
    EXPECT_NEAR(MAPGUD_ZoomPitchRule(120), 60.0f, 0.01f);
    EXPECT_NEAR(MAPGUD_ZoomPitchRule(100), 70.0f, 0.01f);
    EXPECT_FLOAT_EQ(MAPGUD_ZoomPitchRule(99), 90.0f);
    EXPECT_FLOAT_EQ(MAPGUD_ZoomPitchRule(0), 90.0f);
}

TEST(ZoomRules, StartScaleRaisedToTheTable)
{
    EXPECT_FLOAT_EQ(MAPGUD_SnapScaleUp(3300.0f), 5000.0f);
    EXPECT_FLOAT_EQ(MAPGUD_SnapScaleUp(2000.0f), 2000.0f);
    EXPECT_FLOAT_EQ(MAPGUD_SnapScaleUp(2000.7f), 2000.0f);  // compared as integers
    EXPECT_FLOAT_EQ(MAPGUD_SnapScaleUp(3.0f), 5.0f);
    EXPECT_FLOAT_EQ(MAPGUD_SnapScaleUp(250000.0f), 250000.0f);  // beyond the table: kept
}

/* ---- With the map view ------------------------------------------------------------------- */

tagGVAEOBJECTID roadId(uint32_t n)
{
    tagGVAEOBJECTID id{};
    id.u8LayerID = 1;
    id.unMeshID = 1000;
    id.unObjectID = n;
    return id;
}

class ZoomDataTest : public navi::test::MapViewTest {
protected:
    void SetUp() override
    {
        MapViewTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        s = Stand{};
        ASSERT_TRUE(navi::test::WriteThemeFiles(root_));
        ASSERT_EQ(startMapView(), 0);
        ASSERT_NE(g_pstViewData, nullptr);
        ASSERT_NE(g_pstMapGuide, nullptr);
        saved_ = g_pstMapGuide;
        std::memset(&guide_, 0, sizeof(guide_));
        guide_.stState.lRoundJunctionId = -1;
        guide_.stState.lFirstDistance = -1;
        guide_.stState.lProgressRange = 200;
        guide_.stState.stRound.lRouteExit = -1;
        g_pstMapGuide = &guide_;
        for (uint32_t i = 0; i < 8; ++i) {
            tagVMROUTELISTREC rec{};
            rec.stRoadID = roadId(100 + i);
            s.roads.push_back(rec);
        }
        s.zoom.nRoad = 7;
        s.zoom.nDistance = 300;
        s.zoom.stRoadID = roadId(104);
        s.zoom.stView.nViewKind = 0;
        s.zoom.stView.fFarScale = 3300.0f;
        s.zoom.stView.fNearScale = 2.0f;
    }
    void TearDown() override
    {
        if (saved_ == nullptr) {
            MapViewTest::TearDown();
            return;
        }
        MAPDATA_FreeZoomObject();
        guide_.stState.stRound.lCount = 0;
        g_pstMapGuide = saved_;
        MapViewTest::TearDown();
    }
    tagGMAPGUIDESTATE &st() { return guide_.stState; }
    void *zoomObject()
    {
        if (g_pstViewData->apMapObj[GMAPZOOM_VIEW_SLOT] == nullptr) {
            EXPECT_EQ(MAPDATA_CreateZoomMapViewObj(40, 24), 0);
        }
        return g_pstViewData->apMapObj[GMAPZOOM_VIEW_SLOT];
    }
    int32_t callCount(const std::string &name)
    {
        int32_t n = 0;
        for (const auto &c : navi::fake::calls()) n += c.name == name ? 1 : 0;
        return n;
    }
    tagGMAPGUIDE guide_{};
    tagGMAPGUIDE *saved_ = nullptr;
};

TEST_F(ZoomDataTest, NewJunctionSetsTheScaleRangeAndFollowsTheDistance)
{
    void *obj = zoomObject();
    ASSERT_NE(obj, nullptr);
    ASSERT_EQ(MAPGUD_PreGetZoomMapData(obj, &s.zoom), 0);
    EXPECT_FLOAT_EQ(st().fStartScale, 5000.0f);  // 3,300 raised to the table
    EXPECT_FLOAT_EQ(st().fEndScale, 5.0f);       // not below the smallest table value
    EXPECT_EQ(st().lZoomJunctionId, 7);
    EXPECT_EQ(st().lFirstDistance, 300);
    EXPECT_EQ(st().lJunctionListIndex, 3);  // found at 4, one before
    EXPECT_FLOAT_EQ(s.scale[obj], 5000.0f);
    EXPECT_FLOAT_EQ(s.pitch[obj], 45.0f);

    s.zoom.nDistance = 75;
    MAPGUD_PreGetZoomMapData(obj, &s.zoom);
    EXPECT_EQ(st().lFirstDistance, 300);  // same junction: kept
    EXPECT_FLOAT_EQ(s.scale[obj], 3750.0f);
    EXPECT_FLOAT_EQ(s.pitch[obj], 90.0f);
    EXPECT_EQ(st().bCarInJunction, 0);

    s.zoom.nDistance = 40;
    MAPGUD_PreGetZoomMapData(obj, &s.zoom);
    EXPECT_FLOAT_EQ(s.scale[obj], 5.0f);
    EXPECT_EQ(st().bCarInJunction, 1);

    // The next junction starts again from its own start scale.
    s.zoom.nRoad = 9;
    s.zoom.nDistance = 280;
    s.zoom.stRoadID = roadId(999);  // not in the list: the previous index - 1
    MAPGUD_PreGetZoomMapData(obj, &s.zoom);
    EXPECT_EQ(st().lJunctionListIndex, 2);
    EXPECT_EQ(st().lFirstDistance, 280);
    EXPECT_EQ(st().bCarInJunction, 0);
    EXPECT_FLOAT_EQ(s.scale[obj], 5000.0f);
}

TEST_F(ZoomDataTest, RoundaboutViewOnceTheCarIsOnTheJunctionRoad)
{
    void *obj = zoomObject();
    s.zoom.stView.nViewKind = 3;
    s.carRoad = 2;  // before the junction road (index 3)
    MAPGUD_PreGetZoomMapData(obj, &s.zoom);
    EXPECT_FLOAT_EQ(s.scale[obj], 5000.0f);
    EXPECT_EQ(st().bCarInJunction, 0);
    s.carRoad = 3;
    MAPGUD_PreGetZoomMapData(obj, &s.zoom);
    EXPECT_EQ(st().bCarInJunction, 1);
    EXPECT_FLOAT_EQ(s.scale[obj], 5.0f);
    EXPECT_FLOAT_EQ(s.pitch[obj], 90.0f);
    // Not for a plain vector view: the distance rules stay.
    s.zoom.stView.nViewKind = 0;
    st().bCarInJunction = 0;
    MAPGUD_PreGetZoomMapData(obj, &s.zoom);
    EXPECT_FLOAT_EQ(s.pitch[obj], 45.0f);
    EXPECT_EQ(st().bCarInJunction, 0);
}

TEST_F(ZoomDataTest, PreparationResetsTheStateUnlessTheZoomIsAvailableAndOpen)
{
    MAPPARAM_SetVMMapParam(GMAPPARAM_ZOOM_ENABLED, 3);
    s.params[GMAPZOOM_GUIDE_EXISTS] = 1;
    s.params[GMAPZOOM_GUIDE_OPEN] = 1;
    const navi::test::SceneObject scene;
    g_pstViewData->stAdjustPoint = {scene.centerX, scene.centerY};  // the map where the user left it
    EXPECT_EQ(MAPDATA_GetZoomData(), 0);
    ASSERT_NE(g_pstViewData->apMapObj[GMAPZOOM_VIEW_SLOT], nullptr);
    EXPECT_EQ(st().lZoomJunctionId, 7);
    EXPECT_GT(callCount("map_GetLineObject"), 0);  // vector lists prepared
    EXPECT_EQ(g_pstViewData->stFrame.lZoomLineCount, navi::test::SceneFake::get().lists.lines);
    g_pstViewData->stFrame.bZoomVisible = 1;

    // Moved by the user: no lists, the state stays.
    g_pstViewData->stAdjustPoint = {scene.centerX + 5000, scene.centerY};
    navi::fake::reset();
    EXPECT_EQ(MAPDATA_GetZoomData(), 0);
    EXPECT_EQ(callCount("map_GetLineObject"), 0);
    EXPECT_EQ(st().lZoomJunctionId, 7);
    g_pstViewData->stAdjustPoint = {scene.centerX, scene.centerY};

    // Available and open: kept.
    EXPECT_EQ(MAPDATA_GetZoomData(), 0);
    EXPECT_EQ(st().lZoomJunctionId, 7);
    EXPECT_EQ(g_pstViewData->stFrame.bZoomVisible, 1);

    // Closed: the four indexes -1, the car-passed flag and visibility 0.
    st().bCarInJunction = 1;
    st().lRoundJunctionId = 7;
    s.params[GMAPZOOM_GUIDE_OPEN] = 0;
    EXPECT_EQ(MAPDATA_GetZoomData(), 0);
    EXPECT_EQ(st().lZoomJunctionId, -1);
    EXPECT_EQ(st().lFirstDistance, -1);
    EXPECT_EQ(st().lRoundJunctionId, -1);
    EXPECT_EQ(st().lJunctionListIndex, -1);
    EXPECT_EQ(st().bCarInJunction, 0);
    EXPECT_EQ(g_pstViewData->stFrame.bZoomVisible, 0);
}

TEST_F(ZoomDataTest, PictureZoomKeepsTheScaleRangeAndPreparesNoLists)
{
    MAPPARAM_SetVMMapParam(GMAPPARAM_ZOOM_ENABLED, 3);
    s.params[GMAPZOOM_GUIDE_EXISTS] = 1;
    s.params[GMAPZOOM_GUIDE_OPEN] = 1;
    s.zoom.stView.nViewKind = 1;
    st().fStartScale = 123.0f;
    st().fEndScale = 12.0f;
    navi::fake::reset();
    EXPECT_EQ(MAPDATA_GetZoomData(), 0);
    EXPECT_FLOAT_EQ(st().fStartScale, 123.0f);
    EXPECT_FLOAT_EQ(st().fEndScale, 12.0f);
    EXPECT_EQ(callCount("map_GetLineObject"), 0);
    EXPECT_EQ(g_pstPub->stState.lZoomSizeKind, 1);
}

TEST_F(ZoomDataTest, SizeFollowsTheKindAndTheOrientation)
{
    MAPPARAM_SetVMMapParam(GMAPPARAM_ZOOM_ENABLED, 3);
    s.params[GMAPZOOM_GUIDE_EXISTS] = 1;
    s.params[GMAPZOOM_GUIDE_OPEN] = 1;
    setRect(G_HRECT_ZOOM, 40, 0, 79, 23);
    setRect(G_HRECT_ZOOM1, 10, 5, 69, 44);
    setRect(G_VRECT_ZOOM1, 0, 0, 29, 19);
    MAPDATA_GetZoomData();
    void *obj = g_pstViewData->apMapObj[GMAPZOOM_VIEW_SLOT];
    ASSERT_NE(obj, nullptr);
    EXPECT_EQ(navi::test::SceneFake::get().objects[obj].width, 40);
    EXPECT_EQ(navi::test::SceneFake::get().objects[obj].height, 24);
    s.zoom.stView.nViewKind = 1;
    MAPDATA_GetZoomData();
    EXPECT_EQ(navi::test::SceneFake::get().objects[obj].width, 60);
    EXPECT_EQ(navi::test::SceneFake::get().objects[obj].height, 40);
    // Same kind, the device turned: the portrait rectangle on the next frame.
    setParam(G_SYS_ORIENTATION, 1);
    MAPDATA_GetZoomData();
    EXPECT_EQ(navi::test::SceneFake::get().objects[obj].width, 30);
    EXPECT_EQ(navi::test::SceneFake::get().objects[obj].height, 20);
    tagGRECT r{};
    MAPGUD_GetZoomRect(&r);
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.right, 29);
}

TEST_F(ZoomDataTest, RoundaboutExitsCachedWithBoundedTexts)
{
    void *obj = zoomObject();
    s.zoom.stView.nViewKind = 3;
    static GCHAR two[] = {'2', 0};
    static GCHAR noEnd[80];  // no terminator within its stated length
    for (GCHAR &c : noEnd) c = '7';
    tagGPOINTOBJ exit{};
    exit.nType = GMAP_EXIT_LABEL_TYPE;
    exit.stPos = {10, 20, 0};
    exit.pText = two;
    exit.nTextLen = 1;
    s.exits.push_back(exit);
    exit.stPos = {30, 40, 0};
    exit.pText = noEnd;
    exit.nTextLen = 80;
    s.exits.push_back(exit);
    tagGPOINTOBJ toward{};
    toward.nType = GMAP_EXIT_LABEL_TYPE;
    toward.stPos = {11, 21, 0};
    toward.pText = two;
    toward.nTextLen = 1;
    s.exits.push_back(toward);
    toward.stPos = {31, 41, 0};
    s.exits.push_back(toward);
    s.routeExit = 1;

    ASSERT_EQ(MAPGUD_GetRoundPoint(obj, &s.zoom), 0);
    ASSERT_EQ(st().stRound.lCount, 4);
    EXPECT_EQ(st().stRound.lRouteExit, 1);
    EXPECT_EQ(st().lRoundJunctionId, 7);
    const auto *c = static_cast<const tagGPOINTOBJ *>(st().stRound.pstExits);
    ASSERT_NE(c, nullptr);
    EXPECT_NE(c[0].pText, two);  // a copy of its own
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t *>(c[0].pText)), u"2");
    EXPECT_EQ(c[1].nTextLen, GMAPZOOM_TEXT_UNITS);
    EXPECT_EQ(c[1].pText[GMAPZOOM_TEXT_UNITS], 0);
    EXPECT_EQ(c[1].stPos.x, 30);
    // The direction points keep only their coordinates.
    EXPECT_EQ(c[3].stPos.x, 31);
    EXPECT_EQ(c[3].stPos.y, 41);
    EXPECT_EQ(c[2].pText, nullptr);

    // The same junction is not fetched again; another kind releases it.
    MAPGUD_GetRoundPoint(obj, &s.zoom);
    EXPECT_EQ(s.exitCalls, 1);
    s.zoom.stView.nViewKind = 0;
    MAPGUD_GetRoundPoint(obj, &s.zoom);
    EXPECT_EQ(st().stRound.lCount, 0);
    EXPECT_EQ(st().stRound.pstExits, nullptr);
    EXPECT_EQ(st().lRoundJunctionId, -1);
}

TEST_F(ZoomDataTest, CrossViewRejectsRowsOutsideTheLines)
{
    std::vector<tagGPOINT> a = {{100, 100, 0}, {200, 100, 0}, {200, 300, 0}};
    std::vector<tagGPOINT> one = {{500, 500, 0}};
    s.lines.push_back({static_cast<int32_t>(a.size()), a.data()});
    s.lines.push_back({static_cast<int32_t>(one.size()), one.data()});
    float angle = -1.0f;
    EXPECT_EQ(MAPGUD_CalCrossViewAngle(0, s.lines.data(), 2, &angle), 1);
    EXPECT_EQ(MAPGUD_CalCrossViewAngle(3, s.lines.data(), 2, &angle), 1);
    EXPECT_EQ(MAPGUD_CalCrossViewAngle(2, s.lines.data(), 2, &angle), 1);  // one point only
    EXPECT_EQ(MAPGUD_CalCrossViewAngle(1, s.lines.data(), 2, nullptr), 1);
    EXPECT_FLOAT_EQ(angle, -1.0f);
    ASSERT_EQ(MAPGUD_CalCrossViewAngle(1, s.lines.data(), 2, &angle), 0);
    // The last segment (due north), not the first (due east).
    EXPECT_FLOAT_EQ(angle, MEK_GRA_CalcDir(200, 100, 200, 300));
    EXPECT_NE(angle, MEK_GRA_CalcDir(100, 100, 200, 100));

    EXPECT_EQ(MAPGUD_ViewCrossMove(-1, -1), 0);
    EXPECT_EQ(MAPGUD_ViewCrossMove(5, 5), 0);  // beyond the route's lines
    EXPECT_EQ(MAPGUD_ViewCrossMove(1, 2), 0);  // not the row shown
    EXPECT_EQ(MAPGUD_ViewCrossMove(1, 1), 1);  // the end of line 0
    EXPECT_EQ(MAPGUD_ViewCrossMove(0, 0), 1);  // the start of line 0
    EXPECT_EQ(MAPGUD_ViewCrossZoom(1, 2), 0);
}

TEST_F(ZoomDataTest, HostObjectOfAPictureZoomHoldsThePictures)
{
    s.zoom.stView.nViewKind = 2;
    s.zoom.aunPictureKey[0] = 0x11;
    s.zoom.aunPictureKey[1] = 0x22;
    s.zoom.aunPictureKey[2] = 501;
    s.zoom.stView.aunArrowKey[0][1] = 0x10000;
    s.zoom.stView.aunArrowKey[0][2] = 502;
    s.pictures[501] = std::vector<uint8_t>(300, 0xAB);
    s.pictures[502] = std::vector<uint8_t>(40, 0xCD);
    tagGZOOMOBJECT *o = nullptr;
    ASSERT_EQ(MAPDATA_GetZoomViewObject(&o), 0);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(g_pstViewData->stFrame.pstZoomObject, o);
    EXPECT_EQ(o->lZoomKind, 2);
    EXPECT_EQ(o->lZoomId, 7);
    ASSERT_EQ(o->lJunctionPicSize, 300);
    EXPECT_EQ(static_cast<const uint8_t *>(o->pJunctionPic)[299], 0xAB);
    EXPECT_NE(o->pJunctionPic, s.pictures[501].data());
    ASSERT_EQ(o->lArrowPicSize, 40);
    EXPECT_EQ(static_cast<const uint8_t *>(o->pArrowPic)[0], 0xCD);
    EXPECT_EQ(o->pSignPic, nullptr);
    EXPECT_EQ(o->lSignPicSize, 0);
    EXPECT_EQ(o->lLineCount, 0);

    // A picture too large for the pool: everything freed, empty lists.
    s.hugePicture = 502;
    ASSERT_EQ(MAPDATA_GetZoomViewObject(&o), 0);
    EXPECT_EQ(o->pJunctionPic, nullptr);
    EXPECT_EQ(o->lJunctionPicSize, 0);
    EXPECT_EQ(o->pArrowPic, nullptr);
    EXPECT_EQ(o->lArrowPicSize, 0);
}

TEST_F(ZoomDataTest, HostObjectOfAVectorZoomHoldsTheRoutePolylines)
{
    std::vector<tagGPOINT> route = {{1, 2, 0}, {3, 4, 0}, {5, 6, 0}};
    std::vector<tagGPOINT> arrow = {{7, 8, 0}, {9, 10, 0}};
    tagVMROUTELINEREC lines[2] = {};
    lines[0].ucClass = 3;
    lines[0].ucAttr = 0x20;
    lines[0].nCount = 3;
    lines[0].pstPoints = route.data();
    lines[1].ucClass = 4;
    lines[1].nCount = 2;
    lines[1].pstPoints = arrow.data();
    tagVMROUTEPOINTOBJ marks[1] = {};
    marks[0].nKind = 5;
    marks[0].stScreen = {12, 34, 0};
    tagVMPATHOBJ &path = s.zoom.stView.stPath;
    path.nLines = 2;
    path.pstLines = lines;
    path.stArrow.nLines = 1;
    path.stArrow.pstLines = &lines[1];
    path.nPoints = 1;
    path.pstPoints = marks;
    tagGZOOMOBJECT *o = nullptr;
    ASSERT_EQ(MAPDATA_GetZoomViewObject(&o), 0);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->lZoomKind, 0);
    ASSERT_EQ(o->lPolyline1Count, 2);
    ASSERT_EQ(o->pstPolylines1[0].lCount, 3);
    EXPECT_EQ(o->pstPolylines1[0].ucClass, 3);
    EXPECT_EQ(o->pstPolylines1[0].ucFlags, 0x20);
    // Guidance's drawing points reach the host as screen points of the zoom
    // object, to the nearest pixel (the scene fake puts a drawing point at
    // (x / 10 + 100, 300 - y / 10)); guidance's own lists stay as they were.
    const auto screenX = [](int32_t x) { return static_cast<int32_t>(std::lround(x / 10.0 + 100.0)); };
    const auto screenY = [](int32_t y) { return static_cast<int32_t>(std::lround(300.0 - y / 10.0)); };
    for (int32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(o->pstPolylines1[0].pstPoints[i].x, screenX(route[i].x)) << i;
        EXPECT_EQ(o->pstPolylines1[0].pstPoints[i].y, screenY(route[i].y)) << i;
    }
    EXPECT_NE(o->pstPolylines1[0].pstPoints, route.data());
    EXPECT_EQ(route[2].x, 5);
    ASSERT_EQ(o->lPolyline2Count, 1);
    EXPECT_EQ(o->pstPolylines2[0].pstPoints[1].x, screenX(9));
    EXPECT_EQ(o->pstPolylines2[0].pstPoints[1].y, screenY(10));
    ASSERT_EQ(o->lPathPointCount, 1);
    // The mark's anchor too.
    EXPECT_FLOAT_EQ(o->pstPathPoints[0].fX, static_cast<float>(screenX(12)));
    EXPECT_FLOAT_EQ(o->pstPathPoints[0].fY, static_cast<float>(screenY(34)));
    EXPECT_EQ(o->pstPathPoints[0].szText[0], 0);
    // The scene fake's line tiles: one entry per tile.
    EXPECT_EQ(o->lLineCount, navi::test::SceneFake::get().lists.lines);

    // Rebuilt on each call.
    ASSERT_EQ(MAPDATA_GetZoomViewObject(&o), 0);
    EXPECT_EQ(o->lPolyline1Count, 2);
}

TEST_F(ZoomDataTest, PointTextsStopAt63UnitsAndAreTerminated)
{
    static GCHAR longText[100];
    for (GCHAR &c : longText) c = 'x';  // no terminator anywhere
    static GCHAR shortText[] = {'A', 'B', 0, 'C'};
    tagGPOINTOBJ names[3] = {};
    names[0].u8LabelType = 99;
    names[0].stPos = {5, 6, 0};
    names[0].pText = longText;
    names[0].nTextLen = 100;
    names[1].pText = shortText;
    names[1].nTextLen = 4;  // stops at its terminator
    names[2].pText = nullptr;
    names[2].nTextLen = 7;
    tagGZOOMOBJECT *host = nullptr;
    MAPDATA_GetZoomViewObject(&host);  // the record the builders fill
    ASSERT_NE(host, nullptr);
    MAPDATA_FreeZoomObject();
    ASSERT_EQ(MAPDATA_GetZoomPointObject(3, names), 0);
    ASSERT_EQ(host->lPointCount, 3);
    EXPECT_EQ(host->pstPoints[0].ucKind, 99);
    EXPECT_FLOAT_EQ(host->pstPoints[0].fX, 5.0f);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t *>(host->pstPoints[0].szText)).size(), 63u);
    EXPECT_EQ(host->pstPoints[0].szText[63], 0);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t *>(host->pstPoints[1].szText)), u"AB");
    EXPECT_EQ(host->pstPoints[2].szText[0], 0);
    // Nothing to do for an empty list.
    EXPECT_EQ(MAPDATA_GetZoomPointObject(0, names), 3);
    EXPECT_EQ(MAPDATA_GetZoomRoundPointObject(1, names), 3);  // fewer than one pair
}

}  // namespace
