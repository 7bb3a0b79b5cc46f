// Engine text <-> UTF-8 through ICU (see gpi_text.h).
#include "Engine/GPI_CODE/gpi_text.h"

#include <unicode/ustring.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <climits>

namespace navi::gpi::detail {

namespace {

// Stands in for each unpaired surrogate or invalid byte.
constexpr UChar32 kReplacementChar = 0xFFFD;

}  // namespace

bool utf8FromEngineText(const GCHAR *text, std::string &out, std::size_t maxBytes) {
    if (text == nullptr) {
        return false;
    }
    // Every unit gives at least one byte: a text of more than maxBytes units
    // cannot fit, so the scan stops there.
    const std::size_t unitLimit = maxBytes == SIZE_MAX ? SIZE_MAX : maxBytes + 1;
    std::u16string units;
    for (const GCHAR *unit = text; *unit != 0; ++unit) {
        if (units.size() >= unitLimit) {
            return false;
        }
        units.push_back(static_cast<char16_t>(*unit));
    }
    if (units.empty() || units.size() > INT32_MAX) {
        return false;
    }
    const int32_t unitCount = static_cast<int32_t>(units.size());
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = 0;
    int32_t substitutions = 0;
    u_strToUTF8WithSub(nullptr, 0, &length, units.data(), unitCount, kReplacementChar, &substitutions, &status);
    if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) {
        return false;
    }
    // Each substitution replaces exactly one unit: equal counts mean that no
    // real character was there.
    if (substitutions >= unitCount || static_cast<std::size_t>(length) > maxBytes) {
        return false;
    }
    out.assign(static_cast<std::size_t>(length), '\0');
    status = U_ZERO_ERROR;
    u_strToUTF8WithSub(out.data(), length, &length, units.data(), unitCount, kReplacementChar, &substitutions, &status);
    return U_SUCCESS(status) && !out.empty();
}

std::u16string engineTextFromUtf8(std::string_view utf8, bool stopAtInvalid) {
    std::u16string units;
    units.reserve(utf8.size());
    const auto *bytes = reinterpret_cast<const uint8_t *>(utf8.data());
    // ICU's iteration macros index with int32_t; longer input is cut (no
    // caller comes near it: lines and file names are short).
    const int32_t length = static_cast<int32_t>(std::min<std::size_t>(utf8.size(), INT32_MAX));
    int32_t i = 0;
    while (i < length) {
        UChar32 c;
        U8_NEXT(bytes, i, length, c);
        if (c < 0) {
            if (stopAtInvalid) {
                break;
            }
            c = kReplacementChar;
        }
        if (U_IS_BMP(c)) {
            units.push_back(static_cast<char16_t>(c));
        } else {
            units.push_back(static_cast<char16_t>(U16_LEAD(c)));
            units.push_back(static_cast<char16_t>(U16_TRAIL(c)));
        }
    }
    return units;
}

}  // namespace navi::gpi::detail
