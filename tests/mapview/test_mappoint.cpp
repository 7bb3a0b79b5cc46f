// Points, marks and road names: the point layer over fixture point objects
// and collect records, the recording graphics interface of the harness and
// theme files of the theme writer (expected colours and sizes come from the
// writer's style table, not from the palette the layer reads).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "Engine/frame/config/cfg_block.h"
#include "Engine/frame/config/gparam.h"
#include "Engine/frame/config/gstr_language.h"
#include "Engine/frame/kernel/mek.h"
#include "Engine/graphics/ggi/ggi.h"
#include "Engine/data/imgl.h"
#include "Engine/map/module/mapimage.h"
#include "Engine/map/module/mapinfo.h"
#include "Engine/map/view/mapdata.h"
#include "Engine/map/view/mappub.h"
#include "Engine/map/view/mappoint.h"
#include "Engine/map/view/mapview.h"
#include "tests/fakes/fake_modules.h"
#include "tests/mapview/mapview_harness.h"
#include "tools/gresource/gresourcewriter.h"
#include "tools/theme/themewriter.h"
// C declarations of the scene and POI functions defined below.
#include "mek_forward_targets.h"

namespace tw = navi::themewriter;
using navi::test::drawnBitmaps;
using navi::test::drawnTexts;

/* ---- Stand-ins of the map scene's picture, POI-id and coordinate services -------------------- */

namespace {

struct SceneServices {
    std::vector<uint8_t> pictureBytes = std::vector<uint8_t>(64, 7);
    int32_t iconHeight = 0;                  // placement word of every icon (0: none)
    std::vector<uint32_t> markSizes;         // image-pixel sets of kind 0 and 1
    std::vector<uint32_t> logoSizes;
    std::map<int32_t, tagGVAEOBJECTID> poiIds;     // point index -> POI id
    std::map<uint32_t, tagVMPOIRESULT> poiRecords; // POI id -> record the search finds
    std::map<int32_t, std::u16string> detailNames; // point index -> its own name
    std::vector<tagGMAPIMAGEREQUEST> imageRequests;
    std::vector<tagVMSEARCHCONDITION> searches;
};
SceneServices s_scene;

}  // namespace

int32_t map_GetImage(void *request, void *image)
{
    s_scene.imageRequests.push_back(*static_cast<tagGMAPIMAGEREQUEST *>(request));
    auto *out = static_cast<tagGMAPIMAGE *>(image);
    std::memset(out, 0, sizeof(*out));
    out->pData = s_scene.pictureBytes.data();
    out->nSize = static_cast<int32_t>(s_scene.pictureBytes.size());
    return navi::fake::record("map_GetImage", {navi::fake::arg(static_cast<tagGMAPIMAGEREQUEST *>(request)->eType),
                                               navi::fake::arg(static_cast<tagGMAPIMAGEREQUEST *>(request)->unPicture)});
}

int32_t map_GetImageRect(void *, int32_t *rect)
{
    rect[0] = 0;
    rect[1] = static_cast<int32_t>(IMGL_RECT_WORD(s_scene.iconHeight, s_scene.iconHeight));
    return s_scene.iconHeight > 0 ? 0 : GMAP_FAIL;
}

int32_t map_GetImagePixs(int32_t kind, void *sizes)
{
    std::vector<uint32_t> &list = kind == 0 ? s_scene.markSizes : s_scene.logoSizes;
    *static_cast<const uint32_t **>(sizes) = list.empty() ? nullptr : list.data();
    return static_cast<int32_t>(list.size());
}

int32_t map_GetPoiOriId(void *, int32_t index, void *id)
{
    auto it = s_scene.poiIds.find(index);
    if (it == s_scene.poiIds.end()) {
        return GMAP_FAIL;
    }
    *static_cast<tagGVAEOBJECTID *>(id) = it->second;
    return 0;
}

int32_t map_GetPointDetailInfo(void *, int32_t index, void *detail)
{
    auto it = s_scene.detailNames.find(index);
    if (it == s_scene.detailNames.end()) {
        return GMAP_FAIL;
    }
    auto *out = static_cast<tagGPOINTDETAIL *>(detail);
    std::memset(out, 0, sizeof(*out));
    std::memcpy(out->szName, it->second.data(), it->second.size() * sizeof(GCHAR));
    return 0;
}

// Screen (kind 0) to map: x * 10, y * 100; map to screen fails.
int32_t pub_ConvertCoord(void *, int32_t kind, int32_t *mapX, int32_t *mapY, float *screenX, float *screenY)
{
    if (kind != 0) {
        return GMAP_FAIL;
    }
    *mapX = static_cast<int32_t>(*screenX * 10);
    *mapY = static_cast<int32_t>(*screenY * 100);
    return 0;
}

// The POI search by id: the scripted record of each listed id.
int32_t poi_SearchPOI(void *condition, MEK_POIRESULTCB callback)
{
    const auto *c = static_cast<const tagVMSEARCHCONDITION *>(condition);
    s_scene.searches.push_back(*c);
    int32_t found = 0;
    for (int32_t i = 0; i < c->lListCount && c->pstList != nullptr; ++i) {
        auto it = s_scene.poiRecords.find(c->pstList[i].unObjectID);
        if (it != s_scene.poiRecords.end()) {
            callback(&it->second, 1);
            ++found;
        }
    }
    return found;
}

// The conversion of the POI module for the fields the tap shows.
int32_t POI_VMPOI2GPOI(const tagVMPOI *record, tagGPOI *poi)
{
    poi->stCoord = {record->x, record->y};
    poi->lCategoryID = record->lCategory;
    std::memcpy(poi->szName, record->szName, sizeof(poi->szName));
    return 0;
}

