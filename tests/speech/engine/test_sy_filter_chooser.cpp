// The output-voice filter and the handler chooser.
//
// Filter: with the output voice on, format changes, samples and silences
// reach the host through the channel; with it off (a broadcast through the
// filter itself, heard by the channel's own listener too) none of them
// does, while speech written to the channel directly is held back by the
// channel's own gate and the start notice still passes. Chooser: which
// decoder class a sound section gets, with the two real classes (the
// G.723.1 one only with a frame decoder behind the seam) and with recording
// classes for the order of the questions.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "speech/engine/backend/sy_g7231_seam.h"
#include "speech/engine/backend/sy_sound.h"
#include "speech/engine/chain/sy_chooser.h"
#include "speech/engine/chain/sy_filter.h"
#include "speech/engine/data/sy_ids.h"
#include "speech/engine/data/sy_layouts.h"
#include "speech/engine/data/sy_props.h"
#include "speech/engine/frame/sy_heap.h"
#include "tests/speech/engine/api_packs.h"
#include "tests/speech/engine/pack_fixture.h"
#include "tests/speech/engine/sound_fixture.h"
#include "tools/irf/container.h"
#include "tools/irf/sounds.h"

namespace {

using navi::speechtest::MemoryPack;

struct Block {
    uint32_t code;
    uint32_t bytes;
};

// A pack with one sound-data section (or none), the rig's channel sending
// to a recording host, and the channel's own listener on the parameter list
// (as the instance registers it).
struct Rig : navi::speechtest::SoundRig {
    std::unique_ptr<MemoryPack> pack;
    std::vector<Block> blocks;
    uint32_t freeAtStart = 0;

    static int output(void *user, uint32_t code, const void *, uint32_t length)
    {
        static_cast<Rig *>(user)->blocks.push_back({code, length});
        return 0;
    }

    explicit Rig(const std::vector<uint8_t> &soundSection = {})
    {
        navi::irf::PackWriter writer;
        if (!soundSection.empty())
            writer.add(syId_SoundData, soundSection);
        else
            writer.add(navi::speechtest::kFillerId, std::vector<uint8_t>(16, 0));
        pack = std::make_unique<MemoryPack>(writer.bytes());
        open(pack->desc(), &Rig::output, this);
        ch.format = SYTTS_FORMAT_16K_S16;
        syParam_AddListener(env, &params, syOut_OnParam, &ch);
        freeAtStart = syHeap_FreeSpace(env->arena);
    }

    ~Rig()
    {
        syParam_RemoveListener(env, &params);
        close();
    }

    uint32_t sampleBytes() const
    {
        uint32_t n = 0;
        for (const Block &b : blocks)
            n += b.code != SYTTS_FORMAT_NOTICE ? b.bytes : 0u;
        return n;
    }
};

// ---- Output-voice filter ----

TEST(OutputFilter, PassesWhileTheOutputVoiceIsOn)
{
    Rig rig;
    syFilter *f = createOutputFilter(rig.env, &rig.params, &rig.ch);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->enabled, -1);
    f->ops->setFormat(f, 0x0208);  // 8 kHz, 16-bit
    EXPECT_EQ(rig.ch.format, 0x0208u);
    // 10 ms at 8 kHz: 80 samples of 2 bytes.
    f->ops->writeSilence(f, 10);
    int16_t samples[6] = {1, 2, 3, 4, 5, 6};
    f->ops->writeSamples(f, samples, sizeof(samples));
    ASSERT_EQ(rig.blocks.size(), 2u);
    EXPECT_EQ(rig.blocks[0].code, 0x0208u);
    EXPECT_EQ(rig.blocks[0].bytes, 160u);
    EXPECT_EQ(rig.blocks[1].bytes, sizeof(samples));
    // Nothing is ever held back; the second operation does nothing.
    EXPECT_EQ(f->ops->drain(f), -1);
    f->ops->nop(f);
    EXPECT_EQ(rig.blocks.size(), 2u);
    f->ops->release(f);
    EXPECT_EQ(syHeap_FreeSpace(rig.env->arena), rig.freeAtStart);
}

