// Guide-route preparation: the name arena of a route (guidepro.h).
//
// One arena a route: a text pool and an entry pool, each a list of blocks
// from the route memory filled by a sequential allocator, and up to 100
// entry blocks of 1,000 entries. A name is stored once per distinct name id;
// roads and signpost name items keep its packed index (block x 1,000 +
// entry), which guidedata_GetRoadNamePt resolves.
#include "Engine/guide/kernel/guidepro.h"

#include <cstring>
#include <initializer_list>

#include "Engine/guide/kernel/guidedata.h"
#include "Engine/route/rou_guide.h"

namespace {

constexpr int32_t kRankRoads = 20;  // roads looked at ahead for special names and their ranking

bool sameId(const tagGVAEOBJECTID &a, const tagGVAEOBJECTID &b)
{
    return a.u8LayerID == b.u8LayerID && a.u8Rev == b.u8Rev && a.u16AdareaID == b.u16AdareaID &&
           a.unMeshID == b.unMeshID && a.unObjectID == b.unObjectID;
}

// The name id of a road's name or of a signpost name item on that road: the
// road id's first 8 bytes with the layer byte of the 2D roads, then the name.
tagGVAEOBJECTID nameIdOf(const tagGUIDEROAD *road, uint32_t name)
{
    tagGVAEOBJECTID id = road->stKey;
    id.u8LayerID = GUIDE_ROAD_LAYER;
    id.unObjectID = name;
    return id;
}

bool poolUsable(const tagGUIDEPOOL &p) { return p.nBlocks > 0 && p.apBlocks[0] != nullptr; }

// An arena is allocated with the route whose memory its pools grow in right
// behind it, and an index of its name ids: an open-addressing table of packed
// indexes (-1 empty) that finds the same entry as the newest-to-oldest scan,
// so that a start on a long route with many names stays linear.
struct ArenaWithOwner {
    tagGUIDENAMEARENA arena;
    tagGUIDEROUTE *route;
    int32_t *pnSlots;           // nSlots packed indexes, -1 empty; null: scan instead
    int32_t nSlots;             // a power of two
    int32_t nFilled;
};

constexpr int32_t kFirstSlots = 1024;

ArenaWithOwner *ownerOf(const tagGUIDENAMEARENA *a)
{
    return const_cast<ArenaWithOwner *>(reinterpret_cast<const ArenaWithOwner *>(a));
}

tagGUIDEROUTE *routeOf(tagGUIDENAMEARENA *a) { return ownerOf(a)->route; }

uint32_t hashOf(const tagGVAEOBJECTID &id)
{
    uint32_t h = 2166136261u;
    for (const uint32_t w : {static_cast<uint32_t>(id.u8LayerID | id.u8Rev << 8 | id.u16AdareaID << 16), id.unMeshID,
                             id.unObjectID}) {
        h = (h ^ w) * 16777619u;
        h ^= h >> 15;
    }
    return h;
}

const tagGUIDENAMEENTRY *entryAt(const tagGUIDENAMEARENA *a, int32_t packed)
{
    return &a->apBlocks[packed / GUIDE_NAME_BLOCK_ENTRIES][packed % GUIDE_NAME_BLOCK_ENTRIES];
}

// Puts packed into the table (replacing an older entry of the same id).
void slotPut(ArenaWithOwner *o, int32_t packed)
{
    const tagGVAEOBJECTID &id = entryAt(&o->arena, packed)->stNameId;
    const uint32_t mask = static_cast<uint32_t>(o->nSlots - 1);
    for (uint32_t i = hashOf(id) & mask;; i = (i + 1) & mask) {
        int32_t &slot = o->pnSlots[i];
        if (slot < 0) {
            slot = packed;
            ++o->nFilled;
            return;
        }
        if (sameId(entryAt(&o->arena, slot)->stNameId, id)) {
            slot = packed;
            return;
        }
    }
}

// Makes room for one more id: a table twice the size when half full. The old
// table stays in the route memory (released with the route). Without memory
// the index is dropped and look-ups scan.
void slotsReserve(ArenaWithOwner *o)
{
    if (o->pnSlots != nullptr && (o->nFilled + 1) * 2 <= o->nSlots) return;
    const int32_t size = o->pnSlots == nullptr ? kFirstSlots : o->nSlots * 2;
    auto *slots = static_cast<int32_t *>(
        rou_GuideDataMem_Malloc(&o->route->stMem, size * static_cast<int32_t>(sizeof(int32_t))));
    const int32_t *old = o->pnSlots;
    const int32_t oldSize = o->nSlots;
    o->pnSlots = slots;
    o->nSlots = size;
    o->nFilled = 0;
    if (slots == nullptr) return;
    std::memset(slots, 0xFF, sizeof(int32_t) * static_cast<size_t>(size));
    if (old != nullptr) {
        for (int32_t k = 0; k < oldSize; ++k) {
            if (old[k] >= 0) slotPut(o, old[k]);
        }
    } else if (o->arena.sLastEntry >= 0) {
        // First index over an arena filled before: oldest to newest, so the
        // newest entry of an id wins.
        for (int32_t b = 0; b <= o->arena.cLastBlock; ++b) {
            const int32_t last = b == o->arena.cLastBlock ? o->arena.sLastEntry : GUIDE_NAME_BLOCK_ENTRIES - 1;
            for (int32_t k = 0; o->arena.apBlocks[b] != nullptr && k <= last; ++k) {
                slotPut(o, b * GUIDE_NAME_BLOCK_ENTRIES + k);
            }
        }
    }
}

// An entry block holds 1,000 entries: 16,000 bytes with 32-bit pointers,
// more with wider ones.
constexpr int32_t kEntryBlockBytes =
    GUIDE_NAME_BLOCK_ENTRIES * static_cast<int32_t>(sizeof(tagGUIDENAMEENTRY)) > GUIDE_NAME_ENTRY_BLOCK
        ? GUIDE_NAME_BLOCK_ENTRIES * static_cast<int32_t>(sizeof(tagGUIDENAMEENTRY))
        : GUIDE_NAME_ENTRY_BLOCK;

// Room for bytes in a pool (sequential allocator over its current block).
void *poolTake(tagGUIDENAMEARENA *a, tagGUIDEPOOL *pool, int32_t bytes)
{
    tagGUIDEROUTE *route = routeOf(a);
    if (route == nullptr) return nullptr;
    if (GuidePro_GetRouteMemory(route, pool, bytes, 0) != GUIDE_OK) return nullptr;
    return mem_SeqAllocator_Malloc(&pool->stAlloc, static_cast<uint32_t>(bytes));
}

int32_t unitsOf(const GCHAR *s, int32_t max)
{
    int32_t n = 0;
    while (n < max && s[n] != 0) ++n;
    return n;
}

// A text into the text pool (at most GUIDE_NAME_UNITS units); null when out of room.
GCHAR *storeText(tagGUIDENAMEARENA *a, const GCHAR *text)
{
    const int32_t n = unitsOf(text, GUIDE_NAME_UNITS);
    auto *dst = static_cast<GCHAR *>(poolTake(a, &a->stText, (n + 1) * static_cast<int32_t>(sizeof(GCHAR))));
    if (dst == nullptr) return nullptr;
    std::memcpy(dst, text, sizeof(GCHAR) * static_cast<size_t>(n));
    dst[n] = 0;
    return dst;
}

// Looks a name up, reading and appending it when missing; packed index or -1.
int32_t resolveName(tagGUIDENAMEARENA *a, const tagGVAEOBJECTID &id)
{
    const int32_t found = GuidePro_isReadRoadName(a, &id);
    if (found >= 0) return found;
    GCHAR text[GUIDE_NAME_UNITS + 1];
    std::memset(text, 0, sizeof(text));
    guidedata_GetText(&id, text, static_cast<int32_t>(sizeof(text)), 0, 0);
    if (text[0] == 0) return -1;
    return GuidePro_NameArenaAppend(a, &id, text);
}

// Reads every entry's text again (current language) into emptied text blocks.
void rereadTexts(tagGUIDENAMEARENA *a, uint8_t language)
{
    tagGUIDEPOOL &t = a->stText;
    for (int32_t b = 0; b < t.nBlocks; ++b) {
        if (t.apBlocks[b] != nullptr) std::memset(t.apBlocks[b], 0, static_cast<size_t>(t.nBlockSize));
    }
    // Back to the first block; later blocks are reused as it fills.
    if (t.nBlocks > 0) {
        t.nCurrent = 0;
        mem_SeqAllocator_Init(&t.stAlloc, t.apBlocks[0], static_cast<uint32_t>(t.nBlockSize));
    }
    a->ucLanguage = language;
    for (int32_t b = 0; b <= a->cLastBlock && b < GUIDE_NAME_ENTRY_BLOCKS; ++b) {
        tagGUIDENAMEENTRY *block = a->apBlocks[b];
        if (block == nullptr) continue;
        const int32_t last = b == a->cLastBlock ? a->sLastEntry : GUIDE_NAME_BLOCK_ENTRIES - 1;
        for (int32_t k = 0; k <= last; ++k) {
            tagGUIDENAMEENTRY &e = block[k];
            GCHAR text[GUIDE_NAME_UNITS + 1];
            std::memset(text, 0, sizeof(text));
            guidedata_GetText(&e.stNameId, text, static_cast<int32_t>(sizeof(text)), 0, 0);
            e.pszText = text[0] != 0 ? storeText(a, text) : nullptr;
        }
    }
}

uint8_t currentLanguage() { return g_pstGuideParam != nullptr ? g_pstGuideParam->ucLanguage : 0; }

}  // namespace

