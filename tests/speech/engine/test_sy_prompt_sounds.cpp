// The prompt-sound class over builder-made packs: its bid and embedded
// instance; type-11 chunks playing the sound their first 16-bit value names,
// compared with the test's own decode of the builder's coded bytes scaled by
// the volume formula worked here (ADPCM), and with a stand-in frame decoder
// behind the G.723.1 seam; the chunks it takes without playing; the exit
// poll stopping a sound; the speaker's format put back after a sound; and
// the sound-name lookup over writer-made and hand-laid lexicons, with the
// lexicons that must find nothing without failing the run and the broken
// ones that must fail it without naming sound 0.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "speech/engine/backend/sy_g7231_seam.h"
#include "speech/engine/backend/sy_ima.h"
#include "speech/engine/backend/sy_sound.h"
#include "speech/engine/chain/sy_chooser.h"
#include "speech/engine/chain/sy_filter.h"
#include "speech/engine/chain/sy_prompt_sounds.h"
#include "speech/engine/data/sy_ids.h"
#include "speech/engine/data/sy_layouts.h"
#include "speech/engine/data/sy_props.h"
#include "speech/engine/frame/sy_heap.h"
#include "speech/engine/frame/sy_param.h"
#include "speech/engine/frame/sy_res.h"
#include "tests/fakes/fake_recorder.h"
#include "tests/speech/engine/api_packs.h"
#include "tests/speech/engine/pack_fixture.h"
#include "tests/speech/engine/sound_fixture.h"
#include "tools/irf/container.h"
#include "tools/irf/ima_encode.h"
#include "tools/irf/soundlex.h"
#include "tools/irf/sounds.h"

namespace {

using navi::irf::SoundName;
using navi::speechtest::MemoryPack;

struct Block {
    uint32_t code;
    std::vector<int16_t> samples;
};

// The engine parts the class lives among, made in the order creation makes
// them (channel listener, filter, decoder classes, chooser, the class) and
// released in reverse.
struct Rig {
    std::vector<uint64_t> heap = std::vector<uint64_t>(64 * 1024 / 8);
    MemoryPack pack;
    syEnv *env = nullptr;
    syResPack resPack{};
    syResPackList *list = nullptr;
    syParamListener *params = nullptr;
    syOutChannel ch{};
    int32_t runState = 1;
    syFilter *filter = nullptr;
    sySoundClass *classes[2] = {nullptr, nullptr};
    syChooser *chooser = nullptr;
    syPromptSounds rec{};
    syProcClass *cls = nullptr;
    uint8_t speaker = 3;
    uint32_t freeAtStart = 0;
    std::vector<Block> blocks;

    static int output(void *user, uint32_t code, const void *data, uint32_t length)
    {
        const auto *s = static_cast<const int16_t *>(data);
        static_cast<Rig *>(user)->blocks.push_back({code, std::vector<int16_t>(s, s + length / 2)});
        return 0;
    }

    explicit Rig(std::vector<uint8_t> bytes) : pack(std::move(bytes))
    {
        navi::fake::reset();
        syHeap_Open(&env, heap.data(), static_cast<uint32_t>(heap.size() * 8));
        const syResPackDesc desc = pack.desc();
        syRes_PackOpen(&resPack, &desc);
        list = syRes_OpenPackList(env, &resPack, 1);
        syParam_InitList(&params);
        navi::speechtest::neutralChannel(ch, env, &Rig::output, this, &runState);
        ch.format = SYTTS_FORMAT_16K_S16;
        syParam_AddListener(env, &params, syOut_OnParam, &ch);
        freeAtStart = syHeap_FreeSpace(env->arena);
        filter = createOutputFilter(env, &params, &ch);
        classes[0] = createAdpcmSounds(env, &ch, &params);
        classes[1] = createG7231Sounds(env, &ch, &params);
        chooser = createHandlerChooser(env, classes, 2);
        cls = createPromptSounds(env, &rec, list, chooser, filter, &speaker);
    }

