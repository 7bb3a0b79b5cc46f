// Main roads: the share table, the classification of hand-made routes (the
// expected beginnings worked out by hand from the lengths, classes and
// names in each route's comment), the province extras, the merge of
// neighbours of one name, the six-entry cache, and the main-road form of
// the turn list (its entries, texts, distances and sub-entries).
#include <gtest/gtest.h>

#include <cstring>

#include "Engine/guide/middle/gud.h"
#include "tests/guide/gud_d_doubles.h"

namespace {

using namespace navi::gudd;

int s_handles[8];
void *handle(int i) { return &s_handles[i]; }

// 10,000 m, every road class 6 (share 0.14). Stretches (length = the
// remaining distance of the first record minus that of the last one of the
// same name): A 300 (0.03), Long 5,000 (0.5), C 600 (0.06), D 900 (0.09),
// E 300 (0.03), Z 0. Long is a main road; E replaces A among the three held
// candidates (equal share), and the two smallest held, E and C, join it.
std::vector<Rec> longAndShort()
{
    return {
        {.name = u"Start", .nextName = u"A"},
        {.name = u"A", .length = 300},    {.name = u"A", .length = 300},
        {.name = u"Long", .length = 1000}, {.name = u"Long", .length = 3000}, {.name = u"Long", .length = 2000},
        {.name = u"C", .length = 400},    {.name = u"C", .length = 600},
        {.name = u"D", .length = 500},    {.name = u"D", .length = 900},
        {.name = u"E", .length = 200},    {.name = u"E", .length = 300},
        {.name = u"Z", .length = 500},
    };
}

// 10,000 m: M from record 1 (2,000 m, 0.2), an unnamed road (or a way point
// when way is set), M again from record 4 (2,500 m), P from record 6
// (2,000 m), an unnamed destination.
std::vector<Rec> sameNameTwice(bool way)
{
    return {
        {.name = u"Start", .nextName = u"M"},
        {.name = u"M", .length = 500, .nextName = u"M"},
        {.name = u"M", .length = 2000, .attr = 1},
        {.name = nullptr, .length = 100, .code = way ? 86 : 0},
        {.name = u"M", .length = 500},
        {.name = u"M", .length = 2500, .state = 4},
        {.name = u"P", .length = 500},
        {.name = u"P", .length = 2000},
        {.name = nullptr, .length = 1900},
    };
}

// 20,000 m over two provinces (x below 5,000: province 1, else 2). S1 in
// the start province holds 0.075 of the route (no main road, and no
// candidate: the start record's next kind is 2) but 0.75 of the part before
// the first main road; Main and Main2 hold 0.4 each in province 2.
std::vector<Rec> twoProvinces()
{
    return {
        {.name = u"Start", .nextKind = 2, .nextName = u"S1", .x = 1000},
        {.name = u"S1", .length = 300, .x = 1000},
        {.name = u"S1", .length = 1500, .x = 1000},
        {.name = nullptr, .length = 200, .x = 1000},
        {.name = u"Main", .length = 1000, .x = 9000},
        {.name = u"Main", .length = 8000, .x = 9000},
        {.name = u"Main2", .length = 1000, .x = 9000},
        {.name = u"Main2", .length = 8000, .x = 9000},
        {.name = nullptr, .length = 0, .x = 9000},
    };
}

std::vector<int32_t> classify(Route &route)
{
    tagGUDROADDATA data = dataOf(route, handle(0));
    int32_t *indexes = nullptr;
    const int32_t n = GUD_ClassifyMainRoad(&data, &indexes);
    std::vector<int32_t> out;
    if (indexes != nullptr) {
        out.assign(indexes, indexes + n + 1);  // with the end mark
        Gfree(indexes);
    } else {
        EXPECT_LT(n, 2);
    }
    return out;
}

class GudMainRoad : public ::testing::Test {
protected:
    void SetUp() override
    {
        reset();
        clearState();
        for (int i = 0; i < 8; ++i) doubles().listed.insert(handle(i));
        doubles().guided = handle(0);
    }
    void TearDown() override { clearState(); }
};

TEST_F(GudMainRoad, ShareTableByClass)
{
    struct Case {
        int32_t cls;
        double share;
        int32_t main;
    };
    const Case cases[] = {
        {1, 0.03, 1},  {1, 0.0299, 0}, {2, 0.04, 1},  {2, 0.039, 0},  {3, 0.06, 1},  {3, 0.059, 0},
        {4, 0.09, 1},  {4, 0.089, 0},  {5, 0.11, 1},  {5, 0.109, 0},  {6, 0.14, 1},  {6, 0.139, 0},
        {7, 0.16, 1},  {7, 0.159, 0},  {8, 0.18, 1},  {9, 0.179, 0},  {10, 0.5, 1},  {11, 0.17, 0},
        {0, 0.0, 1},   {12, 0.001, 1}, {6, 0.1 + 0.04, 1},  // equal within the tolerance
    };
    for (const Case &c : cases) EXPECT_EQ(GUD_JudgeMainRoadByDis(c.cls, c.share), c.main) << c.cls << " " << c.share;
}

TEST_F(GudMainRoad, LongRoadAndTwoHeldCandidates)
{
    Route route = makeRoute(longAndShort());
    EXPECT_EQ(classify(route), (std::vector<int32_t>{3, 6, 10, 13}));
    // Counting alone writes nothing.
    int32_t out[4] = {-7, -7, -7, -7};
    EXPECT_EQ(GUD_CollectMainRoad(route.records.data(), 1, 13, 10000, 1, out), 3);
    EXPECT_EQ(out[0], -7);
    // Province codes asked at level 3 for the first and the last record.
    EXPECT_EQ(doubles().adminLevels, (std::vector<int32_t>{3, 3}));
}

// 12,000 m. A (class 9) runs on over X, passed over after its connecting
// next kind 3, to A of class 2: 1,500 m = 0.125, a main road by class 2's
// 0.04 (not by class 9's 0.18); X is no start of its own. B's stretch ends
// at the second of two passed-over records (200 m, a candidate); E holds
// 0.25, F (0.05) is a candidate. B tops the two main roads up to three.
TEST_F(GudMainRoad, ConnectingKindsAndTheStretchClass)
{
    Route route = makeRoute({
        {.name = u"Start"},
        {.name = u"A", .length = 1000, .cls = 9, .nextKind = 3},
        {.name = u"X", .length = 500, .cls = 1},
        {.name = u"A", .length = 1000, .cls = 2},
        {.name = u"B", .length = 100, .nextKind = 9},
        {.name = u"C", .length = 100, .nextKind = 10},
        {.name = u"D", .length = 100},
        {.name = u"E", .length = 3000},
        {.name = u"E", .length = 3000},
        {.name = u"F", .length = 100},
        {.name = u"F", .length = 600},
        {.name = nullptr, .length = 2500},
    });
    int32_t out[4] = {-1, -1, -1, -1};
    ASSERT_EQ(GUD_CollectMainRoad(route.records.data(), 1, 12, 12000, 0, out), 3);
    EXPECT_EQ(std::vector<int32_t>(out, out + 3), (std::vector<int32_t>{1, 4, 7}));
    // A of class 9 all along is only a candidate: the two smallest held
    // candidates, B and F (0.05), top E up.
    route.records[3].ucOwnClass = 9;
    ASSERT_EQ(GUD_CollectMainRoad(route.records.data(), 1, 12, 12000, 0, out), 3);
    EXPECT_EQ(std::vector<int32_t>(out, out + 3), (std::vector<int32_t>{4, 7, 9}));
    // Without a positive total nothing is a beginning or a candidate.
    EXPECT_EQ(GUD_CollectMainRoad(route.records.data(), 1, 12, 0, 1, nullptr), 0);
}

TEST_F(GudMainRoad, RoutesWithoutMainRoads)
{
    // Two roads of 0.48 each: none at exactly 5,000 m, two at 5,001 m.
    std::vector<Rec> r = {{.name = u"Start"},           {.name = u"X", .length = 100}, {.name = u"X", .length = 2400},
                          {.name = u"Y", .length = 100}, {.name = u"Y", .length = 2400}, {.name = nullptr, .length = 0}};
    Route at5000 = makeRoute(r);
    EXPECT_TRUE(classify(at5000).empty());
    r.back().length = 1;
    Route at5001 = makeRoute(r);
    EXPECT_EQ(classify(at5001), (std::vector<int32_t>{1, 3, 6}));

    // One name everywhere, and no name anywhere.
    std::vector<Rec> one(6, Rec{.name = u"Q", .length = 3000});
    one[0].length = 0;
    Route oneName = makeRoute(one);
    EXPECT_TRUE(classify(oneName).empty());
    for (Rec &x : one) x.name = nullptr;
    Route noName = makeRoute(one);
    EXPECT_TRUE(classify(noName).empty());
    EXPECT_EQ(doubles().adminCalls, 2);  // only the 5,001 m route got that far
}

TEST_F(GudMainRoad, SameNameNeighboursMergedWayPointKeepsBoth)
{
    Route merged = makeRoute(sameNameTwice(false));
    EXPECT_EQ(classify(merged), (std::vector<int32_t>{1, 6, 9}));
    Route kept = makeRoute(sameNameTwice(true));
    EXPECT_EQ(classify(kept), (std::vector<int32_t>{1, 3, 4, 6, 9}));

    // The merge alone: a run of one name keeps its first.
    int32_t array[] = {1, 2, 4, 6};
    int32_t count = 4;
    GUD_MergeSameRoadName(merged.records.data(), &count, array);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(std::vector<int32_t>(array, array + 4), (std::vector<int32_t>{1, -1, -1, 6}));
}

TEST_F(GudMainRoad, ProvinceExtras)
{
    doubles().province = [](int32_t x, int32_t *code) {
        if (x == 999) return false;
        *code = x < 5000 ? 1 : 2;
        return true;
    };
    Route route = makeRoute(twoProvinces());
    EXPECT_EQ(classify(route), (std::vector<int32_t>{1, 4, 6, 9}));
    tagGUDROADDATA data = dataOf(route, handle(0));
    int32_t count = -1;
    int32_t *array = nullptr;
    GUD_GetMainRoadInSta(&data, &count, &array, 4, 1);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(array[0], 1);
    Gfree(array);
    // The last main road lies in the end province: nothing after it.
    GUD_GetMainRoadInEnd(&data, &count, &array, 6, 2);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(array, nullptr);

    // The mirror: the main roads end in the start province; T1 holds 0.075
    // of the route but 0.75 of the part after the last main road (the
    // unnamed record before it has next kind 2: no candidate on the whole route).
    Route mirror = makeRoute({
        {.name = u"Start", .x = 1000},
        {.name = u"Main", .length = 1000, .x = 1000},
        {.name = u"Main", .length = 8000, .x = 1000},
        {.name = u"Main2", .length = 1000, .x = 1000},
        {.name = u"Main2", .length = 8000, .x = 1000},
        {.name = nullptr, .length = 200, .nextKind = 2, .x = 1000},
        {.name = u"T1", .length = 300, .x = 9000},
        {.name = u"T1", .length = 1500, .x = 9000},
        {.name = nullptr, .length = 0, .x = 9000},
    });
    EXPECT_EQ(classify(mirror), (std::vector<int32_t>{1, 3, 6, 9}));

    // One province everywhere: no extras.
    doubles().province = [](int32_t, int32_t *code) {
        *code = 5;
        return true;
    };
    EXPECT_EQ(classify(route), (std::vector<int32_t>{4, 6, 9}));

    // A province code that cannot be read: no index array, no main roads.
    doubles().province = [](int32_t x, int32_t *code) {
        if (x == 999) return false;
        *code = 1;
        return true;
    };
    route.records.back().nX = 999;
    EXPECT_TRUE(classify(route).empty());
}

TEST_F(GudMainRoad, CacheOfSixRoutes)
{
    Route route = makeRoute(longAndShort());
    tagGUDROADDATA data = dataOf(route, handle(0));
    EXPECT_EQ(GUD_GetMainRoadIndex(handle(0), &data), 0);
    EXPECT_EQ(doubles().adminCalls, 2);
    // Asked again: the same entry, not classified again; null is the guided route.
    EXPECT_EQ(GUD_GetMainRoadIndex(handle(0), &data), 0);
    EXPECT_EQ(GUD_GetMainRoadIndex(nullptr, &data), 0);
    EXPECT_EQ(doubles().adminCalls, 2);
    const tagGUDMAINROADCACHE *e = gud_MainRoadEntry(0);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->pRoute, handle(0));
    ASSERT_EQ(e->lCount, 3);
    EXPECT_EQ(std::vector<int32_t>(e->plIndexes, e->plIndexes + 4), (std::vector<int32_t>{3, 6, 10, 13}));
    EXPECT_EQ(gud_MainRoadEntry(6), nullptr);
    EXPECT_EQ(gud_MainRoadEntry(-1), nullptr);

