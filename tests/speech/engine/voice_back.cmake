# Acoustic parameter generation: hand-built voices (tools/irf voice writers)
# in a pack held in memory, a small utterance behind the accessor table.
navi_speech_voice_test(test_sy_back
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_sy_back.cpp)
