// The POI middle module's local search over a scripted kernel: the order in
// which the best 200 records are kept, the notices per batch, paging, the
// supplement from the secondary set and the favourites, abort, the nearest
// request, and the kernel condition each search type sets up. Expected
// orders and values are worked by hand from the records in each case.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "Engine/frame/config/cfg.h"
#include "Engine/frame/config/gparam.h"
#include "Engine/poi/poi_adarea.h"
#include "Engine/poi/poi_kernel.h"
#include "Engine/poi/poi_search.h"
#include "tests/fakes/fake_modules.h"
#include "tests/poi/poi_kernel_script.h"
#include "tests/poi/poi_messages.h"

namespace {

using poitest::heldIds;
using poitest::record;
using poitest::script;

struct Rec {
    int32_t id;
    int32_t match;
    uint8_t priority;
    int32_t distance;
};

std::vector<tagVMPOIRESULT> batch(std::initializer_list<Rec> recs)
{
    std::vector<tagVMPOIRESULT> out;
    for (const Rec &r : recs) out.push_back(record(r.id, r.match, r.priority, r.distance));
    return out;
}

template <size_t N>
void setText(GCHAR (&to)[N], std::u16string_view text)
{
    std::fill(std::begin(to), std::end(to), GCHAR{0});
    std::copy(text.begin(), text.end(), to);
}

tagGSEARCHCONDITION condition(int32_t type, std::u16string_view keyword = u"")
{
    tagGSEARCHCONDITION c;
    std::memset(&c, 0, sizeof c);
    c.operatorType = type;
    c.longitude = 116400000;
    c.latitude = 39900000;
    setText(c.keyWord, keyword);
    return c;
}

void setParam(int32_t id, int32_t value) { ASSERT_EQ(CFG_SetParam(id, &value), 0); }

int32_t runSearch(tagGSEARCHCONDITION &c)
{
    EXPECT_EQ(POI_InitSearchCondition(reinterpret_cast<int32_t *>(&c)), 0);
    return POI_StartSearchPOI(&c);
}

class PoiSearch : public ::testing::Test {
protected:
    void SetUp() override
    {
        poitest::reset();
        POI_Startup();
        setParam(G_POI_NET_SUPPLEMENT, 0);
        setParam(G_POI_AROUND_RANGE, 0);
    }
    void TearDown() override { POI_Cleanup(); }
};

// ---- Order of the kept results ----------------------------------------------------------

TEST_F(PoiSearch, RecordsAreKeptInTheOrderOfTheirSearchKind)
{
    // A 19995 p1 500m, B 19998 p0 900m, C no match p5 10m, then D equal to A
    // and E like A with priority 2 at 800m.
    const auto first = batch({{1, 19995, 1, 500}, {2, 19998, 0, 900}, {3, 0, 5, 10}});
    const auto second = batch({{4, 19995, 1, 500}, {5, 19995, 2, 800}});
    struct Case {
        const char *what;
        int32_t type;
        std::u16string_view keyword;
        std::vector<int32_t> order;
    };
    const Case cases[] = {
        // Match value first; C has none and climbs by its priority byte; D
        // stops behind its equal A; E passes A and D by priority, not B.
        {"keyword with a keyword", GPOI_SEARCH_KEYWORD, u"P", {3, 2, 5, 1, 4}},
        // No keyword: priority byte, then distance; equal keys keep delivery order.
        {"keyword without a keyword", GPOI_SEARCH_KEYWORD, u"", {3, 5, 1, 4, 2}},
        {"address without a keyword", GPOI_SEARCH_ADDRESS, u"", {3, 5, 1, 4, 2}},
        // Around: match value, then distance; the priority byte plays no part.
        {"around with a keyword", GPOI_SEARCH_AROUND, u"P", {3, 2, 1, 4, 5}},
        {"around without a keyword", GPOI_SEARCH_AROUND, u"", {3, 1, 4, 5, 2}},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        poitest::reset();
        script().batches = {first, second};
        tagGSEARCHCONDITION c = condition(k.type, k.keyword);
        EXPECT_EQ(runSearch(c), 0);
        EXPECT_EQ(heldIds(), k.order);
        ASSERT_EQ(script().searches.size(), 1u);
        const bool around = k.type == GPOI_SEARCH_AROUND;
        EXPECT_EQ(script().searches[0].callback, around ? &POI_SearchAroundPOI : &POI_SearchKeywordPOI);
        EXPECT_EQ(script().searches[0].keyword, std::u16string(k.keyword));
        // The priority byte reaches the public record for keyword kinds only.
        tagGPOIRESULT page{};
        int32_t one[2] = {0, 1};
        ASSERT_EQ(POI_GetPOIResult(&page, one), 0);
        EXPECT_EQ(page.pPOI[0].lPriority, around ? 0 : 5);
    }
}

TEST_F(PoiSearch, TheBestTwoHundredAreKeptAndTheRestDrop)
{
    // 250 records without keyword, priority 0, distances 250 down to 1 in
    // five batches: the 200 nearest stay, nearest first.
    for (int b = 0; b < 5; ++b) {
        std::vector<tagVMPOIRESULT> recs;
        for (int i = 0; i < 50; ++i) {
            const int32_t d = 250 - (b * 50 + i);
            recs.push_back(record(d, 0, 0, d));
        }
        script().batches.push_back(recs);
    }
    // Then a record nearer than all (takes place 0 and pushes distance 200
    // out), one that ties with the last held (stops behind it at place 200:
    // dropped) and one farther than all (dropped).
    script().batches.push_back(batch({{1000, 0, 0, 0}, {1001, 0, 0, 199}, {1002, 0, 0, 5000}}));
    tagGSEARCHCONDITION c = condition(GPOI_SEARCH_KEYWORD);
    EXPECT_EQ(runSearch(c), 0);
    std::vector<int32_t> expected = {1000};
    for (int32_t d = 1; d <= 199; ++d) expected.push_back(d);
    EXPECT_EQ(heldIds(), expected);
    EXPECT_EQ(POI_GetSearchModule()->lResultCount, 200);
    // Each batch returned the count held after it.
    EXPECT_EQ(script().callbackResults, (std::vector<int32_t>{50, 100, 150, 200, 200, 200}));
}

// ---- Notices per batch, heartbeat, abort ------------------------------------------------

std::vector<std::vector<int32_t>> s_seen;
std::vector<int32_t> s_beats;
void noteResults() { s_seen.push_back(heldIds()); }
void noteBeat(int32_t beat) { s_beats.push_back(beat); }

TEST_F(PoiSearch, EachBatchRebuildsTheListAndNotifiesBeforeTheFinalResult)
{
    s_seen.clear();
    s_beats.clear();
    ASSERT_EQ(POI_SetCallbackFun(reinterpret_cast<void *>(&noteResults)), 0);
    ASSERT_EQ(POI_RegisterPOIHeartbeat(reinterpret_cast<void *>(&noteBeat)), 0);
    EXPECT_EQ(POI_SetCallbackFun(nullptr), 1);
    script().batches = {batch({{1, 0, 0, 300}}), batch({{2, 0, 0, 100}, {3, 0, 0, 200}}), batch({{4, 0, 0, 50}})};
    tagGSEARCHCONDITION c = condition(GPOI_SEARCH_AROUND);
    EXPECT_EQ(runSearch(c), 0);
    EXPECT_EQ(s_seen, (std::vector<std::vector<int32_t>>{{1}, {2, 3, 1}, {4, 2, 3, 1}}));
    EXPECT_EQ(s_beats, (std::vector<int32_t>{1, 2, 3}));
    EXPECT_EQ(heldIds(), (std::vector<int32_t>{4, 2, 3, 1}));
    // The search was marked running before the kernel ran.
    EXPECT_EQ(script().runAtStart, (std::vector<int32_t>{1}));
}

TEST_F(PoiSearch, AnAbortFromAnotherThreadStopsTheKernelAndTheNotices)
{
    s_seen.clear();
    ASSERT_EQ(POI_SetCallbackFun(reinterpret_cast<void *>(&noteResults)), 0);
    script().batches = {batch({{1, 0, 0, 300}}), batch({{2, 0, 0, 100}}), batch({{3, 0, 0, 50}})};
    script().afterBatch = [](size_t i) {
        if (i == 0) std::thread([] { POI_AbortSearchPOI(); }).join();
    };
    tagGSEARCHCONDITION c = condition(GPOI_SEARCH_KEYWORD);
    EXPECT_EQ(runSearch(c), 0);
    // One batch was taken and notified; the kernel saw the stop before the second.
    EXPECT_EQ(s_seen, (std::vector<std::vector<int32_t>>{{1}}));
    EXPECT_EQ(script().callbackResults, (std::vector<int32_t>{1}));
    EXPECT_EQ(poi_GetParam(1), 2);
    EXPECT_EQ(POI_GetAbortFlag(), 1);
    EXPECT_EQ(heldIds(), (std::vector<int32_t>{1}));
    // A batch handed over after the abort is neither merged nor notified.
    const auto late = batch({{9, 0, 0, 1}});
    EXPECT_EQ(POI_SearchKeywordPOI(const_cast<tagVMPOIRESULT *>(late.data()), 1), 0);
    EXPECT_EQ(heldIds(), (std::vector<int32_t>{1}));
    EXPECT_EQ(s_seen.size(), 1u);
    // The next search starts clear.
    script().afterBatch = nullptr;
    script().batches = {batch({{5, 0, 0, 10}})};
    EXPECT_EQ(runSearch(c), 0);
    EXPECT_EQ(POI_GetAbortFlag(), 0);
    EXPECT_EQ(heldIds(), (std::vector<int32_t>{5}));
}

// ---- Pages --------------------------------------------------------------------------------

TEST_F(PoiSearch, PagesAreCutFromTheHeldList)
{
    tagGPOIRESULT page{};
    int32_t all[2] = {0, 500};
    EXPECT_EQ(POI_GetPOIResult(&page, all), 3);  // nothing held yet
    std::vector<tagVMPOIRESULT> recs;
    for (int32_t i = 0; i < 37; ++i) recs.push_back(record(i, 0, 0, 10 * i));
    script().batches = {recs};
    tagGSEARCHCONDITION c = condition(GPOI_SEARCH_AROUND);
    ASSERT_EQ(runSearch(c), 0);

    struct Case {
        int32_t first, count;
        int32_t result;
        int32_t got;  // numberOfItemGet, when result is 0
    };
    const Case cases[] = {
        {0, 500, 0, 37}, {37, 10, 1, 0}, {36, 10, 0, 1}, {10, 5, 0, 5}, {40, 1, 1, 0}, {5, 0, 1, 0}, {-1, 5, 1, 0},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(std::to_string(k.first) + "+" + std::to_string(k.count));
        tagGPOIRESULT p{};
        int32_t request[2] = {k.first, k.count};
        ASSERT_EQ(POI_GetPOIResult(&p, request), k.result);
        if (k.result != 0) continue;
        EXPECT_EQ(p.numberOfTotalItem, 37);
        EXPECT_EQ(p.index, k.first);
        EXPECT_EQ(p.numberOfItemGet, k.got);
        for (int32_t i = 0; i < k.got; ++i) EXPECT_EQ(p.pPOI[i].lIndex, k.first + i);
        EXPECT_EQ(p.pPOI[0].lDistance, 10 * k.first);
    }
    EXPECT_EQ(POI_GetPOIResult(nullptr, all), 1);
    EXPECT_EQ(POI_GetPOIResult(&page, nullptr), 1);
}

// ---- Supplement from the secondary set and the favourites ---------------------------------

tagGPOI mccPoi(int32_t index, int32_t match, int32_t distance)
{
    tagGPOI p;
    std::memset(&p, 0, sizeof p);
    p.lIndex = index;
    p.lMatchCode = match;
    p.lDistance = distance;
    return p;
}

tagVMFAVORITEPOI favourite(std::u16string_view name, std::u16string_view addr, uint32_t object)
{
    tagVMFAVORITEPOI f;
    std::memset(&f, 0, sizeof f);
    setText(f.czName, name);
    setText(f.czAddr, addr);
    setText(f.czTel, u"0532");
    f.nCatCode = 80301;
    f.Lon = 120300000;
    f.Lat = 36100000;
    f.stObjectID.unObjectID = object;
    return f;
}

TEST_F(PoiSearch, ShortKeywordListsAreSupplementedOnlyWhenAllowed)
{
    struct Case {
        const char *what;
        int32_t param, type, found;
        bool supplemented;
    };
    const Case cases[] = {
        {"keyword, 3 found", 1, GPOI_SEARCH_KEYWORD, 3, true},
        {"address, 3 found", 1, GPOI_SEARCH_ADDRESS, 3, true},
        {"keyword, 4 found", 1, GPOI_SEARCH_KEYWORD, 4, true},
        {"keyword, 5 found", 1, GPOI_SEARCH_KEYWORD, 5, false},
        {"category, 3 found", 1, GPOI_SEARCH_CATEGORY, 3, false},
        {"around, 3 found", 1, GPOI_SEARCH_AROUND, 3, false},
        {"switched off", 0, GPOI_SEARCH_KEYWORD, 3, false},
        {"other setting", 2, GPOI_SEARCH_KEYWORD, 3, false},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        poitest::reset();
        setParam(G_POI_NET_SUPPLEMENT, k.param);
        // Kernel: 1 (19990, 300 m), 2 (19990, 100 m), 3 (19985, 50 m).
        script().batches = {batch({{1, 19990, 0, 300}, {2, 19990, 0, 100}, {3, 19985, 0, 50}})};
        script().found = k.found;
        // Secondary set: 10 (19995, 700 m), 11 (19990, 200 m).
        script().mccResult = 0;
        script().mcc = {mccPoi(10, 19995, 700), mccPoi(11, 19990, 200)};
        // Favourites: "KFC Mall" has the keyword "KFC" in its name, 8 units:
        // 19992; "Bank" has it in its address only, in "KFC Road 1", 10 units.
        script().favourites = {favourite(u"KFC Mall", u"Road 1", 77), favourite(u"Bank", u"KFC Road 1", 78)};
        tagGSEARCHCONDITION c = condition(k.type, u"KFC");
        EXPECT_EQ(runSearch(c), 0);
        const size_t mccCalls = script().mccConditions.size();
        if (!k.supplemented) {
            EXPECT_EQ(mccCalls, 0u);
            EXPECT_TRUE(script().favouriteMasks.empty());
            EXPECT_EQ(heldIds().size(), 3u);
            continue;
        }
        ASSERT_EQ(mccCalls, 1u);
        EXPECT_EQ(script().mccConditions[0], &c);
        EXPECT_EQ(script().favouriteMasks, std::vector<int32_t>{255});
        // Match value high to low, then distance short to long. Name match for
        // a keyword search, address match for an address search.
        tagGPOIRESULT page{};
        int32_t all[2] = {0, 500};
        ASSERT_EQ(POI_GetPOIResult(&page, all), 0);
        ASSERT_EQ(page.numberOfItemGet, 7);
        std::vector<std::pair<int32_t, int32_t>> keys;  // (match, distance)
        for (int32_t i = 0; i < 7; ++i) keys.emplace_back(page.pPOI[i].lMatchCode, page.pPOI[i].lDistance);
        const bool byName = k.type == GPOI_SEARCH_KEYWORD;
        const int32_t kfcMall = byName ? 19992 : 0;
        const int32_t bank = byName ? 0 : 19990;
        std::vector<std::pair<int32_t, int32_t>> expected = {
            {19995, 700}, {19990, 100}, {19990, 200}, {19990, 300}, {19985, 50}, {kfcMall, 0}, {bank, 0}};
        std::stable_sort(expected.begin(), expected.end(),
                         [](auto a, auto b) { return a.first != b.first ? a.first > b.first : a.second < b.second; });
        EXPECT_EQ(keys, expected);
        // A favourite comes as a public record of its own fields.
        const tagGPOI *mall = std::find_if(page.pPOI, page.pPOI + 7, [](const tagGPOI &p) {
            return p.stObjectID.unObjectID == 77;
        });
        ASSERT_NE(mall, page.pPOI + 7);
        EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t *>(mall->szName)), u"KFC Mall");
        EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t *>(mall->szTel)), u"0532");
        EXPECT_EQ(mall->stCoord.x, 120300000);
        EXPECT_EQ(mall->lCategoryID, 80301);
        // The highlight marks the keyword's characters in the text it was
        // matched in: KFC is characters 0-2 of "KFC Mall" and of "KFC Road 1".
        const tagGPOI *bankPoi = std::find_if(page.pPOI, page.pPOI + 7, [](const tagGPOI &p) {
            return p.stObjectID.unObjectID == 78;
        });
        ASSERT_NE(bankPoi, page.pPOI + 7);
        EXPECT_EQ(mall->bHighlight, byName ? 0b111 : 0);
        EXPECT_EQ(bankPoi->bHighlight, byName ? 0 : 0b111);
    }
}

