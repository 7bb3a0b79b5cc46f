/*
 * Vector canvas (see vcanvas.h).
 *
 * Rasterising: every edge adds its signed area to the cells it crosses (one
 * float per pixel, plus one spare cell per row); a row's running sum is the
 * pixel's winding coverage, taken as min(1, |sum|). A stroke is one outline
 * per polyline that winds like the union of pieces all wound the same way (a
 * quadrilateral per segment, a round wedge per joint, half discs for round
 * ends), so where the outline overlaps itself the coverage adds up and
 * clamps to full instead of cancelling. Only the blocks of cells that a
 * paint touched are scanned and cleared afterwards.
 */
#include "Engine/graphics/soft/vcanvas.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "Engine/frame/base/gmem.h"

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr float kMinCoverage = 1.0f / 64.0f;
constexpr int32_t kBlockWords = 4;
constexpr int32_t kBlocksPerRow = kBlockWords * 64;

struct PathPoint {
    float x, y;
};

struct SubPath {
    int32_t first;   // index of its first point
    int32_t count;
    int32_t closed;
};

struct JoinEnd {
    uint64_t key;   // the point's coordinates, bit for bit
    int32_t end;    // sub-path x 2, + 1 for its last point
};

// Working storage of the joined strokes, kept between paints.
struct JoinScratch {
    std::vector<JoinEnd> ends;
    std::vector<int32_t> partner;   // by end: the end it is joined to, or -1
    std::vector<uint8_t> shared;    // by end: another end lies on its point
    std::vector<uint8_t> visited;   // by sub-path
    std::vector<PathPoint> chain;
};

struct CanvasState {
    // target
    uint8_t *pixels;
    int32_t width, height, pitch;
    // accumulation cells: (width + 2) per row
    float *cells;
    size_t cellCapacity;
    int32_t dirtyX0, dirtyY0, dirtyX1, dirtyY1;
    // per row, the blocks of cells a paint touched (bit b of the row's
    // kBlockWords words: cells b x block width onwards); a row's blocks cover
    // its width + 2 cells
    uint64_t *rowBlocks;
    int32_t blockRows;
    int32_t blockShift;         // a block is 1 << blockShift cells wide
    // paint state
    int32_t lineWidth, joinStyle, endStyle, mode;
    float miterLimit;
    uint8_t r, g, b, a;
    int32_t dash[GVC_MAX_DASH];
    int32_t dashCount;
    const uint8_t *texPixels;
    const uint8_t *texAlpha;
    int32_t texWidth, texHeight, texPitch;
    // path
    PathPoint *points;
    SubPath *subpaths;
    int32_t pointCount, subpathCount;
    JoinScratch *join;
};

CanvasState *State(tagGVECTORCANVAS *self) { return static_cast<CanvasState *>(self->pState); }

uint32_t Spread(uint32_t p) { return (p | (p << 16)) & 0x07E0F81Fu; }

// ---- Coverage accumulation -------------------------------------------------------------------

// Marks the blocks of cells first..last (both within the row) as touched.
inline void MarkBlocks(uint64_t *words, int32_t blockShift, int32_t first, int32_t last)
{
    const int32_t a = first >> blockShift, b = last >> blockShift;
    if ((a >> 6) == (b >> 6)) {  // the usual case: one word
        words[a >> 6] |= (~uint64_t{0} >> (63 - (b - a))) << (a & 63);
        return;
    }
    for (int32_t w = a >> 6; w <= b >> 6; ++w) {
        const int32_t lo = std::max(a - w * 64, 0), hi = std::min(b - w * 64, 63);
        words[w] |= (~uint64_t{0} >> (63 - (hi - lo))) << lo;
    }
}

void Touch(CanvasState *s, int32_t x0, int32_t x1, int32_t y0, int32_t y1)
{
    s->dirtyX0 = std::min(s->dirtyX0, x0);
    s->dirtyX1 = std::max(s->dirtyX1, x1);
    s->dirtyY0 = std::min(s->dirtyY0, y0);
    s->dirtyY1 = std::max(s->dirtyY1, y1);
}

