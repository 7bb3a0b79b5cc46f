// The shipped Mandarin lexicon and the mapper's direct-reading codes, as the
// data set's voice pack carries them.
//
// The lexicon section is read here by a small parse of its own (index,
// character blocks, word lists), independent of the engine's reader, and
// segmented by the cheapest path the way the engine segments (one-character
// words 142 plus their extra cost, longer words 110 plus theirs, ties to the
// longer word). Expectations come from outside the generator: the
// hand-written list data/speech/cn-names-check.txt, ICU's Han-Latin as the
// peer for the readings nobody corrected, and the hand-kept reading files
// read here with a parse of their own.
#include <gtest/gtest.h>

#include <unicode/translit.h>
#include <unicode/ucnv.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "speech/engine/chinese/sy_cn_lex.h"
#include "speech/engine/data/sy_cn_syllables.h"
#include "speech/engine/data/sy_ids.h"
#include "speech/engine/data/sy_layouts.h"
#include "speech/engine/data/sy_props.h"
#include "speech/engine/text/sy_charmap.h"
#include "tests/speech/engine/cn_heard.h"
#include "tests/speech/engine/cn_sources.h"
#include "tests/speech/engine/text_fixture.h"

namespace {

using namespace navi::speechtest;

// ---- Text and syllables ----

using navi::speechtest::cn::utf32;
using navi::speechtest::cn::utf8;

// A pinyin syllable ("xia4", "bian5", "de", "lü4", "n2") as the Mandarin
// table's code, 0 when it is none.
uint16_t code(std::string s)
{
    const navi::speechtest::cn::WrittenSyllable w = navi::speechtest::cn::readPinyin(std::move(s));
    return w.row == SY_CN_NONE || w.digit == 0 ? 0 : static_cast<uint16_t>((w.row + 1) << 4 | w.digit);
}

std::string spell(uint16_t c)
{
    char buf[SY_CN_FORM_BYTES] = {};
    if (sySyl_SpellMandarin((c >> 4) - 1u, buf) == 0)
        return "?" + std::to_string(c);
    return std::string(buf) + std::to_string(c & 0xF);
}

std::string spell(const std::vector<uint16_t> &codes)
{
    std::string out;
    for (uint16_t c : codes)
        out += (out.empty() ? "" : " ") + spell(c);
    return out;
}

// ---- ICU, the peer ----

class Icu {
public:
    Icu()
    {
        UErrorCode status = U_ZERO_ERROR;
        pinyin_.reset(icu::Transliterator::createInstance("Han-Latin; Latin-NumericPinyin", UTRANS_FORWARD, status));
        EXPECT_TRUE(U_SUCCESS(status));
        status = U_ZERO_ERROR;
        gb2312_ = ucnv_open("GB2312", &status);
        EXPECT_TRUE(U_SUCCESS(status));
    }
    ~Icu() { ucnv_close(gb2312_); }
    Icu(const Icu &) = delete;
    Icu &operator=(const Icu &) = delete;

    // One code per character (0: no syllable), or empty when ICU does not
    // give one syllable per character.
    std::vector<uint16_t> read(const std::u32string &text) const
    {
        icu::UnicodeString s = icu::UnicodeString::fromUTF8(utf8(text));
        pinyin_->transliterate(s);
        std::string out;
        s.toUTF8String(out);
        std::istringstream in(out);
        std::vector<uint16_t> codes;
        for (std::string w; in >> w;)
            codes.push_back(code(w));
        if (codes.size() == text.size())
            return codes;
        codes.clear();
        for (char32_t c : text)
            codes.push_back(read(std::u32string(1, c)).at(0));
        return codes;
    }

    // The GB2312 ideographs by GBK code (lead byte high).
    std::map<uint16_t, char32_t> gb2312Ideographs() const
    {
        std::map<uint16_t, char32_t> out;
        for (unsigned lead = 0xB0; lead <= 0xF7; ++lead)
            for (unsigned trail = 0xA1; trail <= 0xFE; ++trail) {
                const char b[2] = {static_cast<char>(lead), static_cast<char>(trail)};
                UChar u[4];
                UErrorCode status = U_ZERO_ERROR;
                ucnv_reset(gb2312_);
                const int32_t n = ucnv_toUChars(gb2312_, u, 4, b, 2, &status);
                if (U_SUCCESS(status) && n == 1 && u[0] >= 0x4E00 && u[0] <= 0x9FA5)
                    out[static_cast<uint16_t>(lead << 8 | trail)] = u[0];
            }
        return out;
    }

private:
    std::unique_ptr<icu::Transliterator> pinyin_;
    UConverter *gb2312_ = nullptr;
};

// ---- The hand-kept reading sources, read here on their own ----

struct Corrections {
    std::map<char32_t, uint16_t> alone, replace, place;
    std::map<char32_t, std::vector<uint16_t>> more;  // readings-extra.txt and plain fixes
    std::map<std::u32string, std::vector<uint16_t>> words;  // cn-words.txt lines with readings

    Corrections()
    {
        for (const char *file : {"data/speech/readings-extra.txt", "data/speech/cn-readings-fix.txt"})
            for (const std::vector<std::string> &f : sourceLines(NAVI_SOURCE_DIR, file)) {
                const char32_t c = utf32(f[0]).at(0);
                for (size_t i = 1; i < f.size(); ++i) {
                    const char mark = f[i][0];
                    const bool marked = mark == '*' || mark == '=' || mark == '@';
                    const uint16_t r = code(marked ? f[i].substr(1) : f[i]);
                    EXPECT_NE(r, 0) << file << " " << f[0] << " " << f[i];
                    if (mark == '*')
                        alone[c] = r;
                    else if (mark == '=')
                        replace[c] = r;
                    else if (mark == '@')
                        place[c] = r;
                    else
                        more[c].push_back(r);
                }
            }
        for (std::vector<std::string> f : sourceLines(NAVI_SOURCE_DIR, "data/speech/cn-words.txt")) {
            if (f[0] == "suffix")
                f.erase(f.begin());
            if (f.size() <= 2)
                continue;
            std::vector<uint16_t> r;
            for (size_t i = 2; i < f.size(); ++i)
                r.push_back(code(f[i]));
            words[utf32(f[0])] = r;
        }
    }

