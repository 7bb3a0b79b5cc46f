// The polyphone rules' text form (polysrc.h).
#include "tools/irf/polysrc.h"

#include <cstdint>
#include <map>
#include <vector>

#include "speech/engine/data/sy_layouts.h"
#include "tools/irf/cntext.h"
#include "tools/irf/srctext.h"

namespace navi::irf {

namespace {

// ruleLine adds up the size of each rule and refuses one above this limit, so 255 bytes still pass
// and 256 do not.
constexpr uint32_t kMaxRuleBytes = 255;
// The limit holds for each key length on its own: keyLine counts one-character and two-character
// keys in separate maps.
constexpr uint32_t kMaxKeys = 255;

// What one char line gave. codes and letters run in parallel: the letter at index i belongs to the
// code at index i, and that index is the candidate number a rule stores.
struct CharLine {
    std::vector<uint16_t> codes;   // syllable codes, candidate order
    std::string letters;           // the vote letter of each candidate
    size_t line = 0;
    // 0 means no key has used it yet, which works because line numbers start at 1.
    size_t usedOn = 0;             // the first key line using it
};

// A named window as the start and length pair that windowOf copies into the condition.
struct Window {
    const char *name;
    uint8_t start;
    int8_t length;
};
// Start 0 is the word being decided, so self is (0,1). A negative length leaves the anchor out, so
// prev is (0,-1) and not a window starting at -1.
constexpr Window kWindows[] = {
    {"prev", 0, -1}, {"prev2", 0, -2}, {"self", 0, 1}, {"next", 1, 1}, {"next2", 1, 2},
};

struct Test {
    const char *name;
    uint8_t kind;   // the "!" form is kind + 1 (pos, word, char only)
};
// conditionAt adds 1 to the kind for a "!" test, so the SY_POLY_TEST_NO_* values must directly
// follow their plain forms.
constexpr Test kTests[] = {
    {"any", SY_POLY_TEST_ANY}, {"empty", SY_POLY_TEST_EMPTY}, {"pos", SY_POLY_TEST_POS},
    {"word", SY_POLY_TEST_WORD}, {"char", SY_POLY_TEST_CHAR},
};

// The tokens of one line, comment removed; a parenthesised window split by
// spaces becomes one token.
std::vector<std::string> tokens(std::string_view line)
{
    // There is no quoting in this format, so the first "#" ends the line wherever it stands, even
    // inside a token.
    const size_t hash = line.find('#');
    if (hash != std::string_view::npos)
        line = line.substr(0, hash);
    std::vector<std::string> out;
    // True while a "(" still waits for its ")". Pieces met meanwhile are glued to the last token:
    // "(0, -2)" is read as "(0," and "-2)" and comes out as "(0,-2)".
    bool open = false;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r'))
            ++i;
        const size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r')
            ++i;
        // Reached with nothing read only when blanks end the line. Leaving here keeps
        // token.front() and token.back() below off an empty view.
        if (i == start)
            continue;
        const std::string_view token = line.substr(start, i - start);
        if (open)
            out.back() += token;
        else
            out.emplace_back(token);
        // The flag changes only after the piece is stored, so the opening piece starts a token of
        // its own. A window without spaces opens and closes in the same pass.
        if (token.front() == '(')
            open = true;
        if (token.back() == ')')
            open = false;
    }
    return out;
}

// The two-byte GBK characters of a token (lead byte high), or nothing when
// the token is not UTF-8, has a character GBK lacks or one of one byte.
std::optional<std::vector<uint16_t>> gbkCharacters(std::string_view utf8)
{
    Bytes bytes;
    // An empty token is refused, so a returned vector has at least one character and callers may
    // use front() or size() - 1 without a check.
    if (utf8.empty() || !toGbk(utf8, &bytes))
        return std::nullopt;
    std::vector<uint16_t> out;
    // Steps over whole characters. A byte below 0x81 in lead position is a one-byte character,
    // such as an ASCII letter, and refuses the whole token, which keeps the pairs from slipping
    // out of step.
    for (size_t i = 0; i < bytes.size(); i += 2) {
        if (bytes[i] < 0x81 || i + 1 >= bytes.size())
            return std::nullopt;
        out.push_back(static_cast<uint16_t>(bytes[i] << 8 | bytes[i + 1]));
    }
    return out;
}

// Bytes the condition takes in its rule.
size_t conditionBytes(const PolyCondition &c)
{
    // Three bytes are fixed for every kind, and operands come on top. "pos prev nv" takes 3 + 1 +
    // 2 = 6; a word test with two words of two characters takes 3 + 2 * (1 + 4) = 13.
    size_t n = 3;
    if (c.kind == SY_POLY_TEST_POS || c.kind == SY_POLY_TEST_NO_POS)
        n += 1 + c.letters.size();
    else if (c.kind == SY_POLY_TEST_WORD || c.kind == SY_POLY_TEST_NO_WORD)
        for (const std::string &w : c.words)
            n += 1 + w.size();
    else if (c.kind == SY_POLY_TEST_CHAR || c.kind == SY_POLY_TEST_NO_CHAR)
        n += 1 + 2 * c.characters.size();
    return n;
}

// Reads the text in one pass. run feeds each line to statement, which picks charLine, keyLine or
// ruleLine. Char lines fill chars_, a key line copies the candidates from there into a new block,
// and rule lines add to the block of the latest key. The first failure ends the parse and no
// partial rules are returned. An object serves one text, since its state is never reset.
class Parser {
public:
    explicit Parser(std::string *error) : error_(error) {}

