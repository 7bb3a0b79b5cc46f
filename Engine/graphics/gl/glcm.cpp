/*
 * GL state layer (see glcm.h). Calls GL only through the function table of
 * ggles.h; reads the current map-object block of the entry points
 * (grender.h) for the camera.
 */
#include "Engine/graphics/gl/glcm.h"

#include <cstring>
#include <string_view>

#include "Engine/frame/base/gmem.h"
#include "Engine/frame/base/gnumeric.h"
#include "Engine/graphics/gl/ggles.h"
#include "Engine/graphics/gl/gmatrix.h"
#include "Engine/graphics/gl/grender.h"

// Each list entry expands to one global that starts at 0. GLCM_VarDefine expands the same list
// again to fill in the GL values, so code that reads them before GLCM_Init sees 0.
#define GLCM_CONST(NAME) int32_t GLCM_##NAME = 0;
#include "Engine/graphics/gl/glcm_constants.inc"
#undef GLCM_CONST
int32_t GLCM_STREAM_DRAW = 0;

// 62 named constants: the list and STREAM_DRAW.
#define GLCM_CONST(NAME) +1
// The leading 1 stands for GLCM_STREAM_DRAW and every list entry adds +1, so the list must hold 61
// names. A name added to the list needs the 62 raised with it, or the build stops here.
static_assert(1
#include "Engine/graphics/gl/glcm_constants.inc"
                  == 62,
              "the state layer names 62 GL constants");
#undef GLCM_CONST

namespace {

/* ---- Cached GL state ---------------------------------------------------------------- */

int32_t s_nCull = 0;
// Holds the winding of back faces, the opposite of what glFrontFace takes. GL_CW here matches GL's
// initial front face of GL_CCW.
int32_t s_nBackWinding = GL_CW;
int32_t s_nBlend = 0;
int32_t s_nDepthTest = 0;
int32_t s_nTexCoordArray = 0;
int32_t s_nNormalArray = 0;
// Index into g_Shaders.astProg, not a GL program name.
int32_t s_nProgram = 0;
uint32_t s_unArrayBuffer = 0;
uint32_t s_unElementBuffer = 0;
// One name for one binding point: the cache holds only as long as the active texture unit stays
// the same.
uint32_t s_unTexture = 0;

/* Render target of the building pass. */
uint32_t s_unFboTexture = 0;
uint32_t s_unFboDepth = 0;
uint32_t s_unFbo = 0;
// Side of the square target in pixels; 0 while there is none.
int32_t s_nFboSize = 0;
// Framebuffer that was bound when render-to-texture began; GLCM_EndRenderToTexture binds it again.
GLint s_nSavedFbo = 0;

/* Read-back buffer. */
uint8_t *g_pPixels = nullptr;
int32_t s_nPixelsWidth = 0;
int32_t s_nPixelsHeight = 0;
int32_t s_nPixelsBytes = 0;  // bytes per pixel it was made for

// Edges, not sizes: the width is right - left and the height is bottom - top.
tagGRECT g_rcCurViewPort = {0, 0, 0, 0};

// Read-back in the 4-byte case packs to RGB565 with these masks.
constexpr uint32_t kRedMask565 = 0xF800;
constexpr uint32_t kGreenMask565 = 0x07E0;
// At most this many queued GL errors are drained at a frame start.
constexpr int kMaxErrorDrain = 32;

// Makes no GL call; it only sets the cache to the state of a fresh context. Names left over from
// an earlier context would make the bind functions return early and leave the new context unbound.
void ResetCache() {
    s_nCull = 0;
    s_nBackWinding = GL_CW;
    s_nBlend = 0;
    s_nDepthTest = 0;
    s_nTexCoordArray = 0;
    s_nNormalArray = 0;
    s_nProgram = 0;
    s_unArrayBuffer = 0;
    s_unElementBuffer = 0;
    s_unTexture = 0;
}

// Only the value 1 means on; 0, 2 or -1 all turn the capability off. GL is called just when the
// cached state changes, so a capability switched past this function leaves the cache out of step.
void SetCapability(int32_t &cached, int32_t value, GLenum cap) {
    const int32_t on = value == 1 ? 1 : 0;
    if (cached == on) {
        return;
    }
    cached = on;
    if (on != 0) {
        __glEnable(cap);
    } else {
        __glDisable(cap);
    }
}

// Same scheme as SetCapability, for the vertex attribute arrays. An array left enabled without
// valid data behind it would still be read by a draw call, hence the switch for each option.
void SetAttribArray(int32_t &cached, int32_t value, GLuint index) {
    const int32_t on = value == 1 ? 1 : 0;
    if (cached == on) {
        return;
    }
    cached = on;
    if (on != 0) {
        __glEnableVertexAttribArray(index);
    } else {
        __glDisableVertexAttribArray(index);
    }
}

const tagGSHADERPROG *CurrentProgram() {
    if (s_nProgram < 0 || s_nProgram >= GSHADER_COUNT) {
        return nullptr;
    }
    return &g_Shaders.astProg[s_nProgram];
}

// glUniform writes to the program in use, while the location comes from s_nProgram, so both must
// name the same program; GLCM_Shader sets them together. ES 2 accepts only GL_FALSE for the
// transpose argument, so the matrix must already be in column order.
void UploadMatrix(const float *m) {
    const tagGSHADERPROG *prog = CurrentProgram();
    if (prog != nullptr) {
        __glUniformMatrix4fv(prog->nMatrixMVP, 1, GL_FALSE, m);
    }
}

// Model-view is the first factor and projection the second. The result stays in memory: the GPU
// sees it at the next GLCM_Shader or GLCM_ResetModelView.
void ComputeMVP() {
    m_matF_x_matF(g_Shaders.afModelView, g_Shaders.afProjection, g_Shaders.afMVP);
}

// The translation matrix of tile mode: the tile origin relative to the centre.
void TileTranslation(float *t, float x, float y, float z) {
    // Elements 12 to 14 are the translation column of a column-order matrix; the rest stays
    // identity.
    m_matF_identity(t);
    t[12] = x;
    t[13] = y;
    t[14] = z;
}

}  // namespace

