/*
 * Starts and stops the data loaders as one layer and answers the engine's calls for descriptions,
 * administrative codes, update states and road attributes. The path in the shared load record
 * decides whether the layer is open: dbl_Init and dbl_BaseInit set it, their counterparts clear
 * it, and several path-taking calls open the layer for their own duration when it is empty. Reader
 * handles are created on first use and kept in globals that dbl_Uninit releases. The route and
 * guide libraries get function tables instead of calling the loaders directly. The globals have no
 * lock here, so callers must not start or stop the layer while other calls run.
 */
#include "Engine/data/dbl.h"

#include <algorithm>
#include <cstring>

#include "Engine/data/associateroad.h"
#include "Engine/data/dbadcode.h"
#include "Engine/data/dbadcode_point.h"
#include "Engine/data/dbglobal.h"
#include "Engine/data/dbl_io.h"
#include "Engine/data/dbl_loaders.h"
#include "Engine/data/dblpub.h"
#include "Engine/data/dblpub_value.h"
#include "Engine/data/m2dl_loader.h"
#include "Engine/frame/base/gstring.h"
#include "Engine/route/rou_guide.h"

namespace {

// Root path and start parameters of the open layer; an empty path means closed.
tagDBLOADINFO g_dbl_stLoadInfo;
// These three handles stay null until a call needs them, so code using them tests for null first.
void *g_dbl_AdCodeAssociationID = nullptr;
void *g_dbl_RoadAttrAssociationID = nullptr;
void *g_dbl_PoiRoadAssociationID = nullptr;
// Result buffer of dbl_GetAdmincode. The caller gets a pointer into it, so the next such call
// overwrites the previous answer.
tagGADMINCODE g_dbl_vstAdcodes[DBL_MAX_ADCODES];

bool isOpen() { return g_dbl_stLoadInfo.szPath[0] != 0; }

// ---- The data layer's entry points for the route data library ----

// Path and entry number of the file of 'type' that holds a mesh.
int32_t routeFindFile(uint32_t type, const tagGVAEOBJECTID *key, GCHAR *path, uint32_t *entry)
{
    // The first lookup fills the object that the second one turns into a path. The entry number is
    // written after both succeed, so a failed call leaves it alone.
    tagDBFILEOBJECT object{};
    if (!key || !path || !entry || dblpub_GetFileObjectIDByAreaMeshID(type, key, &object) != 0 ||
        dblpub_GetFileNameByAreaMeshID(&object, path) != 0) {
        return GD_ERR_FAILED;
    }
    *entry = object.unCityMeshID;
    return 0;
}

// City-level codes at a point.
int32_t routeCityCodes(void *handle, const tagGPOINT *point, tagGADMINCODE *codes, int32_t max)
{
    // Level 3 is asked for, yet a returned code is still converted to that level. If the
    // conversion fails or gives code 0, the code is kept as it came, so the count does not shrink.
    tagDBADCODEREQUEST request{3, 0, nullptr};
    if (!handle || !codes || dblpub_GetAdmincodes(handle, point, &request) != 0 || !request.pstCodes) {
        return 0;
    }
    int32_t n = 0;
    for (int32_t i = 0; i < request.nCount && n < max; ++i) {
        tagGADMINCODE city{};
        codes[n++] = dblpub_GetSpecLevelAdCode(&request.pstCodes[i], 3, &city) == 0 && city.lAdminCode != 0
                         ? city
                         : request.pstCodes[i];
    }
    return n;
}

// The city corridor file of a country's data.
int32_t routeFindCityCorridor(int32_t country, GCHAR *path)
{
    GCHAR dir[GMAX_PATH];
    GCHAR name[GMAX_PATH];
    // The country code serves as the region code and 0 is passed for the area below it; codes of 0
    // or less are refused before the cast to unsigned.
    if (!path || country <= 0 ||
        dblpub_GetFileName(static_cast<uint32_t>(country), 0, ROUL_FILE_CITY_CORRIDOR, dir, name) != 0 ||
        !navi::dbl::joinPath(path, {dir, name})) {
        return GD_ERR_FAILED;
    }
    return 0;
}

// These wrappers turn the table's untyped handles into the types of the road association
// functions. A handle passed to them must come from routeCreateLinks.
void *routeCreateLinks(void) { return associateroad_CreateAssociationID(); }
int32_t routeReleaseLinks(void *handle)
{
    return associateroad_ReleaseAssociationID(static_cast<tagDBASSOCHANDLE *>(handle));
}
int32_t routeIsCloseLinks(void *handle, const tagGADMINCODE *adcode)
{
    return associateroad_IsCloseFile(static_cast<tagDBASSOCHANDLE *>(handle), adcode);
}
int32_t routeLinksByPoi(void *handle, const void *poi, void **links)
{
    tagGVAEOBJECTID *out = nullptr;
    const int32_t n = associateroad_GetLinksByPOI(static_cast<tagDBASSOCHANDLE *>(handle),
                                                  static_cast<const tagDBASSOCPOI *>(poi), &out);
    // The list pointer is passed on whatever the count is, and stays null if the lookup did not
    // set it.
    if (links) *links = out;
    return n;
}

// Filled by position, so the entries must keep the member order of tagROULDATALAYER. The table is
// static, so its address stays valid however long the library keeps it.
const tagROULDATALAYER kRouteDataLayer = {
    dblpub_GetFileEncode,      routeFindFile,         dblpub_GetTopLayMapNo, dblpub_CreateAdCodeHandle,
    dblpub_ReleaseAdCodeHandle, dblpub_IsCloseAdCodeFile, routeCityCodes,     routeFindCityCorridor,
    routeCreateLinks,          routeReleaseLinks,     routeIsCloseLinks,     routeLinksByPoi,
    dblpub_GetDirByAdCode,
};

// The route data library reaches the data layer only through this table.
void giveRouteDataLayer() { roul_SetDataLayer(&kRouteDataLayer); }

// The guide-route builder walks a route's roads through the guidance-data
// loader; it gets the loader's entry points while the loader runs.
void *guideCreate(void) { return gdl_CreateAssociationID(); }
int32_t guideRelease(void *handle) { return gdl_ReleaseAssociationID(static_cast<tagGDLHANDLE *>(handle)); }
int32_t guideLoad(void *handle, tagGGUIDEINFOROAD *road, void **block)
{
    return gdl_LoadGuideInfo(static_cast<tagGDLHANDLE *>(handle), road, block);
}
const tagROUGUIDEDATALAYER kGuideDataLayer = {guideCreate, guideRelease, guideLoad};

// Also empties the path, so isOpen() is false from here on.
void clearLoadInfo() { std::memset(&g_dbl_stLoadInfo, 0, sizeof(g_dbl_stLoadInfo)); }

// A load record whose path is the region directory of a region code (the
// record's path unchanged when there is no such region).
tagDBLOADINFO withRegionDir(const tagDBLOADINFO &base, uint32_t regionCode)
{
    // Works on a copy, so the shared record can be passed in and keeps its root unless the caller
    // assigns the result back.
    tagDBLOADINFO load = base;
    GCHAR dir[GMAX_PATH];
    if (dblpub_GetRegionDir(regionCode, dir) == 0) {
        Gstrlcpy(load.szPath, dir, GMAX_PATH);
    }
    return load;
}

// The POI data library's start block: the region directory of a load
// record (a light start takes nothing else) and, for the full start, the 16
// bytes of the layer's start parameters, of which the first is the text
// language.
tagPOILINITPARAM poiStartBlock(const tagDBLOADINFO &load, bool light)
{
    // The block is handed to another library, so a change of its size stops the build here.
    static_assert(sizeof(tagPOILINITPARAM) == 536, "the POI data library's start block");
    // alParam[0] goes to lLanguage and the rest to aucReserved; equal sizes keep the memcpy below
    // within both arrays.
    static_assert(sizeof(load.alParam) == sizeof(int32_t) + sizeof(tagPOILINITPARAM{}.aucReserved),
                  "start parameters copied into the start block");
    // Zeroed first, so a light start passes 0 for the language and the remaining parameters.
    tagPOILINITPARAM block{};
    Gstrlcpy(block.szRootPath, load.szPath, POIL_PATH_UNITS);
    if (!light) {
        block.lLanguage = load.alParam[0];
        std::memcpy(block.aucReserved, &load.alParam[1], sizeof block.aucReserved);
    }
    return block;
}

// The temporary opening of the layer for calls made before the engine
// started it: opens on path when the layer is closed and closes
// again at the end of the scope.
class TempOpen {
public:
    // Selects which start of the POI library is made; the destructor reads the stored choice to
    // call the matching stop.
    enum class Poi { Base, Full };
    TempOpen(const GCHAR *path, Poi poi = Poi::Base, uint32_t regionCode = 156) : poi_(poi)
    {
        // An open layer is used as it is: path, poi and regionCode are ignored, and opened_ stays
        // false so that the destructor leaves the layer running.
        if (isOpen()) {
            ok_ = true;
            return;
        }
        if (!path || path[0] == 0 || dblpub_Init(path) != 0) {
            return;
        }
        opened_ = true;
        ok_ = true;
        // Recording the path makes isOpen() true for the scope, so a TempOpen nested inside does
        // not open a second time.
        Gstrlcpy(g_dbl_stLoadInfo.szPath, path, GMAX_PATH);
        // The region directory goes into the POI start block alone; the shared record keeps the
        // root that callers read during the scope.
        const tagDBLOADINFO load = withRegionDir(g_dbl_stLoadInfo, regionCode);
        const tagPOILINITPARAM block = poiStartBlock(load, poi_ == Poi::Base);
        if (poi_ == Poi::Base) {
            poil_InitBase(&block);
        } else {
            poil_Init(&block);
        }
    }
    ~TempOpen()
    {
        // Nothing was started by this object, either because the layer was already open or because
        // opening failed.
        if (!opened_) {
            return;
        }
        if (poi_ == Poi::Base) {
            poil_UinitBase();
        } else {
            poil_Uninit();
        }
        // The handle has to go before dblpub_Uninit below, and the global is reset so that a later
        // call creates a new one.
        if (releaseAdCode_ && g_dbl_AdCodeAssociationID) {
            dblpub_ReleaseAdCodeHandle(g_dbl_AdCodeAssociationID);
            g_dbl_AdCodeAssociationID = nullptr;
        }
        dblpub_Uninit();
        clearLoadInfo();
    }
    TempOpen(const TempOpen &) = delete;
    TempOpen &operator=(const TempOpen &) = delete;
    bool ok() const { return ok_; }
    // Takes effect if this object opened the layer. In a layer that was already open the handle is
    // kept for later calls.
    void releaseAdCodeHandle() { releaseAdCode_ = true; }

private:
    Poi poi_;
    bool opened_ = false;
    bool ok_ = false;
    bool releaseAdCode_ = false;
};

// For other kinds the update functions return 0 and change nothing.
bool knownUpdateKind(int32_t kind) { return kind == 0 || kind == 1 || kind == 3 || kind == 6; }

}  // namespace

