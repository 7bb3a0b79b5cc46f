// The prompt-sound class (sy_prompt_sounds.h): a processor class of the
// chunk router whose one instance, embedded in the class record, plays the
// sound a type-11 chunk names from the packs' sound-data section, and the
// lookup of a sound by the tokens of its spelled name in the sound lexicon
// (layout in sy_layouts.h), which the text preprocessor uses.
//
// Every lexicon read goes through the bounded readers below: an offset or
// count from the lexicon that points outside its section fails the status
// word and finds nothing. A lookup never answers 0 for a failure (0 is a
// sound), and a token count beyond the lexicon's group table is no sound
// rather than a read of whatever follows the table.
#include "speech/engine/chain/sy_prompt_sounds.h"

#include <cstddef>
#include <cstring>

#include "speech/engine/backend/sy_voice.h"
#include "speech/engine/data/sy_ids.h"
#include "speech/engine/data/sy_layouts.h"

namespace {

// The bid for the prompt-sound category.
constexpr uint32_t kSoundsBid = 2u;
// Longest token list and name a lookup takes.
constexpr uint32_t kMaxTokens = 255u;
constexpr uint32_t kMaxTotal = 65535u;
// Name bytes compared per read.
constexpr uint32_t kCompareBytes = 256u;

syPromptSounds *fromClass(syProcClass *cls)
{
    return reinterpret_cast<syPromptSounds *>(cls);
}

syPromptSounds *fromProc(syProc *proc)
{
    return reinterpret_cast<syPromptSounds *>(reinterpret_cast<char *>(proc) - offsetof(syPromptSounds, inst));
}

// ---- Bounded lexicon readers: n bytes at offset at of the section, or the
// status word 0 and false. ----

bool readBytesAt(syEnv *env, syResItem *item, uint64_t at, void *dest, uint32_t n)
{
    return syRes_SeekFor(env, item, at, n) && syRes_ReadBytes(env, item, dest, n) != 0 && syEnv_Ok(env);
}

// The lexicon's three area offsets.
struct Areas {
    uint32_t text;
    uint32_t offsets;
    uint32_t keys;
};

// Whether entry `entry`'s (type, length) pairs at patterns equal the given
// ones; *failed after a read that failed.
bool patternEquals(syEnv *env, syResItem *lex, uint64_t at, uint32_t n, const uint8_t *types,
                   const uint8_t *lengths, bool *failed)
{
    uint8_t pairs[2u * kMaxTokens];
    if (!readBytesAt(env, lex, at, pairs, 2u * n)) {
        *failed = true;
        return false;
    }
    for (uint32_t i = 0; i < n; ++i) {
        if (pairs[2u * i] != types[i] || pairs[2u * i + 1u] != lengths[i])
            return false;
    }
    return true;
}

// Whether the total name bytes at `at` equal text; *failed after a read that
// failed.
bool nameEquals(syEnv *env, syResItem *lex, uint64_t at, uint32_t total, const uint8_t *text, bool *failed)
{
    uint8_t piece[kCompareBytes];
    for (uint32_t done = 0; done < total;) {
        const uint32_t n = total - done < kCompareBytes ? total - done : kCompareBytes;
        if (!readBytesAt(env, lex, at + done, piece, n)) {
            *failed = true;
            return false;
        }
        if (std::memcmp(piece, text + done, n) != 0)
            return false;
        done += n;
    }
    return true;
}

// ---- Class operations ----

void classRelease(syProcClass *cls)
{
    (void)cls;  // closePromptSounds gives the record's parts back
}

uint32_t classBid(syProcClass *cls, uint32_t category, uint32_t arg)
{
    (void)cls;
    (void)arg;
    return category == SY_CAT_SOUNDS ? kSoundsBid : 0u;
}

syProc *classCreate(syProcClass *cls)
{
    return &fromClass(cls)->inst;
}

const syProcClassOps kClassOps = {classRelease, classBid, classCreate};

// ---- Instance operations ----

void instRelease(syProc *proc)
{
    (void)proc;
}

void instBegin(syProc *proc, void *scratch, uint32_t size)
{
    (void)proc;
    (void)scratch;
    (void)size;
}

// A type-11 chunk is taken whether or not it can play (no data section, no
// decoder for it, fewer than two bytes): the sound is the chunk's only
// reading. A read that failed while playing declines it.
int32_t instFeed(syProc *proc, uint32_t type, const uint8_t *text, uint32_t length)
{
    if (type != SY_CHUNK_SOUND)
        return SY_FEED_DECLINED;
    syPromptSounds *rec = fromProc(proc);
    if (!syEnv_Ok(rec->env))
        return SY_FEED_DECLINED;
    if (rec->decoder != nullptr && text != nullptr && length >= 2u) {
        const uint32_t k = static_cast<uint32_t>(text[0]) | (static_cast<uint32_t>(text[1]) << 8);
        rec->decoder->ops->play(rec->decoder, k);
    }
    return syEnv_Ok(rec->env) ? SY_FEED_TAKEN : SY_FEED_DECLINED;
}

// A sound leaves its own format in the channel: the current speaker's is put
// back so speech after it is set up anew. This is the channel's state, not
// output, so it passes whatever the output voice (the decoder set the
// sound's format regardless of it too).
void instEnd(syProc *proc)
{
    syPromptSounds *rec = fromProc(proc);
    if (!syEnv_Ok(rec->env) || rec->speaker == nullptr || rec->filter == nullptr || rec->filter->channel == nullptr)
        return;
    const uint32_t code = probeVoice(rec->env, rec->packs, *rec->speaker);
    if (code != 0u)
        syOut_SetFormat(rec->filter->channel, code);
}

const syProcOps kInstOps = {instRelease, instBegin, instFeed, instEnd};

}  // namespace

