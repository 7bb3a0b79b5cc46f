// The kernel facade's own bodies and the starts of the data-layer and
// user-data facades: module start and stop orders by option bits, the
// data-base layer as the only start that can fail, the city-data notices,
// coordinate conversions and the calls that do more than pass arguments on.
// The engine modules run as recording fakes.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "Engine/frame/kernel/layer.h"
#include "Engine/frame/kernel/mek.h"
#include "Engine/frame/kernel/mis.h"
#include "tests/fakes/fake_recorder.h"

namespace navi::test {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// Renders the call log as name(argument, ...) strings in call order, so that one list comparison
// checks target, arguments and sequence together. Tests that care only about the sequence use
// fake::callNames() instead.
std::vector<std::string> callTexts()
{
    std::vector<std::string> texts;
    for (const fake::Call &c : fake::calls()) texts.push_back(c.text());
    return texts;
}

// How the generated fakes log a pointer argument.
std::string addr(const void *p) { return fake::argValue(p); }

// A pointer argument of a logged call, for hooks that act as the module would.
template <typename T>
T *pointerArg(const fake::Call &call, size_t index)
{
    // The log keeps pointers as text, so the address is parsed back from hexadecimal. A null
    // pointer is logged as "null", which stoull rejects with an exception, and at() throws for a
    // missing argument; a hook therefore fails loudly instead of writing through a bad address.
    return reinterpret_cast<T *>(static_cast<uintptr_t>(std::stoull(call.args.at(index), nullptr, 16)));
}

// Gives each test an empty call log and leaves no user-data block behind. The block hangs on the
// global g_stMISParams, which outlives a test, so without this a test that expects a null pointer
// could fail because of the one before it.
class KernelTest : public ::testing::Test {
protected:
    void SetUp() override { fake::reset(); }
    void TearDown() override
    {
        // A test that started the user-data facade without stopping it.
        if (g_stMISParams != nullptr) {
            // Runs before the reset below, so that the calls this stop makes do not stay in the
            // log.
            mis_Uninit();
        }
        fake::reset();
    }

