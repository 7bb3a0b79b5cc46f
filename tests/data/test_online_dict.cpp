// The online name dictionary over dicchn.dat and diceng.dat written by
// tools/mapdb: Chinese characters and words in both character sets, the
// language switch, English words with their capitals, a dictionary with only
// one of its files, and index lists or files that point outside the tables;
// the text operations (pinyin, first letters, index conversions, the
// Simplified/Traditional conversion, English letters and their sources) with
// their output limits.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <string_view>
#include <utility>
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

// Characters, words and pinyin are all numbered from 1. Each word pairs its character numbers with
// a reading per character, and reading 0 means the word sets none. With four characters, the two
// words get the indexes 5 and 6 in a name's index list.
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

// The position of a letter in the string is its index: the space is 0, a to z are 1 to 26, and the
// parentheses are 27 and 28. The letter word RD follows at 29 and the plain words start at 30, so
// reordering anything here changes the numbers the tests use.
EngDictionary english()
{
    EngDictionary d;
    d.letters = " abcdefghijklmnopqrstuvwxyz()";
    d.letterWords = {"RD"};
    d.words = {"main", "street", "anaveryveryverylongword"};
    return d;
}

// The netpoil_dict functions take no handle, so the loaded tables are shared by the whole process.
// Each test therefore gets its own temporary root and unloads the dictionary at the end, or its
// tables would still answer in the next test.
class OnlineDictTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp replaces the X characters in place, so this must be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/navi-online-dict-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        // The trailing slash matters because relative paths are appended to the root directly.
        root_ = std::string(pattern) + "/";
    }
    void TearDown() override
    {
        netpoil_dict_UnInit();
        fs::remove_all(root_);
    }
    void write(const std::string &relative, const std::vector<uint8_t> &bytes)
    {
        // Only the root itself exists beforehand, so the tests rely on writeFile to create the
        // overall/chn and overall/eng folders.
        ASSERT_TRUE(mapdb::writeFile(root_ + relative, bytes));
    }
    // Only the Chinese dictionary can be replaced; the English one is the same in every test that
    // calls this.
    void writeBoth(const ChnDictionary &chn = chinese())
    {
        write("overall/chn/dicchn.dat", mapdb::chnDictionaryFile(chn));
        write("overall/eng/diceng.dat", mapdb::engDictionaryFile(english()));
    }
    // The entries of the English dictionary: an index of this many is past
    // its table.
    static uint16_t englishEntries()
    {
        // The 1 is the single letter word RD: 29 letters + 1 + 3 words = 33. Valid indexes run
        // from 0 to 32, so 33 is the first one outside. Adding a letter word to english() means
        // changing this sum.
        return static_cast<uint16_t>(english().letters.size() + 1 + english().words.size());
    }
    // Returns 1 when at least one of the two files loads and 0 when neither does. Calling it again
    // replaces what was loaded before, which several tests depend on.
    int32_t init(int32_t language = 0)
    {
        // The copy below writes no terminator; the zeroed structure supplies it after the path.
        tagDBLOADINFO load{};
        std::copy(root_.begin(), root_.end(), load.szPath);
        load.alParam[0] = language;
        return netpoil_dict_Init(&load);
    }
    // Kind 0 reads the current Chinese set, 1 the English table and 2 the other Chinese set. The
    // capacity includes the terminator, so a capacity of 3 yields at most two characters.
    static std::u16string text(int32_t kind, const std::vector<uint16_t> &indexes, int32_t capacity = 64)
    {
        // Filling with a value other than 0 makes a missing terminator show up in the check below.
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
    // Index 5 is word 1 (characters 1 and 2) and index 6 is word 2 (characters 3 and 4), which
    // together spell all four characters.
    EXPECT_EQ(text(0, {5, 6}), u"北京路东");
    EXPECT_EQ(text(2, {5, 6}), u"北京路東") << "the other set";
    EXPECT_EQ(text(0, {5, 6}, 3), u"北京") << "cut to the room left";
    // Traditional names: the sets change places, and back.
    ASSERT_EQ(netpoil_dict_SetLanguage(NETDICT_LANG_TRADITIONAL), 1);
    // Kind 0 follows the language, so the same index 4 now gives the Traditional form without the
    // file being loaded again.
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
    // The count of letters, 29, is also the index of the first entry after them, RD. That makes
    // main 30 and street 31.
    const uint16_t letters = static_cast<uint16_t>(english().letters.size());
    const uint16_t main = letters + 1;
    const uint16_t street = letters + 2;
    // Words are stored in lower case and the reader raises the first letter. Unlike in the Chinese
    // lists, where 0 is skipped, index 0 here is the space between the words.
    EXPECT_EQ(text(1, {main, 0, street}), u"Main Street");
    EXPECT_EQ(text(1, {27, street, 28}), u"(Street)");
    EXPECT_EQ(text(1, {letters}), u"RD") << "the letter words come first";
    EXPECT_EQ(text(1, {static_cast<uint16_t>(letters + 3)}), u"Anaveryveryverylo") << "17 letters kept";
}