/* ---- State with cache ------------------------------------------------------------------- */

void GLCM_Set_Blend(int32_t value) {
    SetCapability(s_nBlend, value, GL_BLEND);
}

void GLCM_Set_DepthTest(int32_t value) {
    SetCapability(s_nDepthTest, value, GL_DEPTH_TEST);
}

void GLCM_Set_ArrayState_TexCoord(int32_t value) {
    SetAttribArray(s_nTexCoordArray, value, GSHADER_ATTR_TEXCOORD);
}

void GLCM_Set_ArrayState_Normal(int32_t value) {
    SetAttribArray(s_nNormalArray, value, GSHADER_ATTR_NORMAL);
}

// The culled side is chosen only on the way from off to on, since it has no effect while culling
// is disabled.
void GLCM_Set_CullBack(int32_t value) {
    const int32_t on = value == 1 ? 1 : 0;
    if (s_nCull == on) {
        return;
    }
    s_nCull = on;
    if (on != 0) {
        __glCullFace(GL_BACK);
        __glEnable(GL_CULL_FACE);
    } else {
        __glDisable(GL_CULL_FACE);
    }
}

// Takes the winding of the faces to drop, while GL wants that of the faces to keep, so the
// opposite is passed on: GL_CW makes counter-clockwise triangles the front. Any value other than
// GL_CW counts as GL_CCW.
void GLCM_Set_Back(int32_t winding) {
    const int32_t back = winding == GL_CW ? GL_CW : GL_CCW;
    if (s_nBackWinding == back) {
        return;
    }
    s_nBackWinding = back;
    __glFrontFace(back == GL_CW ? GL_CCW : GL_CW);
}

// Blend, depth test and the two arrays are set both ways on each call, so a missing flag turns its
// state off. Culling differs: the keep flag leaves it as it was, and with both winding flags set,
// clockwise wins.
void GLCM_RenderOption(uint32_t flags) {
    GLCM_Set_Blend((flags & GLCM_OPT_BLEND) != 0 ? 1 : 0);
    GLCM_Set_DepthTest((flags & GLCM_OPT_DEPTH) != 0 ? 1 : 0);
    GLCM_Set_ArrayState_TexCoord((flags & GLCM_OPT_TEXCOORD) != 0 ? 1 : 0);
    GLCM_Set_ArrayState_Normal((flags & GLCM_OPT_NORMAL) != 0 ? 1 : 0);
    if ((flags & GLCM_OPT_KEEP_CULL) != 0) {
        return;
    }
    if ((flags & GLCM_OPT_CULL_CW) != 0) {
        GLCM_Set_CullBack(1);
        GLCM_Set_Back(GL_CW);
    } else if ((flags & GLCM_OPT_CULL_CCW) != 0) {
        GLCM_Set_CullBack(1);
        GLCM_Set_Back(GL_CCW);
    } else {
        GLCM_Set_CullBack(0);
    }
}

// An unknown number keeps the current program. The matrix is uploaded on every call, even for the
// same program, because uniforms belong to a program and afMVP may have changed since its last
// use. After a change of afMVP, call this again before drawing.
void GLCM_Shader(int32_t program) {
    if (program < 0 || program >= GSHADER_COUNT) {
        return;
    }
    s_nProgram = program;
    __glUseProgram(g_Shaders.astProg[program].unProgram);
    UploadMatrix(g_Shaders.afMVP);
}

