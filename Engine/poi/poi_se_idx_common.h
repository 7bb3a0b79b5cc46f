/*
 * What the index searches (poi_se_idx.cpp) and the index predictions
 * (poi_se_idx_predict.cpp) share: the keyword forms they read, the area's
 * mesh table and text flags with the county filter, the reads of index
 * entries, posting lists and name lengths through the data layer, the
 * English word lookups, the working buffers and the failure mark.
 *
 * Internal to the kernel's index module; single-threaded on the POI worker.
 */
#ifndef NAVI_ENGINE_POI_SE_IDX_COMMON_H
#define NAVI_ENGINE_POI_SE_IDX_COMMON_H

#include <cstdint>

#include "Engine/poi/poi_se_state.h"
#include "Engine/poi/poil_index_layout.h"

/* Entries of the combination buffer (the working state's 600,000 bytes). */
#define POI_IDX_COMBINE_ENTRIES 150000
/* Most entries of a first key's list; its second half starts here. */
#define POI_IDX_FIRST_KEY_CAP 150000
#define POI_IDX_HALF_ENTRIES 75000
/* Most postings read for a single first-pinyin character. */
#define POI_IDX_SINGLE_LETTER_CAP 10240
/* Most groups (index words) of an English list, and word lookups. */
#define POI_IDX_MAX_GROUPS 512
#define POI_IDX_WORD_LOOKUPS 512

namespace poi_idx {

// The county number of a POI is its text-flag word shifted right this far.
constexpr int32_t kCountyShift = 10;
constexpr uint32_t kChnPoi = POILIDX_CHN_POI_MASK;
constexpr uint32_t kPyPoi = POILIDX_PY_POI_MASK;

int32_t unitsOf(const GCHAR *text, int32_t cap);
int32_t language();

// The combination buffer and the English group counts (512 entries).
uint32_t *combination();
int32_t *groupCounts();

// The failure mark: set when a read that the index promised failed.
bool failed();
void resetFailure();
void markFailed();

// A Chinese keyword: its units (at most 63).
struct Keyword {
    GCHAR text[POI_KEYWORD_UNITS] = {};
    int32_t length = 0;
    bool load(const GCHAR *source);
};

// One unit of a first-pinyin keyword: its key, how far it advances the
// keyword and its offset against the list of the units before it.
struct PinyinUnit {
    GCHAR first = 0;
    GCHAR second = 0;  // 0: none
    int32_t step = 0;
    int32_t offset = 0;
};
struct PinyinUnits {
    PinyinUnit unit[POI_KEYWORD_UNITS];
    int32_t count = 0;
};
// A first-pinyin keyword: raw (letters in upper case) and a copy with each
// digit replaced by its numeral's initial.
struct PinyinKeyword {
    GCHAR raw[POI_KEYWORD_UNITS] = {};
    GCHAR conv[POI_KEYWORD_UNITS] = {};
    int32_t length = 0;
    bool load(const GCHAR *source);
    void units(PinyinUnits *out) const;
};

// An English keyword: lower-cased and divided into words.
struct EnglishKeyword {
    GCHAR text[POI_KEYWORD_UNITS] = {};
    int32_t length = 0;
    GCHAR words[POI_KEYWORD_UNITS + 1] = {};
    uint8_t ends[POI_KEYWORD_UNITS] = {};
    int32_t wordCount = 0;
    bool load(const GCHAR *source);
    // Word w as a zero-terminated text (at most 63 units); its length.
    int32_t word(int32_t w, GCHAR *out) const;
};

// Index words found for one keyword word: word[0] the one equal to it
// (current form: -1 none; old form: 0 none), the others from word[1].
enum class WordMode { Contain, Prefix };
struct WordLookup {
    int32_t word[POI_IDX_WORD_LOOKUPS] = {};
    int32_t count = 0;
    // Whether index word e is the keyword word itself: the current form's
    // first keyword word accepts number 0, everything else requires a
    // non-zero equal number.
    bool exact(bool current, int32_t e, bool firstWord = false) const
    {
        if (current && firstWord) return word[0] >= 0 && word[0] == e;
        return word[0] != 0 && word[0] == e;
    }
};
bool lookupWord(const EnglishKeyword &kw, int32_t w, bool current, WordMode mode, WordLookup *out);

// The current search area's mesh table and text flags.
struct Area {
    const uint16_t *flags = nullptr;
    int32_t flagCount = 0;
    const void *meshes = nullptr;
    int32_t meshCount = 0;
    int32_t county = 0;
    // Sets the area (load: read its search data) and reads both; false on
    // any failure.
    bool open(const tagVMSEARCHCONDITION *condition, int32_t load);
    // With a county: keeps the entries whose POI (poiMask bits) lies in it;
    // compact removes the others, else they become 0. The count kept
    // (compact) or m.
    int32_t countyFilter(uint32_t *run, int32_t m, uint32_t poiMask, bool compact) const;
};

// Sets the search area (with its search data) and makes its city the
// data library's current one, whose English word index the word lookups
// read; false on failure.
bool selectArea(const tagVMSEARCHCONDITION *condition);

// Index reads of the area's city; false when the read failed or gave too
// little (the failure mark is set where the index promised the data).
bool charEntry(int32_t code, GCHAR ch, int32_t *count, int32_t *offset);
bool wordEntry(int32_t code, int32_t word, int32_t *count, int32_t *offset);
bool spellEntry(int32_t code, GCHAR first, GCHAR second, int32_t *count, int32_t *offset);
// The first-letter block of a single letter (entries 0 = the letter alone,
// 1..26 the pairs) or a digit's entry (one); the number of entries.
int32_t spellBlock(int32_t code, GCHAR c, int32_t entries[][2]);
// A single character's key: a digit's entry; a letter's 26 pair lists as
// one (the first pair's offset, the sum of the pair counts).
bool firstLetterKey(int32_t code, GCHAR c, int32_t *count, int32_t *offset);
// count posting entries at offset, in the library's text buffer; *m the
// entries read. NULL when the read failed (the failure mark set).
uint32_t *postings(int32_t code, int32_t count, int32_t offset, int32_t *m);
// count next-character values of width bytes at offset; NULL on failure.
const void *nextValues(int32_t code, int32_t count, int32_t offset, int32_t width);
// Name lengths of the first h candidates (sorted by POI index).
bool nameLengths(int32_t code, int32_t h, int32_t *lengths);
// Replaces each of the n POI indexes (ascending) by its name length.
bool nameLengthsInPlace(int32_t code, int32_t *indexes, int32_t n);

}  // namespace poi_idx

#endif