// Adds the signed area d x (the part of the pixel row right of the edge)
// of the edge's piece from x to xNext within one row. Clamped: either end
// may lie left of 0 or right of w (the cells take it at the border).
template <bool kClamp>
inline void EdgeRow(float *row, uint64_t *words, int32_t blockShift, float x, float xNext, float d, float w)
{
    float xa = std::min(x, xNext), xb = std::max(x, xNext);
    if (kClamp) {
        xa = std::clamp(xa, 0.0f, w);
        xb = std::clamp(xb, 0.0f, w);
    }
    const int32_t xai = static_cast<int32_t>(xa);  // floor and ceiling of values >= 0
    const float xaFloor = static_cast<float>(xai);
    int32_t xbi = static_cast<int32_t>(xb);
    xbi += static_cast<float>(xbi) < xb ? 1 : 0;
    if (xbi <= xai + 1) {
        const float xm = 0.5f * (xa + xb) - xaFloor;
        row[xai] += d - d * xm;
        row[xai + 1] += d * xm;
        MarkBlocks(words, blockShift, xai, xai + 1);
        return;
    }
    const float sInv = 1.0f / (xb - xa);
    const float xaf = xa - xaFloor;
    const float a0 = 0.5f * sInv * (1.0f - xaf) * (1.0f - xaf);
    const float xbf = xb - static_cast<float>(xbi) + 1.0f;
    const float am = 0.5f * sInv * xbf * xbf;
    row[xai] += d * a0;
    if (xbi == xai + 2) {
        row[xai + 1] += d * (1.0f - a0 - am);
    } else {
        const float a1 = sInv * (1.5f - xaf);
        row[xai + 1] += d * (a1 - a0);
        for (int32_t xi = xai + 2; xi < xbi - 1; ++xi) {
            row[xi] += d * sInv;
        }
        const float a2 = a1 + static_cast<float>(xbi - xai - 3) * sInv;
        row[xbi - 1] += d * (1.0f - a2 - am);
    }
    row[xbi] += d * am;
    MarkBlocks(words, blockShift, xai, xbi);
}

template <bool kClamp>
void EdgeRows(CanvasState *s, float x, float dxdy, float y0, float y1, float dir, float w)
{
    const int32_t stride = s->width + 2;
    const int32_t yStart = static_cast<int32_t>(y0), yLast = static_cast<int32_t>(std::ceil(y1)) - 1;
    float *row = s->cells + static_cast<size_t>(yStart) * stride;
    uint64_t *words = s->rowBlocks + static_cast<size_t>(yStart) * kBlockWords;
    if (yStart == yLast) {
        EdgeRow<kClamp>(row, words, s->blockShift, x, x + dxdy * (y1 - y0), (y1 - y0) * dir, w);
        return;
    }
    // the first row from y0, the full rows, the last row down to y1
    float dy = static_cast<float>(yStart + 1) - y0;
    float xNext = x + dxdy * dy;
    EdgeRow<kClamp>(row, words, s->blockShift, x, xNext, dy * dir, w);
    x = xNext;
    for (int32_t y = yStart + 1; y < yLast; ++y) {
        row += stride;
        words += kBlockWords;
        xNext = x + dxdy;
        EdgeRow<kClamp>(row, words, s->blockShift, x, xNext, dir, w);
        x = xNext;
    }
    dy = y1 - static_cast<float>(yLast);
    EdgeRow<kClamp>(row + stride, words + kBlockWords, s->blockShift, x, x + dxdy * dy, dy * dir, w);
}

// Adds the signed area of one edge to the cells (downward edges positive).
void Edge(CanvasState *s, float x0, float y0, float x1, float y1)
{
    if (y0 == y1 || !std::isfinite(x0 + y0 + x1 + y1)) {  // a huge or not-a-number point gives no edge
        return;
    }
    float dir = 1.0f;
    if (y0 > y1) {
        std::swap(x0, x1);
        std::swap(y0, y1);
        dir = -1.0f;
    }
    const float h = static_cast<float>(s->height), w = static_cast<float>(s->width);
    if (y1 <= 0.0f || y0 >= h) {
        return;
    }
    const float dxdy = (x1 - x0) / (y1 - y0);
    if (y0 < 0.0f) {
        x0 -= y0 * dxdy;
        y0 = 0.0f;
    }
    if (y1 > h) {
        x1 -= (y1 - h) * dxdy;
        y1 = h;
    }
    const float left = std::min(x0, x1), right = std::max(x0, x1);
    if (left >= 0.0f && right <= w) {
        EdgeRows<false>(s, x0, dxdy, y0, y1, dir, w);
    } else {
        EdgeRows<true>(s, x0, dxdy, y0, y1, dir, w);
    }
    Touch(s, static_cast<int32_t>(std::clamp(left, 0.0f, w)), static_cast<int32_t>(std::clamp(right, 0.0f, w)) + 1,
          static_cast<int32_t>(y0), static_cast<int32_t>(std::ceil(y1)) - 1);
}

// A closed polygon of the given points.
void Polygon(CanvasState *s, const PathPoint *p, int32_t n)
{
    if (n < 3) {
        return;
    }
    for (int32_t i = 0; i < n; ++i) {
        const PathPoint &a = p[i], &b = p[(i + 1) % n];
        Edge(s, a.x, a.y, b.x, b.y);
    }
}

// Corners of a polygon that stands for a circle of the given radius: its
// sides stay within 0.15 px of the circle (at least 8, at most 64).
int32_t CirclePoints(float radius)
{
    constexpr float kTolerance = 0.15f;
    if (radius <= kTolerance * 2.0f) {
        return 8;
    }
    const float n = kPi / std::acos(1.0f - kTolerance / radius);
    return std::clamp(static_cast<int32_t>(std::ceil(n)), 8, 64);
}

