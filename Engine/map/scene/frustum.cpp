/*
 * View frustum, world rectangle and sight line of a map object (see
 * frustum.h).
 *
 * Callers: the transforms (ground under a screen rectangle, the box tests),
 * pub_GetMapObjInfo (near projection plane), the view-state operations
 * (centre clamp, state copy). The map module's real-city data answers
 * map_IsRealCityExist.
 */
#include "Engine/map/scene/frustum.h"

#include "Engine/map/scene/camera.h"
#include "Engine/map/scene/transform.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Both limits serve Graph_SetToRightRange. The longitude limit is applied with either sign, while
// latitude is held between 0 and its limit.
constexpr int32_t kMaxLongitude = 180000000;
constexpr int32_t kMaxLatitude = 89000000;
/* A top edge above the horizon row moves to this many rows above it. */
constexpr int32_t kHorizonClear = 18;
/* The near plane lies this many pixels beyond the focal distance. */
constexpr int32_t kNearPlaneGap = 10;
/* Boxes carry heights raised by this. */
constexpr int32_t kHeightOffset = 300;
// An absolute bound on the pivot, not scaled to the matrix: a matrix whose entries are all tiny
// counts as singular even when its rows are independent.
constexpr float kSingular = 1e-10f;

// Keeps a box height near INT32_MIN from wrapping to a large positive value once kHeightOffset is
// taken off.
int32_t Sat32(int64_t v)
{
    return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : static_cast<int32_t>(v);
}

// Half the longer screen side divided by the tangent of the half field of view, so the result does
// not change when the screen is turned. An 800 x 480 screen gives about 706 pixels. An empty
// screen gives 0, which callers must handle before dividing.
int32_t FocalInt(const tagGMAPOBJ *o)
{
    const int32_t w = o->stScreenRect.right - o->stScreenRect.left;
    const int32_t h = o->stScreenRect.bottom - o->stScreenRect.top;
    return scene_Trunc(std::max(w, h) / (2.0 * scene_Tan21()));
}

/* A scene point of a map point and height. */
void ScenePoint(const tagGMAPOBJ *o, int32_t x, int32_t y, int32_t height, float *p)
{
    // Scene x runs against map x, and scene z runs with map y. With the centre at (1000, 2000),
    // map point (900, 2050) becomes x = 100, z = 50. The difference is taken in 64 bits before the
    // conversion to float, so it cannot overflow and small offsets keep their precision.
    p[0] = static_cast<float>(int64_t{o->nCenterX} - x);
    p[1] = static_cast<float>(height);
    p[2] = -static_cast<float>(int64_t{o->nCenterY} - y);
}

// out must not overlap a or b, because each component is written before the later ones are read.
void Cross(const float *a, const float *b, float *out)
{
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}

}  // namespace

// Clips the rectangle to the screen, converts three of its corners to map points and turns them
// with Graph_RotateMap. The result is therefore in the rotated frame, not in plain map
// coordinates. Left and top come from the top-left corner, right from the top-right and bottom
// from the bottom-right.
void Graph_GetWorldRect(tagGRECT *out, int32_t x0, int32_t y0, int32_t x1, int32_t y1, tagGMAPOBJ *o)
{
    x0 = std::max(x0, o->stScreenRect.left);
    y0 = std::max(y0, o->stScreenRect.top);
    x1 = std::min(x1, o->stScreenRect.right);
    y1 = std::min(y1, o->stScreenRect.bottom);
    // With the horizon at row 100, top edges at 20 and at 95 both become 82; an edge at 100 or
    // below stays where it is.
    if (y0 < o->stTrap.nHorizonRow) {
        y0 = o->stTrap.nHorizonRow - kHorizonClear;
    }
    const int32_t px[3] = {x0, x1, x1};
    const int32_t py[3] = {y0, y1, y0};
    tagGPOINT map[3];
    for (int i = 0; i < 3; ++i) {
        float sx = static_cast<float>(px[i]);
        float sy = static_cast<float>(py[i]);
        map[i].z = 0;
        pub_ConvertCoord(o, 0, &map[i].x, &map[i].y, &sx, &sy);
    }
    tagGPOINT rotated[3];
    Graph_RotateMap(map, 3, rotated, o);
    // Also leaves the three rotated corners at the start of the shared work buffer, overwriting
    // what was there. The step is skipped while the buffer is not allocated.
    if (g_stPointBuf.pWork != nullptr) {
        std::memcpy(g_stPointBuf.pWork, rotated, sizeof(rotated));
    }
    *out = {rotated[0].x, rotated[0].y, rotated[2].x, rotated[1].y};
}

