/*
 * The map's palette (MAPPALETTE_*) and the theme reader (THEME_*).
 *
 * Every colour and line width a map drawer uses comes from the loaded theme
 * set: colour rows (15 levels x 12 colours) and width rows (15 levels x 4
 * bytes), addressed by the drawers' keys 0..257 (theme_format.h). The palette
 * picks the theme and its day or night set from the palette parameters, loads
 * it through the theme reader, lists the theme names for the host and lets the
 * host change a colour or a width at run time. Reads use the main view's
 * current scale level (g_pstViewData).
 *
 * A failed load leaves the set in force that was loaded before: the new rows
 * are read and checked in full before they replace the old ones.
 */
#ifndef NAVI_ENGINE_MAP_VIEW_MAPPALETTE_H
#define NAVI_ENGINE_MAP_VIEW_MAPPALETTE_H

#include <stddef.h>

#include "Engine/frame/api/gtypes.h"
#include "Engine/frame/base/gmem.h"
#include "Engine/map/view/mapdraw.h"

GEXTERN_C_BEGIN

#define GPALETTE_NAME_UNITS 32
#define GPALETTE_PATH_UNITS 260
#define GPALETTE_POOL_BYTES 0x40000

/* One entry of the palette list handed to the host. */
typedef struct tagGPALETTEITEM {
    int32_t lIndex;                      /* theme number */
    GCHAR szName[GPALETTE_NAME_UNITS];   /* the set name, widened */
} tagGPALETTEITEM;

typedef struct tagGPALETTELIST {
    int32_t lCount;
    tagGPALETTEITEM *pstItems;
} tagGPALETTELIST;

/* The palette state (g_pstMapPalette). */
typedef struct tagGMAPPALETTE {
    char szVersion[20];                  /* the loaded file's version text */
    int32_t lThemeCount;
    int32_t lThemeIndex;
    int32_t lMode;                       /* 0 day, 1 night */
    int16_t asRowIndex[300];             /* row index table (files that have it) */
    char szSetName[20];
    int32_t lWidthRowCount;
    const uint8_t *pucWidthRows;         /* lWidthRowCount x 60 bytes */
    int32_t lColourRowCount;
    const uint8_t *pucColourRows;        /* lColourRowCount x 720 bytes */
    GCHAR szThemeDir[GPALETTE_PATH_UNITS];
    GCHAR szThemeFile[GPALETTE_PATH_UNITS];
    int32_t bLoaded;                     /* 1 after the first successful load */
    tagGPALETTELIST *pstList;            /* last list handed to the host (pool) */
    uint8_t *pucPool;                    /* GPALETTE_POOL_BYTES */
    tagGRANDOMALLOCATOR stPool;
} tagGMAPPALETTE;

extern tagGMAPPALETTE *g_pstMapPalette;
/* 1 when the loaded file has the row index table, else 0. */
extern int8_t g_n8Version;

/* ---- Palette pool ------------------------------------------------------------------ */
/* 0 created or already there, 2 without memory. */
int32_t Palette_MEM_Initialize(void);
void Palette_MEM_DeInitialize(void);
void *Palette_MEM_Malloc(size_t size);
void Palette_MEM_Free(void *p);
/* Frees *p and clears it. */
void Palette_MEM_SafeFree(void **p);

/* ---- Palette --------------------------------------------------------------------- */
/* (MAPPALETTE_Create, _Destroy, _Load, _SetAutoPaletteMode, _GetLineWidth: mapdraw.h;
 * _ChangePaletteMode, _SetPalette: map_services.h.) */

/* 0 failure (also bad index or mode once a theme is loaded), 1 the same set
 * is already loaded, 2 loaded. */
int32_t MAPPALETTE_LoadPltFile(int32_t themeIndex, int32_t mode);
/* Switch the loaded theme's set by the palette parameters: 1 loaded or
 * already in force, 0 refused. Before a theme is loaded (map view not
 * started) there is nothing to switch: 1, and the first load reads the
 * parameters. */
int32_t MAPPALETTE_ChangePaletteMode(int32_t mode);
int32_t MAPPALETTE_SetPalette(int32_t themeIndex, int32_t mode);
/* Writes the day/night decision of the sun clock (0 day, 1 night): 1, 0
 * without a palette. */
int32_t MAPPALETTE_GetPaletteMode(int32_t *mode);
/* 1 night, 0 day, by the local sunrise and sunset at the car (the time of
 * MAPPUB_Glocaltime: the GPS fix's while it is valid, else the host's clock;
 * day when the car's place is not known). */
