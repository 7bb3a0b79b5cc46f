// Copy synthesis through the engine's generator: a synthetic signal of known
// pitch, levels and resonances analysed and spoken again (pitch, levels,
// noise, the resonances), the gain calibration's level match, the driver's
// volume, the copy-synthesis entry of the generator against its batch path
// on the same values, and one espeak-ng utterance re-synthesised (the
// route's ceiling, where the aligner is built).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "speech/engine/backend/sy_back_private.h"
#include "speech/engine/backend/sy_out.h"
#include "speech/engine/backend/sy_wave.h"
#include "speech/engine/data/sy_cn_syllables.h"
#include "speech/engine/frame/sy_heap.h"
#include "speech/engine/frame/sy_res.h"
#include "tests/tools/command_support.h"
#include "tools/voicebuild/copysynth.h"
#include "tools/voicebuild/leaves.h"

namespace {

using namespace navi::voicebuild;

constexpr double kPi = 3.14159265358979323846;

// ---- A synthetic analysed signal ----

struct Resonance {
    double hz, bandwidth;
};

// 1 / A(z) of the resonances at 16 kHz, run over x.
std::vector<double> throughResonances(const std::vector<double> &x, const std::vector<Resonance> &res)
{
    std::vector<double> y = x;
    for (const Resonance &r : res) {
        const double radius = std::exp(-kPi * r.bandwidth / kAnalysisRate);
        const double a1 = -2.0 * radius * std::cos(2.0 * kPi * r.hz / kAnalysisRate);
        const double a2 = radius * radius;
        double y1 = 0.0, y2 = 0.0;
        for (double &v : y) {
            const double out = v - a1 * y1 - a2 * y2;
            y2 = y1;
            y1 = out;
            v = out;
        }
    }
    return y;
}

const std::vector<Resonance> kTract = {{700.0, 90.0}, {1200.0, 110.0}};

double rmsOf(const std::vector<double> &x, size_t from, size_t to)
{
    double p = 0.0;
    for (size_t i = from; i < to; ++i)
        p += x[i] * x[i];
    return std::sqrt(p / static_cast<double>(to - from));
}

std::vector<double> toDouble(const std::vector<int16_t> &s) { return {s.begin(), s.end()}; }

// Scales x[from, to) to the RMS level given.
void setLevel(std::vector<double> &x, size_t from, size_t to, double rms)
{
    const double k = rms / rmsOf(x, from, to);
    for (size_t i = from; i < to; ++i)
        x[i] *= k;
}

// The signal: 100 ms silence; 600 ms of a 120 Hz pulse train through the
// two-resonance tract, its first half at 2000 RMS, its second at 6000; 100
// ms silence; 400 ms of white noise at 1500 RMS; 100 ms silence.
struct Synthetic {
    std::vector<double> x;
    size_t voicedA = 1600, voicedB = 6400, voicedEnd = 11200;
    size_t noiseFrom = 12800, noiseTo = 19200;
};

Synthetic syntheticSignal()
{
    Synthetic s;
    s.x.assign(20800, 0.0);
    std::vector<double> pulses(s.x.size(), 0.0);
    for (size_t i = s.voicedA; i < s.voicedEnd; i += 16000 / 120 + (i % 3 == 0 ? 1 : 0))
        pulses[i] = 1.0;  // 133.33 samples apart on average: 120 Hz
    const std::vector<double> voiced = throughResonances(pulses, kTract);
    std::copy(voiced.begin() + static_cast<std::ptrdiff_t>(s.voicedA),
              voiced.begin() + static_cast<std::ptrdiff_t>(s.voicedEnd),
              s.x.begin() + static_cast<std::ptrdiff_t>(s.voicedA));
    setLevel(s.x, s.voicedA, s.voicedB, 2000.0);
    setLevel(s.x, s.voicedB, s.voicedEnd, 6000.0);
    std::mt19937 rng(7);
    std::normal_distribution<double> normal(0.0, 1.0);
    for (size_t i = s.noiseFrom; i < s.noiseTo; ++i)
        s.x[i] = normal(rng);
    setLevel(s.x, s.noiseFrom, s.noiseTo, 1500.0);
    return s;
}

// The lag of the largest normalised autocorrelation in [minLag, maxLag] of
// x[from, to), and its value.
std::pair<int, double> bestLag(const std::vector<double> &x, size_t from, size_t to, int minLag, int maxLag)
{
    int best = minLag;
    double bestValue = -2.0;
    for (int lag = minLag; lag <= maxLag; ++lag) {
        double xy = 0.0, xx = 0.0, yy = 0.0;
        for (size_t i = from; i + static_cast<size_t>(lag) < to; ++i) {
            xy += x[i] * x[i + static_cast<size_t>(lag)];
            xx += x[i] * x[i];
            yy += x[i + static_cast<size_t>(lag)] * x[i + static_cast<size_t>(lag)];
        }
        const double r = xy / std::sqrt(xx * yy + 1e-30);
        if (r > bestValue) {
            bestValue = r;
            best = lag;
        }
    }
    return {best, bestValue};
}

// The magnitude (dB) of x[from, to) under a Hann window at hz.
double spectrumDb(const std::vector<double> &x, size_t from, size_t to, double hz)
{
    std::complex<double> sum = 0.0;
    const double n = static_cast<double>(to - from);
    for (size_t i = from; i < to; ++i) {
        const double k = static_cast<double>(i - from);
        const double w = 0.5 - 0.5 * std::cos(2.0 * kPi * k / n);
        sum += w * x[i] * std::polar(1.0, -2.0 * kPi * hz * k / kAnalysisRate);
    }
    return 20.0 * std::log10(std::abs(sum) + 1e-9);
}

double db(double ratio) { return 20.0 * std::log10(ratio); }

TEST(CopySynthesis, SyntheticSignalKeepsItsPitchLevelsNoiseAndResonances)
{
    const Synthetic s = syntheticSignal();
    const std::vector<Frame> frames = analyse(s.x);
    ASSERT_EQ(frames.size(), s.x.size() / 80);
    CopyVoice voice;
    voice.meanPitchHz = medianPitchHz(frames);
    EXPECT_NEAR(voice.meanPitchHz, 120.0, 2.0);

    const Calibration c = calibrateGains(frames, voice);
    ASSERT_EQ(c.samples.size(), s.x.size());
    ASSERT_EQ(c.logGains.size(), frames.size());
    const std::vector<double> y = toDouble(c.samples);
    std::printf("[ info ] synthetic: %zu of %zu frames within 1 dB, worst %.2f dB\n", c.matched, c.counted,
                c.worstDb);
    // Every frame above -40 dBFS: voiced 2000 and 6000, noise 1500 (their
    // windowed levels near the edges of each stretch lower).
    EXPECT_GE(c.counted, (s.voicedEnd - s.voicedA + s.noiseTo - s.noiseFrom) / 80 - 4);
    EXPECT_GE(static_cast<double>(c.matched), 0.9 * static_cast<double>(c.counted));
    EXPECT_EQ(c.clipped, 0u);

    // Pitch: the middle of each voiced half, by autocorrelation.
    for (size_t mid : {(s.voicedA + s.voicedB) / 2, (s.voicedB + s.voicedEnd) / 2}) {
        const auto [lag, strength] = bestLag(y, mid - 1200, mid + 1200, 60, 260);
        EXPECT_NEAR(16000.0 / lag, 120.0, 120.0 * 0.02) << mid;
        EXPECT_GT(strength, 0.8) << mid;
    }
    // Levels over long stretches, measured on the signals themselves: each
    // voiced half and the noise within 1 dB of the original.
    const struct {
        const char *name;
        size_t from, to;
    } stretches[] = {
        {"voiced at 2000", s.voicedA + 800, s.voicedB - 800},
        {"voiced at 6000", s.voicedB + 800, s.voicedEnd - 800},
        {"noise at 1500", s.noiseFrom + 800, s.noiseTo - 800},
    };
    for (const auto &st : stretches)
        EXPECT_NEAR(db(rmsOf(y, st.from, st.to) / rmsOf(s.x, st.from, st.to)), 0.0, 1.0) << st.name;
    // The noise stays noise: no period between 60 and 450 Hz.
    EXPECT_LT(bestLag(y, s.noiseFrom + 800, s.noiseTo - 800, 36, 260).second, 0.3);
    // Silence stays silent (below -60 dBFS) away from the stretches' edges.
    EXPECT_LT(rmsOf(y, 0, s.voicedA - 400), 32.768);
    EXPECT_LT(rmsOf(y, s.voicedEnd + 400, s.noiseFrom - 400), 32.768);

    // The resonances: over the loud half, the harmonics nearest 700 and 1200
    // Hz stand out of the harmonics between and above them as in the
    // original (within 4 dB), and the first formant's harmonic is the
    // strongest below 2 kHz.
    const size_t from = s.voicedB + 800, to = s.voicedEnd - 800;
    auto harmonic = [&](const std::vector<double> &v, int k) { return spectrumDb(v, from, to, 120.0 * k); };
    // The generator's pulses follow the tilt the analysis's pre-emphasis
    // takes away within 5 dB (sy_wave_tables.h), so 3 kHz may sit up to 6 dB
    // off; a tilt the analysis did not take away would be 12 dB off there.
    const int f1 = 6, f2 = 10, between = 8, aboveF2 = 13, high = 25;  // 720, 1200, 960, 1560, 3000 Hz
    const struct {
        int a, b;
        double tolerance;
    } pairs[] = {{f1, between, 4.0}, {f2, aboveF2, 4.0}, {f1, high, 6.0}};
    for (const auto &p : pairs) {
        const double original = harmonic(s.x, p.a) - harmonic(s.x, p.b);
        const double copied = harmonic(y, p.a) - harmonic(y, p.b);
        EXPECT_GT(original, 8.0) << p.a << " over " << p.b;
        EXPECT_NEAR(copied, original, p.tolerance) << p.a << " over " << p.b;
    }
    int strongest = 1;
    for (int k = 1; k * 120 < 2000; ++k)
        strongest = harmonic(y, k) > harmonic(y, strongest) ? k : strongest;
    EXPECT_NEAR(strongest, f1, 1);
}

// The gains calibration finds are what a frame's level needs: spoken again
// one by one at a level 10 dB down, the output follows by 10 dB, and doubling
// the volume doubles it.
TEST(CopySynthesis, OutputScalesWithTheGainAndTheDriversVolume)
{
    const Synthetic s = syntheticSignal();
    const std::vector<Frame> frames = analyse(s.x);
    CopyVoice voice;
    voice.meanPitchHz = 120;
    const Calibration c = calibrateGains(frames, voice);
    const size_t from = s.voicedB + 800, to = s.voicedEnd - 800;
    const double level = rmsOf(toDouble(c.samples), from, to);

    std::vector<int16_t> quieter = c.logGains;
    for (int16_t &g : quieter)
        g = logGainOf(gainValue(g) / std::pow(10.0, 0.5));
    EXPECT_NEAR(db(rmsOf(toDouble(copySynthesize(frames, quieter, voice)), from, to) / level), -10.0, 0.3);

    // The driver's volume 32767 against the volume routine's unit gain
    // (reference 10000: a volume of 10000 - 32768 + 10000 wraps to the
    // unsigned value 52768, gain 1): the routine's 3355 / 1024.
    CopyVoice unit = voice;
    unit.volume = static_cast<uint16_t>(-12768);
    const double unitLevel = rmsOf(toDouble(copySynthesize(frames, c.logGains, unit)), from, to);
    EXPECT_NEAR(level / unitLevel, 3355.0 / 1024.0, 0.03);
}

// A frame whose level would take its pulses near full scale is spoken
// lower, to the peak limit; the quieter frames keep their levels.
TEST(CopySynthesis, LoudFramesKeepTheHeadroomBelowFullScale)
{
    Synthetic s = syntheticSignal();
    setLevel(s.x, s.voicedB, s.voicedEnd, 12000.0);
    const std::vector<Frame> frames = analyse(s.x);
    CopyVoice voice;
    voice.meanPitchHz = 120;
    const auto largest = [](const std::vector<int16_t> &y, size_t from, size_t to) {
        int m = 0;
        for (size_t i = from; i < to; ++i)
            m = std::max(m, std::abs(static_cast<int>(y[i])));
        return m;
    };
    CalibrationOptions unlimited;
    unlimited.peakLimit = 1e9;
    const Calibration loud = calibrateGains(frames, voice, unlimited);
    ASSERT_EQ(loud.samples.size(), s.x.size());
    EXPECT_GT(largest(loud.samples, s.voicedB + 800, s.voicedEnd - 800), 26000);

    const CalibrationOptions options;
    const Calibration c = calibrateGains(frames, voice, options);
    ASSERT_EQ(c.samples.size(), s.x.size());
    EXPECT_EQ(c.clipped, 0u);
    EXPECT_LE(largest(c.samples, 0, c.samples.size()), options.peakLimit * 1.05);
    EXPECT_GE(largest(c.samples, s.voicedB + 800, s.voicedEnd - 800), options.peakLimit * 0.9);
    const std::vector<double> y = toDouble(c.samples);
    EXPECT_NEAR(db(rmsOf(y, s.voicedA + 800, s.voicedB - 800) / rmsOf(s.x, s.voicedA + 800, s.voicedB - 800)), 0.0,
                1.0);
    EXPECT_NEAR(db(rmsOf(y, s.noiseFrom + 800, s.noiseTo - 800) / rmsOf(s.x, s.noiseFrom + 800, s.noiseTo - 800)),
                0.0, 1.0);
}

TEST(CopySynthesis, FrameLevelsAndBadArguments)
{
    // One loud frame among quiet ones: weights 1, 2, 3, 2, 1 over mean
    // squares, the weights past either end left out.
    const std::vector<double> level = frameLevels({0.0, 0.0, 3.0, 0.0, 0.0, 0.0}, 2);
    const double expected[] = {std::sqrt(9.0 * 1 / 6), std::sqrt(9.0 * 2 / 8), std::sqrt(9.0 * 3 / 9),
                               std::sqrt(9.0 * 2 / 9), std::sqrt(9.0 * 1 / 8), 0.0};
    ASSERT_EQ(level.size(), 6u);
    for (size_t t = 0; t < 6; ++t)
        EXPECT_NEAR(level[t], expected[t], 1e-12) << t;
    EXPECT_TRUE(frameLevels({}).empty());
    // The default window: 1, 2, 3, 4, 3, 2, 1.
    EXPECT_NEAR(frameLevels({0.0, 0.0, 0.0, 4.0, 0.0, 0.0, 0.0})[3], std::sqrt(16.0 * 4 / 16), 1e-12);
    EXPECT_NEAR(frameLevels({0.0, 0.0, 0.0, 4.0, 0.0, 0.0, 0.0})[0], std::sqrt(16.0 * 1 / 10), 1e-12);
    // Frame RMS: 80 samples a frame, the last padded.
    const std::vector<double> rms = frameRmsOf(std::vector<int16_t>(120, 100), 2);
    EXPECT_DOUBLE_EQ(rms[0], 100.0);
    EXPECT_DOUBLE_EQ(rms[1], 100.0 / std::sqrt(2.0));

    std::vector<Frame> frames(3);
    EXPECT_TRUE(copySynthesize(frames, {0, 0}, CopyVoice{}).empty());  // one gain short
    EXPECT_TRUE(copySynthesize({}, {}, CopyVoice{}).empty());
    EXPECT_EQ(copySynthesize(frames, {0, 0, 0}, CopyVoice{}).size(), 240u);
    const Calibration none = calibrateGains({}, CopyVoice{});
    EXPECT_EQ(none.counted, 0u);
    EXPECT_TRUE(none.samples.empty());
    EXPECT_EQ(medianPitchHz(frames), 0u);
    // Log gains: the generator's gain 200 e^(x / 8192) + 1, limited.
    EXPECT_EQ(logGainOf(201.0), 0);
    EXPECT_EQ(logGainOf(200.0 * std::exp(1.0) + 1.0), 8192);
    EXPECT_EQ(logGainOf(0.5), -32767);
    EXPECT_EQ(logGainOf(1e9), 32767);
}

// ---- The generator's copy-synthesis entry against its batch path ----

int collect(void *user, uint32_t, const void *data, uint32_t length)
{
    auto *out = static_cast<std::vector<int16_t> *>(user);
    const auto *s = static_cast<const int16_t *>(data);
    out->insert(out->end(), s, s + length / 2);
    return 0;
}

int readBytes(void *host, void *dest, uint32_t offset, uint32_t length)
{
    const auto *bytes = static_cast<const std::vector<uint8_t> *>(host);
    if (static_cast<uint64_t>(offset) + length > bytes->size())
        return 0;
    std::memcpy(dest, bytes->data() + offset, length);
    return 1;
}

void putS16(std::vector<uint8_t> &out, int32_t v)
{
    out.push_back(static_cast<uint8_t>(v & 0xFF));
    out.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
}

// A back-end record of the engine's making over a heap block, its leaves
// (one pitch and one spectrum record per state, static means with slopes)
// held in memory.
struct Rig {
    std::vector<uint8_t> heap = std::vector<uint8_t>(sizeof(syBack) + 4096);
    syEnv *env = nullptr;
    syBack *back = nullptr;
    std::unique_ptr<syBackWork> work = std::make_unique<syBackWork>();  // the frames are filled here
    syOutChannel channel{};
    syBackProsody prosody{};
    std::vector<int16_t> samples;
    std::vector<uint8_t> pitch, spectrum;
    syResPack pitchPack{}, specPack{};
    syResItem pitchItem{}, specItem{};