// Writes four corners as x, y, z in the order left-bottom, left-top, right-bottom, right-top, at
// 0.01 scene units per pixel, and returns the plane's distance in pixels. The screen rectangle is
// enlarged by f so that it covers the same viewing angle at the greater distance: for a focal
// distance of 706, f is 716 / 706 and z is -7.16.
int32_t Graph_GetNearProjectionPlane(tagGMAPOBJ *o, float *out)
{
    const int32_t w = o->stScreenRect.right - o->stScreenRect.left;
    const int32_t h = o->stScreenRect.bottom - o->stScreenRect.top;
    const int32_t d = FocalInt(o);
    const float f = d > 0 ? static_cast<float>(d + kNearPlaneGap) / static_cast<float>(d) : 1.0f;
    const float k = static_cast<float>(o->dCenterRateX);
    const float zn = -0.01f * static_cast<float>(d + kNearPlaneGap);
    // k is the share of the width to the right of the view axis. A width of 800 with k = 0.25 puts
    // 6 units on the left and 2 on the right, before f is applied.
    const float xl = -f * 0.01f * w * (1.0f - k);
    const float xr = f * 0.01f * w * k;
    const float yb = -0.005f * h * f;
    const float yt = 0.005f * h * f;
    const float corners[12] = {xl, yb, zn, xl, yt, zn, xr, yb, zn, xr, yt, zn};
    std::memcpy(out, corners, sizeof(corners));
    return d + kNearPlaneGap;
}

// Clamps in place and does not wrap: a longitude of 190000000 becomes 180000000, not a negative
// value. The return value is the clamped y.
int32_t Graph_SetToRightRange(int32_t *x, int32_t *y)
{
    *x = std::clamp(*x, -kMaxLongitude, kMaxLongitude);
    *y = std::clamp(*y, 0, kMaxLatitude);
    return *y;
}

// Copies the values that describe the view, but not the matrices, trapezium, frustum or map
// rectangles derived from them, nor the camera type. Those keep dst's old state until dst is
// rebuilt with Graph_SetMapObject.
void Graph_CopyMapState(tagGMAPOBJ *dst, const tagGMAPOBJ *src)
{
    if (dst == nullptr || src == nullptr) {
        return;
    }
    dst->stScreenRect = src->stScreenRect;
    dst->nCenterX = src->nCenterX;
    dst->nCenterY = src->nCenterY;
    dst->nCameraHeight = src->nCameraHeight;
    dst->fScreenCenterX = src->fScreenCenterX;
    dst->fScreenCenterY = src->fScreenCenterY;
    dst->fCameraHeight = src->fCameraHeight;
    dst->fScaleX = src->fScaleX;
    dst->fScaleY = src->fScaleY;
    dst->fPixPerUnitX256 = src->fPixPerUnitX256;
    dst->fPixPerUnitY256 = src->fPixPerUnitY256;
    dst->fMapAngle = src->fMapAngle;
    dst->fPitchAngle = src->fPitchAngle;
    dst->fScaleValue = src->fScaleValue;
    dst->fFarRate = src->fFarRate;
    dst->fNearRate = src->fNearRate;
}

