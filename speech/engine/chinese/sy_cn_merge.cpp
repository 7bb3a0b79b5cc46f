// Rhythm-unit merging (being written).
#include "speech/engine/chinese/sy_cn_merge.h"

extern "C" {

int32_t syCnMerge_Open(syEnv *env, syCnMerge *merge, syResPackList *packs)
{
    (void)packs;
    merge->item = nullptr;
    return syEnv_Ok(env) ? -1 : 0;
}

void syCnMerge_Close(syEnv *env, syCnMerge *merge)
{
    (void)env;
    merge->item = nullptr;
}

int32_t syCnMerge_Run(syEnv *env, syCnPipe *pipe, syCnRun *run)
{
    (void)pipe;
    (void)run;
    return syEnv_Ok(env) ? -1 : 0;
}

}  // extern "C"
