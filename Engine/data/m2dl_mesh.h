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
 *
 * The same decoder serves the online cache files (netmap_mesh.h): a reader's
 * options select the online byte orders of a few headers and the online
 * dictionary and description tables.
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

/* How the bytes of a pack are stored. The installed files and the online
 * cache files share every record; the online files keep a few headers in
 * another byte order:
 * - line header: byte 0 holds bits 24-31, byte 1 bits 0-7, byte 2 bits
 *   16-23, byte 3 bits 8-15;
 * - area header: its low two bytes swapped;
 * - road property record: bytes 0-11 are byte 11, byte 10, the i16 value,
 *   the road record offset and word 0 (the trailing value follows as usual). */
#define M2DL_ORDER_INSTALLED 0
#define M2DL_ORDER_ONLINE 1

/* Look-ups of the decoder, so that one decoder serves the installed data and
 * the online data with their separate description tables. */
typedef int32_t (*M2DL_GETTEXT)(int32_t language, const uint16_t *indexes, int32_t count, GCHAR *text, int32_t max);
typedef int32_t (*M2DL_GETLAYERGRID)(int32_t level, tagDBLAYERGRID *grid);
typedef uint32_t (*M2DL_GETPOITYPE)(int32_t regionIndex, int32_t category, uint32_t *value);

/* Decoder options; all zero decodes the installed data. */
typedef struct tagGMESHOPTIONS {
    uint32_t unByteOrder;             /* M2DL_ORDER_* */
    M2DL_GETTEXT pfnGetText;          /* names; null: the POI dictionary */
    M2DL_GETLAYERGRID pfnGetLayerGrid; /* null: dblpub_GetLayerGridInfo */
    M2DL_GETPOITYPE pfnGetPoiType;    /* null: dblpub_GetPoiType */
} tagGMESHOPTIONS;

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
    tagGMESHOPTIONS stOptions;     /* set after DBM2DL_InitMeshBlock (which clears it) */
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
/* Names of a pack into table entries first .. first + count - 1 of the
 * reader's name table, which the caller has taken from the block
 * (reader->ppszNames, reader->unNameCount entries). The pack is its count,
 * its total length, its record starts and records. 0, or GD_ERR_FAILED when
 * the pack has no names, does not fit the table, or one name stays empty. */
/* Takes a name table of count entries from the block for the current pack
 * (reader->ppszNames / unNameCount). 0 or GD_ERR_FAILED. */
int32_t DBM2DL_NewNameTable(tagGMESHREADER *reader, uint32_t count);
int32_t DBM2DL_ParseNamesAt(tagGMESHREADER *reader, const uint8_t *pack, uint32_t size, int32_t language,
                            uint32_t first);
/* Finishes the current pack and appends its pack record. */
int32_t DBM2DL_RetSetMeshData(tagGMESHREADER *reader, const tagM2DPACKHEADER *header, const tagDBFILEOBJECT *object);
/* The two halves of DBM2DL_RetSetMeshData: finishing the objects of the
 * current pack (map coordinates, labels, names, POI types; the mesh's counts
 * advance), and appending a pack record whose end indexes are the mesh's
 * counts (object: the file object, its member index set to packIndex when
 * it is -1). Several packs may be finished before one record is appended. */
int32_t DBM2DL_FinishPack(tagGMESHREADER *reader, const tagM2DPACKHEADER *header);
int32_t DBM2DL_AddPackRecord(tagGMESHREADER *reader, uint32_t packIndex, const tagDBFILEOBJECT *object);

/* One line or area record on its own, in the options' byte order: width
 * codes from w7 (section 0: road widths, section 1: line widths), output
 * pieces (points, nibbles) taken from out in point format. Lane strings go
 * to lanes1 / lanes2 when given. The bytes used, 0 when the record does not
 * fit. Stored name and label indexes are left as index + 1 in the pointer
 * fields. */
uint32_t DBM2DL_ParseLineRecord(const tagGMESHOPTIONS *options, const uint8_t *record, uint32_t length, uint32_t w7,
                                int32_t section, int32_t format, tagDBDATABUF *out, tagGMESHLINE *line,
                                uint8_t *lanes1, uint8_t *lanes2);
uint32_t DBM2DL_ParseAreaRecord(const tagGMESHOPTIONS *options, const uint8_t *record, uint32_t length, uint32_t w7,
                                int32_t format, tagDBDATABUF *out, tagGMESHAREA *area);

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
/* The same in a byte order (M2DL_ORDER_*). */
int32_t DBM2DL_ParseRoadProdOrder(tagGMESHROADPROP *prop, const uint8_t *record, uint32_t size, uint32_t trailingCode,
                                  uint32_t byteOrder);
/* One name record with a text look-up (null: the POI dictionary). */
int32_t DBM2DL_ParseNameWith(GCHAR *text, const uint8_t *record, uint32_t length, int32_t language,
                             M2DL_GETTEXT getText);

/* Object id of object index (0-based, mesh-wide) of section 0 or 3. */
int32_t DBM2DL_GetPackObjectId(const tagGMESHDATA *mesh, int32_t index, int32_t section, tagGVAEOBJECTID *key);
/* The inverse; -1 when not found. */
int32_t DBM2DL_GetObjectIdxByPackID(const tagGMESHDATA *mesh, const tagGVAEOBJECTID *key, int32_t section);

/* Scale levels and point mask shift of a data level. */
void DBM2DL_GetScaleLevels(uint32_t level, uint8_t *first, uint8_t *last, uint32_t *maskShift);

GEXTERN_C_END

#endif
