# The demo drive's business and middle layers and its NMEA writer, on the
# virtual clock with the simulation, guidance and the map view recorded by
# their stand-ins; the written sentences are read back by the positioning
# module's NMEA reader.
navi_add_test(test_dmo
  SOURCES test_dmo.cpp
  DEPS navi_demo navi_locnmea navi_loccarstep navi_locinput navi_frame navi_platform navi_fakes)

# A demo drive on a planned sample-city route through the public API with
# the real simulation, guidance (kernel, middle and business layers) and
# positioning's car step; the map view and the prompts of the other modules
# are stand-ins, the prompt player records. The engine set-up is the city
# suites' shared one (city_engine_fixture.cpp, also in test_ggud_city).
if(TARGET navi_sim)
  navi_add_test(test_dmo_city
    SOURCES test_dmo_city.cpp city_engine_fixture.cpp
    DEPS navi_demo navi_sim navi_ggud navi_guide_fixture
         "$<LINK_GROUP:RESCAN,navi_gud,navi_journey,navi_guide,navi_routemap,navi_prompt,navi_routemiddle>"
         navi_soundconfig navi_soundcfg navi_routekernel navi_loccarstep navi_locinput navi_frame navi_mapview
         navi_scene navi_data navi_graphics navi_frame navi_platform navi_fakes)
  target_link_options(test_dmo_city PRIVATE -Wl,-u,guide_GetNaviSound -Wl,-u,g_pstMapData
                      -Wl,--wrap=MEK_ROU_ReleaseGuideRoute)
  target_compile_definitions(test_dmo_city PRIVATE NAVI_SOUND_SOURCE="${PROJECT_SOURCE_DIR}/data/sound/soundcfg.txt")
  if(TARGET navi-city)
    add_dependencies(test_dmo_city navi-city)
  endif()
endif()
