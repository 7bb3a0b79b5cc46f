/* A read-only view of a finished Chinese sentence, for the front end's
 * tools and the back end's stand-in: what each syllable became. C-compatible. */
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct syCnSylView {
    uint8_t script;       /* 1 Chinese, 2 Latin */
    uint8_t initial;      /* Chinese: initial and final codes */
    uint8_t final_;
    uint8_t tone;         /* tone code */
    uint8_t breakBefore;
    uint8_t pos;
    int8_t rhythm;        /* rhythm code of the slot */
    uint8_t text[2];      /* the syllable's character (GBK), or its first letter */
    uint8_t unitCount;
    uint8_t units[8];     /* at most 8 shown */
} syCnSylView;

/* The real syllables (sentinels left out) of the sentence utt, at most max;
 * answers how many the sentence holds. */
uint32_t syCnUtt_Syllables(const void *utt, syCnSylView *out, uint32_t max);
/* The sentence's language kind (1 Mandarin, 4 Cantonese). */
uint32_t syCnUtt_Language(const void *utt);

#ifdef __cplusplus
}
#endif
