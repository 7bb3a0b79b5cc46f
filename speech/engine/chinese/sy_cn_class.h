/* The Chinese text processor class (bids for Chinese chunks). C-compatible. */
#pragma once

#include "speech/engine/backend/sy_out.h"
#include "speech/engine/chain/sy_proc.h"
#include "speech/engine/frame/sy_param.h"
#include "speech/engine/frame/sy_res.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The class over the packs, writing to channel; registers its listener on
 * params. null with the status word 0 on failure. */
syProcClass *syCnClass_Create(syEnv *env, syResPackList *packs, syOutChannel *channel, syParamListener **params);

#ifdef __cplusplus
}
#endif
