// Character readings (sy_readings.h): the table the text preprocessor opens
// for labelling. It reads the six reading sections of the packs (layout in
// speech/engine/data/sy_layouts.h) and answers every reading of a code point.
//
// The record is one heap block that holds the section readers itself, so
// that it can be allocated when an instance is created and loaded any time
// later (the preprocessor loads it at the first labelling that reads
// characters): the heap frees its blocks in the reverse order of their
// allocation, and readers allocated at that first labelling would lie above
// blocks that the instance frees before the table.
//
// Every section header is checked when the table is loaded: the range runs
// upwards, the direct values or the keys and keyed values lie inside the
// section, the keys ascend strictly, the list offset lies inside. A lookup
// then reads only inside its section: a list index past the section or a
// list longer than SY_READINGS_MAX answers no reading, never a read past the
// end or an endless walk.
#include "speech/engine/text/sy_readings.h"

#include "speech/engine/data/sy_ids.h"
#include "speech/engine/data/sy_layouts.h"
#include "speech/engine/data/sy_syllables.h"
#include "speech/engine/frame/sy_heap.h"

namespace {

// Bytes of a reading section's header.
constexpr uint32_t kHeadBytes = SY_READ_KEYS_OFFSET;
// Lower-case ASCII letters have one pseudo reading each.
constexpr uint32_t kLetterFirst = 97;  // "a"
constexpr uint32_t kLetterLast = 122;  // "z"
// Keys checked per read when a keyed section is loaded.
constexpr uint32_t kKeysPerRead = 256;

// One section as the table keeps it. A missing section covers nothing.
struct Section {
    syResItem *item;    // &reader, or null when missing
    syResItem reader;   // the section's reader, held in the record
    uint32_t size;      // bytes
    uint32_t lowest;
    uint32_t highest;
    uint32_t kind;
    uint32_t keyCount;
    uint32_t valueOffset;  // 16-bit units from the section start
    uint32_t listOffset;   // 16-bit units from the section start
};

const syResId *const kSectionIds[SY_READINGS_SECTIONS] = {&syId_Readings0, &syId_Readings1, &syId_Readings2,
                                                          &syId_Readings3, &syId_Readings4, &syId_Readings5};

}  // namespace

struct syCharReadings {
    Section sections[SY_READINGS_SECTIONS];
    uint32_t allReadings;
    uint32_t lookups;  // lookups answered so far
};