namespace {

constexpr int32_t kIconId = 4711;

std::u16string units(const GCHAR *text, int32_t n) { return std::u16string(reinterpret_cast<const char16_t *>(text), static_cast<size_t>(n)); }

// A frame's point objects with their texts and collect record.
class Frame {
public:
    tagGPOINTOBJ &add(int32_t kind, int32_t cls, const std::u16string &text, float x, float y)
    {
        texts_.push_back(std::make_unique<std::u16string>(text));
        tagGPOINTOBJ o{};
        o.nType = kind;
        o.u8LabelType = static_cast<uint8_t>(cls);
        o.u8LabelKind = GMAPPOINT_IMAGE_NEVER_3D;
        o.nTextLen = static_cast<int32_t>(text.size());
        o.pText = reinterpret_cast<GCHAR *>(texts_.back()->data());
        std::memcpy(&o.stPos.x, &x, sizeof(x));
        std::memcpy(&o.stPos.y, &y, sizeof(y));
        objects.push_back(o);
        return objects.back();
    }
    // Groups of subgroups of object indexes.
    void group(std::vector<std::vector<uint16_t>> subgroups) { groups_.push_back(std::move(subgroups)); }
    // One group, one subgroup per object.
    void eachAlone()
    {
        std::vector<std::vector<uint16_t>> g;
        for (size_t i = 0; i < objects.size(); ++i) {
            g.push_back({static_cast<uint16_t>(i)});
        }
        group(g);
    }
    tagGCOLLECTION *collection()
    {
        secs_.clear();
        pris_.clear();
        int32_t maxSec = 0;
        for (auto &g : groups_) {
            std::vector<tagGCOLLECTSEC> secs;
            for (auto &s : g) {
                secs.push_back({static_cast<int32_t>(s.size()), s.data()});
                maxSec = std::max(maxSec, static_cast<int32_t>(s.size()));
            }
            secs_.push_back(secs);
        }
        for (auto &s : secs_) {
            pris_.push_back({static_cast<int32_t>(s.size()), s.data()});
        }
        collection_ = {maxSec, static_cast<int32_t>(pris_.size()), pris_.data()};
        return &collection_;
    }
    std::vector<tagGPOINTOBJ> objects;

private:
    std::vector<std::unique_ptr<std::u16string>> texts_;
    std::vector<std::vector<std::vector<uint16_t>>> groups_;
    std::vector<std::vector<tagGCOLLECTSEC>> secs_;
    std::vector<tagGCOLLECTPRI> pris_;
    tagGCOLLECTION collection_{};
};

tagGRGBA opaque(const tw::Rgba &c) { return {c.r, c.g, c.b, 255}; }
bool same(const tagGRGBA &a, const tagGRGBA &b) { return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a; }

class MapPointTest : public navi::test::MapViewTest {
protected:
    void SetUp() override
    {
        MapViewTest::SetUp();
        s_scene = SceneServices();
        for (const char *name : {"theme.dat", "theme_gl.dat"}) {
            tw::ThemeOptions options;
            options.gl = std::string(name) == "theme_gl.dat";
            ASSERT_TRUE(tw::saveFile(root_ + "PathorRes/" + name, tw::encode(tw::buildThemes(options))));
        }
        setParam(G_MAP_ICON_PIXSET, 0);
        setParam(G_MAP_EXTRA_CLASSES, 0);
        ASSERT_EQ(startMapView(), 0);
        ASSERT_NE(g_pstViewData, nullptr);
        ASSERT_NE(g_pstPoint, nullptr);
        setLevel(12);
        g_pstViewData->stFrame.lFontSize = 1;
        g_pstViewData->stFrame.eFrameViewMode = GMAP_VIEWMODE_NORTHUP;
        MAPPOINT_SetMapStyle(0);
        navi::fake::reset();
        s_scene = SceneServices();
    }
    void TearDown() override
    {
        if (g_pstViewData != nullptr) {
            std::memset(g_pstViewData->stFrame.apCollect, 0, sizeof(g_pstViewData->stFrame.apCollect));
            g_pstViewData->stFrame.pPoints = nullptr;
            g_pstViewData->stFrame.lPointCount = 0;
        }
        MapViewTest::TearDown();
    }
    static void setLevel(int32_t level) { g_pstViewData->lScaleLevel = level; }
    static void roadNames(Frame &f) { g_pstViewData->stFrame.apCollect[2] = f.collection(); }
    static void points(Frame &f)
    {
        g_pstViewData->stFrame.apCollect[3] = f.collection();
        g_pstViewData->stFrame.pPoints = f.objects.data();
        g_pstViewData->stFrame.lPointCount = static_cast<int32_t>(f.objects.size());
    }
    static int32_t drawNames(Frame &f)
    {
        roadNames(f);
        return MAPPOINT_DrawRoadNameText(nullptr, f.objects.data(), static_cast<int32_t>(f.objects.size()));
    }
    static int32_t drawPoints(Frame &f)
    {
        points(f);
        return MAPPOINT_DrawPoint(nullptr, f.objects.data(), static_cast<int32_t>(f.objects.size()));
    }
    // The writer's text colour and size of a palette key at the current level.
    static tagGRGBA textColour(int32_t key) { return opaque(tw::styledColour(0, false, key, 0, g_pstViewData->lScaleLevel)); }
    static tagGRGBA haloColour(int32_t key) { return opaque(tw::styledColour(0, false, key, 1, g_pstViewData->lScaleLevel)); }
    static int32_t textSize(int32_t key, int32_t byte) { return tw::styledWidth(0, false, key, byte, g_pstViewData->lScaleLevel); }
};

/* ---- Road names ------------------------------------------------------------------------------ */

// Each road name is drawn at its anchor, with its text, turned by its style
// word, in the colours and the size of its class's palette key; the font-size
// setting picks the byte of the text row.
TEST_F(MapPointTest, RoadNamesTakeColourAndSizeOfTheirClass)
{
    setParam(G_MAP_EXTRA_CLASSES, 1);
    struct Case {
        int32_t cls;
        int32_t key;
    };
    const Case cases[] = {{101, 131}, {105, 135}, {112, 142}, {130, 143}, {140, 143}, {50, 116}, {52, 118},
                          {120, 68}, {113, 68}, {141, 68}};
    for (int32_t fontSetting : {1, 2, 0}) {
        g_pstViewData->stFrame.lFontSize = fontSetting;
        const int32_t byte = fontSetting == 1 ? 0 : fontSetting == 2 ? 1 : 2;
        Frame f;
        for (const Case &c : cases) {
            tagGPOINTOBJ &o = f.add(c.cls, c.cls, u"Ab", 10.0f + static_cast<float>(c.cls), 20.5f);
            o.s16Angle = static_cast<int16_t>(c.cls % 90);
        }
        f.eachAlone();
        navi::fake::reset();
        ASSERT_EQ(drawNames(f), 0);
        ASSERT_EQ(drawnTexts().size(), std::size(cases));
        for (size_t i = 0; i < std::size(cases); ++i) {
            SCOPED_TRACE(testing::Message() << "class " << cases[i].cls << " setting " << fontSetting);
            const navi::test::DrawnText &t = drawnTexts()[i];
            EXPECT_EQ(t.lines, std::vector<std::u16string>{u"Ab"});
            EXPECT_FLOAT_EQ(t.x, 10.0f + static_cast<float>(cases[i].cls));
            EXPECT_FLOAT_EQ(t.y, 20.5f);
            EXPECT_EQ(t.anchorMode, 1);
            EXPECT_TRUE(same(t.attr.stText.stTextColour, textColour(cases[i].key)));
            EXPECT_TRUE(same(t.attr.stText.stHaloColour, haloColour(cases[i].key)));
            EXPECT_EQ(t.attr.stText.nFontHeight, textSize(cases[i].key, byte));
            EXPECT_EQ(t.attr.stText.nFontWidth, textSize(cases[i].key, byte));
            EXPECT_EQ(t.attr.stText.nAngle, cases[i].cls % 90);
            EXPECT_EQ(t.attr.stText.nAlign & GGI_ALIGN_CENTER, GGI_ALIGN_CENTER);
            EXPECT_EQ(t.attr.eDrawMode, GGI_DRAW_SCREEN);
            EXPECT_EQ(t.attr.pstTarget, g_pstViewData->pstFrameBuffer);
        }
    }
    // The three sizes really differ, so the byte choice is seen.
    EXPECT_LT(textSize(131, 0), textSize(131, 1));
    EXPECT_LT(textSize(131, 1), textSize(131, 2));
}

// Classes 128..149 stay hidden while the extra classes are off; names
// without text are neither drawn nor counted; the frame counts the others.
TEST_F(MapPointTest, ExtraClassNamesHiddenWhileTheSwitchIsOff)
{
    for (int32_t on : {0, 1}) {
        setParam(G_MAP_EXTRA_CLASSES, on);
        Frame f;
        const int32_t classes[] = {127, 128, 130, 149, 150};
        for (int32_t cls : classes) {
            f.add(cls, cls, u"N" + std::u16string(1, static_cast<char16_t>('0' + cls % 10)), 5, 5);
        }
        f.add(105, 105, u"", 5, 5);
        tagGPOINTOBJ &empty = f.add(105, 105, u"x", 5, 5);
        empty.pText[0] = 0;
        f.eachAlone();
        navi::fake::reset();
        g_pstViewDraw->lRoadNamesDrawn = 0;
        drawNames(f);
        std::vector<std::u16string> drawn;
        for (const auto &t : drawnTexts()) {
            drawn.push_back(t.lines.at(0));
        }
        const std::vector<std::u16string> expected =
            on != 0 ? std::vector<std::u16string>{u"N7", u"N8", u"N0", u"N9", u"N0"} : std::vector<std::u16string>{u"N7", u"N0"};
        EXPECT_EQ(drawn, expected) << "switch " << on;
        EXPECT_EQ(g_pstViewDraw->lRoadNamesDrawn, static_cast<int32_t>(expected.size()));
    }
}

// A name goes onto the map plane only under OpenGL with map style 1 and a
// class outside 50..52; then it is drawn at its drawing coordinates with
// scale 1; every other name is drawn in screen space.
TEST_F(MapPointTest, NamesInWorldSpaceOnlyUnderOpenGLWithStyleOne)
{
    struct Case {
        int32_t gl;
        int32_t style;
        int32_t cls;
        int32_t decare;
    };
    const Case cases[] = {{1, 1, 105, 0}, {1, 1, 49, 0}, {1, 1, 50, 1}, {1, 1, 52, 1}, {1, 1, 53, 0},
                          {1, 0, 105, 1}, {1, 2, 105, 1}, {0, 1, 105, 1}, {0, 0, 105, 1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "gl " << c.gl << " style " << c.style << " class " << c.cls);
        g_pstPub->stState.bOpenGL = c.gl;
        MAPPOINT_SetMapStyle(c.style);
        Frame f;
        tagGPOINTOBJ &o = f.add(c.cls, c.cls, u"W", 0, 0);
        o.stPos = {1200, -3400, 0};   // drawing coordinates, not yet projected
        EXPECT_EQ(MAPPOINT_IsRoadNameDecare(&o), c.decare);
        if (c.decare == 1) {
            const float x = 33.0f;
            const float y = 44.0f;
            std::memcpy(&o.stPos.x, &x, sizeof(x));
            std::memcpy(&o.stPos.y, &y, sizeof(y));
        }
        f.eachAlone();
        navi::fake::reset();
        drawNames(f);
        ASSERT_EQ(drawnTexts().size(), 1u);
        const navi::test::DrawnText &t = drawnTexts()[0];
        if (c.decare == 0) {
            EXPECT_EQ(t.attr.eDrawMode, GGI_DRAW_3D);
            EXPECT_FLOAT_EQ(t.x, 1200.0f);
            EXPECT_FLOAT_EQ(t.y, -3400.0f);
            EXPECT_FLOAT_EQ(t.attr.stText.fGLScale, 1.0f);
        } else {
            EXPECT_EQ(t.attr.eDrawMode, GGI_DRAW_SCREEN);
            EXPECT_FLOAT_EQ(t.x, 33.0f);
            EXPECT_FLOAT_EQ(t.y, 44.0f);
        }
    }
    g_pstPub->stState.bOpenGL = 0;
}

// Map style 2 marks road names of classes 101..111 with the triangle, top
// left at the anchor, above level 6 and not in the pitched view.
TEST_F(MapPointTest, TriangleMarksRoadNamesOfStyleTwo)
{
    tagGBITMAP triangle{};
    triangle.nID = GMAPPOINT_PIC_TRIANGLE;
    triangle.nWidth = 9;
    triangle.nHeight = 7;
    navi::fake::setBitmap(GMAPPOINT_PIC_TRIANGLE, &triangle);
    struct Case {
        int32_t style;
        int32_t cls;
        int32_t level;
        int32_t mode;
        bool mark;
    };
    const Case cases[] = {{2, 101, 7, 0, true},  {2, 111, 14, 1, true}, {2, 112, 7, 0, false}, {2, 100, 7, 0, false},
                          {2, 105, 6, 0, false}, {2, 105, 7, 2, false}, {1, 105, 7, 0, false}, {0, 105, 12, 0, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "style " << c.style << " class " << c.cls << " level " << c.level);
        MAPPOINT_SetMapStyle(c.style);
        setLevel(c.level);
        g_pstViewData->stFrame.eFrameViewMode = c.mode;
        Frame f;
        f.add(c.cls, c.cls, u"T", 40, 30);
        f.eachAlone();
        navi::fake::reset();
        navi::fake::setBitmap(GMAPPOINT_PIC_TRIANGLE, &triangle);
        drawNames(f);
        EXPECT_EQ(drawnTexts().size(), 1u);
        if (!c.mark) {
            EXPECT_TRUE(drawnBitmaps().empty());
            continue;
        }
        ASSERT_EQ(drawnBitmaps().size(), 1u);
        const navi::test::DrawnBitmap &b = drawnBitmaps()[0];
        EXPECT_EQ(b.bitmap, &triangle);
        ASSERT_EQ(b.dst.size(), 1u);
        EXPECT_FLOAT_EQ(b.dst[0].left, 40.0f);
        EXPECT_FLOAT_EQ(b.dst[0].top, 30.0f);
        EXPECT_FLOAT_EQ(b.dst[0].right, 49.0f);
        EXPECT_FLOAT_EQ(b.dst[0].bottom, 37.0f);
    }
}

// Broken collect records and lists draw nothing and read nothing outside
// the objects handed over.
TEST_F(MapPointTest, MissingListsAndIndexesPastTheObjectsDrawNothing)
{
    Frame f;
    f.add(105, 105, u"A", 1, 1);
    f.group({{0, 7, 300}, {9}});
    EXPECT_EQ(drawNames(f), 0);
    ASSERT_EQ(drawnTexts().size(), 1u);
    navi::fake::reset();
    g_pstViewData->stFrame.apCollect[2] = nullptr;
    EXPECT_EQ(MAPPOINT_DrawRoadNameText(nullptr, f.objects.data(), 1), 0);
    roadNames(f);
    EXPECT_EQ(MAPPOINT_DrawRoadNameText(nullptr, nullptr, 1), 0);
    EXPECT_EQ(MAPPOINT_DrawRoadNameText(nullptr, f.objects.data(), 0), 0);
    EXPECT_TRUE(drawnTexts().empty());
}

// Through a whole frame: the per-view data projects the anchors of the road
// names drawn in screen space (scene fake: drawing point (x, y) -> screen
// (x / 10 + 100, 300 - y / 10)) and leaves the map-plane ones in drawing
// coordinates; the painter hands the names to the layer.
TEST_F(MapPointTest, FramesProjectOnlyTheScreenSpaceRoadNames)
{
    for (int32_t gl : {0, 1}) {
        for (int32_t style : {0, 1}) {
            SCOPED_TRACE(testing::Message() << "gl " << gl << " style " << style);
            stopMapView();
            setParam(G_MAP_ROAD_OPAQUE, gl);
            setParam(G_MAP_STYLE, style);
            ASSERT_EQ(startMapView(), 0);
            navi::fake::reset();
            navi::test::SceneFake::get().lists.roadNames = 2;
            Frame f;
            tagGPOINTOBJ &street = f.add(105, 105, u"Storgatan", 0, 0);
            street.stPos = {200, 400, 0};
            tagGPOINTOBJ &place = f.add(51, 51, u"Torget", 0, 0);
            place.stPos = {300, 600, 0};
            f.eachAlone();
            tagGCOLLECTION *collection = f.collection();
            navi::fake::setHook("map_GetRoadNameObject", [&f](const navi::fake::Call &) {
                std::copy(f.objects.begin(), f.objects.end(), navi::test::SceneFake::get().nameWords.begin());
                return 0;
            });
            navi::fake::setHook("map_GetCollectSort", [collection](const navi::fake::Call &) {
                g_pstViewData->stFrame.apCollect[2] = collection;
                return 0;
            });
            ASSERT_EQ(MAPDATA_PreDrawMap(nullptr, GMAPVIEW_TYPE_MAIN), 0);
            g_pstViewData->lScaleLevel = 12;
            MAPVIEW_DrawMap(MAPDATA_GetMainObject(), GMAPVIEW_TYPE_MAIN);
            ASSERT_EQ(drawnTexts().size(), 2u);
            const bool world = gl == 1 && style == 1;
            const navi::test::DrawnText &a = drawnTexts()[0];
            EXPECT_EQ(a.lines.at(0), u"Storgatan");
            EXPECT_FLOAT_EQ(a.x, world ? 200.0f : 120.0f);
            EXPECT_FLOAT_EQ(a.y, world ? 400.0f : 260.0f);
            EXPECT_EQ(a.attr.eDrawMode, world ? GGI_DRAW_3D : GGI_DRAW_SCREEN);
            const navi::test::DrawnText &b = drawnTexts()[1];
            EXPECT_EQ(b.lines.at(0), u"Torget");
            EXPECT_FLOAT_EQ(b.x, 130.0f);
            EXPECT_FLOAT_EQ(b.y, 240.0f);
            EXPECT_EQ(b.attr.eDrawMode, GGI_DRAW_SCREEN);
            std::memset(g_pstViewData->stFrame.apCollect, 0, sizeof(g_pstViewData->stFrame.apCollect));
        }
    }
}

/* ---- Marks, names and their text ----------------------------------------------------------------- */

tagGBITMAP iconBitmap(int32_t w, int32_t h)
{
    tagGBITMAP b{};
    b.nID = kIconId;
    b.nWidth = w;
    b.nHeight = h;
    return b;
}

// One bitmap call per subgroup with every anchor of it; icons decoded once
// and then taken from the cache; each icon sized by the perspective rate of
// its row.
TEST_F(MapPointTest, MarksOneDrawCallPerSubgroupScaledByThePerspectiveRate)
{
    tagGBITMAP icon = iconBitmap(20, 10);
    tagGBITMAP other = iconBitmap(8, 8);
    other.nID = kIconId + 1;
    // A pitched OpenGL view: far rate 0.5 at the horizon row 0, near rate 1.5,
    // the centre row half way down the 480-row view.
    g_pstPub->stState.bOpenGL = 1;
    g_pstViewData->stFrame.eFrameViewMode = GMAP_VIEWMODE_3D;
    tagGMAPOBJINFO &state = g_pstViewData->stFrame.stObjInfo;
    state.stScreenRect = {0, 0, 799, 479};
    state.nHorizonRow = 0;
    state.fFarRate = 0.5f;
    state.fNearRate = 1.5f;
    auto rate = [](float row) {
        const float b = 239.5f;
        return row < b ? 0.5f + row / b * 0.5f : row > b ? (row - b) / row * 1.0f + 1.0f : 1.0f;
    };
    for (int32_t frame = 0; frame < 2; ++frame) {
        navi::fake::reset();
        navi::test::setDecodedBitmap(kIconId, &icon);
        navi::test::setDecodedBitmap(kIconId + 1, &other);
        if (frame == 1) {
            // The graphics cache kept them from the first frame.
            GGI_LoadBuffer(s_scene.pictureBytes.data(), 4, kIconId, nullptr);
            GGI_LoadBuffer(s_scene.pictureBytes.data(), 4, kIconId + 1, nullptr);
        }
        s_scene.imageRequests.clear();
        Frame f;
        const float rows[] = {100.0f, 239.5f, 400.0f};
        for (float row : rows) {
            tagGPOINTOBJ &o = f.add(10101, 5, u"", 50.0f + row, row);
            o.nIconId = kIconId;
            o.u8LabelKind = GMAPPOINT_IMAGE_BY_KIND;
        }
        for (int32_t i = 0; i < 2; ++i) {
            tagGPOINTOBJ &o = f.add(300, 42, u"", 70.0f, 60.0f);
            o.nIconId = kIconId + 1;
            o.u8LabelKind = GMAPPOINT_IMAGE_BY_ICON;
        }
        f.group({{0, 1, 2}});
        f.group({{3, 4}});
        g_pstViewDraw->lMarksDrawn = 0;
        ASSERT_EQ(drawPoints(f), 0);
        ASSERT_EQ(drawnBitmaps().size(), 2u);
        const navi::test::DrawnBitmap &a = drawnBitmaps()[0];
        EXPECT_EQ(a.bitmap, &icon);
        ASSERT_EQ(a.dst.size(), 3u);
        for (size_t i = 0; i < 3; ++i) {
            const float r = rate(rows[i]);
            EXPECT_NEAR(a.dst[i].right - a.dst[i].left, 20.0f * r, 1e-3) << i;
            EXPECT_NEAR(a.dst[i].bottom - a.dst[i].top, 10.0f * r, 1e-3) << i;
            EXPECT_NEAR((a.dst[i].left + a.dst[i].right) / 2, 50.0f + rows[i], 1e-3);
            EXPECT_NEAR((a.dst[i].top + a.dst[i].bottom) / 2, rows[i], 1e-3);
        }
        EXPECT_NEAR(a.dst[0].right - a.dst[0].left, 20.0f * (0.5f + 100.0f / 239.5f * 0.5f), 1e-3);
        EXPECT_EQ(drawnBitmaps()[1].bitmap, &other);
        EXPECT_EQ(drawnBitmaps()[1].dst.size(), 2u);
        EXPECT_EQ(g_pstViewDraw->lMarksDrawn, 5);
        if (frame == 0) {
            // Kind 0 asks by kind code in the POI icon set, kind 1 by icon id.
            ASSERT_EQ(s_scene.imageRequests.size(), 2u);
            EXPECT_EQ(s_scene.imageRequests[0].eType, GMAP_ICON_POI);
            EXPECT_EQ(s_scene.imageRequests[0].unPicture, 10101u);
            EXPECT_EQ(s_scene.imageRequests[1].eType, 0);
            EXPECT_EQ(s_scene.imageRequests[1].unPicture, static_cast<uint32_t>(kIconId + 1));
        } else {
            EXPECT_TRUE(s_scene.imageRequests.empty());
        }
    }
    g_pstPub->stState.bOpenGL = 0;
}

// Objects without a drawn icon (class 61) ask for no picture; a picture
// that cannot be had draws nothing; the names are still drawn.
TEST_F(MapPointTest, MarksWithoutPictureDrawNoIconButTheirName)
{
    Frame f;
    tagGPOINTOBJ &a = f.add(500, GMAPPOINT_CLASS_NO_ICON, u"Nope", 10, 10);
    a.nIconId = 99;
    tagGPOINTOBJ &b = f.add(501, 7, u"Gone", 10, 10);
    b.nIconId = 98;
    b.u8LabelKind = GMAPPOINT_IMAGE_BY_KIND;
    f.eachAlone();
    drawPoints(f);
    EXPECT_TRUE(drawnBitmaps().empty());
    ASSERT_EQ(s_scene.imageRequests.size(), 1u);
    EXPECT_EQ(s_scene.imageRequests[0].unPicture, 501u);
    ASSERT_EQ(drawnTexts().size(), 1u);   // class 61 has no name either
    EXPECT_EQ(drawnTexts()[0].lines.at(0), u"Gone");
}

// POI names: colours and sizes of the class's key; freeway labels and
// objects without icon have none.
TEST_F(MapPointTest, PoiNamesTakeTheColoursOfTheirClass)
{
    struct Case {
        int32_t cls;
        int32_t key;
    };
    const Case cases[] = {{1, 87}, {20, 106}, {41, 107}, {52, 118}, {21, 69}, {60, 69}};
    Frame f;
    for (const Case &c : cases) {
        f.add(1000 + c.cls, c.cls, u"P", 10, 10);
    }
    f.add(95, 95, u"G15", 10, 10);
    f.add(600, GMAPPOINT_CLASS_NO_ICON, u"Q", 10, 10);
    f.eachAlone();
    drawPoints(f);
    std::vector<navi::test::DrawnText> names;
    for (const auto &t : drawnTexts()) {
        if (t.lines.at(0) != u"G15") {
            names.push_back(t);
        }
    }
    ASSERT_EQ(names.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].cls);
        EXPECT_TRUE(same(names[i].attr.stText.stTextColour, textColour(cases[i].key)));
        EXPECT_TRUE(same(names[i].attr.stText.stHaloColour, haloColour(cases[i].key)));
        EXPECT_EQ(names[i].attr.stText.nFontHeight, textSize(cases[i].key, 0));
    }
}

