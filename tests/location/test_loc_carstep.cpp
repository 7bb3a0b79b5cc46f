// The car step of the middle layer: the car placed and the main view centred
// on it each tick, the heading-up map's smooth and direct rotation, the
// guidance heartbeat across the wrap of the engine clock, tracks, the area
// notice, the avoid store's clock (and the locks around it), signed
// coordinates in all four quarters of the globe, and the guide road ids kept
// for the kernel.
//
// The positioning kernel is a scripted double behind the kernel facade
// (wrapped MEK_LOC_* calls; the log keeps the kernel's names), as are the
// guide road id calls of guidance, the avoid store's clock and the area
// notice; the engine locks pass through wrapped doubles that log. The map scene, the
// track recorder, safety and traffic are the recording fakes.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <numbers>
#include <string>
#include <vector>

#include "Engine/frame/api/gpi.h"
#include "Engine/frame/business/gslots.h"
#include "Engine/frame/config/cfg.h"
#include "Engine/frame/config/gparam.h"
#include "Engine/guide/middle/gud_state.h"
#include "Engine/location/loc_carstep.h"
#include "Engine/location/loc_input.h"
#include "Engine/map/map_services.h"
#include "Engine/route/avoid.h"
#include "tests/fakes/fake_modules.h"
#include "tests/fakes/fake_recorder.h"
#include "tests/support/lock_order.h"

namespace fake = navi::fake;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

namespace {

// The kernel's position of the current tick, and its answer.
tagGLOCPOSITION g_position;
tagGLOCPOSITION3D g_position3D;
int32_t g_getLocInfoResult = 0;

// The avoid store's clock as the car step set it, and whether a detour lock
// was held by the caller at that moment.
std::vector<tagVMAVOIDTIME> g_avoidTimes;
bool g_detourHeldAtAvoid = false;

// The locks by name (both detour locks are "D"), none of them in the call
// log; which locks are taken matters here, not their order.
const navi::test::LockRules kLockRules{.slots = {{GLOCK_API, "A", 0, false},
                                                  {GLOCK_GUIDE, "G", 0, false},
                                                  {GLOCK_DETOUR1, "D", 0, false},
                                                  {GLOCK_DETOUR2, "D", 0, false}},
                                       .checkOrder = false,
                                       .logUnlisted = false};

// Guide road ids: what guidance answers and what the kernel was handed.
int32_t g_guideAnswer = 0;
struct KernelIds {
    int32_t count;
    int32_t x;
    int32_t y;
    int32_t level;
    std::vector<uint32_t> objects;   // unObjectID of each id handed over
};
std::vector<KernelIds> g_kernelIds;
struct GuideAsk {
    int32_t size;
    int32_t x;
    int32_t y;
    int32_t level;
    int32_t most;
};
std::vector<GuideAsk> g_guideAsks;

// The area notice: the double's answer and text; what the sound callback got.
int32_t g_areaResult = 0;
std::u16string g_areaText;
struct Spoken {
    std::u16string text;
    int32_t kind;
};
std::vector<Spoken> g_spoken;

int g_mapObj = 0;   // the main view's map object (its address only)

void setParam(int32_t id, int32_t value) { CFG_SetParam(id, &value); }

}  // namespace

extern "C" {
int32_t __wrap_MEK_LOC_GeneratePos(uint32_t nowMs)
{
    fake::record("loc_GeneratePos", {fake::arg(static_cast<int64_t>(nowMs))});
    return 0;
}

int32_t __wrap_MEK_LOC_GetLocInfo(void *position, void *position3D)
{
    fake::record("loc_GetLocInfo");
    std::memcpy(position, &g_position, sizeof(g_position));
    std::memcpy(position3D, &g_position3D, sizeof(g_position3D));
    return g_getLocInfoResult;
}

int32_t Avoid_UpdateTime(void *now)
{
    fake::record("Avoid_UpdateTime");
    tagVMAVOIDTIME t;
    std::memcpy(&t, now, sizeof(t));
    g_avoidTimes.push_back(t);
    g_detourHeldAtAvoid = g_detourHeldAtAvoid || navi::test::lockHeldHere("D");
    return 0;
}

int32_t guide_GetGuideRoadID(int32_t size, int32_t x, int32_t y, int32_t level, int32_t most, void *ids)
{
    fake::record("guide_GetGuideRoadID");
    g_guideAsks.push_back({size, x, y, level, most});
    // Guidance writes at most `most` ids (road k has object id 1000 + k) and
    // reports how many it found.
    auto *out = static_cast<tagGVAEOBJECTID *>(ids);
    const int32_t written = std::min(std::max(g_guideAnswer, 0), most);
    for (int32_t k = 0; k < written; ++k) out[k] = tagGVAEOBJECTID{4, 0, 7, 500, static_cast<uint32_t>(1000 + k)};
    return g_guideAnswer;
}

int32_t __wrap_MEK_LOC_CheckUpdateGuideRoadId(void) { return fake::record("loc_CheckUpdateGuideRoadId"); }

int32_t __wrap_MEK_LOC_UpdateGuideRoadId3D(int32_t count, int32_t x, int32_t y, int32_t level, void *ids)
{
    (void)ids;
    return fake::record("loc_UpdateGuideRoadId3D", {fake::arg(count), fake::arg(x), fake::arg(y), fake::arg(level)});
}

int32_t __wrap_MEK_LOC_UpdateGuideRoadId(int32_t count, int32_t x, int32_t y, int32_t level, void *ids)
{
    fake::record("loc_UpdateGuideRoadId");
    KernelIds k{count, x, y, level, {}};
    const auto *in = static_cast<const tagGVAEOBJECTID *>(ids);
    for (int32_t i = 0; i < count; ++i) k.objects.push_back(in[i].unObjectID);
    g_kernelIds.push_back(k);
    return 0;
}

int32_t MAPPUB_GetCrossAreaSound(GCHAR *text)
{
    fake::record("MAPPUB_GetCrossAreaSound");
    // The notice buffer holds GMAPCAR_AREA_TEXT_LEN units; a text that long
    // comes without a terminator.
    const size_t n = std::min(g_areaText.size(), static_cast<size_t>(128));
    for (size_t i = 0; i < n; ++i) text[i] = g_areaText[i];
    if (n < 128) text[n] = 0;
    return g_areaResult;
}
}  // extern "C"

