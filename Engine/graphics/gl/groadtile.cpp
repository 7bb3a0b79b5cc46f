/*
 * Road lines of the OpenGL ES 2 backend: GL lines, ground and elevated
 * wide-line triangulation and the line tile cache (groadtile.h).
 *
 * Batches are assembled in scratch buffer 0 and drawn with one GL call each.
 * A polyline too long for one batch is cut into pieces that overlap by a
 * point (three for elevated lines, so that the joint at the cut is the same
 * in both pieces), so every polyline is drawn whatever its length; the cut
 * pieces are never cached.
 */
#include "Engine/graphics/gl/groadtile.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <span>

#include "Engine/frame/base/gmem.h"
#include "Engine/graphics/gl/garea.h"
#include "Engine/graphics/gl/gbufmgr.h"
#include "Engine/graphics/gl/ggles.h"
#include "Engine/graphics/gl/glcm.h"
#include "Engine/graphics/gl/gmatrix.h"
#include "Engine/graphics/gl/grender.h"

tagGTGLLINEMGR s_TglLineMgr;

namespace {

constexpr int32_t kVertexBytes = GLINE_VERTEX_FLOATS * static_cast<int32_t>(sizeof(float));
// GL lines: a polyline joins the batch while the batch plus three vertices
// per point stays within this count.
constexpr int32_t kPrimitiveBatch = 10000;
constexpr int32_t kPrimitiveMaxPoints = kPrimitiveBatch / 3;
// Ground strips: a polyline joins a non-empty batch while the batch plus 12
// vertices per point stays below this count; a longer polyline is cut.
constexpr int32_t kGroundBatch = 9989;
constexpr int32_t kGroundMaxPoints = (kGroundBatch - 1) / 12;
// Largest joined buffer of one tile and selector (40 MB of vertices).
constexpr int64_t kTileBufferMaxVertices = 2 * 1024 * 1024;
// Elevated strips: the batch is drawn when it plus 2 x points + 4 reaches
// this count; one piece holds at most the points scratch buffer 1 takes.
constexpr int32_t kRealBatch = 10001;
constexpr int32_t kRealMaxPoints = static_cast<int32_t>(GBUFMGR_BUF1_SIZE / sizeof(tagGPOINT));
// Elevated heights: (h + 50) / 10 is the vertical coordinate.
constexpr int32_t kHeightBias = 50;
constexpr int32_t kHeightDiv = 10;
// Texture across a ground line: the left half of the texture plus a sliver;
// t = 0.6 along the body, 0 at the outer end of a cap.
constexpr float kGroundS0 = -0.01f;
constexpr float kGroundS1 = 0.51f;
constexpr float kGroundBodyT = 0.6f;
// Lateral narrowing of ground strips against the texture's soft edge.
constexpr float kGroundNarrow = 0.52f;
constexpr float kRealS0 = -0.25f;
constexpr float kRealS1 = 0.75f;
constexpr float kRealBodyT = 0.5f;
// Joint rule of elevated lines: the intersection is used only when the
// offset line spans at least this many units in x.
constexpr int32_t kJointMinDx = 11;
constexpr float kJointMinX = 0.001f;

// Budgets per scale level 0 to 14 and outside.
constexpr int32_t kTileBudget[15] = {40, 20, 16, 40, 20, 16, 40, 20, 16, 12, 12, 8, 8, 8, 8};
constexpr int32_t kTileBudgetOther = 4;
constexpr int32_t kStripBudget[15] = {15000, 15000, 15000, 15000, 15000, 15000, 15000, 9000,
                                      6000,  15000, 15000, 15000, 3750,  2250,  1200};
constexpr int32_t kStripBudgetOther = 3000;

int64_t s_nBuiltVertices = 0;
// Use stamps of the tiles' joined buffers.
uint32_t s_unBufferUse = 0;

void PutVertex(float *buffer, int32_t index, float x, float y, float z, float s, float t) {
    float *v = buffer + static_cast<ptrdiff_t>(index) * GLINE_VERTEX_FLOATS;
    v[0] = x;
    v[1] = y;
    v[2] = z;
    v[3] = s;
    v[4] = t;
}

void CopyVertex(float *buffer, int32_t to, int32_t from) {
    std::memcpy(buffer + static_cast<ptrdiff_t>(to) * GLINE_VERTEX_FLOATS,
                buffer + static_cast<ptrdiff_t>(from) * GLINE_VERTEX_FLOATS, kVertexBytes);
}

bool SameXY(const tagGPOINT &a, const tagGPOINT &b) {
    return a.x == b.x && a.y == b.y;
}

bool SameXYZ(const tagGPOINT &a, const tagGPOINT &b) {
    return a.x == b.x && a.y == b.y && a.z == b.z;
}

int32_t LatRate8(void) {
    // The ratio is at least 5 for the latitudes the map uses; a zero would
    // only come from a pole and must not divide.
    return g_nLatRate8 != 0 ? g_nLatRate8 : 1;
}

void DrawStrip(const float *buffer, int32_t count) {
    if (count <= 0) {
        return;
    }
    GLCM_BindBuffer(GLCM_ARRAY_BUFFER, 0);
    GLCM_VertexAttribPointer(GSHADER_ATTR_VERTEX, 3, GLCM_FLOAT, 0, kVertexBytes, buffer);
    GLCM_VertexAttribPointer(GSHADER_ATTR_TEXCOORD, 2, GLCM_FLOAT, 0, kVertexBytes, buffer + 3);
    GLCM_DrawArrays(GLCM_TRIANGLE_STRIP, 0, count);
}

// Ground polyline with the caps of each end chosen apart (pieces of a cut
// polyline have caps only at the true ends); *t runs on across pieces.
int32_t TriangulateGround(std::span<const tagGPOINT> pts, float w, float repeat, int32_t pattern, bool capStart,
                          bool capEnd, float *t, float *buffer, int32_t first) {
    const int32_t n = static_cast<int32_t>(pts.size());
    int32_t out = first;
    int32_t cur = 0;
    bool firstSegment = true;
    while (cur < n) {
        int32_t next = cur + 1;
        while (next < n && SameXY(pts[next], pts[cur])) {
            ++next;
        }
        if (next >= n) {
            break;
        }
        int32_t after = next + 1;
        while (after < n && SameXY(pts[after], pts[next])) {
            ++after;
        }
        const bool last = after >= n;
        int32_t count = out;
        SegmentTriangulate3D(&pts[cur], &pts[next], w, (firstSegment && capStart) ? 1 : 0,
                             (last && capEnd) ? 1 : 0, t, repeat, pattern, buffer, out, &count);
        out = count;
        firstSegment = false;
        cur = next;
    }
    return out - first;
}

// Elevated polyline with the caps of each end chosen apart.
int32_t TriangulateReal(std::span<const tagGPOINT> pts, float w, int32_t pattern, bool capStart, bool capEnd,
                        float *buffer, int32_t first) {
    if (pattern != 0) {
        return first;
    }
    const int32_t n = static_cast<int32_t>(pts.size());
    const bool joined = first > 0;
    int32_t index = joined ? first + 2 : first;
    const int32_t start = index;
    int32_t cur = 0;
    int32_t next = 1;
    while (next < n && SameXYZ(pts[next], pts[0])) {
        ++next;
    }
    if (next >= n) {
        return first;
    }
    index = SegmentTriangulateReal3D(nullptr, &pts[0], &pts[next], w, capStart ? 1 : 0,
                                     (next == n - 1 && capEnd) ? 1 : 0, 0, buffer, index);
    cur = next;
    while (cur < n - 1) {
        next = cur + 1;
        while (next < n && SameXYZ(pts[next], pts[cur])) {
            ++next;
        }
        if (next >= n) {
            break;
        }
        index = SegmentTriangulateReal3D(&pts[cur - 1], &pts[cur], &pts[next], w, 0,
                                         (next == n - 1 && capEnd) ? 1 : 0, 0, buffer, index);
        cur = next;
    }
    if (index == start) {
        return first;
    }
    if (joined) {
        CopyVertex(buffer, first, first - 1);
        CopyVertex(buffer, first + 1, start);
    }
    return index;
}

// A new generation for the tile that holds entry: its joined buffers no
// longer stand for its strips.
void TouchTileOf(const tagGTGLLINE *entry) {
    for (int32_t i = 0; i < GLINE_TILE_SLOTS; ++i) {
        tagGTGLLINETILE &tile = s_TglLineMgr.astTiles[i];
        if (tile.pstLines != nullptr && entry >= tile.pstLines && entry < tile.pstLines + tile.nLineCount) {
            ++tile.unGeneration;
            return;
        }
    }
}

void FreeEntryStrip(tagGTGLLINE *entry, int32_t which) {
    if (entry->apVertices[which] != nullptr) {
        Gfree(entry->apVertices[which]);
        entry->apVertices[which] = nullptr;
        s_TglLineMgr.nBytes -= entry->asCount[which] * kVertexBytes;
        --s_TglLineMgr.nSaveCount;
        TouchTileOf(entry);
    }
    entry->asCount[which] = 0;
}

void FreeTileVbo(tagGTGLLINEVBO &vbo) {
    if (vbo.unBuffer != 0) {
        GLCM_DeleteBuffers(1, &vbo.unBuffer);
    }
    Gfree(vbo.punLines);
    Gfree(vbo.pnFirst);
    Gfree(vbo.pfBoxes);
    vbo = tagGTGLLINEVBO{};
}

// The lines of a draw that make a ground strip: the drawer skips lines
// without points, and a line whose points all stand on one spot (in x and
// y) has no segment and makes no vertex, so it has no strip to cache either.
// Such a line is left out of joined buffers instead of keeping its draw
// from one. Only a degenerate line is read past its second point.
bool Drawn(const tagGGIPOLYLINE &line) {
    if (line.pstPoints == nullptr || line.nPointCount <= 0) {
        return false;
    }
    for (int32_t i = 1; i < line.nPointCount; ++i) {
        if (!SameXY(line.pstPoints[i], line.pstPoints[0])) {
            return true;
        }
    }
    return false;
}

// Whether vbo was made for the drawn lines of this draw, in this order.
bool SameLines(const tagGTGLLINEVBO &vbo, const tagGGIPOLYLINE *lines, int32_t count) {
    int32_t k = 0;
    for (int32_t i = 0; i < count; ++i) {
        if (Drawn(lines[i])) {
            if (k >= vbo.nLines || vbo.punLines[k] != lines[i].unFlags) {
                return false;
            }
            ++k;
        }
    }
    return k == vbo.nLines;
}

// The joined buffer of the current tile for a draw of lines in selector
// which, made when every drawn line comes from the cache; null when the draw
// must be assembled (a line not cached, cut or outside the tile, or no GL
// buffer). Assembling those lines would give the same strips in the same
// order, joined by repeated vertices that make triangles of no area; ground
// strips have an even vertex count, so every strip starts on an even vertex
// and keeps its triangles' winding (and so what culling keeps) either way.
const tagGTGLLINEVBO *TileBuffer(const tagGGIPOLYLINE *lines, int32_t count, int32_t which) {
    tagGTGLLINETILE &tile = s_TglLineMgr.astTiles[s_TglLineMgr.nCurTile];
    const int32_t slot = which == 1 ? 1 : 0;
    if (tile.pstLines == nullptr) {
        return nullptr;
    }
    tagGTGLLINEVBO *victim = &tile.astVbo[0];
    for (tagGTGLLINEVBO &vbo : tile.astVbo) {
        const bool current = vbo.unBuffer != 0 && vbo.unGeneration == tile.unGeneration;
        if (current && vbo.nWhich == slot && SameLines(vbo, lines, count)) {
            vbo.unLastUse = ++s_unBufferUse;
            return &vbo;
        }
        // Replace an empty or outdated buffer first, else the least recently used.
        const bool victimFree = victim->unBuffer == 0 || victim->unGeneration != tile.unGeneration;
        if (!victimFree && (!current || vbo.unLastUse < victim->unLastUse)) {
            victim = &vbo;
        }
    }
    int64_t vertices = 0;
    int32_t drawn = 0;
    for (int32_t i = 0; i < count; ++i) {
        const tagGGIPOLYLINE &line = lines[i];
        if (!Drawn(line)) {
            continue;
        }
        if (line.nPointCount > kGroundMaxPoints || line.unFlags >= static_cast<uint32_t>(tile.nLineCount) ||
            tile.pstLines[line.unFlags].apVertices[slot] == nullptr ||
            (tile.pstLines[line.unFlags].asCount[slot] & 1) != 0) {
            return nullptr;
        }
        vertices += tile.pstLines[line.unFlags].asCount[slot] + (drawn > 0 ? 2 : 0);
        ++drawn;
    }
    if (drawn == 0 || vertices > kTileBufferMaxVertices) {
        return nullptr;
    }
    auto *joined = static_cast<float *>(Gmalloc(static_cast<size_t>(vertices) * kVertexBytes));
    auto *ids = static_cast<uint32_t *>(Gmalloc(sizeof(uint32_t) * static_cast<size_t>(drawn)));
    auto *firsts = static_cast<int32_t *>(Gmalloc(sizeof(int32_t) * (static_cast<size_t>(drawn) + 1)));
    auto *boxes = static_cast<float *>(Gmalloc(sizeof(float) * 4 * static_cast<size_t>(drawn)));
    auto giveBack = [&]() {
        Gfree(joined);
        Gfree(ids);
        Gfree(firsts);
        Gfree(boxes);
    };
    if (joined == nullptr || ids == nullptr || firsts == nullptr || boxes == nullptr) {
        giveBack();
        return nullptr;
    }
    int32_t n = 0;
    int32_t k = 0;
    for (int32_t i = 0; i < count; ++i) {
        if (!Drawn(lines[i])) {
            continue;
        }
        const tagGTGLLINE &e = tile.pstLines[lines[i].unFlags];
        const int32_t at = n > 0 ? n + 2 : 0;
        std::memcpy(joined + static_cast<ptrdiff_t>(at) * GLINE_VERTEX_FLOATS, e.apVertices[slot],
                    static_cast<size_t>(e.asCount[slot]) * kVertexBytes);
        if (n > 0) {
            CopyVertex(joined, n, n - 1);
            CopyVertex(joined, n + 1, at);
        }
        // The box on the ground of every vertex of the strip.
        float *box = boxes + 4 * static_cast<ptrdiff_t>(k);
        box[0] = box[2] = e.apVertices[slot][0];
        box[1] = box[3] = e.apVertices[slot][2];
        for (int32_t v = 1; v < e.asCount[slot]; ++v) {
            const float *p = e.apVertices[slot] + static_cast<ptrdiff_t>(v) * GLINE_VERTEX_FLOATS;
            box[0] = std::min(box[0], p[0]);
            box[1] = std::min(box[1], p[2]);
            box[2] = std::max(box[2], p[0]);
            box[3] = std::max(box[3], p[2]);
        }
        firsts[k] = at;
        n = at + e.asCount[slot];
        ids[k++] = lines[i].unFlags;
    }
    firsts[k] = n;
    float all[4] = {boxes[0], boxes[1], boxes[2], boxes[3]};
    for (int32_t i = 1; i < k; ++i) {
        const float *box = boxes + 4 * static_cast<ptrdiff_t>(i);
        all[0] = std::min(all[0], box[0]);
        all[1] = std::min(all[1], box[1]);
        all[2] = std::max(all[2], box[2]);
        all[3] = std::max(all[3], box[3]);
    }
    FreeTileVbo(*victim);
    GLCM_GenBuffers(1, &victim->unBuffer);
    if (victim->unBuffer == 0) {
        giveBack();
        return nullptr;
    }
    GLCM_BindBuffer(GLCM_ARRAY_BUFFER, victim->unBuffer);
    GLCM_BufferData(GLCM_ARRAY_BUFFER, static_cast<intptr_t>(n) * kVertexBytes, joined, GLCM_STATIC_DRAW);
    Gfree(joined);
    victim->nVertices = n;
    victim->nWhich = slot;
    victim->punLines = ids;
    victim->pnFirst = firsts;
    victim->pfBoxes = boxes;
    std::memcpy(victim->afBox, all, sizeof(all));
    victim->nLines = drawn;
    victim->unGeneration = tile.unGeneration;
    victim->unLastUse = ++s_unBufferUse;
    return victim;
}

// Where the camera sees a ground box (x and z minimum, x and z maximum;
// y = 0) under the matrix the shader uses.
enum class Sight { kNone, kPart, kWhole };

// kNone when its four corners lie beyond one and the same side of the clip
// volume: the strips inside the box are then clipped away whole, so leaving
// them out changes no pixel. kWhole when every corner lies inside the four
// sides (in front of the eye): nothing of the box is clipped at a side. The
// margin keeps float rounding of the corners on the side of drawing.
Sight SightOf(const float *mvp, const float *box) {
    constexpr float kMargin = 1e-3f;
    const float xs[2] = {box[0], box[2]};
    const float zs[2] = {box[1], box[3]};
    // Bits: beyond left, right, bottom, top; a side shared by all corners.
    uint32_t common = 0xF;
    bool inside = true;
    for (float x : xs) {
        for (float z : zs) {
            // Column-major: clip row r = m[r] x + m[8 + r] z + m[12 + r] (y = 0).
            const float cx = mvp[0] * x + mvp[8] * z + mvp[12];
            const float cy = mvp[1] * x + mvp[9] * z + mvp[13];
            const float cw = mvp[3] * x + mvp[11] * z + mvp[15];
            const float m = kMargin * std::fabs(cw);
            const uint32_t out = (cx < -cw - m ? 1u : 0u) | (cx > cw + m ? 2u : 0u) | (cy < -cw - m ? 4u : 0u) |
                                 (cy > cw + m ? 8u : 0u);
            common &= out;
            inside = inside && cw > 0.0f && std::fabs(cx) < cw - m && std::fabs(cy) < cw - m;
            if (common == 0 && !inside) {
                return Sight::kPart;
            }
        }
    }
    return common != 0 ? Sight::kNone : Sight::kWhole;
}

// SightOf(...) == kNone, without asking whether the box is seen whole.
bool OutOfView(const float *mvp, const float *box) {
    constexpr float kMargin = 1e-3f;
    const float xs[2] = {box[0], box[2]};
    const float zs[2] = {box[1], box[3]};
    uint32_t common = 0xF;
    for (float x : xs) {
        for (float z : zs) {
            const float cx = mvp[0] * x + mvp[8] * z + mvp[12];
            const float cy = mvp[1] * x + mvp[9] * z + mvp[13];
            const float cw = mvp[3] * x + mvp[11] * z + mvp[15];
            const float m = kMargin * std::fabs(cw);
            common &= (cx < -cw - m ? 1u : 0u) | (cx > cw + m ? 2u : 0u) | (cy < -cw - m ? 4u : 0u) |
                      (cy > cw + m ? 8u : 0u);
            if (common == 0) {
                return false;
            }
        }
    }
    return true;
}

int64_t s_nBufferDrawn = 0;
int64_t s_nBufferSkipped = 0;

// Draws the joined buffer, leaving out the runs of lines the camera cannot
// see. A run of drawn lines is one draw from the first vertex of its first
// line (even, so its triangles keep the winding they have in the whole
// strip) to the last vertex of its last line; the vertices joining two lines
// of a run make triangles of no area, as in the whole strip. Short gaps of
// unseen lines are drawn rather than split off.
void DrawTileBuffer(const tagGTGLLINEVBO &vbo) {
    // Unseen vertices worth another draw call. A software rasteriser
    // transforms, clips and sets up every vertex it is handed, so on it
    // short gaps pay already (street frames of bench_gl_frame: 32 beats 256
    // and 1,024); a GPU would favour longer gaps.
    constexpr int32_t kMinSkip = 32;
    const float *mvp = g_Shaders.afMVP;
    GLCM_BindBuffer(GLCM_ARRAY_BUFFER, vbo.unBuffer);
    GLCM_VertexAttribPointer(GSHADER_ATTR_VERTEX, 3, GLCM_FLOAT, 0, kVertexBytes, nullptr);
    GLCM_VertexAttribPointer(GSHADER_ATTR_TEXCOORD, 2, GLCM_FLOAT, 0, kVertexBytes,
                             reinterpret_cast<const void *>(static_cast<uintptr_t>(3 * sizeof(float))));
    // The box of all lines first: seen whole, one draw; not seen, none.
    const Sight all = SightOf(mvp, vbo.afBox);
    if (all != Sight::kPart) {
        if (all == Sight::kWhole) {
            GLCM_DrawArrays(GLCM_TRIANGLE_STRIP, 0, vbo.nVertices);
            s_nBufferDrawn += vbo.nVertices;
        } else {
            s_nBufferSkipped += vbo.nVertices;
        }
        return;
    }
    int32_t runFirst = -1;  // first line of the open run
    int32_t runLast = -1;   // last seen line of the open run
    int32_t drawn = 0;
    auto flush = [&]() {
        if (runFirst >= 0) {
            const int32_t first = vbo.pnFirst[runFirst];
            const int32_t end = vbo.pnFirst[runLast + 1] - (runLast + 1 < vbo.nLines ? 2 : 0);
            GLCM_DrawArrays(GLCM_TRIANGLE_STRIP, first, end - first);
            drawn += end - first;
        }
        runFirst = -1;
    };
    for (int32_t i = 0; i < vbo.nLines; ++i) {
        if (OutOfView(mvp, vbo.pfBoxes + 4 * static_cast<ptrdiff_t>(i))) {
            continue;
        }
        if (runFirst >= 0 && vbo.pnFirst[i] - vbo.pnFirst[runLast + 1] > kMinSkip) {
            flush();
        }
        if (runFirst < 0) {
            runFirst = i;
        }
        runLast = i;
    }
    flush();
    s_nBufferDrawn += drawn;
    s_nBufferSkipped += vbo.nVertices - drawn;
}

bool KeyMatches(const uint8_t *key, const uint8_t *record) {
    // First 8-bit field, the 16-bit field, the mesh field and the word after it.
    return key[0] == record[0] && std::memcmp(key + 2, record + 2, 10) == 0;
}

uint32_t MeshOf(const uint8_t *key) {
    uint32_t mesh = 0;
    std::memcpy(&mesh, key + 4, sizeof(mesh));
    return mesh;
}

uint16_t Field16Of(const uint8_t *key) {
    uint16_t v = 0;
    std::memcpy(&v, key + 2, sizeof(v));
    return v;
}

void ReleaseAll(void) {
    for (int32_t i = 0; i < GLINE_TILE_SLOTS; ++i) {
        ReleaseTglLineTile(i);
    }
    ListFree();
    s_TglLineMgr.nTileCount = 0;
    s_TglLineMgr.nSaveCount = 0;
    s_TglLineMgr.nBytes = 0;
    s_TglLineMgr.nCurTile = -1;
}

// Appends one polyline (or a piece of one) to the ground batch at *count,
// from the tile cache when it can.
void AppendGround(std::span<const tagGPOINT> pts, uint32_t index, bool cacheable, float w, float repeat,
                  int32_t pattern, bool capStart, bool capEnd, float *t, int32_t which, float *buffer,
                  int32_t *count) {
    const int32_t before = *count;
    const int32_t at = before > 0 ? before + 2 : 0;
    int32_t written = 0;
    tagGTGLLINE *entry = nullptr;
    int32_t used = at;
    if (cacheable && UseTglLine(index, which, buffer, &used, &entry) == 1) {
        written = used - at;
    } else {
        written = TriangulateGround(pts, w, repeat, pattern, capStart, capEnd, t, buffer, at);
        s_nBuiltVertices += written;
        if (cacheable && entry != nullptr) {
            SaveTglLine(entry, buffer + static_cast<ptrdiff_t>(at) * GLINE_VERTEX_FLOATS, written, which);
        }
    }
    if (written == 0) {
        return;
    }
    if (before > 0) {
        CopyVertex(buffer, before, before - 1);
        CopyVertex(buffer, before + 1, at);
    }
    *count = at + written;
}

}  // namespace

