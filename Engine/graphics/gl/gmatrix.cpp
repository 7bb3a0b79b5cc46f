/*
 * Matrices, vectors and calculators of the GL backend (see gmatrix.h).
 */
#include "Engine/graphics/gl/gmatrix.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "Engine/frame/base/gnumeric.h"

namespace {

// An Euler angle this close to zero is taken as exactly zero, so that the
// single-axis rotations come out without rounding noise.
constexpr float kAngleEpsilon = 1e-5f;
// Divisors strictly between these bounds give the zero vector.
constexpr float kDivLow = -1.1920929e-7f;
// The two bounds are not symmetric: a divisor of -5e-7 still divides, while 5e-7 gives the zero
// vector.
constexpr float kDivHigh = 1e-6f;
// A cross product shorter than this is left unnormalised.
constexpr float kNormalMin = 1e-6f;
// Largest power of two of a signed 32-bit value.
constexpr int32_t kMaxPowOf2 = 1 << 30;

}  // namespace

/* ---- Matrices ------------------------------------------------------------------ */

void m_matF_identity(float *m) {
    std::memset(m, 0, 16 * sizeof(float));
    m[0] = m[5] = m[10] = m[15] = 1.0f;
}

// Fills the slots that m_matF_inverse reads as the translation. GL, with transpose false, expects
// it in 12, 13 and 14, so such a matrix has to go through m_matF_transpose before upload.
void m_matF_set_point(float *m, const tagGVEC3F *p) {
    m[3] = p->x;
    m[7] = p->y;
    m[11] = p->z;
}

// The product P(m, diag(s)): in GL's reading a point goes through m first and is scaled
// afterwards. Row 3 is included, so a translation held in 12, 13 and 14 is scaled too, while
// elements 3, 7, 11 and 15 stay.
void m_matF_scale(float *m, const tagGVEC3F *s) {
    for (int r = 0; r < 4; ++r) {
        m[4 * r + 0] *= s->x;
        m[4 * r + 1] *= s->y;
        m[4 * r + 2] *= s->z;
    }
}

// In GL's reading the result is Rz x Rx x Ry: a point is turned about y first, then x, then z,
// each by its positive angle. With z alone at a quarter turn, GL moves (1, 0, 0) to (0, 1, 0). All
// 16 elements are written, so a translation or scale has to be put in afterwards.
void m_matF_set_euler(const tagGVEC3F *angles, float *m) {
    const float ax = std::fabs(angles->x) < kAngleEpsilon ? 0.0f : angles->x;
    const float ay = std::fabs(angles->y) < kAngleEpsilon ? 0.0f : angles->y;
    const float az = std::fabs(angles->z) < kAngleEpsilon ? 0.0f : angles->z;
    const float cx = static_cast<float>(Gcos(ax)), sx = static_cast<float>(Gsin(ax));
    const float cy = static_cast<float>(Gcos(ay)), sy = static_cast<float>(Gsin(ay));
    const float cz = static_cast<float>(Gcos(az)), sz = static_cast<float>(Gsin(az));
    std::memset(m, 0, 16 * sizeof(float));
    m[0] = cy * cz - sx * sy * sz;
    m[1] = cy * sz + sx * sy * cz;
    m[2] = -cx * sy;
    m[4] = -cx * sz;
    m[5] = cx * cz;
    m[6] = sx;
    m[8] = sy * cz + sx * sz * cy;
    m[9] = sy * sz - sx * cy * cz;
    m[10] = cx * cy;
    m[15] = 1.0f;
}

void m_matF_x_matF(const float *a, const float *b, float *out) {
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k) {
                sum += a[4 * i + k] * b[4 * k + j];
            }
            // Written while later elements still read a and b, which is why out has to be separate
            // memory.
            out[4 * i + j] = sum;
        }
    }
}

void m_matF_transpose(float *m) {
    for (int i = 0; i < 4; ++i) {
        // Starting at i + 1 swaps each pair once; starting at 0 would swap every pair back again.
        for (int j = i + 1; j < 4; ++j) {
            const float t = m[4 * i + j];
            m[4 * i + j] = m[4 * j + i];
            m[4 * j + i] = t;
        }
    }
}

