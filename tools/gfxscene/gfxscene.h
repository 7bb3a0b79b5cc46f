/*
 * The graphics test scene: the same map-like picture drawn into an 800 x 480
 * 5-6-5 frame through the graphics interface (software backend) and into an
 * 8-8-8 frame through the rasteriser's 24-bit family. Plain, bordered, dashed
 * and railway lines of every width class, filled polygons with outlines,
 * arrows, alpha pictures at fractional positions and pseudo-3D road bands.
 *
 * Used by the scene test (pixel digests) and by the gfxscene command, which
 * writes the frames as PNG files to be looked at.
 */
#ifndef NAVI_TOOLS_GFXSCENE_H
#define NAVI_TOOLS_GFXSCENE_H

#include <cstdint>
#include <string>
#include <vector>

namespace navi::gfxscene {

constexpr int32_t kWidth = 800;
constexpr int32_t kHeight = 480;

// Draws the scene into a zeroed 5-6-5 frame of kWidth x kHeight through the
// graphics interface, which must have been started with the software
// backend; antialias selects the anti-aliased paths. 0, or -1 on a failure.
int32_t DrawScene565(std::vector<uint16_t> &frame, int32_t antialias);

// Draws the scene into an 8-8-8 frame (bytes blue, green, red) with the
// 24-bit rasteriser; the rasteriser object must exist (DM_Gdi_Create).
int32_t DrawScene888(std::vector<uint8_t> &frame);

// 64-bit FNV-1a digest of a buffer.
uint64_t Digest(const void *data, size_t bytes);

// Writes a frame as an 8-bit RGB PNG file; false on failure.
bool WritePng565(const std::string &path, const std::vector<uint16_t> &frame);
bool WritePng888(const std::string &path, const std::vector<uint8_t> &frame);

}  // namespace navi::gfxscene

#endif