    std::optional<PolyRules> run(std::string_view text)
    {
        text = withoutByteOrderMark(text);
        std::string_view line;
        while (nextLine(&text, &line)) {
            // Counted before the line is looked at, blank and comment lines included, so messages
            // give the line number of the file, from 1.
            ++line_;
            const std::vector<std::string> t = tokens(line);
            if (!t.empty() && !statement(t))
                return std::nullopt;
        }
        // A key is normally checked when the next key line arrives; the last one has no successor
        // and needs this call.
        if (!closeKey())
            return std::nullopt;
        return rules_;
    }

private:
    // Always returns false, so a caller can report and leave in one statement. A line of 0 stands
    // for the current line; closeKey passes another one because the key it complains about lies
    // further up.
    bool fail(const std::string &reason, size_t line = 0)
    {
        if (error_ != nullptr)
            *error_ = lineError(line != 0 ? line : line_, reason);
        return false;
    }

    bool statement(const std::vector<std::string> &t)
    {
        if (t[0] == "char")
            return charLine(t);
        if (t[0] == "key")
            return keyLine(t);
        // Only the first character decides here; ruleLine checks that the whole token is a valid
        // weight.
        if (t[0][0] >= '0' && t[0][0] <= '9')
            return ruleLine(t);
        return fail("unknown statement \"" + t[0] + "\"");
    }

