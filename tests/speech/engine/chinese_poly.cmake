# Polyphone choice by context: sections written by tools/irf's polyphone
# writer inside a pack held in memory, runs built by hand, and sentences
# through the engine.
navi_speech_chinese_test(test_sy_cn_poly
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_sy_cn_poly.cpp)
