// The guide-post panel and the sign post over the recording graphics
// interface: the service-flag conversions, the panel's slots for one to three
// posts, its texts (names, distances, travel times, exit number), the service
// icons, the panel's arbitration with the junction zoom and the other boards,
// and the sign post's range and pictures. Guidance's records are filled here;
// its road list, time table and car position are answered by the guidance
// functions defined below, the map's sign pictures by the picture reader.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Engine/frame/config/cfg.h"
#include "Engine/frame/config/gparam.h"
#include "Engine/frame/config/gstr_language.h"
#include "Engine/guide/kernel/guide_types.h"
#include "Engine/guide/kernel/routemap.h"
#include "Engine/map/map_services.h"
#include "Engine/map/scene_services.h"
#include "Engine/map/view/mapdata.h"
#include "Engine/map/view/mappub.h"
#include "tests/fakes/fake_modules.h"
#include "tests/mapview/fake_pictures.h"
#include "tests/mapview/mapview_harness.h"
#include "Engine/map/view/theme_format.h"
#include "tools/theme/themewriter.h"
#include "Engine/map/view/mapparam.h"
#include "Engine/map/view/mapview.h"

/* ---- Guidance's road list, time table and car; the map's sign pictures ------------------- */

namespace {
// Road records handed out by guide_GetStaticRoadList. The caller gets a pointer into this vector,
// so a test must not resize it while a draw is running.
std::vector<tagVMROUTELISTREC> s_roads;
// Seconds per road record, parallel to s_roads by index. A length that differs from the road list
// is itself a test case: then no time is shown.
std::vector<int32_t> s_seconds;
tagVMCURCARINFO s_car{};
// One stored sign picture. The first three fields form its key and must all match a request before
// the bytes are handed out.
struct SignImage {
    uint32_t classWord;
    int32_t second;
    uint32_t picture;
    std::vector<uint8_t> bytes;
};
std::vector<SignImage> s_images;
// Logs requests in call order, including those that find nothing, so a test can check the keys
// that were asked for.
std::vector<tagGMAPIMAGEREQUEST> s_imageRequests;
}  // namespace

// Writes the address of the first record through list and returns the count. An empty list gives a
// null pointer and 0, which is how a test says that no road list exists.
extern "C" int32_t guide_GetStaticRoadList(void *, void *list)
{
    *static_cast<void **>(list) = s_roads.empty() ? nullptr : s_roads.data();
    return static_cast<int32_t>(s_roads.size());
}
extern "C" int32_t guide_GetTimeInfo(void *, void *times)
{
    *static_cast<void **>(times) = s_seconds.empty() ? nullptr : s_seconds.data();
    return static_cast<int32_t>(s_seconds.size());
}
// Copies the whole record, so the caller holds a snapshot and later changes to s_car do not reach
// it.
extern "C" int32_t guide_GetCurCarInfo(void *car)
{
    *static_cast<tagVMCURCARINFO *>(car) = s_car;
    return 0;
}
extern "C" int32_t map_GetImage(void *request, void *image)
{
    const auto *r = static_cast<const tagGMAPIMAGEREQUEST *>(request);
    auto *out = static_cast<tagGMAPIMAGE *>(image);
    // The result is cleared before the search, so a miss leaves a null pointer and size 0 beside
    // the -1 return.
    std::memset(out, 0, sizeof(*out));
    s_imageRequests.push_back(*r);
    for (SignImage &i : s_images) {
        // Requests of other kinds than 5 miss even when the three key words match.
        if (r->eType == 5 && i.classWord == r->unClass && i.second == r->nReserved && i.picture == r->unPicture) {
            // The bytes stay owned by s_images. Adding or removing entries while the caller still
            // uses them would leave it with a dangling pointer.
            out->pData = i.bytes.data();
            out->nSize = static_cast<int32_t>(i.bytes.size());
            return 0;
        }
    }
    return -1;
}

