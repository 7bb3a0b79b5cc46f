// The character dictionaries end to end: poibuild writes dicchn.dat and
// diceng.dat from a few names, the POI data library's dictionary module reads
// them back. Texts are checked against the names themselves, traditional
// forms and pinyin against ICU's transliterators (tone marks stripped here by
// a table of the test's own) and against readings worked by hand. Damaged
// files are refused or their bad entries refused at lookup, never read past
// their tables; the arena is used up exactly.
#include <unicode/translit.h>
#include <unicode/unistr.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Engine/poi/poil_dict.h"
#include "Engine/poi/poil_dict_file.h"
#include "tools/mapdb/mapdb_namedict.h"
#include "tools/poibuild/poibuild_dict.h"

namespace fs = std::filesystem;
namespace pb = navi::poibuild;

namespace {

std::u16string u16(const std::string &utf8)
{
    const icu::UnicodeString s = icu::UnicodeString::fromUTF8(utf8);
    return std::u16string(reinterpret_cast<const char16_t *>(s.getBuffer()), static_cast<size_t>(s.length()));
}

std::u16string ascii(const std::string &s) { return std::u16string(s.begin(), s.end()); }

std::unique_ptr<icu::Transliterator> transliterator(const char *id)
{
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Transliterator> t(icu::Transliterator::createInstance(id, UTRANS_FORWARD, status));
    EXPECT_TRUE(U_SUCCESS(status)) << id;
    return t;
}

std::u16string viaIcu(const char *id, const std::u16string &text)
{
    icu::UnicodeString s(text.data(), static_cast<int32_t>(text.size()));
    transliterator(id)->transliterate(s);
    return std::u16string(reinterpret_cast<const char16_t *>(s.getBuffer()), static_cast<size_t>(s.length()));
}

// ICU's pinyin of a whole text as a user types it: tone marks dropped by the
// test's own table of toned vowels, ü as V, spaces gone, upper case.
std::u16string typedPinyin(const std::u16string &text)
{
    static const std::map<char16_t, char16_t> plain = {
        {u'ā', u'A'}, {u'á', u'A'}, {u'ǎ', u'A'}, {u'à', u'A'}, {u'ē', u'E'}, {u'é', u'E'}, {u'ě', u'E'},
        {u'è', u'E'}, {u'ī', u'I'}, {u'í', u'I'}, {u'ǐ', u'I'}, {u'ì', u'I'}, {u'ō', u'O'}, {u'ó', u'O'},
        {u'ǒ', u'O'}, {u'ò', u'O'}, {u'ū', u'U'}, {u'ú', u'U'}, {u'ǔ', u'U'}, {u'ù', u'U'}, {u'ü', u'V'},
        {u'ǖ', u'V'}, {u'ǘ', u'V'}, {u'ǚ', u'V'}, {u'ǜ', u'V'}, {u'ń', u'N'}, {u'ň', u'N'}, {u'ǹ', u'N'},
        {u'ḿ', u'M'}};
    std::u16string out;
    for (char16_t c : viaIcu("Han-Latin", text)) {
        if (c == u' ') continue;
        const auto p = plain.find(c);
        if (p != plain.end()) out.push_back(p->second);
        else if (c >= u'a' && c <= u'z') out.push_back(static_cast<char16_t>(c - u'a' + u'A'));
        else out.push_back(c);
    }
    return out;
}

// The fixture's names. Readings: 重, 地 and 行 read otherwise than their
// first reading (ICU's: ZHONG, DE, XING); the long name needs two words of at
// most six characters; 旅 reads LV by default, 绿 by its reading.
pb::DictionarySource fixture()
{
    pb::DictionarySource s;
    s.chinese = {{"北京大学", ""},
                 {"重庆火锅", "chong2 qing4 huo3 guo1"},
                 {"7天酒店", ""},
                 {"绿地广场", "l\u00FC4 di4 guang3 chang3"},
                 {"中国工商银行北京分行", "zhong guo gong shang yin hang bei jing fen hang"},
                 {"旅馆", ""}};
    s.english = {"Park (East)", "KFC", "Beijing Railway Station", "Supercalifragilisticexpialidocious Cafe",
                 "iPhone Store", "Route 66"};
    return s;
}

// The fixture's English names as the reader gives them: as written, the
// over-long word cut to its first 17 letters.
const char *const kEnglishRead[] = {"Park (East)", "KFC", "Beijing Railway Station",
                                    "Supercalifragilis Cafe", "iPhone Store", "Route 66"};

class PoilDictTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/navi-poil-dict-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root_ = std::string(pattern) + "/";
        std::string error;
        ASSERT_TRUE(pb::buildDictionaries(fixture(), &dict_, &error)) << error;
    }
    void TearDown() override
    {
        poil_dict_UnInit();
        fs::remove_all(root_);
    }
    void writeChn(const pb::Bytes &b) { write(POILDICT_CHN_FOLDER POILDICT_CHN_FILE_NAME, b); }
    void writeEng(const pb::Bytes &b) { write(POILDICT_ENG_FOLDER POILDICT_ENG_FILE_NAME, b); }
    void writeBoth()
    {
        std::string error;
        ASSERT_TRUE(pb::writeDictionaries(root_, fixture(), &error)) << error;
    }
    void write(const std::string &relative, const pb::Bytes &b)
    {
        std::string error;
        ASSERT_TRUE(pb::writeFileAtomically(root_ + relative, b, &error)) << error;
    }
    int32_t init(int32_t language = POIL_LANG_SIMPLIFIED)
    {
        tagPOILINITPARAM p{};
        std::copy(root_.begin(), root_.end(), p.szRootPath);
        p.lLanguage = language;
        return poil_dict_Init(&p);
    }
    std::string root_;
    pb::Dictionaries dict_;
};

