// The English side of the espeak-ng route: the unit-to-phoneme table (every
// phone of ours maps; espeak-ng speaks each mnemonic as one event of that
// name), the phoneme input written for a sentence, the mapping of events
// back onto units (flaps, pauses, mismatches), a real aligner run analysed
// into units and frames, the English corpus (every unit the front end can
// write, none of the check prompts), the English candidate pairs, and model 2
// in the bootstrap voice the capture speaks with.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "speech/engine/data/sy_units.h"
#include "tests/tools/voicebuild/english_support.h"
#include "tools/englex/phonemap.h"
#include "tools/ttsfront/ttsfront_english.h"
#include "tools/voicebuild/corpus.h"
#include "tools/voicebuild/corpus_en.h"
#include "tools/voicebuild/english.h"
#include "tools/voicebuild/route1.h"

namespace {

namespace fs = std::filesystem;
using namespace navi::voicebuild;
using namespace navi::voicebuild::englishtest;

// The units the English front end can write: those of the pronouncing
// dictionary's phones (the phone symbols write no others).
std::set<uint8_t> writableUnits()
{
    std::set<uint8_t> out;
    for (uint8_t phone = 1; phone < SY_EN_PHONE_CODES; ++phone)
        if (!navi::englex::dictSymbolOf(phone).empty())
            out.insert(static_cast<uint8_t>(syUnit_FromEnPhone(phone)));
    return out;
}

// Runs the aligner on text; the phoneme event names without the pauses.
std::vector<std::string> spoken(const std::string &text, AlignTimes *times = nullptr)
{
    TempDir dir;
    const std::string wav = (dir.path / "a.wav").string(), tim = (dir.path / "a.times").string();
    const std::string cmd =
        std::string(kAlignExe) + " en-us " + quote(text) + " " + wav + " " + tim + " >/dev/null 2>&1";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
    AlignTimes t;
    std::string error;
    EXPECT_TRUE(readTimesFile(tim, &t, &error)) << error;
    std::vector<std::string> names;
    for (const AlignEvent &e : t.events)
        if (e.kind == AlignEvent::Phoneme && e.name[0] != '_')
            names.push_back(e.name);
    if (times != nullptr)
        *times = t;
    return names;
}

// A captured sentence from words of syllables (stress code, units; a
// one-syllable word's syllable label is 1 when its stress is written 11);
// a word of no syllables is a pause.
using Syl = std::pair<uint8_t, std::vector<uint8_t>>;
CapturedSentence sentence(const std::vector<std::vector<Syl>> &words)
{
    CapturedSentence s;
    s.model = 2;
    for (size_t w = 0; w < words.size(); ++w) {
        if (words[w].empty()) {
            s.units.push_back({kPauseUnit, -1, 0});
            continue;
        }
        for (const Syl &syl : words[w]) {
            CapturedSyllable cs;
            cs.stress = syl.first == 11 ? 1 : syl.first;
            cs.label = syl.first == 11 ? 1 : 0;
            cs.word = static_cast<int>(w);
            s.syllables.push_back(cs);
            for (uint8_t u : syl.second)
                s.units.push_back({u, static_cast<int>(s.syllables.size() - 1), 0});
        }
    }
    return s;
}

// ---- The table ----

TEST(VoiceEnglishPhones, EveryPhoneMapsAndEveryWritableUnitHasAMnemonic)
{
    const EnglishPhones &p = table();
    const std::set<uint8_t> writable = writableUnits();
    EXPECT_EQ(writable.size(), 40u);  // 24 consonants, 16 vowels
    for (uint32_t phone = 1; phone < SY_EN_PHONE_CODES; ++phone) {
        const uint32_t unit = syUnit_FromEnPhone(phone);
        ASSERT_GE(unit, 81u) << phone;
        const EnglishPhone *row = p.byPhone(phone);
        ASSERT_NE(row, nullptr) << phone;
        EXPECT_EQ(row->unit, unit) << phone;
        EXPECT_EQ(p.byUnit(unit), row);
        // Only the units no phone symbol and no dictionary phone writes go
        // without a mnemonic.
        EXPECT_EQ(row->mnemonic.empty(), unit == 99 || unit == 100 || unit == 107) << unit;
        EXPECT_EQ(writable.count(static_cast<uint8_t>(unit)) != 0, !row->mnemonic.empty() && phone != 32 &&
                                                                       phone != 38 && phone != 43 && phone != 46)
            << unit;
    }
    // Mnemonics differ between units, so the mapping back is one to one.
    std::set<std::string> seen;
    for (const EnglishPhone &row : p.rows)
        if (!row.mnemonic.empty()) {
            EXPECT_TRUE(seen.insert(row.mnemonic).second) << row.mnemonic;
        }
    EXPECT_TRUE(p.accepts(SY_UNIT_EN_T, "t#"));
    EXPECT_FALSE(p.accepts(SY_UNIT_EN_T, "d"));
    EXPECT_FALSE(p.accepts(99, "-"));
}

TEST(VoiceEnglishPhones, FaultyTablesAreRefused)
{
    std::string full;
    {
        std::ifstream in(NAVI_VOICEBUILD_PHONES_EN);
        full.assign(std::istreambuf_iterator<char>(in), {});
    }
    EnglishPhones p;
    std::string error;
    ASSERT_TRUE(parseEnglishPhones(full, &p, &error)) << error;
    const struct {
        std::string text;
        const char *reason;
    } cases[] = {
        {full + "81 1 s\n", "given twice"},
        {"80 1 s\n", "not an English unit"},
        {"81 2 s\n", "is not the phone"},
        {"81 x s\n", "must be numbers"},
        {"81 1\n", "expected"},
        {"99 11 - x\n", "never written"},
        {"81 1 _\n", "cannot be a phoneme"},
        {"81 1 s\n", "is missing"},
        {"", "is missing"},
    };
    for (const auto &c : cases) {
        error.clear();
        EXPECT_FALSE(parseEnglishPhones(c.text, &p, &error)) << c.text;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.text << ": " << error;
    }
}

TEST(VoiceEnglishPhones, EspeakSpeaksEachMnemonicAsOneEvent)
{
    if (kAlignExe == nullptr || access(kAlignExe, X_OK) != 0)
        GTEST_SKIP() << "voicebuild-align is not built";
    // Consonants before "i:", vowels between "b" and "d": one word each.
    const EnglishPhones &p = table();
    std::string consonants, vowels;
    std::vector<uint8_t> cUnits, vUnits;
    for (const EnglishPhone &row : p.rows) {
        if (row.mnemonic.empty())
            continue;
        if (syUnit_IsVowel(row.unit) != 0) {
            vowels += " b'" + row.mnemonic + "d";
            vUnits.insert(vUnits.end(), {SY_UNIT_EN_B, row.unit, SY_UNIT_EN_D});
        } else {
            consonants += " " + row.mnemonic + "'i:";
            cUnits.insert(cUnits.end(), {row.unit, SY_UNIT_EN_IY});
        }
    }
    for (const auto &[text, units] : {std::pair{consonants, cUnits}, std::pair{vowels, vUnits}}) {
        const std::vector<std::string> names = spoken("[[" + text + "]]");
        ASSERT_EQ(names.size(), units.size()) << text;
        for (size_t i = 0; i < names.size(); ++i)
            EXPECT_TRUE(p.accepts(units[i], names[i])) << i << ": " << int(units[i]) << " as " << names[i];
    }
}

// ---- Phoneme input and the mapping back ----

TEST(VoiceEnglishAligner, TextCarriesWordsStressAndPauses)
{
    // "turn left, onto the road": turn (one syllable, a content word's),
    // left, a pause, on-to (secondary, light), the (one syllable, a function
    // word's: no mark), road.
    const CapturedSentence s = sentence({
        {{11, {SY_UNIT_EN_T, SY_UNIT_EN_ER, SY_UNIT_EN_N}}},
        {{10, {SY_UNIT_EN_L, SY_UNIT_EN_EH, SY_UNIT_EN_F, SY_UNIT_EN_T}}},
        {},
        {{9, {SY_UNIT_EN_OH, SY_UNIT_EN_N}}, {0, {SY_UNIT_EN_T, SY_UNIT_EN_UW}}},
        {{1, {SY_UNIT_EN_DH, SY_UNIT_EN_AX}}},
        {{10, {SY_UNIT_EN_R, SY_UNIT_EN_OW, SY_UNIT_EN_D}}},
    });
    EXPECT_EQ(englishAlignerText(s, table()), "[[t'3:n l'Eft]], [[,0ntu: D@ r'oUd]]");
    // A unit never written gives no text.
    CapturedSentence bad = s;
    bad.units[1].code = 99;
    EXPECT_EQ(englishAlignerText(bad, table()), "");
}

TEST(VoiceEnglishAligner, EventsMapOntoUnits)
{
    const std::string head = "voicebuild-align 1\nvoice en-us\nrate 16000\nsamples 16000\nsentence 0 1\n";
    const std::vector<uint8_t> units = {SY_UNIT_EN_W, SY_UNIT_EN_AO, SY_UNIT_EN_T, SY_UNIT_EN_ER, kPauseUnit,
                                        SY_UNIT_EN_N, SY_UNIT_EN_AW};
    // "water, now" with the flap and a clause pause of two events.
    AlignTimes times;
    std::string error;
    ASSERT_TRUE(parseTimes(head + "phoneme 10 w\nphoneme 60 O:\nphoneme 200 t#\nphoneme 240 3\nphoneme 330 _:\n"
                                  "phoneme 400 _\nphoneme 500 n\nphoneme 560 aU\nphoneme 900 _:\nend 1000\n",
                           &times, &error))
        << error;
    std::vector<UnitSpan> spans;
    ASSERT_TRUE(mapEnglishUnits(times, units, table(), &spans, &error)) << error;
    const std::vector<UnitSpan> want = {
        {kPauseUnit, -1, 0, 10},    {SY_UNIT_EN_W, 0, 10, 60},    {SY_UNIT_EN_AO, 1, 60, 200},
        {SY_UNIT_EN_T, 2, 200, 240}, {SY_UNIT_EN_ER, 3, 240, 330}, {kPauseUnit, -1, 330, 500},
        {SY_UNIT_EN_N, 5, 500, 560}, {SY_UNIT_EN_AW, 6, 560, 900}, {kPauseUnit, -1, 900, 1000},
    };
    ASSERT_EQ(spans.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(spans[i].unit, want[i].unit) << i;
        EXPECT_EQ(spans[i].syllable, want[i].syllable) << i;
        EXPECT_EQ(spans[i].startMs, want[i].startMs) << i;
        EXPECT_EQ(spans[i].endMs, want[i].endMs) << i;
    }
    // "hour and apple": the linking r joins the "3:" before it, the final
    // "l" reported at the pause's time takes half the schwa's span.
    const std::vector<uint8_t> linked = {SY_UNIT_EN_AW, SY_UNIT_EN_ER, SY_UNIT_EN_AE, SY_UNIT_EN_N,
                                         SY_UNIT_EN_D,  SY_UNIT_EN_AE, SY_UNIT_EN_P,  SY_UNIT_EN_AX, SY_UNIT_EN_L};
    ASSERT_TRUE(parseTimes(head + "phoneme 0 aU\nphoneme 100 3:\nphoneme 180 r-\nphoneme 250 a\nphoneme 300 n\n"
                                  "phoneme 350 d\nphoneme 400 a\nphoneme 500 p\nphoneme 550 @\nphoneme 650 l\n"
                                  "phoneme 650 _:\n",
                           &times, &error))
        << error;
    ASSERT_TRUE(mapEnglishUnits(times, linked, table(), &spans, &error)) << error;
    ASSERT_EQ(spans.size(), linked.size() + 1);
    EXPECT_EQ(spans[1].unit, SY_UNIT_EN_ER);
    EXPECT_EQ(spans[1].startMs, 100);
    EXPECT_EQ(spans[1].endMs, 250);
    EXPECT_EQ(spans[7].unit, SY_UNIT_EN_AX);
    EXPECT_EQ(spans[7].endMs, 600);
    EXPECT_EQ(spans[8].unit, SY_UNIT_EN_L);
    EXPECT_EQ(spans[8].startMs, 600);
    EXPECT_EQ(spans[8].endMs, 650);
    EXPECT_EQ(spans[9].unit, kPauseUnit);
    EXPECT_EQ(spans[9].endMs, 1000);

    // A wrong phoneme, one missing, one too many, one lasting no time with
    // no unit before it, a linking event after a unit that has none.
    const struct {
        const char *events;
        const char *reason;
    } bad[] = {
        {"phoneme 10 w\nphoneme 60 O:\nphoneme 200 d\nphoneme 240 3\nphoneme 500 n\nphoneme 560 aU\n", "spoken as d"},
        {"phoneme 10 w\nphoneme 60 O:\nphoneme 200 t\nphoneme 240 3\nphoneme 500 n\n", "were not spoken"},
        {"phoneme 10 w\nphoneme 60 O:\nphoneme 200 t\nphoneme 240 3\nphoneme 500 n\nphoneme 560 aU\n"
         "phoneme 600 n\n",
         "after the last unit"},
        {"phoneme 10 w\nphoneme 10 O:\nphoneme 200 t\nphoneme 240 3\nphoneme 500 n\nphoneme 560 aU\n",
         "lasts no time"},
        {"phoneme 10 w\nphoneme 60 O:\nphoneme 100 r\nphoneme 200 t\nphoneme 240 3\nphoneme 500 n\n"
         "phoneme 560 aU\n",
         "spoken as r"},
    };
    for (const auto &c : bad) {
        ASSERT_TRUE(parseTimes(head + c.events, &times, &error)) << error;
        error.clear();
        EXPECT_FALSE(mapEnglishUnits(times, units, table(), &spans, &error)) << c.events;
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    }
}

TEST(VoiceEnglishAligner, VoicelessObstruentsByTheirPhoneticCode)
{
    for (uint32_t unit : {SY_UNIT_EN_P, SY_UNIT_EN_T, SY_UNIT_EN_K, SY_UNIT_EN_CH, SY_UNIT_EN_F, SY_UNIT_EN_TH,
                          SY_UNIT_EN_S, SY_UNIT_EN_SH, SY_UNIT_EN_H})
        EXPECT_TRUE(isVoicelessObstruent(unit)) << unit;
    for (uint32_t unit : {SY_UNIT_EN_B, SY_UNIT_EN_D, SY_UNIT_EN_G, SY_UNIT_EN_JH, SY_UNIT_EN_V, SY_UNIT_EN_DH,
                          SY_UNIT_EN_Z, SY_UNIT_EN_ZH, SY_UNIT_EN_M, SY_UNIT_EN_N, SY_UNIT_EN_NG, SY_UNIT_EN_L,
                          SY_UNIT_EN_R, SY_UNIT_EN_W, SY_UNIT_EN_Y, SY_UNIT_EN_IY, SY_UNIT_EN_AX, SY_UNIT_EN_UW})
        EXPECT_FALSE(isVoicelessObstruent(unit)) << unit;
    // Mandarin initials: 17 of the 21, aspirated or not; never one of the
    // class table's sonorants (m n l), and of its other initials only r,
    // voiced, stays out.
    int mandarin = 0, voicedOthers = 0;
    for (uint32_t unit = SY_UNIT_FIRST_INITIAL; unit <= SY_UNIT_LAST_INITIAL; ++unit) {
        const bool sonorant = syUnit_IsNotSonorant(unit) == 0;
        EXPECT_FALSE(sonorant && isVoicelessObstruent(unit)) << unit;
        mandarin += isVoicelessObstruent(unit) ? 1 : 0;
        voicedOthers += !sonorant && !isVoicelessObstruent(unit) ? 1 : 0;
    }
    EXPECT_EQ(mandarin, 17);
    EXPECT_EQ(voicedOthers, 1);
    // Finals, Cantonese units and the special codes are not.
    for (uint32_t unit : {0u, 22u, 80u, 128u, 200u, 243u, 244u, 255u})
        EXPECT_FALSE(isVoicelessObstruent(unit)) << unit;
}

TEST(VoiceEnglishAligner, SpokenSentenceIsAnalysedIntoItsUnits)
{
    if (kAlignExe == nullptr || access(kAlignExe, X_OK) != 0)
        GTEST_SKIP() << "voicebuild-align is not built";
    const CapturedSentence s = sentence({
        {{11, {SY_UNIT_EN_T, SY_UNIT_EN_ER, SY_UNIT_EN_N}}},
        {{10, {SY_UNIT_EN_L, SY_UNIT_EN_EH, SY_UNIT_EN_F, SY_UNIT_EN_T}}},
        {},
        {{10, {SY_UNIT_EN_W, SY_UNIT_EN_AO}}, {0, {SY_UNIT_EN_T, SY_UNIT_EN_ER}}},
        {{11, {SY_UNIT_EN_CH, SY_UNIT_EN_AY, SY_UNIT_EN_L, SY_UNIT_EN_D}}},
    });
    std::vector<uint8_t> units;
    for (const CapturedUnit &u : s.units)
        units.push_back(u.code);
    TempDir dir;
    const std::string wav = (dir.path / "s.wav").string(), tim = (dir.path / "s.times").string();
    const std::string cmd = std::string(kAlignExe) + " en-us " + quote(englishAlignerText(s, table())) + " " + wav +
                            " " + tim + " >/dev/null 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    Utterance u;
    std::string error;
    ASSERT_TRUE(analyseEnglish(wav, tim, units, table(), AnalysisOptions{}, &u, &error)) << error;
    // Every unit of ours has frames, in order; the pause between the clauses
    // and the edges are pauses; the units tile the frames.
    std::vector<uint8_t> got;
    int frame = 0;
    bool inner = false;
    for (const UnitFrames &f : u.units) {
        EXPECT_EQ(f.firstFrame, frame);
        frame = f.endFrame;
        if (f.unit == kPauseUnit) {
            inner = inner || (f.syllable < 0 && !got.empty() && got.size() == 7);
            continue;
        }
        EXPECT_EQ(f.syllable, static_cast<int>(got.size() + (got.size() >= 7 ? 1 : 0)));
        got.push_back(f.unit);
        EXPECT_GT(f.endFrame, f.firstFrame);
    }
    EXPECT_EQ(frame, static_cast<int>(u.frames.size()));
    EXPECT_TRUE(inner) << "no pause between the clauses";
    // The voicing the pitch leaves learn: the t's of "turn", "left" and
    // "water" (flapped by espeak-ng), the f and the ch are unvoiced over
    // their spans; the vowels of "turn" and "child" voiced.
    const auto voicedShare = [&u](const UnitFrames &f) {
        int v = 0;
        for (int t = f.firstFrame; t < f.endFrame; ++t)
            v += u.frames[static_cast<size_t>(t)].pitch.voiced ? 1 : 0;
        return static_cast<double>(v) / (f.endFrame - f.firstFrame);
    };
    bool firstEr = true;
    for (const UnitFrames &f : u.units) {
        if (f.unit == SY_UNIT_EN_T || f.unit == SY_UNIT_EN_F || f.unit == SY_UNIT_EN_CH) {
            EXPECT_EQ(voicedShare(f), 0.0) << "unit " << int{f.unit} << " at frame " << f.firstFrame;
        }
        if ((f.unit == SY_UNIT_EN_ER && firstEr) || f.unit == SY_UNIT_EN_AY) {
            EXPECT_GE(voicedShare(f), 0.8) << "unit " << int{f.unit} << " at frame " << f.firstFrame;
        }
        firstEr = firstEr && f.unit != SY_UNIT_EN_ER;
    }
    std::vector<uint8_t> want;
    for (uint8_t c : units)
        if (c != kPauseUnit)
            want.push_back(c);
    EXPECT_EQ(got, want);
}

// ---- The corpus ----

TEST(VoiceEnglishCorpus, CoversEveryWritableUnit)
{
    std::vector<std::string> texts;
    std::string error;
    ASSERT_TRUE(buildEnglishCorpus({}, &texts, &error)) << error;
    ASSERT_FALSE(texts.empty());
    std::set<std::string> distinct(texts.begin(), texts.end());
    EXPECT_EQ(distinct.size(), texts.size());
    for (const std::string &t : texts)
        EXPECT_EQ(t.rfind("[z1]", 0), 0u) << t;

    // The units of each text as the English front end writes them.
    const std::string pack = std::string(NAVI_DATA_SET) + "/Dialect/Catherine/Resource.irf";
    std::unique_ptr<navi::ttsfront::EnglishFront> front = navi::ttsfront::EnglishFront::open(pack, &error);
    ASSERT_TRUE(front) << error;
    std::set<uint8_t> seen;
    for (const std::string &t : texts) {
        std::vector<navi::ttsfront::EnSentence> sentences;
        ASSERT_TRUE(front->run(t.substr(4), 0, &sentences, &error)) << t << ": " << error;
        for (const auto &s : sentences)
            for (const auto &syl : s.syllables)
                for (uint8_t phone : syl.phones)
                    if (phone != 254)
                        seen.insert(static_cast<uint8_t>(syUnit_FromEnPhone(phone)));
    }
    EXPECT_EQ(seen, writableUnits());
    // A shorter corpus keeps the word sentences whole.
    EnglishCorpusOptions few;
    few.maxTexts = englishWordTexts().size() + 3;
    ASSERT_TRUE(buildEnglishCorpus(few, &texts, &error));
    ASSERT_EQ(texts.size(), few.maxTexts);
    EXPECT_EQ(texts.front(), "[z1]" + englishWordTexts().front());
}

// The corpus's sentences as the English front end finishes them, spoken by
// espeak-ng from their phoneme input: the events match the units one for one.
TEST(VoiceEnglishCorpus, FrontEndSentencesMatchEspeakOneForOne)
{
    if (kAlignExe == nullptr || access(kAlignExe, X_OK) != 0)
        GTEST_SKIP() << "voicebuild-align is not built";
    std::vector<std::string> texts;
    std::string error;
    ASSERT_TRUE(buildEnglishCorpus({}, &texts, &error)) << error;
    // The pipeline alone leaves the digits to the reading rules: the numbers
    // as they read them, too. Every other corpus text (a few seconds) and
    // all of these.
    const size_t corpusTexts = texts.size();
    for (const char *t : {"In three hundred and fifty metres, turn left", "In one point five kilometres, keep right",
                          "In twenty metres, then in eighty metres bear right", "Nine hundred, seven, six, ten"})
        texts.push_back(std::string("[z1]") + t);
    const std::string pack = std::string(NAVI_DATA_SET) + "/Dialect/Catherine/Resource.irf";
    std::unique_ptr<navi::ttsfront::EnglishFront> front = navi::ttsfront::EnglishFront::open(pack, &error);
    ASSERT_TRUE(front) << error;
    size_t sentences = 0, matched = 0;
    for (size_t i = 0; i < texts.size(); ++i) {
        if (i < corpusTexts && i % 2 != 0)
            continue;
        std::vector<navi::ttsfront::EnSentence> out;
        ASSERT_TRUE(front->run(texts[i].substr(4), 0, &out, &error)) << error;
        for (const auto &es : out) {
            CapturedSentence s;
            for (size_t w = 0; w < es.words.size(); ++w)
                for (uint32_t k = 0; k < es.words[w].syllableCount; ++k) {
                    const auto &syl = es.syllables[es.words[w].firstSyllable + k];
                    CapturedSyllable cs;
                    cs.stress = syl.stress;
                    cs.label = syl.syllableLabel;
                    cs.word = static_cast<int>(w);
                    s.syllables.push_back(cs);
                    for (uint8_t p : syl.phones)
                        s.units.push_back({static_cast<uint8_t>(syUnit_MapEnPhone(p)),
                                           p == 254 ? -1 : static_cast<int>(s.syllables.size() - 1), 0});
                }
            std::vector<uint8_t> units;
            for (const CapturedUnit &u : s.units)
                units.push_back(u.code);
            const std::string text = englishAlignerText(s, table());
            ASSERT_FALSE(text.empty());
            TempDir dir;
            const std::string wav = (dir.path / "s.wav").string(), tim = (dir.path / "s.times").string();
            const std::string cmd = std::string(kAlignExe) + " en-us " + quote(text) + " " + wav + " " + tim +
                                    " >/dev/null 2>&1";
            ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
            AlignTimes times;
            ASSERT_TRUE(readTimesFile(tim, &times, &error)) << error;
            std::vector<UnitSpan> spans;
            ++sentences;
            if (mapEnglishUnits(times, units, table(), &spans, &error))
                ++matched;
            else
                std::printf("%s\n  %s\n  %s\n", texts[i].c_str(), text.c_str(), error.c_str());
        }
    }
    std::printf("%zu of %zu sentences matched\n", matched, sentences);
    EXPECT_GE(matched * 10, sentences * 9);
}

TEST(VoiceEnglishCorpus, LeavesOutTheCheckPrompts)
{
    std::vector<std::string> all;
    std::string error;
    ASSERT_TRUE(buildEnglishCorpus({}, &all, &error)) << error;
    // The checks' own file, when the tree has one.
    EnglishCorpusOptions o;
    o.checkFile = NAVI_VOICEBUILD_CHECK_EN;
    if (fs::exists(o.checkFile)) {
        std::vector<std::string> checks, texts;
        ASSERT_TRUE(readPromptFile(o.checkFile, &checks, &error)) << error;
        ASSERT_TRUE(buildEnglishCorpus(o, &texts, &error)) << error;
        EXPECT_EQ(checks.size(), 25u);
        // Compared without the closing stop and the case: "Keep left now."
        // is one of them, and the corpus would hold it.
        EXPECT_EQ(std::count(all.begin(), all.end(), "[z1]Keep left now"), 1);
        EXPECT_EQ(std::count(texts.begin(), texts.end(), "[z1]Keep left now"), 0);
        std::set<std::string> corpus;
        for (const std::string &t : texts)
            corpus.insert(comparableText(t));
        for (const std::string &c : checks)
            EXPECT_EQ(corpus.count(comparableText(c)), 0u) << c;
    }
    EXPECT_EQ(comparableText("[z1]Keep Left now. "), "keep left now");
    // A check file naming two of the texts (one with the lead) takes them out.
    TempDir dir;
    o.checkFile = (dir.path / "checks.txt").string();
    {
        std::ofstream out(o.checkFile);
        out << "# checks\n" << all[3].substr(4) << ".\n" << all[20] << "\n";
    }
    std::vector<std::string> texts;
    ASSERT_TRUE(buildEnglishCorpus(o, &texts, &error)) << error;
    EXPECT_EQ(texts.size(), all.size() - 2);
    EXPECT_EQ(std::count(texts.begin(), texts.end(), all[3]), 0);
    EXPECT_EQ(std::count(texts.begin(), texts.end(), all[20]), 0);
}

// ---- Model 2 in the engine ----

TEST(VoiceEnglishCapture, CandidatePairsCoverTheEnglishIds)
{
    const std::vector<QuestionPair> pairs = englishCandidatePairs();
    std::map<uint8_t, std::set<uint8_t>> values;
    for (const QuestionPair &p : pairs)
        values[p.question].insert(p.value);
    // The English routine never answers 0, 1, 16-18, 24, 25, 34, 35, 37-46.
    for (uint32_t id = 0; id < 88; ++id) {
        const bool never = id <= 1 || (id >= 16 && id <= 18) || id == 24 || id == 25 || id == 34 || id == 35 ||
                           (id >= 37 && id <= 46);
        EXPECT_EQ(values.count(static_cast<uint8_t>(id)) == 0, never) << id;
    }
    // Silence is asked as pause-or-edge only: an English sentence's edge is
    // the pause 243, a Chinese sentence's (around Latin words) the edge 244.
    for (uint8_t id : {2, 3, 4, 71}) {
        for (uint32_t u = 81; u <= 127; ++u)
            EXPECT_TRUE(values[id].count(static_cast<uint8_t>(u))) << int(id) << " " << u;
        EXPECT_FALSE(values[id].count(243)) << int(id);
        EXPECT_FALSE(values[id].count(244)) << int(id);
    }
    for (uint8_t id : {5, 6, 7, 72}) {
        EXPECT_FALSE(values[id].count(251)) << int(id);
        EXPECT_FALSE(values[id].count(252)) << int(id);
        EXPECT_TRUE(values[id].count(253)) << int(id);
        EXPECT_TRUE(values[id].count(254)) << int(id);
    }
    for (uint8_t id : {8, 9, 10, 11, 12})
        EXPECT_EQ(values[id], (std::set<uint8_t>{1, 2, 3, 4}));
    for (uint8_t id : {73, 83})
        EXPECT_TRUE(values[id].count(255));
    std::set<int> distinct;
    for (const QuestionPair &p : pairs)
        distinct.insert(p.question * 256 + p.value);
    EXPECT_EQ(distinct.size(), pairs.size());
}

// Model 2's trees send the English edges to the edge leaf: the English
// routine answers the edges as the pause 243 (and no English sentence holds
// another 243), the Latin syllables' Chinese sentences as 244, 252, 253;
// every English unit goes where it went before.
TEST(VoiceEnglishModel2, GuardSendsEnglishEdgesToTheirLeaf)
{
    navi::irf::VoiceTree tree = navi::irf::chainTree({{3, SY_UNIT_EN_T}, {6, 246}}, {{1}, {2}, {3}});
    const navi::irf::VoiceTree before = tree;
    guardEdges(&tree, {9}, englishEdgeQuestions());
    ASSERT_EQ(tree.records.size(), 4u);
    auto answer = [](uint32_t unit) {
        return [unit](uint8_t q, uint8_t v) {
            if (q == 3)
                return unit == v;
            if (q == 6)
                return v == 252 ? unit == 244 : (v == 246 && syUnit_IsVowel(unit) != 0);
            return false;
        };
    };
    for (uint32_t unit : {243u, 244u, 252u, 253u})
        EXPECT_EQ(walkTree(tree, answer(unit)), 3) << unit;
    for (uint32_t unit = SY_UNIT_FIRST_ENGLISH; unit <= SY_UNIT_LAST_ENGLISH; ++unit)
        EXPECT_EQ(walkTree(tree, answer(unit)), walkTree(before, answer(unit))) << unit;
    std::string error;
    EXPECT_TRUE(navi::irf::encodeVoiceTree(tree, false, &error).has_value()) << error;
}

// The bootstrap voice holds model 2: the engine speaks the Latin word of a
// Chinese prompt (model-2 syllables of English units) through it, and finds
// both models in the voice.
TEST(VoiceEnglishModel2, BootstrapVoiceSpeaksLatinSyllablesWithModel2)
{
    if (!fs::exists(manifestPath()))
        GTEST_SKIP() << "the data set's manifest is not built: " << manifestPath();
    CaptureOptions o;
    o.manifest = manifestPath();
    std::string error;
    std::unique_ptr<Capture> c = Capture::open(o, &error);
    ASSERT_TRUE(c) << error;
    ASSERT_TRUE(c->speak("[z1]前方LED右转", &error)) << error;
    EXPECT_GT(c->stats().unitsModel1, 0u);
    EXPECT_GT(c->stats().unitsModel2, 0u);
    EXPECT_TRUE(voiceHolds(c->pack(), SY_MODEL_CHINESE));
    EXPECT_TRUE(voiceHolds(c->pack(), SY_MODEL_LATIN));
    EXPECT_FALSE(voiceHolds(c->pack(), 3));
}

}  // namespace
