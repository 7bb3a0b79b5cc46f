// Road names, sign texts and crossing counts of turn prompts, and the prompt
// on demand. Hand-made straight routes carry the classes, kinds, link flags
// and crossing bytes each case needs (set in memory: nothing writes the
// crossing byte), names live in the route's name arena, and the sound
// configuration is made by the configuration writer. Expected texts are
// spelled out from the naming rules and the kernel's words; distances come
// from the routes' stored road lengths.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Engine/frame/base/gstring.h"
#include "Engine/guide/kernel/guide.h"
#include "Engine/guide/kernel/guide_query.h"
#include "Engine/guide/kernel/guidepro.h"
#include "Engine/guide/kernel/rsx_config.h"
#include "Engine/guide/kernel/rsx_sound.h"
#include "tests/fakes/fake_recorder.h"
#include "tests/guide/guide_fixture.h"
#include "tools/soundcfg/soundcfg_write.h"

namespace {

namespace gt = navi::guidetest;
namespace gb = navi::guidebytes;
namespace mc = navi::maneuvercodes;
namespace rc = navi::roadcodes;
namespace sc = navi::soundcfg;

constexpr int32_t kBandLimit = 8000;

// Every action of the maneuver table with its words; no rules are needed
// here (names, crossings and the prompt on demand use none). One repeat
// entry with the band limit above.
sc::Config config()
{
    sc::Config c = gt::baseSoundConfig(kBandLimit, 2000);
    c.roadTypes = {{0x7FFu, 0x1u}};
    c.wayArrive = {100, 0, 0};
    c.destArrive = {50, 0, 0};
    return c;
}

using navi::guidetest::utf8;

// Roads east of the origin, lengths in metres; road i carries codes[i].
gt::RouteSpec straightRoute(const std::vector<double> &lengths, const std::vector<int32_t> &codes = {})
{
    gt::RouteSpec spec;
    tagGPOINT at = gt::kOrigin;
    for (size_t i = 0; i < lengths.size(); ++i) {
        gt::RoadSpec road;
        road.points = gt::line(at, 2, lengths[i], 0.0);
        road.cls = rc::kClassPrimary;
        at = road.points.back();
        if (i < codes.size()) road.code = codes[i];
        spec.roads.push_back(std::move(road));
    }
    return spec;
}

const int32_t kLeft = static_cast<int32_t>(mc::codeOf(mc::Turn::Left));

class PromptTurnName : public ::testing::Test {
protected:
    void SetUp() override
    {
        navi::fake::reset();
        ASSERT_EQ(guide_Init(nullptr), GUIDE_OK);
    }
    void TearDown() override
    {
        guide_StopGuide();
        guide_Uninit();
        route_.reset();
        navi::fake::reset();
    }
    // Loads the configuration, builds and guides the route in the language.
    void start(const gt::RouteSpec &spec, int32_t language)
    {
        ASSERT_EQ(guide_SetParam(GUIDE_PARAM_LANGUAGE, language), GUIDE_OK);
        const std::vector<uint8_t> bytes = sc::write(config());
        ASSERT_EQ(RouteSouEx_ParseSoundCfig(bytes.data(), static_cast<uint32_t>(bytes.size()), 0), 1);
        route_ = gt::buildRoute(spec);
        ASSERT_NE(route_, nullptr);
        ASSERT_EQ(guide_StartGuide(route_.get()), GUIDE_OK);
        arena_ = GuidePro_NameArenaCreate(route_.get(), GUIDE_NAME_TEXT_BLOCK);
        ASSERT_NE(arena_, nullptr);
        progress().sRepeatIndex = 0;
    }
    // A name in the route's arena: its packed index.
    int32_t name(const std::string &text)
    {
        GCHAR buf[512] = {};
        Gutf8towcs(buf, 511, text.c_str());
        const tagGVAEOBJECTID id{GUIDE_ROAD_LAYER, 0, 7, 7, ++nameIds_};
        const int32_t at = GuidePro_NameArenaAppend(arena_, &id, buf);
        EXPECT_GE(at, 0);
        return at;
    }
    void setName(int32_t i, const std::string &text) { entry(i).nNameIndex = name(text); }
    // Signpost entries of road i as read (indexes into the arena), the road
    // marked as having them.
    void setSignNames(int32_t i, const std::vector<int32_t> &packed)
    {
        tagGUIDEBLOCK *blk = road(i).pstGuide;
        ASSERT_NE(blk, nullptr);
        tagGUIDEITEM &item = blk->pstItems[blk->ucItemCount - 1];
        ASSERT_EQ(item.ucEntryCount, packed.size());
        for (size_t k = 0; k < packed.size(); ++k) item.pstEntries[k].unSpare = static_cast<uint32_t>(packed[k]);
        entry(i).ucEntryMarks |= GUIDE_ENTRY_SPNAMES_RESOLVED | GUIDE_ENTRY_SPNAMES_RANKED | GUIDE_ENTRY_HAS_SIGNPOSTS;
    }
    void setCar(int32_t road, int32_t ahead)
    {
        progress().nRoad = road;
        progress().nCarDis = roadEnd(road) - ahead;
    }
    int32_t roadEnd(int32_t i) { return entry(i).nStartDis + road(i).usLength; }
    tagVMGUIDEPROGRESS &progress() { return g_pstGuideState->stProgress; }
    tagGUIDEROADEX &entry(int32_t i) { return route_->pstEx->pstRoads[i]; }
    tagGUIDEROAD &road(int32_t i) { return *route_->pstEx->pstRoads[i].pstRoad; }
    std::string nameText(int32_t m, int32_t n, int32_t placeholder, int32_t *result = nullptr)
    {
        GCHAR out[GUIDE_PENDING_UNITS];
        std::fill(std::begin(out), std::end(out), GCHAR{'?'});
        const int32_t r = RouteSouEx_GetNorTurnSoundExt(route_.get(), m, n, out, &placeholder);
        if (result != nullptr) *result = r;
        EXPECT_EQ(r == GUIDE_OK, out[0] != 0) << utf8(out);
        return r == GUIDE_OK ? utf8(out) : "";
    }
    // The prompt on demand for maneuver road m at distance d.
    std::string manual(int32_t m, int32_t d, tagVMPROMPTREC *rec = nullptr)
    {
        tagVMNAVIINFO info = {};
        info.nRoad = m;
        info.nToManeuver = d;
        info.nCode = road(m).nMarker;
        info.pszCurName = progress().szCurName;
        info.pszNextName = progress().szNextName;
        GCHAR out[GUIDE_PENDING_UNITS];
        std::fill(std::begin(out), std::end(out), GCHAR{'?'});
        tagVMPROMPTREC local = {};
        const int32_t r = RouteSouEx_GetManualSound(route_.get(), &info, out, rec != nullptr ? rec : &local);
        EXPECT_EQ(r == GUIDE_OK, out[0] != 0) << utf8(out);
        return r == GUIDE_OK ? utf8(out) : "";
    }