namespace {

// The u16 at 16-bit unit `unit` of a section that holds it (checked by the
// caller): false after a failed read (status 0).
bool unitAt(syEnv *env, const Section &s, uint64_t unit, uint32_t *value)
{
    return syRes_ReadU16At(env, s.item, unit * 2u, value) != 0;
}

bool unitInside(const Section &s, uint64_t unit)
{
    return unit * 2u + 2u <= s.size;
}

// Reads and checks the header of a present section. false with the status
// word kept: malformed; with it 0: a failed read.
bool openSection(syEnv *env, Section *s)
{
    s->size = syRes_ItemSize(s->item);
    if (s->size < kHeadBytes)
        return false;
    uint32_t kind = 0, keys = 0, values = 0, lists = 0;
    if (!syRes_ReadU32At(env, s->item, SY_READ_LOWEST_OFFSET, &s->lowest) ||
        !syRes_ReadU32At(env, s->item, SY_READ_HIGHEST_OFFSET, &s->highest) ||
        !syRes_ReadU16At(env, s->item, SY_READ_KIND_OFFSET, &kind) ||
        !syRes_ReadU16At(env, s->item, SY_READ_KEY_COUNT_OFFSET, &keys) ||
        !syRes_ReadU16At(env, s->item, SY_READ_VALUES_OFFSET, &values) ||
        !syRes_ReadU16At(env, s->item, SY_READ_LISTS_OFFSET, &lists))
        return false;
    s->kind = kind;
    s->keyCount = keys;
    s->valueOffset = values;
    s->listOffset = lists;
    if (s->lowest > s->highest)
        return false;
    // The lists may be empty: their offset may name the section's end.
    if (static_cast<uint64_t>(lists) * 2u > s->size)
        return false;
    if (kind == SY_READ_KIND_DIRECT) {
        const uint64_t count = static_cast<uint64_t>(s->highest) - s->lowest + 1u;
        return (static_cast<uint64_t>(values) + count) * 2u <= s->size;
    }
    if (kind == SY_READ_KIND_KEYED) {
        if (kHeadBytes + static_cast<uint64_t>(keys) * 2u > s->size)
            return false;
        // The value of key p sits at unit key count + value offset + p.
        if ((2u * static_cast<uint64_t>(keys) + values) * 2u > s->size)
            return false;
        // Keys are read a block at a time: every instance checks them.
        uint16_t block[kKeysPerRead];
        uint32_t previous = 0;
        for (uint32_t p = 0; p < keys; p += kKeysPerRead) {
            const uint32_t n = keys - p < kKeysPerRead ? keys - p : kKeysPerRead;
            if (!syRes_SeekFor(env, s->item, kHeadBytes + 2u * static_cast<uint64_t>(p), 2u * n) ||
                !syRes_ReadU16s(env, s->item, block, n))
                return false;
            for (uint32_t i = 0; i < n; ++i) {
                if (p + i > 0 && block[i] <= previous)
                    return false;
                previous = block[i];
            }
        }
        return true;
    }
    // Any other kind answers no reading; nothing of it is read.
    return true;
}

// The value of code point c in section s (c inside its range): SY_READ_NONE
// when it has none; false after a failed read.
bool sectionValue(syEnv *env, const Section &s, uint32_t c, uint32_t *value)
{
    *value = SY_READ_NONE;
    if (s.kind == SY_READ_KIND_DIRECT)
        return unitAt(env, s, static_cast<uint64_t>(c - s.lowest) + s.valueOffset, value);
    if (s.kind != SY_READ_KIND_KEYED)
        return true;
    const uint32_t key = c - s.lowest;
    if (key > 0xFFFFu)
        return true;
    // Bisection over the ascending keys [lo, hi).
    uint32_t lo = 0, hi = s.keyCount;
    while (lo < hi) {
        const uint32_t mid = lo + (hi - lo) / 2u;
        uint32_t k = 0;
        if (!unitAt(env, s, kHeadBytes / 2u + mid, &k))
            return false;
        if (k == key)
            return unitAt(env, s, static_cast<uint64_t>(s.keyCount) + s.valueOffset + mid, value);
        if (k < key)
            lo = mid + 1u;
        else
            hi = mid;
    }
    return true;
}

// Expands value into its readings (at most SY_READINGS_MAX; only the first
// without all readings). The count is 0 for no reading, for a list that
// starts past the section or not on a list's first value, and for a list
// longer than SY_READINGS_MAX. false after a failed read.
bool expand(syEnv *env, const Section &s, uint32_t value, uint32_t all, uint16_t *out, uint32_t *count)
{
    *count = 0;
    if (value == SY_READ_NONE)
        return true;
    if ((value & SY_READ_LIST_BIT) == 0) {
        out[0] = static_cast<uint16_t>(value);
        *count = 1;
        return true;
    }
    uint64_t unit = static_cast<uint64_t>(s.listOffset) + (value & ~SY_READ_LIST_BIT);
    if (!unitInside(s, unit))
        return true;
    uint32_t first = 0;
    if (!unitAt(env, s, unit, &first))
        return false;
    if ((first & SY_READ_LIST_BIT) != 0)
        return true;
    out[0] = static_cast<uint16_t>(first);
    uint32_t n = 1;
    // The list goes on while the values have bit 15 set; the section's end
    // ends it too.
    for (++unit; unitInside(s, unit); ++unit) {
        uint32_t next = 0;
        if (!unitAt(env, s, unit, &next))
            return false;
        if ((next & SY_READ_LIST_BIT) == 0)
            break;
        if (n == SY_READINGS_MAX)
            return true;  // more than the most a lookup answers: none
        out[n++] = static_cast<uint16_t>(next & ~SY_READ_LIST_BIT);
    }
    *count = all != 0 ? n : 1u;
    return true;
}

// Every section missing: the table covers nothing.
void clearSections(syCharReadings *table)
{
    for (Section &s : table->sections) {
        s = Section{};
        s.lowest = 0xFFFFFFFFu;
        s.highest = 0;
        s.kind = SY_READ_NONE;
    }
}

}  // namespace

