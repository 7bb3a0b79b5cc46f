/*
 * Glyph textures and text of the OpenGL ES 2 backend (gtextgl.h).
 */
#include "Engine/graphics/gl/gtextgl.h"

#include <algorithm>
#include <cstring>

#include "Engine/frame/base/gmem.h"
#include "Engine/frame/base/gnumeric.h"
#include "Engine/graphics/gl/garea.h"
#include "Engine/graphics/gl/ggles.h"
#include "Engine/graphics/gl/glcm.h"
#include "Engine/graphics/gl/gmatrix.h"
#include "Engine/graphics/gl/grender.h"

namespace {

constexpr int32_t kBuckets = 32;
constexpr int32_t kStyles = 2;
constexpr int32_t kMinSide = 8;
// A cell holds a glyph's square and a border of one texel on every side.
constexpr int32_t kBorder = 1;
constexpr size_t kStagingBytes = (GTEXT_MAX_SIDE + 2 * kBorder) * (GTEXT_MAX_SIDE + 2 * kBorder);
constexpr int32_t kFloats = 5;
// Pages of a class: square, a power of two of at least 16 cells a side and
// at most 1,024 texels, filled with as many rows of cells as fit; enough
// pages for the class budget, each made when its first cell is used.
constexpr int32_t kMinCellsPerRow = 16;
constexpr int32_t kMaxPageSide = 1024;
constexpr int32_t kMinCellsPerPage = (kMaxPageSide / (GTEXT_MAX_SIDE + 2 * kBorder)) *
                                     (kMaxPageSide / (GTEXT_MAX_SIDE + 2 * kBorder));
constexpr int32_t kMaxPages = (GTEXT_CLASS_BUDGET + kMinCellsPerPage - 1) / kMinCellsPerPage;

struct CharClass {
    int32_t nBudget;
    int32_t nCount;
    tagGCHARTEX *pstHead;
    tagGCHARTEX *pstTail;
    uint32_t aunPages[kMaxPages];
};

// The largest square side of a class (class 0 also takes the sides below 8).
int32_t ClassSide(int32_t cls) {
    return kMinSide << cls;
}

int32_t CellPitch(int32_t cls) {
    return ClassSide(cls) + 2 * kBorder;
}

int32_t PageSide(int32_t cls) {
    return std::min(kMaxPageSide, GCalc_MinPowOf2(kMinCellsPerRow * CellPitch(cls)));
}

int32_t CellsPerRow(int32_t cls) {
    return PageSide(cls) / CellPitch(cls);
}

int32_t CellsPerPage(int32_t cls) {
    return CellsPerRow(cls) * CellsPerRow(cls);
}


struct CharBucket {
    tagGCHARINFO *pstHead;
    int32_t nCount;
};

struct CharMgr {
    CharClass astClass[GTEXT_CLASSES];
    CharBucket astBucket[GTEXT_MAX_SIZE + 1][kBuckets][kStyles];
};

CharMgr s_CharMgr;
uint8_t *s_pFontBits = nullptr;
int64_t s_nRendered = 0;

CharBucket &BucketOf(int32_t size, uint16_t code, int32_t style) {
    return s_CharMgr.astBucket[size][code % kBuckets][style];
}

void UnlinkInfo(CharBucket &b, tagGCHARINFO *e) {
    if (e->pstPrev != nullptr) {
        e->pstPrev->pstNext = e->pstNext;
    } else {
        b.pstHead = e->pstNext;
    }
    if (e->pstNext != nullptr) {
        e->pstNext->pstPrev = e->pstPrev;
    }
    e->pstPrev = e->pstNext = nullptr;
}

void PushInfo(CharBucket &b, tagGCHARINFO *e) {
    e->pstPrev = nullptr;
    e->pstNext = b.pstHead;
    if (b.pstHead != nullptr) {
        b.pstHead->pstPrev = e;
    }
    b.pstHead = e;
}

void UnlinkTex(CharClass &c, tagGCHARTEX *t) {
    if (t->pstPrev != nullptr) {
        t->pstPrev->pstNext = t->pstNext;
    } else {
        c.pstHead = t->pstNext;
    }
    if (t->pstNext != nullptr) {
        t->pstNext->pstPrev = t->pstPrev;
    } else {
        c.pstTail = t->pstPrev;
    }
    t->pstPrev = t->pstNext = nullptr;
}

void AppendTex(CharClass &c, tagGCHARTEX *t) {
    t->pstNext = nullptr;
    t->pstPrev = c.pstTail;
    if (c.pstTail != nullptr) {
        c.pstTail->pstNext = t;
    } else {
        c.pstHead = t;
    }
    c.pstTail = t;
}

void PushTex(CharClass &c, tagGCHARTEX *t) {
    t->pstPrev = nullptr;
    t->pstNext = c.pstHead;
    if (c.pstHead != nullptr) {
        c.pstHead->pstPrev = t;
    } else {
        c.pstTail = t;
    }
    c.pstHead = t;
}

int32_t ClassOfSide(int32_t side) {
    return side <= kMinSide ? 0 : GTextRender_GetCharTexType(side);
}

void DrawVertices(const float *v, int32_t count, int32_t mode) {
    GLCM_BindBuffer(GLCM_ARRAY_BUFFER, 0);
    GLCM_VertexAttribPointer(GSHADER_ATTR_VERTEX, 3, GLCM_FLOAT, 0, kFloats * sizeof(float), v);
    GLCM_VertexAttribPointer(GSHADER_ATTR_TEXCOORD, 2, GLCM_FLOAT, 0, kFloats * sizeof(float), v + 3);
    GLCM_DrawArrays(mode, 0, count);
}

void Put(float *v, float x, float y, float z, float s, float t) {
    v[0] = x;
    v[1] = y;
    v[2] = z;
    v[3] = s;
    v[4] = t;
}

// A vertex whose glyph coordinates (u, v) are taken to the glyph's page.
void PutGlyph(const tagGCHARTEX *tex, float *out, float x, float y, float z, float u, float v) {
    Put(out, x, y, z, tex->fU0 + u * tex->fScale, tex->fV0 + v * tex->fScale);
}

}  // namespace

