/*
 * Model viewer: rotation matrices, point turns, picking and arc-ball (see
 * modelview.h). No state; callers own every record. Uses the float matrix
 * library (gmatrix.h) and the geodetic functions of camera.h.
 */
#include "Engine/map/scene/modelview.h"

#include "Engine/frame/base/gnumeric.h"
#include "Engine/map/scene/camera.h"
#include "Engine/map/scene/gmatrix.h"

#include <cmath>
#include <cstring>

namespace {

// Picks points on a triangle model under the pointer and turns the model with them. A pixel
// becomes a view-plane point, the triangles are turned by a matrix and tested against it in x and
// y, and the point found on the hit triangle is turned back by the opposite angles. Dragging works
// from data stored in the arc-ball record at the click: each move multiplies the stored start
// matrix by the rotation from the start point to the pointer, so the record must be filled first.
// Picking composes angles about y, then x, then z, and the code that reads or undoes them depends
// on that order.
constexpr float kRadiansPerDegree = 0.01745329238474369f;
constexpr double kDegreesPerRadian = 57.2957804904429;
constexpr double kTiny = 0.000001;
// Compared with a squared length, so the shortest axis accepted is about 0.0032 long.
constexpr float kMinAxis = 0.00001f;

float Sin(float degrees) { return static_cast<float>(Gsin(degrees * kRadiansPerDegree)); }
float Cos(float degrees) { return static_cast<float>(Gcos(degrees * kRadiansPerDegree)); }

/* out = a b (the product of gmatrix.h) through a temporary. */
void Multiply(float *out, const float *a, const float *b)
{
    // The product is finished before out is written, so out may be a or b;
    // Graph_GetPointToTRPlanePXEx relies on this when it turns m in place.
    float t[16];
    gra_matF_x_matF(a, b, t);
    std::memcpy(out, t, sizeof(t));
}

/* The angles of gra_matF_set_euler back from a matrix, in degrees. */
void EulerDegrees(const float *m, float *angles)
{
    // For a pure rotation composed as Y X Z, m[6] is sin(a), m[2] and m[10] are -sin(b)cos(a) and
    // cos(b)cos(a), and m[4] and m[5] are -sin(c)cos(a) and cos(c)cos(a). The common factor cos(a)
    // cancels in each atan2. Another order of composition puts other terms in these cells.
    angles[0] = static_cast<float>(Gasin(m[6]) * kDegreesPerRadian);
    angles[1] = static_cast<float>(Gatan2(-m[2], m[10]) * kDegreesPerRadian);
    angles[2] = static_cast<float>(Gatan2(-m[4], m[5]) * kDegreesPerRadian);
}

/* The view-plane point of a pixel. */
void ViewPlanePoint(const tagGMODELVIEW *view, int32_t sx, int32_t sy, float *p)
{
    Graph_Get3DPoint(view->nWidth, view->nHeight, sx, sy, view->fScale, p);
}

/* afModel times the uniform scale of the view. */
void ScaledModel(const tagGMODELVIEW *view, float *m)
{
    float s[16];
    Graph_SetScaleMatrix16(s, view->fScale);
    // The model matrix stands on the left, so with row vectors a vertex is turned first and scaled
    // afterwards.
    gra_matF_x_matF(view->afModel, s, m);
}

}  // namespace

// The sine signs follow the row-vector convention: +90 degrees carries (0, 1, 0) to (0, 0, 1).
// Swapping them would turn the model the other way and break the agreement with EulerDegrees.
void Graph_SetXRotateMatrix16(float *out, float degrees)
{
    std::memset(out, 0, 16 * sizeof(float));
    out[0] = 1.0f;
    out[5] = Cos(degrees);
    out[6] = Sin(degrees);
    out[9] = -Sin(degrees);
    out[10] = Cos(degrees);
    out[15] = 1.0f;
}

// +90 degrees carries (0, 0, 1) to (1, 0, 0), which is why the negative sine stands in the first
// row here, unlike in the x and z matrices.
void Graph_SetYRotateMatrix16(float *out, float degrees)
{
    std::memset(out, 0, 16 * sizeof(float));
    out[0] = Cos(degrees);
    out[2] = -Sin(degrees);
    out[5] = 1.0f;
    out[8] = Sin(degrees);
    out[10] = Cos(degrees);
    out[15] = 1.0f;
}

