// The demo drive's two layers and its NMEA writer, on the virtual clock with
// the route simulation, guidance and the map view as recording stand-ins:
// result codes, the timer period, pause and continue, what a tick hands on
// and in which order, the end-of-drive message, the car restored at the
// stop, and the sentences (checked by an independent checksum and by the
// positioning module's own NMEA reader).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "Engine/GPI_CODE/gpi_host.h"
#include "Engine/frame/api/gmsg.h"
#include "Engine/frame/api/gpi.h"
#include "Engine/frame/base/gnumeric.h"
#include "Engine/frame/business/gmap.h"
#include "Engine/frame/business/gslots.h"
#include "Engine/frame/config/cfg.h"
#include "Engine/frame/config/gparam.h"
#include "Engine/guide/demo/dmo.h"
#include "Engine/guide/middle/gud_state.h"
#include "Engine/location/loc_carstep.h"
#include "Engine/location/loc_input.h"
#include "Engine/location/loc_nmea.h"
#include "Engine/map/map_services.h"
#include "Engine/map/scene_services.h"
#include "platform/runloop/runloop.h"
#include "tests/fakes/fake_modules.h"
#include "tests/fakes/fake_recorder.h"

namespace fake = navi::fake;
using navi::platform::RunLoop;

namespace {

// 2024-03-01 07:30:00.250 UTC in ms since 1970.
constexpr int64_t kMarch1st0730 = 1709278200250;

// The ASSERT ends only this helper on failure; the calling test runs on with the failure recorded.
void setParam(int32_t id, int32_t value) { ASSERT_EQ(CFG_SetParam(id, &value), 0) << id; }

// The recorder keeps pointer arguments as hexadecimal text, so the address is parsed back and
// cast. The result may be used only while the object lives, which is why the hooks call this
// during the recorded call. A missing argument or the text "null" makes at or stoull throw.
template <typename T>
T *pointerArg(const fake::Call &c, size_t i)
{
    return reinterpret_cast<T *>(static_cast<uintptr_t>(std::stoull(c.args.at(i), nullptr, 16)));
}

// Narrows unit by unit up to the terminating zero, so the text must be terminated and hold ASCII
// for the result to be faithful.
std::string ascii(const GCHAR *text)
{
    std::string out;
    for (; *text != 0; ++text) {
        out.push_back(static_cast<char>(*text));
    }
    return out;
}

// The checksum of a sentence, computed here on its own.
std::string xorOf(const std::string &sentence)
{
    // XORs what lies between '$' and '*', both left out: for "$AB*" that is 0x41 ^ 0x42 = 0x03,
    // written "03". The sentence must contain a '*', since the loop runs up to it.
    unsigned sum = 0;
    const size_t star = sentence.find('*');
    for (size_t i = 1; i < star; ++i) {
        sum ^= static_cast<unsigned char>(sentence[i]);
    }
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02X", sum);
    return hex;
}

// Cutting at '*' keeps the checksum out of the last field, so field 0 is the sentence's type and
// the tests' indices count the commas before a value.
std::vector<std::string> fieldsOf(const std::string &sentence)
{
    std::vector<std::string> out;
    std::string body = sentence.substr(0, sentence.find('*'));
    std::stringstream in(body);
    std::string field;
    while (std::getline(in, field, ',')) {
        out.push_back(field);
    }
    // getline reports no empty field after a final comma: "a,b," would give two fields instead of
    // three, and the tests' field counts would be short by one.
    if (!body.empty() && body.back() == ',') {
        out.push_back("");
    }
    return out;
}

// Checks the frame from '$' to the closing CR LF. The length is asserted first because size() - 2
// would wrap on a shorter string, and the '*' is asserted before xorOf, which depends on it.
void expectValidSentence(const std::string &s)
{
    ASSERT_GE(s.size(), 6u) << s;
    EXPECT_EQ(s[0], '$') << s;
    ASSERT_EQ(s.substr(s.size() - 2), "\r\n") << s;
    const size_t star = s.find('*');
    ASSERT_NE(star, std::string::npos) << s;
    EXPECT_EQ(s.substr(star + 1, 2), xorOf(s)) << s;
}

// A valid fix with every other field zero. Coordinates are millionths of a degree, so x =
// 118074408 is 118.074408 degrees east; the heading counts counter-clockwise from east and the
// speed is in km/h.
tagVMCARLOC carAt(int32_t x, int32_t y, float heading, float speed)
{
    tagVMCARLOC car;
    std::memset(&car, 0, sizeof car);
    car.bValid = 1;
    car.x = x;
    car.y = y;
    car.fHeading = heading;
    car.fSpeed = speed;
    return car;
}

std::string rmcOf(const tagVMCARLOC *car, int64_t utcMs)
{
    // The buffer has to start empty because DMONMA_CreateNMEA appends to the text it finds there.
    GCHAR text[DMONMA_SENTENCE_UNITS] = {0};
    EXPECT_EQ(DMONMA_CreateNMEA(car, nullptr, utcMs, text, DMONMA_SENTENCE_UNITS), 0);
    return ascii(text);
}

// Binary mode and the + 2 keep each CR LF on its sentence, as expectValidSentence demands it. A
// tail without CR LF is returned as a last entry, so a cut-off sentence fails the checks instead
// of vanishing. An empty or unreadable file gives no lines.
std::vector<std::string> linesOf(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> out;
    size_t at = 0;
    while (at < all.size()) {
        const size_t end = all.find("\r\n", at);
        if (end == std::string::npos) {
            out.push_back(all.substr(at));
            break;
        }
        out.push_back(all.substr(at, end + 2 - at));
        at = end + 2;
    }
    return out;
}

// Widens byte by byte, which is right for ASCII paths and sentences but would not decode UTF-8.
std::u16string widen(const std::string &s) { return std::u16string(s.begin(), s.end()); }

// The calls recorded after the first mark ones.
std::vector<fake::Call> callsSince(size_t mark)
{
    // The mark is the log's length taken earlier. It is clamped to the present length, so a log
    // that has become shorter gives an empty list and not an invalid range.
    std::vector<fake::Call> all = fake::calls();
    return std::vector<fake::Call>(all.begin() + static_cast<std::ptrdiff_t>(std::min(mark, all.size())), all.end());
}

std::optional<fake::Call> firstCall(const std::vector<fake::Call> &calls, const std::string &name)
{
    const auto it = std::find_if(calls.begin(), calls.end(), [&](const fake::Call &c) { return c.name == name; });
    return it == calls.end() ? std::nullopt : std::optional<fake::Call>(*it);
}

// ---- Messages posted by the demo ------------------------------------------------------------
std::vector<std::vector<int32_t>> s_messages;
// Runs when the run loop delivers a posted message, so tests call runUntilIdle before they look at
// s_messages.
void recordMessage(int32_t id, int32_t wParam, int32_t lParam) { s_messages.push_back({id, wParam, lParam}); }

// Runs the real demo layers against a simulation and a map that answer from this fixture's
// members. A test changes car_, simFails_, realScene_ or savedAngle_ and the next hooked call sees
// it, because the hooks capture this. SetUp leaves both layers started up but no drive running; a
// test starts either the upper layer, which has the timer, or the lower one alone and feeds the
// ticks by hand.
class DemoTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fake::reset();
        navi::gpi::resetForTests();
        // The engine's tick is the low 32 bits of this clock: 1709278200250 gives 4176183738. The
        // few seconds the tests add do not wrap it.
        RunLoop::main().reset(RunLoop::ClockMode::Virtual, kMarch1st0730);
        RunLoop::main().bindToCurrentThread();
        s_messages.clear();
        GPI_SetMessageCB(recordMessage);
        // Only the address matters here: the pub_GetMapObjInfo hook below answers without reading
        // the object behind it.
        g_pstViewData->apMapObj[GMAPVIEW_TYPE_MAIN] = &mapObj_;
        LOC_ResetCarStep();
        // -1 is the value for "no demo timer"; the tests expect it back after a stop.
        g_stVMBLTimer[GTIMER_DEMO] = -1;
        route_ = 0x5A;
        fake::setGuideRoute(&route_);
        car_ = carAt(118074408, 24488300, 0.0f, 36.0f);
        // The simulation hands out car_, moved 10 m east (10 x 1e-5 deg) per call.
        fake::setHook("sim_GetLocInfo", [this](const fake::Call &c) {
            // Argument 0 is the tick, 2 the plain record and 3 the 3D one; the last two are filled
            // in through their recorded addresses.
            auto *loc = pointerArg<tagVMCARLOC>(c, 2);
            auto *loc3D = pointerArg<tagVMCARLOC3D>(c, 3);
            // Fails before anything is written, so the caller's records stay as they were and car_
            // does not move.
            if (simFails_) {
                return static_cast<int32_t>(GUIDE_FAIL);
            }
            *loc = car_;
            std::memset(loc3D, 0, sizeof *loc3D);
            loc3D->x = car_.x;
            loc3D->y = car_.y;
            loc3D->fHeading = car_.fHeading;
            loc3D->lPosFlags = realScene_ ? 1 : 0;
            // The step comes after the copies, so between calls car_ is already one step ahead:
            // the position last handed out is car_.x - 100, which is what the tests compare with.
            car_.x += 100;
            return static_cast<int32_t>(GUIDE_OK);
        });
        // Reports savedAngle_ on each call, whatever pub_RotateMap was told meanwhile. A turn that
        // builds on the previous one therefore has to come from an angle the demo keeps itself.
        fake::setHook("pub_GetMapObjInfo", [this](const fake::Call &c) {
            auto *info = pointerArg<tagGMAPOBJINFO>(c, 1);
            std::memset(info, 0, sizeof *info);
            info->fMapAngle = savedAngle_;
            return 0;
        });
        ASSERT_EQ(DMO_Startup(), 0);
        ASSERT_EQ(GDMO_Startup(), 0);
        // Rate 4 gives the 250 ms period that the timer tests count with.
        setParam(G_DEMO_RATE, 4);
        setParam(G_GUIDE_VOICE_ON, 0);
        setParam(G_MAP_VIEW_MODE, GMAP_VIEWMODE_NORTHUP);
    }
    void TearDown() override
    {
        // Stops a drive that a failed assertion may have left running. The result is ignored,
        // since many tests have already stopped theirs.
        GDMO_StopDemo();
        DMO_Cleanup();
        GPI_SetMessageCB(nullptr);
        navi::gpi::resetForTests();
        RunLoop::main().reset(RunLoop::ClockMode::Real);
        g_pstBLMapState = nullptr;
    }

    int32_t mapObj_ = 0;
    int32_t route_ = 0;
    tagVMCARLOC car_{};
    bool simFails_ = false;
    bool realScene_ = false;
    float savedAngle_ = 0.0f;

    // Two sources tell the demo about a real scene, the flag in the 3D record and the map's own
    // answer; setting both here keeps them from contradicting each other.
    void setRealScene(bool realScene)
    {
        realScene_ = realScene;
        fake::setResult("map_IsRealCityExist", realScene ? 1 : 0);
    }
};

