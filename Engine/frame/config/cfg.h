/*
 * The configuration module: loads Gconfig.dat, Gconfig.ini and
 * GconfigUser.dat at start-up, serves the engine parameters and saves the
 * user configuration at clean-up.
 *
 * The middle layer starts it first (CFG_Startup) and applies the stored
 * parameters once the map managers are up (CFG_UpdateParams); everything
 * else reads paths and parameters through the getters below. Parameter ids
 * are in gparam.h.
 */
#ifndef NAVI_ENGINE_CFG_H
#define NAVI_ENGINE_CFG_H

#include "Engine/frame/api/gtypes.h"

GEXTERN_C_BEGIN

/* ---- Result codes ---------------------------------------------------------- */

#define GCFG_OK 0
/* CFG_Startup: no root; CFG_GetParam: unknown id or null buffer; CFG_SetParam:
 * unknown or read-only id, or null value. */
#define GCFG_ERR_ARGUMENT 1
/* CFG_LoadConfig: no memory for Gconfig.dat. */
#define GCFG_ERR_NOMEMORY 2
/* CFG_LoadConfig: Gconfig.dat missing. */
#define GCFG_ERR_NOFILE 3
/* CFG_LoadConfig: the factory block of Gconfig.dat does not say 11064 bytes. */
#define GCFG_ERR_BADBLOCK 4
/* CFG_LoadConfig: Gconfig.dat is shorter than its counts say, or one of its
 * descriptors names bytes outside the block or none at all, a key descriptor
 * has an ini type above 5 or more bytes than one path (260), or the user
 * fields total more than the user file can hold (11,056 bytes). */
#define GCFG_ERR_BADTABLE 5
/* CFG_SetParam: the map could not load the palette asked for (day/night
 * mode, day or night palette); the stored value is left as it was. */
#define GCFG_ERR_PALETTE (-1)

/* ---- Host file callbacks --------------------------------------------------- */

/* Five host file operations for the emergency save. This module calls open
 * (file 0, mode "wb"; a null handle means it could not), write and close. */
typedef struct tagGUSERFILEOP {
    void *(*pfnOpen)(int32_t file, const GCHAR *mode);
    int32_t (*pfnRead)(void *data, int32_t size, void *handle);
    int32_t (*pfnWrite)(const void *data, int32_t size, void *handle);
    int32_t (*pfnSeek)(void *handle, int32_t offset, int32_t whence);
    int32_t (*pfnClose)(void *handle);
} tagGUSERFILEOP;

/* Copies the five pointers (null clears them); 0. The middle layer's
 * VMMID_RegisterUserFileOP forwards here. */
int32_t CFG_RegisterUserFileOP(const tagGUSERFILEOP *ops);

/* ---- Life cycle ------------------------------------------------------------- */

/* 1 for a null root; 0 at once when already loaded; otherwise loads the
 * three files and returns 0 whether or not that succeeded (a failed load
 * leaves the factory values, or zeros, and empty paths). */
int32_t CFG_Startup(const GCHAR *rootPath);
/* Saves the user configuration (when loaded) and unloads; 0. The working
 * block, the path copies and the phrases stay readable for the clean-ups
 * that run after this one. */
int32_t CFG_Cleanup(void);
/* Forgets the path copies of the unloaded configuration (nothing while one is
 * loaded). The engine calls it once the last clean-up that may read them has
 * run. */
void CFG_ReleasePaths(void);
/* 1 while the configuration files are loaded (a start whose load failed
 * leaves it 0). */
int32_t CFG_IsLoaded(void);
/* Loads into the configuration record: 0, or GCFG_ERR_* of Gconfig.dat.
 * CFG_Startup calls it; the record must have been reset before. */
int32_t CFG_LoadConfig(const GCHAR *rootPath);
/* Refreshes the car and view fields from the map and writes GconfigUser.dat
 * and the emergency set; 0. Nothing is written while not loaded. */
int32_t CFG_SaveUserConfig(void);
/* Writes GconfigUser.dat from the working block; 0, or 1 when it could not
 * be written. Nothing is written while not loaded or without user fields. */
int32_t CFG_SaveUser(void);
/* Writes the emergency fields through the host callbacks; the close
 * callback's result, or 0 when there is nothing to write or no callback. */
int32_t CFG_SaveEmergency(void);

/* ---- Path rules (8-bit texts of 260 bytes, rewritten in place) -------------- */

/* "./x" becomes root + "x"; each leading "../" removes one folder from the
 * root; any other path stays. Returns 0, or 1 when the result would not fit
 * (the path is then left as it was). root ends with a separator. */
