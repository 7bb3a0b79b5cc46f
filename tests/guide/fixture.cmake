# Shared helpers: hand-made guide routes (tools/guidebytes' compact form read
# back by the route module), generated routes, sample-city routes from the
# planner, and car records walked along a route.
add_library(navi_guide_fixture STATIC ${CMAKE_CURRENT_LIST_DIR}/guide_fixture.cpp)
target_link_libraries(navi_guide_fixture PUBLIC navi_options navi_guidebytes navi_routebind navi_routekernel
                      navi_routedata navi_scene navi_data navi_frame navi_soundcfg)
target_include_directories(navi_guide_fixture PUBLIC ${PROJECT_SOURCE_DIR})
target_compile_definitions(navi_guide_fixture PRIVATE NAVI_CITY_DATA="${CMAKE_BINARY_DIR}/navi-data/data/"
                           NAVI_SOUND_SOURCE="${PROJECT_SOURCE_DIR}/data/sound/soundcfg.txt")