const tagDBLOADINFO *dbl_GetLoadInfo(void) { return &g_dbl_stLoadInfo; }

// Success depends on the arguments and dblpub_Init alone; the results of the optional loaders
// started by the flags are not examined.
int32_t dbl_Init(uint32_t flags, const tagGINITPATHS *paths)
{
    if (!paths) {
        return DBL_ERR_NO_DATA;
    }
    // Built locally first, so a failed start leaves the shared record as it was.
    tagDBLOADINFO load{};
    Gstrlcpy(load.szPath, paths->szPath[0], GMAX_PATH);
    std::memcpy(load.alParam, paths->alLoaderParam, sizeof(load.alParam));
    if (dblpub_Init(load.szPath) != 0) {
        return DBL_ERR_NO_DATA;
    }
    g_dbl_stLoadInfo = load;
    if (flags & DBL_BIT_MAP) {
        m2dl_Init(&g_dbl_stLoadInfo);
        imgl_Init(&g_dbl_stLoadInfo);
    }
    if (flags & DBL_BIT_GUIDE) {
        gdl_Init(&g_dbl_stLoadInfo);
        // The table is handed over after the loader has started, since its functions lead straight
        // into that loader.
        RoutePro_SetDataLayer(&kGuideDataLayer);
    }
    // The order matters here: loaders above get the data root, those below the directory of region
    // 156 if it exists. Moving a start across this line changes the path it receives.
    g_dbl_stLoadInfo = withRegionDir(g_dbl_stLoadInfo, 156);
    if (flags & DBL_BIT_POI) {
        const tagPOILINITPARAM block = poiStartBlock(g_dbl_stLoadInfo, false);
        poil_Init(&block);
    }
    if (flags & DBL_BIT_DIFFPOI) diffpoil_Init(&g_dbl_stLoadInfo);
    if (flags & DBL_BIT_3D) m3dl_Init(&g_dbl_stLoadInfo);
    if (flags & DBL_BIT_ROUTE) {
        // The library needs the table for its file lookups, so it is set before the start.
        giveRouteDataLayer();
        roul_Init();
    }
    if (flags & DBL_BIT_SAFETY) safel_Init(&g_dbl_stLoadInfo);
    if (flags & DBL_BIT_TOUR) tourl_Init(&g_dbl_stLoadInfo);
    if (flags & DBL_BIT_TRAFFIC) trafl_Init(&g_dbl_stLoadInfo);
    if (flags & DBL_BIT_MCC) mccl_Init(&g_dbl_stLoadInfo);
    if (flags & DBL_BIT_ONLINE) {
        // The online loader gets the same parameters but its own path; the shared record is not
        // altered by this.
        tagDBLOADINFO online = g_dbl_stLoadInfo;
        Gstrlcpy(online.szPath, paths->szPath[GINITPATH_NET], GMAX_PATH);
        net_m2dl_Init(&online);
        dblpub_SetNetSupport(1);
    }
    // The load record keeps the data root: it marks the layer open and is
    // the root of the temporary openings' checks.
    Gstrlcpy(g_dbl_stLoadInfo.szPath, load.szPath, GMAX_PATH);
    return 0;
}

