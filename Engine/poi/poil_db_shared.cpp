// The POI data library's shared tables. See poil_db_shared.h.
//
// Each shared file is read whole (they are small: counts, names and codes)
// and walked by one cursor that knows the file's end; a walk that would pass
// it, or a count beyond its limit, refuses the file. The texts of a language
// are checked in a first walk and stored in a second, so that a damaged text
// file changes no table.
#include "Engine/poi/poil_db_shared.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>

#include "Engine/data/dbinfo.h"
#include "Engine/frame/base/gstring.h"
#include "Engine/poi/poil_shared_layout.h"
#include "Engine/poi/poil_state.h"

namespace {

// ---- Reading ---------------------------------------------------------------

// A whole file on the heap.
struct FileBytes {
    // Owned by this object and freed in the destructor. Copying is deleted because two copies
    // would free the same block. It stays null after a failed read, and ok() tests for exactly
    // that.
    uint8_t *data = nullptr;
    int64_t size = 0;
    FileBytes() = default;
    FileBytes(const FileBytes &) = delete;
    FileBytes &operator=(const FileBytes &) = delete;
    ~FileBytes() { Gfree(data); }
    bool ok() const { return data != nullptr; }
};

const GCHAR kReadMode[] = {'r', 'b', 0};

// root + "overall/" + folder + "/" + name. false when it does not fit.
bool sharedPath(const GCHAR *root, const char *folder, const char *name, GCHAR *path)
{
    GCHAR tail[64];
    char narrow[64];
    std::snprintf(narrow, sizeof narrow, "%s/%s/%s", POILSH_OVERALL, folder, name);
    GstrcpyGA(tail, narrow);
    // Gstrlcpy and Gstrlcat give 0 when the text fitted, so a root too long for GMAX_PATH makes
    // the result false instead of opening a shortened path. root is tested first, so a null root
    // never reaches the copy.
    return root != nullptr && Gstrlcpy(path, root, GMAX_PATH) == 0 && Gstrlcat(path, tail, GMAX_PATH) == 0;
}

bool readWhole(const GCHAR *path, FileBytes *out)
{
    GFILE *f = Gfopen(path, kReadMode);
    if (f == nullptr) return false;
    const int32_t length = Gflength(f);
    // An empty file leaves data null and so counts as a failed read, just like a missing one. The
    // callers therefore never walk a buffer of 0 bytes.
    if (length > 0) {
        out->data = static_cast<uint8_t *>(Gmalloc(static_cast<size_t>(length)));
        // A short read is a failure: the walks trust size as the number of valid bytes. The
        // pointer is set to null after the free so that ok() reports false and the destructor does
        // not free the block a second time.
        if (out->data != nullptr && Gfread(out->data, length, f) != length) {
            Gfree(out->data);
            out->data = nullptr;
        }
    }
    Gfclose(f);
    out->size = out->data != nullptr ? length : 0;
    return out->ok();
}

bool readShared(const char *folder, const char *name, FileBytes *out)
{
    GCHAR path[GMAX_PATH];
    return g_pstPoilConfig != nullptr && sharedPath(g_pstPoilConfig->stInit.szRootPath, folder, name, path) &&
           readWhole(path, out);
}

// A walk over a file's bytes; the first step past the end turns it bad and
// every later read gives 0.
class Cursor {
public:
    // The cursor borrows the bytes and does not own them, so the FileBytes or record buffer behind
    // it must live as long as the cursor does.
    Cursor(const uint8_t *data, int64_t size) : data_(data), size_(size) {}
    bool good() const { return good_; }
    bool seek(int64_t at)
    {
        // Standing exactly at the end is allowed, and the next read from there fails. Once good_
        // is false no seek can restore it, so a caller may run many steps and test good() once at
        // the end.
        if (!good_ || at < 0 || at > size_) return good_ = false;
        at_ = at;
        return true;
    }
    bool skip(int64_t n) { return seek(at_ + n); }
    const uint8_t *take(int64_t n)
    {
        // The test compares n with the bytes left rather than adding n to the position, so a huge
        // n cannot overflow. With 10 bytes and the position at 8, take(2) succeeds and leaves the
        // position at 10, while take(3) turns the cursor bad and moves nothing.
        if (!good_ || n < 0 || n > size_ - at_) {
            good_ = false;
            return nullptr;
        }
        const uint8_t *p = data_ + at_;
        at_ += n;
        return p;
    }
    uint8_t u8()
    {
        const uint8_t *p = take(1);
        return p ? p[0] : 0;
    }
    int16_t i16()
    {
        // The low byte comes first. Bytes FE FF give 0xFFFE, which is -2 here and 65534 through
        // u16().
        const uint8_t *p = take(2);
        return p ? static_cast<int16_t>(p[0] | p[1] << 8) : 0;
    }
    uint16_t u16() { return static_cast<uint16_t>(i16()); }
    int32_t i32()
    {
        const uint8_t *p = take(4);
        // Each byte is widened to uint32_t before the shift. Without it, a top byte of 0x80 or
        // more would be shifted into the sign bit of an int.
        return p ? static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                                        static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24)
                 : 0;
    }
    // Seeks to the int32 offset stored at 'at'.
    bool follow(int64_t at) { return seek(at) && seek(i32()); }
    // n 16-bit values into out (capacity at least n).
    void units(uint16_t *out, int32_t n)
    {
        // There is no bound on out here, so every caller must check n against its array before the
        // call. Past the end of the file the remaining units become 0.
        for (int32_t i = 0; i < n; ++i) out[i] = u16();
    }

private:
    const uint8_t *data_;
    int64_t size_;
    int64_t at_ = 0;
    bool good_ = true;
};

tagPOILPARAMS *params() { return g_pstPoilParams; }