    // The readings the sources give a text: the longest listed word with
    // readings first, ICU (corrected) between them.
    std::vector<uint16_t> resolve(const Icu &icu, const std::u32string &text, bool inPlace) const
    {
        std::vector<uint16_t> out;
        std::u32string run;
        auto flush = [&] {
            if (run.empty())
                return;
            std::vector<uint16_t> r = icu.read(run);
            const std::vector<uint16_t> usual = aloneIcu(icu, run);
            for (size_t i = 0; i < run.size(); ++i) {
                if (inPlace && place.count(run[i]))
                    r[i] = place.at(run[i]);
                else if (replace.count(run[i]) && r[i] == usual[i])
                    r[i] = replace.at(run[i]);
            }
            out.insert(out.end(), r.begin(), r.end());
            run.clear();
        };
        for (size_t i = 0; i < text.size();) {
            size_t n = std::min<size_t>(text.size() - i, 8);
            while (n >= 2 && !words.count(text.substr(i, n)))
                --n;
            if (n < 2) {
                run += text[i++];
                continue;
            }
            flush();
            const std::vector<uint16_t> &r = words.at(text.substr(i, n));
            out.insert(out.end(), r.begin(), r.end());
            i += n;
        }
        flush();
        return out;
    }

    static std::vector<uint16_t> aloneIcu(const Icu &icu, const std::u32string &run)
    {
        std::vector<uint16_t> out;
        for (char32_t c : run)
            out.push_back(icu.read(std::u32string(1, c)).at(0));
        return out;
    }
};

// ---- The lexicon section, parsed here ----

struct Entry {
    std::vector<uint8_t> numbers;  // reading number per character
    uint8_t cost = 0;
    std::string pos;
};

struct CharBlock {
    std::vector<uint16_t> readings;
    uint8_t alone = 0;
    uint8_t cost = 0;
    std::string pos;
    std::map<std::vector<uint16_t>, Entry> words;  // the remaining characters -> entry
};

class Lexicon {
public:
    // Parses the whole section; false (with the reason) on anything that
    // does not fit.
    bool parse(const std::vector<uint8_t> &b, std::string *why)
    {
        bytes_ = &b;
        if (b.size() < SY_CNLEX_INDEX_OFFSET + 4 * (SY_CNLEX_GB_CHARS + SY_CNLEX_EXTRA_CHARS))
            return fail(why, "section too short");
        posTable_ = u32(0);
        for (uint32_t i = 0; i < SY_CNLEX_GB_CHARS + SY_CNLEX_EXTRA_CHARS; ++i) {
            const uint32_t word = u32(SY_CNLEX_INDEX_OFFSET + 4 * i);
            if (word & SY_CNLEX_NO_ENTRY)
                continue;
            const uint16_t c = i < SY_CNLEX_GB_CHARS
                                   ? static_cast<uint16_t>((0xB0 + i % SY_CNLEX_ROW) << 8 | (0xA1 + i / SY_CNLEX_ROW))
                                   : static_cast<uint16_t>((0xB0 + i - SY_CNLEX_GB_CHARS) << 8 | 0xFF);
            if (!block(word, chars_[c], why))
                return fail(why, *why + " (character " + std::to_string(c) + ")");
        }
        return true;
    }

    const CharBlock *find(uint16_t c) const
    {
        auto it = chars_.find(c);
        return it == chars_.end() ? nullptr : &it->second;
    }
    const std::map<uint16_t, CharBlock> &chars() const { return chars_; }

    // The part-of-speech table: its strings in index order.
    std::vector<std::string> posTable() const
    {
        std::vector<std::string> out;
        const size_t count = u16(posTable_) / 2;
        for (size_t i = 0; i < count; ++i)
            out.push_back(posString(static_cast<uint32_t>(i)));
        return out;
    }

    // A word's readings when the lexicon holds it as one entry.
    std::optional<std::vector<uint16_t>> word(const std::vector<uint16_t> &text) const
    {
        const CharBlock *first = find(text.at(0));
        if (first == nullptr)
            return std::nullopt;
        auto it = first->words.find(std::vector<uint16_t>(text.begin() + 1, text.end()));
        if (it == first->words.end())
            return std::nullopt;
        std::vector<uint16_t> out;
        for (size_t i = 0; i < text.size(); ++i)
            out.push_back(find(text[i])->readings.at(it->second.numbers[i]));
        return out;
    }

private:
    static bool fail(std::string *why, const std::string &text)
    {
        *why = text;
        return false;
    }
    uint16_t u16(size_t at) const
    {
        if (at + 2 > bytes_->size())
            throw std::out_of_range("past the section");
        return static_cast<uint16_t>((*bytes_)[at] | (*bytes_)[at + 1] << 8);
    }
    uint32_t u32(size_t at) const { return u16(at) | static_cast<uint32_t>(u16(at + 2)) << 16; }

    std::string posString(uint32_t index) const
    {
        const size_t at = posTable_ + u16(posTable_ + 2 * index);
        std::string s;
        for (size_t i = at; i < bytes_->size() && (*bytes_)[i] != 0; ++i)
            s += static_cast<char>((*bytes_)[i]);
        return s;
    }

    // The part-of-speech field at its header and the words after it.
    std::string pos(unsigned field, size_t &at) const
    {
        if (field != SY_CNLEX_POS_EXTENDED)
            return posString(field);
        const std::string s = posString((u16(at) & 0xFF) + SY_CNLEX_POS_EXTENDED);
        at += 2 + (s.size() >= 3 ? (s.size() - 1) & ~size_t{1} : 0);
        return s;
    }

