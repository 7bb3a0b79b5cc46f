// Text forms of the Chinese phrase-break sections (breaksrc.h).
#include "tools/irf/breaksrc.h"

#include <array>
#include <cctype>
#include <charconv>
#include <map>
#include <tuple>

#include "speech/engine/data/sy_layouts.h"
#include "tools/irf/cntext.h"
#include "tools/irf/srctext.h"

namespace navi::irf {

namespace {

// Compiles the two authored texts into section bytes. A break tree passes through several forms:
// Reader turns the text into nested Expr values, TreeBuilder checks and flattens them into indexed
// BreakSource nodes, Expander widens switches into tables and merges equal subtrees, and
// encodeBreakTree lays out the result. Length costs are read line by line straight into full
// tables, which writeLengthCosts turns into bytes. Parsing stops at the first error and returns
// nothing. evaluateBreakTree walks the flattened source itself, without the expansion or the
// encoder.
constexpr int kMaxNesting = 200;
// A name's position is its feature index, the number stored in the nodes and used to index
// syBreakFeatureRange, so the order must not change.
constexpr const char *kFeatureNames[SY_BREAK_FEATURES] = {
    "tag-1", "len-1", "tone-1", "label-1", "tag-2", "len-2", "tone-2", "label-2",
    "tag",   "len",   "tone",   "tag-3",   "len-3", "tag+1", "len+1"};

// These are the positions of tag-1, tag-2, tag, tag-3 and tag+1 in kFeatureNames; the two must
// change together. value() accepts a letter only for these.
bool isTagFeature(uint32_t f)
{
    return f == 0 || f == 4 || f == 8 || f == 11 || f == 13;
}

// A signed decimal number within [low, high].
bool parseNumber(std::string_view text, int64_t low, int64_t high, int64_t *out)
{
    if (text.empty())
        return false;
    int64_t v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    // Comparing end with the end of the text refuses trailing characters: "12x" fails although
    // from_chars reads 12 from it. *out is written only on success.
    if (ec != std::errc() || end != text.data() + text.size() || v < low || v > high)
        return false;
    *out = v;
    return true;
}

// ---- s-expressions ----

struct Expr {
    // Decides which field holds the content: items when true, atom when false. An empty list is
    // thus distinct from an atom.
    bool list = false;
    std::string atom;
    int line = 1;
    std::vector<Expr> items;
};

// Recursive descent with one shared position: each expr() call starts where the previous one
// stopped. Atoms are copied out, so an Expr stays valid after the text is gone.
class Reader {
public:
    Reader(std::string_view text, std::string *error) : text_(text), error_(error) {}

    // The one expression of the text.
    std::optional<Expr> run()
    {
        Expr top;
        if (!expr(&top, 0))
            return std::nullopt;
        // Trailing blanks are passed first, so that only real text after the tree counts as an
        // error.
        skip();
        if (pos_ < text_.size())
            return fail("text after the tree");
        return top;
    }

private:
    std::nullopt_t fail(const std::string &message)
    {
        if (error_ != nullptr)
            *error_ = lineError(line_, message);
        return std::nullopt;
    }

    void skip() { pos_ = skipBlanks(text_, pos_, &line_); }

