// A demo drive on a planned sample-city route through the public API, on the
// virtual clock: the real route simulation, guidance kernel, middle and
// business guidance, positioning's car step and the demo drive; the map view
// and the safety and traffic prompts are stand-ins, the prompt player
// records. The simulation start prompt is the first and only prompt at the
// start, the car moves along the route, the end message comes once, and the
// stop puts back the car the map showed before the demo.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <unistd.h>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Engine/GPI_CODE/gpi_host.h"
#include "Engine/frame/api/gmsg.h"
#include "Engine/frame/api/gpi.h"
#include "Engine/frame/api/vmbl.h"
#include "Engine/frame/business/gslots.h"
#include "Engine/frame/config/cfg.h"
#include "Engine/frame/config/gparam.h"
#include "Engine/guide/demo/dmo.h"
#include "Engine/guide/kernel/guide.h"
#include "Engine/guide/sim/sim.h"
#include "Engine/location/loc_carstep.h"
#include "Engine/location/loc_services.h"
#include "Engine/map/map_services.h"
#include "platform/runloop/runloop.h"
#include "tests/fakes/fake_modules.h"
#include "tests/fakes/fake_recorder.h"
#include "tests/guide/city_engine_fixture.h"
#include "tests/guide/guide_fixture.h"

extern "C" {
void __wrap_MEK_ROU_ReleaseGuideRoute(void *handle, void *route)
{
    navi::fake::record("MEK_ROU_ReleaseGuideRoute", {navi::fake::argValue(handle), navi::fake::argValue(route)});
}
}

