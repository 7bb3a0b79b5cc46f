// The espeak-ng stand-in's 22,050 -> 16,000 Hz resampler: exact length and
// timing (impulses land on their output time, nothing before the first
// sample or after the last one is lost), unity gain at DC in every phase,
// full-scale input saturating rather than wrapping, tones above the band
// removed, and agreement with speexdsp at its best quality on a sweep and on
// espeak-ng's own speech.
#include "speech/driver/espeak/resample_16k.h"

#include <gtest/gtest.h>

#include <espeak-ng/espeak_ng.h>
#include <speex/speex_resampler.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using navi::speech::resampledLength16k;
using navi::speech::resampleTo16k;

constexpr double kIn = 22050;
constexpr double kOut = 16000;
constexpr double kPi = 3.14159265358979323846;

std::vector<int16_t> ours(const std::vector<int16_t> &in) {
    std::vector<int16_t> out{1, 2, 3};  // replaced whole
    resampleTo16k(in.data(), in.size(), out);
    return out;
}

// speexdsp at quality 10, its start delay skipped and its input latency
// flushed with silence, cut to the same length as ours: both put output
// sample n at input time n x 441 / 320.
std::vector<int16_t> speex(const std::vector<int16_t> &in) {
    int err = 0;
    SpeexResamplerState *st = speex_resampler_init(1, 22050, 16000, SPEEX_RESAMPLER_QUALITY_MAX, &err);
    EXPECT_TRUE(st != nullptr && err == RESAMPLER_ERR_SUCCESS);
    if (st == nullptr) return {};
    speex_resampler_skip_zeros(st);
    std::vector<int16_t> out;
    std::vector<int16_t> buffer(4096);
    auto feed = [&](const int16_t *data, size_t count) {
        while (count > 0) {
            spx_uint32_t inLen = static_cast<spx_uint32_t>(std::min<size_t>(count, 4096));
            spx_uint32_t outLen = static_cast<spx_uint32_t>(buffer.size());
            ASSERT_EQ(speex_resampler_process_int(st, 0, data, &inLen, buffer.data(), &outLen), RESAMPLER_ERR_SUCCESS);
            ASSERT_TRUE(inLen > 0 || outLen > 0);
            out.insert(out.end(), buffer.begin(), buffer.begin() + outLen);
            data += inLen;
            count -= inLen;
        }
    };
    feed(in.data(), in.size());
    const std::vector<int16_t> silence(speex_resampler_get_input_latency(st), 0);
    feed(silence.data(), silence.size());
    speex_resampler_destroy(st);
    out.resize(resampledLength16k(in.size()), 0);
    return out;
}

double energy(const std::vector<int16_t> &s, size_t from, size_t to) {
    double sum = 0;
    for (size_t i = from; i < to && i < s.size(); ++i) sum += double(s[i]) * s[i];
    return sum;
}

// The reference's energy over the energy of the difference, in dB, with
// ours shifted by lag samples.
double snrDb(const std::vector<int16_t> &ref, const std::vector<int16_t> &test, int lag) {
    double signal = 0, noise = 0;
    for (size_t i = 0; i < ref.size(); ++i) {
        const long j = long(i) + lag;
        const double t = j >= 0 && j < long(test.size()) ? test[size_t(j)] : 0;
        signal += double(ref[i]) * ref[i];
        noise += (t - ref[i]) * (t - ref[i]);
    }
    return noise == 0 ? 200 : 10 * std::log10(signal / noise);
}

// 16 kHz samples low-passed at 7 kHz (255-tap Blackman-windowed sinc, flat
// to about 6.8 kHz, 70 dB and more down from 7.2 kHz), in place.
void lowPass7k(std::vector<int16_t> &s) {
    constexpr int kTaps = 255, kMid = kTaps / 2;
    std::vector<double> h(kTaps);
    double sum = 0;
    for (int k = 0; k < kTaps; ++k) {
        const double t = k - kMid;
        const double x = 2 * kPi * 7000 / kOut * t;
        const double w = 0.42 - 0.5 * std::cos(2 * kPi * k / (kTaps - 1)) + 0.08 * std::cos(4 * kPi * k / (kTaps - 1));
        h[k] = (t == 0 ? 1 : std::sin(x) / x) * w;
        sum += h[k];
    }
    std::vector<int16_t> out(s.size());
    for (size_t n = 0; n < s.size(); ++n) {
        double acc = 0;
        for (int k = 0; k < kTaps; ++k) {
            const long i = long(n) + k - kMid;
            if (i >= 0 && i < long(s.size())) acc += h[k] / sum * s[size_t(i)];
        }
        out[n] = int16_t(std::lround(std::clamp(acc, -32768.0, 32767.0)));
    }
    s.swap(out);
}

