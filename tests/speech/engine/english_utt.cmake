# The English utterance record's arena.
navi_speech_english_test(test_sy_en_utt SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_sy_en_utt.cpp)