    Rig()
    {
        syHeap_Open(&env, heap.data(), static_cast<uint32_t>(heap.size()));
        channel.env = env;
        channel.output = collect;
        channel.outUser = &samples;
        channel.outputVoice = 1;
        channel.timbre[0] = channel.timbre[1] = channel.timbre[2] = SY_TIMBRE_NEUTRAL;
        syOut_SetFormat(&channel, SY_WAVE_FORMAT);
        prosody = {1, 1024, 128, 128, 32767};
        back = syBack_Create(env, nullptr, &channel, 0, &prosody);
        back->work = work.get();
        back->model.meanPitch = 110;
        syWave_Reset(back, nullptr);
    }
    ~Rig()
    {
        back->model.pitch = back->model.spectrum = nullptr;  // the items are the rig's, not the arena's
        syBack_Release(env, back);
        syHeap_Close(env);
    }
    void addState(uint32_t slot, int32_t logPitch, int32_t pitchSlope, int32_t logGain, int32_t gainSlope, int shift)
    {
        back->work->slots[slot].state = static_cast<uint8_t>(slot % 5);
        back->work->slots[slot].pitchLeaf = static_cast<uint32_t>(pitch.size());
        for (int32_t v : {32767, logPitch, pitchSlope, 0})
            putS16(pitch, v);
        pitch.insert(pitch.end(), {4, 9, 9});
        back->work->slots[slot].specLeaf = static_cast<uint32_t>(spectrum.size());
        for (uint32_t k = 0; k < SY_WAVE_STREAMS; ++k) {
            const int32_t lsf =
                static_cast<int32_t>(32768 * k / (SY_WAVE_ORDER + 1)) + shift * static_cast<int32_t>(k % 3);
            for (int32_t v : {k == 0 ? logGain : lsf, k == 0 ? gainSlope : 0, 0})
                putS16(spectrum, v);
            spectrum.insert(spectrum.end(), {6, 9, 9});
        }
    }
    void open()
    {
        pitchPack.host = &pitch;
        pitchPack.read = readBytes;
        pitchPack.packSize = static_cast<uint32_t>(pitch.size());
        specPack.host = &spectrum;
        specPack.read = readBytes;
        specPack.packSize = static_cast<uint32_t>(spectrum.size());
        syRes_InitItem(&pitchItem, &pitchPack, 0, static_cast<uint32_t>(pitch.size()));
        syRes_InitItem(&specItem, &specPack, 0, static_cast<uint32_t>(spectrum.size()));
        back->model.pitch = &pitchItem;
        back->model.spectrum = &specItem;
        for (uint32_t s = 0; s < SY_BACK_STATES; ++s) {
            back->model.pitchTrees[s].leafEnd = static_cast<uint32_t>(pitch.size());
            back->model.specTrees[s].leafEnd = static_cast<uint32_t>(spectrum.size());
        }
    }
};

// Batches of both voicings, each generated from leaves; the values each
// batch solved (gain and frequencies, gains, periods, pitch) then set on a
// second record and spoken with the copy-synthesis entry: the same samples.
TEST(CopySynthesisEntry, SpeaksWhatTheBatchPathSolvedSampleForSample)
{
    Rig leaves, copy;
    const struct {
        bool voiced;
        uint32_t frames;
        uint32_t slots;
    } batches[] = {{true, 40, 3}, {false, 17, 2}, {true, 64, 4}, {true, 9, 1}};
    uint32_t slot = 0;
    for (const auto &b : batches)
        for (uint32_t i = 0; i < b.slots; ++i, ++slot)
            leaves.addState(slot, b.voiced ? 1500 * static_cast<int32_t>(i) - 2000 : 0, 200,
                            9000 + 700 * static_cast<int32_t>(slot), -120, 100 + 17 * static_cast<int32_t>(slot));
    leaves.open();
    slot = 0;
    uint64_t frames = 0;
    for (const auto &b : batches) {
        syWave &w = leaves.back->work->wave;
        w.voiced = b.voiced ? 1 : 0;
        for (uint32_t t = 0; t < b.frames; ++t)
            w.frames[t].slot = static_cast<uint8_t>(slot + t * b.slots / b.frames);
        w.frameCount = b.frames;
        slot += b.slots;
        syWave_Generate(leaves.env, leaves.back, 0);
        ASSERT_EQ(leaves.env->status, 1);
        ASSERT_EQ(w.frameCount, 0u);
        frames += b.frames;

        // The batch left its solved values behind in the buffer.
        syWave &c = copy.back->work->wave;
        c.voiced = w.voiced;
        std::memcpy(c.values, w.values, sizeof c.values);
        std::memcpy(c.pitchValues, w.pitchValues, sizeof c.pitchValues);
        std::memcpy(c.frames, w.frames, sizeof c.frames);
        syWave_SynthesizeSet(copy.env, copy.back, b.frames);
        EXPECT_EQ(c.frameCount, 0u);
        EXPECT_EQ(c.framesDone, frames);
        EXPECT_EQ(c.keptValid, 1);
        EXPECT_EQ(c.pitchKept, b.voiced ? 1 : 0);
        EXPECT_EQ(std::memcmp(c.kept, w.kept, sizeof c.kept), 0);
    }
    syWave_Finish(leaves.env, leaves.back);
    syWave_Finish(copy.env, copy.back);
    ASSERT_GT(leaves.samples.size(), frames * 80 - 200);
    EXPECT_EQ(copy.samples, leaves.samples);

    // A failed status word speaks nothing; counts past the buffer are cut.
    copy.env->status = 0;
    copy.samples.clear();
    syWave_SynthesizeSet(copy.env, copy.back, 10);
    EXPECT_EQ(copy.back->work->wave.framesDone, frames);
    copy.env->status = 1;
    syWave_SynthesizeSet(copy.env, copy.back, 1000);
    EXPECT_EQ(copy.back->work->wave.framesDone, frames + SY_BACK_FRAMES);
}

// ---- An espeak-ng utterance re-synthesised ----

#ifdef VOICEBUILD_ALIGN_EXE
constexpr const char *kAlignExe = VOICEBUILD_ALIGN_EXE;
#else
constexpr const char *kAlignExe = nullptr;
#endif

SyllableUnits unitsOf(const char *form)
{
    SyllableUnits s;
    const uint32_t row = sySyl_FindMandarin(form, static_cast<uint32_t>(std::strlen(form)));
    EXPECT_NE(row, SY_CN_NONE) << form;
    sySyl_DecodeMandarin(static_cast<uint16_t>((row + 1) << 4), &s.initial, &s.final_, nullptr);
    return s;
}

TEST(CopySynthesisUtterance, EspeakSentenceReachesItsLevelsAndPitch)
{
    if (kAlignExe == nullptr)
        GTEST_SKIP() << "voicebuild-align is not built (no espeak-ng)";
    namespace ct = navi::commandtest;
    ct::ScratchFolder dir("copysynth");
    const std::string wav = (dir.path() / "s.wav").string(), times = (dir.path() / "s.times").string();
    const std::vector<const char *> forms = {"qian", "fang", "wu", "bai", "mi", "you", "zhuan", "shi"};
    const ct::Output run = ct::RunShell(std::string(kAlignExe) + " cmn-latn-pinyin " +
                                            ct::Quote("qian2 fang1 wu3 bai3 mi3, you4 zhuan3 shi2") + " " +
                                            ct::Quote(wav) + " " + ct::Quote(times),
                                        dir.path());
    ASSERT_EQ(run.status, 0) << run.err;
    std::vector<SyllableUnits> syllables;
    for (const char *f : forms)
        syllables.push_back(unitsOf(f));
    CopyUtterance u;
    std::string error;
    ASSERT_TRUE(copySynthesizeUtterance(wav, times, syllables, &u, &error)) << error;
    // The levels, without the headroom (which lowers the loudest frames on
    // purpose); with it, no sample passes the limit.
    CalibrationOptions unlimited;
    unlimited.peakLimit = 1e9;
    const Calibration c = calibrateGains(u.analysed.frames, u.voice, unlimited);
    ASSERT_EQ(c.samples.size(), u.analysed.frames.size() * 80);
    const double share = static_cast<double>(c.matched) / static_cast<double>(c.counted);
    std::printf("[ info ] espeak-ng utterance at %u Hz: %zu of %zu frames above -40 dBFS within 1 dB (%.1f %%), "
                "worst %.1f dB, %zu samples clipped; with the headroom %zu within 1 dB\n",
                u.voice.meanPitchHz, c.matched, c.counted, 100.0 * share, c.worstDb, c.clipped,
                u.calibration.matched);
    EXPECT_GT(c.counted, u.analysed.frames.size() / 2);
    EXPECT_GE(share, 0.9);
    ASSERT_EQ(u.calibration.samples.size(), c.samples.size());
    EXPECT_EQ(u.calibration.clipped, 0u);
    for (int16_t v : u.calibration.samples)
        ASSERT_LE(std::abs(static_cast<int>(v)), CalibrationOptions{}.peakLimit * 1.05);

    // The copy's own analysis finds the original's pitch where the original
    // holds a steady pitch (voiced frames within 10 % of both neighbours, the
    // copy voiced there too): 90 % within 5 %. (Elsewhere the original's
    // tracker is unsure, and so is the copy's.)
    const std::vector<Frame> again = analyse(toDouble(c.samples));
    ASSERT_EQ(again.size(), u.analysed.frames.size());
    size_t steady = 0, near = 0;
    const std::vector<Frame> &f = u.analysed.frames;
    for (size_t t = 1; t + 1 < f.size(); ++t) {
        const bool voiced = f[t - 1].pitch.voiced && f[t].pitch.voiced && f[t + 1].pitch.voiced && again[t].pitch.voiced;
        if (!voiced || std::fabs(f[t - 1].pitch.hz / f[t].pitch.hz - 1.0) > 0.1 ||
            std::fabs(f[t + 1].pitch.hz / f[t].pitch.hz - 1.0) > 0.1)
            continue;
        ++steady;
        near += std::fabs(again[t].pitch.hz / f[t].pitch.hz - 1.0) <= 0.05 ? 1 : 0;
    }
    std::printf("[ info ] pitch kept in %zu of %zu steady voiced frames\n", near, steady);
    EXPECT_GT(steady, f.size() / 4);
    EXPECT_GE(static_cast<double>(near), 0.9 * static_cast<double>(steady));
}

}  // namespace