    bool charLine(const std::vector<std::string> &t)
    {
        if (t.size() < 2)
            return fail("expected a character after \"char\"");
        const auto chars = gbkCharacters(t[1]);
        if (!chars || chars->size() != 1)
            return fail("\"" + t[1] + "\" is not one Chinese character");
        const uint16_t ch = chars->front();
        auto found = chars_.find(ch);
        auto bare = bare_.find(ch);
        // Blocks hold copies of the candidate lists made at the key line, so a char line given
        // later could not reach them. bare_ covers characters that were keyed without a char line,
        // usedOn those that had one; the second case is a repeated char line as well.
        if (bare != bare_.end())
            return fail("the char line of " + t[1] + " comes after its key on line " + std::to_string(bare->second));
        if (found != chars_.end()) {
            if (found->second.usedOn != 0)
                return fail("the char line of " + t[1] + " comes after its key on line " +
                            std::to_string(found->second.usedOn));
            return fail(t[1] + " already has a char line on line " + std::to_string(found->second.line));
        }
        if (t.size() < 3)
            return fail(t[1] + " lists no reading");
        if (t.size() > 2 + SY_POLY_MAX_CANDIDATES)
            return fail(t[1] + " lists more than 6 readings");
        CharLine entry;
        entry.line = line_;
        for (size_t i = 2; i < t.size(); ++i) {
            const size_t colon = t[i].find(':');
            // Exactly one character must follow the first colon: in "zhong4:n" the colon is at 6
            // and the size is 8, so 6 + 2 matches. "zhong4:" and "zhong4:nv" fail.
            if (colon == std::string::npos || colon + 2 != t[i].size())
                return fail("expected <reading>:<letter>, found \"" + t[i] + "\"");
            const std::string reading = t[i].substr(0, colon);
            const uint16_t code = mandarinSyllableCode(reading);
            if (code == 0)
                return fail("\"" + reading + "\" is not a Mandarin syllable");
            // Codes are compared, not spellings, so two spellings of one syllable count as a
            // repeat. Without this the later one could never be chosen, as candidate returns the
            // first match.
            for (uint16_t c : entry.codes)
                if (c == code)
                    return fail(t[1] + " lists " + reading + " twice");
            const char letter = t[i][colon + 1];
            if (posCode(letter) == 0)
                return fail("unknown part-of-speech letter \"" + std::string(1, letter) + "\"");
            entry.codes.push_back(code);
            entry.letters += letter;
        }
        chars_.emplace(ch, std::move(entry));
        return true;
    }

    // Ends the current key's block: it must have rules.
    bool closeKey()
    {
        // block_ is null until the first key line, when there is nothing to close. The error names
        // the key's own line, not the line where the lack was noticed.
        if (block_ != nullptr && block_->rules.empty())
            return fail("key " + blockName_ + " has no rule", blockLine_);
        return true;
    }

    bool keyLine(const std::vector<std::string> &t)
    {
        // Must run before the new block is added, while block_ and blockName_ still describe the
        // previous key.
        if (!closeKey())
            return false;
        if (t.size() != 2)
            return fail("expected one key after \"key\"");
        const auto chars = gbkCharacters(t[1]);
        if (!chars || chars->size() > 2)
            return fail("key \"" + t[1] + "\" is not one or two Chinese characters");
        // Packs the key into one number, 16 bits a character: D6D0 and B9FA give 0xD6D0B9FA. Two
        // characters fill the 32 bits exactly, which the size check above guarantees is the most
        // there can be.
        uint32_t value = 0;
        for (uint16_t ch : *chars)
            value = value << 16 | ch;
        auto &seen = keys_[chars->size() - 1];
        auto found = seen.find(value);
        if (found != seen.end())
            return fail("key " + t[1] + " already given on line " + std::to_string(found->second));
        // Tested after the repeat check and before the insertion, so the 255th key is taken and
        // the 256th refused.
        if (seen.size() == kMaxKeys)
            return fail(chars->size() == 1 ? "more than 255 keys of one character"
                                           : "more than 255 keys of two characters");
        seen.emplace(value, line_);

        PolyBlock block;
        block.key = *chars;
        for (size_t i = 0; i < chars->size(); ++i) {
            auto entry = chars_.find((*chars)[i]);
            // Only the first character needs a char line. Without one the second leaves
            // secondCandidates empty, which ruleLine takes as "its reading cannot be named".
            if (entry == chars_.end()) {
                if (i == 0)
                    return fail("key " + t[1] + ": its first character has no char line above");
                bare_.emplace((*chars)[i], line_);   // a later char line would not reach this block
                continue;
            }
            // Keeps the first key line that used the character, for the message in charLine.
            if (entry->second.usedOn == 0)
                entry->second.usedOn = line_;
            (i == 0 ? block.firstCandidates : block.secondCandidates) = entry->second.codes;
            (i == 0 ? letters_[0] : letters_[1]) = entry->second.letters;
        }
        if (chars->size() == 1 || block.secondCandidates.empty())
            letters_[1].clear();
        rules_.blocks.push_back(std::move(block));
        // Taken anew after every push_back, because growing the list can move the earlier blocks
        // and leave an old pointer dangling. Nothing else may add to rules_.blocks while block_ is
        // in use.
        block_ = &rules_.blocks.back();
        blockName_ = t[1];
        blockLine_ = line_;
        return true;
    }