    bool expr(Expr *out, int depth)
    {
        // Blanks go first so that out->line is the line where the expression itself starts, which
        // TreeBuilder quotes in its messages.
        skip();
        out->line = line_;
        if (pos_ >= text_.size()) {
            fail("the text ends inside the tree");
            return false;
        }
        const char c = text_[pos_];
        if (c == ')') {
            fail("\")\" without its \"(\"");
            return false;
        }
        if (c != '(') {
            const size_t start = pos_;
            pos_ = atomEnd(text_, pos_);
            out->atom = std::string(text_.substr(start, pos_ - start));
            return true;
        }
        // The outermost list has depth 0, so 200 nested lists are accepted and the 201st is
        // refused. node() recurses along the same nesting, so this limits its stack use too.
        if (depth >= kMaxNesting) {
            fail("nested deeper than " + std::to_string(kMaxNesting));
            return false;
        }
        ++pos_;
        out->list = true;
        for (;;) {
            skip();
            if (pos_ >= text_.size()) {
                // Names the line of the opening parenthesis, because the end of the text says
                // little about which list was left open.
                fail("\"(\" of line " + std::to_string(out->line) + " is not closed");
                return false;
            }
            if (text_[pos_] == ')') {
                ++pos_;
                return true;
            }
            // The child is parsed in place. The reference from back() stays valid because the
            // nested call grows only the child's own items, not this vector.
            out->items.emplace_back();
            if (!expr(&out->items.back(), depth + 1))
                return false;
        }
    }

    std::string_view text_;
    size_t pos_ = 0;
    int line_ = 1;
    std::string *error_;
};

// ---- the tree ----

class TreeBuilder {
public:
    explicit TreeBuilder(std::string *error) : error_(error) {}

    std::optional<BreakSource> run(const Expr &top)
    {
        if (!top.list || top.items.size() != 2 || top.items[0].list || top.items[0].atom != "tree")
            return fail(top.line, "expected (tree NODE)");
        const std::optional<uint32_t> root = node(top.items[1]);
        if (!root)
            return std::nullopt;
        // (end) expands to BreakTreeNode::kEnd, which is not a node index, so the encoder would
        // have no root to lay out.
        if (source_.nodes[*root].kind == BreakSourceNode::Kind::End)
            return fail(top.items[1].line, "the root cannot be (end)");
        source_.root = *root;
        // Moves the collected nodes out, so a builder serves for one run only.
        return std::move(source_);
    }

private:
    std::nullopt_t fail(int line, const std::string &message)
    {
        if (error_ != nullptr)
            *error_ = lineError(line, message);
        return std::nullopt;
    }

    // Nodes are only appended, so an index stays valid once returned. node() adds a parent after
    // its children, which gives every child a smaller index than its parent.
    uint32_t add(BreakSourceNode node)
    {
        source_.nodes.push_back(std::move(node));
        return static_cast<uint32_t>(source_.nodes.size() - 1);
    }

    std::optional<uint8_t> feature(const Expr &e)
    {
        if (!e.list) {
            for (uint32_t f = 0; f < SY_BREAK_FEATURES; ++f) {
                if (e.atom == kFeatureNames[f])
                    return static_cast<uint8_t>(f);
            }
            int64_t v = 0;
            // A number is tried when no name matches, so "tone" and "10" select the same feature.
            if (parseNumber(e.atom, 0, SY_BREAK_FEATURES - 1, &v))
                return static_cast<uint8_t>(v);
        }
        return fail(e.line, "unknown feature \"" + e.atom + "\" (a name or 0..14)");
    }

    std::optional<uint8_t> value(const Expr &e, uint8_t f)
    {
        const uint32_t range = syBreakFeatureRange[f];
        if (!e.list) {
            int64_t v = 0;
            if (parseNumber(e.atom, 0, range - 1, &v))
                return static_cast<uint8_t>(v);
            // Letters are tried only after the number form, and posCode() returning 0 means the
            // letter is unknown. On a tag feature "a" and "1" therefore give the same value.
            if (isTagFeature(f) && e.atom.size() == 1 && posCode(e.atom[0]) != 0)
                return posCode(e.atom[0]);
        }
        return fail(e.line, "value \"" + e.atom + "\" is not one of feature " + kFeatureNames[f] + "'s (0.." +
                                std::to_string(range - 1) + (isTagFeature(f) ? " or a tag letter)" : ")"));
    }

