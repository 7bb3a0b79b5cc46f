/*
 * GIF decoder. The stream is copied once at open; each image's data
 * sub-blocks are gathered into one run before the LZW decompressor reads its
 * codes (least significant bit first), so that the inner loop needs no
 * sub-block bookkeeping. Strings of the LZW table are written straight into
 * the frame's index rows.
 */
#include "Engine/graphics/picture/ggif.h"

#include <algorithm>

#include "Engine/graphics/picture/gpic_util.h"

namespace {

// Opening copies the global colour table and the blocks after it into a decoder state,
// GGIF_GetNextImage walks those blocks from nPosition, and GGIF_TakeIt turns an image descriptor
// into a frame block. LoadBitmap then maps the frame's indices through its colour table onto a
// picture of the logical screen's size. The position, the graphic-control values and the frame
// block are shared by these steps, so one state cannot serve two decodes at once, and a new frame
// replaces the one before it.
constexpr int32_t kHeaderBytes = 13;       /* signature and screen descriptor */
constexpr int32_t kImageHeaderBytes = 40;  /* image header at the start of a frame block */
constexpr int32_t kTableBytes = 1024;      /* 256 colour entries of 4 bytes */
constexpr int32_t kMaxCodes = 4096;        /* LZW table size (12-bit codes) */
// A frame block is one allocation: 40 bytes of image header, 1024 bytes of colour table, the index
// rows rounded up to 4 bytes, then 4096 x 6 bytes of LZW table.
constexpr int32_t kEntryBytes = 6;

/* LZW table inside the frame block: per code its prefix, length, suffix and
 * first byte (6 bytes an entry). */
struct LzwTable {
    uint16_t *prefix;
    uint16_t *length;
    uint8_t *suffix;
    uint8_t *first;
};

// Splits the last 24576 bytes of the block into four arrays, starting at 0, 8192, 16384 and 20480.
// The sizes in front of them are multiples of 4, which keeps the two uint16_t arrays aligned.
// indexBytes must be the value the block was allocated with.
LzwTable TableOf(uint8_t *frame, int32_t indexBytes)
{
    uint8_t *t = frame + kImageHeaderBytes + kTableBytes + gpic::AlignUp4(static_cast<size_t>(indexBytes));
    LzwTable tab;
    tab.prefix = reinterpret_cast<uint16_t *>(t);
    tab.length = reinterpret_cast<uint16_t *>(t + 2 * kMaxCodes);
    tab.suffix = t + 4 * kMaxCodes;
    tab.first = t + 5 * kMaxCodes;
    return tab;
}

// Low byte first whatever the machine's byte order. A negative value passes as its two's
// complement: -2 becomes FE FF FF FF.
void PutLe32(uint8_t *p, int32_t v)
{
    const auto u = static_cast<uint32_t>(v);
    p[0] = static_cast<uint8_t>(u);
    p[1] = static_cast<uint8_t>(u >> 8);
    p[2] = static_cast<uint8_t>(u >> 16);
    p[3] = static_cast<uint8_t>(u >> 24);
}

/* Skips data sub-blocks up to and including the zero length; false when the
 * chain runs past the data. */
bool SkipSubBlocks(tagGGIFDECODER *s)
{
    for (;;) {
        if (s->nPosition >= s->nDataLength) {
            return false;
        }
        const int32_t n = s->pData[s->nPosition++];
        if (n == 0) {
            return true;
        }
        // A sub-block longer than the rest is refused before it is skipped, so nPosition never
        // passes nDataLength.
        if (n > s->nDataLength - s->nPosition) {
            return false;
        }
        s->nPosition += n;
    }
}

// The position stays put when n does not fit. Used for the fixed part of an extension, its length
// byte included.
bool Skip(tagGGIFDECODER *s, int32_t n)
{
    if (n > s->nDataLength - s->nPosition) {
        return false;
    }
    s->nPosition += n;
    return true;
}

/* Index writer: places decoded indices row by row (interlaced rows in the
 * four-pass order); indices outside the frame are dropped. */
class IndexWriter {
public:
    // Flag 0x40 marks an interlaced image. Column and pass live in the decoder state, so nX must
    // be 0 and nPass 1 before a writer is made. A frame without area starts invalid and drops
    // whatever it is given.
    explicit IndexWriter(tagGGIFDECODER *s) : m_s(s), m_interlaced((s->ucImageFlags & 0x40) != 0)
    {
        m_row = 0;
        m_valid = s->nFrameWidth > 0 && s->nFrameHeight > 0;
    }

