// The Mandarin lexicon (tablegen.h): lexicon_mandarin.bin, the section
// lexicon-mandarin, written through tools/irf's writeChineseLexicon, and the
// Mandarin readings of single characters the mapper's direct-reading codes
// carry.
//
// Sources (all read at build time):
// - ICU's Han-Latin + Latin-NumericPinyin transliteration: the first reading
//   of every character (of the character alone) and the readings of words
//   no hand-kept file names;
// - data/speech/readings-extra.txt (NAVI_READINGS_EXTRA): further readings
//   of polyphones, after ICU's;
// - data/speech/cn-readings-fix.txt (NAVI_CN_READINGS_FIX): corrections of
//   ICU per character: a plain reading is one more reading, "*r" the reading
//   of the character as a word by itself, "=r" the reading that replaces
//   ICU's wherever ICU gives the character its usual reading (alone and in
//   words), "@r" its reading inside place names;
// - data/speech/cn-words.txt (NAVI_CN_WORDS): the words with their part of
//   speech ("n", "s" for place names, or any letter string of the lexicon's
//   part-of-speech letters; a string that starts with "s" reads the word as a
//   place) and, where ICU misreads them, their readings;
//   lines starting with "suffix" also name the endings the administrative
//   names are cut at;
// - data/speech/cn-pos.txt (NAVI_CN_POS): part-of-speech strings of words
//   and single characters, the letters in rank order (most likely first); a
//   word not yet in the lexicon joins it with the readings below. Its string
//   replaces the plain "n" or "s" of cn-words.txt and of the names;
// - data/admin/china-admin-pca-code.json (NAVI_ADMIN_NAMES): every name of
//   the administrative tree becomes a place word, with and without its
//   ending (长沙市 and 长沙); names longer than four characters are stored as
//   their parts.
//
// A word's readings: from left to right, the longest word of cn-words.txt
// that carries readings and starts at the position gives its readings; the
// characters in between are read by ICU as one text, with the "=" (and in
// place names the "@") corrections. Every reading a word uses joins its
// characters' reading lists (at most seven).
//
// Part of speech: every entry names one string of the lexicon's table: "n"
// and "s" first, then the others by how many entries use them, so the
// common ones fit the header's short field; the rest are stored extended
// (their extra bytes, which nothing reads, are written as zeros). A
// character not named in the sources is "n".
//
// Characters: the 6,763 GB2312 ideographs (ICU's GB2312 converter) and the
// lexicon's 55 extra characters that have a reading. A character's readings:
// the first (ICU's, or its "=" correction), the further readings of
// readings-extra.txt, those of cn-readings-fix.txt, then the readings words
// add; its reading as a word by itself is the first unless "*" names
// another, which then moves to the second place (the lexicon's alone bit
// chooses between the first two).
#include <unicode/translit.h>
#include <unicode/ucnv.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "speech/engine/data/sy_cn_syllables.h"
#include "speech/engine/data/sy_layouts.h"
#include "tools/irf/cntext.h"
#include "tools/irf/lexicons.h"
#include "tools/tablegen/tablegen.h"

#ifndef NAVI_READINGS_EXTRA
#error "NAVI_READINGS_EXTRA names the hand-kept reading file"
#endif
#ifndef NAVI_CN_READINGS_FIX
#error "NAVI_CN_READINGS_FIX names the hand-kept reading corrections"
#endif
#ifndef NAVI_CN_WORDS
#error "NAVI_CN_WORDS names the hand-kept word list"
#endif
#ifndef NAVI_CN_POS
#error "NAVI_CN_POS names the hand-kept part-of-speech list"
#endif
#ifndef NAVI_ADMIN_NAMES
#error "NAVI_ADMIN_NAMES names the administrative tree"
#endif

