// The POI data library over its shared files: poibuild writes a small data
// set (tests/poi/poil_shared_fixture.h), the library reads it back and its
// lists, codes, versions and reads are compared with the source records, and
// with values worked by hand; language switches and their rollback; the
// admin-code functions; damaged and truncated files refused without reading
// past them.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include <gtest/gtest.h>

#include "Engine/data/dbl_poil.h"
#include "tests/poi/poil_shared_fixture.h"

namespace {

using navi::test::SharedData;
using navi::test::text;
namespace pb = navi::poibuild;

// The names of a list node's children.
std::vector<std::u16string> childNames(const tagPOILADAREAOUT &node)
{
    std::vector<std::u16string> names;
    for (int32_t i = 0; i < node.lChildren; ++i) names.push_back(text(node.pstFirstChild[i].szName));
    return names;
}

// A head-only text file of an area directory, carrying a version text.
void writeAreaText(const std::string &root, const std::string &dir, const char *version)
{
    std::filesystem::create_directories(root + dir + "/chn");
    std::vector<char> head(POILSH_HEAD_BYTES, 0);
    std::memcpy(head.data() + POILSH_HEAD_VERSION_AT, version, std::strlen(version));
    std::ofstream(root + dir + "/chn/" POILSH_FILE_AREA_TEXT_CHN, std::ios::binary).write(head.data(), POILSH_HEAD_BYTES);
}

int32_t meshBlock(int32_t mesh, std::vector<uint8_t> *bytes)
{
    tagPOILREQUEST r{};
    r.lObjType = POIL_OBJ_MESH;
    r.lDataId = POIL_DATA_INDEXEXIST;
    r.lMeshId = mesh;
    void *out = nullptr;
    int32_t size = 0;
    const int32_t result = poil_GetSearchData(&r, &out, &size);
    bytes->clear();
    if (result > 0) bytes->assign(static_cast<uint8_t *>(out), static_cast<uint8_t *>(out) + size);
    return result;
}

// ---- Round trip ---------------------------------------------------------------------

TEST(PoilShared, ListsCodesAndReadsMatchTheSourceInEveryDataKind)
{
    for (uint8_t kind : {1, 2, 3}) {
        SCOPED_TRACE(kind);
        SharedData data;
        const pb::SharedSource source = navi::test::sharedSource(kind);
        ASSERT_TRUE(data.write(source));
        ASSERT_EQ(data.start(), 1);

        EXPECT_EQ(poil_GetDataFlag(), kind == 1 ? 1 : 0);
        EXPECT_EQ(poil_GetLanguage(), 0);
        tagDBVERSION v{};
        ASSERT_EQ(poil_GetDataVersion(&v), 1);
        EXPECT_EQ((std::vector<int32_t>{v.lFirst, v.lSecond, v.lThird, v.lFourth}), (std::vector<int32_t>{25, 1, 0, 3}));

        // Admin areas: three provinces in source order, names in Chinese, the
        // first pinyin letters, children through the node pointers.
        tagPOILADAREAOUT *areas = nullptr;
        ASSERT_EQ(poil_GetAdareaList(0, &areas), 3);
        EXPECT_EQ(text(areas[0].szName), u"北京");
        EXPECT_EQ(text(areas[0].szSpell), u"BJ");
        EXPECT_EQ(areas[0].lAdCode, 110000);
        EXPECT_EQ((std::vector<int32_t>{areas[0].lE1, areas[0].lZero, areas[0].lE3, areas[0].lE4, areas[0].lE5,
                                        areas[0].lE6, areas[0].lE7}),
                  (std::vector<int32_t>{31, 0, 33, 34, 35, 36, 0}));
        const tagPOILADAREAOUT &gd = areas[1];
        EXPECT_EQ(text(gd.szName), u"广东");
        ASSERT_EQ(childNames(gd), (std::vector<std::u16string>{u"广州", u"深圳"}));
        EXPECT_EQ(childNames(gd.pstFirstChild[0]), (std::vector<std::u16string>{u"天河区"}));
        EXPECT_EQ(gd.pstFirstChild[0].pstFirstChild[0].lAdCode, 440106);
        // An area whose code list is full gives its eighth code.
        EXPECT_EQ(gd.pstFirstChild[1].lAdCode, 440307);
        EXPECT_EQ(gd.pstFirstChild[1].lChildren, 0);
        EXPECT_EQ(gd.pstFirstChild[1].pstFirstChild, nullptr);
        EXPECT_EQ(childNames(areas[0].pstFirstChild[0]), (std::vector<std::u16string>{u"东城区", u"西城区"}));
        // The per-area readers' view of the same table.
        const tagPOILAREATREE &tree = g_pstPoilParams->stTree;
        EXPECT_EQ(tree.lCount, 11);
        EXPECT_EQ(tree.lTopCount, 3);
        EXPECT_EQ(tree.lDataKind, kind);
        EXPECT_EQ(tree.pstAreas[1].alCodes[0], 440000);

        // Categories and brands.
        tagPOILCATEGORYOUT *categories = nullptr;
        ASSERT_EQ(poil_GetCategoryList(&categories), 2);
        EXPECT_EQ(text(categories[0].szName), u"餐饮");
        ASSERT_EQ(categories[0].lChildren, 2);
        EXPECT_EQ(text(categories[0].pstFirstChild[1].szName), u"西餐");
        EXPECT_EQ(categories[0].pstFirstChild[1].lCode, 10200);
        EXPECT_EQ(categories[1].lCode, 20000);
        tagPOILBRANDOUT *brands = nullptr;
        ASSERT_EQ(poil_GetBrandTypeList(&brands), 2);
        EXPECT_EQ(text(brands[1].szName), u"肯德基");
        EXPECT_EQ(brands[1].alValue[0], 3);
        EXPECT_EQ(brands[1].alValue[1], 4);

        // The category map (search data kind 8).
        tagPOILREQUEST r{};
        r.lObjType = POIL_OBJ_CATEGORYMAP;
        void *out = nullptr;
        int32_t size = 0;
        ASSERT_EQ(poil_GetSearchData(&r, &out, &size), 1);
        ASSERT_EQ(size, 16);
        const int32_t *pairs = static_cast<const int32_t *>(out);
        EXPECT_EQ((std::vector<int32_t>(pairs, pairs + 4)), (std::vector<int32_t>{10100, 1, 10200, 2}));

        // Mesh blocks: as written; none for an empty block, number 0, a
        // negative number or one beyond the table.
        std::vector<uint8_t> block;
        EXPECT_EQ(meshBlock(1, &block), 1);
        EXPECT_EQ(block, source.meshBlocks[0]);
        EXPECT_EQ(meshBlock(3, &block), 1);
        EXPECT_EQ(block, source.meshBlocks[2]);
        for (int32_t mesh : {2, 0, -1, 4, 1 << 29}) EXPECT_EQ(meshBlock(mesh, &block), 0) << mesh;

        // The user dictionary: character indexes of the source's texts.
        const pb::Dictionaries &d = data.files().dictionaries;
        auto index = [&d](char16_t c) { return static_cast<uint16_t>(d.simplified.find(c) + 1); };
        tagPOILSYMCHAR *symbols = nullptr;
        ASSERT_EQ(poil_ChnGetSymCharsList(&symbols), 2);
        EXPECT_EQ(symbols[1].ucCount, 2);
        EXPECT_EQ(symbols[1].awChars[0], index(u'东'));
        EXPECT_EQ(symbols[1].awChars[1], index(u'西'));
        tagPOILSYNONYM *synonyms = nullptr;
        ASSERT_EQ(poil_ChnGetSynonymsList(&synonyms), 1);
        EXPECT_EQ(synonyms[0].lValue, 10100);
        ASSERT_EQ(synonyms[0].nWords, 2);
        EXPECT_EQ(synonyms[0].astWords[1].ucCount, 3);
        EXPECT_EQ(synonyms[0].astWords[1].awChars[2], index(u'菜'));

        // Data bytes: whole-country data marks the areas with the marker by
        // their last code slot; the other kinds leave them to the per-area
        // readers.
        const uint8_t *bytes = g_pstPoilParams->pucDataBytes;
        EXPECT_EQ(bytes[5], kind == 1 ? 8 : 0);  // Shenzhen, laid out sixth
        EXPECT_EQ(bytes[4], kind == 1 ? 1 : 0);  // Guangzhou, one code
        EXPECT_EQ(bytes[2], 0);                  // Shanghai has no marker

        // The forwarders of the data-access layer answer the same.
        tagPOILADAREAOUT *viaLayer = nullptr;
        EXPECT_EQ(dbl_poil_GetAdareaList(0, &viaLayer), 3);
        EXPECT_EQ(viaLayer, areas);
        int32_t code = 0;
        EXPECT_EQ(dbl_poil_GetSpecLevelAdCode(156, 440106, 3, &code), 0);
        EXPECT_EQ(code, 440100);
        EXPECT_EQ(poil_Uninit(), 1);
        EXPECT_EQ(poil_GetAdareaList(0, &areas), 0);
        EXPECT_EQ(areas, nullptr);
    }
}

TEST(PoilShared, AreaVersionComesFromTheTextFileOfTheAreaThatHoldsTheData)
{
    struct Case {
        uint8_t kind;
        int32_t code;
        const char *expected;  // nullptr: no version
    };
    const Case cases[] = {
        {1, 440106, "25.1.0.3"},  // whole country: the statistics file's
        {2, 440106, "25.2.0.7"},  // per province: Guangdong's directory
        {2, 440000, "25.2.0.7"},
        {3, 440106, "25.3.0.9"},  // per city: Guangzhou's directory
        {3, 440100, "25.3.0.9"},
        {3, 440000, nullptr},     // a province has no data of its own
        {3, 310000, "25.3.0.5"},  // a special region's province code stands for its city
        {3, 999999, nullptr},
        {3, 440300, nullptr},     // no file in Shenzhen's directory
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.kind) << " " << c.code);
        SharedData data;
        ASSERT_TRUE(data.write(navi::test::sharedSource(c.kind)));
        writeAreaText(data.root(), "gd", "25.2.0.7");
        writeAreaText(data.root(), "gz", "25.3.0.9");
        writeAreaText(data.root(), "sh", "25.3.0.5");
        ASSERT_EQ(data.start(), 1);
        GCHAR version[POILSH_VERSION_BYTES + 1];
        const int32_t r = poil_GetDataVersionByAdCode(c.code, version);
        if (c.expected == nullptr) {
            EXPECT_EQ(r, 0);
        } else {
            ASSERT_EQ(r, 1);
            EXPECT_EQ(text(version), std::u16string(c.expected, c.expected + std::strlen(c.expected)));
        }
    }
}

