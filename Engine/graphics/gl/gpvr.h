/*
 * PVR version 3 texture containers for the OpenGL ES 2 backend.
 *
 * A container is a 52-byte little-endian header, a metadata block (skipped)
 * and the texture data, level after level. Uncompressed textures of the
 * usual channel layouts and the four PVRTC formats (when GL offers the PVRTC
 * extension) become GL textures. The container is checked before anything
 * reaches GL: a header whose levels need more bytes than the container holds
 * is refused.
 */
#ifndef NAVI_ENGINE_GPVR_H
#define NAVI_ENGINE_GPVR_H

#include "Engine/frame/api/gtypes.h"
#include "Engine/graphics/gl/glcm.h"

GEXTERN_C_BEGIN

/* The version word of the header ("PVR" 3). */
#define PVRT_VERSION3 0x03525650u
/* Bytes of the header before the metadata. */
#define PVRT_HEADER_SIZE 52u

/* Channel types of the header. */
#define PVRT_CHANNEL_UBYTE_NORM 0
#define PVRT_CHANNEL_USHORT_NORM 4

/* Compressed format ids that load (high pixel-format word 0). */
#define PVRT_PVRTC_2BPP_RGB 0
#define PVRT_PVRTC_2BPP_RGBA 1
#define PVRT_PVRTC_4BPP_RGB 2
#define PVRT_PVRTC_4BPP_RGBA 3

/* GL internal formats of the four PVRTC formats. */
#define PVRT_GL_RGB_PVRTC_4BPP 0x8C00
#define PVRT_GL_RGB_PVRTC_2BPP 0x8C01
#define PVRT_GL_RGBA_PVRTC_4BPP 0x8C02
#define PVRT_GL_RGBA_PVRTC_2BPP 0x8C03

/* The extension that PVRTC needs. */
#define PVRT_PVRTC_EXTENSION "GL_IMG_texture_compression_pvrtc"

/* The header, read field by field. */
typedef struct tagPVRTEXHEADERV3 {
    uint32_t u32Version;
    uint32_t u32Flags;
    uint32_t u32PixelFormatLow;    /* compressed format id, or four channel names */
    uint32_t u32PixelFormatHigh;   /* 0 for compressed, or four channel bit counts */
    uint32_t u32ColourSpace;
    uint32_t u32ChannelType;
    uint32_t u32Height;
    uint32_t u32Width;
    uint32_t u32Depth;
    uint32_t u32NumSurfaces;
    uint32_t u32NumFaces;
    uint32_t u32MIPMapCount;
    uint32_t u32MetaDataSize;
} tagPVRTEXHEADERV3;

/* Reads the header from the first PVRT_HEADER_SIZE of size bytes; 1, or 0
 * when the bytes are too few. */
int32_t PVRTReadHeader(const uint8_t *data, size_t size, tagPVRTEXHEADERV3 *header);

/* Checks and uploads a container of size bytes; the bound texture is the new
 * one. 1 and out = {texture, width, height, 1.0, 1.0}, or 0 (nothing made). */
int32_t PVRTTextureLoadFromPointer(const uint8_t *data, size_t size, tagGTEXINFO *out);

/* GL internal format, format and type of a pixel format and channel type; 1,
 * or 0 when the combination is not supported. For compressed formats the
 * format and type are 0. */
int32_t PVRTGetOGLESTextureFormat(uint32_t formatLow, uint32_t formatHigh, uint32_t channelType,
                                  uint32_t *internalFormat, uint32_t *format, uint32_t *type);

/* Smallest block of a compressed format id (1 x 1 x 1 for formats without blocks). */
void PVRTGetFormatMinDims(uint32_t formatId, uint32_t *x, uint32_t *y, uint32_t *z);

/* Bits per pixel: the sum of the four channel bit counts of a non-zero high
 * word, else those of the compressed format id (0 for ids above 27). */
uint32_t PVRTGetBitsPerPixel(uint32_t formatLow, uint32_t formatHigh);

/* Bytes of one mip level (times the surface / face counts with the flags);
 * saturates at UINT64_MAX instead of wrapping. */
uint64_t PVRTGetTextureDataSize(const tagPVRTEXHEADERV3 *header, int32_t level, int32_t allSurfaces,
                                int32_t allFaces);

/* 1 when GL offers PVRTC; asked once and remembered. */
int32_t PVRTIsSupportPVRTC(void);

/* A container of size bytes as a texture with the unpack alignment at 1
 * during the upload; 0 for null data or size 0, else the loader's result. */
int32_t GPvrToTex(const uint8_t *data, size_t size, tagGTEXINFO *out);

GEXTERN_C_END

#endif
