// The preprocessor's tokenizer: window fill, merges, tags, advance.
// Placeholder until package C fills it in: nothing is read.
#include "speech/engine/text/sy_prep_private.h"

void syPrep_ClearWindow(SyPrep *p)
{
    (void)p;
}

void syPrep_Fill(SyPrep *p)
{
    (void)p;
}

void syPrep_Advance(SyPrep *p, uint32_t n)
{
    (void)p;
    (void)n;
}