using TextOp = int32_t (*)(const uint16_t *, int32_t, GCHAR *, int32_t);

// Runs a text function into a buffer guarded past its capacity.
std::u16string run(TextOp op, const std::vector<uint16_t> &indexes, int32_t capacity = 64)
{
    std::vector<GCHAR> out(static_cast<size_t>(capacity) + 4, 0xFFFF);
    const int32_t n = op(indexes.data(), static_cast<int32_t>(indexes.size()), out.data(), capacity);
    EXPECT_GE(n, 0);
    EXPECT_LE(n, capacity);
    for (size_t i = static_cast<size_t>(n); i < out.size(); ++i) EXPECT_EQ(out[i], 0xFFFF) << "written past " << n;
    return std::u16string(out.begin(), out.begin() + std::max(n, 0));
}

TEST_F(PoilDictTest, ChineseNamesReadBackWithIcuScriptsAndPinyin)
{
    writeBoth();
    ASSERT_EQ(init(), 1);
    const pb::DictionarySource src = fixture();
    ASSERT_EQ(dict_.chineseIndexes.size(), src.chinese.size());
    for (size_t k = 0; k < src.chinese.size(); ++k) {
        const std::u16string name = u16(src.chinese[k].text);
        const std::vector<uint16_t> &idx = dict_.chineseIndexes[k];
        SCOPED_TRACE(src.chinese[k].text);
        EXPECT_EQ(run(poil_dict_GetChnCurTextByIndex, idx), name);
        EXPECT_EQ(run(poil_dict_GetChnSecTextByIndex, idx), viaIcu("Hans-Hant", name));
        std::u16string pinyin;
        if (src.chinese[k].reading.empty()) {
            pinyin = typedPinyin(name);
            for (char16_t &c : pinyin)  // the digit has no syllable
                if (c >= u'0' && c <= u'9') c = 0;
            pinyin.erase(std::remove(pinyin.begin(), pinyin.end(), char16_t{0}), pinyin.end());
        } else {
            for (char16_t c : u16(src.chinese[k].reading))
                if (c == u'\u00FC') pinyin.push_back(u'V');
                else if (c >= 'a' && c <= 'z') pinyin.push_back(static_cast<char16_t>(c - 'a' + 'A'));
        }
        EXPECT_EQ(run(poil_dict_GetChnPinyinByIndex, idx), pinyin);
    }
    // Worked by hand: readings, first letters, the digit, ü typed as V.
    struct Case {
        size_t name;
        TextOp op;
        const char *expected;
    };
    for (const Case &c : std::vector<Case>{
             {0, poil_dict_GetChnPinyinByIndex, "BEIJINGDAXUE"},
             {1, poil_dict_GetChnPinyinByIndex, "CHONGQINGHUOGUO"},
             {3, poil_dict_GetChnPinyinByIndex, "LVDIGUANGCHANG"},
             {4, poil_dict_GetChnPinyinByIndex, "ZHONGGUOGONGSHANGYINHANGBEIJINGFENHANG"},
             {5, poil_dict_GetChnPinyinByIndex, "LVGUAN"},
             {0, poil_dict_GetChnFstPyinByIndex, "BJDX"},
             {2, poil_dict_GetChnFstPyinByIndex, "TJD"},
             {2, poil_dict_GetChnFPYWithNumByIdx, "7TJD"},
             {4, poil_dict_GetChnFPYWithNumByIdx, "ZGGSYHBJFH"},
         }) {
        EXPECT_EQ(run(c.op, dict_.chineseIndexes[c.name]), ascii(c.expected)) << c.expected;
    }
    // The capacity cuts a syllable and a word's characters.
    EXPECT_EQ(run(poil_dict_GetChnPinyinByIndex, dict_.chineseIndexes[0], 5), ascii("BEIJI"));
    EXPECT_EQ(run(poil_dict_GetChnCurTextByIndex, dict_.chineseIndexes[4], 3), u16("中国工"));
    // Without its name's word, 重 reads with its first reading.
    EXPECT_EQ(pb::defaultSyllable(u'重'), "ZHONG");
    EXPECT_EQ(pb::defaultSyllable(u'行'), "XING");
    EXPECT_EQ(pb::defaultSyllable(u'地'), "DE");
    EXPECT_EQ(pb::defaultSyllable(u'7'), "");
}

