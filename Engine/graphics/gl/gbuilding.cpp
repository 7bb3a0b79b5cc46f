/*
 * Extruded buildings of the OpenGL ES 2 backend (gbuilding.h).
 *
 * Batches are built in scratch buffer 0: vertices from the start, wall
 * indices (and coloured indices) and roof indices in their own regions. A
 * building that cannot fit even an empty batch, or whose roof names points
 * it does not have, is handled here rather than trusted: the former is not
 * drawn, the latter loses only the bad roof triangles.
 */
#include "Engine/graphics/gl/gbuilding.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Engine/frame/base/gmem.h"
#include "Engine/graphics/gl/garea.h"
#include "Engine/graphics/gl/gbufmgr.h"
#include "Engine/graphics/gl/ggles.h"
#include "Engine/graphics/gl/glcm.h"
#include "Engine/graphics/gl/gmatrix.h"
#include "Engine/graphics/gl/grender.h"

namespace {

// Turns building footprints into wall and roof triangles, draws them in batches and, on tiled
// maps, keeps the geometry so later frames copy it instead of rebuilding. GRaiseObj_Draw selects
// the tile and a textured or coloured path, which measures each building, flushes when it would
// not fit and lets AppendBuilding copy or build it. Between GRender_BeginRendBuilding_B and
// GRender_EndRendBuilding_B the batches go to an off-screen target while ExtendPass gathers the
// box they cover; the end call lays that target over the frame in the building colour. Tile table,
// rate, colour and box are shared file state, so calls must not overlap.
constexpr int32_t kVertexBytes = GBLDG_VERTEX_FLOATS * static_cast<int32_t>(sizeof(float));
// Scratch buffer 0 layout of building batches.
constexpr size_t kWallIndexOffset = 1048576;
constexpr size_t kRoofIndexOffset = 1572864;
// Coloured batches put walls and roofs into one index list, so they use this single region in
// place of the two above. It overlaps the roof region, which is harmless because a batch is either
// textured or coloured and is flushed before its draw function returns.
constexpr size_t kColourIndexOffset = 1677720;
// The limits follow from the offsets: each index region of a textured batch has 524,288 bytes, so
// 262,144 indices, and the coloured region has 419,432 bytes, so 209,716 indices. Moving an offset
// moves the limits with it, but the offsets must stay even for 16-bit indices.
constexpr int32_t kMaxVertices = static_cast<int32_t>(kWallIndexOffset / (GBLDG_VERTEX_FLOATS * sizeof(float)));
constexpr int32_t kMaxWallIndices = static_cast<int32_t>((kRoofIndexOffset - kWallIndexOffset) / sizeof(uint16_t));
constexpr int32_t kMaxRoofIndices = static_cast<int32_t>((GBUFMGR_BUF0_SIZE - kRoofIndexOffset) / sizeof(uint16_t));
constexpr int32_t kMaxColourIndices =
    static_cast<int32_t>((GBUFMGR_BUF0_SIZE - kColourIndexOffset) / sizeof(uint16_t));
// A batch is drawn once it holds more than this many vertices.
constexpr int32_t kBatchVertices = 10000;
// Rates below this build no walls; buildings have at most this many floors.
constexpr float kMinRate = 0.01f;
constexpr int32_t kMaxFloors = 50;
constexpr int32_t kFloorsPerBand = 5;
// Height of one floor of a coloured building in world units.
constexpr float kColourFloorHeight = 30.0f;
constexpr uint32_t kWhite = 0xFFFFFFFFu;

// The rate shared by the whole map. A building takes part in the tile cache only while its own
// fRaiseRate equals this value.
float s_fBldgRaiseRate = 1.0f;
// Tint of the composite, not of the batches, which are drawn in white. The latest GRaiseObj_Draw
// that gets past its skip test, or GRaiseObj_SetCompositeColour, decides it.
uint32_t s_unBldgColour = kWhite;
// Kept in order of use, the most recent tile in slot 0. Slots from s_nTileCount upwards are empty.
tagGRAISETILE s_astTiles[GBLDG_TILE_SLOTS];
int32_t s_nTileCount = 0;
// Slot 0 after a successful PrepareBuildingsRaiseTile, otherwise -1, which makes lookups miss and
// saves do nothing.
int32_t s_nCurTile = -1;
int32_t s_nScaleLevel = 0;
// Counts buildings whose geometry was computed; a cache hit does not raise it.
int64_t s_nBuilt = 0;
tagGTEXINFO s_stTarget;
// Set while pass 2 draws into the render target.
bool s_bTargetOpen = false;

// What pass 2 drew into its target, in window pixels (GL rows from the
// bottom): the box of every building vertex, or the whole view when
// something else was drawn or a vertex lay behind the eye. Outside the box
// the target stays clear, and the composite's program drops texels without
// alpha, so the composite is drawn over the box alone.
struct PassExtent {
    bool bAny;
    bool bWhole;
    float fLeft, fBottom, fRight, fTop;
};
PassExtent s_stExtent = {};
// Left, bottom, right and top of the last composite in window pixels; four zeros when the pass
// laid nothing.
int32_t s_anComposite[4] = {0, 0, 0, 0};

// Projects the batch with the current matrix, so it has to run before the draw and with the same
// matrix the batch is drawn with. Once bWhole is set the box no longer matters and the loop is
// skipped for the rest of the pass.
void ExtendPass(const float *vertices, int32_t count) {
    if (!s_bTargetOpen || s_stExtent.bWhole || count <= 0) {
        return;
    }
    tagGRECT vp;
    GLCM_GetViewPort(&vp);
    const float *m = g_Shaders.afMVP;
    const float halfW = 0.5f * static_cast<float>(vp.right - vp.left);
    const float halfH = 0.5f * static_cast<float>(vp.bottom - vp.top);
    PassExtent &e = s_stExtent;
    for (int32_t i = 0; i < count; ++i) {
        const float *v = vertices + static_cast<ptrdiff_t>(i) * GBLDG_VERTEX_FLOATS;
        // The matrix is column-major, so each clip coordinate takes every fourth element. Clip z
        // is not needed for a window box and is left out.
        const float cx = m[0] * v[0] + m[4] * v[1] + m[8] * v[2] + m[12];
        const float cy = m[1] * v[0] + m[5] * v[1] + m[9] * v[2] + m[13];
        const float cw = m[3] * v[0] + m[7] * v[1] + m[11] * v[2] + m[15];
        // Dividing by a w of zero or less would mirror or blow up the point, so the box gives way
        // to the whole view. The negated test also catches a NaN, which a plain cw <= 0 would let
        // through.
        if (!(cw > 0.0f)) {
            e.bWhole = true;
            return;
        }
        // Maps -1 to 1 onto the viewport: with left 0 and width 800, a cx / cw of 0 gives 400 and
        // 0.5 gives 600.
        const float x = static_cast<float>(vp.left) + (cx / cw + 1.0f) * halfW;
        const float y = static_cast<float>(vp.top) + (cy / cw + 1.0f) * halfH;
        // A NaN is unequal to itself; std::min and std::max would silently keep or spread it, so
        // it too forces the whole view.
        if (!(x == x && y == y)) {
            e.bWhole = true;
            return;
        }
        if (!e.bAny) {
            e.fLeft = e.fRight = x;
            e.fBottom = e.fTop = y;
            e.bAny = true;
        } else {
            e.fLeft = std::min(e.fLeft, x);
            e.fRight = std::max(e.fRight, x);
            e.fBottom = std::min(e.fBottom, y);
            e.fTop = std::max(e.fTop, y);
        }
    }
}

// Writes position, normal and texture coordinate in the order BindVertices points at. Room is not
// checked here: the draw loops measure each building and flush beforehand.
void Put(tagGBLDGBATCH *batch, float x, float y, float z, float nx, float ny, float nz, float u, float v) {
    float *p = batch->pfVertices + static_cast<ptrdiff_t>(batch->nVertices) * GBLDG_VERTEX_FLOATS;
    p[0] = x;
    p[1] = y;
    p[2] = z;
    p[3] = nx;
    p[4] = ny;
    p[5] = nz;
    p[6] = u;
    p[7] = v;
    ++batch->nVertices;
}

int32_t FloorsOf(const tagGGIRAISEOBJ *b) {
    // Caps textured buildings only: 80 floors are treated as 50, giving 49 above the ground floor,
    // that is 9 bands and a partial one of 4. Coloured buildings use nFloors as it is.
    return std::min(b->nFloors, kMaxFloors);
}

// Roof triangles whose three points the footprint has, offset by first.
void PutRoofTriangles(const tagGGIRAISEOBJ *b, int32_t first, uint16_t *list, int32_t *count) {
    if (b->pusTriangles == nullptr) {
        return;
    }
    for (int32_t k = 0; k < b->nTriangleCount; ++k) {
        const uint16_t *t = b->pusTriangles + 3 * k;
        if (t[0] >= b->nPointCount || t[1] >= b->nPointCount || t[2] >= b->nPointCount) {
            continue;
        }
        for (int32_t c = 0; c < 3; ++c) {
            list[(*count)++] = static_cast<uint16_t>(first + t[c]);
        }
    }
}

bool KeyMatches(const uint8_t *key, const uint8_t *record) {
    // The second 8-bit field, the 16-bit field, the mesh field and the word after it.
    return key[1] == record[1] && std::memcmp(key + 2, record + 2, 10) == 0;
}

void ReleaseAll() {
    for (int32_t i = 0; i < GBLDG_TILE_SLOTS; ++i) {
        GRaiseObj_ReleaseTile(i);
    }
    s_nTileCount = 0;
    s_nCurTile = -1;
}

void BindVertices(const float *v) {
    // With no buffer bound, GL reads the pointers below as client memory. The scratch buffer must
    // therefore stay unchanged until the draw call has been made.
    GLCM_BindBuffer(GLCM_ARRAY_BUFFER, 0);
    GLCM_BindBuffer(GLCM_ELEMENT_ARRAY_BUFFER, 0);
    GLCM_VertexAttribPointer(GSHADER_ATTR_VERTEX, 3, GLCM_FLOAT, 0, kVertexBytes, v);
    GLCM_VertexAttribPointer(GSHADER_ATTR_NORMAL, 3, GLCM_FLOAT, 0, kVertexBytes, v + 3);
    GLCM_VertexAttribPointer(GSHADER_ATTR_TEXCOORD, 2, GLCM_FLOAT, 0, kVertexBytes, v + 6);
}

// Appends one building from the cache or builds it (and saves it when the
// cache may keep it). build appends walls and roof to the batch.
template <typename Build>
void AppendBuilding(const tagGGIRAISEOBJ *b, int32_t mode, tagGBLDGBATCH *batch, Build build) {
    const bool tiled = g_CurMapObjAttr.nMode == 1 && g_CurMapObjAttr.bTile == 1;
    tagGRAISECACHE *entry = nullptr;
    // A building at a rate other than the common one, for example while it is still rising, is
    // built anew each time and not saved, so passing heights do not replace cached ones.
    const bool sameRate = b->fRaiseRate == s_fBldgRaiseRate;
    if (tiled && sameRate && UseBuildingsRaise(b->nIndex, b->fRaiseRate, mode, batch, &entry) == 1) {
        return;
    }
    // The starts are taken before building, because the batch may already hold other buildings;
    // the ranges from here to the new ends are this building alone.
    const int32_t v0 = batch->nVertices;
    const int32_t w0 = batch->nWall;
    const int32_t r0 = batch->nRoof;
    int32_t roofStart = build(b, batch);
    ++s_nBuilt;
    // A miss still sets entry when the tile has a place for this building; null means there is
    // nowhere to save it.
    if (!tiled || !sameRate || entry == nullptr) {
        return;
    }
    const float *vertices = batch->pfVertices + static_cast<ptrdiff_t>(v0) * GBLDG_VERTEX_FLOATS;
    // Walls and roof are saved apart because they use different textures and index lists. Each
    // part is rebased on its own first vertex, v0 or roofStart. A coloured building has one list,
    // so its roof is saved together with the walls.
    if (mode == 1) {
        SaveBuildingsRaise(entry, b->fRaiseRate, vertices, roofStart - v0, batch->pusWall + w0, batch->nWall - w0,
                           v0, 0);
        SaveBuildingsRaise(entry, b->fRaiseRate,
                           batch->pfVertices + static_cast<ptrdiff_t>(roofStart) * GBLDG_VERTEX_FLOATS,
                           batch->nVertices - roofStart, batch->pusRoof + r0, batch->nRoof - r0, roofStart, 1);
    } else {
        SaveBuildingsRaise(entry, b->fRaiseRate, vertices, batch->nVertices - v0, batch->pusWall + w0,
                           batch->nWall - w0, v0, 0);
    }
}

}  // namespace

