// The junction zoom's drawer over the recording graphics interface: the copy
// of the zoom's frame buffer into the main frame buffer at the zoom
// rectangle (clipped to the main buffer), the progress bar's positions, the
// picture zoom's background, arrows (plain or flashing) and car, the service
// icons of a service area, the vector zoom's road passes with the route
// drawn as ahead of the car, and the journey points on the zoom's map object.
// Pixel cases send the pictures on to the software backend: the vector zoom's
// fallback colour and the flat car in the main frame. The started map view
// gives an 80 x 48 main frame buffer; each test sizes the zoom's frame buffer
// itself. Expected positions are worked out by hand from the picture sizes
// and their layout records.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "Engine/frame/config/cfg.h"
#include "Engine/frame/config/gparam.h"
#include "Engine/frame/kernel/mek.h"
#include "Engine/graphics/ggi/ggi.h"
#include "Engine/graphics/soft/pub_soft.h"
#include "Engine/location/loc_services.h"
#include "Engine/map/map_services.h"
#include "Engine/map/module/map2d.h"
#include "Engine/map/view/mapdata.h"
#include "Engine/map/view/mapdraw.h"
#include "Engine/map/view/mapgud.h"
#include "Engine/map/view/mappoint.h"
#include "Engine/map/view/mappub.h"
#include "Engine/map/view/mappub_car.h"
#include "Engine/map/view/mapzoom.h"
#include "tests/fakes/fake_modules.h"
#include "tests/mapview/fake_pictures.h"
#include "tests/mapview/journey_rows.h"
#include "tests/mapview/mapview_harness.h"
#include "tests/mapview/theme_files.h"
#include "tools/gresource/gresourcewriter.h"
#include "tools/theme/themewriter.h"

namespace {

using navi::test::drawnBitmaps;

// The pointer a generated fake logged as argument index ("0x..." or "null").
template <typename T>
T *pointerArg(const navi::fake::Call &call, size_t index)
{
    const std::string &text = call.args.at(index);
    if (text == "null") {
        return nullptr;
    }
    return reinterpret_cast<T *>(static_cast<uintptr_t>(std::stoull(text, nullptr, 16)));
}

// The route style the route line saw, per call (the wrap below).
std::vector<int32_t> g_routeStyles;

}  // namespace

// The recording graphics interface has no flashing call: hand it to the
// recorded glow stand-in, which logs every argument. Weak, so that a harness
// that brings its own wins.
extern "C" __attribute__((weak)) int32_t GGI_FlashingBitmap(uint32_t now, uint32_t colour, int32_t arrowId,
                                                            tagGBITMAP **list, int32_t count, tagGBITMAP *background,
                                                            const tagGGIATTR *attr, const tagGFRECT *dst,
                                                            const tagGRECT *src, const tagGPICATTR *request)
{
    return SHINE_FlashingBitmap(now, colour, arrowId, list, count, background, attr, dst, src, request);
}

// The expressway labels the zoom hands to the point layer: their kinds.
std::vector<int32_t> g_freewayLabels;
extern "C" int32_t __wrap_MAPPOINT_DrawFreeWayLabel(void *, const tagGPOINTOBJ *object)
{
    g_freewayLabels.push_back(object != nullptr ? object->nType : -1);
    return 0;
}

// Pictures reach the recording interface and, while a test asks for pixels,
// the software backend's bitmap drawer as well (into the target the drawer
// chose).
bool g_bitmapPixels = false;
extern "C" int32_t __real_GGI_DrawBitmap(const tagGGIATTR *attr, const tagGBITMAP *bitmap, const tagGFRECT *dst,
                                         const tagGRECT *src, int32_t count);
extern "C" int32_t __wrap_GGI_DrawBitmap(const tagGGIATTR *attr, const tagGBITMAP *bitmap, const tagGFRECT *dst,
                                         const tagGRECT *src, int32_t count)
{
    const int32_t result = __real_GGI_DrawBitmap(attr, bitmap, dst, src, count);
    if (g_bitmapPixels) {
        BITMAP_DrawBitmap(attr, bitmap, dst, src, count);
    }
    return result;
}

extern "C" int32_t __real_MAPROUTE_DrawRoute(void *mapObj, void *path, int32_t routeCount, int32_t mainRoute);
extern "C" int32_t __wrap_MAPROUTE_DrawRoute(void *mapObj, void *path, int32_t routeCount, int32_t mainRoute)
{
    int32_t style = -1;
    CFG_GetParam(G_GUIDE_ROUTE_STYLE, &style);
    g_routeStyles.push_back(style);
    return __real_MAPROUTE_DrawRoute(mapObj, path, routeCount, mainRoute);
}

namespace {

constexpr int32_t kMainW = 80;
constexpr int32_t kMainH = 48;

// A picture drawn: its id and its first destination rectangle.
struct Drawn {
    int32_t id;
    tagGFRECT dst;
};
std::vector<Drawn> drawn()
{
    std::vector<Drawn> out;
    for (const auto &b : drawnBitmaps()) {
        out.push_back({b.bitmap != nullptr ? b.bitmap->nID : 0, b.dst.empty() ? tagGFRECT{} : b.dst[0]});
    }
    return out;
}
std::vector<Drawn> drawnWithId(int32_t id)
{
    std::vector<Drawn> out;
    for (const Drawn &d : drawn()) {
        if (d.id == id) {
            out.push_back(d);
        }
    }
    return out;
}

class MapZoomTest : public navi::test::MapViewTest {
protected:
    void SetUp() override
    {
        MapViewTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        ASSERT_TRUE(navi::test::WriteThemeFiles(root_));
        ASSERT_EQ(startMapView(), 0);
        ASSERT_NE(g_pstViewData, nullptr);
        ASSERT_NE(g_pstMapGuide, nullptr);
        ASSERT_NE(g_pstViewData->pstFrameBuffer, nullptr);
        ASSERT_NE(g_pstViewData->stFrame.pstZoomBuffer, nullptr);
        setParam(G_SYS_ORIENTATION, 0);
        setParam(G_ZOOM_BAR_H, 0);
        setParam(G_ZOOM_BAR_V, 0);
        g_pstViewData->stFrame.bZoomVisible = 1;
        resetState();
        navi::fake::reset();
        g_routeStyles.clear();
        g_bitmapPixels = false;
        std::memset(&zoom_, 0, sizeof(zoom_));
        zoom_.nRoad = 5;
        zoom_.afCarMarker[0] = -1.0f;
        zoom_.afCarMarker[1] = -1.0f;
    }
    void TearDown() override
    {
        g_bitmapPixels = false;
        if (zoomObject_ != nullptr && g_pstViewData != nullptr &&
            g_pstViewData->apMapObj[GMAPZOOM_VIEW_SLOT] == zoomObject_) {
            g_pstViewData->apMapObj[GMAPZOOM_VIEW_SLOT] = nullptr;
            MEK_GRA_ReleaseMapObj(zoomObject_);
        }
        zoomObject_ = nullptr;
        if (g_pstViewData != nullptr) {
            g_pstViewData->stFrame.pLines = nullptr;
            g_pstViewData->stFrame.lZoomLineCount = 0;
        }
        MapViewTest::TearDown();
    }

