/* Prompt-sound decoder classes and decoders (sy_sound.h): IMA ADPCM sounds
 * straight to the host's output callback, G.723.1 sounds through the output
 * channel. Section layout in sy_layouts.h.
 *
 * Sound table: the table's length is not stored; it runs up to the first
 * sound, so it holds (offset[0] - 40) / 4 entries. An ADPCM sound ends where
 * the next begins, the last at the section end. A number past the table
 * plays nothing and leaves the status alone (a text may name any number); an
 * offset outside the section plays nothing and sets the status 0 (a broken
 * pack). */
#include "speech/engine/backend/sy_sound.h"

#include "speech/engine/backend/sy_g7231_seam.h"
#include "speech/engine/backend/sy_ima.h"
#include "speech/engine/data/sy_layouts.h"
#include "speech/engine/data/sy_props.h"
#include "speech/engine/frame/sy_heap.h"
#include "speech/engine/frame/sy_scale.h"

namespace {

/* Samples of the G.723.1 decoder's delay: the first wanted sample lies this
 * far into the decoded stream. */
constexpr uint32_t kG7231Delay = 60u;
/* Starts beyond this byte offset decode only the last kG7231Frames frames
 * before the wanted one. */
constexpr uint32_t kG7231FarStart = 96359u;
constexpr uint32_t kG7231Frames = 200u;
/* Sample kind of the output format: both decoders give 16-bit samples, so
 * the kind is set whatever the section's low byte holds (a bare rate code
 * would reach the channel as a format without a kind). */
constexpr uint32_t kKind16 = 0x200u;
/* ADPCM blocks read from the pack at once. */
constexpr uint32_t kAdpcmReadBlocks = 16u;

/* The codec byte of the section's format word, or -1 after a failed read. */
int32_t readCodec(syEnv *env, syResItem *section, uint32_t *word)
{
    if (!syRes_ReadU16At(env, section, SY_SOUND_FORMAT_OFFSET, word))
        return -1;
    return static_cast<int32_t>(*word >> 8);
}

/* Table entries, from the first offset; status 0 when that offset lies
 * beyond the section. */
bool readCount(syEnv *env, syResItem *section, uint32_t *count)
{
    uint32_t first = 0;
    if (!syRes_ReadU32At(env, section, SY_SOUND_TABLE_OFFSET, &first))
        return false;
    if (first > syRes_ItemSize(section)) {
        syEnv_Fail(env);
        return false;
    }
    *count = first < SY_SOUND_TABLE_OFFSET + 4u ? 0u : (first - SY_SOUND_TABLE_OFFSET) / 4u;
    return true;
}

/* Start of sound k (and for ADPCM its end) as section offsets. false: play
 * nothing (status 0 when the table is broken, unchanged when k is past it). */
bool soundSpan(sySoundDecoder *dec, uint32_t k, bool nextEnds, uint32_t *start, uint32_t *end)
{
    syEnv *env = dec->cls->env;
    syResItem *section = dec->section;
    if (k >= dec->count)
        return false;
    const uint32_t size = syRes_ItemSize(section);
    const uint64_t tableEnd = SY_SOUND_TABLE_OFFSET + 4ull * dec->count;
    const uint64_t entry = SY_SOUND_TABLE_OFFSET + 4ull * k;
    if (!syRes_ReadU32At(env, section, entry, start))
        return false;
    *end = size;
    if (nextEnds && k + 1u < dec->count && !syRes_ReadU32At(env, section, entry + 4u, end))
        return false;
    if (*start < tableEnd || *start > *end || *end > size) {
        syEnv_Fail(env);
        return false;
    }
    return true;
}

void onVolume(syEnv *env, void *data, const char *name, intptr_t value)
{
    (void)env;
    if (name == syProp_Volume)
        static_cast<sySoundClass *>(data)->volume = static_cast<int32_t>(value);
}

void releaseClass(sySoundClass *cls)
{
    syParam_RemoveListener(cls->env, cls->params);
    syHeap_Free(cls->env->arena, cls, sizeof(sySoundClass));
}

sySoundClass *createClass(syEnv *env, syOutChannel *channel, syParamListener **params, const sySoundClassOps *ops,
                          uint32_t codec)
{
    if (!syEnv_Ok(env))
        return NULL;
    sySoundClass *cls = static_cast<sySoundClass *>(syHeap_Alloc(env->arena, sizeof(sySoundClass)));
    if (cls == NULL) {
        syEnv_Fail(env);
        return NULL;
    }
    cls->ops = ops;
    cls->env = env;
    cls->channel = channel;
    cls->params = params;
    cls->volume = 0;
    cls->codec = codec;
    syParam_AddListener(env, params, onVolume, cls);
    if (!syEnv_Ok(env)) {
        syHeap_Free(env->arena, cls, sizeof(sySoundClass));
        return NULL;
    }
    return cls;
}

sySoundDecoder *newDecoder(sySoundClass *cls, syResItem *section, const sySoundDecoderOps *ops, uint32_t word)
{
    syEnv *env = cls->env;
    uint32_t count = 0;
    if (!readCount(env, section, &count))
        return NULL;
    sySoundDecoder *dec = static_cast<sySoundDecoder *>(syHeap_Alloc(env->arena, sizeof(sySoundDecoder)));
    if (dec == NULL) {
        syEnv_Fail(env);
        return NULL;
    }
    dec->ops = ops;
    dec->cls = cls;
    dec->section = section;
    dec->format = (word & 0xFFu) | kKind16;
    dec->frameBytes = 0;
    dec->tableOffset = SY_SOUND_TABLE_OFFSET;
    dec->count = count;
    dec->level = static_cast<int32_t>(SY_SOUND_DEFAULT_LEVEL);
    dec->codecState = NULL;
    return dec;
}

/* ---- IMA ADPCM ---- */

bool runStopped(const syOutChannel *ch)
{
    return ch->runState != NULL && *ch->runState == 0;
}

void adpcmRelease(sySoundDecoder *dec)
{
    syHeap_Free(dec->cls->env->arena, dec, sizeof(sySoundDecoder));
}

/* Decodes the sound a block at a time and hands each block, scaled to the
 * volume, to the host's output callback itself (no gain, no timbre). A
 * nonzero callback result stops the run; the output voice switched off or
 * a run ended (after the channel's poll) ends the sound before its next
 * block. The coded bytes are read kAdpcmReadBlocks blocks at a time. */
void adpcmPlay(sySoundDecoder *dec, uint32_t k)
{
    sySoundClass *cls = dec->cls;
    syEnv *env = cls->env;
    syOutChannel *ch = cls->channel;
    uint32_t start = 0;
    uint32_t end = 0;
    if (!syEnv_Ok(env) || !soundSpan(dec, k, true, &start, &end))
        return;
    syOut_SetFormat(ch, dec->format);
    syImaState state;
    syIma_Reset(&state);
    uint8_t coded[kAdpcmReadBlocks * SY_SOUND_IMA_BLOCK_BYTES];
    int16_t pcm[2u * SY_SOUND_IMA_BLOCK_BYTES];
    uint32_t have = 0;  /* bytes read into coded */
    uint32_t used = 0;  /* of them decoded */
    for (uint32_t at = start; at < end;) {
        /* The blocks bypass the channel's write: poll for an exit here. */
        if (ch->poll != NULL)
            ch->poll(env);
        if (!syEnv_Ok(env) || ch->outputVoice == 0 || runStopped(ch))
            return;
        if (used == have) {
            have = end - at < sizeof(coded) ? end - at : static_cast<uint32_t>(sizeof(coded));
            used = 0;
            dec->section->current = dec->section->start + at;
            if (!syRes_ReadBytes(env, dec->section, coded, have))
                return;
        }
        const uint32_t n = have - used < SY_SOUND_IMA_BLOCK_BYTES ? have - used : SY_SOUND_IMA_BLOCK_BYTES;
        syIma_DecodeBytes(&state, coded + used, n, pcm);
        used += n;
        at += n;
        if (ch->output == NULL)
            continue;
        syScale_Volume(pcm, 2u * n, static_cast<int32_t>(SY_SOUND_DEFAULT_LEVEL), cls->volume);
        const int result = ch->output(ch->outUser, dec->format, pcm, 4u * n);
        ch->runResult = static_cast<uint16_t>(result);
        if (result != 0) {
            syParam_Broadcast(env, cls->params, syProp_State, 0);
            return;
        }
    }
}

void adpcmPlayRange(sySoundDecoder *dec, uint32_t k, uint32_t a, uint32_t n)
{
    (void)a;
    (void)n;
    adpcmPlay(dec, k);
}

const sySoundDecoderOps kAdpcmOps = {adpcmRelease, adpcmPlay, adpcmPlayRange};

int adpcmAccepts(sySoundClass *cls, syResItem *section)
{
    uint32_t word = 0;
    if (!syEnv_Ok(cls->env))
        return 0;
    return readCodec(cls->env, section, &word) == static_cast<int32_t>(SY_SOUND_CODEC_IMA);
}

sySoundDecoder *adpcmCreate(sySoundClass *cls, syResItem *section)
{
    uint32_t word = 0;
    if (!syEnv_Ok(cls->env) || readCodec(cls->env, section, &word) != static_cast<int32_t>(SY_SOUND_CODEC_IMA))
        return NULL;
    return newDecoder(cls, section, &kAdpcmOps, word);
}

const sySoundClassOps kAdpcmClassOps = {releaseClass, adpcmAccepts, adpcmCreate};

/* ---- G.723.1 ---- */

void g7231Release(sySoundDecoder *dec)
{
    syArena *arena = dec->cls->env->arena;
    if (dec->codecState != NULL)
        syHeap_Free(arena, dec->codecState, syG7231_StateBytes());
    syHeap_Free(arena, dec, sizeof(sySoundDecoder));
}

/* Decodes frame f of the sound whose frames start at base, doubled with
 * saturation. */
bool g7231Frame(sySoundDecoder *dec, uint32_t base, uint64_t f, int16_t out[SY_SOUND_G7231_FRAME_SAMPLES])
{
    syEnv *env = dec->cls->env;
    uint8_t frame[SY_SOUND_G7231_63_FRAME_BYTES];
    if (!syRes_SeekFor(env, dec->section, base + f * dec->frameBytes, dec->frameBytes) ||
        !syRes_ReadBytes(env, dec->section, frame, dec->frameBytes))
        return false;
    if (!syG7231_Decode(static_cast<syG7231State *>(dec->codecState), frame, dec->frameBytes, 0, out)) {
        syEnv_Fail(env);
        return false;
    }
    for (uint32_t i = 0; i < SY_SOUND_G7231_FRAME_SAMPLES; ++i) {
        const int32_t v = 2 * static_cast<int32_t>(out[i]);
        out[i] = static_cast<int16_t>(v > 32767 ? 32767 : (v < -32768 ? -32768 : v));
    }
    return true;
}

/* Plays n bytes (n / 2 samples; n <= 1: to the sound's end) of the decoded
 * sound from byte a. The decoder starts at frame 0, or for a start far into
 * the sound kG7231Frames frames before the wanted one. */
void g7231PlayRange(sySoundDecoder *dec, uint32_t k, uint32_t a, uint32_t n)
{
    sySoundClass *cls = dec->cls;
    syEnv *env = cls->env;
    syOutChannel *ch = cls->channel;
    uint32_t start = 0;
    uint32_t end = 0;
    uint32_t stored = 0;
    if (!syEnv_Ok(env) || dec->codecState == NULL || !soundSpan(dec, k, false, &start, &end) ||
        !syRes_ReadU32At(env, dec->section, start, &stored))
        return;
    const int64_t count = n > 1u ? static_cast<int64_t>(n / 2u) : static_cast<int64_t>(stored) - a / 2u;
    if (count <= 0)
        return;
    const uint32_t base = start + 4u;
    const uint64_t d = static_cast<uint64_t>(a / 2u) + kG7231Delay;
    const uint64_t wanted = d / SY_SOUND_G7231_FRAME_SAMPLES;
    const uint64_t first = a > kG7231FarStart ? wanted - kG7231Frames : 0u;
    /* Every frame the range needs must lie inside the section. */
    const uint64_t last = (d + static_cast<uint64_t>(count) - 1u) / SY_SOUND_G7231_FRAME_SAMPLES;
    if (base + (last + 1u) * dec->frameBytes > syRes_ItemSize(dec->section)) {
        syEnv_Fail(env);
        return;
    }
    syG7231_Reset(static_cast<syG7231State *>(dec->codecState));
    syOut_SetFormat(ch, dec->format);
    int16_t out[SY_SOUND_G7231_FRAME_SAMPLES];
    for (uint64_t f = first; f <= wanted; ++f) {
        if (!g7231Frame(dec, base, f, out))
            return;
    }
    uint64_t f = wanted;
    uint32_t pos = static_cast<uint32_t>(d % SY_SOUND_G7231_FRAME_SAMPLES);
    for (int64_t left = count; left > 0;) {
        const uint32_t avail = SY_SOUND_G7231_FRAME_SAMPLES - pos;
        const uint32_t take = left < static_cast<int64_t>(avail) ? static_cast<uint32_t>(left) : avail;
        syScale_Volume(out + pos, take, dec->level, cls->volume);
        syOut_Write(ch, out + pos, 2u * take);
        left -= take;
        pos = 0;
        if (!syEnv_Ok(env) || runStopped(ch))
            return;
        if (left > 0 && !g7231Frame(dec, base, ++f, out))
            return;
    }
}

void g7231Play(sySoundDecoder *dec, uint32_t k)
{
    g7231PlayRange(dec, k, 0u, 0u);
}

const sySoundDecoderOps kG7231Ops = {g7231Release, g7231Play, g7231PlayRange};

bool isG7231(int32_t codec)
{
    return codec == static_cast<int32_t>(SY_SOUND_CODEC_G7231_53) ||
           codec == static_cast<int32_t>(SY_SOUND_CODEC_G7231_63);
}

/* Only while a frame decoder sits behind the seam. */
int g7231Accepts(sySoundClass *cls, syResItem *section)
{
    uint32_t word = 0;
    if (!syEnv_Ok(cls->env) || syG7231_Codec() == NULL)
        return 0;
    return isG7231(readCodec(cls->env, section, &word));
}

sySoundDecoder *g7231Create(sySoundClass *cls, syResItem *section)
{
    syEnv *env = cls->env;
    uint32_t word = 0;
    if (!syEnv_Ok(env) || syG7231_Codec() == NULL)
        return NULL;
    const int32_t codec = readCodec(env, section, &word);
    if (!isG7231(codec))
        return NULL;
    /* The reference level, with the tag only. */
    uint8_t tag[4] = {0, 0, 0, 0};
    uint32_t level = SY_SOUND_DEFAULT_LEVEL;
    if (!syRes_SeekFor(env, section, SY_SOUND_TAG_OFFSET, 4u) || !syRes_ReadBytes(env, section, tag, 4u))
        return NULL;
    if (tag[0] == SY_SOUND_TAG[0] && tag[1] == SY_SOUND_TAG[1] && tag[2] == SY_SOUND_TAG[2] &&
        tag[3] == SY_SOUND_TAG[3]) {
        if (!syRes_ReadU16At(env, section, SY_SOUND_LEVEL_OFFSET, &level))
            return NULL;
        if (level == 0u)
            level = SY_SOUND_DEFAULT_LEVEL;
    }
    sySoundDecoder *dec = newDecoder(cls, section, &kG7231Ops, word);
    if (dec == NULL)
        return NULL;
    dec->frameBytes = codec == static_cast<int32_t>(SY_SOUND_CODEC_G7231_53) ? SY_SOUND_G7231_53_FRAME_BYTES
                                                                              : SY_SOUND_G7231_63_FRAME_BYTES;
    dec->level = static_cast<int32_t>(level);
    dec->codecState = syHeap_Alloc(env->arena, syG7231_StateBytes());
    if (dec->codecState == NULL) {
        syHeap_Free(env->arena, dec, sizeof(sySoundDecoder));
        syEnv_Fail(env);
        return NULL;
    }
    return dec;
}

const sySoundClassOps kG7231ClassOps = {releaseClass, g7231Accepts, g7231Create};

}  // namespace

extern "C" {

sySoundClass *createAdpcmSounds(syEnv *env, syOutChannel *channel, syParamListener **params)
{
    return createClass(env, channel, params, &kAdpcmClassOps, SY_SOUND_CODEC_IMA);
}

sySoundClass *createG7231Sounds(syEnv *env, syOutChannel *channel, syParamListener **params)
{
    return createClass(env, channel, params, &kG7231ClassOps, SY_SOUND_CODEC_G7231_63);
}

}  // extern "C"