int32_t MAPPALETTE_GetLocalDayNight(void);

/* ---- Sun clock -------------------------------------------------------------------- */
#define GSUN_NORMAL 0
#define GSUN_ALWAYS_DAY 1      /* the sun does not set that day */
#define GSUN_ALWAYS_NIGHT 2    /* the sun does not rise that day */
/* Day of the year (1..366) of a date. */
int32_t CalcJulianDay(int32_t year, int32_t month, int32_t day);
/* Sunrise and sunset {hour, minute} of a date at a place (degrees, north and
 * east positive) in the device's time zone: GSUN_NORMAL, or a polar kind
 * with both times cleared. */
int32_t MAPPALETTE_GetSunTimes(double latitude, double longitude, int32_t year, int32_t month, int32_t day,
                               int32_t sunrise[2], int32_t sunset[2]);
/* 1 when the local date and time now is night at the place: up to and in the
 * sunrise minute, from the sunset minute on, or always night; else 0. */
int32_t MAPPALETTE_IsNightAt(double latitude, double longitude, const tagGDATETIME *now);
/* 1 when sunrise < now < sunset at minute resolution ({hour, minute} each). */
int32_t MAPPALETTE_IsDayTime(const int32_t now[2], const int32_t sunrise[2], const int32_t sunset[2]);
/* The names of the day sets (dayFlag 1) or night sets of every theme into
 * *list (a tagGPALETTELIST, entries owned by the palette until the next
 * call): 1, 0 when they cannot be read. */
int32_t MAPPALETTE_GetPaletteList(int32_t dayFlag, void *list);
/* Colour of a key's slot at the current level (THEME_GetRGBA). */
int32_t MAPPALETTE_GetRGBA(int32_t key, int32_t slot, tagGRGBA *out);

/* ---- Theme reader --------------------------------------------------------------- */
#define GTHEME_OK 0
#define GTHEME_ERR_ARGUMENT 1   /* bad mode, bad index, empty or short file, N below 1 */
#define GTHEME_ERR_FILE (-1)    /* file missing, a row count below 1 or sets that disagree or overrun */
#define GTHEME_ERR_MEMORY 2

/* Loads set 2 x themeIndex + mode of the theme file at path. On any failure
 * the set loaded before stays in force. */
int32_t THEME_Load(const GCHAR *path, int32_t mode, int32_t themeIndex);
/* The same over a file image in memory (the fuzzer's entry). */
int32_t THEME_LoadImage(const uint8_t *image, size_t size, int32_t mode, int32_t themeIndex);
/* Frees the rows: 0. */
int32_t THEME_UnLoad(void);
/* The set names of mode (0 day, 1 night) of every loaded theme into entries
 * (lThemeCount entries): 0; 1 for a mode above 1 or no list; -1 when the file
 * cannot be read. */
int32_t THEME_GetThemeNameList(int32_t mode, tagGPALETTEITEM *entries);
/* The colour (key, slot) at the current level into *out (may be null); the
 * result is its 32-bit word (red in the low byte), or the gray value when the
 * map is gray. 0 and a cleared colour when there is no such row. */
int32_t THEME_GetRGBA(int32_t key, int32_t slot, tagGRGBA *out);
/* One byte (0..3) of a key's width row at the current level; 0 when absent. */
int32_t THEME_GetLineWidth(int32_t key, int32_t byteIndex);
/* Writes the colour *rgba (four bytes red, green, blue, alpha) into the slot
 * of key at the current level, and at every level when allLevels is 1: 0; 1
 * for no colour, no such row or slot. */
int32_t THEME_SetRGBA(int32_t slot, int32_t key, int32_t *rgba, int32_t allLevels);
/* Writes value into byte *style (0..3) of key's width row at the current
 * level, or every level when allLevels is 1, then rebuilds the text sizes. */
void THEME_SetLineWidth(const char *style, int32_t key, int32_t value, int32_t allLevels);
/* Compares the file's version with "7.1.0": *comparison 1 when the text
 * holds "7.1.0", 2 when newer, 0 older; result 0, 1 for a missing argument,
 * -1 when the file cannot be read. */
int32_t THEME_GetVersionCompare(const GCHAR *path, int32_t *comparison);
/* Position of a key in the row index table (0 for unknown keys). */
int32_t GetPaletteIndex(int32_t key);

GEXTERN_C_END

#endif