    std::optional<uint32_t> node(const Expr &e)
    {
        if (!e.list || e.items.empty() || e.items[0].list)
            return fail(e.line, "expected a node: (leaf ...), (switch ...), (gt ...) or (end)");
        const std::string &head = e.items[0].atom;
        const size_t n = e.items.size();
        // The node is filled in locally and added last: the recursive calls below append to
        // source_.nodes, which could move the storage under a reference into it.
        BreakSourceNode out;
        if (head == "leaf") {
            if (n != 2 && n != 3)
                return fail(e.line, "leaf takes a score and an optional bonus");
            int64_t v = 0;
            if (e.items[1].list || (e.items[1].atom != "never" && !parseNumber(e.items[1].atom, 0, 0xFFFF, &v)))
                return fail(e.items[1].line, "leaf score \"" + e.items[1].atom + "\" is not 0..65535 or never");
            // For "never" the number was not parsed and v is still 0, hence the second test of the
            // atom. A written 65535 gives the same score and cannot be told apart later.
            out.score = e.items[1].atom == "never" ? 0xFFFFu : static_cast<uint16_t>(v);
            if (n == 3) {
                if (e.items[2].list || !parseNumber(e.items[2].atom, -32768, 0xFFFF, &v))
                    return fail(e.items[2].line, "leaf bonus \"" + e.items[2].atom + "\" is not -32768..65535");
                // The cast keeps the low 16 bits: -1 is stored as 0xFFFF, just like 65535. Without
                // a third item the bonus keeps the default of BreakSourceNode.
                out.bonus = static_cast<uint16_t>(v);
            }
            return add(out);
        }
        if (head == "end") {
            if (n != 1)
                return fail(e.line, "end takes nothing");
            out.kind = BreakSourceNode::Kind::End;
            return add(out);
        }
        if (head == "gt") {
            if (n != 5)
                return fail(e.line, "gt takes a feature, a threshold and two branches");
            const std::optional<uint8_t> f = feature(e.items[1]);
            if (!f)
                return std::nullopt;
            int64_t t = 0;
            if (e.items[2].list || !parseNumber(e.items[2].atom, 0, 255, &t))
                return fail(e.items[2].line, "threshold \"" + e.items[2].atom + "\" is not 0..255");
            const std::optional<uint32_t> greater = node(e.items[3]);
            if (!greater)
                return std::nullopt;
            const std::optional<uint32_t> otherwise = node(e.items[4]);
            if (!otherwise)
                return std::nullopt;
            out.kind = BreakSourceNode::Kind::Gt;
            out.feature = *f;
            out.threshold = static_cast<uint8_t>(t);
            out.greater = *greater;
            out.otherwise = *otherwise;
            return add(out);
        }
        if (head == "switch") {
            // The entry list may be empty, in which case every value takes the default; the
            // default itself is required.
            if (n != 4 || !e.items[2].list)
                return fail(e.line, "switch takes a feature, a list of ((values) NODE) and a default");
            const std::optional<uint8_t> f = feature(e.items[1]);
            if (!f)
                return std::nullopt;
            // One flag per value of the feature's range, shared by all entries of this switch, so
            // a repeat is caught across lists as well as within one. On a tag feature the list (a
            // 1) is refused, since both mean 1.
            std::vector<uint8_t> seen(syBreakFeatureRange[*f], 0);
            out.kind = BreakSourceNode::Kind::Switch;
            out.feature = *f;
            for (const Expr &entry : e.items[2].items) {
                if (!entry.list || entry.items.size() != 2 || !entry.items[0].list || entry.items[0].items.empty())
                    return fail(entry.line, "a switch entry is ((values) NODE)");
                std::vector<uint8_t> values;
                for (const Expr &ve : entry.items[0].items) {
                    const std::optional<uint8_t> v = value(ve, *f);
                    if (!v)
                        return std::nullopt;
                    if (seen[*v] != 0)
                        return fail(ve.line, "value " + std::to_string(*v) + " listed twice");
                    seen[*v] = 1;
                    values.push_back(*v);
                }
                const std::optional<uint32_t> branch = node(entry.items[1]);
                if (!branch)
                    return std::nullopt;
                // values and branches are parallel: the list at position k leads to the branch at
                // position k. They must grow together.
                out.values.push_back(std::move(values));
                out.branches.push_back(*branch);
            }
            const std::optional<uint32_t> fallback = node(e.items[3]);
            if (!fallback)
                return std::nullopt;
            out.fallback = *fallback;
            return add(out);
        }
        return fail(e.line, "unknown node \"" + head + "\"");
    }

