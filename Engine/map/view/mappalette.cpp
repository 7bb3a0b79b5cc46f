/*
 * The map's palette (MAPPALETTE_*): which theme and which of its day and
 * night sets the map draws with. Map start-up creates it and loads the theme
 * file the drawing mode chooses; the parameter store switches it when the
 * palette parameters change, the automatic mode's timer and the painter
 * switch it by day and night. The rows themselves belong to the theme reader
 * (theme.cpp); the palette's own pool holds the name list handed to the host.
 */
#include <cstring>
#include <memory>
#include <new>

#include "Engine/frame/base/gstring.h"
#include "Engine/frame/config/cfg.h"
#include "Engine/frame/config/gparam.h"
#include "Engine/map/map_services.h"
#include "Engine/map/view/mappalette.h"
#include "Engine/map/view/mappub.h"

namespace {

tagGMAPPALETTE s_stMapPalette;
std::unique_ptr<uint8_t[]> s_pool;
// Set while a load writes the palette parameters, whose setters call back here.
bool s_bLoading = false;

int32_t palette_Mode()
{
    int32_t value = 0;
    CFG_GetParam(G_PALETTE_MODE, &value);
    return value;
}

// The index parameter of a mode (16-bit): the day or the night palette.
int32_t palette_IndexOf(int32_t mode)
{
    int16_t value = 0;
    CFG_GetParam(mode == 1 ? G_PALETTE_NIGHT : G_PALETTE_DAY, &value);
    return value;
}

// Before the map view has loaded its theme there is no set to switch: the
// palette parameters are only stored, and the first load reads them.
bool palette_Switchable() { return g_pstMapPalette != nullptr && s_stMapPalette.bLoaded == 1; }

// A mode above 1 is decided by the sun clock.
int32_t palette_Decide(int32_t mode) { return mode == 0 || mode == 1 ? mode : MAPPALETTE_GetLocalDayNight(); }

}  // namespace

tagGMAPPALETTE *g_pstMapPalette = nullptr;

/* ---- Pool ------------------------------------------------------------------------- */

int32_t Palette_MEM_Initialize(void)
{
    if (s_pool) {
        return 0;
    }
    s_pool.reset(new (std::nothrow) uint8_t[GPALETTE_POOL_BYTES]);
    if (!s_pool) {
        return 2;
    }
    s_stMapPalette.pucPool = s_pool.get();
    mem_RanAllocator_Init(&s_stMapPalette.stPool, s_pool.get(), GPALETTE_POOL_BYTES);
    return 0;
}

void Palette_MEM_DeInitialize(void)
{
    s_pool.reset();
    s_stMapPalette.pucPool = nullptr;
    std::memset(&s_stMapPalette.stPool, 0, sizeof(s_stMapPalette.stPool));
}

void *Palette_MEM_Malloc(size_t size)
{
    return s_pool ? mem_RanAllocator_Malloc(&s_stMapPalette.stPool, size) : nullptr;
}

void Palette_MEM_Free(void *p)
{
    if (s_pool && p != nullptr) {
        mem_RanAllocator_Free(&s_stMapPalette.stPool, p);
    }
}

void Palette_MEM_SafeFree(void **p)
{
    if (p != nullptr) {
        Palette_MEM_Free(*p);
        *p = nullptr;
    }
}

/* ---- Life cycle ------------------------------------------------------------------ */

int32_t MAPPALETTE_Create(void)
{
    THEME_UnLoad();
    Palette_MEM_DeInitialize();
    std::memset(&s_stMapPalette, 0, sizeof(s_stMapPalette));
    g_n8Version = 0;
    if (Palette_MEM_Initialize() != 0) {
        return 0;
    }
    g_pstMapPalette = &s_stMapPalette;
    return 1;
}

void MAPPALETTE_Destroy(void)
{
    if (g_pstMapPalette == nullptr) {
        return;
    }
    if (s_stMapPalette.pstList != nullptr) {
        Palette_MEM_Free(s_stMapPalette.pstList->pstItems);
        void *list = s_stMapPalette.pstList;
        Palette_MEM_SafeFree(&list);
    }
    THEME_UnLoad();
    Palette_MEM_DeInitialize();
    std::memset(&s_stMapPalette, 0, sizeof(s_stMapPalette));
    g_n8Version = 0;
    g_pstMapPalette = nullptr;
}

/* ---- Loading and switching -------------------------------------------------------- */

int32_t MAPPALETTE_Load(const GCHAR *folder, const GCHAR *name)
{
    if (g_pstMapPalette == nullptr || folder == nullptr || name == nullptr) {
        return 0;
    }
    Gstrlcpy(s_stMapPalette.szThemeDir, folder, GPALETTE_PATH_UNITS);
    Gstrlcpy(s_stMapPalette.szThemeFile, name, GPALETTE_PATH_UNITS);
    const int32_t mode = palette_Decide(palette_Mode());
    return MAPPALETTE_LoadPltFile(palette_IndexOf(mode), mode) != 0 ? 1 : 0;
}

