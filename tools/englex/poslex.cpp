// Readers of the word/tag list and the binary tag n-gram (formats in
// poslex.h).
#include "tools/englex/poslex.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

namespace navi::englex {

namespace {

// The range a real count lies in (zeros aside).
constexpr double kSmallestCount = 1e-9;
// Together with the lower bound this lets expand() tell the byte orders apart. The count 1.0 has
// the big-endian bytes 3F F0 and six zeros; read little-endian they make a subnormal near 3e-319,
// far below 1e-9.
constexpr double kLargestCount = 1e15;

// Leaves i on the first other character or at s.size(). '\r' counts as a blank, so lines ending in
// "\r\n" still parse to their end.
void skipSpaces(std::string_view s, size_t &i)
{
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\r'))
        ++i;
}

// The blanks before c are consumed even when the match fails; c itself is consumed only on a
// match.
bool expect(std::string_view s, size_t &i, char c)
{
    skipSpaces(s, i);
    if (i >= s.size() || s[i] != c)
        return false;
    ++i;
    return true;
}

// A bare token up to a space or a parenthesis.
std::string_view token(std::string_view s, size_t &i)
{
    // The result is a view into s and is empty when a parenthesis or the end comes next, so
    // callers have to test for that.
    skipSpaces(s, i);
    const size_t start = i;
    while (i < s.size() && s[i] != ' ' && s[i] != '\t' && s[i] != '(' && s[i] != ')' && s[i] != '\r')
        ++i;
    return s.substr(start, i - start);
}

bool parseNumber(std::string_view text, double &out)
{
    // strtod needs a terminated string, which a view does not promise, hence the copy. The limit
    // of 32 leaves room for the terminator in buf.
    if (text.empty() || text.size() > 32)
        return false;
    char buf[40];
    std::memcpy(buf, text.data(), text.size());
    buf[text.size()] = '\0';
    char *end = nullptr;
    out = std::strtod(buf, &end);
    // Requiring end at the last character rejects text such as "1.5x". strtod also accepts "inf"
    // and "nan" and overflows to infinity, which isfinite turns away.
    return end == buf + text.size() && std::isfinite(out);
}

std::optional<std::string> slurp(const std::string &path, std::string *error)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (error)
            *error = "cannot open " + path;
        return std::nullopt;
    }
    std::ostringstream s;
    s << in.rdbuf();
    // An empty file sets the fail bit of s, not the bad bit of in, so it comes back as an empty
    // string rather than an error.
    if (in.bad()) {
        if (error)
            *error = "cannot read " + path;
        return std::nullopt;
    }
    return s.str();
}

// Shifting bytes together makes the result independent of the host's byte order and of the
// alignment of p, which follows a text head of arbitrary length.
uint64_t load64(const uint8_t *p, bool bigEndian)
{
    uint64_t v = 0;
    for (int k = 0; k < 8; ++k)
        v = bigEndian ? (v << 8) | p[k] : v | (static_cast<uint64_t>(p[k]) << (8 * k));
    return v;
}

double asDouble(uint64_t bits)
{
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

// Expands the cells from the values in one byte order; false when a value
// is neither a count nor a run, or the cells do not come to exactly total.
bool expand(const uint8_t *data, size_t values, bool bigEndian, size_t total, std::vector<double> &cells)
{
    // parseTagNgram passes the same vector for both byte orders, so cells left by a failed first
    // try have to go.
    cells.clear();
    cells.reserve(total);
    for (size_t v = 0; v < values; ++v) {
        const double d = asDouble(load64(data + 8 * v, bigEndian));
        if (!std::isfinite(d))
            return false;
        if (d >= 0) {
            // A count read in the wrong byte order comes out as a tiny
            // subnormal or a huge number; no smoothed count is either.
            if (d != 0 && (d < kSmallestCount || d > kLargestCount))
                return false;
            // Checked before the push, so cells.size() stays at or below total and the subtraction
            // in the run check cannot wrap.
            if (cells.size() >= total)
                return false;
            cells.push_back(d);
            continue;
        }
        // A run: -n stands for n - 1 zeros.
        if (d != std::floor(d) || d > -1.0 || -d - 1.0 > static_cast<double>(total - cells.size()))
            return false;
        // A value of -5 adds four zeros and -1 adds none. The check above has already limited the
        // run to the cells still free, which keeps this cast in range.
        cells.insert(cells.end(), static_cast<size_t>(-d - 1.0), 0.0);
    }
    return cells.size() == total;
}

// Splits at spaces only; several in a row produce no empty words, and a blank line gives an empty
// list.
std::vector<std::string> splitWords(std::string_view line)
{
    std::vector<std::string> out;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && line[i] == ' ')
            ++i;
        const size_t start = i;
        while (i < line.size() && line[i] != ' ')
            ++i;
        if (i > start)
            out.emplace_back(line.substr(start, i - start));
    }
    return out;
}

}  // namespace

