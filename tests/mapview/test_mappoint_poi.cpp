// The point layer on the POI data set (target navi-poi-city: the sample city
// with the POI file of poi-fixture, built by citybuild) in whole frames
// through the public API: the real map view, drawers, map scene, map data,
// fonts and software graphics. The picture and text calls are recorded by
// wrapping GGI_DrawBitmap, GGI_StretchBitmap and GGI_DrawText (the calls go
// on to the real graphics); the POI search by id is a stand-in that answers
// records made from the POI file. Expected POIs, icons, places and tap
// results come from the POI file and the view's own map-to-screen
// conversion, not from the point objects the layer draws.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "Engine/GPI_CODE/gpi_host.h"
#include "Engine/frame/api/gpi.h"
#include "Engine/frame/api/vmbl.h"
#include "Engine/frame/kernel/mek.h"
#include "Engine/graphics/ggi/ggi.h"
#include "Engine/map/module/map2d_arrow.h"
#include "Engine/map/view/mapdata.h"
#include "Engine/map/view/mapview.h"
#include "Engine/poi/poi_services.h"
#include "platform/host/host_env.h"
#include "platform/runloop/runloop.h"
#include "tests/mapview/city_session.h"
#include "tools/configwriter/configwriter.h"
#include "tools/framewriter/framewriter.h"

namespace {

// ---- Recorded graphics calls ---------------------------------------------------------------------

struct BitmapCall {
    const tagGBITMAP *bitmap = nullptr;
    int32_t id = 0;
    std::vector<tagGFRECT> rects;
};
struct TextCall {
    std::u16string text;
    std::vector<int32_t> lines;
    float x = 0;
    float y = 0;
    int32_t fontHeight = 0;
};
struct Recorder {
    bool on = false;
    std::vector<BitmapCall> bitmaps;
    std::vector<TextCall> texts;
    std::map<const tagGBITMAP *, int32_t> stretched;  // stretched bitmap -> source picture id
    void clear()
    {
        bitmaps.clear();
        texts.clear();
        stretched.clear();
    }
};
Recorder g_rec;

// The POI search's stand-in: records by POI id, and the ids asked for.
std::map<uint32_t, tagVMPOIRESULT> g_poiRecords;
std::vector<uint32_t> g_searchedIds;

}  // namespace

extern "C" int32_t __real_GGI_DrawBitmap(const tagGGIATTR *attr, const tagGBITMAP *bitmap, const tagGFRECT *dst,
                                         const tagGRECT *src, int32_t count);
extern "C" int32_t __wrap_GGI_DrawBitmap(const tagGGIATTR *attr, const tagGBITMAP *bitmap, const tagGFRECT *dst,
                                         const tagGRECT *src, int32_t count)
{
    if (g_rec.on && bitmap != nullptr && dst != nullptr && count > 0) {
        g_rec.bitmaps.push_back({bitmap, bitmap->nID, std::vector<tagGFRECT>(dst, dst + count)});
    }
    return __real_GGI_DrawBitmap(attr, bitmap, dst, src, count);
}

extern "C" tagGBITMAP *__real_GGI_StretchBitmap(tagGBITMAP *bitmap, const tagGPICATTR *request);
extern "C" tagGBITMAP *__wrap_GGI_StretchBitmap(tagGBITMAP *bitmap, const tagGPICATTR *request)
{
    tagGBITMAP *out = __real_GGI_StretchBitmap(bitmap, request);
    if (g_rec.on && bitmap != nullptr && out != nullptr) {
        g_rec.stretched[out] = bitmap->nID;
    }
    return out;
}

