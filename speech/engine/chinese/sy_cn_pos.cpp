// Part-of-speech tagging (being written).
#include "speech/engine/chinese/sy_cn_pos.h"

extern "C" {

int32_t syCnPos_Init(syEnv *env, syCnPos *pos, syResPackList *packs)
{
    (void)packs;
    pos->item = nullptr;
    return syEnv_Ok(env) ? -1 : 0;
}

void syCnPos_Release(syEnv *env, syCnPos *pos)
{
    (void)env;
    pos->item = nullptr;
}

int32_t syCnPos_Run(syEnv *env, syCnPipe *pipe, syCnRun *run)
{
    (void)pipe;
    (void)run;
    return syEnv_Ok(env) ? -1 : 0;
}

}  // extern "C"