    BreakSource source_;
    std::string *error_;
};

// Lays the source out as table nodes, one node per distinct subtree.
class Expander {
public:
    // Two maps avoid repeated nodes: done_ remembers the result for each source index, known_
    // finds a table node by its content.
    explicit Expander(const BreakSource &source) : source_(source), done_(source.nodes.size(), kNone) {}

    BreakTree run()
    {
        tree_.root = expand(source_.root);
        return std::move(tree_);
    }

private:
    // Must differ from BreakTreeNode::kEnd, which is a finished result that done_ can hold for an
    // (end) node.
    static constexpr uint32_t kNone = 0xFFFFFFFEu;
    using Key = std::tuple<int, uint8_t, uint8_t, uint16_t, uint16_t, std::vector<uint32_t>>;

    uint32_t intern(BreakTreeNode node)
    {
        // The children are already merged indexes, so comparing the index lists compares whole
        // subtrees: two (leaf 5) nodes get one index, and parents that differ only in which of
        // them they used become equal too. The key copies the children before the node is moved
        // away below.
        Key key{static_cast<int>(node.kind), node.feature, node.threshold, node.score, node.bonus, node.children};
        const auto found = known_.find(key);
        if (found != known_.end())
            return found->second;
        tree_.nodes.push_back(std::move(node));
        const uint32_t index = static_cast<uint32_t>(tree_.nodes.size() - 1);
        known_.emplace(std::move(key), index);
        return index;
    }

    // The source is a tree built bottom up (children before parents), so
    // the recursion is bounded by the reader's nesting limit.
    uint32_t expand(uint32_t index)
    {
        if (done_[index] != kNone)
            return done_[index];
        const BreakSourceNode &s = source_.nodes[index];
        BreakTreeNode node;
        switch (s.kind) {
        case BreakSourceNode::Kind::End:
            // No table node is made for (end); the parent's child slot holds the marker itself.
            return done_[index] = BreakTreeNode::kEnd;
        case BreakSourceNode::Kind::Leaf:
            node.score = s.score;
            node.bonus = s.bonus;
            break;
        case BreakSourceNode::Kind::Gt:
            node.kind = BreakTreeNode::Kind::Threshold;
            node.feature = s.feature;
            node.threshold = s.threshold;
            // The encoder needs "not greater" first and "greater" second, the reverse of the order
            // in the source text.
            node.children = {expand(s.otherwise), expand(s.greater)};
            break;
        case BreakSourceNode::Kind::Switch: {
            node.kind = BreakTreeNode::Kind::Table;
            node.feature = s.feature;
            // Every slot starts with the default branch and the listed values then overwrite
            // theirs. With a range of 4, lists (1 2) to X and default D give D X X D.
            node.children.assign(syBreakFeatureRange[s.feature], expand(s.fallback));
            for (size_t k = 0; k < s.values.size(); ++k) {
                const uint32_t branch = expand(s.branches[k]);
                for (uint8_t v : s.values[k])
                    node.children[v] = branch;
            }
            break;
        }
        }
        return done_[index] = intern(std::move(node));
    }

