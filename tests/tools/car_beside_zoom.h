// The car beside the junction view, read from the frames of a drive
// (navi-drive --frames): in every frame that shows the junction view, the car
// of the main view stands whole beside it: its marker's pixels lie outside
// the view's rectangle without touching it, and as many of them show as in
// the frames without the view (the marker is not cut by the panel).
//
// The junction view is found by its background picture's colour: a frame
// shows it when a tenth of its pixels have that colour, and its rectangle is
// the box of those pixels over all such frames of the drive (roads drawn
// over one frame's edge cannot shrink it). The car marker is found by the
// demo car's colours from the picture package: the largest group of those
// pixels in a frame without the view gives the marker's full size; in a
// frame with the view, groups whose centre lies outside its rectangle are
// the main view's car (the view draws a car of its own inside).
#ifndef NAVI_TESTS_TOOLS_CAR_BESIDE_ZOOM_H
#define NAVI_TESTS_TOOLS_CAR_BESIDE_ZOOM_H

#include <cstddef>
#include <filesystem>
#include <vector>

namespace navi::drivetest {

// Checks the frames of one drive (gtest failures name the frame) and
// returns how many of them show the junction view. The drive needs at least
// three frames without the view, to give the marker's full size.
size_t CheckCarBesideZoom(const std::vector<std::filesystem::path> &frames);

}  // namespace navi::drivetest

#endif