// Red is the lowest byte and alpha the highest: 0x80FF0000 gives red 0, green 0, blue 1.0 and
// alpha 128 / 255, about 0.5. The colour goes to the current program only, so it has to be set
// after GLCM_Shader.
void GLCM_Color(uint32_t colour) {
    // These programs hold 0 as colour location. GL ignores a write to -1 but not one to 0, which
    // may belong to another uniform.
    if (s_nProgram == GSHADER_TEXTURE || s_nProgram > GSHADER_LIT_ALPHA) {
        return;  // no colour uniform
    }
    const tagGSHADERPROG *prog = CurrentProgram();
    if (prog == nullptr) {
        return;
    }
    __glUniform4f(prog->nColor, static_cast<float>(colour & 0xFF) / 255.0f,
                  static_cast<float>((colour >> 8) & 0xFF) / 255.0f,
                  static_cast<float>((colour >> 16) & 0xFF) / 255.0f,
                  static_cast<float>((colour >> 24) & 0xFF) / 255.0f);
}

// Array and element bindings are cached separately; any other target is ignored. Buffers must be
// bound through here, or a later call may wrongly take its buffer as already bound.
void GLCM_BindBuffer(int32_t target, uint32_t buffer) {
    uint32_t *cached = nullptr;
    if (target == GL_ARRAY_BUFFER) {
        cached = &s_unArrayBuffer;
    } else if (target == GL_ELEMENT_ARRAY_BUFFER) {
        cached = &s_unElementBuffer;
    } else {
        return;
    }
    if (*cached == buffer) {
        return;
    }
    *cached = buffer;
    __glBindBuffer(static_cast<GLenum>(target), buffer);
}

void GLCM_BindTexture(uint32_t texture) {
    if (s_unTexture == texture) {
        return;
    }
    s_unTexture = texture;
    __glBindTexture(GL_TEXTURE_2D, texture);
}

/* ---- Pass-through ---------------------------------------------------------------------- */

void GLCM_LineWidth(float width) {
    __glLineWidth(width);
}

// With a buffer bound to GL_ARRAY_BUFFER, GL reads the pointer as a byte offset into it; with
// buffer 0 bound it is a client memory address. The binding at the time of this call counts, not
// the one at the draw.
void GLCM_VertexAttribPointer(uint32_t index, int32_t size, int32_t type, int32_t normalized, int32_t stride,
                              const void *pointer) {
    __glVertexAttribPointer(index, size, static_cast<GLenum>(type), normalized != 0 ? GL_TRUE : GL_FALSE, stride,
                            pointer);
}

void GLCM_DrawArrays(int32_t mode, int32_t first, int32_t count) {
    __glDrawArrays(static_cast<GLenum>(mode), first, count);
}

// As with vertex data, indices is a byte offset while an element buffer is bound and an address
// otherwise.
void GLCM_DrawElements(int32_t mode, int32_t count, int32_t type, const void *indices) {
    __glDrawElements(static_cast<GLenum>(mode), count, static_cast<GLenum>(type), indices);
}

void GLCM_GenBuffers(int32_t n, uint32_t *buffers) {
    __glGenBuffers(n, buffers);
}

int32_t GLCM_IsBuffer(uint32_t buffer) {
    return __glIsBuffer(buffer) != GL_FALSE ? 1 : 0;
}

// The names are passed as const and stay in the caller's array, unlike in GLCM_DeleteTextures,
// which clears them.
void GLCM_DeleteBuffers(int32_t n, const uint32_t *buffers) {
    if (n <= 0 || buffers == nullptr) {
        return;
    }
    __glDeleteBuffers(n, buffers);
    // GL unbinds a deleted buffer; so must the cache, or a new buffer that
    // gets the same name would never be bound.
    for (int32_t i = 0; i < n; ++i) {
        if (buffers[i] != 0 && buffers[i] == s_unArrayBuffer) {
            s_unArrayBuffer = 0;
        }
        if (buffers[i] != 0 && buffers[i] == s_unElementBuffer) {
            s_unElementBuffer = 0;
        }
    }
}

// Works on the buffer bound to the target, so GLCM_BindBuffer comes first. It replaces the whole
// store; GLCM_BufferSubData only overwrites a range inside an existing one.
void GLCM_BufferData(int32_t target, intptr_t size, const void *data, int32_t usage) {
    __glBufferData(static_cast<GLenum>(target), size, data, static_cast<GLenum>(usage));
}

void GLCM_BufferSubData(int32_t target, intptr_t offset, intptr_t size, const void *data) {
    __glBufferSubData(static_cast<GLenum>(target), offset, size, data);
}

void GLCM_GenTextures(int32_t n, uint32_t *textures) {
    __glGenTextures(n, textures);
}

int32_t GLCM_IsTexture(uint32_t texture) {
    if (texture == 0) {
        return 0;
    }
    return __glIsTexture(texture) != GL_FALSE ? 1 : 0;
}

