/*
 * Data description, completeness check and versions.
 *
 * dbinfo.dat exists at every level of the map database (types 4, 6 and 34):
 * a 260-byte description block at offset 112 (texts A to D, the data version
 * text, a signed byte) and at 388 the list of file types that must be present.
 */
#ifndef NAVI_ENGINE_DBINFO_H
#define NAVI_ENGINE_DBINFO_H

#include "Engine/data/dbl_types.h"

GEXTERN_C_BEGIN

#define DB_DESC_OFFSET 112
#define DB_DESC_SIZE 260
#define DB_CHECKLIST_OFFSET 388

int32_t dblpub_GetDescription(const GCHAR *path, tagDBDESCRIPTION *description);
int32_t dblpub_GetDescriptionByAdCode(const tagGADMINCODE *adcode, tagDBDESCRIPTION *description, const GCHAR *root);
int32_t dblpub_GetdbinfoFileName(tagDBFILEOBJECT *object, GCHAR *path);
int32_t dblpub_CheckData(const tagGADMINCODE *adcode);
int32_t dblpub_GetVersionData(tagDBVERSION *version, const GCHAR *text);
/* The data encode number: the offset bias of file type 0 (5). */
int32_t dbl_GetDataEncode(void);
int32_t dbl_GetNaviEngineVer(void *version);
int32_t dbl_CheckEngineData(const void *versionA, const void *versionB);
int32_t dbl_CheckDataData(const void *versionA, const void *versionB);

GEXTERN_C_END

#endif
