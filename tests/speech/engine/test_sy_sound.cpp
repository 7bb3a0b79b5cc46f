// The prompt-sound decoders: the IMA ADPCM core against hand-worked codes and
// against libavcodec's headerless IMA decoder (high nibble first, the same
// shift-and-add step), builder-encoded sounds against their PCM, and whole
// sections read from a builder-made pack through the engine's readers: which
// class accepts which codec, the sound table's rules, the ADPCM blocks that
// reach the host's output callback, and the G.723.1 offsets with a stand-in
// frame decoder behind the seam.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "speech/engine/backend/sy_g7231_seam.h"
#include "speech/engine/backend/sy_ima.h"
#include "speech/engine/backend/sy_sound.h"
#include "speech/engine/data/sy_ids.h"
#include "speech/engine/data/sy_layouts.h"
#include "speech/engine/data/sy_props.h"
#include "speech/engine/data/sy_tables.h"
#include "speech/engine/frame/sy_heap.h"
#include "speech/engine/frame/sy_param.h"
#include "speech/engine/frame/sy_res.h"
#include "tests/speech/engine/pack_fixture.h"
#include "tests/speech/engine/sound_fixture.h"
#include "tools/irf/container.h"
#include "tools/irf/ima_encode.h"
#include "tools/irf/sounds.h"

#ifdef NAVI_TEST_AVCODEC
extern "C" {
#include <libavcodec/avcodec.h>
}
#endif

namespace {

using navi::speechtest::MemoryPack;

// Volume at which the decoders' scaling against the reference level 30000
// changes nothing: g = ((v + 32768) x 1024 / 30000) / 2 = 1024.
constexpr int32_t kUnityVolume = 27232;

std::vector<int16_t> coreDecode(const std::vector<uint8_t> &coded)
{
    syImaState state;
    syIma_Reset(&state);
    std::vector<int16_t> out(coded.size() * 2);
    syIma_DecodeBytes(&state, coded.data(), static_cast<uint32_t>(coded.size()), out.data());
    return out;
}

// A second of 16 kHz test signal: three tones and seeded noise.
std::vector<int16_t> testSignal(size_t n)
{
    return navi::speechtest::tonesAndNoise(n, 12345, {{{330.0, 6000.0}, {1210.0, 3500.0}, {2870.0, 2000.0}}}, 1200.0);
}

double snrDb(const std::vector<int16_t> &ref, const std::vector<int16_t> &got)
{
    double signal = 0;
    double error = 0;
    for (size_t i = 0; i < ref.size(); ++i) {
        signal += static_cast<double>(ref[i]) * ref[i];
        const double d = static_cast<double>(ref[i]) - got[i];
        error += d * d;
    }
    return 10.0 * std::log10(signal / (error > 0 ? error : 1e-9));
}

// ---- The decoding core ----

TEST(ImaCore, TablesHaveTheirShape)
{
    EXPECT_EQ(syTab_ImaStep89[0], 7);
    EXPECT_EQ(syTab_ImaStep89[88], 32767);
    for (int i = 0; i < 88; ++i) {
        EXPECT_LT(syTab_ImaStep89[i], syTab_ImaStep89[i + 1]) << i;
        // about 10 % a step once the steps are large enough to show it
        if (i >= 20) {
            EXPECT_NEAR(static_cast<double>(syTab_ImaStep89[i + 1]) / syTab_ImaStep89[i], 1.1, 0.01) << i;
        }
    }
    const int8_t adjust[8] = {-1, -1, -1, -1, 2, 4, 6, 8};
    for (int c = 0; c < 16; ++c)
        EXPECT_EQ(syTab_ImaIndex16[c], adjust[c & 7]) << c;
}

TEST(ImaCore, HandWorkedStreamHighNibbleFirst)
{
    // 0x70 0x08 -> codes 7, 0, 0, 8. Steps 7 -> 16 -> 14 -> 13:
    //   7: 7/8 + 7 + 7/2 + 7/4 = 0 + 7 + 3 + 1 = 11, index 8
    //   0: 16 >> 3 = 2 -> 13, index 7
    //   0: 14 >> 3 = 1 -> 14, index 6
    //   8: -(13 >> 3) = -1 -> 13, index 5
    // (The multiply form (2c + 1) x step / 8 would give 13 first; the low
    // nibble first would give 0 first.)
    EXPECT_EQ(coreDecode({0x70, 0x08}), (std::vector<int16_t>{11, 13, 14, 13}));
    syImaState state;
    syIma_Reset(&state);
    const uint8_t bytes[2] = {0x70, 0x08};
    int16_t out[4];
    syIma_DecodeBytes(&state, bytes, 2, out);
    EXPECT_EQ(state.index, 5);
    EXPECT_EQ(state.predictor, 13);
}

TEST(ImaCore, PredictorAndIndexAreLimited)
{
    // Code 7 again and again: the index climbs to 88 and the predictor stops
    // at 32767; then code 15 drives it down to -32768; code 0 brings the index
    // back to 0 and holds it there.
    syImaState state;
    syIma_Reset(&state);
    for (int i = 0; i < 200; ++i)
        syIma_Step(&state, 7);
    EXPECT_EQ(state.predictor, 32767);
    EXPECT_EQ(state.index, 88);
    for (int i = 0; i < 200; ++i)
        syIma_Step(&state, 15);
    EXPECT_EQ(state.predictor, -32768);
    EXPECT_EQ(state.index, 88);
    for (int i = 0; i < 200; ++i)
        syIma_Step(&state, 0);
    EXPECT_EQ(state.index, 0);
}

TEST(ImaCore, BuilderEncodedSecondFollowsItsPcm)
{
    const std::vector<int16_t> pcm = testSignal(16000);
    const std::vector<uint8_t> coded = navi::irf::imaEncode(pcm);
    ASSERT_EQ(coded.size(), 8000u);
    const std::vector<int16_t> decoded = coreDecode(coded);
    EXPECT_GE(snrDb(pcm, decoded), 20.0);
    // An odd count ends with a 0 nibble.
    EXPECT_EQ(navi::irf::imaEncode({1000, 2000, 3000}).size(), 2u);
    EXPECT_EQ(navi::irf::imaEncode({1000, 2000, 3000})[1] & 0x0F, 0);
}

#ifdef NAVI_TEST_AVCODEC
// libavcodec's headerless IMA decoder ("adpcm_ima_ssi": predictor and index
// 0, high nibble first, the shift-and-add step) over one packet.
std::vector<int16_t> peerDecode(const std::vector<uint8_t> &coded)
{
    std::vector<int16_t> out;
    const AVCodec *codec = avcodec_find_decoder(AV_CODEC_ID_ADPCM_IMA_SSI);
    if (codec == nullptr)
        return out;
    AVCodecContext *ctx = avcodec_alloc_context3(codec);
    av_channel_layout_default(&ctx->ch_layout, 1);
    ctx->sample_rate = 16000;
    AVPacket *packet = av_packet_alloc();
    AVFrame *frame = av_frame_alloc();
    if (avcodec_open2(ctx, codec, nullptr) == 0 && av_new_packet(packet, static_cast<int>(coded.size())) == 0) {
        std::memcpy(packet->data, coded.data(), coded.size());
        if (avcodec_send_packet(ctx, packet) == 0) {
            while (avcodec_receive_frame(ctx, frame) == 0) {
                EXPECT_EQ(frame->format, AV_SAMPLE_FMT_S16);
                const auto *s = reinterpret_cast<const int16_t *>(frame->data[0]);
                out.insert(out.end(), s, s + frame->nb_samples);
            }
        }
    }
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&ctx);
    return out;
}