// +90 degrees carries (1, 0, 0) to (0, 1, 0).
void Graph_SetZRotateMatrix16(float *out, float degrees)
{
    std::memset(out, 0, 16 * sizeof(float));
    out[0] = Cos(degrees);
    out[1] = Sin(degrees);
    out[4] = -Sin(degrees);
    out[5] = Cos(degrees);
    out[10] = 1.0f;
    out[15] = 1.0f;
}

void Graph_SetScaleMatrix16(float *out, float s)
{
    std::memset(out, 0, 16 * sizeof(float));
    out[0] = out[5] = out[10] = s;
    // The last cell stays 1 so that w keeps its value and the scale is not cancelled by a later
    // division.
    out[15] = 1.0f;
}

// The operands are swapped on the way to Multiply: with row vectors, b acts on a point first and a
// second.
void Graph_MatrixMultiply16(float *out, const float *a, const float *b) { Multiply(out, b, a); }

void Graph_GetXRotateMatrix(float *out, const float *m, float degrees)
{
    float r[16];
    Graph_SetXRotateMatrix16(r, degrees);
    Multiply(out, m, r);
}

void Graph_GetYRotateMatrix(float *out, const float *m, float degrees)
{
    float r[16];
    Graph_SetYRotateMatrix16(r, degrees);
    Multiply(out, m, r);
}

void Graph_GetZRotateMatrix(float *out, const float *m, float degrees)
{
    float r[16];
    Graph_SetZRotateMatrix16(r, degrees);
    Multiply(out, m, r);
}

// The scale is relative: going from a = 2 to b = 3 multiplies by 1.5. Because it is applied after
// m, the translation cells of m are scaled too. a must not be 0.
void Graph_GetNewScaleMatrix(float *out, const float *m, float a, float b)
{
    float s[16];
    Graph_SetScaleMatrix16(s, b / a);
    Multiply(out, m, s);
}

void Graph_GetNewScaleMatrixEx(float *out, const float *m, float a, float b) { Graph_GetNewScaleMatrix(out, m, a, b); }

void Graph_VectorMatrixMultiply(float x, float y, float z, const float *m, float *out)
{
    // w = 1 lets the translation row of m take part; the resulting w is dropped without a
    // division, so m is expected to be affine.
    const float p[4] = {x, y, z, 1.0f};
    float r[4];
    gra_matF_x_point4F_C(m, p, r);
    out[0] = r[0];
    out[1] = r[1];
    out[2] = r[2];
}

// The turned y goes to out[0] and the turned z to out[2]; out[1] is not written and the turned x
// is not computed. A caller that needs x works it out from the first column, as
// GetPointToTRPlaneIntersectEx does.
void Graph_GetRotatePoint3DB(float *out, float x, float y, float z, const float *m)
{
    out[0] = x * m[1] + y * m[5] + z * m[9] + m[13];
    out[2] = x * m[2] + y * m[6] + z * m[10] + m[14];
}

void Graph_GetRotatePoint3DEx(float *out, float x, float y, float z, int32_t w0, int32_t w1, int32_t w2, int32_t w3,
                              int32_t w4, const float *m)
{
    (void)w0;
    (void)w1;
    (void)w2;
    (void)w3;
    (void)w4;
    // The five integers have no influence; the result depends on the point and the matrix alone.
    Graph_GetRotatePoint3DB(out, x, y, z, m);
}

// Turns about y by b, then x by a, then z by c, the same order as a row vector times Y X Z. With b
// = 90 and the other angles 0, (0, 0, 1) becomes about (1, 0, 0). The sums run in double, but the
// sines and cosines have float precision.
void Graph_RotatePoint3D(double x, double y, double z, float a, float b, float c, double *out)
{
    const double sa = Sin(a);
    const double ca = Cos(a);
    const double sb = Sin(b);
    const double cb = Cos(b);
    const double sc = Sin(c);
    const double cc = Cos(c);
    const double x1 = x * cb + z * sb;
    const double z1 = z * cb - x * sb;
    const double y2 = y * ca - z1 * sa;
    const double z2 = y * sa + z1 * ca;
    out[0] = x1 * cc - y2 * sc;
    out[1] = x1 * sc + y2 * cc;
    out[2] = z2;
}

