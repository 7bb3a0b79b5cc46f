// The letter-sound processor over a builder-made pack: its class follows the
// speaker (bids only for a voice whose sub-pack holds letter sounds), and an
// instance spells Latin chunks with the recorded sounds. Which letter played
// is told from the host's samples by correlating each sound-long stretch
// with the 26 tones the pack was built from, so the expectation does not
// depend on the engine's decoder. Through the interface, the router picks
// the class for English text when no language class bids for it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "speech/engine/backend/sy_sound.h"
#include "speech/engine/chain/sy_chooser.h"
#include "speech/engine/chain/sy_letters.h"
#include "speech/engine/data/sy_engine_data.h"
#include "speech/engine/data/sy_ids.h"
#include "speech/engine/data/sy_props.h"
#include "speech/engine/frame/sy_res.h"
#include "speech/engine/sytts.h"
#include "tests/fakes/fake_recorder.h"
#include "tests/fakes/fake_speechfront.h"
#include "tests/speech/engine/api_packs.h"
#include "tests/speech/engine/pack_fixture.h"
#include "tests/speech/engine/proc_rig.h"

namespace {

using navi::speechtest::kLetterCount;
using navi::speechtest::kLetterSamples;
using navi::speechtest::MemoryPack;
using navi::speechtest::PackOptions;
using navi::speechtest::ProcRig;

// The letter whose tone best matches samples (normalised correlation), and
// how well (1 = the same shape).
std::pair<int, double> whichLetter(const int16_t *samples, size_t n)
{
    int best = -1;
    double bestScore = -2;
    for (uint32_t letter = 0; letter < kLetterCount; ++letter) {
        const std::vector<int16_t> ref = navi::speechtest::letterPcm(letter);
        double dot = 0;
        double a2 = 0;
        double b2 = 0;
        for (size_t i = 0; i < n && i < ref.size(); ++i) {
            dot += static_cast<double>(samples[i]) * ref[i];
            a2 += static_cast<double>(samples[i]) * samples[i];
            b2 += static_cast<double>(ref[i]) * ref[i];
        }
        const double score = a2 > 0 && b2 > 0 ? dot / std::sqrt(a2 * b2) : 0;
        if (score > bestScore) {
            bestScore = score;
            best = static_cast<int>(letter);
        }
    }
    return {best, bestScore};
}

class Letters : public ::testing::Test {
protected:
    ProcRig rig;
    MemoryPack pack;
    syResPack resPack{};
    syResPackList *list = nullptr;
    sySoundClass *adpcm = nullptr;
    syChooser *chooser = nullptr;
    syProcClass *cls = nullptr;

    void open(const PackOptions &options)
    {
        pack.bytes = navi::speechtest::buildPack(options);
        rig.open();
        const syResPackDesc desc = pack.desc();
        syRes_PackOpen(&resPack, &desc);
        list = syRes_OpenPackList(rig.env, &resPack, 1);
        ASSERT_NE(list, nullptr);
        adpcm = createAdpcmSounds(rig.env, &rig.ch, &rig.head);
        ASSERT_NE(adpcm, nullptr);
        chooser = createHandlerChooser(rig.env, &adpcm, 1);
        ASSERT_NE(chooser, nullptr);
        cls = createLetterSoundClass(rig.env, list, chooser, &rig.ch, rig.filter, &rig.head);
        ASSERT_NE(cls, nullptr);
    }

    // A pack whose one speaker, 3, has letter sounds; speaker 3 selected.
    void openSpeaker3()
    {
        PackOptions options;
        options.speakers = {3};
        options.letterSounds = true;
        open(options);
        speaker(syProp_Speaker, &syId_Speaker3);
    }

    void TearDown() override
    {
        if (cls != nullptr)
            cls->ops->release(cls);
        if (chooser != nullptr)
            chooser->ops->release(chooser);
        if (adpcm != nullptr)
            adpcm->ops->release(adpcm);
        if (list != nullptr)
            syRes_ClosePackList(rig.env, list);
        if (rig.env != nullptr)
            rig.close();
    }