namespace navi::tablegen {

namespace {

constexpr size_t kMaxWord = 4;
const std::string kPosNoun = "n";
const std::string kPosPlace = "s";
// How many part-of-speech letters a string holds.
constexpr size_t kMaxPosLetters = 8;

// ---- Text helpers ----

// UTF-8 to code points (ICU's strict decoding); false on a malformed sequence.
bool decodeUtf8(const std::string &s, std::u32string *out)
{
    out->clear();
    const auto *bytes = reinterpret_cast<const uint8_t *>(s.data());
    const auto n = static_cast<int32_t>(s.size());
    for (int32_t i = 0; i < n;) {
        UChar32 c = 0;
        U8_NEXT(bytes, i, n, c);
        if (c < 0)
            return false;
        out->push_back(static_cast<char32_t>(c));
    }
    return true;
}

std::string encodeUtf8(const std::u32string &s)
{
    std::string out;
    icu::UnicodeString::fromUTF32(reinterpret_cast<const UChar32 *>(s.data()), static_cast<int32_t>(s.size()))
        .toUTF8String(out);
    return out;
}

bool isHan(char32_t c)
{
    return (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF) ||
           (c >= 0x20000 && c <= 0x3134F);
}

std::string spell(uint16_t code)
{
    char buf[SY_CN_FORM_BYTES];
    if (sySyl_SpellMandarin((code >> 4) - 1u, buf) == 0)
        return "?";
    return std::string(buf) + std::to_string(code & 0xF);
}

// The words of a line, "#" and what follows left out.
std::vector<std::string> fields(std::string line)
{
    const size_t hash = line.find('#');
    if (hash != std::string::npos)
        line.resize(hash);
    std::istringstream in(line);
    std::vector<std::string> out;
    for (std::string w; in >> w;)
        out.push_back(w);
    return out;
}

// ---- The reading sources ----

// Reads the text file at path line by line: the fields of each line that
// has any go to take(fields, where), where being "path:N: " for its errors.
// False (the error set) when the file cannot be read or take refuses a line.
template <typename Take>
bool readFieldLines(const char *path, std::string *error, Take take)
{
    std::ifstream in(path);
    if (!in) {
        *error = std::string("cannot read ") + path;
        return false;
    }
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        std::vector<std::string> words = fields(line);
        if (words.empty())
            continue;
        if (!take(words, std::string(path) + ":" + std::to_string(number) + ": "))
            return false;
    }
    return true;
}

struct CharFix {
    std::vector<uint16_t> more;  // further readings, in order
    uint16_t alone = 0;          // "*"
    uint16_t replace = 0;        // "="
    uint16_t place = 0;          // "@"
};

struct WordLine {
    std::u32string text;
    std::string pos = kPosNoun;
    std::vector<uint16_t> readings;  // empty: resolved
    bool suffix = false;
    std::string where;
};

class Sources {
public:
    bool open(std::string *error)
    {
        UErrorCode status = U_ZERO_ERROR;
        pinyin_.reset(icu::Transliterator::createInstance("Han-Latin; Latin-NumericPinyin", UTRANS_FORWARD, status));
        if (U_FAILURE(status) || !pinyin_) {
            *error = "ICU has no Han-Latin; Latin-NumericPinyin transliterator";
            return false;
        }
        return readCharFile(NAVI_READINGS_EXTRA, false, error) && readCharFile(NAVI_CN_READINGS_FIX, true, error);
    }

    // ICU's reading of each character of a run of ideographs (0 where ICU
    // gives no syllable of the table).
    std::vector<uint16_t> icu(const std::u32string &text) const
    {
        std::vector<uint16_t> out;
        icu::UnicodeString s = icu::UnicodeString::fromUTF8(encodeUtf8(text));
        pinyin_->transliterate(s);
        std::string utf8;
        s.toUTF8String(utf8);
        std::istringstream in(utf8);
        for (std::string w; in >> w;)
            out.push_back(navi::irf::mandarinSyllableCode(w));
        if (out.size() == text.size())
            return out;
        // ICU did not give one syllable per character: read them one by one.
        out.clear();
        for (char32_t c : text)
            out.push_back(icuAlone(c));
        return out;
    }