    const BreakSource &source_;
    std::vector<uint32_t> done_;
    std::map<Key, uint32_t> known_;
    BreakTree tree_;
};

// ---- length costs ----

uint16_t saturated(uint32_t v)
{
    // Clamps instead of wrapping: 40000 + 30000 is stored as 65535, not 4464. Three 16-bit costs
    // add up to at most 196605, so the 32-bit sum itself cannot overflow.
    return static_cast<uint16_t>(v > 0xFFFFu ? 0xFFFFu : v);
}

// The words of a line (comment removed).
std::vector<std::string_view> words(std::string_view line)
{
    // The words are views into the caller's line and are valid only as long as its text.
    std::vector<std::string_view> out;
    size_t i = 0;
    while (i < line.size()) {
        // The cast matters because isspace is undefined for negative char values, which bytes of
        // non-ASCII text can be.
        while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i])))
            ++i;
        const size_t start = i;
        while (i < line.size() && !std::isspace(static_cast<unsigned char>(line[i])))
            ++i;
        // Trailing blanks leave i equal to start, and no empty word is added.
        if (i > start)
            out.push_back(line.substr(start, i - start));
    }
    return out;
}

}  // namespace

std::optional<BreakSource> parseBreakTreeSource(std::string_view text, std::string *error)
{
    const std::optional<Expr> top = Reader(text, error).run();
    if (!top)
        return std::nullopt;
    return TreeBuilder(error).run(*top);
}

BreakTree expandBreakSource(const BreakSource &source)
{
    return Expander(source).run();
}

BreakOutcome evaluateBreakTree(const BreakSource &tree, const uint8_t features[15])
{
    uint32_t index = tree.root;
    // Every step goes to a node built before the current one: the walk ends.
    for (;;) {
        // at() throws std::out_of_range if a hand-built source holds an index outside nodes.
        const BreakSourceNode &node = tree.nodes.at(index);
        switch (node.kind) {
        case BreakSourceNode::Kind::Leaf:
            return BreakOutcome{true, node.score, node.bonus};
        case BreakSourceNode::Kind::End:
            return BreakOutcome{};
        case BreakSourceNode::Kind::Gt:
            // Strictly greater: with threshold 3, a value of 3 takes otherwise and 4 takes
            // greater.
            index = features[node.feature] > node.threshold ? node.greater : node.otherwise;
            break;
        case BreakSourceNode::Kind::Switch: {
            const uint8_t v = features[node.feature];
            index = node.fallback;
            // The scan goes on after a match, so if a source lists a value twice the last list
            // wins, just as later branches overwrite earlier ones in expand().
            for (size_t k = 0; k < node.values.size(); ++k) {
                for (uint8_t listed : node.values[k]) {
                    if (listed == v)
                        index = node.branches[k];
                }
            }
            break;
        }
        }
    }
}

