// The English phrase-break and phrase-labelling data: authored rule files
// (data/speech/en/breaks.txt, labels.txt) turned into the break section, its
// decision tree and the two labelling trees. ';' starts a comment to the end
// of a line; one statement a line.
//
// breaks.txt:
//   phrase C1 .. C14       cost of a phrase of 1..14 syllables (0..65535)
//   before TAG ...         tags of the word after a boundary that invite a
//                          break there (short tag names: CC, IN, TO, WP ...)
//   min-syllables N        ... once the phrase before holds N syllables (the
//                          prosodic word ending at the boundary, the one
//                          before it, and when those are short the word
//                          before them)
//   break-confidence N     confidence of the break leaf (score -N x 256)
//   keep-confidence N      confidence of every other leaf (score N x 256)
// The pair and triple costs are the sums of the phrase costs (at most
// 65535). The tree's features are the boundary's 20 bytes: syllables, tag
// and flags of the word before (0..2), the word before it (3..5), the word
// after (6..8), two before (9..11), two after (12..14), then the prosodic
// words ending at the boundary, starting there, two back and one ahead
// (15..18).
//
// labels.txt:
//   content TAG ...        tags of content words: their primary-stressed
//                          syllable (a one-syllable word's syllable) gets
//                          syllable label 1, every other syllable 0
//   phrase-end             phrase label 1 on the last minor phrase of a major
//                          phrase (breaks of 8 or more, the sentence end), 0
//                          on the others
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/irf/tables.h"
#include "tools/irf/treedesc.h"

namespace navi::englex {

struct BreakRules {
    irf::LengthCosts costs;
    std::vector<uint8_t> beforeTags;
    uint8_t minSyllables = 4;
    uint8_t breakConfidence = 200;
    uint8_t keepConfidence = 60;
};

struct LabelRules {
    std::vector<uint8_t> contentTags;
    bool phraseEnd = false;
};

// The tag number of a short tag name ("NN", "WRB"; "$" forms are not tags),
// or nothing.
std::optional<uint8_t> tagByShortName(std::string_view name);

// Parses the rule files; nothing and "line N: reason" on a mistake.
std::optional<BreakRules> parseBreakRules(std::string_view text, std::string *error);
std::optional<LabelRules> parseLabelRules(std::string_view text, std::string *error);

// The trees the rules describe.
irf::TreeDesc breakTree(const BreakRules &rules);
irf::TreeDesc syllableLabelTree(const LabelRules &rules);
irf::TreeDesc phraseLabelTree(const LabelRules &rules);

struct EnProsodySections {
    std::vector<uint8_t> breakSection;
    std::vector<uint8_t> breakTree;
    std::vector<uint8_t> syllableLabels;
    std::vector<uint8_t> phraseLabels;
};

// The four sections' bytes; nothing and a message when a tree cannot be
// encoded.
std::optional<EnProsodySections> writeProsodySections(const BreakRules &breaks, const LabelRules &labels,
                                                      std::string *error);

// Reads the two rule files and writes their sections; nothing and
// "path: line N: reason" on a mistake or an unreadable file.
std::optional<EnProsodySections> buildProsodySections(const std::string &breaksPath, const std::string &labelsPath,
                                                      std::string *error);

}  // namespace navi::englex
