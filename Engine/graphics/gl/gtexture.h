/*
 * Texture makers of the OpenGL ES 2 backend: pictures of the picture package
 * (tagGBITMAP, any uncompressed pixel format or a PVR container) padded to
 * power-of-two sides, and the map engine's mip-mapped texture descriptors.
 *
 * Every maker reports failure by 0 and writes its result (texture id, sizes,
 * texture-coordinate scale) only on success. Textures belong to their
 * owners: a bitmap's to the bitmap, a descriptor's to whoever asked for it.
 */
#ifndef NAVI_ENGINE_GTEXTURE_H
#define NAVI_ENGINE_GTEXTURE_H

#include "Engine/frame/api/gtypes.h"
#include "Engine/graphics/ggi_contract.h"
#include "Engine/graphics/gl/glcm.h"

GEXTERN_C_BEGIN

/* GRes_BitmapGenTexture flags: REPEAT wrapping on both axes (else
 * CLAMP_TO_EDGE); mip levels generated from level 0, sampled trilinearly. */
#define GRES_TEX_REPEAT GGI_TEX_REPEAT
#define GRES_TEX_MIPMAP GGI_TEX_MIPMAP

/* Uploads an uncompressed picture of width x height pixels (rows pitch bytes
 * apart) into a power-of-two texture; when info names a texture already, its
 * level 0 is replaced in place. 1 and info = {texture, padded sides, u =
 * width / padded width, v = height / padded height}, or 0. */
int32_t GImgToTex_FromBits(const uint8_t *pixels, int32_t width, int32_t height, int32_t pitch, int32_t format,
                           tagGTEXINFO *info);
/* A new texture with every mip level of the descriptor; its id or 0. */
uint32_t GImgToTex_FromMipmap(const uint8_t *pixels, int32_t format, int32_t type, int32_t bytesPerTexel,
                              const tagGMIPTEXTURE *texture);
/* GL format, type and bytes per texel of a pixel-format code (0, 4, 5, 6, 7,
 * 8, 10); 1, or 0 for a null output or another code. */
int32_t GImgToTex_SetTextureInfo(int32_t code, int32_t *format, int32_t *type, int32_t *bytesPerTexel);
/* Creates or refreshes the bitmap's texture (flags: GRES_TEX_*); 1 when
 * the bitmap has a texture afterwards. */
int32_t GRes_BitmapGenTexture(tagGBITMAP *bitmap, uint32_t flags);
/* Deletes the bitmap's texture if it names one and sets the id to 0; 1. */
int32_t GRes_BitmapDelTexture(tagGBITMAP *bitmap);
/* A mip-mapped texture of 16, 24 or 32 bits per texel; its id, or 0. */
uint32_t GRes_GenTexture(int32_t bitsPerTexel, const tagGMIPTEXTURE *texture);
void GRes_DelTexture(uint32_t texture);

GEXTERN_C_END

#endif