int32_t GTextRender_GetCharTexType(int32_t side) {
    switch (side) {
    case 8:
        return 0;
    case 16:
        return 1;
    case 32:
        return 2;
    default:
        return 3;
    }
}

int32_t GTextRender_GenCharTexture(tagGCHARTEX *tex, const uint8_t *bits, int32_t width, int32_t height) {
    const int32_t side = GCalc_MinPowOf2(std::max(width, height));
    if (tex == nullptr || s_pFontBits == nullptr || bits == nullptr || width <= 0 || height <= 0 ||
        side > GTEXT_MAX_SIDE) {
        return 0;
    }
    const int32_t cls = ClassOfSide(side);
    const int32_t perPage = CellsPerPage(cls);
    if (tex->nCell < 0 || tex->nCell >= perPage * kMaxPages) {
        return 0;
    }
    CharClass &klass = s_CharMgr.astClass[cls];
    uint32_t &page = klass.aunPages[tex->nCell / perPage];
    const int32_t pageSide = PageSide(cls);
    GLCM_PixelStore(1);
    if (page == 0 || GLCM_IsTexture(page) == 0) {
        page = 0;
        GLCM_GenTextures(1, &page);
        if (page == 0) {
            return 0;
        }
        GLCM_BindTexture(page);
        GLCM_TexFilter(GLCM_LINEAR, GLCM_LINEAR);
        GLCM_TexWrap(GLCM_CLAMP_TO_EDGE, GLCM_CLAMP_TO_EDGE);
        // Only the cells are ever read, each after its upload.
        GLCM_TexImage2D(0, GLCM_ALPHA, pageSide, pageSide, GLCM_ALPHA, GLCM_UNSIGNED_BYTE, nullptr);
    } else {
        GLCM_BindTexture(page);
    }
    // The square (coverage, zero beyond the glyph) inside its border, whose
    // texels repeat the square's edge texels as clamp-to-edge would.
    const int32_t pitch = side + 2 * kBorder;
    auto at = [pitch](int32_t x, int32_t y) { return s_pFontBits + static_cast<ptrdiff_t>(y) * pitch + x; };
    std::memset(s_pFontBits, 0, static_cast<size_t>(pitch) * static_cast<size_t>(pitch));
    for (int32_t row = 0; row < height; ++row) {
        std::memcpy(at(kBorder, kBorder + row), bits + static_cast<size_t>(row) * static_cast<size_t>(width),
                    static_cast<size_t>(width));
    }
    for (int32_t y = kBorder; y < kBorder + side; ++y) {
        *at(0, y) = *at(kBorder, y);
        *at(pitch - 1, y) = *at(pitch - 1 - kBorder, y);
    }
    std::memcpy(at(0, 0), at(0, kBorder), static_cast<size_t>(pitch));
    std::memcpy(at(0, pitch - 1), at(0, pitch - 1 - kBorder), static_cast<size_t>(pitch));
    const int32_t cell = tex->nCell % perPage;
    const int32_t x0 = cell % CellsPerRow(cls) * CellPitch(cls);
    const int32_t y0 = cell / CellsPerRow(cls) * CellPitch(cls);
    GLCM_TexSubImage2D(0, x0, y0, pitch, pitch, GLCM_ALPHA, GLCM_UNSIGNED_BYTE, s_pFontBits);
    tex->unTexture = page;
    tex->usSide = static_cast<uint16_t>(side);
    tex->ucWidth = static_cast<uint8_t>(width);
    tex->ucHeight = static_cast<uint8_t>(height);
    tex->fU = static_cast<float>(width) / static_cast<float>(side);
    tex->fV = static_cast<float>(height) / static_cast<float>(side);
    // Whole texels over a power of two: exact.
    tex->fU0 = static_cast<float>(x0 + kBorder) / static_cast<float>(pageSide);
    tex->fV0 = static_cast<float>(y0 + kBorder) / static_cast<float>(pageSide);
    tex->fScale = static_cast<float>(side) / static_cast<float>(pageSide);
    return 1;
}

