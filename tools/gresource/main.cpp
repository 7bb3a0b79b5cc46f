// gresource: builds a picture package.
//   gresource [--raw] OUTPUT ID=FILE[:KIND] [ID=FILE[:KIND] ...]
//   gresource --sample OUTPUT   the sample package of the default data set
// ID is a picture id (decimal or 0x hex, top byte 1-127). KIND:
//   image  (default) the PNG, BMP, JPEG or GIF file stored as it is; with
//          --raw a PNG is stored as raw RGB565 rows (plus its alpha plane
//          when it has transparency) and the package's payload kind is raw
//   pvr    a PVR texture container, kept as it is (format 9)
//   data   a data block read by id, kept as it is (format 11)
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "tools/gresource/gresourcewriter.h"

namespace {

bool ReadFile(const std::string &path, std::vector<uint8_t> &out)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return false;
    }
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

// A PNG file as raw RGB565 (+ alpha plane), through libpng's simplified API.
bool PngToRaw(const std::vector<uint8_t> &file, gresource::Picture &p)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, file.data(), file.size())) {
        return false;
    }
    const bool alpha = (image.format & PNG_FORMAT_FLAG_ALPHA) != 0;
    image.format = PNG_FORMAT_RGBA;
    std::vector<uint8_t> rgba(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr)) {
        return false;
    }
    gresource::RawFromRgba(rgba, static_cast<int32_t>(image.width), static_cast<int32_t>(image.height), p, alpha);
    return true;
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc == 3 && std::string(argv[1]) == "--sample") {
        std::string error;
        if (!gresource::WriteFile(argv[2], gresource::SamplePackage(), &error)) {
            std::fprintf(stderr, "gresource: %s\n", error.c_str());
            return 1;
        }
        return 0;
    }
    int first = 1;
    gresource::Package pkg;
    pkg.payloadKind = 1;
    if (argc > 1 && std::string(argv[1]) == "--raw") {
        pkg.payloadKind = 0;
        first = 2;
    }
    if (argc < first + 2) {
        std::fprintf(stderr, "usage: gresource [--raw] OUTPUT ID=FILE[:image|pvr|data] ...\n       gresource --sample OUTPUT\n");
        return 2;
    }
    for (int i = first + 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const size_t eq = arg.find('=');
        if (eq == std::string::npos) {
            std::fprintf(stderr, "gresource: expected ID=FILE, got %s\n", arg.c_str());
            return 2;
        }
        std::string path = arg.substr(eq + 1);
        std::string kind = "image";
        const size_t colon = path.rfind(':');
        if (colon != std::string::npos) {
            kind = path.substr(colon + 1);
            path = path.substr(0, colon);
        }
        gresource::Picture p;
        std::vector<uint8_t> bytes;
        if (!ReadFile(path, bytes)) {
            std::fprintf(stderr, "gresource: cannot read %s\n", path.c_str());
            return 1;
        }
        if (kind == "pvr" || kind == "data") {
            p.format = kind == "pvr" ? 9 : 11;
            p.payload = std::move(bytes);
        } else if (kind == "image") {
            if (pkg.payloadKind != 1 && !PngToRaw(bytes, p)) {
                std::fprintf(stderr, "gresource: %s is not a PNG (raw packages take PNG pictures)\n", path.c_str());
                return 1;
            }
            if (pkg.payloadKind == 1) {
                p.payload = std::move(bytes);
            }
        } else {
            std::fprintf(stderr, "gresource: unknown kind %s\n", kind.c_str());
            return 2;
        }
        p.id = static_cast<int32_t>(std::strtoul(arg.substr(0, eq).c_str(), nullptr, 0));
        pkg.pictures.push_back(std::move(p));
    }
    std::string error;
    if (!gresource::WriteFile(argv[first], pkg, &error)) {
        std::fprintf(stderr, "gresource: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
