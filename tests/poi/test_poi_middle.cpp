// The middle POI modules the pickers and detail screens use: admin-area lists
// and details (over a scripted kernel that serves the administrative table),
// category lists (from poibuild's GPOIType.dat of data/poi/categories.csv, and
// from a scripted kernel), priority categories (the map's class mask), and
// gate, settlement, related-POI and candidate lists built from scripted
// kernel outputs. The kernel (poi_*), the data layer and the map module are
// recording fakes; the modules and the engine's facades are real.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

#include "Engine/data/dbl_services.h"
#include "Engine/frame/config/cfg.h"
#include "Engine/frame/config/gparam.h"
#include "Engine/frame/middle/vmmid.h"
#include "Engine/map/module/map.h"
#include "Engine/map/scene_services.h"
#include "Engine/poi/poi_adarea.h"
#include "Engine/poi/poi_category.h"
#include "Engine/poi/poi_detail.h"
#include "Engine/poi/poi_priority.h"
#include "Engine/poi/poi_search.h"
#include "tests/fakes/fake_recorder.h"
#include "tests/poi/category_truth.h"
#include "tools/mapdb/mapdb_admin.h"
#include "tools/poibuild/poibuild.h"

namespace fake = navi::fake;
namespace fs = std::filesystem;
using namespace navi::test::poicat;

