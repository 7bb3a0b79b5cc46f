// The authored voice's collections opened by the engine's back end (a pack in
// memory with the voice sub-pack of speaker 3) and walked with the engine's
// tree walk for every Chinese unit, the pause and the tones: the leaves
// reached hold the source's durations and tone contours, line-spectral
// frequencies that rise with the generator's minimum gap, and filters whose
// response, worked back to a predictor here in double, peaks at the finals'
// first two formants.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <numbers>
#include <string>
#include <vector>

#include "speech/engine/backend/sy_back_private.h"
#include "speech/engine/data/sy_ids.h"
#include "speech/engine/data/sy_units.h"
#include "speech/engine/data/sy_wave_tables.h"
#include "speech/engine/frame/sy_heap.h"
#include "speech/engine/frame/sy_res.h"
#include "tests/speech/engine/pack_fixture.h"
#include "tests/tools/command_support.h"
#include "tools/irf/container.h"
#include "tools/voicebuild/formants.h"

namespace navi::voicebuild {
namespace {

using Bytes = std::vector<uint8_t>;
constexpr double kPi = std::numbers::pi;

// The unit and tone the fake utterance answers about.
struct Context {
    uint32_t unit = 0;
    uint32_t tone = 0;
    std::vector<uint32_t> asked;  // question ids, in order
};

int32_t ask(void *utt, syQuery *q, uint32_t question)
{
    auto *c = static_cast<Context *>(utt);
    c->asked.push_back(question);
    switch (question) {
    case 3:
        return c->unit == q->v;
    case 6:
        return syUnitSet_Contains(q->v, c->unit);
    case 10:
        return c->tone == q->v;
    default:
        ADD_FAILURE() << "question " << question << " asked";
        return 0;
    }
}

class AuthoredVoice : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        source_ = new FormantSource;
        std::string error;
        ASSERT_TRUE(parseFormantSource(commandtest::ReadAll(NAVI_FORMANTS_SOURCE), source_, &error)) << error;
        VoiceCollections voice;
        ASSERT_TRUE(buildAuthoredVoice(*source_, &voice, &error)) << error;
        irf::PackWriter sub;
        sub.add(syId_VoiceDuration, voice.duration);
        sub.add(syId_VoicePitch, voice.pitch);
        sub.add(syId_VoiceSpectrum, voice.spectrum);
        irf::PackWriter pack;
        EXPECT_TRUE(pack.addSubPack(syId_Speaker3, sub));
        bytes_ = new Bytes(pack.bytes());
    }
    static void TearDownTestSuite()
    {
        delete source_;
        delete bytes_;
    }

    void SetUp() override
    {
        file_.bytes = *bytes_;
        syHeap_Open(&env_, heap_.data(), static_cast<uint32_t>(heap_.size() * 8));
        const syResPackDesc desc = file_.desc();
        syRes_PackOpen(&pack_, &desc);
        list_ = syRes_OpenPackList(env_, &pack_, 1);
        openVoiceModel(env_, &model_, list_, &syId_Speaker3, nullptr, &prosody_);
        access_.utt = &context_;
        access_.askQuestion = &ask;
    }
    void TearDown() override
    {
        closeVoiceModel(env_, &model_);
        syRes_ClosePackList(env_, list_);
        syHeap_Close(env_);
    }

    // The record of tree reached for unit and tone: its bytes in the pack.
    const uint8_t *walk(syResItem *item, const syVoiceTree &tree, uint32_t unit, uint32_t tone = 5)
    {
        context_ = Context{unit, tone, {}};
        syQuery q;
        std::memset(&q, 0, sizeof q);
        q.utt = &context_;
        const uint32_t offset = walkVoiceTree(env_, item, &tree, &access_, &q);
        EXPECT_NE(offset, 0u) << "unit " << unit;
        EXPECT_TRUE(syEnv_Ok(env_));
        return &file_.bytes[item->start + offset];
    }

    static int32_t s16(const uint8_t *p) { return static_cast<int16_t>(p[0] | p[1] << 8); }

    static FormantSource *source_;
    static Bytes *bytes_;
    speechtest::MemoryPack file_;
    std::vector<uint64_t> heap_ = std::vector<uint64_t>(64 * 1024 / 8);
    syEnv *env_ = nullptr;
    syResPack pack_{};
    syResPackList *list_ = nullptr;
    syBackProsody prosody_{1, 1024, 128, 128, 10000};
    syVoiceModel model_{};
    syBackAccess access_{};
    Context context_;
};

