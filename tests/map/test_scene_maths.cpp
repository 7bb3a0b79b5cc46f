// The view engine's maths: the fixed-point functions, the double-precision
// side-plane matrices against the dependency's own single-precision
// builders, the float matrix library against glm, the projections' edge
// cases, quaternions, the camera, frustum planes and the model viewer.
#include <gmock/gmock.h>
#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>

#include <array>
#include <cmath>
#include <cstring>
#include <random>
#include <tuple>

#include "Engine/map/scene/gfixed.h"
#include "Engine/map/scene/modelview.h"
#include "tests/map/scene_fixture.h"

// The dependency's single-precision builders, as the oracle of the double
// ones (its header stays confined to the engine's wrapper, so the three
// functions and their record are declared here).
extern "C" {
// The layout and the signatures below must match the library's own. C linkage carries no parameter
// types, so the linker would not notice a difference.
struct OracleMatrixF {
    float v[3][3];
    float t[3];
};
void get_camera_matrix_f(OracleMatrixF *m, float x, float y, float z, float xfront, float yfront, float zfront,
                         float xup, float yup, float zup, float fov, float aspect);
void get_transformation_matrix_f(OracleMatrixF *m, float scale, float xrot, float yrot, float zrot, float x, float y,
                                 float z);
void matrix_mul_f(const OracleMatrixF *m1, const OracleMatrixF *m2, OracleMatrixF *out);
}

using namespace scene_test;

namespace {

// The allowance for the translation grows with its size, as single-precision error does: at 2e-5
// an entry of 100 may differ by 2e-5 * 101, about 0.002, while the entries of v get the plain
// tolerance.
void ExpectSameMatrix(const tagGMATRIXD &ours, const OracleMatrixF &oracle, double tolerance)
{
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            EXPECT_NEAR(ours.v[i][j], oracle.v[i][j], tolerance) << i << "," << j;
        }
        EXPECT_NEAR(ours.t[i], oracle.t[i], tolerance * (1.0 + std::fabs(oracle.t[i]))) << "t" << i;
    }
}

// glm's column-major matrix of a column-vector matrix stored row by row (the
// builders' form), and of a row-vector matrix (the point transforms' form).
glm::mat4 FromColumnForm(const float *m)
{
    glm::mat4 g;
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            // glm indexes the column first, so row and column swap places in the subscripts: m[3],
            // the last entry of the first row, lands in g[3][0].
            g[c][r] = m[4 * r + c];
        }
    }
    return g;
}

// Reads ours as the column-vector form. For a matrix meant for row vectors the caller therefore
// passes the transposed glm matrix, as the Euler and axis-angle tests do.
void ExpectNearMatrix(const float *ours, const glm::mat4 &expected, float tolerance)
{
    const glm::mat4 g = FromColumnForm(ours);
    for (int c = 0; c < 4; ++c) {
        for (int r = 0; r < 4; ++r) {
            EXPECT_NEAR(g[c][r], expected[c][r], tolerance) << r << "," << c;
        }
    }
}

// ---- Fixed point ------------------------------------------------------------------------

TEST(FixedPointTest, TheDependencysFunctionsBehindEngineNames)
{
    // Angles count 256 to a full turn and values carry 16 fraction bits. 21 is about 29.53
    // degrees, whose tangent 0.5665 times 65536 gives 37126.
    EXPECT_EQ(gfix_fixtan(gfix_itofix(21)), 37126);
    // A quarter turn: the table's -0x7FFFFFFF, on which the flat view relies.
    EXPECT_EQ(gfix_fixtan(gfix_ftofix(90.0 * 256.0 / 360.0)), -0x7FFFFFFF);
    // 32 of 256 is 45 degrees, so the tangent is exactly one.
    EXPECT_EQ(gfix_fixtan(gfix_itofix(32)), 0x10000);
    EXPECT_NEAR(gfix_fixtof(gfix_fixsin(gfix_itofix(32))), std::sqrt(0.5), 1e-4);
    EXPECT_NEAR(gfix_fixtof(gfix_fixcos(gfix_itofix(64))), 0.0, 1e-4);
    EXPECT_EQ(gfix_ftofix(1.5), 0x18000);
    EXPECT_EQ(gfix_ftofix(-1.5), -0x18000);
    // 16.16 numbers end just below 32768, so 40000 is held at the limit instead of wrapping. The
    // negative limit is -0x7FFFFFFF, not the lowest int, and not-a-number becomes 0.
    EXPECT_EQ(gfix_ftofix(40000.0), 0x7FFFFFFF);
    EXPECT_EQ(gfix_ftofix(-40000.0), -0x7FFFFFFF);
    EXPECT_EQ(gfix_ftofix(std::nan("")), 0);
    EXPECT_EQ(gfix_fixhypot(gfix_itofix(3), gfix_itofix(4)), gfix_itofix(5));
    // The true length is about 42426, beyond the range, so the result is held at the maximum. The
    // subtraction below does the same at the other end, where -60000 does not fit.
    EXPECT_EQ(gfix_fixhypot(gfix_itofix(30000), gfix_itofix(30000)), 0x7FFFFFFF);
    EXPECT_EQ(gfix_fixsub(gfix_itofix(-30000), gfix_itofix(30000)), -0x7FFFFFFF);
    EXPECT_EQ(gfix_fixsub(gfix_itofix(7), gfix_itofix(2)), gfix_itofix(5));
}

