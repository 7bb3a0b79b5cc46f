// The tables the input predictions count into (see poi_se_predict.h).
#include <algorithm>
#include <cstring>

#include "Engine/data/dbl_poil.h"
#include "Engine/poi/poi_se_predict.h"

// Counts what may follow the typed text and turns the counts into ranked lists, all in buffers
// hanging off g_pstPoiOutParams. Characters and letters share pstNextChars, words are hashed in
// pucIndexBufferA and handed out from pucIndexBufferB. A pass clears its table, counts into it,
// then compacts or gathers it. Those last steps reorder the table in place, so it must be cleared
// before counting starts again.
static_assert(sizeof(tagPOIIDXINFO) * POI_IDXINFO_ENTRIES == 60000, "the word hash table fills its buffer");
static_assert(sizeof(tagPOINEXTWORD) * POI_PRED_MAX_WORDS == 8000, "the word table fills its buffer");

namespace {

tagPOINEXTCHAR *chars() { return g_pstPoiOutParams != nullptr ? g_pstPoiOutParams->pstNextChars : nullptr; }

void saturatingAdd(uint16_t *count, int32_t weight)
{
    // The sum is formed in 32 bits so it can't wrap: 65,530 plus 10 is stored as 65,535, not 4. A
    // negative weight adds nothing.
    const int32_t sum = static_cast<int32_t>(*count) + std::max(weight, 0);
    *count = static_cast<uint16_t>(std::min(sum, POI_PRED_COUNT_MAX));
}

}  // namespace

void poi_se_pred_ClearChars(void)
{
    tagPOIOUTPARAMS *out = g_pstPoiOutParams;
    if (out == nullptr || out->pstNextChars == nullptr) return;
    std::memset(out->pstNextChars, 0, sizeof(tagPOINEXTCHAR) * POI_MAX_NEXTCHARS);
    out->lNextMatchCount = 0;
    out->lNextCount = 0;
}

void poi_se_pred_CountChar(int32_t index, int32_t weight)
{
    tagPOINEXTCHAR *table = chars();
    if (table == nullptr || index < 1 || index > POI_MAX_NEXTCHARS) return;
    saturatingAdd(&table[index - 1].wCount, weight);
}

void poi_se_pred_ResetLetters(void)
{
    tagPOINEXTCHAR *table = chars();
    if (table == nullptr) return;
    // These are the same slots that characters 1 to 26 count into, so one pass can count letters
    // or characters, not both.
    for (int32_t i = 0; i < POI_PRED_LETTERS; ++i) table[i] = {static_cast<uint16_t>('A' + i), 0};
    g_pstPoiOutParams->lNextCount = POI_PRED_LETTERS;
}

void poi_se_pred_CountLetter(GCHAR letter, int32_t weight)
{
    tagPOINEXTCHAR *table = chars();
    if (table == nullptr || letter < 'A' || letter > 'Z') return;
    // Only the count changes; the slot's letter comes from poi_se_pred_ResetLetters, which has to
    // run first. 'C' counts in slot 2.
    saturatingAdd(&table[letter - 'A'].wCount, weight);
}

int32_t poi_se_pred_CompactChars(void)
{
    tagPOINEXTCHAR *table = chars();
    if (table == nullptr) return 0;
    const int32_t language = dbl_poil_GetLanguage();
    int32_t slots = 0;
    for (int32_t k = 0; k < POI_MAX_NEXTCHARS; ++k) {
        if (table[k].wCount == 0) continue;
        const uint16_t index = static_cast<uint16_t>(k + 1);
        GCHAR text[8] = {};
        dbl_poil_GetTextByIndex(language, &index, 1, text, 8);
        // The count is saved before the slot is cleared because slots may still equal k, making
        // source and target the same entry. As slots never exceeds k, no uncounted entry is
        // overwritten.
        const uint16_t count = table[k].wCount;
        table[k].wCount = 0;
        table[slots++] = {text[0], count};
    }
    poi_util_SortDown_CharInfo(table, 0, slots - 1);
    // Only the handed-out count is capped; the return value still tells how many different
    // characters occurred.
    g_pstPoiOutParams->lNextCount = std::min(slots, POI_PRED_MAX_CHARS);
    return slots;
}

tagPOIIDXINFO *poi_se_pred_ClearWordHash(int32_t *next)
{
    tagPOIOUTPARAMS *out = g_pstPoiOutParams;
    // Set before the buffer check, so the caller gets a valid start even when nullptr is returned.
    if (next != nullptr) *next = POI_IDXINFO_BUCKETS;
    if (out == nullptr || out->pucIndexBufferA == nullptr) return nullptr;
    auto *table = reinterpret_cast<tagPOIIDXINFO *>(out->pucIndexBufferA);
    std::memset(table, 0, sizeof(tagPOIIDXINFO) * POI_IDXINFO_ENTRIES);
    return table;
}

tagPOINEXTWORD *poi_se_pred_WordTable(void)
{
    tagPOIOUTPARAMS *out = g_pstPoiOutParams;
    if (out == nullptr || out->pucIndexBufferB == nullptr) return nullptr;
    return reinterpret_cast<tagPOINEXTWORD *>(out->pucIndexBufferB);
}

int32_t poi_se_pred_GatherWords(int32_t next, POI_PRED_WORDTEXT text)
{
    tagPOIOUTPARAMS *out = g_pstPoiOutParams;
    tagPOINEXTWORD *words = poi_se_pred_WordTable();
    if (out == nullptr || out->pucIndexBufferA == nullptr || words == nullptr) return 0;
    auto *table = reinterpret_cast<tagPOIIDXINFO *>(out->pucIndexBufferA);
    std::memset(words, 0, sizeof(tagPOINEXTWORD) * POI_PRED_MAX_WORDS);
    // Gathered in place: a bucket head moves down over emptied heads only,
    // and the overflow entries follow the gathered heads.
    int32_t n = 0;
    for (int32_t b = 0; b < POI_IDXINFO_BUCKETS; ++b)
        if (table[b].sCount != 0) table[n++] = table[b];
    // The clamp keeps the scan inside the table; a next at or below the bucket count means no
    // overflow entries.
    const int32_t end = std::clamp(next, POI_IDXINFO_BUCKETS, POI_IDXINFO_ENTRIES);
    for (int32_t e = POI_IDXINFO_BUCKETS; e < end; ++e)
        if (table[e].sCount != 0) table[n++] = table[e];
    poi_util_SortDown_IdxInfo(table, 0, n - 1);
    const int32_t taken = std::min(n, POI_PRED_MAX_WORDS);
    int32_t total = 0;
    for (int32_t i = 0; i < taken; ++i) {
        if (text != nullptr) text(table[i].ulKeyA, table[i].ulKeyB, words[i].szWord, POI_PRED_WORD_UNITS + 1);
        words[i].szWord[POI_PRED_WORD_UNITS] = 0;
        // Read as unsigned, so a stored 0xFFFF counts as 65,535 and not -1.
        words[i].lCount = static_cast<uint16_t>(table[i].sCount);
        // Words beyond the first 200 are left out of the total, which therefore stays below 13.2
        // million and fits 32 bits.
        total += words[i].lCount;
    }
    out->lNextCount = taken;
    return total;
}