FormantSource *AuthoredVoice::source_ = nullptr;
Bytes *AuthoredVoice::bytes_ = nullptr;

TEST_F(AuthoredVoice, TheEngineSelectsModelOneAtSixteenKilohertzInTheHighRegister)
{
    ASSERT_NE(model_.spectrum, nullptr);
    ASSERT_EQ(selectModel(env_, &model_, 1), 0);
    EXPECT_EQ(model_.sampleRate, 16000);
    EXPECT_EQ(model_.meanPitch, 230);
    EXPECT_EQ(model_.highRegister, 1);
    EXPECT_EQ(selectModel(env_, &model_, 2), -1);  // no model 2 in this voice
}

// Durations: the state leaf reached holds the class's five durations (100
// units a millisecond), the phone leaf their sum.
TEST_F(AuthoredVoice, DurationLeavesHoldTheClassDurations)
{
    ASSERT_EQ(selectModel(env_, &model_, 1), 0);
    const struct {
        uint32_t unit;
        std::array<int32_t, 5> ms;
    } cases[] = {
        {11, {30, 15, 5, 5, 5}},     // b: stop
        {12, {25, 15, 10, 35, 35}},  // p: aspirated stop
        {3, {25, 30, 30, 30, 25}},   // s: fricative
        {19, {12, 15, 20, 15, 13}},  // m: nasal
        {22, {35, 40, 50, 40, 35}},  // a: steady final
        {43, {40, 45, 50, 50, 45}},  // ian: a final with glide and coda
        {SY_UNIT_PAUSE, {40, 40, 40, 40, 40}},
        {SY_UNIT_EDGE, {10, 10, 10, 10, 10}},
    };
    for (const auto &c : cases) {
        const uint8_t *state = walk(model_.duration, model_.stateTree, c.unit);
        int32_t sum = 0;
        for (size_t s = 0; s < 5; ++s) {
            EXPECT_EQ(s16(state + 4 * s), c.ms[s] * 100) << "unit " << c.unit << " state " << s;
            sum += c.ms[s] * 100;
        }
        const uint8_t *phone = walk(model_.duration, model_.phoneTree, c.unit);
        EXPECT_EQ(s16(phone), sum) << "unit " << c.unit;
    }
}

// Pitch: finals and voiced initials are voiced, voiceless initials and the
// pause not; the static log pitch is the tone's semitones x 32768 ln 2 / 12.
TEST_F(AuthoredVoice, PitchLeavesFollowVoicingAndTone)
{
    ASSERT_EQ(selectModel(env_, &model_, 1), 0);
    const double perSemitone = 32768.0 * std::log(2.0) / 12.0;
    for (uint32_t unit = 1; unit <= 80; ++unit) {
        const bool voiced = unit >= 22 || unit == 19 || unit == 20 || unit == 21 || unit == 10;  // m n l r
        for (uint32_t tone = 5; tone <= 14; ++tone) {
            for (size_t s = 0; s < 5; ++s) {
                const uint8_t *rec = walk(model_.pitch, model_.pitchTrees[s], unit, tone);
                if (!voiced) {
                    EXPECT_LT(s16(rec), 0x2000) << unit;
                    continue;
                }
                EXPECT_GE(s16(rec), 0x4000) << unit;
                // Finals follow the contour; voiced initials hold its start.
                const double semitones = source_->tones[tone - 5][unit >= 22 ? s : 0];
                EXPECT_NEAR(s16(rec + 2), semitones * perSemitone, 1.0) << unit << " tone " << tone << " state " << s;
            }
        }
    }
    // Contours as authored: the second tone rises, the fourth falls.
    const uint8_t *rise0 = walk(model_.pitch, model_.pitchTrees[0], 22, 6);
    const int32_t rise0Mean = s16(rise0 + 2);
    EXPECT_GT(s16(walk(model_.pitch, model_.pitchTrees[4], 22, 6) + 2), rise0Mean + 5 * 1800);
    const int32_t fall0Mean = s16(walk(model_.pitch, model_.pitchTrees[0], 22, 8) + 2);
    EXPECT_LT(s16(walk(model_.pitch, model_.pitchTrees[4], 22, 8) + 2), fall0Mean - 9 * 1800);
    // A tone outside 5..14 takes the neutral contour; the pause is unvoiced.
    EXPECT_EQ(s16(walk(model_.pitch, model_.pitchTrees[2], 22, 2) + 2),
              s16(walk(model_.pitch, model_.pitchTrees[2], 22, 9) + 2));
    EXPECT_EQ(s16(walk(model_.pitch, model_.pitchTrees[2], SY_UNIT_PAUSE, 5)), 0);
}