// ---- Side-plane matrices ----------------------------------------------------------------------

TEST(SidePlaneMatrixTest, DoubleBuildersAgreeWithTheDependencysFloatBuilders)
{
    // The fixed seed repeats the same 50 cases on every run, so a failure can be reproduced.
    std::mt19937 rng(9);
    std::uniform_real_distribution<float> v(-1.0f, 1.0f);
    std::uniform_real_distribution<float> turn(0.0f, 256.0f);
    for (int k = 0; k < 50; ++k) {
        const float x = 100 * v(rng), y = 100 * v(rng), z = 100 * v(rng);
        // The front vector's z stays between 1 and 3, while up is mainly y with a z of at most
        // 0.2. The two can therefore be neither zero nor parallel, which would leave the camera
        // without a sideways axis.
        const float fx = v(rng), fy = v(rng), fz = v(rng) + 2.0f;
        const float ux = v(rng) * 0.2f, uy = 1.0f, uz = v(rng) * 0.2f;
        const float fov = 20.0f + 40.0f * (v(rng) + 1.0f);
        const float aspect = 0.5f + (v(rng) + 1.0f);
        tagGMATRIXD camera;
        matd_get_camera_matrix(&camera, x, y, z, fx, fy, fz, ux, uy, uz, fov, aspect);
        OracleMatrixF oracle;
        get_camera_matrix_f(&oracle, x, y, z, fx, fy, fz, ux, uy, uz, fov, aspect);
        ExpectSameMatrix(camera, oracle, 2e-5);

        // The scale runs from 0.5 to 2.5 and never reaches zero.
        const float scale = 0.5f + v(rng) + 1.0f;
        const float a = turn(rng), b = turn(rng), c = turn(rng);
        tagGMATRIXD transform;
        matd_get_transformation_matrix(&transform, scale, a, b, c, x, y, z);
        OracleMatrixF oracleTransform;
        get_transformation_matrix_f(&oracleTransform, scale, a, b, c, x, y, z);
        ExpectSameMatrix(transform, oracleTransform, 2e-5);

        tagGMATRIXD product;
        matd_matrix_mul(&transform, &camera, &product);
        OracleMatrixF oracleProduct;
        matrix_mul_f(&oracleTransform, &oracle, &oracleProduct);
        // The product combines the rounding errors of both float matrices, hence the wider
        // tolerance.
        ExpectSameMatrix(product, oracleProduct, 1e-4);
    }
    // Halves are taken in whole numbers: 801 / 2 gives 400, not 400.5, and the y offset is 10 +
    // 480 / 2 = 250. The setter stores the values and the getter below reads them back.
    matd_set_projection_viewport(0, 10, 801, 480);
    EXPECT_EQ(matd_get_projection_viewport()->dXScale, 400.0);
    EXPECT_EQ(matd_get_projection_viewport()->dYOffset, 250.0);
}

