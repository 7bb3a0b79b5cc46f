// The Chinese processor class: the settings it listens to, its bids, the
// check of the Chinese sections at creation, and the making of instances
// with their pipeline (lexicon, rhythm rules, user-mode dictionary) and back
// end.
#include "speech/engine/chinese/sy_cn_class.h"

#include <cstring>

#include "speech/engine/api/sy_tts_instance.h"
#include "speech/engine/chinese/sy_cn_break.h"
#include "speech/engine/chinese/sy_cn_latin_dict.h"
#include "speech/engine/chinese/sy_cn_latin_tree.h"
#include "speech/engine/chinese/sy_cn_lex.h"
#include "speech/engine/chinese/sy_cn_merge.h"
#include "speech/engine/chinese/sy_cn_poly.h"
#include "speech/engine/chinese/sy_cn_pos.h"
#include "speech/engine/chinese/sy_cn_private.h"
#include "speech/engine/chinese/sy_cn_rules.h"
#include "speech/engine/chinese/sy_cn_udict.h"
#include "speech/engine/data/sy_engine_data.h"
#include "speech/engine/data/sy_ids.h"
#include "speech/engine/data/sy_props.h"
#include "speech/engine/english/sy_en_lex.h"
#include "speech/engine/english/sy_en_lts.h"
#include "speech/engine/frame/sy_heap.h"