TEST_F(PoiSearch, TheSupplementStopsAtTwoHundred)
{
    setParam(G_POI_NET_SUPPLEMENT, 1);
    script().batches = {batch({{1, 0, 0, 10}})};
    script().found = 1;
    script().mccResult = 0;
    for (int32_t i = 0; i < 198; ++i) script().mcc.push_back(mccPoi(100 + i, 0, 20 + i));
    script().favourites = {favourite(u"A", u"", 1), favourite(u"B", u"", 2), favourite(u"C", u"", 3)};
    tagGSEARCHCONDITION c = condition(GPOI_SEARCH_KEYWORD, u"Z");
    EXPECT_EQ(runSearch(c), 0);
    EXPECT_EQ(POI_GetSearchModule()->lResultCount, 200);
    EXPECT_EQ(POI_SearchFavoriteInfo(&c), 0);  // full: nothing more
}

TEST(PoiSort, ExchangeSortOrdersByMatchThenDistance)
{
    std::vector<tagGPOI> pois = {mccPoi(0, 5, 10), mccPoi(1, 9, 30), mccPoi(2, 9, 20), mccPoi(3, 0, 0),
                                 mccPoi(4, 5, 5)};
    POI_SortPoiByMatchCode(pois.data(), static_cast<int32_t>(pois.size()));
    std::vector<int32_t> ids;
    for (const auto &p : pois) ids.push_back(p.lIndex);
    EXPECT_EQ(ids, (std::vector<int32_t>{2, 1, 4, 0, 3}));
}

