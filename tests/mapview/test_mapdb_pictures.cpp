// The junction zoom's pictures and the sign posts drawn from a map database:
// pictures written by the map database writer, read by the map module's
// picture requests through the data layer's picture loader, decoded and
// stretched by the picture cache and drawn by the software backend into the
// harness's frame buffers (the harness's recording picture calls are
// replaced here by those real ones). Expected pixels come from the pictures'
// own geometry: a background of two colour halves shows its split at the
// middle of its rectangle, an arrow's opaque patch lands where its place in
// the picture scales to.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Engine/frame/config/cfg.h"
#include "Engine/frame/config/gparam.h"
#include "Engine/frame/kernel/mek.h"
#include "Engine/graphics/ggi/ggi.h"
#include "Engine/graphics/ggi/ggi_parts.h"
#include "Engine/graphics/soft/pub_soft.h"
#include "Engine/guide/kernel/guide_types.h"
#include "Engine/map/module/map.h"
#include "Engine/map/view/mapdata.h"
#include "Engine/map/view/mapdraw.h"
#include "Engine/map/view/mapgud.h"
#include "Engine/map/view/mappub.h"
#include "Engine/map/view/mapzoom.h"
#include "tests/mapview/mapview_harness.h"
#include "tests/mapview/signpost_db.h"
#include "tests/mapview/theme_files.h"
#include "tests/mapview/zoom_db.h"
#include "tools/gresource/gresourcewriter.h"

// ---- The real picture calls ------------------------------------------------------------------

// Decoding and the cache, stretching and the software backend's bitmap drawer
// in place of the harness's recording stand-ins. The backend kind is defined
// here, so that the graphics interface's own dispatch stays out of the
// program (the harness has its drawing calls).
int32_t g_euGGIType = GGI_TYPE_SOFTWARE;
tagGBITMAP *GGI_LoadBuffer(const uint8_t *bytes, int32_t length, int32_t id, const tagGPICATTR *attr)
{
    return GPIC_LoadBuffer(bytes, length, id, attr);
}
tagGBITMAP *GGI_StretchBitmap(tagGBITMAP *bitmap, const tagGPICATTR *request)
{
    return GROT_StretchBitmap(bitmap, request);
}
int32_t GGI_DrawBitmap(const tagGGIATTR *attr, const tagGBITMAP *bitmap, const tagGFRECT *dst, const tagGRECT *src,
                       int32_t count)
{
    return BITMAP_DrawBitmap(attr, bitmap, dst, src, count);
}

// The map module's block: only its picture handle is used here (the map
// module's picture access is built into this program without the module).
tagGMAPPARAMS *g_pstMapParams = nullptr;

namespace {

// What the arrows' flashing was handed (the pictures stay in the picture cache).
struct Flash {
    int32_t arrowId = 0;
    int32_t count = 0;
    std::vector<const tagGBITMAP *> arrows;
    const tagGBITMAP *background = nullptr;
};
std::vector<Flash> g_flashes;

}  // namespace

int32_t GGI_FlashingBitmap(uint32_t, uint32_t, int32_t arrowId, tagGBITMAP **list, int32_t count,
                           tagGBITMAP *background, const tagGGIATTR *, const tagGFRECT *, const tagGRECT *,
                           const tagGPICATTR *)
{
    Flash f;
    f.arrowId = arrowId;
    f.count = count;
    for (int32_t i = 0; list != nullptr && i < count; ++i) {
        f.arrows.push_back(list[i]);
    }
    f.background = background;
    g_flashes.push_back(f);
    return 0;
}

