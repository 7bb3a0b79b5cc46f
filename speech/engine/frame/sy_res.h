/* Voice packs: pack records over the host's read callback with an optional
 * block cache, section lookup by identifier, and bounded readers over a
 * section (an item). Container layout in speech/engine/data/sy_layouts.h.
 *
 * Every routine that takes the environment returns at once (0, null, false)
 * when its status word is 0, and sets it 0 on any failure: a failed host
 * read, exhaustion, a count or section that does not fit. An item never
 * reads outside [start, end). C-compatible. */
#pragma once

#include <stddef.h>

#include "speech/engine/data/sy_ids.h"
#include "speech/engine/frame/sy_env.h"
#include "speech/engine/sytts.h"

#ifdef __cplusplus
extern "C" {
#endif

/* An item's end when its size is unknown (bounded by the pack's size). */
#define SY_RES_END_UNKNOWN 0xFFFFFFFFu
/* A cache slot's tag when it holds no block. */
#define SY_RES_TAG_EMPTY 0xFFu

typedef struct syResPack {
    void *host;
    syReadCB read;
    syMapCB map;
    uint32_t packSize;    /* the u32 at offset 8; 0 when unreadable */
    uint8_t index;        /* position in the instance's pack array */
    uint8_t *tags;        /* slotCount tags, or null: no cache */
    uint8_t *blocks;      /* slotCount x blockSize bytes */
    uint8_t log2Block;
    uint8_t log2Span;     /* log2 block size + log2 block count */
    uint32_t offsetMask;  /* blockSize - 1 */
    uint32_t slotMask;    /* block count - 1 */
    uint32_t blockSize;
    uint32_t slotCount;   /* block count + extra blocks */
    int32_t locked;       /* syRes_Map handed out cache memory */
    uint8_t spare;
} syResPack;

/* The bytes of a read of length bytes at offset when they lie inside one
 * block the pack's cache holds already: a pointer into the cache, good until
 * the pack is next read or mapped. Null otherwise (no cache, a locked cache,
 * a read across blocks, a block not held): syRes_Read then reads them. */
static inline const uint8_t *syRes_Held(const syResPack *pack, uint32_t offset, uint32_t length)
{
    if (pack->tags == NULL || pack->blocks == NULL || pack->locked != 0 ||
        (offset & pack->offsetMask) + (uint64_t)length > pack->blockSize)
        return NULL;
    const uint64_t span = (uint64_t)offset >> pack->log2Span;
    const uint32_t slot = (offset >> pack->log2Block) & pack->slotMask;
    if (span >= SY_RES_TAG_EMPTY || pack->tags[slot] != span)
        return NULL;
    return pack->blocks + (uint64_t)slot * pack->blockSize + (offset & pack->offsetMask);
}

/* A reader over [start, end) of a pack (absolute offsets). loaded is the
 * buffer of the last Load*, freed by syRes_Release. */
typedef struct syResItem {
    syResPack *pack;
    uint32_t start;
    uint32_t end;
    uint32_t current;
    void *loaded;
    uint32_t loadedSize;
} syResItem;

/* A list of items: the packs of an instance, the result of FindAll, a voice
 * sub-pack. */
typedef struct syResPackList {
    syResItem *items;
    uint32_t count;
} syResPackList;

/* Whether a descriptor is acceptable: no cache (no tags, no blocks), or both
 * with a nonzero power-of-two block size and block count. */
int syRes_DescValid(const syResPackDesc *desc);
/* Fills pack from desc: callbacks, the size word at offset 8 (0 when it
 * cannot be read), and with a cache every tag empty, the shifts and masks. */
void syRes_PackOpen(syResPack *pack, const syResPackDesc *desc);
/* Reads length bytes at offset into dest: through the cache when the blocks
 * fit its slots and the pack is not locked, else straight through the read
 * callback. Reads whose block number is beyond what the tag can tell apart
 * go straight through. false (status 0) on a failed read. */
int syRes_Read(syEnv *env, syResPack *pack, void *dest, uint32_t offset, uint32_t length);

/* A list with one item over each pack's [0, packSize); closed by
 * syRes_ClosePackList. */
syResPackList *syRes_OpenPackList(syEnv *env, syResPack *packs, uint32_t count);
void syRes_ClosePackList(syEnv *env, syResPackList *list);

/* A new item on the first section carrying id (items in order, entries in
 * order); null when none (status unchanged). Every scanned entry is checked:
 * an entry table or a section reaching past its item sets status 0. */
syResItem *syRes_Find(syEnv *env, syResPackList *list, const syResId *id);
/* A new list with one item per section carrying id, in item and entry order;
 * null when none. Checks as syRes_Find. */
syResPackList *syRes_FindAll(syEnv *env, syResPackList *list, const syResId *id);
/* The voice sub-pack: a one-item list over the first section carrying id
 * (lookups inside it count offsets from the section start); null when
 * missing. Closed by syRes_ClosePackList. */
syResPackList *syRes_OpenSubPack(syEnv *env, syResPackList *list, const syResId *id);

/* Bytes an item covers: from its start to its end, or to its pack's end
 * when the end is unknown. */
uint32_t syRes_ItemSize(const syResItem *item);
/* Moves the item's reader to offset bytes from its start (offset equal to
 * the size: at the end). 1 on success; 0 and nothing changed when offset is
 * past the item's size. The status is not touched. */
int syRes_Seek(syResItem *item, uint32_t offset);
/* Moves the item's reader to offset at when n bytes fit from there: 1;
 * else 0 with the status word 0 and nothing moved. */
int syRes_SeekFor(syEnv *env, syResItem *item, uint64_t at, uint32_t n);
/* The value at offset at when it fits there: 1; else 0 with the status
 * word 0. */
int syRes_ReadU16At(syEnv *env, syResItem *item, uint64_t at, uint32_t *value);
int syRes_ReadU32At(syEnv *env, syResItem *item, uint64_t at, uint32_t *value);

/* A new item over (pack, start, size); size 0 means unknown. */
syResItem *syRes_NewItem(syEnv *env, syResPack *pack, uint32_t start, uint32_t size);
void syRes_InitItem(syResItem *item, syResPack *pack, uint32_t start, uint32_t size);
void syRes_FreeItem(syEnv *env, syResItem *item);

/* Readers at the item's current offset, little-endian; they advance only on
 * success. A read past the item's end or a failed read: status 0, value 0. */
uint8_t syRes_ReadU8(syEnv *env, syResItem *item);
uint16_t syRes_ReadU16(syEnv *env, syResItem *item);
uint32_t syRes_ReadU32(syEnv *env, syResItem *item);
int syRes_ReadBytes(syEnv *env, syResItem *item, void *dest, uint32_t n);
int syRes_ReadU16s(syEnv *env, syResItem *item, uint16_t *dest, uint32_t count);
int syRes_ReadU32s(syEnv *env, syResItem *item, uint32_t *dest, uint32_t count);
/* A new bottom-end buffer with the next count bytes / u16 / u32, remembered
 * in the item; the count is checked against the bytes left before
 * allocating. null after a failure. */
void *syRes_LoadBytes(syEnv *env, syResItem *item, uint32_t count);
uint16_t *syRes_LoadU16s(syEnv *env, syResItem *item, uint32_t count);
uint32_t *syRes_LoadU32s(syEnv *env, syResItem *item, uint32_t count);
/* Frees the loaded buffer, or, when nothing was loaded, unlocks the pack. */
void syRes_Release(syEnv *env, syResItem *item);

/* Pointer into the cache for a range resident in one run of slots (the pack
 * is then locked), else the map callback's result (null without one). */
const void *syRes_Map(syEnv *env, syResPack *pack, uint32_t offset, uint32_t length);
void syRes_Unmap(syResPack *pack);

#ifdef __cplusplus
}
#endif