TEST(PoilShared, AreaDataPathIsTheRootAndTheSlotDirectory)
{
    SharedData data;
    ASSERT_TRUE(data.write(navi::test::sharedSource(3)));
    ASSERT_TRUE(data.install("sz3"));  // Shenzhen's data under its code 440303
    ASSERT_EQ(data.start(), 1);
    GCHAR path[GMAX_PATH];
    EXPECT_EQ(poil_GetAdareaDataPath(440300, path, GMAX_PATH), 0);  // another slot's code
    ASSERT_EQ(poil_GetAdareaDataPath(440303, path, GMAX_PATH), 1);
    const std::string expected = data.root() + "sz3/";
    EXPECT_EQ(text(path), std::u16string(expected.begin(), expected.end()));
    EXPECT_EQ(poil_GetAdareaDataPath(440303, path, static_cast<int32_t>(expected.size())), 0);  // no room
    EXPECT_EQ(poil_GetAdareaDataPath(999999, path, GMAX_PATH), 0);
}

// ---- Index format ------------------------------------------------------------------------

TEST(PoilShared, IndexFormatFollowsTheVersion)
{
    struct Case {
        const char *version;
        int32_t newFormat;
    };
    const Case cases[] = {{"23.6.0.22", 0}, {"23.6.0.23", 1}, {"24.2.0.15", 0}, {"24.2.0.16", 1},
                          {"26.1.0.1", 0},  {"26.1.0.2", 1},  {"27.1.3.0", 0},  {"27.2.0.0", 1},
                          {"25.6.0.1", 1},  {"25.1.0.0", 1},  {"22.6.0.1", 1},  {"28.1.0.0", 1},
                          {"V23.6.0.10", 0}, {"", 1},         {nullptr, 1}};
    for (const Case &c : cases) EXPECT_EQ(poil_db_CheckDataVersion(c.version), c.newFormat) << c.version;

    // The statistics file of each format is read with its own per-language
    // block size: the read buffers' road offset is align4(G[3]) of the
    // language's block.
    for (const char *version : {"23.6.0.22", "23.6.0.23"}) {
        SCOPED_TRACE(version);
        SharedData data;
        pb::SharedSource s = navi::test::sharedSource();
        s.version = version;
        ASSERT_TRUE(data.write(s));
        ASSERT_EQ(data.start(), 1);
        EXPECT_EQ(g_pstPoilParams->lNewIndexFormat, std::strcmp(version, "23.6.0.23") == 0 ? 1 : 0);
        EXPECT_EQ(g_pstPoilOutParams->stSizes.lTextAt, 16);
        EXPECT_EQ(g_pstPoilParams->stStats.alSecondMaxima[0], 6);
        EXPECT_EQ(g_pstPoilParams->stStats.aalLangExtra[1][1], 16);
    }
}

