/* The audio output channel: everything the engine produces reaches the host
 * through here.
 *
 * Gain and timbre are changes of 16-bit samples: blocks of any other kind
 * (8-bit silence in particular) go to the host as they are. The timbre
 * resampler's buffer is sized by its own bound for a full piece, and Run is
 * told that capacity, so no factor can write past it. Silence is scaled by
 * the current 1024-based speed factor directly (n x factor / 1024): a slower
 * speed gives longer pauses. */
#include "speech/engine/backend/sy_out.h"

#include "speech/engine/data/sy_props.h"
#include "speech/engine/frame/sy_heap.h"
#include "speech/engine/frame/sy_scale.h"

namespace {

constexpr uint32_t kKind8 = 1;
constexpr uint32_t kKind16 = 2;
constexpr uint32_t kClasses = 3;

bool running(const syOutChannel *ch)
{
    return syEnv_Ok(ch->env) && (ch->runState == nullptr || *ch->runState != 0);
}

// Stores a callback's result; a nonzero one stops the run.
void settle(syOutChannel *ch, int result)
{
    ch->runResult = (uint16_t)result;
    if (result != 0 && ch->runState != nullptr) *ch->runState = 0;
}

// Timbre factor of the current voice class; 128 for a class without one.
int32_t currentFactor(const syOutChannel *ch)
{
    return ch->voiceClass < kClasses ? ch->timbre[ch->voiceClass] : SY_TIMBRE_NEUTRAL;
}

// Input and output rates of the timbre change for the current format and
// class; false when nothing is to be resampled.
bool timbreRates(const syOutChannel *ch, uint32_t *inRate, uint32_t *outRate)
{
    const int32_t factor = currentFactor(ch);
    const uint32_t rate = syFormatSampleRate(ch->format);
    if (factor == SY_TIMBRE_NEUTRAL || rate == 0) return false;
    *inRate = rate;
    *outRate = factor > 0 ? (uint32_t)((uint64_t)rate * (uint32_t)factor / SY_TIMBRE_NEUTRAL) : 0u;
    return true;
}

// Sets the resampler up for the current format, class and factor.
void setUpResampler(syOutChannel *ch)
{
    uint32_t inRate = 0, outRate = 0;
    if (timbreRates(ch, &inRate, &outRate)) syResampler_Init(&ch->rs, inRate, outRate);
}

// Resamples count samples in pieces into a bottom-end buffer and sends each
// piece's output.
void writeResampled(syOutChannel *ch, const int16_t *samples, uint32_t count)
{
    uint32_t inRate = 0, outRate = 0;
    if (!timbreRates(ch, &inRate, &outRate)) return;
    // The class or a factor changed without a new format: set up afresh.
    syResampler expected;
    syResampler_Init(&expected, inRate, outRate);
    if (ch->rs.inStep != expected.inStep || ch->rs.outStep != expected.outStep) ch->rs = expected;

    const uint32_t capacity = syResampler_OutCount(&ch->rs, SY_OUT_PIECE_SAMPLES);
    if (capacity == 0) return;
    const uint32_t bytes = capacity * (uint32_t)sizeof(int16_t);
    int16_t *buffer = (int16_t *)syHeap_AllocTemp(ch->env->arena, bytes);
    if (buffer == nullptr) {
        syEnv_Fail(ch->env);
        return;
    }
    for (uint32_t done = 0; done < count;) {
        const uint32_t piece = count - done < SY_OUT_PIECE_SAMPLES ? count - done : SY_OUT_PIECE_SAMPLES;
        const uint32_t produced = syResampler_Run(&ch->rs, samples + done, piece, buffer, capacity);
        done += piece;
        if (produced == 0) continue;
        const int result = ch->output(ch->outUser, ch->format, buffer, produced * (uint32_t)sizeof(int16_t));
        if (result != 0) {
            settle(ch, result);
            break;
        }
    }
    syHeap_FreeTemp(ch->env->arena, buffer, bytes);
}

}  // namespace

extern "C" void syOut_SetFormat(syOutChannel *ch, uint32_t code)
{
    if (ch == nullptr || !syEnv_Ok(ch->env) || code == 0) return;
    ch->format = code;
    setUpResampler(ch);
}

extern "C" void syOut_Start(syOutChannel *ch)
{
    if (ch == nullptr || !syEnv_Ok(ch->env) || ch->output == nullptr) return;
    const int32_t one = 1;
    settle(ch, ch->output(ch->outUser, 0, &one, (uint32_t)sizeof(one)));
}