    void put(const uint8_t *str, int32_t len)
    {
        // A string may cross the end of a row and is cut there: with width 10, nX 8 and 5 indices,
        // two end this row and three begin the next.
        while (len > 0 && m_valid) {
            const int32_t n = std::min(len, m_s->nFrameWidth - m_s->nX);
            // Rows lie nFrameStride bytes apart, not nFrameWidth, so up to three padding bytes per
            // row stay zero.
            std::memcpy(m_s->pIndices + static_cast<size_t>(m_row) * m_s->nFrameStride + m_s->nX, str, n);
            str += n;
            len -= n;
            m_s->nX += n;
            if (m_s->nX == m_s->nFrameWidth) {
                m_s->nX = 0;
                advance();
            }
        }
    }

private:
    // Past the last row the writer turns invalid; the decompressor still reads on to the end code,
    // but its output is dropped.
    void advance()
    {
        if (!m_interlaced) {
            ++m_row;
            m_valid = m_row < m_s->nFrameHeight;
            m_s->nRow = m_row;
            return;
        }
        // Passes count from 1, so entry 0 is filler. Pass 1 takes rows 0, 8, 16, pass 2 rows 4,
        // 12, 20, pass 3 rows 2, 6, 10 and pass 4 rows 1, 3, 5.
        static const int32_t kStep[5] = {0, 8, 8, 4, 2};
        m_row += kStep[m_s->nPass];
        // A loop, because a low frame has passes without any row: with height 3, row 8 is outside,
        // pass 2 would start at row 4, also outside, and pass 3 starts at row 2.
        while (m_row >= m_s->nFrameHeight) {
            if (++m_s->nPass > 4) {
                m_valid = false;
                break;
            }
            m_row = 16 >> m_s->nPass;
        }
        m_s->nPassRow = m_row;
    }

