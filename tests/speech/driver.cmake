# The synthesis driver over the speech engine's stand-in, and the stand-in's
# own protocol. The driver links before the stand-in (whose definitions are
# weak, so a real engine linked first would win).
navi_add_test(test_tts_fun
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/test_tts_fun.cpp
    ${CMAKE_CURRENT_LIST_DIR}/test_speechengine_standin.cpp
  DEPS navi_tts_driver navi_irfpack navi_platform navi_fake_speechengine navi_fake_core)
