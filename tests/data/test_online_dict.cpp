// The online name dictionary over dicchn.dat and diceng.dat written by
// tools/mapdb: Chinese characters and words in both character sets, the
// language switch, English words with their capitals, a dictionary with only
// one of its files, and index lists or files that point outside the tables.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Engine/data/netpoil_dict.h"
#include "tools/mapdb/mapdb_bytes.h"
#include "tools/mapdb/mapdb_online.h"

namespace navi::test {
namespace {

namespace fs = std::filesystem;
using mapdb::ChnDictionary;
using mapdb::EngDictionary;

ChnDictionary chinese()
{
    ChnDictionary d;
    d.simplified = u"北京路东";
    d.traditional = u"北京路東";
    d.pinyinOfChar = {1, 2, 3, 4};
    d.words = {{{1, 2}, {1, 2}}, {{3, 4}, {3, 0}}};  // 北京, 路东
    d.pinyins = {"BEI", "JING", "LU", "DONG"};
    return d;
}

EngDictionary english()
{
    EngDictionary d;
    d.letters = " abcdefghijklmnopqrstuvwxyz()";
    d.letterWords = {"RD"};
    d.words = {"main", "street", "anaveryveryverylongword"};
    return d;
}

class OnlineDictTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/navi-online-dict-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root_ = std::string(pattern) + "/";
    }
    void TearDown() override
    {
        netpoil_dict_UnInit();
        fs::remove_all(root_);
    }
    void write(const std::string &relative, const std::vector<uint8_t> &bytes)
    {
        ASSERT_TRUE(mapdb::writeFile(root_ + relative, bytes));
    }
    void writeBoth()
    {
        write("overall/chn/dicchn.dat", mapdb::chnDictionaryFile(chinese()));
        write("overall/eng/diceng.dat", mapdb::engDictionaryFile(english()));
    }
    int32_t init(int32_t language = 0)
    {
        tagDBLOADINFO load{};
        std::copy(root_.begin(), root_.end(), load.szPath);
        load.alParam[0] = language;
        return netpoil_dict_Init(&load);
    }
    static std::u16string text(int32_t kind, const std::vector<uint16_t> &indexes, int32_t capacity = 64)
    {
        std::vector<GCHAR> out(static_cast<std::size_t>(capacity), 0xFFFF);
        const int32_t n = netpoil_dict_GetTextByIndex(kind, indexes.data(), static_cast<int32_t>(indexes.size()),
                                                      out.data(), capacity);
        EXPECT_EQ(out[static_cast<std::size_t>(n)], 0) << "terminated";
        return std::u16string(out.begin(), out.begin() + n);
    }
    std::string root_;
};

TEST_F(OnlineDictTest, ChineseCharactersAndWordsInBothSets)
{
    writeBoth();
    ASSERT_EQ(init(), 1);
    // 0 is skipped; 1..L are characters; L+1.. are words.
    EXPECT_EQ(text(0, {0, 3, 4}), u"路东");
    EXPECT_EQ(text(0, {5, 6}), u"北京路东");
    EXPECT_EQ(text(2, {5, 6}), u"北京路東") << "the other set";
    EXPECT_EQ(text(0, {5, 6}, 3), u"北京") << "cut to the room left";
    // Traditional names: the sets change places, and back.
    ASSERT_EQ(netpoil_dict_SetLanguage(NETDICT_LANG_TRADITIONAL), 1);
    EXPECT_EQ(text(0, {4}), u"東");
    ASSERT_EQ(netpoil_dict_SetLanguage(NETDICT_LANG_SIMPLIFIED), 1);
    EXPECT_EQ(text(0, {4}), u"东");
    // Loaded for traditional names from the start.
    ASSERT_EQ(init(NETDICT_LANG_TRADITIONAL), 1);
    EXPECT_EQ(text(0, {4}), u"東");
}

TEST_F(OnlineDictTest, EnglishWordsStartWithACapital)
{
    writeBoth();
    ASSERT_EQ(init(), 1);
    const uint16_t letters = static_cast<uint16_t>(english().letters.size());
    const uint16_t main = letters + 1;
    const uint16_t street = letters + 2;
    EXPECT_EQ(text(1, {main, 0, street}), u"Main Street");
    EXPECT_EQ(text(1, {27, street, 28}), u"(Street)");
    EXPECT_EQ(text(1, {letters}), u"RD") << "the letter words come first";
    EXPECT_EQ(text(1, {static_cast<uint16_t>(letters + 3)}), u"Anaveryveryverylo") << "17 letters kept";
}

TEST_F(OnlineDictTest, OneFileIsEnoughForItsLanguage)
{
    write("overall/eng/diceng.dat", mapdb::engDictionaryFile(english()));
    ASSERT_EQ(init(), 1);
    EXPECT_EQ(text(1, {1}), u"a");
    EXPECT_EQ(text(0, {1}), u"");
    EXPECT_EQ(netpoil_dict_SetLanguage(NETDICT_LANG_SIMPLIFIED), 0);
    fs::remove_all(root_ + "overall");
    EXPECT_EQ(init(), 0) << "no file at all";
    EXPECT_EQ(text(1, {1}), u"") << "the earlier tables are gone";
}

TEST_F(OnlineDictTest, IndexesOutsideTheTablesDecodeToNothing)
{
    ChnDictionary d = chinese();
    d.words.push_back({{2, 9}, {0, 0}});  // word 3 names character 9 of 4
    write("overall/chn/dicchn.dat", mapdb::chnDictionaryFile(d));
    write("overall/eng/diceng.dat", mapdb::engDictionaryFile(english()));
    ASSERT_EQ(init(), 1);
    const uint16_t englishEntries = static_cast<uint16_t>(english().letters.size() + 1 + english().words.size());
    struct Case {
        const char *name;
        int32_t kind;
        std::vector<uint16_t> indexes;
    };
    for (const Case &c : std::vector<Case>{{"word past the table", 0, {1, 8}},
                                           {"word naming a character past the table", 0, {1, 7}},
                                           {"English entry past the table", 1, {1, englishEntries}},
                                           {"largest index", 2, {0xFFFF}}}) {
        EXPECT_EQ(text(c.kind, c.indexes), u"") << c.name;
    }
}

TEST_F(OnlineDictTest, FilesWhoseRecordsRunPastTheirEndAreNotLoaded)
{
    struct Case {
        const char *name;
        std::vector<uint8_t> chn;
    };
    const auto patched = [](std::size_t at, uint8_t value) {
        std::vector<uint8_t> b = mapdb::chnDictionaryFile(chinese());
        b[at] = value;
        return b;
    };
    const std::vector<uint8_t> whole = mapdb::chnDictionaryFile(chinese());
    const std::size_t firstWord = 128 + 6 * 4;
    for (const Case &c : std::vector<Case>{
             {"character count past the end", patched(112, 0x7F)},
             {"negative character count", patched(113, 0x80)},
             {"word count past the end", patched(118, 0x7F)},
             {"word longer than six characters", patched(firstWord, 14)},
             {"word of an odd byte count", patched(firstWord, 3)},
             {"cut in the pinyin table", std::vector<uint8_t>(whole.begin(), whole.end() - 2)},
             {"shorter than its head", std::vector<uint8_t>(whole.begin(), whole.begin() + 120)}}) {
        SCOPED_TRACE(c.name);
        write("overall/chn/dicchn.dat", c.chn);
        EXPECT_EQ(init(), 0);
        EXPECT_EQ(text(0, {1}), u"");
    }
}

}  // namespace
}  // namespace navi::test