// box holds three minima followed by three maxima. first receives the corner lying least far along
// the plane normal and second the one farthest along it. For normal (1, -1, 0), first is (min x,
// max y, min z) and second is (max x, min y, max z). If first is in front of the plane, so is the
// whole box.
void Graph_GetToPlaneMinMaxPT(tagGPOINT *first, tagGPOINT *second, const float *plane, const int32_t *box)
{
    int32_t *a[3] = {&first->x, &first->y, &first->z};
    int32_t *b[3] = {&second->x, &second->y, &second->z};
    for (int i = 0; i < 3; ++i) {
        if (plane[i] >= 0.0f) {
            *a[i] = box[i];
            *b[i] = box[3 + i];
        } else {
            *a[i] = box[3 + i];
            *b[i] = box[i];
        }
    }
}

// Rejects by the bounding box first and then by the three planes. A result of 1 means that no
// single test excluded the box, so a box close to an edge of the volume can pass without touching
// it.
int32_t Graph_IsInSightLine(tagGMAPOBJ *o, const tagGSIGHTLINE *sight, const int32_t *box)
{
    // sight->anBox holds real heights, so the raise is taken off the box before the two are
    // compared.
    const int32_t minH = Sat32(int64_t{box[2]} - kHeightOffset);
    const int32_t maxH = Sat32(int64_t{box[5]} - kHeightOffset);
    const int32_t *r = sight->anBox;
    if (minH > r[5] || maxH < r[2] || box[3] < r[0] || box[0] > r[3] || box[4] < r[1] || box[1] > r[4]) {
        return 0;
    }
    for (const float(&plane)[4] : sight->afPlanes) {
        // Picks the corner farthest along the plane normal; if even that one is behind, the whole
        // box is. A positive x component selects the minimum map x because scene x is mirrored.
        // The plane components follow scene order: x, height, map y.
        const int32_t x = plane[0] >= 0.0f ? box[0] : box[3];
        const int32_t z = plane[1] >= 0.0f ? maxH : minH;
        const int32_t y = plane[2] >= 0.0f ? box[4] : box[1];
        float p[3];
        ScenePoint(o, x, y, z, p);
        if (PlaneDotCoord(plane, p) < 0.0f) {
            return 0;
        }
    }
    return 1;
}

void Graph_Get3DMapRect(tagGRECT *out, tagGMAPOBJ *o)
{
    *out = {0, 0, 0, 0};
    if (o == nullptr) {
        return;
    }
    // Other camera types, like a null object, leave the empty rectangle. The first-person camera
    // takes the 3D data rectangle whether or not real-city data exists; the map camera needs that
    // data to get it.
    const int32_t type = o->stCamera.nCameraType;
    if (type != GCAMERA_MAP && type != GCAMERA_FIRST_PERSON) {
        return;
    }
    *out = (type == GCAMERA_FIRST_PERSON || map_IsRealCityExist() == 1) ? o->st3DDataRect : o->stMapRect;
}

