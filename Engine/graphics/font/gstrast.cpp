/*
 * Stroke-font rasteriser (see gstrast.h).
 *
 * Coordinates: design units are signed bytes in a 128-unit square, x to the
 * right and y up; the cell's sub-pixel grid is kx x ky sub-pixels per pixel
 * and points are kept in 1/64 of a sub-pixel. A design y that lands exactly on
 * a sample row (a multiple of 64) is moved up by one unit, so no edge end lies
 * on a sample row and every crossing is unambiguous.
 */
#include "Engine/graphics/font/gstrast.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "Engine/frame/base/gmem.h"

// One shared set of cell parameters that nearly every function here reads or changes. A drawing
// call fills it through beginState, St_SetAllValue derives the sub-pixel grid, setPart moves the
// part transform for each component, and the level and colour passes read the buffers it points
// to. Because it is global, two cells cannot be drawn at the same time, and the order of these
// steps matters.
tagSTWORDSTATES st_word_states;

namespace {

constexpr int32_t kMinCell = 5;
// Also sizes the stack copy in Sharp_Gauss, so raising it raises that function's stack use.
constexpr int32_t kMaxCell = 100;
constexpr int32_t kDesignYOffset = 25;     // the design square spans y -25..103
constexpr int32_t kUnitScale = 128;        // scale 128 = 1.0
constexpr int32_t kCacheCellMax = 24;      // cells up to 24 x 24 are cached
// Must stay kCacheCellMax squared (24 x 24 = 576), because a cached cell is copied in and out by
// its full byte count with no further check.
constexpr int32_t kCacheLevelBytes = 576;
// Ring marks share the level buffer with coverage counts. They lie above 16, the highest count, so
// a ring pixel can be told from a covered one, and they index the colour row directly.
constexpr int32_t kRingLevel1 = 17;
constexpr int32_t kRingLevel2 = 19;
// Entry 0 is the background, 1 to 16 the coverage levels, and 17 to 19 the ring colour that
// prepare writes.
constexpr int32_t kColorEntries = 20;
// Age at which a cached cell may be overwritten; ages stop growing here.
constexpr int32_t kMaxAge = 100;

// Pen and crossing bookkeeping.
struct GlyphStates {
    int32_t x = 0;
    int32_t y = 0;
    int32_t clipLeft = 0, clipRight = 0, clipBottom = 0, clipTop = 0;
    // Range of sample rows holding crossings since the last fill, counted from the bottom. The
    // range is empty while lowRow is above highRow, which makes the loop in St_FillBuf do nothing.
    int32_t lowRow = 0;
    int32_t highRow = -1;
};
GlyphStates glyph_states;

// Crossing x values per sample row, in 1/64 sub-pixels and in no order until St_FillBuf sorts
// them.
int32_t St_Fill_Dot[ST_MAX_ROWS][ST_MAX_CROSSINGS];
// Number of valid entries in the matching St_Fill_Dot row. It must be zero before a new outline
// starts, or old crossings would pair up with new ones.
int32_t St_Line_Dotnum[ST_MAX_ROWS];
uint8_t bmp1[ST_FILL_BYTES];
// Points at bmp1 or at the memory owned by s_bigFill; releaseFillBuffer turns it back to bmp1 when
// the large buffer goes.
uint8_t *st_pfillbmp = bmp1;
std::unique_ptr<uint8_t[]> s_bigFill;
uint8_t s_levelBuf[ST_FILL_BYTES];
std::unique_ptr<uint8_t[]> s_bigLevels;
// Sub-pixels per pixel across and down. Their product equals the level count, so the number of set
// bits in a pixel is its level.
int32_t s_kx = 4, s_ky = 4;
// Size of the scaled design square in sub-pixels, margin included, and the shift in 1/64
// sub-pixels that transX and transY subtract.
int64_t s_lw = 0, s_lh = 0, s_ax = 0, s_ay = 0;

struct WordEntry {
    // All but age form the lookup key. Age 0 marks an empty slot and 1 the one just used; larger
    // values mean longer without use.
    int32_t index, wordClass, set, levels, age, w, h, outlineMode;
    // Levels after softening, sharpening and rings but before colours, so one entry serves any
    // colour row or background.
    uint8_t cell[kCacheLevelBytes];
};
WordEntry st_bufword[ST_WORD_CACHE];

uint8_t St_ColorTab[ST_COLOR_ROWS][kColorEntries];

void initColorTab()
{
    std::memset(St_ColorTab, 0, sizeof(St_ColorTab));
    for (int v = 0; v < 16; ++v)
        St_ColorTab[0][v] = static_cast<uint8_t>(16 * v);
    // Full coverage gets 255 instead of continuing the ramp, since 16 * 16 = 256 would wrap to 0
    // in a byte.
    St_ColorTab[0][16] = 255;
    struct Preset {
        int row, background, rampStart;
    };
    const Preset presets[] = {{3, 2, 145},   {5, 4, 235},  {6, 2, 100},   {9, 74, 205},  {14, 3, 190},
                              {21, 2, 175},  {29, 15, 115}, {81, 13, 220}, {82, 7, 130}, {83, 9, 160}};
    for (const Preset &p : presets) {
        St_ColorTab[p.row][0] = static_cast<uint8_t>(p.background);
        for (int i = 0; i < 15; ++i)
            St_ColorTab[p.row][1 + i] = static_cast<uint8_t>(p.rampStart + i);
        // Full coverage uses the row's own number as its palette index. Row 3, for example, holds
        // 2 for the background, 145 to 159 for levels 1 to 15 and 3 for level 16.
        St_ColorTab[p.row][16] = static_cast<uint8_t>(p.row);
    }
}
// Fills the table during static initialisation, so drawing needs no explicit set-up call for the
// colours.
const bool s_colorInit = (initColorTab(), true);

// Rounds towards minus infinity where plain division rounds towards zero: -32 / 64 gives 0, but
// floorDiv(-32, 64) gives -1. Points left of or below the cell need this to land on the right row
// or column.
int32_t floorDiv(int64_t a, int64_t b)
{
    int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return static_cast<int32_t>(q);
}
int32_t ceilDiv(int64_t a, int64_t b) { return -floorDiv(-a, b); }

// A design point of the current part in 1/64 sub-pixels.
int32_t transX(int32_t u)
{
    const tagSTWORDSTATES &s = st_word_states;
    // At scale 128 a design unit contributes 8192, the same as one unit of offset, so the offset
    // is not itself scaled. For a 16-pixel cell with 4 sub-pixels per pixel and no margin, u = 64
    // gives 64 * 8192 * 64 / 16384 = 2048, and subtracting 32 leaves 2016.
    const int64_t v = (static_cast<int64_t>(s.nOffsetX) * 8192 + static_cast<int64_t>(s.nScaleX) * 64 * u) * s_lw / 16384;
    return static_cast<int32_t>(v - s_ax);
}
// The remainder test also catches negative multiples of 64. Computed curve points have to pass
// through here as well, not only design points.
int32_t adjustY(int32_t y) { return (y % 64 == 0) ? y + 1 : y; }
int32_t transY(int32_t v)
{
    const tagSTWORDSTATES &s = st_word_states;
    // Same 16-pixel cell: design y 0 has offset 25, giving 25 * 8192 * 64 / 16384 = 800, less 32 =
    // 768. That is exactly sample row 12, so adjustY moves it to 769.
    const int64_t w = (static_cast<int64_t>(s.nOffsetY) * 8192 + static_cast<int64_t>(s.nScaleY) * 64 * v) * s_lh / 16384;
    return adjustY(static_cast<int32_t>(w - s_ay));
}

// Bounded reader over the font image.
struct Cursor {
    const uint8_t *base;
    uint32_t size;
    uint32_t pos;
    bool ok;
    // Failure is sticky: after one read past the end, further reads return 0 and ok stays false.
    // Callers can therefore read a group of operands and test ok once, but must do so before using
    // them.
    int32_t u8()
    {
        if (!ok || pos >= size) {
            ok = false;
            return 0;
        }
        return base[pos++];
    }
    int32_t s8() { return static_cast<int8_t>(static_cast<uint8_t>(u8())); }
    int32_t u16()
    {
        // Read in its own statement because C++ does not fix the order in which the operands of |
        // are evaluated; merging both reads could swap the bytes.
        const int32_t lo = u8();
        return lo | (u8() << 8);
    }
};

// Decodes a 4-bit signed step: 0 to 7 stand for themselves, 8 is -8, and 9 to 15 are -1 to -7.
// This is not two's complement, so a sign extension would give wrong steps.
int32_t nibble(int32_t v)
{
    if (v <= 7)
        return v;
    if (v == 8)
        return -8;
    return 8 - v;
}

// The high nibble is x and the low one y; 0x3A gives dx 3 and dy -2.
void pairDelta(int32_t byte, int32_t *dx, int32_t *dy)
{
    *dx = nibble((byte >> 4) & 0x0F);
    *dy = nibble(byte & 0x0F);
}

void lineDesign(int32_t x, int32_t y)
{
    St_Line_To(transX(x), transY(y));
}
void moveDesign(int32_t x, int32_t y)
{
    St_MoveTo(transX(x), transY(y));
}
void curveDesign(int32_t ax, int32_t ay, int32_t bx, int32_t by, int32_t ex, int32_t ey)
{
    St_Bezier_To(transX(ax), transY(ay), transX(bx), transY(by), transX(ex), transY(ey));
}
// Quadratic corner from the pen through control q to e, drawn as a cubic.
void cornerDesign(int32_t qx, int32_t qy, int32_t ex, int32_t ey)
{
    // The pen is already in transformed units, so it must not go through transX or transY again.
    const int32_t x0 = glyph_states.x, y0 = glyph_states.y;
    const int32_t tqx = transX(qx), tqy = transY(qy), tex = transX(ex), tey = transY(ey);
    // Raises the quadratic to an equal cubic by placing each control two thirds of the way from
    // its end to q. With pen 0, q 300 and e 600 the controls land at 200 and 400.
    St_Bezier_To(x0 + 2 * (tqx - x0) / 3, y0 + 2 * (tqy - y0) / 3, tex + 2 * (tqx - tex) / 3,
                 tey + 2 * (tqy - tey) / 3, tex, tey);
}

// Interprets the outline at the current outline offset into edges and fills
// them. A read past the image ends the outline; what was read is still filled.
void St_Draw_BJ(const tagSTFONTSTATES *fs)
{
    const uint32_t dataStart = static_cast<uint32_t>(fs->pOutlineData - fs->pImage);
    Cursor in{fs->pImage, fs->nImageSize, 0, true};
    // The offset is compared with the bytes left after the data start instead of being added
    // first, so a large offset cannot wrap around.
    if (st_word_states.nOutlineOffset >= fs->nImageSize - dataStart) {
        return;
    }
    in.pos = dataStart + st_word_states.nOutlineOffset;
    const int32_t contours = in.u8();
    for (int32_t c = 0; c < contours && in.ok; ++c) {
        const int32_t sx = in.s8();
        const int32_t sy = in.s8();
        // A count byte of 0 is an escape: the real command count follows as 16 bits.
        int32_t n = in.u8();
        if (n == 0)
            n = in.u16();
        if (!in.ok)
            break;
        // A contour has two streams: first its commands, two per byte, then their operands. Five
        // commands take (5 + 1) / 2 = 3 bytes, so the operands start 3 bytes on, and in stays at
        // the commands while ops moves.
        Cursor ops = in;
        ops.pos = in.pos + static_cast<uint32_t>((n + 1) / 2);
        // Guarantees that every command byte lies inside the image, which the unchecked read in
        // the loop below relies on.
        if (ops.pos > fs->nImageSize)
            break;
        int32_t x = sx, y = sy;
        moveDesign(x, y);
        for (int32_t i = 0; i < n && ops.ok; ++i) {
            const int32_t cmdByte = fs->pImage[in.pos + static_cast<uint32_t>(i / 2)];
            // The first command of a byte is in the high nibble.
            const int32_t cmd = (i % 2 == 0) ? (cmdByte >> 4) : (cmdByte & 0x0F);
            switch (cmd) {
            case 0: {
                const int32_t a = ops.s8(), b = ops.s8(), cc = ops.s8(), d = ops.s8(), e = ops.s8(), f = ops.s8();
                // This break only leaves the switch. The loop condition then sees ops.ok false and
                // ends the contour, so a half-read command adds no edge.
                if (!ops.ok)
                    break;
                curveDesign(a, b, cc, d, e, f);
                x = e;
                y = f;
                break;
            }
            case 1: {
                const int32_t a = ops.s8();
                if (!ops.ok)
                    break;
                lineDesign(x, a);
                y = a;
                break;
            }
            case 2: {
                const int32_t a = ops.s8();
                if (!ops.ok)
                    break;
                // A horizontal step only moves the pen, because a level edge crosses no sample row
                // and St_Line_Up would drop it anyway. The outline still counts as connected.
                x = a;
                moveDesign(x, y);
                break;
            }
            case 3: {
                const int32_t a = ops.s8(), b = ops.s8();
                if (!ops.ok)
                    break;
                lineDesign(a, b);
                x = a;
                y = b;
                break;
            }
            case 4:
            case 5: {
                const int32_t a = ops.s8();
                if (!ops.ok)
                    break;
                // Half-round arc on a level chord, bulging up for 4 and down for 5. Both controls
                // sit 2/3 of the chord away, which puts the peak at half the chord: from x 10 to
                // 40, k is 20 and the arc rises 15.
                int32_t k = 2 * (a - x) / 3;
                k = k < 0 ? -k : k;
                const int32_t cy = cmd == 4 ? y + k : y - k;
                curveDesign(x, cy, a, cy, a, y);
                x = a;
                break;
            }
            case 6:
            case 7: {
                const int32_t a = ops.s8();
                if (!ops.ok)
                    break;
                // The same arc on an upright chord, bulging left for 6 and right for 7.
                int32_t k = 2 * (a - y) / 3;
                k = k < 0 ? -k : k;
                const int32_t cx = cmd == 6 ? x - k : x + k;
                curveDesign(cx, y, cx, a, x, a);
                y = a;
                break;
            }
            case 8: {
                int32_t d1x, d1y, d2x, d2y, d3x, d3y;
                pairDelta(ops.u8(), &d1x, &d1y);
                pairDelta(ops.u8(), &d2x, &d2y);
                pairDelta(ops.u8(), &d3x, &d3y);
                if (!ops.ok)
                    break;
                // Deltas are chained: each point is relative to the one before it, not to the pen,
                // so a step reaches at most 8 units down or 7 up per axis.
                const int32_t c1x = x + d1x, c1y = y + d1y;
                const int32_t c2x = c1x + d2x, c2y = c1y + d2y;
                const int32_t ex = c2x + d3x, ey = c2y + d3y;
                curveDesign(c1x, c1y, c2x, c2y, ex, ey);
                x = ex;
                y = ey;
                break;
            }
            case 9: {
                int32_t v[10];
                for (int32_t &e : v)
                    e = ops.s8();
                if (!ops.ok)
                    break;
                // A box with four rounded corners in one command. Only ten coordinates are stored,
                // because sides share x or y values and the last corner ends at the contour's
                // start point.
                const int32_t y1 = v[0], x2 = v[1], y2 = v[2], x3 = v[3], x4 = v[4], y4 = v[5], y5 = v[6], x6 = v[7],
                              y6 = v[8], x7 = v[9];
                lineDesign(x, y1);
                cornerDesign(x, y2, x2, y2);
                lineDesign(x3, y2);
                cornerDesign(x4, y2, x4, y4);
                lineDesign(x4, y5);
                cornerDesign(x4, y6, x6, y6);
                lineDesign(x7, y6);
                cornerDesign(sx, y6, sx, sy);
                // The shape has closed itself, so the position must equal the start; otherwise the
                // closing test after the loop would add another edge.
                x = sx;
                y = sy;
                break;
            }
            case 10: {
                const int32_t a = ops.s8(), b = ops.s8();
                if (!ops.ok)
                    break;
                // Up or down to b, across to a, and back to the old y. The level part is a move,
                // and only x changes for the next command.
                lineDesign(x, b);
                moveDesign(a, b);
                lineDesign(a, y);
                x = a;
                break;
            }
            case 11: {
                const int32_t a = ops.s8(), b = ops.s8();
                if (!ops.ok)
                    break;
                // Across to a, along to b, and back to the old x. The last step is a move as well,
                // needed so that the pen matches x and y.
                moveDesign(a, y);
                lineDesign(a, b);
                y = b;
                moveDesign(x, y);
                break;
            }
            case 12: {
                // One-byte line for short steps, relative to the current position.
                int32_t dx, dy;
                pairDelta(ops.u8(), &dx, &dy);
                if (!ops.ok)
                    break;
                x += dx;
                y += dy;
                lineDesign(x, y);
                break;
            }
            default: {  // 13, 14, 15: cubic to (a, b) with controls relative to the quarter points
                int32_t d1x = 0, d1y = 0, d2x = 0, d2y = 0, c1x = 0, c1y = 0, c2x = 0, c2y = 0;
                // Tell which control was read as an absolute point and must not be rebuilt from
                // the quarter points below.
                bool abs1 = false, abs2 = false;
                if (cmd == 13) {
                    pairDelta(ops.u8(), &d1x, &d1y);
                    pairDelta(ops.u8(), &d2x, &d2y);
                } else if (cmd == 14) {
                    pairDelta(ops.u8(), &d1x, &d1y);
                    c2x = ops.s8();
                    c2y = ops.s8();
                    abs2 = true;
                } else {
                    c1x = ops.s8();
                    c1y = ops.s8();
                    abs1 = true;
                    pairDelta(ops.u8(), &d2x, &d2y);
                }
                const int32_t a = ops.s8(), b = ops.s8();
                if (!ops.ok)
                    break;
                // The quarters are truncated before being multiplied by 3. For a distance of 42, q
                // is 10 and the second base is 30, where 3 * 42 / 4 would give 31, so rearranging
                // this shifts the curve.
                const int32_t q = (a - x) / 4, r = (b - y) / 4;
                if (!abs1) {
                    c1x = x + d1x + q;
                    c1y = y + d1y + r;
                }
                if (!abs2) {
                    c2x = x + d2x + 3 * q;
                    c2y = y + d2y + 3 * r;
                }
                curveDesign(c1x, c1y, c2x, c2y, a, b);
                x = a;
                y = b;
                break;
            }
            }
        }
        if (!ops.ok)
            break;
        // A contour that ends level with its start needs no closing edge, for a level edge has no
        // crossings.
        if (y != sy)
            lineDesign(sx, sy);
        // The next contour follows the operands, not the commands.
        in.pos = ops.pos;
    }
    // Contours of one outline are filled together, so an inner one cuts a hole. Separate outlines
    // are filled one by one and only add bits, so overlapping components merge instead of
    // cancelling.
    St_FillBuf();
}

uint8_t *levelBuffer() { return st_word_states.pLevels; }

int32_t countBits(int32_t x, int32_t y)
{
    const tagSTWORDSTATES &s = st_word_states;
    int32_t n = 0;
    for (int32_t r = 0; r < s_ky; ++r) {
        const uint8_t *row = st_pfillbmp + static_cast<size_t>(y * s_ky + r) * static_cast<size_t>(s.nFillRowBytes);
        for (int32_t c = 0; c < s_kx; ++c) {
            const int32_t col = x * s_kx + c;
            // The leftmost sub-pixel is the top bit of each byte, matching the way St_FillBuf sets
            // them.
            n += (row[col >> 3] >> (7 - (col & 7))) & 1;
        }
    }
    return n;
}

void countLevels()
{
    const tagSTWORDSTATES &s = st_word_states;
    uint8_t *lev = levelBuffer();
    for (int32_t y = 0; y < s.nHeight; ++y)
        for (int32_t x = 0; x < s.nWidth; ++x)
            lev[y * s.nWidth + x] = static_cast<uint8_t>(countBits(x, y));
}

// The softening rule of one level count on pixel X with neighbours U and D.
template <typename Rule>
void soften(Rule rule)
{
    const tagSTWORDSTATES &s = st_word_states;
    uint8_t *lev = levelBuffer();
    // Works in place from the top down, so a row sees what the rule already did to the row above.
    // The first and last rows are never X, which keeps U and D inside the cell.
    for (int32_t y = 1; y + 1 < s.nHeight; ++y) {
        for (int32_t x = 0; x < s.nWidth; ++x) {
            uint8_t &X = lev[y * s.nWidth + x];
            uint8_t &U = lev[(y - 1) * s.nWidth + x];
            uint8_t &D = lev[(y + 1) * s.nWidth + x];
            rule(X, U, D);
        }
    }
}

// X at `full`: empty neighbours become `edge` and X becomes `reduced`; X at
// `part`: empty neighbours become `partEdge`.
void softenSimple(int32_t full, int32_t edge, int32_t reduced, int32_t part, int32_t partEdge)
{
    soften([=](uint8_t &X, uint8_t &U, uint8_t &D) {
        if (X == full) {
            bool touched = false;
            if (D == 0) {
                D = static_cast<uint8_t>(edge);
                touched = true;
            }
            if (U == 0) {
                U = static_cast<uint8_t>(edge);
                touched = true;
            }
            // X is reduced once however many neighbours were filled.
            if (touched)
                X = static_cast<uint8_t>(reduced);
        } else if (part > 0 && X == part) {
            if (D == 0)
                D = static_cast<uint8_t>(partEdge);
            if (U == 0)
                U = static_cast<uint8_t>(partEdge);
        }
    });
}

void outputColours()
{
    tagSTWORDSTATES &s = st_word_states;
    if (s.nColorMode == 0 || s.pColorRow == nullptr)
        return;
    uint8_t *lev = levelBuffer();
    for (int32_t i = 0; i < s.nCellBytes; ++i) {
        // Levels beyond the row are held at its last entry, so the lookup stays in the 20-byte
        // row.
        const int32_t v = std::min<int32_t>(lev[i], kColorEntries - 1);
        // Mode 1 turns the level buffer itself into colours, so the levels are gone afterwards.
        // Mode 2 writes covered pixels only and leaves the caller's picture showing elsewhere.
        if (s.nColorMode == 1)
            lev[i] = v == 0 ? static_cast<uint8_t>(s.nBackground) : s.pColorRow[v];
        else if (v != 0)
            s.pOutput[i] = s.pColorRow[v];
    }
}

bool St_FindBufWord(int32_t index, int32_t wordClass, int32_t set)
{
    const tagSTWORDSTATES &s = st_word_states;
    int32_t hit = -1;
    for (int32_t i = 0; i < ST_WORD_CACHE; ++i) {
        const WordEntry &e = st_bufword[i];
        // Slots are filled from the front, so the first empty one ends the search.
        if (e.age == 0)
            break;
        if (e.index == index && e.wordClass == wordClass && e.set == set && e.levels == s.nLevels && e.w == s.nWidth &&
            e.h == s.nHeight && e.outlineMode == s.nOutlineMode) {
            hit = i;
            break;
        }
    }
    if (hit < 0)
        return false;
    std::memcpy(levelBuffer(), st_bufword[hit].cell, static_cast<size_t>(s.nCellBytes));
    outputColours();
    // Every other used entry gets one step older before the hit goes back to 1; doing it in the
    // other order would leave the hit at 2.
    for (WordEntry &e : st_bufword)
        if (e.age != 0 && e.age < kMaxAge)
            ++e.age;
    st_bufword[hit].age = 1;
    return true;
}

void St_AddBufWord(int32_t index, int32_t wordClass, int32_t set)
{
    const tagSTWORDSTATES &s = st_word_states;
    bool placed = false;
    for (WordEntry &e : st_bufword) {
        if (e.age == 0) {
            // Reached with placed already true when an old slot was reused earlier in the loop;
            // the cell must not be stored twice.
            if (!placed) {
                e = WordEntry{index, wordClass, set, s.nLevels, 1, s.nWidth, s.nHeight, s.nOutlineMode, {}};
                std::memcpy(e.cell, levelBuffer(), static_cast<size_t>(s.nCellBytes));
            }
            break;
        }
        // Takes the first entry that reached the age limit, then goes on ageing the rest. If the
        // cache is full and nothing is that old, the cell is simply not kept, but the ages still
        // move towards a free slot.
        if (!placed && e.age >= kMaxAge) {
            e = WordEntry{index, wordClass, set, s.nLevels, 1, s.nWidth, s.nHeight, s.nOutlineMode, {}};
            std::memcpy(e.cell, levelBuffer(), static_cast<size_t>(s.nCellBytes));
            placed = true;
        } else if (e.age < kMaxAge) {
            ++e.age;
        }
    }
}

// The order is fixed: sharpening must come before the rings, whose marks exceed the level range,
// and caching before St_OutPut, which may overwrite the levels with colours. The index, class and
// set serve only as the cache key.
void St_anti_fd_gb_out(int32_t index, int32_t wordClass, int32_t set, int32_t cacheFlag)
{
    const tagSTWORDSTATES &s = st_word_states;
    switch (s.nLevels) {
    case 4: St_Anti4lev(); break;
    case 6: St_Anti6lev(); break;
    case 8: St_Anti8lev(); break;
    case 12: St_Anti12lev(); break;
    default: St_Anti16lev(); break;
    }
    if (s.bSoften) {
        switch (s.nLevels) {
        case 4: St_Fd4lev(); break;
        case 6: St_Fd6lev(); break;
        case 8: St_Fd8lev(); break;
        case 12: St_Fd12lev(); break;
        default: St_Fd16lev(); break;
        }
    }
    if (s.bSharpen && s.nWidth <= kMaxCell)
        Sharp_Gauss();
    if (s.nOutlineMode != 0)
        St_GouBian();
    if (cacheFlag && s.nWidth <= kCacheCellMax && s.nHeight <= kCacheCellMax)
        St_AddBufWord(index, wordClass, set);
    St_OutPut();
}

// Reads a 24-bit little-endian value at byte offset `at` of the image, or -1.
int32_t read24(const tagSTFONTSTATES *fs, const uint8_t *table, uint64_t at)
{
    // Summed in 64 bits so that the range test cannot wrap.
    const uint64_t base = static_cast<uint64_t>(table - fs->pImage) + at;
    if (base + 3 > fs->nImageSize)
        return -1;
    const uint8_t *p = fs->pImage + base;
    return p[0] | (p[1] << 8) | (p[2] << 16);
}

void setPart(int32_t outlineOffset, int32_t ox, int32_t sx, int32_t oy, int32_t sy)
{
    st_word_states.nOutlineOffset = static_cast<uint32_t>(outlineOffset);
    st_word_states.nOffsetX = ox;
    st_word_states.nScaleX = sx;
    // Moves design y -25 to the cell's lower edge before the margin shift. It is added to the
    // offset, so a component's scale does not affect it.
    st_word_states.nOffsetY = oy + kDesignYOffset;
    st_word_states.nScaleY = sy;
}

// Draws the components of a composition record read from `in`.
void drawComponents(const tagSTFONTSTATES *fs, Cursor &in, bool embedded)
{
    const int32_t flag = in.u8();
    if (!in.ok)
        return;
    int32_t n = 0;
    // The lowest set bit among 6..0 fixes the count: bit 6 one component ... bit 1 six.
    for (int32_t bit = 0; bit <= 6; ++bit) {
        if (flag & (1 << bit)) {
            // Example: flag 0xA0 has bit 5 as its lowest set bit, so there are 7 - 5 = 2
            // components. Bits 7 and 6 then say whether each brings scale bytes: here the first
            // does and the second keeps scale 128.
            n = bit == 0 ? 0 : 7 - bit;
            break;
        }
    }
    // While the whole offset table can be addressed with 16 bits, references are byte offsets into
    // it (3 per entry). With more than 21,845 entries they are entry numbers instead.
    const bool byteOffsets = 3 * static_cast<int64_t>(fs->nOutlineCount) <= 65535;
    for (int32_t k = 0; k < n && in.ok; ++k) {
        int32_t kind = 1;
        if (embedded)
            kind = in.u8();
        int32_t ref = 0;
        if (kind == 1)
            ref = in.u16();
        const int32_t dx = in.s8();
        const int32_t dy = in.s8();
        int32_t sx = kUnitScale, sy = kUnitScale;
        if (flag & (1 << (7 - k))) {
            sx = in.u8();
            sy = in.u8();
        }
        // Stops before setPart, so a cut-off record keeps the components already drawn.
        if (!in.ok)
            return;
        if (kind == 0) {
            // Inline outline data: a u16 length, then the outline.
            const int32_t len = in.u16();
            if (!in.ok || static_cast<uint64_t>(in.pos) + static_cast<uint64_t>(len) > in.size)
                return;
            // Draw it through a states copy whose data area is the inline bytes.
            tagSTFONTSTATES local = *fs;
            // The base is the record itself, which need not lie in the font image, so the image
            // pointer has to change together with the data pointer.
            local.pImage = in.base;
            // Ends the image at the last inline byte, so a damaged outline cannot read into the
            // component after it.
            local.nImageSize = in.pos + static_cast<uint32_t>(len);
            local.pOutlineData = in.base + in.pos;
            setPart(0, dx, sx, dy, sy);
            St_Draw_BJ(&local);
            in.pos += static_cast<uint32_t>(len);
            continue;
        }
        // Embedded records always give byte offsets into the offset table.
        const int32_t entry = (byteOffsets || embedded) ? ref / 3 : ref;
        // Skips just this component; the record position is already past it, so the others still
        // draw.
        if (entry >= fs->nOutlineCount)
            continue;
        const int32_t off = read24(fs, fs->pOutlineTable, static_cast<uint64_t>(entry) * 3);
        if (off < 0)
            continue;
        setPart(off, dx, sx, dy, sy);
        St_Draw_BJ(fs);
    }
}

// Draws one outline entry of the offset table with the unit transform.
void drawEntry(const tagSTFONTSTATES *fs, int64_t entry)
{
    if (entry < 0 || entry >= fs->nOutlineCount)
        return;
    const int32_t off = read24(fs, fs->pOutlineTable, static_cast<uint64_t>(entry) * 3);
    if (off < 0)
        return;
    setPart(off, 0, kUnitScale, 0, kUnitScale);
    St_Draw_BJ(fs);
}

// Sets up the cell state; false when the cell or the level count is not supported.
bool beginState(int32_t w, int32_t h, int32_t levels, int32_t effects, int32_t margin)
{
    tagSTWORDSTATES &s = st_word_states;
    s.nWidth = w;
    s.nHeight = h;
    s.nLevels = levels;
    s.nCellBytes = w * h;
    // Bits 2 and 3 of the effects, the rings, are handled in prepare.
    s.bSoften = effects & 1;
    s.bSharpen = (effects >> 1) & 1;
    s.nMargin = margin;
    s.bRowFlip = 1;
    return w >= kMinCell && w <= kMaxCell && h >= kMinCell && h <= kMaxCell;
}

// Chooses the fill buffer for the grid: the kept one when it fits, else a
// cleared allocation. False when the allocation fails.
bool takeFillBuffer()
{
    const size_t bytes = static_cast<size_t>(st_word_states.nFillBytes);
    if (bytes <= sizeof(bmp1)) {
        st_pfillbmp = bmp1;
        // St_FillBuf only sets bits, so the buffer has to start at zero or the previous glyph
        // would show through.
        std::memset(bmp1, 0, sizeof(bmp1));
        return true;
    }
    // The empty parentheses zero the memory, and nothrow turns a failed allocation into a null
    // pointer that is reported as false.
    s_bigFill.reset(new (std::nothrow) uint8_t[bytes]());
    st_pfillbmp = s_bigFill.get();
    return st_pfillbmp != nullptr;
}

void releaseFillBuffer()
{
    s_bigFill.reset();
    st_pfillbmp = bmp1;
}

}  // namespace

