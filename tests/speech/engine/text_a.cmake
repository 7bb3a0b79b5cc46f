# Text intake suites: the character mapper over writer-made tables, and the
# generated mapping and code-page tables walked against ICU.
navi_speech_text_test(test_sy_charmap SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_sy_charmap.cpp)
navi_speech_text_test(test_tablegen_walk SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_tablegen_walk.cpp)
