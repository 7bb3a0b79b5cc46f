/*
 * Map public state (MAPPUB_*): the one record every map manager of the
 * middle layer shares (g_pstPub, Engine/map/map_services.h): the three map
 * memory pools, the scale-level tables, the car-position factors, the
 * text-measuring table, the host callbacks for automatic day/night and for
 * map-object revision. MAPPUB_Startup brings up the whole map view (the
 * record, then every manager in a fixed order, the view sizes, the theme and
 * the stored map settings); MAPPUB_Cleanup takes it down again.
 *
 * Called by the middle layer's start-up and clean-up and by the map
 * managers; callers serialise (the business layer's map lock).
 */
#ifndef NAVI_ENGINE_MAP_VIEW_MAPPUB_H
#define NAVI_ENGINE_MAP_VIEW_MAPPUB_H

#include "Engine/map/map_services.h"

GEXTERN_C_BEGIN

/* Pool sizes. */
#define GMAP_RANPOOL_BYTES 0x80000
#define GMAP_SEQPOOL0_BYTES 0x10000
#define GMAP_SEQPOOL1_BYTES 0x40000
/* The map-rate ruler at create: 20 x a base map rate of 1. */
#define GMAP_MAPRATE_RULER 20.0f

/* Start-up results. */
#define GMAPPUB_ERR_MEMORY 2
#define GMAPPUB_ERR_SETUP 3

/* ---- Life cycle ----------------------------------------------------------------- */
/* 1, or 0 when a pool cannot be allocated. */
int32_t MAPPUB_Create(void);
void MAPPUB_Destroy(void);
void MAPPUB_InitScalePixels(void);
void MAPPUB_InitScaleValue(void);

/* ---- Pools (null when exhausted) ------------------------------------------------- */
/* 0, 2 when memory is short; nothing for an existing pool or size 0. */
int32_t Map_RanMEM_Initialize(int32_t size);
void Map_RanMEM_DeInitialize(void);
void *Map_RanMEM_Malloc(int32_t size);
void Map_RanMEM_Free(void *p);
void Map_RanMEM_SafeFree(void **p);
/* Pool 0 or 1: 0, 2 when memory is short; another pool or an existing one:
 * nothing, 0. */
int32_t Map_SeqMEM_Initialize(int32_t size, int32_t pool);
void Map_SeqMEM_DeInitialize(int32_t pool);
/* From the pool; past its end, a zeroed block of its own that lives until
 * the pool's next rewind (null only when memory is short or no pool). */
void *Map_SeqMEM_Malloc(int32_t size, int32_t pool);
void Map_SeqMEM_Rewind(int32_t pool);
/* Bytes a sequential pool was made with (0 when none). */
int32_t Map_SeqMEM_Capacity(int32_t pool);

/* ---- Rectangles, sizes, rates ------------------------------------------------------ */
/* 1, or 0 when a rectangle is inverted. */
int32_t MAPPUB_SetMapRect(int32_t orientation);
void MAPPUB_InitCarScaleFactor(void);
/* 0 or -1 when the scene refuses the rate. */
int32_t MAPPUB_SetScaleRate1(int32_t width, int32_t height, int32_t dpi);
int32_t MAPPUB_SetScaleRate2(int32_t inches, int32_t dpi);
int32_t MAPPUB_SetScaleRate3(int32_t width, int32_t height, float dpi);
void MAPPUB_SetScalePixels(float factor);
/* Ruler length in pixels of a view at a scale value:
 * int(metres[level] / (scale value / pixels[level])). */
int32_t MAPPUB_GetRulerPixels(int32_t level, float scaleValue);

/* ---- Fonts and image sets ------------------------------------------------------------ */
int32_t MAPPUB_GetImagePixs(int32_t kind, void *sizes, int32_t *count);
int32_t MAPPUB_IsUseAntialiasDash(void);
int32_t MAPPUB_Is2Mode(void);

/* ---- Palette and day/night -------------------------------------------------------------- */
void MAPPUB_SetPaletteInfo(int32_t mode, int32_t index);
int32_t MAPPUB_GetPaletteMode(int32_t *mode);
int32_t MAPPUB_SetAutoModeCB(GAUTOMODECB callback);
int32_t MAPPUB_SetAutoModePalette(void);
int32_t MAPPUB_CarModeChange(int32_t a, int32_t b, int32_t c);
/* The local date and time now, in the device's time zone: 2 taken from the
 * latest GPS fix (its universal time) while the fix is valid, 1 from the
 * host's clock (GPI_GetTimeMs), 0 for a null record. */
int32_t MAPPUB_Glocaltime(tagGDATETIME *out);

/* ---- Host callbacks and small setters ----------------------------------------------------- */
int32_t MAPPUB_SetReviseMapObjCB(GREVISEMAPOBJCB callback);
void MAPPUB_SetBusLineData(void *data);
/* Copies the bus station to show on the map (its name bubble): 1; null
 * clears the station and gives 0. */
struct tagBUSSTATIONINFO;
int32_t MAPPUB_SetBusStationInfo(const struct tagBUSSTATIONINFO *station);
void MAPPUB_SetMapDemo(int32_t flag);
int32_t MAPPUB_GetMapDemo(int32_t *flag);
int32_t MAPPUB_ResetMapCtrlParam(void);
tagGBITMAP *MAPPUB_GetBuffer(void);
/* Pixel read-back of the main frame buffer through the graphics layer
 * (request: left, top, width, height): 0, 1 for no request. */
int32_t MAPPUB_GetPixel(void *request);

/* ---- Object ids (tagGVAEOBJECTID, tagGOBJECTID; network and graphics forms
 * begin with the same five fields). 0 copied, 1 refused. ---------------------------------- */
int32_t MAPPUB_ObjectIDVAE_BL(int32_t direction, void *kernel, void *business);
int32_t MAPPUB_ObjectIDVAE_GGI(int32_t direction, void *kernel, void *graphics);
int32_t MAPPUB_ObjectIDVAE_NET(int32_t direction, void *kernel, void *network);
int32_t MAPPUB_ObjectIDBL_GGI(int32_t direction, void *business, void *graphics);
int32_t MAPPUB_ObjectIDBL_NET(int32_t direction, void *business, void *network);
int32_t MAPPUB_ObjectIDGGI_NET(int32_t direction, void *graphics, void *network);
int32_t MAPPUB_ObjectIDJudge(const void *a, const void *b);
int32_t MAPPUB_ObjectIDNET2BL(void *id, uint32_t value);

GEXTERN_C_END

#endif
