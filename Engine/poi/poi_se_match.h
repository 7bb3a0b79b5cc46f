/*
 * The POI kernel's keyword match for display: the match value and highlight
 * mask of a keyword in one text, in the kernel's current language. The
 * middle module scores favourites and online results with it (through the
 * kernel facade, MEK_POI_KeywordMatch -> poi_KeywordMatch); the searches
 * score with the matchers of poi_parser.h directly.
 */
#ifndef NAVI_ENGINE_POI_SE_MATCH_H
#define NAVI_ENGINE_POI_SE_MATCH_H

#include "Engine/frame/api/gtypes.h"
#include "Engine/poi/poi_se_state.h" /* the language: poi_se_GetParam (4) */

GEXTERN_C_BEGIN

/* Match value of keyword (keywordLength units) in text (textLength units),
 * each cut to 63 units, larger is better, 0 no match; *mask (when not NULL)
 * gets the 64-bit highlight mask of the matched text positions (0 when the
 * keyword does not match). Chinese
 * languages: the keyword is normalised (poi_parser_CheckKeWord); a pinyin
 * keyword and the text are compared in capitals. English: the text in lower
 * case against the keyword's words (cut at space, '(' and ')'), lower case. */
int32_t poi_se_KeywordMatch(const GCHAR *text, int32_t textLength, const GCHAR *keyword, int32_t keywordLength,
                            uint64_t *mask);

/* The kernel's exported entry of the same match (poi_se_KeywordMatch). */
int32_t poi_KeywordMatch(const GCHAR *text, int32_t textLength, const GCHAR *keyword, int32_t keywordLength,
                         uint64_t *mask);

GEXTERN_C_END

#endif
