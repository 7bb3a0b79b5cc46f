// The timbre resampler: its window against the rule it is made from, the
// set-up figures, block splitting (history and phase carried), the output
// capacity, the pass band's gain, and tones measured by the tests' own
// Goertzel scan, with speexdsp at its best quality as a second opinion.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "speech/engine/backend/sy_resample.h"
#include "speech/engine/data/sy_tables.h"
#include "tests/speech/engine/spectrum.h"

#ifdef NAVI_SYOUT_SPEEXDSP
#include <speex/speex_resampler.h>
#endif

namespace {

namespace sp = navi::test::spectrum;

constexpr double kPi = 3.14159265358979323846;

// Rate of the output for a 128-based timbre factor.
uint32_t outRate(uint32_t rate, uint32_t factor) { return rate * factor / 128; }

// Runs the whole signal through rs in blocks of the given sizes (cycled),
// each with the bound OutCount gives; the outputs concatenated.
std::vector<int16_t> runBlocks(syResampler &rs, const std::vector<int16_t> &in, const std::vector<uint32_t> &sizes)
{
    std::vector<int16_t> out;
    size_t at = 0, k = 0;
    while (at < in.size()) {
        uint32_t n = sizes[k++ % sizes.size()];
        if (n > in.size() - at) n = uint32_t(in.size() - at);
        std::vector<int16_t> buf(syResampler_OutCount(&rs, n));
        const uint32_t got = syResampler_Run(&rs, in.data() + at, n, buf.data(), uint32_t(buf.size()));
        EXPECT_LE(got, buf.size());
        out.insert(out.end(), buf.begin(), buf.begin() + got);
        at += n;
    }
    return out;
}

std::vector<int16_t> noise(size_t n, uint32_t seed)
{
    std::mt19937 gen(seed);
    std::uniform_int_distribution<int> d(-20000, 20000);
    std::vector<int16_t> v(n);
    for (auto &s : v) s = int16_t(d(gen));
    return v;
}

TEST(SyResampler, WindowIsTheHannWindowedSincItsRuleGives)
{
    for (int i = 0; i < 303; ++i) {
        const double x = i / 16.0;
        const double sinc = i == 0 ? 1.0 : std::sin(x) / x;
        const double hann = (1 + std::cos(kPi * i / 302.0)) / 2;
        ASSERT_EQ(syTab_ResampleWindow303[i], std::lround(32767 * sinc * hann)) << "entry " << i;
    }
    EXPECT_EQ(syTab_ResampleWindow303[0], 32767);
    EXPECT_EQ(syTab_ResampleWindow303[302], 0);
    // The sinc's first zero is at pi radians, entry 50.3: a negative lobe follows.
    EXPECT_GT(syTab_ResampleWindow303[50], 0);
    EXPECT_LT(syTab_ResampleWindow303[51], 0);
}

TEST(SyResampler, InitSetsStepsGainAndCutoff)
{
    struct Row {
        uint32_t in, out;
        uint32_t inStep, outStep;
        int16_t gain, cutoff;
    };
    // Steps 2^28 / rate; gain out x 32768 / in below 1; cutoff from the lower
    // rate: the table's figures, else rate x pi / 8 rounded.
    const Row rows[] = {
        {16000, 8000, 16777, 33554, 16384, 3141},   // factor 64
        {16000, 32000, 16777, 8388, 32767, 6283},   // factor 256
        {16000, 12000, 16777, 22369, 24576, 4712},  // 12000 pi / 8 = 4712.39
        {16000, 25000, 16777, 10737, 32767, 6283},  // factor 200
        {22050, 11025, 12173, 24347, 16384, 4329},
        {8000, 4000, 33554, 67108, 16384, 1570},
        {44100, 88200, 6086, 3043, 32767, 17318},   // 44100 pi / 8 = 17318.03
        {48000, 24000, 5592, 11184, 16384, 9424},
        {6000, 8000, 44739, 33554, 32767, 2356},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(testing::Message() << r.in << " -> " << r.out);
        syResampler rs;
        std::memset(&rs, 0x5A, sizeof rs);
        syResampler_Init(&rs, r.in, r.out);
        EXPECT_EQ(rs.inStep, r.inStep);
        EXPECT_EQ(rs.outStep, r.outStep);
        EXPECT_EQ(rs.outStep2, r.outStep);
        EXPECT_EQ(rs.gain, r.gain);
        EXPECT_EQ(rs.cutoff, r.cutoff);
        for (int16_t h : rs.hist) EXPECT_EQ(h, 0);
    }
}

TEST(SyResampler, OutCountBoundsTheOutputOfABlock)
{
    syResampler down, up;
    syResampler_Init(&down, 16000, 8000);
    syResampler_Init(&up, 16000, 32000);
    EXPECT_EQ(syResampler_OutCount(&down, 0), 0u);
    EXPECT_EQ(syResampler_OutCount(&down, 512), 258u);
    EXPECT_EQ(syResampler_OutCount(&down, 488), 246u);
    // A full piece at the largest factor needs more than 1,024 samples.
    EXPECT_EQ(syResampler_OutCount(&up, 512), 1026u);

    // The first block after set-up: 512 inputs make 256 outputs at factor 64
    // and 1,025 at factor 256 (instants every 8,388 units over 512 x 16,777).
    const std::vector<int16_t> in = noise(512, 1);
    std::vector<int16_t> out(2000);
    EXPECT_EQ(syResampler_Run(&down, in.data(), 512, out.data(), uint32_t(out.size())), 256u);
    EXPECT_EQ(syResampler_Run(&up, in.data(), 512, out.data(), uint32_t(out.size())), 1025u);
}

TEST(SyResampler, BlockSplitsDoNotChangeTheOutput)
{
    const std::vector<int16_t> in = noise(3000, 7);
    for (uint32_t factor : {64u, 96u, 200u, 256u}) {
        SCOPED_TRACE(testing::Message() << "factor " << factor);
        syResampler whole;
        syResampler_Init(&whole, 16000, outRate(16000, factor));
        const std::vector<int16_t> ref = runBlocks(whole, in, {3000});
        // Every instant served once: the count follows the rates.
        const double expected = 3000.0 * 16777 / whole.outStep;
        EXPECT_NEAR(double(ref.size()), expected, 1.5);

        const std::vector<std::vector<uint32_t>> splits = {
            {300, 700}, {512}, {1, 2, 3, 5, 8, 13}, {9}, {8, 10, 511, 1}, {1000, 7, 1993}};
        for (const auto &sizes : splits) {
            syResampler rs;
            syResampler_Init(&rs, 16000, outRate(16000, factor));
            EXPECT_EQ(runBlocks(rs, in, sizes), ref) << "first block " << sizes[0];
        }
    }
}

TEST(SyResampler, RunStopsAtTheCapacityAndStaysInStep)
{
    const std::vector<int16_t> in = noise(1024, 3);
    syResampler ref, rs;
    syResampler_Init(&ref, 16000, 32000);
    syResampler_Init(&rs, 16000, 32000);
    std::vector<int16_t> full(1100), cut(1100, 0x7777);
    ASSERT_EQ(syResampler_Run(&ref, in.data(), 512, full.data(), 1100), 1025u);
    ASSERT_EQ(syResampler_Run(&rs, in.data(), 512, cut.data(), 1000), 1000u);
    EXPECT_TRUE(std::equal(cut.begin(), cut.begin() + 1000, full.begin()));
    EXPECT_EQ(cut[1000], 0x7777) << "written past the capacity";
    // The dropped outputs do not shift the next block.
    ASSERT_EQ(syResampler_Run(&ref, in.data() + 512, 512, full.data(), 1100),
              syResampler_Run(&rs, in.data() + 512, 512, cut.data(), 1100));
    EXPECT_TRUE(std::equal(cut.begin(), cut.begin() + 1000, full.begin()));
    // No buffer: nothing written, time still runs.
    EXPECT_EQ(syResampler_Run(&rs, in.data(), 512, nullptr, 100), 0u);
}

TEST(SyResampler, AnyRatesAndBlocksStayInsideTheBound)
{
    // Every rate a format code can name, any factor up to the largest the
    // timbre parameter gives (and beyond), blocks of 1 to 2,000 samples,
    // buffers of exactly the bound or less (heap blocks: a write past them is
    // caught).
    std::mt19937 gen(11);
    std::uniform_int_distribution<uint32_t> code(1, 255), factor(1, 600), size(1, 2000);
    for (int round = 0; round < 300; ++round) {
        const uint32_t c = code(gen);
        const uint32_t in = c % 11 == 0 ? c / 11 * 11025 : c * 1000;
        const uint32_t out = in * factor(gen) / 128;
        SCOPED_TRACE(testing::Message() << in << " -> " << out);
        syResampler rs;
        syResampler_Init(&rs, in, out);
        for (int b = 0; b < 4; ++b) {
            const uint32_t n = size(gen);
            const std::vector<int16_t> x = noise(n, uint32_t(round * 4 + b));
            const uint32_t bound = syResampler_OutCount(&rs, n);
            const uint32_t capacity = b == 2 ? bound / 2 : bound;
            std::vector<int16_t> buf(capacity);
            const uint32_t got = syResampler_Run(&rs, x.data(), n, buf.data(), capacity);
            ASSERT_LE(got, capacity);
            if (b != 2) {
                ASSERT_GE(got + 2, bound) << "the bound is at most 2 above the count";
            }
        }
    }
}

TEST(SyResampler, ConstantSignalKeepsItsLevel)
{
    // An interpolating low-pass passes a constant at unit gain. Ten taps cut
    // the window inside its lobes, so the weights' sum changes with the
    // instant's place between inputs: within 0.6 dB (7 %).
    const std::vector<int16_t> in(4000, 8000);
    for (uint32_t factor : {64u, 80u, 96u, 128u, 160u, 200u, 256u}) {
        SCOPED_TRACE(testing::Message() << "factor " << factor);
        syResampler rs;
        syResampler_Init(&rs, 16000, outRate(16000, factor));
        const std::vector<int16_t> out = runBlocks(rs, in, {512});
        ASSERT_GT(out.size(), 100u);
        for (size_t k = 20; k < out.size(); ++k) ASSERT_NEAR(out[k], 8000, 560) << "output " << k;
    }
    // Full scale: where the weights sum above 1 the output saturates
    // rather than wrapping.
    const std::vector<int16_t> loud(1000, 32767);
    syResampler rs;
    syResampler_Init(&rs, 16000, 32000);
    const std::vector<int16_t> out = runBlocks(rs, loud, {512});
    for (size_t k = 20; k < out.size(); ++k) ASSERT_GE(out[k], 30000) << "output " << k;
    EXPECT_EQ(*std::max_element(out.begin(), out.end()), 32767);
}

struct ToneResult {
    sp::Scan scan;
    double expectedHz;
};

// A 500 Hz tone at 16 kHz through factor f, its output read at 16 kHz.
ToneResult toneThrough(uint32_t factor)
{
    const std::vector<int16_t> in = sp::sine(500, 16000, 16000, 20000);
    syResampler rs;
    syResampler_Init(&rs, 16000, outRate(16000, factor));
    const std::vector<int16_t> out = runBlocks(rs, in, {512});
    return {sp::scan(sp::toDouble(out, 64, 8192), 16000), 500.0 * 128 / factor};
}

TEST(SyResampler, ToneChangesPitchAndKeepsImagesLow)
{
    const double inputDb = 20 * std::log10(16000.0 / 32768);
    for (uint32_t factor : {64u, 96u, 200u, 256u}) {
        SCOPED_TRACE(testing::Message() << "factor " << factor);
        const ToneResult r = toneThrough(factor);
        EXPECT_NEAR(r.scan.peakHz, r.expectedHz, r.expectedHz * 0.01);
        EXPECT_NEAR(r.scan.levelDb, inputDb, 0.5);
        EXPECT_LE(r.scan.otherDb, r.scan.peakDb - 20) << "largest other component";
    }
}

TEST(SyResampler, ToneAgreesWithSpeexdsp)
{
#ifndef NAVI_SYOUT_SPEEXDSP
    GTEST_SKIP() << "speexdsp not found";
#else
    const std::vector<int16_t> in = sp::sine(500, 16000, 16000, 20000);
    for (uint32_t factor : {64u, 96u, 256u}) {
        SCOPED_TRACE(testing::Message() << "factor " << factor);
        int err = 0;
        SpeexResamplerState *st = speex_resampler_init(1, 16000, outRate(16000, factor), 10, &err);
        ASSERT_NE(st, nullptr);
        speex_resampler_skip_zeros(st);
        std::vector<int16_t> peer(in.size() * 3);
        spx_uint32_t inLen = spx_uint32_t(in.size()), outLen = spx_uint32_t(peer.size());
        speex_resampler_process_int(st, 0, in.data(), &inLen, peer.data(), &outLen);
        speex_resampler_destroy(st);
        peer.resize(outLen);

        const sp::Scan theirs = sp::scan(sp::toDouble(peer, 64, 8192), 16000);
        const ToneResult ours = toneThrough(factor);
        // The peer's output passes the same measurement...
        EXPECT_LE(theirs.otherDb, theirs.peakDb - 20);
        // ...and ours carries the tone at the peer's pitch and level.
        EXPECT_NEAR(ours.scan.peakHz, theirs.peakHz, theirs.peakHz * 0.005);
        EXPECT_NEAR(ours.scan.levelDb, theirs.levelDb, 0.5);
        EXPECT_LE(ours.scan.otherDb, theirs.peakDb - 20);
    }
#endif
}

}  // namespace
