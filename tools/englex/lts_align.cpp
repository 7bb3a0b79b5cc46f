// Letter-to-phone alignment (lts_align.h): a table of which (letter, phone)
// positions can still finish the word, filled from the end, then one walk
// from the front taking each letter's first entry that lands on such a
// position.
#include "tools/englex/lts_align.h"

#include "speech/engine/english/sy_en_lts.h"

namespace navi::englex {

uint8_t ltsLetterCode(char c)
{
    if (c >= 'a' && c <= 'z')
        return static_cast<uint8_t>(c - 'a');
    if (c >= 'A' && c <= 'Z')
        return static_cast<uint8_t>(c - 'A');
    return SY_EN_LTS_OUTSIDE;
}

bool ltsPlainWord(std::string_view word)
{
    if (word.empty())
        return false;
    for (char c : word)
        if (ltsLetterCode(c) >= SY_EN_LTS_LETTERS)
            return false;
    return true;
}

std::vector<uint16_t> ltsEntries(uint8_t letter)
{
    if (letter >= SY_EN_LTS_LETTERS)
        return {};
    const uint16_t *list = syEnLts_PhoneList(letter);
    return std::vector<uint16_t>(list + 1, list + 1 + list[0]);
}

namespace {

// Phones an entry spells at phones[at], or -1 when it does not fit there.
int entryFits(uint16_t entry, const std::vector<uint8_t> &phones, size_t at)
{
    const uint8_t first = static_cast<uint8_t>(entry & 0xFF), second = static_cast<uint8_t>(entry >> 8);
    if (first == SY_EN_NO_PHONE)
        return 0;
    if (at >= phones.size() || phones[at] != first)
        return -1;
    if (second == 0)
        return 1;
    if (at + 1 >= phones.size() || phones[at + 1] != second)
        return -1;
    return 2;
}

}  // namespace

std::optional<std::vector<uint8_t>> alignLetters(std::string_view word, const std::vector<uint8_t> &phones)
{
    if (!ltsPlainWord(word))
        return std::nullopt;
    const size_t n = word.size(), m = phones.size();
    // done[j * (m + 1) + p]: letters j.. can spell phones p..
    std::vector<uint8_t> done((n + 1) * (m + 1), 0);
    done[n * (m + 1) + m] = 1;
    for (size_t j = n; j-- > 0;) {
        const std::vector<uint16_t> list = ltsEntries(ltsLetterCode(word[j]));
        for (size_t p = 0; p <= m; p++) {
            for (uint16_t e : list) {
                const int used = entryFits(e, phones, p);
                if (used >= 0 && done[(j + 1) * (m + 1) + p + static_cast<size_t>(used)] != 0) {
                    done[j * (m + 1) + p] = 1;
                    break;
                }
            }
        }
    }
    if (done[0] == 0)
        return std::nullopt;
    std::vector<uint8_t> classes(n, 0);
    size_t p = 0;
    for (size_t j = 0; j < n; j++) {
        const std::vector<uint16_t> list = ltsEntries(ltsLetterCode(word[j]));
        for (size_t e = 0; e < list.size(); e++) {
            const int used = entryFits(list[e], phones, p);
            if (used >= 0 && done[(j + 1) * (m + 1) + p + static_cast<size_t>(used)] != 0) {
                classes[j] = static_cast<uint8_t>(e);
                p += static_cast<size_t>(used);
                break;
            }
        }
    }
    return classes;
}

}  // namespace navi::englex
