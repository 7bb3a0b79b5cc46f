/*
 * Road binding (see mapbind.h): the first stage over the loaded meshes, the
 * precise distances, the direction rule, the ordering by mode and the result
 * records; the nearest road's id; the displayed names of roads.
 */
#include "Engine/map/module/mapbind.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <new>
#include <vector>

#include "Engine/data/roadcodes.h"
#include "Engine/frame/base/ggeometry.h"
#include "Engine/map/module/map.h"
#include "Engine/map/module/map2d.h"
#include "Engine/map/module/mapreach.h"
#include "Engine/map/module/meshview.h"
#include "Engine/map/scene/geoservice.h"
#include "dbl_forward.h"
#include "dbl_forward_targets.h"
#include "mek_forward_targets.h"

namespace mv = navi::meshview;
namespace rc = navi::roadcodes;

/* The binding result is the engine frame's tagVMBINDROADINFO, word for word. */
static_assert(sizeof(tagGMAPBINDROAD) == sizeof(tagVMBINDROADINFO));
static_assert(offsetof(tagGMAPBINDROAD, nOnSegment) == offsetof(tagVMBINDROADINFO, lKind));
static_assert(offsetof(tagGMAPBINDROAD, nFromStart) == offsetof(tagVMBINDROADINFO, alValue));
static_assert(offsetof(tagGMAPBINDROAD, stRoad) == offsetof(tagVMBINDROADINFO, stLinkID));
static_assert(offsetof(tagGMAPBINDROAD, stQuery) == offsetof(tagVMBINDROADINFO, stPoint1));
static_assert(offsetof(tagGMAPBINDROAD, stSegStart) == offsetof(tagVMBINDROADINFO, alPair));
static_assert(offsetof(tagGMAPBINDROAD, stNearest) == offsetof(tagVMBINDROADINFO, stPoint2));
static_assert(offsetof(tagGMAPBINDROAD, nDistance) == offsetof(tagVMBINDROADINFO, lDistance));
static_assert(offsetof(tagGMAPBINDROAD, nClass) == offsetof(tagVMBINDROADINFO, lWord16));
static_assert(offsetof(tagGMAPBINDROAD, szName) == offsetof(tagVMBINDROADINFO, szName));

