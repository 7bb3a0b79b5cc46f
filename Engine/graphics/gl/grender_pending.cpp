/*
 * The renderers behind the entry points that are not built yet: line tiles,
 * areas, circles, arrows and bitmaps, buildings, models, glyph text and the
 * real-city scene. Until they are, their calls are accepted and draw nothing,
 * and the caches they would drop are empty. The building pass already draws
 * into the render target (and leaves it there; laying it over the frame is
 * the building renderer's work).
 */
#include "Engine/graphics/gl/glcm.h"
#include "Engine/graphics/gl/grender.h"

namespace {

tagGTEXINFO s_stBuildingTarget;

}  // namespace

int32_t GRender_Init(void) {
    return 0;
}

void GRender_UnInit(void) {}

void GRender_DrawPolyLines(const tagGGIATTR *, const tagGGIPOLYLINE *, int32_t) {}
void GRender_DrawPolygons(const tagGGIATTR *, const tagGGIPOLYGON *, int32_t) {}
void GRender_DrawRaiseObjects(const tagGGIATTR *, const tagGGIRAISEOBJ *, int32_t) {}
void GRender_DrawModels(const tagGGIATTR *, const tagGGIMODELOBJ *, int32_t) {}
void GRender_DrawBitmap(const tagGGIATTR *, const tagGBITMAP *, const tagGFRECT *, const tagGRECT *, int32_t) {}
void GRender_DrawString(const tagGGIATTR *, const tagGGLSTRING *) {}
void GRender_DrawArrowObjects(const tagGGIATTR *, const tagGGIARROWOBJ *, int32_t) {}

int32_t GRender_DrawScopeCircle(const tagGGIATTR *, const tagGGICIRCLEOBJ *, int32_t) {
    return 0;
}

int32_t GRender_DrawRealCity(int32_t, const tagGGIREALCITY *) {
    return 0;
}

int32_t GRender_DrawRealCityReuseModel(const tagGGIRCTREUSEOBJ *, int32_t) {
    return 0;
}

int32_t GRender_SetRCTReuseTex(const uint32_t *, int32_t) {
    return 0;
}

int32_t GRender_SetRCTReuseModel(const tagGGIRCTREUSEMODEL *, int32_t) {
    return 0;
}

void GRender_OpenPoiList(void) {}
void GRender_ClosePoiList(void) {}

void GRender_BeginBuildingPass(void) {
    GLCM_BeginRenderToTexture(&s_stBuildingTarget);
}

void GRender_EndBuildingPass(void) {
    GLCM_EndRenderToTexture();
}

void GRender_DropGlyphs(void) {}
void GRender_DropBuildingTiles(void) {}
void GRender_SetRaiseRate(float) {}
void GRender_DropLineTiles(int32_t, int32_t) {}
void GRender_DropAllLineTiles(void) {}
