/*
 * The middle layer's positioning calls with a body of their own; the others
 * are plain forwards (vmmid_forward.tbl).
 *
 * The public API hands the offset switch over as a pointer to the value;
 * the location manager takes the value itself.
 */
#include <cstring>

#include "Engine/frame/middle/vmmid.h"
#include "vmmid_forward_targets.h"

int32_t VMMID_EnableO2(void *enable)
{
    if (enable == nullptr) return 1;
    int32_t on = 0;
    std::memcpy(&on, enable, sizeof(on));
    LOC_EnableO2(on);
    return 0;
}
