// Parameters (syTTS_SetParam, syTTS_GetParam) and the instance's own
// property listener.
//
// A parameter that names an internal property is broadcast; every module
// follows it through its listener and the instance's own listener, which runs
// last, stores it back in the instance (what syTTS_GetParam reads). A
// property a module changes during a run (a tag in the text, say) reaches the
// host through the parameter-change callback under its public id.
#include "speech/engine/api/sy_tts_instance.h"
#include "speech/engine/chain/sy_tag.h"
#include "speech/engine/data/sy_props.h"

namespace {

// Values of the text range (0..3) as broadcast.
constexpr intptr_t kTextRanges[] = {0, 65537, 65538, 65541};
// Taken from the table, so the range check in setParam and the reverse search in store both follow
// when an entry is added.
constexpr uint32_t kTextRangeCount = sizeof kTextRanges / sizeof kTextRanges[0];
// Highest output gain (bits of left shift).
constexpr intptr_t kMaxGain = 10;
// Voice-change variants are reported and set as 50 + the variant.
constexpr int32_t kVoiceChangeBase = SY_VOICE_CHANGE_FIRST_ID - 1;
// Smallest pull buffer that takes a 16-bit sample besides the ring's one
// free byte with room to spare: smaller ones could never make progress.
constexpr intptr_t kMinPullBytes = 8;

// Both ends are included. When hi is below lo nothing passes, which the prefetch case relies on
// while no pull buffer size is set.
bool inRange(intptr_t v, intptr_t lo, intptr_t hi)
{
    return v >= lo && v <= hi;
}

// Parameters that only change between runs.
bool busyOnly(uint32_t id)
{
    // An id that is not listed is accepted during a run, so speed, pitch, volume or speaker can
    // change while speech is being made. The listed ones replace input, output or ring state that
    // a run is working with; updatePull, for instance, resets the ring and swaps the output
    // function.
    switch (id) {
    case SYTTS_PARAM_CHANGE_CB:
    case SYTTS_PARAM_LANGUAGE:
    case SYTTS_PARAM_CODE_PAGE:
    case SYTTS_PARAM_INPUT_MODE:
    case SYTTS_PARAM_TEXT:
    case SYTTS_PARAM_TEXT_LENGTH:
    case SYTTS_PARAM_INPUT_CB:
    case SYTTS_PARAM_PROGRESS_CB:
    case SYTTS_PARAM_OUTPUT_CB:
    case SYTTS_PARAM_PULL_NOTIFY_CB:
    case SYTTS_PARAM_PULL_BUFFER:
    case SYTTS_PARAM_PULL_BUFFER_SIZE:
    case SYTTS_PARAM_PULL_PREFETCH:
        return true;
    default:
        return false;
    }
}

// Read only or reserved: SYTTS_ERR_NOT_PRESENT for SetParam (GetParam
// reads the progress pair).
bool reserved(uint32_t id)
{
    // Callers test this before their own switch on the id, so these ids answer
    // SYTTS_ERR_NOT_PRESENT rather than the SYTTS_ERR_PARAM_ID of an unknown one.
    return id == SYTTS_PARAM_RESERVED_768 || id == SYTTS_PARAM_RESERVED_1026 || id == SYTTS_PARAM_RESERVED_1027 ||
           (id >= SYTTS_PARAM_RESERVED_FIRST && id <= SYTTS_PARAM_RESERVED_LAST);
}

bool isCodePage(intptr_t v)
{
    for (uint32_t cp : kSyCodePages) {
        // The page is widened to intptr_t instead of v being narrowed, so a value with stray high
        // bits cannot match. The caller narrows v to 32 bits only after this test.
        if (v == static_cast<intptr_t>(cp))
            return true;
    }
    return false;
}

// Whether speaker n (1..25, 99) is in the packs.
bool hasSpeaker(const syTTS *inst, intptr_t n)
{
    // Check the range of n before calling: the bit is found by shifting 32 - n places, so speaker
    // 1 is bit 31 and speaker 25 is bit 7, while 0 would shift by the full width of the word,
    // which C++ leaves undefined.
    return (inst->speakerSet & syTTS_SpeakerBit(static_cast<int32_t>(n))) != 0;
}

// The speaker parameter of a public id, the speaker-settings family and the
// speaker field.
struct SpeakerParam {
    // Must be the syProp_ constant itself: store and publicReport recognise a property by
    // comparing addresses, so an equal string stored elsewhere would match nothing.
    const char *name;
    uint32_t family;
};

// Any id other than the Chinese or English one gets the general speaker, so callers pass just the
// three speaker ids.
SpeakerParam speakerParam(uint32_t id)
{
    if (id == SYTTS_PARAM_CN_SPEAKER)
        return {syProp_ChineseSpeaker, SY_TAG_SPEAKER_CN};
    if (id == SYTTS_PARAM_EN_SPEAKER)
        return {syProp_EnglishSpeaker, SY_TAG_SPEAKER_EN};
    return {syProp_Speaker, SY_TAG_SPEAKER_ANY};
}

// Points at the byte that store fills when the matching speaker property is broadcast, so what is
// read through it changes during such a broadcast.
uint8_t *speakerField(syTTS *inst, uint32_t family)
{
    if (family == SY_TAG_SPEAKER_CN)
        return &inst->cnSpeaker;
    if (family == SY_TAG_SPEAKER_EN)
        return &inst->enSpeaker;
    return &inst->speaker;
}

// The public language value (0 automatic, 1 Chinese, 2 English) of a
// descriptor.
uint8_t languageOf(const uint8_t *desc)
{
    // A null descriptor counts as automatic, and one whose first byte is neither automatic nor
    // Chinese counts as English.
    if (desc == nullptr || desc[0] == SY_LANG_AUTO)
        return SYTTS_LANGUAGE_AUTO;
    return desc[0] == SY_LANG_CHINESE ? SYTTS_LANGUAGE_CHINESE : SYTTS_LANGUAGE_ENGLISH;
}

// The reverse of languageOf. Values other than Chinese and English give the automatic descriptor,
// so the caller refuses bad values first.
const uint8_t *languageDesc(intptr_t language)
{
    if (language == SYTTS_LANGUAGE_CHINESE)
        return syData_LangChinese;
    if (language == SYTTS_LANGUAGE_ENGLISH)
        return syData_LangEnglish;
    return syData_LangAuto;
}

// Broadcasts (name, value) to the instance's listeners: 0, or
// SYTTS_ERR_STATUS when that left the status word 0.
syStatus broadcast(syTTS *inst, const char *name, intptr_t value)
{
    // The listeners' outcome is read from the environment's status word. A failure does not undo
    // what listeners have already stored.
    syParam_Broadcast(inst->env, &inst->head, name, value);
    return syEnv_Ok(inst->env) ? SYTTS_OK : SYTTS_ERR_STATUS;
}

// Pull mode is on while the host has given both the buffer and its size.
void updatePull(syTTS *inst)
{
    // The buffer and its size arrive as two separate parameters in either order. With a buffer set
    // and the size still 0 output stays with the host's callback; the size then switches it to the
    // ring, and clearing either one switches it back.
    inst->pullOn = inst->pullBuffer != nullptr && inst->pullBufferSize != 0 ? 1 : 0;
    if (inst->pullOn) {
        // The ring is set up again over the current buffer on each call in pull mode, including
        // one that sets the same buffer or size as before.
        syPull_Reset(&inst->pull, inst->pullBuffer, inst->pullBufferSize);
        inst->out.output = syPull_Write;
        inst->out.outUser = &inst->pull;
    } else {
        // outputCb keeps the host's function during pull mode, so it can be put back here and
        // syTTS_GetParam can still report it. Function and user pointer change together, since
        // each function expects its own kind of user data.
        inst->out.output = inst->outputCb;
        inst->out.outUser = inst->hostUser;
    }
}

// Speakers 1280, 1296, 1297: 1..25 and 99 when the packs hold them, the
// voice-change variants 51..56 of speaker 3 (56: of speaker 15). A refused
// id changes nothing.
syStatus setSpeaker(syTTS *inst, uint32_t id, intptr_t n)
{
    // All refusals come before the first change, which is how a refused id leaves the instance as
    // it was. 0, negative numbers and numbers above 99 are value errors; unused numbers in between
    // are merely not present.
    if (inRange(n, 1, 25) || n == 99) {
        if (!hasSpeaker(inst, n))
            return SYTTS_ERR_NOT_PRESENT;
    } else if (inRange(n, 26, 31)) {
        return SYTTS_ERR_NOT_PRESENT;  // never probed: no bit
    } else if (inRange(n, SY_VOICE_CHANGE_FIRST_ID, SY_VOICE_CHANGE_FIRST_ID + SY_VOICE_CHANGE_COUNT - 1)) {
        // The table is indexed from the first variant id, so 53 uses entry 2. A variant is
        // available when the speaker it is built on is in the packs. This test has to precede the
        // 32 to 98 one, whose range includes the variants.
        const uint8_t base = syData_VoiceChange[n - SY_VOICE_CHANGE_FIRST_ID].baseSpeaker;
        if (!hasSpeaker(inst, base))
            return SYTTS_ERR_NOT_PRESENT;
    } else if (inRange(n, 32, 98)) {
        return SYTTS_ERR_NOT_PRESENT;
    } else {
        return SYTTS_ERR_PARAM_VALUE;
    }
    const SpeakerParam param = speakerParam(id);
    // Read before any broadcast, because broadcasting the speaker property makes store overwrite
    // this field with the new number, and syTag_SelectSpeaker needs the old one.
    const int32_t current = *speakerField(inst, param.family);
    // While this is non-zero syTTS_GetParam reports the variant in place of the speaker, so
    // choosing a plain speaker has to clear it.
    inst->voiceChange = 0;
    // Both Taiwan properties are switched off for each accepted id and switched on again below for
    // speakers 10 and 22. Going from 10 to 3 therefore leaves them off, and going from 10 to 22
    // turns them off and on.
    syStatus status = broadcast(inst, syProp_TaiwanRules, 0);
    if (status == SYTTS_OK)
        status = broadcast(inst, syProp_TaiwanTextRules, 0);
    if (status != SYTTS_OK)
        return status;
    // The lower bound was checked above, so n <= 25 means 1 to 25 here and the else branch is left
    // with the variants.
    if (n <= 25 || n == 99) {
        // The value broadcast is a pointer to the speaker's resource id, not the number; the
        // instance's listener turns it back into a number for the field.
        status = broadcast(inst, param.name, reinterpret_cast<intptr_t>(syData_SpeakerId(static_cast<int32_t>(n))));
        if (status == SYTTS_OK && (n == 10 || n == 22)) {
            status = broadcast(inst, syProp_TaiwanRules, -1);
            if (status == SYTTS_OK)
                status = broadcast(inst, syProp_TaiwanTextRules, -1);
        }
        if (status != SYTTS_OK)
            return status;
    } else {
        // Id 53 is stored as variant 3. No speaker property is broadcast from this branch; the
        // full id is handed to syTag_SelectSpeaker below.
        inst->voiceChange = static_cast<uint8_t>(n - kVoiceChangeBase);
    }
    // Runs last, with the old and the new number. No result is taken from the call, so failure is
    // looked up in the status word.
    syTag_SelectSpeaker(inst->tagClass, param.family, current, static_cast<int32_t>(n));
    return syEnv_Ok(inst->env) ? SYTTS_OK : SYTTS_ERR_STATUS;
}

// Speed and pitch: user-level values, which the broadcast turns into the
// user factor.
syStatus setUserFactor(syTTS *inst, const char *name, intptr_t value)
{
    if (!inRange(value, -32768, 32767))
        return SYTTS_ERR_PARAM_VALUE;
    // Marks the change as made at user level; publicReport tells the host about speed and pitch
    // just while this is non-zero. It and the public value are set before the broadcast because
    // listeners can reach both through env.
    inst->env->userLevel = -1;
    if (name == syProp_Speed)
        inst->publicValues.speed = static_cast<int32_t>(value);
    else
        inst->publicValues.pitch = static_cast<int32_t>(value);
    return broadcast(inst, name, value);
}

// Modes are 0 to 3, and the mode's rules must be present before the broadcast is made.
syStatus setUserMode(syTTS *inst, intptr_t v)
{
    if (!inRange(v, 0, 3))
        return SYTTS_ERR_PARAM_VALUE;
    // Mode 3 works over mode 0's rules.
    const uint32_t needs = v == 3 ? 1u : 1u << v;
    // Bit m stands for mode m, except that mode 3 tests bit 0. With availableUserModes 5 (bits 0
    // and 2), modes 0, 2 and 3 are accepted and mode 1 is refused.
    if ((inst->availableUserModes & needs) == 0)
        return SYTTS_ERR_NOT_PRESENT;
    return broadcast(inst, syProp_UserMode, v);
}

// Sets one parameter; the caller has checked the handle and the busy rule.
syStatus setParam(syTTS *inst, uint32_t id, intptr_t v)
{
    // Two kinds of case follow. Those that broadcast get their field written by store when the
    // instance's listener runs; those that assign directly reach no listener, so other modules see
    // the change only by reading the field.
    switch (id) {
    case SYTTS_PARAM_CHANGE_CB:
        inst->changeCb = reinterpret_cast<syParamChangeCB>(v);
        return SYTTS_OK;
    case SYTTS_PARAM_LANGUAGE: {
        // Tested ahead of the range so that 3 is reported as unsupported, not as a bad value.
        if (v == 3)
            return SYTTS_ERR_UNSUPPORTED;
        if (!inRange(v, 0, 2))
            return SYTTS_ERR_PARAM_VALUE;
        const uint8_t *desc = languageDesc(v);
        // Automatic reads Chinese inside.
        const uint8_t *internal = v == SYTTS_LANGUAGE_AUTO ? syData_LangChinese : desc;
        // Two properties are sent, the chosen language and the one used inside: 0 sends automatic
        // then Chinese, 2 sends English twice. The second is skipped if the first fails, and store
        // keeps a field for the first alone.
        syStatus status = broadcast(inst, syProp_Language, reinterpret_cast<intptr_t>(desc));
        return status == SYTTS_OK ? broadcast(inst, syProp_InternalLanguage, reinterpret_cast<intptr_t>(internal))
                                  : status;
    }
    case SYTTS_PARAM_CODE_PAGE:
        // The list is checked first, so the selector is asked only about known pages; a page it
        // cannot select gives the same value error.
        if (!isCodePage(v) || !inst->selector->ops->selectCodePage(inst->selector, static_cast<uint32_t>(v)))
            return SYTTS_ERR_PARAM_VALUE;
        return SYTTS_OK;
    case SYTTS_PARAM_TEXT_MARKUP:
        if (v == 2)
            return SYTTS_ERR_UNSUPPORTED;
        if (!inRange(v, 0, 1))
            return SYTTS_ERR_PARAM_VALUE;
        return broadcast(inst, syProp_TextMarkup, v);
    case SYTTS_PARAM_TEXT_RANGE:
        if (!inRange(v, 0, kTextRangeCount - 1))
            return SYTTS_ERR_PARAM_VALUE;
        // The public value is an index into the table: 2 is broadcast as 65538, and store searches
        // the table to get back to 2.
        return broadcast(inst, syProp_TextRange, kTextRanges[v]);
    case SYTTS_PARAM_PROMPT_TONES:
        // Any non-zero value is broadcast as -1 and kept by store as 1, so a host that sets 5
        // reads back 1.
        return broadcast(inst, syProp_PromptTones, v != 0 ? -1 : 0);
    case SYTTS_PARAM_PINYIN_INPUT:
        return broadcast(inst, syProp_Pinyin, v != 0 ? -1 : 0);
    case SYTTS_PARAM_INPUT_MODE:
        if (!inRange(v, 0, 1))
            return SYTTS_ERR_PARAM_VALUE;
        inst->inputMode = static_cast<int32_t>(v);
        return SYTTS_OK;
    case SYTTS_PARAM_TEXT:
        // Just the pointer is kept, so the host's text must stay valid for as long as a run reads
        // it.
        inst->text = reinterpret_cast<const uint8_t *>(v);
        return SYTTS_OK;
    case SYTTS_PARAM_TEXT_LENGTH:
        // A byte count: a negative one would read far past the text.
        if (!inRange(v, 0, UINT32_MAX))
            return SYTTS_ERR_PARAM_VALUE;
        inst->textLength = static_cast<uint32_t>(v);
        return SYTTS_OK;
    case SYTTS_PARAM_INPUT_CB:
        inst->inputCb = reinterpret_cast<syInputCB>(v);
        return SYTTS_OK;
    case SYTTS_PARAM_PROGRESS_CB:
        inst->out.progress = reinterpret_cast<syProgressCB>(v);
        return SYTTS_OK;
    case SYTTS_PARAM_NAME_READING:
        return broadcast(inst, syProp_NameReading, v);
    case SYTTS_PARAM_NUMBER_STRATEGY:
        return inRange(v, 0, 2) ? broadcast(inst, syProp_NumberStrategy, v) : SYTTS_ERR_PARAM_VALUE;
    case SYTTS_PARAM_CHINESE_ONE:
        return inRange(v, 0, 1) ? broadcast(inst, syProp_ChineseOne, v) : SYTTS_ERR_PARAM_VALUE;
    case SYTTS_PARAM_GIVEN_PROSODY:
        return broadcast(inst, syProp_GivenProsody, v);
    case SYTTS_PARAM_ENGLISH_ZERO:
        return inRange(v, 0, 1) ? broadcast(inst, syProp_EnglishZero, v) : SYTTS_ERR_PARAM_VALUE;
    case SYTTS_PARAM_ENGLISH_WORDS:
        return broadcast(inst, syProp_EnglishWords, v);
    case SYTTS_PARAM_OUTPUT_VOICE:
        return broadcast(inst, syProp_OutputVoice, v);
    case SYTTS_PARAM_OUTPUT_CB:
        inst->outputCb = reinterpret_cast<syOutputCB>(v);
        // Giving an output callback ends pull mode: both pull fields are cleared first so that
        // updatePull takes its callback branch. To pull again the host must set buffer and size
        // anew.
        inst->pullBuffer = nullptr;
        inst->pullBufferSize = 0;
        updatePull(inst);
        return SYTTS_OK;
    case SYTTS_PARAM_SPEAKER:
    case SYTTS_PARAM_CN_SPEAKER:
    case SYTTS_PARAM_EN_SPEAKER:
        return setSpeaker(inst, id, v);
    case SYTTS_PARAM_STYLE:
        return inRange(v, 0, 2) ? broadcast(inst, syProp_Style, v) : SYTTS_ERR_PARAM_VALUE;
    case SYTTS_PARAM_SPEED:
        return setUserFactor(inst, syProp_Speed, v);
    case SYTTS_PARAM_PITCH:
        return setUserFactor(inst, syProp_Pitch, v);
    case SYTTS_PARAM_VOLUME:
        if (!inRange(v, -32768, 32767))
            return SYTTS_ERR_PARAM_VALUE;
        // store writes the same value again when the broadcast reaches the instance's listener; a
        // volume broadcast by another module updates the field by that route alone.
        inst->volume = static_cast<int32_t>(v);
        return broadcast(inst, syProp_Volume, v);
    case SYTTS_PARAM_GAIN:
        if (!inRange(v, 0, kMaxGain))
            return SYTTS_ERR_PARAM_VALUE;
        inst->out.gain = static_cast<int32_t>(v);
        return SYTTS_OK;
    case SYTTS_PARAM_USER_MODE:
        return setUserMode(inst, v);
    case SYTTS_PARAM_PULL_NOTIFY_CB:
        inst->notifyCb = reinterpret_cast<syPullNotifyCB>(v);
        return SYTTS_OK;
    case SYTTS_PARAM_PULL_BUFFER:
        inst->pullBuffer = reinterpret_cast<uint8_t *>(v);
        updatePull(inst);
        return SYTTS_OK;
    case SYTTS_PARAM_PULL_BUFFER_SIZE:
        // 0 is let through because it turns pull mode off; 1 to 7 are refused and 8 is the
        // smallest working size.
        if (v != 0 && !inRange(v, kMinPullBytes, UINT32_MAX))
            return SYTTS_ERR_PARAM_VALUE;
        inst->pullBufferSize = static_cast<uint32_t>(v);
        updatePull(inst);
        return SYTTS_OK;
    case SYTTS_PARAM_PULL_PREFETCH:
        // Compared with the buffer's size in bytes.
        if (!inRange(v, 1, inst->pullBufferSize))
            return SYTTS_ERR_PARAM_VALUE;
        inst->pull.prefetchMs = static_cast<int32_t>(v);
        return SYTTS_OK;
    default:
        return SYTTS_ERR_PARAM_ID;
    }
}

// The public id a property is reported under and the value reported, or
// false when the property has none (or, for a voice-change property, when
// the variant was cleared: the speaker's own report already went out).
bool publicReport(const syTTS *inst, const char *name, intptr_t value, uint32_t *id, intptr_t *reported)
{
    struct Simple {
        const char *name;
        uint32_t id;
    };
    static const Simple kSimple[] = {
        {syProp_TextMarkup, SYTTS_PARAM_TEXT_MARKUP},       {syProp_PromptTones, SYTTS_PARAM_PROMPT_TONES},
        {syProp_Pinyin, SYTTS_PARAM_PINYIN_INPUT},          {syProp_NameReading, SYTTS_PARAM_NAME_READING},
        {syProp_NumberStrategy, SYTTS_PARAM_NUMBER_STRATEGY}, {syProp_ChineseOne, SYTTS_PARAM_CHINESE_ONE},
        {syProp_GivenProsody, SYTTS_PARAM_GIVEN_PROSODY},   {syProp_EnglishZero, SYTTS_PARAM_ENGLISH_ZERO},
        {syProp_EnglishWords, SYTTS_PARAM_ENGLISH_WORDS},   {syProp_OutputVoice, SYTTS_PARAM_OUTPUT_VOICE},
        {syProp_Style, SYTTS_PARAM_STYLE},                  {syProp_Volume, SYTTS_PARAM_VOLUME},
        {syProp_UserMode, SYTTS_PARAM_USER_MODE},
    };
    // Names are matched by address, and the value is passed on exactly as it was broadcast.
    // Properties whose public value differs from the internal one have their own branches below.
    for (const Simple &s : kSimple) {
        if (s.name == name) {
            *id = s.id;
            *reported = value;
            return true;
        }
    }
    // The value is a descriptor pointer, so the public number is read from the field. This and the
    // text range are right only because syTTS_onParam calls store before this function.
    if (name == syProp_Language) {
        *id = SYTTS_PARAM_LANGUAGE;
        *reported = inst->language;
        return true;
    }
    if (name == syProp_TextRange) {
        *id = SYTTS_PARAM_TEXT_RANGE;
        *reported = inst->textRange;
        return true;
    }
    // The value points to a resource id and is turned into the speaker number, then reported under
    // the id of the speaker kind that changed.
    if (name == syProp_Speaker || name == syProp_ChineseSpeaker || name == syProp_EnglishSpeaker) {
        *id = name == syProp_Speaker ? SYTTS_PARAM_SPEAKER
                                     : (name == syProp_ChineseSpeaker ? SYTTS_PARAM_CN_SPEAKER : SYTTS_PARAM_EN_SPEAKER);
        *reported = syData_SpeakerNumber(reinterpret_cast<const syResId *>(value));
        return true;
    }
    // Variants go out under the speaker ids, not an id of their own: value 3 is reported as
    // speaker 53, the same number the host would use to set it.
    if (name == syProp_VoiceChange || name == syProp_VoiceChangeSpeaker || name == syProp_VoiceChangeChineseSpeaker ||
        name == syProp_VoiceChangeEnglishSpeaker) {
        if (value == 0)
            return false;
        *id = name == syProp_VoiceChangeChineseSpeaker
                  ? SYTTS_PARAM_CN_SPEAKER
                  : (name == syProp_VoiceChangeEnglishSpeaker ? SYTTS_PARAM_EN_SPEAKER : SYTTS_PARAM_SPEAKER);
        *reported = value + kVoiceChangeBase;
        return true;
    }
    // Speed and pitch carry factors; the host is told the public value the
    // user level set (a voice-level change is no host parameter).
    if ((name == syProp_Speed || name == syProp_Pitch) && inst->env->userLevel != 0) {
        *id = name == syProp_Speed ? SYTTS_PARAM_SPEED : SYTTS_PARAM_PITCH;
        *reported = name == syProp_Speed ? inst->publicValues.speed : inst->publicValues.pitch;
        return true;
    }
    if (name == syProp_SoundEffect) {
        *id = SYTTS_PARAM_SOUND_EFFECT;
        *reported = value;
        return true;
    }
    return false;
}

// Stores a property in its instance field.
void store(syTTS *inst, const char *name, intptr_t value)
{
    // A name that matches no branch is ignored, as the listener sees each property broadcast,
    // including ones the instance keeps no field for. Speed and pitch are among these: their
    // broadcasts carry factors, while the public values live in publicValues.
    if (name == syProp_Language) {
        inst->language = languageOf(reinterpret_cast<const uint8_t *>(value));
    } else if (name == syProp_TextMarkup) {
        inst->markup = static_cast<uint8_t>(value);
    } else if (name == syProp_TextRange) {
        // Turns the broadcast value back into its index, so 65541 becomes 3. A value not in the
        // table leaves the field as it was.
        for (uint32_t i = 0; i < kTextRangeCount; ++i) {
            if (kTextRanges[i] == value)
                inst->textRange = static_cast<uint8_t>(i);
        }
    } else if (name == syProp_PromptTones) {
        inst->promptTones = value != 0 ? 1 : 0;
    } else if (name == syProp_Pinyin) {
        inst->pinyin = value != 0 ? 1 : 0;
    } else if (name == syProp_NameReading) {
        inst->nameReading = static_cast<int32_t>(value);
    } else if (name == syProp_NumberStrategy) {
        inst->numberStrategy = static_cast<uint8_t>(value);
    } else if (name == syProp_ChineseOne) {
        inst->chineseOne = static_cast<uint8_t>(value);
    } else if (name == syProp_GivenProsody) {
        inst->givenProsody = static_cast<int32_t>(value);
    } else if (name == syProp_EnglishZero) {
        inst->englishZero = static_cast<uint8_t>(value);
    } else if (name == syProp_EnglishWords) {
        inst->englishWords = static_cast<uint8_t>(value);
    } else if (name == syProp_OutputVoice) {
        inst->outputVoice = value != 0 ? 1 : 0;
    } else if (name == syProp_Speaker) {
        inst->speaker = static_cast<uint8_t>(syData_SpeakerNumber(reinterpret_cast<const syResId *>(value)));
    } else if (name == syProp_ChineseSpeaker) {
        inst->cnSpeaker = static_cast<uint8_t>(syData_SpeakerNumber(reinterpret_cast<const syResId *>(value)));
    } else if (name == syProp_EnglishSpeaker) {
        inst->enSpeaker = static_cast<uint8_t>(syData_SpeakerNumber(reinterpret_cast<const syResId *>(value)));
    } else if (name == syProp_Style) {
        inst->style = static_cast<uint8_t>(value);
    } else if (name == syProp_Volume) {
        inst->volumeInternal = static_cast<int32_t>(value);
        inst->volume = static_cast<int32_t>(value);
    } else if (name == syProp_UserMode) {
        inst->userMode = static_cast<uint8_t>(value);
        inst->userModeCopy = inst->userMode;
    } else if (name == syProp_State) {
        // out.runState points at this field, so the output channel sees the new state without a
        // call.
        inst->runState = static_cast<int32_t>(value);
    } else if (name == syProp_VoiceChange || name == syProp_VoiceChangeSpeaker ||
               name == syProp_VoiceChangeChineseSpeaker || name == syProp_VoiceChangeEnglishSpeaker) {
        // The variant number itself is stored, with 0 for none; the offset of 50 is added only
        // when it is reported.
        inst->voiceChange = static_cast<uint8_t>(value);
    }
}

}  // namespace

