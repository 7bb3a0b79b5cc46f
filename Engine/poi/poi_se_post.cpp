/*
 * The post-processing of the POI kernel's searches (see poi_se_search.h).
 * Being built: for now only the result finishing.
 */
#include "Engine/poi/poi_se_search.h"
#include "Engine/poi/poi_se_state.h"
#include "Engine/poi/poi_util.h"

void poi_se_SearchPoiSubsequent([[maybe_unused]] const tagVMSEARCHCONDITION *condition)
{
    if (g_pstPoiOutParams == nullptr) return;
    poi_utility_SearchResultProcess(g_pstPoiOutParams->pstResults, g_pstPoiOutParams->lResultCount);
}
