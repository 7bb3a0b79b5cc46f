// The flat car drawn by the map elements through the real graphics interface
// and its software backend: a car picture whose nose points up (a red bar
// from the centre to the top edge, written into a picture package by the
// package writer) must end up with its nose along the car's heading in a
// north-up view, read back from the frame buffer's pixels.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "Engine/frame/config/cfg.h"
#include "Engine/frame/config/gparam.h"
#include "Engine/graphics/ggi/ggi.h"
#include "Engine/location/loc_services.h"
#include "Engine/map/view/mapele.h"
#include "Engine/map/view/mapparam.h"
#include "Engine/map/view/mappub_car.h"
#include "tools/configwriter/configwriter.h"
#include "tools/gresource/gresourcewriter.h"

namespace {

constexpr int32_t kSize = 80;
constexpr float kCarX = 40.0f;
constexpr float kCarY = 40.0f;
constexpr int32_t kPicture = 21;

class MapElePixelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/navi-mapele-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        gresource::Package pkg;
        pkg.payloadKind = 0;
        // The flat car with a fix, nose up: a red bar three columns wide
        // from the centre row to the top edge.
        gresource::AddShaded(pkg, static_cast<int32_t>(GMAPCAR_PIC_FLAT_FIX), kPicture, kPicture,
                             [](int32_t x, int32_t y, uint8_t *px) {
                                 const bool nose = y <= kPicture / 2 && x >= kPicture / 2 - 1 && x <= kPicture / 2 + 1;
                                 px[0] = 255;
                                 px[1] = 0;
                                 px[2] = 0;
                                 px[3] = nose ? 255 : 0;
                             });
        // The sample element pictures as the package writer draws them.
        gresource::AddElementPictures(pkg);
        ASSERT_TRUE(navi::configwriter::writeConfigSet(dir_ + "/", navi::configwriter::defaultConfig()));
        const std::string root = dir_ + "/";
        rootUnits_.assign(root.begin(), root.end());
        ASSERT_EQ(CFG_Startup(reinterpret_cast<const GCHAR *>(rootUnits_.c_str())), 0);
        const std::string path = dir_ + "/GResource.dat";
        std::string error;
        ASSERT_TRUE(gresource::WriteFile(path, pkg, &error)) << error;
        tagGGIPARAM param{};
        param.eGGIType = GGI_TYPE_SOFTWARE;
        for (size_t i = 0; i < path.size() && i + 1 < GMAX_PATH; ++i) {
            param.szPicPackPath[i] = static_cast<GCHAR>(path[i]);
        }
        ASSERT_EQ(GGI_Initialize(&param), 0);
        // The per-view data of a north-up main view drawing into our buffer.
        std::memset(&view_, 0, sizeof(view_));
        std::memset(&pub_, 0, sizeof(pub_));
        pixels_.assign(static_cast<size_t>(kSize * kSize), 0);
        GGI_DescribeRGB565(&buffer_, pixels_.data(), kSize, kSize);
        view_.pstFrameBuffer = &buffer_;
        view_.eCurViewType = GMAPVIEW_TYPE_MAIN;
        view_.stFrame.eFrameViewMode = GMAP_VIEWMODE_NORTHUP;
        g_pstViewData = &view_;
        g_pstPub = &pub_;
        MAPPARAM_Create();
        MAPELE_Create();
        g_pstLocCar->bFixValid = 1;
    }
    void TearDown() override
    {
        GGI_DeInitialize();
        CFG_Cleanup();
        MAPELE_Destroy();
        MAPPARAM_Destroy();
        g_pstViewData = nullptr;
        g_pstPub = nullptr;
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }

    // The bearing (degrees, 0 up, clockwise) of the red pixels' centroid
    // seen from the car point, and how many there are.
    double noseBearing(int32_t *count) const
    {
        double sx = 0.0;
        double sy = 0.0;
        int32_t n = 0;
        for (int32_t y = 0; y < kSize; ++y) {
            for (int32_t x = 0; x < kSize; ++x) {
                const uint16_t p = pixels_[static_cast<size_t>(y * kSize + x)];
                if (((p >> 11) & 0x1F) > 16 && ((p >> 5) & 0x3F) < 16) {
                    sx += x + 0.5 - kCarX;
                    sy += y + 0.5 - kCarY;
                    ++n;
                }
            }
        }
        *count = n;
        if (n == 0) {
            return -1.0;
        }
        double a = std::atan2(sx / n, -sy / n) * 180.0 / 3.14159265358979;
        return a < 0.0 ? a + 360.0 : a;
    }

    std::string dir_;
    std::u16string rootUnits_;
    tagGMAPVIEWDATA view_{};
    tagGMAPPUB pub_{};
    std::vector<uint16_t> pixels_;
    tagGBITMAP buffer_{};
};

TEST_F(MapElePixelTest, NoseAlongTheHeadingInNorthUp)
{
    for (const float heading : {0.0f, 90.0f, 135.0f, 200.0f, 300.0f}) {
        std::fill(pixels_.begin(), pixels_.end(), 0);
        tagGMAPCARINFO car{};
        car.stCoord = {11961500, 57700600};
        car.fDirection = heading;
        car.afScreen[0] = kCarX;
        car.afScreen[1] = kCarY;
        MAPELE_DrawCar(nullptr, &car, 1);
        int32_t n = 0;
        const double bearing = noseBearing(&n);
        ASSERT_GT(n, 10) << heading;
        double diff = std::fabs(bearing - heading);
        diff = std::min(diff, 360.0 - diff);
        EXPECT_LT(diff, 12.0) << "heading " << heading << " drawn towards " << bearing;
    }
    // A car off the buffer leaves it untouched.
    std::fill(pixels_.begin(), pixels_.end(), 0);
    tagGMAPCARINFO off{};
    off.afScreen[0] = -1.0f;
    off.afScreen[1] = kCarY;
    MAPELE_DrawCar(nullptr, &off, 1);
    int32_t n = 0;
    noseBearing(&n);
    EXPECT_EQ(n, 0);
}

// The sample compass ring turned with the map: with the map turned by R
// (east at the top for 90) the red north notch lies at the bearing -R.
TEST_F(MapElePixelTest, SampleCompassRingNorthFollowsTheMap)
{
    int32_t show = 1;
    CFG_SetParam(G_MAP_SHOW_COMPASS, &show);
    for (const float mapAngle : {0.0f, 90.0f, 200.0f}) {
        std::fill(pixels_.begin(), pixels_.end(), 0);
        view_.stFrame.stObjInfo.fMapAngle = mapAngle;
        tagGMAPCARINFO car{};
        car.afScreen[0] = kCarX;
        car.afScreen[1] = kCarY;
        MAPELE_DrawCompassElements(nullptr, &car);
        int32_t n = 0;
        const double bearing = noseBearing(&n);
        ASSERT_GT(n, 10) << mapAngle;
        double diff = std::fabs(bearing - std::fmod(360.0 - mapAngle, 360.0));
        diff = std::min(diff, 360.0 - diff);
        EXPECT_LT(diff, 8.0) << "map " << mapAngle << ": north drawn towards " << bearing;
    }
}

}  // namespace