tagGCHARINFO *GTextRender_GetCharInfo(uint16_t code, int32_t size, int32_t style) {
    // Sizes outside the bucket table are refused rather than folded onto
    // another size, which would hand back a glyph of the wrong size.
    if (size <= 0 || size > GTEXT_MAX_SIZE) {
        return nullptr;
    }
    style = style != 0 ? 1 : 0;
    CharBucket &bucket = BucketOf(size, code, style);
    tagGCHARINFO *entry = bucket.pstHead;
    while (entry != nullptr && !(entry->usCode == code && entry->ucSize == size)) {
        entry = entry->pstNext;
    }
    if (entry == nullptr) {
        const uint8_t *bits = nullptr;
        int32_t w = 0;
        int32_t h = 0;
        if (g_CBFunc.pfnGetCharBmp == nullptr || g_CBFunc.pfnGetCharBmp(code, size, style, &bits, &w, &h) == 0 ||
            bits == nullptr || w <= 0 || h <= 0 || std::max(w, h) > GTEXT_MAX_SIDE) {
            return nullptr;
        }
        const int32_t cls = ClassOfSide(GCalc_MinPowOf2(std::max(w, h)));
        CharClass &klass = s_CharMgr.astClass[cls];
        tagGCHARTEX *tex = nullptr;
        const bool reused = klass.nCount >= klass.nBudget && klass.pstTail != nullptr;
        if (reused) {
            tex = klass.pstTail;
            UnlinkTex(klass, tex);
            --klass.nCount;
            if (tex->pstInfo != nullptr) {
                tagGCHARINFO *old = tex->pstInfo;
                CharBucket &oldBucket = BucketOf(old->ucSize, old->usCode, old->ucStyle);
                UnlinkInfo(oldBucket, old);
                --oldBucket.nCount;
                Gfree(old);
                tex->pstInfo = nullptr;
            }
        } else {
            tex = static_cast<tagGCHARTEX *>(Gmalloc(sizeof(tagGCHARTEX)));
            if (tex == nullptr) {
                return nullptr;
            }
            std::memset(tex, 0, sizeof(*tex));
            // Records are only given back all at once, so the records of
            // the class hold the cells below its count.
            tex->nCell = klass.nCount;
        }
        entry = static_cast<tagGCHARINFO *>(Gmalloc(sizeof(tagGCHARINFO)));
        if (entry == nullptr || GTextRender_GenCharTexture(tex, bits, w, h) == 0) {
            Gfree(entry);
            if (reused) {
                // The record keeps its cell, empty, as the next to be reused.
                tex->pstInfo = nullptr;
                AppendTex(klass, tex);
                ++klass.nCount;
            } else {
                Gfree(tex);
            }
            return nullptr;
        }
        ++s_nRendered;
        std::memset(entry, 0, sizeof(*entry));
        entry->usCode = code;
        entry->ucSize = static_cast<uint8_t>(size);
        entry->ucStyle = static_cast<uint8_t>(style);
        entry->pstTex = tex;
        tex->pstInfo = entry;
        ++bucket.nCount;
        ++klass.nCount;
        PushInfo(bucket, entry);
        PushTex(klass, tex);
        return entry;
    }
    UnlinkInfo(bucket, entry);
    PushInfo(bucket, entry);
    const int32_t cls = ClassOfSide(entry->pstTex->usSide);
    UnlinkTex(s_CharMgr.astClass[cls], entry->pstTex);
    PushTex(s_CharMgr.astClass[cls], entry->pstTex);
    return entry;
}