// Walks one cursor, i, through the line, each step going on where the last stopped. On false, out
// may already hold the word and some of the tags.
bool parsePoslexLine(std::string_view line, PoslexEntry &out)
{
    size_t i = 0;
    if (!expect(line, i, '(') || !expect(line, i, '"'))
        return false;
    // The word runs to the next quote with no escapes, so it may contain spaces or parentheses but
    // not a quote.
    const size_t close = line.find('"', i);
    if (close == std::string_view::npos || close == i)
        return false;
    out.word.assign(line.substr(i, close - i));
    i = close + 1;
    out.tags.clear();
    if (!expect(line, i, '('))
        return false;
    for (;;) {
        skipSpaces(line, i);
        // A closing parenthesis ends the list; coming first, it gives an entry without tags, which
        // is accepted.
        if (i < line.size() && line[i] == ')') {
            ++i;
            break;
        }
        if (!expect(line, i, '('))
            return false;
        PoslexTag tag;
        tag.tag.assign(token(line, i));
        double value = 0;
        // The || chain fixes the order: name, number, then parenthesis. A positive value is
        // refused because the logarithm of a probability is at most 0.
        if (tag.tag.empty() || !parseNumber(token(line, i), value) || value > 0 || !expect(line, i, ')'))
            return false;
        tag.logProb = value;
        out.tags.push_back(std::move(tag));
    }
    // The trailing empty list and the entry's closing parenthesis.
    if (!expect(line, i, '(') || !expect(line, i, ')') || !expect(line, i, ')'))
        return false;
    skipSpaces(line, i);
    return i == line.size();
}

std::vector<PoslexEntry> parsePoslex(std::string_view text, PoslexReadReport *report)
{
    std::vector<PoslexEntry> entries;
    PoslexReadReport r;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        // The last line may lack its newline; start then moves past the end and the loop stops.
        if (end == std::string_view::npos)
            end = text.size();
        const std::string_view line = text.substr(start, end - start);
        start = end + 1;
        size_t i = 0;
        skipSpaces(line, i);
        // Lines that do not open with a parenthesis are passed over without being counted as
        // malformed.
        if (i >= line.size() || line[i] != '(')
            continue;
        ++r.lines;
        PoslexEntry e;
        if (parsePoslexLine(line, e))
            entries.push_back(std::move(e));
        else
            ++r.malformed;
    }
    // Overwrites the caller's report instead of adding to it; lines minus malformed equals the
    // number of entries returned.
    if (report)
        *report = r;
    return entries;
}

std::optional<std::vector<PoslexEntry>> readPoslex(const std::string &path, PoslexReadReport *report,
                                                   std::string *error)
{
    const auto text = slurp(path, error);
    if (!text)
        return std::nullopt;
    return parsePoslex(*text, report);
}

int TagNgram::indexOf(std::string_view tag) const
{
    for (size_t i = 0; i < vocab.size(); ++i) {
        if (vocab[i] == tag)
            return static_cast<int>(i);
    }
    return -1;
}

std::optional<TagNgram> parseTagNgram(const std::vector<uint8_t> &bytes, std::string *error)
{
    auto fail = [&](const std::string &why) -> std::optional<TagNgram> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    const std::string_view text(reinterpret_cast<const char *>(bytes.data()), bytes.size());
    static constexpr std::string_view kMagic = "NgramBin_2 ";
    // substr shortens itself to what is there, so a file smaller than the head compares unequal
    // instead of throwing.
    if (text.substr(0, kMagic.size()) != kMagic)
        return fail("not a binary n-gram (head)");
    const size_t l1 = text.find('\n');
    if (l1 == std::string_view::npos)
        return fail("truncated head");
    const size_t l2 = text.find('\n', l1 + 1);
    // npos is carried over because npos + 1 wraps to 0 and would restart the search at the head.
    const size_t l3 = l2 == std::string_view::npos ? l2 : text.find('\n', l2 + 1);
    if (l3 == std::string_view::npos)
        return fail("truncated vocabulary");
    TagNgram ng;
    double order = 0;
    if (!parseNumber(text.substr(kMagic.size(), l1 - kMagic.size()), order) || order < 1 || order > 8 ||
        order != std::floor(order))
        return fail("bad order");
    ng.order = static_cast<uint32_t>(order);
    ng.vocab = splitWords(text.substr(l1 + 1, l2 - l1 - 1));
    // Both lists must match word for word and in order, since one vocab indexes every axis of the
    // cube.
    if (ng.vocab.empty() || ng.vocab != splitWords(text.substr(l2 + 1, l3 - l2 - 1)))
        return fail("empty or differing vocabularies");
    size_t total = 1;
    for (uint32_t k = 0; k < ng.order; ++k) {
        // Dividing first avoids overflow in the product. With 50 tags the limit is 16777216 / 50 =
        // 335544: order 3 reaches 125000 cells, while order 5 fails once total is 6250000.
        if (total > kMaxNgramCells / ng.vocab.size())
            return fail("too many cells");
        total *= ng.vocab.size();
    }
    const size_t bodyStart = l3 + 1;
    const size_t bodyBytes = bytes.size() - bodyStart;
    if (bodyBytes % 8 != 0)
        return fail("body is not a whole number of values");
    const uint8_t *body = bytes.data() + bodyStart;
    // Big-endian is tried first and wins if both orders would fit.
    if (expand(body, bodyBytes / 8, true, total, ng.counts)) {
        ng.bigEndian = true;
    } else if (expand(body, bodyBytes / 8, false, total, ng.counts)) {
        ng.bigEndian = false;
    } else {
        return fail("cells do not add up to vocabulary^order in either byte order");
    }
    return ng;
}

std::optional<TagNgram> readTagNgram(const std::string &path, std::string *error)
{
    const auto text = slurp(path, error);
    if (!text)
        return std::nullopt;
    return parseTagNgram(std::vector<uint8_t>(text->begin(), text->end()), error);
}

}  // namespace navi::englex
