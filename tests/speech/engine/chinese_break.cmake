# Phrase breaks: scoring trees and length-cost sections written by tools/irf's
# writers inside a pack held in memory, runs built by hand; hostile sections
# as raw bytes, refused at open and at engine creation.
navi_speech_chinese_test(test_sy_cn_break
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_sy_cn_break.cpp)
