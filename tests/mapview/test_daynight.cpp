// Automatic day and night of the real palette on the run loop's virtual
// clock: the map view's local time (MAPPUB_Glocaltime) comes from the GPS
// fix while it is valid and else from the host's clock, which the virtual
// clock drives here; the 10 s automatic-mode timer and the painter apply
// the palette, and the host hears of a real change once (message 1039).
//
// Times are worked by hand: 30 N 120 E on 21 June 2026 has its sunset at
// 19:03 in Asia/Shanghai (UTC+8), i.e. 11:03 UTC.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "Engine/GPI_CODE/gpi_host.h"
#include "Engine/frame/api/gmsg.h"
#include "Engine/frame/api/gpi.h"
#include "Engine/frame/business/gmap.h"
#include "Engine/frame/business/gcfg.h"
#include "Engine/frame/config/cfg.h"
#include "Engine/frame/config/gparam.h"
#include "Engine/frame/middle/vmmid.h"
#include "Engine/location/loc_services.h"
#include "Engine/map/view/mappalette.h"
#include "Engine/map/view/mappub.h"
#include "platform/runloop/runloop.h"
#include "tests/fakes/fake_modules.h"
#include "tests/mapview/mapview_harness.h"
#include "tests/mapview/theme_files.h"
#include "tools/theme/themewriter.h"

namespace {
// The GPS state the location manager reports (a strong definition replaces
// its recording fake).
tagGGPSINFO s_gps;
}  // namespace

extern "C" int32_t LOC_GetGpsInfo(tagGGPSINFO *info)
{
    if (info == nullptr) {
        return 1;
    }
    *info = s_gps;
    return 0;
}