/* ---- Geometry --------------------------------------------------------------------- */

void GRaiseObj_Measure(const tagGGIRAISEOBJ *b, int32_t textured, int32_t *vertices, int32_t *indices) {
    // Sizes are worked out in 64 bits and clamped at the end, so absurd counts give a number that
    // fails the fit test rather than a wrapped small one. The result is an upper bound: a very low
    // rate builds fewer vertices than counted.
    const int64_t points = std::max(b->nPointCount, 0);
    const int64_t edges = std::max<int64_t>(points - 1, 0);
    const int64_t tris = std::max(b->nTriangleCount, 0);
    int64_t v = 0;
    int64_t i = 0;
    if (textured != 0) {
        const int32_t f = std::max(FloorsOf(b) - 1, 0);
        // Must agree with the rows GRaiseObj_BuildWall emits per edge: top strip, one pair per
        // full band, one for a partial band, ground strip, four vertices each. For 12 floors f is
        // 11, so 4 + 8 + 4 + 4 = 20 vertices. A strip of 20 has 18 triangles, hence 54 indices.
        const int64_t perEdge = 4 + 4 * (f / kFloorsPerBand) + ((f % kFloorsPerBand) > 0 ? 4 : 0) + 4;
        v = edges * perEdge + points;
        i = edges * (perEdge - 2) * 3 + tris * 3;
    } else {
        v = edges * 4 + points;
        i = edges * 6 + tris * 3;
    }
    *vertices = static_cast<int32_t>(std::min<int64_t>(v, INT32_MAX));
    *indices = static_cast<int32_t>(std::min<int64_t>(i, INT32_MAX));
}

