// The reader of Latin letters and English words inside Chinese text, on a
// small English lexicon written by tools/irf's writeEnglishLexicon and
// letter-to-sound trees encoded by tools/irf (or none: every letter then
// takes the first phone of its list): spelled, lexicon and letter-to-sound
// words, the syllable cutter, the phone-symbol reader, the ASCII
// conversion, and the reader behind the Chinese processor's run flush.
//
// Expected units are worked out by hand from the letter-name table, the
// fixture's phones through the phone-to-unit table (consonants as listed,
// vowels + 80) and the bonding passes.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "speech/engine/chinese/sy_cn_latin.h"
#include "speech/engine/chinese/sy_cn_latin_dict.h"
#include "speech/engine/chinese/sy_cn_latin_tree.h"
#include "speech/engine/data/sy_layouts.h"
#include "speech/engine/chinese/sy_cn_private.h"
#include "speech/engine/data/sy_ids.h"
#include "speech/engine/english/sy_en_lex.h"
#include "speech/engine/english/sy_en_lts.h"
#include "speech/engine/frame/sy_heap.h"
#include "speech/engine/frame/sy_res.h"
#include "tests/speech/engine/cn_rig.h"
#include "tests/speech/engine/pack_fixture.h"
#include "tools/englex/lts_train.h"
#include "tools/irf/container.h"
#include "tools/irf/lexicons.h"
#include "tools/irf/dtree.h"
#include "tools/irf/ltsset.h"
#include "tools/irf/treedesc.h"

namespace navi::speechtest {
namespace {

using Bytes = std::vector<uint8_t>;
using Units = std::vector<uint8_t>;

irf::EnLexWord word(const char *letters, Bytes phones, uint8_t pattern, uint16_t syllables)
{
    irf::EnLexWord w;
    w.letters = letters;
    w.pronunciation.phones = std::move(phones);
    w.pronunciation.stress = pattern;
    w.pronunciation.syllables = syllables;
    w.pronunciation.wordClass = 1;
    return w;
}

// Stress patterns by number: 1 "y" (primary), 46 "a", 60 "aa" (no primary).
std::vector<irf::EnLexWord> fixtureWords()
{
    return {
        word("a", {39}, 46, 1),
        word("cat", {8, 35, 7}, 1, 1),        // k ae t: 97 115 95
        word("led", {23, 36, 19}, 1, 1),      // l eh d: 103 116 94
        word("upon", {39, 6, 28, 22}, 60, 2), // ax p aa n: 119 93 108 102
    };
}


std::string sizesText(const std::vector<uint32_t> &sizes)
{
    std::string s;
    for (size_t k = 0; k < sizes.size(); k++)
        s += (k ? "," : "") + std::to_string(sizes[k]);
    return s;
}

// A one-leaf letter tree: the letter always takes entry cls of its list.
Bytes leafTree(uint32_t cls)
{
    const std::string text = "tree features=12 sizes=" + sizesText(navi::englex::ltsLetterFeatureSizes()) +
                             " confidences=no\n(leaf " + std::to_string(cls) + ")\n";
    std::string error;
    auto tree = irf::parseTreeDesc(text, &error);
    EXPECT_TRUE(tree.has_value()) << error;
    auto bytes = irf::encodeDecisionTree(tree.value_or(irf::TreeDesc{}), irf::DecisionTreeOptions{}, &error);
    EXPECT_TRUE(bytes.has_value()) << error;
    return bytes.value_or(Bytes{});
}

// One syllable slot as the tests compare it.
struct Syl {
    Units units;
    uint8_t tone;
    uint8_t label;
    bool operator==(const Syl &o) const { return units == o.units && tone == o.tone && label == o.label; }
};

std::ostream &operator<<(std::ostream &os, const Syl &s)
{
    os << "[";
    for (uint8_t u : s.units)
        os << int(u) << " ";
    return os << "tone " << int(s.tone) << " label " << int(s.label) << "]";
}

// The pipeline parts the reader uses (English lexicon and letter-to-sound
// over a pack in memory) and a run whose text the reader reads.
struct LatinRig {
    std::vector<uint64_t> heap = std::vector<uint64_t>(256 * 1024 / 8);
    syEnv *env = nullptr;
    MemoryPack pack;
    syResPack resPack{};
    syResPackList *packs = nullptr;
    syEnLex lex{};
    syEnLts lts{};
    std::unique_ptr<syCnPipe> pipe = std::make_unique<syCnPipe>();
    std::unique_ptr<syCnRun> run = std::make_unique<syCnRun>();
    uint8_t text[SY_CN_RUN_BYTES] = {};

    // trees: letter -> the entry its one-leaf tree always gives.
    explicit LatinRig(bool withLexicon = true, const std::map<char, uint32_t> &trees = {})
    {
        irf::PackWriter w;
        if (withLexicon) {
            std::string error;
            auto s = irf::writeEnglishLexicon(fixtureWords(), {}, irf::EnLexOptions{}, &error);
            EXPECT_TRUE(s.has_value()) << error;
            if (s) {
                w.add(syId_EnLexiconIndex, s->index);
                w.add(syId_EnLexiconEntries, s->entries);
            }
        } else {
            w.add(syId_EnWordDict, Bytes(8, 0));
        }
        for (const auto &[letter, cls] : trees)
            w.add(*syId_EnLtsTreeIds[letter - 'a'], leafTree(cls));
        pack.bytes = w.bytes();
        syHeap_Open(&env, heap.data(), static_cast<uint32_t>(heap.size() * 8));
        const syResPackDesc d = pack.desc();
        syRes_PackOpen(&resPack, &d);
        packs = syRes_OpenPackList(env, &resPack, 1);
        syEnLex_Open(env, &lex, packs);
        syEnLts_Init(env, &lts, packs);
        EXPECT_NE(syEnv_Ok(env), 0);
        std::memset(pipe.get(), 0, sizeof *pipe);
        pipe->enLex = &lex;
        pipe->enLts = &lts;
        clearRun();
    }

