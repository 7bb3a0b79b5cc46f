/* Records of the Chinese front end: the class, the instance, the pipeline,
 * the pending run and the sentence (the utterance record the back end reads
 * through its accessor table). Every module of speech/engine/chinese works
 * on these. C-compatible.
 *
 * A run is the text gathered since the last flush; its characters become
 * syllable slots. A sentence holds the runs moved into it by the prosody
 * step, framed by two sentinel syllables at each end, until it is finished
 * and handed to the back end. */
#pragma once

#include <stdint.h>

#include "speech/engine/backend/sy_out.h"
#include "speech/engine/backend/sy_synth.h"
#include "speech/engine/chain/sy_proc.h"
#include "speech/engine/frame/sy_env.h"
#include "speech/engine/frame/sy_param.h"
#include "speech/engine/frame/sy_res.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Languages, scripts, tones ---- */
#define SY_CN_LANG_MANDARIN SY_LANGUAGE_MANDARIN
#define SY_CN_LANG_CANTONESE 4u

#define SY_CN_SCRIPT_CHINESE 1u
#define SY_CN_SCRIPT_LATIN 2u

/* Mandarin tone codes: first to fourth, neutral; the alternative set is the
 * same tones plus 5 (12 its third tone). Latin syllables: 2 stressed, 1 not. */
#define SY_CN_TONE_1 5u
#define SY_CN_TONE_2 6u
#define SY_CN_TONE_3 7u
#define SY_CN_TONE_4 8u
#define SY_CN_TONE_NEUTRAL 9u
#define SY_CN_TONE_ALT 5u /* alternative set = code + SY_CN_TONE_ALT */

/* ---- Run and slot limits ---- */
#define SY_CN_RUN_BYTES 108u       /* text a run holds */
#define SY_CN_SENTENCE_BYTES 255u  /* text a sentence holds (8-bit count) */
#define SY_CN_RUN_SLOTS 120u       /* syllable slots of a run */
#define SY_CN_MAX_SYLLABLES 255u   /* syllable records of a sentence, sentinels included */
#define SY_CN_MAX_UNITS 1024u      /* unit codes of a sentence (Latin syllables take up to 8) */
#define SY_CN_SLOT_UNITS 8u        /* units of one Latin syllable */
#define SY_CN_SENTINELS 2u         /* sentinel syllables at each end */

/* Unit codes the front end writes besides initials and finals. */
#define SY_CN_UNIT_PAUSE 243u      /* pause unit at a phrase break */
#define SY_CN_UNIT_EDGE 244u       /* utterance edge */
#define SY_CN_UNIT_LETTER_A 117u   /* the letter "a" read as its name */

/* Break levels. */
#define SY_CN_BREAK_START 10u      /* carried break at the start of a text */

/* Slot flags (16-bit). */
#define SY_CN_FLAG_FLAGGED_VERB 0x0001u /* first slot of a verb of two or more characters the lexicon flags */
#define SY_CN_FLAG_FIXED 0x0002u     /* without 0x200: a reading given by a tag */
#define SY_CN_FLAG_MERGE_MARK 0x0004u /* unit a four-singles merge rule marked */
#define SY_CN_FLAG_USER_WORD 0x0008u /* word of the user-mode dictionary */
#define SY_CN_FLAG_MINOR 0x0010u     /* minor mark: break 2 */
#define SY_CN_FLAG_BREAK_FIXED 0x0020u
#define SY_CN_FLAG_MAJOR 0x0040u     /* major mark: break 4 */
#define SY_CN_FLAG_DIRECT 0x0080u    /* reading carried in the character's bytes */
#define SY_CN_FLAG_QUOTE 0x0100u
#define SY_CN_FLAG_TONE_ONLY 0x0200u /* reading from a ［＋…］ tag: only its tone may change */
#define SY_CN_FLAG_TAG_PLUS 0x0202u  /* what a ［＋…］ tag sets */

/* Slot stage: segmentation has written the slot's word and reading. */
#define SY_CN_STAGE_SEGMENTED 2u

/* Whether a slot's reading may not change at all (fixed, not tone-only). */
#define SY_CN_READING_FIXED(flags) (((flags) & (SY_CN_FLAG_FIXED | SY_CN_FLAG_TONE_ONLY)) == SY_CN_FLAG_FIXED)

