/*
 * POI-to-road association file.
 *
 * File type 70, one per city: mesh by mesh, packs of POI entries with the
 * road links through which each POI is reached. The route library reaches
 * the reader through roul_*Links*.
 *
 * Safe forms: a mesh may hold at most 259 packs, a pack must lie
 * inside its mesh block, entries and link lists inside their pack, and the
 * largest counts of the header bound the buffers; anything else is "no data".
 */
#ifndef NAVI_ENGINE_ASSOCIATEROAD_H
#define NAVI_ENGINE_ASSOCIATEROAD_H

#include "Engine/data/dbl_types.h"

GEXTERN_C_BEGIN

#define DB_ASSOC_OUTPUT 255
#define DB_ASSOC_BUFFER 40960
#define DB_ASSOC_MAX_PACKS 259
/* Largest output array and read buffer a file may ask for. */
#define DB_ASSOC_MAX_LINKS 65536
#define DB_ASSOC_MAX_BUFFER (4 * 1024 * 1024)

/* The POI key of a request. */
typedef struct tagDBASSOCPOI {
    uint32_t unKeyWord;   /* first key word; its low byte becomes level 4 */
    uint32_t unMeshID;    /* area mesh id */
    uint32_t unPoiID;
} tagDBASSOCPOI;

typedef struct tagDBASSOCHANDLE tagDBASSOCHANDLE;

tagDBASSOCHANDLE *associateroad_CreateAssociationID(void);
int32_t associateroad_ReleaseAssociationID(tagDBASSOCHANDLE *handle);
/* The number of links of a POI; *links points at the handle's output array
 * of tagGVAEOBJECTID records. */
int32_t associateroad_GetLinksByPOI(tagDBASSOCHANDLE *handle, const tagDBASSOCPOI *poi, tagGVAEOBJECTID **links);
int32_t associateroad_IsCloseFile(tagDBASSOCHANDLE *handle, const tagGADMINCODE *adcode);
/* Pack entry lists read by the handle so far (tests). */
int32_t associateroad_GetPackReads(const tagDBASSOCHANDLE *handle);

GEXTERN_C_END

#endif
