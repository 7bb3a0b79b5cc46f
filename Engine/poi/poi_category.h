/*
 * The POI category lists of the category picker: the children of one node of
 * the category tree, addressed by a key (poi_category_layout.h). Read from
 * the category file GPOIType.dat in the resource directory when it is there,
 * else from the POI kernel's category table (MEK_POI_GetCategoryList).
 *
 * A middle-layer service, called through the middle facade on the caller's
 * thread. The list it returns stays owned by the module until it is asked
 * again or released; a list already built for the same key and language is
 * returned without reading again.
 */
#ifndef NAVI_ENGINE_POI_CATEGORY_H
#define NAVI_ENGINE_POI_CATEGORY_H

#include "Engine/poi/poi_services.h"

GEXTERN_C_BEGIN

/* One category of the POI kernel's table (MEK_POI_GetCategoryList). */
typedef struct tagVMCATEGORY {
    int32_t lCategoryCode;
    int32_t lNumberOfSubCategory;
    struct tagVMCATEGORY *pSubCategory;
    GCHAR szName[48];
} tagVMCATEGORY;

/* Opens GPOIType.dat in dir (null: the configured resource directory) for
 * the lists that follow, closing any file open before; the cached list is
 * released. 0 when the file is open, 3 when it is missing (lists then come
 * from the kernel). Without a call the configured directory is tried once,
 * on the first list asked for. */
int32_t POI_OpenCategoryFile(const GCHAR *dir);
/* Closes the category file and releases the cached list. */
void POI_CloseCategoryFile(void);

/* The category list of key in the engine's language (G_SYS_LANGUAGE):
 * 0; 1 a negative key, a null output or a key that selects no node (the
 * list is then empty); 2 out of memory; 3 the kernel has no such list. */
int32_t POI_GetPOICategoryList(int32_t key, tagGPOICATEGORYLIST **list);
int32_t POI_GetPOICategoryListByFile(int32_t key, tagGPOICATEGORYLIST **list);
int32_t POI_GetPOICategoryListByVAE(int32_t key, tagGPOICATEGORYLIST **list);
/* Releases the cached list; the next call builds it again. */
void POI_ReleaseCategoryList(void);

GEXTERN_C_END

#endif