// The flags given to dbl_Init are not remembered, so the caller has to pass the same ones again.
// On a closed layer the call does nothing and returns 0.
int32_t dbl_Uninit(uint32_t flags)
{
    if (!isOpen()) {
        return 0;
    }
    // Handles are released first, while the libraries that created them are still running.
    if (g_dbl_AdCodeAssociationID) {
        dblpub_ReleaseAdCodeHandle(g_dbl_AdCodeAssociationID);
    }
    if (g_dbl_RoadAttrAssociationID) {
        m2dl_ReleaseAssociationID(g_dbl_RoadAttrAssociationID);
    }
    if (g_dbl_PoiRoadAssociationID) {
        roul_ReleaseLinksHandle(g_dbl_PoiRoadAssociationID);
    }
    g_dbl_AdCodeAssociationID = nullptr;
    g_dbl_RoadAttrAssociationID = nullptr;
    g_dbl_PoiRoadAssociationID = nullptr;
    // From this point isOpen() is false, although the loaders below are still being stopped.
    clearLoadInfo();
    poil_Uninit();
    if (flags & DBL_BIT_DIFFPOI) diffpoil_Uninit();
    if (flags & DBL_BIT_MAP) {
        m2dl_Uninit();
        imgl_Uninit();
    }
    if (flags & DBL_BIT_GUIDE) {
        // Taking the table away first keeps the route builder from calling a loader that has
        // stopped.
        RoutePro_SetDataLayer(nullptr);
        gdl_Uninit();
    }
    dblpub_Uninit();
    if (flags & DBL_BIT_3D) m3dl_UnInit();
    if (flags & DBL_BIT_ROUTE) roul_UnInit();
    if (flags & DBL_BIT_SAFETY) safel_Uninit();
    if (flags & DBL_BIT_TOUR) tourl_Uninit();
    if (flags & DBL_BIT_TRAFFIC) trafl_UnInit();
    if (flags & DBL_BIT_MCC) mccl_Uninit();
    if (flags & DBL_BIT_ONLINE) net_m2dl_Uninit();
    return 0;
}

