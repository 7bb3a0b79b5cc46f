// The POI data library as a whole: poibuild writes whole data sets (shared,
// per-area and index files, dictionaries) in the three data kinds and both
// index formats; the library starts over them through its public entry points
// (and the data layer's forwarders) and every record read is compared with
// the writers' input records: names as the dictionary holds them, ids,
// categories, positions, roads, crossings, house numbers, relations, gates,
// route lists and the index files' entries. Language switches (and their
// rollback over a damaged English text file), the city update calls and the
// special codes are checked on the running library.
#include <algorithm>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Engine/data/dbl_poil.h"
#include "Engine/poi/poil.h"
#include "Engine/poi/poil_state.h"
#include "tests/poi/poil_lib_fixture.h"

namespace {

using namespace navi::test::lib;
namespace pb = navi::poibuild;

tagPOILREQUEST request(int32_t type, int32_t id, int32_t code, const std::vector<int32_t> *list = nullptr,
                       int32_t mesh = 0)
{
    tagPOILREQUEST r{};
    r.lObjType = type;
    r.lDataId = id;
    r.lAdCode = code;
    r.lMeshId = mesh;
    if (list != nullptr) {
        r.plIndex = list->data();
        r.lCount = static_cast<int32_t>(list->size());
    }
    return r;
}

// The text of a name in simplified Chinese, traditional Chinese or English
// as the writer's dictionary holds it (the traditional form character by
// character through the dictionary's second script).
std::u16string expected(const DataSet &d, NameId n, int32_t language)
{
    const Name &name = names()[static_cast<size_t>(n)];
    if (language == POIL_LANG_ENGLISH) return u16(name.english);
    const std::u16string simplified = u16(name.chinese);
    if (language == POIL_LANG_SIMPLIFIED) return simplified;
    std::u16string out;
    for (char16_t c : simplified) {
        const size_t i = d.dictionaries().simplified.find(c);
        out.push_back(i == std::u16string::npos ? c : d.dictionaries().traditional[i]);
    }
    return out;
}

std::vector<tagVMPOIRESULT> poiData(const tagPOILREQUEST &r, int32_t capacity = 16)
{
    std::vector<tagVMPOIRESULT> out(static_cast<size_t>(capacity));
    const int32_t n = poil_GetPoiData(&r, out.data(), capacity);
    out.resize(static_cast<size_t>(std::max(0, n)));
    return out;
}

struct Kind {
    uint8_t kind;
    bool newFormat;
};

class PoilLib : public ::testing::TestWithParam<Kind> {
protected:
    void SetUp() override
    {
        data_ = std::make_unique<DataSet>(GetParam().kind, GetParam().newFormat);
        ASSERT_TRUE(data_->write());
        ASSERT_EQ(data_->start(), 1);
    }
    DataSet &d() { return *data_; }
    // Every POI of a city by its index, against the writer's records.
    void checkCityPois(int32_t code, size_t city, int32_t language)
    {
        const pb::AreaCity &c = d().set().cities[city];
        std::vector<const pb::AreaPoi *> pois;
        for (const pb::AreaMesh &m : c.meshes)
            for (const pb::AreaPoi &p : m.pois) pois.push_back(&p);
        std::vector<int32_t> all;
        for (size_t i = 0; i < pois.size(); ++i) all.push_back(static_cast<int32_t>(i));
        const auto got = poiData(request(POIL_OBJ_POI, 0, code, &all));
        ASSERT_EQ(got.size(), pois.size());
        for (size_t i = 0; i < pois.size(); ++i) {
            const tagVMPOI &p = got[i].stPoi;
            SCOPED_TRACE(i);
            EXPECT_EQ(p.stObjectID.unObjectID, static_cast<uint32_t>(pois[i]->id));
            EXPECT_EQ(p.x, pois[i]->x);
            EXPECT_EQ(p.y, pois[i]->y);
            EXPECT_EQ(p.lCategory, d().category(pois[i]->category));
            NameId n = kTower;
            for (size_t k = 0; k < names().size(); ++k)
                if (d().text(static_cast<NameId>(k)).chn == pois[i]->name.chn) n = static_cast<NameId>(k);
            EXPECT_EQ(str(p.szName), expected(d(), n, language));
            EXPECT_EQ(str(p.szAddr), expected(d(), kBeijingRoad, language));
        }
    }

