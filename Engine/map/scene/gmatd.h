/*
 * Camera and transformation matrices of the side-plane camera, in double
 * precision.
 *
 * The camera rebuild of the map object keeps three 3D matrices of the
 * dependency's form (a 3 x 3 rotation applied to column vectors, then a
 * translation: 12 values) and a perspective viewport. The dependency builds
 * them in single precision; these are the same definitions evaluated in
 * double precision, with angles in 1/256 turns and the field of view in the
 * same unit.
 */
#ifndef NAVI_ENGINE_SCENE_GMATD_H
#define NAVI_ENGINE_SCENE_GMATD_H

#include "Engine/frame/api/gtypes.h"

GEXTERN_C_BEGIN

/* out = v x in + t, for a column vector in. */
typedef struct tagGMATRIXD {
    double v[3][3];
    double t[3];
} tagGMATRIXD;

/* The perspective viewport: scale and offset of both axes. */
typedef struct tagGPROJVIEWPORT {
    double dXScale;
    double dYScale;
    double dXOffset;
    double dYOffset;
} tagGPROJVIEWPORT;

/* Scale, then rotations about x, y and z (1/256 turns), then translation. */
void matd_get_transformation_matrix(tagGMATRIXD *m, double scale, double xrot, double yrot, double zrot, double x,
                                    double y, double z);
/* Camera at (x, y, z) looking along front with up, field of view fov (1/256
 * turns) and aspect ratio. */
void matd_get_camera_matrix(tagGMATRIXD *m, double x, double y, double z, double xfront, double yfront,
                            double zfront, double xup, double yup, double zup, double fov, double aspect);
/* out = m2 applied after m1; out may not be m1 or m2. */
void matd_matrix_mul(const tagGMATRIXD *m1, const tagGMATRIXD *m2, tagGMATRIXD *out);
/* The viewport of the perspective projection: x, y, width and height. */
void matd_set_projection_viewport(int32_t x, int32_t y, int32_t w, int32_t h);
/* The viewport set last. */
const tagGPROJVIEWPORT *matd_get_projection_viewport(void);

GEXTERN_C_END

#endif
