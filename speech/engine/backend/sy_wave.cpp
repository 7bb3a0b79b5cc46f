// The waveform generator: trajectories, pitch marks, excitation, the
// all-pole filter and the output blocks.
#include "speech/engine/backend/sy_wave.h"

#include <cstring>

#include "speech/engine/backend/sy_back_private.h"
#include "speech/engine/data/sy_wave_tables.h"
#include "speech/engine/frame/sy_fix.h"
#include "speech/engine/frame/sy_scale.h"

namespace {

// Periods and mark positions are counted in this unit. A 5 ms frame is 80 samples at 16 kHz, so
// one unit is 80 / 4096 sample, or 1280 in the 16.16 sample positions used for output.
constexpr int32_t kFrame = static_cast<int32_t>(SY_WAVE_FRAME_FRACTION);  // 1/4096 frame a frame
// Weight of the value carried over from the previous batch; it is set large so that the new
// trajectory starts close to where the old one ended.
constexpr int32_t kKeptWeight = 32767;
constexpr int32_t kNoiseSpan = 128;
constexpr int64_t kLimit54 = static_cast<int64_t>(1) << 54;
constexpr int64_t kLimitC = static_cast<int64_t>(1) << 36;  // solver values, Q16: +-2^20 units

int64_t clamp64(int64_t v, int64_t lo, int64_t hi)
{
    return v < lo ? lo : (v > hi ? hi : v);
}

int32_t clamp32(int64_t v)
{
    return static_cast<int32_t>(clamp64(v, INT32_MIN, INT32_MAX));
}

int16_t sat16(int64_t v)
{
    return static_cast<int16_t>(clamp64(v, -32768, 32767));
}

// (v x m) >> 24 for |v| < 2^55 and a 32-bit m, without overflow.
int64_t mulQ24(int64_t v, int32_t m)
{
    // The split keeps both products in 64 bits: |hi x m| is at most 2^61 and lo x m stays below
    // 2^55. As hi is floored and lo is not negative, the sum is the exact floor: v = -1 with m =
    // 2^24 gives -2^24 + (2^24 - 1) = -1.
    v = clamp64(v, -kLimit54, kLimit54);
    const int64_t hi = v >> 24;  // floor
    const int64_t lo = v & 0xFFFFFF;
    return hi * m + ((lo * m) >> 24);
}

// (v x r) >> shift for |v| < 2^54, 0 <= r <= 2^31, saturated to +-2^61.
int64_t mulShift(int64_t v, int64_t r, int32_t shift)
{
    v = clamp64(v, -kLimit54, kLimit54);
    const int64_t hi = (v >> 24) * r;  // |hi| < 2^61
    const int64_t lo = (v & 0xFFFFFF) * r;
    if (shift >= 24)
        return (hi >> (shift - 24)) + (lo >> shift);
    const int32_t up = 24 - shift;
    // For shifts below 24 the high part moves left, so it is limited beforehand to what still fits
    // in 2^61 after the move.
    const int64_t bound = (static_cast<int64_t>(1) << 61) >> up;
    return clamp64(hi, -bound, bound) * (static_cast<int64_t>(1) << up) + (lo >> shift);
}

// 1 / d for d > 0 as r x 2^-(61 - k): r in Q30 of 1 / x, x = (d << k) / 2^31
// in [0.5, 1). The seed comes from the reciprocal table (16-bit mantissa,
// interpolated), one Newton step refines it.
int64_t reciprocal(int32_t d, int32_t *k)
{
    // d must be positive: a zero would never reach bit 30 and the loop would not end. The solver
    // ensures this by clamping its pivots to at least 1. The count runs from 0 (d >= 2^30) to 30
    // (d = 1).
    int32_t shift = 0;
    uint32_t n = static_cast<uint32_t>(d);
    while (n < 0x40000000u) {
        n <<= 1;
        ++shift;
    }
    *k = shift;
    // n >> 22 lies in 256..511, so the index is 0..255 and the table needs an entry 256 for the
    // interpolation. The next 8 bits of n are the position between the two entries.
    const uint32_t index = (n >> 22) - 256u;    // 0..255
    const uint32_t fraction = (n >> 14) & 0xFFu;
    const int64_t a = syWave_Reciprocals[index];
    const int64_t b = syWave_Reciprocals[index + 1];
    int64_t r = (a - (((a - b) * fraction) >> 8)) << 16;  // Q30
    // The Newton step is r x (2 - x r), with 2 written as 2^31 in Q30. For d = 2^30, x is 0.5 and
    // the ideal r is 2^31; with k = 0 that is 2^31 x 2^-61 = 1 / d.
    const int64_t xr = (static_cast<int64_t>(n) * r) >> 31;  // Q30, about 1
    r = (r * ((static_cast<int64_t>(1) << 31) - xr)) >> 30;
    return r;
}

// u / d in Q24: of the 61 - k bits of the reciprocal's scale, 24 stay in the result, hence the
// shift 37 - k. For d = 1, k is 30 and r about 2^31, so u x 2^31 >> 7 = u x 2^24. Quotients of
// magnitude 128 or more saturate.
int32_t divQ24(int64_t u, int32_t d)
{
    int32_t k = 0;
    const int64_t r = reciprocal(d, &k);
    return clamp32(mulShift(u, r, 37 - k));
}

int32_t readS16(const uint8_t *p)
{
    return static_cast<int16_t>(static_cast<uint16_t>(p[0] | (p[1] << 8)));
}

// One stream's record of a state: three means and three precision codes.
struct StreamRecord {
    // Index 0 is the value itself, 1 its slope over the two neighbouring frames and 2 its
    // curvature; the solver shows the scale of the last two. The codes index a weight table after
    // the batch minimum is subtracted.
    int16_t mean[3];
    uint8_t code[3];
};

void parseRecord(const uint8_t *p, StreamRecord *r)
{
    for (int i = 0; i < 3; ++i) {
        r->mean[i] = static_cast<int16_t>(readS16(p + SY_VOICE_STREAM_MEANS + 2 * i));
        r->code[i] = p[SY_VOICE_STREAM_CODES + i];
    }
}

bool readAt(syEnv *env, syResItem *item, uint32_t offset, uint8_t *dest, uint32_t n)
{
    if (item == nullptr) {
        syEnv_Fail(env);
        return false;
    }
    return syRes_SeekFor(env, item, offset, n) != 0 && syRes_ReadBytes(env, item, dest, n) != 0;
}

// The leaf record of a slot inside its state's leaf table: n bytes at the
// slot's offset plus skip.
bool readLeaf(syEnv *env, syResItem *item, const syVoiceTree *tree, uint32_t offset, uint32_t skip, uint8_t *dest,
              uint32_t n)
{
    // The sum is taken in 64 bits so that a large offset from the pack cannot wrap around and pass
    // the range check; leafEnd is exclusive.
    const uint64_t at = static_cast<uint64_t>(offset) + skip;
    if (offset < tree->leafStart || at + n > tree->leafEnd) {
        syEnv_Fail(env);
        return false;
    }
    return readAt(env, item, static_cast<uint32_t>(at), dest, n);
}

bool readPitchRecord(syEnv *env, syBack *back, uint32_t slotIndex, int32_t *voicing, StreamRecord *r)
{
    const syStateSlot &slot = back->work->slots[slotIndex % SY_BACK_SLOTS];
    // The state selects the tree on the next lines, so it is checked before it is used as an
    // index.
    if (slot.state >= SY_BACK_STATES) {
        syEnv_Fail(env);
        return false;
    }
    uint8_t bytes[SY_WAVE_PITCH_LEAF];
    if (!readLeaf(env, back->model.pitch, &back->model.pitchTrees[slot.state], slot.pitchLeaf, 0, bytes,
                  SY_WAVE_PITCH_LEAF))
        return false;
    *voicing = readS16(bytes + SY_VOICE_PITCH_VOICING);
    parseRecord(bytes + SY_VOICE_PITCH_STREAM, r);
    return true;
}

// The spectrum record of stream s for a slot, through the batch's cache when
// it is in use.
bool readSpecRecord(syEnv *env, syBack *back, uint32_t slotIndex, uint32_t stream, bool useCache, uint32_t firstSlot,
                    StreamRecord *r)
{
    syWave &w = back->work->wave;
    const syStateSlot &slot = back->work->slots[slotIndex % SY_BACK_SLOTS];
    if (slot.state >= SY_BACK_STATES) {
        syEnv_Fail(env);
        return false;
    }
    const syVoiceTree *tree = &back->model.specTrees[slot.state];
    const uint32_t line = (slotIndex + SY_BACK_SLOTS - firstSlot) % SY_BACK_SLOTS;
    if (useCache && line < SY_WAVE_CACHE_STATES) {
        if (w.cacheSlot[line] != slotIndex) {
            // The record of all streams is fetched in one go, as syWave_Generate comes back for
            // the same states once per stream. cacheSlot is set after the read succeeds, so a
            // failed read leaves no line marked as filled.
            if (!readLeaf(env, back->model.spectrum, tree, slot.specLeaf, 0, w.cache[line],
                          SY_WAVE_STREAMS * SY_WAVE_STREAM_RECORD))
                return false;
            w.cacheSlot[line] = static_cast<uint8_t>(slotIndex);
            ++w.cacheCount;
        }
        parseRecord(w.cache[line] + stream * SY_WAVE_STREAM_RECORD, r);
        return true;
    }
    uint8_t bytes[SY_WAVE_STREAM_RECORD];
    if (!readLeaf(env, back->model.spectrum, tree, slot.specLeaf, stream * SY_WAVE_STREAM_RECORD, bytes,
                  SY_WAVE_STREAM_RECORD))
        return false;
    parseRecord(bytes, r);
    return true;
}

// Fills the solver's frame records from per-frame records: weights from the
// codes relative to the batch minimum.
void setWeights(syWave &w, uint32_t first, const StreamRecord *records, uint32_t count)
{
    // The lowest code of the batch maps to table entry 0: codes 40 and 43 become indices 0 and 3.
    // Scaling all weights alike would not move the solution, so the differences are what count.
    // The carried-over row 0 is not part of the minimum.
    uint32_t qmin = 255;
    for (uint32_t t = 0; t < count; ++t)
        for (int i = 0; i < 3; ++i)
            qmin = records[t].code[i] < qmin ? records[t].code[i] : qmin;
    for (uint32_t t = 0; t < count; ++t)
        for (int i = 0; i < 3; ++i) {
            w.means[first + t][i] = records[t].mean[i];
            w.weights[first + t][i] = syWave_Weights[records[t].code[i] - qmin];
        }
}

const syBackProsody *prosodyOf(const syBack *back)
{
    return back->model.prosody;
}

// ---- Output ----

// Emits the samples before sample l of the output buffer (those past the
// buffer as silence, in blocks of 704) and moves the buffer and the output
// position back by l.
void emitBefore(syEnv *env, syBack *back, uint32_t l)
{
    // Writing comes first and moving second, because emitSamples scales the samples where they
    // lie. What is kept, from sample l on, may already hold output of an earlier period, and later
    // periods are added onto it.
    syWave &w = back->work->wave;
    const uint32_t held = l < SY_WAVE_OUT_SAMPLES ? l : SY_WAVE_OUT_SAMPLES;
    emitSamples(env, back, w.out, held);  // scaled in place: those samples leave
    std::memmove(w.out, w.out + held, (SY_WAVE_OUT_SAMPLES - held) * sizeof(int16_t));
    std::memset(w.out + (SY_WAVE_OUT_SAMPLES - held), 0, held * sizeof(int16_t));
    // Past the buffer: silence (the buffer is all zeros by now).
    for (uint32_t left = l - held; left > 0;) {
        const uint32_t n = left < SY_WAVE_OUT_SAMPLES ? left : SY_WAVE_OUT_SAMPLES;
        emitSamples(env, back, w.out, n);
        left -= n;
    }
    const uint64_t moved = static_cast<uint64_t>(l) << 16;
    // Whole samples are taken off, so the fraction of the position survives the move.
    w.outPosition = w.outPosition > moved ? w.outPosition - moved : 0;
}

// ---- Synthesis ----

// Runs the all-pole filter over n samples of buf (the 24 samples before
// buf[0] are its state), in place.
void filterInPlace(int16_t *buf, uint32_t n, const int32_t *a)
{
    for (uint32_t i = 0; i < n; ++i) {
        // buf[i - j] is already filtered output, which makes the filter recursive; for i = 0 it
        // reaches back to buf[-24], so the index has to be signed. The coefficients are Q15 and
        // 16384 rounds to nearest.
        int64_t acc = static_cast<int64_t>(buf[i]) * 32768;
        for (uint32_t j = 1; j <= SY_WAVE_ORDER; ++j)
            acc -= static_cast<int64_t>(a[j]) * buf[static_cast<int32_t>(i) - static_cast<int32_t>(j)];
        buf[i] = sat16((acc + 16384) >> 15);
    }
}

// One pitch period waiting to be spoken: d is its length in 1/4096 frame, while gain and lsf are
// interpolated at its centre.
struct PeriodParams {
    int32_t d;
    int32_t gain;
    int16_t lsf[SY_WAVE_ORDER];
};

// One pitch period (synthesizePeriod): mark, conversion, excitation,
// filtering into the output buffer, the carry to the next mark.
void synthesizePeriod(syEnv *env, syBack *back, const PeriodParams &p, int32_t next)
{
    syWave &w = back->work->wave;
    // The mark lies in the middle of the period. For d = 4096 it is 40 samples in, and the next
    // line moves outPosition on by 80 samples, to the period's end.
    const uint64_t mark = w.outPosition + static_cast<uint64_t>(p.d) * 640u;
    uint32_t l = static_cast<uint32_t>(mark >> 16);
    w.outPosition += static_cast<uint64_t>(p.d) * 1280u;
    int64_t m = 0;
    // Samples from this mark to the next one, which lies half of the next period behind this
    // period's end. Two periods of 4096 give m = 80; next = 0 means that no period follows.
    if (next > 0)
        m = static_cast<int64_t>((w.outPosition + static_cast<uint64_t>(next) * 640u) >> 16) - l;

    int16_t lsf[SY_WAVE_ORDER];
    std::memcpy(lsf, p.lsf, sizeof lsf);
    // Has to come before the conversion, which relies on rising, spaced frequencies; crowded ones
    // make a filter of enormous gain.
    syWave_MakeRising(lsf);
    int32_t a[SY_WAVE_ORDER + 1];
    syWave_LspToLpc(lsf, a);

    // The first 24 samples of w.excitation are the filter's past output. New excitation is added
    // behind them, on top of what the previous period carried over.
    int16_t *exc = w.excitation + SY_WAVE_ORDER;
    const uint32_t reg = back->model.highRegister != 0 ? 1u : 0u;
    const bool voiced = w.voiced != 0;
    if (voiced) {
        // Picks one of eight sub-sample versions of the pulse from the mark's fraction: a mark on
        // a whole sample gives phase 4, one half a sample later gives 0.
        const uint32_t phase = static_cast<uint32_t>(((mark + 0x8000u) >> 13) & 7u);
        const int64_t o = static_cast<int64_t>(p.gain) * syWave_PulseGain(p.d) / 32768;
        const int16_t *pulse = syWave_Pulses[reg][phase];
        for (uint32_t s = 0; s < SY_WAVE_PULSE_SAMPLES; ++s)
            exc[s] = sat16(exc[s] + static_cast<int64_t>(pulse[s]) * o / 32768);
        if (w.excitationCount < SY_WAVE_PULSE_SAMPLES)
            w.excitationCount = SY_WAVE_PULSE_SAMPLES;
    } else {
        // Moves the start in the noise table with each period so that successive periods do not
        // repeat the same stretch. From index 100 with d + gain = 300 it goes to 477 % 128 = 93.
        // The table must hold 128 + SY_WAVE_NOISE_SAMPLES values or nearly so.
        w.noiseIndex = static_cast<uint32_t>((static_cast<int64_t>(w.noiseIndex) + p.d + p.gain + 77) % kNoiseSpan);
        const int16_t *noise = syWave_Noise[reg] + w.noiseIndex;
        for (uint32_t s = 0; s < SY_WAVE_NOISE_SAMPLES; ++s) {
            // The noise is scaled by the gain, then windowed and added, so that overlapping
            // stretches of neighbouring periods blend.
            const int64_t scaled = static_cast<int64_t>(p.gain) * noise[s] * 2 / 65536;
            exc[s] = sat16(exc[s] + syWave_NoiseWindow[s] * scaled / 32768);
        }
        if (w.excitationCount < SY_WAVE_NOISE_SAMPLES)
            w.excitationCount = SY_WAVE_NOISE_SAMPLES;
    }

    const uint32_t count = w.excitationCount;
    // Excitation that reaches the next mark is split there: this period's filter takes the part
    // before the mark and the next period's filter the rest. With count = 120 and m = 80, 80
    // samples are filtered now and 40 carried. Otherwise everything is filtered and a voiced
    // period also rings out.
    const bool carry = next > 0 && static_cast<int64_t>(count) >= m;
    const uint32_t filtered = carry ? static_cast<uint32_t>(m > 0 ? m : 0) : count;
    const uint32_t ring = (!carry && voiced) ? SY_WAVE_RING_OUT : 0u;
    // If the result would not fit, all samples before the mark leave and the mark becomes sample
    // 0. The ring-out has to be counted here, since it is written later without another check.
    if (static_cast<uint64_t>(l) + filtered + ring > SY_WAVE_OUT_SAMPLES) {
        emitBefore(env, back, l);
        l = 0;
    }
    filterInPlace(exc, filtered, a);
    for (uint32_t s = 0; s < filtered; ++s)
        w.out[l + s] = sat16(static_cast<int32_t>(w.out[l + s]) + exc[s]);
    if (carry) {
        // Shifting by filtered puts the last 24 output samples into the history place, followed by
        // the excitation not yet filtered. The next period's filter thus goes on without a jump.
        const uint32_t keep = SY_WAVE_ORDER + count - filtered;
        std::memmove(w.excitation, w.excitation + filtered, keep * sizeof(int16_t));
        std::memset(w.excitation + keep, 0, (SY_WAVE_ORDER + SY_WAVE_EXC_SAMPLES - keep) * sizeof(int16_t));
        w.excitationCount = count - filtered;
        return;
    }
    if (ring != 0) {
        // The filter rings on silence; the 64 samples fade out.
        int16_t tail[SY_WAVE_ORDER + SY_WAVE_RING_OUT];
        // The ring-out starts from the last 24 outputs. With fewer than 24 filtered samples the
        // copy reaches into the history in front of exc, which is still the right past output.
        std::memcpy(tail, exc + filtered - SY_WAVE_ORDER, SY_WAVE_ORDER * sizeof(int16_t));
        std::memset(tail + SY_WAVE_ORDER, 0, SY_WAVE_RING_OUT * sizeof(int16_t));
        filterInPlace(tail + SY_WAVE_ORDER, SY_WAVE_RING_OUT, a);
        for (uint32_t i = 0; i < SY_WAVE_RING_OUT; ++i) {
            // The factor falls linearly from 0x7E00 / 32768, about 0.98, by 512 a sample and is 0
            // at i = 63.
            const int32_t faded = tail[SY_WAVE_ORDER + i] * (0x7E00 - 512 * static_cast<int32_t>(i)) / 32768;
            const uint32_t at = l + filtered + i;
            w.out[at] = sat16(static_cast<int32_t>(w.out[at]) + faded);
        }
    }
    // Without a carry nothing may leak into the next period, neither filter history nor
    // excitation.
    std::memset(w.excitation, 0, sizeof w.excitation);
    w.excitationCount = 0;
}

// Smoothed line-spectral vectors of frames f and f + 1 (the last solved
// frame stands for those beyond it).
void prepareFrame(syWave &w, int32_t f, uint32_t solved)
{
    // Periods often fall into the same frame, so the smoothed pair is kept until f changes. Moving
    // on by one frame reuses lsfNext. preparedFrame has to be reset to -1 for each batch, because
    // the same f then stands for other values.
    if (w.preparedFrame == f)
        return;
    const uint32_t nextFrame = static_cast<uint32_t>(f) + 1 < solved ? static_cast<uint32_t>(f) + 1 : solved - 1;
    if (w.preparedFrame >= 0 && w.preparedFrame + 1 == f) {
        std::memcpy(w.lsfCurrent, w.lsfNext, sizeof w.lsfCurrent);
    } else {
        std::memcpy(w.lsfCurrent, &w.values[f][1], sizeof w.lsfCurrent);
        smoothSpectrum(w.lsfCurrent);
    }
    std::memcpy(w.lsfNext, &w.values[nextFrame][1], sizeof w.lsfNext);
    smoothSpectrum(w.lsfNext);
    w.preparedFrame = f;
}

void frameAt(int64_t position, uint32_t solved, int32_t *f, int32_t *e)
{
    // A batch can start at a negative position, carried over from the one before; that counts as
    // the start of frame 0. Otherwise position 10000 gives frame 2 and fraction 1808.
    if (position < 0) {
        *f = 0;
        *e = 0;
        return;
    }
    const int64_t frame = position / kFrame;
    *f = static_cast<int32_t>(frame > static_cast<int64_t>(solved) + 1 ? solved + 1 : frame);
    *e = static_cast<int32_t>(position % kFrame);
}

// Pitch marks over the batch (synthesizeFrames): solved frames have values,
// the first `count` of them are synthesised.
void synthesizeFrames(syEnv *env, syBack *back, uint32_t solved, uint32_t count)
{
    // Lays periods end to end from markPosition and speaks each one a step late: synthesizePeriod
    // needs the length of the following period to know where the next mark falls.
    syWave &w = back->work->wave;
    w.preparedFrame = -1;
    w.noiseIndex = 0;
    const bool voiced = w.voiced != 0;
    auto periodOf = [&](int32_t f) { return w.frames[static_cast<uint32_t>(f) < solved ? f : solved - 1].period; };
    int64_t start = w.markPosition;
    int32_t length = periodOf(0);
    bool pending = false;
    PeriodParams previous{};
    // Periods are at least SY_WAVE_PERIOD_MIN long: the walk is bounded.
    const uint32_t walk = (count + 2u + SY_WAVE_PERIOD_MAX / kFrame) * (kFrame / SY_WAVE_PERIOD_MIN + 1);
    for (uint32_t guard = 0; guard < walk; ++guard) {
        int32_t f = 0;
        int32_t e = 0;
        frameAt(start + length / 2, solved, &f, &e);
        // The length depends on the frame under the period's centre, and the centre on the length.
        // Voiced periods settle this with two passes; unvoiced ones take the frame's period as it
        // is.
        for (int pass = 0; pass < (voiced ? 2 : 1); ++pass) {
            const int32_t p0 = periodOf(f);
            const int32_t p1 = periodOf(f + 1);
            // With p0 = 4000, p1 = 4400 and e = 1024, a quarter of a frame, the length is 4100.
            length = voiced ? p0 + static_cast<int32_t>(static_cast<int64_t>(p1 - p0) * e / kFrame) : p0;
            frameAt(start + length / 2, solved, &f, &e);
        }
        // A period whose centre lies past the frames to synthesise is left to the next batch,
        // which finds its start in markPosition.
        if (f >= static_cast<int32_t>(count))
            break;
        PeriodParams current{};
        current.d = length;
        prepareFrame(w, f, solved);
        const bool last = static_cast<uint32_t>(f) + 1 >= solved;
        // The last solved frame has no successor to blend with, so its own values are used
        // unchanged.
        const int32_t ef = last ? 0 : e;
        const int32_t g0 = w.frames[f].gain;
        const int32_t g1 = last ? g0 : w.frames[f + 1].gain;
        // 2048 is half a frame, to round. Gains 100 and 200 at e = 1024 give (307200 + 204800 +
        // 2048) / 4096 = 125.
        current.gain = static_cast<int32_t>((static_cast<int64_t>(g0) * (kFrame - ef) + static_cast<int64_t>(g1) * ef +
                                             2048) / kFrame);
        for (uint32_t i = 0; i < SY_WAVE_ORDER; ++i) {
            const int64_t v0 = w.lsfCurrent[i];
            const int64_t v1 = last ? v0 : w.lsfNext[i];
            current.lsf[i] = sat16((v0 * (kFrame - ef) + v1 * ef + 2048) / kFrame);
        }
        // The current length tells the previous period how far away the next mark is.
        if (pending)
            synthesizePeriod(env, back, previous, length);
        previous = current;
        pending = true;
        start += length;
    }
    // The last period is spoken with next = 0, which filters all its excitation and clears it, so
    // no excitation crosses into the next batch.
    if (pending)
        synthesizePeriod(env, back, previous, 0);
    // The next batch starts where this walk stopped (within a period of its
    // first frame, unless no period fitted at all).
    w.markPosition = static_cast<int32_t>(
        clamp64(start - static_cast<int64_t>(count) * kFrame, -SY_WAVE_PERIOD_MAX, SY_WAVE_PERIOD_MAX));
}

void reportFrames(syBack *back, uint32_t count)
{
    const syBackObserver *observer = syBack_Observer();
    if (observer == nullptr || observer->frame == nullptr)
        return;
    const syWave &w = back->work->wave;
    for (uint32_t f = 0; f < count; ++f) {
        const syStateSlot &slot = back->work->slots[w.frames[f].slot % SY_BACK_SLOTS];
        syBackFrameInfo info{};
        info.index = w.framesDone + f;
        info.unit = slot.unit;
        info.state = slot.state;
        info.voiced = w.voiced;
        // 13107200 is 16 x 4096 x 200, for 200 frames a second: a period of 4096 reports 3200,
        // that is 200 Hz.
        info.pitchAim = w.voiced != 0 && w.frames[f].period > 0 ? 13107200 / w.frames[f].period : 0;
        info.gain = w.frames[f].gain;
        observer->frame(observer->user, &info);
    }
}

// After a batch of n frames whose first count were synthesised: what the
// next batch keeps, the observer, and the frames that leave.
void leaveBatch(syBack *back, uint32_t n, uint32_t count)
{
    // Keeps the solved values of the last synthesised frame, count - 1, as the start of the next
    // batch; solved frames beyond it are solved again. The report has to come before the move, as
    // it reads the frames and framesDone as they were.
    syWave &w = back->work->wave;
    const bool voiced = w.voiced != 0;
    for (uint32_t s = 0; s < SY_WAVE_STREAMS; ++s)
        w.kept[s] = w.values[count - 1][s];
    w.keptValid = 1;
    if (voiced)
        w.keptPitch = w.pitchValues[count - 1];
    // After an unvoiced batch no pitch is carried, so the next voiced batch starts its trajectory
    // freely.
    w.pitchKept = voiced ? 1 : 0;
    reportFrames(back, count);
    std::memmove(w.frames, w.frames + count, (n - count) * sizeof(syFrame));
    w.frameCount = n - count;
    w.framesDone += count;
    // The back end's clocks count from the first pending frame, so they go back by what has left:
    // 10 frames are 5000 units.
    const uint32_t back500 = count * SY_BACK_FRAME_UNITS;
    back->timeStart = back->timeStart > back500 ? back->timeStart - back500 : 0;
    back->timeFrame = back->timeFrame > back500 ? back->timeFrame - back500 : 0;
}

// Drops the pending frames after a failed read.
void dropFrames(syBack *back)
{
    // The clocks are moved back as if the frames had been spoken, but framesDone and the kept
    // values stay as they were.
    const uint32_t back500 = back->work->wave.frameCount * SY_BACK_FRAME_UNITS;
    back->timeStart = back->timeStart > back500 ? back->timeStart - back500 : 0;
    back->timeFrame = back->timeFrame > back500 ? back->timeFrame - back500 : 0;
    back->work->wave.frameCount = 0;
}

}  // namespace

