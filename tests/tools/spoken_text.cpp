// Prompt texts as a driver hears them (spoken_text.h).
#include "tests/tools/spoken_text.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <iterator>

namespace navi::drivetest {

namespace {

// The Chinese wordings are UTF-8, so each character takes several bytes. Positions and lengths
// throughout this code count bytes, not characters.
const std::string kThenChinese = "随后";
const std::string kFollowChinese = "请沿当前道路行驶";
const std::string kLaneHint = "请注意变换车道";
const std::string kFullComma = "，";

// Works byte by byte and keeps the length, so a position found in the lowered copy is also valid
// in the original text. The callers rely on this when they search one and cut from the other. The
// cast to unsigned char is needed because std::tolower is undefined for negative values, which the
// bytes of Chinese text can be.
std::string Lower(std::string s)
{
    for (char &c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string Trim(const std::string &s)
{
    // A text of blanks alone has no first character to keep, so it ends here as "".
    const size_t a = s.find_first_not_of(' ');
    if (a == std::string::npos) return "";
    return s.substr(a, s.find_last_not_of(' ') - a + 1);
}

// False at or past the end, so the scanning loops can use it as their only stop condition.
bool IsDigit(const std::string &s, size_t at)
{
    return at < s.size() && std::isdigit(static_cast<unsigned char>(s[at])) != 0;
}

// The position is tested first because compare throws when it lies beyond the end of the string; a
// position exactly at the end is allowed and matches no non-empty word.
bool StartsAt(const std::string &s, size_t at, const std::string &word)
{
    return at <= s.size() && s.compare(at, word.size(), word) == 0;
}

bool IsLetterOrDigit(const std::string &s, size_t at)
{
    return at < s.size() && std::isalnum(static_cast<unsigned char>(s[at])) != 0;
}

// Where `word` (lower case) next stands as a whole word in `lower` at or
// after `from`; npos when nowhere.
size_t FindWord(const std::string &lower, const std::string &word, size_t from)
{
    // A hit inside a longer word is passed over and the search resumes one byte later: "then" in
    // "athens" is rejected because a letter stands before it.
    for (size_t at = lower.find(word, from); at != std::string::npos; at = lower.find(word, at + 1)) {
        const bool starts = at == 0 || !IsLetterOrDigit(lower, at - 1);
        if (starts && !IsLetterOrDigit(lower, at + word.size())) return at;
    }
    return std::string::npos;
}

// An English distance: a number, blanks, and a unit word.
struct EnglishDistance {
    // The bytes from the number's first digit up to, but not including, end, which is just past
    // the unit word.
    size_t at = 0;
    size_t end = 0;
    // Kept as spoken, since TextFaults compares it with the text "1" and not with a value.
    std::string number;
    std::string unit;  // lower case
    double metres = 0;
};

// The next English distance at or after `from`; false when there is none.
bool NextEnglishDistance(const std::string &text, size_t from, EnglishDistance *d)
{
    // Their order does not matter: a unit counts only when no letter or digit follows, so "meter"
    // does not match the start of "meters".
    static const char *const kUnits[] = {"kilometers", "kilometer", "kilometres", "kilometre",
                                         "meters",     "meter",     "metres",     "metre"};
    const std::string lower = Lower(text);
    for (size_t i = from; i < text.size(); ++i) {
        // A number may not start inside a word or another number: the 20 of "E20" and the 5 of
        // "1.5" are both passed over.
        if (!IsDigit(text, i) || (i > 0 && (IsLetterOrDigit(text, i - 1) || text[i - 1] == '.'))) continue;
        size_t j = i;
        while (IsDigit(text, j)) ++j;
        // The point belongs to the number only when a digit follows, so a full stop after "300"
        // stays outside it.
        if (j + 1 < text.size() && text[j] == '.' && IsDigit(text, j + 1)) {
            for (++j; IsDigit(text, j);) ++j;
        }
        size_t k = j;
        while (k < text.size() && text[k] == ' ') ++k;
        for (const char *unit : kUnits) {
            const std::string u = unit;
            if (!StartsAt(lower, k, u) || IsLetterOrDigit(lower, k + u.size())) continue;
            d->at = i;
            d->end = k + u.size();
            d->number = text.substr(i, j - i);
            d->unit = u;
            // "1.5 kilometers" gives 1500, "300 meters" gives 300.
            d->metres = std::atof(d->number.c_str()) * (u.rfind("kilo", 0) == 0 ? 1000 : 1);
            return true;
        }
        // No unit follows this number; go on behind it. The loop's own step skips only the
        // character at j, which is no digit.
        i = j;
    }
    return false;
}

// The ending of an English ordinal number.
std::string OrdinalEnding(int n)
{
    // 11 to 13 come before the last-digit rule: 11th and 112th, but 21st and 122nd.
    if (n % 100 >= 11 && n % 100 <= 13) return "th";
    switch (n % 10) {
    case 1: return "st";
    case 2: return "nd";
    case 3: return "rd";
    default: return "th";
    }
}

// A Chinese numeral of one to ten at s[at]; its value and length in bytes.
int ChineseNumeral(const std::string &s, size_t at, size_t *length)
{
    static const char *const kDigits[] = {"一", "二", "三", "四", "五", "六", "七", "八", "九", "十"};
    for (int i = 0; i < 10; ++i) {
        if (StartsAt(s, at, kDigits[i])) {
            *length = std::string(kDigits[i]).size();
            return i + 1;
        }
    }
    return 0;
}

std::vector<ExitNamed> ChineseExits(const std::string &text)
{
    const std::string ordinal = "第", piece = "个", exit = "出口";
    std::vector<ExitNamed> out;
    for (size_t at = text.find(ordinal); at != std::string::npos; at = text.find(ordinal, at + 1)) {
        size_t i = at + ordinal.size();
        int number = 0;
        // Digits build up from the left: "12" gives 1, then 1 * 10 + 2 = 12.
        if (IsDigit(text, i)) {
            while (IsDigit(text, i)) number = number * 10 + (text[i++] - '0');
        } else {
            size_t length = 0;
            // Without a numeral both the number and the length stay 0, and the check below drops
            // this hit.
            number = ChineseNumeral(text, i, &length);
            i += length;
        }
        if (number == 0) continue;
        // The counter word is optional, so "第2出口" and "第二个出口" both name an exit.
        if (StartsAt(text, i, piece)) i += piece.size();
        if (!StartsAt(text, i, exit)) continue;
        ExitNamed e;
        e.number = number;
        e.words = text.substr(at, i + exit.size() - at);
        out.push_back(e);
    }
    return out;
}

// English exits: "2nd exit", "second exit".
std::vector<ExitNamed> EnglishExits(const std::string &text)
{
    static const char *const kWords[] = {"first", "second", "third",   "fourth", "fifth",
                                         "sixth", "seventh", "eighth", "ninth",  "tenth"};
    const std::string lower = Lower(text);
    std::vector<ExitNamed> out;
    for (size_t at = FindWord(lower, "exit", 0); at != std::string::npos; at = FindWord(lower, "exit", at + 1)) {
        // The word before it.
        size_t end = at;
        while (end > 0 && lower[end - 1] == ' ') --end;
        // Nothing but a blank may separate the ordinal from "exit"; with no blank before it there
        // is no ordinal to read.
        if (end == at) continue;
        size_t begin = end;
        while (begin > 0 && IsLetterOrDigit(lower, begin - 1)) --begin;
        const std::string word = lower.substr(begin, end - begin);
        ExitNamed e;
        e.words = text.substr(begin, at + 4 - begin);
        size_t digits = 0;
        while (IsDigit(word, digits)) ++digits;
        // Digits and exactly two more characters: "2nd" has 1 digit and size 3. A wrong ending
        // such as "2th" is still returned as exit 2, with wellFormed false, so that the caller can
        // report it.
        if (digits > 0 && word.size() == digits + 2) {
            e.number = std::atoi(word.substr(0, digits).c_str());
            e.wellFormed = word.substr(digits) == OrdinalEnding(e.number);
        } else {
            const auto w = std::find(std::begin(kWords), std::end(kWords), word);
            // Some other word before "exit", as in "next exit", gives no number.
            if (w == std::end(kWords)) continue;
            e.number = static_cast<int>(w - std::begin(kWords)) + 1;
        }
        out.push_back(e);
    }
    return out;
}

// Where a Chinese road name after `at` ends: a comma, the direction word,
// the lane hint, or the end.
size_t ChineseNameEnd(const std::string &text, size_t at)
{
    size_t end = text.size();
    for (const std::string &stop : {kFullComma, std::string(","), std::string("方向"), kLaneHint}) {
        // A stop that is absent yields npos, the largest value, and so leaves end as it was.
        end = std::min(end, text.find(stop, at));
    }
    return end;
}

}  // namespace

bool IsNoName(const std::string &name)
{
    const std::string trimmed = Trim(name);
    for (const char *zh : kNoNameChinese) {
        if (trimmed == zh) return true;
    }
    for (const char *en : kNoNameEnglish) {
        if (Lower(trimmed) == Lower(en)) return true;
    }
    return false;
}

std::string AboutThisManeuver(const std::string &text, Language language)
{
    // Without a follow-on the search gives npos and substr returns the whole text. With one, the
    // comma before it stays in the result.
    if (language == Language::Chinese) return text.substr(0, text.find(kThenChinese));
    return text.substr(0, FindWord(Lower(text), "then", 0));
}

bool FirstDistance(const std::string &text, Language language, double *metres)
{
    if (language == Language::English) {
        EnglishDistance d;
        if (!NextEnglishDistance(text, 0, &d)) return false;
        *metres = d.metres;
        return true;
    }
    const std::string metre = "米", kilometre = "公里";
    for (size_t i = 0; i < text.size(); ++i) {
        if (!IsDigit(text, i)) continue;
        size_t j = i;
        while (IsDigit(text, j) || (j < text.size() && text[j] == '.')) ++j;
        const double value = std::atof(text.substr(i, j - i).c_str());
        size_t k = j;
        while (k < text.size() && text[k] == ' ') ++k;
        // "1.5公里" reads 1.5, fails here and gives 1500 below.
        if (StartsAt(text, k, metre)) {
            *metres = value;
            return true;
        }
        if (StartsAt(text, k, kilometre)) {
            *metres = value * 1000;
            return true;
        }
        i = j;  // a number that is no distance (a crossing count, a road's number)
    }
    return false;
}

bool FollowsTheRoad(const std::string &text, Language language)
{
    if (language == Language::Chinese) return text.find(kFollowChinese) != std::string::npos;
    return Lower(text).find("follow the road") != std::string::npos;
}

std::vector<ExitNamed> ExitsNamed(const std::string &text, Language language)
{
    return language == Language::Chinese ? ChineseExits(text) : EnglishExits(text);
}

std::string RoadNamed(const std::string &text, Language language)
{
    if (language == Language::English) {
        const std::string lower = Lower(text);
        size_t at = std::string::npos, length = 0;
        for (const std::string marker : {"at", "onto"}) {
            const size_t p = FindWord(lower, marker, 0);
            // The earliest marker wins. Since npos is the largest size_t, a marker that is not
            // found cannot replace one that is.
            if (p < at) {
                at = p;
                length = marker.size();
            }
        }
        if (at == std::string::npos) return "";
        const size_t from = at + length;
        // With no comma the count is still larger than what remains, and substr stops at the end
        // of the text.
        return Trim(text.substr(from, text.find(',', from) - from));
    }
    size_t at = std::string::npos, length = 0;
    for (const std::string word : {"至"}) {
        const size_t p = text.find(word);
        if (p < at) {
            at = p;
            length = word.size();
        }
    }
    if (at == std::string::npos) return "";
    const size_t from = at + length;
    // "右转至南京路，随后40米左转" gives "南京路".
    return Trim(text.substr(from, ChineseNameEnd(text, from) - from));
}

std::vector<std::string> TextFaults(const std::string &text, Language language)
{
    std::vector<std::string> faults;
    if (!text.empty() && text.back() == ' ') faults.push_back("a blank at the end");
    if (!text.empty() && text.front() == ' ') faults.push_back("a blank at the start");
    if (text.find("  ") != std::string::npos) faults.push_back("a doubled blank");
    if (text.find(" ,") != std::string::npos || text.find(" " + kFullComma) != std::string::npos) {
        faults.push_back("a blank before a comma");
    }
    for (const char *zh : kNoNameChinese) {
        if (text.find(zh) != std::string::npos) faults.push_back(std::string("the stand-in name \"") + zh + "\"");
    }
    if (language == Language::Chinese) {
        for (size_t at = text.find(kLaneHint); at != std::string::npos; at = text.find(kLaneHint, at + 1)) {
            // A hint that opens the text needs no pause. The full-width comma is several bytes
            // long, so it is looked for its own length back, and the size test keeps that
            // subtraction from wrapping below zero.
            const bool pause = at == 0 || text[at - 1] == ',' ||
                               (at >= kFullComma.size() && StartsAt(text, at - kFullComma.size(), kFullComma));
            if (!pause) faults.push_back("no pause before the lane hint");
        }
        return faults;
    }
    const std::string lower = Lower(text);
    for (const char *en : kNoNameEnglish) {
        if (lower.find(Lower(en)) != std::string::npos) {
            faults.push_back(std::string("the stand-in name \"") + en + "\"");
        }
    }
    for (size_t at = text.find(','); at != std::string::npos; at = text.find(',', at + 1)) {
        // A comma that ends the text is accepted; the first one without a blank is enough, so this
        // fault is listed once.
        if (at + 1 < text.size() && text[at + 1] != ' ') {
            faults.push_back("no blank after a comma");
            break;
        }
    }
    EnglishDistance d;
    for (size_t from = 0; NextEnglishDistance(text, from, &d); from = d.end) {
        const bool one = d.number == "1";
        const bool plural = d.unit.back() == 's';
        // Equal flags mean a mismatch: "1 meters" is one and plural, "300 meter" is neither. "0.5
        // kilometers" passes, since only the number "1" takes the singular.
        if (one == plural) {
            faults.push_back("\"" + text.substr(d.at, d.end - d.at) + "\": the unit does not agree with the number");
        }
    }
    return faults;
}

}  // namespace navi::drivetest
