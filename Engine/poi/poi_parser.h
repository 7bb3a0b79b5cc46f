/*
 * The POI kernel's text routines: keyword classification and normalisation
 * (full- and half-width forms, case, spaces, digits as pinyin initials),
 * cutting a keyword into words, and scoring how a keyword matches a POI text.
 *
 * The kernel's searches, its input prediction and its display matcher
 * (poi_se_match.h) call them; they call nothing but the match-position table
 * (g_vn64PoiMatchPos). All texts are 16-bit code units (GCHAR); lengths are
 * in units. A function given an output size never writes more than that many
 * units (or bytes), terminator included. Null pointers and negative lengths
 * give the empty result the function documents, never a write.
 */
#ifndef NAVI_ENGINE_POI_PARSER_H
#define NAVI_ENGINE_POI_PARSER_H

#include "Engine/frame/api/gtypes.h"

GEXTERN_C_BEGIN

/* Keyword classes of poi_parser_CheckKeWord, or-ed into the kernel sub-kind:
 * a keyword of characters, and a keyword of letters searched as pinyin
 * initials. */
#define POI_KEY_CHARACTER 0x10000
#define POI_KEY_ALPHABETIC 0x20000

/* Match scores: a keyword whose units form one unbroken run of the text
 * scores POI_MATCH_CONTIGUOUS - L, one whose units are found in order but
 * apart POI_MATCH_SCATTERED - L (L the length of the searched text, so a
 * shorter text ranks higher); 0 is no match. */
#define POI_MATCH_CONTIGUOUS 20000
#define POI_MATCH_SCATTERED 10000

/* Text positions a position mask records (bit i = text position i); the
 * positions from 64 on are matched but not recorded. */
#define POI_MATCH_MASK_BITS 64

/* Units of a keyword and of one word of it (keywords hold at most 63 units
 * and a terminator). */
#define POI_KEYWORD_UNITS 64

/* ---- Normalisation ---------------------------------------------------------------- */

/* Copies at most n units of source (fewer when it ends sooner, at most
 * size - 1) into target and terminates it, turning the ideographic space
 * U+3000 into a space and U+FF01..U+FF5E into U+0021..U+007E. *length (when
 * not NULL) gets the copied length. Returns the number of units changed. */
int32_t poi_parser_Dbc2Sbc(const GCHAR *source, int32_t n, GCHAR *target, int32_t size, int32_t *length);
/* The reverse of poi_parser_Dbc2Sbc: a space becomes U+3000 and
 * U+0021..U+007E become U+FF01..U+FF5E. */
int32_t poi_parser_Sbc2Dbc(const GCHAR *source, int32_t n, GCHAR *target, int32_t size, int32_t *length);

/* Copies the zero-terminated keyword source into target (at most size - 1
 * units, terminated) with the full- to half-width change of
 * poi_parser_Dbc2Sbc, and returns its class: POI_KEY_ALPHABETIC when language
 * is not 1 (English) and the copied keyword holds at least one and only
 * units of the alphanumeric set of poi_parser_CheckCharacter and is not a
 * lone '-'; POI_KEY_CHARACTER in every other case (null arguments too). */
int32_t poi_parser_CheckKeWord(int32_t language, const GCHAR *source, GCHAR *target, int32_t size);

/* Sets *other, *alnum and *symbol (each may be NULL) to 1 when the n units of
 * text hold such a unit, else to 0. alnum: ASCII letters and digits, space,
 * '-', '|', U+3000, full-width digits and letters, U+FF0D, U+FF5C. symbol:
 * the other full-width punctuation (U+FF01-U+FF0F, U+FF1A-U+FF20,
 * U+FF3B-U+FF40, U+FF5B-U+FF5E) and the other units below 256. other: every
 * remaining unit. Returns n (0 for a null text or n < 0). */
int32_t poi_parser_CheckCharacter(const GCHAR *text, int32_t n, int32_t *other, int32_t *alnum, int32_t *symbol);

/* Case of the ASCII letters among the n units of text, in place. */
void poi_parser_MakeLower(GCHAR *text, int32_t n);
void poi_parser_MakeUpper(GCHAR *text, int32_t n);

/* Remove the leading, the trailing, or every space (U+0020 only) of a
 * zero-terminated text, in place. */
void poi_parser_TrimLeft(GCHAR *text);
void poi_parser_TrimRight(GCHAR *text);
void poi_parser_FilterSpaceSbc(GCHAR *text);

/* Replaces each ASCII digit of the n units of text by the capital initial of
 * its Chinese numeral's pinyin (0 L, 1 Y, 2 E, 3 S, 4 S, 5 W, 6 L, 7 Q, 8 B,
 * 9 J), in place. Returns n (0 for a null text or n < 0). */
int32_t poi_parser_ConDigital2FstPy(GCHAR *text, int32_t n);

/* 8-bit extracts, each at most size - 1 characters and terminated:
 * poi_parser_GetAscii keeps the non-zero bytes of n bytes (an ASCII text held
 * in 16-bit units becomes an 8-bit text); poi_parser_GetLetters and
 * poi_parser_GetDigital keep the units of text whose low byte is an ASCII
 * letter, respectively digit, as that byte. Each returns the characters
 * written. */
