/*
 * Float maths of the 3D map view (see gmatrix.h).
 *
 * Callers: the camera rebuild, transforms, first-person view, frustum helpers
 * and model viewer of the map scene. Calls Gsin, Gcos, Gsqrt and Gfabs of the
 * engine frame.
 */
#include "Engine/map/scene/gmatrix.h"

#include "Engine/frame/base/gnumeric.h"

#include <cstring>

namespace {

/* An Euler angle counts as present from this magnitude on. */
constexpr double kAngleEpsilon = 0.000001;
/* Smallest |w| the float projection divides by (the float 1e-6 widened). */
constexpr double kMinW = static_cast<double>(0.000001f);
/* 1 / 65536: the fixed-point products of the mixed projection. */
constexpr float kInv65536 = 1.52587890625e-05f;
/* The integer projection divides by the integer part of w. */
constexpr int64_t kOneFixed = 65536;
/* Below this trace the quaternion is taken from the largest diagonal entry. */
constexpr float kTraceLimit = -0.999f;
// Each axis index leads to the next one in cyclic order, 0 to 1 to 2 to 0. quat_ConvertFromMatrix
// derives j and k from i through it; the cyclic order gives its difference for w the right sign.
constexpr int kQuatNext[3] = {1, 2, 0};

float Fsin(float a) { return static_cast<float>(Gsin(a)); }
float Fcos(float a) { return static_cast<float>(Gcos(a)); }

/* A 32-bit sum formed with the wrap-around of 32-bit arithmetic. */
int32_t Wrap32(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v))); }

// Equals x a + y b + z c modulo 2^32. The products are formed in 64 bits because signed 32-bit
// overflow is undefined in C++, then cut down; 65536 x 65536 = 2^32 comes out as 0.
int32_t Dot3Wrap(int32_t x, int32_t y, int32_t z, int32_t a, int32_t b, int32_t c)
{
    return Wrap32(static_cast<int64_t>(Wrap32(int64_t{x} * a)) + Wrap32(int64_t{y} * b) + Wrap32(int64_t{z} * c));
}

/* The rotation matrix of a quaternion into m[0..10], column-vector form. */
void QuatRotation(const float *q, float k, float *m)
{
    // k must be 2 / |q|^2, which is 2 for a unit quaternion. The nine rotation entries are the
    // only ones written, so callers fill m[3], m[7], m[11] and the last row themselves. A quarter
    // turn about z, q = {0, 0, 1, 1} with k = 1, gives m[0] = 0, m[1] = -1 and m[4] = 1.
    const float x = q[0];
    const float y = q[1];
    const float z = q[2];
    const float w = q[3];
    m[0] = 1.0f - k * (y * y + z * z);
    m[1] = k * (x * y - w * z);
    m[2] = k * (x * z + w * y);
    m[4] = k * (x * y + w * z);
    m[5] = 1.0f - k * (x * x + z * z);
    m[6] = k * (y * z - w * x);
    m[8] = k * (x * z - w * y);
    m[9] = k * (y * z + w * x);
    m[10] = 1.0f - k * (x * x + y * y);
}

// out must be a third vector: out[0] is stored while a[0] and b[0] are still needed for the other
// two components.
void Cross(const double *a, const double *b, double *out)
{
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}

// The vector must have a length above 0, since the length is the divisor.
void Normalize(double *v)
{
    const double length = Gsqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    v[0] /= length;
    v[1] /= length;
    v[2] /= length;
}

}  // namespace

/* ---- Matrices ------------------------------------------------------------- */

void gra_matF_identity(float *m)
{
    std::memset(m, 0, 16 * sizeof(float));
    m[0] = m[5] = m[10] = m[15] = 1.0f;
}

