// Label placement, POI icon information, the label buffer and the zoom
// replay of the map module. Single labels are placed on a view of the city
// with POIs (the data is not read for them); whole frames run on that city
// (target navi-poi-city: the sample city plus one synthetic POI beside the
// middle of each named road, types in turn from the rows of the degree
// table, names from the roads), and every placement decision is checked by
// an oracle of its own over the label rectangles.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "Engine/data/dbl.h"
#include "Engine/data/imgl.h"
#include "Engine/map/module/map.h"
#include "Engine/map/module/map2d_point.h"
#include "Engine/map/module/map2ddata.h"
#include "Engine/map/module/mapimage.h"
#include "Engine/map/module/maplabel.h"
#include "Engine/map/scene/mapobj.h"
#include "Engine/map/scene/transform.h"
#include "tests/map/city_fixture.h"
#include "tests/map/mesh_spy.h"

namespace {

using namespace city_test;

// The POI types the fixture writes (every one is used), ascending: the icon
// of the k-th (from 1) is icon k of the icon index file.
constexpr int32_t kFixtureTypes[] = {10000,  10100,  10300,  20100,  20407,  60101,  160100, 160131, 160140, 160600,
                                     190000, 190100, 190101, 190102, 190103, 190104, 190105, 190110, 190301, 200400};
constexpr int32_t kIconPixels = 24;

class LabelTest : public CityTest {
protected:
    static void SetUpTestSuite() { Open(NAVI_POI_CITY_DATA, DBL_BIT_MAP); }
    void TearDown() override
    {
        maplabel_SetTrace(nullptr, nullptr);
        CityTest::TearDown();
    }