void GRaiseObj_BuildWall(const tagGGIRAISEOBJ *b, const tagGBITMAP *wall, tagGBLDGBATCH *batch, float *top,
                         float *c, float *s) {
    *top = 0.0f;
    *c = 1.0f;
    *s = 0.0f;
    const float rate = b->fRaiseRate;
    // Leaves top at 0, which tells the caller to build no roof either.
    if (rate < kMinRate || b->nFloors < 2 || b->nPointCount < 2) {
        return;
    }
    // The wall texture is three stacked strips: rectangle 0 for the top edge, 1 for a band of five
    // floors, 2 for the ground floor. The caller must have checked that there are at least three
    // rectangles.
    const tagGRECT &r0 = wall->pstRect[0];
    const tagGRECT &r1 = wall->pstRect[1];
    const tagGRECT &r2 = wall->pstRect[2];
    const float g = static_cast<float>(std::max(GCalc_MinPowOf2(wall->nHeight), 1));
    const int32_t f = FloorsOf(b) - 1;
    const int32_t bands = f / kFloorsPerBand;
    const int32_t partial = f % kFloorsPerBand;
    // Heights are texture pixels times the rate. At rate 1 with 12 floors, r0.bottom 10, a band
    // strip 40 high and a ground strip 20 high: q = 20, rb = 40, p = 1 * 40 / 5 = 8, sTop = 8 + 20
    // + 80 = 108 and e = 118.
    const float q = rate * static_cast<float>(r2.bottom - r2.top);
    const float rb = rate * static_cast<float>(r1.bottom - r1.top);
    const float p = static_cast<float>(partial) * static_cast<float>(r1.bottom - r1.top) / kFloorsPerBand;
    const float sTop = rate * p + q + rb * static_cast<float>(bands);
    const float e = sTop + rate * static_cast<float>(r0.bottom);
    const float repeat = r0.right != 0 ? static_cast<float>(r0.right) : 1.0f;
    float u = 0.0f;
    int32_t longest = -1;
    const tagGPOINT *pts = b->pstPoints;
    for (int32_t j = 0; j + 1 < b->nPointCount; ++j) {
        const tagGPOINT &a = pts[j];
        const tagGPOINT &d = pts[j + 1];
        const int32_t dx = a.x - d.x;
        const int32_t dy = a.y - d.y;
        const int32_t len = GCalc_DistFast2D(dx, dy);
        // The first longest edge sets the roof's turn. Its x part is divided by the latitude rate
        // just as GRaiseObj_BuildRoof divides its points, so turning by c and s brings this edge
        // parallel to the x axis and the roof image lines up with it.
        if (longest < 0 || len > longest) {
            longest = len;
            const float l = static_cast<float>(std::max(len, 1));
            *c = -static_cast<float>(d.x - a.x) / g_fLatRateRp / l;
            *s = static_cast<float>(d.y - a.y) / l;
        }
        const float fl = static_cast<float>(std::max(len, 1));
        // The horizontal perpendicular of the edge. Its side depends on the order of the
        // footprint's points, as does the winding of the triangles, so reversing the points turns
        // both round.
        const float nx = -static_cast<float>(dy) / fl;
        const float nz = static_cast<float>(dx) / fl;
        // u runs on from edge to edge, so the pattern continues round corners. With a repeat of
        // 256, an edge of 128 units adds 0.5.
        const float u1 = u + static_cast<float>(len) / repeat;
        const int32_t k = batch->nVertices;
        auto row = [&](float y, float v) {
            Put(batch, static_cast<float>(a.x), y, static_cast<float>(a.y), nx, 0.0f, nz, u, v);
            Put(batch, static_cast<float>(d.x), y, static_cast<float>(d.y), nx, 0.0f, nz, u1, v);
        };
        // Each strip has its own upper and lower row, since v jumps between strips even where the
        // heights meet. For example sTop is written once with the end of strip 0 and once with the
        // start of strip 1.
        row(e, 0.0f);
        row(sTop, static_cast<float>(r0.bottom) / g);
        float y = sTop;
        for (int32_t band = 0; band < bands; ++band) {
            row(y, static_cast<float>(r1.top) / g);
            row(y - rb, static_cast<float>(r1.bottom) / g);
            y -= rb;
        }
        // A partial band shows just the upper p pixels of the band strip, so its floors keep their
        // normal height instead of being squeezed.
        if (partial > 0) {
            row(q + rate * p, static_cast<float>(r1.top) / g);
            row(q, (static_cast<float>(r1.top) + p) / g);
        }
        row(q, static_cast<float>(r2.top) / g);
        row(0.0f, static_cast<float>(r2.bottom) / g);
        const int32_t count = batch->nVertices - k;
        // Unrolls the rows as a triangle strip, swapping the first two indices on alternate
        // triangles so that the winding stays the same for culling. The triangles between two rows
        // at the same height have no area and draw nothing.
        for (int32_t l = 0; l + 2 < count; ++l) {
            uint16_t *t = batch->pusWall + batch->nWall;
            if ((l & 1) == 0) {
                t[0] = static_cast<uint16_t>(k + l + 1);
                t[1] = static_cast<uint16_t>(k + l);
            } else {
                t[0] = static_cast<uint16_t>(k + l);
                t[1] = static_cast<uint16_t>(k + l + 1);
            }
            t[2] = static_cast<uint16_t>(k + l + 2);
            batch->nWall += 3;
        }
        u = u1;
    }
    *top = e;
}

