// Acoustic parameter generation over hand-built voices: voices written by
// tools/irf's voice writers into a sub-pack of a pack held in memory, and a
// small utterance of our own behind the accessor table. The expectations are
// worked out by hand from the duration formula, the frame grid (centres at
// 250 + 500 k) and the voicing rules, not taken from the code.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "speech/engine/backend/sy_back_private.h"
#include "speech/engine/backend/sy_voice.h"
#include "speech/engine/data/sy_ids.h"
#include "speech/engine/frame/sy_heap.h"
#include "speech/engine/frame/sy_res.h"
#include "tests/speech/engine/pack_fixture.h"
#include "tools/irf/container.h"
#include "tools/irf/voice.h"

namespace navi::speechtest {
namespace {

using irf::VoiceTree;
using irf::VoiceTreeNode;
using Bytes = std::vector<uint8_t>;

// ---- Voice records ----

void putS16(Bytes &out, int32_t v)
{
    out.push_back(static_cast<uint8_t>(v & 0xFF));
    out.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
}

Bytes pair(int16_t mean, int16_t variance)
{
    return irf::leafRecordS16({mean, variance});
}

Bytes statePairs(const std::vector<int16_t> &m, const std::vector<int16_t> &v)
{
    std::vector<int16_t> values;
    for (size_t j = 0; j < m.size(); ++j) {
        values.push_back(m[j]);
        values.push_back(v[j]);
    }
    return irf::leafRecordS16(values);
}

// A pitch leaf: voicing weight, three log-pitch means (the first a tag that
// tells the records apart), three precision codes.
Bytes pitchRecord(int32_t voicing, int32_t tag)
{
    Bytes r;
    putS16(r, voicing);
    putS16(r, tag);
    putS16(r, 0);
    putS16(r, 0);
    r.insert(r.end(), {0, 0, 0});
    return r;
}

// A spectrum leaf: the gain record (its static mean the tag), then 24 rising
// line-spectral frequencies.
Bytes spectrumRecord(int32_t tag)
{
    Bytes r;
    for (int s = 0; s < 25; ++s) {
        putS16(r, s == 0 ? tag : s * 1300);
        putS16(r, 0);
        putS16(r, 0);
        r.insert(r.end(), {0, 0, 0});
    }
    return r;
}

using irf::leafTree;

// A chain of questions: question i (id, value) leads to yes[i] on yes, to
// the next question on no; the last no gives noRecord.
VoiceTree chainTree(const std::vector<std::pair<uint8_t, uint8_t>> &questions, std::vector<Bytes> yes,
                    const Bytes &noRecord)
{
    yes.push_back(noRecord);
    return irf::chainTree(questions, std::move(yes));
}

// ---- The hand-built voice ----
//
// Question 3 asks whether the unit's own code is v, question 2 the previous
// unit's code, question 4 the next one's.
//
// Phone-duration tree: code 10 -> (3000, 200); code 11 -> (400, 100);
// code 12 -> (1000, 0); any other -> (1000, 100).
// State-duration tree: previous code 99 -> five (1000, 0); else the states
// m = 200 300 400 300 200, v = 50 100 200 100 50.
// Pitch tree j: code 10 -> weight 0x7FFF; codes 200..204 -> the weights of
// kWeights (for the voicing cases); else weight 0. Tags 0x100 j + 0x10 +
// record (1 for code 10, 0 for the last no).
// Spectrum tree j: next code 11 -> record tag 0x40 j + 0x11, else 0x40 j + 0x10.
const std::vector<int16_t> kStateM = {200, 300, 400, 300, 200};
const std::vector<int16_t> kStateV = {50, 100, 200, 100, 50};
const std::vector<int32_t> kWeights = {0x1FFF, 0x2000, 0x3FFF, 0x4000, 0x7FFF};

struct VoiceOptions {
    std::vector<uint16_t> models = {1};
    uint16_t rate = 16000;
    uint16_t meanPitch = 120;
    bool headers = false;
    bool singleLeafStates = false;  // the state-duration tree and pitch tree 4 are one leaf
};

Bytes durationCollection(const std::vector<VoiceOptions> &entries)
{
    std::vector<irf::DurationEntry> out;
    for (const VoiceOptions &o : entries) {
        irf::DurationEntry e;
        e.modelIds = o.models;
        e.phoneTree = chainTree({{3, 10}, {3, 11}, {3, 12}}, {pair(3000, 200), pair(400, 100), pair(1000, 0)},
                                pair(1000, 100));
        const Bytes states = statePairs(kStateM, kStateV);
        e.stateTree = o.singleLeafStates
                          ? leafTree(states)
                          : chainTree({{2, 99}}, {statePairs({1000, 1000, 1000, 1000, 1000}, {0, 0, 0, 0, 0})}, states);
        out.push_back(e);
    }
    std::string error;
    auto bytes = irf::writeDurationCollection(out, entries.front().headers, &error);
    EXPECT_TRUE(bytes) << error;
    return bytes ? *bytes : Bytes{};
}

VoiceTree pitchTree(uint32_t j, bool single)
{
    const int32_t base = static_cast<int32_t>(0x100 * j + 0x10);
    if (single)
        return leafTree(pitchRecord(0x7FFF, base + 9));
    std::vector<std::pair<uint8_t, uint8_t>> qs = {{3, 10}};
    std::vector<Bytes> yes = {pitchRecord(0x7FFF, base + 1)};
    for (size_t i = 0; i < kWeights.size(); ++i) {
        qs.push_back({3, static_cast<uint8_t>(200 + i)});
        yes.push_back(pitchRecord(kWeights[i], base + 2 + static_cast<int32_t>(i)));
    }
    return chainTree(qs, yes, pitchRecord(0, base));
}

Bytes pitchCollection(const std::vector<VoiceOptions> &entries)
{
    std::vector<irf::PitchEntry> out;
    for (const VoiceOptions &o : entries) {
        irf::PitchEntry e;
        e.modelIds = o.models;
        e.meanPitch = o.meanPitch;
        for (uint32_t j = 0; j < 5; ++j)
            e.trees[j] = pitchTree(j, o.singleLeafStates && j == 4);
        out.push_back(e);
    }
    std::string error;
    auto bytes = irf::writePitchCollection(out, entries.front().headers, &error);
    EXPECT_TRUE(bytes) << error;
    return bytes ? *bytes : Bytes{};
}

Bytes spectrumCollection(const std::vector<VoiceOptions> &entries)
{
    std::vector<irf::SpectrumEntry> out;
    for (const VoiceOptions &o : entries) {
        irf::SpectrumEntry e;
        e.modelIds = o.models;
        e.sampleRate = o.rate;
        for (uint32_t j = 0; j < 5; ++j) {
            const int32_t base = static_cast<int32_t>(0x40 * j + 0x10);
            e.trees[j] = chainTree({{4, 11}}, {spectrumRecord(base + 1)}, spectrumRecord(base));
        }
        out.push_back(e);
    }
    std::string error;
    auto bytes = irf::writeSpectrumCollection(out, entries.front().headers, &error);
    EXPECT_TRUE(bytes) << error;
    return bytes ? *bytes : Bytes{};
}

struct VoiceBytes {
    Bytes duration, pitch, spectrum;
};

VoiceBytes voiceBytes(const std::vector<VoiceOptions> &entries)
{
    return {durationCollection(entries), pitchCollection(entries), spectrumCollection(entries)};
}

irf::PackWriter voiceSubPack(const VoiceBytes &v, bool withSpectrum = true)
{
    irf::PackWriter sub;
    sub.add(syId_VoiceDuration, v.duration);
    sub.add(syId_VoicePitch, v.pitch);
    if (withSpectrum)
        sub.add(syId_VoiceSpectrum, v.spectrum);
    return sub;
}

Bytes packOf(const std::vector<std::pair<const syResId *, irf::PackWriter>> &voices)
{
    irf::PackWriter pack;
    pack.add(syId_VoiceModel5, {0});  // a section outside every voice: not the voice's marker
    for (const auto &[id, sub] : voices)
        EXPECT_TRUE(pack.addSubPack(*id, sub));
    return pack.bytes();
}

// ---- The utterance behind the accessor table ----

struct Utt {
    std::vector<uint32_t> codes;      // per unit (unit 0 unused, 1 the start edge, the last the end edge)
    std::vector<uint32_t> syllables;  // per unit
    std::vector<uint32_t> models;     // per syllable
    std::vector<uint32_t> groups;     // per syllable: the group's number
    std::vector<uint8_t> groupText = std::vector<uint8_t>(64);
    uint32_t slow = 0;
    std::vector<uint32_t> done;
    std::vector<std::pair<uint32_t, uint32_t>> isolated, restored;
    std::vector<std::tuple<uint32_t, uint32_t, uint32_t, uint32_t>> asked;  // id, v, phone, syl
    uint32_t setWordAt = 0;  // a question on this unit sets the query word