// Sets each name in the caller's array to 0 after the delete, so a second call with the same array
// does nothing: GL ignores the name 0.
void GLCM_DeleteTextures(int32_t n, uint32_t *textures) {
    if (n <= 0 || textures == nullptr) {
        return;
    }
    __glDeleteTextures(n, textures);
    for (int32_t i = 0; i < n; ++i) {
        // As for buffers: the binding of a deleted texture falls back to 0.
        if (textures[i] != 0 && textures[i] == s_unTexture) {
            s_unTexture = 0;
        }
        textures[i] = 0;
    }
}

void GLCM_GenerateMipmap(void) { __glGenerateMipmap(GL_TEXTURE_2D); }

// Takes the magnification filter first. The setting belongs to the texture bound now, not to the
// context, and so does the wrap mode.
void GLCM_TexFilter(int32_t mag, int32_t min) {
    __glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, static_cast<GLfloat>(mag));
    __glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, static_cast<GLfloat>(min));
}

void GLCM_TexWrap(int32_t s, int32_t t) {
    __glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, static_cast<GLfloat>(s));
    __glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, static_cast<GLfloat>(t));
}

void GLCM_TexImage2D(int32_t level, int32_t internalFormat, int32_t width, int32_t height, int32_t format,
                     int32_t type, const void *pixels) {
    __glTexImage2D(GL_TEXTURE_2D, level, internalFormat, width, height, 0, static_cast<GLenum>(format),
                   static_cast<GLenum>(type), pixels);
}

void GLCM_TexSubImage2D(int32_t level, int32_t x, int32_t y, int32_t width, int32_t height, int32_t format,
                        int32_t type, const void *pixels) {
    __glTexSubImage2D(GL_TEXTURE_2D, level, x, y, width, height, static_cast<GLenum>(format),
                      static_cast<GLenum>(type), pixels);
}

void GLCM_CompressedTexImage2D(int32_t level, int32_t internalFormat, int32_t width, int32_t height,
                               int32_t size, const void *data) {
    __glCompressedTexImage2D(GL_TEXTURE_2D, level, static_cast<GLenum>(internalFormat), width, height, 0, size,
                             data);
}

// Sets the row alignment of uploads only. With 4, a row of three RGB pixels (9 bytes) is read as
// 12 bytes, so tightly packed rows of that kind need 1.
void GLCM_PixelStore(int32_t alignment) {
    __glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
}

void GLCM_glDepthMask(int32_t flag) {
    __glDepthMask(flag != 0 ? GL_TRUE : GL_FALSE);
}

void GLCM_DepthMask(int32_t flag) {
    __glDepthMask(flag != 0 ? GL_TRUE : GL_FALSE);
}

void GLCM_ColorMask(int32_t r, int32_t g, int32_t b, int32_t a) {
    __glColorMask(r != 0 ? GL_TRUE : GL_FALSE, g != 0 ? GL_TRUE : GL_FALSE, b != 0 ? GL_TRUE : GL_FALSE,
                  a != 0 ? GL_TRUE : GL_FALSE);
}

void GLCM_Set_StencilTest(int32_t value) {
    if (value == 1) {
        __glEnable(GL_STENCIL_TEST);
    } else {
        __glDisable(GL_STENCIL_TEST);
    }
}

// The rectangle is in GL window coordinates, counted from the lower left corner. The state is not
// cached and also limits glClear, so it has to be off before a full clear.
void GLCM_Set_Scissor(int32_t value, int32_t x, int32_t y, int32_t width, int32_t height) {
    if (value == 1) {
        __glScissor(x, y, width, height);
        __glEnable(GL_SCISSOR_TEST);
    } else {
        __glDisable(GL_SCISSOR_TEST);
    }
}

void GLCM_Set_StencilOp(int32_t fail, int32_t zfail, int32_t zpass) {
    __glStencilOp(static_cast<GLenum>(fail), static_cast<GLenum>(zfail), static_cast<GLenum>(zpass));
}

void GLCM_Set_StencilFunc(int32_t func, int32_t ref, uint32_t mask) {
    __glStencilFunc(static_cast<GLenum>(func), ref, mask);
}

void GLCM_ClearStencil(int32_t s) {
    __glClearStencil(s);
}

void GLCM_Clear(uint32_t mask) {
    __glClear(mask);
}

void GLCM_BlendFunc(int32_t sfactor, int32_t dfactor) {
    __glBlendFunc(static_cast<GLenum>(sfactor), static_cast<GLenum>(dfactor));
}

void GLCM_Set_FrontFace(int32_t mode) {
    __glFrontFace(static_cast<GLenum>(mode));
}

void GLCM_Flush(void) {
    __glFlush();
}