    // The overlay state as it is at the start of a zoom.
    static void resetState()
    {
        tagGMAPGUIDESTATE &s = g_pstMapGuide->stState;
        s.lPictureWidth = 0;
        s.lPictureHeight = 0;
        s.bCarInJunction = 0;
        s.stServiceRow = {-1, -1, -1, -1};
        s.stRound = {0, nullptr, -1};
    }

    static tagGBITMAP &zoomBuffer() { return *g_pstViewData->stFrame.pstZoomBuffer; }
    static tagGBITMAP &mainBuffer() { return *g_pstViewData->pstFrameBuffer; }

    // Sizes the zoom's frame buffer (software, 2 bytes a pixel).
    static void zoomSize(int32_t w, int32_t h)
    {
        MAPPUB_SetMapSize(1, w, h);
        ASSERT_EQ(zoomBuffer().nWidth, w);
        ASSERT_EQ(zoomBuffer().nHeight, h);
        ASSERT_EQ(zoomBuffer().nBytesPerPixel, 2);
        ASSERT_NE(zoomBuffer().pPixels, nullptr);
    }

    void draw() { MAPGUD_DrawZoom(MAPDATA_GetMainObject(), &zoom_); }

    // The junction zoom's map object (view 12) of the scene fake at w x h, in
    // its slot of the per-view data.
    void *zoomObject(int32_t w, int32_t h)
    {
        if (zoomObject_ == nullptr) {
            EXPECT_EQ(MEK_GRA_CreateMapObj(w, h, GMAPZOOM_VIEW_SLOT, &zoomObject_), 0);
            g_pstViewData->apMapObj[GMAPZOOM_VIEW_SLOT] = zoomObject_;
        }
        return zoomObject_;
    }

    tagGBITMAP *picture(int32_t id, int32_t w, int32_t h, std::vector<tagGRECT> layout = {})
    {
        return pictures_.add(id, w, h, std::move(layout));
    }

    tagVMZOOMBLOCK zoom_{};
    navi::test::FakePictures pictures_;
    void *zoomObject_ = nullptr;
};

// ---- Copy into the main frame buffer -------------------------------------------------------

uint16_t pattern(int32_t x, int32_t y) { return static_cast<uint16_t>(0x1000 + y * 64 + x); }

TEST_F(MapZoomTest, ZoomIsCopiedIntoTheMainFrameAtTheZoomRectangleClippedToIt)
{
    struct Case {
        const char *what;
        tagGRECT rect;
    };
    // Zoom buffer 24 x 16 over the 80 x 48 main buffer.
    const Case cases[] = {
        {"inside", {30, 10, 53, 25}},
        {"beyond the right and bottom edges", {70, 40, 93, 55}},
        {"beyond the left and top edges", {-10, -5, 13, 10}},
        {"wholly outside", {100, 60, 123, 75}},
    };
    constexpr int32_t kW = 24;
    constexpr int32_t kH = 16;
    ASSERT_NO_FATAL_FAILURE(zoomSize(kW, kH));
    ASSERT_EQ(mainBuffer().nWidth, kMainW);
    ASSERT_EQ(mainBuffer().nHeight, kMainH);
    ASSERT_EQ(mainBuffer().nBytesPerPixel, 2);
    zoom_.stView.nViewKind = 2;   // a picture zoom without pictures draws nothing itself
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        auto *zp = reinterpret_cast<uint16_t *>(zoomBuffer().pPixels);
        for (int32_t y = 0; y < kH; ++y) {
            for (int32_t x = 0; x < kW; ++x) {
                zp[y * kW + x] = pattern(x, y);
            }
        }
        auto *mp = reinterpret_cast<uint16_t *>(mainBuffer().pPixels);
        std::memset(mp, 0, static_cast<size_t>(kMainW * kMainH * 2));
        navi::test::setZoomRect(c.rect);
        draw();
        int32_t copied = 0;
        for (int32_t y = 0; y < kMainH; ++y) {
            for (int32_t x = 0; x < kMainW; ++x) {
                const int32_t zx = x - c.rect.left;
                const int32_t zy = y - c.rect.top;
                const bool inside = zx >= 0 && zx < kW && zy >= 0 && zy < kH;
                const uint16_t want = inside ? pattern(zx, zy) : 0;
                ASSERT_EQ(mp[y * kMainW + x], want) << "main pixel " << x << ", " << y;
                copied += inside ? 1 : 0;
            }
        }
        if (std::string(c.what) == "inside") {
            EXPECT_EQ(copied, kW * kH);
        } else if (std::string(c.what) == "beyond the right and bottom edges") {
            EXPECT_EQ(copied, 10 * 8);
        } else if (std::string(c.what) == "beyond the left and top edges") {
            EXPECT_EQ(copied, 14 * 11);
        } else {
            EXPECT_EQ(copied, 0);
        }
    }
}

TEST_F(MapZoomTest, NothingIsDrawnOrCopiedWhileTheZoomIsNotVisible)
{
    ASSERT_NO_FATAL_FAILURE(zoomSize(24, 16));
    std::memset(zoomBuffer().pPixels, 0xFF, static_cast<size_t>(24 * 16 * 2));
    std::memset(mainBuffer().pPixels, 0, static_cast<size_t>(kMainW * kMainH * 2));
    navi::test::setZoomRect({0, 0, 23, 15});
    g_pstViewData->stFrame.bZoomVisible = 0;
    zoom_.stView.nViewKind = 0;
    picture(0x0C010007, 24, 16);
    draw();
    EXPECT_TRUE(drawnBitmaps().empty());
    EXPECT_EQ(reinterpret_cast<uint16_t *>(mainBuffer().pPixels)[0], 0);
}

TEST_F(MapZoomTest, ClearingTheZoomBufferClearsEveryPixelOfIt)
{
    ASSERT_NO_FATAL_FAILURE(zoomSize(24, 16));
    std::memset(zoomBuffer().pPixels, 0xA5, static_cast<size_t>(24 * 16 * 2));
    MAPGUD_ClrZoomMemBlock();
    const auto *p = zoomBuffer().pPixels;
    for (int32_t i = 0; i < 24 * 16 * 2; ++i) {
        ASSERT_EQ(p[i], 0) << i;
    }
}

// ---- Progress bar -----------------------------------------------------------------------------

// Bars: vertical 12 x 80 at (6, 24), horizontal 80 x 12 at (24, 6) (layout
// records of one entry); fills: vertical 6 x 50 offset (3, 4), horizontal
// 50 x 6 offset (4, 3); marker 10 x 10.
class ZoomBarTest : public MapZoomTest {
protected:
    void SetUp() override
    {
        MapZoomTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        ASSERT_NO_FATAL_FAILURE(zoomSize(120, 100));
        for (int32_t i = 0; i < 3; ++i) {
            picture(0x0C010002 + i, 12, 80, {{6, 24, 0, 0}});
            picture(0x0C010008 + i, 80, 12, {{24, 6, 0, 0}});
        }
        picture(0x0C010005, 6, 50, {{3, 4, 0, 0}});
        picture(0x0C01000B, 50, 6, {{4, 3, 0, 0}});
        picture(0x0C010006, 10, 10);
        zoom_.stView.nViewKind = 2;
        zoom_.ucClass = 2;   // 300 m
    }
};

