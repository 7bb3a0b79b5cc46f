// The authored text form of the Mandarin polyphone rules
// (polyphones-mandarin), as data/speech/cn-polyphones.txt holds it.
//
// One statement per line; "#" starts a comment, blank lines are skipped,
// indentation is free. Characters and words are UTF-8 in the file and GBK in
// the section.
//
//   char <c> <reading>:<letter> ...
//       the candidates of character c in order (1..6, no reading twice);
//       the first is the reading of the character alone. A reading is pinyin
//       with a tone digit 1..5 (none: 5), "v" for "ü"; the letter is the
//       part of speech the reading votes for.
//   key <c> | key <c1c2>
//       starts the rule block of a one- or two-character word. Its candidate
//       lists are the char lines of its characters, which come above it (a
//       second character without one has no candidates). A key has rules.
//   <weight> <reading>[/<reading>|/-] [vote <letter>] if <cond> [and <cond>]...
//       weight 1..65535; the readings name candidates of the key's
//       characters. A two-character key names the second's reading after "/"
//       ("-": its first candidate); a second character without candidates
//       takes no "/". vote: the class the rule votes for, by default the
//       letter of the first reading. Every rule has a condition.
//   <cond> = [!]<test> <window> <operand>...
//       any / empty      the window holds some word / no word (no operand,
//                        no "!")
//       pos / !pos       some / no word of the window has one of the letters
//       word / !word     some / no word of the window is one of the words
//       char / !char     some / no word of the window has one of the
//                        characters (a token of several = each one)
//       Windows count words from the word being decided: prev (the word
//       before), prev2 (the two before), self, next (the word after), next2
//       (the two after); (<start>,<length>) with start 0..49, a negative
//       length counting back from the anchor, the anchor itself excluded;
//       (+<k>,<length>) starts k words after the previous condition's anchor.
//       A window past the sentence's edge is empty, and on an empty window
//       only "empty" passes: "!pos prev v" fails on the first word.
//       The token "and" always separates conditions.
//
// At most 16 vote classes (in first-use order), 255 keys of each length, a
// rule of at most 255 bytes.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "tools/irf/result.h"
#include "tools/irf/rules.h"

namespace navi::irf {

// The rules the text describes, or nothing and "line N: reason" in *error.
std::optional<PolyRules> parsePolyphoneSource(std::string_view text, std::string *error);

// parsePolyphoneSource then writePolyphones: the section's bytes.
std::optional<Bytes> compilePolyphoneSource(std::string_view text, std::string *error);

}  // namespace navi::irf