namespace {

/* The square of road data loaded around the point (half side, map units). */
constexpr int32_t kLoadHalf = 25000;
/* Precise distances: nothing beyond 15,000 m; a foot inside its segment. */
constexpr int32_t kFarMetres = 15000;
/* Mode 0: within 10 m only those are examined; preference radius. */
constexpr int32_t kNearMetres = 10;
constexpr int32_t kMinRadius = 10;
constexpr int32_t kDefaultRadius = 2500;
/* The heading is against a segment for differences of 91 to 269 degrees. */
constexpr int32_t kAgainstFirst = 91;
constexpr int32_t kAgainstLast = 269;
/* Direction states: the road's attribute, or for a two-way road 2 (along) and 3 (against). */
constexpr int32_t kStateAlong = 2;
constexpr int32_t kStateAgainst = 3;
/* The request's query scale of the mesh cache. */
constexpr int32_t kQueryScale = 15;

int32_t s_plainScan = 0;

struct Cand {
    int32_t dist;      /* -1 empty or dropped */
    int32_t coarse;    /* the first stage's distance, kept through the second */
    int32_t saved;
    int32_t road;
    int32_t slot;
    int32_t state;
    tagGPOINT segStart;
    int32_t seg;
    int32_t onSeg;
    tagGPOINT nearest;
};

/* One of a road's four nearest segments. */
struct Seg {
    int32_t dist;
    int32_t seg;
    tagGPOINT pt;
};

tagGMAPPARAMS *P() { return g_pstMapParams; }

bool Ready() { return P() != nullptr && g_stPointBuf.pBlock != nullptr; }

const GCHAR kUnknownZh[] = {0x672A, 0x77E5, 0x9053, 0x8DEF, 0};
const GCHAR kRoundaboutZh[] = {0x73AF, 0x5C9B, 0};
const GCHAR kUnknownEn[] = {'N', 'o', ' ', 'D', 'e', 'f', 'i', 'n', 'e', 'd', ' ', 'R', 'o', 'a', 'd', 0};
const GCHAR kRoundaboutEn[] = {'R', 'o', 'u', 'n', 'd', 'a', 'b', 'o', 'u', 't', 0};

void CopyName(GCHAR *out, const GCHAR *in)
{
    int32_t n = 0;
    while (in != nullptr && n < GMAX_NAME - 1 && in[n] != 0) {
        out[n] = in[n];
        ++n;
    }
    out[n] = 0;
}

/* A road's whole shape as map points (coding 1 in place, else into the work
 * buffer); its count, 0 when none. */
int32_t Shape(const tagGMESHDATA &m, const tagGMESHLINE &l, tagGPOINT **pts)
{
    return map2d_GetArray(l.pPoints, l.usCount, pts, l.ucFormat, &m);
}

/* A road's object id from its mesh, the reserved byte cleared (the loader
 * copies the mesh list's byte into it, which depends on the request that
 * loaded the mesh); GMAP_FAIL when the data cannot give it. */
int32_t RoadId(const tagGMESHDATA &m, int32_t index, tagGVAEOBJECTID *id)
{
    if (dbl_m2dl_GetPackRoadId(&m, index, id) != 0) {
        return GMAP_FAIL;
    }
    id->u8Rev = 0;
    return 0;
}

bool InSpan(int32_t q, int32_t a, int32_t b) { return a <= b ? (q >= a && q < b) : (q > b && q <= a); }

/* The first stage measures in units of latitude: east-west differences are
 * scaled by the cosine of the query's latitude (16 fraction bits), so a
 * segment's rank follows its distance on the ground and not the map grid's
 * (an east-west unit is about half a north-south one at 60 degrees). */
constexpr int32_t kEastShift = 16;

int32_t EastScale(int32_t y)
{
    const double lat = std::clamp(static_cast<double>(y) * 1e-6, -89.9, 89.9);
    return static_cast<int32_t>(std::lround(std::cos(lat * 3.14159265358979323846 / 180.0) * (1 << kEastShift)));
}

/* An east-west difference in units of latitude: rounded, symmetric about 0
 * and never decreasing, so a box's scaled edges bound its scaled points. */
int64_t East(int64_t dx, int32_t scale)
{
    const int64_t m = (std::llabs(dx) * scale + (int64_t{1} << (kEastShift - 1))) >> kEastShift;
    return dx < 0 ? -m : m;
}

int32_t Clamp32(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

/* The coarse distance of segment (a, b) ending at b, in units of latitude
 * (east-west differences scaled by scale): perpendicular when the point lies
 * in the segment's x or y span, else Manhattan to b. A segment whose box
 * already lies farther than bar (the largest distance the caller still takes)
 * gets bar + 1 without its perpendicular: the foot lies in the box, so the
 * truncated perpendicular would exceed bar as well. */
int32_t Coarse(int32_t x, int32_t y, const tagGPOINT &a, const tagGPOINT &b, bool first, int64_t bar, int32_t scale)
{
    const int64_t bx = East(int64_t{b.x} - x, scale);
    const int64_t by = int64_t{b.y} - y;
    if (!first && (InSpan(x, a.x, b.x) || InSpan(y, a.y, b.y))) {
        const int64_t ax = East(int64_t{a.x} - x, scale);
        const int64_t ay = int64_t{a.y} - y;
        if (bar < INT32_MAX) {
            const int64_t dx = std::max({int64_t{0}, std::min(ax, bx), -std::max(ax, bx)});
            const int64_t dy = std::max({int64_t{0}, std::min(ay, by), -std::max(ay, by)});
            if (dx > bar || dy > bar || dx * dx + dy * dy >= (bar + 1) * (bar + 1)) {
                return static_cast<int32_t>(bar + 1);
            }
        }
        int32_t p[2] = {0, 0};
        return pub_CalcProjPoint(Clamp32(ax), Clamp32(ay), 0, Clamp32(bx), Clamp32(by), 0, p);
    }
    return Clamp32(std::llabs(bx) + std::llabs(by));
}

/* Whether no coarse distance of a road with this box can be at most limit:
 * its Euclidean distance to the box, truncated, exceeds limit + 1 (coarse
 * distances are truncated perpendiculars or Manhattan distances, never below
 * the truncated distance to the box). */
bool BoxBeyond(int32_t x, int32_t y, const tagGRECT &r, int32_t limit, int32_t scale)
{
    const int64_t dx = East(x < r.left ? int64_t{r.left} - x : (x > r.right ? int64_t{x} - r.right : 0), scale);
    const int64_t dy = y < r.bottom ? int64_t{r.bottom} - y : (y > r.top ? int64_t{y} - r.top : 0);
    const int64_t reach = int64_t{limit} + 2;  // floor(sqrt(d2)) > limit + 1  <=>  d2 >= (limit + 2)^2
    if (dx >= reach || dy >= reach) {
        return true;
    }
    return dx * dx + dy * dy >= reach * reach;
}

/* The candidate table. Once full, the largest distance kept (the acceptance
 * limit) and its first slot come from a tournament tree over the slots: each
 * node keeps the larger of its children's keys, a key being the distance
 * above the slot's complement (so ties go to the lower slot); a replaced
 * entry updates seven nodes. */
struct Table {
    static constexpr int32_t kSlots = GMAP_BIND_CANDIDATES;
    Cand c[kSlots];
    int32_t used = 0;
    int64_t tree[2 * kSlots] = {};
    bool Full() const { return used >= kSlots; }
    static int64_t Key(int32_t dist, int32_t slot) { return (int64_t{dist} << 8) | (kSlots - 1 - slot); }
    int32_t Worst() const { return kSlots - 1 - static_cast<int32_t>(tree[1] & 0xFF); }
    int32_t Largest() const { return static_cast<int32_t>(tree[1] >> 8); }
    void Build()
    {
        for (int32_t i = 0; i < kSlots; ++i) tree[kSlots + i] = Key(c[i].dist, i);
        for (int32_t n = kSlots - 1; n >= 1; --n) tree[n] = std::max(tree[2 * n], tree[2 * n + 1]);
    }
    void Update(int32_t slot)
    {
        int32_t n = kSlots + slot;
        int64_t v = Key(c[slot].dist, slot);
        tree[n] = v;
        while (n > 1) {
            v = std::max(v, tree[n ^ 1]);  /* the sibling's key: no wait on the level below */
            n >>= 1;
            tree[n] = v;
        }
    }
};

void Clear(Table &t)
{
    for (Cand &k : t.c) {
        k = Cand{-1, -1, -1, -1, -1, 0, {0, 0, 0}, 0, 0, {0, 0, 0}};
    }
    t.used = 0;
}

/* Boxes of runs of consecutive roads of a cached mesh: the union of the
 * boxes of the bindable roads of every run of kRun roads, and of every run
 * of kRun * kRun. When such a box lies beyond the acceptance limit no road of
 * the run could enter the table, so the scan goes past the run at once: the
 * same roads are skipped as one by one. Kept per record slot of the level,
 * rebuilt when the slot holds another mesh. */
constexpr uint32_t kRun = 16;

struct RunBoxes {
    const tagGMESHLINE *roads = nullptr;
    uint32_t count = 0;
    tagGVAEOBJECTID key{};
    tagGRECT firstRect{}, lastRect{};
    std::vector<tagGRECT> boxes;  /* one per road; empty (left > right) for a road binding never takes */
    std::vector<tagGRECT> small;  /* one per kRun roads */
    std::vector<tagGRECT> large;  /* one per kRun * kRun roads */
    /* A grid over the roads' boxes: each road listed, in index order, in
     * every cell its box touches; roads whose box spans many cells or is no
     * box are listed apart and always taken. */
    int64_t gridLeft = 0, gridBottom = 0, cellW = 1, cellH = 1;
    int32_t cols = 0, rows = 0;
    std::vector<uint32_t> cellStart;  /* cols * rows + 1 offsets into cellRoads */
    std::vector<uint32_t> cellRoads;
    std::vector<uint32_t> wide;
    /* Roads binding may take with a single point (measured apart). */
    uint32_t single = 0;
};


/* The roads of the cells near the point, one bit a road (scratch of the
 * first stage). */
std::vector<uint64_t> s_near;

bool SameRect(const tagGRECT &a, const tagGRECT &b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

void Grow(tagGRECT &into, const tagGRECT &r)
{
    into.left = std::min(into.left, r.left);
    into.right = std::max(into.right, r.right);
    into.bottom = std::min(into.bottom, r.bottom);
    into.top = std::max(into.top, r.top);
}

/* Grid side: about two roads a cell, at most 256 cells a side; a road whose
 * box touches more than kWideCells cells is listed apart. */
constexpr uint32_t kRoadsPerCell = 2;
constexpr int32_t kMaxSide = 256;
constexpr int64_t kWideCells = 16;

void CellSpan(const RunBoxes &b, int64_t left, int64_t bottom, int64_t right, int64_t top, int32_t *c0, int32_t *r0,
              int32_t *c1, int32_t *r1)
{
    *c0 = static_cast<int32_t>(std::clamp<int64_t>((left - b.gridLeft) / b.cellW, 0, b.cols - 1));
    *c1 = static_cast<int32_t>(std::clamp<int64_t>((right - b.gridLeft) / b.cellW, 0, b.cols - 1));
    *r0 = static_cast<int32_t>(std::clamp<int64_t>((bottom - b.gridBottom) / b.cellH, 0, b.rows - 1));
    *r1 = static_cast<int32_t>(std::clamp<int64_t>((top - b.gridBottom) / b.cellH, 0, b.rows - 1));
}

void BuildGrid(RunBoxes &b, const tagGRECT &extent)
{
    b.cellStart.clear();
    b.cellRoads.clear();
    b.wide.clear();
    b.cols = b.rows = 0;
    const uint32_t n = b.count;
    if (n == 0 || extent.left > extent.right) {
        for (uint32_t r = 0; r < n; ++r) {
            if (b.boxes[r].left <= b.boxes[r].right) b.wide.push_back(r);
        }
        return;
    }
    const int32_t side = static_cast<int32_t>(
        std::clamp<double>(std::sqrt(static_cast<double>(n) / kRoadsPerCell), 1.0, static_cast<double>(kMaxSide)));
    b.gridLeft = extent.left;
    b.gridBottom = extent.bottom;
    b.cellW = std::max<int64_t>(1, (int64_t{extent.right} - extent.left) / side + 1);
    b.cellH = std::max<int64_t>(1, (int64_t{extent.top} - extent.bottom) / side + 1);
    b.cols = side;
    b.rows = side;
    const size_t cells = static_cast<size_t>(side) * static_cast<size_t>(side);
    b.cellStart.assign(cells + 1, 0);
    /* Two passes: counts, then the roads in index order. */
    for (int pass = 0; pass < 2; ++pass) {
        for (uint32_t r = 0; r < n; ++r) {
            const tagGRECT &x = b.boxes[r];
            if (x.left > x.right) {
                continue;
            }
            const bool valid = !(x.left == INT32_MIN && x.right == INT32_MAX);
            int32_t c0 = 0, r0 = 0, c1 = 0, r1 = 0;
            if (valid) {
                CellSpan(b, x.left, x.bottom, x.right, x.top, &c0, &r0, &c1, &r1);
            }
            if (!valid || int64_t{c1 - c0 + 1} * (r1 - r0 + 1) > kWideCells) {
                if (pass == 0) b.wide.push_back(r);
                continue;
            }
            for (int32_t row = r0; row <= r1; ++row) {
                for (int32_t col = c0; col <= c1; ++col) {
                    const size_t cell = static_cast<size_t>(row) * side + col;
                    if (pass == 0) {
                        ++b.cellStart[cell + 1];
                    } else {
                        b.cellRoads[b.cellStart[cell]++] = r;
                    }
                }
            }
        }
        if (pass == 0) {
            for (size_t c = 0; c < cells; ++c) b.cellStart[c + 1] += b.cellStart[c];
            b.cellRoads.assign(b.cellStart[cells], 0);
        } else {
            /* The fill moved each start to the next cell's: move them back. */
            for (size_t c = cells; c > 0; --c) b.cellStart[c] = b.cellStart[c - 1];
            b.cellStart[0] = 0;
        }
    }
}

/* The loaded meshes of the last binding. */
tagGMESHLISTITEM s_list[GMAP_MESHES_PER_REQUEST];
int32_t s_listed = 0;
tagGMESHREC *s_recs = nullptr;

/* The boxes and grid of the mesh in record slot of the last load, kept in
 * the record (made at its first binding, freed with it); null when they
 * cannot be made. */
const RunBoxes *RunsOf(const tagGMESHDATA &m, int32_t slot)
{
    if (s_recs == nullptr || &s_recs[slot].stData != &m) {
        return nullptr;
    }
    tagGMESHREC &rec = s_recs[slot];
    if (rec.pBindIndex == nullptr) {
        rec.pBindIndex = new (std::nothrow) RunBoxes();
        if (rec.pBindIndex == nullptr) {
            return nullptr;
        }
    }
    RunBoxes &b = *static_cast<RunBoxes *>(rec.pBindIndex);
    const uint32_t n = mv::familyCount(m, mv::kGeomLines);
    if (b.roads == m.pstRoads && b.count == n && std::memcmp(&b.key, &m.stKey, sizeof(b.key)) == 0 &&
        (n == 0 || (SameRect(b.firstRect, m.pstRoads[0].stRect) && SameRect(b.lastRect, m.pstRoads[n - 1].stRect)))) {
        return &b;
    }
    b.roads = m.pstRoads;
    b.count = n;
    b.key = m.stKey;
    b.firstRect = n > 0 ? m.pstRoads[0].stRect : tagGRECT{};
    b.lastRect = n > 0 ? m.pstRoads[n - 1].stRect : tagGRECT{};
    const tagGRECT none = {INT32_MAX, INT32_MIN, INT32_MIN, INT32_MAX};
    b.boxes.assign(n, none);
    b.small.assign((n + kRun - 1) / kRun, none);
    b.large.assign((n + kRun * kRun - 1) / (kRun * kRun), none);
    tagGRECT extent = none;
    b.single = 0;
    for (uint32_t r = 0; r < n; ++r) {
        const tagGMESHLINE &l = m.pstRoads[r];
        b.single += rc::bindingCandidate(l.ucFlags) && l.usCount == 1 ? 1 : 0;
        if (rc::bindingCandidate(l.ucFlags) && l.usCount >= 1) {
            /* A box that is no box never lets the road be skipped. */
            const bool valid = l.stRect.left <= l.stRect.right && l.stRect.bottom <= l.stRect.top;
            b.boxes[r] = valid ? l.stRect : tagGRECT{INT32_MIN, INT32_MAX, INT32_MAX, INT32_MIN};
            Grow(b.small[r / kRun], b.boxes[r]);
            Grow(b.large[r / (kRun * kRun)], b.boxes[r]);
            if (valid) {
                Grow(extent, l.stRect);
            }
        }
    }
    BuildGrid(b, extent);
    return &b;
}

/* Whether a run box lies beyond the limit (an empty box always does). */
bool RunBeyond(int32_t x, int32_t y, const tagGRECT &r, int32_t limit, int32_t scale)
{
    return r.left > r.right || BoxBeyond(x, y, r, limit, scale);
}

/* Bit i set for each road i of a run (n at most 32) whose box is not empty
 * and, when limited, not beyond the limit (BoxBeyond without branches). */
uint32_t RunMask(const tagGRECT *boxes, uint32_t n, int32_t x, int32_t y, bool limited, int32_t limit, int32_t scale)
{
    const int64_t reach = limited ? int64_t{limit} + 2 : INT64_MAX / 4;
    const int64_t reach2 = limited ? reach * reach : INT64_MAX;
    uint32_t pass = 0;
    for (uint32_t i = 0; i < n; ++i) {
        const tagGRECT &b = boxes[i];
        const int64_t dx = East(std::max({int64_t{0}, int64_t{b.left} - x, int64_t{x} - b.right}), scale);
        const int64_t dy = std::max({int64_t{0}, int64_t{b.bottom} - y, int64_t{y} - b.top});
        const bool near = dx < reach && dy < reach && (!limited || dx * dx + dy * dy < reach2);
        pass |= static_cast<uint32_t>(b.left <= b.right && near) << i;
    }
    return pass;
}

/* The cells of the grid that hold every road whose box is within limit of
 * the point, and how many roads they list (counted with repeats). */
struct Window {
    int32_t c0, r0, c1, r1;
    int64_t roads;
};

Window WindowOf(const RunBoxes &b, int32_t x, int32_t y, int32_t scale, int32_t limit)
{
    /* A box within the limit has a scaled east-west gap of at most limit + 1
     * (BoxBeyond), so its gap in units is below (limit + 3) / scale. */
    const int64_t wy = int64_t{limit} + 2;
    const int64_t wx = ((int64_t{limit} + 3) << kEastShift) / std::max(scale, 1) + 1;
    Window w{};
    CellSpan(b, x - wx, y - wy, x + wx, y + wy, &w.c0, &w.r0, &w.c1, &w.r1);
    w.roads = static_cast<int64_t>(b.wide.size());
    for (int32_t row = w.r0; row <= w.r1; ++row) {
        const size_t first = static_cast<size_t>(row) * b.cols;
        w.roads += b.cellStart[first + w.c1 + 1] - b.cellStart[first + w.c0];
    }
    return w;
}

/* Marks in bits the roads from index from on listed in the window's cells
 * or wide. */
void Mark(const RunBoxes &b, const Window &w, uint32_t from, std::vector<uint64_t> &bits)
{
    for (int32_t row = w.r0; row <= w.r1; ++row) {
        const size_t first = static_cast<size_t>(row) * b.cols;
        const uint32_t *r = b.cellRoads.data() + b.cellStart[first + w.c0];
        const uint32_t *end = b.cellRoads.data() + b.cellStart[first + w.c1 + 1];
        for (; r != end; ++r) {
            if (*r >= from) bits[*r >> 6] |= uint64_t{1} << (*r & 63);
        }
    }
    for (const uint32_t r : b.wide) {
        if (r >= from) bits[r >> 6] |= uint64_t{1} << (r & 63);
    }
}

/* When the limit's window lists fewer roads than a quarter of the rest of the
 * scan (from index base on, left of them), visits the window's roads whose
 * box is within the limit, in index order, marking again from a smaller
 * window as the limit falls, and returns true: the mesh is done. Skipping
 * the other roads changes nothing: their boxes lie beyond the limit, which
 * only falls. */
template <typename Visit>
bool Gathered(const RunBoxes &b, int32_t x, int32_t y, int32_t scale, uint32_t base, uint32_t left,
              const int32_t &limit, Visit &visit)
{
    Window w = WindowOf(b, x, y, scale, limit);
    if (w.roads * 4 >= left) {
        return false;
    }
    std::vector<uint64_t> &bits = s_near;
    const size_t words = (static_cast<size_t>(b.count) + 63) / 64;
    bits.assign(words, 0);
    Mark(b, w, base, bits);
    int32_t markedAt = limit;
    for (size_t i = base / 64; i < words; ++i) {
        uint64_t word = bits[i];
        while (word != 0) {
            const uint32_t r = static_cast<uint32_t>(i * 64 + static_cast<size_t>(std::countr_zero(word)));
            word &= word - 1;
            if (!BoxBeyond(x, y, b.boxes[r], limit, scale)) {
                visit(r);
            }
            if (limit < markedAt / 2) {
                markedAt = limit;
                const Window smaller = WindowOf(b, x, y, scale, limit);
                if (smaller.roads * 2 < w.roads) {
                    w = smaller;
                    std::fill(bits.begin() + static_cast<std::ptrdiff_t>(i), bits.end(), uint64_t{0});
                    Mark(b, w, r + 1, bits);
                    word = bits[i];
                }
            }
        }
    }
    return true;
}

/* The first stage in one mesh (modes 0 and 2). */
void BindDetailEx(const tagGMESHDATA &m, int32_t slot, int32_t x, int32_t y, int32_t scale, Table &t)
{
    const RunBoxes *runs = s_plainScan == 0 && slot >= 0 && slot < GMAP_LEVEL_RECORDS ? RunsOf(m, slot) : nullptr;
    bool limited = t.Full();
    if (limited) {
        t.Build();  /* the slots were sorted after the previous mesh */
    }
    int32_t limit = limited ? t.Largest() : 0;
    const uint32_t count = mv::familyCount(m, mv::kGeomLines);
    /* One road: its four nearest segments, merged into the table. */
    auto visit = [&](uint32_t r) {
        const tagGMESHLINE &l = m.pstRoads[r];
        if (!rc::bindingCandidate(l.ucFlags) || l.usCount < 1) {
            return;
        }
        if (limited && s_plainScan == 0 && runs == nullptr && BoxBeyond(x, y, l.stRect, limit, scale)) {
            return;
        }
        tagGPOINT *pts = nullptr;
        const int32_t n = Shape(m, l, &pts);
        if (n <= 0 || pts == nullptr) {
            return;
        }
        Seg own[GMAP_BIND_PER_ROAD];
        int32_t no = 0;
        for (int32_t k = 0; k < n; ++k) {
            int64_t bar = limited ? limit : INT32_MAX;
            if (no == GMAP_BIND_PER_ROAD) bar = std::min<int64_t>(bar, own[no - 1].dist);
            if (s_plainScan != 0) bar = INT32_MAX;
            const int32_t d = Coarse(x, y, k > 0 ? pts[k - 1] : pts[0], pts[k], k == 0, bar, scale);
            if ((limited && d > limit) || (no == GMAP_BIND_PER_ROAD && d > own[no - 1].dist)) {
                continue;
            }
            int32_t at = 0;
            while (at < no && own[at].dist <= d) ++at;
            if (at >= GMAP_BIND_PER_ROAD) {
                continue;
            }
            for (int32_t j = std::min(no, GMAP_BIND_PER_ROAD - 1); j > at; --j) own[j] = own[j - 1];
            own[at] = {d, k, pts[k]};
            no = std::min(no + 1, GMAP_BIND_PER_ROAD);
        }
        for (int32_t j = 0; j < no; ++j) {
            const bool full = t.Full();
            int32_t put = -1;
            if (!full) {
                /* Until the table is full nothing leaves it and each mesh ends
                 * sorted with the empty entries last: the first empty slot
                 * follows the entries. */
                put = t.used;
            } else if (own[j].dist < t.Largest()) {
                put = t.Worst();
            }
            if (put < 0) {
                continue;
            }
            Cand &c = t.c[put];
            c = Cand{own[j].dist, own[j].dist, own[j].dist, static_cast<int32_t>(r), slot, 0, own[j].pt, own[j].seg, 0,
                     own[j].pt};
            if (full) {
                t.Update(put);
            } else if (++t.used == GMAP_BIND_CANDIDATES) {
                t.Build();
            }
        }
        if (t.Full()) {
            limited = true;
            limit = t.Largest();
        }
    };
    if (runs == nullptr) {
        for (uint32_t r = 0; r < count; ++r) {
            visit(r);
        }
    } else {
        for (uint32_t base = 0; base < count; base += kRun) {
            /* Once the limit's window holds few roads of the grid, only the
             * roads listed in its cells (and the wide ones) can still enter:
             * they are visited in index order and the scan of the mesh ends. */
            if (limited && runs->cols > 0 && Gathered(*runs, x, y, scale, base, count - base, limit, visit)) {
                break;
            }
            if (limited) {
                if (base % (kRun * kRun) == 0 && RunBeyond(x, y, runs->large[base / (kRun * kRun)], limit, scale)) {
                    base += kRun * kRun - kRun;
                    continue;
                }
                if (RunBeyond(x, y, runs->small[base / kRun], limit, scale)) {
                    continue;
                }
            }
            /* The roads of the run whose box is within the limit of now; the
             * limit can only fall while they are visited, so each is checked
             * again once it has. */
            const uint32_t n = std::min(kRun, count - base);
            const bool maskLimited = limited;
            const int32_t maskLimit = limit;
            uint32_t pass = RunMask(runs->boxes.data() + base, n, x, y, limited, limit, scale);
            while (pass != 0) {
                const uint32_t i = static_cast<uint32_t>(std::countr_zero(pass));
                pass &= pass - 1;
                if (limited && (!maskLimited || limit != maskLimit) &&
                    BoxBeyond(x, y, runs->boxes[base + i], limit, scale)) {
                    continue;
                }
                visit(base + i);
            }
        }
    }
    /* Ascending with empty entries last, equal distances in table order
     * (the slots sorted by key, then the entries moved once). */
    uint64_t order[GMAP_BIND_CANDIDATES];  /* distance (empty: above all), then slot */
    for (int32_t i = 0; i < GMAP_BIND_CANDIDATES; ++i) {
        const uint64_t d = t.c[i].dist < 0 ? uint64_t{UINT32_MAX} : static_cast<uint64_t>(t.c[i].dist);
        order[i] = d << 8 | static_cast<uint64_t>(i);
    }
    std::sort(order, order + GMAP_BIND_CANDIDATES);
    Cand sorted[GMAP_BIND_CANDIDATES];
    for (int32_t i = 0; i < GMAP_BIND_CANDIDATES; ++i) sorted[i] = t.c[order[i] & 0xFF];
    std::copy(std::begin(sorted), std::end(sorted), std::begin(t.c));
}

/* Mode 1: the given road as a candidate of distance 0. */
void BindDetailbyID(const tagGMESHDATA &m, int32_t slot, const tagGVAEOBJECTID &key, Table &t)
{
    int32_t index = -1;
    if (key.u16AdareaID != 0) {
        tagGVAEOBJECTID world{};
        if (dbl_m2dl_GetWorldMeshIDByAreaMeshID(&key, &world) != 0 || world.unMeshID != m.stKey.unMeshID) {
            return;
        }
        index = dbl_m2dl_GetRoadIdxByPackID(&m, &key);
    } else {
        if (key.unMeshID != m.stKey.unMeshID) {
            return;
        }
        index = static_cast<int32_t>(key.unObjectID);
    }
    const tagGMESHLINE *l = mv::lineAt(m, 0, index);
    if (l == nullptr || !rc::bindingCandidate(l->ucFlags)) {
        return;
    }
    for (int32_t i = 0; i < GMAP_BIND_CANDIDATES - 1; ++i) {
        if (t.c[i].dist < 0) {
            t.c[i] = Cand{0, 0, 0, index, slot, 0, {0, 0, 0}, 0, 0, {0, 0, 0}};
            ++t.used;
            return;
        }
    }
}

bool Before(const Cand &a, const Cand &b)
{
    if (a.dist < 0 || b.dist < 0) return a.dist >= 0 && b.dist < 0;
    return a.dist < b.dist;
}

/* A road's own list as the first stage keeps it: its four nearest segments
 * (ties in shape order) among those within limit; their number. */
int32_t OwnList(const tagGMESHDATA &m, const tagGMESHLINE &l, int32_t x, int32_t y, int32_t scale, int64_t limit,
                Seg own[GMAP_BIND_PER_ROAD])
{
    tagGPOINT *pts = nullptr;
    const int32_t n = Shape(m, l, &pts);
    if (n <= 0 || pts == nullptr) {
        return 0;
    }
    int32_t no = 0;
    for (int32_t k = 0; k < n; ++k) {
        const int64_t bar = no == GMAP_BIND_PER_ROAD ? std::min<int64_t>(limit, own[no - 1].dist) : limit;
        const int32_t d = Coarse(x, y, k > 0 ? pts[k - 1] : pts[0], pts[k], k == 0, bar, scale);
        if (d > bar) {
            continue;
        }
        int32_t at = 0;
        while (at < no && own[at].dist <= d) ++at;
        if (at >= GMAP_BIND_PER_ROAD) {
            continue;
        }
        for (int32_t j = std::min(no, GMAP_BIND_PER_ROAD - 1); j > at; --j) own[j] = own[j - 1];
        own[at] = {d, k, pts[k]};
        no = std::min(no + 1, GMAP_BIND_PER_ROAD);
    }
    return no;
}

/* One segment of the first stage found by the search around the point: its
 * distance and its place in the scan (mesh, road, place in the road's list). */
struct Found {
    int32_t dist;
    uint64_t order;
    int32_t road;
    int32_t slot;
    Seg seg;
};

std::vector<Found> s_found;
std::vector<int32_t> s_dists;
std::vector<uint64_t> s_seen;
std::vector<uint64_t> s_done[GMAP_MESHES_PER_REQUEST];

/* The search reach that takes every segment, and the first reach (first-
 * stage units; grown by half until 129 segments are found, then to the 129th
 * distance found, at most doubling a step). */
constexpr int64_t kReachAll = int64_t{INT32_MAX} - 3;
constexpr int64_t kReachFirst = 2048;

/* The first stage's table found by searching around the point instead of
 * scanning every road. The scan's table ends holding the 128 smallest
 * distances of the segments it is offered (four a road, in the order of the
 * meshes, the roads and the road's list), so the search takes, from the
 * grids, the roads whose box lies within a growing reach until 129 segments
 * are found and the reach covers the 129th distance: then every segment that
 * can be among the 128 is found. Until the table is full the scan's order is
 * that of the distance and then of the scan, which the search keeps. Once
 * full, the order it leaves between equal distances depends on the slots
 * every passing segment took: *ties is set and the caller checks that no such
 * tie reaches its results (TieReachesResults). Equal distances across the
 * 128th place: all of them are taken, *boundary is that distance and the
 * caller checks that the roads found only there stay out of the results
 * (BoundaryReachesResults). False when the table cannot hold the roads: the
 * caller scans. */
bool FastStage(const tagGMESHLISTITEM *list, int32_t meshes, tagGMESHREC *recs, int32_t x, int32_t y, int32_t scale,
               Table &t, bool *ties, int32_t *boundary)
{
    *boundary = -1;
    std::vector<Found> &found = s_found;
    found.clear();
    /* Roads already taken, a bit each, per listed mesh. */
    std::vector<uint64_t> *done = s_done;
    for (int32_t k = 0; k < meshes; ++k) {
        const int32_t r = list[k].nRecord;
        done[k].clear();
        if (r >= 0 && r < GMAP_LEVEL_RECORDS && mv::hasData(recs[r].stData)) {
            const RunBoxes *b = RunsOf(recs[r].stData, r);
            if (b == nullptr) {
                return false;
            }
            done[k].assign((static_cast<size_t>(b->count) + 63) / 64, 0);
        }
    }
    /* Segments beyond the 129th nearest found so far are never needed. */
    int64_t bar = INT32_MAX;
    std::vector<int32_t> &dists = s_dists;
    for (int64_t reach = kReachFirst;;) {
        const bool all = reach >= kReachAll;
        for (int32_t k = 0; k < meshes; ++k) {
            const int32_t r = list[k].nRecord;
            if (r < 0 || r >= GMAP_LEVEL_RECORDS || !mv::hasData(recs[r].stData)) {
                continue;
            }
            const tagGMESHDATA &m = recs[r].stData;
            const RunBoxes &b = *RunsOf(m, r);  /* made above */
            const uint32_t count = b.count;
            std::vector<uint64_t> &taken = done[k];
            auto take = [&](uint32_t road) {
                if ((taken[road >> 6] >> (road & 63) & 1) != 0 ||
                    (!all && BoxBeyond(x, y, b.boxes[road], static_cast<int32_t>(reach), scale))) {
                    return;
                }
                taken[road >> 6] |= uint64_t{1} << (road & 63);
                const tagGMESHLINE &l = m.pstRoads[road];
                if (!rc::bindingCandidate(l.ucFlags) || l.usCount < 1) {
                    return;
                }
                Seg own[GMAP_BIND_PER_ROAD];
                const int32_t no = OwnList(m, l, x, y, scale, bar, own);
                for (int32_t j = 0; j < no; ++j) {
                    found.push_back({own[j].dist, uint64_t{static_cast<uint32_t>(k)} << 40 | uint64_t{road} << 2 |
                                                      static_cast<uint64_t>(j),
                                     static_cast<int32_t>(road), r, own[j]});
                }
            };
            if (all || b.cols == 0) {
                for (uint32_t road = 0; road < count; ++road) take(road);
                continue;
            }
            const Window w = WindowOf(b, x, y, scale, static_cast<int32_t>(reach));
            std::vector<uint64_t> &bits = s_near;
            const size_t words = (static_cast<size_t>(count) + 63) / 64;
            bits.assign(words, 0);
            Mark(b, w, 0, bits);
            for (size_t i = 0; i < words; ++i) {
                for (uint64_t word = bits[i] & ~taken[i]; word != 0; word &= word - 1) {
                    take(static_cast<uint32_t>(i * 64 + static_cast<size_t>(std::countr_zero(word))));
                }
            }
        }
        if (all) {
            break;
        }
        if (found.size() <= GMAP_BIND_CANDIDATES) {
            reach = std::min(reach + reach / 2, kReachAll);
            continue;
        }
        /* Every road that can hold one of the 129 nearest lies within the
         * 129th distance found so far: once the reach covers it, done. */
        dists.clear();
        for (const Found &f : found) dists.push_back(f.dist);
        std::nth_element(dists.begin(), dists.begin() + GMAP_BIND_CANDIDATES, dists.end());
        bar = dists[GMAP_BIND_CANDIDATES];
        if (bar <= reach) {
            break;
        }
        reach = std::min<int64_t>(std::min(bar, 2 * reach), kReachAll);
    }
    const auto before = [](const Found &a, const Found &b) {
        return a.dist != b.dist ? a.dist < b.dist : a.order < b.order;
    };
    if (found.size() > GMAP_BIND_CANDIDATES) {
        /* Only the 129 nearest and those equal to the 129th matter. */
        dists.clear();
        for (const Found &f : found) dists.push_back(f.dist);
        std::nth_element(dists.begin(), dists.begin() + GMAP_BIND_CANDIDATES, dists.end());
        const int32_t cut = dists[GMAP_BIND_CANDIDATES];
        found.erase(std::remove_if(found.begin(), found.end(), [cut](const Found &f) { return f.dist > cut; }),
                    found.end());
    }
    std::sort(found.begin(), found.end(), before);
    *ties = found.size() > GMAP_BIND_CANDIDATES;
    size_t keep = found.size();
    if (*ties) {
        /* Equal distances across the 128th place: the scan keeps some of
         * them, which depends on its slots. All are taken; the caller checks
         * that the roads found only there stay out of the results. */
        const int32_t last = found[GMAP_BIND_CANDIDATES - 1].dist;
        keep = GMAP_BIND_CANDIDATES;
        if (found[GMAP_BIND_CANDIDATES].dist == last) {
            *boundary = last;
            while (keep < found.size() && found[keep].dist == last) ++keep;
        }
    }
    /* Into the table as the scan leaves it sorted (the compaction follows);
     * beyond 128 entries only the first entry of each road, which is what
     * the compaction keeps. */
    Clear(t);
    int32_t n = 0;
    std::vector<uint64_t> &seen = s_seen;
    seen.clear();
    for (size_t i = 0; i < keep; ++i) {
        const Found &f = found[i];
        if (keep > GMAP_BIND_CANDIDATES) {
            const uint64_t key = uint64_t{static_cast<uint32_t>(f.slot)} << 32 | static_cast<uint32_t>(f.road);
            if (std::find(seen.begin(), seen.end(), key) != seen.end()) {
                continue;
            }
            seen.push_back(key);
        }
        if (n == GMAP_BIND_CANDIDATES) {
            return false;
        }
        t.c[n++] = Cand{f.dist, f.dist, f.dist, f.road, f.slot, 0, f.seg.pt, f.seg.seg, 0, f.seg.pt};
    }
    t.used = n;
    return true;
}

/* Loads the road data of the square around the point (the meshes listed
 * in s_list, their records s_recs); -1 when the mesh cache lists none. */
int32_t LoadAround(const tagGMAPBINDREQUEST &q)
{
    map2ddata_InitMesh();
    const tagGRECT rect = {static_cast<int32_t>(std::max<int64_t>(int64_t{q.nX} - kLoadHalf, INT32_MIN)),
                           static_cast<int32_t>(std::min<int64_t>(int64_t{q.nY} + kLoadHalf, INT32_MAX)),
                           static_cast<int32_t>(std::min<int64_t>(int64_t{q.nX} + kLoadHalf, INT32_MAX)),
                           static_cast<int32_t>(std::max<int64_t>(int64_t{q.nY} - kLoadHalf, INT32_MIN))};
    tagGMESHVIEW view{};
    view.nScaleValue = kQueryScale;
    view.nLevel = 4;
    s_recs = nullptr;
    s_listed = 0;
    if (map2ddata_LoadMapData(GMAP_KIND_MATCHING, &view, &rect, s_list, &s_recs) != 0 || view.nMeshCount == 0 ||
        s_recs == nullptr) {
        return -1;
    }
    s_listed = std::min(view.nMeshCount, GMAP_MESHES_PER_REQUEST);
    for (int32_t k = 0; k < s_listed; ++k) {
        const int32_t r = s_list[k].nRecord;
        if (r >= 0 && r < GMAP_LEVEL_RECORDS && mv::hasData(s_recs[r].stData)) {
            return 0;
        }
    }
    return -1;
}

/* Loads the road data around the point (again: the meshes of the last load)
 * and runs the first stage, by search when fast (mode 2; *ties as
 * FastStage's) or by scan; the candidates after compaction (-1: no road
 * data, 0: none). */
int32_t FirstStage(int32_t mode, const tagGMAPBINDREQUEST &q, Table &t, tagGMESHREC **records, bool again = false,
                   bool fast = false, bool *ties = nullptr, int32_t *boundary = nullptr)
{
    int32_t noBoundary = -1;
    if (boundary == nullptr) {
        boundary = &noBoundary;
    }
    *boundary = -1;
    if (ties != nullptr) {
        *ties = false;
    }
    if (!again && LoadAround(q) != 0) {
        return -1;
    }
    tagGMESHREC *recs = s_recs;
    const tagGMESHLISTITEM *list = s_list;
    bool any = false;
    Clear(t);
    const int32_t scale = EastScale(q.nY);
    for (int32_t k = 0; k < s_listed; ++k) {
        const int32_t r = list[k].nRecord;
        if (r >= 0 && r < GMAP_LEVEL_RECORDS && mv::hasData(recs[r].stData)) {
            any = true;
        }
    }
    if (!any) {
        return -1;
    }
    if (!(fast && ties != nullptr && FastStage(list, s_listed, recs, q.nX, q.nY, scale, t, ties, boundary))) {
        if (ties != nullptr) {
            *ties = false;
        }
        *boundary = -1;
        Clear(t);
        for (int32_t k = 0; k < s_listed; ++k) {
            const int32_t r = list[k].nRecord;
            if (r < 0 || r >= GMAP_LEVEL_RECORDS || !mv::hasData(recs[r].stData)) {
                continue;
            }
            if (mode == GMAP_BIND_GIVEN) {
                BindDetailbyID(recs[r].stData, r, q.stRoad, t);
            } else {
                BindDetailEx(recs[r].stData, r, q.nX, q.nY, scale, t);
            }
        }
    }
    *records = recs;
    /* Compaction: the first entry of a road (the nearest) stays. */
    int32_t n = 0;
    uint64_t seen[2 * GMAP_BIND_CANDIDATES];  /* (slot, road) + 1 by hash; 0 free */
    std::fill(std::begin(seen), std::end(seen), uint64_t{0});
    for (int32_t i = 0; i < GMAP_BIND_CANDIDATES && t.c[i].dist >= 0; ++i) {
        const uint64_t key = (uint64_t{static_cast<uint32_t>(t.c[i].slot)} << 32 | static_cast<uint32_t>(t.c[i].road)) + 1;
        uint32_t h = static_cast<uint32_t>((key * 0x9E3779B97F4A7C15ull) >> 56);
        bool repeat = false;
        while (seen[h] != 0 && seen[h] != key) h = (h + 1) % (2 * GMAP_BIND_CANDIDATES);
        if (seen[h] == key) {
            repeat = true;
        } else {
            seen[h] = key;
        }
        if (!repeat) {
            t.c[n++] = t.c[i];
        }
    }
    return n;
}

int32_t ResultCount(int32_t most, int32_t candidates)
{
    int32_t n = most <= 0 ? GMAP_BIND_DEFAULT_RESULTS : std::min(most, GMAP_BIND_RESULTS);
    return std::min(n, candidates);
}

/* Ordering by mode (mapinfo_BindRoadDealWith); the number of results. */
int32_t BindRoadDealWith(int32_t mode, const tagGMAPBINDREQUEST &q, tagGMESHREC *recs, Cand *c, int32_t n)
{
    const int32_t want = ResultCount(q.nMost, n);
    std::stable_sort(c, c + n, Before);
    if (mode != GMAP_BIND_SUITED) {
        return want;
    }
    const bool near = n > 0 && c[0].dist >= 0 && c[0].dist <= kNearMetres;
    int32_t examined = 0;
    while (examined < n && c[examined].dist >= 0 && (!near || c[examined].dist <= kNearMetres)) {
        ++examined;
    }
    const int32_t radius = q.nRadius < kMinRadius ? kDefaultRadius : q.nRadius;
    bool survivor = false;
    for (int32_t i = 0; i < examined; ++i) {
        const tagGMESHLINE *l = mv::lineAt(recs[c[i].slot].stData, 0, c[i].road);
        if (l == nullptr || !rc::bindingSuited(l->ucClass, l->ucKind, mv::formOf(*l))) {
            c[i].dist = -1;
        } else if (c[i].dist <= radius) {
            survivor = true;
        }
    }
    if (!survivor) {
        for (int32_t i = 0; i < examined; ++i) c[i].dist = c[i].saved;
        std::stable_sort(c, c + n, Before);
        return want;
    }
    std::stable_sort(c, c + examined, Before);
    for (int32_t i = 0; i < examined; ++i) c[i].dist = c[i].saved;
    if (n > 1) {
        std::stable_sort(c + 1, c + n, Before);
    }
    return want;
}

/* Whether two ordered candidates of equal first-stage distance (whose order
 * the search may not share with the scan) have the same distance after
 * ordering while one of them is among the want results. */
bool TieReachesResults(const Cand *c, int32_t n, int32_t want)
{
    for (int32_t i = 0; i < want && c[i].dist >= 0; ++i) {
        for (int32_t j = 0; j < n; ++j) {
            if (j != i && c[j].dist == c[i].dist && c[j].coarse == c[i].coarse) {
                return true;
            }
        }
    }
    return false;
}

/* With equal first-stage distances across the 128th place (boundary, else
 * -1), whether a road found only at that distance, which the scan may have
 * left out, could change the results: the others must give every result
 * (as many as asked) and each such road must be dropped or farther than the
 * last result. */
bool BoundaryReachesResults(const Cand *c, int32_t n, int32_t want, int32_t most, int32_t boundary)
{
    if (boundary < 0) {
        return false;
    }
    int32_t inner = 0;
    for (int32_t i = 0; i < n; ++i) {
        inner += c[i].coarse < boundary ? 1 : 0;
    }
    const int32_t asked = most <= 0 ? GMAP_BIND_DEFAULT_RESULTS : std::min(most, GMAP_BIND_RESULTS);
    if (inner < asked || want < 1 || c[want - 1].dist < 0) {
        return true;
    }
    for (int32_t i = 0; i < n; ++i) {
        if (c[i].coarse >= boundary && c[i].dist >= 0 && c[i].dist <= c[want - 1].dist) {
            return true;
        }
    }
    return false;
}

int32_t LineDir(const tagGPOINT &a, const tagGPOINT &b)
{
    const int32_t d = pub_CalcLineDir(a.x, a.y, b.x, b.y);
    return d >= 360 ? d - 360 : d;
}

/* The precise distance of minfo_GetMinDisInfo below bar (metres; -1 when no
 * point of the shape lies nearer than bar). The nearest point found below
 * bar is the one found with any larger bar: it is the first occurrence of
 * the smallest distance, which every larger bar also reaches first. */
int32_t MinDis(int32_t x, int32_t y, double east, const tagGPOINT *shape, int32_t count, int32_t bar,
               tagGPOINT *segStart, int32_t *segment, tagGPOINT *nearest, int32_t *onSegment)
{
    if (shape == nullptr || count < 2) {
        return -1;
    }
    int32_t best = bar;
    for (int32_t i = 0; i + 1 < count; ++i) {
        const tagGPOINT &a = shape[i];
        const tagGPOINT &b = shape[i + 1];
        if (s_plainScan == 0 && navi::mapreach::SegmentMetres(x, y, a, b, east) >= best) {
            continue;  // the foot and both ends lie in the segment's box: none is nearer
        }
        // The foot of the perpendicular in metres: east-west units scaled by
        // the latitude's cosine, so that the foot is the nearest point on the
        // ground (in raw units it slides along a slanted road).
        int32_t p[2] = {x, y};
        if (math_CalcGroundFoot(a.x, a.y, b.x, b.y, &p[0], &p[1])) {
            const int32_t d = pub_CalcP2PDistance(x, y, p[0], p[1]);
            if (d < best) {
                best = d;
                if (segment) *segment = i;
                if (segStart) *segStart = a;
                if (nearest) *nearest = {p[0], p[1], 0};
                if (onSegment) *onSegment = 1;
            }
            continue;
        }
        const int32_t d = pub_CalcP2PDistance(x, y, a.x, a.y);
        const int32_t c = pub_CalcP2PDistance(x, y, b.x, b.y);
        if (d < best && c >= d) {
            best = d;
            if (segment) *segment = i;
            if (segStart) *segStart = a;
            if (nearest) *nearest = a;
            if (onSegment) *onSegment = 0;
        }
        if (c < best && c < d) {
            best = c;
            if (segment) *segment = i + 1;
            if (segStart) *segStart = b;
            if (nearest) *nearest = b;
            if (onSegment) *onSegment = 0;
        }
    }
    return best >= bar ? -1 : best;
}

/* The direction rule of a measured candidate: its direction state, and its
 * distance -1 when the road is closed or runs the other way only. */
void DirectionRule(const tagGMESHLINE *l, const tagGPOINT *pts, int32_t np, int32_t heading, Cand &c)
{
    const uint8_t dir = l != nullptr ? rc::bindingDirection(l->ucFlags) : 0;
    c.state = dir;
    if (dir == rc::kDirClosed) {
        c.dist = -1;
        return;
    }
    if (heading >= 0 && np >= 2) {
        const int32_t s = std::clamp(c.seg, 0, np - 2);
        const int32_t diff = ((LineDir(pts[s], pts[s + 1]) - heading) % 360 + 360) % 360;
        const bool against = diff >= kAgainstFirst && diff <= kAgainstLast;
        if (dir == rc::kDirBoth) {
            c.state = against ? kStateAgainst : kStateAlong;
        } else if ((dir == rc::kDirAlong && against) || (dir == rc::kDirAgainst && !against)) {
            c.dist = -1;
        }
    }
}

/* Nearest-first search of mode 2: the roads around the point are measured
 * in metres in rings of growing radius (the grid of each mesh gives the
 * roads whose box may lie within the ring) until as many kept roads as
 * results lie within the ring. The plain binding orders its candidates by
 * metres and then by their place in the first stage's table, which follows
 * each road's smallest first-stage distance (its rank); so the nearest roads
 * by (metres, rank) are its results, provided that the first stage keeps
 * them all. It does when no more than 128 segments of the four a road offers
 * lie within the largest of their ranks: none of those can then be pushed
 * out of the table. Searches that cannot settle this, or where two roads of
 * one mesh tie on both metres and rank (whose order is the table's own), or
 * where single-point roads (measured in first-stage units) take part, leave
 * the results to the first stage. */
constexpr int32_t kRingFirst = 64;       /* metres */
constexpr int32_t kRingLast = 16384;     /* metres; beyond, the first stage decides */
constexpr double kUnitsPerMetre = 1.0 / (0.98 * navi::mapreach::kUnitMetres);  /* BoxMetres' bound turned round */

struct NearRoad {
    int32_t metres;
    int32_t rank;
    int32_t listed;  /* the mesh's place in the load's list */
    Cand c;
};

/* What NearFirst settled: the results, nothing (the first stage decides),
 * or nothing because two roads of one mesh tie (the table's order between
 * them comes from the scan alone). */
enum class Near { kSettled, kOpen, kTie };

Near NearFirst(const tagGMAPBINDREQUEST &q, int32_t heading, int32_t asked, tagGMESHREC *recs,
               const tagGMESHLISTITEM *list, int32_t listed, int32_t scale, Table &t, int32_t *results)
{
    const int32_t x = q.nX;
    const int32_t y = q.nY;
    const RunBoxes *runs[GMAP_MESHES_PER_REQUEST] = {};
    for (int32_t k = 0; k < listed; ++k) {
        const int32_t r = list[k].nRecord;
        if (r < 0 || r >= GMAP_LEVEL_RECORDS || !mv::hasData(recs[r].stData)) {
            continue;
        }
        runs[k] = RunsOf(recs[r].stData, r);
        if (runs[k] == nullptr || runs[k]->single != 0 || (runs[k]->cols == 0 && !runs[k]->wide.empty())) {
            return Near::kOpen;
        }
        s_done[k].assign((static_cast<size_t>(runs[k]->count) + 63) / 64, 0);
    }
    const double east = navi::mapreach::EastFactor(y);
    std::vector<NearRoad> near;
    near.reserve(2 * GMAP_BIND_RESULTS);
    int32_t kept[GMAP_BIND_RESULTS];  /* the smallest metres kept, ascending */
    int32_t nKept = 0;
    bool unmeasured = false;
    int32_t ring = kRingFirst;
    for (;;) {
        const double wy = (ring + 1) * kUnitsPerMetre + 1;
        const int64_t halfY = static_cast<int64_t>(wy) + 1;
        const int64_t halfX = static_cast<int64_t>(wy / std::max(east, 1e-6)) + 1;
        /* BoxMetres(box) > ring, without its root (a hair wide: a road taken
         * early is measured all the same). */
        const double reach = (ring + 1) * kUnitsPerMetre * (1 + 1e-9) + 1e-6;
        const double reach2 = reach * reach;
        auto Beyond = [&](const tagGRECT &r) {
            const double dx = x < r.left ? double(r.left) - x : (x > r.right ? double(x) - r.right : 0.0);
            const double dy = y < r.bottom ? double(r.bottom) - y : (y > r.top ? double(y) - r.top : 0.0);
            if (dy >= navi::mapreach::kLatitudeSpan) {
                return navi::mapreach::BoxMetres(x, y, r, east) > ring;
            }
            return dx * dx * east * east + dy * dy > reach2;
        };
        for (int32_t k = 0; k < listed; ++k) {
            if (runs[k] == nullptr || runs[k]->cols == 0) {
                continue;
            }
            const RunBoxes &b = *runs[k];
            const int32_t slot = list[k].nRecord;
            const tagGMESHDATA &m = recs[slot].stData;
            std::vector<uint64_t> &done = s_done[k];
            auto take = [&](uint32_t road) {
                if ((done[road >> 6] >> (road & 63) & 1) != 0) {
                    return;
                }
                const tagGRECT &box = b.boxes[road];
                if (box.left > box.right) {  /* never a candidate */
                    done[road >> 6] |= uint64_t{1} << (road & 63);
                    return;
                }
                const bool whole = box.left == INT32_MIN && box.right == INT32_MAX;
                if (!whole && Beyond(box)) {
                    return;  /* a later ring */
                }
                done[road >> 6] |= uint64_t{1} << (road & 63);
                const int32_t bar = nKept == asked ? kept[nKept - 1] + 1 : kFarMetres;
                if (!whole && navi::mapreach::BoxMetres(x, y, box, east) >= bar) {
                    return;  /* no nearer than the roads kept */
                }
                const tagGMESHLINE &l = m.pstRoads[road];
                tagGPOINT *pts = nullptr;
                const int32_t np = Shape(m, l, &pts);
                if (np < 2 || pts == nullptr) {
                    unmeasured = true;  /* the first stage's units would be its distance */
                    return;
                }
                NearRoad n{};
                n.listed = k;
                n.c = Cand{-1, -1, -1, static_cast<int32_t>(road), slot, 0, {0, 0, 0}, 0, 0, {0, 0, 0}};
                n.metres = MinDis(x, y, east, pts, np, bar, &n.c.segStart, &n.c.seg, &n.c.nearest, &n.c.onSeg);
                if (n.metres < 0) {
                    return;
                }
                n.c.dist = n.metres;
                DirectionRule(&l, pts, np, heading, n.c);
                if (n.c.dist < 0) {
                    return;
                }
                near.push_back(n);
                int32_t at = nKept < asked ? nKept++ : nKept - 1;
                while (at > 0 && kept[at - 1] > n.metres) {
                    kept[at] = kept[at - 1];
                    --at;
                }
                kept[at] = n.metres;
            };
            /* The cells of the ring's square when it meets the grid (the
             * cells clamp to the grid's edge: the roads listed in the cells
             * hold boxes inside it). */
            const bool meets = int64_t{x} + halfX >= b.gridLeft && int64_t{x} - halfX < b.gridLeft + b.cellW * b.cols &&
                               int64_t{y} + halfY >= b.gridBottom && int64_t{y} - halfY < b.gridBottom + b.cellH * b.rows;
            auto walk = [&](const uint32_t *r, const uint32_t *end) {
                for (; r != end; ++r) {
                    const uint32_t road = *r;
                    if ((done[road >> 6] >> (road & 63) & 1) == 0) {
                        take(road);
                    }
                }
            };
            if (meets) {
                int32_t c0 = 0, r0 = 0, c1 = 0, r1 = 0;
                CellSpan(b, int64_t{x} - halfX, int64_t{y} - halfY, int64_t{x} + halfX, int64_t{y} + halfY, &c0, &r0, &c1,
                         &r1);
                for (int32_t row = r0; row <= r1; ++row) {
                    const size_t first = static_cast<size_t>(row) * b.cols;
                    walk(b.cellRoads.data() + b.cellStart[first + c0], b.cellRoads.data() + b.cellStart[first + c1 + 1]);
                }
            }
            walk(b.wide.data(), b.wide.data() + b.wide.size());
        }
        if (nKept == asked && kept[nKept - 1] <= ring) {
            break;
        }
        if (ring >= kRingLast) {
            return Near::kOpen;
        }
        ring = std::min(2 * ring, kRingLast);
    }
    if (unmeasured) {
        return Near::kOpen;
    }
    /* The roads that may be results, by (metres, rank). */
    const int32_t last = kept[asked - 1];
    near.erase(std::remove_if(near.begin(), near.end(), [last](const NearRoad &n) { return n.metres > last; }),
               near.end());
    for (NearRoad &n : near) {
        const tagGMESHDATA &m = recs[n.c.slot].stData;
        Seg own[GMAP_BIND_PER_ROAD];
        if (OwnList(m, m.pstRoads[n.c.road], x, y, scale, INT32_MAX, own) < 1) {
            return Near::kOpen;
        }
        n.rank = own[0].dist;
    }
    /* Equal metres and rank: a road of an earlier mesh comes first. Its
     * segment is never pushed out of the table (see above), so it sits below
     * every slot that a later mesh's segment can take: the table is sorted
     * after each mesh, and a full table gives its slot of the largest
     * distance, which lies beyond the roads' rank. */
    std::sort(near.begin(), near.end(), [](const NearRoad &a, const NearRoad &b) {
        if (a.metres != b.metres) return a.metres < b.metres;
        return a.rank != b.rank ? a.rank < b.rank : a.listed < b.listed;
    });
    if (static_cast<int32_t>(near.size()) < asked) {
        return Near::kOpen;
    }
    int32_t reach = 0;
    bool tie = false;
    for (int32_t i = 0; i < asked; ++i) {
        const size_t j = static_cast<size_t>(i);
        if (j + 1 < near.size() && near[j].metres == near[j + 1].metres && near[j].rank == near[j + 1].rank &&
            near[j].listed == near[j + 1].listed) {
            tie = true;
        }
        reach = std::max(reach, near[j].rank);
    }
    /* The segments the first stage is offered within that rank: at most
     * four a road, so 32 roads whose box lies within it cannot offer more
     * than the table holds; beyond that they are counted. */
    /* The roads of a mesh whose box may lie within the rank, marked in
     * s_near: those of the grid's cells around the point, unless the grid
     * lies beyond it, and the wide ones. */
    auto markNear = [&](const RunBoxes &b) {
        std::vector<uint64_t> &bits = s_near;
        const size_t words = (static_cast<size_t>(b.count) + 63) / 64;
        bits.assign(words, 0);
        const tagGRECT grid = {static_cast<int32_t>(b.gridLeft),
                               Clamp32(b.gridBottom + b.cellH * b.rows),
                               Clamp32(b.gridLeft + b.cellW * b.cols), static_cast<int32_t>(b.gridBottom)};
        if (BoxBeyond(x, y, grid, reach, scale)) {
            for (const uint32_t r : b.wide) bits[r >> 6] |= uint64_t{1} << (r & 63);
        } else {
            Mark(b, WindowOf(b, x, y, scale, reach), 0, bits);
        }
        return words;
    };
    int32_t roadsNear = 0;
    for (int32_t k = 0; k < listed && roadsNear <= GMAP_BIND_CANDIDATES / GMAP_BIND_PER_ROAD; ++k) {
        if (runs[k] == nullptr || runs[k]->cols == 0) {
            continue;
        }
        const RunBoxes &b = *runs[k];
        const size_t words = markNear(b);
        const std::vector<uint64_t> &bits = s_near;
        for (size_t i = 0; i < words; ++i) {
            for (uint64_t word = bits[i]; word != 0; word &= word - 1) {
                const uint32_t road = static_cast<uint32_t>(i * 64 + static_cast<size_t>(std::countr_zero(word)));
                roadsNear += b.boxes[road].left <= b.boxes[road].right && !BoxBeyond(x, y, b.boxes[road], reach, scale) ? 1 : 0;
            }
        }
    }
    int32_t offered = 0;
    for (int32_t k = 0; k < listed && roadsNear > GMAP_BIND_CANDIDATES / GMAP_BIND_PER_ROAD; ++k) {
        if (runs[k] == nullptr) {
            continue;
        }
        const RunBoxes &b = *runs[k];
        const tagGMESHDATA &m = recs[list[k].nRecord].stData;
        bool over = false;
        auto count = [&](uint32_t road) {
            const tagGMESHLINE &l = m.pstRoads[road];
            if (over || b.boxes[road].left > b.boxes[road].right || BoxBeyond(x, y, b.boxes[road], reach, scale)) {
                return;
            }
            Seg own[GMAP_BIND_PER_ROAD];
            offered += OwnList(m, l, x, y, scale, reach, own);
            over = offered > GMAP_BIND_CANDIDATES;
        };
        if (b.cols == 0) {
            continue;  /* no road binding takes */
        }
        const size_t words = markNear(b);
        const std::vector<uint64_t> &bits = s_near;
        for (size_t i = 0; i < words && !over; ++i) {
            for (uint64_t word = bits[i]; word != 0 && !over; word &= word - 1) {
                count(static_cast<uint32_t>(i * 64 + static_cast<size_t>(std::countr_zero(word))));
            }
        }
        if (over) {
            return Near::kOpen;
        }
    }
    if (tie) {
        return Near::kTie;
    }
    /* The results in the table's first entries (the rest is not read). */
    for (int32_t i = 0; i < asked; ++i) {
        NearRoad &n = near[static_cast<size_t>(i)];
        n.c.coarse = n.rank;
        n.c.saved = n.c.dist;
        t.c[i] = n.c;
    }
    t.used = asked;
    *results = asked;
    return Near::kSettled;
}

}  // namespace

void mapinfo_SetBindScan(int32_t plain) { s_plainScan = plain != 0 ? 1 : 0; }

void mapinfo_FreeBindIndex(void *index) { delete static_cast<RunBoxes *>(index); }

void mapinfo_LineNameDealWith(GCHAR *out, const GCHAR *name, uint8_t kind)
{
    if (out == nullptr) {
        return;
    }
    out[0] = 0;
    if (name != nullptr && name[0] != 0) {
        CopyName(out, name);
        return;
    }
    const int32_t language = P() != nullptr ? P()->cLanguage : 0;
    const bool roundabout = rc::bindingRoundabout(kind);
    if (language == 0 || language == 2) {
        CopyName(out, roundabout ? kRoundaboutZh : kUnknownZh);
    } else if (language == 1) {
        CopyName(out, roundabout ? kRoundaboutEn : kUnknownEn);
    }
}

int32_t minfo_GetMinDisInfo(int32_t x, int32_t y, const tagGPOINT *shape, int32_t count, tagGPOINT *segStart,
                            int32_t *segment, tagGPOINT *nearest, int32_t *onSegment)
{
    return MinDis(x, y, navi::mapreach::EastFactor(y), shape, count, kFarMetres, segStart, segment, nearest, onSegment);
}

int32_t mapinfo_GetBindRoad(const tagGMAPBINDREQUEST *request, tagGMAPBINDROAD **out)
{
    tagGMAPPARAMS *p = P();
    if (out != nullptr) {
        *out = p != nullptr ? p->astBindRoads : nullptr;
    }
    if (!Ready() || request == nullptr) {
        return 0;
    }
    tagGMAPBINDREQUEST q = *request;
    const int32_t mode = static_cast<uint32_t>(q.nMode) > GMAP_BIND_ANY ? GMAP_BIND_ANY : q.nMode;
    static Table t;
    tagGMESHREC *recs = nullptr;
    Cand *c = t.c;
    /* Mode 2 first measures the roads nearest in metres (NearFirst), then
     * searches the first stage's table around the point (FastStage); when
     * equal first-stage distances might have been ordered otherwise by the
     * scan and the order reaches the results, the scan runs on the same
     * meshes. */
    const bool tryFast = mode == GMAP_BIND_ANY && s_plainScan == 0;
    int32_t n = 0;
    int32_t want = 0;
    bool loaded = false;
    bool settled = false;
    bool tie = false;
    if (tryFast) {
        if (LoadAround(q) != 0) {
            return -1;
        }
        loaded = true;
        const int32_t heading = q.nHeading < 0 ? -1 : q.nHeading % 360;
        const int32_t asked = q.nMost <= 0 ? GMAP_BIND_DEFAULT_RESULTS : std::min(q.nMost, GMAP_BIND_RESULTS);
        const Near near = NearFirst(q, heading, asked, s_recs, s_list, s_listed, EastScale(q.nY), t, &want);
        if (near == Near::kSettled) {
            recs = s_recs;
            n = want;
            settled = true;
        }
        tie = near == Near::kTie;
    }
    for (int32_t pass = 0; pass < 2 && !settled; ++pass) {
        /* A tie NearFirst found is one FastStage would find: straight to the scan. */
        const bool fast = tryFast && pass == 0 && !tie;
        bool ties = false;
        int32_t boundary = -1;
        n = FirstStage(mode, q, t, &recs, pass > 0 || loaded, fast, &ties, &boundary);
        if (n <= 0) {
            return n;
        }
        const int32_t heading = q.nHeading < 0 ? -1 : q.nHeading % 360;
        /* Modes 1 and 2 order by distance alone: once as many candidates as
         * results are measured and kept, one whose box lies farther in metres
         * than the farthest of the nearest of them cannot be among the results
         * and is dropped unmeasured (the results are those of measuring all). */
        const bool prune = mode != GMAP_BIND_SUITED && s_plainScan == 0;
        const double east = navi::mapreach::EastFactor(q.nY);
        const int32_t most = ResultCount(q.nMost, n);
        int32_t nearestKept[GMAP_BIND_RESULTS];
        int32_t kept = 0;
        auto keep = [&](int32_t d) {
            if (kept == most && d >= nearestKept[kept - 1]) {
                return;
            }
            int32_t at = kept < most ? kept++ : kept - 1;
            while (at > 0 && nearestKept[at - 1] > d) {
                nearestKept[at] = nearestKept[at - 1];
                --at;
            }
            nearestKept[at] = d;
        };
        for (int32_t i = 0; i < n; ++i) {
            const tagGMESHDATA &m = recs[c[i].slot].stData;
            const tagGMESHLINE *l = mv::lineAt(m, 0, c[i].road);
            if (prune && kept == most && most > 0 && nearestKept[kept - 1] < kFarMetres && l != nullptr &&
                l->stRect.left <= l->stRect.right && l->stRect.bottom <= l->stRect.top &&
                navi::mapreach::BoxMetres(q.nX, q.nY, l->stRect, east) > nearestKept[kept - 1]) {
                c[i].dist = -1;
                c[i].saved = -1;
                continue;
            }
            tagGPOINT *pts = nullptr;
            const int32_t np = l != nullptr ? Shape(m, *l, &pts) : 0;
            tagGPOINT segStart = c[i].segStart;
            tagGPOINT nearest = c[i].nearest;
            int32_t seg = c[i].seg;
            int32_t on = 0;
            const int32_t d = np >= 2 ? minfo_GetMinDisInfo(q.nX, q.nY, pts, np, &segStart, &seg, &nearest, &on) : -1;
            if (d >= 0) {
                c[i].dist = d;
                c[i].segStart = segStart;
                c[i].seg = seg;
                c[i].nearest = nearest;
                c[i].onSeg = on;
            }
            c[i].saved = c[i].dist;
            DirectionRule(l, pts, np, heading, c[i]);
            if (c[i].dist >= 0) {
                keep(c[i].dist);
            }
        }
        want = BindRoadDealWith(mode, q, recs, c, n);
        if (!(fast && ties && (TieReachesResults(c, n, want) || BoundaryReachesResults(c, n, want, q.nMost, boundary)))) {
            break;
        }
    }
    int32_t filled = 0;
    for (int32_t i = 0; i < want && c[i].dist >= 0; ++i) {
        const tagGMESHDATA &m = recs[c[i].slot].stData;
        const tagGMESHLINE *l = mv::lineAt(m, 0, c[i].road);
        tagGMAPBINDROAD &r = p->astBindRoads[filled];
        std::memset(&r, 0, sizeof(r));
        r.nOnSegment = c[i].onSeg;
        tagGPOINT *pts = nullptr;
        const int32_t np = l != nullptr ? Shape(m, *l, &pts) : 0;
        int64_t along = 0;
        for (int32_t k = 0; k < c[i].seg && k + 1 < np; ++k) {
            along += pub_CalcP2PDistance(pts[k].x, pts[k].y, pts[k + 1].x, pts[k + 1].y);
        }
        along += pub_CalcP2PDistance(c[i].segStart.x, c[i].segStart.y, c[i].nearest.x, c[i].nearest.y);
        r.nFromStart = static_cast<int32_t>(std::min<int64_t>(along, INT32_MAX));
        r.nReverse = c[i].state == kStateAgainst ? 1 : 0;
        if (RoadId(m, c[i].road, &r.stRoad) != 0) {
            std::memset(&r.stRoad, 0, sizeof(r.stRoad));
        }
        r.stQuery = {q.nX, q.nY, 0};
        r.stSegStart = c[i].segStart;
        r.stNearest = c[i].nearest;
        r.nDistance = c[i].dist;
        r.nClass = l != nullptr ? l->ucClass : 0;
        mapinfo_LineNameDealWith(r.szName, l != nullptr ? l->pszName : nullptr, l != nullptr ? l->ucKind : 0);
        ++filled;
    }
    return filled;
}

int32_t mapinfo_PointToOneRoadID(int32_t x, int32_t y, tagGVAEOBJECTID *road)
{
    if (!Ready() || road == nullptr) {
        return GMAP_FAIL;
    }
    tagGMAPBINDREQUEST q{};
    q.nMode = GMAP_BIND_ANY;
    q.nHeading = GMAP_BIND_NO_HEADING;
    q.nX = x;
    q.nY = y;
    q.nMost = 1;
    static Table t;
    tagGMESHREC *recs = nullptr;
    const int32_t n = FirstStage(GMAP_BIND_ANY, q, t, &recs);
    if (n <= 0) {
        return GMAP_FAIL;
    }
    BindRoadDealWith(GMAP_BIND_ANY, q, recs, t.c, n);
    return RoadId(recs[t.c[0].slot].stData, t.c[0].road, road);
}

int32_t map_GetBindRoad(int32_t mode, int32_t heading, int32_t roadA, int32_t roadB, int32_t roadC, int32_t radius,
                        int32_t x, int32_t y, int32_t most, int32_t reserved, void **roads)
{
    tagGMAPBINDREQUEST q{};
    q.nMode = mode;
    q.nHeading = heading;
    const int32_t words[3] = {roadA, roadB, roadC};
    std::memcpy(&q.stRoad, words, sizeof(q.stRoad));
    q.nRadius = radius;
    q.nX = x;
    q.nY = y;
    q.nMost = most;
    q.nReserved = reserved;
    tagGMAPBINDROAD *first = nullptr;
    const int32_t n = mapinfo_GetBindRoad(&q, &first);
    if (roads != nullptr) {
        *roads = first;
    }
    map2ddata_ControlMapMesh();
    return n;
}

int32_t map_PointToOneRoadID(int32_t x, int32_t y, tagGVAEOBJECTID *road)
{
    const int32_t r = mapinfo_PointToOneRoadID(x, y, road);
    map2ddata_ControlMapMesh();
    return r;
}