    gt::RoutePtr route_;
    tagGUIDENAMEARENA *arena_ = nullptr;
    uint32_t nameIds_ = 0;
};

// ---- Road-name texts -------------------------------------------------------------------------

// Six 100 m roads: 0 start, 1 the maneuver road M with a signpost entry
// (two direction names and an exit number between them), 2 the next road N,
// 3 and 4 further roads, 5 the destination.
gt::RouteSpec namesRoute()
{
    gt::RouteSpec spec = straightRoute({100, 100, 100, 100, 100, 100}, {0, kLeft, 0, 0, 0, 0});
    gb::Guide guide;
    gb::Item unbound;  // an entry not bound to the maneuver comes first
    unbound.flag = 0;
    unbound.value = 2;
    unbound.entries = {{21, 1, 0}};
    gb::Item item;
    item.flag = GUIDE_ITEM_KIND_MANEUVER;
    item.value = 2;
    item.entries = {{11, 1, 0}, {12, GUIDE_NAME_ITEM_EXIT_NUMBER, 0}, {13, 1, 0}, {14, 1, 0}};
    guide.items = {unbound, item};
    spec.roads[1].guide = guide;
    return spec;
}

TEST_F(PromptTurnName, NameTable)
{
    struct Case {
        const char *what;
        uint8_t mClass, mKind, nClass, nKind;
        int32_t placeholder;
        bool sign;
        const char *en;
        const char *zh;
        uint8_t road3Kind = 1;
        bool nLikeM = false;        // N carries M's name
        bool nRoundabout = false;   // N is a roundabout road
    };
    const std::vector<Case> cases = {
        // M an ordinary class 1 or 2 road.
        {"highway, N kind 1, sign", 1, 1, 1, 1, 1, true, "toward Airport#City", "往Airport#City方向"},
        {"highway, N kind 1, no sign", 1, 1, 1, 1, 1, false, "", ""},
        {"highway, N kind 4, no sign", 2, 1, 4, 4, 2, false, "", ""},
        {"highway, N kind 12, sign", 2, 1, 9, 12, 2, true, "toward Airport#City", "往Airport#City方向"},
        {"highway, N kind 3: toward the first main road", 1, 1, 3, 3, 1, false, "toward Third Ave",
         "往Third Ave方向"},
        {"highway, N kind 9: toward kinds 1 and 15 only", 1, 1, 9, 9, 1, false, "toward Fourth St",
         "往Fourth St方向", 7},
        {"highway, N kind 18: kind 7 counts", 1, 1, 9, 18, 1, false, "toward Third Ave", "往Third Ave方向", 7},
        {"highway, service area N named", 1, 1, 1, 5, 1, false, "entering North Rd", "进入North Rd"},
        {"highway, service area N named like M", 1, 1, 1, 5, 1, false, "entering service area", "进入服务区", 1,
         true},
        {"highway, N kind 20", 1, 1, 1, 20, 1, true, "", ""},
        {"highway, N class 12", 1, 1, 12, 1, 1, true, "", ""},
        // Every other M of the rules.
        {"urban, N kind 1, $S", 5, 1, 5, 1, 1, false, "toward North Rd", "往North Rd方向"},
        {"urban, N kind 1, $S with sign", 5, 1, 5, 1, 1, true, "toward Airport#City", "往Airport#City方向"},
        {"urban, N kind 1, $R", 5, 1, 5, 1, 2, true, "onto North Rd", "至North Rd"},
        {"urban, N kind 1, $F, N named like M", 5, 1, 5, 1, 3, false, "", "", 1, true},
        {"urban, N kind 1, $S, N named like M", 5, 1, 5, 1, 1, false, "toward Third Ave", "往Third Ave方向", 1,
         true},
        {"urban, N kind 6", 5, 1, 5, 6, 2, false, "toward Third Ave", "往Third Ave方向"},
        {"urban, roundabout N, $R: the road after the ring", 5, 1, 4, 4, 2, false, "onto Third Ave", "至Third Ave", 1,
         false, true},
        {"urban, roundabout N, $R: a ramp after the ring", 5, 1, 4, 4, 2, false, "", "", 3, false, true},
        {"urban, roundabout N, $S", 5, 1, 4, 4, 1, false, "toward Third Ave", "往Third Ave方向", 1, false, true},
        {"urban, N kind 10, no sign", 5, 1, 5, 10, 1, false, "", ""},
        {"urban, N kind 5, sign", 5, 1, 5, 5, 3, true, "toward Airport#City", "往Airport#City方向"},
        {"urban, N kind 9", 5, 1, 5, 9, 2, false, "toward Fourth St", "往Fourth St方向", 7},
        {"urban, N kind 11, $F: the road after N", 5, 1, 5, 11, 3, false, "onto Third Ave", "至Third Ave"},
        {"urban, N kind 13, $S", 5, 1, 5, 13, 1, false, "toward Third Ave", "往Third Ave方向"},
        {"urban, N kind 0", 5, 1, 5, 0, 1, true, "", ""},
        {"class 1 ramp M", 1, 3, 5, 1, 2, false, "onto North Rd", "至North Rd"},
        {"M a connector", 5, 2, 5, 1, 1, true, "", ""},
        {"M kind 20", 5, 20, 5, 1, 1, true, "", ""},
        {"M class 12", 12, 1, 5, 1, 1, true, "", ""},
        {"M class 0", 0, 1, 5, 1, 1, true, "", ""},
    };
    for (const int32_t language : {1, 0}) {
        start(namesRoute(), language);
        const int32_t main = name("Main St");
        const int32_t north = name("North Rd");
        setSignNames(1, {name("Airport"), name("12"), name("City"), name("Harbour")});
        const uint8_t marks = entry(1).ucEntryMarks;
        entry(3).nNameIndex = name("Third Ave");
        entry(4).nNameIndex = name("Fourth St");
        entry(5).nNameIndex = name("Fifth Rd");
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.what) + (language == 1 ? " (English)" : " (Chinese)"));
            road(1).ucClass = c.mClass;
            road(1).ucKind = c.mKind;
            road(2).ucClass = c.nClass;
            road(2).ucKind = c.nKind;
            road(2).ucTypeFlags = c.nRoundabout ? GUIDE_RD_LINK_ROUNDABOUT : 0;
            road(3).ucKind = c.road3Kind;
            entry(1).nNameIndex = main;
            entry(2).nNameIndex = c.nLikeM ? main : north;
            entry(1).ucEntryMarks = c.sign ? marks : marks & ~GUIDE_ENTRY_HAS_SIGNPOSTS;
            EXPECT_EQ(nameText(1, 2, c.placeholder), language == 1 ? c.en : c.zh);
        }
    }
}

