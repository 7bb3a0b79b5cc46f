# Table section writers of navi_irf: code-page and mapper tables, character
# readings, tag costs, phrase-length costs and the English break section.
navi_add_test(test_irf_table_writers
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_table_writers.cpp
  DEPS navi_irf)