void Graph_GetRotatePoint3D(double *out, double x, double y, double z, float a, float b, float c)
{
    Graph_RotatePoint3D(x, y, z, a, b, c, out);
}

// The axis order is the reverse of Graph_RotatePoint3D. With all three angles negated this is
// therefore its inverse, which Graph_GetOriginalPoint3D and Graph_GetPointToTRPlanePX build on;
// changing the order in one function breaks the pair.
void Graph_GetNewPoint3D(float x, float y, float z, float a, float b, float c, float *out)
{
    /* About z by c, then x by a, then y by b. */
    const float sc = Sin(c);
    const float cc = Cos(c);
    const float x1 = x * cc - y * sc;
    const float y1 = x * sc + y * cc;
    const float sa = Sin(a);
    const float ca = Cos(a);
    const float y2 = y1 * ca - z * sa;
    const float z2 = y1 * sa + z * ca;
    const float sb = Sin(b);
    const float cb = Cos(b);
    out[0] = x1 * cb + z2 * sb;
    out[1] = y2;
    out[2] = z2 * cb - x1 * sb;
}

void Graph_GetOriginalPoint3D(float *out, float x, float y, float z, float a, float b, float c)
{
    // Undoes Graph_RotatePoint3D for the same a, b, c. It does not undo Graph_GetNewPoint3D, whose
    // axis order differs.
    Graph_GetNewPoint3D(x, y, z, -a, -b, -c, out);
}

void Graph_GetRotateAngle16(float *a, float *b, float *c, const float *m)
{
    float angles[3];
    EulerDegrees(m, angles);
    *a = angles[0];
    *b = angles[1];
    *c = angles[2];
}

// Crosses the edges p0-p1 and p2-p3, so a triangle passes its shared corner as both p0 and p2.
// With that corner at the origin, p1 = (1, 0, 0) and p3 = (0, 1, 0) the result is (0, 0, 1). The
// vector is not brought to unit length.
void Graph_GetNormalVector(float *out, const float *p0, const float *p1, const float *p2, const float *p3)
{
    const float u[3] = {p1[0] - p0[0], p1[1] - p0[1], p1[2] - p0[2]};
    const float v[3] = {p3[0] - p2[0], p3[1] - p2[1], p3[2] - p2[2]};
    Graph_Vector3fCross(out, u, v);
}

// Counts the polygon edges that a ray from the point towards +x crosses; an odd count means
// inside. Points are x, y, z triples whose z is ignored, and the last one is joined to the first.
// In the square from (0, 0) to (10, 10), the point (5, 5) crosses just the edge at x = 10 and
// gives 1.
int32_t Graph_PtInPolygonXY(float x, float y, const float *points, int32_t count)
{
    if (count < 1 || points == nullptr) {
        return 0;
    }
    int32_t crossings = 0;
    for (int32_t i = 0; i < count; ++i) {
        const float *pi = points + 3 * i;
        const float *pj = points + 3 * ((i + 1) % count);
        const float yi = pi[1];
        const float yj = pj[1];
        // A level edge has no single crossing and would make the division by yj - yi below blow
        // up.
        if (Gfabs(static_cast<double>(yi) - yj) < kTiny) {
            continue;
        }
        // The lower end belongs to the edge and the upper end does not, so a ray through a corner
        // shared by a rising pair of edges is counted once, not twice.
        if (!(std::fmin(yi, yj) <= y && y < std::fmax(yi, yj))) {
            continue;
        }
        const float cross = pi[0] + (y - yi) * (pj[0] - pi[0]) / (yj - yi);
        if (x < cross) {
            ++crossings;
        }
    }
    return crossings % 2 == 1 ? 1 : 0;
}