// Light start: the common data and the base part of the POI library, without the loaders that
// dbl_Init selects by flag. It is paired with dbl_BaseUninit.
int32_t dbl_BaseInit(const GCHAR *path)
{
    if (!path || dblpub_Init(path) != 0) {
        return GD_ERR_FAILED;
    }
    Gstrlcpy(g_dbl_stLoadInfo.szPath, path, GMAX_PATH);
    const tagPOILINITPARAM block = poiStartBlock(withRegionDir(g_dbl_stLoadInfo, 156), true);
    poil_InitBase(&block);
    return 0;
}

// Stops in the reverse order of dbl_BaseInit. Clearing the path lets later calls open the layer
// for themselves.
int32_t dbl_BaseUninit(void)
{
    poil_UinitBase();
    dblpub_Uninit();
    clearLoadInfo();
    return 0;
}

int32_t dbl_GetDescription(const GCHAR *path, const tagGADMINCODE *adcode, int32_t reserved, void *description)
{
    (void)reserved;
    auto *desc = static_cast<tagDBDESCRIPTION *>(description);
    if (!adcode || !desc) {
        return GD_ERR_FAILED;
    }
    TempOpen open(path);
    // Read after the TempOpen above, which may just have set the record. If the layer was open
    // before, its root takes the place of the caller's path.
    const GCHAR *root = isOpen() ? g_dbl_stLoadInfo.szPath : path;
    if (!open.ok()) {
        // Without an open layer the path can still lead to the overall description, so it is
        // passed as root for country code 0 and withheld for other countries.
        return dblpub_GetDescriptionByAdCode(adcode, desc, adcode->lCountryCode == 0 ? path : nullptr);
    }
    return dblpub_GetDescriptionByAdCode(adcode, desc, root);
}

