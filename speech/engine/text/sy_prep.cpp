// The text preprocessor: created by the instance over its code-page selector,
// chunk router, output filter and progress channel; each synthesis run pulls
// the whole input through the tokenizer (sy_tokenizer.cpp), lets the region
// classifier (sy_region.cpp) tell Chinese from English, and turns each token
// group at the window start into typed chunks for the router: tags, pinyin,
// prompt sounds by name, Chinese groups through the rule pack of the user
// mode in force (sy_rules.h), English groups through the English reading
// rules (sy_en_rules.cpp), and groups no rule matches by the default reading
// of their token type. Record in sy_prep_private.h.
#include <cstring>

#include "speech/engine/data/sy_engine_data.h"
#include "speech/engine/data/sy_ids.h"
#include "speech/engine/data/sy_props.h"
#include "speech/engine/frame/sy_heap.h"
#include "speech/engine/text/sy_prep_private.h"

namespace {

// "文本范围" values that force a number strategy.
constexpr int32_t kRangeDigitsAsValue = 0x10002;
constexpr int32_t kRangeDigitsOneByOne = 0x10001;
// Number strategies ("TTS 数字处理策略").
// 0 (and any other value): digits read as a value below kValueDigitsBelow
// digits, else one by one.
constexpr uint8_t kStrategyOneByOne = 1;
constexpr uint8_t kStrategyValue = 2;
constexpr uint32_t kValueDigitsBelow = 6;
// User modes 0..2; 3 is taken as 0.
constexpr uint32_t kUserModes = 3;
constexpr intptr_t kUserModeDefault = 3;
// Most bytes a token may have to be part of a prompt-sound name (the
// lexicon's lengths are bytes).
constexpr uint32_t kSoundTokenMaxBytes = 255;

const syResId *rulesId(uint32_t mode)
{
    return mode == 1 ? &syId_RulesMode1 : mode == 2 ? &syId_RulesMode2 : &syId_RulesMode0;
}

bool hasSection(syEnv *env, syResPackList *packs, const syResId *id)
{
    syResItem *item = syRes_Find(env, packs, id);
    if (item == nullptr)
        return false;
    syRes_FreeItem(env, item);
    return true;
}

// Bit m: user mode m can be switched to (its rule pack, and for modes 1 and
// 2 its dictionary, are in the packs), as the instance decides at creation.
uint8_t probeModes(syEnv *env, syResPackList *packs)
{
    uint8_t modes = 0;
    if (hasSection(env, packs, &syId_RulesMode0))
        modes |= 1u;
    if (hasSection(env, packs, &syId_RulesMode1) && hasSection(env, packs, &syId_UserDictMode1))
        modes |= 2u;
    if (hasSection(env, packs, &syId_RulesMode2) && hasSection(env, packs, &syId_UserDictMode2))
        modes |= 4u;
    return modes;
}

// Finds and checks the rule pack of mode: true with its reader in *item and
// its root count in *roots. false: missing or malformed (status kept), or a
// failed read (status 0).
bool openRules(syEnv *env, syResPackList *packs, uint32_t mode, syResItem *item, uint8_t *roots)
{
    syResItem *found = syRes_Find(env, packs, rulesId(mode));
    if (found == nullptr)
        return false;
    syResItem reader = *found;
    syRes_FreeItem(env, found);
    if (!syRules_Check(env, &reader))
        return false;
    const uint32_t n = syRules_RootCount(env, &reader);
    if (!syEnv_Ok(env))
        return false;
    *item = reader;
    *roots = static_cast<uint8_t>(n);
    return true;
}

// "TTS 控制用户模式": the same mode (3 counts as 0) changes nothing; another
// one is taken only when available and its rule pack is sound, else the
// rule stream stays as it is.
void switchUserMode(SyPrep *p, intptr_t value)
{
    if (value < 0 || value > kUserModeDefault)
        return;
    const uint32_t mode = value == kUserModeDefault ? 0u : static_cast<uint32_t>(value);
    if (mode == p->userMode || (p->availableModes & (1u << mode)) == 0)
        return;
    syResItem item;
    uint8_t roots = 0;
    if (!openRules(p->env, p->packs, mode, &item, &roots))
        return;
    p->rulesItem = item;
    p->rules = &p->rulesItem;
    p->rootCount = roots;
    p->userMode = static_cast<uint8_t>(mode);
}

void onParam(syEnv *, void *data, const char *name, intptr_t value)
{
    auto *p = static_cast<SyPrep *>(data);
    if (name == syProp_State) {
        p->state = static_cast<int32_t>(value);
    } else if (name == syProp_Language) {
        p->language = reinterpret_cast<const uint8_t *>(value);
        if (p->language != nullptr && p->language[0] == kSyLangAuto) {
            syPrep_ResetRegions(p);
            syPrep_Classify(p);
        }
    } else if (name == syProp_InternalLanguage) {
        p->internalLanguage = reinterpret_cast<const uint8_t *>(value);
    } else if (name == syProp_NumberStrategy) {
        p->numberStrategy = static_cast<uint8_t>(value);
    } else if (name == syProp_EnglishZero) {
        p->englishZero = static_cast<uint8_t>(value);
    } else if (name == syProp_TextRange) {
        p->textRange = static_cast<int32_t>(value);
    } else if (name == syProp_TextMarkup) {
        p->markup = value != 0;
    } else if (name == syProp_Pinyin) {
        p->pinyinInput = value != 0;
    } else if (name == syProp_PromptTones) {
        p->promptSounds = static_cast<int32_t>(value);
    } else if (name == syProp_UserMode) {
        switchUserMode(p, value);
    }
}

// The run stops before the next group once the state word or the channel's
// run state is 0.
bool stopped(const SyPrep *p)
{
    return p->state == 0 ||
           (p->progress != nullptr && p->progress->runState != nullptr && *p->progress->runState == 0);
}

void feed(SyPrep *p, uint32_t type, const uint8_t *text, uint32_t length)
{
    p->sink->ops->feed(p->sink, type, text, length);
}

// Feeds the token at slot whole as a chunk of type.
void feedToken(SyPrep *p, uint32_t slot, uint32_t type)
{
    feed(p, type, p->text + p->offsets[slot], p->lengths[slot]);
}

// Reports the input range of the n tokens from the window start; marks the
// end of the text for the router when no content token follows them.
void beginGroup(SyPrep *p, uint32_t n, int32_t lastContent)
{
    if (p->endOfInput != 0 && lastContent < static_cast<int32_t>(n))
        p->sink->textEnd = -1;
    const uint32_t s = p->windowStart;
    const uint32_t from = p->starts[s];
    const uint32_t to = p->ends[s + n - 1u];
    syProgress_Report(p->progress, from, to > from ? to - from : 0);
}

// The chunk the default reading gives the window's first token, by its
// type; 0 when it gives none.
uint32_t defaultChunk(const SyPrep *p)
{
    const uint32_t s = p->windowStart;
    switch (p->types[s]) {
    case SY_TOKEN_SYMBOL:
        return SY_CHUNK_SYMBOL;
    case SY_TOKEN_DIGITS: {
        uint8_t strategy = p->numberStrategy;
        if (p->textRange == kRangeDigitsAsValue)
            strategy = kStrategyValue;
        else if (p->textRange == kRangeDigitsOneByOne)
            strategy = kStrategyOneByOne;
        if (strategy == kStrategyValue)
            return SY_CHUNK_DIGITS;
        if (strategy == kStrategyOneByOne)
            return SY_CHUNK_5;
        return p->lengths[s] < kValueDigitsBelow ? SY_CHUNK_DIGITS : SY_CHUNK_5;
    }
    case SY_TOKEN_DECIMAL:
        return SY_CHUNK_DIGITS;
    case SY_TOKEN_LETTERS:
        return SY_CHUNK_LATIN;
    case SY_TOKEN_CHINESE:
        return SY_CHUNK_CHINESE;
    default:
        return 0;
    }
}

// The default reading: the window's first token by its type; one token.
uint32_t feedByType(SyPrep *p)
{
    const uint32_t type = defaultChunk(p);
    if (p->onDefaultFeed != nullptr)
        p->onDefaultFeed(p->onDefaultFeedUser, 1);
    if (type != 0)
        feedToken(p, p->windowStart, type);
    if (p->onDefaultFeed != nullptr)
        p->onDefaultFeed(p->onDefaultFeedUser, 0);
    return 1;
}

// The number of tokens from the window start that spell a prompt sound's
// name, longest first, with the sound in *value; 0 when none does.
uint32_t matchSound(SyPrep *p, uint32_t *value)
{
    if (p->promptSounds == 0 || p->soundLexicon == nullptr)
        return 0;
    const uint32_t s = p->windowStart;
    uint8_t types[kSyPrepSoundTokens];
    uint8_t lengths[kSyPrepSoundTokens];
    uint32_t n = p->count < kSyPrepSoundTokens ? p->count : kSyPrepSoundTokens;
    uint32_t total = 0;
    for (uint32_t i = 0; i < n; ++i) {
        if (p->lengths[s + i] > kSoundTokenMaxBytes) {
            n = i;
            break;
        }
        types[i] = p->types[s + i];
        lengths[i] = static_cast<uint8_t>(p->lengths[s + i]);
        total += lengths[i];
    }
    const uint8_t *text = p->text + p->offsets[s];
    for (; n > 0; --n) {
        const uint32_t found = findSoundName(p->env, p->soundLexicon, n, types, lengths, total, text);
        if (!syEnv_Ok(p->env))
            return 0;
        if (found != SY_SOUND_NONE) {
            *value = found;
            return n;
        }
        total -= lengths[n - 1];
    }
    return 0;
}

// A rule action's chunk, straight to the router.
int32_t feedRule(void *user, uint32_t type, const uint8_t *text, uint32_t length)
{
    auto *p = static_cast<SyPrep *>(user);
    return p->sink->ops->feed(p->sink, type, text, length);
}

bool isEnglish(const SyPrep *p, uint32_t slot)
{
    const uint8_t lang = p->language != nullptr ? p->language[0] : kSyLangChinese;
    if (lang == kSyLangAuto)
        return p->regions[slot] == kSyRegionEnglish;
    return lang == kSyLangEnglish;
}

// Three identical marks from the window start: the tokens dropped (3, or 1
// when a fourth follows, so that any longer run goes too); 0 when not.
uint32_t markRun(const SyPrep *p)
{
    const uint32_t s = p->windowStart;
    if (p->count < kSyPrepThreeMarks)
        return 0;
    auto same = [p, s](uint32_t i) {
        return p->types[s + i] == SY_TOKEN_SYMBOL && p->lengths[s + i] == 2 &&
               std::memcmp(p->text + p->offsets[s + i], p->text + p->offsets[s], 2) == 0;
    };
    if (p->lengths[s] != 2 || !same(1) || !same(2))
        return 0;
    return p->count > kSyPrepThreeMarks && same(3) ? 1 : kSyPrepThreeMarks;
}

// Handles the group at the window start; returns the tokens it consumed (at
// least 1), or 0 when the status word was cleared.
uint32_t handleGroup(SyPrep *p, int32_t lastContent)
{
    const uint32_t s = p->windowStart;
    const bool english = isEnglish(p, s);
    syParam_Broadcast(p->env, p->params, syProp_InternalLanguage,
                      reinterpret_cast<intptr_t>(english ? syData_LangEnglish : syData_LangChinese));
    if (!syEnv_Ok(p->env))
        return 0;
    switch (p->types[s]) {
    case SY_TOKEN_NONE:
        return 1;
    case SY_TOKEN_TAG:
        beginGroup(p, 1, lastContent);
        feedToken(p, s, SY_CHUNK_TAG);
        return 1;
    case SY_TOKEN_PINYIN:
    case SY_TOKEN_PINYIN_INPUT:
        beginGroup(p, 1, lastContent);
        feedToken(p, s, p->types[s] == SY_TOKEN_PINYIN ? SY_CHUNK_PINYIN : SY_CHUNK_PHONES);
        return 1;
    default:
        break;
    }
    if (p->types[s] == SY_TOKEN_SYMBOL) {
        const uint32_t dropped = markRun(p);
        if (dropped != 0)
            return dropped;
    }
    uint32_t sound = 0;
    const uint32_t named = matchSound(p, &sound);
    if (!syEnv_Ok(p->env))
        return 0;
    if (named != 0) {
        beginGroup(p, named, lastContent);
        const uint8_t word[4] = {static_cast<uint8_t>(sound), static_cast<uint8_t>(sound >> 8),
                                 static_cast<uint8_t>(sound >> 16), static_cast<uint8_t>(sound >> 24)};
        feed(p, SY_CHUNK_SOUND, word, sizeof word);
        return named;
    }
    if (english) {
        beginGroup(p, 1, lastContent);
        const uint32_t n = readEnglishGroup(p);
        // A group of several tokens may end the text.
        if (p->endOfInput != 0 && lastContent < static_cast<int32_t>(n))
            p->sink->textEnd = -1;
        return n;
    }
    p->enAfterCapital = 0;
    const syTokenView view = syPrep_View(p);
    if (syRules_Walk(p->env, p->rules, p->rootCount, &view, &p->match) && p->match.tokens > 0) {
        const uint32_t n = p->match.tokens < p->count ? p->match.tokens : p->count;
        beginGroup(p, n, lastContent);
        // Packed texts (action 0x7N) go to a buffer of their own, so no
        // token text of the window is overwritten.
        uint8_t work[kSyPrepTextBytes];
        syRules_Execute(p->env, p->rules, &view, &p->match, work, sizeof work, feedRule, p);
        return syEnv_Ok(p->env) ? n : 0;
    }
    if (!syEnv_Ok(p->env))
        return 0;
    // No rule matches: one token by its type, so the run always moves on.
    beginGroup(p, 1, lastContent);
    return feedByType(p);
}

// The last token of the window (from the window start) that is more than a
// symbol; -1 when there is none.
int32_t lastContentToken(const SyPrep *p)
{
    for (uint32_t i = p->count; i > 0; --i) {
        if (p->types[p->windowStart + i - 1u] > SY_TOKEN_SYMBOL)
            return static_cast<int32_t>(i - 1u);
    }
    return -1;
}

void run(syPrep *prep)
{
    SyPrep *p = syPrep_Record(prep);
    syEnv *env = p->env;
    if (!syEnv_Ok(env))
        return;
    p->labelling = 0;
    if (p->source != nullptr)
        syCp_SetCodePointMode(p->source, 0);
    syParam_Broadcast(env, p->params, syProp_State, 1);
    if (!syEnv_Ok(env))
        return;
    if (p->source != nullptr)
        p->source->ops->rewind(p->source);
    p->sink->ops->reset(p->sink);
    syPrep_ClearWindow(p);
    syPrep_ResetRegions(p);
    p->enAfterCapital = 0;
    if (!syEnv_Ok(env))
        return;
    bool refill = true;
    while (refill) {
        refill = false;
        syPrep_Fill(p);
        if (!syEnv_Ok(env))
            return;
        if (p->language != nullptr && p->language[0] == kSyLangAuto)
            syPrep_Classify(p);
        if (!syEnv_Ok(env))
            return;
        int32_t lastContent = lastContentToken(p);
        while (p->count > 0) {
            if (p->progress != nullptr && p->progress->poll != nullptr)
                p->progress->poll(env);
            if (!syEnv_Ok(env))
                return;
            if (stopped(p))
                break;
            const uint32_t n = handleGroup(p, lastContent);
            if (!syEnv_Ok(env) || n == 0)
                return;
            syProgress_Advance(p->progress);
            syPrep_Advance(p, n);
            lastContent -= static_cast<int32_t>(n);
            if (p->count < kSyPrepRefillBelow && p->endOfInput == 0) {
                refill = true;
                break;
            }
        }
        if (stopped(p))
            break;
    }
    // The end of the text (or a stop): the router ends, the filter lets go
    // of what it holds.
    p->sink->ops->end(p->sink);
    while (syEnv_Ok(env) && !stopped(p) && p->filter != nullptr && p->filter->ops->drain(p->filter) == 0) {
    }
    syParam_Broadcast(env, p->params, syProp_State, 0);
}

void destroy(syPrep *prep)
{
    SyPrep *p = syPrep_Record(prep);
    syEnv *env = p->env;
    closeCharReadings(env, p->readings);
    syParam_RemoveListener(env, p->params);
    syHeap_Free(env->arena, p, sizeof(SyPrep));
}

const syPrepOps kOps = {destroy,
                        run,
                        syPrep_ResetLabel,
                        syPrep_CollectLabelPinyin,
                        syPrep_CheckLabelText,
                        syPrep_AlignLabel,
                        syPrep_WriteLabel};

}  // namespace

