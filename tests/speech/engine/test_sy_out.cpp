// The audio output channel, through a recording output callback that keeps
// every argument (user data, code, the bytes, the length) and a recording
// progress callback: the start notice, gain, timbre pass-through and
// resampled pieces, the resampling buffer's bound, silence, progress, and a
// host that asks to stop.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "speech/engine/backend/sy_out.h"
#include "speech/engine/data/sy_props.h"
#include "speech/engine/frame/sy_heap.h"
#include "speech/engine/frame/sy_param.h"
#include "tests/speech/engine/spectrum.h"

namespace {

namespace sp = navi::test::spectrum;

constexpr uint32_t kPcm16k = 0x0210;  // 16,000 Hz, 16-bit
constexpr uint32_t kPcm8k8 = 0x0108;  // 8,000 Hz, 8-bit

struct OutCall {
    void *user;
    uint32_t code;
    const void *data;
    uint32_t length;
    std::vector<uint8_t> bytes;

    std::vector<int16_t> samples() const
    {
        std::vector<int16_t> s(bytes.size() / 2);
        if (!s.empty()) std::memcpy(s.data(), bytes.data(), s.size() * 2);
        return s;
    }
};

struct OutRecorder {
    std::vector<OutCall> calls;
    std::vector<int> results;  // the result of call k; 0 past the end

    static int cb(void *user, uint32_t code, const void *data, uint32_t length)
    {
        auto *self = static_cast<OutRecorder *>(user);
        const auto *p = static_cast<const uint8_t *>(data);
        self->calls.push_back({user, code, data, length, std::vector<uint8_t>(p, p + length)});
        const size_t k = self->calls.size() - 1;
        return k < self->results.size() ? self->results[k] : 0;
    }
    std::vector<uint32_t> lengths() const
    {
        std::vector<uint32_t> v;
        for (const OutCall &c : calls) v.push_back(c.length);
        return v;
    }
    std::vector<int16_t> allSamples() const
    {
        std::vector<int16_t> v;
        for (const OutCall &c : calls) {
            const std::vector<int16_t> s = c.samples();
            v.insert(v.end(), s.begin(), s.end());
        }
        return v;
    }
};

struct ProgressCall {
    void *user;
    uint32_t position, length;
    bool operator==(const ProgressCall &o) const
    {
        return user == o.user && position == o.position && length == o.length;
    }
};

struct ProgressRecorder {
    std::vector<ProgressCall> calls;
    int result = 0;
    static int cb(void *user, uint32_t position, uint32_t length)
    {
        auto *self = static_cast<ProgressRecorder *>(user);
        self->calls.push_back({user, position, length});
        return self->result;
    }
};

// A channel over an arena of its own, sending to the recorders: 16 kHz
// 16-bit, output voice on, gain 0, normal speed, neutral timbre.
struct Channel {
    std::vector<uint8_t> heap = std::vector<uint8_t>(1 << 16);
    syEnv *env = nullptr;
    int32_t runState = 1;
    OutRecorder out;
    ProgressRecorder progress;
    syOutChannel ch{};