    ~LatinRig()
    {
        syEnLts_Release(env, &lts);
        syEnLex_Close(env, &lex);
        if (packs != nullptr)
            syRes_ClosePackList(env, packs);
        syHeap_Close(env);
    }

    void clearRun()
    {
        std::memset(run.get(), 0, sizeof *run);
        run->text = text;
        run->kind = SY_CN_SCRIPT_LATIN;
    }

    // Reads s as the run's pending text (mode: the English word reading
    // mode) and answers the run's slots.
    std::vector<Syl> read(const std::string &s, uint8_t mode = 0)
    {
        clearRun();
        pipe->englishMode = mode;
        std::memcpy(text, s.data(), s.size());
        run->pending = static_cast<uint8_t>(s.size());
        EXPECT_NE(syCnLatin_Read(env, pipe.get(), run.get(), text, static_cast<uint32_t>(s.size())), 0) << s;
        return slots();
    }

    std::vector<Syl> slots() const
    {
        std::vector<Syl> out;
        for (uint32_t i = 0; i < run->slotCount; ++i) {
            const syCnSlot &slot = run->slots[i];
            EXPECT_EQ(slot.syl.script, SY_CN_SCRIPT_LATIN);
            out.push_back({Units(slot.units, slot.units + slot.unitCount), slot.syl.tone, slot.syl.label});
        }
        return out;
    }
};

// ---- Words ----

TEST(CnLatin, WordsAreSpelledOrRead)
{
    struct Row {
        const char *what;
        std::string text;
        uint8_t mode;
        std::vector<Syl> syllables;
    };
    // Letter names: L 116 103, E 124, D 94 124, W 94 109 92 | 103 105 127.
    const Row rows[] = {
        {"a short upper-case word is spelled", "LED", 0, {{{116, 103}, 2, 2}, {{124}, 2, 0}, {{94, 124}, 2, 0}}},
        {"the same letters in lower case come from the lexicon", "led", 0, {{{103, 116, 94}, 2, 2}}},
        {"W is two syllables", "W", 0, {{{94, 109, 92}, 2, 2}, {{103, 105, 127}, 1, 0}}},
        {"mode 1 spells every word", "led", 1, {{{116, 103}, 2, 2}, {{124}, 2, 0}, {{94, 124}, 2, 0}}},
        // "led" is in the lexicon but "x" continues it: letter-to-sound on
        // the whole run (no trees: l 23, e 39, d 19, x 8 1), one syllable.
        {"a lexicon word followed by letters", "ledx", 0, {{{103, 119, 94, 97, 81}, 2, 2}}},
        // No primary stress: the first vowel's syllable takes 4.
        {"an entry without primary stress", "upon", 0, {{{119}, 4, 2}, {{93, 108, 102}, 1, 0}}},
        // Letter-to-sound b 18, a 28, n 22: three open syllables, none
        // stressed by the (missing) stress tree, so the first takes 2.
        {"letter-to-sound word", "banana", 0, {{{92, 108}, 2, 2}, {{102, 108}, 1, 0}, {{102, 108}, 1, 0}}},
        // Mode 2 spells a word without vowel letters, reads the others.
        {"mode 2, no vowel letter", "xlt", 2, {{{116, 97, 81}, 2, 2}, {{116, 103}, 2, 0}, {{95, 124}, 2, 0}}},
        {"mode 2, a vowel letter", "cat", 2, {{{97, 115, 95}, 2, 2}}},
        // A hyphen ends the lexicon word; each word starts at label 2.
        {"two words", "cat-led", 0, {{{97, 115, 95}, 2, 2}, {{103, 116, 94}, 2, 2}}},
        {"leading non-letters are skipped", "'-led", 0, {{{103, 116, 94}, 2, 2}}},
        {"a digit inside: not read here", "G15", 0, {}},
        {"a blank inside: not read here", "a b", 0, {}},
    };
    LatinRig rig;
    for (const Row &row : rows)
        EXPECT_EQ(rig.read(row.text, row.mode), row.syllables) << row.what;
}

TEST(CnLatin, AWordWithoutPhonesIsSpelled)
{
    // Without letter-to-sound a word outside the lexicon has no phones and
    // is spelled; lexicon words are still read.
    LatinRig rig;
    rig.pipe->enLts = nullptr;
    EXPECT_EQ(rig.read("banana").size(), 6u);
    EXPECT_EQ(rig.read("bab"), (std::vector<Syl>{{{92, 124}, 2, 2}, {{117}, 2, 0}, {{92, 124}, 2, 0}}));
    EXPECT_EQ(rig.read("led"), (std::vector<Syl>{{{103, 116, 94}, 2, 2}}));
    // Trees that give "no phone" for every letter: the module falls back
    // to each letter's first real phone, so the word is read (h 9, e 39).
    LatinRig silent(true, {{'h', 1}, {'e', 8}});
    EXPECT_EQ(silent.read("heh"), (std::vector<Syl>{{{98, 119, 98}, 2, 2}}));
}

TEST(CnLatin, TextOffsetsAndBreaksAroundWords)
{
    LatinRig rig;
    rig.read("cat-LED");
    const syCnRun &run = *rig.run;
    ASSERT_EQ(run.slotCount, 4);
    // A read word's syllables carry its first letter's offset; spelled
    // letters their own.
    EXPECT_EQ(run.slots[0].syl.textOffset, 0);
    EXPECT_EQ(run.slots[1].syl.textOffset, 4);
    EXPECT_EQ(run.slots[2].syl.textOffset, 5);
    EXPECT_EQ(run.slots[3].syl.textOffset, 6);
    // Break 2 before each word and after the last; inside the word none.
    EXPECT_EQ(run.slots[0].syl.breakBefore, 2);
    EXPECT_EQ(run.slots[1].syl.breakBefore, 2);
    EXPECT_EQ(run.slots[2].syl.breakBefore, 0);
    EXPECT_EQ(run.slots[4].syl.breakBefore, 2);
    // Word lengths and rhythm units: cat one, LED three.
    EXPECT_EQ(run.slots[0].wordLen, 1);
    EXPECT_EQ(run.slots[1].wordLen, 3);
    EXPECT_EQ(run.slots[2].wordLen, -1);
    EXPECT_EQ(run.slots[3].wordLen, -2);
    EXPECT_EQ(run.slots[1].rhythm, 3);
    EXPECT_EQ(run.slots[3].rhythm, -2);
    // Only the spelled word's syllables carry the spelled flag.
    EXPECT_EQ(run.slots[0].spelled, 0);
    EXPECT_EQ(run.slots[1].spelled, 1);
    EXPECT_EQ(run.slots[3].spelled, 1);

    // A fixed break is kept.
    rig.clearRun();
    std::memcpy(rig.text, "led", 3);
    rig.run->pending = 3;
    rig.run->slots[0].flags = SY_CN_FLAG_BREAK_FIXED;
    rig.run->slots[0].syl.breakBefore = 4;
    ASSERT_NE(syCnLatin_Read(rig.env, rig.pipe.get(), rig.run.get(), rig.text, 3), 0);
    EXPECT_EQ(rig.run->slots[0].syl.breakBefore, 4);
    EXPECT_EQ(rig.run->slots[0].flags & SY_CN_FLAG_BREAK_FIXED, SY_CN_FLAG_BREAK_FIXED);
}

TEST(CnLatin, SixteenSyllablesAreRhythmUnitsOfFifteenAndOne)
{
    LatinRig rig;
    // Eight W (three equal letters: spelled), two syllables each.
    const std::vector<Syl> s = rig.read("WWWWWWWW");
    ASSERT_EQ(s.size(), 16u);
    const syCnRun &run = *rig.run;
    EXPECT_EQ(run.slots[0].rhythm, 15);
    EXPECT_EQ(run.slots[14].rhythm, -14);
    EXPECT_EQ(run.slots[15].rhythm, 1);
    EXPECT_EQ(run.slots[0].wordLen, 16);
    EXPECT_EQ(run.slots[15].wordLen, -15);
    for (uint32_t i = 0; i <= 16; ++i)
        EXPECT_EQ(run.slots[i].syl.breakBefore, i == 0 || i == 15 || i == 16 ? 2 : 0) << i;

    // Mode 1: cut the same, but no break around the word.
    rig.read("WWWWWWWW", 1);
    EXPECT_EQ(run.slots[15].rhythm, 1);
    EXPECT_EQ(run.slots[0].syl.breakBefore, 0);
    EXPECT_EQ(run.slots[15].syl.breakBefore, 2);
    EXPECT_EQ(run.slots[16].syl.breakBefore, 0);
}

TEST(CnLatin, NothingIsReadWithoutLexiconOrWithTheStatusWordZero)
{
    LatinRig none(false);
    EXPECT_TRUE(none.read("led").empty());

    LatinRig rig;
    rig.clearRun();
    std::memcpy(rig.text, "led", 3);
    rig.run->pending = 3;
    syEnv_Fail(rig.env);
    EXPECT_EQ(syCnLatin_Read(rig.env, rig.pipe.get(), rig.run.get(), rig.text, 3), 0);
    EXPECT_EQ(rig.run->slotCount, 0);
}

TEST(CnLatin, AFullRunTakesNoMoreSlots)
{
    LatinRig rig;
    rig.clearRun();
    rig.run->slotCount = SY_CN_RUN_SLOTS - 3;
    std::memcpy(rig.text, "WWWWW", 5);
    rig.run->pending = 5;
    ASSERT_NE(syCnLatin_Read(rig.env, rig.pipe.get(), rig.run.get(), rig.text, 5), 0);
    EXPECT_EQ(rig.run->slotCount, SY_CN_RUN_SLOTS);
}

TEST(CnLatin, LongRunsAreReadInPiecesOfFifteen)
{
    // 200 letters, read as the flush reads them (steps of 15) and in one
    // call: every letter spelled (three equal letters), nothing beyond the
    // run's slots.
    LatinRig rig;
    const std::string letters(200, 'z');
    rig.clearRun();
    std::memcpy(rig.text, letters.data(), SY_CN_RUN_BYTES);
    rig.run->pending = SY_CN_RUN_BYTES;
    ASSERT_NE(syCnLatin_Read(rig.env, rig.pipe.get(), rig.run.get(), rig.text, SY_CN_RUN_BYTES), 0);
    EXPECT_EQ(rig.run->slotCount, SY_CN_RUN_BYTES);  // one syllable per z
    EXPECT_EQ(rig.run->slots[15].syl.label, SY_CN_LATIN_WORD_START);  // a new piece, a new word
    // The same text outside the run (offsets continue after the pending
    // text), longer than the run holds: stops at the run's slots.
    rig.clearRun();
    ASSERT_NE(syCnLatin_Read(rig.env, rig.pipe.get(), rig.run.get(), reinterpret_cast<const uint8_t *>(letters.data()),
                             static_cast<uint32_t>(letters.size())),
              0);
    EXPECT_EQ(rig.run->slotCount, SY_CN_RUN_SLOTS);
}

TEST(CnLatin, AnyBytesAreReadWithinTheRun)
{
    // Random letters, hyphens, apostrophes and other bytes, random phone
    // symbols and random unit strings: the run's slots and each slot's
    // units stay bounded, and the status word stays set.
    LatinRig rig;
    std::mt19937 rng(47);
    const std::string alphabet = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ'-";
    for (int round = 0; round < 300; ++round) {
        rig.clearRun();
        const uint32_t len = 1 + rng() % SY_CN_RUN_BYTES;
        for (uint32_t i = 0; i < len; ++i)
            rig.text[i] = round % 3 == 0 ? static_cast<uint8_t>(rng()) : static_cast<uint8_t>(alphabet[rng() % alphabet.size()]);
        rig.run->pending = static_cast<uint8_t>(len);
        rig.pipe->englishMode = static_cast<uint8_t>(rng() % 3);
        ASSERT_NE(syCnLatin_Read(rig.env, rig.pipe.get(), rig.run.get(), rig.text, len), 0);
        ASSERT_LE(rig.run->slotCount, SY_CN_RUN_SLOTS);
        for (uint32_t s = 0; s < rig.run->slotCount; ++s) {
            ASSERT_LE(rig.run->slots[s].unitCount, SY_CN_SLOT_UNITS);
            for (uint32_t k = 0; k < rig.run->slots[s].unitCount; ++k) {
                ASSERT_GE(rig.run->slots[s].units[k], 81);
                ASSERT_LE(rig.run->slots[s].units[k], 127);
            }
            ASSERT_LT(rig.run->slots[s].syl.textOffset, len);
        }
        rig.clearRun();
        std::vector<uint8_t> symbols(rng() % 900);
        for (uint8_t &b : symbols)
            b = static_cast<uint8_t>(rng());
        syCnLatin_ReadPhones(rig.run.get(), symbols.data(), static_cast<uint32_t>(symbols.size()));
        ASSERT_LE(rig.run->slotCount, SY_CN_RUN_SLOTS);
        std::vector<uint8_t> units(rng() % 300);
        for (uint8_t &u : units)
            u = static_cast<uint8_t>(rng());
        uint8_t starts[16];
        ASSERT_LE(syCnLatin_SyllableStarts(units.data(), static_cast<uint32_t>(units.size()), starts, sizeof starts),
                  sizeof starts);
    }
    EXPECT_NE(syEnv_Ok(rig.env), 0);
}

// ---- Spelling and syllables ----

TEST(CnLatin, SpellGivesTheLetterNames)
{
    uint8_t units[6 * 8] = {};
    const uint8_t abc[] = {'a', 'Q', 'w', '1', 'x'};
    const uint32_t n = syCnLatin_Spell(abc, sizeof abc, units);
    EXPECT_EQ(Units(units, units + n), (Units{117, 97, 105, 127, 94, 109, 92, 103, 105, 127, 116, 97, 81}));
}

TEST(CnLatin, SyllableCutter)
{
    struct Row {
        const char *what;
        Units units;
        Units starts;
    };
    const Row rows[] = {
        {"no unit", {}, {}},
        {"one unit", {95}, {0}},
        {"cat: consonant, vowel, closing consonant", {97, 115, 95}, {0}},
        {"banana: open syllables", {92, 108, 102, 108, 102, 108}, {0, 2, 4}},
        // s t r i ng: t r bond, r opens i, i takes ng, s opens the rest.
        {"string", {81, 95, 89, 122, 104}, {0}},
        // e k s | t r a: k and s close e's syllable, t r a open the next.
        {"extra", {116, 97, 81, 95, 89, 108}, {0, 3}},
        // ax | p aa n: a lone vowel, then p opens aa, n closes it.
        {"upon", {119, 93, 108, 102}, {0, 1}},
        // k l: a stop before l opens the vowel's syllable together.
        {"clue", {97, 103, 127}, {0}},
        {"glide before a vowel", {105, 108}, {0}},
        {"two vowels", {124, 119}, {0, 1}},
    };
    for (const Row &row : rows) {
        uint8_t starts[64] = {};
        const uint32_t n = syCnLatin_SyllableStarts(row.units.data(), static_cast<uint32_t>(row.units.size()),
                                                    starts, sizeof starts);
        EXPECT_EQ(Units(starts, starts + n), row.starts) << row.what;
    }
}

TEST(CnLatin, LongUnitStringsAreCutInWindowsOfTheBondTable)
{
    uint8_t starts[256] = {};
    // 200 units of t iy: every pair a syllable, across the windows.
    Units ti;
    for (int i = 0; i < 100; ++i)
        ti.insert(ti.end(), {95, 124});
    ASSERT_EQ(syCnLatin_SyllableStarts(ti.data(), 200, starts, sizeof starts), 100u);
    for (uint32_t k = 0; k < 100; ++k)
        EXPECT_EQ(starts[k], 2 * k);
    // 200 consonants: one syllable per window of 64 units.
    const Units s(200, 81);
    ASSERT_EQ(syCnLatin_SyllableStarts(s.data(), 200, starts, sizeof starts), 4u);
    EXPECT_EQ(Units(starts, starts + 4), (Units{0, 64, 128, 192}));
    // s t iy repeated: the first window ends after the last vowel of its
    // 64 units (unit 62), so no syllable spans a window's end.
    Units sti;
    for (int i = 0; i < 67; ++i)
        sti.insert(sti.end(), {81, 95, 124});
    const uint32_t n = syCnLatin_SyllableStarts(sti.data(), static_cast<uint32_t>(sti.size()), starts, sizeof starts);
    bool cutAt63 = false;
    for (uint32_t k = 0; k < n; ++k) {
        const uint32_t end = k + 1 < n ? starts[k + 1] : static_cast<uint32_t>(sti.size());
        uint32_t vowels = 0;
        for (uint32_t i = starts[k]; i < end; ++i)
            vowels += sti[i] == 124 ? 1u : 0u;
        EXPECT_EQ(vowels, 1u) << "syllable " << k;
        cutAt63 = cutAt63 || starts[k] == 63;
    }
    EXPECT_TRUE(cutAt63);

    // Written as slots: a syllable longer than a slot continues in the
    // next one, and the run's slots bound the writing.
    LatinRig rig;
    rig.clearRun();
    const Units ten(10, 81);
    EXPECT_EQ(syCnLatin_Syllabify(rig.run.get(), 0, ten.data(), 10, nullptr, 0), 2u);
    EXPECT_EQ(rig.run->slots[0].unitCount, SY_CN_SLOT_UNITS);
    EXPECT_EQ(rig.run->slots[1].unitCount, 2);
    rig.clearRun();
    EXPECT_EQ(syCnLatin_Syllabify(rig.run.get(), SY_CN_RUN_SLOTS - 2, ti.data(), 200, nullptr, 0), 2u);
    EXPECT_EQ(rig.run->slotCount, SY_CN_RUN_SLOTS);
}

TEST(CnLatin, StressMarksSetTheSyllablesCodes)
{
    LatinRig rig;
    // ax p aa n | t iy: marks 1 (first vowel, no primary), 9, 10.
    const Units units = {119, 93, 108, 102, 95, 124};
    const uint8_t marks[] = {1, 0, 9, 0, 0, 10};
    ASSERT_EQ(syCnLatin_Syllabify(rig.run.get(), 0, units.data(), 6, marks, 0), 3u);
    EXPECT_EQ(rig.run->slots[0].syl.tone, 4);
    EXPECT_EQ(rig.run->slots[1].syl.tone, 3);
    EXPECT_EQ(rig.run->slots[2].syl.tone, 2);
}

// ---- Phone symbols ----

TEST(CnLatin, PhoneSymbolsBecomeSyllables)
{
    LatinRig rig;
    struct Row {
        const char *what;
        std::string symbols;
        std::vector<Syl> syllables;
    };
    const Row rows[] = {
        // h schwa ' l schwa-u: stress on the second syllable.
        {"stress mark", "h\xC1'l\xC1u", {{{98, 119}, 1, 2}, {{103, 120}, 2, 0}}},
        // Two-symbol vowels before single ones; 0xCA is t s.
        {"two-symbol vowel and affricate", "\xCD" "ei\xCA", {{{117, 95, 81}, 2, 2}}},
        {"secondary mark", "\xCE" "k\xE6t", {{{97, 115, 95}, 3, 2}}},
        {"unknown symbols are passed over", "#s@ai", {{{81, 111}, 1, 2}}},
    };
    for (const Row &row : rows) {
        rig.clearRun();
        syCnLatin_ReadPhones(rig.run.get(), reinterpret_cast<const uint8_t *>(row.symbols.data()),
                             static_cast<uint32_t>(row.symbols.size()));
        EXPECT_EQ(rig.slots(), row.syllables) << row.what;
    }
}

TEST(CnLatin, APhoneTagReplacesTheLastLatinWord)
{
    LatinRig rig;
    rig.read("cat-led");
    ASSERT_EQ(rig.run->slotCount, 2);
    const std::string symbols = "d\xC6g";
    ASSERT_NE(syCnLatin_Phones(rig.env, rig.pipe.get(), rig.run.get(),
                               reinterpret_cast<const uint8_t *>(symbols.data()),
                               static_cast<uint32_t>(symbols.size()), -1),
              0);
    // cat stays, led became d ah g at led's offset.
    EXPECT_EQ(rig.slots(), (std::vector<Syl>{{{97, 115, 95}, 2, 2}, {{94, 109, 96}, 1, 2}}));
    EXPECT_EQ(rig.run->slots[1].syl.textOffset, 4);
    // Without reread the symbols are appended.
    ASSERT_NE(syCnLatin_Phones(rig.env, rig.pipe.get(), rig.run.get(), reinterpret_cast<const uint8_t *>("s"), 1, 0),
              0);
    EXPECT_EQ(rig.run->slotCount, 3);
}

// ---- ASCII ----

TEST(CnLatin, AsciiToEngineCodes)
{
    struct Row {
        uint8_t byte;
        uint32_t result;
        uint16_t code;
    };
    const Row rows[] = {
        {0x01, 0, 0},      {' ', 2, 0xA1A1},  {'\t', 2, 0xA1A1}, {'\v', 2, 0xA1A1}, {'\n', 2, 0xDC87},
        {'$', 2, 0xA1E7},  {'~', 2, 0xA1AB},  {0x80, 2, 0xA2E3}, {'!', 2, 0xA3A1},  {'/', 2, 0xA3AF},
        {'7', 3, 0},       {'k', 5, 0},       {'K', 5, 0},       {0xB0, 5, 0},      {0x7F, 0, 0},
    };
    for (const Row &row : rows) {
        uint8_t out[2] = {0, 0};
        EXPECT_EQ(syChar_AsciiToEngine(row.byte, out), row.result) << int(row.byte);
        if (row.result == 2) {
            EXPECT_EQ(out[0] << 8 | out[1], row.code) << int(row.byte);
        }
    }
}

// ---- Behind the Chinese processor ----

// The processor over the fixture Mandarin lexicon with the English
// lexicon in the pack: the run flush hands Latin runs to this reader.
class CnLatinProc : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string error;
        auto en = irf::writeEnglishLexicon(fixtureWords(), {}, irf::EnLexOptions{}, &error);
        ASSERT_TRUE(en.has_value()) << error;
        r.open(cn::cnPack(cn::fixtureLexicon(),
                          {{&syId_EnLexiconIndex, en->index}, {&syId_EnLexiconEntries, en->entries}}));
    }
    void TearDown() override { r.close(); }

