/* English prefixes and suffixes for the sentence source: the tables (written
 * form, phones, the lexicon match kinds a suffix accepts, stem conditions,
 * exception lists of stem endings), their pattern language and the phone
 * rules that join an affix to a stem. C-compatible.
 *
 * Pattern language (letters compare case-insensitively): a leading "#" lets
 * the text repeat the stem's last letter, which then belongs to the suffix
 * (stop-ped), and drops the pattern's first letter when the stem ends with
 * it and the text does not repeat it (like-d); a leading "+" lets the text
 * repeat the stem's last letter unless that letter is the pattern's first
 * (run-ning); a leading "-" drops the pattern's first letter when the stem
 * ends with it and the text does not repeat it. */
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define SY_EN_PREFIX_COUNT 44
#define SY_EN_SUFFIX_COUNT 73
#define SY_EN_AFFIX_PHONES 7
/* Phones of a stem with its affixes: 7 + a decoded entry's 40 + 7, and a
 * sound a rule may insert. */
#define SY_EN_AFFIXED_PHONES 56

/* Special phone codes (negative) of the tables. */
#define SY_EN_AFFIX_R_LINK (-1)     /* prefix, last: "r" before a vowel stem */
#define SY_EN_AFFIX_VOICED_S (-2)   /* prefix, last: last phone voiced before some vowels */
#define SY_EN_AFFIX_PLURAL (-1)     /* suffix, first: s / z / iz */
#define SY_EN_AFFIX_PAST (-2)       /* suffix, first: t / d / id */
#define SY_EN_AFFIX_VES (-3)        /* suffix, first: f -> v z */
#define SY_EN_AFFIX_PALATAL (-4)    /* suffix, first: the stem's last consonant softens */
#define SY_EN_AFFIX_POSSESSIVE (-5) /* suffix, first: s unless the stem ends in s */

/* Stem stress pattern a prefix imposes (none: keep the entry's). */
#define SY_EN_AFFIX_KEEP_STRESS 255u

typedef struct syEnAffix {
    const char *pattern;                 /* written form (suffixes: with "#", "+" or "-") */
    int8_t phones[SY_EN_AFFIX_PHONES];   /* phone codes (0 ends them); negatives: the rules above */
    uint8_t kinds;                       /* suffixes: match kinds of the stem accepted (mask) */
    uint8_t conditions[2];               /* stem class bytes accepted (0: any) */
    uint8_t stressPattern;               /* prefixes: stem stress pattern, or KEEP */
    const char *exceptions;              /* ";!s;!x;" style list of stem endings, or null */
} syEnAffix;

extern const syEnAffix syEnPrefixes[SY_EN_PREFIX_COUNT];
extern const syEnAffix syEnSuffixes[SY_EN_SUFFIX_COUNT];

/* Bytes the prefix takes at text (avail bytes readable): its letters and a
 * following "-"; 0 when it does not begin the text. */
int32_t syEnAffix_MatchPrefix(const syEnAffix *prefix, const uint8_t *text, int32_t avail);

/* Bytes the suffix takes at text (right after the stem, avail bytes
 * readable), the stem ending with the letter stemLast; 0 when it does not
 * match. */
int32_t syEnAffix_MatchSuffix(const syEnAffix *suffix, const uint8_t *text, int32_t avail, uint8_t stemLast);

/* Whether the exception list accepts a stem (stemLength letters at stem):
 * a matching item with "!" refuses, a matching item without it accepts;
 * when none matches, only a list holding a "!" item accepts. A null list
 * accepts every stem. */
int syEnAffix_ExceptionsAccept(const char *list, const uint8_t *stem, int32_t stemLength);

/* Whether a stem of class byte stemClass satisfies the affix's conditions. */
int syEnAffix_ConditionsAccept(const syEnAffix *affix, uint8_t stemClass);

/* The prefix's phones before a stem whose first phone is stemFirst (0:
 * none), with its final rule applied, into out (room for
 * SY_EN_AFFIX_PHONES + 1). Returns the phone count. */
int32_t syEnAffix_PrefixPhones(const syEnAffix *prefix, uint8_t stemFirst, uint8_t *out);

/* Joins the suffix to the stem phones in place: phones holds *count phones
 * (room for SY_EN_AFFIXED_PHONES), stemLast is the stem's last letter.
 * The stem's last phone may change or go, the suffix's phones follow.
 * Returns the number of phones the suffix contributed at the end (its
 * first one at phones[*count - returned]); the stem part is the rest. */
int32_t syEnAffix_JoinSuffix(const syEnAffix *suffix, uint8_t *phones, int32_t *count, uint8_t stemLast);

#ifdef __cplusplus
}
#endif
