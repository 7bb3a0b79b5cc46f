# A spoken prompt end to end on a planned sample-city route: guidance's start
# prompt through the business layer's text road, the platform's speech hook
# and the installed voice-prompt player to the synthesis driver over the
# speech engine's stand-in, and into a recording sink. Linked as the guide
# city suites are, with business-layer speech in the guidance group (the
# frame's speak call reaches its text road, whose object brings the real
# speech set-up ahead of its fake); the speech libraries before the fakes.
# Middle guidance's sound hooks are asked for by the frame (after the group):
# named up front so that the real ones, not their fakes, are taken.
navi_add_test(test_speech_city
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_speech_city.cpp
          ${PROJECT_SOURCE_DIR}/tests/guide/city_engine_fixture.cpp
  DEPS navi_speech_host navi_tts_driver navi_ggud navi_guide_fixture
       "$<LINK_GROUP:RESCAN,navi_ggud,navi_gtts,navi_gud,navi_journey,navi_guide,navi_routemap,navi_prompt,navi_routemiddle>"
       navi_soundconfig navi_soundcfg navi_routekernel navi_frame navi_mapview navi_scene navi_data navi_graphics
       navi_frame navi_platform navi_fakes)
target_link_options(test_speech_city PRIVATE -Wl,-u,guide_GetNaviSound -Wl,-u,g_pstMapData -Wl,-u,GTTS_Create
                    -Wl,-u,GUD_SetSoundCallback -Wl,-u,GUD_SetPlayWaveCallback
                    -Wl,--wrap=MEK_ROU_ReleaseGuideRoute -Wl,--wrap=MAPPUB_ReviseMapObj -Wl,--wrap=LOC_GetGpsInfo
                    -Wl,--wrap=m2dl_GetName)
target_compile_definitions(test_speech_city PRIVATE NAVI_SOUND_SOURCE="${PROJECT_SOURCE_DIR}/data/sound/soundcfg.txt"
                           NAVI_DATA_SET="${CMAKE_BINARY_DIR}/navi-data")
if(TARGET navi-city)
  add_dependencies(test_speech_city navi-city)
endif()
if(TARGET navi-data)
  add_dependencies(test_speech_city navi-data)
endif()

# The synthesis function a host takes from NAVI_TTS.
navi_add_test(test_speech_select
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_tts_select.cpp
  DEPS navi_tts_select navi_tts_driver navi_fake_speechengine navi_fake_core)
if(NAVI_WITH_ESPEAK AND TARGET navi_tts_espeak)
  target_compile_definitions(test_speech_select PRIVATE NAVI_TTS_HAVE_ESPEAK=1)
endif()