TEST_F(PoilDictTest, WordsAreWrittenOnlyWhereTheReadingDiffers)
{
    // 重庆火锅 and 绿地广场 (one word each), the long name (two words: six
    // and four characters); the names without a reading are characters.
    ASSERT_EQ(dict_.words.size(), 4u);
    const uint16_t nc = static_cast<uint16_t>(dict_.simplified.size());
    const std::vector<uint16_t> &chongqing = dict_.chineseIndexes[1];
    ASSERT_EQ(chongqing.size(), 1u);
    EXPECT_GT(chongqing[0], nc);
    const std::vector<uint16_t> &bank = dict_.chineseIndexes[4];
    ASSERT_EQ(bank.size(), 2u);
    EXPECT_EQ(dict_.words[bank[0] - nc - 1u].chars.size(), 6u);
    EXPECT_EQ(dict_.words[bank[1] - nc - 1u].chars.size(), 4u);
    for (size_t k : {0u, 2u, 5u})
        for (uint16_t v : dict_.chineseIndexes[k]) EXPECT_LE(v, nc);

    writeBoth();
    ASSERT_EQ(init(), 1);
    // A word expands to its characters; index 0 is skipped everywhere.
    std::vector<uint16_t> withZero = {0, chongqing[0], 0};
    std::vector<uint16_t> chars(16, 0xEEEE);
    const int32_t n = poil_dict_ConvChnWord2CharIndex(withZero.data(), 3, chars.data(), 16);
    ASSERT_EQ(n, 4);
    chars.resize(4);
    EXPECT_EQ(run(poil_dict_GetChnCurTextByIndex, chars), u16("重庆火锅"));
    EXPECT_EQ(run(poil_dict_GetChnCurTextByIndex, withZero), u16("重庆火锅"));
    // Read character by character, 重 takes its first reading.
    EXPECT_EQ(run(poil_dict_GetChnPinyinByIndex, chars), ascii("ZHONGQINGHUOGUO"));
}

