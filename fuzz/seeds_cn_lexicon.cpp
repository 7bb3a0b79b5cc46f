// Seeds of fuzz_sy_cn_lexicon, written with the voice-pack builder (tools/irf):
// Chinese lexicons from writeChineseLexicon, each behind a flags byte and a
// text that holds some of their words (input layout in
// fuzz/fuzz_sy_cn_lexicon.cpp), and copies broken on purpose (index words
// and blocks past the section, list sizes past the block, an extended
// part-of-speech index naming no string, a tag string without NUL, a reading
// number past its character's readings, string tables outside the section).
#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "fuzz/pack_fuzz_common.h"
#include "speech/engine/data/sy_cn_syllables.h"
#include "tools/irf/lexicons.h"

namespace {

namespace irf = navi::irf;
using Bytes = std::vector<uint8_t>;
using navi::packfuzz::gbkText;
using navi::packfuzz::textInput;
using navi::packfuzz::writeSeed;

// Each constant is a two-byte GBK code with the lead byte in the high half, which is the split
// IndexPosition relies on.
constexpr uint16_t kZhong = 0xD6D0, kHua = 0xBBAA, kRen = 0xC8CB, kMin = 0xC3F1;
constexpr uint16_t kGong = 0xB9B2, kHe = 0xBACD, kGuo = 0xB9FA;
constexpr uint16_t kSan = 0xC8FD, kShi = 0xCAAE, kWu = 0xCEE5, kDian = 0xB5E3;
constexpr uint16_t kQi = 0xC6F3, kQu = 0xB1FF;

// Gives the slot of a character in the section's index, where the trail byte picks a row of 72
// slots and the lead byte the slot in it. 0xD6D0 gives (0xD0 - 0xA1) * 72 + (0xD6 - 0xB0) = 47 *
// 72 + 38 = 3422. The arithmetic is unsigned, so a lead byte below 0xB0 or a trail byte below 0xA1
// would wrap to a huge position.
uint32_t IndexPosition(uint16_t c)
{
    const uint32_t first = c >> 8, second = c & 0xFF;
    return (second - 0xA1) * 72 + (first - 0xB0);
}

// Packs a syllable as table row plus one above a four-bit digit, so row 0 still gives a nonzero
// code: row 0 with digit 1 is 0x11. The digit must stay below 16 or it would run into the row.
uint16_t Code(uint32_t row, uint32_t digit)
{
    return static_cast<uint16_t>((row + 1) << 4 | digit);
}

// The lookup result goes into Code unchecked, so the form has to be one the syllable table holds.
uint16_t Mandarin(const char *form, uint32_t digit)
{
    return Code(sySyl_FindMandarin(form, static_cast<uint32_t>(std::strlen(form))), digit);
}

irf::CnChar Char(uint16_t code, std::vector<uint16_t> readings, uint8_t cost = 20)
{
    irf::CnChar c;
    c.code = code;
    c.cost = cost;
    c.readings = std::move(readings);
    return c;
}

// A word stores just the characters after its first, since it hangs on the entry of that first
// character: 中华 is {kHua} in 中's list.
irf::CnWord Word(std::vector<uint16_t> rest, uint8_t cost)
{
    irf::CnWord w;
    w.rest = std::move(rest);
    w.cost = cost;
    return w;
}

// Builds the main lexicon, whose entries refer to posStrings and tagStrings by position, so new
// strings belong at the end of those lists.
irf::CnLexicon Lexicon()
{
    irf::CnLexicon lex;
    lex.posStrings = {"n", "v", "ns", "a", "d", "m", "q", "p", "s", "t", "u", "r", "y", "k", "h", "nvq", "}Rox|cf"};
    lex.tagStrings = {"", "ab", "xyz", "abcdefghi"};
    // The broken copies in ChineseLexiconSeeds patch 中's block at fixed offsets. Another reading,
    // a longer part-of-speech entry or more tag scores here would move the list sizes at +10, 中国
    // at +16 and 中华 at +30, and the patches would then hit other fields.
    irf::CnChar zhong = Char(kZhong, {Mandarin("zhong", 1), Mandarin("zhong", 4)});
    zhong.alone = 1;
    zhong.pos = {15, {3, 4}};
    // Tag string 1 is "ab" and comes with two scores; the three-letter string 2 further down comes
    // with three.
    zhong.tags = {1, {10, 200}};
    irf::CnWord zh = Word({kHua}, 0);
    // One reading number per character, counted from 0: 1 picks the second reading of 中, zhong4,
    // and 0 the single reading of 华.
    zh.readings = std::vector<uint8_t>{1, 0};
    zh.tags = {1, {2, 4}};
    zhong.words.push_back(zh);
    irf::CnWord zg = Word({kGuo}, 5);
    zg.flagged = true;
    // Index 16 is the last of the 17 part-of-speech strings. The copy pos-without-string replaces
    // it with 0x20, which is 32 and names none.
    zg.pos = {16, {1, 2, 3, 4, 5, 6}};
    zhong.words.push_back(zg);
    irf::CnWord zhrm = Word({kHua, kRen, kMin}, 8);
    zhrm.rhythm = 3;
    zhrm.tags = {2, {255, 4, 7}};
    zhong.words.push_back(zhrm);
    lex.characters.push_back(zhong);
    lex.characters.push_back(Char(kHua, {Mandarin("hua", 2)}));
    irf::CnChar ren = Char(kRen, {Mandarin("ren", 2)});
    ren.words.push_back(Word({kMin}, 0));
    lex.characters.push_back(ren);
    lex.characters.push_back(Char(kMin, {Mandarin("min", 2)}));
    irf::CnChar gong = Char(kGong, {Mandarin("gong", 4)});
    irf::CnWord ghg = Word({kHe, kGuo}, 4);
    ghg.rhythm = 2;
    gong.words.push_back(ghg);
    gong.words.push_back(Word({kHe}, 0));
    lex.characters.push_back(gong);
    lex.characters.push_back(Char(kHe, {Mandarin("he", 2), Mandarin("he", 4)}));
    lex.characters.push_back(Char(kGuo, {Mandarin("guo", 2)}));
    lex.characters.push_back(Char(kSan, {Mandarin("san", 1)}));
    irf::CnChar shi = Char(kShi, {Mandarin("shi", 2)});
    shi.words.push_back(Word({kWu}, 0));
    lex.characters.push_back(shi);
    lex.characters.push_back(Char(kWu, {Mandarin("wu", 3)}));
    lex.characters.push_back(Char(kDian, {Mandarin("dian", 3)}));
    lex.characters.push_back(Char(kQi, {Mandarin("qi", 3)}));
    lex.characters.push_back(Char(kQu, {Mandarin("qu", 2)}, 3));
    return lex;
}

// A small lexicon of three characters and one word, with codes from the Cantonese syllable table.
// Most characters of the shared texts have no entry here.
irf::CnLexicon CantoneseLexicon()
{
    irf::CnLexicon lex;
    lex.posStrings = {"n"};
    lex.tagStrings = {""};
    const uint32_t row = sySyl_FindCantonese("zung", 4);
    irf::CnChar zhong = Char(kZhong, {Code(row, 1)});
    zhong.words.push_back(Word({kGuo}, 0));
    lex.characters.push_back(zhong);
    lex.characters.push_back(Char(kGuo, {Code(sySyl_FindCantonese("gwok", 4), 3)}));
    lex.characters.push_back(Char(kQu, {Code(sySyl_FindCantonese("keoi", 4), 5)}));
    return lex;
}

// Reads a little-endian value without a bounds check, so at + 3 must lie inside b. The casts come
// before the shifts because a byte would otherwise be promoted to a signed int.
uint32_t U32(const Bytes &b, size_t at)
{
    return static_cast<uint32_t>(b[at]) | static_cast<uint32_t>(b[at + 1]) << 8 |
           static_cast<uint32_t>(b[at + 2]) << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

uint32_t U16(const Bytes &b, size_t at)
{
    return static_cast<uint32_t>(b[at]) | static_cast<uint32_t>(b[at + 1]) << 8;
}

// Keeps the low 16 bits of v and drops the rest, so offsets written with it must be below 65536.
void SetU16(Bytes &b, size_t at, uint32_t v)
{
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
}

void SetU32(Bytes &b, size_t at, uint32_t v)
{
    for (size_t i = 0; i < 4; ++i)
        b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// Follows the index to a character's block. The index starts at byte 8, behind the offsets of the
// two string tables at 0 and 4, so the entry of 中 is at 8 + 4 * 3422 = 13696.
uint32_t Block(const Bytes &b, uint16_t c)
{
    return U32(b, 8 + 4 * IndexPosition(c));
}

}  // namespace

bool ChineseLexiconSeeds(const std::string &root)
{
    const std::string dir = root + "/sy_cn_lexicon/";
    std::string error;
    const auto good = irf::writeChineseLexicon(Lexicon(), &error);
    const auto canto = irf::writeChineseLexicon(CantoneseLexicon(), &error);
    if (!good || !canto)
        return false;
    // The text runs through 中华人民, 共和国 and 十五, so shorter words such as 人民 and 共和 compete with
    // longer ones.
    const Bytes words = gbkText({kZhong, kHua, kRen, kMin, kGong, kHe, kGuo, kSan, kShi, kWu, kDian, kSan, kQi, kQu});
    // A direct-reading character (ma3 in its bytes), an extra character
    // outside the table and a punctuation mark among the words.
    const uint32_t direct = (Mandarin("ma", 3) + 65536u - 49024u) % 65536u;
    // Splits the shifted code into a lead byte of 0x81 + (code >> 7) and a trail byte of its low
    // seven bits. A code of 0x123 becomes 0x41A3 after the shift and then the bytes 0x83 0x23.
    Bytes mixed = gbkText({kZhong, static_cast<uint16_t>((direct >> 7) << 8 | (direct & 0x7F)), 0xF0FF, 0xA1A3, kGuo});
    // Bit 0 of the flags is set just for the two seeds that carry the Cantonese section.
    bool ok = writeSeed(dir + "words", textInput(0, words, *good)) &&
              writeSeed(dir + "words-cached-taiwan", textInput(6, words, *good)) &&
              writeSeed(dir + "mixed-usermode", textInput(8, mixed, *good)) &&
              writeSeed(dir + "cantonese", textInput(1, words, *canto)) &&
              writeSeed(dir + "cantonese-cached", textInput(3, mixed, *canto));

    // Broken copies: the byte each one breaks. 中's block: flags, extended
    // part of speech (index word + 2 bytes), tag word, one score word, one
    // list-size word, two readings (+16), then 中国 at +16 (header, 国,
    // part-of-speech index word at +20, 6 bytes, data word) and 中华 at +30
    // (header, 华, data word at +34, one score word).
    const std::vector<std::pair<std::string, std::function<void(Bytes &)>>> broken = {
        {"index-past-section", [](Bytes &b) { SetU32(b, 8 + 4 * IndexPosition(kZhong), static_cast<uint32_t>(b.size()) + 64); }},
        {"block-at-end", [](Bytes &b) { SetU32(b, 8 + 4 * IndexPosition(kZhong), static_cast<uint32_t>(b.size() & ~size_t{1}) - 2); }},
        {"list-sizes-past", [](Bytes &b) { SetU16(b, Block(b, kZhong) + 10, 0xFFFF); }},
        {"pos-without-string", [](Bytes &b) { SetU16(b, Block(b, kZhong) + 20, 0x20); }},
        {"tag-without-nul",
         [](Bytes &b) {
             // Entry 3 of the tag table, at table + 6, is the offset of "abcdefghi" from the
             // table's start. Nine bytes on is its closing NUL, which the edit overwrites.
             const uint32_t table = U32(b, 4);
             b[table + U16(b, table + 6) + 9] = 'j';
         }},
        {"reading-number-past",
         [](Bytes &b) {
             // Puts 2 into bits 11 to 13 of 中华's data word. 中 has readings 0 and 1 and 华 has just
             // 0, so 2 names no reading of either.
             const uint32_t at = Block(b, kZhong) + 34;
             SetU16(b, at, (U16(b, at) & ~0x3800u) | 2u << 11);
         }},
        {"pos-table-outside", [](Bytes &b) { SetU32(b, 0, static_cast<uint32_t>(b.size()) + 2); }},
        {"tag-string-outside",
         [](Bytes &b) {
             // Entry 1 is the offset of "ab", which 中 and 中华 use. Counted from the table, the new
             // offset lands ten bytes past the end of the section.
             const uint32_t table = U32(b, 4);
             SetU16(b, table + 2, static_cast<uint32_t>(b.size()) - table + 10);
         }},
        {"header-without-bit15", [](Bytes &b) { SetU16(b, Block(b, kZhong) + 30, U16(b, Block(b, kZhong) + 30) & 0x7FFF); }},
        {"truncated", [](Bytes &b) { b.resize(b.size() / 2); }},
    };
    // Each edit gets a fresh copy of the good section, because the edits find their targets by
    // reading offsets that an earlier edit could have changed.
    for (const auto &[name, edit] : broken) {
        Bytes b = *good;
        edit(b);
        ok = ok && writeSeed(dir + name, textInput(0, words, b));
    }
    return ok;
}