TEST(OutputFilter, OutputVoiceOffHoldsBackFilterAndChannelOutput)
{
    Rig rig;
    syFilter *f = createOutputFilter(rig.env, &rig.params, &rig.ch);
    ASSERT_NE(f, nullptr);
    // The broadcast goes through the filter to every listener: the filter's
    // own and the channel's.
    EXPECT_EQ(f->ops->broadcast(f, syProp_OutputVoice, 0), 0);
    EXPECT_EQ(f->enabled, 0);
    EXPECT_EQ(rig.ch.outputVoice, 0);
    f->ops->setFormat(f, 0x0208);
    EXPECT_EQ(rig.ch.format, SYTTS_FORMAT_16K_S16);  // the format stays
    f->ops->writeSilence(f, 100);
    int16_t samples[64] = {};
    f->ops->writeSamples(f, samples, sizeof(samples));
    // Speech of the Chinese and English processors goes to the channel
    // directly: the channel's own gate holds it back.
    syOut_Write(&rig.ch, samples, sizeof(samples));
    syOut_Silence(&rig.ch, 20);
    EXPECT_EQ(rig.sampleBytes(), 0u);
    // The start notice passes whatever the output voice.
    syOut_Start(&rig.ch);
    ASSERT_EQ(rig.blocks.size(), 1u);
    EXPECT_EQ(rig.blocks[0].code, SYTTS_FORMAT_NOTICE);
    EXPECT_EQ(f->ops->drain(f), -1);

    // Any nonzero value switches it on again; other names leave it alone.
    struct Row {
        const char *name;
        intptr_t value;
        int32_t enabled;
    };
    const Row rows[] = {
        {syProp_OutputVoice, 1, -1}, {syProp_Volume, 0, -1},     {syProp_OutputVoice, 0, 0},
        {syProp_State, 1, 0},        {syProp_OutputVoice, -1, -1}, {syProp_OutputVoice, 0, 0},
        {syProp_OutputVoice, 7, -1},
    };
    for (const Row &row : rows) {
        f->ops->broadcast(f, row.name, row.value);
        EXPECT_EQ(f->enabled, row.enabled) << row.value;
    }
    f->ops->writeSilence(f, 10);
    EXPECT_EQ(rig.sampleBytes(), 320u);  // 10 ms at 16 kHz
    f->ops->release(f);
    EXPECT_EQ(syHeap_FreeSpace(rig.env->arena), rig.freeAtStart);
}

TEST(OutputFilter, ReleaseRemovesItsListenerAndExhaustionFails)
{
    Rig rig;
    syParamListener *front = rig.params;
    syFilter *f = createOutputFilter(rig.env, &rig.params, &rig.ch);
    ASSERT_NE(f, nullptr);
    EXPECT_NE(rig.params, front);
    f->ops->release(f);
    EXPECT_EQ(rig.params, front);
    // The channel's listener still hears the output voice.
    syParam_Broadcast(rig.env, &rig.params, syProp_OutputVoice, 0);
    EXPECT_EQ(rig.ch.outputVoice, 0);

    // Room for the record but not for its listener, and no room at all.
    for (uint32_t leave : {static_cast<uint32_t>(syHeap_Round(sizeof(syFilter))), 0u}) {
        rig.env->status = 1;
        const uint32_t free = syHeap_FreeSpace(rig.env->arena);
        void *hog = syHeap_Alloc(rig.env->arena, free - leave);
        ASSERT_NE(hog, nullptr);
        EXPECT_EQ(createOutputFilter(rig.env, &rig.params, &rig.ch), nullptr) << leave;
        EXPECT_EQ(rig.env->status, 0);
        EXPECT_EQ(rig.params, front);
        syHeap_Free(rig.env->arena, hog, free - leave);
    }
    rig.env->status = 1;
    EXPECT_EQ(syHeap_FreeSpace(rig.env->arena), rig.freeAtStart);
}

// ---- Handler chooser ----

// A G.723.1 frame decoder behind the seam that gives silence.
void standInReset(syG7231State *) {}
int standInDecode(syG7231State *, const uint8_t *, uint32_t, int, int16_t out[240])
{
    for (int i = 0; i < 240; ++i)
        out[i] = 0;
    return 1;
}
constexpr syG7231Codec kStandIn = {16, standInReset, standInDecode};