TEST(SidePlaneMatrixTest, LinesMeetAndGeodeticCoordinatesComeBack)
{
    double p[2];
    // Each line is given as slope, intercept and an x used when it is vertical. Here y = x - 2
    // meets y = -x + 4 at x = 3, y = 1.
    Graph_X2LToFixPoint_f(1.0, -2.0, 0.0, -1.0, 4.0, 0.0, p);
    EXPECT_DOUBLE_EQ(p[0], 3.0);
    EXPECT_DOUBLE_EQ(p[1], 1.0);
    Graph_X2LToFixPoint_f(0.0, 0.0, 0.0, 2.0, -6.0, 0.0, p);    // the x axis and a line
    EXPECT_DOUBLE_EQ(p[0], 3.0);
    EXPECT_DOUBLE_EQ(p[1], 0.0);
    // The special slope marks the vertical line x = 4, whose intercept plays no part. The other
    // line gives y = 0.5 * 4 + 1 = 3.
    Graph_X2LToFixPoint_f(0.5, 1.0, 0.0, GSCENE_VERTICAL_SLOPE, 0.0, 4.0, p);
    EXPECT_DOUBLE_EQ(p[0], 4.0);
    EXPECT_DOUBLE_EQ(p[1], 3.0);
    double line[3];
    // Slope 2 through the point (1, 5) leaves the intercept 5 - 2 * 1 = 3.
    Graph_XPAtToFixLine_f(2.0, 1.0, 5.0, line);
    EXPECT_DOUBLE_EQ(line[1], 3.0);
    for (const auto &[lon, lat, h] : {std::tuple{11.92, 57.7, 120.0}, std::tuple{-75.0, -33.0, 0.0},
                                      std::tuple{179.5, 0.5, 8000.0}}) {
        double x = 0, y = 0, z = 0;
        Graph_GetSpatialCoord(&x, &y, &z, lon, lat, h);
        double lon2 = 0, lat2 = 0, h2 = 0;
        EXPECT_EQ(Graph_GetLonLat(x, y, z, &lon2, &lat2, &h2), 1);
        // Longitudes come back in the range from 0 to 360, so -75 returns as 285.
        EXPECT_NEAR(lon2, lon < 0 ? lon + 360.0 : lon, 1e-6);
        EXPECT_NEAR(lat2, lat, 1e-5);
        EXPECT_NEAR(h2, h, 0.01);
    }
    // The values start at 1 so that the checks show latitude and height were really written. On
    // the earth's axis the latitude must be exactly -90 and the height exactly 0.
    double lon = 1, lat = 1, h = 1;
    Graph_GetLonLat(0.0, 0.0, -6.3e6, &lon, &lat, &h);
    EXPECT_EQ(lat, -90.0);
    EXPECT_EQ(h, 0.0);
    const float n[3] = {0.0f, 0.0f, 1.0f};
    const float planePoint[3] = {0.0f, 0.0f, 5.0f};
    const float along[3] = {1.0f, 0.0f, 0.0f};
    const float down[3] = {0.0f, 1.0f, 2.0f};
    const float origin[3] = {0.0f, 0.0f, 0.0f};
    float hit[3];
    // The direction along lies in the plane z = 5, so there is no single meeting point and the
    // call returns 0. The direction down has to be taken 2.5 times to climb 5 in z, which puts y
    // at 2.5.
    EXPECT_EQ(Graph_GetPlaneLinePX(hit, n, planePoint, along, origin), 0);
    ASSERT_EQ(Graph_GetPlaneLinePX(hit, n, planePoint, down, origin), 1);
    EXPECT_FLOAT_EQ(hit[1], 2.5f);
}

// ---- Matrices and projections ------------------------------------------------------------------