TEST_F(ZoomBarTest, FillAndMarkerFollowTheDistanceAndStayOnTheBar)
{
    struct Case {
        int32_t barDirection;
        int32_t distance;
        int32_t barId;
        float fillX, fillY;
        float markerX, markerY;
    };
    // Vertical (f 6, e 24, fill height 50): a = 50 d / 300, at most 49; fill
    // at (6 + 3, e + a); marker x = 6 + 6 / 2 - 5 + 1 = 5, y = e + a - 5.
    // Horizontal (f 24, e 6, fill width 50): a = (1 - d / 300) 50 within
    // [0, 49]; fill at (f + a, 6 + 3); marker x = f + a - 5, y = 6 + 3 - 5 + 1.
    const Case cases[] = {
        {0, 0, 0x0C010003, 9, 24, 5, 19},
        {0, 150, 0x0C010003, 9, 49, 5, 44},
        {0, 300, 0x0C010003, 9, 73, 5, 68},
        {0, 450, 0x0C010003, 9, 73, 5, 68},   // beyond the range: kept on the bar
        {1, 0, 0x0C010009, 73, 9, 68, 5},
        {1, 150, 0x0C010009, 49, 9, 44, 5},
        {1, 300, 0x0C010009, 24, 9, 19, 5},
        {1, 450, 0x0C010009, 24, 9, 19, 5},   // beyond the range: not left of the bar
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << "direction " << c.barDirection << ", " << c.distance << " m");
        navi::fake::reset();
        pictures_.registerAll();
        setParam(G_ZOOM_BAR_H, c.barDirection);
        zoom_.nDistance = c.distance;
        draw();
        const auto bar = drawnWithId(c.barId);
        ASSERT_EQ(bar.size(), 1u);
        EXPECT_FLOAT_EQ(bar[0].dst.left, c.barDirection == 0 ? 6.0f : 24.0f);
        EXPECT_FLOAT_EQ(bar[0].dst.top, c.barDirection == 0 ? 24.0f : 6.0f);
        const auto fill = drawnWithId(c.barDirection == 0 ? 0x0C010005 : 0x0C01000B);
        ASSERT_EQ(fill.size(), 1u);
        EXPECT_FLOAT_EQ(fill[0].dst.left, c.fillX);
        EXPECT_FLOAT_EQ(fill[0].dst.top, c.fillY);
        const auto marker = drawnWithId(0x0C010006);
        ASSERT_EQ(marker.size(), 1u);
        EXPECT_FLOAT_EQ(marker[0].dst.left, c.markerX);
        EXPECT_FLOAT_EQ(marker[0].dst.top, c.markerY);
        EXPECT_EQ(g_pstMapGuide->stState.lProgressRange, 300);
        EXPECT_EQ(g_pstMapGuide->stState.lProgressPicture, c.barId);
    }
}

TEST_F(ZoomBarTest, RangeKindChoosesTheBarAndDirectionValuesOtherThan0And1ShowNone)
{
    struct Case {
        int32_t orientation;
        int32_t barH, barV;
        uint8_t roadClass;
        int32_t barId;   // 0: no bar
    };
    const Case cases[] = {
        {0, 0, 1, 1, 0x0C010004},   // 500 m
        {0, 0, 1, 2, 0x0C010003},   // 300 m
        {0, 0, 1, 3, 0x0C010002},   // 200 m
        {0, 1, 0, 1, 0x0C01000A},
        {0, 2, 0, 1, 0},            // landscape reads the landscape value
        {1, 2, 1, 1, 0x0C01000A},   // portrait reads the portrait value
        {1, 0, 2, 1, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << "orientation " << c.orientation << ", H " << c.barH << ", V " << c.barV
                                          << ", class " << int(c.roadClass));
        navi::fake::reset();
        pictures_.registerAll();
        setParam(G_SYS_ORIENTATION, c.orientation);
        setParam(G_ZOOM_BAR_H, c.barH);
        setParam(G_ZOOM_BAR_V, c.barV);
        zoom_.ucClass = c.roadClass;
        zoom_.nDistance = 100;
        draw();
        int32_t bars = 0;
        for (const Drawn &d : drawn()) {
            const bool isBar = (d.id >= 0x0C010002 && d.id <= 0x0C010004) || (d.id >= 0x0C010008 && d.id <= 0x0C01000A);
            if (isBar) {
                ++bars;
                EXPECT_EQ(d.id, c.barId);
            }
        }
        EXPECT_EQ(bars, c.barId != 0 ? 1 : 0);
    }
    setParam(G_SYS_ORIENTATION, 0);
}

TEST_F(ZoomBarTest, NoBarForANegativeDistanceAndDefaultPositionsWithoutLayoutRecords)
{
    zoom_.nDistance = -1;
    draw();
    EXPECT_TRUE(drawnWithId(0x0C010003).empty());

    // Bar without a record of exactly one entry: (3, 30); fill without a
    // record: (8, 36) (vertical: its top follows the distance from e = 30).
    navi::fake::reset();
    picture(0x0C010003, 12, 80, {{6, 24, 0, 0}, {1, 1, 0, 0}});
    picture(0x0C010005, 6, 50);
    picture(0x0C010006, 10, 10);
    zoom_.nDistance = 0;
    draw();
    const auto bar = drawnWithId(0x0C010003);
    ASSERT_EQ(bar.size(), 1u);
    EXPECT_FLOAT_EQ(bar[0].dst.left, 3.0f);
    EXPECT_FLOAT_EQ(bar[0].dst.top, 30.0f);
    const auto fill = drawnWithId(0x0C010005);
    ASSERT_EQ(fill.size(), 1u);
    EXPECT_FLOAT_EQ(fill[0].dst.left, 8.0f);
    EXPECT_FLOAT_EQ(fill[0].dst.top, 30.0f);
}

// ---- Picture zoom -----------------------------------------------------------------------------

// The junction picture 77 (100 x 50 native) and its arrows 78 and 79 come
// from the map's pictures; the picture stand-in "decodes" them.
class PictureZoomTest : public MapZoomTest {
protected:
    void SetUp() override
    {
        MapZoomTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        ASSERT_NO_FATAL_FAILURE(zoomSize(40, 24));
        navi::test::setZoomRect({40, 0, 79, 23});
        background_ = makeBitmap(77, 100, 50);
        arrow1_ = makeBitmap(78, 100, 50);
        arrow2_ = makeBitmap(79, 100, 50);
        scriptImages();
        zoom_.stView.nViewKind = 1;
        g_pstViewData->stZoomView.eType = 1;   // the frame's record of the zoom shown
        zoom_.nDistance = 120;
        zoom_.aunPictureKey[0] = 0x009C0100u;
        zoom_.aunPictureKey[1] = 0x00010000u;
        zoom_.aunPictureKey[2] = 77;
        setArrow(0, 78);
        // The zoom's car pictures (flat car, any icon).
        for (uint32_t i = 0; i < 8; ++i) {
            picture(static_cast<int32_t>(0x01070001u + i), 8, 6);
        }
    }
    tagGBITMAP makeBitmap(int32_t id, int32_t w, int32_t h)
    {
        tagGBITMAP b{};
        b.nID = id;
        b.nWidth = w;
        b.nHeight = h;
        b.nBytesPerPixel = 2;
        return b;
    }
    void scriptImages()
    {
        navi::test::setDecodedBitmap(77, &background_);
        navi::test::setDecodedBitmap(78, &arrow1_);
        navi::test::setDecodedBitmap(79, &arrow2_);
        navi::fake::setHook("map_GetImage", [this](const navi::fake::Call &call) {
            const auto *request = pointerArg<const tagGMAPIMAGEREQUEST>(call, 0);
            requests_.push_back(*request);
            tagGMAPIMAGE image{};
            image.nSize = static_cast<int32_t>(sizeof(blob_));
            image.pData = blob_;
            *pointerArg<tagGMAPIMAGE>(call, 1) = image;
            return 0;
        });
    }
    void setArrow(int32_t which, uint32_t id)
    {
        zoom_.stView.aunArrowKey[which][0] = 0x009C0100u;
        zoom_.stView.aunArrowKey[which][1] = 0x00010000u;
        zoom_.stView.aunArrowKey[which][2] = id;
    }
    static int32_t flashes() { return navi::fake::callCount("SHINE_FlashingBitmap"); }