/* ---- Pools and the arena ----------------------------------------------------------------- */

int32_t GuidePro_GetRouteMemory(tagGUIDEROUTE *route, tagGUIDEPOOL *pool, int32_t size, int32_t first)
{
    if (route == nullptr || pool == nullptr || size <= 0) return GUIDE_FAIL;
    const int32_t need = (size + 3) & ~3;
    if (first != 0 || pool->nBlocks == 0) {
        if (pool->nBlocks == 0) {
            auto *blk = static_cast<uint8_t *>(rou_GuideDataMem_Malloc(&route->stMem, need));
            if (blk == nullptr) return GUIDE_FAIL;
            pool->apBlocks[0] = blk;
            pool->nBlocks = 1;
            pool->nCurrent = 0;
            pool->nBlockSize = need;
            mem_SeqAllocator_Init(&pool->stAlloc, blk, static_cast<uint32_t>(need));
        }
        if (first != 0) return GUIDE_OK;
    }
    // The allocator rounds to the pointer size: ask it for the same figure.
    const uint32_t aligned = (static_cast<uint32_t>(need) + GMEM_ALIGN - 1) & ~(GMEM_ALIGN - 1);
    if (pool->stAlloc.free >= aligned) return GUIDE_OK;
    const int32_t next = pool->nCurrent + 1;
    if (next >= GUIDE_NAME_POOL_BLOCKS) return GUIDE_FAIL;
    if (next >= pool->nBlocks) {
        const int32_t blockSize = need > pool->nBlockSize ? need + 2 : pool->nBlockSize;
        const int32_t bytes = (blockSize + 3) & ~3;
        auto *blk = static_cast<uint8_t *>(rou_GuideDataMem_Malloc(&route->stMem, bytes));
        if (blk == nullptr) return GUIDE_FAIL;
        pool->apBlocks[next] = blk;
        pool->nBlocks = next + 1;
        pool->nCurrent = next;
        mem_SeqAllocator_Init(&pool->stAlloc, blk, static_cast<uint32_t>(bytes));
        return GUIDE_OK;
    }
    // A block left from before a reset (its size is the pool's block size).
    pool->nCurrent = next;
    mem_SeqAllocator_Init(&pool->stAlloc, pool->apBlocks[next], static_cast<uint32_t>(pool->nBlockSize));
    return pool->stAlloc.free >= aligned ? GUIDE_OK : GUIDE_FAIL;
}