// Derives the grid from the size, levels and margin in the shared state, so those must be set
// first. It returns 0 for a level count other than 4, 6, 8, 12 or 16.
int32_t St_SetAllValue(void)
{
    tagSTWORDSTATES &s = st_word_states;
    switch (s.nLevels) {
    case 4: s_kx = 2; s_ky = 2; break;
    case 6: s_kx = 2; s_ky = 3; break;
    case 8: s_kx = 4; s_ky = 2; break;
    case 12: s_kx = 4; s_ky = 3; break;
    case 16: s_kx = 4; s_ky = 4; break;
    default: return 0;
    }
    s.nSubWidth = s_kx * s.nWidth;
    s.nSubHeight = s_ky * s.nHeight;
    s.nFillRowBytes = (s.nSubWidth + 7) / 8;
    s.nFillRows = s.nSubHeight;
    s.nFillBytes = s.nFillRowBytes * s.nSubHeight;
    s.nMarginX = s_kx * s.nMargin;
    s.nMarginY = s_ky * s.nMargin;
    // The margin widens the design square beyond the cell; a negative one shrinks it and leaves a
    // free border.
    s_lw = s.nMarginX + s.nSubWidth;
    s_lh = s.nMarginY + s.nSubHeight;
    // Shifts by half the margin, so the overhang is equal on both sides, and by another half
    // sub-pixel, which puts sub-pixel centres on multiples of 64.
    s_ax = 32 * static_cast<int64_t>(s.nMarginX) + 32;
    s_ay = 32 * static_cast<int64_t>(s.nMarginY) + 32;
    // Larger cells get more curve segments; both sides must be under the limit to use the coarser
    // step.
    if (s.nWidth < 25 && s.nHeight < 25)
        s.nSegments = 2;
    else if (s.nWidth < 37 && s.nHeight < 37)
        s.nSegments = 4;
    else
        s.nSegments = 6;
    glyph_states.clipLeft = -33;
    glyph_states.clipRight = 64 * s.nSubWidth - 33;
    glyph_states.clipBottom = -33;
    glyph_states.clipTop = 64 * s.nSubHeight - 33;
    glyph_states.lowRow = ST_MAX_ROWS;
    glyph_states.highRow = -1;
    std::memset(St_Line_Dotnum, 0, sizeof(St_Line_Dotnum));
    return 1;
}