/* Rhythm codes of grouped units (the word length code layout otherwise). */
#define SY_CN_RHYTHM_2 2
#define SY_CN_RHYTHM_3 3    /* 2 + 1 */
#define SY_CN_RHYTHM_19 19  /* 1 + 2 */
#define SY_CN_RHYTHM_20 20  /* 1 + 3 */
#define SY_CN_RHYTHM_36 36  /* 2 + 2 */
#define SY_CN_RHYTHM_GIVEN 0x10 /* 0x10 + n: a stretch the caller gave */

/* Part-of-speech codes (lexicon strings' letters). */
#define SY_CN_POS_NOUN 6u  /* any letter without a code of its own, "n" */
#define SY_CN_POS_PLACE 10u /* "s" */
#define SY_CN_POS_NAME 20u  /* "}" personal name */

/* ---- Syllable record (8 bytes, as the back end reads it) ---- */
typedef struct syCnSyl {
    uint16_t firstUnit;   /* first unit of the syllable in the sentence */
    uint8_t textOffset;   /* offset of its character in the sentence text */
    uint8_t breakBefore;  /* break level before the syllable */
    uint8_t script;       /* SY_CN_SCRIPT_*; record 0 holds the language kind */
    uint8_t tone;         /* tone code */
    uint8_t pos;          /* part-of-speech code 1..20 */
    uint8_t label;        /* word position code (Latin words) */
} syCnSyl;

/* ---- Run slot: a syllable of the pending run ---- */
typedef struct syCnSlot {
    syCnSyl syl;          /* firstUnit unused until the move; textOffset in the run's text */
    int8_t wordLen;       /* first slot of a word: its syllable count; then -1, -2 ... */
    int8_t rhythm;        /* same layout, or a rhythm code on a unit's first slot */
    uint16_t flags;       /* SY_CN_FLAG_* */
    uint32_t lexRef;      /* lexicon entry reference of the word (first slot), 0 none */
    uint8_t stage;        /* SY_CN_STAGE_SEGMENTED once segmentation has passed it */
    uint8_t initial;      /* Chinese: initial code (0 none) */
    uint8_t final_;       /* Chinese: final code (0 with initial 0: empty reading) */
    uint8_t unitCount;    /* Latin: units of the syllable */
    uint8_t units[SY_CN_SLOT_UNITS];
    uint8_t spelled;      /* Latin: 1 on the syllables of a spelled word */
} syCnSlot;

/* ---- Pending run ---- */
typedef struct syCnRun {
    uint8_t pending;      /* bytes of text pending (at most SY_CN_RUN_BYTES) */
    uint8_t *text;        /* the run's text: into the sentence's text */
    uint8_t kind;         /* 0 none, 1 Chinese characters, 2 Latin letters */
    uint8_t kindStart;    /* offset in text where the pending kind starts */
    uint8_t style;
    uint8_t slotCount;    /* syllable slots written */
    /* One more slot than the run holds: flags set on slots[slotCount] are
     * marks for the next syllable and move to slot 0 of the next run. */
    syCnSlot slots[SY_CN_RUN_SLOTS + 1];
} syCnRun;

/* ---- Sentence (utterance record) ---- */
typedef struct syCnUtt {
    uint8_t textCount;
    uint8_t text[SY_CN_SENTENCE_BYTES + 1];  /* GBK */
    uint16_t unitCount;                      /* 2 at sentence start */
    uint8_t units[SY_CN_MAX_UNITS];
    uint8_t unitSyllable[SY_CN_MAX_UNITS];
    uint8_t sylCount;                        /* 2 at sentence start (sentinels) */
    syCnSyl syl[SY_CN_MAX_SYLLABLES];
    uint8_t sylFlags[SY_CN_MAX_SYLLABLES];   /* 0x20: break fixed by punctuation */
    int8_t sylRhythm[SY_CN_MAX_SYLLABLES];   /* the slot's rhythm code, kept for the view */
    uint8_t sylInitial[SY_CN_MAX_SYLLABLES]; /* Chinese: the slot's initial and final codes */
    uint8_t sylFinal[SY_CN_MAX_SYLLABLES];
    uint8_t sylSpelled[SY_CN_MAX_SYLLABLES]; /* Latin: the slot's spelled flag */
    uint8_t saved[8];                        /* span isolation */
    uint8_t carriedBreak;                    /* break ending the previous sentence */
    int32_t numberPending;                   /* a number was the last chunk */
    syCnRun run;
} syCnUtt;