int32_t dbl_GetDataVersion(const GCHAR *path, const tagGADMINCODE *adcode, int32_t reserved, void *version)
{
    auto *v = static_cast<tagDBVERSION *>(version);
    if (!v) {
        return GD_ERR_FAILED;
    }
    // Needs no initial value, because it is read only after a successful call has filled it.
    tagDBDESCRIPTION desc;
    if (dbl_GetDescription(path, adcode, reserved, &desc) != 0) {
        std::memset(v, 0, sizeof(*v));
        return GD_ERR_FAILED;
    }
    return dblpub_GetVersionData(v, desc.szVersion);
}

// Kind 0 takes the version from the description file, kind 1 from the POI library. Kind 1 ignores
// path and opens nothing, so that library must already be running. Other kinds fail without
// touching version.
int32_t dbl_GetDataVersionByAdCode(const GCHAR *path, const tagGADMINCODE *adcode, int32_t kind, void *version)
{
    auto *v = static_cast<tagDBVERSION *>(version);
    if (!adcode || !v) {
        return GD_ERR_FAILED;
    }
    if (kind == 0) {
        return dbl_GetDataVersion(path, adcode, 0, version);
    }
    if (kind == 1) {
        GCHAR text[GMAX_PATH] = {};
        if (poil_GetDataVersionByAdCode(adcode->lAdminCode, text) <= 0) {
            std::memset(v, 0, sizeof(*v));
            return GD_ERR_FAILED;
        }
        // Forces an end, so that the parser does not depend on the library having terminated a
        // full buffer.
        text[GMAX_PATH - 1] = 0;
        return dblpub_GetVersionData(v, text);
    }
    return GD_ERR_FAILED;
}

// Returns 1 for complete data and 0 otherwise, unlike the calls here that return 0 for success. A
// layer that cannot be opened also gives 0.
int32_t dbl_CheckAdareaData(const GCHAR *path, const tagGADMINCODE *adcode)
{
    TempOpen open(path);
    if (!open.ok()) {
        return 0;
    }
    return dblpub_CheckData(adcode) == 0 ? 1 : 0;
}

int32_t dbl_GetAdareaDataStatus(const GCHAR *path, const tagGADMINCODE *adcode)
{
    // Uses the full POI start on the region of the code's own country; region 156 stands in when
    // adcode is null.
    TempOpen open(path, TempOpen::Poi::Full, adcode ? static_cast<uint32_t>(adcode->lCountryCode) : 156u);
    if (!open.ok()) {
        return GD_ERR_FAILED;
    }
    return dblpub_GetAdareaDataStatus(adcode);
}

int32_t dbl_SetAdareaDataStatus(const tagGADMINCODE *adcode, int32_t flag)
{
    // Any flag other than 1 marks the area unavailable.
    return dblpub_SetAdareaDataStatus(adcode, flag == 1 ? DB_STATUS_AVAILABLE : DB_STATUS_UNAVAILABLE);
}

// Returns 1 when dir was written and 0 otherwise. The buffer must have room for GMAX_PATH units.
int32_t dbl_GetAdareaDirList(const GCHAR *path, const tagGADMINCODE *adcode, int32_t reserved, GCHAR *dir)
{
    (void)reserved;
    if (!dir) {
        return 0;
    }
    TempOpen open(path);
    GCHAR full[GMAX_PATH];
    if (!open.ok() || dblpub_GetDirByAdCode(adcode, full) != 0) {
        return 0;
    }
    const int32_t rootLength = Gstrlen(g_dbl_stLoadInfo.szPath);
    const int32_t length = Gstrlen(full);
    // Strips the root when the directory begins with it: root "/data/" and "/data/a/b/" give
    // "a/b/". The length is tested first so that the comparison stays inside the text; without a
    // match the full path is returned.
    const int32_t cut = length >= rootLength && std::memcmp(full, g_dbl_stLoadInfo.szPath, sizeof(GCHAR) * rootLength) == 0
                            ? rootLength
                            : 0;
    Gstrlcpy(dir, full + cut, GMAX_PATH);
    return 1;
}