int32_t currentLanguage() { return g_pstPoilConfig != nullptr ? g_pstPoilConfig->lLanguage : 0; }

const char *textFolder(int32_t language) { return language == POIL_LANG_ENGLISH ? POILSH_FOLDER_ENG : POILSH_FOLDER_CHN; }
const char *textFile(int32_t language)
{
    return language == POIL_LANG_ENGLISH ? POILSH_FILE_ACB_ENG : POILSH_FILE_ACB_CHN;
}

// ---- poistat.dat ------------------------------------------------------------

bool readStats(Cursor &c, int32_t langMaxima, tagPOILSTATS *s)
{
    // Clearing first matters because the walk does not fill the whole record: languages beyond
    // lLanguages, and maxima beyond langMaxima, stay 0.
    std::memset(s, 0, sizeof *s);
    // follow() reads an int32 at the given place and jumps to the offset it holds: a stored 500
    // puts the cursor at byte 500. If that read fails i32() gives 0, but the seek to 0 still fails
    // because the cursor is already bad.
    if (!c.follow(POILSH_STAT_BLOCK_AT)) return false;
    s->lLanguages = c.i32();
    // The language count is checked before it is used, because it indexes the per-language arrays
    // below and scales the skipped byte ranges.
    if (!c.good() || s->lLanguages < 0 || s->lLanguages > POILSH_STAT_MAX_LANGUAGES) return false;
    const int32_t l = s->lLanguages;
    c.skip(int64_t{POILSH_STAT_LANG_SKIP_BYTES} * l);
    for (int32_t &v : s->alCounts) v = c.i32();
    c.skip(int64_t{POILSH_STAT_LANG_UNREAD_BYTES} * l);
    for (int32_t &v : s->alMaxima) v = c.i32();
    // The number of maxima per language depends on the index format, so the caller must settle the
    // format before this walk. A wrong number would shift every value read after it.
    for (int32_t k = 0; k < l; ++k)
        for (int32_t i = 0; i < langMaxima; ++i) s->aalLangMaxima[k][i] = c.i32();
    c.skip(POILSH_STAT_SECOND_SKIP_BYTES);
    for (int32_t &v : s->alSecondMaxima) v = c.i32();
    for (int32_t k = 0; k < l; ++k)
        for (int32_t &v : s->aalLangExtra[k]) v = c.i32();
    if (!c.good()) return false;
    // These four counts go on to size tables and bound loops, so a negative one refuses the file.
    for (int i : {POILSH_STAT_COUNT_CATEGORIES, POILSH_STAT_COUNT_CATMAP, POILSH_STAT_COUNT_ADAREAS,
                  POILSH_STAT_COUNT_BRANDS})
        if (s->alCounts[i] < 0) return false;
    return true;
}

// ---- poiacb.dat ---------------------------------------------------------------

// A child range [first, first + n) inside a table of count records.
bool childrenInside(int32_t first, int32_t n, int32_t count)
{
    // A record without children passes whatever its first index is, so users must test the count
    // before they use the index. The subtraction avoids overflow in first + n. With count 10 and
    // first 8, n = 2 passes (records 8 and 9) and n = 3 fails.
    return n <= 0 || (first >= 0 && first <= count && n <= count - first);
}

bool poil_db_LoadAdAreaHead(Cursor &c)
{
    // The area table must already be allocated and lAdareas set. Each record is cleared as it is
    // read, names included, so the area texts have to be loaded after this and not before.
    tagPOILPARAMS *p = params();
    if (!c.follow(POILSH_ACB_ADAREA_AT)) return false;
    // The count is a signed byte: values from 0x80 up become negative and are refused, which
    // limits the top level to 127 areas.
    const int32_t top = static_cast<int8_t>(c.u8());
    if (!c.good() || top < 0 || top > p->lAdareas) return false;
    for (int32_t i = 0; i < p->lAdareas; ++i) {
        const uint8_t *r = c.take(POILSH_AREA_BYTES);
        if (r == nullptr) return false;
        // The record gets a cursor of its own, so the fields are read inside its POILSH_AREA_BYTES
        // and the outer cursor already stands at the next record, however many of the bytes are
        // used.
        Cursor f(r, POILSH_AREA_BYTES);
        tagPOILADAREA &a = p->pstAdareas[i];
        std::memset(&a, 0, sizeof a);
        a.ucLevel = f.u8();
        a.ucChildren = f.u8();
        a.ucNameBytes = f.u8();
        a.ucDataMarker = f.u8();
        for (int32_t &code : a.alCodes) code = f.i32();
        for (auto &dir : a.aacDir) std::memcpy(dir, f.take(POILSH_AREA_DIR_BYTES), POILSH_AREA_DIR_BYTES);
        a.lFirstChild = f.i32();
        a.lE5 = f.i32();
        a.lE6 = f.i32();
        a.lE1 = f.i32();
        a.lE3 = f.i32();
        a.lE4 = f.i32();
        if (!childrenInside(a.lFirstChild, a.ucChildren, p->lAdareas)) return false;
    }
    // Published only after all records and child ranges have been accepted. The output walk relies
    // on those ranges and does not check them again.
    p->lTopCount = top;
    return true;
}

bool poil_db_LoadCategoryHead(Cursor &c)
{
    tagPOILPARAMS *p = params();
    if (!c.follow(POILSH_ACB_CATEGORY_AT)) return false;
    // Here the top-level count is a full int32, unlike the single byte of the area block. Both
    // lists put their top-level records first in the table, so the count is also the end of the
    // range 0 to top - 1.
    const int32_t top = c.i32();
    if (!c.good() || top < 0 || top > p->lCategories) return false;
    for (int32_t i = 0; i < p->lCategories; ++i) {
        tagPOILCATEGORY &k = p->pstCategories[i];
        std::memset(&k, 0, sizeof k);
        k.lCode = c.i32();
        k.wUnread = c.u16();
        k.nChildren = c.i16();
        k.lFirstChild = c.i32();
        k.wLoaded = 1;
        // nChildren is signed and a negative value passes the range check as "no children". Code
        // that walks the categories has to treat it as 0.
        if (!c.good() || !childrenInside(k.lFirstChild, k.nChildren, p->lCategories)) return false;
    }
    p->lCategoryTop = top;
    return true;
}