TEST_F(PoilDictTest, EnglishNamesReadBackWithTheirCapitals)
{
    writeBoth();
    ASSERT_EQ(init(POIL_LANG_ENGLISH), 1);
    ASSERT_EQ(dict_.englishIndexes.size(), std::size(kEnglishRead));
    for (size_t k = 0; k < std::size(kEnglishRead); ++k)
        EXPECT_EQ(run(poil_dict_GetEngTextByIndex, dict_.englishIndexes[k]), ascii(kEnglishRead[k]));
    // Words are stored without the capital the reader gives them back.
    EXPECT_NE(std::find(dict_.otherWords.begin(), dict_.otherWords.end(), "park"), dict_.otherWords.end());
    EXPECT_EQ(dict_.upperWords, (std::vector<std::string>{"KFC"}));

    // Each unit's source is the index it came from: Park (East).
    const std::vector<uint16_t> &park = dict_.englishIndexes[0];
    ASSERT_EQ(park.size(), 5u);  // park, " ", "(", east, ")"
    std::vector<GCHAR> text(32);
    std::vector<uint16_t> sources(32, 0xEEEE);
    ASSERT_EQ(poil_dict_GetEnTextAndIdxByIdx(park.data(), 5, text.data(), sources.data(), 32), 11);
    const std::vector<uint16_t> expected = {park[0], park[0], park[0], park[0], park[1], park[2],
                                            park[3], park[3], park[3], park[3], park[4]};
    EXPECT_EQ(std::vector<uint16_t>(sources.begin(), sources.begin() + 11), expected);
    // English index 0 is the first single character; the capacity cuts a word.
    EXPECT_EQ(run(poil_dict_GetEngTextByIndex, {0}), std::u16string(1, static_cast<char16_t>(dict_.singles[0])));
    EXPECT_EQ(run(poil_dict_GetEngTextByIndex, dict_.englishIndexes[2], 10), ascii("Beijing Ra"));
}

TEST_F(PoilDictTest, TextToIndexesAndBack)
{
    writeBoth();
    ASSERT_EQ(init(), 1);
    const std::u16string name = u16("北京大学");
    std::vector<uint16_t> idx(8, 0xEEEE);
    ASSERT_EQ(poil_dict_ConvChnText2CharIndex(reinterpret_cast<const GCHAR *>(name.data()), 4, idx.data(), 8), 4);
    idx.resize(4);
    EXPECT_EQ(idx, dict_.chineseIndexes[0]);
    EXPECT_EQ(poil_dict_GetChnCharIndex(u'京'), idx[1]);
    // Capacity bounds the conversion; a character not in the table ends it with 0.
    std::vector<uint16_t> two(3, 0xEEEE);
    EXPECT_EQ(poil_dict_ConvChnText2CharIndex(reinterpret_cast<const GCHAR *>(name.data()), 4, two.data(), 2), 2);
    EXPECT_EQ(two[2], 0xEEEE);
    // Every character GBK holds is in the table, in GBK's order after ASCII
    // (猫 is C3A8), whether a name holds it or not; Hangul is not.
    EXPECT_EQ(poil_dict_GetChnCharIndex(u'猫'), navi::mapdb::baseChineseIndex(u'猫'));
    EXPECT_LT(poil_dict_GetChnCharIndex(u'啊'), poil_dict_GetChnCharIndex(u'猫'));  // B0A1 before C3A8
    EXPECT_EQ(poil_dict_GetChnCharIndex(u'A'), 'A');
    const std::u16string absent = u"北\uD55C";
    std::vector<uint16_t> out(4, 0xEEEE);
    EXPECT_EQ(poil_dict_ConvChnText2CharIndex(reinterpret_cast<const GCHAR *>(absent.data()), 2, out.data(), 4), 0);
    EXPECT_EQ(out[1], 0);
    EXPECT_EQ(poil_dict_GetChnCharIndex(u'\uD55C'), 0);

    // English single characters: every 8-bit code, index = code.
    const std::u16string route = ascii("Route 66");
    std::vector<uint16_t> eng(8, 0xEEEE);
    ASSERT_EQ(poil_dict_ConvEngText2CharIndex(reinterpret_cast<const GCHAR *>(route.data()), 8, eng.data(), 8), 8);
    EXPECT_EQ(eng, std::vector<uint16_t>(route.begin(), route.end()));
    EXPECT_EQ(poil_dict_GetEngCharIndex(u'\u00E9'), 0xE9);
    EXPECT_EQ(poil_dict_GetEngCharIndex(u'\u20AC'), -1);
    const std::u16string euro = u"5\u20AC";
    EXPECT_EQ(poil_dict_ConvEngText2CharIndex(reinterpret_cast<const GCHAR *>(euro.data()), 2, eng.data(), 8), 0);
}

