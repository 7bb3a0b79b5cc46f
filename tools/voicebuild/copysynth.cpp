/*
 * Turns analysed frames back into samples with the engine's waveform generator and searches for
 * the log gains that bring the output to the analysed level. copySynthesizeUtterance analyses a
 * recording, takes its median pitch and passes the frames to calibrateGains, which runs
 * copySynthesize once per pass and compares levels. Each run builds its own Generator, so no
 * generator state carries over between passes. A Generator has a fixed order of use: construct,
 * check ok(), speak the runs in time order, finish once. Failure travels upwards as a sample
 * vector of the wrong size, which copySynthesizeUtterance turns into a message.
 */
#include "tools/voicebuild/copysynth.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "speech/engine/backend/sy_back_private.h"
#include "speech/engine/backend/sy_out.h"
#include "speech/engine/backend/sy_wave.h"
#include "speech/engine/frame/sy_heap.h"
#include "tools/voicebuild/leaves.h"

namespace navi::voicebuild {

namespace {

// length counts bytes, so it is halved: a block of 320 bytes appends 160 samples.
int collect(void *user, uint32_t code, const void *data, uint32_t length)
{
    (void)code;
    auto *out = static_cast<std::vector<int16_t> *>(user);
    const auto *s = static_cast<const int16_t *>(data);
    out->insert(out->end(), s, s + length / 2);
    return 0;
}

// A back-end record of the engine's own making, with no voice, whose output
// channel collects the samples.
class Generator {
public:
    // The arena is laid inside heap_, sized for one syBack record plus 4096 bytes, so heap_ must
    // not be resized afterwards. An early return leaves back_ null, which ok() reports.
    explicit Generator(const CopyVoice &voice) : heap_(sizeof(syBack) + 4096u)
    {
        syHeap_Open(&env_, heap_.data(), static_cast<uint32_t>(heap_.size()));
        if (env_ == nullptr)
            return;
        channel_.env = env_;
        channel_.output = collect;
        channel_.outUser = &samples_;
        channel_.outputVoice = 1;
        channel_.timbre[0] = channel_.timbre[1] = channel_.timbre[2] = SY_TIMBRE_NEUTRAL;
        syOut_SetFormat(&channel_, SY_WAVE_FORMAT);
        prosody_.running = 1;
        prosody_.speed = SY_BACK_SPEED_NORMAL;
        prosody_.pitch = SY_BACK_PITCH_NORMAL;
        prosody_.timbre = SY_TIMBRE_NEUTRAL;
        prosody_.volume = voice.volume;
        back_ = syBack_Create(env_, nullptr, &channel_, 0, &prosody_);
        if (back_ == nullptr)
            return;
        back_->work = work_.get();  // its frames are filled here, not by a pass
        // Limited before the narrowing cast: 70000 becomes 65535 instead of wrapping to 4464. The
        // register is chosen from the same limited value.
        const uint32_t mean = std::min<uint32_t>(voice.meanPitchHz, 65535u);
        back_->model.meanPitch = static_cast<uint16_t>(mean);
        back_->model.highRegister = highRegisterOf(mean);
        syWave_Reset(back_, nullptr);
    }
    ~Generator()
    {
        // The record is released first, because that call still needs the open env_; heap_ itself
        // goes only after this body, as a member.
        if (back_ != nullptr)
            syBack_Release(env_, back_);
        if (env_ != nullptr)
            syHeap_Close(env_);
    }
    // A copy's channel would still point at the first object's samples_, and both destructors
    // would release the same record and arena.
    Generator(const Generator &) = delete;
    Generator &operator=(const Generator &) = delete;

    bool ok() const { return back_ != nullptr && syEnv_Ok(env_); }

    // Frames [first, first + count) of one voicing, count <= SY_BACK_FRAMES.
    void speak(const std::vector<Frame> &frames, const std::vector<int16_t> &logGains, size_t first, uint32_t count,
               bool voiced)
    {
        syWave &w = back_->work->wave;
        w.voiced = voiced ? 1 : 0;
        // Keeps a mean pitch of 0 from becoming the origin of a logarithm.
        const double base = back_->model.meanPitch > 0 ? back_->model.meanPitch : 1.0;
        for (uint32_t t = 0; t < count; ++t) {
            const Frame &f = frames[first + t];
            // Element 0 of a frame's values is the log gain; the line-spectral frequencies follow
            // from element 1, hence k + 1 below.
            w.values[t][0] = logGains[first + t];
            for (uint32_t k = 0; k < SY_WAVE_ORDER; ++k)
                w.values[t][k + 1] = static_cast<int16_t>(std::clamp<int32_t>(f.lsf[k], 0, 32767));
            w.frames[t].slot = 0;
            w.frames[t].gain = syWave_Gain(w.values[t][0]);
            if (voiced) {
                // The pitch is rounded and limited first and the period is then computed from the
                // stored 16-bit value, so the two agree.
                const double x = std::round(logPitchUnits(f.pitch.hz, base));
                w.pitchValues[t] = static_cast<int16_t>(std::clamp(x, -32767.0, 32767.0));
                w.frames[t].period = syWave_Period(w.pitchValues[t], back_->model.meanPitch, prosody_.pitch);
            } else {
                w.pitchValues[t] = 0;
                w.frames[t].period = static_cast<int32_t>(SY_WAVE_UNVOICED_PERIOD);
            }
        }
        syWave_SynthesizeSet(env_, back_, count);
    }