// Either pointer may be null to skip that matrix; the others need room for 16 floats.
void GLCM_getMatrix(float *modelView, float *projection) {
    if (modelView != nullptr) {
        std::memcpy(modelView, g_Shaders.afModelView, sizeof(g_Shaders.afModelView));
    }
    if (projection != nullptr) {
        std::memcpy(projection, g_Shaders.afProjection, sizeof(g_Shaders.afProjection));
    }
}

// Replaces only the matrix in memory; the current program keeps its old one until the next upload.
void GLCM_setCurrentMatrix(const float *mvp) {
    if (mvp != nullptr) {
        std::memcpy(g_Shaders.afMVP, mvp, sizeof(g_Shaders.afMVP));
    }
}

void GLCM_getCurrentMatrix(float *mvp) {
    if (mvp != nullptr) {
        std::memcpy(mvp, g_Shaders.afMVP, sizeof(g_Shaders.afMVP));
    }
}

void GLCM_Set_Texture(int32_t) {}
void GLCM_Set_TextureEnv(int32_t) {}
void GLCM_Set_Light(int32_t) {}

/* ---- Frame and camera ------------------------------------------------------------------- */

void GLCM_VarDefine(void) {
#define GLCM_CONST(NAME) GLCM_##NAME = GL_##NAME;
#include "Engine/graphics/gl/glcm_constants.inc"
#undef GLCM_CONST
    GLCM_STREAM_DRAW = 0;
}

// Neither of the first two steps touches GL, so they can run before the function table is filled.
// The result is that of GGles_Init: 0 means no drawing is possible.
int32_t GLCM_Init(void) {
    GLCM_VarDefine();
    ResetCache();
    return GGles_Init();
}

// Each object is checked on its own, so this also cleans up a half-built target and can be called
// repeatedly. The texture goes through GLCM_DeleteTextures to keep the binding cache right and to
// clear its name.
void GLCM_DestroyFBO(void) {
    if (s_unFboTexture != 0) {
        GLCM_DeleteTextures(1, &s_unFboTexture);
    }
    if (s_unFboDepth != 0) {
        __glDeleteRenderbuffers(1, &s_unFboDepth);
        s_unFboDepth = 0;
    }
    if (s_unFbo != 0) {
        __glDeleteFramebuffers(1, &s_unFbo);
        s_unFbo = 0;
    }
    s_nFboSize = 0;
}

// The sizes go back to 0 with the pointer, so the next read-back allocates anew.
void GLCM_FreePixelBuffer(void) {
    Gfree(g_pPixels);
    g_pPixels = nullptr;
    s_nPixelsWidth = s_nPixelsHeight = s_nPixelsBytes = 0;
}

void GLCM_GetPixelBufferSize(int32_t *width, int32_t *height) {
    if (width != nullptr) {
        *width = s_nPixelsWidth;
    }
    if (height != nullptr) {
        *height = s_nPixelsHeight;
    }
}

// After a failed start the table may be empty, so the pointer is tested before the target is
// deleted through it. The GL objects go first, while the table is still in use.
void GLCM_UnInit(void) {
    if (__glDeleteFramebuffers != nullptr) {
        GLCM_DestroyFBO();
    }
    GLCM_FreePixelBuffer();
    GGles_UnInit();
    ResetCache();
}

// The rectangle is kept as well as sent to GL: the 2D matrix, the render target size and
// GLCM_BeginRenderToTexture are derived from it.
void GLCM_SetViewPort(const tagGRECT *rect) {
    if (rect == nullptr) {
        return;
    }
    g_rcCurViewPort = *rect;
    __glViewport(rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top);
}

void GLCM_GetViewPort(tagGRECT *rect) {
    if (rect != nullptr) {
        *rect = g_rcCurViewPort;
    }
}

// Calls GL without asking the cache and then sets the cache to match, which brings both back in
// step even if GL state was changed past the cache. The vertex array is enabled here and has no
// cached switch, as every program reads positions.
void GLCM_Set_ResetGLState(void) {
    __glDepthFunc(GL_LEQUAL);
    __glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    __glDisable(GL_CULL_FACE);
    s_nCull = 0;
    __glFrontFace(GL_CCW);
    s_nBackWinding = GL_CW;
    __glDisable(GL_BLEND);
    s_nBlend = 0;
    __glDisable(GL_DEPTH_TEST);
    s_nDepthTest = 0;
    __glEnableVertexAttribArray(GSHADER_ATTR_VERTEX);
    __glDisableVertexAttribArray(GSHADER_ATTR_TEXCOORD);
    s_nTexCoordArray = 0;
    __glDisableVertexAttribArray(GSHADER_ATTR_NORMAL);
    s_nNormalArray = 0;
}

