/* A read-only view of the preprocessor's token window, and the recognisers
 * shared by the language-region vote and the English reading rules: web
 * addresses, e-mail addresses, abbreviations and acronyms. C-compatible.
 *
 * Token types (the tokenizer's): 0 nothing, 1 a markup tag, 2 one symbol
 * (two GBK bytes), 3 ASCII digits, 4 a decimal number, 5 Latin letters
 * ("'" and "-" inside after merging), 6 Chinese characters, 7 a pinyin
 * syllable with its tone digit, 8 letters under pinyin input recognition and
 * the pinyin separator codes. */
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define SY_TOKEN_NONE 0u
#define SY_TOKEN_TAG 1u
#define SY_TOKEN_SYMBOL 2u
#define SY_TOKEN_DIGITS 3u
#define SY_TOKEN_DECIMAL 4u
#define SY_TOKEN_LETTERS 5u
#define SY_TOKEN_CHINESE 6u
#define SY_TOKEN_PINYIN 7u
#define SY_TOKEN_PINYIN_INPUT 8u

/* count tokens from the window start: token i has type types[i] and the
 * lengths[i] bytes at text + offsets[i] (GBK; ASCII one byte a character).
 * Nothing in it is written through the view. */
typedef struct syTokenView {
    uint32_t count;
    const uint8_t *types;
    const uint8_t *text;
    const uint16_t *offsets;
    const uint16_t *lengths;
} syTokenView;

/* Tokens, from token pos on, that make up a web address; 0 when none starts
 * there (also for pos at or past the count). */
uint32_t urlLength(const syTokenView *view, uint32_t pos);
/* Tokens, from token pos on, that make up an e-mail address; 0 when none. */
uint32_t emailLength(const syTokenView *view, uint32_t pos);
/* Tokens, from token pos on, that make up an abbreviation (letters with
 * their full stops); 0 when none. */
uint32_t abbreviationLength(const syTokenView *view, uint32_t pos);
/* Whether token pos is an acronym (read letter by letter): 1 or 0. A
 * letter token of at most 10 capitals (or "-") that is followed by a token
 * other than a symbol, or by a symbol other than the blank A1 A1 and the
 * marks of the mark table. */
uint32_t isAcronym(const syTokenView *view, uint32_t pos);

/* Classes of the mark table (clause and sentence marks). */
#define SY_MARK_NONE 0u
#define SY_MARK_CLAUSE 1u
#define SY_MARK_SENTENCE 2u

/* The mark-table class of the symbol at token pos (SY_MARK_*); *tokens (may
 * be null) receives the tokens the mark spans: 1, or 2 for the doubled marks
 * "……" and "——", whose halves are separate tokens; 0 for no mark. */
uint32_t syMarkClass(const syTokenView *view, uint32_t pos, uint32_t *tokens);

#ifdef __cplusplus
}
#endif