void Disc(CanvasState *s, float cx, float cy, float radius)
{
    if (radius <= 0.0f) {
        return;
    }
    const int32_t n = CirclePoints(radius);
    PathPoint pts[64];
    for (int32_t i = 0; i < n; ++i) {  // wound like the stroke outlines, so that they add up
        const float t = -2.0f * kPi * static_cast<float>(i) / static_cast<float>(n);
        pts[i] = PathPoint{cx + radius * std::cos(t), cy + radius * std::sin(t)};
    }
    Polygon(s, pts, n);
}

// The angular step of round joins and caps of a radius (the disc's), and
// the cosine of the largest turn that one step covers: a joint turning less
// than that is rounded by its chord alone, so that it needs no angle.
struct ArcStep {
    float step;
    float oneStepCos;
};

ArcStep ArcStepOf(float radius)
{
    const float step = 2.0f * kPi / static_cast<float>(CirclePoints(radius));
    return ArcStep{step, std::cos(step * (1.0f + 1e-3f))};
}

// Points of a round arc around c from c + u to the point end, turning by
// angle (radians, signed) at the given angular step; the first point is not
// emitted, the last is end itself. Each point goes to emit(x, y).
template <typename Emit>
void Arc(PathPoint c, float ux, float uy, float angle, float step, PathPoint end, Emit emit)
{
    const int32_t k = std::max(1, static_cast<int32_t>(std::ceil(std::fabs(angle) / step - 1e-3f)));
    if (k > 1) {
        const float cs = std::cos(angle / static_cast<float>(k)), sn = std::sin(angle / static_cast<float>(k));
        for (int32_t j = 1; j < k; ++j) {
            const float x = ux * cs - uy * sn, y = ux * sn + uy * cs;
            ux = x;
            uy = y;
            emit(c.x + ux, c.y + uy);
        }
    }
    emit(end.x, end.y);
}

// Stroke of one polyline as a single outline: the left side forwards, the
// end cap, the right side backwards and the start cap. At a joint the outer
// side turns round the joint on an arc and the inner side goes through the
// joint itself, so the outline winds like the union of one quadrilateral per
// segment plus a round wedge per joint, all the same way: overlaps add up
// and never cancel. Edges are added as they come (their order does not
// matter), the right side's reversed. A closed polyline strokes its closing
// segment and joins at every point; it has no caps. A flat start or end
// (flatStart, flatEnd) overrides a round end style where another stroke of
// the same paint already covers the end point round.
void StrokePolyline(CanvasState *s, const PathPoint *p, int32_t n, bool closed, bool flatStart = false,
                    bool flatEnd = false)
{
    if (n < 1) {
        return;
    }
    const float half = static_cast<float>(std::max(s->lineWidth, 1)) / 2.0f;
    // the distinct consecutive points (a closed line's repeated first point dropped)
    PathPoint local[256];
    PathPoint *pts = n <= 256 ? local : static_cast<PathPoint *>(Gmalloc(sizeof(PathPoint) * static_cast<size_t>(n)));
    if (pts == nullptr) {
        return;
    }
    int32_t count = 0;
    for (int32_t i = 0; i < n; ++i) {
        if (count == 0 || p[i].x != pts[count - 1].x || p[i].y != pts[count - 1].y) {
            pts[count++] = p[i];
        }
    }
    if (closed && count > 1 && pts[count - 1].x == pts[0].x && pts[count - 1].y == pts[0].y) {
        --count;
    }
    if (count < 2) {
        if (s->endStyle == GVC_END_ROUND) {
            Disc(s, p[0].x, p[0].y, half);
        }
        if (pts != local) {
            Gfree(pts);
        }
        return;
    }
    const int32_t segments = closed ? count : count - 1;
    const ArcStep arc = ArcStepOf(half);
    auto unit = [&](int32_t i, float &dx, float &dy) {
        const PathPoint a = pts[i], b = pts[(i + 1) % count];
        dx = b.x - a.x;
        dy = b.y - a.y;
        const float len = std::sqrt(dx * dx + dy * dy);
        dx /= len;
        dy /= len;
    };
    // left side: current point, emitting edges forwards; right side: reversed
    PathPoint l{}, r{};
    auto toLeft = [&](float x, float y) {
        Edge(s, l.x, l.y, x, y);
        l = PathPoint{x, y};
    };
    auto toRight = [&](float x, float y) {
        Edge(s, x, y, r.x, r.y);
        r = PathPoint{x, y};
    };
    float dx0 = 0.0f, dy0 = 0.0f;
    unit(0, dx0, dy0);
    float dx = dx0, dy = dy0;
    PathPoint startL{pts[0].x - dy * half, pts[0].y + dx * half};
    PathPoint startR{pts[0].x + dy * half, pts[0].y - dx * half};
    const bool square = s->endStyle == GVC_END_SQUARE && !closed;
    if (square) {  // square ends reach half the width further
        startL.x -= dx * half; startL.y -= dy * half;
        startR.x -= dx * half; startR.y -= dy * half;
    }
    l = startL;
    r = startR;
    for (int32_t i = 0; i < segments; ++i) {
        const PathPoint b = pts[(i + 1) % count];
        const float nx = -dy * half, ny = dx * half;
        const bool lastSegment = i == segments - 1;
        if (lastSegment && !closed) {
            const float ex = square ? dx * half : 0.0f, ey = square ? dy * half : 0.0f;
            toLeft(b.x + nx + ex, b.y + ny + ey);
            toRight(b.x - nx + ex, b.y - ny + ey);
            break;
        }
        toLeft(b.x + nx, b.y + ny);
        toRight(b.x - nx, b.y - ny);
        float ndx = 0.0f, ndy = 0.0f;
        unit((i + 1) % count, ndx, ndy);
        const float cross = dx * ndy - dy * ndx, dot = dx * ndx + dy * ndy;
        const float mx = -ndy * half, my = ndx * half;  // next segment's left normal
        if (cross != 0.0f || dot < 0.0f) {
            // A slight turn is rounded in one step: no angle is needed.
            const float angle = dot >= arc.oneStepCos ? 0.0f : std::atan2(cross, dot);
            if (cross > 0.0f) {  // turning to the left side: the right side is outside
                toLeft(b.x, b.y);
                toLeft(b.x + mx, b.y + my);
                Arc(b, -nx, -ny, angle, arc.step, PathPoint{b.x - mx, b.y - my}, toRight);
            } else {  // the left side is outside (a turn back too, round the front)
                Arc(b, nx, ny, cross == 0.0f ? -kPi : angle, arc.step, PathPoint{b.x + mx, b.y + my}, toLeft);
                toRight(b.x, b.y);
                toRight(b.x - mx, b.y - my);
            }
        }
        dx = ndx;
        dy = ndy;
    }
    if (closed) {
        Edge(s, l.x, l.y, startL.x, startL.y);
        Edge(s, startR.x, startR.y, r.x, r.y);
    } else {
        const PathPoint e = pts[count - 1];
        if (s->endStyle == GVC_END_ROUND && !flatEnd) {  // the end cap, round the front onto the right side's end
            Arc(e, dy * -half, dx * half, -kPi, arc.step, r, toLeft);
        } else {
            Edge(s, l.x, l.y, r.x, r.y);
        }
        if (s->endStyle == GVC_END_ROUND && !flatStart) {  // the start cap, round the back onto the left side's start
            PathPoint cur = startR;
            Arc(pts[0], startR.x - pts[0].x, startR.y - pts[0].y, -kPi, arc.step, startL, [&](float x, float y) {
                Edge(s, cur.x, cur.y, x, y);
                cur = PathPoint{x, y};
            });
        } else {
            Edge(s, startR.x, startR.y, startL.x, startL.y);
        }
    }
    if (pts != local) {
        Gfree(pts);
    }
}

