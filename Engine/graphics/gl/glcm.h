/*
 * GLCM: the GL state layer of the OpenGL ES 2 backend.
 *
 * Every renderer of the backend talks to OpenGL ES through this layer. It
 * keeps a copy of the state the renderers change most (blending, depth test,
 * face culling and winding, the two optional vertex attribute arrays, the
 * bound buffers and the bound texture) and skips a GL call whenever the
 * requested state is already in force. It also owns the camera matrices of
 * the current draw (in g_Shaders, ggles.h), the frame begin and end
 * sequences, the off-screen render target of the building pass and the
 * read-back of the frame into a 16-bit bitmap.
 *
 * Colours are 32-bit values packed 0xAABBGGRR (byte 0 red, byte 3 alpha).
 * GL enumeration values are read from the GLCM_<GL name> variables set by
 * GLCM_Init. Single GL thread; the caches mirror one context.
 */
#ifndef NAVI_ENGINE_GLCM_H
#define NAVI_ENGINE_GLCM_H

#include "Engine/frame/api/gtypes.h"
#include "Engine/graphics/ggi_contract.h"

GEXTERN_C_BEGIN

/* ---- GL constants ---------------------------------------------------------------- */

#define GLCM_CONST(NAME) extern int32_t GLCM_##NAME;
#include "Engine/graphics/gl/glcm_constants.inc"
#undef GLCM_CONST
/* Exists for the renderers' sake and stays 0. */
extern int32_t GLCM_STREAM_DRAW;

/* A texture made by the texture makers or the render target. */
typedef struct tagGTEXINFO {
    uint32_t unTexture;
    uint16_t usWidth;
    uint16_t usHeight;
    float fU;              /* part of the texture width the picture covers */
    float fV;
} tagGTEXINFO;

/* GLCM_RenderOption bits. */
#define GLCM_OPT_BLEND 0x1
#define GLCM_OPT_DEPTH 0x2
#define GLCM_OPT_TEXCOORD 0x4
#define GLCM_OPT_NORMAL 0x8
#define GLCM_OPT_CULL_CW 0x10    /* cull back faces, back winding CW (front CCW) */
#define GLCM_OPT_CULL_CCW 0x20   /* cull back faces, back winding CCW (front CW) */
#define GLCM_OPT_KEEP_CULL 0x40  /* leave culling and winding as they are */

/* ---- State with cache: no GL call when the state is already in force ----------------- */

void GLCM_RenderOption(uint32_t flags);
/* 1 enables, any other value disables. */
void GLCM_Set_Blend(int32_t value);
void GLCM_Set_DepthTest(int32_t value);
void GLCM_Set_ArrayState_TexCoord(int32_t value);
void GLCM_Set_ArrayState_Normal(int32_t value);
void GLCM_Set_CullBack(int32_t value);
/* The back-facing winding: CW gives front CCW, anything else front CW. */
void GLCM_Set_Back(int32_t winding);
/* Makes program 0 to 5 current (always) and uploads the current MVP to it. */
void GLCM_Shader(int32_t program);
/* "inColor" of the current program; nothing for programs 1 and 5. */
void GLCM_Color(uint32_t colour);
/* ARRAY_BUFFER and ELEMENT_ARRAY_BUFFER only; other targets are ignored. */
void GLCM_BindBuffer(int32_t target, uint32_t buffer);
void GLCM_BindTexture(uint32_t texture);

/* ---- Pass-through ------------------------------------------------------------------- */

void GLCM_LineWidth(float width);
void GLCM_VertexAttribPointer(uint32_t index, int32_t size, int32_t type, int32_t normalized, int32_t stride,
                              const void *pointer);
void GLCM_DrawArrays(int32_t mode, int32_t first, int32_t count);
void GLCM_DrawElements(int32_t mode, int32_t count, int32_t type, const void *indices);
void GLCM_GenBuffers(int32_t n, uint32_t *buffers);
int32_t GLCM_IsBuffer(uint32_t buffer);
/* Deletes the buffers; a deleted buffer that was bound is forgotten by the cache. */
void GLCM_DeleteBuffers(int32_t n, const uint32_t *buffers);
void GLCM_BufferData(int32_t target, intptr_t size, const void *data, int32_t usage);
void GLCM_BufferSubData(int32_t target, intptr_t offset, intptr_t size, const void *data);
void GLCM_GenTextures(int32_t n, uint32_t *textures);
/* 0 for id 0 without asking GL. */
int32_t GLCM_IsTexture(uint32_t texture);
/* Deletes the textures and sets the ids to 0; a deleted texture that was
 * bound is forgotten by the cache. */
void GLCM_DeleteTextures(int32_t n, uint32_t *textures);
/* Every mip level of the bound texture from its level 0. */
void GLCM_GenerateMipmap(void);
/* Magnification, then minification filter of the bound texture. */
void GLCM_TexFilter(int32_t mag, int32_t min);
void GLCM_TexWrap(int32_t s, int32_t t);
void GLCM_TexImage2D(int32_t level, int32_t internalFormat, int32_t width, int32_t height, int32_t format,
                     int32_t type, const void *pixels);