extern "C" {

syCharReadings *newCharReadings(syEnv *env, uint32_t allReadings)
{
    if (!syEnv_Ok(env))
        return nullptr;
    auto *table = static_cast<syCharReadings *>(syHeap_Alloc(env->arena, sizeof(syCharReadings)));
    if (table == nullptr) {
        syEnv_Fail(env);
        return nullptr;
    }
    table->allReadings = allReadings;
    table->lookups = 0;
    clearSections(table);
    return table;
}

uint32_t loadCharReadings(syEnv *env, syCharReadings *table, syResPackList *packs)
{
    if (table == nullptr)
        return 0;
    clearSections(table);
    if (!syEnv_Ok(env))
        return 0;
    for (uint32_t i = 0; i < SY_READINGS_SECTIONS; ++i) {
        Section &s = table->sections[i];
        // The found item's reader is kept in the record and the item freed
        // at once.
        syResItem *found = packs != nullptr ? syRes_Find(env, packs, kSectionIds[i]) : nullptr;
        if (found != nullptr) {
            s.reader = *found;
            syRes_FreeItem(env, found);
            s.item = &s.reader;
        }
        if (!syEnv_Ok(env) || (s.item != nullptr && !(openSection(env, &s) && syEnv_Ok(env)))) {
            clearSections(table);
            return 0;
        }
        if (s.item == nullptr) {
            s.lowest = 0xFFFFFFFFu;  // a missing section covers nothing
            s.highest = 0;
            s.kind = SY_READ_NONE;
        }
    }
    return 1;
}

syCharReadings *openCharReadings(syEnv *env, uint32_t allReadings, syResPackList *packs)
{
    syCharReadings *table = newCharReadings(env, allReadings);
    if (table != nullptr && loadCharReadings(env, table, packs) == 0) {
        closeCharReadings(env, table);
        return nullptr;
    }
    return table;
}

void closeCharReadings(syEnv *env, syCharReadings *table)
{
    if (env == nullptr || table == nullptr)
        return;
    syHeap_Free(env->arena, table, sizeof(syCharReadings));
}

uint32_t getCharReadings(syEnv *env, syCharReadings *table, const uint8_t cp[4], uint32_t len, int16_t *syllables,
                         uint8_t *tones, uint32_t *count)
{
    if (count == nullptr)
        return 0;
    *count = 0;
    if (!syEnv_Ok(env) || table == nullptr || cp == nullptr || len != 4 || syllables == nullptr ||
        tones == nullptr)
        return 0;
    ++table->lookups;
    const uint32_t c = static_cast<uint32_t>(cp[0]) | static_cast<uint32_t>(cp[1]) << 8 |
                       static_cast<uint32_t>(cp[2]) << 16 | static_cast<uint32_t>(cp[3]) << 24;
    if (c >= kLetterFirst && c <= kLetterLast) {
        syllables[0] = static_cast<int16_t>(96 - static_cast<int32_t>(c));
        tones[0] = 0;
        *count = 1;
        return 0;
    }
    for (uint32_t i = 0; i < SY_READINGS_SEARCHED; ++i) {
        const Section &s = table->sections[i];
        if (s.item == nullptr || c < s.lowest || c > s.highest)
            continue;
        uint32_t value = SY_READ_NONE;
        uint16_t values[SY_READINGS_MAX];
        uint32_t n = 0;
        if (!sectionValue(env, s, c, &value) || !expand(env, s, value, table->allReadings, values, &n))
            return 0;
        // A value names syllable value / 16 - 1 of the inventory; one naming
        // none (0, or past the inventory) leaves the character unread rather
        // than handing on an id no table spells.
        for (uint32_t k = 0; k < n; ++k) {
            if (values[k] < 16u || values[k] / 16u > sySyllable_Count())
                return 0;
            syllables[k] = static_cast<int16_t>(values[k] / 16u) - 1;
            tones[k] = static_cast<uint8_t>(values[k] % 16u);
        }
        *count = n;
        return 0;
    }
    return 0;
}

uint32_t syllableCount(void)
{
    return sySyllable_Count();
}

const char *syllableName(uint32_t id)
{
    return sySyllable_Name(id);
}

}  // extern "C"