    tagGGIFDECODER *m_s;
    bool m_interlaced;
    int32_t m_row;
    bool m_valid;
};

/* Code reader over the gathered image data. */
class CodeReader {
public:
    // The bytes are borrowed and must outlive the reader. Bits not yet used wait at the low end of
    // m_buf, m_bits of them.
    CodeReader(const uint8_t *d, size_t n) : m_d(d), m_n(n) {}
    /* False when the data is used up before the code is complete. */
    bool get(int32_t width, int32_t &code)
    {
        if (m_bits < width) {
            // Refills in bulk while eight bytes can be loaded. Fewer than width (at most 12) bits
            // are held here, so take is 6 or 7 and the buffer stays within 63 bits: 7 held bits
            // plus 56 new ones. The load relies on a little-endian machine to put the first byte
            // lowest.
            if (m_pos + 8 <= m_n) {
                uint64_t w;
                std::memcpy(&w, m_d + m_pos, 8);
                const int32_t take = (63 - m_bits) >> 3;
                m_buf |= (take == 8 ? w : (w & ((uint64_t{1} << (8 * take)) - 1))) << m_bits;
                m_pos += static_cast<size_t>(take);
                m_bits += 8 * take;
            } else {
                // Within the last seven bytes they are taken singly, so that nothing beyond m_n is
                // read.
                while (m_bits < width) {
                    if (m_pos >= m_n) {
                        return false;
                    }
                    m_buf |= uint64_t{m_d[m_pos++]} << m_bits;
                    m_bits += 8;
                }
            }
        }
        // Codes come off the low end: with width 3, the byte 0x44 gives 4, then 0, and leaves two
        // bits for the next code.
        code = static_cast<int32_t>(m_buf & ((1u << width) - 1));
        m_buf >>= width;
        m_bits -= width;
        return true;
    }

private:
    const uint8_t *m_d;
    size_t m_n;
    size_t m_pos = 0;
    uint64_t m_buf = 0;
    int32_t m_bits = 0;
};

/* Decompresses the gathered data into the frame's index rows. */
bool Lzw(tagGGIFDECODER *s, const uint8_t *data, size_t n)
{
    // With a code size of 2 the roots are 0 to 3, clear is 4, end is 5, and new entries start at 6
    // with codes 3 bits wide. The codes 4, 0, 6, 5 then give three zeros: 0 is a root, 6 equals
    // next and stands for 0 0, and 5 ends the image.
    const int32_t m = s->nInitialCodeSize;
    const int32_t clear = 1 << m;
    const int32_t end = clear + 1;
    LzwTable t = TableOf(s->pFrame, s->nIndexBytes);
    // Each root stands for its own value with length 1. The clear and end codes get no entry, as
    // they are handled before any table lookup.
    for (int32_t i = 0; i < clear; ++i) {
        t.prefix[i] = 0;
        t.length[i] = 1;
        t.suffix[i] = static_cast<uint8_t>(i);
        t.first[i] = static_cast<uint8_t>(i);
    }
    IndexWriter out(s);
    CodeReader in(data, n);
    // Long enough for the longest string: a root has length 1, and each of the fewer than 4096
    // added codes is at most one longer than an older one.
    uint8_t str[kMaxCodes];
    int32_t next = clear + 2;
    int32_t width = m + 1;
    int32_t prev = -1;
    for (;;) {
        int32_t code;
        // Data that stops before the end code is a failure, even when all rows have been filled.
        if (!in.get(width, code)) {
            return false;
        }
        // Old entries are not erased; with next back at clear + 2 they are no longer accepted as
        // codes, and the roots are still in place.
        if (code == clear) {
            width = m + 1;
            next = clear + 2;
            prev = -1;
            continue;
        }
        if (code == end) {
            return true;
        }
        if (prev < 0) {
            /* First code after a clear (or of the stream): a root. */
            if (code > clear) {
                return false;
            }
            const auto c = static_cast<uint8_t>(code);
            out.put(&c, 1);
            prev = code;
            continue;
        }
        uint8_t firstByte;
        if (code < next) {
            const int32_t len = t.length[code];
            // The prefix chain gives the last byte first, so the string is built backwards from
            // str + len and its stored length makes it start at str[0]. A prefix is an older code
            // than its entry, so the walk reaches a root.
            uint8_t *p = str + len;
            int32_t k = code;
            while (k >= clear) {
                *--p = t.suffix[k];
                k = t.prefix[k];
            }
            *--p = static_cast<uint8_t>(k);
            firstByte = str[0];
            out.put(str, len);
        } else if (code == next && next < kMaxCodes) {
            /* The string of the previous code followed by its own first byte. */
            const int32_t len = t.length[prev];
            uint8_t *p = str + len;
            int32_t k = prev;
            while (k >= clear) {
                *--p = t.suffix[k];
                k = t.prefix[k];
            }
            *--p = static_cast<uint8_t>(k);
            firstByte = str[0];
            str[len] = firstByte;
            out.put(str, len + 1);
        } else {
            return false;  /* a code beyond the table: corrupt data */
        }
        // Each code after the first adds the previous string plus the first byte of the current
        // one. A full table stays as it is, and codes keep 12 bits until a clear.
        if (next < kMaxCodes) {
            t.prefix[next] = static_cast<uint16_t>(prev);
            t.suffix[next] = firstByte;
            t.first[next] = t.first[prev];
            t.length[next] = static_cast<uint16_t>(t.length[prev] + 1);
            ++next;
            // Codes widen as soon as next no longer fits: with code size 2, entries 6 and 7 bring
            // next to 8 and the width from 3 to 4.
            if (next == (1 << width) && width < 12) {
                ++width;
            }
        }
        prev = code;
    }
}

/* Gathers the image's data sub-blocks into one Gmalloc run (null when there
 * is none); the position ends after the chain's zero length, or at the end of
 * the data for a chain cut short. */
uint8_t *GatherData(tagGGIFDECODER *s, size_t &n)
{
    // The chain is walked twice, first with a local position to measure it, then to copy it and
    // move nPosition. For 02 AA BB 01 CC 00 the run is AA BB CC, n is 3 and the position moves by
    // 6. The caller frees the run.
    n = 0;
    int32_t p = s->nPosition;
    size_t total = 0;
    while (p < s->nDataLength) {
        const int32_t len = s->pData[p++];
        if (len == 0) {
            break;
        }
        // A sub-block cut short still gives the bytes there are; Lzw decides by the end code
        // whether they suffice.
        const int32_t take = std::min(len, s->nDataLength - p);
        total += static_cast<size_t>(take);
        p += take;
    }
    // The extra byte keeps the request above zero for an empty chain.
    auto *run = static_cast<uint8_t *>(Gmalloc(total + 1));
    if (run == nullptr) {
        return nullptr;
    }
    while (s->nPosition < s->nDataLength) {
        const int32_t len = s->pData[s->nPosition++];
        if (len == 0) {
            break;
        }
        const int32_t take = std::min(len, s->nDataLength - s->nPosition);
        std::memcpy(run + n, s->pData + s->nPosition, static_cast<size_t>(take));
        n += static_cast<size_t>(take);
        s->nPosition += take;
    }
    return run;
}

// pIndices points into the block, so it has to be cleared together with pFrame.
void FreeFrame(tagGGIFDECODER *s)
{
    Gfree(s->pFrame);
    s->pFrame = nullptr;
    s->pIndices = nullptr;
}

enum class Form { W565, Bgr888 };

// Each call decodes the next image, so two calls on one state give successive images. Rows are bpp
// x w bytes without padding, and pixels of earlier images are not carried over.
tagGBITMAP *LoadBitmap(tagGGIFDECODER *s, tagGBITMAPMEMORY *mem, Form form)
{
    if (s == nullptr || !gpic::SizeOk(s->nScreenWidth, s->nScreenHeight)) {
        return nullptr;
    }
    const int32_t bpp = form == Form::W565 ? 2 : 3;
    const int32_t w = s->nScreenWidth;
    const int32_t h = s->nScreenHeight;
    tagGBITMAP *bmp = gpic::AllocOutput(mem, int64_t{bpp} * w * h, 0);
    if (bmp == nullptr) {
        return nullptr;
    }
    bmp->nWidth = w;
    bmp->nHeight = h;
    bmp->nBytesPerPixel = bpp;
    bmp->nBitsPerPixel = 8 * bpp;
    bmp->nPitch = bpp * w;
    // The output is claimed before decoding, so it must go back with the same mem when no image
    // comes.
    if (GGIF_GetNextImage(s) == 0) {
        gpic::FreeOutput(mem, bmp);
        return nullptr;
    }
    /* Pixels the frame leaves alone are defined: black, or the transparent
     * colour under disposal method 2. */
    if (s->nDisposal == 2) {
        const uint16_t v = s->usTransparentColour;
        if (form == Form::W565) {
            for (int32_t i = 0; i < w * h; ++i) {
                // Low byte first, as a little-endian machine reads the uint16_t pixels written
                // further down.
                bmp->pPixels[2 * i] = static_cast<uint8_t>(v);
                bmp->pPixels[2 * i + 1] = static_cast<uint8_t>(v >> 8);
            }
        } else {
            std::memset(bmp->pPixels, v & 0xFF, static_cast<size_t>(bmp->nPixelBytes));
        }
    } else {
        std::memset(bmp->pPixels, 0, static_cast<size_t>(bmp->nPixelBytes));
    }
    const uint8_t *table = s->pFrame + kImageHeaderBytes;
    uint16_t lut565[256];
    for (int32_t i = 0; i < 256; ++i) {
        // The frame's table is stored blue, green, red, hence red at offset 2. Converting the 256
        // entries once spares a conversion per pixel.
        lut565[i] = gpic::Rgb565(table[4 * i + 2], table[4 * i + 1], table[4 * i]);
    }
    /* Transparent pixels are those of the transparent index. */
    const int32_t skip = s->bTransparent ? s->nTransparentIndex : -1;
    // The frame is clipped to the screen: with screen width 100, left 90 and frame width 20,
    // columns 90 to 99 are drawn from frame columns 0 to 9. A frame wholly outside leaves the
    // loops empty.
    const int32_t x0 = std::max(0, s->nLeft);
    const int32_t x1 = std::min(w, s->nLeft + s->nFrameWidth);
    const int32_t y1 = std::min(h, s->nTop + s->nFrameHeight);
    for (int32_t y = std::max(0, s->nTop); y < y1; ++y) {
        const uint8_t *row = s->pIndices + static_cast<size_t>(y - s->nTop) * s->nFrameStride;
        uint8_t *dst = bmp->pPixels + static_cast<size_t>(y) * bmp->nPitch;
        if (form == Form::W565) {
            auto *d16 = reinterpret_cast<uint16_t *>(dst);
            if (skip < 0) {
                for (int32_t x = x0; x < x1; ++x) {
                    d16[x] = lut565[row[x - s->nLeft]];
                }
            } else {
                for (int32_t x = x0; x < x1; ++x) {
                    const uint8_t i = row[x - s->nLeft];
                    if (i != skip) {
                        d16[x] = lut565[i];
                    }
                }
            }
        } else {
            for (int32_t x = x0; x < x1; ++x) {
                const uint8_t i = row[x - s->nLeft];
                // skip may be -1 here, which no uint8_t index equals, so an image without
                // transparency is drawn whole.
                if (i != skip) {
                    const uint8_t *e = table + 4 * i;
                    dst[3 * x] = e[0];
                    dst[3 * x + 1] = e[1];
                    dst[3 * x + 2] = e[2];
                }
            }
        }
    }
    return bmp;
}

}  // namespace

