// The code-page 950 decoder (Big5 pairs and the extension list). Placeholder until package B fills it in: creation fails.
#include "speech/engine/text/sy_cp_private.h"

extern "C" {

const syCpDecoderOps syCp_Big5Ops = {nullptr, nullptr, nullptr, nullptr};

syCpDecoder *syCp_CreateBig5(syEnv *env, syByteSource *src, syCharMap *map, syResPackList *packs)
{
    (void)src;
    (void)map;
    (void)packs;
    syEnv_Fail(env);
    return nullptr;
}

}  // extern "C"