int32_t poi_parser_GetAscii(const void *bytes, int32_t n, char *target, int32_t size);
int32_t poi_parser_GetLetters(const GCHAR *text, int32_t n, char *target, int32_t size);
int32_t poi_parser_GetDigital(const GCHAR *text, int32_t n, char *target, int32_t size);

/* Tokeniser over 16-bit texts: skips the delimiters (a zero-terminated set)
 * at the start, ends the token at the next delimiter by writing 0 there, and
 * keeps the position after it in *state. A NULL text continues from *state.
 * Returns the token, or NULL when none is left. */
GCHAR *poi_parser_StrTok(GCHAR *text, const GCHAR *delimiters, GCHAR **state);

/* Cuts units 0..n-1 of text into words at the units of separators (a
 * zero-terminated set; NULL or empty: the whole text is one word). Each
 * non-empty word is appended to buffer, followed by the separator unit that
 * ended it (not after the last word); ends[i] gets the cumulative length
 * after word i (its end offset in buffer) and *count the number of words.
 * Empty words (leading or repeated separators) are skipped. Words are cut to
 * POI_KEYWORD_UNITS units, and to what still fits in buffer (size units with
 * a terminator and room for one more unit); the division stops when less
 * than one unit would be left. ends must hold POI_KEYWORD_UNITS entries;
 * an offset above 255 ends the division. buffer is terminated. Returns the
 * units written (0 words for n < 0). */
int32_t poi_parser_DivideWord(const GCHAR *text, int32_t n, const GCHAR *separators, GCHAR *buffer, int32_t size,
                              uint8_t *ends, int32_t *count);

/* ---- Comparison and matching ------------------------------------------------------- */

/* Relation of a (m units) to b (n units): 0 equal; 1 a is b plus one trailing
 * unit; 2 a is b without its last unit; 3 anything else (lengths differing by
 * more than one, a different common part, n <= 0). poi_parser_CompareW also
 * answers 3 for m <= 0. */
int32_t poi_parser_Compare(const GCHAR *a, int32_t m, const GCHAR *b, int32_t n);
int32_t poi_parser_CompareW(const GCHAR *a, int32_t m, const GCHAR *b, int32_t n);

/* 1 when m >= 1, n >= m and b (n units) begins with a (m units); else 0. */
int32_t poi_parser_WordMatchFromStart(const GCHAR *a, int32_t m, const GCHAR *b, int32_t n);

/* Walks the n units of text against the keyword words of a divided keyword
 * (keyword and ends as poi_parser_DivideWord made them): a unit equal to the
 * next keyword unit advances the keyword position and reaching a word's end
 * counts that word; a mismatch skips the text past its next space and moves
 * the keyword position back to the start of the current word. Returns the
 * text position at which words words are complete, or -1. */
int32_t poi_parser_CheckMatchFromStart(const GCHAR *keyword, const uint8_t *ends, int32_t words, const GCHAR *text,
                                       int32_t n);

/* Scores the keyword (k units) against the text (L units): each keyword unit
 * is searched in order, from the position after the previous hit. All found
 * and the last k text units up to the last hit equal to the keyword: an
 * unbroken run, POI_MATCH_CONTIGUOUS - L, the mask holding exactly that run;
 * all found otherwise: POI_MATCH_SCATTERED - L, the mask holding the hits;
 * else 0. *mask gets the 64-bit position mask (positions 0-31 in the low
 * word), *last the position of the last hit (-1 none), *matched the keyword
 * units found; each output may be NULL. */
int32_t poi_parser_KeywordMatch(const GCHAR *text, int32_t L, const GCHAR *keyword, int32_t k, uint64_t *mask,
                                int32_t *last, int32_t *matched);
/* The same scores; an unbroken run keeps the hit positions it collected as
 * its mask instead of the run that ends at the last hit. k <= 0 gives
 * *last = -1 and *matched = 0. */
int32_t poi_parser_KeywordMatchW(const GCHAR *text, int32_t L, const GCHAR *keyword, int32_t k, uint64_t *mask,
                                 int32_t *last, int32_t *matched);

/* Scores a keyword of several words (words and ends as poi_parser_DivideWord
 * made them, count words) against the text: each word must form an unbroken
 * run, found in order in the text after the previous word's match (a word
 * found scattered is looked for again after its last hit). All words found:
 * POI_MATCH_CONTIGUOUS - L when each word's run follows the previous one's
 * directly or after one separator unit (space, '(' or ')'),
 * POI_MATCH_SCATTERED - L otherwise; else 0. *mask gets the runs' positions,
 * *last the end of the last word's run, *matched the matched units (plus one
 * per separator the text holds after a word that is not the last). */
int32_t poi_parser_KeywordMatchWord(const GCHAR *text, int32_t L, const GCHAR *words, const uint8_t *ends,
                                    int32_t count, uint64_t *mask, int32_t *last, int32_t *matched);

GEXTERN_C_END

#endif