    Channel()
    {
        syHeap_Open(&env, heap.data(), uint32_t(heap.size()));
        ch.env = env;
        ch.hostUser = &progress;
        ch.outUser = &out;
        ch.output = OutRecorder::cb;
        ch.runState = &runState;
        ch.outputVoice = 1;
        ch.speedFactor = SY_SPEED_NEUTRAL;
        ch.timbre[0] = ch.timbre[1] = ch.timbre[2] = SY_TIMBRE_NEUTRAL;
        ch.progress = ProgressRecorder::cb;
    }
    ~Channel()
    {
        if (env != nullptr) {
            env->status = 1;
            syHeap_Close(env);
        }
    }
    void timbre(int32_t value) { syOut_OnParam(env, &ch, syProp_Timbre, value); }
    // Writes samples (a copy: the channel changes its block in place).
    void write(std::vector<int16_t> s) { syOut_Write(&ch, s.data(), uint32_t(s.size() * 2)); }
};

std::vector<int16_t> ramp(size_t n)
{
    std::vector<int16_t> v(n);
    for (size_t k = 0; k < n; ++k) v[k] = int16_t((k * 37) % 2001) - 1000;
    return v;
}

TEST(SyOut, TimbreFactorFromTheParameter)
{
    struct Row {
        int32_t value;
        int16_t factor;
    };
    const Row rows[] = {
        {0, 128},      {32767, 64},  {-32768, 256},
        {-32767, 255},  // -32767 / 4 truncates to -8191 (flooring would give 256)
        {16384, 88},   {-16384, 184}, {4, 127}, {-4, 128},
    };
    for (const Row &r : rows) EXPECT_EQ(syOut_TimbreFactor(r.value), r.factor) << "value " << r.value;
}

TEST(SyOut, StartNoticeIsSentWhateverTheOutputVoice)
{
    for (int32_t voice : {1, 0}) {
        Channel c;
        c.ch.outputVoice = voice;
        syOut_Start(&c.ch);
        ASSERT_EQ(c.out.calls.size(), 1u);
        const OutCall &call = c.out.calls[0];
        EXPECT_EQ(call.user, &c.out);
        EXPECT_EQ(call.code, 0u);
        EXPECT_EQ(call.length, 4u);
        int32_t v = 0;
        std::memcpy(&v, call.bytes.data(), 4);
        EXPECT_EQ(v, 1);
        EXPECT_EQ(c.ch.runResult, 0u);
        EXPECT_EQ(c.runState, 1);
    }
}

TEST(SyOut, OutputVoiceOffPassesOnlyTheStartNotice)
{
    Channel c;
    syOut_SetFormat(&c.ch, kPcm16k);
    syOut_OnParam(c.env, &c.ch, syProp_OutputVoice, 0);
    EXPECT_EQ(c.ch.outputVoice, 0);
    syOut_Start(&c.ch);
    c.write(ramp(100));
    syOut_Silence(&c.ch, 100);
    c.timbre(32767);
    c.write(ramp(100));
    ASSERT_EQ(c.out.calls.size(), 1u);
    EXPECT_EQ(c.out.calls[0].code, 0u);
    syOut_OnParam(c.env, &c.ch, syProp_OutputVoice, 5);
    EXPECT_EQ(c.ch.outputVoice, 1);
}

TEST(SyOut, NeutralTimbrePassesBlocksUnchangedAndUnsplit)
{
    Channel c;
    syOut_SetFormat(&c.ch, kPcm16k);
    std::vector<int16_t> s = ramp(1500);  // longer than a resampling piece
    const std::vector<int16_t> before = s;
    syOut_Write(&c.ch, s.data(), 3000);
    ASSERT_EQ(c.out.calls.size(), 1u);
    EXPECT_EQ(c.out.calls[0].user, &c.out);
    EXPECT_EQ(c.out.calls[0].code, kPcm16k);
    EXPECT_EQ(c.out.calls[0].data, s.data());
    EXPECT_EQ(c.out.calls[0].length, 3000u);
    EXPECT_EQ(c.out.calls[0].samples(), before);
}

TEST(SyOut, GainShiftsSixteenBitSamplesWithSaturation)
{
    Channel c;
    syOut_SetFormat(&c.ch, kPcm16k);
    c.ch.gain = 10;
    std::vector<int16_t> s = {40, -40, 31, 32, -33, 1, -1, 0};
    syOut_Write(&c.ch, s.data(), uint32_t(s.size() * 2));
    const std::vector<int16_t> want = {32767, -32768, 31744, 32767, -32768, 1024, -1024, 0};
    ASSERT_EQ(c.out.calls.size(), 1u);
    EXPECT_EQ(c.out.calls[0].samples(), want);
    EXPECT_EQ(s, want) << "shifted in the producer's block";
}

TEST(SyOut, TimbreSixtyFourSplitsAThousandSamplesAndHalvesThem)
{
    Channel c;
    syOut_SetFormat(&c.ch, kPcm16k);
    c.timbre(32767);
    ASSERT_EQ(c.ch.timbre[0], 64);
    const std::vector<int16_t> s = ramp(1000);
    c.write(s);
    ASSERT_EQ(c.out.calls.size(), 2u);
    // 512 and 488 inputs at half the rate: 256 and 244 outputs, within 2.
    EXPECT_NEAR(double(c.out.calls[0].length), 512.0, 4.0);
    EXPECT_NEAR(double(c.out.calls[1].length), 488.0, 4.0);
    for (const OutCall &call : c.out.calls) {
        EXPECT_EQ(call.code, kPcm16k);
        EXPECT_EQ(call.user, &c.out);
        EXPECT_EQ(call.length % 2, 0u);
    }

    // The same signal written as 300 + 700 comes out the same: history and
    // phase run on from block to block.
    Channel d;
    syOut_SetFormat(&d.ch, kPcm16k);
    d.timbre(32767);
    d.write(std::vector<int16_t>(s.begin(), s.begin() + 300));
    d.write(std::vector<int16_t>(s.begin() + 300, s.end()));
    EXPECT_EQ(d.out.allSamples(), c.out.allSamples());
}

TEST(SyOut, TimbreFollowsTheClassAndLaterChanges)
{
    Channel c;
    // Chinese class, only the English factor changed: unchanged blocks.
    c.ch.voiceClass = 1;
    syOut_OnParam(c.env, &c.ch, syProp_TimbrePE, 32767);
    EXPECT_EQ(c.ch.timbre[0], 128);
    EXPECT_EQ(c.ch.timbre[1], 128);
    EXPECT_EQ(c.ch.timbre[2], 64);
    syOut_SetFormat(&c.ch, kPcm16k);
    c.write(ramp(1000));
    EXPECT_EQ(c.out.lengths(), std::vector<uint32_t>({2000}));
    // The Chinese factor changed after the format was set: followed at once.
    syOut_OnParam(c.env, &c.ch, syProp_TimbreCE, -32768);
    EXPECT_EQ(c.ch.timbre[1], 256);
    c.out.calls.clear();
    c.write(ramp(1000));
    ASSERT_EQ(c.out.calls.size(), 2u);
    EXPECT_NEAR(double(c.out.calls[0].length), 2048.0, 4.0);
    // A class without a factor passes blocks unchanged.
    c.ch.voiceClass = 3;
    syOut_SetFormat(&c.ch, kPcm16k);
    c.out.calls.clear();
    c.write(ramp(1000));
    EXPECT_EQ(c.out.lengths(), std::vector<uint32_t>({2000}));
    // The class changed with no new format: the English factor 64 holds.
    c.ch.voiceClass = 2;
    c.out.calls.clear();
    c.write(ramp(1000));
    ASSERT_EQ(c.out.calls.size(), 2u);
    EXPECT_NEAR(double(c.out.calls[0].length), 512.0, 4.0);
}

TEST(SyOut, ResamplingBufferHoldsAFullPieceAtTheLargestFactor)
{
    // At factor 256 a piece of 512 inputs makes 1,025 outputs, 2,050 bytes:
    // more than 2,048. The top-end block laid right after the space the
    // buffer may take must come through untouched, and the piece whole.
    for (uint32_t room : {2056u, 2048u}) {
        SCOPED_TRACE(testing::Message() << "room " << room);
        Channel c;
        syOut_SetFormat(&c.ch, kPcm16k);
        c.timbre(-32768);
        const uint32_t pad = syHeap_FreeSpace(c.env->arena) - room;
        auto *guard = static_cast<uint8_t *>(syHeap_Alloc(c.env->arena, pad));
        ASSERT_NE(guard, nullptr);
        ASSERT_EQ(syHeap_FreeSpace(c.env->arena), room);
        std::memset(guard, 0xA5, pad);
        c.write(ramp(512));
        EXPECT_TRUE(std::all_of(guard, guard + pad, [](uint8_t b) { return b == 0xA5; })) << "written past the buffer";
        if (room == 2056u) {
            EXPECT_EQ(c.env->status, 1);
            EXPECT_EQ(c.out.lengths(), std::vector<uint32_t>({2050}));
        } else {
            // No room for the buffer: the status word says so, nothing is sent.
            EXPECT_EQ(c.env->status, 0);
            EXPECT_TRUE(c.out.calls.empty());
        }
        c.env->status = 1;
        syHeap_Free(c.env->arena, guard, pad);
    }
}

TEST(SyOut, ToneThroughTimbreSixtyFourPlaysAnOctaveHigher)
{
    Channel c;
    syOut_SetFormat(&c.ch, kPcm16k);
    c.timbre(32767);
    const std::vector<int16_t> tone = sp::sine(500, 16000, 12000, 20000);
    for (size_t at = 0; at < tone.size(); at += 1000)
        c.write(std::vector<int16_t>(tone.begin() + long(at), tone.begin() + long(at + 1000)));
    const std::vector<int16_t> out = c.out.allSamples();
    ASSERT_GE(out.size(), 9000u);
    // Read at 16 kHz, as the host plays it.
    const sp::Scan s = sp::scan(sp::toDouble(out, 100, 8192), 16000);
    EXPECT_NEAR(s.peakHz, 1000.0, 10.0);
    EXPECT_LE(s.otherDb, s.peakDb - 20);
    EXPECT_NEAR(s.levelDb, 20 * std::log10(12000.0 / 32768), 0.5);
}

TEST(SyOut, SilenceLengthsKindsAndPieces)
{
    struct Row {
        const char *what;
        uint32_t format, ms;
        int16_t speed;
        int32_t gain, timbre;
        uint32_t totalBytes;
        std::vector<uint32_t> pieces;  // empty: 512-byte pieces and the rest
        uint8_t fill;
    };
    const Row rows[] = {
        {"1 kHz, 1 ms at half length: 500 < 1,000", 0x0201, 1, 512, 0, 0, 0, {}, 0},
        {"1 kHz, 2 ms at half length: one sample", 0x0201, 2, 512, 0, 0, 2, {2}, 0},
        {"16 kHz, 10 ms", kPcm16k, 10, 1024, 0, 0, 320, {320}, 0},
        {"16 kHz, 40 ms", kPcm16k, 40, 1024, 0, 0, 1280, {512, 512, 256}, 0},
        {"22,050 Hz, 100 ms", 0x0216, 100, 1024, 0, 0, 4410, {}, 0},
        {"8-bit, gain 3 and timbre 64 leave it alone", kPcm8k8, 10, 1024, 3, 32767, 80, {80}, 128},
        {"16-bit, gain 3 and timbre 64: half as many zeros", kPcm16k, 10, 1024, 3, 32767, 160, {160}, 0},
        {"speed factor 704", kPcm16k, 1000, 704, 0, 0, 22000, {}, 0},
        {"speed factor 2048: slower speech, longer pause", kPcm16k, 1000, 2048, 0, 0, 64000, {}, 0},
        {"speed factor 512", kPcm16k, 1000, 512, 0, 0, 16000, {}, 0},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.what);
        Channel c;
        c.ch.gain = r.gain;
        c.ch.speedFactor = r.speed;
        c.timbre(r.timbre);
        syOut_SetFormat(&c.ch, r.format);
        syOut_Silence(&c.ch, r.ms);
        uint32_t total = 0;
        for (const OutCall &call : c.out.calls) {
            EXPECT_EQ(call.code, r.format);
            EXPECT_LE(call.length, 512u);
            EXPECT_TRUE(std::all_of(call.bytes.begin(), call.bytes.end(), [&](uint8_t b) { return b == r.fill; }));
            total += call.length;
        }
        EXPECT_EQ(total, r.totalBytes);
        if (!r.pieces.empty()) {
            EXPECT_EQ(c.out.lengths(), r.pieces);
        } else {
            EXPECT_EQ(c.out.calls.size(), (r.totalBytes + 511) / 512);
        }
    }
}

