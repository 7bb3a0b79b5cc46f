// The symbol table the router reads aloud: 59 rows in the order of the
// symbols as this test lists them, each code the two-byte GBK code ICU gives
// for the symbol (so the table is also in code order), the Chinese readings
// the GBK bytes of their text, and the English readings plain words.
#include <gtest/gtest.h>
#include <unicode/ucnv.h>

#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "speech/engine/data/sy_engine_data.h"

namespace {

std::string convert(const char *codePage, const std::string &utf8)
{
    UErrorCode status = U_ZERO_ERROR;
    std::vector<char> out(utf8.size() * 2 + 4);
    const int32_t n = ucnv_convert(codePage, "UTF-8", out.data(), static_cast<int32_t>(out.size()), utf8.data(),
                                   static_cast<int32_t>(utf8.size()), &status);
    EXPECT_TRUE(U_SUCCESS(status)) << u_errorName(status);
    return std::string(out.data(), static_cast<size_t>(n));
}

// The symbols in table order.
const char *const kSymbols[] = {
    "～", "‖", "±", "×", "÷", "∧", "∨", "∑", "∏", "∪", "∩", "∈", "√", "⊥", "∥", "∠", "⌒", "∫", "∮", "≡",
    "≌", "≈", "∽", "∝", "≠", "≮", "≯", "≤", "≥", "∞", "∵", "∴", "♂", "♀", "°", "′", "″", "℃", "＄", "￠",
    "￡", "‰", "§", "№", "△", "€", "＃", "￥", "％", "＆", "＊", "＋", "＜", "＝", "＞", "＠", "＼", "＿", "｜",
};

const sySymbolRow *row(const std::string &utf8)
{
    const std::string code = convert("GB18030", utf8);
    for (uint32_t i = 0; i < syData_SymbolCount; ++i) {
        if (syData_Symbols[i].code == (static_cast<uint8_t>(code[0]) << 8 | static_cast<uint8_t>(code[1])))
            return &syData_Symbols[i];
    }
    return nullptr;
}

TEST(SySymbols, CodesAreIcusGbkCodesOfTheSymbolsInOrder)
{
    ASSERT_EQ(syData_SymbolCount, std::size(kSymbols));
    std::set<uint16_t> distinct;
    for (uint32_t i = 0; i < syData_SymbolCount; ++i) {
        SCOPED_TRACE(kSymbols[i]);
        // GB18030 agrees with GBK on every two-byte code and gives the euro
        // sign its two-byte code (the GBK converter answers 0x80).
        const std::string code = convert("GB18030", kSymbols[i]);
        ASSERT_EQ(code.size(), 2u);
        EXPECT_EQ(syData_Symbols[i].code, static_cast<uint8_t>(code[0]) << 8 | static_cast<uint8_t>(code[1]));
        if (std::strcmp(kSymbols[i], "€") != 0) {
            EXPECT_EQ(convert("GBK", kSymbols[i]), code);
        }
        if (i > 0) {
            EXPECT_GT(syData_Symbols[i].code, syData_Symbols[i - 1].code);
        }
        distinct.insert(syData_Symbols[i].code);
    }
    EXPECT_EQ(distinct.size(), 59u);
    EXPECT_EQ(row("€")->code, 0xA2E3);
}

TEST(SySymbols, ReadingsAsTheyAreSpoken)
{
    struct Expected {
        const char *symbol;
        const char *cn;  // UTF-8
        const char *en;
    };
    // The readings the table must give, the corrected English ones among
    // them.
    const Expected rows[] = {
        {"～", "至", "to"},
        {"±", "正负", "plus or minus"},
        {"÷", "除以", "is divided by"},
        {"√", "正确", "right"},
        {"∮", "围道积分", "contour integral"},
        {"≌", "全等于", "is congruent to"},
        {"°", "度", "degree"},
        {"＄", "美元", "dollar"},
        {"￠", "分", "cent"},
        {"№", "第", "number"},
        {"€", "欧元", "euro"},
        {"＃", "井号", "sharp"},
        {"￥", "金额", "yuan"},
        {"＠", "at", "at"},
        {"｜", "竖线", "vertical line"},
    };
    for (const Expected &e : rows) {
        SCOPED_TRACE(e.symbol);
        const sySymbolRow *r = row(e.symbol);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(std::string(r->cn), convert("GBK", e.cn));
        EXPECT_STREQ(r->en, e.en);
    }
}

TEST(SySymbols, EveryReadingSplitsIntoWords)
{
    for (uint32_t i = 0; i < syData_SymbolCount; ++i) {
        const sySymbolRow &r = syData_Symbols[i];
        SCOPED_TRACE(kSymbols[i]);
        for (const char *reading : {r.cn, r.en}) {
            const std::string s = reading;
            // Non-empty words between single blanks: every piece the router
            // routes is a word.
            EXPECT_FALSE(s.empty());
            EXPECT_NE(s.front(), ' ');
            EXPECT_NE(s.back(), ' ');
            EXPECT_EQ(s.find("  "), std::string::npos);
        }
        for (const char *c = r.en; *c != 0; ++c)
            EXPECT_TRUE((*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z') || *c == ' ') << r.en;
        // A Chinese reading is GBK text (two-byte characters), or plain
        // letters ("at").
        const auto *cn = reinterpret_cast<const uint8_t *>(r.cn);
        const size_t n = std::strlen(r.cn);
        for (size_t k = 0; k < n;) {
            if (cn[k] >= 0x81) {
                ASSERT_LT(k + 1, n);
                EXPECT_GE(cn[k + 1], 0x40);
                k += 2;
            } else {
                EXPECT_TRUE(cn[k] == ' ' || (cn[k] >= 'a' && cn[k] <= 'z'));
                ++k;
            }
        }
    }
}

}  // namespace
