// POI search in the whole engine on the build tree's data set (the sample
// city and the national set of places): the public request on the worker
// thread, the middle module, the real kernel and the data library. Two
// caller threads start whole-country keyword searches, abort them and start
// again for a few seconds; every accepted request ends with exactly one
// final message, and clean-up finds the worker idle.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "Engine/frame/api/gpi.h"
#include "Engine/frame/api/vmbl.h"
#include "Engine/frame/kernel/mek.h"
#include "Engine/poi/gpoi.h"
#include "Engine/poi/poi_adarea.h"
#include "Engine/poi/poi_search.h"
#include "Engine/poi/poi_services.h"
#include "platform/host/host_env.h"
#include "tools/mapdb/mapdb_admin.h"
#include "platform/runloop/runloop.h"
#include "tests/poi/poi_messages.h"

namespace {

namespace fs = std::filesystem;
using poitest::Msg;
using poitest::PoiMessages;

// Keywords of places all over the country: single characters that many
// names hold (long walks) and initials.
const std::vector<std::u16string> kKeywords = {u"山", u"河", u"寺", u"镇", u"村", u"湖", u"ZH", u"SH", u"石桥"};

class PoiEngine : public ::testing::Test {
protected:
    void SetUp() override
    {
        const fs::path data = NAVI_DATA_SET;
        if (!fs::exists(data / "PathorRes" / "Gconfig.dat") || !fs::exists(data / "data" / "chn"))
            GTEST_SKIP() << "no data set with POI data at " << data;
        char pattern[] = "/tmp/navi-poi-engine-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        app_ = pattern;
        fs::copy(data, app_, fs::copy_options::recursive);
        navi::platform::RunLoop::main().bindToCurrentThread();
        navi::platform::setDataFolder(app_.string());
        const std::string root = app_.string() + "/";
        std::vector<GCHAR> path(GMAX_PATH, 0);
        ASSERT_LT(root.size(), path.size());
        std::copy(root.begin(), root.end(), path.begin());
        VMBL_SetAppPath(path.data(), GMAX_PATH);
        ASSERT_EQ(VMBL_Startup(0), 0);
        started_ = true;
        PoiMessages::get().clear();
        GPI_SetMessageCB(PoiMessages::onMessage);
        // The whole country.
        ASSERT_EQ(POIADA_SetCurAdarea(0), 0);
    }
    void TearDown() override
    {
        if (started_) {
            GPI_SetMessageCB(nullptr);
            VMBL_Cleanup();
        }
        navi::platform::setDataFolder("");
        if (!app_.empty()) fs::remove_all(app_);
    }