// The eye looks along negative z and w becomes -z. With n = 1 and f = 3, out[10] is -2 and out[11]
// is -3: z = -1 gives -1 / 1 = -1 and z = -3 gives 3 / 3 = 1, so near and far land on -1 and 1.
// Each pair of bounds must differ, as the differences are divisors.
void gra_matF_projection(float *out, float r, float l, float b, float t, float n, float f)
{
    std::memset(out, 0, 16 * sizeof(float));
    out[0] = 2.0f * n / (r - l);
    out[2] = (r + l) / (r - l);
    out[5] = 2.0f * n / (t - b);
    out[6] = (t + b) / (t - b);
    out[10] = -(f + n) / (f - n);
    out[11] = -2.0f * f * n / (f - n);
    out[14] = -1.0f;
}

void gra_matF_transpose(float *m)
{
    for (int i = 0; i < 4; ++i) {
        // Starting above the diagonal swaps each pair once; a full inner loop would swap it back
        // again.
        for (int j = i + 1; j < 4; ++j) {
            const float v = m[4 * i + j];
            m[4 * i + j] = m[4 * j + i];
            m[4 * j + i] = v;
        }
    }
}

void gra_matF_x_matF(const float *a, const float *b, float *out)
{
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            // Rows of a and columns of b are read again after the first elements are stored, which
            // is why out cannot share storage with either.
            out[4 * i + j] =
                a[4 * i] * b[j] + a[4 * i + 1] * b[4 + j] + a[4 * i + 2] * b[8 + j] + a[4 * i + 3] * b[12 + j];
        }
    }
}

void gra_matF_x_point4F_C(const float *m, const float *p, float *out)
{
    for (int j = 0; j < 4; ++j) {
        out[j] = p[0] * m[j] + p[1] * m[4 + j] + p[2] * m[8 + j] + p[3] * m[12 + j];
    }
}

// With a single angle present only its 2 x 2 block is written over the identity, and the untouched
// entries stay exactly 0 or 1. These blocks are what the full product below reduces to when the
// other two sines are 0 and cosines are 1, so both paths must keep the same signs.
void gra_matF_set_euler(const float *angles, float *out)
{
    const float a = angles[0];
    const float b = angles[1];
    const float c = angles[2];
    const bool hasA = Gfabs(a) >= kAngleEpsilon;
    const bool hasB = Gfabs(b) >= kAngleEpsilon;
    const bool hasC = Gfabs(c) >= kAngleEpsilon;
    gra_matF_identity(out);
    const int present = (hasA ? 1 : 0) + (hasB ? 1 : 0) + (hasC ? 1 : 0);
    if (present == 0) {
        return;
    }
    if (present == 1) {
        if (hasA) {
            out[5] = Fcos(a);
            out[6] = Fsin(a);
            out[9] = -Fsin(a);
            out[10] = Fcos(a);
        } else if (hasB) {
            out[0] = Fcos(b);
            out[2] = -Fsin(b);
            out[8] = Fsin(b);
            out[10] = Fcos(b);
        } else {
            out[0] = Fcos(c);
            out[1] = Fsin(c);
            out[4] = -Fsin(c);
            out[5] = Fcos(c);
        }
        return;
    }
    const float sa = Fsin(a);
    const float ca = Fcos(a);
    const float sb = Fsin(b);
    const float cb = Fcos(b);
    const float sc = Fsin(c);
    const float cc = Fcos(c);
    out[0] = cb * cc - sa * sb * sc;
    out[1] = cb * sc + sa * sb * cc;
    out[2] = -ca * sb;
    out[4] = -ca * sc;
    out[5] = ca * cc;
    out[6] = sa;
    out[8] = sb * cc + sa * cb * sc;
    out[9] = sb * sc - sa * cb * cc;
    out[10] = ca * cb;
}

void gra_matF_set_euler_point(const float *angles, const float *translation, float *out)
{
    gra_matF_set_euler(angles, out);
    // The translation has to follow the rotation call, which starts from the identity and would
    // clear these three entries.
    out[3] = translation[0];
    out[7] = translation[1];
    out[11] = translation[2];
}