// Compares ours with the peer on in: same length, best agreement with no
// shift (neither side delays), and at least minSnr dB there. With band,
// both outputs are first cut to the band below 7 kHz both are meant to
// keep (speexdsp keeps up to about 7.8 kHz, ours is 40 dB down at 7.5 kHz).
void expectLikePeer(const std::vector<int16_t> &in, double minSnr, bool band) {
    std::vector<int16_t> a = ours(in);
    std::vector<int16_t> b = speex(in);
    ASSERT_EQ(a.size(), b.size());
    if (band) {
        lowPass7k(a);
        lowPass7k(b);
    }
    const double aligned = snrDb(b, a, 0);
    for (int lag : {-2, -1, 1, 2}) {
        SCOPED_TRACE(lag);
        EXPECT_GT(aligned, snrDb(b, a, lag));
    }
    EXPECT_GE(aligned, minSnr);
    std::printf("[ info ] %zu samples: %.1f dB against speexdsp\n", a.size(), aligned);
}

std::vector<int16_t> tone(double hz, double amplitude, size_t count) {
    std::vector<int16_t> s(count);
    for (size_t i = 0; i < count; ++i)
        s[i] = int16_t(std::lround(amplitude * std::sin(2 * kPi * hz * double(i) / kIn)));
    return s;
}

TEST(Resample16k, LengthIsTheRateRatioRounded) {
    for (size_t count : {0, 1, 2, 3, 220, 221, 440, 441, 442, 1000, 22050, 22051, 123457, 1000003}) {
        SCOPED_TRACE(count);
        const size_t expected = size_t(std::lround(double(count) * kOut / kIn));
        EXPECT_EQ(resampledLength16k(count), expected);
        EXPECT_EQ(ours(std::vector<int16_t>(count, 100)).size(), expected);
    }
    // Far beyond memory, where count x 320 leaves 64 bits: no overflow.
    for (size_t huge : {size_t(1) << 60, SIZE_MAX}) {
        SCOPED_TRACE(huge);
        const unsigned __int128 wide = (static_cast<unsigned __int128>(huge) * 640 + 441) / 882;
        EXPECT_EQ(resampledLength16k(huge), static_cast<size_t>(wide));
    }
}

// An impulse at input sample i shows at output time i x 320 / 441: where
// that is a whole sample, the peak is there, and the response is symmetric
// about it. The first and the last input sample are not lost.
TEST(Resample16k, ImpulsesLandOnTheirOutputTime) {
    struct Row {
        size_t count;
        size_t at;    // input sample
        size_t peak;  // output sample
    };
    const Row rows[] = {
        {4410, 0, 0},        // the very first sample
        {4410, 441, 320},    // inside
        {4410, 3969, 2880},  // inside
        {4411, 4410, 3200},  // the very last sample, on the last output sample
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.at);
        std::vector<int16_t> in(row.count, 0);
        in[row.at] = 30000;
        const std::vector<int16_t> out = ours(in);
        ASSERT_LT(row.peak, out.size());
        const size_t peak = size_t(std::max_element(out.begin(), out.end()) - out.begin());
        EXPECT_EQ(peak, row.peak);
        // A windowed sinc's height: twice the cut-off over the input rate.
        EXPECT_NEAR(out[peak], 30000 * 2 * 7140 / kIn, 30000 * 0.03);
        for (size_t k = 1; k < 40 && peak >= k && peak + k < out.size(); ++k)
            EXPECT_NEAR(out[peak - k], out[peak + k], 1) << k;
    }
    // An impulse in the last input sample reaches the last output sample.
    std::vector<int16_t> in(4412, 0);
    in.back() = 30000;
    const std::vector<int16_t> out = ours(in);
    EXPECT_GT(std::abs(out.back()), 1000);
}

// Every one of the 320 phases passes a constant unchanged, so a constant
// stays exactly constant away from the ends.
TEST(Resample16k, ConstantStaysConstant) {
    for (int16_t level : {int16_t(1), int16_t(-7), int16_t(10000), int16_t(-32768), int16_t(32767)}) {
        SCOPED_TRACE(level);
        const std::vector<int16_t> out = ours(std::vector<int16_t>(22050, level));
        for (size_t n = 100; n + 100 < out.size(); ++n) ASSERT_EQ(out[n], level) << n;
    }
}

