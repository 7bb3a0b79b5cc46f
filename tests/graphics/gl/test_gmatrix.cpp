// Matrices, vectors and calculators of the GL backend: the values of the
// documented cases, the product order, and the guards against degenerate
// input.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>

#include "Engine/graphics/gl/gmatrix.h"

namespace {

// Rounded to float, so kPi / 2 is not an exact right angle and the checks on its sines and cosines
// allow 1e-6.
constexpr float kPi = 3.14159265f;

// A point (x, y, z, 1) through a matrix in GL's column-vector reading.
tagGVEC3F Apply(const float *m, float x, float y, float z) {
    // The w row is not computed, so the result holds only for matrices that keep w at 1, as the
    // product and ortho tests use.
    return {m[0] * x + m[4] * y + m[8] * z + m[12], m[1] * x + m[5] * y + m[9] * z + m[13],
            m[2] * x + m[6] * y + m[10] * z + m[14]};
}

// The result is the smallest power of two not below the input, with 1 for 0. Above 1 << 30 the
// next power does not fit in int32_t, and the result is 0.
TEST(GCalcTest, MinPowOf2) {
    const struct {
        int32_t in, out;
    } cases[] = {{0, 1}, {1, 1}, {2, 2}, {3, 4}, {64, 64}, {65, 128}, {1 << 30, 1 << 30}, {(1 << 30) + 1, 0}};
    for (const auto &c : cases) {
        EXPECT_EQ(GCalc_MinPowOf2(c.in), c.out) << c.in;
    }
}

// The distance is an estimate: (30, 40) gives 51, not 50. GVec_Normalize2f shows the same 51, so a
// change to the estimate changes both tests.
TEST(GCalcTest, DistFast2D) {
    const struct {
        int32_t dx, dy, out;
    } cases[] = {{3, 4, 5}, {10, 0, 10}, {-3, 4, 5}, {0, 0, 0}, {30, 40, 51}, {INT32_MAX, 0, INT32_MAX}};
    for (const auto &c : cases) {
        EXPECT_EQ(GCalc_DistFast2D(c.dx, c.dy), c.out) << c.dx << "," << c.dy;
    }
}

TEST(GCalcTest, LineIntersection) {
    // Sentinels: a refused pair that still wrote its outputs would replace the -7 checked below.
    float x = -7.0f, y = -7.0f;
    // Parallel and degenerate pairs give no result and leave the outputs.
    EXPECT_EQ(GCalc_LineIntersection(0, 0, 10, 0, 0, 5, 10, 5, &x, &y), 0);
    // Here the first segment is a single point; in the next call it is the second.
    EXPECT_EQ(GCalc_LineIntersection(1, 1, 1, 1, 0, 5, 10, 5, &x, &y), 0);
    EXPECT_EQ(GCalc_LineIntersection(0, 0, 10, 0, 3, 3, 3, 3, &x, &y), 0);
    EXPECT_FLOAT_EQ(x, -7.0f);
    EXPECT_FLOAT_EQ(y, -7.0f);

    ASSERT_EQ(GCalc_LineIntersection(0, 0, 10, 0, 5, -5, 5, 5, &x, &y), 1);
    EXPECT_NEAR(x, 5.0f, 1e-5f);
    EXPECT_NEAR(y, 0.0f, 1e-5f);
    // The diagonals y = x and y = 10 - x meet at (5, 5). ASSERT stops the test on a refusal,
    // before stale outputs are compared.
    ASSERT_EQ(GCalc_LineIntersection(0, 0, 10, 10, 0, 10, 10, 0, &x, &y), 1);
    EXPECT_NEAR(x, 5.0f, 1e-4f);
    EXPECT_NEAR(y, 5.0f, 1e-4f);
    // A second segment that starts where the first ends (to 0.01) joins there.
    ASSERT_EQ(GCalc_LineIntersection(0, 0, 10, 0, 10.001f, 0.004f, 20, 7, &x, &y), 1);
    // The result is the first segment's own end, not the second's start at 10.001. Intersecting
    // the extended lines would give x of about 9.995, which this check would reject.
    EXPECT_FLOAT_EQ(x, 10.0f);
    EXPECT_FLOAT_EQ(y, 0.0f);
}

// The limit differs by sign: 5e-7 counts as zero, while -5e-7 still divides and turns 8 into
// -1.6e7.
TEST(GVecTest, DivisionByTinyValuesGivesZero) {
    const struct {
        float d;
        bool zero;
    } cases[] = {{0.0f, true}, {5e-7f, true}, {-1e-7f, true}, {2e-6f, false}, {-5e-7f, false}, {4.0f, false}};
    for (const auto &c : cases) {
        tagGVEC2F v2;
        GVec_DivVec2f({8.0f, -4.0f}, c.d, &v2);
        tagGVEC3F v3;
        GVec_DivVec3f({8.0f, -4.0f, 2.0f}, c.d, &v3);
        if (c.zero) {
            EXPECT_EQ(v2.x, 0.0f) << c.d;
            EXPECT_EQ(v2.y, 0.0f) << c.d;
            EXPECT_EQ(v3.z, 0.0f) << c.d;
        } else {
            EXPECT_FLOAT_EQ(v2.x, 8.0f / c.d) << c.d;
            EXPECT_FLOAT_EQ(v2.y, -4.0f / c.d) << c.d;
            EXPECT_FLOAT_EQ(v3.z, 2.0f / c.d) << c.d;
        }
    }
}

TEST(GVecTest, LengthsAndRotations) {
    // (3.9, 4.9) becomes (3, 4), hence exactly 5; the untruncated length would be about 6.26.
    EXPECT_FLOAT_EQ(GVec_LenVec2f({3.9f, 4.9f}), 5.0f);  // components truncated first
    EXPECT_FLOAT_EQ(GVec_LenVec3f({2.0f, 3.0f, 6.0f}), 7.0f);

    tagGVEC2F n;
    GVec_Normalize2f({30.0f, 40.0f}, &n);
    // The divisor is the estimated length 51, so the normalized vector is a little short: its true
    // length is 50 / 51, about 0.98.
    EXPECT_FLOAT_EQ(n.x, 30.0f / 51.0f);
    EXPECT_FLOAT_EQ(n.y, 40.0f / 51.0f);
    GVec_Normalize2f({0.5f, 0.5f}, &n);  // estimated length 0
    // n still held the previous result, so the zeros show that the output is written for a zero
    // length too.
    EXPECT_EQ(n.x, 0.0f);
    EXPECT_EQ(n.y, 0.0f);

    tagGVEC2F r2;
    // A quarter turn maps (x, y) to (-y, x); the 3D form below keeps y and maps (x, z) to (-z, x).
    GVec_RotateVec2f_90({1.0f, 2.0f}, &r2);
    EXPECT_FLOAT_EQ(r2.x, -2.0f);
    EXPECT_FLOAT_EQ(r2.y, 1.0f);
    tagGVEC3F r3;
    GVec_RotateVec3f_90({1.0f, 2.0f, 3.0f}, &r3);
    EXPECT_FLOAT_EQ(r3.x, -3.0f);
    EXPECT_FLOAT_EQ(r3.y, 2.0f);
    EXPECT_FLOAT_EQ(r3.z, 1.0f);
    // The angle is in degrees here, unlike the radians of m_matF_set_euler, and turns the same way
    // as the fixed quarter turn.
    GVec_RotateVec2f_Deg({1.0f, 0.0f}, 90.0f, &r2);
    EXPECT_NEAR(r2.x, 0.0f, 1e-3f);
    EXPECT_NEAR(r2.y, 1.0f, 1e-3f);

    tagGVEC3F normal;
    // The edges (2, 0, 0) and (0, 3, 0) have the cross product (0, 0, 6), which scales to (0, 0,
    // 1). Reversing the corner order would flip the sign.
    GVec_GetNormal3f({0, 0, 0}, {2, 0, 0}, {2, 3, 0}, &normal);
    EXPECT_FLOAT_EQ(normal.x, 0.0f);
    EXPECT_FLOAT_EQ(normal.y, 0.0f);
    EXPECT_FLOAT_EQ(normal.z, 1.0f);
    GVec_GetNormal3f({1, 1, 1}, {1, 1, 1}, {1, 1, 1}, &normal);  // too short: left as is
    // normal.z was 1 from the previous call, so the output is overwritten with the zero cross
    // product; only the scaling to unit length is left out.
    EXPECT_EQ(normal.z, 0.0f);
}

TEST(MatrixTest, ProductAppliesTheFirstMatrixFirst) {
    float translate[16], scale[16], out[16];
    m_matF_identity(translate);
    translate[12] = 1.0f, translate[13] = 2.0f, translate[14] = 3.0f;
    m_matF_identity(scale);
    scale[0] = scale[5] = scale[10] = 2.0f;
    // Translation first gives (1 + 1) x 2 = 4 for x; scaling first would give 1 x 2 + 1 = 3.
    m_matF_x_matF(translate, scale, out);
    const tagGVEC3F p = Apply(out, 1.0f, 1.0f, 1.0f);  // (1 + t) x 2
    EXPECT_FLOAT_EQ(p.x, 4.0f);
    EXPECT_FLOAT_EQ(p.y, 6.0f);
    EXPECT_FLOAT_EQ(p.z, 8.0f);
}

TEST(MatrixTest, EulerAngles) {
    float m[16];
    const tagGVEC3F zero = {0.0f, 0.0f, 0.0f};
    m_matF_set_euler(&zero, m);
    float identity[16];
    m_matF_identity(identity);
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(m[i], identity[i]) << i;
    }
    const tagGVEC3F nearZero = {5e-6f, -5e-6f, 9e-6f};  // counts as zero: exact identity
    m_matF_set_euler(&nearZero, m);
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(m[i], identity[i]) << i;
    }
    const tagGVEC3F aboutX = {kPi / 2, 0.0f, 0.0f};
    m_matF_set_euler(&aboutX, m);
    // In the column reading of Apply, y turns to +z (m[6] = 1) and z to -y (m[9] = -1).
    EXPECT_NEAR(m[0], 1.0f, 1e-6f);
    EXPECT_NEAR(m[5], 0.0f, 1e-6f);
    EXPECT_NEAR(m[6], 1.0f, 1e-6f);
    EXPECT_NEAR(m[9], -1.0f, 1e-6f);
    EXPECT_NEAR(m[10], 0.0f, 1e-6f);
    const tagGVEC3F aboutZ = {0.0f, 0.0f, kPi / 2};
    m_matF_set_euler(&aboutZ, m);
    // About z, x turns to +y (m[1] = 1) and y to -x (m[4] = -1).
    EXPECT_NEAR(m[0], 0.0f, 1e-6f);
    EXPECT_NEAR(m[1], 1.0f, 1e-6f);
    EXPECT_NEAR(m[4], -1.0f, 1e-6f);
    EXPECT_NEAR(m[15], 1.0f, 1e-6f);
}

