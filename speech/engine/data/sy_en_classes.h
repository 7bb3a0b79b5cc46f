/* The English part-of-speech tags and token classes, shared by the engine's
 * tagger (speech/engine/english/sy_en_pos) and the data builder that gives
 * lexicon words their classes and writes the tag cost cube (tools/englex).
 *
 * A token class stands for the set of tags a word may carry; the lexicon
 * stores the class, the tagger replaces it by one tag. C-compatible. */
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Tags, numbered in alphabetical order of their names; 0 is the sentence
 * boundary (also the tag of words that carry none). */
enum {
    SY_EN_TAG_NULL = 0,
    SY_EN_TAG_CC,
    SY_EN_TAG_CD,
    SY_EN_TAG_DT,
    SY_EN_TAG_EX,
    SY_EN_TAG_FW,
    SY_EN_TAG_IN,
    SY_EN_TAG_JJ,
    SY_EN_TAG_JJR,
    SY_EN_TAG_JJS,
    SY_EN_TAG_MD,
    SY_EN_TAG_NN,
    SY_EN_TAG_NNP,
    SY_EN_TAG_NNPS,
    SY_EN_TAG_NNS,
    SY_EN_TAG_OF,
    SY_EN_TAG_PDT,
    SY_EN_TAG_POS,
    SY_EN_TAG_PRP,
    SY_EN_TAG_RB,
    SY_EN_TAG_RBR,
    SY_EN_TAG_RBS,
    SY_EN_TAG_RP,
    SY_EN_TAG_SYM,
    SY_EN_TAG_TO,
    SY_EN_TAG_UH,
    SY_EN_TAG_VB,
    SY_EN_TAG_VBD,
    SY_EN_TAG_VBG,
    SY_EN_TAG_VBN,
    SY_EN_TAG_VBZ,
    SY_EN_TAG_WDT,
    SY_EN_TAG_WP,
    SY_EN_TAG_WRB,
    SY_EN_TAG_COUNT /* 34 */
};

/* Token classes: 143 rows. Class 0 is the boundary class (no candidates;
 * its tag is 0), class 1 the plain noun class that words without a better
 * row get. */
#define SY_EN_CLASS_COUNT 143u
#define SY_EN_CLASS_NULL 0u
#define SY_EN_CLASS_NN 1u
#define SY_EN_CLASS_MAX_TAGS 5u

/* One row: its name (the candidate tags' names joined by ","), the
 * candidate count and the candidates. The tag right after the count is the
 * one a single-candidate class stands for (0 for class 0, whose count is 0).
 * Rows list their name's tags in that order, except class 79, named
 * "SM_E_JJ,SM_E_NN,SM_E_RB,SM_E_VB", which lists only JJ, NN and RB. */
typedef struct syEnClass {
    const char *name;
    uint8_t count;
    uint8_t tags[SY_EN_CLASS_MAX_TAGS];
} syEnClass;

extern const syEnClass syEnClasses[SY_EN_CLASS_COUNT];

/* Tag names ("PoS_Null", "SM_E_CC", ...), indexed by tag. */
extern const char *const syEnTag_Names[SY_EN_TAG_COUNT];

/* Whether tag is among the candidates of the token class; 0 for a class or
 * a tag out of range. Class 0 has no candidates. */
int classHasTag(unsigned tokenClass, unsigned tag);

#ifdef __cplusplus
}
#endif