// Round strokes of a whole path, joined where sub-paths meet. Roads come
// cut at every junction, and each piece's two round caps cost more than
// the rest of a short piece. Where two or more open sub-paths end at one
// point, the ends are paired, straightest first, and each pair is stroked
// as one line with a round joint there; an end left over at such a point
// ends flat, because a joint through the point already covers the round
// around it. The pixels stay those of every piece stroked on its own: a
// round stroke is every point within half the width of its line, and the
// join changes only how that area is traced.
void StrokeJoined(CanvasState *s)
{
    JoinScratch &js = *s->join;
    const int32_t subs = s->subpathCount;
    js.ends.clear();
    js.partner.assign(static_cast<size_t>(subs) * 2, -1);
    js.shared.assign(static_cast<size_t>(subs) * 2, 0);
    js.visited.assign(static_cast<size_t>(subs), 0);
    auto bits = [](float v) {
        uint32_t b;
        std::memcpy(&b, &v, 4);
        return b;
    };
    auto key = [&](const PathPoint &q) { return (static_cast<uint64_t>(bits(q.x)) << 32) | bits(q.y); };
    // the open sub-paths with two distinct points take part
    auto distinct = [&](const SubPath &sp) {
        const PathPoint *p = s->points + sp.first;
        for (int32_t k = 1; k < sp.count; ++k) {
            if (p[k].x != p[0].x || p[k].y != p[0].y) {
                return true;
            }
        }
        return false;
    };
    for (int32_t i = 0; i < subs; ++i) {
        const SubPath &sp = s->subpaths[i];
        if (sp.closed == 0 && distinct(sp)) {
            js.ends.push_back(JoinEnd{key(s->points[sp.first]), i * 2});
            js.ends.push_back(JoinEnd{key(s->points[sp.first + sp.count - 1]), i * 2 + 1});
        } else {
            js.visited[static_cast<size_t>(i)] = 1;
            StrokePolyline(s, s->points + sp.first, sp.count, sp.closed != 0);
        }
    }
    std::sort(js.ends.begin(), js.ends.end(),
              [](const JoinEnd &a, const JoinEnd &b) { return a.key != b.key ? a.key < b.key : a.end < b.end; });
    // The direction from an end into its own piece.
    auto inward = [&](int32_t end, float &dx, float &dy) {
        const SubPath &sp = s->subpaths[end / 2];
        const PathPoint *p = s->points + sp.first;
        const bool atStart = (end & 1) == 0;
        const PathPoint a = atStart ? p[0] : p[sp.count - 1];
        for (int32_t k = 1; k < sp.count; ++k) {
            const PathPoint b = atStart ? p[k] : p[sp.count - 1 - k];
            if (b.x != a.x || b.y != a.y) {
                dx = b.x - a.x;
                dy = b.y - a.y;
                const float len = std::sqrt(dx * dx + dy * dy);
                dx /= len;
                dy /= len;
                return;
            }
        }
        dx = dy = 0.0f;
    };
    for (size_t g = 0; g < js.ends.size();) {
        size_t h = g + 1;
        while (h < js.ends.size() && js.ends[h].key == js.ends[g].key) {
            ++h;
        }
        if (h - g >= 2) {
            // pair the straightest through first (most opposite inward directions)
            const size_t k = std::min<size_t>(h - g, 16);
            float dx[16], dy[16];
            bool paired[16] = {};
            for (size_t a = 0; a < k; ++a) {
                inward(js.ends[g + a].end, dx[a], dy[a]);
                js.shared[static_cast<size_t>(js.ends[g + a].end)] = 1;
            }
            for (size_t left = k; left >= 2; left -= 2) {
                size_t bestA = 0, bestB = 0;
                float best = 2.0f;
                for (size_t a = 0; a < k; ++a) {
                    for (size_t b = a + 1; b < k && !paired[a]; ++b) {
                        const float dot = dx[a] * dx[b] + dy[a] * dy[b];
                        if (!paired[b] && dot < best && js.ends[g + a].end / 2 != js.ends[g + b].end / 2) {
                            best = dot;
                            bestA = a;
                            bestB = b;
                        }
                    }
                }
                if (best > 1.5f) {
                    break;  // only the two ends of one piece are left
                }
                paired[bestA] = paired[bestB] = true;
                js.partner[static_cast<size_t>(js.ends[g + bestA].end)] = js.ends[g + bestB].end;
                js.partner[static_cast<size_t>(js.ends[g + bestB].end)] = js.ends[g + bestA].end;
            }
        }
        g = h;
    }
    // Walks the chains: back from a piece to the chain's head, then forwards
    // gathering the points; a chain that comes back to its first piece is a
    // closed line.
    for (int32_t i = 0; i < subs; ++i) {
        if (js.visited[static_cast<size_t>(i)] != 0) {
            continue;
        }
        int32_t headEnd = i * 2;  // the end by which the chain is entered
        bool loop = false;
        for (;;) {
            const int32_t before = js.partner[static_cast<size_t>(headEnd)];
            if (before < 0) {
                break;
            }
            headEnd = before ^ 1;  // entered by its other end
            if (headEnd / 2 == i) {
                loop = true;
                headEnd = i * 2;
                break;
            }
        }
        js.chain.clear();
        int32_t entry = headEnd;
        int32_t exitEnd = entry ^ 1;
        for (;;) {
            const int32_t piece = entry / 2;
            js.visited[static_cast<size_t>(piece)] = 1;
            const SubPath &sp = s->subpaths[piece];
            const PathPoint *p = s->points + sp.first;
            if ((entry & 1) == 0) {
                js.chain.insert(js.chain.end(), p, p + sp.count);
            } else {
                for (int32_t k = sp.count - 1; k >= 0; --k) {
                    js.chain.push_back(p[k]);
                }
            }
            exitEnd = entry ^ 1;
            const int32_t next = js.partner[static_cast<size_t>(exitEnd)];
            if (next < 0 || js.visited[static_cast<size_t>(next / 2)] != 0) {
                break;
            }
            entry = next;
        }
        const bool closed = loop && js.partner[static_cast<size_t>(exitEnd)] == headEnd;
        StrokePolyline(s, js.chain.data(), static_cast<int32_t>(js.chain.size()), closed,
                       js.shared[static_cast<size_t>(headEnd)] != 0, js.shared[static_cast<size_t>(exitEnd)] != 0);
    }
}

