/*
 * The public API's functions with a body of their own (the forwards are
 * generated from vmbl_forward.tbl).
 */
#include "Engine/frame/api/vmbl.h"

#include "Engine/route/rou_services.h"

int32_t VMBL_StartRouteCalculation(int32_t mode) { return GROU_StartRouteCalculation(mode); }
