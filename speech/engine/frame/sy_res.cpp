/* Voice packs (sy_res.h): pack records, the block cache, section lookup,
 * bounded readers, sub-packs and mapping.
 *
 * The block cache keeps, for each block index modulo the block count, the
 * block last read there, tagged with the number of the span (block size x
 * block count bytes) it came from. The tag is 8 bits and 0xFF marks an empty
 * slot, so only spans 0..254 can be told apart: a read in a later span goes
 * straight to the read callback, and a slot whose block read failed is left
 * empty. Otherwise blocks 256 spans apart would share a tag and a read would
 * return the other block's bytes. */
#include "speech/engine/frame/sy_res.h"

#include <cstring>

#include "speech/engine/data/sy_layouts.h"
#include "speech/engine/frame/sy_heap.h"
#include "speech/engine/frame/sy_mem.h"

namespace {

// Spans whose number reaches this go straight to the read callback (the
// highest tag is the empty mark).
constexpr uint64_t kFirstUncachedSpan = SY_RES_TAG_EMPTY;

int isPowerOfTwo(uint32_t v)
{
    return v != 0 && (v & (v - 1u)) == 0;
}

uint8_t log2Of(uint32_t v)
{
    uint8_t n = 0;
    while ((v >> n) > 1u)
        ++n;
    return n;
}

uint32_t le32(const uint8_t *b)
{
    return static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 | static_cast<uint32_t>(b[2]) << 16 |
           static_cast<uint32_t>(b[3]) << 24;
}

uint16_t le16(const uint8_t *b)
{
    return static_cast<uint16_t>(b[0] | b[1] << 8);
}

// Where the blocks of a cached read lie: slots [first, first + n) of span
// number span, the read starting inBlock bytes into slot first.
struct CachePlace {
    uint64_t span;
    uint32_t first;
    uint32_t inBlock;
    uint64_t n;
};

// Whether a read of length bytes at offset can go through the cache, and
// where. No when the pack has no cache or is locked, when the blocks run past
// the slots, when the span cannot be tagged, or when a block would lie
// beyond what a 32-bit offset can name.
bool cachePlace(const syResPack *pack, uint32_t offset, uint32_t length, CachePlace *place)
{
    if (pack->tags == nullptr || pack->blocks == nullptr || pack->locked != 0)
        return false;
    place->first = (offset >> pack->log2Block) & pack->slotMask;
    place->inBlock = offset & pack->offsetMask;
    place->n = (static_cast<uint64_t>(length) + pack->blockSize - 1u + place->inBlock) >> pack->log2Block;
    if (place->first + place->n > pack->slotCount)
        return false;
    place->span = static_cast<uint64_t>(offset) >> pack->log2Span;
    if (place->span >= kFirstUncachedSpan)
        return false;
    const uint64_t end = (place->span << pack->log2Span) + ((place->first + place->n) << pack->log2Block);
    return end <= static_cast<uint64_t>(UINT32_MAX) + 1u;
}

uint8_t *slotMemory(const syResPack *pack, uint64_t slot)
{
    return pack->blocks + slot * pack->blockSize;
}

int readDirect(syEnv *env, syResPack *pack, void *dest, uint32_t offset, uint32_t length)
{
    if (pack->read == nullptr || pack->read(pack->host, dest, offset, length) == 0) {
        syEnv_Fail(env);
        return 0;
    }
    return 1;
}

// Highest offset (exclusive) an item may read: its end, or the pack's size
// when the end is unknown.
uint64_t itemLimit(const syResItem *item)
{
    return item->end == SY_RES_END_UNKNOWN ? item->pack->packSize : item->end;
}


// Sets the item over [start, end) exactly (end computed by the caller).
void setItem(syResItem *item, syResPack *pack, uint32_t start, uint32_t end)
{
    item->pack = pack;
    item->start = start;
    item->end = end;
    item->current = start;
    item->loaded = nullptr;
    item->loadedSize = 0;
}

// Reads bytes at the item's current offset after checking they lie inside
// it; advances only on success. Status 0 on any failure.
int itemRead(syEnv *env, syResItem *item, void *dest, uint64_t bytes)
{
    if (static_cast<uint64_t>(item->current) + bytes > itemLimit(item)) {
        syEnv_Fail(env);
        return 0;
    }
    if (bytes == 0)
        return 1;
    if (!syRes_Read(env, item->pack, dest, item->current, static_cast<uint32_t>(bytes)))
        return 0;
    item->current += static_cast<uint32_t>(bytes);
    return 1;
}

// Whether count units of width bytes lie between the current offset and the
// item's end (status 0 when not).
bool fits(syEnv *env, const syResItem *item, uint32_t count, uint32_t width)
{
    if (static_cast<uint64_t>(item->current) + static_cast<uint64_t>(count) * width > itemLimit(item)) {
        syEnv_Fail(env);
        return false;
    }
    return true;
}

// A section found by a lookup: absolute start and size in pack.
struct Section {
    syResPack *pack;
    uint32_t start;
    uint32_t size;
};

// Walks the entry tables of every item of list, checking every entry (the
// table and each section must lie inside its item: status 0 otherwise), and
// calls visit(section) for each entry carrying id, in item and entry order.
// false when a read failed or an entry was refused (status 0).
template <typename Visit>
bool scanEntries(syEnv *env, syResPackList *list, const syResId *id, Visit visit)
{
    for (uint32_t i = 0; i < list->count; ++i) {
        syResItem *item = &list->items[i];
        const uint64_t size = syRes_ItemSize(item);
        if (size < SY_IRF_HEAD_BYTES) {
            syEnv_Fail(env);
            return false;
        }
        item->current = item->start + SY_IRF_ENTRY_COUNT_OFFSET;
        const uint32_t count = syRes_ReadU32(env, item);
        if (!syEnv_Ok(env))
            return false;
        if (SY_IRF_HEAD_BYTES + static_cast<uint64_t>(count) * SY_IRF_ENTRY_BYTES > size) {
            syEnv_Fail(env);
            return false;
        }
        for (uint32_t e = 0; e < count; ++e) {
            uint8_t entry[SY_IRF_ENTRY_SIZE + 4u];
            item->current = item->start + SY_IRF_HEAD_BYTES + e * SY_IRF_ENTRY_BYTES;
            if (!syRes_ReadBytes(env, item, entry, sizeof entry))
                return false;
            const uint32_t offset = le32(entry + SY_IRF_ENTRY_OFFSET);
            const uint32_t length = le32(entry + SY_IRF_ENTRY_SIZE);
            if (static_cast<uint64_t>(offset) + length > size) {
                syEnv_Fail(env);
                return false;
            }
            syResId entryId;
            entryId.d1 = le32(entry + SY_IRF_ENTRY_ID_D1);
            entryId.d2 = le16(entry + SY_IRF_ENTRY_ID_D2);
            entryId.d3 = le16(entry + SY_IRF_ENTRY_ID_D3);
            for (int b = 0; b < 8; ++b)
                entryId.d4[b] = entry[SY_IRF_ENTRY_ID_D4 + b];
            if (syId_Equal(&entryId, id))
                visit(Section{item->pack, item->start + offset, length});
        }
    }
    return true;
}

// A list record and its items in one top-end block.
uint64_t listBytes(uint32_t count)
{
    return sizeof(syResPackList) + static_cast<uint64_t>(count) * sizeof(syResItem);
}

// The first section carrying id (every entry still checked); false when
// there is none or the walk failed (status 0 then).
bool findFirst(syEnv *env, syResPackList *list, const syResId *id, Section *found)
{
    bool any = false;
    const bool ok = scanEntries(env, list, id, [&](const Section &s) {
        if (!any)
            *found = s;
        any = true;
    });
    return ok && any;
}

syResPackList *newList(syEnv *env, uint32_t count)
{
    const uint64_t bytes = listBytes(count);
    void *block = bytes > UINT32_MAX ? nullptr : syHeap_Alloc(env->arena, static_cast<uint32_t>(bytes));
    if (block == nullptr) {
        syEnv_Fail(env);
        return nullptr;
    }
    auto *list = static_cast<syResPackList *>(block);
    list->items = reinterpret_cast<syResItem *>(list + 1);
    list->count = count;
    return list;
}

// Reads count little-endian values of sizeof(T) bytes at the item's current
// offset into dest: one read of the bytes, then each value assembled from its
// own bytes in place. Status 0 on any failure.
template <typename T>
int readValues(syEnv *env, syResItem *item, T *dest, uint32_t count)
{
    constexpr uint32_t width = sizeof(T);
    if (!syEnv_Ok(env) || !fits(env, item, count, width))
        return 0;
    if (!itemRead(env, item, dest, static_cast<uint64_t>(count) * width))
        return 0;
    if constexpr (width > 1) {
        const uint8_t *bytes = reinterpret_cast<const uint8_t *>(dest);
        for (uint32_t i = 0; i < count; ++i) {
            if constexpr (width == 2)
                dest[i] = le16(bytes + width * i);
            else
                dest[i] = le32(bytes + width * i);
        }
    }
    return 1;
}

// Reads count values into a temporary buffer the item keeps until
// syRes_Release; null (and the buffer freed again) on any failure.
template <typename T>
T *loadValues(syEnv *env, syResItem *item, uint32_t count)
{
    constexpr uint32_t width = sizeof(T);
    if (!syEnv_Ok(env) || !fits(env, item, count, width))
        return nullptr;
    const uint32_t bytes = count * width;  // fits: at most the item's size
    auto *buffer = static_cast<T *>(syHeap_AllocTemp(env->arena, bytes));
    if (buffer == nullptr) {
        syEnv_Fail(env);
        return nullptr;
    }
    if (!readValues(env, item, buffer, count)) {
        syHeap_FreeTemp(env->arena, buffer, bytes);
        return nullptr;
    }
    item->loaded = buffer;
    item->loadedSize = bytes;
    return buffer;
}

}  // namespace