// The category map: P pairs, P no more than the count block's.
bool poil_db_LoadOri2PndMapInfo(Cursor &c, int32_t limit)
{
    tagPOILPARAMS *p = params();
    if (!c.follow(POILSH_ACB_CATMAP_AT)) return false;
    const int32_t pairs = c.i32();
    if (!c.good() || pairs < 0 || pairs > limit) return false;
    // Each pair is two int32 values, so 3 pairs fill plCatMap[0] to plCatMap[5]. The limit passed
    // in is the count the map was allocated for, which keeps the writes inside it.
    for (int32_t i = 0; i < 2 * pairs; ++i) p->plCatMap[i] = c.i32();
    if (!c.good()) return false;
    p->lCatMapPairs = pairs;
    return true;
}

bool poil_db_LoadBrandHead(Cursor &c, int32_t limit)
{
    tagPOILPARAMS *p = params();
    if (!c.follow(POILSH_ACB_BRAND_AT)) return false;
    const int32_t n = c.i32();
    if (!c.good() || n < 0 || n > limit) return false;
    for (int32_t i = 0; i < n; ++i) {
        tagPOILBRAND &b = p->pstBrands[i];
        std::memset(&b, 0, sizeof b);
        b.alValue[0] = c.i32();
        b.alValue[1] = c.i32();
    }
    // One test after the loop is enough: a file that ends early only yields zeros for the
    // remaining records, and lBrands is then left unchanged.
    if (!c.good()) return false;
    p->lBrands = n;
    return true;
}

// ---- Texts --------------------------------------------------------------------

// One name: length byte B (at most 64) and B bytes of 16-bit indexes. With
// store, B/2 indexes go to name and B to *bytes.
bool readName(Cursor &c, bool store, uint16_t *name, int32_t *bytes)
{
    const int32_t b = c.u8();
    // B is tested before the bytes are taken because it also bounds the indexes written to name:
    // 64 bytes make at most 32.
    if (!c.good() || b > POILSH_NAME_MAX_BYTES) return false;
    const uint8_t *raw = c.take(b);
    if (raw == nullptr) return false;
    if (store) {
        std::memset(name, 0, POIL_NAME_UNITS * sizeof(uint16_t));
        // An odd B drops its last byte: B = 7 stores 3 indexes, while *bytes keeps 7. Readers
        // halve the length again and also arrive at 3.
        for (int32_t i = 0; i < b / 2; ++i) name[i] = static_cast<uint16_t>(raw[2 * i] | raw[2 * i + 1] << 8);
        *bytes = b;
    }
    return true;
}

bool poil_db_LoadAdAreaText(Cursor &c, bool store)
{
    tagPOILPARAMS *p = params();
    if (!c.follow(POILSH_TEXT_ADAREA_AT) || !c.skip(POILSH_TEXT_ADAREA_LEAD_BYTES)) return false;
    for (int32_t i = 0; i < p->lAdareas; ++i) {
        int32_t bytes = 0;
        // Names carry no key: the i-th name belongs to the i-th record of the head table. The walk
        // therefore needs lAdareas from the head load and has to read the names in order, without
        // skipping one.
        if (!readName(c, store, p->pstAdareas[i].awName, &bytes)) return false;
        if (store) p->pstAdareas[i].ucNameBytes = static_cast<uint8_t>(bytes);
    }
    return true;
}

bool poil_db_LoadCategoryText(Cursor &c, bool store)
{
    tagPOILPARAMS *p = params();
    if (!c.follow(POILSH_TEXT_CATEGORY_AT) || !c.skip(POILSH_TEXT_CATEGORY_LEAD_BYTES)) return false;
    for (int32_t i = 0; i < p->lCategories; ++i) {
        int32_t bytes = 0;
        if (!readName(c, store, p->pstCategories[i].awName, &bytes)) return false;
        if (store) p->pstCategories[i].wNameBytes = static_cast<uint16_t>(bytes);
    }
    return true;
}

bool poil_db_LoadBrandText(Cursor &c, bool store)
{
    tagPOILPARAMS *p = params();
    if (!c.follow(POILSH_TEXT_BRAND_AT)) return false;
    const int32_t k = c.i32();
    // The text file may name fewer brands than the head holds, but not more. Brands from k on keep
    // the empty name that the head load gave them.
    if (!c.good() || k < 0 || k > p->lBrands) return false;
    for (int32_t i = 0; i < k; ++i) {
        int32_t bytes = 0;
        if (!readName(c, store, p->pstBrands[i].awName, &bytes)) return false;
        if (store) p->pstBrands[i].lNameBytes = bytes;
    }
    return true;
}

// Checks the texts the walks name in the text file of language, then stores
// them; nothing is stored unless all of them are sound.
bool loadTexts(int32_t language, bool areas, bool categories, bool brands)
{
    FileBytes f;
    if (!readShared(textFolder(language), textFile(language), &f)) return false;
    // Both passes walk the same bytes with a fresh cursor and differ only in store. The first can
    // fail without touching a table, and the second then repeats steps that have already
    // succeeded.
    for (bool store : {false, true}) {
        Cursor c(f.data, f.size);
        if ((areas && !poil_db_LoadAdAreaText(c, store)) || (categories && !poil_db_LoadCategoryText(c, store)) ||
            (brands && !poil_db_LoadBrandText(c, store)))
            return false;
    }
    return true;
}

