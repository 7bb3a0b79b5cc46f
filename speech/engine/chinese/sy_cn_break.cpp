// Phrase breaks (being written).
#include "speech/engine/chinese/sy_cn_break.h"

extern "C" {

int32_t syCnBreak_Init(syEnv *env, syCnBreak *brk, syResPackList *packs)
{
    (void)packs;
    brk->tree = nullptr;
    brk->costs = nullptr;
    return syEnv_Ok(env) ? -1 : 0;
}

void syCnBreak_Release(syEnv *env, syCnBreak *brk)
{
    (void)env;
    brk->tree = nullptr;
    brk->costs = nullptr;
}

int32_t syCnBreak_Run(syEnv *env, syCnBreak *brk, syCnRun *run)
{
    (void)brk;
    (void)run;
    return syEnv_Ok(env) ? -1 : 0;
}

}  // extern "C"
