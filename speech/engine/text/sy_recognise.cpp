// Web addresses, e-mail addresses, abbreviations and acronyms in a token
// window, and the mark table of clause and sentence marks. Called by the
// preprocessor's region classification (sy_region.cpp) and by the English
// reading rules; they only read the window through a syTokenView.
//
// Marks arrive as the GBK codes the single-byte rule gives the ASCII marks
// (full stop A3 AE and so on); a blank is the ideographic space A1 A1 or the
// newline code DC 87. Letter comparisons ignore case.
#include "speech/engine/text/sy_recognise.h"

#include <cstddef>

namespace {

// Two-byte GBK codes of the marks the recognisers look for.
struct Code {
    uint8_t b1, b2;
};
constexpr Code kFullStop = {0xA3, 0xAE};  // "．"
constexpr Code kComma = {0xA3, 0xAC};     // "，"
constexpr Code kColon = {0xA3, 0xBA};     // "："
constexpr Code kSlash = {0xA3, 0xAF};     // "／"
constexpr Code kAt = {0xA3, 0xC0};        // "＠"
constexpr Code kSpace = {0xA1, 0xA1};     // ideographic space "　"
constexpr Code kNewline = {0xDC, 0x87};    // the newline code

// Top-level domains an address must end in (a part may abbreviate one).
constexpr const char *kDomains[] = {"com", "edu", "org", "net", "cn"};
// Longest part that can name a domain.
constexpr uint32_t kDomainPartMax = 4;
// Tokens the "http" "：" "／" "／" prefix needs from its start on.
constexpr uint32_t kHttpPrefixRoom = 7;
// Tokens an e-mail address needs from its start on.
constexpr uint32_t kEmailRoom = 5;
// Words read as abbreviations when a full stop follows (whole words).
constexpr const char *kAbbreviations[] = {
    "corp", "dr",  "judg", "ken", "lab", "ltd", "mgr", "mr",  "mrs",  "ms",    "oxon", "prof", "st",
    "tex",  "viz", "pres", "yd",  "jan", "feb", "mar", "apr", "may",  "jun",   "jul",  "aug",  "sep",
    "sept", "oct", "nov",  "dec", "mon", "tues", "wed", "thurs", "fri", "sat", "sun"};
constexpr uint32_t kAbbreviationMax = 5;  // letters of the longest listed word
// Longest letter token that can be an acronym.
constexpr uint32_t kAcronymMax = 10;

// The mark table, searched in order: the text of a mark and its class.
struct Mark {
    const char *text;  // GBK bytes, NUL-terminated
    uint8_t cls;
};
constexpr Mark kMarks[] = {
    {",", SY_MARK_CLAUSE},          {";", SY_MARK_CLAUSE},          {"\xA3\xAC", SY_MARK_CLAUSE},  // ，
    {"\xA3\xBB", SY_MARK_CLAUSE},   // ；
    // The ASCII double quote, with the code the single-byte rule gives it
    // (a bare ASCII mark never reaches a symbol token).
    {"\xA3\xA2", SY_MARK_CLAUSE},   {"\xA1\xB0", SY_MARK_CLAUSE},   // “
    {"\xA1\xB1", SY_MARK_CLAUSE},   // ”
    {".", SY_MARK_SENTENCE},        {"\xA3\xAE", SY_MARK_SENTENCE},  // ．
    {"...", SY_MARK_SENTENCE},      {"\xA1\xA3", SY_MARK_SENTENCE},  // 。
    {"\xA1\xAD\xA1\xAD", SY_MARK_SENTENCE},                          // ……
    {"\xA1\xAA\xA1\xAA", SY_MARK_SENTENCE},                          // ——
    {"?", SY_MARK_SENTENCE},        {"\xA3\xBF", SY_MARK_SENTENCE},  // ？
    {"!", SY_MARK_SENTENCE},        {"\xA3\xA1", SY_MARK_SENTENCE},  // ！
};
// The doubled marks: one symbol token holds one two-byte code, so "……" and
// "——" arrive as two tokens of the same code.
constexpr Code kDoubled[] = {{0xA1, 0xAD}, {0xA1, 0xAA}};

const uint8_t *textOf(const syTokenView *v, uint32_t i)
{
    return v->text + v->offsets[i];
}

bool inWindow(const syTokenView *v, uint32_t i)
{
    return v != nullptr && i < v->count;
}

bool isSymbol(const syTokenView *v, uint32_t i, Code c)
{
    if (!inWindow(v, i) || v->types[i] != SY_TOKEN_SYMBOL || v->lengths[i] != 2)
        return false;
    const uint8_t *t = textOf(v, i);
    return t[0] == c.b1 && t[1] == c.b2;
}

bool isBlank(const syTokenView *v, uint32_t i)
{
    return isSymbol(v, i, kSpace) || isSymbol(v, i, kNewline);
}

bool isLetters(const syTokenView *v, uint32_t i)
{
    return inWindow(v, i) && (v->types[i] == SY_TOKEN_LETTERS || v->types[i] == SY_TOKEN_PINYIN_INPUT) &&
           v->lengths[i] > 0;
}

bool isDigits(const syTokenView *v, uint32_t i)
{
    return inWindow(v, i) && v->types[i] == SY_TOKEN_DIGITS && v->lengths[i] > 0;
}

uint8_t lower(uint8_t c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<uint8_t>(c - 'A' + 'a') : c;
}

// Whether letter token i spells word (lower case), ignoring case.
bool isWord(const syTokenView *v, uint32_t i, const char *word)
{
    if (!isLetters(v, i))
        return false;
    const uint8_t *t = textOf(v, i);
    const uint32_t n = v->lengths[i];
    uint32_t k = 0;
    for (; k < n && word[k] != 0; ++k)
        if (lower(t[k]) != static_cast<uint8_t>(word[k]))
            return false;
    return k == n && word[k] == 0;
}

// Whether letter token i (at most kDomainPartMax letters) equals the
// beginning of a top-level domain over its own length.
bool abbreviatesDomain(const syTokenView *v, uint32_t i)
{
    if (!isLetters(v, i) || v->lengths[i] > kDomainPartMax)
        return false;
    const uint8_t *t = textOf(v, i);
    const uint32_t n = v->lengths[i];
    for (const char *d : kDomains) {
        uint32_t k = 0;
        while (k < n && d[k] != 0 && lower(t[k]) == static_cast<uint8_t>(d[k]))
            ++k;
        if (k == n)
            return true;
    }
    return false;
}

// A name part of an address: digits or letters.
bool isNamePart(const syTokenView *v, uint32_t i)
{
    return isDigits(v, i) || isLetters(v, i);
}

bool isSingleLetter(const syTokenView *v, uint32_t i)
{
    if (!isLetters(v, i) || v->lengths[i] != 1)
        return false;
    const uint8_t c = lower(textOf(v, i)[0]);
    return c >= 'a' && c <= 'z';
}

}  // namespace