namespace navi::test {
namespace {

// Edges are inclusive: 100 to 499 is 400 pixels wide and 50 to 249 is 200 high, the size of the
// fake boards. Drawn rectangles end one further, at 500 and 250.
constexpr tagGRECT kPanel = {100, 50, 499, 249};
constexpr int32_t kIconW = 20;
constexpr int32_t kIconH = 10;

// Board rectangle i, relative to the panel: all distinct, 120 wide, 20 high.
tagGRECT boardRect(int32_t i) { return {i * 4 + 1, i * 3 + 11, i * 4 + 120, i * 3 + 30}; }
// The count is a parameter so that a test can register a board with too few rectangles for its
// layout.
std::vector<tagGRECT> boardRects(int32_t n)
{
    std::vector<tagGRECT> r;
    for (int32_t i = 0; i < n; ++i) {
        r.push_back(boardRect(i));
    }
    return r;
}
// The screen slot of board rectangle i (raised: top 10 pixels higher).
tagGRECT slotOf(int32_t i, bool raised = false)
{
    // Board rectangles are relative to the panel, so its origin is added. Slot 4 is {17, 23, 136,
    // 42} on the board and {117, 73, 236, 92} on screen. Raised, its top becomes 63 while the
    // bottom stays, which lifts the vertical centre from 82.5 to 77.5.
    const tagGRECT e = boardRect(i);
    return {e.left + kPanel.left, e.top + kPanel.top - (raised ? 10 : 0), e.right + kPanel.left,
            e.bottom + kPanel.top};
}

// The harness's text metric, one unit at a time: 8 for ASCII letters, else 4.
int32_t widthOf(const std::u16string &s)
{
    int32_t w = 0;
    for (char16_t c : s) {
        // The range from A to z also takes in the six punctuation marks between the two alphabets.
        // Digits, the dot and the slash count 4, so "7.50km" is 4 * 4 + 2 * 8 = 32 wide.
        w += (c >= u'A' && c <= u'z') ? 8 : 4;
    }
    return w;
}

// Font sizes of the panel's palette items 148-157 that name them: item - 140
// (byte 0, Chinese), item - 120 (byte 1, English), at every level.
int32_t font(int32_t item, int32_t byte) { return item - (byte == 0 ? 140 : 120); }

// The theme writer's files, with a row of its own for each of items 148-157.
bool writePanelThemes(const std::string &root)
{
    namespace tw = navi::themewriter;
    namespace tf = navi::theme;
    // Both theme files get the same rows, so the expected font sizes hold whichever of the two is
    // loaded.
    for (bool gl : {false, true}) {
        tw::FileImage file = tw::buildThemes({true, gl});
        for (tw::SetImage &set : file.sets) {
            for (int32_t item = 148; item <= 157; ++item) {
                // Taken before the resize, the count of existing rows is the index of the row
                // about to be appended. Rows already there stay untouched, since other items may
                // share them.
                const size_t row = set.widths.size() / tf::kWidthRowBytes;
                set.widths.resize(set.widths.size() + tf::kWidthRowBytes, 0);
                set.colours.resize(set.colours.size() + tf::kColourRowBytes, 0);
                for (int32_t level = 0; level < tf::kLevels; ++level) {
                    for (int32_t byte = 0; byte < 2; ++byte) {
                        // The value encodes both item and byte, so a text drawn with the wrong
                        // style shows up in its font height: item 148 gives 8 for byte 0 and 28
                        // for byte 1.
                        set.widths[static_cast<size_t>(tf::themeWidthOffset(static_cast<int64_t>(row), byte, level))] =
                            static_cast<uint8_t>(font(item, byte));
                    }
                }
                // The row index is kept once per file while rows are appended per set, so the new
                // row must get the same number in each set.
                file.rowIndex[static_cast<size_t>(tf::themeKeyPosition(item))] = static_cast<int16_t>(row);
            }
        }
        if (!tw::saveFile(root + "PathorRes/" + (gl ? "theme_gl.dat" : "theme.dat"), tw::encode(file))) {
            return false;
        }
    }
    return true;
}

// Widens unit by unit without decoding, so it suits ASCII text only.
std::u16string u(const std::string &s) { return std::u16string(s.begin(), s.end()); }

// Fixture that starts a map view in which nothing holds the panel back: route set, slot on,
// rectangle set, map following, no competing board. Tests then add pictures, fill the road and
// time tables, draw, and look up what was recorded. A test for a missing panel takes away one of
// these conditions.
class GuidePostTest : public MapViewTest {
protected:
    void SetUp() override
    {
        MapViewTest::SetUp();
        // The files must be on disk before the map view starts, or the items would not have the
        // widths that font() predicts.
        ASSERT_TRUE(writePanelThemes(root_));
        ASSERT_EQ(startMapView(), 0);
        // Shows that the written theme is the one in use: item 153, byte 1 must read 33. Otherwise
        // the font checks would fail later with no hint of the cause.
        ASSERT_EQ(MAPPALETTE_GetLineWidth(153, 1), font(153, 1));
        ASSERT_NE(g_pstViewData, nullptr);
        follow();
        // The address of a plain int serves as the route handle. TearDown withdraws it before the
        // member goes away.
        fake::setGuideRoute(&route_);
        MAPPARAM_SetVMMapParam(6, 1);
        // Language 0 selects the Simplified Chinese kind icons and byte 0 of the styles. A test
        // for English sets 1 before it draws.
        setParam(G_SYS_LANGUAGE, 0);
        setRect(G_HRECT_GUIDEPOST, kPanel.left, kPanel.top, kPanel.right, kPanel.bottom);
        setRect(G_HRECT_SIGNPOST, 600, 40, 799, 139);
        // These tables have static storage and outlive a test, so leftovers from the previous one
        // are cleared here.
        s_roads.clear();
        s_seconds.clear();
        s_car = {};
        s_images.clear();
        s_imageRequests.clear();
        // Each of these frame flags can hold back the panel, the sign post or both, so a test
        // starts with them clear and sets the one it is about.
        g_pstViewData->stFrame.bZoomShown = 0;
        g_pstViewData->stFrame.bZoomVisible = 0;
        g_pstViewData->stFrame.bSignPostDrawn = 0;
        g_pstViewData->stFrame.bBoardPicDrawn = 0;
    }
    // The map follows: the view's centre is where the hand left it.
    static void follow()
    {
        // Following means that the view's adjust point equals the main object's centre, so the
        // centre is read from the fake scene, not written as a constant.
        const SceneObject &main = SceneFake::get().objects[MAPDATA_GetMainObject()];
        g_pstViewData->stAdjustPoint = {main.centerX, main.centerY};
    }
    // This works as long as the fake scene's main object is not itself centred at (1000, 2000).
    static void moveAway() { g_pstViewData->stAdjustPoint = {1000, 2000}; }
    void TearDown() override
    {
        fake::setGuideRoute(nullptr);
        MapViewTest::TearDown();
    }

    // Boards with n rectangles for all six board pictures, kind icons, plate
    // and service icons.
    void addPictures(int32_t kind1Rects = 18, int32_t otherRects = 14)
    {
        // Here i is the number of posts less one. The first three boards serve a nearest post of
        // kind 1, the other three the remaining kinds: one post of kind 2 uses 0x0A010004, two
        // posts with a nearest of kind 4 use 0x0A010005. Fourteen rectangles are just enough for
        // slot 13, the highest index checked on those boards.
        for (int32_t i = 0; i < 3; ++i) {
            pictures_.add(0x0A010001 + i, 400, 200, boardRects(kind1Rects));
            pictures_.add(0x0A010004 + i, 400, 200, boardRects(otherRects));
        }
        pictures_.add(0x0A010007, 40, 16);
        for (int32_t id = 0x0A020001; id <= 0x0A02000C; ++id) {
            pictures_.add(id, 24, 24);
        }
        // Seventeen ids, one for each service index.
        for (int32_t id = 0x0A030010; id <= 0x0A030020; ++id) {
            pictures_.add(id, kIconW, kIconH);
        }
    }

    // Builds one record that borrows its texts: the strings must live until the draw is over. A
    // null text means that the post has no such name or exit.
    tagVMGUIDEPOST post(int32_t kind, int32_t distance, const char16_t *t1 = nullptr, const char16_t *t2 = nullptr,
                        const char16_t *t3 = nullptr, const char16_t *exit = nullptr, uint32_t flags = 0)
    {
        tagVMGUIDEPOST p;
        // Clears the fields that are not set below, so no stray stack bytes reach the drawer.
        std::memset(&p, 0, sizeof(p));
        p.nDistance = distance;
        p.nType = kind;
        p.unValue = flags;
        p.pszExit = reinterpret_cast<const GCHAR *>(exit);
        p.astName[0].pszText = reinterpret_cast<const GCHAR *>(t1);
        p.astName[1].pszText = reinterpret_cast<const GCHAR *>(t2);
        p.astName[2].pszText = reinterpret_cast<const GCHAR *>(t3);
        return p;
    }