TEST(SyOut, NothingIsSentWithoutTheWherewithal)
{
    std::vector<int16_t> s = ramp(64);
    {
        Channel c;  // no format: no silence
        syOut_Silence(&c.ch, 100);
        syOut_SetFormat(&c.ch, 0);
        EXPECT_EQ(c.ch.format, 0u);
        syOut_Silence(&c.ch, 100);
        EXPECT_TRUE(c.out.calls.empty());
    }
    {
        Channel c;  // nothing to send
        syOut_SetFormat(&c.ch, kPcm16k);
        syOut_Write(&c.ch, s.data(), 0);
        syOut_Silence(&c.ch, 0);
        EXPECT_TRUE(c.out.calls.empty());
    }
    {
        Channel c;  // the run stopped
        syOut_SetFormat(&c.ch, kPcm16k);
        c.runState = 0;
        syOut_Write(&c.ch, s.data(), 128);
        syOut_Silence(&c.ch, 100);
        EXPECT_TRUE(c.out.calls.empty());
    }
    {
        Channel c;  // no callbacks
        syOut_SetFormat(&c.ch, kPcm16k);
        c.ch.output = nullptr;
        c.ch.progress = nullptr;
        syOut_Start(&c.ch);
        syOut_Write(&c.ch, s.data(), 128);
        syOut_Silence(&c.ch, 100);
        syProgress_Report(&c.ch, 5, 3);
        syProgress_Advance(&c.ch);
        EXPECT_EQ(c.ch.position, 0u);
        EXPECT_TRUE(c.progress.calls.empty());
    }
    {
        Channel c;  // status word 0: every operation returns at once
        syOut_SetFormat(&c.ch, kPcm16k);
        c.env->status = 0;
        syOut_SetFormat(&c.ch, kPcm8k8);
        syOut_Start(&c.ch);
        syOut_Write(&c.ch, s.data(), 128);
        syOut_Silence(&c.ch, 100);
        syProgress_Report(&c.ch, 5, 3);
        syProgress_Advance(&c.ch);
        EXPECT_EQ(c.ch.format, kPcm16k);
        EXPECT_TRUE(c.out.calls.empty());
        EXPECT_TRUE(c.progress.calls.empty());
    }
}