namespace {

// The pointer a generated fake logged as argument index.
template <typename T>
T *pointerArg(const fake::Call &call, size_t index)
{
    // Fakes log a pointer as hexadecimal text, or as "null". T is not checked against what was
    // logged, so a hook must name the type the faked function really takes at that position; an
    // index past the logged arguments throws from at().
    const std::string &text = call.args.at(index);
    return text == "null" ? nullptr : reinterpret_cast<T *>(static_cast<uintptr_t>(std::stoull(text, nullptr, 16)));
}

// Reads up to the first zero unit, so the field has to be terminated. A field filled to its last
// unit must not be passed here.
std::u16string text16(const GCHAR *units) { return std::u16string(reinterpret_cast<const char16_t *>(units)); }

// Clears the whole field first, so a shorter text leaves no tail of an older one, and stops at N -
// 1 units so the last one stays zero. A field of 32 units thus keeps 31, which is what the name
// checks count on.
template <size_t N>
void copyText(GCHAR (&to)[N], std::u16string_view from)
{
    std::fill(std::begin(to), std::end(to), GCHAR{0});
    for (size_t i = 0; i < from.size() && i + 1 < N; ++i) to[i] = from[i];
}

// The first n units of a name, as a field of 32 units keeps it.
std::u16string cut(const std::u16string &s, size_t n) { return s.substr(0, std::min(s.size(), n)); }

// ASSERT_EQ returns from this helper alone; after a failure the calling test is marked failed but
// runs on.
void setLanguage(int32_t language) { ASSERT_EQ(CFG_SetParam(G_SYS_LANGUAGE, &language), 0); }

// Answers of the map module's parameters, by option.
void scriptMapParams(std::map<int32_t, int32_t> values)
{
    // The map is captured by value because the hook is called long after the caller's argument is
    // gone. An option that is not listed answers 0.
    fake::setHook("map_GetParam", [values](const fake::Call &c) {
        const auto it = values.find(std::stoi(c.args.at(0)));
        return it != values.end() ? it->second : 0;
    });
}

// Brings the admin-area and priority modules up over cleared fakes for each test and takes them
// down again. The modules keep state between calls (lists, the current area, the language), so a
// test that skipped this would see what its predecessor left.
class PoiMiddle : public testing::Test {
protected:
    void SetUp() override
    {
        // Comes before the modules start, so that no hook of an earlier test answers them.
        fake::reset();
        POIADA_Create();
        PRI_Startup();
        setLanguage(0);
    }
    void TearDown() override
    {
        POIADA_Destroy();
        PRI_Cleanup();
        POI_CloseCategoryFile();
        // Tests write this global directly, so it is put back here and not by a module call.
        g_bStartup = 0;
        setLanguage(0);
        // Comes last so that calls logged while the modules shut down are dropped as well.
        fake::reset();
    }
};

// ---- Admin areas --------------------------------------------------------------------

// The administrative table as the kernel's area tree: provinces, each with its
// cities (the province-level municipalities have their districts instead).
class AreaTree {
public:
    // Works in passes: first the provinces, then the children of each, and last the counts and
    // pointers into the child vectors. The pointers refer to this object's own vectors, so a copy
    // of the tree would still point into the original; hooks therefore capture it by reference.
    AreaTree()
    {
        // A constructor cannot use ASSERT_TRUE, which needs to return from a void function, so a
        // table that fails to load is reported and construction goes on.
        EXPECT_TRUE(navi::mapdb::loadAdminNames(NAVI_ADMIN_TABLE, names_));
        for (const auto &[code, name] : names_)
            if (code % 10000 == 0) provinces_.push_back(area(code));
        for (auto &p : provinces_) {
            std::vector<tagVMADAREA> &subs = children_[p.lAdminCode];
            const uint32_t province = static_cast<uint32_t>(p.lAdminCode);
            for (const auto &[code, name] : names_) {
                // Integer division drops the last four digits: 370202 / 10000 * 10000 is 370000,
                // so it belongs to that province. The province's own entry is skipped, or it would
                // be its own child.
                if (code / 10000 * 10000 != province || code == province) continue;
                // A city's code ends in 00: 370200 is one, 370202 is a district of it.
                const bool city = code % 100 == 0;
                // A province counts as having cities when the table has its code plus 100 or plus
                // 200. For 370000 that is 370100 or 370200, so its districts are left out; where
                // neither exists, the districts become the direct children.
                const bool hasCities = names_.count(province + 100) > 0 || names_.count(province + 200) > 0;
                if (city || !hasCities) subs.push_back(area(code));
            }
        }
        for (auto &p : provinces_) {
            // Done in a separate pass once the child vectors are complete, because push_back may
            // move a vector's storage and leave an earlier data() pointer dangling.
            p.lNumberOfSubAdarea = static_cast<int32_t>(children_[p.lAdminCode].size());
            p.pSubAdarea = children_[p.lAdminCode].data();
        }
    }
    // The hook of poi_GetAdareaList: the parent's sub-areas.
    int32_t answer(const fake::Call &c)
    {
        // Parent 0 stands for the whole country and answers the provinces. A province answers its
        // children, and a code without an entry, such as 990000, answers a null array and a count
        // of 0.
        const int32_t parent = std::stoi(c.args.at(0));
        auto **out = pointerArg<tagVMADAREA *>(c, 2);
        std::vector<tagVMADAREA> *list = parent == 0 ? &provinces_ : nullptr;
        if (auto it = children_.find(parent); it != children_.end()) list = &it->second;
        *out = list != nullptr && !list->empty() ? list->data() : nullptr;
        // The count is the return value and the array goes out through argument 2, pointing at the
        // tree's own storage. The tree must therefore outlive the calls that use the hook.
        return list != nullptr ? static_cast<int32_t>(list->size()) : 0;
    }
    // A code missing from the table throws from at(), so a wrong code in a test shows up at once
    // instead of comparing against an empty name.
    std::u16string name(int32_t code) const { return utf16(names_.at(static_cast<uint32_t>(code))); }
    std::vector<int32_t> provinceCodes() const
    {
        std::vector<int32_t> out;
        for (const auto &p : provinces_) out.push_back(p.lAdminCode);
        return out;
    }

private:
    tagVMADAREA area(uint32_t code)
    {
        tagVMADAREA a{};
        a.lDataFlag = 1;
        a.lAdminCode = static_cast<int32_t>(code);
        copyText(a.szName, utf16(names_.at(code)));
        // An invented spelling that just varies with the code: 370200 % 26 is 12, giving "PYM".
        copyText(a.szSpell, u"PY" + std::u16string(1, static_cast<char16_t>(u'A' + code % 26)));
        return a;
    }
    navi::mapdb::AdminNames names_;
    std::vector<tagVMADAREA> provinces_;
    // A std::map does not move its elements when others are added, so one province's child vector
    // stays where it is while the next ones are created.
    std::map<int32_t, std::vector<tagVMADAREA>> children_;
};

// Areas whose map data is usable: Beijing as a whole, Qingdao in Shandong.
constexpr int32_t kBeijing = 110000;
constexpr int32_t kShandong = 370000;
constexpr int32_t kQingdao = 370200;

void scriptDataStatus(std::vector<int32_t> withData)
{
    // Answers 0 (usable) for exactly the listed codes and 1 for others. Listing a city does not
    // make its province usable here: with Qingdao listed, a query for 370000 itself still gets 1.
    fake::setHook("dbl_GetAdareaDataStatus", [withData](const fake::Call &c) {
        const auto *code = pointerArg<const tagGADMINCODE>(c, 1);
        return std::count(withData.begin(), withData.end(), code->lAdminCode) > 0 ? 0 : 1;
    });
}

std::vector<int32_t> codesOf(const tagGADAREALIST &list)
{
    // Copies the codes out, as the list belongs to the module and may be reused by the next call.
    std::vector<int32_t> out;
    for (int32_t i = 0; i < list.lNumberOfAdarea; ++i) out.push_back(list.pAdarea[i].lAdminCode);
    return out;
}

// The first argument of POIADA_GetAdareaList chooses between all sub-areas (1) and those with data
// (0). The test takes the unfiltered list first, then the same key again, then the filtered one,
// counting kernel calls along the way.
TEST_F(PoiMiddle, AreaListsComeFromTheKernelsTreeFilteredByData)
{
    AreaTree tree;
    fake::setHook("poi_GetAdareaList", [&tree](const fake::Call &c) { return tree.answer(c); });
    scriptDataStatus({kBeijing, kQingdao});
    const tagGADMINCODE country{POIADA_COUNTRY_CHINA, 0};

    // Every province with its name (31 units at most) from the table.
    tagGADAREALIST *list = nullptr;
    ASSERT_EQ(POIADA_GetAdareaList(1, &country, &list), 0);
    ASSERT_NE(list, nullptr);
    // Also fixes the order: the module has to keep the order of the kernel's array.
    EXPECT_EQ(codesOf(*list), tree.provinceCodes());
    for (int32_t i = 0; i < list->lNumberOfAdarea; ++i) {
        const tagGADAREA &a = list->pAdarea[i];
        EXPECT_EQ(text16(a.szAdminName), cut(tree.name(a.lAdminCode), 31)) << a.lAdminCode;
        // The kernel's records do carry sub-areas, but this flat list must not pass them on.
        EXPECT_EQ(a.lNumberOfSubAdarea, 0);
        EXPECT_EQ(a.pSubAdarea, nullptr);
    }
    // Asked again with the same key: the same list, the kernel not asked again.
    tagGADAREALIST *again = nullptr;
    ASSERT_EQ(POIADA_GetAdareaList(1, &country, &again), 0);
    EXPECT_EQ(again, list);
    EXPECT_EQ(fake::callCount("poi_GetAdareaList"), 1);

    // Only areas with data: Beijing itself, Shandong for Qingdao.
    ASSERT_EQ(POIADA_GetAdareaList(0, &country, &list), 0);
    // Shandong's own status is 1 in the script; it is listed because a city below it, Qingdao, has
    // data.
    EXPECT_EQ(codesOf(*list), (std::vector<int32_t>{kBeijing, kShandong}));
    // The data flag is part of the cache key. The same parent with another flag is a new request,
    // so the count goes from 1 to 2.
    EXPECT_EQ(fake::callCount("poi_GetAdareaList"), 2);
    // Shandong's cities: every one, or Qingdao alone.
    const tagGADMINCODE shandong{POIADA_COUNTRY_CHINA, kShandong};
    ASSERT_EQ(POIADA_GetAdareaList(1, &shandong, &list), 0);
    // A loose lower bound, enough to show that the unfiltered list was not narrowed to the one
    // city with data.
    EXPECT_GT(list->lNumberOfAdarea, 10);
    ASSERT_EQ(POIADA_GetAdareaList(0, &shandong, &list), 0);
    EXPECT_EQ(codesOf(*list), (std::vector<int32_t>{kQingdao}));
    EXPECT_EQ(text16(list->pAdarea[0].szAdminName), tree.name(kQingdao));

    // A parent the kernel has no sub-areas for, and bad arguments.
    const tagGADMINCODE unknown{POIADA_COUNTRY_CHINA, 990000};
    // Finding nothing gives 3 and still hands out a list that can be read, with a count of 0. Null
    // arguments give 1 instead.
    EXPECT_EQ(POIADA_GetAdareaList(1, &unknown, &list), 3);
    EXPECT_EQ(list->lNumberOfAdarea, 0);
    EXPECT_EQ(POIADA_GetAdareaList(1, nullptr, &list), 1);
    EXPECT_EQ(POIADA_GetAdareaList(1, &country, nullptr), 1);
}

// Checks the two-level variant, where an area with data brings along those of its sub-areas that
// have data too.
TEST_F(PoiMiddle, AreasWithDataCarryTheirSubAreasWithData)
{
    AreaTree tree;
    fake::setHook("poi_GetAdareaList", [&tree](const fake::Call &c) { return tree.answer(c); });
    scriptDataStatus({kBeijing, kQingdao, 370100});
    const tagGADMINCODE country{POIADA_COUNTRY_CHINA, 0};
    tagGADAREALIST *list = nullptr;
    ASSERT_EQ(POIADA_GetAdareaWithDataList(&country, &list), 0);
    ASSERT_EQ(codesOf(*list), (std::vector<int32_t>{kBeijing, kShandong}));
    const tagGADAREA &beijing = list->pAdarea[0];
    // Beijing is usable as a whole, but none of its districts is in the script, so it stands in
    // the list without sub-areas.
    EXPECT_EQ(beijing.lNumberOfSubAdarea, 0);
    EXPECT_EQ(beijing.pSubAdarea, nullptr);
    const tagGADAREA &shandong = list->pAdarea[1];
    ASSERT_EQ(shandong.lNumberOfSubAdarea, 2);
    // The order is that of the area tree, not of the script, which names Qingdao before 370100.
    EXPECT_EQ(shandong.pSubAdarea[0].lAdminCode, 370100);
    EXPECT_EQ(shandong.pSubAdarea[1].lAdminCode, kQingdao);
    EXPECT_EQ(text16(shandong.pSubAdarea[1].szAdminName), tree.name(kQingdao));

    // No area with data at all.
    scriptDataStatus({});
    // Replacing the hook is enough to change the answer, so this query must ask for the data
    // status again and not reuse the list built above. The list stays readable although the result
    // is 3.
    EXPECT_EQ(POIADA_GetAdareaWithDataList(&country, &list), 3);
    EXPECT_EQ(list->lNumberOfAdarea, 0);
}

// Code 0 asks for the whole country. The output is filled with marker values beforehand, so a
// field the function touches without need shows up as a changed marker.
TEST_F(PoiMiddle, TheWholeCountryIsNamedInTheMapsLanguageAndNothingElseIsWritten)
{
    struct Case {
        int32_t mapLanguage;
        std::u16string province;
        std::u16string city;
    };
    // Languages 0 and 2 write the name into the province field, language 1 writes it into the city
    // field. In each case the other field must keep its marker.
    const Case cases[] = {{0, u"全国", u"keep"}, {1, u"keep", u"Country"}, {2, u"全國", u"keep"}};
    for (const Case &c : cases) {
        // Clears the call log and the previous language script, so the kernel call count at the
        // end of the loop body belongs to this case alone.
        fake::reset();
        scriptMapParams({{GMAP_PARAM_LANGUAGE, c.mapLanguage}});
        tagGADAREAINFOEX info{};
        info.lAdminCode = 77;
        copyText(info.szProvName, u"keep");
        copyText(info.szCityName, u"keep");
        copyText(info.szTownName, u"keep");
        info.nTel = 99;
        const tagGADMINCODE country{POIADA_COUNTRY_CHINA, 0};
        ASSERT_EQ(POIADA_GetAdareaInfoEx(&country, &info), 0);
        // The code is among the fields that are written: the marker 77 has to become 0.
        EXPECT_EQ(info.lAdminCode, 0);
        EXPECT_EQ(text16(info.szProvName), c.province) << c.mapLanguage;
        EXPECT_EQ(text16(info.szCityName), c.city) << c.mapLanguage;
        EXPECT_EQ(text16(info.szTownName), u"keep");
        EXPECT_EQ(info.nTel, 99);
        EXPECT_EQ(info.bHasData, 1);  // the data layer's status 0
        // The country is answered without the kernel, which is not asked for details of code 0.
        EXPECT_EQ(fake::callCount("poi_GetAdareaExtraInfo"), 0);
    }
}

TEST_F(PoiMiddle, AreaDetailsAndTheCurrentAreaComeFromTheKernel)
{
    // The kernel's fake answers from the administrative table.
    navi::mapdb::AdminNames names;
    ASSERT_TRUE(navi::mapdb::loadAdminNames(NAVI_ADMIN_TABLE, names));
    const int32_t district = 370202;
    ASSERT_EQ(names.count(district), 1u);
    // Data is scripted for the city but not for its district 370202, so the district's details
    // below must report no data.
    scriptDataStatus({kQingdao});
    tagGADAREAINFOEX info{};
    const tagGADMINCODE code{POIADA_COUNTRY_CHINA, district};
    ASSERT_EQ(POIADA_GetAdareaInfoEx(&code, &info), 0);
    EXPECT_EQ(info.lAdminCode, district);
    EXPECT_EQ(text16(info.szProvName), utf16(names.at(kShandong)));
    EXPECT_EQ(text16(info.szCityName), utf16(names.at(kQingdao)));
    EXPECT_EQ(text16(info.szTownName), utf16(names.at(district)));
    EXPECT_EQ(info.bHasData, 0);

    // The Chinese variant zeroes the output first.
    tagGADAREAINFOEX chn{};
    // A marker that must be gone after the call; the plain variant leaves this kind of field alone
    // for the whole country.
    chn.nTel = 5;
    ASSERT_EQ(POIADA_GetAdareaInfoExChn(&code, &chn), 0);
    EXPECT_EQ(text16(chn.szTownName), utf16(names.at(district)));
    EXPECT_EQ(chn.nTel, 0);

    // Unknown, negative and null.
    const tagGADMINCODE unknown{POIADA_COUNTRY_CHINA, 999999};
    const tagGADMINCODE negative{POIADA_COUNTRY_CHINA, -5};
    // Result 3 is a well-formed code that is not found; a negative code or a null pointer is a bad
    // argument and gives 1.
    EXPECT_EQ(POIADA_GetAdareaInfoEx(&unknown, &info), 3);
    EXPECT_EQ(POIADA_GetAdareaInfoEx(&negative, &info), 1);
    EXPECT_EQ(POIADA_GetAdareaInfoEx(nullptr, &info), 1);
    EXPECT_EQ(POIADA_GetAdareaInfoExChn(&unknown, &chn), 3);

    // The current area: none set and none in the kernel, then one set.
    EXPECT_EQ(POIADA_GetCurAdarea(&info), 13);
    // Setting the area also tells the kernel, exactly once, so that searches there run in the same
    // area.
    ASSERT_EQ(POIADA_SetCurAdarea(kQingdao), 0);
    EXPECT_EQ(fake::callNames([](const std::string &n) { return n == "poi_SetSearchAdarea"; }).size(), 1u);
    ASSERT_EQ(POIADA_GetCurAdarea(&info), 0);
    EXPECT_EQ(info.lAdminCode, kQingdao);
    EXPECT_EQ(text16(info.szCityName), utf16(names.at(kQingdao)));
    EXPECT_EQ(info.bHasData, 1);
    // Without one set, the kernel's search area.
    POIADA_Create();
    // POIADA_Create above has dropped the area set before. Without that the stored Qingdao would
    // win and the kernel's district would not be seen.
    fake::setResult("poi_GetSearchAdarea", district);
    ASSERT_EQ(POIADA_GetCurAdarea(&info), 0);
    EXPECT_EQ(info.lAdminCode, district);
}

// Result 1 means equal codes. Result 2 means that both give the same code / 10000 and the second
// is the larger number, as in 370200 and 370202; swapped, the pair gives 0. For 0 and 9999 both
// quotients are 0, so the result is 2, while 10000 has quotient 1 and gives 0. A -1 on either side
// also gives 0.
TEST_F(PoiMiddle, SameAdmincodeTellsAHigherCodeOfTheSameProvince)
{
    struct Case {
        int32_t a, b, want;
    };
    const Case cases[] = {
        {370200, 370200, 1}, {370200, 370202, 2}, {370000, 370100, 2}, {370202, 370200, 0},
        {370200, 380200, 0}, {110000, 370000, 0}, {-1, 370200, 0},     {370200, -1, 0},
        {0, 0, 1},           {0, 9999, 2},        {0, 10000, 0},
    };
    for (const Case &c : cases) EXPECT_EQ(POI_IsSameAdmincode(c.a, c.b), c.want) << c.a << " " << c.b;
}

TEST_F(PoiMiddle, AdminCodesByTelephoneAndByPointOnlyOnceStarted)
{
    // The area code arrives as decimal text without a leading zero.
    fake::setHook("poi_GetAdCodeByTelAreaCode", [](const fake::Call &c) { return c.args.at(0) == "532" ? kQingdao : 0; });
    // Static, because the hook hands out the array's address and the codes are still read after it
    // has returned. A lambda without captures can also name it.
    static const tagGADMINCODE kAtPoint[] = {{156, kShandong}, {156, kQingdao}};
    fake::setHook("dbl_GetAdmincode", [](const fake::Call &c) {
        auto *req = pointerArg<tagDBADCODEREQUEST>(c, 2);
        const auto *point = pointerArg<const tagGCOORD>(c, 1);
        // The x coordinate alone decides; any other point is a failure of the data layer, which
        // the caller must see as 3 with no codes.
        if (point->x != 120380000) return GD_ERR_FAILED;
        req->nCount = 2;
        req->pstCodes = kAtPoint;
        return 2;
    });
    struct Case {
        const char *what;
        bool started;
        bool nullRequest;
        tagGADMINCODEREQUEST request;
        int32_t result;
        std::vector<int32_t> codes;
    };
    // The two kinds of request differ when nothing is found. An unknown telephone area gives 3
    // with one code of 0, while a point without codes gives 3 with a count of 0. The same point is
    // asked before and after start-up, so the flag is what makes the difference between those two
    // rows.
    const Case cases[] = {
        {"telephone area", false, false, {POIADA_BY_TELEPHONE, 0, 532, 0}, 0, {kQingdao}},
        {"unknown telephone area", false, false, {POIADA_BY_TELEPHONE, 0, 999, 0}, 3, {0}},
        {"point before start-up", false, false, {POIADA_BY_POINT, 4, 120380000, 36060000}, 3, {}},
        {"point", true, false, {POIADA_BY_POINT, 4, 120380000, 36060000}, 0, {kShandong, kQingdao}},
        {"point without codes", true, false, {POIADA_BY_POINT, 4, 1, 2}, 3, {}},
        {"null request", true, true, {}, 1, {}},
    };
    for (const Case &c : cases) {
        // The flag is set directly, with no start-up sequence run. The telephone rows leave it at
        // 0 and still succeed, so only points depend on it.
        g_bStartup = c.started ? 1 : 0;
        tagGADMINCODEREQUEST request = c.request;
        // No path returns -7, so a count left unwritten is noticed, even for the null request.
        int32_t count = -7;
        const tagGADMINCODE *codes = nullptr;
        EXPECT_EQ(POIADA_GetAdminCode(c.nullRequest ? nullptr : &request, &count, &codes), c.result) << c.what;
        // An assertion and not an expectation, because the loop below indexes the returned codes
        // up to the wanted size.
        ASSERT_EQ(count, static_cast<int32_t>(c.codes.size())) << c.what;
        // Codes always point somewhere readable; without codes at a zero code.
        ASSERT_NE(codes, nullptr) << c.what;
        for (size_t i = 0; i < c.codes.size(); ++i) EXPECT_EQ(codes[i].lAdminCode, c.codes[i]) << c.what;
        // Element 0 is read although the count is 0, so the function has to return the address of
        // a zero code here, not a null pointer or one past an array.
        if (c.codes.empty()) {
            EXPECT_EQ(codes[0].lAdminCode, 0) << c.what;
        }
    }
    // Before start-up the data layer is not asked.
    fake::reset();
    g_bStartup = 0;
    tagGADMINCODEREQUEST request{POIADA_BY_POINT, 4, 120380000, 36060000};
    int32_t count = 0;
    // Passes null for the codes and ignores the result, as the call log is what matters here.
    POIADA_GetAdminCode(&request, &count, nullptr);
    EXPECT_EQ(fake::callCount("dbl_GetAdmincode"), 0);
}

// Covers three thin wrappers around the data layer that translate its answers differently, so each
// has its own small table. The hasData column is used by the first table alone.
TEST_F(PoiMiddle, DataLayerQueriesMapItsAnswersAndRefuseNulls)
{
    const tagGADMINCODE qingdao{POIADA_COUNTRY_CHINA, kQingdao};
    struct Case {
        const char *what;
        int32_t dataLayer;  // the data layer's answer
        int32_t result;
        int32_t hasData;
    };
    // The area's data status: 0 is usable data.
    for (const Case &c : {Case{"usable", 0, 0, 1}, Case{"unusable", 1, 0, 0}, Case{"failed", GD_ERR_FAILED, 0, 0}}) {
        // A failing data layer is not passed on as an error: the query still returns 0 and reports
        // no data.
        fake::setResult("dbl_GetAdareaDataStatus", c.dataLayer);
        // Starts at -1, which is neither of the two possible answers, so an unwritten output fails
        // the comparison.
        int32_t has = -1;
        EXPECT_EQ(POIADA_GetAdareaDataStatus(nullptr, &qingdao, &has), c.result) << c.what;
        EXPECT_EQ(has, c.hasData) << c.what;
    }
    // The data directory: a positive answer is success, anything else -1.
    tagGDATADIRINFO dir{};
    for (const Case &c : {Case{"found", 1, 0, 0}, Case{"none", 0, -1, 0}, Case{"failed", -1, -1, 0}}) {
        fake::setResult("dbl_GetAdareaDirList", c.dataLayer);
        EXPECT_EQ(POIADA_GetAdareaDirList(nullptr, &qingdao, 0, &dir), c.result) << c.what;
    }
    // The code of a level: 0 is success, anything else -1.
    tagGADMINCODE level{};
    for (const Case &c : {Case{"found", 0, 0, 0}, Case{"failed", GD_ERR_FAILED, -1, 0}}) {
        fake::setResult("dbl_GetSpecLevelAdCode", c.dataLayer);
        EXPECT_EQ(POIADA_GetSpecLevelAdCode(&qingdao, 3, &level), c.result) << c.what;
    }
    int32_t has = 0;
    // The first argument is null in the successful calls above as well, so it is the code and the
    // output pointer that are refused when null.
    EXPECT_EQ(POIADA_GetAdareaDataStatus(nullptr, nullptr, &has), 1);
    EXPECT_EQ(POIADA_GetAdareaDataStatus(nullptr, &qingdao, nullptr), 1);
    EXPECT_EQ(POIADA_GetAdareaDirList(nullptr, nullptr, 0, &dir), 1);
    EXPECT_EQ(POIADA_GetAdareaDirList(nullptr, &qingdao, 0, nullptr), 1);
    EXPECT_EQ(POIADA_GetSpecLevelAdCode(nullptr, 3, &level), 1);
    EXPECT_EQ(POIADA_GetSpecLevelAdCode(&qingdao, 3, nullptr), 1);
}

// ---- Priority categories ------------------------------------------------------------

std::vector<std::string> masksSet()
{
    // Keeps the values as logged decimal text. An empty result means the map was not told
    // anything, which differs from "0", a mask with all classes off.
    std::vector<std::string> out;
    for (const fake::Call &c : fake::calls())
        if (c.name == "map_SetParam" && c.args.at(0) == std::to_string(GMAP_PARAM_POI_CLASSES)) out.push_back(c.args.at(1));
    return out;
}

TEST_F(PoiMiddle, PriorityMaskIsSetOnlyFromAnAllValidList)
{
    struct Case {
        const char *what;
        int32_t count;
        std::vector<int32_t> indexes;
        bool nullIndexes;
        int32_t result;
        std::vector<std::string> masks;  // what the map is told; none: unchanged
    };
    // Each index sets one bit: 0 and 3 give 1 + 8 = 9, and all sixteen give 65535. An empty list
    // is valid and clears the mask to 0. One bad index spoils the whole list, so 3 and 20 must not
    // send 8; 15 is the highest index, hence 16 alone is refused too.
    const Case cases[] = {
        {"0 and 3", 2, {0, 3}, false, 0, {"9"}},
        {"all sixteen", 16, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}, false, 0, {"65535"}},
        {"none", 0, {}, false, 0, {"0"}},
        {"3 and 20", 2, {3, 20}, false, 1, {}},
        {"16", 1, {16}, false, 1, {}},
        {"negative index", 2, {2, -1}, false, 1, {}},
        {"negative count", -1, {}, false, 1, {}},
        {"null indexes", 2, {}, true, 1, {}},
    };
    for (const Case &c : cases) {
        // Empties the call log, or masksSet would also return the masks of earlier rows.
        fake::reset();
        // An empty vector's data() may be null, so a count of 0 has to succeed whatever the
        // pointer is, while a count of 2 with null indexes is refused.
        EXPECT_EQ(PRI_SetPriorityCategory(c.count, c.nullIndexes ? nullptr : c.indexes.data()), c.result) << c.what;
        EXPECT_EQ(masksSet(), c.masks) << c.what;
    }
    // Not started: refused.
    PRI_Cleanup();
    // PRI_Cleanup runs a second time in TearDown after this, so it has to tolerate being called
    // when the module is already down.
    const int32_t one[] = {1};
    EXPECT_EQ(PRI_SetPriorityCategory(1, one), 1);
    tagGPRIORITYCATEGORYLIST *list = nullptr;
    EXPECT_EQ(PRI_GetPriorityCategoryList(&list), 1);
}

