// Localised engine phrases: the current table follows the engine language,
// the second table serves any language, and odd GLanguages.dat files are
// read without running past them.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "Engine/frame/config/gparam.h"
#include "Engine/frame/config/gstr_language.h"
#include "tests/frame/config_fixture.h"

namespace navi::test {
namespace {

// Relative to the fixture's root folder; code that goes round writeFile has to put root_ in front.
constexpr const char *kFile = "PathorRes/GLanguages.dat";

// perLanguage phrases "<tag><language>-<index>" for three languages.
std::vector<cw::PhraseList> numbered(const std::string &tag, int perLanguage)
{
    // A phrase names its own origin: "a2-7" is phrase 7 of language 2 in the file written with tag
    // "a". Tests rewrite the file under a new tag and tell from the letter whether it was read
    // again.
    std::vector<cw::PhraseList> languages(3);
    for (int l = 0; l < 3; ++l) {
        for (int i = 0; i < perLanguage; ++i) {
            languages[l].push_back(tag + std::to_string(l) + "-" + std::to_string(i));
        }
    }
    return languages;
}

// Starts each test with a loaded configuration but no language set yet; the phrase tables fill
// only when a language is set, pushed or asked for.
class LanguageTest : public ConfigFixture {
protected:
    void SetUp() override
    {
        ConfigFixture::SetUp();
        ASSERT_TRUE(load());
        fake::reset();
    }
    // Goes through the parameter interface, because setting the language is what loads the current
    // table. A failed ASSERT leaves only this helper, not the calling test.
    void setLanguage(int32_t language) { ASSERT_EQ(CFG_SetParam(G_SYS_LANGUAGE, &language), 0); }
    void writePhrases(const std::vector<cw::PhraseList> &languages, int perLanguage, int recordBytes = 260)
    {
        writeFile(kFile, cw::encodeLanguages(languages, perLanguage, recordBytes));
    }
    // Reads the current table, while phraseIn below reads the second one.
    static std::string phrase(int32_t index) { return text(GSTR_GetString(index)); }
    static std::string phraseIn(int32_t language, int32_t index)
    {
        return text(GSTR_GetStringByLanguage(language, index));
    }
};

TEST_F(LanguageTest, PhrasesFollowTheEngineLanguage)
{
    setLanguage(0);
    EXPECT_EQ(phrase(39), "无名路");
    setLanguage(1);
    EXPECT_EQ(phrase(39), "Unnamed road");
    EXPECT_EQ(phrase(161), " exit");
    setLanguage(2);
    EXPECT_EQ(phrase(39), "無名路");

    // The start-up push applies the stored language.
    restart();
    // Changes the stored setting before the load. Loading alone leaves the table empty; only
    // CFG_UpdateParams brings the phrases in.
    set_.working.setI32(at::kLanguage, 1);
    ASSERT_TRUE(load());
    EXPECT_EQ(phrase(39), "");
    CFG_UpdateParams();
    EXPECT_EQ(phrase(39), "Unnamed road");
}

TEST_F(LanguageTest, OnlyIndicesUpTo161AreHandedOut)
{
    // Out-of-range indices give a null pointer, not an empty text, in both tables. Valid indices
    // are 0 to 161, which is why most test files hold 162 phrases per language.
    setLanguage(1);
    EXPECT_NE(GSTR_GetString(161), nullptr);
    EXPECT_EQ(GSTR_GetString(162), nullptr);
    EXPECT_EQ(GSTR_GetString(-1), nullptr);
    EXPECT_NE(GSTR_GetStringByLanguage(2, 161), nullptr);
    EXPECT_EQ(GSTR_GetStringByLanguage(2, 162), nullptr);
    EXPECT_EQ(GSTR_GetStringByLanguage(2, -5), nullptr);
}

TEST_F(LanguageTest, SecondTableServesAnyLanguageAndIsFilledEvenForTheCurrentOne)
{
    writePhrases(numbered("a", 162), 162);
    setLanguage(0);
    EXPECT_EQ(phrase(7), "a0-7");
    EXPECT_EQ(phraseIn(2, 7), "a2-7");
    EXPECT_EQ(phrase(7), "a0-7") << "the current table keeps its language";

    // The current language asked through the second table is read into it.
    writePhrases(numbered("b", 162), 162);
    // The second table held language 2 until now, so this call reads the file again and finds tag
    // "b", while the current table keeps "a".
    EXPECT_EQ(phraseIn(0, 7), "b0-7");
    EXPECT_EQ(phrase(7), "a0-7");
    EXPECT_NE(GSTR_GetStringByLanguage(0, 7), GSTR_GetString(7));
    // Asking again for the language it holds reads nothing.
    writePhrases(numbered("c", 162), 162);
    EXPECT_EQ(phraseIn(0, 8), "b0-8");
}

TEST_F(LanguageTest, FileWithMorePhrasesKeeps500AndFindsEachLanguage)
{
    // Languages must be located by the file's own count of 600, not by the 500 entries kept: with
    // a step of 500, language 1 would begin with "n0-500" instead of "n1-0".
    writePhrases(numbered("n", 600), 600);
    static GCHAR table[GSTR_TABLE_ENTRIES][GSTR_ENTRY_UNITS];
    std::memset(table, 0, sizeof(table));
    GSTR_LoadString(1, table);
    EXPECT_EQ(text(table[0]), "n1-0");
    EXPECT_EQ(text(table[499]), "n1-499");
    GSTR_LoadString(2, table);
    EXPECT_EQ(text(table[0]), "n2-0");
    setLanguage(1);
    EXPECT_EQ(phrase(161), "n1-161");
}

TEST_F(LanguageTest, MissingFileIsNotRetriedUntilAnotherLanguageIsAsked)
{
    std::filesystem::remove(root_ + kFile);
    // The language counts as set although nothing could be read, so asking for 1 again is no
    // change and the new file goes unnoticed until language 0 is set.
    setLanguage(1);
    EXPECT_EQ(phrase(39), "");
    writePhrases(numbered("m", 162), 162);
    setLanguage(1);
    EXPECT_EQ(phrase(39), "");
    setLanguage(0);
    EXPECT_EQ(phrase(39), "m0-39");
}

TEST_F(LanguageTest, SettingTheSameLanguageDoesNotReadTheFile)
{
    writePhrases(numbered("x", 162), 162);
    setLanguage(2);
    // The file changes while the language does not, so a phrase with tag "y" would betray a
    // needless read.
    writePhrases(numbered("y", 162), 162);
    setLanguage(2);
    EXPECT_EQ(phrase(100), "x2-100");
}

TEST_F(LanguageTest, OddFilesAreReadWithoutRunningPastThem)
{
    struct Case {
        const char *name;
        cw::Bytes file;
        int32_t language;
        int32_t index;
        std::string expected;
    };
    const cw::Bytes full = cw::encodeLanguages(numbered("o", 162), 162);
    // Start of language 1: a 12-byte header plus 162 records of 260 bytes, 42132 in all. The cut
    // 10 * 260 + 100 bytes further on leaves phrase 9 whole and phrase 10 incomplete, and an
    // incomplete phrase is dropped.
    const size_t language1 = 12 + 162 * 260;
    // The words at offsets 4 and 8 are the phrase count and the record size. With both at
    // 0x7FFFFFFF, language 2 would start close to 2^63, far beyond 32 bits and beyond the file.
    const std::vector<Case> cases = {
        {"cut inside language 1", cw::truncated(full, language1 + 10 * 260 + 100), 1, 9, "o1-9"},
        {"cut inside language 1, the cut phrase", cw::truncated(full, language1 + 10 * 260 + 100), 1, 10, ""},
        {"header only", cw::truncated(full, 12), 0, 0, ""},
        {"header cut", cw::truncated(full, 7), 0, 0, ""},
        {"no phrases", cw::withWord(full, 4, 0), 0, 0, ""},
        {"negative count", cw::withWord(full, 4, 0xFFFFFFFF), 0, 0, ""},
        {"negative record size", cw::withWord(full, 8, 0xFFFFFFFF), 0, 0, ""},
        {"the last language", full, 2, 3, "o2-3"},
        {"a language beyond the file", full, 3, 3, ""},
        {"records of 100 bytes", cw::encodeLanguages(numbered("r", 162), 162, 100), 1, 5, "r1-5"},
        {"huge count and size", cw::withWord(cw::withWord(full, 4, 0x7FFFFFFF), 8, 0x7FFFFFFF), 2, 0, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Makes the second table forget its language; otherwise the next case with the same
        // language would be answered from the previous file.
        GSTR_Reset();
        writeFile(kFile, c.file);
        EXPECT_EQ(phraseIn(c.language, c.index), c.expected);
    }
}

TEST_F(LanguageTest, LongPhrasesAreCutToTheEntry)
{
    // The long phrase comes first, so the check of phrase 1 shows that the cut does not spill into
    // the following entry.
    writePhrases({{std::string(300, 'p'), "二"}, {"en"}, {"tw"}}, 2);
    setLanguage(0);
    EXPECT_EQ(phrase(0), std::string(127, 'p'));
    EXPECT_EQ(phrase(1), "二");
    EXPECT_EQ(phrase(2), "") << "beyond the file's phrases the entries stay empty";
}

// Phrases are never freed by the clean-up: what shuts down after the
// configuration may still compose texts. The next start forgets them, so that
// the same language is read again from the new configuration's folder.
TEST_F(LanguageTest, PhrasesOutliveTheCleanupUntilTheNextStart)
{
    setLanguage(1);
    ASSERT_EQ(phrase(39), "Unnamed road");
    CFG_Cleanup();
    EXPECT_EQ(phrase(39), "Unnamed road");
    EXPECT_EQ(phraseIn(1, 39), "Unnamed road");

    // Same language, new contents: if the start did not forget the old language, setting 1 again
    // would be no change and "Unnamed road" would remain.
    writePhrases(numbered("n", 162), 162);
    ASSERT_TRUE(start());
    setLanguage(1);
    EXPECT_EQ(phrase(39), "n1-39");
    EXPECT_EQ(phraseIn(1, 39), "n1-39");
}

}  // namespace
}  // namespace navi::test
