# The route's display objects for the map views: path objects with their
# line records, marks and arrows (2D and 3D), the overview path objects and
# the growing block arena of the guidance name packages.
navi_add_library(navi_routemap_display
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/routemap_path.cpp
    ${CMAKE_CURRENT_LIST_DIR}/routemap_arrow.cpp
    ${CMAKE_CURRENT_LIST_DIR}/routemap_path3d.cpp
    ${CMAKE_CURRENT_LIST_DIR}/routemap_overpath.cpp
    ${CMAKE_CURRENT_LIST_DIR}/routemap_arena.cpp
  DEPS navi_guide navi_routemap navi_prompt navi_scene navi_frame)