extern "C" {

syPrep *createTextPreprocessor(syEnv *env, syResPackList *packs, syCpSelector *source, syRouter *sink,
                               syFilter *filter, syOutChannel *progress, syParamListener **params,
                               syPromptSounds *soundLexicon, uint8_t userMode)
{
    if (!syEnv_Ok(env))
        return nullptr;
    if (packs == nullptr || sink == nullptr || params == nullptr)
        return nullptr;
    auto *p = static_cast<SyPrep *>(syHeap_Alloc(env->arena, sizeof(SyPrep)));
    if (p == nullptr) {
        syEnv_Fail(env);
        return nullptr;
    }
    std::memset(static_cast<void *>(p), 0, sizeof(SyPrep));
    p->base.ops = &kOps;
    p->env = env;
    p->source = source;
    p->sink = sink;
    p->filter = filter;
    p->progress = progress;
    p->promptSounds = -1;
    p->soundLexicon = soundLexicon;
    p->params = params;
    p->packs = packs;
    p->userMode = userMode < kUserModes ? userMode : 0;
    p->availableModes = probeModes(env, packs);
    if (syEnv_Ok(env) && openRules(env, packs, p->userMode, &p->rulesItem, &p->rootCount)) {
        p->rules = &p->rulesItem;
        syParam_AddListener(env, params, onParam, p);
        if (syEnv_Ok(env)) {
            // Only labelling reads the readings: their sections are loaded
            // then (sy_label.cpp), not for every instance.
            p->readings = newCharReadings(env, 1);
            if (p->readings != nullptr)
                return &p->base;
            syParam_RemoveListener(env, params);
        }
    }
    syHeap_Free(env->arena, p, sizeof(SyPrep));
    return nullptr;
}

void syPrep_SetSectionMask(syPrep *prep, uint32_t mask)
{
    if (prep != nullptr)
        syPrep_Record(prep)->sectionMask = mask;
}

}  // extern "C"

uint32_t syPrep_DefaultChunk(const SyPrep *p)
{
    return defaultChunk(p);
}