void gra_matF_inverse(float *m)
{
    // The result overwrites m, so the cofactors are taken from a copy.
    float o[16];
    std::memcpy(o, m, sizeof(o));
    const float c0 = o[10] * o[5] - o[9] * o[6];
    const float c1 = o[9] * o[2] - o[1] * o[10];
    const float c2 = o[6] * o[1] - o[5] * o[2];
    // The determinant of the 3 x 3 block, expanded along its first column with the cofactors
    // already computed; it must not be 0.
    const float s = 1.0f / (o[0] * c0 + o[4] * c1 + o[8] * c2);
    m[0] = c0 * s;
    m[1] = c1 * s;
    m[2] = c2 * s;
    m[4] = s * (o[6] * o[8] - o[10] * o[4]);
    m[5] = s * (o[10] * o[0] - o[2] * o[8]);
    m[6] = s * (o[2] * o[4] - o[6] * o[0]);
    m[8] = s * (o[9] * o[4] - o[5] * o[8]);
    m[9] = s * (o[1] * o[8] - o[9] * o[0]);
    m[10] = s * (o[5] * o[0] - o[1] * o[4]);
    const float t0 = o[3];
    const float t1 = o[7];
    const float t2 = o[11];
    // The inverse translation is minus the inverted block times the old translation. A scale of 2
    // with x translation 6 gives m[0] = 0.5 and m[3] = -3. The last row is left as it was, so the
    // input has to have {0, 0, 0, 1} there.
    m[3] = -(m[0] * t0 + m[1] * t1 + m[2] * t2);
    m[7] = -(m[4] * t0 + m[5] * t1 + m[6] * t2);
    m[11] = -(m[8] * t0 + m[9] * t1 + m[10] * t2);
}

/* ---- Projections ---------------------------------------------------------- */

int32_t gra_glhProjectf(float x, float y, float z, const float *m, const int32_t *viewport, float *out)
{
    const float w = x * m[3] + y * m[7] + z * m[11] + m[15];
    if (Gfabs(w) < kMinW) {
        return 0;
    }
    const float zn = (x * m[2] + y * m[6] + z * m[10] + m[14]) / w;
    // One test covers both cases for a transposed gra_matF_projection matrix. With n = 1 and f =
    // 3, a point at z = 1 behind the eye has w = -1 and a z sum of -5, so zn = 5. Points in front
    // of the near plane have zn below -1 and are still projected.
    if (zn > 1.0f) {
        out[0] = -1.0f;
        out[1] = -1.0f;
        return 0;
    }
    const float xn = (x * m[0] + y * m[4] + z * m[8] + m[12]) / w;
    const float yn = (x * m[1] + y * m[5] + z * m[9] + m[13]) / w;
    // The shift drops the odd pixel: a width of 101 gives hw = 50. The left and top of the
    // viewport are used for the size only, so the pixel is relative to the viewport's own corner.
    const float hw = static_cast<float>((viewport[2] - viewport[0]) >> 1);
    const float hh = static_cast<float>((viewport[3] - viewport[1]) >> 1);
    const float height = static_cast<float>(viewport[3] - viewport[1]);
    out[0] = hw + xn * hw;
    // Pixel rows count downwards while yn grows upwards. For height 480 and yn = 0.5 the row is
    // 480 - (240 + 120) = 120.
    out[1] = height - (hh + yn * hh);
    out[2] = zn;
    out[3] = 1.0f;
    return 1;
}