TEST_F(PoiMiddle, PriorityListShowsTheMapsMask)
{
    // Bits 0, 2 and 15, that is 1 + 4 + 32768 = 32773: both ends of the range and one in between,
    // with a gap so that a shifted index would show.
    const int32_t mask = (1 << 0) | (1 << 2) | (1 << 15);
    scriptMapParams({{GMAP_PARAM_POI_CLASSES, mask}});
    tagGPRIORITYCATEGORYLIST *list = nullptr;
    ASSERT_EQ(PRI_GetPriorityCategoryList(&list), 0);
    // Entries exist for all sixteen classes, also those switched off; the mask decides bOn, not
    // whether an entry is present. The assertion guards the indexing below.
    ASSERT_EQ(list->lNumberOfCategory, 16);
    for (int32_t i = 0; i < 16; ++i) {
        const tagGPRIORITYCATEGORY &e = list->pCategory[i];
        EXPECT_EQ(e.lIndex, i);
        EXPECT_EQ(e.lBit, 1 << i);
        EXPECT_EQ(e.bOn, (i == 0 || i == 2 || i == 15) ? 1 : 0) << i;
    }
    EXPECT_EQ(PRI_GetPriorityCategoryList(nullptr), 1);
}

// ---- Category lists -----------------------------------------------------------------