namespace {

int32_t onSound(const GCHAR *text, int32_t kind)
{
    std::u16string s;
    for (const GCHAR *p = text; *p != 0; ++p) s.push_back(static_cast<char16_t>(*p));
    g_spoken.push_back({s, kind});
    return 0;
}

// A kernel position; heading in degrees from east, counter-clockwise.
tagGLOCPOSITION position(int32_t x, int32_t y, float heading, int32_t turning = 0)
{
    tagGLOCPOSITION p{};
    p.bValid = 1;
    p.x = x;
    p.y = y;
    p.fHeading = heading;
    p.bTurning = turning;
    return p;
}

// Kernel heading of a car whose heading-up map shows compass bearing b at
// the top (90 - h = b).
float headingForMapAngle(int32_t b)
{
    const int32_t h = ((90 - b) % 360 + 360) % 360;
    return static_cast<float>(h);
}

// The heading of a move of (dx, dy) in 1e-6 degree at latitude y, by plane
// trigonometry on the local east/north metres: degrees from east,
// counter-clockwise, 0..360.
float headingOfMove(int32_t dx, int32_t dy, int32_t y)
{
    const double east = dx * std::cos(y * 1e-6 * std::numbers::pi / 180.0);
    const double h = std::atan2(static_cast<double>(dy), east) * 180.0 / std::numbers::pi;
    return static_cast<float>(h < 0 ? h + 360.0 : h);
}

std::vector<double> rotations()
{
    std::vector<double> out;
    for (const fake::Call &c : fake::calls())
        if (c.name == "pub_RotateMap") out.push_back(std::stod(c.args.at(1)));
    return out;
}

struct Move {
    int32_t x;
    int32_t y;
    bool operator==(const Move &o) const { return x == o.x && y == o.y; }
};
std::vector<Move> moves()
{
    std::vector<Move> out;
    for (const fake::Call &c : fake::calls())
        if (c.name == "pub_MoveMap") out.push_back({std::stoi(c.args.at(1)), std::stoi(c.args.at(2))});
    return out;
}

// The heartbeat flags guidance got (0: take the once-a-second sample), with
// the tick times.
struct GuideTick {
    uint32_t now;
    int32_t flag;
};
std::vector<GuideTick> guideTicks()
{
    std::vector<GuideTick> out;
    for (const fake::Call &c : fake::calls()) {
        if (c.name != "guide_SetLocInfo") continue;
        EXPECT_EQ(c.args.at(2), "null") << "no elevated-road record goes to guidance";
        out.push_back({static_cast<uint32_t>(std::stoll(c.args.at(0))), std::stoi(c.args.at(3))});
    }
    return out;
}

// A street in western Gothenburg, driven east.
constexpr int32_t kStreetX = 11930000;
constexpr int32_t kStreetY = 57700000;

class CarStep : public ::testing::Test {
protected:
    void SetUp() override
    {
        fake::reset();
        for (int slot : {GLOCK_API, GLOCK_GUIDE, GLOCK_DETOUR1, GLOCK_DETOUR2}) g_stVMBLLock[slot] = GPI_CreateLock();
        setParam(G_LOC_UPDATE_RATE, 1);
        setParam(G_LOC_MATCH_OFF, 0);
        setParam(G_MAP_ANTIALIAS, 0);
        setParam(G_TRACK_RECORD, 0);
        setParam(G_SYS_LANGUAGE, 0);
        LOC_ResetInput();
        LOC_ResetCarStep();
        fake::setMainMapObj(&g_mapObj);
        g_position = tagGLOCPOSITION{};
        g_position3D = tagGLOCPOSITION3D{};
        g_getLocInfoResult = 0;
        g_avoidTimes.clear();
        g_detourHeldAtAvoid = false;
        navi::test::useLockRules(kLockRules);
        g_guideAnswer = 0;
        g_kernelIds.clear();
        g_guideAsks.clear();
        g_areaResult = 0;
        g_areaText.clear();
        g_spoken.clear();
        now_ = 1000;
    }
    void TearDown() override
    {
        setParam(G_MAP_ANTIALIAS, 0);
        setParam(G_TRACK_RECORD, 0);
        setParam(G_LOC_UPDATE_RATE, 1);
        for (int slot : {GLOCK_API, GLOCK_GUIDE, GLOCK_DETOUR1, GLOCK_DETOUR2}) {
            GPI_DestroyLock(g_stVMBLLock[slot]);
            g_stVMBLLock[slot] = nullptr;
        }
    }

    static void setViewMode(int32_t mode) { g_pstViewData->stFrame.eMainViewMode = mode; }

