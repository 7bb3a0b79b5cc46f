// The text preprocessor: creation, listener, run and token groups.
// Placeholder until package C fills it in: creation fails.
#include "speech/engine/text/sy_prep_private.h"

extern "C" {

syPrep *createTextPreprocessor(syEnv *env, syResPackList *packs, syCpSelector *source, syRouter *sink,
                               syFilter *filter, syOutChannel *progress, syParamListener **params,
                               syPromptSounds *soundLexicon, uint8_t userMode)
{
    (void)packs;
    (void)source;
    (void)sink;
    (void)filter;
    (void)progress;
    (void)params;
    (void)soundLexicon;
    (void)userMode;
    syEnv_Fail(env);
    return nullptr;
}

void syPrep_SetSectionMask(syPrep *prep, uint32_t mask)
{
    if (prep != nullptr)
        syPrep_Record(prep)->sectionMask = mask;
}

}  // extern "C"

uint32_t readEnglishDefault(SyPrep *p)
{
    (void)p;
    return 0;
}