void GRaiseObj_BuildRoof(const tagGGIRAISEOBJ *b, const tagGBITMAP *roof, tagGBLDGBATCH *batch, float top, float c,
                         float s) {
    if (b->nFloors < 2 || b->nPointCount <= 0) {
        return;
    }
    const float cx = static_cast<float>(b->nX1 + b->nX2) / 2.0f;
    const float cy = static_cast<float>(b->nY1 + b->nY2) / 2.0f;
    // Moves a point to the centre of the building's box, evens out the x scale and turns it by the
    // longest wall edge. The result serves texture coordinates only; the vertices keep the
    // original map position.
    auto turned = [&](const tagGPOINT &p) {
        const float qx = (static_cast<float>(p.x) - cx) / g_fLatRateRp;
        const float qy = static_cast<float>(p.y) - cy;
        return tagGVEC2F{c * qx - s * qy + cx, c * qy + s * qx + cy};
    };
    int32_t minX = INT32_MAX, maxX = INT32_MIN, minY = INT32_MAX, maxY = INT32_MIN;
    for (int32_t i = 0; i < b->nPointCount; ++i) {
        const tagGVEC2F r = turned(b->pstPoints[i]);
        minX = std::min(minX, static_cast<int32_t>(r.x));
        maxX = std::max(maxX, static_cast<int32_t>(r.x));
        minY = std::min(minY, static_cast<int32_t>(r.y));
        maxY = std::max(maxY, static_cast<int32_t>(r.y));
    }
    // At least 1, so a footprint that collapses to a line does not divide by zero below.
    const float spanX = static_cast<float>(std::max(maxX - minX, 1));
    const float spanY = static_cast<float>(std::max(maxY - minY, 1));
    const int32_t first = batch->nVertices;
    for (int32_t i = 0; i < b->nPointCount; ++i) {
        const tagGPOINT &p = b->pstPoints[i];
        const tagGVEC2F r = turned(p);
        // The image is stretched once over the turned box, counted down from its maximum: with
        // minX 100, maxX 200 and fU 1, a turned x of 150 gets u = 0.5. fU and fV scale it to the
        // part of the texture in use.
        Put(batch, static_cast<float>(p.x), top, static_cast<float>(p.y), 0.0f, 1.0f, 0.0f,
            roof->stTexCoord.fU * (static_cast<float>(maxX) - r.x) / spanX,
            roof->stTexCoord.fV * (static_cast<float>(maxY) - r.y) / spanY);
    }
    PutRoofTriangles(b, first, batch->pusRoof, &batch->nRoof);
}

void GRaiseObj_BuildBuilding_Color(const tagGGIRAISEOBJ *b, tagGBLDGBATCH *batch) {
    // At rate 1 three floors give 90 units. At rate 0.01 they give 0.9, which is too low for
    // walls, but the roof is still laid at that height as a flat area.
    const float h = b->fRaiseRate * static_cast<float>(b->nFloors) * kColourFloorHeight;
    const tagGPOINT *pts = b->pstPoints;
    if (h > 1.0f && b->nPointCount >= 2) {
        for (int32_t i = 0; i + 1 < b->nPointCount; ++i) {
            const tagGPOINT &a = pts[i];
            const tagGPOINT &d = pts[i + 1];
            const float len = static_cast<float>(std::max(GCalc_DistFast2D(a.x - d.x, a.y - d.y), 1));
            const float nx = static_cast<float>(a.x - d.x) / len;
            const float ny = static_cast<float>(a.y - d.y) / len;
            const int32_t k = batch->nVertices;
            const float ax = static_cast<float>(a.x), az = static_cast<float>(a.y);
            const float dx = static_cast<float>(d.x), dz = static_cast<float>(d.y);
            Put(batch, ax, h, az, -ny, 0.0f, nx, 0.0f, 0.0f);
            Put(batch, dx, h, dz, -ny, 0.0f, nx, 1.0f, 0.0f);
            Put(batch, ax, 0.0f, az, -ny, 0.0f, nx, 0.0f, 1.0f);
            Put(batch, dx, 0.0f, dz, -ny, 0.0f, nx, 1.0f, 1.0f);
            // The same winding as the strips of the textured walls, because both paths cull with
            // the same option.
            const uint16_t idx[6] = {static_cast<uint16_t>(k + 1), static_cast<uint16_t>(k),
                                     static_cast<uint16_t>(k + 2), static_cast<uint16_t>(k + 1),
                                     static_cast<uint16_t>(k + 2), static_cast<uint16_t>(k + 3)};
            std::memcpy(batch->pusWall + batch->nWall, idx, sizeof(idx));
            batch->nWall += 6;
        }
    }
    const int32_t first = batch->nVertices;
    for (int32_t i = 0; i < b->nPointCount; ++i) {
        // The roof points share one texture coordinate, the lower left corner of the wall quads,
        // so the roof has a single even shade from the same texture.
        Put(batch, static_cast<float>(pts[i].x), h, static_cast<float>(pts[i].y), 0.0f, 1.0f, 0.0f, 0.0f, 1.0f);
    }
    PutRoofTriangles(b, first, batch->pusWall, &batch->nWall);
}