namespace {

// The four vertices (x, y, 0, u, v) of an upright or turned screen glyph,
// drawn as a strip.
void BuildChar2D(const tagGCHARTEX *tex, const float *position, const float *box, int32_t angle, int32_t snap,
                 float *out) {
    const float c = static_cast<float>(Gcosx(angle));
    const float s = static_cast<float>(Gsinx(-angle));
    auto rot = [c, s](float x, float y) { return tagGVEC2F{x * c - y * s, y * c + x * s}; };
    const float px = position[0], py = position[1];
    const float w = box[2] / 2.0f, h = box[3] / 2.0f;
    const tagGVEC2F e[4] = {rot(-w, -h), rot(-w, h), rot(w, -h), rot(w, h)};
    const float uv[4][2] = {{0, 0}, {0, tex->fV}, {tex->fU, 0}, {tex->fU, tex->fV}};
    for (int32_t i = 0; i < 4; ++i) {
        float x = px + e[i].x;
        float y = py + e[i].y;
        if (snap == 1) {
            x = static_cast<float>(static_cast<int32_t>(x));
            y = static_cast<float>(static_cast<int32_t>(y));
        }
        PutGlyph(tex, out + i * kFloats, x, y, 0.0f, uv[i][0], uv[i][1]);
    }
}

}  // namespace

void GTextRender_DrawChar2D(const tagGCHARTEX *tex, const float *position, const float *box, int32_t angle,
                            int32_t snap, float *out) {
    BuildChar2D(tex, position, box, angle, snap, out);
    DrawVertices(out, 4, GLCM_TRIANGLE_STRIP);
}

void GTextRender_DrawChar(const tagGCHARTEX *tex, const float *position, const float *box, float *out) {
    const float w = static_cast<float>(tex->ucWidth);
    const float h = static_cast<float>(tex->ucHeight);
    const float left = static_cast<float>(static_cast<int32_t>(position[0] + (box[2] - w) / 2.0f));
    const float top = static_cast<float>(static_cast<int32_t>(position[1] + (box[3] - h) / 2.0f));
    PutGlyph(tex, out, left, top, 0.0f, 0, 0);
    PutGlyph(tex, out + kFloats, left, top + h, 0.0f, 0, tex->fV);
    PutGlyph(tex, out + 2 * kFloats, left + w, top, 0.0f, tex->fU, 0);
    PutGlyph(tex, out + 3 * kFloats, left + w, top + h, 0.0f, tex->fU, tex->fV);
    DrawVertices(out, 4, GLCM_TRIANGLE_STRIP);
}