void GLCM_BeginRendAll(uint32_t colour) {
    // glGetError hands out one recorded error per call, so it is repeated until none is left. The
    // limit ends the loop even if GL keeps reporting errors.
    for (int i = 0; i < kMaxErrorDrain && __glGetError() != GL_NO_ERROR; ++i) {
    }
    __glClearColor(static_cast<float>(colour & 0xFF) / 255.0f, static_cast<float>((colour >> 8) & 0xFF) / 255.0f,
                   static_cast<float>((colour >> 16) & 0xFF) / 255.0f,
                   static_cast<float>((colour >> 24) & 0xFF) / 255.0f);
    __glClearDepthf(1.0f);
    __glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    GLCM_Set_ResetGLState();
    if (s_unTexture != 0) {
        GLCM_BindTexture(0);
    }
    if (s_unArrayBuffer != 0) {
        GLCM_BindBuffer(GL_ARRAY_BUFFER, 0);
    }
    if (s_unElementBuffer != 0) {
        GLCM_BindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    }
}

void GLCM_EndRendAll(void) {
    GLCM_Set_ResetGLState();
    if (s_unTexture != 0) {
        GLCM_BindTexture(0);
    }
}

// Overwrites afMVP but leaves afModelView and afProjection alone, so GLCM_BeginRend3D can rebuild
// the 3D matrix. For a viewport 800 wide and 600 high the bounds passed are 0, 800, 600, 0, which
// puts the origin in a corner with one unit per pixel.
void GLCM_BeginRend2D(void) {
    const tagGRECT &vp = g_rcCurViewPort;
    const int32_t width = vp.right - vp.left;
    const int32_t height = vp.bottom - vp.top;
    __glViewport(vp.left, vp.top, width, height);
    GMatrix_GetOrtho(g_Shaders.af2D, 0.0f, static_cast<float>(width), static_cast<float>(height), 0.0f, -1.0f,
                     1.0f);
    std::memcpy(g_Shaders.afMVP, g_Shaders.af2D, sizeof(g_Shaders.afMVP));
}

void GLCM_BeginRend3D(void) {
    ComputeMVP();
}

// In mode 1 both arguments are ignored and the matrices come from the current map-object block. In
// other modes a null argument keeps the matrix set before. Either way afMVP is rebuilt but not
// uploaded.
void GLCM_SetMatrix(const float *modelView, const float *projection) {
    const tagGMAPOBJATTR &attr = g_CurMapObjAttr;
    if (attr.nMode == 1) {
        float t[16];
        // Moves the tile's own coordinates to the map centre. With centre x 1000 and tile origin x
        // 800 the shift is +200; for y the difference is taken the other way round because it
        // lands on the z axis.
        TileTranslation(t, static_cast<float>(attr.nCenterX - attr.nTileOriginX), 0.0f,
                        static_cast<float>(attr.nTileOriginY - attr.nCenterY));
        m_matF_x_matF(t, attr.afTileModelView, g_Shaders.afModelView);
        std::memcpy(g_Shaders.afProjection, attr.afProjection, sizeof(g_Shaders.afProjection));
    } else {
        if (modelView != nullptr) {
            std::memcpy(g_Shaders.afModelView, modelView, sizeof(g_Shaders.afModelView));
        }
        if (projection != nullptr) {
            std::memcpy(g_Shaders.afProjection, projection, sizeof(g_Shaders.afProjection));
        }
    }
    ComputeMVP();
}

// The mode is read from the global block, but the centre and the matrices from attr. In mode 0
// only the drop applies; otherwise x and y act as the tile origin, so centre x 1000 and x 900
// shift by +100.
void GLCM_SetRealCiytMatrix(const tagGMAPOBJATTR *attr, int32_t x, int32_t y) {
    if (attr == nullptr) {
        return;
    }
    // The real-city scene sits 300 units below the camera's ground plane.
    constexpr float kRealCityDrop = -300.0f;
    float t[16];
    if (g_CurMapObjAttr.nMode != 0) {
        TileTranslation(t, static_cast<float>(attr->nCenterX - x), kRealCityDrop,
                        static_cast<float>(y - attr->nCenterY));
    } else {
        TileTranslation(t, 0.0f, kRealCityDrop, 0.0f);
    }
    m_matF_x_matF(t, attr->afTileModelView, g_Shaders.afModelView);
    std::memcpy(g_Shaders.afProjection, attr->afProjection, sizeof(g_Shaders.afProjection));
    ComputeMVP();
}