void St_Line_Up(int32_t x0, int32_t y0, int32_t x1, int32_t y1)
{
    if (y0 == y1)
        return;
    // Direction is dropped here, since the fill pairs crossings and needs no winding.
    if (y0 > y1) {
        std::swap(x0, x1);
        std::swap(y0, y1);
    }
    // Rows strictly between the two ends: y from 1 to 129 covers rows 1 and 2, at 64 and 128. As
    // no end lies on a row, two edges meeting at a point do not both claim the same row.
    int32_t first = floorDiv(y0, 64) + 1;
    int32_t last = ceilDiv(y1, 64) - 1;
    // Sample rows inside the clip window only.
    first = std::max(first, ceilDiv(glyph_states.clipBottom + 1, 64));
    last = std::min(last, floorDiv(glyph_states.clipTop - 1, 64));
    first = std::max(first, 0);
    last = std::min(last, ST_MAX_ROWS - 1);
    if (first > last)
        return;
    const int64_t dx = static_cast<int64_t>(x1) - x0;
    const int64_t dy = static_cast<int64_t>(y1) - y0;
    for (int32_t k = first; k <= last; ++k) {
        int64_t x = x0 + (static_cast<int64_t>(64) * k - y0) * dx / dy;
        // Crossings left of the cell are moved to its edge rather than dropped, because losing one
        // would break the pairing of the whole row. The right side is limited in St_FillBuf.
        if (x < 0)
            x = 0;
        // Crossings beyond the row's capacity are ignored, which keeps the write inside the array.
        if (St_Line_Dotnum[k] < ST_MAX_CROSSINGS)
            St_Fill_Dot[k][St_Line_Dotnum[k]++] = static_cast<int32_t>(std::min<int64_t>(x, INT32_MAX));
    }
    glyph_states.lowRow = std::min(glyph_states.lowRow, first);
    glyph_states.highRow = std::max(glyph_states.highRow, last);
}

