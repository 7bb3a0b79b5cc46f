// The English data builder's sources: the pronouncing-dictionary reader, the
// phone map on the phones that are easy to get wrong, the primary-stress
// rule (with espeak-ng when it is installed), the supplement, the stress
// pattern choice and a whole build on a small dictionary.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <algorithm>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "speech/engine/data/sy_en_stress.h"
#include "speech/engine/english/sy_en_lex.h"
#include "speech/engine/english/sy_en_lts.h"
#include "speech/engine/frame/sy_heap.h"
#include "speech/engine/frame/sy_res.h"
#include "tests/speech/engine/pack_fixture.h"
#include "tools/irf/container.h"
#include "speech/engine/data/sy_ids.h"
#include "speech/engine/data/sy_layouts.h"
#include "tools/englex/cmudict.h"
#include "tools/englex/lexbuild.h"
#include "tools/englex/phonemap.h"
#include "tools/englex/stress.h"

namespace {

using namespace navi::englex;

std::vector<uint8_t> stresses(const DictEntry &e)
{
    std::vector<uint8_t> s;
    for (const DictSyllable &syl : e.syllables)
        s.push_back(syl.stress);
    return s;
}

std::vector<uint8_t> firstPhones(const DictEntry &e)
{
    std::vector<uint8_t> s;
    for (const DictSyllable &syl : e.syllables)
        s.push_back(syl.firstPhone);
    return s;
}

bool espeakInstalled()
{
    return access("/usr/bin/espeak-ng", X_OK) == 0 || access("/usr/local/bin/espeak-ng", X_OK) == 0;
}

std::string tempPath(const std::string &name)
{
    return ::testing::TempDir() + "englex_" + std::to_string(getpid()) + "_" + name;
}

void writeText(const std::string &path, const std::string &text)
{
    std::ofstream(path, std::ios::binary) << text;
}

// ---- Dictionary reader ----

TEST(CmuDictReader, ReadsSyllablesStressAndCountsWhatItLeavesOut)
{
    const std::string text =
        "MNCL\n"
        "; a comment line\n"
        "\n"
        "(\"aardvark\" nil (((aa r d) 1) ((v aa r k) 1)))\n"
        "(\"Agha\" n (((aa) 1) ((g ax) 0)))\n"
        "(\"record\" v (((r ax) 0) ((k ao r d) 1)))\n"
        "(\"bogus\" nil (((b qq) 1)))\n"              // unknown symbol
        "(\"broken\" nil (((b r ow) 1) ((k ax n) 0))\n" // one parenthesis short
        "(\"nosyl\" nil (((s t) 1)))\n"                // a syllable without a vowel
        "(\"two\" nil (((t uw iy) 1)))\n"              // a syllable of two vowels
        "(\"blouin\" nil (((b l) 0) ((w iy n) 1)))\n"; // consonants joined to the next syllable
    CmuReadReport report;
    std::vector<DictEntry> entries = parseCmuText(text, &report);
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(report.lines, 8u);
    EXPECT_EQ(report.entries, 4u);
    EXPECT_EQ(report.joined, 1u);
    EXPECT_EQ(report.unknownEntries, 1u);
    EXPECT_EQ(report.unknownSymbols.at("qq"), 1u);
    EXPECT_EQ(report.malformed, 1u);
    EXPECT_EQ(report.noVowel, 2u);

    // aa=28 r=10 d=19 v=17 k=8; syllables start at phones 0 and 3.
    EXPECT_EQ(entries[0].word, "aardvark");
    EXPECT_EQ(entries[0].phones, (std::vector<uint8_t>{28, 10, 19, 17, 28, 10, 8}));
    EXPECT_EQ(firstPhones(entries[0]), (std::vector<uint8_t>{0, 3}));
    EXPECT_EQ(stresses(entries[0]), (std::vector<uint8_t>{1, 1}));
    // Upper case folded, the tag field kept.
    EXPECT_EQ(entries[1].word, "agha");
    EXPECT_EQ(entries[1].tag, "n");
    EXPECT_EQ(entries[1].phones, (std::vector<uint8_t>{28, 20, 39}));
    EXPECT_EQ(stresses(entries[2]), (std::vector<uint8_t>{0, 1}));
    EXPECT_EQ(entries[2].phones, (std::vector<uint8_t>{10, 39, 8, 34, 10, 19}));
    // b l w iy n: one syllable from phone 0, stressed.
    EXPECT_EQ(entries[3].phones, (std::vector<uint8_t>{18, 23, 26, 44, 22}));
    EXPECT_EQ(firstPhones(entries[3]), (std::vector<uint8_t>{0}));
    EXPECT_EQ(stresses(entries[3]), (std::vector<uint8_t>{1}));
}

TEST(CmuDictReader, FormatsBackToTheSourceSyntax)
{
    const std::string line = "(\"abandon\" nil (((ax) 0) ((b ae n) 1) ((d ah n) 2)))";
    DictEntry e;
    ASSERT_TRUE(parseCmuLine(line, e));
    EXPECT_EQ(formatCmuLine(e), line);
}

// ---- Phone map ----

TEST(PhoneMap, TrickyPhones)
{
    struct Case {
        const char *symbol;
        uint8_t code;
        int stress;
    };
    const Case cases[] = {
        {"ax", 39, 0},  {"ah", 29, 0},  {"AH0", 39, 0}, {"AH1", 29, 1}, {"AH2", 29, 2}, {"er", 41, 0},
        {"ER0", 41, 0}, {"ER1", 41, 1}, {"aa", 28, 0},  {"ao", 34, 0},  {"ng", 24, -1}, {"n", 22, -1},
        {"y", 25, -1},  {"iy", 44, 0},  {"ih", 42, 0},  {"hh", 9, -1},  {"jh", 16, -1}, {"zh", 13, -1},
    };
    for (const Case &c : cases) {
        const DictPhone p = mapDictPhone(c.symbol);
        EXPECT_EQ(p.code, c.code) << c.symbol;
        EXPECT_EQ(p.stress, c.stress) << c.symbol;
    }
    // Not phones: an unknown name, a consonant with a stress digit, empty.
    EXPECT_EQ(mapDictPhone("qq").code, 0);
    EXPECT_EQ(mapDictPhone("y1").code, 0);
    EXPECT_EQ(mapDictPhone("").code, 0);
    // Every code the map gives lies in the engine's ranges: consonants
    // 1..26, vowels 27..47.
    for (const char *s : {"s", "ch", "sh", "th", "f", "p", "t", "k", "hh", "r", "zh", "dh", "z", "jh", "v", "b", "d",
                          "g", "m", "n", "l", "ng", "y", "w"})
        EXPECT_LE(mapDictPhone(s).code, 26) << s;
    for (const char *s : {"aa", "ah", "aw", "ay", "oy", "ao", "ae", "eh", "ey", "ax", "ow", "er", "ih", "iy", "uh",
                          "uw"})
        EXPECT_GE(mapDictPhone(s).code, 27) << s;
}

// ---- Primary stress ----

TEST(PrimaryStress, ReadsEspeakVowelMarks)
{
    const std::map<std::string, std::vector<uint8_t>> cases = {
        {"'A@_d_v_A@_k", {1, 0}},
        {"'a_n_t_I2_k_r_,aI_s_t", {1, 0, 2}},
        {"k_r_i:_;_'eI_t", {0, 1}},
        {",V_n_d_3_s_t_'a_n_d", {2, 0, 1}},
        {"b_'0_t#_@L", {1, 0}},                  // syllabic l is a vowel
        {",eI_,eI_'eI", {2, 2, 1}},
        {"h_@_l_'oU w_'3:_l_d", {0, 1, 1}},     // two words
        {"", {}},
    };
    for (const auto &[line, expected] : cases)
        EXPECT_EQ(espeakVowelStress(line), expected) << line;
}

TEST(PrimaryStress, RuleAndItsFallbacks)
{
    auto entry = [](std::vector<uint8_t> s) {
        DictEntry e;
        e.word = "w";
        for (size_t k = 0; k < s.size(); ++k) {
            e.phones.push_back(39);
            e.syllables.push_back(DictSyllable{static_cast<uint8_t>(k), s[k]});
        }
        return e;
    };
    struct Case {
        std::vector<uint8_t> dictionary, espeak, expected;
        StressDecision decision;
    };
    const Case cases[] = {
        {{1, 0, 1}, {2, 0, 1}, {2, 0, 1}, StressDecision::ByEspeak},
        {{1, 1}, {1, 2}, {1, 2}, StressDecision::ByEspeak},
        {{1, 1, 1}, {0, 1, 1}, {2, 1, 2}, StressDecision::ByEspeak},  // espeak's first primary wins
        {{1, 0, 1}, {1, 0}, {1, 0, 2}, StressDecision::VowelsDiffer},
        {{1, 0, 1}, {0, 1, 0}, {1, 0, 2}, StressDecision::Disagrees},
        {{1, 0, 1}, {0, 0, 0}, {1, 0, 2}, StressDecision::Disagrees},  // no primary mark at all
        {{0, 1, 1}, {}, {0, 1, 2}, StressDecision::NoEspeak},
        {{0, 1, 0}, {1, 0, 0}, {0, 1, 0}, StressDecision::Unchanged},
    };
    StressReport report;
    for (const Case &c : cases) {
        DictEntry e = entry(c.dictionary);
        EXPECT_EQ(resolveStress(e, c.espeak, &report), c.decision);
        EXPECT_EQ(stresses(e), c.expected);
    }
    EXPECT_EQ(report.candidates, 7u);
    EXPECT_EQ(report.byEspeak, 3u);
    EXPECT_EQ(report.keptFirst, 4u);
    EXPECT_EQ(report.vowelsDiffer, 1u);
    EXPECT_EQ(report.disagrees, 2u);
    EXPECT_EQ(report.noEspeak, 1u);
}

TEST(PrimaryStress, RealWordsThroughEspeak)
{
    if (!espeakInstalled())
        GTEST_SKIP() << "espeak-ng is not installed";
    // The dictionary's entries (every stressed syllable 1) and the split the
    // American voice's marks give; abalone's four syllables are three vowels
    // there, so its first stress stays primary.
    const std::string text =
        "(\"aardvark\" nil (((aa r d) 1) ((v aa r k) 1)))\n"
        "(\"antichrist\" n (((ae n) 1) ((t iy) 0) ((k r ay s t) 1)))\n"
        "(\"understand\" nil (((ah n) 1) ((d er) 0) ((s t ae n d) 1)))\n"
        "(\"interstate\" nil (((ih n) 1) ((t er) 0) ((s t ey t) 1)))\n"
        "(\"california\" nil (((k ae) 1) ((l ax) 0) ((f ao r) 1) ((n y ax) 0)))\n"
        "(\"abalone\" nil (((ae) 1) ((b ax) 0) ((l ow) 1) ((n iy) 0)))\n"
        "(\"meter\" nil (((m iy) 1) ((t er) 0)))\n";
    std::vector<DictEntry> entries = parseCmuText(text, nullptr);
    ASSERT_EQ(entries.size(), 7u);
    StressOptions options;
    options.batches = 3;
    StressReport report;
    assignPrimaryStress(entries, options, &report);
    ASSERT_TRUE(report.espeakRan);
    EXPECT_EQ(stresses(entries[0]), (std::vector<uint8_t>{1, 2}));
    EXPECT_EQ(stresses(entries[1]), (std::vector<uint8_t>{1, 0, 2}));
    EXPECT_EQ(stresses(entries[2]), (std::vector<uint8_t>{2, 0, 1}));
    EXPECT_EQ(stresses(entries[3]), (std::vector<uint8_t>{2, 0, 1}));
    EXPECT_EQ(stresses(entries[4]), (std::vector<uint8_t>{2, 0, 1, 0}));
    EXPECT_EQ(stresses(entries[5]), (std::vector<uint8_t>{1, 0, 2, 0}));
    EXPECT_EQ(stresses(entries[6]), (std::vector<uint8_t>{1, 0}));
    EXPECT_EQ(report.candidates, 6u);
    EXPECT_EQ(report.byEspeak, 5u);
    EXPECT_EQ(report.vowelsDiffer, 1u);
}

TEST(PrimaryStress, SameLinesWhateverTheNumberOfProcesses)
{
    if (!espeakInstalled())
        GTEST_SKIP() << "espeak-ng is not installed";
    const std::vector<std::string> words = {"aardvark", "navigation", "roundabout", "destination", "understand",
                                            "kilometer", "interstate", "recalculating", "motor", "junction"};
    StressOptions one;
    one.processes = 1;
    one.batches = 4;
    StressOptions many = one;
    many.processes = 4;
    auto a = espeakPhonemeLines(words, one);
    auto b = espeakPhonemeLines(words, many);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(*a, *b);
    for (const std::string &line : *a)
        EXPECT_FALSE(line.empty());
}

// A stand-in for espeak-ng that answers each line "<word>." with "'<word>",
// but gives "split." two lines: the batch around it no longer pairs its
// lines with its words, and is halved until the one word stands alone.
TEST(PrimaryStress, BatchesThatDoNotPairUpAreHalved)
{
    const std::string script = tempPath("fake-espeak.sh");
    writeText(script,
              "#!/bin/sh\n"
              "while IFS= read -r line; do\n"
              "  word=${line%.}\n"
              "  if [ \"$word\" = split ]; then echo \"'s_p\"; echo \"l_'I_t\"; else echo \"'$word\"; fi\n"
              "done\n");
    ASSERT_EQ(chmod(script.c_str(), 0755), 0);
    StressOptions options;
    options.espeakCommand = script;
    options.batches = 1;
    const std::vector<std::string> words = {"one", "two", "split", "four", "five"};
    auto lines = espeakPhonemeLines(words, options);
    std::remove(script.c_str());
    ASSERT_TRUE(lines);
    EXPECT_EQ(*lines, (std::vector<std::string>{"'one", "'two", "", "'four", "'five"}));
}

TEST(PrimaryStress, MissingCommandKeepsTheFirstStress)
{
    std::vector<DictEntry> entries = parseCmuText("(\"aardvark\" nil (((aa r d) 1) ((v aa r k) 1)))\n", nullptr);
    StressOptions options;
    options.espeakCommand = "/nonexistent/espeak-ng";
    StressReport report;
    assignPrimaryStress(entries, options, &report);
    EXPECT_FALSE(report.espeakRan);
    EXPECT_EQ(report.noEspeak, 1u);
    EXPECT_EQ(stresses(entries[0]), (std::vector<uint8_t>{1, 2}));
}

// ---- Stress patterns ----

TEST(StressPatterns, OwnPatternOrTheNearestWithTheSamePrimary)
{
    auto entry = [](const std::string &letters) {
        DictEntry e;
        for (size_t k = 0; k < letters.size(); ++k) {
            e.phones.push_back(39);
            const uint8_t s = letters[k] == 'y' ? 1 : letters[k] == 'z' ? 2 : 0;
            e.syllables.push_back(DictSyllable{static_cast<uint8_t>(k), s});
        }
        return e;
    };
    struct Case {
        const char *letters;
        uint8_t pattern;
        bool nearest, otherPrimary;
    };
    const Case cases[] = {
        {"ya", 0, false, false},     {"y", 1, false, false},     {"aya", 2, false, false},
        {"yz", 5, false, false},     {"azy", 63, false, false},  {"a", 46, false, false},
        {"aa", 60, false, false},
        // Unstressed syllables past a pattern's letters read as the pattern.
        {"yaaaaaa", 0, false, false},
        // "yzaz" is none of the 64: "yz" (5) differs in one syllable, as do
        // "yza" (10) and "yzaa" (40); the lowest number wins.
        {"yzaz", 5, true, false},
        // "zazaya": of the patterns with the primary on syllable 4, "zaaaya"
        // (42) differs in one syllable, "aaaya" (34) in two, "azaaya" (36)
        // in three.
        {"zazaya", 42, true, false},
        // No pattern has its primary on syllable 5: "a" (46) and "aa" (60)
        // differ in that syllable only; the lower number wins.
        {"aaaaaya", 46, true, true},
    };
    for (const Case &c : cases) {
        bool nearest = false, other = false;
        EXPECT_EQ(stressPatternOf(entry(c.letters), &nearest, &other), c.pattern) << c.letters;
        EXPECT_EQ(nearest, c.nearest) << c.letters;
        EXPECT_EQ(other, c.otherPrimary) << c.letters;
    }
}

// ---- Supplement ----

TEST(Supplement, TheProjectsSupplementParses)
{
    std::string error;
    auto entries = readSupplement(std::string(NAVI_SOURCE_DIR) + "/data/speech/en/supplement.txt", &error);
    ASSERT_TRUE(entries) << error;
    std::map<std::string, DictEntry> byWord;
    for (const DictEntry &e : *entries)
        EXPECT_TRUE(byWord.emplace(e.word, e).second) << e.word << " listed twice";
    for (const char *w : {"metre", "metres", "kilometre", "kilometres", "motorway", "roundabouts"})
        EXPECT_TRUE(byWord.count(w)) << w;
    // metres: m iy / t er z.
    const DictEntry &metres = byWord.at("metres");
    EXPECT_EQ(metres.phones, (std::vector<uint8_t>{21, 44, 7, 41, 15}));
    EXPECT_EQ(stresses(metres), (std::vector<uint8_t>{1, 0}));
    EXPECT_EQ(byWord.at("kilometres").syllables.size(), 4u);
}

TEST(Supplement, AMistakeIsAnError)
{
    const std::string path = tempPath("bad_supplement.txt");
    writeText(path, "(\"metre\" nil (((m iy) 1) ((t er) 0)))\n(\"oops\" nil (((uw q) 1)))\n");
    std::string error;
    EXPECT_FALSE(readSupplement(path, &error));
    EXPECT_NE(error.find("unknown"), std::string::npos) << error;
    std::remove(path.c_str());
}

// ---- A whole build on a small dictionary ----

TEST(EnglexBuild, SmallDictionaryGivesEverySection)
{
    const std::string dict = tempPath("dict.out");
    const std::string supplement = tempPath("supplement.txt");
    std::string text = "MNCL\n";
    const char *lines[] = {
        "(\"cat\" nil (((k ae t) 1)))",
        "(\"cats\" nil (((k ae t s) 1)))",
        "(\"dog\" nil (((d ao g) 1)))",
        "(\"record\" n (((r eh) 1) ((k er d) 0)))",
        "(\"record\" v (((r ax) 0) ((k ao r d) 1)))",
        "(\"meter\" nil (((m iy) 1) ((t er) 0)))",
        "(\"aardvark\" nil (((aa r d) 1) ((v aa r k) 1)))",
        "(\"bat\" nil (((b ae t) 1)))",
        "(\"hat\" nil (((hh ae t) 1)))",
        "(\"sit\" nil (((s ih t) 1)))",
        "(\"mat\" nil (((m ae t) 1)))",
        "(\"top\" nil (((t aa p) 1)))",
        // 17 phones: stored without phones.
        "(\"antidisestablishment\" nil (((ae n) 2) ((t iy) 0) ((d ih s) 0) ((ax) 0) ((s t ae b) 1) ((l ih sh) 0) "
        "((m ax n t) 0)))",
    };
    for (const char *l : lines)
        text += std::string(l) + "\n";
    writeText(dict, text);
    writeText(supplement, "(\"metre\" nil (((m iy) 1) ((t er) 0)))\n(\"dog\" nil (((d aa g) 1)))\n");

    BuildOptions options;
    options.dictPath = dict;
    options.supplementPath = supplement;
    options.poslexPath = tempPath("missing.poslex");
    options.ngramPath = tempPath("missing.ngram");
    options.stress.espeakCommand.clear();
    BuildReport report;
    std::string error;
    auto sections = buildEnglishData(options, &report, &error);
    std::remove(dict.c_str());
    std::remove(supplement.c_str());
    ASSERT_TRUE(sections) << error;

    EXPECT_TRUE(report.dictionaryFound);
    EXPECT_EQ(report.dictionaryEntries, 13u);
    EXPECT_EQ(report.homographsDropped, 1u);
    EXPECT_EQ(report.supplementEntries, 2u);
    EXPECT_EQ(report.supplementReplaced, 1u);
    EXPECT_EQ(report.words, 13u);  // 12 dictionary words + metre
    EXPECT_EQ(report.longWords, 1u);
    EXPECT_EQ(report.stress.candidates, 1u);  // aardvark
    EXPECT_FALSE(report.posFound);

    std::map<std::string, const BuiltSection *> byName;
    for (const BuiltSection &s : *sections)
        byName[s.fileName] = &s;
    // Lexicon index and entries, 25 letter trees (v has none) and the stress
    // tree, the cube.
    EXPECT_EQ(sections->size(), 2u + 26u + 1u);
    ASSERT_TRUE(byName.count("en_lexicon_index.bin"));
    ASSERT_TRUE(byName.count("en_lexicon_entries.bin"));
    ASSERT_TRUE(byName.count("en_lts_a.bin"));
    ASSERT_TRUE(byName.count("en_lts_stress.bin"));
    EXPECT_FALSE(byName.count("en_lts_v.bin"));
    ASSERT_TRUE(byName.count("pos_cube.bin"));
    EXPECT_EQ(byName["pos_cube.bin"]->bytes.size(), SY_POS_CUBE_TAGS * SY_POS_CUBE_TAGS * SY_POS_CUBE_TAGS);
    // No exceptions: the entry section is its count alone.
    EXPECT_EQ(byName["en_lexicon_entries.bin"]->bytes, (std::vector<uint8_t>{0, 0}));
    EXPECT_GT(byName["en_lexicon_index.bin"]->bytes.size(), 4u);

    const std::string printed = formatReport(report, *sections);
    EXPECT_NE(printed.find("lexicon: 13 entries"), std::string::npos) << printed;
}

TEST(EnglexBuild, WithoutTheDebianFilesTheSupplementAloneGivesEverySection)
{
    BuildOptions options;
    options.dictPath = tempPath("missing.dict");
    options.poslexPath = "";
    options.ngramPath = "";
    options.supplementPath = std::string(NAVI_SOURCE_DIR) + "/data/speech/en/supplement.txt";
    options.stress.espeakCommand.clear();
    BuildReport report;
    std::string error;
    auto sections = buildEnglishData(options, &report, &error);
    ASSERT_TRUE(sections) << error;
    EXPECT_FALSE(report.dictionaryFound);
    EXPECT_FALSE(report.posFound);
    EXPECT_EQ(report.words, report.supplementEntries);
    EXPECT_EQ(sections->size(), 2u + 26u + 1u);
    // Neither a dictionary nor a supplement: nothing to build from.
    options.supplementPath.clear();
    EXPECT_FALSE(buildEnglishData(options, &report, &error));
}

// ---- The build's own sections, when this build tree has written them ----

TEST(EnglexBuild, DataSetSections)
{
    const std::string folder = NAVI_SPEECH_BUILD;
    std::ifstream index(folder + "/en_lexicon_index.bin", std::ios::binary);
    if (!index)
        GTEST_SKIP() << "the build has not written the English sections";
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(index)), std::istreambuf_iterator<char>());
    ASSERT_GE(bytes.size(), 4u + 4u * 28u);
    const uint32_t count = bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<uint32_t>(bytes[3]) << 24;
    EXPECT_LE(4u + 4ull * count, bytes.size());
    std::ifstream cube(folder + "/pos_cube.bin", std::ios::binary | std::ios::ate);
    ASSERT_TRUE(cube);
    EXPECT_EQ(static_cast<size_t>(cube.tellg()), SY_POS_CUBE_TAGS * SY_POS_CUBE_TAGS * SY_POS_CUBE_TAGS);
    for (char c = 'a'; c <= 'z'; ++c) {
        const std::string path = folder + "/en_lts_" + std::string(1, c) + ".bin";
        EXPECT_EQ(access(path.c_str(), R_OK) == 0, c != 'v') << path;
    }
}

