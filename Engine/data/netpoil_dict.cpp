/*
 * The online name dictionary. See netpoil_dict.h.
 */
#include "Engine/data/netpoil_dict.h"

#include <array>
#include <memory>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

#include "Engine/frame/base/gfile.h"
#include "Engine/frame/base/gstring.h"

namespace {

constexpr int32_t kFileHead = 112;
constexpr int32_t kDictHead = 16;
constexpr int32_t kTablesAt = kFileHead + kDictHead;
constexpr int32_t kChnWordBytesMax = 2 * NETDICT_CHN_WORD_MAX;
constexpr int32_t kPinyinLettersMax = 11;
constexpr uint8_t kLetterBase = 65;  // pinyin and letter-word bytes hold letter - 'A'
constexpr uint8_t kCharBase = 32;    // English word bytes hold character - ' '

struct ChnWord {
    uint8_t n;             // byte length of the character list
    uint8_t pinyinCount2;  // twice the count of leading non-zero pinyin numbers
    uint16_t chars[NETDICT_CHN_WORD_MAX];
    uint16_t pinyin[NETDICT_CHN_WORD_MAX];
};

struct NetDict {
    int32_t language = 0;
    int32_t chnLoaded = 0;
    std::array<uint8_t, kDictHead> chnHead{};
    std::vector<GCHAR> tableA;  // the current character set
    std::vector<GCHAR> tableB;  // the other set
    std::vector<uint16_t> pinyinOfChar;
    std::vector<ChnWord> words;
    std::vector<std::array<char, 12>> pinyins;  // entry 0 unused
    int32_t engLoaded = 0;
    std::array<uint8_t, kDictHead> engHead{};
    std::vector<char> letters;
    std::vector<std::array<char, NETDICT_ENG_WORD_MAX + 1>> engWords;  // letter words, then words
};

std::mutex g_mutex;  // guards the record against a reload during a lookup
std::unique_ptr<NetDict> g_Net_pstPoilDict;

/* A bounded little-endian reader over one file's bytes. */
class Reader {
public:
    explicit Reader(const std::vector<uint8_t> &bytes) : bytes_(bytes) {}
    bool seek(std::size_t at)
    {
        if (at > bytes_.size()) {
            return false;
        }
        pos_ = at;
        return true;
    }
    bool u8(uint8_t &v)
    {
        if (bytes_.size() - pos_ < 1) {
            return false;
        }
        v = bytes_[pos_++];
        return true;
    }
    bool u16(uint16_t &v)
    {
        if (bytes_.size() - pos_ < 2) {
            return false;
        }
        v = static_cast<uint16_t>(bytes_[pos_] | bytes_[pos_ + 1] << 8);
        pos_ += 2;
        return true;
    }
    bool i32(int32_t &v)
    {
        uint16_t lo = 0;
        uint16_t hi = 0;
        if (!u16(lo) || !u16(hi)) {
            return false;
        }
        v = static_cast<int32_t>(static_cast<uint32_t>(lo) | static_cast<uint32_t>(hi) << 16);
        return true;
    }
    bool head(std::array<uint8_t, kDictHead> &out)
    {
        if (!seek(kFileHead) || bytes_.size() - pos_ < kDictHead) {
            return false;
        }
        std::copy(bytes_.begin() + static_cast<long>(pos_), bytes_.begin() + static_cast<long>(pos_ + kDictHead),
                  out.begin());
        return true;
    }
    std::size_t left() const { return bytes_.size() - pos_; }

private:
    const std::vector<uint8_t> &bytes_;
    std::size_t pos_ = 0;
};

bool readWhole(const GCHAR *path, std::vector<uint8_t> &bytes)
{
    const GCHAR mode[] = {'r', 'b', 0};
    GFILE *file = Gfopen(path, mode);
    if (file == nullptr) {
        return false;
    }
    const int32_t size = Gflength(file);
    bool ok = size > 0;
    if (ok) {
        try {
            bytes.resize(static_cast<std::size_t>(size));
            ok = Gfread(bytes.data(), size, file) == size;
        } catch (const std::bad_alloc &) {
            ok = false;
        }
    }
    Gfclose(file);
    return ok;
}

bool loadChn(const std::vector<uint8_t> &bytes, NetDict &d)
{
    Reader r(bytes);
    uint16_t chars = 0;
    uint16_t pinyinCount = 0;
    int32_t wordCount = 0;
    if (!r.head(d.chnHead) || !r.u16(chars) || !r.u16(pinyinCount) || !r.i32(wordCount)) {
        return false;
    }
    const auto L = static_cast<int16_t>(chars);
    const auto P = static_cast<int16_t>(pinyinCount);
    // Each word takes at least one byte: a count beyond the file is refused
    // before anything is reserved for it.
    if (L < 0 || P < 0 || wordCount < 0 || !r.seek(kTablesAt) ||
        r.left() < static_cast<std::size_t>(L) * 6 + static_cast<std::size_t>(wordCount) + static_cast<std::size_t>(P)) {
        return false;
    }
    std::vector<GCHAR> first(static_cast<std::size_t>(L));
    std::vector<GCHAR> second(static_cast<std::size_t>(L));
    for (GCHAR &c : first) {
        r.u16(c);
    }
    for (GCHAR &c : second) {
        r.u16(c);
    }
    const bool traditional = d.language == NETDICT_LANG_TRADITIONAL;
    d.tableA = traditional ? std::move(second) : std::move(first);
    d.tableB = traditional ? std::move(first) : std::move(second);
    d.pinyinOfChar.resize(static_cast<std::size_t>(L));
    for (uint16_t &p : d.pinyinOfChar) {
        r.u16(p);
    }
    d.words.resize(static_cast<std::size_t>(wordCount));
    for (ChnWord &w : d.words) {
        uint8_t n = 0;
        if (!r.u8(n) || n > kChnWordBytesMax || (n & 1u) != 0 || r.left() < 2u * n) {
            return false;
        }
        w = ChnWord{};
        w.n = n;
        for (int32_t i = 0; i < n / 2; ++i) {
            r.u16(w.chars[i]);
        }
        bool leading = true;
        for (int32_t i = 0; i < n / 2; ++i) {
            r.u16(w.pinyin[i]);
            leading = leading && w.pinyin[i] != 0;
            if (leading) {
                w.pinyinCount2 = static_cast<uint8_t>(w.pinyinCount2 + 2);
            }
        }
    }
    d.pinyins.assign(static_cast<std::size_t>(P) + 1, {});
    for (int32_t i = 1; i <= P; ++i) {
        uint8_t n = 0;
        if (!r.u8(n) || n > kPinyinLettersMax || r.left() < n) {
            return false;
        }
        auto &entry = d.pinyins[static_cast<std::size_t>(i)];
        entry[0] = static_cast<char>(n);
        for (int32_t k = 0; k < n; ++k) {
            uint8_t b = 0;
            r.u8(b);
            entry[static_cast<std::size_t>(k) + 1] = static_cast<char>(b + kLetterBase);
        }
    }
    return true;
}

/* One English record: a count and that many bytes, the first 17 kept. */
bool readEngWord(Reader &r, uint8_t base, std::array<char, NETDICT_ENG_WORD_MAX + 1> &out)
{
    uint8_t n = 0;
    if (!r.u8(n) || r.left() < n) {
        return false;
    }
    out = {};
    for (int32_t k = 0; k < n; ++k) {
        uint8_t b = 0;
        r.u8(b);
        if (k < NETDICT_ENG_WORD_MAX) {
            out[static_cast<std::size_t>(k) + 1] = static_cast<char>(b + base);
        }
    }
    out[0] = static_cast<char>(n < NETDICT_ENG_WORD_MAX ? n : NETDICT_ENG_WORD_MAX);
    return true;
}

bool loadEng(const std::vector<uint8_t> &bytes, NetDict &d)
{
    Reader r(bytes);
    uint16_t letters = 0;
    uint16_t letterWords = 0;
    int32_t words = 0;
    if (!r.head(d.engHead) || !r.u16(letters) || !r.u16(letterWords) || !r.i32(words)) {
        return false;
    }
    const auto nLetters = static_cast<int16_t>(letters);
    const auto nLetterWords = static_cast<int16_t>(letterWords);
    if (nLetters < 0 || nLetterWords < 0 || words < 0 || !r.seek(kTablesAt) ||
        r.left() < static_cast<std::size_t>(nLetters) + static_cast<std::size_t>(nLetterWords) +
                       static_cast<std::size_t>(words)) {
        return false;
    }
    d.letters.resize(static_cast<std::size_t>(nLetters));
    for (char &c : d.letters) {
        uint8_t b = 0;
        r.u8(b);
        c = static_cast<char>(b);
    }
    d.engWords.resize(static_cast<std::size_t>(nLetterWords) + static_cast<std::size_t>(words));
    for (std::size_t i = 0; i < d.engWords.size(); ++i) {
        if (!readEngWord(r, i < static_cast<std::size_t>(nLetterWords) ? kLetterBase : kCharBase, d.engWords[i])) {
            return false;
        }
    }
    return true;
}

/* Appends units to out while room is left (one unit kept for the terminator). */
class Out {
public:
    Out(GCHAR *out, int32_t capacity) : out_(out), capacity_(capacity) {}
    void put(GCHAR c)
    {
        if (n_ + 1 < capacity_) {
            out_[n_++] = c;
        }
    }
    GCHAR last() const { return n_ > 0 ? out_[n_ - 1] : 0; }
    int32_t finish()
    {
        out_[n_] = 0;
        return n_;
    }
    int32_t fail()
    {
        out_[0] = 0;
        return 0;
    }

private:
    GCHAR *out_;
    int32_t capacity_;
    int32_t n_ = 0;
};

int32_t chnText(const NetDict &d, const std::vector<GCHAR> &table, const uint16_t *indexes, int32_t count, Out &out)
{
    const auto L = static_cast<uint32_t>(table.size());
    for (int32_t i = 0; i < count; ++i) {
        const uint32_t v = indexes[i];
        if (v == 0) {
            continue;
        }
        if (v <= L) {
            out.put(table[v - 1]);
            continue;
        }
        if (v - L > d.words.size()) {
            return out.fail();
        }
        const ChnWord &w = d.words[v - L - 1];
        for (int32_t k = 0; k < w.n / 2; ++k) {
            const uint32_t c = w.chars[k];
            if (c > L) {
                return out.fail();
            }
            if (c != 0) {
                out.put(table[c - 1]);
            }
        }
    }
    return out.finish();
}

int32_t engText(const NetDict &d, const uint16_t *indexes, int32_t count, Out &out)
{
    const auto letters = static_cast<uint32_t>(d.letters.size());
    for (int32_t i = 0; i < count; ++i) {
        const uint32_t v = indexes[i];
        if (v < letters) {
            out.put(static_cast<uint8_t>(d.letters[v]));
            continue;
        }
        if (v - letters >= d.engWords.size()) {
            return out.fail();
        }
        const auto &w = d.engWords[v - letters];
        const bool starts = out.last() == 0 || out.last() == u' ' || out.last() == u'(';
        for (int32_t k = 0; k < w[0]; ++k) {
            char c = w[static_cast<std::size_t>(k) + 1];
            if (k == 0 && starts && c >= 'a' && c <= 'z') {
                c = static_cast<char>(c - 'a' + 'A');
            }
            out.put(static_cast<uint8_t>(c));
        }
    }
    return out.finish();
}

}  // namespace