// ---- Nearest POI --------------------------------------------------------------------------

TEST_F(PoiSearch, TheNearestRequestAsksKindEightSixtyFourAndFillsTheSearchState)
{
    for (auto bad : {std::array<int32_t, 2>{0, 5}, std::array<int32_t, 2>{5, 0}, std::array<int32_t, 2>{-3, 9}}) {
        EXPECT_EQ(POI_RequestNearestPOI(bad.data()), 1);
    }
    EXPECT_EQ(POI_RequestNearestPOI(nullptr), 1);
    EXPECT_TRUE(script().searches.empty());

    // Nothing near.
    int32_t point[2] = {120380000, 36070000};
    EXPECT_EQ(POI_RequestNearestPOI(point), 3);
    tagGPOI poi{};
    EXPECT_EQ(POI_GetNearestPOI(&poi), 3);

    ASSERT_EQ(poi_SetParam(1, 2), 0);  // the kernel idles at "stop"
    script().batches = {batch({{42, 0, 7, 35}, {43, 0, 0, 80}})};
    EXPECT_EQ(POI_RequestNearestPOI(point), 0);
    ASSERT_EQ(script().searches.size(), 2u);
    const tagVMSEARCHCONDITION &k = script().searches[1].condition;
    EXPECT_EQ(k.lKind, 8);
    EXPECT_EQ(k.lSubKind, 64);
    EXPECT_EQ(k.x, point[0]);
    EXPECT_EQ(k.y, point[1]);
    EXPECT_EQ(k.lAdminCode, 0);
    EXPECT_EQ(k.lRadius, 0);
    EXPECT_EQ(k.lCategoryCount, 0);
    EXPECT_EQ(k.pstList, nullptr);
    EXPECT_EQ(k.pszKeyword, nullptr);
    EXPECT_EQ(script().searches[1].callback, &POI_SearchNearestPOI);
    ASSERT_NE(g_pstPoiSearch, nullptr);
    EXPECT_EQ(g_pstPoiSearch->stCurrent.lIndex, 42);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t *>(g_pstPoiSearch->stCurrent.szName)), u"P42");
    ASSERT_EQ(POI_GetNearestPOI(&poi), 0);
    EXPECT_EQ(poi.lIndex, 42);
    EXPECT_EQ(poi.stCoord.x, 116000042);
    EXPECT_EQ(poi.lDistance, 35);
    EXPECT_EQ(POI_GetNearestPOI(nullptr), 1);
}