    // The order in the vector decides which post is nearest: the first is, whatever the distances
    // say. The vector is taken by value because the drawer wants a pointer to records it may write
    // to.
    void draw(std::vector<tagVMGUIDEPOST> posts)
    {
        MAPGUD_DrawGuidePost(nullptr, posts.data(), static_cast<int32_t>(posts.size()));
    }

    // Returns the first drawing with this id, or null, which tests use to show that a picture was
    // not drawn. The pointer leads into the recording and should not be kept across another draw
    // or reset.
    static const DrawnBitmap *bitmapOf(int32_t id)
    {
        for (const DrawnBitmap &b : drawnBitmaps()) {
            if (b.bitmap->nID == id) {
                return &b;
            }
        }
        return nullptr;
    }
    // The first line must match in full, so a shortened name is found only by its shortened form.
    static const DrawnText *textOf(const std::u16string &s)
    {
        for (const DrawnText &t : drawnTexts()) {
            if (!t.lines.empty() && t.lines[0] == s) {
                return &t;
            }
        }
        return nullptr;
    }
    static std::vector<int32_t> bitmapIds()
    {
        std::vector<int32_t> ids;
        for (const DrawnBitmap &b : drawnBitmaps()) {
            ids.push_back(b.bitmap->nID);
        }
        return ids;
    }
    // A text left-aligned in a slot and centred vertically.
    static void expectLeftIn(const DrawnText *t, const tagGRECT &slot)
    {
        // A fatal check here ends this helper alone; the calling test carries on after it.
        ASSERT_NE(t, nullptr);
        EXPECT_FLOAT_EQ(t->x, static_cast<float>(slot.left));
        EXPECT_FLOAT_EQ(t->y, static_cast<float>(slot.top + slot.bottom) / 2.0f);
    }
    // A text centred in a slot.
    static void expectCentredIn(const DrawnText *t, const tagGRECT &slot)
    {
        ASSERT_NE(t, nullptr);
        // The left edge is worked back from the text width. For "999m" in slot 4 the width is 20
        // and the centre is (117 + 236 + 1) / 2 = 177, so x must be 167. The 1 allows for the
        // inclusive right edge; the vertical centre goes without it and is 82.5.
        const float w = static_cast<float>(widthOf(t->lines.at(0)));
        EXPECT_FLOAT_EQ(t->x + w / 2.0f, static_cast<float>(slot.left + slot.right + 1) / 2.0f);
        EXPECT_FLOAT_EQ(t->y, static_cast<float>(slot.top + slot.bottom) / 2.0f);
    }
    static void expectAt(const DrawnBitmap *b, const tagGRECT &slot)
    {
        ASSERT_NE(b, nullptr);
        // Icons are drawn once, from the slot's top left corner at their own width; the slot's
        // size does not stretch them.
        ASSERT_EQ(b->dst.size(), 1u);
        EXPECT_FLOAT_EQ(b->dst[0].left, static_cast<float>(slot.left));
        EXPECT_FLOAT_EQ(b->dst[0].top, static_cast<float>(slot.top));
        EXPECT_FLOAT_EQ(b->dst[0].right - b->dst[0].left, static_cast<float>(b->bitmap->nWidth));
    }