// Pixel rows grow downwards and view-plane y upwards, hence the minus. For a 200 by 100 viewport
// at scale 0.5, pixel (150, 20) gives (25, 15). Two floats are written, and the return value is
// the unscaled x offset, here 50.
int32_t Graph_Get3DPoint(int32_t width, int32_t height, int32_t sx, int32_t sy, float scale, float *out)
{
    out[0] = scale * static_cast<float>(sx - width / 2);
    out[1] = -scale * static_cast<float>(sy - height / 2);
    return sx - width / 2;
}

int32_t Graph_GetPointToTRPlanePX(const float *triangle, const float *angles, float px, float py, float *out)
{
    const float *p0 = triangle;
    const float *p1 = triangle + 3;
    const float *p2 = triangle + 6;
    const float u[3] = {p1[0] - p0[0], p1[1] - p0[1], p1[2] - p0[2]};
    const float v[3] = {p2[0] - p1[0], p2[1] - p1[1], p2[2] - p1[2]};
    float n[3];
    Graph_Vector3fCross(n, u, v);
    // The plane stands edge-on to the view, so no single z belongs to (px, py); out is left
    // unwritten.
    if (Gfabs(n[2]) < kTiny) {
        return 0;
    }
    // Solves the plane equation through p1 for z at (px, py). For a triangle lying in z = 5, n[0]
    // and n[1] are 0 and t is 5.
    const float t = (n[0] * (p1[0] - px) + n[1] * (p1[1] - py) + n[2] * p1[2]) / n[2];
    Graph_GetNewPoint3D(px, py, t, -angles[0], -angles[1], -angles[2], out);
    return 1;
}

// Returns the index of the first triangle in table order that covers the point, not the nearest
// one, or -1 for a miss or an empty model. out is not written on a miss.
int32_t GetPointToTRPlaneIntersectEx(float *out, float px, float py, const float *m, const tagGMODEL *model,
                                     int32_t count)
{
    if (count < 1 || model == nullptr || model->pTriangles == nullptr) {
        return -1;
    }
    for (int32_t i = 0; i < count; ++i) {
        const tagGMODELVERTEX *v = model->pTriangles[i].pVertices;
        if (v == nullptr) {
            continue;
        }
        /* The turned vertices: x from the first column, y and z as
         * Graph_GetRotatePoint3DB keeps them. */
        float turned[9];
        int32_t behind = 0;
        for (int k = 0; k < 3; ++k) {
            float r[3] = {0.0f, 0.0f, 0.0f};
            Graph_GetRotatePoint3DB(r, v[k].x, v[k].y, v[k].z, m);
            turned[3 * k] = v[k].x * m[0] + v[k].y * m[4] + v[k].z * m[8] + m[12];
            turned[3 * k + 1] = r[0];
            turned[3 * k + 2] = r[2];
            if (r[2] < 0.0f) {
                ++behind;
            }
        }
        // The viewer looks from +z. A triangle with at least one corner at z >= 0 is still tested,
        // so those crossing the silhouette can be hit.
        if (behind == 3) {
            continue; /* facing away */
        }
        if (Graph_PtInPolygonXY(px, py, turned, 3) == 1) {
            float angles[3];
            EulerDegrees(m, angles);
            Graph_GetPointToTRPlanePX(turned, angles, px, py, out);
            return i;
        }
    }
    return -1;
}

int32_t Graph_GetPointToTRPlanePXEx(float px, float py, const float *angles, const tagGMODEL *model, int32_t count,
                                    float *out)
{
    float m[16];
    // Composed as Y X Z, because the pick reads the angles back with EulerDegrees, which assumes
    // this order.
    gra_matF_identity(m);
    Graph_GetYRotateMatrix(m, m, angles[1]);
    Graph_GetXRotateMatrix(m, m, angles[0]);
    Graph_GetZRotateMatrix(m, m, angles[2]);
    return GetPointToTRPlaneIntersectEx(out, px, py, m, model, count);
}

int32_t Graph_GetScrToTRPlaneIntersect(const tagGMODELVIEW *view, int32_t sx, int32_t sy, float *out)
{
    float p[2];
    ViewPlanePoint(view, sx, sy, p);
    // Orientation comes from afAngles and no scale is applied to the model; afModel is not read,
    // unlike in Graph_GetScrToTRPlanePXEx.
    return Graph_GetPointToTRPlanePXEx(p[0], p[1], view->afAngles, view->pModel, view->nTriangles, out);
}