void syTTS_onParam(syEnv *env, void *data, const char *name, intptr_t value)
{
    auto *inst = static_cast<syTTS *>(data);
    // Has to come first, since publicReport reads the language and text range from the fields
    // written here.
    store(inst, name, value);
    if (name == syProp_SoundEffect) {
        // Sound effects are no parameter of this engine: the forward is
        // refused and changes nothing.
        (void)syTTS_SetParam(inst, SYTTS_PARAM_SOUND_EFFECT, value);
    }
    syOut_OnParam(env, &inst->out, name, value);
    uint32_t id = 0;
    intptr_t reported = 0;
    // A non-zero inSetParam means the broadcast comes from the host's own call, which is not
    // echoed back. The field and the output channel have been updated by then in either case.
    if (inst->inSetParam != 0 || inst->changeCb == nullptr || !publicReport(inst, name, value, &id, &reported))
        return;
    const int result = inst->changeCb(inst->hostUser, id, reported);
    // The callback runs inside the broadcast, so the run is not stopped on the spot; 0 lets it go
    // on and another result is left for the exit poll.
    if (result != 0) {
        // The run stops at its next check with the callback's result.
        inst->pendingResult = static_cast<uint16_t>(result);
        // Stored after pendingResult and with release order, so a thread that sees the request
        // with an acquire load also sees the result that belongs to it.
        inst->exitRequest.store(1, std::memory_order_release);
    }
}

