/*
 * GL function table and shader programs (see ggles.h).
 *
 * Called by the GL state layer (glcm.cpp) at backend start and stop; calls
 * nothing but the host's loader and the table it fills.
 */
#include "Engine/graphics/gl/ggles.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "Engine/frame/base/gmem.h"
#include "Engine/frame/base/gstring.h"

// Resolves the OpenGL ES functions through a loader supplied by the host, then compiles and links
// the shader programs and keeps their handles in g_Shaders. The loader has to be set before
// GGles_Init, which fills the function table first because every later step, teardown included,
// calls GL through it. A program's index ties together its sources, its uniform list and its slot
// in g_Shaders. A failed start returns 0 and leaves the objects made so far in those slots, where
// GGles_UnInit finds and deletes them.
#define GGLES_FN(name, NAME) PFNGL##NAME##PROC __gl##name = nullptr;
#include "Engine/graphics/gl/ggles_functions.inc"
#undef GGLES_FN

// The table holds every OpenGL ES 2.0 entry point.
#define GGLES_FN(name, NAME) +1
// Each entry of the list expands to +1, so the sum counts the entries; adding or removing one
// without adjusting GGLES_FUNCTION_COUNT stops the build.
static_assert(0
#include "Engine/graphics/gl/ggles_functions.inc"
                  == GGLES_FUNCTION_COUNT,
              "GL ES 2.0 has 142 entry points");
#undef GGLES_FN

// A handle of 0 means the object was not made; the teardown relies on this to skip it.
tagGSHADERS g_Shaders;
// 2 once GGles_Init has succeeded, 0 before that and after GGles_UnInit.
int32_t g_GlesValue = 0;

