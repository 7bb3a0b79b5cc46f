// The English processor class: the settings it listens to, its bids, the
// check of the English lexicon at creation, and the making of instances with
// their pipeline and back end. The engine's creation makes the class; the
// chunk router asks it for bids and instances (sy_en_inst.cpp holds their
// operations).
#include <cstring>

#include "speech/engine/data/sy_engine_data.h"
#include "speech/engine/data/sy_props.h"
#include "speech/engine/english/sy_en_class.h"
#include "speech/engine/english/sy_en_lex.h"
#include "speech/engine/english/sy_en_private.h"
#include "speech/engine/frame/sy_heap.h"

namespace {

constexpr uint16_t kSpeedNeutral = 1024;
constexpr uint16_t kFactorNeutral = 128;
constexpr uint32_t kBid = 3;
// Byte of the internal-language descriptor that says English text is read
// by the English processor.
constexpr uint32_t kLanguageByte = 2;
// Range settings whose high half is this are English text ranges.
constexpr uint32_t kEnglishRange = 0x11u;

uint16_t clamp16(int64_t v)
{
    return static_cast<uint16_t>(v < 0 ? 0 : v > 65535 ? 65535 : v);
}

void onSetting(syEnv *env, void *data, const char *name, intptr_t value)
{
    (void)env;
    auto *c = static_cast<syEnProcClass *>(data);
    syBackProsody *p = &c->prosody;
    if (name == syProp_Speaker || name == syProp_EnglishSpeaker) {
        const int32_t n = syData_SpeakerNumber(reinterpret_cast<const syResId *>(value));
        c->speakerId = n > 0 ? static_cast<uint32_t>(n) : 0u;
    } else if (name == syProp_Style) {
        c->style = value;
    } else if (name == syProp_InternalLanguage) {
        c->internalLanguage = reinterpret_cast<const uint8_t *>(value);
    } else if (name == syProp_EnglishWords) {
        c->readingMode = static_cast<uint8_t>(value);
    } else if (name == syProp_GivenProsody) {
        c->givenProsody = value != 0 ? -1 : 0;
    } else if (name == syProp_Volume) {
        p->volume = static_cast<uint16_t>(value);
    } else if (name == syProp_Speed || name == syProp_SpeedPE) {
        // The broadcast passes the 1,024-based factor of the value.
        p->speed = clamp16(static_cast<int64_t>(value) * p->timbre / kFactorNeutral);
    } else if (name == syProp_Pitch || name == syProp_PitchPE) {
        // ... and the 128-based factor of a pitch value.
        p->pitch = clamp16(p->timbre == 0 ? 0 : static_cast<int64_t>(value) * kFactorNeutral / p->timbre);
    } else if (name == syProp_Timbre || name == syProp_TimbrePE) {
        p->timbre = clamp16(syOut_TimbreFactor(static_cast<int32_t>(value)));
        p->speed = clamp16(static_cast<int64_t>(p->speed) * p->timbre / kFactorNeutral);
        p->pitch = clamp16(p->timbre == 0 ? 0 : static_cast<int64_t>(p->pitch) * kFactorNeutral / p->timbre);
    } else if (name == syProp_State) {
        p->running = value != 0 ? 1 : 0;
    }
}

void classRelease(syProcClass *base)
{
    auto *c = reinterpret_cast<syEnProcClass *>(base);
    syEnv *env = c->env;
    syParam_RemoveListener(env, c->params);
    syHeap_Free(env->arena, c, sizeof(syEnProcClass));
}

uint32_t classBid(syProcClass *base, uint32_t category, uint32_t arg)
{
    auto *c = reinterpret_cast<syEnProcClass *>(base);
    if (category == SY_CAT_ENGLISH) {
        const uint8_t *lang = c->internalLanguage;
        return c->hasLexicon != 0 && lang != nullptr && lang[kLanguageByte] == 1 ? kBid : 0u;
    }
    // An English text range, for a voice that reads no Latin inside Chinese
    // (it carries the marker): its English goes to this processor.
    if (category == SY_CAT_RANGE && (arg >> 16) == kEnglishRange)
        return voiceHasModel(c->env, c->packs, SY_MODEL_NO_LATIN, c->speakerId) != 0 ? kBid : 0u;
    return 0;
}

syProc *classCreate(syProcClass *base)
{
    auto *c = reinterpret_cast<syEnProcClass *>(base);
    syEnv *env = c->env;
    if (!syEnv_Ok(env))
        return nullptr;
    auto *inst = static_cast<syEnProcInst *>(syHeap_Alloc(env->arena, sizeof(syEnProcInst)));
    if (inst == nullptr) {
        syEnv_Fail(env);
        return nullptr;
    }
    std::memset(inst, 0, sizeof *inst);
    inst->base.ops = &syEnInst_Ops;
    inst->cls = c;
    inst->readingMode = c->readingMode;
    syEnPipe_Init(env, &inst->pipe, c->packs);
    if (syEnv_Ok(env))
        inst->back = syBack_Create(env, c->packs, c->channel, c->speakerId, &c->prosody);
    if (!syEnv_Ok(env) || inst->back == nullptr) {
        // The arena frees in reverse: the back end's blocks, the pipeline's,
        // then the instance.
        syEnv_Fail(env);
        if (inst->back != nullptr)
            syBack_Release(env, inst->back);
        syEnPipe_Release(env, &inst->pipe);
        syHeap_Free(env->arena, inst, sizeof(syEnProcInst));
        return nullptr;
    }
    return &inst->base;
}

const syProcClassOps kClassOps = {classRelease, classBid, classCreate};

// Whether the packs hold the English lexicon: its index and its entries.
// false with the status word 0 when a read failed.
bool lexiconPresent(syEnv *env, syResPackList *packs)
{
    syEnLex lex;
    std::memset(&lex, 0, sizeof lex);
    syEnLex_Open(env, &lex, packs);
    const bool present = syEnv_Ok(env) && lex.index != nullptr && lex.entries != nullptr;
    syEnLex_Close(env, &lex);
    return present;
}

}  // namespace

extern "C" {

syProcClass *createEnglishClass(syEnv *env, syResPackList *packs, syChooser *chooser, syOutChannel *channel,
                                syParamListener **params)
{
    if (!syEnv_Ok(env))
        return nullptr;
    const bool lexicon = lexiconPresent(env, packs);
    if (!syEnv_Ok(env))
        return nullptr;
    auto *c = static_cast<syEnProcClass *>(syHeap_Alloc(env->arena, sizeof(syEnProcClass)));
    if (c == nullptr) {
        syEnv_Fail(env);
        return nullptr;
    }
    std::memset(c, 0, sizeof *c);
    c->base.ops = &kClassOps;
    c->hasLexicon = lexicon ? -1 : 0;
    c->packs = packs;
    c->channel = channel;
    c->params = params;
    c->chooser = chooser;
    c->env = env;
    c->prosody.running = 1;
    c->prosody.speed = kSpeedNeutral;
    c->prosody.pitch = kFactorNeutral;
    c->prosody.timbre = kFactorNeutral;
    syParam_AddListener(env, params, onSetting, c);
    if (!syEnv_Ok(env)) {
        syHeap_Free(env->arena, c, sizeof(syEnProcClass));
        return nullptr;
    }
    return &c->base;
}

}  // extern "C"