namespace {

constexpr uint16_t kSpeedNeutral = 1024;
constexpr uint16_t kFactorNeutral = 128;

// Pipeline modules in the order they are created. The part-of-speech
// tagger, the polyphone table, the merge rules and the phrase-break trees
// have no module yet: they take no place here. kEnglish: the English
// lexicon and letter-to-sound module of Latin words, and the two Latin
// sections (English-word dictionary, tree set).
enum PipeModule : uint8_t { kNone = 0, kLexicon, kRhythm, kPos, kPoly, kMerge, kBreak, kUserDict, kEnglish };

uint16_t clamp16(int64_t v)
{
    return static_cast<uint16_t>(v < 0 ? 0 : v > 65535 ? 65535 : v);
}

// The running prosody the back end reads.
void syncProsody(syCnClass *c)
{
    c->prosody.running = c->state != 0 ? 1 : 0;
    c->prosody.speed = c->speed;
    c->prosody.pitch = c->pitch;
    c->prosody.timbre = c->timbre;
    c->prosody.volume = static_cast<uint16_t>(c->volume);
}

// Whether the engine offers user mode m. Without an engine instance (the
// class run on its own) every mode counts as offered.
bool userModeOffered(const syEnv *env, uint32_t m)
{
    if (env->instance == nullptr)
        return true;
    const auto *tts = static_cast<const syTTS *>(env->instance);
    return m < 8 && (tts->availableUserModes & (1u << m)) != 0;
}

void probeSpeaker(syEnv *env, syCnClass *c)
{
    c->chineseVoice = voiceHasModel(env, c->packs, SY_MODEL_CHINESE, c->speakerId) != 0 ? -1 : 0;
    if (!syEnv_Ok(env))
        return;
    const int32_t latin = voiceHasModel(env, c->packs, SY_MODEL_LATIN, c->speakerId);
    const int32_t noLatin = voiceHasModel(env, c->packs, SY_MODEL_NO_LATIN, c->speakerId);
    c->latinVoice = latin != 0 && noLatin == 0 ? -1 : 0;
}

void onSetting(syEnv *env, void *data, const char *name, intptr_t value)
{
    auto *c = static_cast<syCnClass *>(data);
    if (name == syProp_Speaker || name == syProp_ChineseSpeaker) {
        const int32_t n = syData_SpeakerNumber(reinterpret_cast<const syResId *>(value));
        c->speakerId = n > 0 ? static_cast<uint32_t>(n) : 0u;
        probeSpeaker(env, c);
    } else if (name == syProp_Style) {
        c->style = value;
    } else if (name == syProp_TextRange) {
        c->textRange = value;
    } else if (name == syProp_InternalLanguage) {
        c->internalLanguage = reinterpret_cast<const uint8_t *>(value);
    } else if (name == syProp_NumberStrategy) {
        c->numberStrategy = static_cast<uint8_t>(value);
    } else if (name == syProp_ChineseOne) {
        c->numberOne = static_cast<uint8_t>(value);
    } else if (name == syProp_EnglishWords) {
        c->englishMode = value;
    } else if (name == syProp_State) {
        c->state = value;
    } else if (name == syProp_Volume) {
        c->volume = value;
    } else if (name == syProp_DisableL3) {
        c->disableL3 = value != 0 ? 1 : 0;
    } else if (name == syProp_GivenProsody) {
        c->prosodyGiven = value != 0 ? 1 : 0;
    } else if (name == syProp_TaiwanRules) {
        c->taiwan = value != 0 ? 1 : 0;
    } else if (name == syProp_NameReading) {
        c->nameReading = value != 0 ? 1 : 0;
    } else if (name == syProp_UserMode) {
        const uint32_t m = value == 3 ? 0u : static_cast<uint32_t>(value);
        if (userModeOffered(env, m))
            c->userMode = static_cast<uint8_t>(m);
    } else if (name == syProp_Speed || name == syProp_SpeedCE) {
        // The broadcast passes the 1,024-based factor of the value.
        c->speed = clamp16(static_cast<int64_t>(value) * c->timbre / kFactorNeutral);
    } else if (name == syProp_Pitch || name == syProp_PitchCE) {
        c->pitch = clamp16(c->timbre == 0 ? 0 : static_cast<int64_t>(value) * kFactorNeutral / c->timbre);
    } else if (name == syProp_Timbre || name == syProp_TimbreCE) {
        c->timbre = clamp16(syOut_TimbreFactor(static_cast<int32_t>(value)));
        c->speed = clamp16(static_cast<int64_t>(c->timbre) * c->speed / kFactorNeutral);
        c->pitch = clamp16(c->timbre == 0 ? 0 : static_cast<int64_t>(c->pitch) * kFactorNeutral / c->timbre);
    } else {
        return;
    }
    syncProsody(c);
}

void classRelease(syProcClass *base)
{
    auto *c = reinterpret_cast<syCnClass *>(base);
    syEnv *env = c->env;
    syParam_RemoveListener(env, c->params);
    syHeap_Free(env->arena, c, sizeof(syCnClass));
}

uint32_t classBid(syProcClass *base, uint32_t category, uint32_t arg)
{
    const auto *c = reinterpret_cast<const syCnClass *>(base);
    const uint8_t *lang = c->internalLanguage;
    if (category == SY_CAT_RANGE) {
        if ((arg >> 16) == 0x11u)
            return c->latinVoice != 0 ? 1u : 0u;
        if ((arg >> 16) == 0x1u)
            return c->chineseVoice != 0 ? 3u : 0u;
        return 0;
    }
    if (category == SY_CAT_CHINESE)
        return lang != nullptr && lang[1] == 1 && c->chineseVoice != 0 ? 3u : 0u;
    if (category == SY_CAT_ENGLISH)
        return lang != nullptr && lang[2] == 1 && c->latinVoice != 0 ? 1u : 0u;
    return 0;
}

syProc *classCreate(syProcClass *base)
{
    auto *c = reinterpret_cast<syCnClass *>(base);
    syEnv *env = c->env;
    if (!syEnv_Ok(env))
        return nullptr;
    auto *inst = static_cast<syCnInst *>(syHeap_Alloc(env->arena, sizeof(syCnInst)));
    if (inst == nullptr) {
        syEnv_Fail(env);
        return nullptr;
    }
    std::memset(inst, 0, sizeof *inst);
    inst->base.ops = &syCnInst_Ops;
    inst->cls = c;
    c->creation = -1;
    uint8_t mode = c->userMode;
    if (syCnPipe_Init(env, &inst->pipe, c->packs, c->speakerId, &mode, &c->lexChecked, &c->prosodyChecked) != 0) {
        c->userMode = mode;
        inst->back = syBack_Create(env, c->packs, c->channel, c->speakerId, &c->prosody);
        inst->pipe.englishMode = static_cast<uint8_t>(c->englishMode);
    }
    if (!syEnv_Ok(env) || inst->back == nullptr) {
        syEnv_Fail(env);
        if (inst->back != nullptr)
            syBack_Release(env, inst->back);
        syCnPipe_Release(env, &inst->pipe);
        syHeap_Free(env->arena, inst, sizeof(syCnInst));
        return nullptr;
    }
    return &inst->base;
}

const syProcClassOps kClassOps = {classRelease, classBid, classCreate};

// Highest speaker number a voice sub-pack can carry.
constexpr int32_t kLastSpeaker = 99;

// The first speaker whose voice sub-pack holds the Cantonese marker (its
// instances read the Cantonese lexicon), or 0.
uint32_t cantoneseSpeaker(syEnv *env, syResPackList *packs)
{
    for (int32_t n = 1; n <= kLastSpeaker && syEnv_Ok(env) && packs != nullptr; ++n) {
        const syResId *id = syData_SpeakerId(n);
        if (id == nullptr)
            continue;
        syResPackList *sub = syRes_OpenSubPack(env, packs, id);
        if (sub == nullptr)
            continue;
        syResItem *marker = syRes_Find(env, sub, &syId_CantoneseMarker);
        if (marker != nullptr)
            syRes_FreeItem(env, marker);
        syRes_ClosePackList(env, sub);
        if (marker != nullptr)
            return static_cast<uint32_t>(n);
    }
    return 0;
}

// Checks the lexicon a speaker's instances read and keeps the verdict for
// their opens.
bool lexiconAccepted(syEnv *env, syResPackList *packs, uint32_t speakerId, syCnLexChecked *checked)
{
    syCnLex lex;
    std::memset(&lex, 0, sizeof lex);
    if (syCnLex_Open(env, &lex, packs, speakerId) == 0 || !syEnv_Ok(env))
        return false;
    if (lex.item != nullptr) {
        const uint32_t i = SY_CN_LEX_CHECK_INDEX(lex.kind);
        checked->accepted[i] = 1;
        checked->scanLists[i] = lex.scanLists;
    }
    syCnLex_Close(env, &lex);
    return true;
}

// Opens and closes the sections of the prosody step: tag costs, both
// polyphone sections, merge rules, break tree and length costs; keeps the
// verdicts of the sections walked whole for the instances' opens.
bool prosodyAccepted(syEnv *env, syResPackList *packs, syCnProsodyChecked *checked)
{
    syCnPos pos;
    std::memset(&pos, 0, sizeof pos);
    if (syCnPos_Init(env, &pos, packs) == 0 || !syEnv_Ok(env))
        return false;
    syCnPos_Release(env, &pos);
    for (uint8_t kind : {static_cast<uint8_t>(SY_CN_LANG_MANDARIN), static_cast<uint8_t>(SY_CN_LANG_CANTONESE)}) {
        syCnPoly poly;
        std::memset(&poly, 0, sizeof poly);
        if (syCnPoly_Open(env, &poly, packs, kind) == 0 || !syEnv_Ok(env))
            return false;
        if (poly.item != nullptr)
            checked->poly[SY_CN_LEX_CHECK_INDEX(kind)] = 1;
        syCnPoly_Close(env, &poly);
    }
    syCnMerge merge;
    std::memset(&merge, 0, sizeof merge);
    if (syCnMerge_Open(env, &merge, packs) == 0 || !syEnv_Ok(env))
        return false;
    syCnMerge_Close(env, &merge);
    syCnBreak brk;
    std::memset(&brk, 0, sizeof brk);
    if (syCnBreak_Init(env, &brk, packs) == 0 || !syEnv_Ok(env))
        return false;
    if (brk.tree != nullptr)
        checked->brk = 1;
    syCnBreak_Release(env, &brk);
    return true;
}

// Opens and closes the Chinese sections once (the Mandarin lexicon, the
// Cantonese one when a voice reads Cantonese, the rhythm rules, the
// prosody step's sections, both user-mode dictionaries), so that a malformed one fails the engine's
// creation rather than a later text. false when one was refused (status
// word still set) or a read failed (status word 0).
bool sectionsAccepted(syEnv *env, syResPackList *packs, syCnLexChecked *checked,
                      syCnProsodyChecked *prosodyChecked)
{
    if (!lexiconAccepted(env, packs, 0, checked))
        return false;
    const uint32_t cantonese = cantoneseSpeaker(env, packs);
    if (!syEnv_Ok(env) || (cantonese != 0 && !lexiconAccepted(env, packs, cantonese, checked)))
        return false;
    syCnRhythm rhythm;
    std::memset(&rhythm, 0, sizeof rhythm);
    if (syCnRhythm_Open(env, &rhythm, packs) == 0 || !syEnv_Ok(env))
        return false;
    syCnRhythm_Close(env, &rhythm);
    if (!prosodyAccepted(env, packs, prosodyChecked))
        return false;
    for (uint8_t m = 1; m <= 2; ++m) {
        syCnUdict dict;
        std::memset(&dict, 0, sizeof dict);
        uint8_t mode = m;
        if (openUserDictionary(env, &dict, packs, &mode) == 0 || !syEnv_Ok(env))
            return false;
        closeUserDictionary(env, &dict);
    }
    return syEnv_Ok(env);
}

}  // namespace