void St_MoveTo(int32_t x, int32_t y)
{
    glyph_states.x = x;
    glyph_states.y = y;
}

void St_Line_To(int32_t x, int32_t y)
{
    St_Line_Up(glyph_states.x, glyph_states.y, x, y);
    glyph_states.x = x;
    glyph_states.y = y;
}

void St_Bezier_To(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3)
{
    const int32_t x0 = glyph_states.x, y0 = glyph_states.y;
    const int32_t n = st_word_states.nSegments;
    if (n <= 2) {
        const int64_t ex = std::abs(static_cast<int64_t>(x3) - x0), ey = std::abs(static_cast<int64_t>(y3) - y0);
        // 640 is ten sub-pixels. Shorter curves get a single point at t = 1/2, with weights 1, 3,
        // 3, 1 over 8; longer ones get points at 1/3 and 2/3.
        if (ex <= 640 && ey <= 640) {
            St_Line_To((x0 + 3 * x1 + 3 * x2 + x3) / 8, adjustY((y0 + 3 * y1 + 3 * y2 + y3) / 8));
        } else {
            St_Line_To((8 * x0 + 12 * x1 + 6 * x2 + x3) / 27, adjustY((8 * y0 + 12 * y1 + 6 * y2 + y3) / 27));
            St_Line_To((x0 + 6 * x1 + 12 * x2 + 8 * x3) / 27, adjustY((y0 + 6 * y1 + 12 * y2 + 8 * y3) / 27));
        }
    } else {
        // Polynomial coefficients of the cubic, evaluated at t = i / n. The 64-bit type leaves
        // room for products with i cubed.
        const int64_t ax = 3 * (static_cast<int64_t>(x1) - x0), ay = 3 * (static_cast<int64_t>(y1) - y0);
        const int64_t bx = 3LL * x0 - 6LL * x1 + 3LL * x2, by = 3LL * y0 - 6LL * y1 + 3LL * y2;
        const int64_t cx = static_cast<int64_t>(x3) - x0 + 3LL * x1 - 3LL * x2;
        const int64_t cy = static_cast<int64_t>(y3) - y0 + 3LL * y1 - 3LL * y2;
        const int64_t n2 = static_cast<int64_t>(n) * n, n3 = n2 * n;
        for (int32_t i = 1; i < n; ++i) {
            const int64_t i2 = static_cast<int64_t>(i) * i, i3 = i2 * i;
            const int64_t px = x0 + ax * i / n + bx * i2 / n2 + cx * i3 / n3;
            const int64_t py = y0 + ay * i / n + by * i2 / n2 + cy * i3 / n3;
            St_Line_To(static_cast<int32_t>(px), adjustY(static_cast<int32_t>(py)));
        }
    }
    // Ends on the given point itself, not a computed one, so rounding does not open gaps between
    // neighbouring edges.
    St_Line_To(x3, y3);
}