int32_t dbl_GetAdmincode(const GCHAR *path, const tagGCOORD *point, void *request)
{
    auto *req = static_cast<tagDBADCODEREQUEST *>(request);
    if (!point || !req) {
        return GD_ERR_FAILED;
    }
    TempOpen open(path);
    // A handle made during a temporary opening must not outlive it, so its release is requested
    // before anything can create one.
    open.releaseAdCodeHandle();
    // Cleared before the lookup, so failed calls also return a pointer to an empty list, not to
    // older codes.
    std::memset(g_dbl_vstAdcodes, 0, sizeof(g_dbl_vstAdcodes));
    if (!open.ok()) {
        req->nCount = 0;
        req->pstCodes = g_dbl_vstAdcodes;
        return GD_ERR_FAILED;
    }
    if (!g_dbl_AdCodeAssociationID) {
        g_dbl_AdCodeAssociationID = dblpub_CreateAdCodeHandle();
    }
    // A separate request keeps the caller's structure free of the inner list pointer, which may
    // not be used once the handle is gone.
    tagDBADCODEREQUEST inner{req->lLevel, 0, nullptr};
    const tagGPOINT p{point->x, point->y, 0};
    if (!g_dbl_AdCodeAssociationID || dblpub_GetAdmincodes(g_dbl_AdCodeAssociationID, &p, &inner) != 0) {
        req->nCount = 0;
        req->pstCodes = g_dbl_vstAdcodes;
        return GD_ERR_FAILED;
    }
    const int32_t n = inner.nCount < DBL_MAX_ADCODES ? inner.nCount : DBL_MAX_ADCODES;
    // The copy keeps the codes readable after the scope's end has released the handle. Codes
    // beyond DBL_MAX_ADCODES are cut off and not counted.
    std::memcpy(g_dbl_vstAdcodes, inner.pstCodes, sizeof(tagGADMINCODE) * static_cast<size_t>(n));
    req->nCount = n;
    req->pstCodes = g_dbl_vstAdcodes;
    return n;
}

void *dbl_CreateAdCodeHandle(void) { return dblpub_CreateAdCodeHandle(); }
int32_t dbl_ReleaseAdCodeHandle(void *handle) { return dblpub_ReleaseAdCodeHandle(handle); }
int32_t dbl_IsCloseAdCodeFile(void *handle, const tagGADMINCODE *adcode) { return dblpub_IsCloseAdCodeFile(handle, adcode); }
int32_t dbl_GetSpecLevelAdCode(const tagGADMINCODE *adcode, int32_t level, tagGADMINCODE *out)
{
    return dblpub_GetSpecLevelAdCode(adcode, level, out);
}
int32_t dbl_GetADCodeByWorldMeshID(const tagGVAEOBJECTID *key, int32_t max, tagGADMINCODE *codes)
{
    return dblpub_GetADCodeByWorldMeshID(key, max, codes);
}

// The table's own pointer is passed out, not a copy, and the language count is returned.
int32_t dbl_GetSupportedLanguages(int32_t regionCode, void **list)
{
    const uint32_t *languages = nullptr;
    const int32_t n = dblpub_GetLanguageList(static_cast<uint32_t>(regionCode), &languages);
    if (list) {
        *list = const_cast<uint32_t *>(languages);
    }
    return n;
}

// Takes the first code at district level. When there is none, code is set to zeros as well as
// failure returned.
int32_t dbl_GetDetailAdmincode(void *handle, const tagGPOINT *point, tagGADMINCODE *code)
{
    if (!code) {
        return GD_ERR_FAILED;
    }
    tagDBADCODEREQUEST req{GDB_ADCODE_LEVEL_DISTRICT, 0, nullptr};
    if (dblpub_GetAdmincodes(handle, point, &req) != 0 || req.nCount < 1) {
        *code = {0, 0};
        return GD_ERR_FAILED;
    }
    *code = req.pstCodes[0];
    return 0;
}

