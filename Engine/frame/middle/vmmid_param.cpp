/*
 * The middle layer's parameter forwarders: the public VMBL_GetParam and the
 * business layer's parameter setter reach the configuration module here.
 */
#include "Engine/frame/config/cfg.h"
#include "Engine/frame/middle/vmmid.h"

int32_t VMMID_GetParam(int32_t id, void *value) { return CFG_GetParam(id, value); }

int32_t VMMID_SetParam(int32_t id, const void *value) { return CFG_SetParam(id, value); }
