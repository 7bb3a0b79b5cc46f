// Text form of the Chinese rhythm-unit merge rules (mergesrc.h).
#include "tools/irf/mergesrc.h"

#include <cctype>
#include <charconv>
#include <cstdint>
#include <vector>

#include "speech/engine/data/sy_layouts.h"
#include "tools/irf/cntext.h"
#include "tools/irf/srctext.h"

namespace navi::irf {

namespace {

// Compiles the text form of the merge rules into their binary section, one rule a line. Each line
// loses its comment and is split by Line into words and quoted strings; parseRule then picks a
// rule list from the first word, reads the NAME=VALUE fields up to "if", and turns the conditions
// after it into packed bytes. Rules keep their source order within each list. The first error ends
// the parse, and Line adds the line number to its message.
constexpr uint32_t kMaxScore = 32767;  // scores are compared as signed values
constexpr uint32_t kMaxShape = 15;
constexpr uint32_t kMaxLeft = 6;
constexpr uint32_t kMaxRhythm = 127;

struct Name {
    const char *text;
    uint8_t value;
};

// Attributes are split into two tables because the table an attribute is found in decides which
// operators it takes and whether its operand is a number or a quoted string.
constexpr Name kIntAttributes[] = {
    {"place", SY_MERGE_ATTR_PLACE},  {"flags", SY_MERGE_ATTR_FLAGS},
    {"lexpair", SY_MERGE_ATTR_LEX_PAIR}, {"len", SY_MERGE_ATTR_LENGTH},
    {"toneless-len", SY_MERGE_ATTR_TONELESS_LEN},
};
constexpr Name kStringAttributes[] = {
    {"chars", SY_MERGE_ATTR_CHARS}, {"first", SY_MERGE_ATTR_FIRST_CHAR}, {"last", SY_MERGE_ATTR_LAST_CHAR},
    {"pos", SY_MERGE_ATTR_POS},     {"lexpos", SY_MERGE_ATTR_LEX_POS},
};
// "==" stands in both operator tables with a separate entry for each, so an operator has to be
// looked up in the table that fits its attribute.
constexpr Name kIntOperators[] = {{"<", 0}, {"all", 1}, {">", 2}, {"none", 3}, {"==", 4}};
constexpr Name kStringOperators[] = {
    {"in", SY_COND_STR_B_HAS_A},     {"has", SY_COND_STR_A_HAS_B}, {"not-in", SY_COND_STR_B_LACKS_A},
    {"lacks", SY_COND_STR_A_LACKS_B}, {"==", SY_COND_STR_EQUAL},    {"!=", SY_COND_STR_DIFFER},
    {"has-any", SY_COND_STR_A_HAS_PIECE},
};

// Matches the whole name, case included. On a miss *out is left alone, so parseCondition can try
// one table after the other with the same target.
template <size_t N>
bool lookUp(const Name (&names)[N], std::string_view text, uint8_t *out)
{
    for (const Name &name : names) {
        if (text == name.text) {
            *out = name.value;
            return true;
        }
    }
    return false;
}

// Joins the names with spaces for error messages, so the integer operators read "< all > none =="
// and a new table entry shows up there by itself.
template <size_t N>
std::string listOf(const Name (&names)[N])
{
    std::string out;
    for (const Name &name : names)
        out += (out.empty() ? "" : " ") + std::string(name.text);
    return out;
}

// Reads decimal, or hex after 0x, and refuses values above limit: "0x1F" gives 31. *out is written
// on success only.
bool parseUnsigned(std::string_view text, uint32_t limit, uint32_t *out)
{
    int base = 10;
    // The prefix is removed because from_chars does not accept it. A bare "0x" is too short to
    // count as hex, is read as decimal and fails at the x.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    }
    if (text.empty())
        return false;
    uint32_t v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v, base);
    // A number too large for 32 bits sets ec, and trailing characters such as the a in "12a" leave
    // end short of the text. Signs are refused too, as from_chars takes none for an unsigned type.
    if (ec != std::errc() || end != text.data() + text.size() || v > limit)
        return false;
    *out = v;
    return true;
}

// A token of a rule line: a word, or a quoted string (its text unescaped).
struct Token {
    std::string text;
    // Keeps a quoted "if" or "and" from being taken for the keyword of the same spelling.
    bool quoted = false;
};

// One source line together with its number and the place for its error message. It holds a view of
// the text, so the source must stay alive while the line is in use.
class Line {
public:
    Line(std::string_view text, size_t number, std::string *error) : text_(text), number_(number), error_(error) {}

