// The turn texts' rules (minutes, distance texts, compass words, stripping,
// way point sides) and the plain turn list composed from hand-made route
// list records: the kernel's road data, the route check, the maneuver
// strings, the journey points, the nearest POI and the traffic helpers are
// served by the wrappers below (the program links with --wrap for each).
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "Engine/frame/base/gmem.h"
#include "Engine/frame/base/gstring.h"
#include "Engine/frame/config/gstr_language.h"
#include "Engine/guide/maneuvercodes.h"
#include "Engine/guide/middle/gud.h"
#include "Engine/guide/middle/gud_state.h"
#include "Engine/guide/middle/gud_turntext.h"
#include "tests/guide/gud_c_support.h"

using navi::test::gudc::ConfigFolder;
using navi::test::gudc::HandRoute;
using navi::test::gudc::Rec;
using navi::test::gudc::u16;

namespace {

HandRoute *s_route = nullptr;
int32_t s_resolveResult = GUD_OK;
std::map<int32_t, std::u16string> s_maneuverStrings;
tagGPOI s_rows[GUD_JOURNEY_ROWS];
bool s_rowsSet = false;
int32_t s_readCalls = 0;
int32_t s_releaseCalls = 0;
bool s_shortTimes = false;

// Traffic of the hand-made route: record numbers whose state makes them affected.
bool affected(const tagGUDROADDATA *d, int32_t i) { return d->pstTmc != nullptr && d->pstTmc[i].ulState >= 3; }

}  // namespace

extern "C" {

int32_t __wrap_gud_ResolveRoute(void *route, void **out)
{
    if (s_resolveResult != GUD_OK) return s_resolveResult;
    *out = route != nullptr ? route : s_route;
    return GUD_OK;
}

int32_t __wrap_gud_ReadRoadData(void *route, int32_t, tagGUDROADDATA *out)
{
    ++s_readCalls;
    if (s_route == nullptr || route != s_route) return GUD_ERR_DATA;
    s_route->fill(out);
    if (s_shortTimes) --out->lTimeCount;
    return GUD_OK;
}

void __wrap_gud_ReleaseRoadData(tagGUDROADDATA *data)
{
    ++s_releaseCalls;
    data->pstTmc = nullptr;
}

void *__wrap_guide_GetManeuverString(int32_t code)
{
    auto it = s_maneuverStrings.find(code);
    return it == s_maneuverStrings.end() ? nullptr : const_cast<char16_t *>(it->second.c_str());
}

int32_t __wrap_JNY_GetCurrentJourneyPoint(void *rows)
{
    if (!s_rowsSet) return GUD_ERR_NOT_GUIDING;
    *static_cast<tagGPOI **>(rows) = s_rows;
    return GUD_OK;
}

int32_t __wrap_GUD_GetNearestPOIName(int32_t, int32_t, GCHAR *text, int32_t)
{
    if (text != nullptr) text[0] = 0;
    return 0;
}

int32_t __wrap_GUD_CollectTrafEventStreamNum(int32_t mode, tagGOBJECTID *out, const tagGUDROADDATA *data,
                                             int32_t first, int32_t last)
{
    int32_t n = 0;
    for (int32_t i = first; i <= last && i < data->lCount; ++i) {
        if (!affected(data, i)) continue;
        if (mode == 1 && out != nullptr) {
            std::memset(&out[n], 0, sizeof out[n]);
            out[n].unObjectID = static_cast<uint32_t>(i);
        }
        ++n;
    }
    return mode == 0 ? n : 0;
}

int32_t __wrap_GUD_ManeuverTmcMEM_Initialize(int32_t count, int32_t *renewed)
{
    *renewed = 0;
    if (count < 1) return 0;
    const size_t bytes = static_cast<size_t>(count) * GUD_TMC_ARENA_PER_EVENT;
    if (g_stguidance.pEventBuffer != nullptr && g_stguidance.eventBytes >= bytes) return 1;
    Gfree(g_stguidance.pEventBuffer);
    g_stguidance.pEventBuffer = static_cast<uint8_t *>(Gmalloc(bytes));
    if (g_stguidance.pEventBuffer == nullptr) return 0;
    mem_RanAllocator_Init(&g_stguidance.stEventArena, g_stguidance.pEventBuffer, bytes);
    g_stguidance.eventBytes = bytes;
    *renewed = 1;
    return 1;
}

int32_t __wrap_GUD_GetMainRoadIndex(void *, const tagGUDROADDATA *) { return -1; }

// The kernel's next maneuver and special names for the highway panel.
int32_t s_maneuvers = 0;
tagVMNAVIINFO s_navi;
std::map<int32_t, std::pair<int32_t, std::u16string>> s_special;  // road index -> (item kind, text)
tagVMSPNAMERESULT s_spResult;

int32_t __wrap_guide_GetManeuvers(int32_t, int32_t, void *records, void *navi)
{
    if (navi != nullptr) *static_cast<tagVMNAVIINFO *>(navi) = s_navi;
    if (records != nullptr && s_maneuvers > 0) std::memset(records, 0, sizeof(tagVMMANEUVERITEM));
    return s_maneuvers;
}

int32_t __wrap_guide_GetOneRoadSpName(void *, int32_t road, int32_t, void *special)
{
    auto it = s_special.find(road);
    if (it == s_special.end()) return -1;
    std::memset(&s_spResult, 0, sizeof s_spResult);
    s_spResult.nCount = 1;
    s_spResult.astItem[0].nKind = it->second.first;
    s_spResult.astItem[0].pszText = reinterpret_cast<const GCHAR *>(it->second.second.c_str());
    *static_cast<tagVMSPNAMERESULT **>(special) = &s_spResult;
    return 0;
}

}  // extern "C"

