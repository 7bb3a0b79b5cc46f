// The checked reader of the character dictionary files. See poil_dict_file.h.
//
// Every byte goes through one cursor that knows the file's end; the walk and
// the fill share the record readers, so the fill meets exactly the records
// the walk checked.
#include "Engine/poi/poil_dict_file.h"

#include <cstring>

namespace {

// Parses a dictionary file held in memory, checking every length before the bytes are used. The
// count functions walk the whole file with null tables and hand back its counts, from which the
// caller sizes its tables. The read functions then compare the file's counts with the caller's,
// walk again and only then fill. Cursor carries the position through readCounts and the table
// routines, and each record must be consumed to its last byte for the next one to start in the
// right place.
static_assert(sizeof(tagPOILDICTWORD) == 28, "a word record is 28 bytes");
static_assert(sizeof(tagPOILDICTSYLLABLE) == 12, "a syllable record is 12 bytes");
static_assert(sizeof(tagPOILDICTENGWORD) == 18, "an English word record is 18 bytes");

// Reads forward through bytes it does not own. A checked read that fails moves nothing and leaves
// the target as it was.
class Cursor {
public:
    Cursor(const uint8_t *bytes, int64_t size) : bytes_(bytes), size_(size) {}

    bool seek(int64_t at)
    {
        // A position equal to the size is allowed and leaves nothing to read.
        if (at < 0 || at > size_) return false;
        pos_ = at;
        return true;
    }
    int64_t left() const { return size_ - pos_; }
    bool skip(int64_t n)
    {
        if (n < 0 || n > left()) return false;
        pos_ += n;
        return true;
    }
    bool u8(uint8_t *v)
    {
        if (left() < 1) return false;
        *v = bytes_[pos_++];
        return true;
    }
    bool u16(uint16_t *v)
    {
        if (left() < 2) return false;
        *v = static_cast<uint16_t>(bytes_[pos_] | bytes_[pos_ + 1] << 8);
        pos_ += 2;
        return true;
    }
    // Makes no bounds check and does not move the position; the caller must know that both bytes
    // exist. 0xFF 0xFF gives -1, which is how a count can come out negative.
    int16_t i16At(int64_t at) const
    {
        return static_cast<int16_t>(static_cast<uint16_t>(bytes_[at] | bytes_[at + 1] << 8));
    }
    int32_t i32At(int64_t at) const
    {
        // Each byte is made unsigned before its shift, since shifting a high byte by 24 in a
        // signed int would reach the sign bit.
        return static_cast<int32_t>(static_cast<uint32_t>(bytes_[at]) | static_cast<uint32_t>(bytes_[at + 1]) << 8 |
                                    static_cast<uint32_t>(bytes_[at + 2]) << 16 |
                                    static_cast<uint32_t>(bytes_[at + 3]) << 24);
    }
    // A raw pointer for block copies; the caller checks left() first.
    const uint8_t *here() const { return bytes_ + pos_; }

private:
    const uint8_t *bytes_;
    int64_t size_;
    int64_t pos_ = 0;
};

// Lets a refusal be written as one return statement. The text is a string literal, so nobody has
// to free it, and a null reason is allowed.
int32_t refuse(const char **reason, const char *why)
{
    if (reason != nullptr) *reason = why;
    return 0;
}

// The count block: the three counts, none negative, and the block as stored.
bool readCounts(Cursor &c, const uint8_t *bytes, int64_t size, tagPOILDICTCOUNTS *counts, const char **why)
{
    // Guards the unchecked reads and the copy below, so it has to stay in front of them.
    if (size < POILDICT_TABLES_AT) {
        *why = "dictionary: shorter than its head and counts";
        return false;
    }
    tagPOILDICTCOUNTS n{};
    n.lCount0 = c.i16At(POILDICT_COUNTS_AT + POILDICT_COUNT0_AT);
    n.lCount1 = c.i16At(POILDICT_COUNTS_AT + POILDICT_COUNT1_AT);
    n.lCount2 = c.i32At(POILDICT_COUNTS_AT + POILDICT_COUNT2_AT);
    std::memcpy(n.aucBlock, bytes + POILDICT_COUNTS_AT, POILDICT_COUNTS_BYTES);
    if (n.lCount0 < 0 || n.lCount1 < 0 || n.lCount2 < 0) {
        *why = "dictionary: negative count";
        return false;
    }
    *counts = n;
    // Leaves the cursor at the first table, where chnTables and engTables expect it.
    return c.seek(POILDICT_TABLES_AT);
}

// One Chinese word: its byte length and both halves; out may be null (walk).
bool chnWord(Cursor &c, tagPOILDICTWORD *out, const char **why)
{
    uint8_t len = 0;
    if (!c.u8(&len)) {
        *why = "dictionary: word table past the end of the file";
        return false;
    }
    // The length covers the characters only, in bytes. It must be even because each character
    // takes two, and the upper bound keeps the fill inside the record's arrays.
    if (len > POILDICT_CHN_WORD_BYTES || (len & 1u) != 0) {
        *why = "dictionary: word longer than six characters or of an odd length";
        return false;
    }
    // Twice the length, since as many syllable numbers follow the characters: a length of 4 means
    // two characters and two numbers, 9 bytes with the length byte. After this check the reads
    // below cannot fail.
    if (c.left() < 2 * static_cast<int64_t>(len)) {
        *why = "dictionary: word past the end of the file";
        return false;
    }
    if (out == nullptr) return c.skip(2 * static_cast<int64_t>(len));
    std::memset(out, 0, sizeof *out);
    out->ucCharBytes = len;
    const int32_t chars = len / 2;
    for (int32_t i = 0; i < chars; ++i) c.u16(&out->awChars[i]);
    bool leading = true;
    for (int32_t i = 0; i < chars; ++i) {
        c.u16(&out->awPinyin[i]);
        // Only the numbers before the first zero count. The numbers 5, 0, 7 give a length of 2
        // bytes, so a reader going by that length sees the 5 and treats the other two characters
        // as having no syllable.
        leading = leading && out->awPinyin[i] != 0;
        if (leading) out->ucPinyinBytes = static_cast<uint8_t>(out->ucPinyinBytes + 2);
    }
    return true;
}

// A length byte and that many stored letters. A length of 0 is valid and gives an empty syllable.
bool syllable(Cursor &c, tagPOILDICTSYLLABLE *out, const char **why)
{
    uint8_t len = 0;
    if (!c.u8(&len) || c.left() < len) {
        *why = "dictionary: syllable table past the end of the file";
        return false;
    }
    if (len > POILDICT_SYLLABLE_LETTERS) {
        *why = "dictionary: syllable longer than eleven letters";
        return false;
    }
    if (out == nullptr) return c.skip(len);
    std::memset(out, 0, sizeof *out);
    out->ucLength = len;
    for (int32_t k = 0; k < len; ++k) {
        uint8_t b = 0;
        c.u8(&b);
        // Letters are stored as offsets from a base, which is added back here.
        out->acLetters[k] = static_cast<char>(b + POILDICT_LETTER_BASE);
    }
    return true;
}

bool engWord(Cursor &c, uint8_t base, tagPOILDICTENGWORD *out, const char **why)
{
    uint8_t raw = 0;
    if (!c.u8(&raw)) {
        *why = "dictionary: word table past the end of the file";
        return false;
    }
    // The length byte is signed: 200 reads as -56 and is refused, so no word is longer than 127.
    const int32_t len = static_cast<int8_t>(raw);
    if (len < 0) {
        *why = "dictionary: negative word length";
        return false;
    }
    if (c.left() < len) {
        *why = "dictionary: word past the end of the file";
        return false;
    }
    if (out == nullptr) return c.skip(len);
    std::memset(out, 0, sizeof *out);
    // A word over the record's limit is cut, not refused. The loop still reads all of its bytes,
    // for otherwise the next word would start in the middle of this one.
    const int32_t kept = len < POILDICT_ENG_WORD_CHARS ? len : POILDICT_ENG_WORD_CHARS;
    out->ucLength = static_cast<uint8_t>(kept);
    for (int32_t k = 0; k < len; ++k) {
        uint8_t b = 0;
        c.u8(&b);
        if (k < kept) out->acLetters[k] = static_cast<char>(b + base);
    }
    return true;
}

// Walks (out tables null) or fills a Chinese file; the cursor starts at the tables.
bool chnTables(Cursor &c, const tagPOILDICTCOUNTS &n, uint16_t *first, uint16_t *second, uint16_t *pinyin,
               tagPOILDICTWORD *words, tagPOILDICTSYLLABLE *syllables, const char **why)
{
    const int64_t nc = n.lCount0;
    // Three tables of 2 bytes per character: 1000 characters need 6000 bytes. With this checked,
    // the results of the skips and reads below need no test.
    if (c.left() < 6 * nc) {
        *why = "dictionary: character tables past the end of the file";
        return false;
    }
    uint16_t *tables[3] = {first, second, pinyin};
    for (uint16_t *table : tables) {
        // Skipping a null table still moves the cursor by its full length, so a walk meets the
        // words at the same place as a fill.
        if (table == nullptr) {
            c.skip(2 * nc);
            continue;
        }
        for (int64_t i = 0; i < nc; ++i) c.u16(&table[i]);
    }
    // Each word and each syllable takes one byte at least: a count beyond
    // that is refused before the records are walked.
    if (c.left() < static_cast<int64_t>(n.lCount2) + n.lCount1) {
        *why = "dictionary: more words or syllables than the file holds";
        return false;
    }
    for (int64_t w = 0; w < n.lCount2; ++w)
        if (!chnWord(c, words != nullptr ? &words[w] : nullptr, why)) return false;
    // Record 0 is not in the file. It is cleared so that syllable number 0 gives no letters.
    if (syllables != nullptr) std::memset(&syllables[0], 0, sizeof syllables[0]);
    for (int64_t s = 1; s <= n.lCount1; ++s)
        if (!syllable(c, syllables != nullptr ? &syllables[s] : nullptr, why)) return false;
    return true;
}

bool engTables(Cursor &c, const tagPOILDICTCOUNTS &n, uint8_t *singles, tagPOILDICTENGWORD *words, const char **why)
{
    // Covers the single characters in full and one length byte per word, so the copy below stays
    // inside the file.
    if (c.left() < static_cast<int64_t>(n.lCount0) + n.lCount1 + n.lCount2) {
        *why = "dictionary: more characters or words than the file holds";
        return false;
    }
    if (singles != nullptr) std::memcpy(singles, c.here(), static_cast<size_t>(n.lCount0));
    c.skip(n.lCount0);
    const int64_t total = static_cast<int64_t>(n.lCount1) + n.lCount2;
    for (int64_t w = 0; w < total; ++w) {
        // The two groups differ only in the base added to their letters; the first lCount1 words
        // use the upper one.
        const uint8_t base = w < n.lCount1 ? POILDICT_ENG_UPPER_BASE : POILDICT_ENG_CHAR_BASE;
        if (!engWord(c, base, words != nullptr ? &words[w] : nullptr, why)) return false;
    }
    return true;
}

// The caller's tables were sized from its own counts, so a file with other counts could overrun
// them and is not read.
bool sameCounts(const tagPOILDICTCOUNTS &a, const tagPOILDICTCOUNTS &b)
{
    return a.lCount0 == b.lCount0 && a.lCount1 == b.lCount1 && a.lCount2 == b.lCount2;
}

}  // namespace

