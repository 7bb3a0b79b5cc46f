# The prosody step end to end: merging, phrase breaks and the tone rules on
# runs built by hand over packs written by tools/irf, and the engine over
# the data set's pack with and without the player's given prosody.
navi_speech_chinese_test(test_cn_prosody_flow DATA
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_cn_prosody_flow.cpp)