// ---- userdicchn.dat ------------------------------------------------------------

bool walkUserDict(Cursor &c, int32_t symbols, int32_t synonyms, bool store)
{
    tagPOILPARAMS *p = params();
    if (!c.seek(POILSH_USERDIC_ENTRIES_AT)) return false;
    for (int32_t i = 0; i < symbols; ++i) {
        const int32_t n = c.u8();
        if (!c.good() || n > POILSH_SYMBOL_MAX_CHARS) return false;
        // The checking pass decodes into a scratch record, since the symbol and synonym arrays are
        // not allocated until the counts are accepted. The length limits above it protect the
        // scratch record as well as the real one.
        tagPOILSYMCHAR scratch{};
        tagPOILSYMCHAR &s = store ? p->pstSymbols[i] : scratch;
        s.ucCount = static_cast<uint8_t>(n);
        c.units(s.awChars, n);
    }
    for (int32_t i = 0; i < synonyms; ++i) {
        const int32_t w = c.u8();
        if (!c.good() || w > POILSH_SYNONYM_MAX_WORDS) return false;
        tagPOILSYNONYM scratch{};
        tagPOILSYNONYM &g = store ? p->pstSynonyms[i] : scratch;
        g.nWords = static_cast<int16_t>(w);
        // The value stands between the word count and the words, so the reads must keep this
        // order. One good() test at the end covers it, because a failed read gives 0 and leaves
        // the cursor bad.
        g.lValue = c.i32();
        for (int32_t k = 0; k < w; ++k) {
            const int32_t n = c.u8();
            if (!c.good() || n > POILSH_SYNONYM_MAX_CHARS) return false;
            g.astWords[k].ucCount = static_cast<uint8_t>(n);
            c.units(g.astWords[k].awChars, n);
        }
    }
    return c.good();
}

// The user dictionary; a missing or damaged file leaves both lists empty.
void poil_db_LoadUserDictInfo()
{
    tagPOILPARAMS *p = params();
    // The counts are zeroed first and set again as the last step, so each early return below
    // leaves two empty lists and no reader sees half-filled ones.
    p->lSymbols = p->lSynonyms = 0;
    FileBytes f;
    if (!readShared(POILSH_FOLDER_CHN, POILSH_FILE_USERDIC, &f)) return;
    Cursor c(f.data, f.size);
    c.seek(POILSH_USERDIC_SYMBOLS_AT);
    const int32_t symbols = c.i16();
    const int32_t synonyms = c.i16();
    if (!c.good() || symbols < 0 || synonyms < 0) return;
    Cursor check(f.data, f.size);
    if (!walkUserDict(check, symbols, synonyms, false)) return;
    // The order is check, allocate, fill: memory is requested only for a dictionary whose whole
    // walk succeeded, and the fill needs the arrays this call provides.
    if (poil_mem_LangMallocUser(symbols, synonyms) != 1) return;
    Cursor fill(f.data, f.size);
    walkUserDict(fill, symbols, synonyms, true);
    p->lSymbols = symbols;
    p->lSynonyms = synonyms;
}

// ---- Output lists -------------------------------------------------------------

// A name into a zero-terminated output of units (the last one kept for the
// terminator).
void outName(const uint16_t *name, int32_t bytes, GCHAR *out, int32_t units, int32_t language)
{
    // The buffer is cleared and the decoder is offered units - 1, so the last unit stays 0 and
    // ends the text even when the name fills the rest.
    std::memset(out, 0, sizeof(GCHAR) * static_cast<size_t>(units));
    poil_GetTextByIndex(language, name, bytes / 2, out, units - 1);
}

// The brand texts stay as read at start: English ones are shown in English,
// Chinese ones in the current Chinese script (or the start's while English
// is current), never decoded through the other language's dictionary.
int32_t brandLanguage()
{
    const int32_t read = params()->lBrandLanguage;
    const int32_t now = currentLanguage();
    // Example: texts read in Chinese while English is current give the start's Chinese language.
    // With a Chinese language current, that one is used. Texts read in English give English in
    // both cases.
    if (read == POIL_LANG_ENGLISH) return POIL_LANG_ENGLISH;
    return now == POIL_LANG_ENGLISH ? read : now;
}

void fillAreaNode(int32_t i)
{
    tagPOILPARAMS *p = params();
    const tagPOILADAREA &a = p->pstAdareas[i];
    // The output array has the same index as the area table: node i describes record i. That is
    // what lets a child pointer be formed from lFirstChild alone.
    tagPOILADAREAOUT &o = g_pstPoilOutParams->pstAdareaOut[i];
    o.lAdCode = poil_db_LastAreaCode(&a);
    o.lE1 = a.lE1;
    o.lZero = 0;
    o.lE3 = a.lE3;
    o.lE4 = a.lE4;
    o.lE5 = a.lE5;
    o.lE6 = a.lE6;
    o.lE7 = a.lE7;
    outName(a.awName, a.ucNameBytes, o.szName, POIL_OUT_NAME_UNITS, currentLanguage());
    const int32_t lang = currentLanguage();
    // The spelling is made only for non-English languages with the Chinese dictionary loaded.
    // Otherwise szSpell keeps the zeros written before the walk.
    if (lang != POIL_LANG_ENGLISH && g_pstPoilDict != nullptr && g_pstPoilDict->lChnLoaded != 0)
        poil_dict_GetChnFstPyinByIndex(a.awName, a.ucNameBytes / 2, o.szSpell, POIL_OUT_NAME_UNITS - 1);
    o.lChildren = a.ucChildren;
    // The pointer is set before the child nodes are filled, so the tree is complete only when the
    // walk has ended. The children lie side by side: lChildren nodes starting at this one.
    o.pstFirstChild = a.ucChildren > 0 ? &g_pstPoilOutParams->pstAdareaOut[a.lFirstChild] : nullptr;
}

