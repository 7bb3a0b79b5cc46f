/*
 * 2D map and name files: the reader handle of the 2D loader, its open-file
 * caches and file records, the mesh blocks and pack headers of the 2D map
 * file, the companion file of area triangles, the name files, and the
 * random-access reads of one road, one road property record, one POI record
 * id and one name (map2dfile_*).
 *
 * Called by the loader (m2dl_loader.cpp); decodes through m2dl_mesh.cpp and
 * reads only through the engine's file wrappers with range-checked reads.
 * The packs of a mesh block are read in one piece when the mesh is first
 * asked for and decoded from memory; what a short file lacks of them counts
 * as missing, as if each pack were read alone.
 * Every count, offset and size taken from a file is checked before use; a
 * file that fails a check gives the failure result of the operation.
 */
#ifndef NAVI_ENGINE_M2DL_FILE_H
#define NAVI_ENGINE_M2DL_FILE_H

#include <cstdint>
#include <vector>

#include "Engine/data/m2dl_mesh.h"

/* File types of the 2D map. */
#define M2DL_TYPE_MAP_L1 8
#define M2DL_TYPE_COMPANION_L1 9
#define M2DL_TYPE_MAP 40
#define M2DL_TYPE_COMPANION 41
/* Columns of the language table for name files of level 1 and above. */
#define M2DL_NAME_COLUMN_L1 0
#define M2DL_NAME_COLUMN 6
/* File objects of one mesh. */
#define M2DL_MAX_FILE_OBJECTS 256

struct M2dLevel {
    uint32_t meshCount = 0;
    uint32_t triangleLists = 0;
    uint32_t tablePos = 0;
};

/* A 2D map file (with its companion file) of one cache slot. */
struct M2dMapFile {
    tagDBFILEINFO info{};
    bool open = false;
    bool tried = false;
    GFILE *companion = nullptr;
    uint32_t baseLevel = 1;
    std::vector<M2dLevel> levels;
    uint32_t level = 0;          /* current level, 0 none */
    uint32_t triangleLists = 0;
    uint32_t sections = 0;
    tagDBFILEOBJECT object{};
    /* mesh block of the last mesh */
    int32_t blockIndex = -1;
    uint32_t packCount = 0;
    int32_t originX = 0;
    int32_t originY = 0;
    uint32_t starts[M2DL_MAX_PACKS + 1] = {};
    uint64_t dataPos = 0;
    /* the packs of the mesh block, read in one piece: pack k is bytes
     * starts[k] .. starts[k + 1] of what the file holds of them */
    std::vector<uint8_t> packs;
    /* the cached pack header */
    int32_t pack = -1;
    tagM2DPACKHEADER header{};
    int32_t companionLength = -1;
};

/* A name file of one language of one cache slot. */
struct M2dNameFile {
    tagDBFILEINFO info{};
    bool open = false;
    bool tried = false;
    uint32_t language = 0;
    uint32_t largestRecord = 0;
    uint32_t baseLevel = 1;
    std::vector<M2dLevel> levels;
    uint32_t level = 0;
    int32_t blockIndex = -1;
    uint32_t packCount = 0;
    uint32_t starts[M2DL_MAX_PACKS + 1] = {};
    uint64_t dataPos = 0;
    std::vector<uint8_t> packs; /* as for the map file */
    int32_t pack = -1;
    uint32_t count = 0;
    uint32_t units = 0;
    uint64_t packPos = 0;       /* file position of the current pack */
    const uint8_t *packData = nullptr; /* its bytes (in packs) */
    uint32_t packSize = 0;
};

/* The roads of one mesh as the area-line query hands them out, kept by the
 * module for every handle (m2dl_loader.cpp) so that a query around a nearby
 * point does not decode the mesh again: the records (points not set), the road rectangles and the shape
 * points of all roads one after the other. Entries of an older data
 * generation (m2dl_Init, m2dl_Uninit, a language change) are not used. */