    std::vector<syCnSylView> said()
    {
        std::vector<syCnSylView> out;
        for (const auto &s : navi::fake::speechback::sentences())
            out.insert(out.end(), s.syllables.begin(), s.syllables.end());
        return out;
    }

    cn::CnRig r;
};

TEST_F(CnLatinProc, LatinBetweenCharactersIsReadWithEnglishUnits)
{
    r.start();
    ASSERT_EQ(r.feed(SY_CHUNK_CHINESE, "中"), SY_FEED_TAKEN);
    ASSERT_EQ(r.feed(SY_CHUNK_LATIN, std::vector<uint8_t>{'L', 'E', 'D'}), SY_FEED_TAKEN);
    ASSERT_EQ(r.feed(SY_CHUNK_LATIN, std::vector<uint8_t>{'c', 'a', 't'}), SY_FEED_TAKEN);
    ASSERT_EQ(r.feed(SY_CHUNK_CHINESE, "国"), SY_FEED_TAKEN);
    r.end();
    const std::vector<syCnSylView> s = said();
    ASSERT_EQ(s.size(), 6u);
    EXPECT_EQ(s[0].script, SY_CN_SCRIPT_CHINESE);
    const Units want[] = {{116, 103}, {124}, {94, 124}, {97, 115, 95}};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(s[1 + i].script, SY_CN_SCRIPT_LATIN);
        EXPECT_EQ(Units(s[1 + i].units, s[1 + i].units + s[1 + i].unitCount), want[i]) << i;
        EXPECT_EQ(s[1 + i].tone, 2) << i;
    }
    EXPECT_EQ(s[5].script, SY_CN_SCRIPT_CHINESE);
}