tagGUIDENAMEARENA *GuidePro_NameArenaCreate(tagGUIDEROUTE *route, int32_t textBlock)
{
    tagGUIDEROUTEEX *ex = GuidePro_Ex(route);
    if (ex == nullptr) return nullptr;
    if (ex->pstNames != nullptr) return ex->pstNames;
    auto *owned = static_cast<ArenaWithOwner *>(rou_GuideDataMem_Malloc(&route->stMem, sizeof(ArenaWithOwner)));
    if (owned == nullptr) return nullptr;
    std::memset(owned, 0, sizeof(*owned));
    owned->route = route;
    tagGUIDENAMEARENA *a = &owned->arena;
    a->cLastBlock = 0;
    a->sLastEntry = -1;
    a->ucLanguage = currentLanguage();
    // Both pools start with their first block; an arena whose pools could
    // not start stays unusable (names get no index).
    GuidePro_GetRouteMemory(route, &a->stText, textBlock, 1);
    GuidePro_GetRouteMemory(route, &a->stEntry, kEntryBlockBytes, 1);
    ex->pstNames = a;
    return a;
}

int32_t GuidePro_NameArenaAppend(tagGUIDENAMEARENA *a, const tagGVAEOBJECTID *id, const GCHAR *text)
{
    if (a == nullptr || id == nullptr || text == nullptr || !poolUsable(a->stText) || !poolUsable(a->stEntry)) {
        return -1;
    }
    int32_t block = a->cLastBlock;
    int32_t entry = a->sLastEntry + 1;
    if (a->sLastEntry < 0) {
        block = 0;
        entry = 0;
    } else if (entry >= GUIDE_NAME_BLOCK_ENTRIES) {
        block = a->cLastBlock + 1;
        entry = 0;
    }
    if (block >= GUIDE_NAME_ENTRY_BLOCKS) return -1;
    if (a->apBlocks[block] == nullptr) {
        const int32_t bytes = GUIDE_NAME_BLOCK_ENTRIES * static_cast<int32_t>(sizeof(tagGUIDENAMEENTRY));
        auto *entries = static_cast<tagGUIDENAMEENTRY *>(poolTake(a, &a->stEntry, bytes));
        if (entries == nullptr) return -1;
        std::memset(entries, 0, static_cast<size_t>(bytes));
        a->apBlocks[block] = entries;
    }
    GCHAR *stored = storeText(a, text);
    if (stored == nullptr) return -1;
    tagGUIDENAMEENTRY &e = a->apBlocks[block][entry];
    e.stNameId = *id;
    e.pszText = stored;
    ArenaWithOwner *o = ownerOf(a);
    slotsReserve(o);
    if (o->pnSlots != nullptr) slotPut(o, block * GUIDE_NAME_BLOCK_ENTRIES + entry);
    a->cLastBlock = static_cast<int8_t>(block);
    a->sLastEntry = static_cast<int16_t>(entry);
    return block * GUIDE_NAME_BLOCK_ENTRIES + entry;
}