    // The car step as created, and an empty call log.
    static void restart()
    {
        fake::reset();
        LOC_ResetCarStep();
        fake::setMainMapObj(&g_mapObj);
    }
    // An empty call log; the car step, the main view's mode and its
    // mode-change flag stay as they are (the fakes' reset would otherwise
    // hand the car step's shared records back to the fakes).
    static void freshLog()
    {
        tagGLOCCAR *car = g_pstLocCar;
        tagGLOCMAPTURN *turn = g_pstLocMapTurn;
        const int32_t mode = g_pstViewData->stFrame.eMainViewMode;
        const int32_t changing = g_pstPub->stState.bNorthUpTurning;
        fake::reset();
        g_pstLocCar = car;
        g_pstLocMapTurn = turn;
        fake::setMainMapObj(&g_mapObj);
        g_pstViewData->stFrame.eMainViewMode = mode;
        g_pstPub->stState.bNorthUpTurning = changing;
    }

    // One tick with the kernel at p, one second after the previous one.
    int32_t step(const tagGLOCPOSITION &p)
    {
        g_position = p;
        now_ += 1000;
        return LOC_SetGpsCarLoc(static_cast<int32_t>(now_));
    }
    int32_t stepAt(const tagGLOCPOSITION &p, uint32_t now)
    {
        g_position = p;
        now_ = now;
        return LOC_SetGpsCarLoc(static_cast<int32_t>(now));
    }

