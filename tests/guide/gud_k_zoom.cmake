# The junction zoom view on hand-made routes with the real map scene: the
# approach rectangles, the shown maneuver and its closing distance, the
# vector view's centre, rotation and scales, roundabouts, junction pictures
# (the data layer's existence checks and cross positions answered by the
# test through link-time wrappers), the arrow polyline and the kernel's
# junction block (the path builder recorded); the overview framing.
navi_add_test(test_routemap_zoom
  SOURCES test_routemap_zoom.cpp test_routemap_overview.cpp
  DEPS "$<LINK_GROUP:RESCAN,navi_routemap_zoom,navi_routemap,navi_guide>" navi_guide_fixture navi_routekernel navi_scene navi_frame navi_platform navi_fakes)
target_link_options(test_routemap_zoom PRIVATE -Wl,--wrap=guidedata_CheckImageBufExist
                    -Wl,--wrap=guidedata_CheckImageAndArrExist -Wl,--wrap=guidedata_GetCrossPos
                    -Wl,--wrap=RouteMap_GetPathObject2)
if(TARGET navi-city)
  add_dependencies(test_routemap_zoom navi-city)
endif()

# Junction pictures of the zoom view from a map database written by
# tools/mapdb, through the guidance data access and the picture loader.
navi_add_test(test_routemap_zoompic
  SOURCES test_routemap_zoompic_db.cpp
  DEPS "$<LINK_GROUP:RESCAN,navi_routemap_zoom,navi_routemap,navi_guide>" navi_guide_fixture navi_routekernel
       navi_scene navi_data navi_mapdb navi_frame navi_platform navi_fakes)
target_compile_definitions(test_routemap_zoompic PRIVATE NAVI_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
