# espeak-ng behind the synthesis driver's seam: real speech into the prompt
# wave file, and the markup it must not read aloud.
navi_add_test(test_speech_espeak
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_tts_espeak.cpp
  DEPS navi_tts_espeak)