namespace {

constexpr uint32_t kSide = GUD_TURN_SIDE_BIT;

// The English and Chinese phrases of the engine strings used below.
struct Words {
    const char16_t *along, *drive, *onto, *heading, *andWord, *arrive, *waypoint, *destination, *left, *right, *east;
};
constexpr Words kEnglish{u"along", u"drive", u"onto", u"heading", u"and", u"Arrive at", u"Waypoint",
                         u"Destination", u"on the left", u"on the right", u"east"};

class TurnList : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(config_.ok());
        ConfigFolder::setLanguage(1);
        std::memset(&g_stguidance, 0, sizeof g_stguidance);
        GUD_FreeTurnIconMem();
        s_maneuverStrings = {{10, u"[t]turn right[t]#"}, {86, u"[t]pass[t]"}, {87, u"[t]pass[t]"},
                             {22, u"[t]arrive[t]"}};
        std::memset(s_rows, 0, sizeof s_rows);
        setRow(0, u"Home");
        setRow(1, u"Library");
        setRow(6, u"Museum Hall");
        s_rowsSet = true;
        s_resolveResult = GUD_OK;
        s_readCalls = s_releaseCalls = 0;
        s_shortTimes = false;
        // Start, two records of Alpha Road (a right turn at the second),
        // way points 1 and 2, Delta Road and the destination.
        route_.recs = {
            {u"Start", u"Alpha Road", 21, 1, 0, 0, 1, 6, 90, 0},
            {u"Alpha Road", u"Alpha Road", 0, 0, 300, 1, 1, 6, 0, 20},
            {u"Alpha Road", u"Beta Street", 10, 25, 200, 0, 1, 6, 0, 80},
            {u"Beta Street", u"Gamma Ave", 86, kSide | 30, 400, 1, 1, 6, 1, 200},
            {u"Gamma Ave", u"Delta Road", 87, 30, 500, 0, 1, 6, 2, 400},
            {u"Delta Road", u"Delta Road", 0, 0, 600, 0, 1, 6, 0, 600},
            {u"Delta Road", u"Museum", 22, 6, 100, 0, 1, 6, 0, 700},
        };
        route_.build(1, 350);
        s_route = &route_;
    }
    void TearDown() override
    {
        GUD_FreeManeuverText();
        s_route = nullptr;
    }

    static void setRow(int32_t row, const std::u16string &name)
    {
        std::memset(s_rows[row].szName, 0, sizeof s_rows[row].szName);
        for (size_t i = 0; i < name.size(); ++i) s_rows[row].szName[i] = name[i];
    }

    std::vector<tagGMANEUVERTEXT> list(int32_t expectResult = GUD_OK)
    {
        tagGMANEUVERTEXTLIST l{};
        int32_t main = -1;
        EXPECT_EQ(GUD_GetManeuverTextList(nullptr, &l, &main), expectResult);
        if (expectResult != GUD_OK) return {};
        EXPECT_EQ(main, 0);
        return std::vector<tagGMANEUVERTEXT>(l.pstItems, l.pstItems + l.ulCount);
    }

    ConfigFolder config_;
    HandRoute route_;
};

// ---- Rules --------------------------------------------------------------------------------------------

TEST(TurnTextRules, MinutesRule)
{
    const std::vector<std::pair<int32_t, int32_t>> cases = {
        {-30, 0}, {0, 0}, {1, 1}, {19, 1}, {20, 1}, {59, 1}, {60, 1}, {79, 1}, {80, 2}, {119, 2}, {139, 2}, {140, 3},
        {3599, 60}, {3600, 60}};
    for (const auto &[seconds, minutes] : cases) EXPECT_EQ(GUD_Second2Minute(seconds), minutes) << seconds << " s";
}

TEST(TurnTextRules, DistanceTexts)
{
    const std::vector<std::pair<int32_t, std::u16string>> cases = {
        {0, u"0m"}, {5, u"5m"}, {999, u"999m"}, {1000, u"1.0km"}, {1234, u"1.2km"}, {9960, u"10.0km"}, {12345, u"12.3km"}};
    for (const auto &[metres, text] : cases) {
        GCHAR out[32];
        GUD_GetDisText(metres, out, 32);
        EXPECT_EQ(u16(out), text) << metres;
    }
    // A short buffer is never overrun.
    GCHAR small[4] = {0x55, 0x55, 0x55, 0x55};
    GUD_GetDisText(12345, small, 3);
    EXPECT_EQ(small[2], 0);
    EXPECT_EQ(small[3], 0x55);
}

TEST(TurnTextRules, CompassWordNumbers)
{
    const std::vector<std::pair<int32_t, int32_t>> cases = {{0, 0},   {360, 0}, {1, 1},   {89, 1},  {90, 2},
                                                            {91, 3},  {179, 3}, {180, 4}, {181, 5}, {269, 5},
                                                            {270, 6}, {271, 7}, {359, 7}, {-1, 0}, {361, 0}};
    for (const auto &[angle, index] : cases) EXPECT_EQ(GUD_GetDriveDirectionIndex(angle), index) << angle;
}

