// Writer of the POI data's files. So far the category file GPOIType.dat
// (layout: Engine/poi/poi_category_layout.h), built from the authored
// category list data/poi/categories.csv. A library for the poibuild command,
// the tests and the fuzz seeds.
//
// The category list is a CSV text, one category a line:
//     code,parent,Chinese name,English name,traditional Chinese name
// code is a positive decimal category code; parent is the code of a category
// on an earlier line, or empty (or 0) for a top-level category. Names are
// UTF-8 without commas (there is no quoting); each must be representable in
// GBK and hold at most 63 bytes there. Empty lines and lines starting with '#'
// are skipped. Categories sit three levels deep at most, and a category has at
// most 127 sub-categories (what a category key can address).
//
// In the file, the record of a category holds its own code followed by the
// codes of all its sub-categories at every level below it (in file order), so
// that a search by a category also finds what its sub-categories hold.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace navi::poibuild {

using Bytes = std::vector<uint8_t>;

// Little-endian fields written over bytes already in place.
inline void put16(Bytes &b, size_t at, uint32_t v)
{
    b.at(at) = static_cast<uint8_t>(v);
    b.at(at + 1) = static_cast<uint8_t>(v >> 8);
}
inline void put32(Bytes &b, size_t at, uint32_t v)
{
    put16(b, at, v & 0xFFFF);
    put16(b, at + 2, v >> 16);
}

// One line of the category list, its names already in GBK.
struct Category {
    int32_t code = 0;
    int32_t parent = 0;   // 0: top level
    std::string names[3]; // GBK: simplified Chinese, English, traditional Chinese
    int line = 0;         // 1-based line of the list
};

// Reads the category list. false, with *error naming the line, for a bad
// line (column count, a code that is no positive number, an empty name, a
// name not in UTF-8 or not representable in GBK, a name longer than 63 GBK
// bytes), a duplicate code, a parent not defined on an earlier line, a
// category below the third level, or a 128th sub-category of one parent.
bool parseCategories(std::string_view text, std::vector<Category> *rows, std::string *error);

// The category file of a checked list.
Bytes encodeCategoryFile(const std::vector<Category> &rows);

// Writes bytes as path through a temporary file beside it and a rename, so
// that a failed write leaves no file; creates the missing folders. false with
// *error on failure.
bool writeFileAtomically(const std::string &path, const Bytes &bytes, std::string *error);

// Reads the category list at csvPath and writes DIR/PathorRes/GPOIType.dat;
// *bytes is the file's size. false with *error (naming the list's line for a
// bad list) and nothing written on failure.
bool buildCategoryFile(const std::string &outDir, const std::string &csvPath, size_t *bytes, std::string *error);

// The file's path under an output folder.
std::string categoryFilePath(const std::string &outDir);

// Damaged copies of a category file, for the reader's tests and fuzz seeds.
enum class Damage {
    RootCountTooLarge,  // the root's child count far beyond what the file holds
    CodeCountTooLarge,  // the first root record's code count beyond the file's end
    ChildOffsetOutside, // the root's first child offset just past the file's end
    NameUnterminated,   // the first root record's English name without a terminator
};
Bytes damaged(const Bytes &file, Damage damage);
// The first `length` bytes of file.
Bytes cutShort(const Bytes &file, size_t length);

}  // namespace navi::poibuild