TEST(ImaPeer, LibavcodecDecodesTheSameSamples)
{
    // Nibble order and step arithmetic first, on the hand-worked stream.
    ASSERT_EQ(peerDecode({0x70, 0x08}), (std::vector<int16_t>{11, 13, 14, 13}));
    // A builder-encoded second, and a stream that drives the predictor into
    // both limits.
    std::vector<uint8_t> extreme(300, 0x77);
    extreme.insert(extreme.end(), 300, 0xFF);
    extreme.insert(extreme.end(), 100, 0x00);
    for (const auto &coded : {navi::irf::imaEncode(testSignal(16000)), extreme}) {
        const std::vector<int16_t> ours = coreDecode(coded);
        const std::vector<int16_t> peer = peerDecode(coded);
        ASSERT_EQ(peer.size(), ours.size());
        size_t differ = 0;
        for (size_t i = 0; i < ours.size(); ++i)
            differ += ours[i] != peer[i] ? 1 : 0;
        EXPECT_EQ(differ, 0u);
    }
}
#else
TEST(ImaPeer, LibavcodecDecodesTheSameSamples)
{
    GTEST_SKIP() << "libavcodec not found";
}
#endif

// ---- Sections read from a pack ----

// One block the host's output callback received.
struct Block {
    uint32_t code;
    std::vector<int16_t> samples;
};

