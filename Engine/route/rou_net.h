/*
 * The online route request record from the journey's data: the middle
 * layer's share of an online plan (types 4 and 5 of the route worker). It
 * turns each journey row (the row's public POI record's category, the kernel
 * POI record of its bound road, the bound road's plan style, the town name)
 * and the planning request's options into the request record that the
 * online route planner (Engine/frame/net/vmnet_nm.h) sends, and reads the
 * engine and data versions into it.
 *
 * The rows come in a small record of their own, so that the journey's owner
 * (ROU_NetCalParam) hands over whatever holds them.
 */
#ifndef NAVI_ENGINE_ROU_NET_H
#define NAVI_ENGINE_ROU_NET_H

#include "Engine/frame/api/gtypes.h"
#include "Engine/frame/net/vmnet_nm.h"
#include "Engine/poi/poi_services.h"
#include "Engine/route/rou_plan.h"

GEXTERN_C_BEGIN

/* One journey row as the online request reads it. */
typedef struct tagROUNETROW {
    int32_t lCategoryID;     /* category id of the row's public POI record */
    const tagVMPOI *pstPoi;  /* kernel POI record of the row's bound road; null: the row is empty */
    int32_t lPlanStyle;      /* word 5 of the row's bound-road record */
    const GCHAR *pszTown;    /* town name (at most 31 units are taken), or null */
} tagROUNETROW;

/* Fills the seven points and the options (variant mask, traffic byte,
 * traffic-rule mask of option) of out; an empty row gives a point of zeros.
 * Versions, language and the multi-route flag are left as they are. 0, or 1
 * for a null argument. */
int32_t rou_NetFillRequest(const tagROUNETROW rows[VMNET_NM_POINTS], const tagVMROUTEOPTION *option,
                           tagNMROUREQUEST *out);

/* Reads the engine version (version query kind 0) and the data version (kind
 * 1) texts into out; a query that fails leaves its text empty. 0, or 1 for a
 * null out. */
int32_t rou_NetFillVersions(tagNMROUREQUEST *out);

GEXTERN_C_END

#endif
