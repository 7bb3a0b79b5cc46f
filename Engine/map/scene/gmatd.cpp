/*
 * Double-precision side-plane matrices (see gmatd.h). Called by the camera
 * rebuild of the map object (camera.cpp) only.
 */
#include "Engine/map/scene/gmatd.h"

#include <cmath>

namespace {

constexpr double kPi = 3.14159265358979323846;
/* Quarter turn in 1/256 turns: the camera's half field of view is measured
 * from it. */
constexpr double kQuarterTurn = 64.0;

double TurnSin(double a) { return std::sin(a * kPi / 128.0); }
double TurnCos(double a) { return std::cos(a * kPi / 128.0); }
double TurnTan(double a) { return std::tan(a * kPi / 128.0); }

void Normalize(double *x, double *y, double *z)
{
    const double length = std::sqrt(*x * *x + *y * *y + *z * *z);
    *x /= length;
    *y /= length;
    *z /= length;
}

tagGPROJVIEWPORT s_stViewport = {1.0, 1.0, 0.0, 0.0};

}  // namespace

void matd_get_transformation_matrix(tagGMATRIXD *m, double scale, double xrot, double yrot, double zrot, double x,
                                    double y, double z)
{
    const double sinX = TurnSin(xrot);
    const double cosX = TurnCos(xrot);
    const double sinY = TurnSin(yrot);
    const double cosY = TurnCos(yrot);
    const double sinZ = TurnSin(zrot);
    const double cosZ = TurnCos(zrot);
    const double sinXsinY = sinX * sinY;
    const double cosXsinY = cosX * sinY;

    m->v[0][0] = (cosY * cosZ) * scale;
    m->v[0][1] = (cosY * sinZ) * scale;
    m->v[0][2] = (-sinY) * scale;

    m->v[1][0] = ((sinXsinY * cosZ) - (cosX * sinZ)) * scale;
    m->v[1][1] = ((sinXsinY * sinZ) + (cosX * cosZ)) * scale;
    m->v[1][2] = (sinX * cosY) * scale;

    m->v[2][0] = ((cosXsinY * cosZ) + (sinX * sinZ)) * scale;
    m->v[2][1] = ((cosXsinY * sinZ) - (sinX * cosZ)) * scale;
    m->v[2][2] = (cosX * cosY) * scale;

    m->t[0] = x;
    m->t[1] = y;
    m->t[2] = z;
}

void matd_get_camera_matrix(tagGMATRIXD *m, double x, double y, double z, double xfront, double yfront,
                            double zfront, double xup, double yup, double zup, double fov, double aspect)
{
    /* 'In front' as a unit vector, pointing back at the viewer. */
    Normalize(&xfront, &yfront, &zfront);
    xfront = -xfront;
    yfront = -yfront;
    zfront = -zfront;

    /* 'Up' at right angles to 'in front', as a unit vector. */
    const double d = xup * xfront + yup * yfront + zup * zfront;
    xup -= d * xfront;
    yup -= d * yfront;
    zup -= d * zfront;
    Normalize(&xup, &yup, &zup);

    /* Sideways: up x front. */
    const double xside = yup * zfront - zup * yfront;
    const double yside = zup * xfront - xup * zfront;
    const double zside = xup * yfront - yup * xfront;

    tagGMATRIXD camera;
    camera.v[0][0] = xside;
    camera.v[0][1] = yside;
    camera.v[0][2] = zside;
    camera.v[1][0] = xup;
    camera.v[1][1] = yup;
    camera.v[1][2] = zup;
    camera.v[2][0] = xfront;
    camera.v[2][1] = yfront;
    camera.v[2][2] = zfront;
    camera.t[0] = -(x * xside + y * yside + z * zside);
    camera.t[1] = -(x * xup + y * yup + z * zup);
    camera.t[2] = -(x * xfront + y * yfront + z * zfront);

    /* Aspect ratio and field of view as a scaling. */
    const double width = TurnTan(kQuarterTurn - fov / 2.0);
    tagGMATRIXD scale = {{{width, 0.0, 0.0}, {0.0, -aspect * width, 0.0}, {0.0, 0.0, -1.0}}, {0.0, 0.0, 0.0}};

    matd_matrix_mul(&camera, &scale, m);
}

void matd_matrix_mul(const tagGMATRIXD *m1, const tagGMATRIXD *m2, tagGMATRIXD *out)
{
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            out->v[i][j] = (m1->v[0][j] * m2->v[i][0]) + (m1->v[1][j] * m2->v[i][1]) + (m1->v[2][j] * m2->v[i][2]);
        }
        out->t[i] = (m1->t[0] * m2->v[i][0]) + (m1->t[1] * m2->v[i][1]) + (m1->t[2] * m2->v[i][2]) + m2->t[i];
    }
}

void matd_set_projection_viewport(int32_t x, int32_t y, int32_t w, int32_t h)
{
    /* Whole-pixel halves, as the dependency takes them. */
    s_stViewport.dXScale = w / 2;
    s_stViewport.dYScale = h / 2;
    s_stViewport.dXOffset = x + w / 2;
    s_stViewport.dYOffset = y + h / 2;
}

const tagGPROJVIEWPORT *matd_get_projection_viewport(void) { return &s_stViewport; }
