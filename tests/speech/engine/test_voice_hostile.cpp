// Voices through the whole engine: the data set's pack, built in memory from
// the sections the build writes (data/speech/XiaoYan.manifest), with speaker
// 3's sub-pack holding a voice written by tools/irf's voice writers; the
// engine is created on it and speaks a Chinese text through the Chinese
// front end, the acoustic back end and the waveform generator. A sound voice
// speaks; hostile voices are refused or speak, and every run returns, reads
// only inside the pack (the pack's reader fails the test otherwise) and
// stays inside its heap.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "speech/engine/backend/sy_back_private.h"
#include "speech/engine/backend/sy_synth.h"
#include "speech/engine/data/sy_ids.h"
#include "speech/engine/sytts.h"
#include "tests/speech/engine/pack_fixture.h"
#include "tests/speech/engine/proc_rig.h"
#include "tools/irf/container.h"
#include "tools/irf/manifest.h"
#include "tools/irf/voice.h"

namespace navi::speechtest {
namespace {

using Bytes = std::vector<uint8_t>;
using irf::VoiceTree;
using irf::VoiceTreeNode;

const char kText[] = "前方500米右转";

// ---- The data set's pack with a voice ----

// The data set's manifest, read once (no parts when it cannot be read).
const irf::ManifestParts &dataSet()
{
    static const irf::ManifestParts parts = [] {
        std::string error;
        return irf::readManifestParts(std::string(NAVI_SPEECH_BUILD) + "/XiaoYan.manifest", &error, &syId_Speaker3)
            .value_or(irf::ManifestParts{});
    }();
    return parts;
}

struct VoiceBytes {
    Bytes duration, pitch, spectrum;
};

Bytes packWithVoice(const VoiceBytes &v)
{
    const std::vector<irf::ManifestSection> voice = {
        {syId_VoiceDuration, v.duration}, {syId_VoicePitch, v.pitch}, {syId_VoiceSpectrum, v.spectrum}};
    return irf::packWithVoice(dataSet(), syId_Speaker3, &voice);
}

// ---- Voices ----

void putS16(Bytes &out, int32_t v)
{
    out.push_back(static_cast<uint8_t>(v & 0xFF));
    out.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
}

Bytes pitchRecord(int32_t voicing)
{
    Bytes r;
    putS16(r, voicing);
    putS16(r, 0);  // log-pitch: the voice's mean
    putS16(r, 0);
    putS16(r, 0);
    r.insert(r.end(), {0, 0, 0});
    return r;
}

// The gain record, then the 24 line-spectral frequencies given.
Bytes spectrumRecord(int32_t gain, const std::vector<int32_t> &lsf)
{
    Bytes r;
    for (size_t s = 0; s <= lsf.size(); ++s) {
        putS16(r, s == 0 ? gain : lsf[s - 1]);
        putS16(r, 0);
        putS16(r, 0);
        r.insert(r.end(), {0, 0, 0});
    }
    return r;
}

std::vector<int32_t> risingLsf()
{
    std::vector<int32_t> v;
    for (int32_t s = 1; s <= 24; ++s)
        v.push_back(s * 1300);
    return v;
}

using irf::leafTree;

// A full tree of depth levels in heap order (node i asks question 3 on
// i % 256, yes at 2i + 1, no at 2i + 2); the leaves share one record.
VoiceTree fullTree(uint32_t depth, const Bytes &record)
{
    VoiceTree t;
    const uint32_t questions = (1u << depth) - 1;
    for (uint32_t i = 0; i < 2 * questions + 1; ++i) {
        VoiceTreeNode node;
        if (i < questions) {
            node.leaf = false;
            node.question = 3;
            node.value = static_cast<uint8_t>(i % 256);
            node.yes = 2 * i + 1;
            node.no = 2 * i + 2;
        }
        t.nodes.push_back(node);
    }
    t.records = {record};
    return t;
}

// Question 3 (the unit's own code) on every value 0..255 in a chain (value
// v's yes is its own leaf, its no the next question): each unit is answered
// yes at its code's question, so every walk takes one yes jump. The leaves
// share one record.
VoiceTree everyCode(const Bytes &record)
{
    VoiceTree t;
    constexpr uint32_t kValues = 256;
    for (uint32_t i = 0; i < kValues; ++i) {
        VoiceTreeNode node;
        node.leaf = false;
        node.question = 3;
        node.value = static_cast<uint8_t>(i);
        node.yes = kValues + i;
        node.no = i + 1 < kValues ? i + 1 : 2 * kValues;
        t.nodes.push_back(node);
    }
    for (uint32_t i = 0; i <= kValues; ++i)
        t.nodes.push_back(VoiceTreeNode{});
    t.records = {record};
    return t;
}

// Phone duration 8000 units with states of 1600 each: the state sum meets
// the phone mean, so every state keeps its 1600 (16 ms).
constexpr int32_t kStateUnits = 1600;

struct VoiceOptions {
    uint16_t rate = 16000;
    std::vector<int32_t> lsf = risingLsf();
    int32_t gain = 16384;
    uint32_t fullDepth = 0;  // every tree a full tree of this depth (else one leaf)
    bool phoneEveryCode = false;  // the phone-duration tree asks every unit code
    bool headers = false;
};

VoiceBytes voiceBytes(const VoiceOptions &o)
{
    auto tree = [&](const Bytes &record) {
        return o.fullDepth != 0 ? fullTree(o.fullDepth, record) : leafTree(record);
    };
    irf::DurationEntry d;
    d.modelIds = {SY_MODEL_CHINESE};
    const Bytes phone = irf::leafRecordS16({5 * kStateUnits, 100});
    d.phoneTree = o.phoneEveryCode ? everyCode(phone) : tree(phone);
    d.stateTree = tree(irf::leafRecordS16(
        {kStateUnits, 20, kStateUnits, 20, kStateUnits, 20, kStateUnits, 20, kStateUnits, 20}));
    irf::PitchEntry p;
    p.modelIds = {SY_MODEL_CHINESE};
    p.meanPitch = 160;
    irf::SpectrumEntry s;
    s.modelIds = {SY_MODEL_CHINESE};
    s.sampleRate = o.rate;
    for (uint32_t j = 0; j < 5; ++j) {
        p.trees[j] = tree(pitchRecord(0x7FFF));
        s.trees[j] = tree(spectrumRecord(o.gain, o.lsf));
    }
    std::string error;
    const auto dur = irf::writeDurationCollection({d}, o.headers, &error);
    EXPECT_TRUE(dur) << error;
    const auto pit = irf::writePitchCollection({p}, o.headers, &error);
    EXPECT_TRUE(pit) << error;
    const auto spe = irf::writeSpectrumCollection({s}, o.headers, &error);
    EXPECT_TRUE(spe) << error;
    if (!dur || !pit || !spe)
        return {};
    return {*dur, *pit, *spe};
}

// ---- The engine over a pack ----

struct Heard {
    std::vector<syBackUnitInfo> units;
};

// The run's result when creation failed and nothing was spoken.
constexpr syStatus kNotRun = 0xFFFFu;

struct Outcome {
    syStatus created = SYTTS_OK;
    syStatus spoken = kNotRun;
    std::vector<int16_t> samples;
    std::vector<syBackUnitInfo> units;
};

// Creates the engine on the pack (the driver's 70,000-byte heap with the
// host's block cache, or 400,000 bytes and none), selects speaker 3 and
// speaks the text.
Outcome speak(const Bytes &bytes, bool driverHeap)
{
    Outcome out;
    MemoryPack pack(bytes);
    pack.bound = 512;
    std::vector<uint64_t> heap((driverHeap ? 70000 : 400000) / 8);
    std::vector<uint8_t> tags(1024 + 8);
    std::vector<uint8_t> blocks(tags.size() * 512);
    syResPackDesc d = pack.desc();
    if (driverHeap) {
        d.cacheTags = tags.data();
        d.cacheBlocks = blocks.data();
        d.blockSize = 512;
        d.blockCount = 1024;
        d.extraBlocks = 8;
    }
    std::vector<HostBlock> kept;
    syHandle h = nullptr;
    out.created = syTTS_CreateG(&h, heap.data(), static_cast<uint32_t>(heap.size() * 8), &kept, &d, 1, 0);
    if (out.created != SYTTS_OK)
        return out;
    auto keep = [](void *user, uint32_t code, const void *data, uint32_t length) -> int {
        return keepBlock(*static_cast<std::vector<HostBlock> *>(user), code, data, length);
    };
    syOutputCB cb = keep;
    EXPECT_EQ(syTTS_SetParam(h, SYTTS_PARAM_OUTPUT_CB, reinterpret_cast<intptr_t>(cb)), SYTTS_OK);
    EXPECT_EQ(syTTS_SetParam(h, SYTTS_PARAM_CODE_PAGE, SYTTS_CP_UTF8), SYTTS_OK);
    EXPECT_EQ(syTTS_SetParam(h, SYTTS_PARAM_LANGUAGE, SYTTS_LANGUAGE_CHINESE), SYTTS_OK);
    EXPECT_EQ(syTTS_SetParam(h, SYTTS_PARAM_SPEAKER, 3), SYTTS_OK);
    Heard heard;
    syBackObserver obs{};
    obs.user = &heard;
    obs.unit = [](void *user, const syBackUnitInfo *info) { static_cast<Heard *>(user)->units.push_back(*info); };
    syBack_SetObserver(&obs);
    out.spoken = syTTS_SynthText(h, kText, static_cast<int32_t>(sizeof kText - 1));
    syBack_SetObserver(nullptr);
    EXPECT_EQ(syTTS_Destroy(h), SYTTS_OK);
    out.samples = samplesOf(kept);
    out.units = heard.units;
    return out;
}

// The longest run of samples at full scale (+-32767 or -32768).
size_t longestFullScaleRun(const std::vector<int16_t> &s)
{
    size_t best = 0, run = 0;
    for (int16_t v : s) {
        run = v >= 32767 || v <= -32767 ? run + 1 : 0;
        best = run > best ? run : best;
    }
    return best;
}

class SyVoiceSay : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (dataSet().parts.empty())
            GTEST_SKIP() << "the data set's sections are not built (" << NAVI_SPEECH_BUILD << ")";
    }
};

