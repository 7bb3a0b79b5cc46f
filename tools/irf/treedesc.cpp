// Tree descriptions and their evaluator (treedesc.h).
#include "tools/irf/treedesc.h"

#include <cctype>
#include <charconv>
#include <cstddef>

#include "tools/irf/srctext.h"

namespace navi::irf {

namespace {

// Reads decision trees from parenthesised text, checks them and walks them for a given feature
// vector. The parser descends recursively over the lexer and appends a node once its branches are
// read, so children have lower indices than their parent and the root comes last. checkNode holds
// the rules for a single node and is used both during parsing, where a line can be named, and by
// checkTreeDesc, which adds the head and the search for cycles. evaluateTree tests nothing itself
// and relies on a tree that has passed those checks.
constexpr uint32_t kMaxFeatures = 32;
constexpr uint32_t kMaxSize = 256;  // features are 8-bit
constexpr uint32_t kMaxClass = 31;
constexpr size_t kMaxSetEntries = 255;
// Bounds the parser's recursion, so deeply nested text ends in an error instead of using up the
// call stack.
constexpr int kMaxNesting = 2000;

// The parser cuts this prefix off at the first ": ", so the text before it must not contain that
// pair.
std::string describeNode(size_t index)
{
    return "node " + std::to_string(index) + ": ";
}

// Checks one node against the head and the node list; cycles are left to checkTreeDesc. It needs
// one size per feature, as sizes is indexed by the node's feature.
bool checkNode(const TreeDesc &tree, size_t index, std::string *error)
{
    const TreeNode &node = tree.nodes[index];
    auto bad = [&](const std::string &message) {
        if (error != nullptr)
            *error = describeNode(index) + message;
        return false;
    };
    if (node.kind == TreeNode::Kind::Leaf) {
        if (node.cls > kMaxClass)
            return bad("class above 31");
        if (!node.children.empty())
            return bad("a leaf with branches");
        return true;
    }
    // Must precede the read of sizes below, which has no bounds check of its own.
    if (node.feature >= tree.featureCount)
        return bad("feature " + std::to_string(node.feature) + " out of range");
    const uint32_t size = tree.sizes[node.feature];
    // Done for all the tests alike, before the switch looks at how many branches the kind takes.
    for (uint32_t child : node.children) {
        if (child >= tree.nodes.size())
            return bad("a branch to a missing node");
    }
    // At size 256 any byte passes; the kinds that use this have already refused size 0, which
    // marks an ordered feature.
    auto valuesBelowSize = [&](const std::vector<uint8_t> &values) {
        for (uint8_t v : values) {
            if (v >= size)
                return false;
        }
        return true;
    };
    switch (node.kind) {
    case TreeNode::Kind::In:
        if (size == 0)
            return bad("in on an ordered feature");
        if (!valuesBelowSize(node.values))
            return bad("a value not below the feature's size");
        if (node.children.size() != 2)
            return bad("in takes a pass and a fail branch");
        return true;
    case TreeNode::Kind::Gt:
        if (size != 0)
            return bad("gt on a feature that is not ordered");
        if (node.values.size() != 1)
            return bad("gt takes one threshold");
        if (node.children.size() != 2)
            return bad("gt takes a pass and a fail branch");
        return true;
    case TreeNode::Kind::Switch:
        if (size == 0)
            return bad("switch on an ordered feature");
        // One branch per value: for size 4, three branches for the values 1 to 3 and a last one
        // for 0.
        if (node.children.size() != size)
            return bad("switch takes " + std::to_string(size - 1) + " branches and the value-0 branch");
        return true;
    case TreeNode::Kind::Sets:
        if (size == 0)
            return bad("sets on an ordered feature");
        if (node.sets.size() > kMaxSetEntries)
            return bad("more than 255 sets");
        for (const auto &set : node.sets) {
            if (!valuesBelowSize(set))
                return bad("a value not below the feature's size");
        }
        // The extra child is the else branch, last in the list, where evaluateTree looks for it.
        if (node.children.size() != node.sets.size() + 1)
            return bad("sets takes a branch per set and the else branch");
        return true;
    case TreeNode::Kind::Leaf:
        break;
    }
    return true;
}

// A small reader of the description text: atoms, parentheses, comments.
class Lexer {
public:
    explicit Lexer(std::string_view text) : text_(text) {}