class PoiCategoryLists : public PoiMiddle {
protected:
    // Builds the category file once for the whole suite, as the tests just read it, and loads the
    // rows of the source table for comparison.
    static void SetUpTestSuite()
    {
        // The process id keeps test processes running at the same time out of each other's
        // directory.
        out_ = new fs::path(fs::temp_directory_path() / ("poimid_cat_" + std::to_string(::getpid())));
        // An id can come round again, so remains of an earlier run are removed before building.
        fs::remove_all(*out_);
        size_t bytes = 0;
        std::string error;
        ASSERT_TRUE(navi::poibuild::buildCategoryFile(out_->string(), NAVI_POI_CATEGORIES, &bytes, &error)) << error;
        truth_ = new Truth(csvRows());
    }
    static void TearDownTestSuite()
    {
        fs::remove_all(*out_);
        delete out_;
        delete truth_;
    }
    // Returns the directory that holds the built file, zero-terminated, in the form
    // POI_OpenCategoryFile takes. Each byte becomes one unit, which is right for ASCII paths.
    static std::vector<GCHAR> resDir()
    {
        const std::string s = fs::path(navi::poibuild::categoryFilePath(out_->string())).parent_path().string();
        std::vector<GCHAR> out(s.begin(), s.end());
        out.push_back(0);
        return out;
    }
    static fs::path *out_;
    static Truth *truth_;
};
fs::path *PoiCategoryLists::out_ = nullptr;
Truth *PoiCategoryLists::truth_ = nullptr;

