/*
 * What the engine frame uses of map data access beyond the kernel facade's
 * generated declarations.
 */
#ifndef NAVI_ENGINE_DBL_SERVICES_H
#define NAVI_ENGINE_DBL_SERVICES_H

#include "Engine/frame/api/gtypes.h"

GEXTERN_C_BEGIN

/* Administrative codes of a point (MEK_DAT_GetAdmincode): the level asked
 * for (4 district, 3 and below city, province, country), and on success the
 * count and the codes (owned by the data layer). */
#define GDB_ADCODE_LEVEL_DISTRICT 4
typedef struct tagDBADCODEREQUEST {
    int32_t lLevel;
    int32_t nCount;
    const tagGADMINCODE *pstCodes;
} tagDBADCODEREQUEST;

/* A road's attributes as the data layer reads them (MEK_DAT_GetRoadAttr). */
#define GDB_MAX_LANES 16
typedef struct tagDBROADATTR {
    tagGVAEOBJECTID stRoadID;
    uint32_t aunIDWords[2];      /* the id's first two words again */
    int32_t lRoadWord;           /* the property record's last word */
    int32_t lProperty;
    int32_t lFiveTimes;
    int32_t lLineKind;
    int32_t lWidthClass;
    tagGPOINT stFirst;           /* first and last shape point */
    tagGPOINT stLast;
    GCHAR szName[GMAX_NAME];     /* at most 63 units */
    uint16_t ausLanes[GDB_MAX_LANES];
} tagDBROADATTR;

/* The pixel size of the current picture set of a kind (0 or 1): width in the
 * low 16 bits, height in the high 16 bits; 0, or an error code. */
int32_t dbl_imgl_GetCurrentImagePix(int32_t kind, uint32_t *size);

/* The online map-data loader's receive callback (tasks 80001-80098): the
 * network core passes it every platform callback as it comes, pieces
 * included, without assembling anything. */
void Mesh_DataRecvCallbackFunc(const char *data, int32_t length, int32_t status, uint32_t task);

GEXTERN_C_END

#endif