// ---- Arenas ---------------------------------------------------------------------------------

TEST(PoilShared, ArenasAreSizedByTheFormulasOfTheCounts)
{
    // One of each: 51820 + 4 + 368 + 188 + 8 + 148 + 12 + 108; without the
    // user dictionary 120 bytes fewer.
    struct Case {
        bool userDictionary;
        int32_t formula;
    };
    for (const Case c : {Case{true, 51820 + 836}, Case{false, 51820 + 716}}) {
        SCOPED_TRACE(c.userDictionary);
        SharedData data;
        pb::SharedSource s = navi::test::sharedSource();
        pb::SharedArea only{1, 1, {440000}, {"gd"}, 0, 0, 0, 0, 0, {"广东", "Guangdong"}, {}};
        s.provinces = {only};
        s.categories = {{10000, {"餐饮", "Food"}, {}}};
        s.categoryMap = {{10000, 1}};
        s.brands = {{{1, 2}, {"肯德基", "KFC"}}};
        s.symbols = {"广"};
        s.synonyms = {{7, {"餐饮"}}};
        s.userDictionary = c.userDictionary;
        ASSERT_TRUE(data.write(s));
        tagPOILSEQCOUNTS counts;
        const tagPOILINITPARAM p = data.param();
        ASSERT_EQ(poil_mem_ReadSeqCounts(p.szRootPath, &counts), 1);
        EXPECT_EQ(poil_mem_SeqArenaSize(&counts), c.formula);
        ASSERT_EQ(data.start(), 1);
        EXPECT_EQ(static_cast<int32_t>(g_stPoilSeqAllocator.total), poil_mem_SeqArenaBytes(&counts));
        EXPECT_GE(static_cast<int32_t>(g_stPoilSeqAllocator.total), c.formula);
        // Random arena for Chinese, worked by hand from the maxima: mesh 256,
        // text mesh 24, flags 12, text flags 20, ids 24, base info 48, text
        // 16 + 40; align4(440 + 1024).
        const tagPOILRANSIZES &z = g_pstPoilOutParams->stSizes;
        EXPECT_EQ((std::vector<int32_t>{z.lMesh, z.lTextMesh, z.lFlag, z.lTextFlag, z.lId, z.lBaseInfo, z.lText}),
                  (std::vector<int32_t>{256, 24, 12, 20, 24, 48, 56}));
        EXPECT_EQ(z.lArena, 1464);
        EXPECT_NE(g_pstPoilOutParams->pucText, nullptr);
        EXPECT_EQ(g_pstPoilOutParams->pucWordArea, nullptr);  // English only
    }
}