namespace {

GGLPROCADDRESSLOADER s_pfnLoader = nullptr;
// Characters of the last info log without its terminator; 0 when that log was empty or its buffer
// could not be allocated.
int32_t s_nLastLogLength = 0;

/* ---- Shader sources ------------------------------------------------------------ */

// Vertex stage of program 0: position only.
const char kVsColor[] =
    "attribute highp vec3 inVertex;\n"
    "uniform highp mat4 inMatrixMVP;\n"
    "void main() {\n"
    "    gl_Position = inMatrixMVP * vec4(inVertex, 1.0);\n"
    "}\n";

// Vertex stage of programs 1 and 2: position and texture coordinates.
const char kVsTexture[] =
    "attribute highp vec3 inVertex;\n"
    "attribute mediump vec2 inTexCoord;\n"
    "uniform highp mat4 inMatrixMVP;\n"
    "varying mediump vec2 vTexCoord;\n"
    "void main() {\n"
    "    gl_Position = inMatrixMVP * vec4(inVertex, 1.0);\n"
    "    vTexCoord = inTexCoord;\n"
    "}\n";

// Vertex stage of program 3: as above with a medium-precision matrix.
const char kVsAlphaMask[] =
    "attribute highp vec3 inVertex;\n"
    "attribute mediump vec2 inTexCoord;\n"
    "uniform mediump mat4 inMatrixMVP;\n"
    "varying mediump vec2 vTexCoord;\n"
    "void main() {\n"
    "    gl_Position = inMatrixMVP * vec4(inVertex, 1.0);\n"
    "    vTexCoord = inTexCoord;\n"
    "}\n";

// Vertex stage of program 4: one light from (-0.35, 0.35, -0.35).
const char kVsLitOne[] =
    "attribute highp vec3 inVertex;\n"
    "attribute mediump vec2 inTexCoord;\n"
    "attribute highp vec3 inNormal;\n"
    "uniform highp mat4 inMatrixMVP;\n"
    "varying mediump vec2 vTexCoord;\n"
    "varying highp vec4 vDiffuseLight;\n"
    "void main() {\n"
    "    gl_Position = inMatrixMVP * vec4(inVertex, 1.0);\n"
    "    highp vec3 n = inNormal;\n"
    "    highp float d = max(dot(n, vec3(-0.35, 0.35, -0.35)), 0.0);\n"
    "    vDiffuseLight = vec4(d, d, d, 1.0);\n"
    "    vTexCoord = inTexCoord;\n"
    "}\n";

// Vertex stage of program 5: two lights from (0, 0.3, -0.3) and (0, 0.3, 0.3).
const char kVsLitTwo[] =
    "attribute highp vec3 inVertex;\n"
    "attribute mediump vec2 inTexCoord;\n"
    "attribute highp vec3 inNormal;\n"
    "uniform highp mat4 inMatrixMVP;\n"
    "varying mediump vec2 vTexCoord;\n"
    "varying mediump vec4 vDiffuseLight;\n"
    "void main() {\n"
    "    gl_Position = inMatrixMVP * vec4(inVertex, 1.0);\n"
    "    highp vec3 n = inNormal;\n"
    "    highp float d = max(dot(n, vec3(0.0, 0.3, -0.3)), 0.0)\n"
    "                  + max(dot(n, vec3(0.0, 0.3, 0.3)), 0.0);\n"
    "    vDiffuseLight = vec4(d, d, d, 1.0);\n"
    "    vTexCoord = inTexCoord;\n"
    "}\n";

// Fragment shaders in GLSL ES have no default precision for floats, so each float variable in
// these sources needs its own qualifier or the shader does not compile.
const char kFsColor[] =
    "uniform mediump vec4 inColor;\n"
    "void main() {\n"
    "    gl_FragColor = inColor;\n"
    "}\n";

const char kFsTexture[] =
    "uniform sampler2D inTexture;\n"
    "varying mediump vec2 vTexCoord;\n"
    "void main() {\n"
    "    lowp vec4 t = texture2D(inTexture, vTexCoord);\n"
    "    gl_FragColor = t;\n"
    "}\n";

// Texels at or below 0.1 alpha are dropped so that they leave no edge in the
// depth buffer.
const char kFsTint[] =
    "uniform sampler2D inTexture;\n"
    "uniform mediump vec4 inColor;\n"
    "varying mediump vec2 vTexCoord;\n"
    "void main() {\n"
    "    lowp vec4 t = texture2D(inTexture, vTexCoord);\n"
    "    if (t.a <= 0.1) discard;\n"
    "    gl_FragColor = t * inColor;\n"
    "}\n";

// Only the alpha of the texture counts; the colour comes from inColor. With inColor.a 0.5, a texel
// of alpha 0.4 is written with alpha 0.2.
const char kFsAlphaMask[] =
    "uniform sampler2D inTexture;\n"
    "uniform mediump vec4 inColor;\n"
    "varying mediump vec2 vTexCoord;\n"
    "void main() {\n"
    "    lowp vec4 t = texture2D(inTexture, vTexCoord);\n"
    "    if (t.a <= 0.1) discard;\n"
    "    gl_FragColor = vec4(inColor.rgb, inColor.a * t.a);\n"
    "}\n";

// The ambient share is 0.5. An upward normal (0, 1, 0) gets 0.35 from the light, so the texel is
// scaled by 0.85. The alpha is then replaced by that of inColor, so the texture's own alpha has no
// effect.
const char kFsLitOne[] =
    "uniform sampler2D inTexture;\n"
    "uniform mediump vec4 inColor;\n"
    "varying mediump vec2 vTexCoord;\n"
    "varying highp vec4 vDiffuseLight;\n"
    "void main() {\n"
    "    lowp vec4 t = texture2D(inTexture, vTexCoord);\n"
    "    mediump vec4 c = t * (vDiffuseLight + vec4(0.5, 0.5, 0.5, 1.0));\n"
    "    c.a = inColor.a;\n"
    "    gl_FragColor = c;\n"
    "}\n";

// The ambient share is 0.6. An upward normal (0, 1, 0) collects 0.3 from both lights and scales
// the texel's colour by 1.2, a normal of (0, 0, 1) is reached by one light and gives 0.9, and (1,
// 0, 0) gives 0.6.
const char kFsLitTwo[] =
    "uniform sampler2D inTexture;\n"
    "varying mediump vec2 vTexCoord;\n"
    "varying mediump vec4 vDiffuseLight;\n"
    "void main() {\n"
    "    lowp vec4 t = texture2D(inTexture, vTexCoord);\n"
    "    gl_FragColor = t * (vDiffuseLight + vec4(0.6, 0.6, 0.6, 1.0));\n"
    "}\n";

struct ProgramSource {
    const char *vertex;
    const char *fragment;
};

// The position is the program index. Programs 1 and 2 share a vertex source, yet each compiles its
// own shader object, so every slot can be deleted on its own.
constexpr ProgramSource kPrograms[GSHADER_COUNT] = {
    {kVsColor, kFsColor},         {kVsTexture, kFsTexture},  {kVsTexture, kFsTint},
    {kVsAlphaMask, kFsAlphaMask}, {kVsLitOne, kFsLitOne},    {kVsLitTwo, kFsLitTwo},
};

// Which uniforms each program has, in the order they are looked up.
enum Uniform { kMVP, kColor, kTexture };
// Unused places in names are zero, which equals kMVP, so a reader must stop at count.
struct UniformList {
    int count;
    Uniform names[3];
};
// Has to follow the order of kPrograms and match the uniforms those sources declare.
constexpr UniformList kUniforms[GSHADER_COUNT] = {
    {2, {kMVP, kColor}},          {2, {kMVP, kTexture}},          {3, {kMVP, kColor, kTexture}},
    {3, {kMVP, kColor, kTexture}}, {3, {kMVP, kTexture, kColor}}, {2, {kMVP, kTexture}},
};

// Fetches an info log of at most GSHADER_LOG_MAX characters through getLog,
// converts it to engine text and drops both copies: the logs are kept for a
// debugger, nothing shows them.
template <typename GetLog>
void DropInfoLog(GLint length, GetLog getLog) {
    // A length of zero or below means there is no log; a longer one is cut to GSHADER_LOG_MAX.
    const int32_t limit = std::clamp<GLint>(length, 0, GSHADER_LOG_MAX);
    s_nLastLogLength = 0;
    if (limit == 0) {
        return;
    }
    char *text = static_cast<char *>(Gmalloc(static_cast<size_t>(limit) + 1));
    if (text == nullptr) {
        return;
    }
    GLsizei written = 0;
    getLog(limit + 1, &written, text);
    // Keeps the terminator written next inside the buffer of limit + 1 bytes, whatever count the
    // driver reports.
    written = std::clamp<GLsizei>(written, 0, limit);
    text[written] = '\0';
    s_nLastLogLength = static_cast<int32_t>(std::strlen(text));
    // One more than the length, for the terminator.
    const int32_t units = s_nLastLogLength + 1;
    GCHAR *wide = static_cast<GCHAR *>(Gmalloc(static_cast<size_t>(units) * sizeof(GCHAR)));
    if (wide != nullptr) {
        Gmbstowcs(wide, units, text);
        Gfree(wide);
    }
    Gfree(text);
}

}  // namespace