namespace navi::test {
namespace {

constexpr uint16_t kMainFill = 0x1234;   // the main frame before a drawing
constexpr uint16_t kZoomFill = 0x4321;   // the zoom's frame before a drawing

// Two 5-6-5 pixels of the same colour within a step of each channel.
::testing::AssertionResult sameColour(uint16_t got, Colour want)
{
    const uint16_t w = rgb565(want);
    const int dr = std::abs(((got >> 11) & 31) - ((w >> 11) & 31));
    const int dg = std::abs(((got >> 5) & 63) - ((w >> 5) & 63));
    const int db = std::abs((got & 31) - (w & 31));
    if (dr <= 1 && dg <= 2 && db <= 1) {
        return ::testing::AssertionSuccess();
    }
    char text[48];
    std::snprintf(text, sizeof text, "pixel 0x%04X is not 0x%04X", got, w);
    return ::testing::AssertionFailure() << text;
}

uint16_t pixelOf(const tagGBITMAP &b, int32_t x, int32_t y)
{
    uint16_t v = 0;
    std::memcpy(&v, b.pPixels + static_cast<size_t>(y) * b.nPitch + 2 * x, 2);
    return v;
}

void fill(tagGBITMAP &b, uint16_t value)
{
    for (int32_t y = 0; y < b.nHeight; ++y) {
        for (int32_t x = 0; x < b.nWidth; ++x) {
            std::memcpy(b.pPixels + static_cast<size_t>(y) * b.nPitch + 2 * x, &value, 2);
        }
    }
}

// The started map view (80 x 48 main frame), the picture cache over a small
// package and a map database with pictures under the test's folder.
class PictureDbTest : public MapViewTest {
protected:
    void SetUp() override
    {
        MapViewTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        ASSERT_TRUE(WriteThemeFiles(root_));
        ASSERT_EQ(startMapView(), 0);
        ASSERT_NE(g_pstViewData, nullptr);
        ASSERT_NE(g_pstMapGuide, nullptr);
        ASSERT_NE(g_pstViewData->pstFrameBuffer, nullptr);
        ASSERT_EQ(g_pstViewData->pstFrameBuffer->nBytesPerPixel, 2);
        gresource::Package pkg;
        pkg.payloadKind = 0;
        gresource::AddShaded(pkg, 0x01000001, 2, 2, [](int32_t, int32_t, uint8_t *px) { px[3] = 255; });
        const std::string package = root_ + "pictures.dat";
        std::string error;
        ASSERT_TRUE(gresource::WriteFile(package, pkg, &error)) << error;
        const std::u16string units(package.begin(), package.end());
        const int32_t pixels[2] = {0, 0};
        ASSERT_EQ(GPIC_Initialize(reinterpret_cast<const GCHAR *>(units.c_str()), pixels), 0);
        gpicOpen_ = true;
        fill(mainBuffer(), kMainFill);
        g_flashes.clear();
    }
    void TearDown() override
    {
        db_.close();
        if (gpicOpen_) {
            GPIC_DeInitialize();
        }
        MapViewTest::TearDown();
    }
    static tagGBITMAP &mainBuffer() { return *g_pstViewData->pstFrameBuffer; }
    static uint16_t mainPixel(int32_t x, int32_t y) { return pixelOf(mainBuffer(), x, y); }

    PictureDb db_;
    bool gpicOpen_ = false;
};

// ---- Junction zoom pictures ----------------------------------------------------------------

using Z = ZoomPictures;

// The zoom: 40 x 24 at (40, 0) of the main frame; the pictures' own 60 x 30
// scale by 2/3 across and 4/5 down.
constexpr int32_t kZoomX = 40;
constexpr int32_t kZoomW = 40;
constexpr int32_t kZoomH = 24;
constexpr int32_t toZoomX(int32_t pictureX) { return pictureX * kZoomW / Z::kW; }
constexpr int32_t toZoomY(int32_t pictureY) { return pictureY * kZoomH / Z::kH; }

class ZoomDbTest : public PictureDbTest {
protected:
    void SetUp() override
    {
        PictureDbTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        std::string error;
        ASSERT_TRUE(Z::build(db_, root_ + "db/", &error)) << error;
        MAPPUB_SetMapSize(1, kZoomW, kZoomH);
        ASSERT_EQ(zoomBuffer().nWidth, kZoomW);
        ASSERT_EQ(zoomBuffer().nHeight, kZoomH);
        setZoomRect({kZoomX, 0, kZoomX + kZoomW - 1, kZoomH - 1});
        setParam(G_ZOOM_BAR_H, 0);
        setParam(G_ZOOM_BAR_V, 0);
        setParam(G_MAP_ANTIALIAS, 0);
        g_pstViewData->stFrame.bZoomVisible = 1;
        std::memset(&zoom_, 0, sizeof(zoom_));
        zoom_.nRoad = 5;
        zoom_.nDistance = 120;
        zoom_.afCarMarker[0] = -1.0f;
        zoom_.afCarMarker[1] = -1.0f;
    }
    static tagGBITMAP &zoomBuffer() { return *g_pstViewData->stFrame.pstZoomBuffer; }

