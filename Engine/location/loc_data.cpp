/*
 * The position data record as a whole (see loc_data.h).
 *
 * Called by the middle layer's start-up and clean-up (LOC_Startup,
 * LOC_Cleanup), by the application through the middle facade (VMMID_*) and
 * by the receiver parsers. Calls the kernel facade (MEK_LOC_*), the national
 * offset (Location_SetGpsToVM), the BeiDou and HIPPO parsers' lifecycles, and
 * the car step for its share of the record.
 */
#include "Engine/location/loc_data.h"

#include <cstring>

#include "Engine/frame/config/gparam.h"
#include "Engine/frame/kernel/mek.h"
#include "Engine/frame/middle/vmmid.h"
#include "Engine/location/loc_carstep.h"
#include "Engine/location/loc_input.h"

namespace {

// G_LOC_GPS_TYPE of a receiver that speaks the HIPPO frame protocol.
constexpr int32_t kGpsTypeHippo = 2;
constexpr int32_t kNoPacketData = -1;

int32_t ReadParam(int32_t id)
{
    int32_t value = 0;
    return VMMID_GetParam(id, &value) == 0 ? value : 0;
}

int32_t KernelHookResult(int32_t kernel) { return kernel == 0 ? LOC_OK : -1; }

}  // namespace

int32_t LOC_Startup(void)
{
    LOC_Create();
    BDGPS_Create();
    HIPPO_Create();
    return 0;
}

int32_t LOC_Cleanup(void)
{
    MEK_LOC_UnInit();
    LOC_Destroy();
    BDGPS_Destroy();
    HIPPO_Destroy();
    return 0;
}

int32_t LOC_Create(void)
{
    LOC_ResetInput();
    LOC_ResetCarStep();
    g_pstLocInput->bHippo = ReadParam(G_LOC_GPS_TYPE) == kGpsTypeHippo ? 1 : 0;
    return LOC_OK;
}

void LOC_Destroy(void)
{
    tagGLOCINPUT &in = *g_pstLocInput;
    in.bOffset = 1;
    in.bHippo = 0;
    LOC_ClearSatellites();
    in.stFix = tagGGPSINFOEX{};
    in.stPlatformFix = tagGGPSINFOEX{};
    std::memset(&in.stSentences, 0, sizeof(in.stSentences));
    in.stCompass = tagGLOCCOMPASSREC{};
    in.lOffsetLongitude = 0;
    in.lOffsetLatitude = 0;
    LOC_DestroyCarStep();
}

int32_t LOC_SetGpsInfo(const tagGGPSINFOEX *fix)
{
    if (fix == nullptr) return LOC_ERR_ARGUMENT;
    g_pstLocInput->stFix = *fix;
    return LOC_OK;
}

int32_t LOC_SetOriginalGpsInfo(const tagGGPSINFOEX *fix)
{
    if (fix == nullptr) return LOC_ERR_ARGUMENT;
    tagGGPSINFOEX stored = *fix;
    if (g_pstLocInput->bOffset == 1) {
        int32_t x = 0;
        int32_t y = 0;
        // Outside the offset's area the position stays as received.
        if (Location_SetGpsToVM(&stored, &x, &y) == 1) {
            stored.lLongitude = x;
            stored.lLatitude = y;
        }
    }
    g_pstLocInput->stPlatformFix = stored;
    return LOC_OK;
}

void LOC_GetOrigianlGpsInfoEx(tagGGPSINFOEX *fix)
{
    if (fix == nullptr) return;
    *fix = g_pstLocInput->stPlatformFix;
}

int32_t LOC_GetSatelliteInfo(tagGSATELLITEINFO *info)
{
    if (info == nullptr) return LOC_ERR_ARGUMENT;
    std::memset(info, 0, sizeof(*info));
    for (const tagGSATELLITE &s : g_pstLocInput->astSatellite) {
        if (s.lNumber < 0) continue;
        info->astSatellite[info->lCount++] = s;
    }
    return LOC_OK;
}

int32_t LOC_SetSatelliteInfo(const tagGSATELLITEINFO *info)
{
    if (info == nullptr) return LOC_ERR_ARGUMENT;
    std::memcpy(g_pstLocInput->astSatellite, info->astSatellite, sizeof(g_pstLocInput->astSatellite));
    return LOC_OK;
}

void LOC_EnableO2(int32_t on) { g_pstLocInput->bOffset = on; }

int32_t LOC_UpdatePacketData(void) { return kNoPacketData; }

int32_t LOC_PrepareUpdateCityDB(const tagGADMINCODE *code)
{
    if (code == nullptr) return LOC_ERR_ARGUMENT;
    return KernelHookResult(MEK_LOC_PrepareUpdateCityDB(code));
}

int32_t LOC_UpdateCityDBFinished(const tagGADMINCODE *code)
{
    if (code == nullptr) return LOC_ERR_ARGUMENT;
    return KernelHookResult(MEK_LOC_UpdateCityDBFinished());
}

int32_t LOC_DeleteCityDB(const tagGADMINCODE *code)
{
    if (code == nullptr) return LOC_ERR_ARGUMENT;
    return KernelHookResult(MEK_LOC_DeleteCityDB(code));
}