/* ---- Triangulation ---------------------------------------------------------------- */

int32_t SegmentTriangulate3D(const tagGPOINT *p0, const tagGPOINT *p1, float w, int32_t startCap,
                             int32_t endCap, float *t, float repeat, int32_t pattern, float *buffer,
                             int32_t first, int32_t *outCount) {
    float t0 = kGroundBodyT;
    float dt = 0.0f;
    if (pattern != 0) {
        t0 = *t;
        dt = repeat * static_cast<float>(GCalc_DistFast2D(p1->x - p0->x, p1->y - p0->y));
        startCap = 0;
        endCap = 0;
    }
    const int32_t dx = g_nLatRate8 * (p1->x - p0->x);
    const int32_t dy = 8 * (p1->y - p0->y);
    if (dx == 0 && dy == 0) {
        *outCount = first;
        return 0;
    }
    tagGVEC2F d = {static_cast<float>(dx), static_cast<float>(dy)};
    const float len = std::max(GVec_LenVec2f(d), 1.0f);
    d.x = d.x * w / len;
    d.y = d.y * w / len;
    tagGVEC2F n = {-d.y, d.x};
    n.x = static_cast<float>(static_cast<int32_t>(n.x) * 8 / LatRate8()) * kGroundNarrow;
    n.y = n.y * kGroundNarrow;
    const float ax = static_cast<float>(p0->x);
    const float ay = static_cast<float>(p0->y);
    const float bx = static_cast<float>(p1->x);
    const float by = static_cast<float>(p1->y);
    int32_t k = first;
    if (startCap != 0) {
        PutVertex(buffer, k++, ax - n.x - d.x, 0.0f, ay - n.y - d.y, kGroundS0, 0.0f);
        PutVertex(buffer, k++, ax + n.x - d.x, 0.0f, ay + n.y - d.y, kGroundS1, 0.0f);
    }
    PutVertex(buffer, k++, ax - n.x, 0.0f, ay - n.y, kGroundS0, t0);
    PutVertex(buffer, k++, ax + n.x, 0.0f, ay + n.y, kGroundS1, t0);
    PutVertex(buffer, k++, bx - n.x, 0.0f, by - n.y, kGroundS0, t0 + dt);
    PutVertex(buffer, k++, bx + n.x, 0.0f, by + n.y, kGroundS1, t0 + dt);
    if (endCap != 0) {
        PutVertex(buffer, k++, bx - n.x + d.x, 0.0f, by - n.y + d.y, kGroundS0, 0.0f);
        PutVertex(buffer, k++, bx + n.x + d.x, 0.0f, by + n.y + d.y, kGroundS1, 0.0f);
    }
    *t += dt;
    *outCount = k;
    return k - first;
}