TEST(MatrixTest, PointScaleTransposeAndRotationPart) {
    float m[16];
    m_matF_identity(m);
    const tagGVEC3F point = {4.0f, 5.0f, 6.0f};
    // The point goes into elements 3, 7 and 11, not the 12 to 14 that Apply reads as translation;
    // the transpose below moves it there.
    m_matF_set_point(m, &point);
    EXPECT_EQ(m[3], 4.0f);
    EXPECT_EQ(m[7], 5.0f);
    EXPECT_EQ(m[11], 6.0f);
    const tagGVEC3F s = {2.0f, 3.0f, 4.0f};
    m_matF_scale(m, &s);
    EXPECT_EQ(m[0], 2.0f);
    EXPECT_EQ(m[5], 3.0f);
    EXPECT_EQ(m[10], 4.0f);
    EXPECT_EQ(m[3], 4.0f);  // column 3 is not scaled
    m_matF_transpose(m);
    EXPECT_EQ(m[12], 4.0f);
    EXPECT_EQ(m[13], 5.0f);
    EXPECT_EQ(m[14], 6.0f);
    EXPECT_EQ(m[3], 0.0f);

    tagGVEC3F v = {1.0f, 1.0f, 1.0f};
    // Input and output are the same vector. With the translation added the result would be (6, 8,
    // 10).
    m_matF_x_vectorF(m, &v, &v);  // translation is not applied
    EXPECT_EQ(v.x, 2.0f);
    EXPECT_EQ(v.y, 3.0f);
    EXPECT_EQ(v.z, 4.0f);
    // 2 x 3 x 4: the translation does not contribute.
    EXPECT_FLOAT_EQ(m_matF_determinant(m), 24.0f);
}