extern "C" int32_t __real_GGI_DrawText(tagGGIATTR *attr, tagGGITEXTITEM *item);
extern "C" int32_t __wrap_GGI_DrawText(tagGGIATTR *attr, tagGGITEXTITEM *item)
{
    if (g_rec.on && attr != nullptr && item != nullptr && item->pText != nullptr && item->nLineCount > 0 &&
        item->nLineCount <= 8) {
        TextCall t;
        int32_t n = 0;
        for (int32_t l = 0; l < item->nLineCount; ++l) {
            t.lines.push_back(item->acLineLen[l]);
            n += std::max<int32_t>(0, item->acLineLen[l]);
        }
        t.text.assign(reinterpret_cast<const char16_t *>(item->pText), static_cast<size_t>(n));
        t.x = item->fX;
        t.y = item->fY;
        t.fontHeight = attr->stText.nFontHeight;
        g_rec.texts.push_back(std::move(t));
    }
    return __real_GGI_DrawText(attr, item);
}

extern "C" int32_t __wrap_poi_SearchPOI(void *condition, MEK_POIRESULTCB callback)
{
    const auto *c = static_cast<const tagVMSEARCHCONDITION *>(condition);
    if (c == nullptr || c->lKind != GVMPOI_KIND_BY_ID || c->pstList == nullptr || callback == nullptr) {
        return 0;
    }
    int32_t found = 0;
    for (int32_t i = 0; i < c->lListCount; ++i) {
        g_searchedIds.push_back(c->pstList[i].unObjectID);
        auto it = g_poiRecords.find(c->pstList[i].unObjectID);
        if (it != g_poiRecords.end()) {
            callback(&it->second, 1);
            ++found;
        }
    }
    return found;
}

// The POI module's conversion, for the fields a tap shows.
extern "C" int32_t __wrap_POI_VMPOI2GPOI(const tagVMPOI *record, tagGPOI *poi)
{
    poi->stCoord = {record->x, record->y};
    poi->lCategoryID = record->lCategory;
    std::memcpy(poi->szName, record->szName, sizeof(poi->szName));
    return 0;
}