int32_t GGIF_CheckFomatName(const GCHAR *name) { return gpic::NameEndsWith(name, "gif") ? 0 : 1; }

int32_t GGIF_CheckFormatBuffer(const uint8_t *buffer, int32_t length)
{
    if (buffer == nullptr || length < 6) {
        return 1;
    }
    return (buffer[0] == 'G' && buffer[1] == 'I' && buffer[2] == 'F' && buffer[3] == '8' &&
            (buffer[4] == '7' || buffer[4] == '9') && buffer[5] == 'a')
               ? 0
               : 1;
}

// Palette and stream are copied, so the caller may free its buffer afterwards. A GIF signature
// with fewer than 13 bytes, or a colour table cut short, gives null.
tagGGIFDECODER *GGIF_LoadInternalBuffer(const uint8_t *buffer, int32_t length)
{
    if (buffer == nullptr || length <= 0) {
        return nullptr;
    }
    auto *s = static_cast<tagGGIFDECODER *>(Gmalloc(sizeof(tagGGIFDECODER)));
    if (s == nullptr) {
        return nullptr;
    }
    std::memset(s, 0, sizeof(*s));
    if (GGIF_CheckFormatBuffer(buffer, length) != 0) {
        return s;  /* an empty state: it gives no image */
    }
    if (length < kHeaderBytes) {
        Gfree(s);
        return nullptr;
    }
    s->nScreenWidth = static_cast<int32_t>(gpic::Le16(buffer + 6));
    s->nScreenHeight = static_cast<int32_t>(gpic::Le16(buffer + 8));
    const uint8_t flags = buffer[10];
    s->nBackground = buffer[11];
    int32_t at = kHeaderBytes;
    if (flags & 0x80) {
        // The low three flag bits give the table size: 0 means 2 entries in 6 bytes, 7 means 256
        // entries in 768 bytes.
        const int32_t entries = 1 << ((flags & 7) + 1);
        if (3 * entries > length - at) {
            Gfree(s);
            return nullptr;
        }
        s->pGlobalPalette = static_cast<uint8_t *>(Gmalloc(static_cast<size_t>(3 * entries)));
        if (s->pGlobalPalette == nullptr) {
            Gfree(s);
            return nullptr;
        }
        std::memcpy(s->pGlobalPalette, buffer + at, static_cast<size_t>(3 * entries));
        s->nGlobalColours = entries;
        at += 3 * entries;
    }
    s->nDataLength = length - at;
    // pData starts after the global table, so position 0 is the first block and a rewind needs no
    // second look at the header. The extra byte covers a file that ends right after the table.
    s->pData = static_cast<uint8_t *>(Gmalloc(static_cast<size_t>(s->nDataLength) + 1));
    if (s->pData == nullptr) {
        Gfree(s->pGlobalPalette);
        Gfree(s);
        return nullptr;
    }
    std::memcpy(s->pData, buffer + at, static_cast<size_t>(s->nDataLength));
    s->pCursor = s->pData;
    return s;
}

