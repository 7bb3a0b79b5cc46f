# Middle-layer guidance: the route list, start, stop and change, prompts per
# tick and the deviation check, against a scripted guidance kernel
# (gud_fixture.cpp, reached through the wraps below) and the recording fakes
# of the map, safety, traffic and positioning.

# The shared helpers of the middle-layer suites.
add_library(navi_gud_fixture STATIC gud_fixture.cpp)
target_link_libraries(navi_gud_fixture PUBLIC navi_options GTest::gtest navi_frame navi_journey)
target_include_directories(navi_gud_fixture PUBLIC ${PROJECT_SOURCE_DIR})

# The kernel calls the helpers answer: a suite using them adds these to its
# link options.
set(GUD_FIXTURE_WRAPS
    -Wl,--wrap=MEK_GUIDE_GetCurrentGuideRoute -Wl,--wrap=MEK_DEMO_IsSimulating -Wl,--wrap=MEK_GUIDE_Start
    -Wl,--wrap=MEK_GUIDE_Stop -Wl,--wrap=MEK_GUIDE_GetNaviSound -Wl,--wrap=MEK_GUIDE_SetLocInfo
    -Wl,--wrap=MEK_GUIDE_IsNeedToCheckDeviate -Wl,--wrap=MEK_GUIDE_CheckDeviate
    -Wl,--wrap=MEK_GUIDE_PrepareRecalculate -Wl,--wrap=MEK_GUIDE_GetLastPassedWaypoint
    -Wl,--wrap=MEK_GUIDE_GetGuideRouteInfo -Wl,--wrap=MEK_ROU_ReleaseGuideRoute -Wl,--wrap=MEK_MAP_GetBindRoad
    -Wl,--wrap=MEK_DAT_GetAdmincode -Wl,--wrap=LOC_GetGpsInfo
    -Wl,--wrap=MAPPUB_ReviseMapObj -Wl,--wrap=MAPPARAM_GetMapViewMoveStatus -Wl,--wrap=MEK_GUIDE_GetParam
    -Wl,--wrap=MEK_GUIDE_SetParam -Wl,--wrap=MEK_GUIDE_GetGuidePost -Wl,--wrap=MEK_GUIDE_GetSignPost
    -Wl,--wrap=MEK_GUIDE_GetLastMissedWaypoint -Wl,--wrap=MEK_GUIDE_UpdateTrafficInfo)

# Route slots as a table, start and stop (through the route module's start
# of guidance), change of route, prompts per tick, deviation, the queries.
navi_add_test(test_gud_core
  SOURCES test_gud_slots.cpp test_gud_start.cpp test_gud_prompts.cpp test_gud_deviate.cpp test_gud_queries.cpp
  DEPS navi_gud_fixture
       "$<LINK_GROUP:RESCAN,navi_gud,navi_journey,navi_guide,navi_routemap,navi_prompt,navi_routemiddle>"
       navi_mapview navi_scene navi_data navi_graphics navi_frame navi_platform navi_fakes)
# Also: memory that can run out (the journey pool's compaction), the car,
# journey and view of the angle queries; the scene's distance pulled in
# before the fakes so that the start direction measures real metres.
target_link_options(test_gud_core PRIVATE ${GUD_FIXTURE_WRAPS} -Wl,--wrap=Gmalloc -Wl,--wrap=MAPPUB_GetCarInfoEx
                    -Wl,--wrap=JNY_GetCurrentJourneyPoint -Wl,--wrap=VMMID_GetMapViewHandle
                    -Wl,--wrap=MEK_GRA_CalcScreenAngle -Wl,--undefined=pub_CalcP2PDistance)

# Deviation on the sample city: the real kernel guides a planner route with
# two way points; the map module's own binding binds the car on the side
# street it takes (its name checked against mapdb-dump's list), and the route
# worker re-plans from the journey on the engine's route handle.
navi_add_test(test_gud_city
  SOURCES test_gud_city.cpp
  DEPS navi_guide_fixture
       "$<LINK_GROUP:RESCAN,navi_gud,navi_journey,navi_guide,navi_routemap,navi_prompt,navi_routemiddle,navi_routeworker>"
       navi_mapview navi_scene navi_data navi_graphics navi_frame navi_platform navi_fakes)
target_compile_definitions(test_gud_city PRIVATE NAVI_CITY_DATA="${CMAKE_BINARY_DIR}/navi-data/data/"
                           MAPDB_DUMP_EXE="$<TARGET_FILE:mapdb-dump>")
add_dependencies(test_gud_city mapdb-dump)
if(TARGET navi-city)
  add_dependencies(test_gud_city navi-city)
endif()
# The map module's binding ahead of its recording fake; the map records of
# the business layer from the map view, which the worker's network
# notifications read (the fakes' copies would meet the map view's own).
target_link_options(test_gud_city PRIVATE -Wl,-u,map_GetBindRoad -Wl,-u,g_pstMapData)
