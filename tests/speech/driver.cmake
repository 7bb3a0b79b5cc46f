# The synthesis driver over the speech engine's stand-in, and the stand-in's
# own protocol. The driver links before the stand-in (whose definitions are
# weak, so a real engine linked first would win).
navi_add_test(test_tts_fun
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/test_tts_fun.cpp
    ${CMAKE_CURRENT_LIST_DIR}/test_speechengine_standin.cpp
  DEPS navi_tts_driver navi_irfpack navi_platform navi_fake_speechengine navi_fake_core)

# The driver's engine heap as the real engine with its back end uses it:
# voice-check prompts through TTS_fun over the data set's voice pack, the heap
# seen through the driver's heap hook (heap_watermark.h, which the speech
# benchmark shares).
navi_speech_voice_test(test_tts_heap
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_tts_heap.cpp
  DEPS navi_tts_driver)
add_dependencies(test_tts_heap navi-irf)