/* ---- Lexicon handle ---- */
typedef struct syCnLex {
    uint8_t kind;          /* SY_CN_LANG_* */
    syResItem *item;       /* null: no lexicon, no words */
    uint32_t posTable;     /* offset of the part-of-speech string table */
    uint32_t tagTable;     /* offset of the tag-letter string table */
    uint32_t size;         /* section size */
    uint8_t scanLists;     /* nonzero: some word list cannot be bisected, lists are scanned */
} syCnLex;

/* What the whole-section checks of the lexicons found when the class was
 * created, per language (index 0 Mandarin, 1 Cantonese): an instance's open
 * takes the verdict instead of walking the same section again. */
typedef struct syCnLexChecked {
    uint8_t accepted[2];   /* nonzero: checked whole and accepted */
    uint8_t scanLists[2];  /* the check's syCnLex.scanLists */
} syCnLexChecked;

/* The same for the prosody step's sections walked whole at open: an
 * instance's open then reads and bounds their headers only. */
typedef struct syCnProsodyChecked {
    uint8_t poly[2];       /* nonzero: the polyphone section of the language
                              (index as syCnLexChecked's) accepted */
    uint8_t brk;           /* nonzero: the break tree accepted */
} syCnProsodyChecked;

/* ---- User-mode dictionary ---- */
typedef struct syCnUdict {
    syResItem *item;       /* &reader, or null: no dictionary */
    syResItem reader;      /* the section's reader, held in the record */
    uint32_t size;
    uint32_t trie;         /* trie start */
    uint32_t blocks;       /* block table offset */
    uint32_t keys;         /* key array offset */
    uint32_t nodes;        /* node-offset array offset */
    uint32_t texts;        /* syllable-text table offset */
    uint32_t textCount;
    uint32_t blockCount;
    uint32_t keyCount;     /* keys over all blocks */
    uint32_t nodeCap;      /* trie nodes the section can hold: bound of every walk */
    int32_t failed;        /* a read failed: every answer 0 until reopened */
    /* last match */
    uint16_t matchLen;     /* characters */
    uint32_t matchNode;    /* SY_UDICT_NONE: no match */
    uint8_t matchSegs;     /* characters of the last node */
    uint16_t matchClass;
    uint8_t subWords;      /* cached sub-word count, 0 not yet counted */
    int32_t lastKey;       /* -1 none */
} syCnUdict;

/* ---- Rhythm rules ---- */
typedef struct syCnRhythm {
    syResItem *item;       /* null: no rules */
    uint32_t size;
    uint32_t ruleCount;
} syCnRhythm;

/* ---- Part-of-speech tagging (sy_cn_pos.h) ---- */
typedef struct syCnPos {
    syResItem *item;        /* null: no section, tags stay as segmentation left them */
    uint8_t index[256];     /* cost-matrix index per tag code */
    uint16_t cost[14 * 14]; /* row: the earlier tag's index */
} syCnPos;

/* ---- Polyphone rules (sy_cn_poly.h) ---- */
typedef struct syCnPoly {
    syResItem *item;        /* null: no rules (the name reading still works) */
    uint32_t size;
    uint8_t oneCount, twoCount, voteCount;
    uint16_t oneKeys, oneBlocks, twoKeys, twoBlocks;
    uint8_t votes[16];      /* vote class letters */
} syCnPoly;

/* ---- Rhythm-unit merging (sy_cn_merge.h) ---- */
typedef struct syCnMerge {
    syResItem *item;        /* null: no rules */
    uint32_t size;
    uint16_t listOffset[4]; /* pair, triple, four singles, pattern */
    uint16_t listCount[4];
    uint8_t *bytes;         /* the section's first `held` bytes (every rule of
                               the lists), read at open from the arena's top
                               end after the item; null when there are none */
    uint32_t held;
} syCnMerge;

/* ---- Phrase breaks (sy_cn_break.h) ---- */
typedef struct syCnBreak {
    syResItem *tree;        /* null (with costs null): no breaks */
    syResItem *costs;
    uint32_t treeSize, costsSize;
    uint32_t phrase, pair, triple; /* table offsets in the cost section */
    uint32_t nodeCap;       /* steps a tree walk may take */
} syCnBreak;

/* ---- Letter-to-sound tree set of English words in Chinese text
 * (sy_cn_latin_tree.h) ---- */
typedef struct syCnLatinTree {
    syResItem *item;        /* null: the packs hold no tree set */
    uint32_t size;
    uint32_t offsets[27];   /* the trees of "a".."z", then the stress tree */
} syCnLatinTree;

/* ---- English-word dictionary of Latin words in Chinese text
 * (sy_cn_latin_dict.h) ---- */
