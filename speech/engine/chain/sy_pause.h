/* The pause processor: punctuation symbols (chunk type 2) become silences
 * through the filter; of the symbols fed before an end, the longest pause
 * is written once. C-compatible. */
#pragma once

#include <stdint.h>

#include "speech/engine/backend/sy_out.h"
#include "speech/engine/chain/sy_filter.h"
#include "speech/engine/chain/sy_proc.h"
#include "speech/engine/frame/sy_param.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct syPauseClass {
    syProcClass base;             /* bid: 2 for SY_CAT_SYMBOLS */
    syEnv *env;
    syOutChannel *channel;
    syFilter *filter;
    syParamListener **head;
    uint8_t userMode;             /* listener: user mode (3 -> 0) */
} syPauseClass;

typedef struct syPauseProc {
    syProc base;
    syPauseClass *cls;
    uint16_t pendingCode;         /* GBK code of the longest pause so far */
    int32_t pendingMs;
} syPauseProc;

/* A top-end class record with its listener on head, or null with the
 * status word 0. */
syProcClass *createPauseClass(syEnv *env, syOutChannel *channel, syFilter *filter, syParamListener **head);

#ifdef __cplusplus
}
#endif