// Passes on the lookup's own list without copying it, unlike dbl_GetAdmincode. A failed lookup
// gives a null list and count 0.
int32_t dbl_GetGenaralAdmincode(void *handle, const tagGPOINT *point, const tagGADMINCODE **list)
{
    tagDBADCODEREQUEST req{3, 0, nullptr};
    if (dblpub_GetAdmincodes(handle, point, &req) != 0) {
        if (list) *list = nullptr;
        return 0;
    }
    if (list) {
        *list = req.pstCodes;
    }
    return req.nCount;
}

int32_t dbl_GetADCodeByCenterPoint(const tagGPOINT *centre, int32_t distance, int32_t max, tagGADMINCODE *codes)
{
    if (!centre || !codes || max <= 0) {
        return 0;
    }
    tagGRECT rect;
    dblpub_GetMapRect(distance, centre, &rect);
    tagGVAEOBJECTID keys[4];
    // The area around the centre is covered by at most four meshes of level 15.
    const int32_t meshes = dblpub_GetWorldMeshIIDArray(15, &rect, 4, keys);
    int32_t n = 0;
    for (int32_t i = 0; i < meshes && n < max; ++i) {
        // Results are appended: with max 10 and 6 codes from the first mesh, the second gets room
        // for 4 and writes from index 6. Codes repeated between meshes are not removed here.
        n += dblpub_GetADCodeByWorldMeshID(&keys[i], max - n, codes + n);
    }
    return n;
}

int32_t dbl_GetCountryAreaCode(void) { return 156; }

int32_t dbl_SetCurPos(int32_t x, int32_t y)
{
    (void)x;
    (void)y;
    return 1;
}

// Call before a city's files are replaced. It marks the city unavailable, then drops decoded data
// and closes its files in the handles that exist. The handles stay usable for other cities, and
// the status call's result is returned.
int32_t dbl_PrepareUpdateCityDB(const tagGADMINCODE *city, int32_t kind)
{
    if (!knownUpdateKind(kind)) {
        return 0;
    }
    const int32_t result = dblpub_SetAdareaDataStatus(city, DB_STATUS_UNAVAILABLE);
    // Decoded data kept across handles may be of the files being replaced.
    m2dl_ForgetAreaMeshes();
    roul_ForgetLocBlocks();
    if (g_dbl_RoadAttrAssociationID) {
        m2dl_IsCloseFile(g_dbl_RoadAttrAssociationID, city);
    }
    if (g_dbl_AdCodeAssociationID) {
        dblpub_IsCloseAdCodeFile(g_dbl_AdCodeAssociationID, city);
    }
    if (g_dbl_PoiRoadAssociationID) {
        roul_IsCloseLinksFile(g_dbl_PoiRoadAssociationID, city);
    }
    return result;
}

// Does the same preparation as an update; the files themselves are not removed here.
int32_t dbl_DeleteCityDB(const tagGADMINCODE *city, int32_t kind) { return dbl_PrepareUpdateCityDB(city, kind); }

int32_t dbl_UpdateCityDBFinished(const tagGADMINCODE *city, int32_t kind)
{
    if (!knownUpdateKind(kind)) {
        return 0;
    }
    // The city goes back to unchecked, not straight to available, and its status is then queried;
    // the answer of that query is not used here.
    const int32_t result = dblpub_SetAdareaDataStatus(city, DB_STATUS_UNCHECKED);
    dblpub_GetAdareaDataStatus(city);
    m2dl_ForgetAreaMeshes();
    roul_ForgetLocBlocks();
    // Lookups made while the city was being replaced found nothing of it:
    // forget them so that the new data answers.
    if (g_dbl_AdCodeAssociationID) {
        dblpub_IsCloseAdCodeFile(g_dbl_AdCodeAssociationID, city);
    }
    return result;
}

