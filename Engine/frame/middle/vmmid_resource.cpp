/*
 * The middle layer's resource and data services: the resource check the host
 * runs before start-up, the map data's presence, languages and country, the
 * configured folders, the stored car position and a few small services
 * (language, diagnostics mask, host file operations, user safety points).
 *
 * Called by the public API from the host's main thread; the resource check
 * loads the configuration (CFG_Startup), which the engine's start-up then
 * finds loaded.
 */
#include <cstring>

#include "Engine/frame/base/gfile.h"
#include "Engine/frame/base/gstring.h"
#include "Engine/frame/base/gtext.h"
#include "Engine/frame/config/cfg.h"
#include "Engine/frame/config/gparam.h"
#include "Engine/frame/kernel/mek.h"
#include "Engine/frame/middle/vmmid.h"
#include "vmmid_calls_targets.h"

namespace {

constexpr int32_t kRefused = 1;
constexpr int32_t kMissing = 3;
constexpr int32_t kFailed = -1;

// The region whose languages the data lists (the data's default region).
constexpr int32_t kDefaultRegion = 156;

uint32_t s_ulDiagnoseMask = 0;

bool res_IsSeparator(GCHAR c) { return c == '/' || c == '\\'; }

// folder + name into out (GMAX_PATH units); false when it would not fit with
// its terminator.
bool res_Join(GCHAR *out, const GCHAR *folder, const GCHAR *name)
{
    if (Gstrlen(folder) + Gstrlen(name) >= GMAX_PATH) {
        return false;
    }
    Gstrlcpy(out, folder, GMAX_PATH);
    Gstrlcat(out, name, GMAX_PATH);
    return true;
}

bool res_CanOpen(const GCHAR *path)
{
    GFILE *file = Gfopen(path, GSTR(u"r"));
    if (file == nullptr) {
        return false;
    }
    Gfclose(file);
    return true;
}

int32_t res_ReadParam(int32_t id)
{
    int32_t value = 0;
    CFG_GetParam(id, &value);
    return value;
}

// A file in a configured folder: 1 when the folder is not configured or the
// name does not fit, 3 when the file is missing.
int32_t res_CheckConfigured(const GCHAR *folder, const GCHAR *name)
{
    if (folder == nullptr || folder[0] == 0) {
        return kRefused;
    }
    return VMMID_CheckFile(folder, name);
}

// The resource files, in the order they are checked.
const GCHAR *const kResourceFiles[] = {
    GSTR(u"GResource.dat"), GSTR(u"frequentsoundinfo.dat"), GSTR(u"GLanguages.dat"),
    GSTR(u"GPOIType.dat"),  GSTR(u"simplesoundinfo.dat"),
};

bool res_IsTrueType(const GCHAR *path)
{
    return Gstrstr(path, GSTR(u"ttf")) != nullptr || Gstrstr(path, GSTR(u"TTF")) != nullptr;
}

}  // namespace

int32_t VMMID_CheckFile(const GCHAR *folder, const GCHAR *name)
{
    if (folder == nullptr || name == nullptr) {
        return kRefused;
    }
    GCHAR path[GMAX_PATH];
    if (!res_Join(path, folder, name)) {
        return kRefused;
    }
    return res_CanOpen(path) ? 0 : kMissing;
}

int32_t VMMID_CheckResource(const GCHAR *folder, int32_t *ok)
{
    if (folder == nullptr || ok == nullptr) {
        return kRefused;
    }
    *ok = 0;
    // The folder as given when it ends with a separator, else with "/" added.
    const int32_t length = Gstrlen(folder);
    if (length >= GMAX_PATH) {
        return kRefused;
    }
    GCHAR root[GMAX_PATH];
    Gstrlcpy(root, folder, GMAX_PATH);
    if (length == 0 || !res_IsSeparator(folder[length - 1])) {
        if (length + 1 >= GMAX_PATH) {
            return kRefused;
        }
        Gstrlcat(root, GSTR(u"/"), GMAX_PATH);
    }

    int32_t result = VMMID_CheckFile(root, GSTR(u"Gconfig.ini"));
    if (result != 0) {
        return result;
    }
    const int32_t started = CFG_Startup(root);
    if (CFG_IsLoaded() != 1) {
        return started;
    }

    const GCHAR *resPath = CFG_GetResPath();
    for (const GCHAR *name : kResourceFiles) {
        result = res_CheckConfigured(resPath, name);
        if (result != 0) {
            return result;
        }
    }
    // The theme the map managers will load: the GL theme for opaque-road or
    // anti-aliased drawing.
    const bool glTheme = res_ReadParam(G_MAP_ROAD_OPAQUE) != 0 || res_ReadParam(G_MAP_ANTIALIAS) == 1;
    result = res_CheckConfigured(resPath, glTheme ? GSTR(u"theme_gl.dat") : GSTR(u"theme.dat"));
    if (result != 0) {
        return result;
    }
    if (!res_CanOpen(CFG_GetChnFontPath())) {
        return kMissing;
    }
    const GCHAR *latinFont = CFG_GetEngFontPath();
    if (res_IsTrueType(latinFont) && !res_CanOpen(latinFont)) {
        return kMissing;
    }
    result = res_CheckConfigured(CFG_GetNetPath(), GSTR(u"NetConfig.txt"));
    if (result != 0) {
        return result;
    }
    *ok = 1;
    return 0;
}

