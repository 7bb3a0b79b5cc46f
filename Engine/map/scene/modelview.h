/*
 * Model viewer: a freely turnable 3D model in a viewport (a globe or another
 * model that a pointer turns with an arc-ball). Rotation and scale matrices
 * from angles in degrees, rotation of single points, the angles of a matrix,
 * picking of the model triangle under a screen point, and the arc-ball.
 *
 * Plain functions over caller-owned data. Matrices follow gmatrix.h (16
 * floats, row vectors on the left); angles in degrees are turned into
 * radians with the float constant 0.01745329238474369. The map views do not
 * use this viewer: it belongs to the engine's interface only.
 */
#ifndef NAVI_ENGINE_SCENE_MODELVIEW_H
#define NAVI_ENGINE_SCENE_MODELVIEW_H

#include "Engine/frame/api/gtypes.h"

GEXTERN_C_BEGIN

/* A model triangle: the third word of its table entry points at three
 * consecutive vertices, each beginning with x, y, z floats. */
typedef struct tagGMODELVERTEX {
    float x;
    float y;
    float z;
} tagGMODELVERTEX;

typedef struct tagGMODELTRIANGLE {
    int32_t anWord[2];
    const tagGMODELVERTEX *pVertices;
} tagGMODELTRIANGLE;

typedef struct tagGMODEL {
    const tagGMODELTRIANGLE *pTriangles;
} tagGMODEL;

typedef struct tagGMODELVIEW {
    int32_t nWidth;
    int32_t nHeight;
    float fScale;            /* model units per pixel */
    float afModel[16];       /* the model's orientation */
    float afAngles[3];       /* degrees about x, y, z */
    const tagGMODEL *pModel;
    int32_t nTriangles;
} tagGMODELVIEW;

typedef struct tagGARCBALL {
    float afStart[3];
    float afEnd[3];
    float afStartModel[16];
    float fRadius2;
    int32_t bActive;
} tagGARCBALL;

void Graph_SetXRotateMatrix16(float *out, float degrees);
void Graph_SetYRotateMatrix16(float *out, float degrees);
void Graph_SetZRotateMatrix16(float *out, float degrees);
void Graph_SetScaleMatrix16(float *out, float s);
/* out = B A; out may be A or B. */
void Graph_MatrixMultiply16(float *out, const float *a, const float *b);
/* out = M R; out may be M. */
void Graph_GetXRotateMatrix(float *out, const float *m, float degrees);
void Graph_GetYRotateMatrix(float *out, const float *m, float degrees);
void Graph_GetZRotateMatrix(float *out, const float *m, float degrees);
/* out = M diag(b/a, b/a, b/a, 1). */
void Graph_GetNewScaleMatrix(float *out, const float *m, float a, float b);
void Graph_GetNewScaleMatrixEx(float *out, const float *m, float a, float b);
void Graph_VectorMatrixMultiply(float x, float y, float z, const float *m, float *out);
void Graph_GetRotatePoint3DB(float *out, float x, float y, float z, const float *m);
void Graph_GetRotatePoint3DEx(float *out, float x, float y, float z, int32_t w0, int32_t w1, int32_t w2, int32_t w3,
                              int32_t w4, const float *m);
void Graph_RotatePoint3D(double x, double y, double z, float a, float b, float c, double *out);
void Graph_GetRotatePoint3D(double *out, double x, double y, double z, float a, float b, float c);
void Graph_GetNewPoint3D(float x, float y, float z, float a, float b, float c, float *out);
void Graph_GetOriginalPoint3D(float *out, float x, float y, float z, float a, float b, float c);
void Graph_GetRotateAngle16(float *a, float *b, float *c, const float *m);
void Graph_GetNormalVector(float *out, const float *p0, const float *p1, const float *p2, const float *p3);
int32_t Graph_PtInPolygonXY(float x, float y, const float *points, int32_t count);
int32_t Graph_Get3DPoint(int32_t width, int32_t height, int32_t sx, int32_t sy, float scale, float *out);
int32_t Graph_GetPointToTRPlanePX(const float *triangle, const float *angles, float px, float py, float *out);
int32_t GetPointToTRPlaneIntersectEx(float *out, float px, float py, const float *m, const tagGMODEL *model,
                                     int32_t count);
int32_t Graph_GetPointToTRPlanePXEx(float px, float py, const float *angles, const tagGMODEL *model, int32_t count,
                                    float *out);
int32_t Graph_GetScrToTRPlaneIntersect(const tagGMODELVIEW *view, int32_t sx, int32_t sy, float *out);
int32_t Graph_GetScrToTRPlanePXEx(const tagGMODELVIEW *view, int32_t sx, int32_t sy, float *out);
float Graph_GetLatAngle(double longitude, double latitude);
void Graph_ArcBallSetStartPoint(tagGARCBALL *ball, const float *matrix, const float *point);
void Graph_ArcBallMapToSphere(const float *point, float *out, const tagGARCBALL *ball);
void Graph_ArcBallDrag(const float *point, float *axisAngle, tagGARCBALL *ball);
void Graph_Vector3fCross(float *out, const float *a, const float *b);
float Graph_Vector3fLengthSquared(const float *v);
float Graph_Vector3fDot(const float *a, const float *b);
void Graph_RotateArbitraryAxisMatrix(float *out, const float *axisAngle);
void Graph_GetMoveMatrix(tagGMODELVIEW *view, int32_t sx, int32_t sy, tagGARCBALL *ball);
int32_t Graph_MouseClickSetArcBall(tagGMODELVIEW *view, int32_t sx, int32_t sy, tagGARCBALL *ball);
void Graph_MouseClickMoveBall(tagGMODELVIEW *view, int32_t sx, int32_t sy);

GEXTERN_C_END

#endif