// Only stores the pointer; nothing is looked up until GGles_Init runs, which fails while it is
// null.
void GGles_SetProcAddressLoader(GGLPROCADDRESSLOADER loader) {
    s_pfnLoader = loader;
}

int32_t GGles_GetLastLogLength(void) {
    return s_nLastLogLength;
}

// Prints nothing: the log is fetched and freed again, and only its length stays behind for
// GGles_GetLastLogLength.
void PrintShaderInfoLog(uint32_t shader) {
    GLint length = 0;
    __glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
    DropInfoLog(length, [shader](GLsizei size, GLsizei *written, char *text) {
        __glGetShaderInfoLog(shader, size, written, text);
    });
}

void PrintProgramInfoLog(uint32_t program) {
    GLint length = 0;
    __glGetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
    DropInfoLog(length, [program](GLsizei size, GLsizei *written, char *text) {
        __glGetProgramInfoLog(program, size, written, text);
    });
}

// Returns a compiled shader that the caller must delete, or 0 when creation or compilation fails.
uint32_t GGles_LoadShader(uint32_t type, const char *source) {
    const GLuint shader = __glCreateShader(type);
    if (shader == 0) {
        return 0;
    }
    // With no length array, GL reads the source up to its terminating zero.
    __glShaderSource(shader, 1, &source, nullptr);
    __glCompileShader(shader);
    GLint compiled = 0;
    __glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
    if (compiled == 0) {
        PrintShaderInfoLog(shader);
        // The failed shader object is not kept by anyone: delete it here so
        // that a failed start leaves no orphan behind.
        __glDeleteShader(shader);
        return 0;
    }
    return shader;
}

