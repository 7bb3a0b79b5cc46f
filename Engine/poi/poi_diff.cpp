/*
 * The incremental POI data's filter and search (see poi_diff.h): without an
 * incremental data file the base results stand as they are.
 */
#include "Engine/poi/poi_diff.h"

void poi_diff_FilterPoi([[maybe_unused]] const tagVMSEARCHCONDITION *condition) {}

int32_t poi_diff_SearchPoi([[maybe_unused]] const tagVMSEARCHCONDITION *condition) { return 0; }