tagGGIFDECODER *GGIF_LoadInternalName(const GCHAR *name)
{
    uint8_t *data = nullptr;
    int32_t size = 0;
    if (!gpic::ReadWholeFile(name, &data, &size)) {
        return nullptr;
    }
    tagGGIFDECODER *s = nullptr;
    // The signature is tested here too, because GGIF_LoadInternalBuffer answers another format
    // with an empty state, while a file of another format has to give null.
    if (size >= kHeaderBytes && GGIF_CheckFormatBuffer(data, size) == 0) {
        s = GGIF_LoadInternalBuffer(data, size);
    }
    Gfree(data);
    return s;
}

// The frame block goes as well, which ends the life of a table got from GGIF_GetData. Bitmaps
// loaded earlier stay valid, as they do not point into the state.
int32_t GGIF_UnLoadInternal(tagGGIFDECODER *state)
{
    if (state == nullptr) {
        return 1;
    }
    Gfree(state->pGlobalPalette);
    Gfree(state->pData);
    Gfree(state->pFrame);
    std::memset(state, 0, sizeof(*state));
    Gfree(state);
    return 0;
}

// A result of 0 does not prove that the buffer is a GIF: another format gives an empty state, from
// which no image can be loaded.
int32_t GGIF_CreateBuffer(const uint8_t *buffer, int32_t length, tagGGIFDECODER **state)
{
    if (state == nullptr || buffer == nullptr || length <= 0) {
        return 1;
    }
    *state = GGIF_LoadInternalBuffer(buffer, length);
    return *state != nullptr ? 0 : -1;
}

