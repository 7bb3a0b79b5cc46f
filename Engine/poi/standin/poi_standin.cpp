/*
 * POI search's product stand-in for what is not built yet: the POI kernel
 * under the middle modules (so every local search finds nothing), the
 * admin-area name search, online search, the POI data loaders and the
 * secondary POI set answer "not available" (Engine/frame/base/gstandin.h).
 * The worker, the middle modules (local search, admin areas, category
 * lists, priority categories, POI details), the record conversions, the
 * levels of an administrative code, the POI data library's start, shared
 * tables and admin-code functions, the kernel's text routines and
 * keyword match, and the kernel's start, parameters, current search area,
 * admin-area and category lists, city-data notices, the input prediction,
 * the admin-area name search, gate, relation and area details and telephone
 * area codes are real (Engine/poi).
 */
#include "Engine/data/dbl_loaders.h"
#include "Engine/data/dbl_services.h"
#include "Engine/frame/base/gstandin.h"
#include "Engine/location/loc_services.h"
#include "Engine/map/map_services.h"
#include "Engine/map/view/mapdraw.h"
#include "Engine/map/view/maptfb.h"
#include "Engine/map/view/maptir.h"
#include "Engine/map/view/maptmc.h"
#include "Engine/poi/poi_se_match.h"
#include "Engine/poi/poi_services.h"
#include "Engine/traffic/traffic_services.h"
#include "Engine/userdata/udata_services.h"
#include "dbl_forward_targets.h"
#include "layer_forward_targets.h"
#include "mek_forward_targets.h"
#include "mis_forward_targets.h"
#include "vmbl_calls_targets.h"
#include "vmbl_forward_targets.h"
#include "vmmid_calls_targets.h"
#include "vmmid_forward_targets.h"

using navi::standin::kUnavailable;

namespace {
std::once_flag s_once;
void notAvailable() { navi::standin::notAvailable(s_once, "POI search"); }
}  // namespace

int32_t GMCC_Cleanup(void) { return 0; }

int32_t GMCC_IsBusy(void)
{
    notAvailable();
    return 0;
}

int32_t GMCC_Startup(void) { return 0; }

int32_t MCC_GetPOIResult([[maybe_unused]] tagGPOIRESULT *result, [[maybe_unused]] int32_t *request)
{
    notAvailable();
    return kUnavailable;
}

int32_t MCC_SetMccDataPath([[maybe_unused]] const GCHAR *path)
{
    notAvailable();
    return kUnavailable;
}

int32_t MCC_StartSearchPOI([[maybe_unused]] void *condition)
{
    notAvailable();
    return kUnavailable;
}

int32_t MCC_Startup(void) { return 0; }

int32_t POI_GetNetCandidateAdareaList([[maybe_unused]] int32_t *list)
{
    notAvailable();
    return kUnavailable;
}

int32_t POI_GetNetPoiData([[maybe_unused]] void *data, [[maybe_unused]] uint32_t count)
{
    notAvailable();
    return kUnavailable;
}

int32_t POI_GetSuggestArea([[maybe_unused]] void *areas, [[maybe_unused]] uint32_t count)
{
    notAvailable();
    return kUnavailable;
}

int32_t POI_StartNetPOI([[maybe_unused]] void *condition, [[maybe_unused]] void *result)
{
    notAvailable();
    return kUnavailable;
}

int32_t diffpoil_Init([[maybe_unused]] const tagDBLOADINFO *load) { return 0; }

int32_t diffpoil_Uninit(void) { return 0; }

int32_t mcc_DeleteCityDB(void) { return 0; }

int32_t mcc_GetAdareaList([[maybe_unused]] void *list)
{
    notAvailable();
    return kUnavailable;
}

int32_t mcc_GetCategoryList([[maybe_unused]] void *list)
{
    notAvailable();
    return kUnavailable;
}

int32_t mcc_GetPOIList([[maybe_unused]] void *object, [[maybe_unused]] int32_t value, [[maybe_unused]] void *out)
{
    notAvailable();
    return kUnavailable;
}

int32_t mcc_GetParam([[maybe_unused]] int32_t option)
{
    notAvailable();
    return kUnavailable;
}

int32_t mcc_Init(void) { return 0; }

int32_t mcc_PrepareUpdateCityDB(void) { return 0; }

int32_t mcc_SearchPOI([[maybe_unused]] void *condition, [[maybe_unused]] void *result)
{
    notAvailable();
    return kUnavailable;
}

int32_t mcc_SetDataPath([[maybe_unused]] void *path)
{
    notAvailable();
    return kUnavailable;
}

int32_t mcc_SetParam([[maybe_unused]] int32_t option, [[maybe_unused]] int32_t *value)
{
    notAvailable();
    return kUnavailable;
}

int32_t mcc_Uninit(void) { return 0; }

int32_t mcc_UpdateCityDBFinished(void) { return 0; }

int32_t mccl_Init([[maybe_unused]] const tagDBLOADINFO *load) { return 0; }

int32_t mccl_Uninit(void) { return 0; }