void St_FillBuf(void)
{
    const tagSTWORDSTATES &s = st_word_states;
    const int32_t lo = std::max(glyph_states.lowRow, 0);
    const int32_t hi = std::min(glyph_states.highRow, s.nSubHeight - 1);
    for (int32_t k = lo; k <= hi; ++k) {
        const int32_t n = St_Line_Dotnum[k];
        int32_t *xs = St_Fill_Dot[k];
        if (n > 2)
            std::sort(xs, xs + n);
        else if (n == 2 && xs[0] > xs[1])
            std::swap(xs[0], xs[1]);
        // Sample rows count from the bottom while the buffer starts at the top, hence the reversed
        // index.
        uint8_t *row = st_pfillbmp + static_cast<size_t>(s.nSubHeight - 1 - k) * static_cast<size_t>(s.nFillRowBytes);
        // Even-odd fill: the span between the first and second crossing is inside, the next one
        // outside. A leftover odd crossing draws nothing.
        for (int32_t p = 0; p + 1 < n; p += 2) {
            const int32_t start = ceilDiv(xs[p], 64);
            // Keeps at least one sub-pixel for a very thin stroke. Crossings at 70 and 100 give
            // start 2 and a floor of 1, so the end is raised to 2 and column 2 is set. A span that
            // starts right of the cell ends up empty.
            const int32_t end = std::min(std::max(floorDiv(xs[p + 1], 64), start), s.nSubWidth - 1);
            for (int32_t c = start; c <= end; ++c)
                row[c >> 3] |= static_cast<uint8_t>(0x80 >> (c & 7));
        }
    }
    // Leaves the crossing lists empty for the next component of the same cell.
    for (int32_t k = 0; k < ST_MAX_ROWS; ++k)
        St_Line_Dotnum[k] = 0;
    glyph_states.lowRow = ST_MAX_ROWS;
    glyph_states.highRow = -1;
}