// ---- Codes --------------------------------------------------------------------------------

TEST_F(DemoTest, ResultCodes)
{
    // No guide route.
    fake::setGuideRoute(nullptr);
    // Both layers report the missing route with the same code, and the count below shows that the
    // simulation is not even asked to start.
    EXPECT_EQ(DMO_StartDemo(), DMO_ERR_NO_ROUTE);
    EXPECT_EQ(GDMO_StartDemo(), DMO_ERR_NO_ROUTE);
    EXPECT_EQ(g_stBLDemo.bStarted, 0);
    EXPECT_EQ(fake::callCount("sim_Start"), 0);

    // The simulation refuses the route.
    fake::setGuideRoute(&route_);
    fake::setResult("sim_Start", GUIDE_FAIL);
    EXPECT_EQ(DMO_StartDemo(), DMO_FAIL);
    EXPECT_EQ(fake::callCount("sim_GetLocInfo"), 0);

    // Started, but no first position: the drive is stopped again, real
    // input stays on.
    fake::setResult("sim_Start", GUIDE_OK);
    simFails_ = true;
    // Counted as a difference, so that a stop made by one of the earlier failed starts would not
    // disturb the check.
    const int32_t stops = fake::callCount("sim_Stop");
    EXPECT_EQ(DMO_StartDemo(), DMO_FAIL);
    EXPECT_EQ(fake::callCount("sim_Stop"), stops + 1);
    // 1 means that real position input is on. A start that failed after switching it off would
    // leave the program without positions.
    EXPECT_EQ(LOC_EnableGetLocInfo(), 1);
    EXPECT_EQ(g_stVMBLTimer[GTIMER_DEMO], -1);

    // Stop without a drive.
    fake::setResult("sim_Stop", GUIDE_FAIL);
    // The code follows from sim_Stop's failure, which is how the lower layer learns that there was
    // no drive.
    EXPECT_EQ(DMO_StopDemo(), DMO_ERR_NOT_RUNNING);
    fake::setResult("sim_Stop", GUIDE_OK);

    // NMEA output: null path, a path that cannot be opened, a good one.
    EXPECT_EQ(DMO_GenNMEAByCurRoute(nullptr), DMO_ERR_NULL_PATH);
    const std::u16string bad = u"/nonexistent-dir/demo.nmea";
    EXPECT_EQ(DMO_GenNMEAByCurRoute(reinterpret_cast<const GCHAR *>(bad.c_str())), DMO_FAIL);
    // A failed open must leave both the flag and the handle clear, or later ticks would try to
    // write.
    EXPECT_EQ(g_bGenNMEA, 0);
    EXPECT_EQ(g_fpGenNMEA, nullptr);
}

