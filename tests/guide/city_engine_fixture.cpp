/*
 * Supplies the sample-city guidance suites with their routes, a car record at a route's start, and
 * the steps that bring the engine up and down. A suite calls stage first, because it installs the
 * view data and the recording player that spoken reads later, then startGuidance and startKernel.
 * TearDown acts only once startKernel has run to its end, which started_ records. The engine's
 * state is global, so one test's leftovers would otherwise reach the next.
 */
#include "tests/guide/city_engine_fixture.h"

#include <cstring>
#include <map>
#include <utility>

#include "Engine/frame/config/cfg.h"
#include "Engine/guide/business/ggud.h"
#include "Engine/guide/jny.h"
#include "Engine/guide/kernel/guide.h"
#include "Engine/guide/kernel/rsx_config.h"
#include "Engine/guide/middle/gud.h"
#include "Engine/guide/middle/gud_state.h"
#include "platform/runloop/runloop.h"
#include "tests/fakes/fake_recorder.h"
#include "tests/guide/guide_fixture.h"
#include "tests/guide/player_stage.h"
#include "tools/soundcfg/soundcfg_source.h"
#include "tools/soundcfg/soundcfg_write.h"

namespace navi::guidetest {

std::vector<std::shared_ptr<tagGUIDEROUTE>> streetStartRoutes(size_t count, int32_t minRoads)
{
    // Results are kept per (count, minRoads) for the life of the program, including short or empty
    // ones, so a repeated call doesn't plan the routes again.
    static std::map<std::pair<size_t, int32_t>, std::vector<std::shared_ptr<tagGUIDEROUTE>>> chosen;
    const auto key = std::make_pair(count, minRoads);
    const auto known = chosen.find(key);
    if (known != chosen.end()) return known->second;
    std::vector<std::shared_ptr<tagGUIDEROUTE>> out;
    for (uint32_t seed : {29u, 31u, 37u, 41u}) {
        if (out.size() >= count) break;
        for (const auto &route : cityRoutes(8, seed, 0)) {
            // Null routes are skipped, and the road count must exceed minRoads: with minRoads 5, a
            // route of 5 roads is refused and one of 6 is taken.
            if (out.size() < count && route != nullptr && route->nRoadCount > minRoads &&
                route->stMem.pstRoads[0].ucKind != navi::roadcodes::kKindConnector) {
                out.push_back(route);
            }
        }
    }
    chosen[key] = out;
    return out;
}

tagVMCARLOC firstRecord(const tagGUIDEROUTE &route)
{
    CarWalk walk(route, 50.0, 200, 0.0, 1, Noise::AlongRoad);
    CarStep step;
    // EXPECT_TRUE doesn't stop the function, so a failed walk is reported and step.loc is still
    // returned.
    EXPECT_TRUE(walk.next(&step));
    return step.loc;
}

void placeCarAtStart(const tagGUIDEROUTE &route, uint32_t locTime)
{
    g_stguidance.stLocPos = firstRecord(route);
    g_stguidance.ulLocTime = locTime;
}

void CityEngineTest::stage()
{
    std::memset(&viewData_, 0, sizeof viewData_);
    g_pstViewData = &viewData_;
    player_ = navi::gudtest::stageRecordingPlayer();
}

void CityEngineTest::startGuidance()
{
    ASSERT_EQ(JNY_Startup(), 0);
    ASSERT_EQ(GUD_Startup(), 0);
    ASSERT_EQ(GGUD_Startup(), 0);
}

void CityEngineTest::startKernel()
{
    g_IsStartGuiding = 0;
    ASSERT_EQ(guide_Init(nullptr), GUIDE_OK);
    navi::soundcfg::Source src;
    std::string error;
    ASSERT_TRUE(navi::soundcfg::loadSource(NAVI_SOUND_SOURCE, &src, &error)) << error;
    const std::vector<uint8_t> bytes = navi::soundcfg::write(src.model(false));
    ASSERT_EQ(RouteSouEx_ParseSoundCfig(bytes.data(), static_cast<uint32_t>(bytes.size()), 0), 1);
    started_ = true;
}

void CityEngineTest::TearDown()
{
    if (!started_) return;
    GGUD_Cleanup();
    // Queued work is drained while the recording player is still installed; the player is detached
    // only afterwards.
    navi::platform::RunLoop::main().runUntilIdle();
    navi::platform::setPromptPlayer(nullptr);
    GUD_Cleanup();
    JNY_Cleanup();
    guide_StopGuide();
    guide_Uninit();
    // The pointer refers to a member of this fixture, which dies with the test, so it is cleared
    // once the cleanups above are done.
    g_pstViewData = nullptr;
    g_IsStartGuiding = 0;
    navi::fake::reset();
}

void CityEngineTest::setParam(int32_t id, int32_t value) { ASSERT_EQ(CFG_SetParam(id, &value), 0) << id; }

std::vector<std::string> CityEngineTest::spoken(bool withPriority) const
{
    std::vector<std::string> out;
    for (const navi::platform::RecordingPromptPlayer::Request &r : player_->requests()) {
        if (r.kind != navi::platform::RecordingPromptPlayer::Request::Text) continue;
        out.push_back(withPriority ? r.value + "@" + std::to_string(r.priority) : r.value);
    }
    return out;
}

}  // namespace navi::guidetest