// Copies at most capacity values but returns the full count, so the result can exceed what was
// written. It has to be called before St_FillBuf, which clears the counts.
int32_t St_GetRowCrossings(int32_t row, int32_t *out, int32_t capacity)
{
    if (row < 0 || row >= ST_MAX_ROWS)
        return 0;
    const int32_t n = St_Line_Dotnum[row];
    for (int32_t i = 0; i < n && i < capacity; ++i)
        out[i] = St_Fill_Dot[row][i];
    return n;
}

// Opens a cell for drawing by hand with St_MoveTo, St_Line_To and St_Bezier_To. Call St_FillBuf
// after the edges and St_EndCell at the end; levelsOut must hold w * h bytes and stay valid until
// then. Colours, effects and the cache are not involved.
int32_t St_BeginCell(int32_t w, int32_t h, int32_t levels, int32_t margin, uint8_t *levelsOut)
{
    if (!beginState(w, h, levels, 0, margin) || levelsOut == nullptr)
        return 0;
    st_word_states.nColorMode = 0;
    st_word_states.nOutlineMode = 0;
    st_word_states.pLevels = levelsOut;
    st_word_states.pOutput = levelsOut;
    if (!St_SetAllValue() || !takeFillBuffer())
        return 0;
    std::memset(levelsOut, 0, static_cast<size_t>(w * h));
    setPart(0, 0, kUnitScale, 0, kUnitScale);
    return 1;
}

void St_EndCell(void)
{
    // Correct for any level count, since the count follows the grid chosen at the start.
    St_Anti16lev();
    releaseFillBuffer();
}

void St_Anti4lev(void) { countLevels(); }
void St_Anti6lev(void) { countLevels(); }
void St_Anti8lev(void) { countLevels(); }
void St_Anti12lev(void) { countLevels(); }
void St_Anti16lev(void) { countLevels(); }

// A lone full row, 0, 16, 0 from top to bottom, becomes 4, 12, 4. Pixels at 12 only spread 3 into
// empty neighbours and keep their own level.
void St_Fd16lev(void) { softenSimple(16, 4, 12, 12, 3); }
void St_Fd12lev(void) { softenSimple(12, 3, 8, 8, 2); }
void St_Fd6lev(void) { softenSimple(6, 2, 4, 4, 1); }
// The zero part value switches off the second rule.
void St_Fd4lev(void) { softenSimple(4, 1, 3, 0, 0); }
void St_Fd8lev(void)
{
    // Here a full pixel is reduced only if the neighbour opposite the empty one is still full. A
    // column 0, 8, 8, 8, 0 becomes 2, 6, 8, 6, 2, while a lone 0, 8, 0 becomes 2, 8, 2 and keeps
    // its core.
    soften([](uint8_t &X, uint8_t &U, uint8_t &D) {
        if (X != 8)
            return;
        if (D == 0) {
            D = 2;
            if (U == 8)
                X = 6;
        }
        if (U == 0) {
            U = 2;
            if (D == 8)
                X = 6;
        }
    });
}

