# The route's display objects through the real map scene projection:
# thinning, visible roads, the car split, maneuver and journey marks, the
# turn arrow, the direction arrows (recorded on their way to the map module),
# a route that leaves and re-enters the view in a guarded arena, the overview
# path objects and the block arena; sample-city routes at four scales.
navi_add_test(test_routemap_path
  SOURCES test_routemap_path.cpp test_routemap_path_city.cpp
  DEPS "$<LINK_GROUP:RESCAN,navi_routemap_display,navi_routemap,navi_prompt,navi_guide>" navi_soundconfig
       navi_soundcfg navi_guide_fixture navi_routekernel navi_scene navi_frame navi_platform navi_fakes)
target_link_options(test_routemap_path PRIVATE -Wl,--wrap=map_GetLinetoArrow
                    -Wl,--wrap=RouteMap_GetMapObjectViewType)
if(TARGET navi-city)
  add_dependencies(test_routemap_path navi-city)
endif()