int32_t GGIF_CreateFile(const GCHAR *name, tagGGIFDECODER **state)
{
    if (state == nullptr || name == nullptr) {
        return 1;
    }
    *state = GGIF_LoadInternalName(name);
    return *state != nullptr ? 0 : -1;
}

int32_t GGIF_GetGIFInfo(tagGGIFDECODER *state, int32_t *pixelBytes, int32_t *alphaBytes)
{
    if (state == nullptr || pixelBytes == nullptr || alphaBytes == nullptr) {
        return 1;
    }
    // Computed in 64 bits, since 2 x 65535 x 65535 is about 8.6 billion. A picture over the limit
    // is reported as 0 bytes, still with result 0.
    const int64_t bytes = 2 * int64_t{state->nScreenWidth} * state->nScreenHeight;
    *pixelBytes = bytes <= 2 * gpic::kMaxPixels ? static_cast<int32_t>(bytes) : 0;
    *alphaBytes = 0;
    return 0;
}

// Starts just after the 0x2C byte and reads descriptor, local colour table, code size and data in
// that order, each from where the last one stopped. On success pFrame and pIndices hold until the
// next image is decoded or the state is unloaded; once the old frame is freed, a failure leaves
// both null.
int32_t GGIF_TakeIt(tagGGIFDECODER *s)
{
    if (s->nDataLength - s->nPosition < 9) {
        return 0;
    }
    const uint8_t *d = s->pData + s->nPosition;
    s->nLeft = static_cast<int32_t>(gpic::Le16(d));
    s->nTop = static_cast<int32_t>(gpic::Le16(d + 2));
    s->nFrameWidth = static_cast<int32_t>(gpic::Le16(d + 4));
    s->nFrameHeight = static_cast<int32_t>(gpic::Le16(d + 6));
    s->ucImageFlags = d[8];
    s->nPosition += 9;
    if (int64_t{s->nFrameWidth} * s->nFrameHeight > gpic::kMaxPixels) {
        return 0;
    }
    // Rounds up to a multiple of 4: width 5 gives (4 | 3) + 1 = 8, and width 8 stays 8.
    s->nFrameStride = s->nFrameWidth > 0 ? ((s->nFrameWidth - 1) | 3) + 1 : 0;
    s->nIndexBytes = s->nFrameStride * s->nFrameHeight;

    FreeFrame(s);
    const size_t blockBytes = kImageHeaderBytes + kTableBytes + gpic::AlignUp4(static_cast<size_t>(s->nIndexBytes)) +
                              static_cast<size_t>(kMaxCodes) * kEntryBytes;
    s->pFrame = static_cast<uint8_t *>(Gmalloc(blockBytes));
    if (s->pFrame == nullptr) {
        return 0;
    }
    // Zeroing makes missing colours black and gives index 0 to pixels the data never reaches. The
    // LZW table is left out, as Lzw writes its entries before it reads them.
    std::memset(s->pFrame, 0, kImageHeaderBytes + kTableBytes + static_cast<size_t>(s->nIndexBytes));
    uint8_t *hdr = s->pFrame;
    PutLe32(hdr, kImageHeaderBytes);
    PutLe32(hdr + 4, s->nFrameWidth);
    // The header follows the Windows bitmap information header, where a negative height means rows
    // stored from the top down.
    PutLe32(hdr + 8, -s->nFrameHeight);
    hdr[12] = 1;   /* planes */
    hdr[14] = 8;   /* bits per pixel */
    PutLe32(hdr + 32, 256);
    PutLe32(hdr + 36, 256);
    s->pIndices = s->pFrame + kImageHeaderBytes + kTableBytes;

    /* Colour table: the local one, or the global one. */
    const uint8_t *palette = s->pGlobalPalette;
    int32_t entries = s->nGlobalColours;
    if (s->ucImageFlags & 0x80) {
        entries = 1 << ((s->ucImageFlags & 7) + 1);
        if (3 * entries > s->nDataLength - s->nPosition) {
            FreeFrame(s);
            return 0;
        }
        palette = s->pData + s->nPosition;
        s->nPosition += 3 * entries;
    }
    uint8_t *table = s->pFrame + kImageHeaderBytes;
    // Turns red, green, blue into blue, green, red, 0. Without any table entries is 0, so the null
    // palette is not read.
    for (int32_t i = 0; i < entries; ++i) {
        table[4 * i] = palette[3 * i + 2];
        table[4 * i + 1] = palette[3 * i + 1];
        table[4 * i + 2] = palette[3 * i];
    }
    s->usTransparentColour = 0;
    // The index may lie beyond a short table; the colour then stays 0 instead of being read past
    // the palette.
    if (s->bTransparent && s->nTransparentIndex < entries) {
        const uint8_t *e = palette + 3 * s->nTransparentIndex;
        s->usTransparentColour = gpic::Rgb565(e[0], e[1], e[2]);
    }

    if (s->nPosition >= s->nDataLength) {
        FreeFrame(s);
        return 0;
    }
    const int32_t m = s->pData[s->nPosition++];
    // Above 11 the first codes would need more than 12 bits, and the roots alone would fill the
    // 4096 entries.
    if (m < 1 || m > 11) {
        FreeFrame(s);
        return 0;
    }
    s->nInitialCodeSize = m;
    s->nCodeSize = m + 1;
    s->nX = 0;
    s->nRow = 0;
    s->nPass = 1;
    s->nPassRow = 0;
    s->nBitCount = 0;
    size_t n = 0;
    // The position passes the whole chain before decompression starts, so after corrupt codes the
    // next call goes on with the block behind this image.
    uint8_t *run = GatherData(s, n);
    const bool ok = run != nullptr && Lzw(s, run, n);
    Gfree(run);
    s->pCursor = s->pData + s->nPosition;
    if (!ok) {
        FreeFrame(s);
        return 0;
    }
    return 1;
}