void Sharp_Gauss(void)
{
    const tagSTWORDSTATES &s = st_word_states;
    const int32_t w = s.nWidth, h = s.nHeight, L = s.nLevels;
    uint8_t *lev = levelBuffer();
    uint8_t before[kMaxCell * kMaxCell];
    // The neighbour sums must come from unchanged levels; reading the buffer being written would
    // let each result affect the next.
    std::memcpy(before, lev, static_cast<size_t>(w * h));
    for (int32_t y = 1; y + 1 < h; ++y) {
        for (int32_t x = 1; x + 1 < w; ++x) {
            const int32_t c = before[y * w + x];
            // Empty and full pixels stay as they are, so only edge pixels are sharpened.
            if (c == 0 || c == L)
                continue;
            int32_t sum = 0;
            for (int32_t dy = -1; dy <= 1; ++dy)
                for (int32_t dx = -1; dx <= 1; ++dx)
                    if (dx != 0 || dy != 0)
                        sum += before[(y + dy) * w + x + dx];
            // Equals c plus (8c - sum) / 16, so a pixel like its neighbours does not change. With
            // c = 8 and a neighbour sum of 32 it gives (192 - 32) / 16 = 10.
            lev[y * w + x] = static_cast<uint8_t>(std::clamp((24 * c - sum) / 16, 0, L));
        }
    }
}

void St_GouBian(void)
{
    const tagSTWORDSTATES &s = st_word_states;
    const int32_t w = s.nWidth, h = s.nHeight;
    uint8_t *lev = levelBuffer();
    auto ring = [&](auto isSource, uint8_t mark) {
        // Border pixels are not used as sources, so the writes to neighbours stay inside the cell.
        for (int32_t y = 1; y + 1 < h; ++y)
            for (int32_t x = 1; x + 1 < w; ++x) {
                if (!isSource(lev[y * w + x]))
                    continue;
                for (int32_t dy = -1; dy <= 1; ++dy)
                    for (int32_t dx = -1; dx <= 1; ++dx) {
                        uint8_t &n = lev[(y + dy) * w + x + dx];
                        if (n == 0)
                            n = mark;
                    }
            }
    };
    // Fresh marks are excluded as sources; otherwise the ring would grow along the scan within a
    // single pass.
    ring([](uint8_t v) { return v != 0 && v != kRingLevel1; }, kRingLevel1);
    if (s.nOutlineMode == 2)
        ring([](uint8_t v) { return v == kRingLevel1; }, kRingLevel2);
}

void St_OutPut(void) { outputColours(); }

int32_t St_SetColorTab(const uint8_t *entries, int32_t row)
{
    if (entries == nullptr || row < 0 || row >= ST_COLOR_ROWS)
        return 0;
    // Copies the background and 16 levels only, leaving the ring entries 17 to 19 alone. The
    // caller's array must hold 17 bytes even when fewer levels are used.
    std::memcpy(St_ColorTab[row], entries, 17);
    return 1;
}

int32_t St_GetColorTab(uint8_t *entries, int32_t row)
{
    if (entries == nullptr || row < 0 || row >= ST_COLOR_ROWS)
        return 0;
    std::memcpy(entries, St_ColorTab[row], 17);
    return 1;
}

void St_ResetRasteriser(void)
{
    // Zero ages mark every slot empty. The cache key does not name the font, so cells from one
    // font would match characters of another unless this runs between them.
    std::memset(st_bufword, 0, sizeof(st_bufword));
    initColorTab();
}

namespace {

// Common start of St_Maindraw and St_DrawEmbedding: state, colour mode,
// outline mode, level buffer and grid. False ends the call.
bool prepare(int32_t w, int32_t h, uint8_t *output, int32_t levels, int32_t colorIndex, int32_t background,
             int32_t outlineColor, int32_t effects, int32_t margin)
{
    tagSTWORDSTATES &s = st_word_states;
    if (output == nullptr || !beginState(w, h, levels, effects, margin))
        return false;
    s.pOutput = output;
    s.pColorRow = nullptr;
    s.nColorMode = 0;
    if (colorIndex >= 0 && colorIndex < ST_COLOR_ROWS) {
        s.pColorRow = St_ColorTab[colorIndex];
        // Background 256 means transparent. Other values outside 0 to 255 fall back to the row's
        // own background, and a colour index outside the table leaves raw levels in the output.
        s.nColorMode = background == 256 ? 2 : 1;
        s.nBackground = (background >= 0 && background < 256) ? background : s.pColorRow[0];
    }
    s.nOutlineMode = 0;
    if (effects & 4) {
        s.nOutlineMode = (effects & 8) ? 2 : 1;
        // Shrinks the glyph by one pixel per side for each ring, making room for it in the cell.
        // This has to happen before St_SetAllValue turns the margin into sub-pixels.
        s.nMargin = margin - (s.nOutlineMode == 2 ? 4 : 2);
        // Written into the shared colour row, so the ring colour stays there for later calls until
        // it is set again.
        if (s.pColorRow != nullptr)
            s.pColorRow[17] = s.pColorRow[18] = s.pColorRow[19] = static_cast<uint8_t>(outlineColor);
    }
    if (s.nColorMode == 2) {
        // Transparent drawing needs separate levels, because the output still holds the picture
        // underneath.
        if (s.nCellBytes <= static_cast<int32_t>(sizeof(s_levelBuf))) {
            s.pLevels = s_levelBuf;
        } else {
            s_bigLevels.reset(new (std::nothrow) uint8_t[static_cast<size_t>(s.nCellBytes)]);
            if (!s_bigLevels)
                return false;
            s.pLevels = s_bigLevels.get();
        }
    } else {
        s.pLevels = output;
    }
    // Makes an undrawn cell blank: blankCell relies on these zeros when no colours are applied.
    std::memset(s.pLevels, 0, static_cast<size_t>(s.nCellBytes));
    return St_SetAllValue() != 0;
}

void blankCell()
{
    tagSTWORDSTATES &s = st_word_states;
    // Transparent output is left untouched and raw levels are already zero, so only the opaque
    // mode has anything to write.
    if (s.nColorMode == 1)
        std::memset(s.pLevels, s.nBackground, static_cast<size_t>(s.nCellBytes));
}

void finishLevels() { s_bigLevels.reset(); }

}  // namespace