// Reads m by rows, the transpose of GL's reading, so a matrix from m_matF_set_euler turns v the
// opposite way here: a quarter turn about z takes (1, 0, 0) to (0, -1, 0).
void m_matF_x_vectorF(const float *m, const tagGVEC3F *v, tagGVEC3F *out) {
    const tagGVEC3F in = *v;  // out may be v
    out->x = m[0] * in.x + m[1] * in.y + m[2] * in.z;
    out->y = m[4] * in.x + m[5] * in.y + m[6] * in.z;
    out->z = m[8] * in.x + m[9] * in.y + m[10] * in.z;
}

float m_matF_determinant(const float *m) {
    return m[0] * (m[5] * m[10] - m[6] * m[9]) - m[1] * (m[4] * m[10] - m[6] * m[8]) +
           m[2] * (m[4] * m[9] - m[5] * m[8]);
}

// Cofactors over the determinant, for the row-major reading with the translation in 3, 7 and 11. A
// block of 2 on the diagonal with m[3] = 4 becomes 0.5 on the diagonal with m[3] = -2. Row 3 is
// left alone, so the result is a full inverse only when that row is 0, 0, 0, 1. The determinant
// must not be zero.
void m_matF_inverse(float *m) {
    const float det = m_matF_determinant(m);
    float inv[9];
    inv[0] = (m[5] * m[10] - m[6] * m[9]) / det;
    inv[1] = (m[2] * m[9] - m[1] * m[10]) / det;
    inv[2] = (m[1] * m[6] - m[2] * m[5]) / det;
    inv[3] = (m[6] * m[8] - m[4] * m[10]) / det;
    inv[4] = (m[0] * m[10] - m[2] * m[8]) / det;
    inv[5] = (m[2] * m[4] - m[0] * m[6]) / det;
    inv[6] = (m[4] * m[9] - m[5] * m[8]) / det;
    inv[7] = (m[1] * m[8] - m[0] * m[9]) / det;
    inv[8] = (m[0] * m[5] - m[1] * m[4]) / det;
    // Saved first because the loop overwrites m[3] in row 0, while rows 1 and 2 still need it.
    const float t0 = m[3], t1 = m[7], t2 = m[11];
    for (int r = 0; r < 3; ++r) {
        m[4 * r + 0] = inv[3 * r + 0];
        m[4 * r + 1] = inv[3 * r + 1];
        m[4 * r + 2] = inv[3 * r + 2];
        m[4 * r + 3] = -(inv[3 * r + 0] * t0 + inv[3 * r + 1] * t1 + inv[3 * r + 2] * t2);
    }
}

// Laid out in the row-major reading (the -1 that makes w = -z is in m[14]), so it needs a
// transpose before GL takes it. With n = 1 and f = 3, m[10] = -2 and m[11] = -3: z = -1 gives
// depth -1 and z = -3 gives 3 / 3 = 1.
void m_matF_projection(float *m, float l, float r, float b, float t, float n, float f) {
    std::memset(m, 0, 16 * sizeof(float));
    m[0] = 2.0f * n / (l - r);
    m[2] = (l + r) / (l - r);
    m[5] = 2.0f * n / (t - b);
    m[6] = (b + t) / (t - b);
    m[10] = -(n + f) / (f - n);
    m[11] = n * (-2.0f * f) / (f - n);
    m[14] = -1.0f;
}

// Already in GL's layout, with the offsets in 12, 13 and 14, unlike m_matF_projection. For l = 0
// and r = 800, m[0] = 0.0025 and m[12] = -1, so x = 800 lands at 1. Depth runs from -1 at z = n to
// 1 at z = f. Each pair of bounds has to differ.
void GMatrix_GetOrtho(float *m, float l, float r, float b, float t, float n, float f) {
    std::memset(m, 0, 16 * sizeof(float));
    m[0] = 2.0f / (r - l);
    m[5] = 2.0f / (t - b);
    m[10] = 2.0f / (f - n);
    m[12] = -(l + r) / (r - l);
    m[13] = -(b + t) / (t - b);
    m[14] = -(n + f) / (f - n);
    m[15] = 1.0f;
}