// ---- A sound voice ----

TEST_F(SyVoiceSay, SmallVoiceSpeaksTheText)
{
    for (bool driverHeap : {true, false}) {
        for (bool headers : {false, true}) {
            SCOPED_TRACE(std::string(driverHeap ? "driver heap" : "large heap") + (headers ? ", headers" : ""));
            VoiceOptions o;
            o.headers = headers;
            const Outcome got = speak(packWithVoice(voiceBytes(o)), driverHeap);
            ASSERT_EQ(got.created, SYTTS_OK);
            EXPECT_EQ(got.spoken, SYTTS_OK);
            // 前方五百米右转: seven syllables, each at least one unit.
            ASSERT_GE(got.units.size(), 7u);
            uint64_t frames = 0;
            for (const syBackUnitInfo &u : got.units) {
                EXPECT_EQ(u.model, SY_MODEL_CHINESE);
                for (uint32_t d : u.durations) {
                    // 1600 units, or 3/2 of it where the sentence slows down.
                    EXPECT_TRUE(d == kStateUnits || d == kStateUnits * 3 / 2) << d;
                    frames += d;
                }
            }
            frames /= SY_BACK_FRAME_UNITS;
            // Every unit's frames are spoken, 80 samples each, within a frame a unit.
            EXPECT_GE(got.samples.size(), (frames - got.units.size()) * 80);
            EXPECT_EQ(longestFullScaleRun(got.samples), 0u);
        }
    }
}