TEST_F(OnlineDictTest, OneFileIsEnoughForItsLanguage)
{
    write("overall/eng/diceng.dat", mapdb::engDictionaryFile(english()));
    // A missing Chinese file does not fail the load, even though the language asked for is a
    // Chinese one.
    ASSERT_EQ(init(), 1);
    EXPECT_EQ(text(1, {1}), u"a");
    EXPECT_EQ(text(0, {1}), u"");
    // Switching the set needs the Chinese table, so it reports 0 while only the English file is
    // loaded.
    EXPECT_EQ(netpoil_dict_SetLanguage(NETDICT_LANG_SIMPLIFIED), 0);
    fs::remove_all(root_ + "overall");
    EXPECT_EQ(init(), 0) << "no file at all";
    EXPECT_EQ(text(1, {1}), u"") << "the earlier tables are gone";
}

TEST_F(OnlineDictTest, IndexesOutsideTheTablesDecodeToNothing)
{
    ChnDictionary d = chinese();
    // With four characters, the third word has index 7 and the first index past the table is 8.
    d.words.push_back({{2, 9}, {0, 0}});  // word 3 names character 9 of 4
    writeBoth(d);
    ASSERT_EQ(init(), 1);
    struct Case {
        const char *name;
        int32_t kind;
        std::vector<uint16_t> indexes;
    };
    // Three of the lists hold a bad index, and where a valid index 1 comes first its character
    // must not appear either: one bad index empties the whole text instead of leaving the part
    // decoded so far.
    for (const Case &c : std::vector<Case>{{"word past the table", 0, {1, 8}},
                                           {"word naming a character past the table", 0, {1, 7}},
                                           {"English entry past the table", 1, {1, englishEntries()}},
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
    // Each call builds a fresh file and changes one byte, so a case fails for that byte alone. At
    // 112, 0x7F turns the count of 4 characters into 127, far more than the file holds; at 113,
    // 0x80 sets the top bit of the same two-byte count and makes it negative.
    const auto patched = [](std::size_t at, uint8_t value) {
        std::vector<uint8_t> b = mapdb::chnDictionaryFile(chinese());
        b[at] = value;
        return b;
    };
    const std::vector<uint8_t> whole = mapdb::chnDictionaryFile(chinese());
    // The head takes 128 bytes and the four character records 6 bytes each, so the first word
    // record starts at 152. Its first byte is the length in bytes at two per character: 14 would
    // be seven characters, and 3 would end in the middle of one.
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
        // No English file is written here, because it would load by itself and init would return 1
        // whatever happened to the Chinese one.
        write("overall/chn/dicchn.dat", c.chn);
        EXPECT_EQ(init(), 0);
        EXPECT_EQ(text(0, {1}), u"");
    }
}


// A dictionary for the text operations: a digit without pinyin, and a
// character (长) whose word reads it differently (ZHANG, not CHANG).
ChnDictionary readings()
{
    // The digit has reading 0, which means none. Character 6 reads as pinyin 5 (CHANG) by itself,
    // while word 9 gives it pinyin 6 (ZHANG). Word 8 leaves its second reading at 0, so character
    // 4's own reading, DONG, is used there.
    ChnDictionary d;
    d.simplified = u"北京路东1长";
    d.traditional = u"北京路東1長";
    d.pinyinOfChar = {1, 2, 3, 4, 0, 5};
    d.words = {{{1, 2}, {1, 2}}, {{3, 4}, {3, 0}}, {{6, 3}, {6, 3}}};  // 北京 7, 路东 8, 长路 9
    d.pinyins = {"BEI", "JING", "LU", "DONG", "CHANG", "ZHANG"};
    return d;
}

using TextOp = int32_t (*)(const uint16_t *, int32_t, GCHAR *, int32_t);

// Stops at the terminator, so it must only be given buffers that a text operation has ended with
// 0.
std::u16string textOf(const GCHAR *s)
{
    std::u16string out;
    for (; *s != 0; ++s) {
        out.push_back(static_cast<char16_t>(*s));
    }
    return out;
}

// Runs one operation and checks what they share: the count returned leaves out the terminator,
// stays below the capacity, and is the position of the terminator.
std::u16string run(TextOp op, const std::vector<uint16_t> &indexes, int32_t capacity = 64)
{
    std::vector<GCHAR> out(static_cast<std::size_t>(capacity), 0xFFFF);
    const int32_t n = op(indexes.data(), static_cast<int32_t>(indexes.size()), out.data(), capacity);
    EXPECT_GE(n, 0);
    EXPECT_LT(n, capacity);
    EXPECT_EQ(out[static_cast<std::size_t>(n)], 0) << "terminated";
    return std::u16string(out.begin(), out.begin() + n);
}

// Index lists have no terminator, so the count may equal the capacity. The two converters treat an
// unknown character differently: the Chinese one stores 0 in its place, the English one gives up
// the whole list.
std::vector<uint16_t> indexesOf(std::u16string_view text, bool english, int32_t capacity = 16)
{
    std::vector<uint16_t> out(static_cast<std::size_t>(capacity), 0xEEEE);
    const auto convert = english ? netpoil_dict_ConvEngText2CharIndex : netpoil_dict_ConvChnText2CharIndex;
    const int32_t n = convert(reinterpret_cast<const GCHAR *>(text.data()), static_cast<int32_t>(text.size()),
                              out.data(), capacity);
    EXPECT_LE(n, capacity);
    out.resize(static_cast<std::size_t>(n));
    return out;
}

std::vector<uint16_t> wordsToChars(const std::vector<uint16_t> &indexes, int32_t capacity = 16)
{
    // The extra element lies past the capacity passed in and must keep its fill value, which
    // catches a write one element too far.
    std::vector<uint16_t> out(static_cast<std::size_t>(capacity) + 1, 0xEEEE);
    const int32_t n = netpoil_dict_ConvChnWord2CharIndex(indexes.data(), static_cast<int32_t>(indexes.size()),
                                                         out.data(), capacity);
    EXPECT_EQ(out[static_cast<std::size_t>(capacity)], 0xEEEE) << "nothing past the capacity";
    out.resize(static_cast<std::size_t>(n));
    return out;
}

/* Converts text (in place when asked) and returns {replaced, result}. */
std::pair<int32_t, std::u16string> convertSet(bool toTraditional, std::u16string text, int32_t capacity = 32,
                                              bool inPlace = false)
{
    // The function called fixes the direction; the language in force has no part in it.
    const auto op = toTraditional ? netpoil_dict_ConvChnSim2Trad : netpoil_dict_ConvChnTrad2Sim;
    std::vector<GCHAR> in(text.begin(), text.end());
    // When converting in place this buffer is also the output, so it has to hold the full capacity
    // even if the text is shorter. The length passed to the operation is still that of the
    // original text.
    in.resize(std::max<std::size_t>(in.size(), static_cast<std::size_t>(capacity)) + 1, 0);
    std::vector<GCHAR> out(static_cast<std::size_t>(capacity), 0xFFFF);
    GCHAR *target = inPlace ? in.data() : out.data();
    const int32_t replaced = op(in.data(), static_cast<int32_t>(text.size()), target, capacity);
    return {replaced, textOf(target)};
}

TEST_F(OnlineDictTest, ChineseTextOperations)
{
    write("overall/chn/dicchn.dat", mapdb::chnDictionaryFile(readings()));
    ASSERT_EQ(init(), 1);
    struct Case {
        const char *name;
        TextOp op;
        std::vector<uint16_t> indexes;
        std::u16string expected;
        int32_t capacity = 64;
    };
    // A cut counts characters of output, not whole readings: with a capacity of 5, BEI and JING
    // give BEIJ and the terminator. The digit shows the difference between the two first-letter
    // operations, since only GetChnFPYWithNumByIdx writes a character that has no reading.
    for (const Case &c : std::vector<Case>{
             {"current set", netpoil_dict_GetChnCurTextByIndex, {5, 7, 0, 8}, u"1北京路东"},
             {"other set", netpoil_dict_GetChnSecTextByIndex, {5, 7, 0, 8}, u"1北京路東"},
             {"current set cut", netpoil_dict_GetChnCurTextByIndex, {7, 8}, u"北京", 3},
             {"pinyin of characters and words", netpoil_dict_GetChnPinyinByIndex, {7, 0, 8}, u"BEIJINGLUDONG"},
             {"pinyin: the word's reading", netpoil_dict_GetChnPinyinByIndex, {9}, u"ZHANGLU"},
             {"pinyin: the character's reading", netpoil_dict_GetChnPinyinByIndex, {6, 3}, u"CHANGLU"},
             {"pinyin: a word's unset reading falls back", netpoil_dict_GetChnPinyinByIndex, {8}, u"LUDONG"},
             {"pinyin: no reading adds nothing", netpoil_dict_GetChnPinyinByIndex, {5, 1}, u"BEI"},
             {"pinyin cut inside a reading", netpoil_dict_GetChnPinyinByIndex, {7, 8}, u"BEIJ", 5},
             {"first letters", netpoil_dict_GetChnFstPyinByIndex, {7, 8, 9}, u"BJLDZL"},
             {"first letters skip the digit", netpoil_dict_GetChnFstPyinByIndex, {5, 1}, u"B"},
             {"first letters keep the digit", netpoil_dict_GetChnFPYWithNumByIdx, {5, 1, 9}, u"1BZL"},
             {"first letters cut", netpoil_dict_GetChnFPYWithNumByIdx, {5, 7, 8}, u"1B", 3}}) {
        EXPECT_EQ(run(c.op, c.indexes, c.capacity), c.expected) << c.name;
    }
    // Word 7 becomes 1, 2 and word 9 becomes 6, 3; the 0 between them is dropped and the plain
    // character 3 passes through.
    EXPECT_EQ(wordsToChars({7, 0, 3, 9}), (std::vector<uint16_t>{1, 2, 3, 6, 3}));
    EXPECT_EQ(wordsToChars({7, 8}, 3), (std::vector<uint16_t>{1, 2, 3})) << "cut to the capacity";
    EXPECT_EQ(indexesOf(u"京x东", false), (std::vector<uint16_t>{2, 0, 4})) << "x is not in the table";
    EXPECT_EQ(indexesOf(u"北京路东", false, 2), (std::vector<uint16_t>{1, 2}));
    EXPECT_EQ(netpoil_dict_GetChnCharIndex(u'路'), 3);
    EXPECT_EQ(netpoil_dict_GetChnCharIndex(u'東'), 0) << "not in the current set";
    // Traditional names: the current set is the Traditional one.
    ASSERT_EQ(netpoil_dict_SetLanguage(NETDICT_LANG_TRADITIONAL), 1);
    // Lookup searches the current set only, so after the switch the Traditional form is found and
    // the Simplified one gives 0.
    EXPECT_EQ(netpoil_dict_GetChnCharIndex(u'東'), 4);
    EXPECT_EQ(netpoil_dict_GetChnCharIndex(u'东'), 0);
    EXPECT_EQ(run(netpoil_dict_GetChnCurTextByIndex, {9}), u"長路");
    EXPECT_EQ(run(netpoil_dict_GetChnPinyinByIndex, {9}), u"ZHANGLU") << "readings do not depend on the set";
}

TEST_F(OnlineDictTest, SimplifiedAndTraditionalConversion)
{
    write("overall/chn/dicchn.dat", mapdb::chnDictionaryFile(readings()));
    for (const int32_t language : {NETDICT_LANG_SIMPLIFIED, NETDICT_LANG_TRADITIONAL}) {
        SCOPED_TRACE(language);
        ASSERT_EQ(init(language), 1);
        // Every character found in the source set counts, changed or not.
        EXPECT_EQ(convertSet(true, u"北京东路长x"), std::make_pair(5, std::u16string(u"北京東路長x")));
        // The last character is already Simplified and is not in the Traditional set, so it is
        // copied without being counted, as is x. That leaves a count of 2.
        EXPECT_EQ(convertSet(false, u"東長x东"), std::make_pair(2, std::u16string(u"东长x东")));
        EXPECT_EQ(convertSet(true, u"东长", 32, true), std::make_pair(2, std::u16string(u"東長"))) << "in place";
        // A capacity of 3 leaves room for two characters and the terminator, and the count covers
        // only those written, not all three that match.
        EXPECT_EQ(convertSet(true, u"东长东", 3), std::make_pair(2, std::u16string(u"東長"))) << "cut";
    }
}

TEST_F(OnlineDictTest, EnglishTextOperations)
{
    writeBoth();
    ASSERT_EQ(init(), 1);
    const uint16_t letters = static_cast<uint16_t>(english().letters.size());
    const uint16_t main = letters + 1;
    const uint16_t street = letters + 2;
    EXPECT_EQ(run(netpoil_dict_GetEngTextByIndex, {main, 0, street}), u"Main Street");
    EXPECT_EQ(run(netpoil_dict_GetEngTextByIndex, {main, 0, street}, 7), u"Main S");

    std::vector<GCHAR> text(16, 0xFFFF);
    std::vector<uint16_t> sources(16, 0xEEEE);
    const std::vector<uint16_t> name{1, 0, main};
    // The room of 6 holds five letters and the terminator. The sources get no terminator, so their
    // sixth element keeps its fill value. The space has source 0, its own index.
    ASSERT_EQ(netpoil_dict_GetEnTextAndIdxByIdx(name.data(), 3, text.data(), sources.data(), 6), 5);
    EXPECT_EQ(textOf(text.data()), u"a Mai");
    EXPECT_EQ(std::vector<uint16_t>(sources.begin(), sources.begin() + 6),
              (std::vector<uint16_t>{1, 0, main, main, main, 0xEEEE}))
        << "one source per letter written";

    EXPECT_EQ(indexesOf(u"ab c()", true), (std::vector<uint16_t>{1, 2, 0, 3, 27, 28}));
    // The table has lower-case letters only, so B is unknown and the valid a before it is dropped
    // too.
    EXPECT_EQ(indexesOf(u"aB", true), std::vector<uint16_t>{}) << "a character that is not a letter";
    EXPECT_EQ(indexesOf(u"abc", true, 2), (std::vector<uint16_t>{1, 2}));
    EXPECT_EQ(netpoil_dict_GetEngCharIndex(u' '), 0);
    EXPECT_EQ(netpoil_dict_GetEngCharIndex(u')'), 28);
    // A miss is -1 here because 0 is the index of the space; the Chinese lookup can use 0 for a
    // miss because its characters start at 1.
    EXPECT_EQ(netpoil_dict_GetEngCharIndex(u'Z'), -1);
    // The low byte of 0x161 is 0x61, the letter a, so a lookup that looked at one byte only would
    // answer 1.
    EXPECT_EQ(netpoil_dict_GetEngCharIndex(0x161), -1) << "beyond one byte";
}

TEST_F(OnlineDictTest, TextOperationsRefuseIndexesOutsideTheTables)
{
    ChnDictionary d = readings();
    // Only the character's own reading is damaged. Decoding character 2 to text would still work,
    // so the pinyin cases fail for the reading alone.
    d.pinyinOfChar[1] = 40;              // 京 names pinyin 40 of 6
    d.words.push_back({{2, 9}, {0, 0}});  // word 10 names character 9 of 6
    writeBoth(d);
    ASSERT_EQ(init(), 1);
    struct Case {
        const char *name;
        TextOp op;
        std::vector<uint16_t> indexes;
    };
    for (const Case &c : std::vector<Case>{
             {"word past the table", netpoil_dict_GetChnCurTextByIndex, {1, 11}},
             {"word naming a character past the table", netpoil_dict_GetChnSecTextByIndex, {1, 10}},
             {"pinyin past the table", netpoil_dict_GetChnPinyinByIndex, {1, 2}},
             {"pinyin past the table, first letters", netpoil_dict_GetChnFstPyinByIndex, {2}},
             {"largest index", netpoil_dict_GetChnFPYWithNumByIdx, {0xFFFF}},
             {"English entry past the table", netpoil_dict_GetEngTextByIndex, {1, englishEntries()}}}) {
        EXPECT_EQ(run(c.op, c.indexes), u"") << c.name;
    }
    // Character 1 is valid, but the bad word after it empties the whole list, as it does for the
    // text operations.
    EXPECT_EQ(wordsToChars({1, 10}), std::vector<uint16_t>{});
    std::vector<GCHAR> text(8);
    std::vector<uint16_t> sources(8);
    const uint16_t past[] = {englishEntries()};
    EXPECT_EQ(netpoil_dict_GetEnTextAndIdxByIdx(past, 1, text.data(), sources.data(), 8), 0);
}

TEST_F(OnlineDictTest, TextOperationsNeedTheirFile)
{
    write("overall/eng/diceng.dat", mapdb::engDictionaryFile(english()));
    ASSERT_EQ(init(), 1);
    // With no Chinese table, index 1 has nothing to refer to, and each operation must still write
    // a terminated empty text, which run checks.
    for (const TextOp op : {netpoil_dict_GetChnCurTextByIndex, netpoil_dict_GetChnSecTextByIndex,
                            netpoil_dict_GetChnPinyinByIndex, netpoil_dict_GetChnFstPyinByIndex,
                            netpoil_dict_GetChnFPYWithNumByIdx}) {
        EXPECT_EQ(run(op, {1}), u"");
    }
    EXPECT_EQ(wordsToChars({1}), std::vector<uint16_t>{});
    EXPECT_EQ(indexesOf(u"a", false), std::vector<uint16_t>{});
    EXPECT_EQ(netpoil_dict_GetChnCharIndex(u'a'), 0);
    EXPECT_EQ(convertSet(true, u"东").first, 0);
    EXPECT_EQ(run(netpoil_dict_GetEngTextByIndex, {1}), u"a");

    // The reverse case: the new load must also drop the English tables read earlier, or the checks
    // below would still find the letter a.
    fs::remove_all(root_ + "overall");
    write("overall/chn/dicchn.dat", mapdb::chnDictionaryFile(readings()));
    ASSERT_EQ(init(), 1);
    EXPECT_EQ(run(netpoil_dict_GetEngTextByIndex, {1}), u"");
    EXPECT_EQ(indexesOf(u"a", true), std::vector<uint16_t>{});
    // The same -1 as for a character outside the table, so a caller cannot tell a missing file
    // from an unknown letter by this result.
    EXPECT_EQ(netpoil_dict_GetEngCharIndex(u'a'), -1);
}

}  // namespace
}  // namespace navi::test
