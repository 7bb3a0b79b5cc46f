/* The English front-end pipeline: module creation and release in a fixed
 * order, and the per-sentence loop (sentence source, tagging,
 * prosodic-word grouping, phrase breaks, phrase labelling, indexing,
 * hand-off). */
#include "speech/engine/english/sy_en_pipe.h"

#include "speech/engine/english/sy_en_prosody.h"
#include "speech/engine/english/sy_en_source.h"

namespace {

/* Syllables and phones that stand before and after the real ones. */
constexpr int32_t kLeadSyllables = 3;
constexpr int32_t kSentinelSyllables = 6;
constexpr int32_t kSentinelPhones = 4;
/* The last leading sentinel syllable: phone 1 belongs to it and the
 * sentence edge break follows it. */
constexpr uint16_t kLastLeadSyllable = 2;

}  // namespace

void syEnPipe_Init(syEnv *env, syEnPipe *pipe, syResPackList *packs)
{
    if (pipe == nullptr)
        return;
    *pipe = syEnPipe{};
    if (!syEnv_Ok(env))
        return;
    syEnLex_Open(env, &pipe->lex, packs);
    if (!syEnv_Ok(env))
        return;
    syEnBreak_Init(env, &pipe->brk, packs);
    if (!syEnv_Ok(env))
        return;
    syEnLts_Init(env, &pipe->lts, packs);
    if (!syEnv_Ok(env))
        return;
    syEnPos_Init(env, &pipe->pos, packs);
    if (!syEnv_Ok(env))
        return;
    /* The caller tests the status word after the last step. */
    syEnLabel_Init(env, &pipe->label, packs);
}

void syEnPipe_Release(syEnv *env, syEnPipe *pipe)
{
    if (pipe == nullptr)
        return;
    syEnLabel_Release(env, &pipe->label);
    syEnPos_Release(env, &pipe->pos);
    syEnLts_Release(env, &pipe->lts);
    syEnBreak_Release(env, &pipe->brk);
    syEnLex_Close(env, &pipe->lex);
}

void syEnPipe_WordsAsProsodicWords(syEnUtt *utt)
{
    const int32_t syllables = utt->syllableCount;
    const int32_t words = syEnUtt_Words(utt);
    int32_t count = 0;
    if (syllables > kSentinelSyllables) {
        for (int32_t w = 0; w < words && count < SY_EN_MAX_PWORDS - 1; ++w) {
            if (utt->words[w].syllables == 0)
                continue;
            /* The first prosodic word takes in anything before its word
             * (such as a pause) so that the words cover every real
             * syllable. */
            utt->pwordStarts[count] = count == 0 ? (uint16_t)kLeadSyllables : utt->words[w].firstSyllable;
            ++count;
        }
        if (count == 0)
            utt->pwordStarts[count++] = (uint16_t)kLeadSyllables;
    }
    utt->pwordCount = count;
    utt->pwordStarts[count] =
        (uint16_t)(syllables >= kSentinelSyllables ? syllables - kLeadSyllables : kLeadSyllables);
}

/* Whether the counts, the prosodic-word starts and the first-phone indexes
 * they cover lie inside the record and run forwards. */
static int indexable(const syEnUtt *utt)
{
    const int32_t syllables = utt->syllableCount;
    const int32_t phones = utt->phoneCount;
    const int32_t pwords = utt->pwordCount;
    if (syllables < kSentinelSyllables || syllables > SY_EN_MAX_SYLLABLES)
        return 0;
    if (phones < kSentinelPhones || phones > SY_EN_MAX_PHONES)
        return 0;
    if (pwords < 0 || pwords >= SY_EN_MAX_PWORDS)
        return 0;
    for (int32_t i = 0; i < pwords; ++i) {
        const int32_t first = utt->pwordStarts[i];
        const int32_t end = utt->pwordStarts[i + 1];
        /* Syllable j's phones end where syllable j + 1's begin, so the
         * last covered syllable must have a successor. */
        if (first > end || end >= syllables)
            return 0;
        for (int32_t j = first; j < end; ++j) {
            const int32_t from = utt->syllables[j].firstPhone;
            const int32_t to = utt->syllables[j + 1].firstPhone;
            if (from > to || to > phones)
                return 0;
        }
    }
    return 1;
}

