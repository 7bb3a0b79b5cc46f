// The POI kernel's keyword match for display (see poi_se_match.h).
#include "Engine/poi/poi_se_match.h"

#include "Engine/poi/poi_parser.h"

namespace {

// Texts and keywords are matched as at most 63 units.
constexpr int32_t kUnits = POI_KEYWORD_UNITS - 1;
constexpr int32_t kEnglish = 1;

// Copies at most 63 units of a text (fewer when it ends sooner) in its
// half-width form: the keyword is normalised so, and a text typed in
// full-width letters must still match the same letters typed as a keyword.
int32_t halfWidthCopy(const GCHAR *text, int32_t n, GCHAR (&out)[POI_KEYWORD_UNITS])
{
    int32_t length = 0;
    poi_parser_Dbc2Sbc(text, n < kUnits ? n : kUnits, out, POI_KEYWORD_UNITS, &length);
    return length;
}

// The match in the kernel's language; mask gets whatever the matcher left.
int32_t match(const GCHAR *text, int32_t textLength, const GCHAR *keyword, int32_t keywordLength, uint64_t *mask)
{
    if (text == nullptr || keyword == nullptr || textLength <= 0 || keywordLength <= 0) return 0;
    const int32_t language = poi_se_GetParam(POI_PARAM_LANGUAGE);
    GCHAR t[POI_KEYWORD_UNITS];
    const int32_t L = halfWidthCopy(text, textLength, t);
    GCHAR k[POI_KEYWORD_UNITS];
    const int32_t n = halfWidthCopy(keyword, keywordLength, k);
    if (L == 0 || n == 0) return 0;
    if (language != kEnglish) {
        GCHAR normalised[POI_KEYWORD_UNITS];
        if (poi_parser_CheckKeWord(language, k, normalised, POI_KEYWORD_UNITS) == POI_KEY_ALPHABETIC) {
            // Pinyin initials and Latin names compare in capitals.
            poi_parser_MakeUpper(t, L);
            poi_parser_MakeUpper(normalised, n);
        }
        return poi_parser_KeywordMatch(t, L, normalised, n, mask, nullptr, nullptr);
    }
    static constexpr GCHAR kSeparators[] = {' ', '(', ')', 0};
    GCHAR words[POI_KEYWORD_UNITS];
    uint8_t ends[POI_KEYWORD_UNITS];
    int32_t count = 0;
    const int32_t units = poi_parser_DivideWord(k, n, kSeparators, words, POI_KEYWORD_UNITS, ends, &count);
    poi_parser_MakeLower(words, units);
    poi_parser_MakeLower(t, L);
    return poi_parser_KeywordMatchWord(t, L, words, ends, count, mask, nullptr, nullptr);
}

}  // namespace

int32_t poi_se_KeywordMatch(const GCHAR *text, int32_t textLength, const GCHAR *keyword, int32_t keywordLength,
                            uint64_t *mask)
{
    uint64_t m = 0;
    const int32_t value = match(text, textLength, keyword, keywordLength, &m);
    // The matchers leave the units they found of a keyword that did not
    // match in the mask; shown to the user, they would highlight a text that
    // does not match at all.
    if (mask != nullptr) *mask = value > 0 ? m : 0;
    return value;
}

int32_t poi_KeywordMatch(const GCHAR *text, int32_t textLength, const GCHAR *keyword, int32_t keywordLength,
                         uint64_t *mask)
{
    return poi_se_KeywordMatch(text, textLength, keyword, keywordLength, mask);
}