    // n real units with the given codes, one syllable each (model 1, own
    // group), between the edge units (code 244, syllables 0 and n + 1).
    static Utt of(const std::vector<uint32_t> &realCodes)
    {
        Utt u;
        const uint32_t n = static_cast<uint32_t>(realCodes.size());
        u.codes = {244, 244};
        u.syllables = {0, 0};
        for (uint32_t i = 0; i < n; ++i) {
            u.codes.push_back(realCodes[i]);
            u.syllables.push_back(i + 1);
        }
        u.codes.push_back(244);
        u.syllables.push_back(n + 1);
        u.models.assign(n + 2, 1);
        for (uint32_t s = 0; s < n + 2; ++s)
            u.groups.push_back(s);
        return u;
    }
    uint32_t endUnit() const { return static_cast<uint32_t>(codes.size() - 1); }
};

Utt &uttOf(void *p)
{
    return *static_cast<Utt *>(p);
}

uint32_t codeAt(const Utt &u, int64_t unit)
{
    return unit >= 0 && unit < static_cast<int64_t>(u.codes.size()) ? u.codes[static_cast<size_t>(unit)] : 244u;
}

syBackAccess accessOf(Utt &u, uint32_t style = 1)
{
    syBackAccess a{};
    a.utt = &u;
    a.style = style;
    a.unitDone = [](void *p, uint32_t unit) { uttOf(p).done.push_back(unit); };
    a.firstUnit = [](void *) -> uint32_t { return 1; };
    a.endUnit = [](void *p) -> uint32_t { return uttOf(p).endUnit(); };
    a.slowDown = [](void *p) -> uint32_t { return uttOf(p).slow; };
    a.unitSyllable = [](void *p, uint32_t unit) -> uint32_t {
        const Utt &u = uttOf(p);
        return unit < u.syllables.size() ? u.syllables[unit] : SY_BACK_NO_SYLLABLE;
    };
    a.syllableModel = [](void *p, uint32_t syl) -> uint32_t {
        const Utt &u = uttOf(p);
        return syl < u.models.size() ? u.models[syl] : 0u;
    };
    a.unitCode = [](void *p, uint32_t unit) -> uint32_t { return codeAt(uttOf(p), unit); };
    a.askQuestion = [](void *p, syQuery *q, uint32_t id) -> int32_t {
        Utt &u = uttOf(p);
        u.asked.emplace_back(id, q->v, q->phone, q->syl);
        if (u.setWordAt != 0 && q->phone == u.setWordAt)
            q->word = 1;
        if (id < 2 || id > 4)
            return 0;
        q->k = static_cast<uint8_t>(id == 2 ? 255 : id - 3);
        return codeAt(u, static_cast<int64_t>(q->phone) + static_cast<int64_t>(id) - 3) == q->v ? 1 : 0;
    };
    a.isolateSpan = [](void *p, uint32_t first, uint32_t last) { uttOf(p).isolated.emplace_back(first, last); };
    a.restoreSpan = [](void *p, uint32_t first, uint32_t last) { uttOf(p).restored.emplace_back(first, last); };
    a.syllableText = [](void *p, uint32_t syl) -> const uint8_t * {
        Utt &u = uttOf(p);
        return &u.groupText[syl < u.groups.size() ? u.groups[syl] % u.groupText.size() : 0];
    };
    return a;
}

// ---- Observer ----

struct Seen {
    std::vector<syBackUnitInfo> units;
    std::vector<syBackFrameInfo> frames;  // as the generator reports them
};

void onUnit(void *user, const syBackUnitInfo *info)
{
    static_cast<Seen *>(user)->units.push_back(*info);
}

void onFrame(void *user, const syBackFrameInfo *info)
{
    static_cast<Seen *>(user)->frames.push_back(*info);
}

struct Observing {
    Seen seen;
    syBackObserver observer{};
    Observing()
    {
        observer.user = &seen;
        observer.unit = onUnit;
        observer.frame = onFrame;
        syBack_SetObserver(&observer);
    }
    ~Observing() { syBack_SetObserver(nullptr); }
};

// ---- Rig: engine arena, the pack, an output channel, the back end ----

uint32_t g_polls = 0;

struct Rig {
    MemoryPack file;
    std::vector<uint64_t> heap = std::vector<uint64_t>(256 * 1024 / 8);
    syEnv *env = nullptr;
    syResPack pack{};
    syResPackList *list = nullptr;
    int32_t runState = 1;
    syOutChannel channel{};
    syBackProsody prosody{1, 1024, 128, 128, 10000};
    syBack *back = nullptr;
    uint32_t writes = 0;
    uint32_t notices = 0;
    uint64_t samples = 0;

