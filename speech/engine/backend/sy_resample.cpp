/* Resampler of the output channel's timbre change.
 *
 * Time runs in units of 2^-28 s: an input sample lasts inStep units, an
 * output sample outStep units. Run sees its block as the 9 history samples
 * followed by the n new inputs (block position k holds hist[k] for k < 9,
 * in[k - 9] after). An output instant at time t (from block position 0) lies
 * at position p = t / inStep and is the weighted sum of the ten samples
 * floor(p) - 4 .. floor(p) + 5, so the block can serve the instants with
 * floor(p) in 4 .. n + 3; the first instant not served is carried to the next
 * block, which starts n positions later.
 *
 * A sample at distance d (time units) from the instant weighs
 * window[(d x cutoff) >> 21], index 302 (the window's 0) beyond the table:
 * with cutoff = rate x pi / 8 for the lower rate, index i is i / 16 radians
 * of a sinc whose zeros fall on that rate's sample times. Products are taken
 * >> 15 (Q15 window), the sum times the gain >> 15, saturated.
 *
 * The carried phase is the time of the next instant past block position 4,
 * less 32768, in a 16-bit word: it spans a whole output step for output rates
 * above 4,096 Hz; for lower rates it saturates. */
#include "speech/engine/backend/sy_resample.h"

#include "speech/engine/data/sy_tables.h"

namespace {

constexpr uint32_t kTimeOne = 1u << 28;
constexpr int64_t kPhaseBias = 32768;
constexpr int32_t kTapsBefore = 4;  // samples before the instant's position
constexpr int32_t kTaps = 10;
constexpr uint32_t kWindowLast = 302;

// Cut-off constants of the usual rates (rate x pi / 8, as the table gives).
struct CutoffRow {
    uint32_t rate;
    int16_t cutoff;
};
constexpr CutoffRow kCutoffs[] = {
    {4000, 1570},  {6000, 2356},  {8000, 3141},  {11025, 4329},
    {16000, 6283}, {22050, 8659}, {24000, 9424}, {32000, 12566},
};

int16_t cutoffFor(uint32_t rate)
{
    for (const CutoffRow &row : kCutoffs) {
        if (row.rate == rate) return row.cutoff;
    }
    // rate x pi / 8 rounded, in integers: pi ~ 355 / 113 is too coarse for
    // high rates, so scale by 2^24 (pi x 2^24 / 8 = 6588397.3).
    const uint64_t c = ((uint64_t)rate * 6588397u + (1u << 23)) >> 24;
    return c > 32767u ? (int16_t)32767 : (int16_t)c;
}

int16_t sat16(int64_t v)
{
    if (v > 32767) return 32767;
    if (v < -32768) return -32768;
    return (int16_t)v;
}

// Window weight at scaled distance s = |d| x cutoff.
inline int32_t weight(uint32_t s)
{
    uint32_t i = s >> 21;
    i = i < kWindowLast ? i : kWindowLast;
    return syTab_ResampleWindow303[i];
}

// Weights of the ten taps around an instant. j0 = floor(p) - 4 is the first
// tap's block position; fracScaled = (t - floor(p) x inStep) x cutoff and
// step = inStep x cutoff. Taps 0..4 lie at or before the instant (distance
// (4 - k) x inStep + frac), taps 5..9 after it ((k - 4) x inStep - frac).
// The cut-off comes from the lower rate, so inStep x cutoff stays within
// about 2^28 x pi / 8 and five of it (the farthest tap) fit 32 bits; the
// farthest tap reaches entry 251 or so.
inline void weights(int32_t *w, uint32_t fracScaled, uint32_t step)
{
    uint32_t before = fracScaled + 4u * step;
    for (int32_t k = 0; k < 5; ++k) {
        w[k] = weight(before);
        before -= step;
    }
    uint32_t after = step - fracScaled;
    for (int32_t k = 5; k < kTaps; ++k) {
        w[k] = weight(after);
        after += step;
    }
}

// Each product >> 15, summed, times the gain >> 15, saturated.
inline int16_t interpolate(const int16_t *taps, const int32_t *w, int16_t gain)
{
    // Eight taps in a loop the compiler can vectorize, then the last two.
    int32_t sum = 0;
    for (int32_t k = 0; k < 8; ++k) sum += (taps[k] * w[k]) >> 15;
    sum += (taps[8] * w[8]) >> 15;
    sum += (taps[9] * w[9]) >> 15;
    return sat16(((int64_t)sum * gain) >> 15);
}

}  // namespace

