/*
 * The ground of the map and what stands on it: the background of the scale
 * level, the area polygons of the map tiles and the footprints of the 3D
 * blocks (MAPAREA_*, maparea.cpp), the raised block buildings, the colour
 * buildings, the landmark models and the buildings' raise rate (MAPBLDG_*,
 * mapbldg.cpp). The tile drawers the painter calls are declared in
 * mapdraw.h; this header adds the one-tile drawers and the layer state.
 *
 * Input: the frame's display lists of the map scene (tagGAREAOBJ tiles,
 * tagGBLOCKGROUP block tiles) and the collect record of the per-view data,
 * which groups each tile's objects so that one graphics call draws a group.
 * Colours and widths come from the palette; every per-frame record comes from
 * sequential pool 0 and is released by one rewind at the end of each call.
 *
 * The block fields the drawers read (the map scene's tagGBLOCKOBJ): the area
 * kind is the block type (25..40 buildings), the colour class the texture
 * variant, the near flag marks a low annex (drawn at most 2 high at half the
 * raise rate), the height, the outline with its roof triangles and the box.
 *
 * Drawing thread only (the painter, under the business layer's map lock).
 */
#ifndef NAVI_ENGINE_MAP_VIEW_MAPAREA_H
#define NAVI_ENGINE_MAP_VIEW_MAPAREA_H

#include "Engine/map/module/map2d.h"
#include "Engine/map/module/map3d.h"
#include "Engine/map/module/mapinfo.h"
#include "Engine/map/view/mapdraw.h"

GEXTERN_C_BEGIN

/* Palette entries and picture ids of the layer. */
#define GMAPAREA_BACK_COARSE 2        /* background below level 2 */
#define GMAPAREA_BACK_DETAIL 5        /* background from level 2 */
#define GMAPAREA_BLOCK_BASE 159       /* block colours: entry block type + 159 */
#define GMAPAREA_BLOCK_SHADOW 245     /* software block shadow: colour and shift */
#define GMAPBLDG_COLOUR 244           /* building colour */
#define GMAPBLDG_SHADING_PIC 0x2A0B0001
#define GMAPAREA_TWO_POINT 0x80       /* style bit of a two-point item */

/* Layer state. */
typedef struct tagGMAPAREASTATE {
    int32_t lFlags;
} tagGMAPAREASTATE;
typedef struct tagGMAPBLDGSTATE {
    float fRaiseRate;                 /* height factor of every raised building */
} tagGMAPBLDGSTATE;
extern tagGMAPAREASTATE g_stArea;
extern tagGMAPBLDGSTATE g_stBldg;

/* Areas of one tile (the tile's items and its index in the collect record). */
int32_t MAPAREA_DrawArea(void *mapObj, const tagGAREAOBJ *tile, int32_t itemCount, int32_t tileIndex);
/* Flat footprints of one block tile: the flat blocks, and in the software
 * drawing the raised blocks too. */
int32_t MAPAREA_DrawBlockArea(const tagGBLOCKGROUP *tile, int32_t count, int32_t tileIndex);
/* The footprints of one collect entry of a block tile. */
int32_t MAPAREA_DrawBlockArea_Sub(const tagGBLOCKGROUP *tile, const tagGCOLLECTION *entry, int32_t tileIndex);

/* Raised buildings of one tile: textured, and in one colour. */
int32_t MAPBLDG_DrawBuilding(void *mapObj, const tagGBLOCKGROUP *tile, int32_t count, int32_t tileIndex);
int32_t MAPBLDG_DrawBuilding_Color(void *mapObj, const tagGBLOCKGROUP *tile, int32_t count, int32_t tileIndex);
/* Landmark models of one tile. */
int32_t MAPBLDG_DrawModels(void *mapObj, const tagGBLOCKGROUP *tile, int32_t count);
/* Wall and roof picture ids of a block type and texture variant (night: the
 * night set). */
void MAPBLDG_GetTextureIds(int32_t blockType, int32_t variant, int32_t night, int32_t *wall, int32_t *roof);

/* The raise animation (reached through VMMID_SetBuildingRaiseInfo): rate and
 * environment argument are the bits of 32-bit floats. Step 0 first tells the
 * graphics layer to drop the caches built for the old heights. 0. */
int32_t MAPBLDG_SetBuildingRaiseInfo(int32_t step, int32_t rate, int32_t extra);
/* The current rate as the bits of a 32-bit float. 0. */
int32_t MAPBLDG_GetBuildingRaiseRate(int32_t *rate);

GEXTERN_C_END

#endif
