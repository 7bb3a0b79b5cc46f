// The tag-cost table's text form (possrc.h).
#include "tools/irf/possrc.h"

#include <array>
#include <cstdint>
#include <vector>

#include "speech/engine/data/sy_layouts.h"
#include "tools/irf/cntext.h"
#include "tools/irf/srctext.h"

namespace navi::irf {

namespace {

// Parses the authored text in two stages and hands the result to the section writer. One pass
// takes the statements in any order, filling the class, default and fill records and setting the
// pair lines aside as tags, since a class line may follow a pair that depends on it. After the
// last line the pairs are turned into matrix cells, and cells without a pair take the fill cost.
// The first fault ends the parse with its line number, so no partial table is returned.
constexpr uint32_t kClasses = SY_BIGRAM_MATRIX_SIDE;
constexpr uint16_t kEdgeTag = SY_BIGRAM_BOUNDARY;
constexpr uint32_t kNoTags = 21;  // the edge and the 20 letters

// The tokens of one line, comment removed.
std::vector<std::string_view> tokens(std::string_view line)
{
    // The cut may fall inside a token: "a b 5#x" still gives three tokens.
    const size_t hash = line.find('#');
    if (hash != std::string_view::npos)
        line = line.substr(0, hash);
    std::vector<std::string_view> out;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r'))
            ++i;
        const size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r')
            ++i;
        // Trailing blanks leave i equal to start at the end of the line, so no empty token is
        // stored; a blank or comment-only line gives an empty list.
        if (i > start)
            out.push_back(line.substr(start, i - start));
    }
    return out;
}

// The tag of a one-tag token (a letter or "edge"), or -1.
int tagOf(std::string_view token)
{
    // The edge is tag 0, so failure needs the separate value -1; posCode's 0, by contrast, means
    // an unknown letter.
    if (token == "edge")
        return kEdgeTag;
    if (token.size() != 1)
        return -1;
    const uint8_t code = posCode(token[0]);
    return code == 0 ? -1 : code;
}

}  // namespace

