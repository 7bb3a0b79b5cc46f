/* Fixed data of the speech engine's interface and chain: the handle
 * signature, the language descriptors, the voice-change table, the speaker
 * numbers, the pause table and the symbol table. Defined once here (one copy
 * per program: descriptors and identifiers are passed and told apart by
 * address). C-compatible. */
#pragma once

#include <stdint.h>

#include "speech/engine/data/sy_ids.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Bytes of the handle signature at the start of an instance (after its
 * environment pointer). */
#define SY_SIGNATURE_BYTES 16u
extern const uint8_t syData_HandleSignature[SY_SIGNATURE_BYTES];

/* Language descriptors (3 bytes: language, two flag bytes), selected by the
 * tags g0..g3 and broadcast BY ADDRESS as the language and internal-language
 * properties: 0 {FF 01 01} automatic, 1 {00 01 01} Chinese, 2 {01 01 01}
 * English, 3 {01 01 02}. */
#define SY_LANG_DESCRIPTORS 4u
#define SY_LANG_DESC_BYTES 3u
extern const uint8_t syData_Lang[SY_LANG_DESCRIPTORS][SY_LANG_DESC_BYTES];
/* Byte 0 of a descriptor. */
#define SY_LANG_AUTO 0xFFu
#define SY_LANG_CHINESE 0x00u
#define SY_LANG_ENGLISH 0x01u
/* The descriptors the interface broadcasts: pointers to rows 0, 1 and 2 of
 * syData_Lang (pass the pointer itself, e.g. (intptr_t)syData_LangAuto). */
extern const uint8_t *const syData_LangAuto;
extern const uint8_t *const syData_LangChinese;
extern const uint8_t *const syData_LangEnglish;

/* Voice-change variants 1..6 (speaker ids 51..56): the base speaker and the
 * timbre, speed and pitch values broadcast for the variant. */
#define SY_VOICE_CHANGE_COUNT 6u
#define SY_VOICE_CHANGE_FIRST_ID 51
typedef struct syVoiceChangeRow {
    uint8_t baseSpeaker;   /* speaker number the variant is made from */
    int16_t timbre;
    int16_t speed;
    int16_t pitch;
} syVoiceChangeRow;
extern const syVoiceChangeRow syData_VoiceChange[SY_VOICE_CHANGE_COUNT];

/* Speaker numbers 1..25 and 99 and their identifiers (sy_ids.h). */
#define SY_SPEAKER_COUNT 26u
/* The identifier of speaker number n, or null for any other number. */
const syResId *syData_SpeakerId(int32_t n);
/* The speaker number of an identifier (the object itself or an equal
 * one), or 0 when it is no speaker's. */
int32_t syData_SpeakerNumber(const syResId *id);

/* Pauses of the punctuation marks (GBK code, milliseconds). Rows with
 * notInUserMode0 set give their pause only outside user mode 0. A blank
 * chunk (0x20 0x20) has a row of its own (code 0x2020). */
typedef struct syPauseRow {
    uint16_t code;
    uint16_t ms;
    uint8_t notInUserMode0;
} syPauseRow;
extern const syPauseRow syData_Pauses[];
extern const uint32_t syData_PauseCount;

/* Symbols the router reads aloud: GBK code, Chinese reading (GBK, NUL
 * terminated) and English reading (ASCII, NUL terminated); words of a
 * reading are separated by ASCII blanks. */
typedef struct sySymbolRow {
    uint16_t code;
    const char *cn;
    const char *en;
} sySymbolRow;
extern const sySymbolRow syData_Symbols[];
extern const uint32_t syData_SymbolCount;

#ifdef __cplusplus
}
#endif