int32_t GuidePro_isReadRoadName(const tagGUIDENAMEARENA *arena, const tagGVAEOBJECTID *nameId)
{
    if (arena == nullptr || nameId == nullptr || arena->sLastEntry < 0) return -1;
    const ArenaWithOwner *o = ownerOf(arena);
    if (o->pnSlots != nullptr) {
        const uint32_t mask = static_cast<uint32_t>(o->nSlots - 1);
        for (uint32_t i = hashOf(*nameId) & mask; o->pnSlots[i] >= 0; i = (i + 1) & mask) {
            if (sameId(entryAt(arena, o->pnSlots[i])->stNameId, *nameId)) return o->pnSlots[i];
        }
        return -1;
    }
    // Newest to oldest.
    for (int32_t b = arena->cLastBlock; b >= 0; --b) {
        const tagGUIDENAMEENTRY *block = arena->apBlocks[b];
        if (block == nullptr) continue;
        const int32_t last = b == arena->cLastBlock ? arena->sLastEntry : GUIDE_NAME_BLOCK_ENTRIES - 1;
        for (int32_t k = last; k >= 0; --k) {
            if (sameId(block[k].stNameId, *nameId)) return b * GUIDE_NAME_BLOCK_ENTRIES + k;
        }
    }
    return -1;
}