// Text below (side 0) or above (side 1) the icon: half the icon height
// scaled by the rate and half the font; 2 more pixels above; 1 pixel up
// without OpenGL when an icon pixel set is chosen.
TEST_F(MapPointTest, TextSitsBelowOrAboveItsIcon)
{
    struct Case {
        int32_t side;
        int32_t iconHeight;
        int32_t pixSet;
        int32_t imageKind;
        float y;
    };
    const int32_t H = textSize(87, 0);
    const float h2 = static_cast<float>(H) / 2;
    const Case cases[] = {
        {0, 24, 0, 0, 100 + 12 + h2},     {1, 24, 0, 0, 100 - 12 - h2 - 2},  {0, 24, 1, 0, 100 + 12 + h2 - 1},
        {1, 25, 1, 0, 100 - 12 - h2 - 3}, {0, 0, 0, 0, 100},                 {1, 0, 0, 0, 98},
        {0, 1, 0, 0, 100},                {0, 24, 0, 3, 100},                {1, 24, 0, 3, 100},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "side " << c.side << " icon " << c.iconHeight << " pixset " << c.pixSet
                                        << " kind " << c.imageKind);
        setParam(G_MAP_ICON_PIXSET, c.pixSet);
        s_scene.iconHeight = c.iconHeight;
        Frame f;
        tagGPOINTOBJ &o = f.add(1001, 1, u"Name", 50, 100);
        o.u8Mark = static_cast<uint8_t>(c.side);
        o.u8LabelKind = static_cast<uint8_t>(c.imageKind);
        o.nIconId = 5;
        f.eachAlone();
        navi::fake::reset();
        drawPoints(f);
        ASSERT_EQ(drawnTexts().size(), 1u);
        EXPECT_FLOAT_EQ(drawnTexts()[0].x, 50.0f);
        EXPECT_FLOAT_EQ(drawnTexts()[0].y, c.y);
    }
}

