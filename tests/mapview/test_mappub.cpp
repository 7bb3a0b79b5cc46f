// Map public state and parameter store: start-up and clean-up of the map
// managers, the pools, the scale tables, object ids, the view rectangles and
// frame buffers, and the parameter store's values, writers and move status.
#include <cstring>

#include "Engine/frame/config/cfg.h"
#include "Engine/frame/config/gparam.h"
#include "Engine/frame/middle/vmmid.h"
#include "Engine/map/view/mapdata.h"
#include "Engine/map/view/mapparam.h"
#include "Engine/map/view/mappub.h"
#include "tests/fakes/fake_modules.h"
#include "tests/mapview/mapview_harness.h"

namespace navi::test {
namespace {

bool isCreate(const std::string &name)
{
    const std::string suffix = "_Create";
    return name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0 &&
           name.rfind("MAP", 0) == 0;
}
bool isDestroy(const std::string &name)
{
    const std::string suffix = "_Destroy";
    return name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0 &&
           name.rfind("MAP", 0) == 0;
}

using MapPubTest = MapViewTest;

// The managers the fakes stand for, created in the start-up's order (the
// per-view data, the draw order and the parameter store are real and log
// nothing), then the palette; taken down in the clean-up's order with the
// real-city layer last.
TEST_F(MapPubTest, StartUpCreatesTheManagersInOrderAndCleanUpDestroysThem)
{
    ASSERT_EQ(startMapView(), 0);
    EXPECT_EQ(callTexts(0, isCreate),
              (std::vector<std::string>{"MAPAREA_Create()", "MAPROAD_Create()", "MAPROUTE_Create()",
                                        "MAPPOINT_Create()", "MAPELE_Create()", "MAPCTRL_Create()",
                                        "MAPMIS_Create()", "MAPGUD_Create()", "MAPBLDG_Create()", "MAPRCT_Create()",
                                        "MAPPALETTE_Create()"}));
    const size_t mark = logSize();
    stopMapView();
    EXPECT_EQ(callTexts(mark, isDestroy),
              (std::vector<std::string>{"MAPPALETTE_Destroy()", "MAPAREA_Destroy()", "MAPROAD_Destroy()",
                                        "MAPPOINT_Destroy()", "MAPELE_Destroy()", "MAPCTRL_Destroy()",
                                        "MAPROUTE_Destroy()", "MAPBLDG_Destroy()", "MAPRCT_Destroy()"}));
    EXPECT_EQ(g_pstPub, nullptr);
    EXPECT_EQ(g_pstViewData, nullptr);
    EXPECT_EQ(SceneFake::get().live(), 0) << "the main map object is released";
}

TEST_F(MapPubTest, TheThemeFollowsTheOpenGLAndAntialiasSwitches)
{
    struct Case {
        int32_t gl;
        int32_t antialias;
        const char *theme;
    };
    for (const Case c : {Case{0, 0, "theme.dat"}, Case{1, 0, "theme_gl.dat"}, Case{0, 1, "theme_gl.dat"}}) {
        setParam(G_MAP_ROAD_OPAQUE, c.gl);
        setParam(G_MAP_ANTIALIAS, c.antialias);
        const size_t mark = logSize();
        ASSERT_EQ(startMapView(), 0);
        const std::vector<std::string> loads =
            callTexts(mark, [](const std::string &n) { return n == "MAPPALETTE_Load"; });
        ASSERT_EQ(loads.size(), 1u);
        EXPECT_NE(loads[0].find(std::string(", ") + c.theme + ")"), std::string::npos) << loads[0];
        EXPECT_EQ(MAPPUB_GetRenderMode() != 0, c.gl == 1);
        stopMapView();
    }
}

TEST_F(MapPubTest, StartUpFailuresGiveTheirCodes)
{
    fake::setResult("MAPPALETTE_Load", 1);  // the theme file cannot be read
    EXPECT_EQ(startMapView(), GMAPPUB_ERR_SETUP);
    stopMapView();
    fake::setResult("MAPPALETTE_Load", 0);

    setRect(256, 10, 0, 9, 47);  // inverted
    EXPECT_EQ(startMapView(), GMAPPUB_ERR_SETUP);
    stopMapView();
    setRect(256, 0, 0, 79, 47);

    fake::setResult("MAPBLDG_Create", 1);  // a manager without memory
    EXPECT_EQ(startMapView(), GMAPPUB_ERR_MEMORY);
    stopMapView();
    fake::setResult("MAPBLDG_Create", 0);
    EXPECT_EQ(startMapView(), 0);
}

// Run under AddressSanitizer: a pool, a frame buffer or a map object left
// behind by a cycle is reported as a leak; the scene's live objects are
// counted directly.
TEST_F(MapPubTest, AHundredStartAndCleanUpCyclesLeaveNothingBehind)
{
    for (int i = 0; i < 100; ++i) {
        ASSERT_EQ(startMapView(), 0);
        ASSERT_NE(g_pstViewData, nullptr);
        ASSERT_NE(MAPDATA_GetMainObject(), nullptr);
        stopMapView();
        ASSERT_EQ(SceneFake::get().live(), 0) << "cycle " << i;
    }
}

TEST_F(MapPubTest, PoolsHaveTheirSizesAndRefuseOtherPools)
{
    ASSERT_EQ(startMapView(), 0);
    EXPECT_EQ(Map_SeqMEM_Capacity(0), 0x10000);
    EXPECT_EQ(Map_SeqMEM_Capacity(1), 0x40000);
    EXPECT_EQ(Map_SeqMEM_Malloc(16, 2), nullptr);
    void *a = Map_SeqMEM_Malloc(0x8000, 0);
    ASSERT_NE(a, nullptr);
    // Initialising an existing pool changes nothing.
    EXPECT_EQ(Map_SeqMEM_Initialize(0x100, 0), 0);
    EXPECT_EQ(Map_SeqMEM_Capacity(0), 0x10000);
    // Past the pool's end (the half taken stays taken, or more than the whole
    // pool): zeroed blocks of their own, whole (AddressSanitizer checks the
    // writes), until the rewind frees them.
    const auto *pool = static_cast<const uint8_t *>(a);
    for (int32_t size : {0x9000, 0x10001}) {
        auto *b = static_cast<uint8_t *>(Map_SeqMEM_Malloc(size, 0));
        ASSERT_NE(b, nullptr) << size;
        EXPECT_TRUE(b + size <= pool || b >= pool + 0x10000) << "outside the pool";
        EXPECT_EQ(b[0], 0);
        EXPECT_EQ(b[size - 1], 0);
        std::memset(b, 0xA5, static_cast<size_t>(size));
    }
    Map_SeqMEM_Rewind(0);
    EXPECT_EQ(Map_SeqMEM_Malloc(0x9000, 0), a);
    void *r = Map_RanMEM_Malloc(0x70000);
    EXPECT_NE(r, nullptr);
    EXPECT_EQ(Map_RanMEM_Malloc(0x20000), nullptr) << "the random pool holds 512 KiB";
    Map_RanMEM_SafeFree(&r);
    EXPECT_EQ(r, nullptr);
    EXPECT_NE(Map_RanMEM_Malloc(0x20000), nullptr);
}

TEST_F(MapPubTest, ScaleTablesAndRulerLengths)
{
    ASSERT_EQ(startMapView(), 0);
    const float metres[15] = {500000, 200000, 100000, 40000, 20000, 10000, 5000, 2000, 1000, 500, 200, 100, 50, 25, 15};
    const float pixels[15] = {66, 50, 50, 50, 87, 87, 87, 70, 70, 70, 56, 56, 56, 56, 56};
    for (int level = 0; level < 15; ++level) {
        EXPECT_EQ(g_pstPub->afScaleValues[level], metres[level]);
        EXPECT_EQ(g_pstPub->afScalePixels[level], pixels[level]);
        // On a level the ruler is the table's pixels.
        EXPECT_EQ(MAPPUB_GetRulerPixels(level, metres[level]), static_cast<int32_t>(pixels[level]));
    }
    // Halfway to the next level the ruler is stretched: 200 m at 150 m per 56 px.
    EXPECT_EQ(MAPPUB_GetRulerPixels(10, 150.0f), 74);
    EXPECT_EQ(g_pstPub->stState.fMapRateRuler, 20.0f);
    // 800 x 480 at 160 dpi: int(932.9) / 160 = 5 inches; rate = 160 / 72 * 5 / 13.
    ASSERT_EQ(MAPPUB_SetScaleRate1(800, 480, 160), 0);
    const float rate = 160.0f / 72.0f * 5.0f / 13.0f;
    EXPECT_FLOAT_EQ(g_pstPub->afScalePixels[0], 66.0f * rate);
    EXPECT_FLOAT_EQ(g_pstPub->stState.fMapRateRuler, 20.0f * rate);
    // Variant 3 truncates the diagonal to whole inches after the division.
    ASSERT_EQ(MAPPUB_SetScaleRate3(800, 480, 150.0f), 0);
    EXPECT_FLOAT_EQ(g_pstPub->afScalePixels[0], 66.0f * (150.0f / 13.0f * 6.0f / 72.0f));
}

TEST_F(MapPubTest, ObjectIdConversionsCopyTheFiveSharedFieldsInTheirDirections)
{
    struct Business {
        uint8_t layer, reserved;
        uint16_t area;
        uint32_t mesh, object, rev;
    };
    using Fn = int32_t (*)(int32_t, void *, void *);
    struct Row {
        Fn fn;
        int32_t even;
    };
    const Row rows[] = {{MAPPUB_ObjectIDVAE_BL, 0}, {MAPPUB_ObjectIDVAE_GGI, 2}, {MAPPUB_ObjectIDVAE_NET, 4},
                        {MAPPUB_ObjectIDBL_GGI, 6}, {MAPPUB_ObjectIDBL_NET, 8},  {MAPPUB_ObjectIDGGI_NET, 10}};
    for (const Row &row : rows) {
        Business first = {1, 2, 3, 4, 5, 0xAAAA};
        Business second = {9, 9, 9, 9, 9, 0xBBBB};
        ASSERT_EQ(row.fn(row.even, &first, &second), 0);
        EXPECT_EQ(MAPPUB_ObjectIDJudge(&first, &second), 1);
        EXPECT_EQ(second.rev, 0xBBBBu) << "the trailing revision is never touched";
        second.object = 77;
        ASSERT_EQ(row.fn(row.even + 1, &first, &second), 0);
        EXPECT_EQ(first.object, 77u);
        EXPECT_EQ(first.rev, 0xAAAAu);
        for (int32_t other = 0; other < 12; ++other) {
            if (other != row.even && other != row.even + 1) {
                EXPECT_EQ(row.fn(other, &first, &second), 1) << "direction " << other;
            }
        }
        EXPECT_EQ(row.fn(row.even, nullptr, &second), 1);
    }
    Business id = {};
    EXPECT_EQ(MAPPUB_ObjectIDNET2BL(&id, 42), 0);
    EXPECT_EQ(id.object, 42u);
    EXPECT_EQ(MAPPUB_ObjectIDJudge(&id, nullptr), 0);
}

TEST_F(MapPubTest, FrameBuffersFollowTheirRectangles)
{
    ASSERT_EQ(startMapView(), 0);
    tagGBITMAP *main = MAPPUB_GetBuffer();
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(main->nWidth, 80);
    EXPECT_EQ(main->nHeight, 48);
    EXPECT_EQ(main->nPitch, 160);
    ASSERT_NE(g_pstViewData->stFrame.pstZoomBuffer, nullptr);
    EXPECT_NE(g_pstViewData->stFrame.pstZoomBuffer->pPixels, nullptr) << "software: the zoom view has pixels";
    // The same pixel count keeps the pixels and only changes the shape.
    uint8_t *pixels = main->pPixels;
    setRect(256, 0, 0, 47, 79);
    EXPECT_EQ(main->pPixels, pixels);
    EXPECT_EQ(main->nWidth, 48);
    EXPECT_EQ(main->nHeight, 80);
    EXPECT_EQ(main->nPitch, 96);
    // Another count makes a new, cleared buffer of that size.
    setRect(256, 0, 0, 99, 59);
    EXPECT_EQ(main->nWidth, 100);
    EXPECT_EQ(main->nHeight, 60);
    ASSERT_NE(main->pPixels, nullptr);
    EXPECT_EQ(main->nPixelBytes, 100 * 60 * 2);
    main->pPixels[100 * 60 * 2 - 1] = 0x5A;  // the whole block is usable
    stopMapView();

    setParam(G_MAP_ROAD_OPAQUE, 1);
    ASSERT_EQ(startMapView(), 0);
    EXPECT_EQ(g_pstViewData->stFrame.pstZoomBuffer->pPixels, nullptr) << "no second buffer under GL";
}

TEST_F(MapPubTest, AHostBufferIsNeverReallocated)
{
    ASSERT_EQ(startMapView(), 0);
    uint16_t pixels[80 * 48] = {};
    tagGBITMAP host;
    GGI_DescribeRGB565(&host, pixels, 80, 48);
    ASSERT_EQ(VMMID_SetBitmapBuffer(&host), 0);
    tagGBITMAP *fb = MAPPUB_GetBuffer();
    ASSERT_NE(fb, nullptr);
    EXPECT_EQ(fb->pPixels, reinterpret_cast<uint8_t *>(pixels));
    setRect(256, 0, 0, 99, 59);
    EXPECT_EQ(fb->pPixels, reinterpret_cast<uint8_t *>(pixels)) << "the host's pixels stay";
    EXPECT_EQ(fb->nWidth, 80) << "and so does the host's description";
    EXPECT_EQ(fb->nHeight, 48);
    stopMapView();
    g_bUseOutMemory = 0;
}

TEST_F(MapPubTest, ParameterStoreValuesAndWriters)
{
    ASSERT_EQ(startMapView(), 0);
    const int32_t initial[11] = {0, 0, 0, 0, 1, 1, 1, 3, 1, 0, 1};
    for (int32_t option = 0; option < 11; ++option) {
        if (option != 2) {  // re-applied from its parameter at start-up
            EXPECT_EQ(MAPPARAM_GetVMMapParam(option), initial[option]) << "option " << option;
        }
    }
    EXPECT_EQ(MAPPARAM_GetVMMapParam(11), -1);
    EXPECT_EQ(MAPPARAM_SetVMMapParam(11, 5), -1);
    EXPECT_EQ(MAPPARAM_GetVMMapParam(-1), -1);
    // Writers: parameter 1044 writes 3 for 1 and 0 otherwise; the set returns the old value.
    setParam(G_MAP_OPTION7, 0);
    EXPECT_EQ(MAPPARAM_GetVMMapParam(7), 0);
    setParam(G_MAP_OPTION7, 1);
    EXPECT_EQ(MAPPARAM_GetVMMapParam(7), 3);
    EXPECT_EQ(MAPPARAM_SetVMMapParam(7, 0), 3);
    setParam(G_MAP_SHOW_GUIDEPOST, 0);
    EXPECT_EQ(MAPPARAM_GetVMMapParam(6), 0);
    setParam(G_MAP_SHOW_SIGNPOST, 0);
    EXPECT_EQ(MAPPARAM_GetVMMapParam(5), 0);
}

TEST_F(MapPubTest, MoveStatusComparesTheCentreWithTheHandPlacedAndTheMatchedCar)
{
    ASSERT_EQ(startMapView(), 0);
    void *main = MAPDATA_GetMainObject();
    SceneObject &object = SceneFake::get().objects[main];
    object.centerX = 1000;
    object.centerY = 2000;
    g_pstViewData->stAdjustPoint = {1000, 2000};
    EXPECT_EQ(MAPPARAM_GetMapViewMoveStatus(nullptr), 0) << "on the hand-placed point";
    g_pstViewData->stAdjustPoint = {5, 5};
    tagGMAPCARINFO car = {};
    car.stCoord = {3000, 4000};
    fake::setCarInfo(car);
    EXPECT_EQ(MAPPARAM_GetMapViewMoveStatus(main), 1) << "away from both";
    car.stCoord = {1000, 2000};
    fake::setCarInfo(car);
    EXPECT_EQ(MAPPARAM_GetMapViewMoveStatus(main), 0) << "on the matched car, off the hand-placed point";
    car.stCoord = {1000, 2500};
    fake::setCarInfo(car);
    EXPECT_EQ(MAPPARAM_GetMapViewMoveStatus(main), 1) << "same x, other y";
}

// Read-back requests: a block inside the frame buffer is read as asked (the
// rectangle's right and bottom exclusive, as the GL read-back takes them); one
// that reaches past an edge (also by its origin plus its size) reads the
// whole buffer instead of beyond it.
TEST_F(MapPubTest, PixelReadBackStaysInsideTheFrameBuffer)
{
    ASSERT_EQ(startMapView(), 0);
    struct Row {
        int32_t request[4];
        std::string rect;
    };
    const Row rows[] = {
        {{0, 0, 80, 48}, "0, 0, 80, 48"},   {{10, 5, 20, 10}, "10, 5, 30, 15"}, {{70, 0, 20, 10}, "0, 0, 80, 48"},
        {{0, 40, 10, 9}, "0, 0, 80, 48"},   {{-1, 0, 10, 10}, "0, 0, 80, 48"},  {{0, 0, 0, 10}, "0, 0, 80, 48"},
        {{79, 47, 1, 1}, "79, 47, 80, 48"},
    };
    for (const Row &row : rows) {
        int32_t request[4] = {row.request[0], row.request[1], row.request[2], row.request[3]};
        const size_t mark = logSize();
        EXPECT_EQ(MAPPUB_GetPixel(request), 0);
        const std::vector<std::string> reads =
            callTexts(mark, [](const std::string &n) { return n == "GGI_GetPixel"; });
        ASSERT_EQ(reads.size(), 1u);
        EXPECT_EQ(reads[0], "GGI_GetPixel(ptr, " + row.rect + ")") << row.request[0] << "," << row.request[1];
    }
    EXPECT_EQ(MAPPUB_GetPixel(nullptr), 1);
}

}  // namespace
}  // namespace navi::test