// A sign that cannot be read makes the whole road-name text fail, even where
// a road ahead would give a "toward" text; the last road leads nowhere.
TEST_F(PromptTurnName, UnreadableSignAndTheLastRoad)
{
    start(namesRoute(), 1);
    setSignNames(1, {-1, name("7"), -1, -1});   // only the exit number has a name
    setName(1, "Main St");
    setName(2, "North Rd");
    int32_t result = 0;
    EXPECT_EQ(nameText(1, 2, 1, &result), "");
    EXPECT_EQ(result, GUIDE_FAIL);
    GCHAR out[GUIDE_PENDING_UNITS];
    EXPECT_EQ(RouteSouEx_GetSignPostSou(route_.get(), 1, out), GUIDE_FAIL);
    EXPECT_EQ(out[0], 0);
    entry(1).ucEntryMarks &= ~GUIDE_ENTRY_HAS_SIGNPOSTS;
    EXPECT_EQ(nameText(1, 2, 1), "toward North Rd");
    // The last road, indexes outside the route, a null text.
    EXPECT_EQ(nameText(5, 5, 1), "");
    EXPECT_EQ(nameText(4, 6, 1), "");
    EXPECT_EQ(nameText(-1, 2, 1), "");
    int32_t ph = 1;
    EXPECT_EQ(RouteSouEx_GetNorTurnSoundExt(route_.get(), 1, 2, nullptr, &ph), GUIDE_FAIL);
    EXPECT_EQ(RouteSouEx_GetNorTurnSoundExt(nullptr, 1, 2, out, &ph), GUIDE_FAIL);
    EXPECT_EQ(RouteSouEx_GetSignPostSou(route_.get(), 9, out), GUIDE_FAIL);
    EXPECT_EQ(RouteSouEx_GetSignPostSou(route_.get(), 0, out), GUIDE_FAIL);   // no signposts
}

