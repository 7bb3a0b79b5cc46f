/*
 * Start and stop of the renderers of the OpenGL ES 2 backend, in the order
 * line tiles, glyph textures, model cache, building tiles (the real-city
 * scene only forgets its shared tables). Called by GGL_Initialize and
 * GGL_DeInitialize.
 */
#include "Engine/graphics/gl/gbuilding.h"
#include "Engine/graphics/gl/gmodel.h"
#include "Engine/graphics/gl/grealcity.h"
#include "Engine/graphics/gl/grender.h"
#include "Engine/graphics/gl/groadtile.h"
#include "Engine/graphics/gl/gtextgl.h"

int32_t GRender_Init(void) {
    GRealCity_Init();
    if (GLineRender_Init() != 1 || GTextRender_Init() != 1 || GModelRender_Init() != 1 ||
        GRaiseObj_Init() != 1) {
        return -1;
    }
    return 0;
}

void GRender_UnInit(void) {
    GLineRender_UnInit();
    GTextRender_UnInit();
    GModelRender_UnInit();
    GRaiseObj_UnInit();
    GRealCity_Init();
}