extern "C" {

uint32_t syMarkClass(const syTokenView *view, uint32_t pos, uint32_t *tokens)
{
    if (tokens != nullptr)
        *tokens = 0;
    if (!inWindow(view, pos) || view->types[pos] != SY_TOKEN_SYMBOL)
        return SY_MARK_NONE;
    const uint8_t *t = textOf(view, pos);
    const uint32_t n = view->lengths[pos];
    for (const Mark &m : kMarks) {
        uint32_t k = 0;
        while (k < n && m.text[k] != 0 && static_cast<uint8_t>(m.text[k]) == t[k])
            ++k;
        if (k == n && m.text[k] == 0) {
            if (tokens != nullptr)
                *tokens = 1;
            return m.cls;
        }
    }
    for (const Code &c : kDoubled) {
        if (isSymbol(view, pos, c) && isSymbol(view, pos + 1, c)) {
            if (tokens != nullptr)
                *tokens = 2;
            return SY_MARK_SENTENCE;
        }
    }
    return SY_MARK_NONE;
}

uint32_t urlLength(const syTokenView *view, uint32_t pos)
{
    if (!inWindow(view, pos))
        return 0;
    uint32_t i = pos;
    if (view->count - pos >= kHttpPrefixRoom && isWord(view, i, "http") && isSymbol(view, i + 1, kColon) &&
        isSymbol(view, i + 2, kSlash) && isSymbol(view, i + 3, kSlash))
        i += 4;
    if (!isNamePart(view, i))
        return 0;
    ++i;
    uint32_t end = 0;  // token after the last domain, 0: none yet
    while (i < view->count) {
        if (isNamePart(view, i)) {
            ++i;
        } else if (isSymbol(view, i, kFullStop)) {
            if (abbreviatesDomain(view, i + 1)) {
                end = i + 2;
                i += 2;
            } else {
                ++i;
            }
        } else {
            break;
        }
    }
    return end == 0 ? 0 : end - pos;
}

uint32_t emailLength(const syTokenView *view, uint32_t pos)
{
    if (!inWindow(view, pos) || view->count - pos < kEmailRoom)
        return 0;
    uint32_t i = pos;
    while (isNamePart(view, i))
        ++i;
    if (i == pos || !isSymbol(view, i, kAt))
        return 0;
    const uint32_t address = urlLength(view, i + 1);
    return address == 0 ? 0 : i + 1 + address - pos;
}

uint32_t abbreviationLength(const syTokenView *view, uint32_t pos)
{
    if (!isLetters(view, pos))
        return 0;
    if (isWord(view, pos, "ph") && isSymbol(view, pos + 1, kFullStop))
        return 0;
    // Single letters each with a full stop: two pairs or more (U.S.A.), or
    // one pair before a blank, unless the letter is the pronoun I.
    uint32_t i = pos;
    while (isSingleLetter(view, i) && isSymbol(view, i + 1, kFullStop))
        i += 2;
    const uint32_t pairs = (i - pos) / 2;
    if (pairs >= 2)
        return i - pos;
    if (pairs == 1 && isBlank(view, pos + 2) && !isWord(view, pos, "i"))
        return 2;
    // "No." before a number, blanks between.
    if (isWord(view, pos, "no") && isSymbol(view, pos + 1, kFullStop)) {
        uint32_t j = pos + 2;
        while (isBlank(view, j))
            ++j;
        if (isDigits(view, j))
            return j + 1 - pos;
    }
    // "Co." alone, or "Co.," and LTD (with its full stop when there is one).
    if (isWord(view, pos, "co") && isSymbol(view, pos + 1, kFullStop)) {
        if (isSymbol(view, pos + 2, kComma)) {
            uint32_t j = pos + 3;
            while (isBlank(view, j))
                ++j;
            if (isWord(view, j, "ltd"))
                return (isSymbol(view, j + 1, kFullStop) ? j + 2 : j + 1) - pos;
        }
        return 2;
    }
    if (view->lengths[pos] <= kAbbreviationMax && isSymbol(view, pos + 1, kFullStop)) {
        for (const char *word : kAbbreviations)
            if (isWord(view, pos, word))
                return 2;
    }
    return 0;
}

uint32_t isAcronym(const syTokenView *view, uint32_t pos)
{
    // Not the window's last token: what follows decides.
    if (!isLetters(view, pos) || pos + 1 >= view->count || view->lengths[pos] > kAcronymMax)
        return 0;
    const uint8_t *t = textOf(view, pos);
    for (uint32_t k = 0; k < view->lengths[pos]; ++k)
        if (!((t[k] >= 'A' && t[k] <= 'Z') || t[k] == '-'))
            return 0;
    const uint32_t next = pos + 1;
    if (view->types[next] != SY_TOKEN_SYMBOL)
        return 1;
    if (isSymbol(view, next, kSpace) || syMarkClass(view, next, nullptr) != SY_MARK_NONE)
        return 0;
    return 1;
}

}  // extern "C"
