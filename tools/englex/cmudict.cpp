// Pronouncing-dictionary reader: a small cursor over one line at a time,
// strict about the list shape so that a damaged line is counted, not
// half-read.
#include "tools/englex/cmudict.h"

#include <cctype>
#include <fstream>
#include <sstream>

#include "tools/englex/phonemap.h"

namespace navi::englex {
namespace {

// Turns dictionary lines into DictEntry values and writes them back. parseCmuText cuts a text into
// lines and hands those that look like entries to parseCmuLine, which walks the line once with a
// Cursor, gathers phones and syllable starts, then folds consonant-only syllables into a
// neighbour; what it reports through its pointers decides which counter a refused line goes to. A
// syllable stores just the index of its first phone, so it ends where the next one starts or where
// the phones end, and both the folding and formatCmuLine depend on that.
struct Cursor {
    std::string_view s;
    size_t i = 0;

    void blanks()
    {
        while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\r'))
            ++i;
    }
    // On a mismatch just the blanks are consumed, so the caller can try another character at the
    // same place.
    bool take(char c)
    {
        blanks();
        if (i < s.size() && s[i] == c) {
            ++i;
            return true;
        }
        return false;
    }
    bool peek(char c)
    {
        blanks();
        return i < s.size() && s[i] == c;
    }
    // A run of characters up to a blank or a parenthesis.
    std::string_view atom()
    {
        // The result is empty at a parenthesis or at the end of the line. parseCmuLine refuses the
        // entry then, which also keeps its phone loop from spinning without progress on a cut-off
        // line.
        blanks();
        const size_t start = i;
        while (i < s.size() && s[i] != ' ' && s[i] != '\t' && s[i] != '(' && s[i] != ')' && s[i] != '\r')
            ++i;
        return s.substr(start, i - start);
    }
};

}  // namespace

bool parseCmuLine(std::string_view line, DictEntry &out, std::vector<std::string> *unknown, bool *noVowel,
                  bool *joined)
{
    if (noVowel)
        *noVowel = false;
    if (joined)
        *joined = false;
    Cursor c{line};
    if (!c.take('(') || !c.take('"'))
        return false;
    // The word runs to its closing quote instead of being read as an atom, so it may hold blanks
    // or parentheses; an empty word is refused.
    const size_t close = line.find('"', c.i);
    if (close == std::string_view::npos || close == c.i)
        return false;
    out = DictEntry{};
    for (char ch : line.substr(c.i, close - c.i))
        out.word.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(ch))));
    c.i = close + 1;
    out.tag = std::string(c.atom());
    if (out.tag.empty() || !c.take('('))
        return false;
    bool known = true;
    std::vector<int> vowels;  // per syllable
    while (c.take('(')) {
        if (!c.take('('))
            return false;
        DictSyllable syl;
        syl.firstPhone = static_cast<uint8_t>(out.phones.size());
        int count = 0;
        while (!c.peek(')')) {
            std::string_view symbol = c.atom();
            if (symbol.empty())
                return false;
            const DictPhone p = mapDictPhone(symbol);
            if (p.code == 0) {
                // Reading goes on after an unknown phone, so that the remaining unknown symbols of
                // the line are collected too and its shape is still checked.
                known = false;
                if (unknown)
                    unknown->emplace_back(symbol);
                continue;
            }
            if (p.stress >= 0)
                ++count;
            // Phone indices must fit the uint8_t firstPhone, so an entry holds at most 255 phones
            // (indices 0..254).
            if (out.phones.size() >= 255)
                return false;
            out.phones.push_back(p.code);
        }
        c.take(')');
        const std::string_view digit = c.atom();
        if (digit.size() != 1 || digit[0] < '0' || digit[0] > '2' || !c.take(')'))
            return false;
        syl.stress = static_cast<uint8_t>(digit[0] - '0');
        vowels.push_back(count);
        out.syllables.push_back(syl);
    }
    if (!c.take(')') || !c.take(')') || out.syllables.empty())
        return false;
    c.blanks();
    if (c.i != line.size())
        return false;
    // Tested before the vowels: an unknown phone was not counted as one, so the counts of such a
    // line prove nothing.
    if (!known)
        return false;
    // A syllable of consonants alone ("(((b l) 0) ((w iy n) 1))") joins the
    // syllable after it (the last one, the syllable before it); a syllable
    // of two vowels, or a word without a vowel, cannot be told apart.
    bool anyVowel = false;
    for (int v : vowels) {
        if (v > 1) {
            if (noVowel)
                *noVowel = true;
            return false;
        }
        anyVowel = anyVowel || v == 1;
    }
    if (!anyVowel) {
        if (noVowel)
            *noVowel = true;
        return false;
    }
    std::vector<DictSyllable> kept;
    // 255 means that no start is waiting; a syllable that holds a phone starts at 254 at the
    // latest.
    uint8_t pendingStart = 255;
    for (size_t k = 0; k < out.syllables.size(); ++k) {
        if (vowels[k] == 0) {
            if (joined)
                *joined = true;
            // With several consonant-only syllables in a row the first start is kept, so the
            // phones of them all go to the next syllable with a vowel.
            if (pendingStart == 255)
                pendingStart = out.syllables[k].firstPhone;
            continue;
        }
        DictSyllable syl = out.syllables[k];
        if (pendingStart != 255) {
            // For "(((b l) 0) ((w iy n) 1))" the starts are 0 and 2 and the vowel counts 0 and 1:
            // one syllable is kept, with start 0 and the stress 1 of the syllable that has the
            // vowel.
            syl.firstPhone = pendingStart;
            pendingStart = 255;
        }
        kept.push_back(syl);
    }
    out.syllables = std::move(kept);  // trailing consonants stay with the last syllable
    return true;
}

