// Expected direct-reading codes of the character mapper, worked out from
// ICU rather than from the generated tables: a Chinese character outside
// GB2312 that has a Mandarin reading (and no GB2312 or extra-character code)
// reaches the engine as two bytes (b1, b2), b1 >= 0x81, b2 < 0x80, with
// (b1 x 128 + b2 + 49,024) mod 65,536 = its syllable code; the syllable code
// is (row + 1) << 4 | tone digit of the Mandarin table
// (speech/engine/data/sy_cn_syllables.h).
//
// The mapper's tables hold ideographs of U+3400-4DBF, 4E00-9FFF, F900-FAFF
// and 20000-2FFFF; others get no direct-reading code.
//
// The reading is ICU's Han-Latin transliteration of the character alone,
// read from its tone marks (no mark: the neutral tone, 5). The hand-kept
// reading corrections of data/speech name GB2312 characters only, so they
// change no reading here.
#pragma once

#include <unicode/normalizer2.h>
#include <unicode/translit.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "speech/engine/data/sy_cn_syllables.h"

namespace navi::speechtest {

class DirectReadings {
public:
    DirectReadings()
    {
        UErrorCode status = U_ZERO_ERROR;
        hanLatin_.reset(icu::Transliterator::createInstance("Han-Latin", UTRANS_FORWARD, status));
        if (U_FAILURE(status))
            hanLatin_.reset();
        status = U_ZERO_ERROR;
        nfd_ = icu::Normalizer2::getNFDInstance(status);
        if (U_FAILURE(status))
            nfd_ = nullptr;
    }

    bool ready() const { return hanLatin_ != nullptr && nfd_ != nullptr; }

    // The Mandarin syllable code of ICU's reading of c: 0 when c is no
    // ideograph of the mapper's blocks, or ICU leaves it as it is or gives
    // something other than one syllable of the table.
    uint16_t syllableCode(UChar32 c)
    {
        auto found = cache_.find(c);
        if (found != cache_.end())
            return found->second;
        return cache_[c] = read(c);
    }

    // The two bytes the mapper gives a Mandarin syllable code.
    static std::vector<uint8_t> bytesOf(uint16_t code)
    {
        // b1 x 128 + b2 = code - 49,024 + 65,536 = code + 16,512.
        const uint32_t v = uint32_t(code) + 16512u;
        return {uint8_t(v / 128u), uint8_t(v % 128u)};
    }

    // The bytes of c's direct-reading code, empty when c has no reading.
    std::vector<uint8_t> bytes(UChar32 c)
    {
        const uint16_t code = syllableCode(c);
        return code == 0 ? std::vector<uint8_t>{} : bytesOf(code);
    }

private:
    uint16_t read(UChar32 c) const
    {
        const bool inBlocks = (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) ||
                              (c >= 0xF900 && c <= 0xFAFF) || (c >= 0x20000 && c <= 0x2FFFF);
        if (!ready() || !inBlocks || !u_hasBinaryProperty(c, UCHAR_IDEOGRAPHIC))
            return 0;
        const icu::UnicodeString original(c);
        icu::UnicodeString s(original);
        hanLatin_->transliterate(s);
        if (s == original)
            return 0;
        UErrorCode status = U_ZERO_ERROR;
        const icu::UnicodeString d = nfd_->normalize(s, status);
        if (U_FAILURE(status))
            return 0;
        std::string letters;
        unsigned tone = 5;
        unsigned marks = 0;
        for (int32_t i = 0; i < d.length(); ++i) {
            const char16_t u = d[i];
            if (u >= 'a' && u <= 'z') {
                letters += char(u);
                continue;
            }
            switch (u) {
            case 0x0304:
                tone = 1;
                ++marks;
                break;
            case 0x0301:
                tone = 2;
                ++marks;
                break;
            case 0x030C:
                tone = 3;
                ++marks;
                break;
            case 0x0300:
                tone = 4;
                ++marks;
                break;
            case 0x0308:  // ü, written v
                if (letters.empty() || letters.back() != 'u')
                    return 0;
                letters.back() = 'v';
                break;
            default:
                return 0;  // no pinyin letter, or more than one syllable
            }
        }
        if (marks > 1)
            return 0;
        // The nasal syllables go by their engine names.
        if (letters == "m" || letters == "n" || letters == "ng")
            letters = "f" + letters;
        const uint32_t row = sySyl_FindMandarin(letters.data(), uint32_t(letters.size()));
        if (row == SY_CN_NONE)
            return 0;
        return uint16_t((row + 1u) << 4 | tone);
    }

    std::unique_ptr<icu::Transliterator> hanLatin_;
    const icu::Normalizer2 *nfd_ = nullptr;
    std::map<UChar32, uint16_t> cache_;
};

}  // namespace navi::speechtest