typedef struct syCnLatinDict {
    syResItem *item;        /* null: the packs hold no dictionary */
    uint32_t size;
    uint32_t nodes;         /* trie words (the count word) */
    uint32_t data;          /* byte offset of the entry blocks */
} syCnLatinDict;

/* ---- Pipeline ---- */
struct syEnLex;
struct syEnLts;
typedef struct syCnPipe {
    uint8_t kind;          /* SY_CN_LANG_* */
    int32_t taiwan;        /* Taiwan rules */
    uint8_t userMode;
    uint8_t englishMode;
    syCnLex lex;
    syCnUdict udict;
    syCnRhythm rhythm;
    syCnPos pos;
    syCnPoly poly;
    syCnMerge merge;
    syCnBreak brk;
    struct syEnLex *enLex; /* English lexicon for Latin words (null, or empty: none in the packs) */
    struct syEnLts *enLts; /* English letter-to-sound and stress for them */
    syCnLatinTree latinTree; /* the tree set (opened here; the reading path does not use it) */
    syCnLatinDict latinDict; /* the English-word dictionary (likewise) */
    syResPackList *packs;
    uint8_t opened;        /* modules opened by syCnPipe_Init, released in reverse */
} syCnPipe;

/* ---- Class and instance ---- */
typedef struct syCnClass {
    syProcClass base;
    syEnv *env;
    syResPackList *packs;
    syOutChannel *channel;
    syParamListener **params;
    uint32_t speakerId;
    int32_t chineseVoice;    /* -1: the voice speaks Chinese */
    int32_t latinVoice;      /* -1: the voice reads Latin in Chinese */
    intptr_t style;
    intptr_t textRange;
    const uint8_t *internalLanguage; /* 3 bytes, or null */
    uint8_t numberStrategy;
    uint8_t numberOne;
    uint8_t prosodyGiven;
    intptr_t englishMode;
    uint8_t disableL3;
    uint8_t taiwan;
    uint8_t userMode;
    uint8_t nameReading;
    syCnLexChecked lexChecked; /* verdicts of the checks at creation */
    syCnProsodyChecked prosodyChecked; /* and on the prosody step's sections */
    intptr_t state;
    uint16_t speed;          /* 1,024-based */
    uint16_t pitch;          /* 128-based */
    uint16_t timbre;         /* 128-based */
    intptr_t volume;
    int32_t creation;        /* -1 at every instance creation */
    syBackProsody prosody;   /* what the back end reads at every sentence */
} syCnClass;

struct syBack;

typedef struct syCnInst {
    syProc base;             /* ops, textStart, textEnd */
    syCnClass *cls;
    syCnPipe pipe;
    struct syBack *back;
    syCnUtt *utt;            /* bound at begin (the router's scratch) */
    uint8_t lastText;        /* script of the last chunk taken when it was text (1, 2), else 0 */
    uint8_t wMark;           /* the run's pending count at the last ［w］ tag */
} syCnInst;

/* ---- Processor internals (sy_cn_class.cpp, sy_cn_inst.cpp, sy_cn_sentence.cpp) ---- */

/* Pipeline modules in order of creation; released in the reverse order. */
/* checked, prosodyChecked: the class's verdicts on the lexicons and the
 * prosody step's sections (null: check them again). */
int32_t syCnPipe_Init(syEnv *env, syCnPipe *pipe, syResPackList *packs, uint32_t speakerId, uint8_t *userMode,
                      const syCnLexChecked *checked, const syCnProsodyChecked *prosodyChecked);
void syCnPipe_Release(syEnv *env, syCnPipe *pipe);

extern const syProcOps syCnInst_Ops;

/* Clears the sentence part (the run included) for a new sentence. */
void syCnUtt_ClearSentence(syCnUtt *utt, uint8_t language);
/* Clears the run; flags and break of the slot after its last one (marks for
 * the next syllable) move to its first slot. */
void syCnRun_Clear(syCnUtt *utt);
/* Segments the pending text of the run's current kind. 0 when the status
 * word went 0. */
int32_t syCnRun_Flush(syEnv *env, syCnPipe *pipe, syCnRun *run);
/* Finishes the sentence and hands it to the back end. */
void syCnInst_FinishSentence(syCnInst *inst, int32_t endFlag);
/* Flush, tagging seams, marks, tone rules, and the move of the run into the
 * sentence. */
void syCnProsody_Run(syEnv *env, syCnPipe *pipe, syCnRun *run, syCnUtt *utt, int32_t prosodyGiven, int32_t nameFlag);

#ifdef __cplusplus
}
#endif
