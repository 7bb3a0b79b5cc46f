/* The Mandarin syllable inventory: 421 toneless syllables, each an 8-byte
 * zero-padded text. Ids 0..419 are the pinyin syllables in ascending byte
 * order ("a", "ai", ... "zuo"; u-umlaut written "v": "lv", "lve", "nv",
 * "nve"; the nasal syllables "hm", "hng", "m", "n", "ng" included); id 420 is
 * "ê", stored as its GBK bytes A8 BA. A syllable id names a reading: reading
 * value = (id + 1) * 16 + tone.
 *
 * Shared by the engine (readings, labelling) and the pack writer, so both
 * number syllables the same way. Produced once by `tablegen --syllables`
 * (tools/tablegen) and kept as source. C-compatible. */
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define SY_SYLLABLE_COUNT 421u
#define SY_SYLLABLE_BYTES 8u
#define SY_SYLLABLE_E_CIRCUMFLEX 420u /* "ê", GBK A8 BA */

/* The entries, 8 bytes each; every name ends with at least one zero byte. */
extern const char sySyllable_Names[SY_SYLLABLE_COUNT][SY_SYLLABLE_BYTES];

/* 421. */
uint32_t sySyllable_Count(void);

/* The zero-terminated name of syllable id (its 8-byte entry), or NULL for an
 * id of 421 and above. */
const char *sySyllable_Name(uint32_t id);

/* The id of the syllable whose name is exactly the len bytes at letters
 * (case-sensitive, lower case; no terminator needed), found by bisection;
 * -1 when none is (also for len 0, len above 7 or letters NULL). "ê" is found
 * by its GBK bytes. */
int32_t sySyllable_Find(const char *letters, uint32_t len);

#ifdef __cplusplus
}
#endif