TEST_F(DemoTest, SecondStartChangesNothing)
{
    ASSERT_EQ(GDMO_StartDemo(), 0);
    EXPECT_EQ(LOC_EnableGetLocInfo(), 0) << "real position input is off during the demo";
    const int32_t timer = g_stVMBLTimer[GTIMER_DEMO];
    EXPECT_GT(timer, 0);
    const int32_t starts = fake::callCount("sim_Start");
    // Taken with the demo's timer running. The refused start must not add one, and the stop must
    // bring the count to one less.
    const size_t timers = RunLoop::main().timerCount();
    // The refusal has to come before the simulation or the timer is touched: a second timer would
    // double the ticks, and its id would overwrite the one that the stop needs.
    EXPECT_EQ(GDMO_StartDemo(), DMO_ERR_STARTED);
    EXPECT_EQ(fake::callCount("sim_Start"), starts);
    EXPECT_EQ(g_stVMBLTimer[GTIMER_DEMO], timer);
    EXPECT_EQ(RunLoop::main().timerCount(), timers);
    EXPECT_EQ(g_stBLDemo.bStarted, 1);
    EXPECT_EQ(g_stBLDemo.bRunning, 1);

    ASSERT_EQ(GDMO_StopDemo(), 0);
    EXPECT_EQ(g_stVMBLTimer[GTIMER_DEMO], -1);
    EXPECT_EQ(g_stBLDemo.bStarted, 0);
    EXPECT_EQ(LOC_EnableGetLocInfo(), 1);
    EXPECT_EQ(RunLoop::main().timerCount(), timers - 1);
}

// ---- Timer --------------------------------------------------------------------------------

TEST(DemoPeriod, ThousandMillisecondsByTheRate)
{
    // The period is 1000 / rate in whole milliseconds, so rate 3 gives 333 and not 333.3. Zero and
    // negative rates give 200, which also keeps them out of the division.
    struct Case {
        int32_t rate;
        int32_t ms;
    };
    for (const Case c : {Case{0, 200}, Case{-2, 200}, Case{1, 1000}, Case{3, 333}, Case{4, 250}, Case{10, 100}}) {
        EXPECT_EQ(GDMO_PeriodMs(c.rate), c.ms) << c.rate;
    }
}

