// Writer of the POI data's shared files under "overall" (layout:
// Engine/poi/poil_shared_layout.h): poistat.dat, poiacb.dat, poiacbchn.dat,
// poiacbeng.dat, userdicchn.dat and poiidx.dat, together with the two
// character dictionaries the names are written in. A part of poibuild's
// library, for the tests and the fuzz seeds.
//
// Names are given in UTF-8 (Chinese, and English in Latin-1 characters) and
// turned into dictionary indexes by the dictionary writer's model
// (poibuild_dict.h): the dictionaries are built from every name of the
// source, and each name is written as its index list. The admin-area and
// category trees are laid out provinces (top level) first, then every
// record's children in turn, so that each record's children are consecutive.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "Engine/poi/poil_shared_layout.h"
#include "tools/poibuild/poibuild.h"
#include "tools/poibuild/poibuild_dict.h"

namespace navi::poibuild {

struct SharedName {
    std::string chinese;  // UTF-8
    std::string english;  // UTF-8, Latin-1 characters
};

struct SharedArea {
    uint8_t level = 0;
    uint8_t dataMarker = 0;          // whole-country data: 1 = the area has data
    std::vector<int32_t> codes;      // at most 8
    std::vector<std::string> dirs;   // per code, at most 8 characters each
    int32_t e1 = 0, e3 = 0, e4 = 0, e5 = 0, e6 = 0;
    SharedName name;
    std::vector<SharedArea> children;
};

struct SharedCategory {
    int32_t code = 0;
    SharedName name;
    std::vector<SharedCategory> children;
};

struct SharedBrand {
    int32_t values[2] = {0, 0};
    SharedName name;
};

// A synonym group: its value and its words (Chinese, UTF-8).
struct SharedSynonym {
    int32_t value = 0;
    std::vector<std::string> words;
};

struct SharedSource {
    uint8_t kind = 1;                 // 1 whole country, 2 per province, 3 per city
    std::string version = "25.1.0.1"; // "a.b.c.d"; decides the index format
    int32_t languages = 2;            // language blocks of poistat.dat (0..5)
    std::array<int32_t, POILSH_STAT_MAXIMA> maxima{};
    // Per language: 12 maxima (8 are written in the old index format).
    std::vector<std::array<int32_t, POILSH_STAT_LANG_MAXIMA_NEW>> langMaxima;
    std::array<int32_t, POILSH_STAT_SECOND_MAXIMA> secondMaxima{};
    std::vector<std::array<int32_t, POILSH_STAT_LANG_EXTRA>> langExtra;
    std::vector<SharedArea> provinces;
    std::vector<SharedCategory> categories;
    std::vector<SharedBrand> brands;
    std::vector<std::pair<int32_t, int32_t>> categoryMap;
    bool userDictionary = true;       // write userdicchn.dat
    std::vector<std::string> symbols; // symbol-character entries (Chinese, at most 5 characters)
    std::vector<SharedSynonym> synonyms;
    // Block of mesh number m at m - 1 (at most 192 bytes; empty: no data).
    std::vector<Bytes> meshBlocks;
    // Names the dictionaries hold besides the tables' own (the per-area
    // texts of a whole data set); their index lists follow the tables' in
    // the dictionaries (SharedFiles::extraChinese, extraEnglish).
    DictionarySource extraNames;
};

// Where the sections of the written files lie (for damaged copies).
struct SharedOffsets {
    int32_t stats = 0;        // S in poistat.dat
    int32_t counts = 0;       // the count block in poistat.dat
    int32_t areas = 0;        // admin-area section in poiacb.dat
    int32_t categories = 0;   // category section
    int32_t brands = 0;       // brand section
    int32_t categoryMap = 0;  // category-map section
    int32_t areaTexts = 0;    // admin-area texts in the Chinese text file
    int32_t categoryTexts = 0;
    int32_t brandTexts = 0;
    int32_t engAreaTexts = 0; // the same in the English text file
    int32_t engCategoryTexts = 0;
    int32_t engBrandTexts = 0;
};

struct SharedFiles {
    Bytes stat, acb, acbChn, acbEng, userDic, meshIdx;
    Bytes dicChn, dicEng;
    Dictionaries dictionaries;
    SharedOffsets at;
    int32_t areaCount = 0, categoryCount = 0;
    // Where extraNames' lists start in dictionaries.chineseIndexes and
    // englishIndexes.
    size_t extraChinese = 0, extraEnglish = 0;
};

// Encodes every file. false with *error for a name beyond 64 bytes of
// indexes, more than 8 codes or a directory name over 8 characters, a tree
// deeper than three levels or wider than 255 children, a mesh block over 192
// bytes, more than 5 languages, a symbol over 5 or a synonym word over 9
// characters, a character the dictionary does not hold, or a name the
// dictionary writer refuses.
bool encodeShared(const SharedSource &source, SharedFiles *out, std::string *error);

// A small data set of the given data kind, for the tests and the fuzz seeds:
// three provinces (Beijing and Shanghai as special regions with their city
// and districts; Guangdong with Guangzhou and a district, and Shenzhen with
// eight codes), two categories with two sub-categories, two brands, a
// category map, a user dictionary and three mesh blocks (the second empty,
// the third of 192 bytes), names in Chinese and English.
SharedSource exampleSharedSource(uint8_t kind = 1);

// Writes the files under DIR/overall/{poi,chn,eng}/ (the user dictionary only
// when the source asked for it). false with *error on failure.
bool writeShared(const std::string &outDir, const SharedFiles &files, bool userDictionary, std::string *error);

// The file of a name ("poistat.dat", ...) in files, or null.
Bytes *sharedFile(SharedFiles &files, const std::string &name);

// Damaged copies, one count, offset or length broken each.
enum class SharedDamage {
    StatLanguagesOverLimit,   // 6 language blocks
    StatLanguagesNegative,
    StatOffsetPastEnd,        // S beyond the file
    StatAreaCountNegative,
    StatAreaCountOverSection, // count block: one area more than the section holds
    AcbAreaOffsetPastEnd,
    AcbTopOverCount,          // more provinces than areas
    AcbFirstChildOutside,     // the first province's children beyond the table
    AcbCategoryTopOverCount,
    AcbCategoryChildrenOutside,
    AcbBrandsOverCount,       // brand section holds more than the count block
    AcbPairsOverCount,        // category-map section likewise
    TextAreaNameOver64,       // the first admin-area name 65 bytes long (Chinese text file)
    TextCategoryNameOver64,
    TextBrandCountOver,       // more brand texts than brands
    TextAreaOffsetPastEnd,
    EngTextAreaNameOver64,    // the same in the English text file
    UserDicSymbolOver5,
    UserDicSynonymWordsOver5,
    UserDicSynonymCharsOver9,
    UserDicCountPastEnd,      // one symbol more than the file holds
    MeshBlockOver192,         // block 1 reaches 193 bytes
    MeshBlockPastEnd,         // the last block ends beyond the file
    MeshBlockBeforeHead,      // block 1 starts inside the head
};
std::vector<SharedDamage> allSharedDamages();
const char *sharedDamageName(SharedDamage damage);
// The damaged copy: the name of the file changed and its bytes.
std::pair<std::string, Bytes> damagedShared(const SharedFiles &files, SharedDamage damage);

}  // namespace navi::poibuild
