// One frame of the sample city through the public API with the real map
// view, map scene, map data and software graphics: start-up, a host frame
// buffer, the view, a shown main view and its message 1025, and clean-up.
// The drawers that are not built yet are recording fakes, so the frame's
// pixels are not checked here; the display lists the scene handed over are.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "Engine/GPI_CODE/gpi_host.h"
#include "Engine/frame/api/gpi.h"
#include "Engine/frame/api/vmbl.h"
#include "Engine/map/map_services.h"
#include "Engine/frame/kernel/mek.h"
#include "Engine/frame/middle/vmmid.h"
#include "Engine/map/module/map2d.h"
#include "Engine/frame/config/gparam.h"
#include "Engine/map/view/mapdata.h"
#include "Engine/map/view/mappalette.h"
#include "platform/host/host_env.h"
#include "platform/runloop/runloop.h"
#include "tests/fakes/fake_recorder.h"
#include "tools/configwriter/configwriter.h"
#include "tools/theme/themewriter.h"

namespace navi::test {
namespace {

namespace fs = std::filesystem;

std::vector<std::vector<int32_t>> s_messages;
void onMessage(int32_t id, int32_t wParam, int32_t lParam) { s_messages.push_back({id, wParam, lParam}); }

TEST(EngineFrameTest, OneMainViewFrameOfTheSampleCityPostsItsMessage)
{
    const fs::path data = NAVI_DATA_SET;
    if (!fs::exists(data / "PathorRes")) {
        GTEST_SKIP() << "no data set at " << data;
    }
    char pattern[] = "/tmp/navi-mapview-engine-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const fs::path app = pattern;
    fs::copy(data, app, fs::copy_options::recursive);
    // Software drawing of a 160 x 96 view.
    ASSERT_TRUE(configwriter::writeFile((app / "Gconfig.ini").string(),
                                        configwriter::encodeIni({{"OpenGLMap", "0"},
                                                                 {"Antialias", "0"},
                                                                 {"MapViewRect", "0,0,159,95"},
                                                                 {"OverviewRect", "0,0,159,95"},
                                                                 {"ScreenRect", "0,0,159,95"},
                                                                 {"ZoomRect", "80,0,159,95"}})));
    platform::RunLoop &loop = platform::RunLoop::main();
    loop.reset(platform::RunLoop::ClockMode::Virtual);
    loop.bindToCurrentThread();
    gpi::resetForTests();
    platform::setDataFolder(app.string());
    const std::string root = app.string() + "/";
    std::vector<GCHAR> path(GMAX_PATH, 0);
    ASSERT_LT(root.size(), path.size());
    std::copy(root.begin(), root.end(), path.begin());
    VMBL_SetAppPath(path.data(), GMAX_PATH);
    ASSERT_EQ(VMBL_Startup(0), 0);
    GPI_SetMessageCB(onMessage);
    // The map view started with the real palette over the data set's
    // theme.dat (software drawing): theme 0's day set, its rows as written.
    ASSERT_NE(g_pstMapPalette, nullptr);
    EXPECT_EQ(g_pstMapPalette->bLoaded, 1);
    EXPECT_EQ(g_pstMapPalette->lThemeCount, static_cast<int32_t>(themewriter::themeNames().size()));
    EXPECT_STREQ(g_pstMapPalette->szSetName, (themewriter::themeNames()[0] + " Day").c_str());
    {
        const int32_t key = themewriter::roadClassKey(1);
        tagGRGBA fill = {};
        MAPPALETTE_GetRGBA(key, 0, &fill);
        const themewriter::Rgba want = themewriter::styledColour(0, false, key, 0, g_pstViewData->lScaleLevel);
        EXPECT_EQ((themewriter::Rgba{fill.r, fill.g, fill.b, fill.a}), want);
    }
    // The host's palette calls reach it: the list of the day sets, and the
    // night mode, which the configuration stores because the palette loaded it.
    tagGPALETTELIST list = {};
    ASSERT_EQ(VMBL_GetPaletteList(1, &list), 0);
    ASSERT_EQ(list.lCount, static_cast<int32_t>(themewriter::themeNames().size()));
    EXPECT_EQ(list.pstItems[1].lIndex, 1);
    const int32_t night = 1;
    EXPECT_EQ(VMBL_SetParam(G_PALETTE_MODE, &night), 0);
    int32_t mode = -1;
    EXPECT_EQ(VMBL_GetParam(G_PALETTE_MODE, &mode), 0);
    EXPECT_EQ(mode, 1);
    EXPECT_EQ(g_pstMapPalette->lMode, 1);
    EXPECT_STREQ(g_pstMapPalette->szSetName, (themewriter::themeNames()[0] + " Night").c_str());
    const int32_t day = 0;
    EXPECT_EQ(VMBL_SetParam(G_PALETTE_MODE, &day), 0);
    EXPECT_EQ(g_pstMapPalette->lMode, 0);
    std::vector<uint16_t> pixels(160 * 96, 0);
    tagGBITMAP host;
    GGI_DescribeRGB565(&host, pixels.data(), 160, 96);
    ASSERT_EQ(VMBL_SetBitmapBuffer(&host), 0);
    ASSERT_EQ(VMBL_CreateView(), 0);
    ASSERT_NE(g_pstViewData, nullptr);
    EXPECT_EQ(g_pstViewData->pstFrameBuffer->pPixels, reinterpret_cast<uint8_t *>(pixels.data()));
    // The view on the sample city at a 200 m ruler, through the scene (the
    // public move and zoom go through view control, which is not built yet).
    void *main = MAPDATA_GetMainObject();
    ASSERT_NE(main, nullptr);
    float scale = 0;
    ASSERT_EQ(MEK_GRA_GetMapScale(200.0f, &scale), 0);
    ASSERT_EQ(MEK_GRA_ScaleMap(main, scale), 0);
    ASSERT_EQ(MEK_GRA_MoveMap(main, 11961500, 57700600), 0);
    s_messages.clear();
    EXPECT_EQ(VMBL_ShowMapView(0, nullptr, 0), 0);
    EXPECT_EQ(s_messages, (std::vector<std::vector<int32_t>>{{1025, 0, 0}}));
    const tagGMAPVIEWFRAME &f = g_pstViewData->stFrame;
    EXPECT_EQ(g_pstViewData->eCurViewType, 0);
    EXPECT_EQ(g_pstViewData->lScaleLevel, 10);
    // The junction zoom view prepared after the main view cleared its lines;
    // the main view's preparation alone keeps them.
    ASSERT_EQ(VMMID_PreDrawMapView(nullptr, 0), 0);
    // Software frame: the scene's line points became screen pixels of the
    // 160 x 96 view (within the scene's clip margin).
    ASSERT_GT(f.lLineCount, 0);
    const auto *tiles = static_cast<const tagGLINEOBJ *>(f.pLines);
    int32_t points = 0;
    for (int32_t t = 0; t < f.lLineCount; ++t) {
        for (int32_t i = 0; i < tiles[t].u16ItemCount; ++i) {
            const tagGLINEITEM &item = tiles[t].pstItems[i];
            for (int32_t p = 0; p < item.nPointCount; ++p, ++points) {
                EXPECT_GE(item.pstPoints[p].x, -160);
                EXPECT_LE(item.pstPoints[p].x, 320);
                EXPECT_GE(item.pstPoints[p].y, -96);
                EXPECT_LE(item.pstPoints[p].y, 192);
            }
        }
    }
    EXPECT_GT(points, 0);
    EXPECT_EQ(VMBL_DestroyView(), 0);
    EXPECT_EQ(VMBL_Cleanup(), 0);
    gpi::resetForTests();
    platform::setDataFolder("");
    std::error_code ignored;
    fs::remove_all(app, ignored);
}

}  // namespace
}  // namespace navi::test