// Builds three planes through the eye and a small triangle beside the map centre, plus the
// map-space box around the eye and that triangle, for Graph_IsInSightLine. When the view matrix
// cannot be inverted, out keeps its previous contents.
void Graph_GetSightLineFrustum(tagGMAPOBJ *o, tagGSIGHTLINE *out)
{
    float inverse[16];
    if (Graph_GetInverseMatrix(inverse, o->afView) == 0.0f) {
        return;
    }
    // The translation part of the inverted view matrix is the eye position in scene coordinates.
    const float eye[3] = {static_cast<float>(scene_Trunc(inverse[12])), static_cast<float>(scene_Trunc(inverse[13])),
                          static_cast<float>(scene_Trunc(inverse[14]))};
    const float h = static_cast<float>(std::max(o->nCameraHeight - kHeightOffset, 0));
    const float targets[3][3] = {{-1.0f, h, -1.0f}, {-1.0f, h, 0.0f}, {1.0f, h, -1.0f}};
    float v[3][3];
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            v[i][j] = targets[i][j] - eye[j];
        }
    }
    // Each plane holds the eye and two neighbouring targets, the third pairing the last with the
    // first. Reversing the target order would flip the normals, and with them the side that
    // Graph_IsInSightLine keeps.
    for (int i = 0; i < 3; ++i) {
        float *plane = out->afPlanes[i];
        Cross(v[i], v[(i + 1) % 3], plane);
        plane[3] = -(plane[0] * eye[0] + plane[1] * eye[1] + plane[2] * eye[2]);
        PlaneNormalize(plane);
    }
    const double cx = o->nCenterX;
    const double cy = o->nCenterY;
    // Turns the eye and the targets back into map coordinates, undoing ScenePoint: scene x = -1
    // becomes cx + 1, and scene z = -1 becomes cy - 1. An added or moved target must be changed
    // here as well.
    const double xs[3] = {cx - eye[0], cx + 1, cx - 1};
    const double ys[3] = {cy + eye[2], cy - 1, cy};
    out->anBox[0] = scene_Trunc(*std::min_element(xs, xs + 3));
    out->anBox[1] = scene_Trunc(*std::min_element(ys, ys + 3));
    out->anBox[2] = scene_Trunc(std::min(eye[1], h));
    out->anBox[3] = scene_Trunc(*std::max_element(xs, xs + 3));
    out->anBox[4] = scene_Trunc(*std::max_element(ys, ys + 3));
    out->anBox[5] = scene_Trunc(std::max(eye[1], h));
}

// Needs both matrices up to date: the planes come from the view-projection matrix, the box from
// the view matrix. Graph_IsPointInFrustum uses the two together, so they must describe the same
// view.
void Graph_SetFrustumPram(tagGMAPOBJ *o)
{
    frustum_Create(&o->astFrustum, o->afViewProj);
    Graph_GetFrustumBox(o);
}

// Takes the screen corners at the near and far depths back through the inverted view matrix and
// stores the map-space bounds of the eight points. With an empty screen or a singular view matrix,
// the previous box stays.
void Graph_GetFrustumBox(tagGMAPOBJ *o)
{
    const int32_t w = o->stScreenRect.right - o->stScreenRect.left;
    const int32_t h = o->stScreenRect.bottom - o->stScreenRect.top;
    const float k = static_cast<float>(o->dCenterRateX);
    const float zn = -0.01f * static_cast<float>(FocalInt(o));
    // The far distance grows with tall views: a landscape height of 720 gives m = 1.5 and a far
    // depth of -45000, while 480 or less keeps -30000.
    const double a = o->stTrap.dHeight;
    double m = 1.0;
    if (o->bPortrait && a > 800.0) {
        m = a / 800.0;
    } else if (!o->bPortrait && a > 480.0) {
        m = a / 480.0;
    }
    const float zf = static_cast<float>(-30000.0 * m);
    float inverse[16];
    if (zn == 0.0f || Graph_GetInverseMatrix(inverse, o->afView) == 0.0f) {
        return;
    }
    const float xs[2] = {-0.01f * w * (1.0f - k), 0.01f * w * k};
    const float ys[2] = {-0.005f * h, 0.005f * h};
    tagGBOX3D box = {INT32_MAX, INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN, INT32_MIN};
    for (int depth = 0; depth < 2; ++depth) {
        // Similar triangles: a corner moves along its ray from the eye in proportion to depth.
        // With zn = -7.06 and zf = -30000, the far corners are about 4249 times the near ones.
        const float scale = depth == 0 ? 1.0f : zf / zn;
        for (float x : xs) {
            for (float y : ys) {
                const float p[4] = {x * scale, y * scale, zn * scale, 1.0f};
                float s[4];
                gra_matF_x_point4F_C(inverse, p, s);
                const int32_t mx = scene_Trunc(o->nCenterX - static_cast<double>(s[0]));
                const int32_t my = scene_Trunc(o->nCenterY + static_cast<double>(s[2]));
                const int32_t mh = scene_Trunc(s[1]);
                box.nMinX = std::min(box.nMinX, mx);
                box.nMinY = std::min(box.nMinY, my);
                box.nMinH = std::min(box.nMinH, mh);
                box.nMaxX = std::max(box.nMaxX, mx);
                box.nMaxY = std::max(box.nMaxY, my);
                box.nMaxH = std::max(box.nMaxH, mh);
            }
        }
    }
    o->stFrustumBox = box;
}

