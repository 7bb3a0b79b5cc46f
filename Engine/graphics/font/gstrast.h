/*
 * Stroke-font rasteriser: turns one character of a loaded stroke font into a
 * w x h cell of coverage levels 0..L (L = 4, 6, 8, 12 or 16). Outlines (one,
 * or several components placed with offsets and scales) are interpreted into
 * edges in 1/64 sub-pixel units, curves flattened into 2 to 6 segments, the
 * edges filled with the even-odd rule into a one-bit super-sampled buffer, and
 * the set sub-pixels of each pixel counted. Optional steps soften horizontal
 * edges, sharpen, add outline rings, cache small cells and map levels through
 * a colour table. Called by the stroke-font engine (gstfont), one character at
 * a time; all state is module-global.
 */
#ifndef NAVI_ENGINE_GSTRAST_H
#define NAVI_ENGINE_GSTRAST_H

#include "Engine/graphics/font/gstfont.h"

GEXTERN_C_BEGIN

#define ST_MAX_ROWS 402        /* sample rows of the crossing table */
#define ST_MAX_CROSSINGS 50    /* crossings kept per sample row */
#define ST_FILL_BYTES 2500     /* fill buffer kept with the rasteriser */
#define ST_WORD_CACHE 100      /* cells in the word cache */
#define ST_COLOR_ROWS 100

/* Render state of the character being drawn. */
typedef struct tagSTWORDSTATES {
    uint32_t nOutlineOffset;   /* offset of the part's outline in the data area */
    int32_t nOffsetX;
    int32_t nScaleX;
    int32_t nOffsetY;          /* plus 25 */
    int32_t nScaleY;
    int32_t nLevels;
    int32_t nWidth;
    int32_t nHeight;
    int32_t nSubWidth;
    int32_t nSubHeight;
    uint8_t *pColorRow;
    uint8_t *pLevels;
    uint8_t *pOutput;
    int32_t nCellBytes;
    int32_t nSegments;
    int32_t nFillRowBytes;
    int32_t nFillRows;
    int32_t nFillBytes;
    int32_t bSoften;
    int32_t bSharpen;
    int32_t nMarginY;          /* ky x margin */
    int32_t nMarginX;          /* kx x margin */
    int32_t nMargin;
    int32_t nColorMode;        /* 0 none, 1 mapped, 2 mapped over a transparent background */
    int32_t nBackground;
    int32_t nOutlineMode;      /* 0 none, 1 one ring, 2 two rings */
    int32_t bRowFlip;
} tagSTWORDSTATES;

extern tagSTWORDSTATES st_word_states;

/* Renders one character into output (w x h bytes). Half-width characters
 * return their narrower width in *w. Returns 0. */
int32_t St_Maindraw(int32_t *w, int32_t *h, const uint8_t *chars, int32_t codeType, int32_t halfSet,
                    const tagSTFONTSTATES *states, uint8_t *output, int32_t levels, int32_t colorIndex,
                    int32_t background, int32_t outlineColor, int32_t cacheFlag, int32_t effects, int32_t margin);
/* Renders a character given inline: record of recordSize bytes (width ratio,
 * component flags, components); then as St_Maindraw. */
int32_t St_DrawEmbedding(int32_t *w, int32_t *h, const uint8_t *record, uint32_t recordSize,
                         const tagSTFONTSTATES *states, uint8_t *output, int32_t levels, int32_t colorIndex,
                         int32_t background, int32_t outlineColor, int32_t effects, int32_t margin);

/* Steps, exposed for tests. */
int32_t St_SetAllValue(void);
void St_Line_Up(int32_t x0, int32_t y0, int32_t x1, int32_t y1);
void St_MoveTo(int32_t x, int32_t y);
void St_Line_To(int32_t x, int32_t y);
void St_Bezier_To(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3);
void St_FillBuf(void);
/* Crossings recorded for sample row k (count; the x values into out). */
int32_t St_GetRowCrossings(int32_t row, int32_t *out, int32_t capacity);
/* Clears the crossings, the fill buffer and the level buffer for a cell of
 * the current state (tests drive the edge steps directly with it). */
int32_t St_BeginCell(int32_t w, int32_t h, int32_t levels, int32_t margin, uint8_t *levelsOut);
void St_EndCell(void);
void St_Anti4lev(void);
void St_Anti6lev(void);
void St_Anti8lev(void);
void St_Anti12lev(void);
void St_Anti16lev(void);
void St_Fd4lev(void);
void St_Fd6lev(void);
void St_Fd8lev(void);
void St_Fd12lev(void);
void St_Fd16lev(void);
void Sharp_Gauss(void);
void St_GouBian(void);
void St_OutPut(void);

/* Colour tables: entries 0..16 of a row; 1, or 0 for a row above 99. */
int32_t St_SetColorTab(const uint8_t *entries, int32_t row);
int32_t St_GetColorTab(uint8_t *entries, int32_t row);
/* Palette helpers of palette displays (the text front does not use them).
 * Nearest palette index (256 RGB triples) to (r, g, b), never `skip`, within
 * the limit of the colour's largest channel (green 40, red 60, else 80); an
 * exact match wins at once; -1 when none. */
int32_t GetColIndex(const uint8_t *palette, int32_t r, int32_t g, int32_t b, int32_t skip);
/* Fills colour-table row `row` with palette indexes for the ramp from the
 * background index to the foreground index over `levels` levels; 1, or 0 for
 * bad arguments. */
int32_t St_AutoMatch(int32_t fg, int32_t bg, const uint8_t *palette, int32_t excluded, int32_t row, int32_t levels);
/* Colour ramp of levels + 1 entries from start to end (0xRRGGBB) into the
 * three channel arrays; a contrast other than 0 is treated as 0. */
void St_GetLevCol(uint32_t start, uint32_t end, int32_t contrast, int32_t levels, uint8_t *r, uint8_t *g, uint8_t *b);

/* Empties the word cache and restores the initial colour tables. */
void St_ResetRasteriser(void);

GEXTERN_C_END

#endif