TEST_F(DemoTest, TicksFollowTheTimerAndPauseIsNoDrivingTime)
{
    ASSERT_EQ(GDMO_StartDemo(), 0);
    const int32_t afterStart = fake::callCount("sim_GetLocInfo");
    EXPECT_EQ(afterStart, 2) << "first position and the start's own tick";
    RunLoop::main().advance(1000);
    EXPECT_EQ(fake::callCount("sim_GetLocInfo"), afterStart + 4) << "rate 4: a tick every 250 ms";

    // The ticks carry the engine clock's milliseconds.
    std::vector<uint32_t> ticks;
    for (const fake::Call &c : fake::calls()) {
        if (c.name == "sim_GetLocInfo") {
            ticks.push_back(static_cast<uint32_t>(std::stoull(c.args[0])));
        }
    }
    // Two calls from the start and four from the timer.
    ASSERT_EQ(ticks.size(), 6u);
    // The start's first position and its own tick anchor the simulation at
    // the clock's tick, so the first timer tick drives one period only.
    EXPECT_EQ(ticks[0], static_cast<uint32_t>(kMarch1st0730));
    EXPECT_EQ(ticks[1], static_cast<uint32_t>(kMarch1st0730));
    // i = 2 is the first timer tick, at 250 ms; i = 5 is the last, at 1000 ms.
    for (size_t i = 2; i < ticks.size(); ++i) {
        EXPECT_EQ(ticks[i], static_cast<uint32_t>(kMarch1st0730 + 250 * static_cast<int64_t>(i - 1)));
    }

    ASSERT_EQ(GDMO_PauseDemo(), 0);
    // Twenty periods go by. The timer itself may run on during the pause, but the simulation must
    // not be asked.
    RunLoop::main().advance(5000);
    EXPECT_EQ(fake::callCount("sim_GetLocInfo"), afterStart + 4) << "paused: the timer's ticks are ignored";
    // Cleared by hand so that the next check proves that continuing sets it.
    g_stBLDemo.bDrawOnTick = 0;
    ASSERT_EQ(GDMO_ContinueDemo(), 0);
    EXPECT_EQ(g_stBLDemo.bDrawOnTick, 1);
    ASSERT_EQ(fake::callCount("sim_Continue"), 1);
    for (const fake::Call &c : fake::calls()) {
        if (c.name == "sim_Continue") {
            // 1000 ms driven plus 5000 ms paused. Had the simulation kept its old anchor, the next
            // tick would drive the whole pause at once.
            EXPECT_EQ(std::stoull(c.args[0]), static_cast<uint32_t>(kMarch1st0730 + 6000))
                << "re-anchored at the clock's tick";
        }
    }
}

TEST_F(DemoTest, TickIsBracketedAndHandsTheCarOn)
{
    tagGBLMAPSTATE state;
    std::memset(&state, 0, sizeof state);
    // Writes into the same log as the faked modules, so its place among their calls can be
    // checked. It captures nothing, as a plain function pointer requires.
    state.pfnControlMap = [](int32_t step) { fake::record("controlMap", {fake::arg(step)}); };
    g_pstBLMapState = &state;
    ASSERT_EQ(GDMO_StartDemo(), 0);
    const size_t mark = fake::calls().size();
    // Exactly one period, hence exactly one tick after the mark.
    RunLoop::main().advance(250);
    std::vector<std::string> names;
    for (const fake::Call &c : callsSince(mark)) {
        const std::string &n = c.name;
        // Keeps only the calls whose order is under test; others, such as pub_MoveMap, are left
        // out and may fall anywhere in the tick.
        if (n == "controlMap" || n == "sim_GetLocInfo" || n == "guide_SetLocInfo" || n == "GUD_PlayNaviSound" ||
            n == "SAF_PlaySafeDrivingInfo" || n == "TPEG_PlaySoundInfo" || n == "GGUD_GetManeuverInfo") {
            names.push_back(n);
        }
    }
    // The position is fetched, given to guidance and followed by the three sound calls, all
    // between the two controlMap calls. The maneuver is read after the closing one.
    const std::vector<std::string> expected = {"controlMap",         "sim_GetLocInfo",          "guide_SetLocInfo",
                                               "GUD_PlayNaviSound",  "SAF_PlaySafeDrivingInfo", "TPEG_PlaySoundInfo",
                                               "controlMap",         "GGUD_GetManeuverInfo"};
    EXPECT_EQ(names, expected);
    // Positioning's current car is the simulated one.
    EXPECT_EQ(g_pstLocCarStep->stPlaced.x, car_.x - 100);
    EXPECT_EQ(g_pstLocCarStep->stPlaced.y, car_.y);
    EXPECT_EQ(g_pstLocCarStep->stPlaced3D.x, car_.x - 100);
    // The view follows the car (the user has not moved it).
    const std::optional<fake::Call> move = firstCall(callsSince(mark), "pub_MoveMap");
    ASSERT_TRUE(move.has_value());
    // Argument 0 is the map object, argument 1 the x coordinate.
    EXPECT_EQ(move->args[1], std::to_string(car_.x - 100));
}

TEST_F(DemoTest, FullGuidanceStepOnceASecond)
{
    // The lower layer alone sets no timer, so the loop below decides each tick's time.
    ASSERT_EQ(DMO_StartDemo(), 0);
    const int32_t blink = g_pstDemo->bSafeBlink;
    struct Step {
        uint32_t tick;
        const char *flag;
    };
    // The start's tick was a full step: the mark is at the start.
    const auto t0 = static_cast<uint32_t>(kMarch1st0730);
    // "0" marks a full step, due when more than 1000 ms have passed since the last one. 1000 is
    // not enough, 1001 is and becomes the new mark; 2001 is again exactly 1000 later, so the next
    // full step falls on 2002.
    const Step steps[] = {{1000, "1"}, {1001, "0"}, {1500, "1"}, {2001, "1"}, {2002, "0"}};
    int flips = 0;
    for (const Step &s : steps) {
        const size_t mark = fake::calls().size();
        ASSERT_EQ(DMO_Demoing(t0 + s.tick), 0);
        const std::optional<fake::Call> c = firstCall(callsSince(mark), "guide_SetLocInfo");
        ASSERT_TRUE(c.has_value());
        EXPECT_EQ(c->args[0], std::to_string(t0 + s.tick));
        EXPECT_EQ(c->args[2], "null") << "no 3D record for guidance";
        EXPECT_EQ(c->args[3], s.flag) << s.tick;
        flips += std::string(s.flag) == "0" ? 1 : 0;
    }
    // The blink flag flips once per full step. With two full steps in the table it ends at its
    // first value.
    EXPECT_EQ(g_pstDemo->bSafeBlink, (blink + flips) % 2);
    simFails_ = true;
    EXPECT_EQ(DMO_Demoing(3000), DMO_FAIL);
}