void fillCategoryNode(int32_t i)
{
    const tagPOILCATEGORY &k = params()->pstCategories[i];
    tagPOILCATEGORYOUT &o = g_pstPoilOutParams->pstCategoryOut[i];
    o.lCode = k.lCode;
    o.lChildren = k.nChildren;
    o.pstFirstChild = k.nChildren > 0 ? &g_pstPoilOutParams->pstCategoryOut[k.lFirstChild] : nullptr;
    outName(k.awName, k.wNameBytes, o.szName, POIL_OUT_CATEGORY_UNITS, currentLanguage());
}

// The three-level walk: top-level records, their children, the children's
// children (ranges were checked at load).
template <typename Children, typename Fill>
void walkThreeLevels(int32_t top, Children children, Fill fill)
{
    // The depth is fixed at three, so damaged data that links a record to itself cannot cause
    // endless recursion; such a record is merely filled again. Records that no parent reaches are
    // not filled and stay zero.
    for (int32_t i = 0; i < top; ++i) {
        fill(i);
        const auto [first, n] = children(i);
        for (int32_t j = first; j < first + n; ++j) {
            fill(j);
            const auto [first2, n2] = children(j);
            for (int32_t k = first2; k < first2 + n2; ++k) fill(k);
        }
    }
}

bool outReady()
{
    return params() != nullptr && g_pstPoilOutParams != nullptr && params()->lTablesLoaded >= 1;
}

}  // namespace

// ---- Text by index ---------------------------------------------------------------

// ---- Index format ------------------------------------------------------------------

int32_t poil_db_IsOldIndexFormat(int32_t a, int32_t b, int32_t c, int32_t d)
{
    return poilsh_IsOldIndexFormat(a, b, c, d) ? 1 : 0;
}

int32_t poil_db_CheckDataVersion(const char *version)
{
    // A missing version counts as the new format. Note the direction of the result: 1 is new and 0
    // is old, the reverse of poil_db_IsOldIndexFormat.
    if (version == nullptr) return 1;
    GCHAR wide[POILSH_VERSION_BYTES + 1];
    int32_t n = 0;
    // The cast to uint8_t stops a byte of 0x80 or more from being sign-extended into a wrong wide
    // character where char is signed.
    for (; n < POILSH_VERSION_BYTES && version[n] != 0; ++n) wide[n] = static_cast<uint8_t>(version[n]);
    wide[n] = 0;
    tagDBVERSION v;
    dblpub_GetVersionData(&v, wide);
    return poil_db_IsOldIndexFormat(v.lFirst, v.lSecond, v.lThird, v.lFourth) ? 0 : 1;
}

// ---- Start and stop -------------------------------------------------------------------

int32_t poil_db_InitIdxData(int32_t language)
{
    // Each step feeds the next: the statistics give the counts, the counts size the tables, the
    // heads fill and clear the records, and the texts are stored last. Swapping a head with its
    // text would erase the names.
    tagPOILPARAMS *p = params();
    if (p == nullptr || g_pstPoilConfig == nullptr) return 0;
    {
        FileBytes stat;
        // The file must hold at least the head, because the copy below takes POILSH_HEAD_BYTES
        // without a further check. The head stays in aucHead, where the version and later the data
        // kind are read from it.
        if (!readShared(POILSH_FOLDER_POI, POILSH_FILE_STAT, &stat) || stat.size < POILSH_HEAD_BYTES) return 0;
        std::memcpy(p->aucHead, stat.data, POILSH_HEAD_BYTES);
        char version[POILSH_VERSION_BYTES + 1] = {};
        std::memcpy(version, p->aucHead + POILSH_HEAD_VERSION_AT, POILSH_VERSION_BYTES);
        p->lNewIndexFormat = poil_db_CheckDataVersion(version);
        Cursor c(stat.data, stat.size);
        if (!readStats(c, p->lNewIndexFormat ? POILSH_STAT_LANG_MAXIMA_NEW : POILSH_STAT_LANG_MAXIMA_OLD,
                       &p->stStats))
            return 0;
    }
    const int32_t *counts = p->stStats.alCounts;
    g_pstPoilConfig->lLanguage = language;
    if (poil_mem_AdareaDbIdxMalloc(counts[POILSH_STAT_COUNT_ADAREAS]) != 1) return 0;
    FileBytes acb;
    if (!readShared(POILSH_FOLDER_POI, POILSH_FILE_ACB, &acb)) return 0;
    {
        Cursor c(acb.data, acb.size);
        if (!poil_db_LoadAdAreaHead(c)) return 0;
    }
    if (!loadTexts(language, true, false, false)) return 0;
    if (poil_mem_CategoryVarMalloc(counts[POILSH_STAT_COUNT_CATEGORIES], counts[POILSH_STAT_COUNT_CATMAP]) != 1)
        return 0;
    // Set once the arrays exist and before the head is read, since both the head walk and the text
    // walk use lCategories as their loop bound.
    p->lCategories = counts[POILSH_STAT_COUNT_CATEGORIES];
    {
        Cursor c(acb.data, acb.size);
        if (!poil_db_LoadCategoryHead(c)) return 0;
    }
    if (!loadTexts(language, false, true, false)) return 0;
    bool loaded = false;
    {
        Cursor m(acb.data, acb.size);
        Cursor b(acb.data, acb.size);
        // The && chain also fixes the order: brand records are allocated, then their head sets
        // lBrands, then the brand texts are checked against lBrands.
        loaded = poil_db_LoadOri2PndMapInfo(m, counts[POILSH_STAT_COUNT_CATMAP]) &&
                 poil_mem_BrandVarMalloc(counts[POILSH_STAT_COUNT_BRANDS]) == 1 &&
                 poil_db_LoadBrandHead(b, counts[POILSH_STAT_COUNT_BRANDS]) && loadTexts(language, false, false, true);
    }
    // This flag opens the look-ups and output lists to callers. It has to be set before
    // poil_db_FillAreaTree, which returns 0 and leaves the tree empty while it is below 1.
    p->lTablesLoaded = loaded ? 1 : 0;
    p->lBrandLanguage = language;
    p->stTree = tagPOILAREATREE{};
    if (loaded) poil_db_FillAreaTree(&p->stTree);
    int32_t result = 0;
    // The result reports the mesh index file. Without that file the function returns 0 although
    // the tables are loaded and lTablesLoaded is 1. A failed user dictionary does not change the
    // result.
    if (loaded) result = poil_db_OpenMeshIdxFile();
    if (loaded && language != POIL_LANG_ENGLISH) poil_db_LoadUserDictInfo();
    return result;
}