    uint32_t now_ = 0;
};

/* ---- Placing the car ------------------------------------------------------------------ */

TEST_F(CarStep, CentresTheMainViewOnTheCarEveryTickOfADrive)
{
    std::vector<Move> expected;
    for (int32_t k = 0; k < 5; ++k) {
        const int32_t x = kStreetX + 150 * k;
        ASSERT_EQ(step(position(x, kStreetY, 0.0f)), LOC_CAR_PLACED) << "tick " << k;
        expected.push_back({x, kStreetY});
        int32_t info[3] = {0, 0, -1};
        LOC_GetLocInfo(info);
        EXPECT_THAT(info, ElementsAre(x, kStreetY, 0));
        EXPECT_EQ(g_pstLocCar->stCoord.x, x);
        EXPECT_EQ(g_pstLocCar->stCoord.y, kStreetY);
    }
    EXPECT_THAT(moves(), ElementsAreArray(expected));
    EXPECT_TRUE(rotations().empty()) << "a north-up map is never turned";
    EXPECT_EQ(fake::callCount("SAF_PlaySafeDrivingInfo"), 5);
    EXPECT_EQ(fake::callCount("TPEG_PlaySoundInfo"), 5);
    // The kernel produced each position at the tick's own time.
    std::vector<std::string> times;
    for (const fake::Call &c : fake::calls())
        if (c.name == "loc_GeneratePos") times.push_back(c.args.at(0));
    EXPECT_THAT(times, ElementsAre("2000", "3000", "4000", "5000", "6000"));
}

TEST_F(CarStep, AStationaryCarIsPlacedOnceAndRecordsNoTrackPoints)
{
    setParam(G_TRACK_RECORD, 1);
    ASSERT_EQ(step(position(kStreetX, kStreetY, 90.2f)), LOC_CAR_PLACED);
    freshLog();
    for (int second = 1; second <= 4; ++second) {
        g_pstLocInput->stFix.ucSecond = static_cast<uint8_t>(second);
        // The same whole degree counts as the same heading.
        EXPECT_EQ(step(position(kStreetX, kStreetY, second % 2 == 0 ? 90.9f : 90.0f)), LOC_CAR_NOT_PLACED);
    }
    EXPECT_TRUE(moves().empty());
    EXPECT_EQ(fake::callCount("Track_RecordTrack"), 0);
    EXPECT_EQ(fake::callCount("SAF_PlaySafeDrivingInfo"), 0);

    struct Row {
        const char *what;
        tagGLOCPOSITION p;
    } rows[] = {
        {"one degree more", position(kStreetX, kStreetY, 91.0f)},
        {"one millionth east", position(kStreetX + 1, kStreetY, 91.0f)},
        {"one millionth north", position(kStreetX + 1, kStreetY + 1, 91.0f)},
    };
    for (const Row &r : rows) EXPECT_EQ(step(r.p), LOC_CAR_PLACED) << r.what;
}

TEST_F(CarStep, PositionsOutsideTheGlobeAreNotPlacedButGuidanceSeesTheTick)
{
    struct Row {
        int32_t x;
        int32_t y;
        int32_t placed;
    } rows[] = {
        {kStreetX, -1, LOC_CAR_PLACED},              // just south of the equator
        {kStreetX, 89000001, LOC_CAR_PLACED},        // the far north
        {kStreetX, 90000000, LOC_CAR_PLACED},
        {-180000000, 0, LOC_CAR_PLACED},
        {180000000, 1, LOC_CAR_PLACED},
        {kStreetX, 90000001, LOC_CAR_NOT_PLACED},
        {kStreetX, -90000001, LOC_CAR_NOT_PLACED},
        {180000001, kStreetY, LOC_CAR_NOT_PLACED},
        {-180000001, kStreetY, LOC_CAR_NOT_PLACED},
        {INT32_MIN, INT32_MIN, LOC_CAR_NOT_PLACED},
    };
    for (const Row &r : rows) {
        freshLog();
        const int32_t result = step(position(r.x, r.y, 45.0f));
        EXPECT_EQ(result, r.placed) << r.x << ", " << r.y;
        EXPECT_EQ(moves().size(), r.placed == LOC_CAR_PLACED ? 1u : 0u) << r.x << ", " << r.y;
        // Guidance holds the tick's time and position either way.
        EXPECT_EQ(g_pstguidance->ulLocTime, now_);
        EXPECT_EQ(g_pstguidance->stLocPos.x, r.x);
        EXPECT_EQ(g_pstguidance->stLocPos.y, r.y);
    }
}

TEST_F(CarStep, NothingIsPlacedWithoutRealInputOrMatchingOrAKernelPosition)
{
    struct Row {
        const char *what;
        int32_t realInput;
        int32_t matchOff;
        int32_t kernelResult;
        bool kernelAsked;
    } rows[] = {
        {"demo drive", 0, 0, 0, false},
        {"matching off", 1, 1, 0, false},
        {"kernel without a position", 1, 0, 0x0FFFFFFF, true},
    };
    for (const Row &r : rows) {
        freshLog();
        LOC_EnableSetLocInfo(r.realInput);
        setParam(G_LOC_MATCH_OFF, r.matchOff);
        g_getLocInfoResult = r.kernelResult;
        EXPECT_EQ(step(position(kStreetX + static_cast<int32_t>(now_), kStreetY, 0.0f)), LOC_CAR_NOT_PLACED)
            << r.what;
        EXPECT_EQ(fake::callCount("loc_GeneratePos"), r.kernelAsked ? 1 : 0) << r.what;
        EXPECT_TRUE(moves().empty()) << r.what;
        EXPECT_EQ(fake::callCount("Avoid_UpdateTime"), 1) << r.what << ": the avoid clock runs regardless";
    }
    setParam(G_LOC_MATCH_OFF, 0);
    EXPECT_EQ(LOC_EnableSetLocInfo(1), 1);
    EXPECT_EQ(LOC_EnableGetLocInfo(), 1);
}

TEST_F(CarStep, TheUsersMapIsLeftAloneAndElevatedRoadsNeedRealCityData)
{
    fake::setResult("MAPPARAM_GetMapViewMoveStatus", 1);
    EXPECT_EQ(step(position(kStreetX, kStreetY, 0.0f)), LOC_CAR_PLACED);
    EXPECT_TRUE(moves().empty()) << "the user moved the map away from the car";

    fake::setResult("MAPPARAM_GetMapViewMoveStatus", 0);
    g_position3D.bOnElevated = 1;
    g_position3D.x = kStreetX + 7;
    g_position3D.y = kStreetY + 9;
    EXPECT_EQ(step(position(kStreetX + 100, kStreetY, 0.0f)), LOC_CAR_PLACED);
    fake::setResult("map_IsRealCityExist", 1);
    EXPECT_EQ(step(position(kStreetX + 200, kStreetY, 0.0f)), LOC_CAR_PLACED);
    EXPECT_THAT(moves(), ElementsAre(Move{kStreetX + 100, kStreetY}, Move{kStreetX + 7, kStreetY + 9}));
}

TEST_F(CarStep, LocInfoTruncatesTheHeadingToWholeDegrees)
{
    const struct {
        float heading;
        int32_t whole;
    } rows[] = {{0.0f, 0}, {123.9f, 123}, {359.99f, 359}, {0.5f, 0}, {NAN, 0}, {INFINITY, 0}};
    int32_t k = 0;
    for (const auto &r : rows) {
        ASSERT_EQ(step(position(kStreetX + ++k, kStreetY, r.heading)), LOC_CAR_PLACED);
        int32_t info[3] = {0, 0, -1};
        LOC_GetLocInfo(info);
        EXPECT_EQ(info[2], r.whole) << r.heading;
    }
    LOC_GetLocInfo(nullptr);
}

/* ---- The heading-up map ------------------------------------------------------------------ */

// A turn in heading-up mode with smooth rotation: the map stands at `from`,
// the car turns (turn flag 1) and comes out of the turn heading so that the
// map's target is `to`. Returns the map angles of the ticks after the turn.
struct TurnRow {
    int32_t rate;     // G_LOC_UPDATE_RATE: tick of 1000 / rate ms
    int32_t from;
    int32_t to;
    int32_t ticks;
    std::vector<double> angles;
};

TEST_F(CarStep, SmoothRotationTurnsThirtyDegreesASecondTheShortWayAndStopsAtTheTarget)
{
    const TurnRow rows[] = {
        // 100 degrees at a 1,000 ms tick: 30, 60, 90 and then the target.
        {1, 0, 100, 5, {30, 60, 90, 100, 100}},
        // 200 ms ticks: 6 degrees a tick; a small turn ends at once.
        {5, 0, 4, 2, {4, 4}},
        {5, 0, 100, 18, {6, 12, 18, 24, 30, 36, 42, 48, 54, 60, 66, 72, 78, 84, 90, 96, 100, 100}},
        // Across north, both ways round.
        {1, 340, 40, 3, {10, 40, 40}},
        {1, 20, 300, 3, {350, 320, 300}},
        // Turning back (the target is behind the start).
        {1, 100, 10, 4, {70, 40, 10, 10}},
        // Half a circle goes clockwise; one degree more goes the other way.
        {1, 0, 180, 7, {30, 60, 90, 120, 150, 180, 180}},
        {1, 0, 181, 6, {330, 300, 270, 240, 210, 181}},
        // Exactly one step's worth and no turn at all.
        {1, 10, 40, 2, {40, 40}},
        {1, 75, 75, 2, {75, 75}},
        // A 333 ms tick: 9 degrees a tick.
        {3, 0, 30, 5, {9, 18, 27, 30, 30}},
    };
    for (const TurnRow &r : rows) {
        SCOPED_TRACE("rate " + std::to_string(r.rate) + ", " + std::to_string(r.from) + " -> " + std::to_string(r.to));
        setParam(G_LOC_UPDATE_RATE, r.rate);
        restart();
        setViewMode(GMAP_VIEWMODE_HEADUP);
        setParam(G_MAP_ANTIALIAS, 1);
        int32_t x = kStreetX;
        // Straight ahead: the map follows the heading directly.
        ASSERT_EQ(step(position(x += 10, kStreetY, headingForMapAngle(r.from))), LOC_CAR_PLACED);
        ASSERT_THAT(rotations(), ElementsAre(r.from));
        // In the turn the map waits.
        freshLog();
        ASSERT_EQ(step(position(x += 10, kStreetY, headingForMapAngle((r.from + r.to) / 2), 1)), LOC_CAR_PLACED);
        EXPECT_TRUE(rotations().empty()) << "no rotation while the car turns";
        EXPECT_EQ(g_pstLocMapTurn->bPending, 1) << "the map elements see the rotation coming";
        // Out of the turn: the smooth rotation.
        std::vector<double> shown;
        for (int32_t t = 0; t < r.ticks; ++t) {
            freshLog();
            ASSERT_EQ(step(position(x += 10, kStreetY, headingForMapAngle(r.to))), LOC_CAR_PLACED);
            const std::vector<double> turned = rotations();
            ASSERT_EQ(turned.size(), 1u) << "one rotation per tick, tick " << t;
            shown.push_back(turned[0]);
            EXPECT_EQ(g_pstLocMapTurn->lMapAngle, static_cast<int32_t>(turned[0]));
            EXPECT_EQ(g_pstLocMapTurn->bRotating, 1);
        }
        EXPECT_THAT(shown, ElementsAreArray(r.angles));
    }
}

TEST_F(CarStep, DirectRotationByViewMode)
{
    struct Row {
        const char *what;
        int32_t mode;
        int32_t smooth;
        int32_t turning;
        int32_t changing;
        bool rotated;
    } rows[] = {
        {"north up", GMAP_VIEWMODE_NORTHUP, 0, 0, 0, false},
        {"north up, smooth", GMAP_VIEWMODE_NORTHUP, 1, 0, 0, false},
        {"heading up", GMAP_VIEWMODE_HEADUP, 0, 0, 0, true},
        {"heading up, turning", GMAP_VIEWMODE_HEADUP, 0, 1, 0, true},
        {"heading up, smooth, straight", GMAP_VIEWMODE_HEADUP, 1, 0, 0, true},
        {"heading up, smooth, turning", GMAP_VIEWMODE_HEADUP, 1, 1, 0, false},
        {"heading up, mode changing", GMAP_VIEWMODE_HEADUP, 0, 0, 1, false},
        {"pitched", GMAP_VIEWMODE_3D, 0, 0, 0, true},
        {"pitched, smooth, turning", GMAP_VIEWMODE_3D, 1, 1, 0, true},
        {"pitched, mode changing", GMAP_VIEWMODE_3D, 0, 0, 1, false},
    };
    // Kernel heading 30 (60 degrees east of north): the map shows bearing 60.
    for (const Row &r : rows) {
        restart();
        setViewMode(r.mode);
        g_pstPub->stState.bNorthUpTurning = r.changing;
        setParam(G_MAP_ANTIALIAS, r.smooth);
        ASSERT_EQ(step(position(kStreetX, kStreetY, 30.0f, r.turning)), LOC_CAR_PLACED) << r.what;
        if (r.rotated) {
            EXPECT_THAT(rotations(), ElementsAre(60.0)) << r.what;
            EXPECT_EQ(g_pstLocMapTurn->lMapAngle, 60) << r.what;
        } else {
            EXPECT_TRUE(rotations().empty()) << r.what;
        }
    }
}

TEST_F(CarStep, AViewModeChangeStopsASmoothRotation)
{
    setViewMode(GMAP_VIEWMODE_HEADUP);
    setParam(G_MAP_ANTIALIAS, 1);
    ASSERT_EQ(step(position(kStreetX, kStreetY, 90.0f)), LOC_CAR_PLACED);
    ASSERT_EQ(step(position(kStreetX + 10, kStreetY, 45.0f, 1)), LOC_CAR_PLACED);
    ASSERT_EQ(step(position(kStreetX + 20, kStreetY, 0.0f)), LOC_CAR_PLACED);  // rotating towards 90
    ASSERT_EQ(g_pstLocMapTurn->bRotating, 1);
    freshLog();
    g_pstPub->stState.bNorthUpTurning = 1;
    ASSERT_EQ(step(position(kStreetX + 30, kStreetY, 0.0f, 1)), LOC_CAR_PLACED);
    EXPECT_EQ(g_pstLocMapTurn->bRotating, 0);
    EXPECT_EQ(g_pstLocMapTurn->bPending, 0) << "the turn in progress no longer counts";
    EXPECT_TRUE(rotations().empty()) << "view control turns the map now";
    // Once the change is over the map follows the heading directly again.
    g_pstPub->stState.bNorthUpTurning = 0;
    ASSERT_EQ(step(position(kStreetX + 40, kStreetY, 0.0f)), LOC_CAR_PLACED);
    EXPECT_THAT(rotations(), ElementsAre(90.0));
}

/* ---- Both hemispheres ------------------------------------------------------------------ */

TEST_F(CarStep, DrivesInAllFourQuartersKeepSignedCoordinatesAndTheirHeadings)
{
    struct Drive {
        const char *where;
        int32_t x;
        int32_t y;
        int32_t dx;
        int32_t dy;
        int32_t mapAngle;   // the compass bearing the heading-up map shows at the top
    } drives[] = {
        {"Sydney, driving south", 151200000, -33900000, 0, -120, 180},
        {"Sydney, driving north-east", 151200000, -33900000, 110, 91, 45},
        {"New York, driving west", -74000000, 40700000, -130, 0, 270},
        {"New York, driving north", -74000000, 40700000, 0, 100, 0},
        {"Gothenburg, driving east", kStreetX, kStreetY, 150, 0, 90},
        {"across the equator, north", 32500000, -200, 0, 100, 0},
        {"across the antimeridian, east", 179999800, -17000000, 100, 0, 90},
    };
    for (const Drive &d : drives) {
        SCOPED_TRACE(d.where);
        restart();
        setViewMode(GMAP_VIEWMODE_HEADUP);
        int32_t x = d.x;
        int32_t y = d.y;
        for (int32_t k = 0; k < 4; ++k) {
            // The scripted kernel heads the way the car moves.
            const float heading = headingOfMove(d.dx, d.dy, y);
            x += d.dx;
            if (x > 180000000) x -= 360000000;
            y += d.dy;
            ASSERT_EQ(step(position(x, y, heading)), LOC_CAR_PLACED) << "tick " << k;
            int32_t info[3] = {0, 0, -1};
            LOC_GetLocInfo(info);
            EXPECT_EQ(info[0], x);
            EXPECT_EQ(info[1], y);
            // The heading of the move: bearing b is kernel heading 90 - b.
            const int32_t bearing = ((90 - info[2]) % 360 + 360) % 360;
            EXPECT_NEAR(bearing, d.mapAngle, 1) << "tick " << k;
            EXPECT_EQ(moves().back(), (Move{x, y}));
            EXPECT_NEAR(rotations().back(), d.mapAngle, 1.0) << "tick " << k;
        }
    }
}

/* ---- Guidance, tracks, announcements, the avoid clock ------------------------------------ */

TEST_F(CarStep, GuidanceHeartbeatOncePerSecondAcrossTheClockWrap)
{
    g_IsStartGuiding = 1;
    const uint32_t t0 = 0xFFFFFE00u;   // 512 ms before the engine clock wraps
    const uint32_t times[] = {t0, t0 + 300, t0 + 1000, t0 + 1001, t0 + 2000, t0 + 2002, t0 + 3003};
    int32_t x = kStreetX;
    for (uint32_t t : times) ASSERT_EQ(stepAt(position(x += 10, kStreetY, 0.0f), t), LOC_CAR_PLACED);
    const std::vector<GuideTick> got = guideTicks();
    ASSERT_EQ(got.size(), std::size(times));
    const int32_t expected[] = {0, 1, 1, 0, 1, 0, 0};
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].now, times[i]);
        EXPECT_EQ(got[i].flag, expected[i]) << "tick at " << times[i] << " (" << i << ")";
    }
    EXPECT_EQ(fake::callCount("GUD_PlayNaviSound"), static_cast<int>(std::size(times)));

    // Without guidance nothing is sent, but the tick is kept for it.
    freshLog();
    g_IsStartGuiding = 0;
    ASSERT_EQ(stepAt(position(x += 10, kStreetY, 0.0f), 77), LOC_CAR_PLACED);
    EXPECT_TRUE(guideTicks().empty());
    EXPECT_EQ(fake::callCount("GUD_PlayNaviSound"), 0);
    EXPECT_EQ(g_pstguidance->ulLocTime, 77u);
    EXPECT_EQ(g_pstguidance->stLocPos.x, x);
}