    void speaker(const char *name, const syResId *id) { rig.broadcast(name, reinterpret_cast<intptr_t>(id)); }

    // Begin, one chunk, end on a new instance, released after.
    int32_t spell(uint32_t type, const std::string &text)
    {
        syProc *proc = cls->ops->create(cls);
        EXPECT_NE(proc, nullptr);
        if (proc == nullptr)
            return 0;
        const int32_t r =
            navi::speechtest::feedOne(proc, type, std::vector<uint8_t>(text.begin(), text.end()));
        proc->ops->release(proc);
        return r;
    }

    // The letters the host heard, one per sound-long stretch of samples.
    std::vector<int> heardLetters()
    {
        const std::vector<int16_t> s = rig.samples();
        EXPECT_EQ(s.size() % kLetterSamples, 0u);
        std::vector<int> letters;
        for (size_t at = 0; at + kLetterSamples <= s.size(); at += kLetterSamples) {
            const auto [letter, score] = whichLetter(s.data() + at, kLetterSamples);
            EXPECT_GT(score, 0.9) << "stretch " << at / kLetterSamples;
            letters.push_back(letter);
        }
        return letters;
    }
};

TEST_F(Letters, SpellsLatinChunksWithTheVoicesSounds)
{
    openSpeaker3();

    struct Row {
        uint32_t type;
        std::string text;
        std::vector<int> letters;
    };
    const std::vector<Row> rows = {
        {SY_CHUNK_LATIN, "GPS", {6, 15, 18}},
        {SY_CHUNK_LATIN, "gps", {6, 15, 18}},  // either case
        {SY_CHUNK_14, "G1!", {6}},             // digits and marks skipped
        {SY_CHUNK_LATIN, "AZ", {0, 25}},
        {SY_CHUNK_LATIN, "@[`{", {}},          // the bytes around the letters
    };
    for (const Row &row : rows) {
        rig.blocks.clear();
        EXPECT_EQ(spell(row.type, row.text), SY_FEED_TAKEN) << row.text;
        EXPECT_EQ(heardLetters(), row.letters) << row.text;
    }
    // Other chunk types are not taken.
    for (uint32_t type : {SY_CHUNK_TAG, SY_CHUNK_SYMBOL, SY_CHUNK_CHINESE, SY_CHUNK_DIGITS}) {
        rig.blocks.clear();
        EXPECT_EQ(spell(type, "GPS"), SY_FEED_DECLINED) << type;
        EXPECT_EQ(rig.pcmBytes(), 0u) << type;
    }
}

TEST_F(Letters, BidsFollowTheVoice)
{
    PackOptions options;
    options.speakers = {3, 15};
    options.letterSounds = true;  // in speaker 3's sub-pack only
    open(options);
    struct Bid {
        uint32_t category;
        uint32_t arg;
        uint32_t bid;
    };
    const std::vector<Bid> enabled = {
        {SY_CAT_RANGE, 0x110007u, 3}, {SY_CAT_RANGE, 0x110006u, 0}, {SY_CAT_ENGLISH, 0, 1},
        {SY_CAT_CHINESE, 0, 0},       {SY_CAT_MARKUP, 0, 0},        {SY_CAT_SOUNDS, 0, 0},
    };
    // Before any speaker and with a voice without letter sounds: no bid.
    for (const Bid &b : enabled)
        EXPECT_EQ(cls->ops->bid(cls, b.category, b.arg), 0u);
    for (const char *name : {syProp_Speaker, syProp_ChineseSpeaker, syProp_EnglishSpeaker}) {
        speaker(name, &syId_Speaker3);
        for (const Bid &b : enabled)
            EXPECT_EQ(cls->ops->bid(cls, b.category, b.arg), b.bid) << b.category;
        speaker(name, &syId_Speaker15);
        for (const Bid &b : enabled)
            EXPECT_EQ(cls->ops->bid(cls, b.category, b.arg), 0u) << b.category;
    }
    // Speaker 15's instance has no sounds: it takes Latin chunks and plays
    // nothing.
    rig.blocks.clear();
    EXPECT_EQ(spell(SY_CHUNK_LATIN, "GPS"), SY_FEED_TAKEN);
    EXPECT_EQ(rig.pcmBytes(), 0u);
    // The class follows the internal language too.
    rig.broadcast(syProp_InternalLanguage, reinterpret_cast<intptr_t>(syData_LangEnglish));
    EXPECT_EQ(reinterpret_cast<syLetterClass *>(cls)->langDesc, syData_LangEnglish);
}

TEST_F(Letters, NoLetterSoundsNoBid)
{
    PackOptions options;
    options.speakers = {3};
    open(options);
    speaker(syProp_Speaker, &syId_Speaker3);
    EXPECT_EQ(cls->ops->bid(cls, SY_CAT_ENGLISH, 0), 0u);
    EXPECT_EQ(cls->ops->bid(cls, SY_CAT_RANGE, 0x110007u), 0u);
    rig.blocks.clear();
    EXPECT_EQ(spell(SY_CHUNK_LATIN, "GPS"), SY_FEED_TAKEN);
    EXPECT_EQ(rig.pcmBytes(), 0u);
    EXPECT_EQ(rig.env->status, 1);
}

TEST_F(Letters, OutputVoiceOffPlaysNothing)
{
    openSpeaker3();
    rig.broadcast(syProp_OutputVoice, 0);
    rig.blocks.clear();
    const uint32_t format = rig.ch.format;
    EXPECT_EQ(spell(SY_CHUNK_LATIN, "GPS"), SY_FEED_TAKEN);
    EXPECT_EQ(rig.pcmBytes(), 0u);
    EXPECT_EQ(rig.ch.format, format);
}

TEST_F(Letters, EndAsksForTheVoiceAgain)
{
    openSpeaker3();
    navi::fake::reset();
    rig.blocks.clear();
    spell(SY_CHUNK_LATIN, "A");
    const std::vector<navi::fake::Call> calls = navi::fake::calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].name, "probeVoice");
    ASSERT_GE(calls[0].args.size(), 2u);
    EXPECT_EQ(calls[0].args[1], "3");
}

