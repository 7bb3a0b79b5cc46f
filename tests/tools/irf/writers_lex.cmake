# Lexicon and rule writers of navi_irf: the bytes of tiny sections worked out
# by hand from the layouts the engine reads, and what each writer refuses.
navi_add_test(test_lexicon_writers
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_lexicon_writers.cpp
  DEPS navi_irf)
navi_add_test(test_rule_writers
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_rule_writers.cpp
  DEPS navi_irf)