extern "C" void syOut_Write(syOutChannel *ch, void *samples, uint32_t bytes)
{
    if (ch != nullptr && ch->poll != nullptr) ch->poll(ch->env);
    if (ch == nullptr || bytes == 0 || samples == nullptr || !running(ch) || ch->output == nullptr ||
        ch->outputVoice == 0)
        return;
    if (syFormatKind(ch->format) == kKind16) {
        int16_t *s = (int16_t *)samples;
        const uint32_t count = bytes / (uint32_t)sizeof(int16_t);
        syScale_Shift(s, count, ch->gain);
        if (currentFactor(ch) != SY_TIMBRE_NEUTRAL && syFormatSampleRate(ch->format) != 0) {
            writeResampled(ch, s, count);
            return;
        }
    }
    const int result = ch->output(ch->outUser, ch->format, samples, bytes);
    if (result != 0) settle(ch, result);
}

extern "C" void syOut_Silence(syOutChannel *ch, uint32_t ms)
{
    if (ch != nullptr && ch->poll != nullptr) ch->poll(ch->env);
    if (ch == nullptr || ms == 0 || !running(ch) || ch->output == nullptr || ch->format == 0) return;
    const int64_t factor = ch->speedFactor;
    if (factor <= 0) return;
    const uint64_t n = (uint64_t)ms * syFormatSampleRate(ch->format) * (uint64_t)factor / SY_SPEED_NEUTRAL;
    if (n < 1000u) return;
    const bool eightBit = syFormatKind(ch->format) == kKind8;
    uint64_t left = n / 1000u * (eightBit ? 1u : 2u);

    uint8_t *piece = (uint8_t *)syHeap_AllocTemp(ch->env->arena, SY_OUT_SILENCE_PIECE);
    if (piece == nullptr) {
        syEnv_Fail(ch->env);
        return;
    }
    while (left > 0 && running(ch)) {
        // Refilled each time: the write may change its block in place.
        for (uint32_t k = 0; k < SY_OUT_SILENCE_PIECE; ++k) piece[k] = eightBit ? 128u : 0u;
        const uint32_t bytes = left < SY_OUT_SILENCE_PIECE ? (uint32_t)left : SY_OUT_SILENCE_PIECE;
        syOut_Write(ch, piece, bytes);
        left -= bytes;
    }
    syHeap_FreeTemp(ch->env->arena, piece, SY_OUT_SILENCE_PIECE);
}

extern "C" void syProgress_Report(syOutChannel *ch, uint32_t position, uint32_t length)
{
    if (ch == nullptr || !syEnv_Ok(ch->env) || ch->progress == nullptr) return;
    ch->position = position;
    ch->length = length;
    settle(ch, ch->progress(ch->hostUser, position, length));
}

extern "C" void syProgress_Advance(syOutChannel *ch)
{
    if (ch == nullptr || !syEnv_Ok(ch->env) || ch->progress == nullptr) return;
    ch->position += ch->length;
    ch->length = 0;
    settle(ch, ch->progress(ch->hostUser, ch->position, 0));
}

extern "C" int16_t syOut_TimbreFactor(int32_t value)
{
    // value / 4 truncates toward zero; the difference is taken as 16 bits.
    const int32_t d = (int16_t)(uint16_t)(uint32_t)(value / 4 - 12288);
    return (int16_t)(((d * d) >> 21) + 56);
}

extern "C" void syOut_OnParam(syEnv *env, void *data, const char *name, intptr_t value)
{
    syOutChannel *ch = (syOutChannel *)data;
    if (ch == nullptr || !syEnv_Ok(env) || name == nullptr) return;
    if (name == syProp_Timbre || name == syProp_TimbreCE || name == syProp_TimbrePE) {
        const int16_t factor = syOut_TimbreFactor((int32_t)value);
        if (name == syProp_Timbre) {
            for (uint32_t k = 0; k < kClasses; ++k) ch->timbre[k] = factor;
        } else {
            ch->timbre[name == syProp_TimbreCE ? 1 : 2] = factor;
        }
        // Follow the change at once (the history starts anew).
        if (ch->format != 0) setUpResampler(ch);
    } else if (name == syProp_OutputVoice) {
        ch->outputVoice = value != 0;
    } else if (name == syProp_Speed || name == syProp_SpeedCE || name == syProp_SpeedPE) {
        // A 1024-based factor.
        ch->speedFactor = value < 0 ? (int16_t)0 : value > 32767 ? (int16_t)32767 : (int16_t)value;
    }
}