    bool block(uint32_t at, CharBlock &c, std::string *why)
    {
        try {
            size_t o = at;
            const uint16_t flags = u16(o);
            o += 2;
            c.cost = flags & 0xFF;
            const unsigned count = (flags >> 12) & 7;
            c.alone = flags >> 15;
            c.pos = pos((flags >> 8) & 0xF, o);
            const uint16_t tag = u16(o);
            o += 2;
            if ((tag & 0xFF) != 0)
                return fail(why, "tag strings are not expected");
            const unsigned value = (tag >> 8) & 0x3F, form = tag >> 14;
            size_t n[3] = {0, 0, 0};
            if (form == 0) {
                n[0] = value;
            } else if (form == 1) {
                const uint16_t w = u16(o);
                o += 2;
                n[0] = w & 0xFF, n[1] = value, n[2] = w >> 8;
            } else if (form == 2) {
                const uint16_t w1 = u16(o), w2 = u16(o + 2);
                o += 4;
                n[0] = w1 & 0xFFF, n[2] = w2 & 0xFFF, n[1] = value | ((w1 >> 8) & 0xF0) | ((w2 >> 4) & 0xF00);
            }
            for (unsigned i = 0; i < count; ++i, o += 2)
                c.readings.push_back(u16(o));
            for (size_t list = 0; list < 3; ++list) {
                const size_t length = list + 2, end = o + 2 * n[list];
                std::vector<uint16_t> previous;
                while (o < end) {
                    const uint16_t head = u16(o);
                    o += 2;
                    if (!(head & SY_CNLEX_ENTRY_BIT))
                        return fail(why, "an entry without its header bit");
                    std::vector<uint16_t> rest;
                    for (size_t k = 1; k < length; ++k, o += 2)
                        rest.push_back(u16(o));
                    if (!previous.empty() && !(previous < rest))
                        return fail(why, "entries out of order");
                    previous = rest;
                    Entry e;
                    e.pos = pos((head >> 8) & 0xF, o);
                    const uint16_t data = u16(o);
                    o += 2;
                    if (length > 2) {
                        if ((u16(o) & 0x7F) != 0)
                            return fail(why, "tag strings are not expected");
                        o += 2;
                    }
                    e.cost = length == 2 ? head & 0xFF : static_cast<uint8_t>((head & 0x3F) * 4);
                    for (size_t k = 0; k < length; ++k) {
                        const unsigned shift = length == 2 ? 8 + 3 * k : 3 * k;
                        e.numbers.push_back(head & SY_CNLEX_READINGS_BIT ? (data >> shift) & 7 : 0);
                    }
                    c.words[rest] = e;
                }
                if (o != end)
                    return fail(why, "a word list overruns its size");
            }
        } catch (const std::out_of_range &) {
            return fail(why, "a block reaches past the section");
        }
        return true;
    }

    const std::vector<uint8_t> *bytes_ = nullptr;
    uint32_t posTable_ = 0;
    std::map<uint16_t, CharBlock> chars_;
};

// ---- The fixture: the data set's Mandarin pack, its lexicon and mapper ----

class MandarinData : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        pack_ = new std::vector<uint8_t>(readFileBytes(dataSetPackPath("XiaoYan")));
        icu_ = new Icu();
        sources_ = new Corrections();
    }
    static void TearDownTestSuite()
    {
        delete pack_;
        delete icu_;
        delete sources_;
        pack_ = nullptr, icu_ = nullptr, sources_ = nullptr;
    }

    void SetUp() override
    {
        ASSERT_FALSE(pack_->empty()) << dataSetPackPath("XiaoYan");
        t.open(*pack_);
        map = syCharMap_Init(t.env(), t.packs, t.params());
        ASSERT_NE(map, nullptr);
        syResItem *item = syRes_Find(t.env(), t.packs, &syId_LexiconMandarin);
        ASSERT_NE(item, nullptr) << "the pack has no Mandarin lexicon";
        section.resize(syRes_ItemSize(item));
        ASSERT_TRUE(syRes_ReadBytes(t.env(), item, section.data(), static_cast<uint32_t>(section.size())));
        syRes_FreeItem(t.env(), item);
        std::string why;
        ASSERT_TRUE(lex.parse(section, &why)) << why;
    }
    void TearDown() override
    {
        if (map != nullptr)
            syCharMap_Release(t.env(), map);
        t.close();
    }

    // The mapper's two bytes of one code point (lead byte high), 0 when it
    // drops it or gives another class than a Chinese character.
    uint16_t mapped(char32_t c)
    {
        uint8_t out[2] = {0, 0};
        uint8_t cls = 0;
        const uint32_t n = syCharMap_Map(map, static_cast<uint32_t>(c), out, &cls);
        return n == 2 && cls == 6 ? static_cast<uint16_t>(out[0] << 8 | out[1]) : 0;
    }

    static bool isDirect(uint16_t c) { return (c >> 8) >= 0x81 && (c & 0xFF) < 0x80; }
    static uint16_t directSyllable(uint16_t c) { return static_cast<uint16_t>(((c >> 8) * 128 + (c & 0xFF) + 49024) % 65536); }

    struct Segmented {
        std::vector<size_t> lengths;
        std::vector<uint16_t> readings;
    };

    // The cheapest segmentation of a text and the readings it gives.
    Segmented segment(const std::u32string &text)
    {
        std::vector<uint16_t> codes;
        for (char32_t c : text)
            codes.push_back(mapped(c));
        const size_t n = codes.size();
        std::vector<uint32_t> best(n + 1, 0);
        std::vector<size_t> take(n + 1, 1);
        for (size_t j = n; j-- > 0;) {
            const CharBlock *c = isDirect(codes[j]) ? nullptr : lex.find(codes[j]);
            best[j] = best[j + 1] + (c != nullptr ? 142u + c->cost : 110u);
            take[j] = 1;
            if (c == nullptr)
                continue;
            for (size_t length = std::min<size_t>(4, n - j); length >= 2; --length) {
                auto w = c->words.find(std::vector<uint16_t>(codes.begin() + j + 1, codes.begin() + j + length));
                if (w == c->words.end())
                    continue;
                const uint32_t cost = best[j + length] + 110u + w->second.cost;
                if (cost < best[j] || (cost == best[j] && length > take[j])) {
                    best[j] = cost;
                    take[j] = length;
                }
            }
        }
        Segmented out;
        for (size_t j = 0; j < n; j += take[j]) {
            out.lengths.push_back(take[j]);
            if (isDirect(codes[j])) {
                out.readings.push_back(directSyllable(codes[j]));
                continue;
            }
            const CharBlock *c = lex.find(codes[j]);
            if (c == nullptr) {
                out.readings.push_back(0);
                continue;
            }
            if (take[j] == 1) {
                out.readings.push_back(c->readings.at(c->alone));
                continue;
            }
            const Entry &e =
                c->words.at(std::vector<uint16_t>(codes.begin() + j + 1, codes.begin() + j + take[j]));
            for (size_t k = 0; k < take[j]; ++k)
                out.readings.push_back(lex.find(codes[j + k])->readings.at(e.numbers[k]));
        }
        return out;
    }

    std::vector<uint16_t> gbk(const std::u32string &text)
    {
        std::vector<uint16_t> out;
        for (char32_t c : text)
            out.push_back(mapped(c));
        return out;
    }

    static std::vector<uint8_t> *pack_;
    static Icu *icu_;
    static Corrections *sources_;

    TextRig t;
    syCharMap *map = nullptr;
    std::vector<uint8_t> section;
    Lexicon lex;
};

