// Demo journeys and model demos: the demo files written by the demo-file
// writer and read back (a table of line cases), the model demo's turning
// and its map set-up, the business layer's timer and codes, and loading and
// stopping a demo journey with everything it replaced coming back byte for
// byte. The map view's calls are answered and recorded by the wraps below;
// the guidance kernel, binding and area look-up by the middle-layer suites'
// scripted kernel.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "Engine/frame/api/gpi.h"
#include "Engine/frame/business/gmap.h"
#include "Engine/frame/business/gslots.h"
#include "Engine/frame/config/cfg.h"
#include "Engine/frame/config/gparam.h"
#include "Engine/frame/kernel/mek.h"
#include "Engine/guide/jny.h"
#include "Engine/guide/kernel/guide_types.h"
#include "Engine/guide/mdl/mdl.h"
#include "Engine/location/loc_carstep.h"
#include "Engine/map/map_services.h"
#include "tests/fakes/fake_recorder.h"
#include "tests/guide/gud_fixture.h"
#include "tools/demoini/demoini.h"

namespace di = navi::demoini;
namespace gt = navi::gudtest;

namespace {

// ---- The map view as the wraps answer it ----------------------------------------------------

struct MapView {
    // Non-zero means the object exists. The create wrap sets it and the destroy wrap clears it, so
    // a test reads 0 after a stop as "the object was given back".
    int32_t object13 = 0;        // the view objects exist (their addresses are the ints below)
    int32_t object14 = 0;
    // With this set the create wraps return -1 and leave the object flags alone; the tests expect
    // MDL_FAIL from a demo start or load in that state.
    bool refuseObjects = false;  // the makers make nothing
    // Handed back unchanged by the draw wrap, so an odd value such as 9 can be followed through
    // the business layer to its caller.
    int32_t drawResult = 0;      // GMAP_ShowMapView
    std::vector<float> rotations;
    std::vector<float> scales;
    std::vector<float> pitches;
    std::vector<std::pair<int32_t, int32_t>> moves;
    // Option and value as passed to MEK_MAP_SetParam, in call order; the model demo leaves {12, 1}
    // at its start and {12, 0} at its stop.
    std::vector<std::pair<int32_t, intptr_t>> options;
    // Flags given to MAPPUB_SetMapDemo. The tests expect 1 from a model demo, 2 from a journey
    // demo and 0 once either has stopped.
    std::vector<int32_t> demoModes;
    std::vector<int32_t> draws;
    std::vector<int32_t> timers;       // periods created
    std::vector<int32_t> destroyed;    // timer ids destroyed
    // Byte copies rather than pointers, so a record can still be compared after the caller's own
    // buffer is gone.
    std::vector<std::vector<uint8_t>> summaries;   // GUD_LoadGuideRouteInfo's records
};
// The wraps are plain C functions with no context argument, so they share this one instance. SetUp
// assigns a fresh MapView to it, which keeps one test's calls out of the next.
MapView s_map;
int32_t s_obj13 = 13;
int32_t s_obj14 = 14;
// Steps the host's control callback was given; a timer tick is expected to leave 0 and then 1
// here.
std::vector<int32_t> s_controls;

void controlMap(int32_t step) { s_controls.push_back(step); }

}  // namespace

extern "C" {
// With the linker's wrap option, calls to a wrapped symbol land in its __wrap_ function, and the
// __real_ name reaches the original. Only this function needs the original, since its wrap passes
// the call on.
int32_t __real_GUD_LoadGuideRouteInfo(const void *info);

// Answers for the two demo views alone, and with null until the matching create wrap has run, so
// code that looks for the object before making it sees that it is absent.
void *__wrap_MAPDATA_GetViewObject(int32_t type)
{
    if (type == MDL_MODEL_VIEW) return s_map.object13 != 0 ? &s_obj13 : nullptr;
    if (type == MDL_JOURNEY_VIEW) return s_map.object14 != 0 ? &s_obj14 : nullptr;
    return nullptr;
}
// The call is recorded before the refusal is checked, so a refused attempt shows in the recorder
// as well.
int32_t __wrap_MAPDATA_CreateModelDemoMapObj(void)
{
    navi::fake::record("MAPDATA_CreateModelDemoMapObj");
    if (s_map.refuseObjects) return -1;
    s_map.object13 = 1;
    return 0;
}
int32_t __wrap_MAPDATA_CreateJourneyDemoMapObj(void)
{
    navi::fake::record("MAPDATA_CreateJourneyDemoMapObj");
    if (s_map.refuseObjects) return -1;
    s_map.object14 = 1;
    return 0;
}
// Clears the flag whether or not an object was there; a surplus destroy therefore shows only in
// the recorder.
void __wrap_MAPDATA_DestroyModelDemoMapObj(void)
{
    navi::fake::record("MAPDATA_DestroyModelDemoMapObj");
    s_map.object13 = 0;
}
void __wrap_MAPDATA_DestroyJourneyDmoMapObj(void)
{
    navi::fake::record("MAPDATA_DestroyJourneyDmoMapObj");
    s_map.object14 = 0;
}
void __wrap_MAPPUB_SetMapDemo(int32_t flag) { s_map.demoModes.push_back(flag); }
// Adds the level to 1000 so that a scale tells which level it came from: level 11 gives 1011.0.
float __wrap_MAPCTRL_GetLevelScale(int32_t level) { return 1000.0f + static_cast<float>(level); }
int32_t __wrap_MEK_GRA_ScaleMap(void *obj, float scale)
{
    (void)obj;
    s_map.scales.push_back(scale);
    return 0;
}
int32_t __wrap_MEK_GRA_PitchMap(void *obj, float degrees)
{
    (void)obj;
    s_map.pitches.push_back(degrees);
    return 0;
}
// Unlike the scale, pitch and move wraps, this one also records which object was turned.
int32_t __wrap_MEK_GRA_RotateMap(void *obj, float degrees)
{
    navi::fake::record("MEK_GRA_RotateMap", {navi::fake::argValue(obj)});
    s_map.rotations.push_back(degrees);
    return 0;
}
int32_t __wrap_MEK_GRA_MoveMap(void *obj, int32_t x, int32_t y)
{
    (void)obj;
    s_map.moves.emplace_back(x, y);
    return 0;
}
int32_t __wrap_MEK_MAP_SetParam(int32_t option, intptr_t value)
{
    s_map.options.emplace_back(option, value);
    return 0;
}
// The draw is noted before the result is returned, so a draw told to fail still appears in draws.
// Tests clear the list when they want only the later ones.
int32_t __wrap_GMAP_ShowMapView(void *view, tagGMAPVIEWTYPE type)
{
    (void)view;
    navi::fake::record("GMAP_ShowMapView", {navi::fake::arg(type)});
    s_map.draws.push_back(type);
    return s_map.drawResult;
}
// Succeeds with a null handle. That is enough here because the draw wrap ignores its view argument
// and goes by the type.
int32_t __wrap_VMMID_GetMapViewHandle(int32_t type, void **view)
{
    (void)type;
    if (view != nullptr) *view = nullptr;
    return 0;
}
// The callback is not kept, so no tick arrives by itself and a test calls GMDL_TimerProc by hand.
// The fixed id 7 is what the tests look for in the timer table and in destroyed.
int32_t __wrap_GPI_CreateTimer(int32_t periodMs, GPI_TIMERPROC callback)
{
    (void)callback;
    s_map.timers.push_back(periodMs);
    return 7;
}
void __wrap_GPI_DestroyTimer(int32_t id) { s_map.destroyed.push_back(id); }
// Copies the whole record first and then lets the real function run, so the test sees the bytes
// handed over while guidance still takes them in. The pointer must therefore lead to a full
// tagVMGUIDEROUTEINFO.
int32_t __wrap_GUD_LoadGuideRouteInfo(const void *info)
{
    const auto *b = static_cast<const uint8_t *>(info);
    s_map.summaries.emplace_back(b, b + sizeof(tagVMGUIDEROUTEINFO));
    return __real_GUD_LoadGuideRouteInfo(info);
}
}