std::vector<DictEntry> parseCmuText(std::string_view text, CmuReadReport *report)
{
    CmuReadReport local;
    CmuReadReport &r = report ? *report : local;
    std::vector<DictEntry> entries;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(at, end - at);
        at = end + 1;
        size_t first = line.find_first_not_of(" \t\r");
        if (first == std::string_view::npos || line[first] == ';')
            continue;
        if (line.find('(') == std::string_view::npos)
            continue;  // the header word
        ++r.lines;
        DictEntry e;
        std::vector<std::string> unknown;
        bool noVowel = false, joined = false;
        if (parseCmuLine(line.substr(first), e, &unknown, &noVowel, &joined)) {
            r.joined += joined;
            entries.push_back(std::move(e));
            continue;
        }
        // Unknown symbols are looked at first, so a line that has one and is also broken further
        // on counts as unknown, not as malformed.
        if (!unknown.empty()) {
            ++r.unknownEntries;
            for (const std::string &u : unknown)
                ++r.unknownSymbols[u];
        } else if (noVowel) {
            ++r.noVowel;
        } else {
            ++r.malformed;
        }
    }
    r.entries = entries.size();
    return entries;
}

std::optional<std::vector<DictEntry>> readCmuFile(const std::string &path, CmuReadReport *report,
                                                  std::string *error)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (error)
            *error = "cannot read " + path;
        return std::nullopt;
    }
    std::ostringstream all;
    // An empty file leaves the text empty and gives an empty list, not an error.
    all << in.rdbuf();
    return parseCmuText(all.str(), report);
}

std::string formatCmuLine(const DictEntry &entry)
{
    std::string s = "(\"" + entry.word + "\" " + (entry.tag.empty() ? "nil" : entry.tag) + " (";
    for (size_t k = 0; k < entry.syllables.size(); ++k) {
        const size_t from = entry.syllables[k].firstPhone;
        // For "aardvark" the starts are 0 and 3 with 7 phones, so the syllables cover 0..2 and
        // 3..6. A joined entry is written with its joined syllables, not as the source had them.
        const size_t to = k + 1 < entry.syllables.size() ? entry.syllables[k + 1].firstPhone : entry.phones.size();
        s += k ? " ((" : "((";
        for (size_t p = from; p < to && p < entry.phones.size(); ++p) {
            if (p > from)
                s += ' ';
            for (char ch : dictSymbolOf(entry.phones[p]))
                s += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        }
        s += ") ";
        s += static_cast<char>('0' + entry.syllables[k].stress);
        s += ')';
    }
    s += "))";
    return s;
}

}  // namespace navi::englex