    ~Rig()
    {
        if (cls != nullptr)
            closePromptSounds(env, &rec);
        if (chooser != nullptr)
            chooser->ops->release(chooser);
        for (int i = 1; i >= 0; --i) {
            if (classes[i] != nullptr)
                classes[i]->ops->release(classes[i]);
        }
        if (filter != nullptr)
            filter->ops->release(filter);
        EXPECT_EQ(syHeap_FreeSpace(env->arena), freeAtStart);
        syParam_RemoveListener(env, &params);
        syRes_ClosePackList(env, list);
        syHeap_Close(env);
    }

    syProc *instance() { return cls->ops->create(cls); }

    int32_t feed(uint32_t type, std::vector<uint8_t> bytes)
    {
        syProc *p = instance();
        return p->ops->feed(p, type, bytes.data(), static_cast<uint32_t>(bytes.size()));
    }

    void broadcast(const char *name, intptr_t value) { syParam_Broadcast(env, &params, name, value); }

    std::vector<int16_t> played() const
    {
        std::vector<int16_t> all;
        for (const Block &b : blocks) {
            if (b.code != SYTTS_FORMAT_NOTICE)
                all.insert(all.end(), b.samples.begin(), b.samples.end());
        }
        return all;
    }
};

// ---- Sounds and their expectations ----

// Sound k: 200 + 40 k samples of a tone of its own (even counts: whole coded
// bytes).
std::vector<std::vector<int16_t>> sounds(uint32_t count)
{
    std::vector<std::vector<int16_t>> out;
    for (uint32_t k = 0; k < count; ++k) {
        out.push_back(navi::speechtest::tonesAndNoise(200 + 40 * k, 7 + k,
                                                      {{{300.0 + 170.0 * k, 9000.0}, {1800.0, 2000.0}, {0, 0}}},
                                                      500.0));
    }
    return out;
}

// The volume scaling worked out here: g = ((v + 32768) x 1024 / 30000) / 2,
// at most 32767; g = 1024 changes nothing; else (s x g) >> 10, saturated.
std::vector<int16_t> atVolume(std::vector<int16_t> s, int32_t v)
{
    int64_t g = ((static_cast<int64_t>(v) + 32768) * 1024 / 30000) / 2;
    if (g > 32767)
        g = 32767;
    if (g == 1024)
        return s;
    for (int16_t &x : s) {
        int64_t y = (static_cast<int64_t>(x) * g) >> 10;
        x = static_cast<int16_t>(y > 32767 ? 32767 : (y < -32768 ? -32768 : y));
    }
    return s;
}

// What the host must hear for sound pcm: the builder's coded bytes through
// the decoding core (tested against a peer decoder in its own suite).
std::vector<int16_t> expectedAdpcm(const std::vector<int16_t> &pcm, int32_t volume)
{
    const std::vector<uint8_t> coded = navi::irf::imaEncode(pcm);
    syImaState state;
    syIma_Reset(&state);
    std::vector<int16_t> out(coded.size() * 2);
    syIma_DecodeBytes(&state, coded.data(), static_cast<uint32_t>(coded.size()), out.data());
    return atVolume(out, volume);
}

std::vector<uint8_t> adpcmPack(uint32_t count, std::vector<SoundName> names = {})
{
    navi::speechtest::PackOptions options;
    options.adpcm = navi::speechtest::AdpcmPrompts{sounds(count), std::move(names)};
    return navi::speechtest::buildPack(options);
}

// The pack with its sound section's format word at rate code rate.
std::vector<uint8_t> withRate(std::vector<uint8_t> bytes, uint8_t rate)
{
    std::vector<uint64_t> heap(8 * 1024);
    MemoryPack pack(bytes);
    syEnv *env = nullptr;
    syHeap_Open(&env, heap.data(), static_cast<uint32_t>(heap.size() * 8));
    syResPack resPack{};
    const syResPackDesc desc = pack.desc();
    syRes_PackOpen(&resPack, &desc);
    syResPackList *list = syRes_OpenPackList(env, &resPack, 1);
    syResItem *item = syRes_Find(env, list, &syId_SoundData);
    EXPECT_NE(item, nullptr);
    if (item != nullptr) {
        bytes[item->start + SY_SOUND_FORMAT_OFFSET] = rate;
        syRes_FreeItem(env, item);
    }
    syRes_ClosePackList(env, list);
    syHeap_Close(env);
    return bytes;
}

// ---- Class and instance ----

TEST(PromptSounds, BidsForSoundsAndHandsOutItsOneInstance)
{
    Rig rig(adpcmPack(2));
    ASSERT_NE(rig.cls, nullptr);
    EXPECT_EQ(rig.cls, &rig.rec.cls);
    EXPECT_EQ(rig.rec.lexicon, nullptr);  // no names: no lexicon
    EXPECT_NE(rig.rec.data, nullptr);
    ASSERT_NE(rig.rec.decoder, nullptr);
    EXPECT_EQ(rig.rec.decoder->cls, rig.classes[0]);
    const struct {
        uint32_t category;
        uint32_t bid;
    } rows[] = {{SY_CAT_SOUNDS, 2}, {SY_CAT_MARKUP, 0}, {SY_CAT_SYMBOLS, 0}, {SY_CAT_RANGE, 0},
                {SY_CAT_CHINESE, 0}, {SY_CAT_ENGLISH, 0}, {0, 0}, {99, 0}};
    for (const auto &row : rows)
        EXPECT_EQ(rig.cls->ops->bid(rig.cls, row.category, 1), row.bid) << row.category;
    syProc *a = rig.instance();
    syProc *b = rig.instance();
    EXPECT_EQ(a, &rig.rec.inst);
    EXPECT_EQ(a, b);
    // release and begin do nothing; the class's release neither (the record
    // is given back by closePromptSounds).
    a->ops->begin(a, nullptr, 0);
    a->ops->release(a);
    rig.cls->ops->release(rig.cls);
    EXPECT_EQ(rig.feed(SY_CHUNK_SOUND, {1, 0}), SY_FEED_TAKEN);
    EXPECT_EQ(rig.played(), expectedAdpcm(sounds(2)[1], 0));
}

TEST(PromptSounds, TypeElevenPlaysTheNamedSoundAtTheVolume)
{
    const auto pcm = sounds(3);
    struct Row {
        std::vector<uint8_t> chunk;
        int32_t volume;
        int sound;  // -1: nothing
    };
    const Row rows[] = {
        {{0, 0}, 27232, 0},         // g = 1024: the decoded samples as they are
        {{1, 0}, 0, 1},             // g = 559
        {{2, 0}, 32767, 2},         // g = 1118
        {{2, 0, 0xFF, 0x7F}, -32768, 2},  // g = 0: silence; bytes after the index ignored
        {{1, 0}, -20000, 1},
        {{0, 1}, 0, -1},            // 256: past the table
        {{3, 0}, 0, -1},
        {{0xFF, 0xFF}, 0, -1},
        {{2}, 0, -1},               // one byte: no index
        {{}, 0, -1},
    };
    for (const Row &row : rows) {
        Rig rig(adpcmPack(3));
        ASSERT_NE(rig.cls, nullptr);
        rig.broadcast(syProp_Volume, row.volume);
        EXPECT_EQ(rig.feed(SY_CHUNK_SOUND, row.chunk), SY_FEED_TAKEN);
        EXPECT_EQ(rig.env->status, 1);
        if (row.sound < 0) {
            EXPECT_TRUE(rig.blocks.empty()) << row.chunk.size();
            continue;
        }
        EXPECT_EQ(rig.played(), expectedAdpcm(pcm[row.sound], row.volume)) << row.sound << " " << row.volume;
        for (const Block &b : rig.blocks)
            EXPECT_EQ(b.code, SYTTS_FORMAT_16K_S16);
    }
}

TEST(PromptSounds, TakesTypeElevenOnlyAndWithoutSoundsPlaysNothing)
{
    {
        Rig rig(adpcmPack(2));
        for (uint32_t type = 0; type <= 15; ++type) {
            if (type != SY_CHUNK_SOUND) {
                EXPECT_EQ(rig.feed(type, {0, 0}), SY_FEED_DECLINED) << type;
            }
        }
        EXPECT_TRUE(rig.blocks.empty());
        // With the output voice off the sound is taken and nothing reaches
        // the host.
        rig.broadcast(syProp_OutputVoice, 0);
        EXPECT_EQ(rig.feed(SY_CHUNK_SOUND, {0, 0}), SY_FEED_TAKEN);
        EXPECT_TRUE(rig.blocks.empty());
    }
    // No sound-data section (a lexicon alone, or nothing): taken, silent.
    navi::irf::PackWriter lexOnly;
    std::string error;
    auto lex = navi::irf::writeSoundLexicon({{{{3, 2}}, "AB"}}, &error);
    ASSERT_TRUE(lex) << error;
    lexOnly.add(syId_SoundLexicon, *lex);
    for (const auto &bytes : {lexOnly.bytes(), navi::speechtest::minimalPack()}) {
        Rig rig(bytes);
        ASSERT_NE(rig.cls, nullptr);
        EXPECT_EQ(rig.rec.data, nullptr);
        EXPECT_EQ(rig.rec.decoder, nullptr);
        EXPECT_EQ(rig.feed(SY_CHUNK_SOUND, {0, 0}), SY_FEED_TAKEN);
        EXPECT_EQ(rig.env->status, 1);
        EXPECT_TRUE(rig.blocks.empty());
        const uint8_t type[1] = {3};
        const uint8_t length[1] = {2};
        EXPECT_EQ(findSoundName(rig.env, &rig.rec, 1, type, length, 2, reinterpret_cast<const uint8_t *>("AB")),
                  SY_SOUND_NONE);
    }
    // A G.723.1 section without a frame decoder behind the seam: no decoder.
    navi::speechtest::PackOptions options;
    options.g7231 = navi::speechtest::G7231Prompts{{navi::speechtest::g7231Sound(300)}, {}, std::nullopt};
    Rig rig(navi::speechtest::buildPack(options));
    ASSERT_NE(rig.cls, nullptr);
    EXPECT_NE(rig.rec.data, nullptr);
    EXPECT_EQ(rig.rec.decoder, nullptr);
    EXPECT_EQ(rig.feed(SY_CHUNK_SOUND, {0, 0}), SY_FEED_TAKEN);
    EXPECT_TRUE(rig.blocks.empty());
}

// A frame decoder behind the G.723.1 seam whose every frame decodes to 700.
void standInReset(syG7231State *) {}
int standInDecode(syG7231State *, const uint8_t *, uint32_t, int, int16_t out[240])
{
    for (int i = 0; i < 240; ++i)
        out[i] = 700;
    return 1;
}
constexpr syG7231Codec kStandIn = {16, standInReset, standInDecode};

TEST(PromptSounds, TypeElevenPlaysAG7231SoundThroughTheSeam)
{
    syG7231_SetCodec(&kStandIn);
    struct Row {
        std::optional<uint16_t> level;
        int32_t volume;
        int16_t sample;  // every sample the host gets
    };
    // Doubled: 1400; g = ((v + 32768) x 1024 / level) / 2.
    const Row rows[] = {
        {std::nullopt, 27232, 1400},   // level 30000: g = 1024
        {std::nullopt, 0, 764},        // g = 559: 1400 x 559 >> 10
        {uint16_t{20000}, 0, 1145},    // g = 838: 1400 x 838 >> 10
    };
    for (const Row &row : rows) {
        navi::speechtest::PackOptions options;
        options.g7231 = navi::speechtest::G7231Prompts{
            {navi::speechtest::g7231Sound(300), navi::speechtest::g7231Sound(500)}, {}, row.level};
        Rig rig(navi::speechtest::buildPack(options));
        ASSERT_NE(rig.rec.decoder, nullptr);
        EXPECT_EQ(rig.rec.decoder->cls, rig.classes[1]);
        rig.broadcast(syProp_Volume, row.volume);
        EXPECT_EQ(rig.feed(SY_CHUNK_SOUND, {1, 0}), SY_FEED_TAKEN);
        EXPECT_EQ(rig.played(), std::vector<int16_t>(500, row.sample)) << row.volume;
        EXPECT_EQ(rig.env->status, 1);
    }
    syG7231_SetCodec(nullptr);
}

TEST(PromptSounds, ExitPollStopsASoundBeforeItsNextBlock)
{
    // A 400-sample sound is five blocks of 80 samples; the poll before the
    // third block ends the run.
    navi::speechtest::PackOptions options;
    options.adpcm = navi::speechtest::AdpcmPrompts{{std::vector<int16_t>(400, 3000)}, {}};
    Rig rig(navi::speechtest::buildPack(options));
    static int polls;
    polls = 0;
    struct Poll {
        static void stopAtThird(syEnv *env)
        {
            if (++polls == 3)
                *static_cast<Rig *>(env->instance)->ch.runState = 0;
        }
    };
    rig.env->instance = &rig;
    rig.ch.poll = Poll::stopAtThird;
    EXPECT_EQ(rig.feed(SY_CHUNK_SOUND, {0, 0}), SY_FEED_TAKEN);
    EXPECT_EQ(polls, 3);
    EXPECT_EQ(rig.played().size(), 160u);
    rig.env->instance = nullptr;
}

TEST(PromptSounds, EndPutsTheSpeakersFormatBack)
{
    // An 8 kHz sound (format 0x208) in a pack with speaker 3's voice.
    const std::vector<uint8_t> bytes = withRate(adpcmPack(1), 8);
    struct Row {
        uint8_t speaker;
        bool voiceOn;
        uint32_t after;  // the channel's format after end
    };
    const Row rows[] = {
        {3, true, SYTTS_FORMAT_16K_S16},
        {3, false, SYTTS_FORMAT_16K_S16},  // the channel's state, not output: restored all the same
        {5, true, 0x0208},                 // no voice for speaker 5: left as it is
    };
    for (const Row &row : rows) {
        Rig rig(bytes);
        rig.speaker = row.speaker;
        ASSERT_NE(rig.cls, nullptr);
        syProc *p = rig.instance();
        p->ops->begin(p, nullptr, 0);
        EXPECT_EQ(p->ops->feed(p, SY_CHUNK_SOUND, reinterpret_cast<const uint8_t *>("\0\0"), 2), SY_FEED_TAKEN);
        EXPECT_EQ(rig.ch.format, 0x0208u);
        if (!row.voiceOn)
            rig.broadcast(syProp_OutputVoice, 0);
        p->ops->end(p);
        EXPECT_EQ(rig.ch.format, row.after) << int(row.speaker);
        // The voice probe was asked about the current speaker.
        const std::vector<navi::fake::Call> calls = navi::fake::calls();
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].name, "probeVoice");
        ASSERT_GE(calls[0].args.size(), 2u);
        EXPECT_EQ(calls[0].args[1], std::to_string(row.speaker));
        if (!row.voiceOn)
            continue;
        // Speech written after the sound: the host sees the sound's format,
        // then the voice's.
        int16_t speech[32] = {};
        syOut_Write(&rig.ch, speech, sizeof(speech));
        ASSERT_GE(rig.blocks.size(), 2u);
        EXPECT_EQ(rig.blocks.front().code, 0x0208u);
        EXPECT_EQ(rig.blocks.back().code, row.after);
    }
}