    std::vector<int16_t> finish(size_t frames)
    {
        // The generator must deliver its last samples before the length is fixed: 10 frames then
        // give exactly 800 samples. samples_ is moved out, so this can be called only once.
        syWave_Finish(env_, back_);
        samples_.resize(frames * kFrameSamples, 0);
        return std::move(samples_);
    }

private:
    std::vector<uint8_t> heap_;
    syEnv *env_ = nullptr;
    syBack *back_ = nullptr;
    std::unique_ptr<syBackWork> work_ = std::make_unique<syBackWork>();
    syOutChannel channel_{};
    syBackProsody prosody_{};
    std::vector<int16_t> samples_;
};

// A frame marked voiced but with a pitch of 0 counts as unvoiced, which keeps zero out of the log
// pitch and the median.
bool isVoiced(const Frame &f) { return f.pitch.voiced && f.pitch.hz > 0.0; }

double dbOf(double ratio) { return 20.0 * std::log10(ratio); }

// Each value's weighted mean over t-reach..t+reach, weights reach + 1 - |k|
// (those past either end left out); of the squares, as an RMS, when rms.
std::vector<double> triangle(const std::vector<double> &v, int reach, bool rms)
{
    // Dividing by the weights actually used keeps the ends from being pulled towards zero: with
    // reach 3 an inner value divides by 16, the first of a long signal by 4 + 3 + 2 + 1 = 10. The
    // centre always counts, so the divisor is never 0.
    const int n = static_cast<int>(v.size());
    reach = std::max(reach, 0);
    std::vector<double> out(v.size(), 0.0);
    for (int t = 0; t < n; ++t) {
        double sum = 0.0, weight = 0.0;
        for (int k = -reach; k <= reach; ++k) {
            if (t + k < 0 || t + k >= n)
                continue;
            const double w = reach + 1 - std::abs(k);
            const double x = v[static_cast<size_t>(t + k)];
            sum += w * (rms ? x * x : x);
            weight += w;
        }
        out[static_cast<size_t>(t)] = rms ? std::sqrt(sum / weight) : sum / weight;
    }
    return out;
}

}  // namespace

// The limit is applied to the double before the cast, so an infinite or oversized result ends at a
// bound instead of in an undefined conversion.
int16_t logGainOf(double gain)
{
    return static_cast<int16_t>(std::clamp(std::round(gainUnits(gain)), -32767.0, 32767.0));
}

std::vector<int16_t> copySynthesize(const std::vector<Frame> &frames, const std::vector<int16_t> &logGains,
                                    const CopyVoice &voice)
{
    if (logGains.size() != frames.size())
        return {};
    Generator g(voice);
    if (!g.ok())
        return {};
    // speak takes one voicing per call, so a run ends at a voicing change or at 64 frames: 150
    // voiced frames followed by 10 unvoiced go out as 64, 64, 22 and 10. n starts at 1, so each
    // turn advances.
    for (size_t t = 0; t < frames.size();) {
        const bool voiced = isVoiced(frames[t]);
        uint32_t n = 1;
        while (t + n < frames.size() && n < SY_BACK_FRAMES && isVoiced(frames[t + n]) == voiced)
            ++n;
        g.speak(frames, logGains, t, n, voiced);
        t += n;
    }
    return g.finish(frames.size());
}

// Samples past the end count as zero while the divisor stays a whole frame: 40 samples of 100 in
// an 80-sample frame give about 70.7.
std::vector<double> frameRmsOf(const std::vector<int16_t> &samples, size_t frames)
{
    std::vector<double> rms(frames, 0.0);
    for (size_t t = 0; t < frames; ++t) {
        double power = 0.0;
        for (size_t i = t * kFrameSamples; i < (t + 1) * kFrameSamples && i < samples.size(); ++i)
            power += static_cast<double>(samples[i]) * samples[i];
        rms[t] = std::sqrt(power / kFrameSamples);
    }
    return rms;
}

// Powers are averaged, not amplitudes: a lone frame of 100 among silent ones has, at reach 3, the
// level sqrt(10000 x 4 / 16) = 50.
std::vector<double> frameLevels(const std::vector<double> &frameRms, int reach)
{
    return triangle(frameRms, reach, true);
}

Calibration calibrateGains(const std::vector<Frame> &frames, const CopyVoice &voice,
                           const CalibrationOptions &options)
{
    Calibration c;
    const size_t n = frames.size();
    std::vector<double> analysedRms(n);
    for (size_t t = 0; t < n; ++t)
        analysedRms[t] = frames[t].rms;
    const std::vector<double> target = frameLevels(analysedRms, options.levelReach);
    // A level of a hundredth of a sample's step stands for silence: the ratio
    // stays finite, and such frames end at the lowest gain.
    constexpr double kQuiet = 0.01;

    c.logGains.assign(n, logGainOf(options.referenceGain));
    // The last pass only measures, so 6 corrections take 7 syntheses, and the gains returned are
    // the ones that produced the returned samples.
    for (int pass = 0;; ++pass) {
        c.samples = copySynthesize(frames, c.logGains, voice);
        const std::vector<double> level = frameLevels(frameRmsOf(c.samples, n), options.levelReach);
        // A failed synthesis also leaves here, before the peak search below indexes c.samples
        // without a bounds check. The caller recognises it by the sample count.
        if (pass >= options.passes || c.samples.size() != n * kFrameSamples) {
            // At -40 dBFS the floor is 32768 x 0.01, about 328.
            const double floor = kFullScale * std::pow(10.0, options.floorDbfs / 20.0);
            for (size_t t = 0; t < n; ++t) {
                if (!(target[t] > floor))
                    continue;
                ++c.counted;
                // An output level of 900 against a target of 1000 is an error of about 0.92 dB, a
                // match at the default tolerance.
                const double error = std::fabs(dbOf(std::max(level[t], kQuiet) / target[t]));
                c.worstDb = std::max(c.worstDb, error);
                c.matched += error <= options.toleranceDb ? 1 : 0;
            }
            for (int16_t s : c.samples)
                c.clipped += (s >= 32767 || s <= -32767) ? 1 : 0;
            return c;
        }
        // The steps, log(analysed / output level), smoothed with the same
        // triangle: the gains change smoothly from pass to pass, and a frame
        // no period's gain depends on (a low voice's periods span more than
        // a frame) moves with its neighbours instead of drifting alone.
        std::vector<double> ratio(n), peak(n, 0.0);
        for (size_t t = 0; t < n; ++t) {
            // Natural logarithm, matching the exp below: target 1000 against level 500 gives 0.69,
            // a doubling. When both lie under kQuiet the ratio is 0 and asks for no change.
            ratio[t] = std::log(std::max(target[t], kQuiet) / std::max(level[t], kQuiet));
            for (size_t i = t * kFrameSamples; i < (t + 1) * kFrameSamples; ++i)
                peak[t] = std::max(peak[t], std::fabs(static_cast<double>(c.samples[i])));
        }
        std::vector<double> step = triangle(ratio, options.levelReach, false);
        // The headroom: a period's pulse lies in one frame but the frames
        // around shape it, so a frame may rise no further than the largest
        // sample of the frames within the level's reach allows.
        const size_t reach = static_cast<size_t>(std::max(0, options.levelReach));
        // The limit comes after the smoothing, so averaging with neighbours cannot lift a step
        // above it again. With a largest sample of 30000 nearby, the step is at most log(20675 /
        // 30000) = -0.37, which lowers the gain to about 0.69 of its value even where the level
        // asks for more. The start of k is written so that t - reach cannot wrap below zero.
        for (size_t t = 0; t < n; ++t) {
            double around = 0.0;
            for (size_t k = t > reach ? t - reach : 0; k <= t + reach && k < n; ++k)
                around = std::max(around, peak[k]);
            if (around > 0.0)
                step[t] = std::min(step[t], std::log(options.peakLimit / around));
        }
        for (size_t t = 0; t < n; ++t) {
            // The generator's gain of the log gain actually spoken, scaled.
            c.logGains[t] = logGainOf(gainValue(c.logGains[t]) * std::exp(step[t]));
        }
    }
}

// Only the middle element is put in place, not the whole list sorted. An even count takes the
// upper of the two middle values: 90, 100, 110 and 120 give 110.
uint32_t medianPitchHz(const std::vector<Frame> &frames)
{
    std::vector<double> f0;
    for (const Frame &f : frames)
        if (isVoiced(f))
            f0.push_back(f.pitch.hz);
    if (f0.empty())
        return 0;
    std::nth_element(f0.begin(), f0.begin() + static_cast<std::ptrdiff_t>(f0.size() / 2), f0.end());
    return static_cast<uint32_t>(std::lround(f0[f0.size() / 2]));
}

bool copySynthesizeUtterance(const std::string &wavPath, const std::string &timesPath,
                             const std::vector<SyllableUnits> &syllables, CopyUtterance *out, std::string *error,
                             const AnalysisOptions &analysis)
{
    *out = CopyUtterance{};
    if (!analyseMandarin(wavPath, timesPath, syllables, analysis, &out->analysed, error))
        return false;
    // Without a voiced frame there is no origin for the log pitch, so this stops before
    // calibration; out->analysed stays filled.
    const uint32_t mean = medianPitchHz(out->analysed.frames);
    if (mean == 0) {
        *error = wavPath + ": no voiced frame";
        return false;
    }
    out->voice.meanPitchHz = mean;
    out->calibration = calibrateGains(out->analysed.frames, out->voice);
    // calibrateGains returns no error, so the sample count is the test. At least one voiced frame
    // exists here, so an empty result cannot pass as complete.
    if (out->calibration.samples.size() != out->analysed.frames.size() * kFrameSamples) {
        *error = "the generator could not be set up";
        return false;
    }
    return true;
}

}  // namespace navi::voicebuild