TEST(TurnTextRules, Stripping)
{
    const std::vector<std::pair<std::u16string, std::u16string>> cases = {
        {u"[t]Turn left[t]", u"Turn left"},
        {u"a#b*c", u"abc"},
        {u"x[abc]y", u"xy"},
        {u"[[n]]z", u"z"},
        {u"keep [c]Main[c] road", u"keep Main road"},
        {u"", u""},
        {u"]rest", u""},  // a closing bracket first leaves the depth below zero
    };
    for (const auto &[in, out] : cases) {
        GCHAR buf[300];
        GUD_DeleteCharacter(reinterpret_cast<const GCHAR *>(in.c_str()), buf, 300);
        EXPECT_EQ(u16(buf), out);
    }
    // At most 255 units are read; the output is bounded by its size.
    std::u16string longText(300, u'a');
    GCHAR buf[300];
    GUD_DeleteCharacter(reinterpret_cast<const GCHAR *>(longText.c_str()), buf, 300);
    EXPECT_EQ(u16(buf).size(), 255u);
    GCHAR small[5] = {1, 1, 1, 1, 0x77};
    GUD_DeleteCharacter(reinterpret_cast<const GCHAR *>(longText.c_str()), small, 4);
    EXPECT_EQ(u16(small), u"aaa");
    EXPECT_EQ(small[4], 0x77);
    GUD_DeleteCharacter(nullptr, buf, 300);
    EXPECT_EQ(buf[0], 0);
}

TEST(TurnTextRules, CompassAndSideWordsInBothLanguages)
{
    ConfigFolder config;
    ASSERT_TRUE(config.ok());
    ConfigFolder::setLanguage(1);
    EXPECT_EQ(u16(gud_String(24 + GUD_GetDriveDirectionIndex(90))), u"east");
    EXPECT_EQ(u16(gud_String(24 + GUD_GetDriveDirectionIndex(300))), u"northwest");
    EXPECT_EQ(u16(GUD_GetPointDirectionStr(1)), u"on the left");
    EXPECT_EQ(u16(GUD_GetPointDirectionStr(2)), u"on the right");
    EXPECT_EQ(u16(GUD_GetPointDirectionStr(0)), u"on the right");
    ConfigFolder::setLanguage(0);
    EXPECT_EQ(u16(gud_String(24 + GUD_GetDriveDirectionIndex(180))), u"南");
    EXPECT_EQ(u16(GUD_GetPointDirectionStr(1)), u"左侧");
}

// ---- Composition and the plain list ---------------------------------------------------------------------

TEST_F(TurnList, EnglishTextsNumberWayPointsAndMarkTheEntryBeforeEach)
{
    const auto items = list();
    ASSERT_EQ(items.size(), 8u);
    const Words &w = kEnglish;
    auto s = [](const char16_t *t) { return std::u16string(t); };
    // Start: the journey name of row 0.
    EXPECT_EQ(u16(items[0].szText), u"Home");
    EXPECT_EQ(items[0].ulTurnKind, 1u);
    // Along Alpha Road (two records, 500 m) with the right turn onto Beta Street.
    EXPECT_EQ(u16(items[1].szText), s(w.along) + u"[c] Alpha Road[c] " + w.heading + u"[a] " + w.east + u"[a] " +
                                        w.andWord + u" " + w.drive + u"[d] 500m[d],[t]turn right[t] " + w.onto +
                                        u"[n] Beta Street[n]");
    EXPECT_EQ(items[1].lDistance, 500);
    EXPECT_EQ(items[1].ulRecord, 2u);
    EXPECT_EQ(items[1].ulTurnKind, 25u);
    EXPECT_EQ(items[1].lLights, 1);
    // Two way points: numbered 1 and 2, sides from the records; the entry
    // of the way point gets kind 17 (picture side kept), the next one the name.
    EXPECT_EQ(u16(items[2].szText), s(w.along) + u"[c] Beta Street[c] " + w.drive + u"[d] 400m[d]," + w.arrive +
                                        u"[n] " + w.waypoint + u" 1[n](" + w.left + u")");
    EXPECT_EQ(items[2].ulTurnKind, kSide | GUD_TURN_BEFORE_POINT);
    EXPECT_EQ(u16(items[3].szText), u"Library");
    EXPECT_EQ(items[3].ulTurnKind, kSide | 30u);
    EXPECT_EQ(items[3].lDistance, 0);
    EXPECT_EQ(u16(items[4].szText), s(w.along) + u"[c] Gamma Ave[c] " + w.drive + u"[d] 500m[d]," + w.arrive +
                                        u"[n] " + w.waypoint + u" 2[n](" + w.right + u")");
    EXPECT_EQ(items[4].ulTurnKind, static_cast<uint32_t>(GUD_TURN_BEFORE_POINT));
    // Row 2 has no name and no POI is near: the road's name.
    EXPECT_EQ(u16(items[5].szText), u"Gamma Ave");
    // Delta Road to the destination (700 m), then the destination's name.
    EXPECT_EQ(u16(items[6].szText), s(w.along) + u"[c] Delta Road[c] " + w.drive + u"[d] 700m[d]," + w.arrive +
                                        u"[n] " + w.destination + u"[n](Museum)");
    EXPECT_EQ(items[6].ulTurnKind, static_cast<uint32_t>(GUD_TURN_BEFORE_POINT));
    EXPECT_EQ(u16(items[7].szText), u"Museum Hall");
    EXPECT_EQ(items[7].ulTurnKind, 6u);
    EXPECT_EQ(s_releaseCalls, 1);
}

