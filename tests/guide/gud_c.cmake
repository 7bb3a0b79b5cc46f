# Maneuver panels, the plain turn list and its texts, the turn icons.

# The texts' rules and the plain turn list composed from hand-made route list
# records (the kernel's road data, the route check, maneuver strings, journey
# points, nearest POI and traffic helpers served by wrappers in the test).
navi_add_test(test_gud_turntext
  SOURCES test_gud_turntext.cpp
  DEPS "$<LINK_GROUP:RESCAN,navi_gud,navi_journey,navi_guide,navi_routemap,navi_prompt,navi_routemiddle>" navi_mapview
       navi_scene navi_data navi_graphics navi_configwriter navi_frame navi_platform navi_fakes)
target_link_options(test_gud_turntext PRIVATE -Wl,--wrap=gud_ResolveRoute -Wl,--wrap=gud_ReadRoadData
                    -Wl,--wrap=gud_ReleaseRoadData -Wl,--wrap=guide_GetManeuverString
                    -Wl,--wrap=JNY_GetCurrentJourneyPoint -Wl,--wrap=GUD_GetNearestPOIName
                    -Wl,--wrap=GUD_CollectTrafEventStreamNum -Wl,--wrap=GUD_ManeuverTmcMEM_Initialize
                    -Wl,--wrap=GUD_GetMainRoadIndex -Wl,--wrap=guide_GetManeuvers
                    -Wl,--wrap=guide_GetOneRoadSpName)

# Turn icons: picture numbers, RGB565 and alpha planes, the cache by key and language.
navi_add_test(test_gud_turnicon
  SOURCES test_gud_turnicon.cpp
  DEPS "$<LINK_GROUP:RESCAN,navi_gud,navi_journey,navi_guide,navi_routemap,navi_prompt,navi_routemiddle>" navi_mapview
       navi_scene navi_data navi_graphics navi_configwriter navi_frame navi_platform navi_fakes)
target_link_options(test_gud_turnicon PRIVATE -Wl,--wrap=GGI_GetBitmap)
# The sample picture package's turn icons against the authored sound configuration.
target_link_libraries(test_gud_turnicon PRIVATE navi_gresourcewriter navi_soundcfg)
target_compile_definitions(test_gud_turnicon PRIVATE NAVI_SOUND_SOURCE="${PROJECT_SOURCE_DIR}/data/sound/soundcfg.txt")

# The next-maneuver panel, the next maneuvers and the plain turn list on
# planned sample-city routes with two way points, in English and Chinese.
navi_add_test(test_gud_maneuver
  SOURCES test_gud_maneuver.cpp
  DEPS "$<LINK_GROUP:RESCAN,navi_gud,navi_journey,navi_prompt,navi_routemap,navi_guide,navi_routemiddle>"
       navi_guide_fixture navi_soundconfig navi_soundcfg navi_routekernel navi_mapview navi_scene navi_data
       navi_graphics navi_configwriter navi_frame navi_platform navi_fakes)
# The kernel's queries are reached through the kernel facade of navi_frame,
# which links after the group: take the real query object in at once.
target_link_options(test_gud_maneuver PRIVATE -Wl,-u,guide_GetManeuvers)
target_compile_definitions(test_gud_maneuver PRIVATE NAVI_SOUND_SOURCE="${PROJECT_SOURCE_DIR}/data/sound/soundcfg.txt")
