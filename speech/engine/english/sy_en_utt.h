/* The English utterance record: one sentence's words, syllables and phones,
 * shared by every module of the English front end, and its scratch arena.
 * The processor instance supplies it zero-filled and it is reused sentence
 * by sentence. C-compatible.
 *
 * The record is 25,816 bytes, part of the instance's heap (the driver gives
 * the whole engine 70,000 bytes). Its text references and the candidate
 * table reference therefore stay 32-bit offsets (into the text the pipeline
 * runs over, and into the scratch arena) rather than pointers: pointers
 * would add about 2 KB. */
#pragma once

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Record limits. A sentence uses at most 95 words, 288 real syllables and
 * 767 phones (the rest are the sentinels and one spare). */
#define SY_EN_SCRATCH_BYTES 17036u
#define SY_EN_MAX_WORDS 96
#define SY_EN_SENTENCE_WORDS 95
#define SY_EN_MAX_PWORDS 100
#define SY_EN_MAX_SYLLABLES 304
#define SY_EN_SENTENCE_SYLLABLES 288
#define SY_EN_MAX_PHONES 788
#define SY_EN_PHONE_INPUT_LIMIT 768
#define SY_EN_UTT_BYTES 25816u

/* Phone codes: consonants 1..26, vowels 27..47; 48 stands for "no phone" in
 * the letter-to-sound classes; the utterance's edges. */
#define SY_EN_FIRST_VOWEL 27
#define SY_EN_LAST_VOWEL 47
#define SY_EN_NO_PHONE 48
#define SY_EN_PHONE_PAUSE 254
#define SY_EN_PHONE_START 252
#define SY_EN_PHONE_END 253
#define SY_EN_NONE 255

static inline int syEnPhone_IsVowel(unsigned code)
{
    return code >= SY_EN_FIRST_VOWEL && code <= SY_EN_LAST_VOWEL;
}

/* Stress codes of a syllable. */
#define SY_EN_STRESS_LIGHT 0
#define SY_EN_STRESS_ONESYL 1
#define SY_EN_STRESS_SECOND 9
#define SY_EN_STRESS_PRIMARY 10
#define SY_EN_STRESS_SENTINEL 255

/* Break levels after a syllable: 0 inside a word, 4 or more a phrase
 * boundary, 8 or more a major boundary, 10 the sentence edge. */
#define SY_EN_BREAK_PHRASE 4
#define SY_EN_BREAK_MAJOR 8
#define SY_EN_BREAK_EDGE 10

/* Bit of a word's lexicon reference: the entry carries a context list. */
#define SY_EN_ENTRY_HAS_CONTEXT 0x40000000u

/* One word (20 bytes). */
typedef struct syEnWord {
    uint32_t text;          /* offset of its first letter in the text */
    uint8_t letters;        /* letter count */
    uint8_t tag;            /* token class, then the part-of-speech tag */
    uint8_t flags;          /* sentence source and phrase-break flags */
    uint8_t syllables;      /* syllable count */
    uint8_t letterFlag;     /* 1: the article "a" read as a single letter */
    uint8_t spare;
    uint16_t firstSyllable; /* index of its first syllable */
    uint32_t entry;         /* lexicon entry reference (bit 30: context list) */
    uint32_t candidates;    /* tagging's candidate table: scratch offset */
} syEnWord;

/* One syllable (12 bytes). */
typedef struct syEnSyllable {
    uint8_t phraseLabel;   /* 255: none */
    uint8_t syllableLabel;
    uint8_t stress;        /* SY_EN_STRESS_* */
    uint8_t breakAfter;    /* break level after the syllable */
    uint16_t firstPhone;   /* index of its first phone */
    uint8_t spare[2];
    uint32_t value;        /* set by the sentence source, passed on unchanged */
} syEnSyllable;

/* The utterance record (25,816 bytes). */
typedef struct syEnUtt {
    uint8_t scratch[SY_EN_SCRATCH_BYTES];
    syEnWord words[SY_EN_MAX_WORDS];
    uint32_t textCursor; /* offset of the next unread byte of the text */
    int32_t wordCount;
    int32_t pwordCount;
    /* entry i: first syllable of prosodic word i; entry [count]: one past
     * the last syllable */
    uint16_t pwordStarts[SY_EN_MAX_PWORDS];
    int32_t syllableCount;
    syEnSyllable syllables[SY_EN_MAX_SYLLABLES];
    int32_t phoneCount;
    uint8_t phones[SY_EN_MAX_PHONES];
    uint16_t phoneToSyllable[SY_EN_MAX_PHONES];   /* 255: none */
    uint16_t syllableToPword[SY_EN_MAX_SYLLABLES];
    uint8_t saved[8]; /* the back end's span isolation */
    uint32_t scratchCursor;
    uint32_t scratchBase;
    uint8_t readingMode; /* the English word reading setting */
    uint8_t pad[3];
} syEnUtt;

/* A record count read for walking: below 0 reads 0, above the record's
 * room reads the room, so that odd counts never lead a reader outside. */
static inline int32_t syEnUtt_Clamp(int32_t count, int32_t room)
{
    return count < 0 ? 0 : count > room ? room : count;
}
static inline int32_t syEnUtt_Words(const syEnUtt *utt)
{
    return syEnUtt_Clamp(utt->wordCount, SY_EN_MAX_WORDS);
}

/* Arena. AllocTemp takes n bytes (padded to a multiple of 4) at the scratch
 * cursor, AllocKeep at the scratch base (which then moves up, and the cursor
 * with it when it lay below); both return null, taking nothing, when the
 * request would pass the arena's end. ResetTemp sets the cursor back to the
 * base. */
void *syEnUtt_AllocTemp(syEnUtt *utt, uint32_t n);
void *syEnUtt_AllocKeep(syEnUtt *utt, uint32_t n);
void syEnUtt_ResetTemp(syEnUtt *utt);

/* Scratch offset of a pointer the arena returned, and back; null maps to
 * and from SY_EN_NO_SCRATCH. */
#define SY_EN_NO_SCRATCH 0xFFFFFFFFu
uint32_t syEnUtt_ScratchOffset(const syEnUtt *utt, const void *p);
void *syEnUtt_ScratchAt(syEnUtt *utt, uint32_t offset);

/* Trace name of a stress code: "Light", "OneSyl", "Second", "Stress", or
 * "XX" for any other code. */
const char *syEnStress_Name(unsigned code);

#ifdef __cplusplus
}
#endif
