// Web addresses, e-mail addresses, abbreviations and acronyms in a token
// window. Placeholder until package D fills it in: nothing is recognised.
#include "speech/engine/text/sy_recognise.h"

extern "C" {

uint32_t urlLength(const syTokenView *view, uint32_t pos)
{
    (void)view;
    (void)pos;
    return 0;
}

uint32_t emailLength(const syTokenView *view, uint32_t pos)
{
    (void)view;
    (void)pos;
    return 0;
}

uint32_t abbreviationLength(const syTokenView *view, uint32_t pos)
{
    (void)view;
    (void)pos;
    return 0;
}

uint32_t isAcronym(const syTokenView *view, uint32_t pos)
{
    (void)view;
    (void)pos;
    return 0;
}

}  // extern "C"