extern "C" {

int syRes_DescValid(const syResPackDesc *desc)
{
    if (desc == nullptr || desc->read == nullptr)
        return 0;
    if (desc->cacheTags == nullptr && desc->cacheBlocks == nullptr)
        return 1;
    return desc->cacheTags != nullptr && desc->cacheBlocks != nullptr && isPowerOfTwo(desc->blockSize) &&
           isPowerOfTwo(desc->blockCount);
}

void syRes_PackOpen(syResPack *pack, const syResPackDesc *desc)
{
    syMem_Zero(pack, sizeof *pack);
    pack->host = desc->host;
    pack->read = desc->read;
    pack->map = desc->map;
    uint8_t word[4];
    if (pack->read != nullptr && pack->read(pack->host, word, SY_IRF_PACK_SIZE_OFFSET, 4) != 0)
        pack->packSize = le32(word);
    if (desc->cacheTags != nullptr && desc->cacheBlocks != nullptr) {
        pack->tags = desc->cacheTags;
        pack->blocks = desc->cacheBlocks;
        pack->blockSize = desc->blockSize;
        pack->log2Block = log2Of(desc->blockSize);
        pack->log2Span = static_cast<uint8_t>(pack->log2Block + log2Of(desc->blockCount));
        pack->offsetMask = desc->blockSize - 1u;
        pack->slotMask = desc->blockCount - 1u;
        pack->slotCount = desc->blockCount + desc->extraBlocks;
        for (uint32_t i = 0; i < pack->slotCount; ++i)
            pack->tags[i] = SY_RES_TAG_EMPTY;
    }
}

int syRes_Read(syEnv *env, syResPack *pack, void *dest, uint32_t offset, uint32_t length)
{
    if (!syEnv_Ok(env))
        return 0;
    if (length == 0)
        return 1;
    // Fast path: a short read inside one block the cache already holds (the
    // general path below gives the same bytes).
    if (const uint8_t *from = syRes_Held(pack, offset, length)) {
        // The usual item reads (codes, entries, words) as one store each, so
        // that the caller reading them back does not stall.
        switch (length) {
        case 2:
            std::memcpy(dest, from, 2);
            break;
        case 4:
            std::memcpy(dest, from, 4);
            break;
        default:
            syMem_Copy(dest, from, length);
            break;
        }
        return 1;
    }
    CachePlace place;
    if (!cachePlace(pack, offset, length, &place))
        return readDirect(env, pack, dest, offset, length);
    const uint8_t tag = static_cast<uint8_t>(place.span);
    const uint64_t spanStart = place.span << pack->log2Span;
    for (uint64_t slot = place.first; slot < place.first + place.n; ++slot) {
        if (pack->tags[slot] == tag)
            continue;
        const uint64_t at = spanStart + (slot << pack->log2Block);
        if (pack->read == nullptr ||
            pack->read(pack->host, slotMemory(pack, slot), static_cast<uint32_t>(at), pack->blockSize) == 0) {
            // The slot's memory may be half written: it holds no block.
            pack->tags[slot] = SY_RES_TAG_EMPTY;
            syEnv_Fail(env);
            return 0;
        }
        pack->tags[slot] = tag;
    }
    syMem_Copy(dest, slotMemory(pack, place.first) + place.inBlock, length);
    return 1;
}

syResPackList *syRes_OpenPackList(syEnv *env, syResPack *packs, uint32_t count)
{
    if (!syEnv_Ok(env))
        return nullptr;
    syResPackList *list = newList(env, count);
    if (list == nullptr)
        return nullptr;
    for (uint32_t i = 0; i < count; ++i)
        setItem(&list->items[i], &packs[i], 0, packs[i].packSize);
    return list;
}

void syRes_ClosePackList(syEnv *env, syResPackList *list)
{
    // Freeing never fails: it runs whatever the status word says, so that
    // releases after a failure keep the arena's order.
    if (env == nullptr || list == nullptr)
        return;
    syHeap_Free(env->arena, list, static_cast<uint32_t>(listBytes(list->count)));
}

syResItem *syRes_Find(syEnv *env, syResPackList *list, const syResId *id)
{
    if (!syEnv_Ok(env) || list == nullptr)
        return nullptr;
    Section found{nullptr, 0, 0};
    if (!findFirst(env, list, id, &found))
        return nullptr;
    auto *item = static_cast<syResItem *>(syHeap_Alloc(env->arena, sizeof(syResItem)));
    if (item == nullptr) {
        syEnv_Fail(env);
        return nullptr;
    }
    setItem(item, found.pack, found.start, found.start + found.size);
    return item;
}

syResPackList *syRes_FindAll(syEnv *env, syResPackList *list, const syResId *id)
{
    if (!syEnv_Ok(env) || list == nullptr)
        return nullptr;
    uint32_t count = 0;
    if (!scanEntries(env, list, id, [&](const Section &) { ++count; }) || count == 0)
        return nullptr;
    syResPackList *result = newList(env, count);
    if (result == nullptr)
        return nullptr;
    uint32_t filled = 0;
    const bool ok = scanEntries(env, list, id, [&](const Section &s) {
        if (filled < count)
            setItem(&result->items[filled], s.pack, s.start, s.start + s.size);
        ++filled;
    });
    if (!ok || filled != count) {
        // The pack read differently the second time.
        syRes_ClosePackList(env, result);
        syEnv_Fail(env);
        return nullptr;
    }
    return result;
}

syResPackList *syRes_OpenSubPack(syEnv *env, syResPackList *list, const syResId *id)
{
    if (!syEnv_Ok(env) || list == nullptr)
        return nullptr;
    Section found{nullptr, 0, 0};
    if (!findFirst(env, list, id, &found))
        return nullptr;
    syResPackList *sub = newList(env, 1);
    if (sub == nullptr)
        return nullptr;
    setItem(&sub->items[0], found.pack, found.start, found.start + found.size);
    return sub;
}

uint32_t syRes_ItemSize(const syResItem *item)
{
    const uint64_t limit = itemLimit(item);
    return limit > item->start ? static_cast<uint32_t>(limit - item->start) : 0u;
}

int syRes_Seek(syResItem *item, uint32_t offset)
{
    // start + size is the item's limit, a 32-bit value: no wrap.
    if (offset > syRes_ItemSize(item))
        return 0;
    item->current = item->start + offset;
    return 1;
}

int syRes_SeekFor(syEnv *env, syResItem *item, uint64_t at, uint32_t n)
{
    if (at + n > syRes_ItemSize(item) || syRes_Seek(item, static_cast<uint32_t>(at)) == 0) {
        syEnv_Fail(env);
        return 0;
    }
    return 1;
}

int syRes_ReadU16At(syEnv *env, syResItem *item, uint64_t at, uint32_t *value)
{
    if (syRes_SeekFor(env, item, at, 2u) == 0)
        return 0;
    *value = syRes_ReadU16(env, item);
    return syEnv_Ok(env);
}

int syRes_ReadU32At(syEnv *env, syResItem *item, uint64_t at, uint32_t *value)
{
    if (syRes_SeekFor(env, item, at, 4u) == 0)
        return 0;
    *value = syRes_ReadU32(env, item);
    return syEnv_Ok(env);
}

syResItem *syRes_NewItem(syEnv *env, syResPack *pack, uint32_t start, uint32_t size)
{
    if (!syEnv_Ok(env))
        return nullptr;
    auto *item = static_cast<syResItem *>(syHeap_Alloc(env->arena, sizeof(syResItem)));
    if (item == nullptr) {
        syEnv_Fail(env);
        return nullptr;
    }
    syRes_InitItem(item, pack, start, size);
    return item;
}

void syRes_InitItem(syResItem *item, syResPack *pack, uint32_t start, uint32_t size)
{
    // An end past what 32 bits hold is no end the pack can have: unknown
    // (bounded by the pack's size).
    const uint64_t end = static_cast<uint64_t>(start) + size;
    setItem(item, pack, start, size == 0 || end >= SY_RES_END_UNKNOWN ? SY_RES_END_UNKNOWN : static_cast<uint32_t>(end));
}

void syRes_FreeItem(syEnv *env, syResItem *item)
{
    if (env == nullptr || item == nullptr)
        return;
    syHeap_Free(env->arena, item, sizeof(syResItem));
}

uint8_t syRes_ReadU8(syEnv *env, syResItem *item)
{
    if (!syEnv_Ok(env))
        return 0;
    uint8_t b[1];
    return itemRead(env, item, b, 1) ? b[0] : 0;
}

uint16_t syRes_ReadU16(syEnv *env, syResItem *item)
{
    if (!syEnv_Ok(env))
        return 0;
    uint8_t b[2];
    return itemRead(env, item, b, 2) ? le16(b) : 0;
}

uint32_t syRes_ReadU32(syEnv *env, syResItem *item)
{
    if (!syEnv_Ok(env))
        return 0;
    uint8_t b[4];
    return itemRead(env, item, b, 4) ? le32(b) : 0;
}

int syRes_ReadBytes(syEnv *env, syResItem *item, void *dest, uint32_t n)
{
    if (!syEnv_Ok(env))
        return 0;
    return itemRead(env, item, dest, n);
}

int syRes_ReadU16s(syEnv *env, syResItem *item, uint16_t *dest, uint32_t count)
{
    return readValues(env, item, dest, count);
}

int syRes_ReadU32s(syEnv *env, syResItem *item, uint32_t *dest, uint32_t count)
{
    return readValues(env, item, dest, count);
}

void *syRes_LoadBytes(syEnv *env, syResItem *item, uint32_t count)
{
    return loadValues<uint8_t>(env, item, count);
}

uint16_t *syRes_LoadU16s(syEnv *env, syResItem *item, uint32_t count)
{
    return loadValues<uint16_t>(env, item, count);
}

uint32_t *syRes_LoadU32s(syEnv *env, syResItem *item, uint32_t count)
{
    return loadValues<uint32_t>(env, item, count);
}

void syRes_Release(syEnv *env, syResItem *item)
{
    if (env == nullptr || item == nullptr)
        return;
    if (item->loaded != nullptr) {
        syHeap_FreeTemp(env->arena, item->loaded, item->loadedSize);
        item->loaded = nullptr;
        item->loadedSize = 0;
    } else if (item->pack != nullptr) {
        item->pack->locked = 0;
    }
}

const void *syRes_Map(syEnv *env, syResPack *pack, uint32_t offset, uint32_t length)
{
    if (!syEnv_Ok(env))
        return nullptr;
    CachePlace place;
    if (length != 0 && cachePlace(pack, offset, length, &place)) {
        const uint8_t tag = static_cast<uint8_t>(place.span);
        bool resident = true;
        for (uint64_t slot = place.first; slot < place.first + place.n && resident; ++slot)
            resident = pack->tags[slot] == tag;
        if (resident) {
            pack->locked = 1;
            return slotMemory(pack, place.first) + place.inBlock;
        }
    }
    if (pack->map == nullptr)
        return nullptr;
    return pack->map(pack->host, offset, length, length);
}

void syRes_Unmap(syResPack *pack)
{
    if (pack != nullptr)
        pack->locked = 0;
}

}  // extern "C"
