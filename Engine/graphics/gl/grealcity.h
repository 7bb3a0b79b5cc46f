/*
 * The real-city scene of the OpenGL ES 2 backend: a detailed 3D city block
 * (textured building models, optionally lit) and many instances of a few
 * shared models such as trees. Scene and shared models may draw straight
 * from GPU buffers made by GGL_GenVBO. Shared models of types 0 to 4 are
 * transparent foliage: sorted back to front and drawn without depth writes
 * after the opaque ones. Called from the entry points (grender.h); GL
 * thread only.
 */
#ifndef NAVI_ENGINE_GREALCITY_H
#define NAVI_ENGINE_GREALCITY_H

#include "Engine/frame/api/gtypes.h"
#include "Engine/graphics/ggi_contract.h"

GEXTERN_C_BEGIN

/* Shared model types 0 to this value are foliage. */
#define GRCT_FOLIAGE_LAST 4

/* One entry of the foliage sort list. */
typedef struct tagGRCTSORT {
    int32_t nIndex;
    int32_t anSpare[2];
    float fKey;
} tagGRCTSORT;

/* Draws one model; textures are the scene's (or the entry's) ids. 1. */
int32_t GRrealCity_DrawOneModel(const tagGGIRCTMODEL *model, const uint32_t *textures, int32_t normals,
                                int32_t buffer, int32_t lighting);
/* Sorts entries first to last by decreasing key. */
void QuickSort_Tree(tagGRCTSORT *entries, int32_t first, int32_t last);
void SwapTree(tagGRCTSORT *a, tagGRCTSORT *b);
/* Forgets the shared tables. */
void GRealCity_Init(void);

GEXTERN_C_END

#endif