std::optional<PosBigrams> parsePosCostSource(std::string_view text, std::string *error)
{
    size_t lineNumber = 0;
    // Captures lineNumber by reference, so a message names whichever line is current when it is
    // called; the pair loop below relies on this.
    auto fail = [&](const std::string &reason) -> std::optional<PosBigrams> {
        if (error != nullptr)
            *error = lineError(lineNumber, reason);
        return std::nullopt;
    };

    PosBigrams out;
    // Indexed by tag: 0 is the edge, 1..20 are the letter codes.
    std::array<int, kNoTags> classOfTag;     // -1: no class line lists it
    classOfTag.fill(-1);
    // Line numbers start at 1, which leaves 0 free to mean "not given"; cellLine, defaultLine and
    // fillLine follow the same rule.
    std::array<size_t, kClasses> classLine{};  // 0: no line yet
    std::vector<uint8_t> tagOrder;             // tags in the order of the class lines
    std::array<size_t, kClasses * kClasses> cellLine{};
    // A cost of 0 is valid, so cellLine, not the value here, tells whether a cell was given.
    std::array<uint16_t, kClasses * kClasses> cells{};
    size_t defaultLine = 0, fillLine = 0;
    uint32_t defaultIndex = 0, fill = 0;

    struct Pair {
        int earlier, later;
        uint16_t cost;
        size_t line;
    };
    std::vector<Pair> pairs;

    text = withoutByteOrderMark(text);
    std::string_view line;
    while (nextLine(&text, &line)) {
        ++lineNumber;
        const std::vector<std::string_view> t = tokens(line);
        if (t.empty())
            continue;
        const std::string first(t[0]);
        if (first == "class") {
            uint32_t index = 0;
            // The upper bound also keeps index inside classLine.
            if (t.size() < 2 || !decimalNumber(t[1], kClasses - 1, &index))
                return fail("expected a class index 0..13");
            if (classLine[index] != 0)
                return fail("class " + std::to_string(index) + " already given on line " +
                            std::to_string(classLine[index]));
            if (t.size() < 3)
                return fail("class " + std::to_string(index) + " lists no tag");
            classLine[index] = lineNumber;
            for (size_t i = 2; i < t.size(); ++i) {
                // "edge" is matched as a whole token first, so its letters are not taken as four
                // tags.
                std::vector<int> tags;
                if (t[i] == "edge") {
                    tags.push_back(kEdgeTag);
                } else {
                    for (char c : t[i]) {
                        const uint8_t code = posCode(c);
                        if (code == 0)
                            return fail("unknown part-of-speech letter \"" + std::string(1, c) + "\"");
                        tags.push_back(code);
                    }
                }
                for (int tag : tags) {
                    const size_t at = static_cast<size_t>(tag);
                    // Tags are recorded one by one as accepted, so a repeat within the same line
                    // is caught as well as one in another class.
                    if (classOfTag[at] >= 0) {
                        // Letter codes start at 1 but kPosLetters at 0, hence at - 1.
                        const std::string name = tag == kEdgeTag ? "edge" : std::string(1, kPosLetters[at - 1]);
                        return fail("tag \"" + name + "\" already in class " + std::to_string(classOfTag[at]));
                    }
                    classOfTag[at] = static_cast<int>(index);
                    tagOrder.push_back(static_cast<uint8_t>(tag));
                }
            }
        } else if (first == "default") {
            if (defaultLine != 0)
                return fail("default already given on line " + std::to_string(defaultLine));
            if (t.size() != 2 || !decimalNumber(t[1], kClasses - 1, &defaultIndex))
                return fail("expected \"default\" and a class index 0..13");
            defaultLine = lineNumber;
        } else if (first == "fill") {
            if (fillLine != 0)
                return fail("fill already given on line " + std::to_string(fillLine));
            if (t.size() != 2 || !decimalNumber(t[1], 0xFFFF, &fill))
                return fail("expected \"fill\" and a cost 0..65535");
            fillLine = lineNumber;
        } else {
            // Every line that is no other statement is read as a pair, so a misspelt keyword is
            // reported here.
            const int earlier = tagOf(t[0]);
            if (earlier < 0)
                return fail("unknown statement or tag \"" + first + "\"");
            if (t.size() != 3)
                return fail("expected <earlier> <later> <cost>");
            const int later = tagOf(t[1]);
            if (later < 0)
                return fail("unknown tag \"" + std::string(t[1]) + "\"");
            uint32_t cost = 0;
            if (!decimalNumber(t[2], 0xFFFF, &cost))
                return fail("expected a cost 0..65535, found \"" + std::string(t[2]) + "\"");
            pairs.push_back({earlier, later, static_cast<uint16_t>(cost), lineNumber});
        }
    }
    lineNumber = lineNumber == 0 ? 1 : lineNumber;
    if (defaultLine == 0)
        return fail("no \"default\" line");
    if (fillLine == 0)
        return fail("no \"fill\" line");

    // Pair lines name tags; their classes are known only now.
    auto indexOf = [&](int tag) {
        const int c = classOfTag[static_cast<size_t>(tag)];
        return c >= 0 ? static_cast<uint32_t>(c) : defaultIndex;
    };
    for (const Pair &pair : pairs) {
        // Moves the reported line back to the pair's own, as reading has already reached the end.
        lineNumber = pair.line;
        // Row by earlier class, column by later: classes 2 and 5 give cell 2 * 14 + 5 = 33.
        const uint32_t cell = indexOf(pair.earlier) * kClasses + indexOf(pair.later);
        // Different tags can meet in one cell; the second line is refused even when its cost is
        // equal.
        if (cellLine[cell] != 0)
            return fail("cell of classes " + std::to_string(indexOf(pair.earlier)) + " and " +
                        std::to_string(indexOf(pair.later)) + " already given on line " +
                        std::to_string(cellLine[cell]));
        cellLine[cell] = pair.line;
        cells[cell] = pair.cost;
    }

    out.defaultIndex = static_cast<uint8_t>(defaultIndex);
    // Unlisted tags get no entry of their own; defaultIndex stands for them.
    for (uint8_t tag : tagOrder)
        out.pairs.push_back({tag, static_cast<uint8_t>(classOfTag[tag])});
    for (uint32_t cell = 0; cell < kClasses * kClasses; ++cell)
        out.matrix[cell] = cellLine[cell] != 0 ? cells[cell] : static_cast<uint16_t>(fill);
    return out;
}

std::optional<Bytes> compilePosCostSource(std::string_view text, std::string *error)
{
    const std::optional<PosBigrams> bigrams = parsePosCostSource(text, error);
    if (!bigrams)
        return std::nullopt;
    return writePosBigrams(*bigrams, error);
}

}  // namespace navi::irf