    int line() const { return line_; }

    // Skips blanks and comments; the next character, or 0 at the end.
    char peek()
    {
        // Moves pos_ past the blanks for good and counts their line breaks once, so calling it
        // again without consuming anything changes nothing.
        pos_ = skipBlanks(text_, pos_, &line_);
        return pos_ < text_.size() ? text_[pos_] : 0;
    }

    // Consumes c only if it is the next character after blanks; otherwise that character stays for
    // the caller to try something else.
    bool take(char c)
    {
        if (peek() != c)
            return false;
        ++pos_;
        return true;
    }

    // The next atom (up to a blank, a parenthesis or a comment).
    std::string_view atom()
    {
        peek();
        const size_t start = pos_;
        // Empty when a parenthesis or the end of the text comes next, which callers see as a wrong
        // word or a bad number.
        pos_ = atomEnd(text_, pos_);
        return text_.substr(start, pos_ - start);
    }

    // The rest of the current line (for the head line).
    std::string_view restOfLine()
    {
        // Starts at pos_ without skipping blanks, because peek would run over the line break and
        // take in the next line.
        const size_t start = pos_;
        while (pos_ < text_.size() && text_[pos_] != '\n' && text_[pos_] != ';')
            ++pos_;
        return text_.substr(start, pos_ - start);
    }

private:
    std::string_view text_;
    size_t pos_ = 0;
    int line_ = 1;
};

// Accepts a token only if all of it is a decimal number up to limit. *out is left alone on
// failure.
bool parseUnsigned(std::string_view text, uint32_t limit, uint32_t *out)
{
    if (text.empty())
        return false;
    uint32_t v = 0;
    // from_chars takes neither leading blanks nor a sign for an unsigned type and reports overflow
    // through ec; comparing end with the end of the text refuses a tail such as the x in "12x".
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || end != text.data() + text.size() || v > limit)
        return false;
    *out = v;
    return true;
}

// Recursive descent over one description. A method that fails has already reported through fail,
// so its callers just pass the empty result up.
class Parser {
public:
    Parser(std::string_view text, std::string *error) : lex_(text), error_(error) {}

    std::optional<TreeDesc> run()
    {
        if (!head())
            return std::nullopt;
        const auto root = node(0);
        if (!root)
            return std::nullopt;
        tree_.root = *root;
        // A second tree or a stray parenthesis would otherwise go unnoticed.
        if (lex_.peek() != 0)
            return fail("text after the tree");
        std::string message;
        // The nodes were checked one by one as they were read; this pass repeats that and adds the
        // checks on the whole tree.
        if (!checkTreeDesc(tree_, &message))
            return fail(message);
        return std::move(tree_);
    }

private:
    // Returning nullopt_t lets any method with an optional result report and leave in one
    // statement. The line is the one the lexer has reached.
    std::nullopt_t fail(const std::string &message)
    {
        if (error_ != nullptr && !failed_)
            *error_ = lineError(lex_.line(), message);
        failed_ = true;
        return std::nullopt;
    }

