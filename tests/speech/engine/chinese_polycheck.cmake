# The shipped Mandarin polyphone rules against the hand-written table
# data/speech/cn-polyphones-check.txt (every sentence spoken through the whole
# engine over the data set's XiaoYan pack) and against the shipped lexicon
# (candidates and word operands).
navi_speech_chinese_test(test_cn_polyphones_check DATA
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_cn_polyphones_check.cpp)
