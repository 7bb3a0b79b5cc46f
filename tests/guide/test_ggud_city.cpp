// Start and stop through the public API on planned sample-city routes, with
// the real guidance kernel and the authored sound configuration: the start
// prompt the kernel composes for the guided route travels the whole road of
// a spoken prompt and reaches the recording prompt player once, at priority
// 0, in English and Chinese; the other listed routes are released; the stop
// makes its steps in order against the recording map, safety and traffic
// fakes; 100 start/stop cycles lose no prompt and leak nothing
// (AddressSanitizer's leak check at exit).
//
// The route start composes the start prompt from the car standing at the
// route's first point, and the public start hands it to the player itself.
// The expected prompt is read from the kernel alone, in a separate start on
// the same route. Route releases and the kernel's stop are recorded by
// linker wraps (the releases give nothing back: the routes belong to the
// test helpers for the program's life).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Engine/frame/api/vmbl.h"
#include "Engine/frame/config/cfg.h"
#include "Engine/frame/config/gparam.h"
#include "Engine/guide/business/ggud.h"
#include "Engine/guide/kernel/guide.h"
#include "Engine/guide/kernel/guide_query.h"
#include "Engine/guide/middle/gud.h"
#include "Engine/guide/middle/gud_state.h"
#include "Engine/location/loc_services.h"
#include "Engine/map/scene_services.h"
#include "platform/runloop/runloop.h"
#include "tests/fakes/fake_recorder.h"
#include "tests/guide/city_engine_fixture.h"
#include "tests/guide/gud_fixture.h"
#include "tests/guide/guide_fixture.h"

extern "C" {
void *__real_MEK_GUIDE_Stop(void);

// The kernel's stop, recorded in call order with the fakes' calls.
void *__wrap_MEK_GUIDE_Stop(void)
{
    navi::fake::record("MEK_GUIDE_Stop");
    return __real_MEK_GUIDE_Stop();
}

// A route given back to the planner: recorded with both arguments, kept.
void __wrap_MEK_ROU_ReleaseGuideRoute(void *handle, void *route)
{
    navi::fake::record("MEK_ROU_ReleaseGuideRoute", {navi::fake::argValue(handle), navi::fake::argValue(route)});
}

// The GPS state: a valid fix, so that the start hands the last location
// to the kernel as a full tick.
int32_t __wrap_LOC_GetGpsInfo(tagGGPSINFO *info)
{
    navi::fake::record("LOC_GetGpsInfo");
    if (info == nullptr) return 1;
    std::memset(info, 0, sizeof *info);
    info->ucValid = 1;
    return 0;
}

// The map object's revision: recorded (the map view is not set up here).
int32_t __wrap_MAPPUB_ReviseMapObj(int32_t viewType, int32_t created)
{
    navi::fake::record("MAPPUB_ReviseMapObj", {navi::fake::arg(viewType), navi::fake::arg(created)});
    return 0;
}
}

namespace {

namespace gt = navi::guidetest;
namespace fake = navi::fake;
using navi::platform::RunLoop;

constexpr int32_t kChinese = 0;   // the kernel's and the configuration's languages
constexpr int32_t kEnglish = 1;

// Three planned routes without way points whose first road is a street.
const std::vector<std::shared_ptr<tagGUIDEROUTE>> &routes()
{
    static const std::vector<std::shared_ptr<tagGUIDEROUTE>> r = gt::streetStartRoutes(3, 1);
    return r;
}

std::vector<std::string> released()
{
    std::vector<std::string> out;
    for (const fake::Call &c : fake::calls()) {
        if (c.name == "MEK_ROU_ReleaseGuideRoute") out.push_back(c.args.at(1));
    }
    return out;
}

class CityStartStop : public gt::CityEngineTest {
protected:
    void SetUp() override
    {
        if (routes().size() < 3) GTEST_SKIP() << "no sample city in this build tree";
        stage();
        ASSERT_NO_FATAL_FAILURE(startGuidance());
        setParam(G_GUIDE_VOICE_ON, 1);
        setParam(G_SOUND_MUTE, 0);
        ASSERT_NO_FATAL_FAILURE(startKernel());
    }

    // The language of the configuration first (it reaches the kernel), then the kernel's.
    static void setLanguage(int32_t language)
    {
        setParam(G_SYS_LANGUAGE, language);
        ASSERT_EQ(guide_SetParam(GUIDE_PARAM_LANGUAGE, language), GUIDE_OK);
    }

    static constexpr uint32_t kLocTime = 4242;
    // Guidance's last location: where the start puts the kernel.
    static void placeCar(const tagGUIDEROUTE &route) { gt::placeCarAtStart(route, kLocTime); }

    // The kernel's own start prompt for a route: the car placed at the
    // start, a start of its own, the prompt the route start left pending,
    // stopped again.
    static std::string kernelStartPrompt(tagGUIDEROUTE *route)
    {
        EXPECT_EQ(guide_GetCurrentGuideRoute(), nullptr);
        tagVMCARLOC car = gt::firstRecord(*route);
        EXPECT_EQ(guide_SetLocInfo(kLocTime, &car, nullptr, 1), GUIDE_OK);
        EXPECT_EQ(guide_StartGuide(route), GUIDE_OK);
        GCHAR text[GUD_PROMPT_UNITS] = {};
        tagVMPROMPTREC rec{};
        EXPECT_EQ(guide_GetNaviSound(static_cast<int32_t>(sizeof text), 1, text, &rec), GUIDE_OK);
        text[GUD_PROMPT_UNITS - 1] = 0;
        guide_StopGuide();
        return gt::utf8(text);
    }

