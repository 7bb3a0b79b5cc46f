// The context questions' inventory and shared tables.
#include "speech/engine/data/sy_questions.h"

extern "C" {

uint8_t syQuestion_Param(uint32_t id)
{
    (void)id;
    return 0;
}

int32_t syToneSet_Contains(uint32_t set, uint32_t tone)
{
    (void)set;
    (void)tone;
    return 0;
}

int32_t syPosRange_Contains(uint32_t range, uint32_t pos)
{
    (void)range;
    (void)pos;
    return 0;
}

}  // extern "C"
