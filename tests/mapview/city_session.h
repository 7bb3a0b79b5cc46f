// The engine on a copy of the sample data set (its city folder replaced by
// another city when given), drawing a software view of kCityWidth x
// kCityHeight into a host RGB565 buffer, the run loop on its virtual clock:
// the start and clean-up that the whole-frame suites of the map view share.
#ifndef NAVI_TESTS_MAPVIEW_CITY_SESSION_H
#define NAVI_TESTS_MAPVIEW_CITY_SESSION_H

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "Engine/GPI_CODE/gpi_host.h"
#include "Engine/frame/api/gpi.h"
#include "Engine/frame/api/vmbl.h"
#include "Engine/frame/kernel/mek.h"
#include "Engine/map/view/mapdata.h"
#include "platform/host/host_env.h"
#include "platform/runloop/runloop.h"
#include "tools/configwriter/configwriter.h"

namespace navi::test {

constexpr int32_t kCityWidth = 400;
constexpr int32_t kCityHeight = 240;

class CitySessionTest : public testing::Test {
protected:
    // Starts the engine; skips the test when the data set or the city is
    // missing (callers check HasFatalFailure() || IsSkipped()). The
    // temporary application folder's name starts with prefix.
    void startSession(const std::string &prefix, const std::filesystem::path &city = {})
    {
        namespace fs = std::filesystem;
        const fs::path data = NAVI_DATA_SET;
        if (!fs::exists(data / "PathorRes") || (!city.empty() && !fs::exists(city))) {
            GTEST_SKIP() << "no data set";
        }
        std::string pattern = "/tmp/" + prefix + "-XXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        app_ = pattern;
        fs::copy(data, app_, fs::copy_options::recursive);
        if (!city.empty()) {
            fs::remove_all(app_ / "data");
            fs::copy(city, app_ / "data", fs::copy_options::recursive);
        }
        const std::string rect = "0,0," + std::to_string(kCityWidth - 1) + "," + std::to_string(kCityHeight - 1);
        ASSERT_TRUE(configwriter::writeFile((app_ / "Gconfig.ini").string(),
                                            configwriter::encodeIni({{"OpenGLMap", "0"},
                                                                     {"Antialias", "0"},
                                                                     {"MapViewRect", rect},
                                                                     {"OverviewRect", rect},
                                                                     {"ScreenRect", rect},
                                                                     {"ZoomRect", "200,0,399,239"}})));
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
        started_ = true;
        pixels_.assign(static_cast<size_t>(kCityWidth * kCityHeight), 0);
        GGI_DescribeRGB565(&host_, pixels_.data(), kCityWidth, kCityHeight);
        ASSERT_EQ(VMBL_SetBitmapBuffer(&host_), 0);
        ASSERT_EQ(VMBL_CreateView(), 0);
        viewMade_ = true;
    }

    // Stops the engine and removes the application folder.
    void stopSession()
    {
        if (viewMade_) {
            VMBL_DestroyView();
            viewMade_ = false;
        }
        if (started_) {
            VMBL_Cleanup();
            started_ = false;
        }
        gpi::resetForTests();
        platform::setDataFolder("");
        std::error_code ignored;
        if (!app_.empty()) {
            std::filesystem::remove_all(app_, ignored);
            app_.clear();
        }
    }

    // Scales the main view to a ruler or scale value (metres) and centres
    // it on a map point (millionths of a degree).
    void placeMainView(float ruler, int32_t x, int32_t y)
    {
        void *main = MAPDATA_GetMainObject();
        ASSERT_NE(main, nullptr);
        float scale = 0;
        ASSERT_EQ(MEK_GRA_GetMapScale(ruler, &scale), 0);
        ASSERT_EQ(MEK_GRA_ScaleMap(main, scale), 0);
        ASSERT_EQ(MEK_GRA_MoveMap(main, x, y), 0);
    }

    std::filesystem::path app_;
    bool started_ = false;
    bool viewMade_ = false;
    std::vector<uint16_t> pixels_;
    tagGBITMAP host_{};
};

}  // namespace navi::test

#endif