// The list of key holds parent's children of the authored list in order, with
// their names in language and the codes of their whole subtree; each child's
// key (K + ((i + 1) << (24 - 8 * level)), worked here) opens its own list.
void walk(const Truth &truth, int32_t key, int32_t parent, int32_t level, int32_t language, int *lists)
{
    // Calls itself for each child, so the parameters move down together: key addresses the list in
    // the module, parent is the code in the authored table, and level says which byte of the key
    // is filled next.
    tagGPOICATEGORYLIST *list = nullptr;
    ASSERT_EQ(POI_GetPOICategoryList(key, &list), 0) << "key " << key;
    // One counter is shared by the whole recursion, so the caller can tell how many lists were
    // really opened.
    ++*lists;
    const std::vector<int32_t> want = truth.childrenOf(parent);
    // Ends this call if the sizes differ, as the loop indexes the module's array by the wanted
    // size.
    ASSERT_EQ(list->lNumberOfCategory, static_cast<int32_t>(want.size())) << "under " << parent;
    std::vector<int32_t> subKeys;
    for (size_t i = 0; i < want.size(); ++i) {
        const tagGPOICATEGORY &c = list->pCategory[i];
        EXPECT_EQ(text16(c.szName), truth.byCode.at(want[i])->names[language]) << want[i];
        // Copied and sorted because the order of the codes does not matter, just the set.
        std::vector<int32_t> codes(c.pnCategoryID, c.pnCategoryID + c.nCategoryIDNum);
        std::sort(codes.begin(), codes.end());
        EXPECT_EQ(codes, truth.searchCodes(want[i])) << want[i];
        // Positions count from 1, so a zero byte means "no child chosen". The third child under
        // the second root has the key (2 << 24) + (3 << 16) = 33751040. The sum is made in
        // unsigned arithmetic, since a position of 128 or more shifted by 24 would not fit a
        // signed value.
        const int32_t expectedKey = static_cast<int32_t>(static_cast<uint32_t>(key) +
                                                         (static_cast<uint32_t>(i + 1) << (24 - 8 * level)));
        EXPECT_EQ(c.lSubCategoryKey, expectedKey) << want[i];
        subKeys.push_back(c.lSubCategoryKey);
    }
    // The list is the module's until the next call: read it fully first.
    if (level < 2) {
        // Descends from levels 0 and 1, so lists down to level 2 are opened. The keys in a level 2
        // list are compared but not followed.
        for (size_t i = 0; i < want.size(); ++i) walk(truth, subKeys[i], want[i], level + 1, language, lists);
    }
}

TEST_F(PoiCategoryLists, TheFileGivesTheAuthoredTreeInEveryLanguage)
{
    ASSERT_EQ(POI_OpenCategoryFile(resDir().data()), 0);
    // The file is opened once for all three languages; changing the language setting has to be
    // enough to get the other names.
    for (int32_t language : {0, 1, 2}) {
        setLanguage(language);
        int lists = 0;
        walk(*truth_, 0, 0, 0, language, &lists);
        // Guards against a walk that stops early and therefore compares almost nothing.
        EXPECT_GT(lists, 10) << language;
    }
    // With the file open, the kernel's own category list must not be consulted.
    EXPECT_EQ(fake::callCount("poi_GetCategoryList"), 0);
}

TEST_F(PoiCategoryLists, CachedByKeyAndLanguageAndEmptyForAKeyWithoutANode)
{
    ASSERT_EQ(POI_OpenCategoryFile(resDir().data()), 0);
    const int32_t roots = static_cast<int32_t>(truth_->childrenOf(0).size());
    tagGPOICATEGORYLIST *list = nullptr;
    ASSERT_EQ(POI_GetPOICategoryList(0, &list), 0);
    // The array's address is kept besides the list's, because a rebuild could reuse the same list
    // object with a new array.
    const tagGPOICATEGORY *first = list->pCategory;
    tagGPOICATEGORYLIST *again = nullptr;
    ASSERT_EQ(POI_GetPOICategoryList(0, &again), 0);
    EXPECT_EQ(again, list);
    EXPECT_EQ(again->pCategory, first);  // not rebuilt
    setLanguage(1);
    ASSERT_EQ(POI_GetPOICategoryList(0, &list), 0);
    // Key 0 was cached in language 0; after the switch the same key must not return those names.
    EXPECT_EQ(text16(list->pCategory[0].szName), truth_->byCode.at(truth_->childrenOf(0)[0])->names[1]);

    // A level-1 position past the root's children: 1 and an empty list, asked twice.
    const int32_t beyond = (roots + 1) << 24;
    // The second round meets whatever the module kept of the first miss, and has to give the same
    // error and not an older list.
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(POI_GetPOICategoryList(beyond, &list), 1);
        EXPECT_EQ(list->lNumberOfCategory, 0);
        EXPECT_EQ(list->pCategory, nullptr);
    }
    EXPECT_EQ(POI_GetPOICategoryList(-1, &list), 1);
    EXPECT_EQ(POI_GetPOICategoryList(0, nullptr), 1);
}

