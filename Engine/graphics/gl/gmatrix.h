/*
 * Matrices, vectors and small calculators of the OpenGL ES 2 backend.
 *
 * A matrix is 16 consecutive floats in the layout OpenGL ES receives with
 * transpose false (elements 12, 13, 14 hold a translation). The product
 * P(A, B) = m_matF_x_matF(A, B, out) is out[4i + j] = sum_k A[4i + k] B[4k + j];
 * in GL's column-vector reading that is B x A: a point is moved by A first,
 * then by B.
 *
 * Pure arithmetic on caller memory; used by the GL state layer, the texture
 * makers and the renderers. Trigonometry comes from the engine's numeric
 * helpers.
 */
#ifndef NAVI_ENGINE_GMATRIX_H
#define NAVI_ENGINE_GMATRIX_H

#include "Engine/frame/api/gtypes.h"

GEXTERN_C_BEGIN

typedef struct tagGVEC2F {
    float x;
    float y;
} tagGVEC2F;

typedef struct tagGVEC3F {
    float x;
    float y;
    float z;
} tagGVEC3F;

/* ---- Matrices ------------------------------------------------------------------ */

void m_matF_identity(float *m);
/* m[3], m[7], m[11] = p (the last column of the row-major reading). */
void m_matF_set_point(float *m, const tagGVEC3F *p);
/* Scales elements 4r + 0, 4r + 1, 4r + 2 by s.x, s.y, s.z for every row r. */
void m_matF_scale(float *m, const tagGVEC3F *s);
/* Rotation from three angles in radians; an angle within 1e-5 of zero counts as zero. */
void m_matF_set_euler(const tagGVEC3F *angles, float *m);
/* out = P(a, b); out may not alias a or b. */
void m_matF_x_matF(const float *a, const float *b, float *out);
void m_matF_transpose(float *m);
/* The rotation part of m applied to v. */
void m_matF_x_vectorF(const float *m, const tagGVEC3F *v, tagGVEC3F *out);
/* Determinant of the upper-left 3x3 block. */
float m_matF_determinant(const float *m);
/* In place: the 3x3 block becomes its inverse (no test for a singular block)
 * and elements 3, 7, 11 the negated inverse applied to them. */
void m_matF_inverse(float *m);
/* Perspective frustum. */
void m_matF_projection(float *m, float l, float r, float b, float t, float n, float f);
/* Orthographic projection. */
void GMatrix_GetOrtho(float *m, float l, float r, float b, float t, float n, float f);
/* Sine and cosine of an angle in radians. */
void mSinCos(float angle, float *s, float *c);
void swap(int32_t *a, int32_t *b);

/* ---- Vectors ------------------------------------------------------------------- */

void GVec_InitVec2f(float x, float y, tagGVEC2F *out);
void GVec_InitVec3f(float x, float y, float z, tagGVEC3F *out);
void GVec_AddVec2f(tagGVEC2F a, tagGVEC2F b, tagGVEC2F *out);
void GVec_AddVec3f(tagGVEC3F a, tagGVEC3F b, tagGVEC3F *out);
void GVec_SubVec2f(tagGVEC2F a, tagGVEC2F b, tagGVEC2F *out);
void GVec_SubVec3f(tagGVEC3F a, tagGVEC3F b, tagGVEC3F *out);
void GVec_MulVec2f(tagGVEC2F a, float k, tagGVEC2F *out);
void GVec_MulVec3f(tagGVEC3F a, float k, tagGVEC3F *out);
/* Division by d; the zero vector when d lies strictly between
 * -1.1920929e-7 and 1e-6. */
void GVec_DivVec2f(tagGVEC2F a, float d, tagGVEC2F *out);
void GVec_DivVec3f(tagGVEC3F a, float d, tagGVEC3F *out);
/* Estimated length of the components truncated to integers (GCalc_DistFast2D). */
float GVec_LenVec2f(tagGVEC2F a);
float GVec_LenVec3f(tagGVEC3F a);
/* Divides by the GCalc_DistFast2D length; a vector of length 0 gives (0, 0). */
void GVec_Normalize2f(tagGVEC2F a, tagGVEC2F *out);
/* (-y, x). */
void GVec_RotateVec2f_90(tagGVEC2F a, tagGVEC2F *out);
/* (-z, y, x): a quarter turn about the vertical axis. */
void GVec_RotateVec3f_90(tagGVEC3F a, tagGVEC3F *out);
/* (x c - y s, y c + x s). */
void GVec_RotateVec2f(tagGVEC2F a, float c, float s, tagGVEC2F *out);
/* The same with the table cosine and sine of an angle in degrees. */
void GVec_RotateVec2f_Deg(tagGVEC2F a, float degrees, tagGVEC2F *out);
/* (a - b) x (b - c), normalised when its length is at least 1e-6. */
void GVec_GetNormal3f(tagGVEC3F a, tagGVEC3F b, tagGVEC3F c, tagGVEC3F *out);

/* ---- Calculators --------------------------------------------------------------- */

/* Smallest power of two not below n (0 and 1 give 1); 0 when n exceeds 2^30. */
int32_t GCalc_MinPowOf2(int32_t n);
/* Integer length estimate without a square root: about max + 0.375 min. */
int32_t GCalc_DistFast2D(int32_t dx, int32_t dy);
/* Intersection of the line through points 1 and 2 with the line through 3
 * and 4: 1 and (*x, *y), or 0 (outputs untouched) for a degenerate or
 * parallel pair. */
int32_t GCalc_LineIntersection(float x1, float y1, float x2, float y2, float x3, float y3, float x4,
                               float y4, float *x, float *y);

GEXTERN_C_END

#endif