// Expects the slots of g_Shaders to be zeroed and the function table filled. It stops at the first
// failure without cleaning up.
int32_t GGles_InitV2(void) {
    for (int i = 0; i < GSHADER_COUNT; ++i) {
        tagGSHADERPROG &prog = g_Shaders.astProg[i];
        // Stored in the slot before the check, so that a later failure still leaves the handle
        // where GGles_UnInit looks.
        prog.unFragmentShader = GGles_LoadShader(GL_FRAGMENT_SHADER, kPrograms[i].fragment);
        if (prog.unFragmentShader == 0) {
            return 0;
        }
        prog.unVertexShader = GGles_LoadShader(GL_VERTEX_SHADER, kPrograms[i].vertex);
        if (prog.unVertexShader == 0) {
            return 0;
        }
        prog.unProgram = __glCreateProgram();
        if (prog.unProgram == 0) {
            return 0;
        }
        __glAttachShader(prog.unProgram, prog.unFragmentShader);
        __glAttachShader(prog.unProgram, prog.unVertexShader);
        // Attribute bindings take effect at linking, so they must come before it. Fixed numbers
        // give an attribute the same location in every program; binding a name that a program
        // lacks, such as inNormal in program 0, is allowed.
        __glBindAttribLocation(prog.unProgram, GSHADER_ATTR_VERTEX, "inVertex");
        __glBindAttribLocation(prog.unProgram, GSHADER_ATTR_TEXCOORD, "inTexCoord");
        __glBindAttribLocation(prog.unProgram, GSHADER_ATTR_NORMAL, "inNormal");
        __glLinkProgram(prog.unProgram);
        GLint linked = 0;
        __glGetProgramiv(prog.unProgram, GL_LINK_STATUS, &linked);
        if (linked == 0) {
            PrintProgramInfoLog(prog.unProgram);
            return 0;
        }
    }
    // All compiling is done, so the driver may free its compiler's resources.
    __glReleaseShaderCompiler();
    for (int i = 0; i < GSHADER_COUNT; ++i) {
        tagGSHADERPROG &prog = g_Shaders.astProg[i];
        // __glUniform1i writes to the program in use, so each program is made current before its
        // sampler is set. The last one stays current afterwards.
        __glUseProgram(prog.unProgram);
        for (int u = 0; u < kUniforms[i].count; ++u) {
            switch (kUniforms[i].names[u]) {
            case kMVP:
                prog.nMatrixMVP = __glGetUniformLocation(prog.unProgram, "inMatrixMVP");
                break;
            case kColor:
                prog.nColor = __glGetUniformLocation(prog.unProgram, "inColor");
                break;
            case kTexture:
                prog.nTexture = __glGetUniformLocation(prog.unProgram, "inTexture");
                // The value is a texture unit, not a texture name: the samplers read from unit 0.
                __glUniform1i(prog.nTexture, 0);
                break;
            }
        }
    }
    return 1;
}

void GGles_GetConfig(void) {
    GLint range[2] = {0, 0};
    __glGetIntegerv(GL_ALIASED_LINE_WIDTH_RANGE, range);
    g_GlesValue = 2;
}

int32_t GGles_Init(void) {
    if (s_pfnLoader == nullptr) {
        return 0;
    }
    bool complete = true;
    std::string name;
// The assignment stands before the test, so every function is looked up even after one is missing.
#define GGLES_FN(fn, NAME)                                                   \
    name = "gl" #fn;                                                         \
    __gl##fn = reinterpret_cast<PFNGL##NAME##PROC>(s_pfnLoader(name.c_str())); \
    complete = complete && (__gl##fn != nullptr);
#include "Engine/graphics/gl/ggles_functions.inc"
#undef GGLES_FN
    if (!complete) {
        return 0;
    }
    // Clears old handles, so that a start that fails early does not leave the teardown deleting
    // names this start never made.
    std::memset(g_Shaders.astProg, 0, sizeof(g_Shaders.astProg));
    if (GGles_InitV2() == 0) {
        return 0;
    }
    GGles_GetConfig();
    return 1;
}

// Works after a complete or a partial start, since empty handles are skipped. It needs the GL
// context that made the objects to be current.
void GGles_UnInit(void) {
    if (__glDeleteProgram == nullptr || __glDeleteShader == nullptr) {
        return;  // the table was never filled
    }
    for (int i = 0; i < GSHADER_COUNT; ++i) {
        tagGSHADERPROG &prog = g_Shaders.astProg[i];
        if (prog.unProgram != 0) {
            __glDeleteProgram(prog.unProgram);
        }
        if (prog.unFragmentShader != 0) {
            __glDeleteShader(prog.unFragmentShader);
        }
        if (prog.unVertexShader != 0) {
            __glDeleteShader(prog.unVertexShader);
        }
        // Zeroing the slot makes a second call delete nothing.
        prog = tagGSHADERPROG{};
    }
    g_GlesValue = 0;
}

void GGles_UnInitV2(void) {
    GGles_UnInit();
}
