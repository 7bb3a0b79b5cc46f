/* The English text processor class (bids for English chunks). C-compatible. */
#pragma once

#include "speech/engine/backend/sy_out.h"
#include "speech/engine/chain/sy_chooser.h"
#include "speech/engine/chain/sy_proc.h"
#include "speech/engine/frame/sy_param.h"
#include "speech/engine/frame/sy_res.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The class over the packs, with the sound chooser, writing to channel;
 * registers its listener on params. null with the status word 0 on failure. */
syProcClass *createEnglishClass(syEnv *env, syResPackList *packs, syChooser *chooser, syOutChannel *channel,
                                syParamListener **params);

#ifdef __cplusplus
}
#endif