    tagGBITMAP background_{}, arrow1_{}, arrow2_{};
    char blob_[16] = {};
    std::vector<tagGMAPIMAGEREQUEST> requests_;
};

TEST_F(PictureZoomTest, BackgroundFillsTheZoomAndArrowsAreDrawnPlainlyWithoutAntialiasing)
{
    setParam(G_MAP_ANTIALIAS, 0);
    draw();
    ASSERT_GE(requests_.size(), 2u);
    EXPECT_EQ(requests_[0].eType, 3);
    EXPECT_EQ(requests_[0].unPicture, 77u);
    EXPECT_EQ(requests_[0].unClass, 0x009C0100u);
    EXPECT_EQ(requests_[1].unPicture, 78u);
    const auto back = drawnWithId(77);
    ASSERT_EQ(back.size(), 1u);
    EXPECT_FLOAT_EQ(back[0].dst.left, 0.0f);
    EXPECT_FLOAT_EQ(back[0].dst.top, 0.0f);
    EXPECT_FLOAT_EQ(back[0].dst.right, 40.0f);
    EXPECT_FLOAT_EQ(back[0].dst.bottom, 24.0f);
    EXPECT_EQ(drawnWithId(78).size(), 1u);
    EXPECT_EQ(flashes(), 0);
    // Its native size is kept for the car.
    EXPECT_EQ(g_pstMapGuide->stState.lPictureWidth, 100);
    EXPECT_EQ(g_pstMapGuide->stState.lPictureHeight, 50);
    // The background and the arrows went into the zoom's buffer.
    for (const auto &b : drawnBitmaps()) {
        EXPECT_EQ(b.attr.pstTarget, g_pstViewData->stFrame.pstZoomBuffer);
    }
}

TEST_F(PictureZoomTest, ArrowsFlashWithAntialiasingWithTheSecondArrowsId)
{
    setParam(G_MAP_ANTIALIAS, 1);
    setArrow(1, 79);
    draw();
    EXPECT_EQ(flashes(), 1);
    EXPECT_TRUE(drawnWithId(78).empty());
    EXPECT_TRUE(drawnWithId(79).empty());
    const auto calls = navi::fake::calls();
    for (const auto &c : calls) {
        if (c.name == "SHINE_FlashingBitmap") {
            EXPECT_EQ(c.args.at(2), "79");   // the second arrow's id
            EXPECT_EQ(c.args.at(4), "2");    // both arrows
        }
    }
    // An arrow key without its second 16-bit word names no arrow.
    navi::fake::reset();
    pictures_.registerAll();
    scriptImages();
    zoom_.stView.aunArrowKey[0][1] = 0x0000FFFFu;
    zoom_.stView.aunArrowKey[1][1] = 0x0000FFFFu;
    draw();
    EXPECT_EQ(flashes(), 0);
}

TEST_F(PictureZoomTest, CarPointIsScaledFromThePictureAndNoCarWithoutThePicturesSize)
{
    // (50, 25) in a 100 x 50 picture shown at 40 x 24: (20, 12); the 8 x 6
    // car centred there.
    zoom_.afCarMarker[0] = 50.0f;
    zoom_.afCarMarker[1] = 25.0f;
    draw();
    int32_t cars = 0;
    for (const Drawn &d : drawn()) {
        if ((static_cast<uint32_t>(d.id) & 0xFFFF0000u) == 0x01070000u) {
            ++cars;
            EXPECT_FLOAT_EQ(d.dst.left, 16.0f);
            EXPECT_FLOAT_EQ(d.dst.top, 9.0f);
            EXPECT_FLOAT_EQ(d.dst.right, 24.0f);
            EXPECT_FLOAT_EQ(d.dst.bottom, 15.0f);
        }
    }
    EXPECT_EQ(cars, 1);

    // A decoded picture that reports no size gives no scale: no car, and no
    // division by zero.
    navi::fake::reset();
    pictures_.registerAll();
    background_.nWidth = 0;
    background_.nHeight = 0;
    zoom_.aunPictureKey[2] = 80;
    navi::test::setDecodedBitmap(80, &background_);
    scriptImages();
    draw();
    EXPECT_EQ(g_pstMapGuide->stState.lPictureWidth, 0);
    for (const Drawn &d : drawn()) {
        EXPECT_NE(static_cast<uint32_t>(d.id) & 0xFFFF0000u, 0x01070000u);
    }
}

// ---- Service icons -------------------------------------------------------------------------------

// Kernel flags of the service indexes 0..8, typed from the conversion table
// (index i is middle bit 31 - i), and the zoom's icon of each index.
constexpr uint32_t kKernelOfIndex[9] = {0x00008000u, 0x00010000u, 0x10000000u, 0x04000000u, 0x00080000u,
                                        0x00200000u, 0x08000000u, 0x00400000u, 0x00100000u};
constexpr int32_t kIconOfIndex[9] = {0x0C010010, 0x0C010011, 0x0C01001D, 0x0C01001B, 0x0C010014,
                                     0x0C010016, 0x0C01001C, 0x0C010017, 0x0C010015};