struct M2dAreaMesh {
    tagGVAEOBJECTID key{};
    uint32_t generation = 0;
    uint64_t lastUse = 0;
    std::vector<tagGAREALINE> records;
    std::vector<tagGRECT> rects;
    std::vector<uint32_t> firstPoint; /* index in points of each record's first point */
    std::vector<tagGPOINT> points;
    /* A grid over the road rectangles: cell (cx, cy) lists, in cells[cellFirst
     * [cy * gridSize + cx] .. cellFirst[.. + 1]), the roads whose rectangles
     * reach into it; roads with a rectangle turned inside out are in
     * anywhere and looked at by every query. */
    int32_t gridSize = 0;
    int64_t gridLeft = 0;
    int64_t gridBottom = 0;
    int64_t cellWidth = 1;
    int64_t cellHeight = 1;
    std::vector<uint32_t> cellFirst;
    std::vector<uint32_t> cells;
    std::vector<uint32_t> anywhere;
    std::vector<uint32_t> seen; /* query number that last took each road */
    uint32_t queries = 0;
};

/* The 2D reader handle (association id). */
struct tagM2DHANDLE {
    uint32_t slots1 = 0;        /* c1: slots of the level-1 caches */
    uint32_t slots2 = 0;        /* c2: slots of the caches of levels 2 and above */
    std::vector<M2dMapFile> maps;   /* c1 + c2 */
    std::vector<M2dNameFile> names; /* 2 x (c1 + c2), the two languages side by side */
    tagDBFILERANK *ranks[4] = {};   /* maps L1, maps L2+, names L1, names L2+ */
    uint32_t sections = 0;
    tagDBFILEOBJECT current{};
    int32_t languages[2] = {-1, -1};
    uint32_t mapType = 0;
    uint32_t companionType = 0;
    uint32_t nameTypes[2] = {};
    uint32_t baseLevel = 0;
    int32_t level = -1;
    bool level1 = false;
    tagDBLAYERGRID grid{};
    uint32_t triangleLists = 0;
    tagDBFILEOBJECT objects[M2DL_MAX_FILE_OBJECTS];
    int32_t objectCount = 0;
    std::vector<uint8_t> readBuffer;
    std::vector<uint8_t> roadBuffer;
    std::vector<int16_t> lanes;
    std::vector<uint32_t> areaNear; /* roads of one mesh a query looks at */
};

/* The handle prepared for a level and a section mask (languages followed). */
void map2dfile_GetFileHand(tagM2DHANDLE *handle, int32_t level, uint32_t sections, const int32_t languages[2]);
M2dMapFile *map2dfile_GetMapFileInfo(tagM2DHANDLE *handle);
M2dNameFile *map2dfile_GetNameFileInfo(tagM2DHANDLE *handle, int32_t which);
int32_t map2dfile_GetMapPackOff(M2dMapFile *record);
int32_t map2dfile_GetNamePackOff(M2dNameFile *record, uint32_t meshNumber);
/* Header of pack index of the current mesh (0 or GD_ERR_FAILED). */
int32_t map2dfile_GetMapPackInfo(M2dMapFile *record, uint32_t pack);
int32_t map2dfile_GetNamePackInfo(M2dNameFile *record, uint32_t pack);
/* Adds the current mesh's packs to stat; returns the larger pack count
 * (0 when the mesh cannot be read). */
uint32_t map2dfile_GetMeshBufSizeStat(tagM2DHANDLE *handle, tagGMESHSTAT *stat);
int32_t map2dfile_ReadPackDataFromMapFile(tagM2DHANDLE *handle, M2dMapFile *record, tagM2DSECTIONS *sections);
int32_t map2dfile_ReadMeshData(tagM2DHANDLE *handle, tagGMESHREADER *reader);
/* File position of the current road's record (low word), 0 on failure. */
uint32_t map2dfile_ReadRoadProdFromMapFile(tagM2DHANDLE *handle, tagGMESHROADPROP *prop, uint32_t *length);
int32_t map2dfile_ReadRoadFromMapFile(tagM2DHANDLE *handle, int32_t direction, tagGMESHROAD *road,
                                      uint32_t *nameNumber);
uint32_t map2dfile_ReadPointIDFromMapFile(tagM2DHANDLE *handle);
/* Length in bytes of the current name (0 on failure); text points into the handle. */
int32_t map2dfile_ReadName(tagM2DHANDLE *handle, const GCHAR **text);
int32_t map2dfile_ReadRecordFromNameFile(tagM2DHANDLE *handle, M2dNameFile *record, uint32_t number, GCHAR *text);
int32_t map2dfile_IsCloseFile(tagM2DHANDLE *handle, const tagGADMINCODE *adcode);
/* Empties both name caches (a language change). */
void map2dfile_ClearNameFiles(tagM2DHANDLE *handle);
void map2dfile_DestroyFileHand(tagM2DHANDLE *handle);

#endif
