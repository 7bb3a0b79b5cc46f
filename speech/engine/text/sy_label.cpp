// Phonetic labelling: the last five operations of the preprocessor.
// Placeholder until package F fills it in: labelling never starts.
#include "speech/engine/text/sy_prep_private.h"

#include "speech/engine/sytts.h"

uint32_t syPrep_ResetLabel(syPrep *prep)
{
    (void)prep;
    return 0;
}

uint32_t syPrep_CollectLabelPinyin(syPrep *prep)
{
    (void)prep;
    return SYTTS_ERR_ARGUMENT;
}

uint32_t syPrep_CheckLabelText(syPrep *prep)
{
    (void)prep;
    return SYTTS_ERR_ARGUMENT;
}

uint32_t syPrep_AlignLabel(syPrep *prep, uint32_t exact)
{
    (void)prep;
    (void)exact;
    return SYTTS_ERR_ARGUMENT;
}

uint32_t syPrep_WriteLabel(syPrep *prep, const void *text, uint32_t length, void *out, uint32_t *size,
                           uint32_t exact)
{
    (void)prep;
    (void)text;
    (void)length;
    (void)out;
    (void)exact;
    if (size != nullptr)
        *size = 0;
    return SYTTS_ERR_ARGUMENT;
}