TEST_F(DemoTest, DestinationEndsTheTimerAndPostsTheEndOnce)
{
    // Static because the hook captures nothing and hands out the record's address; changing the
    // record later changes what the demo sees.
    static tagGMANEUVERINFO info;
    std::memset(&info, 0, sizeof info);
    // With 3 in the low bits the drive goes on; the value set further down, with 6 there, ends it.
    info.ulTurnKind = 0x80000000u | 3u;
    fake::setHook("GGUD_GetManeuverInfo", [](const fake::Call &c) {
        *pointerArg<tagGMANEUVERINFO *>(c, 0) = &info;
        return 0;
    });
    ASSERT_EQ(GDMO_StartDemo(), 0);
    RunLoop::main().advance(1000);
    RunLoop::main().runUntilIdle();
    EXPECT_TRUE(s_messages.empty());
    info.ulTurnKind = 0x80000000u | 6u;
    // Time for eight periods. A timer left alive, or an end posted at each tick, would show up as
    // more than one message.
    RunLoop::main().advance(2000);
    RunLoop::main().runUntilIdle();
    ASSERT_EQ(s_messages.size(), 1u);
    EXPECT_EQ(s_messages[0], (std::vector<int32_t>{GMSG_GUIDE_END, 1, 0}));
    EXPECT_EQ(g_stVMBLTimer[GTIMER_DEMO], -1);
    EXPECT_EQ(g_stBLDemo.bStarted, 1) << "the host answers with the stop";
    ASSERT_EQ(GDMO_StopDemo(), 0);
    EXPECT_EQ(g_stBLDemo.bStarted, 0);
}

TEST_F(DemoTest, StopRestoresTheCarTheMapShowed)
{
    // The map shows the car heading 30 degrees from north, clockwise.
    tagGMAPCARINFO shown;
    std::memset(&shown, 0, sizeof shown);
    shown.stCoord = {116300000, 39900000};
    shown.fDirection = 30.0f;
    fake::setCarInfo(shown);
    ASSERT_EQ(DMO_StartDemo(), 0);
    // One more tick moves the car on, and the check after it makes sure that the position differs
    // from the shown one; otherwise the restore below could pass without doing anything.
    ASSERT_EQ(DMO_Demoing(2000), 0);
    EXPECT_NE(g_pstLocCarStep->stPlaced.x, shown.stCoord.x);
    fake::setResult("sim_IsSimulating", 1);
    const size_t mark = fake::calls().size();
    ASSERT_EQ(DMO_StopDemo(), 0);

    const tagGLOCPOSITION &placed = g_pstLocCarStep->stPlaced;
    EXPECT_EQ(placed.x, shown.stCoord.x);
    EXPECT_EQ(placed.y, shown.stCoord.y);
    // Kernel convention (from east, counter-clockwise): 60 degrees; shown
    // again it is the same direction as before the demo.
    EXPECT_NEAR(placed.fHeading, 60.0f, 1e-4);
    EXPECT_NEAR(GHEADING_KernelToDirection(placed.fHeading), 30.0f, 1e-4);
    // Guidance got the saved car once more, as a per-tick step.
    const std::vector<fake::Call> calls = callsSince(mark);
    const std::optional<fake::Call> given = firstCall(calls, "guide_SetLocInfo");
    ASSERT_TRUE(given.has_value());
    // "1" is a per-tick step and not the full one.
    EXPECT_EQ(given->args[3], "1");
    EXPECT_EQ(fake::callCount("sim_Stop"), 1);
    EXPECT_EQ(fake::callCount("TPEG_InitGloableVariable"), 1);
    EXPECT_EQ(LOC_EnableGetLocInfo(), 1);
}

// Real-scene cities: the view turns toward the map angle of the 3D heading
// in at most eight steps a tick, the short way round.
TEST_F(DemoTest, RealSceneRotationIsSmoothed)
{
    // rotations[0] comes from the start's own tick, the others from the ticks in the loop below,
    // so a case with n entries needs n - 1 further ticks.
    struct Case {
        float savedAngle;
        float heading3D;        // kernel convention; its map angle is 90 - heading
        std::vector<float> rotations;
    };
    const Case cases[] = {
        // Target 90 from 10: 80 degrees, an eighth of what is left each tick.
        {10.0f, 0.0f, {20.0f, 28.75f, 36.40625f}},
        // Target 90 from 100: the short way is 10 degrees back.
        {100.0f, 0.0f, {98.75f, 97.65625f}},
    };
    setRealScene(true);
    setParam(G_MAP_VIEW_MODE, GMAP_VIEWMODE_HEADUP);
    setParam(G_MAP_PREDRAW, 0);
    for (const Case &c : cases) {
        // Set before the start, whose first turn already builds on this angle: from 10 toward 90
        // it is 80 / 8 = 10, giving 20, then 70 / 8 = 8.75, giving 28.75.
        savedAngle_ = c.savedAngle;
        car_.fHeading = c.heading3D;
        const size_t mark = fake::calls().size();
        ASSERT_EQ(DMO_StartDemo(), 0);
        for (size_t i = 1; i < c.rotations.size(); ++i) {
            ASSERT_EQ(DMO_Demoing(static_cast<uint32_t>(kMarch1st0730) + 250u * static_cast<uint32_t>(i)), 0);
        }
        std::vector<float> rotations;
        // Collected before the stop, which sends a pub_RotateMap of its own to put the angle back.
        for (const fake::Call &call : callsSince(mark)) {
            if (call.name == "pub_RotateMap") rotations.push_back(std::stof(call.args[1]));
        }
        // Asserted, because the comparison below indexes both lists by the same i.
        ASSERT_EQ(rotations.size(), c.rotations.size());
        for (size_t i = 0; i < rotations.size(); ++i) {
            EXPECT_NEAR(rotations[i], c.rotations[i], 1e-3) << c.savedAngle << " tick " << i;
        }
        fake::setResult("sim_IsSimulating", 0);
        ASSERT_EQ(DMO_StopDemo(), 0);
    }
}

