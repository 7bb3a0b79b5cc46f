/*
 * The POI kernel's match-position table: for an unbroken run of n text units
 * starting at position s, the 64-bit highlight mask with bits s .. s + n - 1
 * set (bits past 63 dropped). The keyword matchers (poi_parser.h) and the
 * searches read whole-run masks from it instead of building them.
 *
 * The kernel's start fills it (poi_se_InitMatchPosTable); the matchers read
 * it through poi_se_MatchPosMask, which fills it on first use, so that they
 * work before the kernel starts and in programs without the kernel. Filling
 * happens once per process; the table never changes afterwards, so readers
 * on any thread see the same values.
 */
#ifndef NAVI_ENGINE_POI_MATCHPOS_H
#define NAVI_ENGINE_POI_MATCHPOS_H

#include "Engine/frame/api/gtypes.h"

GEXTERN_C_BEGIN

/* Rows and columns of the table: start positions 0..63, run lengths 0..63. */
#define POI_MATCHPOS_SIZE 64

/* Entry [s][n]: n one-bits starting at bit s, that is ((2 to the power n) - 1)
 * shifted left by s and cut to 64 bits ([s][0] is 0). */
extern uint64_t g_vn64PoiMatchPos[POI_MATCHPOS_SIZE][POI_MATCHPOS_SIZE];

/* Fills g_vn64PoiMatchPos (the first call; later calls change nothing). */
void poi_se_InitMatchPosTable(void);

/* The mask of a run of n units starting at text position s, from the table
 * (filled first when needed). Runs the table cannot name are cut the way
 * the masks are: a start from 64 on gives 0, a run of 64 or more units the
 * bits from s to 63; s < 0 or n <= 0 gives 0. */
uint64_t poi_se_MatchPosMask(int32_t s, int32_t n);

GEXTERN_C_END

#endif