// The box test is a cheap first rejection in map coordinates, and points on its faces pass. The
// planes are in scene coordinates, hence the conversion. The height is used as passed, with no
// kHeightOffset taken off.
int32_t Graph_IsPointInFrustum(int32_t x, int32_t y, int32_t height, tagGMAPOBJ *o)
{
    const tagGBOX3D &b = o->stFrustumBox;
    if (x < b.nMinX || x > b.nMaxX || y < b.nMinY || y > b.nMaxY || height < b.nMinH || height > b.nMaxH) {
        return 0;
    }
    float p[3];
    ScenePoint(o, x, y, height, p);
    return frustum_IsPointIn(p, o->astFrustum.afPlanes);
}

// Gauss-Jordan elimination on a local copy, so out may be the same array as m. Returns the
// determinant, or 0 for a singular matrix, in which case out is not written.
float Graph_GetInverseMatrix(float *out, const float *m)
{
    float a[4][4];
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            a[r][c] = m[4 * r + c];
        }
    }
    int indexRow[4] = {0, 0, 0, 0};
    int indexCol[4] = {0, 0, 0, 0};
    bool used[4] = {false, false, false, false};
    float determinant = 1.0f;
    for (int step = 0; step < 4; ++step) {
        /* Full pivoting: the largest magnitude of the remaining block. */
        float largest = -1.0f;
        int row = 0;
        int col = 0;
        for (int r = 0; r < 4; ++r) {
            if (used[r]) {
                continue;
            }
            for (int c = 0; c < 4; ++c) {
                if (!used[c] && std::fabs(a[r][c]) > largest) {
                    largest = std::fabs(a[r][c]);
                    row = r;
                    col = c;
                }
            }
        }
        // A remaining block of NaN values also ends here, since no comparison succeeds and largest
        // stays at -1.
        if (largest < kSingular) {
            return 0.0f;
        }
        used[col] = true;
        // Swapping rows brings the pivot onto the diagonal, which is why one used flag can cover
        // both the row and the column. Each swap changes the determinant's sign.
        if (row != col) {
            for (int c = 0; c < 4; ++c) {
                gra_swap(&a[row][c], &a[col][c]);
            }
            determinant = -determinant;
        }
        indexRow[step] = row;
        indexCol[step] = col;
        const float pivot = a[col][col];
        determinant *= pivot;
        // The inverse is built in the same storage: setting the pivot to 1 before the division
        // leaves 1 / pivot there. A pivot of 4 becomes 0.25.
        a[col][col] = 1.0f;
        for (int c = 0; c < 4; ++c) {
            a[col][c] /= pivot;
        }
        for (int r = 0; r < 4; ++r) {
            if (r == col) {
                continue;
            }
            const float factor = a[r][col];
            // Cleared first so that the subtraction leaves the inverse's entry, -factor / pivot:
            // factor 2 with pivot 4 gives -0.5.
            a[r][col] = 0.0f;
            for (int c = 0; c < 4; ++c) {
                a[r][c] -= a[col][c] * factor;
            }
        }
    }
    /* The column exchanges back, in reverse order. */
    for (int step = 3; step >= 0; --step) {
        // A row swap in the input corresponds to a column swap in the inverse, so columns are
        // exchanged here, last swap first.
        if (indexRow[step] != indexCol[step]) {
            for (int r = 0; r < 4; ++r) {
                gra_swap(&a[r][indexRow[step]], &a[r][indexCol[step]]);
            }
        }
    }
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            out[4 * r + c] = a[r][c];
        }
    }
    return determinant;
}