// The map angle the stop puts back depends on how the view mode changed
// during the demo.
TEST_F(DemoTest, StopRestoresTheMapAngleByViewMode)
{
    // An unchanged mode, or 3D at the stop, brings back the saved 123. A change to head-up takes
    // the restored car's direction, and a change to north-up gives 0.
    struct Case {
        int32_t modeAtStart;
        int32_t modeAtStop;
        float angle;
    };
    // The map's car heads 30 degrees from north (60 in the kernel's
    // convention); the view's angle at the start is 123.
    const Case cases[] = {
        {GMAP_VIEWMODE_NORTHUP, GMAP_VIEWMODE_NORTHUP, 123.0f},
        {GMAP_VIEWMODE_HEADUP, GMAP_VIEWMODE_HEADUP, 123.0f},
        {GMAP_VIEWMODE_NORTHUP, GMAP_VIEWMODE_HEADUP, 30.0f},   // (450 - 60) mod 360
        {GMAP_VIEWMODE_HEADUP, GMAP_VIEWMODE_NORTHUP, 0.0f},
        {GMAP_VIEWMODE_3D, GMAP_VIEWMODE_NORTHUP, 0.0f},
        {GMAP_VIEWMODE_HEADUP, GMAP_VIEWMODE_3D, 123.0f},
    };
    tagGMAPCARINFO shown;
    std::memset(&shown, 0, sizeof shown);
    shown.stCoord = {116300000, 39900000};
    shown.fDirection = 30.0f;
    fake::setCarInfo(shown);
    savedAngle_ = 123.0f;
    for (const Case &c : cases) {
        setParam(G_MAP_VIEW_MODE, c.modeAtStart);
        ASSERT_EQ(DMO_StartDemo(), 0);
        // Changed between start and stop, as a user would during the drive; the start has already
        // noted the old mode.
        setParam(G_MAP_VIEW_MODE, c.modeAtStop);
        // Marked after the start, so the first rotation found is the stop's.
        const size_t mark = fake::calls().size();
        ASSERT_EQ(DMO_StopDemo(), 0);
        const std::optional<fake::Call> rotate = firstCall(callsSince(mark), "pub_RotateMap");
        ASSERT_TRUE(rotate.has_value());
        EXPECT_NEAR(std::stof(rotate->args[1]), c.angle, 1e-3) << c.modeAtStart << " -> " << c.modeAtStop;
    }
}

// ---- NMEA ---------------------------------------------------------------------------------

TEST(DemoNmea, SentenceOfAKnownFix)
{
    // Heading 0 is due east here. 36 km/h / 1.852 = 19.438, which is written as 19.44.
    const tagVMCARLOC car = carAt(118074408, 24488300, 0.0f, 36.0f);
    const std::string rmc = rmcOf(&car, kMarch1st0730);
    expectValidSentence(rmc);
    const std::vector<std::string> f = fieldsOf(rmc);
    ASSERT_EQ(f.size(), 13u) << rmc;
    EXPECT_EQ(f[0], "$GPRMC");
    EXPECT_EQ(f[1], "073000.250") << "UTC with the milliseconds";
    EXPECT_EQ(f[2], "A");
    EXPECT_EQ(f[3], "2429.2980") << "24 degrees, 0.4883 x 60 minutes";
    EXPECT_EQ(f[4], "N");
    EXPECT_EQ(f[5], "11804.4645") << "118 degrees, 0.074408 x 60 = 4.46448 minutes";
    EXPECT_EQ(f[6], "E");
    EXPECT_EQ(f[7], "19.44") << "36 km/h in knots";
    EXPECT_EQ(f[8], "90.00") << "heading east is course 90";
    EXPECT_EQ(f[9], "010324");
    EXPECT_EQ(f[12], "A");
    // Runs the module's own checksum over the finished sentence, a second opinion beside xorOf.
    // The text is widened because that function reads GCHAR units, and the zeroed buffer supplies
    // the terminator.
    EXPECT_EQ(rmc.substr(rmc.find('*') + 1, 2), [&] {
        GCHAR text[DMONMA_SENTENCE_UNITS] = {0};
        for (size_t i = 0; i < rmc.size(); ++i) {
            text[i] = static_cast<GCHAR>(rmc[i]);
        }
        char hex[3];
        std::snprintf(hex, sizeof hex, "%02X", DMONMA_CalculateCheckSum(text));
        return std::string(hex);
    }());
}

