/*
 * The POI kernel's small services once a POI or an area has been chosen:
 * the gates of a POI, its related POIs and the POIs of its building, the
 * details of an admin area, and the city of a telephone area code. The
 * kernel's API (poi_kernel.h) forwards to them; the middle modules reach
 * them through the kernel facade (MEK_POI_GetGateInfo, ...). The keyword
 * match for display, the fifth of these services, lives with the matcher
 * (poi_se_match.h).
 *
 * They only read kernel and library data and write the caller's output; no
 * search or language switch may run meanwhile. Results: POI_SE_OK (0) or
 * POI_SE_FAILURE (0x0FFFFFFF) unless stated.
 */
#ifndef NAVI_ENGINE_POI_SE_DETAIL_H
#define NAVI_ENGINE_POI_SE_DETAIL_H

#include "Engine/frame/api/gtypes.h"
#include "Engine/poi/poi_detail.h"
#include "Engine/poi/poi_services.h"

GEXTERN_C_BEGIN

/* The gates of a POI (its lPoiIndex in the data of its lAdminCode's area):
 * *gates is cleared, then filled with the first gate POI's object fields,
 * the gate group, the count and the gate records (held by the data library
 * until its next gate read). POI_SE_FAILURE when the kernel is not ready,
 * the POI's area is not in the admin table, or the data has no gates for it. */
int32_t poi_se_GetGateInfo(const tagVMPOI *poi, tagVMPOIGATEINFO *gates);

/* The related POIs of a POI (flag GVMPOI_REL_RELATED, at most 48) followed by
 * the POIs of its building (GVMPOI_REL_SETTLEMENT, at most 48): per record
 * the position (value 1 x, value 2 y, millionths of a degree), the name, and
 * for a building record its first attribute (the floor) as a decimal code
 * text. *relations is cleared first; the records are the kernel's until the
 * next call. Failure as for the gates. */
int32_t poi_se_GetRelationInfo(const tagVMPOI *poi, tagVMPOIRELATIONINFO *relations);

/* The details of an admin area into *info (a tagGADAREAINFOEX, cleared
 * first): the code (a municipality's city code as its province code), the
 * province, city and district names in the kernel's language (a special
 * region's district stands in the city's place), the telephone area code and
 * the centre from the area's values. language is not read: the names come in
 * the language the kernel runs in. POI_SE_FAILURE while the kernel's
 * admin-area table is not built, for an unknown code or a null info. */
int32_t poi_se_GetAdareaExtraInfo(int32_t adcode, int32_t *language, tagGADAREAINFOEX *info);

/* The admin code of the first city (second level of the admin table, in
 * table order) whose telephone area code is telAreaCode; 0 when none, when
 * the code is not positive or the admin-area table is not built. Provinces
 * and districts are not looked at. */
int32_t poi_se_GetAdCodeByTelAreaCode(int32_t telAreaCode);

GEXTERN_C_END

#endif