// Builds an object matrix from position, scale and rotation, puts it in front of afMVP and uploads
// the product. afMVP itself is unchanged, so objects do not add up and GLCM_ResetModelView
// restores the plain matrix. Call it after GLCM_Shader, whose upload would overwrite it. Null
// means position 0, no rotation or scale 1.
void GLCM_SetModelView(const float *position, const float *rotation, const float *scale) {
    float m[16];
    m_matF_identity(m);
    const tagGVEC3F pos = position != nullptr ? tagGVEC3F{position[0], position[1], position[2]}
                                              : tagGVEC3F{0.0f, 0.0f, 0.0f};
    const tagGVEC3F scl =
        scale != nullptr ? tagGVEC3F{scale[0], scale[1], scale[2]} : tagGVEC3F{1.0f, 1.0f, 1.0f};
    // The renderers give angles in degrees turning the other way round.
    const float toRadians = static_cast<float>(-GPI_VALUE / 180.0);
    const tagGVEC3F angles = rotation != nullptr
                                 ? tagGVEC3F{rotation[0] * toRadians, rotation[1] * toRadians,
                                             rotation[2] * toRadians}
                                 : tagGVEC3F{0.0f, 0.0f, 0.0f};
    m_matF_set_point(m, &pos);
    m_matF_scale(m, &scl);
    float r[16];
    m_matF_set_euler(&angles, r);
    float n[16];
    m_matF_x_matF(m, r, n);
    m_matF_transpose(n);
    float out[16];
    m_matF_x_matF(n, g_Shaders.afMVP, out);
    UploadMatrix(out);
}

void GLCM_ResetModelView(void) {
    UploadMatrix(g_Shaders.afMVP);
}

// glClear obeys the depth mask, so depth writes must be enabled for this to have an effect.
void GLCM_ClearDepth(void) {
    __glClearDepthf(1.0f);
    __glClear(GL_DEPTH_BUFFER_BIT);
}

// Builds a square colour texture with a 16-bit depth buffer and leaves its framebuffer bound.
// Returns 0 if GL finds it incomplete; the objects then still exist, and the caller must destroy
// them and rebind its own framebuffer.
int32_t GLCM_CreateFBO(void) {
    // Uses the right and bottom edges rather than width and height, since drawing keeps the
    // viewport's offset and must still fit.
    const int32_t extent = g_rcCurViewPort.right > g_rcCurViewPort.bottom ? g_rcCurViewPort.right
                                                                           : g_rcCurViewPort.bottom;
    const int32_t size = GCalc_MinPowOf2(extent);
    if (size <= 0) {
        return 0;
    }
    GLCM_GenTextures(1, &s_unFboTexture);
    GLCM_BindTexture(s_unFboTexture);
    GLCM_TexImage2D(0, GL_RGBA, size, size, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    // The default minification filter expects mipmaps. This texture has only level 0 and would
    // count as incomplete when sampled.
    GLCM_TexFilter(GL_LINEAR, GL_LINEAR);
    __glGenRenderbuffers(1, &s_unFboDepth);
    __glBindRenderbuffer(GL_RENDERBUFFER, s_unFboDepth);
    __glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT16, size, size);
    __glGenFramebuffers(1, &s_unFbo);
    __glBindFramebuffer(GL_FRAMEBUFFER, s_unFbo);
    __glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, s_unFboTexture, 0);
    __glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, s_unFboDepth);
    s_nFboSize = size;
    return __glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE ? 1 : 0;
}

// Redirects drawing into the texture until GLCM_EndRenderToTexture. The target is built on first
// use and kept for later frames. Returns 0 with the former framebuffer bound if no target could be
// made; out is then untouched.
int32_t GLCM_BeginRenderToTexture(tagGTEXINFO *out) {
    // Has to come before GLCM_CreateFBO, which binds its own framebuffer.
    __glGetIntegerv(GL_FRAMEBUFFER_BINDING, &s_nSavedFbo);
    // A viewport that grew past the target (a rotated or resized surface)
    // gets a new target; the old one would clip what is drawn into it.
    if (s_unFbo != 0 && (g_rcCurViewPort.right > s_nFboSize || g_rcCurViewPort.bottom > s_nFboSize)) {
        GLCM_DestroyFBO();
    }
    if (s_unFbo == 0 && GLCM_CreateFBO() == 0) {
        // An incomplete target (a viewport past GL's texture or renderbuffer
        // limits, or no memory for it) takes no drawing: it is given back,
        // the frame's framebuffer is bound again and the caller is told.
        GLCM_DestroyFBO();
        __glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(s_nSavedFbo));
        return 0;
    }
    __glBindFramebuffer(GL_FRAMEBUFFER, s_unFbo);
    __glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    __glClearDepthf(1.0f);
    __glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    const tagGRECT &vp = g_rcCurViewPort;
    __glViewport(vp.left, vp.top, vp.right - vp.left, vp.bottom - vp.top);
    ComputeMVP();
    if (out != nullptr && s_nFboSize > 0) {
        out->unTexture = s_unFboTexture;
        out->usWidth = static_cast<uint16_t>(s_nFboSize);
        out->usHeight = static_cast<uint16_t>(s_nFboSize);
        // The part of the texture the viewport reaches: a right edge of 1080 and a bottom edge of
        // 1920 in a target of 2048 give 0.527 and 0.9375.
        out->fU = static_cast<float>(vp.right) / static_cast<float>(s_nFboSize);
        out->fV = static_cast<float>(vp.bottom) / static_cast<float>(s_nFboSize);
    }
    return 1;
}

