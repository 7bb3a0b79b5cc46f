// The character mapper. Placeholder until package A fills it in: creation fails.
#include "speech/engine/text/sy_charmap.h"
#include "speech/engine/text/sy_cp_private.h"

extern "C" {

syCharMap *syCharMap_Init(syEnv *env, syResPackList *packs, syParamListener **params)
{
    (void)packs;
    (void)params;
    syEnv_Fail(env);
    return nullptr;
}

uint32_t syCharMap_Map(syCharMap *map, uint32_t cp, uint8_t out[2], uint8_t *cls)
{
    (void)map;
    (void)cp;
    (void)out;
    if (cls != nullptr)
        *cls = SY_CP_CLASS_END;
    return 0;
}

void syCharMap_Release(syEnv *env, syCharMap *map)
{
    (void)env;
    (void)map;
}

void syCharMap_SetCodePointMode(syCharMap *map, uint32_t on)
{
    (void)map;
    (void)on;
}

uint32_t syCharMap_CodePointMode(const syCharMap *map)
{
    (void)map;
    return 0;
}

uint32_t syCharMap_LastCodePoint(const syCharMap *map)
{
    (void)map;
    return 0;
}

}  // extern "C"
