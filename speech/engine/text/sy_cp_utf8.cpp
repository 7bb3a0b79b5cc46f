// The code-page 65001 (UTF-8) decoder. Placeholder until package B fills it in: creation fails.
#include "speech/engine/text/sy_cp_private.h"

extern "C" {

const syCpDecoderOps syCp_Utf8Ops = {nullptr, nullptr, nullptr, nullptr};

syCpDecoder *syCp_CreateUtf8(syEnv *env, syByteSource *src, syCharMap *map)
{
    (void)src;
    (void)map;
    syEnv_Fail(env);
    return nullptr;
}

}  // extern "C"
