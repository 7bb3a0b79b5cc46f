// Every administrative name of data/admin of at most 33 characters, labelled
// through syTTS_SymbolLabel over the data set's voice pack with its pinyin
// from the reading source (ICU's Han-Latin + Latin-NumericPinyin of each
// character alone, which gives the reading sections their first readings),
// gets its syllables back: exact mode with the tones given; reading mode
// (syllables marked by capitals) with each character's first reading of the
// syllable; reading mode in lower case with some cut of the whole pinyin. A
// character outside GB2312 reaches the engine as its direct-reading code and
// is labelled like any other (the reading sections, keyed by code point,
// hold its reading too). Names holding a character the engine cannot read
// (the mapper drops it) are refused, never labelled with the character lost.
#include <gtest/gtest.h>
#include <unicode/translit.h>
#include <unicode/ucnv.h>
#include <unicode/unistr.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "speech/engine/data/sy_syllables.h"
#include "speech/engine/sytts.h"
#include "speech/engine/text/sy_prep.h"
#include "tests/speech/engine/admin_names.h"
#include "tests/speech/engine/direct_reading.h"
#include "tests/speech/engine/text_fixture.h"

namespace navi::speechtest {
namespace {

// The "name" values of the admin tree, each once.
std::vector<std::string> adminNames()
{
    const std::vector<std::string> all = readAdminNames(NAVI_SOURCE_DIR);
    const std::set<std::string> names(all.begin(), all.end());
    return {names.begin(), names.end()};
}

struct Syllable {
    std::string letters;  // "v" for ü
    int tone;
};

// ICU's reading of one character: one syllable of the inventory, or none.
bool icuSyllable(icu::Transliterator &pinyin, UChar32 c, Syllable *out)
{
    const icu::UnicodeString original(c);
    icu::UnicodeString text(original);
    pinyin.transliterate(text);
    if (text == original)
        return false;
    std::string utf8;
    text.toUTF8String(utf8);
    out->letters.clear();
    out->tone = 5;
    for (size_t i = 0; i < utf8.size(); ++i) {
        if (utf8.compare(i, 2, "\xC3\xBC") == 0) {
            out->letters += 'v';
            ++i;
        } else if (utf8[i] >= '1' && utf8[i] <= '5' && i + 1 == utf8.size()) {
            out->tone = utf8[i] - '0';
        } else if (utf8[i] >= 'a' && utf8[i] <= 'z') {
            out->letters += utf8[i];
        } else {
            return false;
        }
    }
    return sySyllable_Find(out->letters.data(), static_cast<uint32_t>(out->letters.size())) >= 0;
}

// Whether every character of the UTF-8 text has a GB2312 code (ICU's
// EUC-CN converter decides).
bool inGb2312(const std::string &text)
{
    UErrorCode status = U_ZERO_ERROR;
    UConverter *cnv = ucnv_open("EUC-CN", &status);
    if (U_FAILURE(status))
        return false;
    ucnv_setFromUCallBack(cnv, UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    const icu::UnicodeString u = icu::UnicodeString::fromUTF8(text);
    char out[512];
    ucnv_fromUChars(cnv, out, sizeof out, u.getBuffer(), u.length(), &status);
    ucnv_close(cnv);
    return U_SUCCESS(status);
}

// Whether the mapper gives every character of the UTF-8 text a Chinese
// code: its GB2312 code, or the direct-reading code of ICU's reading.
bool mapperReads(const std::string &text, DirectReadings &readings)
{
    const icu::UnicodeString u = icu::UnicodeString::fromUTF8(text);
    for (int32_t i = 0; i < u.length(); i = u.moveIndex32(i, 1)) {
        std::string one;
        icu::UnicodeString(u.char32At(i)).toUTF8String(one);
        if (!inGb2312(one) && readings.syllableCode(u.char32At(i)) == 0)
            return false;
    }
    return true;
}

// The annotations of a labelled UTF-8 text: "[=zhong1]" -> ("zhong", 1).
std::vector<Syllable> annotations(const std::string &labelled, char mark)
{
    std::vector<Syllable> out;
    const std::string open = std::string("[") + mark;
    for (size_t at = labelled.find(open); at != std::string::npos; at = labelled.find(open, at)) {
        at += open.size();
        const size_t close = labelled.find(']', at);
        if (close == std::string::npos || close - at < 2)
            break;
        const std::string body = labelled.substr(at, close - at);
        out.push_back({body.substr(0, body.size() - 1), body.back() - '0'});
        at = close;
    }
    return out;
}

// The inventory's user forms and the engine names the labelled text carries
// for them.
struct UserForm {
    const char *user;
    const char *engine;
};
constexpr UserForm kUserForms[] = {{"m", "fm"}, {"n", "fn"}, {"ng", "fng"}};

// The engine name the labelled text carries for an inventory spelling.
std::string engineName(const std::string &s)
{
    for (const UserForm &f : kUserForms) {
        if (s == f.user)
            return f.engine;
    }
    return s;
}

// The inventory's spelling of an engine name the labelled text carries.
std::string userForm(const std::string &s)
{
    for (const UserForm &f : kUserForms) {
        if (s == f.engine)
            return f.user;
    }
    return s;
}

TEST(ReadingsSweep, EveryAdminNameGetsItsSyllablesBack)
{
    std::vector<uint64_t> heap(400000 / sizeof(uint64_t));
    MemoryPack pack(readFileBytes(dataSetPackPath("XiaoYan")));
    pack.bound = 512;
    ASSERT_FALSE(pack.bytes.empty());
    const syResPackDesc d = pack.desc();
    syHandle h = nullptr;
    ASSERT_EQ(syTTS_CreateG(&h, heap.data(), 400000, nullptr, &d, 1, 0), SYTTS_OK);
    ASSERT_EQ(syTTS_SetParam(h, SYTTS_PARAM_CODE_PAGE, SYTTS_CP_UTF8), SYTTS_OK);

    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Transliterator> pinyin(
        icu::Transliterator::createInstance("Han-Latin; Latin-NumericPinyin", UTRANS_FORWARD, status));
    ASSERT_TRUE(U_SUCCESS(status) && pinyin);
    DirectReadings readings;
    ASSERT_TRUE(readings.ready());
    // 㐂 has no reading: the mapper drops it.
    const std::string unread = "㐂";
    ASSERT_EQ(readings.syllableCode(0x3402), 0u);

    uint32_t labelled = 0, refused = 0, outside = 0, losing = 0;
    for (const std::string &name : adminNames()) {
        const icu::UnicodeString u = icu::UnicodeString::fromUTF8(name);
        if (u.countChar32() > 33)
            continue;
        std::vector<Syllable> syllables;
        bool readable = true;
        for (int32_t i = 0; i < u.length(); i = u.moveIndex32(i, 1)) {
            Syllable s;
            readable = readable && icuSyllable(*pinyin, u.char32At(i), &s);
            syllables.push_back(s);
        }
        if (!readable)
            continue;
        SCOPED_TRACE(name);
        std::string exact, capitals;
        for (const Syllable &s : syllables) {
            exact += s.letters + std::to_string(s.tone);
            capitals += static_cast<char>(std::toupper(static_cast<unsigned char>(s.letters[0])));
            capitals += s.letters.substr(1);
        }
        char out[1024];
        if (!mapperReads(name, readings)) {
            // A character the mapper does not map is refused, not dropped.
            EXPECT_EQ(syTTS_SymbolLabel(h, name.data(), static_cast<int32_t>(name.size()), exact.data(),
                                        static_cast<int32_t>(exact.size()), out, sizeof out, 1),
                      SYTTS_ERR_ARGUMENT);
            ++refused;
            continue;
        }
        outside += inGb2312(name) ? 0 : 1;
        if (syllables.size() < 33) {
            // The name with a character the mapper drops after its first
            // one, given a syllable all the same: refused.
            const int32_t cut = u.moveIndex32(0, 1);
            std::string first, rest;
            u.tempSubString(0, cut).toUTF8String(first);
            u.tempSubString(cut).toUTF8String(rest);
            const std::string text = first + unread + rest;
            const std::string head = syllables[0].letters + std::to_string(syllables[0].tone);
            const std::string withA = head + "a1" + exact.substr(head.size());
            EXPECT_EQ(syTTS_SymbolLabel(h, text.data(), static_cast<int32_t>(text.size()), withA.data(),
                                        static_cast<int32_t>(withA.size()), out, sizeof out, 1),
                      SYTTS_ERR_ARGUMENT)
                << withA;
            ++losing;
        }
        // Exact mode: the pinyin's syllables and tones.
        std::memset(out, 0, sizeof out);
        ASSERT_EQ(syTTS_SymbolLabel(h, name.data(), static_cast<int32_t>(name.size()), exact.data(),
                                    static_cast<int32_t>(exact.size()), out, sizeof out - 1, 1),
                  SYTTS_OK)
            << exact;
        std::vector<Syllable> got = annotations(out, '=');
        ASSERT_EQ(got.size(), syllables.size()) << out;
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].letters, engineName(syllables[i].letters)) << out;
            EXPECT_EQ(got[i].tone, syllables[i].tone) << out;
        }
        // Reading mode, syllables marked by capitals: the same syllables,
        // with the first reading's tone (ICU's reading is listed first).
        std::memset(out, 0, sizeof out);
        ASSERT_EQ(syTTS_SymbolLabel(h, name.data(), static_cast<int32_t>(name.size()), capitals.data(),
                                    static_cast<int32_t>(capitals.size()), out, sizeof out - 1, 0),
                  SYTTS_OK)
            << capitals;
        got = annotations(out, '+');
        ASSERT_EQ(got.size(), syllables.size()) << out;
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].letters, engineName(syllables[i].letters)) << out;
            EXPECT_EQ(got[i].tone, syllables[i].tone) << out;
        }
        // Reading mode in lower case: the syllables may be cut otherwise
        // (xian: xi|an or xian), but some cut uses the whole pinyin.
        std::string lower;
        for (const Syllable &s : syllables)
            lower += s.letters;
        std::memset(out, 0, sizeof out);
        ASSERT_EQ(syTTS_SymbolLabel(h, name.data(), static_cast<int32_t>(name.size()), lower.data(),
                                    static_cast<int32_t>(lower.size()), out, sizeof out - 1, 0),
                  SYTTS_OK)
            << lower;
        got = annotations(out, '+');
        ASSERT_EQ(got.size(), syllables.size()) << out;
        std::string spelled;
        for (const Syllable &s : got)
            spelled += userForm(s.letters);
        EXPECT_EQ(spelled, lower) << out;
        ++labelled;
    }
    std::printf("admin names labelled: %u (with a character outside GB2312: %u), refused (a character the "
                "mapper drops): %u\n",
                labelled, outside, refused);
    EXPECT_GT(labelled, 2500u);
    EXPECT_LT(refused, labelled / 20);
    // The names' characters outside GB2312 (埇, 鄠, 硚, ...) were among them.
    EXPECT_GT(outside, 0u);
    EXPECT_GT(losing, 2500u);
    syTTS_Destroy(h);
}

}  // namespace
}  // namespace navi::speechtest
