// The character mapper: code points to the engine's GBK bytes and class.
//
// Order of the rules for a code point c:
//   1. remember c; with the Taiwan text rules four place-name characters
//      are replaced;
//   2. c up to 128 (and the euro sign as byte 128): the single-byte rule;
//   3. the single-byte letter table (phonetic symbols and a few letters);
//   4. U+3007 is read as U+96F6;
//   5. the six variant tables (variant flag set) or the six main tables, in
//      order: the first that answers gives the bytes;
//   6. otherwise the small-form folding, then the general table; an
//      unfolded code point above U+FFFF is dropped;
//   7. no answer or a first byte 0: dropped;
//   8. the class of the bytes (syGbkPair_Map).
//
// Tables are checked when the mapper is created: a table whose kind, range
// or entry count does not fit its section, or whose sorted keys do not
// ascend strictly, makes the creation fail with the status word kept.
//
// Answers for code points 129..U+FFFF are remembered in a small
// direct-mapped memo inside the mapper record (4 KB: the last answer per
// slot, keyed by the code point as given), so that the table reads run once
// per character rather than once per occurrence. The memo is emptied
// whenever a setting that changes an answer changes (variant flag, Taiwan
// text rules, speaker); an answer found while the status word fell to 0 is
// not remembered. While the first main table is a direct one and neither
// the variant tables nor the Taiwan text rules are in use, a code point in
// its range that no earlier rule takes is answered from it straight away
// (syCharMapMemo_Direct), the usual case for Chinese text. The UTF-8 and
// GBK decoders read the memo and the direct table themselves in their
// whole-run paths (sy_cp_private.h).
#include "speech/engine/text/sy_charmap.h"

#include <cstring>

#include "speech/engine/data/sy_engine_data.h"
#include "speech/engine/data/sy_ids.h"
#include "speech/engine/data/sy_layouts.h"
#include "speech/engine/data/sy_props.h"
#include "speech/engine/frame/sy_heap.h"
#include "speech/engine/text/sy_cp_private.h"
#include "speech/engine/text/sy_single_byte.h"

namespace {

constexpr uint32_t kTablesPerSet = 6;
constexpr uint32_t kTableCount = 2 * kTablesPerSet + 1;  // main, variant, general
constexpr uint32_t kGeneral = 2 * kTablesPerSet;

// Keys checked per read while a sorted table's order is verified.
constexpr uint32_t kCheckChunk = 64;

struct TableHead {
    uint32_t kind;    // 0: no table
    uint32_t first;
    uint32_t length;  // kind 1: range length; kind 2: entry count
    uint32_t lastKey;  // kind 2: the highest key (no bisection above it)
};

// Code points remembered: 129..U+FFFF (the tag tells 64 blocks apart).
constexpr uint32_t kMemoBits = SY_CHARMAP_MEMO_BITS;
constexpr uint32_t kMemoSlots = SY_CHARMAP_MEMO_SLOTS;  // x 4 bytes: 4 KB
constexpr uint32_t kMemoLast = SY_CHARMAP_MEMO_LAST;
static_assert((kMemoLast >> kMemoBits) + 1u <= 0xFFu, "memo tag range");
static_assert(SY_CP_CLASS_PHONETIC < 64u, "memo class field");

}  // namespace

struct syCharMap {
    int32_t variant;
    int32_t taiwan;
    // main 0..5, variant 0..5, general (null when the section is absent)
    syResItem *tables[kTableCount];
    TableHead heads[kTableCount];
    syResPackList *packs;
    syParamListener **params;
    syEnv *env;
    int32_t listening;
    syCharMapMemo memo;  // also the last code point and the code-point mode
};