extern "C" {

// Fixed-point exponential with k fraction bits, from two tables: one for the whole part and one,
// interpolated, for the fraction below it. The input is limited to +-5, which keeps n + 5 within
// 0..10. k must be at least 8, as the top 8 bits of the fraction are the table index.
int32_t syWave_Exp(int32_t x, uint32_t k)
{
    const int32_t one = static_cast<int32_t>(1) << k;
    const int32_t limit = 5 * one;
    x = x < -limit ? -limit : (x > limit ? limit : x);
    // Rounding up makes the remainder f a distance downwards. For k = 13 and x = 18432 (2.25), n
    // is 3 and f is 6144; the index is then 192 and rest is 0.
    const int32_t n = -((-x) >> k);  // ceiling of x / 2^k
    const int32_t f = n * one - x;   // 0 .. 2^k - 1
    const uint32_t low = k - 8u;
    const uint32_t index = static_cast<uint32_t>(f) >> low;
    const uint32_t rest = static_cast<uint32_t>(f) & ((1u << low) - 1u);
    const int64_t a = syWave_ExpFraction[index];
    const int64_t b = syWave_ExpFraction[index + 1];
    const int64_t fraction = a - (((a - b) * rest) >> low);
    return static_cast<int32_t>((static_cast<int64_t>(syWave_ExpWhole[n + 5]) * fraction) >> (32u - k));
}

int32_t syWave_Period(int32_t x, uint32_t base, uint32_t scale)
{
    // A scale of 128 leaves the base pitch as it is. With base 200 and an exponential of 1.0, den
    // is 2000 and the period 8192000 / 2000 = 4096 units, one frame or 200 Hz; scale 256 halves it
    // to 2048.
    const int64_t pitch = static_cast<int64_t>(base) * scale / 128;
    const int64_t den = pitch * 10 * syWave_Exp(x, 15) / 32768;
    if (den <= 0)
        return SY_WAVE_PERIOD_MAX;
    const int64_t period = 8192000 / den;
    return static_cast<int32_t>(clamp64(period, SY_WAVE_PERIOD_MIN, SY_WAVE_PERIOD_MAX));
}

int32_t syWave_Gain(int32_t x)
{
    // The result is 200 times the exponential plus 1, cut to a whole number: an exponential of 1.0
    // gives 201, and a vanishing one still gives 1.
    return static_cast<int32_t>((200 * static_cast<int64_t>(syWave_Exp(x, 13)) + 8192) / 8192);
}

// Finds the smooth trajectory that best fits the weighted means of value, slope and curvature. It
// builds a symmetric system whose rows reach two frames back, factors it, and solves forward, by
// the diagonal and backward. Rows 0 to n - 1 of means and weights are the input; diag, off1, off2
// and rhs are overwritten.
void syWave_Solve(syWave *wave, uint32_t n, int16_t *out)
{
    syWave &w = *wave;
    if (n == 0)
        return;
    // One row more than the frames of a batch, for the value carried over in front.
    if (n > SY_BACK_FRAMES + 1)
        n = SY_BACK_FRAMES + 1;
    int64_t diag[SY_BACK_FRAMES + 1];
    int64_t off1[SY_BACK_FRAMES + 1];  // R[t][t-1]
    int64_t off2[SY_BACK_FRAMES + 1];  // R[t][t-2]
    for (uint32_t t = 0; t < n; ++t) {
        diag[t] = off1[t] = off2[t] = 0;
        w.rhs[t] = 0;
    }
    for (uint32_t t = 0; t < n; ++t) {
        // A weight of at least 1 keeps each diagonal entry positive even where the other weights
        // are zero.
        const int64_t w0 = w.weights[t][0] != 0 ? w.weights[t][0] : 1;
        diag[t] += w0;
        w.rhs[t] += w0 * w.means[t][0];
        // Slope and curvature need both neighbours, so the first and last rows count with their
        // value alone.
        if (t == 0 || t + 1 >= n)
            continue;
        const int64_t w1 = w.weights[t][1];
        const int64_t m1 = w.means[t][1];
        // These terms pull 2 x (c[t+1] - c[t-1]) towards the mean: neighbours of 100 and 120 match
        // a slope mean of 40.
        diag[t - 1] += 2 * w1;
        diag[t + 1] += 2 * w1;
        off2[t + 1] -= 2 * w1;
        w.rhs[t - 1] -= w1 * m1;
        w.rhs[t + 1] += w1 * m1;
        const int64_t w2 = w.weights[t][2];
        const int64_t m2 = w.means[t][2];
        // These terms pull 4 x (c[t-1] - 2 c[t] + c[t+1]) towards the mean. The products of the
        // factors 1, -2, 1 give the 4, 16, 4 on the diagonal and the -8, -8, 4 beside it.
        diag[t - 1] += 4 * w2;
        diag[t] += 16 * w2;
        diag[t + 1] += 4 * w2;
        off1[t] -= 8 * w2;
        off1[t + 1] -= 8 * w2;
        off2[t + 1] += 4 * w2;
        w.rhs[t - 1] += w2 * m2;
        w.rhs[t] -= 2 * w2 * m2;
        w.rhs[t + 1] += w2 * m2;
    }
    // The largest diagonal entry is shifted up to bit 30.
    int64_t largest = 1;
    for (uint32_t t = 0; t < n; ++t)
        largest = diag[t] > largest ? diag[t] : largest;
    // Both sides are scaled by the same power of two, which gains precision and leaves the
    // solution unchanged. A largest entry of 2^20 is shifted by 10. As largest starts at 1, the
    // loop ends.
    int32_t shift = 0;
    while ((largest << shift) < (static_cast<int64_t>(1) << 30))
        ++shift;
    for (uint32_t t = 0; t < n; ++t) {
        w.diag[t] = clamp32(diag[t] * (static_cast<int64_t>(1) << shift));
        w.off1[t] = clamp32(off1[t] * (static_cast<int64_t>(1) << shift));
        w.off2[t] = clamp32(off2[t] * (static_cast<int64_t>(1) << shift));
        w.rhs[t] = clamp64(w.rhs[t] * (static_cast<int64_t>(1) << shift), -kLimit54, kLimit54);
    }
    // R = L D L^T in place: diag <- D, off1 <- L[t][t-1], off2 <- L[t][t-2]
    // (Q24).
    for (uint32_t i = 0; i < n; ++i) {
        // u1 and u2 are the entries of L times D, and l1 and l2 the same after division by the
        // pivot. Rows must go upwards: row i needs off1[i - 1] and the two pivots before it in
        // their factored form.
        int64_t u2 = 0;
        int32_t l2 = 0;
        if (i >= 2) {
            u2 = w.off2[i];
            l2 = divQ24(u2, w.diag[i - 2]);
        }
        int64_t u1 = 0;
        int32_t l1 = 0;
        if (i >= 1) {
            u1 = w.off1[i] - (i >= 2 ? mulQ24(u2, w.off1[i - 1]) : 0);
            u1 = clamp64(u1, INT32_MIN, INT32_MAX);
            l1 = divQ24(u1, w.diag[i - 1]);
        }
        const int64_t d = static_cast<int64_t>(w.diag[i]) - mulQ24(u1, l1) - mulQ24(u2, l2);
        // The lower limit of 1 guards against a pivot that rounding has brought to zero or below;
        // reciprocal would not return for zero.
        w.diag[i] = static_cast<int32_t>(clamp64(d, 1, INT32_MAX));
        w.off1[i] = l1;
        w.off2[i] = l2;
    }
    // Forward: v = L^-1 r; then z = v / D in Q16; back: c = L^-T z.
    for (uint32_t i = 1; i < n; ++i) {
        // Works in place going upwards, so the two earlier entries are already solved.
        int64_t v = w.rhs[i] - mulQ24(w.rhs[i - 1], w.off1[i]);
        if (i >= 2)
            v -= mulQ24(w.rhs[i - 2], w.off2[i]);
        w.rhs[i] = clamp64(v, -kLimit54, kLimit54);
    }
    for (uint32_t i = 0; i < n; ++i) {
        int32_t k = 0;
        const int64_t r = reciprocal(w.diag[i], &k);
        // The reciprocal's scale is 61 - k bits; 16 of them stay as fraction, which leaves the
        // shift 45 - k.
        w.rhs[i] = clamp64(mulShift(w.rhs[i], r, 45 - k), -kLimitC, kLimitC);
    }
    // Goes from the last row down, as each value needs the two after it. The test before the
    // decrement lets the unsigned index reach 0 and stop.
    for (uint32_t i = n; i-- > 0;) {
        int64_t c = w.rhs[i];
        if (i + 1 < n)
            c -= mulQ24(w.rhs[i + 1], w.off1[i + 1]);
        if (i + 2 < n)
            c -= mulQ24(w.rhs[i + 2], w.off2[i + 2]);
        w.rhs[i] = clamp64(c, -kLimitC, kLimitC);
    }
    for (uint32_t t = 0; t < n; ++t)
        out[t] = static_cast<int16_t>(clamp64(w.rhs[t] >> 16, -32767, 32767));
}

// Reshapes the 16 gaps between the first 17 frequencies: narrow gaps get a table-scaled target
// width, and the inner frequencies move towards it in small steps. v[0] and the values from v[16]
// up stay put, so the changes are confined between them.
void smoothSpectrum(int16_t v[SY_WAVE_ORDER])
{
    constexpr uint32_t kGaps = 16;
    int32_t adjusted[kGaps];
    int32_t classes[kGaps];
    for (uint32_t i = 0; i < kGaps; ++i) {
        int32_t g = v[i + 1] - v[i];
        g = g < 0 ? 0 : g;
        // Below 5242, e = g x 25 / 256 is at most 511. The class table is read with all of e and
        // the factor table with its low 8 bits: a gap of 4000 gives e = 390 and factor entry 134.
        // A falling pair counts as a gap of 0.
        if (g < 5242) {
            const int32_t e = g * 25 / 256;
            classes[i] = syWave_GapClass[e];
            adjusted[i] = g * syWave_GapFactor[e & 255] / 32768;
        } else {
            classes[i] = 255;
            adjusted[i] = g;
        }
    }
    int32_t weight[kGaps] = {};
    for (uint32_t k = 1; k < kGaps; ++k) {
        // The share that the upper neighbour has in the target, from the difference of the classes
        // of the two gaps. Swapping the gaps gives the complement to 32767.
        const int32_t below = classes[k - 1];
        const int32_t above = classes[k];
        weight[k] = above < below ? syWave_ClassWeight[below - above] : 32767 - syWave_ClassWeight[above - below];
    }
    // Where v[k] should lie as seen from its neighbours: a is the lower one plus the adjusted gap,
    // b the upper one minus it. With a = 1400, b = 2400 and weight 16384 the target is 1900. Gaps
    // and weights stay fixed while the neighbours move.
    auto target = [&](uint32_t k) {
        const int64_t a = static_cast<int64_t>(v[k - 1]) + adjusted[k - 1];
        const int64_t b = static_cast<int64_t>(v[k + 1]) - adjusted[k];
        return a + ((weight[k] * (b - a)) >> 15);
    };
    // Each round first raises the values below their target by about 0.32 of the distance, then
    // lowers those above it by about 0.43. A distance of 100 moves a value up by 32 or down by 43.
    // The sweeps work in place, so a moved value already affects the next one, and their order
    // matters.
    for (int repeat = 0; repeat < 3; ++repeat) {
        for (uint32_t k = 1; k < kGaps; ++k) {
            const int64_t t = target(k);
            if (t > v[k])
                v[k] = sat16(v[k] + (((t - v[k]) * 10486) >> 15));
        }
        for (uint32_t k = 1; k < kGaps; ++k) {
            const int64_t t = target(k);
            if (t < v[k])
                v[k] = sat16(v[k] + (((t - v[k]) * 14090) >> 15));
        }
    }
}

void syWave_MakeRising(int16_t v[SY_WAVE_ORDER])
{
    // A vector that truly falls (a value a whole gap below the one before
    // it) or whose values pile up (three steps under a quarter of the
    // minimum gap, falling steps included)
    // is no spectrum a voice holds: even sorted and spaced, two dozen
    // frequencies crowded together make a filter of enormous gain. It speaks
    // as the flat spectrum, the evenly spaced frequencies.
    uint32_t crowded = 0;
    bool falls = false;
    for (uint32_t i = 1; i < SY_WAVE_ORDER; ++i) {
        const int32_t step = static_cast<int32_t>(v[i]) - v[i - 1];
        // The largest drop between neighbours decides alone; smaller drops count towards crowded
        // instead, since they too are below a quarter of the gap.
        falls = falls || step < -static_cast<int32_t>(SY_WAVE_LSF_MIN_GAP);
        crowded += step < static_cast<int32_t>(SY_WAVE_LSF_MIN_GAP / 4) ? 1u : 0u;
    }
    if (falls || crowded >= 3) {
        // With 24 values this gives 1310, 2621 and so on, in steps of 1 / 25 of the range.
        for (uint32_t i = 0; i < SY_WAVE_ORDER; ++i)
            v[i] = static_cast<int16_t>(32768 * (i + 1) / (SY_WAVE_ORDER + 1));
        return;
    }
    // Slightly falling values are put in order first (the same frequencies,
    // so the same spectrum as far as it can be had), then spaced.
    for (uint32_t i = 1; i < SY_WAVE_ORDER; ++i)
        for (uint32_t j = i; j > 0 && v[j - 1] > v[j]; --j) {
            const int16_t t = v[j];
            v[j] = v[j - 1];
            v[j - 1] = t;
        }
    const int32_t gap = SY_WAVE_LSF_MIN_GAP;
    // The upward pass lifts each value to at least a gap above the one before: with a gap of 100,
    // 500 and 550 become 500 and 600. This can push the top values too high.
    int32_t low = gap;
    for (uint32_t i = 0; i < SY_WAVE_ORDER; ++i) {
        if (v[i] < low)
            v[i] = static_cast<int16_t>(low);
        low = v[i] + gap < 32767 ? v[i] + gap : 32767;
    }
    // The downward pass brings the top value to a gap below 32768 and presses the ones beneath it
    // down as far as needed. Both limits can hold together as long as all the gaps fit into the
    // range.
    int32_t high = 32768 - gap;
    for (uint32_t i = SY_WAVE_ORDER; i-- > 0;) {
        if (v[i] > high)
            v[i] = static_cast<int16_t>(high);
        high = v[i] - gap;
    }
}

void syWave_LspToLpc(const int16_t lsf[SY_WAVE_ORDER], int32_t a[SY_WAVE_ORDER + 1])
{
    // The sum and difference polynomials, Q24: the product over their 12
    // frequencies of (1 - 2 cos(w) z^-1 + z^-2).
    int64_t f[2][SY_WAVE_ORDER + 1];
    for (uint32_t which = 0; which < 2; ++which) {
        int64_t *p = f[which];
        for (uint32_t i = 0; i <= SY_WAVE_ORDER; ++i)
            p[i] = 0;
        p[0] = static_cast<int64_t>(1) << 24;
        uint32_t degree = 0;
        // Even-numbered frequencies go to the first polynomial and odd-numbered ones to the
        // second, so the input must be in rising order for the two sets to interlace.
        for (uint32_t j = which; j < SY_WAVE_ORDER; j += 2) {
            const int64_t b = -2 * static_cast<int64_t>(syFix_Cos(static_cast<uint16_t>(lsf[j])));  // Q15
            // Multiplies by one factor in place. Going from the highest power down, p[i - 1] and
            // p[i - 2] are still the old coefficients; p[1] comes last because it has no p[-1]
            // term.
            for (uint32_t i = degree + 2; i >= 2; --i)
                p[i] += ((b * p[i - 1]) >> 15) + p[i - 2];
            p[1] += (b * p[0]) >> 15;
            degree += 2;
        }
    }
    a[0] = 32768;
    for (uint32_t i = 1; i <= SY_WAVE_ORDER; ++i) {
        // The first polynomial is multiplied by 1 + z^-1 and the second by 1 - z^-1, and their sum
        // is twice the filter. From Q24 to Q15 takes 9 bits and the halving one more, hence the
        // shift by 10 with 512 to round.
        const int64_t sum = (f[0][i] + f[0][i - 1]) + (f[1][i] - f[1][i - 1]);  // 2 a_i, Q24
        a[i] = clamp32((sum + 512) >> 10);
    }
}

void emitSamples(syEnv *env, syBack *back, int16_t *samples, uint32_t count)
{
    (void)env;
    syWave &w = back->work->wave;
    if (count == 0)
        return;
    // At the start of a text, blocks that are mostly quiet are dropped whole. The first block
    // judged loud clears the flag, and from then on silence passes too.
    if (w.textStart != 0) {
        // For 80 samples the limits are 50 quiet and 30 loud. They add up to count, so the scan
        // stays undecided just when both are met exactly; 30 loud against 50 / 2 = 25 then emits
        // the block.
        const uint32_t quietLimit = 5 * count / 8;
        const uint32_t loudLimit = count - quietLimit;
        uint32_t loud = 0;
        uint32_t quiet = 0;
        int decided = 0;  // 1 emit, -1 drop
        for (uint32_t i = 0; i < count && decided == 0; ++i) {
            const int32_t s = samples[i];
            if (s > 29 || s < -29)
                ++loud;
            else
                ++quiet;
            if (loud > loudLimit)
                decided = 1;
            else if (quiet > quietLimit)
                decided = -1;
        }
        if (decided == 0)
            decided = loud < quiet / 2 ? -1 : 1;
        if (decided < 0)
            return;
        w.textStart = 0;
    }
    // The volume is applied to the caller's buffer itself, so a caller must not use those samples
    // as unscaled output afterwards.
    const syBackProsody *prosody = prosodyOf(back);
    if (prosody != nullptr)
        syScale_Volume(samples, count, SY_WAVE_VOLUME_REFERENCE, static_cast<int16_t>(prosody->volume));
    if (back->model.channel != nullptr)
        syOut_Write(back->model.channel, samples, count * 2u);
    // Dropped blocks have returned before this point, so the count covers what was passed on, even
    // if there is no channel.
    w.samplesEmitted += count;
}

void syWave_Reset(syBack *back, const syBackAccess *access)
{
    // Clears the output position, the carried values and the pending frames. preparedFrame then
    // needs -1, because 0 would claim that frame 0 is ready. The text flags are taken over for
    // one-pass sentences; otherwise neither the trimming at the start nor the fade at the end
    // applies.
    std::memset(&back->work->wave, 0, sizeof back->work->wave);
    back->work->wave.preparedFrame = -1;
    if (access != nullptr && access->style != 0) {
        back->work->wave.style = 1;
        back->work->wave.textStart = access->textStart != 0 ? 1 : 0;
        back->work->wave.textEnd = access->textEnd != 0 ? 1 : 0;
    }
}

// One batch (generateFrames).
void syWave_Generate(syEnv *env, syBack *back, int32_t continues)
{
    syWave &w = back->work->wave;
    uint32_t n = w.frameCount;
    if (n > SY_BACK_FRAMES)
        n = w.frameCount = SY_BACK_FRAMES;
    if (n == 0)
        return;
    // The frames are dropped rather than left pending, so that the back end's clocks stay in step
    // with them.
    if (!syEnv_Ok(env)) {
        dropFrames(back);
        return;
    }
    uint32_t solved = n;
    uint32_t count = n;
    // When more frames will follow, the end of the trajectory is still open. Of 40 frames, 30 are
    // solved and 27 synthesised; the 3 behind them serve as look-ahead, and 13 stay pending.
    // Without a continuation all frames are used up.
    if (continues != 0) {
        solved = n / 2 + n / 4;
        solved = solved < 6 ? 6 : solved;
        solved = solved > n ? n : solved;
        count = solved > 3 ? solved - 3 : solved;
    }
    const bool voiced = w.voiced != 0;
    StreamRecord records[SY_BACK_FRAMES];
    int16_t result[SY_BACK_FRAMES + 1];

    // Pitch.
    if (voiced) {
        // A pitch carried over takes row 0 of the solver and moves the batch's frames one row
        // down; results are therefore read at t + first.
        const uint32_t first = w.pitchKept != 0 ? 1u : 0u;
        if (first != 0) {
            w.means[0][0] = w.keptPitch;
            w.means[0][1] = w.means[0][2] = 0;
            w.weights[0][0] = kKeptWeight;
            w.weights[0][1] = w.weights[0][2] = 0;
        }
        // Must be a value that no frame's slot has: frame 0 then reads its record instead of
        // copying the one before it. Further frames of the same slot reuse the record.
        uint32_t slot = 0x100;
        int32_t voicing = 0;
        for (uint32_t t = 0; t < solved; ++t) {
            if (w.frames[t].slot != slot) {
                slot = w.frames[t].slot;
                if (!readPitchRecord(env, back, slot, &voicing, &records[t])) {
                    dropFrames(back);
                    return;
                }
            } else {
                records[t] = records[t - 1];
            }
        }
        setWeights(w, first, records, solved);
        syWave_Solve(&w, solved + first, result);
        const syBackProsody *prosody = prosodyOf(back);
        // The pitch setting is read for each batch, so a change takes effect at the next one.
        const uint32_t scale = prosody != nullptr ? prosody->pitch : SY_BACK_PITCH_NORMAL;
        for (uint32_t t = 0; t < solved; ++t) {
            w.pitchValues[t] = result[t + first];
            w.frames[t].period = syWave_Period(w.pitchValues[t], back->model.meanPitch, scale);
        }
    } else {
        for (uint32_t t = 0; t < solved; ++t)
            w.frames[t].period = static_cast<int32_t>(SY_WAVE_UNVOICED_PERIOD);
    }

    // Gain and the 24 frequencies.
    const uint32_t firstSlot = w.frames[0].slot;
    // Number of slots from the first to the last solved frame around the ring. The cache is used
    // if all of them have a line; otherwise each stream's record is read by itself.
    const uint32_t span = (w.frames[solved - 1].slot + SY_BACK_SLOTS - firstSlot) % SY_BACK_SLOTS;
    const bool useCache = span < SY_WAVE_CACHE_STATES;
    // 0xFF marks a line as not yet filled. The marks are cleared for each batch, because lines are
    // relative to its first slot and a slot can since have been given to another state.
    std::memset(w.cacheSlot, 0xFF, sizeof w.cacheSlot);
    const uint32_t first = w.keptValid != 0 ? 1u : 0u;
    // The streams are solved one after another in the same solver arrays, so each result has to be
    // copied to w.values before the next round.
    for (uint32_t s = 0; s < SY_WAVE_STREAMS; ++s) {
        if (first != 0) {
            w.means[0][0] = w.kept[s];
            w.means[0][1] = w.means[0][2] = 0;
            w.weights[0][0] = kKeptWeight;
            w.weights[0][1] = w.weights[0][2] = 0;
        }
        uint32_t slot = 0x100;
        for (uint32_t t = 0; t < solved; ++t) {
            if (w.frames[t].slot != slot) {
                slot = w.frames[t].slot;
                if (!readSpecRecord(env, back, slot, s, useCache, firstSlot, &records[t])) {
                    dropFrames(back);
                    return;
                }
            } else {
                records[t] = records[t - 1];
            }
        }
        setWeights(w, first, records, solved);
        syWave_Solve(&w, solved + first, result);
        for (uint32_t t = 0; t < solved; ++t)
            w.values[t][s] = result[t + first];
    }
    // Stream 0 carries the gain; the frequencies start at index 1 of w.values.
    for (uint32_t t = 0; t < solved; ++t)
        w.frames[t].gain = syWave_Gain(w.values[t][0]);

    // The order matters: leaveBatch removes the spoken frames and keeps their last values, which
    // synthesizeFrames has to read first.
    synthesizeFrames(env, back, solved, count);
    leaveBatch(back, n, count);
}

void syWave_SynthesizeSet(syEnv *env, syBack *back, uint32_t count)
{
    syWave &w = back->work->wave;
    if (count > SY_BACK_FRAMES)
        count = SY_BACK_FRAMES;
    if (count == 0 || !syEnv_Ok(env))
        return;
    // Speaks frames without solving: periods, gains and w.values of the first count frames must be
    // filled in by the caller, as must w.voiced. All of them leave, so no frame is pending
    // afterwards.
    w.frameCount = count;
    synthesizeFrames(env, back, count, count);
    leaveBatch(back, count, count);
}

// End of text (finishOutput).
void syWave_Finish(syEnv *env, syBack *back)
{
    syWave &w = back->work->wave;
    // The end of the last period, raised to the length of the fade so that the start of the fade
    // cannot fall below sample 0.
    uint64_t position = w.outPosition >> 16;
    if (position < SY_WAVE_FADE_SAMPLES)
        position = SY_WAVE_FADE_SAMPLES;
    if (w.textEnd != 0) {
        for (uint32_t i = 0; i < SY_WAVE_FADE_SAMPLES; ++i) {
            // The fade covers the samples just before the end, from full level at i = 0 down to 1
            // / SY_WAVE_FADE_SAMPLES. Positions past the buffer are silence and need none.
            const uint64_t at = position - SY_WAVE_FADE_SAMPLES + i;
            if (at < SY_WAVE_OUT_SAMPLES)
                w.out[at] = static_cast<int16_t>(w.out[at] * static_cast<int32_t>(SY_WAVE_FADE_SAMPLES - i) /
                                                 static_cast<int32_t>(SY_WAVE_FADE_SAMPLES));
        }
    }
    const uint32_t total = static_cast<uint32_t>(position > 0xFFFFFFFFu ? 0xFFFFFFFFu : position);
    w.outPosition = static_cast<uint64_t>(total) << 16;
    // Sends everything up to the end, including silence the buffer does not hold. Samples behind
    // the end, such as the rest of a ring-out, are then cleared and not spoken.
    emitBefore(env, back, total);
    std::memset(w.out, 0, sizeof w.out);
    w.outPosition = 0;
}

}  // extern "C"
