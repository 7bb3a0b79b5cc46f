// Labelled sentences from prose, the break-tree trainer and the figures
// (breaktrain.h).
#include "tools/englex/breaktrain/breaktrain.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <fstream>
#include <set>
#include <sstream>

#include "tools/voicebuild/trainer.h"

namespace navi::englex {

namespace {

// Prose becomes labelled sentences, and boundary samples become a break tree. Text is joined into
// paragraphs and cut at end marks; commas, semicolons and colons after words are removed and
// remembered as labels, so the front end never sees the answers. Training grows a tree whose
// leaves hold the share of labelled samples. A separate step turns those shares into classes and
// confidences, so one trained tree can be tried with many mappings. The counts give the precision,
// recall and F1 used to compare trees.
constexpr size_t kMinWords = 5;
constexpr size_t kMaxWords = 80;
constexpr uint32_t kFeatures = 20;
constexpr uint32_t kUsedFeatures = 19;  // feature 19 is always 0

bool orderedFeature(uint32_t f)
{
    // The syllable counts of the five words and the four prosodic-word features, where "at most"
    // makes sense. Tags and flags are only compared for equality.
    return f == 0 || f == 3 || f == 6 || f == 9 || f == 12 || (f >= 15 && f <= 18);
}

bool allowedChar(char c)
{
    // The cast matters: isalnum is undefined for a negative char.
    const auto u = static_cast<unsigned char>(c);
    if (std::isalnum(u) != 0 || c == ' ')
        return true;
    return std::string_view(".,;:'\"()-?!").find(c) != std::string_view::npos;
}

// Paragraphs of prose: lines joined by single spaces, blank lines between.
std::vector<std::string> paragraphs(const std::string &prose)
{
    std::vector<std::string> out;
    std::istringstream in(prose);
    std::string line;
    std::string current;
    auto flush = [&] {
        // Several blank lines in a row add no empty paragraphs.
        if (!current.empty())
            out.push_back(current);
        current.clear();
    };
    while (std::getline(in, line)) {
        std::string words;
        std::istringstream ws(line);
        std::string w;
        // Runs of white space shrink to one space, which cutSentences relies on when it looks for
        // a capital two characters after a mark.
        while (ws >> w)
            words += (words.empty() ? "" : " ") + w;
        if (words.empty()) {
            flush();
            continue;
        }
        current += (current.empty() ? "" : " ") + words;
    }
    // The last paragraph may have no blank line after it.
    flush();
    return out;
}

// A sentence kept for the set, its labels taken out; nothing when refused.
std::optional<LabelledSentence> labelSentence(std::string raw)
{
    if (raw.find("://") != std::string::npos || raw.find("www.") != std::string::npos)
        return std::nullopt;
    // "and/or" reads as two words; a grave accent opens a quotation.
    for (char &c : raw) {
        if (c == '/')
            c = ' ';
        else if (c == '`')
            c = '\'';
    }
    // Must follow the replacements above, since neither the slash nor the grave accent is in the
    // allowed set. One other character refuses the whole sentence.
    if (!std::all_of(raw.begin(), raw.end(), allowedChar))
        return std::nullopt;
    size_t letters = 0;
    size_t upper = 0;
    for (char c : raw) {
        if (std::isalpha(static_cast<unsigned char>(c)) != 0) {
            ++letters;
            upper += std::isupper(static_cast<unsigned char>(c)) != 0 ? 1 : 0;
        }
    }
    if (letters == 0)
        return std::nullopt;
    // A sentence in capitals (a disclaimer) is read in lower case, its first
    // letter kept; otherwise its words would be spelled.
    if (upper * 4 > letters) {
        // Reached when more than a quarter of the letters are capitals: of 40 letters, 10 capitals
        // leave the sentence alone and 11 lower it.
        bool first = true;
        for (char &c : raw) {
            if (std::isalpha(static_cast<unsigned char>(c)) == 0)
                continue;
            if (!first)
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            first = false;
        }
    }
    std::istringstream ws(raw);
    std::vector<std::string> tokens;
    std::string t;
    while (ws >> t)
        tokens.push_back(t);
    if (tokens.size() < kMinWords || tokens.size() > kMaxWords)
        return std::nullopt;
    LabelledSentence s;
    for (size_t k = 0; k < tokens.size(); ++k) {
        std::string token = tokens[k];
        bool label = false;
        // A mark after the word, possibly behind a closing quote or
        // parenthesis; the sentence's last token keeps its own marks.
        if (k + 1 < tokens.size()) {
            // Looks backwards past closing quotes and parentheses and takes out one mark at most:
            // a word followed by a comma and a quote keeps the quote and gets the label. In
            // "1,000" the last digit ends the search, so the comma stays.
            for (size_t i = token.size(); i > 0; --i) {
                const char c = token[i - 1];
                if (c == ',' || c == ';' || c == ':') {
                    token.erase(i - 1, 1);
                    label = true;
                    break;
                }
                if (c != '"' && c != ')' && c != '\'')
                    break;
            }
        }
        // A token that was only a mark disappears, and no second space is added for it.
        if (token.empty())
            continue;
        if (!s.text.empty())
            s.text += ' ';
        s.text += token;
        // The offset of the token's last character in the cleaned text, not in the raw one:
        // "However," at the start gives 6.
        if (label)
            s.labelledEnds.push_back(static_cast<uint32_t>(s.text.size() - 1));
    }
    return s;
}

}  // namespace

std::vector<LabelledSentence> cutSentences(const std::string &prose)
{
    std::vector<LabelledSentence> out;
    std::set<std::string> seen;
    for (const std::string &p : paragraphs(prose)) {
        size_t start = 0;
        for (size_t i = 0; i < p.size(); ++i) {
            const char c = p[i];
            if (c != '.' && c != '?' && c != '!')
                continue;
            const bool last = i + 1 == p.size();
            // A mark inside a paragraph ends a sentence only before a space and a capital, so
            // "3.5" is not cut.
            const bool next = i + 2 < p.size() && p[i + 1] == ' ' &&
                              std::isupper(static_cast<unsigned char>(p[i + 2])) != 0;
            if (!last && !next)
                continue;
            const std::string raw = p.substr(start, i + 1 - start);
            // Steps over the mark and the space, also when the sentence is then refused. Text
            // after the paragraph's last end mark is dropped.
            start = i + 2;
            // Compared after the labels are taken out, so sentences that differ only in removed
            // commas count as one and the first is kept.
            if (auto s = labelSentence(raw); s && seen.insert(s->text).second)
                out.push_back(std::move(*s));
        }
    }
    return out;
}

ProseSplit splitSentences(const std::vector<LabelledSentence> &sentences)
{
    ProseSplit split;
    // Indexes 4, 9, 14 and so on are held out: 12 sentences give 10 for training and 2 held out.
    // The same order of sentences gives the same split.
    for (size_t n = 0; n < sentences.size(); ++n)
        (n % 5 == 4 ? split.heldOut : split.training).push_back(sentences[n]);
    return split;
}

std::optional<std::string> readFolderText(const std::string &folder, std::string *error)
{
    DIR *dir = opendir(folder.c_str());
    if (dir == nullptr) {
        if (error != nullptr)
            *error = folder + ": cannot read";
        return std::nullopt;
    }
    std::vector<std::string> names;
    while (const dirent *e = readdir(dir)) {
        const std::string name = e->d_name;
        // lstat does not follow links, so a symbolic link is skipped like a folder.
        struct stat st {};
        if (name == "." || name == ".." || lstat((folder + "/" + name).c_str(), &st) != 0 || !S_ISREG(st.st_mode))
            continue;
        names.push_back(name);
    }
    closedir(dir);
    // readdir promises no order, and the split depends on it; sorting keeps results repeatable.
    std::sort(names.begin(), names.end());
    std::string all;
    for (const std::string &name : names) {
        std::ifstream in(folder + "/" + name, std::ios::binary);
        std::ostringstream o;
        o << in.rdbuf();
        all += o.str();
        // The blank line keeps the last paragraph of one file from joining the first of the next.
        all += "\n\n";
    }
    return all;
}

void BreakCounts::add(bool predicted, bool labelled)
{
    ++boundaries;
    if (predicted && labelled)
        ++truePositive;
    else if (predicted)
        ++falsePositive;
    else if (labelled)
        ++falseNegative;
}

double BreakCounts::precision() const
{
    const uint64_t p = truePositive + falsePositive;
    // With nothing predicted the ratio is 0, not a division by zero; recall does the same with
    // nothing labelled.
    return p == 0 ? 0.0 : static_cast<double>(truePositive) / static_cast<double>(p);
}

double BreakCounts::recall() const
{
    const uint64_t l = truePositive + falseNegative;
    return l == 0 ? 0.0 : static_cast<double>(truePositive) / static_cast<double>(l);
}

double BreakCounts::f1() const
{
    const double p = precision();
    const double r = recall();
    // With 3 hits, 1 false break and 2 misses, precision is 0.75, recall 0.6 and F1 about 0.667.
    return p + r == 0 ? 0.0 : 2 * p * r / (p + r);
}

ShareTree trainShareTree(const std::vector<BreakSample> &samples, const BreakTrainConfig &config)
{
    // Questions: id 2f for "feature f equals v", 2f + 1 for "feature f is
    // at most v" (its no branch: greater than v).
    std::vector<voicebuild::QuestionPair> pairs;
    for (uint32_t f = 0; f < kUsedFeatures; ++f) {
        std::set<uint8_t> values;
        for (const BreakSample &s : samples)
            values.insert(s.features[f]);
        // A feature with a single value cannot split the samples.
        if (values.size() < 2)
            continue;
        const bool ordered = orderedFeature(f);
        for (uint8_t v : values) {
            // "At most the largest value" is true of every sample. Values 1, 2 and 4 give the
            // questions "at most 1" and "at most 2".
            if (ordered && v == *values.rbegin())
                continue;
            pairs.push_back({static_cast<uint8_t>(2 * f + (ordered ? 1 : 0)), v});
        }
    }
    const voicebuild::QuestionOracle oracle = [&](size_t context, uint8_t question, uint8_t value) {
        // Undoes the numbering above: half the id is the feature, the low bit the kind of
        // question.
        const uint8_t x = samples[context].features[question / 2];
        return (question & 1) != 0 ? x <= value : x == value;
    };
    voicebuild::AnswerCache answers(samples.size(), pairs, oracle);
    answers.prune();
    voicebuild::SampleSet set(1, false);
    for (size_t s = 0; s < samples.size(); ++s) {
        // With 1 for labelled and 0 for not, the mean of a leaf is its share of labelled samples.
        const double value = samples[s].labelled ? 1.0 : 0.0;
        set.observe(set.addSample(static_cast<uint32_t>(s)), &value);
    }
    voicebuild::TrainerConfig tc;
    tc.minOccupancy = config.minOccupancy;
    tc.mdlFactor = config.mdlFactor;
    tc.maxDepth = config.maxDepth;
    const voicebuild::TrainedTree trained = voicebuild::trainTree(set, answers, tc);

    ShareTree out;
    out.tree.featureCount = kFeatures;
    out.tree.sizes.assign(kFeatures, 256);
    for (uint32_t f = 0; f < kFeatures; ++f)
        if (orderedFeature(f))
            out.tree.sizes[f] = 0;
    out.tree.confidences = true;
    out.tree.root = trained.tree.root;
    // Runs parallel to the nodes; -1 stays on those that are not leaves.
    out.leafShare.assign(trained.tree.nodes.size(), -1.0);
    // One node is written per trained node in the same order, so the root and child indexes carry
    // over unchanged.
    for (size_t n = 0; n < trained.tree.nodes.size(); ++n) {
        const irf::VoiceTreeNode &v = trained.tree.nodes[n];
        irf::TreeNode node;
        if (v.leaf) {
            node.kind = irf::TreeNode::Kind::Leaf;
            const auto &leaf = trained.leaves[v.record];
            out.leafShare[n] = leaf.mean.empty() ? 0.0 : leaf.mean[0];
            ++out.leaves;
        } else if ((v.question & 1) != 0) {
            // "at most v" yes = not greater: the description's greater test
            // passes on the no branch.
            node.kind = irf::TreeNode::Kind::Gt;
            node.feature = v.question / 2u;
            node.values = {v.value};
            // For "at most 3" and a value of 5 the trained answer is no, while "greater than 3"
            // passes, so the no branch comes first.
            node.children = {v.no, v.yes};
        } else {
            node.kind = irf::TreeNode::Kind::In;
            node.feature = v.question / 2u;
            node.values = {v.value};
            node.children = {v.yes, v.no};
        }
        out.tree.nodes.push_back(node);
    }
    return out;
}

irf::TreeDesc breakTreeFromShares(const ShareTree &shares, const LeafMapping &mapping)
{
    // Works on a copy, so the same shares can be mapped again with other settings.
    irf::TreeDesc tree = shares.tree;
    for (size_t n = 0; n < tree.nodes.size(); ++n) {
        irf::TreeNode &node = tree.nodes[n];
        if (node.kind != irf::TreeNode::Kind::Leaf)
            continue;
        const double share = n < shares.leafShare.size() ? shares.leafShare[n] : 0.0;
        // A share equal to the threshold gives no break.
        node.cls = share > mapping.threshold ? 1 : 0;
        // Confidence grows with the distance from the threshold. With threshold 0.25 and slope
        // 510, a share of 0.45 gives a break with confidence 102; with slope 1020, a share of 0.75
        // gives 510, which is cut to 255 before the cast to a byte.
        const double c = std::round(mapping.slope * std::fabs(share - mapping.threshold));
        node.confidence = static_cast<uint8_t>(std::clamp(c, 0.0, 255.0));
    }
    return tree;
}

}  // namespace navi::englex