int32_t TriangulateLines3D(const tagGPOINT *points, int32_t count, float w, float repeat, int32_t pattern,
                           int32_t noCaps, float *buffer, int32_t first, int32_t *outCount) {
    float t = 0.0f;
    const bool caps = pattern == 0 && noCaps == 0;
    int32_t written = 0;
    if (points != nullptr && count > 0) {
        written = TriangulateGround(std::span<const tagGPOINT>(points, static_cast<size_t>(count)), w, repeat,
                                    pattern, caps, caps, &t, buffer, first);
    }
    *outCount = first + written;
    return written;
}

int32_t CrossSegmentTriReal3D(const tagGPOINT *pa, const tagGPOINT *pb, const tagGPOINT *pc, float w,
                              float *buffer, int32_t index) {
    if (SameXYZ(*pa, *pb) || SameXYZ(*pb, *pc)) {
        return 0;
    }
    auto scaled = [w](const tagGPOINT &from, const tagGPOINT &to) {
        tagGVEC3F d = {static_cast<float>(to.x - from.x), static_cast<float>(to.y - from.y),
                       static_cast<float>(to.z - from.z)};
        const float len = std::max(GVec_LenVec3f(d), 1.0f);
        return tagGVEC3F{d.x * w / len, d.y * w / len, d.z * w / len};
    };
    tagGVEC3F na;
    tagGVEC3F nb;
    GVec_RotateVec3f_90(scaled(*pa, *pb), &na);
    GVec_RotateVec3f_90(scaled(*pb, *pc), &nb);
    const float ax = static_cast<float>(pa->x), az = static_cast<float>(pa->z);
    const float bx = static_cast<float>(pb->x), by = static_cast<float>(pb->y), bz = static_cast<float>(pb->z);
    const float cx = static_cast<float>(pc->x), cz = static_cast<float>(pc->z);
    for (int32_t side = 0; side < 2; ++side) {
        const float sign = side == 0 ? -1.0f : 1.0f;
        const float s = side == 0 ? kRealS0 : kRealS1;
        const float a1x = ax + sign * na.x, a1z = az + sign * na.z;
        const float b1x = bx + sign * na.x, b1z = bz + sign * na.z;
        const float b2x = bx + sign * nb.x, b2z = bz + sign * nb.z;
        const float c2x = cx + sign * nb.x, c2z = cz + sign * nb.z;
        float x = 0.0f;
        float z = 0.0f;
        const int32_t spanX = static_cast<int32_t>(a1x) - static_cast<int32_t>(b1x);
        if (GCalc_LineIntersection(a1x, a1z, b1x, b1z, b2x, b2z, c2x, c2z, &x, &z) == 1 &&
            (spanX >= kJointMinDx || spanX <= -kJointMinDx) && (x > kJointMinX || x < -kJointMinX)) {
            PutVertex(buffer, index + side, x, by, z, s, kRealBodyT);
        } else {
            PutVertex(buffer, index + side, b1x, by, b1z, s, kRealBodyT);
        }
    }
    return index + 2;
}