// The 2D map holds the dictionaries for its name files apart from the
// library's starts: whichever holds them last frees them, and the library's
// start sets its language on dictionaries the map loaded.
TEST_F(PoilDictTest, TheMapAndTheLibraryHoldTheDictionariesApart)
{
    writeBoth();
    tagPOILINITPARAM map{};
    std::copy(root_.begin(), root_.end(), map.szRootPath);
    EXPECT_EQ(poil_dict_Hold(&map, 3), 0) << "not a holder";
    poil_dict_UnInit();  // letting go of a hold nobody has changes nothing
    ASSERT_EQ(poil_dict_Hold(&map, POIL_DICT_HOLDER_MAP), 1);
    const std::vector<uint16_t> &name = dict_.chineseIndexes[1];  // 重庆火锅
    const std::u16string simplified = u16("重庆火锅");
    const std::u16string traditional = viaIcu("Hans-Hant", simplified);
    // The map's names in its three languages: simplified, English (the
    // English dictionary), traditional (the other script).
    EXPECT_EQ(run([](const uint16_t *i, int32_t n, GCHAR *o, int32_t c) { return poil_GetTextByIndex(0, i, n, o, c); },
                  name),
              simplified);
    EXPECT_EQ(run([](const uint16_t *i, int32_t n, GCHAR *o, int32_t c) { return poil_GetTextByIndex(2, i, n, o, c); },
                  name),
              traditional);
    EXPECT_EQ(run([](const uint16_t *i, int32_t n, GCHAR *o, int32_t c) { return poil_GetTextByIndex(1, i, n, o, c); },
                  dict_.englishIndexes[1]),
              u"KFC");

    ASSERT_EQ(init(POIL_LANG_TRADITIONAL), 1) << "the library's start finds them loaded";
    EXPECT_EQ(poil_dict_GetLanguage(), POIL_LANG_TRADITIONAL);
    EXPECT_EQ(run(poil_dict_GetChnCurTextByIndex, name), traditional);
    poil_dict_UnInit();
    ASSERT_NE(g_pstPoilDict, nullptr) << "the map still holds them";
    EXPECT_EQ(run([](const uint16_t *i, int32_t n, GCHAR *o, int32_t c) { return poil_GetTextByIndex(0, i, n, o, c); },
                  name),
              simplified);
    poil_dict_Release(POIL_DICT_HOLDER_MAP);
    EXPECT_EQ(g_pstPoilDict, nullptr);
    EXPECT_EQ(poil_GetTextByIndex(0, name.data(), static_cast<int32_t>(name.size()), nullptr, 0), 0);

    // And the other way round: the library first, the map after it.
    ASSERT_EQ(init(), 1);
    ASSERT_EQ(poil_dict_Hold(&map, POIL_DICT_HOLDER_MAP), 1);
    poil_dict_Release(POIL_DICT_HOLDER_MAP);
    EXPECT_NE(g_pstPoilDict, nullptr) << "the library still holds them";
    poil_dict_UnInit();
    EXPECT_EQ(g_pstPoilDict, nullptr);
}

// A character that stands in the table as an entry of its own and as the
// other script's form of another entry (the table holds every character of
// GBK, both scripts' among them) converts through the entry that converts.
TEST_F(PoilDictTest, EachScriptConvertsToTheOtherThroughTheConvertingEntry)
{
    writeBoth();
    ASSERT_EQ(init(), 1);
    const std::u16string simplified = u16("重庆火锅绿地广场");
    const std::u16string traditional = viaIcu("Hans-Hant", simplified);
    for (char16_t c : traditional)
        if (navi::mapdb::baseChineseIndex(c) == 0) GTEST_SKIP() << "the case needs the traditional forms in GBK";
    std::vector<GCHAR> out(simplified.size());
    const auto n = static_cast<int32_t>(simplified.size());
    poil_dict_ConvChnTrad2Sim(reinterpret_cast<const GCHAR *>(traditional.data()), n, out.data(), n);
    EXPECT_EQ(std::u16string(out.begin(), out.end()), simplified);
    poil_dict_ConvChnSim2Trad(reinterpret_cast<const GCHAR *>(simplified.data()), n, out.data(), n);
    EXPECT_EQ(std::u16string(out.begin(), out.end()), traditional);
}