void poil_db_UnInitIdxData(void)
{
    tagPOILPARAMS *p = params();
    poil_db_CloseMeshIdxFile();
    if (p == nullptr) return;
    p->lSymbols = p->lSynonyms = 0;
    p->lBrands = 0;
    p->lCategories = p->lCategoryTop = 0;
    p->lCatMapPairs = 0;
    // With this at 0 the look-ups and output fillers return 0. The table memory is not released
    // here; only the counts and the tree are cleared.
    p->lTablesLoaded = 0;
    p->lTopCount = 0;
    p->stTree = tagPOILAREATREE{};
}

int32_t poil_db_ReLoadACBData(int32_t language)
{
    tagPOILPARAMS *p = params();
    if (p == nullptr || p->lTablesLoaded < 1) return 0;
    const int32_t old = currentLanguage();
    // The comparison is with the language still held in the configuration, so call this before
    // lLanguage changes; afterwards both sides agree and nothing is reloaded. A change between two
    // non-English languages returns 1 at once, because both use the same text file.
    if ((old == POIL_LANG_ENGLISH) == (language == POIL_LANG_ENGLISH)) return 1;
    // Brand texts are left out on purpose: brandLanguage() keeps decoding them in the language
    // they were first read in. The output lists still hold the old names until they are filled
    // again.
    return loadTexts(language, true, true, false) ? 1 : 0;
}

// ---- Output lists ------------------------------------------------------------------------

int32_t poil_db_InitAdareaOutInfo(void)
{
    if (!outReady() || g_pstPoilOutParams->pstAdareaOut == nullptr) return 0;
    tagPOILPARAMS *p = params();
    // The clear covers all lAdareas nodes and not just those the walk reaches, so the output array
    // needs room for the whole table. It also removes names left from an earlier language.
    std::memset(g_pstPoilOutParams->pstAdareaOut, 0, sizeof(tagPOILADAREAOUT) * static_cast<size_t>(p->lAdareas));
    walkThreeLevels(
        p->lTopCount,
        [p](int32_t i) {
            return std::pair<int32_t, int32_t>{p->pstAdareas[i].lFirstChild, p->pstAdareas[i].ucChildren};
        },
        fillAreaNode);
    return 1;
}

int32_t poil_db_InitACBOutInfo(void)
{
    // The area list is required, while the category and brand lists are optional: a null output
    // array skips its part and the result is still 1.
    if (poil_db_InitAdareaOutInfo() != 1) return 0;
    tagPOILPARAMS *p = params();
    tagPOILOUTPARAMS *o = g_pstPoilOutParams;
    if (o->pstCategoryOut != nullptr) {
        std::memset(o->pstCategoryOut, 0, sizeof(tagPOILCATEGORYOUT) * static_cast<size_t>(p->lCategories));
        walkThreeLevels(
            p->lCategoryTop,
            [p](int32_t i) {
                const tagPOILCATEGORY &k = p->pstCategories[i];
                // A negative child count was let through at load together with an unchecked first
                // index. Clamping it to 0 gives the walk an empty range and keeps first + n from
                // overflowing.
                return std::pair<int32_t, int32_t>{k.lFirstChild, k.nChildren > 0 ? k.nChildren : 0};
            },
            fillCategoryNode);
    }
    for (int32_t i = 0; o->pstBrandOut != nullptr && i < p->lBrands; ++i) {
        const tagPOILBRAND &b = p->pstBrands[i];
        tagPOILBRANDOUT &out = o->pstBrandOut[i];
        out.alValue[0] = b.alValue[0];
        out.alValue[1] = b.alValue[1];
        outName(b.awName, b.lNameBytes, out.szName, POIL_OUT_NAME_UNITS, brandLanguage());
    }
    return 1;
}

int32_t poil_db_GetOri2PndMapData(void **out, int32_t *bytes)
{
    // The caller receives a pointer to the library's own map and not a copy, so it must not free
    // it, and a later start reads new pairs into the map.
    tagPOILPARAMS *p = params();
    if (p == nullptr || p->lTablesLoaded < 1 || out == nullptr || bytes == nullptr) return 0;
    *out = p->plCatMap;
    *bytes = p->lCatMapPairs * POILSH_CATMAP_PAIR_BYTES;
    return 1;
}

// ---- Global mesh index ----------------------------------------------------------------------