// Sign texts: the first two usable names of the first entry bound to the
// maneuver (exit numbers and missing names skipped), the direction word only
// outside English; map names lose their markup brackets.
TEST_F(PromptTurnName, SignText)
{
    struct Case {
        const char *what;
        std::vector<std::string> names;   // "" = no name (-1)
        const char *en;
        const char *zh;
    };
    const std::vector<Case> cases = {
        {"two names, exit number skipped", {"Airport", "12", "City", "Harbour"}, "toward Airport#City",
         "往Airport#City方向"},
        {"first name missing", {"", "12", "City", "Harbour"}, "toward City#Harbour", "往City#Harbour方向"},
        {"one name", {"", "12", "", "Harbour"}, "toward Harbour", "往Harbour方向"},
        {"markup removed", {"[G15]沈海高速", "12", "［S1］机场路", ""}, "toward G15沈海高速#S1机场路",
         "往G15沈海高速#S1机场路方向"},
    };
    for (const int32_t language : {1, 0}) {
        start(namesRoute(), language);
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.what) + (language == 1 ? " (English)" : " (Chinese)"));
            std::vector<int32_t> packed;
            for (const std::string &n : c.names) packed.push_back(n.empty() ? -1 : name(n));
            setSignNames(1, packed);
            GCHAR out[GUIDE_PENDING_UNITS];
            ASSERT_EQ(RouteSouEx_GetSignPostSou(route_.get(), 1, out), GUIDE_OK);
            EXPECT_EQ(utf8(out), language == 1 ? c.en : c.zh);
        }
    }
}