    // A picture zoom of the kind with the background and arrow numbers (0: no arrow).
    void setPictures(int32_t kind, uint32_t background, uint32_t arrow1, uint32_t arrow2)
    {
        zoom_.stView.nViewKind = kind;
        g_pstViewData->stZoomView.eType = kind;
        // Kind 1 pictures have their arrow drawn in (sub-value 1), kind 2 are plain.
        zoom_.aunPictureKey[0] = pictureClass(kind == 1 ? 1 : 0);
        zoom_.aunPictureKey[1] = 0x00010000u;
        zoom_.aunPictureKey[2] = pictureId(background);
        const uint32_t arrows[2] = {arrow1, arrow2};
        for (int32_t i = 0; i < 2; ++i) {
            zoom_.stView.aunArrowKey[i][0] = pictureClass(0);
            zoom_.stView.aunArrowKey[i][1] = arrows[i] != 0 ? 0x00010000u : 0;
            zoom_.stView.aunArrowKey[i][2] = arrows[i] != 0 ? pictureId(arrows[i]) : 0;
        }
    }
    // Draws a fresh zoom: both frames filled, the overlay state as at the start of a zoom.
    void draw()
    {
        fill(mainBuffer(), kMainFill);
        fill(zoomBuffer(), kZoomFill);
        tagGMAPGUIDESTATE &s = g_pstMapGuide->stState;
        s.lPictureWidth = 0;
        s.lPictureHeight = 0;
        s.stServiceRow = {-1, -1, -1, -1};
        MAPGUD_DrawZoom(MAPDATA_GetMainObject(), &zoom_);
    }
    // The zoom's pixel (x, y) as copied into the main frame.
    static uint16_t zoomPixel(int32_t x, int32_t y) { return mainPixel(kZoomX + x, y); }

    // Background halves at rows clear of the arrows' patches, and the main
    // frame untouched outside the zoom.
    static void expectBackground(Colour left, Colour right)
    {
        const int32_t split = kZoomW / 2;
        for (int32_t y : {0, toZoomY(Z::kArrowY0) - 2, toZoomY(Z::kArrowY1) + 2, kZoomH - 1}) {
            for (int32_t x : {0, split / 2, split - 2}) {
                EXPECT_TRUE(sameColour(zoomPixel(x, y), left)) << "left half at " << x << ", " << y;
            }
            for (int32_t x : {split + 1, split + split / 2, kZoomW - 1}) {
                EXPECT_TRUE(sameColour(zoomPixel(x, y), right)) << "right half at " << x << ", " << y;
            }
        }
        for (auto [x, y] : {std::pair{0, 0}, std::pair{kZoomX - 1, 10}, std::pair{kZoomX, kZoomH},
                            std::pair{79, 47}}) {
            EXPECT_EQ(mainPixel(x, y), kMainFill) << "outside the zoom at " << x << ", " << y;
        }
    }
    // The middle of an arrow's patch: the arrow's colour when drawn, else the background's.
    static void expectPatch(int32_t x0, int32_t x1, Colour colour)
    {
        const int32_t x = toZoomX((x0 + x1) / 2);
        for (int32_t y : {toZoomY(Z::kArrowY0 + 2), toZoomY((Z::kArrowY0 + Z::kArrowY1) / 2), toZoomY(Z::kArrowY1 - 2)}) {
            EXPECT_TRUE(sameColour(zoomPixel(x, y), colour)) << "patch at " << x << ", " << y;
        }
    }