    // Reads key=value fields in any order up to the end of the line or a comment. It has to run
    // before the nodes, which are checked against the feature count and sizes and read a
    // confidence only if the head says so.
    bool head()
    {
        if (lex_.atom() != "tree") {
            fail("a description starts with: tree features=F sizes=... confidences=yes|no");
            return false;
        }
        bool haveFeatures = false, haveSizes = false;
        const std::string_view rest = lex_.restOfLine();
        size_t pos = 0;
        while (pos < rest.size()) {
            while (pos < rest.size() && std::isspace(static_cast<unsigned char>(rest[pos])))
                ++pos;
            size_t end = pos;
            while (end < rest.size() && !std::isspace(static_cast<unsigned char>(rest[end])))
                ++end;
            const std::string_view field = rest.substr(pos, end - pos);
            pos = end;
            // Reached with blanks at the end of the line, where no field is left.
            if (field.empty())
                break;
            const size_t eq = field.find('=');
            const std::string_view key = field.substr(0, eq);
            // A field without "=" gets an empty value, which the number and yes/no checks turn
            // into an error.
            const std::string_view value = eq == std::string_view::npos ? std::string_view() : field.substr(eq + 1);
            if (key == "features") {
                if (!parseUnsigned(value, kMaxFeatures, &tree_.featureCount)) {
                    fail("features: a count up to 32");
                    return false;
                }
                haveFeatures = true;
            } else if (key == "sizes") {
                size_t p = 0;
                // Cuts the list at its commas: "4,0" gives 4 and then 0, the size of an ordered
                // feature. An empty entry before a comma is refused by parseUnsigned.
                while (p < value.size()) {
                    const size_t comma = value.find(',', p);
                    const size_t stop = comma == std::string_view::npos ? value.size() : comma;
                    uint32_t size = 0;
                    if (!parseUnsigned(value.substr(p, stop - p), kMaxSize, &size)) {
                        fail("sizes: numbers up to 256, comma separated");
                        return false;
                    }
                    tree_.sizes.push_back(size);
                    p = comma == std::string_view::npos ? value.size() : comma + 1;
                }
                haveSizes = true;
            } else if (key == "confidences") {
                if (value != "yes" && value != "no") {
                    fail("confidences: yes or no");
                    return false;
                }
                tree_.confidences = value == "yes";
            } else {
                fail("unknown field " + std::string(key));
                return false;
            }
        }
        // sizes= may be left out only with features=0, where there is nothing to list.
        if (!haveFeatures || (!haveSizes && tree_.featureCount != 0)) {
            fail("the head needs features= and sizes=");
            return false;
        }
        if (tree_.sizes.size() != tree_.featureCount) {
            fail("sizes: one per feature");
            return false;
        }
        return true;
    }

    // The atom is consumed even when it is not a valid number; that does no harm because a fault
    // ends the parse.
    std::optional<uint32_t> number(uint32_t limit, const char *what)
    {
        uint32_t v = 0;
        if (!parseUnsigned(lex_.atom(), limit, &v)) {
            fail(std::string(what) + ": a number up to " + std::to_string(limit));
            return std::nullopt;
        }
        return v;
    }

    // Reads "(1 2 5)" into bytes; "()" gives an empty list. Whether the values suit the feature is
    // left to checkNode.
    std::optional<std::vector<uint8_t>> valueList()
    {
        std::vector<uint8_t> values;
        if (!lex_.take('(')) {
            fail("a value list in parentheses");
            return std::nullopt;
        }
        while (!lex_.take(')')) {
            // Both cases would give number an empty atom; catching them here lets the message
            // speak of the list.
            if (lex_.peek() == 0 || lex_.peek() == '(') {
                fail("a value list of numbers");
                return std::nullopt;
            }
            const auto v = number(255, "value");
            if (!v)
                return std::nullopt;
            values.push_back(static_cast<uint8_t>(*v));
        }
        return values;
    }

    uint32_t add(TreeNode node)
    {
        // Appending may move the nodes, so they refer to one another by index, not by pointer.
        tree_.nodes.push_back(std::move(node));
        return static_cast<uint32_t>(tree_.nodes.size() - 1);
    }

    // Reads the next branch of n (one level below depth) and adds it to n's
    // children; false on a fault (already reported).
    bool branch(TreeNode &n, int depth)
    {
        const auto child = node(depth + 1);
        if (!child)
            return false;
        n.children.push_back(*child);
        return true;
    }