// The 2.5D marks (image kind 1) have at least half the mark pixel set's height.
TEST_F(MapPointTest, MarkTextClearsHalfTheMarkPixelSet)
{
    s_scene.markSizes = {IMGL_RECT_WORD(40, 40), IMGL_RECT_WORD(64, 64)};
    g_pstPub->stState.lMarkPixSet = 1;
    s_scene.iconHeight = 10;
    Frame f;
    tagGPOINTOBJ &o = f.add(1001, 1, u"Mark", 50, 100);
    o.u8LabelKind = GMAPPOINT_IMAGE_BY_ICON;
    o.nIconId = 5;
    f.eachAlone();
    drawPoints(f);
    ASSERT_EQ(drawnTexts().size(), 1u);
    EXPECT_FLOAT_EQ(drawnTexts()[0].y, 100 + 16 + static_cast<float>(textSize(87, 0)) / 2);
}

// Breaks 4 and 9 in a 12-unit text give lines of 4, 5 and 3 units; breaks
// outside the text or out of order are not used.
TEST_F(MapPointTest, LineBreaksSplitTheNameIntoLines)
{
    struct Case {
        int32_t first;
        int32_t second;
        std::vector<std::u16string> lines;
    };
    const Case cases[] = {
        {4, 9, {u"Nort", u"hgate", u" Rd"}}, {4, 0, {u"Nort", u"hgate Rd"}}, {0, 0, {u"Northgate Rd"}},
        {0, 9, {u"Northgate Rd"}},           {9, 4, {u"Northgate", u" Rd"}},  {12, 0, {u"Northgate Rd"}},
        {4, 12, {u"Nort", u"hgate Rd"}},     {200, 250, {u"Northgate Rd"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.first << ", " << c.second);
        Frame f;
        tagGPOINTOBJ &o = f.add(1001, 1, u"Northgate Rd", 50, 100);
        o.s16LineBreaks = static_cast<int16_t>((c.first << 8) | c.second);
        f.eachAlone();
        navi::fake::reset();
        drawPoints(f);
        ASSERT_EQ(drawnTexts().size(), 1u);
        EXPECT_EQ(drawnTexts()[0].lines, c.lines);
    }
}

// Area names (kind 190105) have no icon at levels 3..9 and a frame only at
// levels 5..9; the frame is the stretched picture behind the name.
TEST_F(MapPointTest, AreaNamesLoseTheirIconAndGainAFrameByLevel)
{
    tagGBITMAP frame{};
    frame.nID = GMAPPOINT_PIC_ADAREA_FRAME;
    frame.nWidth = 16;
    frame.nHeight = 16;
    tagGBITMAP icon = iconBitmap(12, 12);
    for (int32_t level = 0; level <= 14; ++level) {
        SCOPED_TRACE(level);
        setLevel(level);
        navi::fake::reset();
        navi::fake::setBitmap(GMAPPOINT_PIC_ADAREA_FRAME, &frame);
        navi::test::setDecodedBitmap(kIconId, &icon);
        Frame f;
        tagGPOINTOBJ &o = f.add(GMAPPOINT_KIND_ADAREA, 45, u"Lindholmen", 200, 100);
        o.nIconId = kIconId;
        f.eachAlone();
        drawPoints(f);
        bool iconDrawn = false;
        bool frameDrawn = false;
        for (const auto &b : drawnBitmaps()) {
            iconDrawn = iconDrawn || b.bitmap == &icon;
            frameDrawn = frameDrawn || b.bitmap == &frame;
        }
        EXPECT_EQ(iconDrawn, level < 3 || level > 9);
        EXPECT_EQ(frameDrawn, level >= 5 && level <= 9);
        EXPECT_EQ(drawnTexts().size(), 1u);
        if (frameDrawn) {
            // The frame lies centred on the name, wider than its text.
            const tagGFRECT &d = drawnBitmaps().back().dst.at(0);
            EXPECT_NEAR((d.left + d.right) / 2, 200.0f, 0.5f);
            EXPECT_GT(d.right - d.left, 0.0f);
            EXPECT_GT(d.bottom - d.top, 0.0f);
        }
    }
}

// The frame's offset divides by 17 - H / 7, which is 0 for fonts of 119..125
// pixels: the frame stays finite (without a TrueType font path, where the
// offset is taken whole).
TEST_F(MapPointTest, AreaFrameOfAVeryLargeFontStaysFinite)
{
    tagGBITMAP frame{};
    frame.nID = GMAPPOINT_PIC_ADAREA_FRAME;
    frame.nWidth = 16;
    frame.nHeight = 16;
    navi::fake::setBitmap(GMAPPOINT_PIC_ADAREA_FRAME, &frame);
    GCHAR *path = g_stCFGConfig.stText.szChnFontPath;
    const std::u16string stroke = u"fonts/stroke.fnt";
    std::memcpy(path, stroke.c_str(), (stroke.size() + 1) * sizeof(GCHAR));
    for (int32_t H : {118, 119, 122, 125, 126}) {
        SCOPED_TRACE(H);
        navi::fake::reset();
        navi::fake::setBitmap(GMAPPOINT_PIC_ADAREA_FRAME, &frame);
        tagGADAREAFRAME box{};
        box.aafLine[0][0] = 10;
        box.aafLine[0][1] = 20;
        box.aafLine[0][2] = 90;
        box.aafLine[0][3] = 20 + static_cast<float>(H);
        box.fRate = 0.8f;
        box.lFontWidth = H;
        box.lFontHeight = H;
        MAPPOINT_DrawAdareaFrame(&box);
        ASSERT_EQ(drawnBitmaps().size(), 1u);
        const tagGFRECT &d = drawnBitmaps()[0].dst.at(0);
        EXPECT_TRUE(std::isfinite(d.top) && std::isfinite(d.bottom)) << d.top;
        // The frame stays near its line: within a font height.
        EXPECT_NEAR(d.top, 20.0f, static_cast<float>(H));
    }
}

/* ---- Freeway shields -------------------------------------------------------------------------------- */

// One shield per label by kind, the width variant min(length - 2, 3) added to
// the picture id, centred with integer halving; the number drawn twice in
// the kind's colour; nothing for kinds 93 and 97, one-unit texts or anchors
// off the view.
TEST_F(MapPointTest, FreewayShieldsByKindAndTextLength)
{
    struct Kind {
        int32_t kind;
        int32_t colourKey;
        int32_t picture;
    };
    const Kind kinds[] = {{90, 123, 0x06010001}, {91, 123, 0x06010001}, {92, 124, 0x06020001}, {93, 0, 0},
                          {94, 126, 0x06030001}, {95, 127, 0x06040001}, {96, 128, 0x06050001}, {97, 0, 0},
                          {98, 130, 0x06060001}};
    std::vector<tagGBITMAP> shields;
    for (int32_t id = 0x06010001; id <= 0x06060001; id += 0x10000) {
        for (int32_t v = 0; v < 4; ++v) {
            tagGBITMAP b{};
            b.nID = id + v;
            b.nWidth = 25 + 8 * v;
            b.nHeight = 17;
            shields.push_back(b);
        }
    }
    const std::u16string texts[] = {u"1", u"12", u"123", u"1234", u"12345", u"1234567"};
    for (const Kind &k : kinds) {
        for (const std::u16string &text : texts) {
            SCOPED_TRACE(testing::Message() << "kind " << k.kind << " length " << text.size());
            navi::fake::reset();
            for (tagGBITMAP &b : shields) {
                navi::fake::setBitmap(b.nID, &b);
            }
            Frame f;
            f.add(k.kind, k.kind, text, 100, 50);
            f.eachAlone();
            g_pstViewDraw->lMarksDrawn = 0;
            drawPoints(f);
            EXPECT_EQ(g_pstViewDraw->lMarksDrawn, 1);
            const int32_t n = static_cast<int32_t>(text.size());
            if (k.picture == 0 || n < 2) {
                EXPECT_TRUE(drawnBitmaps().empty());
                EXPECT_TRUE(drawnTexts().empty());
                continue;
            }
            const int32_t variant = std::min(n - 2, 3);
            ASSERT_EQ(drawnBitmaps().size(), 1u);
            const navi::test::DrawnBitmap &b = drawnBitmaps()[0];
            EXPECT_EQ(b.bitmap->nID, k.picture + variant);
            const int32_t w = b.bitmap->nWidth;
            EXPECT_FLOAT_EQ(b.dst.at(0).left, 100.0f - static_cast<float>(w / 2));
            EXPECT_FLOAT_EQ(b.dst.at(0).top, 50.0f - 8.0f);
            EXPECT_FLOAT_EQ(b.dst.at(0).right - b.dst.at(0).left, static_cast<float>(w));
            ASSERT_EQ(drawnTexts().size(), 2u);
            for (const auto &t : drawnTexts()) {
                EXPECT_EQ(t.lines, std::vector<std::u16string>{text});
                EXPECT_FLOAT_EQ(t.x, 100.0f);
                EXPECT_FLOAT_EQ(t.y, 50.0f);
                EXPECT_TRUE(same(t.attr.stText.stTextColour, textColour(k.colourKey)));
                EXPECT_EQ(t.attr.stText.nFontHeight, textSize(k.kind + 32, 0));
                EXPECT_FLOAT_EQ(t.attr.stText.fGLScale, 1.0f);
            }
        }
    }
    // A seven-unit label uses variant 3; an anchor left of the view draws nothing.
    Frame f;
    f.add(90, 90, u"G1501AB", 100, 50);
    f.add(92, 92, u"S12", -1, 50);
    f.eachAlone();
    navi::fake::reset();
    for (tagGBITMAP &b : shields) {
        navi::fake::setBitmap(b.nID, &b);
    }
    drawPoints(f);
    ASSERT_EQ(drawnBitmaps().size(), 1u);
    EXPECT_EQ(drawnBitmaps()[0].bitmap->nID, 0x06010004);
}

/* ---- Theme rows and pictures of the layer ----------------------------------------------------------------- */

// WCAG contrast ratio of two colours.
double contrast(const tw::Rgba &a, const tw::Rgba &b)
{
    auto lum = [](const tw::Rgba &c) {
        auto ch = [](uint8_t v) {
            const double s = v / 255.0;
            return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * ch(c.r) + 0.7152 * ch(c.g) + 0.0722 * ch(c.b);
    };
    const double x = lum(a) + 0.05;
    const double y = lum(b) + 0.05;
    return x > y ? x / y : y / x;
}

// Every name row the layer reads is readable on the map's background by
// day and night (contrast at least 3:1) and set off by its outline; its
// three sizes grow.
TEST(PointThemeRows, NamesAreReadableOnTheBackground)
{
    std::vector<int32_t> keys = {68, 69, 143};
    for (int32_t k = 87; k <= 118; ++k) {
        keys.push_back(k);
    }
    for (int32_t k = 131; k <= 142; ++k) {
        keys.push_back(k);
    }
    for (bool night : {false, true}) {
        for (int32_t level : {4, 9, 14}) {
            const tw::Rgba background = tw::styledColour(0, night, 5, 0, level);
            for (int32_t key : keys) {
                SCOPED_TRACE(testing::Message() << "key " << key << " night " << night << " level " << level);
                const tw::Rgba text = tw::styledColour(0, night, key, 0, level);
                const tw::Rgba halo = tw::styledColour(0, night, key, 1, level);
                EXPECT_GE(contrast(text, background), 3.0);
                EXPECT_GE(contrast(text, halo), 3.0);
                EXPECT_LT(tw::styledWidth(0, false, key, 0, level), tw::styledWidth(0, false, key, 1, level));
                EXPECT_LT(tw::styledWidth(0, false, key, 1, level), tw::styledWidth(0, false, key, 2, level));
            }
        }
    }
}

// The sample package holds the six shield families in four widths that
// grow with the number's length (room for the digits of the shield font and
// the rim), the area frame and the triangle; a shield's number is readable
// on its fill.
TEST(PointPictures, ShieldsFrameAndTriangleInTheSamplePackage)
{
    const gresource::Package pkg = gresource::SamplePackage();
    auto find = [&pkg](int32_t id) -> const gresource::Picture * {
        for (const auto &p : pkg.pictures) {
            if (p.id == id) {
                return &p;
            }
        }
        return nullptr;
    };
    auto centre = [](const gresource::Picture &p) {
        const size_t at = static_cast<size_t>((p.height / 2) * p.width + p.width / 2);
        const uint16_t v = static_cast<uint16_t>(p.payload.at(2 * at) | (p.payload.at(2 * at + 1) << 8));
        return tw::Rgba{static_cast<uint8_t>((v >> 11) << 3), static_cast<uint8_t>(((v >> 5) & 0x3F) << 2),
                        static_cast<uint8_t>((v & 0x1F) << 3), 255};
    };
    const int32_t numberKeys[6] = {123, 124, 126, 127, 128, 130};
    for (int32_t family = 0; family < 6; ++family) {
        int32_t previous = 0;
        for (int32_t v = 0; v < 4; ++v) {
            const int32_t id = GMAPPOINT_PIC_SHIELD_9091 + 0x10000 * family + v;
            SCOPED_TRACE(testing::Message() << std::hex << id);
            const gresource::Picture *p = find(id);
            ASSERT_NE(p, nullptr);
            // Digits about 0.6 of the font wide, 3 pixels of rim each side.
            const int32_t font = tw::styledWidth(0, false, 122 + family, 0, 12);
            EXPECT_GE(p->width, (v + 2) * (font * 6 / 10) + 6);
            EXPECT_GT(p->width, previous);
            EXPECT_GE(p->height, font + 4);
            previous = p->width;
            ASSERT_EQ(p->alpha.size(), static_cast<size_t>(p->width * p->height));
            EXPECT_EQ(p->alpha.front(), 0);   // rounded corner
            EXPECT_EQ(p->alpha[static_cast<size_t>((p->height / 2) * p->width + p->width / 2)], 255);
            const tw::Rgba number = tw::styledColour(0, false, numberKeys[family], 0, 12);
            EXPECT_GE(contrast(number, centre(*p)), 3.0);
        }
    }
    for (int32_t id : {GMAPPOINT_PIC_ADAREA_FRAME, GMAPPOINT_PIC_TRIANGLE}) {
        const gresource::Picture *p = find(id);
        ASSERT_NE(p, nullptr) << std::hex << id;
        EXPECT_GT(p->width, 0);
    }
}

/* ---- The POI tap ---------------------------------------------------------------------------------------- */

tagVMPOIRESULT poiRecord(const std::u16string &name, int32_t x, int32_t y)
{
    tagVMPOIRESULT r{};
    r.stPoi.x = x;
    r.stPoi.y = y;
    std::memcpy(r.stPoi.szName, name.data(), name.size() * sizeof(GCHAR));
    return r;
}

class MapPointTapTest : public MapPointTest {
protected:
    // POIs: 0 and 2 with POI ids near (100, 100); 1 without id at (103, 98);
    // 3 far off; 4 of class 25 and 5 not hit-testable on the tap.
    void SetUp() override
    {
        MapPointTest::SetUp();
        g_pstPub->stState.fMapRateRuler = GMAP_MAPRATE_RULER;   // its value at create
        f_.add(1, 3, u"Cafe", 100, 100);
        f_.add(2, 4, u"Kiosk", 103, 98);
        f_.add(3, 5, u"Bank", 95, 106);
        f_.add(4, 5, u"Far", 300, 300);
        f_.add(5, 25, u"Big", 100, 100);
        tagGPOINTOBJ &noHit = f_.add(6, 6, u"Label", 100, 100);
        noHit.u8LabelKind = GMAPPOINT_IMAGE_NO_HIT;
        f_.eachAlone();
        points(f_);
        s_scene.poiIds[0] = tagGVAEOBJECTID{1, 0, 2, 77, 1001};
        s_scene.poiIds[2] = tagGVAEOBJECTID{1, 0, 2, 77, 1003};
        s_scene.poiIds[3] = tagGVAEOBJECTID{1, 0, 2, 77, 1004};
        s_scene.poiRecords[1001] = poiRecord(u"Cafe Lilla", 11961000, 57700000);
        s_scene.poiRecords[1003] = poiRecord(u"Bank Nord", 11962000, 57701000);
        s_scene.poiRecords[1004] = poiRecord(u"Far Away", 11963000, 57702000);
    }
    Frame f_;
};

// Two POIs with POI ids under one tap fill slots 0 and 1 (searched by id,
// kind 32), and the call returns 0 with count 2.
TEST_F(MapPointTapTest, TwoPoisUnderOneTapFillTwoSlots)
{
    s_scene.poiIds.erase(3);
    f_.objects[1].u8LabelType = 25;   // the id-less point is not a POI class here
    tagGPOI *list = nullptr;
    int32_t count = -7;
    EXPECT_EQ(MAPPOINT_GetPntDetailInfo(nullptr, 99, 101, &list, &count), 0);
    EXPECT_EQ(count, 2);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(units(list[0].szName, 10), u"Cafe Lilla");
    EXPECT_EQ(list[0].stCoord.x, 11961000);
    EXPECT_EQ(units(list[1].szName, 9), u"Bank Nord");
    ASSERT_EQ(s_scene.searches.size(), 2u);
    for (const auto &c : s_scene.searches) {
        EXPECT_EQ(c.lKind, 32);
        EXPECT_EQ(c.lSubKind, 1);
        EXPECT_EQ(c.lListCount, 1);
    }
}

// A hit without POI id goes into the next free slot: the earlier hits stay
// (as specified it cleared all six slots and restarted the count at 1).
TEST_F(MapPointTapTest, AHitWithoutPoiIdKeepsTheEarlierHits)
{
    s_scene.detailNames[1] = u"Kiosk Ost";
    tagGPOI *list = nullptr;
    int32_t count = 0;
    EXPECT_EQ(MAPPOINT_GetPntDetailInfo(nullptr, 99, 101, &list, &count), 0);
    ASSERT_EQ(count, 3);
    EXPECT_EQ(units(list[0].szName, 10), u"Cafe Lilla");
    EXPECT_EQ(units(list[1].szName, 9), u"Kiosk Ost");
    // Its place is the anchor converted to the map.
    EXPECT_EQ(list[1].stCoord.x, 1030);
    EXPECT_EQ(list[1].stCoord.y, 9800);
    EXPECT_EQ(units(list[2].szName, 9), u"Bank Nord");
    // Without details of its own the point is a "point on the map".
    s_scene.detailNames.clear();
    EXPECT_EQ(MAPPOINT_GetPntDetailInfo(nullptr, 99, 101, &list, &count), 0);
    ASSERT_EQ(count, 3);
    const GCHAR *phrase = GSTR_GetString(GMAPPOINT_PHRASE_POINT);
    ASSERT_NE(phrase, nullptr);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t *>(list[1].szName)),
              std::u16string(reinterpret_cast<const char16_t *>(phrase)));
}

