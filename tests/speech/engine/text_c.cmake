# Text intake suites: preprocessor core and tokenizer (navi_speech_text_test,
# defined in text.cmake).
navi_speech_text_test(test_sy_tokenizer SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_sy_tokenizer.cpp)
navi_speech_text_test(test_sy_prep_run SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_sy_prep_run.cpp)