int32_t GGIF_GetNextImage(tagGGIFDECODER *s)
{
    // pData is null in the empty state made for a buffer of another format.
    if (s == nullptr || s->pData == nullptr) {
        return 0;
    }
    bool trailerSeen = false;
    bool fail = false;
    while (!fail && s->nPosition < s->nDataLength) {
        const uint8_t b = s->pData[s->nPosition++];
        if (b == 0x00) {
            continue;
        }
        if (b == 0x2C) {
            const int32_t r = GGIF_TakeIt(s);
            s->pCursor = s->pData + s->nPosition;
            return r;
        }
        // The first trailer rewinds, so an animation goes on with its first image. A second one in
        // the same call means a full round without an image, and stopping there prevents an
        // endless loop.
        if (b == 0x3B) {
            if (trailerSeen) {
                break;
            }
            trailerSeen = true;
            s->nPosition = 0;
            continue;
        }
        if (b != 0x21 || s->nPosition >= s->nDataLength) {
            fail = true;
            break;
        }
        const uint8_t label = s->pData[s->nPosition++];
        switch (label) {
        // Six bytes: block size, flags, two for the delay, the transparent index and the closing
        // zero. Flags of 0x09 give disposal 2 with transparency on. The values wait in the state
        // for the image that follows.
        case 0xF9: {
            if (s->nDataLength - s->nPosition < 6) {
                fail = true;
                break;
            }
            const uint8_t *e = s->pData + s->nPosition;
            s->nDisposal = (e[1] >> 2) & 7;
            s->bTransparent = e[1] & 1;
            s->nDelay = e[2];
            s->nTransparentIndex = e[4];
            s->nPosition += 6;
            break;
        }
        // The 13 here and the 12 below are the length byte plus a fixed part of 12 or 11 bytes;
        // sub-blocks follow.
        case 0x01: fail = !Skip(s, 13) || !SkipSubBlocks(s); break;
        case 0xFE: fail = !SkipSubBlocks(s); break;
        case 0xFF: fail = !Skip(s, 12) || !SkipSubBlocks(s); break;
        default: fail = true; break;
        }
    }
    if (!fail) {
        /* Past the end (or a second trailer): start again from the first image. */
        s->nPosition = 0;
    }
    s->pCursor = s->pData + s->nPosition;
    return 0;
}