TEST(MatrixTest, BuildersMatchGlm)
{
    float projection[16];
    // The engine's builder takes right before left, glm takes left before right; the swapped first
    // two arguments describe the same frustum.
    gra_matF_projection(projection, 4.0f, -3.0f, -2.0f, 2.5f, 1.0f, 500.0f);
    ExpectNearMatrix(projection, glm::frustum(-3.0f, 4.0f, -2.0f, 2.5f, 1.0f, 500.0f), 1e-6f);

    // For row vectors the Euler matrix turns about y by b, then x by a, then
    // z by c: as a column-vector rotation Rz(c) Rx(a) Ry(b), transposed.
    std::mt19937 rng(4);
    std::uniform_real_distribution<float> angle(-3.0f, 3.0f);
    for (int k = 0; k < 20; ++k) {
        // Zero angles are mixed in on purpose. At k = 0 and k = 15 both the second and third are
        // zero, leaving a turn about x alone, while other rounds have one zero or none.
        const float angles[3] = {angle(rng), k % 3 == 0 ? 0.0f : angle(rng), k % 5 == 0 ? 0.0f : angle(rng)};
        float m[16];
        gra_matF_set_euler(angles, m);
        const glm::mat4 one(1.0f);
        const glm::mat4 turn = glm::rotate(one, angles[2], glm::vec3(0, 0, 1)) *
                               glm::rotate(one, angles[0], glm::vec3(1, 0, 0)) *
                               glm::rotate(one, angles[1], glm::vec3(0, 1, 0));
        ExpectNearMatrix(m, glm::transpose(turn), 1e-5f);
    }
    // Below 0.000001 an angle counts as none; one angle alone gives the
    // general formula's matrix.
    const float tiny[3] = {0.0000005f, 0.0f, 0.0f};
    float m[16];
    gra_matF_set_euler(tiny, m);
    float identity[16];
    gra_matF_identity(identity);
    // The comparison is bit for bit, so even a negative zero in place of a zero would fail it.
    EXPECT_EQ(std::memcmp(m, identity, sizeof(m)), 0);
    const float single[3] = {0.8f, 0.0f, 0.0f};
    gra_matF_set_euler(single, m);
    // The signs fix the row-vector form: the sine at m[6] is positive and the one at m[9]
    // negative. A column-vector matrix would have them the other way round.
    EXPECT_FLOAT_EQ(m[5], std::cos(0.8f));
    EXPECT_FLOAT_EQ(m[6], std::sin(0.8f));
    EXPECT_FLOAT_EQ(m[9], -std::sin(0.8f));
    EXPECT_FLOAT_EQ(m[0], 1.0f);
    EXPECT_FLOAT_EQ(m[2], 0.0f);
}

TEST(MatrixTest, TheAffineInverseTransposesARotationAndKeepsTheLastRow)
{
    const float angles[3] = {0.4f, -1.2f, 2.0f};
    float m[16];
    // The temporary array lives until the end of this full statement, so its pointer is valid
    // during the call but must not be kept after it.
    gra_matF_set_euler_point(angles, std::array<float, 3>{1.0f, 2.0f, 3.0f}.data(), m);
    // These two entries break the affine form on purpose, to show that the inverse leaves the last
    // row alone.
    m[12] = 0.25f;
    m[15] = 2.0f;
    float inverse[16];
    // The inverse works in place, so m is kept as the source of the expected values.
    std::memcpy(inverse, m, sizeof(m));
    gra_matF_inverse(inverse);
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            EXPECT_NEAR(inverse[4 * r + c], m[4 * c + r], 1e-6f);
        }
        // The inverse of a turn R with shift t has the shift -R^T t. Entry r is thus column r of
        // the turn times (1, 2, 3), with the sign changed.
        const float expected = -(m[r] * 1.0f + m[4 + r] * 2.0f + m[8 + r] * 3.0f);
        EXPECT_NEAR(inverse[4 * r + 3], expected, 1e-5f);
    }
    EXPECT_EQ(inverse[12], 0.25f);
    EXPECT_EQ(inverse[15], 2.0f);
    // A general affine matrix against glm.
    float general[16] = {2, 0.5f, 0, 4, 0.1f, 3, 0.2f, -1, 0, 0.3f, 1.5f, 2, 0, 0, 0, 1};
    float g[16];
    std::memcpy(g, general, sizeof(g));
    gra_matF_inverse(g);
    ExpectNearMatrix(g, glm::inverse(FromColumnForm(general)), 1e-5f);
}

