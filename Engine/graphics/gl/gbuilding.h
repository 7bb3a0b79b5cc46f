/*
 * Extruded buildings of the OpenGL ES 2 backend.
 *
 * A building is a footprint with a number of floors, extruded into walls
 * and a flat roof. Textured buildings take bands of a facade atlas on their
 * walls (a top band, repeated five-floor bands, a partial band and a ground
 * band) and a roof picture turned along the longest wall; coloured
 * buildings are plain boxes lit by two lights. They are drawn in render
 * pass 2 into the off-screen target, which is then laid over the map as one
 * screen quad tinted with the style colour, so the building layer is
 * translucent as a whole. In tile mode the geometry is cached per tile.
 *
 * Vertices are 32 bytes: position, normal, texture coordinates; indices are
 * 16-bit. Called from the entry points (grender.h); GL thread only.
 */
#ifndef NAVI_ENGINE_GBUILDING_H
#define NAVI_ENGINE_GBUILDING_H

#include "Engine/frame/api/gtypes.h"
#include "Engine/graphics/ggi_contract.h"

GEXTERN_C_BEGIN

/* Floats of one building vertex: x, y, z, nx, ny, nz, u, v. */
#define GBLDG_VERTEX_FLOATS 8
/* Tiles the building cache holds. */
#define GBLDG_TILE_SLOTS 6

/* The cached geometry of one building; indices relative to its first vertex. */
typedef struct tagGRAISECACHE {
    float fRate;
    int16_t sWallVertices;
    int16_t sRoofVertices;
    int16_t sWallIndices;
    int16_t sRoofIndices;
    float *pfWallVertices;
    float *pfRoofVertices;
    uint16_t *pusWallIndices;
    uint16_t *pusRoofIndices;
} tagGRAISECACHE;

typedef struct tagGRAISETILE {
    uint8_t aucKey[16];
    int32_t nCount;
    tagGRAISECACHE *pstEntries;
    int32_t nBytes;
    int32_t nArrays;
} tagGRAISETILE;

/* The geometry under construction: vertex and index lists with counts. */
typedef struct tagGBLDGBATCH {
    float *pfVertices;
    int32_t nVertices;
    uint16_t *pusWall;
    int32_t nWall;
    uint16_t *pusRoof;
    int32_t nRoof;
} tagGBLDGBATCH;

/* 0 for the skip flag or no wall bitmap; otherwise 1. */
int32_t GRaiseObj_Draw(const tagGGIATTR *attr, const tagGGIRAISEOBJ *buildings, int32_t count);
int32_t GRaiseObj_DrawBuilding_Tex(const tagGGIATTR *attr, const tagGGIRAISEOBJ *buildings, int32_t count);
int32_t GRaiseObj_DrawBuilding_Color(const tagGGIATTR *attr, const tagGGIRAISEOBJ *buildings, int32_t count);

/* Walls of a textured building appended to the batch; the roof's height and
 * orientation (cos, sin of the longest wall) come back. */
void GRaiseObj_BuildWall(const tagGGIRAISEOBJ *b, const tagGBITMAP *wall, tagGBLDGBATCH *batch, float *top,
                         float *c, float *s);
/* Roof of a textured building appended to the batch (roof index list). */
void GRaiseObj_BuildRoof(const tagGGIRAISEOBJ *b, const tagGBITMAP *roof, tagGBLDGBATCH *batch, float top,
                         float c, float s);
/* Walls and roof of a coloured building, all in the wall index list. */
void GRaiseObj_BuildBuilding_Color(const tagGGIRAISEOBJ *b, tagGBLDGBATCH *batch);
/* Vertices and indices a building may add at most (for the batch bounds). */
void GRaiseObj_Measure(const tagGGIRAISEOBJ *b, int32_t textured, int32_t *vertices, int32_t *indices);

/* Starts drawing into the off-screen target; 1, or 0 when the target cannot
 * be made (drawing stays on the frame and the end lays nothing over it). */
int32_t GRender_BeginRendBuilding_B(void);
/* Lays the target over the frame tinted with the last building colour. */
void GRender_EndRendBuilding_B(void);
/* The tint of the composite (the last building or model style colour). */
void GRaiseObj_SetCompositeColour(uint32_t colour);
/* Tells the building pass that something other than buildings was drawn
 * (models, lines, text): its composite then covers the whole view. */
void GRaiseObj_NoteOtherDraw(void);
/* Window rectangle (GL pixels, rows from the bottom) the last composite of
 * the building pass covered: left, bottom, right, top; all 0 when it drew
 * none (tests). */
void GRaiseObj_GetCompositeRect(int32_t *rect);

void PrepareBuildingsRaiseTile(const tagGGIATTR *attr);
void SaveBuildingsRaise(tagGRAISECACHE *entry, float rate, const float *vertices, int32_t nVertices,
                        const uint16_t *indices, int32_t nIndices, int32_t base, int32_t which);
/* 1 with the building appended to the batch from the cache; 0 otherwise,
 * with *entry the building's entry (null when there is none). */
int32_t UseBuildingsRaise(int32_t index, float rate, int32_t mode, tagGBLDGBATCH *batch, tagGRAISECACHE **entry);
void GRaiseObj_ReleaseTile(int32_t slot);
int32_t CalcBldgTileLevelMax(void);

int32_t GRaiseObj_Init(void);
void GRaiseObj_UnInit(void);
void GRaiseObjRender_OnEnvChange(int32_t code, int32_t value);

/* Tiles held, the current slot (-1 none), the current raise rate and the
 * buildings built since start (for tests and benchmarks). */
int32_t GRaiseObj_GetTileCount(void);
int32_t GRaiseObj_GetCurTile(void);
float GRaiseObj_GetRaiseRate(void);
int64_t GRaiseObj_GetBuiltCount(void);
const tagGRAISETILE *GRaiseObj_GetTile(int32_t slot);

GEXTERN_C_END

#endif