void mSinCos(float angle, float *s, float *c) {
    *s = static_cast<float>(Gsin(angle));
    *c = static_cast<float>(Gcos(angle));
}

void swap(int32_t *a, int32_t *b) {
    const int32_t t = *a;
    *a = *b;
    *b = t;
}

/* ---- Vectors ------------------------------------------------------------------- */

void GVec_InitVec2f(float x, float y, tagGVEC2F *out) {
    out->x = x;
    out->y = y;
}

void GVec_InitVec3f(float x, float y, float z, tagGVEC3F *out) {
    out->x = x;
    out->y = y;
    out->z = z;
}

void GVec_AddVec2f(tagGVEC2F a, tagGVEC2F b, tagGVEC2F *out) {
    *out = {a.x + b.x, a.y + b.y};
}

void GVec_AddVec3f(tagGVEC3F a, tagGVEC3F b, tagGVEC3F *out) {
    *out = {a.x + b.x, a.y + b.y, a.z + b.z};
}

void GVec_SubVec2f(tagGVEC2F a, tagGVEC2F b, tagGVEC2F *out) {
    *out = {a.x - b.x, a.y - b.y};
}

void GVec_SubVec3f(tagGVEC3F a, tagGVEC3F b, tagGVEC3F *out) {
    *out = {a.x - b.x, a.y - b.y, a.z - b.z};
}

void GVec_MulVec2f(tagGVEC2F a, float k, tagGVEC2F *out) {
    *out = {a.x * k, a.y * k};
}

void GVec_MulVec3f(tagGVEC3F a, float k, tagGVEC3F *out) {
    *out = {a.x * k, a.y * k, a.z * k};
}

void GVec_DivVec2f(tagGVEC2F a, float d, tagGVEC2F *out) {
    if (d > kDivLow && d < kDivHigh) {
        *out = {0.0f, 0.0f};
        return;
    }
    *out = {a.x / d, a.y / d};
}

void GVec_DivVec3f(tagGVEC3F a, float d, tagGVEC3F *out) {
    if (d > kDivLow && d < kDivHigh) {
        *out = {0.0f, 0.0f, 0.0f};
        return;
    }
    *out = {a.x / d, a.y / d, a.z / d};
}

// Truncation comes first, so (3.7, 4.2) is measured as (3, 4) and gives 5, and (0.9, 0.9) gives 0.
float GVec_LenVec2f(tagGVEC2F a) {
    return static_cast<float>(GCalc_DistFast2D(static_cast<int32_t>(a.x), static_cast<int32_t>(a.y)));
}

float GVec_LenVec3f(tagGVEC3F a) {
    return std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z);
}

// The result is only roughly of unit length, since the divisor is a whole-number estimate: (10,
// 10) is divided by 13 and gives (0.77, 0.77), whose length is about 1.09.
void GVec_Normalize2f(tagGVEC2F a, tagGVEC2F *out) {
    const int32_t len = GCalc_DistFast2D(static_cast<int32_t>(a.x), static_cast<int32_t>(a.y));
    if (len == 0) {
        // A vector shorter than one unit has no usable direction here; a
        // division by zero would hand infinities to the triangulation.
        *out = {0.0f, 0.0f};
        return;
    }
    *out = {a.x / static_cast<float>(len), a.y / static_cast<float>(len)};
}

void GVec_RotateVec2f_90(tagGVEC2F a, tagGVEC2F *out) {
    *out = {-a.y, a.x};
}

void GVec_RotateVec3f_90(tagGVEC3F a, tagGVEC3F *out) {
    *out = {-a.z, a.y, a.x};
}

void GVec_RotateVec2f(tagGVEC2F a, float c, float s, tagGVEC2F *out) {
    *out = {a.x * c - a.y * s, a.y * c + a.x * s};
}