int32_t SegmentTriangulateReal3D(const tagGPOINT *prev, const tagGPOINT *p0, const tagGPOINT *p1, float w,
                                 int32_t startCap, int32_t endCap, int32_t tFlag, float *buffer, int32_t index) {
    tagGVEC3F d = {static_cast<float>(p1->x - p0->x), static_cast<float>(p1->y - p0->y),
                   static_cast<float>(p1->z - p0->z)};
    const float len = std::max(GVec_LenVec3f(d), 1.0f);
    d = {d.x * w / len, d.y * w / len, d.z * w / len};
    tagGVEC3F n;
    GVec_RotateVec3f_90(d, &n);
    const float t = tFlag != 0 ? 0.0f : kRealBodyT;
    const float x0 = static_cast<float>(p0->x), y0 = static_cast<float>(p0->y), z0 = static_cast<float>(p0->z);
    const float x1 = static_cast<float>(p1->x), y1 = static_cast<float>(p1->y), z1 = static_cast<float>(p1->z);
    int32_t k = index;
    if (startCap != 0) {
        PutVertex(buffer, k++, x0 - n.x - d.x, y0 - n.y - d.y, z0 - n.z - d.z, kRealS0, 0.0f);
        PutVertex(buffer, k++, x0 + n.x - d.x, y0 + n.y - d.y, z0 + n.z - d.z, kRealS1, 0.0f);
        PutVertex(buffer, k++, x0 - n.x, y0 - n.y, z0 - n.z, kRealS0, t);
        PutVertex(buffer, k++, x0 + n.x, y0 + n.y, z0 + n.z, kRealS1, t);
    }
    if (prev != nullptr) {
        const int32_t r = CrossSegmentTriReal3D(prev, p0, p1, w, buffer, k);
        if (r != 0) {
            k = r;
        }
    }
    if (endCap != 0) {
        PutVertex(buffer, k++, x1 - n.x, y1 - n.y, z1 - n.z, kRealS0, t);
        PutVertex(buffer, k++, x1 + n.x, y1 + n.y, z1 + n.z, kRealS1, t);
        PutVertex(buffer, k++, x1 - n.x + d.x, y1 - n.y + d.y, z1 - n.z + d.z, kRealS0, 0.0f);
        PutVertex(buffer, k++, x1 + n.x + d.x, y1 + n.y + d.y, z1 + n.z + d.z, kRealS1, 0.0f);
    }
    return k;
}