int32_t gra_glhProjectfEx(int32_t x, int32_t y, int32_t z, const int32_t *f, const float *t, const float *size,
                          float *out)
{
    // The factor 1 / 65536 removes the 256 of the matrix and another 256 that the coordinates must
    // carry: x = 512 with f[3] = 256 contributes 131072 / 65536 = 2. The sum wraps at 32 bits
    // before it is scaled, so large coordinates limit the usable range.
    const float w = t[3] + static_cast<float>(Dot3Wrap(x, y, z, f[3], f[7], f[11])) * kInv65536;
    if (w == 0.0f) {
        return 0;
    }
    const float zn = (t[2] + static_cast<float>(Dot3Wrap(x, y, z, f[2], f[6], f[10])) * kInv65536) / w;
    // A point beyond the far limit is rejected only when its y is negative; with y at 0 or above
    // it is projected as usual.
    if (zn > 1.0f && y < 0) {
        out[0] = -1.0f;
        out[1] = -1.0f;
        return 0;
    }
    const float xn = (t[0] + static_cast<float>(Dot3Wrap(x, y, z, f[0], f[4], f[8])) * kInv65536) / w;
    const float yn = (t[1] + static_cast<float>(Dot3Wrap(x, y, z, f[1], f[5], f[9])) * kInv65536) / w;
    const float width = size[0];
    const float height = size[1];
    // The half size is taken in float here, so an odd width keeps its half pixel, unlike in
    // gra_glhProjectf.
    out[0] = width * 0.5f + width * 0.5f * xn;
    out[1] = height - (height * 0.5f + height * 0.5f * yn);
    return 1;
}

int32_t gra_glhProjectfToInt(int32_t x, int32_t y, int32_t z, const int32_t *f, const int32_t *l, const int32_t *size,
                             int32_t *out)
{
    // All sums here carry a factor of 65536, in l directly and in f as 256 times the 256 of the
    // coordinates. A w of 163840 therefore means 2.5.
    const int32_t w = Wrap32(int64_t{Dot3Wrap(x, y, z, f[3], f[7], f[11])} + l[3]);
    /* A w below 1 would make the divisor (its integer part) 0: such a point
     * lies at the eye's plane and is not projected. */
    if (w > -kOneFixed && w < kOneFixed) {
        return 0;
    }
    const int32_t zsum = Wrap32(int64_t{Dot3Wrap(x, y, z, f[2], f[6], f[10])} + l[2]);
    const float zn = static_cast<float>(zsum) / static_cast<float>(w);
    if (zn > 1.0f && y < 0) {
        out[0] = -1;
        out[1] = -1;
        return 0;
    }
    // Dividing a 65536-scaled sum by whole units leaves nx and ny scaled by 65536. With w =
    // 163840, q is 2, and a sum of 65536 gives nx = 32768, or 0.5; for width 800 that is 400 + 200
    // = 600. The shift rounds down, so w = -1.5 gives q = -2. The range test above keeps q away
    // from 0.
    const int64_t q = w >> 16;
    // The division is done in 64 bits because the smallest 32-bit value divided by -1 does not fit
    // 32 bits.
    const int64_t nx = int64_t{Wrap32(int64_t{Dot3Wrap(x, y, z, f[0], f[4], f[8])} + l[0])} / q;
    const int64_t ny = int64_t{Wrap32(int64_t{Dot3Wrap(x, y, z, f[1], f[5], f[9])} + l[1])} / q;
    const int64_t hw = size[0] >> 1;
    const int64_t hh = size[1] >> 1;
    out[0] = Wrap32(hw + ((nx * hw) >> 16));
    out[1] = Wrap32((size[1] - hh) - ((ny * hh) >> 16));
    return 1;
}

int32_t gra_glhReProjectf(float sx, float sy, const float *m, const int32_t *viewport, float *out)
{
    // Reverses the viewport step alone: the pixel goes back to the -1 to 1 range and is multiplied
    // by m[15], the one matrix entry read. For width 800, sx = 600 and m[15] = 1, out[0] is 200 /
    // 400 = 0.5. Width and height must be at least 2, or the halves become 0 divisors.
    const float hw = static_cast<float>((viewport[2] - viewport[0]) >> 1);
    const float hh = static_cast<float>((viewport[3] - viewport[1]) >> 1);
    const float height = static_cast<float>(viewport[3] - viewport[1]);
    out[0] = (sx - hw) / hw * m[15];
    out[1] = (height - sy - hh) / hh * m[15];
    out[2] = 0.0f;
    out[3] = 1.0f;
    return 1;
}