    // A route without main roads keeps an entry and is not classified again.
    Route unread = makeRoute(longAndShort());
    unread.records[0].nX = 999;
    doubles().province = [](int32_t x, int32_t *code) {
        *code = 1;
        return x != 999;
    };
    tagGUDROADDATA none = dataOf(unread, handle(1));
    EXPECT_EQ(GUD_GetMainRoadIndex(handle(1), &none), -1);
    const int32_t calls = doubles().adminCalls;
    EXPECT_EQ(GUD_GetMainRoadIndex(handle(1), &none), -1);
    EXPECT_EQ(doubles().adminCalls, calls);
    EXPECT_EQ(gud_MainRoadEntry(1)->pRoute, handle(1));
    EXPECT_EQ(gud_MainRoadEntry(1)->lCount, 0);

    // Unlisted route, invalid data.
    int stranger = 0;
    EXPECT_EQ(GUD_GetMainRoadIndex(&stranger, &data), -1);
    EXPECT_EQ(GUD_GetMainRoadIndex(handle(0), nullptr), -1);

    // Entries 2-5, then a seventh route takes entry 0.
    for (int i = 2; i <= 5; ++i) EXPECT_EQ(GUD_GetMainRoadIndex(handle(i), &data), i);
    EXPECT_EQ(GUD_GetMainRoadIndex(handle(6), &data), 0);
    EXPECT_EQ(gud_MainRoadEntry(0)->pRoute, handle(6));
    const int32_t before = doubles().adminCalls;
    EXPECT_EQ(GUD_GetMainRoadIndex(handle(0), &data), 0);  // classified again
    EXPECT_EQ(doubles().adminCalls, before + 2);