// ---- The kernel condition of each search type ------------------------------------------

TEST_F(PoiSearch, EachSearchTypeSetsItsKernelKind)
{
    struct Case {
        int32_t type;
        int32_t kind, subKind;
    };
    const Case cases[] = {{0, 1, 1}, {1, 16, 1}, {2, 4, 1}, {3, 8, 1}, {4, 2, 1},
                          {5, 8, 128}, {6, 1, 4}, {7, 1, 8}, {8, 1, 2}};
    for (const Case &k : cases) {
        SCOPED_TRACE(k.type);
        poitest::reset();
        tagGSEARCHCONDITION c = condition(k.type, u"ab");
        ASSERT_EQ(POI_InitSearchCondition(reinterpret_cast<int32_t *>(&c)), 0);
        POI_StartSearchPOI(&c);
        ASSERT_EQ(script().searches.size(), 1u);
        const auto &s = script().searches[0];
        EXPECT_EQ(s.condition.lKind, k.kind);
        EXPECT_EQ(s.condition.lSubKind, k.subKind);
        EXPECT_EQ(s.callback, k.kind == 8 ? &POI_SearchAroundPOI : &POI_SearchKeywordPOI);
        EXPECT_EQ(s.keyword, u"ab");
        EXPECT_EQ(s.condition.pfnProgress, &POI_Heartbeat);
        EXPECT_EQ(s.condition.x, c.longitude);
        EXPECT_EQ(s.condition.y, c.latitude);
        // The keyword copy lived as long as the search: the condition does not keep it.
        EXPECT_EQ(POI_GetSearchModule()->stCondition.pszKeyword, nullptr);
    }
    // Unknown types are refused and leave the condition cleared.
    for (int32_t type : {9, -1, 100}) {
        tagGSEARCHCONDITION c = condition(GPOI_SEARCH_KEYWORD, u"ab");
        ASSERT_EQ(POI_InitSearchCondition(reinterpret_cast<int32_t *>(&c)), 0);
        c.operatorType = type;
        EXPECT_EQ(POI_InitSearchCondition(reinterpret_cast<int32_t *>(&c)), 1);
        tagVMSEARCHCONDITION zero;
        std::memset(&zero, 0, sizeof zero);
        EXPECT_EQ(std::memcmp(&POI_GetSearchModule()->stCondition, &zero, sizeof zero), 0);
    }
    EXPECT_EQ(POI_InitSearchCondition(nullptr), 1);
    EXPECT_EQ(POI_StartSearchPOI(nullptr), 1);
}

