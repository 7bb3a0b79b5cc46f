/*
 * The incremental POI data's part in the kernel's searches: the filter that
 * takes out of a result buffer the POIs the incremental data deletes or
 * replaces, and the search that adds its own matching POIs. Both work on the
 * result buffer of the output parameters record (poi_se_state.h) and on the
 * candidate table as the post-processing sorted it.
 *
 * No incremental data file is read yet: with none loaded there is nothing to
 * filter and nothing to add, which is what these answer.
 */
#ifndef NAVI_ENGINE_POI_DIFF_H
#define NAVI_ENGINE_POI_DIFF_H

#include "Engine/frame/api/gtypes.h"
#include "Engine/poi/poi_services.h"

GEXTERN_C_BEGIN

/* Removes the results the incremental data deletes or replaces. */
void poi_diff_FilterPoi(const tagVMSEARCHCONDITION *condition);

/* Adds the incremental data's matches: the number found. */
int32_t poi_diff_SearchPoi(const tagVMSEARCHCONDITION *condition);

GEXTERN_C_END

#endif