TEST_F(TurnList, StrippedTextsNameTheRoutesRoads)
{
    const auto items = list();
    ASSERT_EQ(items.size(), 8u);
    std::vector<std::u16string> plain;
    for (const auto &e : items) {
        GCHAR buf[GUD_TEXT_UNITS];
        GUD_DeleteCharacter(e.szText, buf, GUD_TEXT_UNITS);
        plain.push_back(u16(buf));
    }
    // The tags go, the names between them stay.
    EXPECT_EQ(plain[1], u"along Alpha Road heading east and drive 500m,turn right onto Beta Street");
    EXPECT_EQ(plain[2], u"along Beta Street drive 400m,Arrive at Waypoint 1(on the left)");
    std::u16string all;
    for (const auto &t : plain) all += t + u"|";
    for (const char16_t *road : {u"Alpha Road", u"Beta Street", u"Gamma Ave", u"Delta Road"})
        EXPECT_NE(all.find(road), std::u16string::npos);
}

TEST_F(TurnList, OneWayPointHasNoNumber)
{
    route_.recs[4] = {u"Gamma Ave", u"Delta Road", 0, 0, 500, 0, 1, 6, 0, 400};
    route_.build(1, 350);
    const auto items = list();
    ASSERT_EQ(items.size(), 7u);
    EXPECT_EQ(u16(items[2].szText), u"along[c] Beta Street[c] drive[d] 400m[d],Arrive at[n] Waypoint[n](on the left)");
    // The record after the way point: no action text below kind 20, the road entered.
    EXPECT_EQ(u16(items[4].szText), u"along[c] Gamma Ave[c] drive[d] 500m[d],onto[n] Delta Road[n]");
    EXPECT_EQ(items[4].ulTurnKind, static_cast<uint32_t>(GUD_TURN_PLAIN));
}

TEST_F(TurnList, ChineseTextsHaveNoSpaces)
{
    ConfigFolder::setLanguage(0);
    const auto items = list();
    ASSERT_EQ(items.size(), 8u);
    EXPECT_EQ(u16(items[1].szText), u"沿[c]Alpha Road[c]向[a]东[a]出发行驶[d]500m[d],[t]turn right[t]进入[n]Beta Street[n]");
    EXPECT_EQ(u16(items[2].szText), u"沿[c]Beta Street[c]行驶[d]400m[d],到达[n]途经点1[n](左侧)");
}

TEST_F(TurnList, FlagsMinutesAndDistanceFromTheCar)
{
    const auto items = list();
    ASSERT_EQ(items.size(), 8u);
    // The car is on road index 1: record 2 is the next maneuver.
    EXPECT_EQ(items[0].lFlags, 0);
    EXPECT_EQ(items[1].lFlags, GUD_FLAG_NEXT);
    EXPECT_EQ(items[2].lFlags, 1 + GUD_FLAG_AHEAD);  // the record's light bit kept
    EXPECT_EQ(items[7].lFlags, GUD_FLAG_AHEAD);
    EXPECT_EQ(items[1].lMinutes, 2);   // 80 s
    EXPECT_EQ(items[2].lMinutes, 4);   // 200 s: 3 min 20 s
    EXPECT_EQ(items[1].lFromCar, 150); // 500 m from the start, car at 350 m
    EXPECT_EQ(items[0].lFromCar, 0);
    EXPECT_EQ(items[1].lRemain, 1600);
    // A second request refreshes the same list for the car further on.
    route_.build(3, 1000);
    const auto again = list();
    ASSERT_EQ(again.size(), 8u);
    EXPECT_EQ(u16(again[1].szText), u16(items[1].szText));
    EXPECT_EQ(again[1].lFlags, 0);
    EXPECT_EQ(again[4].lFlags, GUD_FLAG_NEXT);  // record 4
    EXPECT_EQ(again[6].lFlags, GUD_FLAG_AHEAD);
    EXPECT_EQ(again[4].lFromCar, 400);
}

TEST_F(TurnList, LanguageChangeRebuildsTheList)
{
    const auto en = list();
    ConfigFolder::setLanguage(0);
    const auto zh = list();
    ASSERT_EQ(zh.size(), en.size());
    EXPECT_NE(u16(zh[1].szText), u16(en[1].szText));
}

TEST_F(TurnList, EventArraysCoverEachEntrysRecords)
{
    route_.build(1, 350);
    route_.tmc[1].ulState = 4;  // inside the Alpha Road entry
    route_.tmc[5].ulState = 3;  // inside the destination entry
    const auto items = list();
    ASSERT_EQ(items.size(), 8u);
    EXPECT_EQ(g_stguidance.bTraffic, 1);
    EXPECT_EQ(items[1].lEventCount, 1);
    ASSERT_NE(items[1].pstEvents, nullptr);
    EXPECT_EQ(items[1].pstEvents[0].unObjectID, 1u);
    EXPECT_EQ(items[2].lEventCount, 0);
    EXPECT_EQ(items[6].lEventCount, 1);
    EXPECT_EQ(items[1].lTrafficState, 0);
    EXPECT_EQ(items[6].lTrafficState, 0);
    // Refreshed: the arrays are given back and rebuilt over the same stretches.
    const auto again = list();
    ASSERT_EQ(again.size(), 8u);
    EXPECT_EQ(again[1].lEventCount, 1);
    EXPECT_EQ(again[2].lEventCount, 0);
    EXPECT_EQ(again[6].lEventCount, 1);
    EXPECT_EQ(again[7].lEventCount, 0);
}

