// The rule pack's text form (rulesrc.h).
#include "tools/irf/rulesrc.h"

#include <cctype>
#include <iterator>
#include <cstdint>
#include <utility>
#include <vector>

#include "tools/irf/cntext.h"
#include "tools/irf/srctext.h"

namespace navi::irf {

namespace {

// Turns the rule text into a tree of rules, one line at a time, and can pass that tree on to be
// written as bytes. Each line gets its own Line cursor, which parseRule moves left to right
// through token, test, operator, datum and, after =>, the actions that parseAction encodes. The
// line loop then uses the indentation to hang the finished node under its parent. A helper that
// fails has already written its message through Line::fail, so its caller only has to stop.
struct TestName {
    const char *name;
    uint8_t kind;
};

// Test kinds by name; kinds 8..12 take a string, 13 and 14 a number.
constexpr TestName kTests[] = {
    {"any", 0},    {"digits", 1}, {"symbol", 2}, {"letters", 3}, {"chinese", 4},
    {"number", 5}, {"month", 6},  {"unit", 7},   {"text", 8},    {"prefix", 9},
    {"upper", 10}, {"head", 11},  {"tail", 12},  {"length", 13}, {"value", 14},
};

// The two string tests that accept a byte count in parentheses and whose stored text begins with
// that count.
constexpr uint8_t kKindHead = 11, kKindTail = 12;

// parseRule reads a datum only for kinds inside these two ranges, so a new string test numbered
// outside 8..12 would have its string refused as trailing text.
bool isStringKind(uint8_t kind)
{
    return kind >= 8 && kind <= 12;
}

bool isNumberKind(uint8_t kind)
{
    return kind == 13 || kind == 14;
}

// Operators by name, for string tests and for number tests.
struct OpName {
    const char *name;
    uint8_t op;
};
// "==" is 3 for strings but 6 for numbers, so the table has to be picked by the kind of test
// before a name is looked up.
constexpr OpName kStringOps[] = {{"in", 1}, {"has", 2}, {"==", 3}, {"any-of", 7}, {"!=", 8}, {"none-of", 15}};
constexpr OpName kNumberOps[] = {{"<", 4}, {">", 5}, {"==", 6}, {"!=", 8}};
constexpr uint8_t kStringEqual = 3, kNumberEqual = 6;

// One token-feeding action: name(N) -> base | N.
struct TokenAction {
    const char *name;
    uint8_t base;
};
// The low four bits of each base are clear, which leaves room for the token index: value(3)
// becomes 0x60 | 3 = 0x63.
constexpr TokenAction kTokenActions[] = {
    {"cn", 0x00}, {"en", 0x20}, {"digits", 0x40}, {"code", 0x50},
    {"value", 0x60}, {"sym", 0x80}, {"minutes", 0xC0},
};

// A cursor over one line (indentation and comment already removed).
class Line {
public:
    // The text and the error string are borrowed, so a Line must not outlive either.
    Line(std::string_view text, size_t number, std::string *error) : text_(text), number_(number), error_(error) {}

    bool fail(const std::string &message)
    {
        // Only the first failure of a line is written, so a vaguer message from a caller cannot
        // replace the precise one.
        if (error_ != nullptr && !failed_)
            *error_ = lineError(number_, message);
        failed_ = true;
        return false;
    }
    bool failed() const { return failed_; }

    void skipSpace()
    {
        while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t'))
            ++pos_;
    }
    bool atEnd()
    {
        skipSpace();
        return pos_ >= text_.size();
    }
    // Gives '\0' at the end of the line, so accept() of a real character fails there without a
    // separate check.
    char peek()
    {
        skipSpace();
        return pos_ < text_.size() ? text_[pos_] : '\0';
    }
    bool accept(char c)
    {
        if (peek() != c)
            return false;
        ++pos_;
        return true;
    }

    // A run of characters up to a space, a parenthesis, a comma or a quote.
    std::string word()
    {
        // The result is empty, and nothing is consumed, when the next character is itself a stop
        // character. Operators and digits do not stop a word: "<5" is read as one word, so an
        // operator needs a space before its number.
        skipSpace();
        const size_t start = pos_;
        while (pos_ < text_.size() && text_[pos_] != ' ' && text_[pos_] != '\t' && text_[pos_] != '(' &&
               text_[pos_] != ')' && text_[pos_] != ',' && text_[pos_] != '"')
            ++pos_;
        return std::string(text_.substr(start, pos_ - start));
    }

