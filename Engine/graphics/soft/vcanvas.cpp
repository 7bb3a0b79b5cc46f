/*
 * Vector canvas (see vcanvas.h).
 *
 * Rasterising: every edge adds its signed area to the cells it crosses (one
 * float per pixel, plus one spare cell per row); a row's running sum is the
 * pixel's winding coverage, taken as min(1, |sum|). Strokes are built from
 * pieces that all wind the same way (a quadrilateral per segment, a round
 * disc per joint and per round end), so overlapping pieces add up and clamp
 * to full coverage instead of cancelling. Only the rows and columns that a
 * paint touched are scanned and cleared afterwards.
 */
#include "Engine/graphics/soft/vcanvas.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Engine/frame/base/gmem.h"

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr float kMinCoverage = 1.0f / 64.0f;

struct PathPoint {
    float x, y;
};

struct SubPath {
    int32_t first;   // index of its first point
    int32_t count;
    int32_t closed;
};

struct CanvasState {
    // target
    uint8_t *pixels;
    int32_t width, height, pitch;
    // accumulation cells: (width + 2) per row
    float *cells;
    size_t cellCapacity;
    int32_t dirtyX0, dirtyY0, dirtyX1, dirtyY1;
    // per row, the blocks of cells a paint touched (bit b: cells b x
    // blockWidth onwards); a row's 64 blocks cover its width + 2 cells
    uint64_t *rowBlocks;
    int32_t blockRows;
    int32_t blockWidth;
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
};

CanvasState *State(tagGVECTORCANVAS *self) { return static_cast<CanvasState *>(self->pState); }

uint32_t Spread(uint32_t p) { return (p | (p << 16)) & 0x07E0F81Fu; }

// ---- Coverage accumulation -------------------------------------------------------------------

// The block bits of cells first..last (both within the row).
uint64_t BlockBits(int32_t blockWidth, int32_t first, int32_t last)
{
    const int32_t a = first / blockWidth, b = last / blockWidth;
    const uint64_t upTo = b >= 63 ? ~uint64_t{0} : (uint64_t{1} << (b + 1)) - 1;
    return upTo & ~((uint64_t{1} << a) - 1);
}

void Touch(CanvasState *s, int32_t x0, int32_t x1, int32_t y0, int32_t y1)
{
    s->dirtyX0 = std::min(s->dirtyX0, x0);
    s->dirtyX1 = std::max(s->dirtyX1, x1);
    s->dirtyY0 = std::min(s->dirtyY0, y0);
    s->dirtyY1 = std::max(s->dirtyY1, y1);
}

