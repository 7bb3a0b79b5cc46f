/*
 * Byte layout of the two character dictionaries of the POI data: the one
 * place for their numbers. The engine's file reader (poil_dict_file.cpp, used
 * by the POI data library and the online map data), the writer
 * (tools/poibuild) and the tests include it.
 *
 * Both files are little-endian and begin with the data files' 112-byte head,
 * which the dictionaries do not read; a 16-byte count block follows, and the
 * tables start at byte 128.
 *
 * overall/chn/dicchn.dat (Chinese: two scripts and pinyin)
 *     112  i16 NC  characters
 *     114  i16 NP  pinyin syllables
 *     116  i32 NW  words
 *     120  8 bytes unused
 *     128  u16[NC] characters of the simplified script (character i+1 at i)
 *          u16[NC] the same characters in the traditional script
 *          u16[NC] each character's default syllable number (1..NP, 0: none)
 *          NW words: u8 L (bytes, even, at most 12), L bytes of character
 *              indexes (u16), L bytes of syllable numbers (u16, 0: none)
 *          NP syllables (numbers 1..NP): u8 n (at most 11), n letters each
 *              stored as its distance from 'A'
 *
 * overall/eng/diceng.dat (English: single characters and words)
 *     112  i16 NA  single characters
 *     114  i16 NU  words of upper-case letters
 *     116  i32 NL  other words
 *     120  8 bytes unused
 *     128  u8[NA] single characters (8-bit)
 *          NU words: i8 n, n bytes each the distance of a letter from 'A'
 *          NL words: i8 n, n bytes each the distance of a character from ' '
 *     A word longer than 17 characters keeps its first 17 when loaded.
 *
 * Index values in the POI texts: Chinese 0 = nothing (skipped), 1..NC a
 * character, NC+1+w word w; English 0..NA-1 a single character, NA+w word w
 * (the upper-case group first, then the others).
 */
#ifndef NAVI_ENGINE_POIL_DICT_LAYOUT_H
#define NAVI_ENGINE_POIL_DICT_LAYOUT_H

/* Folders under the data root and file names. */
#define POILDICT_CHN_FOLDER "overall/chn/"
#define POILDICT_CHN_FILE_NAME "dicchn.dat"
#define POILDICT_ENG_FOLDER "overall/eng/"
#define POILDICT_ENG_FILE_NAME "diceng.dat"

/* The data files' common head, then the count block. */
#define POILDICT_HEAD_BYTES 112
#define POILDICT_COUNTS_AT 112
#define POILDICT_COUNTS_BYTES 16
#define POILDICT_TABLES_AT (POILDICT_COUNTS_AT + POILDICT_COUNTS_BYTES)
/* Offsets of the three counts inside the count block. */
#define POILDICT_COUNT0_AT 0 /* i16: NC or NA */
#define POILDICT_COUNT1_AT 2 /* i16: NP or NU */
#define POILDICT_COUNT2_AT 4 /* i32: NW or NL */

/* Chinese words: at most 6 characters, their byte length is twice that. */
#define POILDICT_CHN_WORD_CHARS 6
#define POILDICT_CHN_WORD_BYTES (2 * POILDICT_CHN_WORD_CHARS)
/* Letters of a pinyin syllable, and what a stored letter is counted from. */
#define POILDICT_SYLLABLE_LETTERS 11
#define POILDICT_LETTER_BASE 65 /* 'A' */

/* English words: letters kept per word, and the bases of the two groups. */
#define POILDICT_ENG_WORD_CHARS 17
#define POILDICT_ENG_UPPER_BASE 65 /* 'A' */
#define POILDICT_ENG_CHAR_BASE 32  /* ' ' */
/* The longest word a file can state (its length is a signed byte). */
#define POILDICT_ENG_WORD_STORED_MAX 127

/* Index values are 16-bit: the tables a text can reach. */
#define POILDICT_INDEX_LIMIT 65536

#endif
