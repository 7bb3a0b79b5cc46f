// The control-tag processor (sy_tag.h): the router hands it the "［...］"
// chunks; it broadcasts the settings they name on the instance's parameter
// list (speed, pitch, volume and sound effect through the output-voice
// filter), selects speakers for tags and for the interface's speaker
// parameters, and writes pause tags as silence through the filter after
// asking the back end for the current voice's format.
#include "speech/engine/chain/sy_tag.h"

#include "speech/engine/backend/sy_voice.h"
#include "speech/engine/chain/sy_chain_util.h"
#include "speech/engine/data/sy_engine_data.h"
#include "speech/engine/data/sy_props.h"
#include "speech/engine/frame/sy_heap.h"

namespace {

// "［" and "］" in GBK.
constexpr uint8_t kBracketLead = 0xA3;
constexpr uint8_t kOpenTrail = 0xDB;
constexpr uint8_t kCloseTrail = 0xDD;
// Two brackets and the letter.
constexpr uint32_t kShortestTag = 5;

// The properties of each speaker family (any, Chinese, English).
const char *const kSpeakerName[3] = {syProp_Speaker, syProp_ChineseSpeaker, syProp_EnglishSpeaker};
const char *const kTimbreName[3] = {syProp_Timbre, syProp_TimbreCE, syProp_TimbrePE};
const char *const kSpeedName[3] = {syProp_Speed, syProp_SpeedCE, syProp_SpeedPE};
const char *const kPitchName[3] = {syProp_Pitch, syProp_PitchCE, syProp_PitchPE};
const char *const kVoiceChangeName[3] = {syProp_VoiceChangeSpeaker, syProp_VoiceChangeChineseSpeaker,
                                         syProp_VoiceChangeEnglishSpeaker};

constexpr int32_t kSpeaker21Speed = 9830;
constexpr uint32_t kSpeaker3Bit = 1u << (32 - 3);
constexpr uint32_t kSpeaker15Bit = 1u << (32 - 15);

// Largest value parseNumber gives: longer numbers stop there.
constexpr uint32_t kSaturated = 0xFFFFFFFFu;

syTagClass *tagClass(syProcClass *cls)
{
    return reinterpret_cast<syTagClass *>(cls);
}

// Decimal ASCII digits only (no sign, no blanks), at least one; the value
// saturates at kSaturated however many digits follow.
bool parseNumber(const uint8_t *p, uint32_t n, uint32_t *out)
{
    if (n == 0)
        return false;
    uint64_t v = 0;
    for (uint32_t i = 0; i < n; ++i) {
        if (p[i] < '0' || p[i] > '9')
            return false;
        v = v * 10u + static_cast<uint32_t>(p[i] - '0');
        if (v > kSaturated)
            v = kSaturated;
    }
    *out = static_cast<uint32_t>(v);
    return true;
}

// Exactly one digit, at most max.
bool oneDigit(const uint8_t *p, uint32_t n, uint32_t max, uint32_t *out)
{
    return n == 1 && parseNumber(p, n, out) && *out <= max;
}

// One digit or "10".
bool level(const uint8_t *p, uint32_t n, uint32_t *out)
{
    if (n == 2 && (p[0] != '1' || p[1] != '0'))
        return false;
    return n <= 2 && parseNumber(p, n, out) && *out <= 10;
}

// Levels 0..10 spread over the parameter range: 0 -> -32765, 5 -> 0,
// 10 -> 32765.
constexpr int32_t kLevelStep = 6553;
constexpr int32_t kLevelLowest = -32765;

int32_t levelValue(uint32_t n)
{
    return static_cast<int32_t>(n) * kLevelStep + kLevelLowest;
}

void say(syTagClass *cls, const char *name, intptr_t value)
{
    syParam_Broadcast(cls->env, cls->head, name, value);
}

// Through the output-voice filter (its broadcast passes whatever the output
// voice is).
void sayFiltered(syTagClass *cls, const char *name, intptr_t value)
{
    if (cls->filter != nullptr)
        cls->filter->ops->broadcast(cls->filter, name, value);
    else
        say(cls, name, value);
}

intptr_t onOff(uint32_t v)
{
    return v != 0 ? -1 : 0;
}

// Whether the packs hold what speaker number n needs.
bool speakerAvailable(const syTagClass *cls, uint32_t n)
{
    if (n >= 1 && n <= 25)
        return (cls->sectionMask & (1u << (32 - n))) != 0;
    if (n == 99)
        return (cls->sectionMask & 1u) != 0;
    if (n >= 51 && n <= 55)
        return (cls->sectionMask & kSpeaker3Bit) != 0;
    if (n == 56)
        return (cls->sectionMask & kSpeaker15Bit) != 0;
    return false;
}

// Steps 2 and 3 of a speaker selection, at voice level. withSpeaker: the
// speaker property of a plain speaker is broadcast here too (the interface
// broadcasts it itself before telling the class).
void applySpeaker(syTagClass *cls, uint32_t family, uint32_t n, bool withSpeaker)
{
    cls->env->userLevel = 0;
    if (n >= 51 && n <= 56) {
        const syVoiceChangeRow &row = syData_VoiceChange[n - SY_VOICE_CHANGE_FIRST_ID];
        say(cls, kSpeakerName[family],
            reinterpret_cast<intptr_t>(syData_SpeakerId(static_cast<int32_t>(row.baseSpeaker))));
        say(cls, kTimbreName[family], row.timbre);
        say(cls, kSpeedName[family], row.speed);
        say(cls, kPitchName[family], row.pitch);
        say(cls, kVoiceChangeName[family], static_cast<intptr_t>(n - 50));
        cls->variant = n - 50;
        return;
    }
    if (withSpeaker)
        say(cls, kSpeakerName[family], reinterpret_cast<intptr_t>(syData_SpeakerId(static_cast<int32_t>(n))));
    say(cls, kTimbreName[family], 0);
    say(cls, kSpeedName[family], n == 21 ? kSpeaker21Speed : 0);
    say(cls, kPitchName[family], 0);
    say(cls, kVoiceChangeName[family], 0);
    cls->variant = 0;
}

// Tag m: "c" n, "e" n or n.
void speakerTag(syTagClass *cls, const uint8_t *arg, uint32_t n)
{
    uint32_t family = SY_TAG_SPEAKER_ANY;
    if (n > 0 && arg[0] == 'c') {
        family = SY_TAG_SPEAKER_CN;
        ++arg;
        --n;
    } else if (n > 0 && arg[0] == 'e') {
        family = SY_TAG_SPEAKER_EN;
        ++arg;
        --n;
    }
    uint32_t number = 0;
    if (!parseNumber(arg, n, &number))
        return;
    if (number == 0 || number > 99) {
        say(cls, syProp_TaiwanRules, 0);
        return;
    }
    if (!speakerAvailable(cls, number))
        return;
    say(cls, syProp_TaiwanRules, number == 10 || number == 22 ? -1 : 0);
    applySpeaker(cls, family, number, true);
}

// Tag d: the reading settings back to their defaults.
void defaults(syTagClass *cls)
{
    say(cls, syProp_ReadPunctuation, 0);
    say(cls, syProp_Style, 1);
    say(cls, syProp_NumberStrategy, 0);
    say(cls, syProp_NameReading, 0);
    say(cls, syProp_GivenProsody, 0);
    say(cls, syProp_EnglishWords, 0);
    say(cls, syProp_UserMode, static_cast<intptr_t>(cls->defaultUserMode));
    cls->env->userLevel = -1;
    sayFiltered(cls, syProp_Speed, 0);
    sayFiltered(cls, syProp_Pitch, 0);
    sayFiltered(cls, syProp_Volume, 0);
    say(cls, syProp_ChineseOne, 0);
    say(cls, syProp_EnglishZero, 0);
    say(cls, syProp_PromptTones, -1);
}

// Tag p: a silence of ms milliseconds in the current voice's format, as far
// as the run's pause tags stay within SY_TAG_PAUSE_TOTAL_MS.
void pause(syTagClass *cls, uint32_t ms)
{
    syFilter *filter = cls->filter;
    if (filter == nullptr)
        return;
    const uint32_t left = cls->pausedMs < SY_TAG_PAUSE_TOTAL_MS ? SY_TAG_PAUSE_TOTAL_MS - cls->pausedMs : 0u;
    ms = ms < left ? ms : left;
    if (ms == 0)
        return;
    cls->pausedMs += ms;
    if (cls->packs != nullptr) {
        const uint32_t code = probeVoice(cls->env, cls->packs, static_cast<uint32_t>(cls->current[0]));
        if (code != 0)
            filter->ops->setFormat(filter, code);
    }
    filter->ops->writeSilence(filter, ms);
}

// Acts on one tag: letter and argument bytes (without the brackets).
void act(syTagClass *cls, uint8_t letter, const uint8_t *arg, uint32_t n)
{
    uint32_t v = 0;
    switch (letter) {
    case 'b':
        if (oneDigit(arg, n, 1, &v))
            say(cls, syProp_ReadPunctuation, onOff(v));
        break;
    case 'd':
        if (n == 0)
            defaults(cls);
        break;
    case 'e':
        if (oneDigit(arg, n, 7, &v))
            sayFiltered(cls, syProp_SoundEffect, v);
        break;
    case 'f':
        if (oneDigit(arg, n, 2, &v))
            say(cls, syProp_Style, v);
        break;
    case 'g':
        if (oneDigit(arg, n, SY_LANG_DESCRIPTORS - 1, &v)) {
            say(cls, syProp_Language, reinterpret_cast<intptr_t>(syData_Lang[v]));
            if (v != 0)
                say(cls, syProp_InternalLanguage, reinterpret_cast<intptr_t>(syData_Lang[v]));
        }
        break;
    case 'h':
        if (oneDigit(arg, n, 2, &v))
            say(cls, syProp_EnglishWords, v);
        break;
    case 'j':
        if (oneDigit(arg, n, 1, &v))
            say(cls, syProp_TaiwanRules, onOff(v));
        break;
    case 'k':
        if (oneDigit(arg, n, 3, &v))
            say(cls, syProp_UserMode, v);
        break;
    case 'm':
        speakerTag(cls, arg, n);
        break;
    case 'n':
        if (oneDigit(arg, n, 2, &v))
            say(cls, syProp_NumberStrategy, v);
        break;
    case 'o':
        // As the setting reads: 0 turns the reading on.
        if (oneDigit(arg, n, 1, &v))
            say(cls, syProp_EnglishZero, v == 0 ? 1 : 0);
        break;
    case 'p':
        if (parseNumber(arg, n, &v) && v <= SY_TAG_PAUSE_MAX_MS)
            pause(cls, v);
        break;
    case 'r':
        if (oneDigit(arg, n, 1, &v))
            say(cls, syProp_NameReading, onOff(v));
        break;
    case 's':
    case 't':
        if (level(arg, n, &v)) {
            cls->env->userLevel = -1;
            sayFiltered(cls, letter == 's' ? syProp_Speed : syProp_Pitch, levelValue(v));
        }
        break;
    case 'v':
        if (level(arg, n, &v))
            sayFiltered(cls, syProp_Volume, levelValue(v));
        break;
    case 'w':
        if (n == 0)
            say(cls, syProp_DisableL3, 0);
        break;
    case 'x':
        if (oneDigit(arg, n, 1, &v))
            say(cls, syProp_PromptTones, onOff(v));
        break;
    case 'y':
        if (oneDigit(arg, n, 1, &v))
            say(cls, syProp_ChineseOne, v);
        break;
    case 'z':
        if (oneDigit(arg, n, 1, &v))
            say(cls, syProp_GivenProsody, onOff(v));
        break;
    default:
        break;
    }
}

// ---- instance ----

void procRelease(syProc *proc)
{
    auto *self = reinterpret_cast<syTagProc *>(proc);
    syHeap_Free(self->cls->env->arena, self, sizeof(syTagProc));
}

void procBegin(syProc *, void *, uint32_t) {}

int32_t procFeed(syProc *proc, uint32_t type, const uint8_t *text, uint32_t length)
{
    if (type != SY_CHUNK_TAG)
        return SY_FEED_DECLINED;
    syTagClass *cls = reinterpret_cast<syTagProc *>(proc)->cls;
    if (text == nullptr || length < kShortestTag || !syEnv_Ok(cls->env))
        return SY_FEED_TAKEN;
    if (text[0] != kBracketLead || text[1] != kOpenTrail || text[length - 2] != kBracketLead ||
        text[length - 1] != kCloseTrail)
        return SY_FEED_TAKEN;
    act(cls, text[2], text + 3, length - kShortestTag);
    return SY_FEED_TAKEN;
}

void procEnd(syProc *) {}

const syProcOps kProcOps = {procRelease, procBegin, procFeed, procEnd};

// ---- class ----

// Follows the speaker properties, whoever broadcasts them: the pause tag
// asks the back end for the current voice; a run starting (the state
// property set) starts the pause tags' total afresh.
void onParam(syEnv *, void *data, const char *name, intptr_t value)
{
    auto *cls = static_cast<syTagClass *>(data);
    if (name == syProp_State && value == 1) {
        cls->pausedMs = 0;
        return;
    }
    if (name != syProp_Speaker && name != syProp_ChineseSpeaker && name != syProp_EnglishSpeaker)
        return;
    const int32_t n = syData_SpeakerNumber(reinterpret_cast<const syResId *>(value));
    if (name == syProp_Speaker) {
        cls->current[0] = cls->current[1] = cls->current[2] = n;
    } else if (name == syProp_ChineseSpeaker) {
        cls->current[1] = n;
    } else if (name == syProp_EnglishSpeaker) {
        cls->current[2] = n;
    }
}

uint32_t classBid(syProcClass *, uint32_t category, uint32_t)
{
    return category == SY_CAT_MARKUP ? 2u : 0u;
}

syProc *classCreate(syProcClass *base)
{
    auto *proc = syChain_NewProc<syTagProc>(tagClass(base), &kProcOps);
    return proc != nullptr ? &proc->base : nullptr;
}

const syProcClassOps kClassOps = {syChain_ReleaseClass<syTagClass>, classBid, classCreate};

}  // namespace