int32_t MAPPALETTE_LoadPltFile(int32_t themeIndex, int32_t mode)
{
    if (g_pstMapPalette == nullptr) {
        return 0;
    }
    tagGMAPPALETTE &pal = s_stMapPalette;
    if (pal.bLoaded == 1) {
        if (themeIndex < 0 || themeIndex >= pal.lThemeCount || (mode != 0 && mode != 1)) {
            return 0;
        }
        if (themeIndex == pal.lThemeIndex && mode == pal.lMode) {
            return 1;
        }
    }
    if (s_bLoading) {
        // A palette parameter written by the load below: nothing more to load.
        return 1;
    }
    GCHAR path[2 * GPALETTE_PATH_UNITS];
    Gstrlcpy(path, pal.szThemeDir, 2 * GPALETTE_PATH_UNITS);
    Gstrlcat(path, pal.szThemeFile, 2 * GPALETTE_PATH_UNITS);
    if (THEME_Load(path, mode, themeIndex) != GTHEME_OK) {
        return 0;
    }
    pal.lThemeIndex = themeIndex;
    pal.lMode = mode;
    pal.bLoaded = 1;
    // Both palette parameters follow the theme; their setters come back here
    // and find the set loaded.
    s_bLoading = true;
    const int16_t index = static_cast<int16_t>(themeIndex);
    CFG_SetParam(G_PALETTE_DAY, &index);
    CFG_SetParam(G_PALETTE_NIGHT, &index);
    s_bLoading = false;
    MAPPUB_SetPaletteInfo(mode, themeIndex);
    return 2;
}

int32_t MAPPALETTE_ChangePaletteMode(int32_t mode)
{
    if (!palette_Switchable()) {
        return 1;
    }
    const int32_t decided = palette_Decide(mode);
    return MAPPALETTE_LoadPltFile(palette_IndexOf(decided), decided) != 0 ? 1 : 0;
}

int32_t MAPPALETTE_SetPalette(int32_t themeIndex, int32_t mode)
{
    if (!palette_Switchable()) {
        return 1;
    }
    return MAPPALETTE_LoadPltFile(themeIndex, palette_Decide(mode)) != 0 ? 1 : 0;
}

int32_t MAPPALETTE_SetAutoPaletteMode(int32_t themeIndex, int32_t mode)
{
    const int32_t decided = mode == -1 ? MAPPALETTE_GetLocalDayNight() : mode;
    const int32_t result = MAPPALETTE_LoadPltFile(themeIndex, decided);
    if (result == 2 && g_pstPub != nullptr && g_pstPub->stState.pfnAutoMode != nullptr) {
        g_pstPub->stState.pfnAutoMode();
    }
    return result != 0 ? 1 : 0;
}

int32_t MAPPALETTE_GetPaletteMode(int32_t *mode)
{
    if (g_pstMapPalette == nullptr || mode == nullptr) {
        return 0;
    }
    *mode = MAPPALETTE_GetLocalDayNight();
    return 1;
}

int32_t MAPPALETTE_IsDayTime(const int32_t now[2], const int32_t sunrise[2], const int32_t sunset[2])
{
    if (now == nullptr || sunrise == nullptr || sunset == nullptr) {
        return 0;
    }
    const int32_t t = now[0] * 60 + now[1];
    return sunrise[0] * 60 + sunrise[1] < t && t < sunset[0] * 60 + sunset[1] ? 1 : 0;
}

/* ---- Lists and values --------------------------------------------------------------- */

int32_t MAPPALETTE_GetPaletteList(int32_t dayFlag, void *list)
{
    if (g_pstMapPalette == nullptr || list == nullptr || s_stMapPalette.bLoaded != 1) {
        return 0;
    }
    tagGMAPPALETTE &pal = s_stMapPalette;
    if (pal.pstList != nullptr) {
        Palette_MEM_Free(pal.pstList->pstItems);
        void *old = pal.pstList;
        Palette_MEM_SafeFree(&old);
        pal.pstList = nullptr;
    }
    auto *fresh = static_cast<tagGPALETTELIST *>(Palette_MEM_Malloc(sizeof(tagGPALETTELIST)));
    auto *items = static_cast<tagGPALETTEITEM *>(
        Palette_MEM_Malloc(sizeof(tagGPALETTEITEM) * static_cast<size_t>(pal.lThemeCount)));
    if (fresh == nullptr || items == nullptr ||
        THEME_GetThemeNameList(dayFlag == 1 ? 0 : 1, items) != 0) {
        Palette_MEM_Free(items);
        Palette_MEM_Free(fresh);
        return 0;
    }
    fresh->lCount = pal.lThemeCount;
    fresh->pstItems = items;
    pal.pstList = fresh;
    *static_cast<tagGPALETTELIST *>(list) = *fresh;
    return 1;
}

int32_t MAPPALETTE_GetRGBA(int32_t key, int32_t slot, tagGRGBA *out) { return THEME_GetRGBA(key, slot, out); }

int32_t MAPPALETTE_GetLineWidth(int32_t row, int32_t byteIndex) { return THEME_GetLineWidth(row, byteIndex); }