TEST_F(PoiSearch, CentreAdminCodeRadiusAndCategoriesOfTheSetUp)
{
    tagGMAPCARINFO car{};
    car.stCoord = {121000000, 31000000};
    navi::fake::setCarInfo(car);
    struct Case {
        const char *what;
        int32_t type;
        int32_t lon, lat;
        int32_t aroundRange, rangeParam;
        int32_t currentArea, codeAtPoint;
        int32_t x, y, radius, admin;
    };
    // Keyword and around: the current area when one is set, else the code at
    // the map centre (the data layer gives codeAtPoint anywhere here); the
    // route keeps the code at its own centre.
    const Case cases[] = {
        // A centre is taken only when both coordinates are above 0.
        {"keyword at its point", 0, 116400000, 39900000, 0, 0, 370202, 0, 116400000, 39900000, 0, 370202},
        {"keyword at the car", 0, 116400000, 0, 0, 0, 370202, 0, 121000000, 31000000, 0, 370202},
        {"around, own radius", 3, 116400000, 39900000, 1500, 3, 0, 110105, 116400000, 39900000, 1500, 110105},
        {"around, radius setting", 3, 116400000, 39900000, 0, 3, 370202, 110105, 116400000, 39900000, 3000, 370202},
        {"around, default radius", 3, 0, 0, -5, 0, 370202, 110105, 121000000, 31000000, 20000, 370202},
        {"route, default radius", 5, 116400000, 39900000, 0, 3, 370202, 110105, 116400000, 39900000, 20000, 110105},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        POIADA_SetCurAdarea(k.currentArea > 0 ? k.currentArea : -1);
        script().codeAtPoint = k.codeAtPoint;
        setParam(G_POI_AROUND_RANGE, k.rangeParam);
        tagGSEARCHCONDITION c = condition(k.type);
        c.longitude = k.lon;
        c.latitude = k.lat;
        c.aroundRange = k.aroundRange;
        ASSERT_EQ(POI_InitSearchCondition(reinterpret_cast<int32_t *>(&c)), 0);
        const tagVMSEARCHCONDITION &s = POI_GetSearchModule()->stCondition;
        EXPECT_EQ(s.x, k.x);
        EXPECT_EQ(s.y, k.y);
        EXPECT_EQ(s.lRadius, k.radius);
        EXPECT_EQ(s.lAdminCode, k.admin);
    }

    // Categories: groups of 2 and 1 codes end at the 0 count; a negative code becomes 0.
    tagGSEARCHCONDITION c = condition(GPOI_SEARCH_CATEGORY);
    c.stCatCode.vnCatCodeCnt[0] = 2;
    c.stCatCode.vnCatCodeCnt[1] = 1;
    c.stCatCode.vnCatCodeCnt[2] = 0;
    c.stCatCode.vnCatCodeCnt[3] = 5;
    const int32_t codes[] = {80301, -7, 50100, 999, 998};
    std::copy(std::begin(codes), std::end(codes), c.stCatCode.vnCatCode);
    ASSERT_EQ(POI_InitSearchCondition(reinterpret_cast<int32_t *>(&c)), 0);
    const tagVMSEARCHCONDITION &s = POI_GetSearchModule()->stCondition;
    EXPECT_EQ(s.lCategoryCount, 3);
    EXPECT_EQ(s.alCategory[0], 80301);
    EXPECT_EQ(s.alCategory[1], 0);
    EXPECT_EQ(s.alCategory[2], 50100);
    EXPECT_EQ(s.alCategory[3], 0);
    // Groups that add up past 200 codes give 200, however large a count.
    for (int i = 0; i < 200; ++i) c.stCatCode.vnCatCodeCnt[i] = 3;
    ASSERT_EQ(POI_InitSearchCondition(reinterpret_cast<int32_t *>(&c)), 0);
    EXPECT_EQ(POI_GetSearchModule()->stCondition.lCategoryCount, 200);
    c.stCatCode.vnCatCodeCnt[0] = 199;
    c.stCatCode.vnCatCodeCnt[1] = INT32_MAX;
    ASSERT_EQ(POI_InitSearchCondition(reinterpret_cast<int32_t *>(&c)), 0);
    EXPECT_EQ(POI_GetSearchModule()->stCondition.lCategoryCount, 200);
}