    bool fail(const std::string &message)
    {
        // The first message is kept and later ones are ignored. The false returned lets callers
        // report and leave in one statement.
        if (error_ != nullptr && !failed_)
            *error_ = lineError(number_, message);
        failed_ = true;
        return false;
    }

    // Splits the line; false on an unclosed string or a bad escape.
    bool split(std::vector<Token> *out)
    {
        size_t i = 0;
        while (i < text_.size()) {
            const char c = text_[i];
            if (std::isspace(static_cast<unsigned char>(c))) {
                ++i;
                continue;
            }
            Token token;
            // A word ends at white space or at a quote, so in"ab" gives the word in and then the
            // string ab. For the same reason a field value cannot be quoted: score="5" splits into
            // score= with nothing after it, which is refused.
            if (c != '"') {
                while (i < text_.size() && !std::isspace(static_cast<unsigned char>(text_[i])) && text_[i] != '"')
                    token.text += text_[i++];
                out->push_back(std::move(token));
                continue;
            }
            token.quoted = true;
            ++i;
            bool closed = false;
            while (i < text_.size()) {
                const char d = text_[i++];
                if (d == '"') {
                    closed = true;
                    break;
                }
                if (d != '\\') {
                    token.text += d;
                    continue;
                }
                // The bounds test comes first, so a backslash as the last character of the line is
                // an error rather than a read past the end.
                if (i >= text_.size() || (text_[i] != '"' && text_[i] != '\\'))
                    return fail("unknown escape in a string (\\\" and \\\\ only)");
                token.text += text_[i++];
            }
            if (!closed)
                return fail("string without its closing quote");
            out->push_back(std::move(token));
        }
        return true;
    }

private:
    std::string_view text_;
    size_t number_;
    std::string *error_;
    bool failed_ = false;
};

// The operand bytes of a string attribute.
bool stringOperand(Line &line, const Token &token, uint8_t attribute, std::vector<uint8_t> *out)
{
    if (!token.quoted)
        return line.fail("a string attribute takes a quoted operand, found " + token.text);
    // An empty string is refused here, so every string condition has at least one byte to compare.
    if (token.text.empty())
        return line.fail("an empty operand");
    // Part-of-speech operands are stored as codes, one per letter, with the piece mark passed
    // through unchanged; other string operands are stored as GBK text.
    if (attribute == SY_MERGE_ATTR_POS || attribute == SY_MERGE_ATTR_LEX_POS) {
        for (char c : token.text) {
            const uint8_t code = c == SY_COND_STR_PIECE_MARK ? static_cast<uint8_t>(c) : posCode(c);
            if (code == 0)
                return line.fail(std::string("\"") + c + "\" is no part-of-speech letter");
            out->push_back(code);
        }
    } else if (!toGbk(token.text, out)) {
        return line.fail("text \"" + token.text + "\" is not UTF-8 or has a character GBK lacks");
    }
    // The limit counts bytes after conversion, not characters: two Chinese characters take four
    // bytes in GBK.
    if (out->size() > SY_MERGE_COND_TEXT_MAX)
        return line.fail("operand of " + std::to_string(out->size()) + " bytes (at most 255)");
    return true;
}

// One condition from tokens[at..at + 2].
bool parseCondition(Line &line, const std::vector<Token> &tokens, size_t at, MergeCondition *out)
{
    // Guards the three token reads below, and also catches an "if" or "and" with nothing after it.
    if (at + 3 > tokens.size())
        return line.fail("a condition is K.ATTRIBUTE OPERATOR OPERAND");
    const std::string &subject = tokens[at].text;
    const size_t dot = subject.find('.');
    uint32_t unit = 0;
    // "2.chars" gives unit 2 and the attribute "chars". Units count from 1, so 0 is refused
    // although parseUnsigned accepts it; the missing dot is tested first because the substr relies
    // on it.
    if (tokens[at].quoted || dot == std::string::npos ||
        !parseUnsigned(std::string_view(subject).substr(0, dot), SY_MERGE_COND_UNITS, &unit) || unit == 0)
        return line.fail("\"" + subject + "\" is not K.ATTRIBUTE with K 1..7");
    const std::string attribute = subject.substr(dot + 1);
    out->unit = static_cast<uint8_t>(unit);
    const Token &op = tokens[at + 1];
    const Token &operand = tokens[at + 2];
    // An integer attribute fills value and a string attribute fills text. The operand's quoting
    // must match, so 1.len == "2" is refused.
    if (lookUp(kIntAttributes, attribute, &out->attribute)) {
        if (op.quoted || !lookUp(kIntOperators, op.text, &out->op))
            return line.fail("\"" + op.text + "\" is not an operator of " + attribute + " (" +
                             listOf(kIntOperators) + ")");
        uint32_t value = 0;
        if (operand.quoted || !parseUnsigned(operand.text, 0xFFFF, &value))
            return line.fail("operand \"" + operand.text + "\" of " + attribute + " is not 0..65535");
        out->value = static_cast<uint16_t>(value);
        return true;
    }
    if (lookUp(kStringAttributes, attribute, &out->attribute)) {
        if (op.quoted || !lookUp(kStringOperators, op.text, &out->op))
            return line.fail("\"" + op.text + "\" is not an operator of " + attribute + " (" +
                             listOf(kStringOperators) + ")");
        return stringOperand(line, operand, out->attribute, &out->text);
    }
    return line.fail("unknown attribute \"" + attribute + "\" (" + listOf(kIntAttributes) + " " +
                     listOf(kStringAttributes) + ")");
}

// Needs at least one token; parseMergeSource skips empty lines before calling. The rule joins its
// list as the very last step, so a line that fails adds nothing.
bool parseRule(Line &line, const std::vector<Token> &tokens, MergeRules *rules)
{
    std::vector<MergeRule> *list = nullptr;
    const std::string &head = tokens[0].text;
    if (!tokens[0].quoted) {
        if (head == "pair")
            list = &rules->pair;
        else if (head == "triple")
            list = &rules->triple;
        else if (head == "four")
            list = &rules->fourSingles;
        else if (head == "pattern")
            list = &rules->pattern;
    }
    if (list == nullptr)
        return line.fail("a rule starts with pair, triple, four or pattern, found \"" + head + "\"");
    const bool pattern = list == &rules->pattern;

    MergeRule rule;
    // Values for when kind= and left= are not given. Pattern rules keep 0 in both, since the field
    // loop refuses these names for them.
    rule.kind = pattern ? 0 : 1;
    rule.left = pattern ? 0 : 1;
    bool score = false, rhythm = false, pos = false, shape = false, kind = false, left = false;
    size_t at = 1;
    // Stops at the first unquoted "if" or at the end of the line; fields may come in any order
    // before that.
    for (; at < tokens.size() && !(tokens[at].text == "if" && !tokens[at].quoted); ++at) {
        const Token &t = tokens[at];
        const size_t eq = t.text.find('=');
        if (t.quoted || eq == std::string::npos)
            return line.fail("expected NAME=VALUE or if, found \"" + t.text + "\"");
        const std::string name = t.text.substr(0, eq);
        const std::string value = t.text.substr(eq + 1);
        uint32_t v = 0;
        // Shared by the numeric fields: refuses a repeated field, then a value outside low..high,
        // and leaves the result in v. The ranges passed in are what make the narrowing casts after
        // each call exact.
        auto number = [&](bool *seen, uint32_t low, uint32_t high) {
            if (*seen)
                return line.fail(name + " given twice");
            *seen = true;
            if (!parseUnsigned(value, high, &v) || v < low)
                return line.fail(name + " \"" + value + "\" is not " + std::to_string(low) + ".." +
                                 std::to_string(high));
            return true;
        };
        if (name == "score") {
            if (!number(&score, 0, kMaxScore))
                return false;
            rule.score = static_cast<uint16_t>(v);
        } else if (name == "shape") {
            if (!number(&shape, 0, kMaxShape))
                return false;
            rule.shape = static_cast<uint8_t>(v);
        } else if (name == "rhythm") {
            if (!number(&rhythm, 0, kMaxRhythm))
                return false;
            rule.rhythm = static_cast<uint8_t>(v);
        } else if (name == "kind" || name == "left") {
            if (pattern)
                return line.fail("a pattern rule has no " + name);
            if (name == "kind") {
                if (!number(&kind, 0, SY_MERGE_KIND_MASK))
                    return false;
                rule.kind = static_cast<uint8_t>(v);
            } else {
                if (!number(&left, 1, kMaxLeft))
                    return false;
                rule.left = static_cast<uint8_t>(v);
            }
        } else if (name == "pos") {
            if (pos)
                return line.fail("pos given twice");
            pos = true;
            // The two words are tested before the single letter, so they cannot be mistaken for
            // one. Anything else must be one character that posCode knows.
            if (value == "right")
                rule.pos = -1;
            else if (value == "keep")
                rule.pos = static_cast<int8_t>(SY_MERGE_POS_KEEP);
            else if (value.size() == 1 && posCode(value[0]) != 0)
                rule.pos = static_cast<int8_t>(posCode(value[0]));
            else
                return line.fail("pos \"" + value + "\" is not a part-of-speech letter, right or keep");
        } else {
            return line.fail("unknown field \"" + name + "\"");
        }
    }
    // These three must be written out; shape, kind and left may be left out.
    if (!score)
        return line.fail("a rule needs score=");
    if (!rhythm)
        return line.fail("a rule needs rhythm=");
    if (!pos)
        return line.fail("a rule needs pos=");

    // Without "if" the list stays empty and still goes through the encoder, so a rule with no
    // conditions takes the same path.
    std::vector<MergeCondition> conditions;
    if (at < tokens.size()) {
        ++at;  // "if"
        for (;;) {
            MergeCondition condition;
            if (!parseCondition(line, tokens, at, &condition))
                return false;
            conditions.push_back(std::move(condition));
            at += 3;
            // parseCondition has made sure that three tokens were there, so at can reach the end
            // but not pass it. With "if" at index 4 and two conditions, the tokens are 5 to 7,
            // "and" at 8, and 9 to 11, which leaves at = 12, the token count.
            if (at == tokens.size())
                break;
            if (tokens[at].quoted || tokens[at].text != "and")
                return line.fail("expected and between conditions, found \"" + tokens[at].text + "\"");
            ++at;
        }
    }
    std::string message;
    std::optional<std::vector<uint8_t>> packed = encodeMergeConditions(conditions, &message);
    if (!packed)
        return line.fail(message);
    // The fixed head counts toward the 255 bytes and differs between pattern and other rules, so
    // the room left for conditions depends on the kind of rule.
    const size_t length = (pattern ? SY_MERGE_PATTERN_HEAD : SY_MERGE_PAIR_HEAD) + packed->size();
    if (length > 255)
        return line.fail("the rule takes " + std::to_string(length) + " bytes (at most 255)");
    rule.conditions = std::move(*packed);
    list->push_back(std::move(rule));
    return true;
}

}  // namespace

std::optional<MergeRules> parseMergeSource(std::string_view text, std::string *error)
{
    MergeRules rules;
    size_t number = 0;
    std::string_view raw;
    while (nextLine(&text, &raw)) {
        // Blank and comment lines are counted as well, so the number in a message matches the line
        // in an editor.
        ++number;
        Line line(withoutComment(raw), number, error);
        std::vector<Token> tokens;
        if (!line.split(&tokens))
            return std::nullopt;
        if (tokens.empty())
            continue;
        if (!parseRule(line, tokens, &rules))
            return std::nullopt;
    }
    // A source with no rules is not an error here and gives four empty lists.
    return rules;
}

// The command table in main.cpp stores this function by pointer, so its signature has to stay the
// same as that of the other source compilers. A failure in parsing or in writing gives an empty
// result, with error passed on to either step.
std::optional<Bytes> compileMergeSource(std::string_view text, std::string *error)
{
    const std::optional<MergeRules> rules = parseMergeSource(text, error);
    if (!rules)
        return std::nullopt;
    return writeMergeRules(*rules, error);
}

}  // namespace navi::irf
