// Favourite pins, recorded track points and host track lines over the
// recording graphics interface. The started map view gives the per-view data
// and an 80 x 48 main view; the scene fake transforms a drawing point to
// (x / 10 + 100, 300 - y / 10) (floats, or whole pixels for the integer
// transform) and a map point to (40 + dx / 10, 24 - dy / 10) from the view's
// centre. The screen clip of track lines is scripted here. Expected
// rectangles and points are worked out from those rules by hand.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Engine/frame/config/gparam.h"
#include "Engine/map/module/map2d_arrow.h"
#include "Engine/map/view/mapdata.h"
#include "Engine/map/view/mapmis.h"
#include "Engine/map/view/mappub.h"
#include "Engine/map/view/mapview.h"
#include "tests/fakes/fake_modules.h"
#include "tests/mapview/mapview_harness.h"
#include "tests/mapview/fake_pictures.h"
#include "tests/mapview/theme_files.h"
using navi::test::WriteThemeFiles;
#include "tools/gresource/gresourcewriter.h"
#include "tools/theme/themewriter.h"

#include "mek_forward_targets.h"

using namespace navi::fake;

namespace {

// Must agree with the centre of the started view: a track point with exactly these coordinates is
// expected at pixel (40, 24), the middle of the 80 x 48 view.
constexpr int32_t kCentreX = 11961500;
constexpr int32_t kCentreY = 57700600;

// Pieces the scripted screen clip hands back (none scripted: the line as it
// came, in one piece).
std::vector<std::vector<tagGPOINT>> s_clipPieces;
// Kept apart from the list so that a scripted empty list, meaning nothing left after clipping,
// differs from no script at all.
bool s_clipScripted = false;
// Static because the clip hands its caller a pointer into this array that is read after the
// return. The next call overwrites it, and the pieces of one call together must fit in 64 points.
tagGPOINT s_clipOut[64];

}  // namespace

// Defined outside the anonymous namespaces to have external linkage, so the map code's calls can
// reach it. Piece lengths go to pieces and the points are packed end to end: pieces of 2 and 3
// points give lengths {2, 3}, points 0-1 and 2-4, and a result of 2.
int32_t pub_LineClipForScrRect(void *mapObj, void *points, int32_t count, int32_t left, int32_t top, int32_t right,
                               int32_t bottom, void *out, int32_t *pieces, int32_t most)
{
    // The order of the arguments here fixes the logged text that TwoPassesWithWholePixelPoints
    // compares. The points, out and pieces pointers are left out of the log.
    FAKE_CALL(argPtr(mapObj), arg(count), arg(left), arg(top), arg(right), arg(bottom), arg(most));
    std::vector<std::vector<tagGPOINT>> list = s_clipPieces;
    if (!s_clipScripted) {
        const auto *in = static_cast<const tagGPOINT *>(points);
        list = {std::vector<tagGPOINT>(in, in + count)};
    }
    int32_t n = 0;
    int32_t at = 0;
    for (const auto &piece : list) {
        // The pieces array holds most entries, so further pieces are dropped rather than written
        // past its end.
        if (n == most) {
            break;
        }
        pieces[n++] = static_cast<int32_t>(piece.size());
        for (const tagGPOINT &p : piece) {
            s_clipOut[at++] = p;
        }
    }
    *static_cast<tagGPOINT **>(out) = s_clipOut;
    return n;
}

