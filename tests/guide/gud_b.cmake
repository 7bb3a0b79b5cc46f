# Journey points and the guide route file: binding, the candidate callback,
# the link pool, the guided route's points; summary, statistics, cities,
# saving and loading the remaining journey (hostile files from the route
# files' writer). The kernel, the map binding, the data layer's links and
# district codes, the map car, string 39 and the demo parameter are doubles
# (gud_b_doubles.cpp) wrapped in at link time.
navi_add_test(test_gud_journey
  SOURCES test_jny_points.cpp test_gud_routefile.cpp gud_b_doubles.cpp
  DEPS "$<LINK_GROUP:RESCAN,navi_gud,navi_journey,navi_guide,navi_routemap,navi_prompt,navi_routemiddle>"
       navi_userdata navi_routeavoid navi_avoidfiles navi_mapview navi_scene navi_data navi_graphics navi_frame
       navi_platform navi_fakes)
# The saved-route file's real reader and writer, ahead of their recording fakes.
target_link_options(test_gud_journey PRIVATE -Wl,-u,udm_roudm_SaveData -Wl,-u,udm_roudm_LoadData
  -Wl,--wrap=map_GetBindRoad -Wl,--wrap=dbl_GetLinksByPOI -Wl,--wrap=dbl_GetAdmincode
  -Wl,--wrap=guide_GetCurrentGuideRoute -Wl,--wrap=guide_GetGuideRouteInfo -Wl,--wrap=guide_GetLastPassedWaypoint
  -Wl,--wrap=guide_GetPathStatisticInfo -Wl,--wrap=guide_GetGuideRouteCityList -Wl,--wrap=guide_GetStaticRoadList
  -Wl,--wrap=guide_GetCurCarInfo -Wl,--wrap=guide_GetTimeInfo -Wl,--wrap=MAPPUB_GetCarInfoEx
  -Wl,--wrap=GSTR_GetString -Wl,--wrap=CFG_GetParam)

# Journey points on the sample city with the map module's own binding,
# against the streets mapdb-dump lists.
navi_add_test(test_jny_city
  SOURCES test_jny_city.cpp
  DEPS "$<LINK_GROUP:RESCAN,navi_gud,navi_journey,navi_guide,navi_routemap,navi_prompt,navi_routemiddle>"
       navi_mapview navi_scene navi_data navi_graphics navi_frame navi_platform navi_fakes)
target_compile_definitions(test_jny_city PRIVATE NAVI_CITY_DATA="${CMAKE_BINARY_DIR}/navi-data/data/"
                           MAPDB_DUMP_EXE="$<TARGET_FILE:mapdb-dump>")
add_dependencies(test_jny_city mapdb-dump)
if(TARGET navi-city)
  add_dependencies(test_jny_city navi-city)
endif()
# The map module's binding ahead of its recording fake.
target_link_options(test_jny_city PRIVATE -Wl,-u,map_GetBindRoad)