TEST(MatrixTest, InverseUndoesRotationAndTranslation) {
    float m[16];
    const tagGVEC3F angles = {0.3f, -0.7f, 1.1f};
    m_matF_set_euler(&angles, m);
    m[3] = 10.0f, m[7] = -20.0f, m[11] = 30.0f;
    float inv[16];
    // The inverse is computed in place, so m is kept for the forward step.
    std::copy(m, m + 16, inv);
    m_matF_inverse(inv);
    // Row-major affine reading: p' = R p + t, then back.
    const float p[3] = {1.5f, -2.0f, 4.0f};
    float q[3], r[3];
    for (int i = 0; i < 3; ++i) {
        q[i] = m[4 * i] * p[0] + m[4 * i + 1] * p[1] + m[4 * i + 2] * p[2] + m[4 * i + 3];
    }
    for (int i = 0; i < 3; ++i) {
        r[i] = inv[4 * i] * q[0] + inv[4 * i + 1] * q[1] + inv[4 * i + 2] * q[2] + inv[4 * i + 3];
        EXPECT_NEAR(r[i], p[i], 1e-4f) << i;
    }
}

TEST(MatrixTest, ProjectionAndOrtho) {
    float m[16];
    // With near 1 and far 3, m[10] = -(3 + 1) / (3 - 1) = -2 and m[11] = -2 x 3 x 1 / (3 - 1) =
    // -3. The layout is row-major, and m[0] = -1 mirrors x.
    m_matF_projection(m, -1.0f, 1.0f, -1.0f, 1.0f, 1.0f, 3.0f);
    const float expected[16] = {-1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -2, -3, 0, 0, -1, 0};
    for (int i = 0; i < 16; ++i) {
        EXPECT_FLOAT_EQ(m[i], expected[i]) << i;
    }
    // The screen projection: pixel (0, 0) is the top-left corner of clip
    // space and (800, 480) the bottom-right.
    GMatrix_GetOrtho(m, 0.0f, 800.0f, 480.0f, 0.0f, -1.0f, 1.0f);
    tagGVEC3F c = Apply(m, 0.0f, 0.0f, 0.0f);
    EXPECT_FLOAT_EQ(c.x, -1.0f);
    EXPECT_FLOAT_EQ(c.y, 1.0f);
    c = Apply(m, 800.0f, 480.0f, 0.0f);
    EXPECT_FLOAT_EQ(c.x, 1.0f);
    EXPECT_FLOAT_EQ(c.y, -1.0f);
    // Positive, so z keeps its sign through this projection.
    EXPECT_FLOAT_EQ(m[10], 1.0f);
    EXPECT_FLOAT_EQ(m[15], 1.0f);
}

TEST(MatrixTest, SinCosAndSwap) {
    // 9 is no sine or cosine, so an output left unwritten fails the checks.
    float s = 9.0f, c = 9.0f;
    mSinCos(kPi / 2, &s, &c);
    EXPECT_NEAR(s, 1.0f, 1e-6f);
    EXPECT_NEAR(c, 0.0f, 1e-6f);
    int32_t a = 1, b = 2;
    swap(&a, &b);
    EXPECT_EQ(a, 2);
    EXPECT_EQ(b, 1);
}

}  // namespace