    uint16_t icuAlone(char32_t c) const
    {
        auto found = icuCache_.find(c);
        if (found != icuCache_.end())
            return found->second;
        icu::UnicodeString s(static_cast<UChar32>(c));
        const icu::UnicodeString original(s);
        pinyin_->transliterate(s);
        uint16_t code = 0;
        if (s != original) {
            std::string utf8;
            s.toUTF8String(utf8);
            code = navi::irf::mandarinSyllableCode(utf8);
        }
        icuCache_[c] = code;
        return code;
    }

    const CharFix *fix(char32_t c) const
    {
        auto found = fixes_.find(c);
        return found == fixes_.end() ? nullptr : &found->second;
    }

    // The first reading: the "=" correction, else ICU's.
    uint16_t first(char32_t c) const
    {
        const CharFix *f = fix(c);
        return f != nullptr && f->replace != 0 ? f->replace : icuAlone(c);
    }

    // The reading of the character alone: "*", else the first, else the
    // first listed further reading.
    uint16_t alone(char32_t c) const
    {
        const CharFix *f = fix(c);
        if (f != nullptr && f->alone != 0)
            return f->alone;
        if (uint16_t r = first(c))
            return r;
        return f != nullptr && !f->more.empty() ? f->more.front() : 0;
    }

    // All readings of a character in the lexicon's order before words add any.
    std::vector<uint16_t> readings(char32_t c) const
    {
        std::vector<uint16_t> out;
        auto add = [&out](uint16_t r) {
            if (r != 0 && std::find(out.begin(), out.end(), r) == out.end())
                out.push_back(r);
        };
        add(first(c));
        if (const CharFix *f = fix(c)) {
            for (uint16_t r : f->more)
                add(r);
            add(f->alone);
            add(f->place);
        }
        return out;
    }

    // ICU over a run, with the corrections.
    std::vector<uint16_t> icuCorrected(const std::u32string &text, bool place) const
    {
        std::vector<uint16_t> out = icu(text);
        for (size_t i = 0; i < text.size(); ++i) {
            const CharFix *f = fix(text[i]);
            if (f == nullptr)
                continue;
            if (place && f->place != 0)
                out[i] = f->place;
            else if (f->replace != 0 && out[i] == icuAlone(text[i]))
                out[i] = f->replace;
        }
        return out;
    }

private:
    // "字 reading ..." (readings-extra.txt: plain readings only).
    bool readCharFile(const char *path, bool marks, std::string *error)
    {
        return readFieldLines(path, error, [&](const std::vector<std::string> &words, const std::string &where) {
            std::u32string ch;
            if (!decodeUtf8(words[0], &ch) || ch.size() != 1 || !isHan(ch[0])) {
                *error = where + "the line must start with one ideograph";
                return false;
            }
            if (words.size() < 2) {
                *error = where + "no reading";
                return false;
            }
            CharFix &f = fixes_[ch[0]];
            for (size_t i = 1; i < words.size(); ++i) {
                std::string w = words[i];
                const char mark = marks && (w[0] == '*' || w[0] == '=' || w[0] == '@') ? w[0] : 0;
                if (mark != 0)
                    w.erase(0, 1);
                const uint16_t code = navi::irf::mandarinSyllableCode(w);
                if (code == 0) {
                    *error = where + "\"" + words[i] + "\" is no Mandarin syllable";
                    return false;
                }
                uint16_t *slot = mark == '*' ? &f.alone : mark == '=' ? &f.replace : mark == '@' ? &f.place : nullptr;
                if (slot == nullptr) {
                    if (std::find(f.more.begin(), f.more.end(), code) == f.more.end())
                        f.more.push_back(code);
                    continue;
                }
                if (*slot != 0 && *slot != code) {
                    *error = where + "\"" + std::string(1, mark) + "\" given twice for the character";
                    return false;
                }
                *slot = code;
            }
            return true;
        });
    }