// ---- Crossing counts -------------------------------------------------------------------------

// Eight 50 m roads; M = 6 carries the maneuver code.
TEST_F(PromptTurnName, CrossingCount)
{
    const int32_t keepLeft = static_cast<int32_t>(mc::codeOf(mc::Turn::KeepLeft));
    const int32_t uTurn = static_cast<int32_t>(mc::codeOf(mc::Turn::UTurnLeft));
    struct Case {
        const char *what;
        int32_t code;
        uint8_t mClass;
        std::vector<int32_t> crossTurn;   // roads with crossing bit 1
        std::vector<int32_t> crossOther;  // roads with crossing bit 3
        int32_t carRoad, ahead, limit, check;
        int32_t result, count;
    };
    const int32_t far = 100000;
    const std::vector<Case> cases = {
        {"three turn crossings", kLeft, 5, {2, 4, 6}, {}, 2, 40, far, 0, GUIDE_OK, 3},
        {"nearest 40 m ahead, checked", kLeft, 5, {2, 4, 6}, {}, 2, 40, far, 300, GUIDE_OK, 3},
        {"nearest 25 m ahead on an urban road", kLeft, 5, {2, 4, 6}, {}, 2, 25, far, 300, GUIDE_FAIL, 0},
        {"nearest 30 m ahead on an urban road", kLeft, 5, {2, 4, 6}, {}, 2, 30, far, 300, GUIDE_FAIL, 0},
        {"nearest 31 m ahead on an urban road", kLeft, 5, {2, 4, 6}, {}, 2, 31, far, 300, GUIDE_OK, 3},
        {"nearest 25 m ahead, not checked", kLeft, 5, {2, 4, 6}, {}, 2, 25, far, 0, GUIDE_OK, 3},
        {"nearest 45 m ahead on a highway", kLeft, 1, {2, 4, 6}, {}, 2, 45, far, 500, GUIDE_FAIL, 0},
        {"nearest 51 m ahead on a highway", kLeft, 1, {2, 4, 6}, {}, 2, 51, far, 500, GUIDE_OK, 3},
        {"a turn does not count bit 3", kLeft, 5, {}, {2, 4, 6}, 2, 40, far, 0, GUIDE_FAIL, 0},
        {"keep left counts bit 3", keepLeft, 5, {3}, {2, 4, 6}, 2, 40, far, 0, GUIDE_OK, 3},
        {"a U-turn counts nothing", uTurn, 5, {2, 4, 6}, {2, 4, 6}, 2, 40, far, 0, GUIDE_FAIL, 0},
        {"one crossing", kLeft, 5, {6}, {}, 2, 40, far, 0, GUIDE_FAIL, 1},
        {"crossings behind the car", kLeft, 5, {0, 1, 6}, {}, 2, 40, far, 0, GUIDE_FAIL, 1},
        {"limit 60 m: only M", kLeft, 5, {2, 4, 6}, {}, 2, 40, 60, 0, GUIDE_FAIL, 1},
        {"limit 120 m: M and road 4", kLeft, 5, {2, 4, 6}, {}, 2, 40, 120, 0, GUIDE_OK, 2},
        {"car on M", kLeft, 5, {2, 4, 6}, {}, 6, 40, far, 0, GUIDE_FAIL, 1},
        {"M behind the car", kLeft, 5, {2, 4, 6}, {}, 7, 40, far, 0, GUIDE_FAIL, 0},
    };
    start(straightRoute({50, 50, 50, 50, 50, 50, 50, 50}, {0, 0, 0, 0, 0, 0, kLeft, 0}), 1);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        for (int32_t i = 0; i < route_->nRoadCount; ++i) road(i).ucReserved = 0;
        for (int32_t i : c.crossTurn) road(i).ucReserved |= GUIDE_RD_CROSS_TURN;
        for (int32_t i : c.crossOther) road(i).ucReserved |= GUIDE_RD_CROSS_OTHER;
        road(6).nMarker = c.code;
        road(6).ucClass = c.mClass;
        setCar(c.carRoad, c.ahead);
        int32_t count = -1;
        EXPECT_EQ(RouteSouEx_GetStatiRoadCrossNum(route_.get(), 6, c.limit, c.check, &count), c.result);
        EXPECT_EQ(count, c.count);
    }
    int32_t count = -1;
    progress().nRoad = -1;
    EXPECT_EQ(RouteSouEx_GetStatiRoadCrossNum(route_.get(), 6, far, 0, &count), GUIDE_FAIL);
    EXPECT_EQ(count, 0);
    setCar(2, 40);
    EXPECT_EQ(RouteSouEx_GetStatiRoadCrossNum(route_.get(), 6, far, 0, nullptr), GUIDE_FAIL);
    EXPECT_EQ(RouteSouEx_GetStatiRoadCrossNum(route_.get(), 8, far, 0, &count), GUIDE_FAIL);
    EXPECT_EQ(RouteSouEx_GetStatiRoadCrossNum(nullptr, 6, far, 0, &count), GUIDE_FAIL);
}