// ---- Languages --------------------------------------------------------------------------------

TEST(PoilShared, LanguageSwitchesReloadOnlyWhatTheScriptNeeds)
{
    SharedData data;
    ASSERT_TRUE(data.write(navi::test::sharedSource()));
    ASSERT_EQ(data.start(), 1);
    EXPECT_EQ(poil_SetLanguage(0), 1);
    EXPECT_EQ(poil_SetLanguage(3), 0);
    EXPECT_EQ(poil_SetLanguage(-1), 0);

    // 0 -> 2 reads no text file (they are gone) and shows the traditional script.
    std::filesystem::remove(data.pathOf(POILSH_FILE_ACB_CHN));
    ASSERT_EQ(poil_SetLanguage(2), 1);
    EXPECT_EQ(poil_GetLanguage(), 2);
    tagPOILADAREAOUT *areas = nullptr;
    ASSERT_EQ(poil_GetAdareaList(0, &areas), 3);
    EXPECT_EQ(text(areas[1].szName), u"廣東");
    tagPOILBRANDOUT *brands = nullptr;
    ASSERT_EQ(poil_GetBrandTypeList(&brands), 2);
    EXPECT_EQ(text(brands[0].szName), u"麥當勞");
    data.restore(POILSH_FILE_ACB_CHN);

    // 2 -> 1: admin-area and category texts in English, brands keep theirs;
    // the read buffers are sized for English.
    ASSERT_EQ(poil_SetLanguage(1), 1);
    EXPECT_EQ(poil_GetLanguage(), 1);
    ASSERT_EQ(poil_GetAdareaList(0, &areas), 3);
    EXPECT_EQ(text(areas[1].szName), u"Guangdong");
    EXPECT_EQ(text(areas[1].szSpell), u"");
    EXPECT_EQ(text(areas[0].pstFirstChild[0].szName), u"Beijing City");
    tagPOILCATEGORYOUT *categories = nullptr;
    ASSERT_EQ(poil_GetCategoryList(&categories), 2);
    EXPECT_EQ(text(categories[0].pstFirstChild[0].szName), u"Chinese food");
    ASSERT_EQ(poil_GetBrandTypeList(&brands), 2);
    EXPECT_EQ(text(brands[0].szName), u"麦当劳");  // read in simplified Chinese at start
    EXPECT_EQ(g_pstPoilOutParams->stSizes.lTextAt, 28);
    EXPECT_EQ(g_pstPoilOutParams->stSizes.lWordArea, 36);
    EXPECT_EQ(g_pstPoilParams->stTree.lLanguage, 1);

    // 1 -> 0: Chinese again.
    ASSERT_EQ(poil_SetLanguage(0), 1);
    ASSERT_EQ(poil_GetAdareaList(0, &areas), 3);
    EXPECT_EQ(text(areas[1].szName), u"广东");
    EXPECT_EQ(g_pstPoilOutParams->stSizes.lTextAt, 16);

    // Started in English, the brands stay English after a switch.
    poil_Uninit();
    ASSERT_EQ(data.start(POIL_LANG_ENGLISH), 1);
    ASSERT_EQ(poil_GetBrandTypeList(&brands), 2);
    EXPECT_EQ(text(brands[0].szName), u"McDonald's");
    ASSERT_EQ(poil_SetLanguage(0), 1);
    ASSERT_EQ(poil_GetBrandTypeList(&brands), 2);
    EXPECT_EQ(text(brands[1].szName), u"KFC");
    ASSERT_EQ(poil_GetAdareaList(0, &areas), 3);
    EXPECT_EQ(text(areas[2].szName), u"上海");
    tagPOILSYNONYM *synonyms = nullptr;
    EXPECT_EQ(poil_ChnGetSynonymsList(&synonyms), 0);  // the user dictionary is read for Chinese starts
}