    gud_FreeMainRoadCache(handle(3));
    EXPECT_EQ(gud_MainRoadEntry(3)->pRoute, nullptr);
    EXPECT_EQ(gud_MainRoadEntry(3)->plIndexes, nullptr);
    gud_FreeMainRoadCacheExcept(handle(2));
    for (int i = 0; i < 6; ++i) EXPECT_EQ(gud_MainRoadEntry(i)->pRoute, i == 2 ? handle(2) : nullptr) << i;
}

TEST_F(GudMainRoad, EnableToCollect)
{
    Route route = makeRoute(longAndShort());
    EXPECT_EQ(GUD_EnableToCollectMainNode(route.records.data(), 13, 0), 1);
    EXPECT_EQ(GUD_EnableToCollectMainNode(route.records.data(), 13, 6), 0);  // 3,000 m left
    std::vector<Rec> one(4, Rec{.name = u"Q", .length = 3000});
    Route oneName = makeRoute(one);
    EXPECT_EQ(GUD_EnableToCollectMainNode(oneName.records.data(), 4, 0), 0);
}

// The main-road form of the turn list on the route whose M roads a way
// point keeps apart (beginnings 1, 3 (way point 1), 4, 6): composition by
// the double, one sub-entry a record with the text "T<record>".
class GudMainRoadForm : public GudMainRoad {
protected:
    Route route;
    tagGUDROADDATA data{};