// Adds the signed area of one edge to the cells (downward edges positive).
void Edge(CanvasState *s, float x0, float y0, float x1, float y1)
{
    if (y0 == y1 || !(std::isfinite(x0) && std::isfinite(y0) && std::isfinite(x1) && std::isfinite(y1))) {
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
    float x = x0;
    if (y0 < 0.0f) {
        x -= y0 * dxdy;
        y0 = 0.0f;
    }
    y1 = std::min(y1, h);
    const int32_t stride = s->width + 2;
    const int32_t yStart = static_cast<int32_t>(y0), yEnd = static_cast<int32_t>(std::ceil(y1));
    int32_t minX = INT32_MAX, maxX = INT32_MIN;
    for (int32_t y = yStart; y < yEnd; ++y) {
        float *row = s->cells + static_cast<size_t>(y) * stride;
        const float dy = std::min(static_cast<float>(y + 1), y1) - std::max(static_cast<float>(y), y0);
        const float xNext = x + dxdy * dy;
        const float d = dy * dir;
        float xa = std::clamp(std::min(x, xNext), 0.0f, w), xb = std::clamp(std::max(x, xNext), 0.0f, w);
        const float xaFloor = std::floor(xa);
        const int32_t xai = static_cast<int32_t>(xaFloor);
        const float xbCeil = std::ceil(xb);
        const int32_t xbi = static_cast<int32_t>(xbCeil);
        if (xbi <= xai + 1) {
            const float xm = 0.5f * (xa + xb) - xaFloor;
            row[xai] += d - d * xm;
            row[xai + 1] += d * xm;
        } else {
            const float sInv = 1.0f / (xb - xa);
            const float xaf = xa - xaFloor;
            const float a0 = 0.5f * sInv * (1.0f - xaf) * (1.0f - xaf);
            const float xbf = xb - xbCeil + 1.0f;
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
        }
        minX = std::min(minX, xai);
        maxX = std::max(maxX, xbi);
        s->rowBlocks[y] |= BlockBits(s->blockWidth, xai, std::max(xbi, xai + 1));  // cells xai..xbi, at least two
        x = xNext;
    }
    if (yStart < yEnd) {
        Touch(s, minX, maxX, yStart, yEnd - 1);
    }
}

// A closed polygon of the given points, wound so that its area is positive.
void Polygon(CanvasState *s, const PathPoint *p, int32_t n, bool orient)
{
    if (n < 3) {
        return;
    }
    bool reverse = false;
    if (orient) {
        float area = 0.0f;
        for (int32_t i = 0; i < n; ++i) {
            const PathPoint &a = p[i], &b = p[(i + 1) % n];
            area += a.x * b.y - b.x * a.y;
        }
        reverse = area < 0.0f;
    }
    for (int32_t i = 0; i < n; ++i) {
        const PathPoint &a = p[i], &b = p[(i + 1) % n];
        if (reverse) {
            Edge(s, b.x, b.y, a.x, a.y);
        } else {
            Edge(s, a.x, a.y, b.x, b.y);
        }
    }
}

void Disc(CanvasState *s, float cx, float cy, float radius)
{
    if (radius <= 0.0f) {
        return;
    }
    const int32_t n = std::clamp(static_cast<int32_t>(radius * 2.0f) + 8, 8, 64);
    PathPoint pts[64];
    for (int32_t i = 0; i < n; ++i) {
        const float t = 2.0f * kPi * static_cast<float>(i) / static_cast<float>(n);
        pts[i] = PathPoint{cx + radius * std::cos(t), cy + radius * std::sin(t)};
    }
    Polygon(s, pts, n, true);
}

// Stroke of one polyline: a quadrilateral per segment, round joints, ends by
// style. A closed polyline also strokes its closing segment.
void StrokePolyline(CanvasState *s, const PathPoint *p, int32_t n, bool closed)
{
    if (n < 1) {
        return;
    }
    const float half = static_cast<float>(std::max(s->lineWidth, 1)) / 2.0f;
    const int32_t m = closed ? n + 1 : n;
    int32_t last = -1, segments = 0;
    PathPoint prev = p[0];
    for (int32_t i = 0; i < m; ++i) {
        const PathPoint b = p[i % n];
        if (last >= 0 && b.x == p[last % n].x && b.y == p[last % n].y) {
            continue;
        }
        if (last >= 0) {
            const PathPoint a = p[last % n];
            const float dx = b.x - a.x, dy = b.y - a.y;
            const float len = std::sqrt(dx * dx + dy * dy);
            const float nx = -dy / len * half, ny = dx / len * half;
            PathPoint q[4] = {{a.x + nx, a.y + ny}, {b.x + nx, b.y + ny}, {b.x - nx, b.y - ny}, {a.x - nx, a.y - ny}};
            if (s->endStyle == GVC_END_SQUARE && !closed) {  // square ends reach half the width further
                const float ex = dx / len * half, ey = dy / len * half;
                if (segments == 0) {
                    q[0].x -= ex; q[0].y -= ey; q[3].x -= ex; q[3].y -= ey;
                }
                if (i == m - 1) {
                    q[1].x += ex; q[1].y += ey; q[2].x += ex; q[2].y += ey;
                }
            }
            Polygon(s, q, 4, true);
            if (segments > 0 || closed || s->endStyle == GVC_END_ROUND) {
                Disc(s, a.x, a.y, half);  // joint with the previous segment, or a round start
            }
            ++segments;
            prev = b;
        }
        last = i;
    }
    if (segments == 0) {
        if (s->endStyle == GVC_END_ROUND) {
            Disc(s, p[0].x, p[0].y, half);
        }
        return;
    }
    if (!closed && s->endStyle == GVC_END_ROUND) {
        Disc(s, prev.x, prev.y, half);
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
inline void BlendPixel(uint8_t *px, uint32_t src, float cov)
{
    const uint32_t weight = static_cast<uint32_t>(cov * 32.0f + 0.5f);
    uint16_t out;
    if (weight >= 32) {
        out = static_cast<uint16_t>((src & 0xF81Fu) | ((src >> 16) & 0x07E0u));
    } else {
        uint16_t old;
        std::memcpy(&old, px, 2);
        const uint32_t d = Spread(old);
        const uint32_t r = d + (((src - d) * weight) >> 5);
        out = static_cast<uint16_t>((r & 0xF81Fu) | ((r >> 16) & 0x07E0u));
    }
    std::memcpy(px, &out, 2);
}

// Blends the accumulated coverage into the target and clears the cells.
// A row is walked block by block: a touched block cell by cell; between
// touched blocks the running sum stays as it is, so an untouched block is
// skipped when the sum is 0 and painted with one coverage otherwise (the
// inside of a wide shape). Left of the first and right of the last touched
// block the sum is 0: every shape is closed.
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
    const int32_t bw = s->blockWidth;
    auto paint = [&](uint8_t *line, int32_t x, int32_t y, float cov) {
        uint32_t src = cs;
        if (textured) {
            const int32_t tx = x % s->texWidth, ty = y % s->texHeight;
            uint16_t t;
            std::memcpy(&t, s->texPixels + static_cast<ptrdiff_t>(ty) * s->texPitch + tx * 2, 2);
            src = Spread(t);
            if (s->texAlpha != nullptr) {
                cov *= static_cast<float>(s->texAlpha[static_cast<ptrdiff_t>(ty) * s->texWidth + tx]) / 255.0f;
            }
        }
        BlendPixel(line + static_cast<ptrdiff_t>(x) * 2, src, cov);
    };
    for (int32_t y = y0; y <= y1; ++y) {
        const uint64_t blocks = s->rowBlocks[y];
        if (blocks == 0) {
            continue;
        }
        s->rowBlocks[y] = 0;
        float *row = s->cells + static_cast<size_t>(y) * stride;
        uint8_t *line = s->pixels + static_cast<ptrdiff_t>(y) * s->pitch;
        float acc = 0.0f;
        const int32_t firstBlock = __builtin_ctzll(blocks), lastBlock = 63 - __builtin_clzll(blocks);
        for (int32_t block = firstBlock; block <= lastBlock; ++block) {
            const int32_t from = block * bw, to = std::min((block + 1) * bw, stride) - 1;
            if ((blocks >> block & 1u) == 0) {
                const float cov = std::min(std::fabs(acc), 1.0f) * alpha;
                if (cov < kMinCoverage) {
                    continue;
                }
                for (int32_t x = from; x <= std::min(to, s->width - 1); ++x) {
                    paint(line, x, y, cov);
                }
                continue;
            }
            for (int32_t x = from; x <= to; ++x) {
                acc += row[x];
                row[x] = 0.0f;
                if (x >= s->width) {
                    continue;
                }
                const float cov = std::min(std::fabs(acc), 1.0f) * alpha;
                if (cov >= kMinCoverage) {
                    paint(line, x, y, cov);
                }
            }
        }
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
        s->rowBlocks = static_cast<uint64_t *>(Gmalloc(sizeof(uint64_t) * static_cast<size_t>(height)));
        s->blockRows = s->rowBlocks != nullptr ? height : 0;
        if (s->rowBlocks == nullptr) {
            return;
        }
        std::fill(s->rowBlocks, s->rowBlocks + height, uint64_t{0});
    }
    s->blockWidth = (width + 2 + 63) / 64;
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
    for (int32_t i = 0; i < s->subpathCount; ++i) {
        const SubPath &sp = s->subpaths[i];
        const PathPoint *p = s->points + sp.first;
        if (s->mode == GVC_MODE_FILL) {
            Polygon(s, p, sp.count, false);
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
