# Text intake suites: normalisation rules and the authored rule pack.
navi_speech_text_test(test_sy_rules SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_sy_rules.cpp)
