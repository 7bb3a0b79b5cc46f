// The point layer in whole frames of a real city through the public API:
// the real map view with its drawers, map scene, map data, fonts and
// software graphics. Road names of the sample city are drawn along their
// roads in their class's text colour.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "Engine/GPI_CODE/gpi_host.h"
#include "Engine/frame/api/gpi.h"
#include "Engine/frame/api/vmbl.h"
#include "Engine/frame/config/gparam.h"
#include "Engine/frame/kernel/mek.h"
#include "Engine/frame/middle/vmmid.h"
#include "Engine/map/map_services.h"
#include "Engine/map/module/map2d_arrow.h"
#include "Engine/map/view/mapdata.h"
#include "Engine/map/view/mapview.h"
#include "platform/host/host_env.h"
#include "platform/runloop/runloop.h"
#include "tools/configwriter/configwriter.h"
#include "tools/theme/themewriter.h"
#include "tests/mapview/city_session.h"

namespace navi::test {
namespace {

namespace fs = std::filesystem;
namespace tw = navi::themewriter;

constexpr int32_t kWidth = kCityWidth;
constexpr int32_t kHeight = kCityHeight;

uint16_t rgb565(const tw::Rgba &c)
{
    return static_cast<uint16_t>(((c.r & 0xF8) << 8) | ((c.g & 0xFC) << 3) | (c.b >> 3));
}

// The palette key of a road name's class, as the layer's colour table gives it.
int32_t roadNameKey(int32_t cls)
{
    if (cls >= 101 && cls <= 112) return cls + 30;
    if (cls >= 128 && cls <= 140) return 143;
    if (cls >= 50 && cls <= 52) return cls + 66;
    return 68;
}
float anchorX(const tagGPOINTOBJ &o)
{
    float v = 0;
    std::memcpy(&v, &o.stPos.x, sizeof(v));
    return v;
}
float anchorY(const tagGPOINTOBJ &o)
{
    float v = 0;
    std::memcpy(&v, &o.stPos.y, sizeof(v));
    return v;
}

class CityFrameTest : public CitySessionTest {
protected:
    // Starts the engine on the data set (its city replaced by another city
    // folder when given) with a software view of kWidth x kHeight.
    void start(const fs::path &city = {}) { startSession("navi-mappoint-city", city); }
    void TearDown() override { stopSession(); }
    // One main-view frame at a ruler (metres) around a point.
    void frame(float ruler, int32_t x, int32_t y)
    {
        placeMainView(ruler, x, y);
        ASSERT_EQ(VMBL_ShowMapView(0, nullptr, 0), 0);
    }
    // Pixels of a colour (or within a step or two of it: glyph edges are
    // smoothed) within r pixels of (x, y).
    int32_t pixelsNear(float x, float y, int32_t r, uint16_t colour) const
    {
        int32_t n = 0;
        const int32_t cx = static_cast<int32_t>(x);
        const int32_t cy = static_cast<int32_t>(y);
        for (int32_t row = std::max(0, cy - r); row <= std::min(kHeight - 1, cy + r); ++row) {
            for (int32_t col = std::max(0, cx - r); col <= std::min(kWidth - 1, cx + r); ++col) {
                const uint16_t p = pixels_[static_cast<size_t>(row * kWidth + col)];
                const bool close = std::abs((p >> 11) - (colour >> 11)) <= 2 &&
                                   std::abs(((p >> 5) & 0x3F) - ((colour >> 5) & 0x3F)) <= 4 &&
                                   std::abs((p & 0x1F) - (colour & 0x1F)) <= 2;
                n += close ? 1 : 0;
            }
        }
        return n;
    }
};

// At street levels the scene's road names are all drawn (classes 128..149
// only when the extra classes are on), each in its class's text colour at
// its anchor.
TEST_F(CityFrameTest, RoadNamesOfTheSampleCityAreDrawnAtTheirAnchors)
{
    start();
    if (HasFatalFailure() || IsSkipped()) {
        return;
    }
    for (float ruler : {100.0f, 50.0f}) {
        SCOPED_TRACE(ruler);
        frame(ruler, 11961500, 57700600);
        // The view drawn last (the junction zoom's) cleared the lists: the
        // main view's preparation alone gives them back, placed as drawn.
        ASSERT_EQ(VMMID_PreDrawMapView(nullptr, 0), 0);
        const tagGMAPVIEWFRAME &f = g_pstViewData->stFrame;
        const auto *names = static_cast<const tagGPOINTOBJ *>(f.pRoadNames);
        ASSERT_GT(f.lRoadNameCount, 0);
        ASSERT_NE(names, nullptr);
        int32_t shown = 0;
        int32_t inked = 0;
        for (int32_t i = 0; i < f.lRoadNameCount; ++i) {
            const tagGPOINTOBJ &o = names[i];
            const int32_t cls = o.u8LabelType;
            if (o.nTextLen <= 0 || o.pText == nullptr || o.pText[0] == 0 || (cls >= 128 && cls <= 149)) {
                continue;
            }
            const float x = anchorX(o);
            const float y = anchorY(o);
            if (x < 8 || y < 8 || x > kWidth - 8 || y > kHeight - 8) {
                continue;
            }
            ++shown;
            const int32_t key = roadNameKey(cls);
            const uint16_t ink = rgb565(tw::styledColour(0, false, key, 0, g_pstViewData->lScaleLevel));
            const int32_t size = tw::styledWidth(0, false, key, 2, g_pstViewData->lScaleLevel);
            inked += pixelsNear(x, y, size / 2 + 1, ink) > 0 ? 1 : 0;
        }
        EXPECT_GT(shown, 0);
        // Names drawn later may cover a little of one drawn before.
        EXPECT_GE(inked * 10, shown * 9) << inked << " of " << shown;
    }
}
}  // namespace
}  // namespace navi::test
