// The letter-sound processor (sy_letters.h): created with the instance when
// prompt sounds can be played; its class follows the speaker and internal
// language on the parameter list and bids for Latin text while the voice's
// sub-pack holds letter sounds. Its instances (in the router's arena) spell
// Latin chunks with the sound decoder the handler chooser makes for that
// section, and give the channel the voice's format back at the end.
#include "speech/engine/chain/sy_letters.h"

#include "speech/engine/backend/sy_voice.h"
#include "speech/engine/chain/sy_chain_util.h"
#include "speech/engine/data/sy_engine_data.h"
#include "speech/engine/data/sy_ids.h"
#include "speech/engine/data/sy_props.h"
#include "speech/engine/frame/sy_heap.h"

namespace {

// The text-range setting the class answers with its highest bid.
constexpr uint32_t kSpellingRange = 0x110007u;

syLetterClass *letterClass(syProcClass *cls)
{
    return reinterpret_cast<syLetterClass *>(cls);
}

// Whether speaker number voice has a sub-pack holding letter sounds. Opens
// and closes what it looks at (temporaries only).
bool hasLetterSounds(syLetterClass *cls, int32_t voice)
{
    syEnv *env = cls->env;
    const syResId *id = syData_SpeakerId(voice);
    if (id == nullptr || cls->packs == nullptr || !syEnv_Ok(env))
        return false;
    syResPackList *sub = syRes_OpenSubPack(env, cls->packs, id);
    if (sub == nullptr)
        return false;
    syResItem *item = syRes_Find(env, sub, &syId_LetterSounds);
    const bool found = item != nullptr;
    if (item != nullptr)
        syRes_FreeItem(env, item);
    syRes_ClosePackList(env, sub);
    return found;
}

// ---- instance ----

void procRelease(syProc *proc)
{
    auto *self = reinterpret_cast<syLetterProc *>(proc);
    syEnv *env = self->cls->env;
    if (self->decoder != nullptr)
        self->decoder->ops->release(self->decoder);
    if (self->item != nullptr)
        syRes_FreeItem(env, self->item);
    if (self->subPack != nullptr)
        syRes_ClosePackList(env, self->subPack);
    syHeap_Free(env->arena, self, sizeof(syLetterProc));
}

void procBegin(syProc *, void *, uint32_t) {}

// Plays sound 0..25 for each letter A..Z (either case); other bytes are
// skipped. Nothing plays while the output voice is off.
int32_t procFeed(syProc *proc, uint32_t type, const uint8_t *text, uint32_t length)
{
    if (type != SY_CHUNK_LATIN && type != SY_CHUNK_14)
        return SY_FEED_DECLINED;
    auto *self = reinterpret_cast<syLetterProc *>(proc);
    syLetterClass *cls = self->cls;
    sySoundDecoder *decoder = self->decoder;
    if (decoder == nullptr || text == nullptr)
        return SY_FEED_TAKEN;
    for (uint32_t i = 0; i < length; ++i) {
        if (!syEnv_Ok(cls->env) || (cls->filter != nullptr && cls->filter->enabled == 0))
            break;
        if (cls->channel != nullptr && cls->channel->runState != nullptr && *cls->channel->runState == 0)
            break;
        const uint8_t c = text[i];
        if (c >= 'A' && c <= 'Z')
            decoder->ops->play(decoder, c - 'A');
        else if (c >= 'a' && c <= 'z')
            decoder->ops->play(decoder, c - 'a');
    }
    return SY_FEED_TAKEN;
}

// The sounds set their own format: the voice's comes back for what follows.
void procEnd(syProc *proc)
{
    syLetterClass *cls = reinterpret_cast<syLetterProc *>(proc)->cls;
    if (cls->packs == nullptr || cls->channel == nullptr || !syEnv_Ok(cls->env))
        return;
    const uint32_t code = probeVoice(cls->env, cls->packs, cls->voice);
    if (code != 0)
        syOut_SetFormat(cls->channel, code);
}

const syProcOps kProcOps = {procRelease, procBegin, procFeed, procEnd};

// ---- class ----

void onParam(syEnv *, void *data, const char *name, intptr_t value)
{
    auto *cls = static_cast<syLetterClass *>(data);
    if (name == syProp_Speaker || name == syProp_ChineseSpeaker || name == syProp_EnglishSpeaker) {
        const int32_t voice = syData_SpeakerNumber(reinterpret_cast<const syResId *>(value));
        cls->voice = static_cast<uint32_t>(voice);
        cls->enabled = hasLetterSounds(cls, voice) ? -1 : 0;
    } else if (name == syProp_InternalLanguage) {
        cls->langDesc = reinterpret_cast<const uint8_t *>(value);
    }
}

uint32_t classBid(syProcClass *base, uint32_t category, uint32_t arg)
{
    if (letterClass(base)->enabled == 0)
        return 0;
    if (category == SY_CAT_RANGE && arg == kSpellingRange)
        return 3;
    return category == SY_CAT_ENGLISH ? 1u : 0u;
}

// The instance opens the voice's sub-pack and its letter-sound section and
// has the chooser make their decoder; whatever is missing, the instance
// plays nothing.
syProc *classCreate(syProcClass *base)
{
    syLetterClass *cls = letterClass(base);
    syEnv *env = cls->env;
    auto *proc = syChain_NewProc<syLetterProc>(cls, &kProcOps);
    if (proc == nullptr)
        return nullptr;
    const syResId *id = syData_SpeakerId(static_cast<int32_t>(cls->voice));
    if (id != nullptr && cls->packs != nullptr)
        proc->subPack = syRes_OpenSubPack(env, cls->packs, id);
    if (proc->subPack != nullptr)
        proc->item = syRes_Find(env, proc->subPack, &syId_LetterSounds);
    if (proc->item != nullptr && cls->chooser != nullptr)
        proc->decoder = cls->chooser->ops->choose(cls->chooser, proc->item);
    if (!syEnv_Ok(env)) {
        procRelease(&proc->base);
        return nullptr;
    }
    return &proc->base;
}

const syProcClassOps kClassOps = {syChain_ReleaseClass<syLetterClass>, classBid, classCreate};

}  // namespace

extern "C" syProcClass *createLetterSoundClass(syEnv *env, syResPackList *packs, syChooser *chooser,
                                               syOutChannel *channel, syFilter *filter, syParamListener **head)
{
    return syChain_CreateClass<syLetterClass>(env, &kClassOps, channel, filter, head, onParam,
                                              [packs, chooser](syLetterClass *cls) {
                                                  cls->packs = packs;
                                                  cls->chooser = chooser;
                                              });
}