namespace {

// Anti-aliased points carry the bits of a float in integer fields. The bits are copied, not
// converted: 0x42DD0000 comes back as 110.5, while a cast would give 1121779712.
float floatOf(int32_t bits)
{
    float f = 0.0f;
    std::memcpy(&f, &bits, sizeof(f));
    return f;
}

// Starts the map view and brings the state these tests depend on to a known point: flat view,
// zeroed draw data, unscripted clip, empty call log.
class MapMisTest : public navi::test::MapViewTest {
protected:
    void SetUp() override
    {
        MapViewTest::SetUp();
        // A fatal assertion in the base SetUp only leaves that function, so without this check the
        // setup would carry on over a view that never started.
        if (HasFatalFailure()) {
            return;
        }
        ASSERT_TRUE(WriteThemeFiles(root_));
        ASSERT_EQ(startMapView(), 0);
        obj_ = MAPDATA_GetMainObject();
        ASSERT_NE(obj_, nullptr);
        // Flat view without a horizon, so no sky band withholds pins.
        // PinInTheSkyBandIsCountedNotDrawn sets both fields itself.
        g_pstViewData->stFrame.eFrameViewMode = 0;
        g_pstViewData->stFrame.stObjInfo.nHorizonRow = 0;
        ASSERT_NE(g_pstViewDraw, nullptr);
        // lFavoritesSeen adds up over calls and the tests compare totals, so it has to start from
        // zero.
        std::memset(g_pstViewDraw, 0, sizeof(*g_pstViewDraw));
        s_clipPieces.clear();
        s_clipScripted = false;
        // Comes last, so that calls logged while the view was starting don't count in a test.
        reset();
    }

    // Registers a fake picture under the id. An empty layout means the code under test has to
    // derive the pin's size from w and h. The returned picture outlives reset(), which drops only
    // its registration, so a test can register it again with setBitmap.
    tagGBITMAP *picture(uint32_t id, int32_t w, int32_t h, std::vector<tagGRECT> layout = {})
    {
        return pictures_.add(static_cast<int32_t>(id), w, h, std::move(layout));
    }

    // x and y are drawing points, not map points: (100, 200) lands at (110, 280).
    static tagGPOINTOBJ favourite(int32_t icon, int32_t x, int32_t y)
    {
        tagGPOINTOBJ f{};
        f.nType = icon;
        f.stPos = {x, y, 0};
        return f;
    }

    static void expectRect(const navi::test::DrawnBitmap &b, uint32_t id, float l, float t, float r, float bottom)
    {
        ASSERT_NE(b.bitmap, nullptr);
        EXPECT_EQ(b.bitmap->nID, static_cast<int32_t>(id));
        ASSERT_EQ(b.dst.size(), 1u);
        EXPECT_FLOAT_EQ(b.dst[0].left, l);
        EXPECT_FLOAT_EQ(b.dst[0].top, t);
        EXPECT_FLOAT_EQ(b.dst[0].right, r);
        EXPECT_FLOAT_EQ(b.dst[0].bottom, bottom);
    }

