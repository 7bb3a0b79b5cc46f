# The road list, the main roads and their form of the turn list, and the
# traffic bar with the turn list's affected roads, on hand-made route list
# records. The route check, the kernel's road data and statistics, the engine
# strings, the language, the province codes and the turn-list composition are
# doubles in the test (link-time wrappers, gud_d_doubles.cpp).
navi_add_test(test_gud_roads
  SOURCES gud_d_doubles.cpp test_gud_roadlist.cpp test_gud_mainroad.cpp test_gud_traffic.cpp
  DEPS "$<LINK_GROUP:RESCAN,navi_gud,navi_journey,navi_guide,navi_routemap,navi_prompt,navi_routemiddle>" navi_mapview
       navi_scene navi_data navi_graphics navi_frame navi_platform navi_fakes)
target_link_options(test_gud_roads PRIVATE -Wl,--wrap=gud_ResolveRoute -Wl,--wrap=gud_ReadRoadData
                    -Wl,--wrap=gud_ReleaseRoadData -Wl,--wrap=guide_GetPathStatisticInfo
                    -Wl,--wrap=GSTR_GetString -Wl,--wrap=CFG_GetParam -Wl,--wrap=dbl_GetAdmincode
                    -Wl,--wrap=GUD_ComRoadCrossInfo -Wl,--wrap=GUD_RoadNode2GManeuvertext)

# The traffic bar (road states and an event scripted in the traffic fake,
# turned into the traffic array by the kernel's traffic update), also through
# the business layer under the engine's lock order (lock doubles), the road
# lists and the main roads of a sample-city route guided by the real kernel.
navi_add_test(test_gud_roads_city
  SOURCES test_gud_roads_city.cpp
  DEPS navi_guide_fixture navi_ggud
       "$<LINK_GROUP:RESCAN,navi_gud,navi_journey,navi_guide,navi_routemap,navi_prompt,navi_routemiddle>"
       navi_mapview navi_scene navi_data navi_graphics navi_frame navi_platform navi_fakes)
# The kernel's queries and the business map state are reached only from
# libraries linked after the group and the map view: the two undefined
# symbols bring the real objects in before the weak stand-ins can answer
# (the map state's stand-in would also define a second g_pstPub).
target_link_options(test_gud_roads_city PRIVATE -Wl,--wrap=dbl_GetAdmincode
                    -Wl,--undefined=guide_GetStaticRoadList -Wl,--undefined=g_pstMapData -Wl,--wrap=GPI_Lock
                    -Wl,--wrap=GPI_UnLock)

# The main-road form of the turn list on sample-city routes guided by the real
# kernel, with the province codes read by the real data layer from the sample
# city's data set (the map path points there).
navi_add_test(test_gud_mainroad_city
  SOURCES test_gud_mainroad_city.cpp
  DEPS "$<LINK_GROUP:RESCAN,navi_gud,navi_journey,navi_prompt,navi_routemap,navi_guide,navi_routemiddle>"
       navi_guide_fixture navi_soundconfig navi_soundcfg navi_routekernel navi_mapview navi_scene navi_data
       navi_graphics navi_configwriter navi_frame navi_platform navi_fakes)
# The kernel's queries and the data layer's code lookup are reached through
# the kernel facade of navi_frame, which links after the group and the data
# library: take the real objects in at once, before weak stand-ins can answer.
target_link_options(test_gud_mainroad_city PRIVATE -Wl,-u,guide_GetManeuvers -Wl,-u,dbl_GetAdmincode
                   -Wl,-u,m2dl_GetName)
target_compile_definitions(test_gud_mainroad_city PRIVATE NAVI_SOUND_SOURCE="${PROJECT_SOURCE_DIR}/data/sound/soundcfg.txt"
                           NAVI_CITY_DATA="${CMAKE_BINARY_DIR}/navi-data/data/")
if(TARGET navi-city)
  add_dependencies(test_gud_mainroad_city navi-city)
endif()
