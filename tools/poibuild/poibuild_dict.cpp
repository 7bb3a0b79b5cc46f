// Writer of the character dictionaries. See poibuild_dict.h.
#include "tools/poibuild/poibuild_dict.h"

#include <unicode/normalizer2.h>
#include <unicode/translit.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <unordered_map>

#include "Engine/poi/poil_dict_layout.h"
#include "tools/mapdb/mapdb_namedict.h"

namespace navi::poibuild {
namespace {

// ICU's transliterators, made once (they are costly to build).
struct Icu {
    // These pointers stay null when ICU cannot make the object, and buildDictionaries tests all
    // three before it starts on the names.
    std::unique_ptr<icu::Transliterator> hanLatin;
    std::unique_ptr<icu::Transliterator> hansHant;
    const icu::Normalizer2 *nfd = nullptr;
};

// The first call makes the tools and later calls share them; call_once keeps two threads from
// building them at the same time.
const Icu &icu()
{
    static Icu tools;
    static std::once_flag once;
    std::call_once(once, [] {
        UErrorCode status = U_ZERO_ERROR;
        tools.hanLatin.reset(icu::Transliterator::createInstance("Han-Latin", UTRANS_FORWARD, status));
        // ICU functions return at once when status already holds a failure, so it is reset before
        // each creation and one missing tool does not stop the others from being made.
        status = U_ZERO_ERROR;
        tools.hansHant.reset(icu::Transliterator::createInstance("Hans-Hant", UTRANS_FORWARD, status));
        status = U_ZERO_ERROR;
        tools.nfd = icu::Normalizer2::getNFDInstance(status);
    });
    return tools;
}

// UTF-8 to code points; false for text that is not UTF-8.
bool codePoints(const std::string &utf8, std::u32string *out)
{
    // fromUTF8 replaces malformed bytes with U+FFFD rather than failing, so the text is converted
    // back and compared: any replacement makes the two differ. A U+FFFD that was really in the
    // text survives the round trip.
    const icu::UnicodeString s = icu::UnicodeString::fromUTF8(utf8);
    std::string back;
    s.toUTF8String(back);
    if (back != utf8) return false;
    out->clear();
    for (int32_t i = 0; i < s.length();) {
        const UChar32 c = s.char32At(i);
        out->push_back(static_cast<char32_t>(c));
        // A character above U+FFFF takes two UTF-16 units, so the step is 1 or 2; char32At has
        // already joined the pair.
        i += U16_LENGTH(c);
    }
    return true;
}

// Letters of a reading in upper case with ü as V: tone marks go (NFD, then
// the combining marks are dropped; a diaeresis over u makes it V).
std::string plainLetters(const icu::UnicodeString &latin)
{
    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeString d = icu().nfd->normalize(latin, status);
    if (U_FAILURE(status)) return {};
    std::string out;
    for (int32_t i = 0; i < d.length(); ++i) {
        const char16_t c = d.charAt(i);
        // This test must come before the range test below, which includes U+0308 and would drop
        // it. Example: "lǜ" decomposes to l, u, U+0308, U+0300; the u is already stored as U,
        // turns into V, the grave accent is dropped, and the result is "LV".
        if (c == 0x0308 && !out.empty() && out.back() == 'U') {
            out.back() = 'V';
        } else if (c >= 0x0300 && c <= 0x036F) {
            continue;
        } else if (c >= 'a' && c <= 'z') {
            out.push_back(static_cast<char>(c - 'a' + 'A'));
        } else if (c >= 'A' && c <= 'Z') {
            out.push_back(static_cast<char>(c));
        } else {
            // Empty is the one failure value: defaultSyllable takes it as no syllable,
            // readingSyllable as a bad token.
            return {};  // not one syllable of letters
        }
    }
    return out;
}

// A reading's token as stored; empty for "-", and *ok false for a bad token.
std::string readingSyllable(const std::string &token, bool *ok)
{
    *ok = true;
    if (token == "-") return {};
    std::string t = token;
    // Just one tone digit is removed: "lv4" becomes "lv" and ends as "LV", while "lv44" keeps a 4,
    // which plainLetters refuses.
    if (!t.empty() && t.back() >= '1' && t.back() <= '5') t.pop_back();
    icu::UnicodeString u = icu::UnicodeString::fromUTF8(t);
    u.findAndReplace(icu::UnicodeString(u'v'), icu::UnicodeString(u'\u00FC'));
    u.findAndReplace(icu::UnicodeString(u'V'), icu::UnicodeString(u'\u00FC'));
    const std::string s = plainLetters(u);
    *ok = !s.empty() && s.size() <= POILDICT_SYLLABLE_LETTERS;
    return s;
}

// The traditional table runs parallel to the simplified one with one 16-bit unit per entry, so a
// conversion that gives any other length is discarded and the character stands for itself.
char16_t traditionalOf(char16_t c)
{
    icu::UnicodeString s(c);
    icu().hansHant->transliterate(s);
    return s.length() == 1 ? s.charAt(0) : c;
}

// Returns false so that a caller can set the message and leave in one statement; error may be
// null.
bool fail(std::string *error, const std::string &why)
{
    if (error != nullptr) *error = why;
    return false;
}

// ASCII only, so an accented letter ends a word: "Café" gives the word "Caf" and a single é.
bool isWordChar(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

// A digit makes this false, so "G4" goes to the second group.
bool allUpper(const std::string &w)
{
    return std::all_of(w.begin(), w.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
}

// One piece of an English name: a single character, or a word of a group.
struct EngPiece {
    int kind;  // 0 single, 1 upper-case group, 2 second group
    std::string text;
};

// Walks the name once, taking the longest run of word characters at each position, and tracks in
// capital whether the reader would capitalise what comes next. "Main St" gives "main", " ", "st";
// "BMW x5" gives "BMW", " ", "x", "5".
bool englishPieces(const std::string &name, std::vector<EngPiece> *pieces, std::string *error)
{
    std::u32string cps;
    if (!codePoints(name, &cps)) return fail(error, "English name not in UTF-8: " + name);
    pieces->clear();
    bool capital = true;
    for (size_t i = 0; i < cps.size();) {
        // Testing only the first character of each piece is enough, since the rest of a word is
        // ASCII by isWordChar.
        if (cps[i] > 0xFF || cps[i] < 0x20) return fail(error, "English name with a character outside Latin-1: " + name);
        size_t j = i;
        while (j < cps.size() && isWordChar(cps[j])) ++j;
        // A length of 0 is a character that is no word character, 1 a lone letter or digit; both
        // are stored as a single and move on by one.
        if (j - i < 2) {
            const auto c = static_cast<char>(cps[i]);
            pieces->push_back({0, std::string(1, c)});
            // Worked out afresh after each single, so a hyphen or lone letter clears it: in
            // "St-Main" the second word keeps its capital M in the dictionary.
            capital = c == ' ' || c == '(';
            ++i;
            continue;
        }
        if (j - i > POILDICT_ENG_WORD_STORED_MAX) return fail(error, "English word over 127 characters in: " + name);
        std::string w;
        for (size_t k = i; k < j; ++k) w.push_back(static_cast<char>(cps[k]));
        // Tested before the capital cases, so an upper-case word keeps its first letter even at
        // the start of a text: "BMW" is not turned into "bMW".
        if (allUpper(w)) {
            pieces->push_back({1, w});
        } else if (capital && w[0] >= 'a' && w[0] <= 'z') {
            // The reader would capitalise it: single characters keep it as written.
            for (char c : w) pieces->push_back({0, std::string(1, c)});
        } else {
            if (capital && w[0] >= 'A' && w[0] <= 'Z') w[0] = static_cast<char>(w[0] - 'A' + 'a');
            pieces->push_back({2, w});
        }
        capital = false;
        i = j;
    }
    return true;
}

// Gives the 0-based place by binary search. The list must be sorted and must hold v; for an absent
// value the result would be the place of a neighbour.
template <typename T>
uint16_t positionIn(const std::vector<T> &sorted, const T &v)
{
    return static_cast<uint16_t>(std::lower_bound(sorted.begin(), sorted.end(), v) - sorted.begin());
}

}  // namespace

// ICU leaves a character it has no reading for unchanged, and that is tested first; otherwise the
// letter A would get the syllable "A". For 中 it gives "zhōng", stored as "ZHONG".
std::string defaultSyllable(char16_t c)
{
    icu::UnicodeString s(c);
    icu().hanLatin->transliterate(s);
    if (s == icu::UnicodeString(c)) return {};
    const std::string letters = plainLetters(s);
    return letters.size() <= POILDICT_SYLLABLE_LETTERS ? letters : std::string();
}

// Works in passes, because each needs the finished tables of the one before: characters, then
// syllables, then words, then the index lists. Everything is gathered in a local value, so *out is
// untouched when a name is refused.
bool buildDictionaries(const DictionarySource &source, Dictionaries *out, std::string *error)
{
    if (icu().hanLatin == nullptr || icu().hansHant == nullptr || icu().nfd == nullptr)
        return fail(error, "ICU transliterators not available");
    Dictionaries d;

    // Chinese characters, each name's characters and given syllables.
    std::vector<std::u16string> names;
    // names, readings and later pieces are parallel: entry k belongs to source.chinese[k]. An
    // empty reading means that none was given.
    std::vector<std::vector<std::string>> readings;
    std::set<char16_t> chars;
    for (const ChineseName &n : source.chinese) {
        std::u32string cps;
        if (!codePoints(n.text, &cps)) return fail(error, "Chinese name not in UTF-8: " + n.text);
        std::u16string name;
        for (char32_t c : cps) {
            if (c > 0xFFFF || c == 0) return fail(error, "Chinese name with a character outside 16 bits: " + n.text);
            name.push_back(static_cast<char16_t>(c));
            chars.insert(static_cast<char16_t>(c));
        }
        std::vector<std::string> reading;
        if (!n.reading.empty()) {
            std::istringstream tokens(n.reading);
            for (std::string t; tokens >> t;) {
                bool ok = false;
                reading.push_back(readingSyllable(t, &ok));
                if (!ok) return fail(error, "reading with a bad syllable \"" + t + "\" for: " + n.text);
            }
            // A "-" token leaves an empty entry, so it still counts as one place and the syllables
            // stay lined up with the characters.
            if (reading.size() != name.size())
                return fail(error, "reading of another length than the name: " + n.text);
        }
        names.push_back(name);
        readings.push_back(reading);
    }
    // The base the map's names index first, in its fixed order; the names'
    // characters it lacks after it, in code order. Readings and traditional
    // forms are worked out for the characters the names use.
    d.simplified = mapdb::baseChineseCharacters();
    for (char16_t c : chars)
        if (mapdb::baseChineseIndex(c) == 0) d.simplified.push_back(c);
    // The count is a 16-bit field that turns negative from 0x8000, as CharCountNegative in
    // damagedDictionary shows, so 0x7FFF is the largest.
    if (d.simplified.size() > 0x7FFF) return fail(error, "more Chinese characters than a dictionary holds");
    std::unordered_map<char16_t, uint16_t> position;
    for (size_t i = 0; i < d.simplified.size(); ++i) position.emplace(d.simplified[i], static_cast<uint16_t>(i + 1));
    std::vector<std::string> defaults;
    std::set<std::string> syllableSet;
    // Each character of the table adds one entry to traditional and defaults, used or not, which
    // keeps both parallel to simplified.
    for (char16_t c : d.simplified) {
        const bool used = chars.count(c) != 0;
        d.traditional.push_back(used ? traditionalOf(c) : c);
        defaults.push_back(used ? defaultSyllable(c) : std::string());
        if (!defaults.back().empty()) syllableSet.insert(defaults.back());
    }
    // The given syllables must join the set before it is numbered, since syllableNumber can only
    // place a syllable that is in the table.
    for (const auto &r : readings)
        for (const std::string &s : r)
            if (!s.empty()) syllableSet.insert(s);
    if (syllableSet.size() > 0x7FFF) return fail(error, "more syllables than a dictionary holds");
    // The set hands its entries over sorted, which the binary search in positionIn depends on.
    d.syllables.assign(syllableSet.begin(), syllableSet.end());
    // Numbers start at 1 because 0 means no syllable: with "BA" and "ZHONG" in the table, "ZHONG"
    // is 2.
    const auto syllableNumber = [&](const std::string &s) -> uint16_t {
        return s.empty() ? 0 : static_cast<uint16_t>(positionIn(d.syllables, s) + 1);
    };
    for (const std::string &s : defaults) d.syllableOfChar.push_back(syllableNumber(s));
    const auto charIndex = [&](char16_t c) { return position.at(c); };

    // Words where a reading differs; each name's index list.
    std::map<std::pair<std::vector<uint16_t>, std::vector<uint16_t>>, size_t> wordNumbers;
    std::vector<std::vector<std::pair<bool, size_t>>> pieces(names.size());  // (word?, char index or word number)
    for (size_t k = 0; k < names.size(); ++k) {
        const std::u16string &name = names[k];
        const std::vector<std::string> &r = readings[k];
        for (size_t i = 0; i < name.size();) {
            const uint16_t c = charIndex(name[i]);
            // A character without a given syllable is indexed alone and ends the run before it.
            if (r.empty() || r[i].empty()) {
                pieces[k].push_back({false, c});
                ++i;
                continue;
            }
            // A run of characters that have syllables, cut into words of six.
            size_t end = i;
            while (end < name.size() && !r[end].empty() && end - i < POILDICT_CHN_WORD_CHARS) ++end;
            bool differs = false;
            // Character indexes count from 1 and defaults from 0, hence the 1 taken off. A
            // character without a default differs from any syllable given to it.
            for (size_t j = i; j < end; ++j) differs = differs || r[j] != defaults[charIndex(name[j]) - 1u];
            if (!differs) {
                for (size_t j = i; j < end; ++j) pieces[k].push_back({false, charIndex(name[j])});
            } else {
                ChineseWord w;
                for (size_t j = i; j < end; ++j) {
                    w.chars.push_back(charIndex(name[j]));
                    w.syllables.push_back(syllableNumber(r[j]));
                }
                auto key = std::make_pair(w.chars, w.syllables);
                auto found = wordNumbers.find(key);
                if (found == wordNumbers.end()) {
                    found = wordNumbers.emplace(key, d.words.size()).first;
                    d.words.push_back(w);
                }
                pieces[k].push_back({true, found->second});
            }
            i = end;
        }
    }
    // The highest index is the sum of both sizes, as characters count from 1 and words follow
    // them, so the sum itself must stay below the limit. It is tested before any index is narrowed
    // to 16 bits.
    if (d.simplified.size() + d.words.size() >= POILDICT_INDEX_LIMIT)
        return fail(error, "more Chinese characters and words than 16-bit indexes reach");
    for (const auto &list : pieces) {
        std::vector<uint16_t> indexes;
        // With 3 characters and 2 words, the characters are 1 to 3 and the words 4 and 5.
        for (const auto &[word, v] : list)
            indexes.push_back(static_cast<uint16_t>(word ? d.simplified.size() + 1 + v : v));
        d.chineseIndexes.push_back(indexes);
    }

    // English: single characters and the two groups of words.
    // Every 8-bit code is a single character (the base the map's names
    // index), the words of the names follow.
    std::vector<std::vector<EngPiece>> engPieces;
    // Indexed by EngPiece::kind; slot 0 stays empty because single characters need no collecting.
    std::set<std::string> groups[3];
    for (const std::string &name : source.english) {
        std::vector<EngPiece> p;
        if (!englishPieces(name, &p, error)) return false;
        for (const EngPiece &e : p)
            if (e.kind != 0) groups[e.kind].insert(e.text);
        engPieces.push_back(p);
    }
    d.singles = mapdb::baseEngDictionary().letters;
    d.upperWords.assign(groups[1].begin(), groups[1].end());
    d.otherWords.assign(groups[2].begin(), groups[2].end());
    // English indexes start at 0, so the highest is one less than the sum and a sum equal to the
    // limit still fits, unlike the Chinese case above.
    if (d.singles.size() + d.upperWords.size() + d.otherWords.size() > POILDICT_INDEX_LIMIT ||
        d.upperWords.size() > 0x7FFF)
        return fail(error, "more English characters and words than 16-bit indexes reach");
    const size_t na = d.singles.size();
    const size_t nu = d.upperWords.size();
    // Indexes run through singles, upper-case words and other words in turn. With 256 singles,
    // upper-case "ATM" and "BMW" and the other word "main", these are 256, 257 and 258.
    for (const auto &p : engPieces) {
        std::vector<uint16_t> indexes;
        for (const EngPiece &e : p) {
            // The cast goes through uint8_t because char may be signed: é (0xE9) must give 233,
            // not a sign-extended 0xFFE9.
            if (e.kind == 0) indexes.push_back(static_cast<uint8_t>(e.text[0]));
            else if (e.kind == 1) indexes.push_back(static_cast<uint16_t>(na + positionIn(d.upperWords, e.text)));
            else indexes.push_back(static_cast<uint16_t>(na + nu + positionIn(d.otherWords, e.text)));
        }
        d.englishIndexes.push_back(indexes);
    }
    *out = std::move(d);
    return true;
}

Bytes encodeChnDictionary(const Dictionaries &d)
{
    mapdb::ChnDictionary file;
    file.simplified = d.simplified;
    file.traditional = d.traditional;
    file.pinyinOfChar = d.syllableOfChar;
    for (const ChineseWord &w : d.words) file.words.push_back({w.chars, w.syllables});
    file.pinyins = d.syllables;
    return mapdb::chnDictionaryFile(file);
}

Bytes encodeEngDictionary(const Dictionaries &d)
{
    // The order of the three tables must match the order in which buildDictionaries numbers them.
    return mapdb::engDictionaryFile({d.singles, d.upperWords, d.otherWords});
}

// Nothing is written unless both dictionaries build. The Chinese file goes first, and if it fails
// the English one is not tried; a failure of the English one leaves the new Chinese file in place.
bool writeDictionaries(const std::string &outDir, const DictionarySource &source, std::string *error)
{
    Dictionaries d;
    if (!buildDictionaries(source, &d, error)) return false;
    const std::string root = outDir.empty() || outDir.back() == '/' ? outDir : outDir + "/";
    return writeFileAtomically(root + POILDICT_CHN_FOLDER POILDICT_CHN_FILE_NAME, encodeChnDictionary(d), error) &&
           writeFileAtomically(root + POILDICT_ENG_FOLDER POILDICT_ENG_FILE_NAME, encodeEngDictionary(d), error);
}

// Depends on the order of DictDamage: the values for dicchn.dat come first and CharSyllableOutside
// is the last of them, so a new Chinese kind must be placed before it.
bool isChineseDamage(DictDamage damage) { return damage <= DictDamage::CharSyllableOutside; }

// Encodes a whole file and then overwrites a single field. The cases that change a word or
// syllable need d to hold one, as the offsets are worked out from its tables.
Bytes damagedDictionary(const Dictionaries &d, DictDamage damage)
{
    Bytes b = isChineseDamage(damage) ? encodeChnDictionary(d) : encodeEngDictionary(d);
    const size_t c0 = POILDICT_COUNTS_AT + POILDICT_COUNT0_AT;
    const size_t c1 = POILDICT_COUNTS_AT + POILDICT_COUNT1_AT;
    const size_t c2 = POILDICT_COUNTS_AT + POILDICT_COUNT2_AT;
    const size_t nc = d.simplified.size();
    // Each character takes 6 bytes in three 16-bit arrays, the third being the syllable numbers at
    // 4 * nc. With 100 characters that array starts 400 bytes into the tables and the first word
    // 600 bytes in.
    const size_t firstWord = POILDICT_TABLES_AT + 6 * nc;
    size_t firstSyllable = firstWord;
    // A word is a length byte, then 2 bytes per character index and 2 per syllable number, so one
    // of two characters takes 9 bytes.
    for (const ChineseWord &w : d.words) firstSyllable += 1 + 4 * w.chars.size();
    const size_t firstEngWord = POILDICT_TABLES_AT + d.singles.size();
    switch (damage) {
    // At 6 bytes each, this many characters need more than the whole file: 600 bytes give a count
    // of 101, which needs 606.
    case DictDamage::CharCountPastEnd: put16(b, c0, static_cast<uint32_t>(b.size() / 6 + 1)); break;
    case DictDamage::CharCountNegative: put16(b, c0, 0x8000); break;
    case DictDamage::SyllableCountPastEnd: put16(b, c1, static_cast<uint32_t>(d.syllables.size() + 1)); break;
    case DictDamage::WordCountPastEnd: put32(b, c2, static_cast<uint32_t>(d.words.size() + b.size())); break;
    case DictDamage::WordCountNegative: put32(b, c2, 0xFFFFFFFFu); break;
    // Adding 2 keeps the length even, so only the upper limit is broken; the next case breaks only
    // the evenness.
    case DictDamage::WordTooLong: b[firstWord] = POILDICT_CHN_WORD_BYTES + 2; break;
    case DictDamage::WordOddLength: b[firstWord] = 3; break;
    case DictDamage::SyllableTooLong: b[firstSyllable] = POILDICT_SYLLABLE_LETTERS + 1; break;
    case DictDamage::WordCharOutside: put16(b, firstWord + 1, static_cast<uint32_t>(nc + 1)); break;
    case DictDamage::WordSyllableOutside:
        // The length byte counts the bytes of the character indexes, so skipping it and that many
        // bytes reaches the first syllable number: 5 bytes in for a word of two characters.
        put16(b, firstWord + 1 + b[firstWord], static_cast<uint32_t>(d.syllables.size() + 1));
        break;
    case DictDamage::CharSyllableOutside:
        put16(b, POILDICT_TABLES_AT + 4 * nc, static_cast<uint32_t>(d.syllables.size() + 1));
        break;
    case DictDamage::SingleCountPastEnd: put16(b, c0, static_cast<uint32_t>(b.size())); break;
    case DictDamage::UpperCountPastEnd:
        // The count must exceed both groups together, since a smaller excess would just take words
        // of the second group as upper-case ones.
        put16(b, c1, static_cast<uint32_t>(d.upperWords.size() + d.otherWords.size() + 1));
        break;
    case DictDamage::OtherCountPastEnd: put32(b, c2, static_cast<uint32_t>(d.otherWords.size() + 1)); break;
    case DictDamage::EngCountNegative: put32(b, c2, 0x80000000u); break;
    case DictDamage::EngWordLengthNegative: b[firstEngWord] = 0x80; break;
    case DictDamage::EngWordPastEnd: {
        size_t at = firstEngWord;
        size_t last = at;
        // Words have no offset table, so the last is found by stepping over each length byte and
        // its text.
        for (size_t w = 0; w < d.upperWords.size() + d.otherWords.size(); ++w) {
            last = at;
            at += 1 + b[at];
        }
        // The text starts one byte after last, so a length of b.size() - last ends one byte beyond
        // the file. The cap keeps the byte below 0x80, which would count as negative.
        b[last] = static_cast<uint8_t>(std::min<size_t>(b.size() - last, POILDICT_ENG_WORD_STORED_MAX));
        break;
    }
    }
    return b;
}

}  // namespace navi::poibuild