int32_t netpoil_dict_Init(const tagDBLOADINFO *load)
{
    if (load == nullptr) {
        return 0;
    }
    std::unique_ptr<NetDict> d(new (std::nothrow) NetDict);
    if (!d) {
        return 0;
    }
    d->language = load->alParam[0] >= 0 && load->alParam[0] <= NETDICT_LANG_TRADITIONAL ? load->alParam[0] : 0;
    const char *files[2][2] = {{"chn", "dicchn.dat"}, {"eng", "diceng.dat"}};
    for (int32_t f = 0; f < 2; ++f) {
        char tail[64];
        GsnprintfA(tail, sizeof tail, "overall/%s/%s", files[f][0], files[f][1]);
        GCHAR path[GMAX_PATH];
        GCHAR wideTail[64];
        GstrcpyGAn(wideTail, 64, tail);
        if (Gstrlen(load->szPath) + Gstrlen(wideTail) >= GMAX_PATH) {
            continue;
        }
        Gstrlcpy(path, load->szPath, GMAX_PATH);
        Gstrlcat(path, wideTail, GMAX_PATH);
        std::vector<uint8_t> bytes;
        if (!readWhole(path, bytes)) {
            continue;
        }
        try {
            if (f == 0) {
                d->chnLoaded = loadChn(bytes, *d) ? 1 : 0;
            } else {
                d->engLoaded = loadEng(bytes, *d) ? 1 : 0;
            }
        } catch (const std::bad_alloc &) {
        }
    }
    const int32_t loaded = d->chnLoaded > 0 || d->engLoaded > 0 ? 1 : 0;
    std::lock_guard<std::mutex> lock(g_mutex);
    g_Net_pstPoilDict.reset();  // the tables of the last load go first
    if (loaded) {
        g_Net_pstPoilDict = std::move(d);
    }
    return loaded;
}