TEST(PromptSounds, CreationAndCloseGiveEveryBlockBack)
{
    // The rig checks the arena after close; here the failures.
    const std::vector<uint8_t> bytes = adpcmPack(2, {{{{3, 2}}, "AB"}, {{{3, 2}}, "CD"}});
    {
        Rig rig(bytes);
        ASSERT_NE(rig.cls, nullptr);
        EXPECT_NE(rig.rec.lexicon, nullptr);
        EXPECT_NE(rig.rec.data, nullptr);
        EXPECT_NE(rig.rec.decoder, nullptr);
        EXPECT_EQ(rig.rec.filter, rig.filter);
        EXPECT_EQ(rig.rec.speaker, &rig.speaker);
        // An exhausted arena: null, status 0, nothing kept.
        syPromptSounds other;
        const uint32_t free = syHeap_FreeSpace(rig.env->arena);
        for (uint32_t leave : {0u, 2u * static_cast<uint32_t>(syHeap_Round(sizeof(syResItem)))}) {
            rig.env->status = 1;
            void *hog = syHeap_Alloc(rig.env->arena, free - leave);
            ASSERT_NE(hog, nullptr);
            EXPECT_EQ(createPromptSounds(rig.env, &other, rig.list, rig.chooser, rig.filter, &rig.speaker), nullptr);
            EXPECT_EQ(rig.env->status, 0) << leave;
            EXPECT_EQ(other.decoder, nullptr);
            EXPECT_EQ(other.data, nullptr);
            EXPECT_EQ(other.lexicon, nullptr);
            syHeap_Free(rig.env->arena, hog, free - leave);
        }
        rig.env->status = 1;
        EXPECT_EQ(syHeap_FreeSpace(rig.env->arena), free);
    }
    // A record is zeroed first; a null record fails.
    Rig rig(bytes);
    syPromptSounds dirty;
    std::memset(&dirty, 0x5A, sizeof(dirty));
    ASSERT_NE(createPromptSounds(rig.env, &dirty, rig.list, nullptr, rig.filter, &rig.speaker), nullptr);
    EXPECT_EQ(dirty.decoder, nullptr);  // no chooser: no decoder
    closePromptSounds(rig.env, &dirty);
    EXPECT_EQ(createPromptSounds(rig.env, nullptr, rig.list, rig.chooser, rig.filter, &rig.speaker), nullptr);
    EXPECT_EQ(rig.env->status, 0);
    rig.env->status = 1;
}

