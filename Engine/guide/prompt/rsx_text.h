/*
 * Prompt text assembly: a bounded prompt text, the one-pass expansion of a
 * configured phrase's placeholders, the distance, kilometre, next service
 * area, place and side wordings, the U-turn wording and the markup strip of
 * map texts.
 *
 * Texts are zero-terminated UTF-16 (GCHAR). A prompt text holds at most
 * RSX_TEXT_UNITS - 1 units. Results: 0 done, GUIDE_FAIL not, unless said.
 */
#ifndef NAVI_ENGINE_RSX_TEXT_H
#define NAVI_ENGINE_RSX_TEXT_H

#include "Engine/frame/api/gtypes.h"
#include "Engine/guide/kernel/guide_types.h"

GEXTERN_C_BEGIN

#define RSX_TEXT_UNITS GUIDE_PENDING_UNITS      /* 200 units, terminator included */
typedef struct tagRSXTEXT { GCHAR szText[RSX_TEXT_UNITS]; int32_t nLength; } tagRSXTEXT;
/* Placeholders, in the order they are looked for. */
enum { RSX_PH_DISTANCE, RSX_PH_ACTION, RSX_PH_NAME, RSX_PH_POINT, RSX_PH_SIGN_S, RSX_PH_SIGN_R, RSX_PH_SIGN_F,
       RSX_PH_LANE, RSX_PH_NEARBY, RSX_PH_DIR, RSX_PH_DIS, RSX_PH_NSA, RSX_PH_COUNT };
/* "\D" "\A" "\S" "\P" "$S" "$R" "$F" "[lc]" "[nearby]" "[dir]" "[dis]" "NSA" */
#define RSX_FILL_KEEP 0     /* leave the placeholder as it is (not this composer's) */
#define RSX_FILL_REMOVE 1   /* remove it */
#define RSX_FILL_TEXT 2     /* authored text (configuration words, kernel words, wordings): inserted whole */
#define RSX_FILL_MAPTEXT 3  /* text from map or journey data: markup stripped, cut first when too long */
typedef struct tagRSXFILL { const GCHAR *apszText[RSX_PH_COUNT]; uint8_t aucMode[RSX_PH_COUNT]; } tagRSXFILL;
/* One pass over phrase: the FIRST occurrence of each placeholder is replaced as fill says; inserted texts are never
 * searched again; later occurrences stay. Result at most 199 units: map texts are cut at a character boundary (no
 * split surrogate pair), last insert first. 0 composed, GUIDE_FAIL for a null/empty phrase or when the authored part
 * alone does not fit.
 * "Last insert first": the map text latest in the composed text gives way first, down to nothing, before an earlier
 * one is cut. A null fill keeps every placeholder; a null text in a TEXT or MAPTEXT slot inserts nothing. On
 * GUIDE_FAIL out holds the empty text. */
int32_t RouteSouEx_ExpandPhrase(const GCHAR *phrase, const tagRSXFILL *fill, tagRSXTEXT *out);
/* Appends s (whole 1: only when all of it fits, else nothing and GUIDE_FAIL: the follow-on rule).
 * whole 0: as much of s as fits, cut at a character boundary; 0 when all of it was appended, GUIDE_FAIL when it was
 * cut. A null or empty s appends nothing (0); a null t is GUIDE_FAIL. */
int32_t RouteSouEx_AppendText(tagRSXTEXT *t, const GCHAR *s, int32_t whole);
/* 1 when s begins with a separator mark of its own (",", "，", ":", "：", ";", "；", "、", ".", "。"), else 0 (null or
 * empty s included). A text that joins another with a separator leaves the separator out for such an s, so that the
 * two never come doubled: a follow-on phrase of the configuration carries its own (",then ..." / "，随后..."). */
int32_t RouteSouEx_LeadsWithSeparator(const GCHAR *s);
/* Position of the first occurrence of placeholder ph in s, -1 none. */
int32_t RouteSouEx_FindPlaceholder(const GCHAR *s, int32_t ph);
/* Wordings into out (units incl. terminator); the length, 0 = no text (D <= 0). km and m are the kernel words.
 * A wording that does not fit into units is not written at all (out empty, 0): never a cut number. */
int32_t RouteSouEx_DistanceText(int32_t metres, const GCHAR *km, const GCHAR *m, GCHAR *out, int32_t units);
int32_t RouteSouEx_KilometreText(int32_t metres, const GCHAR *km, GCHAR *out, int32_t units);      /* follow prompt */
int32_t RouteSouEx_ServiceAreaDistanceText(int32_t metres, const GCHAR *km, const GCHAR *m, GCHAR *out, int32_t units);
int32_t RouteSouEx_PlaceText(int32_t metres, int32_t language, const GCHAR *km, const GCHAR *m, GCHAR *out,
                             int32_t units);
/* Side text of the angle (degrees, taken modulo 360; not finite: no text); language 1 straight ahead is no text. */
int32_t RouteSouEx_SideText(double angle, int32_t language, GCHAR *out, int32_t units);
/* U-turn wording in place: sideBit 0 drops " on the left" / "左" of the U-turn words, 1 " on the right" / "右". */
void RouteSouEx_UTurnWording(GCHAR *text, int32_t sideBit);
/* A composed prompt as it is spoken: no blank at either end, none doubled,
 * none before a punctuation mark, and one after an ASCII comma, colon or
 * semicolon that a Latin letter or digit follows (a placeholder left empty
 * leaves such gaps; pieces joined by a comma need the blank in English). */
void RouteSouEx_TidySpoken(GCHAR *text);
/* Copy of in without "[", "]", "［", "］"; the length. Cut at a character boundary when out is too small.
 * The speech module's plain text of outside texts (GTTS_PlainText), which every outside text takes. */
int32_t RouteSouEx_StripMarkup(const GCHAR *in, GCHAR *out, int32_t units);

GEXTERN_C_END

#endif