    // Reads one node with everything below it and returns its index. The node is built in a local
    // variable and added after its closing parenthesis.
    std::optional<uint32_t> node(int depth)
    {
        // The root has depth 0, so 2001 levels are accepted.
        if (depth > kMaxNesting)
            return fail("nested too deeply");
        if (!lex_.take('('))
            return fail("a node in parentheses");
        const std::string_view word = lex_.atom();
        TreeNode n;
        if (word == "leaf") {
            const auto cls = number(kMaxClass, "class");
            if (!cls)
                return std::nullopt;
            n.cls = static_cast<uint8_t>(*cls);
            // Full confidence, the same value evaluateTree reports for a tree without confidences.
            n.confidence = 255;
            if (tree_.confidences) {
                const auto conf = number(255, "confidence");
                if (!conf)
                    return std::nullopt;
                n.confidence = static_cast<uint8_t>(*conf);
            }
        } else if (word == "in" || word == "gt" || word == "switch" || word == "sets") {
            const auto feature = number(kMaxFeatures - 1, "feature");
            if (!feature)
                return std::nullopt;
            n.feature = *feature;
            if (word == "in" || word == "gt") {
                n.kind = word == "in" ? TreeNode::Kind::In : TreeNode::Kind::Gt;
                if (word == "in") {
                    auto values = valueList();
                    if (!values)
                        return std::nullopt;
                    n.values = std::move(*values);
                } else {
                    const auto threshold = number(255, "threshold");
                    if (!threshold)
                        return std::nullopt;
                    n.values.push_back(static_cast<uint8_t>(*threshold));
                }
                // The pass branch is read first and becomes child 0, the fail branch child 1;
                // evaluateTree depends on this order.
                for (int k = 0; k < 2; ++k) {
                    if (!branch(n, depth))
                        return std::nullopt;
                }
            } else if (word == "switch") {
                n.kind = TreeNode::Kind::Switch;
                if (!lex_.take('('))
                    return fail("switch: its branches in parentheses");
                // The number of branches is not limited here; checkNode compares it with the
                // feature's size once the node is complete.
                while (!lex_.take(')')) {
                    if (!branch(n, depth))
                        return std::nullopt;
                }
                // The otherwise branch.
                if (!branch(n, depth))
                    return std::nullopt;
            } else {
                n.kind = TreeNode::Kind::Sets;
                if (!lex_.take('('))
                    return fail("sets: its entries in parentheses");
                while (!lex_.take(')')) {
                    if (!lex_.take('('))
                        return fail("sets: an entry is (values branch)");
                    auto values = valueList();
                    if (!values)
                        return std::nullopt;
                    if (!branch(n, depth))
                        return std::nullopt;
                    if (!lex_.take(')'))
                        return fail("sets: an entry is (values branch)");
                    // Stored after its branch was read, which keeps sets[k] and children[k]
                    // together.
                    n.sets.push_back(std::move(*values));
                }
                // The otherwise branch.
                if (!branch(n, depth))
                    return std::nullopt;
            }
        } else {
            return fail("unknown node " + std::string(word));
        }
        if (!lex_.take(')'))
            return fail("a node ends with )");
        // Consistency is checked here too, so the message carries this line.
        const uint32_t index = add(std::move(n));
        std::string message;
        // Drops the "node N: " prefix, since the line says more to the writer of the text: "node
        // 5: class above 31" becomes "class above 31".
        if (!checkNode(tree_, index, &message))
            return fail(message.substr(message.find(": ") + 2));
        return index;
    }

    Lexer lex_;
    std::string *error_;
    // Keeps a later fail from overwriting the first message.
    bool failed_ = false;
    TreeDesc tree_;
};

}  // namespace

