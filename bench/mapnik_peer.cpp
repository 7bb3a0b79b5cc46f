// Mapnik peer of the base-map benchmarks (see mapnik_peer.h).
#include "bench/mapnik_peer.h"

#include <mapnik/agg_renderer.hpp>
#include <mapnik/datasource_cache.hpp>
#include <mapnik/font_engine_freetype.hpp>
#include <mapnik/image.hpp>
#include <mapnik/image_util.hpp>
#include <mapnik/load_map.hpp>
#include <mapnik/map.hpp>

#include <exception>

#ifndef NAVI_MAPNIK_INPUT_PLUGINS
// Fallback for builds that don't define the macro themselves.
#define NAVI_MAPNIK_INPUT_PLUGINS "/usr/lib/mapnik/3.1/input"
#endif

namespace navi::bench {

// Map and image get the same width and height, so a rendered map exactly fills the image, which is
// reused from one Render to the next.
struct MapnikPeer::Impl {
    Impl(int32_t w, int32_t h) : map(w, h), image(w, h) {}
    mapnik::Map map;
    mapnik::image_rgba8 image;
};

MapnikPeer::MapnikPeer(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
// Defined here because deleting the unique_ptr's Impl needs the complete type.
MapnikPeer::~MapnikPeer() = default;

std::unique_ptr<MapnikPeer> MapnikPeer::Open(const std::string &styleXml, int32_t width, int32_t height,
                                             std::string *error)
{
    try {
        // Must precede loading: the style's layers create their datasources from the registered
        // plugins while it is parsed.
        mapnik::datasource_cache::instance().register_datasources(NAVI_MAPNIK_INPUT_PLUGINS);
        auto impl = std::make_unique<Impl>(width, height);
        // The true asks for strict loading, so style problems throw and end in the handler below.
        mapnik::load_map_string(impl->map, styleXml, true);
        // Keeps the box given to Render as it is instead of growing it to the image's aspect; a
        // 2:1 box on a square image is drawn squeezed.
        impl->map.set_aspect_fix_mode(mapnik::Map::RESPECT);
        return std::unique_ptr<MapnikPeer>(new MapnikPeer(std::move(impl)));
    } catch (const std::exception &e) {
        if (error != nullptr) {
            *error = e.what();
        }
        return nullptr;
    }
}

bool MapnikPeer::RegisterFont(const std::string &path, std::string *faceName, std::string *error)
{
    auto fail = [&](const std::string &message) {
        if (error != nullptr) {
            *error = message;
        }
        return false;
    };
    try {
        // A file registered before is not registered again: its faces stay
        // in the mapping.
        mapnik::freetype_engine::register_font(path);
        // The mapping goes from face name to (face index, file). The path must match as
        // registered, and index 0 picks a collection's first face.
        for (const auto &[name, file] : mapnik::freetype_engine::get_mapping()) {
            if (file.second == path && file.first == 0) {
                if (faceName != nullptr) {
                    *faceName = name;
                }
                return true;
            }
        }
        return fail("Mapnik found no font face in " + path);
    } catch (const std::exception &e) {
        return fail(e.what());
    }
}

// The box is in the map's own projection. Mapnik's exceptions pass through to the caller.
void MapnikPeer::Render(double west, double south, double east, double north)
{
    impl_->map.zoom_to_box(mapnik::box2d<double>(west, south, east, north));
    mapnik::agg_renderer<mapnik::image_rgba8> renderer(impl_->map, impl_->image);
    renderer.apply();
}

// Points into the peer's own image, four bytes per pixel, and the next Render overwrites it.
const uint8_t *MapnikPeer::Pixels() const { return impl_->image.bytes(); }
int32_t MapnikPeer::Width() const { return static_cast<int32_t>(impl_->image.width()); }
int32_t MapnikPeer::Height() const { return static_cast<int32_t>(impl_->image.height()); }

bool MapnikPeer::SavePng(const std::string &path) const
{
    try {
        mapnik::save_to_file(impl_->image, path, "png");
        return true;
    } catch (const std::exception &) {
        return false;
    }
}

}  // namespace navi::bench