    explicit Rig(Bytes bytes) : file(std::move(bytes))
    {
        syHeap_Open(&env, heap.data(), static_cast<uint32_t>(heap.size() * 8));
        const syResPackDesc desc = file.desc();
        syRes_PackOpen(&pack, &desc);
        list = syRes_OpenPackList(env, &pack, 1);
        channel.env = env;
        channel.outUser = this;
        channel.output = [](void *user, uint32_t code, const void *, uint32_t length) -> int {
            auto *rig = static_cast<Rig *>(user);
            if (code == 0) {  // the start notice
                ++rig->notices;
                return 0;
            }
            ++rig->writes;
            rig->samples += length / 2;
            return 0;
        };
        channel.runState = &runState;
        channel.outputVoice = 1;
        channel.speedFactor = 1024;
        channel.timbre[0] = channel.timbre[1] = channel.timbre[2] = 128;
        channel.poll = [](syEnv *) { ++g_polls; };
        g_polls = 0;
    }
    ~Rig()
    {
        env->status = 1;
        if (back != nullptr)
            syBack_Release(env, back);
        syRes_ClosePackList(env, list);
        syHeap_Close(env);
    }

    // The back end with the rig's working set attached (so that the suite
    // can look into it after a pass); detach it to speak as the processors
    // do, on the stack.
    syBack *create(uint32_t speaker = 1)
    {
        back = syBack_Create(env, list, &channel, speaker, &prosody);
        if (back != nullptr)
            back->work = work.get();
        return back;
    }
    std::unique_ptr<syBackWork> work = std::make_unique<syBackWork>();