int32_t TriangulateLinesReal3D(const tagGPOINT *points, int32_t count, float w, int32_t, int32_t pattern,
                               int32_t noCaps, float *buffer, int32_t first) {
    if (points == nullptr || count <= 0) {
        return first;
    }
    const bool caps = noCaps == 0;
    return TriangulateReal(std::span<const tagGPOINT>(points, static_cast<size_t>(count)), w, pattern, caps, caps,
                           buffer, first);
}

/* ---- Drawing --------------------------------------------------------------------- */

int32_t GRender_DrawPolyLines(const tagGGIATTR *attr, const tagGGIPOLYLINE *lines, int32_t count) {
    const tagGGILINEATTR &line = attr->stLine;
    if (line.nWidth < 1) {
        return -1;
    }
    GRender_CheckRending(GRENDER_MODE_3D);
    const uint32_t colour = GRender_PackColour(line.bBorder == 0 ? line.stColor : line.stBorderColor);
    if (line.nWidth <= g_GlesValue && line.eLineStyle == 0) {
        if (attr->eDrawMode == GGI_DRAW_3D) {
            GLine_DrawLinesPrimitive3d(lines, count, static_cast<float>(line.nWidth), colour);
        }
        return 0;
    }
    if (line.pstTexture == nullptr || line.pstTexture->unTexture == 0) {
        return 0;
    }
    const bool tiled = g_CurMapObjAttr.nMode == 1 && g_CurMapObjAttr.bTile == 1;
    float (*toWorld)(float) = tiled ? GRender_Length2DTo3D_Level : GRender_Length2DTo3D;
    if (tiled) {
        PrepareTglLineTile(attr);
    }
    const float w = static_cast<float>(static_cast<int32_t>(toWorld(static_cast<float>(line.nWidth))));
    float repeat = 0.0f;
    if (line.pnDash != nullptr && line.nDashCount > 0) {
        float sum = 0.0f;
        for (int32_t i = 0; i < line.nDashCount; ++i) {
            sum += static_cast<float>(line.pnDash[i]);
        }
        const float world = toWorld(static_cast<float>(static_cast<int32_t>(sum)));
        repeat = world != 0.0f ? 1.0f / world : 0.0f;
    }
    if (attr->eDrawMode == GGI_DRAW_3D) {
        GLine_DrawLinesTriangulate3d(lines, count, w, colour, line.eLineStyle, line.eCapStyle, line.pstTexture,
                                     line.bBorder, repeat);
    } else if (attr->eDrawMode == GGI_DRAW_REALCITY) {
        GLine_DrawTriangulateReal3d(lines, count, w, colour, line.eLineStyle, line.eCapStyle, line.pstTexture,
                                    line.bBorder, repeat);
    }
    return 0;
}

