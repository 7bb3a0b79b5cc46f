# The synthesis driver. It calls the speech engine's API (speech/engine/sytts.h);
# programs link the engine, or its stand-in navi_fake_speechengine, after it.
# A program with the real engine links it through navi_link_speech_engine
# before the weak stand-in (and any weakened fakes), or the linker keeps the
# stand-in; the driver's own tests link the stand-in only (rules in
# speech/engine/engine.cmake).
navi_add_library(navi_tts_driver
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tts_fun.cpp)