TEST(MatrixTest, ProjectionsReportWhatTheyCannotProject)
{
    float m[16];
    gra_matF_identity(m);
    // Viewport {0, 0, 481, 801}: half sizes 240 and 400, height 801.
    const int32_t viewport[4] = {0, 0, 481, 801};
    float out[4];
    ASSERT_EQ(gra_glhProjectf(0.5f, 0.5f, 0.0f, m, viewport, out), 1);
    EXPECT_EQ(out[0], 240.0f + 0.5f * 240.0f);
    EXPECT_EQ(out[1], 801.0f - (400.0f + 0.5f * 400.0f));
    // Fixed and integer forms: beyond the far plane only a negative y is refused.
    const int32_t f[12] = {256, 0, 0, 0, 0, 256, 0, 0, 0, 0, 256, 0};
    const float t[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    const float size[2] = {800.0f, 480.0f};
    float fo[2] = {9.0f, 9.0f};
    // The depth is 131072, the same as in the next call. Only the sign of y differs, so it alone
    // decides between success and refusal, and the refusal writes -1.
    EXPECT_EQ(gra_glhProjectfEx(100, 200, 2 * 65536 * 256 / 256, f, t, size, fo), 1);
    EXPECT_EQ(gra_glhProjectfEx(100, -200, 2 * 65536, f, t, size, fo), 0);
    EXPECT_EQ(fo[0], -1.0f);
    const int32_t l[4] = {0, 0, 0, 65536};
    const int32_t isize[2] = {800, 480};
    int32_t io[2] = {9, 9};
    ASSERT_EQ(gra_glhProjectfToInt(256, 512, 0, f, l, isize, io), 1);
    // 256 * 256 is 65536, which the shift by 16 takes back to one, so x lands a whole half width
    // right of the centre: 400 + 400 = 800.
    EXPECT_EQ(io[0], 400 + ((256 * 256 * 400) >> 16));
    EXPECT_EQ(gra_glhProjectfToInt(100, -200, 2 * 65536, f, l, isize, io), 0);
    EXPECT_EQ(io[0], -1);
    // A w below 1 (|w| < 65536) would divide by its integer part 0: not
    // projected, output untouched.
    const int32_t small[4] = {0, 0, 0, 30000};
    // The refusal above left -1 here. Setting 9 again lets the test tell an untouched output from
    // a refused one.
    io[0] = 9;
    EXPECT_EQ(gra_glhProjectfToInt(1, 1, 0, f, small, isize, io), 0);
    EXPECT_EQ(io[0], 9);
    const float zero[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    const int32_t none[12] = {0};
    // With an empty matrix and translation w is 0, and the call must report failure rather than
    // divide by it.
    EXPECT_EQ(gra_glhProjectfEx(1, 1, 1, none, zero, size, fo), 0);
}

// ---- Quaternions and the camera ------------------------------------------------------------------

TEST(QuaternionTest, ProductsAndMatricesMatchGlm)
{
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> v(-1.0f, 1.0f);
    for (int k = 0; k < 30; ++k) {
        float a[4] = {v(rng), v(rng), v(rng), v(rng)};
        float b[4] = {v(rng), v(rng), v(rng), v(rng)};
        float out[4];
        quat_Mul(out, a, b);
        // The engine's arrays hold x, y, z, w, whereas glm's constructor takes w first.
        const glm::quat ga(a[3], a[0], a[1], a[2]);
        const glm::quat gb(b[3], b[0], b[1], b[2]);
        const glm::quat gp = ga * gb;
        EXPECT_NEAR(out[0], gp.x, 1e-5f);
        EXPECT_NEAR(out[3], gp.w, 1e-5f);
        // To a matrix and back (both branches: the turn by almost half a
        // circle takes the largest diagonal entry).
        const float length = std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2] + a[3] * a[3]);
        // In every third round w is made almost zero, a turn of nearly half a circle. The array is
        // then no longer of unit length, so the expected matrix is built from the normalised
        // quaternion and the way back is compared with unit[i] / n.
        float unit[4] = {a[0] / length, a[1] / length, a[2] / length, k % 3 == 0 ? 0.0001f : a[3] / length};
        float matrix[16];
        quat_ConvertToMatrix(unit, matrix);
        // No transpose here: unlike the Euler matrix, the quaternion's matrix is in the
        // column-vector form.
        ExpectNearMatrix(matrix, glm::mat4_cast(glm::normalize(glm::quat(unit[3], unit[0], unit[1], unit[2]))),
                         1e-4f);
        float back[4];
        quat_ConvertFromMatrix(back, matrix);
        // A quaternion and its negative describe the same turn, so the one that comes back may
        // have either sign. The dot product tells which, and the comparison corrects for it.
        const float sign = back[3] * unit[3] + back[0] * unit[0] + back[1] * unit[1] + back[2] * unit[2] < 0 ? -1 : 1;
        const float n = std::sqrt(unit[0] * unit[0] + unit[1] * unit[1] + unit[2] * unit[2] + unit[3] * unit[3]);
        for (int i = 0; i < 4; ++i) {
            EXPECT_NEAR(sign * back[i], unit[i] / n, 2e-3f) << k << " " << i;
        }
    }
    const float forward[3] = {0.0f, 0.0f, 1.0f};
    const float up[3] = {0.0f, 1.0f, 0.0f};
    float q[4];
    quat_FromForwardUp(q, forward, up);
    float f[3];
    quat_GetForwardVector(f, q);
    EXPECT_NEAR(f[2], 1.0f, 1e-5f);
    float u[3];
    quat_GetUpVector(u, q);
    EXPECT_NEAR(u[1], 1.0f, 1e-5f);
}