int32_t dbl_GetRoadAttr(const void *objectId, int32_t direction, void *attr)
{
    // The layer's own reader handle lives from here to dbl_Uninit, which
    // releases it only while the layer is open.
    if (!objectId || !attr || !isOpen()) {
        return GD_ERR_FAILED;
    }
    if (!g_dbl_RoadAttrAssociationID) {
        g_dbl_RoadAttrAssociationID = m2dl_CreateAssociationID();
    }
    tagGVAEOBJECTID key{};
    // Copied bytewise, because the caller's untyped pointer need not be aligned for the structure.
    std::memcpy(&key, objectId, sizeof key);
    tagGMESHROAD road{};
    if (!g_dbl_RoadAttrAssociationID || m2dl_GetRoad(g_dbl_RoadAttrAssociationID, &key, direction, &road) != 0) {
        return GD_ERR_FAILED;
    }
    tagDBROADATTR out{};
    out.stRoadID = key;
    // Packs layer into bits 0-7, revision into 8-15 and area into 16-31: layer 15, revision 0 and
    // area 2 give 0x0002000F.
    out.aunIDWords[0] = static_cast<uint32_t>(key.u8LayerID) | static_cast<uint32_t>(key.u8Rev) << 8 |
                        static_cast<uint32_t>(key.u16AdareaID) << 16;
    out.aunIDWords[1] = key.unMeshID;
    out.lRoadWord = static_cast<int32_t>(road.stProp.unWord);
    // Going through 16 unsigned bits prevents sign extension: -1 is reported as 65535.
    out.lProperty = static_cast<uint16_t>(road.stProp.sValue);
    out.lFiveTimes = static_cast<int32_t>(road.stProp.unFiveTimes);
    out.lLineKind = road.stLine.ucKind;
    out.lWidthClass = road.stProp.ucWidth;
    // Shape points: x and y lead every point format that has any.
    const int32_t size = dblpub_GetPointSize(road.stLine.ucFormat & 0xF);
    // A point shorter than two 32-bit values holds no x and y; both end points then stay zero.
    if (road.stLine.pPoints && road.stLine.usCount > 0 && size >= static_cast<int32_t>(2 * sizeof(int32_t))) {
        const auto *bytes = static_cast<const uint8_t *>(road.stLine.pPoints);
        // Steps by the format's point size, so further values in a point are skipped: point 3 of
        // size 12 has x at byte 36 and y at byte 40.
        const auto pointAt = [&](uint32_t i, tagGPOINT &p) {
            std::memcpy(&p.x, bytes + static_cast<size_t>(i) * static_cast<size_t>(size), sizeof p.x);
            std::memcpy(&p.y, bytes + static_cast<size_t>(i) * static_cast<size_t>(size) + sizeof p.x, sizeof p.y);
        };
        pointAt(0, out.stFirst);
        // For a line with a single point this is the first point again.
        pointAt(road.stLine.usCount - 1u, out.stLast);
    }
    if (road.unNameWord != 0) {
        // The name is looked up in the road's own mesh, so only the object number of the key
        // changes.
        tagGVAEOBJECTID nameKey = key;
        nameKey.unObjectID = road.unNameWord;
        if (m2dl_GetName(g_dbl_RoadAttrAssociationID, &nameKey, GMAX_NAME, out.szName) != 0) {
            out.szName[0] = 0;  // a name that cannot be read leaves the road without one
        }
    }
    // Lanes beyond GDB_MAX_LANES are dropped, and the unused entries of ausLanes stay 0.
    const uint32_t lanes = std::min<uint32_t>(road.unLaneCount, GDB_MAX_LANES);
    for (uint32_t i = 0; i < lanes && road.psLanes; ++i) {
        out.ausLanes[i] = static_cast<uint16_t>(road.psLanes[i]);
    }
    // Written in one piece at the end, so attr is untouched on failure. It must have room for a
    // tagDBROADATTR.
    std::memcpy(attr, &out, sizeof out);
    return 0;
}

int32_t dbl_GetLinksByPOI(const void *poi, void **links)
{
    if (!g_dbl_PoiRoadAssociationID) {
        // dbl_Init sets this table only with DBL_BIT_ROUTE, so it is given here again before the
        // handle is created.
        giveRouteDataLayer();
        g_dbl_PoiRoadAssociationID = roul_CreateLinksHandle();
    }
    if (!g_dbl_PoiRoadAssociationID) {
        // Without a handle the count is 0 and links is left as the caller set it.
        return 0;
    }
    return roul_GetLinksByPOI(g_dbl_PoiRoadAssociationID, poi, links);
}

int32_t dbl_imgl_GetCurrentImagePix(int32_t kind, uint32_t *size) { return imgl_GetCurrentImagePix(kind, size); }
int32_t dbl_roul_GetRouDataTotalSize(void *request) { return roul_GetRouDataTotalSize(request); }
int32_t dbl_roul_LoadDataToBuffer(void *request, void *buffer) { return roul_LoadDataToBuffer(request, buffer); }
int32_t dbl_m2dl_GetWorldMeshIDByAreaMeshID(const void *areaKey, void *worldKey)
{
    return m2dl_GetWorldMeshIDByAreaMeshID(areaKey, worldKey);
}