TEST_F(CnLatinProc, TheLetterAAloneIsItsName)
{
    r.start();
    ASSERT_EQ(r.feed(SY_CHUNK_CHINESE, "中"), SY_FEED_TAKEN);
    ASSERT_EQ(r.feed(SY_CHUNK_LATIN, std::vector<uint8_t>{'a'}), SY_FEED_TAKEN);
    r.end();
    const std::vector<syCnSylView> s = said();
    ASSERT_EQ(s.size(), 2u);
    ASSERT_EQ(s[1].unitCount, 1);
    EXPECT_EQ(s[1].units[0], SY_CN_UNIT_LETTER_A);
    // Before a longer word it stays the article (the lexicon's ax).
    r.close();
    SetUp();
    r.start();
    ASSERT_EQ(r.feed(SY_CHUNK_CHINESE, "中"), SY_FEED_TAKEN);
    ASSERT_EQ(r.feed(SY_CHUNK_LATIN, std::vector<uint8_t>{'a'}), SY_FEED_TAKEN);
    ASSERT_EQ(r.feed(SY_CHUNK_LATIN, std::vector<uint8_t>{'c', 'a', 't'}), SY_FEED_TAKEN);
    r.end();
    const std::vector<syCnSylView> t = said();
    ASSERT_EQ(t.size(), 3u);
    EXPECT_EQ(t[1].units[0], 119);
}

}  // namespace
}  // namespace navi::speechtest