void GLCM_TexSubImage2D(int32_t level, int32_t x, int32_t y, int32_t width, int32_t height, int32_t format,
                        int32_t type, const void *pixels);
void GLCM_CompressedTexImage2D(int32_t level, int32_t internalFormat, int32_t width, int32_t height,
                               int32_t size, const void *data);
/* The unpack alignment. */
void GLCM_PixelStore(int32_t alignment);
void GLCM_glDepthMask(int32_t flag);
void GLCM_DepthMask(int32_t flag);
void GLCM_ColorMask(int32_t r, int32_t g, int32_t b, int32_t a);
void GLCM_Set_StencilTest(int32_t value);
/* Scissor test on the window rectangle (x, y, width, height; GL window
 * coordinates, rows from the bottom) for value 1, off otherwise. */
void GLCM_Set_Scissor(int32_t value, int32_t x, int32_t y, int32_t width, int32_t height);
void GLCM_Set_StencilOp(int32_t fail, int32_t zfail, int32_t zpass);
void GLCM_Set_StencilFunc(int32_t func, int32_t ref, uint32_t mask);
void GLCM_ClearStencil(int32_t s);
void GLCM_Clear(uint32_t mask);
void GLCM_BlendFunc(int32_t sfactor, int32_t dfactor);
/* Sets the front face without touching the cache. */
void GLCM_Set_FrontFace(int32_t mode);
void GLCM_Flush(void);
/* Copies out the model-view and projection slots (16 floats each; either may be null). */
void GLCM_getMatrix(float *modelView, float *projection);
void GLCM_setCurrentMatrix(const float *mvp);
void GLCM_getCurrentMatrix(float *mvp);
/* Kept for the renderers; they do nothing. */
void GLCM_Set_Texture(int32_t value);
void GLCM_Set_TextureEnv(int32_t value);
void GLCM_Set_Light(int32_t value);

/* ---- Frame and camera ------------------------------------------------------------------ */

/* Sets the constants and starts the function table and shaders; 1 or 0. */
int32_t GLCM_Init(void);
void GLCM_VarDefine(void);
/* Deletes the render target, frees the read-back buffer, deletes the shaders. */
void GLCM_UnInit(void);
void GLCM_DestroyFBO(void);
void GLCM_SetViewPort(const tagGRECT *rect);
/* The current viewport (the last one set). */
void GLCM_GetViewPort(tagGRECT *rect);
/* Pass 0 start: clear to colour and depth 1.0, reset the GL state, unbind. */
void GLCM_BeginRendAll(uint32_t colour);
void GLCM_EndRendAll(void);
void GLCM_Set_ResetGLState(void);
/* Screen projection: x right, y down, in pixels of the current viewport. */
void GLCM_BeginRend2D(void);
/* MVP = P(model-view slot, projection slot). */
void GLCM_BeginRend3D(void);
void GLCM_SetMatrix(const float *modelView, const float *projection);
void GLCM_SetRealCiytMatrix(const tagGMAPOBJATTR *attr, int32_t x, int32_t y);
/* A per-object matrix uploaded to the current program (position, rotation in
 * degrees, scale; each 3 floats or null); the stored MVP stays. */
void GLCM_SetModelView(const float *position, const float *rotation, const float *scale);
void GLCM_ResetModelView(void);
void GLCM_ClearDepth(void);
/* Creates the render target for the current viewport; 1 when complete. */
int32_t GLCM_CreateFBO(void);
/* Draws into the render target from now on (made or remade to fit the
 * viewport); out describes its texture; 1. 0 when the target cannot be made
 * complete: nothing is redirected and the bound framebuffer stays. */
int32_t GLCM_BeginRenderToTexture(tagGTEXINFO *out);
void GLCM_EndRenderToTexture(void);
/* g_GlesValue for a null pointer, else 0. */
int32_t GLCM_GetGlesValue(const void *p);
/* 1 when the extension string holds name as a whole word. */
int32_t GLCM_IsGLExtensionSupported(const char *name);
/* Reads the frame rectangle back into the RGB565 bitmap as a packed
 * (right - left) x (bottom - top) image at the start of its pixels, top row
 * first. 0; 1 for a rectangle outside the bitmap (or a bitmap whose pixel
 * buffer cannot hold it); -1 when the read-back buffer cannot be allocated. */
int32_t GLCM_GetPixel(tagGBITMAP *bitmap, int32_t left, int32_t top, int32_t right, int32_t bottom);
/* Frees the read-back buffer. */
void GLCM_FreePixelBuffer(void);
/* The width and height the read-back buffer was made for (0, 0 for none). */
void GLCM_GetPixelBufferSize(int32_t *width, int32_t *height);

GEXTERN_C_END

#endif