TEST(SyOut, ProgressReportsAndAdvances)
{
    Channel c;
    syProgress_Report(&c.ch, 5, 3);
    EXPECT_EQ(c.ch.position, 5u);
    EXPECT_EQ(c.ch.length, 3u);
    syProgress_Advance(&c.ch);
    EXPECT_EQ(c.ch.position, 8u);
    EXPECT_EQ(c.ch.length, 0u);
    syProgress_Advance(&c.ch);
    const std::vector<ProgressCall> want = {{&c.progress, 5, 3}, {&c.progress, 8, 0}, {&c.progress, 8, 0}};
    EXPECT_EQ(c.progress.calls, want);
    EXPECT_TRUE(c.out.calls.empty());
    EXPECT_EQ(c.runState, 1);
}

TEST(SyOut, ANonzeroCallbackResultEndsTheRun)
{
    {
        Channel c;  // second resampled piece refused: the rest is not sent
        syOut_SetFormat(&c.ch, kPcm16k);
        c.timbre(32767);
        c.out.results = {0, 7};
        c.write(ramp(1600));
        EXPECT_EQ(c.out.calls.size(), 2u);
        EXPECT_EQ(c.ch.runResult, 7u);
        EXPECT_EQ(c.runState, 0);
        c.write(ramp(100));
        syOut_Silence(&c.ch, 100);
        EXPECT_EQ(c.out.calls.size(), 2u);
    }
    {
        Channel c;  // silence stops with the run
        syOut_SetFormat(&c.ch, kPcm16k);
        c.out.results = {0, 0, 9};
        syOut_Silence(&c.ch, 1000);
        EXPECT_EQ(c.out.calls.size(), 3u);
        EXPECT_EQ(c.ch.runResult, 9u);
        EXPECT_EQ(c.runState, 0);
    }
    {
        Channel c;  // start notice refused
        c.out.results = {4};
        syOut_Start(&c.ch);
        EXPECT_EQ(c.ch.runResult, 4u);
        EXPECT_EQ(c.runState, 0);
    }
    {
        Channel c;  // progress refused, then accepted: the result is stored each time
        c.progress.result = 3;
        syProgress_Report(&c.ch, 1, 2);
        EXPECT_EQ(c.ch.runResult, 3u);
        EXPECT_EQ(c.runState, 0);
        c.progress.result = 0;
        syProgress_Advance(&c.ch);
        EXPECT_EQ(c.ch.runResult, 0u);
        EXPECT_EQ(c.progress.calls.size(), 2u);
    }
}