// ---- The prompt on demand --------------------------------------------------------------------

class PromptManual : public PromptTurnName {};

// Roads 0 (start, 300 m), 1 (100 m), 2 (45 m), 3 = M (45 m, a left turn on
// a class-5 road), 4 = N (100 m, "North Rd"), 5 the destination.
gt::RouteSpec manualRoute() { return straightRoute({300, 100, 45, 45, 100, 100}, {0, 0, 0, kLeft, 0, 0}); }

// The wordings by distance: a distance from 1 m up to below 5 km, the action
// alone farther out, "follow the road" at or beyond the band limit.
TEST_F(PromptManual, WordingByDistance)
{
    struct Case {
        int32_t d;
        const char *en;
        const char *zh;
    };
    const std::vector<Case> cases = {
        {7000, "turn left", "前方左转"},
        {5000, "turn left", "前方左转"},
        {4950, "in 5 kilometers, turn left", "前方5公里左转至North Rd"},
        {1050, "in 1.1 kilometers, turn left", "前方1.1公里左转至North Rd"},
        {1000, "in 1 kilometer, turn left", "前方1公里左转至North Rd"},
        {980, "in 1 kilometer, turn left", "前方1公里左转至North Rd"},
        {600, "in 600 meters, turn left", "前方600米左转至North Rd"},
        // Rounded to the nearest 50 m: the distance heard is true.
        {120, "in 100 meters, turn left", "前方100米左转至North Rd"},
        {7, "in 10 meters, turn left", "前方10米左转至North Rd"},
        {0, "turn left", "前方左转"},
        {kBandLimit - 1, "turn left", "前方左转"},
        {kBandLimit, "Please follow the road 8 kilometers", "请沿当前道路行驶8公里"},
        {9050, "Please follow the road 9.1 kilometers", "请沿当前道路行驶9.1公里"},
        {12345, "Please follow the road 13 kilometers", "请沿当前道路行驶13公里"},
    };
    for (const int32_t language : {1, 0}) {
        start(manualRoute(), language);
        setName(3, "Main St");
        setName(4, "North Rd");
        setCar(0, 100);
        for (const Case &c : cases) {
            SCOPED_TRACE(c.d);
            EXPECT_EQ(manual(3, c.d), language == 1 ? c.en : c.zh);
        }
    }
}

