// Priority categories (PRI_*): the sixteen POI classes the map can show with
// priority. Their on/off state lives in the map module (its POI class mask,
// reached through the kernel facade); this module only lists and sets it.
#include "Engine/poi/poi_priority.h"

#include "Engine/frame/base/gstring.h"
#include "Engine/frame/config/gstr_language.h"
#include "Engine/frame/kernel/mek.h"
#include "Engine/map/module/map.h"
#include "Engine/poi/poi_services.h"

namespace {


struct PriorityState {
    tagGPRIORITYCATEGORY entries[GPRI_CATEGORY_COUNT];
    tagGPRIORITYCATEGORYLIST list;
    bool started;
};

PriorityState s_priority{};

}  // namespace

int32_t PRI_Startup(void)
{
    s_priority = PriorityState{};
    s_priority.list = {GPRI_CATEGORY_COUNT, s_priority.entries};
    s_priority.started = true;
    return 0;
}

int32_t PRI_Cleanup(void)
{
    s_priority = PriorityState{};
    return 0;
}

int32_t PRI_GetPriorityCategoryList(tagGPRIORITYCATEGORYLIST **list)
{
    if (list == nullptr || !s_priority.started) return GPOI_ERR_ARGUMENT;
    const int32_t mask = MEK_MAP_GetParam(GMAP_PARAM_POI_CLASSES);
    for (int32_t i = 0; i < GPRI_CATEGORY_COUNT; ++i) {
        tagGPRIORITYCATEGORY &e = s_priority.entries[i];
        e = tagGPRIORITYCATEGORY{};
        e.lIndex = i;
        e.lBit = 1 << i;
        e.bOn = (mask & e.lBit) != 0 ? 1 : 0;
        const GCHAR *name = GSTR_GetString(GPRI_FIRST_NAME + i);
        if (name != nullptr) Gstrlcpy(e.szName, name, GPRI_NAME_UNITS);
    }
    *list = &s_priority.list;
    return GPOI_OK;
}

int32_t PRI_SetPriorityCategory(int32_t count, const int32_t *indexes)
{
    if (count < 0 || (count > 0 && indexes == nullptr) || !s_priority.started) return GPOI_ERR_ARGUMENT;
    // Every index is checked before the map is touched: a bad list leaves the
    // user's classes as they were.
    int32_t mask = 0;
    for (int32_t i = 0; i < count; ++i) {
        if (indexes[i] < 0 || indexes[i] >= GPRI_CATEGORY_COUNT) return GPOI_ERR_ARGUMENT;
        mask |= 1 << indexes[i];
    }
    MEK_MAP_SetParam(GMAP_PARAM_POI_CLASSES, mask);
    return GPOI_OK;
}