TEST(CameraTest, TheResetTurnsFromTheBaseOrientationAndCopiesOnlyChanges)
{
    tagGCAMERA camera;
    std::memset(&camera, 0, sizeof(camera));
    // After the memset the base orientation would be four zeros, which is no rotation, so it must
    // be set before the reset turns from it.
    quat_Identity(camera.stBaseOrient);
    camera.fYaw = 0.7f;
    camera.fPitch = -0.3f;
    camera.fPitchOffset = 0.1f;
    camera_SetPosition(1.0f, 2.0f, 3.0f, &camera);
    camera_Reset(&camera);
    // Yaw about up after the pitch about right: Ry(yaw) Rx(pitch) as columns.
    const glm::mat4 one(1.0f);
    // The pitch offset is added to the pitch: -0.3 + 0.1 = -0.2.
    const glm::mat4 expected = glm::rotate(one, 0.7f, glm::vec3(0, 1, 0)) * glm::rotate(one, -0.2f, glm::vec3(1, 0, 0));
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            EXPECT_NEAR(camera.afCameraWork[4 * r + c], expected[c][r], 1e-5f);
        }
    }
    EXPECT_EQ(camera.afCameraWork[3], 1.0f);
    EXPECT_EQ(camera.afCameraWork[11], 3.0f);
    // The matrix is built in afCameraWork and then copied to afCamera, so after a reset with new
    // values the two must agree bit for bit.
    EXPECT_EQ(std::memcmp(camera.afCamera, camera.afCameraWork, sizeof(camera.afCamera)), 0);
    float before[16];
    std::memcpy(before, camera.afCamera, sizeof(before));
    camera_Reset(&camera);
    EXPECT_EQ(std::memcmp(camera.afCamera, before, sizeof(before)), 0);
    // The turns never accumulate.
    camera_SetCameraRot(-0.3f, 0.7f, &camera);
    // The same angles are set again, pitch before yaw. A reset that turned on from the last matrix
    // instead of the base orientation would give a different result here.
    camera_Reset(&camera);
    EXPECT_EQ(std::memcmp(camera.afCamera, before, sizeof(before)), 0);
}

// ---- Frustum ----------------------------------------------------------------------------------

TEST(FrustumPlaneTest, PlanesHoldTheFrustumAndABoxIsOutOnlyBehindOnePlane)
{
    // A row-vector view-projection: glm's perspective transposed.
    const glm::mat4 p = glm::perspective(0.8f, 1.6f, 1.0f, 100.0f);
    float m[16];
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            // glm's p[r] is column r, so storing it as row r performs the transposition.
            m[4 * r + c] = p[r][c];
        }
    }
    tagGFRUSTUM frustum;
    frustum_Create(&frustum, m);
    // The view looks along negative z, with the near plane at 1 and the far plane at 100. Hence
    // -10 is inside, 10 lies behind the eye and -150 is past the far plane.
    const float inside[3] = {0.0f, 0.0f, -10.0f};
    const float behind[3] = {0.0f, 0.0f, 10.0f};
    const float beyond[3] = {0.0f, 0.0f, -150.0f};
    EXPECT_EQ(frustum_IsPointIn(inside, frustum.afPlanes), 1);
    EXPECT_EQ(frustum_IsPointIn(behind, frustum.afPlanes), 0);
    EXPECT_EQ(frustum_IsPointIn(beyond, frustum.afPlanes), 0);
    // A box around the whole frustum has no corner inside it, yet it is seen.
    const float bigMin[3] = {-500.0f, -500.0f, -200.0f};
    const float bigMax[3] = {500.0f, 500.0f, 50.0f};
    EXPECT_EQ(frustum_IsBoxIn(bigMin, bigMax, frustum.afPlanes), 1);
    // A box crossing the frustum sideways, corners left and right of it.
    const float crossMin[3] = {-500.0f, -0.5f, -20.0f};
    const float crossMax[3] = {500.0f, 0.5f, -19.0f};
    // At a depth of 20 the frustum is only about 13.5 wide to each side, so every corner at -500
    // or 500 is outside. No single plane has all eight corners behind it, though, and the box
    // counts as seen.
    EXPECT_EQ(frustum_IsBoxIn(crossMin, crossMax, frustum.afPlanes), 1);
    const float awayMin[3] = {-1.0f, -1.0f, 5.0f};
    const float awayMax[3] = {1.0f, 1.0f, 8.0f};
    // The whole box lies behind the eye, so all its corners are behind the near plane and that one
    // plane rejects it.
    EXPECT_EQ(frustum_IsBoxIn(awayMin, awayMax, frustum.afPlanes), 0);
    float plane[4] = {3.0f, 0.0f, 4.0f, 0.0f};
    PlaneNormalize(plane);
    // The normal (3, 0, 4) has length 5, and 3 / 5 = 0.6.
    EXPECT_FLOAT_EQ(plane[0], 0.6f);
}