// ---- Hostile voices ----

// Duration collection: u16 count, u32 entry size at 2, u16 id count at 6,
// the id at 8, entry data from 10; the data head is 11 bytes, so the phone
// tree starts at 21, each question being id, value, u16 yes offset.
constexpr size_t kPhoneTreeAt = 21;

void setU16(Bytes &b, size_t at, uint32_t v)
{
    ASSERT_LT(at + 1, b.size());
    b[at] = static_cast<uint8_t>(v & 0xFF);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
}

// A voice whose phone-duration tree asks every unit code (everyCode), the
// other trees one leaf each.
VoiceBytes askingVoice()
{
    VoiceOptions o;
    o.phoneEveryCode = true;
    return voiceBytes(o);
}

// Sets the yes jump of every question of the phone-duration tree to
// target(k) for the k-th question.
void jumpsTo(VoiceBytes &v, const std::function<uint32_t(uint32_t)> &target)
{
    for (uint32_t k = 0; k < 256; ++k)
        setU16(v.duration, kPhoneTreeAt + 4 * k + 2, target(k));
}

TEST_F(SyVoiceSay, HostileVoicesAreRefusedOrSpeak)
{
    // Each spoiled voice, then the results of creation and synthesis: a
    // voice that fails its checks fails the run (the status word), never
    // reads outside its section and never loops.
    struct Case {
        const char *what;
        std::function<void(VoiceBytes &)> spoil;
        syStatus created;
        syStatus spoken;
    };
    const std::vector<Case> cases = {
        {"nothing spoiled", [](VoiceBytes &) {}, SYTTS_OK, SYTTS_OK},
        {"duration entry past the end", [](VoiceBytes &v) { v.duration[4] = 0x7F; }, SYTTS_OK, SYTTS_ERR_STATUS},
        // The class asks the spectrum collection for the Chinese model when
        // it is created: refused there.
        {"spectrum entry past the end", [](VoiceBytes &v) { v.spectrum[4] = 0x7F; }, SYTTS_ERR_STATUS, kNotRun},
        {"tree jumps back to the root", [](VoiceBytes &v) { jumpsTo(v, [](uint32_t) { return 0u; }); }, SYTTS_OK,
         SYTTS_ERR_STATUS},
        {"tree jumps onto the question itself",
         [](VoiceBytes &v) { jumpsTo(v, [](uint32_t k) { return 4 * k; }); }, SYTTS_OK, SYTTS_ERR_STATUS},
        {"tree jumps back one question",
         [](VoiceBytes &v) { jumpsTo(v, [](uint32_t k) { return k == 0 ? 0u : 4 * (k - 1); }); }, SYTTS_OK,
         SYTTS_ERR_STATUS},
        {"tree jumps outside the tree", [](VoiceBytes &v) { jumpsTo(v, [](uint32_t) { return 0xFFF0u; }); },
         SYTTS_OK, SYTTS_ERR_STATUS},
        {"state leaf past its table",
         [](VoiceBytes &v) {
             // The state tree is one leaf right before its one 20-byte
             // record, which ends the collection.
             setU16(v.duration, v.duration.size() - 20 - 2, 4);
         },
         SYTTS_OK, SYTTS_ERR_STATUS},
        {"spectrum leaf past its table",
         [](VoiceBytes &v) { setU16(v.spectrum, v.spectrum.size() - 225 - 2, 225); }, SYTTS_OK,
         SYTTS_ERR_STATUS},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        VoiceBytes v = askingVoice();
        c.spoil(v);
        for (bool driverHeap : {true, false}) {
            const Outcome got = speak(packWithVoice(v), driverHeap);
            EXPECT_EQ(got.created, c.created) << driverHeap;
            EXPECT_EQ(got.spoken, c.spoken) << driverHeap;
            if (c.spoken == SYTTS_OK) {
                EXPECT_FALSE(got.samples.empty()) << driverHeap;
            }
        }
    }
}