    std::unique_ptr<icu::Transliterator> pinyin_;
    std::map<char32_t, CharFix> fixes_;
    mutable std::map<char32_t, uint16_t> icuCache_;
};

// Why a part-of-speech string is not one the lexicon can carry, or empty.
std::string posProblem(const std::string &letters)
{
    if (letters.empty() || letters.size() > kMaxPosLetters)
        return "a part-of-speech string has 1 to 8 letters";
    for (size_t i = 0; i < letters.size(); ++i) {
        if (irf::posCode(letters[i]) == 0)
            return std::string("\"") + letters[i] + "\" is no part-of-speech letter (" +
                   std::string(irf::kPosLetters) + ")";
        if (letters.find(letters[i]) != i)
            return std::string("the letter \"") + letters[i] + "\" is given twice";
    }
    return {};
}

// cn-words.txt: "[suffix] 词 part-of-speech [reading ...]".
bool readWords(std::vector<WordLine> *out, std::string *error)
{
    std::set<std::u32string> seen;
    return readFieldLines(NAVI_CN_WORDS, error, [&](std::vector<std::string> words, const std::string &where) {
        WordLine w;
        w.where = where;
        if (words[0] == "suffix") {
            w.suffix = true;
            words.erase(words.begin());
        }
        if (words.size() < 2 || !decodeUtf8(words[0], &w.text) || w.text.empty() ||
            !std::all_of(w.text.begin(), w.text.end(), isHan)) {
            *error = where + "expected a word of ideographs and its part of speech";
            return false;
        }
        if ((w.text.size() < 2 && !w.suffix) || w.text.size() > kMaxWord) {
            *error = where + "a word has 2 to 4 characters (a suffix 1 to 4)";
            return false;
        }
        if (const std::string why = posProblem(words[1]); !why.empty()) {
            *error = where + why;
            return false;
        }
        w.pos = words[1];
        for (size_t i = 2; i < words.size(); ++i) {
            const uint16_t code = navi::irf::mandarinSyllableCode(words[i]);
            if (code == 0) {
                *error = where + "\"" + words[i] + "\" is no Mandarin syllable";
                return false;
            }
            w.readings.push_back(code);
        }
        if (!w.readings.empty() && w.readings.size() != w.text.size()) {
            *error = where + "one reading per character";
            return false;
        }
        if (!seen.insert(w.text).second) {
            *error = where + "the word is listed twice";
            return false;
        }
        out->push_back(std::move(w));
        return true;
    });
}

// cn-pos.txt: "词 letters", one to four ideographs.
struct PosLine {
    std::u32string text;
    std::string letters;
    std::string where;
};

bool readPosList(std::vector<PosLine> *out, std::string *error)
{
    std::set<std::u32string> seen;
    return readFieldLines(NAVI_CN_POS, error, [&](const std::vector<std::string> &words, const std::string &where) {
        PosLine p;
        p.where = where;
        if (words.size() != 2 || !decodeUtf8(words[0], &p.text) || p.text.empty() || p.text.size() > kMaxWord ||
            !std::all_of(p.text.begin(), p.text.end(), isHan)) {
            *error = p.where + "expected a word of 1 to 4 ideographs and its part-of-speech letters";
            return false;
        }
        if (const std::string why = posProblem(words[1]); !why.empty()) {
            *error = p.where + why;
            return false;
        }
        if (!seen.insert(p.text).second) {
            *error = p.where + "the word is listed twice";
            return false;
        }
        p.letters = words[1];
        out->push_back(std::move(p));
        return true;
    });
}

// Every "name" of the administrative tree, in file order, each once.
bool readAdminNames(std::vector<std::u32string> *out, std::string *error)
{
    const char *path = NAVI_ADMIN_NAMES;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        *error = std::string("cannot read ") + path;
        return false;
    }
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string key = "\"name\"";
    std::set<std::u32string> seen;
    for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + 1)) {
        size_t p = at + key.size();
        while (p < text.size() && (text[p] == ' ' || text[p] == ':'))
            ++p;
        const size_t end = p < text.size() && text[p] == '"' ? text.find('"', p + 1) : std::string::npos;
        std::u32string name;
        if (end == std::string::npos || !decodeUtf8(text.substr(p + 1, end - p - 1), &name) || name.empty() ||
            !std::all_of(name.begin(), name.end(), isHan)) {
            *error = std::string(path) + ": a name at byte " + std::to_string(at) + " is not a text of ideographs";
            return false;
        }
        if (seen.insert(name).second)
            out->push_back(name);
    }
    if (out->empty()) {
        *error = std::string(path) + ": no names";
        return false;
    }
    return true;
}