namespace {

const syResId *tableId(uint32_t t)
{
    static const syResId *const kIds[kTableCount] = {
        &syId_MapperMain0,    &syId_MapperMain1,    &syId_MapperMain2,    &syId_MapperMain3,    &syId_MapperMain4,
        &syId_MapperMain5,    &syId_MapperVariant0, &syId_MapperVariant1, &syId_MapperVariant2, &syId_MapperVariant3,
        &syId_MapperVariant4, &syId_MapperVariant5, &syId_MapperGeneral};
    return kIds[t];
}

// Taiwan text rules: place-name characters replaced before mapping.
struct CpPair {
    uint32_t from;
    uint32_t to;
};
constexpr CpPair kTaiwan[] = {{0x5D01u, 0x574Eu}, {0x6F27u, 0x524Du}, {0x823Au, 0x5CACu}, {0x8914u, 0x798Fu}};

// Small forms folded to their ordinary forms when no main or variant table
// knows them.
constexpr CpPair kSmallForms[] = {
    {0xFE30u, 0x2236u}, {0xFE50u, 0xFF0Cu}, {0xFE51u, 0x3001u}, {0xFE52u, 0xFF0Eu}, {0xFE54u, 0xFF1Bu},
    {0xFE55u, 0xFF1Au}, {0xFE56u, 0xFF1Fu}, {0xFE57u, 0xFF01u}, {0xFE59u, 0xFF08u}, {0xFE5Au, 0xFF09u},
    {0xFE5Bu, 0xFF5Bu}, {0xFE5Cu, 0xFF5Du}, {0xFE5Du, 0x3014u}, {0xFE5Eu, 0x3015u}, {0xFE5Fu, 0xFF03u},
    {0xFE60u, 0xFF06u}, {0xFE61u, 0xFF0Au}, {0xFE62u, 0xFF0Bu}, {0xFE63u, 0xFF0Du}, {0xFE64u, 0xFF1Cu},
    {0xFE65u, 0xFF1Eu}, {0xFE66u, 0xFF1Du}, {0xFE68u, 0xFF3Cu}, {0xFE69u, 0xFF04u}, {0xFE6Au, 0xFF05u},
    {0xFE6Bu, 0xFF20u}};

// Code points delivered as one byte of class 5: the phonetic symbols become
// the bytes of the English phone notation.
constexpr CpPair kLetters[] = {
    {0x0192u, 131u}, {0x0160u, 138u}, {0x0152u, 140u}, {0x0161u, 154u}, {0x0153u, 156u}, {0x0178u, 159u},
    {0x00A0u, 160u}, {0x00ADu, 173u}, {0x00E6u, 230u}, {0x00F0u, 240u}, {0x014Bu, 192u}, {0x019Fu, 204u},
    {0x01DDu, 193u}, {0x01F3u, 200u}, {0x0251u, 'a'},  {0x0254u, 195u}, {0x0259u, 193u}, {0x025Bu, 196u},
    {0x0261u, 'g'},  {0x026Au, 'i'},  {0x0283u, 197u}, {0x028Au, 'u'},  {0x028Cu, 198u}, {0x0292u, 199u},
    {0x02A3u, 200u}, {0x02A4u, 201u}, {0x02A6u, 202u}, {0x02A7u, 203u}, {0x02C8u, 205u}, {0x02CCu, 206u},
    {0x02D0u, 207u}};

// The ranges the two lists above cover (a quick test before the search).
constexpr uint32_t kLettersLast = SY_CHARMAP_EARLY_LAST;
constexpr uint32_t kSmallFormsFirst = 0xFE30u;
constexpr uint32_t kSmallFormsLast = 0xFE6Bu;

// Bytes of a code point delivered in code-point mode.
constexpr uint32_t kCodePointBytes = 4;

constexpr uint32_t kEuro = SY_CHARMAP_EURO;
constexpr uint32_t kIdeographicZero = SY_CHARMAP_IDEOGRAPHIC_ZERO;
constexpr uint32_t kZero = 0x96F6u;

template <size_t N>
constexpr bool allWithin(const CpPair (&pairs)[N], uint32_t first, uint32_t last)
{
    for (const CpPair &p : pairs)
        if (p.from < first || p.from > last)
            return false;
    return true;
}
static_assert(allWithin(kLetters, 0, kLettersLast), "letter list range");
static_assert(allWithin(kSmallForms, kSmallFormsFirst, kSmallFormsLast), "small-form list range");

template <size_t N>
bool lookupPair(const CpPair (&pairs)[N], uint32_t cp, uint32_t *to)
{
    for (const CpPair &p : pairs) {
        if (p.from == cp) {
            *to = p.to;
            return true;
        }
    }
    return false;
}

// Frees the tables opened so far (most recent first), then the record.
void freeAll(syEnv *env, syCharMap *map)
{
    for (uint32_t t = kTableCount; t-- > 0;)
        if (map->tables[t] != nullptr)
            syRes_FreeItem(env, map->tables[t]);
    syHeap_Free(env->arena, map, sizeof(syCharMap));
}

// A sorted table's keys ascend strictly; *last receives the highest. false
// with the status word 0 on a failed read, false with it kept for keys out
// of order.
bool keysAscend(syEnv *env, syResItem *item, uint32_t count, uint32_t *last)
{
    uint8_t chunk[kCheckChunk * SY_MAP_ENTRY_BYTES];
    uint32_t prev = 0;
    for (uint32_t done = 0; done < count;) {
        const uint32_t n = count - done < kCheckChunk ? count - done : kCheckChunk;
        if (!syRes_SeekFor(env, item, SY_MAP_ENTRIES_OFFSET + static_cast<uint64_t>(done) * SY_MAP_ENTRY_BYTES,
                           n * SY_MAP_ENTRY_BYTES) ||
            !syRes_ReadBytes(env, item, chunk, n * SY_MAP_ENTRY_BYTES))
            return false;
        for (uint32_t i = 0; i < n; ++i) {
            const uint32_t key = chunk[i * SY_MAP_ENTRY_BYTES] | (chunk[i * SY_MAP_ENTRY_BYTES + 1] << 8);
            if (done + i > 0 && key <= prev)
                return false;
            prev = key;
        }
        done += n;
    }
    *last = prev;
    return true;
}

// Reads and checks a table's head. 1: usable; 0: malformed (status kept)
// or failed read (status 0).
int openHead(syEnv *env, syResItem *item, TableHead *head)
{
    const uint64_t size = syRes_ItemSize(item);
    if (size < SY_MAP_CODES_OFFSET)
        return 0;
    uint32_t kind = 0, first = 0, length = 0, lastKey = 0;
    if (!syRes_ReadU32At(env, item, SY_MAP_KIND_OFFSET, &kind) ||
        !syRes_ReadU32At(env, item, SY_MAP_FIRST_OFFSET, &first))
        return 0;
    if (kind == SY_MAP_KIND_DIRECT) {
        if (!syRes_ReadU32At(env, item, SY_MAP_LENGTH_OFFSET, &length))
            return 0;
        if (SY_MAP_CODES_OFFSET + 2ull * length > size)
            return 0;
    } else if (kind == SY_MAP_KIND_SORTED) {
        if (size < SY_MAP_ENTRIES_OFFSET || !syRes_ReadU32At(env, item, SY_MAP_COUNT_OFFSET, &length))
            return 0;
        if (SY_MAP_ENTRIES_OFFSET + static_cast<uint64_t>(SY_MAP_ENTRY_BYTES) * length > size)
            return 0;
        if (!keysAscend(env, item, length, &lastKey))
            return 0;
    } else {
        return 0;
    }
    head->kind = kind;
    head->first = first;
    head->length = length;
    head->lastKey = lastKey;
    return 1;
}

// Whether table t answers cp: 1 with the two bytes, 0 when it does not (or
// a read failed: status 0). The head was checked against the section when
// the table was opened (every code or entry lies inside it), so the reads go
// to the pack at the section's offsets.
int lookup(syCharMap *map, uint32_t t, uint32_t cp, uint8_t *b1, uint8_t *b2)
{
    syResItem *item = map->tables[t];
    const TableHead &h = map->heads[t];
    if (item == nullptr || cp < h.first)
        return 0;
    const uint32_t key = cp - h.first;
    uint8_t bytes[SY_MAP_ENTRY_BYTES];
    if (h.kind == SY_MAP_KIND_DIRECT) {
        if (key >= h.length)
            return 0;
        const uint32_t at = item->start + SY_MAP_CODES_OFFSET + 2u * key;
        if (const uint8_t *held = syRes_Held(item->pack, at, 2)) {
            *b1 = held[0];
            *b2 = held[1];
            return 1;
        }
        if (!syRes_Read(map->env, item->pack, bytes, at, 2))
            return 0;
        *b1 = bytes[0];
        *b2 = bytes[1];
        return 1;
    }
    if (h.length == 0 || key > h.lastKey)
        return 0;
    uint32_t lo = 0, hi = h.length;
    while (lo < hi) {
        const uint32_t mid = lo + (hi - lo) / 2;
        if (!syRes_Read(map->env, item->pack, bytes, item->start + SY_MAP_ENTRIES_OFFSET + mid * SY_MAP_ENTRY_BYTES,
                        SY_MAP_ENTRY_BYTES))
            return 0;
        const uint32_t k = bytes[0] | (bytes[1] << 8);
        if (k == key) {
            *b1 = bytes[2];
            *b2 = bytes[3];
            return 1;
        }
        if (k < key)
            lo = mid + 1;
        else
            hi = mid;
    }
    return 0;
}

// Whether the speaker's own entries hold the Cantonese marker.
bool speakerIsCantonese(syCharMap *map, const syResId *speaker)
{
    syEnv *env = map->env;
    if (speaker == nullptr || map->packs == nullptr || !syEnv_Ok(env))
        return false;
    syResPackList *sub = syRes_OpenSubPack(env, map->packs, speaker);
    if (sub == nullptr)
        return false;
    syResItem *marker = syRes_Find(env, sub, &syId_CantoneseMarker);
    const bool found = marker != nullptr;
    if (marker != nullptr)
        syRes_FreeItem(env, marker);
    syRes_ClosePackList(env, sub);
    return found;
}

// Keeps the memo's direct table in step with the table and the settings.
void setDirect(syCharMap *map)
{
    const bool direct = map->variant == 0 && map->taiwan == 0 && map->tables[0] != nullptr &&
                        map->heads[0].kind == SY_MAP_KIND_DIRECT;
    map->memo.direct = direct ? map->tables[0] : nullptr;
    map->memo.directFirst = direct ? map->heads[0].first : 0;
    map->memo.directLength = direct ? map->heads[0].length : 0;
}

void forgetAnswers(syCharMap *map)
{
    std::memset(map->memo.slots, 0, sizeof map->memo.slots);
}

void onParam(syEnv *env, void *data, const char *name, intptr_t value)
{
    (void)env;
    auto *map = static_cast<syCharMap *>(data);
    const int32_t variant = map->variant;
    const int32_t taiwan = map->taiwan;
    if (name == syProp_Speaker)
        map->variant = speakerIsCantonese(map, reinterpret_cast<const syResId *>(value)) ? -1 : 0;
    else if (name == syProp_HongKongRules)
        map->variant = value != 0 ? 1 : 0;
    else if (name == syProp_TaiwanTextRules)
        map->taiwan = value != 0 ? 1 : 0;
    if (map->variant != variant || map->taiwan != taiwan) {
        forgetAnswers(map);
        setDirect(map);
    }
}

uint32_t dropped(uint8_t *cls)
{
    *cls = SY_CP_CLASS_END;
    return 0;
}

// The answer for cp from the rules and tables (map, out and cls valid, the
// status word 1).
uint32_t mapAfresh(syCharMap *map, uint32_t cp, uint8_t out[2], uint8_t *cls)
{
    // The direct first main table where nothing before it can answer.
    uint32_t count = 0, c8 = 0;
    if (syCharMapMemo_Direct(&map->memo, cp, out, &count, &c8) != 0) {
        *cls = static_cast<uint8_t>(c8);
        return count;
    }
    uint32_t c = cp;
    uint32_t to = 0;
    if (map->taiwan != 0 && lookupPair(kTaiwan, c, &to))
        c = to;
    if (c <= 128u)
        return sySingleByte_Map(c, out, cls);
    if (c == kEuro)
        return sySingleByte_Map(128u, out, cls);
    if (c <= kLettersLast && lookupPair(kLetters, c, &to)) {
        out[0] = static_cast<uint8_t>(to);
        *cls = SY_CP_CLASS_LETTERS;
        return 1;
    }
    if (c == kIdeographicZero)
        c = kZero;
    uint8_t b1 = 0, b2 = 0;
    const uint32_t base = map->variant != 0 ? kTablesPerSet : 0;
    bool answered = false;
    for (uint32_t t = base; t < base + kTablesPerSet && !answered; ++t)
        answered = lookup(map, t, c, &b1, &b2) != 0;
    if (!syEnv_Ok(map->env))
        return dropped(cls);
    if (!answered) {
        if (c >= kSmallFormsFirst && c <= kSmallFormsLast && lookupPair(kSmallForms, c, &to))
            c = to;
        else if (c > 0xFFFFu)
            return dropped(cls);
        answered = lookup(map, kGeneral, c, &b1, &b2) != 0;
        if (!syEnv_Ok(map->env))
            return dropped(cls);
    }
    if (!answered || b1 == 0)
        return dropped(cls);
    return syGbkPair_Map(b1, b2, map->variant != 0, out, cls);
}

// Looks cp up afresh and remembers the answer in its slot unless the status
// word fell to 0 meanwhile.
uint32_t answerAndRemember(syCharMap *map, uint32_t cp, uint8_t out[2], uint8_t *cls)
{
    const uint32_t n = mapAfresh(map, cp, out, cls);
    if (cp <= kMemoLast && syEnv_Ok(map->env))
        map->memo.slots[cp & (kMemoSlots - 1u)] = syCharMapMemo_Slot(cp, out, n, *cls);
    return n;
}

// syCharMap_Map once map, out and cls are known good and the status word is
// 1: the remembered answer where there is one.
inline uint32_t answer(syCharMap *map, uint32_t cp, uint8_t out[2], uint8_t *cls)
{
    map->memo.lastCp = cp;
    // No Taiwan replacement starts at or below 128: the single-byte rule.
    if (cp <= 128u)
        return sySingleByte_Map(cp, out, cls);
    uint8_t bytes[2];
    uint32_t count = 0, c = 0;
    if (syCharMapMemo_Find(&map->memo, cp, bytes, &count, &c) == 0)
        return answerAndRemember(map, cp, out, cls);
    // Two bytes as one store: callers read them back at once.
    if (count == 2)
        std::memcpy(out, bytes, 2);
    else if (count == 1)
        out[0] = bytes[0];
    *cls = static_cast<uint8_t>(c);
    return count;
}

}  // namespace

