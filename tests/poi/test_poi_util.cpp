// The POI kernel's utilities: the selection sorts' orders, including the
// swaps that make them unstable (worked by hand on small arrays), insertion
// points, the hit table's buckets and overflow chain, the box test,
// admin-code normalisation, the English clean-up of result records and the
// index format of data versions.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "Engine/poi/poi_util.h"
#include "tests/fakes/fake_recorder.h"
#include "tests/poi/poi_kernel_params.h"

namespace {

// Candidates with the given match values; each one's record index is its
// starting position, so the order after a sort shows where each went.
std::vector<tagPOICANDIDATE> byValue(const std::vector<int32_t> &values)
{
    std::vector<tagPOICANDIDATE> v;
    for (size_t i = 0; i < values.size(); ++i) {
        v.push_back({values[i], 0, 0, static_cast<int32_t>(i), 0});
    }
    return v;
}

std::vector<int32_t> indexes(const std::vector<tagPOICANDIDATE> &v)
{
    std::vector<int32_t> out;
    for (const auto &c : v) out.push_back(c.lIndex);
    return out;
}

int32_t last(const std::vector<tagPOICANDIDATE> &v) { return static_cast<int32_t>(v.size()) - 1; }

TEST(PoiUtilSort, MatchValuesHighFirstSwapTheFirstBestIntoPlace)
{
    // [3, 7, 7, 1]: the first 7 goes to 0, then the second 7 to 1.
    auto v = byValue({3, 7, 7, 1});
    poi_util_SortDown_MatchVal(v.data(), 0, last(v));
    EXPECT_EQ(indexes(v), (std::vector<int32_t>{1, 2, 0, 3}));
    // [5, 3, 5]: the first 5 stays at 0, the second is swapped to 1.
    v = byValue({5, 3, 5});
    poi_util_SortDown_MatchVal(v.data(), 0, last(v));
    EXPECT_EQ(indexes(v), (std::vector<int32_t>{0, 2, 1}));
    // Not stable: [5a, 5b, 9]: 9 is swapped with 5a, which lands behind 5b.
    v = byValue({5, 5, 9});
    poi_util_SortDown_MatchVal(v.data(), 0, last(v));
    EXPECT_EQ(indexes(v), (std::vector<int32_t>{2, 1, 0}));
    // Only [first, last] moves.
    v = byValue({1, 2, 3, 4, 0});
    poi_util_SortDown_MatchVal(v.data(), 1, 3);
    EXPECT_EQ(indexes(v), (std::vector<int32_t>{0, 3, 2, 1, 4}));
    // Empty and reversed ranges, null arrays.
    poi_util_SortDown_MatchVal(v.data(), 3, 2);
    poi_util_SortDown_MatchVal(nullptr, 0, 3);
    EXPECT_EQ(indexes(v), (std::vector<int32_t>{0, 3, 2, 1, 4}));
}

TEST(PoiUtilSort, AscendingSortsOrderByTheirField)
{
    // Value, low first; [5a, 5b, 1]: 1 swaps with 5a, 5b stays first of the 5s.
    auto v = byValue({5, 5, 1});
    poi_util_SortUp_SearchMatchVal(v.data(), 0, last(v));
    EXPECT_EQ(indexes(v), (std::vector<int32_t>{2, 1, 0}));

    // Distance, near first.
    v = byValue({0, 0, 0, 0});
    const int32_t distances[] = {30, 10, 30, 20};
    for (size_t i = 0; i < v.size(); ++i) v[i].lDistance = distances[i];
    poi_util_SortUp_SearchDistacne(v.data(), 0, last(v));
    // 10 first; then 20 swaps with the first 30, which lands behind the
    // second.
    EXPECT_EQ(indexes(v), (std::vector<int32_t>{1, 3, 2, 0}));

    // Record index, low first: [4, 2, 9, 0].
    v = byValue({40, 20, 90, 0});
    const int32_t records[] = {4, 2, 9, 0};
    for (size_t i = 0; i < v.size(); ++i) v[i].lIndex = records[i];
    poi_util_SortUp_SearchIndex(v.data(), 0, last(v));
    std::vector<int32_t> values;
    for (const auto &c : v) values.push_back(c.lMatchValue);
    EXPECT_EQ(values, (std::vector<int32_t>{0, 20, 40, 90}));

    // Plain values, in a sub-range.
    std::vector<int32_t> plain = {9, 4, 3, 8, 1};
    poi_util_SortUp_SearchIndex2(plain.data(), 1, 3);
    EXPECT_EQ(plain, (std::vector<int32_t>{9, 3, 4, 8, 1}));
}

TEST(PoiUtilSort, CharacterCountsHighFirst)
{
    std::vector<tagPOICHARINFO> c = {{'a', 1}, {'b', 5}, {'c', 5}, {'d', 2}};
    poi_util_SortDown_CharInfo(c.data(), 0, 3);
    std::u16string order;
    for (const auto &e : c) order.push_back(static_cast<char16_t>(e.wChar));
    EXPECT_EQ(order, u"bcda");
    // [x2, y2, z3]: z swaps with x, which lands behind y.
    c = {{'x', 2}, {'y', 2}, {'z', 3}};
    poi_util_SortDown_CharInfo(c.data(), 0, 2);
    order.clear();
    for (const auto &e : c) order.push_back(static_cast<char16_t>(e.wChar));
    EXPECT_EQ(order, u"zyx");
}

TEST(PoiUtilSort, HitCountsFillAtMostTwoHundredPositions)
{
    // 202 entries: 200 of count 10, then counts 1 and 2. The first 200
    // positions hold their best already; positions 200 and 201 are not
    // sorted, so 1 stays before 2.
    std::vector<tagPOIIDXINFO> hits(202);
    for (size_t i = 0; i < hits.size(); ++i) hits[i] = {static_cast<uint32_t>(i), 0, 10, 0};
    hits[200].sCount = 1;
    hits[201].sCount = 2;
    poi_util_SortDown_IdxInfo(hits.data(), 0, 201);
    EXPECT_EQ(hits[199].sCount, 10);
    EXPECT_EQ(hits[200].ulKeyA, 200u);
    EXPECT_EQ(hits[201].ulKeyA, 201u);
    // 200 entries or fewer: all sorted.
    std::vector<tagPOIIDXINFO> few = {{1, 0, 1, 0}, {2, 0, 2, 0}, {3, 0, 3, 0}};
    poi_util_SortDown_IdxInfo(few.data(), 0, 2);
    EXPECT_EQ(few[0].ulKeyA, 3u);
    EXPECT_EQ(few[1].ulKeyA, 2u);
    EXPECT_EQ(few[2].ulKeyA, 1u);
    // 201 entries of rising counts: the best 200 in order, the lowest last.
    std::vector<tagPOIIDXINFO> rising(201);
    for (size_t i = 0; i < rising.size(); ++i) rising[i] = {static_cast<uint32_t>(i), 0, static_cast<int16_t>(i), 0};
    poi_util_SortDown_IdxInfo(rising.data(), 0, 200);
    for (size_t i = 0; i < rising.size(); ++i) EXPECT_EQ(rising[i].sCount, static_cast<int16_t>(200 - i)) << i;
}

TEST(PoiUtilInsert, InsertionPointsInSortedCandidates)
{
    // Values high first: 9, 7, 5.
    const auto v = byValue({9, 7, 5});
    EXPECT_EQ(poi_util_GetInsIdx_DownMatchVal(v.data(), 0, 2, 10), 0);
    EXPECT_EQ(poi_util_GetInsIdx_DownMatchVal(v.data(), 0, 2, 8), 1);
    EXPECT_EQ(poi_util_GetInsIdx_DownMatchVal(v.data(), 0, 2, 6), 2);
    EXPECT_EQ(poi_util_GetInsIdx_DownMatchVal(v.data(), 0, 2, 5), -1);  // not above the last
    EXPECT_EQ(poi_util_GetInsIdx_DownMatchVal(v.data(), 1, 2, 8), 1);
    EXPECT_EQ(poi_util_GetInsIdx_DownMatchVal(v.data(), 2, 1, 8), -1);
    EXPECT_EQ(poi_util_GetInsIdx_DownMatchVal(nullptr, 0, 2, 8), -1);
    // Distances near first: 1, 3, 5.
    auto d = byValue({0, 0, 0});
    d[0].lDistance = 1;
    d[1].lDistance = 3;
    d[2].lDistance = 5;
    EXPECT_EQ(poi_util_GetInsIdx_UpDistacne(d.data(), 0, 2, 0), 0);
    EXPECT_EQ(poi_util_GetInsIdx_UpDistacne(d.data(), 0, 2, 2), 1);
    EXPECT_EQ(poi_util_GetInsIdx_UpDistacne(d.data(), 0, 2, 3), 2);
    EXPECT_EQ(poi_util_GetInsIdx_UpDistacne(d.data(), 0, 2, 5), -1);
    EXPECT_EQ(poi_util_GetInsIdx_UpDistacne(d.data(), 0, -1, 2), -1);
}

TEST(PoiUtilInsert, HitTableCountsPairsInBucketsAndChains)
{
    std::vector<tagPOIIDXINFO> table(POI_IDXINFO_ENTRIES, tagPOIIDXINFO{0, 0, 0, 0});
    int32_t next = POI_IDXINFO_BUCKETS;
    // The same pair three times: one entry, count 3. Bucket of (0x1234,
    // 0x10): 0x1234 ^ 0x10 = 0x1224, low byte 0x24.
    for (int i = 1; i <= 3; ++i) EXPECT_EQ(poi_util_Insert_IdxInfo(table.data(), 0x1234, 0x10, &next), i);
    EXPECT_EQ(table[0x24].ulKeyA, 0x1234u);
    EXPECT_EQ(table[0x24].sCount, 3);
    EXPECT_EQ(next, POI_IDXINFO_BUCKETS);
    // (1, 0), (0, 1) and (0x10000, 0) all fall in bucket 1 (0x10000 >> 16 is
    // 1): the head, then overflow entries 256 and 257 linked in turn.
    EXPECT_EQ(poi_util_Insert_IdxInfo(table.data(), 1, 0, &next), 1);
    EXPECT_EQ(poi_util_Insert_IdxInfo(table.data(), 0, 1, &next), 1);
    EXPECT_EQ(poi_util_Insert_IdxInfo(table.data(), 0x10000, 0, &next), 1);
    EXPECT_EQ(poi_util_Insert_IdxInfo(table.data(), 0, 1, &next), 2);
    EXPECT_EQ(next, 258);
    EXPECT_EQ(table[1].ulKeyA, 1u);
    EXPECT_EQ(table[1].usNext, 256);
    EXPECT_EQ(table[256].ulKeyB, 1u);
    EXPECT_EQ(table[256].sCount, 2);
    EXPECT_EQ(table[256].usNext, 257);
    EXPECT_EQ(table[257].ulKeyA, 0x10000u);
    EXPECT_EQ(table[257].usNext, 0);
    // The pair (0, 0) is a key like the others (word number 0 of the
    // next-word prediction): it is counted, and the next pair of its bucket
    // is chained behind it instead of overwriting it.
    EXPECT_EQ(poi_util_Insert_IdxInfo(table.data(), 0, 0, &next), 1);
    EXPECT_EQ(poi_util_Insert_IdxInfo(table.data(), 0, 0, &next), 2);
    EXPECT_EQ(poi_util_Insert_IdxInfo(table.data(), 0x100, 0, &next), 1);
    EXPECT_EQ(table[0].sCount, 2);
    EXPECT_EQ(table[0].usNext, 258);
    EXPECT_EQ(table[258].ulKeyA, 0x100u);
    // A full table takes no new pair but still counts known ones.
    // (0x20001, 0x20000) falls in bucket 1 too: 1 ^ 2 ^ 2.
    next = POI_IDXINFO_ENTRIES;
    EXPECT_EQ(poi_util_Insert_IdxInfo(table.data(), 0x20001, 0x20000, &next), 0);
    EXPECT_EQ(next, POI_IDXINFO_ENTRIES);
    EXPECT_EQ(table[257].usNext, 0);
    EXPECT_EQ(poi_util_Insert_IdxInfo(table.data(), 0x10000, 0, &next), 2);
    EXPECT_EQ(poi_util_Insert_IdxInfo(nullptr, 1, 0, &next), 0);
    EXPECT_EQ(poi_util_Insert_IdxInfo(table.data(), 1, 0, nullptr), 0);
}

TEST(PoiUtilMisc, BoxTestAdmitsStrictlyInsideOnly)
{
    EXPECT_EQ(poi_util_IsInDistance(0, 0, 5, 5, 5, 10), 0);  // x difference not below 5
    EXPECT_EQ(poi_util_IsInDistance(0, 0, 4, 5, 5, 10), 10);
    EXPECT_EQ(poi_util_IsInDistance(4, 5, 0, 0, 5, 10), 10);
    EXPECT_EQ(poi_util_IsInDistance(0, 0, 4, 10, 5, 10), 0);
    EXPECT_EQ(poi_util_IsInDistance(7, 7, 7, 7, 1, 1), 1);
    // Differences beyond 32 bits are outside, not wrapped inside.
    EXPECT_EQ(poi_util_IsInDistance(INT32_MIN, 0, INT32_MAX, 0, INT32_MAX, 1), 0);
}

TEST(PoiUtilMisc, ProvinceCodesOfMunicipalitiesBecomeCityCodes)
{
    const std::pair<int32_t, int32_t> special[] = {{110000, 110100}, {120000, 120100}, {310000, 310100},
                                                   {500000, 500100}, {710000, 710100}, {810000, 810100},
                                                   {820000, 820100}};
    for (const auto &[province, city] : special) {
        int32_t code = province;
        EXPECT_EQ(poi_util_SpecialAdCodeHandle(&code), 1) << province;
        EXPECT_EQ(code, city);
    }
    for (int32_t other : {110100, 370000, 370200, 0, -1}) {
        int32_t code = other;
        EXPECT_EQ(poi_util_SpecialAdCodeHandle(&code), 0) << other;
        EXPECT_EQ(code, other);
    }
    EXPECT_EQ(poi_util_SpecialAdCodeHandle(nullptr), 0);
}

TEST(PoiUtilMisc, OldIndexFormatsByVersion)
{
    struct Case {
        int32_t a, b, c, d, current;
    };
    const Case cases[] = {
        {24, 2, 0, 15, 0}, {24, 2, 0, 16, 1}, {25, 1, 0, 0, 1}, {23, 6, 9, 22, 0}, {23, 6, 0, 23, 1},
        {26, 1, 3, 1, 0},  {27, 1, 0, 1, 0},  {27, 1, 0, 2, 1}, {26, 2, 0, 0, 1},  {23, 5, 0, 0, 1},
    };
    for (const Case &c : cases) {
        tagDBVERSION v{};
        v.lFirst = c.a;
        v.lSecond = c.b;
        v.lThird = c.c;
        v.lFourth = c.d;
        EXPECT_EQ(poi_util_ChechDataVersion(&v), c.current) << c.a << "." << c.b << "." << c.c << "." << c.d;
    }
    EXPECT_EQ(poi_util_ChechDataVersion(nullptr), 1);
}

// ---- Result clean-up -----------------------------------------------------------------------

template <size_t N>
void setText(GCHAR (&to)[N], const std::u16string &s)
{
    for (size_t i = 0; i < N; ++i) to[i] = i < s.size() ? s[i] : 0;
}

template <size_t N>
std::u16string textOf(const GCHAR (&t)[N])
{
    std::u16string s;
    for (size_t i = 0; i < N && t[i] != 0; ++i) s.push_back(static_cast<char16_t>(t[i]));
    return s;
}

class PoiResultProcess : public ::testing::Test {
protected:
    void SetUp() override
    {
        navi::fake::reset();
        records.resize(2);
        for (auto &r : records) std::memset(&r, 0, sizeof r);
        // Record 0: a 63-unit name, a 61-unit address, a 29-unit district,
        // a Beijing city code. Record 1: texts at the limits, a plain code.
        setText(records[0].stPoi.szName, std::u16string(63, u'n'));
        setText(records[0].stPoi.szAddr, std::u16string(61, u'a'));
        setText(records[0].szDistrict, std::u16string(29, u'd'));
        records[0].stPoi.lAdminCode = 110100;
        setText(records[1].stPoi.szName, std::u16string(60, u'n'));
        setText(records[1].stPoi.szAddr, u"");
        setText(records[1].szDistrict, std::u16string(28, u'd'));
        records[1].stPoi.lAdminCode = 370202;
    }
    void TearDown() override { navi::fake::reset(); }
    std::vector<tagVMPOIRESULT> records;
};

TEST_F(PoiResultProcess, EnglishTextsAreShortenedAndCodesMadePlain)
{
    poitest::KernelParams kernel;
    kernel.language(1);
    poi_utility_SearchResultProcess(records.data(), 2);
    EXPECT_EQ(textOf(records[0].stPoi.szName), std::u16string(60, u'n') + u"...");
    EXPECT_EQ(textOf(records[0].stPoi.szAddr), std::u16string(60, u'a') + u"...");
    EXPECT_EQ(textOf(records[0].szDistrict), std::u16string(28, u'd') + u"...");
    EXPECT_EQ(records[0].stPoi.lAdminCode, 110000);
    EXPECT_EQ(textOf(records[1].stPoi.szName), std::u16string(60, u'n'));
    EXPECT_EQ(textOf(records[1].szDistrict), std::u16string(28, u'd'));
    EXPECT_EQ(records[1].stPoi.lAdminCode, 370202);
}

TEST_F(PoiResultProcess, ChineseTextsStayWhole)
{
    poitest::KernelParams kernel;
    kernel.language(0);
    poi_utility_SearchResultProcess(records.data(), 2);
    EXPECT_EQ(textOf(records[0].stPoi.szName), std::u16string(63, u'n'));
    EXPECT_EQ(textOf(records[0].szDistrict), std::u16string(29, u'd'));
    EXPECT_EQ(records[0].stPoi.lAdminCode, 110000);
    poi_utility_SearchResultProcess(nullptr, 2);
    poi_utility_SearchResultProcess(records.data(), 0);
}

}  // namespace
