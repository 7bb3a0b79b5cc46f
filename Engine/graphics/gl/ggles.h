/*
 * GL function table and shader programs of the OpenGL ES 2 backend.
 *
 * The backend never calls OpenGL ES directly: GGles_Init copies the address
 * of every OpenGL ES 2.0 entry point into the table of pointers __gl<Name>
 * (142 of them), and every later GL call goes through that table. The same
 * start-up compiles and links the six shader programs every drawing of the
 * backend uses. Only the GL state layer (glcm.h) calls GGles_Init and
 * GGles_UnInit.
 *
 * The addresses come from the host: it registers the loader of its GL layer
 * (on Linux eglGetProcAddress, platform/gl) with GGles_SetProcAddressLoader
 * before the backend starts. This header declares no GL prototypes, so a
 * direct GL call in the backend does not compile.
 */
#ifndef NAVI_ENGINE_GGLES_H
#define NAVI_ENGINE_GGLES_H

#ifndef GL_GLES_PROTOTYPES
#define GL_GLES_PROTOTYPES 0
#endif
#include <GLES2/gl2.h>

#include "Engine/frame/api/gtypes.h"

GEXTERN_C_BEGIN

/* ---- Function table ---------------------------------------------------------- */

#define GGLES_FN(name, NAME) extern PFNGL##NAME##PROC __gl##name;
#include "Engine/graphics/gl/ggles_functions.inc"
#undef GGLES_FN

/* Number of entry points in the table. */
#define GGLES_FUNCTION_COUNT 142

/* The host's GL entry-point loader: the address of a GL function by its name
 * ("glViewport"), or null. */
typedef void *(*GGLPROCADDRESSLOADER)(const char *name);

/* Registers the loader GGles_Init fills the table from (null unregisters). */
void GGles_SetProcAddressLoader(GGLPROCADDRESSLOADER loader);

/* ---- Shader programs ----------------------------------------------------------- */

/* Program numbers (GLCM_Shader). */
#define GSHADER_COLOR 0         /* flat colour */
#define GSHADER_TEXTURE 1       /* plain texture */
#define GSHADER_TEXTURE_TINT 2  /* texture x colour, texels with alpha <= 0.1 dropped */
#define GSHADER_ALPHA_MASK 3    /* colour with the texture's alpha as mask */
#define GSHADER_LIT_ALPHA 4     /* lit texture, alpha of the colour */
#define GSHADER_LIT_TWO 5       /* lit texture, two lights */
#define GSHADER_COUNT 6

/* Vertex attribute locations, the same in every program. */
#define GSHADER_ATTR_VERTEX 0   /* "inVertex", 3 floats */
#define GSHADER_ATTR_TEXCOORD 1 /* "inTexCoord", 2 floats */
#define GSHADER_ATTR_NORMAL 2   /* "inNormal", 3 floats */

/* Longest info log kept from a shader or a program (characters). */
#define GSHADER_LOG_MAX 511

/* One program: its shader objects, the program object and the locations of
 * its uniforms (0 where the program has no such uniform). */
typedef struct tagGSHADERPROG {
    uint32_t unVertexShader;
    uint32_t unFragmentShader;
    uint32_t unProgram;
    int32_t nMatrixMVP;   /* "inMatrixMVP" */
    int32_t nColor;       /* "inColor" */
    int32_t nTexture;     /* "inTexture" */
} tagGSHADERPROG;

/* The matrix and shader block of the backend. The four matrices are 16
 * floats each (their use: glcm.h). */
typedef struct tagGSHADERS {
    float afModelView[16];
    float afProjection[16];
    float af2D[16];
    float afMVP[16];
    tagGSHADERPROG astProg[GSHADER_COUNT];
} tagGSHADERS;

extern tagGSHADERS g_Shaders;
/* 2 once the shaders are ready: the widest line drawn with GL line primitives. */
extern int32_t g_GlesValue;

/* Fills the table, then GGles_InitV2; 1 on success (g_GlesValue = 2), 0 when
 * no loader is registered, an entry point is missing or a program fails. */
int32_t GGles_Init(void);
/* Compiles and links the six programs and locates their uniforms; 1 or 0. */
int32_t GGles_InitV2(void);
/* Deletes each program, then its fragment and its vertex shader. */
void GGles_UnInit(void);
void GGles_UnInitV2(void);
/* A shader of type from one source string, compiled; its id or 0. */
uint32_t GGles_LoadShader(uint32_t type, const char *source);
/* The line-width query and g_GlesValue = 2 of GGles_Init alone. */
void GGles_GetConfig(void);
/* Read, convert and drop the info log (at most GSHADER_LOG_MAX characters). */
void PrintShaderInfoLog(uint32_t shader);
void PrintProgramInfoLog(uint32_t program);

/* The length of the last info log read by the two functions above, after the
 * limit (for tests). */
int32_t GGles_GetLastLogLength(void);

GEXTERN_C_END

#endif
