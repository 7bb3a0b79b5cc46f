/* The English front-end pipeline: the record the English processor instance
 * owns (lexicon handle, letter-to-sound, tagging, phrase-break and
 * phrase-labelling modules), the order
 * in which its modules are created and released, and the per-sentence loop
 * that turns NUL-terminated English text into utterance records, indexes
 * each one and hands it to the back end. C-compatible.
 *
 * Callers: the English processor instance (one pipeline per instance), the
 * ttsfront tool's english stage, the benchmarks and the fuzz target. It
 * calls: the sentence source, the tagger, prosodic-word grouping, phrase
 * breaks and phrase labelling. */
#pragma once

#include <stdint.h>

#include "speech/engine/english/sy_en_break.h"
#include "speech/engine/english/sy_en_label.h"
#include "speech/engine/english/sy_en_lex.h"
#include "speech/engine/english/sy_en_lts.h"
#include "speech/engine/english/sy_en_pos.h"
#include "speech/engine/english/sy_en_utt.h"
#include "speech/engine/frame/sy_env.h"
#include "speech/engine/frame/sy_res.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The pipeline record, modules in creation order of their kinds (the
 * phrase-break and phrase-labelling modules after the tagging module). */
/* The hand-off of a finished utterance (the instance's back-end callback):
 * called with the environment and the instance given to syEnPipe_Run. */
typedef void (*syEnHandOff)(syEnv *env, void *instance);

typedef struct syEnPipe {
    syEnLex lex; /* pronunciation lexicon handle */
    syEnLts lts; /* letter-to-sound and stress */
    syEnPos pos; /* part-of-speech tagging */
    syEnBreak brk;     /* phrase-break prediction */
    syEnLabel label;   /* phrase labelling */
    /* Nonzero: the caller gives the prosody (breaks come from the text's own
     * punctuation and tags only) and the loop skips break prediction. Init
     * clears it; the processor sets it after Init. */
    int32_t givenProsody;
    /* Trace only (null in the engine): called like the hand-off after the
     * sentence source and before tagging, while the word records still
     * hold their token classes. Init leaves it null; set it after Init. */
    syEnHandOff traceSource;
} syEnPipe;

/* Creates the modules from packs: the lexicon handle, the phrase-break
 * module, letter-to-sound, tagging, then phrase labelling. The status word
 * is tested after each step; at 0 the function returns at once and the
 * caller abandons the pipeline (syEnPipe_Release still frees what was
 * created). pipe is zero-filled first. */
void syEnPipe_Init(syEnv *env, syEnPipe *pipe, syResPackList *packs);

/* Releases the modules in the reverse order of creation; also when the
 * status word is 0, and on a pipeline whose Init stopped early. */
void syEnPipe_Release(syEnv *env, syEnPipe *pipe);

/* Runs the pipeline over the NUL-terminated text (the word records' text
 * fields are offsets into it). mode nonzero: the utterance was already
 * built from phone symbols; it is handed off once as it is. Otherwise each
 * sentence the source produces is tagged, grouped, given its breaks (unless
 * givenProsody is set) and labels, indexed and handed off, until the text is
 * exhausted or the status word becomes 0. Returns 0; failures show
 * in the status word. */
int32_t syEnPipe_Run(syEnv *env, syEnPipe *pipe, syEnUtt *utt, const uint8_t *text, syEnHandOff handOff,
                     void *instance, int32_t mode);

/* The byte a symbol of the text intake (its GBK code) stands as in the
 * pipeline's text: '-', '#' and '*' for the prosody marks, a blank for the
 * ideographic blank; 0 for every other symbol (the English processor
 * declines it: the chunk router then ends the processor's run). */
uint8_t syEnPipe_SymbolByte(uint16_t code);

/* One prosodic word per word that has syllables, the first one starting at
 * the first real syllable and the last ending after the last real one, so
 * that every real syllable belongs to one. The loop falls back on it when
 * prosodic-word grouping cannot get its table from the scratch arena. */
void syEnPipe_WordsAsProsodicWords(syEnUtt *utt);

/* The indexing before the hand-off: phone-to-syllable and
 * syllable-to-prosodic-word maps over the prosodic words, the sentinel
 * entries of the phone map (phone 0 and the last phone: 255; phone 1: the
 * last leading sentinel syllable 2; the phone before the last: the first
 * trailing sentinel syllable) and break level 10 after syllable 2 and after
 * the last real syllable. A record whose counts or indexes break the
 * layout sets the status word 0 and is left as it is. */
void syEnPipe_Index(syEnv *env, syEnUtt *utt);

#ifdef __cplusplus
}
#endif