extern "C" void syResampler_Init(syResampler *rs, uint32_t inRate, uint32_t outRate)
{
    if (rs == nullptr) return;
    for (uint32_t k = 0; k < SY_RESAMPLE_HISTORY; ++k) rs->hist[k] = 0;
    rs->phase = (int16_t)-kPhaseBias;
    if (inRate == 0 || outRate == 0) {
        // No resampling possible: Run and OutCount give nothing.
        rs->gain = 0;
        rs->cutoff = 0;
        rs->inStep = rs->outStep = rs->outStep2 = 0;
        return;
    }
    rs->inStep = kTimeOne / inRate;
    rs->outStep = kTimeOne / outRate;
    rs->outStep2 = rs->outStep;
    rs->gain = outRate >= inRate ? (int16_t)32767 : (int16_t)((uint64_t)outRate * 32768u / inRate);
    rs->cutoff = cutoffFor(outRate < inRate ? outRate : inRate);
}

extern "C" uint32_t syResampler_OutCount(const syResampler *rs, uint32_t n)
{
    if (rs == nullptr || n == 0 || rs->outStep == 0) return 0;
    const uint64_t c = (uint64_t)n * rs->inStep / rs->outStep + 2u;
    return c > 0xFFFFFFFFu ? 0xFFFFFFFFu : (uint32_t)c;
}

extern "C" uint32_t syResampler_Run(syResampler *rs, const int16_t *in, uint32_t n, int16_t *out, uint32_t capacity)
{
    if (rs == nullptr || in == nullptr || n == 0 || rs->inStep == 0 || rs->outStep == 0) return 0;
    if (out == nullptr) capacity = 0;
    const uint32_t inStep = rs->inStep;
    const uint32_t cutoff = rs->cutoff > 0 ? (uint32_t)rs->cutoff : 0u;
    const uint32_t step = inStep * cutoff;
    const int16_t gain = rs->gain;
    // The instant as block position pos and the time past it, frac; output
    // steps advance them by whole positions and a remainder.
    const uint64_t t = (uint64_t)((int64_t)rs->phase + kPhaseBias) + (uint64_t)kTapsBefore * inStep;
    uint64_t pos = t / inStep;
    uint32_t frac = (uint32_t)(t % inStep);
    const uint64_t posStep = rs->outStep / inStep;
    const uint32_t fracStep = rs->outStep % inStep;
    // Instants are served while their position is below n + 4.
    const uint64_t endPos = (uint64_t)n + kTapsBefore;
    uint32_t produced = 0;

    // The weights depend only on frac: they are worked out again only when
    // it changes (never, when the output step is a whole number of inputs).
    int32_t w[kTaps];
    uint32_t wFrac = frac;
    weights(w, frac * cutoff, step);
    for (; pos < endPos && produced < capacity; ++produced) {
        if (frac != wFrac) {
            weights(w, frac * cutoff, step);
            wFrac = frac;
        }
        const uint64_t j0 = pos - kTapsBefore;
        if (j0 >= SY_RESAMPLE_HISTORY) {
            out[produced] = interpolate(in + (j0 - SY_RESAMPLE_HISTORY), w, gain);
        } else {
            // Taps reaching into the history: gathered.
            int16_t taps[kTaps];
            for (uint64_t k = 0; k < (uint64_t)kTaps; ++k) {
                const uint64_t j = j0 + k;
                taps[k] = j < SY_RESAMPLE_HISTORY ? rs->hist[j] : in[j - SY_RESAMPLE_HISTORY];
            }
            out[produced] = interpolate(taps, w, gain);
        }
        pos += posStep;
        frac += fracStep;
        if (frac >= inStep) {
            frac -= inStep;
            ++pos;
        }
    }
    // Output beyond the capacity is dropped; time still runs to the block's
    // end, so the next block starts in step.
    while (pos < endPos) {
        pos += posStep;
        frac += fracStep;
        if (frac >= inStep) {
            frac -= inStep;
            ++pos;
        }
    }

    // The last 9 positions of the block become the history.
    if (n >= SY_RESAMPLE_HISTORY) {
        for (uint32_t k = 0; k < SY_RESAMPLE_HISTORY; ++k) rs->hist[k] = in[n - SY_RESAMPLE_HISTORY + k];
    } else {
        for (uint32_t k = 0; k < SY_RESAMPLE_HISTORY - n; ++k) rs->hist[k] = rs->hist[k + n];
        for (uint32_t k = 0; k < n; ++k) rs->hist[SY_RESAMPLE_HISTORY - n + k] = in[k];
    }
    const int64_t rest = (int64_t)(pos - endPos) * inStep + frac;
    rs->phase = sat16(rest - kPhaseBias);
    return produced;
}