// What a failed switch leaves: the old language, its texts, lists, buffers.
void expectChineseAndWorking()
{
    EXPECT_EQ(poil_GetLanguage(), 0);
    tagPOILADAREAOUT *areas = nullptr;
    ASSERT_EQ(poil_GetAdareaList(0, &areas), 3);
    EXPECT_EQ(text(areas[1].szName), u"广东");
    EXPECT_EQ(text(areas[1].pstFirstChild[0].szName), u"广州");
    tagPOILCATEGORYOUT *categories = nullptr;
    ASSERT_EQ(poil_GetCategoryList(&categories), 2);
    EXPECT_EQ(text(categories[0].szName), u"餐饮");
    EXPECT_EQ(g_pstPoilOutParams->stSizes.lTextAt, 16);
    EXPECT_NE(g_pstPoilOutParams->pucText, nullptr);
    int32_t code = 0;
    EXPECT_EQ(poil_GetSpecLevelAdCode(0, 440106, 3, &code), 0);
    EXPECT_EQ(code, 440100);
    tagPOILADAREAEXTRA extra;
    EXPECT_EQ(poil_GetAdareaExtraInfo(440106, nullptr, &extra), 0);
    EXPECT_EQ(text(extra.szCity), u"广州");
}

TEST(PoilShared, FailedSwitchRollsBackAndTheLibraryKeepsWorking)
{
    // A damaged English text file: nothing changes, later switches still work.
    {
        SharedData data;
        ASSERT_TRUE(data.write(navi::test::sharedSource()));
        ASSERT_EQ(data.start(), 1);
        const auto [name, bytes] = pb::damagedShared(data.files(), pb::SharedDamage::EngTextAreaNameOver64);
        data.replace(name, bytes);
        EXPECT_LE(poil_SetLanguage(1), 0);
        expectChineseAndWorking();
        data.restore(name);
        EXPECT_EQ(poil_SetLanguage(1), 1);
        EXPECT_EQ(poil_SetLanguage(2), 1);
    }
    // Texts switched but the data has no English block for the read buffers:
    // the Chinese texts are read back and the buffers rebuilt for Chinese.
    {
        SharedData data;
        pb::SharedSource s = navi::test::sharedSource();
        s.languages = 1;
        ASSERT_TRUE(data.write(s));
        ASSERT_EQ(data.start(), 1);
        EXPECT_LE(poil_SetLanguage(1), 0);
        expectChineseAndWorking();
        EXPECT_EQ(poil_SetLanguage(2), 1);
    }
}

// ---- Admin codes -----------------------------------------------------------------------------

TEST(PoilShared, SpecialCodesBothWays)
{
    const int32_t pairs[][2] = {{110000, 110100}, {120000, 120100}, {310000, 310100}, {500000, 500100},
                                {710000, 710100}, {810000, 810100}, {820000, 820100}};
    for (const auto &[province, city] : pairs) {
        int32_t out = -7;
        EXPECT_EQ(poil_RestoreToNomalAdCode(city, &out), 1);
        EXPECT_EQ(out, province);
        EXPECT_EQ(poil_ConverToSpecialAdCode(province, &out), 1);
        EXPECT_EQ(out, city);
        out = -7;
        EXPECT_EQ(poil_RestoreToNomalAdCode(province, &out), 0);
        EXPECT_EQ(poil_ConverToSpecialAdCode(city, &out), 0);
        EXPECT_EQ(out, -7);
    }
    int32_t out = -7;
    EXPECT_EQ(dbl_poil_RestoreToNomalAdCode(440100, &out), 0);
    EXPECT_EQ(out, -7);
}