TEST_F(TurnList, BadRequestsAndInconsistentData)
{
    int32_t main = 0;
    EXPECT_EQ(GUD_GetManeuverTextList(nullptr, nullptr, &main), GUD_ERR_ARGUMENT);
    s_resolveResult = GUD_ERR_ARGUMENT;
    tagGMANEUVERTEXTLIST l{};
    EXPECT_EQ(GUD_GetManeuverTextList(reinterpret_cast<void *>(0x1234), &l, &main), GUD_ERR_ARGUMENT);
    s_resolveResult = GUD_ERR_NOT_GUIDING;
    EXPECT_EQ(GUD_GetManeuverTextList(nullptr, &l, &main), GUD_ERR_NOT_GUIDING);
    s_resolveResult = GUD_OK;
    s_shortTimes = true;
    EXPECT_EQ(GUD_GetManeuverTextList(nullptr, &l, &main), GUD_ERR_NOT_GUIDING);
    EXPECT_EQ(g_stguidance.stTurnList.pstItems, nullptr);
    EXPECT_EQ(s_releaseCalls, 1);
}

TEST_F(TurnList, EveryRecordCountedOnce)
{
    tagGUDROADDATA data;
    route_.fill(&data);
    // Entries: start, the turn, two way points and the destination, each
    // journey point with a second entry.
    EXPECT_EQ(GUD_GetRoadListNum(&data), 8);
    int32_t covered = 0;
    GUD_ResetTurnListMarks();
    GCHAR text[GUD_TEXT_UNITS];
    for (int32_t idx = 0; idx < data.lCount;) {
        int32_t next = 0, chosen = 0, distance = 0;
        GUD_ComRoadCrossInfo(&data, idx, &next, &chosen, &distance, text);
        ASSERT_GT(next, idx);
        covered += next - idx;
        idx = next;
    }
    EXPECT_EQ(covered, data.lCount);
}

TEST_F(TurnList, EntryStates)
{
    tagGUDROADDATA data;
    route_.fill(&data);
    GUD_ResetTurnListMarks();
    EXPECT_EQ(GUD_GetCrossTurnType(&data.pstRecords[0]), -1);
    EXPECT_EQ(GUD_GetCrossTurnType(&data.pstRecords[1]), 1);
    EXPECT_EQ(GUD_GetCrossTurnType(&data.pstRecords[2]), 4);
    EXPECT_EQ(GUD_GetCrossTurnType(&data.pstRecords[3]), 2);
    EXPECT_EQ(GUD_GetCrossTurnType(&data.pstRecords[6]), 3);
    tagVMROUTELISTREC special = data.pstRecords[2];
    special.unImage = kSide | GUD_TURN_SPECIAL;
    EXPECT_EQ(GUD_GetCrossTurnType(&special), 5);
    tagVMROUTELISTREC shunt = data.pstRecords[1];
    for (uint8_t k : {11, 12, 13, 14, 16}) {
        shunt.ucNextKind = k;
        EXPECT_EQ(GUD_IsShuntToRoad(&shunt), 1) << int(k);
    }
    shunt.ucNextKind = 15;
    EXPECT_EQ(GUD_IsShuntToRoad(&shunt), 0);
}

// The words of a table row as the kernel hands them over (UTF-16).
std::u16string wordsOf(const char *utf8)
{
    GCHAR buf[GUD_TEXT_UNITS] = {};
    Gutf8towcs(buf, GUD_TEXT_UNITS - 1, utf8);
    return std::u16string(reinterpret_cast<const char16_t *>(buf));
}

// Every maneuver of the table, with the turn picture and words the table
// gives it, makes an entry of its own in the turn list, at its record, and
// the entry's text says what to do there: none is folded into the entry
// after it. The whole route runs along one named road, each maneuver after a
// plain record, so that no change of name ends an entry and nothing but the
// maneuver's picture decides.
TEST_F(TurnList, EveryManeuverOfTheTableMakesItsOwnEntry)
{
    const std::u16string road = u"Long Road";
    route_.recs = {{u"Start", road, 21, 1, 0, 0, 1, 6, 90, 0}};
    std::map<int32_t, const navi::maneuvercodes::ManeuverRow *> at;   // record -> row
    int32_t seconds = 0;
    for (const navi::maneuvercodes::ManeuverRow &row : navi::maneuvercodes::kManeuvers) {
        const int32_t code = static_cast<int32_t>(row.code);
        s_maneuverStrings[code] = wordsOf(row.textEn);
        route_.recs.push_back({road, road, 0, 0, 300, 0, 1, 6, 0, seconds += 20});
        at[static_cast<int32_t>(route_.recs.size())] = &row;
        route_.recs.push_back({road, road, code, row.image, 200, 0, 1, 6, 0, seconds += 15});
    }
    route_.recs.push_back({road, u"Museum", 22, 6, 100, 0, 1, 6, 0, seconds + 10});
    route_.build(1, 100);
    std::map<int32_t, std::u16string> entries;   // record -> entry text
    for (const tagGMANEUVERTEXT &item : list()) entries[static_cast<int32_t>(item.ulRecord)] = u16(item.szText);
    for (const auto &[record, row] : at) {
        SCOPED_TRACE(row->textEn);
        ASSERT_EQ(entries.count(record), 1u) << "no entry at record " << record;
        EXPECT_NE(entries[record].find(wordsOf(row->textEn)), std::u16string::npos)
            << std::string(entries[record].begin(), entries[record].end());
    }
    // Nothing else: the start, one entry a maneuver, the destination.
    EXPECT_EQ(entries.size(), at.size() + 2);
}