/* ---- Drawing ----------------------------------------------------------------------- */

void GRender_DrawRaiseObjects(const tagGGIATTR *attr, const tagGGIRAISEOBJ *objects, int32_t count) {
    GRaiseObj_Draw(attr, objects, count);
}

int32_t GRaiseObj_Draw(const tagGGIATTR *attr, const tagGGIRAISEOBJ *buildings, int32_t count) {
    GRender_CheckRending(GRENDER_MODE_3D);
    // Done before the skip test, so the tile becomes current and a change of scale level empties
    // the cache even when nothing is drawn.
    if (g_CurMapObjAttr.nMode == 1 && g_CurMapObjAttr.bTile == 1) {
        PrepareBuildingsRaiseTile(attr);
    }
    // The fill texture is required on the coloured path as well, which binds it for walls and
    // roofs.
    if (attr->stPolygon.nSkip != 0 || attr->stPolygon.pstFillTexture == nullptr) {
        return 0;
    }
    s_unBldgColour = GRender_PackColour(attr->stPolygon.stFillColor);
    if (attr->stPolygon.pstRoofTexture != nullptr) {
        return GRaiseObj_DrawBuilding_Tex(attr, buildings, count);
    }
    return GRaiseObj_DrawBuilding_Color(attr, buildings, count);
}

int32_t GRaiseObj_DrawBuilding_Tex(const tagGGIATTR *attr, const tagGGIRAISEOBJ *buildings, int32_t count) {
    const tagGBITMAP *wall = attr->stPolygon.pstFillTexture;
    const tagGBITMAP *roof = attr->stPolygon.pstRoofTexture;
    auto *base = static_cast<uint8_t *>(GBufMgr_GetBuf(0));
    if (base == nullptr || wall->unTexture == 0 || wall->pstRect == nullptr || wall->nRectCount <= 2 ||
        roof->unTexture == 0) {
        return 0;
    }
    GLCM_Shader(GSHADER_LIT_ALPHA);
    GLCM_Color(kWhite);
    // Depth and culling without blending leave the nearest surface in each pixel. In a target pass
    // the building colour is blended in once by the composite, so overlapping buildings do not
    // show through one another.
    GLCM_RenderOption(GLCM_OPT_DEPTH | GLCM_OPT_TEXCOORD | GLCM_OPT_NORMAL | GLCM_OPT_CULL_CCW);
    tagGBLDGBATCH batch = {reinterpret_cast<float *>(base), 0, reinterpret_cast<uint16_t *>(base + kWallIndexOffset),
                           0, reinterpret_cast<uint16_t *>(base + kRoofIndexOffset), 0};
    auto flush = [&]() {
        if (batch.nVertices == 0) {
            return;
        }
        // Has to come before the counts are reset; an empty batch has already returned.
        ExtendPass(batch.pfVertices, batch.nVertices);
        BindVertices(batch.pfVertices);
        if (batch.nWall > 0) {
            GLCM_BindTexture(wall->unTexture);
            GLCM_DrawElements(GLCM_TRIANGLES, batch.nWall, GLCM_UNSIGNED_SHORT, batch.pusWall);
        }
        if (batch.nRoof > 0) {
            GLCM_BindTexture(roof->unTexture);
            GLCM_DrawElements(GLCM_TRIANGLES, batch.nRoof, GLCM_UNSIGNED_SHORT, batch.pusRoof);
        }
        batch.nVertices = 0;
        batch.nWall = 0;
        batch.nRoof = 0;
    };
    for (int32_t i = 0; i < count; ++i) {
        const tagGGIRAISEOBJ *b = &buildings[i];
        if (b->pstPoints == nullptr || b->nPointCount <= 0) {
            continue;
        }
        int32_t nv = 0;
        int32_t ni = 0;
        GRaiseObj_Measure(b, 1, &nv, &ni);
        // 16-bit indices and the buffer's regions bound one batch.
        if (nv > std::min(kMaxVertices, 65536) || ni > std::min(kMaxWallIndices, kMaxRoofIndices)) {
            continue;
        }
        // Nothing that appends checks for room, neither the builders nor the cache copy, so the
        // flush must come first. ni counts wall and roof indices together and is tested against
        // both regions, which errs on the full side.
        if (batch.nVertices + nv > std::min(kMaxVertices, 65536) || batch.nWall + ni > kMaxWallIndices ||
            batch.nRoof + ni > kMaxRoofIndices) {
            flush();
        }
        AppendBuilding(b, 1, &batch, [&](const tagGGIRAISEOBJ *o, tagGBLDGBATCH *out) {
            float top = 0.0f, c = 1.0f, s = 0.0f;
            GRaiseObj_BuildWall(o, wall, out, &top, &c, &s);
            const int32_t roofStart = out->nVertices;
            if (top > 0.0f) {
                // A top of 0 means no walls were built. The equal start and end then make both
                // saves return without keeping anything, and the building is worked out again next
                // time.
                GRaiseObj_BuildRoof(o, roof, out, top, c, s);
            }
            return roofStart;
        });
        // Flushing early keeps batches moderate; the test above remains the one that guards the
        // buffer, as a single large building can exceed this number by itself.
        if (batch.nVertices > kBatchVertices) {
            flush();
        }
    }
    flush();
    return 1;
}