TEST_F(CarStep, TracksFollowTheSwitchOncePerFixSecond)
{
    tagGGPSINFOEX &fix = g_pstLocInput->stFix;
    fix.ucYear = 24;
    fix.ucMonth = 7;
    fix.ucDay = 11;
    fix.ucHour = 10;
    fix.ucMinute = 20;
    fix.ucSecond = 30;
    setParam(G_TRACK_RECORD, 1);
    int32_t x = kStreetX;
    ASSERT_EQ(step(position(x += 10, kStreetY, 0.0f)), LOC_CAR_PLACED);
    ASSERT_EQ(step(position(x += 10, kStreetY, 0.0f)), LOC_CAR_PLACED);   // same fix second: no point
    fix.ucSecond = 31;
    ASSERT_EQ(step(position(x += 10, kStreetY, 0.0f)), LOC_CAR_PLACED);
    setParam(G_TRACK_RECORD, 0);
    fix.ucSecond = 32;
    ASSERT_EQ(step(position(x += 10, kStreetY, 0.0f)), LOC_CAR_PLACED);
    fix.ucSecond = 33;
    ASSERT_EQ(step(position(x += 10, kStreetY, 0.0f)), LOC_CAR_PLACED);

    std::vector<std::string> track;
    for (const fake::Call &c : fake::calls())
        if (c.name.rfind("Track_", 0) == 0) track.push_back(c.text());
    // Date word: bytes year - 2000, month, day, hour from the lowest; time
    // half-word: minute, second.
    const std::string date = std::to_string(24 | 7 << 8 | 11 << 16 | 10 << 24);
    const std::string time = std::to_string(20 | 32 << 8);
    EXPECT_THAT(track, ElementsAre("Track_StartRecordTrack(null, " + date + ", " + std::to_string(20 | 30 << 8) + ")",
                                   "Track_RecordTrack(" + std::to_string(kStreetX + 10) + ", " +
                                       std::to_string(kStreetY) + ")",
                                   "Track_RecordTrack(" + std::to_string(kStreetX + 30) + ", " +
                                       std::to_string(kStreetY) + ")",
                                   "Track_RecordTrack(" + std::to_string(kStreetX + 40) + ", " +
                                       std::to_string(kStreetY) + ")",
                                   "Track_StopRecordTrack(" + date + ", " + time + ")"));
}

