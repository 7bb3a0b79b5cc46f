/* The letter-to-sound tree set of English words inside Chinese text (see
 * sy_cn_latin_tree.h). */
#include "speech/engine/chinese/sy_cn_latin_tree.h"

#include <cstring>

#include "speech/engine/data/sy_ids.h"
#include "speech/engine/data/sy_layouts.h"
#include "speech/engine/data/sy_units.h"

namespace {

// Turns English letters into voice units and picks the stressed syllable by walking decision trees
// stored in one resource section. TreeOpen loads the table of tree offsets; LetterToSound then
// walks one tree per letter, feeding earlier results into later decisions. Once the caller has cut
// the units into syllables, AssignStress walks the stress tree for syllables with a vowel and
// marks a single winner. Both rely on TreeWalk, whose result 0 is also a valid class, so the
// status word must be checked after each walk.
constexpr uint32_t kHeaderBytes = 4u * SY_LTS_TREES;
constexpr uint32_t kMaxNode = 10;

// Units of each letter-tree class (0: none).
const uint8_t kClassUnits[SY_CN_LTS_CLASSES][2] = {
    {120, 0}, {96, 84}, {95, 0},  {105, 125}, {97, 0},  {118, 0},  {127, 119}, {102, 0},  {110, 0},  {113, 0},
    {101, 0}, {92, 0},  {98, 0},  {119, 0},   {109, 0}, {114, 0},  {94, 0},    {108, 0},  {112, 0},  {115, 0},
    {121, 0}, {85, 0},  {87, 0},  {86, 0},    {116, 0}, {117, 0},  {88, 0},    {111, 119}, {106, 109}, {125, 0},
    {104, 0}, {97, 88}, {119, 101}, {119, 103}, {123, 0}, {127, 0}, {0, 0},     {106, 0},  {126, 0},  {124, 0},
    {105, 126}, {103, 0}, {83, 0}, {105, 127}, {90, 0}, {96, 0},  {97, 106},   {122, 0},  {82, 0},   {91, 0},
    {84, 0},  {105, 0}, {105, 119}, {97, 81}, {89, 0}, {81, 0},  {93, 0},     {111, 0},
};

// The stress tree's unit list: a unit's feature value is its index here.
const uint8_t kStressUnits[SY_CN_LTS_NO_UNIT] = {124, 122, 117, 116, 115, 108, 114, 120, 125, 127, 121,
                                                 119, 109, 111, 110, 113, 112, 118, 123, 126, 83,  82,
                                                 88,  86,  87,  85,  98,  104, 105, 89,  103, 106, 92,
                                                 93,  94,  95,  96,  97,  90,  91,  81,  84,  101, 102};

// Maps a unit to its position in the list, so 124 gives 0 and 122 gives 1. A unit absent from the
// list gets the same value as a position outside the word.
uint8_t stressValue(uint8_t unit)
{
    for (uint32_t i = 0; i < SY_CN_LTS_NO_UNIT; ++i)
        if (kStressUnits[i] == unit)
            return static_cast<uint8_t>(i);
    return SY_CN_LTS_NO_UNIT;
}

// The position is signed so that callers can ask for letters before the word. Positions off either
// end and bytes that are not letters, such as an apostrophe, give the same outside value.
uint8_t letterValue(const uint8_t *letters, uint32_t count, int64_t j)
{
    if (j < 0 || j >= static_cast<int64_t>(count))
        return SY_CN_LTS_OUTSIDE;
    const uint8_t c = letters[j];
    if (c >= 'a' && c <= 'z')
        return static_cast<uint8_t>(c - 'a');
    if (c >= 'A' && c <= 'Z')
        return static_cast<uint8_t>(c - 'A');
    return SY_CN_LTS_OUTSIDE;
}

bool readAt(syEnv *env, syResItem *item, uint32_t at, uint8_t *out, uint32_t n)
{
    return syRes_SeekFor(env, item, at, n) != 0 && syRes_ReadBytes(env, item, out, n) != 0;
}

}  // namespace