namespace navi::test {
namespace {

namespace fs = std::filesystem;

constexpr int32_t kWidth = kCityWidth;
constexpr int32_t kHeight = kCityHeight;
// The icons citybuild writes are 24 x 24 pixels.
constexpr int32_t kIconPixels = 24;
// A tap reaches half the icon height plus the map-rate ruler (20 pixels).
constexpr float kTapReach = kIconPixels / 2 + 20;
constexpr int32_t kAreaFramePicture = 0x04090001;
// The class grid of the show POIs: 12 POIs of 10 types.
constexpr const char *kGrid[] = {"Alba", "Bryn", "Cora", "Dala", "Esk", "Fyr",
                                 "Gran", "Hed",  "Ivar", "Jarn", "Kil", "Lund"};

// A POI of the fixture file.
struct FilePoi {
    std::string name;
    int32_t x = 0;  // map units (millionths of a degree)
    int32_t y = 0;
    uint32_t type = 0;
    uint32_t id = 0;
    int32_t icon = 0;  // citybuild's icon number: the type's rank among the file's types, from 1
};

std::u16string u16(const std::string &s) { return std::u16string(s.begin(), s.end()); }

// The POIs of the file that carry an id property (the point layer's show
// POIs), by name.
std::map<std::string, FilePoi> ReadShowPois()
{
    std::map<std::string, FilePoi> out;
    std::ifstream in(NAVI_POI_FILE);
    if (!in.good()) {
        return out;
    }
    const nlohmann::json doc = nlohmann::json::parse(in);
    std::set<uint32_t> types;
    for (const auto &f : doc["features"]) {
        types.insert(static_cast<uint32_t>(std::stoul(f["properties"]["type"].get<std::string>())));
    }
    for (const auto &f : doc["features"]) {
        const auto &p = f["properties"];
        if (!p.contains("id")) {
            continue;
        }
        FilePoi q;
        q.name = p["name"].get<std::string>();
        q.x = static_cast<int32_t>(std::lround(f["geometry"]["coordinates"][0].get<double>() * 1e6));
        q.y = static_cast<int32_t>(std::lround(f["geometry"]["coordinates"][1].get<double>() * 1e6));
        q.type = static_cast<uint32_t>(std::stoul(p["type"].get<std::string>()));
        q.id = static_cast<uint32_t>(std::stoul(p["id"].get<std::string>()));
        q.icon = static_cast<int32_t>(std::distance(types.begin(), types.find(q.type))) + 1;
        out[q.name] = q;
    }
    return out;
}

struct Screen {
    float x = -1;
    float y = -1;
};

class MapPointPoiCity : public CitySessionTest {
protected:
    void SetUp() override
    {
        pois_ = ReadShowPois();
        if (pois_.empty()) {
            GTEST_SKIP() << "no POI file";
        }
        startSession("navi-mappoint-poi", NAVI_POI_CITY_DIR);
        if (HasFatalFailure() || IsSkipped()) {
            return;
        }
        // The search stand-in knows every show POI that has an id.
        g_poiRecords.clear();
        g_searchedIds.clear();
        for (const auto &[name, q] : pois_) {
            if (q.id == 0) {
                continue;
            }
            tagVMPOIRESULT r{};
            r.stPoi.x = q.x;
            r.stPoi.y = q.y;
            r.stPoi.lCategory = static_cast<int32_t>(q.type);
            for (size_t i = 0; i < name.size() && i < 63; ++i) {
                r.stPoi.szName[i] = static_cast<GCHAR>(name[i]);
            }
            g_poiRecords[q.id] = r;
        }
    }
    void TearDown() override
    {
        g_rec.on = false;
        g_rec.clear();
        stopSession();
    }
    // One recorded main-view frame at a scale value around a map point.
    void frame(float scaleValue, int32_t x, int32_t y)
    {
        placeMainView(scaleValue, x, y);
        g_rec.clear();
        g_rec.on = true;
        const int32_t shown = VMBL_ShowMapView(0, nullptr, 0);
        g_rec.on = false;
        ASSERT_EQ(shown, 0);
    }
    void frameAt(float scaleValue, const std::string &poi) { frame(scaleValue, pois_.at(poi).x, pois_.at(poi).y); }
    // The screen place of a file POI in the main view (-1, -1 off the view).
    Screen screenOf(const std::string &poi) const
    {
        Screen s;
        int32_t x = pois_.at(poi).x;
        int32_t y = pois_.at(poi).y;
        MEK_GRA_ConvertCoord(MAPDATA_GetMainObject(), 1, &x, &y, &s.x, &s.y);
        return s;
    }
    // The recorded icon calls of a picture id.
    std::vector<const BitmapCall *> iconCalls(int32_t id) const
    {
        std::vector<const BitmapCall *> out;
        for (const BitmapCall &c : g_rec.bitmaps) {
            if (c.id == id && c.bitmap->nWidth == kIconPixels && c.bitmap->nHeight == kIconPixels) {
                out.push_back(&c);
            }
        }
        return out;
    }
    const TextCall *textOf(const std::string &name) const
    {
        for (const TextCall &t : g_rec.texts) {
            if (t.text == u16(name)) {
                return &t;
            }
        }
        return nullptr;
    }
    // The rectangles the area frame picture was drawn into (stretched first).
    std::vector<tagGFRECT> framesDrawn() const
    {
        std::vector<tagGFRECT> out;
        for (const BitmapCall &c : g_rec.bitmaps) {
            auto it = g_rec.stretched.find(c.bitmap);
            if (it != g_rec.stretched.end() && it->second == kAreaFramePicture) {
                out.insert(out.end(), c.rects.begin(), c.rects.end());
            }
        }
        return out;
    }
    uint16_t pixel(float x, float y) const
    {
        const int32_t col = std::clamp(static_cast<int32_t>(x), 0, kWidth - 1);
        const int32_t row = std::clamp(static_cast<int32_t>(y), 0, kHeight - 1);
        return pixels_[static_cast<size_t>(row * kWidth + col)];
    }
    // The colour of an icon bitmap's middle pixel (RGB565 pictures).
    static uint16_t middleOf(const tagGBITMAP *b)
    {
        uint16_t v = 0;
        const size_t at = static_cast<size_t>(b->nHeight / 2) * static_cast<size_t>(b->nPitch) +
                          static_cast<size_t>(b->nWidth / 2) * 2;
        std::memcpy(&v, b->pPixels + at, sizeof(v));
        return v;
    }
    // A tap on the main view through the public selection call.
    int32_t tap(float x, float y, std::vector<tagGPOI> *hits)
    {
        tagGSELECTPARAM select{};
        select.eViewType = 0;
        select.x = static_cast<int32_t>(std::lround(x));
        select.y = static_cast<int32_t>(std::lround(y));
        select.eSelectKind = GSELECT_POINT;
        tagGPOI *list = nullptr;
        int32_t count = -5;
        const int32_t result = VMBL_SelectElementsByHit(&select, &list, &count);
        hits->clear();
        for (int32_t i = 0; list != nullptr && i < count; ++i) {
            hits->push_back(list[i]);
        }
        return result;
    }

