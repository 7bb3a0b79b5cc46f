/* The English tags' names and the token-class table. */
#include "speech/engine/data/sy_en_classes.h"

#include "speech/engine/data/sy_layouts.h"

// Maps English token classes to the tags a word of that class may take, and tags to their
// printable names. A class number selects a row, the first count entries of that row are tag
// numbers, and each tag number in turn indexes the name table; classHasTag follows the first two
// steps to answer whether a tag is allowed. All of it is constant, so no set-up is needed.
// Position is meaning in both tables: moving or inserting a row renumbers those after it, and
// classes already stored in a lexicon would then select other rows. The assertion stops the build
// when the tag enum and the cost cube's side differ.
static_assert(SY_EN_TAG_COUNT == SY_POS_CUBE_TAGS, "the cost cube has a side per tag");

// The order must follow the tag enum in the header, since nothing but position links a name to its
// tag: "SM_E_NN" stands at index 11, the value of SY_EN_TAG_NN. The array has a fixed size, so a
// name too many fails to compile, but a name too few compiles and leaves a null pointer in the
// last place.
const char *const syEnTag_Names[SY_EN_TAG_COUNT] = {
    "PoS_Null",
    "SM_E_CC",
    "SM_E_CD",
    "SM_E_DT",
    "SM_E_EX",
    "SM_E_FW",
    "SM_E_IN",
    "SM_E_JJ",
    "SM_E_JJR",
    "SM_E_JJS",
    "SM_E_MD",
    "SM_E_NN",
    "SM_E_NNP",
    "SM_E_NNPS",
    "SM_E_NNS",
    "SM_E_OF",
    "SM_E_PDT",
    "SM_E_POS",
    "SM_E_PRP",
    "SM_E_RB",
    "SM_E_RBR",
    "SM_E_RBS",
    "SM_E_RP",
    "SM_E_SYM",
    "SM_E_TO",
    "SM_E_UH",
    "SM_E_VB",
    "SM_E_VBD",
    "SM_E_VBG",
    "SM_E_VBN",
    "SM_E_VBZ",
    "SM_E_WDT",
    "SM_E_WP",
    "SM_E_WRB",
};