// ---- The letter-to-sound tree set ----

namespace navi::speechtest {
namespace {

irf::LtsNode leafNode(uint8_t cls, uint8_t score = 0)
{
    irf::LtsNode n;
    n.cls = cls;
    n.score = score;
    return n;
}

// A tree of one question: feature in values -> node 1, else node 2.
irf::LtsTree question(uint8_t feature, std::vector<uint8_t> values, irf::LtsNode in, irf::LtsNode out)
{
    irf::LtsNode q;
    q.leaf = false;
    q.feature = feature;
    q.values = std::move(values);
    q.inSet = 1;
    q.outOfSet = 2;
    irf::LtsTree t;
    t.nodes = {q, in, out};
    return t;
}

irf::LtsTree leafOnly(irf::LtsNode leaf)
{
    irf::LtsTree t;
    t.nodes = {leaf};
    return t;
}

// c: class 22 (ch, 87) before h, else 4 (k, 97); h: class 36 (nothing)
// after a letter of class 22, else 12 (h, 98); a: 19 (ae, 115); t: 2 (t,
// 95); every other letter 36. Stress: the first vowel iy (list index 0)
// scores 200 as class 1, any other vowel 255 - 250 = 5 as class 0.
irf::LtsTreeSet fixtureTreeSet(irf::LtsTree stress)
{
    irf::LtsTreeSet set;
    for (auto &t : set.letters)
        t = leafOnly(leafNode(36));
    set.letters['c' - 'a'] = question(4, {'h' - 'a'}, leafNode(22), leafNode(4));
    set.letters['h' - 'a'] = question(10, {23}, leafNode(36), leafNode(12));
    set.letters['a' - 'a'] = leafOnly(leafNode(19));
    set.letters['t' - 'a'] = leafOnly(leafNode(2));
    set.stress = std::move(stress);
    return set;
}

irf::LtsTree vowelStress()
{
    return question(0, {0}, leafNode(1, 200), leafNode(0, 250));
}

struct TreeRig {
    std::vector<uint64_t> heap = std::vector<uint64_t>(64 * 1024 / 8);
    syEnv *env = nullptr;
    MemoryPack pack;
    syResPack resPack{};
    syResPackList *packs = nullptr;
    syCnLatinTree tree{};
    int32_t opened = 0;