// ---- Sound names ----

struct Ask {
    const char *name;
    std::vector<uint8_t> types;
    std::vector<uint8_t> lengths;
    std::string text;
    uint32_t found;
};

uint32_t ask(Rig &rig, const Ask &a)
{
    return findSoundName(rig.env, &rig.rec, static_cast<uint32_t>(a.types.size()), a.types.data(),
                         a.lengths.data(), static_cast<uint32_t>(a.text.size()),
                         reinterpret_cast<const uint8_t *>(a.text.data()));
}

// Names by token count: two of one token spelled alike in type and length,
// the same text as another token type, a two-token name twice (the earlier
// wins) and once split differently, a three-token name.
std::vector<SoundName> lexiconNames()
{
    return {
        {{{3, 4}}, "\xB5\xE7\xD7\xD3"},            // 0
        {{{3, 4}}, "\xC9\xF9\xD2\xF4"},            // 1: same length and pattern as 0
        {{{4, 4}}, "\xB5\xE7\xD7\xD3"},            // 2: 0's text, another type
        {{{3, 2}, {4, 3}}, "\xB6\xFEGPS"},         // 3
        {{{3, 2}, {4, 3}}, "\xB6\xFEGPS"},         // 4: 3 again
        {{{3, 3}, {4, 2}}, "\xB6\xFEGPS"},         // 5: 3's text split elsewhere
        {{{4, 1}, {2, 2}, {4, 1}}, "A\xA3\xADZ"},  // 6
    };
}