// The tolerance is half the icon pixel set's height plus the map-rate ruler
// (20 pixels), edges included; nothing under the tap gives -1; a frame
// without points gives 1 and leaves list and count alone.
TEST_F(MapPointTapTest, ToleranceEdgesAndEmptyFrames)
{
    s_scene.logoSizes = {IMGL_RECT_WORD(30, 30)};
    s_scene.poiIds.clear();
    s_scene.detailNames.clear();
    f_.objects.resize(1);
    f_.objects[0].u8LabelType = 3;
    points(f_);
    struct Case {
        int32_t x;
        int32_t y;
        int32_t result;
    };
    // half 15 + ruler 20 = 35 around (100, 100).
    const Case cases[] = {{135, 100, 0}, {136, 100, -1}, {65, 135, 0}, {64, 100, -1}, {100, 136, -1}, {100, 64, -1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
        tagGPOI *list = nullptr;
        int32_t count = -1;
        EXPECT_EQ(MAPPOINT_GetPntDetailInfo(nullptr, c.x, c.y, &list, &count), c.result);
        EXPECT_EQ(count, c.result == 0 ? 1 : 0);
    }
    g_pstViewData->stFrame.lPointCount = 0;
    tagGPOI *list = reinterpret_cast<tagGPOI *>(0x1);
    int32_t count = 42;
    EXPECT_EQ(MAPPOINT_GetPntDetailInfo(nullptr, 100, 100, &list, &count), 1);
    EXPECT_EQ(count, 42);
    EXPECT_EQ(list, reinterpret_cast<tagGPOI *>(0x1));
}

// At most six slots: further hits are not searched.
TEST_F(MapPointTapTest, AtMostSixSlots)
{
    Frame many;
    for (int32_t i = 0; i < 9; ++i) {
        many.add(i, 2, u"P", 50, 50);
        s_scene.poiIds[i] = tagGVAEOBJECTID{1, 0, 2, 77, static_cast<uint32_t>(2000 + i)};
        s_scene.poiRecords[static_cast<uint32_t>(2000 + i)] = poiRecord(u"P" + std::u16string(1, u'0' + i), i, i);
    }
    many.eachAlone();
    points(many);
    tagGPOI *list = nullptr;
    int32_t count = 0;
    EXPECT_EQ(MAPPOINT_GetPntDetailInfo(nullptr, 50, 50, &list, &count), 0);
    EXPECT_EQ(count, GMAPPOINT_DETAIL_SLOTS);
    EXPECT_EQ(s_scene.searches.size(), 6u);
    EXPECT_EQ(list[5].stCoord.x, 5);
}

}  // namespace