TEST(PoilShared, SpecLevelCodesFromTheTree)
{
    struct Case {
        int32_t code, level, result, out;
    };
    const Case cases[] = {
        {310000, 3, 0, 310100},            // special region, at once
        {500000, 3, 0, 500100},            // also when the tree lacks it
        {440106, 1, 0, 440000},
        {440106, 3, 0, 440100},
        {440106, 4, 0, 440106},
        {440100, 3, 0, 440100},
        {440304, 3, 0, 440307},            // whole country: data slot 8
        {440304, 1, 0, 440000},
        {440100, 4, POIL_ERROR, 0},        // a city has no district level
        {440000, 3, POIL_ERROR, 0},
        {440106, 2, POIL_ERROR, 0},        // no such level
        {999999, 1, POIL_ERROR, 0},        // not in the tree
        {0, 1, POIL_ERROR, 0},
    };
    SharedData data;
    ASSERT_TRUE(data.write(navi::test::sharedSource()));
    ASSERT_EQ(data.start(), 1);
    for (const Case &c : cases) {
        int32_t out = -7;
        EXPECT_EQ(poil_GetSpecLevelAdCode(0, c.code, c.level, &out), c.result) << c.code << " level " << c.level;
        EXPECT_EQ(out, c.out) << c.code << " level " << c.level;
    }
    poil_Uninit();
    // Without tables the code's digits answer (no POI data installed).
    int32_t out = 0;
    EXPECT_EQ(poil_GetSpecLevelAdCode(0, 370202, 3, &out), 0);
    EXPECT_EQ(out, 370200);
    EXPECT_EQ(poil_GetSpecLevelAdCode(0, 999999, 3, &out), 0);
    EXPECT_EQ(out, 999900);
}

TEST(PoilShared, ExtraInfoOfAnArea)
{
    SharedData data;
    ASSERT_TRUE(data.write(navi::test::sharedSource()));
    ASSERT_EQ(data.start(), 1);
    struct Case {
        int32_t code;
        int32_t reported;
        const char16_t *province, *city, *district;
        int32_t e1, e3, e4, e5, e6;
    };
    const Case cases[] = {
        // A special region's city code is reported as the province's; it has
        // no city name, and its districts stand in the city's place.
        {110100, 110000, u"北京", u"", u"", 21, 23, 24, 25, 26},
        {110101, 110101, u"北京", u"东城区", u"", 1, 3, 24, 5, 6},  // district E4 0: the city's
        {110102, 110102, u"北京", u"西城区", u"", 11, 13, 14, 15, 16},
        {440106, 440106, u"广东", u"广州", u"天河区", 41, 43, 44, 45, 46},
        {440302, 440302, u"广东", u"深圳", u"", 61, 63, 64, 65, 66},
        {440000, 440000, u"广东", u"", u"", 71, 73, 74, 75, 76},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.code);
        tagPOILADAREAEXTRA x;
        std::memset(&x, 0x5A, sizeof x);
        int32_t word = 0;
        ASSERT_EQ(dbl_poil_GetAdareaExtraInfo(c.code, &word, &x), 0);
        EXPECT_EQ(x.lAdCode, c.reported);
        EXPECT_EQ(x.lE7, 0);
        EXPECT_EQ((std::vector<int32_t>{x.lE1, x.lE3, x.lE4, x.lE5, x.lE6}),
                  (std::vector<int32_t>{c.e1, c.e3, c.e4, c.e5, c.e6}));
        EXPECT_EQ(text(x.szProvince), c.province);
        EXPECT_EQ(text(x.szCity), c.city);
        EXPECT_EQ(text(x.szDistrict), c.district);
    }
    tagPOILADAREAEXTRA x;
    EXPECT_EQ(poil_GetAdareaExtraInfo(999999, nullptr, &x), POIL_ERROR);
    EXPECT_EQ(poil_GetAdareaExtraInfo(440106, nullptr, nullptr), POIL_ERROR);
}

TEST(PoilShared, LightStartAnswersAdminCodesButNoList)
{
    SharedData data;
    ASSERT_TRUE(data.write(navi::test::sharedSource(2)));
    ASSERT_TRUE(data.install("gd"));
    ASSERT_EQ(data.startLight(), 1);
    tagPOILADAREAOUT *areas = reinterpret_cast<tagPOILADAREAOUT *>(&data);
    EXPECT_EQ(poil_GetAdareaList(0, &areas), 0);
    EXPECT_EQ(areas, nullptr);
    EXPECT_EQ(poil_GetLanguage(), -1);
    EXPECT_EQ(poil_GetDataFlag(), 0);
    int32_t code = 0;
    EXPECT_EQ(poil_GetSpecLevelAdCode(0, 440106, 3, &code), 0);
    EXPECT_EQ(code, 440100);
    tagPOILADAREAEXTRA x;
    EXPECT_EQ(poil_GetAdareaExtraInfo(110100, nullptr, &x), 0);
    EXPECT_EQ(x.lAdCode, 110000);
    tagPOILCATEGORYOUT *categories = nullptr;
    EXPECT_EQ(poil_GetCategoryList(&categories), 2);
    GCHAR path[GMAX_PATH];
    EXPECT_EQ(poil_GetAdareaDataPath(440000, path, GMAX_PATH), 1);  // the installed province
    const std::string province = data.root() + "gd/";
    EXPECT_EQ(text(path), std::u16string(province.begin(), province.end()));
    EXPECT_EQ(g_pPoilRanMem, nullptr);  // no read buffers
    tagPOILSYNONYM *synonyms = nullptr;
    EXPECT_EQ(poil_ChnGetSynonymsList(&synonyms), 0);
    EXPECT_EQ(poil_UinitBase(), 1);
    EXPECT_EQ(g_pPoilSeqMem, nullptr);
}