    // Its value is never read in these tests; its address alone marks that a route exists.
    int route_ = 0;
    FakePictures pictures_;
};

/* ---- Service-flag conversions -------------------------------------------------------------- */

TEST(ServiceFlags, EveryKernelBitBecomesItsMiddleBitAndOthersChangeNothing)
{
    // Left is the kernel bit, right the middle bit it must turn into. The order is not a plain
    // shift, so each pair is written out.
    const uint32_t table[17][2] = {
        {0x00008000, 0x80000000}, {0x00010000, 0x40000000}, {0x00020000, 0x00100000}, {0x00040000, 0x00020000},
        {0x00080000, 0x08000000}, {0x00100000, 0x00800000}, {0x00200000, 0x04000000}, {0x00400000, 0x01000000},
        {0x00800000, 0x00080000}, {0x01000000, 0x00008000}, {0x02000000, 0x00010000}, {0x04000000, 0x10000000},
        {0x08000000, 0x02000000}, {0x10000000, 0x20000000}, {0x20000000, 0x00400000}, {0x40000000, 0x00200000},
        {0x80000000, 0x00040000},
    };
    uint32_t all = 0;
    for (const auto &row : table) {
        uint32_t mid = 0x1;   // bits already set stay set
        EXPECT_EQ(MAPGUD_VaeSAFlag2MidSAFlag(row[0], &mid), 0);
        EXPECT_EQ(mid, row[1] | 0x1) << std::hex << row[0];
        // The second call gathers the results in one word, where a middle bit that is missing from
        // the table would leave a gap.
        MAPGUD_VaeSAFlag2MidSAFlag(row[0], &all);
    }
    // The 17 middle bits are bits 31..15, each once.
    EXPECT_EQ(all, 0xFFFF8000u);
    // Only a word with exactly one known bit is converted. 0x4000 lies just below the lowest known
    // bit, and 0x00018000 holds two known bits at once, so a word with several services has to be
    // split before the call.
    for (uint32_t other : {0u, 0x1u, 0x4000u, 0x00018000u, 0xFFFFFFFFu}) {
        uint32_t mid = 0x5;
        MAPGUD_VaeSAFlag2MidSAFlag(other, &mid);
        EXPECT_EQ(mid, 0x5u) << std::hex << other;
    }
    // A null output is reported through the return value.
    EXPECT_NE(MAPGUD_VaeSAFlag2MidSAFlag(0x8000, nullptr), 0);
}

TEST(ServiceFlags, EveryServiceIndexHasItsPictureInBothForms)
{
    // Low byte of the picture id for each service index. Index i belongs to middle bit 31 - i, so
    // bit 20 is index 11 and its picture ends in 0x12.
    const int32_t low[17] = {0x10, 0x11, 0x1D, 0x1B, 0x14, 0x16, 0x1C, 0x17, 0x15,
                             0x1E, 0x1F, 0x12, 0x18, 0x20, 0x13, 0x1A, 0x19};
    for (int32_t i = 0; i < 17; ++i) {
        int32_t panel = 0;
        int32_t zoom = 0;
        int32_t other = 0;
        MAPGUD_MidSAFlag2PicID(i, &panel, 1);
        MAPGUD_MidSAFlag2PicID(i, &zoom, 0);
        // Form 1 alone gives panel pictures; 2 behaves like 0 and gives the zoom's.
        MAPGUD_MidSAFlag2PicID(i, &other, 2);
        EXPECT_EQ(panel, 0x0A030000 + low[i]) << i;
        EXPECT_EQ(zoom, 0x0C010000 + low[i]) << i;
        EXPECT_EQ(other, 0x0C010000 + low[i]) << i;
    }
    // An index outside 0 to 16 leaves the output as it was, so a caller must preset the id to be
    // able to tell.
    for (int32_t i : {-1, 17, 31}) {
        int32_t id = 12345;
        MAPGUD_MidSAFlag2PicID(i, &id, 1);
        EXPECT_EQ(id, 12345) << i;
    }
}

/* ---- Layouts -------------------------------------------------------------------------------- */

TEST_F(GuidePostTest, OnePostPlacesIconNamesTimeAndDistanceInItsSlots)
{
    addPictures();
    // 999 is the largest distance still written in metres.
    draw({post(2, 999, u"Alpha", u"Beta", u"Gamma")});
    // The board stretched to the panel rectangle.
    const DrawnBitmap *board = bitmapOf(0x0A010004);
    ASSERT_NE(board, nullptr);
    EXPECT_FLOAT_EQ(board->dst.at(0).left, 100.0f);
    EXPECT_FLOAT_EQ(board->dst.at(0).top, 50.0f);
    EXPECT_FLOAT_EQ(board->dst.at(0).right, 500.0f);
    EXPECT_FLOAT_EQ(board->dst.at(0).bottom, 250.0f);
    expectAt(bitmapOf(0x0A020003), slotOf(0));               // kind 2, Simplified Chinese
    expectLeftIn(textOf(u"Alpha"), slotOf(1, true));
    expectLeftIn(textOf(u"Beta/Gamma"), slotOf(2, true));
    // Without an exit the distance goes to slot 4 and slot 3 is kept for the time, which stays
    // empty here.
    expectCentredIn(textOf(u"999m"), slotOf(4));
    EXPECT_EQ(textOf(u"1min"), nullptr);                     // no road list, no time
    // Styles 0, 1, 2 of one post are items 148, 149, 150 (byte 0).
    EXPECT_EQ(textOf(u"Alpha")->attr.stText.nFontHeight, font(148, 0));
    EXPECT_EQ(textOf(u"999m")->attr.stText.nFontHeight, font(150, 0));
    EXPECT_EQ(bitmapOf(0x0A010007), nullptr);                // no exit text, no plate
    // Names: dark green, opaque, outlined in black.
    const tagGGITEXTATTR &name = textOf(u"Alpha")->attr.stText;
    // Comparing whole vectors makes a failure print all four components together.
    EXPECT_EQ((std::vector<int>{name.stTextColour.r, name.stTextColour.g, name.stTextColour.b, name.stTextColour.a}),
              (std::vector<int>{0x42, 0x4D, 0x00, 255}));
    EXPECT_EQ((std::vector<int>{name.stHaloColour.r, name.stHaloColour.g, name.stHaloColour.b, name.stHaloColour.a}),
              (std::vector<int>{0, 0, 0, 255}));
}

TEST_F(GuidePostTest, OnePostWithExitMovesTimeAndDistanceAndShowsThePlate)
{
    addPictures();
    setParam(G_SYS_LANGUAGE, 1);
    s_roads.assign(2, tagVMROUTELISTREC{});
    s_roads[1].nFromStart = 7500;
    // The car is at the start of road 0, so a post 7,500 m ahead matches the record that begins at
    // 7,500, and that record's 60 seconds become 1min.
    s_seconds = {0, 60};
    draw({post(3, 7500, u"Alpha", nullptr, nullptr, u"12")});
    expectAt(bitmapOf(0x0A020005), slotOf(0));               // kind 3, English
    // With an exit the plate takes slot 5, the time moves from slot 3 to 6 and the distance from
    // slot 4 to 7.
    expectCentredIn(textOf(u"7.50km"), slotOf(7));
    expectCentredIn(textOf(u"1min"), slotOf(6));
    const DrawnBitmap *plate = bitmapOf(0x0A010007);
    expectAt(plate, slotOf(5));
    std::u16string exit = u"12";
    // The exit number is followed by a text that depends on the language, so the expected string
    // is built from the string table. A null entry adds nothing.
    const GCHAR *suffix = GSTR_GetString(161);
    for (int32_t i = 0; suffix != nullptr && suffix[i] != 0; ++i) {
        exit.push_back(static_cast<char16_t>(suffix[i]));
    }
    const DrawnText *t = textOf(exit);
    ASSERT_NE(t, nullptr);
    // The text is centred on the plate picture, not on the slot: the plate is 40 by 16, so its
    // middle lies 20 right of and 8 below the slot's corner, at (141, 84).
    EXPECT_FLOAT_EQ(t->x + static_cast<float>(widthOf(exit)) / 2.0f, static_cast<float>(slotOf(5).left) + 20.0f);
    EXPECT_FLOAT_EQ(t->y, static_cast<float>(slotOf(5).top) + 8.0f);
    EXPECT_EQ(t->attr.stText.stTextColour.r, 0x42);
    EXPECT_EQ(t->attr.stText.stTextColour.g, 0x4D);
    EXPECT_EQ(t->attr.stText.nFontHeight, font(157, 1));             // style 15: item 157, byte 1
    // English styles use byte 1: distance style 10 is item 150.
    EXPECT_EQ(textOf(u"7.50km")->attr.stText.nFontHeight, font(150, 1));
}

TEST_F(GuidePostTest, TwoPostsFartherNameOneLineNearestTwoAndTimesRaised)
{
    addPictures();
    s_roads.resize(4);
    // A post's record is found by driven plus distance: 1,000 + 500 = 1,500 gives 3,620 s, or
    // 1h1min, and 1,000 + 12,345 = 13,345 gives 7,200 s, or 2h0min. The 100 s of record 1 must not
    // appear.
    s_seconds = {0, 100, 3620, 7200};
    s_roads[1].nFromStart = 1200;
    s_roads[2].nFromStart = 1500;   // nearest post: 500 m ahead of 1,000 m driven
    s_roads[3].nFromStart = 13345;  // farther post: 12,345 m
    s_car.nRoad = 0;
    s_car.nDriven = 1000;
    draw({post(4, 500, u"Near", u"Two", u"Three"), post(1, 12345, u"Far", u"X")});
    // A third kind of picture, such as a plate or a service icon, would raise this count.
    EXPECT_EQ(bitmapIds().size(), 3u);           // board, two kind icons
    EXPECT_NE(bitmapOf(0x0A010005), nullptr);    // two posts, the nearest not of kind 1
    // The farther post comes first in the slots although it is second in the array.
    expectAt(bitmapOf(0x0A020001), slotOf(0));
    expectAt(bitmapOf(0x0A02000A), slotOf(1));
    expectLeftIn(textOf(u"Far"), slotOf(2));
    EXPECT_EQ(textOf(u"X"), nullptr);            // the farther post has one line
    expectLeftIn(textOf(u"Near"), slotOf(3));
    expectLeftIn(textOf(u"Two/Three"), slotOf(4));
    expectCentredIn(textOf(u"1h1min"), slotOf(6, true));   // nearest: slot 9
    expectCentredIn(textOf(u"2h0min"), slotOf(5, true));   // farther: slot 8
    expectCentredIn(textOf(u"12.3km"), slotOf(7));
    expectCentredIn(textOf(u"500m"), slotOf(8));
    EXPECT_EQ(textOf(u"Far")->attr.stText.stTextColour.r, 0x42);
    EXPECT_EQ(textOf(u"Near")->attr.stText.nFontHeight, font(148, 0));   // style 3 of two posts: 148
}

TEST_F(GuidePostTest, ThreePostsFartherNamesWhiteAndOnlyTheNearestTime)
{
    addPictures();
    s_roads.resize(3);
    // Record 2 would read 1h0min. Its absence from the drawing, checked below, shows that the time
    // came from record 1.
    s_seconds = {0, 30, 3619};
    s_roads[1].nFromStart = 300;
    s_car.nRoad = 0;
    // The last post is nearer in metres than the middle one but is still laid out as the farthest,
    // which shows that the array order counts.
    draw({post(2, 300, u"Near", u"A", nullptr, u"7"), post(3, 123456, u"Mid"), post(5, 100000, u"Far")});
    // Icons farthest first; kind 5 reuses the id of the record before it (none: no icon).
    EXPECT_EQ(bitmapOf(0x0A020002) != nullptr, true);
    expectAt(bitmapOf(0x0A020002), slotOf(1));
    expectAt(bitmapOf(0x0A020003), slotOf(2));
    expectLeftIn(textOf(u"Far"), slotOf(3, true));
    expectLeftIn(textOf(u"Mid"), slotOf(4, true));
    expectLeftIn(textOf(u"Near"), slotOf(5, true));
    expectLeftIn(textOf(u"A"), slotOf(6, true));
    for (const char16_t *white : {u"Far", u"Mid"}) {
        const tagGRGBA c = textOf(white)->attr.stText.stTextColour;
        // The sum reaches 765 only when each of the three components is 255.
        EXPECT_EQ(c.r + c.g + c.b, 3 * 255) << "farther names are white";
    }
    EXPECT_EQ(textOf(u"Near")->attr.stText.stTextColour.r, 0x42);
    // With an exit: time in e[12], the nearest distance in e[13], the plate in e[11].
    expectCentredIn(textOf(u"1min"), slotOf(12));
    EXPECT_EQ(textOf(u"1h0min"), nullptr);
    expectCentredIn(textOf(u"100km"), slotOf(8));
    expectCentredIn(textOf(u"123km"), slotOf(9));
    expectCentredIn(textOf(u"300m"), slotOf(13));
    expectAt(bitmapOf(0x0A010007), slotOf(11));
    // Styles of three posts: farthest distance style 1 (156), nearest name style 4 (148).
    EXPECT_EQ(textOf(u"100km")->attr.stText.nFontHeight, font(156, 0));
    EXPECT_EQ(textOf(u"Near")->attr.stText.nFontHeight, font(148, 0));
}

/* ---- Texts ---------------------------------------------------------------------------------- */

TEST_F(GuidePostTest, DistanceTexts)
{
    addPictures();
    // From 1,000 m on, three digits are shown: two decimals below 10 km, one below 100 km and none
    // from there. A negative distance gives dots in place of a number.
    const std::pair<int32_t, const char *> cases[] = {
        {7500, "7.50km"}, {12345, "12.3km"}, {123456, "123km"}, {999, "999m"}, {0, "0m"},
        {1000, "1.00km"}, {100000, "100km"}, {-1, "..."},
    };
    for (const auto &[metres, text] : cases) {
        // The reset drops the recorded drawings together with the registered pictures and the
        // route, so both are registered again before the next draw.
        fake::reset();
        pictures_.registerAll();
        fake::setGuideRoute(&route_);
        draw({post(2, metres, u"A")});
        expectCentredIn(textOf(u(text)), slotOf(4));
        // The helper above also fails on a missing text, but this check names the distance that
        // caused it.
        EXPECT_NE(textOf(u(text)), nullptr) << metres;
    }
}

TEST_F(GuidePostTest, TravelTimesByTheMinuteRule)
{
    addPictures();
    // The cases fit (seconds + 40) / 60 rounded down, with 1 as the least: 79 gives 1 and 80 gives
    // 2, while 19 would give 0 and is raised to 1. From 60 minutes on hours are split off, so
    // 3,619 is 60 minutes or 1h0min and 3,620 is 61 or 1h1min.
    const std::pair<int32_t, const char *> cases[] = {
        {3620, "1h1min"}, {3619, "1h0min"}, {7200, "2h0min"}, {30, "1min"}, {19, "1min"},
        {80, "2min"}, {79, "1min"}, {3599, "1h0min"},
    };
    for (const auto &[seconds, text] : cases) {
        fake::reset();
        pictures_.registerAll();
        fake::setGuideRoute(&route_);
        s_roads.assign(3, tagVMROUTELISTREC{});
        s_roads[2].nFromStart = 2000;
        // The entry under test is last. Record 1 starts at 0 m and its 10 seconds must not be
        // picked.
        s_seconds = {0, 10, seconds};
        s_car.nRoad = 0;
        s_car.nDriven = 0;
        draw({post(2, 2000, u"A")});
        EXPECT_NE(textOf(u(text)), nullptr) << seconds;
        expectCentredIn(textOf(u(text)), slotOf(3));
        // The green part tells the time's colour from that of the names, which have 0x4D there.
        EXPECT_EQ(textOf(u(text))->attr.stText.stTextColour.g, 0xF1);
    }
}

TEST_F(GuidePostTest, TimeOnlyFromAnEntryAheadOfTheCarInATableOfTheListsLength)
{
    addPictures();
    s_roads.assign(3, tagVMROUTELISTREC{});
    s_roads[1].nFromStart = 900;
    s_roads[2].nFromStart = 2000;
    // Both entries after the first hold two hours, so using either of them would show up as
    // 2h0min.
    s_seconds = {0, 7200, 7200};
    // The entry at the post's distance is the car's own: no time (1min).
    s_car.nRoad = 1;
    // 400 m driven plus 500 m to the post is 900, where record 1 begins. The car is on that record
    // already, so its seconds are not used and the text falls back to the least value.
    s_car.nDriven = 400;
    draw({post(2, 500, u"A")});
    EXPECT_NE(textOf(u"1min"), nullptr);
    EXPECT_EQ(textOf(u"2h0min"), nullptr);
    // A time table shorter than the road list: no time at all.
    fake::reset();
    pictures_.registerAll();
    fake::setGuideRoute(&route_);
    // The 400 m driven remain, so 900 still matches record 1, which now lies ahead of the car.
    // What stops the time is the table's length of 2 against 3 roads.
    s_car.nRoad = 0;
    s_seconds = {0, 7200};
    draw({post(2, 500, u"A")});
    EXPECT_EQ(textOf(u"1min"), nullptr);
    EXPECT_EQ(textOf(u"2h0min"), nullptr);
    // The distance does not depend on the tables and is still drawn.
    EXPECT_NE(textOf(u"500m"), nullptr);
}

TEST_F(GuidePostTest, NamesCutWithAnEllipsisWithinTheirSlot)
{
    addPictures();
    // The name slot is 120 wide; letters are 8, the ellipsis 12.
    const std::pair<std::u16string, std::u16string> cases[] = {
        {u"ABCDEFGHIJKLMN", u"ABCDEFGHIJKLMN"},        // 112: fits
        {u"ABCDEFGHIJKLMNO", u"ABCDEFGHIJKLM..."},     // 120: as wide as the slot
        {u"ABCDEFGHIJKLMNOPQRST", u"ABCDEFGHIJKLM..."},
        {u"12345678901234567890123456789012", u"123456789012345678901234567..."},
    };
    // A whole name must be narrower than the slot, while a shortened one may fill it. Fifteen
    // letters are 120 and get cut to 13 * 8 + 12 = 116, since a fourteenth would make 124. Of 32
    // digits 27 stay, because 27 * 4 + 12 is exactly 120.
    for (const auto &[name, shown] : cases) {
        fake::reset();
        pictures_.registerAll();
        fake::setGuideRoute(&route_);
        draw({post(2, 10, name.c_str())});
        const DrawnText *t = textOf(shown);
        ASSERT_NE(t, nullptr) << std::string(name.begin(), name.end());
        EXPECT_LE(widthOf(shown), 120);
    }
}

TEST_F(GuidePostTest, UnterminatedLongNamesAreReadNoFurtherThanTheLineLimit)
{
    addPictures();
    // 300 units with no terminator in a heap block: the drawer reads at most 260.
    std::vector<char16_t> raw(300, u'A');
    std::vector<char16_t> second(300, u'B');
    // The third name is joined to the second on the lower line, so that line has to respect the
    // limit across two unterminated sources.
    draw({post(2, 10, raw.data(), second.data(), raw.data())});
    ASSERT_GE(drawnTexts().size(), 2u);
    for (const DrawnText &t : drawnTexts()) {
        EXPECT_LE(t.lines.at(0).size(), 260u);
    }
    // Thirteen letters and the ellipsis, the same cut as for a terminated name.
    EXPECT_NE(textOf(u"AAAAAAAAAAAAA..."), nullptr);
    EXPECT_NE(textOf(u"BBBBBBBBBBBBB..."), nullptr);
}

/* ---- Service icons ---------------------------------------------------------------------------- */

TEST_F(GuidePostTest, SevenServiceIconsThenAnEllipsis)
{
    addPictures();
    draw({post(1, 10, u"A", nullptr, nullptr, nullptr, 0xFFFF8000u)});
    // Middle bits from 31 down: indexes 0..6 in the first seven service slots (e[5]..e[11]).
    const int32_t expected[7] = {0x0A030010, 0x0A030011, 0x0A03001D, 0x0A03001B,
                                 0x0A030014, 0x0A030016, 0x0A03001C};
    // On the board for one post of kind 1, slots 5 to 11 hold the services, filled in index order.
    for (int32_t i = 0; i < 7; ++i) {
        expectAt(bitmapOf(expected[i]), slotOf(5 + i));
    }
    // This picture belongs to index 7, the eighth service, for which no slot is left.
    EXPECT_EQ(bitmapOf(0x0A030017), nullptr);
    const DrawnText *more = textOf(u"...");
    ASSERT_NE(more, nullptr);
    // The dots start one icon width past the right edge of the last icon: slot 11 begins at 145,
    // so x is 145 + 2 * 20 = 185. Vertically they sit at the icon's middle, 94 + 5 = 99.
    EXPECT_FLOAT_EQ(more->x, static_cast<float>(slotOf(11).left + 2 * kIconW));
    EXPECT_FLOAT_EQ(more->y, static_cast<float>(slotOf(11).top) + kIconH / 2.0f);
}

TEST_F(GuidePostTest, AMissingServicePictureTakesNoSlotAndSevenFlagsNeedNoEllipsis)
{
    addPictures();
    // Takes away the picture of index 1, the second of the three services asked for below.
    fake::setBitmap(0x0A030011, nullptr);
    // Kernel bits of indexes 0, 1, 2 (middle 31, 30, 20 -> indexes 0, 1, 11).
    draw({post(1, 10, u"A", nullptr, nullptr, nullptr, 0x00008000u | 0x00010000u | 0x00020000u)});
    expectAt(bitmapOf(0x0A030010), slotOf(5));
    // Index 11 moves up into the slot that the missing picture would have had, so no gap appears.
    expectAt(bitmapOf(0x0A030012), slotOf(6));
    EXPECT_EQ(textOf(u"..."), nullptr);
}

TEST_F(GuidePostTest, AnEmptyServiceRectangleDisablesAllServiceIcons)
{
    std::vector<tagGRECT> rects = boardRects(12);
    // Rectangle 7 lies among the service slots 5 to 11. The count of 12 still meets the board's
    // need, so the panel itself must be drawn.
    rects[7] = {0, 0, 0, 0};
    pictures_.add(0x0A010001, 400, 200, rects);
    for (int32_t id = 0x0A030010; id <= 0x0A030020; ++id) {
        pictures_.add(id, kIconW, kIconH);
    }
    draw({post(1, 10, u"A", nullptr, nullptr, nullptr, 0xFFFF8000u)});
    // Board and distance show that just the services are dropped, not the whole panel.
    EXPECT_NE(bitmapOf(0x0A010001), nullptr);
    EXPECT_NE(textOf(u"10m"), nullptr);
    for (int32_t id = 0x0A030010; id <= 0x0A030020; ++id) {
        EXPECT_EQ(bitmapOf(id), nullptr) << std::hex << id;
    }
    EXPECT_EQ(textOf(u"..."), nullptr);
}

/* ---- When the panel is drawn ------------------------------------------------------------------ */

TEST_F(GuidePostTest, NoPanelWithoutItsBoardItsRectanglesOrItsTurn)
{
    // One way to suppress the panel. set is a plain function pointer, so its lambdas capture
    // nothing and work through globals and static helpers.
    struct Case {
        const char *what;
        int32_t kind1Rects;
        void (*set)();
    };
    // Each case breaks a single condition while the loop restores the others, so an empty drawing
    // points to that condition.
    const Case cases[] = {
        {"board with 11 of 12 rectangles", 11, [] {}},
        {"junction zoom shown", 18, [] { g_pstViewData->stFrame.bZoomShown = 1; }},
        {"sign post drawn", 18, [] { g_pstViewData->stFrame.bSignPostDrawn = 1; }},
        {"traffic-board picture drawn", 18, [] { g_pstViewData->stFrame.bBoardPicDrawn = 1; }},
        {"guide-post slot off", 18, [] { MAPPARAM_SetVMMapParam(6, 0); }},
        {"no guide route", 18, [] { fake::setGuideRoute(nullptr); }},
        {"no panel rectangle", 18, [] { setRect(G_HRECT_GUIDEPOST, 0, 0, 0, 0); }},
        {"map moved by the user", 18, [] { moveAway(); }},
    };
    for (const Case &c : cases) {
        fake::reset();
        // A fresh picture set per case lets the number of board rectangles vary.
        FakePictures pictures;
        pictures.add(0x0A010001, 400, 200, boardRects(c.kind1Rects));
        pictures.add(0x0A020001, 24, 24);
        fake::setGuideRoute(&route_);
        MAPPARAM_SetVMMapParam(6, 1);
        setRect(G_HRECT_GUIDEPOST, kPanel.left, kPanel.top, kPanel.right, kPanel.bottom);
        g_pstViewData->stFrame.bZoomShown = 0;
        g_pstViewData->stFrame.bSignPostDrawn = 0;
        g_pstViewData->stFrame.bBoardPicDrawn = 0;
        follow();
        // This must follow the defaults above, which would otherwise undo the change, and come
        // before the draw.
        c.set();
        draw({post(1, 10, u"A")});
        EXPECT_TRUE(drawnBitmaps().empty()) << c.what;
        EXPECT_TRUE(drawnTexts().empty()) << c.what;
    }
    // And the control: all set, the panel is drawn.
    fake::reset();
    follow();
    FakePictures pictures;
    // Twelve rectangles, one more than in the failing case, are enough. No kind icon is
    // registered, and the panel appears without it.
    pictures.add(0x0A010001, 400, 200, boardRects(12));
    fake::setGuideRoute(&route_);
    g_pstViewData->stFrame.bZoomShown = 0;
    g_pstViewData->stFrame.bSignPostDrawn = 0;
    g_pstViewData->stFrame.bBoardPicDrawn = 0;
    setRect(G_HRECT_GUIDEPOST, kPanel.left, kPanel.top, kPanel.right, kPanel.bottom);
    MAPPARAM_SetVMMapParam(6, 1);
    draw({post(1, 10, u"A")});
    EXPECT_NE(bitmapOf(0x0A010001), nullptr);
}

/* ---- Sign post -------------------------------------------------------------------------------- */

class SignPostTest : public GuidePostTest {
protected:
    // Builds on the panel fixture and adds one board record whose two pictures can both be found,
    // so a draw within range succeeds unless a test interferes.
    void SetUp() override
    {
        GuidePostTest::SetUp();
        std::memset(&board_, 0, sizeof(board_));
        board_.u8LayerID = 1;
        board_.u8Rev = 2;
        board_.u16AdareaID = 3;
        board_.unMeshID = 44;
        board_.unPicture = 500;
        board_.aunWord[0] = 0x0605;
        board_.aunWord[1] = 77;
        board_.unLast = 600;
        // The background's key packs layer, revision and area into one word: 1 | 2 << 8 | 3 << 16
        // = 0x00030201. The mesh id and the picture number complete it.
        s_images.push_back({0x00030201u, 44, 500, {1, 2, 3}});
        // The arrow's key is taken from the two extra words and unLast.
        s_images.push_back({0x0605u, 77, 600, {4, 5, 6}});
        background_ = pictures_.add(9500, 300, 150);
        arrow_ = pictures_.add(9600, 50, 40);
        setDecodedBitmap(500, background_);
        setDecodedBitmap(600, arrow_);
        // The flag starts set, so a draw that declines has to clear it to pass the tests. The
        // guide state may not exist, hence the null check.
        if (g_pstMapGuide != nullptr) {
            g_pstMapGuide->stState.bSignPostDrawn = 1;
        }
    }
    tagVMSIGNBOARD board_;
    // Both bitmaps are owned by pictures_; the tests compare these addresses with what was drawn.
    tagGBITMAP *background_ = nullptr;
    tagGBITMAP *arrow_ = nullptr;
};

TEST_F(SignPostTest, DrawnAt500MetresIntoItsRectangleWithBackgroundThenArrow)
{
    // The greatest distance at which the sign post still appears; 501 is among the refused cases
    // of the next test.
    board_.nDistance = 500;
    MAPGUD_DrawSignPost(nullptr, &board_, 1);
    ASSERT_EQ(drawnBitmaps().size(), 2u);
    const DrawnBitmap &bg = drawnBitmaps()[0];
    const DrawnBitmap &ar = drawnBitmaps()[1];
    EXPECT_EQ(bg.bitmap, background_);
    EXPECT_EQ(ar.bitmap, arrow_);
    // Both pictures fill the same rectangle, so the arrow must come second or the background would
    // cover it. The inclusive edges 799 and 139 become 800 and 140.
    for (const DrawnBitmap *b : {&bg, &ar}) {
        EXPECT_FLOAT_EQ(b->dst.at(0).left, 600.0f);
        EXPECT_FLOAT_EQ(b->dst.at(0).top, 40.0f);
        EXPECT_FLOAT_EQ(b->dst.at(0).right, 800.0f);
        EXPECT_FLOAT_EQ(b->dst.at(0).bottom, 140.0f);
    }
    ASSERT_TRUE(ar.hasSrc);
    // Inclusive edges again: 49 and 39 cover the full 50 by 40 arrow picture.
    EXPECT_EQ(ar.src.right, 49);
    EXPECT_EQ(ar.src.bottom, 39);
    // Both read from the map's images of kind 5 under their keys.
    ASSERT_EQ(s_imageRequests.size(), 2u);
    EXPECT_EQ(s_imageRequests[0].eType, 5);
    EXPECT_EQ(s_imageRequests[0].unPicture, 500u);
    EXPECT_EQ(s_imageRequests[1].unPicture, 600u);
    // Stretched to the rectangle's 200 x 100.
    bool stretched = false;
    // The recorded arguments are strings. The loop checks each stretch call, and the flag makes
    // sure that there was at least one.
    for (const fake::Call &c : fake::calls()) {
        if (c.name == "GGI_StretchBitmap") {
            stretched = true;
            EXPECT_EQ(c.args.at(1), "200");
            EXPECT_EQ(c.args.at(2), "100");
        }
    }
    EXPECT_TRUE(stretched);
    // The panel reads this flag to see that its place is taken, so the sign post has to be drawn
    // first in a frame.
    EXPECT_EQ(g_pstViewData->stFrame.bSignPostDrawn, 1);
    if (g_pstMapGuide != nullptr) {
        EXPECT_EQ(g_pstMapGuide->stState.bSignPostDrawn, 1);
    }
    // Then the guide-post panel gives way to it.
    addPictures();
    // The panel's pictures are all present by now, so an unchanged count is due to the sign post's
    // flag and not to a missing board.
    const size_t before = drawnBitmaps().size();
    draw({post(2, 10, u"A")});
    EXPECT_EQ(drawnBitmaps().size(), before);
}

TEST_F(SignPostTest, NotDrawnBeyond500MetresWhileTheZoomIsVisibleOrWithoutAnArrow)
{
    struct Case {
        const char *what;
        int32_t distance;
        void (*set)();
    };
    // Visible and shown are separate zoom flags, and either one is enough to refuse. The rectangle
    // case sets just the left edge to 0, which already counts as having no rectangle.
    const Case cases[] = {
        {"501 m", 501, [] {}},
        {"zoom visible", 100, [] { g_pstViewData->stFrame.bZoomVisible = 1; }},
        {"zoom shown", 100, [] { g_pstViewData->stFrame.bZoomShown = 1; }},
        {"board picture drawn", 100, [] { g_pstViewData->stFrame.bBoardPicDrawn = 1; }},
        {"plain mode", 100, [] { setParam(G_MAP_PLAIN_MODE, 1); }},
        {"no rectangle", 100, [] { setRect(G_HRECT_SIGNPOST, 0, 40, 799, 139); }},
        {"map moved by the user", 100, [] { moveAway(); }},
    };
    for (const Case &c : cases) {
        fake::reset();
        pictures_.registerAll();
        // The decoded bitmaps are registered again after the reset, so a missing picture cannot be
        // the reason for an empty drawing.
        setDecodedBitmap(500, background_);
        setDecodedBitmap(600, arrow_);
        g_pstViewData->stFrame.bZoomVisible = 0;
        g_pstViewData->stFrame.bZoomShown = 0;
        g_pstViewData->stFrame.bBoardPicDrawn = 0;
        g_pstViewData->stFrame.bSignPostDrawn = 0;
        setParam(G_MAP_PLAIN_MODE, 0);
        setRect(G_HRECT_SIGNPOST, 600, 40, 799, 139);
        follow();
        // Applied last, after the defaults, so that the case's one change survives until the draw.
        c.set();
        board_.nDistance = c.distance;
        MAPGUD_DrawSignPost(nullptr, &board_, 1);
        EXPECT_TRUE(drawnBitmaps().empty()) << c.what;
        EXPECT_EQ(g_pstViewData->stFrame.bSignPostDrawn, 0) << c.what;
        if (g_pstMapGuide != nullptr) {
            // SetUp left this flag at 1, so reading 0 shows that the refused draw cleared it.
            EXPECT_EQ(g_pstMapGuide->stState.bSignPostDrawn, 0) << c.what;
        }
    }
    // Without the arrow picture: the background alone, and the view's flag stays clear.
    fake::reset();
    pictures_.registerAll();
    setParam(G_MAP_PLAIN_MODE, 0);
    setRect(G_HRECT_SIGNPOST, 600, 40, 799, 139);
    g_pstViewData->stFrame.bZoomVisible = 0;
    g_pstViewData->stFrame.bZoomShown = 0;
    g_pstViewData->stFrame.bBoardPicDrawn = 0;
    g_pstViewData->stFrame.bSignPostDrawn = 0;
    setDecodedBitmap(500, background_);
    follow();
    // Removes the arrow, which was added second, so the picture reader answers its request with
    // -1.
    s_images.pop_back();
    board_.nDistance = 100;
    MAPGUD_DrawSignPost(nullptr, &board_, 1);
    ASSERT_EQ(drawnBitmaps().size(), 1u);
    EXPECT_EQ(drawnBitmaps()[0].bitmap, background_);
    // The view's flag depends on the arrow being drawn too, so the background alone does not claim
    // the place from the panel.
    EXPECT_EQ(g_pstViewData->stFrame.bSignPostDrawn, 0);
}

}  // namespace
}  // namespace navi::test