void GLine_DrawLinesPrimitive3d(const tagGGIPOLYLINE *lines, int32_t count, float width, uint32_t colour) {
    auto *buffer = static_cast<float *>(GBufMgr_GetBuf(0));
    if (buffer == nullptr) {
        return;
    }
    GLCM_Shader(GSHADER_COLOR);
    GLCM_Color(colour);
    GLCM_LineWidth(width);
    GLCM_RenderOption(GLCM_OPT_KEEP_CULL);
    GLCM_BindBuffer(GLCM_ARRAY_BUFFER, 0);
    GLCM_VertexAttribPointer(GSHADER_ATTR_VERTEX, 3, GLCM_FLOAT, 0, kVertexBytes, buffer);
    int32_t n = 0;
    auto flush = [&]() {
        if (n > 0) {
            GLCM_DrawArrays(GLCM_LINES, 0, n);
            n = 0;
        }
    };
    auto put = [&](const tagGPOINT &p) {
        PutVertex(buffer, n++, static_cast<float>(p.x), 0.0f, static_cast<float>(p.y), 0.0f, 0.0f);
    };
    for (int32_t i = 0; i < count; ++i) {
        const tagGGIPOLYLINE &line = lines[i];
        if (line.pstPoints == nullptr || line.nPointCount < 2) {
            continue;
        }
        // A long polyline is cut into pieces sharing their end points.
        for (int32_t from = 0; from < line.nPointCount - 1; from += kPrimitiveMaxPoints - 1) {
            const int32_t pieceCount = std::min(kPrimitiveMaxPoints, line.nPointCount - from);
            const tagGPOINT *p = line.pstPoints + from;
            if (n + 3 * pieceCount > kPrimitiveBatch) {
                flush();
            }
            put(p[0]);
            for (int32_t k = 1; k < pieceCount - 1; ++k) {
                if (!SameXY(p[k], p[k - 1])) {
                    put(p[k]);
                    put(p[k]);
                }
            }
            put(p[pieceCount - 1]);
        }
    }
    flush();
}