// Draws one character: class and index are looked up, then the cell comes from the cache or is
// built from its outlines. The result is 0 on every path, so it does not tell a drawn cell from a
// blank one. Only the width is changed, for half-width characters; rows in output keep the
// requested width.
int32_t St_Maindraw(int32_t *w, int32_t *h, const uint8_t *chars, int32_t codeType, int32_t halfSet,
                    const tagSTFONTSTATES *states, uint8_t *output, int32_t levels, int32_t colorIndex,
                    int32_t background, int32_t outlineColor, int32_t cacheFlag, int32_t effects, int32_t margin)
{
    if (w == nullptr || h == nullptr || chars == nullptr)
        return 0;
    if (!prepare(*w, *h, output, levels, colorIndex, background, outlineColor, effects, margin)) {
        finishLevels();
        return 0;
    }
    // The embedded-character marker carries no record length here: a blank cell
    // (St_DrawEmbedding draws such records with their length).
    const bool embedded = chars[0] == 0xFF && chars[1] == 0xFF;
    int32_t wordClass = STF_CLASS_NONE;
    int32_t index = -1;
    if (states != nullptr && !embedded)
        index = St_GetWordID(St_CodeToWordno(chars, codeType, states), &wordClass, states);
    // Also covers null states, which is why the code below can use them unchecked.
    if (index < 0) {
        blankCell();
        finishLevels();
        return 0;
    }
    // Other classes use set 1 throughout, so the same character has one cache key whatever set was
    // asked for.
    if (halfSet < 1 || halfSet > states->nHalfSetCount || wordClass != STF_CLASS_HALF)
        halfSet = 1;
    // Done before the cache lookup so that a hit reports the narrowed width too. Table entries are
    // 128ths: width 16 with entry 64 gives 8.
    if (wordClass == STF_CLASS_HALF) {
        const int32_t entry = states->pWidthTables[halfSet - 1][index];
        *w = std::clamp(static_cast<int32_t>((static_cast<int64_t>(*w) * entry) >> 7), 0, *w);
    }
    if (cacheFlag && st_word_states.nWidth <= kCacheCellMax && st_word_states.nHeight <= kCacheCellMax &&
        St_FindBufWord(index, wordClass, halfSet)) {
        finishLevels();
        return 0;
    }
    if (!takeFillBuffer()) {
        finishLevels();
        return 0;
    }
    if (wordClass == STF_CLASS_IDEOGRAPH) {
        const int32_t off = read24(states, states->pIdeographIndex, static_cast<uint64_t>(index) * 3);
        if (off >= 0) {
            Cursor in{states->pImage, states->nImageSize, 0, true};
            const uint64_t at = static_cast<uint64_t>(states->pCompositions - states->pImage) + static_cast<uint64_t>(off);
            if (at < states->nImageSize) {
                in.pos = static_cast<uint32_t>(at);
                drawComponents(states, in, false);
            }
        }
    } else if (wordClass == STF_CLASS_SYMBOL) {
        const int64_t entry = static_cast<int64_t>(states->nSymbolStart) + index;
        // Keeps a symbol index from running on into the half-width outlines that begin at
        // nHalfStart.
        if (entry < static_cast<int64_t>(states->nHalfStart))
            drawEntry(states, entry);
    } else {
        // Each set has 224 consecutive entries, so set 2 with index 5 is entry nHalfStart + 229.
        drawEntry(states, static_cast<int64_t>(states->nHalfStart) + index +
                              static_cast<int64_t>(halfSet - 1) * STF_HALF_PER_SET);
    }
    St_anti_fd_gb_out(index, wordClass, halfSet, cacheFlag);
    releaseFillBuffer();
    finishLevels();
    return 0;
}

// Draws a character whose composition record is supplied by the caller: one width ratio byte, then
// the component list. References still go to the loaded font's outlines, while inline outlines
// come from the record.
int32_t St_DrawEmbedding(int32_t *w, int32_t *h, const uint8_t *record, uint32_t recordSize,
                         const tagSTFONTSTATES *states, uint8_t *output, int32_t levels, int32_t colorIndex,
                         int32_t background, int32_t outlineColor, int32_t effects, int32_t margin)
{
    if (w == nullptr || h == nullptr || record == nullptr || states == nullptr)
        return 0;
    if (!prepare(*w, *h, output, levels, colorIndex, background, outlineColor, effects, margin)) {
        finishLevels();
        return 0;
    }
    Cursor in{record, recordSize, 0, true};
    const int32_t ratio = in.u8();
    if (!in.ok || !takeFillBuffer()) {
        finishLevels();
        return 0;
    }
    St_GetEmbeddingCharW(w, *h, static_cast<uint8_t>(ratio));
    drawComponents(states, in, true);
    // The cache flag is 0 because a record has no character index to be found by; the other
    // arguments are then unused.
    St_anti_fd_gb_out(0, STF_CLASS_IDEOGRAPH, 1, 0);
    releaseFillBuffer();
    finishLevels();
    return 0;
}

int32_t GetColIndex(const uint8_t *palette, int32_t r, int32_t g, int32_t b, int32_t skip)
{
    if (palette == nullptr)
        return -1;
    // The largest accepted distance depends on the strongest channel: 40 for green, 60 for red and
    // 80 for blue. Greys count as green because ties go to it first.
    const int32_t limit = (g >= r && g >= b) ? 40 : (r >= b ? 60 : 80);
    int32_t best = -1, bestDistance = limit;
    for (int32_t i = 0; i < 256; ++i) {
        // A skip value outside 0 to 255, such as -1, excludes nothing.
        if (i == skip)
            continue;
        const uint8_t *p = palette + 3 * i;
        const int32_t d = std::abs(p[0] - r) + std::abs(p[1] - g) + std::abs(p[2] - b);
        if (d == 0)
            return i;
        // Strictly smaller, so equal distances keep the lowest index and a colour right at the
        // limit is refused, giving -1.
        if (d < bestDistance) {
            bestDistance = d;
            best = i;
        }
    }
    return best;
}

int32_t St_AutoMatch(int32_t fg, int32_t bg, const uint8_t *palette, int32_t excluded, int32_t row, int32_t levels)
{
    if (palette == nullptr || fg < 0 || fg > 255 || bg < 0 || bg > 255 || row < 0 || row >= ST_COLOR_ROWS ||
        levels < 1 || levels > 16)
        return 0;
    const uint8_t *f = palette + 3 * fg;
    const uint8_t *k = palette + 3 * bg;
    uint8_t *entries = St_ColorTab[row];
    // Runs from full coverage down because a level with no close palette colour copies the one
    // above it; the top level falls back to fg.
    for (int32_t i = levels; i >= 0; --i) {
        // Linear blend per channel: with 16 levels, i = 4 takes 12 parts background and 4 parts
        // foreground.
        const int32_t r = ((levels - i) * k[0] + i * f[0]) / levels;
        const int32_t g = ((levels - i) * k[1] + i * f[1]) / levels;
        const int32_t b = ((levels - i) * k[2] + i * f[2]) / levels;
        const int32_t index = GetColIndex(palette, r, g, b, excluded);
        if (index >= 0)
            entries[i] = static_cast<uint8_t>(index);
        else
            entries[i] = i == levels ? static_cast<uint8_t>(fg) : entries[i + 1];
    }
    return 1;
}

// Builds a colour ramp from start to end, both with red in bits 16 to 23, green in 8 to 15 and
// blue in 0 to 7. It writes levels + 1 entries to each array, so 16 levels need room for 17.
void St_GetLevCol(uint32_t start, uint32_t end, int32_t contrast, int32_t levels, uint8_t *r, uint8_t *g, uint8_t *b)
{
    (void)contrast;
    if (levels < 1 || levels > 16 || r == nullptr || g == nullptr || b == nullptr)
        return;
    auto channel = [](uint32_t c, int shift) { return static_cast<int32_t>((c >> shift) & 0xFF); };
    for (int32_t i = 0; i <= levels; ++i) {
        // Weight of the end colour in 256ths; with 16 levels the step is 16, so i = 4 gives 64, a
        // quarter.
        const int32_t w = std::min(256, i * (256 / levels));
        r[i] = static_cast<uint8_t>(((256 - w) * channel(start, 16) + w * channel(end, 16)) / 256);
        g[i] = static_cast<uint8_t>(((256 - w) * channel(start, 8) + w * channel(end, 8)) / 256);
        b[i] = static_cast<uint8_t>(((256 - w) * channel(start, 0) + w * channel(end, 0)) / 256);
    }
}