// Crossings on an urban turn count only below 161 m: 300 m before the third
// crossing the distance is spoken; at 150 m with the nearest crossing 60 m
// ahead the crossing text; a nearest crossing 25 m ahead cancels it.
TEST_F(PromptManual, CrossingsOfAnUrbanTurn)
{
    for (const int32_t language : {1, 0}) {
        start(manualRoute(), language);
        setName(3, "Main St");
        setName(4, "North [Rd]");
        for (int32_t i : {1, 2, 3}) road(i).ucReserved = GUIDE_RD_CROSS_TURN;
        const bool en = language == 1;
        // The car's distances: about 300 m, 150 m with the nearest crossing
        // 60 m ahead, 115 m with it 25 m ahead (the route's stored lengths).
        struct Case {
            int32_t carRoad, ahead;
            bool crossing;
        };
        for (const Case c : {Case{0, 110, false}, Case{1, 60, true}, Case{1, 25, false}}) {
            SCOPED_TRACE(c.ahead);
            setCar(c.carRoad, c.ahead);
            const int32_t d = roadEnd(3) - progress().nCarDis;
            ASSERT_GE(d, 100);
            ASSERT_LE(d, 999);
            // The nearest 50 m: the distance heard true.
            const std::string metres = std::to_string((d + 25) / 50 * 50);
            if (c.crossing)
                EXPECT_EQ(manual(3, d), en ? "turn left in the third intersection" : "前方第3个路口左转,至North Rd");
            else
                EXPECT_EQ(manual(3, d), en ? "in " + metres + " meters, turn left" : "前方" + metres + "米左转至North Rd");
        }
        // A name is plain text: never searched for placeholders, brackets gone.
        if (!en) {
            setName(4, "Ring\\A[lc]");
            setCar(1, 60);
            EXPECT_EQ(manual(3, roadEnd(3) - progress().nCarDis), "前方第3个路口左转,至Ring\\Alc");
        }
    }
}

// Ordinals two to ten; above ten the English prompt speaks the distance.
// Counted on an ordinary class-1 road (crossings up to 570 m): the car road
// of 100 m with the car 80 m before its end, eleven roads of 40 m, M = 12.
TEST_F(PromptManual, CrossingOrdinals)
{
    const char *ordinals[] = {"second", "third", "fourth", "fifth", "sixth", "seventh", "eighth", "ninth", "tenth"};
    std::vector<double> lengths = {50, 100};
    std::vector<int32_t> codes(15, 0);
    for (int32_t i = 0; i < 11; ++i) lengths.push_back(40);
    lengths.push_back(100);
    lengths.push_back(100);
    codes[12] = kLeft;
    for (const int32_t language : {1, 0}) {
        start(straightRoute(lengths, codes), language);
        for (int32_t i = 0; i < route_->nRoadCount; ++i) road(i).ucClass = rc::kClassMotorway;
        setCar(1, 80);
        const int32_t d = roadEnd(12) - progress().nCarDis;
        ASSERT_LE(d, 570);
        ASSERT_GE(d, 95);
        const std::string distance = std::to_string((d + 25) / 50 * 50);
        for (int32_t c = 1; c <= 12; ++c) {
            SCOPED_TRACE(c);
            for (int32_t i = 0; i < route_->nRoadCount; ++i) road(i).ucReserved = i > 12 - c && i <= 12 ? 2 : 0;
            std::string want;
            if (language == 1)
                want = c >= 2 && c <= 10 ? std::string("turn left in the ") + ordinals[c - 2] + " intersection"
                                         : "in " + distance + " meters, turn left";
            else
                want = c >= 2 ? "前方第" + std::to_string(c) + "个路口左转," : "前方" + distance + "米左转";
            EXPECT_EQ(manual(12, d), want);
        }
    }
}

// The record, the untouched bookkeeping and what gives no prompt.
TEST_F(PromptManual, RecordMasksAndFailures)
{
    start(manualRoute(), 1);
    tagVMGUIDEPROGRESS &p = progress();
    p.unManeuverMask = 0x15u;
    p.unFacilityMask = 0x300u;
    p.nFollowDis = 777;
    p.nManeuverRoad = 3;
    tagVMPROMPTREC rec = {};
    EXPECT_EQ(manual(3, 640, &rec), "in 650 meters, turn left");
    EXPECT_EQ(rec.nLevel, 0);
    EXPECT_EQ(rec.nDistance, 640);
    EXPECT_EQ(rec.nCode, kLeft);
    EXPECT_EQ(rec.pszCurName, p.szCurName);
    EXPECT_EQ(rec.pszNextName, p.szNextName);
    EXPECT_EQ(manual(3, 9000), "Please follow the road 9 kilometers");
    EXPECT_EQ(p.unManeuverMask, 0x15u);
    EXPECT_EQ(p.unFacilityMask, 0x300u);
    EXPECT_EQ(p.nFollowDis, 777);
    EXPECT_EQ(p.nManeuverRoad, 3);

    // No action on the road, an action id past the table, no configuration.
    EXPECT_EQ(manual(2, 640), "");
    entry(3).usActionID = g_pstGuideSouConfig->usActionCount;
    EXPECT_EQ(manual(3, 640), "");
    entry(3).usActionID = RouteSouEx_GetActionSouID(static_cast<uint32_t>(kLeft));
    RouteSouEx_FreeSoundCfig();
    EXPECT_EQ(manual(3, 640), "");
    tagVMNAVIINFO info = {};
    GCHAR out[GUIDE_PENDING_UNITS];
    EXPECT_EQ(RouteSouEx_GetManualSound(route_.get(), nullptr, out, &rec), GUIDE_FAIL);
    EXPECT_EQ(RouteSouEx_GetManualSound(route_.get(), &info, nullptr, &rec), GUIDE_FAIL);
}