    std::map<std::string, FilePoi> pois_;
};

std::string nameOf(const tagGPOI &p)
{
    std::string s;
    for (size_t i = 0; i < std::size(p.szName) && p.szName[i] != 0; ++i) {
        s += static_cast<char>(p.szName[i]);
    }
    return s;
}

// The class grid at scale value 50: each icon (type) of the grid is drawn by
// exactly one call that holds all its POIs, with the type's icon, 24 pixels
// (flat view: rate 1) centred on each POI's place; the frame shows the
// icon's own colour there; each name is drawn once, in one line, below its
// icon.
TEST_F(MapPointPoiCity, GridIconsOneCallPerIconAndNamesBelow)
{
    // Centred between Fyr and Gran (the view's centre marks stay off the icons).
    frame(50, (pois_.at("Fyr").x + pois_.at("Gran").x) / 2, pois_.at("Fyr").y);
    if (HasFatalFailure()) {
        return;
    }
    std::map<int32_t, std::vector<std::string>> byIcon;
    for (const char *n : kGrid) {
        byIcon[pois_.at(n).icon].push_back(n);
    }
    ASSERT_EQ(byIcon.size(), 10u);  // Alba/Gran and Dala/Kil share an icon
    std::map<int32_t, uint16_t> colours;
    for (const auto &[icon, names] : byIcon) {
        SCOPED_TRACE(names.front());
        const std::vector<const BitmapCall *> calls = iconCalls(icon);
        ASSERT_EQ(calls.size(), 1u);
        const BitmapCall &c = *calls[0];
        ASSERT_EQ(c.rects.size(), names.size());
        colours[icon] = middleOf(c.bitmap);
        for (const std::string &n : names) {
            SCOPED_TRACE(n);
            const Screen s = screenOf(n);
            ASSERT_GE(s.x, 0);
            const auto at = std::find_if(c.rects.begin(), c.rects.end(), [&](const tagGFRECT &r) {
                return std::fabs((r.left + r.right) / 2 - s.x) <= 1.5f &&
                       std::fabs((r.top + r.bottom) / 2 - s.y) <= 1.5f;
            });
            ASSERT_NE(at, c.rects.end());
            EXPECT_NEAR(at->right - at->left, kIconPixels, 0.01);
            EXPECT_NEAR(at->bottom - at->top, kIconPixels, 0.01);
            EXPECT_EQ(pixel(s.x, s.y), colours[icon]);
            // The name: one line, centred on x, below the icon (half the icon
            // plus half the font, one pixel up for the icon size setting).
            const TextCall *t = textOf(n);
            ASSERT_NE(t, nullptr);
            EXPECT_EQ(t->lines, std::vector<int32_t>{static_cast<int32_t>(n.size())});
            EXPECT_NEAR(t->x, s.x, 1.5);
            EXPECT_NEAR(t->y, s.y + kIconPixels / 2 + t->fontHeight / 2.0f, 2.0);
        }
    }
    // Ten icons, ten pictures.
    std::set<uint16_t> distinct;
    for (const auto &e : colours) distinct.insert(e.second);
    EXPECT_EQ(distinct.size(), colours.size());
}

// The place name of large type 42 beyond scale value 100,000 keeps its icon
// and has its name above it.
TEST_F(MapPointPoiCity, FarPlaceNameStandsAboveItsIcon)
{
    frameAt(120000, "Nordby");
    if (HasFatalFailure()) {
        return;
    }
    const Screen s = screenOf("Nordby");
    ASSERT_GE(s.x, 0);
    const std::vector<const BitmapCall *> calls = iconCalls(pois_.at("Nordby").icon);
    ASSERT_EQ(calls.size(), 1u);
    ASSERT_EQ(calls[0]->rects.size(), 1u);
    EXPECT_NEAR((calls[0]->rects[0].top + calls[0]->rects[0].bottom) / 2, s.y, 1.5);
    const TextCall *t = textOf("Nordby");
    ASSERT_NE(t, nullptr);
    EXPECT_NEAR(t->x, s.x, 1.5);
    EXPECT_NEAR(t->y, s.y - kIconPixels / 2 - t->fontHeight / 2.0f - 2, 2.0);
}

// A name of twelve units whose layout breaks it after 4 and 9 units is
// drawn as lines of 4, 5 and 3 units. The scene breaks a Latin name at a
// space once a line is wider than eight full-width characters: the test
// hands the scene the widths of a font whose letters are 1.25 times as wide
// as high, so that "Abc Defg Hij" breaks at both spaces.
TEST_F(MapPointPoiCity, TwelveUnitNameInLinesOfFourFiveAndThree)
{
    int32_t widths[128];
    widths[0] = 1024;
    for (int32_t c = 1; c < 128; ++c) {
        widths[c] = c == ' ' ? 256 : 1280;
    }
    ASSERT_EQ(MEK_MAP_SetParam(8, reinterpret_cast<intptr_t>(widths)), 0);
    frameAt(50, "Abc Defg Hij");
    if (HasFatalFailure()) {
        return;
    }
    // The lines end behind the spaces of the name.
    const std::string name = "Abc Defg Hij";
    const size_t first = name.find(' ') + 1;
    const size_t second = name.find(' ', first) + 1;
    const std::vector<int32_t> expected = {static_cast<int32_t>(first), static_cast<int32_t>(second - first),
                                           static_cast<int32_t>(name.size() - second)};
    ASSERT_EQ(expected, (std::vector<int32_t>{4, 5, 3}));
    const TextCall *t = textOf(name);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->lines, expected);
    const Screen s = screenOf(name);
    EXPECT_NEAR(t->x, s.x, 1.5);
    EXPECT_NEAR(t->y, s.y + kIconPixels / 2 + t->fontHeight / 2.0f, 2.0);
}

// The area name through the scale levels: its icon only outside levels
// 3-9, its frame (behind the name) only at levels 5-9, its name at every
// level.
TEST_F(MapPointPoiCity, AreaNameIconAndFrameByLevel)
{
    struct Case {
        float scaleValue;
        int32_t level;
        bool icon;
        bool frame;
    };
    const Case cases[] = {{200, 10, true, false},   {500, 9, false, true},     {800, 8, false, true},
                          {10000, 5, false, true},  {20000, 4, false, false},  {38000, 3, false, false}};
    const int32_t icon = pois_.at("Kvarnby").icon;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.scaleValue);
        frameAt(c.scaleValue, "Kvarnby");
        if (HasFatalFailure()) {
            return;
        }
        EXPECT_EQ(g_pstViewData->lScaleLevel, c.level);
        const Screen s = screenOf("Kvarnby");
        ASSERT_GE(s.x, 0);
        const TextCall *t = textOf("Kvarnby");
        ASSERT_NE(t, nullptr);
        EXPECT_NEAR(t->x, s.x, 1.5);
        EXPECT_EQ(iconCalls(icon).size(), c.icon ? 1u : 0u);
        // The frame lies behind the name: one, around the name's anchor.
        const std::vector<tagGFRECT> frames = framesDrawn();
        ASSERT_EQ(frames.size(), c.frame ? 1u : 0u);
        if (c.frame) {
            EXPECT_NEAR((frames[0].left + frames[0].right) / 2, t->x, 1.5);
            EXPECT_LT(frames[0].top, t->y);
            EXPECT_GT(frames[0].bottom, t->y);
        }
    }
}