void syEnPipe_Index(syEnv *env, syEnUtt *utt)
{
    if (!syEnv_Ok(env))
        return;
    if (!indexable(utt)) {
        syEnv_Fail(env);
        return;
    }
    const int32_t syllables = utt->syllableCount;
    const int32_t phones = utt->phoneCount;
    /* Phones outside every prosodic word belong to no syllable. */
    for (int32_t p = 0; p < phones; ++p)
        utt->phoneToSyllable[p] = SY_EN_NONE;
    for (int32_t i = 0; i < utt->pwordCount; ++i) {
        for (int32_t j = utt->pwordStarts[i]; j < utt->pwordStarts[i + 1]; ++j) {
            for (int32_t p = utt->syllables[j].firstPhone; p < utt->syllables[j + 1].firstPhone; ++p)
                utt->phoneToSyllable[p] = (uint16_t)j;
            utt->syllableToPword[j] = (uint16_t)i;
        }
    }
    /* Phones 0 and 252 at the start, 253 and 0 at the end: the inner two
     * belong to the sentinel syllables next to the real ones. */
    utt->phoneToSyllable[0] = SY_EN_NONE;
    utt->phoneToSyllable[1] = kLastLeadSyllable;
    utt->phoneToSyllable[phones - 2] = (uint16_t)(syllables - kLeadSyllables);
    utt->phoneToSyllable[phones - 1] = SY_EN_NONE;
    utt->syllables[kLastLeadSyllable].breakAfter = SY_EN_BREAK_EDGE;
    utt->syllables[syllables - kLeadSyllables - 1].breakAfter = SY_EN_BREAK_EDGE;
}

uint8_t syEnPipe_SymbolByte(uint16_t code)
{
    switch (code) {
    case 0xA3AD:  // －
        return '-';
    case 0xA3A3:  // ＃
        return '#';
    case 0xA3AA:  // ＊
        return '*';
    case 0xA1A1:  // the ideographic blank
        return ' ';
    default:
        return 0;
    }
}

int32_t syEnPipe_Run(syEnv *env, syEnPipe *pipe, syEnUtt *utt, const uint8_t *text, syEnHandOff handOff,
                     void *instance, int32_t mode)
{
    if (!syEnv_Ok(env) || pipe == nullptr || utt == nullptr)
        return 0;
    utt->textCursor = 0;
    utt->scratchBase = 0;
    syEnUtt_ResetTemp(utt);
    if (mode != 0) {
        /* Built from phone symbols already: nothing left to read. */
        utt->textCursor = 0;
        if (handOff != nullptr)
            handOff(env, instance);
        return 0;
    }
    if (text == nullptr)
        return 0;
    const syEnSource source = {&pipe->lex, &pipe->lts, text};
    while (syEnv_Ok(env)) {
        const uint32_t before = utt->textCursor;
        if (syEnSentence_Next(env, &source, utt) == 0 || !syEnv_Ok(env))
            break;
        /* Every sentence consumes text; one that did not would repeat
         * forever. */
        if (utt->textCursor <= before)
            break;
        if (pipe->traceSource != nullptr)
            pipe->traceSource(env, instance);
        syEnPos_Run(env, &pipe->pos, utt);
        if (!syEnv_Ok(env))
            break;
        /* Prosodic-word grouping; when the scratch arena cannot hold its
         * search table, each word becomes a prosodic word of its own. */
        if (syEnProsody_Group(utt, text) == 0)
            syEnPipe_WordsAsProsodicWords(utt);
        /* Phrase breaks (unless the caller gives the prosody), then phrase
         * labelling. */
        if (pipe->givenProsody == 0)
            syEnBreak_Run(env, &pipe->brk, &pipe->lex, utt, text);
        if (!syEnv_Ok(env))
            break;
        syEnLabel_Run(env, &pipe->label, utt);
        if (!syEnv_Ok(env))
            break;
        syEnPipe_Index(env, utt);
        if (!syEnv_Ok(env))
            break;
        if (handOff != nullptr)
            handOff(env, instance);
    }
    return 0;
}