/* Candidates are tag numbers (see the enum in the header). */
const syEnClass syEnClasses[SY_EN_CLASS_COUNT] = {
    {"PoS_Null", 0, {0}}, /* 0 */
    {"SM_E_NN", 1, {11}}, /* 1 */
    {"SM_E_JJ", 1, {7}}, /* 2 */
    {"SM_E_NNP", 1, {12}}, /* 3 */
    {"SM_E_NNS", 1, {14}}, /* 4 */
    {"SM_E_VB", 1, {26}}, /* 5 */
    {"SM_E_VBD", 1, {27}}, /* 6 */
    {"SM_E_RB", 1, {19}}, /* 7 */
    {"SM_E_VBG", 1, {28}}, /* 8 */
    {"SM_E_VBZ", 1, {30}}, /* 9 */
    {"SM_E_NNPS", 1, {13}}, /* 10 */
    {"SM_E_VBN", 1, {29}}, /* 11 */
    {"SM_E_VBD,SM_E_VBN", 2, {27, 29}}, /* 12 */
    {"SM_E_NN,SM_E_VB", 2, {11, 26}}, /* 13 */
    {"SM_E_NNS,SM_E_VBZ", 2, {14, 30}}, /* 14 */
    {"SM_E_JJR", 1, {8}}, /* 15 */
    {"SM_E_NN,SM_E_VBG", 2, {11, 28}}, /* 16 */
    {"SM_E_JJ,SM_E_NN", 2, {7, 11}}, /* 17 */
    {"SM_E_UH", 1, {25}}, /* 18 */
    {"SM_E_JJ,SM_E_NNP", 2, {7, 12}}, /* 19 */
    {"SM_E_JJS", 1, {9}}, /* 20 */
    {"SM_E_JJ,SM_E_VBN", 2, {7, 29}}, /* 21 */
    {"SM_E_NNP,SM_E_NNS", 2, {12, 14}}, /* 22 */
    {"SM_E_JJ,SM_E_VBG", 2, {7, 28}}, /* 23 */
    {"SM_E_JJ,SM_E_VBD,SM_E_VBN", 3, {7, 27, 29}}, /* 24 */
    {"SM_E_NNP,SM_E_NNPS", 2, {12, 13}}, /* 25 */
    {"SM_E_IN", 1, {6}}, /* 26 */
    {"SM_E_CD", 1, {2}}, /* 27 */
    {"SM_E_FW", 1, {5}}, /* 28 */
    {"SM_E_PRP", 1, {18}}, /* 29 */
    {"SM_E_JJ,SM_E_RB", 2, {7, 19}}, /* 30 */
    {"SM_E_CC", 1, {1}}, /* 31 */
    {"SM_E_JJ,SM_E_VB", 2, {7, 26}}, /* 32 */
    {"SM_E_NNP,SM_E_VB", 2, {12, 26}}, /* 33 */
    {"SM_E_POS", 1, {17}}, /* 34 */
    {"SM_E_JJ,SM_E_VBD", 2, {7, 27}}, /* 35 */
    {"SM_E_JJ,SM_E_NN,SM_E_VB", 3, {7, 11, 26}}, /* 36 */
    {"SM_E_RBR", 1, {20}}, /* 37 */
    {"SM_E_JJ,SM_E_NN,SM_E_VBG", 3, {7, 11, 28}}, /* 38 */
    {"SM_E_NN,SM_E_NNS", 2, {11, 14}}, /* 39 */
    {"SM_E_MD", 1, {10}}, /* 40 */
    {"SM_E_NNP,SM_E_VBG", 2, {12, 28}}, /* 41 */
    {"SM_E_JJ,SM_E_NNP,SM_E_RB", 3, {7, 12, 19}}, /* 42 */
    {"SM_E_JJR,SM_E_RBR", 2, {8, 20}}, /* 43 */
    {"SM_E_JJ,SM_E_NN,SM_E_RB", 3, {7, 11, 19}}, /* 44 */
    {"SM_E_NNP,SM_E_NNS,SM_E_VBZ", 3, {12, 14, 30}}, /* 45 */
    {"SM_E_DT", 1, {3}}, /* 46 */
    {"SM_E_WRB", 1, {33}}, /* 47 */
    {"SM_E_NN,SM_E_RB", 2, {11, 19}}, /* 48 */
    {"SM_E_NNP,SM_E_VBZ", 2, {12, 30}}, /* 49 */
    {"SM_E_NNPS,SM_E_VBZ", 2, {13, 30}}, /* 50 */
    {"SM_E_NNP,SM_E_NNPS,SM_E_VBZ", 3, {12, 13, 30}}, /* 51 */
    {"SM_E_SYM", 1, {23}}, /* 52 */
    {"SM_E_IN,SM_E_RB", 2, {6, 19}}, /* 53 */
    {"SM_E_IN,SM_E_RP", 2, {6, 22}}, /* 54 */
    {"SM_E_JJR,SM_E_NNP", 2, {8, 12}}, /* 55 */
    {"SM_E_NNP,SM_E_RB", 2, {12, 19}}, /* 56 */
    {"SM_E_NNP,SM_E_VBN", 2, {12, 29}}, /* 57 */
    {"SM_E_RP", 1, {22}}, /* 58 */
    {"SM_E_WDT", 1, {31}}, /* 59 */
    {"SM_E_WP", 1, {32}}, /* 60 */
    {"SM_E_FW,SM_E_NNP", 2, {5, 12}}, /* 61 */
    {"SM_E_JJR,SM_E_NN", 2, {8, 11}}, /* 62 */
    {"SM_E_JJS,SM_E_RBS", 2, {9, 21}}, /* 63 */
    {"SM_E_VB,SM_E_VBN", 2, {26, 29}}, /* 64 */
    {"SM_E_JJ,SM_E_NNP,SM_E_VB", 3, {7, 12, 26}}, /* 65 */
    {"SM_E_VB,SM_E_VBD,SM_E_VBN", 3, {26, 27, 29}}, /* 66 */
    {"SM_E_FW,SM_E_NN", 2, {5, 11}}, /* 67 */
    {"SM_E_IN,SM_E_JJ", 2, {6, 7}}, /* 68 */
    {"SM_E_JJ,SM_E_UH", 2, {7, 25}}, /* 69 */
    {"SM_E_MD,SM_E_NN", 2, {10, 11}}, /* 70 */
    {"SM_E_RB,SM_E_RP", 2, {19, 22}}, /* 71 */
    {"SM_E_VB,SM_E_VBD", 2, {26, 27}}, /* 72 */
    {"SM_E_IN,SM_E_JJ,SM_E_RB", 3, {6, 7, 19}}, /* 73 */
    {"SM_E_IN,SM_E_RB,SM_E_RP", 3, {6, 19, 22}}, /* 74 */
    {"SM_E_JJ,SM_E_NNP,SM_E_VBG", 3, {7, 12, 28}}, /* 75 */
    {"SM_E_JJ,SM_E_RB,SM_E_VB", 3, {7, 19, 26}}, /* 76 */
    {"SM_E_NN,SM_E_VBD,SM_E_VBN", 3, {11, 27, 29}}, /* 77 */
    {"SM_E_NNP,SM_E_VBD,SM_E_VBN", 3, {12, 27, 29}}, /* 78 */
    /* 79: named with VB, but the verb reading is not offered */
    {"SM_E_JJ,SM_E_NN,SM_E_RB,SM_E_VB", 3, {7, 11, 19}}, /* 79 */
    {"SM_E_JJ,SM_E_NNP,SM_E_VBD,SM_E_VBN", 4, {7, 12, 27, 29}}, /* 80 */
    {"SM_E_PDT", 1, {16}}, /* 81 */
    {"SM_E_RBS", 1, {21}}, /* 82 */
    {"SM_E_TO", 1, {24}}, /* 83 */
    {"SM_E_CC,SM_E_IN", 2, {1, 6}}, /* 84 */
    {"SM_E_DT,SM_E_NN", 2, {3, 11}}, /* 85 */
    {"SM_E_JJ,SM_E_NNS", 2, {7, 14}}, /* 86 */
    {"SM_E_NN,SM_E_NNPS", 2, {11, 13}}, /* 87 */
    {"SM_E_NN,SM_E_UH", 2, {11, 25}}, /* 88 */
    {"SM_E_NN,SM_E_VBD", 2, {11, 27}}, /* 89 */
    {"SM_E_NN,SM_E_VBZ", 2, {11, 30}}, /* 90 */
    {"SM_E_NNP,SM_E_VBD", 2, {12, 27}}, /* 91 */
    {"SM_E_CC,SM_E_IN,SM_E_RB", 3, {1, 6, 19}}, /* 92 */
    {"SM_E_JJ,SM_E_NNP,SM_E_VBN", 3, {7, 12, 29}}, /* 93 */
    {"SM_E_NN,SM_E_VB,SM_E_VBD", 3, {11, 26, 27}}, /* 94 */
    {"SM_E_IN,SM_E_JJ,SM_E_NN,SM_E_RB", 4, {6, 7, 11, 19}}, /* 95 */
    {"SM_E_JJ,SM_E_NN,SM_E_VBD,SM_E_VBN", 4, {7, 11, 27, 29}}, /* 96 */
    {"SM_E_NN,SM_E_VB,SM_E_VBD,SM_E_VBN", 4, {11, 26, 27, 29}}, /* 97 */
    {"SM_E_JJ,SM_E_NN,SM_E_VB,SM_E_VBD,SM_E_VBN", 5, {7, 11, 26, 27, 29}}, /* 98 */
    {"SM_E_EX", 1, {4}}, /* 99 */
    {"SM_E_OF", 1, {15}}, /* 100 */
    {"SM_E_CC,SM_E_PDT", 2, {1, 16}}, /* 101 */
    {"SM_E_CC,SM_E_VB", 2, {1, 26}}, /* 102 */
    {"SM_E_CD,SM_E_NNP", 2, {2, 12}}, /* 103 */
    {"SM_E_EX,SM_E_RB", 2, {4, 19}}, /* 104 */
    {"SM_E_FW,SM_E_NNS", 2, {5, 14}}, /* 105 */
    {"SM_E_FW,SM_E_RB", 2, {5, 19}}, /* 106 */
    {"SM_E_JJ,SM_E_JJR", 2, {7, 8}}, /* 107 */
    {"SM_E_JJS,SM_E_NN", 2, {9, 11}}, /* 108 */
    {"SM_E_JJS,SM_E_NNP", 2, {9, 12}}, /* 109 */
    {"SM_E_MD,SM_E_NNP", 2, {10, 12}}, /* 110 */
    {"SM_E_NN,SM_E_VBN", 2, {11, 29}}, /* 111 */
    {"SM_E_NNP,SM_E_PRP", 2, {12, 18}}, /* 112 */
    {"SM_E_NNP,SM_E_SYM", 2, {12, 23}}, /* 113 */
    {"SM_E_NNP,SM_E_UH", 2, {12, 25}}, /* 114 */
    {"SM_E_RB,SM_E_RBR", 2, {19, 20}}, /* 115 */
    {"SM_E_RB,SM_E_UH", 2, {19, 25}}, /* 116 */
    {"SM_E_VB,SM_E_VBG", 2, {26, 28}}, /* 117 */
    {"SM_E_WDT,SM_E_WP", 2, {31, 32}}, /* 118 */
    {"SM_E_CC,SM_E_DT,SM_E_RB", 3, {1, 3, 19}}, /* 119 */
    {"SM_E_CC,SM_E_IN,SM_E_RP", 3, {1, 6, 22}}, /* 120 */
    {"SM_E_CC,SM_E_NN,SM_E_WRB", 3, {1, 11, 33}}, /* 121 */
    {"SM_E_CD,SM_E_NN,SM_E_VB", 3, {2, 11, 26}}, /* 122 */
    {"SM_E_DT,SM_E_FW,SM_E_NNP", 3, {3, 5, 12}}, /* 123 */
    {"SM_E_IN,SM_E_JJ,SM_E_NN", 3, {6, 7, 11}}, /* 124 */
    {"SM_E_IN,SM_E_NN,SM_E_RP", 3, {6, 11, 22}}, /* 125 */
    {"SM_E_IN,SM_E_NNP,SM_E_RB", 3, {6, 12, 19}}, /* 126 */
    {"SM_E_JJ,SM_E_NN,SM_E_VBD", 3, {7, 11, 27}}, /* 127 */
    {"SM_E_JJ,SM_E_NN,SM_E_VBN", 3, {7, 11, 29}}, /* 128 */
    {"SM_E_JJ,SM_E_VB,SM_E_VBD", 3, {7, 26, 27}}, /* 129 */
    {"SM_E_JJ,SM_E_VB,SM_E_VBN", 3, {7, 26, 29}}, /* 130 */
    {"SM_E_JJR,SM_E_RB,SM_E_RBR", 3, {8, 19, 20}}, /* 131 */
    {"SM_E_JJR,SM_E_RBR,SM_E_VB", 3, {8, 20, 26}}, /* 132 */
    {"SM_E_JJS,SM_E_RB,SM_E_RBS", 3, {9, 19, 21}}, /* 133 */
    {"SM_E_MD,SM_E_NN,SM_E_VB", 3, {10, 11, 26}}, /* 134 */
    {"SM_E_NN,SM_E_NNS,SM_E_VBZ", 3, {11, 14, 30}}, /* 135 */
    {"SM_E_NNP,SM_E_VB,SM_E_VBZ", 3, {12, 26, 30}}, /* 136 */
    {"SM_E_NNPS,SM_E_NNS,SM_E_VBZ", 3, {13, 14, 30}}, /* 137 */
    {"SM_E_NNS,SM_E_RB,SM_E_VBZ", 3, {14, 19, 30}}, /* 138 */
    {"SM_E_IN,SM_E_NN,SM_E_RB,SM_E_RP", 4, {6, 11, 19, 22}}, /* 139 */
    {"SM_E_JJ,SM_E_NN,SM_E_UH,SM_E_VB", 4, {7, 11, 25, 26}}, /* 140 */
    {"SM_E_JJ,SM_E_NN,SM_E_VB,SM_E_VBD", 4, {7, 11, 26, 27}}, /* 141 */
    {"SM_E_JJ,SM_E_NN,SM_E_VB,SM_E_VBN", 4, {7, 11, 26, 29}}, /* 142 */
};

