/*
 * dbconfig.dat and the region configuration files.
 *
 * dbconfig.dat declares the directories and the numbered file types of the
 * map database (every path of a file is built from it), a table of sound
 * ids and a table of language-dependent values. Each region has a region
 * configuration file (type 7) read on first use. The installed data and the
 * online data each have their own instance (dbglobal.h); the online one keeps
 * the directory name of file type 34.
 *
 * Safe forms: counts and the name length are bounded, every table
 * must lie inside the file, else the file is refused.
 */
#ifndef NAVI_ENGINE_DBCONFIG_H
#define NAVI_ENGINE_DBCONFIG_H

#include "Engine/data/dbl_types.h"

GEXTERN_C_BEGIN

#define DB_CONFIG_NAME_UNITS 128
#define DB_CONFIG_MAX_TYPES 1024
#define DB_CONFIG_MAX_DIRS 1024

/* One file type. */
typedef struct tagDBFILETYPEINFO {
    uint8_t ucTwoBit;
    uint8_t ucDirType;
    GCHAR szFileName[DB_CONFIG_NAME_UNITS];
    const GCHAR *pszDirName; /* shared by the types of one directory; "" when none */
} tagDBFILETYPEINFO;

int32_t dbConfig_Init(const GCHAR *path, int32_t regionCount);
int32_t dbConfig_Uninit(void);
int32_t dbConfig_FreeMapconfig(int32_t index);
const tagDBFILETYPEINFO *dbConfig_GetFileInfo(uint32_t type);
int32_t dbConfig_GetFileTotal(void);
uint32_t dbConfig_GetFileDirType(uint32_t type);
uint32_t dbConfig_GetSoundID(int32_t index);
uint32_t dbConfig_GetLanguageFileType(int32_t row, int32_t column);
/* 1 when the region configuration of a region index is (or could be) read. */
int32_t dbConfig_RegionType(int32_t index);
uint32_t dbConfig_GetPoiType(int32_t index, int32_t i, uint32_t *value);
uint32_t dbConfig_GetRoadWidth(int32_t index, int32_t i);
int32_t dbConfig_GetLanguageList(int32_t index, const uint32_t **list);
uint32_t dbConfig_GetPoiGatePicSize(int32_t index);
uint32_t dbConfig_Get3DObjID(int32_t index, int32_t landmark);

GEXTERN_C_END

#endif