TEST_F(PoilDictTest, ScriptsFollowTheLanguage)
{
    writeBoth();
    ASSERT_EQ(init(POIL_LANG_TRADITIONAL), 1);
    const std::u16string simplified = u16("重庆火锅绿地广场");
    const std::u16string traditional = viaIcu("Hans-Hant", simplified);
    ASSERT_NE(traditional, simplified);
    const std::vector<uint16_t> &idx = dict_.chineseIndexes[1];
    EXPECT_EQ(run(poil_dict_GetChnCurTextByIndex, idx), traditional.substr(0, 4));
    EXPECT_EQ(run(poil_dict_GetChnSecTextByIndex, idx), simplified.substr(0, 4));

    // Conversions, in place too; what changed is counted by hand from ICU's forms.
    int32_t differing = 0;
    for (size_t i = 0; i < simplified.size(); ++i) differing += simplified[i] != traditional[i];
    std::vector<GCHAR> buf(simplified.begin(), simplified.end());
    const auto n = static_cast<int32_t>(buf.size());
    EXPECT_EQ(poil_dict_ConvChnSim2Trad(buf.data(), n, buf.data(), n), differing);
    EXPECT_EQ(std::u16string(buf.begin(), buf.end()), traditional);
    EXPECT_EQ(poil_dict_ConvChnTrad2Sim(buf.data(), n, buf.data(), n), differing);
    EXPECT_EQ(std::u16string(buf.begin(), buf.end()), simplified);
    // Characters absent from the tables: an unchanged copy and 0.
    const std::u16string absent = u16("猫狗");
    std::vector<GCHAR> copy(4, 0xFFFF);
    EXPECT_EQ(poil_dict_ConvChnSim2Trad(reinterpret_cast<const GCHAR *>(absent.data()), 2, copy.data(), 4), 0);
    EXPECT_EQ(std::u16string(copy.begin(), copy.begin() + 2), absent);
    EXPECT_EQ(copy[2], 0xFFFF);

    // 2 -> 1 -> 0: table A holds the simplified script again.
    EXPECT_EQ(poil_dict_SetLanguage(POIL_LANG_ENGLISH), 1);
    EXPECT_EQ(poil_dict_GetLanguage(), POIL_LANG_ENGLISH);
    EXPECT_EQ(run(poil_dict_GetChnCurTextByIndex, idx), simplified.substr(0, 4));
    EXPECT_EQ(poil_dict_SetLanguage(POIL_LANG_SIMPLIFIED), 1);
    EXPECT_EQ(run(poil_dict_GetChnCurTextByIndex, idx), simplified.substr(0, 4));
    EXPECT_EQ(poil_dict_SetLanguage(POIL_LANG_TRADITIONAL), 1);
    EXPECT_EQ(run(poil_dict_GetChnCurTextByIndex, idx), traditional.substr(0, 4));
    EXPECT_EQ(poil_dict_SetLanguage(3), 0);
    EXPECT_EQ(poil_dict_GetLanguage(), POIL_LANG_TRADITIONAL);
}

TEST_F(PoilDictTest, OneFileServesItsOwnHalf)
{
    writeEng(pb::encodeEngDictionary(dict_));
    ASSERT_EQ(init(POIL_LANG_ENGLISH), 1);
    EXPECT_EQ(run(poil_dict_GetEngTextByIndex, dict_.englishIndexes[1]), ascii("KFC"));
    EXPECT_EQ(run(poil_dict_GetChnCurTextByIndex, dict_.chineseIndexes[0]), u"");
    EXPECT_EQ(poil_dict_SetLanguage(POIL_LANG_SIMPLIFIED), 0);
    const std::u16string name = u16("北京");
    std::vector<GCHAR> copy(2);
    EXPECT_EQ(poil_dict_ConvChnSim2Trad(reinterpret_cast<const GCHAR *>(name.data()), 2, copy.data(), 2), 0);
    EXPECT_EQ(std::u16string(copy.begin(), copy.end()), name);
    poil_dict_UnInit();
    EXPECT_EQ(poil_dict_GetLanguage(), -1);
    EXPECT_EQ(init(), 1) << "English alone still starts";
    poil_dict_UnInit();
    fs::remove_all(root_ + "overall");
    EXPECT_EQ(init(), 0) << "no file, no start";
    EXPECT_EQ(g_pPoilDictSeqMem, nullptr);
}

