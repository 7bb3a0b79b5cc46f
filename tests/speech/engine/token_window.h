// Token windows written as text, for the tests of the recognisers and the
// region classifier: a small tokenizer of its own (not the preprocessor's),
// so that a case reads as the text it stands for.
//   ASCII letters      one letter token (type 5) per run
//   ASCII digits       one digit token (type 3) per run
//   space / newline    the blank symbols A1 A1 / DC 87
//   other ASCII marks  one symbol each, with the code the single-byte rule
//                      gives them (A3 and the byte with its top bit set)
//   {inner}            one markup token (type 1): ［inner］
//   other characters   their GBK code (ICU): Chinese characters (first byte
//                      B0-F7, second above A0) join a Chinese token (type
//                      6), anything else is one symbol each
#pragma once

#include <gtest/gtest.h>
#include <unicode/ucnv.h>

#include <cstdint>
#include <string>
#include <vector>

#include "speech/engine/text/sy_recognise.h"

namespace navi::speechtest {

struct TokenWindow {
    std::vector<uint8_t> types;
    std::vector<uint16_t> offsets;
    std::vector<uint16_t> lengths;
    std::vector<uint8_t> text;

    TokenWindow &add(uint8_t type, const std::vector<uint8_t> &bytes)
    {
        types.push_back(type);
        offsets.push_back(static_cast<uint16_t>(text.size()));
        lengths.push_back(static_cast<uint16_t>(bytes.size()));
        text.insert(text.end(), bytes.begin(), bytes.end());
        return *this;
    }

    // Appends to the last token when it has the type, else adds one.
    void extend(uint8_t type, const std::vector<uint8_t> &bytes)
    {
        if (!types.empty() && types.back() == type) {
            text.insert(text.end(), bytes.begin(), bytes.end());
            lengths.back() = static_cast<uint16_t>(lengths.back() + bytes.size());
        } else {
            add(type, bytes);
        }
    }

    TokenWindow &append(const std::string &utf8)
    {
        size_t i = 0;
        while (i < utf8.size()) {
            const auto c = static_cast<uint8_t>(utf8[i]);
            if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
                extend(SY_TOKEN_LETTERS, {c});
                ++i;
            } else if (c >= '0' && c <= '9') {
                extend(SY_TOKEN_DIGITS, {c});
                ++i;
            } else if (c == '{') {
                const size_t close = utf8.find('}', i);
                std::vector<uint8_t> tag{0xA3, 0xDB};
                tag.insert(tag.end(), utf8.begin() + static_cast<long>(i) + 1, utf8.begin() + static_cast<long>(close));
                tag.push_back(0xA3);
                tag.push_back(0xDD);
                add(SY_TOKEN_TAG, tag);
                i = close + 1;
            } else if (c < 0x80) {
                if (c == ' ')
                    add(SY_TOKEN_SYMBOL, {0xA1, 0xA1});
                else if (c == '\n')
                    add(SY_TOKEN_SYMBOL, {0xDC, 0x87});
                else
                    add(SY_TOKEN_SYMBOL, {0xA3, static_cast<uint8_t>(c | 0x80)});
                ++i;
            } else {
                size_t n = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
                const std::vector<uint8_t> g = gbk(utf8.substr(i, n));
                if (g.size() == 2 && g[0] >= 0xB0 && g[0] <= 0xF7 && g[1] > 0xA0)
                    extend(SY_TOKEN_CHINESE, g);
                else
                    add(SY_TOKEN_SYMBOL, g);
                i += n;
            }
        }
        return *this;
    }

    uint32_t size() const { return static_cast<uint32_t>(types.size()); }

    syTokenView view() const
    {
        syTokenView v;
        v.count = size();
        v.types = types.data();
        v.text = text.data();
        v.offsets = offsets.data();
        v.lengths = lengths.data();
        return v;
    }

    static std::vector<uint8_t> gbk(const std::string &utf8)
    {
        UErrorCode err = U_ZERO_ERROR;
        UConverter *conv = ucnv_open("GB18030", &err);
        char out[16];
        const int32_t n = ucnv_fromAlgorithmic(conv, UCNV_UTF8, out, sizeof out, utf8.data(),
                                               static_cast<int32_t>(utf8.size()), &err);
        ucnv_close(conv);
        EXPECT_TRUE(U_SUCCESS(err)) << utf8;
        return U_SUCCESS(err) ? std::vector<uint8_t>(out, out + n) : std::vector<uint8_t>{};
    }
};

inline TokenWindow tokens(const std::string &utf8)
{
    TokenWindow w;
    w.append(utf8);
    return w;
}

}  // namespace navi::speechtest
