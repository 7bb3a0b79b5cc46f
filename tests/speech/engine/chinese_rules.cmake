# Rules over a Chinese run's slots: the tone rules (sandhi, 一 and 不, final
# particles) on runs built by hand, and the rhythm rules on sections written
# by tools/irf's rhythm-rule writer inside a pack held in memory.
navi_speech_chinese_test(test_sy_cn_tone
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_sy_cn_tone.cpp)

navi_speech_chinese_test(test_sy_cn_rhythm
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_sy_cn_rhythm.cpp)