/* ---- Small helpers -------------------------------------------------------- */

void gra_swap(float *a, float *b)
{
    const float v = *a;
    *a = *b;
    *b = v;
}

void gra_matF_x_vectorF(const float *m, const float *v, float *out)
{
    for (int r = 0; r < 3; ++r) {
        // This reads m in column-vector form and ignores the translation, so it suits directions;
        // gra_matF_x_point4F_C reads the same array the other way round. out must not be v.
        out[r] = v[0] * m[4 * r] + v[1] * m[4 * r + 1] + v[2] * m[4 * r + 2];
    }
}

void gra_mSinCos(float angle, float *s, float *c)
{
    *s = Fsin(angle);
    *c = Fcos(angle);
}

float gra_matF_determinant(const float *m)
{
    // Covers the 3 x 3 block only, expanded along its first row. It is the divisor behind
    // gra_matF_inverse, so a 0 here means that function has no inverse to give.
    return m[0] * (m[5] * m[10] - m[6] * m[9]) - m[1] * (m[4] * m[10] - m[6] * m[8]) +
           m[2] * (m[4] * m[9] - m[5] * m[8]);
}

void gra_Ortho(float p0, float p1, float p2, float p3, float p4, float p5, float *out)
{
    // Row-vector form, with the offsets in entries 12 to 14. p0 maps to -1 and p2 to 1 in x, p3 to
    // -1 and p1 to 1 in y, p4 to -1 and p5 to 1 in z. With p0 = 0 and p2 = 800, x = 200 gives
    // 0.0025 x 200 - 1 = -0.5.
    std::memset(out, 0, 16 * sizeof(float));
    out[0] = -2.0f / (p0 - p2);
    out[12] = (p0 + p2) / (p0 - p2);
    out[5] = -2.0f / (p3 - p1);
    out[13] = (p1 + p3) / (p3 - p1);
    out[10] = -2.0f / (p4 - p5);
    out[14] = (p4 + p5) / (p4 - p5);
    out[15] = 1.0f;
}

void Matrix_Init(float *m, float m0, float m1, float m2, float m3, float m4, float m5, float m6, float m7, float m8,
                 float m9, float m10, float m11, float m12, float m13, float m14, float m15)
{
    const float v[16] = {m0, m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11, m12, m13, m14, m15};
    std::memcpy(m, v, sizeof(v));
}

void Matrix_SetBasisVectors(float *m, const float *u, const float *v, const float *w)
{
    // The three vectors become columns, so a row vector p multiplied by m yields {p.u, p.v, p.w},
    // its coordinates along the basis.
    std::memset(m, 0, 16 * sizeof(float));
    m[0] = u[0];
    m[4] = u[1];
    m[8] = u[2];
    m[1] = v[0];
    m[5] = v[1];
    m[9] = v[2];
    m[2] = w[0];
    m[6] = w[1];
    m[10] = w[2];
    m[15] = 1.0f;
}

/* ---- Quaternions ---------------------------------------------------------- */

void quat_Identity(float *q)
{
    q[0] = q[1] = q[2] = 0.0f;
    q[3] = 1.0f;
}

void quat_Mul(float *out, const float *r, const float *q)
{
    // The product turns by q first and by r second. All four results are held in locals before the
    // first store, so out may be r or q; quat_Rotate depends on that.
    const float x = r[3] * q[0] + q[3] * r[0] + r[1] * q[2] - r[2] * q[1];
    const float y = r[3] * q[1] + q[3] * r[1] + r[2] * q[0] - r[0] * q[2];
    const float z = r[3] * q[2] + q[3] * r[2] + r[0] * q[1] - r[1] * q[0];
    const float w = r[3] * q[3] - r[0] * q[0] - r[1] * q[1] - r[2] * q[2];
    out[0] = x;
    out[1] = y;
    out[2] = z;
    out[3] = w;
}

