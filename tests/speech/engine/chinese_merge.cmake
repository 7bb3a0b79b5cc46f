# Rhythm-unit merging: merge sections written by tools/irf's merge-rule
# writer and condition encoder inside a pack held in memory, runs built by
# hand, and a hostile section through the engine's creation.
navi_speech_chinese_test(test_sy_cn_merge
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_sy_cn_merge.cpp)