// The predictor of 24 ascending line-spectral frequencies (radians), the
// first, third, ... the roots of the sum polynomial.
std::vector<double> predictorOf(const std::array<double, 24> &w)
{
    std::vector<double> p = {1.0, 1.0}, q = {1.0, -1.0};
    for (size_t i = 0; i < 24; ++i) {
        std::vector<double> &poly = i % 2 == 0 ? p : q;
        std::vector<double> next(poly.size() + 2, 0.0);
        for (size_t k = 0; k < poly.size(); ++k) {
            next[k] += poly[k];
            next[k + 1] += -2.0 * std::cos(w[i]) * poly[k];
            next[k + 2] += poly[k];
        }
        poly = next;
    }
    std::vector<double> a(25);
    for (size_t k = 0; k < 25; ++k)
        a[k] = (p[k] + q[k]) / 2.0;
    return a;
}

// Frequencies (Hz) of the local maxima of |1 / A| on a 5 Hz grid.
std::vector<double> peaksOf(const std::vector<double> &a)
{
    std::vector<double> mag;
    for (double f = 0; f <= 8000; f += 5) {
        std::complex<double> A = 0;
        for (size_t k = 0; k < a.size(); ++k)
            A += a[k] * std::polar(1.0, -2.0 * kPi * f / 16000.0 * static_cast<double>(k));
        mag.push_back(1.0 / std::abs(A));
    }
    std::vector<double> peaks;
    for (size_t i = 1; i + 1 < mag.size(); ++i)
        if (mag[i] > mag[i - 1] && mag[i] >= mag[i + 1])
            peaks.push_back(5.0 * static_cast<double>(i));
    return peaks;
}

bool peakNear(const std::vector<double> &peaks, double hz, double share)
{
    for (double p : peaks)
        if (std::fabs(p - hz) <= share * hz)
            return true;
    return false;
}

// Spectrum: every unit's five leaves rise with the minimum gap; a final's
// first, middle and last states peak within 8 % of their F1 and F2.
TEST_F(AuthoredVoice, SpectrumLeavesRiseAndPeakAtTheFormants)
{
    ASSERT_EQ(selectModel(env_, &model_, 1), 0);
    const int32_t gap = SY_WAVE_LSF_MIN_GAP;
    size_t checkedPeaks = 0;
    for (uint32_t unit : [] {
             std::vector<uint32_t> u;
             for (uint32_t k = 1; k <= 80; ++k)
                 u.push_back(k);
             u.push_back(SY_UNIT_PAUSE);
             return u;
         }()) {
        for (size_t s = 0; s < 5; ++s) {
            const uint8_t *rec = walk(model_.spectrum, model_.specTrees[s], unit);
            std::array<double, 24> w{};
            int32_t previous = 0;
            for (size_t k = 0; k < 24; ++k) {
                const int32_t v = s16(rec + 9 * (k + 1));
                EXPECT_GE(v - previous, gap) << "unit " << unit << " state " << s << " lsf " << k;
                previous = v;
                w[k] = kPi * v / 32768.0;
            }
            EXPECT_LE(previous, 32768 - gap) << "unit " << unit;
            const int32_t gain = s16(rec);
            if (unit == SY_UNIT_PAUSE) {
                EXPECT_EQ(gain, -32767);
                continue;
            }
            if (unit < 22) {
                continue;
            }
            EXPECT_GT(gain, 0) << "unit " << unit;
            const FinalTargets &f = source_->finals.at(static_cast<uint8_t>(unit));
            const size_t n = f.points.size();
            // States 0 and 4 sit on the first and last target, state 2 on
            // the middle one of three (or the only one).
            const FormantPoint *target = nullptr;
            if (s == 0)
                target = &f.points.front();
            else if (s == 4)
                target = &f.points.back();
            else if (s == 2 && n != 2)
                target = &f.points[n / 2];
            if (target == nullptr)
                continue;
            const std::vector<double> peaks = peaksOf(predictorOf(w));
            EXPECT_TRUE(peakNear(peaks, target->hz[0], 0.08)) << f.syllable << " state " << s << " F1 " << target->hz[0];
            EXPECT_TRUE(peakNear(peaks, target->hz[1], 0.08)) << f.syllable << " state " << s << " F2 " << target->hz[1];
            ++checkedPeaks;
        }
    }
    EXPECT_GT(checkedPeaks, 59u * 2);
}