// A maneuver into a roundabout leads onto the circle, whose pieces carry the
// kernel's unknown-road name and the entry's turn picture: the turn text
// names the exit taken and the exit road after the circle, found by the
// first record that leaves it, and the pieces make no entries of their own.
// An exit onto anything but a road, or a destination on the circle, names no
// road. The English entry leaving the start does not fit whole (120 units):
// it gives up the name of the road driven on, never the road turned onto.
TEST_F(TurnList, RoundaboutEntryNamesTheExitRoad)
{
    const navi::maneuvercodes::ManeuverRow &row =
        *navi::maneuvercodes::rowOfCode(navi::maneuvercodes::codeOf(navi::maneuvercodes::Turn::Roundabout, 2));
    const int32_t kEnterRoundabout = static_cast<int32_t>(row.code);
    const uint32_t kRoundaboutPicture = row.image;
    s_maneuverStrings[kEnterRoundabout] = u"[t]enter the roundabout and take the 2nd exit[t]";
    const std::u16string unnamed = u"No Defined Road";   // the kernel's text for a road without a name
    struct Case {
        const char *name;
        uint8_t exitKind;   // next kind of the circle's last piece
        std::u16string enText, zhText;
    };
    const std::vector<Case> cases = {
        {"exit onto a road", 1, u"[t]enter the roundabout and take the 2nd exit[t] onto[n] Rose Street[n]",
         u"[t]enter the roundabout and take the 2nd exit[t]进入[n]Rose Street[n]"},
        {"exit onto a side road", 7, u"[t]enter the roundabout and take the 2nd exit[t] onto[n] Rose Street[n]",
         u"[t]enter the roundabout and take the 2nd exit[t]进入[n]Rose Street[n]"},
        {"exit onto a ramp", 11, u"[t]enter the roundabout and take the 2nd exit[t]",
         u"[t]enter the roundabout and take the 2nd exit[t]"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Start, Alpha Road into the roundabout, two pieces of the circle,
        // Rose Street and the destination.
        route_.recs = {
            {u"Start", u"Alpha Road", 21, 1, 0, 0, 1, 6, 90, 0},
            {u"Alpha Road", u"Alpha Road", 0, 0, 300, 0, 1, 6, 0, 20},
            {u"Alpha Road", unnamed, kEnterRoundabout, kRoundaboutPicture, 200, 0, 4, 4, 0, 40},
            {unnamed, unnamed, 0, kRoundaboutPicture, 15, 0, 4, 4, 0, 45},
            {unnamed, u"Rose Street", 0, kRoundaboutPicture, 10, 0, c.exitKind, 6, 0, 50},
            {u"Rose Street", u"Rose Street", 0, 0, 400, 0, 1, 6, 0, 90},
            {u"Rose Street", u"Museum", 22, 6, 100, 0, 1, 6, 0, 100},
        };
        route_.build(1, 100);
        for (int32_t language : {1, 0}) {
            ConfigFolder::setLanguage(language);
            GUD_FreeManeuverText();
            const auto items = list();
            ASSERT_GE(items.size(), 2u);
            // Entry 1: along Alpha Road (500 m) into the roundabout at record 2;
            // the piece of the circle between (record 3) makes no entry.
            EXPECT_EQ(items[1].ulRecord, 2u);
            for (const tagGMANEUVERTEXT &item : items) EXPECT_NE(item.ulRecord, 3u);
            const std::u16string text = u16(items[1].szText);
            const std::u16string want = language == 1 ? c.enText : c.zhText;
            const size_t comma = text.find(u"[d],");
            ASSERT_NE(comma, std::u16string::npos) << std::string(text.begin(), text.end());
            EXPECT_EQ(text.substr(comma + 4), want);
            EXPECT_EQ(text.find(unnamed), std::u16string::npos);
            // The road driven on is named where the whole fits: in Chinese, and
            // in English when no road turned onto follows the turn.
            EXPECT_EQ(text.find(u"Alpha Road") != std::u16string::npos, language == 0 || c.exitKind == 11);
        }
    }

    // The destination on the circle: no exit road to name.
    route_.recs = {
        {u"Start", u"Alpha Road", 21, 1, 0, 0, 1, 6, 90, 0},
        {u"Alpha Road", u"Alpha Road", 0, 0, 300, 0, 1, 6, 0, 20},
        {u"Alpha Road", unnamed, kEnterRoundabout, kRoundaboutPicture, 200, 0, 4, 4, 0, 40},
        {unnamed, unnamed, 0, kRoundaboutPicture, 15, 0, 4, 4, 0, 45},
        {unnamed, u"Museum", 22, 6, 100, 0, 4, 4, 0, 100},
    };
    route_.build(1, 100);
    ConfigFolder::setLanguage(1);
    GUD_FreeManeuverText();
    const auto items = list();
    ASSERT_GE(items.size(), 2u);
    const std::u16string text = u16(items[1].szText);
    const size_t comma = text.find(u"[d],");
    ASSERT_NE(comma, std::u16string::npos);
    EXPECT_EQ(text.substr(comma + 4), u"[t]enter the roundabout and take the 2nd exit[t]");
}

}  // namespace

