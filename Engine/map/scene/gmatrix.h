/*
 * Float maths of the 3D map view: 4x4 matrices, projection of points to
 * viewport pixels (float, mixed fixed-point and integer forms), Euler
 * rotations, an affine inverse, quaternions, the camera record with its
 * reset, and view-frustum planes with point and box tests.
 *
 * Plain functions over caller-owned arrays: no state, no allocation. Used by
 * the camera rebuild and the transforms of the map object (camera.cpp,
 * transform.cpp), the first-person view (pitch.cpp), the frustum helpers
 * (frustum.cpp) and the model viewer (modelview.cpp).
 *
 * Two readings of a matrix m[0..15]:
 *   - point transforms (gra_matF_x_point4F_C, the projections, frustum_Create)
 *     multiply a row vector {x, y, z, w} on the left:
 *     out[j] = x m[j] + y m[4+j] + z m[8+j] + w m[12+j];
 *   - the builders gra_matF_projection, gra_matF_set_euler_point and
 *     gra_matF_inverse work in column-vector form (translation in m[3], m[7],
 *     m[11]); the camera set-up transposes such a matrix once before use.
 * gra_matF_x_matF(A, B, out) is out[4i+j] = sum_k A[4i+k] B[4k+j]: for row
 * vectors, A first, then B.
 *
 * Arithmetic is single precision except where a function says otherwise;
 * sines, cosines and roots are taken in double (Gsin, Gcos, Gsqrt) and
 * narrowed.
 */
#ifndef NAVI_ENGINE_SCENE_GMATRIX_H
#define NAVI_ENGINE_SCENE_GMATRIX_H

#include "Engine/frame/api/gtypes.h"

GEXTERN_C_BEGIN

/* Camera of a map object: the map camera (type 0) or the first-person
 * camera (type 1). */
#define GCAMERA_MAP 0
#define GCAMERA_FIRST_PERSON 1

typedef struct tagGCAMERA {
    int32_t nCameraType;
    float fYaw;             /* radians, about the scene's up axis */
    float fPitch;           /* radians; with fPitchOffset the turn about the right axis */
    float fPitchOffset;
    float fPosX;
    float fPosY;            /* the height */
    float fPosZ;
    float stBaseOrient[4];  /* quaternion {x, y, z, w} the turns start from */
    float afCamera[16];     /* column-vector form, translation in m[3], m[7], m[11] */
    float afCameraWork[16]; /* what camera_Reset builds */
} tagGCAMERA;

/* Six planes {a, b, c, d} in the order near, far, left, right, top, bottom,
 * and the matrix they were taken from. */
#define GFRUSTUM_PLANES 6
typedef struct tagGFRUSTUM {
    float afPlanes[GFRUSTUM_PLANES][4];
    float afMatrix[16];
} tagGFRUSTUM;

/* ---- Used by the scene ----------------------------------------------------- */

void gra_matF_identity(float *m);
/* Perspective frustum in column-vector form; the arguments come right before
 * left and bottom before top. */
void gra_matF_projection(float *out, float r, float l, float b, float t, float n, float f);
void gra_matF_transpose(float *m);
/* out = A B; out must be a third matrix. */
void gra_matF_x_matF(const float *a, const float *b, float *out);
/* out = {x, y, z, w} m; out must not be the point. */
void gra_matF_x_point4F_C(const float *m, const float *point, float *out);
/* Rotation by Euler angles {a, b, c} in radians (about y by b, then x by a,
 * then z by c, for row vectors). */
void gra_matF_set_euler(const float *angles, float *out);
void gra_matF_set_euler_point(const float *angles, const float *translation, float *out);
/* Affine inverse in place (column-vector form); a singular block is not
 * detected. */
void gra_matF_inverse(float *m);
/* Scene point to viewport pixels {x, y, zn, 1}: 1, or 0 when w is about 0
 * (out untouched) or the point lies beyond the far plane or behind the eye
 * (out {-1, -1}). viewport: {left, top, right, bottom}. */
int32_t gra_glhProjectf(float x, float y, float z, const float *m, const int32_t *viewport, float *out);
/* Integer point, matrix rows 0-2 times 256 in f (12 int32), last row as
 * floats in t, viewport size {w, h} as floats: out {x, y}; 1 or 0. */
int32_t gra_glhProjectfEx(int32_t x, int32_t y, int32_t z, const int32_t *f, const float *t, const float *size,
                          float *out);
/* The same in integer arithmetic, last row times 65536 in l, size {w, h} as
 * int32: 1 or 0. A w below 1 in magnitude (|w| < 65536) is not projected. */
int32_t gra_glhProjectfToInt(int32_t x, int32_t y, int32_t z, const int32_t *f, const int32_t *l, const int32_t *size,
                             int32_t *out);
void quat_Identity(float *q);
/* Rebuilds afCameraWork from the turns and the position; afCamera takes it
 * over when it differs. */
void camera_Reset(tagGCAMERA *camera);
float PlaneDotCoord(const float *plane, const float *point);

/* ---- The rest of the library ----------------------------------------------- */

void gra_swap(float *a, float *b);
int32_t gra_glhReProjectf(float sx, float sy, const float *m, const int32_t *viewport, float *out);
void gra_matF_x_vectorF(const float *m, const float *v, float *out);
void gra_mSinCos(float angle, float *s, float *c);
float gra_matF_determinant(const float *m);
void gra_Ortho(float p0, float p1, float p2, float p3, float p4, float p5, float *out);
void Matrix_Init(float *m, float m0, float m1, float m2, float m3, float m4, float m5, float m6, float m7, float m8,
                 float m9, float m10, float m11, float m12, float m13, float m14, float m15);
void Matrix_SetBasisVectors(float *m, const float *u, const float *v, const float *w);
void quat_Mul(float *out, const float *a, const float *b);
void quat_ConvertToMatrix(const float *q, float *out);
void quat_ConvertFromMatrix(float *out, const float *m);
void quat_ConvertFromAxisAngle(float *out, const float *axis, float angle);
void quat_Rotate(float *q, const float *axis, float angle);
void quat_FromForwardUp(float *out, const float *forward, const float *up);
void quat_ConvertFromEulerAngle(float *out, float a, float b, float c);
void quat_GetRightVector(float *out, const float *q);
void quat_GetUpVector(float *out, const float *q);
void quat_GetForwardVector(float *out, const float *q);
void camera_SetPosition(float x, float y, float z, tagGCAMERA *camera);
void camera_SetCameraRot(float pitch, float yaw, tagGCAMERA *camera);
void PlaneNormalize(float *plane);
void frustum_Create(tagGFRUSTUM *frustum, const float *m);
/* 1 when the point lies on the positive side of all six planes. */
int32_t frustum_IsPointIn(const float *point, const float (*planes)[4]);
/* 0 only when all eight corners of the box lie outside one plane, else 1. */
int32_t frustum_IsBoxIn(const float *boxMin, const float *boxMax, const float (*planes)[4]);

GEXTERN_C_END

#endif