int32_t poil_dictfile_ChnCounts(const uint8_t *bytes, int64_t size, tagPOILDICTCOUNTS *counts, const char **reason)
{
    if (bytes == nullptr || counts == nullptr) return refuse(reason, "dictionary: missing argument");
    const char *why = "";
    Cursor c(bytes, size);
    tagPOILDICTCOUNTS n{};
    if (!readCounts(c, bytes, size, &n, &why) || !chnTables(c, n, nullptr, nullptr, nullptr, nullptr, nullptr, &why))
        return refuse(reason, why);
    *counts = n;
    if (reason != nullptr) *reason = "";
    return 1;
}

int32_t poil_dictfile_ReadChn(const uint8_t *bytes, int64_t size, const tagPOILDICTCOUNTS *counts, uint16_t *first,
                              uint16_t *second, uint16_t *pinyin, tagPOILDICTWORD *words,
                              tagPOILDICTSYLLABLE *syllables)
{
    // syllables is required even with no syllables in the file, since record 0 is written in every
    // fill. The other tables may be null when their count is 0.
    if (bytes == nullptr || counts == nullptr || syllables == nullptr ||
        ((first == nullptr || second == nullptr || pinyin == nullptr) && counts->lCount0 > 0) ||
        (words == nullptr && counts->lCount2 > 0))
        return 0;
    const char *why = "";
    Cursor c(bytes, size);
    tagPOILDICTCOUNTS n{};
    if (!readCounts(c, bytes, size, &n, &why) || !sameCounts(n, *counts)) return 0;
    // Walk first with null tables, so nothing is written for a damaged file.
    Cursor walk(bytes, size);
    walk.seek(POILDICT_TABLES_AT);
    if (!chnTables(walk, n, nullptr, nullptr, nullptr, nullptr, nullptr, &why)) return 0;
    // c still stands where readCounts left it, at the tables, because the walk used a cursor of
    // its own.
    return chnTables(c, n, first, second, pinyin, words, syllables, &why) ? 1 : 0;
}

