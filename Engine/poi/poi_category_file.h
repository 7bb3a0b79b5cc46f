/*
 * The category file's reader: builds the category list of one key of the
 * category tree in GPOIType.dat (layout: poi_category_layout.h).
 *
 * The POI middle module opens the file once from the resource directory and
 * asks it for lists as the user walks the category picker; it keeps the list
 * until it asks again and releases it with poicat_ReleaseList. The reader goes
 * through the engine's file layer only, and checks every count, offset and
 * name against the file's length before it uses it: a damaged file gives a
 * failure and an empty list, never a read past the end.
 */
#ifndef NAVI_ENGINE_POI_CATEGORY_FILE_H
#define NAVI_ENGINE_POI_CATEGORY_FILE_H

#include "Engine/frame/base/gfile.h"
#include "Engine/poi/poi_services.h"

GEXTERN_C_BEGIN

/* Results of poicat_BuildList. */
#define POICAT_OK 0
#define POICAT_FAILED 1     /* bad argument, no such node, or a damaged file */
#define POICAT_NO_MEMORY 2

/* Opens GPOIType.dat in the resource directory dir (a 16-bit path, with or
 * without the trailing '/') for reading; NULL when it is missing or the path
 * is too long. The caller closes it with Gfclose. */
GFILE *poicat_OpenFile(const GCHAR *dir);

/* Builds the category list of key from the open category file. language
 * picks the names: 0 simplified Chinese, 1 English, 2 traditional Chinese
 * (each converted from GBK to 16-bit, at most 47 units). Node i (0-based) of
 * the list gets the codes of its record and lSubCategoryKey =
 * key + ((i + 1) << (24 - 8 * level)), level being the level of the node
 * the key selects (0 for the root).
 *
 * list is emptied first (its previous contents must have been released). On
 * success (POICAT_OK) it holds one allocation that poicat_ReleaseList frees.
 * On POICAT_FAILED or POICAT_NO_MEMORY it stays empty; when reason is not
 * NULL it is set to a static text saying why (else to ""). */
int32_t poicat_BuildList(GFILE *file, int32_t key, int32_t language, tagGPOICATEGORYLIST *list,
                         const char **reason);

/* Frees what poicat_BuildList allocated and empties the list; an empty or
 * NULL list is ignored. */
void poicat_ReleaseList(tagGPOICATEGORYLIST *list);

GEXTERN_C_END

#endif