namespace {

// ---- Highway panel --------------------------------------------------------------------------------------

class HighwayPanel : public TurnList {
protected:
    void SetUp() override
    {
        TurnList::SetUp();
        // Start, a city road onto the highway, three highway roads (facilities
        // on the first and the third), the exit road and the destination.
        route_.recs = {
            {u"Start", u"Ring Road", 21, 1, 0, 0, 1, 6, 90, 0},
            {u"Ring Road", u"G15", 10, 25, 250, 0, 1, 1, 0, 10},
            {u"G15", u"G15", 0, 0, 1000, 0, 1, 1, 0, 40, 3},
            {u"G15", u"G15", 0, 0, 1000, 0, 1, 1, 0, 80},
            {u"G15", u"G15", 0, 0, 1000, 0, 1, 1, 0, 120, 9},
            {u"G15", u"Exit Road", 10, 25, 500, 0, 1, 6, 0, 150},
            {u"Exit Road", u"Museum", 22, 6, 300, 0, 1, 6, 0, 200},
        };
        carOn(1, 400);
        s_special = {{1, {7, u"Rest Area"}}, {3, {3, u"Fuel"}}};
        std::memset(&s_navi, 0, sizeof s_navi);
        s_navi.ucClass = 1;
        s_navi.nToManeuver = 3100;
        s_navi.nTime = 150;
        s_navi.nRemain = 3650;
        s_navi.pszCurName = const_cast<GCHAR *>(reinterpret_cast<const GCHAR *>(u"G15"));
        s_navi.pszNextName = const_cast<GCHAR *>(reinterpret_cast<const GCHAR *>(u"Exit Road"));
        s_maneuvers = 1;
    }
    void TearDown() override
    {
        GUD_FreeHighwayManeuverInfo();
        s_maneuvers = 0;
        s_special.clear();
        TurnList::TearDown();
    }
    void carOn(int32_t road, int32_t driven) { route_.build(road, driven); }
};

TEST_F(HighwayPanel, HighwayEndAndFacilitiesAhead)
{
    tagGHIGHWAYMANEUVERINFO *h = nullptr;
    ASSERT_EQ(GUD_GetHighwayManeuverInfo(&h), GUD_OK);
    ASSERT_NE(h, nullptr);
    // The exit road's record: 3,750 m from the start, the car at 400 m.
    EXPECT_EQ(h->lToHighwayEnd, 3350);
    EXPECT_EQ(h->lToHighwayEndMinutes, 3);  // 150 s
    EXPECT_EQ(u16(h->szAfterName), u"Exit Road");
    EXPECT_EQ(h->lToManeuver, 3100);
    EXPECT_EQ(h->lToManeuverSeconds, 150);
    EXPECT_EQ(h->lRemain, 3650);
    EXPECT_EQ(u16(h->szCurName), u"G15");
    EXPECT_EQ(u16(h->szNextName), u"Exit Road");
    ASSERT_EQ(h->lFacilityCount, 2);
    EXPECT_EQ(h->pstFacilities[0].lFromCar, 850);
    EXPECT_EQ(h->pstFacilities[0].lMinutes, 1);  // 40 s
    EXPECT_EQ(h->pstFacilities[0].lSpecial, 3);
    EXPECT_EQ(u16(h->pstFacilities[0].szName), u"Rest Area");
    EXPECT_EQ(h->pstFacilities[1].lFromCar, 2850);
    EXPECT_EQ(h->pstFacilities[1].lMinutes, 2);  // 120 s
    EXPECT_EQ(u16(h->pstFacilities[1].szName), u"the service area");  // kind 3: string 157
    // Past the first facility: the rest, refreshed for the car.
    carOn(3, 2500);
    ASSERT_EQ(GUD_GetHighwayManeuverInfo(&h), GUD_OK);
    ASSERT_EQ(h->lFacilityCount, 1);
    EXPECT_EQ(h->pstFacilities[0].lFromCar, 750);
    EXPECT_EQ(u16(h->pstFacilities[0].szName), u"the service area");
    // Past both: none left.
    carOn(4, 3400);
    ASSERT_EQ(GUD_GetHighwayManeuverInfo(&h), GUD_OK);
    EXPECT_EQ(h->lFacilityCount, 0);
    EXPECT_EQ(h->pstFacilities, nullptr);
}

TEST_F(HighwayPanel, NoHighwayEndAheadAndBadData)
{
    tagGHIGHWAYMANEUVERINFO *h = nullptr;
    carOn(5, 3700);
    s_navi.ucClass = 6;
    EXPECT_EQ(GUD_GetHighwayManeuverInfo(&h), GUD_ERR_FAIL);
    s_shortTimes = true;
    EXPECT_EQ(GUD_GetHighwayManeuverInfo(&h), GUD_ERR_DATA);
    s_shortTimes = false;
    s_maneuvers = 0;
    EXPECT_EQ(GUD_GetHighwayManeuverInfo(&h), GUD_ERR_DATA);
}

}  // namespace

