/*
 * Bidirectional hierarchical search: the cheapest path of one leg under one
 * planning rule.
 *
 * Two Dijkstra fronts run at once over level 0, forward from the start link
 * and backward from the end links, alternating after every popped element.
 * When neither front has met the other after enough work, both climb through
 * the up links of the links they expanded and go on over the coarser level,
 * up to level 2. The fronts meet on a link both have settled in the same
 * travel sense; the search keeps up to 20 meets and returns the cheapest.
 * The path found is assembled in travel order and every upper-level link is
 * replaced by its level-0 links; loops and turn-back spurs that runs of upper
 * links leave where they were entered or left in the middle are cut, so a
 * route lists each level-0 link once per travel sense.
 *
 * A leg that climbed but found no meet on the top level is searched again
 * on level 0 alone, so a leg fails only when level 0 does not connect it.
 *
 * A turn that the route data reports as restricted (roul_CheckLimit 1) is
 * never taken; a turn restricted only at the departure time (any other
 * non-zero answer) is taken with its penalty near the start and refused
 * beyond 5 km once 500 links were expanded on that side.
 *
 * Every step is priced through the handle's cost-function slot (rou_GetCostB)
 * with a filled cost context; costs saturate (rou_CostAdd). The graph is read
 * only through the route data handle (roul.h). Memory comes from the
 * handle's pools and arena; a refused growth ends the search with
 * ROU_RES_NO_PATH.
 *
 * Called by the plan driver (rou_plan.h) once per leg; one search at a time
 * per handle.
 */
#ifndef NAVI_ENGINE_ROU_SEARCH_H
#define NAVI_ENGINE_ROU_SEARCH_H

#include "Engine/frame/api/gtypes.h"
#include "Engine/route/rou_handle.h"

GEXTERN_C_BEGIN

/* Searches one leg for each of 'variants' rule variants (rules[v], start
 * candidates starts[v]) to the end candidates 'end'. Fills results[v]
 * (path in travel order, count, flags, traffic use, cost, distance) and
 * returns 'variants', or 0 when the leg failed: the handle's nResult then
 * holds ROU_RES_ABORTED, ROU_RES_TOO_CLOSE, ROU_RES_NO_PATH or 0 (no path,
 * no reason). A start or end candidate whose side its link's passage does
 * not allow is skipped; the leg fails only when none is usable. */
int32_t rou_DJStart(tagVMROUHANDLE *handle, const tagVMLEGPOINT *starts, const tagVMLEGPOINT *end, int32_t variants,
                    tagVMLEGRESULT *results, const int32_t *rules);

/* The multi-route search: one rule, up to 'slots' (at most ROU_ROUTE_SLOTS)
 * distinct routes built from the meets, cheapest first. Returns the number
 * of routes, 0 when the leg failed (nResult as for rou_DJStart). */
int32_t rou_SpecDJStart(tagVMROUHANDLE *handle, const tagVMLEGPOINT *start, const tagVMLEGPOINT *end, int32_t slots,
                        tagVMLEGRESULT *results, int32_t rule);

/* Links of a journey point at its least distance are its nearest: legs are
 * searched from them first (the binding gives links that meet the nearest
 * one where the point projects its distance). */
#define ROU_BIND_TIE 0

/* Frees what the search keeps beside the handle's pools (the labels of the
 * links reached); the handle's release calls it. */
void rou_FreeSearchLabels(tagVMROUHANDLE *handle);

/* 1 when cands[i] is one of the point's nearest links (ROU_BIND_TIE), else 0. */
int32_t rou_IsNearestCandidate(const tagVMCANDLINK *cands, int32_t count, int32_t i);

/* Decodes a link's arc into *arc (and the raw ends into *info); 1, or 0
 * when the link has no arc record. Shared with the driver. */
int32_t rou_ReadArc(tagVMROUHANDLE *handle, const tagGVAEOBJECTID *link, tagVMARCINFO *info, tagROULARC *arc);

/* 1 when the passage byte allows travel in sense (0 along, 1 against). */
int32_t rou_PassageAllows(const tagROULARC *arc, uint32_t sense);

GEXTERN_C_END

#endif