// Answers from the candidate numbers of the row and not from its name. Class 12 holds {27, 29}, so
// tag 29 matches on the second pass and gives 1, while tag 26 runs out of candidates and gives 0.
// Class 79 shows the difference: its name contains SM_E_VB, yet tag 26 is not in its list and
// gives 0.
int classHasTag(unsigned tokenClass, unsigned tag)
{
    // The class must be checked before the row's address is formed, as it indexes the table
    // directly. Both parameters are unsigned, so a negative number passed by a caller arrives as a
    // very large one and is turned away here too. The last values let through are class 142 and
    // tag 33.
    if (tokenClass >= SY_EN_CLASS_COUNT || tag >= SY_EN_TAG_COUNT)
        return 0;
    const syEnClass *row = &syEnClasses[tokenClass];
    // The count bound keeps the unused places out of the search. They are filled with 0, which is
    // also the number of the boundary tag: class 1 is stored as 11, 0, 0, 0, 0, and without the
    // bound it would seem to offer tag 0. The second bound keeps the index inside the five places
    // whatever count a row holds; class 98 is the one that fills them all.
    for (unsigned i = 0; i < row->count && i < SY_EN_CLASS_MAX_TAGS; ++i) {
        // The comparison relies on no order among the candidates, so a row may list them in
        // another sequence without changing the answer.
        if (row->tags[i] == tag)
            return 1;
    }
    // Class 0 ends here for tag 0 as well, because its count is 0 and the loop body does not run.
    // The result equals that for numbers out of range, so a caller cannot tell the two cases
    // apart.
    return 0;
}
