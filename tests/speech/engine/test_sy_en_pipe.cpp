// The English pipeline: module creation order and where a broken section
// stops it, the per-sentence loop (no sentence without letters, one hand-off
// per sentence, a failed step or hand-off ends the loop, mode != 0 hands the
// ready utterance off once), the indexing before each hand-off on
// hand-built records (maps, sentinel fix-ups, edge breaks, refused records)
// and on the utterances a small pack gives (the lexicon words' phones arrive
// whole), and the ttsfront english stage printing the same utterances.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "speech/engine/data/sy_en_classes.h"
#include "speech/engine/data/sy_ids.h"
#include "speech/engine/english/sy_en_phones.h"
#include "speech/engine/english/sy_en_pipe.h"
#include "speech/engine/frame/sy_heap.h"
#include "speech/engine/frame/sy_res.h"
#include "tests/speech/engine/en_pipe_rig.h"
#include "tests/speech/engine/pack_fixture.h"
#include "tests/support/run_tool.h"
#include "tools/irf/container.h"
#include "tools/irf/lexicons.h"
#include "tools/irf/tables.h"
#include "tools/ttsfront/ttsfront_english.h"

namespace {

using navi::speechtest::MemoryPack;
using Bytes = std::vector<uint8_t>;

// Stress pattern numbers of the lexicon (sy_en_stress.h): "y" one stressed
// syllable, "ya" two with the first stressed, "a" one unstressed.
constexpr uint8_t kPatternY = 1;
constexpr uint8_t kPatternYa = 0;
constexpr uint8_t kPatternA = 46;

// The first token class with more than one candidate tag: its words need
// the cost cube.
uint8_t ambiguousClass()
{
    for (uint32_t c = 0; c < SY_EN_CLASS_COUNT; ++c)
        if (syEnClasses[c].count > 1)
            return static_cast<uint8_t>(c);
    return SY_EN_CLASS_NN;
}

struct LexWord {
    const char *letters;
    Bytes phones;
    uint8_t pattern;
    uint16_t syllables;
    bool ambiguous;
};

// The fixture's lexicon. The phones are valid codes, chosen only so that
// each word's phones can be recognised in the utterance.
const std::vector<LexWord> &lexWords()
{
    static const std::vector<LexWord> words = {
        {"turn", {7, 41, 22}, kPatternY, 1, true},
        {"left", {23, 36, 5, 7}, kPatternY, 1, false},
        {"onto", {29, 22, 7, 45}, kPatternYa, 2, false},
        {"the", {14, 29}, kPatternA, 1, false},
        {"road", {10, 40, 19}, kPatternY, 1, false},
        {"metres", {21, 44, 7, 41, 15}, kPatternYa, 2, false},
        {"keep", {8, 44, 6}, kPatternY, 1, true},
        {"right", {10, 31, 7}, kPatternY, 1, false},
    };
    return words;
}

struct PackOptions {
    bool lexicon = true;
    bool cube = true;
    bool cutIndex = false;  // the lexicon index section cut to 3 bytes
    bool cutTreeA = false;  // the tree of letter "a": a 3-byte section
};

Bytes packBytes(const PackOptions &o)
{
    navi::irf::PackWriter writer;
    std::string error;
    if (o.lexicon) {
        std::vector<navi::irf::EnLexWord> words;
        for (const LexWord &w : lexWords()) {
            navi::irf::EnLexWord word;
            word.letters = w.letters;
            word.pronunciation.phones = w.phones;
            word.pronunciation.stress = w.pattern;
            word.pronunciation.syllables = w.syllables;
            word.pronunciation.wordClass = w.ambiguous ? ambiguousClass() : SY_EN_CLASS_NN;
            words.push_back(word);
        }
        const auto sections = navi::irf::writeEnglishLexicon(words, {}, {}, &error);
        EXPECT_TRUE(sections.has_value()) << error;
        if (sections) {
            Bytes index = sections->index;
            if (o.cutIndex)
                index.resize(3);
            writer.add(syId_EnLexiconIndex, index);
            writer.add(syId_EnLexiconEntries, sections->entries);
        }
    }
    if (o.cutTreeA)
        writer.add(syId_EnLtsA, Bytes{1, 0, 0});
    if (o.cube) {
        const auto cube = navi::irf::writePosCube(100, {}, &error);
        EXPECT_TRUE(cube.has_value()) << error;
        if (cube)
            writer.add(syId_PosCube, *cube);
    }
    return writer.bytes();
}

// The engine over one pack written with the options.
struct Rig : navi::speechtest::EnPipeRig {
    explicit Rig(const PackOptions &o = {}) : EnPipeRig(packBytes(o)) {}
};

// The checks every handed-off utterance must pass: sentinels, maps and
// edge breaks as the indexing leaves them, and every real phone inside the
// syllable that holds it.
void expectIndexed(const syEnUtt &u)
{
    const int32_t sc = u.syllableCount;
    const int32_t pc = u.phoneCount;
    ASSERT_GE(sc, 6);
    ASSERT_LE(sc, SY_EN_MAX_SYLLABLES);
    ASSERT_GE(pc, 4);
    ASSERT_LE(pc, SY_EN_MAX_PHONES);
    EXPECT_EQ(u.phones[0], 0);
    EXPECT_EQ(u.phones[1], SY_EN_PHONE_START);
    EXPECT_EQ(u.phones[pc - 2], SY_EN_PHONE_END);
    EXPECT_EQ(u.phones[pc - 1], 0);
    EXPECT_EQ(u.phoneToSyllable[0], SY_EN_NONE);
    EXPECT_EQ(u.phoneToSyllable[1], 2);
    EXPECT_EQ(u.phoneToSyllable[pc - 2], sc - 3);
    EXPECT_EQ(u.phoneToSyllable[pc - 1], SY_EN_NONE);
    EXPECT_EQ(u.syllables[2].breakAfter, SY_EN_BREAK_EDGE);
    EXPECT_EQ(u.syllables[sc - 4].breakAfter, SY_EN_BREAK_EDGE);
    for (int32_t s = 3; s < sc - 3; ++s) {
        for (int32_t p = u.syllables[s].firstPhone; p < u.syllables[s + 1].firstPhone; ++p)
            EXPECT_EQ(u.phoneToSyllable[p], s) << "phone " << p;
    }
    // Every real syllable lies in one prosodic word, in order.
    ASSERT_GE(u.pwordCount, 1);
    EXPECT_EQ(u.pwordStarts[0], 3);
    EXPECT_EQ(u.pwordStarts[u.pwordCount], sc - 3);
    for (int32_t i = 0; i < u.pwordCount; ++i) {
        for (int32_t s = u.pwordStarts[i]; s < u.pwordStarts[i + 1]; ++s)
            EXPECT_EQ(u.syllableToPword[s], i);
    }
}

// The phones of word w of an utterance, all its syllables together, without
// a pause that a clause separator put behind it.
Bytes wordPhones(const syEnUtt &u, int32_t w)
{
    const syEnWord &word = u.words[w];
    const uint32_t from = u.syllables[word.firstSyllable].firstPhone;
    const uint32_t to = u.syllables[word.firstSyllable + word.syllables].firstPhone;
    Bytes out;
    for (uint32_t p = from; p < to; ++p)
        if (u.phones[p] != SY_EN_PHONE_PAUSE)
            out.push_back(u.phones[p]);
    return out;
}

// The syllables of word w that are not a pause.
uint32_t spokenSyllables(const syEnUtt &u, int32_t w)
{
    const syEnWord &word = u.words[w];
    uint32_t n = 0;
    for (uint32_t s = word.firstSyllable; s < word.firstSyllable + word.syllables; ++s)
        n += u.phones[u.syllables[s].firstPhone] != SY_EN_PHONE_PAUSE;
    return n;
}

std::string wordText(const std::string &text, const syEnWord &w)
{
    return text.substr(w.text, w.letters);
}

TEST(SyEnPipe, CreatesFromAFullPack)
{
    Rig rig;
    EXPECT_EQ(rig.env->status, 1);
    EXPECT_NE(rig.pipe.lex.index, nullptr);
    EXPECT_NE(rig.pipe.pos.item, nullptr);
    EXPECT_EQ(rig.pipe.traceSource, nullptr);
}

// A broken section stops Init at its step: the modules after it are not
// created (their records stay empty), and Release copes with what is there.
TEST(SyEnPipe, ABrokenSectionStopsInitAtItsStep)
{
    {
        PackOptions o;
        o.cutIndex = true;  // the first step fails
        Rig rig(o);
        EXPECT_EQ(rig.env->status, 0);
        EXPECT_EQ(rig.pipe.pos.item, nullptr);
        for (uint32_t l = 0; l < SY_EN_LTS_LETTERS; ++l)
            EXPECT_EQ(rig.pipe.lts.letters[l].phones, nullptr) << "letter " << l;
    }
    {
        PackOptions o;
        o.cutTreeA = true;  // letter-to-sound fails after the lexicon opened
        Rig rig(o);
        EXPECT_EQ(rig.env->status, 0);
        EXPECT_NE(rig.pipe.lex.index, nullptr);
        EXPECT_EQ(rig.pipe.pos.item, nullptr);
    }
    {
        // Without any English section the modules are there but empty.
        PackOptions o;
        o.lexicon = false;
        o.cube = false;
        Rig rig(o);
        EXPECT_EQ(rig.env->status, 1);
        EXPECT_EQ(rig.pipe.lex.index, nullptr);
        EXPECT_EQ(rig.pipe.pos.item, nullptr);
    }
}

TEST(SyEnPipe, TextWithoutLettersGivesNoSentence)
{
    for (const char *text : {"", "   ", ". , ? ! ;", ",,,", "... !"}) {
        Rig rig;
        rig.run(text);
        EXPECT_EQ(rig.env->status, 1) << '"' << text << '"';
        EXPECT_TRUE(rig.handed.empty()) << '"' << text << '"';
    }
}

TEST(SyEnPipe, HandsOffEachSentenceIndexedAndTagged)
{
    Rig rig;
    const std::string text = "Turn left onto the road. In metres, keep right.";
    rig.run(text);
    ASSERT_EQ(rig.env->status, 1);
    ASSERT_EQ(rig.handed.size(), 2u);
    const std::vector<std::vector<std::string>> expected = {{"Turn", "left", "onto", "the", "road"},
                                                           {"In", "metres", "keep", "right"}};
    for (size_t n = 0; n < rig.handed.size(); ++n) {
        SCOPED_TRACE("sentence " + std::to_string(n + 1));
        const syEnUtt &u = *rig.handed[n];
        expectIndexed(u);
        // The words with letters (a clause separator makes words of its own).
        std::vector<int32_t> lettered;
        for (int32_t w = 0; w < u.wordCount; ++w)
            if (u.words[w].letters > 0)
                lettered.push_back(w);
        ASSERT_EQ(lettered.size(), expected[n].size());
        for (size_t k = 0; k < lettered.size(); ++k) {
            const int32_t w = lettered[k];
            EXPECT_EQ(wordText(text, u.words[w]), expected[n][k]);
            // Tagging replaced every class by a tag.
            EXPECT_LT(u.words[w].tag, SY_EN_TAG_COUNT);
            // A lexicon word arrives with the lexicon's phones, whole.
            std::string lower = expected[n][k];
            for (char &c : lower)
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            for (const LexWord &lw : lexWords()) {
                if (lower == lw.letters) {
                    EXPECT_EQ(wordPhones(u, w), lw.phones) << lower;
                    EXPECT_EQ(spokenSyllables(u, w), lw.syllables) << lower;
                }
            }
        }
    }
    // No grouping rule holds for "Turn left onto the road.": its five words
    // stay five prosodic words.
    EXPECT_EQ(rig.handed[0]->pwordCount, 5);
}

TEST(SyEnPipe, AFailedStepEndsTheLoop)
{
    {
        // Without the cost cube the first ambiguous word fails the tagger:
        // nothing is handed off.
        PackOptions o;
        o.cube = false;
        Rig rig(o);
        rig.run("Turn left. Keep right.");
        EXPECT_EQ(rig.env->status, 0);
        EXPECT_TRUE(rig.handed.empty());
    }
    {
        // A hand-off that fails the status word ends the run there.
        Rig rig;
        rig.failAtHandOff = 1;
        rig.run("Turn left. Keep right. Turn right.");
        EXPECT_EQ(rig.env->status, 0);
        EXPECT_EQ(rig.handed.size(), 1u);
    }
    {
        // A failed environment runs nothing.
        Rig rig;
        syEnv_Fail(rig.env);
        rig.run("Turn left.");
        EXPECT_TRUE(rig.handed.empty());
    }
}

// mode != 0: the record was built from phone symbols; it goes to the back
// end once, untouched apart from the text cursor, and the text is not read.
TEST(SyEnPipe, ModeNonZeroHandsOffTheReadyUtteranceOnce)
{
    Rig rig;
    const uint8_t symbols[] = {0xCD, 'h', 'e', 'l', 0xCD, 'o', 'u'};
    ASSERT_EQ(syEnUtt_FromPhones(rig.env, rig.utt.get(), symbols, sizeof symbols), (int32_t)sizeof symbols);
    ASSERT_GT(rig.utt->syllableCount, 6);
    const syEnUtt before = *rig.utt;
    rig.run("Turn left. Keep right.", 1);
    EXPECT_EQ(rig.env->status, 1);
    ASSERT_EQ(rig.handed.size(), 1u);
    const syEnUtt &u = *rig.handed[0];
    EXPECT_EQ(u.textCursor, 0u);
    EXPECT_EQ(u.wordCount, before.wordCount);
    EXPECT_EQ(u.syllableCount, before.syllableCount);
    EXPECT_EQ(u.phoneCount, before.phoneCount);
    EXPECT_EQ(std::memcmp(u.phones, before.phones, sizeof u.phones), 0);
    EXPECT_EQ(std::memcmp(u.syllables, before.syllables, sizeof u.syllables), 0);
    // The phone-symbol builder indexes as the loop does.
    expectIndexed(u);
}

// A record laid out by hand: two words, "ab|cd" (two syllables) and "e".
// Phones 0 252 a b c d e 253 0; syllables 0..2 and 6..8 are sentinels.
void layOut(syEnUtt *u)
{
    *u = syEnUtt{};
    const uint8_t phones[] = {0, SY_EN_PHONE_START, 6, 28, 7, 36, 42, SY_EN_PHONE_END, 0};
    u->phoneCount = sizeof phones;
    std::memcpy(u->phones, phones, sizeof phones);
    const uint16_t first[] = {0, 0, 1, 2, 4, 6, 7, 8, 9};
    u->syllableCount = 9;
    for (int s = 0; s < 9; ++s) {
        u->syllables[s].firstPhone = first[s];
        u->syllables[s].stress = (s < 3 || s > 5) ? SY_EN_STRESS_SENTINEL : SY_EN_STRESS_LIGHT;
        u->syllables[s].breakAfter = 3;
    }
    u->wordCount = 3;
    u->words[0].firstSyllable = 3;
    u->words[0].syllables = 2;
    u->words[1].firstSyllable = 5;  // a word without syllables (punctuation)
    u->words[1].syllables = 0;
    u->words[2].firstSyllable = 5;
    u->words[2].syllables = 1;
}

TEST(SyEnPipeIndex, MapsAndEdgeBreaksOfAHandBuiltRecord)
{
    std::unique_ptr<syEnUtt> u = std::make_unique<syEnUtt>();
    layOut(u.get());
    // Stale entries from a longer sentence before.
    for (uint16_t &e : u->phoneToSyllable)
        e = 77;
    syEnPipe_WordsAsProsodicWords(u.get());
    ASSERT_EQ(u->pwordCount, 2);
    EXPECT_EQ(u->pwordStarts[0], 3);
    EXPECT_EQ(u->pwordStarts[1], 5);
    EXPECT_EQ(u->pwordStarts[2], 6);

    syEnv env{};
    env.status = 1;
    syEnPipe_Index(&env, u.get());
    ASSERT_EQ(env.status, 1);
    const uint16_t map[] = {255, 2, 3, 3, 4, 4, 5, 6, 255};
    for (int p = 0; p < 9; ++p)
        EXPECT_EQ(u->phoneToSyllable[p], map[p]) << "phone " << p;
    EXPECT_EQ(u->phoneToSyllable[9], 77);  // past the phone count: untouched
    EXPECT_EQ(u->syllableToPword[3], 0);
    EXPECT_EQ(u->syllableToPword[4], 0);
    EXPECT_EQ(u->syllableToPword[5], 1);
    const uint8_t breaks[] = {3, 3, 10, 3, 3, 10, 3, 3, 3};
    for (int s = 0; s < 9; ++s)
        EXPECT_EQ(u->syllables[s].breakAfter, breaks[s]) << "syllable " << s;
}

TEST(SyEnPipeIndex, EmptySentenceKeepsTheSentinelFixUps)
{
    // No real syllable: six sentinels, four phones.
    std::unique_ptr<syEnUtt> u = std::make_unique<syEnUtt>();
    u->syllableCount = 6;
    u->phoneCount = 4;
    u->phones[1] = SY_EN_PHONE_START;
    u->phones[2] = SY_EN_PHONE_END;
    for (int s = 0; s < 6; ++s)
        u->syllables[s].firstPhone = static_cast<uint16_t>(s < 3 ? 1 : 2);
    syEnPipe_WordsAsProsodicWords(u.get());
    EXPECT_EQ(u->pwordCount, 0);
    syEnv env{};
    env.status = 1;
    syEnPipe_Index(&env, u.get());
    ASSERT_EQ(env.status, 1);
    EXPECT_EQ(u->phoneToSyllable[0], 255);
    EXPECT_EQ(u->phoneToSyllable[1], 2);
    EXPECT_EQ(u->phoneToSyllable[2], 3);
    EXPECT_EQ(u->phoneToSyllable[3], 255);
    EXPECT_EQ(u->syllables[2].breakAfter, SY_EN_BREAK_EDGE);
}

// Records whose counts or indexes break the layout: status 0, and the
// record stays as it was (no map written, no break set).
TEST(SyEnPipeIndex, RefusesRecordsThatBreakTheLayout)
{
    struct Row {
        const char *what;
        void (*spoil)(syEnUtt *);
    };
    const Row rows[] = {
        {"five syllables", [](syEnUtt *u) { u->syllableCount = 5; }},
        {"syllables past the record", [](syEnUtt *u) { u->syllableCount = SY_EN_MAX_SYLLABLES + 1; }},
        {"three phones", [](syEnUtt *u) { u->phoneCount = 3; }},
        {"phones past the record", [](syEnUtt *u) { u->phoneCount = SY_EN_MAX_PHONES + 1; }},
        {"negative prosodic-word count", [](syEnUtt *u) { u->pwordCount = -1; }},
        {"prosodic words past the record", [](syEnUtt *u) { u->pwordCount = SY_EN_MAX_PWORDS; }},
        {"prosodic word past the syllables", [](syEnUtt *u) { u->pwordStarts[2] = 9; }},
        {"prosodic words backwards", [](syEnUtt *u) { u->pwordStarts[1] = 2; }},
        {"first phones backwards", [](syEnUtt *u) { u->syllables[4].firstPhone = 1; }},
        {"first phone past the phones", [](syEnUtt *u) { u->syllables[6].firstPhone = 40; }},
    };
    for (const Row &row : rows) {
        std::unique_ptr<syEnUtt> u = std::make_unique<syEnUtt>();
        layOut(u.get());
        syEnPipe_WordsAsProsodicWords(u.get());
        row.spoil(u.get());
        const syEnUtt before = *u;
        syEnv env{};
        env.status = 1;
        syEnPipe_Index(&env, u.get());
        EXPECT_EQ(env.status, 0) << row.what;
        EXPECT_EQ(std::memcmp(u.get(), &before, sizeof before), 0) << row.what;
    }
}

// The ttsfront english stage reads its text through the text intake first:
// a pack with the English sections alone (no character mapper or rules) is
// refused with a message, not read as if the intake had nothing to say.
TEST(TtsfrontEnglish, NeedsThePacksTextIntake)
{
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("sy_en_pipe_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::filesystem::path packPath = dir / "english.irf";
    {
        const Bytes bytes = packBytes({});
        std::ofstream out(packPath, std::ios::binary);
        out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    const navi::testsupport::ToolOutcome o = navi::testsupport::RunTool(
        TTSFRONT_EXE, {"--pack", packPath.string(), "--text", "Turn left.", "--stage", "english"}, dir);
    EXPECT_EQ(o.exit, 1) << o.out << o.err;
    EXPECT_EQ(o.err.rfind("ttsfront: ", 0), 0u) << o.err;
    EXPECT_EQ(o.out.find("sentence"), std::string::npos) << o.out;
    std::filesystem::remove_all(dir);
}

TEST(TtsfrontEnglish, RefusesBadArguments)
{
    for (const char *args : {"--pack x --text a --stage english --mode 3", "--pack x --text a --mode 1 --stage chunks",
                             "--pack x --text a --stage english --codepage 936"}) {
        const std::string command = std::string(TTSFRONT_EXE) + " " + args + " 2>/dev/null";
        const int status = std::system(command.c_str());
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << args;
    }
}

}  // namespace