    // The candidate number of reading among codes, or -1.
    static int candidate(const std::vector<uint16_t> &codes, uint16_t code)
    {
        for (size_t i = 0; i < codes.size(); ++i)
            if (codes[i] == code)
                return static_cast<int>(i);
        return -1;
    }

    // Turns a reading into its position in the key's candidate list, which is what the rule
    // stores. With at most 6 candidates the number fits a byte. *out is written only on success.
    bool readingOf(const std::string &reading, const std::vector<uint16_t> &codes, const std::string &character,
                   uint8_t *out)
    {
        const uint16_t code = mandarinSyllableCode(reading);
        if (code == 0)
            return fail("\"" + reading + "\" is not a Mandarin syllable");
        const int n = candidate(codes, code);
        if (n < 0)
            return fail(reading + " is not among the readings of " + character);
        *out = static_cast<uint8_t>(n);
        return true;
    }

    bool ruleLine(const std::vector<std::string> &t)
    {
        if (block_ == nullptr)
            return fail("a rule before any key");
        PolyRule rule;
        uint32_t weight = 0;
        // The upper bound of 0xFFFF makes the narrowing below lossless; zero is refused
        // separately.
        if (!decimalNumber(t[0], 0xFFFF, &weight) || weight == 0)
            return fail("expected a weight 1..65535, found \"" + t[0] + "\"");
        rule.weight = static_cast<uint16_t>(weight);
        if (t.size() < 2)
            return fail("expected a reading after the weight");

        // Readings.
        const std::string &readings = t[1];
        // Without a slash this is npos, and substr(0, npos) below then takes the whole token as
        // the first reading.
        const size_t slash = readings.find('/');
        // Splits the key's UTF-8 name evenly: two characters of three bytes each give 6 / 2 = 3.
        // The pieces serve only to name the characters in error messages.
        const std::string firstChar = blockName_.substr(0, blockName_.size() / block_->key.size());
        if (!readingOf(readings.substr(0, slash), block_->firstCandidates, firstChar, &rule.first))
            return false;
        if (block_->key.size() == 1) {
            if (slash != std::string::npos)
                return fail("a one-character key takes one reading");
        } else {
            const std::string secondChar = blockName_.substr(firstChar.size());
            const std::string second = slash == std::string::npos ? std::string() : readings.substr(slash + 1);
            // Without candidates the slash may be left out or followed by "-", but no reading can
            // be given. With candidates the slash is required, and "-" skips the lookup, so
            // rule.second is not assigned here.
            if (block_->secondCandidates.empty()) {
                if (slash != std::string::npos && second != "-")
                    return fail(secondChar + " has no char line: its reading cannot be named");
            } else if (slash == std::string::npos) {
                return fail("name the reading of " + secondChar + " after \"/\" (\"-\": its first)");
            } else if (second != "-" && !readingOf(second, block_->secondCandidates, secondChar, &rule.second)) {
                return false;
            }
        }

        // Vote class.
        size_t i = 2;
        // letters_[0] runs parallel to firstCandidates. After "char" with "zhong1:n zhong4:v", a
        // rule for zhong4 has first = 1 and votes "v" unless a vote clause overrides it.
        char vote = letters_[0][rule.first];
        if (i < t.size() && t[i] == "vote") {
            if (i + 1 >= t.size() || t[i + 1].size() != 1 || posCode(t[i + 1][0]) == 0)
                return fail("expected a part-of-speech letter after \"vote\"");
            vote = t[i + 1][0];
            i += 2;
        }
        // The rule stores an index into voteClasses, which grows in order of first use across all
        // keys. The limit matters only for a letter not yet listed, so later rules can still use
        // the 16 known ones.
        size_t voteIndex = rules_.voteClasses.find(vote);
        if (voteIndex == std::string::npos) {
            if (rules_.voteClasses.size() == SY_POLY_MAX_VOTES)
                return fail("a 17th vote class \"" + std::string(1, vote) + "\" (at most 16)");
            voteIndex = rules_.voteClasses.size();
            rules_.voteClasses += vote;
        }
        rule.vote = static_cast<uint8_t>(voteIndex);

        // Conditions.
        if (i >= t.size())
            return fail("a rule without a condition (\"if ...\")");
        if (t[i] != "if")
            return fail("expected \"vote\" or \"if\", found \"" + t[i] + "\"");
        ++i;
        // The part of the rule's size that does not depend on its conditions; the loop adds each
        // condition's bytes to it.
        size_t bytes = 1 + SY_POLY_TAIL_BYTES;
        // conditionAt leaves i on "and" or at the end of the line. After stepping over an "and"
        // the loop calls it again, so a trailing "and" fails there with "expected a condition".
        for (;;) {
            PolyCondition condition;
            if (!conditionAt(t, &i, &condition))
                return false;
            bytes += conditionBytes(condition);
            rule.conditions.push_back(std::move(condition));
            if (i >= t.size())
                break;
            ++i;  // "and"
        }
        if (bytes > kMaxRuleBytes)
            return fail("a rule of " + std::to_string(bytes) + " bytes (at most 255)");
        block_->rules.push_back(std::move(rule));
        return true;
    }

