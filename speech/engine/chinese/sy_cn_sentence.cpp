// The Chinese sentence: the prosody step that moves a run into it, its
// closing, the accessor table through which the back end reads it, the
// hand-off, and the read-only view of a finished sentence.
#include <cstring>

#include "speech/engine/chinese/sy_cn_break.h"
#include "speech/engine/chinese/sy_cn_debug.h"
#include "speech/engine/chinese/sy_cn_merge.h"
#include "speech/engine/chinese/sy_cn_poly.h"
#include "speech/engine/chinese/sy_cn_pos.h"
#include "speech/engine/chinese/sy_cn_private.h"
#include "speech/engine/chinese/sy_cn_question.h"
#include "speech/engine/chinese/sy_cn_rules.h"

namespace {

constexpr uint8_t kBreakMinor = 2;
constexpr uint8_t kBreakMajor = 4;
constexpr uint8_t kBreakPause = 3;  // a break above this is a phrase break
constexpr uint32_t kStretchMin = 2;
constexpr uint32_t kStretchMax = 15;
constexpr uint8_t kVoiceClassChinese = 1;

syCnUtt *uttOf(void *utt)
{
    return static_cast<syCnUtt *>(utt);
}

bool isLetter(uint8_t b)
{
    return (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z');
}

// ---- The prosody step's modules ----

// Part-of-speech tagging, then the polyphones (with the name reading), which
// test the tags.
void tagAndDisambiguate(syEnv *env, syCnPipe *pipe, syCnRun *run, int32_t nameFlag)
{
    if (syCnPos_Run(env, pipe, run) != 0)
        syCnPoly_Run(env, pipe, run, nameFlag);
}

// Rhythm-unit merging, then the phrase breaks between the feet (skipped
// when the text gives the prosody).
void mergeAndBreak(syEnv *env, syCnPipe *pipe, syCnRun *run)
{
    if (syCnMerge_Run(env, pipe, run) != 0)
        syCnBreak_Run(env, &pipe->brk, run);
}

// ---- Prosody step ----

bool latin(const syCnRun *run, uint32_t s)
{
    return run->slots[s].syl.script == SY_CN_SCRIPT_LATIN;
}

// Word position code of a Latin word's first syllable.
constexpr uint8_t kWordStart = 2;

// A Latin slot that is a word of one letter: it starts a word, no other
// syllable of the word follows, and its letter has no letter of the same
// word next to it in the run's text (chunks of letters read one by one
// start a word each).
bool oneLetterWord(const syCnRun *run, uint32_t s)
{
    if (!latin(run, s) || run->slots[s].syl.label != kWordStart)
        return false;
    const bool nextStartsWord = s + 1 >= run->slotCount || !latin(run, s + 1) ||
                                run->slots[s + 1].syl.label == kWordStart;
    if (!nextStartsWord)
        return false;
    const uint32_t at = run->slots[s].syl.textOffset;
    if (at >= run->pending || !isLetter(run->text[at]))
        return false;
    if (at + 1u >= run->pending || !isLetter(run->text[at + 1u]))
        return true;
    // The next letter is a word of its own when the next slot starts there.
    return s + 1 < run->slotCount && latin(run, s + 1) && run->slots[s + 1].syl.textOffset == at + 1u;
}

// "a" or "A" alone is read as the letter's name where it cannot be the
// article.
void letterNames(syCnRun *run)
{
    const uint32_t n = run->slotCount;
    for (uint32_t s = 0; s < n; ++s) {
        if (!oneLetterWord(run, s))
            continue;
        const uint8_t c = run->text[run->slots[s].syl.textOffset];
        if (c != 'a' && c != 'A')
            continue;
        const bool only = n == 1;
        const bool last = s + 1 == n;
        const bool firstBeforeOther = s == 0 && n > 1 && !latin(run, 1);
        const bool between = s > 0 && s + 1 < n && !latin(run, s - 1) && !latin(run, s + 1);
        const bool beforeLetter = s + 1 < n && oneLetterWord(run, s + 1);
        if (only || last || firstBeforeOther || between || beforeLetter) {
            run->slots[s].units[0] = SY_CN_UNIT_LETTER_A;
            run->slots[s].unitCount = 1;
        }
    }
}

// Breaks from the marks; with the prosody given, on every slot, with the
// rhythm codes of the marked stretches.
void marksToBreaks(syCnRun *run, int32_t given)
{
    const uint32_t n = run->slotCount;
    const uint32_t limit = given != 0 ? n : (n > 0 ? 1u : 0u);
    for (uint32_t s = 0; s < limit; ++s) {
        syCnSlot *slot = &run->slots[s];
        if ((slot->flags & SY_CN_FLAG_BREAK_FIXED) != 0)
            continue;
        slot->syl.breakBefore = (slot->flags & SY_CN_FLAG_MAJOR) != 0   ? kBreakMajor
                                : (slot->flags & SY_CN_FLAG_MINOR) != 0 ? kBreakMinor
                                                                        : 0;
    }
    if (given == 0)
        return;
    uint32_t start = 0;
    for (uint32_t s = 1; s <= n; ++s) {
        if (s < n && (run->slots[s].flags & (SY_CN_FLAG_MINOR | SY_CN_FLAG_MAJOR)) == 0)
            continue;
        const uint32_t len = s - start;
        if (len >= kStretchMin && len <= kStretchMax) {
            run->slots[start].rhythm = static_cast<int8_t>(SY_CN_RHYTHM_GIVEN + len);
            for (uint32_t i = 1; i < len; ++i)
                run->slots[start + i].rhythm = static_cast<int8_t>(-static_cast<int32_t>(i));
        }
        start = s;
    }
}

void setBreak(syCnSlot *slot, uint8_t level)
{
    if ((slot->flags & SY_CN_FLAG_BREAK_FIXED) == 0)
        slot->syl.breakBefore = level;
}

// At a boundary between a Latin and a Chinese syllable (slots s - 1 and s):
// joins two single syllables, or sets a minor break, or answers that a
// pause unit goes in.
bool scriptBoundary(syCnRun *run, uint32_t s)
{
    const uint8_t leftScript = run->slots[s - 1].syl.script;
    uint32_t leftLen = 0, leftCount = 0;
    bool leftFound = false;
    for (uint32_t k = s; k-- > 0 && run->slots[k].syl.script == leftScript;) {
        const uint8_t b = run->slots[k].syl.breakBefore;
        if (!leftFound)
            ++leftLen;
        if (b >= kBreakMinor) {
            leftFound = true;
            ++leftCount;
        }
        if (b > kBreakPause)
            break;
    }
    const uint8_t rightScript = run->slots[s].syl.script;
    uint32_t rightLen = 0, rightCount = 0;
    bool rightFound = false;
    for (uint32_t k = s; k < run->slotCount && run->slots[k].syl.script == rightScript; ++k) {
        const uint8_t after = run->slots[k + 1].syl.breakBefore;
        if (!rightFound)
            ++rightLen;
        if (after >= kBreakMinor) {
            rightFound = true;
            ++rightCount;
        }
        if (after > kBreakPause)
            break;
    }
    if (leftLen == 1 && rightLen == 1) {
        setBreak(&run->slots[s - 1], kBreakMinor);
        setBreak(&run->slots[s], 0);
        return false;
    }
    if (leftCount < 3 || rightCount < 3) {
        setBreak(&run->slots[s], kBreakMinor);
        return false;
    }
    return true;
}

// Moves the run's syllables and units into the sentence, with the pause
// units at phrase breaks, and clears the run.
void moveRun(syCnRun *run, syCnUtt *utt, int32_t given)
{
    const uint32_t n = run->slotCount;
    bool pause[SY_CN_RUN_SLOTS] = {};
    for (uint32_t s = 0; s < n; ++s) {
        if (s == 0 && utt->sylCount <= SY_CN_SENTINELS)
            continue;  // the sentence's very first syllable
        const bool boundary = s > 0 && run->slots[s - 1].syl.script != run->slots[s].syl.script;
        if (given != 0 && !boundary)
            pause[s] = run->slots[s].syl.breakBefore > kBreakPause;
        else if (boundary)
            pause[s] = scriptBoundary(run, s);
    }
    for (uint32_t s = 0; s < n; ++s) {
        const syCnSlot *slot = &run->slots[s];
        const uint32_t k = utt->sylCount;
        const bool chinese = slot->syl.script != SY_CN_SCRIPT_LATIN;
        uint8_t units[SY_CN_SLOT_UNITS + 1];
        uint32_t count = 0;
        if (pause[s] && k > 0)
            units[count++] = SY_CN_UNIT_PAUSE;
        if (chinese) {
            if (slot->initial != 0)
                units[count++] = slot->initial;
            if (slot->final_ != 0)
                units[count++] = slot->final_;
        } else {
            for (uint32_t i = 0; i < slot->unitCount && i < SY_CN_SLOT_UNITS; ++i)
                units[count++] = slot->units[i];
        }
        // Room is kept for the closing records; a sentence's text bounds
        // its syllables well below these limits.
        if (k + SY_CN_SENTINELS >= SY_CN_MAX_SYLLABLES || utt->unitCount + count + SY_CN_SENTINELS > SY_CN_MAX_UNITS)
            break;
        uint32_t u = 0;
        if (pause[s] && k > 0) {
            utt->units[utt->unitCount] = SY_CN_UNIT_PAUSE;
            utt->unitSyllable[utt->unitCount] = static_cast<uint8_t>(k - 1u);
            ++utt->unitCount;
            u = 1;
        }
        syCnSyl syl = slot->syl;
        syl.firstUnit = utt->unitCount;
        syl.textOffset = static_cast<uint8_t>(slot->syl.textOffset + utt->textCount);
        for (; u < count; ++u) {
            utt->units[utt->unitCount] = units[u];
            utt->unitSyllable[utt->unitCount] = static_cast<uint8_t>(k);
            ++utt->unitCount;
        }
        utt->syl[k] = syl;
        utt->sylFlags[k] = static_cast<uint8_t>(slot->flags & 0xFFu);
        utt->sylRhythm[k] = slot->rhythm;
        utt->sylInitial[k] = chinese ? slot->initial : 0;
        utt->sylFinal[k] = chinese ? slot->final_ : 0;
        utt->sylSpelled[k] = chinese ? 0 : slot->spelled;
        utt->sylCount = static_cast<uint8_t>(k + 1u);
    }
    utt->textCount = static_cast<uint8_t>(utt->textCount + run->pending);
    syCnRun_Clear(utt);
}

// ---- Closing and the accessor table ----

void closeSentence(syCnUtt *utt)
{
    const uint32_t k = utt->sylCount;
    for (uint32_t i = 0; i < SY_CN_SENTINELS; ++i) {
        syCnSyl *s = &utt->syl[k + i];
        std::memset(s, 0, sizeof *s);
        s->firstUnit = utt->unitCount;
        utt->sylFlags[k + i] = 0;
        utt->sylRhythm[k + i] = 0;
        utt->sylInitial[k + i] = 0;
        utt->sylFinal[k + i] = 0;
        utt->sylSpelled[k + i] = 0;
        utt->units[utt->unitCount] = SY_CN_UNIT_EDGE;
        utt->unitSyllable[utt->unitCount] = static_cast<uint8_t>(k + i);
        ++utt->unitCount;
    }
    // The break after the last syllable: what the marks left for the next.
    utt->syl[k].breakBefore = utt->run.slots[0].syl.breakBefore;
    utt->syl[k].textOffset = utt->textCount;
    utt->syl[k + 1].textOffset = utt->textCount;
    utt->sylCount = static_cast<uint8_t>(k + SY_CN_SENTINELS);
    utt->syl[SY_CN_SENTINELS - 1].label = utt->syl[SY_CN_SENTINELS].label;
}

void accUnitDone(void *, uint32_t) {}

uint32_t accFirstUnit(void *)
{
    return 1;
}

uint32_t accEndUnit(void *utt)
{
    return uttOf(utt)->unitCount - 2u;
}

uint32_t accSlowDown(void *utt)
{
    return uttOf(utt)->sylCount == 1u + 2u * SY_CN_SENTINELS ? 1u : 0u;
}

uint32_t accUnitSyllable(void *utt, uint32_t unit)
{
    const syCnUtt *u = uttOf(utt);
    return unit < u->unitCount ? u->unitSyllable[unit] : SY_BACK_NO_SYLLABLE;
}

// First and last real syllables of a closed sentence.
uint32_t firstReal()
{
    return SY_CN_SENTINELS;
}

uint32_t lastReal(const syCnUtt *u)
{
    return u->sylCount > 2u * SY_CN_SENTINELS ? u->sylCount - SY_CN_SENTINELS - 1u : SY_CN_SENTINELS;
}

// The sentinel syllables around the sentence (the edge units' syllables)
// take the model of the nearest real syllable: the back end chooses a pass's
// model by its first unit, the start edge, and switches at the end edge.
uint32_t accSyllableModel(void *utt, uint32_t syl)
{
    const syCnUtt *u = uttOf(utt);
    if (u->sylCount <= 2u * SY_CN_SENTINELS || syl >= u->sylCount)
        return 0u;
    const uint32_t k = syl < firstReal() ? firstReal() : syl > lastReal(u) ? lastReal(u) : syl;
    return u->syl[k].script;
}

uint32_t accUnitCode(void *utt, uint32_t unit)
{
    const syCnUtt *u = uttOf(utt);
    return unit < u->unitCount ? u->units[unit] : SY_CN_UNIT_EDGE;
}

// The first syllable of the stretch holding syl that no break of at least
// level divides (walking back to the syllable whose break-before reaches it).
uint32_t accUnitStart(void *utt, uint32_t syl, uint32_t level)
{
    const syCnUtt *u = uttOf(utt);
    uint32_t k = syl < firstReal() ? firstReal() : syl > lastReal(u) ? lastReal(u) : syl;
    while (k > firstReal() && u->syl[k].breakBefore < level)
        --k;
    return k;
}

// The last syllable of that stretch (walking forward until the next
// syllable's break-before reaches level).
uint32_t accUnitEnd(void *utt, uint32_t syl, uint32_t level)
{
    const syCnUtt *u = uttOf(utt);
    uint32_t k = syl < firstReal() ? firstReal() : syl > lastReal(u) ? lastReal(u) : syl;
    while (k < lastReal(u) && u->syl[k + 1].breakBefore < level)
        ++k;
    return k;
}

// The syllables of units first..last, s0 and s1: false when the span has no
// unit and no syllable on both sides (nothing to isolate or restore).
bool spanSyllables(const syCnUtt *u, uint32_t first, uint32_t last, uint32_t *s0, uint32_t *s1)
{
    if (first == 0 || first > last || last + 1u >= u->unitCount)
        return false;
    *s0 = u->unitSyllable[first];
    *s1 = u->unitSyllable[last];
    return *s0 != 0 && *s1 + 1u < u->sylCount;
}

// Isolating units first..last: the units around them become edges, the
// neighbouring syllables lose their labels and the span's edges get break
// 10 (unless fixed). Eight bytes keep what was there.
void accIsolateSpan(void *utt, uint32_t first, uint32_t last)
{
    syCnUtt *u = uttOf(utt);
    uint32_t s0 = 0, s1 = 0;
    if (!spanSyllables(u, first, last, &s0, &s1))
        return;
    uint8_t *saved = u->saved;
    saved[0] = u->units[first - 1];
    saved[1] = u->units[last + 1];
    saved[2] = u->syl[s0 - 1].label;
    saved[3] = u->syl[s1 + 1].label;
    saved[4] = u->syl[s0].breakBefore;
    saved[5] = u->syl[s1 + 1].breakBefore;
    saved[6] = 0;
    saved[7] = 0;
    u->units[first - 1] = SY_CN_UNIT_EDGE;
    u->units[last + 1] = SY_CN_UNIT_EDGE;
    u->syl[s0 - 1].label = 0;
    u->syl[s1 + 1].label = 0;
    if ((u->sylFlags[s0] & SY_CN_FLAG_BREAK_FIXED) == 0)
        u->syl[s0].breakBefore = SY_CN_BREAK_START;
    if ((u->sylFlags[s1 + 1] & SY_CN_FLAG_BREAK_FIXED) == 0)
        u->syl[s1 + 1].breakBefore = SY_CN_BREAK_START;
}

void accRestoreSpan(void *utt, uint32_t first, uint32_t last)
{
    syCnUtt *u = uttOf(utt);
    uint32_t s0 = 0, s1 = 0;
    if (!spanSyllables(u, first, last, &s0, &s1))
        return;
    const uint8_t *saved = u->saved;
    u->units[first - 1] = saved[0];
    u->units[last + 1] = saved[1];
    u->syl[s0 - 1].label = saved[2];
    u->syl[s1 + 1].label = saved[3];
    u->syl[s0].breakBefore = saved[4];
    u->syl[s1 + 1].breakBefore = saved[5];
}

const uint8_t *accSyllableText(void *utt, uint32_t syl)
{
    const syCnUtt *u = uttOf(utt);
    return syl < u->sylCount ? &u->text[u->syl[syl].textOffset] : &u->text[u->textCount];
}

}  // namespace

extern "C" {

void syCnUtt_ClearSentence(syCnUtt *utt, uint8_t language)
{
    const uint8_t carried = utt->carriedBreak;
    std::memset(utt, 0, sizeof *utt);
    utt->carriedBreak = carried;
    utt->unitCount = SY_CN_SENTINELS;
    utt->sylCount = SY_CN_SENTINELS;
    for (uint32_t i = 0; i < SY_CN_SENTINELS; ++i) {
        utt->units[i] = SY_CN_UNIT_EDGE;
        utt->unitSyllable[i] = static_cast<uint8_t>(i);
        utt->syl[i].firstUnit = static_cast<uint16_t>(i);
    }
    utt->syl[0].script = language;
    utt->run.text = utt->text;
}

void syCnRun_Clear(syCnUtt *utt)
{
    syCnRun *run = &utt->run;
    const syCnSlot next = run->slots[run->slotCount <= SY_CN_RUN_SLOTS ? run->slotCount : SY_CN_RUN_SLOTS];
    std::memset(run, 0, sizeof *run);
    run->text = utt->text + utt->textCount;
    run->slots[0].flags = next.flags;
    run->slots[0].syl.breakBefore = next.syl.breakBefore;
}

void syCnProsody_Run(syEnv *env, syCnPipe *pipe, syCnRun *run, syCnUtt *utt, int32_t prosodyGiven, int32_t nameFlag)
{
    if (!syCnRun_Flush(env, pipe, run))
        return;
    if (run->slotCount > 0)
        tagAndDisambiguate(env, pipe, run, nameFlag);
    if (!syEnv_Ok(env))
        return;
    letterNames(run);
    if (prosodyGiven == 0)
        mergeAndBreak(env, pipe, run);
    if (!syEnv_Ok(env))
        return;
    marksToBreaks(run, prosodyGiven);
    syCnTone_Apply(env, pipe, run);
    if (!syEnv_Ok(env))
        return;
    moveRun(run, utt, prosodyGiven);
}

void syCnInst_FinishSentence(syCnInst *inst, int32_t endFlag)
{
    syEnv *env = inst->cls->env;
    syCnUtt *utt = inst->utt;
    syCnClass *cls = inst->cls;
    if (!syEnv_Ok(env) || utt == nullptr)
        return;
    syCnRun *run = &utt->run;
    if (utt->sylCount <= SY_CN_SENTINELS && run->pending == 0 && run->slotCount == 0)
        return;
    const int32_t name = cls->nameReading != 0 && utt->carriedBreak > 9 ? -1 : 0;
    syCnProsody_Run(env, &inst->pipe, run, utt, cls->prosodyGiven, name);
    if (!syEnv_Ok(env))
        return;
    if (utt->sylCount <= SY_CN_SENTINELS) {
        syCnUtt_ClearSentence(utt, inst->pipe.kind);  // text without syllables: nothing to say
        return;
    }
    closeSentence(utt);
    syCnSyl *first = &utt->syl[SY_CN_SENTINELS];
    if ((utt->sylFlags[SY_CN_SENTINELS] & SY_CN_FLAG_BREAK_FIXED) == 0)
        first->breakBefore = utt->carriedBreak;
    utt->carriedBreak =
        endFlag != 0 ? static_cast<uint8_t>(SY_CN_BREAK_START) : utt->syl[utt->sylCount - SY_CN_SENTINELS].breakBefore;

    syBackAccess access;
    std::memset(&access, 0, sizeof access);
    access.utt = utt;
    access.query = 0;
    access.textStart = inst->base.textStart;
    access.textEnd = inst->base.textEnd;
    inst->base.textStart = 0;
    inst->base.textEnd = 0;
    access.language = inst->pipe.kind;
    access.style = static_cast<uint32_t>(cls->style);
    access.unitDone = accUnitDone;
    access.firstUnit = accFirstUnit;
    access.endUnit = accEndUnit;
    access.slowDown = accSlowDown;
    access.unitSyllable = accUnitSyllable;
    access.syllableModel = accSyllableModel;
    access.unitCode = accUnitCode;
    access.askQuestion = syCnQuestion_Ask;
    access.unitStart = accUnitStart;
    access.unitEnd = accUnitEnd;
    access.isolateSpan = accIsolateSpan;
    access.restoreSpan = accRestoreSpan;
    access.syllableText = accSyllableText;
    utt->syl[0].script = inst->pipe.kind;
    if (cls->channel != nullptr)
        cls->channel->voiceClass = kVoiceClassChinese;
    syBack_Speak(env, inst->back, &access);
    if (syEnv_Ok(env))
        syCnUtt_ClearSentence(utt, inst->pipe.kind);
}

uint32_t syCnUtt_Syllables(const void *utt, syCnSylView *out, uint32_t max)
{
    const auto *u = static_cast<const syCnUtt *>(utt);
    if (u->sylCount <= 2u * SY_CN_SENTINELS)
        return 0;
    const uint32_t count = u->sylCount - 2u * SY_CN_SENTINELS;
    for (uint32_t i = 0; i < count && i < max && out != nullptr; ++i) {
        const uint32_t k = SY_CN_SENTINELS + i;
        const syCnSyl &s = u->syl[k];
        syCnSylView &v = out[i];
        std::memset(&v, 0, sizeof v);
        v.script = s.script;
        v.initial = u->sylInitial[k];
        v.final_ = u->sylFinal[k];
        v.tone = s.tone;
        v.breakBefore = s.breakBefore;
        v.pos = s.pos;
        v.rhythm = u->sylRhythm[k];
        v.text[0] = u->text[s.textOffset];
        if (s.script != SY_CN_SCRIPT_LATIN && s.textOffset + 1u <= SY_CN_SENTENCE_BYTES)
            v.text[1] = u->text[s.textOffset + 1u];
        for (uint32_t at = s.firstUnit; at < u->unitCount && u->unitSyllable[at] == k; ++at) {
            if (v.unitCount < sizeof v.units)
                v.units[v.unitCount] = u->units[at];
            ++v.unitCount;
        }
        if (v.unitCount > sizeof v.units)
            v.unitCount = sizeof v.units;
    }
    return count;
}

uint32_t syCnUtt_Language(const void *utt)
{
    return static_cast<const syCnUtt *>(utt)->syl[0].script;
}

}  // extern "C"
