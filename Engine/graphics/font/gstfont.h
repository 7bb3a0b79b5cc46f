/*
 * Stroke-font engine: the "STCF" font file (loading, header decoding,
 * character numbers and classes, widths) and the text operations (STI_*)
 * that draw map text with it, in software pixels, as OpenGL ES glyph quads or
 * as cached label textures. The text front (gfont) dispatches here when the
 * configured font is not a TrueType file; turning one character into a cell
 * of coverage levels is the rasteriser (gstrast).
 *
 * The file stays in memory while loaded and its tables are used in place;
 * every table is checked against the file length when the font is loaded, and
 * every outline byte is read through a bounded reader when drawn, so a hostile
 * file is refused or draws blank cells, never reads outside the image.
 */
#ifndef NAVI_ENGINE_GSTFONT_H
#define NAVI_ENGINE_GSTFONT_H

#include "Engine/graphics/font/gfont.h"
#include "Engine/graphics/font/gglyph.h"

GEXTERN_C_BEGIN

/* Sizes of the file layout. */
#define STF_HEADER_SIZE 1104
#define STF_WIDTH_TABLE_OFFSET 208
#define STF_HALF_PER_SET 224
#define STF_UNICODE_ENTRIES 65536
#define STF_NO_CHAR 0xFFFF

/* Decoded header of a loaded font. The first sixteen members are the font
 * states; the last five bound the image for the checked readers. */
typedef struct tagSTFONTSTATES {
    int32_t nFontMode;                  /* numbering of the character numbers */
    const uint8_t *pHalfEntries;        /* first half-width entry of the outline offset table */
    const uint8_t *pSymbolEntries;      /* first symbol entry */
    int32_t nIdeographCount;            /* I */
    const uint8_t *pUnicodeTable;       /* 65,536 u16 character numbers, or null */
    int32_t nHalfSetCount;              /* S */
    int32_t (*pWidthTables)[STF_HALF_PER_SET]; /* S width tables (copied out of the file) */
    const uint8_t *apOtherTables[4];    /* other encodings (not used) */
    const uint8_t *pOutlineData;        /* outline data area */
    const uint8_t *pOutlineTable;       /* outline offset table, 3 bytes per entry */
    const uint8_t *pIdeographIndex;     /* 3 bytes per ideograph */
    const uint8_t *pCompositions;       /* composition records */
    int32_t nOutlineCount;              /* E */
    const uint8_t *pImage;              /* the file image */
    uint32_t nImageSize;
    uint32_t nSymbolStart;              /* entry numbers of the symbol and half-width starts */
    uint32_t nHalfStart;
    uint32_t nIdeographIndexBytes;
} tagSTFONTSTATES;

/* Character classes of St_GetWordID. */
#define STF_CLASS_NONE 0
#define STF_CLASS_HALF 1
#define STF_CLASS_SYMBOL 2
#define STF_CLASS_IDEOGRAPH 3

/* The stroke font's logical font: eleven words handed to the rasteriser. */
typedef struct tagSTLOGFONT {
    int32_t nWidth;
    int32_t nHeight;
    int32_t nCodeType;        /* 2: UTF-16 through the font's table */
    int32_t nLevels;          /* anti-alias levels */
    int32_t nMargin;
    int32_t nColorIndex;      /* colour-table row, -1 none */
    int32_t nHalfSet;         /* half-width set, 1-based */
    int32_t nBackground;
    int32_t nOutlineColor;
    int32_t nWordCache;       /* 1: small cells go through the word cache */
    int32_t nEffects;         /* bit 0 soften, 1 sharpen, 2 one ring, 3 two rings */
} tagSTLOGFONT;

extern uint8_t *stf_pfontbuf;
extern tagSTFONTSTATES *stf_pfont_states;
extern tagSTLOGFONT g_STLogFont;

/* ---- File ------------------------------------------------------------------------ */

/* Decoded states of a file image of size bytes, or null (bad magic, a table
 * outside the image, wrong counts, no half-width set, no memory). */
tagSTFONTSTATES *St_GetFontStates(const uint8_t *image, uint32_t size);
/* 1 decoded into states, 0 not (states left cleared). */
int32_t St_InitFontStates(const uint8_t *image, uint32_t size, tagSTFONTSTATES *states);
void St_DestoryFontStates(tagSTFONTSTATES *states);
int32_t St_GetFontMode(const tagSTFONTSTATES *states);
int32_t St_GetFontHalfFhNum(const tagSTFONTSTATES *states);
/* Character number of the character bytes (code type 2: one UTF-16 unit,
 * little-endian); 0xFFFF when none. */
int32_t St_CodeToWordno(const uint8_t *chars, int32_t codeType, const tagSTFONTSTATES *states);
/* Index within the class (class out 1, 2, 3), or -1 with class 0. */
int32_t St_GetWordID(int32_t wordno, int32_t *wordClass, const tagSTFONTSTATES *states);
/* Narrows *width for a half-width character of the given set. */
void St_GetCharWidth(int32_t *width, int32_t *height, const uint8_t *chars, int32_t codeType, int32_t halfSet,
                     const tagSTFONTSTATES *states);
/* width x ratio / 128, at most the width (ratio 0 keeps it). */
void St_GetEmbeddingCharW(int32_t *width, int32_t height, uint8_t ratio);

/* Reads the whole file at path; 1 loaded (or already loaded), 0 not. */
int32_t LoadFont(const GCHAR *path);
void ReleaseFont(void);

/* Renders one character with the logical font's words into buffer (rows of
 * the requested width); width and height come back (narrower for half-width
 * characters). */
int32_t GetCharData(int32_t *width, int32_t *height, const uint8_t *chars, uint8_t *buffer, const tagSTLOGFONT *logFont);
/* (height shl 16) or the summed width when above 0, else the sum. */
int32_t GetTextWidth(const GCHAR *text, int32_t count, int32_t fontWidth, int32_t fontHeight, int32_t codeType,
                     int32_t halfSet);

/* ---- Text ------------------------------------------------------------------------ */

int32_t STI_InitFont(const GCHAR *path);
int32_t STI_DeInitFont(void);
tagGGLYPH *STI_GetCharData(tagGGITEXTATTR *attr, uint16_t code);
int32_t STI_GetStringPixelSize(const GCHAR *text, int32_t count, tagGGITEXTATTR *attr);
int32_t STI_DrawTextTTF(tagGGIATTR *attr, tagGGITEXTITEM *item);
int32_t STI_DrawTextTTFGL(tagGGIATTR *attr, tagGGITEXTITEM *item);
int32_t STI_DrawTextTexture(tagGGIATTR *attr, tagGGITEXTITEM *item);

GEXTERN_C_END

#endif