extern "C" {

syCharMap *syCharMap_Init(syEnv *env, syResPackList *packs, syParamListener **params)
{
    if (!syEnv_Ok(env))
        return nullptr;
    auto *map = static_cast<syCharMap *>(syHeap_Alloc(env->arena, sizeof(syCharMap)));
    if (map == nullptr) {
        syEnv_Fail(env);
        return nullptr;
    }
    std::memset(map, 0, sizeof *map);
    map->env = env;
    map->packs = packs;
    map->params = params;
    for (uint32_t t = 0; t < kTableCount && packs != nullptr; ++t) {
        map->tables[t] = syRes_Find(env, packs, tableId(t));
        if (!syEnv_Ok(env)) {
            freeAll(env, map);
            return nullptr;
        }
        if (map->tables[t] != nullptr && !openHead(env, map->tables[t], &map->heads[t])) {
            freeAll(env, map);
            return nullptr;
        }
    }
    setDirect(map);
    if (params != nullptr) {
        syParam_AddListener(env, params, &onParam, map);
        if (!syEnv_Ok(env)) {
            freeAll(env, map);
            return nullptr;
        }
        map->listening = 1;
    }
    return map;
}

uint32_t syCharMap_Map(syCharMap *map, uint32_t cp, uint8_t out[2], uint8_t *cls)
{
    uint8_t ignored = 0;
    if (cls == nullptr)
        cls = &ignored;
    if (map == nullptr || out == nullptr || !syEnv_Ok(map->env))
        return dropped(cls);
    return answer(map, cp, out, cls);
}

void syCharMap_MapChar(syCharMap *map, uint32_t cp, syCpChar *ch)
{
    uint8_t bytes[2] = {0, 0};
    uint8_t cls = SY_CP_CLASS_END;
    const uint32_t n = map == nullptr || !syEnv_Ok(map->env) ? 0 : answer(map, cp, bytes, &cls);
    if (n == 0 || cls == SY_CP_CLASS_END) {
        syCpCore_SetBytes(ch, SY_CP_CLASS_END, 0, 0, 0);
        return;
    }
    if (cls == SY_CP_CLASS_CHINESE && map->memo.cpMode != 0) {
        ch->cls = SY_CP_CLASS_CHINESE;
        ch->len = kCodePointBytes;
        ch->flags = SY_CP_CHAR_ALONE;
        for (uint32_t i = 0; i < kCodePointBytes; ++i)
            ch->out[i] = static_cast<uint8_t>(cp >> (8 * i));
        return;
    }
    syCpCore_SetBytes(ch, cls, bytes[0], bytes[1], n > 2 ? 2 : n);
}

void syCharMap_Release(syEnv *env, syCharMap *map)
{
    if (env == nullptr || map == nullptr)
        return;
    if (map->listening != 0)
        syParam_RemoveListener(env, map->params);
    freeAll(env, map);
}

void syCharMap_SetCodePointMode(syCharMap *map, uint32_t on)
{
    if (map != nullptr)
        map->memo.cpMode = on != 0 ? 1u : 0u;
}

uint32_t syCharMap_CodePointMode(const syCharMap *map)
{
    return map != nullptr ? map->memo.cpMode : 0u;
}

uint32_t syCharMap_LastCodePoint(const syCharMap *map)
{
    return map != nullptr ? map->memo.lastCp : 0u;
}

syCharMapMemo *syCharMap_Memo(syCharMap *map)
{
    return map != nullptr ? &map->memo : nullptr;
}

}  // extern "C"