int32_t Graph_GetScrToTRPlanePXEx(const tagGMODELVIEW *view, int32_t sx, int32_t sy, float *out)
{
    float p[2];
    ViewPlanePoint(view, sx, sy, p);
    float m[16];
    ScaledModel(view, m);
    return GetPointToTRPlaneIntersectEx(out, p[0], p[1], m, view->pModel, view->nTriangles);
}

float Graph_GetLatAngle(double longitude, double latitude)
{
    if (std::fabs(latitude) < kTiny) {
        return 0.0f;
    }
    // At the pole x and y approach 0, and so would the divisor below.
    if (std::fabs(latitude - 90.0) < kTiny) {
        return 90.0f;
    }
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
    Graph_GetSpatialCoord(&x, &y, &z, longitude, latitude, 0.0);
    return static_cast<float>(std::atan(z / std::sqrt(x * x + y * y)) * 180.0 / 3.14159265358979323846);
}

// The start point fixes the ball's radius for the whole drag, so it lies on the sphere by
// definition. The matrix is copied, which lets the view's own matrix change while dragging.
void Graph_ArcBallSetStartPoint(tagGARCBALL *ball, const float *matrix, const float *point)
{
    std::memcpy(ball->afStart, point, sizeof(ball->afStart));
    ball->fRadius2 = point[0] * point[0] + point[1] * point[1] + point[2] * point[2];
    std::memcpy(ball->afStartModel, matrix, sizeof(ball->afStartModel));
    ball->bActive = 1;
}

void Graph_ArcBallMapToSphere(const float *point, float *out, const tagGARCBALL *ball)
{
    const float x = point[0];
    const float y = point[1];
    const float d = x * x + y * y;
    if (d > ball->fRadius2) {
        out[0] = x * ball->fRadius2 / d;
        out[1] = y * ball->fRadius2 / d;
        out[2] = 0.0f;
    } else {
        // Height from the sphere equation: with fRadius2 = 25, the point (3, 0) gets z = 4. The
        // branch ensures that the root is not taken of a negative number.
        out[0] = x;
        out[1] = y;
        out[2] = static_cast<float>(Gsqrt(ball->fRadius2 - d));
    }
}

void Graph_ArcBallDrag(const float *point, float *axisAngle, tagGARCBALL *ball)
{
    Graph_ArcBallMapToSphere(point, ball->afEnd, ball);
    if (axisAngle == nullptr) {
        return;
    }
    float axis[3];
    Graph_Vector3fCross(axis, ball->afStart, ball->afEnd);
    const float length2 = Graph_Vector3fLengthSquared(axis);
    // Nearly parallel vectors give no usable axis. The zero axis and angle set in that case become
    // the identity in Graph_RotateArbitraryAxisMatrix, so the model keeps its start orientation.
    if (length2 > kMinAxis) {
        const float length = static_cast<float>(Gsqrt(length2));
        axisAngle[0] = axis[0] / length;
        axisAngle[1] = axis[1] / length;
        axisAngle[2] = axis[2] / length;
        const double c = Graph_Vector3fDot(ball->afStart, ball->afEnd) / ball->fRadius2;
        // Rounding can push the cosine slightly past 1, where acos is undefined, hence the clamp.
        // From (0, 0, 5) to (3, 0, 4) the axis is (0, 1, 0), the cosine 20 / 25 = 0.8 and the
        // angle about 0.64 radians.
        axisAngle[3] = static_cast<float>(Gacos(c < -1.0 ? -1.0 : c > 1.0 ? 1.0 : c));
    } else {
        axisAngle[0] = axisAngle[1] = axisAngle[2] = axisAngle[3] = 0.0f;
    }
}

void Graph_Vector3fCross(float *out, const float *a, const float *b)
{
    // All three results are held in locals first, so out may be a or b.
    const float x = a[1] * b[2] - a[2] * b[1];
    const float y = a[2] * b[0] - a[0] * b[2];
    const float z = a[0] * b[1] - a[1] * b[0];
    out[0] = x;
    out[1] = y;
    out[2] = z;
}

