// PNG files from RGBA images (see png_writer.h), through libpng's
// simplified writer.
#include "platform/gl/png_writer.h"

#include <png.h>

#include <cstring>

namespace navi::platform::gl {

// Refuses bad input before libpng is called. Each failure goes through fail(), which sets *error
// only when the caller gave one and returns false.
bool writePng(const std::string &path, int width, int height, std::span<const uint8_t> rgba, std::string *error) {
    auto fail = [error](const std::string &text) {
        if (error != nullptr) {
            *error = text;
        }
        return false;
    };
    if (width < 1 || height < 1) {
        return fail("image size must be positive");
    }
    // Widened before multiplying: 1920 x 1080 needs 8294400 bytes. A longer buffer is accepted and
    // its tail ignored.
    const size_t needed = static_cast<size_t>(width) * static_cast<size_t>(height) * 4;
    if (rgba.size() < needed) {
        return fail("pixel buffer shorter than width x height x 4");
    }
    png_image image;
    std::memset(&image, 0, sizeof(image));
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_RGBA;
    // The stride of width x 4 means rows without padding, and its positive sign puts the top row
    // first. libpng returns 0 on failure and leaves the reason in image.message.
    if (png_image_write_to_file(&image, path.c_str(), 0, rgba.data(), width * 4, nullptr) == 0) {
        std::string text = "writing " + path + ": " + image.message;
        png_image_free(&image);
        return fail(text);
    }
    return true;
}

}  // namespace navi::platform::gl
