/* Internal to the text intake (decoders, selector, mapper): the common head
 * of every decoder record, the per-code-page creators the selector's
 * dispatch calls, and the mapper's code-point mode. Not for the rest of the
 * engine. C-compatible. */
#pragma once

#include <stdint.h>

#include "speech/engine/text/sy_codepage.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The head of every decoder record this module builds: ops first (the
 * seam's syCpDecoder), then the mapper it converts through (null for the
 * decoders that map nothing). A record is known to be one of ours only by
 * its ops table's address (syCp_OwnDecoder), never by a blind cast. */
typedef struct syCpDecoderBase {
    const syCpDecoderOps *ops;
    syCharMap *map;
} syCpDecoderBase;

/* Ops tables of the decoders, one per module (sy_cp_*.cpp). */
extern const syCpDecoderOps syCp_GbkOps;      /* 936 */
extern const syCpDecoderOps syCp_Big5Ops;     /* 950 */
extern const syCpDecoderOps syCp_UsOps;       /* 437 */
extern const syCpDecoderOps syCp_PhoneticOps; /* 23456 */
extern const syCpDecoderOps syCp_Utf8Ops;     /* 65001 */
extern const syCpDecoderOps syCp_Utf16Ops;    /* 1200 and 1201 */

/* The record's base when dec is a decoder of this module (its ops table is
 * one of the above), else null (sy_cp_select.cpp). */
syCpDecoderBase *syCp_OwnDecoder(syCpDecoder *dec);

/* Per-code-page creators (the seam's syCp_CreateDecoder dispatches to
 * them). Each follows the creators' failure rule: null with the status word
 * kept for a malformed table section, null with it 0 for a failed read or
 * exhaustion. */
syCpDecoder *syCp_CreateGbk(syEnv *env, syByteSource *src, syCharMap *map, syResPackList *packs);
syCpDecoder *syCp_CreateBig5(syEnv *env, syByteSource *src, syCharMap *map, syResPackList *packs);
/* codePage: SYTTS_CP_US or SYTTS_CP_PHONETIC. */
syCpDecoder *syCp_CreateByte(syEnv *env, uint32_t codePage, syByteSource *src, syCharMap *map);
syCpDecoder *syCp_CreateUtf8(syEnv *env, syByteSource *src, syCharMap *map);
/* bigEndian: 0 for 1200, 1 for 1201. */
syCpDecoder *syCp_CreateUtf16(syEnv *env, uint32_t bigEndian, syByteSource *src, syCharMap *map);

/* The mapper's code-point mode (sy_charmap.cpp): while on, the decoders
 * deliver a class-6 character as its code point (4 bytes little-endian) in
 * a run of its own. LastCodePoint is the code point last given to
 * syCharMap_Map (0 before any). map may be null: nothing / 0. */
void syCharMap_SetCodePointMode(syCharMap *map, uint32_t on);
uint32_t syCharMap_CodePointMode(const syCharMap *map);
uint32_t syCharMap_LastCodePoint(const syCharMap *map);

#ifdef __cplusplus
}
#endif