// ---- Model viewer ------------------------------------------------------------------------------

TEST(ModelViewTest, TurnsAndAnglesComeBack)
{
    float a[16];
    float b[16];
    Graph_SetXRotateMatrix16(a, 30.0f);
    Graph_SetZRotateMatrix16(b, 50.0f);
    float ba[16];
    // This must run first, because the next call writes its result over a. The two functions take
    // their operands in opposite order, and the bitwise match also shows that the second copes
    // with an output that is one of its inputs.
    gra_matF_x_matF(b, a, ba);
    Graph_MatrixMultiply16(a, a, b);
    EXPECT_EQ(std::memcmp(a, ba, sizeof(a)), 0);
    double turned[3];
    Graph_RotatePoint3D(3.0, -2.0, 5.0, 20.0f, -35.0f, 70.0f, turned);
    float back[3];
    // Takes the same three angles, not negated ones, and undoes the turn itself. The tolerance
    // covers the narrowing of the turned point to float.
    Graph_GetOriginalPoint3D(back, static_cast<float>(turned[0]), static_cast<float>(turned[1]),
                             static_cast<float>(turned[2]), 20.0f, -35.0f, 70.0f);
    EXPECT_NEAR(back[0], 3.0f, 1e-4f);
    EXPECT_NEAR(back[1], -2.0f, 1e-4f);
    EXPECT_NEAR(back[2], 5.0f, 1e-4f);
    // The turn is gra_matF_set_euler's for the same angles in radians.
    const float radians[3] = {20.0f * 0.01745329238474369f, -35.0f * 0.01745329238474369f,
                              70.0f * 0.01745329238474369f};
    float m[16];
    gra_matF_set_euler(radians, m);
    const float p[4] = {3.0f, -2.0f, 5.0f, 1.0f};
    float q[4];
    gra_matF_x_point4F_C(m, p, q);
    EXPECT_NEAR(q[0], turned[0], 1e-4);
    EXPECT_NEAR(q[2], turned[2], 1e-4);
    // The ends 0 and 90 come back exactly, while an angle between them is made smaller.
    EXPECT_EQ(Graph_GetLatAngle(10.0, 90.0), 90.0f);
    EXPECT_EQ(Graph_GetLatAngle(10.0, 0.0), 0.0f);
    EXPECT_LT(Graph_GetLatAngle(10.0, 45.0), 45.0f);
}

TEST(ModelViewTest, PointInPolygonCountsLowerEndsAndNotUpperOnes)
{
    // A triangle with a horizontal edge at y = 0.
    const float triangle[9] = {0.0f, 0.0f, 0.0f, 10.0f, 0.0f, 0.0f, 0.0f, 10.0f, 0.0f};
    struct Case {
        float x;
        float y;
        int32_t inside;
    };
    // Points on the outline depend on the side: (2, 0) on the bottom edge counts as inside, (5, 5)
    // on the slanted edge and the top corner (0, 10) do not. Points just past the outline, such as
    // (2, -0.1), are outside.
    const Case cases[] = {{2.0f, 2.0f, 1}, {2.0f, 0.0f, 1}, {-1.0f, 5.0f, 0},  {6.0f, 6.0f, 0},
                          {0.0f, 10.0f, 0}, {5.0f, 5.0f, 0}, {-0.1f, 0.0f, 0}, {2.0f, -0.1f, 0}};
    for (const Case &c : cases) {
        EXPECT_EQ(Graph_PtInPolygonXY(c.x, c.y, triangle, 3), c.inside) << c.x << "," << c.y;
    }
    // A count of zero makes an empty polygon, which contains nothing even though the array holds
    // points.
    EXPECT_EQ(Graph_PtInPolygonXY(1.0f, 1.0f, triangle, 0), 0);
}

