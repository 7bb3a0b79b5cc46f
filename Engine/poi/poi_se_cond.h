/*
 * The POI search kernel's keyword condition check: before every search (and
 * before the admin-area search and its next-character set) the condition
 * passes through poi_se_CheckCondition, which turns its category filter into
 * the class and map-entry flags, normalises the keyword (width, case,
 * spaces, script) and classes it as characters or pinyin letters (the
 * sub-kind bits 0x10000 / 0x20000), and for name searches analyses it: an
 * admin-area name in the keyword narrows the search area or asks for a
 * second pass, a synonym is replaced by its standard form or turns the
 * search into a search by category, and the railway-station words select
 * the station category.
 *
 * The analysis is written to the input parameters record (poi_se_state.h);
 * admin names come from the data library's admin tree and synonyms from its
 * user dictionary (dbl_poil_*). Single-threaded (the POI worker).
 */
#ifndef NAVI_ENGINE_POI_SE_COND_H
#define NAVI_ENGINE_POI_SE_COND_H

#include "Engine/frame/api/gtypes.h"
#include "Engine/poi/poi_se_state.h"

GEXTERN_C_BEGIN

/* Kind of a search turned into a search by category of the keyword. */
#define POI_KIND_KEYWORD_CATEGORY 256

/* Categories the analysis knows: the station words' recognised and
 * preferred categories, a second category with the station's synonym rules,
 * and a preferred category a named area turns back into a name search. */
#define POI_CATEGORY_RAILWAY 140200
#define POI_CATEGORY_STATION 150200
#define POI_CATEGORY_STOP 150100
#define POI_CATEGORY_AREA_BOUND 141201

/* Levels of a found admin-area name. */
#define POI_AREA_NONE 0
#define POI_AREA_PROVINCE 1
#define POI_AREA_CITY 2
#define POI_AREA_COUNTY 3

/* Checks and prepares a condition. keyword (capacity units) receives the
 * normalised keyword and the condition's keyword pointer designates it on
 * return (or is NULL when the keyword was dropped for a search by
 * category); second (when not NULL, secondCapacity units) receives the
 * keyword without its area name when a second pass is asked for. May change
 * the condition's kind, sub-kind, admin code and categories. 1 when the
 * search may run; 0 when it must not (a category code without a map entry, a
 * keyword of 64 units or more after English or pinyin normalisation, a null
 * or unusable argument, the kernel not started). */
int32_t poi_se_CheckCondition(tagVMSEARCHCONDITION *condition, GCHAR *keyword, int32_t capacity, GCHAR *second,
                              int32_t secondCapacity);

/* Splits a keyword into its admin-area text and the rest (each at most
 * POI_KEYWORD_UNITS - 1 units, terminated); *code the found area's code,
 * *several 1 when the keyword has two or more tokens. The deepest level
 * found (POI_AREA_*). */
int32_t poi_se_CheckAdareaName(const GCHAR *keyword, GCHAR *areaText, GCHAR *rest, int32_t *code, int32_t *several);

/* Finds admin-area names at the start of a token (n units): *restPos the
 * position after the matched names, *code the deepest area's code. The level
 * (a municipality's province counts as its city). */
int32_t poi_se_MatchAdareaName(const GCHAR *token, int32_t n, int32_t *restPos, int32_t *code);

/* Finds the longest synonym of the user dictionary inside the keyword (n
 * units): *start, *end (exclusive) its position; the group and the entry's
 * index go to the input parameters. 1 when one was found, else 0. */
int32_t poi_se_CheckSynonym(const GCHAR *keyword, int32_t n, int32_t *start, int32_t *end);

GEXTERN_C_END

#endif