TEST_F(SyVoiceSay, RateOtherThan16kIsNoVoice)
{
    VoiceOptions o;
    o.rate = 22050;
    const Outcome got = speak(packWithVoice(voiceBytes(o)), true);
    ASSERT_EQ(got.created, SYTTS_OK);
    EXPECT_EQ(got.spoken, SYTTS_OK);
    EXPECT_TRUE(got.units.empty());
    EXPECT_TRUE(got.samples.empty());
}

TEST_F(SyVoiceSay, FallingLsfsStillSpeakWithAStableFilter)
{
    VoiceOptions rising;
    const Outcome good = speak(packWithVoice(voiceBytes(rising)), true);
    ASSERT_EQ(good.spoken, SYTTS_OK);
    ASSERT_FALSE(good.samples.empty());

    std::vector<int32_t> reversed = risingLsf();
    std::reverse(reversed.begin(), reversed.end());
    std::vector<int32_t> crossing = risingLsf();
    for (size_t i = 0; i + 1 < crossing.size(); i += 2)
        std::swap(crossing[i], crossing[i + 1]);
    // Falling in small steps, falling through zero, and equal values: made
    // rising, each crowds its 24 frequencies into a narrow band.
    std::vector<int32_t> smallSteps, throughZero;
    for (int32_t i = 0; i < 24; ++i) {
        smallSteps.push_back(16000 - 10 * i);
        throughZero.push_back(1200 - 100 * i);
    }
    const std::vector<std::pair<const char *, std::vector<int32_t>>> cases = {
        {"reversed", reversed},
        {"neighbours crossed", crossing},
        {"falling in small steps", smallSteps},
        {"falling through zero", throughZero},
        {"all equal", std::vector<int32_t>(24, 16000)},
        {"all at the top", std::vector<int32_t>(24, 32767)},
    };
    for (const auto &[what, lsf] : cases) {
        SCOPED_TRACE(what);
        VoiceOptions o;
        o.lsf = lsf;
        o.gain = 24000;  // louder than the sound voice, so a blow-up would show
        const Outcome got = speak(packWithVoice(voiceBytes(o)), true);
        ASSERT_EQ(got.created, SYTTS_OK);
        EXPECT_EQ(got.spoken, SYTTS_OK);
        EXPECT_EQ(got.units.size(), good.units.size());
        EXPECT_EQ(got.samples.size(), good.samples.size());
        // An unstable filter rings up to full scale and stays there.
        EXPECT_LT(longestFullScaleRun(got.samples), 4u) << "of " << got.samples.size() << " samples";
    }
}

TEST_F(SyVoiceSay, HugeTreesStayInsideTheHeap)
{
    // Every tree 8191 questions and 8192 leaves (56 KB, near what 16-bit
    // offsets reach; the spectrum collection alone 280 KB, four times the
    // driver's heap): read through the pack, never copied into the heap.
    VoiceOptions o;
    o.fullDepth = 13;
    const VoiceBytes v = voiceBytes(o);
    ASSERT_GT(v.spectrum.size(), 5u * 56000u);
    for (bool driverHeap : {true, false}) {
        SCOPED_TRACE(driverHeap ? "driver heap" : "large heap");
        const Outcome got = speak(packWithVoice(v), driverHeap);
        ASSERT_EQ(got.created, SYTTS_OK);
        EXPECT_EQ(got.spoken, SYTTS_OK);
        EXPECT_GE(got.units.size(), 7u);
        EXPECT_FALSE(got.samples.empty());
    }
}

}  // namespace
}  // namespace navi::speechtest