TEST_F(PoiCategoryLists, WithoutTheFileTheKernelsListIsUsed)
{
    // The directory exists but holds no category file, which makes the open call return 3 and
    // leaves the kernel as the source.
    const fs::path empty = *out_ / "empty";
    fs::create_directories(empty);
    const std::string s = empty.string();
    std::vector<GCHAR> dir(s.begin(), s.end());
    dir.push_back(0);
    EXPECT_EQ(POI_OpenCategoryFile(dir.data()), 3);

    // Static, so the hook can use it without capturing and its address stays valid after the hook
    // returns.
    static tagVMCATEGORY kernel[2] = {};
    kernel[0].lCategoryCode = 1000;
    copyText(kernel[0].szName, u"餐饮服务 with a name longer than forty-seven units, cut");
    // This text has 51 units. The module's list keeps 47, so the final " cut" is lost.
    kernel[1].lCategoryCode = 2000;
    copyText(kernel[1].szName, u"住宿");
    fake::setHook("poi_GetCategoryList", [](const fake::Call &c) {
        // The key reaches the kernel unchanged. Any key but 7 yields 0 categories, which is how
        // key 8 comes to give 3 at the end of the test.
        if (c.args.at(0) != "7") return 0;
        *pointerArg<tagVMCATEGORY *>(c, 1) = kernel;
        return 2;
    });
    tagGPOICATEGORYLIST *list = nullptr;
    ASSERT_EQ(POI_GetPOICategoryList(7, &list), 0);
    ASSERT_EQ(list->lNumberOfCategory, 2);
    for (int i = 0; i < 2; ++i) {
        const tagGPOICATEGORY &c = list->pCategory[i];
        ASSERT_EQ(c.nCategoryIDNum, 1);
        EXPECT_EQ(c.pnCategoryID[0], kernel[i].lCategoryCode);
        // For kernel lists the category code serves twice, as the single search code and as the
        // key of the sub-list; nothing is computed from positions as with the file.
        EXPECT_EQ(c.lSubCategoryKey, kernel[i].lCategoryCode);
    }
    EXPECT_EQ(text16(list->pCategory[0].szName), cut(text16(kernel[0].szName), 47));
    EXPECT_EQ(text16(list->pCategory[1].szName), u"住宿");
    EXPECT_EQ(POI_GetPOICategoryList(8, &list), 3);
}

// ---- Gates, settlement areas, related POIs ------------------------------------------

tagGPOI samplePoi()
{
    // A minimal valid POI: fields not set here are zero. Tests for bad input change a copy of it.
    tagGPOI poi{};
    poi.lAdminCode = kQingdao;
    poi.lIndex = 4711;
    poi.ucFlag = 0x01;  // indicator A
    return poi;
}

// Follows one gate list from the kernel's answer through the icon request to its release. The
// hooks copy the structures they are given, because those pointers are good only during the call.
TEST_F(PoiMiddle, GatesAreCopiedWithTheGroupsIconAndFreed)
{
    static tagVMPOIGATE gates[2] = {};
    // The 65535 is a 16-bit value that comes out as -1 in the result, while the 7 before it stays
    // as it is.
    gates[0] = {1, 0, 21, 595, 10, 3, 7, 65535, 120380000, 36060000, 0, {}};
    copyText(gates[0].szName, u"北门");
    gates[1] = {1, 0, 21, 595, 11, 4, 8, 9, 120381000, 36061000, 0, {}};
    copyText(gates[1].szName, u"南门");
    tagVMPOI asked{};
    fake::setHook("poi_GetGateInfo", [&asked](const fake::Call &c) {
        asked = *pointerArg<const tagVMPOI>(c, 0);
        auto *info = pointerArg<tagVMPOIGATEINFO>(c, 1);
        *info = {1, 0, 21, 595, 42, 2, gates};
        return 0;
    });
    // Static storage that the module must hand through without copying, as the address is compared
    // below, and must not release together with the list.
    static char picture[16] = "icon";
    tagGMAPIMAGEREQUEST imageAsked{};
    fake::setHook("map_GetImage", [&imageAsked](const fake::Call &c) {
        imageAsked = *pointerArg<const tagGMAPIMAGEREQUEST>(c, 0);
        auto *image = pointerArg<tagGMAPIMAGE>(c, 1);
        image->pData = picture;
        image->nSize = sizeof(picture);
        return 0;
    });
    const tagGPOI poi = samplePoi();
    tagGPOIGATELIST *list = nullptr;
    // The list is allocated for the caller, who has to give it back through POI_FreePOIGateInfo.
    ASSERT_EQ(POI_GetPOIGateInfo(&poi, &list), 0);
    EXPECT_EQ(asked.lPoiIndex, 4711);
    EXPECT_EQ(asked.lAdminCode, kQingdao);
    ASSERT_EQ(list->lGateCount, 2);
    EXPECT_EQ(list->pGate[0].lGateType, 3);
    EXPECT_EQ(list->pGate[0].sValue1, 7);
    EXPECT_EQ(list->pGate[0].sValue2, -1);
    EXPECT_EQ(list->pGate[1].x, 120381000);
    EXPECT_EQ(list->pGate[1].y, 36061000);
    EXPECT_EQ(text16(list->pGate[0].szName), u"北门");
    EXPECT_EQ(text16(list->pGate[1].szName), u"南门");
    ASSERT_NE(list->pIcon, nullptr);
    EXPECT_EQ(list->pIcon->pImage, picture);
    EXPECT_EQ(list->pIcon->lImageCount, 1);
    // The image is requested with the ids of the gate group (21, 595, 42). The gates themselves
    // have the object ids 10 and 11, which must not be used.
    EXPECT_EQ(imageAsked.eType, 4);
    EXPECT_EQ(imageAsked.stObjectID.u16AdareaID, 21);
    EXPECT_EQ(imageAsked.stObjectID.unMeshID, 595u);
    EXPECT_EQ(imageAsked.stObjectID.unObjectID, 42u);
    EXPECT_EQ(imageAsked.unPicture, 1u);
    // Freeing succeeds and clears the caller's pointer.
    EXPECT_EQ(POI_FreePOIGateInfo(&list), 0);
    EXPECT_EQ(list, nullptr);
    // Releasing a list pointer that is already null counts as success; a null address of that
    // pointer is a bad argument.
    EXPECT_EQ(POI_FreePOIGateInfo(&list), 0);
    EXPECT_EQ(POI_FreePOIGateInfo(nullptr), 1);

    // No icon from the map: no icon record. No gates: 3 and nothing allocated.
    fake::setHook("map_GetImage", [](const fake::Call &) { return 0; });
    // The hook returns 0 but fills in no picture, so the return value alone must not lead to an
    // icon record.
    ASSERT_EQ(POI_GetPOIGateInfo(&poi, &list), 0);
    EXPECT_EQ(list->pIcon, nullptr);
    EXPECT_EQ(POI_FreePOIGateInfo(&list), 0);
    fake::setHook("poi_GetGateInfo", [](const fake::Call &c) {
        *pointerArg<tagVMPOIGATEINFO>(c, 1) = {1, 0, 21, 595, 42, 0, gates};
        return 0;
    });
    // The answer still has a valid gates pointer, so it is the count of 0 that decides.
    EXPECT_EQ(POI_GetPOIGateInfo(&poi, &list), 3);
    EXPECT_EQ(list, nullptr);
}

