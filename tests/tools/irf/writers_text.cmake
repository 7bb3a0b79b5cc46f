# Table section writers of navi_irf: code-page and mapper tables, character
# readings, tag costs, phrase-length costs and the English break section.
navi_add_test(test_irf_table_writers
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_table_writers.cpp
  DEPS navi_irf)

# The rule pack's text form (rulesrc.h) and the data set's source.
navi_add_test(test_irf_rule_source
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_rule_source.cpp
  DEPS navi_irf)
target_compile_definitions(test_irf_rule_source PRIVATE NAVI_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
add_test(NAME irf_rules_command
         COMMAND ${CMAKE_COMMAND} -DIRF=$<TARGET_FILE:irf> -DDIR=${CMAKE_CURRENT_BINARY_DIR}/irf_rules_command
                 -P ${CMAKE_CURRENT_LIST_DIR}/irf_rules_command.cmake)
set_tests_properties(irf_rules_command PROPERTIES TIMEOUT 60)