TEST(PoilShared, CityUpdateMarksTheCityAbsentThenPresentUnderItsCode)
{
    {
        SharedData data;
        ASSERT_TRUE(data.write(navi::test::sharedSource(1)));
        ASSERT_EQ(data.start(), 1);
        const tagGADMINCODE sz{156, 440303};
        EXPECT_EQ(poil_PrepareUpdateCityDB(&sz, 1), POIL_ERROR);  // whole-country data
        EXPECT_EQ(poil_UpdateCityDBFinished(&sz, 1), POIL_ERROR);
    }
    SharedData data;
    ASSERT_TRUE(data.write(navi::test::sharedSource(3)));
    EXPECT_EQ(poil_PrepareUpdateCityDB(nullptr, 1), POIL_ERROR);
    const tagGADMINCODE sz{156, 440303};
    EXPECT_EQ(poil_PrepareUpdateCityDB(&sz, 1), 0);  // not started
    ASSERT_EQ(data.start(), 1);
    int32_t code = 0;
    ASSERT_EQ(poil_GetSpecLevelAdCode(0, 440303, 3, &code), 0);
    EXPECT_EQ(code, 440307);  // no data byte: the last code
    EXPECT_EQ(poil_UpdateCityDBFinished(&sz, 6), 0);
    ASSERT_EQ(poil_GetSpecLevelAdCode(0, 440303, 3, &code), 0);
    EXPECT_EQ(code, 440303);  // data under the slot of 440303
    EXPECT_EQ(poil_PrepareUpdateCityDB(&sz, 1), 0);
    ASSERT_EQ(poil_GetSpecLevelAdCode(0, 440303, 3, &code), 0);
    EXPECT_EQ(code, 440307);
    EXPECT_EQ(poil_UpdateCityDBFinished(&sz, 2), 0);  // other kinds: nothing
    ASSERT_EQ(poil_GetSpecLevelAdCode(0, 440303, 3, &code), 0);
    EXPECT_EQ(code, 440307);
    const tagGADMINCODE district{156, 440106};
    EXPECT_EQ(poil_UpdateCityDBFinished(&district, 1), POIL_ERROR);  // not a city's code
    const tagGADMINCODE absent{156, 999999};
    EXPECT_EQ(poil_PrepareUpdateCityDB(&absent, 1), POIL_ERROR);
}

TEST(PoilShared, DictionaryFunctionsForwardWithTheLanguageRule)
{
    SharedData data;
    ASSERT_TRUE(data.write(navi::test::sharedSource()));
    ASSERT_EQ(data.start(), 1);
    const pb::Dictionaries &d = data.files().dictionaries;
    const uint16_t gz[] = {static_cast<uint16_t>(d.simplified.find(u'广') + 1),
                           static_cast<uint16_t>(d.simplified.find(u'州') + 1)};
    GCHAR out[64] = {};
    ASSERT_EQ(poil_ChnGetPinyinByIndex(0, gz, 2, out, 63), 9);
    EXPECT_EQ(text(out), u"GUANGZHOU");
    std::memset(out, 0, sizeof out);
    ASSERT_EQ(poil_ChnGetPinyinByIndex(1, gz, 2, out, 63), 2);
    EXPECT_EQ(text(out), u"GZ");
    const GCHAR simplified[] = {u'广', u'东'};
    std::memset(out, 0, sizeof out);
    EXPECT_EQ(poil_ChnConvSim2Trad(simplified, 2, out, 63), 2);
    EXPECT_EQ(text(out), u"廣東");
    uint16_t indexes[8] = {};
    EXPECT_EQ(poil_ConvTextChars2Index(0, simplified, 2, indexes, 8), 2);
    EXPECT_EQ(indexes[0], gz[0]);
    uint16_t sources[8] = {};
    EXPECT_EQ(poil_GetEngTextAndIdxByIdx(0, gz, 2, out, sources, 8), 0);  // English only
}

// ---- Without data ------------------------------------------------------------------------------

TEST(PoilShared, StartWithoutDataFailsQuietlyAndEveryGetterGivesNothing)
{
    SharedData data;  // an empty root
    EXPECT_LE(data.start(), 0);
    EXPECT_LE(data.startLight(), 0);
    EXPECT_EQ(g_pPoilSeqMem, nullptr);
    tagPOILADAREAOUT *areas = nullptr;
    EXPECT_EQ(poil_GetAdareaList(0, &areas), 0);
    tagPOILCATEGORYOUT *categories = nullptr;
    EXPECT_EQ(poil_GetCategoryList(&categories), 0);
    EXPECT_EQ(poil_GetDataFlag(), 0);
    EXPECT_EQ(poil_GetLanguage(), -1);
    EXPECT_EQ(poil_SetLanguage(1), 0);
    tagDBVERSION v;
    EXPECT_EQ(poil_GetDataVersion(&v), 0);
    tagPOILADAREAEXTRA x;
    EXPECT_EQ(poil_GetAdareaExtraInfo(110100, nullptr, &x), POIL_ERROR);
    EXPECT_EQ(poil_Uninit(), 1);
}

