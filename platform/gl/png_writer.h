// Writes RGBA images as PNG files (libpng), for frames read back from GL.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace navi::platform::gl {

// Writes width x height RGBA pixels (top row first, 4 bytes each) to path.
// false with *error set (when given) for a short buffer or a failed write.
bool writePng(const std::string &path, int width, int height, std::span<const uint8_t> rgba,
              std::string *error = nullptr);

}  // namespace navi::platform::gl