TEST_F(PoiSearch, CrossingAndHouseNumberSearchesKeepToTheirRoad)
{
    for (int32_t type : {GPOI_SEARCH_CROSSING, GPOI_SEARCH_HOUSE_NUMBER}) {
        for (int32_t flag : {0, 1}) {
            poitest::reset();
            tagGSEARCHCONDITION c = condition(type, u"x");
            c.lRoadFlag = flag;
            c.lRoadIndex = 4711;
            ASSERT_EQ(runSearch(c), 3);
            const auto &s = script().searches.at(0);
            if (flag == 0) {
                EXPECT_EQ(s.condition.lListCount, 0);
                continue;
            }
            ASSERT_EQ(s.list.size(), 1u);
            EXPECT_EQ(s.list[0].unObjectID, 4711u);
            EXPECT_EQ(s.list[0].unMeshID, 0u);
            EXPECT_EQ(s.list[0].u16AdareaID, 0u);
        }
    }
}

tagVMROUTELISTREC road(uint32_t object, int32_t sequence, int32_t length, int32_t fromStart, int32_t x, int32_t y)
{
    tagVMROUTELISTREC r;
    std::memset(&r, 0, sizeof r);
    r.stRoadID.unObjectID = object;
    r.nRecord = sequence;
    r.nFromPrev = length;
    r.nFromStart = fromStart;
    r.nX = x;
    r.nY = y;
    return r;
}