int32_t GuidePro_SetMemoryZero(tagGUIDENAMEARENA *a)
{
    if (a == nullptr) return GUIDE_FAIL;
    for (tagGUIDEPOOL *p : {&a->stText, &a->stEntry}) {
        if (p->nBlocks > 0) {
            p->nCurrent = 0;
            mem_SeqAllocator_Init(&p->stAlloc, p->apBlocks[0], static_cast<uint32_t>(p->nBlockSize));
        }
        p->nUsed = 0;
    }
    std::memset(a->apBlocks, 0, sizeof(a->apBlocks));
    a->cLastBlock = 0;
    a->sLastEntry = -1;
    ArenaWithOwner *o = ownerOf(a);
    if (o->pnSlots != nullptr) std::memset(o->pnSlots, 0xFF, sizeof(int32_t) * static_cast<size_t>(o->nSlots));
    o->nFilled = 0;
    return GUIDE_OK;
}

int32_t GuidePro_SortRoadSpName(tagGUIDEROUTE *route)
{
    (void)route;
    return 0;
}

/* ---- Road names ---------------------------------------------------------------------------- */

int32_t GuidePro_GetRouteRoadNameEX(tagGUIDEROUTE *route)
{
    tagGUIDEROUTEEX *ex = GuidePro_Ex(route);
    if (ex == nullptr) return 0;
    if ((ex->usMarks & GUIDE_EX_MARK_NAMES_READ) != 0) {
        tagGUIDENAMEARENA *a = ex->pstNames;
        if (a != nullptr && a->ucLanguage != currentLanguage() && a->nFixed == 0) GuidePro_UpdateRouteSpNameList(route);
        return 0;
    }
    tagGUIDENAMEARENA *a = GuidePro_NameArenaCreate(route, GUIDE_NAME_TEXT_BLOCK);
    if (a == nullptr || !poolUsable(a->stText) || !poolUsable(a->stEntry)) return 0;
    ex->usMarks |= GUIDE_EX_MARK_NAMES_READ;
    for (int32_t i = 0; i < route->nRoadCount; ++i) {
        tagGUIDEROADEX &e = ex->pstRoads[i];
        e.nNameIndex = -1;
        if (e.pstRoad->nNameWord == 0) continue;
        e.nNameIndex = resolveName(a, nameIdOf(e.pstRoad, static_cast<uint32_t>(e.pstRoad->nNameWord)));
    }
    return 0;
}

int32_t GuidePro_UpdateRouteSpNameList(tagGUIDEROUTE *route)
{
    if (route == nullptr || route->pstEx == nullptr || route->pstEx->pstNames == nullptr) return 0;
    rereadTexts(route->pstEx->pstNames, currentLanguage());
    return 0;
}

/* ---- Special names ------------------------------------------------------------------------- */

namespace {

bool containsText(const GCHAR *hay, const GCHAR *needle)
{
    if (hay == nullptr || needle == nullptr || needle[0] == 0) return false;
    const int32_t n = unitsOf(needle, GUIDE_NAME_UNITS + 1);
    for (const GCHAR *p = hay; *p != 0; ++p) {
        int32_t k = 0;
        while (k < n && p[k] != 0 && p[k] == needle[k]) ++k;
        if (k == n) return true;
    }
    return false;
}

bool yieldsKind(uint32_t kind) { return kind == 2 || kind == 3; }

}  // namespace

