// View control over the real map scene on the sample city, through the
// public API: the ruler of the view snapshot against the frame's own
// north-south ground scale (from the screen edges the scene converts) at
// every level and between levels, and the public turn, tilt and view mode
// reaching the map object.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "Engine/GPI_CODE/gpi_host.h"
#include "Engine/frame/api/gpi.h"
#include "Engine/frame/api/vmbl.h"
#include "Engine/frame/config/cfg.h"
#include "Engine/frame/config/gparam.h"
#include "Engine/frame/kernel/mek.h"
#include "Engine/frame/middle/vmmid.h"
#include "Engine/map/map_services.h"
#include "Engine/map/view/mapctrl.h"
#include "Engine/map/view/mapdata.h"
#include "platform/host/host_env.h"
#include "platform/runloop/runloop.h"
#include "tools/configwriter/configwriter.h"

namespace navi::test {
namespace {

namespace fs = std::filesystem;

// Metres of one degree of latitude (the check's own figure, not the scene's).
constexpr double kMetresPerDegree = 111320.0;
constexpr int32_t kWidth = 160;
constexpr int32_t kHeight = 96;

class MapCtrlSceneTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const fs::path data = NAVI_DATA_SET;
        if (!fs::exists(data / "PathorRes")) {
            GTEST_SKIP() << "no data set at " << data;
        }
        char pattern[] = "/tmp/navi-mapctrl-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        app_ = pattern;
        fs::copy(data, app_, fs::copy_options::recursive);
        ASSERT_TRUE(configwriter::writeFile((app_ / "Gconfig.ini").string(),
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
        platform::setDataFolder(app_.string());
        const std::string root = app_.string() + "/";
        std::vector<GCHAR> path(GMAX_PATH, 0);
        ASSERT_LT(root.size(), path.size());
        std::copy(root.begin(), root.end(), path.begin());
        VMBL_SetAppPath(path.data(), GMAX_PATH);
        ASSERT_EQ(VMBL_Startup(0), 0);
        pixels_.assign(kWidth * kHeight, 0);
        GGI_DescribeRGB565(&host_, pixels_.data(), kWidth, kHeight);
        ASSERT_EQ(VMBL_SetBitmapBuffer(&host_), 0);
        ASSERT_EQ(VMBL_CreateView(), 0);
        // Immediate changes: one frame each.
        const int32_t off = 0;
        ASSERT_EQ(CFG_SetParam(G_MAP_ANIMATION, &off), 0);
        for (int32_t kind : {GMAPCTRL_FRAMES_ZOOM, GMAPCTRL_FRAMES_VIEWMODE, GMAPCTRL_FRAMES_TRANSITION}) {
            MAPCTRL_SetDynamicFrameMax(1, kind);
        }
        main_ = MAPDATA_GetMainObject();
        ASSERT_NE(main_, nullptr);
        ASSERT_EQ(MEK_GRA_MoveMap(main_, 11961500, 57700600), 0);
        started_ = true;
    }
    void TearDown() override
    {
        if (started_) {
            VMBL_DestroyView();
            VMBL_Cleanup();
        }
        gpi::resetForTests();
        platform::setDataFolder("");
        std::error_code ignored;
        if (!app_.empty()) {
            fs::remove_all(app_, ignored);
        }
    }
    // Metres per pixel north-south of the frame: the latitudes of the top
    // and bottom edge at the centre column.
    double groundScale()
    {
        int32_t x = 0;
        int32_t top = 0;
        int32_t bottom = 0;
        float sx = kWidth / 2.0f;
        float sy = 0.0f;
        EXPECT_EQ(MEK_GRA_ConvertCoord(main_, 0, &x, &top, &sx, &sy), 0);
        sy = static_cast<float>(kHeight);
        EXPECT_EQ(MEK_GRA_ConvertCoord(main_, 0, &x, &bottom, &sx, &sy), 0);
        return (top - bottom) / 1e6 * kMetresPerDegree / kHeight;
    }
    fs::path app_;
    std::vector<uint16_t> pixels_;
    tagGBITMAP host_{};
    void *main_ = nullptr;
    bool started_ = false;
};

TEST_F(MapCtrlSceneTest, TheRulerMeasuresTheFramesGroundScaleAtEveryLevel)
{
    const float metres[15] = {500000, 200000, 100000, 40000, 20000, 10000, 5000, 2000,
                              1000,   500,    200,    100,   50,    25,    15};
    // Every level, then scales between levels.
    std::vector<float> scaleValues(std::begin(metres), std::end(metres));
    for (float between : {70.0f, 300.0f, 3000.0f, 60000.0f}) {
        scaleValues.push_back(between);
    }
    for (float value : scaleValues) {
        SCOPED_TRACE(value);
        float scale = 0.0f;
        ASSERT_EQ(MEK_GRA_GetMapScale(value, &scale), 0);
        ASSERT_EQ(MEK_GRA_ScaleMap(main_, scale), 0);
        ASSERT_EQ(VMBL_ShowMapView(0, nullptr, 0), 0);
        tagGMAPVIEW view;
        std::memset(&view, 0, sizeof(view));
        ASSERT_EQ(VMBL_GetMapView(&view), 0);
        ASSERT_GE(view.lScaleLevel, 0);
        ASSERT_GT(view.lRulerLength, 0);
        const double perPixel = metres[view.lScaleLevel] / view.lRulerLength;
        EXPECT_NEAR(perPixel / groundScale(), 1.0, 0.01) << "ruler " << view.lRulerLength << " px";
    }
}

TEST_F(MapCtrlSceneTest, PublicTurnTiltAndViewModeReachTheMapObject)
{
    tagGMAPOBJINFO info;
    ASSERT_EQ(MAPCTRL_MapViewZoomTo(main_, 12, 0, 0), 16) << "animation is off in this set";
    ASSERT_EQ(MEK_GRA_RotateMap(main_, 20.0f), 0);
    ASSERT_EQ(VMBL_RotateMapView(main_, 350.0f), 0);
    ASSERT_EQ(MEK_GRA_GetMapObjInfo(main_, &info), 0);
    EXPECT_FLOAT_EQ(info.fMapAngle, 10.0f);
    ASSERT_EQ(VMBL_AdjustMapViewElevation(main_, 100.0f), 0);
    ASSERT_EQ(MEK_GRA_GetMapObjInfo(main_, &info), 0);
    EXPECT_FLOAT_EQ(info.fPitchAngle, 90.0f);
    // North up from any rotation: the public view-mode change.
    ASSERT_EQ(VMBL_SetMapViewMode(main_, GMAPCTRL_MODE_ANY, GMAP_VIEWMODE_NORTHUP), 16);
    ASSERT_EQ(MEK_GRA_GetMapObjInfo(main_, &info), 0);
    EXPECT_FLOAT_EQ(info.fMapAngle, 0.0f);
    EXPECT_FLOAT_EQ(info.fPitchAngle, 90.0f);
    // The pitched mode lands on the scene's own floor for the scale.
    ASSERT_EQ(VMBL_SetMapViewMode(main_, GMAPCTRL_MODE_ANY, GMAP_VIEWMODE_3D), 16);
    ASSERT_EQ(MEK_GRA_GetMapObjInfo(main_, &info), 0);
    EXPECT_LT(info.fPitchAngle, 90.0f);
    EXPECT_NEAR(info.fPitchAngle, info.fMinPitchAngle, 0.5f);
    EXPECT_EQ(g_pstViewData->eViewMode, GMAP_VIEWMODE_3D);
}

}  // namespace
}  // namespace navi::test