    bool windowOf(const std::string &token, PolyCondition *c)
    {
        // Names are tried first; anything else must have the parenthesised form, which tokens has
        // already joined into one token.
        for (const Window &w : kWindows)
            if (token == w.name) {
                c->start = w.start;
                c->length = w.length;
                return true;
            }
        const std::string shape = "expected a window (prev prev2 self next next2 (<start>,<length>) "
                                  "(+<k>,<length>)), found \"" + token + "\"";
        // The shortest valid form, "(0,1)", has five characters. The parentheses at both ends also
        // keep the substr arithmetic below from going negative.
        if (token.size() < 5 || token.front() != '(' || token.back() != ')')
            return fail(shape);
        const size_t comma = token.find(',');
        if (comma == std::string::npos)
            return fail(shape);
        // For "(+3,-2)" the comma is at 3, so the start is "+3" and the length is the 7 - 3 - 2 =
        // 2 characters "-2".
        std::string start = token.substr(1, comma - 1);
        std::string length = token.substr(comma + 1, token.size() - comma - 2);
        const bool chained = !start.empty() && start[0] == '+';
        if (chained)
            start.erase(0, 1);
        uint32_t s = 0, l = 0;
        // One byte holds both kinds of start: values below SY_POLY_CHAIN_START (50) count from the
        // word being decided, values from there up are chained. "+3" is stored as 53, and 255 - 50
        // = 205 is the largest step that fits.
        const uint32_t maxStart = chained ? 255 - SY_POLY_CHAIN_START : SY_POLY_CHAIN_START - 1;
        if (!decimalNumber(start, maxStart, &s))
            return fail("window start \"" + token.substr(1, comma - 1) + "\" not in " +
                        (chained ? "+0..+205" : "0..49"));
        const bool negative = !length.empty() && length[0] == '-';
        if (negative)
            length.erase(0, 1);
        // The bounds differ by one because the length goes into a signed byte, -128..127.
        if (!decimalNumber(length, negative ? 128 : 127, &l))
            return fail("window length \"" + token.substr(comma + 1, token.size() - comma - 2) +
                        "\" not in -128..127");
        c->start = static_cast<uint8_t>(chained ? SY_POLY_CHAIN_START + s : s);
        // l is unsigned, so it is made signed before the minus; negating it directly would wrap
        // around.
        c->length = static_cast<int8_t>(negative ? -static_cast<int32_t>(l) : static_cast<int32_t>(l));
        return true;
    }