// Records every listener call of one name.
struct NameLog {
    const char *name;
    std::vector<intptr_t> values;
    static void cb(syEnv *, void *data, const char *name, intptr_t value)
    {
        auto *log = static_cast<NameLog *>(data);
        if (name == log->name)
            log->values.push_back(value);
    }
};

// An engine heap with a pack holding one sound section, the channel with a
// recording output callback, and the parameter list.
struct Rig : navi::speechtest::SoundRig {
    std::unique_ptr<MemoryPack> pack;
    uint32_t sectionAt = 0;  // the section's offset in the pack
    std::vector<Block> blocks;
    std::function<int(size_t)> result;  // the callback's result for call i
    NameLog stateLog{syProp_State, {}};
    uint32_t freeAtStart = 0;

    static int output(void *user, uint32_t code, const void *data, uint32_t length)
    {
        auto *rig = static_cast<Rig *>(user);
        const auto *s = static_cast<const int16_t *>(data);
        rig->blocks.push_back({code, std::vector<int16_t>(s, s + length / 2)});
        return rig->result ? rig->result(rig->blocks.size() - 1) : 0;
    }

    // patch changes the pack's bytes (offsets from the section start).
    explicit Rig(const std::vector<uint8_t> &sectionBytes,
                 const std::function<void(std::vector<uint8_t> &, uint32_t)> &patch = nullptr)
    {
        navi::irf::PackWriter writer;
        writer.add(syId_SoundData, sectionBytes);
        sectionAt = writer.sectionOffset(0);
        std::vector<uint8_t> bytes = writer.bytes();
        if (patch)
            patch(bytes, sectionAt);
        pack = std::make_unique<MemoryPack>(bytes);
        open(pack->desc(), &Rig::output, this);
        syParam_AddListener(env, &params, NameLog::cb, &stateLog);
        freeAtStart = syHeap_FreeSpace(env->arena);
    }

    ~Rig()
    {
        syParam_RemoveListener(env, &params);
        close();
    }

    void volume(int32_t v) { syParam_Broadcast(env, &params, syProp_Volume, v); }

    std::vector<int16_t> played() const
    {
        std::vector<int16_t> all;
        for (const Block &b : blocks)
            all.insert(all.end(), b.samples.begin(), b.samples.end());
        return all;
    }
};

uint32_t u32At(const std::vector<uint8_t> &b, size_t at)
{
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}