// Kernel relation records: flags, the two values, code text and name.
struct RelationScript {
    // The hook refers to this object and takes the array's address when it is called. Records may
    // therefore be added after install(), but the script must live as long as calls can reach the
    // hook.
    std::vector<tagVMPOIRELATION> records;
    tagVMPOI asked{};
    int32_t result = 0;
    void add(uint8_t flags, int32_t v1, std::u16string_view code, std::u16string_view name)
    {
        tagVMPOIRELATION r{};
        r.ucFlags = flags;
        r.lValue1 = v1;
        // Derived from the first value so that a mix-up of the two shows: value 2 comes with 20.
        r.lValue2 = v1 * 10;
        // Copies at most four units. The record is zeroed above, so unused units of the code stay
        // zero.
        for (size_t i = 0; i < code.size() && i < 4; ++i) r.szCode[i] = code[i];
        copyText(r.szName, name);
        records.push_back(r);
    }
    void install()
    {
        fake::setHook("poi_GetRelationInfo", [this](const fake::Call &c) {
            // The records are filled in even when result is a failure, so a module that ignored
            // the return value would be caught.
            asked = *pointerArg<const tagVMPOI>(c, 0);
            *pointerArg<tagVMPOIRELATIONINFO>(c, 1) = {static_cast<int32_t>(records.size()), records.data()};
            return result;
        });
    }
};

// The flags are bits, so a record can be related and part of the settlement at once; such a record
// belongs in this list too.
TEST_F(PoiMiddle, RelatedPoisAreTheRecordsFlaggedRelated)
{
    RelationScript script;
    script.add(0, 1, u"", u"none");
    script.add(GVMPOI_REL_RELATED, 2, u"", u"停车场");
    script.add(GVMPOI_REL_RELATED | GVMPOI_REL_SETTLEMENT, 3, u"5", u"超市");
    script.add(GVMPOI_REL_SETTLEMENT, 4, u"1", u"一楼");
    script.install();
    const tagGPOI poi = samplePoi();
    tagGRELATIONSHIPPOILIST *list = nullptr;
    ASSERT_EQ(POI_GetRelationshipPOI(&poi, &list), 0);
    // Indicator B asks for related POIs, C for the settlement area. Both go through the same
    // kernel call, so a mixed-up indicator would otherwise stay unnoticed.
    EXPECT_EQ(script.asked.ucIndicatorB, 1);
    EXPECT_EQ(script.asked.ucIndicatorA, 1);  // from ucFlag
    EXPECT_EQ(script.asked.ucIndicatorC, 0);
    // Two of the four records carry the related bit: the second and the third, in the kernel's
    // order.
    ASSERT_EQ(list->lCount, 2);
    EXPECT_EQ(list->pPoi[0].lValue1, 2);
    EXPECT_EQ(list->pPoi[0].lValue2, 20);
    EXPECT_EQ(text16(list->pPoi[0].szName), u"停车场");
    EXPECT_EQ(text16(list->pPoi[1].szName), u"超市");
    EXPECT_EQ(POI_FreeRelationshipPOI(&list), 0);
    EXPECT_EQ(list, nullptr);

    // None flagged: an empty list and success.
    RelationScript unrelated;
    unrelated.add(GVMPOI_REL_SETTLEMENT, 1, u"1", u"x");
    unrelated.install();
    ASSERT_EQ(POI_GetRelationshipPOI(&poi, &list), 0);
    EXPECT_EQ(list->lCount, 0);
    // The empty list is an allocated one and has to be released like any other.
    EXPECT_EQ(POI_FreeRelationshipPOI(&list), 0);

    // Bad POIs and kernel failure.
    tagGPOI bad = poi;
    // A negative index or a negative admin code is refused with 1 before any list is handed out; a
    // failing kernel gives 3.
    bad.lIndex = -1;
    EXPECT_EQ(POI_GetRelationshipPOI(&bad, &list), 1);
    bad = poi;
    bad.lAdminCode = -1;
    EXPECT_EQ(POI_GetRelationshipPOI(&bad, &list), 1);
    unrelated.result = GD_ERR_FAILED;
    EXPECT_EQ(POI_GetRelationshipPOI(&poi, &list), 3);
    EXPECT_EQ(list, nullptr);
}

// Codes are compared as numbers, so "10" comes after "3" and not next to "1". Among equal codes
// the record that arrived later goes first.
TEST_F(PoiMiddle, SettlementAreaIsOrderedByCodeWithEqualCodesReversed)
{
    RelationScript script;
    script.add(GVMPOI_REL_SETTLEMENT, 1, u"3", u"三楼");
    script.add(GVMPOI_REL_SETTLEMENT, 2, u"1", u"一楼");
    // Would sort first with its code 0, but lacks the settlement flag and must be left out.
    script.add(GVMPOI_REL_RELATED, 3, u"0", u"related only");
    script.add(GVMPOI_REL_SETTLEMENT, 4, u"2", u"二楼甲");
    script.add(GVMPOI_REL_SETTLEMENT | GVMPOI_REL_RELATED, 5, u"10", u"十楼");
    script.add(GVMPOI_REL_SETTLEMENT, 6, u"2", u"二楼乙");
    script.install();
    const tagGPOI poi = samplePoi();
    tagGSETTAREAINFO *info = nullptr;
    ASSERT_EQ(POI_GetSettAreaInfo(&poi, &info), 0);
    EXPECT_EQ(script.asked.ucIndicatorC, 1);
    EXPECT_EQ(script.asked.ucIndicatorB, 0);
    EXPECT_EQ(info->lReserved, 0);
    // The first value is the number given in add(), so it identifies the record after sorting.
    std::vector<int32_t> order;
    for (int32_t i = 0; i < info->lCount; ++i) order.push_back(info->pEntry[i].lValue1);
    // 1, then the two "2" in reverse order of arrival, 3, 10.
    EXPECT_EQ(order, (std::vector<int32_t>{2, 6, 4, 1, 5}));
    EXPECT_EQ(text16(info->pEntry[0].szName), u"一楼");
    EXPECT_EQ(POI_FreeSettAreaInfo(&info), 0);
    EXPECT_EQ(info, nullptr);

    // No records at all, or the kernel failing: 3.
    RelationScript none;
    none.install();
    // No records at all is an error here, unlike the related list above, where records without the
    // wanted flag still give success.
    EXPECT_EQ(POI_GetSettAreaInfo(&poi, &info), 3);
    // Added after install(), which works because the hook looks at the records when it is called.
    none.add(GVMPOI_REL_SETTLEMENT, 1, u"1", u"x");
    none.result = GD_ERR_FAILED;
    EXPECT_EQ(POI_GetSettAreaInfo(&poi, &info), 3);
    EXPECT_EQ(info, nullptr);
}

TEST_F(PoiMiddle, SettSortOrdersAnyEntryArray)
{
    struct Case {
        std::vector<std::u16string> codes;
        std::vector<int> order;  // arrival positions, as sorted
    };
    // The expected order holds arrival positions. Codes 12, 9 and 100 sort to 9, 12, 100, so
    // positions 1, 0, 2; as text, "100" would come first. Three equal codes come out fully
    // reversed. One entry and none must pass through unharmed.
    const Case cases[] = {
        {{u"3", u"1", u"2"}, {1, 2, 0}},
        {{u"7", u"7", u"7"}, {2, 1, 0}},
        {{u"12", u"9", u"100"}, {1, 0, 2}},
        {{u"1"}, {0}},
        {{}, {}},
    };
    for (const Case &c : cases) {
        std::vector<tagGSETTAREA> entries(c.codes.size());
        for (size_t i = 0; i < c.codes.size(); ++i) {
            entries[i] = tagGSETTAREA{};
            entries[i].lValue1 = static_cast<int32_t>(i);
            // No bound is checked, as the longest code in the table has three units; the cleared
            // entry provides the terminator.
            for (size_t k = 0; k < c.codes[i].size(); ++k) entries[i].szCode[k] = c.codes[i][k];
        }
        // Sorts in place; for the empty case it gets a count of 0 and a pointer that may be null.
        POI_SettSort(entries.data(), static_cast<int32_t>(entries.size()));
        std::vector<int> got;
        for (const auto &e : entries) got.push_back(e.lValue1);
        EXPECT_EQ(got, c.order);
    }
}