    explicit TreeRig(const Bytes &section)
    {
        irf::PackWriter w;
        if (!section.empty())
            w.add(syId_EnLtsTrees, section);
        else
            w.add(syId_EnWordDict, Bytes(8, 0));
        pack.bytes = w.bytes();
        syHeap_Open(&env, heap.data(), static_cast<uint32_t>(heap.size() * 8));
        const syResPackDesc d = pack.desc();
        syRes_PackOpen(&resPack, &d);
        packs = syRes_OpenPackList(env, &resPack, 1);
        opened = syCnLatin_TreeOpen(env, &tree, packs);
    }
    ~TreeRig()
    {
        syCnLatin_TreeClose(env, &tree);
        if (packs != nullptr)
            syRes_ClosePackList(env, packs);
        syHeap_Close(env);
    }
    Units lts(const std::string &word)
    {
        uint8_t units[2 * 64 + 2] = {};
        const uint32_t n = syCnLatin_LetterToSound(env, &tree, reinterpret_cast<const uint8_t *>(word.data()),
                                                   static_cast<uint32_t>(word.size()), units);
        return Units(units, units + n);
    }
    Units stress(const Units &units, const Units &starts)
    {
        uint8_t codes[32] = {};
        EXPECT_NE(syCnLatin_AssignStress(env, &tree, units.data(), static_cast<uint32_t>(units.size()), starts.data(),
                                         static_cast<uint32_t>(starts.size()), codes),
                  0);
        return Units(codes, codes + starts.size());
    }
};

Bytes dictSection(size_t maxBlockEntries);

Bytes encoded(const irf::LtsTreeSet &set)
{
    std::string error;
    auto bytes = irf::encodeLtsTreeSet(set, &error);
    EXPECT_TRUE(bytes.has_value()) << error;
    return bytes.value_or(Bytes{});
}

TEST(CnLatinTree, LetterTreesGiveTheClassesUnits)
{
    TreeRig rig(encoded(fixtureTreeSet(vowelStress())));
    ASSERT_EQ(rig.opened, -1);
    ASSERT_NE(rig.tree.item, nullptr);
    EXPECT_EQ(rig.lts("chat"), (Units{87, 115, 95}));  // h after ch: nothing
    EXPECT_EQ(rig.lts("cat"), (Units{97, 115, 95}));
    EXPECT_EQ(rig.lts("hat"), (Units{98, 115, 95}));   // no class before h
    EXPECT_EQ(rig.lts("CHAT"), (Units{87, 115, 95}));
    EXPECT_TRUE(rig.lts("").empty());
    EXPECT_TRUE(rig.lts(std::string(65, 'a')).empty()) << "words of at most 64 letters";
    EXPECT_EQ(rig.lts(std::string(64, 'a')).size(), 64u);
    EXPECT_NE(syEnv_Ok(rig.env), 0);
}

TEST(CnLatinTree, TheStressTreeMarksTheBestScore)
{
    TreeRig rig(encoded(fixtureTreeSet(vowelStress())));
    uint8_t f[SY_CN_LTS_STRESS_FEATURES] = {0, 44, 44, 44, 44, 44, 44, 3, 3, 0};
    uint32_t score = 0;
    EXPECT_EQ(syCnLatin_TreeWalk(rig.env, &rig.tree, f, SY_LTS_STRESS_TREE, &score), 1u);
    EXPECT_EQ(score, 200u);
    f[0] = 11;  // schwa
    EXPECT_EQ(syCnLatin_TreeWalk(rig.env, &rig.tree, f, SY_LTS_STRESS_TREE, &score), 0u);
    EXPECT_EQ(score, 5u);
    // t iy | t ax, t ax | t iy, equal scores, a syllable without a vowel.
    EXPECT_EQ(rig.stress({95, 124, 95, 119}, {0, 2}), (Units{2, 1}));
    EXPECT_EQ(rig.stress({95, 119, 95, 124}, {0, 2}), (Units{1, 2}));
    EXPECT_EQ(rig.stress({95, 124, 95, 124}, {0, 2}), (Units{2, 1}));
    EXPECT_EQ(rig.stress({95, 81, 95, 119}, {0, 2}), (Units{1, 2}));

    // Feature 7: the class of the syllable before (3 at the word's start):
    // the first syllable scores 0, the next 100.
    TreeRig before(encoded(fixtureTreeSet(question(7, {3}, leafNode(0, 255), leafNode(1, 100)))));
    EXPECT_EQ(before.stress({95, 124, 95, 124, 95, 124}, {0, 2, 4}), (Units{1, 2, 1}));
}

TEST(CnLatinTree, MissingOrBrokenSections)
{
    {
        TreeRig none(Bytes{});
        EXPECT_EQ(none.opened, -1);
        EXPECT_EQ(none.tree.item, nullptr);
        EXPECT_TRUE(none.lts("cat").empty());
        EXPECT_NE(syEnv_Ok(none.env), 0);
    }
    const Bytes good = encoded(fixtureTreeSet(vowelStress()));
    {
        TreeRig shortSection(Bytes(good.begin(), good.begin() + 100));
        EXPECT_EQ(shortSection.opened, 0);
        EXPECT_EQ(syEnv_Ok(shortSection.env), 0);
    }
    {
        Bytes outside = good;
        outside[4 * 3 + 1] = 0xFF;  // the tree of "d" far past the end
        TreeRig rig(outside);
        EXPECT_EQ(rig.opened, 0);
        EXPECT_EQ(syEnv_Ok(rig.env), 0);
    }
    {
        // Every tree one node that jumps back to itself: the walk stops.
        Bytes loop(4 * 27, 0);
        for (uint32_t t = 0; t < 27; ++t)
            loop[4 * t] = 108;
        loop.insert(loop.end(), {0x00, 0x00, 0x00, 0x00, 0x00, 0x00});
        TreeRig rig(loop);
        ASSERT_EQ(rig.opened, -1);
        EXPECT_TRUE(rig.lts("b").empty());
        EXPECT_EQ(syEnv_Ok(rig.env), 0);
    }
    {
        // A class past the unit table.
        irf::LtsTreeSet set = fixtureTreeSet(vowelStress());
        set.letters[0] = leafOnly(leafNode(58));
        TreeRig rig(encoded(set));
        EXPECT_TRUE(rig.lts("a").empty());
        EXPECT_EQ(syEnv_Ok(rig.env), 0);
    }
}

TEST(CnLatinTree, ThePipelineOpensTheSection)
{
    std::string error;
    auto en = irf::writeEnglishLexicon(fixtureWords(), {}, irf::EnLexOptions{}, &error);
    ASSERT_TRUE(en.has_value()) << error;
    cn::CnRig r;
    r.open(cn::cnPack(cn::fixtureLexicon(), {{&syId_EnLexiconIndex, en->index},
                                             {&syId_EnLexiconEntries, en->entries},
                                             {&syId_EnLtsTrees, encoded(fixtureTreeSet(vowelStress()))},
                                             {&syId_EnWordDict, dictSection(8)}}));
    r.start();
    EXPECT_NE(r.inst()->pipe.latinTree.item, nullptr);
    EXPECT_NE(r.inst()->pipe.latinDict.item, nullptr);
    EXPECT_NE(r.inst()->pipe.enLex->index, nullptr);
    r.close();
}

}  // namespace
}  // namespace navi::speechtest