namespace {

// The six vertices (x, 0, z, u, v) of a glyph on the map plane, drawn as
// two triangles.
void BuildChar3D(const tagGCHARTEX *tex, const float *position, const float *box, int32_t angle, float *out) {
    const int32_t a = static_cast<int32_t>(g_CurMapObjAttr.fRotation) - angle + 180;
    const float c = a == 0 ? 1.0f : static_cast<float>(Gcosx(a));
    const float s = a == 0 ? 0.0f : static_cast<float>(Gsinx(a));
    auto rot = [c, s](float x, float y) { return tagGVEC2F{x * c - y * s, y * c + x * s}; };
    const float w = GRender_Length2DTo3D(static_cast<float>(static_cast<int32_t>(box[2])));
    const float h = GRender_Length2DTo3D(static_cast<float>(static_cast<int32_t>(box[3])));
    const float d = GRender_Length2DTo3D(static_cast<float>(static_cast<int32_t>(-box[1])));
    // b0 moves the quad along its own reading direction (the way its u
    // grows), so that the glyphs of a line laid out from one anchor follow
    // each other instead of piling up on the anchor.
    tagGVEC2F along = rot(GRender_Length2DTo3D(box[0]), 0.0f);
    along.x *= g_fLatRateRp;
    const float px = position[0] + along.x, py = position[1] - d + along.y;
    tagGVEC2F ea = rot(-w / 2.0f, -h / 2.0f);
    tagGVEC2F eb = rot(w / 2.0f, -h / 2.0f);
    ea.x *= g_fLatRateRp;
    eb.x *= g_fLatRateRp;
    const float u = tex->fU, v = tex->fV;
    PutGlyph(tex, out, px + ea.x, 0.0f, py + ea.y, 0, 0);
    PutGlyph(tex, out + 5, px - eb.x, 0.0f, py - eb.y, 0, v);
    PutGlyph(tex, out + 10, px + eb.x, 0.0f, py + eb.y, u, 0);
    PutGlyph(tex, out + 15, px + eb.x, 0.0f, py + eb.y, u, 0);
    PutGlyph(tex, out + 20, px - eb.x, 0.0f, py - eb.y, 0, v);
    PutGlyph(tex, out + 25, px - ea.x, 0.0f, py - ea.y, u, v);
}

// At most this many glyphs of a string are drawn grouped by texture; far
// below a class's texture budget, so fetching them cannot reuse the texture
// of a glyph fetched before in the same string.
constexpr int32_t kGroupGlyphs = 64;
static_assert(kGroupGlyphs < GTEXT_CLASS_BUDGET);
// Screen pixels that must part two glyph quads before their order may
// change: far above the rasteriser's sub-pixel snapping and float rounding.
constexpr float kGlyphGap = 1.0f / 16.0f;

struct GlyphQuad {
    const tagGCHARTEX *pstTex;
    float afVertices[6 * kFloats];
    int32_t nCount;  // 4: strip, 6: triangles
    float afBox[4];  // screen pixels: left, top, right, bottom
};

// The screen box of a quad under the matrix the shader uses; false when a
// vertex lies at or behind the eye (no box).
bool ScreenBox(const float *mvp, const tagGRECT &view, GlyphQuad &q) {
    float box[4] = {0, 0, 0, 0};
    for (int32_t k = 0; k < q.nCount; ++k) {
        const float *v = q.afVertices + k * kFloats;
        const float cx = mvp[0] * v[0] + mvp[4] * v[1] + mvp[8] * v[2] + mvp[12];
        const float cy = mvp[1] * v[0] + mvp[5] * v[1] + mvp[9] * v[2] + mvp[13];
        const float cw = mvp[3] * v[0] + mvp[7] * v[1] + mvp[11] * v[2] + mvp[15];
        if (!(cw > 0.0f)) {
            return false;
        }
        const float x = (cx / cw + 1.0f) * 0.5f * static_cast<float>(view.right - view.left);
        const float y = (cy / cw + 1.0f) * 0.5f * static_cast<float>(view.bottom - view.top);
        if (k == 0) {
            box[0] = box[2] = x;
            box[1] = box[3] = y;
        } else {
            box[0] = std::min(box[0], x);
            box[1] = std::min(box[1], y);
            box[2] = std::max(box[2], x);
            box[3] = std::max(box[3], y);
        }
    }
    std::memcpy(q.afBox, box, sizeof(box));
    return true;
}

// Whether no two quads can cover one pixel: their screen boxes lie apart.
bool Apart(const GlyphQuad *quads, int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
        for (int32_t j = i + 1; j < count; ++j) {
            const float *a = quads[i].afBox;
            const float *b = quads[j].afBox;
            const bool parted = a[2] + kGlyphGap < b[0] || b[2] + kGlyphGap < a[0] || a[3] + kGlyphGap < b[1] ||
                                b[3] + kGlyphGap < a[1];
            if (!parted) {
                return false;
            }
        }
    }
    return true;
}