    // The car driven on from the start for a number of records, into the
    // kernel as positioning hands them on, the position tick's prompt step
    // run after each.
    static void driveOn(const tagGUIDEROUTE &route, int32_t records)
    {
        gt::CarWalk walk(route, 50.0, 200, 0.0, 1, gt::Noise::AlongRoad);
        gt::CarStep step;
        ASSERT_TRUE(walk.next(&step));   // the start's own record
        for (int32_t n = 0; n < records && walk.next(&step); ++n) {
            tagVMCARLOC car = step.loc;
            ASSERT_EQ(guide_SetLocInfo(kLocTime + step.time, &car, nullptr, step.intermediate), GUIDE_OK);
            EXPECT_EQ(GUD_PlayNaviSound(), 0);
        }
    }

    static std::vector<void *> listed()
    {
        void *list[6] = {};
        int32_t count = -1;
        EXPECT_EQ(GUD_GetGuideRouteList(list, 6, &count), 0);
        return std::vector<void *>(list, list + (count > 0 ? count : 0));
    }
};

TEST_F(CityStartStop, StartSpeaksTheKernelsPromptAndKeepsOnlyTheGuidedRoute)
{
    for (int32_t language : {kEnglish, kChinese}) {
        SCOPED_TRACE(language == kEnglish ? "English" : "Chinese");
        setLanguage(language);
        void *guided = routes()[1].get();
        const std::string expected = kernelStartPrompt(routes()[1].get());
        // The start words of the language open it.
        const std::string opening =
            language == kEnglish ? "Start guidance" : "\xE5\xAF\xBC\xE8\x88\xAA\xE5\xBC\x80\xE5\xA7\x8B";
        ASSERT_EQ(expected.rfind(opening, 0), 0u) << expected;
        // The two languages differ: the English prompt is plain ASCII, the
        // Chinese one is not.
        bool ascii = true;
        for (unsigned char c : expected) ascii = ascii && c < 0x80;
        EXPECT_EQ(ascii, language == kEnglish) << expected;

        player_->clear();
        fake::reset();
        for (const auto &r : routes()) ASSERT_EQ(VMBL_AddGuideRoute(r.get()), 0);
        placeCar(*routes()[1]);
        ASSERT_EQ(VMBL_StartGuide(guided), 0);
        EXPECT_EQ(g_IsStartGuiding, 1);
        EXPECT_EQ(guide_GetCurrentGuideRoute(), guided);
        EXPECT_EQ(textsWithPriority(), std::vector<std::string>{expected + "@0"});
        // The first ticks of the drive do not say it again.
        driveOn(*routes()[1], 25);
        const std::vector<std::string> said = textsWithPriority();
        EXPECT_EQ(std::count(said.begin(), said.end(), expected + "@0"), 1) << ::testing::PrintToString(said);
        EXPECT_EQ(released(), (std::vector<std::string>{fake::argValue(routes()[0].get()),
                                                        fake::argValue(routes()[2].get())}));
        EXPECT_EQ(listed(), std::vector<void *>{guided});

        // The stop: its steps in order, the guided route released last.
        viewData_.stZoomView.bOpen = 1;
        fake::reset();
        ASSERT_EQ(VMBL_StopGuide(1), 0);
        EXPECT_EQ(fake::callNames([](const std::string &n) {
                      for (const std::string &k : navi::gudtest::stopCallNames()) {
                          if (n == k) return true;
                      }
                      return false;
                  }),
                  navi::gudtest::stopCalls(true, 1));
        EXPECT_EQ(released(), std::vector<std::string>{fake::argValue(guided)});
        EXPECT_EQ(g_IsStartGuiding, 0);
        EXPECT_EQ(guide_GetCurrentGuideRoute(), nullptr);
        EXPECT_EQ(viewData_.stZoomView.bOpen, 0);
        EXPECT_TRUE(listed().empty());
        EXPECT_EQ(textsWithPriority(), said);  // the stop says nothing
    }
}

TEST_F(CityStartStop, HundredStartStopCyclesLoseNoPrompt)
{
    setLanguage(kChinese);
    std::map<void *, std::string> expected;
    for (const auto &r : routes()) {
        expected[r.get()] = kernelStartPrompt(r.get());
        ASSERT_FALSE(expected[r.get()].empty());
    }
    player_->clear();
    fake::reset();
    std::vector<std::string> heard;
    for (int32_t i = 0; i < 100; ++i) {
        SCOPED_TRACE("cycle " + std::to_string(i));
        void *guided = routes()[static_cast<size_t>(i) % routes().size()].get();
        void *other = routes()[static_cast<size_t>(i + 1) % routes().size()].get();
        ASSERT_EQ(VMBL_AddGuideRoute(other), 0);
        ASSERT_EQ(VMBL_AddGuideRoute(guided), 0);
        placeCar(*static_cast<tagGUIDEROUTE *>(guided));
        ASSERT_EQ(VMBL_StartGuide(guided), 0);
        ASSERT_EQ(g_IsStartGuiding, 1);
        ASSERT_EQ(VMBL_StopGuide(1), 0);
        ASSERT_EQ(g_IsStartGuiding, 0);
        heard.push_back(expected[guided] + "@0");
    }
    RunLoop::main().runUntilIdle();
    EXPECT_EQ(textsWithPriority(), heard);
    EXPECT_EQ(fake::callCount("MEK_GUIDE_Stop"), 100);
    EXPECT_EQ(released().size(), 200u);
}

}  // namespace
