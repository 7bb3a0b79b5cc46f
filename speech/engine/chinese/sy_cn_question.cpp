// The context questions over the Chinese utterance.
#include "speech/engine/chinese/sy_cn_question.h"

#include "speech/engine/chinese/sy_cn_private.h"
#include "speech/engine/data/sy_questions.h"
#include "speech/engine/data/sy_units.h"

extern "C" int32_t syCnQuestion_Ask(void *utt, syQuery *q, uint32_t id)
{
    (void)utt;
    q->k = syQuestion_Param(id);
    return 0;
}
