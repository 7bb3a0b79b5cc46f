// Authored break and labelling rules into their sections.
#include "tools/englex/breakdata.h"

#include <fstream>
#include <sstream>

#include "speech/engine/data/sy_en_classes.h"
#include "tools/irf/dtree.h"

namespace navi::englex {

namespace {

using irf::TreeDesc;
using irf::TreeNode;

// Feature vector lengths of the three trees. Each index below must stay under the length of the
// tree that asks it, for example 17 under 20 for the break tree.
constexpr uint32_t kBreakFeatures = 20;
constexpr uint32_t kSyllableFeatures = 22;
constexpr uint32_t kPhraseFeatures = 14;
constexpr uint32_t kFeatureValues = 256;

// Feature indexes the rules ask.
constexpr uint32_t kNextTag = 7;           // tag of the word after the boundary
constexpr uint32_t kPwordBefore = 15;      // prosodic word that ends at the boundary
constexpr uint32_t kPwordTwoBack = 17;     // the one before it
constexpr uint32_t kWordTwoBack = 9;       // syllables of the word two before the boundary's
constexpr uint32_t kWordTag = 0;           // syllable vector: the word's tag
constexpr uint32_t kMappedStress = 6;      //   mapped stress (1: primary)
constexpr uint32_t kWordSyllables = 13;    //   syllables of the word
constexpr uint32_t kMinors = 2;            // phrase vector: minor phrases in the major one
constexpr uint32_t kMinorIndex = 3;        //   position of this one
constexpr uint32_t kNextWords = 12;        //   words of the next minor phrase (255: none)
constexpr uint8_t kMaxMinors = 31;         // minor phrases a major one is asked for exactly

// Collects nodes bottom-up: a node's children must exist first, because their indexes are passed
// in. One node may serve several parents, as the shared leaves do. The caller sets tree.root once
// the last node is built.
struct Builder {
    TreeDesc tree;
    explicit Builder(uint32_t features)
    {
        tree.featureCount = features;
        // Each feature may take any byte value, which is why open-ended ranges below run to 255.
        tree.sizes.assign(features, kFeatureValues);
    }
    uint32_t leaf(uint8_t cls, uint8_t confidence = 255)
    {
        TreeNode n;
        n.kind = TreeNode::Kind::Leaf;
        n.cls = cls;
        n.confidence = confidence;
        tree.nodes.push_back(n);
        return static_cast<uint32_t>(tree.nodes.size() - 1);
    }
    // Goes to pass when the feature's value is among values, otherwise to fail; the order of
    // children carries that meaning.
    uint32_t in(uint32_t feature, std::vector<uint8_t> values, uint32_t pass, uint32_t fail)
    {
        TreeNode n;
        n.kind = TreeNode::Kind::In;
        n.feature = feature;
        n.values = std::move(values);
        n.children = {pass, fail};
        tree.nodes.push_back(n);
        return static_cast<uint32_t>(tree.nodes.size() - 1);
    }
};

// Both ends are included, and from above to gives an empty list. The counter is wider than a byte
// so that a range ending at 255 terminates.
std::vector<uint8_t> range(unsigned from, unsigned to)
{
    std::vector<uint8_t> v;
    for (unsigned x = from; x <= to; ++x)
        v.push_back(static_cast<uint8_t>(x));
    return v;
}

bool readNumber(std::istringstream &in, unsigned long max, unsigned long *out)
{
    std::string word;
    // Digits only, so a sign, a decimal point or a hex prefix is refused. On failure *out keeps
    // its old value.
    if (!(in >> word) || word.empty() || word.find_first_not_of("0123456789") != std::string::npos)
        return false;
    const unsigned long v = std::stoul(word);
    if (v > max)
        return false;
    *out = v;
    return true;
}

// A line holding only a comment becomes empty, and the parsers skip it as blank.
std::string stripComment(const std::string &line)
{
    const size_t semi = line.find(';');
    return semi == std::string::npos ? line : line.substr(0, semi);
}

// Consumes the rest of the line and appends, so a statement repeated on several lines adds up its
// tags. No names at all is accepted. The first unknown name stops the reading and is returned in
// bad.
bool readTags(std::istringstream &in, std::vector<uint8_t> *tags, std::string *bad)
{
    std::string name;
    while (in >> name) {
        const auto tag = tagByShortName(name);
        if (!tag) {
            *bad = name;
            return false;
        }
        tags->push_back(*tag);
    }
    return true;
}

}  // namespace

std::optional<uint8_t> tagByShortName(std::string_view name)
{
    const std::string_view prefix = "SM_E_";
    // Starts at 1, so tag 0 cannot be named in a rule file. Names are compared without the prefix,
    // and the first match wins.
    for (uint32_t t = 1; t < SY_EN_TAG_COUNT; ++t) {
        std::string_view full = syEnTag_Names[t];
        if (full.substr(0, prefix.size()) == prefix)
            full.remove_prefix(prefix.size());
        if (full == name)
            return static_cast<uint8_t>(t);
    }
    return std::nullopt;
}

std::optional<BreakRules> parseBreakRules(std::string_view text, std::string *error)
{
    BreakRules rules;
    bool havePhrase = false;
    std::istringstream lines{std::string(text)};
    std::string line;
    int number = 0;
    // Prefixes the current line number; for a fault found after the loop, that is the number of
    // lines read.
    auto fail = [&](const std::string &why) {
        if (error != nullptr)
            *error = "line " + std::to_string(number) + ": " + why;
        return std::nullopt;
    };
    while (std::getline(lines, line)) {
        ++number;
        std::istringstream in(stripComment(line));
        std::string key;
        if (!(in >> key))
            continue;
        unsigned long v = 0;
        if (key == "phrase") {
            // A second phrase statement overwrites the first, unlike the tag lists, which
            // accumulate.
            for (size_t n = 0; n < rules.costs.phrase.size(); ++n) {
                if (!readNumber(in, 65535, &v))
                    return fail("phrase needs 14 costs 0..65535");
                rules.costs.phrase[n] = static_cast<uint16_t>(v);
            }
            havePhrase = true;
        } else if (key == "before") {
            std::string bad;
            if (!readTags(in, &rules.beforeTags, &bad))
                return fail("unknown tag " + bad);
        } else if (key == "min-syllables") {
            // The lower bound matters to breakTree, which counts down from min - 1 in unsigned
            // arithmetic and would wrap at zero. The upper bound limits the size of the tree.
            if (!readNumber(in, 31, &v) || v < 1)
                return fail("min-syllables needs 1..31");
            rules.minSyllables = static_cast<uint8_t>(v);
        } else if (key == "break-confidence" || key == "keep-confidence") {
            if (!readNumber(in, 255, &v))
                return fail(key + " needs 0..255");
            (key == "break-confidence" ? rules.breakConfidence : rules.keepConfidence) = static_cast<uint8_t>(v);
        } else {
            return fail("unknown statement " + key);
        }
        // Catches surplus words after the fixed-length statements; a tag list has already consumed
        // its whole line.
        std::string rest;
        if (in >> rest)
            return fail("unexpected " + rest);
    }
    // Phrase costs are the one mandatory statement; the others keep the defaults of BreakRules.
    if (!havePhrase)
        return fail("no phrase costs");
    const auto &phrase = rules.costs.phrase;
    // Sums are formed in 32 bits and capped instead of wrapping: 40000 + 30000 is stored as 65535.
    auto clip = [](uint32_t x) { return static_cast<uint16_t>(x > 65535u ? 65535u : x); };
    for (uint32_t a = 0; a < 11; ++a)
        for (uint32_t b = 0; b < 11; ++b) {
            // Pair and triple costs are plain sums of the first 11 phrase costs. The tables are
            // flat with the first index slowest: pair (2, 3) sits at 25, triple (2, 3, 4) at 242 +
            // 33 + 4 = 279.
            rules.costs.pair[a * 11 + b] = clip(uint32_t{phrase[a]} + phrase[b]);
            for (uint32_t c = 0; c < 11; ++c)
                rules.costs.triple[a * 121 + b * 11 + c] = clip(uint32_t{phrase[a]} + phrase[b] + phrase[c]);
        }
    return rules;
}

// Both statements are optional, so an empty text is valid and leaves the defaults of LabelRules.
std::optional<LabelRules> parseLabelRules(std::string_view text, std::string *error)
{
    LabelRules rules;
    std::istringstream lines{std::string(text)};
    std::string line;
    int number = 0;
    auto fail = [&](const std::string &why) {
        if (error != nullptr)
            *error = "line " + std::to_string(number) + ": " + why;
        return std::nullopt;
    };
    while (std::getline(lines, line)) {
        ++number;
        std::istringstream in(stripComment(line));
        std::string key;
        if (!(in >> key))
            continue;
        if (key == "content") {
            std::string bad;
            if (!readTags(in, &rules.contentTags, &bad))
                return fail("unknown tag " + bad);
        } else if (key == "phrase-end") {
            rules.phraseEnd = true;
            std::string rest;
            if (in >> rest)
                return fail("unexpected " + rest);
        } else {
            return fail("unknown statement " + key);
        }
    }
    return rules;
}

// Breaks before a listed tag once the words before the boundary reach minSyllables. With a minimum
// of 4, a word of 4 breaks at once; a word of 2 breaks if the one before has 2 or more, or has 1
// and the third measure is at least 1.
irf::TreeDesc breakTree(const BreakRules &rules)
{
    Builder b(kBreakFeatures);
    b.tree.confidences = true;
    // Class 0 keeps the words together, class 1 breaks. Both leaves are shared by all paths.
    const uint32_t keep = b.leaf(0, rules.keepConfidence);
    const uint32_t brk = b.leaf(1, rules.breakConfidence);
    const unsigned min = rules.minSyllables;
    // The phrase before the boundary is measured as the prosodic word that
    // ends there, the one before it and, when those two are short, the word
    // before them (which may count a syllable twice where words were
    // grouped: the measure errs towards breaking).
    uint32_t shortPhrase = keep;
    // Each round puts its question in front of the chain so far, so lengths are asked from 1
    // upwards. A length of 0 matches none and ends at keep. With a minimum of 1 the loop does not
    // run.
    for (unsigned a = min - 1; a >= 1; --a) {
        uint32_t third = keep;
        // c covers only lengths that leave the two words short together; for a = min - 1 there are
        // none. The third word must supply the rest, min - a - c, which is at least 1 here.
        for (unsigned c = min - 1 - a; c >= 1; --c) {
            const uint32_t withWord = b.in(kWordTwoBack, range(min - a - c, 255), brk, keep);
            third = b.in(kPwordTwoBack, {static_cast<uint8_t>(c)}, withWord, third);
        }
        const uint32_t together = b.in(kPwordTwoBack, range(min - a, 255), brk, third);
        shortPhrase = b.in(kPwordBefore, {static_cast<uint8_t>(a)}, together, shortPhrase);
    }
    const uint32_t longEnough = b.in(kPwordBefore, range(min, 255), brk, shortPhrase);
    // The tag is asked first, so a boundary before an unlisted tag keeps whatever the lengths.
    // Without listed tags the tree is the keep leaf alone.
    b.tree.root = rules.beforeTags.empty() ? keep : b.in(kNextTag, rules.beforeTags, longEnough, keep);
    return b.tree;
}

// Asks for the word's tag, then the stress, then the syllable count. In a listed word of three
// syllables only one with mapped stress 1 gets the accent; in a listed word of one syllable, that
// syllable gets it whatever its mapped stress.
irf::TreeDesc syllableLabelTree(const LabelRules &rules)
{
    Builder b(kSyllableFeatures);
    const uint32_t none = b.leaf(0);
    const uint32_t accent = b.leaf(1);
    // No content tags means no accents, so the root is the plain leaf rather than a test against
    // an empty set.
    if (rules.contentTags.empty()) {
        b.tree.root = none;
        return b.tree;
    }
    // Primary stress maps to 1; a one-syllable word's stressed syllable maps
    // to 0 like a light one, so the word's syllable count tells it.
    const uint32_t oneSyllable = b.in(kWordSyllables, {1}, accent, none);
    const uint32_t stressed = b.in(kMappedStress, {1}, accent, oneSyllable);
    b.tree.root = b.in(kWordTag, rules.contentTags, stressed, none);
    return b.tree;
}

irf::TreeDesc phraseLabelTree(const LabelRules &rules)
{
    Builder b(kPhraseFeatures);
    const uint32_t inner = b.leaf(0);
    const uint32_t last = b.leaf(1);
    if (!rules.phraseEnd) {
        b.tree.root = inner;
        return b.tree;
    }
    // The last minor phrase: its position equals the count; past the counts
    // asked exactly, a phrase with no next one recorded.
    uint32_t chain = b.in(kNextWords, {255}, last, inner);
    // Built downwards so that count 1 is asked first. With three minor phrases the tests for 1 and
    // 2 fail, 3 passes, and only position 3 is labelled last; positions therefore count from 1. A
    // count of 40 runs through to the fallback.
    for (unsigned n = kMaxMinors; n >= 1; --n) {
        const uint32_t atEnd = b.in(kMinorIndex, {static_cast<uint8_t>(n)}, last, inner);
        chain = b.in(kMinors, {static_cast<uint8_t>(n)}, atEnd, chain);
    }
    b.tree.root = chain;
    return b.tree;
}

// All or nothing: if one of the three encodings fails, no sections are returned. The break section
// carries costs and tree together, while the two label trees are encoded on their own.
std::optional<EnProsodySections> writeProsodySections(const BreakRules &breaks, const LabelRules &labels,
                                                      std::string *error)
{
    EnProsodySections out;
    auto sections = irf::writeEnBreak(breaks.costs, breakTree(breaks), irf::DecisionTreeOptions{}, error);
    if (!sections)
        return std::nullopt;
    out.breakSection = std::move(sections->section);
    out.breakTree = std::move(sections->tree);
    auto syllable = irf::encodeDecisionTree(syllableLabelTree(labels), irf::DecisionTreeOptions{}, error);
    if (!syllable)
        return std::nullopt;
    auto phrase = irf::encodeDecisionTree(phraseLabelTree(labels), irf::DecisionTreeOptions{}, error);
    if (!phrase)
        return std::nullopt;
    out.syllableLabels = std::move(*syllable);
    out.phraseLabels = std::move(*phrase);
    return out;
}

namespace {

std::optional<std::string> readText(const std::string &path, std::string *error)
{
    // Bytes arrive unconverted, but a carriage return before the newline does no harm, as the
    // word-wise parsing treats it as white space.
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (error != nullptr)
            *error = path + ": cannot read";
        return std::nullopt;
    }
    std::ostringstream o;
    o << in.rdbuf();
    return o.str();
}

}  // namespace

std::optional<EnProsodySections> buildProsodySections(const std::string &breaksPath, const std::string &labelsPath,
                                                      std::string *error)
{
    std::string why;
    // Both files are read before either is parsed, so an unreadable label file is reported ahead
    // of a mistake in the break rules.
    const auto breaksText = readText(breaksPath, error);
    if (!breaksText)
        return std::nullopt;
    const auto labelsText = readText(labelsPath, error);
    if (!labelsText)
        return std::nullopt;
    // The parser's message goes to why first, so the path can be put in front of it, giving path,
    // line number and reason.
    auto breaks = parseBreakRules(*breaksText, &why);
    if (!breaks) {
        if (error != nullptr)
            *error = breaksPath + ": " + why;
        return std::nullopt;
    }
    auto labels = parseLabelRules(*labelsText, &why);
    if (!labels) {
        if (error != nullptr)
            *error = labelsPath + ": " + why;
        return std::nullopt;
    }
    return writeProsodySections(*breaks, *labels, error);
}

}  // namespace navi::englex