namespace {

// ---- Next-turn text of the next-maneuver panel --------------------------------------------------------------

class NextTurnText : public TurnList {
protected:
    void SetUp() override
    {
        TurnList::SetUp();
        s_maneuvers = 1;
        std::memset(&s_navi, 0, sizeof s_navi);
        s_special.clear();
    }
    void TearDown() override
    {
        s_maneuvers = 0;
        s_special.clear();
        TurnList::TearDown();
    }
    // Start, three roads and the destination; the car on road index 1, so
    // record 2 is the next maneuver.
    std::u16string nextText(const Rec &r2, const Rec &r3 = {u"C", u"D", 0, 0, 100, 0, 1, 6},
                            const Rec &r4 = {u"D", u"E", 0, 0, 100, 0, 1, 6})
    {
        route_.recs = {{u"Start", u"A", 21, 1, 0, 0, 1, 6, 90, 0}, {u"A", u"B", 10, 25, 100, 0, 1, 6},
                       r2, r3, r4, {u"E", u"Museum", 22, 6, 100, 0, 1, 6}};
        route_.build(1, 150);
        tagGMANEUVERINFO *m = nullptr;
        EXPECT_EQ(GUD_GetManeuverInfo(&m), GUD_OK);
        return m != nullptr ? u16(m->szNextName) : u"<none>";
    }
};

TEST_F(NextTurnText, ByEntryStateAndNextKind)
{
    // Ordinary roads: the next name, else the road kind's word.
    EXPECT_EQ(nextText({u"B", u"Beta", 10, 25, 100, 0, 1, 6}), u"Beta");
    EXPECT_EQ(nextText({u"B", u"", 10, 25, 100, 0, 1, 1}), u"the expressway");
    EXPECT_EQ(nextText({u"B", u"", 10, 25, 100, 0, 1, 2}), u"the urban expressway");
    EXPECT_EQ(nextText({u"B", u"", 10, 25, 100, 0, 7, 6}), u"the tunnel");
    EXPECT_EQ(nextText({u"B", u"", 10, 25, 100, 0, 5, 6}), u"the service area");
    EXPECT_EQ(nextText({u"B", u"Unnamed road", 10, 25, 100, 0, 15, 6}), u"the ramp");
    // Kind 2: the first later record of another kind.
    EXPECT_EQ(nextText({u"B", u"x", 10, 25, 100, 0, 2, 6}, {u"C", u"x", 0, 0, 100, 0, 2, 6},
                       {u"D", u"Delta", 0, 0, 100, 0, 1, 6}),
              u"Delta");
    // Ramps: the next record decides.
    EXPECT_EQ(nextText({u"B", u"B", 10, 25, 100, 0, 12, 6}, {u"C", u"Gamma", 0, 0, 100, 0, 1, 6}), u"Gamma");
    EXPECT_EQ(nextText({u"B", u"B", 10, 25, 100, 0, 12, 6}, {u"C", u"C", 0, 0, 100, 0, 13, 6}), u"the ramp");
    EXPECT_EQ(nextText({u"B", u"B", 10, 25, 100, 0, 12, 6}, {u"C", u"C", 0, 0, 100, 0, 8, 6}), u"the road");
    EXPECT_EQ(nextText({u"B", u"B", 10, 25, 100, 0, 12, 6}, {u"C", u"W", 86, 30, 100, 0, 1, 6}), u"Library");
    // Kind 4 walks on over kind 4 records to a road: the road text of the record after it.
    EXPECT_EQ(nextText({u"B", u"B", 10, 25, 100, 0, 4, 6}, {u"C", u"C", 0, 0, 100, 0, 4, 6},
                       {u"D", u"Delta", 0, 0, 100, 0, 1, 6}),
              u"Museum");
    // Other kinds: the first special name (kind 9 skipped) and "and", else string 159.
    s_special = {{1, {3, u"Exit 12"}}};
    EXPECT_EQ(nextText({u"B", u"B", 10, 25, 100, 0, 8, 6}), u"Exit 12 and");
    s_special = {{1, {9, u"Skipped"}}};
    EXPECT_EQ(nextText({u"B", u"B", 10, 25, 100, 0, 8, 6}), u"the road");
    // Kind 0 or 20 and above: nothing, so the no-name text.
    EXPECT_EQ(nextText({u"B", u"B", 10, 25, 100, 0, 25, 6}), u"Unnamed road");
    // Way point 2 without a name of its own, the destination, a special entry.
    EXPECT_EQ(nextText({u"B", u"W", 87, 30, 100, 0, 1, 6}), u"Waypoint 2");
    EXPECT_EQ(nextText({u"B", u"E", 22, 6, 100, 0, 1, 6}), u"Museum Hall");
    s_special.clear();
    EXPECT_EQ(nextText({u"B", u"B", 10, GUD_TURN_SPECIAL, 100, 0, 1, 6}), u"Special road");
    s_special = {{1, {9, u"Toll Plaza"}}};
    EXPECT_EQ(nextText({u"B", u"B", 10, GUD_TURN_SPECIAL, 100, 0, 1, 6}), u"Toll Plaza");
}

}  // namespace
