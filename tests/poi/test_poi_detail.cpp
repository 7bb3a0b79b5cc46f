// The POI kernel's details once a POI or an area is chosen, over data written
// by poibuild's writers: the gates of a POI, its related POIs and the POIs of
// its building (through the kernel's API and through the middle module's
// lists on top of it), the details of an admin area in both languages, and
// the city of a telephone area code. The expectations come from the writers'
// source records (the library fixture's gate, related and building groups,
// the example shared set's areas and their values), not from the library.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "Engine/poi/poi_detail.h"
#include "Engine/poi/poi_kernel.h"
#include "Engine/poi/poil.h"
#include "tests/fakes/fake_recorder.h"
#include "tests/poi/poil_lib_fixture.h"

namespace {

namespace pb = navi::poibuild;
namespace lib = navi::test::lib;
using lib::str;
using lib::u16;

constexpr int32_t kFailed = 0x0FFFFFFF;
constexpr int32_t kTianhe = 440106;

// The names the fixture gives Guangzhou's POIs, by POI index (mesh by mesh).
const lib::NameId kGuangzhouNames[] = {lib::kTower, lib::kBeijingRoad, lib::kPark, lib::kMountain, lib::kTower};

std::u16string nameOf(int32_t poiIndex) { return u16(lib::names()[kGuangzhouNames[poiIndex]].chinese); }

tagVMPOI kernelPoi(int32_t index, int32_t adcode)
{
    tagVMPOI p{};
    p.lPoiIndex = index;
    p.lAdminCode = adcode;
    return p;
}

// The library fixture's cities with the kernel started on them.
class PoiDetail : public ::testing::Test {
protected:
    void SetUp() override
    {
        navi::fake::reset();
        ASSERT_TRUE(set_.write());
        ASSERT_GT(set_.start(), 0);
        ASSERT_EQ(poi_Init(), 0);
    }
    void TearDown() override { poi_Uninit(); }
    // Guangzhou's POI of an index as the fixture wrote it.
    const pb::AreaPoi &poi(int32_t index) const
    {
        for (const pb::AreaMesh &m : set_.set().cities[0].meshes) {
            if (index < static_cast<int32_t>(m.pois.size())) return m.pois[static_cast<size_t>(index)];
            index -= static_cast<int32_t>(m.pois.size());
        }
        throw std::out_of_range("no such POI");
    }
    lib::DataSet set_{POIL_DATAKIND_CITY, true};
};

TEST_F(PoiDetail, TheGatesOfAPoiAreItsGroupsGatePois)
{
    // The group's head (POI 1) and one of its gates (POI 2) both find it;
    // a district's code finds its city's data.
    for (const tagVMPOI &asked : {kernelPoi(1, lib::kGuangzhou), kernelPoi(2, kTianhe)}) {
        SCOPED_TRACE(asked.lPoiIndex);
        tagVMPOIGATEINFO info;
        std::memset(&info, 0x5A, sizeof info);
        ASSERT_EQ(poi_GetGateInfo(const_cast<tagVMPOI *>(&asked), &info), 0);
        EXPECT_EQ(info.lGroup, 77);
        ASSERT_EQ(info.lGateCount, 2);
        ASSERT_NE(info.pGate, nullptr);
        const struct {
            int32_t poi, type;
            uint16_t v1, v2;
        } want[] = {{0, 1, 10, 20}, {2, 2, 30, 40}};
        for (int i = 0; i < 2; ++i) {
            const tagVMPOIGATE &g = info.pGate[i];
            EXPECT_EQ(str(g.szName), nameOf(want[i].poi)) << i;
            EXPECT_EQ(g.lGateType, want[i].type) << i;
            EXPECT_EQ(g.usValue1, want[i].v1) << i;
            EXPECT_EQ(g.usValue2, want[i].v2) << i;
            EXPECT_EQ(g.x, poi(want[i].poi).x) << i;
            EXPECT_EQ(g.y, poi(want[i].poi).y) << i;
        }
        // The head's object fields are the first gate's.
        EXPECT_EQ(info.unMeshID, info.pGate[0].unMeshID);
        EXPECT_EQ(info.u16AdareaID, info.pGate[0].u16AdareaID);
    }

    // No gate group lists the POI, an area not in the table, a negative
    // index, a null POI: failure with the output cleared.
    for (const tagVMPOI &asked :
         {kernelPoi(3, lib::kGuangzhou), kernelPoi(1, 123456), kernelPoi(-1, lib::kGuangzhou), kernelPoi(0, lib::kShenzhen)}) {
        SCOPED_TRACE(asked.lPoiIndex);
        tagVMPOIGATEINFO info;
        std::memset(&info, 0x5A, sizeof info);
        EXPECT_EQ(poi_GetGateInfo(const_cast<tagVMPOI *>(&asked), &info), kFailed);
        EXPECT_EQ(info.lGateCount, 0);
        EXPECT_EQ(info.pGate, nullptr);
    }
    tagVMPOIGATEINFO info{};
    EXPECT_EQ(poi_GetGateInfo(nullptr, &info), kFailed);
    tagVMPOI one = kernelPoi(1, lib::kGuangzhou);
    EXPECT_EQ(poi_GetGateInfo(&one, nullptr), kFailed);
}

// A relation record as the test compares it.
struct Rel {
    uint8_t flags;
    std::u16string name;
    int32_t x, y;
    std::u16string code;
    bool operator==(const Rel &) const = default;
};
std::ostream &operator<<(std::ostream &os, const Rel &r)
{
    return os << int(r.flags) << " " << std::string(r.name.begin(), r.name.end()).size() << "u " << r.x << "," << r.y;
}

std::vector<Rel> relations(int32_t index, int32_t adcode, int32_t *result)
{
    tagVMPOI asked = kernelPoi(index, adcode);
    tagVMPOIRELATIONINFO info;
    std::memset(&info, 0x5A, sizeof info);
    *result = poi_GetRelationInfo(&asked, &info);
    std::vector<Rel> out;
    for (int32_t i = 0; i < info.lCount; ++i) {
        const tagVMPOIRELATION &r = info.pRecord[i];
        out.push_back({r.ucFlags, str(r.szName), r.lValue1, r.lValue2,
                       std::u16string(r.szCode, std::find(r.szCode, r.szCode + GPOI_SETT_CODE_UNITS, 0))});
    }
    if (*result != 0) {
        EXPECT_TRUE(info.lCount == 0 && info.pRecord == nullptr);
    }
    return out;
}

TEST_F(PoiDetail, RelatedPoisAndThePoisOfTheBuilding)
{
    // The fixture's related group: head POI 0, entries 3 and 1 (in
    // Guangzhou); its building: POIs 2 and 4 with floors 0 and 1.
    auto related = [this](int32_t i) { return Rel{GVMPOI_REL_RELATED, nameOf(i), poi(i).x, poi(i).y, u""}; };
    auto floor = [this](int32_t i, const char16_t *code) {
        return Rel{GVMPOI_REL_SETTLEMENT, nameOf(i), poi(i).x, poi(i).y, code};
    };
    struct Case {
        int32_t index;
        std::vector<Rel> want;  // in any order
    };
    const Case cases[] = {
        {0, {related(1), related(3)}},                 // the head: its entries
        {3, {related(0), related(1), related(3)}},     // an entry: the head with the entries
        {2, {floor(2, u"0"), floor(4, u"1")}},         // in the building
        {4, {floor(2, u"0"), floor(4, u"1")}},
    };
    auto sorted = [](std::vector<Rel> v) {
        std::sort(v.begin(), v.end(), [](const Rel &a, const Rel &b) { return a.x != b.x ? a.x < b.x : a.flags < b.flags; });
        return v;
    };
    for (const Case &c : cases) {
        int32_t result = -1;
        const std::vector<Rel> got = relations(c.index, kTianhe, &result);
        EXPECT_EQ(result, 0) << c.index;
        EXPECT_EQ(sorted(got), sorted(c.want)) << c.index;
    }
    // POI 1 is in no group of its own kind but is the related group's entry.
    int32_t result = -1;
    EXPECT_EQ(relations(1, lib::kGuangzhou, &result).size(), 3u);
    // Shenzhen has no groups; an unknown area; before anything: failure.
    EXPECT_TRUE(relations(0, lib::kShenzhen, &result).empty());
    EXPECT_EQ(result, kFailed);
    EXPECT_TRUE(relations(0, 999999, &result).empty());
    EXPECT_EQ(result, kFailed);
    tagVMPOIRELATIONINFO info{};
    EXPECT_EQ(poi_GetRelationInfo(nullptr, &info), kFailed);
}

// The middle module's lists over the real kernel: what an application shows.
TEST_F(PoiDetail, TheMiddleModulesListsComeFromTheData)
{
    tagGPOI asked{};
    asked.lAdminCode = kTianhe;

    asked.lIndex = 1;
    tagGPOIGATELIST *gates = nullptr;
    ASSERT_EQ(POI_GetPOIGateInfo(&asked, &gates), 0);
    ASSERT_EQ(gates->lGateCount, 2);
    EXPECT_EQ(str(gates->pGate[0].szName), nameOf(0));
    EXPECT_EQ(str(gates->pGate[1].szName), nameOf(2));
    EXPECT_EQ(gates->pGate[1].x, poi(2).x);
    POI_FreePOIGateInfo(&gates);
    asked.lIndex = 3;
    EXPECT_EQ(POI_GetPOIGateInfo(&asked, &gates), 3);

    asked.lIndex = 0;
    tagGRELATIONSHIPPOILIST *related = nullptr;
    ASSERT_EQ(POI_GetRelationshipPOI(&asked, &related), 0);
    std::vector<std::u16string> names;
    for (int32_t i = 0; i < related->lCount; ++i) names.push_back(str(related->pPoi[i].szName));
    std::sort(names.begin(), names.end());
    std::vector<std::u16string> want = {nameOf(1), nameOf(3)};
    std::sort(want.begin(), want.end());
    EXPECT_EQ(names, want);
    POI_FreeRelationshipPOI(&related);

    // The building, ordered by floor.
    asked.lIndex = 4;
    tagGSETTAREAINFO *building = nullptr;
    ASSERT_EQ(POI_GetSettAreaInfo(&asked, &building), 0);
    ASSERT_EQ(building->lCount, 2);
    EXPECT_EQ(str(building->pEntry[0].szName), nameOf(2));
    EXPECT_EQ(building->pEntry[0].lValue1, poi(2).x);
    EXPECT_EQ(str(building->pEntry[1].szName), nameOf(4));
    EXPECT_EQ(building->pEntry[1].lValue2, poi(4).y);
    POI_FreeSettAreaInfo(&building);
    // A POI related to others but of no building: an empty list; a POI
    // without any relation: none.
    asked.lIndex = 3;
    ASSERT_EQ(POI_GetSettAreaInfo(&asked, &building), 0);
    EXPECT_EQ(building->lCount, 0);
    POI_FreeSettAreaInfo(&building);
    asked.lAdminCode = lib::kShenzhen;
    asked.lIndex = 0;
    EXPECT_EQ(POI_GetSettAreaInfo(&asked, &building), 3);
    EXPECT_EQ(building, nullptr);
}

// ---- Areas and telephone area codes over the example shared set ---------------------------

// The example shared set (changed by a test) with the library and the kernel
// started on it.
class SharedSet {
public:
    explicit SharedSet(const pb::SharedSource &source)
    {
        char tmpl[] = "/tmp/poidetail-XXXXXX";
        root_ = std::string(mkdtemp(tmpl)) + "/";
        pb::SharedFiles files;
        std::string error;
        const bool written =
            pb::encodeShared(source, &files, &error) && pb::writeShared(root_, files, source.userDictionary, &error);
        EXPECT_TRUE(written) << error;
        tagPOILINITPARAM p{};
        for (size_t i = 0; i < root_.size() && i + 1 < POIL_PATH_UNITS; ++i) p.szRootPath[i] = static_cast<GCHAR>(root_[i]);
        p.lLanguage = POIL_LANG_SIMPLIFIED;
        ok_ = written && poil_Init(&p) > 0 && poi_Init() == 0;
        EXPECT_TRUE(ok_);
    }
    ~SharedSet()
    {
        poi_Uninit();
        poil_Uninit();
        std::filesystem::remove_all(root_);
    }
    SharedSet(const SharedSet &) = delete;
    SharedSet &operator=(const SharedSet &) = delete;
    bool ok() const { return ok_; }

private:
    std::string root_;
    bool ok_ = false;
};

struct AreaRow {
    int32_t code;
    int32_t reported;  // the code the record holds
    const char *province, *city, *town;
    int32_t tel, cx, cy;
};

void expectArea(const AreaRow &row, int32_t language)
{
    SCOPED_TRACE(row.code);
    tagGADAREAINFOEX info;
    std::memset(&info, 0x5A, sizeof info);
    int32_t asked = language;
    ASSERT_EQ(poi_GetAdareaExtraInfo(row.code, &asked, &info), 0);
    EXPECT_EQ(info.lAdminCode, row.reported);
    EXPECT_EQ(str(info.szProvName), u16(row.province));
    EXPECT_EQ(str(info.szCityName), u16(row.city));
    EXPECT_EQ(str(info.szTownName), u16(row.town));
    EXPECT_EQ(info.nTel, row.tel);
    EXPECT_EQ(info.coorCenter.x, row.cx);
    EXPECT_EQ(info.coorCenter.y, row.cy);
    EXPECT_EQ(info.bHasData, 0);
}

TEST(PoiAreaDetails, NamesTelephoneCodeAndCentreOfEachLevel)
{
    // The example's areas (poibuild_shared.cpp): values e1, e3, e4 (the
    // telephone area code), e5 and e6 (the centre) per area.
    SharedSet data(pb::exampleSharedSource(POIL_DATAKIND_CITY));
    ASSERT_TRUE(data.ok());
    const AreaRow chinese[] = {
        {440106, 440106, "广东", "广州", "天河区", 44, 45, 46},
        {440100, 440100, "广东", "广州", "", 54, 55, 56},
        {440000, 440000, "广东", "", "", 74, 75, 76},
        {440307, 440307, "广东", "深圳", "", 64, 65, 66},  // a later code of Shenzhen
        // A municipality: the district stands in the city's place, a district
        // without a telephone code takes its city's, the city reports the
        // province's code and has no city name of its own.
        {110101, 110101, "北京", "东城区", "", 24, 5, 6},
        {110102, 110102, "北京", "西城区", "", 14, 15, 16},
        {110100, 110000, "北京", "", "", 24, 25, 26},
    };
    for (const AreaRow &row : chinese) expectArea(row, 0);
    // The kernel's language decides: in English the English names, whatever
    // the caller asks.
    ASSERT_EQ(poi_SetParam(4, 1), 0);
    expectArea({440106, 440106, "Guangdong", "Guangzhou", "Tianhe", 44, 45, 46}, 0);
    expectArea({110101, 110101, "Beijing", "Dongcheng", "", 24, 5, 6}, 0);
    ASSERT_EQ(poi_SetParam(4, 0), 0);

    // Codes not in the table and a null record: the unknown-area result.
    for (const int32_t code : {999999, 440199, 0, -440100}) {
        tagGADAREAINFOEX info;
        std::memset(&info, 0x5A, sizeof info);
        EXPECT_EQ(poi_GetAdareaExtraInfo(code, nullptr, &info), GPOI_ADAREA_UNKNOWN) << code;
        EXPECT_EQ(info.lAdminCode, 0) << code;
        EXPECT_EQ(info.szProvName[0], 0) << code;
    }
    EXPECT_EQ(poi_GetAdareaExtraInfo(440100, nullptr, nullptr), GPOI_ADAREA_UNKNOWN);
}

TEST(PoiAreaDetails, ATelephoneCodeNamesTheFirstCityThatHasIt)
{
    pb::SharedSource source = pb::exampleSharedSource(POIL_DATAKIND_CITY);
    // Shenzhen shares Guangzhou's code (Guangzhou comes first in the table);
    // a district alone carries 77.
    ASSERT_EQ(source.provinces[1].children[1].codes[0], 440300);
    source.provinces[1].children[1].e4 = 54;
    ASSERT_EQ(source.provinces[0].children[0].children[0].codes[0], 110101);
    source.provinces[0].children[0].children[0].e4 = 77;
    SharedSet data(source);
    ASSERT_TRUE(data.ok());
    const struct {
        int32_t tel, city;
    } cases[] = {
        {54, 440100}, {24, 110100}, {94, 310100},           // cities
        {34, 0},                                          // only Beijing's province has it
        {77, 0}, {44, 0},                                 // only a district has it
        {0, 0},       {-54, 0},     {12345, 0},
    };
    for (const auto &c : cases) EXPECT_EQ(poi_GetAdCodeByTelAreaCode(c.tel), c.city) << c.tel;
}

TEST(PoiAreaDetails, NothingAnswersBeforeTheKernelStarts)
{
    poi_Uninit();
    tagGADAREAINFOEX area;
    std::memset(&area, 0x5A, sizeof area);
    EXPECT_EQ(poi_GetAdareaExtraInfo(440100, nullptr, &area), GPOI_ADAREA_UNKNOWN);
    EXPECT_EQ(area.lAdminCode, 0);
    EXPECT_EQ(poi_GetAdCodeByTelAreaCode(54), 0);
    tagVMPOI poi = kernelPoi(1, lib::kGuangzhou);
    tagVMPOIGATEINFO gates;
    std::memset(&gates, 0x5A, sizeof gates);
    EXPECT_EQ(poi_GetGateInfo(&poi, &gates), kFailed);
    EXPECT_EQ(gates.pGate, nullptr);
    tagVMPOIRELATIONINFO relations;
    std::memset(&relations, 0x5A, sizeof relations);
    EXPECT_EQ(poi_GetRelationInfo(&poi, &relations), kFailed);
    EXPECT_EQ(relations.lCount, 0);
}

}  // namespace