TEST(SoundNames, WriterMadeLexicon)
{
    const std::vector<SoundName> names = lexiconNames();
    Rig rig(adpcmPack(static_cast<uint32_t>(names.size()), names));
    ASSERT_NE(rig.rec.lexicon, nullptr);
    const Ask asks[] = {
        {"first of two alike", {3}, {4}, "\xB5\xE7\xD7\xD3", 0},
        {"second of two alike, told by text", {3}, {4}, "\xC9\xF9\xD2\xF4", 1},
        {"same text, other type", {4}, {4}, "\xB5\xE7\xD7\xD3", 2},
        {"two tokens: the earlier of two", {3, 4}, {2, 3}, "\xB6\xFEGPS", 3},
        {"two tokens split elsewhere", {3, 4}, {3, 2}, "\xB6\xFEGPS", 5},
        {"three tokens", {4, 2, 4}, {1, 2, 1}, "A\xA3\xADZ", 6},
        {"text differs in its last byte", {3}, {4}, "\xB5\xE7\xD7\xD4", SY_SOUND_NONE},
        {"pattern matches nobody", {2}, {4}, "\xB5\xE7\xD7\xD3", SY_SOUND_NONE},
        {"length matches nobody", {3}, {2}, "\xB5\xE7", SY_SOUND_NONE},
        {"token count with no names", {3, 4, 3, 4}, {1, 1, 1, 1}, "abcd", SY_SOUND_NONE},
        {"the right text under the wrong count", {3}, {5}, "\xB6\xFEGPS", SY_SOUND_NONE},
        {"no tokens", {}, {}, "", SY_SOUND_NONE},
    };
    for (const Ask &a : asks) {
        EXPECT_EQ(ask(rig, a), a.found) << a.name;
        EXPECT_EQ(rig.env->status, 1) << a.name;
    }
    // Token counts past the group table: an ordinary long text, no sound and
    // no failure.
    for (uint32_t n : {SY_SOUNDLEX_MAX_TOKENS + 1u, 100u, 255u, 256u, 1000u}) {
        std::vector<uint8_t> types(n, 4), lengths(n, 1);
        const std::string text(n, 'a');
        EXPECT_EQ(findSoundName(rig.env, &rig.rec, n, types.data(), lengths.data(), n,
                                reinterpret_cast<const uint8_t *>(text.data())),
                  SY_SOUND_NONE)
            << n;
        EXPECT_EQ(rig.env->status, 1) << n;
    }
    // Totals past 65,535 and null arrays: nothing.
    const uint8_t t[1] = {3};
    const uint8_t l[1] = {4};
    EXPECT_EQ(findSoundName(rig.env, &rig.rec, 1, t, l, 70000, reinterpret_cast<const uint8_t *>("x")),
              SY_SOUND_NONE);
    EXPECT_EQ(findSoundName(rig.env, &rig.rec, 1, nullptr, l, 4, reinterpret_cast<const uint8_t *>("abcd")),
              SY_SOUND_NONE);
    EXPECT_EQ(findSoundName(rig.env, &rig.rec, 1, t, l, 4, nullptr), SY_SOUND_NONE);
    EXPECT_EQ(rig.env->status, 1);
    // With the status word 0 nothing is read.
    rig.env->status = 0;
    const size_t reads = rig.pack.reads.size();
    EXPECT_EQ(ask(rig, asks[0]), SY_SOUND_NONE);
    EXPECT_EQ(rig.pack.reads.size(), reads);
    rig.env->status = 1;
}