int32_t GRaiseObj_DrawBuilding_Color(const tagGGIATTR *attr, const tagGGIRAISEOBJ *buildings, int32_t count) {
    const tagGBITMAP *wall = attr->stPolygon.pstFillTexture;
    auto *base = static_cast<uint8_t *>(GBufMgr_GetBuf(0));
    if (base == nullptr) {
        return 0;
    }
    GLCM_Shader(GSHADER_LIT_TWO);
    GLCM_Color(kWhite);
    GLCM_RenderOption(GLCM_OPT_DEPTH | GLCM_OPT_TEXCOORD | GLCM_OPT_NORMAL | GLCM_OPT_CULL_CCW);
    GLCM_BindTexture(wall->unTexture);
    // The roof list is null, which holds because mode 0 neither builds nor copies into it.
    tagGBLDGBATCH batch = {reinterpret_cast<float *>(base), 0,
                           reinterpret_cast<uint16_t *>(base + kColourIndexOffset), 0, nullptr, 0};
    auto flush = [&]() {
        if (batch.nVertices > 0 && batch.nWall > 0) {
            ExtendPass(batch.pfVertices, batch.nVertices);
            BindVertices(batch.pfVertices);
            GLCM_DrawElements(GLCM_TRIANGLES, batch.nWall, GLCM_UNSIGNED_SHORT, batch.pusWall);
        }
        batch.nVertices = 0;
        batch.nWall = 0;
    };
    for (int32_t i = 0; i < count; ++i) {
        const tagGGIRAISEOBJ *b = &buildings[i];
        if (b->pstPoints == nullptr || b->nPointCount <= 0) {
            continue;
        }
        int32_t nv = 0;
        int32_t ni = 0;
        GRaiseObj_Measure(b, 0, &nv, &ni);
        if (nv > std::min(kMaxVertices, 65536) || ni > kMaxColourIndices) {
            continue;
        }
        if (batch.nVertices + nv > std::min(kMaxVertices, 65536) || batch.nWall + ni > kMaxColourIndices) {
            flush();
        }
        AppendBuilding(b, 0, &batch, [](const tagGGIRAISEOBJ *o, tagGBLDGBATCH *out) {
            GRaiseObj_BuildBuilding_Color(o, out);
            // Mode 0 ignores the returned roof start.
            return out->nVertices;
        });
        // A full batch is drawn and the next building starts a new one.
        if (batch.nVertices >= kBatchVertices + 1) {
            flush();
        }
    }
    flush();
    return 1;
}

/* ---- Pass 2 ------------------------------------------------------------------------- */

int32_t GRender_BeginRendBuilding_B(void) {
    // The box must be empty before the first batch of the pass, or the composite would also cover
    // the area of the previous one.
    s_stExtent = {};
    s_bTargetOpen = GLCM_BeginRenderToTexture(&s_stTarget) != 0;
    return s_bTargetOpen ? 1 : 0;
}

void GRender_EndRendBuilding_B(void) {
    // A pass whose target could not begin drew straight into the frame (or
    // nothing): there is no target to lay over it.
    if (!s_bTargetOpen) {
        return;
    }
    s_bTargetOpen = false;
    GLCM_EndRenderToTexture();
    // Cleared first, so the early returns below report an empty rectangle instead of the last
    // pass's.
    std::memset(s_anComposite, 0, sizeof(s_anComposite));
    const PassExtent e = s_stExtent;
    if (!e.bAny && !e.bWhole) {
        return;  // nothing drawn: the target is clear
    }
    tagGRECT vp;
    GLCM_GetViewPort(&vp);
    // The composite lays target texel (x, y) on window pixel (x, y) when the
    // view starts at the window's corner; then it is cut to the box, one
    // pixel wider all round than the box of the vertices.
    int32_t rect[4] = {vp.left, vp.top, vp.right, vp.bottom};
    // With the view's corner elsewhere, texels and window pixels no longer coincide, so the whole
    // view is drawn instead of the box.
    const bool cut = !e.bWhole && vp.left == 0 && vp.top == 0;
    if (cut) {
        auto clampTo = [](float v, int32_t lo, int32_t hi) {
            // Clamped while still a float: a point close to the eye can project far beyond the int
            // range, and converting such a value is undefined.
            return static_cast<int32_t>(std::clamp(v, static_cast<float>(lo), static_cast<float>(hi)));
        };
        // Rounded outwards and widened by one pixel so that edge pixels are not lost: fLeft 100.4
        // and fRight 200.2 become 99 and 202. If everything lies left of the view, both edges
        // clamp to 0 and the test below ends the pass.
        rect[0] = clampTo(std::floor(e.fLeft) - 1.0f, 0, vp.right);
        rect[1] = clampTo(std::floor(e.fBottom) - 1.0f, 0, vp.bottom);
        rect[2] = clampTo(std::ceil(e.fRight) + 1.0f, 0, vp.right);
        rect[3] = clampTo(std::ceil(e.fTop) + 1.0f, 0, vp.bottom);
        if (rect[2] <= rect[0] || rect[3] <= rect[1]) {
            return;  // drawn wholly outside the view
        }
    }
    std::memcpy(s_anComposite, rect, sizeof(rect));
    GRender_CheckRending(GRENDER_MODE_2D);
    GLCM_Shader(GSHADER_TEXTURE_TINT);
    GLCM_Color(s_unBldgColour);
    GLCM_RenderOption(GLCM_OPT_BLEND | GLCM_OPT_TEXCOORD | GLCM_OPT_CULL_CCW);
    GLCM_BindTexture(s_stTarget.unTexture);
    const float l = static_cast<float>(vp.left), t = static_cast<float>(vp.top);
    const float r = static_cast<float>(vp.right), b = static_cast<float>(vp.bottom);
    const float u = s_stTarget.fU, v = s_stTarget.fV;
    // The upper screen edge takes v and the lower takes 0, because the rows of the target count
    // from the bottom. fU and fV limit the quad to the used part of the texture.
    const float quad[20] = {l, t, 0, 0, v, r, t, 0, u, v, l, b, 0, 0, 0, r, b, 0, u, 0};
    GLCM_BindBuffer(GLCM_ARRAY_BUFFER, 0);
    GLCM_VertexAttribPointer(GSHADER_ATTR_VERTEX, 3, GLCM_FLOAT, 0, 5 * sizeof(float), quad);
    GLCM_VertexAttribPointer(GSHADER_ATTR_TEXCOORD, 2, GLCM_FLOAT, 0, 5 * sizeof(float), quad + 3);
    if (cut) {
        // The cut is made by scissor and not by shrinking the quad, so the texel-to-pixel match is
        // unaffected. The rectangle is already in GL rows and needs no flip.
        GLCM_Set_Scissor(1, rect[0], rect[1], rect[2] - rect[0], rect[3] - rect[1]);
    }
    GLCM_DrawArrays(GLCM_TRIANGLE_STRIP, 0, 4);
    if (cut) {
        // Switched off at once, otherwise later draws would be cut to the buildings' box.
        GLCM_Set_Scissor(0, 0, 0, 0, 0);
    }
}