// ---- The English-word dictionary ----

namespace navi::speechtest {
namespace {

irf::EnWordEntry dictEntry(const char *letters, Units units, uint8_t cls, uint8_t primary, uint8_t secondary)
{
    irf::EnWordEntry e;
    e.letters = letters;
    e.units = std::move(units);
    e.wordClass = cls;
    e.primary = primary;
    e.secondary = secondary;
    return e;
}

// Words sharing their first letters (nodes, a word ending at a node), an
// extended class, a unit code for "no unit", 16 units over several stream
// words.
std::vector<irf::EnWordEntry> dictWords()
{
    Units sixteen;
    for (uint8_t k = 0; k < 16; ++k)
        sixteen.push_back(static_cast<uint8_t>(127 - k));
    return {
        dictEntry("led", {103, 116, 94}, 5, 1, 0),
        dictEntry("ledger", {103, 116, 85, 119}, 40, 1, 2),
        dictEntry("gps", {85, 124, 0, 93, 124, 116, 81}, 0, 3, 0),
        dictEntry("a", {117}, 3, 1, 0),
        dictEntry("internationalize", sixteen, 100, 3, 1),
        dictEntry("lane", {103, 117, 102}, 31, 1, 0),
    };
}

struct DictRig {
    std::vector<uint64_t> heap = std::vector<uint64_t>(64 * 1024 / 8);
    syEnv *env = nullptr;
    MemoryPack pack;
    syResPack resPack{};
    syResPackList *packs = nullptr;
    syCnLatinDict dict{};
    int32_t opened = 0;