// The table belongs to the state and is gone after the next decoded image or the unload, so
// callers must copy what they keep.
uint8_t *GGIF_GetData(tagGGIFDECODER *state)
{
    if (GGIF_GetNextImage(state) == 0) {
        return nullptr;
    }
    return state->pFrame + kImageHeaderBytes;
}

tagGBITMAP *GGIF_LoadBuffer565(tagGGIFDECODER *state, tagGBITMAPMEMORY *mem)
{
    return LoadBitmap(state, mem, Form::W565);
}

tagGBITMAP *GGIF_LoadBuffer888(tagGGIFDECODER *state, tagGBITMAPMEMORY *mem)
{
    tagGBITMAP *bmp = LoadBitmap(state, mem, Form::Bgr888);
    if (bmp != nullptr) {
        bmp->ePixelFormat = 0;
    }
    return bmp;
}

tagGBITMAP *GGIF_LoadGIFBuffer(tagGGIFDECODER *state, tagGBITMAPMEMORY *mem)
{
    return GGIF_LoadBuffer565(state, mem);
}

// Null gives 0 here, whereas GGIF_UnLoadInternal gives 1 for it.
int32_t GGIF_Release(tagGGIFDECODER *state)
{
    if (state == nullptr) {
        return 0;
    }
    return GGIF_UnLoadInternal(state);
}

// Decodes just the first image. The bitmap has its own memory, so the decoder can be released
// before returning.
tagGBITMAP *GGIF_LoadFile(const GCHAR *name)
{
    tagGGIFDECODER *s = GGIF_LoadInternalName(name);
    if (s == nullptr) {
        return nullptr;
    }
    tagGBITMAP *bmp = GGIF_LoadBuffer565(s, nullptr);
    GGIF_UnLoadInternal(s);
    return bmp;
}

tagGBITMAP *GGIF_LoadBuffer(const uint8_t *buffer, int32_t length)
{
    tagGGIFDECODER *s = GGIF_LoadInternalBuffer(buffer, length);
    if (s == nullptr) {
        return nullptr;
    }
    tagGBITMAP *bmp = GGIF_LoadBuffer565(s, nullptr);
    GGIF_UnLoadInternal(s);
    return bmp;
}

// For bitmaps made without caller memory, as by GGIF_LoadFile; one built in a tagGBITMAPMEMORY
// belongs to whoever supplied that memory.
int32_t GGIF_UnLoad(tagGBITMAP *bitmap)
{
    if (bitmap == nullptr) {
        return 1;
    }
    Gfree(bitmap);
    return 0;
}

int32_t GGIF_IsPointOutside(int32_t x, int32_t y, int32_t width, int32_t height)
{
    return gpic::PointOutside(x, y, width, height);
}

// The last argument of DrawPicture selects the form: false for RGB565, true for 24 bits.
int32_t GGIF_DrawGIF565(const tagGGIATTR *attr, const tagGBITMAP *bitmap, const tagGRECT *dst, const tagGRECT *src,
                       int32_t count)
{
    return gpic::DrawPicture(attr, bitmap, dst, src, count, false);
}

int32_t GGIF_DrawGIF888(const tagGGIATTR *attr, const tagGBITMAP *bitmap, const tagGRECT *dst, const tagGRECT *src,
                       int32_t count)
{
    return gpic::DrawPicture(attr, bitmap, dst, src, count, true);
}

int32_t GGIF_DrawGIF(const tagGGIATTR *attr, const tagGBITMAP *bitmap, const tagGRECT *dst, const tagGRECT *src,
                    int32_t count)
{
    return GGIF_DrawGIF565(attr, bitmap, dst, src, count);
}