// ---- Input candidates ---------------------------------------------------------------

struct CandidateScript {
    // The total returned by the kernel is scripted apart from the number of items, because the
    // module treats the two separately.
    std::vector<tagVMNEXTCHAR> chars;
    std::vector<tagVMNEXTWORD> words;
    int32_t total = 0;
    tagVMSEARCHCONDITION asked{};
    // A copy of the text, since the pointer inside asked may no longer be valid once the call is
    // over.
    std::u16string keyword;
    void install()
    {
        // One body serves both kernel functions, which share their argument layout: condition,
        // item count, item array. The flag picks characters or words. It is copied into both hooks
        // and refers to this script by pointer, so the script has to outlive them.
        auto hook = [this](const fake::Call &c, bool english) {
            asked = *pointerArg<const tagVMSEARCHCONDITION>(c, 0);
            keyword = asked.pszKeyword != nullptr ? text16(asked.pszKeyword) : u"";
            *pointerArg<int32_t>(c, 1) = static_cast<int32_t>(english ? words.size() : chars.size());
            *pointerArg<void *>(c, 2) = english ? static_cast<void *>(words.data()) : static_cast<void *>(chars.data());
            return total;
        };
        fake::setHook("poi_GetNextCharSet", [hook](const fake::Call &c) { return hook(c, false); });
        fake::setHook("poi_GetNextEngCharSet", [hook](const fake::Call &c) { return hook(c, true); });
    }
};

tagGCANDIDATEREQUEST request(int32_t type, std::u16string_view keyword)
{
    tagGCANDIDATEREQUEST r{};
    r.lInputType = type;
    copyText(r.szKeyword, keyword);
    return r;
}

TEST_F(PoiMiddle, CandidateConditionFollowsTheInputType)
{
    CandidateScript script;
    // One character with a non-zero count is enough for the call to succeed; this test looks at
    // the condition sent, not at the candidates.
    script.chars = {{u'站', 3}};
    script.total = 3;
    script.install();
    ASSERT_EQ(POIADA_SetCurAdarea(kQingdao), 0);
    struct Case {
        int32_t type, kind, subKind, admin;
    };
    // Input type 2 is the one sent with admin code 0 instead of the current area. Types 0 and 1
    // share a condition, and so do 3 and 4.
    const Case cases[] = {{0, 1, 1, kQingdao}, {1, 1, 1, kQingdao}, {2, 1, 16, 0},    {3, 1, 4, kQingdao},
                          {4, 1, 4, kQingdao}, {5, 1, 8, kQingdao}, {6, 1, 2, kQingdao}};
    for (const Case &c : cases) {
        const tagGCANDIDATEREQUEST r = request(c.type, u"火车");
        tagGCANDIDATELIST *list = nullptr;
        ASSERT_EQ(POI_GetCandidateList(&r, &list), 0) << c.type;
        EXPECT_EQ(script.asked.lKind, c.kind) << c.type;
        EXPECT_EQ(script.asked.lSubKind, c.subKind) << c.type;
        EXPECT_EQ(script.asked.lAdminCode, c.admin) << c.type;
        EXPECT_EQ(script.keyword, u"火车");
    }
    // Types outside the table: 1 and the output cleared.
    for (int32_t type : {7, -1}) {
        const tagGCANDIDATEREQUEST r = request(type, u"火车");
        // Points at a real object beforehand, so the check for null proves that the failed call
        // cleared it.
        tagGCANDIDATELIST stale{};
        tagGCANDIDATELIST *list = &stale;
        EXPECT_EQ(POI_GetCandidateList(&r, &list), 1);
        EXPECT_EQ(list, nullptr);
    }
    // A keyword filling all 64 units reaches the kernel cut to 63.
    tagGCANDIDATEREQUEST full{};
    // Leaves no terminating zero in the field. The module must add one itself, which costs the
    // last unit: 64 in, 63 out.
    for (GCHAR &u : full.szKeyword) u = u'a';
    tagGCANDIDATELIST *list = nullptr;
    ASSERT_EQ(POI_GetCandidateList(&full, &list), 0);
    EXPECT_EQ(script.keyword, std::u16string(63, u'a'));
}

TEST_F(PoiMiddle, CandidatesKeep512AndOnlyCharactersThatFollow)
{
    CandidateScript script;
    // Every seventh character from index 3 on gets a count of 0. That is 86 of 600, leaving 514,
    // just above the limit of 512, so both the filter and the limit take effect.
    for (int i = 0; i < 600; ++i) script.chars.push_back({static_cast<uint16_t>(0x4E00 + i), static_cast<uint16_t>(i % 7 == 3 ? 0 : i + 1)});
    script.total = 600;
    script.install();
    const tagGCANDIDATEREQUEST r = request(0, u"中");
    tagGCANDIDATELIST *list = nullptr;
    ASSERT_EQ(POI_GetCandidateList(&r, &list), 0);
    ASSERT_EQ(list->ucType, GPOI_CANDIDATE_CHARS);
    // The kernel's total is reported as it came, before filtering and cutting.
    EXPECT_EQ(list->sReported, 600);
    ASSERT_EQ(list->sCount, 512);
    // The first 512 characters with a non-zero count, in the kernel's order.
    std::vector<tagVMNEXTCHAR> want;
    // Repeats the selection independently: characters are filtered first and counted afterwards.
    // Cutting to 512 before filtering would leave fewer.
    for (const auto &c : script.chars)
        if (c.wCount != 0 && want.size() < 512) want.push_back(c);
    const auto *items = static_cast<const tagGCANDIDATECHAR *>(list->pItems);
    for (size_t i = 0; i < want.size(); ++i) {
        ASSERT_EQ(items[i].wChar, want[i].wChar) << i;
        ASSERT_EQ(items[i].unValue, want[i].wCount) << i;
    }

    // In English: words with their lengths.
    setLanguage(1);
    // The request stays the same; the language setting alone moves the module to the word
    // function.
    script.words.resize(3);
    copyText(script.words[0].szWord, u"Station");
    copyText(script.words[1].szWord, u"Street");
    // Seventeen units, longer than the other two, to show that neither the text nor the length is
    // cut at 16.
    copyText(script.words[2].szWord, u"Seventeen-letters");
    script.total = 9;
    ASSERT_EQ(POI_GetCandidateList(&r, &list), 0);
    ASSERT_EQ(list->ucType, GPOI_CANDIDATE_WORDS);
    // The count comes from the item array; the total of 9 must not make the module read past the
    // three words.
    ASSERT_EQ(list->sCount, 3);
    const auto *words = static_cast<const tagGCANDIDATEWORD *>(list->pItems);
    EXPECT_EQ(text16(words[0].szWord), u"Station");
    EXPECT_EQ(words[0].ucLength, 7);
    EXPECT_EQ(text16(words[2].szWord), u"Seventeen-letters");
    EXPECT_EQ(words[2].ucLength, 17);
    EXPECT_EQ(fake::callCount("poi_GetNextEngCharSet"), 1);

    // Nothing, or no prediction data for the area.
    struct Case {
        int32_t total, result;
    };
    // The script still supplies three words, so the total alone decides. A total of -1 has its own
    // result, 9, while 0 and -2 both give 3, and in all three cases the output pointer is cleared.
    for (const Case c : {Case{0, 3}, Case{-1, 9}, Case{-2, 3}}) {
        script.total = c.total;
        EXPECT_EQ(POI_GetCandidateList(&r, &list), c.result) << c.total;
        EXPECT_EQ(list, nullptr);
    }
}

}  // namespace