// Every fifth word of the dictionary (first entry of each word, the
// supplement over it) looked up by the engine in the sections this build
// wrote: it is found whole, and decodes to the dictionary's phones (from
// letter-to-sound where the entry stores none) and syllable count, with its
// primary stress on a syllable the dictionary stresses.
TEST(EnglexBuild, DataSetLexiconGivesTheDictionarysPronunciations)
{
    using navi::speechtest::MemoryPack;
    using navi::speechtest::PackCache;
    const std::string folder = NAVI_SPEECH_BUILD;
    const std::string dictPath = "/usr/share/festival/dicts/cmu/cmudict-0.4.out";
    auto readBytes = [](const std::string &path, std::vector<uint8_t> &out) {
        std::ifstream in(path, std::ios::binary);
        if (!in)
            return false;
        out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        return true;
    };
    navi::irf::PackWriter writer;
    std::vector<uint8_t> bytes;
    if (!readBytes(folder + "/en_lexicon_index.bin", bytes) || access(dictPath.c_str(), R_OK) != 0)
        GTEST_SKIP() << "the English sections or the dictionary are missing";
    writer.add(syId_EnLexiconIndex, bytes);
    ASSERT_TRUE(readBytes(folder + "/en_lexicon_entries.bin", bytes));
    writer.add(syId_EnLexiconEntries, bytes);
    for (const syResId *id : syId_EnLtsTreeIds) {
        const std::string path = folder + "/" + sectionFileName(*id);
        if (readBytes(path, bytes))
            writer.add(*id, bytes);
        else
            EXPECT_TRUE(id == &syId_EnLtsV) << path;
    }

    // The words as the build takes them.
    CmuReadReport cr;
    std::string error;
    auto dictionary = readCmuFile(dictPath, &cr, &error);
    ASSERT_TRUE(dictionary) << error;
    auto supplement = readSupplement(std::string(NAVI_SOURCE_DIR) + "/data/speech/en/supplement.txt", &error);
    ASSERT_TRUE(supplement) << error;
    std::map<std::string, DictEntry> words;
    for (const DictEntry &e : *supplement)
        words.emplace(e.word, e);
    for (const DictEntry &e : *dictionary)
        words.emplace(e.word, e);  // the first entry of a word, unless the supplement has it

    MemoryPack pack(writer.bytes());
    PackCache cache{1024, 64, 2};
    std::vector<uint64_t> heap(4 * 1024 * 1024 / 8);
    syEnv *env = nullptr;
    syHeap_Open(&env, heap.data(), static_cast<uint32_t>(heap.size() * 8));
    ASSERT_NE(env, nullptr);
    const syResPackDesc desc = cache.desc(pack);
    syResPack resPack{};
    syRes_PackOpen(&resPack, &desc);
    syResPackList *packs = syRes_OpenPackList(env, &resPack, 1);
    ASSERT_NE(packs, nullptr);
    syEnLex lex{};
    ASSERT_NE(syEnLex_Open(env, &lex, packs), 0);
    syEnLts lts{};
    syEnLts_Init(env, &lts, packs);
    ASSERT_NE(env->status, 0);

    size_t checked = 0, notFound = 0, phonesDiffer = 0, syllablesDiffer = 0, primaryOff = 0, fromLetters = 0;
    size_t k = 0;
    for (const auto &[word, entry] : words) {
        if (k++ % 5 != 0)
            continue;
        ++checked;
        pack.reads.clear();
        syEnLexItem items[SY_EN_LEX_MAX_ITEMS];
        const uint32_t n = syEnLex_Lookup(env, &lex, word.data(), static_cast<uint32_t>(word.size()), items);
        const syEnLexItem *whole = nullptr;
        for (uint32_t i = 0; i < n && i < SY_EN_LEX_MAX_ITEMS; ++i)
            if (items[i].letters == word.size() && items[i].kind == SY_EN_LEX_EXACT)
                whole = &items[i];
        if (whole == nullptr) {
            if (++notFound <= 5)
                ADD_FAILURE() << word << " not found";
            continue;
        }
        syEnEntry decoded{};
        syEnLex_Decode(env, &lex, &lts, whole->reference, &decoded, word.data(), static_cast<uint32_t>(word.size()));
        fromLetters += decoded.fromLetters;
        const std::vector<uint8_t> phones(decoded.phones, decoded.phones + decoded.phoneCount);
        // Entries of more than 16 phones keep letter-to-sound's phones.
        if (entry.phones.size() <= SY_EN_LEX_MAX_PHONES && phones != entry.phones && ++phonesDiffer <= 5)
            ADD_FAILURE() << word << ": phones differ";
        if (decoded.syllableCount != entry.syllables.size() && ++syllablesDiffer <= 5)
            ADD_FAILURE() << word << ": " << int(decoded.syllableCount) << " syllables";
        bool stressed = false;
        for (size_t s = 0; s < entry.syllables.size(); ++s)
            stressed = stressed || (s == decoded.primary && entry.syllables[s].stress != 0);
        const bool anyStress = std::any_of(entry.syllables.begin(), entry.syllables.end(),
                                           [](const DictSyllable &s) { return s.stress != 0; });
        primaryOff += anyStress && !stressed;
    }
    syEnLts_Release(env, &lts);
    syEnLex_Close(env, &lex);
    syRes_ClosePackList(env, packs);
    syHeap_Close(env);

    EXPECT_GT(checked, 20000u);
    EXPECT_EQ(notFound, 0u);
    EXPECT_EQ(phonesDiffer, 0u);
    EXPECT_EQ(syllablesDiffer, 0u);
    // Most entries store no phones: letter-to-sound gives them exactly.
    EXPECT_GT(fromLetters, checked / 2);
    // Only words whose stress pattern is none of the 64 and whose primary no
    // pattern has (about 20 in the whole dictionary) may lose it.
    EXPECT_LE(primaryOff, 10u);
}

}  // namespace
