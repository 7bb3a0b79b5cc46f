/*
 * 2D mesh decoding.
 *
 * Turns the section bytes of a pack (read by m2dl_file.cpp) into the records
 * of m2dl_types.h, all taken from one zero-filled block per mesh, finishes
 * each pack (map coordinates, labels, names, POI types) and converts between
 * mesh-wide object indexes and object ids. Also decodes one road on its own
 * for the road queries of the loader.
 *
 * Every field is read through a length-checked cursor: a record that does not
 * fit its section ends the section; nothing is read or written outside the
 * section bytes or the mesh block.
 */
#ifndef NAVI_ENGINE_M2DL_MESH_H
#define NAVI_ENGINE_M2DL_MESH_H

#include "Engine/data/m2dl_types.h"

GEXTERN_C_BEGIN

/* The header of one pack with what the reader keeps beside it. */
typedef struct tagM2DPACKHEADER {
    uint32_t w[M2DL_PACK_HEADER_WORDS];
    int32_t lOriginX;      /* mesh origin */
    int32_t lOriginY;
    uint32_t unLevel;
    uint32_t unPackIndex;
    uint32_t unPos;        /* file position of the pack */
    uint32_t unSize;
    uint32_t unPropSize;   /* 12 + width of the trailing value */
    uint32_t aunSection[7];
} tagM2DPACKHEADER;

/* The bytes of the sections of one pack (null / 0 when absent). */
typedef struct tagM2DSECTIONS {
    const uint8_t *apData[7];
    uint32_t aunSize[7];
} tagM2DSECTIONS;

/* The decoding state of one mesh read. */
typedef struct tagGMESHREADER {
    tagGMESHDATA *pstMesh;
    tagDBDATABUF stOut;            /* word side: the rest of the mesh block */
    int32_t lFormat;               /* requested point format */
    uint32_t unTriangleLists;      /* T of the level */
    uint32_t unRegionIdx;          /* of the pack's file object */
    uint32_t aunCapacity[M2DL_KINDS];
    tagGMESHROADPROP *pstProps;    /* null unless road properties are collected */
    uint32_t unPropCount;
    uint32_t unPropCapacity;
    uint32_t unPackCapacity;
    /* of the current pack */
    tagGMESHLABEL *pstLabels;
    uint32_t unLabelCount;
    tagGMESHTRIANGLES *pstTriangles;
    uint32_t unTriangleCount;
    const GCHAR **ppszNames;
    uint32_t unNameCount;
    uint32_t aunPackCount[M2DL_KINDS]; /* objects decoded in the current pack */
} tagGMESHREADER;

/* 2-bit width code at bit of word. */
uint32_t DBM2DL_GetSaveFlg(uint32_t word, uint32_t bit);
/* Adds one pack header to the statistics. */
void DBM2DL_GetMapPackInfoStat(tagGMESHSTAT *stat, const tagM2DPACKHEADER *header);
/* Adds one name pack (count, total units, size in bytes). */
void DBM2DL_GetNamePackInfoStat(tagGMESHSTAT *stat, uint32_t count, uint32_t units, uint32_t size);
/* Block size of a mesh from its statistics for a point format (0 when too large). */
uint32_t DBM2DL_GetMeshBlockSize(const tagGMESHSTAT *stat, int32_t format, int32_t withProps);
/* Lays out the arrays of a freshly allocated zero-filled block. 0 or GD_ERR_FAILED. */
int32_t DBM2DL_InitMeshBlock(tagGMESHREADER *reader, tagGMESHDATA *mesh, void *block, uint32_t size,
                             const tagGMESHSTAT *stat, int32_t format, int32_t withProps);

/* Decodes every present section of a pack. 0, or GD_ERR_FAILED when a
 * section stopped early (what was decoded stays). */
int32_t DBM2DL_ParsePackMapData(tagGMESHREADER *reader, const tagM2DPACKHEADER *header, const tagM2DSECTIONS *sections);
/* Decodes a name pack (bytes after the pack start) into the pack's name
 * table. 0, or GD_ERR_FAILED when there are no names or one stays empty. */
int32_t DBM2DL_ParsePackName(tagGMESHREADER *reader, const uint8_t *pack, uint32_t size, int32_t language);
/* One name record of length bytes into text (at most 260 units and a zero);
 * the text length in bytes, 0 when empty or invalid. */
int32_t DBM2DL_ParseName(GCHAR *text, const uint8_t *record, uint32_t length, int32_t language);
/* Finishes the current pack and appends its pack record. */
int32_t DBM2DL_RetSetMeshData(tagGMESHREADER *reader, const tagM2DPACKHEADER *header, const tagDBFILEOBJECT *object);

/* One road record decoded on its own (format 1) into road, with its lane
 * strings (two zero-terminated buffers of M2DL_LANE_STRING bytes), points
 * converted and the shape thinned. work holds the output (points and
 * nibbles); returns 0 or GD_ERR_FAILED. *nameNumber gets w8 + stored index
 * (0 without name). */
int32_t DBM2DL_SetRoadLine(tagGMESHROADLINE *road, const tagM2DPACKHEADER *header, const uint8_t *record,
                           uint32_t length, uint8_t *work, uint32_t workSize, uint8_t *lanes1, uint8_t *lanes2,
                           uint32_t *nameNumber);
/* Keeps the first, the last and every point whose nibble is not 0; map
 * receives for every old point its new index or -1 (may be null). Returns
 * the new count. */
int32_t DBM2DL_ReSetPoints(void *points, int32_t count, int32_t pointSize, uint8_t *nibbles, int32_t *map);
/* Decodes one road property record (size bytes) with trailing width code. */
int32_t DBM2DL_ParseRoadProd(tagGMESHROADPROP *prop, const uint8_t *record, uint32_t size, uint32_t trailingCode);

/* Object id of object index (0-based, mesh-wide) of section 0 or 3. */
int32_t DBM2DL_GetPackObjectId(const tagGMESHDATA *mesh, int32_t index, int32_t section, tagGVAEOBJECTID *key);
/* The inverse; -1 when not found. */
int32_t DBM2DL_GetObjectIdxByPackID(const tagGMESHDATA *mesh, const tagGVAEOBJECTID *key, int32_t section);

/* Scale levels and point mask shift of a data level. */
void DBM2DL_GetScaleLevels(uint32_t level, uint8_t *first, uint8_t *last, uint32_t *maskShift);

GEXTERN_C_END

#endif