// Each Chinese unit reaches a spectrum leaf of its own, asking only the unit
// sets and codes, in few questions.
TEST_F(AuthoredVoice, SpectrumTreesTellEveryUnitApartInFewQuestions)
{
    ASSERT_EQ(selectModel(env_, &model_, 1), 0);
    std::vector<const uint8_t *> seen;
    size_t deepest = 0, total = 0;
    for (uint32_t unit = 1; unit <= 80; ++unit) {
        const uint8_t *rec = walk(model_.spectrum, model_.specTrees[2], unit);
        deepest = std::max(deepest, context_.asked.size());
        total += context_.asked.size();
        for (uint32_t q : context_.asked)
            EXPECT_TRUE(q == 3 || q == 6) << q;
        for (const uint8_t *other : seen)
            EXPECT_NE(std::memcmp(other, rec, 225), 0) << "unit " << unit;
        seen.push_back(rec);
    }
    // A chain over 80 units would ask 40 questions on average and up to 80;
    // only the r-finals, which no set divides, chain (16 of them).
    EXPECT_LE(total, 80u * 10);
    EXPECT_LE(deepest, 24u);
}

}  // namespace
}  // namespace navi::voicebuild

namespace navi::voicebuild {
namespace {

// ---- Spoken through the back end and the generator ----

// An utterance behind the accessor table: unit 0 unused, unit 1 the start
// edge (244, syllable 0), then the phones, then the end edge.
struct Spoken {
    std::vector<uint32_t> codes;
    std::vector<uint32_t> syllables;
    uint32_t tone = 5;
    std::vector<uint8_t> group = std::vector<uint8_t>(64);
    std::vector<int16_t> samples;
};

Spoken &spokenOf(void *p)
{
    return *static_cast<Spoken *>(p);
}

// Speaks units (with their syllables; the edges added around them) in one
// tone through the back end and the generator at the driver's full volume.
std::vector<int16_t> speak(const std::vector<uint32_t> &units, const std::vector<uint32_t> &syllables, uint32_t tone)
{

    FormantSource src;
    std::string error;
    VoiceCollections voice;
    if (!parseFormantSource(commandtest::ReadAll(NAVI_FORMANTS_SOURCE), &src, &error) ||
        !buildAuthoredVoice(src, &voice, &error)) {
        ADD_FAILURE() << error;
        return {};
    }
    irf::PackWriter sub;
    sub.add(syId_VoiceDuration, voice.duration);
    sub.add(syId_VoicePitch, voice.pitch);
    sub.add(syId_VoiceSpectrum, voice.spectrum);
    irf::PackWriter packWriter;
    EXPECT_TRUE(packWriter.addSubPack(syId_Speaker3, sub));

    speechtest::MemoryPack file(packWriter.bytes());
    std::vector<uint64_t> heap(256 * 1024 / 8);
    syEnv *env = nullptr;
    syHeap_Open(&env, heap.data(), static_cast<uint32_t>(heap.size() * 8));
    const syResPackDesc desc = file.desc();
    syResPack pack{};
    syRes_PackOpen(&pack, &desc);
    syResPackList *list = syRes_OpenPackList(env, &pack, 1);
    Spoken spoken;
    spoken.codes = {0, 244};
    spoken.syllables = {0, 0};
    spoken.codes.insert(spoken.codes.end(), units.begin(), units.end());
    spoken.syllables.insert(spoken.syllables.end(), syllables.begin(), syllables.end());
    spoken.codes.push_back(244);
    spoken.syllables.push_back(syllables.empty() ? 1 : syllables.back() + 1);
    spoken.tone = tone;
    int32_t runState = 1;
    syOutChannel channel{};
    channel.env = env;
    channel.outUser = &spoken;
    channel.output = [](void *user, uint32_t, const void *data, uint32_t length) -> int {
        const auto *s = static_cast<const int16_t *>(data);
        if (s != nullptr)
            spokenOf(user).samples.insert(spokenOf(user).samples.end(), s, s + length / 2);
        return 0;
    };
    channel.runState = &runState;
    channel.outputVoice = 1;
    channel.speedFactor = 1024;
    channel.timbre[0] = channel.timbre[1] = channel.timbre[2] = 128;
    // The driver's full volume: the volume routine scales by 3.28.
    const syBackProsody prosody{1, 1024, 128, 128, 32767};
    syBack *back = syBack_Create(env, list, &channel, 3, &prosody);
    EXPECT_NE(back, nullptr);

    syBackAccess a{};
    a.utt = &spoken;
    a.style = 1;
    a.textStart = 1;
    a.textEnd = 1;
    a.firstUnit = [](void *) -> uint32_t { return 1; };
    a.endUnit = [](void *p) -> uint32_t { return static_cast<uint32_t>(spokenOf(p).codes.size() - 1); };
    a.unitSyllable = [](void *p, uint32_t unit) -> uint32_t {
        return unit < spokenOf(p).syllables.size() ? spokenOf(p).syllables[unit] : SY_BACK_NO_SYLLABLE;
    };
    a.syllableModel = [](void *, uint32_t) -> uint32_t { return 1; };
    a.unitCode = [](void *p, uint32_t unit) -> uint32_t {
        return unit < spokenOf(p).codes.size() ? spokenOf(p).codes[unit] : 244u;
    };
    a.askQuestion = [](void *p, syQuery *q, uint32_t id) -> int32_t {
        const Spoken &s = spokenOf(p);
        const uint32_t unit = q->phone < s.codes.size() ? s.codes[q->phone] : 244u;
        switch (id) {
        case 3:
            return unit == q->v;
        case 6:
            return syUnitSet_Contains(q->v, unit);
        case 10:
            return s.tone == q->v;
        default:
            return 0;
        }
    };
    a.isolateSpan = [](void *, uint32_t, uint32_t) {};
    a.restoreSpan = [](void *, uint32_t, uint32_t) {};
    a.syllableText = [](void *p, uint32_t syl) -> const uint8_t * { return &spokenOf(p).group[syl % 64]; };
    if (back != nullptr)
        syBack_Speak(env, back, &a);
    EXPECT_EQ(env->status, 1);
    env->status = 1;
    if (back != nullptr)
        syBack_Release(env, back);
    syRes_ClosePackList(env, list);
    syHeap_Close(env);

    return spoken.samples;
}

// The loudest 20 ms of x (its first sample) and its level, dBFS.
size_t loudestWindow(const std::vector<int16_t> &x, double *db)
{
    size_t loudest = 0;
    double best = 0;
    for (size_t at = 0; at + 320 <= x.size(); at += 80) {
        double e = 0;
        for (size_t i = at; i < at + 320; ++i)
            e += static_cast<double>(x[i]) * x[i];
        if (e > best) {
            best = e;
            loudest = at;
        }
    }
    *db = 20.0 * std::log10(std::sqrt(best / 320.0) / 32768.0 + 1e-12);
    return loudest;
}

// Peaks of the envelope of a 25 ms fit around sample centre: order 16 on
// the pre-emphasised samples under a Hann window (a higher order follows the
// harmonics of a 290 Hz voice rather than its formants).
std::vector<double> envelopePeaks(const std::vector<int16_t> &x, size_t centre)
{
    constexpr int kOrder = 16;
    std::vector<double> w;
    const size_t first = centre >= 200 ? centre - 200 : 0;
    const size_t end = std::min(x.size(), centre + 200);
    for (size_t i = first; i < end; ++i) {
        const double pre = x[i] - (i > 0 ? 0.94 * x[i - 1] : 0.0);
        const double hann = 0.5 - 0.5 * std::cos(2.0 * kPi * static_cast<double>(i - first + 1) /
                                                  static_cast<double>(end - first + 1));
        w.push_back(pre * hann);
    }
    std::vector<double> r(kOrder + 1, 0.0);
    for (int k = 0; k <= kOrder; ++k)
        for (size_t i = static_cast<size_t>(k); i < w.size(); ++i)
            r[static_cast<size_t>(k)] += w[i] * w[i - static_cast<size_t>(k)];
    std::vector<double> a(kOrder + 1, 0.0);
    double error = 0;
    levinson(r.data(), kOrder, a.data(), &error);
    return peaksOf(a);
}

TEST(AuthoredVoiceSpoken, MaSaIsVoicedAtTheAuthoredPitchAndLevelWithoutClipping)
{
    const std::vector<int16_t> x = speak({19, 22, 3, 22}, {1, 1, 2, 2}, 5);
    // m 75 ms, a 200, s 140, a 200 (the edges' silence mostly dropped).
    ASSERT_GT(x.size(), 16u * 500);
    EXPECT_LT(x.size(), 16u * 700);
    int peak = 0;
    for (int16_t v : x)
        peak = std::max(peak, std::abs(static_cast<int>(v)));
    EXPECT_LT(peak, 32760);
    // The loudest 20 ms: a vowel at the authored level, -18 dB at the
    // driver's full volume.
    double db = 0;
    const size_t loudest = loudestWindow(x, &db);
    EXPECT_NEAR(db, -18.0, 3.0);
    // Its pitch: the first tone, 4 semitones above 230 Hz (290 Hz), by
    // autocorrelation over 40 ms around it.
    const size_t from = loudest >= 160 ? loudest - 160 : 0;
    const size_t n = std::min<size_t>(640, x.size() - from);
    int bestLag = 0;
    double bestR = -1;
    for (int lag = 16000 / 450; lag <= 16000 / 120; ++lag) {
        double r = 0, e0 = 0, e1 = 0;
        for (size_t i = from; i + static_cast<size_t>(lag) < from + n; ++i) {
            r += static_cast<double>(x[i]) * x[i + static_cast<size_t>(lag)];
            e0 += static_cast<double>(x[i]) * x[i];
            e1 += static_cast<double>(x[i + static_cast<size_t>(lag)]) * x[i + static_cast<size_t>(lag)];
        }
        const double norm = r / std::sqrt(e0 * e1 + 1e-9);
        if (norm > bestR) {
            bestR = norm;
            bestLag = lag;
        }
    }
    EXPECT_GT(bestR, 0.5);
    EXPECT_NEAR(16000.0 / bestLag, 230.0 * std::pow(2.0, 4.0 / 12.0), 0.06 * 290.0);
    // Its spectrum: the envelope of a 25 ms order-24 fit of the output peaks
    // at the first two formants of "a" (1000 and 1500 Hz), F1 within 15 %
    // and F2 within 10 %.
    const std::vector<double> peaks = envelopePeaks(x, loudest + 160);
    EXPECT_TRUE(peakNear(peaks, 1000, 0.15)) << ::testing::PrintToString(peaks);
    EXPECT_TRUE(peakNear(peaks, 1500, 0.10)) << ::testing::PrintToString(peaks);
}


// Each steady final spoken alone keeps its first two formants through the
// generator (its smoothing, the pulses): F1 within 15 %, F2 within 10 %; and
// its level, at the first tone's 290 Hz, within 3 dB of the authored one.
TEST(AuthoredVoiceSpoken, SteadyFinalsKeepTheirFormants)
{
    FormantSource src;
    std::string error;
    ASSERT_TRUE(parseFormantSource(commandtest::ReadAll(NAVI_FORMANTS_SOURCE), &src, &error)) << error;
    size_t checked = 0;
    for (const auto &[code, f] : src.finals) {
        if (f.points.size() != 1 || f.points[0].bandwidth[0] > 100)  // moving finals; syllabic nasals
            continue;
        const std::vector<int16_t> x = speak({code}, {1}, 5);
        double db = 0;
        const size_t loudest = loudestWindow(x, &db);
        const std::vector<double> peaks = envelopePeaks(x, loudest + 160);
        EXPECT_TRUE(peakNear(peaks, f.points[0].hz[0], 0.15)) << f.syllable << ": " << ::testing::PrintToString(peaks);
        EXPECT_TRUE(peakNear(peaks, f.points[0].hz[1], 0.10)) << f.syllable << ": " << ::testing::PrintToString(peaks);
        EXPECT_NEAR(db, -18.0, 3.0) << f.syllable;
        ++checked;
    }
    EXPECT_EQ(checked, 7u);  // a i u v, both apical vowels, e-circumflex
}

}  // namespace
}  // namespace navi::voicebuild
