# Part-of-speech tagging: tag-pair cost sections and lexicons written by
# tools/irf inside a pack held in memory, runs built by hand, and the tags a
# sentence carries through the engine.
navi_speech_chinese_test(test_sy_cn_pos
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_sy_cn_pos.cpp)
