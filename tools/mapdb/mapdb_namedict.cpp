/*
 * Converts names between UTF-8 text and lists of dictionary indexes, and writes the dictionaries
 * that give those indexes their meaning. The Chinese table is built once, on first use, by running
 * the two-byte code range through the engine's GBK conversion; the lookups, the dictionary builder
 * and the check of existing files then share it read-only. English needs no table, since an index
 * is the character's own code. Index 0 ends a list, so no character of a name may be stored as 0.
 */
#include "tools/mapdb/mapdb_namedict.h"

#include <fstream>
#include <unordered_map>

#include "Engine/frame/base/gstring.h"
#include "Engine/poi/poil_dict_layout.h"
#include "tools/mapdb/mapdb_bytes.h"

namespace navi::mapdb {
namespace {

// The character at position i of chars has index i + 1, and the map called index leads from a
// character back to that number.
struct Base {
    std::u16string chars;
    std::unordered_map<char16_t, uint16_t> index;
};

const Base &base()
{
    static const Base b = [] {
        Base out;
        // Code 0 is left out because index 0 means "not held". Each of these characters gets its
        // own code as index: 'A' (65) is at position 64.
        for (char16_t c = 1; c < 0x80; ++c) out.chars.push_back(c);
        for (int lead = 0x81; lead <= 0xFE; ++lead) {
            for (int trail = 0x40; trail <= 0xFE; ++trail) {
                if (trail == 0x7F) continue;
                const char two[2] = {static_cast<char>(lead), static_cast<char>(trail)};
                GCHAR unit = 0;
                // Pairs that don't convert to one character are skipped, and so are results below
                // 0x80, whose places are already fixed by the loop above.
                if (Gmbtowc(&unit, two, 2) != 1 || unit < 0x80) continue;
                const auto c = static_cast<char16_t>(unit);
                if (out.index.count(c) != 0) continue;
                out.chars.push_back(c);
            }
        }
        // The cast can't overflow: 126 lead bytes times 190 trail bytes plus the 127 single
        // characters is at most 24067.
        for (size_t i = 0; i < out.chars.size(); ++i) out.index.emplace(out.chars[i], static_cast<uint16_t>(i + 1));
        return out;
    }();
    return b;
}

}  // namespace

const std::u16string &baseChineseCharacters() { return base().chars; }

uint16_t baseChineseIndex(char16_t c)
{
    const auto found = base().index.find(c);
    return found != base().index.end() ? found->second : 0;
}

char16_t baseChineseCharacter(uint16_t index)
{
    const std::u16string &chars = base().chars;
    return index >= 1 && index <= chars.size() ? chars[index - 1u] : 0;
}

std::vector<uint16_t> nameIndexes(const std::string &utf8, uint32_t language)
{
    // UTF-8 never needs fewer bytes than the units it decodes to, so this size suffices, and the
    // extra zeroed element ends the loop below.
    std::vector<GCHAR> wide(utf8.size() + 1);
    Gutf8towcs(wide.data(), static_cast<int32_t>(utf8.size()), utf8.c_str());
    std::vector<uint16_t> out;
    for (size_t i = 0; i < wide.size() && wide[i] != 0; ++i) {
        const auto c = static_cast<char16_t>(wide[i]);
        if (language == kEnglishNames) {
            out.push_back(c < kEnglishSingles ? c : u'?');
        } else {
            const uint16_t v = baseChineseIndex(c);
            // '?' is always in the base, with index 63, so the replacement can't put a 0 into the
            // list and cut the name short.
            out.push_back(v != 0 ? v : baseChineseIndex(u'?'));
        }
    }
    return out;
}

std::u16string nameText(const std::vector<uint16_t> &indexes, uint32_t language)
{
    std::u16string s;
    for (uint16_t v : indexes) {
        if (v == 0) break;
        if (language == kEnglishNames) {
            // Indexes past the base, such as those of dictionary words, are dropped without a
            // mark, here and in the Chinese branch.
            if (v < kEnglishSingles) s.push_back(static_cast<char16_t>(v));
        } else if (const char16_t c = baseChineseCharacter(v); c != 0) {
            s.push_back(c);
        }
    }
    return s;
}

ChnDictionary baseChnDictionary()
{
    ChnDictionary d;
    d.simplified = baseChineseCharacters();
    d.traditional = d.simplified;
    // One entry for each character is required even without readings, since the file stores a
    // single count for all three character tables.
    d.pinyinOfChar.assign(d.simplified.size(), 0);
    return d;
}

EngDictionary baseEngDictionary()
{
    EngDictionary d;
    for (uint32_t c = 0; c < kEnglishSingles; ++c) d.letters.push_back(static_cast<char>(c));
    return d;
}

namespace {

// Whether the dictionary file at path begins its first table with base (count
// units of width bytes each, read little-endian), so that the indexes of the
// base name the same entries in it.
bool startsWithBase(const std::string &path, const std::u16string &base, size_t width)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> head(POILDICT_TABLES_AT + width * base.size());
    // A missing file or one shorter than the base fails this read and counts as not matching, so
    // the caller writes it anew.
    if (!in.read(reinterpret_cast<char *>(head.data()), static_cast<std::streamsize>(head.size()))) return false;
    const size_t count = head[POILDICT_COUNTS_AT] | head[POILDICT_COUNTS_AT + 1] << 8;
    if (count < base.size()) return false;
    for (size_t i = 0; i < base.size(); ++i) {
        const uint8_t *at = head.data() + POILDICT_TABLES_AT + width * i;
        const char16_t c = width == 2 ? static_cast<char16_t>(at[0] | at[1] << 8) : at[0];
        if (c != base[i]) return false;
    }
    return true;
}

}  // namespace

bool writeBaseDictionaries(const std::string &regionDir, std::string *error)
{
    const std::string chn = regionDir + POILDICT_CHN_FOLDER POILDICT_CHN_FILE_NAME;
    const std::string eng = regionDir + POILDICT_ENG_FOLDER POILDICT_ENG_FILE_NAME;
    // The write is tried only when the check fails, so a longer dictionary that starts with the
    // base is left as it is. If this write fails, the English file isn't touched.
    if (!startsWithBase(chn, baseChineseCharacters(), 2) && !writeFile(chn, chnDictionaryFile(baseChnDictionary()))) {
        if (error) *error = "cannot write " + chn;
        return false;
    }
    const EngDictionary english = baseEngDictionary();
    std::u16string units;
    // char may be signed; without the cast, code 0xE9 would widen to 0xFFE9 and never equal the
    // byte read from the file.
    for (char c : english.letters) units.push_back(static_cast<uint8_t>(c));
    if (!startsWithBase(eng, units, 1) && !writeFile(eng, engDictionaryFile(english))) {
        if (error) *error = "cannot write " + eng;
        return false;
    }
    return true;
}

}  // namespace navi::mapdb