int32_t netpoil_dict_UnInit(void)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_Net_pstPoilDict.reset();
    return 0;
}

int32_t netpoil_dict_GetTextByIndex(int32_t kind, const uint16_t *indexes, int32_t count, GCHAR *out,
                                    int32_t capacity)
{
    if (indexes == nullptr || out == nullptr || capacity <= 0 || count < 0) {
        return 0;
    }
    std::lock_guard<std::mutex> lock(g_mutex);
    Out text(out, capacity);
    const NetDict *d = g_Net_pstPoilDict.get();
    if (d == nullptr) {
        return text.fail();
    }
    if (kind == NETDICT_LANG_ENGLISH) {
        return d->engLoaded > 0 ? engText(*d, indexes, count, text) : text.fail();
    }
    if (d->chnLoaded <= 0) {
        return text.fail();
    }
    return chnText(*d, kind == 0 ? d->tableA : d->tableB, indexes, count, text);
}

int32_t netpoil_dict_SetLanguage(int32_t language)
{
    if (language < 0 || language > NETDICT_LANG_TRADITIONAL) {
        return 0;
    }
    std::lock_guard<std::mutex> lock(g_mutex);
    NetDict *d = g_Net_pstPoilDict.get();
    if (d == nullptr || (language == NETDICT_LANG_ENGLISH && d->engLoaded <= 0) ||
        (language != NETDICT_LANG_ENGLISH && d->chnLoaded <= 0)) {
        return 0;
    }
    if ((language == NETDICT_LANG_TRADITIONAL) != (d->language == NETDICT_LANG_TRADITIONAL)) {
        std::swap(d->tableA, d->tableB);
    }
    d->language = language;
    return 1;
}

int32_t netpoil_dict_GetLanguage(void)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_Net_pstPoilDict ? g_Net_pstPoilDict->language : 0;
}