void GVec_RotateVec2f_Deg(tagGVEC2F a, float degrees, tagGVEC2F *out) {
    GVec_RotateVec2f(a, static_cast<float>(Gcosx(degrees)), static_cast<float>(Gsinx(degrees)), out);
}

// The normal points to the side from which a, b, c run counter-clockwise: (0, 0, 0), (1, 0, 0),
// (0, 1, 0) gives (0, 0, 1). Swapping two points flips it.
void GVec_GetNormal3f(tagGVEC3F a, tagGVEC3F b, tagGVEC3F c, tagGVEC3F *out) {
    const tagGVEC3F u = {a.x - b.x, a.y - b.y, a.z - b.z};
    const tagGVEC3F v = {b.x - c.x, b.y - c.y, b.z - c.z};
    tagGVEC3F n = {u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x};
    const float len = GVec_LenVec3f(n);
    // Repeated or collinear points give a product near zero; dividing by that length would yield
    // infinities or NaN.
    if (len >= kNormalMin) {
        n = {n.x / len, n.y / len, n.z / len};
    }
    *out = n;
}

/* ---- Calculators --------------------------------------------------------------- */

int32_t GCalc_MinPowOf2(int32_t n) {
    // Tested before the loop, because shifting p past 2^30 would leave the signed range.
    if (n > kMaxPowOf2) {
        return 0;
    }
    int32_t p = 1;
    while (p < n) {
        p <<= 1;
    }
    return p;
}

int32_t GCalc_DistFast2D(int32_t dx, int32_t dy) {
    // 64-bit inside: the x16 scaling would overflow for large map deltas.
    const int64_t a = std::llabs(static_cast<int64_t>(dx)) * 16;
    const int64_t b = std::llabs(static_cast<int64_t>(dy)) * 16;
    const int64_t m = a < b ? a : b;
    // The shifts take 5/8 of the smaller side off the sum. For (3, 4): 48 + 64 + 6 - 24 - 12 = 82,
    // and 82 >> 4 = 5. Without the scaling by 16 the shifts would lose their fractions and give 6.
    return static_cast<int32_t>((a + b + (m >> 3) - (m >> 1) - (m >> 2)) >> 4);
}

int32_t GCalc_LineIntersection(float x1, float y1, float x2, float y2, float x3, float y3, float x4,
                               float y4, float *x, float *y) {
    // Either pair falling on one point defines no line; for points 1 and 2 the length divided by
    // below would be 0.
    if ((x1 == x2 && y1 == y2) || (x3 == x4 && y3 == y4)) {
        return 0;
    }
    // A join whose second segment starts where the first ends (to 0.01).
    if (std::trunc(static_cast<double>(x3) * 100.0) == std::trunc(static_cast<double>(x2) * 100.0) &&
        std::trunc(static_cast<double>(y3) * 100.0) == std::trunc(static_cast<double>(y2) * 100.0)) {
        *x = x2;
        *y = y2;
        // Answered before the parallel test, so a segment that continues straight on from the
        // first still yields the join point.
        return 1;
    }
    const double dx = static_cast<double>(x2) - x1, dy = static_cast<double>(y2) - y1;
    const double len = std::sqrt(dx * dx + dy * dy);
    const double s = dy / len, c = dx / len;
    const double p3 = (static_cast<double>(y3) - y1) * c - (static_cast<double>(x3) - x1) * s;
    const double a3 = (static_cast<double>(x3) - x1) * c + (static_cast<double>(y3) - y1) * s;
    const double p4 = (static_cast<double>(y4) - y1) * c - (static_cast<double>(x4) - x1) * s;
    const double a4 = (static_cast<double>(x4) - x1) * c + (static_cast<double>(y4) - y1) * s;
    if (p3 == p4) {
        return 0;
    }
    const double t = a4 + p4 * (a3 - a4) / (p4 - p3);
    *x = static_cast<float>(x1 + c * t);
    *y = static_cast<float>(y1 + s * t);
    return 1;
}
