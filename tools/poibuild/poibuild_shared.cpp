// Writer of the POI data's shared files. See poibuild_shared.h.
#include "tools/poibuild/poibuild_shared.h"

#include <unicode/unistr.h>

#include <cstdio>
#include <cstring>
#include <deque>

#include "Engine/poi/poil_dict_layout.h"

namespace navi::poibuild {

namespace {

// Overwrites one byte already in the buffer with the low 8 bits of v. at() throws
// std::out_of_range when the position lies past the end, so a patch cannot grow the file.
void put8(Bytes &b, size_t at, uint32_t v) { b.at(at) = static_cast<uint8_t>(v); }
void add8(Bytes &b, uint32_t v) { b.push_back(static_cast<uint8_t>(v)); }
// Low byte first, which makes the files little-endian whatever the host: 0x1234 is appended as 34
// 12. Bits above the 16th are dropped without an error.
void add16(Bytes &b, uint32_t v)
{
    add8(b, v & 0xFF);
    add8(b, (v >> 8) & 0xFF);
}
// The value goes through uint32_t before the shift, so a negative number is written as its two's
// complement bytes: -1 becomes FF FF FF FF.
void add32(Bytes &b, int32_t v)
{
    add16(b, static_cast<uint32_t>(v) & 0xFFFF);
    add16(b, static_cast<uint32_t>(v) >> 16);
}
int32_t get32(const Bytes &b, size_t at)
{
    // Reverses add32. The top byte is widened to uint32_t before it is shifted by 24, because as a
    // promoted int a byte of 0x80 or more would not fit the signed result.
    return static_cast<int32_t>(b.at(at) | b.at(at + 1) << 8 | b.at(at + 2) << 16 |
                                static_cast<uint32_t>(b.at(at + 3)) << 24);
}

// The 112-byte head: data kind, version text.
Bytes head(uint8_t kind, const std::string &version)
{
    // The whole head starts as zeros, so bytes that neither the kind nor the version covers stay
    // 0.
    Bytes b(POILSH_HEAD_BYTES, 0);
    b[POILSH_HEAD_KIND_AT] = kind;
    // A version longer than its field is cut, not refused. One that fills the field leaves no zero
    // byte inside it, so the text's end is then given by the field's size.
    std::memcpy(b.data() + POILSH_HEAD_VERSION_AT, version.data(),
                std::min<size_t>(version.size(), POILSH_VERSION_BYTES));
    return b;
}

bool oldFormat(const std::string &version)
{
    // Parts that sscanf does not find keep their 0, so "25.1" is judged as 25.1.0.0.
    int n[4] = {0, 0, 0, 0};
    std::sscanf(version.c_str(), "%d.%d.%d.%d", &n[0], &n[1], &n[2], &n[3]);
    return poilsh_IsOldIndexFormat(n[0], n[1], n[2], n[3]) != 0;
}

// A tree laid out level by level: top-level records first, then each
// record's children in turn (consecutive).
template <typename Node>
struct Laid {
    // Points into the caller's source tree, which must outlive the laid-out list and must not have
    // its vectors changed meanwhile.
    const Node *node;
    // Index of the first child in the same laid-out list; the other children follow it directly. 0
    // means no children, which is unambiguous because index 0 is a top-level record.
    int32_t firstChild = 0;
};

// Breadth-first walk with a queue: records leave the queue in the order they take their indexes.
// In the example, the provinces take 0-2, the cities 3-6 and the districts 7-10. On failure the
// list keeps what was laid out so far.
template <typename Node>
bool layOut(const std::vector<Node> &top, std::vector<Laid<Node>> *out, std::string *error)
{
    std::deque<std::pair<const Node *, int32_t>> queue;  // node, depth
    for (const Node &n : top) queue.push_back({&n, 1});
    out->clear();
    // The index the next group of children will get. Records already written plus records still
    // queued add up to it, so a parent's first child is known before that child is written.
    size_t next = top.size();
    while (!queue.empty()) {
        // The pair is copied out of the queue, not referenced, since pop_front destroys the
        // element on the next line.
        auto [node, depth] = queue.front();
        queue.pop_front();
        // Top-level records have depth 1, so a record at depth 3 may exist but may not have
        // children of its own.
        if (!node->children.empty() && depth >= 3) {
            *error = "a tree deeper than three levels";
            return false;
        }
        // An area record stores its number of children in one byte, so 255 is the most it can
        // state. Categories share the limit, although their field has 16 bits.
        if (node->children.size() > 255) {
            *error = "more than 255 children";
            return false;
        }
        // Takes next before it is advanced. Of the example's provinces, Beijing gets 3 (one city),
        // Guangdong 4 (two cities) and Shanghai 6.
        out->push_back({node, node->children.empty() ? 0 : static_cast<int32_t>(next)});
        next += node->children.size();
        for (const Node &c : node->children) queue.push_back({&c, depth + 1});
    }
    return true;
}

std::u16string u16(const std::string &utf8)
{
    const icu::UnicodeString s = icu::UnicodeString::fromUTF8(utf8);
    // The length is passed explicitly because ICU's buffer need not end in a zero. The text is
    // copied out before s is destroyed. A character outside the Basic Multilingual Plane yields
    // two units, which charIndexes looks up one by one.
    return std::u16string(reinterpret_cast<const char16_t *>(s.getBuffer()), static_cast<size_t>(s.length()));
}

// Character indexes of a Chinese text (1-based table positions).
bool charIndexes(const Dictionaries &d, const std::string &text, size_t limit, std::vector<uint16_t> *out,
                 std::string *error)
{
    // Cleared first, so callers can reuse one vector for many texts. An empty text succeeds with
    // an empty list.
    out->clear();
    for (char16_t c : u16(text)) {
        const size_t at = d.simplified.find(c);
        if (at == std::u16string::npos) {
            *error = "a character the dictionary does not hold: " + text;
            return false;
        }
        // The first character of the table is written as 1, which leaves 0 free as an index that
        // names no character.
        out->push_back(static_cast<uint16_t>(at + 1));
    }
    // Checked after the lookup, so a text that is both too long and holds an unknown character
    // reports the unknown character.
    if (out->size() > limit) {
        *error = "too many characters: " + text;
        return false;
    }
    return true;
}

bool addName(Bytes &b, const std::vector<uint16_t> &indexes, std::string *error)
{
    // The limit is in bytes, two per index: 32 indexes (64 bytes) pass and 33 are refused. The
    // check comes before the first append, so a refused name leaves the buffer as it was.
    if (indexes.size() * 2 > POILSH_NAME_MAX_BYTES) {
        *error = "a name beyond 64 bytes";
        return false;
    }
    // The prefix counts bytes, not indexes: a name of three indexes is written as 6 followed by
    // six bytes. An empty name is a single 0 byte.
    add8(b, static_cast<uint32_t>(indexes.size() * 2));
    for (uint16_t i : indexes) add16(b, i);
    return true;
}

}  // namespace

// Lays out both trees, builds the dictionaries from all the names, then encodes the files one
// after another from those index lists. The dictionaries must come first, as names and user
// dictionary entries are written as indexes into them. *out is reset at the start, so after a
// failure it can hold some finished files and must not be used.
bool encodeShared(const SharedSource &s, SharedFiles *out, std::string *error)
{
    std::string ignored;
    // Lets callers pass a null error: the helpers below write to *error without testing it.
    if (error == nullptr) error = &ignored;
    *out = SharedFiles{};
    // A negative count is refused too, since l multiplies the sizes of the zero-filled blocks
    // below.
    if (s.languages < 0 || s.languages > POILSH_STAT_MAX_LANGUAGES) {
        *error = "more than 5 languages";
        return false;
    }
    std::vector<Laid<SharedArea>> areas;
    std::vector<Laid<SharedCategory>> categories;
    if (!layOut(s.provinces, &areas, error) || !layOut(s.categories, &categories, error)) return false;

    // Dictionaries from every name.
    std::vector<const SharedName *> names;
    // The order areas, categories, brands fixes where each name's index list is found later: area
    // i at i, category i at areaCount + i, brand i after both. The text section relies on it, so a
    // new kind of name must be added after these or the offsets there changed.
    for (const auto &a : areas) names.push_back(&a.node->name);
    for (const auto &c : categories) names.push_back(&c.node->name);
    for (const SharedBrand &b : s.brands) names.push_back(&b.name);
    DictionarySource ds;
    for (const SharedName *n : names) {
        ds.chinese.push_back({n->chinese, ""});
        ds.english.push_back(n->english);
    }
    // Symbols and synonym words are added so that charIndexes finds their characters in the
    // dictionary. They are Chinese only, so from here on the Chinese and English lists differ in
    // length.
    for (const std::string &sym : s.symbols) ds.chinese.push_back({sym, ""});
    for (const SharedSynonym &g : s.synonyms)
        for (const std::string &w : g.words) ds.chinese.push_back({w, ""});
    // Taken before the extra names are appended, so these are the positions of the first extra
    // lists. For the example, 17 table names, 2 symbols and 2 synonym words give 21 for Chinese
    // and 17 for English.
    out->extraChinese = ds.chinese.size();
    out->extraEnglish = ds.english.size();
    ds.chinese.insert(ds.chinese.end(), s.extraNames.chinese.begin(), s.extraNames.chinese.end());
    ds.english.insert(ds.english.end(), s.extraNames.english.begin(), s.extraNames.english.end());
    if (!buildDictionaries(ds, &out->dictionaries, error)) return false;
    const Dictionaries &d = out->dictionaries;
    out->dicChn = encodeChnDictionary(d);
    out->dicEng = encodeEngDictionary(d);

    // Affects only the number of maxima per language in poistat.dat; the other sections are the
    // same for both formats.
    const bool old = oldFormat(s.version);
    const int32_t l = s.languages;
    const int32_t a = static_cast<int32_t>(areas.size());
    const int32_t c = static_cast<int32_t>(categories.size());
    const int32_t nb = static_cast<int32_t>(s.brands.size());
    const int32_t np = static_cast<int32_t>(s.categoryMap.size());
    out->areaCount = a;
    out->categoryCount = c;

    // poistat.dat
    {
        Bytes b = head(s.kind, s.version);
        add32(b, 0);
        // The head is followed by two 4-byte values, this offset being the second, so the block
        // starts 8 bytes after the head, at 112 + 8 = 120.
        add32(b, POILSH_HEAD_BYTES + 8);  // S right after the offset
        out->at.stats = static_cast<int32_t>(b.size());
        add32(b, l);
        // One zero-filled stretch per language, so the count block moves with the number of
        // languages. Its position is recorded for damagedShared instead of being computed again
        // there.
        b.resize(b.size() + static_cast<size_t>(POILSH_STAT_LANG_SKIP_BYTES * l), 0);
        out->at.counts = static_cast<int32_t>(b.size());
        // Counts without a source here stay 0. The area and category counts are the sizes of the
        // whole laid-out trees, while the sections of poiacb.dat begin with the number of
        // top-level records.
        int32_t counts[POILSH_STAT_COUNTS] = {};
        counts[POILSH_STAT_COUNT_CATEGORIES] = c;
        counts[POILSH_STAT_COUNT_CATMAP] = np;
        counts[POILSH_STAT_COUNT_ADAREAS] = a;
        counts[POILSH_STAT_COUNT_BRANDS] = nb;
        for (int32_t v : counts) add32(b, v);
        b.resize(b.size() + static_cast<size_t>(POILSH_STAT_LANG_UNREAD_BYTES * l), 0);
        for (int32_t v : s.maxima) add32(b, v);
        const int32_t perLang = old ? POILSH_STAT_LANG_MAXIMA_OLD : POILSH_STAT_LANG_MAXIMA_NEW;
        // Exactly l blocks are written: a language without an entry in langMaxima gets zeros, and
        // entries beyond l are ignored. In the old format the last four values of an entry are
        // left out.
        for (int32_t k = 0; k < l; ++k)
            for (int32_t i = 0; i < perLang; ++i)
                add32(b, k < static_cast<int32_t>(s.langMaxima.size()) ? s.langMaxima[k][i] : 0);
        b.resize(b.size() + POILSH_STAT_SECOND_SKIP_BYTES, 0);
        for (int32_t v : s.secondMaxima) add32(b, v);
        // The same rule as for langMaxima: missing languages are filled with zeros, so the file's
        // length depends on l and the format, not on how many entries the source gives.
        for (int32_t k = 0; k < l; ++k)
            for (int32_t i = 0; i < POILSH_STAT_LANG_EXTRA; ++i)
                add32(b, k < static_cast<int32_t>(s.langExtra.size()) ? s.langExtra[k][i] : 0);
        out->stat = std::move(b);
    }

    // poiacb.dat: categories, admin areas, brands, category map.
    {
        Bytes b = head(s.kind, s.version);
        // Reserves the offset slots with zeros. Each is filled by put32 when its section begins,
        // because the start is not known until the sections before it are written.
        b.resize(POILSH_ACB_CATMAP_AT + 4, 0);
        out->at.categories = static_cast<int32_t>(b.size());
        put32(b, POILSH_ACB_CATEGORY_AT, static_cast<uint32_t>(b.size()));
        add32(b, static_cast<int32_t>(s.categories.size()));
        for (const auto &k : categories) {
            add32(b, k.node->code);
            add16(b, 0);
            add16(b, static_cast<uint32_t>(k.node->children.size()));
            // For the example's Food, with two top-level categories before its children, this is
            // 2: Chinese food and Western food take indexes 2 and 3.
            add32(b, k.firstChild);
        }
        out->at.areas = static_cast<int32_t>(b.size());
        put32(b, POILSH_ACB_ADAREA_AT, static_cast<uint32_t>(b.size()));
        add8(b, static_cast<uint32_t>(s.provinces.size()));
        for (size_t i = 0; i < areas.size(); ++i) {
            const SharedArea &r = *areas[i].node;
            // Codes and directories are checked separately and may differ in number; each list is
            // padded to eight on its own, which keeps area records at a fixed size.
            if (r.codes.size() > POILSH_AREA_CODES || r.dirs.size() > POILSH_AREA_CODES) {
                *error = "more than 8 codes";
                return false;
            }
            add8(b, r.level);
            add8(b, static_cast<uint32_t>(r.children.size()));
            // The byte length of the area's Chinese name, matching the prefix addName writes to
            // the Chinese text file. A length too large for this byte cannot reach a successful
            // result, since addName refuses that name further down.
            add8(b, static_cast<uint32_t>(d.chineseIndexes[i].size() * 2));
            add8(b, r.dataMarker);
            for (size_t k = 0; k < POILSH_AREA_CODES; ++k) add32(b, k < r.codes.size() ? r.codes[k] : 0);
            for (size_t k = 0; k < POILSH_AREA_CODES; ++k) {
                char dir[POILSH_AREA_DIR_BYTES] = {};
                if (k < r.dirs.size()) {
                    // Uses >= so that at least one zero byte remains after the name in its fixed
                    // field.
                    if (r.dirs[k].size() >= POILSH_AREA_DIR_BYTES) {
                        *error = "a directory name over 8 characters";
                        return false;
                    }
                    std::memcpy(dir, r.dirs[k].data(), r.dirs[k].size());
                }
                b.insert(b.end(), dir, dir + POILSH_AREA_DIR_BYTES);
            }
            add32(b, areas[i].firstChild);
            // The written order differs from the order of the members: e5, e6, e1, e3, e4.
            // Dongcheng, with e1 = 1, e3 = 3, e4 = 0, e5 = 5 and e6 = 6, is written as 5, 6, 1, 3,
            // 0.
            for (int32_t v : {r.e5, r.e6, r.e1, r.e3, r.e4}) add32(b, v);
        }
        out->at.brands = static_cast<int32_t>(b.size());
        put32(b, POILSH_ACB_BRAND_AT, static_cast<uint32_t>(b.size()));
        add32(b, nb);
        // Brand records carry no name or index; a brand's text is matched by position, so the text
        // files must list brands in this same order.
        for (const SharedBrand &r : s.brands) {
            add32(b, r.values[0]);
            add32(b, r.values[1]);
        }
        out->at.categoryMap = static_cast<int32_t>(b.size());
        put32(b, POILSH_ACB_CATMAP_AT, static_cast<uint32_t>(b.size()));
        add32(b, np);
        for (const auto &[x, y] : s.categoryMap) {
            add32(b, x);
            add32(b, y);
        }
        out->acb = std::move(b);
    }

    // Texts: the same walk in each language.
    for (bool english : {false, true}) {
        // Both languages were added to the dictionary source in the same order, so one set of
        // positions serves for both.
        const auto &lists = english ? d.englishIndexes : d.chineseIndexes;
        Bytes b = head(s.kind, s.version);
        b.resize(POILSH_TEXT_BRAND_AT + 4, 0);
        size_t n = 0;
        (english ? out->at.engCategoryTexts : out->at.categoryTexts) = static_cast<int32_t>(b.size());
        put32(b, POILSH_TEXT_CATEGORY_AT, static_cast<uint32_t>(b.size()));
        add32(b, c);
        // Categories come first in the file but after the areas in the index lists, hence the
        // shift by the number of areas.
        const size_t firstCategory = areas.size();
        for (size_t i = 0; i < categories.size(); ++i)
            if (!addName(b, lists[firstCategory + i], error)) return false;
        (english ? out->at.engAreaTexts : out->at.areaTexts) = static_cast<int32_t>(b.size());
        put32(b, POILSH_TEXT_ADAREA_AT, static_cast<uint32_t>(b.size()));
        // The area texts start with a single zero byte, unlike the category and brand texts, which
        // start with a 4-byte count. The first area name is therefore at the section start + 1.
        add8(b, 0);
        for (n = 0; n < areas.size(); ++n)
            if (!addName(b, lists[n], error)) return false;
        (english ? out->at.engBrandTexts : out->at.brandTexts) = static_cast<int32_t>(b.size());
        put32(b, POILSH_TEXT_BRAND_AT, static_cast<uint32_t>(b.size()));
        add32(b, nb);
        const size_t firstBrand = areas.size() + categories.size();
        for (size_t i = 0; i < s.brands.size(); ++i)
            if (!addName(b, lists[firstBrand + i], error)) return false;
        (english ? out->acbEng : out->acbChn) = std::move(b);
    }

    // userdicchn.dat
    {
        Bytes b = head(s.kind, s.version);
        add16(b, static_cast<uint32_t>(s.symbols.size()));
        add16(b, static_cast<uint32_t>(s.synonyms.size()));
        b.resize(POILSH_USERDIC_ENTRIES_AT, 0);
        std::vector<uint16_t> chars;
        for (const std::string &sym : s.symbols) {
            // The text is stored with its number of characters, not bytes, unlike addName: a
            // symbol of two characters is 2 followed by four bytes.
            if (!charIndexes(d, sym, POILSH_SYMBOL_MAX_CHARS, &chars, error)) return false;
            add8(b, static_cast<uint32_t>(chars.size()));
            for (uint16_t x : chars) add16(b, x);
        }
        for (const SharedSynonym &g : s.synonyms) {
            if (g.words.size() > POILSH_SYNONYM_MAX_WORDS) {
                *error = "more than 5 synonym words";
                return false;
            }
            // A group is its word count (1 byte), its value (4 bytes) and then the words, each a
            // character count and its indexes. damagedShared steps over these sizes by hand, so a
            // change here must be made there too.
            add8(b, static_cast<uint32_t>(g.words.size()));
            add32(b, g.value);
            for (const std::string &w : g.words) {
                if (!charIndexes(d, w, POILSH_SYNONYM_MAX_CHARS, &chars, error)) return false;
                add8(b, static_cast<uint32_t>(chars.size()));
                for (uint16_t x : chars) add16(b, x);
            }
        }
        out->userDic = std::move(b);
    }

    // poiidx.dat: the start of block m at 136 + 4 m for m = 0..n + 1.
    {
        Bytes b = head(s.kind, s.version);
        b.resize(POILSH_MESHIDX_TABLE_AT, 0);
        const size_t n = s.meshBlocks.size();
        // Blocks start right after the table, which has n + 2 entries. For the example's blocks of
        // 12, 0 and 192 bytes, the table ends at 136 + 4 * 5 = 156 and holds 156, 156, 168, 168,
        // 360.
        int32_t at = static_cast<int32_t>(POILSH_MESHIDX_TABLE_AT + 4 * (n + 2));
        // Entry 0 equals the start of block 1, so mesh number 0 reads as an empty block and the
        // numbers can be used directly as table positions.
        add32(b, at);
        for (const Bytes &block : s.meshBlocks) {
            if (block.size() > POILSH_MESH_BLOCK_MAX) {
                *error = "a mesh block over 192 bytes";
                return false;
            }
            // A block's length is the difference to the next entry, so an empty block shows as two
            // equal entries, 168 and 168 in the example.
            add32(b, at);
            at += static_cast<int32_t>(block.size());
        }
        // The closing entry is the end of the last block; without it that block's length could not
        // be worked out.
        add32(b, at);
        // Written without padding and in table order, as the running offset above assumes.
        for (const Bytes &block : s.meshBlocks) b.insert(b.end(), block.begin(), block.end());
        out->meshIdx = std::move(b);
    }
    return true;
}

// The example: three provinces: Beijing (special region: city 110100, two districts),
// Guangdong (Guangzhou with one district; Shenzhen with eight codes),
// Shanghai (special region: city 310100, one district).
SharedSource exampleSharedSource(uint8_t kind)
{
    SharedSource s;
    s.kind = kind;
    s.version = "25.1.0.3";
    // Matches the two entries each of langMaxima and langExtra below.
    s.languages = 2;
    s.maxima[0] = 10;  // POIs of a city
    s.maxima[1] = 2;   // meshes
    s.maxima[5] = 3;   // roads
    s.maxima[6] = 1;   // crossing points
    s.maxima[10] = 8;
    s.maxima[12] = 5;
    s.langMaxima = {{20, 0, 40, 16, 0, 0, 0, 0, 0, 0, 0, 0}, {24, 0, 60, 28, 36, 44, 0, 0, 0, 0, 0, 0}};
    s.secondMaxima[0] = 6;  // POIs of a mesh
    s.langExtra = {{0, 12, 0, 0, 0, 0}, {0, 16, 0, 0, 0, 0}};

    // Initialised in member order: level, data marker, codes, directories, e1, e3, e4, e5, e6,
    // name, children. Children are copied into their parent, so an area must be complete before
    // the one that contains it is built.
    SharedArea dongcheng{3, 1, {110101}, {"dc"}, 1, 3, 0, 5, 6, {"东城区", "Dongcheng"}, {}};
    SharedArea xicheng{3, 1, {110102}, {"xc"}, 11, 13, 14, 15, 16, {"西城区", "Xicheng"}, {}};
    SharedArea bjCity{2, 1, {110100}, {"bj"}, 21, 23, 24, 25, 26, {"北京市", "Beijing City"}, {dongcheng, xicheng}};
    SharedArea beijing{1, 1, {110000}, {"beijing"}, 31, 33, 34, 35, 36, {"北京", "Beijing"}, {bjCity}};
    SharedArea tianhe{3, 1, {440106}, {"th"}, 41, 43, 44, 45, 46, {"天河区", "Tianhe"}, {}};
    SharedArea guangzhou{2, 1, {440100}, {"gz"}, 51, 53, 54, 55, 56, {"广州", "Guangzhou"}, {tianhe}};
    // Fills all eight code and directory slots, the most encodeShared accepts. It has no children,
    // so its first-child index is written as 0.
    SharedArea shenzhen{2, 1, {440300, 440301, 440302, 440303, 440304, 440305, 440306, 440307},
                            {"sz0", "sz1", "sz2", "sz3", "sz4", "sz5", "sz6", "sz7"},
                            61, 63, 64, 65, 66, {"深圳", "Shenzhen"}, {}};
    SharedArea guangdong{1, 1, {440000}, {"gd"}, 71, 73, 74, 75, 76, {"广东", "Guangdong"}, {guangzhou, shenzhen}};
    SharedArea huangpu{3, 1, {310101}, {"hp"}, 81, 83, 84, 85, 86, {"黄浦区", "Huangpu"}, {}};
    SharedArea shCity{2, 1, {310100}, {"sh"}, 91, 93, 94, 95, 96, {"上海市", "Shanghai City"}, {huangpu}};
    // The one area of the example whose data marker is 0.
    SharedArea shanghai{1, 0, {310000}, {"shanghai"}, 101, 103, 104, 105, 106, {"上海", "Shanghai"}, {shCity}};
    s.provinces = {beijing, guangdong, shanghai};

    SharedCategory chinese{10100, {"中餐", "Chinese food"}, {}};
    SharedCategory western{10200, {"西餐", "Western food"}, {}};
    SharedCategory food{10000, {"餐饮", "Food"}, {chinese, western}};
    SharedCategory shopping{20000, {"购物", "Shopping"}, {}};
    s.categories = {food, shopping};
    s.brands = {{{1, 2}, {"麦当劳", "McDonald's"}}, {{3, 4}, {"肯德基", "KFC"}}};
    s.categoryMap = {{10100, 1}, {10200, 2}};
    s.symbols = {"广", "东西"};
    // 国 and 菜 occur in none of the example's names, so they are found because encodeShared also
    // feeds the synonym words to the dictionaries.
    s.synonyms = {{10100, {"中餐", "中国菜"}}};
    Bytes block1 = {0x54, 0xAD, 0x01, 0x00, 1, 0, 0, 0, 0x94, 0x1B, 0x07, 0x00};
    Bytes block3(POILSH_MESH_BLOCK_MAX);
    // The product is cut to a byte, so i = 37 gives 259 - 256 = 3. As 7 is odd, all 192 bytes
    // differ, and a shifted or shortened block can be told from the right one.
    for (size_t i = 0; i < block3.size(); ++i) block3[i] = static_cast<uint8_t>(i * 7);
    s.meshBlocks = {block1, {}, block3};
    return s;
}

bool writeShared(const std::string &outDir, const SharedFiles &f, bool userDictionary, std::string *error)
{
    // An empty outDir gives paths relative to the working directory, and a missing final slash is
    // added.
    const std::string root = (outDir.empty() || outDir.back() == '/' ? outDir : outDir + "/") + POILSH_OVERALL "/";
    const std::string poi = root + POILSH_FOLDER_POI "/";
    const std::string chn = root + POILSH_FOLDER_CHN "/";
    const std::string eng = root + POILSH_FOLDER_ENG "/";
    // The && chain stops at the first failure with its error; files written before it stay.
    // Without userDictionary, a userdicchn.dat already in the directory is left alone.
    return writeFileAtomically(poi + POILSH_FILE_STAT, f.stat, error) &&
           writeFileAtomically(poi + POILSH_FILE_ACB, f.acb, error) &&
           writeFileAtomically(poi + POILSH_FILE_MESHIDX, f.meshIdx, error) &&
           writeFileAtomically(chn + POILSH_FILE_ACB_CHN, f.acbChn, error) &&
           writeFileAtomically(eng + POILSH_FILE_ACB_ENG, f.acbEng, error) &&
           (!userDictionary || writeFileAtomically(chn + POILSH_FILE_USERDIC, f.userDic, error)) &&
           writeFileAtomically(chn + "dicchn.dat", f.dicChn, error) &&
           writeFileAtomically(eng + "diceng.dat", f.dicEng, error);
}

// The pointer leads into f, so callers can change the bytes in place, and it is valid as long as f
// is. The two character dictionaries are not looked up here: their names give null.
Bytes *sharedFile(SharedFiles &f, const std::string &name)
{
    if (name == POILSH_FILE_STAT) return &f.stat;
    if (name == POILSH_FILE_ACB) return &f.acb;
    if (name == POILSH_FILE_ACB_CHN) return &f.acbChn;
    if (name == POILSH_FILE_ACB_ENG) return &f.acbEng;
    if (name == POILSH_FILE_USERDIC) return &f.userDic;
    if (name == POILSH_FILE_MESHIDX) return &f.meshIdx;
    return nullptr;
}

std::vector<SharedDamage> allSharedDamages()
{
    std::vector<SharedDamage> all;
    // Counts from 0 to the last enumerator, so MeshBlockBeforeHead must stay last and the values
    // must have no gaps. A damage added after it would be left out.
    for (int i = 0; i <= static_cast<int>(SharedDamage::MeshBlockBeforeHead); ++i)
        all.push_back(static_cast<SharedDamage>(i));
    return all;
}

const char *sharedDamageName(SharedDamage damage)
{
    // Indexed by the enumerator's value, so the names must stay in the order of SharedDamage, one
    // for each.
    static const char *const kNames[] = {
        "StatLanguagesOverLimit", "StatLanguagesNegative", "StatOffsetPastEnd", "StatAreaCountNegative",
        "StatAreaCountOverSection", "AcbAreaOffsetPastEnd", "AcbTopOverCount", "AcbFirstChildOutside",
        "AcbCategoryTopOverCount", "AcbCategoryChildrenOutside", "AcbBrandsOverCount", "AcbPairsOverCount",
        "TextAreaNameOver64", "TextCategoryNameOver64", "TextBrandCountOver", "TextAreaOffsetPastEnd",
        "EngTextAreaNameOver64", "UserDicSymbolOver5", "UserDicSynonymWordsOver5", "UserDicSynonymCharsOver9",
        "UserDicCountPastEnd", "MeshBlockOver192", "MeshBlockPastEnd", "MeshBlockBeforeHead"};
    return kNames[static_cast<int>(damage)];
}

// Works on copies, patches one field through the recorded offsets and returns the changed file; f
// stays as it was. The source needs the records being damaged, such as a first area, a symbol, a
// synonym group with a word, or a first mesh block, as the example has.
std::pair<std::string, Bytes> damagedShared(const SharedFiles &f, SharedDamage damage)
{
    const SharedOffsets &at = f.at;
    Bytes stat = f.stat, acb = f.acb, chn = f.acbChn, eng = f.acbEng, dic = f.userDic, idx = f.meshIdx;
    const size_t areaCount = at.counts + 4 * POILSH_STAT_COUNT_ADAREAS;
    // Skips the section's one-byte count of provinces; categories below have a 4-byte count to
    // skip.
    const size_t firstArea = at.areas + 1;
    const size_t firstCategory = at.categories + 4;
    const size_t firstSymbol = POILSH_USERDIC_ENTRIES_AT;
    switch (damage) {
    case SharedDamage::StatLanguagesOverLimit: put32(stat, at.stats, POILSH_STAT_MAX_LANGUAGES + 1); break;
    case SharedDamage::StatLanguagesNegative: put32(stat, at.stats, 0xFFFFFFFFu); break;
    // The file's size is the first offset with no byte behind it.
    case SharedDamage::StatOffsetPastEnd: put32(stat, POILSH_STAT_BLOCK_AT, static_cast<uint32_t>(stat.size())); break;
    case SharedDamage::StatAreaCountNegative: put32(stat, areaCount, 0xFFFFFFFFu); break;
    case SharedDamage::StatAreaCountOverSection:
        put32(stat, areaCount, static_cast<uint32_t>(get32(stat, areaCount) + 1));
        return {POILSH_FILE_STAT, stat};
    case SharedDamage::AcbAreaOffsetPastEnd: put32(acb, POILSH_ACB_ADAREA_AT, static_cast<uint32_t>(acb.size())); break;
    case SharedDamage::AcbTopOverCount: put8(acb, at.areas, static_cast<uint32_t>(f.areaCount + 1)); break;
    case SharedDamage::AcbFirstChildOutside:
        // Indexes run from 0 to areaCount - 1, so areaCount is the first one outside: 11 for the
        // example's 11 areas.
        put32(acb, firstArea + POILSH_AREA_FIRSTCHILD_AT, static_cast<uint32_t>(f.areaCount));
        break;
    case SharedDamage::AcbCategoryTopOverCount: put32(acb, at.categories, static_cast<uint32_t>(f.categoryCount + 1)); break;
    case SharedDamage::AcbCategoryChildrenOutside:
        put32(acb, firstCategory + POILSH_CATEGORY_FIRSTCHILD_AT, static_cast<uint32_t>(f.categoryCount));
        break;
    case SharedDamage::AcbBrandsOverCount: put32(acb, at.brands, static_cast<uint32_t>(get32(acb, at.brands) + 1)); break;
    case SharedDamage::AcbPairsOverCount:
        put32(acb, at.categoryMap, static_cast<uint32_t>(get32(acb, at.categoryMap) + 1));
        break;
    // Changes the length byte alone, to one more than the limit; the name's own bytes stay, so the
    // section is otherwise complete.
    case SharedDamage::TextAreaNameOver64: put8(chn, at.areaTexts + 1, POILSH_NAME_MAX_BYTES + 1); break;
    case SharedDamage::TextCategoryNameOver64: put8(chn, at.categoryTexts + 4, POILSH_NAME_MAX_BYTES + 1); break;
    case SharedDamage::TextBrandCountOver:
        put32(chn, at.brandTexts, static_cast<uint32_t>(get32(chn, at.brandTexts) + 1));
        break;
    case SharedDamage::TextAreaOffsetPastEnd: put32(chn, POILSH_TEXT_ADAREA_AT, static_cast<uint32_t>(chn.size())); break;
    case SharedDamage::EngTextAreaNameOver64:
        put8(eng, at.engAreaTexts + 1, POILSH_NAME_MAX_BYTES + 1);
        return {POILSH_FILE_ACB_ENG, eng};
    case SharedDamage::UserDicSymbolOver5: put8(dic, firstSymbol, POILSH_SYMBOL_MAX_CHARS + 1); break;
    case SharedDamage::UserDicSynonymWordsOver5:
    case SharedDamage::UserDicSynonymCharsOver9: {
        size_t p = firstSymbol;
        const int32_t symbols = dic.at(POILSH_USERDIC_SYMBOLS_AT) | dic.at(POILSH_USERDIC_SYMBOLS_AT + 1) << 8;
        // Steps over the symbols, each a count byte and two bytes per character. The example's two
        // take 3 + 5 bytes, which leaves p at the first synonym group, 8 bytes on.
        for (int32_t i = 0; i < symbols; ++i) p += 1 + 2 * dic.at(p);
        // p is the group's word count. The first word's character count is at p + 5, behind that
        // byte and the 4-byte value.
        if (damage == SharedDamage::UserDicSynonymWordsOver5) put8(dic, p, POILSH_SYNONYM_MAX_WORDS + 1);
        else put8(dic, p + 5, POILSH_SYNONYM_MAX_CHARS + 1);
        break;
    }
    case SharedDamage::UserDicCountPastEnd:
        put16(dic, POILSH_USERDIC_SYMBOLS_AT,
              static_cast<uint32_t>((dic.at(POILSH_USERDIC_SYMBOLS_AT) | dic.at(POILSH_USERDIC_SYMBOLS_AT + 1) << 8) + 1));
        break;
    case SharedDamage::MeshBlockOver192:
        // Entry 2 is the end of block 1, set to its start + 193. In the example that is 349
        // instead of 168, still inside the 360-byte file, so the end of the file does not give the
        // damage away.
        put32(idx, POILSH_MESHIDX_TABLE_AT + 8, static_cast<uint32_t>(get32(idx, POILSH_MESHIDX_TABLE_AT + 4) + 193));
        break;
    case SharedDamage::MeshBlockPastEnd:
        // The table's last entry (the end of the last block) is 4 bytes before
        // the first block, whose start entry 0 holds.
        put32(idx, static_cast<size_t>(get32(idx, POILSH_MESHIDX_TABLE_AT)) - 4, static_cast<uint32_t>(idx.size() + 8));
        break;
    // Offset 16 lies within the 112-byte head, before the table and all blocks.
    case SharedDamage::MeshBlockBeforeHead: put32(idx, POILSH_MESHIDX_TABLE_AT + 4, 16); break;
    }
    // Picks the file that the first switch changed. A new damage needs a case in both switches,
    // with the same file, unless it returns directly from the first.
    switch (damage) {
    case SharedDamage::StatLanguagesOverLimit:
    case SharedDamage::StatLanguagesNegative:
    case SharedDamage::StatOffsetPastEnd:
    case SharedDamage::StatAreaCountNegative:
    case SharedDamage::StatAreaCountOverSection: return {POILSH_FILE_STAT, stat};
    case SharedDamage::AcbAreaOffsetPastEnd:
    case SharedDamage::AcbTopOverCount:
    case SharedDamage::AcbFirstChildOutside:
    case SharedDamage::AcbCategoryTopOverCount:
    case SharedDamage::AcbCategoryChildrenOutside:
    case SharedDamage::AcbBrandsOverCount:
    case SharedDamage::AcbPairsOverCount: return {POILSH_FILE_ACB, acb};
    case SharedDamage::TextAreaNameOver64:
    case SharedDamage::TextCategoryNameOver64:
    case SharedDamage::TextBrandCountOver:
    case SharedDamage::TextAreaOffsetPastEnd: return {POILSH_FILE_ACB_CHN, chn};
    case SharedDamage::EngTextAreaNameOver64: return {POILSH_FILE_ACB_ENG, eng};
    case SharedDamage::UserDicSymbolOver5:
    case SharedDamage::UserDicSynonymWordsOver5:
    case SharedDamage::UserDicSynonymCharsOver9:
    case SharedDamage::UserDicCountPastEnd: return {POILSH_FILE_USERDIC, dic};
    case SharedDamage::MeshBlockOver192:
    case SharedDamage::MeshBlockPastEnd:
    case SharedDamage::MeshBlockBeforeHead: return {POILSH_FILE_MESHIDX, idx};
    }
    // Reached only for a value that is none of the enumerators; the empty name says that no file
    // was changed.
    return {"", {}};
}

}  // namespace navi::poibuild