std::vector<uint8_t> imaSection()
{
    std::string error;
    auto bytes = navi::irf::writeImaSounds(16, {std::vector<int16_t>(100, 500)}, &error);
    EXPECT_TRUE(bytes) << error;
    return bytes.value_or(std::vector<uint8_t>{});
}

std::vector<uint8_t> g7231Section(uint8_t codec)
{
    std::string error;
    auto bytes = navi::irf::writeG7231Sounds(codec, 16, std::nullopt, {navi::speechtest::g7231Sound(300)}, &error);
    EXPECT_TRUE(bytes) << error;
    return bytes.value_or(std::vector<uint8_t>{});
}

std::vector<uint8_t> withCodec(std::vector<uint8_t> section, uint8_t codec)
{
    section[SY_SOUND_FORMAT_OFFSET + 1] = codec;
    return section;
}

TEST(HandlerChooser, RealClassesByCodec)
{
    struct Row {
        const char *name;
        std::vector<uint8_t> section;
        bool standIn;    // a frame decoder behind the seam
        int chosen;      // 0 ADPCM class, 1 G.723.1 class, -1 none
    };
    const Row rows[] = {
        {"ADPCM", imaSection(), false, 0},
        {"ADPCM, frame decoder present", imaSection(), true, 0},
        {"G.723.1 5.3 without a frame decoder", g7231Section(20), false, -1},
        {"G.723.1 5.3", g7231Section(20), true, 1},
        {"G.723.1 6.3", withCodec(g7231Section(20), 21), true, 1},
        {"codec 12", withCodec(imaSection(), 12), true, -1},
        {"codec 0", withCodec(imaSection(), 0), true, -1},
    };
    for (const Row &row : rows) {
        syG7231_SetCodec(row.standIn ? &kStandIn : nullptr);
        Rig rig(row.section);
        ASSERT_NE(rig.section, nullptr) << row.name;
        sySoundClass *classes[2] = {createAdpcmSounds(rig.env, &rig.ch, &rig.params),
                                    createG7231Sounds(rig.env, &rig.ch, &rig.params)};
        const uint32_t afterClasses = syHeap_FreeSpace(rig.env->arena);
        syChooser *chooser = createHandlerChooser(rig.env, classes, 2);
        ASSERT_NE(chooser, nullptr) << row.name;
        EXPECT_EQ(chooser->count, 2u);
        sySoundDecoder *dec = chooser->ops->choose(chooser, rig.section);
        if (row.chosen < 0) {
            EXPECT_EQ(dec, nullptr) << row.name;
        } else {
            ASSERT_NE(dec, nullptr) << row.name;
            EXPECT_EQ(dec->cls, classes[row.chosen]) << row.name;
            EXPECT_EQ(dec->section, rig.section) << row.name;
            dec->ops->release(dec);
        }
        EXPECT_EQ(rig.env->status, 1) << row.name;
        chooser->ops->release(chooser);
        EXPECT_EQ(syHeap_FreeSpace(rig.env->arena), afterClasses) << row.name;
        classes[1]->ops->release(classes[1]);
        classes[0]->ops->release(classes[0]);
        EXPECT_EQ(syHeap_FreeSpace(rig.env->arena), rig.freeAtStart) << row.name;
    }
    syG7231_SetCodec(nullptr);
}

// A class that answers accepts as told and logs the questions; its create
// hands out its own dummy decoder.
struct Recording {
    sySoundClass cls{};
    int accept = 0;
    std::vector<std::string> *log = nullptr;
    std::string name;
    sySoundDecoder decoder{};

    static Recording *of(sySoundClass *c) { return reinterpret_cast<Recording *>(c); }
    static int accepts(sySoundClass *c, syResItem *)
    {
        of(c)->log->push_back(of(c)->name + ".accepts");
        return of(c)->accept;
    }
    static sySoundDecoder *create(sySoundClass *c, syResItem *)
    {
        of(c)->log->push_back(of(c)->name + ".create");
        return &of(c)->decoder;
    }
    static void release(sySoundClass *) {}
    static constexpr sySoundClassOps kOps = {release, accepts, create};