// ---- The lexicon model ----

struct Word {
    std::string pos = kPosNoun;
    std::vector<uint16_t> readings;
    std::string listedAt;  // the cn-pos.txt line that names it, if one does
};

class Model {
public:
    explicit Model(const Sources &src) : src_(src) {}

    bool build(std::string *error)
    {
        std::vector<WordLine> lines;
        if (!readWords(&lines, error))
            return false;
        for (const WordLine &w : lines) {
            if (!w.readings.empty() && w.text.size() >= 2)
                fixed_[w.text] = w.readings;
            if (w.suffix)
                suffixes_.insert(w.text);
            listed_.insert(w.text);
        }
        for (const WordLine &w : lines) {
            if (w.text.size() >= 2)
                add(w.text, w.pos, w.pos[0] == 's');
            else
                charPos_[w.text[0]] = w.pos;
        }
        std::vector<std::u32string> names;
        if (!readAdminNames(&names, error))
            return false;
        // Short stems first, so that long names find the places they start with.
        std::vector<std::u32string> longStems;
        for (const std::u32string &name : names) {
            std::vector<std::u32string> peeled;
            const std::u32string stem = peel(name, &peeled);
            if (stem.size() > kMaxWord) {
                longStems.push_back(stem);
                continue;
            }
            if (stem.size() >= 2)
                add(stem, kPosPlace, true);
            if (!peeled.empty() && stem.size() + peeled.front().size() <= kMaxWord)
                add(stem + peeled.front(), kPosPlace, true);
        }
        for (const std::u32string &stem : longStems)
            if (!splitLong(stem, error))
                return false;
        return applyPosList(error);
    }

    const std::map<std::u32string, Word> &words() const { return words_; }
    const std::map<char32_t, std::string> &charPos() const { return charPos_; }
    const std::map<char32_t, std::string> &charPosAt() const { return charPosAt_; }

    // The readings of a text (see the head of this file).
    std::vector<uint16_t> resolve(const std::u32string &text, bool place) const
    {
        std::vector<uint16_t> out;
        std::u32string run;
        auto flush = [&] {
            if (run.empty())
                return;
            const std::vector<uint16_t> r = src_.icuCorrected(run, place);
            out.insert(out.end(), r.begin(), r.end());
            run.clear();
        };
        for (size_t i = 0; i < text.size();) {
            size_t length = 0;
            for (size_t n = std::min(text.size() - i, size_t{8}); n >= 2 && length == 0; --n)
                if (fixed_.count(text.substr(i, n)))
                    length = n;
            if (length == 0) {
                run += text[i++];
                continue;
            }
            flush();
            const std::vector<uint16_t> &r = fixed_.at(text.substr(i, length));
            out.insert(out.end(), r.begin(), r.end());
            i += length;
        }
        flush();
        return out;
    }

private:
    void add(const std::u32string &text, const std::string &pos, bool place)
    {
        if (words_.count(text))
            return;
        words_[text] = {pos, resolve(text, place), {}};
    }