void GLCM_EndRenderToTexture(void) {
    __glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(s_nSavedFbo));
}

int32_t GLCM_GetGlesValue(const void *p) {
    return p == nullptr ? g_GlesValue : 0;
}

// Searches the space-separated extension list for a whole name. Needs a current context; without a
// list the answer is 0.
int32_t GLCM_IsGLExtensionSupported(const char *name) {
    if (name == nullptr) {
        return 0;
    }
    const std::string_view wanted(name);
    if (wanted.empty() || wanted.find(' ') != std::string_view::npos) {
        return 0;
    }
    const GLubyte *raw = __glGetString(GL_EXTENSIONS);
    if (raw == nullptr) {
        return 0;
    }
    const std::string_view all(reinterpret_cast<const char *>(raw));
    // A hit inside a longer name does not count: "GL_OES_depth" is found in "GL_OES_depth24", but
    // the character after it is '2', so the search goes on one position later.
    for (size_t at = all.find(wanted); at != std::string_view::npos; at = all.find(wanted, at + 1)) {
        const bool startOk = at == 0 || all[at - 1] == ' ';
        const size_t end = at + wanted.size();
        const bool endOk = end == all.size() || all[end] == ' ';
        if (startOk && endOk) {
            return 1;
        }
    }
    return 0;
}

// Reads a rectangle of the framebuffer into the bitmap as RGB565. Returns 0 on success, 1 for a
// rejected bitmap or rectangle and -1 when memory runs out. The rows are written without gaps from
// the start of pPixels, w * 2 bytes each, not at the rectangle's place in the bitmap.
int32_t GLCM_GetPixel(tagGBITMAP *bitmap, int32_t left, int32_t top, int32_t right, int32_t bottom) {
    if (bitmap == nullptr || bitmap->pPixels == nullptr) {
        return 1;
    }
    // Widened to 64 bits first, so extreme edges cannot overflow the subtraction or the size
    // products below.
    const int64_t w = static_cast<int64_t>(right) - left;
    const int64_t h = static_cast<int64_t>(bottom) - top;
    if (left < 0 || left >= bitmap->nWidth || bottom < 1 || bottom > bitmap->nHeight || w < 1 ||
        w > bitmap->nWidth || h < 1 || h > bitmap->nHeight) {
        return 1;
    }
    // The packed 16-bit image must fit the bitmap's own pixel buffer.
    const int64_t outBytes = w * h * 2;
    if (bitmap->nPixelBytes < outBytes) {
        return 1;
    }
    // Always RGBA bytes, packed here as the software backend packs a colour
    // (the top bits of each channel): GL's own 5-6-5 read-back scales and
    // truncates (x * 31 / 255), which would store some colours one step lower.
    constexpr int32_t bytes = 4;
    // The buffer is reused when it covers the request in both directions. A smaller read packs its
    // rows by its own w, not by the buffer's width.
    if (g_pPixels == nullptr || s_nPixelsWidth < w || s_nPixelsHeight < h || s_nPixelsBytes < bytes) {
        GLCM_FreePixelBuffer();
        g_pPixels = static_cast<uint8_t *>(Gmalloc(static_cast<size_t>(w * h * bytes)));
        if (g_pPixels == nullptr) {
            return -1;
        }
        s_nPixelsWidth = static_cast<int32_t>(w);
        s_nPixelsHeight = static_cast<int32_t>(h);
        s_nPixelsBytes = bytes;
    }
    __glPixelStorei(GL_PACK_ALIGNMENT, 4);
    // Flips the y axis: with a bitmap height of 600 and bottom 100, reading starts at GL row 500.
    // This assumes that the framebuffer is as high as the bitmap.
    __glReadPixels(left, bitmap->nHeight - bottom, static_cast<GLsizei>(w), static_cast<GLsizei>(h), GL_RGBA,
                   GL_UNSIGNED_BYTE, g_pPixels);
    // GL rows count from the bottom: GL row i becomes bitmap row h - 1 - i.
    for (int64_t i = 0; i < h; ++i) {
        uint8_t *dst = bitmap->pPixels + (h - 1 - i) * w * 2;
        const uint8_t *src = g_pPixels + i * w * bytes;
        for (int64_t x = 0; x < w; ++x) {
            const uint32_t r = src[4 * x], g = src[4 * x + 1], b = src[4 * x + 2];
            // Keeps the top 5, 6 and 5 bits: r 200, g 100, b 50 become 0xC800, 0x0320 and 0x0006,
            // together 0xCB26.
            const auto v = static_cast<uint16_t>(((r << 8) & kRedMask565) | ((g << 3) & kGreenMask565) | (b >> 3));
            std::memcpy(dst + 2 * x, &v, sizeof(v));
        }
    }
    return 0;
}
