# The synthesis driver. It calls the speech engine's API (speech/engine/sytts.h);
# programs link the engine, or its stand-in navi_fake_speechengine, after it.
navi_add_library(navi_tts_driver
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tts_fun.cpp)