    Recording(const char *n, std::vector<std::string> *l) : log(l), name(n) { cls.ops = &kOps; }
};

TEST(HandlerChooser, FirstAcceptingClassCreates)
{
    struct Row {
        int acceptA;
        int acceptB;
        std::vector<std::string> log;
        int chosen;  // 0 a, 1 b, -1 none
    };
    const Row rows[] = {
        {1, 1, {"a.accepts", "a.create"}, 0},
        {0, 1, {"a.accepts", "b.accepts", "b.create"}, 1},
        {0, 0, {"a.accepts", "b.accepts"}, -1},
        {5, 0, {"a.accepts", "a.create"}, 0},
    };
    for (const Row &row : rows) {
        Rig rig(imaSection());
        std::vector<std::string> log;
        Recording a("a", &log);
        Recording b("b", &log);
        a.accept = row.acceptA;
        b.accept = row.acceptB;
        sySoundClass *classes[2] = {&a.cls, &b.cls};
        syChooser *chooser = createHandlerChooser(rig.env, classes, 2);
        ASSERT_NE(chooser, nullptr);
        // The chooser keeps a copy of the list.
        classes[0] = classes[1] = nullptr;
        sySoundDecoder *dec = chooser->ops->choose(chooser, rig.section);
        EXPECT_EQ(log, row.log);
        EXPECT_EQ(dec, row.chosen == 0 ? &a.decoder : row.chosen == 1 ? &b.decoder : nullptr);
        EXPECT_EQ(rig.env->status, 1);
        chooser->ops->release(chooser);
        EXPECT_EQ(syHeap_FreeSpace(rig.env->arena), rig.freeAtStart);
    }
}

TEST(HandlerChooser, ListsAndSectionsItRefuses)
{
    Rig rig(imaSection());
    std::vector<std::string> log;
    Recording a("a", &log);
    a.accept = 1;
    sySoundClass *three[3] = {&a.cls, &a.cls, &a.cls};

    // One class, no class, a missing section.
    syChooser *one = createHandlerChooser(rig.env, three, 1);
    ASSERT_NE(one, nullptr);
    EXPECT_EQ(one->ops->choose(one, nullptr), nullptr);
    EXPECT_TRUE(log.empty());
    one->ops->release(one);
    syChooser *none = createHandlerChooser(rig.env, nullptr, 0);
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->ops->choose(none, rig.section), nullptr);
    EXPECT_EQ(rig.env->status, 1);
    none->ops->release(none);

    // More classes than the record holds, a null list or class: refused.
    sySoundClass *withNull[2] = {&a.cls, nullptr};
    struct Row {
        sySoundClass *const *classes;
        uint32_t n;
    };
    for (const Row &row : {Row{three, 3}, Row{nullptr, 1}, Row{withNull, 2}}) {
        rig.env->status = 1;
        EXPECT_EQ(createHandlerChooser(rig.env, row.classes, row.n), nullptr) << row.n;
        EXPECT_EQ(rig.env->status, 0);
    }
    rig.env->status = 1;
    EXPECT_EQ(syHeap_FreeSpace(rig.env->arena), rig.freeAtStart);

    // With the status word 0 nothing is chosen and nothing asked.
    syChooser *chooser = createHandlerChooser(rig.env, three, 2);
    ASSERT_NE(chooser, nullptr);
    rig.env->status = 0;
    EXPECT_EQ(chooser->ops->choose(chooser, rig.section), nullptr);
    EXPECT_TRUE(log.empty());
    rig.env->status = 1;
    chooser->ops->release(chooser);

    // An exhausted arena.
    const uint32_t free = syHeap_FreeSpace(rig.env->arena);
    void *hog = syHeap_Alloc(rig.env->arena, free - 8);
    ASSERT_NE(hog, nullptr);
    EXPECT_EQ(createHandlerChooser(rig.env, three, 2), nullptr);
    EXPECT_EQ(rig.env->status, 0);
    syHeap_Free(rig.env->arena, hog, free - 8);
    rig.env->status = 1;
}

}  // namespace