    bool conditionAt(const std::vector<std::string> &t, size_t *at, PolyCondition *c)
    {
        // i runs ahead while *at stays on the test's token, which the messages quote. *at moves
        // only on success, to the "and" or the end of the line.
        size_t i = *at;
        if (i >= t.size() || t[i] == "and")
            return fail("expected a condition");
        std::string name = t[i];
        const bool negated = name[0] == '!';
        if (negated)
            name.erase(0, 1);
        const Test *test = nullptr;
        for (const Test &k : kTests)
            if (name == k.name)
                test = &k;
        if (test == nullptr)
            return fail("unknown test \"" + t[i] + "\"");
        // any and empty look only at whether the window holds words, so they take neither operands
        // nor "!".
        const bool operand = test->kind != SY_POLY_TEST_ANY && test->kind != SY_POLY_TEST_EMPTY;
        if (negated && !operand)
            return fail("\"" + name + "\" has no \"!\" form (any and empty are each other's)");
        c->kind = static_cast<uint8_t>(test->kind + (negated ? 1 : 0));
        if (++i >= t.size() || t[i] == "and")
            return fail("\"" + t[*at] + "\" needs a window");
        if (!windowOf(t[i], c))
            return false;
        ++i;
        size_t operands = 0;
        // "and" always ends the operand list, so it can never be an operand itself.
        for (; i < t.size() && t[i] != "and"; ++i, ++operands) {
            const std::string &token = t[i];
            if (!operand)
                return fail("\"" + name + "\" takes no operand, found \"" + token + "\"");
            if (test->kind == SY_POLY_TEST_POS) {
                for (char letter : token) {
                    if (posCode(letter) == 0)
                        return fail("unknown part-of-speech letter \"" + std::string(1, letter) + "\"");
                    // Repeated letters are dropped, across tokens too: "nv n" is stored as "nv"
                    // and costs two operand bytes.
                    if (c->letters.find(letter) == std::string::npos)
                        c->letters += letter;
                }
            } else if (test->kind == SY_POLY_TEST_WORD) {
                const auto chars = gbkCharacters(token);
                if (!chars)
                    return fail("word \"" + token + "\" is not Chinese characters");
                // The word is kept as GBK bytes, lead byte first. Each token is one word, whereas
                // a token of a char test is split into its single characters.
                std::string word;
                for (uint16_t ch : *chars) {
                    word += static_cast<char>(ch >> 8);
                    word += static_cast<char>(ch & 0xFF);
                }
                c->words.push_back(word);
            } else {
                const auto chars = gbkCharacters(token);
                if (!chars)
                    return fail("\"" + token + "\" is not Chinese characters");
                for (uint16_t ch : *chars)
                    c->characters.push_back(ch);
            }
        }
        if (operand && operands == 0)
            return fail("\"" + t[*at] + "\" needs an operand");
        *at = i;
        return true;
    }

    // Belongs to the caller and may be null; fail then just returns false.
    std::string *error_;
    size_t line_ = 0;
    PolyRules rules_;
    std::map<uint16_t, CharLine> chars_;
    std::map<uint16_t, size_t> bare_;      // second characters keyed without a char line -> first key line
    // Index 0 holds one-character keys, index 1 two-character keys, so a short key's number is
    // never compared with a long one's.
    std::map<uint32_t, size_t> keys_[2];   // key -> line, per length
    // Points into rules_.blocks, so it is valid only until the next block is added.
    PolyBlock *block_ = nullptr;           // the current key's block
    std::string blockName_;
    size_t blockLine_ = 0;
    std::string letters_[2];               // vote letters of the current key's candidates
};

}  // namespace

std::optional<PolyRules> parsePolyphoneSource(std::string_view text, std::string *error)
{
    // A new parser for each call, so no char lines or keys carry over from one text to the next.
    Parser parser(error);
    return parser.run(text);
}

std::optional<Bytes> compilePolyphoneSource(std::string_view text, std::string *error)
{
    // Both stages report through the same error string. The writer runs only when the whole text
    // has parsed.
    const std::optional<PolyRules> rules = parsePolyphoneSource(text, error);
    if (!rules)
        return std::nullopt;
    return writePolyphones(*rules, error);
}

}  // namespace navi::irf