std::optional<LengthCosts> parseLengthCostSource(std::string_view text, std::string *error)
{
    LengthCosts costs;
    // These record which statements have been seen. They enforce the order phrase, sum, single
    // entries, and show at the end whether a table was left unfilled.
    bool phrase = false, pair = false, triple = false;
    int number = 0;
    std::string_view line;
    while (nextLine(&text, &line)) {
        // Counted before empty lines are skipped, so messages give the real line of the text.
        ++number;
        const size_t comment = line.find(';');
        if (comment != std::string_view::npos)
            line = line.substr(0, comment);
        const std::vector<std::string_view> w = words(line);
        if (w.empty())
            continue;
        auto bad = [&](const std::string &message) { return fail(error, lineError(number, message)); };
        int64_t v = 0;
        if (w[0] == "phrase") {
            if (phrase)
                return bad("a second phrase line");
            if (w.size() != 1 + SY_COSTS_PHRASE_COUNT)
                return bad("phrase takes 14 costs, found " + std::to_string(w.size() - 1));
            for (size_t n = 0; n < SY_COSTS_PHRASE_COUNT; ++n) {
                if (!parseNumber(w[n + 1], 0, 0xFFFF, &v))
                    return bad("cost \"" + std::string(w[n + 1]) + "\" is not 0..65535");
                costs.phrase[n] = static_cast<uint16_t>(v);
            }
            phrase = true;
            continue;
        }
        const bool isPair = w[0] == "pair";
        if (!isPair && w[0] != "triple")
            return bad("unknown statement \"" + std::string(w[0]) + "\" (phrase, pair, triple)");
        // A reference, so the code below checks and sets the flag of whichever table the statement
        // names.
        bool &made = isPair ? pair : triple;
        if (w.size() == 2 && w[1] == "sum") {
            // The sums are computed at once from costs.phrase, so the phrase costs must already be
            // there.
            if (!phrase)
                return bad(std::string(w[0]) + " sum before the phrase line");
            // A second sum would overwrite the single entries set since the first.
            if (made)
                return bad("a second " + std::string(w[0]) + " sum");
            // The index is zero-based: p(0) is the cost of a phrase of one character.
            const auto p = [&](size_t a) { return static_cast<uint32_t>(costs.phrase[a]); };
            for (size_t a = 0; a < SY_COSTS_SIDE; ++a) {
                for (size_t b = 0; b < SY_COSTS_SIDE; ++b) {
                    if (isPair) {
                        costs.pair[a * SY_COSTS_SIDE + b] = saturated(p(a) + p(b));
                        continue;
                    }
                    for (size_t c = 0; c < SY_COSTS_SIDE; ++c)
                        costs.triple[(a * SY_COSTS_SIDE + b) * SY_COSTS_SIDE + c] = saturated(p(a) + p(b) + p(c));
                }
            }
            made = true;
            continue;
        }
        const size_t args = isPair ? 2 : 3;
        // Besides the lengths there are the keyword, "=" and the cost: five words for a pair, six
        // for a triple. "=" must stand apart, so "pair 1 2=5" is refused.
        if (w.size() != args + 3 || w[args + 1] != "=")
            return bad(isPair ? "expected pair sum or pair A B = COST" : "expected triple sum or triple A B C = COST");
        if (!made)
            return bad("an entry before " + std::string(w[0]) + " sum");
        // Builds the same row-major index that the sum loops use, with lengths counted from 1.
        // Pair 2 3 gives 1 * 11 + 2 = 13, and triple 2 3 4 gives 13 * 11 + 3 = 146. An entry may
        // be given again; the last one stays.
        size_t at = 0;
        for (size_t k = 0; k < args; ++k) {
            if (!parseNumber(w[k + 1], 1, SY_COSTS_SIDE, &v))
                return bad("length \"" + std::string(w[k + 1]) + "\" is not 1..11");
            at = at * SY_COSTS_SIDE + static_cast<size_t>(v - 1);
        }
        if (!parseNumber(w[args + 2], 0, 0xFFFF, &v))
            return bad("cost \"" + std::string(w[args + 2]) + "\" is not 0..65535");
        (isPair ? costs.pair.data() : costs.triple.data())[at] = static_cast<uint16_t>(v);
    }
    if (!phrase)
        return fail(error, "no phrase line");
    // When both sums are absent the message names the pair table first.
    if (!pair || !triple)
        return fail(error, std::string("no ") + (pair ? "triple" : "pair") + " sum line");
    return costs;
}

std::optional<Bytes> compileBreakTreeSource(std::string_view text, std::string *error)
{
    const std::optional<BreakSource> source = parseBreakTreeSource(text, error);
    if (!source)
        return std::nullopt;
    // The expansion reports no errors, so a refusal at this stage comes from the encoder, which
    // sees nodes and not source lines.
    return encodeBreakTree(expandBreakSource(*source), error);
}

std::optional<Bytes> compileLengthCostSource(std::string_view text, std::string *error)
{
    const std::optional<LengthCosts> costs = parseLengthCostSource(text, error);
    if (!costs)
        return std::nullopt;
    return writeLengthCosts(*costs);
}

}  // namespace navi::irf