    // Item offset in item of the record whose first four bytes are head.
    uint32_t recordAt(const syResItem *item, int32_t first, int32_t second) const
    {
        Bytes head;
        putS16(head, first);
        putS16(head, second);
        for (uint32_t at = item->start; at + 4 <= item->end; ++at) {
            if (std::memcmp(&file.bytes[at], head.data(), 4) == 0)
                return at - item->start;
        }
        ADD_FAILURE() << "no record " << first << ", " << second;
        return 0;
    }
    int32_t s16At(const syResItem *item, uint32_t offset) const
    {
        const uint32_t at = item->start + offset;
        return static_cast<int16_t>(file.bytes[at] | file.bytes[at + 1] << 8);
    }
};

Bytes oneVoicePack(const VoiceOptions &o = {})
{
    return packOf({{&syId_Speaker1, voiceSubPack(voiceBytes({o}))}});
}

std::vector<uint32_t> durationsOf(const syBack *back, uint32_t firstSlot)
{
    std::vector<uint32_t> d;
    for (uint32_t j = 0; j < 5; ++j)
        d.push_back(back->work->slots[(firstSlot + j) % SY_BACK_SLOTS].duration);
    return d;
}

// ---- Voice model ----

TEST(SyBackVoice, RecordSizeAndModelLayout)
{
    std::printf("back-end record: %zu bytes (syWave %zu, slots %zu)\n", sizeof(syBack), sizeof(syWave),
                sizeof(syStateSlot) * SY_BACK_SLOTS);
    EXPECT_EQ(sizeof(syStateSlot), 16u);
    for (bool headers : {false, true}) {
        VoiceOptions o;
        o.headers = headers;
        Rig rig(oneVoicePack(o));
        syBack *back = rig.create();
        ASSERT_NE(back, nullptr);
        ASSERT_EQ(selectModel(rig.env, &back->model, 1), 0);
        EXPECT_EQ(back->model.model, 1);
        EXPECT_EQ(back->model.sampleRate, 16000);
        EXPECT_EQ(back->model.meanPitch, 120);
        EXPECT_EQ(back->model.durLeafHeaders, headers ? 1 : 0);
        EXPECT_EQ(back->model.specLeafHeaders, headers ? 1 : 0);
        // The last spectrum tree's table ends the collection.
        EXPECT_EQ(back->model.specTrees[4].leafEnd, syRes_ItemSize(back->model.spectrum));
        EXPECT_EQ(back->model.pitchTrees[4].leafEnd, syRes_ItemSize(back->model.pitch));
        EXPECT_EQ(selectModel(rig.env, &back->model, 2), -1);
        EXPECT_EQ(back->model.model, -1);
        EXPECT_EQ(rig.env->status, 1);
    }
}

TEST(SyBackVoice, RegisterByNearerMeanPitch)
{
    // 184 Hz lies 34 from 150 and 36 from 220; 186 the other way round.
    const std::vector<std::pair<uint16_t, uint8_t>> cases = {{120, 0}, {184, 0}, {185, 0}, {186, 1}, {240, 1}};
    for (const auto &[mean, high] : cases) {
        VoiceOptions o;
        o.meanPitch = mean;
        Rig rig(oneVoicePack(o));
        syBack *back = rig.create();
        ASSERT_EQ(selectModel(rig.env, &back->model, 1), 0);
        EXPECT_EQ(back->model.highRegister, high) << mean;
    }
}

TEST(SyBackVoice, ProbeBySpeakerKey)
{
    VoiceOptions slow;
    slow.rate = 22050;
    const Bytes bytes = packOf({{&syId_Speaker3, voiceSubPack(voiceBytes({{}}))},
                                {&syId_Speaker15, voiceSubPack(voiceBytes({{}}))},
                                {&syId_Speaker26, voiceSubPack(voiceBytes({slow}))},
                                {&syId_Speaker30, voiceSubPack(voiceBytes({{}}))},
                                {&syId_Speaker99, voiceSubPack(voiceBytes({{}}))},
                                {&syId_Speaker7, voiceSubPack(voiceBytes({{}}), false)}});
    const std::vector<std::pair<uint32_t, uint32_t>> cases = {
        {0, 0},     {57, 0},    {98, 0},   {100, 0}, {1, 0},    {3, 528},  {51, 528}, {55, 528},
        {56, 528},  {15, 528},  {26, 0},   {30, 528}, {99, 528}, {7, 0},   {25, 0},
    };
    Rig rig(bytes);
    for (const auto &[speaker, code] : cases)
        EXPECT_EQ(probeVoice(rig.env, rig.list, speaker), code) << "speaker " << speaker;
    EXPECT_EQ(rig.env->status, 1);
}

TEST(SyBackVoice, VoiceHasModel)
{
    VoiceOptions lowByte;
    lowByte.models = {0x0301, 0x0002};  // low bytes 1 and 2
    irf::PackWriter marked = voiceSubPack(voiceBytes({{}}));
    marked.add(syId_VoiceModel5, {1});
    irf::PackWriter noSpectrum = voiceSubPack(voiceBytes({{}}), false);
    irf::PackWriter noSpectrumMarked = voiceSubPack(voiceBytes({{}}), false);
    noSpectrumMarked.add(syId_VoiceNoSpectrum, {1});
    const Bytes bytes = packOf({{&syId_Speaker1, voiceSubPack(voiceBytes({{}}))},
                                {&syId_Speaker2, voiceSubPack(voiceBytes({lowByte}))},
                                {&syId_Speaker3, marked},
                                {&syId_Speaker4, noSpectrum},
                                {&syId_Speaker5, noSpectrumMarked}});
    struct Case {
        uint32_t model, speaker;
        int32_t has;
    };
    const std::vector<Case> cases = {
        {1, 1, -1}, {2, 1, 0},  {5, 1, 0},   // the pack's own marker is no voice's
        {1, 2, -1}, {2, 2, -1}, {3, 2, 0},   // 0x0301 and 0x0002 by their low bytes
        {5, 3, -1}, {1, 3, -1},              // the marker section inside the voice
        {1, 4, 0},  {1, 5, -1}, {7, 5, -1},  // without spectrum: the other marker, any id
        {5, 5, 0},  {1, 6, 0},  {1, 0, 0},   // model 5 wants its own marker; no voice
    };
    Rig rig(bytes);
    for (const Case &c : cases)
        EXPECT_EQ(voiceHasModel(rig.env, rig.list, c.model, c.speaker), c.has) << c.model << " " << c.speaker;
    EXPECT_EQ(rig.env->status, 1);
}

// ---- Tree walks and durations ----

TEST(SyBackUnits, WalksReachKnownLeaves)
{
    for (bool headers : {false, true}) {
        SCOPED_TRACE(headers ? "leaf headers" : "no leaf headers");
        VoiceOptions o;
        o.headers = headers;
        Rig rig(oneVoicePack(o));
        syBack *back = rig.create();
        ASSERT_EQ(selectModel(rig.env, &back->model, 1), 0);
        // Units 2..6: codes 10 11 99 11 7.
        Utt u = Utt::of({10, 11, 99, 11, 7});
        syBackAccess a = accessOf(u);
        ASSERT_EQ(computeUnits(rig.env, back, &a, 2, 5, 118), 1);
        const syVoiceModel &m = back->model;
        struct Expect {
            int32_t pitchTag;  // record index in every pitch tree
            int32_t specTag;   // record index in every spectrum tree
        };
        // Pitch: code 10 -> record 1; spectrum: next code 11 -> record 1.
        const std::vector<Expect> expect = {{1, 1}, {0, 0}, {0, 1}, {0, 0}, {0, 0}};
        for (uint32_t i = 0; i < 5; ++i) {
            for (uint32_t j = 0; j < 5; ++j) {
                const syStateSlot &s = back->work->slots[(118 + 5 * i + j) % SY_BACK_SLOTS];
                EXPECT_EQ(s.unit, 2 + i);
                EXPECT_EQ(s.state, j);
                const int32_t voicing = expect[i].pitchTag == 1 ? 0x7FFF : 0;
                EXPECT_EQ(s.pitchLeaf,
                          rig.recordAt(m.pitch, voicing, static_cast<int32_t>(0x100 * j + 0x10) + expect[i].pitchTag))
                    << "unit " << i << " state " << j;
                EXPECT_EQ(rig.s16At(m.spectrum, s.specLeaf), static_cast<int32_t>(0x40 * j + 0x10) + expect[i].specTag)
                    << "unit " << i << " state " << j;
            }
        }
        // The questions carry the unit's phone and syllable indexes.
        ASSERT_FALSE(u.asked.empty());
        for (const auto &[id, v, phone, syl] : u.asked) {
            EXPECT_GE(phone, 2u);
            EXPECT_LE(phone, 6u);
            EXPECT_EQ(syl, phone - 1);
            (void)id;
            (void)v;
        }
        // Durations through the same leaves: codes 10 and 11 (hand values below).
        EXPECT_EQ(durationsOf(back, 118), (std::vector<uint32_t>{348, 596, 992, 596, 348}));
        EXPECT_EQ(durationsOf(back, 3), (std::vector<uint32_t>{104, 108, 100, 108, 104}));
    }
}

TEST(SyBackUnits, DurationsAgainstHandValues)
{
    // (D, V) per code, states m = 200 300 400 300 200, v = 50 100 200 100 50:
    // code 7:  V 100: w = 16384 32768 65536 32768 16384, W = 170394,
    //          rho = -400 x 32768 / 170394 = -76 -> 162 224 248 224 162.
    // code 10: V 200: w halves, W = 88474, rho = 1600 x 32768 / 88474 = 592
    //          -> 348 596 992 596 348.
    // code 11: D 400: rho = -1000 x 32768 / 170394 = -192 -> 104 108 16 108 104,
    //          the middle state raised to 100.
    // code 12: V 0: every w 0, the state means.
    // code 5 after 99: state variances 0, means 1000.
    struct Case {
        uint32_t code;
        uint16_t speed;
        uint32_t slow;
        std::vector<uint32_t> d;
    };
    const std::vector<Case> cases = {
        {7, 1024, 0, {162, 224, 248, 224, 162}},  {10, 1024, 0, {348, 596, 992, 596, 348}},
        {11, 1024, 0, {104, 108, 100, 108, 104}}, {12, 1024, 0, {200, 300, 400, 300, 200}},
        {10, 512, 0, {174, 298, 496, 298, 174}},  {11, 512, 0, {52, 54, 50, 54, 52}},
        {10, 1024, 1, {522, 894, 1488, 894, 522}}, {10, 512, 1, {261, 447, 744, 447, 261}},
        {7, 2048, 0, {324, 448, 496, 448, 324}},
    };
    for (const Case &c : cases) {
        Rig rig(oneVoicePack());
        rig.prosody.speed = c.speed;
        syBack *back = rig.create();
        ASSERT_EQ(selectModel(rig.env, &back->model, 1), 0);
        Utt u = Utt::of({c.code});
        u.slow = c.slow;
        syBackAccess a = accessOf(u);
        ASSERT_EQ(computeUnits(rig.env, back, &a, 2, 1, 0), 1);
        EXPECT_EQ(durationsOf(back, 0), c.d) << "code " << c.code << " speed " << c.speed << " slow " << c.slow;
    }
    // The state tree's other leaf: previous code 99.
    Rig rig(oneVoicePack());
    syBack *back = rig.create();
    ASSERT_EQ(selectModel(rig.env, &back->model, 1), 0);
    Utt u = Utt::of({99, 5});
    syBackAccess a = accessOf(u);
    ASSERT_EQ(computeUnits(rig.env, back, &a, 3, 1, 7), 1);
    EXPECT_EQ(durationsOf(back, 7), (std::vector<uint32_t>{1000, 1000, 1000, 1000, 1000}));
}

// ---- Frames ----

struct FrameRig : Rig {
    syBackAccess access;
    Utt utt = Utt::of({1});
    uint32_t voicedLeaf[5] = {};  // item offsets of pitch records of kWeights

