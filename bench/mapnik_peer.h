// The benchmarks' Mapnik peer: a map of one style document drawn with
// Mapnik's AGG renderer into an RGBA image. Kept behind this small interface
// so that only mapnik_peer.cpp sees Mapnik's headers (built with the flags
// its package gives).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace navi::bench {

class MapnikPeer {
public:
    // Loads the style document (its data sources load here, before any
    // timing); nullptr with error set when Mapnik refuses it.
    static std::unique_ptr<MapnikPeer> Open(const std::string &styleXml, int32_t width, int32_t height,
                                            std::string *error);
    ~MapnikPeer();
    // Registers a font file with Mapnik's font engine (before a style that
    // names it is opened) and gives the face name by which a style names
    // it; false with error set when Mapnik cannot read the file.
    static bool RegisterFont(const std::string &path, std::string *faceName, std::string *error);
    // Draws the map at the bounds (longitude and latitude in degrees; aspect
    // fix "respect": the bounds are kept, the picture is not stretched).
    void Render(double west, double south, double east, double north);
    // The last picture, RGBA (premultiplied as Mapnik keeps it), rows top first.
    const uint8_t *Pixels() const;
    int32_t Width() const;
    int32_t Height() const;
    bool SavePng(const std::string &path) const;

private:
    struct Impl;
    explicit MapnikPeer(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace navi::bench