TEST_F(PoiSearch, RouteSearchesTakeTheRoadsWithinTheirRadius)
{
    tagGMAPCARINFO car{};
    car.stCoord = {121000000, 31000000};
    navi::fake::setCarInfo(car);
    // Four roads of 8, 9, 7 and 6 km (30 km in all); the car is on the
    // second, 12 km from the start, so 5 km of it lie ahead.
    const std::vector<tagVMROUTELISTREC> roads = {
        road(101, 1, 8000, 8000, 116100000, 39100000), road(102, 2, 9000, 17000, 116200000, 39200000),
        road(103, 3, 7000, 24000, 116300000, 39300000), road(104, 4, 6000, 30000, 116400000, 39400000)};
    struct Case {
        const char *what;
        int32_t from, aroundRange;
        std::vector<uint32_t> bad;
        std::vector<uint32_t> ids;
        int32_t x, y, radius;
    };
    const Case cases[] = {
        // From the start, 20 km: taken while the length before a road is at
        // most 20 km (0, 8, 17), the fourth starts at 24.
        {"from the start", 0, 0, {}, {101, 102, 103}, 116100000, 39100000, 20000},
        {"from the start, one road unreadable", 0, 0, {102}, {101, 103}, 116100000, 39100000, 20000},
        // A road whose length before it equals the radius is still taken.
        {"from the start, 17 km", 0, 17000, {}, {101, 102, 103}, 116100000, 39100000, 17000},
        // From the car, 10 km: 5 km of its road, then 7 more (12 > 10 stops).
        {"from the car", 1, 10000, {}, {102, 103}, 121000000, 31000000, 10000},
        {"from the car, 20 km", 1, 0, {}, {102, 103, 104}, 121000000, 31000000, 20000},
        // The whole route: every road, the radius grows to the route's 30 km.
        {"whole route", 2, 0, {}, {101, 102, 103, 104}, 116100000, 39100000, 30000},
        {"whole route, wider radius", 2, 50000, {}, {101, 102, 103, 104}, 116100000, 39100000, 50000},
        {"unknown start", 9, 0, {}, {}, 116400000, 39900000, 20000},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        poitest::reset();
        navi::fake::setCarInfo(car);
        script().roads = roads;
        script().car.nRoad = 1;
        script().car.nDriven = 12000;
        script().badRoads = k.bad;
        tagGSEARCHCONDITION c = condition(GPOI_SEARCH_ROUTE);
        c.routePoiTpe = k.from;
        c.aroundRange = k.aroundRange;
        ASSERT_EQ(runSearch(c), 3);
        const auto &s = script().searches.at(0);
        std::vector<uint32_t> ids;
        for (const auto &id : s.list) ids.push_back(id.unObjectID);
        EXPECT_EQ(ids, k.ids);
        EXPECT_EQ(s.condition.lListCount, static_cast<int32_t>(k.ids.size()));
        EXPECT_EQ(s.condition.x, k.x);
        EXPECT_EQ(s.condition.y, k.y);
        EXPECT_EQ(s.condition.lRadius, k.radius);
        // The road list goes with the finished search.
        EXPECT_EQ(POI_GetSearchModule()->stCondition.pstList, nullptr);
        EXPECT_EQ(POI_GetSearchModule()->stCondition.lListCount, 0);
    }
    // No guided route: the set-up ends after the around part.
    poitest::reset();
    tagGSEARCHCONDITION c = condition(GPOI_SEARCH_ROUTE);
    ASSERT_EQ(runSearch(c), 3);
    EXPECT_TRUE(script().searches.at(0).list.empty());
}