    void build(bool english, bool roadChanges)
    {
        doubles().language = english ? 1 : 0;
        std::vector<Rec> r = sameNameTwice(true);
        if (roadChanges) r[1].nextName = u"N";
        route = makeRoute(r);
        route.records[8].unImage = 0x80000006u;
        data = dataOf(route, handle(0));
        g_stguidance.bTraffic = 1;
        ASSERT_EQ(GUD_ManeuverTmcMEM_Initialize(4, nullptr), 1);
        const int32_t entry = GUD_GetMainRoadIndex(handle(0), &data);
        ASSERT_EQ(entry, 0);
        ASSERT_EQ(GUD_CopyMainRoadName(&data, entry), GUD_OK);
    }
    const tagGMANEUVERTEXT &item(uint32_t i) const { return g_stguidance.stTurnList.pstItems[i]; }
    std::vector<std::u16string> subTexts(uint32_t i) const
    {
        std::vector<std::u16string> out;
        for (uint32_t s = 0; s < item(i).ulSubCount; ++s) out.push_back(text(item(i).pstSub[s].szText));
        return out;
    }
};

TEST_F(GudMainRoadForm, EntriesTextsDistancesEnglish)
{
    build(true, false);
    ASSERT_EQ(g_stguidance.stTurnList.ulCount, 7u);
    // Stretch starts: record 1 at 0 m, 3 at 2,500, 4 at 2,600, 6 at 5,600, 8 at 8,100.
    struct Expect {
        uint32_t record;
        const char16_t *text;
        int32_t distance;
        std::vector<std::u16string> subs;
        bool roadCleared;
    };
    const Expect expected[] = {
        {0, u"Start", 0, {}, false},
        {1, u"Enter M road", 2500, {u"T1", u"T2"}, true},
        {3, u"Via 1", 0, {}, false},
        {4, u"Enter Via1 towards M", 100, {}, true},
        {4, u"M", 3000, {u"T4", u"T5"}, false},
        {6, u"P", 2500, {u"T6", u"T7", u"T8"}, false},
        {8, u"No name", 0, {}, false},
    };
    for (uint32_t i = 0; i < 7; ++i) {
        const Expect &e = expected[i];
        EXPECT_EQ(item(i).ulRecord, e.record) << i;
        EXPECT_EQ(text(item(i).szText), std::u16string(e.text)) << i;
        EXPECT_EQ(item(i).lDistance, e.distance) << i;
        EXPECT_EQ(subTexts(i), e.subs) << i;
        EXPECT_EQ(item(i).stRoad.unObjectID, e.roadCleared ? 0u : 1000u + e.record) << i;
    }
    // Lights summed over the sub-entries (record 2 has one); the affected
    // road of record 5 under its sub-entry; the last sub-entry turn kind 20
    // with bit 31 kept; the via-point counter raised for the way point
    // without sub-entries.
    EXPECT_EQ(item(1).lLights, 1);
    ASSERT_EQ(item(4).pstSub[1].lEventCount, 1);
    EXPECT_EQ(item(4).pstSub[1].pstEvents[0].unObjectID, 1005u);
    EXPECT_EQ(item(4).pstSub[0].lEventCount, 0);
    EXPECT_EQ(item(5).pstSub[2].ulTurnKind, 0x80000000u | 20u);
    EXPECT_EQ(g_stguidance.lViaCounter, 2);
    EXPECT_EQ(doubles().composed, (std::vector<int32_t>{1, 2, 4, 5, 6, 7, 8}));
}