int32_t VMMID_CheckAdareaData(const GCHAR *path, const tagGADMINCODE *code, int32_t *present)
{
    if (present != nullptr) {
        *present = 0;
    }
    if (path == nullptr || code == nullptr || present == nullptr) {
        return kRefused;
    }
    if (MEK_DAT_CheckAdareaData(path, code) == 1) {
        *present = 1;
        return 0;
    }
    return kMissing;
}

int32_t VMMID_InitData(const GCHAR *path)
{
    return MEK_DAT_Init(path != nullptr ? path : CFG_GetMapPath()) == 0 ? 0 : kFailed;
}

int32_t VMMID_UninitData(const GCHAR *)
{
    MEK_DAT_Uninit();
    return 0;
}

int32_t VMMID_GetSupportedLanguages(const GCHAR *, void **languages, int32_t *count)
{
    if (languages == nullptr || count == nullptr) {
        return kRefused;
    }
    *count = MEK_DAT_GetSupportedLanguages(kDefaultRegion, languages);
    return 0;
}

/* The data layer has one country for all data: the path and kind do not
 * change its answer. */
int32_t VMMID_GetCountryAreaCode(const GCHAR *, int32_t, int32_t *code)
{
    if (code == nullptr) {
        return kRefused;
    }
    *code = MEK_DAT_GetCountryAreaCode();
    return 0;
}

int32_t VMMID_GetResPath(const GCHAR **path)
{
    if (path == nullptr) {
        return kRefused;
    }
    *path = CFG_GetResPath();
    return 0;
}

int32_t VMMID_GetTTSPath(const GCHAR **path)
{
    if (path == nullptr) {
        return kRefused;
    }
    *path = CFG_GetTTSPath();
    return 0;
}

int32_t VMMID_GetOriginCCP(int32_t *lon, int32_t *lat)
{
    if (lon == nullptr || lat == nullptr) {
        return kRefused;
    }
    tagGCOORD position = {0, 0};
    int32_t direction = 0;
    CFG_GetCarStorage(&position, &direction);
    *lon = position.x;
    *lat = position.y;
    return 0;
}

int32_t VMMID_SetOriginCCP(const tagGCOORD *coord, int32_t flag)
{
    if (coord == nullptr) {
        return kRefused;
    }
    int32_t point[2] = {coord->x, coord->y};
    MAPPUB_SetOriginCCP(point, flag);
    return 0;
}

int32_t VMMID_GetLanuage(void) { return res_ReadParam(G_SYS_LANGUAGE); }

int32_t VMMID_RegisterUserFileOP(const tagGUSERFILEOP *ops)
{
    CFG_RegisterUserFileOP(ops);
    return 0;
}

uint32_t VMMID_GetDiagnoseMask(void) { return s_ulDiagnoseMask; }

uint32_t VMMID_SetDiagnoseMask(uint32_t bits, int32_t on)
{
    if (on == 1) {
        s_ulDiagnoseMask |= bits;
    } else {
        s_ulDiagnoseMask &= ~bits;
    }
    return s_ulDiagnoseMask;
}

int32_t VMMID_ClearUserSafeInfo(int32_t type)
{
    // The manager reports how many points went; nobody asks for that here.
    int32_t cleared = 0;
    return USA_ClearUserSafeInfo(type, &cleared);
}
