# The context questions: the inventory and the Chinese question routine.
# Built as a Chinese suite: one case asks its questions of a sentence the
# Chinese processor hands to the recording back end.
navi_speech_chinese_test(test_sy_cn_question
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_sy_cn_question.cpp)