    // A decimal number up to max.
    bool number(uint32_t max, uint32_t *value, const char *what)
    {
        const std::string digits = word();
        // The length is checked before the digits are added up, so v stays at or below 999999 and
        // cannot overflow. Leading zeros count towards the six.
        if (digits.empty() || digits.size() > 6)
            return fail(std::string("expected ") + what + (digits.empty() ? "" : ", found \"" + digits + "\""));
        uint32_t v = 0;
        for (char c : digits) {
            if (c < '0' || c > '9')
                return fail(std::string("expected ") + what + ", found \"" + digits + "\"");
            v = v * 10 + static_cast<uint32_t>(c - '0');
        }
        if (v > max)
            return fail(std::string(what) + " " + digits + " above " + std::to_string(max));
        *value = v;
        return true;
    }

    // A quoted string: its GBK bytes.
    bool string(Bytes *out)
    {
        if (!accept('"'))
            return fail("expected a quoted string");
        std::string run;  // UTF-8 waiting for conversion
        // Runs at the closing quote and before each \x byte, so one string may be converted in
        // several pieces that land in out in their written order.
        auto flush = [&] {
            if (!toGbk(run, out))
                return fail("text \"" + run + "\" is not UTF-8 or has a character GBK lacks");
            run.clear();
            return true;
        };
        while (pos_ < text_.size()) {
            const char c = text_[pos_++];
            if (c == '"')
                return flush();
            if (c != '\\') {
                run += c;
                continue;
            }
            // A backslash as the last character leaves nothing to escape, and the line is reported
            // as lacking its closing quote.
            if (pos_ >= text_.size())
                break;
            const char e = text_[pos_++];
            if (e == '"' || e == '\\') {
                run += e;
            } else if (e == 'x' && pos_ + 2 <= text_.size() && std::isxdigit(static_cast<unsigned char>(text_[pos_])) &&
                       std::isxdigit(static_cast<unsigned char>(text_[pos_ + 1]))) {
                // The waiting text must go out first, or the raw byte would land ahead of it:
                // a\x80b gives the bytes 61 80 62. The raw byte itself bypasses the GBK
                // conversion.
                if (!flush())
                    return false;
                out->push_back(static_cast<uint8_t>(std::stoul(std::string(text_.substr(pos_, 2)), nullptr, 16)));
                pos_ += 2;
            } else {
                return fail(std::string("unknown escape \\") + e);
            }
        }
        return fail("string without its closing quote");
    }

private:
    std::string_view text_;
    size_t pos_ = 0;
    size_t number_;
    std::string *error_;
    bool failed_ = false;
};

// "op(N)": operator N as given.
bool rawOperator(Line &line, const std::string &word, uint8_t *op)
{
    // Returns false without a message when the word is something else; the caller uses failed() to
    // tell this from a malformed op(N).
    if (word != "op")
        return false;
    uint32_t value = 0;
    if (!line.accept('('))
        return line.fail("expected ( after op");
    if (!line.number(15, &value, "operator") || !line.accept(')'))
        return line.failed() ? false : line.fail("expected ) after the operator");
    *op = static_cast<uint8_t>(value);
    return true;
}

// Appends one opcode byte and its operand bytes to program. A failure can leave a partial action
// behind; parseRule then returns before storing the program in the node.
bool parseAction(Line &line, Bytes *program)
{
    const std::string name = line.word();
    if (name.empty())
        return line.fail("expected an action");
    // The one action without parentheses, so it has to return before the parenthesis is demanded.
    if (name == "table") {
        program->push_back(0xA0);
        return true;
    }
    if (!line.accept('('))
        return line.fail("expected ( after " + name);
    uint32_t n = 0;
    bool known = false;
    for (const TokenAction &action : kTokenActions) {
        if (name == action.name) {
            if (!line.number(15, &n, "token index"))
                return false;
            program->push_back(static_cast<uint8_t>(action.base | n));
            known = true;
            break;
        }
    }
    if (known) {
        // Done; the closing parenthesis follows.
    } else if (name == "cntext" || name == "entext" || name == "symtext") {
        Bytes text;
        if (!line.string(&text))
            return false;
        if (name == "cntext") {
            // The character count shares the opcode byte and has four bits, hence 15 characters or
            // 30 bytes. One two-byte character is written as 0x11 followed by its two bytes.
            if (text.empty() || text.size() % 2 != 0 || text.size() > 30)
                return line.fail("cntext needs 1..15 two-byte characters");
            program->push_back(static_cast<uint8_t>(0x10 | (text.size() / 2)));
        } else if (name == "entext") {
            if (text.empty() || text.size() > 15)
                return line.fail("entext needs 1..15 bytes");
            // Here the low bits count bytes, not characters: entext("km") becomes 32 6B 6D.
            program->push_back(static_cast<uint8_t>(0x30 | text.size()));
        } else {
            if (text.size() != 2)
                return line.fail("symtext needs exactly two bytes");
            program->push_back(0x91);
        }
        program->insert(program->end(), text.begin(), text.end());
    } else if (name == "pack") {
        Bytes indices;
        // Reads at least one index, and each comma demands another, so pack() and pack(1,) both
        // fail. pack(1,2) becomes 72 01 02.
        do {
            if (!line.number(14, &n, "token index"))
                return false;
            indices.push_back(static_cast<uint8_t>(n));
        } while (line.accept(','));
        if (indices.size() > 15)
            return line.fail("pack takes at most 15 tokens");
        program->push_back(static_cast<uint8_t>(0x70 | indices.size()));
        program->insert(program->end(), indices.begin(), indices.end());
    } else if (name == "cnfeed") {
        uint32_t skip = 0;
        if (!line.number(15, &n, "token index"))
            return false;
        if (!line.accept(','))
            return line.fail("cnfeed needs a token index and a byte count");
        if (!line.number(255, &skip, "byte count"))
            return false;
        // The index fits in the opcode, while the byte count takes a whole byte of its own:
        // cnfeed(2,4) becomes B2 04.
        program->push_back(static_cast<uint8_t>(0xB0 | n));
        program->push_back(static_cast<uint8_t>(skip));
    } else {
        return line.fail("unknown action \"" + name + "\"");
    }
    if (!line.accept(')'))
        return line.fail("expected ) after the arguments of " + name);
    return true;
}

// One rule line (without its indentation): the node, children aside.
bool parseRule(Line &line, RuleNode *node)
{
    const std::string token = line.word();
    if (token.size() < 2 || token[0] != 't')
        return line.fail("a rule starts with t<token index>, found \"" + token + "\"");
    uint32_t index = 0;
    // Position 2 is the last one allowed, so at most two digits are read: t07 is token 7, but t014
    // is refused although its value would be in range.
    for (size_t i = 1; i < token.size(); ++i) {
        if (token[i] < '0' || token[i] > '9' || i > 2)
            return line.fail("bad token index \"" + token + "\"");
        index = index * 10 + static_cast<uint32_t>(token[i] - '0');
    }
    if (index > 14)
        return line.fail("token index " + std::to_string(index) + " above 14");
    node->token = static_cast<uint8_t>(index);

    const std::string test = line.word();
    bool knownTest = false;
    for (const TestName &t : kTests) {
        if (test == t.name) {
            node->test = t.kind;
            knownTest = true;
        }
    }
    if (!knownTest)
        return line.fail("unknown test \"" + test + "\"");
    // head(N) / tail(N): the token's first / last N bytes (else the string's length).
    uint32_t count = 0;
    if (line.accept('(')) {
        if (node->test != kKindHead && node->test != kKindTail)
            return line.fail("only head and tail take a byte count");
        if (!line.number(254, &count, "byte count"))
            return false;
        // Zero is refused because count == 0 means further down that no count was given.
        if (count == 0)
            return line.fail("head and tail compare 1..254 bytes");
        if (!line.accept(')'))
            return line.fail("expected ) after the byte count");
    }

    if (isStringKind(node->test) || isNumberKind(node->test)) {
        const bool strings = isStringKind(node->test);
        // Set before looking for an operator, since a quote or a digit coming next means it was
        // left out: text "km" gets 3, length 2 gets 6.
        node->op = strings ? kStringEqual : kNumberEqual;
        const char next = line.peek();
        if (next != '"' && !(next >= '0' && next <= '9')) {
            const std::string op = line.word();
            if (op.empty())
                return line.fail(strings ? "expected a quoted string" : "expected a number");
            bool knownOp = false;
            const OpName *first = strings ? std::begin(kStringOps) : std::begin(kNumberOps);
            const OpName *last = strings ? std::end(kStringOps) : std::end(kNumberOps);
            for (const OpName *o = first; o != last; ++o) {
                if (op == o->name) {
                    node->op = o->op;
                    knownOp = true;
                }
            }
            // Names are tried first, then op(N). With op(20) the range message is already written,
            // so failed() keeps this from being treated as an unknown operator.
            if (!knownOp && !rawOperator(line, op, &node->op))
                return line.failed() ? false
                                      : line.fail("unknown operator \"" + op + "\" for test " + test);
        }
        if (strings) {
            Bytes text;
            if (!line.string(&text))
                return false;
            if (node->test == kKindHead || node->test == kKindTail) {
                // Without a given count the string's own length becomes the count byte, so it must
                // be 1..254. With one, the string may be a list longer than the count.
                if (count == 0 && (text.empty() || text.size() > 254))
                    return line.fail("head and tail compare 1..254 bytes");
                // head "ab" is stored as 02 61 62. head(2) with two two-byte characters and a
                // separator stores 02 and then those five bytes.
                text.insert(text.begin(), static_cast<uint8_t>(count != 0 ? count : text.size()));
            }
            // Measured with the count byte included, so a head or tail string itself can have at
            // most 254 bytes.
            if (text.size() > 255)
                return line.fail("test string longer than 255 bytes");
            node->text = std::move(text);
        } else {
            uint32_t value = 0;
            if (!line.number(0xFFFF, &value, "number"))
                return false;
            node->number = static_cast<uint16_t>(value);
        }
    }

    // A rule may stop here; node->terminal is then left untouched.
    if (line.atEnd())
        return true;
    const std::string arrow = line.word();
    if (arrow != "=>")
        return line.fail("expected => or the end of the rule, found \"" + arrow + "\"");
    if (line.word() != "prio")
        return line.fail("expected prio after =>");
    uint32_t priority = 0;
    if (!line.number(255, &priority, "priority"))
        return false;
    if (priority == 0)
        return line.fail("priority 0 never wins; use 1..255");
    if (line.word() != "do")
        return line.fail("expected do after the priority");
    RuleTerminal terminal;
    terminal.priority = static_cast<uint8_t>(priority);
    // Commas between actions are optional, and "do" with nothing after it gives an empty program.
    while (!line.atEnd()) {
        if (!parseAction(line, &terminal.actions))
            return false;
        line.accept(',');
    }
    // The limit is on encoded bytes, not on the number of actions, so it is checked once the whole
    // program is built.
    if (terminal.actions.size() > 255)
        return line.fail("action program longer than 255 bytes");
    node->terminal = std::move(terminal);
    return true;
}

}  // namespace

std::optional<RulePack> parseRuleSource(std::string_view text, std::string *error)
{
    RulePack pack;
    // The open rules: indentation and the path of child positions from the roots.
    std::vector<std::pair<size_t, size_t>> open;  // {indent, index among its siblings}
    size_t number = 0;
    std::string_view raw;
    while (nextLine(&text, &raw)) {
        // Counted before blank and comment lines are skipped, so error messages match the line
        // numbers of the text.
        ++number;
        if (!raw.empty() && raw.back() == '\r')
            raw.remove_suffix(1);
        raw = withoutComment(raw);
        size_t indent = 0;
        while (indent < raw.size() && raw[indent] == ' ')
            ++indent;
        std::string_view body = raw.substr(indent);
        // Runs after the comment is removed, which also drops the spaces that stood before it.
        while (!body.empty() && (body.back() == ' ' || body.back() == '\t'))
            body.remove_suffix(1);
        if (body.empty())
            continue;
        if (body.front() == '\t')
            return fail(error, lineError(number, "indent with spaces, not tabs"));

        Line line(body, number, error);
        RuleNode node;
        if (!parseRule(line, &node))
            return std::nullopt;

        // Closes rules at the same or a deeper indentation, leaving the new rule's parent on top.
        // With 0, 2, 4 open, a line at 2 closes 4 and 2 and goes under 0. A line at 3 fails,
        // because it lies between 2 and 4.
        while (!open.empty() && open.back().first >= indent) {
            if (open.back().first > indent && (open.size() == 1 || open[open.size() - 2].first < indent))
                return fail(error, lineError(number, "indentation matches no rule above"));
            open.pop_back();
        }
        // Only the first rule can fail here, since a root at indentation 0 stays open under any
        // deeper line.
        if (open.empty() && indent != 0)
            return fail(error, lineError(number, "a root rule starts at column 1"));
        // The parent is found again from the roots by position. Pointers kept in open could
        // dangle, because push_back may move the nodes of a sibling list.
        std::vector<RuleNode> *siblings = &pack.roots;
        for (const auto &level : open)
            siblings = &(*siblings)[level.second].children;
        if (siblings->size() >= 255)
            return fail(error, lineError(number, "more than 255 rules under one parent"));
        siblings->push_back(std::move(node));
        open.emplace_back(indent, siblings->size() - 1);
    }
    if (pack.roots.empty())
        return fail(error, "no rule");
    return pack;
}

std::optional<Bytes> compileRuleSource(std::string_view text, std::string *error)
{
    const std::optional<RulePack> pack = parseRuleSource(text, error);
    if (!pack)
        return std::nullopt;
    // Reached only with a pack that parsed; both steps report through the same error string.
    return writeRulePack(*pack, error);
}

}  // namespace navi::irf