namespace {

namespace gt = navi::guidetest;
namespace fake = navi::fake;
using navi::platform::RunLoop;

// A planned route of more than three roads without way points whose first
// road is a street.
std::shared_ptr<tagGUIDEROUTE> cityRoute()
{
    static const std::vector<std::shared_ptr<tagGUIDEROUTE>> r = gt::streetStartRoutes(1, 3);
    return r.empty() ? std::shared_ptr<tagGUIDEROUTE>() : r.front();
}

// Metres from p to the route's polyline (local flat frame around p).
double metresToRoute(const tagGUIDEROUTE &route, const tagGPOINT &p)
{
    const double kx = gt::metresPerUnitX(p.y);
    const double ky = gt::kMetresPerUnitY;
    double best = 1e12;
    for (int32_t r = 0; r < route.nRoadCount; ++r) {
        const tagGUIDEROAD &road = route.stMem.pstRoads[r];
        for (int32_t i = 0; i + 1 < road.usPointCount; ++i) {
            const double ax = (road.pstPoints[i].x - p.x) * kx, ay = (road.pstPoints[i].y - p.y) * ky;
            const double bx = (road.pstPoints[i + 1].x - p.x) * kx, by = (road.pstPoints[i + 1].y - p.y) * ky;
            const double dx = bx - ax, dy = by - ay;
            const double len2 = dx * dx + dy * dy;
            double t = len2 > 0 ? -(ax * dx + ay * dy) / len2 : 0.0;
            t = std::clamp(t, 0.0, 1.0);
            best = std::min(best, std::hypot(ax + t * dx, ay + t * dy));
        }
    }
    return best;
}

// Degrees x 1e6 of an NMEA ddmm.mmmm / dddmm.mmmm field with its hemisphere.
int32_t microDegrees(const std::string &field, const std::string &hemisphere)
{
    const double v = std::stod(field);
    const double degrees = std::floor(v / 100.0) + std::fmod(v, 100.0) / 60.0;
    const double signedDegrees = hemisphere == "S" || hemisphere == "W" ? -degrees : degrees;
    return static_cast<int32_t>(std::lround(signedDegrees * 1e6));
}

std::vector<std::string> split(const std::string &s, char sep)
{
    std::vector<std::string> out;
    std::string field;
    std::stringstream in(s);
    while (std::getline(in, field, sep)) out.push_back(field);
    return out;
}

std::vector<std::vector<int32_t>> s_messages;
void recordMessage(int32_t id, int32_t wParam, int32_t lParam) { s_messages.push_back({id, wParam, lParam}); }

class CityDemo : public gt::CityEngineTest {
protected:
    void SetUp() override
    {
        if (cityRoute() == nullptr) GTEST_SKIP() << "no sample city in this build tree";
        stage();
        s_messages.clear();
        GPI_SetMessageCB(recordMessage);
        g_stVMBLTimer[GTIMER_DEMO] = -1;
        ASSERT_NO_FATAL_FAILURE(startGuidance());
        ASSERT_EQ(DMO_Startup(), 0);
        ASSERT_EQ(GDMO_Startup(), 0);
        LOC_ResetCarStep();
        ASSERT_EQ(sim_Init(), 0);
        setParam(G_SOUND_MUTE, 0);
        setParam(G_DEMO_RATE, 4);
        setParam(G_SYS_LANGUAGE, 0);
        ASSERT_NO_FATAL_FAILURE(startKernel());
    }
    void TearDown() override
    {
        if (!started_) return;
        GDMO_StopDemo();
        DMO_Cleanup();
        gt::CityEngineTest::TearDown();
        sim_Uninit();
        GPI_SetMessageCB(nullptr);
    }
};

TEST_F(CityDemo, DrivesToTheDestinationAndRestoresTheCar)
{
    tagGUIDEROUTE *route = cityRoute().get();
    // The car as the map shows it before the demo: 45 degrees from north.
    tagGMAPCARINFO shown;
    std::memset(&shown, 0, sizeof shown);
    shown.stCoord = {route->stMem.pstRoads[0].pstPoints[0].x + 500, route->stMem.pstRoads[0].pstPoints[0].y};
    shown.fDirection = 45.0f;
    fake::setCarInfo(shown);

    // Guidance starts silent; prompts are switched on for the demo only.
    setParam(G_GUIDE_VOICE_ON, 0);
    ASSERT_EQ(VMBL_AddGuideRoute(route), 0);
    gt::placeCarAtStart(*route, 1);
    ASSERT_EQ(VMBL_StartGuide(route), 0);
    RunLoop::main().runUntilIdle();
    player_->clear();
    setParam(G_GUIDE_VOICE_ON, 1);
    setParam(G_DEMO_SPEED, 60);
    EXPECT_EQ(sim_GetSpeed(), 60);

    const std::string nmea = ::testing::TempDir() + "demo_city_" + std::to_string(getpid()) + ".nmea";
    const std::u16string nmeaWide(nmea.begin(), nmea.end());
    ASSERT_EQ(VMBL_GenerateNMEAByCurrentRoute(reinterpret_cast<const GCHAR *>(nmeaWide.c_str())), 0);
    ASSERT_EQ(VMBL_StartDemo(), 0);
    RunLoop::main().runUntilIdle();
    int32_t running = 0;
    ASSERT_EQ(CFG_GetParam(G_DEMO_RUNNING, &running), 0);
    EXPECT_EQ(running, 1);
    const std::vector<std::string> atStart = texts();
    ASSERT_EQ(atStart.size(), 1u) << "only the simulation start prompt at t 0";
    EXPECT_FALSE(atStart[0].empty());

    // Drive: 250 ms ticks until the end message, at most twice the time the
    // route takes at 60 km/h plus the stops at bends.
    const tagGUIDEROAD &last = route->stMem.pstRoads[route->nRoadCount - 1];
    const tagGPOINT end = last.pstPoints[last.usPointCount - 1];
    const tagGPOINT start = g_pstLocCarStep->stPlaced.x != 0
                                ? tagGPOINT{g_pstLocCarStep->stPlaced.x, g_pstLocCarStep->stPlaced.y, 0}
                                : route->stMem.pstRoads[0].pstPoints[0];
    double metres = 0;
    for (int32_t i = 0; i < route->nRoadCount; ++i) metres += route->stMem.pstRoads[i].usLength;
    const int32_t maxTicks = static_cast<int32_t>(metres / (60.0 / 3.6) * 4.0 * 2.0) + 400;
    tagGPOINT prev = start;
    int32_t moves = 0;
    int32_t ticks = 0;
    int32_t mapCarOff = 0;
    for (; ticks < maxTicks && s_messages.empty(); ++ticks) {
        RunLoop::main().advance(250);
        const tagGPOINT now{g_pstLocCarStep->stPlaced.x, g_pstLocCarStep->stPlaced.y, 0};
        const double step = gt::metresBetween(prev, now);
        EXPECT_LT(step, 60.0 / 3.6 * 0.25 + 1.0) << "tick " << ticks << ": no jumps";
        moves += step > 0.1 ? 1 : 0;
        prev = now;
        // The car the map draws (marker, view centre) is the simulated car.
        const bool same = g_pstLocCar->stCoord.x == now.x && g_pstLocCar->stCoord.y == now.y &&
                          g_pstLocCar->fDirection == g_pstLocCarStep->stPlaced.fHeading &&
                          std::memcmp(&g_pstLocCar->stRoadID, &g_pstLocCarStep->stPlaced.stRoadID,
                                      sizeof g_pstLocCar->stRoadID) == 0;
        mapCarOff += same ? 0 : 1;
    }
    EXPECT_EQ(mapCarOff, 0) << "the map's car record follows the simulated car on every tick";
    ASSERT_EQ(s_messages.size(), 1u) << "no end message after " << ticks << " ticks";
    EXPECT_EQ(s_messages[0], (std::vector<int32_t>{GMSG_GUIDE_END, 1, 0}));
    EXPECT_GT(moves, ticks / 2) << "the car moves on most ticks";
    EXPECT_LT(gt::metresBetween(prev, end), gt::metresBetween(start, end));
    EXPECT_EQ(g_stVMBLTimer[GTIMER_DEMO], -1);
    // Nothing more after the end.
    RunLoop::main().advance(5000);
    EXPECT_EQ(s_messages.size(), 1u);
    EXPECT_GT(texts().size(), 1u) << "guidance spoke during the drive";

    // The track: one RMC a tick, valid checksums, 250 ms apart, every fix on
    // the route line.
    {
        std::ifstream in(nmea, std::ios::binary);
        std::string line;
        int32_t rmc = 0;
        double lastSecond = -1;
        double worst = 0;
        // Speed over ground against the distance between written fixes.
        tagGPOINT lastAt{0, 0, 0};
        int32_t standing = 0;
        int32_t speedOff = 0;
        std::string firstSpeedOff;
        while (std::getline(in, line)) {
            ASSERT_FALSE(line.empty());
            ASSERT_EQ(line.back(), '\r');
            line.pop_back();
            const size_t star = line.find('*');
            ASSERT_NE(star, std::string::npos) << line;
            unsigned sum = 0;
            for (size_t i = 1; i < star; ++i) sum ^= static_cast<unsigned char>(line[i]);
            char hex[3];
            std::snprintf(hex, sizeof hex, "%02X", sum);
            EXPECT_EQ(line.substr(star + 1), hex) << line;
            if (line.rfind("$GPRMC,", 0) != 0) continue;
            const std::vector<std::string> f = split(line.substr(0, star), ',');
            ASSERT_GE(f.size(), 10u) << line;
            const double second = std::stod(f[1].substr(0, 2)) * 3600 + std::stod(f[1].substr(2, 2)) * 60 +
                                   std::stod(f[1].substr(4));
            if (lastSecond >= 0) {
                EXPECT_GT(second, lastSecond) << line;
            }
            lastSecond = second;
            const tagGPOINT at{microDegrees(f[5], f[6]), microDegrees(f[3], f[4]), 0};
            worst = std::max(worst, metresToRoute(*route, at));
            const double knots = std::stod(f[7]);
            if (rmc > 0) {
                if (at.x == lastAt.x && at.y == lastAt.y) {
                    // Standing (at a bend, while the heading swings).
                    ++standing;
                    if (knots >= 1.0) ++speedOff;
                } else {
                    // Positions are written to 1/10,000 minute (0.19 m north,
                    // 0.10 m east here) and the car's to a millionth of a
                    // degree: together under 0.35 m between two fixes, under
                    // 2.8 knots over a 250 ms tick.
                    const double expected = gt::metresBetween(lastAt, at) / 0.25 * 3600.0 / 1852.0;
                    if (std::fabs(knots - expected) > 2.8) ++speedOff;
                }
                if (speedOff == 1 && firstSpeedOff.empty()) firstSpeedOff = line;
            }
            lastAt = at;
            ++rmc;
        }
        EXPECT_GE(rmc, ticks) << "a sentence each tick";
        EXPECT_LT(worst, 1.5) << "every written fix lies on the route";
        EXPECT_GT(standing, 0) << "the car stood at some bend";
        EXPECT_EQ(speedOff, 0) << "speed is the car's motion; first off: " << firstSpeedOff;
    }

    // The host answers with the stop: the map's car is back, same direction.
    ASSERT_EQ(VMBL_StopDemo(), 0);
    EXPECT_EQ(g_pstLocCarStep->stPlaced.x, shown.stCoord.x);
    EXPECT_EQ(g_pstLocCarStep->stPlaced.y, shown.stCoord.y);
    EXPECT_NEAR(GHEADING_KernelToDirection(g_pstLocCarStep->stPlaced.fHeading), 45.0f, 1e-3);
    EXPECT_EQ(g_pstLocCar->stCoord.x, shown.stCoord.x) << "the map shows the car where it was";
    EXPECT_EQ(g_pstLocCar->stCoord.y, shown.stCoord.y);
    EXPECT_NEAR(GHEADING_KernelToDirection(g_pstLocCar->fDirection), 45.0f, 1e-3);
    EXPECT_EQ(sim_IsSimulating(), 0);
    ASSERT_EQ(CFG_GetParam(G_DEMO_RUNNING, &running), 0);
    EXPECT_EQ(running, 0);
    EXPECT_EQ(LOC_EnableGetLocInfo(), 1);
    EXPECT_EQ(g_bGenNMEA, 0) << "the stop ends the track";
    std::remove(nmea.c_str());
}

}  // namespace