// Taps on the tap site at scale value 50 through VMBL_SelectElementsByHit:
// the POIs whose places (from the file) lie within the reach of the tap,
// those with a POI id searched by id (kind 32) and given as the search's
// records, the one without an id with its own name and place, none lost.
TEST_F(MapPointPoiCity, TapReturnsThePoisUnderIt)
{
    frameAt(50, "Tall");
    if (HasFatalFailure()) {
        return;
    }
    // The frame lists Tall (no POI id) after Ek, as the file does: a tap on
    // all three meets a hit with an id before the one without.
    const auto *points = static_cast<const tagGPOINTOBJ *>(g_pstViewData->stFrame.pPoints);
    std::map<std::u16string, int32_t> order;
    for (int32_t i = 0; points != nullptr && i < g_pstViewData->stFrame.lPointCount; ++i) {
        if (points[i].pText != nullptr && points[i].nTextLen > 0) {
            order[std::u16string(reinterpret_cast<const char16_t *>(points[i].pText),
                                 static_cast<size_t>(points[i].nTextLen))] = i;
        }
    }
    ASSERT_EQ(order.count(u"Ek"), 1u);
    ASSERT_EQ(order.count(u"Tall"), 1u);
    ASSERT_LT(order[u"Ek"], order[u"Tall"]);
    const Screen ek = screenOf("Ek");
    const Screen ask = screenOf("Ask");
    const Screen tall = screenOf("Tall");
    ASSERT_GE(ek.x, 0);
    ASSERT_GE(ask.x, 0);
    ASSERT_GE(tall.x, 0);
    const auto under = [&](float x, float y) {
        std::set<std::string> out;
        for (const auto &[name, at] : {std::pair<std::string, Screen>{"Ek", ek}, {"Ask", ask}, {"Tall", tall}}) {
            if (std::fabs(at.x - x) <= kTapReach && std::fabs(at.y - y) <= kTapReach) {
                out.insert(name);
            }
        }
        return out;
    };
    const float midX = (ek.x + ask.x) / 2;
    const float midY = (ek.y + ask.y) / 2;
    struct Case {
        const char *what;
        float x;
        float y;
        size_t count;
    };
    const Case cases[] = {{"above the pair: the two with ids", midX, midY - 10, 2},
                          {"between the three", midX, (midY + tall.y) / 2, 3},
                          {"far from all", midX, midY + 100, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const std::set<std::string> expected = under(c.x, c.y);
        ASSERT_EQ(expected.size(), c.count);
        g_searchedIds.clear();
        std::vector<tagGPOI> hits;
        const int32_t result = tap(c.x, c.y, &hits);
        if (c.count == 0) {
            EXPECT_EQ(result, -1);
            EXPECT_TRUE(hits.empty());
            EXPECT_TRUE(g_searchedIds.empty());
            continue;
        }
        EXPECT_EQ(result, 0);
        ASSERT_EQ(hits.size(), c.count);
        std::set<std::string> got;
        std::set<uint32_t> searched(g_searchedIds.begin(), g_searchedIds.end());
        std::set<uint32_t> expectedIds;
        for (const tagGPOI &h : hits) {
            const std::string n = nameOf(h);
            got.insert(n);
            ASSERT_EQ(pois_.count(n), 1u) << n;
            const FilePoi &q = pois_.at(n);
            // Records from the search carry the file's place; the point
            // without an id the map place of its anchor (within a pixel).
            if (q.id != 0) {
                expectedIds.insert(q.id);
                EXPECT_EQ(h.stCoord.x, q.x) << n;
                EXPECT_EQ(h.stCoord.y, q.y) << n;
            } else {
                EXPECT_NEAR(h.stCoord.x, q.x, 12) << n;
                EXPECT_NEAR(h.stCoord.y, q.y, 12) << n;
            }
        }
        EXPECT_EQ(got, expected);
        EXPECT_EQ(searched, expectedIds);
    }
}

// A pitched OpenGL frame of the class grid: the icons are scaled by the
// perspective rate of their row, so an icon nearer the bottom of the view is
// drawn larger than one nearer the horizon, each one square and one call
// per icon still (software frames have the rate 1 everywhere).
TEST(MapPointPoiCityGl, PitchedIconsGrowTowardsTheViewer)
{
    const std::map<std::string, FilePoi> pois = ReadShowPois();
    const fs::path data = NAVI_DATA_SET;
    const fs::path city = NAVI_POI_CITY_DIR;
    if (pois.empty() || !fs::exists(data / "PathorRes") || !fs::exists(city)) {
        GTEST_SKIP() << "no data set";
    }
    char pattern[] = "/tmp/navi-mappoint-poi-gl-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const fs::path set = pattern;
    fs::copy(data, set, fs::copy_options::recursive);
    fs::remove_all(set / "data");
    fs::copy(city, set / "data", fs::copy_options::recursive);
    framewriter::StartSettings start;
    start.width = kWidth;
    start.height = kHeight;
    start.backend = framewriter::Backend::Gl;
    start.carX = (pois.at("Fyr").x + pois.at("Gran").x) / 2;
    start.carY = pois.at("Fyr").y;
    // The session links to the set's folders: the set stays until it closes.
    struct Remove {
        fs::path path;
        ~Remove()
        {
            std::error_code ignored;
            fs::remove_all(path, ignored);
        }
    } remove{set};
    framewriter::Session session;
    std::string error;
    const bool opened = session.open(set.string(), start, &error);
    if (!opened && error.rfind("no EGL context", 0) == 0) {
        GTEST_SKIP() << error;
    }
    ASSERT_TRUE(opened) << error;
    framewriter::ViewSettings view;
    view.level = 12;
    view.mode = 2;
    view.hasPitch = true;
    view.pitch = 50;
    ASSERT_TRUE(session.setView(view, &error)) << error;
    g_rec.clear();
    g_rec.on = true;
    const bool drawn = session.draw(&error);
    g_rec.on = false;
    ASSERT_TRUE(drawn) << error;
    std::set<int32_t> gridIcons;
    for (const char *n : kGrid) {
        gridIcons.insert(pois.at(n).icon);
    }
    ASSERT_EQ(gridIcons.size(), 10u);
    std::vector<tagGFRECT> rects;
    for (const int32_t icon : gridIcons) {
        int32_t calls = 0;
        for (const BitmapCall &c : g_rec.bitmaps) {
            if (c.id == icon && c.bitmap->nWidth == kIconPixels && c.bitmap->nHeight == kIconPixels) {
                ++calls;
                rects.insert(rects.end(), c.rects.begin(), c.rects.end());
            }
        }
        EXPECT_LE(calls, 1) << icon;
    }
    g_rec.clear();
    ASSERT_GE(rects.size(), 4u);
    std::sort(rects.begin(), rects.end(),
              [](const tagGFRECT &a, const tagGFRECT &b) { return a.top + a.bottom < b.top + b.bottom; });
    for (const tagGFRECT &r : rects) {
        EXPECT_NEAR(r.right - r.left, r.bottom - r.top, 0.01);
    }
    // Rows apart by more than a few pixels: the lower icon is the larger.
    int32_t pairs = 0;
    for (size_t i = 0; i < rects.size(); ++i) {
        for (size_t j = i + 1; j < rects.size(); ++j) {
            const float yi = (rects[i].top + rects[i].bottom) / 2;
            const float yj = (rects[j].top + rects[j].bottom) / 2;
            if (yj - yi > 5) {
                ++pairs;
                EXPECT_GT(rects[j].right - rects[j].left, rects[i].right - rects[i].left) << yi << " " << yj;
            }
        }
    }
    EXPECT_GT(pairs, 0);
    const float smallest = rects.front().right - rects.front().left;
    const float largest = rects.back().right - rects.back().left;
    EXPECT_LT(smallest, kIconPixels);
    EXPECT_GT(largest, smallest + 1);
}

}  // namespace
}  // namespace navi::test