int32_t GLine_DrawLinesTriangulate3d(const tagGGIPOLYLINE *lines, int32_t count, float w, uint32_t colour,
                                     int32_t pattern, int32_t noCaps, const tagGBITMAP *tex, int32_t which,
                                     float repeat) {
    auto *buffer = static_cast<float *>(GBufMgr_GetBuf(0));
    if (buffer == nullptr) {
        return 0;
    }
    GLCM_Shader(GSHADER_TEXTURE_TINT);
    GLCM_Color(colour);
    GLCM_RenderOption(GLCM_OPT_BLEND | GLCM_OPT_TEXCOORD | GLCM_OPT_CULL_CW);
    GLCM_BindTexture(tex->unTexture);
    const bool tileCurrent = g_CurMapObjAttr.nMode == 1 && g_CurMapObjAttr.bTile == 1 && s_TglLineMgr.nCurTile >= 0;
    if (tileCurrent) {
        const tagGTGLLINEVBO *joined = TileBuffer(lines, count, which);
        if (joined != nullptr) {
            DrawTileBuffer(*joined);
            return 0;
        }
    }
    const bool caps = pattern == 0 && noCaps == 0;
    int32_t n = 0;
    for (int32_t i = 0; i < count; ++i) {
        const tagGGIPOLYLINE &line = lines[i];
        if (line.pstPoints == nullptr || line.nPointCount <= 0) {
            continue;
        }
        const auto pts = std::span<const tagGPOINT>(line.pstPoints, static_cast<size_t>(line.nPointCount));
        float t = 0.0f;
        if (line.nPointCount <= kGroundMaxPoints) {
            if (n > 0 && n + 12 * line.nPointCount >= kGroundBatch) {
                DrawStrip(buffer, n);
                n = 0;
            }
            AppendGround(pts, line.unFlags, tileCurrent, w, repeat, pattern, caps, caps, &t, which, buffer, &n);
            continue;
        }
        for (int32_t from = 0; from < line.nPointCount - 1; from += kGroundMaxPoints - 1) {
            const int32_t pieceCount = std::min(kGroundMaxPoints, line.nPointCount - from);
            if (n > 0 && n + 12 * pieceCount >= kGroundBatch) {
                DrawStrip(buffer, n);
                n = 0;
            }
            AppendGround(pts.subspan(static_cast<size_t>(from), static_cast<size_t>(pieceCount)), 0, false, w,
                         repeat, pattern, caps && from == 0, caps && from + pieceCount == line.nPointCount, &t,
                         which, buffer, &n);
        }
    }
    DrawStrip(buffer, n);
    return 0;
}

int32_t GLine_DrawTriangulateReal3d(const tagGGIPOLYLINE *lines, int32_t count, float w, uint32_t colour,
                                    int32_t pattern, int32_t noCaps, const tagGBITMAP *tex, int32_t, float) {
    auto *buffer = static_cast<float *>(GBufMgr_GetBuf(0));
    auto *points = static_cast<tagGPOINT *>(GBufMgr_GetBuf(1));
    if (buffer == nullptr || points == nullptr) {
        return -1;
    }
    GLCM_Shader(GSHADER_TEXTURE_TINT);
    GLCM_Color(colour);
    GLCM_RenderOption(GLCM_OPT_BLEND | GLCM_OPT_DEPTH | GLCM_OPT_TEXCOORD | GLCM_OPT_CULL_CW);
    GLCM_BindTexture(tex->unTexture);
    const bool caps = noCaps == 0;
    int32_t n = 0;
    for (int32_t i = 0; i < count; ++i) {
        const tagGGIPOLYLINE &line = lines[i];
        if (line.pstPoints == nullptr || line.nPointCount <= 0) {
            continue;
        }
        // Pieces of at most the points buffer 1 holds, overlapping by three
        // points so that the joint at each cut is drawn by both pieces.
        const int32_t step = line.nPointCount <= kRealMaxPoints ? kRealMaxPoints : kRealMaxPoints - 3;
        for (int32_t from = 0; from < line.nPointCount; from += step) {
            const int32_t pieceCount = std::min(kRealMaxPoints, line.nPointCount - from);
            if (n > 0 && n + 2 * pieceCount + 4 >= kRealBatch) {
                DrawStrip(buffer, n);
                n = 0;
            }
            for (int32_t k = 0; k < pieceCount; ++k) {
                const tagGPOINT &p = line.pstPoints[from + k];
                points[k] = {p.x, (p.z + kHeightBias) / kHeightDiv, p.y};
            }
            const bool isLast = from + pieceCount >= line.nPointCount;
            const int32_t before = n;
            n = TriangulateReal(std::span<const tagGPOINT>(points, static_cast<size_t>(pieceCount)), w, pattern,
                                caps && from == 0, caps && isLast, buffer, n);
            s_nBuiltVertices += n - before;
            if (isLast) {
                break;
            }
        }
    }
    DrawStrip(buffer, n);
    return 0;
}

/* ---- Tile cache -------------------------------------------------------------------- */

void CalcLineBufferCapacity(int32_t level) {
    const bool known = level >= 0 && level < 15;
    s_TglLineMgr.nTileBudget = known ? kTileBudget[level] : kTileBudgetOther;
    s_TglLineMgr.nStripBudget = known ? kStripBudget[level] : kStripBudgetOther;
}

void PrepareTglLineTile(const tagGGIATTR *attr) {
    tagGTGLLINEMGR &m = s_TglLineMgr;
    const int32_t level = g_CurMapObjAttr.nScaleLevel;
    if (level != m.nScaleLevel) {
        ReleaseAll();
        m.nScaleLevel = level;
    }
    CalcLineBufferCapacity(level);
    const uint8_t *record = attr->aucTileKey;
    if (MeshOf(record) == 0) {
        m.nCurTile = -1;
        return;
    }
    if (m.nCurTile == 0 && KeyMatches(m.astTiles[0].aucKey, record)) {
        return;
    }
    int32_t slot = -1;
    for (int32_t i = 0; i < m.nTileCount; ++i) {
        if (m.astTiles[i].pstLines != nullptr && KeyMatches(m.astTiles[i].aucKey, record)) {
            slot = i;
            break;
        }
    }
    if (slot < 0) {
        while (m.nTileCount >= m.nTileBudget && m.nTileCount > 0) {
            ReleaseTglLineTile(m.nTileCount - 1);
            --m.nTileCount;
        }
        slot = m.nTileCount;
        tagGTGLLINETILE &tile = m.astTiles[slot];
        const uint32_t lines = attr->unTileLineCount;
        tile.pstLines = lines == 0 ? nullptr : static_cast<tagGTGLLINE *>(Gmalloc(sizeof(tagGTGLLINE) * lines));
        if (tile.pstLines == nullptr) {
            m.nCurTile = -1;
            return;
        }
        std::memset(tile.pstLines, 0, sizeof(tagGTGLLINE) * lines);
        tile.nLineCount = static_cast<int32_t>(lines);
        std::memcpy(tile.aucKey, record, sizeof(tile.aucKey));
        ++m.nTileCount;
    }
    if (slot > 0) {
        const tagGTGLLINETILE moved = m.astTiles[slot];
        std::memmove(&m.astTiles[1], &m.astTiles[0], sizeof(tagGTGLLINETILE) * static_cast<size_t>(slot));
        m.astTiles[0] = moved;
    }
    m.nCurTile = 0;
}

