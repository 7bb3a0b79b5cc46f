// The middle-layer guidance's state and the helpers its source files share:
// the route check, the language, engine strings and the kernel's road data
// of one request.
#include <cstring>

#include "Engine/frame/config/cfg.h"
#include "Engine/frame/config/gparam.h"
#include "Engine/frame/config/gstr_language.h"
#include "Engine/frame/kernel/mek.h"
#include "Engine/guide/gud_services.h"
#include "Engine/guide/middle/gud.h"
#include "Engine/guide/middle/gud_state.h"

// Holds the middle layer's one guidance state object and reads kernel data into a block per
// request. gud_ResolveRoute turns a caller's handle, or null for the guided route, into the route
// to work on. gud_ReadRoadData then fills the block with the parts its flags ask for, and
// gud_ReleaseRoadData gives back the TMC pairs, the one part freed here. Language and text lookups
// fall back to 0 and an empty string, so their callers need no error path.
tagGGUIDANCE g_stguidance;
tagGGUIDANCE *g_pstguidance = &g_stguidance;

int32_t gud_ResolveRoute(void *route, void **out)
{
    if (out == nullptr) return GUD_ERR_ARGUMENT;
    *out = nullptr;
    if (route != nullptr) {
        if (GUD_IsValidateRouteHandle(route) != 1) return GUD_ERR_ARGUMENT;
        *out = route;
        return GUD_OK;
    }
    void *guided = MEK_GUIDE_GetCurrentGuideRoute();
    if (guided == nullptr) return GUD_ERR_NOT_GUIDING;
    *out = guided;
    return GUD_OK;
}

int32_t gud_Language(void)
{
    int32_t language = 0;
    if (CFG_GetParam(G_SYS_LANGUAGE, &language) != 0) return 0;
    return language;
}

const GCHAR *gud_String(int32_t index)
{
    static const GCHAR kEmpty[1] = {0};
    const GCHAR *text = GSTR_GetString(index);
    return text != nullptr ? text : kEmpty;
}

int32_t gud_ReadRoadData(void *route, int32_t what, tagGUDROADDATA *out)
{
    if (out == nullptr) return GUD_ERR_ARGUMENT;
    // Zeroing comes before the first failure exit behind the null check, so a failed block can
    // still go to gud_ReleaseRoadData.
    std::memset(out, 0, sizeof(*out));
    out->pRoute = route;
    if (route == nullptr) return GUD_ERR_DATA;
    // Both flags fill the same two fields; when both are set, the static road list wins.
    if ((what & (GUD_READ_ROADS | GUD_READ_MANEUVERS)) != 0) {
        tagVMROUTELISTREC *records = nullptr;
        const int32_t count = (what & GUD_READ_ROADS) != 0 ? MEK_GUIDE_GetStaticRoadList(route, &records)
                                                             : MEK_GUIDE_GetManeuverList(route, &records);
        if (count < 1 || records == nullptr) return GUD_ERR_DATA;
        out->pstRecords = records;
        out->lCount = count;
    }
    if ((what & GUD_READ_TIMES) != 0) {
        int32_t *times = nullptr;
        const int32_t count = MEK_GUIDE_GetTimeInfo(route, &times);
        if (count < 1 || times == nullptr) return GUD_ERR_DATA;
        out->plTimes = times;
        out->lTimeCount = count;
    }
    if ((what & GUD_READ_TMC) != 0) {
        tagGUDTMCPAIR *pairs = nullptr;
        const int32_t count = MEK_GUIDE_GetTmcInfo(route, &pairs);
        if (count < 1 || pairs == nullptr) {
            // The pairs are not in the block yet, so a later release would miss them.
            if (pairs != nullptr) MEK_GUIDE_FreeTmcInfo(route, &pairs);
            return GUD_ERR_DATA;
        }
        out->pstTmc = pairs;
        out->lTmcCount = count;
    }
    if ((what & GUD_READ_CAR) != 0) {
        if (MEK_GUIDE_GetCurCarInfo(&out->stCar) != 0) {
            // The car is read last, so this is the one failure that can happen while the block
            // already holds TMC pairs.
            gud_ReleaseRoadData(out);
            return GUD_ERR_DATA;
        }
    }
    return GUD_OK;
}

void gud_ReleaseRoadData(tagGUDROADDATA *data)
{
    if (data == nullptr || data->pstTmc == nullptr) return;
    MEK_GUIDE_FreeTmcInfo(data->pRoute, &data->pstTmc);
    data->pstTmc = nullptr;
    data->lTmcCount = 0;
}
