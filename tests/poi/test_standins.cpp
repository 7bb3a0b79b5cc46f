// The stand-ins of the subsystems not built yet, as a product meets them:
// queries answer the engine's failure status (or "none", "unknown"), what
// guidance needs to go on succeeds with nothing to do, start-ups succeed,
// and each subsystem says once in the engine's log that it is not there.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <unistd.h>

#include "Engine/frame/net/vmnet_tools.h"
#include "Engine/map/view/mapdraw.h"
#include "Engine/poi/poi_services.h"
#include "Engine/traffic/traffic_services.h"
#include "Engine/userdata/udata_services.h"

// The secondary POI set's manager (its stand-in while it is not built).
extern "C" int32_t mcc_GetParam(int32_t option);

namespace {

constexpr int32_t kFailed = 0x0FFFFFFF;

size_t countOf(const std::string &text, const std::string &what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

TEST(Standins, AnswerNotAvailableAndSaySoOnce)
{
    const std::filesystem::path log =
        std::filesystem::temp_directory_path() / ("navi-standins-" + std::to_string(::getpid()) + ".log");
    std::filesystem::remove(log);
    ASSERT_EQ(VMNetParseSetParam(1, log.c_str()), 1);
    const int32_t on = 1;
    VMNetParseSetParam(0, &on);

    for (int round = 0; round < 3; ++round) {
        // Start-ups and clean-ups succeed: there is nothing to start.
        EXPECT_EQ(GPOI_Startup(), 0);
        EXPECT_EQ(GTMC_Startup(), 0);
        EXPECT_EQ(SAF_Startup(), 0);
        // POI search: the secondary POI set answers nothing; the kernel, not
        // started here, knows no area.
        EXPECT_EQ(mcc_GetParam(1), kFailed);
        int32_t language = 0;
        tagGADAREAINFOEX info{};
        EXPECT_EQ(poi_GetAdareaExtraInfo(370202, &language, &info), kFailed);
        // Traffic: no road state, no events.
        tagGROADSTATE state{};
        EXPECT_EQ(traf_GetRoadState(1, 2, 3, &state), kFailed);
        int32_t count = 7;
        EXPECT_EQ(traf_GetEventInfo(nullptr, &count), kFailed);
        EXPECT_EQ(count, 0);
        tagGCOORD start{}, dest{};
        EXPECT_NE(BUS_GetBusStartAndDest(&start, &dest), 0);
        // User data: no cameras to check, so taking the route's road list
        // succeeds and guidance starts; no favourites to draw.
        EXPECT_EQ(SAF_GetStaticRoadList(nullptr), 0);
        static const tagGFAVDRAWCATEGORY stale{};
        const tagGFAVDRAWCATEGORY *categories = &stale;
        EXPECT_EQ(FAV_GetDrawCategories(&categories), 0);
        EXPECT_EQ(categories, nullptr);
    }

    const int32_t off = 0;
    VMNetParseSetParam(0, &off);
    std::ifstream in(log);
    std::stringstream text;
    text << in.rdbuf();
    std::filesystem::remove(log);
    EXPECT_EQ(countOf(text.str(), "POI search is not available in this build"), 1u) << text.str();
    EXPECT_EQ(countOf(text.str(), "Traffic and online services is not available in this build"), 1u) << text.str();
    EXPECT_EQ(countOf(text.str(), "User data is not available in this build"), 1u) << text.str();
}

}  // namespace