extern "C" {

syProcClass *createPromptSounds(syEnv *env, syPromptSounds *rec, syResPackList *packs, syChooser *chooser,
                                syFilter *filter, const uint8_t *speaker)
{
    if (!syEnv_Ok(env))
        return nullptr;
    if (rec == nullptr) {
        syEnv_Fail(env);
        return nullptr;
    }
    std::memset(rec, 0, sizeof(*rec));
    rec->cls.ops = &kClassOps;
    rec->inst.ops = &kInstOps;
    rec->env = env;
    rec->packs = packs;
    rec->filter = filter;
    rec->speaker = speaker;
    if (packs != nullptr) {
        rec->lexicon = syRes_Find(env, packs, &syId_SoundLexicon);
        rec->data = syRes_Find(env, packs, &syId_SoundData);
    }
    if (rec->data != nullptr && chooser != nullptr)
        rec->decoder = chooser->ops->choose(chooser, rec->data);
    if (!syEnv_Ok(env)) {
        closePromptSounds(env, rec);
        return nullptr;
    }
    return &rec->cls;
}

void closePromptSounds(syEnv *env, syPromptSounds *rec)
{
    if (env == nullptr || rec == nullptr)
        return;
    if (rec->decoder != nullptr)
        rec->decoder->ops->release(rec->decoder);
    rec->decoder = nullptr;
    syRes_FreeItem(env, rec->data);
    rec->data = nullptr;
    syRes_FreeItem(env, rec->lexicon);
    rec->lexicon = nullptr;
}

uint32_t findSoundName(syEnv *env, syPromptSounds *rec, uint32_t n, const uint8_t *types, const uint8_t *lengths,
                       uint32_t total, const uint8_t *text)
{
    if (!syEnv_Ok(env) || rec == nullptr || rec->lexicon == nullptr || rec->data == nullptr || n == 0u ||
        n > kMaxTokens || total > kMaxTotal || types == nullptr || lengths == nullptr ||
        (text == nullptr && total > 0u))
        return SY_SOUND_NONE;
    syResItem *lex = rec->lexicon;
    Areas areas{};
    if (!syRes_ReadU32At(env, lex, SY_SOUNDLEX_TEXT_AREA_OFFSET, &areas.text) ||
        !syRes_ReadU32At(env, lex, SY_SOUNDLEX_OFFSET_TABLE_OFFSET, &areas.offsets) ||
        !syRes_ReadU32At(env, lex, SY_SOUNDLEX_KEY_AREA_OFFSET, &areas.keys))
        return SY_SOUND_NONE;
    // The group table ends where the first area begins, and holds no group
    // past the most tokens a name has: a longer token list is an ordinary
    // text that names no sound.
    uint32_t groupsEnd = areas.text < areas.offsets ? areas.text : areas.offsets;
    groupsEnd = groupsEnd < areas.keys ? groupsEnd : areas.keys;
    const uint64_t record = SY_SOUNDLEX_GROUP_OFFSET(static_cast<uint64_t>(n));
    if (n > SY_SOUNDLEX_MAX_TOKENS || record + SY_SOUNDLEX_GROUP_BYTES > groupsEnd)
        return SY_SOUND_NONE;
    uint32_t patterns = 0;
    uint32_t first = 0;
    uint32_t count = 0;
    if (!syRes_ReadU32At(env, lex, record + SY_SOUNDLEX_GROUP_PATTERNS, &patterns) ||
        !syRes_ReadU16At(env, lex, record + SY_SOUNDLEX_GROUP_FIRST, &first) ||
        !syRes_ReadU16At(env, lex, record + SY_SOUNDLEX_GROUP_COUNT, &count))
        return SY_SOUND_NONE;
    bool failed = false;
    for (uint32_t e = 0; e < count; ++e) {
        const uint64_t entry = static_cast<uint64_t>(first) + e;
        uint32_t key = 0;
        if (!syRes_ReadU16At(env, lex, areas.keys + 2u * entry, &key))
            return SY_SOUND_NONE;
        if (key != total)
            continue;
        if (!patternEquals(env, lex, patterns + 2ull * n * e, n, types, lengths, &failed)) {
            if (failed)
                return SY_SOUND_NONE;
            continue;
        }
        uint32_t name = 0;
        if (!syRes_ReadU32At(env, lex, areas.offsets + 4u * entry, &name))
            return SY_SOUND_NONE;
        if (nameEquals(env, lex, static_cast<uint64_t>(areas.text) + name, total, text, &failed))
            return entry < SY_SOUND_NONE ? static_cast<uint32_t>(entry) : SY_SOUND_NONE;
        if (failed)
            return SY_SOUND_NONE;
    }
    return SY_SOUND_NONE;
}

}  // extern "C"