void setU32(std::vector<uint8_t> &b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// Three ADPCM sounds of 100, 37 and 250 samples at 16 kHz.
const std::vector<std::vector<int16_t>> &threeSounds()
{
    static const std::vector<std::vector<int16_t>> sounds = [] {
        const std::vector<int16_t> s = testSignal(400);
        return std::vector<std::vector<int16_t>>{{s.begin(), s.begin() + 100},
                                                 {s.begin() + 100, s.begin() + 137},
                                                 {s.begin() + 137, s.begin() + 387}};
    }();
    return sounds;
}

std::vector<uint8_t> imaSection()
{
    std::string error;
    auto bytes = navi::irf::writeImaSounds(16, threeSounds(), &error);
    EXPECT_TRUE(bytes) << error;
    return bytes.value_or(std::vector<uint8_t>{});
}

std::vector<uint8_t> sectionWithCodec(uint8_t codec)
{
    std::vector<uint8_t> b = imaSection();
    b[SY_SOUND_FORMAT_OFFSET + 1] = codec;
    return b;
}

// ---- G.723.1 stand-in behind the seam ----

// Frames carry their index in their first two bytes; the stand-in decodes a
// frame to (index x 240 + i) mod 16000 for sample i (or a constant), and logs
// the indices and frame sizes it saw.
struct StandIn {
    static std::vector<uint32_t> frames;
    static std::vector<uint32_t> sizes;
    static std::optional<int16_t> constant;
    static bool failDecode;
    static int resets;

    static void reset(syG7231State *) { ++resets; }
    static int decode(syG7231State *, const uint8_t *frame, uint32_t bytes, int erased, int16_t out[240])
    {
        EXPECT_EQ(erased, 0);
        const uint32_t index = frame[0] | (frame[1] << 8);
        frames.push_back(index);
        sizes.push_back(bytes);
        for (uint32_t i = 0; i < 240; ++i)
            out[i] = constant ? *constant : static_cast<int16_t>((index * 240 + i) % 16000);
        return failDecode ? 0 : 1;
    }
    static constexpr syG7231Codec kCodec = {16, &StandIn::reset, &StandIn::decode};
};
std::vector<uint32_t> StandIn::frames;
std::vector<uint32_t> StandIn::sizes;
std::optional<int16_t> StandIn::constant;
bool StandIn::failDecode = false;
int StandIn::resets = 0;

class G7231 : public ::testing::Test {
protected:
    void SetUp() override
    {
        StandIn::frames.clear();
        StandIn::sizes.clear();
        StandIn::constant.reset();
        StandIn::failDecode = false;
        StandIn::resets = 0;
        syG7231_SetCodec(&StandIn::kCodec);
    }
    void TearDown() override { syG7231_SetCodec(nullptr); }
};

// One G.723.1 sound of sampleCount samples over frameCount numbered frames.
std::vector<uint8_t> g7231Section(uint8_t codec, std::optional<uint16_t> level, uint32_t sampleCount,
                                  uint32_t frameCount)
{
    const uint32_t frameBytes = codec == 20 ? 20 : 24;
    navi::irf::G7231Sound sound{sampleCount, std::vector<uint8_t>(static_cast<size_t>(frameCount) * frameBytes, 0)};
    for (uint32_t f = 0; f < frameCount; ++f) {
        sound.frames[f * frameBytes] = static_cast<uint8_t>(f);
        sound.frames[f * frameBytes + 1] = static_cast<uint8_t>(f >> 8);
    }
    std::string error;
    auto bytes = navi::irf::writeG7231Sounds(codec, 16, level, {sound}, &error);
    EXPECT_TRUE(bytes) << error;
    return bytes.value_or(std::vector<uint8_t>{});
}

std::vector<uint32_t> range(uint32_t from, uint32_t to)
{
    std::vector<uint32_t> v;
    for (uint32_t i = from; i <= to; ++i)
        v.push_back(i);
    return v;
}

// ---- Classes ----

TEST(SoundClasses, EachClassAcceptsItsCodecs)
{
    struct Row {
        uint8_t codec;
        bool standIn;  // a frame decoder behind the seam
        bool adpcm;
        bool g7231;
    };
    const Row rows[] = {
        {11, false, true, false}, {11, true, true, false},  {20, true, false, true}, {21, true, false, true},
        {20, false, false, false}, {21, false, false, false}, {0, true, false, false}, {12, true, false, false},
        {22, true, false, false},
    };
    for (const Row &row : rows) {
        syG7231_SetCodec(row.standIn ? &StandIn::kCodec : nullptr);
        Rig rig(sectionWithCodec(row.codec));
        sySoundClass *adpcm = createAdpcmSounds(rig.env, &rig.ch, &rig.params);
        sySoundClass *g7231 = createG7231Sounds(rig.env, &rig.ch, &rig.params);
        ASSERT_NE(adpcm, nullptr);
        ASSERT_NE(g7231, nullptr);
        EXPECT_EQ(adpcm->ops->accepts(adpcm, rig.section) != 0, row.adpcm) << int(row.codec);
        EXPECT_EQ(g7231->ops->accepts(g7231, rig.section) != 0, row.g7231) << int(row.codec) << row.standIn;
        // create refuses what accepts refuses
        sySoundDecoder *a = adpcm->ops->create(adpcm, rig.section);
        EXPECT_EQ(a != nullptr, row.adpcm);
        sySoundDecoder *g = g7231->ops->create(g7231, rig.section);
        EXPECT_EQ(g != nullptr, row.g7231);
        if (row.g7231) {
            EXPECT_EQ(g->frameBytes, row.codec == 20 ? 20u : 24u);
        }
        EXPECT_EQ(rig.env->status, 1);
        if (g != nullptr)
            g->ops->release(g);
        if (a != nullptr)
            a->ops->release(a);
        g7231->ops->release(g7231);
        adpcm->ops->release(adpcm);
        // Every block is given back, in order (the arena asserts the order).
        EXPECT_EQ(syHeap_FreeSpace(rig.env->arena), rig.freeAtStart);
    }
    syG7231_SetCodec(nullptr);
}

TEST(SoundClasses, VolumeBroadcastReachesBothClasses)
{
    Rig rig(imaSection());
    sySoundClass *adpcm = createAdpcmSounds(rig.env, &rig.ch, &rig.params);
    sySoundClass *g7231 = createG7231Sounds(rig.env, &rig.ch, &rig.params);
    EXPECT_EQ(adpcm->volume, 0);
    rig.volume(-1234);
    EXPECT_EQ(adpcm->volume, -1234);
    EXPECT_EQ(g7231->volume, -1234);
    syParam_Broadcast(rig.env, &rig.params, syProp_Timbre, 77);
    EXPECT_EQ(adpcm->volume, -1234);
    g7231->ops->release(g7231);
    adpcm->ops->release(adpcm);
    EXPECT_EQ(syHeap_FreeSpace(rig.env->arena), rig.freeAtStart);
}

TEST(SoundClasses, ExhaustedArenaFailsCreation)
{
    Rig rig(imaSection());
    // Take all but a few bytes of the arena.
    const uint32_t free = syHeap_FreeSpace(rig.env->arena);
    void *hog = syHeap_Alloc(rig.env->arena, free - 8);
    ASSERT_NE(hog, nullptr);
    EXPECT_EQ(createAdpcmSounds(rig.env, &rig.ch, &rig.params), nullptr);
    EXPECT_EQ(rig.env->status, 0);
    syHeap_Free(rig.env->arena, hog, free - 8);
}

// ---- ADPCM ----

// A sound class made by create on the rig's channel and a decoder over the
// rig's section (either null when its creation failed), both released at the
// end.
struct Player {
    Rig &rig;
    sySoundClass *cls;
    sySoundDecoder *dec;
    Player(Rig &r, sySoundClass *(*create)(syEnv *, syOutChannel *, syParamListener **)) : rig(r)
    {
        cls = create(rig.env, &rig.ch, &rig.params);
        dec = cls != nullptr ? cls->ops->create(cls, rig.section) : nullptr;
    }
    ~Player()
    {
        if (dec != nullptr)
            dec->ops->release(dec);
        if (cls != nullptr)
            cls->ops->release(cls);
    }
    Player(const Player &) = delete;
    Player &operator=(const Player &) = delete;
};

struct Adpcm : Player {
    explicit Adpcm(Rig &r) : Player(r, createAdpcmSounds) {}
};

TEST(AdpcmSounds, SoundTable)
{
    const std::vector<uint8_t> clean = imaSection();
    // The table holds 3 entries: 40 + 12 = 52 is the first sound.
    ASSERT_EQ(u32At(clean, 40), 52u);
    const uint32_t size = static_cast<uint32_t>(clean.size());
    struct Row {
        const char *name;
        std::function<void(std::vector<uint8_t> &, uint32_t)> patch;  // section offsets
        uint32_t k;
        size_t samples;  // played
        int32_t status;
        uint32_t count;  // table entries the decoder read
    };
    const auto setEntry = [](uint32_t entry, uint32_t value) {
        return [=](std::vector<uint8_t> &b, uint32_t at) { setU32(b, at + 40 + 4 * entry, value); };
    };
    const Row rows[] = {
        {"first sound", nullptr, 0, 100, 1, 3},
        {"odd sound ends with the pad nibble", nullptr, 1, 38, 1, 3},
        {"last sound runs to the section end", nullptr, 2, 250, 1, 3},
        {"number past the table", nullptr, 3, 0, 1, 3},
        {"number far past the table", nullptr, 0xFFFFFFFFu, 0, 1, 3},
        {"first offset 40: no table", setEntry(0, 40), 0, 0, 1, 0},
        {"first offset 43: no table", setEntry(0, 43), 0, 0, 1, 0},
        {"first offset 48: two entries, the second ends at the section end", setEntry(0, 48), 1, 2 * (size - u32At(clean, 44)), 1, 2},
        {"end past the section", setEntry(1, size + 1), 0, 0, 0, 3},
        {"start inside the table", setEntry(1, 48), 1, 0, 0, 3},
        {"start after its end", setEntry(1, u32At(clean, 48) + 1), 1, 0, 0, 3},
        {"start at the section end plays nothing", setEntry(2, size), 2, 0, 1, 3},
    };
    for (const Row &row : rows) {
        Rig rig(clean, row.patch);
        Adpcm a(rig);
        rig.volume(kUnityVolume);
        ASSERT_NE(a.dec, nullptr) << row.name;
        EXPECT_EQ(a.dec->count, row.count) << row.name;
        a.dec->ops->play(a.dec, row.k);
        EXPECT_EQ(rig.played().size(), row.samples) << row.name;
        EXPECT_EQ(rig.env->status, row.status) << row.name;
        // Every read stayed inside the pack (the fixture fails the test
        // otherwise).
    }
}

TEST(AdpcmSounds, FirstOffsetPastTheSectionFailsCreation)
{
    const std::vector<uint8_t> clean = imaSection();
    Rig rig(clean, [&](std::vector<uint8_t> &b, uint32_t at) { setU32(b, at + 40, static_cast<uint32_t>(clean.size()) + 4); });
    sySoundClass *cls = createAdpcmSounds(rig.env, &rig.ch, &rig.params);
    EXPECT_NE(cls->ops->accepts(cls, rig.section), 0);
    EXPECT_EQ(cls->ops->create(cls, rig.section), nullptr);
    EXPECT_EQ(rig.env->status, 0);
    cls->ops->release(cls);
}

TEST(AdpcmSounds, BlocksReachTheHostAsDecodedAtTheVolume)
{
    const std::vector<uint8_t> section = imaSection();
    // Gain and timbre are the channel's: the sounds bypass them.
    for (int32_t volume : {kUnityVolume, 0, 32767, -32768}) {
        Rig rig(section);
        rig.ch.gain = 10;
        rig.ch.timbre[0] = 64;
        Adpcm a(rig);
        rig.volume(volume);
        a.dec->ops->play(a.dec, 2);
        // 125 bytes: blocks of 40 bytes (80 samples) and the 5-byte rest
        ASSERT_EQ(rig.blocks.size(), 4u);
        for (size_t i = 0; i < 3; ++i)
            EXPECT_EQ(rig.blocks[i].samples.size(), 80u);
        EXPECT_EQ(rig.blocks[3].samples.size(), 10u);
        for (const Block &b : rig.blocks)
            EXPECT_EQ(b.code, 0x210u);  // rate code 16 | 16-bit kind
        EXPECT_EQ(rig.ch.format, 0x210u);
        // The expected samples: the core's decoding of the sound's bytes,
        // scaled by g = ((v + 32768) x 1024 / 30000) / 2 (v = 0: 559).
        const uint32_t start = u32At(section, 48);
        const std::vector<int16_t> decoded = coreDecode({section.begin() + start, section.end()});
        const int64_t g = (static_cast<int64_t>(volume) + 32768) * 1024 / 30000 / 2;
        if (volume == 0) {
            EXPECT_EQ(g, 559);
        }
        const std::vector<int16_t> got = rig.played();
        ASSERT_EQ(got.size(), decoded.size());
        for (size_t i = 0; i < got.size(); ++i) {
            const int64_t want = g == 1024 ? decoded[i] : std::clamp<int64_t>((decoded[i] * g) >> 10, -32768, 32767);
            ASSERT_EQ(got[i], want) << "volume " << volume << " sample " << i;
        }
    }
}

TEST(AdpcmSounds, RangeArgumentsAreIgnored)
{
    const std::vector<uint8_t> section = imaSection();
    std::vector<int16_t> whole;
    {
        Rig rig(section);
        Adpcm a(rig);
        a.dec->ops->play(a.dec, 2);
        whole = rig.played();
    }
    Rig rig(section);
    Adpcm a(rig);
    a.dec->ops->playRange(a.dec, 2, 480, 100);
    EXPECT_EQ(rig.played(), whole);
    EXPECT_EQ(whole.size(), 250u);
}

TEST(AdpcmSounds, BuilderEncodedSecondPlaysItsPcm)
{
    const std::vector<int16_t> pcm = testSignal(16000);
    std::string error;
    auto section = navi::irf::writeImaSounds(16, {pcm}, &error);
    ASSERT_TRUE(section) << error;
    Rig rig(*section);
    Adpcm a(rig);
    rig.volume(kUnityVolume);
    a.dec->ops->play(a.dec, 0);
    EXPECT_EQ(rig.blocks.size(), 200u);
    const std::vector<int16_t> got = rig.played();
    EXPECT_EQ(got, coreDecode(navi::irf::imaEncode(pcm)));
    EXPECT_GE(snrDb(pcm, got), 20.0);
}

TEST(AdpcmSounds, OutputVoiceAndCallbackResultStopTheSound)
{
    const std::vector<uint8_t> section = imaSection();
    {
        // Output voice off: nothing reaches the host.
        Rig rig(section);
        rig.ch.outputVoice = 0;
        Adpcm a(rig);
        a.dec->ops->play(a.dec, 2);
        EXPECT_TRUE(rig.blocks.empty());
    }
    {
        // Switched off while the sound plays: it ends after the current block.
        Rig rig(section);
        rig.result = [&](size_t call) {
            if (call == 1)
                rig.ch.outputVoice = 0;
            return 0;
        };
        Adpcm a(rig);
        a.dec->ops->play(a.dec, 2);
        EXPECT_EQ(rig.blocks.size(), 2u);
        EXPECT_TRUE(rig.stateLog.values.empty());
    }
    {
        // A callback result of 3 on the second block: run result 3, the run
        // state name broadcast with 0, no further block.
        Rig rig(section);
        rig.result = [](size_t call) { return call == 1 ? 3 : 0; };
        Adpcm a(rig);
        a.dec->ops->play(a.dec, 2);
        EXPECT_EQ(rig.blocks.size(), 2u);
        EXPECT_EQ(rig.ch.runResult, 3);
        EXPECT_EQ(rig.stateLog.values, (std::vector<intptr_t>{0}));
        EXPECT_EQ(rig.env->status, 1);
    }
    {
        // No output callback: the blocks are dropped.
        Rig rig(section);
        rig.ch.output = nullptr;
        Adpcm a(rig);
        a.dec->ops->play(a.dec, 2);
        EXPECT_EQ(rig.env->status, 1);
        EXPECT_TRUE(rig.blocks.empty());
    }
    {
        // A failed read stops the sound with status 0.
        Rig rig(section);
        Adpcm a(rig);
        rig.pack->failReads = true;
        a.dec->ops->play(a.dec, 0);
        EXPECT_EQ(rig.env->status, 0);
        EXPECT_TRUE(rig.blocks.empty());
        // Status 0: every later play returns at once.
        rig.pack->failReads = false;
        const size_t reads = rig.pack->reads.size();
        a.dec->ops->play(a.dec, 0);
        EXPECT_EQ(rig.pack->reads.size(), reads);
    }
}

// ---- G.723.1 ----

struct G7231Player : Player {
    explicit G7231Player(Rig &r) : Player(r, createG7231Sounds) {}
};

TEST_F(G7231, OffsetsPickFramesAndSamples)
{
    // 202 frames, 48,420 samples (the whole sound needs frame (48420 + 59) /
    // 240 = 201).
    const std::vector<uint8_t> section = g7231Section(21, std::nullopt, 48420, 202);
    struct Row {
        const char *name;
        uint32_t a;
        uint32_t n;
        std::vector<uint32_t> frames;  // decoded
        uint32_t firstSample;          // index into the decoded stream
        size_t samples;
    };
    const Row rows[] = {
        {"play: start 0 skips the decoder's 60 samples", 0, 0, range(0, 201), 60, 48420},
        {"480 bytes on, 100 bytes: 50 samples from sample 300", 480, 100, range(0, 1), 300, 50},
        {"length 1 plays to the end", 480, 1, range(0, 201), 300, 48420 - 240},
        {"a = 96,358: frames 0..200 before the output", 96358, 2, range(0, 200), 48239, 1},
        {"a = 96,360: only the last 200 frames before frame 201", 96360, 20, range(1, 201), 48240, 10},
        {"a = 96,360 to the end", 96360, 0, range(1, 201), 48240, 48420 - 48180},
    };
    for (const Row &row : rows) {
        StandIn::frames.clear();
        Rig rig(section);
        G7231Player p(rig);
        rig.volume(kUnityVolume);
        ASSERT_NE(p.dec, nullptr);
        p.dec->ops->playRange(p.dec, 0, row.a, row.n);
        EXPECT_EQ(rig.env->status, 1) << row.name;
        EXPECT_EQ(StandIn::frames, row.frames) << row.name;
        const std::vector<int16_t> got = rig.played();
        ASSERT_EQ(got.size(), row.samples) << row.name;
        for (size_t i = 0; i < got.size(); ++i)
            ASSERT_EQ(got[i], 2 * static_cast<int>((row.firstSample + i) % 16000)) << row.name << " sample " << i;
        // Through the channel, in the 16-bit kind (not the bare rate code).
        for (const Block &b : rig.blocks)
            EXPECT_EQ(b.code, 0x210u) << row.name;
    }
}

TEST_F(G7231, PlayWritesFromTheFirstWantedSampleThenWholeFrames)
{
    const std::vector<uint8_t> section = g7231Section(21, std::nullopt, 1000, 6);
    Rig rig(section);
    G7231Player p(rig);
    rig.volume(kUnityVolume);
    p.dec->ops->play(p.dec, 0);
    // 180 samples of frame 0, frames 1..3 whole, then 100.
    std::vector<size_t> sizes;
    for (const Block &b : rig.blocks)
        sizes.push_back(b.samples.size());
    EXPECT_EQ(sizes, (std::vector<size_t>{180, 240, 240, 240, 100}));
    EXPECT_EQ(StandIn::resets, 1);
    // A number past the table: nothing, status unchanged.
    p.dec->ops->play(p.dec, 1);
    EXPECT_EQ(rig.blocks.size(), 5u);
    EXPECT_EQ(rig.env->status, 1);
}

TEST_F(G7231, FrameSizeFollowsTheCodec)
{
    for (uint8_t codec : {20, 21}) {
        StandIn::sizes.clear();
        StandIn::frames.clear();
        Rig rig(g7231Section(codec, std::nullopt, 500, 3));
        G7231Player p(rig);
        p.dec->ops->play(p.dec, 0);
        EXPECT_EQ(StandIn::sizes, std::vector<uint32_t>(3, codec == 20 ? 20u : 24u));
        EXPECT_EQ(StandIn::frames, range(0, 2));
    }
}

TEST_F(G7231, ReferenceLevelAndDoubling)
{
    struct Row {
        std::optional<uint16_t> level;  // "IVL4" with this level
        int32_t volume;
        int16_t decoded;
        int16_t played;
    };
    const Row rows[] = {
        {std::nullopt, 0, 1000, (2000 * 559) >> 10},  // 30,000
        {0, 0, 1000, (2000 * 559) >> 10},             // 0 means 30,000
        {20000, 0, 1000, (2000 * 838) >> 10},         // (32768 x 1024 / 20000) / 2 = 838
        {32767, 32767, 1000, 2000},                   // both 32767: unchanged
        {32767, 32767, 20000, 32767},                 // doubled with saturation
        {32767, 32767, -20000, -32768},
    };
    for (const Row &row : rows) {
        StandIn::constant = row.decoded;
        Rig rig(g7231Section(21, row.level, 500, 3));
        G7231Player p(rig);
        rig.volume(row.volume);
        EXPECT_EQ(p.dec->level, row.level && *row.level != 0 ? *row.level : 30000);
        p.dec->ops->play(p.dec, 0);
        const std::vector<int16_t> got = rig.played();
        ASSERT_EQ(got.size(), 500u);
        EXPECT_EQ(got.front(), row.played);
        EXPECT_EQ(got.back(), row.played);
    }
}

TEST_F(G7231, BrokenSoundsSetTheStatus)
{
    {
        // Frames the range needs lie past the section: nothing plays.
        Rig rig(g7231Section(21, std::nullopt, 500, 3));
        G7231Player p(rig);
        p.dec->ops->playRange(p.dec, 0, 0, 2 * 700);
        EXPECT_EQ(rig.env->status, 0);
        EXPECT_TRUE(rig.blocks.empty());
        EXPECT_TRUE(StandIn::frames.empty());
    }
    {
        // A stored count that asks for frames past the section.
        Rig rig(g7231Section(21, std::nullopt, 500, 3),
                [](std::vector<uint8_t> &b, uint32_t at) { setU32(b, at + 44, 100000); });
        G7231Player p(rig);
        p.dec->ops->play(p.dec, 0);
        EXPECT_EQ(rig.env->status, 0);
        EXPECT_TRUE(rig.blocks.empty());
    }
    {
        // A start past the stored count plays nothing.
        Rig rig(g7231Section(21, std::nullopt, 500, 3));
        G7231Player p(rig);
        p.dec->ops->playRange(p.dec, 0, 1000, 0);
        EXPECT_EQ(rig.env->status, 1);
        EXPECT_TRUE(rig.blocks.empty());
    }
    {
        // A frame the decoder refuses.
        StandIn::failDecode = true;
        Rig rig(g7231Section(21, std::nullopt, 500, 3));
        G7231Player p(rig);
        p.dec->ops->play(p.dec, 0);
        EXPECT_EQ(rig.env->status, 0);
        EXPECT_TRUE(rig.blocks.empty());
        StandIn::failDecode = false;
    }
    {
        // The sound's offset outside the section.
        const std::vector<uint8_t> clean = g7231Section(21, std::nullopt, 500, 3);
        Rig rig(clean, [&](std::vector<uint8_t> &b, uint32_t at) {
            b[at + 40] = 48;  // two entries; the second points past the end
            setU32(b, at + 44, static_cast<uint32_t>(clean.size()) + 1);
        });
        G7231Player p(rig);
        ASSERT_NE(p.dec, nullptr);
        EXPECT_EQ(p.dec->count, 2u);
        p.dec->ops->play(p.dec, 1);
        EXPECT_EQ(rig.env->status, 0);
    }
}

TEST_F(G7231, RunStoppedByTheHostEndsTheSound)
{
    Rig rig(g7231Section(21, std::nullopt, 2000, 10));
    rig.result = [](size_t call) { return call == 1 ? 5 : 0; };
    G7231Player p(rig);
    p.dec->ops->play(p.dec, 0);
    EXPECT_EQ(rig.blocks.size(), 2u);
    EXPECT_EQ(rig.ch.runResult, 5);
    EXPECT_EQ(rig.runState, 0);
    // frames 0 and 1 were written; frame 2 is not decoded
    EXPECT_EQ(StandIn::frames, range(0, 1));
}

}  // namespace
