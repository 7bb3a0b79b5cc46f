// Polyphone choice by context (being written).
#include "speech/engine/chinese/sy_cn_poly.h"

extern "C" {

int32_t syCnPoly_Open(syEnv *env, syCnPoly *poly, syResPackList *packs, uint8_t kind)
{
    (void)packs;
    (void)kind;
    poly->item = nullptr;
    return syEnv_Ok(env) ? -1 : 0;
}

void syCnPoly_Close(syEnv *env, syCnPoly *poly)
{
    (void)env;
    poly->item = nullptr;
}

int32_t syCnPoly_Run(syEnv *env, syCnPipe *pipe, syCnRun *run, int32_t nameFlag)
{
    (void)pipe;
    (void)run;
    (void)nameFlag;
    return syEnv_Ok(env) ? -1 : 0;
}

}  // extern "C"
