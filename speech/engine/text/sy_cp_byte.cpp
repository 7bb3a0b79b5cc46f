// The single-byte decoders: code page 437 (the single-byte rule) and 23456
// (phonetic notation). Placeholder until package B fills it in: creation
// fails.
#include "speech/engine/text/sy_cp_private.h"

extern "C" {

const syCpDecoderOps syCp_UsOps = {nullptr, nullptr, nullptr, nullptr};
const syCpDecoderOps syCp_PhoneticOps = {nullptr, nullptr, nullptr, nullptr};

syCpDecoder *syCp_CreateByte(syEnv *env, uint32_t codePage, syByteSource *src, syCharMap *map)
{
    (void)codePage;
    (void)src;
    (void)map;
    syEnv_Fail(env);
    return nullptr;
}

}  // extern "C"