extern "C" {

syProcClass *createTagClass(syEnv *env, syOutChannel *channel, syFilter *filter, syParamListener **head)
{
    return syChain_CreateClass<syTagClass>(env, &kClassOps, channel, filter, head, onParam);
}

void syTag_SetSectionMask(syProcClass *tagClass, uint32_t mask)
{
    if (tagClass != nullptr)
        reinterpret_cast<syTagClass *>(tagClass)->sectionMask = mask;
}

void syTag_SetDefaultUserMode(syProcClass *tagClass, uint32_t mode)
{
    if (tagClass != nullptr)
        reinterpret_cast<syTagClass *>(tagClass)->defaultUserMode = mode;
}

void syTag_SetPacks(syProcClass *tagClass, syResPackList *packs)
{
    if (tagClass != nullptr)
        reinterpret_cast<syTagClass *>(tagClass)->packs = packs;
}

// The interface has checked n against the packs and broadcast a plain
// speaker's identifier itself; the current speakers follow from the speaker
// broadcasts (the class's listener), so current is not needed here. A plain
// speaker resets the family's voice-level values (undoing a variant); a
// variant applies the voice-change table as tag m does.
void syTag_SelectSpeaker(syProcClass *tagClass, uint32_t family, int32_t current, int32_t n)
{
    (void)current;
    if (tagClass == nullptr || family > SY_TAG_SPEAKER_EN)
        return;
    syTagClass *cls = reinterpret_cast<syTagClass *>(tagClass);
    if (!syEnv_Ok(cls->env) || n <= 0 || !speakerAvailable(cls, static_cast<uint32_t>(n)))
        return;
    applySpeaker(cls, family, static_cast<uint32_t>(n), false);
}

}  // extern "C"
