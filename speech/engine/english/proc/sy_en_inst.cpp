// The English processor instance: begin, the chunks (words, inline phone
// annotations, the prosody symbols, phone symbols), end, the text buffer the
// pipeline runs over, and the hand-off of each finished utterance to the
// back end through the accessor table. The chunk router drives it; it
// calls the English pipeline (sy_en_pipe.h) and the back end (sy_synth.h).
//
// The buffer holds at most 255 bytes of text and its terminating zero. Words
// are separated by one blank; a chunk that does not fit behind the buffered
// text runs the buffer first, and a chunk longer than the buffer is run in
// pieces of 255 bytes, its last piece staying buffered for the text after it.
#include <cstring>

#include "speech/engine/english/sy_en_phones.h"
#include "speech/engine/english/sy_en_private.h"
#include "speech/engine/english/sy_en_question.h"
#include "speech/engine/frame/sy_heap.h"

namespace {

// GBK codes the instance acts on.
constexpr uint16_t kEquals = 0xA3BD;      // ＝

// An annotation chunk: "［＝", at least one byte of phone symbols, "］".
constexpr uint32_t kAnnotationMin = 7;
constexpr uint32_t kAnnotationHead = 4;   // "［＝"
constexpr uint32_t kAnnotationTail = 2;   // "］"
// Room the buffer must keep for the next chunk to be taken without a run.
constexpr uint32_t kMinRoom = 2;

uint16_t code16(const uint8_t *p)
{
    return static_cast<uint16_t>(p[0] << 8 | p[1]);
}

syEnv *envOf(const syEnProcInst *inst)
{
    return inst->cls->env;
}

bool ok(const syEnProcInst *inst)
{
    return syEnv_Ok(envOf(inst)) && inst->utt != nullptr;
}

uint32_t room(const syEnProcInst *inst)
{
    return SY_EN_BUFFER_BYTES - inst->length;
}

// Appends n bytes (the caller checked the room). A zero byte would end the
// text early for the pipeline: it is buffered as a blank.
void append(syEnProcInst *inst, const uint8_t *bytes, uint32_t n)
{
    for (uint32_t i = 0; i < n; ++i)
        inst->text[inst->length + i] = bytes[i] != 0 ? bytes[i] : static_cast<uint8_t>(' ');
    inst->length += n;
    inst->text[inst->length] = 0;
}

void appendByte(syEnProcInst *inst, uint8_t b)
{
    append(inst, &b, 1);
}

// Runs the pipeline over the buffered text (each sentence handed off) and
// empties the buffer.
void runBuffer(syEnProcInst *inst)
{
    const uint32_t n = inst->length;
    inst->length = 0;
    if (n == 0 || !ok(inst))
        return;
    inst->text[n] = 0;
    inst->utt->readingMode = inst->readingMode;
    inst->pipe.givenProsody = inst->cls->givenProsody;
    syEnPipe_Run(envOf(inst), &inst->pipe, inst->utt, inst->text, syEnInst_HandOff, inst, 0);
    inst->text[0] = 0;
}

// Words of types 4 and 14.
void feedWords(syEnProcInst *inst, uint32_t type, const uint8_t *bytes, uint32_t n)
{
    if (n <= SY_EN_BUFFER_BYTES) {
        const uint32_t blank = inst->length != 0 ? 1u : 0u;
        if (type == SY_CHUNK_14 || n + blank > room(inst))
            runBuffer(inst);
        else if (blank != 0)
            appendByte(inst, ' ');
        if (ok(inst))
            append(inst, bytes, n);
        return;
    }
    runBuffer(inst);
    while (n > SY_EN_BUFFER_BYTES && ok(inst)) {
        append(inst, bytes, SY_EN_BUFFER_BYTES);
        runBuffer(inst);
        bytes += SY_EN_BUFFER_BYTES;
        n -= SY_EN_BUFFER_BYTES;
    }
    if (ok(inst))
        append(inst, bytes, n);
}

// A "［＝...］" chunk after a word: the word's reading, given as phone
// symbols, buffered as "[=...]" behind it. Anything else of type 1 is a
// control tag for the tag processor: declined.
int32_t feedAnnotation(syEnProcInst *inst, const uint8_t *bytes, uint32_t n)
{
    if (inst->length == 0 || n < kAnnotationMin || code16(bytes + 2) != kEquals)
        return SY_FEED_DECLINED;
    const uint32_t symbols = n - kAnnotationHead - kAnnotationTail;
    // "[=", the symbols, "]": a reading that does not fit behind its word is
    // dropped (the word keeps the lexicon's reading) rather than cut short.
    if (symbols + 3u <= room(inst)) {
        appendByte(inst, '[');
        appendByte(inst, '=');
        append(inst, bytes + kAnnotationHead, symbols);
        appendByte(inst, ']');
    }
    return SY_FEED_TAKEN;
}

// The prosody marks and the ideographic blank.
int32_t feedSymbol(syEnProcInst *inst, const uint8_t *bytes, uint32_t n)
{
    if (n < 2)
        return SY_FEED_DECLINED;
    const uint8_t b = syEnPipe_SymbolByte(code16(bytes));
    if (b == 0)
        return SY_FEED_DECLINED;
    appendByte(inst, b);
    return SY_FEED_TAKEN;
}

// Phone symbols: after the buffered text, utterances straight from the
// symbols, at most 200 bytes each, handed off without the front end's
// modules.
void feedPhones(syEnProcInst *inst, const uint8_t *bytes, uint32_t n)
{
    runBuffer(inst);
    syEnv *env = envOf(inst);
    for (uint32_t at = 0; at < n && ok(inst); at += SY_EN_PHONE_PIECE) {
        const uint32_t piece = n - at < SY_EN_PHONE_PIECE ? n - at : SY_EN_PHONE_PIECE;
        syEnUtt_FromPhones(env, inst->utt, bytes + at, static_cast<int32_t>(piece));
        if (ok(inst) && inst->utt->phoneCount > 0)
            syEnPipe_Run(env, &inst->pipe, inst->utt, nullptr, syEnInst_HandOff, inst, -1);
    }
}

// ---- Operations ----

void instRelease(syProc *proc)
{
    auto *inst = reinterpret_cast<syEnProcInst *>(proc);
    syEnv *env = envOf(inst);
    // The arena frees in reverse: the back end's blocks, the pipeline's,
    // then the instance.
    if (inst->back != nullptr)
        syBack_Release(env, inst->back);
    syEnPipe_Release(env, &inst->pipe);
    syHeap_Free(env->arena, inst, sizeof(syEnProcInst));
}

void instBegin(syProc *proc, void *scratch, uint32_t size)
{
    auto *inst = reinterpret_cast<syEnProcInst *>(proc);
    inst->utt = nullptr;
    inst->length = 0;
    inst->text[0] = 0;
    if (scratch == nullptr || size < sizeof(syEnUtt)) {
        syEnv_Fail(envOf(inst));
        return;
    }
    std::memset(scratch, 0, sizeof(syEnUtt));
    inst->utt = static_cast<syEnUtt *>(scratch);
}

int32_t instFeed(syProc *proc, uint32_t type, const uint8_t *text, uint32_t length)
{
    auto *inst = reinterpret_cast<syEnProcInst *>(proc);
    if (!ok(inst))
        return SY_FEED_DECLINED;
    inst->readingMode = inst->cls->readingMode;
    inst->utt->readingMode = inst->readingMode;
    if (room(inst) < kMinRoom)
        runBuffer(inst);
    if (!ok(inst) || text == nullptr || length == 0)
        return SY_FEED_DECLINED;
    int32_t result = SY_FEED_TAKEN;
    switch (type) {
    case SY_CHUNK_TAG:
        result = feedAnnotation(inst, text, length);
        break;
    case SY_CHUNK_LATIN:
    case SY_CHUNK_14:
        feedWords(inst, type, text, length);
        break;
    case SY_CHUNK_SYMBOL:
        result = feedSymbol(inst, text, length);
        break;
    case SY_CHUNK_PHONES:
        feedPhones(inst, text, length);
        break;
    default:
        result = SY_FEED_DECLINED;
        break;
    }
    return ok(inst) ? result : SY_FEED_DECLINED;
}

void instEnd(syProc *proc)
{
    auto *inst = reinterpret_cast<syEnProcInst *>(proc);
    if (ok(inst))
        runBuffer(inst);
}

// ---- The accessor table ----

syEnUtt *uttOf(void *utt)
{
    return static_cast<syEnUtt *>(utt);
}

int32_t phoneCount(const syEnUtt *u)
{
    return syEnUtt_Clamp(u->phoneCount, SY_EN_MAX_PHONES);
}

int32_t syllableCount(const syEnUtt *u)
{
    return syEnUtt_Clamp(u->syllableCount, SY_EN_MAX_SYLLABLES);
}

// The syllable of a phone, SY_EN_NONE for none or out of range.
uint32_t syllableOf(const syEnUtt *u, uint32_t unit)
{
    if (unit >= static_cast<uint32_t>(phoneCount(u)))
        return SY_EN_NONE;
    const uint32_t s = u->phoneToSyllable[unit];
    return s < static_cast<uint32_t>(syllableCount(u)) ? s : static_cast<uint32_t>(SY_EN_NONE);
}

// Whether a unit is the last phone of a syllable that a phrase break (level
// 4 or more) follows.
bool endsPhrase(const syEnUtt *u, uint32_t unit)
{
    const uint32_t s = syllableOf(u, unit);
    if (s == SY_EN_NONE)
        return false;
    const bool last = syllableOf(u, unit + 1u) != s;
    return last && u->syllables[s].breakAfter >= SY_EN_BREAK_PHRASE;
}

// Called after each chunk of units the back end lays out; the back end takes
// no answer, so the check has no effect.
void accUnitDone(void *utt, uint32_t unit)
{
    (void)endsPhrase(uttOf(utt), unit);
}

uint32_t accFirstUnit(void *)
{
    return 1;
}

// The unit before the end edge: the phone count less the closing edge and
// the trailing zero.
uint32_t accEndUnit(void *utt)
{
    const int32_t n = phoneCount(uttOf(utt));
    return n < 3 ? 0u : static_cast<uint32_t>(n - 2);
}

uint32_t accSlowDown(void *utt)
{
    return uttOf(utt)->syllableCount == 1 ? 1u : 0u;
}

uint32_t accUnitSyllable(void *utt, uint32_t unit)
{
    const syEnUtt *u = uttOf(utt);
    return unit < static_cast<uint32_t>(phoneCount(u)) ? u->phoneToSyllable[unit] : SY_BACK_NO_SYLLABLE;
}

uint32_t accSyllableModel(void *, uint32_t)
{
    return SY_MODEL_LATIN;
}

uint32_t accUnitCode(void *utt, uint32_t unit)
{
    const syEnUtt *u = uttOf(utt);
    return unit < static_cast<uint32_t>(phoneCount(u)) ? u->phones[unit] : 0u;
}

// The first syllable of the stretch around syl that no break of at least
// level divides: back while the break before the syllable is below level.
uint32_t accUnitStart(void *utt, uint32_t syl, uint32_t level)
{
    const syEnUtt *u = uttOf(utt);
    const int32_t n = syllableCount(u);
    if (n == 0)
        return 0;
    uint32_t k = syl < static_cast<uint32_t>(n) ? syl : static_cast<uint32_t>(n - 1);
    while (k > 0 && u->syllables[k - 1].breakAfter < level)
        --k;
    return k;
}

// The last syllable of that stretch: forward while the break after the
// syllable is below level.
uint32_t accUnitEnd(void *utt, uint32_t syl, uint32_t level)
{
    const syEnUtt *u = uttOf(utt);
    const int32_t n = syllableCount(u);
    if (n == 0)
        return 0;
    uint32_t k = syl < static_cast<uint32_t>(n) ? syl : static_cast<uint32_t>(n - 1);
    while (k + 1u < static_cast<uint32_t>(n) && u->syllables[k].breakAfter < level)
        ++k;
    return k;
}

// The syllables of units first..last, s0 and s1: false when the span has no
// phone and no syllable on both sides (nothing to isolate or restore).
bool spanSyllables(const syEnUtt *u, uint32_t first, uint32_t last, uint32_t *s0, uint32_t *s1)
{
    if (first == 0 || first > last || last + 1u >= static_cast<uint32_t>(phoneCount(u)))
        return false;
    *s0 = syllableOf(u, first);
    *s1 = syllableOf(u, last);
    return *s0 != SY_EN_NONE && *s1 != SY_EN_NONE && *s0 > 0 && *s0 <= *s1 &&
           *s1 + 1u < static_cast<uint32_t>(syllableCount(u));
}

// Saved bytes of an isolated span, in the utterance's saved area.
enum Saved : uint32_t { kPhoneBefore, kPhoneAfter, kStressBefore, kStressAfter, kBreakBefore, kBreakLast };

// Isolating phones first..last as an utterance of their own: the phone
// before becomes the start edge and the phone after the end edge; the
// syllables on both sides become sentinel syllables, and edge breaks close
// the span on both sides. The bytes changed are kept in the record.
void accIsolateSpan(void *utt, uint32_t first, uint32_t last)
{
    syEnUtt *u = uttOf(utt);
    uint32_t s0 = 0, s1 = 0;
    if (!spanSyllables(u, first, last, &s0, &s1))
        return;
    uint8_t *saved = u->saved;
    saved[kPhoneBefore] = u->phones[first - 1];
    saved[kPhoneAfter] = u->phones[last + 1];
    saved[kStressBefore] = u->syllables[s0 - 1].stress;
    saved[kStressAfter] = u->syllables[s1 + 1].stress;
    saved[kBreakBefore] = u->syllables[s0 - 1].breakAfter;
    saved[kBreakLast] = u->syllables[s1].breakAfter;
    u->phones[first - 1] = SY_EN_PHONE_START;
    u->phones[last + 1] = SY_EN_PHONE_END;
    u->syllables[s0 - 1].stress = SY_EN_STRESS_SENTINEL;
    u->syllables[s1 + 1].stress = SY_EN_STRESS_SENTINEL;
    u->syllables[s0 - 1].breakAfter = SY_EN_BREAK_EDGE;
    u->syllables[s1].breakAfter = SY_EN_BREAK_EDGE;
}

// Puts the bytes back and clears the saved area, so that isolating and
// restoring leaves the whole record as it was.
void accRestoreSpan(void *utt, uint32_t first, uint32_t last)
{
    syEnUtt *u = uttOf(utt);
    uint32_t s0 = 0, s1 = 0;
    if (!spanSyllables(u, first, last, &s0, &s1))
        return;
    uint8_t *saved = u->saved;
    u->syllables[s1].breakAfter = saved[kBreakLast];
    u->syllables[s0 - 1].breakAfter = saved[kBreakBefore];
    u->syllables[s1 + 1].stress = saved[kStressAfter];
    u->syllables[s0 - 1].stress = saved[kStressBefore];
    u->phones[last + 1] = saved[kPhoneAfter];
    u->phones[first - 1] = saved[kPhoneBefore];
    std::memset(u->saved, 0, sizeof u->saved);
}

// The syllable's group is its 32-bit value (the sentence source gives the
// syllables of a word their word's text offset, a spelled letter its own).
// The back end compares groups by address, and only those of neighbouring
// units, so the address given is that of the value of the first syllable of
// the run of neighbouring syllables holding the same value: neighbours with
// equal values get the same address. Units without a syllable share one
// address of their own.
const uint8_t *accSyllableGroup(void *utt, uint32_t syl)
{
    const syEnUtt *u = uttOf(utt);
    const int32_t n = syllableCount(u);
    if (syl >= static_cast<uint32_t>(n))
        return u->pad;
    uint32_t k = syl;
    while (k > 0 && u->syllables[k - 1].value == u->syllables[syl].value)
        --k;
    return reinterpret_cast<const uint8_t *>(&u->syllables[k].value);
}

}  // namespace