void putU16(std::vector<uint8_t> &b, size_t at, uint32_t v)
{
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
}

void putU32(std::vector<uint8_t> &b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// A lexicon laid out by hand with a group table for one token only:
//   12 text area 44, 16 offset table 40, 20 key area 36 (the table ends at
//   36); 24 group of 1 token: patterns 32, first 0, count 1;
//   32 pattern (3, 2), two pad bytes; 36 key 2, then 0xFFFF;
//   40 name offset 0; 44 "OK".
// The two bytes after the key, read as the count of a group record for two
// tokens at 32, would send a lookup through 65,535 keys and off the section.
std::vector<uint8_t> handLexicon()
{
    std::vector<uint8_t> b(46, 0);
    putU32(b, 12, 44);
    putU32(b, 16, 40);
    putU32(b, 20, 36);
    putU32(b, 24, 32);
    putU16(b, 28, 0);
    putU16(b, 30, 1);
    b[32] = 3;
    b[33] = 2;
    putU16(b, 36, 2);
    putU16(b, 38, 0xFFFF);
    putU32(b, 40, 0);
    b[44] = 'O';
    b[45] = 'K';
    return b;
}

std::vector<uint8_t> packWithLexicon(const std::vector<uint8_t> &lexicon)
{
    std::string error;
    navi::irf::PackWriter writer;
    writer.add(syId_SoundData, *navi::irf::writeImaSounds(16, sounds(1), &error));
    writer.add(syId_SoundLexicon, lexicon);
    return writer.bytes();
}

TEST(SoundNames, HandLaidLexiconAndItsGroupTable)
{
    Rig rig(packWithLexicon(handLexicon()));
    ASSERT_NE(rig.rec.lexicon, nullptr);
    EXPECT_EQ(ask(rig, {"the one name", {3}, {2}, "OK", 0}), 0u);
    EXPECT_EQ(ask(rig, {"another text", {3}, {2}, "NO", SY_SOUND_NONE}), SY_SOUND_NONE);
    EXPECT_EQ(rig.env->status, 1);
    // Two tokens: the group record would lie past the table's end.
    const size_t reads = rig.pack.reads.size();
    EXPECT_EQ(ask(rig, {"two tokens", {3, 4}, {1, 1}, "OK", SY_SOUND_NONE}), SY_SOUND_NONE);
    EXPECT_EQ(rig.env->status, 1);
    // Only the three area offsets were read.
    EXPECT_LE(rig.pack.reads.size() - reads, 3u);
}

TEST(SoundNames, BrokenLexiconFailsTheRunAndNamesNoSound)
{
    // Entry 0 of the writer's lexicon is asked for each time: a lookup that
    // answered 0 on failure would name it.
    std::string error;
    const std::vector<SoundName> names = lexiconNames();
    const std::vector<uint8_t> good = *navi::irf::writeSoundLexicon(names, &error);
    const uint32_t textArea = good[12] | (good[13] << 8) | (good[14] << 16) | (static_cast<uint32_t>(good[15]) << 24);
    const uint32_t keyArea = good[20] | (good[21] << 8) | (good[22] << 16) | (static_cast<uint32_t>(good[23]) << 24);
    struct Row {
        const char *name;
        std::vector<uint8_t> lexicon;
    };
    std::vector<uint8_t> textCut(good.begin(), good.begin() + textArea + 2);
    std::vector<uint8_t> keysCut(good.begin(), good.begin() + keyArea + 1);
    std::vector<uint8_t> headCut(good.begin(), good.begin() + 18);
    std::vector<uint8_t> nameFar = good;
    const uint32_t offsetTable = good[16] | (good[17] << 8) | (good[18] << 16) | (static_cast<uint32_t>(good[19]) << 24);
    putU32(nameFar, offsetTable, 0xFFFFFFF0u);  // entry 0's name offset
    std::vector<uint8_t> patternsFar = good;
    putU32(patternsFar, SY_SOUNDLEX_GROUP_OFFSET(1), 0xFFFFFFFEu);
    std::vector<uint8_t> countHuge = good;
    putU16(countHuge, SY_SOUNDLEX_GROUP_OFFSET(1) + SY_SOUNDLEX_GROUP_COUNT, 0xFFFF);
    putU16(countHuge, SY_SOUNDLEX_GROUP_OFFSET(1) + SY_SOUNDLEX_GROUP_FIRST, 0);
    const Row rows[] = {
        {"name text cut off", textCut},
        {"key area cut off", keysCut},
        {"head cut off", headCut},
        {"name offset past the section", nameFar},
        {"patterns past the section", patternsFar},
    };
    const Ask entry0{"entry 0", {3}, {4}, "\xB5\xE7\xD7\xD3", 0};
    for (const Row &row : rows) {
        Rig rig(packWithLexicon(row.lexicon));
        ASSERT_NE(rig.rec.lexicon, nullptr) << row.name;
        EXPECT_EQ(ask(rig, entry0), SY_SOUND_NONE) << row.name;
        EXPECT_EQ(rig.env->status, 0) << row.name;
        rig.env->status = 1;
    }
    // A count running past the key area into the section's end: a text
    // matching no entry reads keys until the section ends.
    Rig rig(packWithLexicon(countHuge));
    EXPECT_EQ(ask(rig, {"no such name", {3}, {4}, "zzzz", SY_SOUND_NONE}), SY_SOUND_NONE);
    EXPECT_EQ(rig.env->status, 0);
    rig.env->status = 1;
}

}  // namespace