TEST(ModelViewTest, PickingFindsTheTriangleUnderThePointAndTheArcBallTurns)
{
    // A square of two triangles in the plane z = 5 facing the viewer, and a
    // triangle behind it facing away.
    const tagGMODELVERTEX front1[3] = {{-1, -1, 5}, {1, -1, 5}, {1, 1, 5}};
    const tagGMODELVERTEX front2[3] = {{-1, -1, 5}, {1, 1, 5}, {-1, 1, 5}};
    const tagGMODELVERTEX back[3] = {{-1, -1, -5}, {1, -1, -5}, {1, 1, -5}};
    // The triangle facing away comes first and covers the same x and y as front1. A picker that
    // ignored the facing could return 0 for the first point below instead of 1.
    const tagGMODELTRIANGLE triangles[3] = {{{0, 0}, back}, {{0, 0}, front1}, {{0, 0}, front2}};
    const tagGMODEL model = {triangles};
    float identity[16];
    gra_matF_identity(identity);
    float hit[3] = {0.0f, 0.0f, 0.0f};
    EXPECT_EQ(GetPointToTRPlaneIntersectEx(hit, 0.5f, -0.2f, identity, &model, 3), 1);
    EXPECT_NEAR(hit[0], 0.5f, 1e-5f);
    EXPECT_NEAR(hit[1], -0.2f, 1e-5f);
    EXPECT_NEAR(hit[2], 5.0f, 1e-5f);
    // The result is the triangle's index, or -1 for a miss. This point lies above the diagonal y =
    // x, so it belongs to the second half of the square, at index 2.
    EXPECT_EQ(GetPointToTRPlaneIntersectEx(hit, -0.5f, 0.6f, identity, &model, 3), 2);
    EXPECT_EQ(GetPointToTRPlaneIntersectEx(hit, 3.0f, 3.0f, identity, &model, 3), -1);
    EXPECT_EQ(GetPointToTRPlaneIntersectEx(hit, 0.0f, 0.0f, identity, &model, 0), -1);
    const float edgeOn[9] = {0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f};
    const float none[3] = {0.0f, 0.0f, 0.0f};
    // This triangle lies in the plane x = 0 and is seen edge-on along z, so the line of sight has
    // no single meeting point with it.
    EXPECT_EQ(Graph_GetPointToTRPlanePX(edgeOn, none, 0.0f, 0.0f, hit), 0);

    tagGARCBALL ball;
    std::memset(&ball, 0, sizeof(ball));
    const float start[3] = {0.0f, 0.0f, 10.0f};
    // Stores the start point and the squared radius in ball. The drag below measures its turn from
    // them, so this call has to come first.
    Graph_ArcBallSetStartPoint(&ball, identity, start);
    EXPECT_EQ(ball.fRadius2, 100.0f);
    // On a sphere of radius 10, x = 10 sin 0.3 has z = 10 cos 0.3. The point is therefore 0.3
    // radians from the start, and going from z towards x is a positive turn about y.
    const float to[2] = {10.0f * std::sin(0.3f), 0.0f};
    float axisAngle[4];
    Graph_ArcBallDrag(to, axisAngle, &ball);
    EXPECT_NEAR(axisAngle[3], 0.3f, 1e-4f);
    EXPECT_NEAR(axisAngle[1], 1.0f, 1e-5f);
    float r[16];
    Graph_RotateArbitraryAxisMatrix(r, axisAngle);
    // The axis-angle matrix is in the row-vector form, so glm's is transposed for the comparison.
    ExpectNearMatrix(r, glm::transpose(glm::rotate(glm::mat4(1.0f), 0.3f, glm::vec3(0, 1, 0))), 1e-5f);
    const float outside[2] = {20.0f, 0.0f};
    float onRim[3];
    Graph_ArcBallMapToSphere(outside, onRim, &ball);
    EXPECT_NEAR(onRim[0], 5.0f, 1e-5f);
    EXPECT_EQ(onRim[2], 0.0f);
}

}  // namespace