    static tagGSEARCHCONDITION keyword(const std::u16string &text)
    {
        tagGSEARCHCONDITION c;
        std::memset(&c, 0, sizeof c);
        c.operatorType = GPOI_SEARCH_KEYWORD;
        std::copy(text.begin(), text.end(), c.keyWord);
        return c;
    }

private:
    fs::path app_;
    bool started_ = false;
};

// The area pickers' lists come from the kernel's tree whatever the region
// flag: the provinces of the admin table, and a province's cities.
TEST_F(PoiEngine, TheAreaListsHoldTheProvincesAndTheirCities)
{
    auto codes = [](int32_t parent) {
        const tagGADMINCODE code{POIADA_COUNTRY_CHINA, parent};
        tagGADAREALIST *list = nullptr;
        std::set<int32_t> out;
        if (POIADA_GetAdareaList(1, &code, &list) != 0 || list == nullptr) return out;
        for (int32_t i = 0; i < list->lNumberOfAdarea; ++i) out.insert(list->pAdarea[i].lAdminCode);
        return out;
    };
    const std::set<int32_t> provinces = codes(0);
    EXPECT_GE(provinces.size(), 31u);
    EXPECT_TRUE(provinces.count(110000) && provinces.count(440000) && provinces.count(650000));
    const std::set<int32_t> guangdong = codes(440000);
    EXPECT_TRUE(guangdong.count(440100) && guangdong.count(440300));
    EXPECT_FALSE(guangdong.count(450100));
}

// The sample city's areas as the engine names them (the map view's car
// record, its area notice and guidance read them): the names of the
// administrative table the data was written from, a province, its city, the
// city's districts; through the kernel facade and through the area details
// the application reads.
TEST_F(PoiEngine, TheSampleCitysAreasCarryTheAdministrativeTablesNames)
{
    navi::mapdb::AdminNames names;
    std::string error;
    ASSERT_TRUE(navi::mapdb::loadAdminNames(NAVI_ADMIN_TABLE, names, &error)) << error;
    auto utf16 = [](const std::string &s) {
        std::u16string out;
        for (size_t i = 0; i < s.size();) {
            const auto c = static_cast<unsigned char>(s[i]);
            const size_t n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
            uint32_t cp = n == 1 ? c : n == 2 ? (c & 0x1Fu) : n == 3 ? (c & 0x0Fu) : (c & 0x07u);
            for (size_t k = 1; k < n && i + k < s.size(); ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3Fu);
            out.push_back(static_cast<char16_t>(cp));
            i += n;
        }
        return out;
    };
    auto text = [](const GCHAR *t) { return std::u16string(reinterpret_cast<const char16_t *>(t)); };
    constexpr uint32_t kSampleCity = 370200;
    const std::u16string province = utf16(names.at(kSampleCity / 10000 * 10000));
    const std::u16string city = utf16(names.at(kSampleCity));
    std::vector<uint32_t> codes = {kSampleCity};
    for (const auto &[code, name] : names)
        if (code / 100 == kSampleCity / 100 && code != kSampleCity) codes.push_back(code);
    ASSERT_GT(codes.size(), 3u);
    for (const uint32_t code : codes) {
        SCOPED_TRACE(code);
        tagGADAREAINFOEX area;
        std::memset(&area, 0x5A, sizeof area);
        int32_t language = 0;
        ASSERT_EQ(MEK_POI_GetAdareaExtraInfo(static_cast<int32_t>(code), &language, &area), 0);
        EXPECT_EQ(area.lAdminCode, static_cast<int32_t>(code));
        EXPECT_EQ(text(area.szProvName), province);
        EXPECT_EQ(text(area.szCityName), city);
        EXPECT_EQ(text(area.szTownName), code == kSampleCity ? u"" : utf16(names.at(code)));
        const tagGADMINCODE asked{POIADA_COUNTRY_CHINA, static_cast<int32_t>(code)};
        tagGADAREAINFOEX shown{};
        ASSERT_EQ(POIADA_GetAdareaInfoEx(&asked, &shown), 0);
        EXPECT_EQ(text(shown.szCityName), city);
        EXPECT_EQ(text(shown.szTownName), text(area.szTownName));
    }
}

// The city picker's search by name through the middle module: typing a
// character lists exactly the provinces and cities of the administrative
// table whose names hold it (a municipality itself, not its districts; the
// regions the default region flag hides left out), each with its table name.
TEST_F(PoiEngine, TheCityPickerListsTheAreasWhoseNamesHoldTheKeyword)
{
    navi::mapdb::AdminNames names;
    std::string error;
    ASSERT_TRUE(navi::mapdb::loadAdminNames(NAVI_ADMIN_TABLE, names, &error)) << error;
    const std::string typed = "\xE9\x9D\x92";  // 青
    auto municipality = [](uint32_t province) {
        return province == 110000 || province == 120000 || province == 310000 || province == 500000;
    };
    std::set<int32_t> want;
    for (const auto &[code, name] : names) {
        const uint32_t province = code / 10000 * 10000;
        const bool isProvince = code % 10000 == 0;
        const bool isCity = !isProvince && code % 100 == 0;
        if (province == 710000 || province == 810000 || province == 820000) continue;
        if (!isProvince && !(isCity && !municipality(province))) continue;
        if (name.find(typed) != std::string::npos) want.insert(static_cast<int32_t>(code));
    }
    ASSERT_FALSE(want.empty());

    tagGSEARCHCONDITION c = keyword(u"\u9752");
    tagGADAREANAMES *found = nullptr;
    ASSERT_EQ(POIADA_SearchAdareaInfo(&c, &found), 0);
    ASSERT_NE(found, nullptr);
    std::set<int32_t> got;
    for (int32_t i = 0; i < found->lCount; ++i) {
        const tagGADAREANAME &a = found->pstArea[i];
        got.insert(a.lAdminCode);
        const std::u16string name(reinterpret_cast<const char16_t *>(a.szName));
        EXPECT_NE(name.find(u'\u9752'), std::u16string::npos) << a.lAdminCode;
    }
    EXPECT_EQ(got, want);

    // A keyword no area name holds: nothing found, no block.
    c = keyword(u"\u9F98\u9F98");
    EXPECT_EQ(POIADA_SearchAdareaInfo(&c, &found), 3);
    EXPECT_EQ(found, nullptr);
}

// A character hundreds of place names hold: the walk goes province by province
// until 512 matches, and the held results lie in several provinces, each
// name holding the character.
TEST_F(PoiEngine, AWholeCountrySearchHoldsPlacesOfSeveralProvinces)
{
    tagGSEARCHCONDITION c = keyword(u"山");
    ASSERT_EQ(GPOI_StartSearchPOI(&c), GPOI_OK);
    ASSERT_TRUE(PoiMessages::get().waitFinals(1));
    tagGPOIRESULT page{};
    int32_t all[2] = {0, 500};
    ASSERT_EQ(POI_GetPOIResult(&page, all), 0);
    EXPECT_EQ(page.numberOfItemGet, 200);
    std::set<int32_t> provinces;
    for (int32_t i = 0; i < page.numberOfItemGet; ++i) {
        provinces.insert(page.pPOI[i].lAdminCode / 10000);
        const std::u16string name(reinterpret_cast<const char16_t *>(page.pPOI[i].szName));
        EXPECT_NE(name.find(u'山'), std::u16string::npos);
    }
    EXPECT_GE(provinces.size(), 3u);
}

TEST_F(PoiEngine, TwoCallersStartAbortAndRestartWholeCountrySearches)
{
    std::atomic<int> accepted{0};
    std::atomic<bool> stop{false};
    auto caller = [&accepted, &stop](unsigned seed) {
        std::mt19937 random(seed);
        while (!stop.load()) {
            const unsigned pick = random() % 4;
            if (pick < 3) {
                tagGSEARCHCONDITION c = keyword(kKeywords[random() % kKeywords.size()]);
                if (GPOI_StartSearchPOI(&c) == GPOI_OK) accepted.fetch_add(1);
            } else {
                VMMID_AbortSearchPOI();
            }
            std::this_thread::sleep_for(std::chrono::microseconds(random() % 20000));
        }
    };
    std::thread a(caller, 1u), b(caller, 2u);
    std::this_thread::sleep_for(std::chrono::seconds(3));
    stop = true;
    a.join();
    b.join();
    // The last search runs to its end (or was aborted): its message comes.
    EXPECT_TRUE(PoiMessages::get().waitFinals(static_cast<size_t>(accepted.load())));
    GPOI_Cleanup();
    const std::vector<Msg> all = PoiMessages::get().all();
    const auto finals = static_cast<int>(std::count_if(all.begin(), all.end(), PoiMessages::isFinal));
    EXPECT_GT(accepted.load(), 20);
    EXPECT_EQ(finals, accepted.load());
    for (const Msg &m : all)
        EXPECT_TRUE(m.wParam == GPOI_MSG_LOCAL || m.wParam == GPOI_MSG_REBUILT) << m.wParam << "," << m.lParam;
}

}  // namespace