    // A flat north-up view of the city at scale value 100 (the data is not
    // read by placement itself).
    tagGMAPOBJ *Flat(float scale = 100.0f, float angle = 0.0f)
    {
        tagGMAPOBJ *o = View(0, 800, 480, scale, angle, 90.0f);
        if (o != nullptr) {
            map2d_SetMapGlobal(o);
            maplabel_Init(o);
        }
        return o;
    }
};

// ---- Labels made by hand ------------------------------------------------------------------------

// The map point dx, dy pixels from the centre of a north-up flat view.
tagGPOINT At(const tagGMAPOBJ *o, float dx, float dy)
{
    return {o->nCenterX + static_cast<int32_t>(std::lround(dx * o->fScaleX)),
            o->nCenterY - static_cast<int32_t>(std::lround(dy * o->fScaleY)), 0};
}

const GCHAR kName[] = {'S', 't', 'o', 'r', 'g', 'a', 't', 'a', 'n', 0};

// A POI label with a 24-pixel icon and a name below it.
tagGPOINTTEXT Poi(const tagGMAPOBJ *o, int16_t priority, float dx, float dy, bool text = true, uint8_t large = 19)
{
    tagGPOINTTEXT l{};
    l.nType = 190000;
    l.u8LabelType = large;
    l.u8LabelKind = GMAP_LABEL_POI_ICON;
    l.stPos = At(o, dx, dy);
    l.nTextLen = text ? 9 : 0;
    l.pText = text ? kName : nullptr;
    l.s16Spacing = GMAP_SPACING_0;
    l.s16Placement = GMAP_PLACE_ICON_TEXT;
    l.s16FontW = l.s16FontH = 18;
    l.s16IconW = l.s16IconH = kIconPixels;
    l.s16Priority = priority;
    l.nIconId = 1;
    return l;
}

// One character of a road name (priority 7, no icon).
tagGPOINTTEXT Char(const tagGMAPOBJ *o, float dx, float dy)
{
    tagGPOINTTEXT l{};
    l.nType = 105;
    const GCHAR c = 'x';
    const tagGPOINT at = At(o, dx, dy);
    maplable_PointTextInit(&l, 0, &at, &c, 1, const_cast<tagGMAPOBJ *>(o));
    l.u8LabelKind = GMAP_LABEL_ROAD_CHAR;
    return l;
}

int32_t Place(tagGMAPOBJ *o, tagGPOINTTEXT l, int32_t n = 1, int32_t start = -1)
{
    return maplabel_AutoPoint(&l, n, start < 0 ? o->stLabels.nCount : start, o);
}

std::vector<int16_t> Priorities(const tagGMAPOBJ *o)
{
    std::vector<int16_t> out;
    for (int32_t i = 0; i < o->stLabels.nCount; ++i) out.push_back(o->stLabels.astLabels[i].s16Priority);
    return out;
}

// Two labels offered one after the other: who stays, and in what shape.
TEST_F(LabelTest, TwoLabelsByPriorityAndOverlap)
{
    struct Case {
        const char *what;
        int16_t first, second;
        float dx, dy;  // of the second label from the first
        uint8_t secondLarge;
        int32_t result;                   // of the second offer
        std::vector<int16_t> kept;        // priorities left in the list
        int16_t secondPlacement;          // of the second label when placed
    };
    const Case cases[] = {
        {"icons overlap, the second is stronger: the first leaves", 3, 4, 10, 5, 19, 0, {4}, GMAP_PLACE_ICON_TEXT},
        {"icons overlap, equal priorities: the first stays", 4, 4, 10, 5, 19, GMAP_FAIL, {4}, 0},
        {"icons overlap, the second is weaker", 10, 3, 10, 5, 19, GMAP_FAIL, {10}, 0},
        {"only the second's text hits the first: it keeps its icon", 9, 3, 0, -40, 19, 0, {9, 3}, GMAP_PLACE_ICON},
        {"the same for a mark type (44): refused", 9, 3, 0, -40, 44, GMAP_FAIL, {9}, 0},
        {"far apart: both", 3, 3, 200, 0, 19, 0, {3, 3}, GMAP_PLACE_ICON_TEXT},
        // 24-pixel icons 24 apart touch: touching edges count.
        {"icons that touch overlap", 5, 5, 24, 0, 19, GMAP_FAIL, {5}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        tagGMAPOBJ *o = Flat();
        ASSERT_NE(o, nullptr);
        ASSERT_EQ(Place(o, Poi(o, c.first, 0, 0)), 0);
        EXPECT_EQ(Place(o, Poi(o, c.second, c.dx, c.dy, true, c.secondLarge)), c.result);
        EXPECT_EQ(Priorities(o), c.kept);
        if (c.result == 0) {
            const tagGPOINTTEXT &l = o->stLabels.astLabels[o->stLabels.nCount - 1];
            EXPECT_EQ(l.s16Placement, c.secondPlacement);
            EXPECT_EQ(l.nTextLen, c.secondPlacement == GMAP_PLACE_ICON ? 0 : 9);
        }
        Release(o);
    }
}

// A label that is refused after all evicts nothing on its way, and a label
// that loses its text does not evict what only that text touched. (Evicting
// while scanning removed such labels for nothing.)
TEST_F(LabelTest, NothingIsEvictedForALabelThatIsRefusedOrLosesItsText)
{
    tagGMAPOBJ *o = Flat();
    ASSERT_NE(o, nullptr);
    // Weak icon on the left, strong one on the right; the middle label (3)
    // hits both icons.
    ASSERT_EQ(Place(o, Poi(o, 1, -20, 0, false)), 0);
    ASSERT_EQ(Place(o, Poi(o, 9, 20, 0, false)), 0);
    EXPECT_EQ(Place(o, Poi(o, 3, 0, 0)), GMAP_FAIL);
    EXPECT_EQ(Priorities(o), (std::vector<int16_t>{1, 9}));

    // Only the new label's text hits a weak label and a strong one: it
    // keeps its icon, loses its text, and the weak label stays.
    maplabel_Init(o);
    ASSERT_EQ(Place(o, Poi(o, 1, -40, 40, false)), 0);
    ASSERT_EQ(Place(o, Poi(o, 9, 40, 40, false)), 0);
    EXPECT_EQ(Place(o, Poi(o, 3, 0, 0)), 0);
    EXPECT_EQ(Priorities(o), (std::vector<int16_t>{1, 9, 3}));
    EXPECT_EQ(o->stLabels.astLabels[2].s16Placement, GMAP_PLACE_ICON);
}

// A POI of degree 10 offered after a road name evicts every character of
// it, and the labels behind the name move forward with their groups.
TEST_F(LabelTest, AStrongPoiEvictsAWholeRoadName)
{
    tagGMAPOBJ *o = Flat();
    ASSERT_NE(o, nullptr);
    const int32_t start = o->stLabels.nCount;
    for (int32_t k = 0; k < 5; ++k) {
        ASSERT_EQ(Place(o, Char(o, -200 + 20.0f * k, 0), 5, start), 0) << k;
    }
    ASSERT_EQ(Place(o, Poi(o, 3, 200, 100)), 0);
    ASSERT_EQ(o->stLabels.nCount, 6);
    // The POI hits only the third character.
    EXPECT_EQ(Place(o, Poi(o, 10, -160, 10)), 0);
    ASSERT_EQ(o->stLabels.nCount, 2);
    EXPECT_EQ(o->stLabels.astLabels[0].s16Priority, 3);
    EXPECT_EQ(o->stLabels.astLabels[0].s16GroupFirst, 0);
    EXPECT_EQ(o->stLabels.astLabels[0].s16GroupLast, 0);
    EXPECT_EQ(o->stLabels.astLabels[1].s16Priority, 10);
    EXPECT_EQ(o->stLabels.astLabels[1].s16GroupFirst, 1);
    // A character (priority 7) is refused by the POI of degree 10.
    EXPECT_EQ(Place(o, Char(o, -160, 10)), GMAP_FAIL);
    EXPECT_EQ(o->stLabels.nCount, 2);
}

// From scale value 99,998 every label is forced and placed, overlapping or
// not, unless the label buffer holds the labels of a zoom step.
TEST_F(LabelTest, FarScalesForceEveryLabel)
{
    struct Case {
        float scale;
        int32_t bufState;
        int32_t placed;
    };
    for (const Case c : {Case{99998.0f, GMAP_LABELBUF_IDLE, 3}, Case{99998.0f, GMAP_LABELBUF_ZOOM_IN, 1},
                         Case{99998.0f, GMAP_LABELBUF_ZOOM_OUT, 1}, Case{50000.0f, GMAP_LABELBUF_IDLE, 1}}) {
        SCOPED_TRACE(c.scale);
        SCOPED_TRACE(c.bufState);
        tagGMAPOBJ *o = Flat(c.scale);
        ASSERT_NE(o, nullptr);
        ASSERT_NE(o->pPoiCache, nullptr);
        static_cast<tagGLABELBUF *>(o->pPoiCache)->nState = c.bufState;
        for (int32_t k = 0; k < 3; ++k) Place(o, Poi(o, 5, 2.0f * k, 0));
        EXPECT_EQ(o->stLabels.nCount, c.placed);
        for (int32_t i = 0; i < o->stLabels.nCount; ++i) {
            EXPECT_EQ(o->stLabels.astLabels[i].s16Forced, c.placed == 3 ? 1 : 0);
        }
        Release(o);
    }
}

// The list counts at most 499 labels; the next label is refused and the
// last one stays as it was (it used to be overwritten by every further
// label, reported placed).
TEST_F(LabelTest, AFullListRefusesTheNextLabel)
{
    tagGMAPOBJ *o = Flat(2000.0f);
    ASSERT_NE(o, nullptr);
    // 499 one-character labels on a grid that keeps them apart.
    int32_t placed = 0;
    for (int32_t k = 0; placed < GMAP_LABEL_MAX && k < 2000; ++k) {
        const float column = static_cast<float>(k % 38);
        const float row = static_cast<float>(k / 38);
        tagGPOINTTEXT c = Char(o, -380.0f + 20.0f * column, -220.0f + 20.0f * row);
        c.s16Spacing = 0;
        c.s16FontW = c.s16FontH = 12;
        c.nType = 200 + k;  // tells the labels apart
        placed += Place(o, c) == 0 ? 1 : 0;
    }
    ASSERT_EQ(placed, GMAP_LABEL_MAX);
    ASSERT_EQ(o->stLabels.nCount, GMAP_LABEL_MAX);
    const tagGPOINTTEXT last = o->stLabels.astLabels[GMAP_LABEL_MAX - 1];
    struct Case {
        const char *what;
        int16_t forced;
    };
    for (const Case c : {Case{"an ordinary label", 0}, Case{"a forced label", 1}}) {
        SCOPED_TRACE(c.what);
        tagGPOINTTEXT extra = Char(o, 0, 0);
        extra.nType = 99;
        extra.s16Forced = c.forced;
        extra.stPos = {o->nCenterX, o->nCenterY, 0};
        EXPECT_EQ(Place(o, extra), GMAP_FAIL);
        EXPECT_EQ(o->stLabels.nCount, GMAP_LABEL_MAX);
        EXPECT_EQ(std::memcmp(&o->stLabels.astLabels[GMAP_LABEL_MAX - 1], &last, sizeof(last)), 0);
    }
    // A stronger label may still take the place of weaker ones it covers.
    EXPECT_EQ(Place(o, Poi(o, 10, -390, -230, false)), 0);
    EXPECT_LE(o->stLabels.nCount, GMAP_LABEL_MAX);
    EXPECT_EQ(o->stLabels.astLabels[o->stLabels.nCount - 1].s16Priority, 10);
}

// The layout of POI names: lines, breaks and blocks.
TEST_F(LabelTest, PointTextLayout)
{
    struct Case {
        const char *what;
        std::u16string text;
        int8_t language;
        int32_t lines;
        int32_t start2;
        int32_t textLen;  // kept
    };
    const Case cases[] = {
        // 8 ideographs are 8 W wide, above 7 W: two lines, the break where
        // the running width first exceeds half the total (after the fifth).
        {"eight ideographs", u"\u4e2d\u534e\u4eba\u6c11\u5171\u548c\u56fd\u4e2d", 0, 2, 5, 8},
        {"seven ideographs stay on one line", u"\u4e2d\u534e\u4eba\u6c11\u5171\u548c\u56fd", 0, 1, 0, 7},
        // Latin words on a language-1 map: within 8 W plus a space per line.
        {"three short words on one line", u"Ek Al Ga", 1, 1, 0, 8},
        // A last line above 7 W gets a break at its last space, and a short
        // second line takes the last word of the first.
        {"three words above 7 W", u"Ost Vall Gata", 1, 2, 4, 13},
        {"a long name: three lines", u"Karl Gustavsgatan Norra Hamngatan", 1, 3, 5, 33},
        {"Latin words on a language-0 map lay out the same", u"Karl Gustavsgatan Norra Hamngatan", 0, 3, 5, 33},
        {"49 characters: no text", std::u16string(49, u'a'), 1, 1, 0, 0},
        {"20 spaces: no text", u"a a a a a a a a a a a a a a a a a a a a a", 1, 1, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(map_SetParam(GMAP_PARAM_LANGUAGE, c.language), 0);
        tagGPOINTTEXT l{};
        l.nTextLen = static_cast<int32_t>(c.text.size());
        l.pText = reinterpret_cast<const GCHAR *>(c.text.c_str());
        l.s16FontW = l.s16FontH = 20;
        tagGTEXTLAYOUT lay{};
        ASSERT_EQ(maplabel_LayoutPointText(&l, &lay), 0);
        EXPECT_EQ(lay.nTextLen, c.textLen);
        if (c.textLen == 0) continue;
        EXPECT_EQ(lay.nLines, c.lines);
        EXPECT_EQ(lay.nStart2, c.start2);
        EXPECT_EQ(lay.nHeight, c.lines * 20);
        // No word is split: a break follows a space.
        if (c.lines > 1 && c.language == 1) {
            EXPECT_EQ(c.text[static_cast<size_t>(c.start2 - 1)], u' ');
        }
    }
}

// ---- POI icon information -------------------------------------------------------------------------

TEST_F(LabelTest, PoiPrioritiesAndLargeTypes)
{
    struct Case {
        int32_t type;
        int32_t priority;
        int32_t large;
    };
    const Case cases[] = {
        {9999, 7, 9999},     {201000, 7, 20},     {190101, 10, 41}, {190102, 10, 43}, {190103, 10, 42},
        {190110, 10, 45},    {190104, 9, 44},     {190105, 8, 46},  {190301, 7, 19},  {190100, 4, 49},
        {190000, 4, 19},     {60101, 4, 6},       {10000, 1, 1},    {10200, 3, 1},    {20300, 2, 2},
        {160120, 3, 16},     {160300, 1, 16},     {200400, 3, 20},  {190107, 0, 19},  {10050, 0, 1},
        {26, 7, 42},         {27, 7, 43},         {30, 7, 43},      {28, 7, 50},      {29, 7, 51},
        {190201, 0, 50},     {190202, 0, 51},     {190106, 0, 47},  {190108, 0, 48},  {200999, 0, 20},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.type);
        EXPECT_EQ(image_GetPriority(c.type), c.priority);
        EXPECT_EQ(image_GetLargeType(c.type), c.large);
    }
    // A user type outranks every degree; emptying the list gives the degree back.
    int32_t user[] = {50100, 0, 190101, 0};
    ASSERT_EQ(map_SetPoiPriority(2, user), 0);
    EXPECT_EQ(image_GetPriority(50100), 50100);
    EXPECT_EQ(image_GetPriority(190101), 190101);
    EXPECT_EQ(image_GetPriority(9999), 7);
    ASSERT_EQ(map_SetPoiPriority(0, user), 0);
    EXPECT_EQ(image_GetPriority(50100), 0);
    EXPECT_EQ(image_GetPriority(190101), 10);
    // An icon index keeps the degree; out-of-range types are left alone;
    // the default priorities clear the icons.
    image_AddPoiDegree(1, 17, 190101);
    image_AddPoiDegree(1, 17, 201000);
    image_AddPoiDegree(0, 18, 190102);
    EXPECT_EQ(image_GetPriority(190101), 10);
    EXPECT_EQ(image_GetIconIndex(190101), 17);
    EXPECT_EQ(image_GetIconIndex(190102), 0);
    EXPECT_EQ(image_GetIconIndex(201000), 0);
    image_SetDefaultPriority();
    EXPECT_EQ(image_GetIconIndex(190101), 0);
    EXPECT_EQ(image_GetPriority(190101), 10);
}

// Icons through the real picture loader, from the icon index file citybuild
// writes: one plain 24 x 24 icon per type used, icon k for the k-th type.
TEST_F(LabelTest, PoiIconsThroughThePictureLoader)
{
    tagGMAPIMAGEREQUEST req{};
    req.eType = GMAP_ICON_POI;
    req.unClass = static_cast<uint32_t>(GMAP_ICON_REGION) << 16;
    int32_t rect[2] = {-1, -1};
    req.unPicture = 0;
    EXPECT_EQ(map_GetImageRect(&req, rect), GMAP_FAIL);
    EXPECT_EQ(rect[0], 0);
    EXPECT_EQ(rect[1], 0);
    const int32_t n = static_cast<int32_t>(std::size(kFixtureTypes));
    for (int32_t k = 1; k <= n + 1; ++k) {
        SCOPED_TRACE(k);
        req.unPicture = static_cast<uint32_t>(k);
        rect[0] = rect[1] = -1;
        if (k > n) {
            EXPECT_EQ(map_GetImageRect(&req, rect), GMAP_FAIL);
            EXPECT_EQ(rect[1], 0);
            continue;
        }
        ASSERT_EQ(map_GetImageRect(&req, rect), 0);
        EXPECT_EQ(IMGL_RECT_LOW(static_cast<uint32_t>(rect[1])), kIconPixels);
        EXPECT_EQ(IMGL_RECT_HIGH(static_cast<uint32_t>(rect[1])), kIconPixels);
    }
    req.eType = 2;
    EXPECT_EQ(map_GetImageRect(&req, rect), GMAP_FAIL);
    // The icon file's one size, and choosing it.
    const uint32_t *sizes = nullptr;
    ASSERT_EQ(map_GetImagePixs(GMAP_ICON_POI, &sizes), 1);
    ASSERT_NE(sizes, nullptr);
    EXPECT_EQ(sizes[0], IMGL_RECT_WORD(kIconPixels, kIconPixels));
    tagGMAPICONSIZE size{kIconPixels, kIconPixels};
    EXPECT_EQ(map_SetImagePix(GMAP_ICON_POI, &size), 0);
    EXPECT_EQ(g_pstMapParams->aunIconSize[GMAP_ICON_POI], IMGL_RECT_WORD(kIconPixels, kIconPixels));
    EXPECT_EQ(map_SetImagePix(GMAP_ICON_KINDS, &size), GMAP_FAIL);

    // A frame with POIs in view gives their types their icons; a kind-1
    // picture of such a type is its plain 24 x 24 bitmap.
    tagGMAPOBJ *o = View(0, 800, 480, 500.0f, 0.0f, 90.0f);
    ASSERT_NE(o, nullptr);
    Frame(o);
    int32_t seen = 0;
    for (int32_t k = 0; k < n; ++k) {
        const int32_t type = kFixtureTypes[k];
        const int32_t icon = image_GetIconIndex(type);
        if (icon == 0) continue;
        ++seen;
        EXPECT_EQ(icon, k + 1) << type;
        tagGMAPIMAGEREQUEST pic{};
        pic.eType = GMAP_ICON_POI;
        pic.unClass = static_cast<uint32_t>(GMAP_ICON_REGION) << 16;
        pic.unPicture = static_cast<uint32_t>(type);
        tagGMAPIMAGE image{};
        ASSERT_EQ(map_GetImage(&pic, &image), 0) << type;
        ASSERT_NE(image.pData, nullptr);
        ASSERT_GE(image.nSize, 54);
        const auto *b = static_cast<const uint8_t *>(image.pData);
        int32_t w = 0;
        int32_t h = 0;
        std::memcpy(&w, b + 18, 4);
        std::memcpy(&h, b + 22, 4);
        EXPECT_EQ(b[0], 'B');
        EXPECT_EQ(w, kIconPixels);
        EXPECT_EQ(h, kIconPixels);
    }
    EXPECT_GE(seen, 10);
    // Kinds above 6 fail; a POI type outside the degree range has no icon.
    tagGMAPIMAGEREQUEST bad{};
    tagGMAPIMAGE image{};
    bad.eType = 7;
    EXPECT_EQ(map_GetImage(&bad, &image), GMAP_FAIL);
    bad.eType = GMAP_ICON_POI;
    bad.unPicture = 9999;
    EXPECT_EQ(map_GetImage(&bad, &image), GMAP_FAIL);
}

// Starting the map module loads the degrees (and again after a restart).
TEST_F(LabelTest, MapInitLoadsTheDegrees)
{
    EXPECT_EQ(image_GetPriority(190104), 9);
    map_Uninit();
    EXPECT_EQ(image_GetPriority(190104), 0);
    ASSERT_EQ(map_Init(), 0);
    EXPECT_EQ(image_GetPriority(190104), 9);
}

// The POIs of the city carry the types of the POI file, read through the
// real loader (the type table and the icon numbers of citybuild).
TEST_F(LabelTest, CityPoisCarryTheirFileTypes)
{
    std::ifstream in(NAVI_POI_FILE);
    ASSERT_TRUE(in.good());
    const nlohmann::json doc = nlohmann::json::parse(in);
    std::map<std::pair<int32_t, int32_t>, int32_t> types;
    for (const auto &f : doc["features"]) {
        const double lon = f["geometry"]["coordinates"][0];
        const double lat = f["geometry"]["coordinates"][1];
        types[{static_cast<int32_t>(std::lround(lon * 1e6)), static_cast<int32_t>(std::lround(lat * 1e6))}] =
            std::stoi(f["properties"]["type"].get<std::string>());
    }
    tagGMAPOBJ *o = View(0, 800, 480, 200.0f, 0.0f, 90.0f);
    ASSERT_NE(o, nullptr);
    Frame(o);
    constexpr int32_t kGridSlack = 6;
    int32_t checked = 0;
    for (int32_t i = 0; i < o->stLabels.nCount; ++i) {
        const tagGPOINTTEXT &l = o->stLabels.astLabels[i];
        if ((l.u8LabelKind & GMAP_LABEL_ROAD_BIT) != 0) continue;
        // Freeway shields (kinds 90-98, from the roads' refs) are no POIs.
        if (l.nType >= 90 && l.nType <= 98) continue;
        bool found = false;
        // The stored point lies on the level's grid, a few units from the source.
        for (int32_t dx = -kGridSlack; dx <= kGridSlack && !found; ++dx) {
            for (int32_t dy = -kGridSlack; dy <= kGridSlack && !found; ++dy) {
                const auto it = types.find({l.stPos.x + dx, l.stPos.y + dy});
                if (it != types.end()) {
                    found = true;
                    EXPECT_EQ(l.nType, it->second) << l.stPos.x << "," << l.stPos.y;
                    EXPECT_EQ(l.u8LabelType, image_GetLargeType(it->second));
                    if (l.nIconId != 0) {
                        const int32_t *k = std::find(std::begin(kFixtureTypes), std::end(kFixtureTypes), it->second);
                        EXPECT_EQ(l.nIconId, static_cast<int32_t>(k - std::begin(kFixtureTypes)) + 1);
                    }
                }
            }
        }
        EXPECT_TRUE(found) << l.stPos.x << "," << l.stPos.y;
        ++checked;
    }
    EXPECT_GE(checked, 5);
}

// ---- POIs of synthetic meshes ---------------------------------------------------------------------

class SynPoiTest : public LabelTest {
protected:
    // One frame over a mesh that holds a single POI at the view's centre;
    // the labels it placed.
    std::vector<tagGPOINTTEXT> Frame1(float scale, uint32_t type, uint16_t icon, const std::u16string &name)
    {
        constexpr int32_t kX = 116000000;
        constexpr int32_t kY = 40000000;
        meshspy::SynMesh m;
        // A new mesh each time: the cache keeps what it read.
        m.key = {4, 0, 0, static_cast<uint32_t>(++meshes_), 0};
        meshspy::SynPoint pt;
        pt.at = {kX, kY, 0};
        pt.type = type;
        pt.typeValue = icon;
        pt.name = name;
        m.points.push_back(pt);
        // Two far corners give the mesh its extent.
        meshspy::SynLine a;
        a.pts = {{kX - 100000, kY - 100000, 0}, {kX - 99990, kY - 99990, 0}};
        a.nibbles = {1, 1};
        meshspy::SynLine b = a;
        b.pts = {{kX + 99990, kY + 99990, 0}, {kX + 100000, kY + 100000, 0}};
        m.roads = {a, b};
        meshspy::Serve({m});
        tagGMAPOBJ *o = View(0, 800, 480, scale, 0.0f, 90.0f, kX, kY);
        std::vector<tagGPOINTTEXT> out;
        if (o == nullptr) return out;
        Frame(o);
        for (int32_t i = 0; i < o->stLabels.nCount; ++i) {
            if (!RoadLabel(o->stLabels.astLabels[i])) out.push_back(o->stLabels.astLabels[i]);
        }
        Release(o);
        meshspy::Serve({});
        return out;
    }
    static bool RoadLabel(const tagGPOINTTEXT &l) { return (l.u8LabelKind & GMAP_LABEL_ROAD_BIT) != 0; }
    int32_t meshes_ = 0;
};

// POIs as the point builder offers them: far scales keep only the icons of
// large type 42 (marked), names of 1 to 63 units, icons only with an icon
// number, priorities by type.
TEST_F(SynPoiTest, PoiOffering)
{
    const std::u16string cjk63(63, u'\u4e2d');
    const std::u16string cjk64(64, u'\u4e2d');
    struct Case {
        const char *what;
        float scale;
        uint32_t type;
        uint16_t icon;
        std::u16string name;
        int32_t shownType;
        uint8_t mark;
        uint8_t kind;
        int32_t textLen;
        int16_t priority;
    };
    const Case cases[] = {
        {"large type 42 far out keeps its icon, marked", 150000, 190103, 15, u"Abc", 190103, 1, GMAP_LABEL_POI_ICON, 3, 10},
        {"another far out: text only, no type", 150000, 190101, 13, u"Def", 0, 0, GMAP_LABEL_TEXT_ONLY, 3, 7},
        {"a name of 63 units", 200, 10100, 2, cjk63, 10100, 0, GMAP_LABEL_POI_ICON, 63, 3},
        {"a name of 64 units: no text", 200, 10100, 2, cjk64, 10100, 0, GMAP_LABEL_POI_ICON, 0, 3},
        {"no icon number: text only", 200, 190104, 0, u"Ghi", 190104, 0, GMAP_LABEL_TEXT_ONLY, 3, 9},
        {"an icon number beyond the icon file: text only", 200, 190104, 99, u"Ghi", 190104, 0, GMAP_LABEL_TEXT_ONLY, 3, 9},
        {"a type without a degree row", 200, 190107, 1, u"Jkl", 190107, 0, GMAP_LABEL_POI_ICON, 3, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<tagGPOINTTEXT> got = Frame1(c.scale, c.type, c.icon, c.name);
        ASSERT_EQ(got.size(), 1u);
        const tagGPOINTTEXT &l = got[0];
        EXPECT_EQ(l.nType, c.shownType);
        EXPECT_EQ(l.u8Mark, c.mark);
        EXPECT_EQ(l.u8LabelKind, c.kind);
        EXPECT_EQ(l.nTextLen, c.textLen);
        EXPECT_EQ(l.s16Priority, c.priority);
        EXPECT_EQ(l.u8LabelType, image_GetLargeType(static_cast<int32_t>(c.type)) & 0xFF);
        if (c.kind == GMAP_LABEL_POI_ICON) {
            EXPECT_EQ(l.nIconId, c.icon);
            EXPECT_EQ(l.s16IconW, kIconPixels);
            EXPECT_EQ(image_GetIconIndex(static_cast<int32_t>(c.type)), c.icon);
        } else {
            EXPECT_EQ(l.s16IconW, 0);
        }
    }
}

// ---- Whole frames against an oracle ---------------------------------------------------------------

bool HasIconPart(const tagGPOINTTEXT &l)
{
    return l.s16Placement == GMAP_PLACE_ICON_TEXT || l.s16Placement == GMAP_PLACE_ICON;
}
bool HasTextPart(const tagGPOINTTEXT &l) { return l.s16Placement != GMAP_PLACE_ICON; }
bool RoadLabel(const tagGPOINTTEXT &l) { return (l.u8LabelKind & GMAP_LABEL_ROAD_BIT) != 0; }

// Closed rectangles a and b (b widened by m on every side) share a point.
bool Meet(const float *a, const float *b, float m)
{
    return std::max(a[0], b[0] - m) <= std::min(a[2], b[2] + m) && std::max(a[1], b[1] - m) <= std::min(a[3], b[3] + m);
}

// The gap a label keeps: its spacing (none for the marks 41-45), plus the
// default text size for a road name shown at one point.
float Gap(const tagGPOINTTEXT &a)
{
    const float spacing = a.u8LabelType >= 41 && a.u8LabelType <= 45 ? 0.0f : a.s16Spacing;
    return spacing + (a.u8LabelKind == GMAP_LABEL_ROAD_AT_POINT ? 18.0f : 0.0f);
}

// Label a (offered later) collides with label b: icons without gap, any
// part against b's text or icon widened by a's gap.
bool Collide(const tagGPOINTTEXT &a, const tagGPOINTTEXT &b, bool textOnly = false)
{
    const float m = Gap(a);
    const bool ai = HasIconPart(a) && !textOnly;
    const bool at = HasTextPart(a);
    return (ai && HasIconPart(b) && Meet(a.afIconRect, b.afIconRect, 0.0f)) ||
           (ai && HasTextPart(b) && Meet(a.afIconRect, b.afTextRect, m)) ||
           (at && HasIconPart(b) && Meet(a.afTextRect, b.afIconRect, m)) ||
           (at && HasTextPart(b) && Meet(a.afTextRect, b.afTextRect, m));
}

// Watches placement: a copy of the list kept from the trace (each label
// with the number of its placement), and the decisions to check.
struct Watch {
    struct Entry {
        tagGPOINTTEXT label;
        int64_t seq;
    };
    struct Decision {
        int32_t event;
        tagGPOINTTEXT label;               // refused, text-dropped, or the evictor
        std::vector<tagGPOINTTEXT> group;  // evicted
        std::vector<Entry> before;         // the list at that moment
    };
    tagGMAPOBJ *o = nullptr;
    std::vector<Entry> list;
    std::vector<Decision> decisions;
    int64_t seq = 0;
    int32_t evictorPending = -1;  // decision index of an eviction whose evictor must be placed next
    std::vector<std::string> faults;

    void Erase(int32_t first, int32_t last)
    {
        const int32_t n = static_cast<int32_t>(list.size());
        list.erase(list.begin() + std::min(first, n), list.begin() + std::min(last + 1, n));
    }

    static void Cb(void *ctx, int32_t event, const tagGPOINTTEXT *l, int32_t at, int32_t other)
    {
        auto &w = *static_cast<Watch *>(ctx);
        switch (event) {
        case GMAP_TRACE_PLACED:
            if (w.evictorPending >= 0 &&
                (l->stPos.x != w.decisions[static_cast<size_t>(w.evictorPending)].label.stPos.x ||
                 l->stPos.y != w.decisions[static_cast<size_t>(w.evictorPending)].label.stPos.y)) {
                w.faults.push_back("a label evicted others and was not placed");
            }
            w.evictorPending = -1;
            w.list.insert(w.list.begin() + std::min<size_t>(static_cast<size_t>(at), w.list.size()), {*l, ++w.seq});
            break;
        case GMAP_TRACE_EVICTED: {
            Decision d{event, *l, {}, w.list};
            for (int32_t k = at; k <= other && k < static_cast<int32_t>(w.list.size()); ++k) {
                d.group.push_back(w.list[static_cast<size_t>(k)].label);
            }
            w.decisions.push_back(std::move(d));
            w.evictorPending = static_cast<int32_t>(w.decisions.size()) - 1;
            w.Erase(at, other);
            break;
        }
        case GMAP_TRACE_WITHDRAWN:
            w.Erase(at, other);
            break;
        case GMAP_TRACE_REFUSED:
            if (w.evictorPending >= 0) w.faults.push_back("a label evicted others and was refused");
            w.evictorPending = -1;
            if (other >= 0) w.decisions.push_back({event, *l, {}, w.list});
            break;
        case GMAP_TRACE_TEXT_DROPPED: w.decisions.push_back({event, *l, {}, w.list}); break;
        default: break;
        }
    }
};

struct Totals {
    int64_t frames = 0, placed = 0, roadChars = 0, pois = 0, refused = 0, evicted = 0, dropped = 0;
};

// Checks one frame's list and decisions; the failures go to gtest.
void CheckFrame(const tagGMAPOBJ *o, const Watch &w, Totals &t)
{
    const tagGLABELLIST &list = o->stLabels;
    const int32_t n = list.nCount;
    ASSERT_LE(n, GMAP_LABEL_MAX);
    for (const std::string &f : w.faults) ADD_FAILURE() << f;
    // The trace's copy of the list is the list.
    ASSERT_EQ(static_cast<int32_t>(w.list.size()), n);
    for (int32_t i = 0; i < n; ++i) {
        const tagGPOINTTEXT &a = list.astLabels[i];
        const tagGPOINTTEXT &b = w.list[static_cast<size_t>(i)].label;
        ASSERT_TRUE(a.nType == b.nType && a.stPos.x == b.stPos.x && a.stPos.y == b.stPos.y) << i;
    }
    // Road names first, each name whole.
    bool points = false;
    for (int32_t i = 0; i < n; ++i) {
        const tagGPOINTTEXT &l = list.astLabels[i];
        if (!RoadLabel(l)) {
            points = true;
            EXPECT_EQ(l.s16GroupFirst, i);
            EXPECT_EQ(l.s16GroupLast, i);
            ++t.pois;
            continue;
        }
        ++t.roadChars;
        EXPECT_FALSE(points) << "road name label " << i << " after a point label";
        ASSERT_TRUE(l.s16GroupFirst >= 0 && l.s16GroupFirst <= i && l.s16GroupLast >= i && l.s16GroupLast < n) << i;
        for (int32_t k = l.s16GroupFirst; k <= l.s16GroupLast; ++k) {
            EXPECT_EQ(list.astLabels[k].s16GroupFirst, l.s16GroupFirst) << i << " " << k;
            EXPECT_EQ(list.astLabels[k].s16GroupLast, l.s16GroupLast) << i << " " << k;
        }
    }
    // No two placed labels collide unless one is forced (a name's own
    // characters are not tested against each other).
    for (int32_t j = 0; j < n; ++j) {
        const tagGPOINTTEXT &a = list.astLabels[j];
        if (HasIconPart(a)) {
            EXPECT_NEAR(a.afIconRect[2] - a.afIconRect[0], a.s16IconW, 0.01) << j;
            EXPECT_NEAR(a.afIconRect[3] - a.afIconRect[1], a.s16IconH, 0.01) << j;
        }
        for (int32_t i = 0; i < j; ++i) {
            const tagGPOINTTEXT &b = list.astLabels[i];
            if (a.s16Forced != 0 || b.s16Forced != 0 || (i >= a.s16GroupFirst && i <= a.s16GroupLast)) continue;
            EXPECT_FALSE(Collide(a, b)) << "labels " << i << " and " << j << " overlap: " << b.nType << " " << a.nType;
        }
    }
    // Every refusal and dropped text for an overlap meets a label of higher
    // or equal priority placed before it, or a forced one; every eviction
    // was made by a stronger label that was then placed, and it hit a
    // member of the evicted group.
    for (const Watch::Decision &d : w.decisions) {
        if (d.event == GMAP_TRACE_EVICTED) {
            ++t.evicted;
            bool hit = false;
            for (const tagGPOINTTEXT &g : d.group) {
                EXPECT_TRUE(d.label.s16Priority > g.s16Priority && g.s16Forced == 0);
                hit = hit || Collide(d.label, g);
            }
            EXPECT_TRUE(hit) << "an evicted group that the evictor does not meet";
            continue;
        }
        ++(d.event == GMAP_TRACE_REFUSED ? t.refused : t.dropped);
        bool justified = false;
        for (const Watch::Entry &e : d.before) {
            const tagGPOINTTEXT &p = e.label;
            if (RoadLabel(d.label) && p.s16GroupFirst == d.label.s16GroupFirst &&
                p.s16GroupLast == d.label.s16GroupLast && RoadLabel(p)) {
                continue;  // its own name
            }
            if ((p.s16Forced != 0 || p.s16Priority >= d.label.s16Priority) &&
                Collide(d.label, p, d.event == GMAP_TRACE_TEXT_DROPPED)) {
                justified = true;
                break;
            }
        }
        EXPECT_TRUE(justified) << (d.event == GMAP_TRACE_REFUSED ? "refused" : "text dropped") << " without a stronger label: type "
                               << d.label.nType << " priority " << d.label.s16Priority;
    }
    t.placed += n;
    ++t.frames;
}

TEST_F(LabelTest, CityFramesKeepLabelsApartInPriorityOrder)
{
    Totals t;
    for (const int32_t mode : {0, 1}) {
        for (const float scale : {25.0f, 100.0f, 500.0f, 2000.0f}) {
            for (const float angle : {0.0f, 37.0f}) {
                for (const float pitch : {90.0f, 0.0f}) {
                    SCOPED_TRACE(testing::Message() << "mode " << mode << " scale " << scale << " rotation " << angle
                                                    << " pitch " << pitch);
                    tagGMAPOBJ *o = View(mode, 800, 480, scale, angle, pitch);
                    ASSERT_NE(o, nullptr);
                    Watch w;
                    w.o = o;
                    maplabel_SetTrace(&Watch::Cb, &w);
                    map_BeginPreDrawMap(o, 0, 0);
                    w.list.clear();
                    w.decisions.clear();
                    w.faults.clear();
                    void *none = nullptr;
                    map_GetAreaObject(o, &none);
                    map_GetLineObject(o, &none);
                    tagGPOINTOBJ *names = nullptr;
                    tagGPOINTOBJ *pts = nullptr;
                    const int32_t nNames = map_GetRoadNameObject(o, &names);
                    const int32_t nPoints = map_GetPointObject(o, &pts);
                    maplabel_SetTrace(nullptr, nullptr);
                    CheckFrame(o, w, t);
                    // The lists: road names, then the points, as placed.
                    EXPECT_EQ(nNames + nPoints, o->stLabels.nCount);
                    for (int32_t i = 0; i < nNames; ++i) {
                        EXPECT_NE(names[i].u8LabelKind & GMAP_LABEL_ROAD_BIT, 0);
                    }
                    for (int32_t i = 0; i < nPoints; ++i) {
                        EXPECT_EQ(pts[i].u8LabelKind & GMAP_LABEL_ROAD_BIT, 0);
                    }
                    map_EndPreDrawMap(o);
                    Release(o);
                }
            }
        }
    }
    std::printf("labels: %lld frames, %lld placed (%lld road-name characters, %lld points), %lld refused, %lld evicted, "
                "%lld texts dropped\n",
                static_cast<long long>(t.frames), static_cast<long long>(t.placed), static_cast<long long>(t.roadChars),
                static_cast<long long>(t.pois), static_cast<long long>(t.refused), static_cast<long long>(t.evicted),
                static_cast<long long>(t.dropped));
    // The sweep is not empty: labels of both sorts, and decisions of each kind.
    EXPECT_GT(t.roadChars, 100);
    EXPECT_GT(t.pois, 100);
    EXPECT_GT(t.refused, 10);
    EXPECT_GT(t.dropped, 0);
}

// The drawing flags on the city: no road names on normal roads (virtual
// lines only), icons or texts only for the control POIs (the station and
// transport marks), no POIs at all.
TEST_F(LabelTest, DrawingFlagsOnTheCity)
{
    const std::set<int32_t> control = {190101, 190102, 190103, 190104, 190105, 190106, 190108, 190110, 190201, 190202};
    struct Case {
        const char *what;
        int32_t flags;
    };
    for (const Case c : {Case{"icons of control POIs only", 0x08}, Case{"no road names", 0x04},
                         Case{"texts of control POIs only", 0x10}, Case{"no POIs", 0x20}}) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(map_SetParam(GMAP_PARAM_POI_FLAGS, c.flags), 0);
        tagGMAPOBJ *o = View(0, 800, 480, 200.0f, 0.0f, 90.0f);
        ASSERT_NE(o, nullptr);
        // Road names placed at any moment of the frame (strong POIs evict
        // many of them later).
        int32_t roads = 0;
        maplabel_SetTrace(
            [](void *ctx, int32_t event, const tagGPOINTTEXT *l, int32_t, int32_t) {
                if (event == GMAP_TRACE_PLACED && RoadLabel(*l) && l->nItemIndex != -1) ++*static_cast<int32_t *>(ctx);
            },
            &roads);
        Frame(o);
        maplabel_SetTrace(nullptr, nullptr);
        int32_t pois = 0;
        int32_t others = 0;
        for (int32_t i = 0; i < o->stLabels.nCount; ++i) {
            const tagGPOINTTEXT &l = o->stLabels.astLabels[i];
            if (RoadLabel(l)) {
                continue;
            }
            ++pois;
            const bool isControl = control.count(l.nType) == 1;
            others += isControl ? 0 : 1;
            if (c.flags == 0x08 && !isControl) {
                EXPECT_EQ(l.s16IconW, 0) << l.nType;
                EXPECT_EQ(l.u8LabelKind, GMAP_LABEL_TEXT_ONLY) << l.nType;
            }
            if (c.flags == 0x10 && !isControl) {
                EXPECT_EQ(l.nTextLen, 0) << l.nType;
            }
        }
        EXPECT_EQ(roads == 0, c.flags == 0x04);
        EXPECT_EQ(pois == 0, c.flags == 0x20);
        if (c.flags == 0x08 || c.flags == 0x10) {
            EXPECT_GT(others, 0);
        }
        Release(o);
    }
}

// At scale value 99,998 every offered label is placed, forced.
TEST_F(LabelTest, CityFrameAtTheForcedScale)
{
    tagGMAPOBJ *o = View(0, 800, 480, 99998.0f, 0.0f, 90.0f);
    ASSERT_NE(o, nullptr);
    Frame(o);
    for (int32_t i = 0; i < o->stLabels.nCount; ++i) {
        EXPECT_EQ(o->stLabels.astLabels[i].s16Forced, 1) << i;
    }
}


// ---- The label buffer and the zoom replay --------------------------------------------------------

tagGLABELBUF *Buf(tagGMAPOBJ *o) { return static_cast<tagGLABELBUF *>(o->pPoiCache); }

// The label buffer through the frames of a view: kept (14) and swapped
// while a flat view stays, reset by any change of angle, scale or label
// settings, idle in tilted views and in views of type 4 and above; label
// mode 1 leaves the labels of a zoom step alone.
TEST_F(LabelTest, LabelBufferAcrossFrames)
{
    tagGMAPOBJ *o = View(0, 800, 480, 100.0f, 0.0f, 90.0f);
    ASSERT_NE(o, nullptr);
    tagGLABELBUF *b = Buf(o);
    ASSERT_NE(b, nullptr);
    Frame(o);
    EXPECT_EQ(b->nState, GMAP_LABELBUF_KEEP);
    EXPECT_EQ(b->pCurrent, &b->stA);
    EXPECT_EQ(b->pPrevious, &b->stB);
    const int32_t saved = b->stA.nCount;
    EXPECT_GT(saved, 0) << "road names of roads wholly in view are kept for the next frame";
    // The next frame swaps: the kept names are the previous frame's.
    Frame(o);
    EXPECT_EQ(b->nState, GMAP_LABELBUF_KEEP);
    EXPECT_EQ(b->pCurrent, &b->stB);
    EXPECT_EQ(b->pPrevious, &b->stA);
    EXPECT_EQ(b->stA.nCount, saved);

    struct Case {
        const char *what;
        void (*change)(tagGMAPOBJ *);
        int32_t state;
    };
    const Case cases[] = {
        {"a rotation", [](tagGMAPOBJ *m) { pub_RotateMap(m, 10.0f); }, GMAP_LABELBUF_KEEP},
        {"a scale", [](tagGMAPOBJ *m) { float u = 0; pub_GetMapScale(200.0f, &u); pub_SclaleMap(m, u); }, GMAP_LABELBUF_KEEP},
        {"the drawing flags", [](tagGMAPOBJ *) { map_SetParam(GMAP_PARAM_POI_FLAGS, 2); }, GMAP_LABELBUF_KEEP},
        {"the spacing", [](tagGMAPOBJ *) { map_SetParam(GMAP_PARAM_LABEL_DENSITY, 1); }, GMAP_LABELBUF_KEEP},
        {"a tilt", [](tagGMAPOBJ *m) { pub_PitchMap(m, 45.0f); }, GMAP_LABELBUF_IDLE},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Frame(o);
        ASSERT_EQ(b->nState, GMAP_LABELBUF_KEEP);
        c.change(o);
        map_BeginPreDrawMap(o, 0, 0);
        EXPECT_EQ(b->nState, c.state);
        if (c.state == GMAP_LABELBUF_KEEP) {
            // A fresh buffer: nothing of the earlier frames is kept.
            EXPECT_EQ(b->pCurrent, &b->stA);
            EXPECT_EQ(b->stA.nCount, 0);
            EXPECT_EQ(b->stB.nCount, 0);
            EXPECT_EQ(b->astPrevSlots[0].nRecords + b->astPrevSlots[GMAP_ROAD_SLOTS - 1].nRecords, 0);
        }
        map_EndPreDrawMap(o);
    }
    // Mode 1 in a zoom state: the buffer and the placed labels stay.
    pub_PitchMap(o, 90.0f);
    Frame(o);
    b->nState = GMAP_LABELBUF_ZOOM_IN;
    const int32_t labels = o->stLabels.nCount;
    ASSERT_GT(labels, 0);
    map_BeginPreDrawMap(o, 1, 0);
    EXPECT_EQ(b->nState, GMAP_LABELBUF_ZOOM_IN);
    EXPECT_EQ(g_pstMapParams->cZoomLabelsInUse, 1);
    EXPECT_EQ(o->stLabels.nCount, labels);
    map_EndPreDrawMap(o);
    // Mode 1 out of a zoom state is a normal frame.
    b->nState = GMAP_LABELBUF_KEEP;
    map_BeginPreDrawMap(o, 1, 0);
    EXPECT_EQ(g_pstMapParams->cZoomLabelsInUse, 0);
    EXPECT_EQ(o->stLabels.nCount, 0);
    map_EndPreDrawMap(o);

    // A view of type 4 keeps nothing.
    tagGMAPOBJ *v = View(0, 400, 300, 100.0f, 0.0f, 90.0f, kCentreX, kCentreY, 4);
    ASSERT_NE(v, nullptr);
    if (Buf(v) != nullptr) {
        Frame(v);
        EXPECT_EQ(Buf(v)->nState, GMAP_LABELBUF_IDLE);
    }
}

// Road names of a flat view come back from the previous frame: a road
// slot's saved labels are placed again where they were saved (moved here
// by hand to tell them from a new layout), and saved again for the next
// frame; after a pan they keep their map points.
TEST_F(LabelTest, FlatFramesReuseTheSavedRoadNames)
{
    ASSERT_EQ(map_SetParam(GMAP_PARAM_POI_FLAGS, 0x20), 0);  // no POIs: the names stay
    tagGMAPOBJ *o = View(0, 800, 480, 100.0f, 0.0f, 90.0f);
    ASSERT_NE(o, nullptr);
    tagGLABELBUF *b = Buf(o);
    ASSERT_NE(b, nullptr);
    Frame(o);
    ASSERT_EQ(b->nState, GMAP_LABELBUF_KEEP);
    // A slot with labels, and its records moved by 30 map units east.
    int32_t slot = -1;
    for (int32_t k = 0; k < GMAP_ROAD_SLOTS && slot < 0; ++k) {
        if (b->u.astSlots[k].nRecords > 1) slot = k;
    }
    ASSERT_GE(slot, 0);
    const tagGLABELSLOT saved = b->u.astSlots[slot];
    std::set<std::pair<int32_t, int32_t>> moved;
    for (int32_t i = saved.nFirst; i < saved.nFirst + saved.nRecords; ++i) {
        b->pCurrent->astLabels[i].stPlaced.x += 30;
        moved.insert({b->pCurrent->astLabels[i].stPlaced.x, b->pCurrent->astLabels[i].stPlaced.y});
    }
    Frame(o);
    std::set<std::pair<int32_t, int32_t>> shown;
    for (int32_t i = 0; i < o->stLabels.nCount; ++i) {
        shown.insert({o->stLabels.astLabels[i].stPos.x, o->stLabels.astLabels[i].stPos.y});
    }
    for (const auto &p : moved) EXPECT_EQ(shown.count(p), 1u) << p.first << "," << p.second;
    // Saved again in the new frame's slot.
    EXPECT_EQ(std::memcmp(&b->u.astSlots[slot].stRoad, &saved.stRoad, sizeof(saved.stRoad)), 0);
    EXPECT_EQ(b->u.astSlots[slot].nRecords, saved.nRecords);

    // A pan of 12 pixels: most names keep their map points.
    std::set<std::pair<int32_t, int32_t>> before;
    for (int32_t i = 0; i < o->stLabels.nCount; ++i) {
        if ((o->stLabels.astLabels[i].u8LabelKind & GMAP_LABEL_ROAD_BIT) != 0) {
            before.insert({o->stLabels.astLabels[i].stPos.x, o->stLabels.astLabels[i].stPos.y});
        }
    }
    pub_MoveMap(o, o->nCenterX + static_cast<int32_t>(12 * o->fScaleX), o->nCenterY);
    Frame(o);
    EXPECT_EQ(b->nState, GMAP_LABELBUF_KEEP);
    size_t kept = 0;
    for (int32_t i = 0; i < o->stLabels.nCount; ++i) {
        kept += before.count({o->stLabels.astLabels[i].stPos.x, o->stLabels.astLabels[i].stPos.y});
    }
    EXPECT_GT(2 * kept, before.size()) << kept << " of " << before.size();
}

// Saving placed labels: one-character labels are turned free of the map
// angle, longer texts are copied into the text area until it would fill.
TEST_F(LabelTest, ZoomSaveTurnsCharactersAndBoundsTheTextArea)
{
    tagGMAPOBJ *o = Flat(100.0f, 37.0f);
    ASSERT_NE(o, nullptr);
    tagGLABELBUF *b = Buf(o);
    ASSERT_NE(b, nullptr);
    std::memset(&b->u.stZoom, 0, sizeof(b->u.stZoom));
    std::vector<GCHAR> long63(63, 'a');
    long63.push_back(0);
    tagGLABELLIST &list = o->stLabels;
    list.nCount = 300;
    for (int32_t i = 0; i < list.nCount; ++i) {
        tagGPOINTTEXT &l = list.astLabels[i];
        l = {};
        l.nType = i;
        l.stPlaced = {1000 + i, 2000, 0};
        if (i == 0) {
            l.nTextLen = 1;
            l.aszInline[0] = 'Q';
            l.s16Angle = 10;
        } else {
            l.nTextLen = 63;
            l.pText = long63.data();
        }
    }
    int32_t count = -1;
    ASSERT_EQ(map2d_ZoomPoiSave(o, &b->stB, &count), 0);
    // 63 units take (63 x 2 + 5) & ~3 = 128 bytes; the 250th text would
    // bring the area to 32,000 bytes.
    EXPECT_EQ(count, 1 + 249);
    EXPECT_EQ(b->stB.nCount, count);
    EXPECT_EQ(b->u.stZoom.nTextUsed, 249 * 128);
    EXPECT_EQ(b->stB.astLabels[0].s16Angle, 10 + 360 - 37);
    EXPECT_EQ(maplabel_Text(&b->stB.astLabels[0])[0], 'Q');
    for (int32_t i = 1; i < count; ++i) {
        const GCHAR *t = maplabel_Text(&b->stB.astLabels[i]);
        const auto *area = reinterpret_cast<const GCHAR *>(b->u.stZoom.aucText);
        ASSERT_TRUE(t >= area && t + 63 <= area + GMAP_ZOOM_TEXT_BYTES / 2) << i;
        EXPECT_EQ(std::memcmp(t, long63.data(), 63 * sizeof(GCHAR)), 0);
        EXPECT_EQ(t[63], 0);
    }
}

// Duplicates between the two label sets of a zoom step.
TEST_F(LabelTest, ZoomDuplicatesAreRemoved)
{
    tagGMAPOBJ *o = Flat();
    ASSERT_NE(o, nullptr);
    tagGLABELBUF *b = Buf(o);
    ASSERT_NE(b, nullptr);
    static const GCHAR kA[] = {'A', 'b', 'c', 0};
    static const GCHAR kB[] = {'X', 'y', 'z', 0};
    static const GCHAR kOne[] = {'Q', 0};
    auto label = [](int32_t x, int32_t y, const GCHAR *text, int32_t len, bool road) {
        tagGPOINTTEXT l{};
        l.stPlaced = {x, y, 0};
        l.nTextLen = len;
        if (len == 1) {
            l.aszInline[0] = text[0];
        } else {
            l.pText = text;
        }
        l.u8LabelKind = road ? GMAP_LABEL_ROAD_CHAR : GMAP_LABEL_POI_ICON;
        return l;
    };
    struct Case {
        const char *what;
        tagGPOINTTEXT compared;
        tagGPOINTTEXT other;
        bool kept;
    };
    const Case cases[] = {
        {"same place, longer texts", label(10, 20, kA, 3, false), label(10, 20, kB, 3, false), false},
        {"same place, one a single character", label(10, 20, kOne, 1, false), label(10, 20, kB, 3, false), true},
        {"same text elsewhere", label(10, 20, kA, 3, false), label(30, 40, kA, 3, false), false},
        {"a road name with the same text elsewhere", label(10, 20, kA, 3, true), label(30, 40, kA, 3, true), true},
        {"other text, other place", label(10, 20, kA, 3, false), label(30, 40, kB, 3, false), true},
        {"no placed position", label(0, 20, kA, 3, false), label(30, 40, kB, 3, false), false},
    };
    for (const int32_t state : {GMAP_LABELBUF_ZOOM_IN, GMAP_LABELBUF_ZOOM_OUT}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(c.what);
            SCOPED_TRACE(state);
            b->nState = state;
            // Zoom-in steps compare the new labels (A) with the old (B), zoom-out steps the reverse.
            tagGLABELARRAY &cmp = state == GMAP_LABELBUF_ZOOM_OUT ? b->stB : b->stA;
            tagGLABELARRAY &oth = state == GMAP_LABELBUF_ZOOM_OUT ? b->stA : b->stB;
            cmp.nCount = 2;
            cmp.astLabels[0] = c.compared;
            cmp.astLabels[1] = label(500, 600, kB, 1, false);
            oth.nCount = 1;
            oth.astLabels[0] = c.other;
            map2d_DelSamePoi(o);
            ASSERT_EQ(cmp.nCount, c.kept ? 2 : 1);
            EXPECT_EQ(cmp.astLabels[cmp.nCount - 1].stPlaced.x, 500);
            EXPECT_EQ(oth.nCount, 1);
        }
    }
}

// The point list from the label buffer is the last run of point labels:
// empty when the list ends with a road name.
TEST_F(LabelTest, PointListFromTheBufferIsTheLastRunOfPoints)
{
    tagGMAPOBJ *o = Flat();
    ASSERT_NE(o, nullptr);
    tagGLABELLIST &list = o->stLabels;
    const uint8_t kinds[] = {GMAP_LABEL_ROAD_CHAR, GMAP_LABEL_POI_ICON, GMAP_LABEL_ROAD_CHAR};
    list.nCount = 3;
    for (int32_t i = 0; i < 3; ++i) {
        list.astLabels[i] = {};
        list.astLabels[i].u8LabelKind = kinds[i];
        list.astLabels[i].nType = i;
    }
    tagGMAPLIST out{};
    EXPECT_EQ(map2d_GetPointObjInBuf(&out, 1, o), 0);
    list.astLabels[2].u8LabelKind = GMAP_LABEL_TEXT_ONLY;
    ASSERT_EQ(map2d_GetPointObjInBuf(&out, 1, o), 2);
    EXPECT_EQ(static_cast<tagGPOINTOBJ *>(out.pItems)[0].nType, 1);
}

// A zoom step to the same integer scale value saves only the old labels.
TEST_F(LabelTest, ZoomToTheSameScaleSavesOnlyTheOldLabels)
{
    tagGMAPOBJ *o = View(0, 800, 480, 100.0f, 0.0f, 90.0f);
    ASSERT_NE(o, nullptr);
    Frame(o);
    tagGLABELBUF *b = Buf(o);
    ASSERT_EQ(map_ZoomPreDraw(o, o->fScaleX * 1.000001f), 0);
    EXPECT_EQ(b->nState, GMAP_LABELBUF_IDLE);
    EXPECT_GT(b->stB.nCount, 0);
    EXPECT_EQ(b->stA.nCount, 0);
    EXPECT_EQ(b->u.stZoom.nOldScale, b->u.stZoom.nNewScale);
}

// With a zoom mode set, the frames of a zoom step place labels with the
// scale value of the step's start (zoom-out steps in rounded bands) and the
// scale class of its end.
TEST_F(LabelTest, ZoomModeFramesUseTheStartScale)
{
    struct Case {
        int32_t zoomMode;
        float from;
        float to;
        int32_t labelScale;
    };
    const Case cases[] = {
        {1, 200, 100, 200}, {1, 500, 1000, 1000}, {2, 5000, 10000, 10000}, {1, 1000, 2000, 1000}, {0, 200, 100, 100},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.zoomMode << " " << c.from << " -> " << c.to);
        ASSERT_EQ(map_SetParam(GMAP_PARAM_ZOOM_MODE, c.zoomMode), 0);
        tagGMAPOBJ *o = View(0, 800, 480, c.from, 0.0f, 90.0f);
        ASSERT_NE(o, nullptr);
        Frame(o);
        float units = 0.0f;
        ASSERT_EQ(pub_GetMapScale(c.to, &units), 0);
        ASSERT_EQ(map_ZoomPreDraw(o, units), 0);
        ASSERT_EQ(map_BeginPreDrawMap(o, 1, 0), o);
        EXPECT_EQ(o->stModule.nLabelScale, c.labelScale);
        EXPECT_EQ(o->stModule.nScaleClass, map2ddata_GetScaleClass(static_cast<int32_t>(c.to)));
        map_EndPreDrawMap(o);
        Release(o);
    }
}

