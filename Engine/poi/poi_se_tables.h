/*
 * The POI search kernel's admin-area and category tables: its own copies of
 * the POI data's admin-area tree and category tree (built at start, rebuilt
 * when the language or the region flag changes), the category code map that
 * turns the category code stored with each POI record into a position in the
 * category tree, and the admin-code lookups of the searches.
 *
 * The lists live in the output parameters record and the map in the
 * parameters record (poi_se_state.h); the library's trees come through the
 * data layer's forwarders (dbl_poil_GetAdareaList, dbl_poil_GetCategoryList,
 * dbl_poil_GetSearchData for the map pairs). The kernel's API hands the
 * lists to the middle module's pickers (poi_GetAdareaList,
 * poi_GetCategoryList); the map and the flags derived from it are the
 * category filter of every search.
 */
#ifndef NAVI_ENGINE_POI_SE_TABLES_H
#define NAVI_ENGINE_POI_SE_TABLES_H

#include "Engine/frame/api/gtypes.h"
#include "Engine/poi/poi_se_state.h"

GEXTERN_C_BEGIN

/* Modes of the admin-area list: 0 the tree (a whole-country entry after the
 * provinces, a whole-province and a whole-city entry heading each sub-list);
 * 1, 3 and 4 the flat lists (1 answers the provinces, 3 the cities, 4 the
 * counties). */
#define POI_ADLIST_TREE 0
#define POI_ADLIST_PROVINCES 1
#define POI_ADLIST_CITIES 3
#define POI_ADLIST_COUNTIES 4

/* Builds the admin-area list in a mode and stores the mode. POI_SE_OK, or
 * POI_SE_FAILURE when the library's admin tree is empty, the state is
 * missing, or the tree does not fit the list (then lists ready is cleared). */
int32_t poi_se_InitAdareaList(int32_t mode);

/* *list = the sub-list of parent in a mode (see above; the list is rebuilt
 * in the other form first when needed); the number of entries, 0 while the
 * lists are not ready, for an unknown code, or a null list. */
int32_t poi_se_GetAdareaList(int32_t parent, int32_t mode, tagVMADAREA **list);

/* Positions of code in the library's admin tree: province, city under it,
 * county under that city (-1 where the level does not apply). 1 when found,
 * else 0. */
int32_t poi_se_GetAdareaIndex(int32_t code, int32_t *province, int32_t *city, int32_t *county);

/* Province code and city code of an area: a province gives its own code and
 * city 0; a city or county gives its province's and its city's code. 1 when
 * found, else 0 (outputs 0). */
int32_t poi_se_GetAdareaCode(int32_t code, int32_t *provinceCode, int32_t *cityCode);

/* 1 when code is the area itself or one of its ancestors (the area's code at
 * level 4, 3, 1 or 0 as the library reports them), else 0. */
int32_t poi_se_AdcodeCompare(int32_t code, int32_t area);

/* Builds the category list: an "All" entry, the top-level categories, then
 * their second-level blocks, then the third-level blocks. POI_SE_OK, or
 * POI_SE_FAILURE without categories or when they do not fit. */
int32_t poi_se_InitCategoryList(void);

/* *list = the sub-list of a category code (parent <= 0: the top list); the
 * count; a third-level code answers itself (1); 0 when not found or the lists
 * are not ready. */
int32_t poi_se_GetCategoryList(int32_t parent, tagVMCATEGORY **list);

/* Positions of a category code in the library's category tree (-1 where the
 * level does not apply). 1 when found, else 0. */
int32_t poi_se_GetCategoryIndex(int32_t code, int32_t *top, int32_t *second, int32_t *third);

/* Builds the category code map from the library's pairs (stored code,
 * category code) and its category tree. POI_SE_OK; POI_SE_FAILURE without
 * categories or pairs, with a malformed pair block, or with more pairs than
 * the map holds (POI_MAX_CATMAP: the data is refused rather than cut). */
int32_t poi_se_InitOri2PndMap(void);

/* Position of the last map entry with the stored code, or -1; the entry's
 * tree positions (-1 when none) go to the outputs that are not null. */
int32_t poi_se_GetCategoryIndexByOri(int32_t oriCode, int32_t *top, int32_t *second, int32_t *third);

/* Clears the class and map-entry flags and marks them for every code: the
 * last map entry with that stored code, and its top-level class when it has
 * one. 1 when every code has an entry; 0 at the first code without one
 * (marking stops there) or with an empty map. */
int32_t poi_se_CheckSearchCategory(const int32_t *codes, int32_t count);

/* Marks one more code as above without clearing; 1 when it has an entry. */
int32_t poi_se_MarkSearchCategory(int32_t code);

/* The codes a search by a category takes: a top-level code itself and then
 * every third-level code under it; a second-level code its third-level codes
 * (none when it has none); a third-level code itself. At most capacity codes
 * are written; the number written, 0 when not found. */
int32_t poi_se_GetCategoryAllSubCode(int32_t code, int32_t *codes, int32_t capacity);

/* 1 for the province-level municipalities and special regions (110000,
 * 120000, 310000, 500000, 710000, 810000, 820000), else 0. */
int32_t poi_se_IsMunicipality(int32_t code);

GEXTERN_C_END

#ifdef __cplusplus
#include <span>
/* The POI data library's admin tree: its provinces (empty without data),
 * and an area's sub-areas. */
std::span<const tagPOILADAREAOUT> poi_se_LibraryProvinces();
std::span<const tagPOILADAREAOUT> poi_se_LibraryChildren(const tagPOILADAREAOUT &area);
#endif

#endif