int32_t poil_db_OpenMeshIdxFile(void)
{
    tagPOILPARAMS *p = params();
    if (p == nullptr) return 0;
    // An earlier file is closed first, so calling this again leaks no handle. If the new file
    // cannot be opened, none is open afterwards and poil_db_GetMeshIdxData returns 0.
    poil_db_CloseMeshIdxFile();
    GCHAR path[GMAX_PATH];
    if (!sharedPath(g_pstPoilConfig->stInit.szRootPath, POILSH_FOLDER_POI, POILSH_FILE_MESHIDX, path)) return 0;
    p->pMeshIdxFile = Gfopen(path, kReadMode);
    if (p->pMeshIdxFile == nullptr) return 0;
    p->lMeshIdxBytes = Gflength(p->pMeshIdxFile);
    return 1;
}

void poil_db_CloseMeshIdxFile(void)
{
    tagPOILPARAMS *p = params();
    if (p == nullptr || p->pMeshIdxFile == nullptr) return;
    Gfclose(p->pMeshIdxFile);
    p->pMeshIdxFile = nullptr;
    p->lMeshIdxBytes = 0;
}

int32_t poil_db_GetMeshIdxData(int32_t mesh, void **out)
{
    tagPOILPARAMS *p = params();
    if (p == nullptr || g_pstPoilOutParams == nullptr || p->pMeshIdxFile == nullptr || out == nullptr || mesh <= 0)
        return 0;
    // The table holds int32 start offsets, and a block ends where the next one starts, so two
    // neighbouring entries are read. Mesh 3 uses the 8 bytes from table offset 12: entries 3 and
    // 4. The sum is 64-bit, so a large mesh number fails the size test instead of wrapping.
    const int64_t at = POILSH_MESHIDX_TABLE_AT + int64_t{4} * mesh;
    if (at + 8 > p->lMeshIdxBytes || Gfseek(p->pMeshIdxFile, static_cast<int32_t>(at), 0) != 0) return 0;
    uint8_t raw[8];
    if (Gfread(raw, 8, p->pMeshIdxFile) != 8) return 0;
    Cursor c(raw, 8);
    const int32_t start = c.i32();
    const int32_t end = c.i32();
    // With entries 5000 and 5300 the block is 300 bytes long. Equal entries mean a mesh without
    // data and give 0, which a caller cannot tell from a failed read.
    const int64_t length = int64_t{end} - start;
    if (length <= 0) return 0;
    // The length must fit the fixed output buffer, and the block must lie between the file head
    // and the file's end; only then is it read.
    if (length > POILSH_MESH_BLOCK_MAX || start < POILSH_HEAD_BYTES || end > p->lMeshIdxBytes) return 0;
    if (Gfseek(p->pMeshIdxFile, start, 0) != 0 ||
        Gfread(g_pstPoilOutParams->aucMeshBlock, static_cast<int32_t>(length), p->pMeshIdxFile) != length)
        return 0;
    *out = g_pstPoilOutParams->aucMeshBlock;
    // The data sits in one shared buffer, so it is valid until the next call that reads a block.
    return static_cast<int32_t>(length);
}

// ---- Admin-area look-ups -----------------------------------------------------------------------

namespace {

// The slot of code in an area's list (which ends at the first 0), or -1.
int32_t slotOf(const tagPOILADAREA &a, int32_t code) { return poil_db_SlotOfCode(&a, code); }

}  // namespace

int32_t poil_db_LocateInTree(const tagPOILAREATREE *tree, int32_t code, tagPOILAREAPATH *path)
{
    // Code 0 is refused because 0 ends an area's code list and so can never be a real entry.
    if (tree == nullptr || tree->pstAreas == nullptr || path == nullptr || code == 0) return 0;
    const tagPOILADAREA *t = tree->pstAreas;
    const int32_t n = tree->lCount;
    const int32_t top = std::min(tree->lTopCount, n);
    // The children of record i as a range clipped to the table.
    auto children = [&](int32_t i, int32_t *first) {
        *first = t[i].lFirstChild;
        // Ranges are clipped here again, since a caller may pass a tree that did not go through
        // the load checks. In a table of 100, a first child of 98 with 5 children gives 2.
        if (*first < 0 || *first >= n) return 0;
        return std::min<int32_t>(t[i].ucChildren, n - *first);
    };
    // One pass per level makes the shallowest match win: a code found on a top-level record is
    // returned even if an earlier top-level record has a city with the same code.
    for (int32_t depth = 1; depth <= 3; ++depth) {
        for (int32_t i = 0; i < top; ++i) {
            if (depth == 1) {
                const int32_t s = slotOf(t[i], code);
                if (s >= 0) {
                    *path = {i, 1, i, -1, -1, -1, -1, s};
                    return 1;
                }
                continue;
            }
            int32_t cf = 0;
            const int32_t cn = children(i, &cf);
            for (int32_t cj = 0; cj < cn; ++cj) {
                const int32_t city = cf + cj;
                if (depth == 2) {
                    const int32_t s = slotOf(t[city], code);
                    // The path holds the record, its depth, the top, city and district records,
                    // the positions within their parents, and the code slot; levels not reached
                    // are -1. City 12 below top record 0, whose children start at 10, gives {12,
                    // 2, 0, 12, -1, 2, -1, s}.
                    if (s >= 0) {
                        *path = {city, 2, i, city, -1, cj, -1, s};
                        return 1;
                    }
                    continue;
                }
                int32_t df = 0;
                const int32_t dn = children(city, &df);
                for (int32_t dk = 0; dk < dn; ++dk) {
                    const int32_t district = df + dk;
                    const int32_t s = slotOf(t[district], code);
                    if (s >= 0) {
                        *path = {district, 3, i, city, district, cj, dk, s};
                        return 1;
                    }
                }
            }
        }
    }
    return 0;
}