extern "C" {

const syProcOps syEnInst_Ops = {instRelease, instBegin, instFeed, instEnd};

void syEnAccess_Fill(syBackAccess *access, syEnUtt *utt)
{
    std::memset(access, 0, sizeof *access);
    access->utt = utt;
    access->unitDone = accUnitDone;
    access->firstUnit = accFirstUnit;
    access->endUnit = accEndUnit;
    access->slowDown = accSlowDown;
    access->unitSyllable = accUnitSyllable;
    access->syllableModel = accSyllableModel;
    access->unitCode = accUnitCode;
    access->askQuestion = syEnQuestion_Ask;
    access->unitStart = accUnitStart;
    access->unitEnd = accUnitEnd;
    access->isolateSpan = accIsolateSpan;
    access->restoreSpan = accRestoreSpan;
    access->syllableText = accSyllableGroup;
}

void syEnInst_HandOff(syEnv *env, void *instance)
{
    auto *inst = static_cast<syEnProcInst *>(instance);
    if (!syEnv_Ok(env) || inst == nullptr || inst->utt == nullptr)
        return;
    syEnProcClass *cls = inst->cls;
    syBackAccess access;
    syEnAccess_Fill(&access, inst->utt);
    access.textStart = inst->base.textStart;
    access.textEnd = inst->base.textEnd;
    inst->base.textStart = 0;
    inst->base.textEnd = 0;
    access.language = SY_LANGUAGE_ENGLISH;
    access.style = static_cast<uint32_t>(cls->style);
    if (cls->channel != nullptr)
        cls->channel->voiceClass = SY_EN_VOICE_CLASS;
    syBack_Speak(env, inst->back, &access);
}

}  // extern "C"