TEST_F(PoilDictTest, TheArenaIsSizedExactly)
{
    writeBoth();
    ASSERT_EQ(init(), 1);
    EXPECT_EQ(g_stPoilDictSeqAtor.free, 0u);
    tagPOILDICTCOUNTS chn{};
    tagPOILDICTCOUNTS eng{};
    const pb::Bytes c = pb::encodeChnDictionary(dict_);
    const pb::Bytes e = pb::encodeEngDictionary(dict_);
    ASSERT_EQ(poil_dictfile_ChnCounts(c.data(), static_cast<int64_t>(c.size()), &chn, nullptr), 1);
    ASSERT_EQ(poil_dictfile_EngCounts(e.data(), static_cast<int64_t>(e.size()), &eng, nullptr), 1);
    EXPECT_EQ(g_stPoilDictSeqAtor.total, poil_dict_mem_ArenaSize(&chn, &eng));
    EXPECT_EQ(chn.lCount0, static_cast<int32_t>(dict_.simplified.size()));
    EXPECT_EQ(eng.lCount1, static_cast<int32_t>(dict_.upperWords.size()));
}

TEST_F(PoilDictTest, DamagedFilesAreRefusedOrTheirBadEntriesAtLookup)
{
    using D = pb::DictDamage;
    struct Case {
        D damage;
        bool loads;  // a whole file whose entries name things outside the tables
    };
    for (const Case &c : std::vector<Case>{{D::CharCountPastEnd, false},
                                           {D::CharCountNegative, false},
                                           {D::SyllableCountPastEnd, false},
                                           {D::WordCountPastEnd, false},
                                           {D::WordCountNegative, false},
                                           {D::WordTooLong, false},
                                           {D::WordOddLength, false},
                                           {D::SyllableTooLong, false},
                                           {D::WordCharOutside, true},
                                           {D::WordSyllableOutside, true},
                                           {D::CharSyllableOutside, true},
                                           {D::SingleCountPastEnd, false},
                                           {D::UpperCountPastEnd, false},
                                           {D::OtherCountPastEnd, false},
                                           {D::EngCountNegative, false},
                                           {D::EngWordLengthNegative, false},
                                           {D::EngWordPastEnd, false}}) {
        SCOPED_TRACE(static_cast<int>(c.damage));
        poil_dict_UnInit();
        const bool chinese = pb::isChineseDamage(c.damage);
        writeBoth();
        if (chinese) writeChn(pb::damagedDictionary(dict_, c.damage));
        else writeEng(pb::damagedDictionary(dict_, c.damage));
        ASSERT_EQ(init(), 1) << "the other half still loads";
        EXPECT_EQ(g_pstPoilDict->lChnLoaded == 1, !chinese || c.loads);
        EXPECT_EQ(g_pstPoilDict->lEngLoaded == 1, chinese || c.loads);
        if (!c.loads) {
            EXPECT_EQ(run(chinese ? poil_dict_GetChnCurTextByIndex : poil_dict_GetEngTextByIndex,
                          chinese ? dict_.chineseIndexes[0] : dict_.englishIndexes[0]),
                      u"");
            continue;
        }
        // The list that reaches the bad entry gives nothing; the others still read.
        const std::vector<uint16_t> word = dict_.chineseIndexes[1];
        const std::vector<uint16_t> first = {1};
        const std::vector<uint16_t> &bad = c.damage == D::CharSyllableOutside ? first : word;
        EXPECT_EQ(run(poil_dict_GetChnPinyinByIndex, bad), u"");
        EXPECT_EQ(run(poil_dict_GetChnFstPyinByIndex, bad), u"");
        // A bad syllable number does not matter to the text; a bad character does.
        const bool badChar = c.damage == D::WordCharOutside;
        EXPECT_EQ(run(poil_dict_GetChnCurTextByIndex, bad),
                  badChar ? u"" : (bad == first ? u"\x01" : u16("重庆火锅")));
        std::vector<uint16_t> out(8);
        EXPECT_EQ(poil_dict_ConvChnWord2CharIndex(bad.data(), static_cast<int32_t>(bad.size()), out.data(), 8),
                  badChar ? 0 : static_cast<int32_t>(bad == first ? 1 : 4));
        EXPECT_EQ(run(poil_dict_GetChnCurTextByIndex, dict_.chineseIndexes[0]), u16("北京大学"));
    }
    // Indexes past the tables.
    poil_dict_UnInit();
    writeBoth();
    ASSERT_EQ(init(), 1);
    const auto nc = static_cast<uint16_t>(dict_.simplified.size());
    const auto words = static_cast<uint16_t>(dict_.words.size());
    const auto engEntries =
        static_cast<uint16_t>(dict_.singles.size() + dict_.upperWords.size() + dict_.otherWords.size());
    EXPECT_EQ(run(poil_dict_GetChnCurTextByIndex, {1, static_cast<uint16_t>(nc + words + 1)}), u"");
    EXPECT_EQ(run(poil_dict_GetChnFPYWithNumByIdx, {0xFFFF}), u"");
    EXPECT_EQ(run(poil_dict_GetEngTextByIndex, {0, engEntries}), u"");
}