TEST_F(CarStep, AreaNoticeNeedsATextAndACallback)
{
    const std::u16string longText(128, u'a');
    struct Row {
        const char *what;
        int32_t result;
        std::u16string text;
        bool callback;
        bool spoken;
        std::u16string heard;
    } rows[] = {
        {"new area", 1, u"Mölndal", true, true, u"Mölndal"},
        {"no change", 0, u"Mölndal", true, false, u""},
        {"empty text", 1, u"", true, false, u""},
        {"no callback", 1, u"Mölndal", false, false, u""},
        {"text filling the buffer", 1, longText, true, true, longText},
    };
    int32_t x = kStreetX;
    for (const Row &r : rows) {
        g_spoken.clear();
        g_areaResult = r.result;
        g_areaText = r.text;
        g_pstguidance->pfnSound = r.callback ? onSound : nullptr;
        ASSERT_EQ(step(position(x += 10, kStreetY, 0.0f)), LOC_CAR_PLACED) << r.what;
        if (r.spoken) {
            ASSERT_EQ(g_spoken.size(), 1u) << r.what;
            EXPECT_TRUE(g_spoken[0].text == r.heard) << r.what;
            EXPECT_EQ(g_spoken[0].kind, GUD_SOUND_AREA) << r.what;
        } else {
            EXPECT_TRUE(g_spoken.empty()) << r.what;
        }
    }
}

