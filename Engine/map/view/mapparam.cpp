/*
 * Map parameter store (mapparam.h): the eleven options and the moved-map
 * test against the car's hand-placed, raw and matched positions.
 */
#include "Engine/map/view/mapparam.h"

#include <cstring>

#include "Engine/frame/kernel/mek.h"
#include "Engine/frame/middle/vmmid.h"
#include "Engine/map/view/mapdata.h"

namespace {

tagGMIDPARAM s_stMidParam;
constexpr int32_t kInitial[GMAPPARAM_COUNT] = {0, 0, 0, 0, 1, 1, 1, 3, 1, 0, 1};

bool param_Valid(int32_t option) { return option >= 0 && option < GMAPPARAM_COUNT && g_pstMidParam != nullptr; }

}  // namespace

tagGMIDPARAM *g_pstMidParam = nullptr;

int32_t MAPPARAM_Create(void)
{
    g_pstMidParam = &s_stMidParam;
    std::memcpy(s_stMidParam.alOption, kInitial, sizeof(kInitial));
    return 1;
}

void MAPPARAM_Destroy(void) {}

int32_t MAPPARAM_SetVMMapParam(int32_t option, int32_t value)
{
    if (!param_Valid(option)) {
        return -1;
    }
    const int32_t old = g_pstMidParam->alOption[option];
    g_pstMidParam->alOption[option] = value;
    return old;
}

int32_t MAPPARAM_GetVMMapParam(int32_t option)
{
    return param_Valid(option) ? g_pstMidParam->alOption[option] : -1;
}

int32_t MAPPARAM_GetMapViewMoveStatus(void *view)
{
    if (g_pstViewData == nullptr) {
        return 0;
    }
    if (view == nullptr) {
        view = MAPDATA_GetViewObject(g_pstViewData->eCurViewType);
        if (view == nullptr) {
            view = MAPDATA_GetMainObject();
        }
    }
    tagGMAPOBJINFO info;
    std::memset(&info, 0, sizeof(info));
    if (view == nullptr || MEK_GRA_GetMapObjInfo(view, &info) != 0) {
        return 0;
    }
    const tagGCOORD &hand = g_pstViewData->stAdjustPoint;
    bool moved = info.nCenterX != hand.x || info.nCenterY != hand.y;
    // The raw receiver position joins this test when the location module
    // hands it out; the matched position is the car of the view.
    tagGMAPCARINFO car;
    std::memset(&car, 0, sizeof(car));
    if (MAPPUB_GetCarInfoEx(nullptr, &car) == 0 && info.nCenterX == car.stCoord.x) {
        return moved && info.nCenterY != car.stCoord.y ? 1 : 0;
    }
    return moved ? 1 : 0;
}