TEST(DemoNmea, HemispheresCourseAndTimeTable)
{
    // Each row covers a hemisphere pair, a course and a date edge. Course is 90 - heading brought
    // into 0..360: heading 100 gives -10, so 350. The dates take in the last millisecond of 1999,
    // the leap day of 2000 and the epoch itself; 5 and 2 degrees show the padding to two digits
    // for latitude and three for longitude.
    struct Case {
        int32_t x, y;
        float heading;
        int64_t utcMs;
        const char *lat, *ns, *lon, *ew, *course, *time, *date;
    };
    const Case cases[] = {
        {151209300, -33868800, 100.0f, kMarch1st0730, "3352.1280", "S", "15112.5580", "E", "350.00", "073000.250",
         "010324"},
        {-74006000, 40712800, 270.0f, 946684799999, "4042.7680", "N", "07400.3600", "W", "180.00", "235959.999",
         "311299"},
        {-58381600, -34603700, 90.0f, 951782400000, "3436.2220", "S", "05822.8960", "W", "0.00", "000000.000",
         "290200"},
        {2000000, 5000000, 180.0f, 0, "0500.0000", "N", "00200.0000", "E", "270.00", "000000.000", "010170"},
    };
    for (const Case &c : cases) {
        const tagVMCARLOC car = carAt(c.x, c.y, c.heading, 0.0f);
        const std::string rmc = rmcOf(&car, c.utcMs);
        expectValidSentence(rmc);
        const std::vector<std::string> f = fieldsOf(rmc);
        ASSERT_EQ(f.size(), 13u) << rmc;
        EXPECT_EQ(f[1], c.time) << rmc;
        EXPECT_EQ(f[3], c.lat) << rmc;
        EXPECT_EQ(f[4], c.ns) << rmc;
        EXPECT_EQ(f[5], c.lon) << rmc;
        EXPECT_EQ(f[6], c.ew) << rmc;
        EXPECT_EQ(f[7], "0.00") << rmc;
        EXPECT_EQ(f[8], c.course) << rmc;
        EXPECT_EQ(f[9], c.date) << rmc;
    }
}

TEST(DemoNmea, GgaOfTheSameFixAndBufferLimits)
{
    tagVMCARLOC car = carAt(-74006000, -33868800, 0.0f, 50.0f);
    car.fAltitude = 12.5f;
    GCHAR text[DMONMA_SENTENCE_UNITS] = {0};
    ASSERT_EQ(DMONMA_CreateGGA(&car, kMarch1st0730, text, DMONMA_SENTENCE_UNITS), 0);
    const std::string gga = ascii(text);
    expectValidSentence(gga);
    const std::vector<std::string> f = fieldsOf(gga);
    ASSERT_EQ(f.size(), 15u) << gga;
    EXPECT_EQ(f[0], "$GPGGA");
    EXPECT_EQ(f[1], "073000.250");
    // GGA has no status field before the position, so latitude is field 2 here but field 3 in RMC.
    EXPECT_EQ(f[2], "3352.1280");
    EXPECT_EQ(f[3], "S");
    EXPECT_EQ(f[4], "07400.3600");
    EXPECT_EQ(f[5], "W");
    EXPECT_EQ(f[6], "1") << "quality: a fix";
    EXPECT_EQ(f[9], "12.5");

    // Appends to what the buffer holds; refuses what does not fit, leaving it.
    const std::string before = ascii(text);
    ASSERT_EQ(DMONMA_CreateNMEA(&car, nullptr, kMarch1st0730, text, DMONMA_SENTENCE_UNITS), 0);
    EXPECT_EQ(ascii(text).substr(0, before.size()), before);
    EXPECT_EQ(ascii(text).substr(before.size(), 7), "$GPRMC,");
    // One unit more than the writer is told about: the mark in small[39] shows a write past the
    // limit, and small[0] still zero shows that no partial sentence was left behind.
    GCHAR small[40];
    small[0] = 0;
    small[39] = 0xBEEF;
    EXPECT_EQ(DMONMA_CreateNMEA(&car, nullptr, kMarch1st0730, small, 39), -1);
    EXPECT_EQ(small[0], 0);
    EXPECT_EQ(small[39], 0xBEEF);
    EXPECT_EQ(DMONMA_CreateNMEA(&car, nullptr, kMarch1st0730, nullptr, 100), -1);

    // Neither record: position and course are zero.
    GCHAR none[DMONMA_SENTENCE_UNITS] = {0};
    ASSERT_EQ(DMONMA_CreateNMEA(nullptr, nullptr, kMarch1st0730, none, DMONMA_SENTENCE_UNITS), 0);
    const std::vector<std::string> n = fieldsOf(ascii(none));
    EXPECT_EQ(n[3], "0000.0000");
    // Without a record the course is a plain 0. A zero heading put through the conversion would
    // have given 90.
    EXPECT_EQ(n[8], "0.00");

    // The 3D record when there is no 2D one.
    tagVMCARLOC3D car3D;
    std::memset(&car3D, 0, sizeof car3D);
    car3D.x = 118074408;
    car3D.y = 24488300;
    car3D.fHeading = 100.0f;
    GCHAR from3D[DMONMA_SENTENCE_UNITS] = {0};
    ASSERT_EQ(DMONMA_CreateNMEA(nullptr, &car3D, kMarch1st0730, from3D, DMONMA_SENTENCE_UNITS), 0);
    const std::vector<std::string> d = fieldsOf(ascii(from3D));
    EXPECT_EQ(d[3], "2429.2980");
    // Shows that the 3D heading gets the same conversion: 90 - 100 + 360 = 350.
    EXPECT_EQ(d[8], "350.00");
}