// Through the interface: with speaker 3's letter sounds, English as the
// language and neither language class bidding for English text, the router
// chooses the letter-sound class and "GPS" is spelt with sounds 6, 15, 18.
TEST(LettersThroughInterface, GpsIsSpelt)
{
    namespace sf = navi::fake::speechfront;
    navi::fake::reset();
    sf::setBid(sf::Language::Chinese, SY_CAT_ENGLISH, 0);
    sf::setBid(sf::Language::English, SY_CAT_ENGLISH, 0);
    PackOptions options;
    options.speakers = {3};
    options.letterSounds = true;
    navi::speechtest::ApiHost host(navi::speechtest::buildPack(options));
    ASSERT_EQ(host.create(), SYTTS_OK);
    ASSERT_EQ(navi::fake::callCount("createTextPreprocessor"), 1);  // the stand-in ran
    ASSERT_EQ(syTTS_SetParam(host.h, SYTTS_PARAM_LANGUAGE, SYTTS_LANGUAGE_ENGLISH), SYTTS_OK);
    ASSERT_EQ(syTTS_SynthText(host.h, "GPS", 3), SYTTS_OK);
    const std::vector<int16_t> s = host.samples();
    ASSERT_EQ(s.size(), 3u * kLetterSamples);
    std::vector<int> letters;
    for (size_t at = 0; at < s.size(); at += kLetterSamples) {
        const auto [letter, score] = whichLetter(s.data() + at, kLetterSamples);
        EXPECT_GT(score, 0.9);
        letters.push_back(letter);
    }
    EXPECT_EQ(letters, (std::vector<int>{6, 15, 18}));
    // Neither stand-in language instance spoke.
    EXPECT_EQ(navi::fake::callCount("chinese.feed") + navi::fake::callCount("english.feed"), 0);
}

}  // namespace