    // cn-pos.txt, after every other source: its strings replace the plain
    // "n" and "s"; a word no other source names joins the lexicon (last, so
    // the names are cut as before).
    bool applyPosList(std::string *error)
    {
        std::vector<PosLine> lines;
        if (!readPosList(&lines, error))
            return false;
        auto plain = [](const std::string &pos) { return pos == kPosNoun || pos == kPosPlace; };
        for (const PosLine &p : lines) {
            if (p.text.size() == 1) {
                auto given = charPos_.find(p.text[0]);
                if (given != charPos_.end() && !plain(given->second) && given->second != p.letters) {
                    *error = p.where + "cn-words.txt gives the character the string " + given->second;
                    return false;
                }
                charPos_[p.text[0]] = p.letters;
                charPosAt_[p.text[0]] = p.where;
                continue;
            }
            auto found = words_.find(p.text);
            if (found == words_.end()) {
                add(p.text, p.letters, false);
                found = words_.find(p.text);
            } else if (!plain(found->second.pos) && found->second.pos != p.letters) {
                *error = p.where + "cn-words.txt gives the word the string " + found->second.pos;
                return false;
            }
            found->second.pos = p.letters;
            found->second.listedAt = p.where;
        }
        return true;
    }

    // Cuts the endings off a name: the stem, the endings in order. An ending
    // is cut while at least two characters stay, and only the last one may
    // be a single character (景德镇市 keeps 景德镇); where one of the endings
    // leaves a stem cn-words.txt lists, that one is cut, else the longest.
    std::u32string peel(const std::u32string &name, std::vector<std::u32string> *peeled) const
    {
        std::u32string rest = name;
        for (;;) {
            const std::u32string *best = nullptr;
            bool bestListed = false;
            for (const std::u32string &s : suffixes_) {
                if (rest.size() < s.size() + 2 || rest.compare(rest.size() - s.size(), s.size(), s) != 0 ||
                    (s.size() == 1 && !peeled->empty()))
                    continue;
                const bool isListed = listed_.count(rest.substr(0, rest.size() - s.size())) != 0;
                if (best == nullptr || (isListed && !bestListed) ||
                    (isListed == bestListed && s.size() > best->size())) {
                    best = &s;
                    bestListed = isListed;
                }
            }
            if (best == nullptr || listed_.count(rest) != 0)
                return rest;
            peeled->insert(peeled->begin(), *best);
            rest.resize(rest.size() - best->size());
        }
    }

    // A stem longer than four characters: the longest known words from the
    // left; the runs between them become place words of their own.
    bool splitLong(const std::u32string &stem, std::string *error)
    {
        std::u32string unknown;
        auto flush = [&]() {
            if (unknown.size() > kMaxWord) {
                *error = std::string(NAVI_ADMIN_NAMES) + ": the part " + encodeUtf8(unknown) + " of " +
                         encodeUtf8(stem) + " is longer than four characters: list its parts in " NAVI_CN_WORDS;
                return false;
            }
            if (unknown.size() >= 2)
                add(unknown, kPosPlace, true);
            unknown.clear();
            return true;
        };
        for (size_t i = 0; i < stem.size();) {
            size_t length = 0;
            for (size_t n = std::min(stem.size() - i, kMaxWord); n >= 2 && length == 0; --n)
                if (words_.count(stem.substr(i, n)) || suffixes_.count(stem.substr(i, n)))
                    length = n;
            if (length == 0) {
                unknown += stem[i++];
                continue;
            }
            if (!flush())
                return false;
            i += length;
        }
        return flush();
    }

    const Sources &src_;
    std::map<std::u32string, std::vector<uint16_t>> fixed_;
    std::set<std::u32string> suffixes_;
    std::set<std::u32string> listed_;
    std::map<std::u32string, Word> words_;
    std::map<char32_t, std::string> charPos_;
    std::map<char32_t, std::string> charPosAt_;  // cn-pos.txt lines
};

// ---- Characters of the index ----

struct ConverterCloser {
    void operator()(UConverter *c) const { ucnv_close(c); }
};

