// Chinese text helpers of the authored sources (cntext.h).
#include "tools/irf/cntext.h"

#include <vector>

#include <unicode/ucnv.h>
#include <unicode/ucnv_err.h>
#include <unicode/ustring.h>

#include "speech/engine/data/sy_cn_syllables.h"

namespace navi::irf {

// Helpers that turn authored Chinese text into the engine's codes: UTF-8 to GBK by way of UTF-16
// with ICU, pinyin to a syllable code, and a part-of-speech letter to a number. The GBK bytes are
// appended to the output only after the whole conversion succeeded.
bool toGbk(std::string_view utf8, Bytes *out)
{
    if (utf8.empty())
        return true;
    UErrorCode status = U_ZERO_ERROR;
    int32_t units = 0;
    u_strFromUTF8(nullptr, 0, &units, utf8.data(), static_cast<int32_t>(utf8.size()), &status);
    if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status))
        return false;
    std::vector<UChar> text(static_cast<size_t>(units) + 1);
    // The measuring call normally leaves an overflow status, and ICU functions do nothing when
    // they are handed a failure.
    status = U_ZERO_ERROR;
    u_strFromUTF8(text.data(), units + 1, nullptr, utf8.data(), static_cast<int32_t>(utf8.size()), &status);
    if (U_FAILURE(status))
        return false;
    UConverter *gbk = ucnv_open("GBK", &status);
    if (U_FAILURE(status))
        return false;
    // ICU substitutes unmappable characters by default; STOP makes them a failure instead.
    ucnv_setFromUCallBack(gbk, UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    std::vector<char> bytes(static_cast<size_t>(units) * 4 + 4);
    const int32_t length = ucnv_fromUChars(gbk, bytes.data(), static_cast<int32_t>(bytes.size()), text.data(),
                                           units, &status);
    ucnv_close(gbk);
    if (U_FAILURE(status))
        return false;
    out->insert(out->end(), bytes.begin(), bytes.begin() + length);
    return true;
}

uint16_t mandarinSyllableCode(std::string_view pinyin)
{
    std::string s;
    unsigned tone = 5;
    for (size_t i = 0; i < pinyin.size();) {
        if (pinyin.compare(i, 2, "\xC3\xBC") == 0 || pinyin.compare(i, 2, "\xC3\x9C") == 0 ||
            pinyin.compare(i, 2, "u:") == 0) {
            s += 'v';
            i += 2;
            continue;
        }
        char c = pinyin[i++];
        // A digit counts as the tone only at the very end and after a letter; elsewhere it falls
        // through and the syllable is refused. Without a digit the tone stays 5.
        if (c >= '1' && c <= '5' && i == pinyin.size() && !s.empty()) {
            tone = static_cast<unsigned>(c - '0');
            continue;
        }
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c < 'a' || c > 'z')
            return 0;
        s += c;
    }
    if (s == "m" || s == "n" || s == "ng")
        s = "f" + s;
    const uint32_t row = sySyl_FindMandarin(s.data(), static_cast<uint32_t>(s.size()));
    if (row == SY_CN_NONE)
        return 0;
    // The tone takes the low four bits: row 9 with tone 3 gives 10 * 16 + 3 = 163.
    return static_cast<uint16_t>((row + 1) << 4 | tone);
}

uint8_t posCode(char letter)
{
    const size_t at = kPosLetters.find(letter);
    return at == std::string_view::npos ? 0 : static_cast<uint8_t>(at + 1);
}

}  // namespace navi::irf