    std::unique_ptr<DataSet> data_;
};

TEST_P(PoilLib, PoisRoadsCrossingsAndHouseNumbersReadBackAsWritten)
{
    EXPECT_EQ(poil_GetDataFlag(), d().kind() == POIL_DATAKIND_COUNTRY ? 1 : 0);
    EXPECT_EQ(g_pstPoilParams->lNewIndexFormat, GetParam().newFormat ? 1 : 0);
    checkCityPois(kGuangzhou, 0, POIL_LANG_SIMPLIFIED);
    checkCityPois(kShenzhen, 1, POIL_LANG_SIMPLIFIED);
    checkCityPois(kGuangzhou, 0, POIL_LANG_SIMPLIFIED);  // back to the first city
    const pb::AreaCity &gz = d().set().cities[0];

    // One mesh: indexes inside the mesh.
    const std::vector<int32_t> second = {1};
    const auto mesh = poiData(request(POIL_OBJ_POI, 0, kGuangzhou, &second, 1002));
    ASSERT_EQ(mesh.size(), 1u);
    EXPECT_EQ(mesh[0].stPoi.stObjectID.unObjectID, 9102u);
    EXPECT_EQ(mesh[0].stPoi.x, gz.meshes[1].pois[1].x);

    const std::vector<int32_t> roads = {0, 1};
    const auto r = poiData(request(POIL_OBJ_ROAD, 0, kGuangzhou, &roads));
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(str(r[0].stPoi.szName), expected(d(), kRenmin, 0));
    EXPECT_EQ(str(r[1].stPoi.szName), expected(d(), kZhongshan, 0));
    EXPECT_EQ(r[1].stPoi.x, gz.roads[1].x);
    EXPECT_EQ(r[1].stPoi.y, gz.roads[1].y);

    const std::vector<int32_t> first = {0};
    const auto x = poiData(request(POIL_OBJ_CROSSING, 0, kGuangzhou, &first));
    ASSERT_EQ(x.size(), 1u);
    EXPECT_EQ(x[0].stPoi.x, gz.roads[0].crossings[0].x);
    EXPECT_EQ(x[0].stPoi.y, gz.roads[0].crossings[0].y);
    EXPECT_EQ(x[0].stPoi.stObjectID.unObjectID, 7001u);
    const auto h = poiData(request(POIL_OBJ_HOUSENO, 0, kGuangzhou, &first));
    ASSERT_EQ(h.size(), 1u);
    EXPECT_EQ(h[0].stPoi.x, gz.roads[1].houses[0].x);
    EXPECT_NE(str(h[0].stPoi.szName).find(expected(d(), kNo18, 0)), std::u16string::npos);

    // Other types give nothing.
    EXPECT_TRUE(poiData(request(POIL_OBJ_MESH, 0, kGuangzhou, &first)).empty());
    // A code without data.
    EXPECT_TRUE(poiData(request(POIL_OBJ_POI, 0, 110100, &first)).empty());
}

TEST_P(PoilLib, SearchDataOfEveryReaderThroughTheDataLayer)
{
    const pb::AreaCity &gz = d().set().cities[0];
    void *out = nullptr;
    int32_t size = 0;
    // POI ids of the second mesh.
    tagPOILREQUEST r = request(POIL_OBJ_POI, POIL_DATA_ID, kGuangzhou, nullptr, 1002);
    ASSERT_EQ(dbl_poil_GetSearchData(&r, &out, &size), 1);
    ASSERT_EQ(size, 8);
    EXPECT_EQ(static_cast<const int32_t *>(out)[0], gz.meshes[1].pois[0].id);
    EXPECT_EQ(static_cast<const int32_t *>(out)[1], gz.meshes[1].pois[1].id);
    // Base flags: one byte a POI of the city.
    r = request(POIL_OBJ_POI, POIL_DATA_BASEFLAG, kGuangzhou);
    ASSERT_EQ(poil_GetSearchData(&r, &out, &size), 1);
    EXPECT_EQ(size, 5);
    // Mesh table and text-mesh table of the city.
    r = request(POIL_OBJ_MESH, POIL_DATA_MESHBASE, kGuangzhou);
    ASSERT_EQ(poil_GetSearchData(&r, &out, &size), 1);
    EXPECT_EQ(size, 2 * POILAREA_MESH_BYTES);
    EXPECT_EQ(static_cast<const tagPOILMESH *>(out)[1].lMeshId, 1002);
    r = request(POIL_OBJ_MESH, POIL_DATA_MESHTEXT, kShenzhen);
    ASSERT_EQ(poil_GetSearchData(&r, &out, &size), 1);
    EXPECT_EQ(size, POILAREA_TEXTMESH_BYTES);
    // The category map and a mesh block of the global mesh index.
    r = request(POIL_OBJ_CATEGORYMAP, 0, 0);
    ASSERT_EQ(poil_GetSearchData(&r, &out, &size), 1);
    EXPECT_EQ(static_cast<const int32_t *>(out)[0], d().category(0));
    r = request(POIL_OBJ_MESH, POIL_DATA_INDEXEXIST, 0, nullptr, 1);
    EXPECT_EQ(poil_GetSearchData(&r, &out, &size), 1);
    // Name lengths of listed POIs, in characters.
    const std::vector<int32_t> listed = {0, 2};
    r = request(POIL_OBJ_POI, POIL_DATA_NAMELENGTH, kGuangzhou, &listed);
    ASSERT_GE(poil_GetSearchData(&r, &out, &size), 1);
    EXPECT_EQ(static_cast<const int32_t *>(out)[0], static_cast<int32_t>(expected(d(), kTower, 0).size()));
    EXPECT_EQ(static_cast<const int32_t *>(out)[1], static_cast<int32_t>(expected(d(), kPark, 0).size()));
    // Road names and text flags, crossing counts, house-number counts.
    for (auto [type, id] : {std::pair{POIL_OBJ_ROAD, POIL_DATA_NAME}, std::pair{POIL_OBJ_ROAD, POIL_DATA_TEXTFLAG},
                            std::pair{POIL_OBJ_CROSSING, POIL_DATA_BASEFLAG}, std::pair{POIL_OBJ_CROSSING, POIL_DATA_BASEINFO},
                            std::pair{POIL_OBJ_HOUSENO, POIL_DATA_BASEFLAG}, std::pair{POIL_OBJ_HOUSENO, POIL_DATA_TEXTFLAG},
                            std::pair{POIL_OBJ_HOUSENO, POIL_DATA_NAME}, std::pair{POIL_OBJ_POI, POIL_DATA_NAME},
                            std::pair{POIL_OBJ_POI, POIL_DATA_TEXTFLAG}}) {
        SCOPED_TRACE(id);
        r = request(type, id, kGuangzhou, &listed);
        EXPECT_EQ(poil_GetSearchData(&r, &out, &size), 1);
        EXPECT_GT(size, 0);
    }
    // Combinations without a reader.
    r = request(POIL_OBJ_ROAD, POIL_DATA_ID, kGuangzhou);
    EXPECT_EQ(poil_GetSearchData(&r, &out, &size), 0);
    EXPECT_EQ(out, nullptr);

    // The route link's POIs of the first category.
    const std::vector<int32_t> categories = {d().category(0)};
    r = request(POIL_OBJ_POI, POIL_DATA_ONROUTE, kGuangzhou, &categories, kLinkId);
    ASSERT_EQ(poil_GetSearchData(&r, &out, &size), 1);
    ASSERT_EQ(size, 8);
    EXPECT_EQ(static_cast<const int32_t *>(out)[0], 3);
    EXPECT_EQ(static_cast<const int32_t *>(out)[1], 1);

    // The index: present for both cities; a character's entry counts its
    // places in the city's names, its posting list holds as many entries.
    for (size_t c = 0; c < 2; ++c) {
        const int32_t code = c == 0 ? kGuangzhou : kShenzhen;
        r = request(POIL_OBJ_POI, POIL_DATA_INDEXEXIST, code);
        ASSERT_EQ(dbl_poil_GetSearchData(&r, &out, &size), 1);
        EXPECT_EQ(*static_cast<const int32_t *>(out), 1);
        const pb::IndexCity &city = d().indexCity(c, false);
        const std::vector<uint16_t> chars = pb::nameCharacters(d().dictionaries(), city.names[0]);
        ASSERT_FALSE(chars.empty());
        int32_t places = 0;
        for (const auto &n : city.names)
            for (uint16_t k : pb::nameCharacters(d().dictionaries(), n)) places += k == chars[0] ? 1 : 0;
        r = request(POIL_OBJ_POI, POIL_DATA_CHARINDEX, code);
        r.key.chn.wChar = static_cast<uint16_t>(d().dictionaries().simplified[chars[0] - 1u]);
        ASSERT_EQ(poil_GetSearchData(&r, &out, &size), 1);
        ASSERT_EQ(size, 8);
        const int32_t count = static_cast<const int32_t *>(out)[0], offset = static_cast<const int32_t *>(out)[1];
        EXPECT_EQ(count, places);
        r = request(POIL_OBJ_POI, POIL_DATA_POSTINGS, code);
        r.lCount = count;
        r.lPostOffset = offset;
        ASSERT_EQ(poil_GetSearchData(&r, &out, &size), 1);
        EXPECT_EQ(size, POILIDX_POSTING_BYTES * count);
        r.lDataId = POIL_DATA_NEXTCHARS;
        ASSERT_EQ(poil_GetSearchData(&r, &out, &size), 1);
        EXPECT_EQ(size, 2 * count);  // Chinese: 2 bytes a character
    }
    // The posting list went into the text buffer: names are read anew.
    checkCityPois(kGuangzhou, 0, POIL_LANG_SIMPLIFIED);
}

TEST_P(PoilLib, RelationsGatesAndRegionChanges)
{
    const pb::AreaCity &gz = d().set().cities[0];
    const std::vector<int32_t> head = {0};
    tagPOILREQUEST r = request(POIL_OBJ_POI, 0, kGuangzhou, &head);
    tagPOILRELATION rel{};
    ASSERT_EQ(dbl_poil_GetRelationInfo(&r, &rel), 1);
    std::vector<int32_t> related;
    for (int32_t i = 0; i < rel.lCount; ++i)
        if (rel.pstPois[i].lKind & POILAREA_RELATED_KIND) related.push_back(rel.pstPois[i].lPoiIndex);
    std::sort(related.begin(), related.end());
    EXPECT_EQ(related, (std::vector<int32_t>{1, 3}));
    const std::vector<int32_t> building = {2};
    r = request(POIL_OBJ_POI, 0, kGuangzhou, &building);
    ASSERT_EQ(poil_GetRelationInfo(&r, &rel), 1);
    bool floor = false;
    for (int32_t i = 0; i < rel.lCount; ++i)
        floor = floor || ((rel.pstPois[i].lKind & POILAREA_FLOOR_KIND) && rel.pstPois[i].lPoiIndex == 4);
    EXPECT_TRUE(floor);

    const std::vector<int32_t> gated = {1};
    r = request(POIL_OBJ_POI, 0, kGuangzhou, &gated);
    tagPOILGATEINFO gates{};
    ASSERT_EQ(dbl_poil_GetGateInfo(&r, &gates), 2);
    EXPECT_EQ(gates.pstGates[0].x, gz.meshes[0].pois[0].x);
    EXPECT_EQ(gates.pstGates[1].x, gz.meshes[0].pois[2].x);
    r = request(POIL_OBJ_POI, 0, kShenzhen, &head);
    EXPECT_EQ(poil_GetGateInfo(&r, &gates), 0);
}

TEST_P(PoilLib, LanguageSwitchesReadTheOtherTextsAndTheEnglishWordIndex)
{
    ASSERT_EQ(dbl_poil_SetLanguage(POIL_LANG_ENGLISH), 1);
    EXPECT_EQ(poil_GetLanguage(), POIL_LANG_ENGLISH);
    checkCityPois(kShenzhen, 1, POIL_LANG_ENGLISH);
    checkCityPois(kGuangzhou, 0, POIL_LANG_ENGLISH);
    // The current city's English word index, as the writer lays it out.
    const pb::IndexCity &eng = d().indexCity(0, true);
    uint16_t *list = nullptr;
    int32_t count = 0;
    ASSERT_EQ(dbl_poil_GetEngWordIdxByAreaIdx(0, &list, &count), 1);
    if (GetParam().newFormat) {
        const auto areas = pb::englishAreas(d().dictionaries(), eng);
        ASSERT_FALSE(areas.empty());
        EXPECT_EQ(std::vector<uint16_t>(list, list + count), areas[0]);
        // "tower" is one area's whole text: it is the candidate in out[0].
        size_t tower = areas.size();
        for (size_t a = 0; a < areas.size(); ++a)
            if (areas[a] == std::vector<uint16_t>(d().text(kTower).eng.end() - 1, d().text(kTower).eng.end())) tower = a;
        const GCHAR keyword[] = {'T', 'O', 'W', 'E', 'R', 0};
        int32_t out[8] = {};
        ASSERT_GE(dbl_poil_GetEngKeyMatchWordIdx(0, keyword, 0, out, 8), 2);
        if (tower < areas.size()) {
            EXPECT_EQ(out[0], static_cast<int32_t>(tower));
        }
    } else {
        const auto words = pb::englishOldWords(d().dictionaries(), eng);
        ASSERT_FALSE(words.empty());
        EXPECT_EQ(list[0], words[0]);
    }
    // English next-word lists: 4 bytes a word in the new format, 2 in the old.
    void *out = nullptr;
    int32_t size = 0;
    tagPOILREQUEST r = request(POIL_OBJ_POI, POIL_DATA_CHARINDEX, kGuangzhou);
    r.key.lEngWord = 0;  // the first word
    if (poil_GetSearchData(&r, &out, &size) == 1 && static_cast<const int32_t *>(out)[0] > 0) {
        const int32_t n = static_cast<const int32_t *>(out)[0], at = static_cast<const int32_t *>(out)[1];
        r = request(POIL_OBJ_POI, POIL_DATA_NEXTCHARS, kGuangzhou);
        r.lCount = n;
        r.lPostOffset = at;
        ASSERT_EQ(poil_GetSearchData(&r, &out, &size), 1);
        EXPECT_EQ(size, (GetParam().newFormat ? 4 : 2) * n);
    }

    ASSERT_EQ(poil_SetLanguage(POIL_LANG_TRADITIONAL), 1);
    checkCityPois(kGuangzhou, 0, POIL_LANG_TRADITIONAL);
    EXPECT_EQ(dbl_poil_GetEngWordIdxByAreaIdx(0, &list, &count), 0);  // not English
    ASSERT_EQ(poil_SetLanguage(POIL_LANG_SIMPLIFIED), 1);
    checkCityPois(kShenzhen, 1, POIL_LANG_SIMPLIFIED);
}

TEST_P(PoilLib, CityUpdateClosesTheOpenCityAndTheNextRequestReopensIt)
{
    checkCityPois(kGuangzhou, 0, POIL_LANG_SIMPLIFIED);
    tagGADMINCODE gz{};
    gz.lAdminCode = kGuangzhou;
    if (d().kind() == POIL_DATAKIND_COUNTRY) {
        EXPECT_EQ(dbl_poil_PrepareUpdateCityDB(&gz, 1), POIL_ERROR);
        return;
    }
    ASSERT_EQ(dbl_poil_PrepareUpdateCityDB(&gz, 1), 0);
    EXPECT_EQ(g_stPoilArea.lOpenCode, -1);  // the files were closed
    const std::vector<int32_t> first = {0};
    if (d().kind() == POIL_DATAKIND_CITY) {
        EXPECT_TRUE(poiData(request(POIL_OBJ_POI, 0, kGuangzhou, &first)).empty());
    }
    ASSERT_EQ(dbl_poil_UpdateCityDBFinished(&gz, 1), 0);
    checkCityPois(kGuangzhou, 0, POIL_LANG_SIMPLIFIED);
}

INSTANTIATE_TEST_SUITE_P(KindsAndFormats, PoilLib,
                         ::testing::Values(Kind{1, true}, Kind{2, true}, Kind{3, true}, Kind{1, false}, Kind{3, false}),
                         [](const ::testing::TestParamInfo<Kind> &i) {
                             return "Kind" + std::to_string(i.param.kind) + (i.param.newFormat ? "New" : "Old");
                         });

// A damaged English text file of the whole-country set: the switch to
// English fails and the library reads Chinese as before.
TEST(PoilLibRollback, DamagedEnglishTextFileRollsTheSwitchBack)
{
    DataSet d(POIL_DATAKIND_COUNTRY, true);
    ASSERT_TRUE(d.write());
    std::ofstream(d.root() + POILAREA_COUNTRY_DIR POILAREA_ENG_FOLDER "/" POILAREA_ENG_FILE, std::ios::trunc).write("x", 1);
    ASSERT_EQ(d.start(), 1);
    const std::vector<int32_t> first = {0};
    const auto before = poiData(request(POIL_OBJ_POI, 0, kGuangzhou, &first));
    ASSERT_EQ(before.size(), 1u);
    EXPECT_LE(poil_SetLanguage(POIL_LANG_ENGLISH), 0);
    EXPECT_EQ(poil_GetLanguage(), POIL_LANG_SIMPLIFIED);
    const auto after = poiData(request(POIL_OBJ_POI, 0, kGuangzhou, &first));
    ASSERT_EQ(after.size(), 1u);
    EXPECT_EQ(str(after[0].stPoi.szName), expected(d, kTower, POIL_LANG_SIMPLIFIED));
    ASSERT_EQ(poil_SetLanguage(POIL_LANG_TRADITIONAL), 1);  // the tables still switch
    EXPECT_EQ(str(poiData(request(POIL_OBJ_POI, 0, kGuangzhou, &first))[0].stPoi.szName),
              expected(d, kTower, POIL_LANG_TRADITIONAL));
}

// A start over a folder without the per-area files of the whole-country set
// keeps nothing.
TEST(PoilLibRollback, WholeCountrySetWithoutItsFilesDoesNotStart)
{
    DataSet d(POIL_DATAKIND_COUNTRY, true);
    ASSERT_TRUE(d.write());
    std::filesystem::remove_all(d.root() + POILAREA_COUNTRY_DIR);
    EXPECT_LE(d.start(), 0);
    EXPECT_EQ(poil_GetLanguage(), -1);
    EXPECT_EQ(g_pPoilSeqMem, nullptr);
}

TEST(PoilLibCodes, SpecialRegionsConvertBothWays)
{
    const int32_t provinces[] = {110000, 120000, 310000, 500000, 710000, 810000, 820000};
    for (int32_t p : provinces) {
        int32_t city = 0, back = 0;
        ASSERT_EQ(dbl_poil_ConverToSpecialAdCode(p, &city), 1);
        EXPECT_EQ(city, p + 100);
        ASSERT_EQ(dbl_poil_RestoreToNomalAdCode(city, &back), 1);
        EXPECT_EQ(back, p);
        int32_t untouched = 7;
        EXPECT_EQ(poil_RestoreToNomalAdCode(p, &untouched), 0);
        EXPECT_EQ(untouched, 7);
    }
    EXPECT_EQ(poil_ConverToSpecialAdCode(440000, nullptr), 0);
}

}  // namespace