// The lexicon's characters: code point -> GBK code (lead byte high): the
// GB2312 ideographs, then the extra characters as (B0 + i, FF).
bool indexCharacters(std::map<char32_t, uint16_t> *out, std::string *error)
{
    for (const char *name : {"GB2312", "GBK"}) {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<UConverter, ConverterCloser> conv(ucnv_open(name, &status));
        if (U_FAILURE(status)) {
            *error = std::string("ICU has no converter ") + name;
            return false;
        }
        ucnv_setToUCallBack(conv.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
        auto decode = [&](uint16_t code) -> char32_t {
            const char bytes[2] = {static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)};
            UChar units[4];
            UErrorCode e = U_ZERO_ERROR;
            ucnv_reset(conv.get());
            const int32_t n = ucnv_toUChars(conv.get(), units, 4, bytes, 2, &e);
            icu::UnicodeString s(units, n);
            return U_SUCCESS(e) && s.countChar32() == 1 ? static_cast<char32_t>(s.char32At(0)) : 0;
        };
        if (std::string(name) == "GB2312") {
            for (unsigned first = SY_CNLEX_FIRST_LOW; first <= SY_CNLEX_FIRST_HIGH; ++first)
                for (unsigned second = SY_CNLEX_SECOND_LOW; second <= 0xFE; ++second) {
                    const auto code = static_cast<uint16_t>(first << 8 | second);
                    const char32_t c = decode(code);
                    if (c != 0 && isHan(c))
                        (*out)[c] = code;
                }
            continue;
        }
        for (size_t i = 0; i < SY_CNLEX_EXTRA_CHARS; ++i) {
            const char32_t c = decode(sySyl_ExtraGbk[i]);
            if (c == 0 || out->count(c)) {
                *error = "ICU's GBK converter gives no distinct character for extra character " + std::to_string(i);
                return false;
            }
            (*out)[c] = static_cast<uint16_t>((SY_CNLEX_FIRST_LOW + i) << 8 | SY_CNLEX_EXTRA_SECOND);
        }
    }
    return true;
}

}  // namespace

