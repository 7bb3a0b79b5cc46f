# The speech engine's decision trees: the walk over hand-typed section bytes
# and over random trees compiled by navi_irf.
navi_add_test(test_sy_tree
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_sy_tree.cpp
  DEPS navi_speech_engine navi_irf)
