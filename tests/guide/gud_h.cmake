# Start and stop through the public API on planned sample-city routes with
# the real guidance kernel and the authored sound configuration: the start
# prompt at the recording player in both languages, the other routes
# released, the stop's steps in order, 100 cycles; the engine set-up is the
# city suites' shared one (city_engine_fixture.cpp). The frame comes before
# the map view (the business layer's application path brings in the frame's
# start-up, whose map references the map view answers).
navi_add_test(test_ggud_city
  SOURCES test_ggud_city.cpp city_engine_fixture.cpp
  DEPS navi_ggud navi_guide_fixture
       "$<LINK_GROUP:RESCAN,navi_gud,navi_journey,navi_guide,navi_routemap,navi_prompt,navi_routemiddle>"
       navi_soundconfig navi_soundcfg navi_routekernel navi_frame navi_mapview navi_scene navi_data navi_graphics
       navi_frame navi_platform navi_fakes)
# The kernel's prompt query ahead of its weak stand-in; the business map
# state's real object (its stand-in would define a second g_pstPub); the
# kernel's stop, route releases and the map object's revision recorded by
# the test's wraps (the routes stay the helpers').
target_link_options(test_ggud_city PRIVATE -Wl,-u,guide_GetNaviSound -Wl,-u,g_pstMapData
                    -Wl,--wrap=MEK_GUIDE_Stop -Wl,--wrap=MEK_ROU_ReleaseGuideRoute -Wl,--wrap=MAPPUB_ReviseMapObj
                    -Wl,--wrap=LOC_GetGpsInfo)
target_compile_definitions(test_ggud_city PRIVATE NAVI_SOUND_SOURCE="${PROJECT_SOURCE_DIR}/data/sound/soundcfg.txt")
if(TARGET navi-city)
  add_dependencies(test_ggud_city navi-city)
endif()