namespace navi::test {
namespace {

namespace tw = navi::themewriter;

// Milliseconds since 1970 of a universal date and time.
int64_t utcMs(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute, int32_t second)
{
    struct tm t;
    std::memset(&t, 0, sizeof(t));
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    return static_cast<int64_t>(timegm(&t)) * 1000;
}

// Sets the device's time zone for the lifetime of the object.
class Zone {
public:
    explicit Zone(const char *zone)
    {
        const char *old = std::getenv("TZ");
        had_ = old != nullptr;
        old_ = had_ ? old : "";
        set(zone);
    }
    ~Zone()
    {
        if (had_) {
            setenv("TZ", old_.c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
    }
    static void set(const char *zone)
    {
        setenv("TZ", zone, 1);
        tzset();
    }

private:
    bool had_ = false;
    std::string old_;
};

int64_t dayNightMessages(const std::vector<Message> &messages)
{
    return std::count_if(messages.begin(), messages.end(),
                         [](const Message &m) { return m.id == GMSG_DAYNIGHT_AUTO; });
}

class DayNightTest : public MapViewTest {
protected:
    void SetUp() override
    {
        MapViewTest::SetUp();
        std::memset(&s_gps, 0, sizeof(s_gps));
        // The host's clock: 19:00 in Shanghai on the day of the worked sunset.
        ASSERT_EQ(gpi::liveTimerCount(), 0);
        platform::RunLoop &loop = platform::RunLoop::main();
        loop.reset(platform::RunLoop::ClockMode::Virtual, utcMs(2026, 6, 21, 11, 0, 0));
        loop.bindToCurrentThread();
        // The car at 30 N 120 E.
        tagGMAPCARINFO car;
        std::memset(&car, 0, sizeof(car));
        car.stCoord = {120000000, 30000000};
        fake::setCarInfo(car);
        ASSERT_TRUE(WriteThemeFiles(root_));
    }
    void TearDown() override
    {
        VMMID_SetDayNightModeCallback(nullptr);
        MapViewTest::TearDown();
    }
    Zone zone_{"Asia/Shanghai"};
};

// Automatic mode with no host decision: the sun clock at the car decides on
// the host's clock. Day until 19:02:59; the timer tick at 19:03:00 loads the
// night set and the host hears of it once; later ticks change nothing.
TEST_F(DayNightTest, AutomaticModePostsOnceWhenTheVirtualClockPassesSunset)
{
    ASSERT_EQ(startMapView(), 0);
    ASSERT_NE(g_pstMapPalette, nullptr);
    EXPECT_EQ(g_pstMapPalette->lMode, 0);
    const int32_t automatic = 2;
    ASSERT_EQ(GCFG_SetParam(G_PALETTE_MODE, &automatic), 0);
    EXPECT_EQ(g_pstMapPalette->lMode, 0) << "19:00 is day";
    EXPECT_EQ(dayNightMessages(takeMessages()), 0);

    advance(179 * 1000);   // 19:02:59
    EXPECT_EQ(g_pstMapPalette->lMode, 0);
    EXPECT_EQ(dayNightMessages(takeMessages()), 0);
    advance(1000);         // 19:03:00, a tick of the 10 s timer
    EXPECT_EQ(g_pstMapPalette->lMode, 1);
    EXPECT_STREQ(g_pstMapPalette->szSetName, (tw::themeNames()[0] + " Night").c_str());
    EXPECT_EQ(dayNightMessages(takeMessages()), 1);
    advance(30 * 60 * 1000);
    EXPECT_EQ(dayNightMessages(takeMessages()), 0) << "no change, no message";
    int32_t isNight = 0;
    EXPECT_EQ(CFG_GetParam(G_PALETTE_IS_NIGHT, &isNight), 0);
    EXPECT_EQ(isNight, 1) << "what the host reads on the message";
}

// With a host decision callback registered, the painter applies the
// automatic palette before each frame: the first frame after the host says
// night loads the night set and notifies once.
TEST_F(DayNightTest, FramesApplyTheHostDecisionBeforeDrawing)
{
    ASSERT_EQ(startMapView(), 0);
    static int32_t decision = 1;   // 1 day, else night
    decision = 1;
    VMMID_SetDayNightModeCallback([](int32_t, int32_t, int32_t, int32_t) { return decision; });
    const int32_t automatic = 2;
    ASSERT_EQ(GCFG_SetParam(G_PALETTE_MODE, &automatic), 0);
    takeMessages();
    GMAP_ShowMapView(nullptr, GMAPVIEW_TYPE_MAIN);
    EXPECT_EQ(dayNightMessages(takeMessages()), 0);
    EXPECT_EQ(g_pstMapPalette->lMode, 0);
    decision = 2;
    GMAP_ShowMapView(nullptr, GMAPVIEW_TYPE_MAIN);
    EXPECT_EQ(g_pstMapPalette->lMode, 1) << "applied before the frame";
    EXPECT_EQ(dayNightMessages(takeMessages()), 1);
    GMAP_ShowMapView(nullptr, GMAPVIEW_TYPE_MAIN);
    EXPECT_EQ(dayNightMessages(takeMessages()), 0);
}

// The local time: the GPS fix's universal time shown in the device's time
// zone while the fix is valid (2), else the host's clock (1).
TEST_F(DayNightTest, LocalTimeFromTheGpsFixOrTheHostClock)
{
    struct Row {
        const char *zone;
        bool valid;
        tagGDATE date;
        tagGTIME time;
        int32_t result;
        tagGDATETIME want;
    };
    const Row rows[] = {
        // 23:30:15 UTC is 07:30:15 the next day in Shanghai (UTC+8).
        {"Asia/Shanghai", true, {2026, 6, 21}, {23, 30, 15, 0}, 2, {{2026, 6, 22}, {7, 30, 15, 0}}},
        // ... and 19:30:15 the same day in New York (summer time, UTC-4).
        {"America/New_York", true, {2026, 6, 21}, {23, 30, 15, 0}, 2, {{2026, 6, 21}, {19, 30, 15, 0}}},
        // New York in winter (UTC-5), back over midnight and the year.
        {"America/New_York", true, {2027, 1, 1}, {3, 0, 0, 0}, 2, {{2026, 12, 31}, {22, 0, 0, 0}}},
        // Shanghai over the year end.
        {"Asia/Shanghai", true, {2026, 12, 31}, {20, 0, 59, 0}, 2, {{2027, 1, 1}, {4, 0, 59, 0}}},
        // No valid fix: the host's clock, 11:00:00 UTC.
        {"Asia/Shanghai", false, {2026, 1, 2}, {3, 4, 5, 0}, 1, {{2026, 6, 21}, {19, 0, 0, 0}}},
        {"Europe/Stockholm", false, {2026, 1, 2}, {3, 4, 5, 0}, 1, {{2026, 6, 21}, {13, 0, 0, 0}}},
        // A valid fix whose date is not one: the host's clock.
        {"Asia/Shanghai", true, {2026, 13, 2}, {3, 4, 5, 0}, 1, {{2026, 6, 21}, {19, 0, 0, 0}}},
        {"Asia/Shanghai", true, {2026, 6, 0}, {3, 4, 5, 0}, 1, {{2026, 6, 21}, {19, 0, 0, 0}}},
        {"Asia/Shanghai", true, {2026, 6, 2}, {24, 4, 5, 0}, 1, {{2026, 6, 21}, {19, 0, 0, 0}}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(std::string(row.zone) + " " + std::to_string(row.date.month) + "/" +
                     std::to_string(row.date.day) + " " + std::to_string(row.time.hour));
        Zone::set(row.zone);
        std::memset(&s_gps, 0, sizeof(s_gps));
        s_gps.stDate = row.date;
        s_gps.stTime = row.time;
        s_gps.ucValid = row.valid ? 1 : 0;
        s_gps.ucSatellites = 5;
        tagGDATETIME now;
        std::memset(&now, 0xFF, sizeof(now));
        EXPECT_EQ(MAPPUB_Glocaltime(&now), row.result);
        EXPECT_EQ(now.date.year, row.want.date.year);
        EXPECT_EQ(now.date.month, row.want.date.month);
        EXPECT_EQ(now.date.day, row.want.date.day);
        EXPECT_EQ(now.time.hour, row.want.time.hour);
        EXPECT_EQ(now.time.minute, row.want.time.minute);
        EXPECT_EQ(now.time.second, row.want.time.second);
        EXPECT_EQ(now.time.reserved, 0);
    }
    EXPECT_EQ(MAPPUB_Glocaltime(nullptr), 0);
}

// The sun clock takes the GPS time before the host's clock: with the host
// at 19:00 (day), a valid fix at 11:03 UTC (19:03 in Shanghai) makes it night.
TEST_F(DayNightTest, DayOrNightFollowsTheGpsTimeWhileTheFixIsValid)
{
    EXPECT_EQ(MAPPALETTE_GetLocalDayNight(), 0) << "host clock 19:00";
    s_gps.stDate = {2026, 6, 21};
    s_gps.stTime = {11, 2, 59, 0};
    s_gps.ucValid = 1;
    EXPECT_EQ(MAPPALETTE_GetLocalDayNight(), 0) << "GPS 19:02:59";
    s_gps.stTime = {11, 3, 0, 0};
    EXPECT_EQ(MAPPALETTE_GetLocalDayNight(), 1) << "GPS 19:03";
    s_gps.ucValid = 0;
    EXPECT_EQ(MAPPALETTE_GetLocalDayNight(), 0) << "fix lost: host clock 19:00 again";
    advance(3 * 60 * 1000);
    EXPECT_EQ(MAPPALETTE_GetLocalDayNight(), 1) << "host clock 19:03";
}

}  // namespace
}  // namespace navi::test