// Splits a polyline into dashes along its length and strokes each dash.
void DashPolyline(CanvasState *s, const PathPoint *p, int32_t n)
{
    if (s->dashCount < 1) {
        StrokePolyline(s, p, n, false);
        return;
    }
    int32_t total = 0;
    for (int32_t i = 0; i < s->dashCount; ++i) {
        total += std::max(s->dash[i], 0);
    }
    if (total <= 0) {
        StrokePolyline(s, p, n, false);
        return;
    }
    int32_t entry = 0;
    float left = static_cast<float>(std::max(s->dash[0], 0));
    bool on = true;
    PathPoint piece[1024];
    int32_t pieceCount = 0;
    auto emit = [&]() {
        if (pieceCount >= 2) {
            StrokePolyline(s, piece, pieceCount, false);
        }
        pieceCount = 0;
    };
    auto add = [&](PathPoint q) {
        if (pieceCount == 1024) {
            emit();
            piece[pieceCount++] = piece[1023];
        }
        piece[pieceCount++] = q;
    };
    if (on) {
        add(p[0]);
    }
    for (int32_t i = 0; i + 1 < n; ++i) {
        PathPoint a = p[i];
        const PathPoint b = p[i + 1];
        float segLen = std::hypot(b.x - a.x, b.y - a.y);
        while (segLen > 0.0f) {
            if (left >= segLen) {
                left -= segLen;
                if (on) {
                    add(b);
                }
                break;
            }
            const float t = left / segLen;
            const PathPoint m{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
            if (on) {
                add(m);
                emit();
            } else {
                pieceCount = 0;
                add(m);
            }
            segLen -= left;
            a = m;
            on = !on;
            entry = (entry + 1) % s->dashCount;
            left = static_cast<float>(std::max(s->dash[entry], 0));
            if (s->dashCount == 1) {  // a single entry: dashes and gaps of one length
                left = static_cast<float>(s->dash[0]);
            }
        }
    }
    if (on) {
        emit();
    }
}

// One pixel of coverage cov (0..1) in colour src (spread 5-6-5).
// A coverage below 1/64 leaves the pixel as it is.
inline void BlendPixel(uint8_t *px, uint32_t src, float cov)
{
    const uint32_t weight = static_cast<uint32_t>(cov * 32.0f + 0.5f);
    uint16_t old;
    std::memcpy(&old, px, 2);
    const uint32_t d = Spread(old);
    const uint32_t mixed = d + (((src - d) * weight) >> 5);
    const uint32_t r = weight >= 32 ? src : mixed;
    const uint16_t out = static_cast<uint16_t>((r & 0xF81Fu) | ((r >> 16) & 0x07E0u));
    std::memcpy(px, &out, 2);
}

// Blends the accumulated coverage of one row into the target and clears
// its cells. The row is walked block by block: a touched block cell by cell;
// between touched blocks the running sum stays as it is, so the cells
// between are skipped when the sum is 0 and painted with one coverage
// otherwise (the inside of a wide shape). Left of the first and right of
// the last touched block the sum is 0: every shape is closed.
template <typename Paint>
void FlushRow(CanvasState *s, uint64_t *words, float *row, float alpha, Paint paint)
{
    const int32_t bw = 1 << s->blockShift, cells = s->width + 2;
    float acc = 0.0f;
    int32_t next = 0;  // the first cell not yet walked
    for (int32_t w = 0; w < kBlockWords; ++w) {
        uint64_t bits = words[w];
        words[w] = 0;
        while (bits != 0) {
            const int32_t block = w * 64 + __builtin_ctzll(bits);
            bits &= bits - 1;
            const int32_t from = block * bw, to = std::min(from + bw, cells);
            if (from > next) {
                const float cov = std::min(std::fabs(acc), 1.0f) * alpha;
                if (cov >= kMinCoverage) {
                    for (int32_t x = next; x < std::min(from, s->width); ++x) {
                        paint(x, cov);
                    }
                }
            }
            const int32_t end = std::min(to, s->width);
            for (int32_t x = from; x < end; ++x) {  // every cell painted: a small coverage changes nothing
                acc += row[x];
                row[x] = 0.0f;
                paint(x, std::min(std::fabs(acc), 1.0f) * alpha);
            }
            for (int32_t x = std::max(from, end); x < to; ++x) {  // the spare cells right of the row
                row[x] = 0.0f;
            }
            next = to;
        }
    }
}

// Blends the accumulated coverage into the target and clears the cells.
void Flush(CanvasState *s)
{
    if (s->dirtyX0 > s->dirtyX1 || s->cells == nullptr) {
        return;
    }
    const int32_t stride = s->width + 2;
    const int32_t y0 = std::max(s->dirtyY0, 0), y1 = std::min(s->dirtyY1, s->height - 1);
    const uint32_t colour = (static_cast<uint32_t>(s->r & 0xF8) << 8) | (static_cast<uint32_t>(s->g & 0xFC) << 3) |
                            (s->b >> 3);
    const uint32_t cs = Spread(colour);
    const float alpha = static_cast<float>(s->a) / 255.0f;
    const bool textured = s->mode == GVC_MODE_TEXTURE && s->texPixels != nullptr && s->texWidth > 0 && s->texHeight > 0;
    for (int32_t y = y0; y <= y1; ++y) {
        uint64_t *words = s->rowBlocks + static_cast<size_t>(y) * kBlockWords;
        if ((words[0] | words[1] | words[2] | words[3]) == 0) {
            continue;
        }
        float *row = s->cells + static_cast<size_t>(y) * stride;
        uint8_t *line = s->pixels + static_cast<ptrdiff_t>(y) * s->pitch;
        if (!textured) {
            FlushRow(s, words, row, alpha, [&](int32_t x, float cov) { BlendPixel(line + static_cast<ptrdiff_t>(x) * 2, cs, cov); });
            continue;
        }
        const int32_t ty = y % s->texHeight;
        const uint8_t *texRow = s->texPixels + static_cast<ptrdiff_t>(ty) * s->texPitch;
        const uint8_t *alphaRow = s->texAlpha != nullptr ? s->texAlpha + static_cast<ptrdiff_t>(ty) * s->texWidth : nullptr;
        FlushRow(s, words, row, alpha, [&](int32_t x, float cov) {
            const int32_t tx = x % s->texWidth;
            uint16_t t;
            std::memcpy(&t, texRow + tx * 2, 2);
            if (alphaRow != nullptr) {
                cov *= static_cast<float>(alphaRow[tx]) / 255.0f;
            }
            BlendPixel(line + static_cast<ptrdiff_t>(x) * 2, Spread(t), cov);
        });
    }
    s->dirtyX0 = s->dirtyY0 = INT32_MAX;
    s->dirtyX1 = s->dirtyY1 = INT32_MIN;
}

// ---- Operations --------------------------------------------------------------------------------

void OpRelease(tagGVECTORCANVAS *self)
{
    CanvasState *s = State(self);
    if (s == nullptr) {
        return;
    }
    Gfree(s->cells);
    Gfree(s->rowBlocks);
    Gfree(s->points);
    Gfree(s->subpaths);
    delete s->join;
    Gfree(s);
    self->pState = nullptr;
}

void OpSetTarget(tagGVECTORCANVAS *self, uint8_t *pixels, int32_t width, int32_t height, int32_t pitch)
{
    CanvasState *s = State(self);
    if (s == nullptr) {
        return;
    }
    s->pixels = nullptr;
    if (pixels == nullptr || width < 1 || height < 1 || pitch < width * 2) {
        return;
    }
    const size_t need = static_cast<size_t>(width + 2) * static_cast<size_t>(height);
    if (need > s->cellCapacity || width != s->width) {
        Gfree(s->cells);
        s->cells = static_cast<float *>(Gmalloc(need * sizeof(float)));
        s->cellCapacity = s->cells != nullptr ? need : 0;
        if (s->cells == nullptr) {
            return;
        }
        std::memset(s->cells, 0, need * sizeof(float));
    }
    if (height > s->blockRows) {
        Gfree(s->rowBlocks);
        const size_t words = static_cast<size_t>(height) * kBlockWords;
        s->rowBlocks = static_cast<uint64_t *>(Gmalloc(sizeof(uint64_t) * words));
        s->blockRows = s->rowBlocks != nullptr ? height : 0;
        if (s->rowBlocks == nullptr) {
            return;
        }
        std::fill(s->rowBlocks, s->rowBlocks + words, uint64_t{0});
    }
    s->blockShift = 0;
    while ((kBlocksPerRow << s->blockShift) < width + 2) {
        ++s->blockShift;
    }
    s->pixels = pixels;
    s->width = width;
    s->height = height;
    s->pitch = pitch;
}

void OpSetLineWidth(tagGVECTORCANVAS *self, int32_t width)
{
    if (CanvasState *s = State(self)) s->lineWidth = width;
}
void OpSetJoinStyle(tagGVECTORCANVAS *self, int32_t style)
{
    if (CanvasState *s = State(self)) s->joinStyle = style;
}
void OpSetEndStyle(tagGVECTORCANVAS *self, int32_t style)
{
    if (CanvasState *s = State(self)) s->endStyle = style;
}
void OpSetMiterLimit(tagGVECTORCANVAS *self, float limit)
{
    if (CanvasState *s = State(self)) s->miterLimit = limit;
}
void OpSetColor(tagGVECTORCANVAS *self, uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha)
{
    if (CanvasState *s = State(self)) {
        s->r = red;
        s->g = green;
        s->b = blue;
        s->a = alpha;
    }
}

void OpMoveTo(tagGVECTORCANVAS *self, float x, float y)
{
    CanvasState *s = State(self);
    if (s == nullptr || s->pointCount >= GVC_MAX_POINTS || s->subpathCount >= GVC_MAX_SUBPATHS) {
        return;  // a full path takes no more points
    }
    s->subpaths[s->subpathCount++] = SubPath{s->pointCount, 1, 0};
    s->points[s->pointCount++] = PathPoint{x, y};
}

void OpLineTo(tagGVECTORCANVAS *self, float x, float y)
{
    CanvasState *s = State(self);
    if (s == nullptr || s->pointCount >= GVC_MAX_POINTS) {
        return;
    }
    if (s->subpathCount == 0) {
        OpMoveTo(self, x, y);
        return;
    }
    s->points[s->pointCount++] = PathPoint{x, y};
    ++s->subpaths[s->subpathCount - 1].count;
}

void OpClosePath(tagGVECTORCANVAS *self)
{
    CanvasState *s = State(self);
    if (s != nullptr && s->subpathCount > 0) {
        s->subpaths[s->subpathCount - 1].closed = 1;
    }
}

void OpResetPath(tagGVECTORCANVAS *self)
{
    if (CanvasState *s = State(self)) {
        s->pointCount = 0;
        s->subpathCount = 0;
    }
}

void OpPaint(tagGVECTORCANVAS *self)
{
    CanvasState *s = State(self);
    if (s == nullptr || s->pixels == nullptr || s->cells == nullptr || s->a == 0) {
        return;
    }
    if ((s->mode == GVC_MODE_STROKE || s->mode == GVC_MODE_TEXTURE) && s->endStyle == GVC_END_ROUND &&
        s->subpathCount > 1 && s->join != nullptr) {
        bool joined = true;
        try {
            StrokeJoined(s);
        } catch (const std::bad_alloc &) {
            joined = false;  // strokes drawn twice add up to the same coverage
        }
        if (joined) {
            Flush(s);
            return;
        }
    }
    for (int32_t i = 0; i < s->subpathCount; ++i) {
        const SubPath &sp = s->subpaths[i];
        const PathPoint *p = s->points + sp.first;
        if (s->mode == GVC_MODE_FILL) {
            Polygon(s, p, sp.count);
        } else if (s->mode == GVC_MODE_DASH) {
            DashPolyline(s, p, sp.count);
        } else {
            StrokePolyline(s, p, sp.count, sp.closed != 0);
        }
    }
    Flush(s);
}

void OpSetPaintMode(tagGVECTORCANVAS *self, int32_t mode)
{
    if (CanvasState *s = State(self)) s->mode = mode;
}

void OpSetDash(tagGVECTORCANVAS *self, const int32_t *pattern, int32_t count)
{
    CanvasState *s = State(self);
    if (s == nullptr) {
        return;
    }
    s->dashCount = 0;
    if (pattern == nullptr || count < 1) {
        return;
    }
    s->dashCount = std::min(count, GVC_MAX_DASH);
    std::copy(pattern, pattern + s->dashCount, s->dash);
}

void OpSetTexture(tagGVECTORCANVAS *self, const uint8_t *pixels, int32_t width, int32_t height, int32_t pitch,
                  const uint8_t *alpha)
{
    CanvasState *s = State(self);
    if (s == nullptr) {
        return;
    }
    const bool ok = pixels != nullptr && width > 0 && height > 0 && pitch >= width * 2;
    s->texPixels = ok ? pixels : nullptr;
    s->texAlpha = ok ? alpha : nullptr;
    s->texWidth = ok ? width : 0;
    s->texHeight = ok ? height : 0;
    s->texPitch = ok ? pitch : 0;
}

void OpInit(tagGVECTORCANVAS *self)
{
    if (self->pState != nullptr) {
        return;
    }
    auto *s = static_cast<CanvasState *>(Gmalloc(sizeof(CanvasState)));
    if (s == nullptr) {
        return;
    }
    std::memset(s, 0, sizeof(CanvasState));
    s->points = static_cast<PathPoint *>(Gmalloc(sizeof(PathPoint) * GVC_MAX_POINTS));
    s->subpaths = static_cast<SubPath *>(Gmalloc(sizeof(SubPath) * GVC_MAX_SUBPATHS));
    if (s->points == nullptr || s->subpaths == nullptr) {
        Gfree(s->points);
        Gfree(s->subpaths);
        Gfree(s);
        return;
    }
    s->join = new (std::nothrow) JoinScratch();  // without it, pieces are stroked one by one
    s->lineWidth = 1;
    s->joinStyle = 2;
    s->endStyle = GVC_END_ROUND;
    s->miterLimit = 4.0f;
    s->a = 255;
    s->dirtyX0 = s->dirtyY0 = INT32_MAX;
    s->dirtyX1 = s->dirtyY1 = INT32_MIN;
    self->pState = s;
}

}  // namespace

void VCANVAS_Bind(tagGVECTORCANVAS *canvas)
{
    if (canvas == nullptr) {
        return;
    }
    canvas->Release = OpRelease;
    canvas->SetTarget = OpSetTarget;
    canvas->SetLineWidth = OpSetLineWidth;
    canvas->SetJoinStyle = OpSetJoinStyle;
    canvas->SetEndStyle = OpSetEndStyle;
    canvas->SetMiterLimit = OpSetMiterLimit;
    canvas->SetColor = OpSetColor;
    canvas->LineTo = OpLineTo;
    canvas->MoveTo = OpMoveTo;
    canvas->ClosePath = OpClosePath;
    canvas->ResetPath = OpResetPath;
    canvas->Paint = OpPaint;
    canvas->SetPaintMode = OpSetPaintMode;
    canvas->SetDash = OpSetDash;
    canvas->SetTexture = OpSetTexture;
    canvas->Init = OpInit;
    canvas->pState = nullptr;
}