int32_t CFG_HandleRelativePath(const char *root, char *path);
/* An empty path becomes root + def; a path beginning with '.' is made
 * absolute. */
void CFG_HandleDefaultPath(const char *root, char *path, const char *def);
/* An empty path becomes current; a path beginning with '.' is made absolute. */
void CFG_HandleCurrentPath(const char *root, char *path, const char *current);

/* ---- Parameters ------------------------------------------------------------- */

/* Writes the value of an id into value (of the id's type): 0 whenever a value
 * was written; 1 for an unknown id or a null buffer (buffer untouched). */
int32_t CFG_GetParam(int32_t id, void *value);
/* Stores a value and applies it to its module: 0; 1 for an unknown or
 * read-only id or a null value; GCFG_ERR_PALETTE when the map could not load
 * a palette. */
int32_t CFG_SetParam(int32_t id, const void *value);
/* The landscape (H) or portrait (V) value of an orientation-dependent id,
 * whatever the orientation: 256/512 the main-view rectangle, the car scale
 * pairs of the set, 4386 (H) the pair of 774, 4387 (V) the pair of 775.
 * 0 when written, 1 for other ids (buffer untouched). */
int32_t CFG_GetHParam(int32_t id, void *value);
int32_t CFG_GetVParam(int32_t id, void *value);
/* Applies the stored values to the running modules (once, after the map
 * managers are up); 0. */
int32_t CFG_UpdateParams(void);
/* Pushes map option 9 from the stored style and variant; 0. */
int32_t CFG_SetMapTextMode(void);
/* Sets the runtime values to their start values. */
void CFG_InitValue(void);

/* Setters of one module's block: CFG_SetParam for the ids of that block,
 * 1 for any other id. */
int32_t CFG_SetDMOParam(int32_t id, const void *value);    /* demo, 0x800 */
int32_t CFG_SetUGCParam(int32_t id, const void *value);    /* user POI service */
int32_t CFG_SetNETMAPParam(int32_t id, const void *value); /* online map data */
int32_t CFG_SetLOCParam(int32_t id, const void *value);    /* positioning */
int32_t CFG_SetFAVParam(int32_t id, const void *value);    /* favourites */
int32_t CFG_SetTRCParam(int32_t id, const void *value);    /* tracks */
int32_t CFG_SetPOIParam(int32_t id, const void *value);    /* POI */
int32_t CFG_SetROUParam(int32_t id, const void *value);    /* route, 0xB00 */
int32_t CFG_SetTFBParam(int32_t id, const void *value);    /* traffic boards */
int32_t CFG_SetPUBParam(int32_t id, const void *value);    /* online services, 0x4000 */
int32_t CFG_SetSAFParam(int32_t id, const void *value);    /* safety, 0xF00 */
int32_t CFG_SetTMCParam(int32_t id, const void *value);    /* traffic, 0x600 */

/* ---- Feature flags of the working block -------------------------------------- */

int32_t CFG_IsSupport3D(void);
int32_t CFG_IsSupportATE(void);
int32_t CFG_IsSupportTMC(void);
int32_t CFG_IsSupportASE(void);
int32_t CFG_IsSupportBus(void);
/* 1 when loaded and the edition value is 3 or 4 (four-continent data). */
int32_t CFG_Is4Conti(void);

/* ---- Stored values ---------------------------------------------------------- */

/* The stored car position and direction; nothing when either is null. */
void CFG_GetCarStorage(tagGCOORD *position, int32_t *direction);
/* The serial port name (8 units) and baud rate; 1 when either is null, else 0. */
int32_t CFG_GetCommBaudRate(GCHAR *port, int32_t *baud);

/* The five traffic-service texts (8-bit, 260 bytes each). */
typedef struct tagGTMCCFG {
    char aszText[5][GMAX_PATH];
} tagGTMCCFG;
/* 1 for null, else 0. */
int32_t CFG_GetTMCCfg(tagGTMCCFG *cfg);

/* Configured paths and servers (UTF-16, empty when not configured or not
 * loaded). Folder paths end with a separator. */
const GCHAR *CFG_GetMapPath(void);
const GCHAR *CFG_GetPoiPath(void);
const GCHAR *CFG_GetFavPath(void);
const GCHAR *CFG_GetResPath(void);
const GCHAR *CFG_GetNetPath(void);
const GCHAR *CFG_GetTTSPath(void);
const GCHAR *CFG_GetChnFontPath(void);
const GCHAR *CFG_GetEngFontPath(void);
const GCHAR *CFG_GetSoundServer(void);
const GCHAR *CFG_GetPoiServer(void);
const GCHAR *CFG_GetCTripServer(void);
const GCHAR *CFG_GetUserServer(void);

GEXTERN_C_END

#endif