// U-turns: the side bit of M chooses the wording.
TEST_F(PromptManual, UTurnSide)
{
    start(straightRoute({300, 100, 100, 100}, {0, static_cast<int32_t>(mc::codeOf(mc::Turn::UTurnLeft)), 0, 0}), 1);
    road(1).ucTypeFlags &= static_cast<uint8_t>(~GUIDE_RD_LINK_TURN_SIDE);
    EXPECT_EQ(manual(1, 7000), "make an U-turn");
    road(1).ucTypeFlags |= GUIDE_RD_LINK_TURN_SIDE;
    EXPECT_EQ(manual(1, 7000), "make an U-turn on the left");
}

// The name text of the prompt on demand (not in English): where the turn
// leads, past the connectors after M, with the sign of a highway maneuver.
TEST_F(PromptManual, NameTextPastConnectors)
{
    start(namesRoute(), 0);
    setName(1, "Main St");
    setName(2, "Slip");
    setName(3, "Third Ave");
    setSignNames(1, {name("Airport"), -1, name("City"), -1});
    entry(1).ucEntryMarks &= ~GUIDE_ENTRY_HAS_SIGNPOSTS;
    road(2).ucKind = rc::kKindConnector;
    road(2).ucClass = rc::kClassLink;
    setCar(0, 50);
    EXPECT_EQ(manual(1, 1050), "前方1.1公里左转至Third Ave");
    // A highway maneuver with a sign: the sign text.
    road(1).ucClass = rc::kClassMotorway;
    entry(1).ucEntryMarks |= GUIDE_ENTRY_HAS_SIGNPOSTS;
    EXPECT_EQ(manual(1, 1050), "前方1.1公里左转往Airport#City方向");
}

// A toll gate: its special name when it holds "收费站", else "收费站".
TEST_F(PromptManual, TollGateName)
{
    const int32_t toll = static_cast<int32_t>(mc::facilityCodeOfType(mc::kActionTypeToll));
    gt::RouteSpec spec = namesRoute();
    spec.roads[1].code = toll;
    start(spec, 0);
    setSignNames(1, {name("［京］杭州收费站"), -1, -1, -1});
    EXPECT_EQ(manual(1, 300), "前方300米收费站京杭州收费站");
    setSignNames(1, {name("杭州东"), -1, -1, -1});
    EXPECT_EQ(manual(1, 300), "前方300米收费站收费站");
}

// The whole path: a car driven along the route by ticks asks for the prompt
// on demand through the kernel; the distance is the route's.
TEST_F(PromptManual, OnDemandThroughTheKernel)
{
    start(manualRoute(), 1);
    gt::CarWalk walk(*route_, 50.0, 200, 0.0, 1);
    gt::CarStep s;
    while (walk.next(&s) && s.along < 150) {
        tagVMCARLOC car = s.loc;
        ASSERT_EQ(guide_SetLocInfo(s.time, &car, nullptr, s.intermediate), GUIDE_OK);
    }
    const int32_t d = g_pstGuideInfo->stNavi.nToManeuver;
    ASSERT_EQ(g_pstGuideInfo->stNavi.nRoad, 3);
    ASSERT_GT(d, 300);
    ASSERT_LT(d, 400);
    GCHAR out[GUIDE_PENDING_UNITS] = {};
    tagVMPROMPTREC rec = {};
    ASSERT_EQ(guide_GetNaviSound(sizeof out, 0, out, &rec), GUIDE_OK);
    EXPECT_EQ(utf8(out), "in " + std::to_string((d + 49) / 50 * 50) + " meters, turn left");
    EXPECT_EQ(rec.nDistance, d);
}

}  // namespace
