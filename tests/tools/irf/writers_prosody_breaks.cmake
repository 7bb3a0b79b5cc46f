# The text forms of the Chinese phrase-break tree, phrase-length costs and
# rhythm-unit merge rules (breaksrc.h, mergesrc.h) and the data set's sources.
navi_add_test(test_irf_prosody_break_sources
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_prosody_break_sources.cpp
  DEPS navi_irf)
target_compile_definitions(test_irf_prosody_break_sources PRIVATE NAVI_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