namespace {

// Reads up to the terminating zero with no other bound, so the text must be terminated.
std::u16string textOf(const GCHAR *t)
{
    std::u16string s;
    for (int32_t i = 0; t[i] != 0; ++i) s.push_back(static_cast<char16_t>(t[i]));
    return s;
}

// Base fixture for the reader and model-demo tests. The demo module keeps its data in globals, so
// the fixture resets them before a test and the helpers write a file, feed it to a reader and
// fetch the result.
class MdlTest : public gt::GudTest {
protected:
    void SetUp() override
    {
        gt::GudTest::SetUp();
        s_map = MapView{};
        s_controls.clear();
        // Forgets the journeys and model groups an earlier test read; after this call a load finds
        // no data until a file is read again.
        MDL_InitVariable();
        g_bModelDemoStarted = 0;
        g_bModelDemoing = 0;
        // -1 marks "no timer", the same value GMDL_StopModelDemo leaves behind.
        g_stVMBLTimer[GTIMER_MODEL_DEMO] = -1;
        setParam(G_SYS_LANGUAGE, 0);
        // The process id in the name keeps test processes that run side by side out of each
        // other's files.
        dir_ = "/tmp/test_mdl_" + std::to_string(getpid());
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override
    {
        // Runs ahead of the base teardown, while what the base fixture set up is still in place.
        MDL_Cleanup();
        // The error_code overload reports a failed removal instead of throwing, so clean-up cannot
        // end the test run.
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
        gt::GudTest::TearDown();
    }
    // Writes the lines and returns the file's 16-bit path.
    std::vector<GCHAR> file(const std::string &name, const std::vector<std::u16string> &lines, bool bom = true)
    {
        const std::string p = dir_ + "/" + name;
        std::string error;
        EXPECT_TRUE(di::writeFile(p, di::encode(lines, bom), &error)) << error;
        // Widens the path byte by byte to 16-bit units, which is right for ASCII paths such as the
        // temporary folder's. The zero pushed next ends the string for the reader.
        std::vector<GCHAR> out(p.begin(), p.end());
        out.push_back(0);
        return out;
    }
    int32_t readJourneys(const std::vector<std::u16string> &lines, bool bom = true)
    {
        // The reset comes first so that the counts a test checks belong to this file alone and not
        // to one read before it.
        MDL_InitVariable();
        // The vector that file() returns lives until the end of this full expression, so data()
        // stays valid for the whole call.
        return MDL_GetDemoJourneyData(file("routedemo.ini", lines, bom).data());
    }
    int32_t readModels(const std::vector<std::u16string> &lines, bool bom = true)
    {
        MDL_InitVariable();
        return MDL_FillDemoModelInfo(file("modeldemo.ini", lines, bom).data());
    }
    tagGDEMOJOURNEYLIST journeys()
    {
        // The getter takes an int32_t pointer but fills this record, a count and a pointer to the
        // items. EXPECT is used because ASSERT contains a bare return, which does not compile in a
        // function that returns a value.
        tagGDEMOJOURNEYLIST list{};
        EXPECT_EQ(MDL_GetDemoJourneyList(reinterpret_cast<int32_t *>(&list)), 0);
        return list;
    }
    std::vector<tagGDEMOMODELGROUP> groups()
    {
        // Null and -1 are values a successful call should replace. If it does not, the check below
        // yields an empty vector instead of reading through a bad pointer.
        tagGDEMOMODELGROUP *array = nullptr;
        int32_t count = -1;
        EXPECT_EQ(MDL_GetDemoModelList(reinterpret_cast<int32_t *>(&array), &count), 0);
        if (array == nullptr || count < 0) return {};
        return std::vector<tagGDEMOMODELGROUP>(array, array + count);
    }
    std::string dir_;
};

// Base point for the test positions. Points decoded from a code are compared within 2 units of it,
// as the trip through the code need not be exact.
const int32_t kX = 11900000;
const int32_t kY = 57700000;
std::u16string code(int32_t dx = 0, int32_t dy = 0) { return di::codeOf(kX + dx, kY + dy); }

// Builds a journey with known settings, so a test can tell its zoom level 9, elevation 30, map
// mode 1 and rule 2 from the user's values.
di::Journey journey(const std::u16string &name, int32_t slots)
{
    di::Journey j;
    j.name = name;
    j.zoomLevel = 9;
    j.elevation = 30;
    j.mapMode = 1;
    j.rule = 2;
    // Slots 0, 1, ... with the last one as the destination.
    for (int32_t k = 0; k < slots; ++k) {
        // For three slots, P0 goes to slot 0 at the base point, P1 to slot 1 at +1000/+500 and P2
        // to slot 6 at +2000/+1000. The k > 0 test keeps a single point in slot 0 as the start.
        // The one-character name holds for k up to 9.
        j.slots[k == slots - 1 && k > 0 ? 6 : k] = {u"P" + std::u16string(1, u'0' + k), code(k * 1000, k * 500)};
    }
    return j;
}

// ---- Readers ------------------------------------------------------------------------------

TEST_F(MdlTest, NamesFollowTheLanguageWithTheFirstForMissingOnes)
{
    ASSERT_EQ(readJourneys(di::journeyLines({journey(u"甲::Alpha::丙", 2), journey(u"Solo", 2),
                                             journey(u"一::::三", 2), journey(u"x::y", 2)})),
              0);
    // Journey 2 has an empty middle part, so language 1 falls back to its first name while
    // language 2 still finds the third. Journey 3 has two parts, so language 2 falls back to "x".
    struct Case {
        int32_t journey;
        int32_t language;
        std::u16string name;
    } cases[] = {{0, 0, u"甲"}, {0, 1, u"Alpha"}, {0, 2, u"丙"}, {1, 0, u"Solo"}, {1, 1, u"Solo"}, {1, 2, u"Solo"},
                 {2, 1, u"一"},  {2, 2, u"三"},    {3, 2, u"x"}, {3, 1, u"y"}};
    for (const Case &c : cases) {
        GCHAR out[MDL_NAME_UNITS];
        ASSERT_EQ(MDL_GetDemoName(c.journey, c.language, out), 0);
        EXPECT_EQ(textOf(out), c.name) << c.journey << " " << c.language;
    }
    // The list takes the system language.
    setParam(G_SYS_LANGUAGE, 1);
    // The file was read under language 0, yet "Alpha" is expected now: the name is chosen when the
    // list is built, not when the file is read.
    const tagGDEMOJOURNEYLIST list = journeys();
    ASSERT_EQ(list.nCount, 4);
    EXPECT_EQ(textOf(list.pstItems[0].szName), u"Alpha");
    EXPECT_EQ(textOf(list.pstItems[1].szName), u"Solo");
    EXPECT_EQ(list.pstItems[2].nIndex, 2);
}

TEST_F(MdlTest, JourneyFileLineTable)
{
    // The two lengths on either side of the limit: 63 units is still accepted, 64 is refused.
    const std::u16string name63(63, u'n');
    const std::u16string name64(64, u'n');
    const std::u16string code14 = code();
    // The 15-unit case below appends one character to this code, so it tests the limit only if a
    // code has 14 units.
    ASSERT_EQ(code14.size(), 14u);
    struct Case {
        const char *what;
        std::vector<std::u16string> lines;
        int32_t result;
        int32_t count;
        // Journey 0's slots that hold a code, and its rule.
        std::vector<int32_t> slots;
        int32_t rule;
    };
    std::vector<std::u16string> many;
    // One header more than the 50 journeys the reader holds.
    for (int32_t k = 0; k < 51; ++k) many.push_back(u"[J" + di::u16(std::to_string(k)) + u"]");
    // The lines after a Start belong to slots 1 to 6 by position. In the second case "# comment"
    // and "[NotAJourney]" use up slots 1 and 2, so the header is not counted and Destination lands
    // on slot 6. In the third, Destination stands in slot 1's place, its key does not match, and
    // slot 6 stays empty.
    const Case cases[] = {
        {"start with two of six lines", {u"[A]", u"Options=scalelevel=3,elevation=4,mapmode=1,calcoption=2;",
                                          u"Start=s,sp=" + code14 + u";", u"Waypoint1=w,sp=" + code14 + u";",
                                          u"Waypoint2=v,sp=" + code14 + u";"},
         0, 1, {0, 1, 2}, 2},
        {"six lines whatever they hold", {u"[A]", u"Start=s,sp=" + code14 + u";", u"# comment", u"[NotAJourney]",
                                          u"Waypoint3=w,sp=" + code14 + u";", u"Waypoint4=", u"Waypoint5 w,sp=x;",
                                          u"Destination=d,sp=" + code14 + u";"},
         0, 1, {0, 3, 6}, 0},
        {"a slot's key must be its own", {u"[A]", u"Start=s,sp=" + code14 + u";", u"Destination=d,sp=" + code14 + u";"},
         0, 1, {0}, 0},
        {"lines before the first header", {u"Start=s,sp=" + code14 + u";",
                                           u"Options=scalelevel=3,elevation=4,mapmode=1,calcoption=4;",
                                           u"[A]"},
         0, 1, {}, 0},
        {"skipped lines", {u"#[Hidden]", u" [Hidden]", u"\t[Hidden]", u"[A]", u"# Start=s,sp=" + code14 + u";"},
         0, 1, {}, 0},
        {"63-unit name kept", {u"[" + name63 + u"]", u"Start=" + name63 + u",sp=" + code14 + u";"}, 0, 1, {0}, 0},
        {"64-unit header refused with its lines", {u"[A]", u"[" + name64 + u"]",
                                                   u"Options=scalelevel=3,elevation=4,mapmode=1,calcoption=3;",
                                                   u"Start=s,sp=" + code14 + u";"},
         0, 1, {}, 0},
        {"64-unit slot name refused",
         {u"[A]", u"Start=s,sp=" + code14 + u";", u"Waypoint1=" + name64 + u",sp=" + code14 + u";"},
         0, 1, {0}, 0},
        {"15-unit code refused", {u"[A]", u"Start=s,sp=" + code14 + u";", u"Waypoint1=w,sp=" + code14 + u"X;"},
         0, 1, {0}, 0},
        {"51st journey", many, MDL_ERR_TOO_MANY, 50, {}, 0},
    };
    for (const Case &c : cases) {
        // The byte-order mark must make no difference, so both forms of the file have to give the
        // same result.
        for (bool bom : {true, false}) {
            EXPECT_EQ(readJourneys(c.lines, bom), c.result) << c.what;
            tagGDEMOJOURNEYLIST list{};
            const int32_t listed = MDL_GetDemoJourneyList(reinterpret_cast<int32_t *>(&list));
            EXPECT_EQ(listed, 0) << c.what;
            // ASSERT, because the loop below reads item 0 and that is only there when the count is
            // right.
            ASSERT_EQ(list.nCount, c.count) << c.what;
            std::vector<int32_t> slots;
            for (int32_t k = 0; k < MDL_SLOTS; ++k) {
                // A slot without an accepted code has x = 0; the test points lie near x =
                // 11900000, so zero cannot be one of them.
                if (list.pstItems[0].astPos[k].x != 0) slots.push_back(k);
            }
            EXPECT_EQ(slots, c.slots) << c.what << " bom " << bom;
        }
    }
    // No area at the start (the scripted data layer has none).
    readJourneys(cases[0].lines);
    EXPECT_EQ(MDL_LoadDemoJourney(0), MDL_ERR_NO_DATA);
}

TEST_F(MdlTest, LineLimitAndByteOrder)
{
    // The units past 200 of an over-long line are dropped, never read as a line of their own.
    std::u16string longLine = u"#" + std::u16string(199, u'x') + u"[Ghost]";
    // "#" and 199 x fill exactly 200 units, so "[Ghost]" begins at the first unit past the limit.
    // Were the rest taken as a new line, the count below would be 3 instead of 2.
    ASSERT_EQ(readJourneys({u"[A]", longLine, u"[B]"}), 0);
    tagGDEMOJOURNEYLIST list = journeys();
    ASSERT_EQ(list.nCount, 2);
    EXPECT_EQ(textOf(list.pstItems[1].szName), u"B");
    // A header cut by the limit has lost its "]" and is far too long a name.
    ASSERT_EQ(readJourneys({u"[" + std::u16string(250, u'n') + u"]", u"[C]"}), 0);
    list = journeys();
    ASSERT_EQ(list.nCount, 1);
    EXPECT_EQ(textOf(list.pstItems[0].szName), u"C");

    // Big-endian with its mark reads the same.
    std::string be = di::encode({u"[甲]", u"Start=s,sp=" + code() + u";"}, true);
    // Swapping the two bytes of each unit turns the whole file round, its mark included, so the
    // reader has to go by the mark.
    for (size_t i = 0; i + 1 < be.size(); i += 2) std::swap(be[i], be[i + 1]);
    const std::string p = dir_ + "/be.ini";
    ASSERT_TRUE(di::writeFile(p, be, nullptr));
    std::vector<GCHAR> p16(p.begin(), p.end());
    p16.push_back(0);
    MDL_InitVariable();
    ASSERT_EQ(MDL_GetDemoJourneyData(p16.data()), 0);
    list = journeys();
    ASSERT_EQ(list.nCount, 1);
    EXPECT_EQ(textOf(list.pstItems[0].szName), u"甲");
    // Decoded with the encoder's own inverse: the point the code was made from.
    EXPECT_NEAR(list.pstItems[0].astPos[0].x, kX, 2);
    EXPECT_NEAR(list.pstItems[0].astPos[0].y, kY, 2);
}

TEST_F(MdlTest, JourneyFileErrorsComeOnceAndMissingFilesGiveThree)
{
    tagGDEMOJOURNEYLIST list{};
    // Nothing has been read at this point either, so this also shows that the null argument is
    // reported ahead of the missing data.
    EXPECT_EQ(MDL_GetDemoJourneyList(nullptr), MDL_ERR_ARG);
    std::vector<std::u16string> many;
    for (int32_t k = 0; k < 51; ++k) many.push_back(u"[J" + di::u16(std::to_string(k)) + u"]");
    MDL_InitVariable();
    const std::vector<GCHAR> p = file("routedemo.ini", many);
    ASSERT_EQ(MDL_GetDemoJourneyData(p.data()), MDL_ERR_TOO_MANY);
    // The overflow was reported by the read itself. The first 50 journeys stay usable and the list
    // call no longer returns the error.
    EXPECT_EQ(MDL_GetDemoJourneyList(reinterpret_cast<int32_t *>(&list)), 0);
    EXPECT_EQ(list.nCount, 50);
    // Journey 3 of a file of journeys 0-2.
    readJourneys(di::journeyLines({journey(u"a", 2), journey(u"b", 2), journey(u"c", 2)}));
    // Three journeys have indexes 0 to 2, so 3 is the first one outside.
    EXPECT_EQ(MDL_LoadDemoJourney(3), MDL_ERR_ARG);
    EXPECT_EQ(MDL_LoadDemoJourney(-1), MDL_ERR_ARG);
    // The single-line steps refuse indexes outside what was read.
    const std::u16string options = u"Options=scalelevel=3,elevation=4,mapmode=1,calcoption=2;";
    const std::u16string way = u"Waypoint2=w,sp=" + code() + u";";
    std::vector<GCHAR> o(options.begin(), options.end()), w(way.begin(), way.end());
    o.push_back(0);
    w.push_back(0);
    // The second argument is the journey, and 3 is again one past the last.
    EXPECT_EQ(MDL_FillOption(o.data(), 3), MDL_ERR_ARG);
    // Journey 2 exists, but slots run from 0 to 6, so 7 is refused.
    EXPECT_EQ(MDL_FillAllPoi(w.data(), 2, 7), MDL_ERR_ARG);
    EXPECT_EQ(MDL_FillAllPoi(w.data(), 2, 1), MDL_ERR_ARG);   // the line is not slot 1's
    // The same line is taken once the slot matches its Waypoint2 key, which shows that the refusal
    // above came from the slot and not from the text.
    EXPECT_EQ(MDL_FillAllPoi(w.data(), 2, 2), 0);
    EXPECT_EQ(MDL_Get3DDemoData(o.data(), 0), MDL_ERR_ARG);  // no groups read
    // Nothing read, an empty file, a file that is not there.
    MDL_InitVariable();
    EXPECT_EQ(MDL_LoadDemoJourney(0), MDL_ERR_NO_DATA);
    // A file that holds only a comment opens and reads, but ends up the same as having read
    // nothing.
    readJourneys({u"# nothing"});
    EXPECT_EQ(MDL_GetDemoJourneyList(reinterpret_cast<int32_t *>(&list)), MDL_ERR_NO_DATA);
    EXPECT_EQ(MDL_LoadDemoJourney(0), MDL_ERR_NO_DATA);
    MDL_InitVariable();
    const std::string missing = dir_ + "/none.ini";
    std::vector<GCHAR> m(missing.begin(), missing.end());
    m.push_back(0);
    EXPECT_EQ(MDL_GetDemoJourneyData(m.data()), MDL_ERR_NO_DATA);
    EXPECT_EQ(MDL_FillDemoModelInfo(m.data()), MDL_ERR_NO_DATA);
    // Through the resource folder (none configured here): the model file's
    // error once, then an empty list; no journeys stays 3.
    MDL_InitVariable();
    tagGDEMOMODELGROUP *array = nullptr;
    int32_t count = -1;
    EXPECT_EQ(MDL_GetDemoModelList(reinterpret_cast<int32_t *>(&array), &count), MDL_ERR_NO_DATA);
    EXPECT_EQ(MDL_GetDemoModelList(reinterpret_cast<int32_t *>(&array), &count), 0);
    // The count started at -1, so 0 shows that the second call really wrote it.
    EXPECT_EQ(count, 0);
    EXPECT_EQ(MDL_GetDemoJourneyList(reinterpret_cast<int32_t *>(&list)), MDL_ERR_NO_DATA);
    EXPECT_EQ(MDL_GetDemoJourneyList(reinterpret_cast<int32_t *>(&list)), MDL_ERR_NO_DATA);
}

TEST_F(MdlTest, ModelFileLineTable)
{
    auto model = [](const std::u16string &name, const std::u16string &c) {
        return di::Model{name, c, 12, 45, 300};
    };
    std::vector<di::Group> seven{{u"G", {}}};
    // Seven models in one group, one more than the six a group keeps. Each code is moved by k
    // units so that the points differ.
    for (int32_t k = 0; k < 7; ++k) seven[0].models.push_back(model(u"M" + di::u16(std::to_string(k)), code(k)));
    std::vector<di::Group> eleven;
    // Eleven groups of one model each, one more than the ten the reader keeps.
    for (int32_t g = 0; g < 11; ++g) eleven.push_back({u"G" + di::u16(std::to_string(g)), {model(u"m", code())}});
    struct Case {
        const char *what;
        std::vector<std::u16string> lines;
        // One entry per expected group, so {0} is a group without models and not an empty list.
        std::vector<int32_t> counts;   // models per group
    } cases[] = {
        {"sixth kept, seventh dropped", di::modelLines(seven), {6}},
        {"eleventh header ends the reading", di::modelLines(eleven), {1, 1, 1, 1, 1, 1, 1, 1, 1, 1}},
        {"model before the first header",
         {u"Name=m,sp=" + code() + u",scalelevel=1,elevation=2,radius=3;", u"[G]"},
         {0}},
        {"64-unit name and 15-unit code refused",
         {u"[G]", u"Name=" + std::u16string(64, u'n') + u",sp=" + code() + u",scalelevel=1,elevation=2,radius=3;",
          u"Name=m,sp=" + code() + u"Z,scalelevel=1,elevation=2,radius=3;",
          u"Name=" + std::u16string(63, u'n') + u",sp=" + code() + u",scalelevel=1,elevation=2,radius=3;"},
         {1}},
        {"a key missing", {u"[G]", u"Name=m,sp=" + code() + u",elevation=2,radius=3;"}, {0}},
        {"refused header takes its models with it",
         {u"[G]", u"[" + std::u16string(64, u'g') + u"]",
          u"Name=m,sp=" + code() + u",scalelevel=1,elevation=2,radius=3;"},
         {0}},
    };
    for (const Case &c : cases) {
        for (bool bom : {true, false}) {
            // Too many groups or models are dropped without an error, unlike the 51st journey,
            // which makes its reader return MDL_ERR_TOO_MANY.
            EXPECT_EQ(readModels(c.lines, bom), 0) << c.what;
            std::vector<int32_t> counts;
            for (const tagGDEMOMODELGROUP &g : groups()) counts.push_back(g.nCount);
            EXPECT_EQ(counts, c.counts) << c.what << " bom " << bom;
        }
    }
    // Fields of a model and names by language.
    readModels(di::modelLines({{u"组::Group::組", {{u"港::Port", code(), 12, 45, 300}}}}));
    setParam(G_SYS_LANGUAGE, 2);
    std::vector<tagGDEMOMODELGROUP> g = groups();
    ASSERT_EQ(g.size(), 1u);
    EXPECT_EQ(textOf(g[0].szName), u"組");
    // "港::Port" has no third part, so language 2 falls back to the first name, while the group
    // above has one and uses it.
    EXPECT_EQ(textOf(g[0].pstModels[0].szName), u"港");
    // A model keeps its code as text, whereas a journey's points are already decoded into
    // coordinates.
    EXPECT_EQ(textOf(g[0].pstModels[0].szCode), code());
    EXPECT_EQ(g[0].pstModels[0].nZoomLevel, 12);
    EXPECT_EQ(g[0].pstModels[0].nElevation, 45);
    EXPECT_EQ(g[0].pstModels[0].nRadius, 300);
    int32_t count = 0;
    EXPECT_EQ(MDL_GetDemoModelList(nullptr, &count), MDL_ERR_ARG);
}

#ifdef NAVI_DEMO_RES
// The files the build writes into the default data set read back: three
// journeys across the sample city (the second with a way point), one group
// of three models, every point inside the city.
TEST_F(MdlTest, DataSetFilesReadBack)
{
    const std::string res = NAVI_DEMO_RES;
    std::vector<GCHAR> r(res.begin(), res.end());
    // The file name is joined on with no separator, so NAVI_DEMO_RES has to end with one. The
    // closing 0 terminates the path.
    r.insert(r.end(), {'r', 'o', 'u', 't', 'e', 'd', 'e', 'm', 'o', '.', 'i', 'n', 'i', 0});
    ASSERT_EQ(MDL_GetDemoJourneyData(r.data()), 0);
    const tagGDEMOJOURNEYLIST list = journeys();
    ASSERT_EQ(list.nCount, 3);
    const tagGRECT city = {11860000, 57750000, 11975000, 57648000};
    auto inCity = [&](const tagGCOORD &p) {
        // y grows towards the top, so top holds the larger number, 57750000 against 57648000 at
        // the bottom.
        return p.x >= city.left && p.x <= city.right && p.y >= city.bottom && p.y <= city.top;
    };
    const std::vector<std::vector<int32_t>> slots = {{0, 6}, {0, 1, 6}, {0, 6}};
    for (int32_t j = 0; j < 3; ++j) {
        std::vector<int32_t> used;
        for (int32_t k = 0; k < MDL_SLOTS; ++k) {
            const tagGCOORD &p = list.pstItems[j].astPos[k];
            // An unused slot is zero in both coordinates; it is skipped here so that the city
            // check sees only real points.
            if (p.x == 0 && p.y == 0) continue;
            used.push_back(k);
            EXPECT_TRUE(inCity(p)) << j << " " << k;
        }
        EXPECT_EQ(used, slots[static_cast<size_t>(j)]) << j;
        EXPECT_NE(list.pstItems[j].szName[0], 0);
    }
    std::vector<GCHAR> m(res.begin(), res.end());
    m.insert(m.end(), {'m', 'o', 'd', 'e', 'l', 'd', 'e', 'm', 'o', '.', 'i', 'n', 'i', 0});
    ASSERT_EQ(MDL_FillDemoModelInfo(m.data()), 0);
    const std::vector<tagGDEMOMODELGROUP> g = groups();
    ASSERT_EQ(g.size(), 1u);
    ASSERT_EQ(g[0].nCount, 3);
    for (int32_t k = 0; k < 3; ++k) {
        tagGCOORD p{};
        int32_t x = 0, y = 0;
        // The list gives a model's position as its code, so it has to be decoded before it can be
        // compared with the city.
        ASSERT_EQ(MEK_MATH_SP2Geo(g[0].pstModels[k].szCode, &x, &y), 0);
        p = {x, y};
        EXPECT_TRUE(inCity(p)) << k;
    }
}
#endif

// ---- Model demo ---------------------------------------------------------------------------

tagGDEMOMODEL demoModel()
{
    // Zeroed first, which leaves the code terminated after its 14 units and the name empty.
    tagGDEMOMODEL m{};
    const std::u16string c = code();
    for (size_t i = 0; i < c.size(); ++i) m.szCode[i] = c[i];
    m.nZoomLevel = 11;
    m.nElevation = 40;
    return m;
}

TEST_F(MdlTest, ModelDemoTurnsTwoDegreesATickAndNeverShowsZero)
{
    tagGDEMOMODEL m = demoModel();
    EXPECT_EQ(MDL_StartModelDemo(nullptr), MDL_FAIL);
    EXPECT_EQ(MDL_StartModelDemo(&m), MDL_ERR_NO_DATA);   // no area there
    gt::kernel().adminCode = 370203;
    s_map.refuseObjects = true;
    EXPECT_EQ(MDL_StartModelDemo(&m), MDL_FAIL);
    s_map.refuseObjects = false;
    // Drops what the refused start may have set. The scales and pitches are not cleared, so the
    // single entries expected below also show that the failed starts never got as far as the map
    // set-up.
    s_map.options.clear();
    ASSERT_EQ(MDL_StartModelDemo(&m), 0);
    EXPECT_EQ(s_map.options, (std::vector<std::pair<int32_t, intptr_t>>{{12, 1}}));
    EXPECT_EQ(s_map.scales, std::vector<float>{1011.0f});
    EXPECT_EQ(s_map.pitches, std::vector<float>{40.0f});
    ASSERT_EQ(s_map.moves.size(), 1u);
    EXPECT_NEAR(s_map.moves[0].first, kX, 2);
    EXPECT_NEAR(s_map.moves[0].second, kY, 2);
    EXPECT_EQ(s_map.demoModes, std::vector<int32_t>{1});
    EXPECT_EQ(g_pstViewData->eViewMode, GMAP_VIEWMODE_3D);
    EXPECT_EQ(g_pstViewData->lScaleLevel, 11);
    // Real positioning input is switched off while a demo runs and must be on again after the
    // stop.
    EXPECT_EQ(g_pstLocCarStep->bRealInput, 0);
    for (int32_t k = 0; k < 400; ++k) ASSERT_EQ(MDL_ModelDemoing(), 0);
    ASSERT_EQ(s_map.rotations.size(), 400u);
    for (size_t k = 0; k < s_map.rotations.size(); ++k) {
        // Tick 0 shows 2, tick 178 shows 358 and tick 179 starts again at 2, so a full round takes
        // 179 ticks. These whole numbers are exact in a float, which is why a plain equality check
        // is enough.
        const float expected = static_cast<float>((k % 179) * 2 + 2);   // 2, 4, ... 358, 2, ...
        ASSERT_EQ(s_map.rotations[k], expected) << k;
        ASSERT_NE(s_map.rotations[k], 0.0f);
    }
    EXPECT_EQ(MDL_StopModelDemo(), 0);
    EXPECT_EQ(s_map.options.back(), (std::pair<int32_t, intptr_t>{12, 0}));
    EXPECT_EQ(s_map.object13, 0);
    EXPECT_EQ(s_map.demoModes.back(), 0);
    EXPECT_EQ(g_pstLocCarStep->bRealInput, 1);
    EXPECT_EQ(MDL_ModelDemoing(), MDL_FAIL);   // nothing turns after the stop
}

TEST_F(MdlTest, BusinessLayerModelDemoCodesAndTimer)
{
    tagGDEMOMODEL m = demoModel();
    gt::kernel().adminCode = 370203;
    EXPECT_EQ(GMDL_PauseModelDemo(), MDL_ERR_NOTHING);
    EXPECT_EQ(GMDL_ContinueModelDemo(), MDL_ERR_NOTHING);
    EXPECT_EQ(GMDL_StopModelDemo(), MDL_ERR_NOTHING);
    // A failed draw leaves nothing running.
    s_map.drawResult = 9;
    // The draw's own code reaches the caller unchanged. The checks below show that no timer was
    // made and that the map object was released again.
    EXPECT_EQ(GMDL_StartModelDemo(&m), 9);
    EXPECT_EQ(g_bModelDemoStarted, 0);
    EXPECT_TRUE(s_map.timers.empty());
    EXPECT_EQ(s_map.object13, 0);
    s_map.drawResult = 0;
    s_map.draws.clear();
    ASSERT_EQ(GMDL_StartModelDemo(&m), 0);
    EXPECT_EQ(s_map.draws, std::vector<int32_t>{MDL_MODEL_VIEW});
    // At 250 ms a tick and two degrees a step, the model turns 8 degrees a second.
    EXPECT_EQ(s_map.timers, std::vector<int32_t>{250});
    EXPECT_EQ(g_stVMBLTimer[GTIMER_MODEL_DEMO], 7);
    EXPECT_EQ(GMDL_StartModelDemo(&m), MDL_ERR_STARTED);
    // A tick: the host's control callback around one step, then the view drawn.
    tagGBLMAPSTATE state{};
    state.pfnControlMap = controlMap;
    tagGBLMAPSTATE *saved = g_pstBLMapState;
    // The tick finds the control callback through this global, so it points at a local state for
    // the length of the test.
    g_pstBLMapState = &state;
    s_map.draws.clear();
    GMDL_TimerProc(0);
    EXPECT_EQ(s_controls, (std::vector<int32_t>{0, 1}));
    EXPECT_EQ(s_map.rotations, std::vector<float>{2.0f});
    EXPECT_EQ(s_map.draws, std::vector<int32_t>{MDL_MODEL_VIEW});
    ASSERT_EQ(GMDL_PauseModelDemo(), 0);
    GMDL_TimerProc(0);
    // The paused tick adds no rotation; the one entry is from the tick before the pause.
    EXPECT_EQ(s_map.rotations.size(), 1u);
    ASSERT_EQ(GMDL_ContinueModelDemo(), 0);
    GMDL_TimerProc(0);
    // The turning goes on from where it was paused, with 4, and does not begin again at 2.
    EXPECT_EQ(s_map.rotations, (std::vector<float>{2.0f, 4.0f}));
    // Has to be put back before state goes out of scope, or the global would point at a dead
    // local.
    g_pstBLMapState = saved;
    s_map.draws.clear();
    ASSERT_EQ(GMDL_StopModelDemo(), 0);
    EXPECT_EQ(s_map.destroyed, std::vector<int32_t>{7});
    EXPECT_EQ(g_stVMBLTimer[GTIMER_MODEL_DEMO], -1);
    // The stop returns the screen to the main view with one draw of its own.
    EXPECT_EQ(s_map.draws, std::vector<int32_t>{GMAPVIEW_TYPE_MAIN});
    EXPECT_EQ(g_bModelDemoStarted, 0);
    EXPECT_EQ(g_bModelDemoing, 0);
    EXPECT_EQ(GMDL_StopModelDemo(), MDL_ERR_NOTHING);
}

// ---- Journey demo -------------------------------------------------------------------------

class MdlJourneyTest : public MdlTest {
protected:
    void SetUp() override
    {
        MdlTest::SetUp();
        // A load looks up the area at the start point and gives MDL_ERR_NO_DATA when there is
        // none, so a code must be set for it to go on.
        gt::kernel().adminCode = 370203;
        // The road the points bind to; without it a load ends in MDL_FAIL.
        gt::kernel().bindMode[0] = {gt::boundRoad(501, "Road", kX, kY)};
        // The user's journey: start and destination.
        tagGPOI a{};
        a.stCoord = {kX - 5000, kY - 5000};
        a.szName[0] = 'U';
        tagGPOI b = a;
        b.stCoord = {kX + 5000, kY + 3000};
        ASSERT_EQ(JNY_AddJourneyPoint(0, &a, 0), 0);
        ASSERT_EQ(JNY_AddJourneyPoint(6, &b, 0), 0);
        // Taken after both points are added, so it holds the rows as the journey code stored them,
        // the empty ones included.
        std::memcpy(userJourney_, g_pstJourney->astJourney, sizeof(userJourney_));
        // The user's car.
        tagVMCARLOC &car = g_pstLocCarStep->stPlaced;
        // Cleared before the fields are set, so nothing left from an earlier test gets into the
        // copy kept for comparison.
        car = tagVMCARLOC{};
        car.bValid = 1;
        car.x = kX - 100;
        car.y = kY + 100;
        car.lLevel = 3;
        car.fHeading = 30.0f;
        car.fSpeed = 42.0f;
        car.ucRoadClass = 4;
        userCar_ = car;
        // Differs from the demo journeys' rule 2, so both the change at the load and the return at
        // the stop can be seen.
        setParam(G_ROUTE_RULE, 1);
        const std::vector<di::Journey> js = {journey(u"甲::A", 3), journey(u"乙::B", 2), journey(u"丙::C", 2)};
        ASSERT_EQ(readJourneys(di::journeyLines(js)), 0);
    }
    // Reads the rule from the configuration; -1 remains if the parameter cannot be read, and that
    // matches neither the user's rule nor the demo's.
    int32_t rule()
    {
        int32_t r = -1;
        CFG_GetParam(G_ROUTE_RULE, &r);
        return r;
    }
    tagGPOI userJourney_[JNY_ROWS];
    tagVMCARLOC userCar_;
};

TEST_F(MdlJourneyTest, LoadSetsTheDemoAndStopGivesEverythingBack)
{
    gt::kernel().guided = gt::routeHandle(1);
    // A recognisable value that should turn up in the destination row of the saved route summary.
    gt::kernel().destinationRule = 3;
    // Guidance reports a route: its summary is saved.
    int32_t hasRoute = 0;
    ASSERT_EQ(CFG_GetParam(G_GUIDE_HAS_ROUTE, &hasRoute), 0);
    ASSERT_EQ(hasRoute, 1);
    g_pstViewData->eCurViewType = 0;
    ASSERT_EQ(MDL_LoadDemoJourney(0), 0);
    // The demo's three points in rows 0, 1 and 6, named in the current language.
    const tagGPOI *rows = g_pstJourney->astJourney;
    EXPECT_NEAR(rows[0].stCoord.x, kX, 2);
    EXPECT_NEAR(rows[1].stCoord.x, kX + 1000, 2);
    // Row 6 is P2, the last of the three points, and its y offset is 2 * 500 = 1000.
    EXPECT_NEAR(rows[6].stCoord.y, kY + 1000, 2);
    EXPECT_EQ(textOf(rows[0].szName), u"P0");
    EXPECT_EQ(g_pstViewData->eCurViewType, MDL_JOURNEY_VIEW);
    EXPECT_EQ(g_pstViewData->lScaleLevel, 9);
    EXPECT_EQ(g_pstViewData->eViewMode, 1);
    EXPECT_EQ(s_map.pitches, std::vector<float>{30.0f});
    // Heading 30 degrees (counter-clockwise from east) is 60 degrees of map rotation.
    ASSERT_EQ(s_map.rotations.size(), 1u);
    // 90 - 30 = 60, where 30 is the heading SetUp gave the user's car. The car itself reads 0 by
    // now, so the rotation does not come from the cleared value.
    EXPECT_FLOAT_EQ(s_map.rotations[0], 60.0f);
    EXPECT_EQ(rule(), 2);
    EXPECT_EQ(s_map.demoModes, std::vector<int32_t>{2});
    // The car: the start alone.
    const tagVMCARLOC &car = g_pstLocCarStep->stPlaced;
    EXPECT_EQ(car.bValid, 0);
    EXPECT_NEAR(car.x, kX, 2);
    EXPECT_EQ(car.fHeading, 0.0f);
    EXPECT_EQ(car.ucRoadClass, 0);
    EXPECT_EQ(g_pstLocCarStep->bRealInput, 0);

    // A second load keeps what the first saved.
    ASSERT_EQ(MDL_LoadDemoJourney(1), 0);

    // One stop undoes both loads. Had the second load saved again, the rows given back here would
    // be those of the first demo journey.
    ASSERT_EQ(MDL_StopRouteDemo(), 0);
    EXPECT_EQ(std::memcmp(g_pstJourney->astJourney, userJourney_, sizeof(userJourney_)), 0);
    EXPECT_EQ(std::memcmp(&g_pstLocCarStep->stPlaced, &userCar_, sizeof(userCar_)), 0);
    // SetUp fills only stPlaced, so the stop has to bring the user's position and heading into
    // stPlaced3D as well.
    EXPECT_EQ(g_pstLocCarStep->stPlaced3D.x, userCar_.x);
    EXPECT_EQ(g_pstLocCarStep->stPlaced3D.y, userCar_.y);
    EXPECT_EQ(g_pstLocCarStep->stPlaced3D.fHeading, userCar_.fHeading);
    EXPECT_EQ(rule(), 1);
    EXPECT_EQ(g_pstViewData->eCurViewType, 0);
    EXPECT_EQ(s_map.object14, 0);
    EXPECT_EQ(s_map.demoModes.back(), 0);
    EXPECT_EQ(g_pstLocCarStep->bRealInput, 1);
    // The summary handed back is the one the kernel gave at the load.
    tagVMGUIDEROUTEINFO expected{};
    // Everything but this rule is zero, and the comparison below covers the whole record, so a
    // stray byte in the summary would show.
    expected.astPoint[JNY_ROW_DEST].nRule = 3;
    ASSERT_EQ(s_map.summaries.size(), 1u);
    EXPECT_EQ(std::memcmp(s_map.summaries[0].data(), &expected, sizeof(expected)), 0);
    // The first stop used up what was saved, so a second one has nothing to give back.
    EXPECT_EQ(MDL_StopRouteDemo(), MDL_ERR_NOTHING);
}

TEST_F(MdlJourneyTest, WithoutARouteTheJourneyIsBoundAgain)
{
    ASSERT_EQ(MDL_LoadDemoJourney(2), 0);
    ASSERT_EQ(MDL_StopRouteDemo(), 0);
    // No route was guided at the load, so there is no summary to hand back and the journey has to
    // be bound afresh.
    EXPECT_TRUE(s_map.summaries.empty());
    EXPECT_EQ(std::memcmp(g_pstJourney->astJourney, userJourney_, sizeof(userJourney_)), 0);
    // Rows 0 and 6 have their links again, the others none.
    EXPECT_EQ(g_pstJourney->astBinding[0].stPoint.nCandCount, 1);
    EXPECT_EQ(g_pstJourney->astBinding[6].stPoint.nCandCount, 1);
    EXPECT_EQ(g_pstJourney->astBinding[1].stPoint.nCandCount, 0);
}

TEST_F(MdlJourneyTest, FailedLoadsLeaveTheUsersJourney)
{
    // Each row breaks one condition of the load and leaves the other two in order, so its result
    // can be traced to that one.
    struct Case {
        const char *what;
        bool noRoads;
        bool noObject;
        bool noArea;
        int32_t result;
    } cases[] = {
        {"a point that binds to no road", true, false, false, MDL_FAIL},
        {"no journey-demo map object", false, true, false, MDL_FAIL},
        {"no map data at the start", false, false, true, MDL_ERR_NO_DATA},
    };
    for (const Case &c : cases) {
        // Emptied and filled again in every round, so the missing road of the first case does not
        // carry over to the next.
        gt::kernel().bindMode[0].clear();
        if (!c.noRoads) gt::kernel().bindMode[0] = {gt::boundRoad(501, "Road", kX, kY)};
        s_map.refuseObjects = c.noObject;
        gt::kernel().adminCode = c.noArea ? 0 : 370203;
        // Cleared so that the check at the end of the round speaks for this load alone.
        s_map.demoModes.clear();
        EXPECT_EQ(MDL_LoadDemoJourney(0), c.result) << c.what;
        EXPECT_EQ(std::memcmp(g_pstJourney->astJourney, userJourney_, sizeof(userJourney_)), 0) << c.what;
        EXPECT_EQ(std::memcmp(&g_pstLocCarStep->stPlaced, &userCar_, sizeof(userCar_)), 0) << c.what;
        EXPECT_EQ(g_pstLocCarStep->bRealInput, 1) << c.what;
        EXPECT_EQ(rule(), 1) << c.what;
        EXPECT_TRUE(s_map.demoModes.empty()) << c.what;
        // A failed load must not leave saved data behind, or a later stop would restore from it.
        // SetUp does not run between the cases, so each one also relies on the user's state having
        // survived the one before.
        EXPECT_EQ(MDL_StopRouteDemo(), MDL_ERR_NOTHING) << c.what;
    }
}

}  // namespace