void ListAddOne(tagGTGLLINE *entry) {
    auto *node = static_cast<tagGTGLLINENODE *>(Gmalloc(sizeof(tagGTGLLINENODE)));
    if (node == nullptr) {
        return;
    }
    node->pstPrev = nullptr;
    node->pstNext = s_TglLineMgr.pstHead;
    node->pstEntry = entry;
    if (s_TglLineMgr.pstHead != nullptr) {
        s_TglLineMgr.pstHead->pstPrev = node;
    } else {
        s_TglLineMgr.pstTail = node;
    }
    s_TglLineMgr.pstHead = node;
    entry->pstNode = node;
}

void ListDeleteOne(tagGTGLLINE *entry) {
    tagGTGLLINENODE *node = entry->pstNode;
    if (node == nullptr) {
        return;
    }
    if (node->pstPrev != nullptr) {
        node->pstPrev->pstNext = node->pstNext;
    } else {
        s_TglLineMgr.pstHead = node->pstNext;
    }
    if (node->pstNext != nullptr) {
        node->pstNext->pstPrev = node->pstPrev;
    } else {
        s_TglLineMgr.pstTail = node->pstPrev;
    }
    Gfree(node);
    entry->pstNode = nullptr;
}

void ListFree(void) {
    tagGTGLLINENODE *node = s_TglLineMgr.pstHead;
    while (node != nullptr) {
        tagGTGLLINENODE *next = node->pstNext;
        if (node->pstEntry != nullptr) {
            node->pstEntry->pstNode = nullptr;
        }
        Gfree(node);
        node = next;
    }
    s_TglLineMgr.pstHead = nullptr;
    s_TglLineMgr.pstTail = nullptr;
}

void DeleteOneTglLine(tagGTGLLINE *entry) {
    FreeEntryStrip(entry, 0);
    FreeEntryStrip(entry, 1);
    ListDeleteOne(entry);
}

void SaveTglLine(tagGTGLLINE *entry, const float *vertices, int32_t n, int32_t which) {
    // The entry's counts are 16-bit: a longer strip is drawn but not kept.
    if (entry == nullptr || n <= 0 || n > INT16_MAX) {
        return;
    }
    const int32_t slot = which == 1 ? 1 : 0;
    auto *block = static_cast<float *>(Gmalloc(static_cast<size_t>(n) * kVertexBytes));
    if (block == nullptr) {
        return;
    }
    tagGTGLLINEMGR &m = s_TglLineMgr;
    FreeEntryStrip(entry, slot);
    ++m.nSaveCount;
    if (m.nSaveCount >= m.nStripBudget && m.pstTail != nullptr) {
        DeleteOneTglLine(m.pstTail->pstEntry);
    }
    std::memcpy(block, vertices, static_cast<size_t>(n) * kVertexBytes);
    entry->apVertices[slot] = block;
    entry->asCount[slot] = static_cast<int16_t>(n);
    m.nBytes += n * kVertexBytes;
    TouchTileOf(entry);
    if (entry->pstNode == nullptr) {
        ListAddOne(entry);
    }
}

int32_t UseTglLine(uint32_t index, int32_t which, float *dest, int32_t *count, tagGTGLLINE **entry) {
    *entry = nullptr;
    const tagGTGLLINEMGR &m = s_TglLineMgr;
    if (m.nCurTile < 0) {
        return 0;
    }
    const tagGTGLLINETILE &tile = m.astTiles[m.nCurTile];
    // An index outside the tile's line count has no entry: drawn uncached.
    if (tile.pstLines == nullptr || index >= static_cast<uint32_t>(tile.nLineCount)) {
        return 0;
    }
    tagGTGLLINE *e = &tile.pstLines[index];
    *entry = e;
    const int32_t slot = which == 1 ? 1 : 0;
    if (e->apVertices[slot] == nullptr) {
        return 0;
    }
    std::memcpy(dest + static_cast<ptrdiff_t>(*count) * GLINE_VERTEX_FLOATS, e->apVertices[slot],
                static_cast<size_t>(e->asCount[slot]) * kVertexBytes);
    *count += e->asCount[slot];
    return 1;
}

void ReleaseTglLineTile(int32_t slot) {
    if (slot < 0 || slot >= GLINE_TILE_SLOTS) {
        return;
    }
    tagGTGLLINETILE &tile = s_TglLineMgr.astTiles[slot];
    if (tile.pstLines != nullptr) {
        for (int32_t i = 0; i < tile.nLineCount; ++i) {
            DeleteOneTglLine(&tile.pstLines[i]);
        }
        Gfree(tile.pstLines);
    }
    for (tagGTGLLINEVBO &vbo : tile.astVbo) {
        FreeTileVbo(vbo);
    }
    std::memset(&tile, 0, sizeof(tile));
    if (s_TglLineMgr.nCurTile == slot) {
        s_TglLineMgr.nCurTile = -1;
    }
}

int32_t GLineRender_Init(void) {
    std::memset(&s_TglLineMgr, 0, sizeof(s_TglLineMgr));
    s_TglLineMgr.nCurTile = -1;
    CalcLineBufferCapacity(0);
    s_nBuiltVertices = 0;
    s_nBufferDrawn = 0;
    s_nBufferSkipped = 0;
    return 1;
}

void GLineRender_UnInit(void) {
    ReleaseAll();
}

void GLineRender_OnEnvChange(int32_t code, int32_t, const int32_t *key) {
    if (code == 6) {
        ReleaseAll();
        return;
    }
    if (code != 5 || key == nullptr || key[1] == 0) {
        return;
    }
    const uint16_t field = static_cast<uint16_t>(static_cast<uint32_t>(key[0]) >> 16);
    const uint32_t mesh = static_cast<uint32_t>(key[1]);
    for (int32_t i = 0; i < s_TglLineMgr.nTileCount; ++i) {
        const tagGTGLLINETILE &tile = s_TglLineMgr.astTiles[i];
        if (tile.pstLines != nullptr && Field16Of(tile.aucKey) == field && MeshOf(tile.aucKey) == mesh) {
            ReleaseTglLineTile(i);
        }
    }
}

void GRender_DropLineTiles(int32_t meshA, int32_t meshB) {
    const int32_t key[2] = {meshA, meshB};
    GLineRender_OnEnvChange(5, 0, key);
}

void GRender_DropAllLineTiles(void) {
    GLineRender_OnEnvChange(6, 0, nullptr);
}

int64_t GLine_GetBuiltVertexCount(void) {
    return s_nBuiltVertices;
}

int64_t GLine_GetDrawnBufferVertexCount(void) {
    return s_nBufferDrawn;
}

int64_t GLine_GetSkippedBufferVertexCount(void) {
    return s_nBufferSkipped;
}