// Quads drawn with one call: consecutive quads on one page, as triangles (a
// strip of four as the two triangles GL makes of it, in the order it makes
// them), so that the pixels are those of drawing them one by one.
class QuadBatch {
public:
    void Add(const GlyphQuad &q) {
        if (m_nVertices > 0 && q.pstTex->unTexture != m_unPage) {
            Flush();
        }
        m_unPage = q.pstTex->unTexture;
        constexpr int32_t kStripTriangles[6] = {0, 1, 2, 2, 1, 3};
        for (int32_t k = 0; k < 6; ++k) {
            const int32_t from = q.nCount == 4 ? kStripTriangles[k] : k;
            std::memcpy(m_afVertices + static_cast<ptrdiff_t>(m_nVertices) * kFloats,
                        q.afVertices + static_cast<ptrdiff_t>(from) * kFloats, kFloats * sizeof(float));
            ++m_nVertices;
        }
        if (m_nVertices == kMaxVertices) {
            Flush();
        }
    }
    void Flush() {
        if (m_nVertices > 0) {
            GLCM_BindTexture(m_unPage);
            DrawVertices(m_afVertices, m_nVertices, GLCM_TRIANGLES);
        }
        m_nVertices = 0;
    }

private:
    static constexpr int32_t kMaxVertices = 6 * kGroupGlyphs;
    float m_afVertices[kMaxVertices * kFloats];
    int32_t m_nVertices = 0;
    uint32_t m_unPage = 0;
};

bool SamePage(const GlyphQuad &a, const GlyphQuad &b) {
    return a.pstTex->unTexture == b.pstTex->unTexture;
}

// Fetches the glyphs [first, first + count) of the string in order and
// builds their quads; the number of quads (missing glyphs have none).
int32_t BuildQuads(const tagGGIATTR *attr, const tagGGLSTRING *string, int32_t first, int32_t count, bool map,
                   int32_t style, GlyphQuad *quads) {
    int32_t n = 0;
    for (int32_t i = first; i < first + count; ++i) {
        const tagGCHARINFO *info = GTextRender_GetCharInfo(string->pusText[i], attr->stText.nFontHeight, style);
        if (info == nullptr) {
            continue;
        }
        const int32_t angle = string->pnAngles != nullptr ? string->pnAngles[i] : 0;
        const float *pos = string->pfPositions + 3 * static_cast<ptrdiff_t>(i);
        const float *box = string->pfBoxes + 4 * static_cast<ptrdiff_t>(i);
        GlyphQuad &q = quads[n++];
        q.pstTex = info->pstTex;
        if (map) {
            BuildChar3D(info->pstTex, pos, box, angle, q.afVertices);
            q.nCount = 6;
        } else {
            BuildChar2D(info->pstTex, pos, box, angle, attr->stWords.nPixelSnap, q.afVertices);
            q.nCount = 4;
        }
    }
    return n;
}

}  // namespace

void GTextRender_DrawChar3D(const tagGCHARTEX *tex, const float *position, const float *box, int32_t angle,
                            float *out) {
    BuildChar3D(tex, position, box, angle, out);
    DrawVertices(out, 6, GLCM_TRIANGLES);
}