    void *obj_ = nullptr;
    navi::test::FakePictures pictures_;
};

/* ---- Favourites ------------------------------------------------------------------------------------ */

TEST_F(MapMisTest, CreatePointsAtTheLayerStateAndClearsTheList)
{
    // The first call provides the state, which is then dirtied so that the second call has
    // something to clear.
    ASSERT_EQ(MAPMIS_Create(), 1);
    ASSERT_NE(g_pstMis, nullptr);
    g_pstMis->lFavoriteCount = 4;
    g_pstMis->pFavorites = &g_pstMis;
    ASSERT_EQ(MAPMIS_Create(), 1);
    EXPECT_EQ(g_pstMis->lFavoriteCount, 0);
    EXPECT_EQ(g_pstMis->pFavorites, nullptr);
}

// Icons up to 13 pick 0x08020000 + icon; larger numbers the first pin.
TEST_F(MapMisTest, FavouritePictureByIconNumber)
{
    struct Row {
        int32_t icon;
        uint32_t picture;
    };
    // 13 is the last number used directly and 14 the first to fall back. The fallback is
    // 0x08020001, so icon 0 with its own 0x08020000 is a separate case.
    const Row rows[] = {{0, 0x08020000}, {1, 0x08020001}, {7, 0x08020007}, {13, 0x0802000D},
                        {14, 0x08020001}, {20, 0x08020001}, {1000, 0x08020001}};
    for (const Row &r : rows) {
        reset();
        // With the whole range registered, a wrong choice shows up as a wrong id instead of a
        // missing picture.
        for (uint32_t id = 0x08020000; id <= 0x0802000D; ++id) {
            picture(id, 24, 32);
        }
        tagGPOINTOBJ f = favourite(r.icon, 100, 200);
        ASSERT_EQ(MAPMIS_Drawfavorite(obj_, &f, 1), 0) << r.icon;
        ASSERT_EQ(navi::test::drawnBitmaps().size(), 1u) << r.icon;
        EXPECT_EQ(navi::test::drawnBitmaps()[0].bitmap->nID, static_cast<int32_t>(r.picture)) << r.icon;
    }
}

// The pin stands on its point (110, 280): (x - c/2, y - d, x + 3c/2, y).
TEST_F(MapMisTest, PinRectangleFromLayoutOrDefaults)
{
    struct Row {
        int32_t w, h;
        std::vector<tagGRECT> layout;
        float l, t, r;
    };
    // Without a layout c is w / 4 and d is h. For 24 x 32 that is c = 6: left 110 - 3, top 280 -
    // 32, right 110 + 9. For width 30 the integer halves of 7 and 21 are 3 and 10, giving 107 and
    // 120. A layout supplies c as left and d as top of its first rectangle.
    const Row rows[] = {
        {24, 32, {}, 107, 248, 119},              // c = 6, d = 32
        {30, 20, {}, 107, 260, 120},              // c = 7 (odd: halves 3 and 10), d = 20
        {24, 32, {{10, 30, 0, 0}}, 105, 250, 125}, // layout c = 10, d = 30
    };
    for (const Row &r : rows) {
        reset();
        picture(0x08020003, r.w, r.h, r.layout);
        tagGPOINTOBJ f = favourite(3, 100, 200);
        ASSERT_EQ(MAPMIS_Drawfavorite(obj_, &f, 1), 0);
        ASSERT_EQ(navi::test::drawnBitmaps().size(), 1u);
        expectRect(navi::test::drawnBitmaps()[0], 0x08020003, r.l, r.t, r.r, 280);
    }
}

// Pitched view with the horizon at row 255: a pin whose top (248) reaches
// into the sky band is counted, not drawn; one lower down is drawn.
TEST_F(MapMisTest, PinInTheSkyBandIsCountedNotDrawn)
{
    picture(0x08020001, 24, 32);
    g_pstViewData->stFrame.eFrameViewMode = GMAP_VIEWMODE_3D;
    g_pstViewData->stFrame.stObjInfo.nHorizonRow = 255;
    // The second pin stands at 300 + 200 / 10 = 320, so its top is 320 - 32 = 288, below row 255.
    tagGPOINTOBJ f[2] = {favourite(1, 100, 200), favourite(1, 100, -200)};   // tops 248 and 288
    ASSERT_EQ(MAPMIS_Drawfavorite(obj_, f, 2), 0);
    ASSERT_EQ(navi::test::drawnBitmaps().size(), 1u);
    expectRect(navi::test::drawnBitmaps()[0], 0x08020001, 107, 288, 119, 320);
    EXPECT_EQ(g_pstViewDraw->lFavoritesSeen, 2);

    // The same rows in a flat view have no sky band.
    reset();
    // reset() dropped the registration but not the picture, so the same one is registered again.
    setBitmap(0x08020001, &pictures_.at(0));
    g_pstViewData->stFrame.eFrameViewMode = 0;
    ASSERT_EQ(MAPMIS_Drawfavorite(obj_, f, 2), 0);
    EXPECT_EQ(navi::test::drawnBitmaps().size(), 2u);
    // Two from the pitched pass plus two from this one: reset() leaves the counter alone.
    EXPECT_EQ(g_pstViewDraw->lFavoritesSeen, 4);
}

// Icon 2 has no picture. The pass stops there with -1, so the third pin isn't drawn although its
// picture exists, and only the first is counted.
TEST_F(MapMisTest, MissingPinPictureEndsThePass)
{
    picture(0x08020001, 24, 32);
    picture(0x08020003, 24, 32);
    tagGPOINTOBJ f[3] = {favourite(1, 100, 200), favourite(2, 100, 200), favourite(3, 100, 200)};
    EXPECT_EQ(MAPMIS_Drawfavorite(obj_, f, 3), -1);
    ASSERT_EQ(navi::test::drawnBitmaps().size(), 1u);
    EXPECT_EQ(g_pstViewDraw->lFavoritesSeen, 1);
    // Missing input gives 1, distinct from the -1 of a missing picture.
    EXPECT_EQ(MAPMIS_Drawfavorite(obj_, nullptr, 3), 1);
    EXPECT_EQ(MAPMIS_Drawfavorite(nullptr, f, 3), 1);
}

/* ---- Track points ------------------------------------------------------------------------------------ */

// A 10 x 6 point picture lies on its side: 6 across, 10 high, centred on
// the point with integer halves (3, 5).
TEST_F(MapMisTest, TrackPointsWithWidthAndHeightSwapped)
{
    picture(GMAPMIS_PIC_TRACK_POINT, 10, 6);
    // The second point is 5000 / 10 = 500 pixels right of the centre, at x = 540, far outside the
    // 80 pixel width.
    const tagGMAPTRACKPOINT a[] = {{kCentreX, kCentreY, {0, 0}}, {kCentreX + 5000, kCentreY, {0, 0}}};
    // Lands at (40 + 10, 24 + 5) = (50, 29), so the 6 x 10 rectangle runs from (47, 24) to (53,
    // 34).
    const tagGMAPTRACKPOINT b[] = {{kCentreX + 100, kCentreY - 50, {0, 0}}};
    // The empty group in the middle must be passed over without ending the pass, unlike an empty
    // record among track lines.
    const tagGMAPTRACKGROUP groups[] = {{2, a}, {0, nullptr}, {1, b}};
    EXPECT_EQ(MAPMIS_DrawTrack(obj_, const_cast<tagGMAPTRACKGROUP *>(groups), 3), 0);
    const auto &d = navi::test::drawnBitmaps();
    ASSERT_EQ(d.size(), 2u);   // the second point lies off the view
    expectRect(d[0], GMAPMIS_PIC_TRACK_POINT, 37, 19, 43, 29);
    expectRect(d[1], GMAPMIS_PIC_TRACK_POINT, 47, 24, 53, 34);
}

// The result is -1 as long as no point gets drawn, whether for lack of a picture, of a visible
// point or of groups. Once a point is drawn, the result of the draw call comes through.
TEST_F(MapMisTest, TrackPointsResultWhenNothingIsDrawn)
{
    const tagGMAPTRACKPOINT a[] = {{kCentreX, kCentreY, {0, 0}}};
    const tagGMAPTRACKGROUP groups[] = {{1, a}};
    auto *g = const_cast<tagGMAPTRACKGROUP *>(groups);
    EXPECT_EQ(MAPMIS_DrawTrack(obj_, g, 1), -1);   // no picture
    picture(GMAPMIS_PIC_TRACK_POINT, 10, 6);
    const tagGMAPTRACKPOINT off[] = {{kCentreX + 5000, kCentreY, {0, 0}}};
    const tagGMAPTRACKGROUP offGroups[] = {{1, off}};
    EXPECT_EQ(MAPMIS_DrawTrack(obj_, const_cast<tagGMAPTRACKGROUP *>(offGroups), 1), -1);
    EXPECT_EQ(MAPMIS_DrawTrack(obj_, nullptr, 1), -1);
    EXPECT_TRUE(navi::test::drawnBitmaps().empty());
    // An arbitrary value that can only come from the draw call.
    setResult("GGI_DrawBitmap", 7);
    EXPECT_EQ(MAPMIS_DrawTrack(obj_, g, 1), 7);
}

/* ---- Track lines -------------------------------------------------------------------------------------- */

class MapMisLineTest : public MapMisTest {
protected:
    void SetUp() override
    {
        MapMisTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        // Without this texture MAPMIS_DrawTrackLine gives -1 before clipping, so the line tests
        // need it registered, and again after a reset().
        texture_ = picture(GMAPMIS_PIC_LINE_TEXTURE, 16, 4);
    }
    // The record only borrows the vector's storage: the vector must outlive it and must not grow
    // meanwhile. An empty vector gives a 0-point record. The two colours differ in r, g and b, so
    // swapped passes are noticed.
    static tagGTRACKLINEINFO line(std::vector<tagGPOINT> &points, int32_t width, int32_t border)
    {
        tagGTRACKLINEINFO l{};
        l.pstPoints = points.data();
        l.lPointCount = static_cast<int32_t>(points.size());
        l.lLineWidth = width;
        l.lBorderWidth = border;
        l.stBorderColor = {10, 20, 30, 255};
        l.stLineColor = {200, 100, 50, 255};
        return l;
    }
    // Keeps the recorded order, which the tests rely on to tell the border pass from the line
    // pass.
    static std::vector<navi::test::GgiDraw> polylines()
    {
        std::vector<navi::test::GgiDraw> out;
        for (const auto &d : navi::test::ggiDraws()) {
            if (d.name == "GGI_DrawPolylines") {
                out.push_back(d);
            }
        }
        return out;
    }
    static void expectPass(const navi::test::GgiDraw &d, bool border, int32_t width, tagGRGBA colour)
    {
        EXPECT_EQ(d.attr.stLine.bBorder, border ? 1 : 0);
        EXPECT_EQ(d.attr.stLine.nWidth, width);
        EXPECT_EQ(d.attr.stLine.stColor.r, colour.r);
        EXPECT_EQ(d.attr.stLine.stColor.g, colour.g);
        EXPECT_EQ(d.attr.stLine.stColor.b, colour.b);
        EXPECT_NE(d.attr.stLine.pstTexture, nullptr);
        // EXPECT_NE doesn't stop the test, so the id is read only when there is a texture.
        if (d.attr.stLine.pstTexture != nullptr) {
            EXPECT_EQ(d.attr.stLine.pstTexture->nID, static_cast<int32_t>(GMAPMIS_PIC_LINE_TEXTURE));
        }
        ASSERT_EQ(d.lines.size(), 1u);
    }
    tagGBITMAP *texture_ = nullptr;
};

// Without anti-aliasing the points are whole pixels of the integer transform;
// border pass (border width, first colour) before the line pass.
TEST_F(MapMisLineTest, TwoPassesWithWholePixelPoints)
{
    // These become (110, 280), (130, 340) and (200, 300). The last lies outside the 80 x 48
    // rectangle but survives, because the unscripted clip returns the line unchanged.
    std::vector<tagGPOINT> pts = {{100, 200, 0}, {300, -400, 0}, {1000, 0, 0}};
    tagGTRACKLINEINFO l = line(pts, 6, 10);
    EXPECT_EQ(MAPMIS_DrawTrackLine(&l, 1, 0, 0, 80, 48), 0);
    EXPECT_EQ(navi::test::callTexts(0, [](const std::string &n) { return n == "pub_LineClipForScrRect"; }),
              (std::vector<std::string>{"pub_LineClipForScrRect(ptr, 3, 0, 0, 80, 48, 200)"}));
    // One transform serves both passes.
    EXPECT_EQ(callCount("pub_GDIPtsTransferToInt"), 1);
    EXPECT_EQ(callCount("pub_PointsTransfer"), 0);
    const auto d = polylines();
    ASSERT_EQ(d.size(), 2u);
    expectPass(d[0], true, 10, l.stBorderColor);
    expectPass(d[1], false, 6, l.stLineColor);
    const std::vector<std::pair<int32_t, int32_t>> want = {{110, 280}, {130, 340}, {200, 300}};
    for (const auto &draw : d) {
        EXPECT_EQ(draw.attr.eDrawMode, GGI_DRAW_SCREEN);
        ASSERT_EQ(draw.lines[0].points.size(), want.size());
        for (size_t i = 0; i < want.size(); ++i) {
            EXPECT_EQ(draw.lines[0].points[i].x, want[i].first) << i;
            EXPECT_EQ(draw.lines[0].points[i].y, want[i].second) << i;
        }
    }
}

TEST_F(MapMisLineTest, AntiAliasedPointsAreFloats)
{
    setParam(G_MAP_ANTIALIAS, 1);
    // 105 and -405 don't divide evenly by 10, so 110.5 and 340.5 appear only if the points stay
    // floats. Whole pixels would lose the halves.
    std::vector<tagGPOINT> pts = {{105, 200, 0}, {300, -405, 0}};
    tagGTRACKLINEINFO l = line(pts, 6, 10);
    EXPECT_EQ(MAPMIS_DrawTrackLine(&l, 1, 0, 0, 80, 48), 0);
    EXPECT_EQ(callCount("pub_PointsTransfer"), 1);
    const auto d = polylines();
    ASSERT_EQ(d.size(), 2u);
    ASSERT_EQ(d[0].lines[0].points.size(), 2u);
    EXPECT_FLOAT_EQ(floatOf(d[0].lines[0].points[0].x), 110.5f);
    EXPECT_FLOAT_EQ(floatOf(d[0].lines[0].points[0].y), 280.0f);
    EXPECT_FLOAT_EQ(floatOf(d[0].lines[0].points[1].x), 130.0f);
    EXPECT_FLOAT_EQ(floatOf(d[0].lines[0].points[1].y), 340.5f);
}

// Under OpenGL the clipped map points are drawn as they are, on the map plane.
TEST_F(MapMisLineTest, OpaqueMapDrawsMapPoints)
{
    setParam(G_MAP_ROAD_OPAQUE, 1);
    std::vector<tagGPOINT> pts = {{100, 200, 0}, {300, -400, 0}};
    tagGTRACKLINEINFO l = line(pts, 6, 10);
    EXPECT_EQ(MAPMIS_DrawTrackLine(&l, 1, 0, 0, 80, 48), 0);
    // Neither transform may run: the point (300, -400) has to arrive unchanged, not as (130, 340).
    EXPECT_EQ(callCount("pub_PointsTransfer") + callCount("pub_GDIPtsTransferToInt"), 0);
    const auto d = polylines();
    ASSERT_EQ(d.size(), 2u);
    for (const auto &draw : d) {
        EXPECT_EQ(draw.attr.eDrawMode, GGI_DRAW_3D);
        ASSERT_EQ(draw.lines[0].points.size(), 2u);
        EXPECT_EQ(draw.lines[0].points[1].x, 300);
        EXPECT_EQ(draw.lines[0].points[1].y, -400);
    }
}

// Each clipped piece gets both passes; a 0-point record ends the pass.
TEST_F(MapMisLineTest, PiecesAndAZeroPointRecordEndingThePass)
{
    s_clipScripted = true;
    s_clipPieces = {{{0, 0, 0}, {100, 0, 0}}, {{200, 100, 0}, {300, 100, 0}, {400, 200, 0}}};
    std::vector<tagGPOINT> a = {{0, 0, 0}, {400, 200, 0}};
    std::vector<tagGPOINT> none;
    std::vector<tagGPOINT> c = {{0, 0, 0}, {10, 10, 0}};
    // The third record is valid and would be drawn if the empty second one were merely skipped. A
    // single clip call shows that it isn't reached.
    tagGTRACKLINEINFO lines[3] = {line(a, 4, 8), line(none, 4, 8), line(c, 4, 8)};
    EXPECT_EQ(MAPMIS_DrawTrackLine(lines, 3, 0, 0, 80, 48), 0);
    EXPECT_EQ(callCount("pub_LineClipForScrRect"), 1);
    const auto d = polylines();
    // Two pieces times two passes. The passes alternate piece by piece, so the second border comes
    // after the first line.
    ASSERT_EQ(d.size(), 4u);
    EXPECT_EQ(d[0].attr.stLine.bBorder, 1);
    EXPECT_EQ(d[1].attr.stLine.bBorder, 0);
    EXPECT_EQ(d[2].attr.stLine.bBorder, 1);
    EXPECT_EQ(d[3].attr.stLine.bBorder, 0);
    ASSERT_EQ(d[0].lines[0].points.size(), 2u);
    ASSERT_EQ(d[2].lines[0].points.size(), 3u);
    EXPECT_EQ(d[2].lines[0].points[0].x, 120);   // 200 / 10 + 100
    EXPECT_EQ(d[2].lines[0].points[2].y, 280);   // 300 - 200 / 10

    // A record with a point count but no points ends it too.
    reset();
    setBitmap(GMAPMIS_PIC_LINE_TEXTURE, texture_);
    // The count of 2 makes the null pointer the only reason to stop, separate from the 0-point
    // case above.
    lines[1].pstPoints = nullptr;
    lines[1].lPointCount = 2;
    EXPECT_EQ(MAPMIS_DrawTrackLine(lines, 3, 0, 0, 80, 48), 0);
    EXPECT_EQ(callCount("pub_LineClipForScrRect"), 1);
}

TEST_F(MapMisLineTest, NothingWithoutRecordsOrTexture)
{
    std::vector<tagGPOINT> pts = {{100, 200, 0}, {300, -400, 0}};
    tagGTRACKLINEINFO l = line(pts, 6, 10);
    // The texture is still registered here, so the 1 comes from the missing records alone. After
    // the reset() below, the valid record fails with -1 for lack of the texture, before clipping.
    EXPECT_EQ(MAPMIS_DrawTrackLine(nullptr, 1, 0, 0, 80, 48), 1);
    EXPECT_EQ(MAPMIS_DrawTrackLine(&l, 0, 0, 0, 80, 48), 1);
    reset();
    EXPECT_EQ(MAPMIS_DrawTrackLine(&l, 1, 0, 0, 80, 48), -1);
    EXPECT_EQ(callCount("pub_LineClipForScrRect"), 0);
    EXPECT_TRUE(polylines().empty());
}

/* ---- Sample pictures --------------------------------------------------------------------------------- */

TEST(MapMisSamples, PinsTrackPointAndTexturesInTheSamplePackage)
{
    const gresource::Package pkg = gresource::SamplePackage();
    // Gives a pointer into pkg, or null when the id is absent. It stays valid because pkg lives
    // until the end of the test.
    auto find = [&](uint32_t id) -> const gresource::Picture * {
        for (const auto &p : pkg.pictures) {
            if (p.id == static_cast<int32_t>(id)) {
                return &p;
            }
        }
        return nullptr;
    };
    for (uint32_t id = 0x08020001; id <= 0x0802000D; ++id) {
        const auto *p = find(id);
        ASSERT_NE(p, nullptr) << std::hex << id;
        // The checks below index the first rectangle, so it has to exist. The pin's width is c/2 +
        // 3c/2 = 2c: a 24 wide picture needs c = 12 to keep its size, while the default of 24 / 4
        // = 6 would draw it 12 wide.
        ASSERT_FALSE(p->rects.empty());
        // The pin's rectangle (x - c/2 .. x + 3c/2, height d) keeps the
        // picture's own size.
        EXPECT_EQ(2 * p->rects[0].left, p->width);
        EXPECT_EQ(p->rects[0].top, p->height);
    }
    EXPECT_NE(find(GMAPMIS_PIC_TRACK_POINT), nullptr);
    EXPECT_NE(find(GMAPMIS_PIC_LINE_TEXTURE), nullptr);
    EXPECT_NE(find(0x29030003), nullptr);
}

}  // namespace