void GRaiseObj_NoteOtherDraw(void) {
    // Other draws do not pass their vertices through ExtendPass, so their area is unknown and the
    // composite must cover the whole view.
    if (s_bTargetOpen) {
        s_stExtent.bWhole = true;
    }
}

void GRaiseObj_GetCompositeRect(int32_t *rect) {
    if (rect != nullptr) {
        std::memcpy(rect, s_anComposite, sizeof(s_anComposite));
    }
}

void GRaiseObj_SetCompositeColour(uint32_t colour) {
    s_unBldgColour = colour;
}

int32_t GRender_BeginBuildingPass(void) {
    return GRender_BeginRendBuilding_B();
}

void GRender_EndBuildingPass(void) {
    GRender_EndRendBuilding_B();
}

/* ---- Tile cache ---------------------------------------------------------------------- */

int32_t CalcBldgTileLevelMax(void) {
    // Bounds the eviction loop in PrepareBuildingsRaiseTile and so must not exceed the size of
    // s_astTiles.
    return GBLDG_TILE_SLOTS;
}

void PrepareBuildingsRaiseTile(const tagGGIATTR *attr) {
    const int32_t level = g_CurMapObjAttr.nScaleLevel;
    // The cache holds one scale level at a time; a new level drops every tile.
    if (level != s_nScaleLevel) {
        ReleaseAll();
        s_nScaleLevel = level;
    }
    const uint8_t *record = attr->aucTileKey;
    uint32_t mesh = 0;
    std::memcpy(&mesh, record + 4, sizeof(mesh));
    // A zero mesh field means the buildings belong to no tile: they are drawn but not cached.
    if (mesh == 0) {
        s_nCurTile = -1;
        return;
    }
    // Consecutive draws of one tile end here, without a search or reordering.
    if (s_nCurTile == 0 && KeyMatches(s_astTiles[0].aucKey, record)) {
        return;
    }
    int32_t slot = -1;
    for (int32_t i = 0; i < s_nTileCount; ++i) {
        if (s_astTiles[i].pstEntries != nullptr && KeyMatches(s_astTiles[i].aucKey, record)) {
            slot = i;
            break;
        }
    }
    if (slot < 0) {
        const int32_t max = CalcBldgTileLevelMax();
        // The last slot holds the tile unused for longest, so it goes first. GRaiseObj_ReleaseTile
        // does not touch the count, hence the decrement.
        while (s_nTileCount >= max) {
            GRaiseObj_ReleaseTile(s_nTileCount - 1);
            --s_nTileCount;
        }
        slot = s_nTileCount;
        tagGRAISETILE &tile = s_astTiles[slot];
        const int32_t n = attr->sTileBlockCount;
        tile.pstEntries = n <= 0 ? nullptr
                                 : static_cast<tagGRAISECACHE *>(Gmalloc(sizeof(tagGRAISECACHE) * static_cast<size_t>(n)));
        if (tile.pstEntries == nullptr) {
            s_nCurTile = -1;
            return;
        }
        // Zeroed entries have null arrays, which is how UseBuildingsRaise recognises a building
        // not yet saved.
        std::memset(tile.pstEntries, 0, sizeof(tagGRAISECACHE) * static_cast<size_t>(n));
        // Fixed at creation: a later hit on this tile does not read the block count again.
        tile.nCount = n;
        std::memcpy(tile.aucKey, record, sizeof(tile.aucKey));
        ++s_nTileCount;
    }
    if (slot > 0) {
        // Moves the tile to the front: from slot 3, slots 0 to 2 shift to 1 to 3 and the saved
        // copy goes to 0. The arrays change slot by pointer, so nothing is freed or copied, but
        // slot numbers held elsewhere go stale.
        const tagGRAISETILE moved = s_astTiles[slot];
        std::memmove(&s_astTiles[1], &s_astTiles[0], sizeof(tagGRAISETILE) * static_cast<size_t>(slot));
        s_astTiles[0] = moved;
    }
    s_nCurTile = 0;
}

