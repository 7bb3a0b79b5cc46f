// The code-page selector, the dispatch of syCp_CreateDecoder to the
// per-code-page creators and the code-point mode switch. Placeholder until
// package B fills it in: creation fails.
#include "speech/engine/text/sy_cp_private.h"

extern "C" {

syCpDecoderBase *syCp_OwnDecoder(syCpDecoder *dec)
{
    (void)dec;
    return nullptr;
}

syCpDecoder *syCp_CreateDecoder(syEnv *env, uint32_t codePage, syByteSource *src, syCharMap *map,
                                syResPackList *packs)
{
    (void)codePage;
    (void)src;
    (void)map;
    (void)packs;
    syEnv_Fail(env);
    return nullptr;
}

syCpSelector *syCp_CreateSelector(syEnv *env, syCpDecoder *const *decoders, const uint32_t *codePages,
                                  uint32_t count)
{
    (void)decoders;
    (void)codePages;
    (void)count;
    syEnv_Fail(env);
    return nullptr;
}

void syCp_SetCodePointMode(syCpSelector *sel, uint32_t on)
{
    (void)sel;
    (void)on;
}

}  // extern "C"