std::vector<uint8_t> *MandarinData::pack_ = nullptr;
Icu *MandarinData::icu_ = nullptr;
Corrections *MandarinData::sources_ = nullptr;

// Every GB2312 ideograph has its block with at least one reading; every
// reading is a syllable of the table with a tone digit 1-5; the readings
// hold ICU's reading (or the hand-kept replacement of it) and every further
// reading the reading files give the character; the reading alone is the
// corrected one where a file names it, else ICU's, else the first.
TEST_F(MandarinData, EveryGb2312CharacterWithItsReadings)
{
    const std::map<uint16_t, char32_t> gb = icu_->gb2312Ideographs();
    EXPECT_EQ(gb.size(), 6763u);
    for (const auto &[code16, ch] : gb) {
        const std::string name = utf8(std::u32string(1, ch));
        const CharBlock *c = lex.find(code16);
        ASSERT_NE(c, nullptr) << name;
        ASSERT_FALSE(c->readings.empty()) << name;
        ASSERT_LT(c->alone, c->readings.size()) << name;
        for (uint16_t r : c->readings) {
            EXPECT_LT((r >> 4) - 1u, SY_CN_MANDARIN_ROWS) << name;
            EXPECT_TRUE((r & 0xF) >= 1 && (r & 0xF) <= 5) << name << " " << spell(r);
        }
        auto has = [&](uint16_t r) { return std::find(c->readings.begin(), c->readings.end(), r) != c->readings.end(); };
        const uint16_t icu = icu_->read(std::u32string(1, ch)).at(0);
        const uint16_t first = sources_->replace.count(ch) ? sources_->replace.at(ch) : icu;
        if (first != 0) {
            EXPECT_TRUE(has(first)) << name << " lacks " << spell(first);
        }
        if (sources_->more.count(ch)) {
            for (uint16_t r : sources_->more.at(ch)) {
                EXPECT_TRUE(has(r)) << name << " lacks " << spell(r);
            }
        }
        const uint16_t alone = sources_->alone.count(ch) ? sources_->alone.at(ch) : first;
        if (alone != 0) {
            EXPECT_EQ(spell(c->readings[c->alone]), spell(alone)) << name;
        }
    }
}

// The reading alone of characters a person knows, polyphones among them.
TEST_F(MandarinData, CommonReadingAlone)
{
    const std::vector<std::pair<const char *, const char *>> cases = {
        {"长", "chang2"}, {"地", "di4"}, {"子", "zi3"}, {"罗", "luo2"}, {"行", "xing2"}, {"的", "de5"},
        {"中", "zhong1"}, {"了", "le5"}, {"一", "yi1"}, {"重", "zhong4"}, {"乐", "le4"}, {"都", "dou1"},
        {"和", "he2"}, {"好", "hao3"}, {"米", "mi3"}, {"点", "dian3"}, {"分", "fen1"}, {"勒", "le4"},
        {"厦", "sha4"}, {"兴", "xing4"}, {"朝", "chao2"}, {"还", "hai2"}, {"为", "wei4"}, {"车", "che1"},
        {"甸", "dian4"}, {"甚", "shen4"}, {"著", "zhu4"}, {"茄", "qie2"}, {"迹", "ji4"}, {"咳", "ke2"},
    };
    for (const auto &[text, reading] : cases) {
        const CharBlock *c = lex.find(gbk(utf32(text)).at(0));
        ASSERT_NE(c, nullptr) << text;
        EXPECT_EQ(spell(c->readings.at(c->alone)), spell(code(reading))) << text;
    }
}

// Every name and word of the hand-written list reads exactly as listed:
// those of 2 to 4 GB2312 characters as one entry of the lexicon, the others
// through the segmentation (a character outside GB2312 by its direct code).
TEST_F(MandarinData, HandCheckedNamesReadAsListed)
{
    size_t entries = 0;
    for (const std::vector<std::string> &f : sourceLines(NAVI_SOURCE_DIR, "data/speech/cn-names-check.txt")) {
        const std::u32string text = utf32(f[0]);
        std::vector<uint16_t> expected;
        for (size_t i = 1; i < f.size(); ++i) {
            expected.push_back(code(f[i]));
            ASSERT_NE(expected.back(), 0) << f[0] << " " << f[i];
        }
        ASSERT_EQ(expected.size(), text.size()) << f[0];
        const std::vector<uint16_t> codes = gbk(text);
        const bool allIndexed = std::all_of(codes.begin(), codes.end(), [&](uint16_t c) { return lex.find(c) != nullptr; });
        if (allIndexed && text.size() >= 2 && text.size() <= 4) {
            ++entries;
            const std::optional<std::vector<uint16_t>> w = lex.word(codes);
            ASSERT_TRUE(w.has_value()) << f[0] << " is no word of the lexicon";
            EXPECT_EQ(spell(*w), spell(expected)) << f[0];
        }
        const Segmented s = segment(text);
        EXPECT_EQ(spell(s.readings), spell(expected)) << f[0];
    }
    EXPECT_GT(entries, 0u);
}