int32_t poil_dictfile_EngCounts(const uint8_t *bytes, int64_t size, tagPOILDICTCOUNTS *counts, const char **reason)
{
    if (bytes == nullptr || counts == nullptr) return refuse(reason, "dictionary: missing argument");
    const char *why = "";
    Cursor c(bytes, size);
    tagPOILDICTCOUNTS n{};
    // The order matters: engTables relies on readCounts for counts that are not negative and for
    // the cursor's place.
    if (!readCounts(c, bytes, size, &n, &why) || !engTables(c, n, nullptr, nullptr, &why)) return refuse(reason, why);
    *counts = n;
    if (reason != nullptr) *reason = "";
    return 1;
}

int32_t poil_dictfile_ReadEng(const uint8_t *bytes, int64_t size, const tagPOILDICTCOUNTS *counts, uint8_t *singles,
                              tagPOILDICTENGWORD *words)
{
    // The two word counts are added in 64 bits so that the sum cannot overflow.
    if (bytes == nullptr || counts == nullptr || (singles == nullptr && counts->lCount0 > 0) ||
        (words == nullptr && counts->lCount1 + static_cast<int64_t>(counts->lCount2) > 0))
        return 0;
    const char *why = "";
    Cursor c(bytes, size);
    tagPOILDICTCOUNTS n{};
    if (!readCounts(c, bytes, size, &n, &why) || !sameCounts(n, *counts)) return 0;
    // Walk first with null tables, so nothing is written for a damaged file.
    Cursor walk(bytes, size);
    walk.seek(POILDICT_TABLES_AT);
    if (!engTables(walk, n, nullptr, nullptr, &why)) return 0;
    // Meets the records the walk has just passed, now with tables to fill.
    return engTables(c, n, singles, words, &why) ? 1 : 0;
}
