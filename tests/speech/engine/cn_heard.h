// What the suites over a whole engine hear from the Chinese processor: UTF-8
// and UTF-32 texts and their characters, the engine over a voice pack
// (speaker 3, UTF-8 texts, Chinese) speaking into the recording back end,
// and the characters and tones of the syllables it recorded.
#pragma once

#include <gtest/gtest.h>
#include <unicode/unistr.h>

#include <cstdint>
#include <string>
#include <vector>

#include "speech/engine/chinese/sy_cn_debug.h"
#include "speech/engine/data/sy_cn_syllables.h"
#include "speech/engine/sytts.h"
#include "tests/fakes/fake_recorder.h"
#include "tests/fakes/fake_speechfront.h"
#include "tests/fakes/fake_speechfront_back.h"
#include "tests/speech/engine/proc_rig.h"
#include "tests/speech/engine/text_fixture.h"

namespace navi::speechtest::cn {

// ---- Text ----

inline std::u32string utf32(const std::string &utf8)
{
    const icu::UnicodeString s = icu::UnicodeString::fromUTF8(utf8);
    std::u32string out;
    for (int32_t i = 0; i < s.length(); i = s.moveIndex32(i, 1))
        out.push_back(static_cast<char32_t>(s.char32At(i)));
    return out;
}

inline std::string utf8(const std::u32string &s)
{
    std::string out;
    for (char32_t c : s)
        icu::UnicodeString(static_cast<UChar32>(c)).toUTF8String(out);
    return out;
}

// The characters of a UTF-8 text, each as UTF-8.
inline std::vector<std::string> characters(const std::string &utf8Text)
{
    std::vector<std::string> out;
    for (char32_t c : utf32(utf8Text))
        out.push_back(utf8(std::u32string(1, c)));
    return out;
}

inline bool isHan(char32_t c) { return (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0x3400 && c <= 0x4DBF); }
inline bool isDigit(char32_t c) { return c >= '0' && c <= '9'; }
inline bool isLatinLetter(char32_t c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0x24F && c != 0xD7 && c != 0xF7);
}

// ---- Written syllables ----

// A pinyin syllable as the hand-kept files and the suites write it ("xia4",
// "de5", "de": neutral, "zhao*": any tone, "lü4" or "lv4", "n2"): the form
// the Mandarin table spells ("ü" as "v", the syllabic m, n, ng as fm, fn,
// fng), its row there (SY_CN_NONE when the table lacks it) and the tone
// digit 1..5 (none written: 5; "*": 0).
struct WrittenSyllable {
    std::string form;
    uint32_t row;
    unsigned digit;
};

inline WrittenSyllable readPinyin(std::string s)
{
    unsigned digit = 5;
    if (!s.empty() && s.back() == '*') {
        digit = 0;
        s.pop_back();
    } else if (!s.empty() && s.back() >= '1' && s.back() <= '5') {
        digit = static_cast<unsigned>(s.back() - '0');
        s.pop_back();
    }
    for (size_t at; (at = s.find("\xC3\xBC")) != std::string::npos;)
        s.replace(at, 2, "v");
    if (s == "m" || s == "n" || s == "ng")
        s = "f" + s;
    const uint32_t row = sySyl_FindMandarin(s.data(), static_cast<uint32_t>(s.size()));
    return WrittenSyllable{s, row, digit};
}

// The initial and final codes of a row of the Mandarin table.
inline void phonesOfRow(uint32_t row, uint8_t *initial, uint8_t *final_)
{
    uint8_t tone = 0;
    sySyl_DecodeMandarin(static_cast<uint16_t>((row + 1) << 4 | 1), initial, final_, &tone);
}

// The form the Mandarin table spells for initial and final codes; "?i/f"
// when it has none.
inline std::string formOfPhones(uint8_t initial, uint8_t final_)
{
    const uint32_t row = sySyl_ByPhonesMandarin(initial, final_);
    char buf[SY_CN_FORM_BYTES] = {};
    if (row == SY_CN_NONE || sySyl_SpellMandarin(row, buf) == 0)
        return "?" + std::to_string(initial) + "/" + std::to_string(final_);
    return std::string(buf);
}

// ---- Syllables heard ----

// A syllable's tone digit: tone codes 5..9 are tones 1..5, 10..14 the same
// tones of the alternative set; 0xFF for any other code.
inline uint8_t toneDigit(uint8_t code)
{
    return static_cast<uint8_t>(code >= 10 ? code - 9 : code >= 5 ? code - 4 : 0xFF);
}

// Whether the syllable is a Latin slot of the Latin reader.
inline bool isLatinSlot(const syCnSylView &v) { return v.script == 2; }

// A syllable's character as UTF-8; a Latin slot's letter.
inline std::string heardChar(const syCnSylView &v)
{
    if (isLatinSlot(v))
        return std::string(1, static_cast<char>(v.text[0]));
    return navi::fake::speechfront::fromGbk(v.text, 2);
}

// The engine over a voice pack (the data set's Mandarin pack unless bytes are
// given): speaker 3, UTF-8 texts, Chinese, the markup read when asked.
class CnSpeaker {
public:
    CnSpeaker() : host_(readFileBytes(dataSetPackPath("XiaoYan"))) {}
    explicit CnSpeaker(std::vector<uint8_t> bytes) : host_(std::move(bytes)) {}

    bool open(bool markup = false)
    {
        if (host_.pack.bytes.empty())
            return false;
        navi::fake::reset();
        if (host_.create() != SYTTS_OK)
            return false;
        syTTS_SetParam(host_.h, SYTTS_PARAM_CODE_PAGE, SYTTS_CP_UTF8);
        syTTS_SetParam(host_.h, SYTTS_PARAM_LANGUAGE, SYTTS_LANGUAGE_CHINESE);
        if (markup)
            syTTS_SetParam(host_.h, SYTTS_PARAM_TEXT_MARKUP, 1);
        return syTTS_SetParam(host_.h, SYTTS_PARAM_SPEAKER, 3) == SYTTS_OK;
    }

    // Speaks the text into an emptied recorder: the sentences recorded.
    std::vector<navi::fake::speechback::Sentence> speak(const std::string &text)
    {
        navi::fake::reset();
        host_.blocks.clear();
        EXPECT_EQ(syTTS_SynthText(host_.h, text.data(), static_cast<int32_t>(text.size())), SYTTS_OK) << text;
        return navi::fake::speechback::sentences();
    }

    // The real syllables of every sentence of the text, in order.
    std::vector<syCnSylView> syllables(const std::string &text)
    {
        std::vector<syCnSylView> out;
        for (const auto &s : speak(text))
            out.insert(out.end(), s.syllables.begin(), s.syllables.end());
        return out;
    }

private:
    ApiHost host_;
};

}  // namespace navi::speechtest::cn