extern "C" {

int32_t syCnLatin_TreeOpen(syEnv *env, syCnLatinTree *tree, syResPackList *packs)
{
    std::memset(tree, 0, sizeof *tree);
    if (!syEnv_Ok(env))
        return 0;
    if (packs == nullptr)
        return -1;
    syResItem *item = syRes_Find(env, packs, &syId_EnLtsTrees);
    if (item == nullptr)
        return syEnv_Ok(env) ? -1 : 0;
    const uint32_t size = syRes_ItemSize(item);
    bool ok = size > kHeaderBytes;
    for (uint32_t t = 0; ok && t < SY_LTS_TREES; ++t) {
        uint32_t offset = 0;
        // Offsets must point past the offset table and inside the section, since TreeWalk starts
        // reading there without checking them again.
        ok = syRes_ReadU32At(env, item, 4u * t, &offset) != 0 && offset >= kHeaderBytes && offset < size;
        tree->offsets[t] = offset;
    }
    if (!ok) {
        syRes_FreeItem(env, item);
        std::memset(tree, 0, sizeof *tree);
        syEnv_Fail(env);
        return 0;
    }
    // The item is set only after the offsets have passed, because a null item is how the other
    // functions recognise that there are no trees.
    tree->item = item;
    tree->size = size;
    return -1;
}

void syCnLatin_TreeClose(syEnv *env, syCnLatinTree *tree)
{
    if (tree->item != nullptr)
        syRes_FreeItem(env, tree->item);
    std::memset(tree, 0, sizeof *tree);
}

// Follows one tree from its root to a leaf. A node names a feature and a set of values: a match
// goes on to the node right behind it, a miss jumps. The features array must hold as many values
// as the chosen kind of tree uses.
uint32_t syCnLatin_TreeWalk(syEnv *env, const syCnLatinTree *tree, const uint8_t *features, uint32_t treeNumber,
                            uint32_t *score)
{
    if (score != nullptr)
        *score = 0;
    if (!syEnv_Ok(env) || tree->item == nullptr || treeNumber >= SY_LTS_TREES)
        return 0;
    const int stress = treeNumber == SY_LTS_STRESS_TREE ? 1 : 0;
    const uint32_t featureCount = stress ? SY_CN_LTS_STRESS_FEATURES : SY_CN_LTS_LETTER_FEATURES;
    const uint32_t start = tree->offsets[treeNumber];
    uint32_t at = start;
    // Every node is at least three bytes: a walk longer than the section
    // has bytes is a loop.
    for (uint32_t steps = 0; steps < tree->size; ++steps) {
        uint8_t node[kMaxNode];
        // One byte is read first because the node's kind and size are known only from it; an inner
        // node is then read again in full.
        if (!readAt(env, tree->item, at, node, 1))
            return 0;
        if ((node[0] & 0xF0u) == SY_LTS_LEAF) {
            const uint32_t k = node[0] & 0x0Fu;
            if (stress) {
                uint8_t s = 0;
                if (!readAt(env, tree->item, at + 1u, &s, 1))
                    return 0;
                // The stored byte rates the leaf's own class, so for class 0 it is inverted to
                // make scores comparable across classes: class 0 with 200 scores 55, while class 1
                // with 200 scores 200.
                if (score != nullptr)
                    *score = k == 0 ? 255u - s : s;
                return k;
            }
            uint8_t cls = 0;
            // Letter trees keep their class bytes just before the root, counted backwards: with
            // the root at 300, leaf number 2 reads byte 297. The first test keeps this from
            // reaching into the offset table.
            if (start < k + 1u + kHeaderBytes || !readAt(env, tree->item, start - k - 1u, &cls, 1))
                break;
            return cls;
        }
        const uint32_t feature = node[0] >> 4;
        const uint32_t n = syLtsNodeSize(stress, feature);
        if (feature >= featureCount || !readAt(env, tree->item, at, node, n))
            break;
        if (syLtsInSet(node, n, features[feature]) != 0) {
            at += n;
        } else {
            // The jump is stored high byte first and counts from the root of the tree, not from
            // the current node.
            const uint32_t jump = static_cast<uint32_t>(node[n - 2u]) << 8 | node[n - 1u];
            at = start + jump;
        }
    }
    syEnv_Fail(env);
    return 0;
}

// Works from left to right, since the classes of up to three earlier letters are inputs for the
// next one. A letter can yield two units, so the output needs room for twice the letter count.
uint32_t syCnLatin_LetterToSound(syEnv *env, const syCnLatinTree *tree, const uint8_t *letters, uint32_t count,
                                 uint8_t *units)
{
    if (!syEnv_Ok(env) || tree->item == nullptr || count > SY_CN_LTS_MAX_LETTERS)
        return 0;
    uint8_t given[SY_CN_LTS_MAX_LETTERS];  // class + 1 of each letter, 0 none
    uint32_t n = 0;
    for (uint32_t j = 0; j < count; ++j) {
        // Storing class + 1 keeps 0 free for "no class", which covers both skipped bytes and
        // positions before the word; class 0 is a real result.
        given[j] = 0;
        const uint8_t letter = letterValue(letters, count, j);
        if (letter == SY_CN_LTS_OUTSIDE)
            continue;
        uint8_t f[SY_CN_LTS_LETTER_FEATURES];
        // Slots 0 to 3 take the four letters before this one and 4 to 7 the four after it. For the
        // "a" of "cat", slot 3 is 2 (c), slot 4 is 19 (t) and the other six are outside.
        for (uint32_t k = 0; k < 4; ++k) {
            f[k] = letterValue(letters, count, static_cast<int64_t>(j) - 4 + k);
            f[4 + k] = letterValue(letters, count, static_cast<int64_t>(j) + 1 + k);
        }
        // Slots 8 to 10 hold the results for the third, second and first letter back, in that
        // order.
        for (uint32_t back = 3; back >= 1; --back)
            f[11 - back] = j >= back ? given[j - back] : 0;
        const uint32_t cls = syCnLatin_TreeWalk(env, tree, f, letter, nullptr);
        if (!syEnv_Ok(env))
            return 0;
        if (cls >= SY_CN_LTS_CLASSES) {
            syEnv_Fail(env);
            return 0;
        }
        given[j] = static_cast<uint8_t>(cls + 1u);
        // Class 1 writes units 96 and 84, class 0 only 120, and class 36 nothing, which makes the
        // letter silent.
        for (uint32_t k = 0; k < 2; ++k)
            if (kClassUnits[cls][k] != 0)
                units[n++] = kClassUnits[cls][k];
    }
    return n;
}

// Gives one syllable code 2 and all others code 1. The syllables are rated in order because the
// classes of the two before are features of the next.
int32_t syCnLatin_AssignStress(syEnv *env, const syCnLatinTree *tree, const uint8_t *units, uint32_t unitCount,
                               const uint8_t *firstUnits, uint32_t syllableCount, uint8_t *codes)
{
    if (!syEnv_Ok(env) || tree->item == nullptr || syllableCount == 0 || syllableCount > SY_CN_LTS_MAX_SYLLABLES)
        return 0;
    uint8_t classes[SY_CN_LTS_MAX_SYLLABLES];
    int32_t best = -1;
    uint32_t bestScore = 0;
    for (uint32_t k = 0; k < syllableCount; ++k) {
        const uint32_t from = firstUnits[k];
        const uint32_t to = k + 1 < syllableCount ? firstUnits[k + 1] : unitCount;
        // unitCount serves as the mark for "no vowel found", as no valid index can equal it.
        uint32_t vowel = unitCount;
        for (uint32_t i = from; i < to && i < unitCount; ++i)
            if (syUnit_IsVowel(units[i]) != 0) {
                vowel = i;
                break;
            }
        classes[k] = 0;
        codes[k] = 1;
        // A syllable without a vowel keeps class 0 for its neighbours to see and cannot win while
        // another has a vowel.
        if (vowel == unitCount)
            continue;
        uint8_t f[SY_CN_LTS_STRESS_FEATURES];
        f[0] = stressValue(units[vowel]);
        for (uint32_t d = 1; d <= 3; ++d) {
            // Neighbours are counted from the vowel, nearest first, and may belong to adjacent
            // syllables. Testing before subtracting keeps the unsigned index from wrapping at the
            // start of the word.
            f[d] = vowel >= d ? stressValue(units[vowel - d]) : SY_CN_LTS_NO_UNIT;
            f[3 + d] = vowel + d < unitCount ? stressValue(units[vowel + d]) : SY_CN_LTS_NO_UNIT;
        }
        f[7] = k >= 1 ? classes[k - 1] : SY_CN_LTS_START_CLASS;
        f[8] = k >= 2 ? classes[k - 2] : SY_CN_LTS_START_CLASS;
        f[9] = static_cast<uint8_t>(syllableCount - 1u);
        uint32_t score = 0;
        const uint32_t cls = syCnLatin_TreeWalk(env, tree, f, SY_LTS_STRESS_TREE, &score);
        if (!syEnv_Ok(env))
            return 0;
        classes[k] = static_cast<uint8_t>(cls);
        // The strict comparison lets the earliest syllable win a tie: scores of 55, 120 and 120
        // pick the second. The class itself does not decide, so a word whose syllables all get
        // class 0 still has a winner.
        if (best < 0 || score > bestScore) {
            best = static_cast<int32_t>(k);
            bestScore = score;
        }
    }
    // When no syllable has a vowel, the first one takes the stress.
    codes[best < 0 ? 0 : best] = 2;
    return -1;
}

}  // extern "C"