TEST_F(PictureZoomTest, ServiceIconsOfAServiceAreaFollowTheRowUpToEightAndStopAtTheEdge)
{
    uint32_t flags = 0;
    for (uint32_t f : kKernelOfIndex) {
        flags |= f;
    }
    for (int32_t i = 0; i < 9; ++i) {
        picture(kIconOfIndex[i], 20, 20);
    }
    struct Case {
        const char *what;
        int32_t zoomW, zoomH;
        int32_t kind, subKind;
        tagGRECT row;
        int32_t icons;
    };
    const Case cases[] = {
        {"eight at most", 200, 60, 1, 9, {0, 30, 0, 50}, 8},
        {"stops at the right edge", 90, 60, 1, 9, {0, 30, 0, 50}, 4},
        {"row below the zoom", 200, 40, 1, 9, {0, 30, 0, 50}, 0},
        {"no service area", 200, 60, 1, 3, {0, 30, 0, 50}, 0},
        {"picture kind 2", 200, 60, 2, 9, {0, 30, 0, 50}, 0},
        {"empty row", 200, 60, 1, 9, {0, 0, 0, 0}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        navi::fake::reset();
        pictures_.registerAll();
        scriptImages();
        resetState();
        picture(0x0C01000C, 4, 4, {c.row});
        ASSERT_NO_FATAL_FAILURE(zoomSize(c.zoomW, c.zoomH));
        zoom_.stView.nViewKind = c.kind;
        zoom_.ucKind = static_cast<uint8_t>(c.subKind);
        zoom_.nSAValue = static_cast<int32_t>(flags);
        draw();
        int32_t n = 0;
        for (const Drawn &d : drawn()) {
            if (d.id < 0x0C010010 || d.id > 0x0C010020) {
                continue;
            }
            ASSERT_LT(n, 9);
            EXPECT_EQ(d.id, kIconOfIndex[n]);
            EXPECT_FLOAT_EQ(d.dst.left, static_cast<float>(c.row.left + 20 * n));
            EXPECT_FLOAT_EQ(d.dst.top, static_cast<float>(c.row.top));
            EXPECT_FLOAT_EQ(d.dst.right, static_cast<float>(c.row.left + 20 * n + 20));
            EXPECT_FLOAT_EQ(d.dst.bottom, static_cast<float>(c.row.bottom));
            ++n;
        }
        EXPECT_EQ(n, c.icons);
    }
}

TEST_F(MapZoomTest, VectorZoomStartsFromTheMapUnderTheZoomRectangle)
{
    // The zoom's buffer takes the main picture under the zoom rectangle
    // before the (recorded, pixel-less) background goes over it.
    constexpr int32_t kW = 24;
    constexpr int32_t kH = 16;
    ASSERT_NO_FATAL_FAILURE(zoomSize(kW, kH));
    auto *mp = reinterpret_cast<uint16_t *>(mainBuffer().pPixels);
    for (int32_t y = 0; y < kMainH; ++y) {
        for (int32_t x = 0; x < kMainW; ++x) {
            mp[y * kMainW + x] = pattern(x, y);
        }
    }
    std::memset(zoomBuffer().pPixels, 0, static_cast<size_t>(kW * kH * 2));
    navi::test::setZoomRect({30, 10, 53, 25});
    picture(0x0C010007, kW, kH);
    zoom_.stView.nViewKind = 0;
    zoom_.nDistance = 200;
    draw();
    const auto *zp = reinterpret_cast<const uint16_t *>(zoomBuffer().pPixels);
    for (int32_t y = 0; y < kH; ++y) {
        for (int32_t x = 0; x < kW; ++x) {
            ASSERT_EQ(zp[y * kW + x], pattern(30 + x, 10 + y)) << x << ", " << y;
        }
    }
    ASSERT_EQ(drawnWithId(0x0C010007).size(), 1u);
}

TEST_F(MapZoomTest, LabelKindsChooseExpresswayLabelsRoadNamesOrNothing)
{
    ASSERT_NO_FATAL_FAILURE(zoomSize(40, 24));
    navi::test::setZoomRect({40, 0, 79, 23});
    struct Case {
        int32_t kind;
        int32_t freeway;   // 1 expressway label
        int32_t name;      // 1 road-name text
    };
    const Case cases[] = {
        {89, 0, 0}, {90, 1, 0}, {98, 1, 0}, {99, 0, 1}, {127, 0, 1},
        {128, 0, 0}, {140, 0, 0}, {141, 0, 1}, {255, 0, 1},
    };
    std::u16string text = u"Ring";
    for (const Case &c : cases) {
        SCOPED_TRACE(c.kind);
        navi::fake::reset();
        g_freewayLabels.clear();
        tagGPOINTOBJ point{};
        point.nType = c.kind;
        point.stPos = {12, 9, 0};
        point.pText = reinterpret_cast<GCHAR *>(text.data());
        point.nTextLen = static_cast<int32_t>(text.size());
        g_pstViewData->stFrame.pRoadNames = &point;
        g_pstViewData->stFrame.lRoadNameCount = 1;
        zoom_.stView.nViewKind = 0;
        zoom_.nDistance = 200;
        draw();
        g_pstViewData->stFrame.pRoadNames = nullptr;
        g_pstViewData->stFrame.lRoadNameCount = 0;
        EXPECT_EQ(static_cast<int32_t>(g_freewayLabels.size()), c.freeway);
        int32_t names = 0;
        for (const auto &t : navi::test::drawnTexts()) {
            if (t.lines.size() == 1 && t.lines[0] == text) {
                ++names;
                EXPECT_FLOAT_EQ(t.x, 12.0f);
                EXPECT_FLOAT_EQ(t.y, 9.0f);
                EXPECT_EQ(t.attr.pstTarget, g_pstViewData->stFrame.pstZoomBuffer);
            }
        }
        EXPECT_EQ(names, c.name);
    }
}

// ---- Roundabout exits -------------------------------------------------------------------------

TEST_F(MapZoomTest, RoundaboutExitsShowTheirNumbersAndTheRouteExitOnlyHighlighted)
{
    ASSERT_NO_FATAL_FAILURE(zoomSize(40, 24));
    void *obj = MAPDATA_GetMainObject();
    ASSERT_NE(obj, nullptr);
    g_pstViewData->fScaleValue = 200.0f;
    // Exits 0..4 numbered "1", "2", "3", "12" and "-1"; the route takes exit
    // 1 (number 2). Records 5..9 are the points that give each exit its
    // direction; exit i's picture goes there (the scene stand-in hands the
    // point on the line back as that point), i.e. on the screen at
    // (40 + 2 i, 24 - 2 i) of the 80 x 48 view.
    const std::u16string texts[5] = {u"1", u"2", u"3", u"12", u"-1"};
    std::vector<std::u16string> keep(texts, texts + 5);
    tagGPOINTOBJ exits[10] = {};
    for (int32_t i = 0; i < 5; ++i) {
        exits[i].nType = 40;
        exits[i].stPos = {11961500 + 500, 57700600 + 500, 0};
        exits[i].pText = reinterpret_cast<GCHAR *>(keep[static_cast<size_t>(i)].data());
        exits[i].nTextLen = static_cast<int32_t>(keep[static_cast<size_t>(i)].size());
        exits[5 + i].nType = 40;
        exits[5 + i].stPos = {11961500 + 20 * i, 57700600 + 20 * i, 0};
    }
    g_pstMapGuide->stState.stRound = {10, exits, 1};
    for (int32_t n = 0; n <= 10; ++n) {
        picture(0x0408000A + n, 16, 12);
    }
    // Highlighted exits 0..8 (9 and 10 share their ids with numbers 0 and 1).
    for (int32_t i = 0; i <= 8; ++i) {
        picture(0x04080001 + i, 18, 14);
    }
    std::vector<int32_t> distances;
    navi::fake::setHook("pub_PointOnLine", [&distances](const navi::fake::Call &call) {
        auto *out = pointerArg<int32_t>(call, 6);
        out[0] = std::stoi(call.args.at(0));
        out[1] = std::stoi(call.args.at(1));
        distances.push_back(std::stoi(call.args.at(7)));
        return 0;
    });

    MAPGUD_DrawRoundPoint(obj);
    const auto d = drawn();
    ASSERT_EQ(d.size(), 3u);
    // Exit 0 (number 1) and exit 2 (number 3); exit 1 only as the route's.
    EXPECT_EQ(d[0].id, 0x0408000A + 1);
    EXPECT_FLOAT_EQ(d[0].dst.left, 40.0f - 8.0f);
    EXPECT_FLOAT_EQ(d[0].dst.top, 24.0f - 6.0f);
    EXPECT_EQ(d[1].id, 0x0408000A + 3);
    EXPECT_FLOAT_EQ(d[1].dst.left, 44.0f - 8.0f);
    EXPECT_FLOAT_EQ(d[1].dst.top, 20.0f - 6.0f);
    EXPECT_EQ(d[2].id, 0x04080001 + 1);
    EXPECT_FLOAT_EQ(d[2].dst.left, 42.0f - 9.0f);
    EXPECT_FLOAT_EQ(d[2].dst.top, 22.0f - 7.0f);
    // Picture width x scale value / 20 from the exit's direction point.
    EXPECT_EQ(distances, (std::vector<int32_t>{16 * 200 / 20, 16 * 200 / 20, 18 * 200 / 20}));
    g_pstMapGuide->stState.stRound = {0, nullptr, -1};
}

// ---- The sample package -------------------------------------------------------------------------

TEST(ZoomPictures, TheSamplePackageHoldsTheZoomPicturesWithTheirLayoutRecords)
{
    const gresource::Package pkg = gresource::SamplePackage();
    std::string error;
    EXPECT_FALSE(gresource::Write(pkg, &error).empty()) << error;
    auto find = [&pkg](int32_t id) -> const gresource::Picture * {
        for (const auto &p : pkg.pictures) {
            if (p.id == id) {
                return &p;
            }
        }
        return nullptr;
    };
    for (int32_t id : {0x0C010001, 0x0C010007, 0x0C010006, 0x01080004}) {
        EXPECT_NE(find(id), nullptr) << std::hex << id;
    }
    // Bars: exactly one entry (where the bar sits); fills: one entry (offset).
    for (int32_t id : {0x0C010002, 0x0C010003, 0x0C010004, 0x0C010008, 0x0C010009, 0x0C01000A, 0x0C010005,
                       0x0C01000B}) {
        const gresource::Picture *p = find(id);
        ASSERT_NE(p, nullptr) << std::hex << id;
        EXPECT_EQ(p->rects.size(), 1u) << std::hex << id;
    }
    // Longer range, longer bar.
    EXPECT_LT(find(0x0C010002)->height, find(0x0C010004)->height);
    EXPECT_LT(find(0x0C010008)->width, find(0x0C01000A)->width);
    // The service row: a rectangle in entry 0.
    const gresource::Picture *row = find(0x0C01000C);
    ASSERT_NE(row, nullptr);
    ASSERT_FALSE(row->rects.empty());
    EXPECT_LT(row->rects[0].left, row->rects[0].right);
    EXPECT_LT(row->rects[0].top, row->rects[0].bottom);
    // Service icons of every index, roundabout exits 0..10 and numbers 0..10.
    for (int32_t low = 0x10; low <= 0x20; ++low) {
        EXPECT_NE(find(0x0C010000 + low), nullptr) << std::hex << low;
    }
    for (int32_t n = 0; n <= 10; ++n) {
        EXPECT_NE(find(0x04080001 + n), nullptr) << n;
        EXPECT_NE(find(0x0408000A + n), nullptr) << n;
    }
}

// ---- Vector zoom ------------------------------------------------------------------------------------

TEST_F(MapZoomTest, VectorRoadsAreBorderedFilledAndDashedAndTheRouteIsDrawnAsAheadUntilTheJunction)
{
    ASSERT_NO_FATAL_FAILURE(zoomSize(40, 24));
    navi::test::setZoomRect({40, 0, 79, 23});
    // One tile: classes 1, 12 and 13 (the last is not a road of the zoom).
    std::vector<tagGPOINT> a = {{1, 1, 0}, {30, 1, 0}};
    std::vector<tagGPOINT> b = {{1, 5, 0}, {1, 20, 0}};
    std::vector<tagGPOINT> c = {{5, 5, 0}, {20, 20, 0}};
    tagGLINEITEM items[3] = {};
    items[0] = {0, 1, 0, 0, 0, 2, 0, a.data()};
    items[1] = {0, 12, 0, 0, 1, 2, 0, b.data()};
    items[2] = {0, 13, 0, 0, 2, 2, 0, c.data()};
    tagGLINEOBJ tile{};
    tile.u16ObjTotal = 3;
    tile.u16ItemCount = 3;
    tile.pstItems = items;
    tile.stRefPoint = {11961500, 57700600, 0};
    g_pstViewData->stFrame.pLines = &tile;
    g_pstViewData->stFrame.lZoomLineCount = 1;
    picture(0x0C010007, 40, 24);
    zoom_.stView.nViewKind = 0;
    zoom_.nDistance = 200;
    const int32_t three = 3;
    CFG_SetParam(G_GUIDE_ROUTE_STYLE, &three);

    draw();
    std::vector<navi::test::GgiDraw> lines;
    for (const auto &d : navi::test::ggiDraws()) {
        if (d.name == "GGI_DrawPolylines") {
            lines.push_back(d);
        }
    }
    ASSERT_GE(lines.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        ASSERT_EQ(lines[i].lines.size(), 2u) << i;   // classes 1 and 12 only
        EXPECT_EQ(lines[i].lines[0].points.size(), 2u);
        EXPECT_EQ(lines[i].attr.pstTarget, g_pstViewData->stFrame.pstZoomBuffer);
    }
    EXPECT_EQ(lines[0].attr.stLine.bBorder, 1);
    EXPECT_EQ(lines[1].attr.stLine.bBorder, 0);
    EXPECT_TRUE(lines[1].dash.empty());
    EXPECT_EQ(lines[2].dash, (std::vector<int32_t>{10, 5}));
    // The background went into the zoom's buffer first, over its whole size.
    const auto back = drawnWithId(0x0C010007);
    ASSERT_EQ(back.size(), 1u);
    EXPECT_FLOAT_EQ(back[0].dst.right, 40.0f);
    EXPECT_FLOAT_EQ(back[0].dst.bottom, 24.0f);
    // The route line saw style 1, and the style is back afterwards.
    ASSERT_EQ(g_routeStyles.size(), 1u);
    EXPECT_EQ(g_routeStyles[0], 1);
    int32_t style = 0;
    CFG_GetParam(G_GUIDE_ROUTE_STYLE, &style);
    EXPECT_EQ(style, 3);

    // Once the car is in the junction the style is left as it is.
    g_routeStyles.clear();
    g_pstMapGuide->stState.bCarInJunction = 1;
    draw();
    ASSERT_EQ(g_routeStyles.size(), 1u);
    EXPECT_EQ(g_routeStyles[0], 3);
    const int32_t zero = 0;
    CFG_SetParam(G_GUIDE_ROUTE_STYLE, &zero);
}

// ---- Pixels of the vector zoom ------------------------------------------------------------------

uint16_t rgb565(const navi::themewriter::Rgba &c)
{
    return static_cast<uint16_t>(((c.r >> 3) << 11) | ((c.g >> 2) << 5) | (c.b >> 3));
}

// The zoom's colour as the theme writer styles it (theme 0, day; the same at
// every level).
uint16_t zoomBackgroundColour()
{
    return rgb565(navi::themewriter::styledColour(0, false, 0x4E, 0, 0));
}

TEST_F(MapZoomTest, VectorZoomWithoutItsBackgroundPictureShowsTheThemesZoomColourInTheZoomRectangle)
{
    // 24 x 16 zoom at (30, 10) of the 80 x 48 main frame; no picture 0x0C010007.
    constexpr int32_t kW = 24;
    constexpr int32_t kH = 16;
    const tagGRECT rect = {30, 10, 53, 25};
    const uint16_t want = zoomBackgroundColour();
    ASSERT_NE(want, pattern(0, 0));
    for (int32_t kind : {0, 3, 4}) {
        SCOPED_TRACE(kind);
        ASSERT_NO_FATAL_FAILURE(zoomSize(kW, kH));
        auto *mp = reinterpret_cast<uint16_t *>(mainBuffer().pPixels);
        for (int32_t y = 0; y < kMainH; ++y) {
            for (int32_t x = 0; x < kMainW; ++x) {
                mp[y * kMainW + x] = pattern(x, y);
            }
        }
        // Whatever the zoom's buffer held before is painted over.
        std::memset(zoomBuffer().pPixels, 0x5A, static_cast<size_t>(kW * kH * 2));
        navi::test::setZoomRect(rect);
        zoom_.stView.nViewKind = kind;
        zoom_.nDistance = 200;
        draw();
        EXPECT_TRUE(drawnWithId(0x0C010007).empty());
        for (int32_t y = 0; y < kMainH; ++y) {
            for (int32_t x = 0; x < kMainW; ++x) {
                const bool inside = x >= rect.left && x <= rect.right && y >= rect.top && y <= rect.bottom;
                ASSERT_EQ(mp[y * kMainW + x], inside ? want : pattern(x, y)) << "main pixel " << x << ", " << y;
            }
        }
    }
}

// The flat car of the zoom (software drawing): in a vector zoom once the car
// is in the junction, at the car's point on the zoom's map object; in a
// picture zoom at the record's car point scaled from the picture. Either way
// the unturned picture is centred on the point in the zoom's buffer and
// reaches the main frame shifted by the zoom rectangle's corner.
TEST_F(MapZoomTest, FlatCarIsCentredOnItsPointInTheZoomAndLandsThereInTheMainFrame)
{
    constexpr int32_t kW = 40;
    constexpr int32_t kH = 24;
    constexpr int32_t kCarW = 8;
    constexpr int32_t kCarH = 6;
    constexpr uint16_t kCarColour = 0xF81F;
    const tagGRECT rect = {36, 8, 75, 31};
    ASSERT_NO_FATAL_FAILURE(zoomSize(kW, kH));
    void *obj = zoomObject(kW, kH);
    ASSERT_NE(obj, nullptr);
    const navi::test::SceneObject &scene = navi::test::SceneFake::get().objects.at(obj);
    ASSERT_EQ(scene.width, kW);
    ASSERT_EQ(scene.height, kH);
    // Every flat and zoom car picture the car's state may choose, filled.
    const uint32_t bases[] = {GMAPCAR_PIC_FLAT_NOFIX, GMAPCAR_PIC_FLAT_FIX, GMAPCAR_PIC_FLAT_DEMO, GMAPCAR_PIC_ZOOM};
    for (uint32_t base : bases) {
        for (uint32_t icon = 0; icon < 8; ++icon) {
            tagGBITMAP *car = picture(static_cast<int32_t>(base + icon), kCarW, kCarH);
            auto *px = reinterpret_cast<uint16_t *>(car->pPixels);
            std::fill(px, px + kCarW * kCarH, kCarColour);
        }
    }
    // The picture zoom's junction picture: 100 x 50, shown at 40 x 24.
    tagGBITMAP junction{};
    junction.nID = 77;
    junction.nWidth = 100;
    junction.nHeight = 50;
    junction.nBytesPerPixel = 2;
    char blob[16] = {};

    struct Case {
        const char *what;
        int32_t kind;
        float markerX, markerY;   // picture zoom: the car in the picture's pixels
        int32_t carLeft, carTop;  // expected top-left of the car in the zoom
    };
    // Vector zoom: the car 50 units east and 30 units south of the zoom's
    // centre is at (20 + 5, 12 + 3) on its 40 x 24 object; the 8 x 6 car
    // from (21, 12). Picture zoom: (75, 25) of 100 x 50 is (30, 12) at
    // 40 x 24; the car from (26, 9).
    const Case cases[] = {
        {"vector zoom, car in the junction", 0, -1.0f, -1.0f, 21, 12},
        {"picture zoom", 1, 75.0f, 25.0f, 26, 9},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        navi::fake::reset();
        pictures_.registerAll();
        g_bitmapPixels = true;
        g_pstLocCar->stCoord = {scene.centerX + 50, scene.centerY - 30};
        g_pstLocCar->bFixValid = 1;
        g_pstLocCar->fDirection = 90.0f;
        resetState();
        g_pstMapGuide->stState.bCarInJunction = 1;
        g_pstViewData->stZoomView.eType = c.kind;
        zoom_.stView.nViewKind = c.kind;
        zoom_.nDistance = 30;
        zoom_.afCarMarker[0] = c.markerX;
        zoom_.afCarMarker[1] = c.markerY;
        if (c.kind == 1) {
            navi::test::setDecodedBitmap(77, &junction);
            zoom_.aunPictureKey[0] = 0x009C0100u;
            zoom_.aunPictureKey[1] = 0x00010000u;
            zoom_.aunPictureKey[2] = 77;
            navi::fake::setHook("map_GetImage", [&blob](const navi::fake::Call &call) {
                tagGMAPIMAGE image{};
                image.nSize = static_cast<int32_t>(sizeof(blob));
                image.pData = blob;
                *pointerArg<tagGMAPIMAGE>(call, 1) = image;
                return 0;
            });
        }
        std::memset(zoomBuffer().pPixels, 0, static_cast<size_t>(kW * kH * 2));
        std::memset(mainBuffer().pPixels, 0, static_cast<size_t>(kMainW * kMainH * 2));
        navi::test::setZoomRect(rect);
        MAPGUD_DrawZoom(obj, &zoom_);
        const auto *mp = reinterpret_cast<const uint16_t *>(mainBuffer().pPixels);
        int32_t carPixels = 0;
        for (int32_t y = rect.top; y <= rect.bottom; ++y) {
            for (int32_t x = rect.left; x <= rect.right; ++x) {
                const int32_t zx = x - rect.left;
                const int32_t zy = y - rect.top;
                const bool onCar = zx >= c.carLeft && zx < c.carLeft + kCarW && zy >= c.carTop && zy < c.carTop + kCarH;
                const bool isCar = mp[y * kMainW + x] == kCarColour;
                ASSERT_EQ(isCar, onCar) << "main pixel " << x << ", " << y;
                carPixels += isCar ? 1 : 0;
            }
        }
        EXPECT_EQ(carPixels, kCarW * kCarH);
        // The car went into the zoom's buffer, not into the main frame directly.
        for (const auto &b : drawnBitmaps()) {
            EXPECT_EQ(b.attr.pstTarget, g_pstViewData->stFrame.pstZoomBuffer);
        }
    }
    g_bitmapPixels = false;
    g_pstViewData->stZoomView.eType = 0;
    // Before the junction the vector zoom shows no car.
    navi::fake::reset();
    pictures_.registerAll();
    g_pstMapGuide->stState.bCarInJunction = 0;
    zoom_.stView.nViewKind = 0;
    MAPGUD_DrawZoom(obj, &zoom_);
    for (const Drawn &d : drawn()) {
        EXPECT_NE(static_cast<uint32_t>(d.id) & 0xFFFF0000u, 0x01070000u) << std::hex << d.id;
    }
}

// ---- Journey points in the zoom -----------------------------------------------------------------

// Rows on the zoom's 40 x 24 map object (a map point dx, dy units from its
// centre is at (20 + dx / 10, 12 - dy / 10)): start (5, 20), way point 1
// passed (10, 10), way point 2 (15, 6), way point 3 special (25, 6), way
// point 4 without a coordinate, way point 5 outside the object (60, 6),
// destination (35, 18).
class ZoomJourneyTest : public MapZoomTest {
protected:
    void SetUp() override
    {
        MapZoomTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        ASSERT_NO_FATAL_FAILURE(zoomSize(40, 24));
        navi::test::setZoomRect({40, 0, 79, 23});
        obj_ = zoomObject(40, 24);
        ASSERT_NE(obj_, nullptr);
        const navi::test::SceneObject &scene = navi::test::SceneFake::get().objects.at(obj_);
        const auto at = [&scene](int32_t sx, int32_t sy) {
            return tagGCOORD{scene.centerX + (sx - 20) * 10, scene.centerY - (sy - 12) * 10};
        };
        std::memset(rows_, 0, sizeof(rows_));
        rows_[0].stCoord = at(5, 20);
        rows_[1].stCoord = at(10, 10);
        rows_[1].ucPassed = 1;
        rows_[2].stCoord = at(15, 6);
        rows_[3].stCoord = at(25, 6);
        rows_[3].lCategoryID = 77;
        rows_[5].stCoord = at(60, 6);
        rows_[6].stCoord = at(35, 18);
        // Start without a layout record: anchor (w / 2, h); destination with
        // one: anchor (5, 32), its first entry's third and fourth values.
        picture(0x04010001, 20, 26);
        picture(0x04010002, 24, 32, {{0, 0, 5, 32}});
        for (int32_t id = 0x04020001; id <= 0x0402000B; ++id) {
            picture(id, 10, 14);
        }
    }
    void TearDown() override
    {
        MAPPARAM_SetVMMapParam(10, 0);
        MapZoomTest::TearDown();
    }
    void drawRows(int32_t style)
    {
        navi::fake::reset();
        pictures_.registerAll();
        navi::fake::setHook("JNY_IsSpecialMidwayPoint",
                            [](const navi::fake::Call &call) { return call.args.at(0) == "77" ? 1 : 0; });
        navi::test::setJourneyRows(rows_);
        MAPPARAM_SetVMMapParam(10, style);
        MAPGUD_DrawZoomJourneyPoint(nullptr);
    }

    void *obj_ = nullptr;
    tagGPOI rows_[7];
};

TEST_F(ZoomJourneyTest, StyleChoosesNumberedOrPlainWayPointsAndPassedOrUnplacedRowsAreLeftOut)
{
    struct Want {
        int32_t id;
        float left, top;
    };
    struct Case {
        int32_t style;
        std::vector<Want> want;
    };
    // Start (5, 20) - (10, 26); way points (x - 5, y - 14); destination
    // (35, 18) - (5, 32).
    const Case cases[] = {
        {1, {{0x04010001, -5, -6}, {0x04020000 + 2, 10, -8}, {0x04020005 + 3, 20, -8}, {0x04010002, 30, -14}}},
        {0, {{0x04010001, -5, -6}, {0x04020000 + 1, 10, -8}, {0x04020005 + 1, 20, -8}, {0x04010002, 30, -14}}},
        {2, {}},
        {-1, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << "style " << c.style);
        drawRows(c.style);
        const auto d = drawn();
        ASSERT_EQ(d.size(), c.want.size());
        for (size_t i = 0; i < d.size(); ++i) {
            EXPECT_EQ(d[i].id, c.want[i].id) << i;
            EXPECT_FLOAT_EQ(d[i].dst.left, c.want[i].left) << i;
            EXPECT_FLOAT_EQ(d[i].dst.top, c.want[i].top) << i;
            // Natural size.
            const float w = d[i].id == 0x04010001 ? 20.0f : d[i].id == 0x04010002 ? 24.0f : 10.0f;
            const float h = d[i].id == 0x04010001 ? 26.0f : d[i].id == 0x04010002 ? 32.0f : 14.0f;
            EXPECT_FLOAT_EQ(d[i].dst.right - d[i].dst.left, w) << i;
            EXPECT_FLOAT_EQ(d[i].dst.bottom - d[i].dst.top, h) << i;
        }
        for (const auto &b : drawnBitmaps()) {
            EXPECT_EQ(b.attr.pstTarget, g_pstViewData->stFrame.pstZoomBuffer);
        }
        // The current rows are read, never the plan's.
        EXPECT_EQ(navi::test::plannedJourneyCalls(), 0);
    }
    // Rows that cannot be read: nothing.
    navi::fake::reset();
    pictures_.registerAll();
    navi::test::setJourneyRows(rows_, 6);
    MAPPARAM_SetVMMapParam(10, 1);
    MAPGUD_DrawZoomJourneyPoint(nullptr);
    EXPECT_TRUE(drawn().empty());
}

// The vector zoom draws the journey points on the zoom's map object into its
// buffer; a picture zoom draws none.
TEST_F(ZoomJourneyTest, VectorZoomDrawsThemAndPictureZoomDoesNot)
{
    for (int32_t kind : {0, 3, 4, 1, 2}) {
        SCOPED_TRACE(kind);
        navi::fake::reset();
        pictures_.registerAll();
        navi::fake::setHook("JNY_IsSpecialMidwayPoint",
                            [](const navi::fake::Call &call) { return call.args.at(0) == "77" ? 1 : 0; });
        navi::test::setJourneyRows(rows_);
        MAPPARAM_SetVMMapParam(10, 1);
        zoom_.stView.nViewKind = kind;
        zoom_.nDistance = 200;
        MAPGUD_DrawZoom(obj_, &zoom_);
        std::vector<int32_t> ids;
        for (const Drawn &d : drawn()) {
            if ((d.id & 0xFFFF0000) == 0x04010000 || (d.id & 0xFFFF0000) == 0x04020000) {
                ids.push_back(d.id);
            }
        }
        if (kind == 1 || kind == 2) {
            EXPECT_TRUE(ids.empty());
        } else {
            EXPECT_EQ(ids, (std::vector<int32_t>{0x04010001, 0x04020002, 0x04020008, 0x04010002}));
        }
    }
}

}  // namespace
