/* Decision-tree models: a small vector of 8-bit features classified by a
 * tree read node by node from its section (layout in
 * speech/engine/data/sy_layouts.h). Only the header is held in memory.
 * C-compatible. */
#pragma once

#include "speech/engine/data/sy_layouts.h"
#include "speech/engine/frame/sy_res.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct syTree {
    syResItem *item;       /* null: the section is missing */
    int32_t confident;     /* leaves carry a confidence byte */
    uint32_t root;         /* section offset of the root node */
    uint32_t featureCount; /* at most SY_TREE_MAX_FEATURES */
    uint32_t sizes[SY_TREE_MAX_FEATURES];
} syTree;

/* Opens the section id of packs and reads the header. A missing section
 * leaves model->item null, no error. More than 32 features, a header longer
 * than the section or a failed read: status 0. */
void syTree_Load(syEnv *env, syTree *model, syResPackList *packs, const syResId *id);
/* Releases the item when set, also when the status word is 0. */
void syTree_Free(syEnv *env, syTree *model);
/* Walks from the root with features (featureCount values) to the first leaf;
 * returns its class (0..31) and writes its confidence (255 without).
 * Missing section: class 0, confidence 0, status unchanged. A jump that does
 * not go forward past the current node or leaves the section, a feature index
 * >= featureCount, or a failed read: status 0, class 0. */
uint32_t syTree_Classify(syEnv *env, syTree *model, const uint8_t *features, uint8_t *confidence);

#ifdef __cplusplus
}
#endif