void GRender_DrawString(const tagGGIATTR *attr, const tagGGLSTRING *string) {
    if (string->pfPositions == nullptr || string->pfBoxes == nullptr) {
        return;
    }
    const bool map = attr->eDrawMode == GGI_DRAW_3D;
    GRender_CheckRending(map ? GRENDER_MODE_3D : GRENDER_MODE_2D);
    GLCM_Shader(GSHADER_ALPHA_MASK);
    GLCM_RenderOption(GLCM_OPT_BLEND | GLCM_OPT_TEXCOORD | GLCM_OPT_CULL_CW);
    const int32_t style = attr->stText.nStyle != 0 ? 1 : 0;
    GLCM_Color(GRender_PackColour(style != 0 ? attr->stText.stHaloColour : attr->stText.stTextColour));
    GlyphQuad quads[kGroupGlyphs];
    QuadBatch batch;
    if (string->nCount <= kGroupGlyphs) {
        // Every glyph is fetched in order first (the cache sees what it saw
        // before), then drawn. When the string's glyphs lie on more than one
        // page and no two quads of the string can cover one pixel, the quads
        // of one page are drawn together: all glyphs share the string's
        // colour, so where they do not overlap their order changes no pixel.
        // Otherwise they are drawn in order.
        const int32_t n = BuildQuads(attr, string, 0, string->nCount, map, style, quads);
        // Grouping pays only when a page comes back in the string.
        bool grouped = false;
        for (int32_t k = 0; k < n && !grouped; ++k) {
            for (int32_t j = k + 2; j < n && !grouped; ++j) {
                grouped = SamePage(quads[j], quads[k]) && !SamePage(quads[j - 1], quads[k]);
            }
        }
        tagGRECT view = {0, 0, 0, 0};
        GLCM_GetViewPort(&view);
        for (int32_t k = 0; k < n && grouped; ++k) {
            grouped = ScreenBox(g_Shaders.afMVP, view, quads[k]);
        }
        grouped = grouped && Apart(quads, n);
        bool drawn[kGroupGlyphs] = {};
        for (int32_t k = 0; k < n; ++k) {
            if (drawn[k]) {
                continue;
            }
            batch.Add(quads[k]);
            for (int32_t j = k + 1; grouped && j < n; ++j) {
                if (!drawn[j] && SamePage(quads[j], quads[k])) {
                    batch.Add(quads[j]);
                    drawn[j] = true;
                }
            }
        }
        batch.Flush();
        return;
    }
    // A long string in order, a run of glyphs at a time: a run is far below
    // a class's budget, so fetching its glyphs cannot replace the cell of a
    // glyph fetched before in the same run.
    for (int32_t first = 0; first < string->nCount; first += kGroupGlyphs) {
        const int32_t n =
            BuildQuads(attr, string, first, std::min(kGroupGlyphs, string->nCount - first), map, style, quads);
        for (int32_t k = 0; k < n; ++k) {
            batch.Add(quads[k]);
        }
        batch.Flush();
    }
}

void GTextRender_ReleaseCharMgr(void) {
    for (CharClass &c : s_CharMgr.astClass) {
        tagGCHARTEX *t = c.pstHead;
        while (t != nullptr) {
            tagGCHARTEX *next = t->pstNext;
            Gfree(t->pstInfo);
            Gfree(t);
            t = next;
        }
        for (uint32_t &page : c.aunPages) {
            if (page != 0) {
                GLCM_DeleteTextures(1, &page);
            }
        }
    }
    std::memset(&s_CharMgr, 0, sizeof(s_CharMgr));
    for (CharClass &c : s_CharMgr.astClass) {
        c.nBudget = GTEXT_CLASS_BUDGET;
    }
}

int32_t GTextRender_Init(void) {
    std::memset(&s_CharMgr, 0, sizeof(s_CharMgr));
    for (CharClass &c : s_CharMgr.astClass) {
        c.nBudget = GTEXT_CLASS_BUDGET;
    }
    s_nRendered = 0;
    s_pFontBits = static_cast<uint8_t *>(Gmalloc(kStagingBytes));
    return s_pFontBits != nullptr ? 1 : 0;
}

void GTextRender_UnInit(void) {
    GTextRender_ReleaseCharMgr();
    Gfree(s_pFontBits);
    s_pFontBits = nullptr;
}

void GTextRender_OnEnvChange(int32_t code) {
    if (code == 1 || code == 6) {
        GTextRender_ReleaseCharMgr();
    }
}

void GRender_DropGlyphs(void) {
    GTextRender_ReleaseCharMgr();
}

int32_t GTextRender_GetClassCount(int32_t cls) {
    return cls >= 0 && cls < GTEXT_CLASSES ? s_CharMgr.astClass[cls].nCount : 0;
}

int32_t GTextRender_GetPageCount(int32_t cls) {
    if (cls < 0 || cls >= GTEXT_CLASSES) {
        return 0;
    }
    int32_t pages = 0;
    for (uint32_t page : s_CharMgr.astClass[cls].aunPages) {
        pages += page != 0 ? 1 : 0;
    }
    return pages;
}

int32_t GTextRender_GetPageSide(int32_t cls) {
    return cls >= 0 && cls < GTEXT_CLASSES ? PageSide(cls) : 0;
}

int32_t GTextRender_GetCellsPerRow(int32_t cls) {
    return cls >= 0 && cls < GTEXT_CLASSES ? CellsPerRow(cls) : 0;
}

int64_t GTextRender_GetRenderedCount(void) {
    return s_nRendered;
}