int32_t poil_db_GetAdareaIndex(int32_t code, tagPOILAREAPATH *path)
{
    tagPOILPARAMS *p = params();
    if (p == nullptr || p->lTablesLoaded < 1) return 0;
    tagPOILAREATREE tree{};
    tree.pstAreas = p->pstAdareas;
    tree.pucDataBytes = p->pucDataBytes;
    tree.lCount = p->lAdareas;
    tree.lTopCount = p->lTopCount;
    return poil_db_LocateInTree(&tree, code, path);
}

int32_t poil_db_SlotOfCode(const tagPOILADAREA *area, int32_t code)
{
    // The scan stops at the first 0, so a code stored behind a gap is not found. Of duplicates the
    // first slot is returned.
    for (int32_t s = 0; area != nullptr && s < POIL_AREA_CODES && area->alCodes[s] != 0; ++s)
        if (area->alCodes[s] == code) return s;
    return -1;
}

int32_t poil_db_LastAreaCode(const tagPOILADAREA *area)
{
    int32_t code = 0;
    // Codes 11, 22, 0, 99 give 22: the scan ends at the first 0. A null area or an empty list
    // gives 0.
    for (int32_t s = 0; area != nullptr && s < POIL_AREA_CODES && area->alCodes[s] != 0; ++s) code = area->alCodes[s];
    return code;
}

int32_t poil_db_GetAdCodeByIndex(int32_t index)
{
    tagPOILPARAMS *p = params();
    if (p == nullptr || p->lTablesLoaded < 1 || index < 0 || index >= p->lAdareas) return 0;
    const tagPOILADAREA &a = p->pstAdareas[index];
    // The data byte is a slot number counted from 1: 2 selects alCodes[1]. With 0, or a value
    // above POIL_AREA_CODES, the first non-zero code is returned instead, and this search does not
    // stop at a gap.
    const int32_t byte = p->pucDataBytes[index];
    if (byte >= 1 && byte <= POIL_AREA_CODES) return a.alCodes[byte - 1];
    for (int32_t c : a.alCodes)
        if (c != 0) return c;
    return 0;
}

int32_t poil_db_CheckCountryData(void)
{
    tagPOILPARAMS *p = params();
    if (p == nullptr || p->lTablesLoaded < 1) return 0;
    for (int32_t i = 0; i < p->lAdareas; ++i) {
        const tagPOILADAREA &a = p->pstAdareas[i];
        int32_t last = 0;
        while (last < POIL_AREA_CODES && a.alCodes[last] != 0) ++last;
        // last is the number of codes before the first 0, which is also the slot, counted from 1,
        // of the last code. An area with two codes gets 2, so poil_db_GetAdCodeByIndex then
        // returns its second code. Areas whose marker is not 1 get 0.
        p->pucDataBytes[i] = a.ucDataMarker == 1 ? static_cast<uint8_t>(last) : 0;
    }
    return 1;
}

int32_t poil_db_FillAreaTree(tagPOILAREATREE *tree)
{
    tagPOILPARAMS *p = params();
    if (tree == nullptr || p == nullptr || p->lTablesLoaded < 1) return 0;
    // The tree shares the tables and the root path by pointer but copies the counts, kind and
    // language. Fill it again after a change of language or a new start, or the copies go stale.
    tree->pstAreas = p->pstAdareas;
    tree->pucDataBytes = p->pucDataBytes;
    tree->lCount = p->lAdareas;
    tree->lTopCount = p->lTopCount;
    tree->lDataKind = p->aucHead[POILSH_HEAD_KIND_AT];
    tree->pszRoot = g_pstPoilConfig->stInit.szRootPath;
    tree->lLanguage = g_pstPoilConfig->lLanguage;
    return 1;
}

// ---- Counts of the sequential arena ---------------------------------------------------------------

int32_t poil_mem_ReadSeqCounts(const GCHAR *root, tagPOILSEQCOUNTS *counts)
{
    if (counts == nullptr) return 0;
    *counts = tagPOILSEQCOUNTS{};
    GCHAR path[GMAX_PATH];
    FileBytes stat;
    // The root comes from the caller, so the counts can be read before the configuration or the
    // tables exist.
    if (!sharedPath(root, POILSH_FOLDER_POI, POILSH_FILE_STAT, path) || !readWhole(path, &stat)) return 0;
    Cursor c(stat.data, stat.size);
    // The result of follow() needs no test here: after a failure i32() gives 0 and the good()
    // check below ends the function.
    c.follow(POILSH_STAT_BLOCK_AT);
    const int32_t languages = c.i32();
    if (!c.good() || languages < 0 || languages > POILSH_STAT_MAX_LANGUAGES) return 0;
    c.skip(int64_t{POILSH_STAT_LANG_SKIP_BYTES} * languages);
    int32_t block[POILSH_STAT_COUNTS];
    for (int32_t &v : block) v = c.i32();
    if (!c.good()) return 0;
    counts->lAdareas = block[POILSH_STAT_COUNT_ADAREAS];
    counts->lCategories = block[POILSH_STAT_COUNT_CATEGORIES];
    counts->lCategoryPairs = block[POILSH_STAT_COUNT_CATMAP];
    counts->lBrands = block[POILSH_STAT_COUNT_BRANDS];
    FileBytes dict;
    // The user dictionary is optional: if it is missing or its counts are negative, both stay 0
    // and the result is still 1. Only its two counts are read, so they may be above 0 for a
    // dictionary that the full walk later refuses.
    if (sharedPath(root, POILSH_FOLDER_CHN, POILSH_FILE_USERDIC, path) && readWhole(path, &dict)) {
        Cursor u(dict.data, dict.size);
        u.seek(POILSH_USERDIC_SYMBOLS_AT);
        const int32_t symbols = u.i16();
        const int32_t synonyms = u.i16();
        if (u.good() && symbols >= 0 && synonyms >= 0) {
            counts->lSymbols = symbols;
            counts->lSynonyms = synonyms;
        }
    }
    return 1;
}