    tagVMZOOMBLOCK zoom_{};
};

TEST_F(ZoomDbTest, PictureKindsDrawTheirBackgroundScaledToTheZoomWithTheArrowsOverIt)
{
    struct Case {
        const char *what;
        int32_t kind;
        int32_t palette;
        uint32_t background, arrow1, arrow2;
        Colour left, right;
        bool fetched;   // read from the database (not yet in the picture cache)
    };
    // In this order: the day picture is cached before the night one is asked for.
    const Case cases[] = {
        {"kind 2, day: plain picture, both arrows", 2, 0, Z::kPlain, Z::kArrow1, Z::kArrow2, Z::kDayLeft,
         Z::kDayRight, true},
        {"kind 2, night: the night variant, the day arrows", 2, 1, Z::kPlain, Z::kArrow1, Z::kArrow2,
         Z::kNightLeft, Z::kNightRight, true},
        {"kind 2, day again: first arrow only", 2, 0, Z::kPlain, Z::kArrow1, 0, Z::kDayLeft, Z::kDayRight, false},
        {"kind 1: the picture with its arrow drawn in, from its own file", 1, 0, Z::kDrawnIn, 0, 0, Z::kDrawnLeft,
         Z::kDrawnRight, true},
        {"kind 1 at night: no night variant, the day one", 1, 1, Z::kDrawnIn, 0, 0, Z::kDrawnLeft, Z::kDrawnRight,
         true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        g_pstViewData->stFrame.lPaletteMode = c.palette;
        setPictures(c.kind, c.background, c.arrow1, c.arrow2);
        draw();
        expectBackground(c.left, c.right);
        expectPatch(Z::kArrow1X0, Z::kArrow1X1, c.arrow1 != 0 ? Z::kArrow1Colour : c.left);
        expectPatch(Z::kArrow2X0, Z::kArrow2X1, c.arrow2 != 0 ? Z::kArrow2Colour : c.right);
        // The picture's own size is kept for the car's place when it is read.
        EXPECT_EQ(g_pstMapGuide->stState.lPictureWidth, c.fetched ? Z::kW : 0);
        EXPECT_EQ(g_pstMapGuide->stState.lPictureHeight, c.fetched ? Z::kH : 0);
        EXPECT_TRUE(g_flashes.empty());
    }
    g_pstViewData->stFrame.lPaletteMode = 0;
}

TEST_F(ZoomDbTest, WithAntialiasingTheArrowsFlashAsTheScaledPicturesOfTheDatabase)
{
    setParam(G_MAP_ANTIALIAS, 1);
    setPictures(2, Z::kPlain, Z::kArrow1, Z::kArrow2);
    draw();
    expectBackground(Z::kDayLeft, Z::kDayRight);
    ASSERT_EQ(g_flashes.size(), 1u);
    const Flash &f = g_flashes[0];
    EXPECT_EQ(f.count, 2);
    EXPECT_EQ(f.arrowId, static_cast<int32_t>(pictureId(Z::kArrow2)));
    ASSERT_EQ(f.arrows.size(), 2u);
    const struct {
        int32_t x0, x1;
        Colour colour;
    } patches[2] = {{Z::kArrow1X0, Z::kArrow1X1, Z::kArrow1Colour}, {Z::kArrow2X0, Z::kArrow2X1, Z::kArrow2Colour}};
    for (int32_t i = 0; i < 2; ++i) {
        const tagGBITMAP *a = f.arrows[static_cast<size_t>(i)];
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->nWidth, kZoomW);
        EXPECT_EQ(a->nHeight, kZoomH);
        const int32_t x = toZoomX((patches[i].x0 + patches[i].x1) / 2);
        const int32_t y = toZoomY((Z::kArrowY0 + Z::kArrowY1) / 2);
        EXPECT_TRUE(sameColour(pixelOf(*a, x, y), patches[i].colour)) << i;
        ASSERT_NE(a->pAlpha, nullptr);
        EXPECT_EQ(a->pAlpha[y * a->nWidth + x], 255) << i;
        EXPECT_EQ(a->pAlpha[0], 0) << i;
    }
    ASSERT_NE(f.background, nullptr);
    EXPECT_EQ(f.background->nWidth, kZoomW);
}

TEST_F(ZoomDbTest, MissingOrDamagedPicturesDrawNothingInTheirPlace)
{
    struct Case {
        const char *what;
        uint32_t number;
        bool handedOut;   // the data layer hands the bytes out (the decoder refuses them)
    };
    const Case cases[] = {
        {"a number past the city's table", Z::kCount + 1, false},
        {"a number without a record in this file", Z::kDrawnIn, false},
        {"a garbled zlib stream", Z::kBadStream, false},
        {"a record offset past the end of its sub-file", Z::kPastEnd, false},
        {"a picture file cut short", Z::kCutPicture, true},
        {"a declared size beyond what the stream gives", Z::kBigSize, false},
        {"a sub-file ending inside the stream", Z::kCutFile, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        tagGMAPIMAGEREQUEST request{};
        request.eType = 3;
        request.stObjectID.unObjectID = 1;
        request.unClass = pictureClass(0);
        request.nReserved = 0x00010000;
        request.unPicture = pictureId(c.number);
        tagGMAPIMAGE image{};
        EXPECT_EQ(MEK_RES_GetImage(&request, &image) == 0 && image.pData != nullptr, c.handedOut);
        // As the background: nothing drawn into the zoom, no size kept.
        setPictures(2, c.number, Z::kArrow1, 0);
        draw();
        for (int32_t y : {0, kZoomH / 2, kZoomH - 1}) {
            for (int32_t x : {0, toZoomX((Z::kArrow1X0 + Z::kArrow1X1) / 2), kZoomW - 1}) {
                EXPECT_EQ(zoomPixel(x, y), kZoomFill) << x << ", " << y;
            }
        }
        EXPECT_EQ(g_pstMapGuide->stState.lPictureWidth, 0);
        // As an arrow: the background and the other arrow drawn, nothing in its place.
        setPictures(2, Z::kPlain, c.number, Z::kArrow2);
        draw();
        expectBackground(Z::kDayLeft, Z::kDayRight);
        expectPatch(Z::kArrow1X0, Z::kArrow1X1, Z::kDayLeft);
        expectPatch(Z::kArrow2X0, Z::kArrow2X1, Z::kArrow2Colour);
    }
    // A picture of another city, which has no table, and of city 0.
    for (uint32_t id : {(2u << 22) | Z::kPlain, Z::kPlain}) {
        setPictures(2, Z::kPlain, 0, 0);
        zoom_.aunPictureKey[2] = id;
        draw();
        EXPECT_EQ(zoomPixel(0, 0), kZoomFill) << id;
        EXPECT_EQ(g_pstMapGuide->stState.lPictureWidth, 0) << id;
    }
}

// ---- Sign posts ------------------------------------------------------------------------------

using S = SignPostPictures;

// The sign post's rectangle: 40 x 20 at (10, 8); the pictures' own 50 x 20
// scale by 4/5 across.
constexpr int32_t kSignX = 10;
constexpr int32_t kSignY = 8;
constexpr int32_t kSignW = 40;
constexpr int32_t kSignH = 20;
constexpr int32_t toSignX(int32_t pictureX) { return kSignX + pictureX * kSignW / S::kW; }
constexpr int32_t toSignY(int32_t pictureY) { return kSignY + pictureY * kSignH / S::kH; }

class SignPostDbTest : public PictureDbTest {
protected:
    void SetUp() override
    {
        PictureDbTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        std::string error;
        ASSERT_TRUE(S::build(db_, root_ + "db/", &error)) << error;
        setRect(G_HRECT_SIGNPOST, kSignX, kSignY, kSignX + kSignW - 1, kSignY + kSignH - 1);
        // The map follows the car: the view's centre is where the hand left it.
        const SceneObject &main = SceneFake::get().objects[MAPDATA_GetMainObject()];
        g_pstViewData->stAdjustPoint = {main.centerX, main.centerY};
        g_pstViewData->stFrame.bZoomShown = 0;
        g_pstViewData->stFrame.bZoomVisible = 0;
        g_pstViewData->stFrame.bBoardPicDrawn = 0;
        std::memset(&board_, 0, sizeof(board_));
        board_.nDistance = 200;
        // Background key: the road's key words with the board's picture id.
        board_.u8LayerID = 0;
        board_.u8Rev = 0;
        board_.u16AdareaID = static_cast<uint16_t>(kPictureRegion);
        board_.unMeshID = 0x00010000u;
        board_.unPicture = pictureId(S::kBackground);
        // Arrow key: the board's own words.
        board_.aunWord[0] = pictureClass(0);
        board_.aunWord[1] = 0x00010000u;
        board_.unLast = pictureId(S::kArrow);
    }
    void draw()
    {
        fill(mainBuffer(), kMainFill);
        g_pstViewData->stFrame.bSignPostDrawn = 0;
        MAPGUD_DrawSignPost(MAPDATA_GetMainObject(), &board_, 1);
    }
    static void expectBackground(Colour left, Colour right)
    {
        const int32_t split = kSignX + kSignW / 2;
        for (int32_t y : {kSignY, toSignY(S::kArrowY0) - 2, kSignY + kSignH - 1}) {
            for (int32_t x : {kSignX, split - 2}) {
                EXPECT_TRUE(sameColour(mainPixel(x, y), left)) << "left half at " << x << ", " << y;
            }
            for (int32_t x : {split + 1, kSignX + kSignW - 1}) {
                EXPECT_TRUE(sameColour(mainPixel(x, y), right)) << "right half at " << x << ", " << y;
            }
        }
        for (auto [x, y] : {std::pair{kSignX - 1, kSignY}, std::pair{kSignX, kSignY - 1},
                            std::pair{kSignX + kSignW, kSignY + 5}, std::pair{kSignX + 5, kSignY + kSignH}}) {
            EXPECT_EQ(mainPixel(x, y), kMainFill) << "outside the sign post at " << x << ", " << y;
        }
    }
    // The middle of the arrow's patch.
    static uint16_t patchPixel()
    {
        return mainPixel(toSignX((S::kArrowX0 + S::kArrowX1) / 2), toSignY((S::kArrowY0 + S::kArrowY1) / 2));
    }

    tagVMSIGNBOARD board_{};
};

TEST_F(SignPostDbTest, BackgroundAndArrowOfTheDatabaseFillTheSignPostRectangle)
{
    draw();
    expectBackground(S::kDayLeft, S::kDayRight);
    EXPECT_TRUE(sameColour(patchPixel(), S::kArrowColour));
    // The patch's corners, scaled.
    EXPECT_TRUE(sameColour(mainPixel(toSignX(S::kArrowX0) + 1, toSignY(S::kArrowY0) + 1), S::kArrowColour));
    EXPECT_TRUE(sameColour(mainPixel(toSignX(S::kArrowX1) - 2, toSignY(S::kArrowY1) - 2), S::kArrowColour));
    // Beside the patch the background shows through the arrow's clear pixels.
    EXPECT_TRUE(sameColour(mainPixel(toSignX(S::kArrowX1) + 2, toSignY(S::kArrowY0) + 2), S::kDayLeft));
    EXPECT_EQ(g_pstViewData->stFrame.bSignPostDrawn, 1);
    EXPECT_EQ(g_pstMapGuide->stState.bSignPostDrawn, 1);
}

TEST_F(SignPostDbTest, AMissingOrDamagedArrowLeavesTheBackgroundAlone)
{
    struct Case {
        const char *what;
        int32_t palette;
        uint32_t arrow;
        Colour left, right;
    };
    const Case cases[] = {
        {"no such picture", 0, S::kCount + 1, S::kDayLeft, S::kDayRight},
        {"a garbled stream", 0, S::kBadArrow, S::kDayLeft, S::kDayRight},
        {"night: the background's night variant, the arrow has none", 1, S::kArrow, S::kNightLeft, S::kNightRight},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        g_pstViewData->stFrame.lPaletteMode = c.palette;
        board_.unLast = pictureId(c.arrow);
        draw();
        expectBackground(c.left, c.right);
        EXPECT_TRUE(sameColour(patchPixel(), c.left));
        // The background was drawn; the sign post was not.
        EXPECT_EQ(g_pstMapGuide->stState.bSignPostDrawn, 1);
        EXPECT_EQ(g_pstViewData->stFrame.bSignPostDrawn, 0);
    }
    g_pstViewData->stFrame.lPaletteMode = 0;
    // Without the background the arrow alone is drawn over the map.
    board_.unPicture = pictureId(S::kCount + 1);
    board_.unLast = pictureId(S::kArrow);
    draw();
    EXPECT_EQ(mainPixel(kSignX, kSignY), kMainFill);
    EXPECT_TRUE(sameColour(patchPixel(), S::kArrowColour));
    EXPECT_EQ(g_pstMapGuide->stState.bSignPostDrawn, 0);
    EXPECT_EQ(g_pstViewData->stFrame.bSignPostDrawn, 1);
}

}  // namespace
}  // namespace navi::test
