// The code-page 1200 and 1201 (UTF-16 LE and BE) decoder. Placeholder until package B fills it in: creation fails.
#include "speech/engine/text/sy_cp_private.h"

extern "C" {

const syCpDecoderOps syCp_Utf16Ops = {nullptr, nullptr, nullptr, nullptr};

syCpDecoder *syCp_CreateUtf16(syEnv *env, uint32_t bigEndian, syByteSource *src, syCharMap *map)
{
    (void)bigEndian;
    (void)src;
    (void)map;
    syEnv_Fail(env);
    return nullptr;
}

}  // extern "C"