// Full-scale input whose signs follow the filter's around one output time
// adds up to about twice full scale: the output saturates, it does not wrap
// (nor overflow the sums: the sanitiser would stop the test).
TEST(Resample16k, FullScaleSaturates) {
    for (int sign : {1, -1}) {
        SCOPED_TRACE(sign);
        std::vector<int16_t> in(882, 0);
        for (size_t i = 0; i < in.size(); ++i) {
            const double t = double(i) - 441;
            const double x = kPi * 2 * 7140 / kIn * t;
            const double h = t == 0 ? 1 : std::sin(x) / x;
            in[i] = (h >= 0) == (sign > 0) ? int16_t(32767) : int16_t(-32768);
        }
        const std::vector<int16_t> out = ours(in);
        EXPECT_EQ(out[320], sign > 0 ? 32767 : -32768);
    }
}

// Tones above the band: 7.5 kHz is strongly damped, and from 8 kHz (what
// would alias back into the band) at least 60 dB. Tones in the band keep
// their level. Levels are taken away from the ends.
TEST(Resample16k, ToneLevels) {
    struct Row {
        double hz;
        double minDb;  // attenuation at least
        double maxDb;  // and at most
    };
    const Row rows[] = {
        {200, -0.05, 0.05}, {1000, -0.05, 0.05}, {3000, -0.05, 0.05}, {6000, -0.05, 0.05}, {6500, -0.05, 0.1},
        {7500, 40, 200},    {8000, 60, 200},     {8500, 60, 200},     {9000, 60, 200},     {10000, 60, 200},
        {11000, 60, 200},
    };
    constexpr size_t kCount = 22050;
    for (const Row &row : rows) {
        SCOPED_TRACE(row.hz);
        const std::vector<int16_t> in = tone(row.hz, 30000, kCount);
        const std::vector<int16_t> out = ours(in);
        const double inLevel = energy(in, 2205, kCount - 2205) / (kCount - 4410);
        const double outLevel = energy(out, 1600, out.size() - 1600) / double(out.size() - 3200);
        const double attenuation = outLevel == 0 ? 200 : 10 * std::log10(inLevel / outLevel);
        std::printf("[ info ] %.0f Hz: %.2f dB down\n", row.hz, attenuation);
        EXPECT_GE(attenuation, row.minDb);
        EXPECT_LE(attenuation, row.maxDb);
    }
}

// An exponential sweep through the speech band, 100 Hz to 7 kHz in two
// seconds at half scale.
TEST(Resample16k, SweepMatchesSpeexdsp) {
    constexpr size_t kCount = 44100;
    constexpr double f0 = 100, f1 = 7000, seconds = kCount / kIn;
    const double k = std::log(f1 / f0);
    std::vector<int16_t> in(kCount);
    for (size_t i = 0; i < kCount; ++i) {
        const double t = double(i) / kIn;
        const double phase = 2 * kPi * f0 * seconds / k * (std::exp(t / seconds * k) - 1);
        in[i] = int16_t(std::lround(16000 * std::sin(phase)));
    }
    expectLikePeer(in, 35, false);
}

// espeak-ng's output at its own rate (22,050 Hz).
std::vector<int16_t> g_speech;
int collect(short *wav, int count, espeak_EVENT *) {
    if (wav != nullptr && count > 0) g_speech.insert(g_speech.end(), wav, wav + count);
    return 0;
}

std::vector<int16_t> espeakSpeech(const char *text, const char *voice) {
    static const bool started = [] {
        espeak_ng_InitializePath(nullptr);
        return espeak_ng_Initialize(nullptr) == ENS_OK &&
               espeak_ng_InitializeOutput(ENOUTPUT_MODE_SYNCHRONOUS, 0, nullptr) == ENS_OK &&
               espeak_ng_GetSampleRate() == 22050;
    }();
    EXPECT_TRUE(started);
    g_speech.clear();
    espeak_SetSynthCallback(collect);
    EXPECT_EQ(espeak_ng_SetVoiceByName(voice), ENS_OK);
    EXPECT_EQ(espeak_ng_Synthesize(text, std::strlen(text) + 1, 0, POS_CHARACTER, 0, espeakCHARS_UTF8, nullptr,
                                   nullptr),
              ENS_OK);
    return g_speech;
}

// espeak-ng puts about 1/2000 of its energy (-33 dB) between 7.5 and 8 kHz,
// which speexdsp keeps and ours drops: the comparison is in the band below.
TEST(Resample16k, SpeechMatchesSpeexdsp) {
    struct Row {
        const char *text;
        const char *voice;
    };
    const Row rows[] = {
        {"前方300米右转，然后靠左行驶", "cmn-latn-pinyin"},
        {"In 300 metres turn right, then keep left", "en"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.voice);
        const std::vector<int16_t> in = espeakSpeech(row.text, row.voice);
        ASSERT_GT(in.size(), 22050u);
        expectLikePeer(in, 35, true);
    }
}

}  // namespace