// A label of a saved array (which array, index) at the replayed label's place.
struct Source {
    int32_t array = -1;
    int32_t index = -1;
};

Source FindSaved(const tagGLABELBUF &b, const tagGPOINTTEXT &l)
{
    const tagGLABELARRAY *arrays[2] = {&b.stA, &b.stB};
    for (int32_t a = 0; a < 2; ++a) {
        for (int32_t i = 0; i < arrays[a]->nCount; ++i) {
            const tagGPOINTTEXT &s = arrays[a]->astLabels[i];
            if (s.nType == l.nType && s.stPlaced.x == l.stPlaced.x && s.stPlaced.y == l.stPlaced.y &&
                s.u8LabelKind == l.u8LabelKind && (l.nTextLen == 0 || (s.nTextLen == l.nTextLen &&
                std::memcmp(maplabel_Text(&s), maplabel_Text(&l), sizeof(GCHAR) * static_cast<size_t>(l.nTextLen)) == 0))) {
                return {a, i};
            }
        }
    }
    return {};
}

// Zoom steps between neighbouring levels of the map view's level table:
// the frames of the animation (label mode 1) show the saved labels, each
// once, and the same labels frame after frame.
TEST_F(LabelTest, ZoomReplayShowsTheSavedLabels)
{
    struct Step {
        float from;
        float to;
        float angle;
    };
    const Step steps[] = {{200, 100, 0}, {100, 200, 0}, {500, 1000, 37}, {1000, 500, 0}, {2000, 1000, 0},
                          {50, 25, 37},  {25, 50, 0},   {5000, 2000, 0}};
    for (const Step &s : steps) {
        SCOPED_TRACE(testing::Message() << s.from << " -> " << s.to << " rotation " << s.angle);
        tagGMAPOBJ *o = View(0, 800, 480, s.from, s.angle, 90.0f);
        ASSERT_NE(o, nullptr);
        tagGLABELBUF *b = Buf(o);
        ASSERT_NE(b, nullptr);
        Frame(o);
        float units = 0.0f;
        ASSERT_EQ(pub_GetMapScale(s.to, &units), 0);
        ASSERT_EQ(map_ZoomPreDraw(o, units), 0);
        const int32_t state = s.to < s.from ? GMAP_LABELBUF_ZOOM_IN : GMAP_LABELBUF_ZOOM_OUT;
        ASSERT_EQ(b->nState, state);
        EXPECT_EQ(b->u.stZoom.nOldScale, static_cast<int32_t>(s.from));
        EXPECT_EQ(b->u.stZoom.nNewScale, static_cast<int32_t>(s.to));
        EXPECT_GT(b->stA.nCount + b->stB.nCount, 0);
        // No label is saved twice across the two sets.
        const tagGLABELARRAY &cmp = state == GMAP_LABELBUF_ZOOM_OUT ? b->stB : b->stA;
        const tagGLABELARRAY &oth = state == GMAP_LABELBUF_ZOOM_OUT ? b->stA : b->stB;
        for (int32_t i = 0; i < cmp.nCount; ++i) {
            const tagGPOINTTEXT &x = cmp.astLabels[i];
            EXPECT_TRUE(x.stPlaced.x != 0 && x.stPlaced.y != 0);
            for (int32_t j = 0; j < oth.nCount; ++j) {
                const tagGPOINTTEXT &y = oth.astLabels[j];
                EXPECT_FALSE(x.stPlaced.x == y.stPlaced.x && x.stPlaced.y == y.stPlaced.y && x.nTextLen != 1 &&
                             y.nTextLen != 1)
                    << i << " " << j;
            }
        }
        std::vector<std::vector<int32_t>> shown;
        for (int32_t frame = 0; frame < 3; ++frame) {
            SCOPED_TRACE(frame);
            ASSERT_EQ(map_BeginPreDrawMap(o, 1, 40 * frame), o);
            void *none = nullptr;
            map_GetAreaObject(o, &none);
            map_GetLineObject(o, &none);
            tagGPOINTOBJ *names = nullptr;
            tagGPOINTOBJ *pts = nullptr;
            const int32_t nNames = map_GetRoadNameObject(o, &names);
            const int32_t nPoints = map_GetPointObject(o, &pts);
            EXPECT_EQ(b->nState, state);
            const int32_t n = o->stLabels.nCount;
            EXPECT_GT(n, 0);
            EXPECT_EQ(nNames + nPoints, n);
            std::vector<int32_t> ids;
            std::set<std::pair<int32_t, int32_t>> places;
            std::map<std::u16string, int32_t> textArray;  // point texts -> the array they came from
            for (int32_t i = 0; i < n; ++i) {
                const tagGPOINTTEXT &l = o->stLabels.astLabels[i];
                const Source src = FindSaved(*b, l);
                ASSERT_GE(src.array, 0) << "label " << i << " of type " << l.nType << " was not saved";
                ids.push_back(src.array * 1000 + src.index);
                if (l.nTextLen > 1) {
                    EXPECT_TRUE(places.insert({l.stPlaced.x, l.stPlaced.y}).second) << "two labels at one place: " << i;
                }
                if (!RoadLabel(l) && l.nTextLen > 0) {
                    const std::u16string t(reinterpret_cast<const char16_t *>(maplabel_Text(&l)),
                                           static_cast<size_t>(l.nTextLen));
                    const auto [it, fresh] = textArray.insert({t, src.array});
                    EXPECT_TRUE(fresh || it->second == src.array) << "a point text shown from both sets: " << i;
                }
            }
            // The replayed labels keep apart too, unless forced.
            for (int32_t j = 0; j < n; ++j) {
                const tagGPOINTTEXT &x = o->stLabels.astLabels[j];
                for (int32_t i = 0; i < j; ++i) {
                    const tagGPOINTTEXT &y = o->stLabels.astLabels[i];
                    if (x.s16Forced != 0 || y.s16Forced != 0 || (i >= x.s16GroupFirst && i <= x.s16GroupLast)) continue;
                    EXPECT_FALSE(Collide(x, y)) << "replayed labels " << i << " and " << j << " overlap";
                }
            }
            shown.push_back(ids);
            map_EndPreDrawMap(o);
        }
        EXPECT_EQ(shown[0], shown[1]);
        EXPECT_EQ(shown[1], shown[2]);
        // Label mode 0 ends the replay: the scale changed, the buffer starts anew.
        Frame(o);
        EXPECT_EQ(b->nState, GMAP_LABELBUF_KEEP);
        Release(o);
    }
}


