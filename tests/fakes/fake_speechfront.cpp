// Stand-ins of the speech engine's later modules (fake_speechfront.h).
#include "tests/fakes/fake_speechfront.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <string>
#include <utility>

#include <unicode/ucnv.h>
#include <unicode/ucnv_err.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include "speech/engine/backend/sy_out.h"
#include "speech/engine/backend/sy_voice.h"
#include "speech/engine/chinese/sy_cn_class.h"
#include "speech/engine/data/sy_engine_data.h"
#include "speech/engine/data/sy_ids.h"
#include "speech/engine/data/sy_props.h"
#include "speech/engine/english/sy_en_class.h"
#include "speech/engine/frame/sy_heap.h"
#include "speech/engine/text/sy_charmap.h"
#include "speech/engine/text/sy_codepage.h"
#include "speech/engine/text/sy_prep.h"
#include "tests/fakes/fake_recorder.h"
#include "tests/fakes/fake_speechengine.h"

using namespace navi::fake;

namespace {

namespace sf = navi::fake::speechfront;
namespace se = navi::fake::speechengine;

// ---- Controls ----

std::mutex s_mutex;
// Guarded by s_mutex, like the two controls below. While it holds chunks, prepRun feeds these
// instead of cutting the text; the input is still read and logged.
std::vector<sf::Chunk> s_script;
// Keyed by language and category only, so an override answers for any argument of that category.
// Without an entry, defaultBid decides.
std::map<std::pair<int, uint32_t>, uint32_t> s_bids;
// Read once when a Chinese class is created; the English class passes 0 and takes no extra block.
uint32_t s_extraBytes = 0;
// The initializer exists for its side effect: it registers the handler during static
// initialization, which puts all three controls back to their defaults on reset.
const bool s_registered = onReset([] {
    std::lock_guard<std::mutex> lock(s_mutex);
    s_script.clear();
    s_bids.clear();
    s_extraBytes = 0;
});

// ---- ICU conversions (one set of converters per thread) ----

struct Converters {
    // Null until opened, and null again if ICU could not open the charset; the conversion helpers
    // treat a null converter as "no character".
    UConverter *gbk = nullptr;
    UConverter *big5 = nullptr;
    UConverter *gb18030 = nullptr;
    ~Converters()
    {
        for (UConverter *c : {gbk, big5, gb18030}) {
            if (c != nullptr)
                ucnv_close(c);
        }
    }
};

// The STOP callbacks make an unmappable or malformed character fail the conversion. With ICU's
// default callbacks a substitute character would come back instead, and callers could not tell it
// from real text.
UConverter *openStrict(const char *name)
{
    UErrorCode status = U_ZERO_ERROR;
    UConverter *c = ucnv_open(name, &status);
    if (U_FAILURE(status))
        return nullptr;
    ucnv_setFromUCallBack(c, UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    ucnv_setToUCallBack(c, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    return c;
}

// One set per thread because a converter carries state between calls and must not be used by two
// threads at once. The first call on a thread opens the three, and the destructor closes them when
// the thread ends.
Converters &converters()
{
    thread_local Converters c;
    if (c.gbk == nullptr) {
        c.gbk = openStrict("GBK");
        c.big5 = openStrict("windows-950");
        c.gb18030 = openStrict("GB18030");
    }
    return c;
}

// The code points of bytes in a converter's charset; empty when they are
// not one complete text in it.
std::u16string toUnicode(UConverter *c, const uint8_t *bytes, size_t n)
{
    if (c == nullptr || n == 0)
        return {};
    ucnv_resetToUnicode(c);
    // None of the charsets used here gives more UTF-16 units than it has bytes, so 2n+2 leaves
    // room for the terminator as well: a four-byte sequence gets 10 units and fills at most two.
    std::u16string out(2 * n + 2, u'\0');
    UErrorCode status = U_ZERO_ERROR;
    const int32_t count = ucnv_toUChars(c, out.data(), static_cast<int32_t>(out.size()),
                                        reinterpret_cast<const char *>(bytes), static_cast<int32_t>(n), &status);
    // A sequence cut off at the end of the bytes fails here too, since the call treats its input
    // as the whole text.
    if (U_FAILURE(status))
        return {};
    out.resize(static_cast<size_t>(count));
    return out;
}

// The GBK bytes of one code point: 0 (none), 1 or 2.
uint32_t gbkOf(uint32_t cp, uint8_t out[2])
{
    // Surrogate values and numbers past 0x10FFFF are no characters by themselves and are refused
    // before ICU sees them.
    UConverter *c = converters().gbk;
    if (c == nullptr || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    UChar units[2];
    int32_t n = 0;
    UBool error = false;
    // Writes one unit, or a surrogate pair from 0x10000 on, and moves n along with it.
    U16_APPEND(units, n, 2, static_cast<UChar32>(cp), error);
    if (error)
        return 0;
    ucnv_resetFromUnicode(c);
    char bytes[8];
    UErrorCode status = U_ZERO_ERROR;
    const int32_t len = ucnv_fromUChars(c, bytes, sizeof(bytes), units, n, &status);
    // The out bytes are written on success only; a caller must look at the returned length before
    // reading them.
    if (U_FAILURE(status) || len < 1 || len > 2)
        return 0;
    std::memcpy(out, bytes, static_cast<size_t>(len));
    return static_cast<uint32_t>(len);
}

// ---- Characters ----

// One decoded character: its GBK bytes (1 or 2), class, and the input bytes
// it was read from.
struct Char {
    // For a length of 1 only the first byte counts.
    uint8_t bytes[2];
    uint8_t length;
    uint8_t cls;
    // Input bytes, not GBK bytes: a Chinese character read from UTF-8 has input 3 and length 2.
    // decoderPosition needs this count to step back over a character that was read ahead.
    uint8_t input;
};

// A character that reads as nothing (a control byte, a broken or unknown
// sequence).
void dropped(Char *ch)
{
    // The END class on a character means "skip me" to decoderReadRun, not the end of the text. The
    // input count is left alone because the bytes were used up all the same.
    ch->length = 0;
    ch->cls = SY_CP_CLASS_END;
}

// The single-byte rule for b (0..128).
void singleByte(uint32_t b, Char *ch)
{
    // Starts as a two-byte symbol; the digit, letter and control branches below override that.
    ch->length = 2;
    ch->cls = SY_CP_CLASS_SYMBOL;
    // Tab, vertical tab and space all become the full-width space.
    if (b == 9 || b == 11 || b == 32) {
        ch->bytes[0] = 0xA1;
        ch->bytes[1] = 0xA1;
    } else if (b == 10) {
        // A line feed gets this code with the symbol class kept, although gbkPair would class a
        // lead of 0xDC as Chinese. It therefore ends up as a run of its own.
        ch->bytes[0] = 0xDC;
        ch->bytes[1] = 0x87;
    } else if (b == '$') {
        // The general rule at the end would turn '$' (0x24) into A3 A4, which is the yuan sign in
        // GBK, so the dollar sign has its own code.
        ch->bytes[0] = 0xA1;
        ch->bytes[1] = 0xE7;
    } else if (b == '~') {
        // Same reason as for '$': A3 FE is an overline in GBK, not a tilde.
        ch->bytes[0] = 0xA1;
        ch->bytes[1] = 0xAB;
    } else if (b == 128) {
        // The euro sign; fromCodePoint sends U+20AC here as 128.
        ch->bytes[0] = 0xA2;
        ch->bytes[1] = 0xE3;
    } else if (b < 32 || b == 127) {
        // Must stay behind the tests for 9, 10 and 11, which are below 32 too but do yield
        // characters.
        dropped(ch);
    } else if (b >= '0' && b <= '9') {
        ch->bytes[0] = static_cast<uint8_t>(b);
        ch->length = 1;
        ch->cls = SY_CP_CLASS_DIGITS;
    } else if ((b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z')) {
        ch->bytes[0] = static_cast<uint8_t>(b);
        ch->length = 1;
        ch->cls = SY_CP_CLASS_LETTERS;
    } else {
        // The remaining ASCII punctuation moves to the full-width row: ',' (0x2C) becomes A3 AC
        // and '[' (0x5B) becomes A3 DB, the code isOpenBracket looks for.
        ch->bytes[0] = 0xA3;
        ch->bytes[1] = static_cast<uint8_t>(b | 0x80);
    }
}

// A two-byte GBK code: full-width digits and letters become ASCII, leads
// A1-AF are symbols, the rest Chinese.
void gbkPair(uint8_t lead, uint8_t trail, Char *ch)
{
    // Full-width forms go through singleByte, so both widths share one byte form and class: A3 B1
    // gives '0' + 1, the ASCII digit '1'.
    if (lead == 0xA3 && trail >= 0xB0 && trail <= 0xB9) {
        singleByte('0' + (trail - 0xB0), ch);
    } else if (lead == 0xA3 && trail >= 0xC1 && trail <= 0xDA) {
        singleByte('A' + (trail - 0xC1), ch);
    } else if (lead == 0xA3 && trail >= 0xE1 && trail <= 0xFA) {
        singleByte('a' + (trail - 0xE1), ch);
    } else {
        ch->bytes[0] = lead;
        ch->bytes[1] = trail;
        ch->length = 2;
        // Leads 0x81 to 0xA0 count as Chinese along with 0xB0 and up.
        ch->cls = lead >= 0xA1 && lead <= 0xAF ? SY_CP_CLASS_SYMBOL : SY_CP_CLASS_CHINESE;
    }
}

// A Unicode code point as the engine's character.
void fromCodePoint(uint32_t cp, Char *ch)
{
    // Takes in U+0080 as well, which thus follows the rule for byte 128.
    if (cp <= 128) {
        singleByte(cp, ch);
        return;
    }
    // Handled ahead of the converter so that the result does not depend on how ICU's GBK table
    // treats the euro sign.
    if (cp == 0x20AC) {
        singleByte(128, ch);
        return;
    }
    uint8_t bytes[2];
    const uint32_t n = gbkOf(cp, bytes);
    // Passing through gbkPair folds full-width forms: U+FF21 becomes A3 C1 in GBK and then the
    // letter 'A'.
    if (n == 2) {
        gbkPair(bytes[0], bytes[1], ch);
    } else if (n == 1 && bytes[0] <= 128) {
        singleByte(bytes[0], ch);
    } else {
        // Code points without a GBK form end here, lone surrogates among them.
        dropped(ch);
    }
}

// ---- Decoders ----

constexpr uint32_t kMaxHeld = 4;

// The operations get a syCpDecoder pointer and cast it back to Decoder, so base has to stay the
// first member.
struct Decoder {
    syCpDecoder base;
    syEnv *env;
    // Borrowed: decoderRelease frees the decoder record and leaves the source alone.
    syByteSource *src;
    uint32_t codePage;
    // Bytes read from the source and given back (read first, in order).
    uint8_t held[kMaxHeld];
    // Held bytes are already consumed from the source, so decoderPosition subtracts them. The
    // count never passes kMaxHeld.
    uint32_t heldCount;
    // The character that ended the last run, delivered first by the next.
    Char pending;
    // The pending character has meaning only while this is set.
    bool hasPending;
};

// Whether the decoder has a byte source to read (one without operations
// reads as empty).
bool hasSource(const Decoder *d) { return d->src != nullptr && d->src->ops != nullptr; }

// The next input byte, or -1 at the end.
int nextByte(Decoder *d)
{
    // Held bytes come earlier in the text than anything the source still has, so they must be used
    // up first.
    if (d->heldCount > 0) {
        const uint8_t b = d->held[0];
        std::memmove(d->held, d->held + 1, --d->heldCount);
        return b;
    }
    if (!hasSource(d))
        return -1;
    const uint8_t *bytes = nullptr;
    if (d->src->ops->map(d->src, &bytes) == 0 || bytes == nullptr)
        return -1;
    const uint8_t b = bytes[0];
    // Taking a single byte at a time keeps the source's position exact, which decoderPosition and
    // a change of code page build on.
    d->src->ops->consume(d->src, 1);
    return b;
}

// Puts bytes back in front of those already held, so that the next read gets them again in text
// order. If they do not fit, none is stored.
void giveBack(Decoder *d, const uint8_t *bytes, uint32_t n)
{
    if (d->heldCount + n > kMaxHeld)
        return;
    std::memmove(d->held + n, d->held, d->heldCount);
    std::memcpy(d->held, bytes, n);
    d->heldCount += n;
}

// Starts a character of a double-byte code page: -1 at the end of the
// input, 0 when the byte is a character of its own (0xFF: dropped), now in
// ch, else the lead byte (0x81..0xFE).
int leadByte(Decoder *d, Char *ch)
{
    // The three results let a caller write "if (b <= 0) return b == 0": the end gives false, a
    // finished character gives true.
    const int b = nextByte(d);
    if (b < 0)
        return -1;
    ch->input = 1;
    // Byte 0x80 is a character of its own here (the euro rule). 0xFF is passed on as 0, which
    // singleByte drops.
    if (b < 0x81 || b == 0xFF) {
        singleByte(b == 0xFF ? 0 : static_cast<uint32_t>(b), ch);
        return 0;
    }
    return b;
}

// Reads one character (class 0: dropped). false at the end of the input.
bool readGbk(Decoder *d, Char *ch)
{
    const int b = leadByte(d, ch);
    if (b <= 0)
        return b == 0;
    const int t = nextByte(d);
    // A lead byte at the very end of the input is used up without giving a character.
    if (t < 0) {
        dropped(ch);
        return true;
    }
    ch->input = 2;
    // In GB18030 a digit as second byte marks a four-byte sequence; no two-byte code has one
    // there.
    if (t >= 0x30 && t <= 0x39) {
        // A four-byte sequence: through GB18030 to a code point.
        const int b3 = nextByte(d);
        const int b4 = b3 < 0 ? -1 : nextByte(d);
        // Set first so that both the cut-off sequence and the failed conversion below leave a
        // dropped character.
        dropped(ch);
        if (b4 < 0)
            return true;
        ch->input = 4;
        const uint8_t seq[4] = {static_cast<uint8_t>(b), static_cast<uint8_t>(t), static_cast<uint8_t>(b3),
                                static_cast<uint8_t>(b4)};
        const std::u16string units = toUnicode(converters().gb18030, seq, 4);
        if (!units.empty()) {
            UChar32 cp;
            int32_t i = 0;
            // Takes a surrogate pair as one code point: 90 30 81 30 is U+10000. That one has no
            // GBK form, so fromCodePoint drops it.
            U16_NEXT(units.data(), i, static_cast<int32_t>(units.size()), cp);
            fromCodePoint(static_cast<uint32_t>(cp), ch);
        }
        return true;
    }
    // The bad trail byte is lost together with its lead, unlike in readUtf8, which reads the
    // breaking byte again.
    if (t < 0x40 || t == 0xFF) {
        dropped(ch);
        return true;
    }
    gbkPair(static_cast<uint8_t>(b), static_cast<uint8_t>(t), ch);
    return true;
}

// Goes from Big5 over Unicode to GBK: A4 A4 is U+4E2D, which becomes D6 D0. Characters GBK cannot
// hold are dropped.
bool readBig5(Decoder *d, Char *ch)
{
    const int b = leadByte(d, ch);
    if (b <= 0)
        return b == 0;
    const int t = nextByte(d);
    // Covers each way out below: no trail byte, a pair ICU refuses, and a result that is not
    // exactly one unit.
    dropped(ch);
    if (t < 0)
        return true;
    ch->input = 2;
    const uint8_t pair[2] = {static_cast<uint8_t>(b), static_cast<uint8_t>(t)};
    const std::u16string units = toUnicode(converters().big5, pair, 2);
    if (units.size() == 1)
        fromCodePoint(units[0], ch);
    return true;
}

// Bytes above 128 are passed on raw as one-byte letters without any conversion, so an accented
// letter stays in the same run as its ASCII neighbours.
bool readSingle(Decoder *d, Char *ch)
{
    const int b = nextByte(d);
    if (b < 0)
        return false;
    ch->input = 1;
    if (b <= 128) {
        singleByte(static_cast<uint32_t>(b), ch);
    } else {
        ch->bytes[0] = static_cast<uint8_t>(b);
        ch->length = 1;
        ch->cls = SY_CP_CLASS_LETTERS;
    }
    return true;
}

// Each byte passes unchanged in the phonetic class, control bytes included; nothing is dropped in
// this code page.
bool readPhonetic(Decoder *d, Char *ch)
{
    const int b = nextByte(d);
    if (b < 0)
        return false;
    ch->input = 1;
    ch->bytes[0] = static_cast<uint8_t>(b);
    ch->length = 1;
    ch->cls = SY_CP_CLASS_PHONETIC;
    return true;
}

// Decodes by hand, byte by byte, so that a broken sequence costs only its own bytes. The loop
// repeats for stray continuation bytes alone; other paths return.
bool readUtf8(Decoder *d, Char *ch)
{
    for (;;) {
        const int b = nextByte(d);
        if (b < 0)
            return false;
        ch->input = 1;
        if (b < 0x80) {
            fromCodePoint(static_cast<uint32_t>(b), ch);
            return true;
        }
        if (b < 0xC0)
            continue;  // a continuation byte with no sequence open
        // The lead byte tells how many bytes follow, and the mask keeps its payload. E4 B8 AD:
        // more is 2, the mask 0x0F leaves 4, then 0x138, then 0x4E2D.
        const uint32_t more = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : 1;
        uint32_t cp = static_cast<uint32_t>(b) & (0x3Fu >> more);
        bool complete = true;
        for (uint32_t k = 0; k < more; ++k) {
            const int c = nextByte(d);
            // Input that ends inside a sequence ends the text; the partial character is not
            // reported.
            if (c < 0)
                return false;
            if ((c & 0xC0) != 0x80) {
                // The sequence broke off: this byte starts the next character.
                const uint8_t back = static_cast<uint8_t>(c);
                // For E4 41 the E4 is dropped and 41 is read again as 'A'. Without this the letter
                // after a broken character would vanish.
                giveBack(d, &back, 1);
                complete = false;
                break;
            }
            cp = (cp << 6) | (static_cast<uint32_t>(c) & 0x3F);
            ++ch->input;
        }
        if (!complete) {
            dropped(ch);
            return true;
        }
        // Surrogates and values past 0x10FFFF that the bit arithmetic lets through are refused
        // later in gbkOf.
        fromCodePoint(cp, ch);
        return true;
    }
}

// Both byte orders share this reader; the unit lambda puts the two bytes together according to the
// code page.
bool readUtf16(Decoder *d, Char *ch)
{
    const bool big = d->codePage == SYTTS_CP_UTF16BE;
    auto unit = [d, big](uint32_t *u) {
        const int a = nextByte(d);
        const int b = a < 0 ? -1 : nextByte(d);
        // A single odd byte at the end is no unit and reads as the end of the input.
        if (b < 0)
            return false;
        *u = big ? (static_cast<uint32_t>(a) << 8 | static_cast<uint32_t>(b))
                 : (static_cast<uint32_t>(b) << 8 | static_cast<uint32_t>(a));
        return true;
    };
    uint32_t u = 0;
    if (!unit(&u))
        return false;
    ch->input = 2;
    if (u >= 0xD800 && u <= 0xDBFF) {
        uint32_t low = 0;
        if (unit(&low)) {
            if (low >= 0xDC00 && low <= 0xDFFF) {
                ch->input = 4;
                // D840 DC00 gives 0x40 * 1024 + 0 + 0x10000 = 0x20000.
                fromCodePoint((u - 0xD800) * 1024 + (low - 0xDC00) + 0x10000, ch);
                return true;
            }
            // The unit is split back into the order its bytes had in the input, because nextByte
            // will deliver them as raw bytes: 0x0041 goes back as 00 41 in big endian and as 41 00
            // in little endian.
            const uint8_t back[2] = {static_cast<uint8_t>(big ? low >> 8 : low),
                                     static_cast<uint8_t>(big ? low : low >> 8)};
            giveBack(d, back, 2);
        }
        // Reached with a high surrogate that has no partner, whether another unit or the end of
        // the text follows. Only that surrogate is lost.
        dropped(ch);
        return true;
    }
    // A low surrogate standing alone also comes this way and is dropped for want of a GBK form.
    fromCodePoint(u, ch);
    return true;
}

// Clears the character, then picks the reader by code page. An unknown code page reads as an empty
// text rather than as an error.
bool readChar(Decoder *d, Char *ch)
{
    *ch = Char{};
    switch (d->codePage) {
    case SYTTS_CP_GBK:
        return readGbk(d, ch);
    case SYTTS_CP_BIG5:
        return readBig5(d, ch);
    case SYTTS_CP_US:
        return readSingle(d, ch);
    case SYTTS_CP_PHONETIC:
        return readPhonetic(d, ch);
    case SYTTS_CP_UTF8:
        return readUtf8(d, ch);
    case SYTTS_CP_UTF16LE:
    case SYTTS_CP_UTF16BE:
        return readUtf16(d, ch);
    default:
        return false;
    }
}

// Takes a record from the environment's arena. The result is null if the environment had already
// failed, or if the arena is full, which then marks it as failed; creators only need to pass the
// null on.
template <typename T>
T *allocRecord(syEnv *env)
{
    if (!syEnv_Ok(env))
        return nullptr;
    void *block = syHeap_Alloc(env->arena, sizeof(T));
    if (block == nullptr) {
        syEnv_Fail(env);
        return nullptr;
    }
    // Value initialization zeroes the fields that have no initializer of their own; creators rely
    // on this and set only what differs from zero.
    return new (block) T{};
}

// The heap wants the size back, so T must be the type the record was allocated as. No destructor
// runs, which is why these records hold plain values and pointers only.
template <typename T>
void freeRecord(syEnv *env, T *record)
{
    syHeap_Free(env->arena, record, sizeof(T));
}

void decoderRelease(syCpDecoder *dec)
{
    auto *d = reinterpret_cast<Decoder *>(dec);
    // Logged before the record is freed, since the code page is read from it.
    record("decoder.release", {arg(static_cast<int64_t>(d->codePage))});
    freeRecord(d->env, d);
}

// Reports the place of the next undelivered character, not how far the source was read. With an
// "A" and a three-byte Chinese character in UTF-8, reading the run "A" takes the source to 4; the
// pending character counts 3, so the answer is 1.
uint32_t decoderPosition(syCpDecoder *dec)
{
    auto *d = reinterpret_cast<Decoder *>(dec);
    const uint32_t at = hasSource(d) ? d->src->ops->position(d->src) : 0;
    const uint32_t back = d->heldCount + (d->hasPending ? d->pending.input : 0);
    // Stops at 0 instead of wrapping around, should the source stand before the bytes read ahead.
    return at >= back ? at - back : 0;
}

// Bytes and characters read ahead belong to the old place; kept, they would be delivered in front
// of the text at the new one.
void decoderSeek(syCpDecoder *dec, uint32_t pos)
{
    auto *d = reinterpret_cast<Decoder *>(dec);
    d->heldCount = 0;
    d->hasPending = false;
    if (hasSource(d))
        d->src->ops->seek(d->src, pos);
}

// Collects characters of one class. On entry len holds the room in out, on return the bytes
// written.
uint32_t decoderReadRun(syCpDecoder *dec, uint8_t *out, uint32_t *len)
{
    auto *d = reinterpret_cast<Decoder *>(dec);
    const uint32_t capacity = *len;
    uint32_t n = 0;
    uint32_t cls = SY_CP_CLASS_END;
    // Stops while two bytes are still needed but not free, so a two-byte character is never split.
    // A longer run goes on in the next call with the same class.
    while (capacity - n >= 2) {
        Char ch;
        if (d->hasPending) {
            ch = d->pending;
            d->hasPending = false;
        } else if (!readChar(d, &ch)) {
            break;
        }
        // A dropped character does not end the run: letters on both sides of a control byte come
        // out together.
        if (ch.cls == SY_CP_CLASS_END)
            continue;
        if (n > 0 && ch.cls != cls) {
            // The character is already read from the source, so it is kept for the next call,
            // which starts its run with it.
            d->pending = ch;
            d->hasPending = true;
            break;
        }
        cls = ch.cls;
        std::memcpy(out + n, ch.bytes, ch.length);
        n += ch.length;
        // Symbols come one to a run; cut depends on that to find a bracket as a run by itself.
        if (cls == SY_CP_CLASS_SYMBOL)
            break;
    }
    *len = n;
    // END with length 0 stands for the end of the text, and also for a buffer with room for fewer
    // than two bytes.
    return n == 0 ? SY_CP_CLASS_END : cls;
}

const syCpDecoderOps kDecoderOps = {decoderRelease, decoderPosition, decoderSeek, decoderReadRun};

// ---- Selector ----

struct Selector {
    // First member for the same reason as in Decoder: the operations cast the base pointer back.
    syCpSelector base;
    syEnv *env;
    // Borrowed from the creator; selectorRelease does not release them.
    syCpDecoder *decoders[SY_CP_COUNT];
    uint32_t codePages[SY_CP_COUNT];
    uint32_t count;
    // Means something only while count is not 0; the operations check count before using it.
    uint32_t current;  // index into the pairs
};

void selectorRelease(syCpSelector *sel)
{
    auto *s = reinterpret_cast<Selector *>(sel);
    record("selector.release");
    freeRecord(s->env, s);
}

// With no decoders the answer is GBK, though there is nothing to read.
uint32_t selectorCurrentCodePage(syCpSelector *sel)
{
    auto *s = reinterpret_cast<Selector *>(sel);
    return s->count == 0 ? SYTTS_CP_GBK : s->codePages[s->current];
}

syCpDecoder *selectorDecoder(syCpSelector *sel)
{
    auto *s = reinterpret_cast<Selector *>(sel);
    return s->count == 0 ? nullptr : s->decoders[s->current];
}

// Returns 1 when the code page is now current, including when it was before, and 0 when no decoder
// has it; the selection then stays as it was.
int selectorSelectCodePage(syCpSelector *sel, uint32_t codePage)
{
    auto *s = reinterpret_cast<Selector *>(sel);
    record("selector.select", {arg(static_cast<int64_t>(codePage))});
    if (s->count != 0 && s->codePages[s->current] == codePage)
        return 1;
    for (uint32_t i = 0; i < s->count; ++i) {
        if (s->codePages[i] == codePage) {
            // The text goes on at the same byte.
            syCpDecoder *from = s->decoders[s->current];
            // The position leaves out anything read ahead, so a character the old decoder had only
            // looked at is decoded again under the new code page.
            const uint32_t at = from->ops->position(from);
            s->current = i;
            // The seek also throws away what this decoder may have kept from an earlier turn.
            s->decoders[i]->ops->seek(s->decoders[i], at);
            return 1;
        }
    }
    return 0;
}

// Does nothing without a decoder; selectorRewind goes through here as well.
void selectorSeek(syCpSelector *sel, uint32_t pos)
{
    syCpDecoder *dec = selectorDecoder(sel);
    if (dec != nullptr)
        dec->ops->seek(dec, pos);
}

void selectorRewind(syCpSelector *sel)
{
    selectorSeek(sel, 0);
}

uint32_t selectorPosition(syCpSelector *sel)
{
    syCpDecoder *dec = selectorDecoder(sel);
    return dec != nullptr ? dec->ops->position(dec) : 0;
}

uint32_t selectorReadRun(syCpSelector *sel, uint8_t *out, uint32_t *len)
{
    syCpDecoder *dec = selectorDecoder(sel);
    if (dec == nullptr) {
        *len = 0;
        // Length 0 with END makes readAll stop at once on a selector without decoders.
        return SY_CP_CLASS_END;
    }
    return dec->ops->readRun(dec, out, len);
}

const syCpSelectorOps kSelectorOps = {selectorRelease, selectorCurrentCodePage, selectorSelectCodePage, selectorRewind,
                                      selectorPosition, selectorSeek,            selectorReadRun};

// ---- Logging helpers ----

std::string hexBytes(const uint8_t *bytes, size_t n)
{
    std::string out;
    char two[3];
    for (size_t i = 0; i < n; ++i) {
        std::snprintf(two, sizeof(two), "%02x", bytes[i]);
        out += two;
    }
    return out;
}

// The log arguments of a broadcast: readable name, value, and for the
// properties that pass an address what it points at.
std::vector<std::string> paramArgs(const char *name, intptr_t value)
{
    // Property names are told apart by address, not by their text, here and in the listeners
    // below. A copy of a name would match nothing.
    std::vector<std::string> args{sf::propName(name), arg(static_cast<int64_t>(value))};
    // These properties pass an address as their value, so 0 leaves nothing to look at.
    if (value == 0)
        return args;
    if (name == syProp_Language || name == syProp_InternalLanguage) {
        // Reads exactly three bytes at the address and logs them in hex.
        args.push_back("lang " + hexBytes(reinterpret_cast<const uint8_t *>(value), 3));
    } else if (name == syProp_Speaker || name == syProp_ChineseSpeaker || name == syProp_EnglishSpeaker) {
        // A number of 0 means the id belongs to no known speaker; it is logged with a question
        // mark.
        const int32_t number = syData_SpeakerNumber(reinterpret_cast<const syResId *>(value));
        const std::string which = number != 0 ? "speaker " + std::to_string(number) : "speaker ?";
        args.push_back(which);
    }
    return args;
}

// Reads the rest of the input through the selector: the GBK bytes, and the
// runs (class, bytes, input position before and after).
struct Run {
    uint32_t cls;
    std::vector<uint8_t> bytes;
    // Positions in the input, whereas bytes holds the GBK form; the two lengths differ for most
    // code pages.
    uint32_t from;
    uint32_t to;
};

// Empties the selector down to the end of the text. A failed environment stops it early, and the
// runs read so far are returned.
std::vector<Run> readAll(syEnv *env, syCpSelector *source)
{
    std::vector<Run> runs;
    if (source == nullptr)
        return runs;
    uint8_t buffer[256];
    for (;;) {
        if (!syEnv_Ok(env))
            break;
        // Since positions exclude what was read ahead, each run starts where the one before it
        // ended.
        const uint32_t from = source->ops->position(source);
        uint32_t len = sizeof(buffer);
        const uint32_t cls = source->ops->readRun(source, buffer, &len);
        if (cls == SY_CP_CLASS_END || len == 0)
            break;
        runs.push_back({cls, std::vector<uint8_t>(buffer, buffer + len), from, source->ops->position(source)});
    }
    return runs;
}

std::string runsText(const std::vector<Run> &runs)
{
    // Joined before the conversion so that the whole text is logged as one string.
    std::vector<uint8_t> all;
    for (const Run &r : runs)
        all.insert(all.end(), r.bytes.begin(), r.bytes.end());
    return sf::fromGbk(all);
}

// ---- Preprocessor ----

struct Prep {
    // First member, because the operations cast syPrep back to Prep.
    syPrep base;
    syEnv *env;
    syResPackList *packs;
    syCpSelector *source;
    syRouter *sink;
    syFilter *filter;
    syOutChannel *progress;
    syParamListener **params;
    syPromptSounds *soundLexicon;
    uint32_t sectionMask;
    uint8_t userMode;
    int32_t markup;  // "TTS 文本标注"
    int32_t state;   // "TTS 状态"
};

// Called for parameter broadcasts. Two of them steer this preprocessor: text markup decides
// whether cut looks for tags, and the state decides whether stopped halts the run. All are logged.
void prepOnParam(syEnv *, void *data, const char *name, intptr_t value)
{
    auto *p = static_cast<Prep *>(data);
    if (name == syProp_TextMarkup)
        p->markup = static_cast<int32_t>(value);
    else if (name == syProp_State)
        p->state = static_cast<int32_t>(value);
    record("preprocessor.param", paramArgs(name, value));
}

void prepDestroy(syPrep *prep)
{
    auto *p = reinterpret_cast<Prep *>(prep);
    record("preprocessor.destroy");
    // The call names no listener, only the list, and the front one goes. Modules must therefore be
    // released in the reverse order of their creation. It has to happen before the record is
    // freed, as the list still points at it.
    syParam_RemoveListener(p->env, p->params);
    freeRecord(p->env, p);
}

// A chunk with the input range it came from.
struct Piece {
    sf::Chunk chunk;
    // Input byte range that is reported as progress; scripted chunks all get the whole input.
    uint32_t from;
    uint32_t to;
};

// Matches '[' as well as its full-width form, since singleByte turns the ASCII bracket into A3 DB.
bool isOpenBracket(const Run &r) { return r.cls == SY_CP_CLASS_SYMBOL && r.bytes == std::vector<uint8_t>{0xA3, 0xDB}; }
bool isCloseBracket(const Run &r) { return r.cls == SY_CP_CLASS_SYMBOL && r.bytes == std::vector<uint8_t>{0xA3, 0xDD}; }

// Digits and letters share one type, so "12ab" can become a single chunk. The result 0 means the
// run makes no chunk.
uint32_t chunkType(uint32_t cls)
{
    switch (cls) {
    case SY_CP_CLASS_SYMBOL:
        return SY_CHUNK_SYMBOL;
    case SY_CP_CLASS_CHINESE:
        return SY_CHUNK_CHINESE;
    case SY_CP_CLASS_DIGITS:
    case SY_CP_CLASS_LETTERS:
        return SY_CHUNK_LATIN;
    case SY_CP_CLASS_PHONETIC:
        return SY_CHUNK_PHONES;
    default:
        return 0;
    }
}

// The text cut into chunks (fake_speechfront.h).
std::vector<Piece> cut(const std::vector<Run> &runs, bool markup)
{
    std::vector<Piece> pieces;
    for (size_t i = 0; i < runs.size(); ++i) {
        const Run &r = runs[i];
        if (markup && isOpenBracket(r)) {
            size_t bytes = r.bytes.size();
            size_t j = i + 1;
            // The closing bracket takes two more bytes, so the limit leaves room for them and a
            // whole tag never exceeds kMaxTagBytes.
            while (j < runs.size() && !isCloseBracket(runs[j]) && bytes + runs[j].bytes.size() <= sf::kMaxTagBytes - 2) {
                bytes += runs[j].bytes.size();
                ++j;
            }
            // Otherwise no closing bracket came within the limit. The opening one is then treated
            // as an ordinary symbol and the runs after it are cut as plain text.
            if (j < runs.size() && isCloseBracket(runs[j])) {
                Piece tag{{SY_CHUNK_TAG, {}}, r.from, runs[j].to};
                // Both brackets stay in the chunk: "[v1]" gives A3 DB, 'v', '1', A3 DD, six bytes.
                for (size_t k = i; k <= j; ++k)
                    tag.chunk.bytes.insert(tag.chunk.bytes.end(), runs[k].bytes.begin(), runs[k].bytes.end());
                pieces.push_back(std::move(tag));
                // Goes on after the closing bracket, so the tag's contents are not cut a second
                // time.
                i = j;
                continue;
            }
        }
        const uint32_t type = chunkType(r.cls);
        if (type == 0)
            continue;
        // Runs of one type join (a long run comes in pieces; letters and
        // digits make one Latin chunk); symbols stay one each.
        if (type != SY_CHUNK_SYMBOL && !pieces.empty() && pieces.back().chunk.type == type && i > 0 &&
            chunkType(runs[i - 1].cls) == type) {
            // Digits "12" followed by letters "ab" extend one chunk to "12ab". The test on the
            // previous run keeps chunks apart when a run without a chunk lay between them.
            pieces.back().chunk.bytes.insert(pieces.back().chunk.bytes.end(), r.bytes.begin(), r.bytes.end());
            pieces.back().to = r.to;
            continue;
        }
        pieces.push_back({{type, r.bytes}, r.from, r.to});
    }
    return pieces;
}

// A missing progress channel or a null runState pointer does not stop the run; only a flag that is
// there and reads 0 does.
bool stopped(const Prep *p)
{
    return !syEnv_Ok(p->env) || p->state == 0 ||
           (p->progress != nullptr && p->progress->runState != nullptr && *p->progress->runState == 0);
}

// Reads the whole input first and then feeds it chunk by chunk. Stops and failures are looked at
// between chunks, so a chunk handed to the sink is not interrupted from here.
void prepRun(syPrep *prep)
{
    auto *p = reinterpret_cast<Prep *>(prep);
    const std::vector<Run> runs = readAll(p->env, p->source);
    const uint32_t consumed = p->source != nullptr ? p->source->ops->position(p->source) : 0;
    record("preprocessor.run", {runsText(runs), arg(static_cast<int64_t>(consumed))});

    std::vector<Piece> pieces;
    {
        // Held only while copying: classBid takes the same mutex, so it must be free again before
        // chunks go to the sink.
        std::lock_guard<std::mutex> lock(s_mutex);
        for (const sf::Chunk &c : s_script)
            pieces.push_back({c, 0, consumed});
    }
    // Cutting is the fallback, so an empty script means the real text.
    if (pieces.empty())
        pieces = cut(runs, p->markup != 0);
    // One past the last index means "no content chunk", and then no chunk gets the end mark.
    size_t lastContent = pieces.size();
    for (size_t i = 0; i < pieces.size(); ++i) {
        if (pieces[i].chunk.type >= SY_CHUNK_CHINESE)
            lastContent = i;
    }

    if (p->sink != nullptr)
        p->sink->ops->reset(p->sink);
    for (size_t i = 0; i < pieces.size(); ++i) {
        // Polled ahead of the stop test so that a stop raised during the poll already spares this
        // chunk.
        if (p->progress != nullptr && p->progress->poll != nullptr)
            p->progress->poll(p->env);
        if (stopped(p))
            break;
        const sf::Chunk &c = pieces[i].chunk;
        record("preprocessor.chunk", {arg(static_cast<int64_t>(c.type)), sf::fromGbk(c.bytes)});
        // The range is announced before the chunk is fed, so it is known by the time the sink
        // produces output for it. The advance follows the feed.
        if (p->progress != nullptr)
            syProgress_Report(p->progress, pieces[i].from, pieces[i].to - pieces[i].from);
        if (p->sink != nullptr) {
            // Set just before the last content chunk is fed; chunks of lower types after it do not
            // count as content.
            if (i == lastContent)
                p->sink->textEnd = -1;
            p->sink->ops->feed(p->sink, c.type, c.bytes.data(), static_cast<uint32_t>(c.bytes.size()));
        }
        if (p->progress != nullptr)
            syProgress_Advance(p->progress);
    }
    // Also reached after a stop, so the sink gets its end call unless the environment has failed.
    if (p->sink != nullptr && syEnv_Ok(p->env))
        p->sink->ops->end(p->sink);
    if (p->filter != nullptr) {
        // drain answers nonzero once nothing is held back; bounded in case a
        // broken filter never does.
        for (int i = 0; i < 64 && !stopped(p) && p->filter->ops->drain(p->filter) == 0; ++i) {
        }
    }
    // This reaches prepOnParam too and leaves state at 0. Another run feeds no chunk until a
    // nonzero state has been broadcast.
    syParam_Broadcast(p->env, p->params, syProp_State, 0);
}

// Answers 1 unless a result was scripted. Asking scripted() is needed because a scripted 0 would
// look the same as no script.
uint32_t prepResetLabel(syPrep *)
{
    const int32_t r = record("preprocessor.resetLabel");
    return scripted("preprocessor.resetLabel") ? static_cast<uint32_t>(r) : 1;
}

// Uses up the rest of the input, so the log shows the text that was left to read; the answer is
// the recorder's.
uint32_t prepCollectLabelPinyin(syPrep *prep)
{
    auto *p = reinterpret_cast<Prep *>(prep);
    return static_cast<uint32_t>(record("preprocessor.collectLabelPinyin", {runsText(readAll(p->env, p->source))}));
}

uint32_t prepCheckLabelText(syPrep *prep)
{
    auto *p = reinterpret_cast<Prep *>(prep);
    return static_cast<uint32_t>(record("preprocessor.checkLabelText", {runsText(readAll(p->env, p->source))}));
}

uint32_t prepAlignLabel(syPrep *, uint32_t exact)
{
    return static_cast<uint32_t>(record("preprocessor.alignLabel", {arg(static_cast<int64_t>(exact))}));
}

// Copies the text as far as there is room and reports the count in size: length 10 with room 4
// copies 4. The return value comes from the recorder and does not depend on the copy.
uint32_t prepWriteLabel(syPrep *, const void *text, uint32_t length, void *out, uint32_t *size, uint32_t exact)
{
    const uint32_t room = size != nullptr ? *size : 0;
    const int32_t r = record("preprocessor.writeLabel",
                             {arg(static_cast<int64_t>(length)), arg(static_cast<int64_t>(room)),
                              arg(static_cast<int64_t>(exact))});
    const uint32_t n = text != nullptr && out != nullptr ? (length < room ? length : room) : 0;
    if (n > 0)
        std::memcpy(out, text, n);
    if (size != nullptr)
        *size = n;
    return static_cast<uint32_t>(r);
}

const syPrepOps kPrepOps = {prepDestroy,        prepRun,        prepResetLabel, prepCollectLabelPinyin,
                            prepCheckLabelText, prepAlignLabel, prepWriteLabel};

// ---- Chinese and English classes ----

struct LangClass {
    // First member, because the operations cast syProcClass back to LangClass.
    syProcClass base;
    syEnv *env;
    syResPackList *packs;
    syChooser *chooser;  // English only
    syOutChannel *channel;
    syParamListener **params;
    sf::Language language;
    // Prefix of the log entries, "chinese" or "english".
    const char *name;
    void *extra;  // setCreateExtraBytes
    // Kept per class because the heap needs the size when freeing, and the control may have
    // changed by then.
    uint32_t extraBytes;
};

struct LangProc {
    syProc base;
    // Used for logging, output and the heap, so the class must outlive its processors.
    LangClass *cls;
};

std::string logName(const LangClass *c, const char *what) { return std::string(c->name) + "." + what; }

void classOnParam(syEnv *, void *data, const char *name, intptr_t value)
{
    record(logName(static_cast<LangClass *>(data), "param").c_str(), paramArgs(name, value));
}

// Unlike in stopped, having no channel counts as stopped here: there is nowhere to speak to.
bool channelStopped(const LangClass *c)
{
    return !syEnv_Ok(c->env) || c->channel == nullptr ||
           (c->channel->runState != nullptr && *c->channel->runState == 0);
}

// One tone for the character code (speechfront::speakTone).
void speakCharacter(LangClass *c, uint32_t code)
{
    sf::speakTone(c->env, c->channel, code);
}

// The ranges lean on the numeric order of the SY_CHUNK_ constants. Types outside them are declined
// by procFeed.
bool spokenType(uint32_t type)
{
    return (type >= SY_CHUNK_CHINESE && type <= SY_CHUNK_DIGITS) || type == SY_CHUNK_PINYIN ||
           type == SY_CHUNK_PHONES || (type >= SY_CHUNK_12 && type <= SY_CHUNK_14);
}

void procRelease(syProc *proc)
{
    auto *p = reinterpret_cast<LangProc *>(proc);
    record(logName(p->cls, "release").c_str());
    // The arena is reached through the class, so processors have to be released before
    // classRelease.
    freeRecord(p->cls->env, p);
}

void procBegin(syProc *proc, void *, uint32_t size)
{
    auto *p = reinterpret_cast<LangProc *>(proc);
    record(logName(p->cls, "begin").c_str(), {arg(static_cast<int64_t>(size))});
    if (p->cls->channel != nullptr && !channelStopped(p->cls)) {
        // The format is set before the start so that it is in place ahead of the first sample.
        syOut_SetFormat(p->cls->channel, SYTTS_FORMAT_16K_S16);
        syOut_Start(p->cls->channel);
    }
}

// Speaks one tone per character. A declined type makes no sound; a taken one is reported as taken
// even when a stop cuts it short.
int32_t procFeed(syProc *proc, uint32_t type, const uint8_t *text, uint32_t length)
{
    auto *p = reinterpret_cast<LangProc *>(proc);
    const bool taken = spokenType(type);
    record(logName(p->cls, "feed").c_str(),
           {arg(static_cast<int64_t>(type)), sf::fromGbk(text, length), taken ? "taken" : "declined"});
    if (!taken)
        return SY_FEED_DECLINED;
    for (uint32_t i = 0; i < length && !channelStopped(p->cls);) {
        uint32_t code = text[i];
        // A byte from 0x81 up with another behind it is one character: D6 D0 gives the code 0xD6D0
        // and a single tone. A lead byte at the very end counts alone.
        if (text[i] >= 0x81 && i + 1 < length) {
            code = static_cast<uint32_t>(text[i]) << 8 | text[i + 1];
            i += 2;
        } else {
            ++i;
        }
        speakCharacter(p->cls, code);
    }
    return SY_FEED_TAKEN;
}

void procEnd(syProc *proc)
{
    auto *p = reinterpret_cast<LangProc *>(proc);
    record(logName(p->cls, "end").c_str(),
           {arg(static_cast<int64_t>(proc->textStart)), arg(static_cast<int64_t>(proc->textEnd))});
}

const syProcOps kProcOps = {procRelease, procBegin, procFeed, procEnd};

void classRelease(syProcClass *cls)
{
    auto *c = reinterpret_cast<LangClass *>(cls);
    record(logName(c, "releaseClass").c_str());
    // Takes the front listener off the list, so the reverse order of release applies here as in
    // prepDestroy, and it must come before the record is freed.
    syParam_RemoveListener(c->env, c->params);
    if (c->extra != nullptr)
        syHeap_Free(c->env->arena, c->extra, c->extraBytes);
    freeRecord(c->env, c);
}

// For English text the Chinese class bids 1 and the English class 2, so the two never tie there.
uint32_t defaultBid(sf::Language language, uint32_t category, uint32_t argument)
{
    if (language == sf::Language::Chinese) {
        if (category == SY_CAT_CHINESE)
            return 3;
        if (category == SY_CAT_ENGLISH)
            return 1;
        // The upper half of the argument decides: 0x00010005 has 1 there and gets 3, while
        // 0x00020005 gets 0.
        if (category == SY_CAT_RANGE && (argument >> 16) == 1)
            return 3;
        return 0;
    }
    return category == SY_CAT_ENGLISH ? 2 : 0;
}

uint32_t classBid(syProcClass *cls, uint32_t category, uint32_t argument)
{
    auto *c = reinterpret_cast<LangClass *>(cls);
    uint32_t answer = defaultBid(c->language, category, argument);
    {
        std::lock_guard<std::mutex> lock(s_mutex);
        const auto it = s_bids.find({static_cast<int>(c->language), category});
        // A value set with setBid replaces the default outright, even when it is 0.
        if (it != s_bids.end())
            answer = it->second;
    }
    record(logName(c, "bid").c_str(), {arg(static_cast<int64_t>(category)), arg(static_cast<int64_t>(argument)),
                                       arg(static_cast<int64_t>(answer))});
    return answer;
}

// On a full arena the result is null and allocRecord has marked the environment as failed.
syProc *classCreate(syProcClass *cls)
{
    auto *c = reinterpret_cast<LangClass *>(cls);
    record(logName(c, "create").c_str());
    auto *p = allocRecord<LangProc>(c->env);
    if (p == nullptr)
        return nullptr;
    p->base.ops = &kProcOps;
    p->cls = c;
    return &p->base;
}

const syProcClassOps kClassOps = {classRelease, classBid, classCreate};

// Builds either class. Every failure gives back what was taken so far and returns null with the
// environment marked as failed.
syProcClass *makeLangClass(syEnv *env, sf::Language language, syResPackList *packs, syChooser *chooser,
                           syOutChannel *channel, syParamListener **params, uint32_t extraBytes)
{
    auto *c = allocRecord<LangClass>(env);
    if (c == nullptr)
        return nullptr;
    c->base.ops = &kClassOps;
    c->env = env;
    c->packs = packs;
    c->chooser = chooser;
    c->channel = channel;
    c->params = params;
    c->language = language;
    c->name = language == sf::Language::Chinese ? "chinese" : "english";
    if (extraBytes > 0) {
        // A second block beside the record, held for the life of the class; it changes how much
        // arena the class uses.
        c->extra = syHeap_Alloc(env->arena, extraBytes);
        if (c->extra == nullptr) {
            syEnv_Fail(env);
            freeRecord(env, c);
            return nullptr;
        }
        c->extraBytes = extraBytes;
    }
    // Comes after the allocations, so the earlier error path has no listener to take back. A
    // failure to add it shows only in the environment.
    syParam_AddListener(env, params, classOnParam, c);
    if (!syEnv_Ok(env)) {
        if (c->extra != nullptr)
            syHeap_Free(env->arena, c->extra, c->extraBytes);
        freeRecord(env, c);
        return nullptr;
    }
    return &c->base;
}

}  // namespace

namespace navi::fake::speechfront {

// Finds the readable name by comparing addresses. Unknown properties give "?", and the returned
// strings are static, so nobody has to free them.
const char *propName(const char *name)
{
    static const struct {
        const char *object;
        const char *text;
    } kNames[] = {
        {syProp_Language, "Language"},
        {syProp_InternalLanguage, "InternalLanguage"},
        {syProp_TextMarkup, "TextMarkup"},
        {syProp_TextRange, "TextRange"},
        {syProp_PromptTones, "PromptTones"},
        {syProp_Pinyin, "Pinyin"},
        {syProp_NameReading, "NameReading"},
        {syProp_NumberStrategy, "NumberStrategy"},
        {syProp_ChineseOne, "ChineseOne"},
        {syProp_GivenProsody, "GivenProsody"},
        {syProp_EnglishZero, "EnglishZero"},
        {syProp_EnglishWords, "EnglishWords"},
        {syProp_OutputVoice, "OutputVoice"},
        {syProp_Speaker, "Speaker"},
        {syProp_ChineseSpeaker, "ChineseSpeaker"},
        {syProp_EnglishSpeaker, "EnglishSpeaker"},
        {syProp_Style, "Style"},
        {syProp_Speed, "Speed"},
        {syProp_SpeedCE, "SpeedCE"},
        {syProp_SpeedPE, "SpeedPE"},
        {syProp_Pitch, "Pitch"},
        {syProp_PitchCE, "PitchCE"},
        {syProp_PitchPE, "PitchPE"},
        {syProp_Volume, "Volume"},
        {syProp_Timbre, "Timbre"},
        {syProp_TimbreCE, "TimbreCE"},
        {syProp_TimbrePE, "TimbrePE"},
        {syProp_UserMode, "UserMode"},
        {syProp_State, "State"},
        {syProp_TaiwanRules, "TaiwanRules"},
        {syProp_TaiwanTextRules, "TaiwanTextRules"},
        {syProp_HongKongRules, "HongKongRules"},
        {syProp_SoundEffect, "SoundEffect"},
        {syProp_VoiceChange, "VoiceChange"},
        {syProp_VoiceChangeSpeaker, "VoiceChangeSpeaker"},
        {syProp_VoiceChangeChineseSpeaker, "VoiceChangeChineseSpeaker"},
        {syProp_VoiceChangeEnglishSpeaker, "VoiceChangeEnglishSpeaker"},
        {syProp_DisableL3, "DisableL3"},
        {syProp_ReadPunctuation, "ReadPunctuation"},
        {syProp_ReadingView, "ReadingView"},
    };
    for (const auto &entry : kNames) {
        if (entry.object == name)
            return entry.text;
    }
    return "?";
}

std::vector<uint8_t> toGbk(const std::string &utf8)
{
    std::vector<uint8_t> out;
    UErrorCode status = U_ZERO_ERROR;
    // Opened without the STOP callbacks: malformed bytes become U+FFFD and the rest of the text is
    // still converted.
    UConverter *u8 = ucnv_open("UTF-8", &status);
    if (U_FAILURE(status))
        return out;
    const std::u16string units = toUnicode(u8, reinterpret_cast<const uint8_t *>(utf8.data()), utf8.size());
    ucnv_close(u8);
    for (int32_t i = 0; i < static_cast<int32_t>(units.size());) {
        UChar32 cp;
        U16_NEXT(units.data(), i, static_cast<int32_t>(units.size()), cp);
        uint8_t bytes[2];
        // ASCII stays one byte here, while the decoders widen punctuation. A '[' in a scripted
        // chunk is therefore 5B, not A3 DB.
        if (cp < 0x80) {
            out.push_back(static_cast<uint8_t>(cp));
            continue;
        }
        // The length is 0 for a character without a GBK form, which then drops out of the result
        // without notice.
        const uint32_t n = gbkOf(static_cast<uint32_t>(cp), bytes);
        out.insert(out.end(), bytes, bytes + n);
    }
    return out;
}

// Makes UTF-8 for the log and works pair by pair, so one bad byte does not spoil the rest of the
// text.
std::string fromGbk(const uint8_t *bytes, size_t n)
{
    std::string out;
    for (size_t i = 0; i < n;) {
        if (bytes[i] < 0x80) {
            out += static_cast<char>(bytes[i]);
            ++i;
            continue;
        }
        std::u16string units;
        if (i + 1 < n)
            units = toUnicode(converters().gbk, bytes + i, 2);
        // A byte that starts no readable pair is written as its hex value, and only that byte is
        // skipped, so the next one gets its chance as a lead.
        if (units.empty()) {
            char hex[8];
            std::snprintf(hex, sizeof(hex), "\\x%02X", bytes[i]);
            out += hex;
            ++i;
            continue;
        }
        for (int32_t k = 0; k < static_cast<int32_t>(units.size());) {
            UChar32 cp;
            U16_NEXT(units.data(), k, static_cast<int32_t>(units.size()), cp);
            char buf[5] = {};
            int32_t len = 0;
            UBool error = false;
            U8_APPEND(reinterpret_cast<uint8_t *>(buf), len, 4, cp, error);
            if (!error)
                out.append(buf, static_cast<size_t>(len));
        }
        i += 2;
    }
    return out;
}

Chunk gbkChunk(uint32_t type, const std::string &utf8) { return Chunk{type, toGbk(utf8)}; }

// Writes one character's tone and gap to the channel. It is a no-op on a null channel, a cleared
// run flag or a failed environment.
void speakTone(syEnv *env, syOutChannel *channel, uint32_t code)
{
    auto halted = [](syEnv *e, syOutChannel *ch) {
        return !syEnv_Ok(e) || ch == nullptr || (ch->runState != nullptr && *ch->runState == 0);
    };

    constexpr double kPi = 3.14159265358979323846;
    // 16 samples per millisecond: 960 for the tone and 640 for the gap make 1600, written as two
    // blocks of 800. The second block starts with the last 160 samples of the tone.
    constexpr uint32_t kToneSamples = se::kSampleRate / 1000 * se::kToneMs;
    constexpr uint32_t kAllSamples = kToneSamples + se::kSampleRate / 1000 * se::kGapMs;
    constexpr uint32_t kBlockSamples = se::kMaxBlockBytes / 2;
    // Gives 300 to 930 Hz in steps of 10. Code 0xD6D0 leaves 16 modulo 64 and sounds at 460 Hz;
    // codes 64 apart sound alike.
    const double hz = 300.0 + (code % 64) * 10.0;
    uint8_t block[se::kMaxBlockBytes];
    for (uint32_t at = 0; at < kAllSamples; at += kBlockSamples) {
        // Tested before each block, so a stop takes effect after at most the 50 ms block being
        // written.
        if (halted(env, channel))
            return;
        const uint32_t n = kAllSamples - at < kBlockSamples ? kAllSamples - at : kBlockSamples;
        for (uint32_t i = 0; i < n; ++i) {
            // Counts from the start of the character, not of the block, so the sine runs on
            // unbroken across the block border.
            const uint32_t k = at + i;
            const auto s = k < kToneSamples
                               ? static_cast<int16_t>(std::lround(se::kAmplitude * std::sin(2 * kPi * hz * k / se::kSampleRate)))
                               : int16_t{0};
            // Low byte first, whatever the byte order of the machine running the tests.
            block[2 * i] = static_cast<uint8_t>(s & 0xFF);
            block[2 * i + 1] = static_cast<uint8_t>((s >> 8) & 0xFF);
        }
        syOut_Write(channel, block, 2 * n);
    }
}


// Replaces the earlier script and stays in force for later runs until replaced or reset. An empty
// list brings back the cutting of the real text.
void scriptChunks(std::vector<Chunk> chunks)
{
    std::lock_guard<std::mutex> lock(s_mutex);
    s_script = std::move(chunks);
}

void setBid(Language language, uint32_t category, uint32_t value)
{
    std::lock_guard<std::mutex> lock(s_mutex);
    s_bids[{static_cast<int>(language), category}] = value;
}

// Affects Chinese classes created from now on; those already there keep their block and its size.
void setCreateExtraBytes(uint32_t bytes)
{
    std::lock_guard<std::mutex> lock(s_mutex);
    s_extraBytes = bytes;
}

}  // namespace navi::fake::speechfront

namespace {
// Does nothing on purpose: the mapper only has to occupy its place in the listener list.
void charMapOnParam(syEnv *, void *, const char *, intptr_t) {}
}  // namespace

extern "C" {

// The mapper's record layout is its module's: a one-granule block here
// holding the listener list, with a listener of its own so that releases
// keep the real order (the mapper's listener is the front one when modules
// are released in reverse).

syCharMap *syCharMap_Init(syEnv *env, syResPackList *packs, syParamListener **params)
{
    // Logged before the environment is tested, so calls that then fail show up as well.
    record(__func__, {argPtr(packs), argPtr(params)});
    if (!syEnv_Ok(env))
        return nullptr;
    void *block = syHeap_Alloc(env->arena, SY_GRANULE);
    if (block == nullptr) {
        syEnv_Fail(env);
        return nullptr;
    }
    syParam_AddListener(env, params, charMapOnParam, block);
    if (!syEnv_Ok(env)) {
        // The listener could not be added, so only the block has to be given back.
        syHeap_Free(env->arena, block, SY_GRANULE);
        return nullptr;
    }
    *static_cast<syParamListener ***>(block) = params;
    return static_cast<syCharMap *>(block);
}

// Knows no character: it reports class 0 and leaves out untouched. The decoders here convert
// through ICU and do not call it.
uint32_t syCharMap_Map(syCharMap *map, uint32_t cp, uint8_t out[2], uint8_t *cls)
{
    (void)map;
    (void)out;
    record(__func__, {arg(static_cast<int64_t>(cp))});
    if (cls != nullptr)
        *cls = 0;
    return 0;
}

void syCharMap_Release(syEnv *env, syCharMap *map)
{
    record(__func__);
    if (map == nullptr)
        return;
    // The list is read from the block itself, so this has to come before the block is freed.
    syParam_RemoveListener(env, *reinterpret_cast<syParamListener ***>(map));
    syHeap_Free(env->arena, map, SY_GRANULE);
}

// The map and the packs are only logged. The code page is not checked here; an unknown one gives a
// decoder that reads as empty.
syCpDecoder *syCp_CreateDecoder(syEnv *env, uint32_t codePage, syByteSource *src, syCharMap *map,
                                syResPackList *packs)
{
    record(__func__, {arg(static_cast<int64_t>(codePage)), argPtr(src), argPtr(map), argPtr(packs)});
    auto *d = allocRecord<Decoder>(env);
    if (d == nullptr)
        return nullptr;
    d->base.ops = &kDecoderOps;
    d->env = env;
    d->src = src;
    d->codePage = codePage;
    return &d->base;
}

syCpSelector *syCp_CreateSelector(syEnv *env, syCpDecoder *const *decoders, const uint32_t *codePages,
                                  uint32_t count)
{
    std::string pages;
    // Runs before the arguments are checked, so it guards against a null array and an oversized
    // count itself.
    for (uint32_t i = 0; codePages != nullptr && i < count && i < SY_CP_COUNT; ++i) {
        if (i > 0)
            pages += ' ';
        pages += std::to_string(codePages[i]);
    }
    record(__func__, {argPtr(decoders), pages, arg(static_cast<int64_t>(count))});
    // The record has SY_CP_COUNT places, so a larger count would write past them. A count of 0 is
    // allowed and needs no arrays.
    if (count > SY_CP_COUNT || (count != 0 && (decoders == nullptr || codePages == nullptr))) {
        syEnv_Fail(env);
        return nullptr;
    }
    auto *s = allocRecord<Selector>(env);
    if (s == nullptr)
        return nullptr;
    s->base.ops = &kSelectorOps;
    s->env = env;
    s->count = count;
    for (uint32_t i = 0; i < count; ++i) {
        s->decoders[i] = decoders[i];
        s->codePages[i] = codePages[i];
        // GBK is current at the start wherever it stands in the list. Without it current keeps its
        // zero, the first pair.
        if (codePages[i] == SYTTS_CP_GBK)
            s->current = i;
    }
    return &s->base;
}

syPrep *createTextPreprocessor(syEnv *env, syResPackList *packs, syCpSelector *source, syRouter *sink,
                               syFilter *filter, syOutChannel *progress, syParamListener **params,
                               syPromptSounds *soundLexicon, uint8_t userMode)
{
    record(__func__, {argPtr(packs), argPtr(source), argPtr(sink), argPtr(filter), argPtr(progress), argPtr(params),
                      argPtr(soundLexicon), arg(static_cast<int64_t>(userMode))});
    auto *p = allocRecord<Prep>(env);
    if (p == nullptr)
        return nullptr;
    p->base.ops = &kPrepOps;
    p->env = env;
    p->packs = packs;
    p->source = source;
    p->sink = sink;
    p->filter = filter;
    p->progress = progress;
    p->params = params;
    p->soundLexicon = soundLexicon;
    p->userMode = userMode;
    // Tags are recognised and the state is running until a broadcast says otherwise, so a run
    // works without any parameter set first.
    p->markup = 1;
    p->state = 1;
    // Added last, once the fields the listener writes have their starting values.
    syParam_AddListener(env, params, prepOnParam, p);
    if (!syEnv_Ok(env)) {
        freeRecord(env, p);
        return nullptr;
    }
    return &p->base;
}

void syPrep_SetSectionMask(syPrep *prep, uint32_t mask)
{
    record(__func__, {arg(static_cast<int64_t>(mask))});
    if (prep != nullptr)
        reinterpret_cast<Prep *>(prep)->sectionMask = mask;
}

// Takes the extra size under the lock but creates the class after letting it go.
syProcClass *syCnClass_Create(syEnv *env, syResPackList *packs, syOutChannel *channel, syParamListener **params)
{
    uint32_t extra = 0;
    {
        std::lock_guard<std::mutex> lock(s_mutex);
        extra = s_extraBytes;
    }
    record(__func__, {argPtr(packs), argPtr(channel), argPtr(params)});
    return makeLangClass(env, sf::Language::Chinese, packs, nullptr, channel, params, extra);
}

syProcClass *createEnglishClass(syEnv *env, syResPackList *packs, syChooser *chooser, syOutChannel *channel,
                                syParamListener **params)
{
    record(__func__, {argPtr(packs), argPtr(chooser), argPtr(channel), argPtr(params)});
    return makeLangClass(env, sf::Language::English, packs, chooser, channel, params, 0);
}

uint32_t probeVoice(syEnv *env, syResPackList *packs, uint32_t speakerId)
{
    // An id without an entry gives null, and the answer stays 0.
    const syResId *id = syData_SpeakerId(static_cast<int32_t>(speakerId));
    uint32_t code = 0;
    if (id != nullptr && syEnv_Ok(env) && packs != nullptr) {
        // Opening the speaker's pack is the whole test: it is closed again at once and nothing is
        // spoken.
        syResPackList *voice = syRes_OpenSubPack(env, packs, id);
        if (voice != nullptr) {
            syRes_ClosePackList(env, voice);
            // The environment is asked after the closing, so a failure in either step turns the
            // answer into 0.
            code = syEnv_Ok(env) ? SYTTS_FORMAT_16K_S16 : 0;
        }
    }
    // Recorded last because the entry includes the answer.
    record(__func__, {argPtr(packs), arg(static_cast<int64_t>(speakerId)), arg(static_cast<int64_t>(code))});
    return code;
}

}  // extern "C"