    FrameRig() : Rig(oneVoicePack())
    {
        access = accessOf(utt);
        create();
        EXPECT_EQ(selectModel(env, &back->model, 1), 0);
        syWave_Reset(back, &access);
        back->timeStart = 0;
        back->timeFrame = 250;
    }
    // The pitch leaf of a voicing weight (0, 0x7FFF or one of kWeights).
    uint32_t leafOf(int32_t weight)
    {
        if (weight == 0)
            return recordAt(back->model.pitch, 0, 0x10);
        if (weight == 0x7FFF)
            return recordAt(back->model.pitch, 0x7FFF, 0x11);
        for (size_t i = 0; i < kWeights.size(); ++i) {
            if (kWeights[i] == weight)
                return recordAt(back->model.pitch, weight, 0x12 + static_cast<int32_t>(i));
        }
        ADD_FAILURE() << "no weight " << weight;
        return 0;
    }
    void setSlot(uint32_t slot, int32_t weight, uint32_t duration)
    {
        syStateSlot &s = back->work->slots[slot];
        s.duration = duration;
        s.pitchLeaf = leafOf(weight);
        s.specLeaf = recordAt(back->model.spectrum, 0x10, 0);
        s.unit = 2;
        s.state = 0;  // the records come from the trees of state 0
    }
};

TEST(SyBackFrames, CentresAt250Plus500k)
{
    // Starts 0 250 251 750 1250 2250 2350 (end 3000); centres 250 750 1250
    // 1750 2250 2750: per state 0 1 0 1 2 1 1 frames.
    FrameRig rig;
    const std::vector<uint32_t> d = {250, 1, 499, 500, 1000, 100, 650};
    for (uint32_t i = 0; i < d.size(); ++i)
        rig.setSlot(10 + i, 0x7FFF, d[i]);
    expandStates(rig.env, rig.back, &rig.access, 10, static_cast<uint32_t>(d.size()), 0);
    ASSERT_EQ(rig.env->status, 1);
    const syWave &w = rig.back->work->wave;
    ASSERT_EQ(w.frameCount, 6u);
    const std::vector<uint8_t> slots = {11, 13, 14, 14, 15, 16};
    for (uint32_t i = 0; i < 6; ++i)
        EXPECT_EQ(w.frames[i].slot, slots[i]) << i;
    EXPECT_EQ(w.voiced, 1);
    EXPECT_EQ(rig.back->framesLaid, 6u);
    EXPECT_EQ(rig.back->timeFrame, 250u + 500u * 6u);
    EXPECT_EQ(rig.back->timeStart, 3000u);
}

TEST(SyBackFrames, SixtyFourPendingFramesAreGenerated)
{
    FrameRig rig;
    rig.setSlot(20, 0x7FFF, 500 * 63);
    rig.setSlot(21, 0x7FFF, 500);
    expandStates(rig.env, rig.back, &rig.access, 20, 1, 1);
    EXPECT_EQ(rig.back->work->wave.frameCount, 63u);
    expandStates(rig.env, rig.back, &rig.access, 21, 1, 0);
    ASSERT_EQ(rig.env->status, 1);
    // The 64th frame sent the batch to the generator (what it keeps is its own).
    EXPECT_LT(rig.back->work->wave.frameCount, 64u);
    EXPECT_EQ(rig.back->framesLaid, 64u);
    EXPECT_EQ(rig.back->timeFrame, 250u + 500u * rig.back->work->wave.frameCount);
    EXPECT_EQ(rig.back->timeFrame - rig.back->timeStart, 250u);
}

TEST(SyBackFrames, VoicingRulesAtTheirThresholds)
{
    // One state in slot 50 between slots 49 (r) and 51 (o). Frames at 250,
    // 750, ...; a change of voicing after more than 5 frames generates the
    // earlier ones, so the frames left pending tell where it changed.
    // u = (t (m + x - 0x8000) + 0x4000) / 32768, x = o when m + r < 0x8000,
    // else r. With m 0x3FFF and x 0x7FFF: t 6500 -> u 3250 (6 frames before
    // it), t 6502 -> u 3251 (7 frames), t 5501 -> u 2750 (5 frames).
    struct Case {
        int32_t m, r, o;
        uint32_t t;
        uint32_t pending;
        uint8_t voiced;
    };
    const std::vector<Case> cases = {
        {0x4000, 0, 0, 3000, 6, 1},               // m above 0x3FFF alone
        {0x3FFF, 0, 0, 3000, 6, 0},
        {0x2000, 0x4000, 0x4000, 3000, 6, 1},     // both neighbours above 0x3FFF, m above 0x1FFF
        {0x1FFF, 0x4000, 0x4000, 3000, 6, 0},
        {0x2000, 0x3FFF, 0x4000, 3000, 6, 0},
        {0x2000, 0x4000, 0x3FFF, 3000, 6, 0},
        {0x3FFF, 0x7FFF, 0, 6500, 7, 0},          // voiced head: 6 frames, then 7 unvoiced
        {0x3FFF, 0x7FFF, 0, 6502, 6, 0},          // 7 voiced, then 6
        {0x3FFF, 0x7FFF, 0, 5501, 11, 0},         // 5 voiced frames take the new voicing
        {0x3FFF, 0, 0x7FFF, 6500, 7, 1},          // voiced tail from t - u = 3250 on
        {0x3FFF, 0, 0x7FFF, 6502, 6, 1},          // t - u = 3251: 3750 on, after 7 unvoiced
        {0x3FFF, 0x4000, 0x4000, 3000, 6, 1},     // rule 1 before the pair rules
        {0x1FFF, 0x2000, 0, 3000, 6, 0},          // m + r = 0x3FFF: no pair
    };
    for (const Case &c : cases) {
        FrameRig rig;
        rig.setSlot(49, c.r, 500);
        rig.setSlot(50, c.m, c.t);
        rig.setSlot(51, c.o, 500);
        expandStates(rig.env, rig.back, &rig.access, 50, 1, 1);
        ASSERT_EQ(rig.env->status, 1);
        EXPECT_EQ(rig.back->work->wave.frameCount, c.pending)
            << std::hex << "m " << c.m << " r " << c.r << " o " << c.o << std::dec << " t " << c.t;
        EXPECT_EQ(rig.back->work->wave.voiced, c.voiced)
            << std::hex << "m " << c.m << " r " << c.r << " o " << c.o << std::dec << " t " << c.t;
        EXPECT_EQ(rig.back->framesLaid, (c.t + 250) / 500);
    }
    // Without a known next state o counts 0: the tail rule needs it.
    FrameRig rig;
    rig.setSlot(49, 0, 500);
    rig.setSlot(50, 0x3FFF, 6500);
    rig.setSlot(51, 0x7FFF, 500);
    expandStates(rig.env, rig.back, &rig.access, 50, 1, 0);
    EXPECT_EQ(rig.back->work->wave.frameCount, 13u);
    EXPECT_EQ(rig.back->work->wave.voiced, 0);
}

// ---- Speaking ----

TEST(SyBackSpeak, WholeUtteranceUnitsAndFirstSamples)
{
    Rig rig(oneVoicePack());
    ASSERT_NE(rig.create(), nullptr);
    Utt u = Utt::of({10, 7});
    syBackAccess a = accessOf(u);
    Observing obs;
    EXPECT_EQ(syBack_Speak(rig.env, rig.back, &a), -1);
    ASSERT_EQ(rig.env->status, 1);
    // Edge unit 1 (code 244 -> phone (1000, 100): 162 224 248 224 162),
    // unit 2 code 10 (348 596 992 596 348), unit 3 code 7, end edge 4.
    const auto &units = obs.seen.units;
    ASSERT_EQ(units.size(), 4u);
    const std::vector<std::vector<uint32_t>> d = {
        {162, 224, 248, 224, 162}, {348, 596, 992, 596, 348}, {162, 224, 248, 224, 162}, {162, 224, 248, 224, 162}};
    // Frames from the edge's last state: it spans [0, 162): 0 frames;
    // unit 2 from 162: centres 250.. in [162, 3042): 6 frames (250..2750);
    // unit 3 from 3042: first centre 3250 = frame 6.
    // unit 4 from 3042 + 1020 = 4062: first centre 4250 = frame 8.
    const std::vector<uint64_t> first = {0, 0, 6 * 80, 8 * 80};
    for (uint32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(units[i].unit, 1 + i);
        EXPECT_EQ(units[i].model, 1u);
        EXPECT_EQ(units[i].code, u.codes[1 + i]);
        EXPECT_EQ(units[i].syllable, u.syllables[1 + i]);
        EXPECT_EQ(std::vector<uint32_t>(units[i].durations, units[i].durations + 5), d[i]) << i;
        EXPECT_EQ(units[i].firstSample, first[i]) << i;
    }
    // One chunk (units 2..4): unitDone with its first unit.
    EXPECT_EQ(u.done, (std::vector<uint32_t>{2}));
    EXPECT_EQ(rig.channel.format, 0x210u);
}

TEST(SyBackSpeak, TheWorkingSetOnTheStackSpeaksAlike)
{
    // A processor instance keeps only the small record (the chunk router's
    // arena holds the instances of both languages beside the utterance);
    // speaking puts the working set on the stack and takes it away again.
    EXPECT_LT(sizeof(syBack), 1024u);
    struct Spoken {
        std::vector<uint64_t> unitFirstSamples;
        std::vector<uint32_t> durations;
        std::vector<int32_t> pitchAims, gains;
        uint64_t samples = 0;
    };
    auto speak = [](bool attached) {
        Spoken out;
        Rig rig(oneVoicePack());
        EXPECT_NE(rig.create(), nullptr);
        if (rig.back == nullptr)
            return out;
        if (!attached)
            rig.back->work = nullptr;
        Utt u = Utt::of({10, 7, 10, 7, 10});
        syBackAccess a = accessOf(u);
        Observing obs;
        EXPECT_EQ(syBack_Speak(rig.env, rig.back, &a), -1);
        EXPECT_EQ(rig.env->status, 1);
        EXPECT_EQ(rig.back->work == nullptr, !attached);
        for (const syBackUnitInfo &unit : obs.seen.units) {
            out.unitFirstSamples.push_back(unit.firstSample);
            out.durations.insert(out.durations.end(), unit.durations, unit.durations + 5);
        }
        for (const syBackFrameInfo &frame : obs.seen.frames) {
            out.pitchAims.push_back(frame.pitchAim);
            out.gains.push_back(frame.gain);
        }
        out.samples = rig.samples;
        return out;
    };
    const Spoken attached = speak(true);
    const Spoken onStack = speak(false);
    ASSERT_EQ(attached.unitFirstSamples.size(), 7u);
    EXPECT_GT(attached.samples, 0u);
    EXPECT_FALSE(attached.gains.empty());
    EXPECT_EQ(onStack.unitFirstSamples, attached.unitFirstSamples);
    EXPECT_EQ(onStack.durations, attached.durations);
    EXPECT_EQ(onStack.pitchAims, attached.pitchAims);
    EXPECT_EQ(onStack.gains, attached.gains);
    EXPECT_EQ(onStack.samples, attached.samples);
}

TEST(SyBackSpeak, ChunksOfTwentyTwoAndTheQueryWord)
{
    Rig rig(oneVoicePack());
    ASSERT_NE(rig.create(), nullptr);
    Utt u = Utt::of(std::vector<uint32_t>(50, 7));  // units 2..51, end edge 52
    syBackAccess a = accessOf(u);
    Observing obs;
    syBack_Speak(rig.env, rig.back, &a);
    ASSERT_EQ(rig.env->status, 1);
    EXPECT_EQ(u.done, (std::vector<uint32_t>{2, 24, 46}));
    ASSERT_EQ(obs.seen.units.size(), 52u);
    // The edge's last state (162) holds no frame centre: unit 2 starts at
    // sample 0 too; every later unit spans 1020 units, two frames or more.
    EXPECT_EQ(obs.seen.units[1].firstSample, 0u);
    for (uint32_t i = 2; i < obs.seen.units.size(); ++i) {
        EXPECT_EQ(obs.seen.units[i].unit, 1 + i);
        EXPECT_GE(obs.seen.units[i].firstSample, obs.seen.units[i - 1].firstSample + 2 * 80);
    }
    // A question that sets the query word: that chunk clears it instead of
    // reporting the unit.
    Rig rig2(oneVoicePack());
    ASSERT_NE(rig2.create(), nullptr);
    Utt w = Utt::of(std::vector<uint32_t>(50, 7));
    w.setWordAt = 30;
    syBackAccess b = accessOf(w);
    syBack_Speak(rig2.env, rig2.back, &b);
    EXPECT_EQ(w.done, (std::vector<uint32_t>{2, 46}));
}

TEST(SyBackSpeak, RingOverwriteGeneratesPendingFramesFirst)
{
    // 40 units of 2880 duration units (about 6 frames each): the second
    // chunk's 110 slots reach slots whose frames are still pending. They must
    // be generated before their slots are computed again, so the generator
    // sees every frame's own unit and state, in order.
    Rig rig(oneVoicePack());
    ASSERT_NE(rig.create(), nullptr);
    Utt u = Utt::of(std::vector<uint32_t>(40, 10));
    syBackAccess a = accessOf(u);
    Observing obs;
    syBack_Speak(rig.env, rig.back, &a);
    ASSERT_EQ(rig.env->status, 1);
    const auto &frames = obs.seen.frames;
    if (frames.empty())
        GTEST_SKIP() << "the generator reports no frames";
    EXPECT_EQ(frames.size(), rig.back->framesLaid);
    for (size_t i = 1; i < frames.size(); ++i) {
        EXPECT_EQ(frames[i].index, frames[i - 1].index + 1) << i;
        const auto key = [](const syBackFrameInfo &f) { return std::make_pair(f.unit, f.state); };
        EXPECT_LE(key(frames[i - 1]), key(frames[i])) << "frame " << i;
    }
    // Each unit's first frame is the one the unit reports.
    for (const auto &info : obs.seen.units) {
        for (const auto &f : frames) {
            if (f.unit == info.unit) {
                EXPECT_EQ(f.index * 80, info.firstSample) << "unit " << info.unit;
                break;
            }
        }
    }
}

TEST(SyBackSpeak, ZeroLengthWriteAfterEachUnitOfAFiveUnitChunk)
{
    for (uint32_t real : {3u, 4u, 5u}) {
        Rig rig(oneVoicePack());
        ASSERT_NE(rig.create(), nullptr);
        Utt u = Utt::of(std::vector<uint32_t>(real, 7));  // the chunk: real units and the end edge
        syBackAccess a = accessOf(u);
        syBack_Speak(rig.env, rig.back, &a);
        ASSERT_EQ(rig.env->status, 1);
        // Each write with samples polls once and calls the output once.
        const uint32_t empty = g_polls - rig.writes;
        EXPECT_EQ(empty, real + 1 == 5 ? 5u : 0u) << real;
        // One start notice for the text, before its samples.
        EXPECT_EQ(rig.notices, 1u) << real;
    }
}

TEST(SyBackSpeak, ModelSwitchFlushesAndReselects)
{
    VoiceOptions one, two;
    two.models = {2};
    two.meanPitch = 230;
    Rig rig(packOf({{&syId_Speaker1, voiceSubPack(voiceBytes({one, two}))}}));
    ASSERT_NE(rig.create(), nullptr);
    Utt u = Utt::of({7, 7, 7, 7, 7, 7});
    u.models = {1, 1, 2, 1, 2, 2, 1, 1};  // syllables 0..7; units 2..7 use syllables 1..6
    syBackAccess a = accessOf(u);
    Observing obs;
    syBack_Speak(rig.env, rig.back, &a);
    ASSERT_EQ(rig.env->status, 1);
    std::vector<uint32_t> models;
    for (const auto &info : obs.seen.units)
        models.push_back(info.model);
    EXPECT_EQ(models, (std::vector<uint32_t>{1, 1, 2, 1, 2, 2, 1, 1}));
    // A chunk per run of one model: units 2, 3, 4, 5-6, 7-8.
    EXPECT_EQ(u.done, (std::vector<uint32_t>{2, 3, 4, 5, 7}));
    // Nothing is left pending, the last model stays selected.
    EXPECT_EQ(rig.back->work->wave.frameCount, 0u);
    EXPECT_EQ(rig.back->model.model, 1);
    EXPECT_EQ(rig.back->model.highRegister, 0);
    // A model no collection lists ends the pass where it is needed.
    Rig rig2(packOf({{&syId_Speaker1, voiceSubPack(voiceBytes({one}))}}));
    ASSERT_NE(rig2.create(), nullptr);
    Utt w = Utt::of({7, 7, 7});
    w.models = {1, 1, 1, 9, 1};
    syBackAccess b = accessOf(w);
    obs.seen.units.clear();
    syBack_Speak(rig2.env, rig2.back, &b);
    EXPECT_EQ(rig2.env->status, 1);
    EXPECT_EQ(obs.seen.units.size(), 3u);  // the edge and units 2, 3
    EXPECT_EQ(w.done, (std::vector<uint32_t>{2}));
}

TEST(SyBackSpeak, SpansBySyllableGroup)
{
    Rig rig(oneVoicePack());
    ASSERT_NE(rig.create(), nullptr);
    Utt u = Utt::of({7, 7, 7, 7, 7});  // units 2..6
    u.groups = {0, 1, 1, 2, 3, 3, 6};  // syllables 1, 2 | 3 | 4, 5
    syBackAccess a = accessOf(u, 0);
    Observing obs;
    syBack_Speak(rig.env, rig.back, &a);
    ASSERT_EQ(rig.env->status, 1);
    using Span = std::pair<uint32_t, uint32_t>;
    EXPECT_EQ(u.isolated, (std::vector<Span>{{2, 3}, {4, 4}, {5, 6}}));
    EXPECT_EQ(u.restored, u.isolated);
    std::vector<uint32_t> units;
    for (const auto &info : obs.seen.units)
        units.push_back(info.unit);
    // Each span between the edges its isolation makes.
    EXPECT_EQ(units, (std::vector<uint32_t>{1, 2, 3, 4, 3, 4, 5, 4, 5, 6, 7}));
    EXPECT_EQ(obs.seen.units[4].firstSample, 0u);  // every pass starts at sample 0
}

TEST(SyBackSpeak, TextEndDropsTheEndUnitAndRunningZeroStops)
{
    Rig rig(oneVoicePack());
    ASSERT_NE(rig.create(), nullptr);
    Utt u = Utt::of({7, 7});
    syBackAccess a = accessOf(u);
    a.textEnd = 1;
    Observing obs;
    syBack_Speak(rig.env, rig.back, &a);
    ASSERT_EQ(obs.seen.units.size(), 3u);
    EXPECT_EQ(obs.seen.units.back().unit, 3u);

    obs.seen.units.clear();
    rig.prosody.running = 0;
    Utt w = Utt::of({7, 7});
    syBackAccess b = accessOf(w);
    EXPECT_EQ(syBack_Speak(rig.env, rig.back, &b), -1);
    EXPECT_TRUE(obs.seen.units.empty());
    EXPECT_TRUE(w.done.empty());
}

// ---- Hostile voices ----

void setU16(Bytes &b, size_t at, uint32_t v)
{
    b[at] = static_cast<uint8_t>(v & 0xFF);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
}

// Speaks two units over a voice whose collections are given; returns the
// status word after (1: spoke or stayed silent, 0: failed).
int32_t speakOver(const VoiceBytes &v, size_t *unitsSeen)
{
    Rig rig(packOf({{&syId_Speaker1, voiceSubPack(v)}}));
    if (rig.create() == nullptr)
        return rig.env->status;
    Utt u = Utt::of({10, 7});
    syBackAccess a = accessOf(u);
    Observing obs;
    syBack_Speak(rig.env, rig.back, &a);
    *unitsSeen = obs.seen.units.size();
    return rig.env->status;
}

TEST(SyBackHostile, FailOrSpeakNeverReadOutside)
{
    VoiceOptions single;
    single.singleLeafStates = true;
    const VoiceBytes good = voiceBytes({single});
    size_t seen = 0;
    ASSERT_EQ(speakOver(good, &seen), 1);
    EXPECT_EQ(seen, 4u);

    // Duration collection: u16 count, u32 size at 2, u16 id count at 6, the
    // id at 8, entry data from 10; the data head is 11 bytes, so the phone
    // tree starts at 21 with its first question: id, value, yes offset.
    struct Case {
        std::string what;
        std::function<void(VoiceBytes &)> spoil;
    };
    const std::vector<Case> cases = {
        {"entry past the end", [](VoiceBytes &v) { v.duration[4] = 0x7F; }},
        {"entry count past the end",
         [](VoiceBytes &v) {
             setU16(v.pitch, 0, 3);  // and the one entry lists another model
             setU16(v.pitch, 8, 2);
         }},
        {"jump back to the root", [](VoiceBytes &v) { setU16(v.duration, 23, 0); }},
        {"jump outside the tree", [](VoiceBytes &v) { setU16(v.duration, 23, 0xFFF0); }},
        {"state leaf past its area",
         [](VoiceBytes &v) {
             // The state tree is one leaf right before its 20-byte table, which ends the collection.
             setU16(v.duration, v.duration.size() - 20 - 2, 4);
         }},
        {"last pitch leaf past the entry",
         [](VoiceBytes &v) { setU16(v.pitch, v.pitch.size() - 11 - 2, 11); }},
        {"tree length past the entry", [](VoiceBytes &v) { setU16(v.spectrum, 10 + 6, 0xFFFF); }},
    };
    for (const Case &c : cases) {
        VoiceBytes v = good;
        c.spoil(v);
        seen = 0;
        const int32_t status = speakOver(v, &seen);
        EXPECT_TRUE(status == 0 || seen == 4u) << c.what << ": status " << status << " units " << seen;
        EXPECT_EQ(status, 0) << c.what;
    }

    // Rate 22,050: no model, nothing spoken, no failure.
    VoiceOptions slow = single;
    slow.rate = 22050;
    seen = 9;
    EXPECT_EQ(speakOver(voiceBytes({slow}), &seen), 1);
    EXPECT_EQ(seen, 0u);
    // No spectrum collection: no model.
    Rig rig(packOf({{&syId_Speaker1, voiceSubPack(good, false)}}));
    ASSERT_NE(rig.create(), nullptr);
    EXPECT_EQ(rig.back->model.spectrum, nullptr);
    EXPECT_NE(rig.back->model.voice, nullptr);
    Utt u = Utt::of({7});
    syBackAccess a = accessOf(u);
    EXPECT_EQ(syBack_Speak(rig.env, rig.back, &a), -1);
    EXPECT_TRUE(u.done.empty());
}

TEST(SyBackHostile, TruncatedCollectionsFailBounded)
{
    // Every cut of the duration collection: opened, selected and spoken
    // within its bytes (the pack's reader reports any read outside).
    VoiceOptions single;
    single.singleLeafStates = true;
    const VoiceBytes good = voiceBytes({single});
    for (size_t cut = 0; cut < good.duration.size(); cut += 3) {
        VoiceBytes v = good;
        v.duration.resize(cut);
        size_t seen = 0;
        const int32_t status = speakOver(v, &seen);
        EXPECT_TRUE(status == 0 || seen == 0) << cut;
    }
}

}  // namespace
}  // namespace navi::speechtest