// ---- scene-dump --items and --png ---------------------------------------------------------------

std::string RunSceneDump(const std::string &args, int *status)
{
    const std::string cmd = std::string(SCENE_DUMP_EXE) + " " + args + " 2>&1";
    FILE *p = popen(cmd.c_str(), "r");
    std::string out;
    if (p == nullptr) {
        *status = -1;
        return out;
    }
    char buf[4096];
    size_t got = 0;
    while ((got = std::fread(buf, 1, sizeof(buf), p)) > 0) out.append(buf, got);
    *status = pclose(p);
    return out;
}

// One line per placed label, names in UTF-8 as the POI file has them, and
// a PNG of the view with the label rectangles.
TEST_F(LabelTest, SceneDumpPrintsAndDrawsTheLabels)
{
    std::ifstream in(NAVI_POI_FILE);
    ASSERT_TRUE(in.good());
    const nlohmann::json doc = nlohmann::json::parse(in);
    std::set<std::string> names;
    for (const auto &f : doc["features"]) names.insert(f["properties"]["name"].get<std::string>());

    const std::string png = testing::TempDir() + "labels-scene.png";
    std::remove(png.c_str());
    int status = 0;
    const std::string out = RunSceneDump(std::string("--data ") + NAVI_POI_CITY_DATA +
                                    " --center 11.9615,57.7006 --scale 100 --rotation 37 --items --png " + png,
                                &status);
    ASSERT_EQ(status, 0) << out;
    int32_t listed = 0;
    int32_t roadChars = 0;
    int32_t pois = 0;
    int32_t named = 0;
    char line[1024];
    size_t at = 0;
    while (at < out.size()) {
        const size_t end = std::min(out.find('\n', at), out.size());
        const std::string l = out.substr(at, end - at);
        at = end + 1;
        int32_t a = 0;
        int32_t b = 0;
        if (std::sscanf(l.c_str(), "list names %d %d", &a, &b) == 2 || std::sscanf(l.c_str(), "list points %d %d", &a, &b) == 2) {
            listed += b;
        }
        int kind = 0, type = 0, priority = 0, forced = 0;
        float r[8] = {};
        if (std::sscanf(l.c_str(), "label %d %d %d %d %f,%f,%f,%f %f,%f,%f,%f", &kind, &type, &priority, &forced, &r[0],
                        &r[1], &r[2], &r[3], &r[4], &r[5], &r[6], &r[7]) != 12) {
            continue;
        }
        std::snprintf(line, sizeof(line), "%s", l.c_str());
        const size_t q = l.find('"');
        ASSERT_NE(q, std::string::npos) << line;
        const std::string text = l.substr(q + 1, l.size() - q - 2);
        if ((kind & GMAP_LABEL_ROAD_BIT) != 0) {
            ++roadChars;
            EXPECT_EQ(pois, 0) << "a road name after a point: " << line;
            continue;
        }
        ++pois;
        EXPECT_EQ(priority, image_GetPriority(type)) << line;
        if (!text.empty()) {
            ++named;
            EXPECT_TRUE(names.count(text) == 1) << line;
            EXPECT_LT(r[4], r[6]) << line;
        }
        if (kind == GMAP_LABEL_POI_ICON) {
            EXPECT_NEAR(r[2] - r[0], kIconPixels, 0.01) << line;
            EXPECT_NEAR(r[3] - r[1], kIconPixels, 0.01) << line;
        }
    }
    EXPECT_EQ(roadChars + pois, listed);
    EXPECT_GT(roadChars, 0);
    EXPECT_GT(named, 3);
    // An 800 x 480 PNG.
    std::ifstream f(png, std::ios::binary);
    ASSERT_TRUE(f.good());
    uint8_t head[24] = {};
    f.read(reinterpret_cast<char *>(head), sizeof(head));
    EXPECT_EQ(head[1], 'P');
    EXPECT_EQ((head[16] << 24) | (head[17] << 16) | (head[18] << 8) | head[19], 800);
    EXPECT_EQ((head[20] << 24) | (head[21] << 16) | (head[22] << 8) | head[23], 480);
}

}  // namespace