int32_t GuidePro_GetRouteSingleSpName(tagGUIDEROUTE *route, int32_t road, tagGUIDEITEM **entries)
{
    if (entries != nullptr) *entries = nullptr;
    tagGUIDEROUTEEX *ex = GuidePro_Ex(route);
    if (ex == nullptr || road < 0 || road >= route->nRoadCount) return 0;
    tagGUIDENAMEARENA *a = GuidePro_NameArenaCreate(route, GUIDE_NAME_TEXT_BLOCK);
    if (a == nullptr || !poolUsable(a->stText) || !poolUsable(a->stEntry)) return 0;
    const int32_t n = route->nRoadCount;
    tagGUIDEROADEX &me = ex->pstRoads[road];
    const uint8_t done = GUIDE_ENTRY_SPNAMES_RESOLVED | GUIDE_ENTRY_SPNAMES_RANKED;
    const int32_t end = road + kRankRoads < n - 1 ? road + kRankRoads : n - 1;

    if ((me.ucEntryMarks & done) != done) {
        // Resolution of the names of roads i to min(i + 20, N - 1) - 1 (at
        // least road i itself).
        const int32_t stop = end > road ? end : road + 1;
        for (int32_t j = road; j < stop; ++j) {
            tagGUIDEROADEX &x = ex->pstRoads[j];
            if ((x.ucEntryMarks & GUIDE_ENTRY_SPNAMES_RESOLVED) != 0) continue;
            x.ucEntryMarks |= GUIDE_ENTRY_SPNAMES_RESOLVED;
            tagGUIDEBLOCK *blk = x.pstRoad->pstGuide;
            if (blk == nullptr || blk->pstItems == nullptr || blk->ucItemCount == 0) continue;
            x.ucEntryMarks |= GUIDE_ENTRY_HAS_SIGNPOSTS;
            for (int32_t s = 0; s < blk->ucItemCount; ++s) {
                tagGUIDEITEM &item = blk->pstItems[s];
                for (int32_t k = 0; item.pstEntries != nullptr && k < item.ucEntryCount; ++k) {
                    tagGUIDEENTRY &ni = item.pstEntries[k];
                    ni.unSpare = static_cast<uint32_t>(resolveName(a, nameIdOf(x.pstRoad, ni.unObjectWord)));
                }
            }
        }
        // Ranking of road i's bound entries by the names of the roads ahead.
        if ((me.ucEntryMarks & GUIDE_ENTRY_SPNAMES_RANKED) == 0) {
            me.ucEntryMarks |= GUIDE_ENTRY_SPNAMES_RANKED;
            tagGUIDEBLOCK *blk = me.pstRoad->pstGuide;
            // The first special names of the roads ahead.
            GCHAR ahead[kRankRoads][GUIDE_NAME_UNITS * 4 + 1];
            int32_t aheadCount = 0;
            for (int32_t j = road + 1; j <= end && aheadCount < kRankRoads; ++j) {
                GCHAR *buf = ahead[aheadCount++];
                std::memset(buf, 0, sizeof(ahead[0]));
                guidedata_GetRoadSpNameEX(route, j, buf, GUIDE_NAME_UNITS * 4 + 1);
            }
            for (int32_t s = 0; blk != nullptr && blk->pstItems != nullptr && s < blk->ucItemCount; ++s) {
                tagGUIDEITEM &item = blk->pstItems[s];
                if (item.ucFlag != GUIDE_ITEM_KIND_MANEUVER || item.pstEntries == nullptr) continue;
                const int32_t m = item.ucEntryCount;
                int32_t counts[256] = {0};
                for (int32_t k = 0; k < m; ++k) {
                    const GCHAR *txt = guidedata_GetSpNamePt(route, static_cast<int32_t>(item.pstEntries[k].unSpare));
                    for (int32_t q = 0; q < aheadCount; ++q) {
                        if (containsText(ahead[q], txt)) ++counts[k];
                    }
                }
                // Stable insertion by count, highest first; on equal counts
                // an item of kind 2 or 3 gives way to a later one of a kind
                // other than 2, 3 and 9.
                for (int32_t k = 1; k < m; ++k) {
                    const tagGUIDEENTRY cur = item.pstEntries[k];
                    const int32_t c = counts[k];
                    int32_t p = k;
                    while (p > 0) {
                        const tagGUIDEENTRY &prev = item.pstEntries[p - 1];
                        const int32_t pc = counts[p - 1];
                        const bool moveUp = c > pc || (c == pc && yieldsKind(prev.unValue) && !yieldsKind(cur.unValue) &&
                                                       cur.unValue != GUIDE_NAME_ITEM_EXIT_NUMBER);
                        if (!moveUp) break;
                        item.pstEntries[p] = prev;
                        counts[p] = pc;
                        --p;
                    }
                    item.pstEntries[p] = cur;
                    counts[p] = c;
                }
            }
        }
    }
    tagGUIDEBLOCK *blk = me.pstRoad->pstGuide;
    if (blk == nullptr || blk->pstItems == nullptr) return 0;
    if (entries != nullptr) *entries = blk->pstItems;
    return blk->ucItemCount;
}
