# The context questions over the English utterance.
navi_speech_english_test(test_sy_en_question SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_sy_en_question.cpp)
