// Letter-to-phone alignment for the letter-to-sound training: which entry of
// each letter's phone list (speech/engine/english/sy_en_lts.h) spells a
// dictionary word's phones.
//
// Every letter takes exactly one entry of its list: one phone, two phones, or
// none (48). Among the alignments that reproduce the word's phones, each
// letter in turn takes the FIRST entry of its list that still lets the rest
// of the word align. Lists repeat phones (the "n" list holds 22 twice), so
// this keeps one class per sound and letter, which is what the trees learn.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace navi::englex {

// Letter code 0..25 of a-z / A-Z, 26 (outside the word) for anything else.
uint8_t ltsLetterCode(char c);
// Whether every byte of word is a letter a-z / A-Z (and the word not empty).
bool ltsPlainWord(std::string_view word);
// The list entries of letter 0..25 (low byte a phone, high byte a second
// phone or 0; 48 for no phone).
std::vector<uint16_t> ltsEntries(uint8_t letter);

// The entry index of each letter, or nothing when the word's letters cannot
// spell phones (or the word holds a byte that is not a letter).
std::optional<std::vector<uint8_t>> alignLetters(std::string_view word, const std::vector<uint8_t> &phones);

}  // namespace navi::englex