// Accepts a tree that evaluateTree can walk to a leaf: the head is consistent, the branches lead
// to existing nodes and no path returns to itself. Nodes that the root does not reach get the
// single-node checks but not the cycle search.
bool checkTreeDesc(const TreeDesc &tree, std::string *error)
{
    auto bad = [&](const std::string &message) {
        if (error != nullptr)
            *error = message;
        return false;
    };
    if (tree.featureCount > kMaxFeatures)
        return bad("more than 32 features");
    if (tree.sizes.size() != tree.featureCount)
        return bad("sizes: one per feature");
    for (uint32_t size : tree.sizes) {
        if (size > kMaxSize)
            return bad("a feature size above 256");
    }
    if (tree.root >= tree.nodes.size())
        return bad("no root node");
    // Must come before the walk, which indexes nodes and state by child without testing the
    // bounds.
    for (size_t i = 0; i < tree.nodes.size(); ++i) {
        if (!checkNode(tree, i, error))
            return false;
    }
    // No node below itself: a depth-first walk from the root with the nodes
    // on the current path marked.
    std::vector<uint8_t> state(tree.nodes.size(), 0);  // 0 new, 1 on the path, 2 done
    // An explicit stack of node and next branch to try, so the depth of a tree built in code does
    // not matter to the call stack.
    std::vector<std::pair<uint32_t, size_t>> stack{{tree.root, 0}};
    state[tree.root] = 1;
    while (!stack.empty()) {
        // References into the top entry: next++ below advances the stored position. Neither may be
        // used after pop_back or emplace_back.
        auto &[index, next] = stack.back();
        const TreeNode &node = tree.nodes[index];
        if (next == node.children.size()) {
            state[index] = 2;
            stack.pop_back();
            continue;
        }
        const uint32_t child = node.children[next++];
        // A child still on the path closes a cycle. One in state 2 is merely shared and is not
        // walked again, so each reachable node is expanded once.
        if (state[child] == 1)
            return bad(describeNode(child) + "a node below itself");
        if (state[child] == 0) {
            state[child] = 1;
            stack.emplace_back(child, 0);
        }
    }
    return true;
}

std::optional<TreeDesc> parseTreeDesc(std::string_view text, std::string *error)
{
    return Parser(text, error).run();
}

// Follows one path from the root to a leaf. features must hold a byte for each feature the tree
// tests.
TreeOutcome evaluateTree(const TreeDesc &tree, const uint8_t *features)
{
    uint32_t index = tree.root;
    for (;;) {
        const TreeNode &node = tree.nodes[index];
        if (node.kind == TreeNode::Kind::Leaf)
            return {node.cls, tree.confidences ? node.confidence : uint8_t{255}};
        const uint8_t v = features[node.feature];
        switch (node.kind) {
        case TreeNode::Kind::In: {
            bool pass = false;
            for (uint8_t value : node.values)
                pass = pass || value == v;
            index = node.children[pass ? 0 : 1];
            break;
        }
        case TreeNode::Kind::Gt:
            // Strictly greater: with threshold 5, the value 6 passes while 5 takes the fail
            // branch.
            index = node.children[node.values[0] < v ? 0 : 1];
            break;
        case TreeNode::Kind::Switch: {
            const size_t size = node.children.size();  // S: S - 1 branches and the value-0 branch
            // With S = 4, the value 2 takes child 1, while 0 and values from 4 up take child 3.
            index = v >= 1 && v < size ? node.children[v - 1] : node.children[size - 1];
            break;
        }
        case TreeNode::Kind::Sets: {
            // The else branch stands unless a set matches, and the first match wins: with the sets
            // (1 2) and (2 3), the value 2 takes child 0, 3 takes child 1 and 5 takes child 2.
            index = node.children.back();
            for (size_t k = 0; k < node.sets.size(); ++k) {
                bool hit = false;
                for (uint8_t value : node.sets[k])
                    hit = hit || value == v;
                if (hit) {
                    index = node.children[k];
                    break;
                }
            }
            break;
        }
        // Not reached, as leaves return above; it completes the switch over the kinds.
        case TreeNode::Kind::Leaf:
            break;
        }
    }
}

}  // namespace navi::irf