TEST(DemoNmea, CheckSumDayBackAndLeapYears)
{
    // The two refusals differ: 1 for a null text, -1 for one that does not begin with '$'.
    EXPECT_EQ(DMONMA_CalculateCheckSum(nullptr), 1);
    const std::u16string noDollar = u"GPRMC,1*00";
    EXPECT_EQ(DMONMA_CalculateCheckSum(reinterpret_cast<const GCHAR *>(noDollar.c_str())), -1);
    const std::string gsa = DMONMA_GSA;
    const std::u16string wide = widen(gsa);
    EXPECT_EQ(DMONMA_CalculateCheckSum(reinterpret_cast<const GCHAR *>(wide.c_str())),
              std::stoi(xorOf(gsa), nullptr, 16));
    // These sentences are constants, so whoever edits one must also put in its new checksum; this
    // loop catches a stale one.
    for (const char *fixed : {DMONMA_GSA, DMONMA_GSV1, DMONMA_GSV2, DMONMA_GSV3}) {
        expectValidSentence(fixed);
    }

    struct Day {
        int32_t y, m, d, py, pm, pd;
    };
    // The step back happens in place through the pointers. The rows cover a leap and a common
    // February, the century years 1900 (common) and 2000 (leap), the turn of the year, months of
    // 30 and 31 days, and a plain day inside a month.
    for (const Day c : {Day{2024, 3, 1, 2024, 2, 29}, Day{2023, 3, 1, 2023, 2, 28}, Day{1900, 3, 1, 1900, 2, 28},
                        Day{2000, 3, 1, 2000, 2, 29}, Day{2024, 1, 1, 2023, 12, 31}, Day{2024, 5, 1, 2024, 4, 30},
                        Day{2024, 8, 1, 2024, 7, 31}, Day{2024, 3, 15, 2024, 3, 14}}) {
        int32_t y = c.y, m = c.m, d = c.d;
        EXPECT_EQ(DMONMA_GetProDay(&y, &m, &d), 0);
        EXPECT_EQ(std::vector<int32_t>({y, m, d}), std::vector<int32_t>({c.py, c.pm, c.pd})) << c.y << "-" << c.m;
    }
    EXPECT_EQ(DMONMA_Leap(2024), 1);
    // Divisible by 100 but not by 400, hence a common year; 2000 is divisible by 400 and stays a
    // leap year.
    EXPECT_EQ(DMONMA_Leap(2100), 0);
    EXPECT_EQ(DMONMA_Leap(2000), 1);
    EXPECT_EQ(DMONMA_Leap(2023), 0);
}

TEST_F(DemoTest, FileOfTheDriveReadsBackThroughPositioning)
{
    // The process id keeps test runs going on at the same time from sharing one file.
    const std::string path = ::testing::TempDir() + "demo_" + std::to_string(getpid()) + ".nmea";
    const std::u16string wide = widen(path);
    // Writing is switched on before the start, so the start's own tick is the first epoch in the
    // file.
    ASSERT_EQ(DMO_GenNMEAByCurRoute(reinterpret_cast<const GCHAR *>(wide.c_str())), 0);
    EXPECT_EQ(g_bGenNMEA, 1);
    ASSERT_EQ(DMO_StartDemo(), 0);
    for (int i = 1; i <= 3; ++i) {
        // No timer runs with the lower layer alone, so advancing only moves the clock; the tick is
        // made by hand on the next line with the new time.
        RunLoop::main().advance(1000);
        ASSERT_EQ(DMO_Demoing(GTickCount()), 0);
    }
    // Read while the drive is still on: each tick's sentences must have reached the file by the
    // time the tick returns.
    const std::vector<std::string> lines = linesOf(path);
    ASSERT_EQ(lines.size(), 4u * 6u) << "the start's tick and three more, six sentences each";
    std::vector<std::string> times;
    for (size_t i = 0; i < lines.size(); ++i) {
        expectValidSentence(lines[i]);
        // The fixed order of an epoch: RMC opens it, GGA closes it, and the four constant
        // sentences stand between. Hence i % 6 == 0 is an RMC and i + 5 its GGA.
        const char *kinds[] = {"$GPRMC", "$GPGSA", "$GPGSV", "$GPGSV", "$GPGSV", "$GPGGA"};
        EXPECT_EQ(lines[i].substr(0, 6), kinds[i % 6]) << i;
        if (i % 6 == 0) {
            times.push_back(fieldsOf(lines[i])[1]);
            EXPECT_EQ(fieldsOf(lines[i + 5])[1], times.back()) << "GGA of the same fix";
            EXPECT_EQ(fieldsOf(lines[i + 5])[2], fieldsOf(lines[i])[3]);
        }
    }
    EXPECT_EQ(times, (std::vector<std::string>{"073000.250", "073001.250", "073002.250", "073003.250"}));

    // The positioning module's reader takes every epoch.
    LOC_ResetInput();
    LOC_ResetNmeaInput();
    int32_t fixes = 0;
    for (const std::string &line : lines) {
        // The reader takes a writable buffer, so it gets a copy and lines stays untouched.
        std::string bytes = line;
        tagGGPSINFOEX fix;
        std::memset(&fix, 0, sizeof fix);
        fixes += LOC_ParseGpsInfo(bytes.data(), static_cast<int32_t>(bytes.size()), 0, &fix);
    }
    // A fix completes at each RMC after the first (it closes the previous epoch).
    EXPECT_GE(fixes, 3);

    ASSERT_EQ(DMO_StopDemo(), 0);
    EXPECT_EQ(g_bGenNMEA, 0) << "the stop ends the writing";
    EXPECT_EQ(g_fpGenNMEA, nullptr);
    std::remove(path.c_str());
}

TEST_F(DemoTest, FailedWriteClosesTheFileAndEndsWriting)
{
    // On Linux this device opens normally and then fails writes for lack of space, so the open
    // succeeds and the error comes from writing.
    const std::u16string full = u"/dev/full";
    ASSERT_EQ(DMO_GenNMEAByCurRoute(reinterpret_cast<const GCHAR *>(full.c_str())), 0);
    ASSERT_NE(g_fpGenNMEA, nullptr);
    const tagVMCARLOC car = carAt(118074408, 24488300, 0.0f, 36.0f);
    EXPECT_EQ(DMONMA_GenNMEA(&car), -1);
    // The failure must clear the flag as well as the handle, so that the next call finds writing
    // switched off and returns 0 without touching a closed file.
    EXPECT_EQ(g_bGenNMEA, 0);
    EXPECT_EQ(g_fpGenNMEA, nullptr);
    EXPECT_EQ(DMONMA_GenNMEA(&car), 0) << "nothing more is written";
}

}  // namespace