TEST(PoilDictFile, EveryCutOfAFileIsRefused)
{
    pb::Dictionaries d;
    std::string error;
    ASSERT_TRUE(pb::buildDictionaries(fixture(), &d, &error)) << error;
    for (bool chinese : {true, false}) {
        const pb::Bytes whole = chinese ? pb::encodeChnDictionary(d) : pb::encodeEngDictionary(d);
        const auto counts = chinese ? poil_dictfile_ChnCounts : poil_dictfile_EngCounts;
        tagPOILDICTCOUNTS n{};
        ASSERT_EQ(counts(whole.data(), static_cast<int64_t>(whole.size()), &n, nullptr), 1);
        // Every length, but inside the Chinese character tables (three
        // tables of NC fixed-size entries, some 140 KB: a cut anywhere there
        // is one case for the walk, which needs 6 NC bytes) only every 997th.
        const size_t tablesEnd = chinese ? POILDICT_TABLES_AT + 6 * d.simplified.size() : 0;
        for (size_t len = 0; len < whole.size(); ++len) {
            if (len > POILDICT_TABLES_AT + 16 && len + 16 < tablesEnd && len % 997 != 0) continue;
            // A copy of exactly len bytes, so a read past it is caught.
            std::vector<uint8_t> cut(whole.begin(), whole.begin() + static_cast<long>(len));
            const char *reason = nullptr;
            EXPECT_EQ(counts(cut.data(), static_cast<int64_t>(len), &n, &reason), 0) << len;
            EXPECT_NE(reason, nullptr);
        }
    }
}

TEST(PoilDictFile, FilesWithoutEntriesNeedNoTables)
{
    const pb::Dictionaries d;
    const pb::Bytes chn = pb::encodeChnDictionary(d);
    const pb::Bytes eng = pb::encodeEngDictionary(d);
    ASSERT_EQ(chn.size(), 128u);
    tagPOILDICTCOUNTS n{};
    ASSERT_EQ(poil_dictfile_ChnCounts(chn.data(), 128, &n, nullptr), 1);
    tagPOILDICTSYLLABLE none{};
    none.ucLength = 9;
    EXPECT_EQ(poil_dictfile_ReadChn(chn.data(), 128, &n, nullptr, nullptr, nullptr, nullptr, &none), 1);
    EXPECT_EQ(none.ucLength, 0) << "record 0 cleared";
    ASSERT_EQ(poil_dictfile_EngCounts(eng.data(), 128, &n, nullptr), 1);
    EXPECT_EQ(poil_dictfile_ReadEng(eng.data(), 128, &n, nullptr, nullptr), 1);
    // Counts of another file do not fill these tables.
    tagPOILDICTCOUNTS other = n;
    other.lCount0 = 1;
    uint8_t single = 0;
    EXPECT_EQ(poil_dictfile_ReadEng(eng.data(), 128, &other, &single, nullptr), 0);
}

TEST(PoilDictWriter, RefusesNamesItCannotStore)
{
    struct Case {
        const char *what;
        pb::DictionarySource source;
    };
    const std::vector<Case> cases = {
        {"reading shorter than the name", {{{"北京", "bei"}}, {}}},
        {"reading with a non-letter", {{{"北京", "bei j1ng"}}, {}}},
        {"Chinese text not UTF-8", {{{"\xE5\x8C", ""}}, {}}},
        {"character beyond 16 bits", {{{"\xF0\xA0\x80\x80", ""}}, {}}},
        {"English character beyond Latin-1", {{}, {"Caf\xC4\x93"}}},
        {"English control character", {{}, {"Main\tRoad"}}},
        {"English word over 127 letters", {{}, {std::string(128, 'a')}}},
    };
    for (const Case &c : cases) {
        pb::Dictionaries d;
        std::string error;
        EXPECT_FALSE(pb::buildDictionaries(c.source, &d, &error)) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
    }
}

}  // namespace
