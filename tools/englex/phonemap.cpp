/*
 * Converts between dictionary symbols and engine phone codes through one constant table. A symbol
 * is first split into upper-case letters and an optional stress digit, and only then are the rows
 * scanned for it. The reverse lookup scans the same rows by code, so a changed row alters both
 * directions.
 */
#include "tools/englex/phonemap.h"

#include <cctype>
#include <cstddef>

namespace navi::englex {
namespace {

struct Row {
    const char *symbol;
    uint8_t code;
    bool vowel;
};

// Order matters only for dictSymbolOf: the first row naming a code wins.
constexpr Row kRows[] = {
    {"S", 1, false},   {"CH", 2, false},  {"SH", 3, false},  {"TH", 4, false},  {"F", 5, false},
    {"P", 6, false},   {"T", 7, false},   {"K", 8, false},   {"HH", 9, false},  {"R", 10, false},
    {"ZH", 13, false}, {"DH", 14, false}, {"Z", 15, false},  {"JH", 16, false}, {"V", 17, false},
    {"B", 18, false},  {"D", 19, false},  {"G", 20, false},  {"M", 21, false},  {"N", 22, false},
    {"L", 23, false},  {"NG", 24, false}, {"Y", 25, false},  {"W", 26, false},
    {"AA", 28, true},  {"AH", 29, true},  {"AW", 30, true},  {"AY", 31, true},  {"OY", 33, true},
    {"AO", 34, true},  {"AE", 35, true},  {"EH", 36, true},  {"EY", 37, true},  {"AX", 39, true},
    {"OW", 40, true},  {"ER", 41, true},  {"IH", 42, true},  {"IY", 44, true},  {"UH", 45, true},
    {"UW", 47, true},
};

// Has to equal the AX row's code: AH0 receives it, and dictSymbolOf then gives back AX, not AH.
constexpr uint8_t kReducedVowel = 39;

}  // namespace

DictPhone mapDictPhone(std::string_view symbol)
{
    DictPhone out;
    char name[4] = {};
    size_t n = 0;
    int digit = -1;
    for (char c : symbol) {
        // One digit is taken, after at least one letter, and nothing may follow it: "AH0" passes,
        // while "0AH", "AH01" and "A1H" return code 0.
        if (c >= '0' && c <= '2' && digit < 0 && n > 0) {
            digit = c - '0';
            continue;
        }
        if (digit >= 0 || n >= 3 || !std::isalpha(static_cast<unsigned char>(c)))
            return DictPhone{};
        name[n++] = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    if (n == 0)
        return out;
    std::string_view key(name, n);
    for (const Row &row : kRows) {
        if (key != row.symbol)
            continue;
        if (!row.vowel)
            return digit >= 0 ? DictPhone{} : DictPhone{row.code, -1};
        out.stress = static_cast<int8_t>(digit < 0 ? 0 : digit);
        out.code = row.code;
        // Tests the digit, not out.stress, because a bare "AH" also has stress 0 but keeps code
        // 29.
        if (key == "AH" && digit == 0)
            out.code = kReducedVowel;
        return out;
    }
    return DictPhone{};
}

std::string_view dictSymbolOf(uint8_t code)
{
    for (const Row &row : kRows)
        if (row.code == code)
            return row.symbol;
    // Codes inside 1..47 without a row, such as 11 or 27, end here too.
    return {};
}

}  // namespace navi::englex
