# The synthesis function a host picks by NAVI_TTS. The only way programs reach
# espeak-ng, and only in the test tree (NAVI_WITH_ESPEAK with the tests): the
# optimised tree's programs never link it, and its benchmarks link the
# espeak-ng stand-in themselves. The driver itself needs the speech engine
# (or its stand-in) linked after it.
navi_add_library(navi_tts_select
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tts_select.cpp
  DEPS navi_tts_driver)
if(NAVI_WITH_ESPEAK AND NAVI_BUILD_TESTS AND TARGET navi_tts_espeak)
  target_link_libraries(navi_tts_select PUBLIC navi_tts_espeak)
  target_compile_definitions(navi_tts_select PRIVATE NAVI_TTS_HAVE_ESPEAK=1)
endif()