extern "C" {

// Checks run from the general to the particular: handle, status word, busy rule, then the id. A
// call during a run can thus get SYTTS_ERR_BUSY before its value is looked at.
syStatus syTTS_SetParam(syHandle handle, uint32_t id, intptr_t value)
{
    syTTS *inst = syTTS_check(handle);
    if (inst == nullptr)
        return SYTTS_ERR_HANDLE;
    if (!syEnv_Ok(inst->env))
        return SYTTS_ERR_STATUS;
    // busy is non-zero for the whole of a run or labelling pass; parameters outside busyOnly skip
    // this test and take effect during it.
    if (busyOnly(id) && inst->busy.load(std::memory_order_acquire) != 0)
        return SYTTS_ERR_BUSY;
    if (reserved(id) || id == SYTTS_PARAM_PROGRESS_POS || id == SYTTS_PARAM_PROGRESS_LEN)
        return SYTTS_ERR_NOT_PRESENT;
    // The listener tells the host nothing about the host's own change.
    const int32_t outer = inst->inSetParam;
    inst->inSetParam = -1;
    const syStatus status = setParam(inst, id, value);
    // The former value is put back rather than 0 because calls nest: syTTS_onParam calls this
    // function from inside a broadcast, and a reset to 0 would let the rest of the outer call be
    // reported to the host.
    inst->inSetParam = outer;
    return status;
}

// Neither the status word nor busy is tested, so values can be read during a run, progress
// included, and after a failure. The host's variable is written on success alone.
syStatus syTTS_GetParam(syHandle handle, uint32_t id, intptr_t *value)
{
    syTTS *inst = syTTS_check(handle);
    if (inst == nullptr)
        return SYTTS_ERR_HANDLE;
    if (value == nullptr)
        return SYTTS_ERR_ARGUMENT;
    if (reserved(id))
        return SYTTS_ERR_NOT_PRESENT;
    intptr_t v = 0;
    switch (id) {
    case SYTTS_PARAM_CHANGE_CB: v = reinterpret_cast<intptr_t>(inst->changeCb); break;
    case SYTTS_PARAM_LANGUAGE: v = inst->language; break;
    // The selector holds the current code page; the instance has no field for it, so the answer
    // also covers changes made elsewhere through the selector.
    case SYTTS_PARAM_CODE_PAGE: v = inst->selector->ops->currentCodePage(inst->selector); break;
    case SYTTS_PARAM_TEXT_MARKUP: v = inst->markup; break;
    case SYTTS_PARAM_TEXT_RANGE: v = inst->textRange; break;
    case SYTTS_PARAM_PROMPT_TONES: v = inst->promptTones; break;
    case SYTTS_PARAM_PINYIN_INPUT: v = inst->pinyin; break;
    case SYTTS_PARAM_INPUT_MODE: v = inst->inputMode; break;
    case SYTTS_PARAM_TEXT: v = reinterpret_cast<intptr_t>(inst->text); break;
    case SYTTS_PARAM_TEXT_LENGTH: v = inst->textLength; break;
    case SYTTS_PARAM_INPUT_CB: v = reinterpret_cast<intptr_t>(inst->inputCb); break;
    case SYTTS_PARAM_PROGRESS_POS: v = inst->out.position; break;
    case SYTTS_PARAM_PROGRESS_LEN: v = inst->out.length; break;
    case SYTTS_PARAM_PROGRESS_CB: v = reinterpret_cast<intptr_t>(inst->out.progress); break;
    case SYTTS_PARAM_NAME_READING: v = inst->nameReading; break;
    case SYTTS_PARAM_NUMBER_STRATEGY: v = inst->numberStrategy; break;
    case SYTTS_PARAM_CHINESE_ONE: v = inst->chineseOne; break;
    case SYTTS_PARAM_GIVEN_PROSODY: v = inst->givenProsody; break;
    case SYTTS_PARAM_ENGLISH_ZERO: v = inst->englishZero; break;
    case SYTTS_PARAM_ENGLISH_WORDS: v = inst->englishWords; break;
    case SYTTS_PARAM_OUTPUT_VOICE: v = inst->outputVoice; break;
    // In pull mode this is still the host's own function, not the ring writer installed in
    // out.output.
    case SYTTS_PARAM_OUTPUT_CB: v = reinterpret_cast<intptr_t>(inst->outputCb); break;
    case SYTTS_PARAM_SPEAKER:
        // An active variant hides the plain speaker: variant 3 reads as 53 whatever the speaker
        // field holds. The Chinese and English speakers below are given without this step.
        v = inst->voiceChange != 0 ? inst->voiceChange + kVoiceChangeBase : inst->speaker;
        break;
    case SYTTS_PARAM_CN_SPEAKER: v = inst->cnSpeaker; break;
    case SYTTS_PARAM_EN_SPEAKER: v = inst->enSpeaker; break;
    case SYTTS_PARAM_STYLE: v = inst->style; break;
    case SYTTS_PARAM_SPEED: v = inst->publicValues.speed; break;
    case SYTTS_PARAM_PITCH: v = inst->publicValues.pitch; break;
    case SYTTS_PARAM_VOLUME: v = inst->volume; break;
    case SYTTS_PARAM_GAIN: v = inst->out.gain; break;
    case SYTTS_PARAM_USER_MODE: v = inst->userMode; break;
    case SYTTS_PARAM_PULL_NOTIFY_CB: v = reinterpret_cast<intptr_t>(inst->notifyCb); break;
    case SYTTS_PARAM_PULL_BUFFER: v = reinterpret_cast<intptr_t>(inst->pullBuffer); break;
    case SYTTS_PARAM_PULL_BUFFER_SIZE: v = inst->pullBufferSize; break;
    case SYTTS_PARAM_PULL_PREFETCH: v = inst->pull.prefetchMs; break;
    default: return SYTTS_ERR_PARAM_ID;
    }
    *value = v;
    return SYTTS_OK;
}

}  // extern "C"