// ---- Damaged files ----------------------------------------------------------------------------------

TEST(PoilShared, DamagedFilesAreRefusedWithoutReadingPastThem)
{
    for (pb::SharedDamage damage : pb::allSharedDamages()) {
        SCOPED_TRACE(pb::sharedDamageName(damage));
        SharedData data;
        ASSERT_TRUE(data.write(navi::test::sharedSource()));
        const auto [name, bytes] = pb::damagedShared(data.files(), damage);
        ASSERT_FALSE(name.empty());
        ASSERT_NE(bytes, *pb::sharedFile(data.files(), name));
        data.replace(name, bytes);
        const int32_t started = data.start();
        tagPOILADAREAOUT *areas = nullptr;
        std::vector<uint8_t> block;
        tagPOILSYNONYM *synonyms = nullptr;
        tagPOILSYMCHAR *symbols = nullptr;
        if (name == POILSH_FILE_STAT || name == POILSH_FILE_ACB || name == POILSH_FILE_ACB_CHN) {
            EXPECT_LE(started, 0);
            EXPECT_EQ(poil_GetAdareaList(0, &areas), 0);
        } else if (name == POILSH_FILE_ACB_ENG) {
            ASSERT_EQ(started, 1);
            EXPECT_LE(poil_SetLanguage(1), 0);
            expectChineseAndWorking();
        } else if (name == POILSH_FILE_USERDIC) {
            ASSERT_EQ(started, 1);  // the lists are empty, the rest works
            EXPECT_EQ(poil_ChnGetSynonymsList(&synonyms), 0);
            EXPECT_EQ(poil_ChnGetSymCharsList(&symbols), 0);
            EXPECT_EQ(poil_GetAdareaList(0, &areas), 3);
        } else {
            ASSERT_EQ(started, 1);
            // The damaged block is refused, the other one still read.
            const bool lastDamaged = damage == pb::SharedDamage::MeshBlockPastEnd;
            EXPECT_EQ(meshBlock(1, &block), lastDamaged ? 1 : 0);
            EXPECT_EQ(meshBlock(3, &block), lastDamaged ? 0 : 1);
            EXPECT_EQ(poil_GetAdareaList(0, &areas), 3);
        }
    }
}

TEST(PoilShared, TruncatedFilesAreRefusedAtEveryLength)
{
    SharedData data;
    ASSERT_TRUE(data.write(navi::test::sharedSource()));
    for (const char *name : {POILSH_FILE_STAT, POILSH_FILE_ACB, POILSH_FILE_ACB_CHN, POILSH_FILE_USERDIC,
                             POILSH_FILE_MESHIDX, POILSH_FILE_ACB_ENG}) {
        SCOPED_TRACE(name);
        const pb::Bytes whole = *pb::sharedFile(data.files(), name);
        for (size_t length = 0; length < whole.size(); ++length) {
            data.replace(name, pb::Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(length)));
            const int32_t started = data.start();
            const std::string n = name;
            if (n == POILSH_FILE_STAT || n == POILSH_FILE_ACB || n == POILSH_FILE_ACB_CHN) {
                ASSERT_LE(started, 0) << length;
            } else if (n == POILSH_FILE_USERDIC) {
                ASSERT_EQ(started, 1) << length;
                tagPOILSYNONYM *synonyms = nullptr;
                ASSERT_EQ(poil_ChnGetSynonymsList(&synonyms), 0) << length;
            } else if (n == POILSH_FILE_MESHIDX) {
                ASSERT_EQ(started, 1) << length;
                // A block comes back whole and as written, or not at all; the
                // last one ends at the file's end, so it never does.
                const pb::SharedSource source = navi::test::sharedSource();
                std::vector<uint8_t> block;
                if (meshBlock(1, &block) == 1) {
                    ASSERT_EQ(block, source.meshBlocks[0]) << length;
                }
                ASSERT_EQ(meshBlock(3, &block), 0) << length;
            } else {
                // The switch reads the admin-area and category texts; the
                // brand texts after them are read only at a start in English.
                ASSERT_EQ(started, 1) << length;
                const bool textsWhole = static_cast<int32_t>(length) >= data.files().at.engBrandTexts;
                ASSERT_EQ(poil_SetLanguage(1), textsWhole ? 1 : 0) << length;
                ASSERT_EQ(poil_GetLanguage(), textsWhole ? 1 : 0) << length;
                poil_Uninit();
                ASSERT_LE(data.start(POIL_LANG_ENGLISH), 0) << length;
            }
            poil_Uninit();
        }
        data.restore(name);
    }
}

}  // namespace