void SaveBuildingsRaise(tagGRAISECACHE *entry, float rate, const float *vertices, int32_t nVertices,
                        const uint16_t *indices, int32_t nIndices, int32_t base, int32_t which) {
    // Counts are 16-bit: a larger building is drawn but not kept.
    if (entry == nullptr || nVertices <= 0 || nVertices > INT16_MAX || nIndices < 0 || nIndices > INT16_MAX ||
        s_nCurTile < 0) {
        return;
    }
    // Both new arrays are obtained before the old ones are given up, so running out of memory
    // leaves the entry as it was.
    auto *v = static_cast<float *>(Gmalloc(static_cast<size_t>(nVertices) * kVertexBytes));
    auto *ix = static_cast<uint16_t *>(Gmalloc(sizeof(uint16_t) * static_cast<size_t>(std::max(nIndices, 1))));
    if (v == nullptr || ix == nullptr) {
        Gfree(v);
        Gfree(ix);
        return;
    }
    std::memcpy(v, vertices, static_cast<size_t>(nVertices) * kVertexBytes);
    for (int32_t i = 0; i < nIndices; ++i) {
        // Stored relative to the building: with base 500, index 503 is kept as 3, and
        // UseBuildingsRaise adds the base of whichever batch it joins.
        ix[i] = static_cast<uint16_t>(indices[i] - base);
    }
    tagGRAISETILE &tile = s_astTiles[s_nCurTile];
    float **vs = which == 1 ? &entry->pfRoofVertices : &entry->pfWallVertices;
    uint16_t **is = which == 1 ? &entry->pusRoofIndices : &entry->pusWallIndices;
    int16_t *nv = which == 1 ? &entry->sRoofVertices : &entry->sWallVertices;
    int16_t *ni = which == 1 ? &entry->sRoofIndices : &entry->sWallIndices;
    if (*vs != nullptr) {
        // The old sizes must be taken off before the counts are overwritten. nBytes covers vertex
        // and index arrays, not the entry table itself.
        tile.nBytes -= *nv * kVertexBytes + *ni * static_cast<int32_t>(sizeof(uint16_t));
        tile.nArrays -= 2;
        Gfree(*vs);
        Gfree(*is);
    }
    *vs = v;
    *is = ix;
    *nv = static_cast<int16_t>(nVertices);
    *ni = static_cast<int16_t>(nIndices);
    tile.nBytes += nVertices * kVertexBytes + nIndices * static_cast<int32_t>(sizeof(uint16_t));
    tile.nArrays += 2;
    // The walls carry the rate for the entry, and callers save them before the roof.
    if (which != 1) {
        entry->fRate = rate;
    }
}

int32_t UseBuildingsRaise(int32_t index, float rate, int32_t mode, tagGBLDGBATCH *batch, tagGRAISECACHE **entry) {
    *entry = nullptr;
    if (s_nCurTile < 0) {
        return 0;
    }
    const tagGRAISETILE &tile = s_astTiles[s_nCurTile];
    // A building index outside the tile's count has no entry: built uncached.
    if (tile.pstEntries == nullptr || index < 0 || index >= tile.nCount) {
        return 0;
    }
    tagGRAISECACHE *e = &tile.pstEntries[index];
    *entry = e;
    // The rate is compared exactly. After a change of rate the entry counts as a miss, and the
    // save that follows replaces its arrays in place.
    if (e->pfWallVertices == nullptr || e->fRate != rate) {
        return 0;
    }
    auto append = [batch](const float *v, int32_t nv, const uint16_t *ix, int32_t ni, uint16_t *list, int32_t *n) {
        const int32_t base = batch->nVertices;
        std::memcpy(batch->pfVertices + static_cast<ptrdiff_t>(base) * GBLDG_VERTEX_FLOATS, v,
                    static_cast<size_t>(nv) * kVertexBytes);
        for (int32_t i = 0; i < ni; ++i) {
            list[(*n)++] = static_cast<uint16_t>(ix[i] + base);
        }
        batch->nVertices += nv;
    };
    append(e->pfWallVertices, e->sWallVertices, e->pusWallIndices, e->sWallIndices, batch->pusWall, &batch->nWall);
    if (mode == 1 && e->pfRoofVertices != nullptr) {
        append(e->pfRoofVertices, e->sRoofVertices, e->pusRoofIndices, e->sRoofIndices, batch->pusRoof,
               &batch->nRoof);
    }
    return 1;
}

void GRaiseObj_ReleaseTile(int32_t slot) {
    if (slot < 0 || slot >= GBLDG_TILE_SLOTS) {
        return;
    }
    tagGRAISETILE &tile = s_astTiles[slot];
    for (int32_t i = 0; tile.pstEntries != nullptr && i < tile.nCount; ++i) {
        tagGRAISECACHE &e = tile.pstEntries[i];
        Gfree(e.pfWallVertices);
        Gfree(e.pfRoofVertices);
        Gfree(e.pusWallIndices);
        Gfree(e.pusRoofIndices);
    }
    Gfree(tile.pstEntries);
    // Leaves pstEntries null and the count 0, so releasing an empty slot again finds no entries to
    // walk.
    std::memset(&tile, 0, sizeof(tile));
    if (s_nCurTile == slot) {
        s_nCurTile = -1;
    }
}

int32_t GRaiseObj_Init(void) {
    // Clears the table without freeing, so tiles from an earlier run must have been released by
    // GRaiseObj_UnInit first.
    std::memset(s_astTiles, 0, sizeof(s_astTiles));
    s_nTileCount = 0;
    s_nCurTile = -1;
    s_fBldgRaiseRate = 1.0f;
    s_unBldgColour = kWhite;
    s_nBuilt = 0;
    return 1;
}

void GRaiseObj_UnInit(void) {
    ReleaseAll();
}

void GRaiseObjRender_OnEnvChange(int32_t code, int32_t value) {
    // Codes 2 and 6 drop all tiles. Code 3 carries the bits of a float in the integer, so 1.0
    // arrives as 0x3F800000, and a plain conversion would give a huge number. It keeps the tiles,
    // as entries of another rate are rejected on lookup.
    if (code == 2 || code == 6) {
        ReleaseAll();
    } else if (code == 3) {
        float rate = 0.0f;
        std::memcpy(&rate, &value, sizeof(rate));
        s_fBldgRaiseRate = rate;
    }
}

void GRender_DropBuildingTiles(void) {
    GRaiseObjRender_OnEnvChange(2, 0);
}

void GRender_SetRaiseRate(float rate) {
    int32_t bits = 0;
    std::memcpy(&bits, &rate, sizeof(bits));
    GRaiseObjRender_OnEnvChange(3, bits);
}

int32_t GRaiseObj_GetTileCount(void) {
    return s_nTileCount;
}

int32_t GRaiseObj_GetCurTile(void) {
    return s_nCurTile;
}

float GRaiseObj_GetRaiseRate(void) {
    return s_fBldgRaiseRate;
}

int64_t GRaiseObj_GetBuiltCount(void) {
    return s_nBuilt;
}

const tagGRAISETILE *GRaiseObj_GetTile(int32_t slot) {
    // Points into the live table: the next PrepareBuildingsRaiseTile may put a different tile in
    // this slot.
    return slot >= 0 && slot < GBLDG_TILE_SLOTS ? &s_astTiles[slot] : nullptr;
}