// ---- Areas by name ----------------------------------------------------------------------

TEST_F(PoiSearch, AreasFoundByNameComeInOneBlockThatTheNextSearchReplaces)
{
    auto area = [](int32_t code, std::u16string_view name) {
        tagVMADAREA a;
        std::memset(&a, 0, sizeof a);
        a.lDataFlag = 1;
        a.lAdminCode = code;
        setText(a.szName, name);
        return a;
    };
    script().areas = {area(370202, u"市南区"), area(370203, u"市北区"), area(370211, u"黄岛区")};
    tagGSEARCHCONDITION c = condition(GPOI_SEARCH_ADDRESS, u"青岛市区");
    tagGADAREANAMES *found = nullptr;
    ASSERT_EQ(POIADA_SearchAdareaInfo(&c, &found), 0);
    ASSERT_NE(found, nullptr);
    ASSERT_EQ(found->lCount, 3);
    const std::pair<int32_t, std::u16string> want[] = {{370202, u"市南区"}, {370203, u"市北区"}, {370211, u"黄岛区"}};
    for (int32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(found->pstArea[i].lAdminCode, want[i].first);
        EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t *>(found->pstArea[i].szName)), want[i].second);
    }
    // The kernel's admin-area search was asked (sub-kind 16) with the search
    // type's kind and the keyword.
    ASSERT_EQ(script().searches.size(), 1u);
    EXPECT_EQ(script().searches[0].condition.lKind, GVMPOI_KIND_ADDRESS);
    EXPECT_EQ(script().searches[0].condition.lSubKind, GVMPOI_SUBKIND_ADAREA);
    EXPECT_EQ(script().searches[0].keyword, u"青岛市区");

    // Nothing found: 3 and no block (the last one released: ASan sees a leak otherwise).
    script().areas.clear();
    EXPECT_EQ(POIADA_SearchAdareaInfo(&c, &found), 3);
    EXPECT_EQ(found, nullptr);
    EXPECT_EQ(POIADA_SearchAdareaInfo(nullptr, &found), 1);
    EXPECT_EQ(POIADA_SearchAdareaInfo(&c, nullptr), 1);

    // A block held at the module's end is released with it.
    script().areas = {area(110101, u"东城区")};
    ASSERT_EQ(POIADA_SearchAdareaInfo(&c, &found), 0);
    EXPECT_EQ(found->lCount, 1);
}

TEST(PoiHelpers, AdminCodesCompareByProvinceAndLevel)
{
    struct Case {
        int32_t a, b, result;
    };
    const Case cases[] = {{-1, 370000, 0}, {370000, -1, 0}, {370202, 370202, 1}, {370000, 370202, 2},
                          {370202, 370000, 0}, {370000, 110105, 0}, {0, 0, 1}};
    for (const Case &k : cases) EXPECT_EQ(POI_IsSameAdmincode(k.a, k.b), k.result) << k.a << " " << k.b;
}

TEST(PoiHelpers, BoundedCopyCutsAndEnds)
{
    const GCHAR source[] = {'a', 'b', 'c', 'd', 0};
    GCHAR target[8];
    for (int32_t n : {1, 3, 4, 5, 8}) {
        std::fill(std::begin(target), std::end(target), GCHAR{'#'});
        POI_CopyString(source, target, n);
        const int32_t kept = std::min(n - 1, 4);
        for (int32_t i = 0; i < kept; ++i) EXPECT_EQ(target[i], source[i]);
        EXPECT_EQ(target[kept], 0) << n;
        if (kept + 1 < 8) {
            EXPECT_EQ(target[kept + 1], GCHAR{'#'}) << n;  // nothing written past the end
        }
    }
}

}  // namespace