// The exit poll the instance hooks into the channel: it sees the channel's
// environment and, on its stopAt-th call, clears the run state as an exit
// request does.
struct ExitPoll {
    static inline syEnv *seenEnv = nullptr;
    static inline int32_t *runState = nullptr;
    static inline int calls = 0;
    static inline int stopAt = 0;
    static void poll(syEnv *env)
    {
        seenEnv = env;
        if (++calls == stopAt) *runState = 0;
    }
};

TEST(SyOut, ThePollRunsFirstAndAnExitItSeesStopsTheHostCall)
{
    struct Row {
        const char *what;
        bool silence;  // 1,000 ms of silence, else one 100-sample block
        int stopAt;    // poll call that clears the run state (0: none)
        size_t polls;
        size_t sent;   // output callback calls
    };
    const Row rows[] = {
        {"write, exit at the first poll", false, 1, 1, 0},
        {"write, no exit", false, 0, 1, 1},
        // The silence polls, then each of its pieces through the write does.
        {"silence, exit at the first poll", true, 1, 1, 0},
        {"silence, exit before the second piece", true, 3, 3, 1},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        Channel c;
        syOut_SetFormat(&c.ch, kPcm16k);
        ExitPoll::seenEnv = nullptr;
        ExitPoll::runState = &c.runState;
        ExitPoll::calls = 0;
        ExitPoll::stopAt = row.stopAt;
        c.ch.poll = ExitPoll::poll;
        if (row.silence)
            syOut_Silence(&c.ch, 1000);
        else
            c.write(ramp(100));
        EXPECT_EQ(size_t(ExitPoll::calls), row.polls);
        EXPECT_EQ(ExitPoll::seenEnv, c.env);
        EXPECT_EQ(c.out.calls.size(), row.sent);
        EXPECT_EQ(c.ch.runResult, 0u) << "an exit is not a callback result";
        if (row.stopAt != 0) {
            // Stopped: later writes reach neither the host nor a restart.
            c.write(ramp(10));
            EXPECT_EQ(c.out.calls.size(), row.sent);
        }
    }
    // Without a poll (the default) writes go straight to the host.
    Channel c;
    syOut_SetFormat(&c.ch, kPcm16k);
    c.write(ramp(100));
    EXPECT_EQ(c.out.calls.size(), 1u);
}

TEST(SyOut, ListenerTakesItsNamesByAddress)
{
    Channel c;
    syParamListener *head = nullptr;
    syParam_InitList(&head);
    syParam_AddListener(c.env, &head, syOut_OnParam, &c.ch);
    ASSERT_EQ(c.env->status, 1);

    // The same bytes at another address are another name.
    std::vector<char> copy(syProp_Timbre, syProp_Timbre + std::strlen(syProp_Timbre) + 1);
    syParam_Broadcast(c.env, &head, copy.data(), 32767);
    EXPECT_EQ(c.ch.timbre[0], 128);
    syParam_Broadcast(c.env, &head, syProp_Timbre, 32767);
    EXPECT_EQ(c.ch.timbre[0], 64);
    EXPECT_EQ(c.ch.timbre[1], 64);
    EXPECT_EQ(c.ch.timbre[2], 64);

    // Speed names pass a 1024-based factor: the slowest user speed doubles
    // the lengths.
    c.env->userLevel = 1;
    syParam_Broadcast(c.env, &head, syProp_Speed, -32768);
    EXPECT_EQ(c.ch.speedFactor, 2048);
    syParam_RemoveListener(c.env, &head);
}

}  // namespace