TEST_F(GudMainRoadForm, StartWhereTheRoadChangesChinese)
{
    build(false, true);
    ASSERT_EQ(g_stguidance.stTurnList.ulCount, 8u);
    EXPECT_EQ(text(item(0).szText), u"Start");
    EXPECT_EQ(text(item(1).szText), u"进入起点前往M");
    EXPECT_EQ(item(1).lDistance, 0);
    EXPECT_EQ(item(1).ulSubCount, 0u);
    EXPECT_EQ(text(item(2).szText), u"M");
    EXPECT_EQ(item(2).lDistance, 2500);
    EXPECT_EQ(subTexts(2), (std::vector<std::u16string>{u"T1", u"T2"}));
    EXPECT_EQ(text(item(3).szText), u"途经点1");
    EXPECT_EQ(text(item(4).szText), u"进入途经点1前往M");
    EXPECT_EQ(text(item(7).szText), u"无名路");
}

TEST_F(GudMainRoadForm, RefusedWithoutClassification)
{
    Route r = makeRoute(sameNameTwice(true));
    tagGUDROADDATA d = dataOf(r, handle(0));
    EXPECT_EQ(GUD_CopyMainRoadName(&d, 0), GUD_ERR_DATA);  // entry 0 holds nothing
    EXPECT_EQ(GUD_CopyMainRoadName(&d, 9), GUD_ERR_DATA);
    EXPECT_EQ(g_stguidance.stTurnList.pstItems, nullptr);
}

}  // namespace
