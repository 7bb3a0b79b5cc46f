// The code-page 936 decoder (GBK pairs, GB18030 four-byte sequences). Placeholder until package B fills it in: creation fails.
#include "speech/engine/text/sy_cp_private.h"

extern "C" {

const syCpDecoderOps syCp_GbkOps = {nullptr, nullptr, nullptr, nullptr};

syCpDecoder *syCp_CreateGbk(syEnv *env, syByteSource *src, syCharMap *map, syResPackList *packs)
{
    (void)src;
    (void)map;
    (void)packs;
    syEnv_Fail(env);
    return nullptr;
}

}  // extern "C"