TEST_F(CarStep, AvoidClockFollowsTheFixEachStepWithoutTheDetourLock)
{
    tagGGPSINFOEX &fix = g_pstLocInput->stFix;
    fix.ucYear = 25;
    fix.ucMonth = 12;
    fix.ucDay = 31;
    fix.ucHour = 23;
    fix.ucMinute = 59;
    fix.ucSecond = 58;
    // The tick holds the engine API lock and the guidance lock around the step.
    GPI_Lock(g_stVMBLLock[GLOCK_API]);
    GPI_Lock(g_stVMBLLock[GLOCK_GUIDE]);
    navi::test::clearLocksTaken();
    ASSERT_EQ(step(position(kStreetX, kStreetY, 0.0f)), LOC_CAR_PLACED);
    fix.ucSecond = 59;
    ASSERT_EQ(step(position(kStreetX, kStreetY, 0.0f)), LOC_CAR_NOT_PLACED);   // unchanged: still a step
    LOC_EnableSetLocInfo(0);
    ASSERT_EQ(step(position(kStreetX + 5, kStreetY, 0.0f)), LOC_CAR_NOT_PLACED);
    LOC_EnableSetLocInfo(1);
    GPI_UnLock(g_stVMBLLock[GLOCK_GUIDE]);
    GPI_UnLock(g_stVMBLLock[GLOCK_API]);

    ASSERT_EQ(g_avoidTimes.size(), 3u) << "once per step";
    const uint8_t seconds[] = {58, 59, 59};
    for (size_t i = 0; i < g_avoidTimes.size(); ++i) {
        const tagVMAVOIDTIME &t = g_avoidTimes[i];
        EXPECT_THAT((std::vector<int>{t.u8Year, t.u8Month, t.u8Day, t.u8Hour, t.u8Minute, t.u8Second}),
                    ElementsAre(25, 12, 31, 23, 59, seconds[i]));
    }
    EXPECT_FALSE(g_detourHeldAtAvoid);
    EXPECT_TRUE(navi::test::locksTaken().empty()) << "the step takes no lock of its own";
    // The avoid clock is set before the kernel is asked.
    const std::vector<std::string> names =
        fake::callNames([](const std::string &n) { return n == "Avoid_UpdateTime" || n == "loc_GeneratePos"; });
    EXPECT_THAT(names, ElementsAre("Avoid_UpdateTime", "loc_GeneratePos", "Avoid_UpdateTime", "loc_GeneratePos",
                                   "Avoid_UpdateTime"));
}

/* ---- Guide road ids ------------------------------------------------------------------------ */

class GuideRoadIds : public CarStep {
protected:
    void SetUp() override
    {
        CarStep::SetUp();
        tagGMAPCARINFO car{};
        car.stCoord = {kStreetX + 42, kStreetY + 24};
        fake::setCarInfo(car);
    }
};

