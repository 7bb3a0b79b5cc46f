// tablegen: the build-time generator of the speech engine's character
// tables (mapper, code pages, readings) and of the syllable inventory's
// source. It derives every table from ICU (converters and transliterators)
// and writes the sections through tools/irf's writers; nothing here is a
// hand-typed table. It runs at build time only: no engine library links it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/irf/result.h"

namespace navi::tablegen {

// One section file written into the output directory.
struct SectionFile {
    std::string file;  // file name inside the output directory, e.g. "gbk2.bin"
    irf::Bytes bytes;
};

// Each generator appends its sections to *out (in a fixed order) and returns
// true, or returns false with the reason in *error. The output is
// deterministic: the same ICU gives the same bytes.

// charmap_main0..5.bin, charmap_var0..5.bin, charmap_general.bin: the
// character mapper's tables (sections mapper-main0..5, mapper-variant0..5,
// mapper-general).
bool genCharmap(std::vector<SectionFile> *out, std::string *error);

// gbk2.bin, gb18030.bin, big5.bin, big5ext.bin: the input decoders' tables
// (gbk-two-byte, gb18030-ranges, big5-two-byte, big5-extension).
bool genCodePages(std::vector<SectionFile> *out, std::string *error);

// readings0..5.bin: the character readings (readings0..5), reading values
// numbered by the syllable inventory (speech/engine/data/sy_syllables.h).
bool genReadings(std::vector<SectionFile> *out, std::string *error);

// lexicon_mandarin.bin: the Mandarin lexicon (section lexicon-mandarin) of
// the GB2312 characters and the extra characters, with the prompt
// vocabulary, the polyphone words and the administrative names as words
// (gen_cn_lexicon.cpp).
bool genCnLexicon(std::vector<SectionFile> *out, std::string *error);

// ---- Shared between the generators ----

// The Mandarin syllable code ((row + 1) << 4 | tone digit,
// speech/engine/data/sy_cn_syllables.h) each code point takes as a word by
// itself, from the lexicon's reading sources (ICU's Han-Latin with the
// hand-kept corrections and further readings), 0 where they give none.
bool cnAloneReadings(const std::vector<uint32_t> &codePoints, std::vector<uint16_t> *codes, std::string *error);

// ---- Syllable inventory ----

// The toneless syllables ICU's Han-Latin + Latin-NumericPinyin gives as the
// first reading of the CJK ideographs (U+3400-4DBF, U+4E00-9FFF,
// U+F900-FAFF, U+20000-2FFFF): tone digit dropped, "ü" written "v", upper
// case lowered, only results made of a-z kept; sorted, each once.
// Empty when ICU cannot build the transliterator.
std::vector<std::string> icuSyllables();

// Syllables the inventory holds beyond ICU's first readings: the nasal
// syllables and u-umlaut forms every inventory carries ("hm", "hng", "m",
// "n", "ng", "lv", "lve", "nv") and the syllables of the hand-kept second
// readings ICU does not give first ("dei" of 得, "dia" of 嗲, "zhei" of 这).
const std::vector<std::string> &extraSyllables();

// The 420 toneless syllables: icuSyllables() and extraSyllables(), sorted by
// bytes, each once (the inventory's ids 0..419; "ê" follows as 420).
std::vector<std::string> inventorySyllables();

// The C++ source of speech/engine/data/sy_syllables.cpp for the given list
// (ids 0..n-1), "ê" appended as the last entry.
std::string syllableSource(const std::vector<std::string> &syllables);

}  // namespace navi::tablegen