bool genCnLexicon(std::vector<SectionFile> *out, std::string *error)
{
    Sources src;
    if (!src.open(error))
        return false;
    Model model(src);
    if (!model.build(error))
        return false;
    std::map<char32_t, uint16_t> index;
    if (!indexCharacters(&index, error))
        return false;

    // The characters' readings: the sources', then those the words use.
    std::map<char32_t, std::vector<uint16_t>> readings;
    for (const auto &[c, code] : index) {
        std::vector<uint16_t> list = src.readings(c);
        if (list.empty()) {
            if ((code & 0xFF) == SY_CNLEX_EXTRA_SECOND)
                continue;
            *error = "character " + encodeUtf8(std::u32string(1, c)) + " has no reading: give it one in " +
                     NAVI_CN_READINGS_FIX;
            return false;
        }
        readings[c] = std::move(list);
    }
    std::vector<const std::pair<const std::u32string, Word> *> entries;
    for (const auto &entry : model.words()) {
        const std::u32string &text = entry.first;
        const Word &word = entry.second;
        if (!std::all_of(text.begin(), text.end(), [&](char32_t c) { return readings.count(c) != 0; })) {
            if (!word.listedAt.empty()) {
                *error = word.listedAt + "the word has a character outside the lexicon's index";
                return false;
            }
            continue;  // a character outside the index is read on its own
        }
        bool complete = word.readings.size() == text.size();
        for (size_t i = 0; complete && i < text.size(); ++i)
            complete = word.readings[i] != 0;
        if (!complete) {
            *error = "ICU gives the word " + encodeUtf8(text) + " no reading: give it one in " NAVI_CN_WORDS;
            return false;
        }
        for (size_t i = 0; i < text.size(); ++i) {
            std::vector<uint16_t> &list = readings[text[i]];
            if (std::find(list.begin(), list.end(), word.readings[i]) == list.end())
                list.push_back(word.readings[i]);
        }
        entries.push_back(&entry);
    }

    for (const auto &[c, where] : model.charPosAt())
        if (readings.count(c) == 0) {
            *error = where + "the character is outside the lexicon's index";
            return false;
        }

    // The part-of-speech table: "n" and "s", then by use, most used first.
    std::map<std::string, size_t> uses;
    for (const auto &entry : entries)
        ++uses[entry->second.pos];
    for (const auto &[c, list] : readings) {
        auto found = model.charPos().find(c);
        ++uses[found == model.charPos().end() ? kPosNoun : found->second];
    }
    irf::CnLexicon lexicon;
    lexicon.posStrings = {kPosNoun, kPosPlace};
    {
        std::vector<std::pair<size_t, std::string>> byUse;
        for (const auto &[letters, count] : uses)
            if (letters != kPosNoun && letters != kPosPlace)
                byUse.emplace_back(count, letters);
        std::sort(byUse.begin(), byUse.end(), [](const auto &a, const auto &b) {
            return a.first != b.first ? a.first > b.first : a.second < b.second;
        });
        for (const auto &[count, letters] : byUse)
            lexicon.posStrings.push_back(letters);
    }
    if (lexicon.posStrings.size() > SY_CNLEX_POS_EXTENDED + 0x100) {
        *error = "more than 271 distinct part-of-speech strings";
        return false;
    }
    auto posOf = [&lexicon](const std::string &letters) {
        irf::CnPos p;
        p.index = static_cast<uint16_t>(
            std::find(lexicon.posStrings.begin(), lexicon.posStrings.end(), letters) - lexicon.posStrings.begin());
        if (p.index >= SY_CNLEX_POS_EXTENDED && letters.size() >= 3)
            p.extra.assign((letters.size() - 1) & ~size_t{1}, 0);
        return p;
    };
    lexicon.tagStrings = {""};
    std::map<char32_t, size_t> at;
    for (auto &[c, list] : readings) {
        if (list.size() > SY_CNLEX_MAX_READINGS) {
            std::string all;
            for (uint16_t r : list)
                all += " " + spell(r);
            *error = "character " + encodeUtf8(std::u32string(1, c)) + " has more than 7 readings:" + all;
            return false;
        }
        // The reading alone takes one of the first two places.
        const uint16_t alone = src.alone(c);
        auto found = std::find(list.begin(), list.end(), alone);
        if (found != list.end() && found - list.begin() > 1)
            std::rotate(list.begin() + 1, found, found + 1);
        irf::CnChar ch;
        ch.code = index.at(c);
        ch.readings = list;
        ch.alone = list.size() > 1 && list[0] != alone && list[1] == alone ? 1 : 0;
        auto given = model.charPos().find(c);
        ch.pos = posOf(given == model.charPos().end() ? kPosNoun : given->second);
        at[c] = lexicon.characters.size();
        lexicon.characters.push_back(std::move(ch));
    }
    for (const auto *entry : entries) {
        const std::u32string &text = entry->first;
        const Word &word = entry->second;
        irf::CnWord w;
        for (size_t i = 1; i < text.size(); ++i)
            w.rest.push_back(index.at(text[i]));
        w.pos = posOf(word.pos);
        std::vector<uint8_t> numbers;
        for (size_t i = 0; i < text.size(); ++i) {
            const std::vector<uint16_t> &list = readings.at(text[i]);
            numbers.push_back(static_cast<uint8_t>(std::find(list.begin(), list.end(), word.readings[i]) - list.begin()));
        }
        w.readings = numbers;
        lexicon.characters[at.at(text[0])].words.push_back(std::move(w));
    }
    std::optional<std::vector<uint8_t>> bytes = irf::writeChineseLexicon(lexicon, error);
    if (!bytes)
        return false;
    out->push_back({"lexicon_mandarin.bin", std::move(*bytes)});
    return true;
}

bool cnAloneReadings(const std::vector<uint32_t> &codePoints, std::vector<uint16_t> *codes, std::string *error)
{
    Sources src;
    if (!src.open(error))
        return false;
    codes->clear();
    for (uint32_t c : codePoints)
        codes->push_back(src.alone(c));
    return true;
}

}  // namespace navi::tablegen