extern "C" {

int32_t syCnPipe_Init(syEnv *env, syCnPipe *pipe, syResPackList *packs, uint32_t speakerId, uint8_t *userMode,
                      const syCnLexChecked *checked, const syCnProsodyChecked *prosodyChecked)
{
    std::memset(pipe, 0, sizeof *pipe);
    pipe->packs = packs;
    pipe->kind = SY_CN_LANG_MANDARIN;
    if (!syEnv_Ok(env))
        return 0;
    // A section refused here passed the check at the class's creation, so
    // the pack changed under the engine: the instance fails.
    if (syCnLex_OpenChecked(env, &pipe->lex, packs, speakerId, checked) == 0 || !syEnv_Ok(env)) {
        syEnv_Fail(env);
        return 0;
    }
    pipe->kind = pipe->lex.kind != 0 ? pipe->lex.kind : static_cast<uint8_t>(SY_CN_LANG_MANDARIN);
    pipe->opened = kLexicon;
    if (syCnRhythm_Open(env, &pipe->rhythm, packs) == 0 || !syEnv_Ok(env)) {
        syEnv_Fail(env);
        return 0;
    }
    pipe->opened = kRhythm;
    if (syCnPos_Init(env, &pipe->pos, packs) == 0 || !syEnv_Ok(env)) {
        syEnv_Fail(env);
        return 0;
    }
    pipe->opened = kPos;
    const int32_t polyChecked =
        prosodyChecked != nullptr && prosodyChecked->poly[SY_CN_LEX_CHECK_INDEX(pipe->kind)] != 0 ? -1 : 0;
    if (syCnPoly_OpenChecked(env, &pipe->poly, packs, pipe->kind, polyChecked) == 0 || !syEnv_Ok(env)) {
        syEnv_Fail(env);
        return 0;
    }
    pipe->opened = kPoly;
    if (syCnMerge_Open(env, &pipe->merge, packs) == 0 || !syEnv_Ok(env)) {
        syEnv_Fail(env);
        return 0;
    }
    pipe->opened = kMerge;
    const int32_t breakChecked = prosodyChecked != nullptr && prosodyChecked->brk != 0 ? -1 : 0;
    if (syCnBreak_InitChecked(env, &pipe->brk, packs, breakChecked) == 0 || !syEnv_Ok(env)) {
        syEnv_Fail(env);
        return 0;
    }
    pipe->opened = kBreak;
    uint8_t mode = *userMode;
    if (openUserDictionary(env, &pipe->udict, packs, &mode) == 0 || !syEnv_Ok(env)) {
        syEnv_Fail(env);
        return 0;
    }
    pipe->opened = kUserDict;
    pipe->userMode = mode;
    *userMode = mode;
    // The English lexicon and letter-to-sound trees read Latin words inside
    // Chinese text; packs without them leave both empty.
    pipe->enLex = static_cast<syEnLex *>(syHeap_Alloc(env->arena, sizeof(syEnLex)));
    pipe->enLts = static_cast<syEnLts *>(syHeap_Alloc(env->arena, sizeof(syEnLts)));
    pipe->opened = kEnglish;
    if (pipe->enLex == nullptr || pipe->enLts == nullptr) {
        syEnv_Fail(env);
        return 0;
    }
    std::memset(pipe->enLex, 0, sizeof *pipe->enLex);
    std::memset(pipe->enLts, 0, sizeof *pipe->enLts);
    syEnLex_Open(env, pipe->enLex, packs);
    syEnLts_Init(env, pipe->enLts, packs);
    if (syEnv_Ok(env))
        syCnLatin_DictOpen(env, &pipe->latinDict, packs);
    if (syEnv_Ok(env))
        syCnLatin_TreeOpen(env, &pipe->latinTree, packs);
    if (!syEnv_Ok(env))
        return 0;
    return -1;
}

void syCnPipe_Release(syEnv *env, syCnPipe *pipe)
{
    if (pipe->opened >= kEnglish) {
        // The arena frees in reverse: the tree set's, the dictionary's, the
        // trees' and the lexicon's items, then the two records.
        syCnLatin_TreeClose(env, &pipe->latinTree);
        syCnLatin_DictClose(env, &pipe->latinDict);
        if (pipe->enLts != nullptr)
            syEnLts_Release(env, pipe->enLts);
        if (pipe->enLex != nullptr)
            syEnLex_Close(env, pipe->enLex);
        if (pipe->enLts != nullptr)
            syHeap_Free(env->arena, pipe->enLts, sizeof(syEnLts));
        if (pipe->enLex != nullptr)
            syHeap_Free(env->arena, pipe->enLex, sizeof(syEnLex));
        pipe->enLts = nullptr;
        pipe->enLex = nullptr;
    }
    if (pipe->opened >= kUserDict)
        closeUserDictionary(env, &pipe->udict);
    if (pipe->opened >= kBreak)
        syCnBreak_Release(env, &pipe->brk);
    if (pipe->opened >= kMerge)
        syCnMerge_Close(env, &pipe->merge);
    if (pipe->opened >= kPoly)
        syCnPoly_Close(env, &pipe->poly);
    if (pipe->opened >= kPos)
        syCnPos_Release(env, &pipe->pos);
    if (pipe->opened >= kRhythm)
        syCnRhythm_Close(env, &pipe->rhythm);
    if (pipe->opened >= kLexicon)
        syCnLex_Close(env, &pipe->lex);
    pipe->opened = kNone;
}

syProcClass *syCnClass_Create(syEnv *env, syResPackList *packs, syOutChannel *channel, syParamListener **params)
{
    if (!syEnv_Ok(env))
        return nullptr;
    syCnLexChecked checked;
    std::memset(&checked, 0, sizeof checked);
    syCnProsodyChecked prosodyChecked;
    std::memset(&prosodyChecked, 0, sizeof prosodyChecked);
    if (!sectionsAccepted(env, packs, &checked, &prosodyChecked))
        return nullptr;
    auto *c = static_cast<syCnClass *>(syHeap_Alloc(env->arena, sizeof(syCnClass)));
    if (c == nullptr) {
        syEnv_Fail(env);
        return nullptr;
    }
    std::memset(c, 0, sizeof *c);
    c->base.ops = &kClassOps;
    c->env = env;
    c->packs = packs;
    c->channel = channel;
    c->params = params;
    c->lexChecked = checked;
    c->prosodyChecked = prosodyChecked;
    c->speed = kSpeedNeutral;
    c->pitch = kFactorNeutral;
    c->timbre = kFactorNeutral;
    c->state = 1;
    syncProsody(c);
    syParam_AddListener(env, params, onSetting, c);
    if (!syEnv_Ok(env)) {
        syHeap_Free(env->arena, c, sizeof(syCnClass));
        return nullptr;
    }
    return &c->base;
}

}  // extern "C"