// Every administrative name, with its ending and without it: segmented
// with the lexicon it reads as the sources say (the listed words, ICU with
// the corrections and the place readings); a name of 2 to 4 characters is
// one word, and so is its stem when cutting one ending leaves 2 to 4.
TEST_F(MandarinData, AdministrativeNamesReadAsTheirSources)
{
    std::ifstream in(std::string(NAVI_SOURCE_DIR) + "/data/admin/china-admin-pca-code.json");
    ASSERT_TRUE(in.good());
    const std::string json((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::set<std::u32string> names;
    const std::string key = "\"name\":\"";
    for (size_t at = json.find(key); at != std::string::npos; at = json.find(key, at + 1)) {
        const size_t from = at + key.size();
        names.insert(utf32(json.substr(from, json.find('"', from) - from)));
    }
    EXPECT_GT(names.size(), 3000u);
    // Endings, longest first where one ends another.
    const std::vector<std::u32string> endings = {U"自治区", U"自治州", U"自治县", U"自治旗", U"开发区", U"管理区", U"地区",
                                                 U"新区",   U"矿区",   U"林区",   U"街道",   U"省",     U"市",     U"县",
                                                 U"区",     U"旗",     U"盟",     U"镇"};
    size_t words = 0, stems = 0;
    for (const std::u32string &name : names) {
        const std::vector<uint16_t> codes = gbk(name);
        for (size_t i = 0; i < codes.size(); ++i)
            ASSERT_NE(codes[i], 0) << utf8(name) << ": the mapper drops a character";
        const std::vector<uint16_t> expected = sources_->resolve(*icu_, name, true);
        EXPECT_EQ(spell(segment(name).readings), spell(expected)) << utf8(name);
        const bool indexed = std::all_of(codes.begin(), codes.end(), [&](uint16_t c) { return lex.find(c) != nullptr; });
        if (!indexed)
            continue;
        if (name.size() >= 2 && name.size() <= 4) {
            ++words;
            EXPECT_TRUE(lex.word(codes).has_value()) << utf8(name) << " is no word";
        }
        bool stemFound = false, stemPossible = false;
        for (const std::u32string &e : endings) {
            if (name.size() < e.size() + 2 || name.compare(name.size() - e.size(), e.size(), e) != 0)
                continue;
            const std::u32string stem = name.substr(0, name.size() - e.size());
            EXPECT_EQ(spell(segment(stem).readings), spell(sources_->resolve(*icu_, stem, true))) << utf8(stem);
            if (stem.size() > 4)
                continue;
            stemPossible = true;
            stemFound = stemFound || lex.word(gbk(stem)).has_value();
        }
        if (stemPossible) {
            ++stems;
            EXPECT_TRUE(stemFound) << utf8(name) << ": its stem is no word";
        }
    }
    EXPECT_GT(words, 1000u);
    EXPECT_GT(stems, 1000u);
}

// The Chinese runs of the string literals of a source file.
std::vector<std::u32string> literalRuns(const std::string &path)
{
    std::ifstream in(path);
    EXPECT_TRUE(in.good()) << path;
    const std::u32string text = utf32(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
    std::vector<std::u32string> runs;
    bool quoted = false;
    std::u32string run;
    for (size_t i = 0; i < text.size(); ++i) {
        const char32_t c = text[i];
        if (quoted && c >= 0x4E00 && c <= 0x9FA5) {
            run += c;
            continue;
        }
        if (!run.empty())
            runs.push_back(run);
        run.clear();
        if (c == U'\\')
            ++i;
        else if (c == U'"')
            quoted = !quoted;
        else if (c == U'\n')
            quoted = false;
    }
    return runs;
}

// The Chinese runs of a file's lines that start with one of the prefixes.
std::vector<std::u32string> lineRuns(const std::string &path, const std::vector<std::string> &prefixes)
{
    std::vector<std::u32string> runs;
    std::ifstream in(path);
    EXPECT_TRUE(in.good()) << path;
    for (std::string line; std::getline(in, line);) {
        if (std::none_of(prefixes.begin(), prefixes.end(), [&](const std::string &p) { return line.rfind(p, 0) == 0; }))
            continue;
        std::u32string run;
        for (char32_t c : utf32(line + " ")) {
            if (c >= 0x4E00 && c <= 0x9FA5) {
                run += c;
            } else if (!run.empty()) {
                runs.push_back(run);
                run.clear();
            }
        }
    }
    return runs;
}

// The prompt vocabulary: every Chinese text of the sound configuration's
// phrases and actions and of guidance's fixed texts segments into words and
// single characters that all have an entry (a traditional form through its
// simplified one), with the readings of the sources.
TEST_F(MandarinData, PromptTextsHaveEntries)
{
    std::vector<std::u32string> runs =
        lineRuns(std::string(NAVI_SOURCE_DIR) + "/data/sound/soundcfg.txt", {"phrase", "action"});
    const size_t fromConfiguration = runs.size();
    EXPECT_GT(fromConfiguration, 20u);
    for (const char *file : {"Engine/guide/maneuvercodes.h", "Engine/guide/kernel/guide.cpp",
                             "Engine/guide/prompt/rsx_text.cpp", "Engine/guide/prompt/rsx_band.cpp",
                             "Engine/guide/prompt/rsx_facility.cpp", "Engine/guide/prompt/rsx_journey.cpp",
                             "Engine/guide/prompt/rsx_turnname.cpp"}) {
        const std::vector<std::u32string> more = literalRuns(std::string(NAVI_SOURCE_DIR) + "/" + file);
        EXPECT_FALSE(more.empty()) << file;
        runs.insert(runs.end(), more.begin(), more.end());
    }
    const std::map<uint16_t, char32_t> gb = icu_->gb2312Ideographs();
    for (const std::u32string &run : runs) {
        // The text as the lexicon sees it: traditional forms simplified.
        std::u32string simplified;
        for (uint16_t c : gbk(run)) {
            ASSERT_NE(lex.find(c), nullptr) << utf8(run);
            ASSERT_TRUE(gb.count(c)) << utf8(run);
            simplified += gb.at(c);
        }
        EXPECT_EQ(spell(segment(run).readings), spell(sources_->resolve(*icu_, simplified, false))) << utf8(run);
    }
    // Whole prompts as a person reads them.
    const std::vector<std::pair<const char *, const char *>> prompts = {
        {"您已到达目的地", "nin2 yi3 dao4 da2 mu4 di4 di4"},
        {"前方路口左转", "qian2 fang1 lu4 kou3 zuo3 zhuan3"},
        {"请注意变换车道", "qing3 zhu4 yi4 bian4 huan4 che1 dao4"},
        {"目的地位于道路左侧", "mu4 di4 di4 wei4 yu2 dao4 lu4 zuo3 ce4"},
        {"前方经过收费站", "qian2 fang1 jing1 guo4 shou1 fei4 zhan4"},
        {"左边", "zuo3 bian5"},
    };
    for (const auto &[text, readings] : prompts) {
        std::vector<uint16_t> expected;
        for (const std::string &r : sourceFields(readings))
            expected.push_back(code(r));
        EXPECT_EQ(spell(segment(utf32(text)).readings), spell(expected)) << text;
    }
}

// The engine's lexicon reader opens the section (it checks the whole
// section first) and agrees with the parse above: every word of every
// character is found with the same reading numbers, every character with
// its readings and its reading alone; the hand-checked names decode to the
// listed syllables through it.
TEST_F(MandarinData, EngineReaderAgrees)
{
    syCnLex reader{};
    ASSERT_EQ(syCnLex_Open(t.env(), &reader, t.packs, 3), -1);
    ASSERT_NE(reader.item, nullptr);
    EXPECT_EQ(reader.kind, SY_CN_LANG_MANDARIN);
    auto bytesOf = [](const std::vector<uint16_t> &codes) {
        std::vector<uint8_t> b;
        for (uint16_t c : codes) {
            b.push_back(static_cast<uint8_t>(c >> 8));
            b.push_back(static_cast<uint8_t>(c & 0xFF));
        }
        return b;
    };
    auto decoded = [](uint16_t c) {
        uint8_t i = 0, f = 0, tone = 0;
        sySyl_DecodeMandarin(c, &i, &f, &tone);
        return std::vector<uint8_t>{i, f, tone};
    };
    size_t words = 0;
    for (const auto &[first, block] : lex.chars()) {
        const std::vector<uint8_t> one = bytesOf({first});
        syCnLexMatch m{};
        ASSERT_EQ(syCnLex_Match(t.env(), &reader, one.data(), 1, 1, &m), -1);
        ASSERT_EQ(m.found, -1) << std::hex << first;
        ASSERT_EQ(m.readingCount, block.readings.size()) << std::hex << first;
        EXPECT_EQ(m.readingNo[0][0], block.alone) << std::hex << first;
        for (uint32_t n = 0; n < m.readingCount; ++n) {
            uint8_t i = 0, f = 0, tone = 0;
            ASSERT_EQ(syCnLex_CharReading(t.env(), &reader, m.readings, n, &i, &f, &tone), -1);
            EXPECT_EQ((std::vector<uint8_t>{i, f, tone}), decoded(block.readings[n])) << std::hex << first;
        }
        for (const auto &[rest, entry] : block.words) {
            std::vector<uint16_t> text{first};
            text.insert(text.end(), rest.begin(), rest.end());
            const std::vector<uint8_t> b = bytesOf(text);
            syCnLexMatch w{};
            ASSERT_EQ(syCnLex_Match(t.env(), &reader, b.data(), static_cast<uint32_t>(text.size()), 4, &w), -1);
            ASSERT_NE(w.ref[text.size() - 1], 0u) << std::hex << first << " +" << rest.size();
            EXPECT_EQ(SY_CN_REF_LENGTH(w.ref[text.size() - 1]), text.size());
            for (size_t k = 0; k < text.size(); ++k)
                EXPECT_EQ(w.readingNo[text.size() - 1][k], entry.numbers[k]) << std::hex << first;
            ++words;
        }
    }
    EXPECT_GT(words, 5000u);
    for (const std::vector<std::string> &f : sourceLines(NAVI_SOURCE_DIR, "data/speech/cn-names-check.txt")) {
        const std::vector<uint16_t> codes = gbk(utf32(f[0]));
        if (codes.size() < 2 || codes.size() > 4 ||
            !std::all_of(codes.begin(), codes.end(), [&](uint16_t c) { return lex.find(c) != nullptr; }))
            continue;
        const std::vector<uint8_t> b = bytesOf(codes);
        syCnLexMatch w{};
        ASSERT_EQ(syCnLex_Match(t.env(), &reader, b.data(), static_cast<uint32_t>(codes.size()), 4, &w), -1);
        for (size_t k = 0; k < codes.size(); ++k) {
            syCnLexMatch c{};
            ASSERT_EQ(syCnLex_Match(t.env(), &reader, b.data() + 2 * k, 1, 1, &c), -1);
            uint8_t i = 0, fin = 0, tone = 0;
            ASSERT_EQ(syCnLex_CharReading(t.env(), &reader, c.readings, w.readingNo[codes.size() - 1][k], &i, &fin, &tone),
                      -1);
            EXPECT_EQ((std::vector<uint8_t>{i, fin, tone}), decoded(code(f[k + 1]))) << f[0] << " " << f[k + 1];
        }
    }
    syCnLex_Close(t.env(), &reader);
    EXPECT_TRUE(syEnv_Ok(t.env()));
}

// The mapper gives ideographs outside GB2312 that have a reading their
// direct-reading code: two bytes, the second below 80, that decode with
// (b1 x 128 + b2 + 49,024) mod 65,536 to the syllable; GB2312 characters
// and traditional forms keep their codes; the variant tables (read with
// the Cantonese syllables) give no direct codes.
TEST_F(MandarinData, DirectReadingCodesOutOfTheMapper)
{
    struct Case {
        const char *text;
        const char *syllable;
        unsigned tone;
    };
    const std::vector<Case> cases = {{"硚", "qiao", 2}, {"鄠", "hu", 4}, {"埇", "yong", 3}, {"猇", "xiao", 1}};
    for (const Case &c : cases) {
        const uint16_t bytes = mapped(utf32(c.text).at(0));
        ASSERT_TRUE(isDirect(bytes)) << c.text << " " << std::hex << bytes;
        const uint16_t syl = directSyllable(bytes);
        EXPECT_EQ(spell(syl), std::string(c.syllable) + std::to_string(c.tone)) << c.text;
        uint8_t initial = 0, final_ = 0, tone = 0;
        sySyl_DecodeMandarin(syl, &initial, &final_, &tone);
        EXPECT_NE(final_, 0) << c.text;
        EXPECT_EQ(tone, c.tone + 4) << c.text;
    }
    // GB2312 characters and a traditional form are no direct codes.
    EXPECT_EQ(mapped(U'口'), 0xBFDAu);
    EXPECT_EQ(mapped(U'國'), mapped(U'国'));
    // A name with one: 硚 by its code, 口 from the lexicon.
    EXPECT_EQ(spell(segment(U"硚口").readings), "qiao2 kou3");
    // Under the Hong Kong rules the variant tables answer: no direct code.
    t.rig.broadcast(syProp_HongKongRules, 1);
    for (const Case &c : cases)
        EXPECT_FALSE(isDirect(mapped(utf32(c.text).at(0)))) << c.text;
}

// ---- Part of speech ----

// The lexicon's part-of-speech letters and their codes, as the tagger and
// the rule readers number them.
const std::map<char, uint8_t> &posCodeOf()
{
    static const std::map<char, uint8_t> table = {
        {'a', 1},  {'c', 2},  {'d', 3},  {'f', 4},  {'m', 5},  {'n', 6},  {'|', 7},
        {'p', 8},  {'q', 9},  {'s', 10}, {'t', 11}, {'u', 12}, {'v', 13}, {'h', 14},
        {'k', 15}, {'o', 16}, {'r', 17}, {'R', 18}, {'y', 19}, {'}', 20},
    };
    return table;
}

std::vector<uint8_t> posCodes(const std::string &letters)
{
    std::vector<uint8_t> out;
    for (char c : letters)
        out.push_back(posCodeOf().count(c) ? posCodeOf().at(c) : 0);
    return out;
}

// cn-pos.txt read here: word -> letters (in file order).
std::vector<std::pair<std::u32string, std::string>> posList()
{
    std::vector<std::pair<std::u32string, std::string>> out;
    for (const std::vector<std::string> &f : sourceLines(NAVI_SOURCE_DIR, "data/speech/cn-pos.txt")) {
        EXPECT_EQ(f.size(), 2u) << f[0];
        if (f.size() == 2)
            out.emplace_back(utf32(f[0]), f[1]);
    }
    return out;
}

class MandarinPos : public MandarinData {
protected:
    void SetUp() override
    {
        MandarinData::SetUp();
        ASSERT_EQ(syCnLex_Open(t.env(), &reader, t.packs, 3), -1);
        ASSERT_NE(reader.item, nullptr);
    }
    void TearDown() override
    {
        syCnLex_Close(t.env(), &reader);
        MandarinData::TearDown();
    }

    // The engine's part-of-speech codes of the word that is exactly text
    // (one character: its own entry), or nothing when the lexicon has no
    // such word.
    std::optional<std::vector<uint8_t>> engineCodes(const std::vector<uint16_t> &text)
    {
        std::vector<uint8_t> bytes;
        for (uint16_t c : text) {
            bytes.push_back(static_cast<uint8_t>(c >> 8));
            bytes.push_back(static_cast<uint8_t>(c & 0xFF));
        }
        if (text.empty() || text.size() > 4)
            return std::nullopt;
        syCnLexMatch m{};
        if (syCnLex_Match(t.env(), &reader, bytes.data(), static_cast<uint32_t>(text.size()), 4, &m) != -1)
            return std::nullopt;
        const uint32_t ref = m.ref[text.size() - 1];
        if (ref == 0)
            return std::nullopt;
        syCnPosCodes codes{};
        if (syCnLex_PosCodes(t.env(), &reader, ref, &codes) != -1)
            return std::nullopt;
        return std::vector<uint8_t>(codes.codes, codes.codes + codes.count);
    }

    // The string the section's own parse gives the word (one character: its
    // block), or nothing.
    std::optional<std::string> parsedPos(const std::vector<uint16_t> &text) const
    {
        const CharBlock *c = text.empty() ? nullptr : lex.find(text[0]);
        if (c == nullptr)
            return std::nullopt;
        if (text.size() == 1)
            return c->pos;
        auto w = c->words.find(std::vector<uint16_t>(text.begin() + 1, text.end()));
        if (w == c->words.end())
            return std::nullopt;
        return w->second.pos;
    }

    syCnLex reader{};
};

// Every line of cn-pos.txt names a word of the lexicon (a character: its own
// entry) that carries exactly the listed letters, in the listed order, both
// through the section's own parse and through the engine's reader.
TEST_F(MandarinPos, ListedWordsCarryTheirStrings)
{
    const auto list = posList();
    EXPECT_GT(list.size(), 300u);
    for (const auto &[text, letters] : list) {
        const std::string name = utf8(text);
        const std::vector<uint16_t> codes = gbk(text);
        for (uint16_t c : codes)
            ASSERT_FALSE(c == 0 || isDirect(c)) << name << ": a character outside the lexicon";
        const std::optional<std::string> parsed = parsedPos(codes);
        ASSERT_TRUE(parsed.has_value()) << name << " is no word of the lexicon";
        EXPECT_EQ(*parsed, letters) << name;
        const std::optional<std::vector<uint8_t>> engine = engineCodes(codes);
        ASSERT_TRUE(engine.has_value()) << name << ": the engine finds no entry";
        EXPECT_EQ(*engine, posCodes(letters)) << name;
    }
    EXPECT_TRUE(syEnv_Ok(t.env()));
}

// Hand-read expectations: codes the tagger gets for words a person knows,
// listed or not (a place from the names, a character nobody named, a word
// cn-pos.txt lists over cn-words.txt's "n").
TEST_F(MandarinPos, KnownWordsReadTheirCodes)
{
    struct Case {
        const char32_t *text;
        std::vector<uint8_t> codes;
    };
    const std::vector<Case> cases = {
        {U"为", {8, 13}},      // preposition, verb
        {U"得", {12, 13}},     // auxiliary first: the tagger's 得 rule needs 12
        {U"了", {12, 19, 13}}, //
        {U"行", {13, 9, 6}},   //
        {U"米", {9}},          // measure word
        {U"公里", {9}},        //
        {U"前方", {4}},        // locality
        {U"您", {17}},         // pronoun
        {U"吗", {19}},         // modal particle
        {U"的", {12}},         //
        {U"左转", {13}},       // a prompt verb
        {U"目的地", {6}},      //
        {U"一个", {5, 9}},     // numeral, then measure word
        {U"因为", {2}},        // cn-words.txt says n, cn-pos.txt c
        {U"自治区", {6, 15}},  // an ending: noun, then suffix
        {U"市", {6, 15}},      //
        {U"长沙", {10}},       // a place of the administrative names
        {U"厦门", {10}},       // a place of cn-words.txt
        {U"鑫", {6}},          // a character nobody named
        {U"银行", {6}},        // a word of cn-words.txt with "n"
    };
    for (const Case &c : cases) {
        const std::optional<std::vector<uint8_t>> engine = engineCodes(gbk(c.text));
        ASSERT_TRUE(engine.has_value()) << utf8(c.text);
        EXPECT_EQ(*engine, c.codes) << utf8(c.text);
    }
}

// Every entry of the section, characters and words, carries a string the
// engine can read: 1 to 8 distinct letters of the lexicon's set, the same
// codes through the engine's reader as through the parse here (extended
// strings included, whose extra bytes the parse skips); the table starts
// with "n" and "s" and holds every string once.
TEST_F(MandarinPos, EveryEntryHasAValidString)
{
    const std::vector<std::string> table = lex.posTable();
    ASSERT_GE(table.size(), 2u);
    EXPECT_EQ(table[0], "n");
    EXPECT_EQ(table[1], "s");
    EXPECT_GT(table.size(), size_t{SY_CNLEX_POS_EXTENDED}) << "no string reaches the extended form";
    EXPECT_EQ(std::set<std::string>(table.begin(), table.end()).size(), table.size());
    for (const std::string &letters : table) {
        EXPECT_TRUE(letters.size() >= 1 && letters.size() <= SY_CN_LEX_MAX_POS) << letters;
        EXPECT_EQ(std::set<char>(letters.begin(), letters.end()).size(), letters.size()) << letters;
        for (char c : letters)
            EXPECT_TRUE(posCodeOf().count(c)) << letters << ": '" << c << "'";
    }
    size_t checked = 0, extended = 0;
    std::set<std::string> used;
    auto isExtended = [&table](const std::string &letters) {
        return std::find(table.begin(), table.end(), letters) - table.begin() >= SY_CNLEX_POS_EXTENDED;
    };
    for (const auto &[first, block] : lex.chars()) {
        used.insert(block.pos);
        extended += isExtended(block.pos) ? 1 : 0;
        const std::optional<std::vector<uint8_t>> own = engineCodes({first});
        ASSERT_TRUE(own.has_value()) << std::hex << first;
        EXPECT_EQ(*own, posCodes(block.pos)) << std::hex << first;
        for (const auto &[rest, entry] : block.words) {
            std::vector<uint16_t> text{first};
            text.insert(text.end(), rest.begin(), rest.end());
            used.insert(entry.pos);
            const std::optional<std::vector<uint8_t>> codes = engineCodes(text);
            ASSERT_TRUE(codes.has_value()) << std::hex << first;
            EXPECT_EQ(*codes, posCodes(entry.pos)) << std::hex << first;
            ++checked;
            extended += isExtended(entry.pos) ? 1 : 0;
        }
    }
    EXPECT_GT(checked, 5000u);
    EXPECT_GT(extended, 0u) << "no entry is stored with an extended string";
    EXPECT_EQ(used.size(), table.size()) << "a string of the table no entry uses";
    EXPECT_TRUE(syEnv_Ok(t.env()));
}


// The prompt vocabulary carries its parts of speech: every character of
// the Chinese texts the system speaks (the sound configuration's phrases
// and actions, guidance's fixed texts, the engine's phrase table, the
// prompt checks of the speech tests) is listed in cn-pos.txt, and so is
// every word of two or more characters they segment into, unless the
// names make it a place.
TEST_F(MandarinPos, PromptVocabularyIsListed)
{
    std::vector<std::u32string> runs = lineRuns(std::string(NAVI_SOURCE_DIR) + "/data/sound/soundcfg.txt", {"phrase", "action"});
    EXPECT_GT(runs.size(), 20u);
    for (const char *file : {"Engine/guide/maneuvercodes.h", "Engine/guide/kernel/guide.cpp",
                             "Engine/guide/prompt/rsx_text.cpp", "Engine/guide/prompt/rsx_band.cpp",
                             "Engine/guide/prompt/rsx_facility.cpp", "Engine/guide/prompt/rsx_journey.cpp",
                             "Engine/guide/prompt/rsx_turnname.cpp", "Engine/guide/prompt/rsx_common.h",
                             "tools/configwriter/phrases.cpp", "tests/speech/engine/test_cn_prompts.cpp"}) {
        const std::vector<std::u32string> more = literalRuns(std::string(NAVI_SOURCE_DIR) + "/" + file);
        EXPECT_FALSE(more.empty()) << file;
        runs.insert(runs.end(), more.begin(), more.end());
    }
    std::set<std::u32string> listed;
    for (const auto &entry : posList())
        listed.insert(entry.first);
    const std::map<uint16_t, char32_t> gb = icu_->gb2312Ideographs();
    std::set<std::u32string> missing;
    for (const std::u32string &run : runs) {
        const std::vector<uint16_t> codes = gbk(run);
        std::u32string simplified;
        for (uint16_t c : codes)
            simplified += gb.count(c) ? gb.at(c) : U'?';
        ASSERT_EQ(simplified.find(U'?'), std::u32string::npos) << utf8(run);
        for (char32_t c : simplified)
            if (!listed.count(std::u32string(1, c)))
                missing.insert(std::u32string(1, c));
        const Segmented s = segment(run);
        size_t at = 0;
        for (size_t length : s.lengths) {
            const std::u32string word = simplified.substr(at, length);
            const std::vector<uint16_t> wordCodes(codes.begin() + at, codes.begin() + at + length);
            at += length;
            if (length < 2 || listed.count(word))
                continue;
            const std::optional<std::string> pos = parsedPos(wordCodes);
            if (!pos || pos->empty() || (*pos)[0] != 's')
                missing.insert(word);
        }
    }
    std::string all;
    for (const std::u32string &m : missing)
        all += " " + utf8(m);
    EXPECT_TRUE(missing.empty()) << "not in cn-pos.txt:" << all;
}

// The closed word classes and the polyphones, as a person assigns them:
// each listed character or word reads these codes first.
TEST_F(MandarinPos, ClosedClassesLeadWithTheirLetter)
{
    const std::vector<std::pair<std::string, const char *>> classes = {
        {"m", "零一二三四五六七八九十百千万亿两"},
        {"q", "米个条座次辆"},
        {"f", "前后上下里内外左右东南西北"},
        {"r", "您你我他这那"},
        {"d", "不已再都就很最"},
        {"c", "和与或而"},
        {"u", "的得了着"},
        {"y", "吗吧呢啊"},
        {"p", "为在向沿从往于"},
        {"n", "省市区县镇路街"},
    };
    for (const auto &[letter, characters] : classes)
        for (char32_t c : utf32(characters)) {
            const std::optional<std::vector<uint8_t>> codes = engineCodes(gbk(std::u32string(1, c)));
            ASSERT_TRUE(codes.has_value() && !codes->empty()) << utf8(std::u32string(1, c));
            EXPECT_EQ(codes->front(), posCodeOf().at(letter[0])) << utf8(std::u32string(1, c)) << " " << letter;
        }
}

}  // namespace
