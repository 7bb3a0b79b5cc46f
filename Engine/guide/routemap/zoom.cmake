# The junction zoom view (routemap_zoom, routemap_zoompic) and the framing of
# the overview views (routemap_overview): replace the stand-ins of the
# guidance kernel's tests.
navi_add_library(navi_routemap_zoom
  SOURCES
    routemap/routemap_zoom.cpp
    routemap/routemap_zoompic.cpp
    routemap/routemap_overview.cpp
  DEPS navi_guide navi_routemap navi_scene navi_data navi_frame)
