/*
 * The byte scrambler of the user files the engine writes itself (favourites,
 * user safety points): a fixed byte substitution chained with a 32-byte key
 * over 32-byte blocks, in place. It keeps files from being plain text on the
 * device; it is not encryption and protects nothing against a reader who has
 * this program.
 */
#ifndef NAVI_ENGINE_GSCRAMBLER_H
#define NAVI_ENGINE_GSCRAMBLER_H

#include "Engine/frame/api/gtypes.h"

GEXTERN_C_BEGIN

#define GSCRAMBLE_BLOCK 32

/* Direction 0 scrambles, any other value unscrambles; length <= 0 does nothing. */
void Encrypt_Code(uint8_t *buffer, int32_t length, int32_t direction);
void Encrypt_EncryptCode(uint8_t *buffer, int32_t length);
void Encrypt_UnEncryptCode(uint8_t *buffer, int32_t length);
/* One block of at most 32 bytes with a running key, updated after a full block. */
void Encrypt_Encrypt(uint8_t *buffer, int32_t length, uint8_t key[GSCRAMBLE_BLOCK]);
void Encrypt_UnEncrypt(uint8_t *buffer, int32_t length, uint8_t key[GSCRAMBLE_BLOCK]);

GEXTERN_C_END

#endif
