/*
 * The name searches of areas that carry a key index: posting lists of the
 * typed keys (Chinese characters, pinyin initials, English words) read from
 * the area's index files and combined, the surviving POIs ranked and their
 * records fetched; and the next-character, next-letter and next-word
 * predictions that read the same index.
 *
 * Single-threaded on the POI worker, like every kernel search.
 */
#ifndef NAVI_ENGINE_POI_SE_IDX_H
#define NAVI_ENGINE_POI_SE_IDX_H

#include "Engine/frame/api/gtypes.h"
#include "Engine/frame/kernel/mek_types.h"
#include "Engine/poi/poi_services.h"

GEXTERN_C_BEGIN

/* Index searches of one area (the condition's code). */
int32_t poi_se_idx_SearchChnKeyword(const tagVMSEARCHCONDITION *condition, MEK_POIRESULTCB callback);
int32_t poi_se_idx_SearchChnFstPyin(const tagVMSEARCHCONDITION *condition, MEK_POIRESULTCB callback);
int32_t poi_se_idx_SearchPoiEngName(const tagVMSEARCHCONDITION *condition, MEK_POIRESULTCB callback);
int32_t poi_se_idx_SearchPoiEngName_Old(const tagVMSEARCHCONDITION *condition, MEK_POIRESULTCB callback);

/* Index predictions: (condition, out count, out set) -> total. The set is
 * the kernel's next-character table (Chinese characters, letters) or its
 * word table (English words). */
int32_t poi_se_idx_GetChnNextCharSet(const tagVMSEARCHCONDITION *condition, int32_t *count, void **set);
int32_t poi_se_idx_GetChnNextLetterSet(const tagVMSEARCHCONDITION *condition, int32_t *count, void **set);
int32_t poi_se_idx_GetEngNextCharSet(const tagVMSEARCHCONDITION *condition, int32_t *count, void **set);

/* 1 when the last index search or prediction met an index read that failed
 * where the index promised data (a key's entry or posting list outside the
 * file): its answer is not to be trusted and nothing was reported. */
int32_t poi_se_idx_IndexFailed(void);

/* The area-prefix re-match of a Chinese result: when the keyword named an
 * area (the keyword state's area-prefix flag), the name is matched against
 * the area text followed by the keyword (full, fullLength units); a
 * contiguous match (above 10,000) adds 10,000 to *value and replaces *mask.
 * Otherwise nothing changes. */
void poi_se_ChnUpdateFtsMatchInfo(const GCHAR *name, int32_t length, const GCHAR *full, int32_t fullLength,
                                  int32_t *value, uint64_t *mask);

/* ---- Posting-list primitives (in place on the caller's arrays) ----
 *
 * Posting entries, 32 bits (layout: poil_index_layout.h): Chinese character
 * keys POI bits 0-23, gap flag bit 24, position bits 25-31; first-letter keys
 * POI bits 0-20, letter bits 21-25, position bits 26-31; English words POI
 * bits 0-21, exact-first-word mark bit 22, matched mark bit 23, position in
 * the high byte (its lowest bit ignored). Lists and runs are sorted by POI
 * and, within a POI, by position. */

/* Ordered combination: each run entry that follows an entry of list (same
 * POI, greater position) is written to the next output slot of list, with
 * the gap flag set when the list entry had none and the positions are not
 * adjacent, else with the list entry's gap flag; a run entry is written once
 * per list entry it follows. Each run entry is left as it was when written at
 * least once, else overwritten with 0. Returns the combined count. */
int32_t poi_se_idx_GetIndexKeyAnd(uint32_t *list, int32_t n, uint32_t *run, int32_t m);
/* Adjacent combination: keeps (in list, in order) the run entries whose POI
 * is in list with position = that entry's position + step. Returns the count. */
int32_t poi_se_idx_GetIndexPyinAnd(uint32_t *list, int32_t n, const uint32_t *run, int32_t m, int32_t step);
/* Word combination for the next-word prediction: marks (bit 23) each list
 * entry (groups: ngroups consecutive runs of the list, each sorted by POI)
 * that has a later occurrence in the run, and sets the prediction mark of
 * each run entry so used (the marks cleared first). Returns ngroups. */
int32_t poi_se_idx_GetIndexKeyAnd2(uint32_t *list, const int32_t *groups, int32_t ngroups, const uint32_t *run,
                                   int32_t m);
/* Word combination of the English search: as above, and the exact mark
 * (bit 22) of a marked entry is kept only when exact is 1 and the run
 * entry's position - 1 - the entry's position equals gap. Returns ngroups. */
int32_t poi_se_idx_GetIndexKeyAnd3(uint32_t *list, const int32_t *groups, int32_t ngroups, const uint32_t *run,
                                   int32_t m, int32_t exact, int32_t gap);
/* Keeps the entries with bit 23 (clearing it), rewrites the group counts and
 * drops empty groups. Returns the new group count (at most 512). */
int32_t poi_se_idx_PoiIndexFilter(uint32_t *list, int32_t *groups, int32_t ngroups);
/* Ranking of combined Chinese entries into the candidate table (contiguous
 * 20,000 - position, gapped 10,000 - position; 1,024 entries, halved to the
 * best 512 when full). Returns at most 512. */
int32_t poi_se_idx_GetIdxByKeyMatch(const uint32_t *list, int32_t n);
/* Ranking of combined first-letter entries of a keyword of m letters whose
 * last unit advanced step letters: 19,999 - m for names of m characters, else
 * 9,999 - length; with 1,024 entries or more, names longer than 2m are
 * skipped. Returns at most 512 (sorted by value when more were ranked). */
int32_t poi_se_idx_GetIdxByFstPyMatch2(int32_t m, int32_t step, const uint32_t *list, const int32_t *lengths,
                                       int32_t n);
/* The same without name lengths: 19,999 - position. */
int32_t poi_se_idx_GetIdxByFstPyMatch(int32_t m, int32_t step, const uint32_t *list, int32_t n);
/* County filter (county >= 1: keep the entries whose text-flag word's county
 * bits equal it; compact 1 removes the others, else overwrites them with 0)
 * and class filter (class >= 0: keep the entries that lie in that class's
 * sub-range of their mesh, meshes: nmesh mesh-table records). Returns the
 * count kept (compact) or n. */
int32_t poi_se_idx_FilterIndexKey(uint32_t *list, int32_t n, const uint16_t *flags, int32_t nflags,
                                  const void *meshes, int32_t nmesh, int32_t cls, int32_t county, int32_t compact);

GEXTERN_C_END

#endif