float Graph_Vector3fLengthSquared(const float *v) { return v[0] * v[0] + v[1] * v[1] + v[2] * v[2]; }

float Graph_Vector3fDot(const float *a, const float *b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// The angle is in radians, as Graph_ArcBallDrag delivers it, not in degrees like the other matrix
// builders. The axis must have unit length, or be zero with angle 0. For the axis (1, 0, 0) the
// cells equal those of the x rotation matrix.
void Graph_RotateArbitraryAxisMatrix(float *out, const float *axisAngle)
{
    const float x = axisAngle[0];
    const float y = axisAngle[1];
    const float z = axisAngle[2];
    const float c = static_cast<float>(Gcos(axisAngle[3]));
    const float s = static_cast<float>(Gsin(axisAngle[3]));
    const float k = 1.0f - c;
    std::memset(out, 0, 16 * sizeof(float));
    out[0] = c + k * x * x;
    out[1] = k * x * y + z * s;
    out[2] = k * x * z - y * s;
    out[4] = k * x * y - z * s;
    out[5] = c + k * y * y;
    out[6] = k * y * z + x * s;
    out[8] = k * x * z + y * s;
    out[9] = k * y * z - x * s;
    out[10] = c + k * z * z;
    out[15] = 1.0f;
}

void Graph_GetMoveMatrix(tagGMODELVIEW *view, int32_t sx, int32_t sy, tagGARCBALL *ball)
{
    float p[2];
    ViewPlanePoint(view, sx, sy, p);
    float axisAngle[4];
    Graph_ArcBallDrag(p, axisAngle, ball);
    float r[16];
    Graph_RotateArbitraryAxisMatrix(r, axisAngle);
    // Starting from the stored matrix on every move keeps rounding errors from piling up. The
    // rotation stands on the right, so it acts about the view's axes and not the model's.
    gra_matF_x_matF(ball->afStartModel, r, view->afModel);
}

int32_t Graph_MouseClickSetArcBall(tagGMODELVIEW *view, int32_t sx, int32_t sy, tagGARCBALL *ball)
{
    float p[2];
    ViewPlanePoint(view, sx, sy, p);
    float m[16];
    ScaledModel(view, m);
    float hit[3] = {0.0f, 0.0f, 0.0f};
    const int32_t index = GetPointToTRPlaneIntersectEx(hit, p[0], p[1], m, view->pModel, view->nTriangles);
    if (index >= 0) {
        float turned[3];
        Graph_VectorMatrixMultiply(hit[0], hit[1], hit[2], m, turned);
        ball->afStart[0] = turned[0];
        ball->afStart[2] = turned[2];
        ball->fRadius2 = turned[0] * turned[0] + turned[2] * turned[2];
        // The unscaled orientation is stored; the scaled matrix m serves the pick and the turn of
        // the hit point. On a miss the ball stays as it was.
        std::memcpy(ball->afStartModel, view->afModel, sizeof(ball->afStartModel));
        ball->bActive = 1;
    }
    return index;
}

void Graph_MouseClickMoveBall(tagGMODELVIEW *view, int32_t sx, int32_t sy)
{
    float p[2];
    ViewPlanePoint(view, sx, sy, p);
    float m[16];
    ScaledModel(view, m);
    float hit[3] = {0.0f, 0.0f, 0.0f};
    if (GetPointToTRPlaneIntersectEx(hit, p[0], p[1], m, view->pModel, view->nTriangles) < 0) {
        return;
    }
    double longitude = 0.0;
    double latitude = 0.0;
    double height = 0.0;
    Graph_GetLonLat(hit[0], hit[1], hit[2], &longitude, &latitude, &height);
    const float geocentric = Graph_GetLatAngle(longitude, latitude);
    float y[16];
    Graph_SetYRotateMatrix16(y, static_cast<float>(-longitude));
    float x[16];
    Graph_SetXRotateMatrix16(x, geocentric);
    // Longitude is turned away first, then latitude. A point at (sin L, 0, cos L) is carried to
    // (0, 0, 1) by the turn of -L about y. afModel is replaced as a whole, so any earlier roll is
    // lost.
    gra_matF_x_matF(y, x, view->afModel);
}