    // Zero-filled because the tests compare only its address, as the fakes log it, and not its
    // contents.
    tagGINITPATHS paths_{};
};

// ---- Start and stop -----------------------------------------------------------

TEST_F(KernelTest, StartsModulesByBitAndStopsWhatTheStoredWordStarted)
{
    // The order is part of the contract: the data-base layer comes first, the three data layers
    // follow the simulation, and the three user-data modules come last. The shorter start lists
    // below keep this same relative order.
    const std::vector<std::string> allStart = {
        "dbl_Init",  "pub_Init", "map_Init", "poi_Init", "rou_Init",  "guide_Init", "udm_Init",
        "safe_Init", "traf_Init", "sim_Init", "mcc_Init", "ugc_Init", "tour_Init",  "Fav_Init",
        "Avoid_InitAvoidInfo", "Track_Init"};
    // This is not the start order reversed: simulation and guidance stop first, the data layers
    // and user data stop in the order they started, and the data-base layer goes last. The avoid
    // areas have a start above but no stop here.
    const std::vector<std::string> allStop = {
        "sim_Uninit", "guide_Uninit", "mcc_Uninit", "ugc_Uninit",  "tour_Uninit", "map_Uninit", "Fav_Quit",
        "Track_UnInit", "poi_Uninit", "loc_UnInit", "rou_UnInit", "safe_Uninit", "traf_UnInit", "udm_Uninit",
        "pub_Uninit", "dbl_Uninit"};
    // One option word with the module calls expected from MEK_Init and then from MEK_Uninit, both
    // in order.
    struct Case {
        uint32_t flags;
        std::vector<std::string> start;
        std::vector<std::string> stop;
    };
    // The last two cases divide the bits between them, so a module tied to the wrong bit turns up
    // in the wrong list. GFUNC_UGC is in neither of them; its module runs only in the two cases
    // with nearly all bits set.
    const std::vector<Case> cases = {
        {0xFFFFFFFF, allStart, allStop},
        // Without online map data the same modules run: only the data-base
        // layer reads that bit.
        {0xFFFEFFFF, allStart, allStop},
        // Nothing requested: the always-started modules, and positioning is
        // stopped although the kernel never started it.
        {0, {"dbl_Init", "pub_Init", "udm_Init", "sim_Init"},
         {"sim_Uninit", "loc_UnInit", "udm_Uninit", "pub_Uninit", "dbl_Uninit"}},
        {GFUNC_MAP | GFUNC_GUIDE | GFUNC_USERDATA,
         {"dbl_Init", "pub_Init", "map_Init", "guide_Init", "udm_Init", "sim_Init", "Fav_Init", "Avoid_InitAvoidInfo",
          "Track_Init"},
         {"sim_Uninit", "guide_Uninit", "map_Uninit", "Fav_Quit", "Track_UnInit", "loc_UnInit", "udm_Uninit",
          "pub_Uninit", "dbl_Uninit"}},
        {GFUNC_POI | GFUNC_ROUTE | GFUNC_SAFETY | GFUNC_TRAFFIC | GFUNC_MCC | GFUNC_TRAVEL,
         {"dbl_Init", "pub_Init", "poi_Init", "rou_Init", "udm_Init", "safe_Init", "traf_Init", "sim_Init", "mcc_Init",
          "tour_Init"},
         {"sim_Uninit", "mcc_Uninit", "tour_Uninit", "poi_Uninit", "loc_UnInit", "rou_UnInit", "safe_Uninit",
          "traf_UnInit", "udm_Uninit", "pub_Uninit", "dbl_Uninit"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << std::hex << c.flags);
        // Each pass starts with an empty log, since the previous case has left its stop calls
        // there.
        fake::reset();
        EXPECT_EQ(MEK_Init(c.flags, &paths_), 0);
        EXPECT_THAT(fake::callNames(), ElementsAreArray(c.start));
        // The shared user-data block exists after the start only if GFUNC_USERDATA was requested;
        // for the word 0 the pointer must still be null.
        EXPECT_EQ(g_stMISParams != nullptr, (c.flags & GFUNC_USERDATA) != 0);

        // Clears the start calls, so that the list below holds the stop alone. MEK_Uninit takes no
        // argument, so its choice of modules has to come from the word MEK_Init stored.
        fake::reset();
        EXPECT_EQ(MEK_Uninit(), 0);
        EXPECT_THAT(fake::callNames(), ElementsAreArray(c.stop));
        EXPECT_EQ(g_stMISParams, nullptr);
    }
}

// Complements the order test above, which looks at names only: here the argument texts show that
// the same word and the same path pointer reach the modules, not a masked word or a copied block.
TEST_F(KernelTest, HandsTheOptionWordAndThePathBlockDownUnchanged)
{
    const uint32_t flags = 0xFFFEFFFF;
    // The word is logged as an unsigned decimal, 4294901759 for 0xFFFEFFFF. Logged as a signed
    // value it would read -65537 and the comparison would fail.
    const std::string word = std::to_string(flags);
    const std::string block = addr(&paths_);
    ASSERT_EQ(MEK_Init(flags, &paths_), 0);
    // Only the first position is checked by place; the guidance and data-module calls may stand
    // anywhere, because their order is fixed by the test above.
    const std::vector<std::string> texts = callTexts();
    EXPECT_EQ(texts.front(), "dbl_Init(" + word + ", " + block + ")");
    EXPECT_THAT(texts, ::testing::Contains("guide_Init(" + block + ")"));
    EXPECT_THAT(texts, ::testing::Contains("udm_Init(" + word + ", " + block + ")"));

    // Resetting the fakes does not touch the kernel's stored option word, which the stop now has
    // to hand to the data module and the data-base layer.
    fake::reset();
    MEK_Uninit();
    EXPECT_THAT(callTexts(), ::testing::Contains("udm_Uninit(" + word + ")"));
    EXPECT_EQ(callTexts().back(), "dbl_Uninit(" + word + ")");
}

// Only the data-base layer can stop the start: its error comes back unchanged
// and no other module starts; the word stays stored for the stop.
TEST_F(KernelTest, DataBaseLayerFailureStartsNothingElse)
{
    // Positive and negative codes are mixed to show that the kernel neither maps them to one
    // common error nor tests for a single sign: 7 has to come back as 7 and -1 as -1.
    for (const int32_t code : {3, 7, -1, GD_ERR_FAILED}) {
        SCOPED_TRACE(code);
        fake::reset();
        fake::setResult("dbl_Init", code);
        EXPECT_EQ(MEK_Init(GFUNC_GUIDE | GFUNC_USERDATA, &paths_), code);
        EXPECT_THAT(fake::callNames(), ElementsAre("dbl_Init"));
        EXPECT_EQ(g_stMISParams, nullptr);
    }
    fake::reset();
    // The stored word still holds the guidance and user-data bits, so both are stopped although
    // neither was started. The user-data stop runs here with a null block.
    MEK_Uninit();
    EXPECT_EQ(fake::callCount("guide_Uninit"), 1);
    EXPECT_EQ(fake::callCount("Track_UnInit"), 1);
}

// dbl_Init is left out of the list because its failure would end the start. With the data layers
// and two of the user-data modules failing, layer_Init and mis_Init report errors of their own,
// and MEK_Init still has to return 0.
TEST_F(KernelTest, FailingModuleStartsDoNotStopTheStart)
{
    for (const char *start : {"pub_Init", "map_Init", "poi_Init", "rou_Init", "guide_Init", "udm_Init", "safe_Init",
                              "traf_Init", "sim_Init", "mcc_Init", "ugc_Init", "tour_Init", "Fav_Init", "Track_Init"}) {
        fake::setResult(start, GD_ERR_FAILED);
    }
    EXPECT_EQ(MEK_Init(0xFFFFFFFF, &paths_), 0);
    // The count equals the length of the full start list: the fourteen modules that fail here,
    // plus dbl_Init and Avoid_InitAvoidInfo.
    EXPECT_EQ(fake::callNames().size(), 16u);
    MEK_Uninit();
}

// ---- City data ---------------------------------------------------------------------

TEST_F(KernelTest, CityNoticesReachEveryModuleInOrder)
{
    const tagGADMINCODE city{156, 110100};
    const std::string c = addr(&city);
    // The fakes only log this address, so the value does not change in this test. The pointer goes
    // to traffic and map in the prepare notice, but to map alone in the delete notice.
    int32_t redraw = -1;
    const std::string r = addr(&redraw);
    struct Case {
        const char *name;
        std::function<int32_t()> call;
        std::vector<std::string> expected;
    };
    // The three sequences differ and cannot be derived from one another: map comes last when
    // preparing, but directly after mcc when finishing or deleting. The avoid areas are told only
    // of the finished update, and several modules receive fewer arguments than the kernel was
    // given.
    const std::vector<Case> cases = {
        {"prepare", [&] { return MEK_DAT_PrepareUpdateCityDB(&city, 6, &redraw); },
         {"dbl_PrepareUpdateCityDB(" + c + ", 6)", "poi_PrepareUpdateCityDB(" + c + ", 6)",
          "tour_PrepareUpdateCityDB(" + c + ")", "mcc_PrepareUpdateCityDB()", "safe_PrepareUpdateCityDB(" + c + ")",
          "guide_PrepareUpdateCityDB(" + c + ")", "traf_PrepareUpdateCityDB(" + c + ", 6, " + r + ")",
          "map_PrepareUpdateCityDB(" + c + ", 6, " + r + ")"}},
        {"finished", [&] { return MEK_DAT_UpdateCityDBFinished(&city, 6); },
         {"dbl_UpdateCityDBFinished(" + c + ", 6)", "poi_UpdateCityDBFinished(" + c + ", 6)",
          "tour_UpdateCityDBFinished()", "mcc_UpdateCityDBFinished()", "map_UpdateCityDBFinished()",
          "safe_UpdateCityDBFinished()", "traf_UpdateCityDBFinished(" + c + ")",
          "Avoid_UpdateCityDBFinished(" + c + ")", "guide_UpdateCityDBFinished()"}},
        {"delete", [&] { return MEK_DAT_DeleteCityDB(&city, 6, &redraw); },
         {"dbl_DeleteCityDB(" + c + ", 6)", "poi_DeleteCityDB(" + c + ", 6)", "tour_DeleteCityDB(" + c + ")",
          "mcc_DeleteCityDB()", "map_DeleteCityDB(" + c + ", 6, " + r + ")", "safe_DeleteCityDB(" + c + ")",
          "traf_DeleteCityDB(" + c + ")", "guide_DeleteCityDB(" + c + ")"}},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        fake::reset();
        // The modules' results are not looked at.
        for (const std::string &text : k.expected) {
            // The text up to the bracket is the fake's name, so "mcc_DeleteCityDB()" yields
            // mcc_DeleteCityDB. Every module on the list fails, yet the notice must go on to the
            // next one and return 0.
            fake::setResult(text.substr(0, text.find('(')), GD_ERR_FAILED);
        }
        EXPECT_EQ(k.call(), 0);
        EXPECT_THAT(callTexts(), ElementsAreArray(k.expected));
    }
}

// The map module decides the redraw flag; it reaches the caller's variable.
TEST_F(KernelTest, RedrawFlagIsTheOneTheMapModuleSets)
{
    const tagGADMINCODE city{156, 110100};
    for (const char *notice : {"map_PrepareUpdateCityDB", "map_DeleteCityDB"}) {
        SCOPED_TRACE(notice);
        // Both values are tried against a start value of -1, so neither a flag left untouched nor
        // one fixed by the kernel can pass.
        for (const int32_t set : {0, 1}) {
            fake::reset();
            // Argument 2 is the redraw pointer in both map calls, after the city and the second
            // argument. Writing through the logged address reaches the test's variable only if the
            // kernel passed the caller's own pointer and not that of a local copy.
            fake::setHook(notice, [set](const fake::Call &call) {
                *pointerArg<int32_t>(call, 2) = set;
                return 0;
            });
            int32_t redraw = -1;
            if (std::strcmp(notice, "map_PrepareUpdateCityDB") == 0) {
                MEK_DAT_PrepareUpdateCityDB(&city, 0, &redraw);
            } else {
                MEK_DAT_DeleteCityDB(&city, 0, &redraw);
            }
            EXPECT_EQ(redraw, set);
        }
    }
}

// ---- Coordinates ---------------------------------------------------------------------

// The map layer's converters as it computes them (single-precision start,
// double-precision scaling, truncation), so that the facade's wiring of
// source and destination shows in the values.
int32_t WgsToVm(int32_t v)
{
    // Worked example: 368640 units times 1/1024 give 360 arc-seconds, divided by 3600 give 0.1
    // degree, and times one million give 100000. The cast drops the fraction towards zero, for
    // negative values too.
    return static_cast<int32_t>(static_cast<double>(static_cast<float>(v)) * 0.0009765625 / 3600.0 * 1000000.0);
}
int32_t VmToWgs(int32_t v)
{
    // The division is done in single precision before the widening, and its order matters for the
    // exact cases: 100000 becomes 0.1f, slightly above 0.1, which scales to about 368640.0055 and
    // is cut to 368640. A quotient slightly too small would lose a whole unit here.
    return static_cast<int32_t>(static_cast<double>(static_cast<float>(v) / 1000000.0f) * 3600.0 * 1024.0);
}

// Replaces the two converter fakes by working ones, so that the facade is judged by the numbers it
// delivers and not only by the addresses it passes.
class CoordinateTest : public KernelTest {
protected:
    void SetUp() override
    {
        KernelTest::SetUp();
        // Sources are arguments 0 and 1, destinations 2 and 3, with x before y in each pair.
        fake::setHook("pub_WGSToVM", [](const fake::Call &call) {
            *pointerArg<int32_t>(call, 2) = WgsToVm(*pointerArg<const int32_t>(call, 0));
            *pointerArg<int32_t>(call, 3) = WgsToVm(*pointerArg<const int32_t>(call, 1));
            return 0;
        });
        // Here the direction is turned round: the results go to arguments 0 and 1 and the sources
        // are 2 and 3. A facade that passed its own source-first order straight on would overwrite
        // the caller's input.
        fake::setHook("pub_VMToWGS", [](const fake::Call &call) {
            *pointerArg<int32_t>(call, 0) = VmToWgs(*pointerArg<const int32_t>(call, 2));
            *pointerArg<int32_t>(call, 1) = VmToWgs(*pointerArg<const int32_t>(call, 3));
            return 0;
        });
    }
};

// The first two cases exchange x and y, so a swapped axis cannot go unnoticed; the third adds zero
// and a negative value.
TEST_F(CoordinateTest, ConversionsHitExactValuesWithXAndYInPlace)
{
    struct Case {
        int32_t wgs[2];
        int32_t vm[2];
    };
    // A tenth of a degree is 368,640 units of 1/1024 arc-second; ten degrees 36,864,000.
    for (const Case c : {Case{{368640, 36864000}, {100000, 10000000}}, Case{{36864000, 368640}, {10000000, 100000}},
                         Case{{0, -368640}, {0, -100000}}}) {
        // The outputs start at -1, a value no case expects, so a component that was never written
        // shows up, even where the right answer is 0.
        int32_t vm[2] = {-1, -1};
        int32_t wgs[2] = {-1, -1};
        EXPECT_EQ(MEK_MATH_WGS2VM(c.wgs, vm), 0);
        EXPECT_THAT(vm, ElementsAreArray(c.vm));
        EXPECT_EQ(MEK_MATH_VM2WGS(c.vm, wgs), 0);
        EXPECT_THAT(wgs, ElementsAreArray(c.wgs));
    }
}

// The trip back cannot be exact. The WGS value of the first component is about 429 million, where
// neighbouring floats lie 32 units apart, or nearly 9 VM units; together with the rounding on the
// way out this calls for a tolerance, here 20.
TEST_F(CoordinateTest, ConversionsRoundTripAndHandTheDestinationFirstToTheReverseConverter)
{
    const int32_t vm[2] = {116397128, 39909604};
    int32_t wgs[2] = {};
    int32_t back[2] = {};
    MEK_MATH_VM2WGS(vm, wgs);
    MEK_MATH_WGS2VM(wgs, back);
    // Single precision keeps about 8 millionths of a degree at these values.
    EXPECT_NEAR(back[0], vm[0], 20);
    EXPECT_NEAR(back[1], vm[1], 20);

    // Both converters take the WGS pair first. In the first call it is the destination, so the
    // facade must swap the order of its parameters; in the second it is the source and the order
    // stays.
    const std::vector<fake::Call> calls = fake::calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_THAT(calls[0].args, ElementsAre(addr(&wgs[0]), addr(&wgs[1]), addr(&vm[0]), addr(&vm[1])));
    EXPECT_THAT(calls[1].args, ElementsAre(addr(&wgs[0]), addr(&wgs[1]), addr(&back[0]), addr(&back[1])));
}

// ---- Calls that do more than forward -------------------------------------------------

TEST_F(KernelTest, ExceptionsToPlainForwarding)
{
    // These buffers only supply distinct addresses to be found again in the log; their contents do
    // not matter.
    char points[8] = {};
    char poiHandle[8] = {};
    // The wide return type lets one table hold integer results and the scaled direction alike.
    struct Case {
        const char *name;
        std::function<int64_t()> call;
        const char *target;  // its result is set to 42
        int64_t result;
        std::vector<std::string> calls;
    };
    // The cut to 16 bits in numbers: 0x12345 leaves 0x2345, which is 9029; -1 leaves 0xFFFF, which
    // is 65535; and 0x7FFF0102 leaves 0x0102, which is 258. The word before it passes whole, so
    // 0x18070B0A arrives as 403114762.
    const std::vector<Case> cases = {
        // Area: the map layer takes the count first.
        {"CalcArea", [&] { return MEK_MATH_CalcArea(points, 5); }, "pub_GetMultAreaSize", 42,
         {"pub_GetMultAreaSize(5, " + addr(points) + ")"}},
        // Direction: the integer result as a float.
        {"CalcDir", [&] { return static_cast<int64_t>(MEK_GRA_CalcDir(1, 2, 3, 4) * 10.0f); }, "pub_CalcLineDir", 420,
         {"pub_CalcLineDir(1, 2, 3, 4)"}},
        // Route options: nothing kept, nothing called.
        {"ROU_SetParam", [] { return MEK_ROU_SetParam(3, 9); }, "rou_Init", 0, {}},
        {"ROU_GetParam", [] { return MEK_ROU_GetParam(3); }, "rou_Init", 0, {}},
        // Track recording: the time word is cut to its low 16 bits.
        {"StartRecordTrack", [&] { return MEK_TRACK_StartRecordTrack(poiHandle, 0x18070B0A, 0x12345); },
         "Track_StartRecordTrack", 42, {"Track_StartRecordTrack(" + addr(poiHandle) + ", 403114762, 9029)"}},
        {"StartRecordTrack negative", [&] { return MEK_TRACK_StartRecordTrack(nullptr, 1, -1); },
         "Track_StartRecordTrack", 42, {"Track_StartRecordTrack(null, 1, 65535)"}},
        {"StopRecordTrack", [] { return MEK_TRACK_StopRecordTrack(0x18070B0A, 0x7FFF0102); }, "Track_StopRecordTrack",
         42, {"Track_StopRecordTrack(403114762, 258)"}},
        // Mesh notice: passed on, the map module's result dropped.
        {"NotifyMeshUpdated", [&] { return MEK_DAT_NotifyMeshUpdated(points, 1); }, "map_NotifyMeshUpdated", 0,
         {"map_NotifyMeshUpdated(" + addr(points) + ", 1)"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        fake::reset();
        // The value 42 separates a result passed on from one that is dropped: the mesh notice has
        // to return 0 despite it. For the two route options the target is a mere placeholder, as
        // their empty call list shows.
        fake::setResult(c.target, 42);
        EXPECT_EQ(c.call(), c.result);
        EXPECT_THAT(callTexts(), ElementsAreArray(c.calls));
    }
}

// An error of the data-base layer ends both the opening and the closing before the poi base is
// reached; otherwise the poi base's result is the one returned. With 3 and 5 the caller gets 3,
// with 0 and 5 it gets 5.
TEST_F(KernelTest, SharedDataOpensTheDataBaseLayerThenThePoiBase)
{
    // Zero-terminated by hand; the check below compares the address, so the path must be passed on
    // without a copy.
    const GCHAR path[] = {'/', 'm', 0};
    struct Case {
        int32_t data;
        int32_t poi;
        int32_t expected;
        std::vector<std::string> open;
        std::vector<std::string> close;
    };
    // Closing keeps the order of opening, data-base layer first. When that first close fails, as
    // in the third case, the poi base is not closed at all.
    for (const Case &c : {Case{0, 0, 0, {"dbl_BaseInit", "poi_InitBase"}, {"dbl_BaseUninit", "poi_UninitBase"}},
                         Case{0, 5, 5, {"dbl_BaseInit", "poi_InitBase"}, {"dbl_BaseUninit", "poi_UninitBase"}},
                         Case{3, 5, 3, {"dbl_BaseInit"}, {"dbl_BaseUninit"}}}) {
        SCOPED_TRACE(c.data);
        fake::reset();
        for (const char *name : {"dbl_BaseInit", "dbl_BaseUninit"}) fake::setResult(name, c.data);
        for (const char *name : {"poi_InitBase", "poi_UninitBase"}) fake::setResult(name, c.poi);
        EXPECT_EQ(MEK_DAT_Init(path), c.expected);
        EXPECT_THAT(fake::callNames(), ElementsAreArray(c.open));
        EXPECT_EQ(fake::calls().at(0).args.at(0), addr(path));
        fake::reset();
        // The results are set again after the reset, so that the closing calls meet the same codes
        // as the opening ones.
        for (const char *name : {"dbl_BaseInit", "dbl_BaseUninit"}) fake::setResult(name, c.data);
        for (const char *name : {"poi_InitBase", "poi_UninitBase"}) fake::setResult(name, c.poi);
        EXPECT_EQ(MEK_DAT_Uninit(), c.expected);
        EXPECT_THAT(fake::callNames(), ElementsAreArray(c.close));
    }
}

// The kernel's user-data and layer groups pass through the second facade to
// the module; the pairs whose names differ are where a wrong target hides.
TEST_F(KernelTest, UserDataAndLayerCallsReachTheirModules)
{
    // Passed wherever an entry wants a record, condition or result pointer; the fakes do not
    // depend on its contents.
    char record[8] = {};
    const GCHAR name[] = {'t', 0};
    struct Case {
        const char *target;
        std::function<int32_t()> call;
    };
    // None of these entries starts a facade first, so the pass-through is checked without a
    // user-data block in place.
    const std::vector<Case> cases = {
        {"Fav_AddPOI", [&] { return MEK_FAV_Add(record); }},
        {"Fav_DelPOI", [&] { return MEK_FAV_Delete(record); }},
        {"Fav_ClearPOI", [] { return MEK_FAV_Clear(255); }},
        {"Avoid_AddAvoidInfo", [&] { return MEK_AVOID_Add(record); }},
        {"Avoid_DelAvoidInfo", [&] { return MEK_AVOID_Delete(record); }},
        {"Avoid_ClearAvoidInfo", [] { return MEK_AVOID_Clear(); }},
        {"Avoid_UpdateV61Files", [] { return MEK_AVOID_UpgradeFile(); }},
        {"Track_UnLoadTrack", [&] { return MEK_TRACK_UnloadTrack(name); }},
        {"Track_UpgradeFiles", [&] { return MEK_TRACK_UpgradeFile(name); }},
        {"mcc_SearchPOI", [&] { return MEK_MCC_SearchPOI(record, record); }},
        {"ugc_Search", [&] { return MEK_UGC_Search(record, record, nullptr); }},
        {"tour_SearchPOI", [&] { return MEK_TOUR_SearchPOI(record, record); }},
        {"tour_SetDataPath", [&] { return MEK_TOUR_SetDataPath(record); }},
    };
    // The result 23 must come back unchanged, and the log must hold the target alone, so an
    // additional call to a neighbouring module fails as well.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.target);
        fake::reset();
        fake::setResult(c.target, 23);
        EXPECT_EQ(c.call(), 23);
        EXPECT_THAT(fake::callNames(), ElementsAre(c.target));
    }
}

// ---- Data layers ------------------------------------------------------------------

TEST_F(KernelTest, LayersStartByTheirBitsAndReportWhetherAnyStarted)
{
    // The start results belong to the modules in start order. A result set for a module whose bit
    // is missing has no effect, since that module is not called.
    struct Case {
        uint32_t flags;
        int32_t mcc, ugc, tour;  // start results
        std::vector<std::string> starts;
        int32_t result;
    };
    const std::vector<std::string> all = {"mcc_Init", "ugc_Init", "tour_Init"};
    // The answer is 0 as soon as one requested layer has started. Otherwise it is GD_ERR_FAILED,
    // both when every requested layer failed and when none was requested; a module's own code,
    // such as the 3 in the second case, is not passed on.
    const std::vector<Case> cases = {
        {GFUNC_MCC, 0, 0, 0, {"mcc_Init"}, 0},
        {GFUNC_MCC, 3, 0, 0, {"mcc_Init"}, GD_ERR_FAILED},
        {0, 0, 0, 0, {}, GD_ERR_FAILED},
        {GFUNC_MAP | GFUNC_USERDATA, 0, 0, 0, {}, GD_ERR_FAILED},
        {0xFFFFFFFF, 1, 0, 1, all, 0},
        {0xFFFFFFFF, 0, 1, 1, all, 0},  // a later failure does not undo an earlier start
        {0xFFFFFFFF, 1, 1, 1, all, GD_ERR_FAILED},
        {GFUNC_TRAVEL | GFUNC_UGC, 0, 1, 0, {"ugc_Init", "tour_Init"}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << std::hex << c.flags << " " << c.mcc << c.ugc << c.tour);
        fake::reset();
        fake::setResult("mcc_Init", c.mcc);
        fake::setResult("ugc_Init", c.ugc);
        fake::setResult("tour_Init", c.tour);
        // The call order is fixed by the facade and not by how the flags are written: GFUNC_TRAVEL
        // | GFUNC_UGC still starts ugc before tour.
        EXPECT_EQ(layer_Init(c.flags), c.result);
        EXPECT_THAT(fake::callNames(), ElementsAreArray(c.starts));
    }
}

// The layers are stopped here without having been started, so the bits handed in decide alone.
// Unlike the start, a stop with no bit set returns 0.
TEST_F(KernelTest, LayersStopByTheirBitsInStartOrder)
{
    struct Case {
        uint32_t flags;
        std::vector<std::string> stops;
    };
    for (const Case &c : {Case{0xFFFFFFFF, {"mcc_Uninit", "ugc_Uninit", "tour_Uninit"}},
                          Case{GFUNC_TRAVEL | GFUNC_MCC, {"mcc_Uninit", "tour_Uninit"}},
                          Case{GFUNC_UGC, {"ugc_Uninit"}}, Case{0, {}}}) {
        SCOPED_TRACE(::testing::Message() << std::hex << c.flags);
        fake::reset();
        // Every stop fails on purpose: the remaining layers must still be stopped and the result
        // must stay 0.
        for (const char *stop : {"mcc_Uninit", "ugc_Uninit", "tour_Uninit"}) fake::setResult(stop, GD_ERR_FAILED);
        EXPECT_EQ(layer_Uninit(c.flags), 0);
        EXPECT_THAT(fake::callNames(), ElementsAreArray(c.stops));
    }
}

// ---- User-data facade -------------------------------------------------------------------

TEST_F(KernelTest, UserDataStartRunsAllThreeModulesAndAgreesOnOneResult)
{
    // Equal codes from all three modules are returned as they are, so 5, 5, 5 gives 5; any
    // disagreement gives GD_ERR_FAILED, so 0, 0, 2 does not give 2. A failure of the first module
    // does not keep the other two from starting.
    struct Case {
        int32_t fav, avoid, track;
        int32_t expected;
    };
    for (const Case c : {Case{0, 0, 0, 0}, Case{0, 1, 0, GD_ERR_FAILED}, Case{1, 0, 0, GD_ERR_FAILED},
                         Case{0, 0, 2, GD_ERR_FAILED}, Case{5, 5, 5, 5}}) {
        SCOPED_TRACE(::testing::Message() << c.fav << c.avoid << c.track);
        fake::reset();
        fake::setResult("Fav_Init", c.fav);
        fake::setResult("Avoid_InitAvoidInfo", c.avoid);
        fake::setResult("Track_Init", c.track);
        EXPECT_EQ(mis_Init(), c.expected);
        EXPECT_THAT(fake::callNames(), ElementsAre("Fav_Init", "Avoid_InitAvoidInfo", "Track_Init"));
        // Releases the block each pass has created before the next case starts.
        mis_Uninit();
    }
}

// The shared block is zero-filled and in place before the first module
// starts, spans its full size, and is gone after the stop, which leaves the
// avoid areas running and returns the track module's result.
TEST_F(KernelTest, UserDataBlockLivesFromStartToStop)
{
    // Counts the checks made inside the hook. Without the count the test would also pass if the
    // hook never ran.
    int zeroChecks = 0;
    // Fav_Init is the first module to start, which makes its hook the place to see the block
    // before any module has written to it.
    fake::setHook("Fav_Init", [&](const fake::Call &) {
        const auto *bytes = static_cast<const unsigned char *>(g_stMISParams);
        EXPECT_NE(bytes, nullptr);
        // EXPECT_NE records a failure but carries on, so this guard keeps memcmp away from a null
        // pointer. An ASSERT would not compile here, because the lambda returns a value.
        if (bytes != nullptr) {
            std::vector<unsigned char> zeros(GMIS_PARAMS_SIZE, 0);
            EXPECT_EQ(std::memcmp(bytes, zeros.data(), GMIS_PARAMS_SIZE), 0);
            ++zeroChecks;
        }
        return 0;
    });
    // Track_Init starts last, so the block is dirtied only after the zero check. The second start
    // would find 0xAB bytes if it took over the old contents.
    fake::setHook("Track_Init", [](const fake::Call &) {
        std::memset(g_stMISParams, 0xAB, GMIS_PARAMS_SIZE);  // the modules use all of it
        return 0;
    });
    ASSERT_EQ(mis_Init(), 0);
    // A second start without a stop begins again with a clean block.
    ASSERT_EQ(mis_Init(), 0);
    EXPECT_EQ(zeroChecks, 2);

    fake::reset();
    // The two results differ so that their source can be told: the failure of Fav_Quit is ignored
    // and the 9 of Track_UnInit is returned.
    fake::setResult("Fav_Quit", GD_ERR_FAILED);
    fake::setResult("Track_UnInit", 9);
    EXPECT_EQ(mis_Uninit(), 9);
    EXPECT_THAT(fake::callNames(), ElementsAre("Fav_Quit", "Track_UnInit"));
    EXPECT_EQ(g_stMISParams, nullptr);
    // A stop without a start has no block to free.
    EXPECT_EQ(mis_Uninit(), 9);
}

}  // namespace
}  // namespace navi::test