TEST_F(GuideRoadIds, KeepsAtMostFiftyInGuidancesOrder)
{
    struct Row {
        int32_t found;
        int32_t kept;
    } rows[] = {{0, 0}, {3, 3}, {50, 50}, {51, 50}, {70, 50}, {-1, 0}};
    for (const Row &r : rows) {
        g_kernelIds.clear();
        g_guideAsks.clear();
        g_guideAnswer = r.found;
        fake::setResult("loc_CheckUpdateGuideRoadId", 1);
        EXPECT_EQ(LOC_UpdateGuideRoadId(), 0);
        ASSERT_EQ(g_guideAsks.size(), 1u) << r.found;
        EXPECT_EQ(g_guideAsks[0].size, 500);
        EXPECT_EQ(g_guideAsks[0].most, 50);
        EXPECT_EQ(g_guideAsks[0].level, 0);
        EXPECT_EQ(g_guideAsks[0].x, kStreetX + 42);
        EXPECT_EQ(g_guideAsks[0].y, kStreetY + 24);
        ASSERT_EQ(g_kernelIds.size(), 1u) << r.found;
        const KernelIds &k = g_kernelIds[0];
        EXPECT_EQ(k.count, r.kept) << r.found;
        EXPECT_EQ(g_pstLocCarStep->lGuideRoadCount, r.kept);
        EXPECT_EQ(k.x, kStreetX + 42);
        EXPECT_EQ(k.y, kStreetY + 24);
        EXPECT_EQ(k.level, 0);
        for (int32_t i = 0; i < k.count; ++i) EXPECT_EQ(k.objects[static_cast<size_t>(i)], 1000u + i);
    }
    EXPECT_EQ(fake::callCount("guide_GetGuide3dRoadID"), 0) << "no real-city data, no elevated-road ids";
}

TEST_F(GuideRoadIds, RefreshOnlyWhenStaleOrTheLanguageOrTheRouteChanged)
{
    int route1 = 0;
    int route2 = 0;
    g_guideAnswer = 2;
    EXPECT_EQ(LOC_UpdateGuideRoadId(), 0);
    EXPECT_TRUE(g_guideAsks.empty()) << "nothing changed since creation";

    struct Row {
        const char *what;
        int32_t stale;
        int32_t language;
        void *route;
        bool refreshed;
    } rows[] = {
        {"stale", 1, 0, nullptr, true},
        {"fresh, same", 0, 0, nullptr, false},
        {"language changed", 0, 1, nullptr, true},
        {"same again", 0, 1, nullptr, false},
        {"a route", 0, 1, &route1, true},
        {"same route", 0, 1, &route1, false},
        {"another route", 0, 1, &route2, true},
        {"route ended", 0, 1, nullptr, true},
        {"quiet", 0, 1, nullptr, false},
    };
    for (const Row &r : rows) {
        g_guideAsks.clear();
        fake::setResult("loc_CheckUpdateGuideRoadId", r.stale);
        setParam(G_SYS_LANGUAGE, r.language);
        fake::setGuideRoute(r.route);
        EXPECT_EQ(LOC_UpdateGuideRoadId(), 0);
        EXPECT_EQ(g_guideAsks.size(), r.refreshed ? 1u : 0u) << r.what;
    }
    setParam(G_SYS_LANGUAGE, 0);
}

TEST_F(GuideRoadIds, ThePointFallsBackToTheViewsCarButKeepsSignedCoordinates)
{
    fake::setResult("loc_CheckUpdateGuideRoadId", 1);
    g_pstViewData->stCarCoord = {kStreetX - 5, kStreetY - 6};

    // West of Greenwich and south of the equator are ordinary places.
    tagGMAPCARINFO car{};
    car.stCoord = {-74000000, -33900000};
    fake::setCarInfo(car);
    LOC_UpdateGuideRoadId();
    // The view cannot tell where its car is, or tells nonsense.
    fake::setCarInfo(car, 1);
    LOC_UpdateGuideRoadId();
    car.stCoord = {INT32_MIN, 0};
    fake::setCarInfo(car);
    LOC_UpdateGuideRoadId();
    ASSERT_EQ(g_kernelIds.size(), 3u);
    EXPECT_EQ(g_kernelIds[0].x, -74000000);
    EXPECT_EQ(g_kernelIds[0].y, -33900000);
    for (size_t i = 1; i < 3; ++i) {
        EXPECT_EQ(g_kernelIds[i].x, kStreetX - 5);
        EXPECT_EQ(g_kernelIds[i].y, kStreetY - 6);
    }
}

TEST_F(GuideRoadIds, ElevatedRoadIdsGoToTheirOwnListWithRealCityData)
{
    fake::setResult("loc_CheckUpdateGuideRoadId", 1);
    fake::setResult("map_IsRealCityExist", 1);
    fake::setResult("guide_GetGuide3dRoadID", 80);
    LOC_UpdateGuideRoadId();
    EXPECT_EQ(fake::callCount("guide_GetGuide3dRoadID"), 1);
    ASSERT_EQ(fake::callCount("loc_UpdateGuideRoadId3D"), 1);
    for (const fake::Call &c : fake::calls()) {
        if (c.name == "guide_GetGuide3dRoadID") {
            EXPECT_EQ(c.args.at(0), "500");
            EXPECT_EQ(c.args.at(4), "50");
        }
        if (c.name == "loc_UpdateGuideRoadId3D") {
            EXPECT_EQ(c.args.at(0), "50") << "80 found, 50 kept";
        }
    }
    EXPECT_EQ(g_pstLocCarStep->lGuideRoad3DCount, 50);
}

TEST(MapAngle, OfKernelHeadings)
{
    const struct {
        float heading;
        float angle;
    } rows[] = {{0.0f, 90.0f},  {90.0f, 0.0f},   {270.0f, 180.0f}, {269.5f, -179.5f},
                {360.0f, 90.0f}, {-1.0f, -1.0f}, {360.5f, -1.0f},  {NAN, -1.0f}};
    for (const auto &r : rows) EXPECT_FLOAT_EQ(LOC_GetMapAngle(r.heading), r.angle) << r.heading;
}

}  // namespace
