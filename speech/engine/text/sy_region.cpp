// Chinese / English region classification of the preprocessor's window.
// Placeholder until package D fills it in: nothing is classified.
#include "speech/engine/text/sy_prep_private.h"

void syPrep_ResetRegions(SyPrep *p)
{
    (void)p;
}

void syPrep_Classify(SyPrep *p)
{
    (void)p;
}