void quat_ConvertToMatrix(const float *q, float *out)
{
    // Dividing by the squared length lets a quaternion of any length except 0 give a pure rotation
    // without scaling.
    const float k = 2.0f / (q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
    QuatRotation(q, k, out);
    out[3] = out[7] = out[11] = 0.0f;
    out[12] = out[13] = out[14] = 0.0f;
    out[15] = 1.0f;
}

void quat_ConvertFromMatrix(float *out, const float *m)
{
    // For a unit quaternion the trace is 4 w^2 - 1, so w is half the root of the trace plus 1. The
    // identity has trace 3, which gives s = 2 and w = 1.
    const float tr = m[0] + m[5] + m[10];
    // Near a half turn w approaches 0, and dividing by s below would magnify rounding errors. This
    // branch divides by the largest of x, y and z instead.
    if (tr < kTraceLimit) {
        int i = m[0] < m[5] ? 1 : 0;
        if (m[10] > m[5 * i]) {
            i = 2;
        }
        const int j = kQuatNext[i];
        const int k = kQuatNext[j];
        // The radicand is 4 times the square of component i. A half turn about x has the diagonal
        // 1, -1, -1, so i = 0, s = 2 and out[0] = 1.
        const float s = static_cast<float>(Gsqrt(m[5 * i] - (m[5 * j] + m[5 * k]) + 1.0f));
        out[i] = s * 0.5f;
        const float f = 0.5f / s;
        out[3] = f * (m[4 * k + j] - m[4 * j + k]);
        out[j] = f * (m[4 * i + j] + m[4 * j + i]);
        out[k] = f * (m[4 * i + k] + m[4 * k + i]);
        return;
    }
    const float s = static_cast<float>(Gsqrt(tr + 1.0f));
    out[3] = s * 0.5f;
    const float f = 0.5f / s;
    out[0] = f * (m[9] - m[6]);
    out[1] = f * (m[2] - m[8]);
    out[2] = f * (m[4] - m[1]);
}

void quat_ConvertFromAxisAngle(float *out, const float *axis, float angle)
{
    // A quaternion holds the half angle. The axis must have unit length for the result to have it:
    // a turn of pi about z gives {0, 0, 1, 0}, apart from rounding.
    const float s = Fsin(angle / 2.0f);
    out[0] = axis[0] * s;
    out[1] = axis[1] * s;
    out[2] = axis[2] * s;
    out[3] = Fcos(angle / 2.0f);
}

void quat_Rotate(float *q, const float *axis, float angle)
{
    float r[4];
    quat_ConvertFromAxisAngle(r, axis, angle);
    // The new turn multiplies from the left, so the axis is read in the fixed frame, not in the
    // frame q has already turned. Nothing is normalised here.
    quat_Mul(q, r, q);
}

void quat_FromForwardUp(float *out, const float *forward, const float *up)
{
    const double f[3] = {forward[0], forward[1], forward[2]};
    const double u[3] = {up[0], up[1], up[2]};
    const float d = forward[0] * up[0] + forward[1] * up[1] + forward[2] * up[2];
    double v[3] = {u[0], u[1], u[2]};
    // The cross product of nearly parallel vectors is too short to normalise, so the components of
    // forward, shifted by one place, stand in for up. For forward = up = {0, 1, 0} that gives v =
    // {1, 0, 0}.
    if (d < -0.9f || d > 0.9f) {
        v[0] = f[1];
        v[1] = f[2];
        v[2] = f[0];
    }
    double right[3];
    Cross(f, v, right);
    Normalize(right);
    double upv[3];
    Cross(right, f, upv);
    Normalize(upv);
    float m[16];
    std::memset(m, 0, sizeof(m));
    for (int r = 0; r < 3; ++r) {
        m[4 * r] = static_cast<float>(right[r]);
        m[4 * r + 1] = static_cast<float>(upv[r]);
        m[4 * r + 2] = forward[r];
    }
    m[15] = 1.0f;
    quat_ConvertFromMatrix(out, m);
}

void quat_ConvertFromEulerAngle(float *out, float a, float b, float c)
{
    const float sa = Fsin(a);
    const float ca = Fcos(a);
    const float sb = Fsin(b);
    const float cb = Fcos(b);
    const float sc = Fsin(c);
    const float cc = Fcos(c);
    float m[16];
    gra_matF_identity(m);
    // In column-vector form this turns about z by c, then x by a, then y by b, the reverse of the
    // order in gra_matF_set_euler. The two are not interchangeable for the same angles.
    m[0] = cc * cb + sb * sa * sc;
    m[1] = sb * sa * cc - cb * sc;
    m[2] = sb * ca;
    m[4] = sc * ca;
    m[5] = cc * ca;
    m[6] = -sa;
    m[8] = cb * sa * sc - cc * sb;
    m[9] = sc * sb + cb * sa * cc;
    m[10] = cb * ca;
    quat_ConvertFromMatrix(out, m);
}

namespace {
// Column c of the quaternion's rotation matrix: its right (0), up (1) or
// forward (2) axis.
void QuatAxis(float *out, const float *q, int c)
{
    // The fixed factor 2 requires a unit quaternion. The array is only partly filled by
    // QuatRotation, and just the filled entries are read.
    float m[16];
    QuatRotation(q, 2.0f, m);
    out[0] = m[c];
    out[1] = m[4 + c];
    out[2] = m[8 + c];
}
}  // namespace

void quat_GetRightVector(float *out, const float *q) { QuatAxis(out, q, 0); }

void quat_GetUpVector(float *out, const float *q) { QuatAxis(out, q, 1); }

void quat_GetForwardVector(float *out, const float *q) { QuatAxis(out, q, 2); }

/* ---- Camera --------------------------------------------------------------- */

void camera_Reset(tagGCAMERA *camera)
{
    float *work = camera->afCameraWork;
    gra_matF_identity(work);
    const float *q0 = camera->stBaseOrient;

    const float theta = camera->fPitch + camera->fPitchOffset;
    const float half1 = theta * 0.5f;
    const float s1 = Fsin(half1);
    const float c1 = Fcos(half1);
    // The x axis of the base orientation after its rotation, the first column of its matrix.
    // stBaseOrient must have unit length for the axis to have it.
    const float right[3] = {1.0f - 2.0f * (q0[1] * q0[1] + q0[2] * q0[2]), 2.0f * (q0[0] * q0[1] + q0[2] * q0[3]),
                            2.0f * (q0[0] * q0[2] - q0[1] * q0[3])};
    const float r1[4] = {s1 * right[0], s1 * right[1], s1 * right[2], c1};
    float q1[4];
    quat_Mul(q1, r1, q0);

    // Yaw multiplies from the left last, so it turns about the fixed y axis whatever the pitch is.
    // Swapping it with the pitch step would tilt the yaw axis along with the camera.
    const float half2 = camera->fYaw * 0.5f;
    const float r2[4] = {0.0f, Fsin(half2), 0.0f, Fcos(half2)};
    float q2[4];
    quat_Mul(q2, r2, q1);

    // Taking the real length into account keeps rounding from the two products out of the matrix
    // scale.
    const float k = 2.0f / (q2[0] * q2[0] + q2[1] * q2[1] + q2[2] * q2[2] + q2[3] * q2[3]);
    QuatRotation(q2, k, work);
    work[3] = camera->fPosX;
    work[7] = camera->fPosY;
    work[11] = camera->fPosZ;

    // The comparison is on bytes, so afCamera is left unwritten when the rebuilt matrix is
    // identical.
    if (std::memcmp(camera->afCamera, work, sizeof(camera->afCamera)) != 0) {
        std::memcpy(camera->afCamera, work, sizeof(camera->afCamera));
    }
}

// Stores the position only; afCamera follows at the next camera_Reset. The same holds for
// camera_SetCameraRot, which leaves fPitchOffset to be added there.
void camera_SetPosition(float x, float y, float z, tagGCAMERA *camera)
{
    camera->fPosX = x;
    camera->fPosY = y;
    camera->fPosZ = z;
}

void camera_SetCameraRot(float pitch, float yaw, tagGCAMERA *camera)
{
    camera->fPitch = pitch;
    camera->fYaw = yaw;
}

/* ---- Planes and the frustum ----------------------------------------------- */

float PlaneDotCoord(const float *plane, const float *point)
{
    return plane[0] * point[0] + plane[1] * point[1] + plane[2] * point[2] + plane[3];
}

void PlaneNormalize(float *plane)
{
    const float length = static_cast<float>(
        Gsqrt(plane[0] * plane[0] + plane[1] * plane[1] + plane[2] * plane[2] + plane[3] * plane[3]));
    for (int i = 0; i < 4; ++i) {
        plane[i] /= length;
    }
}

void frustum_Create(tagGFRUSTUM *frustum, const float *m)
{
    std::memcpy(frustum->afMatrix, m, sizeof(frustum->afMatrix));
    // m takes row vectors to clip space, so the clip coordinate j of a point is its product with
    // column j.
    auto column = [m](int j, float *c) {
        c[0] = m[j];
        c[1] = m[4 + j];
        c[2] = m[8 + j];
        c[3] = m[12 + j];
    };
    float c0[4];
    float c1[4];
    float c2[4];
    float c3[4];
    column(0, c0);
    column(1, c1);
    column(2, c2);
    column(3, c3);
    for (int i = 0; i < 4; ++i) {
        // A point is inside when -w <= z <= w, and likewise for x and y. z >= -w means that the
        // product with column 3 plus column 2 is not negative, hence the sums and differences; the
        // positive side is the inner one for all six.
        frustum->afPlanes[0][i] = c3[i] + c2[i]; /* near */
        frustum->afPlanes[1][i] = c3[i] - c2[i]; /* far */
        frustum->afPlanes[2][i] = c3[i] + c0[i]; /* left */
        frustum->afPlanes[3][i] = c3[i] - c0[i]; /* right */
        frustum->afPlanes[4][i] = c3[i] - c1[i]; /* top */
        frustum->afPlanes[5][i] = c3[i] + c1[i]; /* bottom */
    }
    for (float(&plane)[4] : frustum->afPlanes) {
        PlaneNormalize(plane);
    }
}

int32_t frustum_IsPointIn(const float *point, const float (*planes)[4])
{
    for (int i = 0; i < GFRUSTUM_PLANES; ++i) {
        // Only the sign counts, and a point exactly on a plane is inside.
        if (PlaneDotCoord(planes[i], point) < 0.0f) {
            return 0;
        }
    }
    return 1;
}

int32_t frustum_IsBoxIn(const float *boxMin, const float *boxMax, const float (*planes)[4])
{
    // All eight combinations are listed, so exchanging minimum and maximum on an axis gives the
    // same set of corners.
    const float corners[8][3] = {
        {boxMin[0], boxMin[1], boxMin[2]}, {boxMax[0], boxMin[1], boxMin[2]}, {boxMin[0], boxMax[1], boxMin[2]},
        {boxMin[0], boxMin[1], boxMax[2]}, {boxMax[0], boxMax[1], boxMin[2]}, {boxMin[0], boxMax[1], boxMax[2]},
        {boxMax[0], boxMin[1], boxMax[2]}, {boxMax[0], boxMax[1], boxMax[2]}};
    /* A box is out only when one plane has all eight corners on its negative
     * side; a box that crosses the frustum with no corner inside is in. */
    for (int i = 0; i < GFRUSTUM_PLANES; ++i) {
        // Counted afresh for each plane: corners that lie outside different planes do not add up
        // to a rejection.
        int outside = 0;
        for (const float(&corner)[3] : corners) {
            if (PlaneDotCoord(planes[i], corner) < 0.0f) {
                ++outside;
            }
        }
        if (outside == 8) {
            return 0;
        }
    }
    return 1;
}