    explicit DictRig(const Bytes &section)
    {
        irf::PackWriter w;
        if (!section.empty())
            w.add(syId_EnWordDict, section);
        else
            w.add(syId_EnLtsTrees, Bytes(8, 0));
        pack.bytes = w.bytes();
        syHeap_Open(&env, heap.data(), static_cast<uint32_t>(heap.size() * 8));
        const syResPackDesc d = pack.desc();
        syRes_PackOpen(&resPack, &d);
        packs = syRes_OpenPackList(env, &resPack, 1);
        opened = syCnLatin_DictOpen(env, &dict, packs);
    }
    ~DictRig()
    {
        syCnLatin_DictClose(env, &dict);
        if (packs != nullptr)
            syRes_ClosePackList(env, packs);
        syHeap_Close(env);
    }
    uint32_t find(const std::string &w)
    {
        return syCnLatin_DictFind(env, &dict, reinterpret_cast<const uint8_t *>(w.data()),
                                  static_cast<uint32_t>(w.size()));
    }
    Units units(uint32_t ref)
    {
        uint8_t u[SY_CN_DICT_MAX_UNITS] = {};
        const uint32_t n = syCnLatin_DictUnits(env, &dict, ref, u);
        return Units(u, u + n);
    }
};

Bytes dictSection(size_t maxBlockEntries)
{
    irf::EnLexOptions options;
    options.maxBlockEntries = maxBlockEntries;
    std::string error;
    auto bytes = irf::writeEnglishWordDictionary(dictWords(), options, &error);
    EXPECT_TRUE(bytes.has_value()) << error;
    return bytes.value_or(Bytes{});
}

TEST(CnLatinDict, WordsGiveTheirUnitsClassAndStress)
{
    // Blocks of up to 8 entries, and of one (a node per shared letter).
    for (size_t perBlock : {size_t{8}, size_t{1}}) {
        DictRig rig(dictSection(perBlock));
        ASSERT_EQ(rig.opened, -1);
        for (const irf::EnWordEntry &e : dictWords()) {
            const uint32_t ref = rig.find(e.letters);
            ASSERT_NE(ref, 0u) << e.letters << " in blocks of " << perBlock;
            EXPECT_EQ(rig.units(ref), e.units) << e.letters;
            EXPECT_EQ(syCnLatin_DictClass(rig.env, &rig.dict, ref), e.wordClass) << e.letters;
            uint8_t primary = 9, secondary = 9;
            EXPECT_NE(syCnLatin_DictStress(rig.env, &rig.dict, ref, &primary, &secondary), 0);
            EXPECT_EQ(primary, e.primary) << e.letters;
            EXPECT_EQ(secondary, e.secondary) << e.letters;
        }
        EXPECT_EQ(rig.find("LED"), rig.find("led")) << "case folded";
        for (const char *absent : {"le", "ledg", "ledgers", "x", "l3d", "", "internationalizes"})
            EXPECT_EQ(rig.find(absent), 0u) << absent;
        EXPECT_NE(syEnv_Ok(rig.env), 0);
    }
}

TEST(CnLatinDict, ProbeAndBrokenSections)
{
    {
        DictRig none(Bytes{});
        EXPECT_EQ(none.opened, -1);
        EXPECT_EQ(syCnLatin_DictProbe(none.env, none.packs), 0);
        EXPECT_EQ(none.find("led"), 0u);
    }
    const Bytes good = dictSection(1);
    {
        DictRig rig(good);
        EXPECT_EQ(syCnLatin_DictProbe(rig.env, rig.packs), -1);
    }
    {
        Bytes big = good;
        big[3] = 0x7F;  // a trie count far past the section
        DictRig rig(big);
        EXPECT_EQ(rig.opened, 0);
        EXPECT_EQ(syEnv_Ok(rig.env), 0);
    }
    // Cut short or with bytes changed anywhere: lookups stay inside the
    // section (a malformed entry sets the status word 0).
    std::mt19937 rng(128);
    for (int round = 0; round < 200; ++round) {
        Bytes bad = good;
        if (round % 2 == 0)
            bad.resize(4 + rng() % (bad.size() - 4));
        else
            for (int k = 0; k < 4; ++k)
                bad[4 + rng() % (bad.size() - 4)] = static_cast<uint8_t>(rng());
        DictRig rig(bad);
        if (rig.opened == 0)
            continue;
        for (const irf::EnWordEntry &e : dictWords()) {
            const uint32_t ref = rig.find(e.letters);
            if (ref != 0 && syEnv_Ok(rig.env)) {
                EXPECT_LE(rig.units(ref).size(), SY_CN_DICT_MAX_UNITS);
            }
        }
    }
}

}  // namespace
}  // namespace navi::speechtest
