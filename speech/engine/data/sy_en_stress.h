/* The 64 stress patterns of the English lexicon, by number: one letter per
 * syllable, "y" primary stress, "z" secondary stress, "a" unstressed. The
 * lexicon writer picks a pattern number for an entry, the reader turns it
 * back into stress positions; both take the table from here. Syllables past
 * a pattern's letters are unstressed. C-compatible, header only. */
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define SY_EN_STRESS_PATTERNS 64u
#define SY_EN_STRESS_MAX_LETTERS 6u
#define SY_EN_STRESS_NO_SYLLABLE 255u

/* The pattern's letters (NUL-terminated), or "" for a number past 63. */
static inline const char *syEnStress_Pattern(unsigned number)
{
    static const char patterns[SY_EN_STRESS_PATTERNS][SY_EN_STRESS_MAX_LETTERS + 1] = {
        "ya",    "y",      "aya",    "yaa",    "ay",     "yz",     "yaz",    "ayaa",   /*  0.. 7 */
        "zaya",  "yaza",   "yza",    "zayaa",  "zay",    "aaya",   "ayaza",  "yaaa",   /*  8..15 */
        "zya",   "ayaz",   "azaya",  "zaaya",  "ayaaa",  "yy",     "zy",     "aay",    /* 16..23 */
        "zyaa",  "ayz",    "yay",    "zaayaa", "yaaz",   "azayaa", "yya",    "yaaza",  /* 24..31 */
        "aayaa", "yaya",   "aaaya",  "zayaaa", "azaaya", "yazaa",  "zaay",   "ayaaza", /* 32..39 */
        "yzaa",  "ayaaz",  "zaaaya", "azay",   "aaay",   "yyaa",   "a",      "ayza",   /* 40..47 */
        "yaaya", "ayy",    "yayaa",  "azya",   "aazaya", "yaaaa",  "aaayaa", "ayaya",  /* 48..55 */
        "zyaaa", "yzy",    "ayya",   "yaay",   "aa",     "aayaza", "ayazaa", "azy",    /* 56..63 */
    };
    return number < SY_EN_STRESS_PATTERNS ? patterns[number] : "";
}

/* The 0-based syllables of the pattern's first "y", second "y" and "z"
 * (SY_EN_STRESS_NO_SYLLABLE where it has none). */
static inline void syEnStress_Positions(unsigned number, uint8_t *primary, uint8_t *primary2, uint8_t *secondary)
{
    const char *p = syEnStress_Pattern(number);
    *primary = *primary2 = *secondary = SY_EN_STRESS_NO_SYLLABLE;
    for (uint8_t i = 0; p[i] != '\0'; ++i) {
        if (p[i] == 'y') {
            if (*primary == SY_EN_STRESS_NO_SYLLABLE)
                *primary = i;
            else if (*primary2 == SY_EN_STRESS_NO_SYLLABLE)
                *primary2 = i;
        } else if (p[i] == 'z' && *secondary == SY_EN_STRESS_NO_SYLLABLE) {
            *secondary = i;
        }
    }
}

#ifdef __cplusplus
}
#endif
