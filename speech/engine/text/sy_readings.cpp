// Character readings and the syllable names. Placeholder until package F
// fills it in: opening fails, nothing has a reading.
#include "speech/engine/text/sy_readings.h"

extern "C" {

syCharReadings *openCharReadings(syEnv *env, uint32_t allReadings, syResPackList *packs)
{
    (void)allReadings;
    (void)packs;
    syEnv_Fail(env);
    return nullptr;
}

void closeCharReadings(syEnv *env, syCharReadings *table)
{
    (void)env;
    (void)table;
}

uint32_t getCharReadings(syEnv *env, syCharReadings *table, const uint8_t cp[4], uint32_t len, int16_t *syllables,
                         uint8_t *tones, uint32_t *count)
{
    (void)env;
    (void)table;
    (void)cp;
    (void)len;
    (void)syllables;
    (void)tones;
    if (count != nullptr)
        *count = 0;
    return 0;
}

uint32_t syllableCount(void)
{
    return 0;
}

const char *syllableName(uint32_t id)
{
    (void)id;
    return nullptr;
}

}  // extern "C"
